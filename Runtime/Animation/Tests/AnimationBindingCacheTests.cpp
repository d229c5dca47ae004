/*
 * Checks how a curve binding is resolved to an object in a scene and how values then pass through
 * the result. The tests describe a curve with MakeBinding, resolve it through Bind against the
 * live global cache, and write and read through the BoundValue they get. The scene holds a root
 * with a light and one child. The cache outlives the tests, so a test that registers its own
 * binding puts the previous one back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Animation/AnimationBindingCache.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/KinemotAnimation.h"
#include "Runtime/AnimationRuntime/CRC32.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/GameObjects/Tests/SceneTestSupport.h"
#include "Runtime/Modules/GlobalCallbacks.h"
#include "Runtime/Startup/IAnimation.h"

namespace
{
constexpr uint16_t kLightClassID = 108;

// The attribute goes in as the CRC32 of its name, as the cache compares hashes. The default path
// is not 0, because path 0 means the root itself, whose active flag cannot be bound.
GenericBinding MakeBinding(uint16_t classID, const char* attribute, uint32_t path = 0x1234, uint8_t customType = 0,
                           uint8_t objectReference = 0)
{
    GenericBinding binding;
    binding.path = path;
    binding.attribute = Kinemot::ComputeCRC32(attribute);
    binding.classID = classID;
    binding.customType = customType;
    binding.isPPtrCurve = objectReference;
    return binding;
}

// Answers for one attribute and records what the animation writes.
class RecordingBinding final : public IAnimationBinding
{
public:
    float GetFloatValue(Object&) const override { return value; }
    void SetFloatValue(Object&, float v) const override { value = v; }
    void SetObjectReferenceValue(Object&, int32_t id) const override { reference = id; }
    int32_t GetObjectReferenceValue(Object&) const override { return reference; }
    bool BindAttribute(const char*, bool) const override { return false; }
    // Just one hash is accepted, and binding by name is refused above. That lets the rules test
    // tell a known attribute from an unknown one under the same custom type.
    bool BindAttributeHash(uint32_t hash, bool) const override { return hash == Kinemot::ComputeCRC32("m_Custom"); }
    int32_t GetValueType() const override { return kBoundFloatValue; }
    // The setters of the interface are const, so the recorded values have to be mutable.
    mutable float value = 0.25f;
    mutable int32_t reference = 0;
};

class AnimationBindingCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(GetAnimationBindingCache(), nullptr);
        root = &scene.Build("Root(Child)");
        light = &scene.Add<Light>(scene["Root"]);
    }

    int32_t Bind(const GenericBinding& binding, BoundValue& bound, const char* name = "Root")
    {
        // Starting from a fresh value keeps the result of an earlier bind from satisfying the
        // checks.
        bound = BoundValue();
        return binding.isPPtrCurve != 0 ? GetAnimationBindingCache()->BindObjectValue(binding, scene.T(name), bound)
                                        : GetAnimationBindingCache()->BindFloatValue(binding, scene.T(name), bound);
    }

    TestScene scene;
    Vantu::GameObject* root = nullptr;
    Light* light = nullptr;
};

TEST_F(AnimationBindingCacheTest, TheLiveCacheClearsItsScriptTablesFromTheAnimationCallbacks)
{
    GlobalCallback* slots = GetGlobalCallbackArray(kAnimationCallbacks);
    ASSERT_NE(slots, nullptr);
    int entered = 0;
    // The slots are counted to the end rather than up to the first hit, so a callback entered
    // twice fails as well as a missing one.
    for (int i = 0; i < kGlobalCallbackSlots; ++i)
        entered += slots[i] == &ClearCachedScriptFieldTables ? 1 : 0;
    EXPECT_EQ(entered, 1);
    // Running the array leaves the cache binding as before.
    RunGlobalCallbacks(kAnimationCallbacks);
    BoundValue bound;
    EXPECT_EQ(Bind(MakeBinding(kLightClassID, "m_Intensity"), bound), kBoundFloatValue);
}

TEST_F(AnimationBindingCacheTest, FloatFieldsWriteTheirMemoryAndReportRealChanges)
{
    BoundValue bound;
    ASSERT_EQ(Bind(MakeBinding(kLightClassID, "m_Intensity"), bound), kBoundFloatValue);
    // The returned number tells the type of the value, while kind tells how it is reached, here
    // directly in the light's memory.
    EXPECT_EQ(bound.kind, kBoundFloatField);
    EXPECT_EQ(bound.targetObject, light);
    EXPECT_TRUE(WriteFloatValue(bound, 2.5f));
    EXPECT_EQ(light->GetIntensity(), 2.5f);
    // The result reports a change, not success: 2.5 over 2.5 is written but gives false.
    EXPECT_FALSE(WriteFloatValue(bound, 2.5f));
    EXPECT_EQ(ReadFloatValue(bound), 2.5f);
    // A NaN differs from everything, itself included.
    EXPECT_TRUE(WriteFloatValue(bound, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_TRUE(WriteFloatValue(bound, std::numeric_limits<float>::quiet_NaN()));

    // A nested field hashes its parent's name, ".", then its own.
    ASSERT_EQ(Bind(MakeBinding(kLightClassID, "m_Color.g"), bound), kBoundFloatValue);
    EXPECT_TRUE(WriteFloatValue(bound, 0.5f));
    EXPECT_EQ(light->GetColor().g, 0.5f);
}

TEST_F(AnimationBindingCacheTest, BooleanFieldsTakeFloatsOutsideTheDeadZone)
{
    BoundValue bound;
    ASSERT_EQ(Bind(MakeBinding(kLightClassID, "m_Enabled"), bound), kBoundBoolValue);
    ASSERT_EQ(bound.kind, kBoundBoolField);
    // A value counts as true when its magnitude is above 0.001, so 0.0005 and 0.001 itself give
    // false and -0.002 gives true. The rows run in order on one light, and changed compares with
    // the row before. The first row needs a light that starts out enabled.
    struct Case
    {
        float value;
        bool enabled;
        bool changed;
    } cases[] = {{0.0005f, false, true},  {0.5f, true, true},    {0.5f, true, false},
                 {-0.0005f, false, true}, {-0.002f, true, true}, {0.001f, false, true}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(WriteFloatValue(bound, c.value), c.changed) << c.value;
        EXPECT_EQ(light->GetEnabled(), c.enabled) << c.value;
        // Reading gives back 1 or 0, not the float that was written.
        EXPECT_EQ(ReadFloatValue(bound), c.enabled ? 1.0f : 0.0f);
    }
}

TEST_F(AnimationBindingCacheTest, BindingRules)
{
    // The cache keeps the address of this object, and a failed ASSERT would leave the test before
    // the slot is restored. A static object stays valid even then.
    static RecordingBinding custom;
    AnimationBindingCache& cache = *GetAnimationBindingCache();
    IAnimationBinding* previous = cache.GetCustomBinding(21);
    cache.RegisterCustomBinding(kLightClassID, 21, &custom);
    // Past the slots: refused, and nothing else changes.
    cache.RegisterCustomBinding(kLightClassID, 25, &custom);
    EXPECT_EQ(cache.GetCustomBinding(25), nullptr);

    // The result is the returned value type and kind is what the BoundValue holds. They part in
    // the first row: class 95 reports a float value, but the bound value stays unbound. A custom
    // binding uses its own type number, 21, as the kind.
    struct Case
    {
        const char* name;
        GenericBinding binding;
        int32_t result;
        int32_t kind;
    } cases[] = {
        {"the animator's values", MakeBinding(95, "Speed"), kBoundFloatValue, kUnboundValue},
        {"active flag of the root", MakeBinding(1, "m_IsActive", 0), kNotBound, kUnboundValue},
        {"active flag by path", MakeBinding(1, "m_IsActive"), kBoundBoolValue, kBoundGameObjectActive},
        {"another game object field", MakeBinding(1, "m_Layer"), kNotBound, kUnboundValue},
        {"no such field", MakeBinding(kLightClassID, "m_Nothing"), kNotBound, kUnboundValue},
        {"a field that is not a float", MakeBinding(kLightClassID, "m_Shadows"), kNotBound, kUnboundValue},
        {"a class the object lacks", MakeBinding(20, "m_Enabled"), kNotBound, kUnboundValue},
        {"reference curve on a component", MakeBinding(kLightClassID, "m_Intensity", 1, 0, 1), kNotBound,
         kUnboundValue},
        {"reference curve on the animator", MakeBinding(95, "Speed", 1, 0, 1), kNotBound, kUnboundValue},
        {"script without an instance", MakeBinding(114, "m_Speed"), kNotBound, kUnboundValue},
        {"custom binding", MakeBinding(kLightClassID, "m_Custom", 1, 21), kBoundFloatValue, 21},
        {"custom binding, other attribute", MakeBinding(kLightClassID, "m_Other", 1, 21), kNotBound, kUnboundValue},
        {"custom type without a binding", MakeBinding(kLightClassID, "m_Custom", 1, 22), kNotBound, kUnboundValue},
        {"custom type 24 without a script", MakeBinding(114, "m_Enabled", 1, 24), kNotBound, kUnboundValue},
        {"custom type 25", MakeBinding(kLightClassID, "m_Custom", 1, 25), kNotBound, kUnboundValue},
        {"class 301", MakeBinding(301, "m_Enabled"), kNotBound, kUnboundValue},
        {"class 301, reference curve", MakeBinding(301, "m_Enabled", 1, 0, 1), kNotBound, kUnboundValue},
    };
    for (const Case& c : cases)
    {
        BoundValue bound;
        EXPECT_EQ(Bind(c.binding, bound), c.result) << c.name;
        EXPECT_EQ(bound.kind, c.kind) << c.name;
        // An unbound value has no target, and writing to it does nothing but return false.
        if (c.kind == kUnboundValue)
        {
            EXPECT_EQ(bound.targetObject, nullptr) << c.name;
            EXPECT_FALSE(WriteFloatValue(bound, 1.0f)) << c.name;
        }
    }

    BoundValue bound;
    ASSERT_EQ(Bind(MakeBinding(kLightClassID, "m_Custom", 1, 21), bound), kBoundFloatValue);
    EXPECT_EQ(bound.targetObject, light);
    // A custom binding gets the value but reports no change, although 0.25 became 3. Change
    // reports come from fields written in memory.
    EXPECT_FALSE(WriteFloatValue(bound, 3.0f));
    EXPECT_EQ(custom.value, 3.0f);
    EXPECT_EQ(ReadFloatValue(bound), 3.0f);
    // The same bound value also carries object ids, which reach the reference member of the
    // recorder.
    EXPECT_FALSE(WriteObjectValue(bound, 77));
    EXPECT_EQ(ReadObjectValue(bound), 77);
    // The module interface registers into the same slots.
    EXPECT_EQ(GetRegisteredAnimationBinding(21), &custom);
    // Later tests share this cache, so slot 21 gets back what it held before.
    cache.RegisterCustomBinding(kLightClassID, 21, previous);
}

TEST_F(AnimationBindingCacheTest, ActiveFlagCurveSwitchesTheChildOnly)
{
    BoundValue bound;
    ASSERT_EQ(Bind(MakeBinding(1, "m_IsActive"), bound, "Child"), kBoundBoolValue);
    Vantu::GameObject& child = scene["Child"];
    // The root's state is noted first, to show at the end that switching the child left it alone.
    const bool rootActive = root->IsActive();
    EXPECT_EQ(bound.targetObject, &child);
    // The write returns false although the child is switched off, so the active state itself has
    // to be checked.
    EXPECT_FALSE(WriteFloatValue(bound, 0.0f));
    EXPECT_FALSE(child.IsActive());
    EXPECT_EQ(ReadFloatValue(bound), 0.0f);
    EXPECT_FALSE(WriteFloatValue(bound, 1.0f));
    EXPECT_TRUE(child.IsActive());
    EXPECT_EQ(ReadFloatValue(bound), 1.0f);
    EXPECT_EQ(root->IsActive(), rootActive);
}
}  // namespace
