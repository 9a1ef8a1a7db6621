/*
 * Checks the functions that turn result codes, registered commands, arguments and settings into
 * text or options. The larger tests walk a table in which a row holds an input and its expected
 * result, and a failed row prints its input. callback_estado and estado_pendiente are tested as a
 * pair, since the first stores what the second reads.
 */
#include <gtest/gtest.h>

#include "ui/auto_answer.h"

#include "app/device_status.h"
#include "app/kinect_studio.h"
#include "app/options.h"
#include "app/texto_resultado.h"

namespace {

TEST(TextoResultado, NamesEveryKnownCode) {
    const std::vector<std::pair<std::uint32_t, std::string>> cases = {
        {0x00000000u, "S_OK"},
        {0x00000015u, "E_NUI_DEVICE_NOT_READY"},
        {0x00000103u, "E_NUI_NO_MORE_ITEMS"},
        {0x0000048Fu, "E_NUI_DEVICE_NOT_CONNECTED"},
        {0x000004DFu, "E_NUI_ALREADY_INITIALIZED"},
        {0x8000000Au, "E_PENDING"},
        {0x80004001u, "E_NOTIMPL"},
        {0x80004002u, "E_NOINTERFACE"},
        {0x80004003u, "E_POINTER"},
        {0x80004004u, "E_ABORT"},
        {0x80004005u, "E_FAIL"},
        {0x8000FFFFu, "E_UNEXPECTED"},
        {0x80070005u, "E_ACCESSDENIED"},
        {0x80070006u, "E_HANDLE"},
        {0x8007000Eu, "E_OUTOFMEMORY"},
        {0x80070057u, "E_INVALIDARG"},
        {0x83010001u, "E_NUI_FRAME_NO_DATA"},
        {0x83010002u, "E_NUI_STREAM_NOT_ENABLED"},
        {0x83010003u, "E_NUI_IMAGE_STREAM_IN_USE"},
        {0x83010004u, "E_NUI_FRAME_LIMIT_EXCEEDED"},
        {0x83010005u, "E_NUI_FEATURE_NOT_INITIALIZED"},
        {0x8301000Du, "E_NUI_DATABASE_NOT_FOUND"},
        {0x8301000Eu, "E_NUI_DATABASE_VERSION_MISMATCH"},
        {0x83010014u, "E_NUI_NOTCONNECTED"},
        {0x83010015u, "E_NUI_NOTREADY"},
        {0x830100AAu, "E_NUI_SKELETAL_ENGINE_BUSY"},
        {0x8301027Fu, "E_NUI_NOTPOWERED"},
        {0x83010585u, "E_NUI_BADIINDEX:"},
    };
    // The table holds unsigned values and hr turns them into result codes, as those from
    // 0x80000000 up do not fit a signed 32-bit literal.
    for (const auto& [code, text] : cases)
        EXPECT_EQ(app::texto_resultado(hr(code)), text) << std::hex << code;
}

TEST(TextoResultado, OtherCodesBecomeEightUpperCaseHexDigits) {
    // Padded with zeros on the left to eight digits.
    EXPECT_EQ(app::texto_resultado(1), "00000001");
    EXPECT_EQ(app::texto_resultado(hr(0xDEADBEEFu)), "DEADBEEF");
    // The HRESULT form of a plain system error number has no name.
    EXPECT_EQ(app::texto_resultado(hr(0x80070015u)), "80070015");
    EXPECT_EQ(app::texto_resultado(hr(0xFFFFFFFFu)), "FFFFFFFF");
}

// The path is the command without its first character and then without its last six. For the first
// case these are the opening quote and the six characters from the closing quote to the end:
// quote, space, quote, percent sign, 1, quote. "abcdefgh" becomes "bcdefgh" and then "b".
TEST(KinectStudioPath, DerivedFromTheRegisteredCommand) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\"/opt/kinect/KinectStudio\" \"%1\"", "/opt/kinect/KinectStudio"},
        {"\"/opt/kinéct/Stüdio\" \"%1\"", "/opt/kinéct/Stüdio"},  // characters, not bytes
        {"", ""},
        {"x", ""},
        {"abcdef", "bcdef"},  // shorter than seven: only the first character goes
        {"abcdefg", ""},      // exactly six remain: all of them go
        {"abcdefgh", "b"},
    };
    for (const auto& [command, path] : cases)
        EXPECT_EQ(app::path_from_command(command), path) << command;
}

