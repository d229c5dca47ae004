/*
 * Checks how animation curves reach a renderer: an attribute string is parsed into a packed
 * number, that number is bound to a mesh renderer, and the bound number is then used to write and
 * read values. One binding covers material properties, whose values land in the renderer's
 * property block, and another covers the material slots. For properties, parsing comes before
 * binding and binding before float access, because binding swaps the hashed name for an interned
 * one. The colour space and the GI runtime are shared hooks, so scoped objects install test
 * doubles for the length of a test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Files/Hashes.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/RendererAnimationBindings.h"
#include "Runtime/Startup/IGIRuntime.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// Gives the CRC-32 of the name without its terminating zero, cut to the low 28 bits. The four bits
// above stay free for the component index and the kind flags that the expected values add.
uint32_t BindingTestCode(const char* name)
{
    return CRC32Finish(CRC32Update(CRC32Begin(), name, std::strlen(name))) & 0x0FFFFFFFu;
}

class BindingTestColorSpace final : public IActiveColorSpaceProvider
{
public:
    explicit BindingTestColorSpace(int space) : m_Space(space) {}
    int ProvideColorSpace() override { return m_Space; }

private:
    int m_Space;
};

class BindingTestGI final : public IGIRuntime
{
public:
    // Both lists grow together, so the same index in each belongs to one call.
    void UpdateRendererEmission(Renderer& renderer, const ColorRGBAf& emission) override
    {
        renderers.push_back(&renderer);
        colors.push_back(emission);
    }
    std::vector<Renderer*> renderers;
    std::vector<ColorRGBAf> colors;
};

class ScopedGIRuntime
{
public:
    // The old interface is read in the initialiser list, before the body replaces it, so the
    // destructor can put back whatever was there, null included.
    explicit ScopedGIRuntime(IGIRuntime* gi) : m_Previous(GetGIRuntimeInterface()) { SetGIRuntimeInterface(gi); }
    ~ScopedGIRuntime() { SetGIRuntimeInterface(m_Previous); }
    // A copy would restore the old interface a second time, possibly over one installed later.
    ScopedGIRuntime(const ScopedGIRuntime&) = delete;
    ScopedGIRuntime& operator=(const ScopedGIRuntime&) = delete;

private:
    IGIRuntime* m_Previous;
};

class RenderersAnimationBindings : public ::testing::Test
{
protected:
    void SetUp() override { EnsureEngineClassesInitialized(); }
    void TearDown() override
    {
        // Objects are kept by instance ID, so one that a test has already destroyed is looked up
        // as null and skipped instead of being destroyed twice.
        for (int id : m_Objects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object);
        Renderer::ProcessPendingRenderers();
    }
    MeshRenderer& MakeRenderer()
    {
        Vantu::GameObject* object = CreateGameObject("Animated", "Transform", "MeshRenderer", nullptr);
        m_Objects.push_back(object->GetInstanceID());
        return *static_cast<MeshRenderer*>(object->GetComponentExactClassID(ClassID(MeshRenderer)));
    }
    std::vector<int> m_Objects;
};

TEST_F(RenderersAnimationBindings, MaterialPropertyNamesPackCodeComponentAndKind)
{
    const RendererMaterialAnimationBinding binding;
    const uint32_t color = BindingTestCode("_Color");
    // Bits 0 to 27 hold the name code, bits 28 and 29 the component, bit 30 marks r/g/b/a naming
    // and bit 31 a property without a component. So "material._Color.a" gives code | 0x40000000 |
    // 0x30000000, while ".z" gives code | 0x20000000 with no colour bit. An unknown or empty
    // suffix, a pointer curve or another prefix is refused.
    const struct
    {
        const char* attribute;
        bool pointer;
        bool parsed;
        uint32_t packed;
    } cases[] = {
        {"material._Color.r", false, true, color | 0x40000000u},
        {"material._Color.a", false, true, color | 0x40000000u | (3u << 28)},
        {"material._Color.z", false, true, color | (2u << 28)},
        {"material._Color.x", false, true, color},
        {"material._Cutoff", false, true, 0x80000000u | BindingTestCode("_Cutoff")},
        {"material._Color.alpha", false, false, 0},
        {"material._Color.q", false, false, 0},
        {"material._Color.", false, false, 0},
        {"material._Color.r", true, false, 0},
        {"materials._Color.r", false, false, 0},
        {"_Color.r", false, false, 0},
    };
    for (const auto& c : cases)
    {
        // A refused attribute must leave the output alone, so the starting 7 has to survive.
        uint32_t packed = 7;
        EXPECT_EQ(binding.ParseCurveAttribute(c.attribute, c.pointer, packed), c.parsed) << c.attribute;
        EXPECT_EQ(packed, c.parsed ? c.packed : 7u) << c.attribute;
    }
}

TEST_F(RenderersAnimationBindings, MaterialSlotCurvesArePointerCurvesInsideTheList)
{
    const RendererAnimationBinding binding;
    // The slot is the number in the brackets and needs a pointer curve: the same text as a float
    // curve fails, as do a negative index, a missing bracket and an empty pair.
    const struct
    {
        const char* attribute;
        bool pointer;
        bool parsed;
        uint32_t slot;
    } cases[] = {
        {"m_Materials.Array.data[2]", true, true, 2},   {"m_Materials.Array.data[0]", true, true, 0},
        {"m_Materials.Array.data[2]", false, false, 0}, {"m_Materials.Array.data[-1]", true, false, 0},
        {"m_Materials.Array.data[3", true, false, 0},   {"m_Materials.Array.data[]", true, false, 0},
        {"m_Material.Array.data[1]", true, false, 0},
    };
    for (const auto& c : cases)
    {
        uint32_t slot = 99;
        EXPECT_EQ(binding.ParseCurveAttribute(c.attribute, c.pointer, slot), c.parsed) << c.attribute;
        EXPECT_EQ(slot, c.parsed ? c.slot : 99u) << c.attribute;
    }
    MeshRenderer& renderer = MakeRenderer();
    renderer.SetMaterialCount(2);
    uint32_t bound = 0;
    EXPECT_EQ(binding.BindCurveToTarget(renderer, 1, bound), 21);
    // Two slots means indices 0 and 1, so index 2 is one past the end and the write must not land.
    binding.WriteReferenceValue(renderer, 2, 4242);
    EXPECT_EQ(binding.ReadReferenceValue(renderer, 2), 0) << "slot 2 of two does nothing";
    // No material is made for ID 4242 here: the slot keeps the ID itself, which can be read back
    // without a live object.
    binding.WriteReferenceValue(renderer, 1, 4242);
    EXPECT_EQ(binding.ReadReferenceValue(renderer, 1), 4242);
    EXPECT_EQ(renderer.GetMaterial(1).GetInstanceID(), 4242);
}

TEST_F(RenderersAnimationBindings, MaterialCurvesWriteTheBlockAndReadColoursBackInGamma)
{
    const RendererMaterialAnimationBinding binding;
    // Binding replaces the hashed code with the interned name's own number, as the check on the
    // low 28 bits shows, so the names are registered first.
    FastPropertyName::Intern("_Color");
    FastPropertyName::Intern("_Cutoff");
    for (int space : {0, 1})
    {
        SCOPED_TRACE(space == 1 ? "linear" : "gamma");
        BindingTestColorSpace colorSpace(space);
        ScopedModuleInterface<IActiveColorSpaceProvider> scoped(&colorSpace);
        MeshRenderer& renderer = MakeRenderer();
        uint32_t attribute = 0;
        uint32_t red = 0;
        ASSERT_TRUE(binding.ParseCurveAttribute("material._Color.r", false, attribute));
        EXPECT_EQ(binding.BindCurveToTarget(renderer, attribute, red), 100002);
        EXPECT_EQ(red & 0x0FFFFFFFu, uint32_t(FastPropertyName::Intern("_Color")));
        EXPECT_EQ(binding.ReadFloatValue(renderer, red), 0.0f) << "no block, no material";
        binding.WriteFloatValue(renderer, red, 0.5f);
        const float* stored = renderer.GetCustomProperties().GetVector(FastPropertyName::Intern("_Color"));
        ASSERT_NE(stored, nullptr);
        // The block holds the value in the active space: 0.5 becomes ((0.5 + 0.055) / 1.055)^2.4,
        // about 0.214, in linear. Reading converts it back to 0.5.
        EXPECT_NEAR(stored[0], space == 1 ? 0.214f : 0.5f, 1e-3);
        EXPECT_NEAR(binding.ReadFloatValue(renderer, red), 0.5f, 1e-5);

        uint32_t cutoff = 0;
        ASSERT_TRUE(binding.ParseCurveAttribute("material._Cutoff", false, attribute));
        binding.BindCurveToTarget(renderer, attribute, cutoff);
        binding.WriteFloatValue(renderer, cutoff, 0.75f);
        // A plain float is not a colour, so it is stored unconverted and compares exactly in both
        // spaces.
        EXPECT_EQ(binding.ReadFloatValue(renderer, cutoff), 0.75f);
        EXPECT_EQ(renderer.GetCustomProperties().GetFloat(FastPropertyName::Intern("_Cutoff"))[0], 0.75f);
    }
}

TEST_F(RenderersAnimationBindings, BlueEmissionRefreshesTheRealtimeGIOnly)
{
    const RendererMaterialAnimationBinding binding;
    // Gamma space stores colour components as written, so the values given to the curves can be
    // compared directly with what the GI receives.
    BindingTestColorSpace colorSpace(0);
    ScopedModuleInterface<IActiveColorSpaceProvider> scoped(&colorSpace);
    FastPropertyName::Intern("_EmissionColor");
    MeshRenderer& renderer = MakeRenderer();
    const char* channels[] = {"material._EmissionColor.r", "material._EmissionColor.g", "material._EmissionColor.b"};
    std::vector<uint32_t> bound;
    for (const char* name : channels)
    {
        uint32_t attribute = 0, id = 0;
        ASSERT_TRUE(binding.ParseCurveAttribute(name, false, attribute));
        binding.BindCurveToTarget(renderer, attribute, id);
        bound.push_back(id);
    }
    // Without a GI module nothing is handed on.
    binding.WriteFloatValue(renderer, bound[2], 0.1f);

    // Declared before the scope that installs it, so the hook is restored before this object is
    // destroyed.
    BindingTestGI gi;
    ScopedGIRuntime scopedGI(&gi);
    // 65534 and 65533 lie on either side of the limit: the first does not count as a realtime
    // lightmap, the second does.
    renderer.SetDynamicLightmapIndex(65534);
    binding.WriteFloatValue(renderer, bound[2], 0.1f);
    EXPECT_TRUE(gi.renderers.empty()) << "no realtime lightmap";
    renderer.SetDynamicLightmapIndex(65533);
    // Curves write one component at a time; waiting for b hands the GI one complete colour instead
    // of a partly updated one per channel.
    binding.WriteFloatValue(renderer, bound[0], 0.25f);
    binding.WriteFloatValue(renderer, bound[1], 0.5f);
    EXPECT_TRUE(gi.renderers.empty()) << "r and g wait for b";
    binding.WriteFloatValue(renderer, bound[2], 0.75f);
    ASSERT_EQ(gi.renderers.size(), 1u);
    EXPECT_EQ(gi.renderers[0], &renderer);
    EXPECT_FLOAT_EQ(gi.colors[0].r, 0.25f);
    EXPECT_FLOAT_EQ(gi.colors[0].g, 0.5f);
    EXPECT_FLOAT_EQ(gi.colors[0].b, 0.75f);

    // Another property's b component reaches nothing.
    uint32_t attribute = 0, other = 0;
    binding.ParseCurveAttribute("material._Color.b", false, attribute);
    binding.BindCurveToTarget(renderer, attribute, other);
    binding.WriteFloatValue(renderer, other, 1.0f);
    EXPECT_EQ(gi.renderers.size(), 1u);
}
}  // namespace
