// A sensor that plays recorded skeleton frames to the tracker: each delivered
// frame is handed out by the next NuiSkeletonGetNextFrame, and
// NuiTransformSmooth runs the same joint filter as the simulated runtime, so the
// tracker's acquisition runs unchanged on a recording.
#pragma once

#include <array>

#include "nui/nui_api.h"
#include "nui/sensor_stub.h"
#include "recording/recording.h"
#include "recording/skeleton_smoother.h"
#include "sensors/sensor_table.h"

namespace assess {

class RecordedSensor final : public nui::SensorStub {
public:
    // A new sensor signalling skeleton_event when a frame is due; the event
    // stays the caller's.
    static RecordedSensor* create(HANDLE skeleton_event);

    // Makes frame the next one NuiSkeletonGetNextFrame hands out and signals
    // the event. Tracking ids follow the replay rule of the simulated runtime:
    // a slot keeps its id while it is listed in consecutive frames.
    void deliver(const recording::RecordedFrame& frame);
    bool frame_pending() const { return pending_; }

    HRESULT NuiSkeletonGetNextFrame(DWORD millisecondsToWait, NUI_SKELETON_FRAME* frame) override;
    HRESULT NuiTransformSmooth(NUI_SKELETON_FRAME* frame, const NUI_TRANSFORM_SMOOTH_PARAMETERS* parameters) override;

private:
    explicit RecordedSensor(HANDLE skeleton_event) : SensorStub(L"recording", E_NOTIMPL), event_(skeleton_event) {}
    ~RecordedSensor() override = default;
    void last_release() override { delete this; }

    HANDLE event_;
    NUI_SKELETON_FRAME frame_{};
    bool pending_ = false;
    std::array<DWORD, NUI_SKELETON_COUNT> ids_{};
    DWORD next_id_ = 1;
    recording::SkeletonSmoother smoother_;
};

}  // namespace assess
