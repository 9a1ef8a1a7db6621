// The tracker window's settings panel: its wiring, the configuration file,
// the environment, the virtual sensor's editors, and the fusion tick.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include "mesh/ply_reader.h"
#include "platform/clock.h"
#include "platform/program_files.h"
#include "tracker/core/fusion.h"
#include "tracker/scene/scene_viewer.h"
#include "tracker/settings_panels.h"
#include "tracker/skeleton_tracker.h"
#include "ui/dialog_service.h"

namespace {

using ui::DialogService;

// The control that holds each line of the configuration file.
const std::array<const char*, tracker::kNuiValueLines> kLineControls = {
    "CheckBox5",  "CheckBox1",  "CheckBox4",  "CheckBox2",  "CheckBox6",  "CheckBox7",  "SpinEdit1", "SpinEdit2",
    "SpinEdit3",  "SpinEdit4",  "SpinEdit5",  "SpinEdit16", "SpinEdit19", "SpinEdit15", "SpinEdit9", "SpinEdit10",
    "SpinEdit11", "SpinEdit12", "SpinEdit13", "SpinEdit14", "SpinEdit17", "SpinEdit18", "SpinEdit20"};

// The last field tells the dialogs apart: true in this one, which picks a name to write, and false
// in the two that pick a file to read.
const DialogService::FileDialog kSaveDialog{QStringLiteral("Select configuration file name"),
                                            QStringLiteral("Configuration file (*.nui)"), QStringLiteral("nui"), true};
const DialogService::FileDialog kOpenDialog{QStringLiteral("Select configuration file"),
                                            QStringLiteral("Configuration file (*.nui)"), QStringLiteral("nui"), false};
const DialogService::FileDialog kMeshDialog{QStringLiteral("Select PLY format mesh"),
                                            QStringLiteral("Ply mesh (*.ply)"), QStringLiteral("ply"), false};

// Decodes the bytes as UTF-8, the encoding toStdString uses on the way back, so names survive the
// round trip.
QString text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// The handlers are connected after the panel is constructed, so values its constructor sets cannot
// trigger them. The connect_ methods also store the control pointers that the rest of the class
// reads, so they must run before any configuration is loaded. The controls have to sit under
// content_, because settings() and apply_value() search there by object name.
void Tskeleton_tracker::build_settings() {
    auto* panel = new tracker_panels::SettingsPanel(core().options, core().virtual_sensor, content_);
    settings_ = panel;
    connect_skeletons(*panel->skeletons);
    connect_rendering(*panel->rendering);
    connect_smoothing(*panel->smoothing);
    connect_camera_target(*panel->camera_target);
    connect_environment(*panel->environment);
    connect_sensors(*panel->sensors);
    connect_file_buttons(*panel->files);
    // The view draws only what changed; whatever the panel edits may change the drawing.
    for (QSpinBox* spin : panel->findChildren<QSpinBox*>())
        connect(spin, &QSpinBox::valueChanged, viewer_, &scene::SceneViewer::request_repaint);
    // The clicked signal comes from the user's action and not from setChecked, so code that
    // changes a box itself has to ask for its own repaint.
    for (QAbstractButton* button : panel->findChildren<QAbstractButton*>())
        connect(button, &QAbstractButton::clicked, viewer_, &scene::SceneViewer::request_repaint);
}

// The centered box uses toggled, which setChecked also emits, so loading a file reaches its
// handler. The other three use clicked, which setChecked does not emit; apply_value therefore
// calls their handlers itself.
void Tskeleton_tracker::connect_skeletons(const tracker_panels::SkeletonsSection& section) {
    seated_ = section.seated;
    all_skeletons_ = section.all_skeletons;
    mixed_ = section.mixed;
    connect(section.centered, &QCheckBox::toggled, this, [this](bool on) { core().options.centered = on; });
    connect(seated_, &QCheckBox::clicked, this, &Tskeleton_tracker::seated_click);
    connect(all_skeletons_, &QCheckBox::clicked, this, &Tskeleton_tracker::all_skeletons_click);
    // Both boxes share one handler because it reads the state of both, and the mixed box depends
    // on the other.
    connect(mixed_, &QCheckBox::clicked, this, &Tskeleton_tracker::all_skeletons_click);
}

void Tskeleton_tracker::connect_rendering(const tracker_panels::RenderingSection& section) {
    connect(section.const_limb_length, &QCheckBox::toggled, this,
            [this](bool on) { core().options.const_limb_length = on; });
    // The new height is only stored here; the repaint comes from the general spin box connection
    // in build_settings.
    connect(section.height, &QSpinBox::valueChanged, this, [this](int v) { core().options.skeleton_height_cm = v; });
    connect(section.lines_width, &QSpinBox::valueChanged, this, [this](int v) {
        core().options.lines_width = v;
        viewer_->request_repaint();
    });
    connect(section.joints_width, &QSpinBox::valueChanged, this, [this](int v) {
        core().options.joints_width = v;
        viewer_->request_repaint();
    });
}

void Tskeleton_tracker::connect_smoothing(const tracker_panels::SmoothingSection& section) {
    // The edits are kept as a group and share one slot, so a change to one of them leads to the
    // same call as a change to another.
    smoothing_ = section.edits;
    for (QSpinBox* edit : smoothing_)
        connect(edit, &QSpinBox::valueChanged, this, &Tskeleton_tracker::smoothing_changed);
}

void Tskeleton_tracker::connect_camera_target(const tracker_panels::CameraTargetSection& section) {
    target_ = section.target;
    for (QSpinBox* axis : target_)
        connect(axis, &QSpinBox::valueChanged, this, &Tskeleton_tracker::apply_camera_target);
    // Restoring blocks each axis while it is set, so apply_camera_target runs once with the
    // complete default target. Without the blocker it would run after each changed axis, with a
    // mixture of old and default coordinates.
    connect(section.restore, &QPushButton::clicked, this, [this] {
        for (std::size_t i = 0; i < target_.size(); ++i) {
            const QSignalBlocker block(target_[i]);
            target_[i]->setValue(tracker_panels::kCameraTargetDefaults[i]);
        }
        apply_camera_target();
    });
}

void Tskeleton_tracker::connect_environment(const tracker_panels::EnvironmentSection& section) {
    show_environment_ = section.show;
    environment_ = section.pose;
    for (QSpinBox* spin : environment_)
        connect(spin, &QSpinBox::valueChanged, this, &Tskeleton_tracker::environment_pose_changed);
    // A cancelled dialog gives an empty path and leaves the present environment alone. The current
    // mesh path is handed to the dialog as well.
    connect(section.import, &QPushButton::clicked, this, [this] {
        const QString path = DialogService::file_name(this, kMeshDialog, mesh_file_);
        if (!path.isEmpty())
            load_environment(path);
    });
    // Uses toggled so that a value set by apply_value takes effect just as a click does.
    connect(show_environment_, &QCheckBox::toggled, this, [this](bool on) {
        scene_.set_environment_visible(on);
        viewer_->request_repaint();
    });
}

void Tskeleton_tracker::connect_sensors(const tracker_panels::SensorsSection& section) {
    sensors_ = section.table;
    sensor_name_ = section.name;
    sensor_joints_ = section.joints;
    sensor_numbers_ = section.numbers;
    sensor_enabled_ = section.enabled;
    sensor_visible_ = section.visible;
    colocar_ = section.colocar;
    // The row is -1 when the table has no current cell, and that must not reach the selection. The
    // signal also fires when only the column changes, in which case the same row is selected
    // again.
    connect(sensors_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (row >= 0)
            sensor_row_selected(row);
    });
    // textEdited is emitted for typing but not for setText, so showing another row's name does not
    // write it back.
    connect(sensor_name_, &QLineEdit::textEdited, this, [this](const QString& name) {
        core().virtual_sensor.set_name(name.toStdString());
        push_sensor();
    });
    for (std::size_t j = 0; j < sensor_joints_.size(); ++j)
        connect(sensor_joints_[j], &QComboBox::activated, this, [this, j](int index) {
            // Joints are numbered from 1 in the virtual sensor: the first combo box, j = 0, sets
            // joint 1 and the second sets joint 2.
            core().virtual_sensor.set_joint(int(j) + 1, sensor_joints_[j]->itemText(index).toStdString());
            push_sensor();
        });
    for (std::size_t i = 0; i < sensor_numbers_.size(); ++i)
        connect(sensor_numbers_[i], &QSpinBox::valueChanged, this, [this, i](int value) {
            // Unlike the joints, numbers are indexed from 0, in the same order in which
            // sensor_row_selected reads editors.numbers. A row change also emits valueChanged,
            // which is why that method blocks these boxes.
            core().virtual_sensor.set_number(int(i), value);
            push_sensor();
        });
    // Each box edits its own field of the selected row.
    const std::array<std::pair<QCheckBox*, void (tracker::VirtualSensor::*)(bool)>, 3> checks = {
        {{sensor_enabled_, &tracker::VirtualSensor::set_enabled},
         {sensor_visible_, &tracker::VirtualSensor::set_visible},
         {colocar_, &tracker::VirtualSensor::set_colocar}}};
    // Each lambda copies its member pointer through "set = set", since the checks array is gone
    // once this method returns. The sensor is looked up through core() at the time of the click.
    for (const auto& [check, set] : checks)
        connect(check, &QCheckBox::clicked, this, [this, set = set](bool on) {
            (core().virtual_sensor.*set)(on);
            push_sensor();
        });
}

