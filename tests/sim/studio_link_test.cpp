// The studio link: its messages, its bounded reader, the runtime's server with
// a stand-in runtime, and recording from and playing into the simulated runtime.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "nui/runtime_binding.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "recording/recording.h"
#include "recording/studio_link.h"
#include "runtimes/common/studio_server.h"
#include "runtimes/sim/sim_control.h"
#include "tests/support/studio_probe.h"
#include "tests/support/temp_dir.h"

namespace {

using studio_link::Kind;

// Each line goes in without its newline, as the line reader hands it out. An accepted line must
// also come back unchanged from format_message, which adds the newline.
TEST(StudioLinkMessages, ParseAcceptsTheRequestsAndRefusesTheRest) {
    struct Case {
        const char* line;
        bool ok;
        // Compared only for accepted lines; in a refused case the value is a filler.
        Kind kind;
    };
    // Matching is strict: a trailing blank ("stop "), capitals ("RECORD") or an extra word
    // ("record now") is enough to refuse a line. The number after hello must be whole and above 0.
    const Case cases[] = {
        {"hello 1", true, Kind::Hello},
        {"hello", false, Kind::Hello},
        {"hello x", false, Kind::Hello},
        {"hello 0", false, Kind::Hello},
        {"hello 1x", false, Kind::Hello},
        {"record", true, Kind::Record},
        {"record now", false, Kind::Record},
        {"play once", true, Kind::Play},
        {"play loop", true, Kind::Play},
        {"play", false, Kind::Play},
        {"play twice", false, Kind::Play},
        {"row 1,0", true, Kind::Row},
        {"row", false, Kind::Row},
        {"end", true, Kind::End},
        {"pause", true, Kind::Pause},
        {"stop ", false, Kind::Stop},
        {"ok", true, Kind::Ok},
        {"error bad", true, Kind::Error},
        {"", false, Kind::Ok},
        {"RECORD", false, Kind::Record},
        {"delete all", false, Kind::Ok},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto m = studio_link::parse_message(c.line, error);
        EXPECT_EQ(m.has_value(), c.ok) << c.line;
        if (m) {
            EXPECT_EQ(m->kind, c.kind) << c.line;
            EXPECT_EQ(studio_link::format_message(*m), std::string(c.line) + "\n");
        } else {
            EXPECT_FALSE(error.empty()) << c.line;
        }
    }
}

// Pieces may break anywhere in a line, since a stream socket keeps no message boundaries.
TEST(StudioLinkMessages, ReaderJoinsPiecesAndFailsOnLongOrBinaryLines) {
    studio_link::LineReader reader;
    reader.feed("hel", 3);
    std::string line;
    EXPECT_FALSE(reader.next(line));
    // Eight bytes that finish one line and begin the next: "hello 1" can be taken, while "rec"
    // stays behind as a partial line.
    reader.feed("lo 1\nrec", 8);
    ASSERT_TRUE(reader.next(line));
    EXPECT_EQ(line, "hello 1");
    EXPECT_FALSE(reader.next(line));
    EXPECT_TRUE(reader.partial());
    reader.feed("ord\n\n", 5);
    ASSERT_TRUE(reader.next(line));
    EXPECT_EQ(line, "record");
    ASSERT_TRUE(reader.next(line));
    // An empty line is still a line: next() returns true with empty text, and false only when no
    // complete line is waiting.
    EXPECT_EQ(line, "");
    EXPECT_FALSE(reader.failed());

    // Has no newline at all. The reader must fail once the limit is reached rather than store
    // bytes until a newline comes.
    const std::string too_long(studio_link::kMaxMessageBytes, 'a');
    // The explicit length of 7 keeps the zero byte and what follows it; built from the bare
    // literal, the string would end after "row ".
    const std::string binary = std::string("row \0x\n", 7);
    for (const std::string& bad : {too_long, binary}) {
        studio_link::LineReader r;
        r.feed(bad.data(), bad.size());
        EXPECT_TRUE(r.failed());
        r.feed("stop\n", 5);
        EXPECT_FALSE(r.next(line)) << "a failed stream yields nothing more";
    }
}

// A socket is trusted only in a folder of the user's that no one else may
// write in; otherwise another user could have put their own socket there.
TEST(StudioLinkFolder, OnlyAFolderOfTheUsersThatNoOneElseMayWriteInIsPrivate) {
    // The expected owner is an argument, so the foreign-folder case needs no second account:
    // asking for our own uid plus one makes our folder look like someone else's.
    const test_support::TempDir dir("posturion-link");
    const std::string socket = dir / "runtime.sock";
    const struct {
        mode_t mode;
        uid_t owner;
        const char* refusal;  // nullptr: private
    } cases[] = {
        {0700, ::geteuid(), nullptr},
        {0755, ::geteuid(), nullptr},
        {0770, ::geteuid(), "other users may write in the folder (mode 0770)"},
        {0702, ::geteuid(), "other users may write in the folder (mode 0702)"},
        {01777, ::geteuid(), "other users may write in the folder (mode 1777)"},
        {0700, ::geteuid() + 1, "the folder belongs to another user"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(::chmod(dir.path().c_str(), c.mode), 0);
        std::string error;
        // Takes the path of the socket but judges the folder that holds it; the socket itself need
        // not exist, and here it does not.
        EXPECT_EQ(studio_link::private_folder(socket, c.owner, error), c.refusal == nullptr) << c.mode;
        if (c.refusal) {
            EXPECT_NE(error.find(dir.path().string() + ": " + c.refusal), std::string::npos) << error;
        }
    }
    std::string error;
    // A folder that cannot be found counts as not private, and the error names it.
    EXPECT_FALSE(studio_link::private_folder(dir / "gone/runtime.sock", ::geteuid(), error));
    EXPECT_NE(error.find("gone"), std::string::npos) << error;
}

// A runtime stand-in that remembers what the studio asked of it. While held,
// its answer to hello waits, so a test can line up what the server sees next.
class FakeTarget final : public nuirt::StudioTarget {
public:
    // The server asks this while it answers hello, so a held target stops the server's thread
    // here. The predicate is checked again after each wakeup, so a spurious one does not let the
    // answer through.
    int sensor_count() override {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [&] { return !held_; });
        return 2;
    }
    // Call this before hello is sent; afterwards the answer may already have gone out.
    void hold() {
        const std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            const std::lock_guard lock(mutex_);
            held_ = false;
        }
        // Notified after the lock is given up, so the woken thread does not have to wait for it
        // again.
        released_.notify_all();
    }
    void set_recording(bool on) override { recording = on; }
    // Runs on the server's thread. The flag playing is set last, after the recording and the loop
    // mode are in place.
    void play(recording::Recording r, bool l) override {
        played = std::move(r);
        loop = l;
        playing = true;
    }
    void set_paused(bool p) override { paused = p; }
    void stop_playing() override { playing = false; }

