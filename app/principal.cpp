/*
 * Builds the main window, starts the sensor session and hosts the tracker, camera and assessment
 * windows. The constructor lays out the widgets, binds the runtime, creates core_ and the
 * acquisition pipeline over its sensor table, and runs the first detection; create_windows, which
 * needs both objects, adds the other windows later. Clicks in the panels and menus reach handlers
 * here that update option_row_ or core_ and pass the result to the pipeline, while apply_model
 * copies the core's model back to the widgets. The widgets are connected before core_ and the
 * other windows exist, so many handlers test for null first. The core calls back through the
 * WindowHooks overrides to close views and refresh the window.
 */
#include "app/principal.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>

#include "app/device_grid.h"
#include "app/device_status.h"
#include "app/kinect_studio.h"
#include "app/principal_panels.h"
#include "app/splash.h"
#include "owas/owas_window.h"
#include "platform/desktop.h"
#include "platform/program_files.h"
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

QString manual_not_shown(const QString& path) {
    return QStringLiteral("The user manual %1 could not be opened: no program to show it was found.").arg(path);
}

const QColor kBackground(92, 92, 92);

QString qs(const std::string& text) { return QString::fromStdString(text); }

using ui::make_label;

}  // namespace

TPrincipal::TPrincipal(const QString& runtime_path, QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("TPrincipal"));
    setWindowTitle(QStringLiteral("Posturion-NUI"));
    // Creates expander_, devices_ and menus_, which the rest of the constructor dereferences.
    build_ui();
    build_timers();
    app::KinectStudioControl::Host studio;
    studio.main = this;
    studio.windows_panel = expander_->windows;
    studio.applications_panel = expander_->applications;
    studio.devices_panel = devices_;
    studio.recuerda_estado = [this] { recuerda_estado(); };
    studio.pon_estado = [this] { pon_estado(); };
    // The host is filled before run_creation_steps creates core_, so the path is looked up at call
    // time and is empty until then.
    studio.ruta_kinect_studio = [this] { return core_ ? core_->ruta_kinect_studio() : std::string(); };
    kinect_studio_ = new app::KinectStudioControl(std::move(studio), this);
    connect(expander_->windows->kinect_studio, &QPushButton::clicked, kinect_studio_, &app::KinectStudioControl::start);
    connect(menus_->kinect_studio, &QAction::triggered, kinect_studio_, &app::KinectStudioControl::start);
    // The default opener, in force until set_opener replaces it. The URL is turned back into a
    // local path only for the failure message.
    opener_ = [this](const std::string& target) {
        const QString path = QUrl(QString::fromStdString(target)).toLocalFile();
        return platform::open_with_default_handler(target,
                                                   ui::DialogService::error_if_failed(this, manual_not_shown(path)));
    };
    // When this is false because binding or start-up failed, core_ and acquisition_ are still
    // null, and core() and acquisition() must not be called.
    started_ = run_creation_steps(runtime_path);
}

TPrincipal::~TPrincipal() {
    // The other windows hold the pipeline and the sensor table that core_
    // owns: they go first.
    delete owas_;
    delete reba_;
    delete depth_;
    delete rgb_;
    // The tracker goes last because the OWAS window was given its acquisition timer. Deleting a
    // child also takes it off its parent's list, so the base destructor does not delete it again;
    // if create_windows did not run, these pointers are null and delete does nothing.
    delete tracker_;
}

// Only the binding and the runtime's own start-up check can end the start with false, and both
// come before core_ is created. A notice or a missing Kinect Studio is reported and the steps go
// on to the detection.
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
    // WindowHooks is a private base, so the conversion has to be made inside the class. The
    // pipeline is built on the core's table, so core_ must come first here and be declared first
    // in the class, which makes it the last of the two to be destroyed.
    core_ = std::make_unique<app::PrincipalCore>(runtime_.api(), static_cast<app::WindowHooks*>(this));
    acquisition_ = std::make_unique<tracker::Acquisition>(core_->table());

    // The callback is registered without user data, so it gets no pointer to this window; the
    // status watch timers look for new reports.
    runtime_.api().NuiSetDeviceStatusCallback(&app::callback_estado, nullptr);

    if (!core_->set_kinect_studio_command(platform::ReadRegEntry(app::kKinectStudioCommandKey, ""))) {
        apply_model();
        ui::DialogService::information(this, QString::fromLatin1(app::kKinectStudioMissingMessage));
    }

    splash_ = std::make_unique<app::Splash>();
    splash_->show();
    splash_->set_first_item(QString::fromLatin1(app::kDetectingMessage));
    // The detection below runs inside the constructor and does not return to the event loop, so
    // pending events are handled here to get the splash painted first.
    QApplication::processEvents();
    detect_devices();
    return true;
}

