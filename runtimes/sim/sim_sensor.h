// One simulated sensor as the application sees it through INuiSensor: its
// status, motor, image streams and skeleton stream. Frames are written by the
// runtime's producer thread (produce) and taken by the application's threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "nui/nui_api.h"
#include "recording/skeleton_smoother.h"
#include "runtimes/sim/frame_source.h"
#include "runtimes/sim/sim_config.h"

namespace sim {

// An owning pointer to a reference-counted runtime object.
template <class T>
class Ref {
public:
    Ref() = default;
    static Ref adopt(T* p) {
        Ref r;
        r.p_ = p;
        return r;
    }
    explicit Ref(T* p) : p_(p) {
        if (p_)
            p_->AddRef();
    }
    Ref(const Ref& o) : Ref(o.p_) {}
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Ref& operator=(Ref o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~Ref() {
        if (p_)
            p_->Release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // Hands the reference to the caller.
    T* release() { return std::exchange(p_, nullptr); }

private:
    T* p_ = nullptr;
};

class SimSensor final : public INuiSensor {
public:
    explicit SimSensor(const SensorSettings& settings);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT NuiInitialize(DWORD flags) override;
    void NuiShutdown() override;
    HRESULT NuiSetFrameEndEvent(HANDLE event, DWORD frameEventFlag) override;
    HRESULT NuiImageStreamOpen(NUI_IMAGE_TYPE type, NUI_IMAGE_RESOLUTION resolution, DWORD imageFrameFlags,
                               DWORD frameLimit, HANDLE nextFrameEvent, HANDLE* streamHandle) override;
    HRESULT NuiImageStreamSetImageFrameFlags(HANDLE stream, DWORD imageFrameFlags) override;
    HRESULT NuiImageStreamGetImageFrameFlags(HANDLE stream, DWORD* imageFrameFlags) override;
    HRESULT NuiImageStreamGetNextFrame(HANDLE stream, DWORD millisecondsToWait, NUI_IMAGE_FRAME* frame) override;
    HRESULT NuiImageStreamReleaseFrame(HANDLE stream, NUI_IMAGE_FRAME* frame) override;
    HRESULT NuiCameraElevationSetAngle(LONG degrees) override;
    HRESULT NuiCameraElevationGetAngle(LONG* degrees) override;
    HRESULT NuiSkeletonTrackingEnable(HANDLE nextFrameEvent, DWORD flags) override;
    HRESULT NuiSkeletonTrackingDisable() override;
    HRESULT NuiSkeletonGetNextFrame(DWORD millisecondsToWait, NUI_SKELETON_FRAME* frame) override;
    HRESULT NuiTransformSmooth(NUI_SKELETON_FRAME* frame, const NUI_TRANSFORM_SMOOTH_PARAMETERS* parameters) override;
    int NuiInstanceIndex() override;
    const wchar_t* NuiDeviceConnectionId() override;
    const wchar_t* NuiUniqueId() override;
    HRESULT NuiStatus() override;
    DWORD NuiInitializationFlags() override;

    // The flat API hands out the runtime's own frame record.
    HRESULT take_image_frame(HANDLE stream, DWORD millisecondsToWait, const NUI_IMAGE_FRAME** frame);
    HRESULT release_image_frame(HANDLE stream, const NUI_IMAGE_FRAME* frame);

    // Runtime side.
    const std::string& id() const { return settings_.id; }
    const std::wstring& wide_id() const { return wide_id_; }
    HRESULT configured_status() const { return settings_.status; }
    bool attached() const;
    void attach(HRESULT status);
    void detach();
    void set_status(HRESULT status);
    void set_instance_index(int index) { instance_index_.store(index); }
    LONG tilt() const;
    DWORD tracking_flags() const;
    bool skeleton_enabled() const;
    // Producer thread only: fills and publishes the frame due at t_ms.
    void produce(std::int64_t t_ms, FrameSource& source, int source_key);

private:
    ~SimSensor() override;

    struct Buffer;
    struct Stream;

    Stream* stream_for(HANDLE handle);
    Buffer* acquire(Stream& stream);
    HRESULT take(HANDLE handle, DWORD millisecondsToWait, Buffer** taken);
    HRESULT give_back(HANDLE handle, const INuiFrameTexture* texture);
    void shutdown_locked();

    const SensorSettings settings_;
    const std::wstring wide_id_;
    const std::wstring connection_id_;
    std::atomic<ULONG> references_{1};
    std::atomic<int> instance_index_{-1};

    mutable std::mutex mutex_;
    std::condition_variable frame_ready_;
    bool attached_;
    HRESULT status_;
    bool initialized_ = false;
    DWORD init_flags_ = 0;
    LONG tilt_;
    DWORD frame_number_ = 0;
    HANDLE frame_end_event_ = nullptr;
    std::unique_ptr<Stream> color_;
    std::unique_ptr<Stream> depth_;
    bool skeleton_enabled_ = false;
    HANDLE skeleton_event_ = nullptr;
    DWORD skeleton_flags_ = 0;
    bool skeleton_new_ = false;
    NUI_SKELETON_FRAME skeleton_latest_;
    recording::SkeletonSmoother smoother_;

    NUI_SKELETON_FRAME skeleton_scratch_;  // producer thread only
};

}  // namespace sim
