// The tracker window's environment, sensors and configuration-file parts of
// the settings panel, and the fusion tick.
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>

#include "mesh/ply_reader.h"
#include "platform/clock.h"
#include "tracker/core/fusion.h"
#include "tracker/scene/scene_viewer.h"
#include "tracker/skeleton_tracker.h"
#include "tracker/tracker_widgets.h"
#include "ui/dialog_service.h"

namespace {

using tracker_widgets::make_check;
using tracker_widgets::make_spin;
using ui::DialogService;

// The control that holds each line of the configuration file.
const std::array<const char*, tracker::kNuiValueLines> kLineControls = {
    "check_centered",          "check_seated",           "check_all_skeletons",    "check_mixed",
    "check_const_limb_length", "check_show_environment", "spin_smoothing",         "spin_correction",
    "spin_prediction",         "spin_jitter_radius",     "spin_max_deviation",     "spin_height",
    "spin_lines_width",        "spin_joints_width",      "spin_environment_x",     "spin_environment_y",
    "spin_environment_z",      "spin_environment_rot_x", "spin_environment_rot_y", "spin_environment_rot_z",
    "spin_target_x",           "spin_target_y",          "spin_target_z"};

const DialogService::FileDialog kSaveDialog{QStringLiteral("Select configuration file name"),
                                            QStringLiteral("Configuration file (*.nui)"), QStringLiteral("nui"), true};
const DialogService::FileDialog kOpenDialog{QStringLiteral("Select configuration file"),
                                            QStringLiteral("Configuration file (*.nui)"), QStringLiteral("nui"), false};
const DialogService::FileDialog kMeshDialog{QStringLiteral("Select PLY format mesh"),
                                            QStringLiteral("Ply mesh (*.ply)"), QStringLiteral("ply"), false};

QString text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

QGroupBox* Tskeleton_tracker::build_environment() {
    auto* box = new QGroupBox(QStringLiteral("Environment"));
    box->setObjectName(QStringLiteral("section_environment"));
    auto* grid = new QGridLayout(box);
    auto* import = new QPushButton(QStringLiteral("Import Environment"));
    import->setObjectName(QStringLiteral("button_import_environment"));
    show_environment_ =
        make_check(QStringLiteral("check_show_environment"), QStringLiteral("Show/Hide Environment"), true);
    grid->addWidget(import, 0, 0, 1, 2);
    grid->addWidget(show_environment_, 0, 2, 1, 4);
    const std::array<const char*, 6> names = {"spin_environment_x",     "spin_environment_y",
                                              "spin_environment_z",     "spin_environment_rot_x",
                                              "spin_environment_rot_y", "spin_environment_rot_z"};
    const std::array<const char*, 6> captions = {"Desp X", "Desp Y", "Desp Z", "Rot X", "Rot Y", "Rot Z"};
    for (std::size_t i = 0; i < environment_.size(); ++i) {
        environment_[i] = make_spin(QLatin1String(names[i]), -1000, 1000, 0);
        environment_[i]->setToolTip(i < 3 ? QStringLiteral("Centimetres") : QStringLiteral("Degrees"));
        const int row = 1 + static_cast<int>(i % 3), column = i < 3 ? 0 : 2;
        grid->addWidget(new QLabel(QLatin1String(captions[i])), row, column);
        grid->addWidget(environment_[i], row, column + 1);
        connect(environment_[i], &QSpinBox::valueChanged, this, &Tskeleton_tracker::environment_pose_changed);
    }
    grid->setColumnStretch(4, 1);
    connect(import, &QPushButton::clicked, this, [this] {
        const QString path = DialogService::file_name(this, kMeshDialog, mesh_file_);
        if (!path.isEmpty())
            load_environment(path);
    });
    connect(show_environment_, &QCheckBox::toggled, this, [this](bool on) {
        scene_.set_environment_visible(on);
        viewer_->request_repaint();
    });
    return box;
}

QGroupBox* Tskeleton_tracker::build_sensors() {
    auto* box = new QGroupBox(QStringLiteral("Sensors"));
    box->setObjectName(QStringLiteral("section_sensors"));
    auto* column = new QVBoxLayout(box);

    const tracker::VirtualSensor& vs = core().virtual_sensor;
    sensors_ = new QTableWidget(tracker::kSensorRows, tracker::kSensorColumns);
    sensors_->setObjectName(QStringLiteral("table_sensors"));
    QStringList headers;
    for (const char* h : tracker::kSensorHeaders)
        headers << QLatin1String(h);
    sensors_->setHorizontalHeaderLabels(headers);
    sensors_->setColumnHidden(tracker::kSensorVis, true);
    QFont header_font = sensors_->horizontalHeader()->font();
    header_font.setBold(false);
    sensors_->horizontalHeader()->setFont(header_font);
    sensors_->verticalHeader()->hide();
    sensors_->verticalHeader()->setDefaultSectionSize(18);
    sensors_->horizontalHeader()->setDefaultSectionSize(38);
    sensors_->horizontalHeader()->setMinimumSectionSize(20);
    sensors_->setColumnWidth(tracker::kSensorName, 44);
    sensors_->setColumnWidth(tracker::kSensorJoint1, 58);
    sensors_->setColumnWidth(tracker::kSensorJoint2, 58);
    sensors_->setSelectionBehavior(QAbstractItemView::SelectRows);
    sensors_->setSelectionMode(QAbstractItemView::SingleSelection);
    sensors_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sensors_->setFixedHeight(20 + 18 * tracker::kSensorRows + 2 * sensors_->frameWidth() + 16);
    for (int r = 0; r < tracker::kSensorRows; ++r)
        for (int c = 0; c < tracker::kSensorColumns; ++c)
            sensors_->setItem(r, c, new QTableWidgetItem(text(vs.rows[std::size_t(r)][std::size_t(c)])));
    column->addWidget(sensors_);
    connect(sensors_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (row >= 0)
            sensor_row_selected(row);
    });

