// posturion-studio's windows: the main window "Kinect Studio", a narrow column
// that records from and plays into the application's sensor runtime, and its
// modal start dialog "Connect to a Kinect App & Sensor", whose default button
// connects.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <string>

#include "studio/studio_client.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace studio {

inline constexpr const char* kMainWindowTitle = "Kinect Studio";
inline constexpr const char* kConnectDialogTitle = "Connect to a Kinect App & Sensor";

class ConnectDialog : public QDialog {
    Q_OBJECT
public:
    ConnectDialog(StudioClient& client, std::string socket_path, QWidget* parent);

private:
    void connect_now();

    StudioClient& client_;
    const std::string path_;
    QLabel* message_ = nullptr;
};

class StudioWindow : public QMainWindow {
    Q_OBJECT
public:
    // socket_path: the application's socket; empty when there is no runtime folder.
    explicit StudioWindow(std::string socket_path, QWidget* parent = nullptr);

    // Shows the window, then the connection dialog over it.
    void start();
    ConnectDialog* connect_dialog() const { return dialog_; }
    StudioClient& client() { return client_; }
    QTimer* position_timer() const { return position_timer_; }

private:
    void on_record();
    void on_play();
    void on_pause(bool paused);
    void on_stop();
    void on_browse();
    void on_recording_stopped();
    void on_connected_changed();
    void show_progress();
    void say(const QString& text);

    StudioClient client_;
    const std::string path_;
    ConnectDialog* dialog_ = nullptr;
    QLabel* link_ = nullptr;
    QLineEdit* file_ = nullptr;
    QPushButton* connect_ = nullptr;
    QPushButton* record_ = nullptr;
    QPushButton* play_ = nullptr;
    QCheckBox* loop_ = nullptr;
    QPushButton* pause_ = nullptr;
    QPushButton* stop_ = nullptr;
    QLabel* time_ = nullptr;
    QLabel* frames_ = nullptr;
    QLabel* message_ = nullptr;
    bool playing_ = false;

    // Where a playback is, beside the recording's length, while it plays.
    void show_position();
    void on_finished();
    QTimer* position_timer_ = nullptr;
    QElapsedTimer played_;        // since the playback (re)started
    std::int64_t played_ms_ = 0;  // before the last pause
    std::int64_t length_ms_ = 0;
    std::int64_t length_frames_ = 0;
};

}  // namespace studio
