#include "recording/skeleton_smoother.h"

#include <algorithm>
#include <cmath>

namespace recording {
namespace {

Vector4 operator+(const Vector4& a, const Vector4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w}; }
Vector4 operator-(const Vector4& a, const Vector4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w}; }
Vector4 operator*(const Vector4& a, float k) { return {a.x * k, a.y * k, a.z * k, a.w}; }
float length(const Vector4& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

// Parameters outside their meaningful range would make the filter diverge or
// divide by zero; bring them back inside.
NUI_TRANSFORM_SMOOTH_PARAMETERS sanitised(const NUI_TRANSFORM_SMOOTH_PARAMETERS& p) {
    auto finite_or = [](float v, float fallback) { return std::isfinite(v) ? v : fallback; };
    NUI_TRANSFORM_SMOOTH_PARAMETERS s;
    s.fSmoothing = std::clamp(finite_or(p.fSmoothing, 0.5f), 0.0f, 0.99f);
    s.fCorrection = std::clamp(finite_or(p.fCorrection, 0.5f), 0.0f, 1.0f);
    s.fPrediction = std::max(finite_or(p.fPrediction, 0.0f), 0.0f);
    s.fJitterRadius = std::max(finite_or(p.fJitterRadius, 0.0f), 0.0f);
    s.fMaxDeviationRadius = std::max(finite_or(p.fMaxDeviationRadius, 0.0f), 0.0f);
    return s;
}

}  // namespace

void SkeletonSmoother::reset() { slots_ = {}; }

Vector4 SkeletonSmoother::filter(JointHistory& h, const Vector4& raw, const NUI_TRANSFORM_SMOOTH_PARAMETERS& p) {
    Vector4 filtered;
    Vector4 trend;
    if (h.frames == 0) {
        filtered = raw;
        trend = {};
    } else if (h.frames == 1) {
        // Too little history for the trend to mean much: average the first two.
        filtered = (raw + h.raw) * 0.5f;
        trend = (filtered - h.filtered) * p.fCorrection + h.trend * (1.0f - p.fCorrection);
    } else {
        // Jitter removal: a small move from the last filtered point is blended
        // towards that point in proportion to its size; a large one is taken.
        Vector4 input = raw;
        const float move = length(raw - h.filtered);
        if (move <= p.fJitterRadius && p.fJitterRadius > 0.0f) {
            const float k = move / p.fJitterRadius;
            input = raw * k + h.filtered * (1.0f - k);
        }
        filtered = input * (1.0f - p.fSmoothing) + (h.filtered + h.trend) * p.fSmoothing;
        trend = (filtered - h.filtered) * p.fCorrection + h.trend * (1.0f - p.fCorrection);
    }

    Vector4 predicted = filtered + trend * p.fPrediction;
    const Vector4 deviation = predicted - raw;
    const float distance = length(deviation);
    if (distance > p.fMaxDeviationRadius && distance > 0.0f)
        predicted = raw + deviation * (p.fMaxDeviationRadius / distance);

    h.raw = raw;
    h.filtered = filtered;
    h.trend = trend;
    h.frames = std::min(h.frames + 1, 2);
    predicted.w = raw.w;
    return predicted;
}

void SkeletonSmoother::smooth(NUI_SKELETON_FRAME& frame, const NUI_TRANSFORM_SMOOTH_PARAMETERS& parameters) {
    const NUI_TRANSFORM_SMOOTH_PARAMETERS tracked = sanitised(parameters);
    NUI_TRANSFORM_SMOOTH_PARAMETERS loose = tracked;
    loose.fJitterRadius *= 2.0f;
    loose.fMaxDeviationRadius *= 2.0f;

    for (int s = 0; s < NUI_SKELETON_COUNT; ++s) {
        NUI_SKELETON_DATA& skeleton = frame.SkeletonData[static_cast<std::size_t>(s)];
        SlotHistory& slot = slots_[static_cast<std::size_t>(s)];
        if (skeleton.eTrackingState != NUI_SKELETON_TRACKED) {
            // Clearing a kilobyte for every empty slot of every frame costs
            // more than the filter itself; an unused slot is clear already.
            if (slot.used)
                slot = {};
            continue;
        }
        if (slot.tracking_id != skeleton.dwTrackingID) {
            slot = {};
            slot.tracking_id = skeleton.dwTrackingID;
        }
        slot.used = true;
        for (std::size_t j = 0; j < NUI_SKELETON_POSITION_COUNT; ++j) {
            const bool firm = skeleton.eSkeletonPositionTrackingState[j] == NUI_SKELETON_POSITION_TRACKED;
            skeleton.SkeletonPositions[j] =
                filter(slot.joints[j], skeleton.SkeletonPositions[j], firm ? tracked : loose);
        }
    }
}

}  // namespace recording
