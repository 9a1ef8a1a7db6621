// TPrincipal: the main window. Binds the sensor runtime, detects the sensors
// and hosts the tracker, colour and depth views in its scroll area.
#pragma once

#include <QMainWindow>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/kinect_studio_control.h"
#include "app/option_row.h"
#include "app/principal_core.h"
#include "nui/runtime_binding.h"
#include "tracker/core/acquisition.h"
#include "ui/frame_poll.h"

class QMdiArea;
class QTimer;
class QWidget;
class Tform_depth;
class Tform_rgb;
class Towas;
class Treba;
class Tskeleton_tracker;

namespace app {

class DevicesControl;
class Expander;
class Splash;
struct MainMenus;

inline constexpr const char* kApplicationTitle = "Posturion - NUI";
inline constexpr const char* kBindingFailedMessage =
    "Impossible to load Kinect drivers. Is Kinect for Windows Runtime installed?";
inline constexpr const char* kKinectStudioMissingMessage =
    "Kinect Studio is not installed. It will be impossible to record and replay scenes";
inline constexpr const char* kDetectingMessage = "Detecting Devices. Please wait...";

}  // namespace app

class TPrincipal : public QMainWindow, private app::WindowHooks {
    Q_OBJECT
public:
    // Runs the creation steps: bind the runtime at runtime_path, register the
    // status callback, look up Kinect Studio, detect the sensors. When a step
    // ends the application, started() is false and the window must not be shown.
    explicit TPrincipal(const QString& runtime_path, QWidget* parent = nullptr);
    ~TPrincipal() override;

    bool started() const { return started_; }

    // The other windows, in the application's creation order: skeleton
    // tracker, colour view, depth view, REBA window, OWAS window.
    void create_windows();

    // Closes the views and detects again; acquisition that was running
    // resumes on the new streams, though the tracker stays closed.
    void detect_devices();

    app::PrincipalCore& core() { return *core_; }
    // The one acquisition pipeline over the sensor table, which the tracker
    // and assessment windows share; exists once the runtime is bound.
    tracker::Acquisition& acquisition() { return *acquisition_; }
    QMdiArea* scroll_box() const { return scroll_box_; }
    app::Splash* splash() const { return splash_.get(); }
    Tskeleton_tracker* skeleton_tracker() const { return tracker_; }
    Tform_rgb* form_rgb() const { return rgb_; }
    Tform_depth* form_depth() const { return depth_; }
    Treba* reba() const { return reba_; }
    Towas* owas() const { return owas_; }

    // The option row, also as the tracker's mirrored boxes reach it.
    const app::OptionRow& option_row() const { return option_row_; }
    // "Seated mode" or "Near mode" clicked: flags to every sensor, seated to the tracker.
    void CheckBox1Click();
    // "All skeletons" clicked: the tracker's "All Skeletons" and the skeleton wait follow.
    void CheckBox3Click();
    // "Event wait (ms)" changed.
    void SpinEdit1Change();

    // Pause and restore the five periodic timers (colour view, depth view,
    // tracker acquisition, OWAS observation, REBA evaluation) around long
    // operations; a view or timer that does not exist is skipped.
    void recuerda_estado();
    void pon_estado();
    // The "OWAS" button and the "&Owas" menu entry.
    void owas_button_clicked();
    // Retitles the views with the main sensor's name.
    void cambiadisp();

    // The status watch: vigilante1 (300 ms, always running) notices a report
    // that differs from the last one handled and starts vigilante2 (1500 ms),
    // which lets the change settle and runs preguntadevice.
    QTimer* vigilante1() const { return vigilante1_; }
    QTimer* vigilante2() const { return vigilante2_; }
    const std::string& ultimo_estado() const { return ultimo_estado_; }
    void vigilante1Timer();
    void vigilante2Timer();
    // A sensor added: ask, then detect on Yes; removed: tell, then detect.
    void preguntadevice();
    // "Restart devices": shut every sensor down and detect again, keeping the open views.
    void restart_devices();
    // Any tilt bar moved: the tilt is sent 100 ms after the last movement.
    QTimer* tilt_timer() const { return tilt_timer_; }
    void tilt_timer_fired();

    // Help > "Posturion": the manual made from docs/manual.md, beside the
    // program, opened with the desktop's default handler. Tests replace the
    // opener and the folder.
    void open_manual();
    void set_opener(std::function<bool(const std::string& url)> opener) { opener_ = std::move(opener); }
    void set_application_folder(const QString& folder) { application_folder_ = folder; }
    // The expander panel: its links collapse and expand it; a click on its bar
    // toggles it and relays the scroll box out a second later.
    void set_expanded(bool expanded);
    QTimer* relayout_timer() const { return relayout_timer_; }
    void relayout();

    // Kinect Studio's start, docking and close (Timerkinect).
    app::KinectStudioControl* kinect_studio() const { return kinect_studio_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool run_creation_steps(const QString& runtime_path);
    void build_ui();
    // Every connection of the expander's panels and of the menus.
    void connect_panels();
    void apply_model();
    void show_view(QWidget* view);
    // "All": the depth view, the tracker and the colour view, in that order.
    void show_all();
    void main_device_chosen(int row);
    void choose_main(int row);
    std::array<ui::HeldTimer, 5> periodic_timers() const;
    void start_step();
    // The colour view beside the tracker, the depth view beside it, at top 1.
    void place_views();

    // WindowHooks
    void stop_and_close_depth_view() override;
    void stop_and_close_colour_view() override;
    void stop_and_close_tracker() override;
    void refresh_now() override;
    void set_colour_frame_size(int width, int height) override;

    void build_timers();
    // The close sequence's sensor part; false when a step failed.
    bool shut_down_for_close();

    nui::RuntimeLibrary runtime_;
    std::unique_ptr<app::PrincipalCore> core_;
    std::unique_ptr<tracker::Acquisition> acquisition_;
    bool started_ = false;

    app::Expander* expander_ = nullptr;
    app::DevicesControl* devices_ = nullptr;  // the expander's
    std::unique_ptr<app::MainMenus> menus_;
    app::KinectStudioControl* kinect_studio_ = nullptr;
    QMdiArea* scroll_box_ = nullptr;
    std::unique_ptr<app::Splash> splash_;
    std::array<bool, 5> estado_timers_{};
    QTimer* start_timer_ = nullptr;
    QTimer* vigilante1_ = nullptr;
    QTimer* vigilante2_ = nullptr;
    QTimer* tilt_timer_ = nullptr;
    std::string ultimo_estado_ = "-";
    bool asking_ = false;
    bool first_show_ = true;
    QTimer* maximize_timer_ = nullptr;
    QTimer* relayout_timer_ = nullptr;
    std::function<bool(const std::string&)> opener_;
    QString application_folder_;
    std::uint64_t reports_handled_ = 0;
    app::OptionRow option_row_;

    Tskeleton_tracker* tracker_ = nullptr;
    Tform_rgb* rgb_ = nullptr;
    Tform_depth* depth_ = nullptr;
    Treba* reba_ = nullptr;
    Towas* owas_ = nullptr;
};
