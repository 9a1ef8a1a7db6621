/*
 * Turns sensor skeleton frames into joint sets, a coordinates table and polylines. A tick waits
 * for a frame in the table's principal record, smooths it, picks the first tracked skeleton, and
 * fills the joint set of the slot with the same nombre; the table is then read back from that set,
 * so the set must be filled first. Drawing is a separate step, called at render time, that only
 * reads the sets and the times stamped on the slots. skeleton_tracked and last_frame_time link the
 * two: a tick sets them, and the refresh draws nothing new while no skeleton is tracked.
 */
#include "tracker/core/tracker_core.h"

#include <algorithm>
#include <cmath>

#include "platform/clock.h"
#include "platform/event.h"

namespace tracker {

// Order matters: a bone's parent is either joint 0 or the child of an earlier bone, so one forward
// pass finds each parent already placed. Joint 0 is never a child and therefore stays where it
// was.
const std::array<Bone, 19> kStandingBones = {{
    {0, 1, 0.07},   {1, 2, 0.22},   {2, 3, 0.04},    {2, 8, 0.09},   {2, 4, 0.09},   {8, 9, 0.146}, {4, 5, 0.146},
    {9, 10, 0.156}, {5, 6, 0.156},  {10, 11, 0.038}, {6, 7, 0.038},  {0, 12, 0.09},  {0, 16, 0.09}, {12, 13, 0.16},
    {16, 17, 0.16}, {13, 14, 0.16}, {17, 18, 0.16},  {14, 15, 0.07}, {18, 19, 0.07},
}};

// The root here is joint 2. Joints 0, 1 and 12 to 19 appear in no bone and keep their measured
// positions.
const std::array<Bone, 9> kSeatedBones = {{
    {2, 3, 0.08},
    {2, 8, 0.09},
    {2, 4, 0.09},
    {8, 9, 0.146},
    {4, 5, 0.146},
    {9, 10, 0.156},
    {5, 6, 0.156},
    {10, 11, 0.038},
    {6, 7, 0.038},
}};

// Tenths become fractions and centimetres become metres: a smoothing of 5 gives 0.5, a
// max_deviation of 4 gives 0.04.
NUI_TRANSFORM_SMOOTH_PARAMETERS smoothing_parameters(const SmoothingEdits& e) {
    NUI_TRANSFORM_SMOOTH_PARAMETERS p;
    p.fSmoothing = static_cast<float>(e.smoothing) / 10.0f;
    p.fCorrection = static_cast<float>(e.correction) / 10.0f;
    p.fPrediction = static_cast<float>(e.prediction) / 10.0f;
    p.fJitterRadius = static_cast<float>(e.jitter_radius) / 100.0f;
    p.fMaxDeviationRadius = static_cast<float>(e.max_deviation) / 100.0f;
    return p;
}

platform::Rgb8 colores_tabla(JointState state) {
    switch (state) {
    case JointState::Tracked: return {255, 255, 255};
    case JointState::Inferred: return {255, 128, 0};
    case JointState::NotTracked: break;
    }
    return {255, 0, 0};
}

long metres_to_mm(float metres) {
    // Narrowing to float before rounding decides the ties: 0.0125f times 1000 is slightly above
    // 12.5 as a double, becomes exactly 12.5 as a float, and rounds to 12 rather than 13.
    const float mm = static_cast<float>(static_cast<double>(metres) * 1000.0);
    return std::lrint(mm);  // the default rounding mode: halves to even
}

namespace {

template <std::size_t N>
void rebuild(JointSet& set, const std::array<Bone, N>& bones, double height) {
    // All directions are taken from the measured positions before any joint moves; in a single
    // pass, a moved parent would distort the direction of its child's bone.
    std::array<TVector3f, N> vectors{};
    for (std::size_t b = 0; b < N; ++b) {
        const Bone& bone = bones[b];
        const TVector3f v =
            set.positions[static_cast<std::size_t>(bone.child)] - set.positions[static_cast<std::size_t>(bone.parent)];
        const double len = geometry::length(v);
        // Keeps the direction and replaces the length: at 175 cm the bone from 1 to 2 becomes 0.22
        // x 1.75 = 0.385 m, whatever was measured.
        vectors[b] = len > 0 ? geometry::scale(v, bone.coefficient * height / len) : TVector3f{};
    }
    for (std::size_t b = 0; b < N; ++b) {
        const Bone& bone = bones[b];
        set.positions[static_cast<std::size_t>(bone.child)] =
            set.positions[static_cast<std::size_t>(bone.parent)] + vectors[b];
    }
}

}  // namespace

void normaliza_miembros(JointSet& set, int skeleton_height_cm, bool seated) {
    const double height = skeleton_height_cm / 100.0;
    if (seated)
        rebuild(set, kSeatedBones, height);
    else
        rebuild(set, kStandingBones, height);
}

bool frame_stale(double now, double frame_time) {
    // The limit itself still counts as fresh: 500 ms is not stale, 501 ms is.
    return static_cast<double>(platform::datetime_diff_ms(now, frame_time)) > kSkeletonFrameStaleMs;
}

TrackerCore::TrackerCore()
    : joints_{JointSet("joints1"), JointSet("joints2"), JointSet("joints3"), JointSet("joints4")} {
    parametros_suavizado = smoothing_parameters(SmoothingEdits{});
}

void TrackerCore::lee_suavizado(const SmoothingEdits& edits) { parametros_suavizado = smoothing_parameters(edits); }

void TrackerCore::tick(sensors::SensorTable& table) {
    if (!options.all_skeletons) {
        captura_esqueleto(table);
    } else {
        // captura_esqueleto works only on principal, so each slot is copied into it in turn and
        // the main sensor's record is put back afterwards. A slot's frame is not kept in the
        // table; its joint set and skeleton_tracked_time are what remain.
        const sensors::Tdispositivo saved = table.principal;
        for (int k = 0; k < sensors::kSlotCount; ++k) {
            const sensors::Tdispositivo& slot = table.dispositivos[static_cast<std::size_t>(k)];
            if (!slot.device)
                continue;
            table.principal = slot;
            captura_esqueleto(table);
        }
        table.principal = saved;
    }
    // A sensor that stopped delivering frames (pulled out, stalled) leaves its
    // last skeleton behind; that skeleton is not a worker standing still.
    if (skeleton_tracked && frame_stale(platform::Clock::instance().now_datetime(), last_frame_time))
        lose_skeleton();
}

void TrackerCore::lose_skeleton() {
    skeleton_tracked = false;
    status.text = "Not Tracked";
    status.colour = StatusColour::Red;
    status.clipped_bottom = status.clipped_top = status.clipped_left = status.clipped_right = false;
}

namespace {

bool all_joints_finite(const NUI_SKELETON_DATA& data) {
    for (const Vector4& v : data.SkeletonPositions)
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
            return false;
    return true;
}

}  // namespace

void TrackerCore::captura_esqueleto(sensors::SensorTable& table) {
    sensors::Tdispositivo& record = table.principal;
    if (!record.device)
        return;
    // A negative wait is raised to 0, because converted to unsigned it would become a huge one; -1
    // would mean waiting forever.
    const auto wait = static_cast<std::uint32_t>(std::max(0, espera_evento));
    // Without a new frame the previous skeleton and status stand, until the age check in tick
    // drops them.
    if (platform::wait_for_event(record.FSkeletonEvent, wait) != platform::kWaitObject0)
        return;
    if (record.device->NuiSkeletonGetNextFrame(wait, &record.FSkeletonFrame) != S_OK)
        return;
    // Stamped before any skeleton is looked for, so a sensor that sees nobody but still delivers
    // frames does not count as stale.
    last_frame_time = platform::Clock::instance().now_datetime();

    skeleton_tracked = false;
    for (int i = 0; i < NUI_SKELETON_COUNT && !skeleton_tracked; ++i) {
        const auto& data = record.FSkeletonFrame.SkeletonData[static_cast<std::size_t>(i)];
        const auto state = data.eTrackingState;
        // A runtime may deliver joints that are not numbers; such a skeleton
        // cannot be drawn or assessed, so this frame it counts as not tracked.
        if (state == NUI_SKELETON_NOT_TRACKED || state == NUI_SKELETON_POSITION_ONLY ||
            (state == NUI_SKELETON_TRACKED && !all_joints_finite(data))) {
            // Provisional: if entries 0 to 2 are untracked and entry 3 is tracked, the status is
            // reset three times and then overwritten with "Tracked".
            lose_skeleton();
            continue;
        }
        if (state != NUI_SKELETON_TRACKED)
            continue;

        // Smooths the whole frame in place, so it must come before the positions are read below.
        // The loop ends after this entry, so a frame is smoothed at most once.
        record.device->NuiTransformSmooth(&record.FSkeletonFrame, &parametros_suavizado);
        skeleton_tracked = true;
        const double now = platform::Clock::instance().now_datetime();
        record.skeleton_tracked_time = now;
        int chosen = -1;
        for (int k = 0; k < sensors::kSlotCount; ++k) {
            sensors::Tdispositivo& slot = table.dispositivos[static_cast<std::size_t>(k)];
            if (slot.nombre == record.nombre) {
                // refresca_skeletons reads the time from the slot, not from principal. With no
                // matching name, chosen stays -1 and no joint set is filled.
                slot.skeleton_tracked_time = now;
                chosen = k;
            }
        }
        // Must be set before carga_joints, which takes the joint colours from skeleton_actual.
        skeleton_actual = i;
        if (options.real_time && fill_sets && chosen >= 0)
            carga_joints(i, record, joints(chosen));
        if (options.real_time && fill_sets && options.show_values && !options.all_skeletons)
            muestra_coordenadas(i, record, table);
        status.text = "Tracked";
        status.colour = StatusColour::Lime;
        const DWORD q = record.FSkeletonFrame.SkeletonData[static_cast<std::size_t>(i)].dwQualityFlags;
        status.clipped_bottom = (q & NUI_SKELETON_QUALITY_CLIPPED_BOTTOM) != 0;
        status.clipped_top = (q & NUI_SKELETON_QUALITY_CLIPPED_TOP) != 0;
        status.clipped_left = (q & NUI_SKELETON_QUALITY_CLIPPED_LEFT) != 0;
        status.clipped_right = (q & NUI_SKELETON_QUALITY_CLIPPED_RIGHT) != 0;
    }
}

void TrackerCore::carga_joints(int skeleton, const sensors::Tdispositivo& record, JointSet& set) {
    const auto& p = record.FSkeletonFrame.SkeletonData[static_cast<std::size_t>(skeleton)].SkeletonPositions;
    // The lower ankle serves as the floor when standing: with ankles at -0.90 and -0.88, a head at
    // 0.80 ends up at 1.70.
    const double lower_ankle = std::min(p[NUI_SKELETON_POSITION_ANKLE_RIGHT].y, p[NUI_SKELETON_POSITION_ANKLE_LEFT].y);
    double ox = 0, oy = 0, oz = 0;
    if (options.seated) {
        const Vector4& sc = p[NUI_SKELETON_POSITION_SHOULDER_CENTER];
        // Puts the shoulder centre at height altura_referencia: with sc.y 0.2 and a reference of
        // 1, oy is -0.8 and the shoulder lands at 1.0.
        oy = static_cast<double>(sc.y) - altura_referencia;
        if (options.centered) {
            ox = sc.x;
            oz = sc.z;
        }
    } else {
        oy = lower_ankle;
        if (options.centered) {
            ox = p[NUI_SKELETON_POSITION_HIP_CENTER].x;
            oz = p[NUI_SKELETON_POSITION_HIP_CENTER].z;
        }
    }
    for (int j = 0; j < kJointCount; ++j) {
        const Vector4& v = p[static_cast<std::size_t>(j)];
        set.positions[static_cast<std::size_t>(j)] = {static_cast<float>(v.x - ox), static_cast<float>(v.y - oy),
                                                      static_cast<float>(v.z - oz)};
    }
    set.colours.clear();
    for (int j = 0; j < kJointCount; ++j)
        set.colours.push_back(colores_joint(estado_joint(record, skeleton_actual, j)));
    // Runs after the shift to the new origin. The root joint keeps its place, so changed leg
    // lengths can move the ankles off height 0.
    if (options.const_limb_length)
        normaliza_miembros(set, options.skeleton_height_cm, options.seated);
    if (hooks_)
        hooks_->joints_loaded();
}

void TrackerCore::muestra_coordenadas(int skeleton, const sensors::Tdispositivo& record,
                                      const sensors::SensorTable& table) {
    const int slot = slot_for_name(table, record.nombre);
    if (slot < 0)
        return;
    const JointSet& set = joints(slot);
    for (int j = 0; j < kJointCount; ++j) {
        auto& row = table_model.rows[static_cast<std::size_t>(j)];
        // Positions come from the set, so the cells show shifted and, if chosen, normalised values
        // rather than the sensor's own.
        const TVector3f& p = set.positions[static_cast<std::size_t>(j)];
        row.cells[0] = std::to_string(metres_to_mm(p.x));
        row.cells[1] = std::to_string(metres_to_mm(p.y));
        row.cells[2] = std::to_string(metres_to_mm(p.z));
        row.colour = colores_tabla(estado_joint(record, skeleton, j));
    }
    ++table_model.revision;
    virtual_sensor.test(table_model);
}

void TrackerCore::refresca_skeletons(const sensors::SensorTable& table, double now) {
    if (!skeleton_tracked || !options.real_time)
        return;
    // Hiding all the sets first means that only those chosen below are shown, also after a change
    // of mode or main sensor.
    for (auto& set : joints_)
        set.visible = false;
    joints_mix.visible = false;
    if (options.all_skeletons) {
        joints_mix.visible = true;
        pinta_lineas(joints_mix, "mix", table);
        for (int k = 0; k < sensors::kSlotCount; ++k) {
            const sensors::Tdispositivo& slot = table.dispositivos[static_cast<std::size_t>(k)];
            // Each slot is judged by its own last tracked time, so one sensor losing its skeleton
            // does not hide another's: 499 ms is still drawn, 500 ms is not.
            if (platform::datetime_diff_ms(now, slot.skeleton_tracked_time) < 500) {
                joints(k).visible = true;
                pinta_lineas(joints(k), slot.nombre, table);
            }
        }
        return;
    }
    const int slot = slot_for_name(table, table.principal.nombre);
    if (slot < 0)
        return;
    joints(slot).visible = true;
    pinta_lineas(joints(slot), table.principal.nombre, table);
}

void TrackerCore::pinta_lineas(const JointSet& set, const std::string& name, const sensors::SensorTable& table) {
    int n = 0;
    // The nodes form one unbroken line, so it runs back along a limb to reach the next: out to
    // joint 7, back to 2, then out to 11. The lower list starts at 10 to retrace that arm. Both
    // lists together give 14 + 18 = 32 nodes, exactly the array's size, so a longer list needs a
    // larger array.
    for (int j : kUpperBodyNodes)
        scratch_.nodes[static_cast<std::size_t>(n++)] = set.positions[static_cast<std::size_t>(j)];
    if (!options.seated)
        for (int j : kLowerBodyNodes)
            scratch_.nodes[static_cast<std::size_t>(n++)] = set.positions[static_cast<std::size_t>(j)];
    // Seated drawing leaves older nodes beyond the first 14 in scratch_; readers must stop at
    // node_count.
    scratch_.node_count = n;
    for (int k = 0; k < sensors::kSlotCount; ++k)
        if (table.dispositivos[static_cast<std::size_t>(k)].nombre == name)
            lines_[static_cast<std::size_t>(k)] = scratch_;
}

}  // namespace tracker
