#include "app/principal.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>

#include "app/device_grid.h"
#include "app/device_status.h"
#include "app/kinect_studio.h"
#include "app/splash.h"
#include "owas/owas_window.h"
#include "platform/desktop.h"
#include "platform/registry.h"
#include "reba/reba_window.h"
#include "tracker/scene/scene_model.h"
#include "tracker/skeleton_tracker.h"
#include "ui/dialog_service.h"
#include "ui/labels.h"
#include "ui/theme.h"
#include "views/form_depth.h"
#include "views/form_rgb.h"

namespace {

const QColor kBackground(92, 92, 92);

QString qs(const std::string& text) { return QString::fromStdString(text); }

using ui::make_label;

QPushButton* make_button(const QString& object_name, const QString& text, const QString& hint) {
    auto* button = new QPushButton(text);
    button->setObjectName(object_name);
    button->setToolTip(hint);
    return button;
}

QAction* make_action(QMenu* menu, const QString& object_name, const QString& text) {
    QAction* action = menu->addAction(text);
    action->setObjectName(object_name);
    return action;
}

// The header picture: the product name on a dark band with a red rule, as wide as the window.
class Header : public QWidget {
public:
    Header() {
        setObjectName(QStringLiteral("header"));
        setFixedHeight(48);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(60, 60, 60));
        p.fillRect(QRect(0, height() - 4, width(), 4), QColor(184, 20, 49));
        p.setPen(Qt::white);
        QFont font = p.font();
        font.setPointSize(18);
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRect(16, 0, width() - 32, height() - 4), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("Posturion NUI"));
    }
};

}  // namespace

TPrincipal::TPrincipal(const QString& runtime_path, QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("TPrincipal"));
    setWindowTitle(QStringLiteral("Posturion-NUI"));
    build_ui();
    build_timers();
    app::KinectStudioControl::Host studio;
    studio.main = this;
    studio.windows_panel = windows_panel_;
    studio.applications_panel = applications_panel_;
    studio.devices_panel = findChild<QWidget*>(QStringLiteral("panel_devices_control"));
    studio.recuerda_estado = [this] { recuerda_estado(); };
    studio.pon_estado = [this] { pon_estado(); };
    studio.ruta_kinect_studio = [this] { return core_ ? core_->ruta_kinect_studio() : std::string(); };
    kinect_studio_ = new app::KinectStudioControl(std::move(studio), this);
    connect(kinect_studio_button_, &QPushButton::clicked, kinect_studio_, &app::KinectStudioControl::start);
    connect(kinect_studio_action_, &QAction::triggered, kinect_studio_, &app::KinectStudioControl::start);
    opener_ = [](const std::string& target) { return platform::open_with_default_handler(target); };
    started_ = run_creation_steps(runtime_path);
}

TPrincipal::~TPrincipal() {
    // The other windows hold the pipeline and the sensor table that core_
    // owns: they go first.
    delete owas_;
    delete reba_;
    delete depth_;
    delete rgb_;
    delete tracker_;
}

bool TPrincipal::run_creation_steps(const QString& runtime_path) {
    const nui::BindResult bound = runtime_.carga_runtime(runtime_path.toStdString());
    if (!bound.ok) {
        std::fprintf(stderr, "posturion: cannot bind the sensor runtime %s: %s\n",
                     runtime_path.toLocal8Bit().constData(), bound.error.c_str());
        ui::DialogService::error(nullptr, QString::fromLatin1(app::kBindingFailedMessage));
        return false;
    }
    // A runtime that did not start as configured would run on half a configuration.
    if (const std::string why = runtime_.startup_error(); !why.empty()) {
        ui::DialogService::error(nullptr, qs(why));
        return false;
    }
    // A runtime that lacks something users expect (skeletons) says so once, for the whole run.
    if (const std::string notice = runtime_.notice(); !notice.empty()) {
        auto* label = make_label(QStringLiteral("runtime_notice"), qs(notice));
        statusBar()->addPermanentWidget(label, 1);
        std::fprintf(stderr, "posturion: %s\n", notice.c_str());
    }
    core_ = std::make_unique<app::PrincipalCore>(runtime_.api(), static_cast<app::WindowHooks*>(this));
    acquisition_ = std::make_unique<tracker::Acquisition>(core_->table());

    runtime_.api().NuiSetDeviceStatusCallback(&app::callback_estado, nullptr);

    if (!core_->set_kinect_studio_command(platform::read_reg_entry(app::kKinectStudioCommandKey, ""))) {
        apply_model();
        ui::DialogService::information(this, QString::fromLatin1(app::kKinectStudioMissingMessage));
    }

    splash_ = std::make_unique<app::Splash>();
    splash_->show();
    splash_->set_first_item(QString::fromLatin1(app::kDetectingMessage));
    QApplication::processEvents();
    detect_devices();
    return true;
}