    // Atomic because the server's thread writes them while the test reads them.
    std::atomic<bool> recording{false}, playing{false}, paused{false}, loop{false};
    // Not guarded by the mutex. Tests read it only after the "ok playing" reply has arrived, when
    // play() is done.
    recording::Recording played;

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
};

// A clock the test moves, read by the server's thread.
class TestClock final : public platform::Clock {
public:
    std::int64_t monotonic_ms() const override { return ms; }
    double now_datetime() const override { return 46000.0; }
    // Atomic, since the test sets it while the server's thread reads it.
    std::atomic<std::int64_t> ms{0};
};

// A blocking client: sends lines, reads replies line by line.
class Client {
public:
    explicit Client(const std::string& path) { fd_ = studio_link::connect_to(path, error_); }
    ~Client() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool connected() const { return fd_ >= 0; }
    // A failed ASSERT returns from send() only: the test is marked as failed but runs on.
    void send(const std::string& text) { ASSERT_TRUE(studio_link::write_all(fd_, text)); }
    // The next line, or "<closed>" when the runtime ended the connection.
    std::string line() {
        std::string l;
        // Lines already received are handed out before the socket is read again, so several
        // replies that arrive in one read come out one per call.
        while (!reader_.next(l)) {
            char buffer[4096];
            const ssize_t n = ::read(fd_, buffer, sizeof(buffer));
            // End of stream (0) and a read error (-1) both count as closed. A server that stays
            // silent with the connection open blocks the test here.
            if (n <= 0)
                return "<closed>";
            reader_.feed(buffer, static_cast<std::size_t>(n));
        }
        return l;
    }
    // Fits only when no earlier reply is still unread, because line() returns the oldest one.
    std::string ask(const std::string& text) {
        send(text);
        return line();
    }
    // Sends nothing more; the runtime reads the end of the stream.
    void finish_sending() { ::shutdown(fd_, SHUT_WR); }

private:
    int fd_ = -1;
    std::string error_;
    studio_link::LineReader reader_;
};

// The marker frame gives a single row that already ends in a newline, so the result is one
// complete row message.
std::string row_of(int sensor, int time_ms, float hip_x) {
    const recording::RecordedFrame f = test_support::marker_frame(sensor, time_ms, hip_x);
    std::string rows;
    recording::append_rows(rows, f);
    return "row " + rows;
}

