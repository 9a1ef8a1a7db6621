// The outputs of one run, written so that nothing is lost or overwritten: all
// are checked before any is written, each goes to a temporary file (or folder)
// beside it, and all are renamed into place only when the whole run succeeded.
// SIGINT and SIGTERM remove the temporaries before the program stops.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/file_error.h"

namespace platform {

class OutputFiles {
public:
    OutputFiles() = default;
    // Removes the temporary files and folders of a run that did not commit.
    ~OutputFiles();
    OutputFiles(const OutputFiles&) = delete;
    OutputFiles& operator=(const OutputFiles&) = delete;

    // A file the run reads: no output may be it.
    void add_input(const std::filesystem::path& input);
    // Declares an output before anything is written. Fails, naming the file,
    // when it is an input or another output (by resolved path or inode), when
    // its folder does not exist or is not writable, or when something that is
    // not a regular file (a folder, a symbolic link, a device) has its name.
    Status add(const std::filesystem::path& target);
    // Declares a folder the run fills, by the same rules, except that its name
    // must be free or an empty folder (which the new one replaces).
    Status add_folder(const std::filesystem::path& target);
    bool declared(const std::filesystem::path& target) const;
    // Opens a declared output's temporary file for writing as the run goes;
    // null, with the reason in error, when it cannot be created.
    std::ostream* open(const std::filesystem::path& target, Status& error);
    // Creates a declared folder's temporary folder and gives its path, to be
    // filled; empty, with the reason in error, when it cannot be created.
    std::filesystem::path open_folder(const std::filesystem::path& target, Status& error);
    // Closes what open or open_folder gave and checks that it reached the disk.
    Status close(const std::filesystem::path& target);
    // Writes a declared output's content to its temporary file.
    Status write(const std::filesystem::path& target, const std::function<Status(std::ostream&)>& fill);
    Status write(const std::filesystem::path& target, const std::string& content);
    // Renames every written output into place, in the order declared.
    Status commit();

private:
    struct Output {
        std::filesystem::path target;
        std::filesystem::path temporary;
        std::unique_ptr<std::ofstream> stream;  // while open
        bool folder = false;
        bool written = false;
        int slot = -1;  // in the table the signal handler cleans
    };
    Status declare(const std::filesystem::path& target, bool folder);
    Output* find(const std::filesystem::path& target);
    void discard(Output& o);
    Status fail(Output& o, Status st);

    std::vector<std::filesystem::path> inputs_;
    std::vector<Output> outputs_;
};

// Whether two paths name one file: the same existing file (a hard link, a
// linked folder), or the same place once the folder is resolved, so that "x",
// "./x" and "/abs/x" are one file whether or not it exists yet.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// One output on its own, with the same rules.
Status write_output_file(const std::filesystem::path& target, const std::function<Status(std::ostream&)>& fill,
                         const std::vector<std::filesystem::path>& inputs = {});

// Test seam for a full disk: while set, a write to a target for which it
// returns true fails after its bytes were written, as when the disk fills up.
void set_write_failure_for_testing(std::function<bool(const std::filesystem::path& target)> fails);

}  // namespace platform