// Call once, after started() is true. The tracker is created first because the connections of the
// other windows refer to it.
void TPrincipal::create_windows() {
    tracker_ = new Tskeleton_tracker(*acquisition_);
    scroll_box_->addSubWindow(tracker_);
    tracker_->move(1, 1);
    tracker_->hide();
    connect(tracker_, &Tskeleton_tracker::showing, this,
            [this] { acquisition_->core().options.seated = devices_->seated->isChecked(); });
    connect(tracker_, &Tskeleton_tracker::seated_clicked, this, [this](bool seated) {
        // setChecked does not emit clicked, the signal the handlers are connected to, so
        // CheckBox1Click is called by hand. The blocker keeps the box's toggled signal quiet as
        // well.
        const QSignalBlocker block(devices_->seated);
        devices_->seated->setChecked(seated);
        CheckBox1Click();
    });
    connect(tracker_, &Tskeleton_tracker::all_skeletons_clicked, this, [this](bool all) {
        const QSignalBlocker block(devices_->all_skeletons);
        devices_->all_skeletons->setChecked(all);
        CheckBox3Click();
    });
    // The tracker read conf.nui as it was created, before these connections
    // existed; the load's last step copies its seated and all-skeletons values
    // to the main window, so they are copied now.
    {
        // This refers to the live options, not to a copy. Both boxes are therefore set before
        // either handler runs, since the handlers write the boxes' states back into the core.
        const tracker::TrackerOptions& loaded = acquisition_->core().options;
        const QSignalBlocker block_seated(devices_->seated);
        const QSignalBlocker block_all(devices_->all_skeletons);
        devices_->seated->setChecked(loaded.seated);
        devices_->all_skeletons->setChecked(loaded.all_skeletons);
        CheckBox1Click();
        CheckBox3Click();
    }

    rgb_ = new Tform_rgb(core_->table().principal);
    scroll_box_->addSubWindow(rgb_);
    rgb_->hide();

    depth_ = new Tform_depth(core_->table().principal);
    scroll_box_->addSubWindow(depth_);
    depth_->hide();
    // Points captured in the depth view go into the tracker's scene; if it holds no point list of
    // that name, the point is dropped.
    connect(depth_, &Tform_depth::point_captured, this, [this](float x, float y, float z) {
        if (auto* cloud = tracker_->scene().find<scene::PointList>("GLPoints1"))
            cloud->add_point({x, y, z});
    });
    // reba_ is still null, so this moves only the two camera views; the REBA window gets its own
    // place_below call once it is created.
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
    // Sender and receiver live in the same thread, so the slot runs before the emit returns and
    // the pictures are in place when the evaluation goes on.
    connect(reba_, &Treba::evaluation_starting, this,
            [this] { reba_->set_camera_pictures(rgb_->picture(), depth_->picture()); });

    owas_ = new Towas(*acquisition_, this);
    owas_->set_held_timers({tracker_->acquisition_timer()});
    // The five periodic timers stand still while a report is made and are then put back as they
    // were.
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
    // Three seconds later start_step opens the colour view and the tracker. closeEvent stops this
    // timer, so a window closed sooner does not open them afterwards.
    start_timer_->start();
}

void TPrincipal::start_step() {
    start_timer_->stop();
    show_view(rgb_);
    show_view(tracker_);
    CheckBox1Click();
    CheckBox3Click();
}

// Before the tracker exists nothing is read, not even into option_row_. create_windows calls this
// handler once the tracker is there, so a near-mode tick made earlier takes effect then.
void TPrincipal::CheckBox1Click() {
    if (!core_ || !tracker_)
        return;
    option_row_.seated = devices_->seated->isChecked();
    option_row_.near_mode = devices_->near_mode->isChecked();
    option_row_.apply_seated_near(core_->table(), acquisition_->core());
    tracker_->show_mirrored_options();
}

void TPrincipal::CheckBox3Click() {
    if (!tracker_)
        return;
    option_row_.all_skeletons = devices_->all_skeletons->isChecked();
    option_row_.apply_all_skeletons(acquisition_->core());
    tracker_->show_mirrored_options();
}

