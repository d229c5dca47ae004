/*
 * Supplies the display names of human bones and muscles and maps animation curve names to indices
 * and back. BuildCurveNameTable composes the curve names in a fixed table and sorts their CRC32
 * ids, after which CurveIndexFromID can bisect them. The trait names, body parts followed by the
 * fingers of both hands, live in separate heap vectors with their own build and clear calls. Both
 * sets are shared global state without locking, so building and clearing must not overlap with
 * lookups.
 */
#include "Runtime/AnimationRuntime/HumanNames.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/AnimationRuntime/AvatarConstant.h"
#include "Runtime/AnimationRuntime/CRC32.h"
#include "Runtime/Containers/stl_allocator.h"

namespace Kinemot
{
namespace
{
// These strings go into the curve names, whose CRC32 is the curve id, so a changed spelling
// changes the ids of the finger curves.
const char* const kFingerNames[kFingerCount] = {"Thumb", "Index", "Middle", "Ring", "Little"};
const char* const kPhalanxNames[kPhalanxCount] = {"Proximal", "Intermediate", "Distal"};
const char* const kFingerMuscleNames[kFingerMuscleCount] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};
// The position is the human bone index, which HumanGoalTable uses too: 5 is LeftFoot, 17 LeftHand.
// The names of the four goal bones also form part of curve names.
const char* const kBoneNames[kHumanBoneCount] = {
    "Hips",          "LeftUpperLeg", "RightUpperLeg", "LeftLowerLeg", "RightLowerLeg", "LeftFoot",
    "RightFoot",     "Spine",        "Chest",         "Neck",         "Head",          "LeftShoulder",
    "RightShoulder", "LeftUpperArm", "RightUpperArm", "LeftLowerArm", "RightLowerArm", "LeftHand",
    "RightHand",     "LeftToes",     "RightToes",     "LeftEye",      "RightEye",      "Jaw"};
// The order fixes the curve index, 42 plus the position here, and the spelling fixes the curve id.
const char* const kMuscleNames[kBodyMuscleCount] = {"Spine Front-Back",
                                                    "Spine Left-Right",
                                                    "Spine Twist Left-Right",
                                                    "Chest Front-Back",
                                                    "Chest Left-Right",
                                                    "Chest Twist Left-Right",
                                                    "Neck Nod Down-Up",
                                                    "Neck Tilt Left-Right",
                                                    "Neck Turn Left-Right",
                                                    "Head Nod Down-Up",
                                                    "Head Tilt Left-Right",
                                                    "Head Turn Left-Right",
                                                    "Left Eye Down-Up",
                                                    "Left Eye In-Out",
                                                    "Right Eye Down-Up",
                                                    "Right Eye In-Out",
                                                    "Jaw Close",
                                                    "Jaw Left-Right",
                                                    "Left Upper Leg Front-Back",
                                                    "Left Upper Leg In-Out",
                                                    "Left Upper Leg Twist In-Out",
                                                    "Left Lower Leg Stretch",
                                                    "Left Lower Leg Twist In-Out",
                                                    "Left Foot Up-Down",
                                                    "Left Foot Twist In-Out",
                                                    "Left Toes Up-Down",
                                                    "Right Upper Leg Front-Back",
                                                    "Right Upper Leg In-Out",
                                                    "Right Upper Leg Twist In-Out",
                                                    "Right Lower Leg Stretch",
                                                    "Right Lower Leg Twist In-Out",
                                                    "Right Foot Up-Down",
                                                    "Right Foot Twist In-Out",
                                                    "Right Toes Up-Down",
                                                    "Left Shoulder Down-Up",
                                                    "Left Shoulder Front-Back",
                                                    "Left Arm Down-Up",
                                                    "Left Arm Front-Back",
                                                    "Left Arm Twist In-Out",
                                                    "Left Forearm Stretch",
                                                    "Left Forearm Twist In-Out",
                                                    "Left Hand Down-Up",
                                                    "Left Hand In-Out",
                                                    "Right Shoulder Down-Up",
                                                    "Right Shoulder Front-Back",
                                                    "Right Arm Down-Up",
                                                    "Right Arm Front-Back",
                                                    "Right Arm Twist In-Out",
                                                    "Right Forearm Stretch",
                                                    "Right Forearm Twist In-Out",
                                                    "Right Hand Down-Up",
                                                    "Right Hand In-Out"};
const char* const kRootMotionNames[14] = {"MotionT.x", "MotionT.y", "MotionT.z", "MotionQ.x", "MotionQ.y",
                                          "MotionQ.z", "MotionQ.w", "RootT.x",   "RootT.y",   "RootT.z",
                                          "RootQ.x",   "RootQ.y",   "RootQ.z",   "RootQ.w"};

// Indexed by curve: 0 to 13 motion and root, 14 to 41 the four goals, 42 to 93 body muscles, 94 to
// 113 left fingers, 114 to 133 right fingers. Static storage starts zeroed, so each name is empty
// until the table is built.
char g_CurveNames[kCurveNameCount][kCurveNameLength];
CurveNamePair g_CurvePairs[kCurveNameCount];

typedef std::basic_string<char, std::char_traits<char>, stl_allocator<char, kMemAnimation, 16>> TraitName;
typedef std::vector<TraitName, stl_allocator<TraitName, kMemAnimation, 16>> TraitNames;
// Empty until the animator class initialisation builds them.
constinit TraitNames g_TraitBones;
// constinit rules out initialisation at run time, so the getters can test for emptiness at any
// point of start-up.
constinit TraitNames g_TraitMuscles;

// An index out of range gives a valid string pointer rather than null, so callers can print the
// result untested.
const char* NameAt(const char* const* names, int count, int index)
{
    return index >= 0 && index < count ? names[index] : "";
}

// Bounded append into a fixed 128-byte name.
void Append(char* name, const char* text)
{
    size_t used = std::strlen(name);
    if (used + 1 >= (size_t)kCurveNameLength)
        return;
    // strncat writes a terminator beyond the count, hence the - 1: with 120 of 128 bytes used, up
    // to 7 characters and the terminator fit. Longer text is cut off silently.
    std::strncat(name, text, (size_t)kCurveNameLength - 1 - used);
}

void SetName(int index, const char* a, const char* b = "", const char* c = "", const char* d = "")
{
    char* name = g_CurveNames[index];
    // Append looks for the end of the existing text, so the old name must be emptied first; this
    // is also what lets the table be built again.
    name[0] = 0;
    Append(name, a);
    Append(name, b);
    Append(name, c);
    Append(name, d);
}
}  // namespace