    auto* editors = new QGridLayout;
    column->addLayout(editors);
    sensor_name_ = new QLineEdit;
    sensor_name_->setObjectName(QStringLiteral("edit_sensor_name"));
    editors->addWidget(new QLabel(QStringLiteral("Name")), 0, 0);
    editors->addWidget(sensor_name_, 0, 1);
    connect(sensor_name_, &QLineEdit::textEdited, this, [this](const QString& name) {
        core().virtual_sensor.set_name(name.toStdString());
        push_sensor();
    });
    for (std::size_t j = 0; j < sensor_joints_.size(); ++j) {
        auto* combo = new QComboBox;
        combo->setObjectName(QStringLiteral("combo_sensor_joint%1").arg(j + 1));
        for (const char* item : tracker::kSensorJointItems)
            combo->addItem(QLatin1String(item));
        sensor_joints_[j] = combo;
        editors->addWidget(new QLabel(QStringLiteral("Joint %1").arg(j + 1)), 0, 2 + 2 * int(j));
        editors->addWidget(combo, 0, 3 + 2 * int(j));
        connect(combo, &QComboBox::activated, this, [this, j](int index) {
            core().virtual_sensor.set_joint(int(j) + 1, sensor_joints_[j]->itemText(index).toStdString());
            push_sensor();
        });
    }
    const std::array<const char*, 9> names = {"spin_sensor_pos_x",  "spin_sensor_pos_y",  "spin_sensor_pos_z",
                                              "spin_sensor_rot_x",  "spin_sensor_rot_y",  "spin_sensor_rot_z",
                                              "spin_sensor_size_x", "spin_sensor_size_y", "spin_sensor_size_z"};
    const std::array<const char*, 9> captions = {"Pos X", "Pos Y",  "Pos Z",  "Rot X", "Rot Y",
                                                 "Rot Z", "Size X", "Size Y", "Size Z"};
    for (std::size_t i = 0; i < sensor_numbers_.size(); ++i) {
        const tracker::SensorNumberRange range = tracker::kSensorNumberRanges[i];
        sensor_numbers_[i] = make_spin(QLatin1String(names[i]), range.min, range.max, vs.editors.numbers[i]);
        const int row = 1 + int(i % 3), col = 2 * int(i / 3);
        editors->addWidget(new QLabel(QLatin1String(captions[i])), row, col);
        editors->addWidget(sensor_numbers_[i], row, col + 1);
        connect(sensor_numbers_[i], &QSpinBox::valueChanged, this, [this, i](int value) {
            core().virtual_sensor.set_number(int(i), value);
            push_sensor();
        });
    }
    sensor_enabled_ = make_check(QStringLiteral("check_sensor_enabled"), QStringLiteral("Enabled"), true);
    sensor_visible_ = make_check(QStringLiteral("check_sensor_visible"), QStringLiteral("Visible"), true);
    colocar_ = make_check(QStringLiteral("check_colocar"), QStringLiteral("Colocar"), false);
    colocar_->setToolTip(QStringLiteral("Place the box on the right hand; clear to arm it"));
    auto* checks = new QHBoxLayout;
    for (QCheckBox* c : {sensor_enabled_, sensor_visible_, colocar_})
        checks->addWidget(c);
    checks->addStretch(1);
    editors->addLayout(checks, 4, 0, 1, 6);
    connect(sensor_enabled_, &QCheckBox::clicked, this, [this](bool on) {
        core().virtual_sensor.set_enabled(on);
        push_sensor();
    });
    connect(sensor_visible_, &QCheckBox::clicked, this, [this](bool on) {
        core().virtual_sensor.set_visible(on);
        push_sensor();
    });
    connect(colocar_, &QCheckBox::clicked, this, [this](bool on) {
        core().virtual_sensor.set_colocar(on);
        push_sensor();
    });
    return box;
}

