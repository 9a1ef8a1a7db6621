/*
 * Times the two calculations behind a tracked frame: a whole TrackerCore::tick fed by a fake
 * sensor, and the geometry functions called directly on a fixed set of joints. Both start from the
 * same synthetic skeleton, so no hardware is needed and each iteration sees the same input.
 */
#include <benchmark/benchmark.h>

#include <cmath>

#include "geometry/body_geometry.h"
#include "platform/event.h"
#include "tests/support/fake_sensor.h"
#include "tracker/core/tracker_core.h"

namespace {

NUI_SKELETON_FRAME standing_frame() {
    NUI_SKELETON_FRAME frame;
    auto& d = frame.SkeletonData[0];
    d.eTrackingState = NUI_SKELETON_TRACKED;
    for (int j = 0; j < NUI_SKELETON_POSITION_COUNT; ++j) {
        // Joints 4 to 7 and 12 to 15 go to negative x, the others to positive x or the centre
        // line. Joint 5 lands at x = -0.02, y = 0.45.
        const float side = (j >= 4 && j <= 7) || (j >= 12 && j <= 15) ? -1.0f : 1.0f;
        d.SkeletonPositions[j] = {side * 0.02f * static_cast<float>(j % 4), 0.9f - 0.09f * static_cast<float>(j), 2.0f,
                                  1.0f};
        d.eSkeletonPositionTrackingState[j] = NUI_SKELETON_POSITION_TRACKED;
    }
    return frame;
}

// One acquisition step: the event test, the frame read, centring, constant
// limb lengths and the coordinates table.
void BM_AcquisitionStep(benchmark::State& state) {
    test_support::FakeSensor sensor;
    sensor.next_frame = standing_frame();
    sensors::SensorTable table;
    table.dispositivos[0].nombre = "Device 1";
    // Supplies the reference that adopt() takes over; the sensor itself lives on the stack.
    sensor.AddRef();
    table.dispositivos[0].device = sensors::SensorRef::adopt(&sensor);
    table.dispositivos[0].FSkeletonEvent = platform::create_event(true, true);
    table.principal = table.dispositivos[0];
    tracker::TrackerCore tracker;
    tracker.options.all_skeletons = false;
    for (auto _ : state) {
        tracker.tick(table);
        benchmark::DoNotOptimize(tracker.table_model.revision);
    }
    platform::close_event(table.dispositivos[0].FSkeletonEvent);
    table.principal.device.reset();
    table.dispositivos[0].device.reset();
}
BENCHMARK(BM_AcquisitionStep);

// The body planes and every shared measure of one evaluation.
void BM_PlanesAndMeasures(benchmark::State& state) {
    geometry::JointPositions j{};
    const auto frame = standing_frame();
    // Raising y by 1 m puts the joints between 0.19 and 1.9, and the sine gives the flat figure
    // some depth.
    for (int k = 0; k < 20; ++k)
        j[k] = {frame.SkeletonData[0].SkeletonPositions[k].x, frame.SkeletonData[0].SkeletonPositions[k].y + 1.0f,
                0.1f * std::sin(static_cast<float>(k))};
    for (auto _ : state) {
        const auto planes = geometry::planos_cuerpo(j);
        float sum = geometry::flexion_tronco(j, planes) + geometry::lateralizacion_tronco(j, planes) +
                    geometry::torsion_tronco(j, planes);
        for (auto side : {geometry::Side::Left, geometry::Side::Right}) {
            sum += geometry::flexion_brazo(j, planes, side) + geometry::elevacion_hombro(j, side) +
                   geometry::flexion_rodilla(j, side);
            // Adding the yes/no result to the sum keeps this call from being optimised away.
            sum += geometry::abduccion_brazo(j, planes, side) ? 1.0f : 0.0f;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PlanesAndMeasures);

}  // namespace
