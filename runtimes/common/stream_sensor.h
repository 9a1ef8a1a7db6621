// What every sensor runtime shares behind INuiSensor: status, initialisation,
// the two image streams with their frame limits and frame lifetimes, the
// skeleton stream and its smoothing, and the tilt as the application sees it.
// A runtime derives from StreamSensor and produces frames through begin_frame
// and end_frame on its own thread; the application's threads take them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "nui/nui_api.h"
#include "recording/skeleton_smoother.h"

namespace nuirt {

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

inline constexpr int kFrameWidth = 640;
inline constexpr int kFrameHeight = 480;

struct SensorIdentity {
    std::wstring unique_id;
    std::wstring connection_id;
    bool attached = true;
    HRESULT status = S_OK;
    LONG tilt = 0;
    int color_pitch = kFrameWidth * 4;
    int depth_pitch = kFrameWidth * 2;
};

class StreamSensor : public INuiSensor {
public:
    explicit StreamSensor(const SensorIdentity& identity);

    ULONG AddRef() final;
    ULONG Release() final;
    HRESULT NuiInitialize(DWORD flags) final;
    void NuiShutdown() final;
    HRESULT NuiSetFrameEndEvent(HANDLE event, DWORD frameEventFlag) final;
    HRESULT NuiImageStreamOpen(NUI_IMAGE_TYPE type, NUI_IMAGE_RESOLUTION resolution, DWORD imageFrameFlags,
                               DWORD frameLimit, HANDLE nextFrameEvent, HANDLE* streamHandle) final;
    HRESULT NuiImageStreamSetImageFrameFlags(HANDLE stream, DWORD imageFrameFlags) final;
    HRESULT NuiImageStreamGetImageFrameFlags(HANDLE stream, DWORD* imageFrameFlags) final;
    HRESULT NuiImageStreamGetNextFrame(HANDLE stream, DWORD millisecondsToWait, NUI_IMAGE_FRAME* frame) final;
    HRESULT NuiImageStreamReleaseFrame(HANDLE stream, NUI_IMAGE_FRAME* frame) final;
    HRESULT NuiCameraElevationSetAngle(LONG degrees) final;
    HRESULT NuiCameraElevationGetAngle(LONG* degrees) final;
    HRESULT NuiSkeletonTrackingEnable(HANDLE nextFrameEvent, DWORD flags) final;
    HRESULT NuiSkeletonTrackingDisable() final;
    HRESULT NuiSkeletonGetNextFrame(DWORD millisecondsToWait, NUI_SKELETON_FRAME* frame) final;
    HRESULT NuiTransformSmooth(NUI_SKELETON_FRAME* frame, const NUI_TRANSFORM_SMOOTH_PARAMETERS* parameters) final;
    int NuiInstanceIndex() final;
    const wchar_t* NuiDeviceConnectionId() final;
    const wchar_t* NuiUniqueId() final;
    HRESULT NuiStatus() final;
    DWORD NuiInitializationFlags() final;

    // The flat API hands out the runtime's own frame record.
    HRESULT take_image_frame(HANDLE stream, DWORD millisecondsToWait, const NUI_IMAGE_FRAME** frame);
    HRESULT release_image_frame(HANDLE stream, const NUI_IMAGE_FRAME* frame);

    // Runtime side.
    const std::wstring& wide_id() const { return identity_.unique_id; }
    bool attached() const;
    void attach(HRESULT status);
    void detach();
    void set_status(HRESULT status);
    void set_instance_index(int index) { instance_index_.store(index); }
    LONG tilt() const;
    DWORD tracking_flags() const;
    bool skeleton_enabled() const;
    // Which streams the application has open now.
    bool color_open() const;
    bool depth_open() const;
    // Depth stream flags or skeleton tracking flags ask for near range.
    bool near_range() const;

protected:
    ~StreamSensor() override;

    struct Buffer;
    struct Stream;

    // One frame in production. The buffers belong to the producing thread
    // between begin_frame and end_frame.
    struct FrameWrite {
        std::uint8_t* color = nullptr;  // 640 x 480, blue, green, red, fourth byte
        int color_pitch = 0;
        std::uint16_t* depth = nullptr;  // 640 x 480, millimetres << 3 | player index
        int depth_pitch = 0;
        bool skeleton = false;  // skeleton tracking is on: end_frame takes a skeleton frame
        DWORD tracking_flags = 0;
        LONG tilt = 0;
        DWORD number = 0;

    private:
        friend class StreamSensor;
        Buffer* color_buffer = nullptr;
        Buffer* depth_buffer = nullptr;
        bool strip_player = false;
    };

    // Starts a frame carrying the streams asked for that are open (and the
    // skeleton when asked and tracking is on); false when the sensor is not
    // streaming any of them. number overrides the sensor's own frame count.
    bool begin_frame(FrameWrite& frame, bool color, bool depth, bool skeleton,
                     std::optional<DWORD> number = std::nullopt);
    // Publishes the frame: the image streams' events, the skeleton's and the
    // frame-end event are set.
    void end_frame(FrameWrite& frame, std::int64_t t_ms, const NUI_SKELETON_FRAME* skeleton);

    // The application asked for a tilt, already clamped to -27..27; called
    // with the sensor's lock held. The default moves nothing.
    virtual void tilt_requested(LONG /*degrees*/) {}

private:
    Stream* stream_for(HANDLE handle);
    Buffer* acquire(Stream& stream);
    HRESULT take(HANDLE handle, DWORD millisecondsToWait, Buffer** taken);
    HRESULT give_back(HANDLE handle, const INuiFrameTexture* texture);
    void shutdown_locked();

    const SensorIdentity identity_;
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
};

}  // namespace nuirt
