/*
 * Plays recorded frames to the tracker through a single slot: deliver fills it and signals the
 * event, and NuiSkeletonGetNextFrame copies it out and resets the event. A second deliver before
 * that read replaces the waiting frame.
 */
#include "assess/recorded_sensor.h"

#include "platform/event.h"

namespace assess {

RecordedSensor* RecordedSensor::create(HANDLE skeleton_event) { return new RecordedSensor(skeleton_event); }

void RecordedSensor::deliver(const recording::RecordedFrame& recorded) {
    recording::replay_frame(recorded, frame_);
    // Starting from zeros forgets the id of a slot the frame does not list. A slot listed in
    // frames 1 and 3 but not in 2 therefore gets a fresh id in frame 3.
    std::array<DWORD, NUI_SKELETON_COUNT> now{};
    for (const recording::RecordedSkeleton& sk : recorded.skeletons) {
        const auto slot = static_cast<std::size_t>(sk.skeleton);
        now[slot] = ids_[slot] != 0 ? ids_[slot] : next_id_++;
    }
    ids_ = now;
    for (std::size_t i = 0; i < frame_.SkeletonData.size(); ++i)
        frame_.SkeletonData[i].dwTrackingID = ids_[i];
    frame_.liTimeStamp = recorded.time_ms;
    ++frame_.dwFrameNumber;
    pending_ = true;
    platform::set_event(event_);
}

HRESULT RecordedSensor::NuiSkeletonGetNextFrame(DWORD, NUI_SKELETON_FRAME* frame) {
    if (!frame)
        return E_POINTER;
    if (!pending_)
        return E_NUI_FRAME_NO_DATA;
    *frame = frame_;
    pending_ = false;
    platform::reset_event(event_);
    return S_OK;
}

HRESULT RecordedSensor::NuiTransformSmooth(NUI_SKELETON_FRAME* frame,
                                           const NUI_TRANSFORM_SMOOTH_PARAMETERS* parameters) {
    if (!frame)
        return E_POINTER;
    smoother_.smooth(*frame, parameters ? *parameters : NUI_TRANSFORM_SMOOTH_PARAMETERS{});
    return S_OK;
}

}  // namespace assess