void TPrincipal::create_windows() {
    tracker_ = new Tskeleton_tracker(*acquisition_);
    scroll_box_->addSubWindow(tracker_);
    tracker_->move(1, 1);
    tracker_->hide();
    connect(tracker_, &Tskeleton_tracker::showing, this,
            [this] { acquisition_->core().options.seated = seated_box_->isChecked(); });
    connect(tracker_, &Tskeleton_tracker::seated_clicked, this, [this](bool seated) {
        const QSignalBlocker block(seated_box_);
        seated_box_->setChecked(seated);
        CheckBox1Click();
    });
    connect(tracker_, &Tskeleton_tracker::all_skeletons_clicked, this, [this](bool all) {
        const QSignalBlocker block(all_box_);
        all_box_->setChecked(all);
        CheckBox3Click();
    });
    // The tracker read conf.nui as it was created, before these connections
    // existed; the load's last step copies its seated and all-skeletons values
    // to the main window, so they are copied now.
    {
        const tracker::TrackerOptions& loaded = acquisition_->core().options;
        const QSignalBlocker block_seated(seated_box_);
        const QSignalBlocker block_all(all_box_);
        seated_box_->setChecked(loaded.seated);
        all_box_->setChecked(loaded.all_skeletons);
        CheckBox1Click();
        CheckBox3Click();
    }

    rgb_ = new Tform_rgb(core_->table().principal);
    scroll_box_->addSubWindow(rgb_);
    rgb_->hide();

    depth_ = new Tform_depth(core_->table().principal);
    scroll_box_->addSubWindow(depth_);
    depth_->hide();
    connect(depth_, &Tform_depth::point_captured, this, [this](float x, float y, float z) {
        if (auto* cloud = tracker_->scene().find<scene::PointList>("GLPoints1"))
            cloud->add_point({x, y, z});
    });
    place_views();
    // The tracker takes its final size on its first show; the views follow it once.
    connect(
        tracker_, &Tskeleton_tracker::showing, this, [this] { QTimer::singleShot(0, this, &TPrincipal::place_views); },
        Qt::SingleShotConnection);

    reba_ = new Treba(*acquisition_);
    scroll_box_->addSubWindow(reba_);
    reba_->place_below(depth_);
    reba_->hide();
    connect(reba_, &Treba::planes_placed, tracker_, &Tskeleton_tracker::place_planes);
    connect(reba_, &Treba::plane_visibility_changed, tracker_, &Tskeleton_tracker::set_plane_visibility);
    connect(reba_, &Treba::evaluation_starting, this,
            [this] { reba_->set_camera_pictures(rgb_->picture(), depth_->picture()); });

    owas_ = new Towas(*acquisition_, this);
    owas_->set_held_timers({tracker_->acquisition_timer()});
    connect(owas_, &Towas::report_starting, this, &TPrincipal::recuerda_estado);
    connect(owas_, &Towas::report_finished, this, &TPrincipal::pon_estado);
    connect(owas_, &Towas::planes_placed, tracker_, &Tskeleton_tracker::place_planes);
    connect(owas_, &Towas::plane_visibility_changed, tracker_, &Tskeleton_tracker::set_plane_visibility);
    connect(owas_, &Towas::observation_starting, this,
            [this] { owas_->set_camera_pictures(rgb_->picture(), depth_->picture()); });
    cambiadisp();

    start_timer_ = new QTimer(this);
    start_timer_->setObjectName(QStringLiteral("Timer_start"));
    start_timer_->setSingleShot(true);
    start_timer_->setInterval(3000);
    connect(start_timer_, &QTimer::timeout, this, &TPrincipal::start_step);
    start_timer_->start();
}

