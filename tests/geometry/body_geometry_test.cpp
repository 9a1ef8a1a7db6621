#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "geometry/body_geometry.h"

using namespace geometry;
using geometry::joint::elbow_left;
using geometry::joint::shoulder_center;
using geometry::joint::shoulder_left;
using geometry::joint::shoulder_right;

namespace {

// Multiplying by this turns degrees into radians; dividing by it turns radians into degrees.
constexpr double kDeg = std::numbers::pi / 180.0;

// An upright subject facing the sensor in centred coordinates: x to his right,
// z to his back, arms hanging, legs straight.
JointPositions upright() {
    // Joints not set below stay at the origin, so a measure that needs one of them must set it
    // first.
    JointPositions j{};
    j[joint::hip_center] = {0.0f, 0.95f, 0.0f};
    j[joint::shoulder_center] = {0.0f, 1.45f, 0.0f};
    j[joint::head] = {0.0f, 1.65f, 0.0f};
    j[joint::hip_left] = {-0.125f, 0.95f, 0.0f};
    j[joint::hip_right] = {0.125f, 0.95f, 0.0f};
    j[joint::shoulder_left] = {-0.25f, 1.45f, 0.0f};
    j[joint::shoulder_right] = {0.25f, 1.45f, 0.0f};
    j[joint::elbow_left] = {-0.25f, 1.15f, 0.0f};
    j[joint::elbow_right] = {0.25f, 1.15f, 0.0f};
    j[joint::knee_left] = {-0.125f, 0.5f, 0.0f};
    j[joint::knee_right] = {0.125f, 0.5f, 0.0f};
    j[joint::ankle_left] = {-0.125f, 0.0f, 0.0f};
    j[joint::ankle_right] = {0.125f, 0.0f, 0.0f};
    return j;
}

// Two segments, each from i to f, and the angle between their directions in degrees. The name
// becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct AngleCase {
    const char* name;
    TVector3f i1, f1, i2, f2;
    float expected;
};

class Angle : public ::testing::TestWithParam<AngleCase> {};

TEST_P(Angle, BetweenDirectedSegments) {
    const AngleCase& c = GetParam();
    EXPECT_NEAR(anguloentrerectas(c.i1, c.f1, c.i2, c.f2), c.expected, 1e-4f);
}

// Only directions count, not positions: "perpendicular" compares (1,0,0) with (0,1,0) although its
// second segment starts at (3,3,3). In "sixty" the cosine is 0.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, Angle,
    ::testing::Values(AngleCase{"same_way", {0, 0, 0}, {1, 2, 3}, {5, 5, 5}, {7, 9, 11}, 0.0f},
                      AngleCase{"opposite", {0, 0, 0}, {1, 2, 3}, {1, 2, 3}, {0, 0, 0}, 180.0f},
                      AngleCase{"perpendicular", {0, 0, 0}, {1, 0, 0}, {3, 3, 3}, {3, 4, 3}, 90.0f},
                      AngleCase{"sixty", {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0.5f, 0.8660254f, 0}, 60.0f}),
    [](const auto& p) { return std::string(p.param.name); });

// Swapping the ends reverses the direction and so the sign of the cosine, which turns an angle of
// a into 180 - a.
TEST(Angle, SwappingTheEndsOfOneSegmentGivesTheSupplement) {
    const TVector3f a{0.1f, 0.2f, 0.3f}, b{0.9f, -0.4f, 0.35f}, c{-0.2f, 0.1f, 0.0f}, d{0.3f, 0.7f, -0.5f};
    const float forward = anguloentrerectas(a, b, c, d);
    EXPECT_NEAR(anguloentrerectas(a, b, d, c), 180.0f - forward, 1e-4f);
}

// A segment without length has no direction. The result is NaN rather than an error, so callers
// have to allow for it.
TEST(Angle, ZeroLengthSegmentGivesNaNWithoutFailing) {
    const TVector3f p{0.5f, 0.5f, 0.5f};
    EXPECT_TRUE(std::isnan(anguloentrerectas(p, p, {0, 0, 0}, {1, 0, 0})));
    EXPECT_TRUE(std::isnan(anguloentrerectas({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0})));
}