QWidget* Tskeleton_tracker::build_file_buttons() {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("panel_file_buttons"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 0, 4, 0);
    const std::array<std::pair<const char*, const char*>, 4> buttons = {
        {{"button_save_default", "Save as Default"},
         {"button_open_default", "Open Default"},
         {"button_save_as", "Save as..."},
         {"button_open_configuration", "Open Configuration"}}};
    std::array<QPushButton*, 4> made{};
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        made[i] = new QPushButton(QLatin1String(buttons[i].second));
        made[i]->setObjectName(QLatin1String(buttons[i].first));
        layout->addWidget(made[i]);
    }
    connect(made[0], &QPushButton::clicked, this, &Tskeleton_tracker::save_default);
    connect(made[1], &QPushButton::clicked, this, [this] { load_configuration(default_configuration()); });
    connect(made[2], &QPushButton::clicked, this, &Tskeleton_tracker::save_as);
    connect(made[3], &QPushButton::clicked, this, [this] {
        const QString path = DialogService::file_name(this, kOpenDialog);
        if (!path.isEmpty())
            load_configuration(path);
    });
    return row;
}

void Tskeleton_tracker::seated_click() {
    core().options.seated = seated_->isChecked();
    Q_EMIT seated_clicked(core().options.seated);
}

void Tskeleton_tracker::all_skeletons_click() {
    core().options.all_skeletons = all_skeletons_->isChecked();
    core().options.mixed = mixed_->isChecked();
    mixed_->setEnabled(core().options.all_skeletons);
    update_fusion_timer();
    Q_EMIT all_skeletons_clicked(core().options.all_skeletons);
}

// "Mixed Skeletons" runs the fusion; it can be on only while "All Skeletons" is.
void Tskeleton_tracker::update_fusion_timer() {
    const bool run = core().options.all_skeletons && core().options.mixed;
    if (run && !fusion_timer_->isActive())
        fusion_timer_->start();
    else if (!run)
        fusion_timer_->stop();
}

void Tskeleton_tracker::fusion_tick() {
    tracker::TrackerCore& c = core();
    tracker::fusion_tick(acquisition_.table(), {&c.joints(0), &c.joints(1), &c.joints(2), &c.joints(3)},
                         platform::Clock::instance().now_datetime(), {c.joints_mix, c.auxiliar1, c.auxiliar2});
}

QString Tskeleton_tracker::default_configuration() const {
    const QString folder = app_folder_.isEmpty() ? QCoreApplication::applicationDirPath() : app_folder_;
    return folder + QLatin1Char('/') + QLatin1String(tracker::kDefaultConfigName);
}

tracker::NuiSettings Tskeleton_tracker::settings() const {
    tracker::NuiSettings s;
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
        spin->setValue(value);
        return;
    }
    auto* check = content_->findChild<QCheckBox*>(name);
    check->setChecked(value != 0);
    if (check == seated_)
        seated_click();
    else if (check == all_skeletons_ || check == mixed_)
        all_skeletons_click();
}