void TPrincipal::start_step() {
    start_timer_->stop();
    show_view(rgb_);
    show_view(tracker_);
    CheckBox1Click();
    CheckBox3Click();
}

void TPrincipal::CheckBox1Click() {
    if (!core_ || !tracker_)
        return;
    option_row_.seated = seated_box_->isChecked();
    option_row_.near_mode = near_box_->isChecked();
    option_row_.apply_seated_near(core_->table(), acquisition_->core());
    tracker_->show_mirrored_options();
}

void TPrincipal::CheckBox3Click() {
    if (!tracker_)
        return;
    option_row_.all_skeletons = all_box_->isChecked();
    option_row_.apply_all_skeletons(acquisition_->core());
    tracker_->show_mirrored_options();
}

void TPrincipal::SpinEdit1Change() {
    option_row_.event_wait = event_wait_->value();
    if (tracker_)
        option_row_.apply_event_wait(acquisition_->core());
}

void TPrincipal::main_device_chosen(int row) {
    if (!core_ || core_->model().main_row == row)
        return;
    choose_main(row);
}

void TPrincipal::choose_main(int row) {
    core_->choose_main_row(row);
    device_grid_->check_main_quietly(row);
    if (tracker_)
        option_row_.show_main_joint_set(row, acquisition_->core());
}

void TPrincipal::place_views() {
    if (!tracker_ || !rgb_ || !depth_)
        return;
    rgb_->move(tracker_->x() + tracker_->width() + 3, 1);
    depth_->move(rgb_->x() + rgb_->width() + 3, 1);
    if (reba_)
        reba_->place_below(depth_);
}

void TPrincipal::set_colour_frame_size(int width, int height) {
    if (!rgb_)
        return;
    rgb_->ancho_color = width;
    rgb_->alto_color = height;
}

std::array<QTimer*, 5> TPrincipal::periodic_timers() const {
    return {rgb_ ? rgb_->frame_timer() : nullptr, depth_ ? depth_->frame_timer() : nullptr,
            tracker_ ? tracker_->acquisition_timer() : nullptr, owas_ ? owas_->observation_timer() : nullptr,
            reba_ ? reba_->evaluation_timer() : nullptr};
}

void TPrincipal::recuerda_estado() {
    const auto timers = periodic_timers();
    for (std::size_t i = 0; i < timers.size(); ++i) {
        estado_timers_[i] = timers[i] && timers[i]->isActive();
        if (timers[i])
            timers[i]->stop();
    }
}

void TPrincipal::pon_estado() {
    const auto timers = periodic_timers();
    for (std::size_t i = 0; i < timers.size(); ++i) {
        if (!timers[i])
            continue;
        if (estado_timers_[i])
            timers[i]->start();
        else
            timers[i]->stop();
    }
}

void TPrincipal::show_all() {
    show_view(depth_);
    show_view(tracker_);
    show_view(rgb_);
}

void TPrincipal::owas_button_clicked() {
    if (!core_ || !owas_ || owas_->isVisible())
        return;
    choose_main(0);
    show_all();
    for (QCheckBox* box : {seated_box_, near_box_, all_box_}) {
        const QSignalBlocker block(box);
        box->setChecked(false);
    }
    CheckBox1Click();
    CheckBox3Click();
    // Placed now that the depth view is shown and has its geometry; once more
    // when the window manager has given the OWAS window its frame.
    owas_->place_below(depth_);
    owas_->show();
    owas_->raise();
    QTimer::singleShot(0, owas_, [this] { owas_->place_below(depth_); });
}