TEST(StudioServer, SocketIsPrivateAndRefusesOtherUsers) {
    const test_support::TempDir dir("posturion-link");
    const std::string path = dir / "runtime.sock";
    FakeTarget target;
    {
        nuirt::StudioServer server(target, ::geteuid());
        std::string error;
        ASSERT_TRUE(server.open(path, error)) << error;
        struct stat st {};
        // lstat does not follow a symbolic link, so this examines what lies at the path itself.
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // A second runtime does not take over a socket someone listens on.
        nuirt::StudioServer second(target, ::geteuid());
        EXPECT_FALSE(second.open(path, error));
        EXPECT_NE(error.find("already listens"), std::string::npos) << error;
    }
    EXPECT_FALSE(std::filesystem::exists(path)) << "the socket goes with its server";

    // A server that admits only another user closes our connection unheard.
    nuirt::StudioServer strict(target, ::geteuid() + 1);
    std::string error;
    ASSERT_TRUE(strict.open(path, error)) << error;
    Client client(path);
    // The kernel completes the connection before the server looks at who is calling, so connecting
    // succeeds even for a user who is then turned away.
    ASSERT_TRUE(client.connected());
    client.send("hello 1\n");
    EXPECT_EQ(client.line(), "<closed>");
}

// A server on a fresh socket, serving our own user.
class ServedLink : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server.open(path, error)) << error;
    }
    // The order of these members matters: path is built from dir, and the server, declared last,
    // is destroyed first, while the target it calls and the folder of its socket still exist.
    const test_support::TempDir dir{"posturion-link"};
    const std::string path = dir / "runtime.sock";
    FakeTarget target;
    nuirt::StudioServer server{target, ::geteuid()};
};

TEST_F(ServedLink, MalformedMessagesAreRefusedAndTheLinkGoesOn) {
    {
        Client client(path);
        // rfind(text, 0) == 0 asks whether the reply starts with the text. Refusing a request
        // before hello keeps the connection open, as the next line relies on.
        EXPECT_EQ(client.ask("record\n").rfind("error say hello", 0), 0u);
        EXPECT_EQ(client.ask("hello 1\n"), "ok 1 sensors 2");
        EXPECT_EQ(client.ask("hello 2\n").rfind("error ", 0), 0u);
        for (const char* bad : {"bogus\n", "play sideways\n", "row 1,2,3\n", "pause\n", "ok\n"})
            EXPECT_EQ(client.ask(bad).rfind("error ", 0), 0u) << bad;
        // A bad recording is refused whole and nothing plays.
        client.send("play once\n" + row_of(1, 0, 0.5f) + "row 1,abc\n");
        EXPECT_EQ(client.ask("end\n").rfind("error recording:4:", 0), 0u);
        EXPECT_FALSE(target.playing);
        EXPECT_EQ(client.ask("status\n"), "ok idle");
        // A second studio is told why it cannot come in.
        Client other(path);
        EXPECT_EQ(other.line(), "error another studio is connected");
        // A line too long ends the connection.
        client.send(std::string(studio_link::kMaxMessageBytes + 10, 'x') + "\n");
        EXPECT_EQ(client.line().rfind("error a message is longer", 0), 0u);
        EXPECT_EQ(client.line(), "<closed>");
    }
    // The server still serves the next studio.
    Client again(path);
    EXPECT_EQ(again.ask("hello 1\n"), "ok 1 sensors 2");
}

// The runtime sees the first studio's end and the next one's connection at
// once: the next one is served, not told that another studio is connected.
TEST_F(ServedLink, AStudioThatConnectsRightAfterOneClosedIsServed) {
    // Holds the server inside its answer to the first hello. Meanwhile the first studio's end of
    // stream and the second connection both queue up, and release() lets the server meet them
    // together. It must come before first.line(), which would otherwise wait forever.
    target.hold();
    Client first(path);
    first.send("hello 1\n");
    first.finish_sending();
    Client next(path);
    next.send("hello 1\n");
    target.release();
    EXPECT_EQ(first.line(), "ok 1 sensors 2");
    EXPECT_EQ(next.line(), "ok 1 sensors 2");
}