TEST(Options, ReadsRuntimeAndSimInBothSpellings) {
    const app::Options a = app::parse_options({"--runtime", "/lib/x.so", "--sim=/tmp/s.ini"});
    EXPECT_TRUE(a.error.empty());
    EXPECT_EQ(a.runtime, "/lib/x.so");
    EXPECT_EQ(a.sim, "/tmp/s.ini");
    // Values given before --version are still read.
    const app::Options b = app::parse_options({"--runtime=/lib/y.so", "--sim", "/tmp/t.ini", "--version"});
    EXPECT_EQ(b.runtime, "/lib/y.so");
    EXPECT_EQ(b.sim, "/tmp/t.ini");
    EXPECT_TRUE(b.version);
}

TEST(Options, AnswersTheFirstOfHelpAndVersionWhateverElseTheLineHolds) {
    struct Case {
        std::vector<std::string> args;
        bool help, version;
    };
    // The first of the two options in the line wins and the other flag stays false. An unknown
    // option before it, as in the second row, does not prevent the answer.
    const std::vector<Case> cases = {
        {{"-platform", "offscreen", "--help"}, true, false},
        {{"--frobnicate", "-v"}, false, true},
        {{"--version", "--help"}, false, true},
        {{"-h", "--version"}, true, false},
        {{"--runtime", "/lib/x.so"}, false, false},
    };
    for (const Case& c : cases) {
        const app::Options o = app::parse_options(c.args);
        EXPECT_EQ(o.help, c.help) << c.args.back();
        EXPECT_EQ(o.version, c.version) << c.args.back();
    }
}

TEST(Options, RejectsUnknownOptionsAndMissingValues) {
    EXPECT_EQ(app::parse_options({"--frobnicate"}).error, "unknown option: --frobnicate");
    EXPECT_EQ(app::parse_options({"--runtime"}).error, "--runtime needs a value");
}

TEST(CallbackEstado, StoresTheUniqueDeviceNameOnly) {
    // Only the third argument is stored, converted from wide characters; the status and the
    // instance name leave no trace.
    app::callback_estado(E_NUI_NOTCONNECTED, L"instance", L"USB\\VID_045E&PID_02AE\\A00", nullptr);
    EXPECT_EQ(app::estado_pendiente(), "USB\\VID_045E&PID_02AE\\A00");
    // A null name replaces the stored one with an empty text, so the name from the call before
    // does not linger.
    app::callback_estado(S_OK, L"other", nullptr, nullptr);
    EXPECT_EQ(app::estado_pendiente(), "");
}

}  // namespace

TEST(AutoAnswer, TakesYesOrNoInAnyCaseAndRefusesEverythingElse) {
    // valid and answer are separate: a null value is valid but gives no answer, while "No" is
    // valid and its answer is false. An empty text is not the same as null and is refused.
    const struct {
        const char* value;
        bool valid;
        std::optional<bool> answer;
    } cases[] = {
        {nullptr, true, std::nullopt}, {"yes", true, true},           {"YES", true, true},
        {"No", true, false},           {"no", true, false},           {"maybe", false, std::nullopt},
        {"", false, std::nullopt},     {"yes ", false, std::nullopt}, {"y", false, std::nullopt},
    };
    for (const auto& c : cases) {
        const ui::AutoAnswer a = ui::parse_auto_answer(c.value);
        EXPECT_EQ(a.valid, c.valid) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(a.answer, c.answer) << (c.value ? c.value : "(unset)");
    }
}
