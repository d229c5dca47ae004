/*
 * Checks when an animator is ready to take parameters, and what its getters and setters answer for
 * a matching type, a wrong type, an unknown name and a parameter driven by a curve. The fixture's
 * controller declares five parameters, one of them bound to a curve of its single clip, and the
 * animator gets this controller before activation builds the runtime data. The tests look at the
 * returned status, at the logged warning and at the value stored in the controller memory.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/AnimationRuntime/CRC32.h"
#include "Runtime/AnimationRuntime/ClipBuilder.h"
#include "Runtime/AnimationRuntime/ControllerBuilder.h"
#include "Runtime/AnimationRuntime/ValueArray.h"
#include "Runtime/GameObjects/Tests/SceneTestSupport.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"

using namespace Kinemot;

namespace
{
// The class ID that binds a clip's curve to an animator parameter instead of a transform.
constexpr uint16_t kAnimatorClass = 95;

class AnimationAnimatorParameters : public ::testing::Test
{
protected:
    AnimationAnimatorParameters() { EnsureEngineClassesInitialized(); }
    ~AnimationAnimatorParameters() override
    {
        // Going backwards destroys a controller ahead of the clip it refers to, and an ID that no
        // longer resolves is skipped.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroySingleObject(object);
    }
    template <class T>
    T* Make()
    {
        T* object = MakeLiveObject<T>();
        m_Objects.push_back(object->GetInstanceID());
        return object;
    }
    // Parameters are known by the hash of their name. StringToHash returns it signed, while
    // bindings and descriptions take it unsigned, hence the cast.
    static uint32_t Id(const char* name) { return (uint32_t)Animator::StringToHash(name); }

    // One clip moving "Hips" and driving the "Driven" parameter by a curve.
    AnimatorController* Controller()
    {
        AnimationClip* clip = Make<AnimationClip>();
        GenericBinding hips;
        hips.path = ComputeCRC32("Hips");
        hips.attribute = 1;
        hips.classID = 4;
        GenericBinding driven;
        // The attribute holds the parameter's hash here, so it must equal the one in the parameter
        // list below; that match is what makes Driven curve-driven.
        driven.attribute = Id("Driven");
        driven.classID = kAnimatorClass;
        clip->m_CurveBindings.genericBindings = {hips, driven};
        ClipDescription clipDescription;
        // Four curves of one key each, matched to the bindings in order: the first three put Hips
        // at (0, 1, 2), and the fourth gives Driven the value 3.
        clipDescription.curves.streamed = {{{0, 0, 0, 0}}, {{0, 1, 0, 0}}, {{0, 2, 0, 0}}, {{0, 3, 0, 0}}};
        clip->SetMuscleClip(BuildClipMuscleConstant(clipDescription, clip->GetAllocator()), 4096);

        AnimatorController* controller = Make<AnimatorController>();
        ControllerDescription description = SizedControllerDescription(1, 2, 0, 0);
        // Each entry is a hash, a type and a default value, so Count holds 2 until something sets
        // it.
        description.parameters = {{Id("Speed"), kFloatType, 0.5f},
                                  {Id("Grounded"), kBoolType, 0},
                                  {Id("Count"), kIntType, 2},
                                  {Id("Jump"), kTriggerType, 0},
                                  {Id("Driven"), kIntType, 0}};
        controller->SetControllerConstant(BuildControllerConstant(description, controller->GetAllocator()), 4096);
        controller->GetAnimationClips().push_back(PPtr<AnimationClip>(clip));
        // Loading builds the set.
        controller->OnAfterLoad(0);
        return controller;
    }

    // The controller is in place before SetActive, since activation builds the runtime data from
    // it. With a null controller the animator exists but does not become ready.
    Animator& MakeAnimator(RuntimeAnimatorController* controller)
    {
        Vantu::GameObject& hero = m_Scene.Build("Hero(Hips)");
        Animator& animator = m_Scene.Add<Animator>(hero);
        animator.SetController(controller);
        hero.SetActive(true);
        return animator;
    }

    // The parameter's stored value in the controller memory.
    static const ValueArray& Parameters(const Animator& animator)
    {
        // This refers into the animator's runtime data, so it is valid until that is released, and
        // what a setter writes shows through it at once.
        return *animator.GetRuntimeRecords().m_AvatarMemory->m_ControllerMemory->m_Values.Get();
    }
    static uint32_t SlotOf(const Animator& animator, const char* name)
    {
        const ValueArrayConstant* constant = animator.GetRuntimeRecords().m_ControllerConstant->m_Values.Get();
        // The index counts within the array of the value's own type, so it goes with m_BoolValues
        // for a bool or a trigger and with m_IntValues for an int. The name must be a declared
        // parameter, as the found position goes straight into the array.
        return constant->m_ValueArray[(size_t)FindValueIndex(constant, Id(name))].m_Index;
    }

    // The getter's status, or 99 when the value read is not the one expected
    // (a value left alone stays -1).
    static int ReadInteger(Animator& animator, const std::string& name, int32_t expected)
    {
        // Passing -1 as the expected value checks that a failed read wrote nothing. If Count
        // answered status 0 with a value of 2 where 7 is expected, the result would be 99, which
        // no case accepts.
        int32_t value = -1;
        const int status = animator.GetInteger(name, value);
        return value == expected ? status : 99;
    }

    TestScene m_Scene;
    std::vector<int> m_Objects;
};

TEST_F(AnimationAnimatorParameters, ReadinessNeedsAControllerWithASetButNoAvatar)
{
    Animator& none = MakeAnimator(nullptr);
    EXPECT_FALSE(none.EnsureReady());
    EXPECT_EQ(ReadInteger(none, "Count", -1), Animator::kParameterAnimatorNotReady);

    // A controller that has no graph supplies no set.
    AnimatorController* empty = Make<AnimatorController>();
    Animator& withoutSet = MakeAnimator(empty);
    EXPECT_FALSE(withoutSet.EnsureReady());

    // Without an avatar the animator plays as a generic one.
    AnimatorController* controller = Controller();
    ASSERT_NE(controller->GetAnimationSetBindings(), nullptr);
    Animator& generic = MakeAnimator(controller);
    // Activation builds the runtime data.
    EXPECT_TRUE(generic.IsReady());
    ASSERT_TRUE(generic.EnsureReady());
    ASSERT_NE(generic.GetGenericBindings(), nullptr);
    // The one value is the position of Hips; the curve of Driven leads to a parameter and is not
    // among the transforms.
    EXPECT_EQ(generic.GetGenericBindings()->transformValues.size(), 1u);
    generic.ReleaseRuntimeData();
    EXPECT_FALSE(generic.IsReady());
    // The controller is still set, but a setter does not build the data again by itself, so it
    // answers not ready.
    EXPECT_EQ(generic.SetBool(Id("Grounded"), true), Animator::kParameterAnimatorNotReady);
}

TEST_F(AnimationAnimatorParameters, SettersAnswerTheirStatusAndWarnOncePerParameterAndStatus)
{
    Animator& animator = MakeAnimator(Controller());
    ASSERT_TRUE(animator.EnsureReady());
    // Recording starts once the animator is ready, so the entries counted below come from the
    // cases.
    LogEntryRecorder log;
    struct Case
    {
        const char* what;
        int (*set)(Animator&, const std::string&);
        const char* name;
        int status;
        const char* warning;
    };
    // The cases share one animator and run from top to bottom, so their order is part of the test:
    // the read of Count expects the 7 set just before it, and a warning is due at the first setter
    // call for a parameter and status. Status 0 is success, 1 a wrong type, 2 an unknown name and
    // 4 a parameter controlled by a curve.
    const Case cases[] = {
        {"bool", [](Animator& a, const std::string& n) { return a.SetBool(n, true); }, "Grounded", 0, nullptr},
        {"int", [](Animator& a, const std::string& n) { return a.SetInteger(n, 7); }, "Count", 0, nullptr},
        // A read answers the written value; any other status leaves the value alone.
        {"int read", [](Animator& a, const std::string& n) { return ReadInteger(a, n, 7); }, "Count", 0, nullptr},
        {"trigger", [](Animator& a, const std::string& n) { return a.SetTrigger(n); }, "Jump", 0, nullptr},
        {"bool on a float", [](Animator& a, const std::string& n) { return a.SetBool(n, true); }, "Speed", 1,
         "Parameter type 'Speed' does not match.\n"},
        // Bools and triggers take each other's setters.
        {"trigger on a bool", [](Animator& a, const std::string& n) { return a.ResetTrigger(n); }, "Grounded", 0,
         nullptr},
        {"bool on a trigger", [](Animator& a, const std::string& n) { return a.SetBool(n, true); }, "Jump", 0, nullptr},
        {"int on a bool", [](Animator& a, const std::string& n) { return a.SetInteger(n, 1); }, "Grounded", 1,
         "Parameter type 'Grounded' does not match.\n"},
        {"int read on a bool", [](Animator& a, const std::string& n) { return ReadInteger(a, n, -1); }, "Grounded", 1,
         nullptr},
        {"unknown", [](Animator& a, const std::string& n) { return a.SetInteger(n, 1); }, "Missing", 2,
         "Parameter 'Missing' does not exist.\n"},
        {"unknown read", [](Animator& a, const std::string& n) { return ReadInteger(a, n, -1); }, "Missing", 2,
         nullptr},
        // The same parameter and status again: no second warning.
        {"unknown again", [](Animator& a, const std::string& n) { return a.SetBool(n, true); }, "Missing", 2, nullptr},
        // The curve is found before the type.
        {"curve-driven", [](Animator& a, const std::string& n) { return a.SetBool(n, true); }, "Driven", 4,
         "Parameter 'Driven' is controlled by a curve.\n"},
        {"curve-driven again", [](Animator& a, const std::string& n) { return a.SetInteger(n, 1); }, "Driven", 4,
         nullptr},
        // What a curve drives can still be read.
        {"curve-driven read", [](Animator& a, const std::string& n) { return ReadInteger(a, n, 0); }, "Driven", 0,
         nullptr},
    };
    // No update runs between the cases, so the curve has not reached Driven, and its read gives
    // the default 0 and not the curve's 3.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const size_t before = log.Entries().size();
        EXPECT_EQ(c.set(animator, c.name), c.status);
        // A wrong count ends the test here, as the checks below take the last entry for the one
        // this case wrote.
        ASSERT_EQ(log.Entries().size(), before + (c.warning != nullptr ? 1u : 0u));
        if (c.warning != nullptr)
        {
            EXPECT_EQ(log.Entries().back().text, c.warning);
            EXPECT_EQ(log.Entries().back().instanceID, animator.GetInstanceID());
        }
    }
    // What is stored comes from the last successful call: Grounded was set to true and then
    // cleared through ResetTrigger, Count kept its 7 and Jump was set twice. The refused calls
    // changed nothing.
    const ValueArray& values = Parameters(animator);
    EXPECT_EQ(values.m_BoolValues[SlotOf(animator, "Grounded")], 0);
    EXPECT_EQ(values.m_IntValues[SlotOf(animator, "Count")], 7);
    EXPECT_EQ(values.m_BoolValues[SlotOf(animator, "Jump")], 1);
    EXPECT_EQ(animator.ResetTrigger("Jump"), 0);
    // Triggers live in the bool array, and the reference taken above still shows the current value
    // after the reset.
    EXPECT_EQ(values.m_BoolValues[SlotOf(animator, "Jump")], 0);
}
}  // namespace
