// The tracker on the simulated worker. What fusion is worth: Device 1 in front, Device 2 at
// either side or at 45 degrees, both skeletons centred, over the work cycle. For
// the joints Device 1 infers, joints_mix must lie nearer the truth than
// Device 1's own positions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "runtimes/sim/worker/render.h"
#include "runtimes/sim/worker/scenario.h"
#include "runtimes/sim/worker/sensor_model.h"
#include "runtimes/sim/worker/world.h"
#include "tracker/core/fusion.h"
#include "tracker/core/tracker_core.h"

namespace {

struct Errors {
    double device1_m = 0, mix_m = 0;
    long joints = 0;   // inferred by Device 1, summed over the frames
    long changed = 0;  // of those, taken from Device 2
    int frames = 0;    // frames merged
};

// The first tracked skeleton of a frame, or -1.
int tracked(const NUI_SKELETON_FRAME& frame) {
    for (int i = 0; i < NUI_SKELETON_COUNT; ++i)
        if (frame.SkeletonData[i].eTrackingState == NUI_SKELETON_TRACKED)
            return i;
    return -1;
}

double distance(tracker::TVector3f a, geometry::TVector3f b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

Errors measure(sim::SensorView side) {
    auto scenario = sim::builtin_scenario("work-cycle");
    EXPECT_TRUE(scenario.has_value());
    const sim::WorldSim world(std::move(*scenario));
    sim::SensorView front;
    front.skeleton_enabled = side.skeleton_enabled = true;
    side.index = 1;
    sim::SensorModel model1, model2;
    sim::SensorRenderer renderer1, renderer2;
    tracker::TrackerCore core;
    core.options.centered = true;
    core.options.seated = false;
    core.options.const_limb_length = false;
    sensors::Tdispositivo record1, record2;
    tracker::JointSet mix, aux1, aux2;

    Errors e;
    const auto cycle_ms = static_cast<std::int64_t>(world.cycle_seconds() * 1000.0);
    for (std::int64_t t = 0; t < cycle_ms; t += tracker::kFusionPeriodMs) {
        const auto people = world.people_at(static_cast<double>(t) / 1000.0);
        model1.skeleton_frame(t, front, people, renderer1, record1.FSkeletonFrame);
        model2.skeleton_frame(t, side, people, renderer2, record2.FSkeletonFrame);
        const int s1 = tracked(record1.FSkeletonFrame), s2 = tracked(record2.FSkeletonFrame);
        if (s1 < 0 || s2 < 0)
            continue;
        core.skeleton_actual = s1;
        core.carga_joints(s1, record1, core.joints(0));
        core.skeleton_actual = s2;
        core.carga_joints(s2, record2, core.joints(1));
        if (!tracker::rotar_skeletons(core.joints(0), core.joints(1), {mix, aux1, aux2}))
            continue;
        ++e.frames;

        // The truth in Device 1's skeleton space, centred on its own hip and lower ankle.
        const sim::Camera camera = sim::camera_for(front);
        std::array<geometry::TVector3f, tracker::kJointCount> truth{};
        for (int j = 0; j < tracker::kJointCount; ++j)
            truth[std::size_t(j)] = sim::world_to_skeleton(camera, people[0].joints[std::size_t(j)]);
        const geometry::TVector3f offset{truth[0].x, std::min(truth[14].y, truth[18].y), truth[0].z};
        for (geometry::TVector3f& p : truth)
            p = {p.x - offset.x, p.y - offset.y, p.z - offset.z};

        const tracker::JointSet& d1 = core.joints(0);
        for (int j = 0; j < tracker::kJointCount; ++j) {
            if (tracker::estado_joint(record1, s1, j) != tracker::JointState::Inferred)
                continue;
            const auto k = std::size_t(j);
            e.device1_m += distance(d1.positions[k], truth[k]);
            e.mix_m += distance(mix.positions[k], truth[k]);
            ++e.joints;
            e.changed += tracker::joint_tracked(core.joints(1), j) ? 1 : 0;
        }
    }
    if (e.joints > 0) {
        e.device1_m /= double(e.joints);
        e.mix_m /= double(e.joints);
    }
    return e;
}

TEST(FusionOnTheSimulatedWorker, BringsTheJointsDeviceOneInfersNearerTheTruth) {
    struct Case {
        const char* where;
        sim::SensorView view;
    };
    sim::SensorView at_side, other_side, at_45;
    at_side.x = 3.0f;
    at_side.z = -3.0f;
    at_side.heading_deg = 90.0f;
    other_side.x = -3.0f;
    other_side.z = -3.0f;
    other_side.heading_deg = -90.0f;
    at_45.x = 2.121f;
    at_45.z = -0.879f;
    at_45.heading_deg = 45.0f;
    for (const Case& c : {Case{"one side", at_side}, Case{"the other side", other_side}, Case{"45 degrees", at_45}}) {
        SCOPED_TRACE(c.where);
        const Errors e = measure(c.view);
        std::printf("Device 2 at %s: %d frames merged, %ld inferred joints (%ld taken from Device 2): "
                    "Device 1 %.1f mm, joints_mix %.1f mm from the truth\n",
                    c.where, e.frames, e.joints, e.changed, e.device1_m * 1000.0, e.mix_m * 1000.0);
        ASSERT_GT(e.changed, 0);
        EXPECT_LT(e.mix_m, e.device1_m);
    }
}

}  // namespace

// The virtual sensor placed on the worker's right hand with "Colocar" and then
// armed lights exactly while the hand, as the simulation holds it, is inside
// (without noise, so that only the rule itself decides).
TEST(VirtualSensorOnTheSimulatedWorker, LightsExactlyWhileTheRightHandIsInsideThePlacedBox) {
    auto scenario = sim::builtin_scenario("work-cycle");
    ASSERT_TRUE(scenario.has_value());
    const sim::WorldSim world(std::move(*scenario));
    sim::SensorView front;
    front.skeleton_enabled = true;
    sim::NoiseSettings exact;
    exact.tracked_m = exact.inferred_m = 0.0f;
    sim::SensorModel model(exact);
    sim::SensorRenderer renderer;
    sensors::SensorTable table;
    table.dispositivos[0].nombre = "SIM-0001";
    sensors::Tdispositivo record;
    record.nombre = "SIM-0001";
    tracker::TrackerCore core;
    core.options.all_skeletons = false;
    core.options.const_limb_length = false;
    tracker::VirtualSensor& sensor = core.virtual_sensor;
    sensor.select(0);
    for (int axis = 6; axis < 9; ++axis)
        sensor.set_number(axis, 25);

    int inside = 0, outside = 0;
    geometry::TVector3f placed{};
    const auto cycle_ms = static_cast<std::int64_t>(world.cycle_seconds() * 1000.0);
    for (std::int64_t t = 0; t < cycle_ms; t += 100) {
        const auto people = world.people_at(static_cast<double>(t) / 1000.0);
        model.skeleton_frame(t, front, people, renderer, record.FSkeletonFrame);
        const int s = tracked(record.FSkeletonFrame);
        if (s < 0)
            continue;
        // Placed during the first upright posture, armed from the next frame on.
        sensor.set_colocar(t == 2000);
        core.skeleton_actual = s;
        core.carga_joints(s, record, core.joints(0));
        core.muestra_coordenadas(s, record, table);
        if (t < 2000)
            continue;

        // The person the tracker took: the first tracked skeleton, found by its hip.
        const sim::Camera camera = sim::camera_for(front);
        const Vector4 taken = record.FSkeletonFrame.SkeletonData[s].SkeletonPositions[0];
        const sim::PersonState* person = &people[0];
        for (const sim::PersonState& p : people) {
            const geometry::TVector3f hp = sim::world_to_skeleton(camera, p.joints[0]);
            if (std::hypot(hp.x - taken.x, hp.z - taken.z) < 0.01f)
                person = &p;
        }
        const geometry::TVector3f hip = sim::world_to_skeleton(camera, person->joints[0]);
        const float floor = std::min(sim::world_to_skeleton(camera, person->joints[14]).y,
                                     sim::world_to_skeleton(camera, person->joints[18]).y);
        // Seen from behind the sensor calls the left hand right: take the hand it reports.
        const Vector4 reported = record.FSkeletonFrame.SkeletonData[s].SkeletonPositions[11];
        geometry::TVector3f hand = sim::world_to_skeleton(camera, person->joints[11]);
        if (const geometry::TVector3f left = sim::world_to_skeleton(camera, person->joints[7]);
            std::hypot(left.x - reported.x, left.z - reported.z) < std::hypot(hand.x - reported.x, hand.z - reported.z))
            hand = left;
        const geometry::TVector3f h{hand.x - hip.x, hand.y - floor, hand.z - hip.z};
        if (t == 2000) {
            placed = h;
            continue;
        }
        const geometry::TVector3f c = placed;
        const bool expected =
            std::abs(h.x - c.x) < 0.125f && std::abs(h.y - c.y) < 0.125f && std::abs(h.z - c.z) < 0.125f;
        EXPECT_EQ(sensor.indicator_visible, expected) << "at " << t << " ms";
        (expected ? inside : outside) += 1;
    }
    EXPECT_NEAR(sensor.box_centre.x, placed.x, 0.001);
    EXPECT_NEAR(sensor.box_centre.y, placed.y, 0.001);
    EXPECT_NEAR(sensor.box_centre.z, placed.z, 0.001);
    EXPECT_GT(inside, 10);
    EXPECT_GT(outside, 10);
}
