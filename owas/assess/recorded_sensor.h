// A sensor that plays recorded skeleton frames to the tracker: each delivered
// frame is handed out by the next NuiSkeletonGetNextFrame, and
// NuiTransformSmooth runs the same joint filter as the simulated runtime, so the
// tracker's acquisition runs unchanged on a recording.
#pragma once

#include <array>
#include <atomic>

#include "nui/nui_api.h"
#include "recording/recording.h"
#include "recording/skeleton_smoother.h"
#include "sensors/sensor_table.h"

namespace assess {

class RecordedSensor final : public INuiSensor {
public:
    // A new sensor signalling skeleton_event when a frame is due; the event
    // stays the caller's.
    static RecordedSensor* create(HANDLE skeleton_event);

    // Makes frame the next one NuiSkeletonGetNextFrame hands out and signals
    // the event. Tracking ids follow the replay rule of the simulated runtime:
    // a slot keeps its id while it is listed in consecutive frames.
    void deliver(const recording::RecordedFrame& frame);
    bool frame_pending() const { return pending_; }

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT NuiInitialize(DWORD flags) override;
    void NuiShutdown() override {}
    HRESULT NuiSetFrameEndEvent(HANDLE, DWORD) override { return E_NOTIMPL; }
    HRESULT NuiImageStreamOpen(NUI_IMAGE_TYPE, NUI_IMAGE_RESOLUTION, DWORD, DWORD, HANDLE, HANDLE*) override {
        return E_NOTIMPL;
    }
    HRESULT NuiImageStreamSetImageFrameFlags(HANDLE, DWORD) override { return E_NOTIMPL; }
    HRESULT NuiImageStreamGetImageFrameFlags(HANDLE, DWORD*) override { return E_NOTIMPL; }
    HRESULT NuiImageStreamGetNextFrame(HANDLE, DWORD, NUI_IMAGE_FRAME*) override { return E_NOTIMPL; }
    HRESULT NuiImageStreamReleaseFrame(HANDLE, NUI_IMAGE_FRAME*) override { return E_NOTIMPL; }
    HRESULT NuiCameraElevationSetAngle(LONG) override { return E_NOTIMPL; }
    HRESULT NuiCameraElevationGetAngle(LONG* degrees) override;
    HRESULT NuiSkeletonTrackingEnable(HANDLE, DWORD) override { return S_OK; }
    HRESULT NuiSkeletonTrackingDisable() override { return S_OK; }
    HRESULT NuiSkeletonGetNextFrame(DWORD millisecondsToWait, NUI_SKELETON_FRAME* frame) override;
    HRESULT NuiTransformSmooth(NUI_SKELETON_FRAME* frame, const NUI_TRANSFORM_SMOOTH_PARAMETERS* parameters) override;
    int NuiInstanceIndex() override { return 0; }
    const wchar_t* NuiDeviceConnectionId() override { return L"recording"; }
    const wchar_t* NuiUniqueId() override { return L"recording"; }
    HRESULT NuiStatus() override { return S_OK; }
    DWORD NuiInitializationFlags() override { return flags_; }

private:
    explicit RecordedSensor(HANDLE skeleton_event) : event_(skeleton_event) {}
    ~RecordedSensor() override = default;

    std::atomic<ULONG> refs_{1};
    HANDLE event_;
    DWORD flags_ = 0;
    NUI_SKELETON_FRAME frame_{};
    bool pending_ = false;
    std::array<DWORD, NUI_SKELETON_COUNT> ids_{};
    DWORD next_id_ = 1;
    recording::SkeletonSmoother smoother_;
};

}  // namespace assess