// A connection that says nothing holds the link until the handshake's time is
// up, then it is dropped; a studio that said hello may stay idle.
TEST_F(ServedLink, AConnectionThatDoesNotSayHelloInTimeIsDropped) {
    const auto clock = std::make_shared<TestClock>();
    platform::Clock::set_instance(clock);
    // Its destructor also runs when the ASSERT below leaves the test early, so the test clock does
    // not stay installed for later tests.
    struct Restore {
        ~Restore() { platform::Clock::set_instance(nullptr); }
    } restore;
    // Each call opens a connection of its own, reads the refusal and closes it again.
    auto refused = [&] { return Client(path).line() == "error another studio is connected"; };
    Client silent(path);
    // Also a point of order: the refusal proves that the server has already taken in the silent
    // connection, at time 0. Moving the clock sooner could start its handshake time late.
    EXPECT_TRUE(refused()) << "the silent connection is served";
    clock->ms = studio_link::kHandshakeMs - 1;
    EXPECT_TRUE(refused()) << "and still holds the link";
    // The limit itself is already too late: at 1999 ms the silent connection still holds the link,
    // at 2000 ms it is dropped.
    clock->ms = studio_link::kHandshakeMs;
    Client next(path);
    ASSERT_EQ(next.ask("hello 1\n"), "ok 1 sensors 2");
    EXPECT_EQ(silent.line(), "error no hello within 2000 ms");
    EXPECT_EQ(silent.line(), "<closed>");
    clock->ms = 100 * studio_link::kHandshakeMs;
    EXPECT_TRUE(refused()) << "a studio that greeted keeps the link";
    EXPECT_EQ(next.ask("status\n"), "ok idle");
}

TEST_F(ServedLink, PlaysUntilStoppedOrTheStudioGoesAway) {
    {
        Client client(path);
        EXPECT_EQ(client.ask("hello 1\n"), "ok 1 sensors 2");
        client.send("play loop\n" + row_of(1, 0, 0.5f) + row_of(1, 33, 0.6f) + row_of(2, 0, 0.7f));
        EXPECT_EQ(client.ask("end\n"), "ok playing 3 frames");
        EXPECT_TRUE(target.playing);
        EXPECT_TRUE(target.loop);
        // Frames keep the order in which they were sent: sensor 2's frame at 0 ms stays third,
        // behind sensor 1's frame at 33 ms.
        ASSERT_EQ(target.played.frames.size(), 3u);
        EXPECT_EQ(target.played.frames[1].time_ms, 33);
        EXPECT_FLOAT_EQ(target.played.frames[2].skeletons.at(0).positions[0].x, 0.7f);
        EXPECT_EQ(client.ask("pause\n"), "ok paused");
        EXPECT_TRUE(target.paused);
        EXPECT_EQ(client.ask("resume\n"), "ok playing");
        EXPECT_FALSE(target.paused);
        EXPECT_EQ(client.ask("stop\n"), "ok stopped");
        EXPECT_FALSE(target.playing);

        client.send("play once\n" + row_of(1, 0, 0.5f));
        EXPECT_EQ(client.ask("end\n"), "ok playing 1 frames");
        // Recording and playing exclude each other, and the later request wins; the play message
        // below ends the recording in turn.
        EXPECT_EQ(client.ask("record\n"), "ok recording");
        EXPECT_FALSE(target.playing) << "recording ends the playback";
        EXPECT_TRUE(target.recording);
        client.send("play once\n" + row_of(1, 0, 0.5f));
        EXPECT_EQ(client.ask("end\n"), "ok playing 1 frames");
        EXPECT_FALSE(target.recording);
        // Gone in the middle of a message.
        client.send("play lo");
    }
    // No reply announces that the server has noticed the closed connection, so this polls for up
    // to 200 times 5 ms, about one second, and stops as soon as playback ends.
    for (int i = 0; i < 200 && target.playing; ++i)
        ::usleep(5000);
    EXPECT_FALSE(target.playing) << "a studio that goes away ends its playback";
}

std::string bin_dir() {
    // Without the variable, the folder is taken as ../bin beside the running test's own
    // executable, which /proc/self/exe points to on Linux.
    const char* dir = std::getenv("POSTURION_BIN_DIR");
    return dir ? std::string(dir) : std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/../bin";
}

