// Every modal message and question of the application goes through here, so
// that each one also leaves a line on standard error and so that unattended
// runs (POSTURION_AUTO_ANSWER=yes|no) and tests never block on a box.
#pragma once

#include <QString>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace ui {

class DialogService {
public:
    enum class Kind { Information, Warning, Error, Question, File };

    struct Record {
        Kind kind;
        QString text;
    };

    // An empty caption uses the application's display name.
    static void information(QWidget* parent, const QString& text, const QString& caption = {});
    static void warning(QWidget* parent, const QString& text, const QString& caption = {});
    static void error(QWidget* parent, const QString& text, const QString& caption = {});
    // Yes/No question; true for Yes. `icon` is the box's icon (some questions
    // are asked with the information icon).
    static bool question(QWidget* parent, const QString& text, Kind icon = Kind::Question, const QString& caption = {});

    // For a program that ends later on a thread of its own (a document's
    // viewer): given its exit status, shows text as an error over parent on
    // parent's thread when the status is a failure, unless parent is gone.
    static std::function<void(int status)> error_if_failed(QWidget* parent, const QString& text);

    // A file dialog. Save dialogs ask before overwriting an existing file; open
    // dialogs accept only an existing file in an existing folder. Neither adds
    // to the recent-documents list.
    struct FileDialog {
        QString title;
        QString filter;  // "Configuration file (*.nui)"
        QString default_suffix;
        bool save = false;
    };
    // The chosen path, or empty when cancelled. Scripted runs take a queued
    // name (empty cancels), else cancel without showing a dialog.
    static QString file_name(QWidget* parent, const FileDialog& dialog, const QString& start = {});
    static void queue_file_names(std::initializer_list<QString> names);

    // Test seams. Queued answers are taken first, one per question; then the
    // automatic answer (installed, else POSTURION_AUTO_ANSWER). While either
    // applies, no box is shown and plain messages count as acknowledged.
    static void queue_answers(std::initializer_list<bool> answers);
    static void set_automatic_answer(std::optional<bool> answer);
    // Every message and question shown so far, oldest first.
    static const std::vector<Record>& history();
    static void clear_history();

private:
    static std::optional<bool> scripted_answer();
    static bool show(Kind kind, QWidget* parent, const QString& text, const QString& caption);
};

}  // namespace ui