void TPrincipal::cambiadisp() {
    if (!core_)
        return;
    const QString n = QString::fromStdString(core_->table().principal.nombre);
    if (depth_)
        depth_->setWindowTitle(QStringLiteral("Depth Map - ") + n);
    if (rgb_)
        rgb_->setWindowTitle(QStringLiteral("RGB Map - ") + n);
    if (tracker_)
        tracker_->setWindowTitle(QStringLiteral("Skeleton tracker - ") + n);
    if (owas_)
        owas_->setWindowTitle(QStringLiteral("OWAS Postural Assessment - ") + n);
    if (reba_)
        reba_->setWindowTitle(QStringLiteral("REBA Postural Assessment - ") + n);
}

void TPrincipal::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    kinect_studio_->dock();
}

void TPrincipal::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    kinect_studio_->dock();
}

void TPrincipal::closeEvent(QCloseEvent* event) {
    kinect_studio_->close_studio();
    for (QTimer* timer : {vigilante1_, vigilante2_, tilt_timer_, start_timer_}) {
        if (timer)
            timer->stop();
    }
    if (!shut_down_for_close()) {
        // A sensor that cannot be shut down ends the application at once.
        QMainWindow::closeEvent(event);
        QCoreApplication::exit(1);
        return;
    }
    if (owas_)
        owas_->close();
    QMainWindow::closeEvent(event);
}

void TPrincipal::detect_devices() {
    if (!core_)
        return;
    core_->detect_devices();
    apply_model();
}

void TPrincipal::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (event->spontaneous())
        return;
    cambiadisp();
    if (splash_) {
        splash_->set_first_item(QString());
        splash_->close_at_timeout();
    }
    if (core_)
        core_->choose_main_row(core_->model().main_row);
    if (first_show_) {
        first_show_ = false;
        maximize_timer_->start();
    }
}

void TPrincipal::set_expanded(bool expanded) {
    expand_link_->setVisible(!expanded);
    collapse_link_->setVisible(expanded);
    expander_content_->setVisible(expanded);
}

