/*
 * Writes a run's output files so that the targets stay untouched until commit: each is filled
 * under a temporary name in its target's folder, flushed to disk and then renamed into place.
 * Inputs are declared first, since add compares a target only with those already known; then come
 * add, write (or open and close) and finally commit. Failed outputs lose their temporary at once,
 * uncommitted ones in the destructor. A fixed table of temporary names is shared with a signal
 * handler, which unlinks them on SIGINT or SIGTERM.
 */
#include "platform/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

namespace {

// Temporary files a signal handler removes: fixed storage, so that the
// handler only reads memory and calls unlink.
constexpr std::size_t kSlots = 32;
constexpr std::size_t kPathMax = 4096;
std::array<std::array<char, kPathMax>, kSlots> g_paths{};
std::array<std::atomic<int>, kSlots> g_state{};  // 0 free, 1 being filled, 2 to remove on a signal
struct sigaction g_previous_int {};
struct sigaction g_previous_term {};

// It is installed only over the default action, so restoring that and raising again ends the
// process by the signal itself, once the handler returns. A slot in state 1 is passed over because
// its path may be half copied.
extern "C" void remove_temporaries_and_stop(int sig) {
    for (std::size_t i = 0; i < kSlots; ++i)
        if (g_state[i].load() == 2)
            ::unlink(g_paths[i].data());
    ::sigaction(sig, sig == SIGINT ? &g_previous_int : &g_previous_term, nullptr);
    ::raise(sig);
}

// Takes over SIGINT and SIGTERM only where nobody else handles them.
void install_handlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction act {};
        act.sa_handler = remove_temporaries_and_stop;
        ::sigemptyset(&act.sa_mask);
        for (auto [sig, previous] : {std::pair{SIGINT, &g_previous_int}, std::pair{SIGTERM, &g_previous_term}}) {
            struct sigaction old {};
            // An ignored signal also counts as taken and stays ignored.
            if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_DFL && !(old.sa_flags & SA_SIGINFO)) {
                *previous = old;
                ::sigaction(sig, &act, nullptr);
            }
        }
    });
}

int take_slot(const fs::path& path) {
    const std::string s = path.string();
    // The terminating zero needs a place too, so the longest path that fits has 4095 characters.
    if (s.size() >= kPathMax)
        return -1;
    for (std::size_t i = 0; i < kSlots; ++i) {
        int expected = 0;
        // The exchange claims the slot against other threads. State 2 is set only after the whole
        // path is copied, so the handler does not read a partial name.
        if (g_state[i].compare_exchange_strong(expected, 1)) {
            std::memcpy(g_paths[i].data(), s.c_str(), s.size() + 1);
            g_state[i].store(2);
            return static_cast<int>(i);
        }
    }
    return -1;  // more than the table holds: still removed on failure, not on a signal
}

void free_slot(int slot) {
    if (slot >= 0)
        g_state[static_cast<std::size_t>(slot)].store(0);
}

std::function<bool(const fs::path&)>& write_failure() {
    static std::function<bool(const fs::path&)> fails;
    return fails;
}

fs::path folder_of(const fs::path& target) { return target.has_parent_path() ? target.parent_path() : fs::path("."); }

// weakly_canonical resolves the part of the path that exists and keeps the rest, so a target not
// yet created can be compared too.
fs::path resolved(const fs::path& p) {
    std::error_code ec;
    fs::path r = fs::weakly_canonical(p, ec);
    return ec ? fs::absolute(p, ec).lexically_normal() : r;
}

// equivalent recognises hard links and other spellings of existing files. Where it cannot tell
// because a file is missing, the resolved paths decide: out/a.csv and out/../out/a.csv match
// before either exists.
bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) || resolved(a) == resolved(b);
}

Status failure(const fs::path& target, std::string why) {
    return Status::fail(FileError{target.string(), 0, 0, std::move(why)});
}

// What, if anything, has target's name and may not be replaced.
std::optional<std::string> not_replaceable(const fs::path& target) {
    // lstat examines the name itself, where stat would follow a link and hide it.
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0)
        return std::nullopt;
    if (S_ISLNK(st.st_mode))
        return "is a symbolic link; refusing to replace it";
    if (S_ISDIR(st.st_mode))
        return "is a folder";
    if (!S_ISREG(st.st_mode))
        return "is not a regular file; refusing to replace it";
    return std::nullopt;
}

}  // namespace

OutputFiles::~OutputFiles() {
    for (Output& o : outputs_)
        discard(o);
}

void OutputFiles::add_input(const fs::path& input) { inputs_.push_back(input); }

bool OutputFiles::declared(const fs::path& target) const {
    for (const Output& o : outputs_)
        if (same_file(o.target, target))
            return true;
    return false;
}

Status OutputFiles::add(const fs::path& target) {
    if (target.empty() || target.filename().empty())
        return failure(target, "an output needs a file name");
    for (const fs::path& in : inputs_)
        if (same_file(in, target))
            return failure(target, "would overwrite an input of this run");
    if (declared(target))
        return failure(target, "is given for two outputs of this run");
    if (auto why = not_replaceable(target))
        return failure(target, *why);
    const fs::path folder = folder_of(target);
    std::error_code ec;
    if (!fs::exists(folder, ec))
        return failure(target, "the folder " + folder.string() + " does not exist");
    if (!fs::is_directory(folder, ec))
        return failure(target, folder.string() + " is not a folder");
    // Creating the temporary and renaming it both need rights on the folder, not on the target
    // file.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return failure(target, "the folder is not writable");
    outputs_.emplace_back().target = target;
    return Status::ok();
}