// Nearly parallel segments whose wide cosine lands a little above 1 (or below
// -1) in about one pair in 400; the single-precision cosine never does.
TEST(Angle, RandomNearlyParallelSegmentsNeverGiveNaN) {
    std::uint32_t state = 12345u;
    auto next = [&state] {
        // A fixed seed and wrapping 32-bit arithmetic give the same sequence on every run, so a
        // failure can be repeated.
        state = state * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 24, which a float holds exactly; dividing by 2^24 gives
        // [0, 1) before the shift.
        return static_cast<float>(state >> 8) / 16777216.0f - 0.5f;  // [-0.5, 0.5)
    };
    int nan = 0;
    for (int k = 0; k < 4000; ++k) {
        const TVector3f d{next(), next(), next()};
        // A stretch of 1 to 4 changes the length but not the direction.
        const float s = 1.0f + 3.0f * (next() + 0.5f);
        // The nudge of at most 0.00000005 in x makes e almost, but not quite, parallel to d.
        const TVector3f e{d.x * s + next() * 1e-7f, d.y * s, d.z * s};
        // The reverse of e puts the cosine near -1, the other end where rounding could leave the
        // range of acos.
        const TVector3f f{-e.x, -e.y, -e.z};
        nan += std::isnan(anguloentrerectas({0, 0, 0}, d, {0, 0, 0}, e)) ? 1 : 0;
        nan += std::isnan(anguloentrerectas({0, 0, 0}, d, {0, 0, 0}, f)) ? 1 : 0;
    }
    EXPECT_EQ(nan, 0);
}

TEST(Angle, NearlyParallelSegmentsStayWithinRange) {
    // Without rounding the cosine to single precision it may exceed 1.
    const float a = anguloentrerectas({0, 0, 0}, {0.1f, 0.3f, 0.7f}, {0, 0, 0}, {0.2f, 0.6f, 1.4f});
    EXPECT_FALSE(std::isnan(a));
    // The tolerance is wide because acos is steep near 1: a cosine one float step below 1, about
    // 0.00000006 short, already gives about 0.02 degrees.
    EXPECT_NEAR(a, 0.0f, 0.05f);
}

