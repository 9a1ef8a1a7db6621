// The skeleton tracker window, a child window of the main window's scroll area.
//
// Control names (for tests and the configuration file): switch_view,
// label_fps, label_loading, button_settings; table_coordinates,
// check_show_values, label_status; view_3d, check_real_time, check_floor,
// warning_bottom, warning_top, warning_left, warning_right,
// indicator_right_hand; panel_settings with the skeleton options CheckBox5,
// CheckBox1, CheckBox4, CheckBox2, CheckBox6, SpinEdit16, SpinEdit19,
// SpinEdit15, the smoothing SpinEdit1 to SpinEdit5, the camera target
// SpinEdit17, SpinEdit18, SpinEdit20 and button_restore; the environment's
// button_import_environment, CheckBox7, SpinEdit9 to SpinEdit14; the sensors'
// table_sensors, edit_sensor_name,
// combo_sensor_joint1/2, spin_sensor_pos_x/y/z, spin_sensor_rot_x/y/z,
// spin_sensor_size_x/y/z, check_sensor_enabled, check_sensor_visible,
// check_colocar; button_save_default, button_open_default, button_save_as,
// button_open_configuration.
#pragma once

#include "geometry/body_geometry.h"
#include "tracker/core/acquisition.h"
#include "tracker/core/nui_config.h"
#include "tracker/tracker_scene.h"
#include "ui/frame_poll.h"

#include <QElapsedTimer>
#include <QMdiSubWindow>
#include <array>
#include <cstdint>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QLabel;
class QSpinBox;
class QTableWidget;
class QTimer;
class QToolButton;
class QWidget;

namespace scene {
class SceneViewer;
}

namespace tracker_panels {
class SkeletonsSection;
class RenderingSection;
class SmoothingSection;
class CameraTargetSection;
class EnvironmentSection;
class SensorsSection;
class FileButtons;
}  // namespace tracker_panels

class Tskeleton_tracker : public QMdiSubWindow, private tracker::TrackerHooks, private scene::SceneHooks {
    Q_OBJECT
public:
    // acquisition is the main window's pipeline; it outlives this window.
    // app_folder holds the shipped conf.nui (the program's data folders when empty).
    explicit Tskeleton_tracker(tracker::Acquisition& acquisition, QWidget* parent = nullptr,
                               const QString& app_folder = {});
    ~Tskeleton_tracker() override;

    // The pipeline's tracker core, whose options this window edits.
    tracker::TrackerCore& core() { return acquisition_.core(); }
    const tracker::TrackerCore& core() const { return acquisition_.core(); }

    // The acquisition timer (1 ms), which goes on while the window is closed;
    // the main window pauses and restores it.
    ui::FramePoll* acquisition_timer() const { return acquisition_timer_; }

    scene::Scene& scene() { return scene_.scene(); }
    scene::SceneViewer* viewer() const { return viewer_; }

    // Shows the tracker options the main window mirrors ("Seated Skeleton",
    // "All Skeletons" and whether "Mixed Skeletons" is enabled) as the core
    // holds them, without running their handlers.
    void show_mirrored_options();

    // The configuration as the controls hold it (line 24: the mesh file name).
    tracker::NuiSettings settings() const;
    // The default configuration read at creation and by "Open Default": the
    // user's own (user_default_configuration) when saved, else the shipped conf.nui.
    QString default_configuration() const;
    // Where "Save as Default" writes: conf.nui in the user's settings folder.
    QString user_default_configuration() const;
    // Loads a configuration file into the controls; failures are reported.
    bool load_configuration(const QString& path);
    // Loads an environment mesh or point cloud, with the loading notice.
    bool load_environment(const QString& path);
    QString mesh_file() const { return mesh_file_; }
    // Runs while "Mixed Skeletons" (and so "All Skeletons") is on.
    QTimer* fusion_timer() const { return fusion_timer_; }

public Q_SLOTS:
    // One acquisition tick; the acquisition timer runs it.
    void Timer1Timer();