void TPrincipal::SpinEdit1Change() {
    // Stored even without a tracker, so option_row_ already holds the chosen wait when the tracker
    // is created. espera_evento yields it only while all skeletons are read: with 20 set, the
    // skeleton wait is 20 or 0.
    option_row_.event_wait = devices_->event_wait->value();
    if (tracker_)
        option_row_.apply_event_wait(acquisition_->core());
}

void TPrincipal::main_device_chosen(int row) {
    if (!core_ || core_->model().main_row == row)
        return;
    choose_main(row);
}

// Needs core_, which both callers check. Unlike main_device_chosen it also acts when the row is
// already the main one, and it updates the grid because the choice may come from the OWAS button
// rather than from a click there.
void TPrincipal::choose_main(int row) {
    core_->choose_main_row(row);
    devices_->grid->check_main_quietly(row);
    if (tracker_)
        option_row_.show_main_joint_set(row, acquisition_->core());
}

void TPrincipal::place_views() {
    if (!tracker_ || !rgb_ || !depth_)
        return;
    // With the tracker at x 1 and 600 wide, the colour view goes to 604; if that is 400 wide, the
    // depth view goes to 1007. The colour view must move first, as the depth view's place is
    // derived from it.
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

// The index of a timer is its identity: estado_timers_ uses the same positions. A window that does
// not exist leaves an empty entry, so the later ones do not shift.
std::array<ui::HeldTimer, 5> TPrincipal::periodic_timers() const {
    std::array<ui::HeldTimer, 5> timers;
    if (rgb_)
        timers[0] = rgb_->frame_timer();
    if (depth_)
        timers[1] = depth_->frame_timer();
    if (tracker_)
        timers[2] = tracker_->acquisition_timer();
    if (owas_)
        timers[3] = owas_->observation_timer();
    if (reba_)
        timers[4] = reba_->evaluation_timer();
    return timers;
}

// Calls must not be nested: a second one before pon_estado would record the timers as already
// stopped and lose the state to restore.
void TPrincipal::recuerda_estado() {
    auto timers = periodic_timers();
    for (std::size_t i = 0; i < timers.size(); ++i) {
        estado_timers_[i] = timers[i].isActive();
        timers[i].stop();
    }
}

// Restores both ways: a timer that was idle when remembered is stopped even if something started
// it in the meantime. The handles are fetched again, so a window missing now is skipped.
void TPrincipal::pon_estado() {
    auto timers = periodic_timers();
    for (std::size_t i = 0; i < timers.size(); ++i) {
        if (!timers[i])
            continue;
        if (estado_timers_[i])
            timers[i].start();
        else
            timers[i].stop();
    }
}

void TPrincipal::show_all() {
    show_view(depth_);
    show_view(tracker_);
    show_view(rgb_);
}

// Puts the window into a fixed starting state for an assessment: first slot as main device, the
// three views open and the tracking options off. While the OWAS window is visible a click changes
// nothing.
void TPrincipal::owas_button_clicked() {
    if (!core_ || !owas_ || owas_->isVisible())
        return;
    choose_main(0);
    show_all();
    for (QCheckBox* box : {devices_->seated, devices_->near_mode, devices_->all_skeletons}) {
        const QSignalBlocker block(box);
        box->setChecked(false);
    }
    // Run only after all the boxes are cleared, so the sensors get the flags once, as 1. Clearing
    // seated and applying it with near mode still ticked would first send 9.
    CheckBox1Click();
    CheckBox3Click();
    // Placed now that the depth view is shown and has its geometry; once more
    // when the window manager has given the OWAS window its frame.
    owas_->place_below(depth_);
    owas_->show();
    owas_->raise();
    // owas_ is the context object, so the call is dropped if that window is deleted before the
    // event loop gets to it.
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

// kinect_studio_ is used unchecked here and in resizeEvent: Qt holds back the move and resize
// events of a hidden window until it is shown, and by then the constructor has created the
// control.
void TPrincipal::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    kinect_studio_->dock();
}

void TPrincipal::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    kinect_studio_->dock();
}

