#include "tracker/skeleton_tracker.h"

#include "platform/clock.h"
#include "sensors/sensor_table.h"
#include "tracker/core/fusion.h"
#include "tracker/scene/scene_viewer.h"
#include "tracker/tracker_panels.h"
#include "tracker/tracker_widgets.h"
#include "ui/on_off_switch.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using tracker_widgets::kButtonFace;
using tracker_widgets::kRed;
using tracker_widgets::kTopBar;
using tracker_widgets::make_check;
using tracker_widgets::make_spin;
using tracker_widgets::set_colours;

const QColor kBackground(92, 92, 92);
const QColor kLime(0, 255, 0);

constexpr int kClientWidth = 828;
constexpr int kClientHeight = 530;
constexpr int kSettingsWidth = 557;
constexpr int kSettingsHeight = 434;

QColor qcolor(const platform::Rgb8& c) { return {c.r, c.g, c.b}; }

}  // namespace

Tskeleton_tracker::Tskeleton_tracker(tracker::Acquisition& acquisition, QWidget* parent, const QString& app_folder)
    : QMdiSubWindow(parent), acquisition_(acquisition), acquisition_timer_(new QTimer(this)),
      fps_timer_(new QTimer(this)), fusion_timer_(new QTimer(this)), app_folder_(app_folder) {
    setObjectName(QStringLiteral("Tskeleton_tracker"));
    setWindowTitle(QStringLiteral("Skeleton Tracker"));
    setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    acquisition_timer_->setObjectName(QStringLiteral("Timer1"));
    acquisition_timer_->setInterval(1);
    connect(acquisition_timer_, &QTimer::timeout, this, &Tskeleton_tracker::Timer1Timer);
    fps_timer_->setObjectName(QStringLiteral("Timer2"));
    fps_timer_->setInterval(1000);
    connect(fps_timer_, &QTimer::timeout, this, &Tskeleton_tracker::fps_tick);
    fusion_timer_->setObjectName(QStringLiteral("Timer3"));
    fusion_timer_->setInterval(tracker::kFusionPeriodMs);
    connect(fusion_timer_, &QTimer::timeout, this, &Tskeleton_tracker::fusion_tick);

    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("tracker_content"));
    QFont font(QStringLiteral("Arial Narrow"));
    font.setPointSize(9);
    content_->setFont(font);
    QPalette p = content_->palette();
    p.setColor(QPalette::Window, kBackground);
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, QColor(60, 60, 60));
    p.setColor(QPalette::AlternateBase, QColor(66, 66, 66));
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::Button, QColor(78, 78, 78));
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::Highlight, QColor(38, 120, 200));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(150, 150, 150));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(150, 150, 150));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(150, 150, 150));
    content_->setPalette(p);
    content_->setAutoFillBackground(true);
    content_->setMinimumSize(522, 512);

    auto* layout = new QVBoxLayout(content_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* top_bar = new tracker_panels::TopBar;
    top_bar_ = top_bar;
    view_switch_ = top_bar->view_switch;
    fps_label_ = top_bar->fps;
    loading_ = top_bar->loading;
    settings_button_ = top_bar->settings;
    connect(view_switch_, &QAbstractButton::toggled, this, &Tskeleton_tracker::set_view_on);
    connect(settings_button_, &QToolButton::toggled, this, [this](bool shown) {
        if (shown)
            place_settings();
        settings_->setVisible(shown);
        if (shown)
            settings_->raise();
    });
    layout->addWidget(top_bar);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(4, 4, 4, 4);
    body->setSpacing(4);
    auto* joints = new tracker_panels::JointPanel(core().table_model, core().options.show_values, core().status.text);
    coordinates_ = joints->coordinates;
    status_label_ = joints->status;
    shown_table_revision_ = core().table_model.revision;
    connect(joints->show_values, &QCheckBox::toggled, this, [this](bool on) { core().options.show_values = on; });
    body->addWidget(joints);

    auto* view = new tracker_panels::ViewPanel(core().options.real_time);
    viewer_ = view->viewer;
    real_time_ = view->real_time;
    floor_ = view->floor;
    warnings_ = view->warnings;
    hand_indicator_ = view->hand_indicator;
    connect(real_time_, &QCheckBox::toggled, this, &Tskeleton_tracker::real_time_changed);
    connect(floor_, &QCheckBox::toggled, this, [this](bool on) {
        scene_.set_floor_visible(on);
        viewer_->request_repaint();
    });
    body->addWidget(view, 1);
    layout->addLayout(body, 1);

    settings_ = build_settings();
    content_->installEventFilter(this);
    setWidget(content_);

    scene_.scene().set_hooks(this);
    viewer_->set_scene(&scene_.scene());
    core().set_hooks(this);
    connect(this, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates was, Qt::WindowStates now) {
        if (now.testFlag(Qt::WindowActive) && !was.testFlag(Qt::WindowActive))
            viewer_->setFocus();
    });

    resize(kClientWidth + 100, kClientHeight + 100);  // made exact on the first show

    core().lee_suavizado(tracker::SmoothingEdits{});
    load_configuration(default_configuration());
}

