// Fits the simulated worker's parametric body (capsules and a head around a
// 20-joint skeleton, segment lengths from the height) to one person's depth
// points: Levenberg-Marquardt on the pelvis pose and the joint angles,
// minimising the distance from the points to the model surface plus a
// penalty for model surface where the depth shows free space.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "body/body.h"
#include "bodytrack/scene.h"

namespace bodytrack {

// A frame standing on the floor: y up from the floor, x and z along it, the
// sensor above the origin looking roughly along -z.
struct RoomFrame {
    TVector3f ex{-1, 0, 0}, ey{0, 1, 0}, ez{0, 0, -1};  // room axes in skeleton space
    float d = 0.8f;                                     // sensor height

    static RoomFrame from_floor(const FloorPlane& floor);
    TVector3f to_room(const TVector3f& s) const;
    TVector3f to_skeleton(const TVector3f& r) const;
};

struct BodyModel {
    float height = 1.75f;
    body::Pose pose;
    float dy = 0;    // lift over the floor, for a floor that is only guessed
    float legs = 1;  // leg length against the standard one of the height
};

// The standard segment lengths of a height with the legs (thigh and shank)
// legs times as long, the trunk as much shorter: the standing height stays.
body::BodyDimensions dimensions_with_legs(float height, float legs);

// The model's joints in room coordinates.
body::Joints model_joints(const BodyModel& model);

// Top of the head over the floor of a standing body of height 1.
float standing_top_ratio();
// Top of the head over the floor of a body of height 1 in a pose.
float head_top_ratio(const body::Pose& pose);

// One person's view for the fit. Everything but points refers to the work image.
struct PersonView {
    const WorkImage* image = nullptr;
    const std::vector<std::uint8_t>* labels = nullptr;
    std::uint8_t label = 0;
    std::vector<float> distance;    // pixels to the nearest pixel of this person
    std::vector<TVector3f> points;  // room coordinates, a sample of the person's pixels
    RoomFrame room;
    bool floor_known = true;
};

// Chamfer distance, in pixels, from every pixel to the nearest one labelled label.
void distance_to_label(const std::vector<std::uint8_t>& labels, std::uint8_t label, std::vector<float>& out);

struct FitResult {
    BodyModel model;
    float cost = 0;        // weighted mean square residual
    float data_cost = 0;   // the part of it the depth gives, without the priors
    float mean_error = 0;  // mean point-to-surface distance, metres, capped at 10 cm a point
    float outliers = 0;    // share of points further than 8 cm from the surface
    // Points nearest the left, right arm's surface.
    std::array<int, 2> arm_points{};
};

// Height over the floor of the top of the gap between the legs of a body
// standing upright: the lowest point of its surface over the midpoint of the
// hips, above the knees.
float crotch_height(const BodyModel& model);

// The view's points further than beyond from the model's surface.
std::vector<TVector3f> unexplained_points(const PersonView& view, const BodyModel& model, float beyond);

// A start for the fit with one limb (0, 1: left, right arm; 2, 3: left,
// right leg) straightened towards a room point.
BodyModel limb_towards(const BodyModel& model, int limb, const TVector3f& target);

// Fits from start; previous (may be null) pulls the angles gently towards it.
FitResult fit_body(const PersonView& view, const BodyModel& start, const BodyModel* previous, int iterations);

}  // namespace bodytrack
