/*
 * Reads the hip centre straight from the main sensor's skeleton frame, after checking the core's
 * current skeleton index against the bounds of the array.
 */
#include "tracker/core/acquisition.h"

#include <cstddef>

namespace tracker {

std::optional<geometry::TVector3f> Acquisition::runtime_hip_centre() const {
    const int s = core_.skeleton_actual;
    if (s < 0 || s >= NUI_SKELETON_COUNT)
        return std::nullopt;
    const Vector4& hip = table_.principal.FSkeletonFrame.SkeletonData[static_cast<std::size_t>(s)]
                             .SkeletonPositions[NUI_SKELETON_POSITION_HIP_CENTER];
    return geometry::TVector3f{hip.x, hip.y, hip.z};
}

}  // namespace tracker