// Each row leads from a goal to its limb: row 0 is the left foot with upper leg 1, lower leg 3 and
// foot 5. The feet come before the hands, and HumanIKSolve picks the leg or arm stretch by that
// order.
const HumanGoalInfo HumanGoalTable[kGoalCount] = {{5, 1, 3, 5}, {6, 2, 4, 6}, {17, 13, 15, 17}, {18, 14, 16, 18}};

const char* GetFingerName(int index)
{
    return NameAt(kFingerNames, kFingerCount, index);
}
const char* GetPhalanxName(int index)
{
    return NameAt(kPhalanxNames, kPhalanxCount, index);
}
const char* GetFingerMuscleName(int index)
{
    return NameAt(kFingerMuscleNames, kFingerMuscleCount, index);
}
const char* GetHumanBoneName(int index)
{
    return NameAt(kBoneNames, kHumanBoneCount, index);
}
const char* GetMuscleName(int index)
{
    return NameAt(kMuscleNames, kBodyMuscleCount, index);
}

// Compares ids alone. The sort and the bisection must share this order, or lookups miss.
bool CurveIdLess(const CurveNamePair& a, const CurveNamePair& b)
{
    return a.id < b.id;
}

// Empties the names but leaves the sorted pairs; CurveIndexFromID tests for an empty name and so
// finds nothing after this call.
void ClearCurveNameTable()
{
    for (auto& name : g_CurveNames)
        name[0] = 0;
}

void BuildCurveNameTable()
{
    for (int i = 0; i < 14; ++i)
        SetName(i, kRootMotionNames[i]);
    for (int goal = 0; goal < kGoalCount; ++goal)
    {
        const char* bone = kBoneNames[HumanGoalTable[goal].goalBone];
        // Seven curves a goal, three for position and four for rotation: goal 2 starts at 28 with
        // LeftHandT.x and ends at 34 with LeftHandQ.w. Goal 3 ends at 41, just before the muscles.
        int base = 14 + 7 * goal;
        SetName(base + 0, bone, "T", ".x");
        SetName(base + 1, bone, "T", ".y");
        SetName(base + 2, bone, "T", ".z");
        SetName(base + 3, bone, "Q", ".x");
        SetName(base + 4, bone, "Q", ".y");
        SetName(base + 5, bone, "Q", ".z");
        SetName(base + 6, bone, "Q", ".w");
    }
    for (int i = 0; i < kBodyMuscleCount; ++i)
        SetName(42 + i, kMuscleNames[i]);
    for (int side = 0; side < 2; ++side)
    {
        const char* prefix = side == 0 ? "LeftHand." : "RightHand.";
        for (int finger = 0; finger < kFingerCount; ++finger)
            for (int muscle = 0; muscle < kFingerMuscleCount; ++muscle)
            {
                char fingerDot[32];
                std::snprintf(fingerDot, sizeof(fingerDot), "%s.", kFingerNames[finger]);
                // Four muscles a finger and twenty a hand: side 1, finger 1, muscle 1 is 94 + 20 +
                // 4 + 1 = 119, RightHand.Index.Spread.
                SetName(94 + 20 * side + 4 * finger + muscle, prefix, fingerDot, kFingerMuscleNames[muscle]);
            }
    }
    // Needs all names in place, since each id is the checksum of the finished text. The pair keeps
    // the curve index, which the sort would otherwise lose.
    for (int i = 0; i < kCurveNameCount; ++i)
        g_CurvePairs[i] = {(uint32_t)i, ComputeCRC32(g_CurveNames[i])};
    std::sort(g_CurvePairs, g_CurvePairs + kCurveNameCount, CurveIdLess);
}

