#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/output_files.h"
#include "tests/support/temp_dir.h"
#include "tracker/core/nui_config.h"

using namespace tracker;

namespace {

// Binary mode keeps the CR LF pairs, which the comparisons depend on. If the file cannot be opened
// the result is empty and the comparisons fail.
std::string golden_defaults() {
    std::ifstream in(POSTURION_SHIPPED_CONFIG, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The defaults' lines with some replaced, joined by CR LF.
std::string file_with(const std::vector<std::pair<int, std::string>>& replaced, const std::string& mesh = "") {
    std::vector<std::string> lines = {"-1", "0", "-1", "0", "-1", "-1", "5", "5", "5", "5", "4", "175",
                                      "1",  "5", "0",  "0", "0",  "0",  "0", "0", "0", "7", "0"};
    for (const auto& [line, text] : replaced)
        lines[static_cast<std::size_t>(line - 1)] = text;
    std::string out;
    for (const std::string& l : lines)
        out += l + "\r\n";
    return out + mesh + "\r\n";
}

// The shipped conf.nui is the golden file of the defaults.
TEST(NuiConfig, DefaultsSavedWithoutTheEnvironmentMatchTheGoldenFile) {
    NuiSettings s = nui_defaults();
    s.mesh_file = "/home/ergo/room.ply";
    EXPECT_EQ(write_nui(s, false), golden_defaults());
    EXPECT_EQ(write_nui(s, true),
              golden_defaults().substr(0, golden_defaults().size() - 2) + "/home/ergo/room.ply\r\n");
}

TEST(NuiConfig, LoadsConvertingAndClampingEachLine) {
    // loaded is the number held in memory and saved its text when written again. Booleans differ
    // between the two: 1 in memory is "-1" in the file.
    struct Case {
        int line;
        std::string text;
        int loaded;
        std::string saved;
    };
    const std::vector<Case> cases = {
        {7, "25", 10, "10"},           {1, "True", 1, "-1"}, {1, "false", 0, "0"},   {2, "1", 1, "-1"},
        {2, "2.5", 1, "-1"},           {3, "0", 0, "0"},     {12, "50", 100, "100"}, {13, "0", 1, "1"},
        {15, "-5000", -1000, "-1000"}, {21, "11", 10, "10"}, {22, " -7 ", -7, "-7"}, {23, "+3", 3, "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.line) + " '" + c.text + "'");
        NuiSettings start = nui_defaults();
        const NuiLoad load = read_nui(file_with({{c.line, c.text}}), start, "t.nui");
        ASSERT_FALSE(load.error) << load.error->text();
        EXPECT_EQ(load.lines_applied, kNuiValueLines);
        EXPECT_EQ(load.settings.values[static_cast<std::size_t>(c.line - 1)], c.loaded);
        const std::string saved = write_nui(load.settings, false);
        // Comparing the whole text also proves that the other 22 lines survived the round trip.
        EXPECT_EQ(saved, file_with({{c.line, c.saved}}));
    }
}

TEST(NuiConfig, LineTwentyFourIsTheMeshFileAndAnEmptyOneClearsIt) {
    // Starting with an old path tells a cleared path from one that was merely never set.
    NuiSettings start = nui_defaults();
    start.mesh_file = "/old/room.ply";
    const NuiLoad cleared = read_nui(file_with({}), start, "t.nui");
    EXPECT_TRUE(cleared.mesh_line_read);
    EXPECT_EQ(cleared.settings.mesh_file, "");

    EXPECT_EQ(read_nui(file_with({}, "/plant/cell 3.ply"), start, "t.nui").settings.mesh_file, "/plant/cell 3.ply");
    // Written elsewhere in a Western code page, the path still loads.
    EXPECT_EQ(read_nui(file_with({}, "C:\\Taller\\m\xe1quina.ply"), start, "t.nui").settings.mesh_file,
              "C:\\Taller\\m\xc3\xa1quina.ply");
    // Bytes that are already UTF-8 stay as they are, whereas the lone \xe1 above became \xc3\xa1.
    // The literal is split because the b after \xa1 would otherwise be read as another hex digit.
    EXPECT_EQ(read_nui(file_with({}, "/f\xc3\xa1"
                                     "brica.ply"),
                       start, "t.nui")
                  .settings.mesh_file,
              "/f\xc3\xa1"
              "brica.ply");
    // LF-only files and a file that stops after line 23 load too.
    std::string lf = file_with({{4, "-1"}});
    std::erase(lf, '\r');
    EXPECT_EQ(read_nui(lf, start, "t.nui").settings.values[kMixed], 1);
    const std::string short_file = file_with({}).substr(0, file_with({}).size() - 2);
    EXPECT_FALSE(read_nui(short_file, start, "t.nui").error);
}

TEST(NuiConfig, AFailingLineKeepsTheLinesBeforeItAndTheRestAsTheyWere) {
    NuiSettings start = nui_defaults();
    // These differ from the defaults of 5 and 175 that file_with writes, so a kept value can be
    // told from a loaded one.
    start.values[kSmoothing] = 2;
    start.values[kSkeletonHeight] = 190;
    start.mesh_file = "/old/room.ply";
    struct Case {
        std::string text;
        int applied;
        int smoothing;  // line 7 as it stands after the load
        std::string message;
    };
    const std::vector<Case> cases = {
        {file_with({{7, "9"}, {12, "tall"}}), 11, 9, "t.nui:12: 'tall' is not a valid integer value"},
        {file_with({{3, "yes"}}), 2, 2, "t.nui:3: 'yes' is not a valid boolean value"},
        {file_with({{10, "99999999999"}}), 9, 5, "t.nui:10: '99999999999' is not a valid integer value"},
        {"-1\r\n0\r\n-1\r\n0\r\n-1\r\n-1\r\n9\r\n", 7, 9,
         "t.nui:8: '' is not a valid integer value (the file ends before this line)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const NuiLoad load = read_nui(c.text, start, "t.nui");
        ASSERT_TRUE(load.error);
        EXPECT_EQ(load.error->text(), c.message);
        EXPECT_EQ(load.lines_applied, c.applied);
        EXPECT_FALSE(load.mesh_line_read);
        EXPECT_EQ(load.settings.mesh_file, "/old/room.ply");
        EXPECT_EQ(load.settings.values[kSkeletonHeight], 190);
        EXPECT_EQ(load.settings.values[kSmoothing], c.smoothing);
    }
}

TEST(NuiConfig, SavesAndReadsFilesAndReportsWhatCannotBeOpened) {
    const test_support::TempDir temp("posturion-nui");
    const std::filesystem::path& dir = temp.path();
    NuiSettings s = nui_defaults();
    s.values[kRotY] = 45;
    s.mesh_file = "/plant/cell.ply";
    int asked = 0;
    ASSERT_TRUE(save_nui_file(dir / "a.nui", s, [&] { return ++asked > 0; }));
    EXPECT_EQ(asked, 1);
    // Read back onto the defaults, so the rotation and the mesh path can only have come from the
    // file.
    const NuiLoad back = read_nui_file(dir / "a.nui", nui_defaults());
    ASSERT_FALSE(back.error);
    EXPECT_EQ(back.settings, s);

    const platform::Status refused = save_nui_file(dir / "missing" / "b.nui", s, [&] { return ++asked > 0; });
    ASSERT_FALSE(refused);
    EXPECT_EQ(asked, 1);  // nothing is asked when the file cannot be created
    EXPECT_NE(refused.error().text().find("missing/b.nui: the folder"), std::string::npos) << refused.error().text();

    const NuiLoad missing = read_nui_file(dir / "none.nui", s);
    ASSERT_TRUE(missing.error);
    EXPECT_NE(missing.error->text().find("none.nui: cannot open the configuration file"), std::string::npos);
    EXPECT_EQ(missing.settings, s);
}

// A save never follows what has the file's name: a FIFO would block it (the
// test holds the FIFO open for reading so that a save that follows it goes
// through and is seen), a link would overwrite the file it points to.
TEST(NuiConfig, SavingOntoAFifoALinkOrAFolderIsRefusedAndAsksNothing) {
    const test_support::TempDir temp("posturion-nui");
    const std::filesystem::path& dir = temp.path();
    test_support::write_text(dir / "kept.nui", "kept");
    ASSERT_EQ(::mkfifo((dir / "fifo.nui").c_str(), 0644), 0);
    // O_NONBLOCK lets this open return at once although nobody has the FIFO open for writing.
    const int reader = ::open((dir / "fifo.nui").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::filesystem::create_symlink(dir / "kept.nui", dir / "link.nui");
    std::filesystem::create_directory(dir / "folder.nui");
    const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"fifo.nui", "is not a regular file"}, {"link.nui", "is a symbolic link"}, {"folder.nui", "is a folder"}};
    for (const auto& c : cases) {
        int asked = 0;
        const platform::Status st = save_nui_file(dir / c.name, nui_defaults(), [&] { return ++asked > 0; });
        ASSERT_FALSE(st) << c.name;
        EXPECT_NE(st.error().text().find(std::string(c.name) + ": " + c.message), std::string::npos)
            << st.error().text();
        EXPECT_EQ(asked, 0) << c.name;
    }
    char byte = 0;
    // Zero means that no writer has the FIFO open, -1 that there is nothing to read yet; a
    // positive result would mean that the save wrote into it.
    EXPECT_LE(::read(reader, &byte, 1), 0);
    ::close(reader);
    EXPECT_EQ(test_support::read_text(dir / "kept.nui"), "kept");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.nui"));
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo.nui"));
}

TEST(NuiConfig, ASaveThatCannotBeWrittenWholeKeepsTheOldFile) {
    const test_support::TempDir temp("posturion-nui");
    const std::filesystem::path file = temp.path() / "conf.nui";
    test_support::write_text(file, golden_defaults());
    NuiSettings s = nui_defaults();
    s.values[kSmoothing] = 9;
    platform::set_write_failure_for_testing([&](const std::filesystem::path& target) { return target == file; });
    const platform::Status st = save_nui_file(file, s, [] { return false; });
    // Cleared before the assertions, because a failing ASSERT returns at once and would leave the
    // hook holding a reference to the destroyed file variable.
    platform::set_write_failure_for_testing(nullptr);
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().text().find("conf.nui: cannot write the file"), std::string::npos) << st.error().text();
    EXPECT_EQ(test_support::read_text(file), golden_defaults());
    // Only conf.nui may remain: a failed save leaves no partial or temporary file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), {}), 1);
}

}  // namespace
