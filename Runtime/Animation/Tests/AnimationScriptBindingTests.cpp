/*
 * Binds animation curves to fields of script behaviours through the binding cache, then reads and
 * writes those fields through the resulting BoundValue. A binding names its field by the CRC32 of
 * the name and its script by asset id, so Bind() needs a script asset, which ScriptOf() makes from
 * the behaviour's class. The tests cover matching and mismatching field types, reads and writes,
 * and bindings that name a base class.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animation/AnimationBindingCache.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/AnimationRuntime/CRC32.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Mono/ScriptAsset.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"

namespace
{
class AnimationScriptBinding : public ScriptWorldTest
{
protected:
    void TearDown() override
    {
        // Ids are kept instead of pointers, so a script that is listed twice or already gone looks
        // up as null and is skipped.
        for (int id : m_Scripts)
            if (Object* script = Object::IDToPointer(id))
                DestroySingleObject(script);
        ScriptWorldTest::TearDown();
    }

    // The script asset a clip's binding names.
    int32_t ScriptOf(ScriptBehaviour& behaviour)
    {
        ScriptAsset* script = ScriptAsset::CreateForClass(behaviour.GetClass());
        EXPECT_NE(script, nullptr);
        m_Scripts.push_back(script->GetInstanceID());
        return script->GetInstanceID();
    }

    // Builds a binding for the field and lets the cache resolve it from the behaviour's own
    // transform. A scriptID of 0 means the behaviour's own script; another id lets a test name a
    // different class than the one on the object. The result is reset first, so nothing from an
    // earlier bind can pass for this one's answer.
    int32_t Bind(ScriptBehaviour& behaviour, const char* field, bool objectReference, BoundValue& bound,
                 int32_t scriptID = 0)
    {
        GenericBinding binding;
        binding.path = 1;
        binding.attribute = Kinemot::ComputeCRC32(field);
        binding.classID = 114;
        binding.script = PPtr<Object>(scriptID != 0 ? scriptID : ScriptOf(behaviour));
        binding.isPPtrCurve = objectReference ? 1 : 0;
        bound = BoundValue();
        Transform& transform = *behaviour.GetGameObject()->GetTransform();
        AnimationBindingCache& cache = *GetAnimationBindingCache();
        return objectReference ? cache.BindObjectValue(binding, transform, bound)
                               : cache.BindFloatValue(binding, transform, bound);
    }

    std::vector<int> m_Scripts;
};

TEST_F(AnimationScriptBinding, ScriptFieldsBindByTheirNames)
{
    Vantu::GameObject* animated = MakeGameObject("Animated");
    ScriptBehaviour* script = AddScript(*animated, "AnimatedFields");
    ASSERT_NE(script, nullptr);
    ASSERT_NE(script->GetInstance(), nullptr);

    // A field binds only if it exists and its type suits the curve: target binds as an object
    // reference but not as a float, and speed the other way round. A refused bind must also leave
    // no target object.
    struct Case
    {
        const char* field;
        bool objectReference;
        int32_t result;
    } cases[] = {
        {"speed", false, kBoundFloatValue}, {"flag", false, kBoundBoolValue}, {"target", true, 4},
        {"target", false, kNotBound},       {"speed", true, kNotBound},       {"count", false, kNotBound},
        {"missing", false, kNotBound},
    };
    for (const Case& c : cases)
    {
        BoundValue bound;
        EXPECT_EQ(Bind(*script, c.field, c.objectReference, bound), c.result) << c.field;
        EXPECT_EQ(bound.targetObject, c.result == kNotBound ? nullptr : script) << c.field;
    }

    BoundValue speed;
    ASSERT_EQ(Bind(*script, "speed", false, speed), kBoundFloatValue);
    // The script starts with speed at 1.5. A write returns whether it changed the value, so
    // writing 4 is true once and false when repeated.
    EXPECT_EQ(ReadFloatValue(speed), 1.5f);
    EXPECT_TRUE(WriteFloatValue(speed, 4.0f));
    EXPECT_FALSE(WriteFloatValue(speed, 4.0f));
    EXPECT_EQ(ReadFloatValue(speed), 4.0f);

    // The reference field holds the object's wrapper.
    BoundValue target;
    ASSERT_EQ(Bind(*script, "target", true, target), 4);
    Transform* other = MakeGameObject("Other")->GetTransform();
    // An empty reference reads as id 0, and writing 0 empties it again. As with floats, repeating
    // a write returns false.
    EXPECT_EQ(ReadObjectValue(target), 0);
    EXPECT_TRUE(WriteObjectValue(target, other->GetInstanceID()));
    EXPECT_FALSE(WriteObjectValue(target, other->GetInstanceID()));
    EXPECT_EQ(ReadObjectValue(target), other->GetInstanceID());
    EXPECT_TRUE(WriteObjectValue(target, 0));
    EXPECT_EQ(ReadObjectValue(target), 0);
}

TEST_F(AnimationScriptBinding, ADerivedScriptIsATargetAndAnUnrelatedOneIsNot)
{
    Vantu::GameObject* animated = MakeGameObject("Animated");
    ScriptBehaviour* base = AddScript(*MakeGameObject("Base"), "AnimatedFields");
    ScriptBehaviour* derived = AddScript(*animated, "DerivedAnimatedFields");
    ASSERT_NE(derived, nullptr);
    // The base behaviour sits on a separate object and only supplies the script id, so the bind
    // below can find nothing but the derived behaviour.
    const int32_t baseScript = ScriptOf(*base);
    BoundValue bound;
    // A binding naming the base script finds the derived behaviour.
    EXPECT_EQ(Bind(*derived, "speed", false, bound, baseScript), kBoundFloatValue);
    EXPECT_EQ(bound.targetObject, derived);
    ScriptBehaviour* other = AddScript(*MakeGameObject("Other"), "LifeCycle");
    // The variable still holds the derived behaviour's result here. Bind() resets it, so the kind
    // checked next belongs to the failed attempt.
    EXPECT_EQ(Bind(*other, "speed", false, bound, baseScript), kNotBound);
    EXPECT_EQ(bound.kind, kUnboundValue);
}
}  // namespace