Tskeleton_tracker::~Tskeleton_tracker() {
    core().set_hooks(nullptr);
    // The view must not draw the scene while it goes.
    viewer_->stop_cadencer();
    viewer_->setEnabled(false);
    viewer_->set_scene(nullptr);
}

QFrame* Tskeleton_tracker::build_settings() {
    auto* panel = new QFrame(content_);
    panel->setObjectName(QStringLiteral("panel_settings"));
    panel->setFixedSize(kSettingsWidth, kSettingsHeight);
    panel->setFrameShape(QFrame::StyledPanel);
    QPalette pp = panel->palette();
    pp.setColor(QPalette::Window, kTopBar);
    panel->setPalette(pp);
    panel->setAutoFillBackground(true);
    panel->hide();
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->setSpacing(4);
    auto* sections = new QWidget;
    sections->setObjectName(QStringLiteral("settings_sections"));
    auto* grid = new QGridLayout(sections);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(8);

    auto section = [](const QString& name, const QString& title) {
        auto* box = new QGroupBox(title);
        box->setObjectName(name);
        return box;
    };
    auto form_row = [](QGridLayout* form, int row, const QString& caption, QWidget* field) {
        form->addWidget(new QLabel(caption), row, 0);
        form->addWidget(field, row, 1);
    };
    const tracker::TrackerOptions& o = core().options;

    QGroupBox* skeletons = section(QStringLiteral("section_skeletons"), QStringLiteral("Skeletons"));
    auto* skeletons_column = new QVBoxLayout(skeletons);
    QCheckBox* centered = make_check(QStringLiteral("check_centered"), QStringLiteral("Centered Skeleton"), o.centered);
    seated_ = make_check(QStringLiteral("check_seated"), QStringLiteral("Seated Skeleton"), o.seated);
    all_skeletons_ =
        make_check(QStringLiteral("check_all_skeletons"), QStringLiteral("All Skeletons"), o.all_skeletons);
    mixed_ = make_check(QStringLiteral("check_mixed"), QStringLiteral("Mixed Skeletons"), o.mixed);
    mixed_->setEnabled(o.all_skeletons);
    for (QCheckBox* box : {centered, seated_, all_skeletons_, mixed_})
        skeletons_column->addWidget(box);
    skeletons_column->addStretch(1);
    connect(centered, &QCheckBox::toggled, this, [this](bool on) { core().options.centered = on; });
    connect(seated_, &QCheckBox::clicked, this, &Tskeleton_tracker::seated_click);
    connect(all_skeletons_, &QCheckBox::clicked, this, &Tskeleton_tracker::all_skeletons_click);
    connect(mixed_, &QCheckBox::clicked, this, &Tskeleton_tracker::all_skeletons_click);

    QGroupBox* rendering = section(QStringLiteral("section_rendering"), QStringLiteral("Skeleton Rendering"));
    auto* rendering_form = new QGridLayout(rendering);
    QCheckBox* limb = make_check(QStringLiteral("check_const_limb_length"), QStringLiteral("Const. Limb Length"),
                                 o.const_limb_length);
    rendering_form->addWidget(limb, 0, 0, 1, 2);
    QSpinBox* height = make_spin(QStringLiteral("spin_height"), 100, 220, o.skeleton_height_cm);
    QSpinBox* lines = make_spin(QStringLiteral("spin_lines_width"), 1, 20, o.lines_width);
    QSpinBox* joints = make_spin(QStringLiteral("spin_joints_width"), 1, 20, o.joints_width);
    form_row(rendering_form, 1, QStringLiteral("Skeleton Heigth (cm)"), height);
    form_row(rendering_form, 2, QStringLiteral("Skeleton Lines Width"), lines);
    form_row(rendering_form, 3, QStringLiteral("Skeleton Joints Width"), joints);
    rendering_form->setRowStretch(4, 1);
    connect(limb, &QCheckBox::toggled, this, [this](bool on) { core().options.const_limb_length = on; });
    connect(height, &QSpinBox::valueChanged, this, [this](int v) { core().options.skeleton_height_cm = v; });
    connect(lines, &QSpinBox::valueChanged, this, [this](int v) {
        core().options.lines_width = v;
        viewer_->request_repaint();
    });
    connect(joints, &QSpinBox::valueChanged, this, [this](int v) {
        core().options.joints_width = v;
        viewer_->request_repaint();
    });

    QGroupBox* smoothing = section(QStringLiteral("section_smoothing"), QStringLiteral("Smoothing"));
    auto* smoothing_form = new QGridLayout(smoothing);
    const tracker::SmoothingEdits defaults;
    smoothing_ = {make_spin(QStringLiteral("spin_smoothing"), 0, 10, defaults.smoothing),
                  make_spin(QStringLiteral("spin_correction"), 0, 10, defaults.correction),
                  make_spin(QStringLiteral("spin_prediction"), 0, 10, defaults.prediction),
                  make_spin(QStringLiteral("spin_jitter_radius"), 0, 100, defaults.jitter_radius),
                  make_spin(QStringLiteral("spin_max_deviation"), 0, 100, defaults.max_deviation)};
    const std::array<const char*, 5> smoothing_captions = {"Smoothing", "Correction", "Prediction", "JitterRadius",
                                                           "MaxDeviationRadius"};
    for (std::size_t i = 0; i < smoothing_.size(); ++i) {
        form_row(smoothing_form, static_cast<int>(i), QString::fromLatin1(smoothing_captions[i]), smoothing_[i]);
        connect(smoothing_[i], &QSpinBox::valueChanged, this, &Tskeleton_tracker::smoothing_changed);
    }
    smoothing_form->setRowStretch(static_cast<int>(smoothing_.size()), 1);

    QGroupBox* target = section(QStringLiteral("section_camera_target"), QStringLiteral("Camera Target"));
    auto* target_form = new QGridLayout(target);
    target_ = {make_spin(QStringLiteral("spin_target_x"), -100, 10, 0),
               make_spin(QStringLiteral("spin_target_y"), -100, 10, 7),
               make_spin(QStringLiteral("spin_target_z"), -100, 10, 0)};
    const std::array<const char*, 3> axes = {"Desp X", "Desp Y", "Desp Z"};
    for (std::size_t i = 0; i < target_.size(); ++i) {
        form_row(target_form, static_cast<int>(i), QString::fromLatin1(axes[i]), target_[i]);
        target_[i]->setToolTip(QStringLiteral("Camera target, in tenths of a metre"));
        connect(target_[i], &QSpinBox::valueChanged, this, &Tskeleton_tracker::apply_camera_target);
    }
    auto* restore = new QPushButton(QStringLiteral("Restore"));
    restore->setObjectName(QStringLiteral("button_restore"));
    target_form->addWidget(restore, static_cast<int>(target_.size()), 1);
    target_form->setRowStretch(static_cast<int>(target_.size()) + 1, 1);
    connect(restore, &QPushButton::clicked, this, [this] {
        for (std::size_t i = 0; i < target_.size(); ++i) {
            const QSignalBlocker block(target_[i]);
            target_[i]->setValue(i == 1 ? 7 : 0);
        }
        apply_camera_target();
    });

    grid->addWidget(skeletons, 0, 0);
    grid->addWidget(rendering, 0, 1);
    grid->addWidget(smoothing, 1, 0);
    grid->addWidget(target, 1, 1);
    grid->addWidget(build_environment(), 2, 0, 1, 2);
    grid->addWidget(build_sensors(), 3, 0, 1, 2);
    grid->setRowStretch(4, 1);
    // The sections scroll inside the panel; the file buttons stay in sight.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("scroll_settings"));
    scroll->setWidget(sections);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll, 1);
    outer->addWidget(build_file_buttons());
    return panel;
}