void Tskeleton_tracker::connect_file_buttons(const tracker_panels::FileButtons& buttons) {
    connect(buttons.save_default, &QPushButton::clicked, this, &Tskeleton_tracker::save_default);
    // The path is worked out at each click, so a default saved earlier in the same session is
    // found.
    connect(buttons.open_default, &QPushButton::clicked, this, [this] { load_configuration(default_configuration()); });
    connect(buttons.save_as, &QPushButton::clicked, this, &Tskeleton_tracker::save_as);
    connect(buttons.open_configuration, &QPushButton::clicked, this, [this] {
        const QString path = DialogService::file_name(this, kOpenDialog);
        if (!path.isEmpty())
            load_configuration(path);
    });
}

// Reads the box instead of taking an argument, so the configuration loader can call it directly.
// The signal is emitted on each call, even when the value has not changed.
void Tskeleton_tracker::seated_click() {
    core().options.seated = seated_->isChecked();
    Q_EMIT seated_clicked(core().options.seated);
}

// The options must be stored before update_fusion_timer, which reads them. Turning off all
// skeletons disables the mixed box but keeps its check: with mixed still checked the fusion stops,
// and it resumes when all skeletons is turned on again.
void Tskeleton_tracker::all_skeletons_click() {
    core().options.all_skeletons = all_skeletons_->isChecked();
    core().options.mixed = mixed_->isChecked();
    mixed_->setEnabled(core().options.all_skeletons);
    update_fusion_timer();
    Q_EMIT all_skeletons_clicked(core().options.all_skeletons);
}

