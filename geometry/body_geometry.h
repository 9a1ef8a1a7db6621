// Angles between directed segments, the four body planes and the posture
// measures that both assessments share. Degenerate input (coincident joints)
// yields NaN angles or zero normals and never fails.
#pragma once

#include "geometry/vector3.h"

namespace geometry {

// Angle in degrees, 0..180, between the direction inicio1 -> fin1 and the
// direction inicio2 -> fin2.
float anguloentrerectas(TVector3f inicio1, TVector3f fin1, TVector3f inicio2, TVector3f fin2);
// The same for two directions already formed.
float angle_between(TVector3f d1, TVector3f d2);

struct Plane {
    TVector3f point;
    TVector3f normal;
};

// Orthogonal projection of q onto the plane. A plane with a zero normal has
// every point at distance 0, so q is returned unchanged.
TVector3f proyecta_plano(TVector3f q, const Plane& plane);
// Signed distance n.(q - p) / |n|; 0 for a zero normal.
double signed_distance(TVector3f q, const Plane& plane);

// Where a plane's grid goes in the tracker scene: its position, and its
// direction (the axis normal to the grid).
struct GridPlacement {
    TVector3f position;
    TVector3f direction;
};

// Where the scene's four plane grids go; each member has its grid's object
// name, which differs from its plane's: the frontal grid is drawn at hc, not
// at the frontal plane's point hipL.
struct PlaneGrids {
    GridPlacement sagital;        // the sagittal plane
    GridPlacement frontal;        // the frontal plane, drawn at hc
    GridPlacement troncofrontal;  // the trunk plane
    GridPlacement troncosagital;  // the trunk sagittal plane
};

// The four planes of one evaluation, which the measures use, and the
// placements of their grids, which only the scene uses.
struct BodyPlanes {
    Plane sagittal;        // point hc, normal hipL - hipR (not normalised): the subject's left
    Plane frontal;         // point hipL, unit normal to the subject's back
    Plane trunk;           // point sc, unit normal to the subject's back
    Plane trunk_sagittal;  // point sc, the trunk normal turned a quarter turn about unit(sc)

    PlaneGrids grids;
};

BodyPlanes planos_cuerpo(const JointPositions& joints);

float flexion_tronco(const JointPositions& joints, const BodyPlanes& planes);
float lateralizacion_tronco(const JointPositions& joints, const BodyPlanes& planes);
float torsion_tronco(const JointPositions& joints, const BodyPlanes& planes);

enum class Side { Left, Right };

float flexion_brazo(const JointPositions& joints, const BodyPlanes& planes, Side side);
float elevacion_hombro(const JointPositions& joints, Side side);
bool abduccion_brazo(const JointPositions& joints, const BodyPlanes& planes, Side side);
float flexion_rodilla(const JointPositions& joints, Side side);

// Joint indices used by the measures.
namespace joint {
inline constexpr int hip_center = 0;
inline constexpr int shoulder_center = 2;
inline constexpr int head = 3;
inline constexpr int shoulder_left = 4, elbow_left = 5, wrist_left = 6, hand_left = 7;
inline constexpr int shoulder_right = 8, elbow_right = 9, wrist_right = 10, hand_right = 11;
inline constexpr int hip_left = 12, knee_left = 13, ankle_left = 14, foot_left = 15;
inline constexpr int hip_right = 16, knee_right = 17, ankle_right = 18, foot_right = 19;
}  // namespace joint

// Which grids the four plane boxes of an assessment window show; the last
// click in either window decides.
struct PlaneVisibility {
    bool sagital = false;
    bool frontal = false;
    bool troncofrontal = false;
    bool troncosagital = false;
};

}  // namespace geometry