void Tskeleton_tracker::place_settings() {
    const QPoint button = settings_button_->mapTo(content_, QPoint(0, 0));
    settings_->move(std::max(0, button.x() - kSettingsWidth), top_bar_->height());
}

bool Tskeleton_tracker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::Resize && settings_->isVisible())
        QTimer::singleShot(0, this, &Tskeleton_tracker::place_settings);  // after the top bar's layout
    return QMdiSubWindow::eventFilter(watched, event);
}

void Tskeleton_tracker::place_planes(const geometry::BodyPlanes& planes) {
    scene_.place_planes(planes);
    viewer_->request_repaint();
}

void Tskeleton_tracker::set_plane_visibility(const geometry::PlaneVisibility& visibility) {
    scene_.set_plane_visibility(visibility);
    viewer_->request_repaint();
}

void Tskeleton_tracker::show_mirrored_options() {
    const QSignalBlocker block_seated(seated_);
    const QSignalBlocker block_all(all_skeletons_);
    seated_->setChecked(core().options.seated);
    all_skeletons_->setChecked(core().options.all_skeletons);
    mixed_->setEnabled(core().options.all_skeletons);
    update_fusion_timer();
}

// The cadence draws the new joints; asking here drew above it.
void Tskeleton_tracker::joints_loaded() {}

