/*
 * Supplies the built-in simulation scripts as text compiled into the program. Each script is a raw
 * string literal: a scenario name, a description, then persons whose postures, walks and absences
 * follow line by line in playing order. The constants feed one table, and the accessor at the end
 * hands out a view of it, so nothing is parsed or checked here. The owas= values read
 * trunk-arms-legs and state what the joint angles on the same line should show, so angles and code
 * have to be changed together.
 */
#include "runtimes/sim/worker/builtin_scenarios.h"

namespace sim {
namespace {

// The worker stands 3 m in front of the default sensor (at the origin, 0.8 m
// high, looking along -z) and faces it. Every held posture names the OWAS code
// it shows under the default thresholds.

constexpr std::string_view kWorkCycle = R"(# A work cycle of about two minutes through every OWAS position.
scenario work-cycle
description A two-minute work cycle through every OWAS trunk, arms and legs position; a bystander crosses behind.

person worker height=1.75 x=0 z=-3.0 heading=0
posture upright hold=8 owas=1-1-2 l_shoulder_abduction=6 r_shoulder_abduction=6 l_elbow=10 r_elbow=10
posture reach-forward transition=1.5 hold=7 owas=2-1-2 trunk_flexion=45 l_shoulder_flexion=60 r_shoulder_flexion=60 l_elbow=20 r_elbow=20
posture twist-to-side transition=1.5 hold=7 owas=3-1-2 trunk_torsion=35 r_shoulder_flexion=45 r_elbow=40 l_shoulder_abduction=8 l_elbow=10
posture lean-sideways transition=1.5 hold=6 owas=3-1-2 trunk_lateral=28 l_shoulder_flexion=20 l_elbow=30 r_shoulder_abduction=10 r_elbow=10
posture bend-and-twist transition=1.5 hold=7 owas=4-1-2 trunk_flexion=40 trunk_torsion=30 l_shoulder_flexion=50 r_shoulder_flexion=70 l_elbow=20 r_elbow=20
posture upright transition=1.5 hold=3 owas=1-1-2
posture one-arm-up transition=1.5 hold=7 owas=1-2-2 r_shoulder_flexion=160 r_elbow=20 l_shoulder_abduction=6 l_elbow=10
posture both-arms-up transition=1.5 hold=7 owas=1-3-2 l_shoulder_flexion=165 r_shoulder_flexion=165 l_elbow=25 r_elbow=25 neck_flexion=-20
posture upright transition=1.5 hold=2 owas=1-1-2
posture one-leg transition=1.5 hold=6 owas=1-1-3 r_hip_flexion=30 r_knee=70 l_shoulder_abduction=20 r_shoulder_abduction=20 l_elbow=10 r_elbow=10
posture squat transition=2 hold=7 owas=2-1-4 trunk_flexion=35 l_hip_flexion=105 r_hip_flexion=105 l_hip_abduction=10 r_hip_abduction=10 l_knee=115 r_knee=115 l_shoulder_flexion=50 r_shoulder_flexion=50 l_elbow=30 r_elbow=30
posture one-bent-knee transition=2 hold=6 owas=1-1-5 l_hip_flexion=25 l_knee=45 r_hip_flexion=55 r_knee=80 l_shoulder_abduction=15 r_shoulder_abduction=15 l_elbow=10 r_elbow=10
posture kneel-both transition=2.5 hold=7 owas=2-1-6 trunk_flexion=30 l_knee=95 r_knee=95 l_ankle=170 r_ankle=170 l_shoulder_flexion=45 r_shoulder_flexion=45 l_elbow=20 r_elbow=20
posture kneel-one transition=2 hold=6 owas=1-1-6 l_hip_flexion=70 l_knee=160 l_ankle=170 r_hip_flexion=84 r_knee=0 r_ankle=-20 l_shoulder_flexion=30 r_shoulder_flexion=30 l_elbow=30 r_elbow=30
posture upright transition=2.5 hold=2 owas=1-1-2
walk to=-1.6,-3.6 speed=1.4 owas=1-1-7
walk to=1.6,-3.6 speed=1.4 owas=1-1-7
walk to=-1.6,-3.6 speed=1.4 owas=1-1-7
walk to=0,-3.0 speed=1.4 owas=1-1-7
posture upright transition=1 heading=0 hold=4 owas=1-1-2

# Someone crosses behind the worker, stops for a word and leaves.
person bystander height=1.68 x=-2.8 z=-3.8 heading=90
absent hold=40
posture stand x=-2.8 z=-3.8 heading=90 hold=0.2 l_shoulder_abduction=5 r_shoulder_abduction=5 l_elbow=10 r_elbow=10
walk to=-0.7,-3.8 speed=1.1
posture stand transition=0.8 heading=0 hold=6
walk to=2.8,-3.8 speed=1.1
absent hold=1
)";

// The walk to the bench repeats the four arm angles of hold-box, so the arms stay in the carrying
// pose; change both lines together. That walk goes from (0, -2.8) to (1.0, -3.3), about 1.12 m,
// which takes about 0.9 s at speed 1.2. Only the legs digit differs between the two lines: 2 while
// standing, 7 while walking.
constexpr std::string_view kLiftingBox = R"(# Lifting a box from the floor onto a bench.
scenario lifting-box
description Lift a box from the floor, carry it to a bench and put it down.

person worker height=1.75 x=0 z=-2.8 heading=0
posture upright hold=3 owas=1-1-2 l_shoulder_abduction=6 r_shoulder_abduction=6 l_elbow=10 r_elbow=10
posture bend-to-box transition=1.5 hold=2 owas=2-1-4 trunk_flexion=40 l_hip_flexion=100 r_hip_flexion=100 l_hip_abduction=10 r_hip_abduction=10 l_knee=100 r_knee=100 l_shoulder_flexion=70 r_shoulder_flexion=70 l_elbow=10 r_elbow=10
posture hold-box transition=1.5 hold=1.5 owas=1-1-2 l_shoulder_flexion=25 r_shoulder_flexion=25 l_elbow=80 r_elbow=80
walk to=1.0,-3.3 speed=1.2 owas=1-1-7 l_shoulder_flexion=25 r_shoulder_flexion=25 l_elbow=80 r_elbow=80
posture place-on-bench transition=1.2 hold=2 owas=2-1-2 trunk_flexion=35 l_shoulder_flexion=60 r_shoulder_flexion=60 l_elbow=30 r_elbow=30
posture upright transition=1 hold=1.5 owas=1-1-2
walk to=0,-2.8 speed=1.2 owas=1-1-7
posture upright transition=0.8 heading=0 hold=1 owas=1-1-2
)";

