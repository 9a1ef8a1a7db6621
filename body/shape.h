// The surface of a body: capsules for limbs and trunk and spheres for the
// head, in the coordinates of the joints they were built around.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/vector3.h"

namespace body {

using geometry::TVector3f;

enum class BodyPart : std::uint8_t { Head, Torso, Pelvis, UpperArm, Forearm, Hand, Thigh, Shank, Foot };

// A capsule: the points within radius of segment a-b.
struct Capsule {
    TVector3f a, b;
    float radius = 0;
    std::uint8_t player = 1;  // 1 for the worker, 2 for a second person
    BodyPart part = BodyPart::Torso;
};

struct Sphere {
    TVector3f centre;
    float radius = 0;
    std::uint8_t player = 1;
    BodyPart part = BodyPart::Head;
};

struct BodyShape {
    std::vector<Capsule> capsules;
    std::vector<Sphere> spheres;
};

}  // namespace body
