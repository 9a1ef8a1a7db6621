/*
 * Logs each message, question or file request to standard error, adds it to the history, and only
 * then decides whether a box is needed. Scripted replies are looked up first, and a modal box is
 * built only when there is none. Queues, installed answer and history sit in one shared State
 * without a lock, so calls belong on the GUI thread; error_if_failed brings its late report there
 * through the event loop.
 */
#include "ui/dialog_service.h"

#include "ui/auto_answer.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ui {

namespace {

// automatic counts only while automatic_installed is true; otherwise the environment variable is
// asked.
struct State {
    std::deque<bool> queued;
    std::optional<bool> automatic;
    bool automatic_installed = false;
    std::vector<DialogService::Record> history;
    std::deque<QString> file_names;
};

State& state() {
    static State s;
    return s;
}

// Read anew on each call. A value that is neither yes nor no gives no answer here, just like an
// unset variable.
std::optional<bool> environment_answer() { return parse_auto_answer(std::getenv("POSTURION_AUTO_ANSWER")).answer; }

// Keeps one message to one line, so "a\r\nb" is written as "a b". The flush puts it out before a
// box can block.
void write_line(const QString& text) {
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.remove(QLatin1Char('\r'));
    const QByteArray bytes = line.toLocal8Bit();
    std::fprintf(stderr, "%s\n", bytes.constData());
    std::fflush(stderr);
}

QMessageBox::Icon box_icon(DialogService::Kind kind) {
    switch (kind) {
    case DialogService::Kind::Information: return QMessageBox::Information;
    case DialogService::Kind::Warning: return QMessageBox::Warning;
    case DialogService::Kind::Error: return QMessageBox::Critical;
    case DialogService::Kind::Question: return QMessageBox::Question;
    case DialogService::Kind::File: return QMessageBox::NoIcon;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

void DialogService::information(QWidget* parent, const QString& text, const QString& caption) {
    show(Kind::Information, parent, text, caption);
}

void DialogService::warning(QWidget* parent, const QString& text, const QString& caption) {
    show(Kind::Warning, parent, text, caption);
}

void DialogService::error(QWidget* parent, const QString& text, const QString& caption) {
    show(Kind::Error, parent, text, caption);
}

// Status 0 does nothing, and neither does a failure reported once the application object is gone.
// The guard is tested inside the queued call, just before use, since parent may be destroyed
// between the two.
std::function<void(int status)> DialogService::error_if_failed(QWidget* parent, const QString& text) {
    QPointer<QWidget> guard(parent);
    return [guard, text](int status) {
        if (status == 0 || !QCoreApplication::instance())
            return;
        // Queued to the application object, which outlives every window: the
        // status comes on the waiting thread, and parent may go meanwhile.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, text] {
                if (guard)
                    error(guard.data(), text);
            },
            Qt::QueuedConnection);
    };
}

bool DialogService::question(QWidget* parent, const QString& text, Kind icon, const QString& caption) {
    write_line(text);
    state().history.push_back({Kind::Question, text});
    // Tests whether there is an answer, not what it is: a scripted No enters here too and returns
    // false.
    if (const auto answer = scripted_answer())
        return *answer;
    QMessageBox box(box_icon(icon), caption.isEmpty() ? QGuiApplication::applicationDisplayName() : caption, text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    // Any result but Yes counts as No.
    return box.exec() == QMessageBox::Yes;
}

bool DialogService::show(Kind kind, QWidget* parent, const QString& text, const QString& caption) {
    write_line(text);
    state().history.push_back({kind, text});
    // The queue is tested first so that scripted_answer, which removes what it returns, is not
    // reached while answers wait. A message shown between two questions therefore uses up neither
    // answer.
    if (!state().queued.empty() || scripted_answer().has_value())
        return true;
    QMessageBox box(box_icon(kind), caption.isEmpty() ? QGuiApplication::applicationDisplayName() : caption, text,
                    QMessageBox::Ok, parent);
    box.exec();
    return true;
}

QString DialogService::file_name(QWidget* parent, const FileDialog& dialog, const QString& start) {
    write_line(dialog.title);
    state().history.push_back({Kind::File, dialog.title});
    State& s = state();
    // A queued empty name is returned as it is and reads as a cancel.
    if (!s.file_names.empty()) {
        QString name = s.file_names.front();
        s.file_names.pop_front();
        return name;
    }
    // Looks at the same sources as scripted_answer without calling it, which would take an answer
    // meant for a question. Even an automatic yes cancels here, as it names no file.
    if (s.automatic_installed || !s.queued.empty() || environment_answer().has_value())
        return {};
    QFileDialog box(parent, dialog.title, start, dialog.filter);
    box.setDefaultSuffix(dialog.default_suffix);
    box.setAcceptMode(dialog.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    box.setFileMode(dialog.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty())
        return {};
    return box.selectedFiles().front();
}

void DialogService::queue_file_names(std::initializer_list<QString> names) {
    state().file_names.insert(state().file_names.end(), names.begin(), names.end());
}

// After queue_answers({true, false}) the first question gets Yes, the second No, and the third
// falls through to the automatic answer.
std::optional<bool> DialogService::scripted_answer() {
    State& s = state();
    if (!s.queued.empty()) {
        const bool answer = s.queued.front();
        s.queued.pop_front();
        return answer;
    }
    if (s.automatic_installed)
        return s.automatic;
    return environment_answer();
}

void DialogService::queue_answers(std::initializer_list<bool> answers) {
    state().queued.insert(state().queued.end(), answers.begin(), answers.end());
}

// An empty answer uninstalls the automatic one and hands the choice back to the environment
// variable.
void DialogService::set_automatic_answer(std::optional<bool> answer) {
    state().automatic = answer;
    state().automatic_installed = answer.has_value();
}

// Refers to the live list: later messages extend it and clear_history empties it, so copy what
// must be kept.
const std::vector<DialogService::Record>& DialogService::history() { return state().history; }

void DialogService::clear_history() { state().history.clear(); }

}  // namespace ui
