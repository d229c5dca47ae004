#pragma once

// The fixed vocabularies of humanoid animation: body bones, fingers and
// phalanges, muscles, the IK goals, and the 134 float-curve names through
// which a clip drives root motion, goals and muscles.

#include <cstdint>

namespace Kinemot
{
enum
{
    kFingerCount = 5,
    kPhalanxCount = 3,
    kFingerMuscleCount = 4,
    kBodyMuscleCount = 52,
    kHandMuscleCount = 20,
    kGoalCount = 4,
    kCurveNameCount = 134,
    kCurveNameLength = 128,
    kHumanTraitBoneCount = 54,
    kHumanTraitMuscleCount = 92,
};

const char* GetFingerName(int index);
const char* GetPhalanxName(int index);
const char* GetFingerMuscleName(int index);
const char* GetHumanBoneName(int index);
const char* GetMuscleName(int index);

// Per goal (left foot, right foot, left hand, right hand): goal, top,
// middle and end body bones.
struct HumanGoalInfo
{
    int32_t goalBone, topBone, middleBone, endBone;
};
extern const HumanGoalInfo HumanGoalTable[kGoalCount];

struct CurveNamePair
{
    uint32_t index;
    uint32_t id;
};
// Orders pairs by id as unsigned numbers.
bool CurveIdLess(const CurveNamePair& a, const CurveNamePair& b);

// Fills the 134 names and their pairs sorted by id. Called once at the
// animator class initialisation; read-only afterwards.
void BuildCurveNameTable();
// Makes every name empty (the state before the table is built).
void ClearCurveNameTable();
const char* GetCurveName(int index);
const CurveNamePair* GetCurveNamePairs();
// The curve-name index whose id equals id; -1 when none.
int32_t CurveIndexFromID(uint32_t id);

// Finger entries composed for one side: set gives "Left ", clear "Right ";
// an index beyond the finger range gives the bare side prefix.
void HumanBoneNameWithFinger(char* out, int size, int index, bool left);
void HumanMuscleNameWithFinger(char* out, int size, int index, bool left);

// The 54 bone and 92 muscle names of the humanoid traits, built with the
// curve table and freed at the animator class clean-up.
void BuildHumanTraitNames();
void ClearHumanTraitNames();
// Null before they are built or after they are freed.
const char* GetHumanTraitBoneName(int index);
const char* GetHumanTraitMuscleName(int index);
}  // namespace Kinemot
