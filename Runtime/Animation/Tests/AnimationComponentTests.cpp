/*
 * Checks a legacy animation component from the outside, on small scenes whose rigs are written as
 * strings such as Root(Hips,Face). A test makes clips with known curves, puts them on a rig and
 * builds the states. It then either enables states by hand and takes one sample, or cross-fades
 * and updates to a chosen time. Results are read back from transforms, materials, bound curve
 * records, state lists and the log. Renderers, meshes and clip lists go in before the states are
 * built wherever binding or culling depends on them.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "Runtime/Animation/Tests/LegacyAnimationTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// Fixture for the tests below. Its helpers act on states and logs directly, so a test can set up a
// blend without running the fade or queue code.
class AnimationComponent : public LegacyAnimationTest
{
protected:
    // Builds the states, as the first operation that needs them does.
    Animation& Awake(Animation& animation)
    {
        // The same component is returned so that the call can wrap MakeRig in one expression.
        animation.BuildAnimationStates();
        return animation;
    }
    // Enables one state by writing its fields. Unlike CrossFade it stops no other state, so
    // several calls in a row build up a blend. The name must belong to an existing state, because
    // the result of GetState is dereferenced unchecked.
    static AnimationState& Play(Animation& animation, const char* name, float weight = 1.0f, int layer = 0)
    {
        AnimationState& state = *animation.GetState(name);
        state.SetEnabled(true);
        state.SetWeight(weight);
        state.SetLayer(layer);
        return state;
    }
    // Counts entries that contain the text, one per entry however often it occurs there. A short
    // text therefore also counts longer messages that include it, and the count covers everything
    // since the recorder was made.
    static int CountLogged(const LogEntryRecorder& log, const std::string& text)
    {
        int count = 0;
        for (const LogEntryRecorder::Entry& entry : log.Entries())
            count += entry.text.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    // Both properties are stored at zero, so the animated properties exist in the material and any
    // later non-zero value must have come from a curve.
    Vantu::Material& MakeMaterial(const char* name)
    {
        Vantu::Material& material = m_Scene.MakeObject<Vantu::Material>();
        material.SetName(name);
        material.GetSavedProperties().colors[FastPropertyName("_Color").index] = Vector4f(0, 0, 0, 0);
        material.GetSavedProperties().floats[FastPropertyName("_Glow").index] = 0.0f;
        return material;
    }
};

// Compares each component with an absolute tolerance, which suits the small positions and scales
// used here.
void ExpectNear(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}
}  // namespace

// One clip holds a curve per binding rule, and the record made for each curve is compared with its
// row in the table.
TEST_F(AnimationComponent, BindingRulesGiveKindsChannelsAndTargets)
{
    // The two position curves take records 0 and 1, ahead of the float curves. The empty path
    // means the object carrying the component; "Nowhere" matches no child and must end up unbound.
    AnimationClip& clip = MakeClip("Everything");
    AddPosition(clip, "", Vector3f(1, 2, 3));
    AddPosition(clip, "Nowhere", Vector3f(1, 2, 3));
    struct Case
    {
        const char* path;
        int classID;
        const char* attribute;
        // Expected kind of the record; kUnbound marks a curve whose path, component or attribute
        // gives no target.
        uint32_t kind;
        // Part of a vector that the curve drives: g is 1 and a is 3 for a colour, while scale.x is
        // 0 and offset.y is 3 for a texture.
        int channel;
        int index;  // material or blend-shape index
    };
    // A leading "[n]." picks the material and its absence means material 0. The suffix must be one
    // known letter, so ".red" and ".q" fail, and so does a bracket that is never closed. Indices 1
    // and 12 bind although the renderer on Hips has one material: the index is not checked against
    // the count at this stage. An integer field such as m_WrapMode is not bindable, and Head
    // carries no Animation.
    const Case cases[] = {
        {"Hips/Leg", ClassID(Transform), "m_LocalPosition.x", kBindFloat, 0, 0},
        {"Hips", ClassID(Material), "[1]._Color.a", kBindMaterialColor, 3, 1},
        {"Hips", ClassID(Material), "_Color.red", kUnbound, 0, 0},
        {"Hips", ClassID(Material), "_Color.g", kBindMaterialColor, 1, 0},
        {"Hips", ClassID(Material), "_Color.z", kBindMaterialColor, 2, 0},
        {"Hips", ClassID(Material), "_Glow", kBindMaterialFloat, 0, 0},
        {"Hips", ClassID(Material), "[12]._Glow", kBindMaterialFloat, 0, 12},
        {"Hips", ClassID(Material), "_MainTex.scale.x", kBindMaterialScaleOffset, 0, 0},
        {"Hips", ClassID(Material), "_MainTex.offset.y", kBindMaterialScaleOffset, 3, 0},
        {"Hips", ClassID(Material), "_Color.q", kUnbound, 0, 0},
        {"Hips", ClassID(Material), "[2_Color", kUnbound, 0, 0},
        {"Face", ClassID(SkinnedMeshRenderer), "blendShape.Blink", kBindBlendShape, 0, 1},
        {"Face", ClassID(SkinnedMeshRenderer), "blendShape.Frown", kUnbound, 0, 0},
        {"Hips/Leg", ClassID(GameObject), "m_IsActive", kBindGameObjectActive, 0, 0},
        {"", ClassID(Animation), "m_PlayAutomatically", kBindFloatToBool, 0, 0},
        {"", ClassID(Animation), "m_WrapMode", kUnbound, 0, 0},
        {"Head", ClassID(Animation), "m_PlayAutomatically", kUnbound, 0, 0},
    };
    for (const Case& c : cases)
        AddFloat(clip, c.path, c.classID, c.attribute, 0.0f, 1.0f);
    Animation& animation = MakeRig({&clip}, "Root(Hips(Spine(Head),Leg),Face)");
    // Material curves need a renderer on their target, so it has to be there before the curves are
    // bound.
    m_Scene.Add<MeshRenderer>(m_Scene["Hips"]).SetMaterialCount(1);
    SkinnedMeshRenderer& face = m_Scene.Add<SkinnedMeshRenderer>(m_Scene["Face"]);
    Mesh& mesh = m_Scene.MakeObject<Mesh>();
    // Blend shapes are found by name in the mesh. "Blink" is second so that its index, 1, cannot
    // be mistaken for a default of 0.
    for (const char* shape : {"Smile", "Blink"})
        mesh.GetWritableBlendShapeData().channels.push_back({ConstString(shape, kMemVertexData), 0, 0, 0});
    face.SetMesh(&mesh);
    Awake(animation);
    // The test enables no state, so the records checked below cover curves of idle states too.
    animation.SampleInternal();

    const dynamic_array<BoundCurve>& records = animation.GetBoundCurves();
    // Unbound curves keep a record as well: 2 positions plus 17 rows make 19. That is what lets
    // row i be found at record 2 + i.
    ASSERT_EQ(records.size(), 2 + std::size(cases));
    EXPECT_EQ(records[0].GetKind(), kBindTransformPosition);
    EXPECT_EQ(records[0].targetObject, &T("Root"));
    EXPECT_EQ(records[1].GetKind(), kUnbound);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.attribute);
        const BoundCurve& record = records[2 + i];
        EXPECT_EQ(record.GetKind(), c.kind);
        // Relies on the numeric order of the kinds. Rows with a lower kind carry filler zeros for
        // channel and index, which are not compared.
        if (c.kind >= kBindMaterialFloat)
        {
            EXPECT_EQ(record.GetChannel(), c.channel);
            EXPECT_EQ(record.GetMaterialIndex(), c.index);
        }
        if (c.kind == kBindBlendShape)
        {
            EXPECT_EQ(record.GetBlendShapeIndex(), c.index);
        }
    }
    // The generic float on a transform still marks it: position changes.
    EXPECT_NE(animation.GetTransformChangeMask() & kPositionChanged, 0);
    // The root's transform covers the animated leg below it.
    ASSERT_EQ(animation.GetAffectedTransforms().size(), 1u);
    EXPECT_EQ(animation.GetAffectedTransforms()[0], &T("Root"));
}

// Feeds OnAfterLoad different modes and looks at whether the default clip's state was enabled.
TEST_F(AnimationComponent, PlayAutomaticallyStartsAfterLoadingCreationAndActivationOnly)
{
    AnimationClip& walk = MakeClip("walk");
    Animation& animation = Awake(MakeRig({&walk}));
    animation.SetClip(&walk);
    animation.SetPlayAutomatically(true);
    struct Case
    {
        int mode;
        bool plays;
    } cases[] = {{0, false}, {1, true}, {2, false}, {4, true}, {8, true}};
    for (const Case& c : cases)
    {
        // Clears what the previous row started; without it the state enabled by mode 1 would still
        // be on when mode 2 is expected to leave it off.
        animation.StopAll();
        animation.OnAfterLoad(c.mode);
        EXPECT_EQ(animation.GetState("walk")->GetEnabled(), c.plays) << "after-load mode " << c.mode;
    }
    // Mode 8 did start the clip above, so staying stopped here can only come from the cleared
    // flag.
    animation.StopAll();
    animation.SetPlayAutomatically(false);
    animation.OnAfterLoad(8);
    EXPECT_FALSE(animation.GetState("walk")->GetEnabled());
}

// Two clips animate the same three properties, and one state is limited to part of the skeleton.
TEST_F(AnimationComponent, StatesShareRecordsAndMixingTransformsFilterTheirCurves)
{
    AnimationClip& walk = MakeClip("Walk");
    AddPosition(walk, "Hips", Vector3f(1, 0, 0));
    AddPosition(walk, "Hips/Spine/Head", Vector3f(2, 0, 0));
    AddFloat(walk, "", ClassID(Animation), "m_PlayAutomatically", 1.0f, 1.0f);
    AnimationClip& wave = MakeClip("Wave");
    AddPosition(wave, "Hips", Vector3f(3, 0, 0));
    AddPosition(wave, "Hips/Spine/Head", Vector3f(4, 0, 0));
    AddFloat(wave, "", ClassID(Animation), "m_PlayAutomatically", 1.0f, 1.0f);
    Animation& animation = Awake(MakeRig({&walk, &wave}));
    // The second argument takes in the children of Spine. Head lies below Spine and keeps its
    // curve; Hips lies above it and loses its curve.
    animation.GetState("Wave")->AddMixingTransform(&T("Spine"), true);
    animation.SampleInternal();
    // Six curves share three records, since curves with the same path and property use one record
    // whichever clip they come from.
    ASSERT_EQ(animation.GetBoundCurves().size(), 3u);
    const void** walkCurves = animation.GetState("Walk")->GetCurves();
    const void** waveCurves = animation.GetState("Wave")->GetCurves();
    // A state's curve table is indexed by record, and a null entry means the state adds nothing to
    // that record.
    EXPECT_EQ(walkCurves[0], &walk.m_PositionCurves[0].curve);
    EXPECT_EQ(waveCurves[0], nullptr);
    EXPECT_EQ(waveCurves[1], &wave.m_PositionCurves[1].curve);
    // Mixing transforms filter transform curves here; the float curve on the component itself
    // stays.
    EXPECT_EQ(waveCurves[2], &wave.m_FloatCurves[0].curve);
}

// Each row gives the states of one blend and the x positions expected on two bones.
TEST_F(AnimationComponent, BlendsWeighByLayerAndNormalise)
{
    struct Contribution
    {
        float value;
        float weight;
        int layer;
        // When false, the clip has no Hips curve but still animates Spine, so the two bones are
        // blended from different sets of states.
        bool animatesHips;
    };
    struct Case
    {
        const char* name;
        std::vector<Contribution> states;
        float hips;
        float spine;
    };
    // Higher layers take their weight first and lower ones share the rest. In the third row layer
    // 1 takes 0.25 and the two states on layer 0 split 0.75 into 0.375 each: 4 * 0.25 + 0 * 0.375
    // + 8 * 0.375 = 4. Weights are also normalised per curve: a lone 0.3 still gives the full
    // value 1, and in the last row Hips is 1 from the first state alone while Spine is (1 + 5) / 2
    // = 3.
    const std::vector<Case> cases = {
        {"one state at 0.3", {{1, 0.3f, 0, true}}, 1, 1},
        {"layer 1 over layer 0", {{2, 1, 1, true}, {10, 1, 0, true}}, 2, 2},
        {"0.25 / 0.375 / 0.375", {{4, 0.25f, 1, true}, {0, 1, 0, true}, {8, 1, 0, true}}, 4, 4},
        {"a state lacking a curve", {{1, 1, 0, true}, {5, 1, 0, false}}, 1, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<AnimationClip*> clips;
        for (size_t i = 0; i < c.states.size(); ++i)
        {
            AnimationClip& clip = MakeClip(("State" + std::to_string(i)).c_str());
            if (c.states[i].animatesHips)
                AddPosition(clip, "Hips", Vector3f(c.states[i].value, 0, 0));
            AddPosition(clip, "Hips/Spine", Vector3f(c.states[i].value, 0, 0));
            clips.push_back(&clip);
        }
        // The clip count differs per row, so the rig starts without clips and gets its list before
        // the states are built.
        Animation& animation = MakeRig({});
        animation.SetClips(ClipList(clips));
        Awake(animation);
        for (size_t i = 0; i < c.states.size(); ++i)
            Play(animation, ("State" + std::to_string(i)).c_str(), c.states[i].weight, c.states[i].layer);
        animation.SampleInternal();
        ExpectNear(T("Hips").GetLocalPosition(), Vector3f(c.hips, 0, 0));
        ExpectNear(T("Spine").GetLocalPosition(), Vector3f(c.spine, 0, 0));
    }
}

// Blends large numbers of equal states and expects the plain mean, whatever the count.
TEST_F(AnimationComponent, MoreStatesThanTheCacheHoldsBlendTheSame)
{
    std::vector<PPtr<AnimationClip>> list;
    for (int i = 0; i < 40; ++i)
    {
        AnimationClip& clip = MakeClip(("Pose" + std::to_string(i)).c_str());
        AddPosition(clip, "Hips", Vector3f(float(i), 0, 0));
        PPtr<AnimationClip> reference;
        reference = &clip;
        list.push_back(reference);
    }
    // Each round builds all 40 states but enables only the first ones, so the disabled states must
    // not leak into the result. With 32 playing the mean of 0 to 31 is 496 / 32 = 15.5; with 33 it
    // is 16, and with 40 it is 19.5.
    for (int playing : {32, 33, 40})
    {
        SCOPED_TRACE(playing);
        Animation& animation = MakeRig({});
        animation.SetClips(list);
        Awake(animation);
        float sum = 0.0f;
        for (int i = 0; i < playing; ++i)
        {
            Play(animation, ("Pose" + std::to_string(i)).c_str());
            sum += float(i);
        }
        animation.SampleInternal();
        ExpectNear(T("Hips").GetLocalPosition(), Vector3f(sum / float(playing), 0, 0));
    }
}

// Covers three special blends in one rig: opposite quaternions, an additive state over a normal
// one, and a rotation with no length.
TEST_F(AnimationComponent, RotationsBlendWithoutFlippingAndAdditiveStatesAddOnce)
{
    const Quaternionf turn = Normalize(Quaternionf(0, 0.6f, 0, 0.8f));
    AnimationClip& a = MakeClip("A");
    AddRotation(a, "Hips", turn, turn);
    AnimationClip& b = MakeClip("B");
    // A quaternion and its negative describe the same rotation, but adding them directly gives
    // zero, which cannot be normalised. The blend has to bring both to the same sign first.
    AddRotation(b, "Hips", -turn, -turn);
    // An additive state adds its curve's change from the first key.
    AnimationClip& lean = MakeClip("Lean");
    AddPosition(lean, "Hips", Vector3f(0, 0, 0), Vector3f(0, 2, 0));
    AddScale(lean, "Hips", Vector3f(1, 1, 1), Vector3f(1, 3, 1));
    AnimationClip& base = MakeClip("Base");
    AddPosition(base, "Hips", Vector3f(1, 0, 0));
    AddScale(base, "Hips", Vector3f(2, 2, 2), Vector3f(2, 2, 2));
    // Damaged keys that sum to nothing: the transform keeps its rotation.
    AnimationClip& empty = MakeClip("Empty");
    AddRotation(empty, "Hips/Leg", Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0));
    Animation& animation = Awake(MakeRig({&a, &b, &lean, &base, &empty}));
    Play(animation, "A");
    Play(animation, "B");
    Play(animation, "Base");
    // The weight of 2 must not double the effect: the expected position change is 2, not 4.
    AnimationState& additive = Play(animation, "Lean", 2.0f);
    additive.SetBlendMode(AnimationState::kAdditive);
    // At time 0 the additive change is still nothing, so the state is moved to its last key.
    additive.SetTime(1.0f);
    animation.SampleInternal();
    const Quaternionf hips = T("Hips").GetLocalRotation();
    // The absolute value accepts either sign of the quaternion, since both are the same rotation.
    EXPECT_NEAR(std::fabs(Dot(hips, turn)), 1.0f, 1e-5f);
    EXPECT_FALSE(std::isnan(hips.x));
    ExpectNear(T("Hips").GetLocalPosition(), Vector3f(1, 2, 0));
    // The additive scale is added as a difference, not multiplied: y is 2 + (3 - 1) = 4, where a
    // product would give 6.
    ExpectNear(T("Hips").GetLocalScale(), Vector3f(2, 4, 2));
    // The scale kind must follow the new value, whose y now differs from x and z.
    EXPECT_EQ(T("Hips").GetLocalScaleKind(), kNonUniformScaleTransform);

    // A distinctive rotation is set by hand, so that both a reset to identity and a normalised
    // zero would show up.
    const Quaternionf before = Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    T("Leg").SetLocalRotation(before);
    animation.StopAll();
    Play(animation, "Empty");
    animation.SampleInternal();
    const Quaternionf leg = T("Leg").GetLocalRotation();
    EXPECT_FLOAT_EQ(leg.x, before.x);
    EXPECT_FLOAT_EQ(leg.w, before.w);
}

// First checks how floats turn into flags, then drives a blend shape and materials through two
// renderers.
TEST_F(AnimationComponent, FloatCurvesDriveBoolsBlendShapesActiveFlagsAndMaterials)
{
    struct Case
    {
        float value;
        bool expected;
    };
    // A float counts as true by its distance from zero, not its sign: -0.01 is true, while 0.0005
    // is close enough to zero to be false.
    for (const Case& c : {Case{0.5f, true}, Case{0.0005f, false}, Case{-0.01f, true}})
    {
        SCOPED_TRACE(c.value);
        AnimationClip& clip = MakeClip("Flags");
        AddFloat(clip, "", ClassID(Animation), "m_PlayAutomatically", c.value, c.value);
        AddFloat(clip, "Hips/Leg", ClassID(GameObject), "m_IsActive", c.value, c.value);
        Animation& animation = Awake(MakeRig({&clip}));
        // Starts from the opposite value, so the check fails if the sample writes nothing.
        animation.SetPlayAutomatically(!c.expected);
        Play(animation, "Flags");
        animation.SampleInternal();
        EXPECT_EQ(animation.GetPlayAutomatically(), c.expected);
        EXPECT_EQ(m_Scene["Leg"].IsActive(), c.expected);
    }

    AnimationClip& clip = MakeClip("Looks");
    AddFloat(clip, "Face", ClassID(SkinnedMeshRenderer), "blendShape.Blink", 0.75f, 0.75f);
    AddFloat(clip, "Hips", ClassID(Material), "_Color.g", 0.5f, 0.5f);
    // Addresses a second material that the renderer on Hips does not have. The curve is in the
    // clip to show that the sample passes over it.
    AddFloat(clip, "Hips", ClassID(Material), "[1]._Color.a", 0.25f, 0.25f);
    AddFloat(clip, "Face", ClassID(Material), "[1]._Glow", 2.0f, 2.0f);
    Animation& animation = MakeRig({&clip}, "Root(Hips,Face)");
    MeshRenderer& body = m_Scene.Add<MeshRenderer>(m_Scene["Hips"]);
    Vantu::Material& skin = MakeMaterial("Skin");
    body.SetMaterialCount(1);
    body.SetMaterial(&skin, 0);
    SkinnedMeshRenderer& face = m_Scene.Add<SkinnedMeshRenderer>(m_Scene["Face"]);
    Vantu::Material& eyes = MakeMaterial("Eyes");
    face.SetMaterialCount(2);
    face.SetMaterial(&skin, 0);
    face.SetMaterial(&eyes, 1);
    Mesh& mesh = m_Scene.MakeObject<Mesh>();
    for (const char* shape : {"Smile", "Blink"})
        mesh.GetWritableBlendShapeData().channels.push_back({ConstString(shape, kMemVertexData), 0, 0, 0});
    face.SetMesh(&mesh);
    Awake(animation);
    Play(animation, "Looks");
    // Recording starts before the first sample and goes on through all three, so the count at the
    // end covers each of them.
    LogEntryRecorder log;
    animation.SampleInternal();
    EXPECT_FLOAT_EQ(face.GetBlendShapeWeight(1), 0.75f);
    // The shared material is left alone; the renderer gets its own copy.
    Vantu::Material* own = body.GetMaterial(0);
    ASSERT_NE(own, &skin);
    EXPECT_EQ(std::string(own->GetName()), "Skin (Instance)");
    // The green channel is stored in y, channel 1 of the colour.
    EXPECT_FLOAT_EQ(own->GetSavedProperties().colors[FastPropertyName("_Color").index].y, 0.5f);
    EXPECT_FLOAT_EQ(skin.GetSavedProperties().colors[FastPropertyName("_Color").index].y, 0.0f);
    // Material 1 of a one-material renderer is skipped.
    EXPECT_EQ(body.GetMaterialCount(), 1);
    Vantu::Material* ownEyes = face.GetMaterial(1);
    ASSERT_NE(ownEyes, &eyes);
    EXPECT_FLOAT_EQ(ownEyes->GetSavedProperties().floats[FastPropertyName("_Glow").index], 2.0f);
    // Only the slot that is written gets its own copy; slot 0 still refers to the shared material.
    EXPECT_EQ(static_cast<Vantu::Material*>(face.GetMaterial(0)), &skin);
    // The second sample writes into the same instance.
    animation.SampleInternal();
    // Copying again on each sample would pile up material objects and drop the values written
    // earlier.
    EXPECT_EQ(static_cast<Vantu::Material*>(body.GetMaterial(0)), own);

    // A renderer that lost its second material and a mesh that lost its
    // shapes: the writes land nowhere, and nothing is reported per frame.
    face.SetMaterialCount(1);
    // The records were bound while shape 1 and material 1 existed, so their indices now point past
    // the end and must be checked at the time of writing.
    mesh.GetWritableBlendShapeData().channels.clear();
    animation.SampleInternal();
    EXPECT_EQ(CountLogged(log, "out of bounds"), 0);
    // The samples created these copies, not m_Scene, so the test destroys them itself. The second
    // is no longer held by its renderer, but the pointer taken earlier still reaches it.
    DestroySingleObject(own);
    DestroySingleObject(ownEyes);
}

// Bound records refer directly to their target objects, so losing a target has to invalidate them
// before the next write.
TEST_F(AnimationComponent, ADestroyedChildMakesTheNextSampleRebind)
{
    AnimationClip& clip = MakeClip("Walk");
    AddPosition(clip, "Hips/Leg", Vector3f(1, 0, 0));
    AddPosition(clip, "Hips", Vector3f(2, 0, 0));
    Animation& animation = Awake(MakeRig({&clip}));
    Play(animation, "Walk");
    animation.SampleInternal();
    ASSERT_EQ(animation.GetBoundCurves()[0].GetKind(), kBindTransformPosition);
    DestroyObjectHighLevel(&m_Scene["Leg"]);
    animation.SampleInternal();
    // The record stays in place and becomes unbound, which keeps the positions of the others; the
    // Hips curve goes on working.
    EXPECT_EQ(animation.GetBoundCurves()[0].GetKind(), kUnbound);
    ExpectNear(T("Hips").GetLocalPosition(), Vector3f(2, 0, 0));
}

// Walk and Run share layer 0 and Wave sits on layer 1, so the two stop modes can be told apart.
TEST_F(AnimationComponent, CrossFadeAndPlayStopOrFadeTheOtherStates)
{
    AnimationClip& walk = MakeClip("Walk", 1.0f, true, 2);
    AnimationClip& run = MakeClip("Run", 1.0f, true, 2);
    AnimationClip& wave = MakeClip("Wave", 1.0f, true, 2);
    Animation& animation = Awake(MakeRig({&walk, &run, &wave}));
    AnimationState& waveState = *animation.GetState("Wave");
    waveState.SetLayer(1);
    Play(animation, "Walk");
    Play(animation, "Wave", 1.0f, 1);

    // A fade this short is treated as immediate: without any update the new state has full weight
    // and the old one is off at weight 0. Wave plays on, because it is on another layer.
    animation.CrossFade("Run", 0.001f, Animation::kStopSameLayer);
    EXPECT_TRUE(animation.GetState("Run")->GetEnabled());
    EXPECT_FLOAT_EQ(animation.GetState("Run")->GetWeight(), 1.0f);
    EXPECT_FALSE(animation.GetState("Walk")->GetEnabled());
    EXPECT_FLOAT_EQ(animation.GetState("Walk")->GetWeight(), 0.0f);
    EXPECT_TRUE(waveState.GetEnabled());

    // With a real fade length the old state is not cut off but fades towards 0. The length is also
    // stored on the state being started, as its fade-out length.
    animation.CrossFade("Walk", 0.5f, Animation::kStopSameLayer);
    EXPECT_TRUE(animation.GetState("Run")->IsFading());
    EXPECT_FLOAT_EQ(animation.GetState("Run")->GetFadeTarget(), 0.0f);
    EXPECT_FLOAT_EQ(animation.GetState("Walk")->GetFadeOutLength(), 0.5f);

    // Stopping all crosses layers, so Wave ends although Walk is on layer 0.
    animation.CrossFade("Walk", 0.0f, Animation::kStopAll);
    EXPECT_FALSE(waveState.GetEnabled());

    LogEntryRecorder log;
    animation.CrossFade("Swim", 0.3f, Animation::kStopSameLayer);
    ASSERT_FALSE(log.Entries().empty());
    EXPECT_EQ(CountLogged(log,
                          "The animation state Swim could not be played because it couldn't be found!\nPlease "
                          "attach an animation clip with the name 'Swim' or call this function only for "
                          "existing animations."),
              1);
    // The message carries the component's ID, which ties the log entry to the object concerned.
    EXPECT_EQ(log.Entries().back().instanceID, animation.GetInstanceID());
    // A state that belongs to no component is refused by both calls. The shorter text counted
    // second also matches the first message, hence 2.
    AnimationState stranger;
    animation.CrossFadeState(stranger, Animation::kStopSameLayer, true, 0.0f);
    EXPECT_EQ(CountLogged(log, "is not attached to the animation component!\nYou have to provide"), 1);
    EXPECT_EQ(animation.QueueCrossFade(stranger, false, 0, 0.0f), nullptr);
    EXPECT_EQ(CountLogged(log, "is not attached to the animation component!"), 2);

    // The default clip plays on all layers.
    animation.SetClip(&run);
    EXPECT_TRUE(animation.PlayDefaultClip(Animation::kStopAll));
    EXPECT_TRUE(animation.GetState("Run")->GetEnabled());
    // The new default clip is not in the component's clip list, so there is no state to play and
    // the call reports failure.
    animation.SetClip(&MakeClip("Elsewhere"));
    EXPECT_FALSE(animation.PlayDefaultClip(Animation::kStopAll));
    EXPECT_EQ(CountLogged(log, "Default clip could not be found in attached animations list."), 1);
}

// The clip Run is listed twice and yields two states.
TEST_F(AnimationComponent, StatesSortByLayerThenNameDescending)
{
    AnimationClip& run = MakeClip("Run");
    AnimationClip& walk = MakeClip("Walk");
    AnimationClip& running = MakeClip("Running");
    AnimationClip& aim = MakeClip("Aim");
    Animation& animation = Awake(MakeRig({&run, &walk, &running, &aim, &run}));
    animation.GetState("Aim")->SetLayer(2);
    // The order is read after a sample, not directly after the layer change.
    animation.SampleInternal();
    std::string order;
    for (int i = 0; i < animation.GetStateCount(); ++i)
        order += animation.GetStateAtIndex(i)->GetName() + " ";
    // The higher layer comes first, then names run from Z to A. A name that begins another one is
    // the exception to that direction: Run stands before Running.
    EXPECT_EQ(order, "Aim Walk Run Run Running ");
}

// The third argument of MakeClip is false here, which makes the clip a non-legacy one.
TEST_F(AnimationComponent, NonLegacyClipsAreRefusedWithTheirWarning)
{
    AnimationClip& clip = MakeClip("Muscle", 1.0f, false);
    Animation& animation = MakeRig({&clip, &clip});
    // The warnings come from building the states, so the recorder has to exist before that call.
    LogEntryRecorder log;
    Awake(animation);
    EXPECT_EQ(animation.GetStateCount(), 0);
    // Without any state there is nothing to update, so the component stays out of the update
    // lists.
    EXPECT_FALSE(animation.IsInUpdateList());
    // The list holds the clip twice and each entry is reported twice, which gives four messages.
    EXPECT_EQ(CountLogged(log,
                          "The AnimationClip 'Muscle' used by the Animation component 'Root' must be marked "
                          "as Legacy."),
              2 * 2);
}

// Queuing makes a copy of the state that waits for its layer to finish; the test follows one copy
// that never starts and one that does.
TEST_F(AnimationComponent, QueuedPlaysWaitForTheirLayerAndStopAllKeepsUnstartedCopies)
{
    AnimationClip& loop = MakeClip("Loop", 1.0f, true, 2);
    AnimationClip& once = MakeClip("Once", 1.0f, true, 1);
    AnimationClip& next = MakeClip("Next", 1.0f, true, 1);
    Animation& animation = Awake(MakeRig({&loop, &once, &next}));
    const double start = Advance(0.0);
    animation.CrossFade("Loop", 0.0f, 0);
    // The looping state never ends by itself, so the copy is still queued after 5 seconds of a 1
    // second clip.
    AnimationState* looped = animation.QueueCrossFade(*animation.GetState("Next"), false, 0, 0.0f);
    ASSERT_NE(looped, nullptr);
    EXPECT_EQ(looped->GetName(), "Next - Queued Clone");
    EXPECT_EQ(looped->GetParentName(), "Next");
    animation.UpdateAnimation(start + 5.0);
    EXPECT_EQ(animation.GetQueue().size(), 1u);
    EXPECT_FALSE(looped->GetEnabled());

    // Behind a play-once state the copy starts once that state has ended.
    animation.StopAll();
    // Stopping empties the queue, but the waiting copy remains in the state list, disabled. The
    // last check of the test looks for it there.
    EXPECT_TRUE(animation.GetQueue().empty());
    EXPECT_FALSE(looped->GetEnabled());
    animation.CrossFade("Once", 0.0f, 0);
    AnimationState* after = animation.QueueCrossFade(*animation.GetState("Next"), false, 0, 0.0f);
    const double playing = Advance(0.0);
    // Once lasts 1 second: at 0.5 the copy still waits, at 1.5 the layer is free and the copy
    // starts.
    animation.UpdateAnimation(playing + 0.5);
    EXPECT_FALSE(after->GetEnabled());
    animation.UpdateAnimation(playing + 1.5);
    EXPECT_TRUE(after->GetEnabled());
    EXPECT_TRUE(animation.GetQueue().empty());

    // A copy that was playing goes at the next update; the unstarted one stays.
    const size_t before = animation.GetStates().size();
    // Stopping only marks the running copy; the next update removes it. After that update the
    // pointer to it must not be used, so the flag is read first.
    animation.StopAll();
    EXPECT_TRUE(after->HasFlag(AnimationState::kPendingDelete));
    animation.UpdateAnimation(playing + 1.6);
    EXPECT_EQ(animation.GetStates().size(), before - 1);
    EXPECT_NE(std::find(animation.GetStates().begin(), animation.GetStates().end(), looped),
              animation.GetStates().end());
}

// The update at 1.5 runs past the end of a 1 second clip, so ending the state and sampling it fall
// in the same update.
TEST_F(AnimationComponent, APlayOnceStateGivesItsLastSampleWhenItStops)
{
    AnimationClip& clip = MakeClip("Reach", 1.0f, true, 1);
    AddPosition(clip, "Hips", Vector3f(0, 0, 0), Vector3f(4, 0, 0));
    Animation& animation = Awake(MakeRig({&clip}));
    const double start = Advance(0.0);
    animation.CrossFade("Reach", 0.0f, 0);
    animation.UpdateAnimation(start + 1.5);
    EXPECT_FALSE(animation.GetState("Reach")->GetEnabled());
    // The end pose must arrive even though the state is already disabled. If it were stopped
    // before sampling, Hips would stay where it started.
    ExpectNear(T("Hips").GetLocalPosition(), Vector3f(4, 0, 0));
    EXPECT_FLOAT_EQ(animation.GetState("Reach")->GetWeight(), 0.0f);
}

// Follows the component's list node through each change that should move or remove it.
TEST_F(AnimationComponent, UpdateListsFollowPhysicsEnablingAndStates)
{
    LegacyAnimationManager& manager = *GetLegacyAnimationManager();
    AnimationClip& clip = MakeClip("Idle", 1.0f, true, 2);
    Animation& animation = MakeRig({&clip});
    EXPECT_FALSE(animation.IsInUpdateList());
    // Having states is what puts the component in a list; before this call it is in none.
    animation.BuildAnimationStates();
    EXPECT_EQ(animation.GetManagerNode().m_List, &manager.GetFrameList());
    animation.SetAnimatePhysics(true);
    EXPECT_EQ(animation.GetManagerNode().m_List, &manager.GetFixedList());
    animation.SetEnabled(false);
    EXPECT_FALSE(animation.IsInUpdateList());
    // Re-enabling has to return to the fixed list, since the physics setting outlives the time
    // spent disabled.
    animation.SetEnabled(true);
    EXPECT_EQ(animation.GetManagerNode().m_List, &manager.GetFixedList());
    // Removing the clips removes the states, and with them the reason to be updated.
    animation.SetClips({});
    EXPECT_FALSE(animation.IsInUpdateList());

    // The frame hook updates the frame list outside fixed steps.
    AnimationClip& walk = MakeClip("Walk", 1.0f, true, 2);
    Animation& other = Awake(MakeRig({&walk}));
    other.CrossFade("Walk", 0.0f, 0);
    const double before = other.GetState("Walk")->GetTime();
    Advance(0.25);
    // The test does not update the component directly, so its time can only move if the hook finds
    // it in the frame list.
    UpdateLegacyAnimations();
    EXPECT_GT(other.GetState("Walk")->GetTime(), before);
}

// Uses one rig without renderers and one with a single renderer whose visibility is switched by
// hand.
TEST_F(AnimationComponent, CulledComponentsWaitForTheirRenderersAndCatchUp)
{
    AnimationClip& clip = MakeClip("Idle", 10.0f, true, 2);
    AddPosition(clip, "Hips", Vector3f(0, 0, 0), Vector3f(10, 0, 0));
    Animation& bare = MakeRig({&clip});
    bare.SetCullingType(Animation::kBasedOnRenderers);
    Awake(bare);
    // With no renderer to show it, the component counts as invisible and is not updated.
    EXPECT_FALSE(bare.IsVisible());
    EXPECT_FALSE(bare.IsInUpdateList());

    Animation& animation = MakeRig({&clip});
    MeshRenderer& renderer = m_Scene.Add<MeshRenderer>(m_Scene["Spine"]);
    animation.SetCullingType(Animation::kBasedOnRenderers);
    Awake(animation);
    ASSERT_EQ(animation.GetCullingRenderers().size(), 1u);
    const double start = Advance(0.0);
    animation.CrossFade("Idle", 0.0f, 0);
    // Starting a state does not bring a hidden component into the list.
    EXPECT_FALSE(animation.IsInUpdateList());
    Advance(2.0);
    // Becoming visible makes up for the time missed at once: no update is called here, yet the
    // state stands at 2 seconds and Hips has moved.
    renderer.RendererBecameVisible();
    EXPECT_TRUE(animation.IsInUpdateList());
    EXPECT_NEAR(animation.GetState("Idle")->GetTime(), 2.0, 1e-4);
    EXPECT_GT(T("Hips").GetLocalPosition().x, 0.0f);
    (void)start;
    renderer.RendererBecameInvisible();
    EXPECT_FALSE(animation.IsInUpdateList());
    DestroyAttachedComponent(renderer);
    // A destroyed renderer has to leave the list, or the component would keep a pointer to an
    // object that is gone.
    EXPECT_TRUE(animation.GetCullingRenderers().empty());
}

// Writes and reads the current form, then alters its type tree and bytes to imitate older data and
// reads that through the tolerant reader.
TEST_F(AnimationComponent, TheStoredFormRoundTripsAndOlderDataIsUpgraded)
{
    AnimationClip& walk = MakeClip("Walk");
    AnimationClip& run = MakeClip("Run");
    Animation& source = MakeRig({&walk, &run});
    source.SetClip(&run);
    source.SetWrapMode(2);
    source.SetPlayAutomatically(false);
    source.SetAnimatePhysics(true);
    source.SetCullingType(1);
    const std::vector<uint8_t> bytes = WriteObjectBytes(source);
    Animation& read = m_Scene.MakeObject<Animation>();
    ReadObjectBytes(read, bytes);
    // References come back as the same clip objects, not as copies.
    EXPECT_EQ(read.GetClip(), &run);
    ASSERT_EQ(read.GetClips().size(), 2u);
    EXPECT_EQ(static_cast<AnimationClip*>(read.GetClips()[0]), &walk);
    EXPECT_EQ(read.GetWrapMode(), 2);
    EXPECT_FALSE(read.GetPlayAutomatically());
    EXPECT_TRUE(read.GetAnimatePhysics());
    EXPECT_EQ(read.GetCullingType(), 1);

    // Version 2 kept a visibility flag under an older name; culling types 2
    // and 3 read as 1.
    struct Case
    {
        int version;
        // Name given to the field in version 2 rows; in version 3 rows it only labels the trace.
        const char* field;
        int stored;
        int expected;
    };
    const Case cases[] = {{2, "m_AnimateIfVisible", 1, 1},
                          {2, "m_AnimateOnlyIfVisible", 0, 0},
                          {3, "m_CullingType", 3, 1},
                          {3, "m_CullingType", 2, 1},
                          {3, "m_CullingType", 0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.field);
        Animation& stored = m_Scene.MakeObject<Animation>();
        stored.SetCullingType(c.stored);
        std::vector<uint8_t> data = WriteObjectBytes(stored);
        TypeTree tree;
        GenerateTypeTree(stored, tree, 0);
        // The version is stored on the root node of the tree, so changing it there marks the whole
        // object as older.
        tree.GetNode(TypeTreeIterator(&tree, 0)).m_Version = uint16_t(c.version);
        for (uint32_t i = 0; i < tree.GetNodeCount(); ++i)
        {
            TypeTreeIterator node(&tree, i);
            if (c.version == 2 && std::strcmp(node.GetFieldName(), "m_CullingType") == 0)
            {
                // A one-byte flag where the int was: the stored bytes shrink.
                tree.SetFieldName(node, c.field);
                tree.SetTypeName(node, "bool");
                tree.GetNode(node).m_ByteSize = 1;
                // An int of four bytes becomes one byte, so three go and the last one takes the
                // flag. This works because the culling type is the final field in the stored
                // bytes; a field added after it would need a different cut.
                data.resize(data.size() - 3);
                data.back() = uint8_t(c.stored);
            }
        }
        Animation& upgraded = m_Scene.MakeObject<Animation>();
        SerializeTestBytes sourceBytes(data, 8);
        // The sizes are taken after the bytes were shortened, so the reader's range matches the
        // older layout.
        SafeReadTransfer transfer(tree.Root(), 0, data.size(), 0, kMemTempAlloc);
        transfer.GetCachedReader().Init(sourceBytes.Cacher(), 0, data.size());
        upgraded.VirtualTransferSafeRead(transfer);
        transfer.GetCachedReader().End();
        EXPECT_EQ(upgraded.GetCullingType(), c.expected);
    }
}

// Clips of different length on one synchronised layer advance together through their cycles.
TEST_F(AnimationComponent, SynchronisedLayersShareOneNormalisedTime)
{
    AnimationClip& walk = MakeClip("Walk", 1.0f, true, 2);
    AddPosition(walk, "Hips", Vector3f(0, 0, 0), Vector3f(1, 0, 0));
    AnimationClip& run = MakeClip("Run", 2.0f, true, 2);
    AddPosition(run, "Hips", Vector3f(0, 0, 0), Vector3f(1, 0, 0));
    Animation& animation = Awake(MakeRig({&walk, &run}));
    animation.AddSynchronizedLayer(0);
    const double start = Advance(0.0);
    Play(animation, "Walk", 0.5f);
    Play(animation, "Run", 0.5f);
    // Walk covers 1 cycle per second and Run 0.5, so equal weights give 0.75. After 0.5 seconds
    // both are at 0.375 of their cycle, which is 0.375 s in Walk and 0.75 s in the 2 second Run.
    animation.UpdateAnimation(start + 0.5);
    EXPECT_NEAR(animation.GetState("Walk")->GetTime(), 0.375, 1e-5);
    EXPECT_NEAR(animation.GetState("Run")->GetTime(), 0.75, 1e-5);
    // Run moves at 0.75 cycles * 2 seconds = 1.5 times its normal rate. This is kept apart from
    // the speed set by the user, which stays 1.
    EXPECT_FLOAT_EQ(animation.GetState("Run")->GetEffectiveSpeed(), 1.5f);
    EXPECT_FLOAT_EQ(animation.GetState("Run")->GetSpeed(), 1.0f);
}

namespace
{
// Action to run when an animation event fires. It is a global because event dispatch takes a plain
// function, which cannot capture a test's variables.
std::function<void()> g_ComponentHandler;
void RunComponentHandler(AnimationEvent&, Vantu::Component&, AnimationState&)
{
    // Calling an empty std::function throws, and the handler is empty between rounds.
    if (g_ComponentHandler)
        g_ComponentHandler();
}
}  // namespace

// An event handler runs in the middle of an update and tries to remove what that update is working
// on, once through the clip list and once through the game object.
TEST_F(AnimationComponent, EventHandlersCannotPullTheComponentFromUnderItsUpdate)
{
    SetLegacyEventDispatch(&RunComponentHandler);
    for (bool replaceClips : {false, true})
    {
        SCOPED_TRACE(replaceClips ? "clip list replaced" : "game object destroyed");
        AnimationClip& clip = MakeClip("Step", 1.0f, true, 2);
        AddPosition(clip, "Hips", Vector3f(0, 0, 0), Vector3f(1, 0, 0));
        AddEvents(clip, {{0.5f, "OnStep"}});
        // The clip is listed twice, so a second state exists while the handler for the first one
        // clears the list.
        Animation& animation = Awake(MakeRig({&clip, &clip}));
        Vantu::GameObject& root = *animation.GetGameObject();
        const int rootID = root.GetInstanceID();
        // Captures the loop's variables by reference, so it must be cleared before the round ends.
        g_ComponentHandler = [&]()
        {
            if (replaceClips)
                animation.SetClips({});
            else
                DestroyObjectHighLevel(&root);
        };
        const double start = Advance(0.0);
        animation.CrossFade("Step", 0.0f, Animation::kStopAll);
        LogEntryRecorder log;
        // Going from 0 to 0.75 passes the event at 0.5, which calls the handler inside this
        // update.
        animation.UpdateAnimation(start + 0.75);
        g_ComponentHandler = nullptr;
        // Looks the object up by its ID, so a destroyed root would show without reading through a
        // dead pointer.
        EXPECT_EQ(Object::IDToPointer(rootID), &root);
        if (replaceClips)
        {
            EXPECT_EQ(animation.GetStates().size(), 0u);
            EXPECT_FALSE(animation.IsInUpdateList());
        }
        else
        {
            // The destroy request is refused with a message, and the update finishes as if the
            // handler had done nothing.
            EXPECT_EQ(CountLogged(log, "Destroying GameObjects immediately is not permitted"), 1);
            EXPECT_TRUE(animation.GetState("Step")->GetEnabled());
            EXPECT_NEAR(T("Hips").GetLocalPosition().x, 0.75f, 0.2f);
        }
        // The ban on immediate destruction must end with the update in both rounds, or later
        // destroy calls would be refused too.
        EXPECT_FALSE(IsImmediateDestroyForbidden());
    }
}