// The timers stop before the sensors are shut down, so that neither the status watch, a pending
// tilt nor the delayed start runs in between. Some may be null, such as start_timer_ before
// create_windows.
void TPrincipal::closeEvent(QCloseEvent* event) {
    kinect_studio_->close_studio();
    for (QTimer* timer : {vigilante1_, vigilante2_, tilt_timer_, start_timer_}) {
        if (timer)
            timer->stop();
    }
    if (!shut_down_for_close()) {
        // A sensor that cannot be shut down ends the application at once.
        QMainWindow::closeEvent(event);
        // Only asks the event loop to end with code 1; the function still has to return for that
        // to happen.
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
    // The detection stops acquisition before it closes the streams. The
    // assessments read the pipeline whether or not the tracker is open, so
    // acquisition that ran goes on over the streams the detection opened.
    const bool acquiring = tracker_ && tracker_->acquisition_timer()->isActive();
    core_->detect_devices();
    apply_model();
    // Starts only the timer; the tracker window stays closed. The state had to be read before the
    // detection because stop_and_close_tracker stops this same timer. During the constructor's
    // detection tracker_ is null, so nothing is started.
    if (acquiring)
        tracker_->acquisition_timer()->start();
}

void TPrincipal::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; the steps below are for shows made by the program.
    if (event->spontaneous())
        return;
    cambiadisp();
    if (splash_) {
        splash_->set_first_item(QString());
        splash_->close_at_timeout();
    }
    // Chooses the current row again, going straight to the core because main_device_chosen would
    // ignore an unchanged row.
    if (core_)
        core_->choose_main_row(core_->model().main_row);
    if (first_show_) {
        first_show_ = false;
        maximize_timer_->start();
    }
}

// The two links are opposites: one of them is shown at a time, and the content follows the
// "collapse" link.
void TPrincipal::set_expanded(bool expanded) {
    expander_->expand->setVisible(!expanded);
    expander_->collapse->setVisible(expanded);
    expander_->content->setVisible(expanded);
}