TEST(Planes, UprightSubjectNormalsPointLeftAndBack) {
    const auto j = upright();
    const BodyPlanes p = planos_cuerpo(j);
    EXPECT_FLOAT_EQ(p.sagittal.normal.x, -0.25f) << "hipL - hipR, not normalised";
    // The frontal and trunk normals point to the subject's back, so a positive distance from these
    // planes means behind him.
    EXPECT_NEAR(p.frontal.normal.z, 1.0f, 1e-6f);
    EXPECT_NEAR(p.trunk.normal.z, 1.0f, 1e-6f);
    // Only the axis of this normal is checked; either sense along x passes.
    EXPECT_NEAR(std::fabs(p.trunk_sagittal.normal.x), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(p.grids.frontal.position.y, 0.95f) << "the frontal grid is drawn at the hip centre";
    EXPECT_FLOAT_EQ(p.grids.troncosagital.position.y, 1.45f);
}

// With both hips in one place there is no hip line to build the frontal plane on. Its normal is
// then zero rather than NaN, every distance to it is 0 and a projection leaves the point where it
// was.
TEST(Planes, CoincidentHipsGiveZeroNormalsAndZeroDistances) {
    auto j = upright();
    j[joint::hip_left] = j[joint::hip_right];
    const BodyPlanes p = planos_cuerpo(j);
    EXPECT_EQ(p.frontal.normal.x, 0.0f);
    EXPECT_EQ(p.frontal.normal.z, 0.0f);
    EXPECT_EQ(signed_distance({1, 2, 3}, p.frontal), 0.0);
    const TVector3f q{1, 2, 3};
    EXPECT_EQ(proyecta_plano(q, p.frontal).x, 1.0f);
}

TEST(Planes, ProjectionLandsOnThePlane) {
    // The plane z = 0, given by a point on it and a normal of length 2. A projection that took the
    // normal for a unit vector would miss it: z must go from 0.9 to 0.
    const Plane plane{{0, 1, 0}, {0, 0, 2}};
    const TVector3f q = proyecta_plano({0.3f, 0.4f, 0.9f}, plane);
    EXPECT_FLOAT_EQ(q.x, 0.3f);
    EXPECT_FLOAT_EQ(q.y, 0.4f);
    EXPECT_FLOAT_EQ(q.z, 0.0f);
}

// The shoulder centre leaned by `degrees` about the hips' axis: positive forward
// (towards the sensor, -z).
JointPositions leaning(double degrees) {
    auto j = upright();
    // The distance from hip centre to shoulder centre in upright(), 1.45 - 0.95, so a lean of 0
    // changes nothing. A lean of 30 puts the centre 0.433 above the hips and 0.25 in front.
    const double r = 0.5;
    const TVector3f hc = j[joint::hip_center];
    const TVector3f offset{0.0f, float(r * std::cos(degrees * kDeg)), float(-r * std::sin(degrees * kDeg))};
    const TVector3f sc = hc + offset;
    const TVector3f d = sc - j[shoulder_center];
    // Both shoulders get the same shift as their centre, which keeps the shoulder line parallel to
    // the hips; the head and arms stay where they were.
    for (int k : {shoulder_center, shoulder_left, shoulder_right})
        j[k] = j[k] + d;
    return j;
}

class TrunkFlexion : public ::testing::TestWithParam<double> {};

// The parameter is both the lean built into the skeleton and the angle expected back, sign
// included.
TEST_P(TrunkFlexion, IsSignedForwardPositive) {
    const auto j = leaning(GetParam());
    EXPECT_NEAR(flexion_tronco(j, planos_cuerpo(j)), GetParam(), 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Leans, TrunkFlexion, ::testing::Values(0.0, 30.0, -30.0, 75.0));

// The shoulder centre's projection goes through the plane parallel to the
// sagittal plane through the origin, not through the hip centre: with the hip
// centre off x = 0 the two differ.
struct OffCentreCase {
    const char* name;
    float hip_x;     // hip centre's sideways offset from the origin
    float hip_tilt;  // left hip this much higher, right hip this much lower
    double flexion;  // forward lean of the shoulder centre above the hip centre, degrees
};

class TrunkFlexionOffCentre : public ::testing::TestWithParam<OffCentreCase> {};

TEST_P(TrunkFlexionOffCentre, ProjectsThroughTheOrigin) {
    const OffCentreCase& c = GetParam();
    JointPositions j = upright();
    // Every joint moves together, so the posture is unchanged and only its place relative to the
    // origin differs.
    for (auto& p : j)
        p.x += c.hip_x;
    // Raising one hip and lowering the other by the same amount keeps the hip centre midway
    // between them.
    j[joint::hip_left].y += c.hip_tilt;
    j[joint::hip_right].y -= c.hip_tilt;
    const double r = 0.5;
    j[shoulder_center] = {c.hip_x, float(0.95 + r * std::cos(c.flexion * kDeg)),
                          float(-r * std::sin(c.flexion * kDeg))};

    // Expected from the construction: u along the hip line, s' = sc - u (u . sc).
    const double hx = 0.25, hy = -2.0 * c.hip_tilt;  // hipR - hipL
    const double len = std::hypot(hx, hy), ux = hx / len, uy = hy / len;
    const TVector3f sc = j[shoulder_center], hc = j[joint::hip_center];
    const double along = ux * sc.x + uy * sc.y;
    // The vector from the hip centre to the projected shoulder centre. For "upright_off_centre"
    // the projection moves (0.3, 1.45) to (0, 1.45), which leaves (-0.3, 0.5, 0).
    const double tx = sc.x - ux * along - hc.x, ty = sc.y - uy * along - hc.y, tz = sc.z - hc.z;
    // The angle of that vector from the vertical, here acos(0.5 / 0.583), about 31 degrees. It
    // carries no sign, so the cases keep to upright and forward leans.
    const double expected = std::acos(ty / std::sqrt(tx * tx + ty * ty + tz * tz)) / kDeg;
    EXPECT_NEAR(flexion_tronco(j, planos_cuerpo(j)), expected, 2e-3);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrunkFlexionOffCentre,
                         ::testing::Values(OffCentreCase{"upright_off_centre", 0.3f, 0.0f, 0.0},
                                           OffCentreCase{"leaning_off_centre", 0.3f, 0.0f, 20.0},
                                           OffCentreCase{"off_centre_tilted_hips", 0.2f, 0.03f, 25.0}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(TrunkFlexionOffCentre, UprightAboveAnOffCentreHipIsNotZero) {
    JointPositions j = upright();
    for (auto& p : j)
        p.x += 0.3f;
    // Projected through the origin the shoulder centre moves to x = 0: 0.3 m
    // sideways of the hip centre, 0.5 m above it.
    EXPECT_NEAR(flexion_tronco(j, planos_cuerpo(j)), std::atan2(0.3, 0.5) / kDeg, 1e-3);
}

TEST(TrunkFlexion, UprightIsZeroAndPositive) {
    const auto j = upright();
    const float f = flexion_tronco(j, planos_cuerpo(j));
    EXPECT_EQ(f, 0.0f);
    // Needed beside the comparison above, because -0.0f equals 0.0f and would pass it.
    EXPECT_FALSE(std::signbit(f));
}

TEST(Trunk, ShouldersParallelToTheHipsGiveNoBendingOrTorsion) {
    const auto j = upright();
    const BodyPlanes p = planos_cuerpo(j);
    EXPECT_NEAR(lateralizacion_tronco(j, p), 0.0f, 1e-4f);
    EXPECT_NEAR(torsion_tronco(j, p), 0.0f, 1e-4f);
}

TEST(Trunk, TurnedShouldersGiveTorsionAndTiltedShouldersGiveLateralBending) {
    auto twisted = upright();
    // Half the shoulder width, 0.25, turned by 30 degrees in the horizontal plane: the left
    // shoulder comes 0.125 forward and the right goes as far back. Their heights stay equal, so
    // there is no lateral bending.
    const float c = float(0.25 * std::cos(30 * kDeg)), s = float(0.25 * std::sin(30 * kDeg));
    twisted[shoulder_left] = {-c, 1.45f, -s};
    twisted[shoulder_right] = {c, 1.45f, s};
    EXPECT_NEAR(torsion_tronco(twisted, planos_cuerpo(twisted)), 30.0f, 1e-3f);
    EXPECT_NEAR(lateralizacion_tronco(twisted, planos_cuerpo(twisted)), 0.0f, 1e-3f);

    auto bent = upright();
    // The same half width tilted by 20 degrees in the frontal plane, which lifts the left shoulder
    // by about 0.086 and lowers the right by as much.
    const float bc = float(0.25 * std::cos(20 * kDeg)), bs = float(0.25 * std::sin(20 * kDeg));
    bent[shoulder_left] = {-bc, 1.45f + bs, 0.0f};
    bent[shoulder_right] = {bc, 1.45f - bs, 0.0f};
    EXPECT_NEAR(lateralizacion_tronco(bent, planos_cuerpo(bent)), 20.0f, 1e-3f);
}

struct ArmCase {
    const char* name;
    TVector3f elbow;
    float expected;
};

class ArmFlexion : public ::testing::TestWithParam<ArmCase> {};

// The offset of 8 is taken off before the sign is set: 30 forward gives 30 - 8 = 22, and 30 behind
// gives -(30 - 8) = -22, not -38. At exactly 0.08 m behind, the angle is atan(0.08 / 0.3) =
// 14.9314, and the result stays positive at 6.9314.
TEST_P(ArmFlexion, CarriesTheEightDegreeOffsetAndTheBehindTest) {
    auto j = upright();
    j[elbow_left] = GetParam().elbow;
    EXPECT_NEAR(flexion_brazo(j, planos_cuerpo(j), Side::Left), GetParam().expected, 1e-3f);
}

// The sideways and downward parts of an upper arm 0.3 long, as in upright(), swung by 30 degrees:
// 0.15 and about 0.26.
const float k30s = float(0.3 * std::sin(30 * kDeg)), k30c = float(0.3 * std::cos(30 * kDeg));

INSTANTIATE_TEST_SUITE_P(Cases, ArmFlexion,
                         ::testing::Values(ArmCase{"hanging", {-0.25f, 1.15f, 0.0f}, -8.0f},
                                           ArmCase{"forward_30", {-0.25f, 1.45f - k30c, -k30s}, 22.0f},
                                           ArmCase{"behind_30", {-0.25f, 1.45f - k30c, k30s}, -22.0f},
                                           // 0.08 m behind the trunk plane is not "more than 0.08 m".
                                           ArmCase{"exactly_008_behind", {-0.25f, 1.45f - 0.3f, 0.08f}, 6.9314f},
                                           ArmCase{"horizontal_forward", {-0.25f, 1.45f, -0.3f}, 82.0f}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Abduction, ElbowExactlyTwoAndAHalfTimesOutIsNotAbducted) {
    auto j = upright();
    // 2.5 times 0.25 is 0.625, and floating point holds both exactly, so this tests the limit
    // itself: it does not count as abducted, while a tenth of a millimetre more does.
    j[elbow_left] = {-0.625f, 1.3f, 0.0f};  // shoulder 0.25 from the trunk sagittal plane
    EXPECT_FALSE(abduccion_brazo(j, planos_cuerpo(j), Side::Left));
    j[elbow_left] = {-0.6251f, 1.3f, 0.0f};
    EXPECT_TRUE(abduccion_brazo(j, planos_cuerpo(j), Side::Left));
    EXPECT_FALSE(abduccion_brazo(j, planos_cuerpo(j), Side::Right));
}

TEST(ShoulderElevation, IsTheOffsetAlongTheShoulderCentreVector) {
    auto j = upright();
    EXPECT_NEAR(elevacion_hombro(j, Side::Left), 0.0f, 1e-6f);
    j[shoulder_left].y += 0.1f;
    // The lift is multiplied by the length of the shoulder centre's vector from the origin, 1.45,
    // and not divided by it again: 0.1 gives 0.145, so the result is not a plain distance.
    EXPECT_NEAR(elevacion_hombro(j, Side::Left), 0.1f * 1.45f, 1e-5f);
}

TEST(Knee, StraightLegIsZeroAndABentOneIsItsBend) {
    auto j = upright();
    EXPECT_NEAR(flexion_rodilla(j, Side::Left), 0.0f, 1e-4f);
    // The thigh points straight down and the shank straight back, so their directions are 90
    // degrees apart; a straight leg has both pointing down, hence 0.
    j[joint::ankle_right] = {0.125f, 0.5f, 0.45f};  // shank horizontal, backwards
    EXPECT_NEAR(flexion_rodilla(j, Side::Right), 90.0f, 1e-4f);
}

TEST(Knee, CoincidentJointsGiveNaN) {
    auto j = upright();
    // The thigh now has no length and so no direction to measure the bend from.
    j[joint::knee_left] = j[joint::hip_left];
    EXPECT_TRUE(std::isnan(flexion_rodilla(j, Side::Left)));
}

}  // namespace

namespace {

// A worker standing `depth` metres along z from the origin, as the tracker
// stores him with "Centered Skeleton" off: only the height is shifted.
JointPositions away_from_origin(JointPositions j, float depth) {
    for (auto& p : j)
        p.z += depth;
    return j;
}

// v turned by `degrees` about the unit axis k (Rodrigues' formula).
TVector3f turned_about(TVector3f v, TVector3f k, double degrees) {
    const double t = degrees * kDeg, c = std::cos(t), s = std::sin(t);
    const double kv = k.x * v.x + k.y * v.y + k.z * v.z;
    const double cx = k.y * v.z - k.z * v.y, cy = k.z * v.x - k.x * v.z, cz = k.x * v.y - k.y * v.x;
    return {float(v.x * c + cx * s + k.x * kv * (1 - c)), float(v.y * c + cy * s + k.y * kv * (1 - c)),
            float(v.z * c + cz * s + k.z * kv * (1 - c))};
}

}  // namespace

TEST(Planes, SignedDistanceIsAlongTheUnitNormal) {
    const Plane plane{{0, 1, 2}, {0, 0, 4}};  // a normal four units long
    EXPECT_DOUBLE_EQ(signed_distance({5, 7, 2.5f}, plane), 0.5);
    EXPECT_DOUBLE_EQ(signed_distance({5, 7, 1.5f}, plane), -0.5);
    const Plane unit_normal{{0, 1, 2}, {0, 0.5f, 0}};  // shorter than one unit
    EXPECT_DOUBLE_EQ(signed_distance({5, 3, 2}, unit_normal), 2.0);
}

// The trunk sagittal normal is the trunk normal turned a quarter turn about the
// shoulder centre's position vector; a bent or distant worker makes that vector
// lean, so the two ways of writing the turn differ there.
TEST(Planes, TrunkSagittalNormalIsTheTrunkNormalTurnedAboutTheShoulderCentreVector) {
    struct Case {
        const char* name;
        JointPositions joints;
    };
    const std::vector<Case> cases = {{"upright", upright()},
                                     {"leaning 30", leaning(30)},
                                     {"leaning back 20", leaning(-20)},
                                     {"two metres away", away_from_origin(upright(), 2.0f)},
                                     {"leaning, away", away_from_origin(leaning(40), 1.5f)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BodyPlanes p = planos_cuerpo(c.joints);
        const TVector3f sc = c.joints[shoulder_center];
        const double n = std::sqrt(double(sc.x) * sc.x + double(sc.y) * sc.y + double(sc.z) * sc.z);
        const TVector3f a{float(sc.x / n), float(sc.y / n), float(sc.z / n)};
        const TVector3f want = turned_about(p.trunk.normal, a, 90);
        const TVector3f got = p.trunk_sagittal.normal;
        // Turned either way: the same plane.
        const float sign = (got.x * want.x + got.y * want.y + got.z * want.z) < 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(got.x, sign * want.x, 1e-5f);
        EXPECT_NEAR(got.y, sign * want.y, 1e-5f);
        EXPECT_NEAR(got.z, sign * want.z, 1e-5f);
    }
}

TEST(TrunkFlexion, KeepsItsSignForAWorkerAwayFromTheOrigin) {
    for (double lean : {30.0, -30.0}) {
        const auto j = away_from_origin(leaning(lean), 2.0f);
        EXPECT_NEAR(flexion_tronco(j, planos_cuerpo(j)), lean, 1e-3) << lean;
    }
}

// The behind test measures the elbow from the shoulder centre, wherever the
// worker stands, and needs more than 0.08 m.
TEST(ArmFlexion, BehindTestIsMeasuredFromTheShoulderCentreOfADistantWorker) {
    struct Case {
        float depth, behind;
        float expected;
    };
    for (const Case c : {Case{2.0f, 0.0f, -8.0f}, Case{2.0f, 0.085f, 0}, Case{0.0f, 0.085f, 0}, Case{2.0f, 0.07f, 0}}) {
        SCOPED_TRACE(std::to_string(c.depth) + " m away, elbow " + std::to_string(c.behind) + " m behind");
        auto j = upright();
        j[elbow_left] = {-0.25f, 1.15f, c.behind};
        j = away_from_origin(j, c.depth);
        const float angle =
            anguloentrerectas(j[shoulder_left], j[elbow_left], j[shoulder_center], j[joint::hip_center]) - 8.0f;
        const float expected = c.behind == 0 ? c.expected : (c.behind > 0.08f ? -angle : angle);
        EXPECT_NEAR(flexion_brazo(j, planos_cuerpo(j), Side::Left), expected, 1e-4f);
    }
}

// Abduction compares distances from the trunk sagittal plane taken from the
// shoulder centre: for a bent worker away from the origin too.
TEST(Abduction, ComparesDistancesFromTheTrunkSagittalPlaneOfABentDistantWorker) {
    const auto base = away_from_origin(leaning(35), 1.8f);
    const BodyPlanes p = planos_cuerpo(base);
    const TVector3f sc = base[shoulder_center];
    const TVector3f n = p.trunk_sagittal.normal;
    const auto distance = [&](TVector3f q) {
        return std::fabs(double(n.x) * (q.x - sc.x) + double(n.y) * (q.y - sc.y) + double(n.z) * (q.z - sc.z));
    };
    const double ds = distance(base[shoulder_left]);
    ASSERT_GT(ds, 0.01);
    int abducted = 0, not_abducted = 0;
    for (double out = 0.0; out < 0.3; out += 0.01) {
        auto j = base;
        j[elbow_left] = base[shoulder_left] - geometry::scale(n, out);
        const bool want = distance(j[elbow_left]) > 2.5 * ds;
        EXPECT_EQ(abduccion_brazo(j, planos_cuerpo(j), Side::Left), want) << out;
        (want ? abducted : not_abducted)++;
    }
    EXPECT_GT(abducted, 0);
    EXPECT_GT(not_abducted, 0);
}