TEST(StudioLinkOfTheSimulatedRuntime, RecordsItsFramesAndPlaysARecordingUntilStopped) {
    nui::RuntimeLibrary runtime;
    ASSERT_TRUE(runtime.carga_runtime(bin_dir() + "/" + nui::kSimRuntimeFileName).ok);
    sim::SimControl control(runtime.handle());
    // From here on time moves only through advance(), so the frames do not depend on how fast the
    // test runs.
    control.set_manual_time(true);
    ASSERT_EQ(control.load_config("[runtime]\nscenario = standing\nnoise = 0\n[sensor]\n"), "");
    const auto open = reinterpret_cast<PosturionStudioLinkOpenFn>(dlsym(runtime.handle(), kStudioLinkOpenExport));
    ASSERT_NE(open, nullptr);
    const test_support::TempDir dir("posturion-link");
    const std::string path = dir / "runtime.sock";
    // Returns null on success and otherwise the text of the error.
    const char* error = open(path.c_str());
    ASSERT_EQ(error, nullptr) << error;

    INuiSensor* sensor = nullptr;
    ASSERT_EQ(runtime.api().NuiCreateSensorByIndex(0, &sensor), S_OK);
    ASSERT_EQ(sensor->NuiInitialize(NUI_INITIALIZE_FLAG_USES_SKELETON), S_OK);
    const HANDLE event = platform::create_event();
    ASSERT_EQ(sensor->NuiSkeletonTrackingEnable(event, NUI_SKELETON_TRACKING_FLAG_SUPPRESS_NO_FRAME_DATA), S_OK);
    auto hip_x = [&] { return test_support::delivered_hip_x(sensor); };
    ASSERT_EQ(control.advance(100), S_OK);
    // Kept as the reference for the end of the test, when playback has stopped.
    const float own_x = hip_x();
    ASSERT_GT(own_x, -10.0f) << "the standing worker is tracked";

    Client client(path);
    ASSERT_EQ(client.ask("hello 1\n"), "ok 1 sensors 1");
    ASSERT_EQ(client.ask("record\n"), "ok recording");
    ASSERT_EQ(control.advance(1000), S_OK);
    client.send("stop\n");
    std::string text = recording::recording_preamble();
    // Rows come in ahead of the "ok stopped" reply. Each loses its four characters "row " and gets
    // back the newline that the reader took off, so with the preamble the text is a complete
    // recording. A closed connection ends the loop through the ASSERT, as "<closed>" is no row.
    for (std::string l = client.line(); l != "ok stopped"; l = client.line()) {
        ASSERT_EQ(l.rfind("row ", 0), 0u) << l;
        text += l.substr(4) + "\n";
    }
    const auto recorded = recording::parse_recording(text, "recorded");
    ASSERT_TRUE(recorded) << recorded.error.text();
    ASSERT_GE(recorded.value->frames.size(), 29u);
    // Times count from the first recorded frame, although the runtime had already run for 100 ms.
    EXPECT_EQ(recorded.value->frames.front().time_ms, 0);
    // At 30 frames per second they are about 33 ms apart, so 40 ms allows the last one to be a
    // frame early or late.
    EXPECT_NEAR(static_cast<double>(recorded.value->frames.back().time_ms), 1000.0, 40.0);
    EXPECT_EQ(recorded.value->frames.front().skeletons.at(0).tracking_state, NUI_SKELETON_TRACKED);

    // Playback time as stepped below: 100 ms shows the frame of 0 ms (1.25) and 500 ms the one of
    // 200 ms (1.5). The pause adds nothing, so 1600 ms more leads to 2100 ms (1.75).
    client.send("play loop\n" + row_of(1, 0, 1.25f) + row_of(1, 200, 1.5f) + row_of(1, 2000, 1.75f) +
                row_of(1, 2100, 1.75f));
    ASSERT_EQ(client.ask("end\n"), "ok playing 4 frames");
    ASSERT_EQ(control.advance(100), S_OK);
    EXPECT_FLOAT_EQ(hip_x(), 1.25f);
    ASSERT_EQ(control.advance(400), S_OK);
    EXPECT_FLOAT_EQ(hip_x(), 1.5f);
    // Paused, the runtime shows the same frame as time goes on.
    ASSERT_EQ(client.ask("pause\n"), "ok paused");
    ASSERT_EQ(control.advance(1000), S_OK);
    EXPECT_FLOAT_EQ(hip_x(), 1.5f);
    ASSERT_EQ(client.ask("resume\n"), "ok playing");
    ASSERT_EQ(control.advance(1600), S_OK);
    EXPECT_FLOAT_EQ(hip_x(), 1.75f);
    // The loop's period is the last frame's time and the gap before it.
    ASSERT_EQ(control.advance(200), S_OK);
    EXPECT_FLOAT_EQ(hip_x(), 1.25f) << "the loop came round";
    ASSERT_EQ(client.ask("stop\n"), "ok stopped");
    ASSERT_EQ(control.advance(100), S_OK);
    EXPECT_NEAR(hip_x(), own_x, 0.05f) << "stopped, the runtime is back on its own worker";
    sensor->NuiShutdown();
    sensor->Release();
    // Closed last, once the sensor that was given this event has been shut down and released.
    platform::close_event(event);
}

}  // namespace
