/*
 * Builds the studio's main window and its connection dialog, and ties their buttons to one
 * StudioClient that both share. Button clicks become client commands, and the client's signals
 * come back to update the texts, save a finished recording or end a playback. Whether a recording
 * runs is asked of the client, while playing_ is kept here; on_connected_changed derives the state
 * of the controls from both and has to run after either changes. The position shown during
 * playback is worked out from a local clock, not reported by the runtime.
 */
#include "studio/studio_window.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/output_files.h"
#include "ui/dialog_service.h"
#include "ui/theme.h"

namespace studio {
namespace {

QPushButton* make_button(const QString& text, const char* name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

QLabel* make_label(const QString& text, const char* name, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    // Reasons and file paths can be long; wrapping lets them take more lines instead of widening
    // the window.
    l->setWordWrap(true);
    return l;
}

// Minutes, seconds and tenths, cut off rather than rounded: 83456 ms is 834 tenths, shown as
// 01:23.4. Minutes are not folded into hours, so 100 minutes shows as 100:00.0.
QString running_time(std::int64_t ms) {
    const std::int64_t tenths = ms / 100;
    return QStringLiteral("%1:%2.%3")
        .arg(tenths / 600, 2, 10, QLatin1Char('0'))
        .arg((tenths / 10) % 60, 2, 10, QLatin1Char('0'))
        .arg(tenths % 10);
}

}  // namespace

ConnectDialog::ConnectDialog(StudioClient& client, std::string socket_path, QWidget* parent)
    : QDialog(parent), client_(client), path_(std::move(socket_path)) {
    setObjectName(QStringLiteral("connect_dialog"));
    setWindowTitle(QString::fromLatin1(kConnectDialogTitle));
    setModal(true);
    // Growing when a reason is added; the sentences wide enough not to wrap word by word.
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    auto* text = make_label(QStringLiteral("Connect to the sensor runtime of the running Posturion NUI application."),
                            "connect_text", this);
    text->setMinimumWidth(380);
    layout->addWidget(text);
    message_ = make_label(QString(), "connect_message", this);
    layout->addWidget(message_);
    auto* buttons = new QDialogButtonBox(this);
    auto* connect_button = buttons->addButton(QStringLiteral("Connect"), QDialogButtonBox::AcceptRole);
    connect_button->setObjectName(QStringLiteral("connect_button"));
    connect_button->setDefault(true);
    auto* close_button = buttons->addButton(QStringLiteral("Not now"), QDialogButtonBox::RejectRole);
    close_button->setObjectName(QStringLiteral("not_now_button"));
    // With auto-default off, giving this button the focus does not make it the default, so Enter
    // still connects.
    close_button->setAutoDefault(false);
    layout->addWidget(buttons);
    connect(connect_button, &QPushButton::clicked, this, &ConnectDialog::connect_now);
    connect(close_button, &QPushButton::clicked, this, &QDialog::reject);
}

void ConnectDialog::connect_now() {
    // Enter may come again and again while the dialog closes: connecting twice does nothing.
    if (client_.connected()) {
        accept();
        return;
    }
    QString error;
    if (client_.connect_to(path_, error)) {
        accept();
        return;
    }
    // The dialog stays open with the reason, so the user can start the application and press
    // Connect again.
    message_->setText(error);
    adjustSize();
}

StudioWindow::StudioWindow(std::string socket_path, QWidget* parent)
    : QMainWindow(parent), path_(std::move(socket_path)) {
    ui::use_dark_theme();
    setPalette(ui::dark_palette());
    setObjectName(QStringLiteral("studio_window"));
    setWindowTitle(QString::fromLatin1(kMainWindowTitle));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    link_ = make_label(QString(), "link_status", central);
    connect_ = make_button(QStringLiteral("Connect..."), "connect_again_button", central);
    layout->addWidget(link_);
    layout->addWidget(connect_);

    layout->addWidget(new QLabel(QStringLiteral("Recording file"), central));
    auto* file_row = new QHBoxLayout;
    file_ = new QLineEdit(QDir::home().filePath(QStringLiteral("posturion-recording.csv")), central);
    file_->setObjectName(QStringLiteral("file_edit"));
    auto* browse = make_button(QStringLiteral("..."), "browse_button", central);
    browse->setMaximumWidth(36);
    file_row->addWidget(file_);
    file_row->addWidget(browse);
    layout->addLayout(file_row);

    // Two rows, so that the window fits a narrow strip beside the application.
    auto* capture = new QHBoxLayout;
    auto* playback = new QHBoxLayout;
    record_ = make_button(QStringLiteral("Record"), "record_button", central);
    stop_ = make_button(QStringLiteral("Stop"), "stop_button", central);
    play_ = make_button(QStringLiteral("Play"), "play_button", central);
    pause_ = make_button(QStringLiteral("Pause"), "pause_button", central);
    pause_->setCheckable(true);
    capture->addWidget(record_);
    capture->addWidget(stop_);
    playback->addWidget(play_);
    playback->addWidget(pause_);
    layout->addLayout(capture);
    layout->addLayout(playback);
    loop_ = new QCheckBox(QStringLiteral("Loop"), central);
    loop_->setObjectName(QStringLiteral("loop_check"));
    layout->addWidget(loop_);

    auto* counters = new QHBoxLayout;
    time_ = make_label(running_time(0), "record_time", central);
    frames_ = make_label(QStringLiteral("0 frames"), "record_frames", central);
    counters->addWidget(time_);
    counters->addWidget(frames_);
    layout->addLayout(counters);
    message_ = make_label(QString(), "message_label", central);
    layout->addWidget(message_);
    layout->addStretch(1);
    setCentralWidget(central);
    resize(300, 300);

    // The dialog keeps a reference to client_, so both windows see the same link.
    dialog_ = new ConnectDialog(client_, path_, this);
    // finished comes after accepting as well as after rejecting, so the controls are brought up to
    // date whichever way the dialog closes.
    connect(dialog_, &QDialog::finished, this, [this] { on_connected_changed(); });
    connect(connect_, &QPushButton::clicked, dialog_, &QDialog::open);
    connect(browse, &QPushButton::clicked, this, &StudioWindow::on_browse);
    connect(record_, &QPushButton::clicked, this, &StudioWindow::on_record);
    connect(play_, &QPushButton::clicked, this, &StudioWindow::on_play);
    connect(pause_, &QPushButton::toggled, this, &StudioWindow::on_pause);
    connect(stop_, &QPushButton::clicked, this, &StudioWindow::on_stop);
    connect(&client_, &StudioClient::progress, this, &StudioWindow::show_progress);
    connect(&client_, &StudioClient::recording_stopped, this, &StudioWindow::on_recording_stopped);
    connect(&client_, &StudioClient::failed, this, &StudioWindow::say);
    connect(&client_, &StudioClient::playback_finished, this, &StudioWindow::on_finished);
    position_timer_ = new QTimer(this);
    position_timer_->setObjectName(QStringLiteral("position_timer"));
    // 100 ms matches the tenths of a second that running_time shows.
    position_timer_->setInterval(100);
    connect(position_timer_, &QTimer::timeout, this, &StudioWindow::show_position);
    connect(&client_, &StudioClient::disconnected, this, [this] {
        // playing_ is cleared first, because on_connected_changed would otherwise still count the
        // lost playback as busy.
        playing_ = false;
        position_timer_->stop();
        on_connected_changed();
    });
    // Sets the first state of the controls; it uses the widgets directly, so it must come after
    // all of them have been created.
    on_connected_changed();
}

void StudioWindow::start() {
    show();
    // The dialog is opened from the event loop, which main enters only after this call, so the
    // window is shown before the dialog comes up over it.
    QTimer::singleShot(0, dialog_, &QDialog::open);
}

void StudioWindow::on_connected_changed() {
    const bool on = client_.connected();
    // Not connected says why only when a connection failed or ended: before
    // the first try, or after "Not now", an application may well be listening.
    const QString why = client_.last_error();
    link_->setText(on              ? QStringLiteral("Connected to Posturion NUI (%1 sensors)").arg(client_.sensors())
                   : why.isEmpty() ? QStringLiteral("Not connected.")
                                   : QStringLiteral("Not connected. %1").arg(why));
    connect_->setVisible(!on);
    // A recording counts as busy until the runtime confirms its end, so Record and Play stay
    // disabled for a moment after Stop.
    const bool busy = client_.recording() || playing_;
    record_->setEnabled(on && !busy);
    play_->setEnabled(on && !busy);
    pause_->setEnabled(on && playing_);
    stop_->setEnabled(on && busy);
    // The runtime gets the loop choice once, when playback starts, while show_position reads the
    // box each time. Locking it keeps the two in agreement.
    loop_->setEnabled(!busy);
    if (!playing_ && pause_->isChecked()) {
        // The button returns to unpaused for the next playback; the blocker keeps this change from
        // being taken for a user's click on Pause.
        const QSignalBlocker block(pause_);
        pause_->setChecked(false);
    }
}

void StudioWindow::say(const QString& text) { message_->setText(text); }

void StudioWindow::on_browse() {
    const QString chosen = ui::DialogService::file_name(
        this,
        {QStringLiteral("Recording file"), QStringLiteral("Skeleton recording (*.csv)"), QStringLiteral("csv"), true},
        file_->text());
    // An empty name means no file was chosen, and the present one stays.
    if (!chosen.isEmpty())
        file_->setText(chosen);
}

void StudioWindow::on_record() {
    // Comes first because it clears the client's counters, which show_progress then displays as
    // zero.
    client_.record();
    show_progress();
    say(QStringLiteral("Recording..."));
    on_connected_changed();
}

void StudioWindow::show_progress() {
    // The time is the time stamp of the latest recorded frame, not the time since Record was
    // pressed, so it stands still while no frames arrive.
    time_->setText(running_time(client_.recorded_ms()));
    frames_->setText(QStringLiteral("%1 frames").arg(client_.recorded_frames()));
}

// Reached when the runtime confirms a stop, when it ends the recording with an error, and when the
// link is lost. In each case the rows received so far are saved.
void StudioWindow::on_recording_stopped() {
    show_progress();
    // The name is read now, not when recording began, so a name edited meanwhile is the one used.
    const QString path = file_->text();
    // Through the output helper: written beside the file and put in its place
    // when whole, never into a FIFO, a link or a folder of that name.
    const platform::Status st = platform::write_output_file(path.toStdString(), [&](std::ostream& out) {
        out << client_.recorded_text();
        return platform::Status::ok();
    });
    if (!st) {
        ui::DialogService::error(this, QStringLiteral("%1: the recording cannot be written: %2")
                                           .arg(path, QString::fromStdString(st.error().text())));
        say(QStringLiteral("The recording was not saved."));
    } else {
        say(QStringLiteral("Saved %1 frames to %2").arg(client_.recorded_frames()).arg(path));
    }
    on_connected_changed();
}

void StudioWindow::on_play() {
    const auto loaded = recording::load_recording(file_->text().toStdString());
    if (!loaded) {
        ui::DialogService::error(this, QString::fromStdString(loaded.error.text()));
        return;
    }
    QString error;
    // The whole recording is handed over before any playback state is set, so a failure leaves the
    // window as it was, apart from the message.
    if (!client_.play(*loaded.value, loop_->isChecked(), error)) {
        say(error);
        return;
    }
    playing_ = true;
    length_frames_ = static_cast<std::int64_t>(loaded.value->frames.size());
    length_ms_ = 0;
    // The length is the largest time stamp, so the frames need not be in order of time. A
    // recording without frames has length 0.
    for (const recording::RecordedFrame& f : loaded.value->frames)
        length_ms_ = std::max(length_ms_, f.time_ms);
    played_ms_ = 0;
    played_.start();
    position_timer_->start();
    show_position();
    say(QStringLiteral("Playing %1%2")
            .arg(file_->text(), loop_->isChecked() ? QStringLiteral(" in a loop") : QString()));
    on_connected_changed();
}

// Time is gathered in pieces: after 3 s of playing, a pause of any length and 2 s more, played_ms_
// holds 3000 and played_ adds 2000. The early return ignores a toggle when nothing plays.
void StudioWindow::on_pause(bool paused) {
    if (!playing_)
        return;
    client_.pause(paused);
    if (paused) {
        played_ms_ += played_.elapsed();
        // An invalid clock counts as zero in show_position, so the position stands still although
        // the timer keeps ticking.
        played_.invalidate();
    } else {
        played_.start();
    }
    show_position();
    say(paused ? QStringLiteral("Paused") : QStringLiteral("Playing"));
}

void StudioWindow::show_position() {
    std::int64_t at = played_ms_ + (played_.isValid() ? played_.elapsed() : 0);
    // In a loop the position wraps just past the last frame: with a length of 4000, 4000 is still
    // shown as the end, 4001 becomes 0 and 9000 becomes 998. Played once, it stops at the length,
    // even if the runtime takes longer to report the end.
    at = loop_->isChecked() && length_ms_ > 0 ? at % (length_ms_ + 1) : std::min(at, length_ms_);
    time_->setText(QStringLiteral("%1 / %2").arg(running_time(at), running_time(length_ms_)));
    frames_->setText(QStringLiteral("%1 frames").arg(length_frames_));
}

void StudioWindow::on_finished() {
    // After Stop or a lost link the playback has already been ended here, and a late report must
    // not overwrite the message.
    if (!playing_)
        return;
    playing_ = false;
    position_timer_->stop();
    played_.invalidate();
    // The local clock may be short of the end when the report arrives; setting the full length
    // makes the display finish exactly there.
    played_ms_ = length_ms_;
    show_position();
    say(QStringLiteral("Finished: the application is back on its own sensors."));
    on_connected_changed();
}

void StudioWindow::on_stop() {
    client_.stop();
    position_timer_->stop();
    // A playback ends here at once, without waiting for the reply. A recording does not: its last
    // rows are still coming, and on_recording_stopped saves it and writes the message once the
    // runtime has confirmed.
    if (playing_) {
        playing_ = false;
        say(QStringLiteral("Stopped: the application is back on its own sensors."));
    }
    on_connected_changed();
}

}  // namespace studio