bool TPrincipal::eventFilter(QObject* watched, QEvent* event) {
    // A click on the panel's own bar (not on a link) toggles it and relays out later.
    if (watched == expander_->bar && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        set_expanded(!expander_->content->isVisible());
        relayout_timer_->start();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TPrincipal::relayout() {
    relayout_timer_->stop();
    // Moves the bar one step and back so that the area lays its contents out again: 0 goes to 1
    // and returns to 0. setValue clamps to the range, so a bar already at its maximum does not
    // move and emits nothing.
    if (QScrollBar* bar = scroll_box_->verticalScrollBar()) {
        const int value = bar->value();
        bar->setValue(value + 1);
        bar->setValue(value);
    }
    scroll_box_->updateGeometry();
    // Views that are open are closed and shown again; closed ones stay closed. The tracker's
    // acquisition timer is not stopped here, unlike in stop_and_close_tracker.
    for (QWidget* view :
         {static_cast<QWidget*>(rgb_), static_cast<QWidget*>(depth_), static_cast<QWidget*>(tracker_)}) {
        if (view && view->isVisible()) {
            view->close();
            view->show();
        }
    }
}

void TPrincipal::open_manual() {
    const QString path = application_folder_.isEmpty()
                             ? QString::fromStdString(platform::find_data_file("manual.html").string())
                             : QDir(application_folder_).filePath(QStringLiteral("manual.html"));
    // Tested before the opener runs, so a missing file and a missing program to show it get
    // different messages.
    if (!QFileInfo::exists(path)) {
        ui::DialogService::error(this, QStringLiteral("The user manual %1 cannot be found.").arg(path));
        return;
    }
    if (!opener_(QUrl::fromLocalFile(path).toString().toStdString()))
        ui::DialogService::error(this, manual_not_shown(path));
}

void TPrincipal::build_ui() {
    ui::use_dark_theme();
    setPalette(ui::dark_palette());
    setAutoFillBackground(true);
    setMinimumSize(955, 493);

    auto* central = new QWidget;
    central->setObjectName(QStringLiteral("central"));
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    layout->addWidget(new app::Header);
    expander_ = new app::Expander;
    devices_ = expander_->devices;
    expander_->bar->installEventFilter(this);
    layout->addWidget(expander_);

    scroll_box_ = new QMdiArea;
    scroll_box_->setObjectName(QStringLiteral("ScrollBox1"));
    scroll_box_->setBackground(kBackground);
    scroll_box_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_box_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(scroll_box_, 1);

    setCentralWidget(central);
    menus_ = std::make_unique<app::MainMenus>(menuBar());
    // Dereferences the panels and menus_, so it has to follow their creation.
    connect_panels();

    // Open centred on the screen, as large as comfortable.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Leaves a margin of 40 but keeps within 955 to 1280 by 493 to 800: an available area of
        // 1920 by 1080 gives 1280 by 800, one of 1024 by 600 gives 984 by 560. On a screen
        // narrower than 995 the minimum width wins over the margin.
        resize(std::max(955, std::min(1280, area.width() - 40)), std::max(493, std::min(800, area.height() - 40)));
        // Uses the size just set, so it must follow resize. For 1920 by 1080 at the origin the
        // centres are (959, 539) and (639, 399), which puts the window at (320, 140).
        move(area.center() - rect().center());
    }
    // core_ does not exist yet, so this shows the default model until the detection replaces it.
    apply_model();
}

void TPrincipal::connect_panels() {
    const app::DevicesControl& d = *devices_;
    connect(d.grid, &app::DeviceGrid::main_device_chosen, this, &TPrincipal::main_device_chosen);
    connect(d.restart, &QPushButton::clicked, this, &TPrincipal::restart_devices);
    // valueChanged reports later changes only, so the box's starting value is copied once here.
    option_row_.event_wait = d.event_wait->value();
    // clicked is emitted for user actions but not by setChecked. Code that sets one of these boxes
    // must call the matching handler itself.
    connect(d.seated, &QCheckBox::clicked, this, &TPrincipal::CheckBox1Click);
    connect(d.near_mode, &QCheckBox::clicked, this, &TPrincipal::CheckBox1Click);
    connect(d.all_skeletons, &QCheckBox::clicked, this, &TPrincipal::CheckBox3Click);
    connect(d.event_wait, &QSpinBox::valueChanged, this, &TPrincipal::SpinEdit1Change);

    const app::WindowsPanel& w = *expander_->windows;
    const app::MainMenus& m = *menus_;
    // A view's button and its menu entry both show it.
    const auto shows = [this](QPushButton* button, QAction* entry, auto show) {
        connect(button, &QPushButton::clicked, this, show);
        connect(entry, &QAction::triggered, this, show);
    };
    // The lambdas read the window pointers when clicked. These are still null now, so passing
    // their values here would leave the buttons without effect.
    shows(w.rgb, m.rgb, [this] { show_view(rgb_); });
    shows(w.depth, m.depth, [this] { show_view(depth_); });
    shows(w.tracker, m.tracker, [this] { show_view(tracker_); });
    connect(w.all, &QPushButton::clicked, this, &TPrincipal::show_all);

    const app::ApplicationsPanel& a = *expander_->applications;
    connect(a.reba, &QPushButton::clicked, this, [this] { show_view(reba_); });
    connect(a.owas, &QPushButton::clicked, this, &TPrincipal::owas_button_clicked);
    connect(m.owas, &QAction::triggered, this, &TPrincipal::owas_button_clicked);

    connect(expander_->collapse, &QLabel::linkActivated, this, [this] { set_expanded(false); });
    connect(expander_->expand, &QLabel::linkActivated, this, [this] { set_expanded(true); });

    connect(m.exit, &QAction::triggered, this, &QWidget::close);
    connect(m.manual, &QAction::triggered, this, &TPrincipal::open_manual);
    connect(m.about, &QAction::triggered, this, [this] {
        if (!splash_)
            splash_ = std::make_unique<app::Splash>();
        splash_->show();
        splash_->close_at_timeout();
    });
}

// Copies one way, from the model to the widgets, so it has to be called again after the core
// changes its model. Without a core a default model is shown.
void TPrincipal::apply_model() {
    const app::MainWindowModel fallback;
    const app::MainWindowModel& m = core_ ? core_->model() : fallback;
    devices_->grid->show_rows(m);
    devices_->connected_count->setText(qs(m.connected_count));

    devices_->no_devices->setVisible(m.notice_visible);
    expander_->windows->setVisible(m.windows_panel_visible);
    expander_->applications->setVisible(m.applications_panel_visible);
    menus_->windows->menuAction()->setVisible(m.windows_menu_visible);
    menus_->applications->menuAction()->setVisible(m.applications_menu_visible);

    expander_->windows->kinect_studio->setEnabled(m.kinect_studio_button_enabled);
    menus_->kinect_studio->setEnabled(m.kinect_studio_menu_enabled);
    menus_->rgb->setEnabled(m.rgb_menu_enabled);
    menus_->depth->setEnabled(m.depth_menu_enabled);
    menus_->tracker->setEnabled(m.tracker_menu_enabled);
    menus_->owas->setEnabled(m.owas_menu_enabled);
}

// Accepts null, so a button pressed before create_windows does nothing. A view that is already
// visible is left as it is and not raised.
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

// repaint draws at once instead of waiting for the event loop, so the new state is visible even
// while the core is still busy in the call that led here.
void TPrincipal::refresh_now() {
    apply_model();
    repaint();
}
