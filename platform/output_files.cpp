#include "platform/output_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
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

// Temporary files and folders a signal handler removes: fixed storage, so that
// the handler only reads memory and makes system calls.
constexpr std::size_t kSlots = 32;
constexpr std::size_t kPathMax = 4096;
std::array<std::array<char, kPathMax>, kSlots> g_paths{};
std::array<std::atomic<bool>, kSlots> g_folder{};
std::array<std::atomic<int>, kSlots> g_state{};  // 0 free, 1 being filled, 2 to remove on a signal
struct sigaction g_previous_int {};
struct sigaction g_previous_term {};

// Empties and removes a folder with system calls alone (no allocation, no
// locks), so that a signal handler may run it. The directory is read again
// while a pass removes something, as entries removed while it is read may
// hide others, at most kMaxPasses times in case another thread still fills
// it; folders nest at most kMaxDepth deep, and what is deeper stays.
constexpr int kMaxDepth = 8;
constexpr int kMaxPasses = 8;
bool remove_tree(int parent, const char* name, int depth) {
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    alignas(struct dirent64) char buffer[2048];
    bool removed = true;
    for (int pass = 0; removed && pass < kMaxPasses; ++pass) {
        removed = false;
        ::lseek(fd, 0, SEEK_SET);
        for (ssize_t n; (n = ::getdents64(fd, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
                at += entry->d_reclen;
                const char* e = entry->d_name;
                if (e[0] == '.' && (e[1] == 0 || (e[1] == '.' && e[2] == 0)))
                    continue;
                if (::unlinkat(fd, e, 0) == 0 ||
                    (errno == EISDIR && depth < kMaxDepth && remove_tree(fd, e, depth + 1)))
                    removed = true;
            }
        }
    }
    ::close(fd);
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

extern "C" void remove_temporaries_and_stop(int sig) {
    for (std::size_t i = 0; i < kSlots; ++i)
        if (g_state[i].load() == 2) {
            if (g_folder[i].load())
                remove_tree(AT_FDCWD, g_paths[i].data(), 0);
            else
                ::unlink(g_paths[i].data());
        }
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
        ::sigaddset(&act.sa_mask, SIGINT);
        ::sigaddset(&act.sa_mask, SIGTERM);
        for (auto [sig, previous] : {std::pair{SIGINT, &g_previous_int}, std::pair{SIGTERM, &g_previous_term}}) {
            struct sigaction old {};
            if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_DFL && !(old.sa_flags & SA_SIGINFO)) {
                *previous = old;
                ::sigaction(sig, &act, nullptr);
            }
        }
    });
}

// SIGINT and SIGTERM wait while a temporary is made and entered in the table.
struct SignalsHeld {
    sigset_t previous{};
    SignalsHeld() {
        sigset_t held;
        ::sigemptyset(&held);
        ::sigaddset(&held, SIGINT);
        ::sigaddset(&held, SIGTERM);
        ::pthread_sigmask(SIG_BLOCK, &held, &previous);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
};

// The path is kept absolute: the program may change its folder meanwhile.
int take_slot(const fs::path& path, bool folder) {
    std::error_code ec;
    const std::string s = fs::absolute(path, ec).string();
    if (ec || s.size() >= kPathMax)
        return -1;
    for (std::size_t i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (g_state[i].compare_exchange_strong(expected, 1)) {
            std::memcpy(g_paths[i].data(), s.c_str(), s.size() + 1);
            g_folder[i].store(folder);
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

// The place a path names: its folder resolved (symbolic links, "." and "..",
// as the system follows them) and its own name as given. A missing name
// cannot be resolved, and its relative form must not stay relative.
fs::path resolved(const fs::path& p) {
    std::error_code ec;
    fs::path full = fs::absolute(p, ec);
    if (ec)
        return p.lexically_normal();
    if (!full.has_filename())
        full = full.parent_path();  // "dir/" names dir
    const fs::path name = full.filename();
    if (name == "." || name == "..") {
        fs::path r = fs::weakly_canonical(full, ec);
        return ec ? full.lexically_normal() : r;
    }
    fs::path folder = fs::weakly_canonical(full.parent_path(), ec);
    if (ec)
        folder = full.parent_path().lexically_normal();
    return folder / name;
}

Status failure(const fs::path& target, std::string why) {
    return Status::fail(FileError{target.string(), 0, 0, std::move(why)});
}

// What, if anything, has target's name and may not be replaced: anything but
// a regular file, or for a folder output anything but an empty folder.
std::optional<std::string> not_replaceable(const fs::path& target, bool folder) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0)
        return std::nullopt;
    if (S_ISLNK(st.st_mode))
        return "is a symbolic link; refusing to replace it";
    if (folder) {
        std::error_code ec;
        if (!S_ISDIR(st.st_mode))
            return "is not a folder; an output folder must be new or empty";
        if (!fs::is_empty(target, ec))
            return "is not empty; an output folder must be new or empty, so that nothing in it is overwritten";
        return std::nullopt;
    }
    if (S_ISDIR(st.st_mode))
        return "is a folder";
    if (!S_ISREG(st.st_mode))
        return "is not a regular file; refusing to replace it";
    return std::nullopt;
}

// Nothing when what path names (a file or a folder) reached the disk, else why not.
std::optional<std::string> flush_to_disk(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    const std::string why = std::strerror(errno);
    if (fd >= 0)
        ::close(fd);
    if (!synced)
        return why;
    return std::nullopt;
}

// A unique name beside target: a stale one from a killed run is never taken for ours.
std::string temporary_name(const fs::path& target) {
    return (folder_of(target) / ("." + target.filename().string() + ".partial-XXXXXX")).string();
}

}  // namespace

// equivalent recognises hard links and other spellings of existing files. Where it cannot tell
// because a file is missing, the resolved paths decide: out/a.csv and out/../out/a.csv match
// before either exists.
bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) || resolved(a) == resolved(b);
}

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

