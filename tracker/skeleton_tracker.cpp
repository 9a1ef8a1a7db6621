#include "tracker/skeleton_tracker.h"

#include "platform/clock.h"
#include "sensors/sensor_table.h"
#include "tracker/core/fusion.h"
#include "tracker/scene/scene_viewer.h"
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

using tracker_widgets::make_check;
using tracker_widgets::make_spin;
using tracker_widgets::set_colours;

const QColor kBackground(92, 92, 92);
const QColor kTopBar(70, 70, 70);
const QColor kButtonFace(240, 240, 240);
const QColor kLime(0, 255, 0);
const QColor kRed(255, 0, 0);
const QColor kCellBackground(48, 48, 48);

constexpr int kClientWidth = 828;
constexpr int kClientHeight = 530;
constexpr int kSettingsWidth = 557;
constexpr int kSettingsHeight = 434;
constexpr int kRowHeight = 16;
constexpr int kHeaderHeight = 18;

QColor qcolor(const platform::Rgb8& c) { return {c.r, c.g, c.b}; }

// A small square of colour before a legend text.
QWidget* legend_entry(const QColor& colour, const QString& text) {
    auto* entry = new QWidget;
    auto* row = new QHBoxLayout(entry);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    auto* swatch = new QFrame;
    swatch->setFixedSize(10, 10);
    swatch->setFrameShape(QFrame::Box);
    set_colours(swatch, colour, Qt::black);
    row->addWidget(swatch);
    row->addWidget(new QLabel(text));
    return entry;
}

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
    layout->addWidget(build_top_bar());
    auto* body = new QHBoxLayout;
    body->setContentsMargins(4, 4, 4, 4);
    body->setSpacing(4);
    body->addWidget(build_left_panel());
    body->addWidget(build_view(), 1);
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

QWidget* Tskeleton_tracker::build_top_bar() {
    top_bar_ = new QWidget;
    top_bar_->setObjectName(QStringLiteral("panel_top_bar"));
    top_bar_->setFixedHeight(25);
    set_colours(top_bar_, kTopBar, Qt::white);
    auto* row = new QHBoxLayout(top_bar_);
    row->setContentsMargins(6, 3, 3, 3);
    row->setSpacing(10);

    auto* view_switch = new ui::OnOffSwitch;
    view_switch->setObjectName(QStringLiteral("switch_view"));
    view_switch->setToolTip(QStringLiteral("Activate/Deactivate Skeleton Tracking visualization"));
    view_switch_ = view_switch;
    connect(view_switch_, &QAbstractButton::toggled, this, &Tskeleton_tracker::set_view_on);
    row->addWidget(view_switch_);

    fps_label_ = new QLabel(QStringLiteral("-"));
    fps_label_->setObjectName(QStringLiteral("label_fps"));
    fps_label_->setMinimumWidth(64);
    row->addWidget(fps_label_);

    auto* loading = new QLabel(QStringLiteral("Loading. Please, wait..."));
    loading->setObjectName(QStringLiteral("label_loading"));
    QFont bold = loading->font();
    bold.setBold(true);
    loading->setFont(bold);
    set_colours(loading, QColor(128, 0, 0), Qt::white);
    loading->setContentsMargins(6, 0, 6, 0);
    loading->hide();
    loading_ = loading;
    row->addWidget(loading);
    row->addStretch(1);

    settings_button_ = new QToolButton;
    settings_button_->setObjectName(QStringLiteral("button_settings"));
    settings_button_->setToolTip(QStringLiteral("Smoothing parameters"));
    settings_button_->setText(QStringLiteral("Settings"));
    settings_button_->setCheckable(true);
    settings_button_->setAutoRaise(true);
    settings_button_->setFixedHeight(19);
    connect(settings_button_, &QToolButton::toggled, this, [this](bool shown) {
        if (shown)
            place_settings();
        settings_->setVisible(shown);
        if (shown)
            settings_->raise();
    });
    row->addWidget(settings_button_);
    return top_bar_;
}