bool TPrincipal::eventFilter(QObject* watched, QEvent* event) {
    // A click on the panel's own bar (not on a link) toggles it and relays out later.
    if (watched->objectName() == QLatin1String("expander_header") && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        set_expanded(!expander_content_->isVisible());
        relayout_timer_->start();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TPrincipal::relayout() {
    relayout_timer_->stop();
    if (QScrollBar* bar = scroll_box_->verticalScrollBar()) {
        const int value = bar->value();
        bar->setValue(value + 1);
        bar->setValue(value);
    }
    scroll_box_->updateGeometry();
    for (QWidget* view :
         {static_cast<QWidget*>(rgb_), static_cast<QWidget*>(depth_), static_cast<QWidget*>(tracker_)}) {
        if (view && view->isVisible()) {
            view->close();
            view->show();
        }
    }
}

void TPrincipal::open_manual() {
    const QString path =
        QDir(application_folder_.isEmpty() ? QCoreApplication::applicationDirPath() : application_folder_)
            .filePath(QStringLiteral("manual.html"));
    if (!QFileInfo::exists(path)) {
        ui::DialogService::error(this, QStringLiteral("The user manual %1 cannot be found.").arg(path));
        return;
    }
    if (!opener_(QUrl::fromLocalFile(path).toString().toStdString()))
        ui::DialogService::error(
            this, QStringLiteral("The user manual %1 could not be opened: no program to show it was found.").arg(path));
}

void TPrincipal::build_ui() {
    setPalette(ui::dark_palette());
    setAutoFillBackground(true);
    setMinimumSize(955, 493);

    auto* central = new QWidget;
    central->setObjectName(QStringLiteral("central"));
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    layout->addWidget(new Header);

    // The expander panel: a title bar with its collapse/expand links over the three panels.
    auto* expander = new QWidget;
    expander->setObjectName(QStringLiteral("expander"));
    auto* expander_layout = new QVBoxLayout(expander);
    expander_layout->setContentsMargins(4, 0, 4, 0);
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("expander_header"));
    header->setCursor(Qt::PointingHandCursor);
    header->installEventFilter(this);
    auto* title_row = new QHBoxLayout(header);
    title_row->setContentsMargins(0, 2, 0, 2);
    auto* title = make_label(QStringLiteral("expander_caption"),
                             QStringLiteral("        Devices Control, Windows and Applications"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* collapse = make_label(QStringLiteral("link_collapse"),
                                QStringLiteral("<a href=\"#\" style=\"color:white\">Click to collapse</a>"));
    auto* expand = make_label(QStringLiteral("link_expand"),
                              QStringLiteral("<a href=\"#\" style=\"color:white\">Click to expand</a>"));
    expand->hide();
    title_row->addWidget(title);
    title_row->addStretch(1);
    title_row->addWidget(collapse);
    title_row->addWidget(expand);
    expander_layout->addWidget(header);
    collapse_link_ = collapse;
    expand_link_ = expand;

    expander_content_ = new QWidget;
    expander_content_->setObjectName(QStringLiteral("expander_content"));
    auto* panels = new QHBoxLayout(expander_content_);
    panels->setContentsMargins(0, 0, 0, 0);
    panels->addWidget(build_devices_control(), 1);
    panels->addWidget(build_windows_panel());
    panels->addWidget(build_applications_panel());
    expander_layout->addWidget(expander_content_);
    layout->addWidget(expander);

    connect(collapse, &QLabel::linkActivated, this, [this] { set_expanded(false); });
    connect(expand, &QLabel::linkActivated, this, [this] { set_expanded(true); });

    scroll_box_ = new QMdiArea;
    scroll_box_->setObjectName(QStringLiteral("ScrollBox1"));
    scroll_box_->setBackground(kBackground);
    scroll_box_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_box_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(scroll_box_, 1);

    setCentralWidget(central);
    build_menus();

    // Open centred on the screen, as large as comfortable.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        resize(std::max(955, std::min(1280, area.width() - 40)), std::max(493, std::min(800, area.height() - 40)));
        move(area.center() - rect().center());
    }
    apply_model();
}

QWidget* TPrincipal::build_devices_control() {
    auto* box = new QGroupBox(QStringLiteral("Devices Control"));
    box->setObjectName(QStringLiteral("panel_devices_control"));
    auto* layout = new QVBoxLayout(box);

    // The grid and, over it, the two notice panels.
    auto* stack = new QGridLayout;
    device_grid_ = new app::DeviceGrid;
    connect(device_grid_, &app::DeviceGrid::main_device_chosen, this, &TPrincipal::main_device_chosen);
    stack->addWidget(device_grid_, 0, 0);

    auto make_notice = [](const QString& object_name, const QString& text) {
        QLabel* notice = make_label(object_name, text);
        notice->setAlignment(Qt::AlignCenter);
        notice->setWordWrap(true);
        notice->setAutoFillBackground(true);
        QPalette p = notice->palette();
        p.setColor(QPalette::Window, QColor(70, 70, 70));
        p.setColor(QPalette::WindowText, Qt::white);
        notice->setPalette(p);
        QFont font = notice->font();
        font.setBold(true);
        notice->setFont(font);
        notice->hide();
        return notice;
    };
    no_devices_panel_ = make_notice(QStringLiteral("panel_no_devices"), QString::fromLatin1(app::kNoDevicesNotice));
    restarting_panel_ =
        make_notice(QStringLiteral("panel_restarting"), QStringLiteral("Restarting devices. Please wait..."));
    stack->addWidget(no_devices_panel_, 0, 0);
    stack->addWidget(restarting_panel_, 0, 0);
    layout->addLayout(stack);

    auto* count_row = new QHBoxLayout;
    count_row->addWidget(make_label(QStringLiteral("label_connected"), QStringLiteral("Connected devices:")));
    connected_count_ = make_label(QStringLiteral("Label13"), QStringLiteral("0"));
    count_row->addWidget(connected_count_);
    count_row->addStretch(1);
    layout->addLayout(count_row);

    auto* options = new QHBoxLayout;
    auto* seated = new QCheckBox(QStringLiteral("Seated mode"));
    seated->setObjectName(QStringLiteral("CheckBox1"));
    auto* near_mode = new QCheckBox(QStringLiteral("Near mode"));
    near_mode->setObjectName(QStringLiteral("CheckBox2"));
    auto* all = new QCheckBox(QStringLiteral("All skeletons"));
    all->setObjectName(QStringLiteral("CheckBox3"));
    auto* wait = new QSpinBox;
    wait->setObjectName(QStringLiteral("SpinEdit1"));
    wait->setRange(0, 500);
    wait->setValue(20);
    auto* restart = make_button(QStringLiteral("button_restart_devices"), QStringLiteral("Restart devices"),
                                QStringLiteral("Show RGB, Depth and Skeleton Tracker windows"));
    options->addWidget(seated);
    options->addWidget(near_mode);
    options->addWidget(all);
    options->addSpacing(12);
    options->addWidget(make_label(QStringLiteral("label_event_wait"), QStringLiteral("Event wait (ms)")));
    options->addWidget(wait);
    options->addStretch(1);
    options->addWidget(restart);
    layout->addLayout(options);
    connect(restart, &QPushButton::clicked, this, &TPrincipal::restart_devices);

    seated_box_ = seated;
    near_box_ = near_mode;
    all_box_ = all;
    event_wait_ = wait;
    option_row_.event_wait = wait->value();
    connect(seated, &QCheckBox::clicked, this, &TPrincipal::CheckBox1Click);
    connect(near_mode, &QCheckBox::clicked, this, &TPrincipal::CheckBox1Click);
    connect(all, &QCheckBox::clicked, this, &TPrincipal::CheckBox3Click);
    connect(wait, &QSpinBox::valueChanged, this, &TPrincipal::SpinEdit1Change);
    return box;
}

QWidget* TPrincipal::build_windows_panel() {
    auto* box = new QGroupBox(QStringLiteral("Windows"));
    box->setObjectName(QStringLiteral("panel_windows"));
    windows_panel_ = box;
    auto* layout = new QVBoxLayout(box);
    auto* rgb =
        make_button(QStringLiteral("button_rgb_map"), QStringLiteral("RGB Map"), QStringLiteral("Show RGB Map window"));
    auto* depth = make_button(QStringLiteral("button_depth_map"), QStringLiteral("Depth Map"),
                              QStringLiteral("Show Depth Map window"));
    auto* tracker = make_button(QStringLiteral("button_skeleton_tracker"), QStringLiteral("Skeleton Tracker"),
                                QStringLiteral("Show Skeleton Tracker window"));
    auto* all = make_button(QStringLiteral("button_all"), QStringLiteral("All"),
                            QStringLiteral("Show RGB, Depth and Skeleton Tracker windows"));
    kinect_studio_button_ = make_button(QStringLiteral("button_kinect_studio"), QStringLiteral("Kinect Studio"),
                                        QStringLiteral("Open Kinect Studio. Kinect Studio must be installed"));
    for (QPushButton* b : {rgb, depth, tracker, all, kinect_studio_button_})
        layout->addWidget(b);
    layout->addStretch(1);

    connect(rgb, &QPushButton::clicked, this, [this] { show_view(rgb_); });
    connect(depth, &QPushButton::clicked, this, [this] { show_view(depth_); });
    connect(tracker, &QPushButton::clicked, this, [this] { show_view(tracker_); });
    connect(all, &QPushButton::clicked, this, &TPrincipal::show_all);
    return box;
}

QWidget* TPrincipal::build_applications_panel() {
    auto* box = new QGroupBox(QStringLiteral("Applications"));
    box->setObjectName(QStringLiteral("panel_applications"));
    applications_panel_ = box;
    auto* layout = new QVBoxLayout(box);
    auto* owas = make_button(QStringLiteral("button_owas"), QStringLiteral("OWAS"),
                             QStringLiteral("Open OWAS assessment window"));
    auto* reba = make_button(QStringLiteral("button_reba"), QStringLiteral("REBA"),
                             QStringLiteral("Open REBA assessment window"));
    auto* seated = make_button(QStringLiteral("button_seated"), QStringLiteral("SEATED"), QString());
    reba->hide();
    seated->hide();
    for (QPushButton* b : {owas, reba, seated})
        layout->addWidget(b);
    layout->addStretch(1);
    connect(reba, &QPushButton::clicked, this, [this] { show_view(reba_); });
    connect(owas, &QPushButton::clicked, this, &TPrincipal::owas_button_clicked);
    return box;
}

void TPrincipal::build_menus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("menu_file"));
    kinect_studio_action_ = make_action(file, QStringLiteral("action_kinect_studio"), QStringLiteral("&Kinect Studio"));
    QAction* exit = make_action(file, QStringLiteral("action_exit"), QStringLiteral("&Exit"));
    connect(exit, &QAction::triggered, this, &QWidget::close);

    windows_menu_ = menuBar()->addMenu(QStringLiteral("&Windows"));
    windows_menu_->setObjectName(QStringLiteral("menu_windows"));
    rgb_action_ = make_action(windows_menu_, QStringLiteral("action_rgb_map"), QStringLiteral("&RGB Map"));
    depth_action_ = make_action(windows_menu_, QStringLiteral("action_depth_map"), QStringLiteral("&Depth Map"));
    tracker_action_ =
        make_action(windows_menu_, QStringLiteral("action_skeleton_tracker"), QStringLiteral("&Skeleton Tracker"));
    connect(rgb_action_, &QAction::triggered, this, [this] { show_view(rgb_); });
    connect(depth_action_, &QAction::triggered, this, [this] { show_view(depth_); });
    connect(tracker_action_, &QAction::triggered, this, [this] { show_view(tracker_); });

    applications_menu_ = menuBar()->addMenu(QStringLiteral("&Applications"));
    applications_menu_->setObjectName(QStringLiteral("menu_applications"));
    owas_action_ = make_action(applications_menu_, QStringLiteral("action_owas"), QStringLiteral("&Owas"));
    connect(owas_action_, &QAction::triggered, this, &TPrincipal::owas_button_clicked);

    QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("menu_help"));
    QAction* manual = make_action(help, QStringLiteral("action_posturion"), QStringLiteral("Posturion"));
    connect(manual, &QAction::triggered, this, &TPrincipal::open_manual);
    QAction* about = make_action(help, QStringLiteral("action_about"), QStringLiteral("About..."));
    connect(about, &QAction::triggered, this, [this] {
        if (!splash_)
            splash_ = std::make_unique<app::Splash>();
        splash_->show();
        splash_->close_at_timeout();
    });
}