// The exact spelling is tried on all outputs first, as that needs no file-system access.
OutputFiles::Output* OutputFiles::find(const fs::path& target) {
    for (Output& o : outputs_)
        if (o.target == target)
            return &o;
    for (Output& o : outputs_)
        if (same_file(o.target, target))
            return &o;
    return nullptr;
}

// Puts the output back to its state before open, and may be called repeatedly. The slot is freed
// after the unlink, so a signal in between still finds the name.
void OutputFiles::discard(Output& o) {
    o.stream.reset();
    if (!o.temporary.empty())
        ::unlink(o.temporary.c_str());
    free_slot(o.slot);
    o.temporary.clear();
    o.written = false;
    o.slot = -1;
}

// st must be a failure, since error() has nothing to return for a success.
Status OutputFiles::fail(Output& o, Status st) {
    discard(o);
    FileError e = st.error();
    if (e.file.empty())
        e.file = o.target.string();
    return Status::fail(std::move(e));
}

std::ostream* OutputFiles::open(const fs::path& target, Status& error) {
    Output* o = find(target);
    if (!o) {
        error = failure(target, "an output written without being declared");
        return nullptr;
    }
    // Opening an output again drops its earlier temporary and starts afresh.
    discard(*o);
    install_handlers();
    // A unique name: a stale one from a killed run is never taken for ours.
    std::string name = (folder_of(target) / ("." + target.filename().string() + ".partial-XXXXXX")).string();
    // mkstemp creates the file and fills in the X's in place, so name then holds the real path.
    // Being in the target's folder keeps the later rename within one file system.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = failure(target, std::string("cannot create a file in the folder: ") + std::strerror(errno));
        return nullptr;
    }
    o->temporary = name;
    o->slot = take_slot(o->temporary);
    ::fchmod(fd, 0644);
    ::close(fd);
    o->stream = std::make_unique<std::ofstream>(o->temporary, std::ios::binary | std::ios::trunc);
    if (!*o->stream) {
        error = fail(*o, Status::fail("cannot open the temporary file"));
        return nullptr;
    }
    error = Status::ok();
    return o->stream.get();
}

Status OutputFiles::close(const fs::path& target) {
    Output* o = find(target);
    if (!o || !o->stream)
        return failure(target, "an output closed without being open");
    // Closing flushes the last buffered bytes, so a full disk may show only here; fail() is
    // therefore read afterwards.
    o->stream->close();
    const bool failed = o->stream->fail() || (write_failure() && write_failure()(o->target));
    o->stream.reset();
    if (failed)
        return fail(*o, Status::fail("cannot write the file (disk full or file too large?)"));
    // fsync needs a descriptor, which the stream does not offer, so the file is opened once more.
    const int sync_fd = ::open(o->temporary.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = sync_fd >= 0 && ::fsync(sync_fd) == 0;
    // Copied before ::close, which may change errno.
    const std::string why = std::strerror(errno);
    if (sync_fd >= 0)
        ::close(sync_fd);
    if (!synced)
        return fail(*o, Status::fail("cannot flush the file to disk: " + why));
    o->written = true;
    return Status::ok();
}

Status OutputFiles::write(const fs::path& target, const std::function<Status(std::ostream&)>& fill) {
    Status st = Status::ok();
    std::ostream* out = open(target, st);
    if (!out)
        return st;
    Output& o = *find(target);
    try {
        st = fill(*out);
    } catch (const std::exception& e) {
        st = Status::fail(std::string("cannot produce the file: ") + e.what());
    }
    if (!st)
        return fail(o, st);
    return close(target);
}

Status OutputFiles::write(const fs::path& target, const std::string& content) {
    // The lambda can report success regardless: a failed write stays recorded in the stream, and
    // close turns it into an error.
    return write(target, [&](std::ostream& out) {
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        return Status::ok();
    });
}

// All outputs are checked before the first rename, so a missing one leaves every target as it was.
// The renames then go one by one: if the third of four fails, the first two stay in place and the
// destructor removes the other two temporaries.
Status OutputFiles::commit() {
    for (const Output& o : outputs_)
        if (!o.written)
            return failure(o.target, "was not written");
    for (Output& o : outputs_) {
        // Checked again: something may have taken the name since add.
        if (auto why = not_replaceable(o.target))
            return failure(o.target, *why);
        std::error_code ec;
        fs::rename(o.temporary, o.target, ec);
        if (ec)
            return failure(o.target, "cannot replace the file: " + ec.message());
        // Freed only after the rename: until then a signal must still remove the temporary, and
        // unlinking a name already moved does nothing.
        free_slot(o.slot);
        o.temporary.clear();
        o.written = false;
        o.slot = -1;
    }
    return Status::ok();
}

// An early return destroys outputs, which removes any temporary.
Status write_output_file(const fs::path& target, const std::function<Status(std::ostream&)>& fill,
                         const std::vector<fs::path>& inputs) {
    OutputFiles outputs;
    for (const fs::path& in : inputs)
        outputs.add_input(in);
    if (Status st = outputs.add(target); !st)
        return st;
    if (Status st = outputs.write(target, fill); !st)
        return st;
    return outputs.commit();
}

void set_write_failure_for_testing(std::function<bool(const fs::path&)> fails) { write_failure() = std::move(fails); }

}  // namespace platform