QWidget* Tskeleton_tracker::build_left_panel() {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("panel_left"));
    panel->setFixedWidth(188);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* heading = new QLabel(QStringLiteral("Joint Centers Coordinates"));
    heading->setObjectName(QStringLiteral("label_coordinates"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);

    coordinates_ = new QTableWidget(tracker::kJointCount, 4);
    coordinates_->setObjectName(QStringLiteral("table_coordinates"));
    coordinates_->setHorizontalHeaderLabels(
        {QStringLiteral("Joint"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")});
    coordinates_->verticalHeader()->hide();
    coordinates_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    coordinates_->verticalHeader()->setMinimumSectionSize(kRowHeight);
    coordinates_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    coordinates_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    coordinates_->horizontalHeader()->setFixedHeight(kHeaderHeight);
    coordinates_->setColumnWidth(0, 80);
    for (int c = 1; c < 4; ++c)
        coordinates_->setColumnWidth(c, 34);
    coordinates_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    coordinates_->setSelectionMode(QAbstractItemView::NoSelection);
    coordinates_->setFocusPolicy(Qt::NoFocus);
    coordinates_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    coordinates_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    coordinates_->setShowGrid(true);
    coordinates_->setGridStyle(Qt::SolidLine);
    coordinates_->setFixedHeight(kHeaderHeight + kRowHeight * tracker::kJointCount + 2 * coordinates_->frameWidth());
    QPalette tp = coordinates_->palette();
    tp.setColor(QPalette::Base, kCellBackground);
    tp.setColor(QPalette::Text, Qt::white);
    coordinates_->setPalette(tp);
    for (int j = 0; j < tracker::kJointCount; ++j) {
        auto* caption = new QTableWidgetItem(QString::fromLatin1(tracker::kJointCaptions[static_cast<std::size_t>(j)]));
        caption->setForeground(QColor(210, 210, 210));
        coordinates_->setItem(j, 0, caption);
        const auto& row = core().table_model.rows[static_cast<std::size_t>(j)];
        for (int c = 0; c < 3; ++c) {
            auto* cell = new QTableWidgetItem(QString::fromStdString(row.cells[static_cast<std::size_t>(c)]));
            cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            cell->setForeground(qcolor(row.colour));
            coordinates_->setItem(j, c + 1, cell);
        }
    }
    shown_table_revision_ = core().table_model.revision;
    column->addWidget(coordinates_);

    auto* legend = new QHBoxLayout;
    legend->setSpacing(8);
    legend->addWidget(legend_entry(Qt::white, QStringLiteral("Tracked")));
    legend->addWidget(legend_entry(QColor(255, 128, 0), QStringLiteral("Inferred")));
    legend->addWidget(legend_entry(kRed, QStringLiteral("NotTracked")));
    legend->addStretch(1);
    column->addLayout(legend);

    QCheckBox* show_values = make_check(QStringLiteral("check_show_values"), QStringLiteral("Show values"),
                                        core().options.show_values, QStringLiteral("Show/Hide joints coordinates"));
    connect(show_values, &QCheckBox::toggled, this, [this](bool on) { core().options.show_values = on; });
    column->addWidget(show_values);
    column->addStretch(1);

    status_label_ = new QLabel(QString::fromStdString(core().status.text));
    status_label_->setObjectName(QStringLiteral("label_status"));
    status_label_->setAlignment(Qt::AlignCenter);
    status_label_->setFixedHeight(30);
    QFont big = status_label_->font();
    big.setPointSize(12);
    big.setBold(true);
    status_label_->setFont(big);
    status_label_->setFrameShape(QFrame::StyledPanel);
    set_colours(status_label_, kButtonFace, Qt::black);
    column->addWidget(status_label_);
    return panel;
}

QWidget* Tskeleton_tracker::build_view() {
    auto* area = new QWidget;
    area->setObjectName(QStringLiteral("panel_view"));
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);

    viewer_ = new scene::SceneViewer;
    viewer_->setObjectName(QStringLiteral("view_3d"));
    viewer_->setFocusPolicy(Qt::StrongFocus);
    grid->addWidget(viewer_, 0, 0, 3, 3);

    auto* boxes = new QFrame;
    boxes->setObjectName(QStringLiteral("panel_view_options"));
    boxes->setAutoFillBackground(true);
    QPalette bp = boxes->palette();
    bp.setColor(QPalette::Window, QColor(40, 40, 40, 190));
    bp.setColor(QPalette::WindowText, Qt::white);
    boxes->setPalette(bp);
    auto* box_column = new QVBoxLayout(boxes);
    box_column->setContentsMargins(6, 3, 8, 3);
    box_column->setSpacing(1);
    real_time_ = make_check(QStringLiteral("check_real_time"), QStringLiteral("Real Time"), core().options.real_time);
    floor_ = make_check(QStringLiteral("check_floor"), QStringLiteral("Floor"), true);
    box_column->addWidget(real_time_);
    box_column->addWidget(floor_);
    grid->addWidget(boxes, 0, 0, Qt::AlignTop | Qt::AlignLeft);
    connect(real_time_, &QCheckBox::toggled, this, &Tskeleton_tracker::real_time_changed);
    connect(floor_, &QCheckBox::toggled, this, [this](bool on) {
        scene_.set_floor_visible(on);
        viewer_->request_repaint();
    });

    const std::array<const char*, 4> names = {"warning_bottom", "warning_top", "warning_left", "warning_right"};
    const std::array<const char*, 4> captions = {"Warning!  CLIPPED BOTTOM", "Warning!  CLIPPED TOP",
                                                 "Warning!  CLIPPED LEFT", "Warning!  CLIPPED RIGHT"};
    for (std::size_t w = 0; w < warnings_.size(); ++w) {
        auto* warning = new QLabel(QString::fromLatin1(captions[w]));
        warning->setObjectName(QLatin1String(names[w]));
        warning->setAlignment(Qt::AlignCenter);
        warning->setContentsMargins(8, 2, 8, 2);
        QFont bold = warning->font();
        bold.setBold(true);
        warning->setFont(bold);
        set_colours(warning, QColor(200, 30, 30), Qt::white);
        warning->hide();
        warnings_[w] = warning;
    }
    grid->addWidget(warnings_[0], 0, 0, 3, 3, Qt::AlignBottom | Qt::AlignHCenter);
    grid->addWidget(warnings_[1], 0, 0, 3, 3, Qt::AlignTop | Qt::AlignHCenter);
    grid->addWidget(warnings_[2], 0, 0, 3, 3, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(warnings_[3], 0, 0, 3, 3, Qt::AlignRight | Qt::AlignVCenter);

    // Shown while the right hand is inside the virtual sensor's box.
    auto* hand = new QLabel(QStringLiteral("Rigth Hand Sensor"));
    hand->setObjectName(QStringLiteral("indicator_right_hand"));
    hand->setContentsMargins(8, 2, 8, 2);
    QFont hand_font = hand->font();
    hand_font.setBold(true);
    hand->setFont(hand_font);
    set_colours(hand, QColor(184, 20, 49), Qt::white);
    hand_indicator_ = hand;
    grid->addWidget(hand, 2, 0, Qt::AlignBottom | Qt::AlignLeft);
    return area;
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