void TPrincipal::apply_model() {
    const app::MainWindowModel fallback;
    const app::MainWindowModel& m = core_ ? core_->model() : fallback;
    device_grid_->show_rows(m);
    connected_count_->setText(qs(m.connected_count));

    no_devices_panel_->setVisible(m.notice_visible);
    windows_panel_->setVisible(m.windows_panel_visible);
    applications_panel_->setVisible(m.applications_panel_visible);
    windows_menu_->menuAction()->setVisible(m.windows_menu_visible);
    applications_menu_->menuAction()->setVisible(m.applications_menu_visible);

    kinect_studio_button_->setEnabled(m.kinect_studio_button_enabled);
    kinect_studio_action_->setEnabled(m.kinect_studio_menu_enabled);
    rgb_action_->setEnabled(m.rgb_menu_enabled);
    depth_action_->setEnabled(m.depth_menu_enabled);
    tracker_action_->setEnabled(m.tracker_menu_enabled);
    owas_action_->setEnabled(m.owas_menu_enabled);
}

void TPrincipal::show_view(QWidget* view) {
    if (view && !view->isVisible())
        view->show();
}

void TPrincipal::stop_and_close_depth_view() {
    if (depth_)
        depth_->close();
}

void TPrincipal::stop_and_close_colour_view() {
    if (rgb_)
        rgb_->close();
}

void TPrincipal::stop_and_close_tracker() {
    // Closing alone would leave acquisition running on streams about to close.
    if (!tracker_)
        return;
    tracker_->acquisition_timer()->stop();
    tracker_->close();
}

void TPrincipal::refresh_now() {
    apply_model();
    repaint();
}
