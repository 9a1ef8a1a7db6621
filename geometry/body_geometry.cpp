/*
 * Turns one set of joint positions into posture measures, with angles in degrees. The body planes
 * come first: the trunk and arm measures that take planes need ones built from the same joints,
 * while shoulder elevation and knee flexion use the joints alone. Angles start out unsigned, and
 * trunk and arm flexion then take their sign from the side of a plane a joint lies on. Several
 * steps use the shoulder centre as a vector from the origin, so moving the origin changes results
 * even for the same pose.
 */
#include "geometry/body_geometry.h"

#include <cmath>

namespace geometry {
namespace {

constexpr double kDegreesPerRadian = 57.295779513082320877;

struct Limb {
    int shoulder, elbow, hip, knee, ankle;
};

Limb limb(Side side) {
    using namespace joint;
    return side == Side::Left ? Limb{shoulder_left, elbow_left, hip_left, knee_left, ankle_left}
                              : Limb{shoulder_right, elbow_right, hip_right, knee_right, ankle_right};
}

}  // namespace

// The result runs from 0 to 180 and ignores the vectors' lengths, but neither may be zero, as the
// cosine would be 0/0.
float angle_between(TVector3f d1, TVector3f d2) {
    const double c_wide = dot(d1, d2) / std::sqrt(dot(d1, d1) * dot(d2, d2));
    // Rounding the cosine to single precision keeps it within [-1, 1].
    const double c = static_cast<float>(c_wide);
    const double angle = std::atan2(std::sqrt(1.0 - c * c), c);
    return static_cast<float>(angle * kDegreesPerRadian);
}

float anguloentrerectas(TVector3f inicio1, TVector3f fin1, TVector3f inicio2, TVector3f fin2) {
    return angle_between(fin1 - inicio1, fin2 - inicio2);
}

TVector3f proyecta_plano(TVector3f q, const Plane& plane) {
    const double nn = dot(plane.normal, plane.normal);
    // Dividing by nn allows normals of any length, such as the sagittal one, which is left
    // unscaled; a zero normal returns the point unmoved.
    if (nn == 0.0)
        return q;
    return q - scale(plane.normal, dot(plane.normal, q - plane.point) / nn);
}

double signed_distance(TVector3f q, const Plane& plane) {
    const double len = length(plane.normal);
    return len > 0 ? dot(plane.normal, q - plane.point) / len : 0.0;
}

BodyPlanes planos_cuerpo(const JointPositions& j) {
    using namespace joint;
    const TVector3f hc = j[hip_center], sc = j[shoulder_center];
    const TVector3f hipL = j[hip_left], hipR = j[hip_right];

    BodyPlanes p;
    const TVector3f nS = hipL - hipR;
    p.sagittal = {hc, nS};
    p.grids.sagital = {hc, nS};

    const TVector3f nF = unit(cross(hipR - hipL, kVertical));
    p.frontal = {hipL, nF};
    p.grids.frontal = {hc, nF};

    // Order sets the sign: with the shoulder centre at (0, 0.5, 2) and hips at (-0.1, 0, 2) and
    // (0.1, 0, 2), this gives (0, 0, 1).
    const TVector3f nT = unit(cross(hipL - sc, hipR - sc));
    p.trunk = {sc, nT};
    p.grids.troncofrontal = {sc, nT};

    const TVector3f a = unit(sc);
    // Turns nT by 90 degrees about a, which is the trunk's own line only when the hip centre is
    // the origin.
    const TVector3f nTS = scale(a, dot(a, nT)) + cross(a, nT);
    p.trunk_sagittal = {sc, nTS};
    p.grids.troncosagital = {sc, nTS};
    return p;
}

float flexion_tronco(const JointPositions& j, const BodyPlanes& planes) {
    using namespace joint;
    const TVector3f sc = j[shoulder_center];
    // The sagittal plane moved to pass through the origin.
    const TVector3f u = unit(planes.sagittal.normal);
    const TVector3f s_proj = sc - scale(u, dot(u, sc));
    const TVector3f t = s_proj - j[hip_center];
    float angle = angle_between(t, kVertical);
    // Negative when the shoulder centre is on the side the frontal normal points to.
    if (dot(planes.frontal.normal, sc - j[hip_left]) > 0)
        angle = -angle;
    return angle;
}

float lateralizacion_tronco(const JointPositions& j, const BodyPlanes& planes) {
    using namespace joint;
    const TVector3f shL = proyecta_plano(j[shoulder_left], planes.trunk);
    const TVector3f shR = proyecta_plano(j[shoulder_right], planes.trunk);
    return anguloentrerectas(shL, shR, j[hip_left], j[hip_right]);
}

float torsion_tronco(const JointPositions& j, const BodyPlanes& planes) {
    using namespace joint;
    const TVector3f shL = proyecta_plano(j[shoulder_left], planes.trunk);
    const TVector3f shR = proyecta_plano(j[shoulder_right], planes.trunk);
    // Shoulders offset by (0.4, 0, 0.4) against a normal of (0, 0, 1) project to (0.4, 0, 0),
    // giving 45; the turn's direction is lost.
    return anguloentrerectas(shL, shR, j[shoulder_left], j[shoulder_right]);
}

float flexion_brazo(const JointPositions& j, const BodyPlanes& planes, Side side) {
    using namespace joint;
    const Limb l = limb(side);
    // The 8 degrees come off before the sign flips: a raw 20 becomes 12, or -12 with the elbow
    // beyond the threshold.
    float a = anguloentrerectas(j[l.shoulder], j[l.elbow], j[shoulder_center], j[hip_center]) - 8.0f;
    if (dot(planes.trunk.normal, j[l.elbow] - j[shoulder_center]) > 0.08)
        a = -a;
    return a;
}

float elevacion_hombro(const JointPositions& j, Side side) {
    const TVector3f sc = j[joint::shoulder_center];
    // Not divided by sc's length, so this is neither an angle nor a distance: 0.04 higher along an
    // sc of length 0.5 gives 0.02.
    return static_cast<float>(dot(j[limb(side).shoulder] - sc, sc));
}

bool abduccion_brazo(const JointPositions& j, const BodyPlanes& planes, Side side) {
    const Limb l = limb(side);
    const TVector3f sc = j[joint::shoulder_center];
    const TVector3f n = planes.trunk_sagittal.normal;
    const double de = std::fabs(dot(n, j[l.elbow] - sc));
    const double ds = std::fabs(dot(n, j[l.shoulder] - sc));
    // As a ratio, this is independent of the normal's length: a shoulder 0.18 out needs the elbow
    // beyond 0.45.
    return de > 2.5 * ds;
}

float flexion_rodilla(const JointPositions& j, Side side) {
    const Limb l = limb(side);
    // Both directions run down the leg, so a straight knee gives 0, not 180.
    return anguloentrerectas(j[l.hip], j[l.knee], j[l.knee], j[l.ankle]);
}

}  // namespace geometry
