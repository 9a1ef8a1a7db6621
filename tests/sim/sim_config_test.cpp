/*
 * Checks how the simulator's configuration text is parsed, from both sides: texts that must be
 * refused with one exact message, and texts that must give certain settings, defaults and ordered
 * events. The text is passed as a string along with a file name, so the name matters only for the
 * messages. A parse result tests as true when it holds a value and otherwise carries an error,
 * which is why tests assert it before they dereference the value. Status words are also tried
 * directly, without a configuration around them.
 */
#include <gtest/gtest.h>

#include "runtimes/sim/sim_config.h"

namespace {

using sim::EventAction;
using sim::parse_sim_config;

struct BadConfig {
    const char* label;
    const char* text;
    int line;
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadConfig. The label then names the failing case, which otherwise shows only an index and raw
// bytes.
void PrintTo(const BadConfig& c, std::ostream* os) { *os << c.label; }

class ConfigError : public testing::TestWithParam<BadConfig> {};

TEST_P(ConfigError, NamesTheFileTheLineAndWhatIsWrong) {
    const BadConfig& c = GetParam();
    const auto config = parse_sim_config(c.text, "room.sim");
    EXPECT_FALSE(config);
    // The whole text is compared, so any change to a message's wording in the parser needs the
    // same change in the table. For fps_zero the expected text starts "room.sim:2: 'fps' must be".
    EXPECT_EQ(config.error.text(), "room.sim:" + std::to_string(c.line) + ": " + c.message);
    EXPECT_FALSE(config.value.has_value());  // no sensors or events from half a file
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConfigError,
    testing::Values(
        BadConfig{"key_outside_section", "fps = 30\n", 1,
                  "key 'fps' outside a section; start with [runtime] or [sensor]"},
        BadConfig{"unknown_section", "# room\n\n[camera]\n", 3,
                  "unknown section [camera]; expected [runtime], [sensor] or [events]"},
        BadConfig{"unclosed_header", "[sensor\n", 1, "a section header needs a closing ']'"},
        BadConfig{"fps_not_a_number", "[runtime]\nfps = fast\n", 2,
                  "'fps' must be a whole number from 1 to 30, not 'fast'"},
        BadConfig{"fps_past_a_real_sensor", "[runtime]\nfps = 31\n", 2,
                  "'fps' must be a whole number from 1 to 30, not '31'"},
        BadConfig{"fps_zero", "[runtime]\nfps = 0\n", 2, "'fps' must be a whole number from 1 to 30, not '0'"},
        BadConfig{"second_runtime", "[runtime]\n[runtime]\n", 2, "a second [runtime] section"},
        BadConfig{"tilt_out_of_range", "[sensor]\ntilt = 30\n", 2,
                  "'tilt' must be a whole number from -27 to 27, not '30'"},
        BadConfig{"key_twice", "[sensor]\ntilt = 1\ntilt = 2\n", 3, "'tilt' is given twice in this section"},
        BadConfig{"no_equals", "[sensor]\ntilt\n", 2, "expected 'key = value', got 'tilt'"},
        BadConfig{"unknown_key", "[sensor]\ncolour = red\n", 2,
                  "unknown key 'colour' in [sensor]; expected id, status, tilt, attached, color_pitch, "
                  "depth_pitch, position, height or heading"},
        BadConfig{"bad_status", "[sensor]\nstatus = broken\n", 2,
                  "status must be ready, not-ready, not-powered, not-connected, a result-code name or 0x-hex, "
                  "not 'broken'"},
        BadConfig{"bad_yes_no", "[sensor]\nattached = maybe\n", 2, "'attached' must be yes or no, not 'maybe'"},
        BadConfig{"bad_skeleton_source", "[runtime]\nskeletons = guessed\n", 2,
                  "'skeletons' must be truth or depth, not 'guessed'"},
        BadConfig{"bad_depth", "[runtime]\ndepth = perfect\n", 2, "'depth' must be sensor or exact, not 'perfect'"},
        BadConfig{"depth_pitch_too_small", "[sensor]\ndepth_pitch = 1000\n", 2,
                  "'depth_pitch' must be a whole number from 1280 to 16384, not '1000'"},
        BadConfig{"color_pitch_not_multiple_of_4", "[sensor]\ncolor_pitch = 2562\n", 2,
                  "'color_pitch' must be a multiple of 4, not '2562'"},
        BadConfig{"position_two_numbers", "[sensor]\nposition = 1 2\n", 2,
                  "'position' must be three numbers \"x y z\" in metres, not '1 2'"},
        BadConfig{"id_with_blank", "[sensor]\nid = Kinect A\n", 2,
                  "'id' must be one word without blanks, not 'Kinect A'"},
        BadConfig{"duplicate_id", "[sensor]\nid = A\n\n[sensor]\nid = A\n", 4,
                  "sensor id 'A' is already used by the [sensor] at line 1"},
        BadConfig{"default_id_taken", "[sensor]\nid = SIM-0002\n[sensor]\n", 3,
                  "sensor id 'SIM-0002' is already used by the [sensor] at line 1"},
        BadConfig{"event_unknown_sensor", "[sensor]\n[events]\nat 1 unplug GHOST\n", 3, "no sensor has the id 'GHOST'"},
        BadConfig{"event_bad_time", "[sensor]\n[events]\nat soon unplug SIM-0001\n", 3,
                  "the time must be seconds from 0, not 'soon'"},
        BadConfig{"status_event_without_status", "[sensor]\n[events]\nat 1 status SIM-0001\n", 3,
                  "a status event needs the new STATUS after the sensor id"},
        BadConfig{"event_extra_word", "[sensor]\n[events]\nat 1 unplug SIM-0001 now\n", 3,
                  "unexpected 'now' after the event"},
        BadConfig{"binary_value_escaped", "[sensor]\ntilt = 1\x01\x1b[2J\n", 2,
                  "'tilt' must be a whole number from -27 to 27, not '1\\x01\\x1b[2J'"},
        BadConfig{"long_value_cut", "[sensor]\nattached = yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy\n", 2,
                  "'attached' must be yes or no, not 'yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy...'"},
        BadConfig{"event_without_at", "[events]\nplug A\n", 2,
                  "expected 'at SECONDS plug|unplug|status ID [STATUS]', got 'plug A'"}));

// A text without sections is valid and means no sensors at all, unlike the built-in default below,
// which has one.
TEST(SimConfig, AnEmptyFileHasNoSensors) {
    const auto parsed = parse_sim_config("# nothing here\n", "empty.sim");
    ASSERT_TRUE(parsed) << parsed.error.text();
    // Refers into parsed, which must therefore outlive it.
    const sim::SimConfig& config = *parsed.value;
    EXPECT_TRUE(config.sensors.empty());
    EXPECT_EQ(config.runtime.fps, 30);
}

TEST(SimConfig, WithoutAConfigurationThereIsOneReadySensor) {
    const auto config = sim::default_sim_config();
    ASSERT_EQ(config.sensors.size(), 1u);
    EXPECT_EQ(config.sensors[0].id, "SIM-0001");
    EXPECT_EQ(config.sensors[0].status, S_OK);
    EXPECT_TRUE(config.sensors[0].attached);
    EXPECT_EQ(config.runtime.skeletons, sim::SkeletonSource::Truth);
    EXPECT_EQ(config.runtime.depth, sim::SimulatedDepth::Sensor);
}

// A section without an id is numbered by its place, so the third one becomes SIM-0003.
TEST(SimConfig, SensorsTakeDefaultsAndNumberedIdsInOrder) {
    const auto parsed = parse_sim_config("[sensor]\nstatus = ready\n[sensor]\nstatus = not-ready\n[sensor]\n", "a.sim");
    ASSERT_TRUE(parsed) << parsed.error.text();
    const sim::SimConfig& config = *parsed.value;
    ASSERT_EQ(config.sensors.size(), 3u);
    EXPECT_EQ(config.sensors[0].id, "SIM-0001");
    EXPECT_EQ(config.sensors[1].id, "SIM-0002");
    EXPECT_EQ(config.sensors[2].id, "SIM-0003");
    EXPECT_EQ(config.sensors[1].status, E_NUI_NOTREADY);
    // The third section is empty: it starts from the defaults again and does not inherit not-ready
    // from the one before.
    EXPECT_EQ(config.sensors[2].status, S_OK);
    EXPECT_EQ(config.sensors[2].tilt, 0);
    EXPECT_TRUE(config.sensors[2].attached);
    EXPECT_EQ(config.sensors[2].color_pitch, 2560);
    EXPECT_EQ(config.sensors[2].depth_pitch, 1280);
}

TEST(SimConfig, EveryKeyIsRead) {
    const auto parsed = parse_sim_config(R"(# two sensors facing each other
[runtime]
fps = 15
seed = 42
scenario = lifting boxes   # kept for the scripted worker
skeletons = Depth
depth = Exact
[sensor]
id = LEFT
status = 0x8301027F
tilt = -5
attached = no
color_pitch = 2600
depth_pitch = 1400
position = 1.5 1.1 -2
heading = 90

[sensor]
height = 0.6
)",
                                         "full.sim");
    ASSERT_TRUE(parsed) << parsed.error.text();
    const sim::SimConfig& config = *parsed.value;
    EXPECT_EQ(config.runtime.fps, 15);
    EXPECT_EQ(config.runtime.seed, 42u);
    // The trailing comment goes, and so do the blanks before its '#', while the blank inside the
    // value stays.
    EXPECT_EQ(config.runtime.scenario, "lifting boxes");
    // Written "Depth" in the text, and "Exact" below: these words are matched without regard to
    // case.
    EXPECT_EQ(config.runtime.skeletons, sim::SkeletonSource::Depth);
    EXPECT_EQ(config.runtime.depth, sim::SimulatedDepth::Exact);
    ASSERT_EQ(config.sensors.size(), 2u);
    const auto& s = config.sensors[0];
    EXPECT_EQ(s.id, "LEFT");
    EXPECT_EQ(s.status, E_NUI_NOTPOWERED);
    EXPECT_EQ(s.tilt, -5);
    EXPECT_FALSE(s.attached);
    EXPECT_EQ(s.color_pitch, 2600);
    EXPECT_EQ(s.depth_pitch, 1400);
    EXPECT_FLOAT_EQ(s.x, 1.5f);
    // The middle number of position is the height, the same field the height key sets for the
    // second sensor. "1.5 1.1 -2" gives x 1.5, height 1.1 and z -2.
    EXPECT_FLOAT_EQ(s.height, 1.1f);
    EXPECT_FLOAT_EQ(s.z, -2.0f);
    EXPECT_FLOAT_EQ(s.heading_deg, 90.0f);
    EXPECT_EQ(s.line, 8);
    EXPECT_FLOAT_EQ(config.sensors[1].height, 0.6f);
}

// The text gives the times 2, 0.5, 2 and 1.25; sorted they are 0.5, 1.25, 2 and 2. The sort must
// be stable, because swapping the two events at 2 s would leave SIM-0001 unplugged instead of
// plugged in.
TEST(SimConfig, EventsAreOrderedByTimeKeepingFileOrderForTies) {
    const auto parsed = parse_sim_config(R"([sensor]
[events]
at 2 unplug SIM-0001
at 0.5 plug EXTRA not-powered
at 2 plug SIM-0001
at 1.25 status EXTRA ready
)",
                                         "e.sim");
    ASSERT_TRUE(parsed) << parsed.error.text();
    const sim::SimConfig& config = *parsed.value;
    ASSERT_EQ(config.events.size(), 4u);
    // Seconds in the text become whole milliseconds: 0.5 gives 500 and 1.25 gives 1250.
    EXPECT_EQ(config.events[0].at_ms, 500);
    EXPECT_EQ(config.events[0].action, EventAction::Plug);
    // No [sensor] section has this id. A plug event may introduce a new sensor, whereas unplugging
    // an unknown id is refused, as with GHOST in the table.
    EXPECT_EQ(config.events[0].id, "EXTRA");
    EXPECT_EQ(config.events[0].status, E_NUI_NOTPOWERED);
    EXPECT_EQ(config.events[1].at_ms, 1250);
    EXPECT_EQ(config.events[1].action, EventAction::Status);
    EXPECT_EQ(config.events[1].status, S_OK);
    EXPECT_EQ(config.events[2].action, EventAction::Unplug);
    EXPECT_EQ(config.events[3].action, EventAction::Plug);
    // A plug event without a status leaves it empty, which stays distinct from an explicit ready
    // (S_OK).
    EXPECT_FALSE(config.events[3].status.has_value());
}