// "Mixed Skeletons" runs the fusion; it can be on only while "All Skeletons" is.
void Tskeleton_tracker::update_fusion_timer() {
    update_table_notice();
    const bool run = core().options.all_skeletons && core().options.mixed;
    // Calling start on a running QTimer restarts its interval, so a repeated click would postpone
    // the next tick. The check leaves a running timer undisturbed; stopping an idle one does
    // nothing.
    if (run && !fusion_timer_->isActive())
        fusion_timer_->start();
    else if (!run)
        fusion_timer_->stop();
}

void Tskeleton_tracker::fusion_tick() {
    tracker::TrackerCore& c = core();
    // The tracker:: qualifier is needed: a bare fusion_tick would find this member instead of the
    // free function. The four skeletons' joints go in by address, along with the acquisition table
    // and the current time.
    tracker::fusion_tick(acquisition_.table(), {&c.joints(0), &c.joints(1), &c.joints(2), &c.joints(3)},
                         platform::Clock::instance().now_datetime(), {c.joints_mix, c.auxiliar1, c.auxiliar2});
}

// The user's own default once saved, else the one shipped with the program.
QString Tskeleton_tracker::default_configuration() const {
    const QString user = user_default_configuration();
    if (!user.isEmpty() && QFileInfo::exists(user))
        return user;
    // The order is the user's file, then the application folder, then the data file search. Only
    // the user's path is tested for existence here; the others are returned as built.
    if (!app_folder_.isEmpty())
        return app_folder_ + QLatin1Char('/') + QLatin1String(tracker::kDefaultConfigName);
    return QString::fromStdString(platform::find_data_file(tracker::kDefaultConfigName).string());
}

// "Save as Default" writes the user's own file, never into the installation.
QString Tskeleton_tracker::user_default_configuration() const {
    const std::filesystem::path dir = platform::user_config_dir();
    // An empty result means there is no user configuration folder. default_configuration then
    // moves on to the shipped file, and save_default creates no directory.
    return dir.empty() ? QString() : QString::fromStdString((dir / tracker::kDefaultConfigName).string());
}