    // The four body-plane grids of the scene (sagital, frontal, troncofrontal,
    // troncosagital): an assessment places them on every evaluation and its
    // plane boxes decide which are shown (the last click in either window wins).
    void place_planes(const geometry::BodyPlanes& planes);
    void set_plane_visibility(const geometry::PlaneVisibility& visibility);

Q_SIGNALS:
    // The user clicked "Seated Skeleton", or "All Skeletons" / "Mixed
    // Skeletons": the main window copies the state to its own box.
    void seated_clicked(bool seated);
    void all_skeletons_clicked(bool all_skeletons);
    // The window is being shown; the main window hands over its seated mode.
    void showing();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The settings panel, hidden until the settings button shows it.
    void build_settings();
    void connect_skeletons(const tracker_panels::SkeletonsSection& section);
    void connect_rendering(const tracker_panels::RenderingSection& section);
    void connect_smoothing(const tracker_panels::SmoothingSection& section);
    void connect_camera_target(const tracker_panels::CameraTargetSection& section);
    void connect_environment(const tracker_panels::EnvironmentSection& section);
    void connect_sensors(const tracker_panels::SensorsSection& section);
    void connect_file_buttons(const tracker_panels::FileButtons& buttons);

    void seated_click();
    void all_skeletons_click();
    void update_fusion_timer();
    void fusion_tick();
    void apply_value(int line, int value);
    void apply_loaded_settings();
    void save_as();
    void save_default();
    void environment_pose_changed();
    void sensor_row_selected(int row);
    void push_sensor();

    void set_view_on(bool on);
    void real_time_changed(bool on);
    void fps_tick();
    // The acquisition timer sleeps until a watched sensor signals a skeleton frame.
    void sleep_until_next_frame();
    void push_status();
    void update_table_notice();
    void push_table();
    void apply_camera_target();
    void place_settings();
    void smoothing_changed();

    // tracker::TrackerHooks
    void joints_loaded() override;
    // scene::SceneHooks: the drawing follows the pipeline at every repaint.
    void before_render(scene::Scene& scene) override;

    tracker::Acquisition& acquisition_;
    tracker::TrackerScene scene_;
    ui::FramePoll* acquisition_timer_ = nullptr;
    QTimer* fps_timer_ = nullptr;
    QElapsedTimer fps_clock_;
    std::uint64_t fps_frames_ = 0;

    QWidget* content_ = nullptr;
    QWidget* top_bar_ = nullptr;
    QAbstractButton* view_switch_ = nullptr;
    QLabel* fps_label_ = nullptr;
    QToolButton* settings_button_ = nullptr;
    QTableWidget* coordinates_ = nullptr;
    QLabel* status_label_ = nullptr;
    QLabel* table_notice_ = nullptr;
    scene::SceneViewer* viewer_ = nullptr;
    QCheckBox* real_time_ = nullptr;
    QCheckBox* floor_ = nullptr;
    std::array<QLabel*, 4> warnings_{};  // bottom, top, left, right
    QFrame* settings_ = nullptr;
    QCheckBox* seated_ = nullptr;
    QCheckBox* all_skeletons_ = nullptr;
    QCheckBox* mixed_ = nullptr;
    std::array<QSpinBox*, 5> smoothing_{};
    std::array<QSpinBox*, 3> target_{};

    QTimer* fusion_timer_ = nullptr;
    QString app_folder_;
    QString mesh_file_;
    QLabel* loading_ = nullptr;
    QLabel* hand_indicator_ = nullptr;
    QCheckBox* show_environment_ = nullptr;
    std::array<QSpinBox*, 6> environment_{};  // Desp X, Y, Z, Rot X, Y, Z
    QTableWidget* sensors_ = nullptr;
    QLineEdit* sensor_name_ = nullptr;
    std::array<QComboBox*, 2> sensor_joints_{};
    std::array<QSpinBox*, 9> sensor_numbers_{};
    QCheckBox* sensor_enabled_ = nullptr;
    QCheckBox* sensor_visible_ = nullptr;
    QCheckBox* colocar_ = nullptr;

    tracker::TrackingStatus shown_status_;
    std::uint64_t shown_table_revision_ = 0;
    bool sized_ = false;
};
