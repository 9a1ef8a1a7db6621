// Our own skeleton tracker: depth frames in, the runtime's skeleton frames
// out. Fits the floor, learns the static background, segments people (up to
// six, the two held longest fully tracked), estimates each one's height once
// and fits the parametric body to each frame from the previous pose,
// starting again from standard poses when the fit is lost.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "bodytrack/body_fit.h"
#include "bodytrack/joint_offsets.h"
#include "bodytrack/part_forest.h"
#include "bodytrack/scene.h"
#include "bodytrack/skeleton_producer.h"

namespace bodytrack {

// What the last frame gave, for a user who wonders why there is no skeleton.
enum class TrackerState {
    NoPerson,    // nobody in view: nothing person-sized stands out of the background
    OutOfRange,  // people in view, but none within the sensor's range
    Tracking,    // at least one person fully tracked
};

// The state in words, saying what the tracker needs.
const char* tracker_state_text(TrackerState state);

class BodyTracker final : public SkeletonProducer {
public:
    BodyTracker();
    void produce(const DepthFrame& depth, NUI_SKELETON_FRAME& frame) override;
    const std::uint8_t* players() const override { return players_.data(); }
    void set_tracking_flags(DWORD flags) override { flags_ = flags; }

    // Where the reported joints sit relative to the fitted body's: a real
    // sensor's conventions by default, null for the body's own joints (the
    // simulator's skeletons are those).
    void set_joint_offsets(const JointOffsets* offsets) { offsets_ = offsets; }

    // The body-part forest whose hands rescue a lost arm: the installed one
    // by default, null to track without it.
    void set_part_forest(const PartForest* forest) { forest_ = forest; }
    const PartForest* part_forest() const { return forest_; }

    TrackerState state() const { return state_; }
    const FloorPlane& floor() const { return floor_; }
    // The body fitted to the person in a skeleton slot this frame, or null.
    const BodyModel* model_in_slot(int slot) const;

private:
    struct Person {
        int slot = -1;
        DWORD tracking_id = 0;
        TVector3f centroid;  // room coordinates of the visible points
        BodyModel model;
        BodyModel before;  // the fit of the frame before model's
        bool fitted = false;
        bool have_before = false;  // before holds a fit of the same track
        int frames = 0;
        int since_restart = 0;
        float height_estimate = 0;
        bool mirrored = false;
        // Per frame change of each arm's shoulder flexion, abduction and
        // elbow, measured while the depth saw that arm.
        std::array<std::array<float, 3>, 2> arm_rate{};
        std::array<int, 2> arm_hidden{};        // frames each arm has been followed unseen
        std::uint8_t label = 0;                 // blob label this frame
        float fit_error = 1, fit_outliers = 1;  // of this frame's fit
        std::vector<float> leg_lengths;         // measured in upright frames, against the standard
        // Whether it ever moved since first seen, and how well the body fitted
        // it meanwhile: what never moves and fits poorly is a still object.
        TVector3f first_centroid;
        std::size_t first_pixels = 0;
        bool moved = false;
        float fit_error_sum = 0;
    };

    void fit_person(Person& person, const Blob& blob, std::uint8_t label);
    // True once the person has proved a still object (never moved, never fitted well).
    static bool still_object(Person& person, const Blob& blob);
    // Moves an arm the depth no longer shows on as it last moved, and
    // measures each seen arm's motion.
    static void follow_hidden_arms(Person& person, const PersonView& v, const BodyModel& previous, FitResult& best);
    // Measures the legs' length where the gap between them shows its top,
    // in a person standing upright facing the sensor or turned away.
    void measure_legs(Person& person, const RoomFrame& room, const TVector3f& forward);
    void fill_skeleton(const Person& person, const Blob& blob, NUI_SKELETON_DATA& data);
    void set_players(const DepthFrame& depth);

    DWORD flags_ = NUI_SKELETON_TRACKING_FLAG_SUPPRESS_NO_FRAME_DATA;
    const JointOffsets* offsets_ = &sensor_joint_offsets();
    const PartForest* forest_ = installed_part_forest().forest;
    std::vector<float> masked_;  // the person's depth for the forest
    WorkImage image_;
    FloorPlane floor_;
    float guessed_floor_ = 0;  // sensor height guessed from the lowest body point, while no floor is seen
    BackgroundModel background_;
    std::vector<std::uint8_t> labels_;
    std::vector<Person> people_;
    std::vector<std::uint8_t> players_;
    std::vector<std::uint8_t> blob_slot_;  // player index per blob label
    std::vector<float> tops_;              // heights of the points around a head
    PersonView view_;
    TrackerState state_ = TrackerState::NoPerson;
    DWORD next_id_ = 1;
    DWORD frame_number_ = 0;
};

}  // namespace bodytrack