tracker::NuiSettings Tskeleton_tracker::settings() const {
    tracker::NuiSettings s;
    // The position in kLineControls is the position in the values: index 0 is CheckBox5 and index
    // 6 is SpinEdit1. Reordering the names would change the meaning of files already saved. A
    // check box gives 1 or 0, a spin box its number.
    for (std::size_t i = 0; i < kLineControls.size(); ++i) {
        const QString name = QLatin1String(kLineControls[i]);
        if (const auto* check = content_->findChild<QCheckBox*>(name))
            s.values[i] = check->isChecked() ? 1 : 0;
        else if (const auto* spin = content_->findChild<QSpinBox*>(name))
            s.values[i] = spin->value();
    }
    s.mesh_file = mesh_file_.toStdString();
    return s;
}

// Sets one line's control as the user would, so that its handler runs.
void Tskeleton_tracker::apply_value(int line, int value) {
    const QString name = QLatin1String(kLineControls[std::size_t(line)]);
    if (auto* spin = content_->findChild<QSpinBox*>(name)) {
        // setValue limits the number to the box's range and emits valueChanged only when the value
        // differs. A file holding the 5 already shown runs no handler here, which is one reason
        // for the later pass in apply_loaded_settings.
        spin->setValue(value);
        return;
    }
    auto* check = content_->findChild<QCheckBox*>(name);
    // Any non-zero value checks the box, so a 2 in the file is saved back as 1.
    check->setChecked(value != 0);
    // These three boxes listen to clicked, which setChecked does not emit, so their handlers are
    // called by hand.
    if (check == seated_)
        seated_click();
    else if (check == all_skeletons_ || check == mixed_)
        all_skeletons_click();
}

bool Tskeleton_tracker::load_configuration(const QString& path) {
    const tracker::NuiLoad load = tracker::read_nui_file(path.toStdString(), settings());
    // The lines that were read are applied before the error is examined. With lines_applied at 5
    // and an error, values 0 to 4 take effect, then the message appears and the method returns
    // false.
    for (int line = 0; line < load.lines_applied; ++line)
        apply_value(line, load.settings.values[std::size_t(line)]);
    if (load.error) {
        DialogService::error(this, text(load.error->text()));
        return false;
    }
    mesh_file_ = text(load.settings.mesh_file);
    // Without a mesh name the import is skipped and the final pass still runs. A mesh that cannot
    // be loaded has already been reported by load_environment.
    if (!mesh_file_.isEmpty() && !load_environment(mesh_file_))
        return false;
    apply_loaded_settings();
    return true;
}

// The loaded settings once more, as the file's load finishes.
void Tskeleton_tracker::apply_loaded_settings() {
    // Handlers are called directly because controls whose value did not change emitted nothing
    // while the lines were applied. This brings options, scene, smoothing and camera target into
    // line with what the panel shows.
    seated_click();
    all_skeletons_click();
    core().options.lines_width = content_->findChild<QSpinBox*>(QStringLiteral("SpinEdit19"))->value();
    core().options.joints_width = content_->findChild<QSpinBox*>(QStringLiteral("SpinEdit15"))->value();
    scene_.set_environment_visible(show_environment_->isChecked());
    smoothing_changed();
    environment_pose_changed();
    apply_camera_target();
}

bool Tskeleton_tracker::load_environment(const QString& path) {
    loading_->show();
    // The load blocks the event loop, so the label must be laid out and painted before it starts.
    // Activating the layout gives the newly shown label its place, and repaint draws at once where
    // update would wait until the load is over.
    top_bar_->layout()->activate();
    loading_->repaint();
    auto loaded = mesh::load_ply(path.toStdString());
    loading_->hide();
    // A failed load returns before the scene, the pose or mesh_file_ is touched, so the previous
    // environment stays.
    if (!loaded) {
        DialogService::error(this, text(loaded.error.text()));
        return false;
    }
    // The mesh is moved into the scene, so loaded.value must not be used after this. The pose is
    // then sent again so that the new mesh takes the position shown in the panel.
    scene_.set_environment(std::move(*loaded.value));
    environment_pose_changed();
    mesh_file_ = path;
    viewer_->request_repaint();
    return true;
}

