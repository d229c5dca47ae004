/*
 * Checks a particle system component from storage to playback: the layout and bytes it is saved
 * in, the limits applied when it is read, its play, cull and load states, the list of active
 * systems, the module's hooks and the particle buffers. Most tests build systems in a scene
 * fixture, set module fields or run state directly, make one call and compare the state that
 * results. FillStoredFields and ExpectStoredFields work as a pair around a write and a read. The
 * active list, the runtime-playing flag and the module object are shared between tests, so tests
 * that change them put them back before they end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/ParticlesModule.h"
#include "Runtime/ParticleSystem/Tests/ParticleSystemTestSupport.h"
#include "Runtime/Player/LevelLoading.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// Adds nothing to its base; it exists because TEST_F takes the suite name from the fixture class,
// while MakeSystem and the scene come by inheritance.
class ParticleSystemComponent : public ParticleSystemSceneTest
{
};

// Gives "field:type" for the direct children in sibling order, without going deeper. One vector
// comparison therefore checks names, types, order and count together, and a node without children
// gives an empty vector.
std::vector<std::string> ChildrenOf(TypeTreeIterator node)
{
    std::vector<std::string> names;
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
        names.push_back(std::string(child.GetFieldName()) + ":" + child.GetTypeName());
    return names;
}

// Uses one slope for both sides of the key, so a check may look at either side: the second max
// curve key below carries -0.5 both in and out.
Keyframe StoredKey(float time, float value, float slope)
{
    Keyframe key(time, value);
    key.inSlope = key.outSlope = slope;
    return key;
}

// Takes the keys by value so that callers can pass a braced list. Assign gets a begin and end
// pointer into that copy, which lives until the call returns; an empty list becomes an empty
// range.
void SetCurve(AnimationCurve& curve, std::vector<Keyframe> keys)
{
    curve.Assign(keys.data(), keys.data() + keys.size());
}

// Every stored field away from its default.
void FillStoredFields(ParticleSystem& system, ParticleSystem& target)
{
    // ExpectStoredFields spells these values out again instead of sharing constants, so the two
    // functions have to be edited together.
    ParticleSystemMainSettings& settings = system.GetMainSettings();
    settings.lengthInSec = 3.5f;
    settings.startDelay = 0.25f;
    settings.speed = 2.0f;
    // The top bit is set and the four bytes all differ, so a sign change or a wrong byte order
    // can't go unnoticed.
    settings.randomSeed = 0xDEADBEEFu;
    settings.looping = false;
    settings.prewarm = true;
    settings.playOnAwake = false;
    settings.moveWithTransform = false;

    InitialModule& initial = system.GetInitialModule();
    // The two curves get different key counts, two and three, so a reader that exchanged them
    // would fail the key count check.
    initial.startLifetime.minMaxState = kMinMaxRandomBetweenCurves;
    initial.startLifetime.scalar = 4.0f;
    SetCurve(initial.startLifetime.maxCurve, {StoredKey(0.0f, 1.0f, 0.5f), StoredKey(1.0f, 2.0f, -0.5f)});
    SetCurve(initial.startLifetime.minCurve,
             {StoredKey(0.0f, 0.5f, 0.0f), StoredKey(0.5f, 0.75f, 1.0f), StoredKey(1.0f, 0.25f, 0.0f)});
    initial.startSpeed.scalar = 7.0f;
    initial.startSpeed.minMaxState = kMinMaxRandomBetweenConstants;
    initial.startColor.minMaxState = kMinMaxGradientRandomGradients;
    initial.startColor.minColor = ColorRGBA32(1, 2, 3, 4);
    initial.startColor.maxColor = ColorRGBA32(5, 6, 7, 8);
    initial.startColor.maxGradient.SetKey(0, ColorRGBA32(10, 20, 30, 40));
    // 40000 does not fit a signed 16-bit number and 65535 is the largest unsigned one, so a
    // gradient time that passed through a signed type would come back changed.
    initial.startColor.maxGradient.SetColorTime(1, 40000);
    // The count is raised before the time is set, so that index 2 is a key in use.
    initial.startColor.minGradient.SetNumAlphaKeys(3);
    initial.startColor.minGradient.SetAlphaTime(2, 65535);
    initial.startSize.scalar = 0.5f;
    initial.startRotation.scalar = -1.25f;
    initial.gravityModifier = 0.75f;
    initial.inheritVelocity = 0.5f;
    initial.maxNumParticles = 321;

    EmissionModule& emission = system.GetEmissionModule();
    emission.enabled = false;
    emission.m_Type = kEmissionByDistance;
    emission.rate.scalar = 12.0f;
    emission.rate.minMaxState = kMinMaxSingleCurve;
    for (int i = 0; i < 4; i++)
    {
        // Gives times 0.5, 1.0, 1.5, 2.0 and counts 100 to 103, so each slot can be told from its
        // neighbours.
        emission.burstTimes[i] = 0.5f * (float)(i + 1);
        emission.burstCounts[i] = (uint16_t)(100 + i);
    }
    // One less than the number of slots filled. The fourth slot must still survive storage, which
    // shows that all four are written whatever the count says.
    emission.m_BurstCount = 3;

    system.GetShapeModule().enabled = false;
    system.GetSizeModule().enabled = true;
    system.GetColorBySpeedModule().enabled = true;
    system.GetCollisionModule().enabled = true;
    system.GetCollisionModule().type = kCollisionWorld;
    system.GetCollisionModule().quality = 2;
    system.GetCollisionModule().collisionMessages = true;
    // Any live object would do as a reference; the system's own transform is at hand. The remap
    // test later looks for its ID among the collision planes.
    system.GetCollisionModule().plane3 = system.GetGameObject()->GetTransform();
    system.GetCollisionModule().bounce = 1.5f;
    system.GetCollisionModule().minKillSpeed = 0.25f;
    system.GetCollisionModule().collidesWith = 0x30u;
    system.GetCollisionModule().voxelSize = 2.0f;
    system.GetColorModule().gradient.minMaxState = kMinMaxGradientRandomColors;
    system.GetColorModule().gradient.minColor = ColorRGBA32(9, 8, 7, 6);
    system.GetColorBySpeedModule().range = Vector2f(2.0f, 5.0f);
    UVModule& uv = system.GetUVModule();
    uv.tilesX = 4;
    uv.tilesY = 2;
    uv.animationType = kUVAnimationSingleRow;
    uv.rowIndex = 1;
    uv.cycles = 3.0f;
    uv.randomRow = false;
    SubModule& sub = system.GetSubModule();
    sub.enabled = true;
    // The first birth slot stays empty on purpose, so that the lone reference sits in the second.
    // The death reference goes into a first slot, which covers both positions.
    sub.subEmitterBirth1 = &target;
    sub.subEmitterDeath = &target;
}

// Uses EXPECT where checks are independent, so one run reports each mismatch, and ASSERT where a
// later line depends on the result. A failing ASSERT leaves this helper only; the calling test
// goes on.
void ExpectStoredFields(ParticleSystem& system, ParticleSystem& target)
{
    ParticleSystemMainSettings& settings = system.GetMainSettings();
    EXPECT_EQ(settings.lengthInSec, 3.5f);
    EXPECT_EQ(settings.startDelay, 0.25f);
    EXPECT_EQ(settings.speed, 2.0f);
    EXPECT_EQ(settings.randomSeed, 0xDEADBEEFu);
    EXPECT_FALSE(settings.looping);
    EXPECT_TRUE(settings.prewarm);
    EXPECT_FALSE(settings.playOnAwake);
    EXPECT_FALSE(settings.moveWithTransform);

    InitialModule& initial = system.GetInitialModule();
    EXPECT_EQ(initial.startLifetime.minMaxState, kMinMaxRandomBetweenCurves);
    EXPECT_EQ(initial.startLifetime.scalar, 4.0f);
    // Has to stop here on failure, because the next line reads key 1.
    ASSERT_EQ(initial.startLifetime.minCurve.GetKeyCount(), 3);
    EXPECT_EQ(initial.startLifetime.minCurve.GetKey(1).inSlope, 1.0f);
    EXPECT_EQ(initial.startLifetime.maxCurve.GetKey(1).outSlope, -0.5f);
    EXPECT_TRUE(initial.startLifetime.cubicPairsValid) << "rebuilt after the read";
    // Time 0.5 falls on the min curve's middle key, 0.75, and a random value of 0 selects the min
    // curve, so the scalar 4 gives 3.0. The max curve runs from 1 to 2 and would give a clearly
    // larger result.
    EXPECT_NEAR(initial.startLifetime.Evaluate(0.5f, 0.0f), 4.0f * 0.75f, 1e-6);
    EXPECT_EQ(initial.startSpeed.scalar, 7.0f);
    EXPECT_EQ(initial.startSpeed.minMaxState, kMinMaxRandomBetweenConstants);
    EXPECT_EQ(initial.startColor.minMaxState, kMinMaxGradientRandomGradients);
    EXPECT_EQ(initial.startColor.minColor.GetUInt32(), ColorRGBA32(1, 2, 3, 4).GetUInt32());
    EXPECT_EQ(initial.startColor.maxColor.GetUInt32(), ColorRGBA32(5, 6, 7, 8).GetUInt32());
    EXPECT_EQ(initial.startColor.maxGradient.GetKey(0).GetUInt32(), ColorRGBA32(10, 20, 30, 40).GetUInt32());
    EXPECT_EQ(initial.startColor.maxGradient.GetColorTime(1), 40000);
    EXPECT_EQ(initial.startColor.minGradient.GetNumAlphaKeys(), 3);
    EXPECT_EQ(initial.startSize.scalar, 0.5f);
    EXPECT_EQ(initial.startRotation.scalar, -1.25f);
    EXPECT_EQ(initial.gravityModifier, 0.75f);
    EXPECT_EQ(initial.inheritVelocity, 0.5f);
    EXPECT_EQ(initial.maxNumParticles, 321);

    EmissionModule& emission = system.GetEmissionModule();
    EXPECT_FALSE(emission.enabled);
    EXPECT_EQ(emission.m_Type, kEmissionByDistance);
    EXPECT_EQ(emission.rate.scalar, 12.0f);
    EXPECT_EQ(emission.rate.minMaxState, kMinMaxSingleCurve);
    for (int i = 0; i < 4; i++)
    {
        EXPECT_EQ(emission.burstTimes[i], 0.5f * (float)(i + 1));
        EXPECT_EQ(emission.burstCounts[i], 100 + i);
    }
    EXPECT_EQ(emission.m_BurstCount, 3);

    EXPECT_FALSE(system.GetShapeModule().enabled);
    EXPECT_TRUE(system.GetSizeModule().enabled);
    // FillStoredFields leaves this module alone, while the size module stored just before it is
    // enabled. A flag taken from the wrong place would show up here.
    EXPECT_FALSE(system.GetRotationModule().enabled);
    EXPECT_TRUE(system.GetColorBySpeedModule().enabled);
    EXPECT_TRUE(system.GetCollisionModule().enabled);
    EXPECT_EQ(system.GetCollisionModule().type, kCollisionWorld);
    EXPECT_EQ(system.GetCollisionModule().quality, 2);
    EXPECT_TRUE(system.GetCollisionModule().collisionMessages);
    // Looks circular but is not: the stored bytes begin with the component's game object
    // reference, so after a read the system refers to the source's game object, and the transform
    // found through it is the one that was stored.
    EXPECT_EQ(system.GetCollisionModule().plane3.GetInstanceID(),
              system.GetGameObject()->GetTransform()->GetInstanceID());
    EXPECT_EQ(system.GetCollisionModule().bounce, 1.5f);
    EXPECT_EQ(system.GetCollisionModule().minKillSpeed, 0.25f);
    EXPECT_EQ(system.GetCollisionModule().collidesWith, 0x30u);
    EXPECT_EQ(system.GetCollisionModule().voxelSize, 2.0f);
    EXPECT_EQ(system.GetColorModule().gradient.minMaxState, kMinMaxGradientRandomColors);
    EXPECT_EQ(system.GetColorModule().gradient.minColor, ColorRGBA32(9, 8, 7, 6));
    EXPECT_EQ(system.GetColorBySpeedModule().range.x, 2.0f);
    EXPECT_EQ(system.GetColorBySpeedModule().range.y, 5.0f);
    const UVModule& uv = system.GetUVModule();
    EXPECT_EQ(uv.tilesX, 4);
    EXPECT_EQ(uv.tilesY, 2);
    EXPECT_EQ(uv.animationType, kUVAnimationSingleRow);
    EXPECT_EQ(uv.rowIndex, 1);
    EXPECT_EQ(uv.cycles, 3.0f);
    EXPECT_FALSE(uv.randomRow);
    SubModule& sub = system.GetSubModule();
    EXPECT_TRUE(sub.enabled);
    // An instance ID of 0 stands for a reference to no object.
    EXPECT_EQ(sub.subEmitterBirth.GetInstanceID(), 0);
    EXPECT_EQ(sub.subEmitterBirth1.GetInstanceID(), target.GetInstanceID());
    EXPECT_EQ(sub.subEmitterDeath.GetInstanceID(), target.GetInstanceID());
    // Room for both birth slots. The result is packed: the empty first slot is skipped, so the
    // second reference lands at index 0.
    ParticleSystem* births[2];
    ASSERT_EQ(sub.GetBirthEmitters(births), 1) << "a lone second reference is index 0";
    EXPECT_EQ(births[0], &target);
    EXPECT_EQ(sub.CountEmitters(kSubEmitterCollision), 0);
    EXPECT_EQ(sub.CountEmitters(kSubEmitterDeath), 1);
    EXPECT_EQ(sub.CountEmitters(3), 0);
    // Three kinds with two slots each need six entries. The same target fills two slots and is
    // counted twice, because entries are not merged.
    ParticleSystem* all[6];
    EXPECT_EQ(sub.GetAllEmitters(all), 2);

    // The round trip test clears this flag before reading, so finding it set proves that the read
    // itself suspends procedural mode.
    EXPECT_TRUE(system.GetRunState().proceduralSuspended);
}

// Notes the IDs a remap visits, in order, and hands each one back unchanged, so the system's
// references stay as they were. Empty references arrive as ID 0 and are noted too, which makes the
// position of each reference visible.
class RecordIDs : public GenerateIDFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
    {
        ids.push_back(instanceID);
        return instanceID;
    }
    std::vector<int32_t> ids;
};
}  // namespace

// Compares whole child lists rather than looking up single fields, so adding, dropping, renaming,
// retyping or moving a stored field makes this fail. The second half then checks that the bytes
// written follow the same order.
TEST_F(ParticleSystemComponent, StoredLayoutNamesEveryFieldInOrder)
{
    const TypeTree& tree = ParticleSystemTree();
    EXPECT_STREQ(tree.Root().GetFieldName(), "Base");
    EXPECT_STREQ(tree.Root().GetTypeName(), "ParticleSystem");
    const std::vector<std::string> top = {
        "m_GameObject:PPtr<GameObject>",
        "lengthInSec:float",
        "startDelay:float",
        "speed:float",
        "randomSeed:unsigned int",
        "looping:bool",
        "prewarm:bool",
        "playOnAwake:bool",
        "moveWithTransform:bool",
        "InitialModule:InitialModule",
        "ShapeModule:ShapeModule",
        "EmissionModule:EmissionModule",
        "SizeModule:SizeModule",
        "RotationModule:RotationModule",
        "ColorModule:ColorModule",
        "UVModule:UVModule",
        "VelocityModule:VelocityModule",
        "ForceModule:ForceModule",
        "ExternalForcesModule:ExternalForcesModule",
        "ClampVelocityModule:ClampVelocityModule",
        "SizeBySpeedModule:SizeBySpeedModule",
        "RotationBySpeedModule:RotationBySpeedModule",
        "ColorBySpeedModule:ColorBySpeedModule",
        "CollisionModule:CollisionModule",
        "SubModule:SubModule",
    };
    EXPECT_EQ(ChildrenOf(tree.Root()), top);
    // Four 4-byte fields and four one-byte bools make 4 x 4 + 4 = 20 bytes, already a multiple of
    // four, so the last bool carries no alignment flag.
    EXPECT_EQ(tree.Root().FindByPath("moveWithTransform").GetNode().m_MetaFlag & MetaFlag::AlignAfter, 0u)
        << "twenty bytes need no alignment";

    const TypeTreeIterator initial = tree.Root().FindByPath("InitialModule");
    EXPECT_EQ(
        ChildrenOf(initial),
        (std::vector<std::string>{"enabled:bool", "startLifetime:MinMaxCurve", "startSpeed:MinMaxCurve",
                                  "startColor:MinMaxGradient", "startSize:MinMaxCurve", "startRotation:MinMaxCurve",
                                  "gravityModifier:float", "inheritVelocity:float", "maxNumParticles:int"}));
    // Here a single bool stands before a 4-byte float, so three padding bytes must follow it,
    // unlike after the four bools of the main settings.
    EXPECT_NE(initial.FindByPath("enabled").GetNode().m_MetaFlag & MetaFlag::AlignAfter, 0u);
    const TypeTreeIterator curve = initial.FindByPath("startLifetime");
    EXPECT_EQ(ChildrenOf(curve), (std::vector<std::string>{"scalar:float", "maxCurve:AnimationCurve",
                                                           "minCurve:AnimationCurve", "minMaxState:SInt16"}));
    EXPECT_EQ(curve.FindByPath("scalar").GetNode().m_ByteSize, 4);
    EXPECT_EQ(curve.FindByPath("minMaxState").GetNode().m_ByteSize, 2);
    // The two-byte mode ends the curve and the next field starts with a float, so two bytes of
    // padding are needed.
    EXPECT_NE(curve.FindByPath("minMaxState").GetNode().m_MetaFlag & MetaFlag::AlignAfter, 0u);
    const TypeTreeIterator color = initial.FindByPath("startColor");
    EXPECT_EQ(ChildrenOf(color),
              (std::vector<std::string>{"maxGradient:GradientNEW", "minGradient:GradientNEW", "minColor:ColorRGBA",
                                        "maxColor:ColorRGBA", "minMaxState:SInt16"}));
    const TypeTreeIterator minColor = color.FindByPath("minColor");
    EXPECT_EQ(minColor.GetNode().m_Version, 2);
    // A colour is stored as one packed 32-bit number, not as four separate channels.
    EXPECT_EQ(ChildrenOf(minColor), (std::vector<std::string>{"rgba:unsigned int"}));
    EXPECT_EQ(minColor.FirstChild().GetNode().m_MetaFlag & 1u, 1u);
    EXPECT_EQ(minColor.FirstChild().GetNode().m_ByteSize, 4);
    EXPECT_NE(color.FindByPath("minMaxState").GetNode().m_MetaFlag & MetaFlag::AlignAfter, 0u);

    const TypeTreeIterator emission = tree.Root().FindByPath("EmissionModule");
    // The four counts come together before the four times. Four two-byte counts fill eight bytes,
    // so the floats after them need no padding, while the single byte at the end does.
    EXPECT_EQ(ChildrenOf(emission),
              (std::vector<std::string>{"enabled:bool", "m_Type:int", "rate:MinMaxCurve", "cnt0:UInt16", "cnt1:UInt16",
                                        "cnt2:UInt16", "cnt3:UInt16", "time0:float", "time1:float", "time2:float",
                                        "time3:float", "m_BurstCount:UInt8"}));
    EXPECT_NE(emission.FindByPath("m_BurstCount").GetNode().m_MetaFlag & MetaFlag::AlignAfter, 0u);
    EXPECT_EQ(ChildrenOf(tree.Root().FindByPath("SizeModule")),
              (std::vector<std::string>{"enabled:bool", "curve:MinMaxCurve"}));
    EXPECT_EQ(ChildrenOf(tree.Root().FindByPath("SubModule")),
              (std::vector<std::string>{
                  "enabled:bool", "subEmitterBirth:PPtr<ParticleSystem>", "subEmitterBirth1:PPtr<ParticleSystem>",
                  "subEmitterCollision:PPtr<ParticleSystem>", "subEmitterCollision1:PPtr<ParticleSystem>",
                  "subEmitterDeath:PPtr<ParticleSystem>", "subEmitterDeath1:PPtr<ParticleSystem>"}));

    // The bytes: the main settings straight after the component's reference,
    // the initial module always stored as enabled.
    ParticleSystem& system = MakeSystem("Layout");
    // Switched off so that the write has something to override: both the stored byte and the
    // object itself must read as enabled afterwards.
    system.GetInitialModule().enabled = false;
    const std::vector<uint8_t> bytes = WriteParticleSystem(system);
    const size_t settings = FindParticleSystemOffset(tree, bytes, "lengthInSec");
    // The largest size_t means that the path was not found. Going on would use it as an offset
    // into the bytes.
    ASSERT_NE(settings, (size_t)-1);
    // Holds the eight main settings in the order of the top list: four values of four bytes, then
    // four bools of one byte each. The byte after these twenty is the first field of the initial
    // module.
    const uint8_t expected[20] = {0, 0, 0xA0, 0x40, 0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0, 1, 0, 1, 1};
    EXPECT_EQ(std::memcmp(bytes.data() + settings, expected, 20), 0);
    EXPECT_EQ(bytes[settings + 20], 1) << "InitialModule's enabled";
    EXPECT_TRUE(system.GetInitialModule().enabled);
    // The visitor does nothing; what counts is that the walk through tree and bytes reports
    // success.
    ASSERT_TRUE(WalkParticleSystemValues(tree, bytes, [](TypeTreeIterator, size_t, int) {}));
}

// Writes one filled system, then reads it back by each route into a new system. Every route has to
// give the same field values and, when written again, the same bytes.
TEST_F(ParticleSystemComponent, RoundTripsInEveryReadingKind)
{
    ParticleSystem& target = MakeSystem("Target");
    ParticleSystem& source = MakeSystem("Source");
    FillStoredFields(source, target);
    const std::vector<uint8_t> bytes = WriteParticleSystem(source);
    const std::vector<uint8_t> swapped = SwapParticleSystemBytes(ParticleSystemTree(), bytes);
    // If swapping changed nothing, the swapped read would prove no more than the plain one.
    ASSERT_NE(bytes, swapped);
    for (ParticleReadKind kind : {ParticleReadKind::Stream, ParticleReadKind::Swapped, ParticleReadKind::Safe})
    {
        SCOPED_TRACE((int)kind);
        ParticleSystem& read = MakeSystem("Read");
        // Cleared first, so that the suspended state expected afterwards can only come from the
        // read.
        read.GetRunState().proceduralSuspended = false;
        // Only the swapped route gets swapped bytes; the other two read the native order.
        ReadParticleSystem(read, kind == ParticleReadKind::Swapped ? swapped : bytes, kind);
        ExpectStoredFields(read, target);
        EXPECT_FALSE(read.GetRunState().proceduralAllowed) << "world space, random lifetime, collision";
        // Covers the fields that ExpectStoredFields does not look at, such as the min gradient's
        // last alpha time. A system read from swapped bytes is written in native order again.
        EXPECT_EQ(WriteParticleSystem(read), bytes);
    }

    // A stored disabled initial module stays disabled until written again.
    std::vector<uint8_t> disabled = bytes;
    // A write stores this flag as enabled whatever the object holds, so a disabled module has to
    // be made by patching the byte.
    disabled[FindParticleSystemOffset(ParticleSystemTree(), bytes, "InitialModule/enabled")] = 0;
    ParticleSystem& read = MakeSystem("Disabled");
    ReadParticleSystem(read, disabled, ParticleReadKind::Stream);
    EXPECT_FALSE(read.GetInitialModule().enabled);
    EXPECT_EQ(WriteParticleSystem(read), bytes);

    // Reading a default system allows procedural mode but suspends it.
    ParticleSystem& plain = MakeSystem("Plain");
    ParticleSystem& plainRead = MakeSystem("PlainRead");
    ReadParticleSystem(plainRead, WriteParticleSystem(plain), ParticleReadKind::Safe);
    EXPECT_TRUE(plainRead.GetRunState().proceduralAllowed);
    EXPECT_TRUE(plainRead.GetRunState().proceduralSuspended);
    // Two conditions meet here: the settings must allow procedural mode and nothing may have
    // suspended it. The suspension lasts until a call such as Play or a load step clears it.
    EXPECT_FALSE(plainRead.IsProceduralMode());

    // Remapping visits the component's game object, the emitter mesh, the six
    // collision planes and the six sub-emitters.
    RecordIDs ids;
    // The functor returns each ID as it came, so this pass looks at the references without
    // redirecting them.
    RemapPPtrTransfer remap(0, false);
    remap.SetGenerateIDFunctor(&ids);
    source.VirtualTransferRemapPPtrs(remap);
    const int32_t plane = source.GetGameObject()->GetTransform()->GetInstanceID();
    // The transform comes sixth, after the game object, the mesh and three empty planes. The
    // target stands at the second birth slot and at the first death slot, with the two empty
    // collision slots between them.
    EXPECT_EQ(ids.ids, (std::vector<int32_t>{source.GetGameObject()->GetInstanceID(), 0, 0, 0, 0, plane, 0, 0, 0,
                                             target.GetInstanceID(), 0, 0, target.GetInstanceID(), 0}));
}

TEST_F(ParticleSystemComponent, ReadingClampsWhatTheChecksBound)
{
    // Stores a bad value straight into a field and checks the system read back from it. The
    // members are plain function pointers, so the lambdas in the table can't capture anything; all
    // they need comes through the argument.
    struct Case
    {
        const char* name;
        void (*store)(ParticleSystem&);
        bool (*holds)(ParticleSystem&);
    };
    // Out-of-range values go to the nearest bound: a duration of 0 becomes 0.1 and 1e6 becomes
    // 100000, and an infinite speed becomes the maximum. NaN has no nearest bound and has to end
    // at the lower one, 0.1 for the duration and 0 for the speed.
    const Case cases[] = {
        {"duration 0", [](ParticleSystem& s) { s.GetMainSettings().lengthInSec = 0.0f; },
         [](ParticleSystem& s) { return s.GetMainSettings().lengthInSec == 0.1f; }},
        {"duration 1e6", [](ParticleSystem& s) { s.GetMainSettings().lengthInSec = 1e6f; },
         [](ParticleSystem& s) { return s.GetMainSettings().lengthInSec == 100000.0f; }},
        {"duration NaN", [](ParticleSystem& s) { s.GetMainSettings().lengthInSec = NAN; },
         [](ParticleSystem& s) { return s.GetMainSettings().lengthInSec == 0.1f; }},
        {"speed -2", [](ParticleSystem& s) { s.GetMainSettings().speed = -2.0f; },
         [](ParticleSystem& s) { return s.GetMainSettings().speed == 0.0f; }},
        {"speed 1e30", [](ParticleSystem& s) { s.GetMainSettings().speed = 1e30f; },
         [](ParticleSystem& s) { return s.GetMainSettings().speed == ParticleSystemMainSettings::kMaxSpeed; }},
        {"speed infinite", [](ParticleSystem& s) { s.GetMainSettings().speed = INFINITY; },
         [](ParticleSystem& s) { return s.GetMainSettings().speed == ParticleSystemMainSettings::kMaxSpeed; }},
        {"speed NaN", [](ParticleSystem& s) { s.GetMainSettings().speed = NAN; },
         [](ParticleSystem& s) { return s.GetMainSettings().speed == 0.0f; }},
        {"cap 2^31-1", [](ParticleSystem& s) { s.GetInitialModule().maxNumParticles = 2147483647; },
         [](ParticleSystem& s) { return s.GetInitialModule().maxNumParticles == InitialModule::kMaxLiveParticles; }},
        {"tiles 46341 x 46341",
         [](ParticleSystem& s)
         {
             // 46341 x 46341 is 2147488281, just above the largest 32-bit signed integer,
             // 2147483647, so multiplying unclamped tile counts would overflow.
             s.GetUVModule().tilesX = 46341;
             s.GetUVModule().tilesY = 46341;
             s.GetUVModule().rowIndex = 46000;
         },
         [](ParticleSystem& s)
         {
             // Rows count from 0, so the last valid row is one below the tile count. The row has
             // to be limited by the clamped count, not by the stored 46341.
             const UVModule& uv = s.GetUVModule();
             return uv.tilesX == UVModule::kMaxTiles && uv.tilesY == UVModule::kMaxTiles &&
                    uv.rowIndex == UVModule::kMaxTiles - 1;
         }},
        {"delay -1", [](ParticleSystem& s) { s.GetMainSettings().startDelay = -1.0f; },
         [](ParticleSystem& s) { return s.GetMainSettings().startDelay == 0.0f; }},
        {"lifetime 0.01", [](ParticleSystem& s) { s.GetInitialModule().startLifetime.scalar = 0.01f; },
         [](ParticleSystem& s)
         {
             MinMaxCurve& lifetime = s.GetInitialModule().startLifetime;
             // Evaluating has to agree with the clamped scalar; checking the field alone would
             // miss a stale value used in evaluation.
             return lifetime.scalar == 0.05f && lifetime.Evaluate(0.5f, 1.0f) == 0.05f;
         }},
        {"lifetime 1e9", [](ParticleSystem& s) { s.GetInitialModule().startLifetime.scalar = 1e9f; },
         [](ParticleSystem& s) { return s.GetInitialModule().startLifetime.scalar == 100000.0f; }},
        {"size -3",
         [](ParticleSystem& s)
         {
             s.GetInitialModule().startSize.scalar = -3.0f;
             // In curve mode the scalar multiplies the curve, so clamping the scalar to 0 makes
             // the evaluated size 0 as well.
             s.GetInitialModule().startSize.minMaxState = kMinMaxSingleCurve;
         },
         [](ParticleSystem& s)
         {
             MinMaxCurve& size = s.GetInitialModule().startSize;
             return size.scalar == 0.0f && size.Evaluate(0.5f, 1.0f) == 0.0f;
         }},
        {"cap -5", [](ParticleSystem& s) { s.GetInitialModule().maxNumParticles = -5; },
         [](ParticleSystem& s) { return s.GetInitialModule().maxNumParticles == 0; }},
        {"rate -3",
         [](ParticleSystem& s)
         {
             s.GetEmissionModule().rate.scalar = -3.0f;
             s.GetEmissionModule().rate.minMaxState = kMinMaxSingleCurve;
         },
         [](ParticleSystem& s) {
             return s.GetEmissionModule().rate.scalar == 0.0f &&
                    s.GetEmissionModule().rate.Evaluate(1.0f, 1.0f) == 0.0f;
         }},
        {"burst count 9", [](ParticleSystem& s) { s.GetEmissionModule().m_BurstCount = 9; },
         [](ParticleSystem& s) { return s.GetEmissionModule().m_BurstCount == 4; }},
        {"burst times",
         [](ParticleSystem& s)
         {
             EmissionModule& e = s.GetEmissionModule();
             // Only the first two bursts are in use. Their negative times are raised to 0, while
             // the third, beyond the count, keeps its -3 because the checks stop at the count.
             e.m_BurstCount = 2;
             e.burstTimes[0] = -1.0f;
             e.burstTimes[1] = -2.0f;
             e.burstTimes[2] = -3.0f;
         },
         [](ParticleSystem& s)
         {
             EmissionModule& e = s.GetEmissionModule();
             return e.burstTimes[0] == 0.0f && e.burstTimes[1] == 0.0f && e.burstTimes[2] == -3.0f;
         }},
        {"mode 9",
         [](ParticleSystem& s)
         {
             // An unknown mode is kept as stored instead of being replaced. Evaluation still has
             // to give a defined result for it: 1.0 for the size and a colour with all bits set.
             s.GetInitialModule().startSize.minMaxState = 9;
             s.GetInitialModule().startColor.minMaxState = -4;
         },
         [](ParticleSystem& s)
         {
             InitialModule& i = s.GetInitialModule();
             return i.startSize.minMaxState == 9 && i.startSize.Evaluate(0.5f, 0.0f) == 1.0f &&
                    i.startColor.minMaxState == -4 && i.startColor.Evaluate(0.5f, 0) == 0xFFFFFFFFu;
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both systems are new for each case and route, so one bad value can't influence the next
        // check.
        ParticleSystem& source = MakeSystem("Stored");
        c.store(source);
        const std::vector<uint8_t> bytes = WriteParticleSystem(source);
        for (ParticleReadKind kind : {ParticleReadKind::Stream, ParticleReadKind::Safe})
        {
            ParticleSystem& read = MakeSystem("Read");
            ReadParticleSystem(read, bytes, kind);
            EXPECT_TRUE(c.holds(read)) << (int)kind;
        }
    }
}

// Feeds the reader a forged key count and shortened streams by each route. Nothing is said about
// which values come out, only that they stay within the limits the rest of the code relies on and
// that evaluating them returns.
TEST_F(ParticleSystemComponent, HostileStoredFormsEndQuicklyAndLeaveAUsableSystem)
{
    ParticleSystem& source = MakeSystem("Source");
    // Curve mode makes the later Evaluate call work on curve data instead of the scalar alone.
    source.GetInitialModule().startSize.minMaxState = kMinMaxSingleCurve;
    const std::vector<uint8_t> bytes = WriteParticleSystem(source);
    const TypeTree& tree = ParticleSystemTree();

    // A curve claiming two billion keys, and every cut of the stream.
    std::vector<uint8_t> huge = bytes;
    const size_t count = FindParticleSystemOffset(tree, bytes, "InitialModule/startSize/maxCurve/m_Curve/size");
    ASSERT_NE(count, (size_t)-1);
    // The largest positive 32-bit integer, 2147483647. It is copied with memcpy because the target
    // is a byte buffer, not an int32_t object.
    const int32_t claim = 0x7FFFFFFF;
    std::memcpy(huge.data() + count, &claim, 4);
    std::vector<std::vector<uint8_t>> inputs = {huge};
    // The first cut leaves an empty stream. Steps of seven end at 0, 7, 14 and 21 bytes, which is
    // 0, 3, 2 and 1 modulo four, so the ends fall at each position within a 4-byte field.
    for (size_t cut = 0; cut < bytes.size(); cut += 7)
        inputs.emplace_back(bytes.begin(), bytes.begin() + (long)cut);
    for (const std::vector<uint8_t>& input : inputs)
    {
        // The inputs are in native order even for the swapped route, which therefore sees
        // scrambled numbers: a key count of 2 turns into 0x02000000, or 33554432.
        for (ParticleReadKind kind : {ParticleReadKind::Stream, ParticleReadKind::Swapped, ParticleReadKind::Safe})
        {
            ParticleSystem& read = MakeSystem("Hostile");
            ReadParticleSystem(read, input, kind);
            // Whatever was read, the checks keep every value usable.
            ParticleSystemMainSettings& settings = read.GetMainSettings();
            // Written as a range that must hold, so NaN fails it; asking whether the value lies
            // outside the bounds would let NaN pass.
            EXPECT_TRUE(settings.lengthInSec >= 0.1f && settings.lengthInSec <= 100000.0f);
            EXPECT_LE(read.GetEmissionModule().m_BurstCount, 4);
            // A key takes more than one byte, so there can't be more keys than input bytes. The
            // floor of 2 is for very short inputs, where the size alone would demand an almost
            // empty curve.
            EXPECT_LE(read.GetInitialModule().startLifetime.maxCurve.GetKeyCount(), std::max((int)input.size(), 2));
            EXPECT_GE(read.GetInitialModule().maxNumParticles, 0);
            // The results are dropped; the call only has to come back, whatever mode and keys were
            // read.
            read.GetInitialModule().startSize.Evaluate(0.5f, 0.5f);
            read.GetInitialModule().startColor.Evaluate(0.5f, 10);
        }
    }
}

// Takes one system through its states in sequence, so each block starts from what the block before
// left behind. Moving a block changes what it tests.
TEST_F(ParticleSystemComponent, PlayFollowsTheStateTable)
{
    ParticleSystem& system = MakeSystem("Player");
    ParticleSystemRunState& state = system.GetRunState();
    // A new system.
    EXPECT_FALSE(state.playing);
    EXPECT_TRUE(state.restartPending);
    // An index of -1 means that the system is not in the active list.
    EXPECT_EQ(system.GetActiveIndex(), -1);
    EXPECT_EQ(system.GetJobDeltaTime(), 1.0f);

    // Play twice without a fast-forward: each restarts the loop timing, the
    // particles stay.
    system.GetMainSettings().startDelay = 0.75f;
    system.Play(false);
    EXPECT_TRUE(state.playing);
    EXPECT_FALSE(state.stopEmitting);
    EXPECT_EQ(state.delayLeft, 0.75f);
    EXPECT_GE(system.GetActiveIndex(), 0);
    // Resizing creates particles without running emission. The assignments after it put each
    // timing field away from its start value, so the second Play can be seen to reset them.
    system.GetParticles().Resize(3);
    state.loopTime = 0.6f;
    state.loopCount = 2;
    state.pendingTime = 0.1f;
    state.delayLeft = 0.0f;
    state.emissionState.carry = 0.5f;
    state.proceduralSuspended = true;
    system.Play(false);
    EXPECT_EQ(state.loopTime, 0.0f);
    EXPECT_EQ(state.loopCount, 0);
    EXPECT_EQ(state.pendingTime, 0.0f);
    EXPECT_EQ(state.delayLeft, 0.75f);
    EXPECT_EQ(state.emissionState.carry, 0.0f);
    EXPECT_FALSE(state.proceduralSuspended);
    EXPECT_EQ(system.GetParticleCount(), 3u);

    // After a restarting fast-forward the system is paused; the next Play
    // goes on from there.
    system.Simulate(0.0f, true);
    EXPECT_FALSE(state.playing);
    EXPECT_FALSE(state.restartPending);
    EXPECT_EQ(system.GetActiveIndex(), -1);
    EXPECT_EQ(system.GetParticleCount(), 0u);
    // A marker value: the fast-forward left no restart pending, so Play must keep 0.4 instead of
    // setting the loop time to 0.
    state.loopTime = 0.4f;
    system.Play(false);
    EXPECT_TRUE(state.playing);
    EXPECT_EQ(state.loopTime, 0.4f);

    // Deactivation stops, clears and unlists.
    system.GetParticles().Resize(2);
    // Both buffers are filled, because deactivation has to empty the pending particles as well as
    // the live ones.
    system.GetPendingParticles().Resize(1);
    system.Deactivate(kDeactivateNormal);
    EXPECT_FALSE(state.playing);
    EXPECT_TRUE(state.restartPending);
    EXPECT_TRUE(state.stopEmitting);
    EXPECT_EQ(system.GetParticleCount(), 0u);
    EXPECT_EQ(system.GetPendingParticles().GetCount(), 0u);
    EXPECT_EQ(system.GetActiveIndex(), -1);

    // Prewarm allowed on a looping prewarmed system restarts through the
    // fast-forward, which fills it with one lifetime of particles, and still
    // plays.
    system.GetMainSettings().prewarm = true;
    // At 20 particles a second that live 2 seconds, a filled system holds about 40. The tolerance
    // of 1 allows for rounding at the ends.
    system.GetEmissionModule().rate.scalar = 20.0f;
    system.GetInitialModule().startLifetime.scalar = 2.0f;
    // startDelay is still 0.75 from above, so a Play that copied it would show here.
    state.delayLeft = 0.0f;
    // These two must be cleared by the restart. If they stayed, the count would be near 42,
    // outside the tolerance.
    system.GetParticles().Resize(2);
    system.Play(true);
    EXPECT_NEAR((double)system.GetParticleCount(), 40.0, 1.0) << "the prewarm fills the system: rate x lifetime";
    EXPECT_TRUE(state.playing);
    EXPECT_FALSE(state.restartPending);
    EXPECT_EQ(state.delayLeft, 0.0f) << "no start delay with prewarm";
    EXPECT_GE(system.GetActiveIndex(), 0);
    // Takes the system off the shared active list before the next test uses it.
    system.Deactivate(kDeactivateNormal);
}

// Culling drops the particles and unlists the system but leaves it marked as playing. What
// unculling does next depends on whether procedural mode is suspended and whether the system has
// finished.
TEST_F(ParticleSystemComponent, CullingFreezesAndUncullingCatchesUp)
{
    ParticleSystem& system = MakeSystem("Culled");
    ParticleSystemRunState& state = system.GetRunState();
    system.Play(false);
    system.GetParticles().Resize(4);
    // Only while the player runs.
    system.Cull();
    EXPECT_FALSE(state.culled);
    EXPECT_EQ(system.GetParticleCount(), 4u);

    // This flag is global, so it is set back at the end of the test.
    SetIsRuntimePlaying(true);
    // A marker that can't come from a clock at zero, so the 0.0 expected below must have been
    // written by Cull.
    state.cullTime = 99.0;
    system.Cull();
    EXPECT_TRUE(state.culled);
    EXPECT_TRUE(state.playing) << "frozen, not stopped";
    EXPECT_EQ(system.GetParticleCount(), 0u);
    EXPECT_EQ(system.GetActiveIndex(), -1);
    EXPECT_EQ(state.cullTime, 0.0) << "the time manager's time; none here";

    // Not procedural: nothing more than the flag.
    state.proceduralSuspended = true;
    system.Uncull();
    EXPECT_FALSE(state.culled);
    EXPECT_EQ(system.GetActiveIndex(), -1);

    // A finished non-looping system stays finished.
    state.proceduralSuspended = false;
    system.GetMainSettings().looping = false;
    // With looping off, a loop time this late counts as finished, so Uncull leaves the system
    // stopped, with a restart pending, instead of playing it on.
    state.loopTime = 6.5f;
    system.Cull();
    system.Uncull();
    EXPECT_TRUE(state.restartPending);
    EXPECT_TRUE(state.stopEmitting);
    EXPECT_FALSE(state.playing);
    EXPECT_EQ(system.GetActiveIndex(), -1);

    // Otherwise it restarts and plays on.
    system.Play(false);
    // Looping is still off; what differs from the case above is the earlier loop time, which means
    // the system has not finished, so Uncull lists and plays it again.
    state.loopTime = 1.0f;
    system.Cull();
    system.Uncull();
    EXPECT_FALSE(state.culled);
    EXPECT_TRUE(state.playing);
    EXPECT_FALSE(state.stopEmitting);
    EXPECT_GE(system.GetActiveIndex(), 0);

    // A fast-forward without restart also leaves the system paused and unlisted.
    system.Simulate(0.5f, false);
    EXPECT_FALSE(state.playing);
    EXPECT_EQ(system.GetActiveIndex(), -1);
    SetIsRuntimePlaying(false);
    system.Deactivate(kDeactivateNormal);
}

TEST_F(ParticleSystemComponent, InactiveSystemsAndSubEmitterTargets)
{
    ParticleSystem& idle = MakeSystem("Idle");
    // Play on an inactive game object must have no effect, not even when prewarm is allowed.
    idle.GetGameObject()->SetActive(false);
    idle.Play(true);
    EXPECT_FALSE(idle.GetRunState().playing);
    EXPECT_TRUE(idle.GetRunState().restartPending);
    EXPECT_EQ(idle.GetActiveIndex(), -1);

    ParticleSystem& target = MakeSystem("Target");
    ParticleSystemRunState& state = target.GetRunState();
    // Play treats a sub-emitter target differently: it marks the system as playing and lists it,
    // but leaves the restart, the stopped emission and the loop time untouched.
    state.subEmitterTarget = true;
    state.stopEmitting = true;
    state.loopTime = 0.3f;
    target.Play(false);
    EXPECT_TRUE(state.playing);
    EXPECT_TRUE(state.restartPending);
    EXPECT_TRUE(state.stopEmitting) << "a target emits only when its parent asks";
    EXPECT_EQ(state.loopTime, 0.3f);
    EXPECT_GE(target.GetActiveIndex(), 0);
    // Cleared by hand to see whether a second Play touches it; on a target that already plays it
    // must stay cleared.
    state.restartPending = false;
    target.Play(false);
    EXPECT_FALSE(state.restartPending) << "already playing";
    target.Deactivate(kDeactivateNormal);
}

TEST_F(ParticleSystemComponent, RemovalFromTheMiddleMovesTheLastSystemIntoItsPlace)
{
    // The list is static and may already hold systems, so the indices and counts below are
    // relative to this number.
    const size_t before = ParticleSystem::GetActiveSystemCount();
    ParticleSystem& a = MakeSystem("A");
    ParticleSystem& b = MakeSystem("B");
    ParticleSystem& c = MakeSystem("C");
    for (ParticleSystem* system : {&a, &b, &c})
        system->Play(false);
    ASSERT_EQ(ParticleSystem::GetActiveSystemCount(), before + 3);
    EXPECT_EQ(b.GetActiveIndex(), (int)before + 1);
    // The last system, c, moves from before + 2 into the free place at before + 1, and a stays
    // where it was. Since each system keeps its own index, the moved one has to be updated along
    // with the list.
    b.Deactivate(kDeactivateNormal);
    EXPECT_EQ(ParticleSystem::GetActiveSystemCount(), before + 2);
    EXPECT_EQ(b.GetActiveIndex(), -1);
    EXPECT_EQ(c.GetActiveIndex(), (int)before + 1);
    EXPECT_EQ(ParticleSystem::GetActiveSystem(before + 1), &c);
    EXPECT_EQ(ParticleSystem::GetActiveSystem(before), &a);
    // Listing twice adds nothing; the last one leaves without moving anyone.
    c.Play(false);
    EXPECT_EQ(ParticleSystem::GetActiveSystemCount(), before + 2);
    c.Deactivate(kDeactivateNormal);
    EXPECT_EQ(a.GetActiveIndex(), (int)before);
    a.Deactivate(kDeactivateNormal);
    EXPECT_EQ(ParticleSystem::GetActiveSystemCount(), before);

    // Growth past the reserved room keeps every index right.
    std::vector<ParticleSystem*> many;
    // Adds 70 systems, then removes each third one, 24 in all, from places spread over the list,
    // so many moves follow one another.
    for (int i = 0; i < 70; i++)
    {
        many.push_back(&MakeSystem("Many"));
        many.back()->Play(false);
    }
    for (size_t i = 0; i < many.size(); i += 3)
        many[i]->Deactivate(kDeactivateNormal);
    // The rule the list keeps: the system in slot i stores i. A single missed update would make a
    // later removal take out the wrong system.
    for (size_t i = 0; i < ParticleSystem::GetActiveSystemCount(); i++)
        EXPECT_EQ(ParticleSystem::GetActiveSystem(i)->GetActiveIndex(), (int)i);
    // Goes over all 70, including the 24 already removed, so deactivating an unlisted system must
    // not change the list.
    for (ParticleSystem* system : many)
        system->Deactivate(kDeactivateNormal);
    EXPECT_EQ(ParticleSystem::GetActiveSystemCount(), before);
}

TEST_F(ParticleSystemComponent, AfterLoadClearsSuspensionAndPlaysOnAwake)
{
    // The first three members are the situation and the last two the expected result after
    // OnAfterLoad.
    struct Case
    {
        int mode;
        bool active;
        bool running;
        bool suspended;
        bool playing;
    };
    // Activation on an active object lifts the suspension, and also starts playback when the
    // runtime is running. Mode 16 lifts the suspension without playing. The default mode and an
    // inactive object leave the system as it was.
    const Case cases[] = {
        {kAfterLoadActivation, true, true, false, true},
        {kAfterLoadActivation, true, false, false, false},
        {16, true, true, false, false},
        {kAfterLoadDefault, true, true, true, false},
        {kAfterLoadActivation, false, true, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.active << " " << c.running);
        ParticleSystem& system = MakeSystem("Loaded");
        system.GetGameObject()->GetTransform()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
        system.GetGameObject()->SetActive(c.active);
        // Puts the system into the state a read leaves behind, since loading is what normally
        // follows a read.
        system.GetRunState().proceduralSuspended = true;
        // The flag is up only during the call, so a failing check can't leave it set.
        SetIsRuntimePlaying(c.running);
        system.OnAfterLoad(c.mode);
        SetIsRuntimePlaying(false);
        EXPECT_EQ(system.GetRunState().proceduralSuspended, c.suspended);
        EXPECT_EQ(system.GetRunState().playing, c.playing);
        // Playing and being listed have to go together: a system that is one without the other
        // fails here.
        EXPECT_EQ(system.GetActiveIndex() >= 0, c.playing);
        if (!c.suspended)
        {
            // The translation sits at elements 12 to 14, so x = 1 is at 12. With no rotation or
            // scale set, the inverse holds the negated position, which puts y = -2 at 13.
            EXPECT_EQ(system.GetRunState().emitterMatrix[12], 1.0f);
            EXPECT_EQ(system.GetRunState().emitterInverseMatrix[13], -2.0f);
        }
        system.Deactivate(kDeactivateNormal);
    }

    // Procedural mode waits for the renderer: stretched billboards cannot.
    ParticleSystem& system = MakeSystem("Procedural");
    // With the suspension out of the way, only the renderer can decide: no renderer and a new
    // renderer both allow procedural mode, render mode 1 does not.
    system.GetRunState().proceduralSuspended = false;
    EXPECT_TRUE(system.IsProceduralMode());
    ParticleSystemRenderer& renderer = m_Scene.Add<ParticleSystemRenderer>(*system.GetGameObject());
    EXPECT_TRUE(system.IsProceduralMode());
    renderer.SetRenderMode(1);
    EXPECT_FALSE(system.IsProceduralMode());
}

TEST_F(ParticleSystemComponent, PostResetAddsARendererOrLogsWhy)
{
    ParticleSystem& system = MakeSystem("Reset");
    Vantu::GameObject& gameObject = *system.GetGameObject();
    system.PostReset();
    Vantu::Component* renderer = gameObject.GetComponentExactClassID(ClassID(ParticleSystemRenderer));
    ASSERT_NE(renderer, nullptr);
    // The added renderer has one material slot, and the slot refers to no object.
    EXPECT_EQ(static_cast<ParticleSystemRenderer*>(renderer)->GetMaterialCount(), 1);
    EXPECT_EQ(static_cast<ParticleSystemRenderer*>(renderer)->GetMaterial(0).GetInstanceID(), 0);
    // A second reset must find the existing renderer and add no other.
    system.PostReset();
    EXPECT_EQ(gameObject.CountDerivedComponents(ClassID(ParticleSystemRenderer)), 1);
    // Removed so that the next PostReset has a renderer to add and can be refused.
    DestroyAttachedComponent(*renderer);

    // A generated prefab refuses new components: the reason is logged.
    LogEntryRecorder log;
    // The persistent state and the hide flag together make the object count as a generated prefab.
    // Both are undone right after the call, so the later steps deal with an ordinary object again.
    gameObject.SetIsPersistent(true);
    gameObject.SetHideFlags(8);
    system.PostReset();
    gameObject.SetHideFlags(0);
    gameObject.SetIsPersistent(false);
    EXPECT_EQ(gameObject.GetComponentExactClassID(ClassID(ParticleSystemRenderer)), nullptr);
    ASSERT_EQ(log.Entries().size(), 1u) << log.Describe();
    const std::string reason =
        "Can't add component 'ParticleSystemRenderer' to Reset because the game object is a "
        "generated prefab and can only be modified through an AssetPostprocessor.";
    // Compares only the beginning, so the log text may go on after the reason. If the text is
    // shorter, substr returns what there is and the comparison fails normally.
    EXPECT_EQ(log.Entries()[0].text.substr(0, reason.size()), reason);
    EXPECT_EQ(log.Entries()[0].mode, kLogModeLog);
}

TEST_F(ParticleSystemComponent, TheModulePublishesItselfAndItsHooks)
{
    // The module may already be up when this test starts, and the test shuts it down, so the
    // earlier state is noted and brought back at the end.
    const bool wasRunning = GetParticlesModule() != nullptr;
    InitializeParticlesModule();
    ParticlesModule* module = GetParticlesModule();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetParticleSystemInterface(), module);
    EXPECT_EQ(GetPlayerLoopHooks().particlesUpdate, &ScheduleParticleUpdate);
    EXPECT_EQ(GetPlayerLoopHooks().particlesFinishUpdate, &FinishParticleUpdate);
    EXPECT_EQ(GetPlayerLoopServices().particleSystemFrame, &CompletePendingParticleUpdate);
    EXPECT_NE(GetLevelLoadHooks().particlesLevelLoaded, nullptr);
    // Starting twice has to keep the first object, as others may already hold the published
    // pointer.
    InitializeParticlesModule();
    EXPECT_EQ(GetParticlesModule(), module) << "one module object";

    // The hooks keep the listed systems until the update schedules them.
    ParticleSystem& system = MakeSystem("Listed");
    system.Play(false);
    // Called through the hook tables, as the player loop would do it: update first, then finish.
    // The level-loaded hook and a last completion follow, and none of them may stop or unlist the
    // system.
    GetPlayerLoopHooks().particlesUpdate();
    GetPlayerLoopHooks().particlesFinishUpdate();
    GetLevelLoadHooks().particlesLevelLoaded();
    module->CompletePendingUpdate();
    EXPECT_TRUE(system.IsPlaying());
    EXPECT_GE(system.GetActiveIndex(), 0);
    system.Deactivate(kDeactivateNormal);

    CleanupParticlesModule();
    // The interface pointer and each hook have to be cleared as well; a hook left set would call
    // into a module that is gone.
    EXPECT_EQ(GetParticlesModule(), nullptr);
    EXPECT_EQ(GetParticleSystemInterface(), nullptr);
    EXPECT_EQ(GetPlayerLoopHooks().particlesUpdate, nullptr);
    EXPECT_EQ(GetPlayerLoopHooks().particlesFinishUpdate, nullptr);
    EXPECT_EQ(GetPlayerLoopServices().particleSystemFrame, nullptr);
    EXPECT_EQ(GetLevelLoadHooks().particlesLevelLoaded, nullptr);
    // Cleaning up with no module present must do nothing.
    CleanupParticlesModule();
    if (wasRunning)
        InitializeParticlesModule();
}

namespace
{
// Run in a child process of its own: the counter is the process's.
void DrawAutomaticSeedsAndExit()
{
    // Left at its defaults, so ResetSeed has no fixed seed and draws from the counter; the two
    // modules must get consecutive numbers.
    ParticleSystemMainSettings settings;
    InitialModule first;
    InitialModule second;
    first.ResetSeed(settings);
    second.ResetSeed(settings);
    const bool fresh = first.seedGenerator.x == 4920u && second.seedGenerator.x == 4921u;
    settings.randomSeed = 77;
    first.ResetSeed(settings);
    // The fixed seed 77 must be used as it is, without drawing from the counter. The next
    // automatic seed is therefore 4922, directly after 4920 and 4921.
    const bool fixed = first.seedGenerator.x == 77u && NextAutomaticSeed() == 4922u;
    // Goes to stderr because that is the stream EXPECT_EXIT matches against its pattern. Printing
    // both results tells which half failed.
    std::fprintf(stderr, "fresh %d fixed %d\n", fresh ? 1 : 0, fixed ? 1 : 0);
    std::exit(0);
}
}  // namespace

TEST(ParticleSystemMainSettings, AutomaticSeedsCountFrom4920InAFreshProcess)
{
    // The threadsafe style runs the test program anew for the child, so the counter starts from
    // its first value. The fast style only forks and would inherit seeds already drawn by earlier
    // tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(DrawAutomaticSeedsAndExit(), testing::ExitedWithCode(0), "fresh 1 fixed 1");
}

TEST(ParticleSystemMainSettings, LoopTimeWrapsOncePerStepOrStops)
{
    struct Case
    {
        bool looping;
        float from, dt;
        float time;
        int loops;
    };
    // With a length of 1, looping from 0.9 by 1.6 gives 2.5 and then 1.5: one length is taken off
    // and one loop counted, even though more than one has passed. Exactly 1.0 does not wrap yet.
    // Without looping, the time stops at 1.0 and no loop is counted.
    const Case cases[] = {
        {true, 0.9f, 1.6f, 1.5f, 1},  {true, 0.5f, 0.5f, 1.0f, 0},  {true, 0.5f, 0.6f, 0.1f, 1},
        {false, 0.9f, 1.6f, 1.0f, 0}, {false, 0.2f, 0.3f, 0.5f, 0},
    };
    for (const Case& c : cases)
    {
        ParticleSystemMainSettings settings;
        settings.lengthInSec = 1.0f;
        settings.looping = c.looping;
        ParticleSystemRunState state;
        state.loopTime = c.from;
        // A zeroed event starts at age 0 and must age by the full step, including when the loop
        // time wraps or stops.
        SubEmissionEvent event{};
        state.deferredEvents.push_back(event);
        AdvanceLoopTime(settings, state, c.dt);
        EXPECT_NEAR(state.loopTime, c.time, 1e-6) << c.looping << " " << c.from << " " << c.dt;
        EXPECT_EQ(state.loopCount, c.loops);
        EXPECT_EQ(state.deferredEvents[0].age, c.dt);
    }
}

TEST(ParticleSystemArrays, BufferOperationsKeepEveryAttributeTogether)
{
    ParticleArrays particles;
    particles.Resize(3);
    for (size_t i = 0; i < 3; i++)
    {
        // Each attribute gets its own range or axis: sizes from 10, lifetimes from 20, start
        // lifetimes from 30, seeds from 100. A value that ends up in the wrong array is then easy
        // to recognise.
        const float f = (float)i;
        particles.position[i] = Vector3f(f, 0.0f, 0.0f);
        particles.velocity[i] = Vector3f(0.0f, f, 0.0f);
        particles.animatedVelocity[i] = Vector3f(0.0f, 0.0f, f);
        particles.rotation[i] = f;
        particles.size[i] = 10.0f + f;
        particles.color[i] = ColorRGBA32((uint8_t)i, 0, 0, 255);
        particles.randomSeed[i] = 100u + (uint32_t)i;
        particles.lifetime[i] = 20.0f + f;
        particles.startLifetime[i] = 30.0f + f;
    }
    // The optional arrays are switched on with three particles already present, so they have to be
    // sized to match and filled with defaults: zero for the angular velocity and the accumulators,
    // an axis with y = 1 for the rotation.
    particles.SetUsesAngularVelocity(true);
    particles.SetUsesAxisOfRotation(true);
    particles.SetAccumulatorCount(1);
    EXPECT_EQ(particles.angularVelocity[2], 0.0f);
    EXPECT_EQ(particles.axisOfRotation[1].y, 1.0f);
    EXPECT_EQ(particles.subEmitterAccumulators[0][2], 0.0f);
    particles.angularVelocity[0] = 5.0f;
    particles.subEmitterAccumulators[0][0] = 0.5f;

    // Particle 0 and its marks move to index 2, and particle 2 comes to 0, so size[0] reads 12 and
    // seed[0] 102. The optional arrays have to move too, or their values would belong to the wrong
    // particle.
    particles.SwapParticles(0, 2);
    EXPECT_EQ(particles.position[2].x, 0.0f);
    EXPECT_EQ(particles.velocity[0].y, 2.0f);
    EXPECT_EQ(particles.animatedVelocity[0].z, 2.0f);
    EXPECT_EQ(particles.rotation[0], 2.0f);
    EXPECT_EQ(particles.size[0], 12.0f);
    EXPECT_EQ(particles.color[0].r, 2);
    EXPECT_EQ(particles.color[2].r, 0);
    EXPECT_EQ(particles.startLifetime[0], 32.0f);
    EXPECT_EQ(particles.randomSeed[0], 102u);
    EXPECT_EQ(particles.angularVelocity[2], 5.0f);
    EXPECT_EQ(particles.subEmitterAccumulators[0][2], 0.5f);
    // Copies from the first index to the second. Index 2 holds the original particle 0 after the
    // swap, hence the lifetime of 20 and the accumulator of 0.5.
    particles.CopyParticle(2, 1);
    EXPECT_EQ(particles.lifetime[1], 20.0f);
    EXPECT_EQ(particles.subEmitterAccumulators[0][1], 0.5f);

    ParticleArrays other;
    other.Resize(2);
    for (size_t i = 0; i < 2; i++)
    {
        other.size[i] = 99.0f;
        other.randomSeed[i] = 7u;
    }
    // The appended buffer has none of the optional arrays. The two new entries must still get
    // defaults in them, so that each array stays as long as the particle count, 3 + 2 = 5.
    particles.Append(other, false, false);
    ASSERT_EQ(particles.GetCount(), 5u);
    EXPECT_EQ(particles.size[4], 99.0f);
    EXPECT_EQ(particles.angularVelocity.size(), 5u);
    EXPECT_EQ(particles.angularVelocity[4], 0.0f);
    EXPECT_EQ(particles.axisOfRotation[4].y, 1.0f);
    EXPECT_EQ(particles.subEmitterAccumulators[0].size(), 5u);
    particles.SetAccumulatorCount(0);
    EXPECT_EQ(particles.GetAccumulatorCount(), 1) << "the accumulators only grow";

    particles.SetCollisionEvents(true);
    particles.GetCurrentCollisionEvents().push_back(ParticleCollisionEvent{});
    // There are two event lists: the swap makes the other one current and empty for new events,
    // while the finished list at index 0 stays readable.
    particles.SwapCollisionEvents();
    EXPECT_EQ(particles.collisionEventIndex, 1);
    EXPECT_EQ(particles.GetCurrentCollisionEvents().size(), 0u);
    EXPECT_EQ(particles.collisionEvents[0].size(), 1u);
    particles.SetCollisionEvents(false);
    EXPECT_EQ(particles.collisionEvents[0].size(), 0u);

    // A mapped buffer lives in the caller's block, in the stated order.
    ParticleArrays mapped;
    mapped.SetUsesAngularVelocity(true);
    // Asks for room for four particles with the same optional arrays as switched on above; the two
    // descriptions have to agree, or the arrays would not fit the block.
    std::vector<uint8_t> block(ParticleArrays::GetExternalBlockSize(4, true, false, 0));
    // Places the arrays by the capacity of 4, not by the count of 2, so the count can grow within
    // the block without moving any array.
    mapped.MapExternal(block.data(), 4, 2);
    EXPECT_EQ(mapped.GetCount(), 2u);
    EXPECT_EQ((uint8_t*)mapped.velocity.data(), block.data() + 4 * sizeof(Vector3f));
    // Three vector arrays of four slots and one float array of four slots come before the angular
    // velocity: 12 vectors and 4 floats.
    EXPECT_EQ((uint8_t*)mapped.angularVelocity.data(), block.data() + 12 * sizeof(Vector3f) + 4 * sizeof(float));
    // The start lifetimes are the last array, so the end of their four slots must be the end of
    // the block, which shows that the computed size leaves no gap.
    EXPECT_EQ((uint8_t*)mapped.startLifetime.data() + 4 * sizeof(float), block.data() + block.size());
}
