/*
 * Answers two questions for the consumers of the pipeline from what the last tick left in the core
 * and the table: whether the skeleton may be used now, and where its hip centre is.
 */
#include "tracker/core/acquisition.h"

#include <cstddef>

#include "platform/clock.h"

namespace tracker {

Tracking Acquisition::tracking() const {
    if (!core_.skeleton_tracked)
        return Tracking::NotTracked;
    if (frame_stale(platform::Clock::instance().now_datetime(), core_.last_frame_time))
        return Tracking::Stale;
    return Tracking::Tracked;
}

std::optional<geometry::TVector3f> Acquisition::runtime_hip_centre() const {
    const int s = core_.skeleton_actual;
    // The index is checked before it is used on the frame's array.
    if (s < 0 || s >= NUI_SKELETON_COUNT)
        return std::nullopt;
    const Vector4& hip = table_.principal.FSkeletonFrame.SkeletonData[static_cast<std::size_t>(s)]
                             .SkeletonPositions[NUI_SKELETON_POSITION_HIP_CENTER];
    return geometry::TVector3f{hip.x, hip.y, hip.z};
}

}  // namespace tracker