struct StatusName {
    const char* text;
    HRESULT code;
};

void PrintTo(const StatusName& s, std::ostream* os) { *os << s.text; }

class SensorStatusName : public testing::TestWithParam<StatusName> {};

TEST_P(SensorStatusName, ParsesToItsResultCode) {
    // The parser returns an optional. An empty one equals no code, so a refused text fails here
    // too.
    EXPECT_EQ(sim::parse_sensor_status(GetParam().text), GetParam().code);
}

// Covers the three spellings: short words in any case, result-code names, and hex, which is taken
// as the number itself, so 0x1 gives 1.
INSTANTIATE_TEST_SUITE_P(Table, SensorStatusName,
                         testing::Values(StatusName{"ready", S_OK}, StatusName{"not-ready", E_NUI_NOTREADY},
                                         StatusName{"Not-Powered", E_NUI_NOTPOWERED},
                                         StatusName{"not-connected", E_NUI_NOTCONNECTED},
                                         StatusName{"E_NUI_DEVICE_NOT_READY", E_NUI_DEVICE_NOT_READY},
                                         StatusName{"E_NUI_BADIINDEX", E_NUI_BADIINDEX}, StatusName{"0x1", 1},
                                         StatusName{"0x83010015", E_NUI_NOTREADY}));

// Hex needs its 0x and at least one digit, and must fit the 32 bits of an HRESULT: 0x123456789 has
// nine digits. Names must match whole, so neither "E_NUI" nor "ready!" passes.
TEST(SimConfig, StatusTextsThatAreNotStatusesAreRefused) {
    for (const char* text : {"", "0x", "0x123456789", "21", "E_NUI", "ready!"})
        EXPECT_FALSE(sim::parse_sensor_status(text).has_value()) << text;
}

}  // namespace