// Steps through the arms digit of the code: both shoulders at 165 degrees give 3, and one at 160
// with the other at 60 gives 2. In reach-up-twisted both arms are up again and 25 degrees of
// torsion moves the trunk digit to 3, so trunk and arms are raised together.
constexpr std::string_view kOverheadAssembly = R"(# Fitting parts above the head.
scenario overhead-assembly
description Assembly work above the head: both hands up, one hand up, reaching up with a twist.

person worker height=1.75 x=0 z=-3.0 heading=0
posture upright hold=3 owas=1-1-2 l_shoulder_abduction=6 r_shoulder_abduction=6 l_elbow=10 r_elbow=10
posture reach-up transition=1.5 hold=8 owas=1-3-2 l_shoulder_flexion=165 r_shoulder_flexion=165 l_elbow=35 r_elbow=35 neck_flexion=-25
posture one-hand-up transition=1 hold=5 owas=1-2-2 r_shoulder_flexion=160 r_elbow=30 l_shoulder_flexion=60 l_elbow=80 neck_flexion=-20
posture reach-up-twisted transition=1.5 hold=5 owas=3-3-2 trunk_torsion=25 l_shoulder_flexion=160 r_shoulder_flexion=160 l_elbow=35 r_elbow=35 neck_flexion=-20
posture upright transition=1.5 hold=3 owas=1-1-2
)";

// The kneel-reach line refers to kneel-both through like= and states only what differs, so
// renaming or changing kneel-both affects it too. Its added torsion of 25 degrees turns the trunk
// digit from 2 (bent) into 4 (bent and twisted), while the legs digit stays 6.
constexpr std::string_view kKneelingFloorWork = R"(# Work on the floor, kneeling.
scenario kneeling-floor-work
description Kneeling on both knees, reaching sideways, then on one knee.

person worker height=1.75 x=0 z=-2.8 heading=0
posture upright hold=3 owas=1-1-2 l_shoulder_abduction=6 r_shoulder_abduction=6 l_elbow=10 r_elbow=10
posture kneel-both transition=2.5 hold=10 owas=2-1-6 trunk_flexion=35 l_knee=95 r_knee=95 l_ankle=170 r_ankle=170 l_shoulder_flexion=50 r_shoulder_flexion=50 l_elbow=20 r_elbow=20
posture kneel-reach transition=1.5 hold=6 owas=4-1-6 like=kneel-both trunk_flexion=40 trunk_torsion=25 r_shoulder_flexion=70
posture kneel-one transition=2 hold=8 owas=1-1-6 l_hip_flexion=70 l_knee=160 l_ankle=170 r_hip_flexion=84 r_knee=0 r_ankle=-20 l_shoulder_flexion=30 r_shoulder_flexion=30 l_elbow=30 r_elbow=30
posture upright transition=2.5 hold=3 owas=1-1-2
)";

// The plainest script: one person and one posture held for 10 s, with the same joint angles as the
// opening upright posture of the other scripts.
constexpr std::string_view kStanding = R"(# A worker standing still.
scenario standing
description The worker stands upright, arms down, facing the sensor.

person worker height=1.75 x=0 z=-3.0 heading=0
posture upright hold=10 owas=1-1-2 l_shoulder_abduction=6 r_shoulder_abduction=6 l_elbow=10 r_elbow=10
)";

// Each name repeats the scenario line inside its text, and nothing here compares the two, so keep
// them equal. A new script needs both a constant above and a row here; callers see the rows in
// this order.
constexpr BuiltinScenarioText kBuiltins[] = {
    {"work-cycle", kWorkCycle},
    {"lifting-box", kLiftingBox},
    {"overhead-assembly", kOverheadAssembly},
    {"kneeling-floor-work", kKneelingFloorWork},
    {"standing", kStanding},
};

}  // namespace

// The span covers the whole table, its length taken from the array. Table and literals have static
// storage, so the result stays valid for the whole run and nobody has to free it.
std::span<const BuiltinScenarioText> builtin_scenario_texts() { return kBuiltins; }

}  // namespace sim
