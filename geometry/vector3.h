// Single-precision points and directions of the posture geometry.
#pragma once

#include <array>
#include <cmath>

namespace geometry {

struct TVector3f {
    float x = 0, y = 0, z = 0;
    friend bool operator==(const TVector3f&, const TVector3f&) = default;
};

inline TVector3f operator-(TVector3f a, TVector3f b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline TVector3f operator+(TVector3f a, TVector3f b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline TVector3f operator*(TVector3f a, float s) { return {a.x * s, a.y * s, a.z * s}; }

// Products are formed in double and delivered in single precision.
inline double dot(TVector3f a, TVector3f b) { return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z; }
inline TVector3f scale(TVector3f a, double s) { return {float(a.x * s), float(a.y * s), float(a.z * s)}; }
inline TVector3f cross(TVector3f a, TVector3f b) {
    return {float(double(a.y) * b.z - double(a.z) * b.y), float(double(a.z) * b.x - double(a.x) * b.z),
            float(double(a.x) * b.y - double(a.y) * b.x)};
}
inline double length(TVector3f a) { return std::sqrt(dot(a, a)); }
// A vector of zero length stays the zero vector.
inline TVector3f unit(TVector3f a) {
    const double len = length(a);
    return len > 0 ? scale(a, 1.0 / len) : TVector3f{};
}

// Single-precision forms, for the scene and the simulator, where every step
// stays in float.
inline float dotf(TVector3f a, TVector3f b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline TVector3f crossf(TVector3f a, TVector3f b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float lengthf(TVector3f a) { return std::sqrt(dotf(a, a)); }
inline float distancef(TVector3f a, TVector3f b) { return lengthf(a - b); }
// The zero vector stays zero.
inline TVector3f normalizedf(TVector3f a) {
    const float len = lengthf(a);
    return len > 0 ? a * (1.0f / len) : TVector3f{};
}

inline constexpr TVector3f kVertical{0.0f, 1.0f, 0.0f};

// The 20 joint positions of a joint set, in the runtime's joint order.
using JointPositions = std::array<TVector3f, 20>;

}  // namespace geometry