void Tskeleton_tracker::before_render(scene::Scene&) {
    core().refresca_skeletons(acquisition_.table(), platform::Clock::instance().now_datetime());
    scene_.copy_skeletons(core());
}

void Tskeleton_tracker::Timer1Timer() {
    acquisition_.tick();
    push_status();
    push_table();
    push_sensor();
}

void Tskeleton_tracker::push_status() {
    const tracker::TrackingStatus& s = core().status;
    if (s.text != shown_status_.text)
        status_label_->setText(QString::fromStdString(s.text));
    if (s.colour != shown_status_.colour) {
        switch (s.colour) {
        case tracker::StatusColour::ButtonFace: set_colours(status_label_, kButtonFace, Qt::black); break;
        case tracker::StatusColour::Red: set_colours(status_label_, kRed, Qt::black); break;
        case tracker::StatusColour::Lime: set_colours(status_label_, kLime, Qt::black); break;
        }
    }
    const std::array<bool, 4> clipped = {s.clipped_bottom, s.clipped_top, s.clipped_left, s.clipped_right};
    for (std::size_t w = 0; w < warnings_.size(); ++w)
        if (warnings_[w]->isHidden() == clipped[w])
            warnings_[w]->setVisible(clipped[w]);
    shown_status_ = s;
}

void Tskeleton_tracker::push_table() {
    const tracker::CoordinatesTable& model = core().table_model;
    if (model.revision == shown_table_revision_)
        return;
    shown_table_revision_ = model.revision;
    for (int j = 0; j < tracker::kJointCount; ++j) {
        const auto& row = model.rows[static_cast<std::size_t>(j)];
        const QColor colour = qcolor(row.colour);
        for (int c = 0; c < 3; ++c) {
            QTableWidgetItem* cell = coordinates_->item(j, c + 1);
            const QString text = QString::fromStdString(row.cells[static_cast<std::size_t>(c)]);
            if (cell->text() != text)
                cell->setText(text);
            if (cell->foreground().color() != colour)
                cell->setForeground(colour);
        }
    }
}

void Tskeleton_tracker::set_view_on(bool on) {
    if (view_switch_->isChecked() != on) {
        const QSignalBlocker block(view_switch_);
        view_switch_->setChecked(on);
    }
    if (on) {
        acquisition_timer_->start();
        viewer_->start_cadencer();
        if (real_time_->isChecked())
            real_time_changed(true);  // restarts the frame-rate count
        else
            real_time_->setChecked(true);
    } else {
        acquisition_timer_->stop();
        viewer_->stop_cadencer();
        real_time_->setChecked(false);
        fps_timer_->stop();
    }
}

void Tskeleton_tracker::real_time_changed(bool on) {
    core().options.real_time = on;
    if (on) {
        fps_frames_ = viewer_->frames_rendered();
        fps_clock_.start();
        fps_timer_->start();
    } else {
        fps_timer_->stop();
    }
}

void Tskeleton_tracker::fps_tick() {
    const std::uint64_t frames = viewer_->frames_rendered();
    const qint64 elapsed = fps_clock_.restart();
    const double rate =
        elapsed > 0 ? static_cast<double>(frames - fps_frames_) * 1000.0 / static_cast<double>(elapsed) : 0.0;
    fps_frames_ = frames;
    fps_label_->setText(QString::asprintf("%.*f FPS", 1, rate));
}

void Tskeleton_tracker::apply_camera_target() {
    scene_.set_camera_target({static_cast<float>(target_[0]->value()) / 10.0f,
                              static_cast<float>(target_[1]->value()) / 10.0f,
                              static_cast<float>(target_[2]->value()) / 10.0f});
    viewer_->request_repaint();
}

void Tskeleton_tracker::smoothing_changed() {
    core().lee_suavizado({smoothing_[0]->value(), smoothing_[1]->value(), smoothing_[2]->value(),
                          smoothing_[3]->value(), smoothing_[4]->value()});
}

void Tskeleton_tracker::showEvent(QShowEvent* event) {
    QMdiSubWindow::showEvent(event);
    if (event->spontaneous())
        return;
    // A close hides the content widget along with the window; show it again.
    content_->show();
    if (!sized_) {
        // The client area gets its size; the frame and title bar come on top.
        sized_ = true;
        resize(size() + QSize(kClientWidth, kClientHeight) - content_->size());
    }
    Q_EMIT showing();
    show_mirrored_options();
    set_view_on(true);
    sensors_->selectRow(0);
    sensor_row_selected(0);
    setFocus();
}

void Tskeleton_tracker::closeEvent(QCloseEvent* event) {
    // Acquisition goes on: the assessments keep receiving skeletons.
    fps_timer_->stop();
    viewer_->stop_cadencer();
    QMdiSubWindow::closeEvent(event);
}