bool Tskeleton_tracker::load_configuration(const QString& path) {
    const tracker::NuiLoad load = tracker::read_nui_file(path.toStdString(), settings());
    for (int line = 0; line < load.lines_applied; ++line)
        apply_value(line, load.settings.values[std::size_t(line)]);
    if (load.error) {
        DialogService::error(this, text(load.error->text()));
        return false;
    }
    mesh_file_ = text(load.settings.mesh_file);
    if (!mesh_file_.isEmpty() && !load_environment(mesh_file_))
        return false;
    apply_loaded_settings();
    return true;
}

// The loaded settings once more, as the file's load finishes.
void Tskeleton_tracker::apply_loaded_settings() {
    seated_click();
    all_skeletons_click();
    core().options.lines_width = content_->findChild<QSpinBox*>(QStringLiteral("spin_lines_width"))->value();
    core().options.joints_width = content_->findChild<QSpinBox*>(QStringLiteral("spin_joints_width"))->value();
    scene_.set_environment_visible(show_environment_->isChecked());
    smoothing_changed();
    environment_pose_changed();
    apply_camera_target();
}

bool Tskeleton_tracker::load_environment(const QString& path) {
    loading_->show();
    top_bar_->layout()->activate();
    loading_->repaint();
    auto loaded = mesh::load_ply(path.toStdString());
    loading_->hide();
    if (!loaded) {
        DialogService::error(this, text(loaded.error.text()));
        return false;
    }
    scene_.set_environment(std::move(*loaded.value));
    environment_pose_changed();
    mesh_file_ = path;
    viewer_->request_repaint();
    return true;
}

void Tskeleton_tracker::environment_pose_changed() {
    scene_.set_environment_pose({environment_[0]->value(), environment_[1]->value(), environment_[2]->value()},
                                {environment_[3]->value(), environment_[4]->value(), environment_[5]->value()});
    viewer_->request_repaint();
}

void Tskeleton_tracker::save_as() {
    const QString path = DialogService::file_name(this, kSaveDialog);
    if (path.isEmpty())
        return;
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
    const platform::Status saved = tracker::save_nui_file(default_configuration().toStdString(), settings(), [this] {
        return DialogService::question(this, QStringLiteral("Do you want to save environment as default?"));
    });
    if (!saved)
        DialogService::error(this, text(saved.error().text()));
}

void Tskeleton_tracker::sensor_row_selected(int row) {
    tracker::VirtualSensor& vs = core().virtual_sensor;
    vs.select(row);
    const tracker::SensorEditors& e = vs.editors;
    // The editors show the row without writing back into it.
    const QSignalBlocker b0(sensor_name_), b1(sensor_joints_[0]), b2(sensor_joints_[1]), b3(sensor_enabled_),
        b4(sensor_visible_);
    sensor_name_->setText(text(e.name));
    sensor_joints_[0]->setCurrentText(text(e.joint1));
    sensor_joints_[1]->setCurrentText(text(e.joint2));
    for (std::size_t i = 0; i < sensor_numbers_.size(); ++i) {
        const QSignalBlocker block(sensor_numbers_[i]);
        sensor_numbers_[i]->setValue(e.numbers[i]);
    }
    sensor_enabled_->setChecked(e.enabled);
    sensor_visible_->setChecked(e.visible);
}

// The selected row's cells, the box and the indicator as the virtual sensor holds them.
void Tskeleton_tracker::push_sensor() {
    const tracker::VirtualSensor& vs = core().virtual_sensor;
    const auto& row = vs.rows[std::size_t(vs.selected)];
    for (int c = 0; c < tracker::kSensorColumns; ++c) {
        QTableWidgetItem* item = sensors_->item(vs.selected, c);
        const QString cell = text(row[std::size_t(c)]);
        if (item->text() != cell)
            item->setText(cell);
    }
    if (hand_indicator_->isHidden() == vs.indicator_visible)
        hand_indicator_->setVisible(vs.indicator_visible);
    const scene::Box& box = scene_.sensor_box();
    const geometry::TVector3f centre{vs.box_centre.x, vs.box_centre.y, vs.box_centre.z};
    const tracker::TVector3f size = vs.box_size();
    if (!(box.position() == centre) || !(box.size() == geometry::TVector3f{size.x, size.y, size.z}) ||
        box.visible() != vs.box_visible) {
        scene_.set_sensor_box(vs);
        viewer_->request_repaint();
    }
}