// The pointer leads into the static table, so it stays valid, but its text changes when the table
// is cleared or rebuilt.
const char* GetCurveName(int index)
{
    return index >= 0 && index < kCurveNameCount ? g_CurveNames[index] : "";
}

// Ordered by id, not by curve index, and kCurveNameCount entries long; all zero before the first
// build.
const CurveNamePair* GetCurveNamePairs()
{
    return g_CurvePairs;
}

int32_t CurveIndexFromID(uint32_t id)
{
    // The pairs are sorted by id, so a bisection finds the one match.
    const CurveNamePair* begin = g_CurvePairs;
    const CurveNamePair* end = begin + kCurveNameCount;
    const CurveNamePair* found = std::lower_bound(begin, end, CurveNamePair{0, id}, CurveIdLess);
    // lower_bound returns the first id not below the one sought, so equality still has to be
    // tested. The empty-name test covers a table that is cleared or not yet built, where id 0
    // would otherwise match a zeroed pair.
    if (found == end || found->id != id || g_CurveNames[found->index][0] == 0)
        return -1;
    return (int32_t)found->index;
}

// index counts three phalanges a finger from the thumb: 7 is finger 2, phalanx 1, so the left side
// gives "Left Middle Intermediate". An index out of range writes the side alone. The text is cut
// to fit size.
void HumanBoneNameWithFinger(char* out, int size, int index, bool left)
{
    const char* side = left ? "Left " : "Right ";
    if (index < 0 || index >= kFingerCount * kPhalanxCount)
        std::snprintf(out, (size_t)size, "%s", side);
    else
        std::snprintf(out, (size_t)size, "%s%s %s", side, kFingerNames[index / 3], kPhalanxNames[index % 3]);
}

// index counts four muscles a finger: 6 on the right gives "Right Index 2 Stretched". The curve
// for the same muscle is spelled differently, "RightHand.Index.2 Stretched", so the two names are
// not interchangeable.
void HumanMuscleNameWithFinger(char* out, int size, int index, bool left)
{
    const char* side = left ? "Left " : "Right ";
    if (index < 0 || index >= kHandMuscleCount)
        std::snprintf(out, (size_t)size, "%s", side);
    else
        std::snprintf(out, (size_t)size, "%s%s %s", side, kFingerNames[index / 4], kFingerMuscleNames[index % 4]);
}

void BuildHumanTraitNames()
{
    // Makes a repeated build start from empty vectors; name pointers handed out earlier become
    // invalid here.
    ClearHumanTraitNames();
    g_TraitBones.resize(kHumanTraitBoneCount);
    g_TraitMuscles.resize(kHumanTraitMuscleCount);
    char name[kCurveNameLength];
    for (int i = 0; i < kHumanBoneCount; ++i)
        g_TraitBones[i] = kBoneNames[i];
    for (int side = 0; side < 2; ++side)
        for (int k = 0; k < kHandBoneCount; ++k)
        {
            HumanBoneNameWithFinger(name, sizeof(name), k, side == 0);
            // The left hand follows the body bones and the right hand follows the left. The
            // assignment copies the text, so the buffer can be reused for the next name.
            g_TraitBones[kHumanBoneCount + kHandBoneCount * side + k] = name;
        }
    for (int i = 0; i < kBodyMuscleCount; ++i)
        g_TraitMuscles[i] = kMuscleNames[i];
    for (int side = 0; side < 2; ++side)
        for (int k = 0; k < kHandMuscleCount; ++k)
        {
            HumanMuscleNameWithFinger(name, sizeof(name), k, side == 0);
            g_TraitMuscles[kBodyMuscleCount + kHandMuscleCount * side + k] = name;
        }
}

void ClearHumanTraitNames()
{
    // Swapping with an empty temporary releases the memory at once, whereas clear() would keep the
    // capacity.
    TraitNames().swap(g_TraitBones);
    TraitNames().swap(g_TraitMuscles);
}

// Returns null, unlike the curve and bone name getters, when the names are not built or the index
// is out of range. The pointer belongs to the vector's string and holds until the next build or
// clear.
const char* GetHumanTraitBoneName(int index)
{
    return !g_TraitBones.empty() && index >= 0 && index < kHumanTraitBoneCount ? g_TraitBones[index].c_str() : nullptr;
}

// Follows the same rules for null and lifetime as GetHumanTraitBoneName.
const char* GetHumanTraitMuscleName(int index)
{
    return !g_TraitMuscles.empty() && index >= 0 && index < kHumanTraitMuscleCount ? g_TraitMuscles[index].c_str()
                                                                                   : nullptr;
}
}  // namespace Kinemot
