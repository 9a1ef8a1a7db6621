// Joint smoothing behind NuiTransformSmooth: a double-exponential (Holt) filter
// per skeleton slot and joint, with a jitter-removal step before it and a
// bounded prediction after it.
#pragma once

#include <array>

#include "nui/nui_api.h"

namespace recording {

class SkeletonSmoother {
public:
    // Smooths every tracked skeleton of frame in place. Slots that are not
    // tracked are left alone and their history is dropped, as is the history
    // of a slot whose tracking id changed.
    void smooth(NUI_SKELETON_FRAME& frame, const NUI_TRANSFORM_SMOOTH_PARAMETERS& parameters);
    void reset();

private:
    struct JointHistory {
        Vector4 raw;
        Vector4 filtered;
        Vector4 trend;
        int frames = 0;  // frames seen since the last reset
    };
    struct SlotHistory {
        DWORD tracking_id = 0;
        bool used = false;  // filtered since it was last cleared
        std::array<JointHistory, NUI_SKELETON_POSITION_COUNT> joints{};
    };

    static Vector4 filter(JointHistory& h, const Vector4& raw, const NUI_TRANSFORM_SMOOTH_PARAMETERS& p);

    std::array<SlotHistory, NUI_SKELETON_COUNT> slots_{};
};

}  // namespace recording
