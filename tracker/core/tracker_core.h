// Skeleton acquisition, the coordinates table, constant limb lengths and the
// polylines of the skeleton drawing: everything the tracker window shows,
// computed without a window so that the assessments and a headless program
// run the same pipeline.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/colour.h"
#include "sensors/sensor_table.h"
#include "tracker/core/skeleton_model.h"
#include "tracker/core/virtual_sensor.h"

namespace tracker {

struct TrackerOptions {
    bool real_time = true;
    bool show_values = true;
    bool all_skeletons = true;
    bool seated = false;
    bool centered = true;
    bool mixed = false;
    bool const_limb_length = true;
    int skeleton_height_cm = 175;  // 100..220
    int lines_width = 1;           // 1..20
    int joints_width = 5;          // 1..20
};

// The five smoothing edits in their own units.
struct SmoothingEdits {
    int smoothing = 5;      // 0..10, tenths
    int correction = 5;     // 0..10, tenths
    int prediction = 5;     // 0..10, tenths
    int jitter_radius = 5;  // 0..100, centimetres
    int max_deviation = 4;  // 0..100, centimetres
};

NUI_TRANSFORM_SMOOTH_PARAMETERS smoothing_parameters(const SmoothingEdits& edits);

enum class StatusColour { ButtonFace, Red, Lime };

// The status label and the four clipping warnings.
struct TrackingStatus {
    std::string text = "Not Tracked";
    StatusColour colour = StatusColour::ButtonFace;
    bool clipped_bottom = false;
    bool clipped_top = false;
    bool clipped_left = false;
    bool clipped_right = false;
};

// colores_tabla: the font colour of a row's value cells by tracking state.
platform::Rgb8 colores_tabla(JointState state);

// The coordinates table's value cells: whole millimetres as text, "-" until
// the first refresh.
struct CoordinatesTable {
    struct Row {
        std::array<std::string, 3> cells{"-", "-", "-"};
        platform::Rgb8 colour{255, 255, 255};
    };
    std::array<Row, kJointCount> rows;
    std::uint64_t revision = 0;  // bumped on every refresh, so a window repaints only on change
};

// Millimetres of a position in metres: x 1000 as a 32-bit float, then to the
// nearest integer with halves to even.
long metres_to_mm(float metres);

// One line object per sensor slot: a polyline of at most 32 nodes.
struct SkeletonLine {
    std::array<TVector3f, 32> nodes{};
    int node_count = 0;
};

inline constexpr std::array<int, 14> kUpperBodyNodes = {3, 2, 4, 5, 6, 7, 6, 5, 4, 2, 8, 9, 10, 11};
inline constexpr std::array<int, 18> kLowerBodyNodes = {10, 9,  8,  2,  1, 0,  12, 13, 14,
                                                        15, 14, 13, 12, 0, 16, 17, 18, 19};

struct Bone {
    int parent;
    int child;
    double coefficient;
};
extern const std::array<Bone, 19> kStandingBones;
extern const std::array<Bone, 9> kSeatedBones;

// Rebuilds a set with constant bone lengths (coefficient x height). A bone
// whose ends coincide has no direction: its child stays on the parent's new
// position, and the child's own bones hang from there.
void normaliza_miembros(JointSet& set, int skeleton_height_cm, bool seated);

// What the core tells the window layer.
class TrackerHooks {
public:
    virtual ~TrackerHooks() = default;
    // A joint set was filled: the 3D view repaints.
    virtual void joints_loaded() = 0;
};

// A sensor whose last skeleton frame is older than this is not tracked.
inline constexpr double kSkeletonFrameStaleMs = 500;

// Whether a skeleton frame read at frame_time (a date-time; 0 = none yet) is
// older than the stale limit at now.
bool frame_stale(double now, double frame_time);

class TrackerCore {
public:
    TrackerCore();

    // hooks may be null; it must outlive the core or be reset first.
    void set_hooks(TrackerHooks* hooks) { hooks_ = hooks; }

    // The acquisition tick: once for the main sensor, or once per present slot
    // with "All Skeletons" on.
    void tick(sensors::SensorTable& table);
    void captura_esqueleto(sensors::SensorTable& table);
    void carga_joints(int skeleton, const sensors::Tdispositivo& record, JointSet& set);
    void muestra_coordenadas(int skeleton, const sensors::Tdispositivo& record, const sensors::SensorTable& table);
    void lee_suavizado(const SmoothingEdits& edits);

    // Render-time refresh of the drawing; now is a date-time.
    void refresca_skeletons(const sensors::SensorTable& table, double now);
    void pinta_lineas(const JointSet& set, const std::string& name, const sensors::SensorTable& table);

    // Joint sets by slot (0 = joints1 .. 3 = joints4).
    JointSet& joints(int slot) { return joints_[static_cast<std::size_t>(slot)]; }
    const JointSet& joints(int slot) const { return joints_[static_cast<std::size_t>(slot)]; }
    JointSet joints_mix{"joints_mix"};
    JointSet auxiliar1{"auxiliar1"};
    JointSet auxiliar2{"auxiliar2"};

    const SkeletonLine& line(int slot) const { return lines_[static_cast<std::size_t>(slot)]; }

    TrackerOptions options;
    TrackingStatus status;
    CoordinatesTable table_model;
    // The virtual sensor; its right-hand test runs on every refresh of the table.
    VirtualSensor virtual_sensor;

    // Off: frames are still read, smoothed and tracked, but the joint sets and
    // the coordinates table keep their values; a headless run turns it off for
    // the frames that no assessment tick reads.
    bool fill_sets = true;

    bool skeleton_tracked = false;
    // Date-time of the last skeleton frame read, of any sensor; 0 = none yet.
    double last_frame_time = 0;
    int skeleton_actual = 0;
    int espera_evento = 0;
    std::uint16_t altura_referencia = 1;
    NUI_TRANSFORM_SMOOTH_PARAMETERS parametros_suavizado{};

private:
    void lose_skeleton();

    TrackerHooks* hooks_ = nullptr;
    std::array<JointSet, sensors::kSlotCount> joints_;
    std::array<SkeletonLine, sensors::kSlotCount> lines_;
    SkeletonLine scratch_;
};

}  // namespace tracker