Status OutputFiles::add(const fs::path& target) { return declare(target, false); }

Status OutputFiles::add_folder(const fs::path& target) { return declare(target, true); }

Status OutputFiles::declare(const fs::path& target, bool folder) {
    if (target.empty() || target.filename().empty() || target.filename() == "." || target.filename() == "..")
        return failure(target, folder ? "an output folder needs a name" : "an output needs a file name");
    for (const fs::path& in : inputs_)
        if (same_file(in, target))
            return failure(target, "would overwrite an input of this run");
    if (declared(target))
        return failure(target, "is given for two outputs of this run");
    if (auto why = not_replaceable(target, folder))
        return failure(target, *why);
    const fs::path parent = folder_of(target);
    std::error_code ec;
    if (!fs::exists(parent, ec))
        return failure(target, "the folder " + parent.string() + " does not exist");
    if (!fs::is_directory(parent, ec))
        return failure(target, parent.string() + " is not a folder");
    if (::access(parent.c_str(), W_OK | X_OK) != 0)
        return failure(target, "the folder is not writable");
    Output& o = outputs_.emplace_back();
    o.target = target;
    o.folder = folder;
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

void OutputFiles::discard(Output& o) {
    o.stream.reset();
    std::error_code ec;
    if (!o.temporary.empty() && o.folder)
        fs::remove_all(o.temporary, ec);
    else if (!o.temporary.empty())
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
    if (!o || o->folder) {
        error = failure(target, "an output written without being declared");
        return nullptr;
    }
    discard(*o);
    install_handlers();
    std::string name = temporary_name(target);
    int fd = -1;
    {
        const SignalsHeld held;
        fd = ::mkstemp(name.data());
        if (fd >= 0) {
            o->temporary = name;
            o->slot = take_slot(o->temporary, false);
        }
    }
    if (fd < 0) {
        error = failure(target, std::string("cannot create a file in the folder: ") + std::strerror(errno));
        return nullptr;
    }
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

fs::path OutputFiles::open_folder(const fs::path& target, Status& error) {
    Output* o = find(target);
    if (!o || !o->folder) {
        error = failure(target, "an output folder filled without being declared");
        return {};
    }
    discard(*o);
    install_handlers();
    std::string name = temporary_name(target);
    bool made = false;
    {
        const SignalsHeld held;
        made = ::mkdtemp(name.data()) != nullptr;
        if (made) {
            o->temporary = name;
            o->slot = take_slot(o->temporary, true);
        }
    }
    if (!made) {
        error = failure(target, std::string("cannot create a folder beside it: ") + std::strerror(errno));
        return {};
    }
    ::chmod(name.c_str(), 0755);
    error = Status::ok();
    return o->temporary;
}

Status OutputFiles::close(const fs::path& target) {
    Output* o = find(target);
    if (o && o->folder && !o->temporary.empty()) {
        // Its files were checked by whoever wrote them; their names must reach the disk.
        if (auto why = flush_to_disk(o->temporary))
            return fail(*o, Status::fail("cannot flush the folder to disk: " + *why));
        o->written = true;
        return Status::ok();
    }
    if (!o || !o->stream)
        return failure(target, "an output closed without being open");
    o->stream->close();
    const bool failed = o->stream->fail() || (write_failure() && write_failure()(o->target));
    o->stream.reset();
    if (failed)
        return fail(*o, Status::fail("cannot write the file (disk full or file too large?)"));
    if (auto why = flush_to_disk(o->temporary))
        return fail(*o, Status::fail("cannot flush the file to disk: " + *why));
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

Status OutputFiles::commit() {
    for (const Output& o : outputs_)
        if (!o.written)
            return failure(o.target, "was not written");
    for (Output& o : outputs_) {
        // Checked again: something may have taken the name since add.
        if (auto why = not_replaceable(o.target, o.folder))
            return failure(o.target, *why);
        std::error_code ec;
        // rename replaces an empty folder as it replaces a file.
        fs::rename(o.temporary, o.target, ec);
        if (ec)
            return failure(o.target, "cannot replace the file: " + ec.message());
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