void Tskeleton_tracker::environment_pose_changed() {
    // All six boxes are read on each change, the first three as one triple and the last three as
    // the other, so the scene receives a complete pose whichever box was edited.
    scene_.set_environment_pose({environment_[0]->value(), environment_[1]->value(), environment_[2]->value()},
                                {environment_[3]->value(), environment_[4]->value(), environment_[5]->value()});
    viewer_->request_repaint();
}

void Tskeleton_tracker::save_as() {
    const QString path = DialogService::file_name(this, kSaveDialog);
    if (path.isEmpty())
        return;
    // The settings are collected before the call, while the question is passed as a callback so
    // that save_nui_file decides whether and when to ask it.
    const platform::Status saved = tracker::save_nui_file(path.toStdString(), settings(), [this] {
        return DialogService::question(this, QStringLiteral("Do you want to save environment?"));
    });
    if (!saved)
        DialogService::error(this, text(saved.error().text()));
}

void Tskeleton_tracker::save_default() {
    if (!DialogService::question(
            this, QStringLiteral("Default configuration will be over written. Do you want to continue?")))
        return;
    const QString target = user_default_configuration();
    // mkpath creates missing parent folders too and succeeds when the folder already exists, so a
    // first save and later ones take the same path.
    if (!target.isEmpty())
        QDir().mkpath(QFileInfo(target).path());
    const platform::Status saved = tracker::save_nui_file(target.toStdString(), settings(), [this] {
        return DialogService::question(this, QStringLiteral("Do you want to save environment as default?"));
    });
    if (!saved)
        DialogService::error(this, text(saved.error().text()));
}

void Tskeleton_tracker::sensor_row_selected(int row) {
    tracker::VirtualSensor& vs = core().virtual_sensor;
    // The row must be selected before the editors are read, since they are taken from the virtual
    // sensor after the selection.
    vs.select(row);
    const tracker::SensorEditors& e = vs.editors;
    // The editors show the row without writing back into it.
    const QSignalBlocker b0(sensor_name_), b1(sensor_joints_[0]), b2(sensor_joints_[1]), b3(sensor_enabled_),
        b4(sensor_visible_);
    sensor_name_->setText(text(e.name));
    sensor_joints_[0]->setCurrentText(text(e.joint1));
    sensor_joints_[1]->setCurrentText(text(e.joint2));
    for (std::size_t i = 0; i < sensor_numbers_.size(); ++i) {
        // setValue emits valueChanged, which would call set_number and push_sensor for each number
        // while the row is still being shown.
        const QSignalBlocker block(sensor_numbers_[i]);
        sensor_numbers_[i]->setValue(e.numbers[i]);
    }
    sensor_enabled_->setChecked(e.enabled);
    sensor_visible_->setChecked(e.visible);
}

// The selected row's cells, the box and the indicator as the virtual sensor holds them.
void Tskeleton_tracker::push_sensor() {
    const tracker::VirtualSensor& vs = core().virtual_sensor;
    // The selected index is used directly for the rows and the table, so it must name an existing
    // row in both.
    const auto& row = vs.rows[std::size_t(vs.selected)];
    for (int c = 0; c < tracker::kSensorColumns; ++c) {
        QTableWidgetItem* item = sensors_->item(vs.selected, c);
        const QString cell = text(row[std::size_t(c)]);
        // Only cells whose text differs are written, which avoids change signals and redraws for
        // the rest.
        if (item->text() != cell)
            item->setText(cell);
    }
    // isHidden reports the label's own state, whereas isVisible would also be false when a parent
    // is hidden. Equality means a mismatch: hidden and wanted, or shown and unwanted.
    if (hand_indicator_->isHidden() == vs.indicator_visible)
        hand_indicator_->setVisible(vs.indicator_visible);
    const scene::Box& box = scene_.sensor_box();
    const geometry::TVector3f centre{vs.box_centre.x, vs.box_centre.y, vs.box_centre.z};
    const tracker::TVector3f size = vs.box_size();
    // The scene's box is replaced and repainted only if its centre, size or visibility differs.
    // Centre and size are first converted to the scene's vector type so that they can be compared.
    if (!(box.position() == centre) || !(box.size() == geometry::TVector3f{size.x, size.y, size.z}) ||
        box.visible() != vs.box_visible) {
        scene_.set_sensor_box(vs);
        viewer_->request_repaint();
    }
}
