/*
 * Checks how a pass turns parsed state, tags and programs into device calls. State tests build a
 * pass with MakePass, resolve it with PrepareDeviceStates and read the state objects back; program
 * tests attach variants and look at what SelectPrograms or ApplyPass picks. The fakes answer for
 * the surroundings: ProgramDevice for the graphics device and TestPassHost for the error shader,
 * the queues and the grab textures, each with a log. The current device, the capabilities, the
 * global property sheet and the keywords are process-wide, so scoped objects or closing lines put
 * them back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Files/Hashes.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/FixedFunctionState.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Shaders/PassState.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/Tests/ShaderPassTestSupport.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

using namespace Shadrel;
using namespace ShaderPassTesting;

namespace
{
// Puts the capabilities back after a test changed them.
class ScopedCaps
{
public:
    ScopedCaps() : m_Saved(GetGraphicsCaps()) {}
    ~ScopedCaps() { GetGraphicsCaps() = m_Saved; }

private:
    // A full copy, so whatever fields a test changes come back, also when an ASSERT leaves the
    // test early.
    GraphicsCaps m_Saved;
};

// Takes the way a parsed shader takes, through ConvertPassState. The tags matter because the
// conversion treats shadow casters differently. The caller owns the one reference and ends with
// Release.
Pass* MakePass(const ParserRenderState& state, const ParserTagMap& tags = ParserTagMap())
{
    Pass* pass = VANTU_NEW(Pass, kMemShader, Pass::kKindNormal);
    ConvertPassState(pass->GetState(), state, tags, pass->GetPropertySet());
    return pass;
}

// Starts from the defaults of the language, so a case writes down just the fields it is about. A
// zeroed state would be a different one: its stencil comparison and write mask, for instance,
// would not be 8 and 15.
ParserRenderState DefaultState()
{
    ParserState state;
    SetDefaultPassState(state);
    return state.state;
}

TEST(ShadersPass, LightModeAndSoftVegetationFromTags)
{
    struct Case
    {
        const char* lightMode;
        bool lighting;
        int expected;
        bool logsError;
    };
    // Names match in any case of letters. Without the tag, lighting decides between Vertex and
    // Always. A name that isn't known gives Always and an error even with lighting on, so the
    // lighting rule doesn't step in for a wrong tag.
    const Case cases[] = {
        {"forwardbase", false, kLightModeForwardBase, false},
        {"ShadowCaster", false, kLightModeShadowCaster, false},
        {"Meta", false, kLightModeMeta, false},
        {"VertexLMRGBM", false, kLightModeVertexLMRGBM, false},
        {"Sideways", true, kLightModeAlways, true},
        {nullptr, true, kLightModeVertex, false},
        {nullptr, false, kLightModeAlways, false},
    };
    ScopedProgramDevice scoped;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lightMode != nullptr ? c.lightMode : "(none)");
        Pass pass(Pass::kKindNormal);
        pass.GetState().m_Lighting = c.lighting;
        if (c.lightMode != nullptr)
            pass.GetTags()[ShaderTag::GetOrCreate("LightMode")] = ShaderTag::GetOrCreate(c.lightMode);
        ConsoleCapture console;
        pass.ProcessTags();
        EXPECT_EQ(pass.GetLightMode(), c.expected);
        const std::string text = console.Text();
        // Compares a found-or-not answer with logsError, so the cases with valid names also prove
        // that no such message was logged.
        EXPECT_EQ(text.find(std::string("Invalid lightMode: ") + (c.lightMode ? c.lightMode : "")) != std::string::npos,
                  c.logsError)
            << text;
    }
    Pass vegetation(Pass::kKindNormal);
    // The option is found in the middle of a list of words, so the tag's value can't be compared
    // as a whole.
    vegetation.GetTags()[ShaderTag::GetOrCreate("RequireOptions")] = ShaderTag::GetOrCreate("x softVegetation y");
    vegetation.ProcessTags();
    EXPECT_TRUE(vegetation.RequiresSoftVegetation());
    Pass other(Pass::kKindNormal);
    other.GetTags()[ShaderTag::GetOrCreate("RequireOptions")] = ShaderTag::GetOrCreate("SOFTPARTICLES");
    other.ProcessTags();
    EXPECT_FALSE(other.RequiresSoftVegetation());
}

// Accepts any combiners with a handle of its own.
class CombinerDevice : public ProgramDevice
{
public:
    TextureCombinersHandle* CreateTextureCombiners(int count, const TextureCombinerDescription*,
                                                   const Shadrel::PropertySheet*, bool lightingOrColor, bool) override
    {
        // Logs the stage count and the lighting flag: two stages on a pass with lighting give
        // "CreateTextureCombiners 2 1".
        Log(Format("CreateTextureCombiners %d %d", count, lightingOrColor));
        return refuse ? nullptr : reinterpret_cast<TextureCombinersHandle*>(&handle);
    }
    void DeleteTextureCombiners(TextureCombinersHandle** combiners) override
    {
        Log("DeleteTextureCombiners");
        *combiners = nullptr;
    }
    int handle = 0;
    bool refuse = false;
};

// Goes through the reasons for which a pass is refused, with the exact console line where there is
// one. The blocks share one device and one set of capabilities, so what a block changes stays in
// force for the next unless it is put back.
TEST(ShadersPass, SupportChecksAndTheirConsoleLines)
{
    InitializeShaderSystem();
    ScopedCaps caps;
    CombinerDevice device;
    SetGfxDevice(&device);
    // Every warning names the shader that is being parsed, which is process-wide; it is emptied
    // again at the end.
    SetCurrentlyParsedShaderName("Test/Support");
    {
        // One stage more than the maximum of 4 named in the message.
        TextureCombinerDescription stages[5];
        Pass pass(Pass::kKindNormal);
        pass.SetCombiners(stages, 5);
        ConsoleCapture console;
        EXPECT_FALSE(pass.IsSupported(nullptr));
        EXPECT_EQ(console.Text(),
                  "WARNING: Shader Unsupported: 'Test/Support' - Too many SetTexture combiners used (maximum is 4)\n");
    }
    {
        // Without programs a pass relies on the fixed-function pipeline, so taking that away
        // leaves nothing to draw it with.
        GetGraphicsCaps().hasFixedFunction = false;
        Pass pass(Pass::kKindNormal);
        pass.SetName("Base");
        ConsoleCapture console;
        EXPECT_FALSE(pass.IsSupported(nullptr));
        EXPECT_EQ(console.Text(),
                  "WARNING: Shader Unsupported: 'Test/Support' - Pass 'Base' has no shader programs "
                  "(Fixed-Function not supported)\n");
        // ScopedCaps restores at the end of the test, which is too late for the blocks below: they
        // need fixed function to get as far as the combiners.
        GetGraphicsCaps().hasFixedFunction = true;
    }
    {
        TextureCombinerDescription stages[2];
        // On the heap, because this block follows the reference count down to zero.
        Pass* pass = VANTU_NEW(Pass, kMemShader, Pass::kKindNormal);
        pass->SetCombiners(stages, 2);
        pass->GetState().m_Lighting = true;
        EXPECT_TRUE(pass->IsSupported(nullptr));
        // The second call must reuse the handle made by the first; the count of one below proves
        // that the device was asked once.
        EXPECT_TRUE(pass->IsSupported(nullptr));
        EXPECT_EQ(device.CountCalls("CreateTextureCombiners 2 1"), 1u);
        // With two references held, the first Release must leave the combiners alone and the
        // second must give them back to the device.
        pass->AddRef();
        pass->Release();
        EXPECT_EQ(device.CountCalls("DeleteTextureCombiners"), 0u);
        pass->Release();
        EXPECT_EQ(device.CountCalls("DeleteTextureCombiners"), 1u);
    }
    {
        // The pass has no stages, yet the device is still asked for combiners, and its null answer
        // makes the pass unsupported.
        device.refuse = true;
        Pass pass(Pass::kKindNormal);
        ConsoleCapture console;
        EXPECT_FALSE(pass.IsSupported(nullptr));
        EXPECT_EQ(console.Text(), "WARNING: Shader Unsupported: 'Test/Support' - Invalid texture combiner\n");
    }
    {
        // A kKindUse pass is not supported as it stands. A grab pass needs render textures, some
        // support for sizes that aren't powers of two, and supportsGrabPass; the lines below lift
        // and take away these conditions in turn.
        Pass use(Pass::kKindUse);
        EXPECT_FALSE(use.IsSupported(nullptr));
        Pass grab(Pass::kKindGrab);
        GetGraphicsCaps().hasRenderTextures = true;
        GetGraphicsCaps().npotRenderTextureSupport = 0;
        EXPECT_FALSE(grab.IsSupported(nullptr));
        GetGraphicsCaps().npotRenderTextureSupport = 1;
        EXPECT_TRUE(grab.IsSupported(nullptr));
        GetGraphicsCaps().supportsGrabPass = false;
        EXPECT_FALSE(grab.IsSupported(nullptr));
    }
    SetCurrentlyParsedShaderName("");
    // The device is a local of this test, so the global pointer has to be cleared before it goes.
    SetGfxDevice(nullptr);
}

TEST(ShadersPassState, DefaultsGiveTheLanguageDefaultState)
{
    ScopedProgramDevice scoped;
    Pass* pass = MakePass(DefaultState());
    // Key 0 and no sheets: nothing in this state names a material property, so there is nothing to
    // look up.
    const DeviceStateSet set = pass->GetState().PrepareDeviceStates(0, nullptr, nullptr);
    const GfxBlendState& blend = set.blend->sourceState;
    EXPECT_EQ(blend.srcBlend, kBlendOne);
    EXPECT_EQ(blend.dstBlend, kBlendZero);
    EXPECT_EQ(blend.renderTargetWriteMask, 15u);
    EXPECT_EQ(blend.alphaTest, 0);
    EXPECT_EQ(set.depth->sourceState.depthFunc, kFuncLEqual);
    EXPECT_EQ(set.depth->sourceState.depthWrite, 1);
    EXPECT_EQ(set.raster->sourceState.cullMode, kCullBack);
    // The default comparison lets everything pass and no operation writes, so the stencil test is
    // left disabled although its fields are filled in.
    EXPECT_EQ(set.stencil->sourceState.stencilEnable, 0);
    EXPECT_EQ(set.stencil->sourceState.front.func, kFuncAlways);
    EXPECT_EQ(set.stencil->sourceState.readMask, 255);
    // Mode -1 means that the pass follows the fog of the scene, and the vantu_Fog names supply the
    // numbers.
    EXPECT_EQ(pass->GetState().m_FogMode, -1);
    EXPECT_EQ(pass->GetState().m_FogStart.property, FastPropertyName::Intern("vantu_FogStart"));
    EXPECT_EQ(pass->GetState().m_FogColor.reference, FastPropertyName::Intern("vantu_FogColor"));
    pass->Release();
}

TEST(ShadersPassState, DeviceStatesPerMaterialStateKey)
{
    ScopedProgramDevice scoped;
    const int32_t srcBlend = FastPropertyName::Intern("_KeySrcBlend");
    const int32_t cull = FastPropertyName::Intern("_KeyCull");
    ParserRenderState state = DefaultState();
    // In a ParserValue the second member is a property id, and -1 there marks a literal. With an
    // id, the number comes from a sheet when the states are prepared.
    state.blendSourceColor = {0, srcBlend};
    state.cull = {0, cull};
    Pass* pass = MakePass(state);
    PassState& passState = pass->GetState();

    struct Case
    {
        uint32_t key;
        float blend;
        float cull;
        int expectedBlend;
        int expectedCull;
    };
    // Property values are cut to whole numbers and held in the range of their field. For the blend
    // factor that is 0 to 10, so 12.7 gives 10, -3 gives 0 and 5.9 gives 5; for culling it is 0 to
    // 2, so 0.9 gives 0 and 7 gives 2.
    const Case cases[] = {
        {1, 12.7f, 0.9f, 10, 0},
        {2, -3, 2.5f, 0, 2},
        {3, 5.9f, 7, 5, 2},
        {4, 3, -1, 3, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        PropertySheet sheet;
        sheet.SetFloat(srcBlend, c.blend);
        sheet.SetFloat(cull, c.cull);
        const DeviceStateSet set = passState.PrepareDeviceStates(c.key, &sheet, nullptr);
        EXPECT_EQ(set.key, c.key);
        EXPECT_EQ(set.blend->sourceState.srcBlend, c.expectedBlend);
        EXPECT_EQ(set.raster->sourceState.cullMode, c.expectedCull);
    }
    // A known key answers its set without resolving again or making objects.
    const size_t made = scoped.device.CountCalls("CreateBlendState");
    PropertySheet other;
    other.SetFloat(srcBlend, 2);
    // This sheet asks for 2, but key 1 already stands for the set made from 12.7, so 10 comes
    // back. Callers must therefore use a key that changes whenever the property values change.
    const DeviceStateSet again = passState.PrepareDeviceStates(1, &other, nullptr);
    EXPECT_EQ(again.blend->sourceState.srcBlend, 10);
    EXPECT_EQ(scoped.device.CountCalls("CreateBlendState"), made);
    // The global sheet serves what the material's lacks.
    PropertySheet globals;
    globals.SetFloat(srcBlend, 7);
    // Keys 9 and 10 are new on purpose; a key used before would answer with its stored set and the
    // sheets would not be read. The material's 2 wins over the global 7, which counts when there
    // is no material sheet.
    EXPECT_EQ(passState.PrepareDeviceStates(9, &other, &globals).blend->sourceState.srcBlend, 2);
    EXPECT_EQ(passState.PrepareDeviceStates(10, nullptr, &globals).blend->sourceState.srcBlend, 7);
    pass->Release();
}

// A pass prepared on one device and drawn after another became current
// (a device made again, or a second one) sets the current device's own state
// objects: the first device's mean nothing to it, or are gone.
TEST(ShadersPassState, DeviceStatesFollowTheCurrentDevice)
{
    ScopedProgramDevice scoped;
    ParserRenderState state = DefaultState();
    // Differs from the default factor, so a state object with this value can't be mistaken for a
    // default one.
    state.blendSourceColor = MakeParserValue(kBlendSrcAlpha);
    Pass* pass = MakePass(state);
    PropertySheet material;
    ShaderGlobalState& globals = GetShaderGlobalState();
    pass->ApplyPass(0, &material, globals, nullptr, 0);
    const DeviceBlendState* first = scoped.device.lastBlend;
    ASSERT_NE(first, nullptr);

    ProgramDevice second;
    SetGfxDevice(&second);
    pass->ApplyPass(0, &material, globals, nullptr, 0);
    // One new blend state on the second device shows that the pass didn't hand it the object
    // stored from the first.
    EXPECT_EQ(second.CountCalls("CreateBlendState"), 1u);
    ASSERT_NE(second.lastBlend, nullptr);
    EXPECT_NE(second.lastBlend, first);
    EXPECT_EQ(second.lastBlend->sourceState.srcBlend, kBlendSrcAlpha);
    // Back on the first device, its states are made again from it too.
    SetGfxDevice(&scoped.device);
    // The device has to be switched back before this draw, and also before the second device goes
    // out of scope at the end of the test.
    pass->ApplyPass(0, &material, globals, nullptr, 0);
    EXPECT_NE(scoped.device.lastBlend, second.lastBlend);
    EXPECT_EQ(scoped.device.lastBlend->sourceState.srcBlend, kBlendSrcAlpha);
    pass->Release();
}

TEST(ShadersPassState, ShadowCasterOffsetRule)
{
    ScopedProgramDevice scoped;
    // Tag names are matched without regard to case, so this id is the one that "LightMode" has.
    const int32_t lightMode = ShaderTag::GetOrCreate("LIGHTMODE");
    struct Case
    {
        const char* label;
        ParserValue factor;
        ParserValue units;
        const char* mode;
        float expectedFactor;
        int expectedUnits;
    };
    // The offset is dropped just for a shadow caster whose factor and units are both the literal
    // 1. With units 2 it stays, and so it does with another light mode or no tags. A factor that
    // names a property isn't a literal, so the rule leaves the units at 1; the factor itself is 0
    // there because neither sheet supplies it.
    const Case cases[] = {
        {"shadow caster 1, 1", {1, -1}, {1, -1}, "shadowcaster", 0, 0},
        {"shadow caster 1, 2", {1, -1}, {2, -1}, "ShadowCaster", 1, 2},
        {"property factor", {0, FastPropertyName::Intern("_OffsetFactor")}, {1, -1}, "ShadowCaster", 0, 1},
        {"no tags", {1, -1}, {1, -1}, nullptr, 1, 1},
        {"other light mode", {1, -1}, {1, -1}, "ForwardBase", 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        ParserRenderState state = DefaultState();
        state.offsetFactor = c.factor;
        state.offsetUnits = c.units;
        ParserTagMap tags;
        if (c.mode != nullptr)
            tags[lightMode] = ShaderTag::GetOrCreate(c.mode);
        Pass* pass = MakePass(state, tags);
        const DeviceStateSet set = pass->GetState().PrepareDeviceStates(0, nullptr, nullptr);
        EXPECT_EQ(set.raster->sourceState.slopeScaledDepthBias, c.expectedFactor);
        EXPECT_EQ(set.raster->sourceState.depthBias, c.expectedUnits);
        pass->Release();
    }
}

TEST(ShadersPassState, StencilFacesFollowTheCullMode)
{
    ScopedProgramDevice scoped;
    struct Case
    {
        const char* label;
        float cull;
        bool frontGroup;
        int expectedFront;
        int expectedBack;
    };
    // Both-faces comparison 3 (equal); the front group, when written, says 5.
    const Case cases[] = {
        {"cull off: both faces", 0, false, 3, 3},
        {"cull front: back uses both", 1, true, 5, 3},
        {"cull back: front uses both", 2, false, 3, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        ParserRenderState state = DefaultState();
        state.stencilCompare = {3, -1};
        state.cull = {c.cull, -1};
        if (c.frontGroup)
            state.frontCompare = {5, -1};
        Pass* pass = MakePass(state);
        // The reference stays good until the end of the round, because the state object belongs to
        // the device and not to the returned set.
        const GfxStencilState& stencil = pass->GetState().PrepareDeviceStates(0, nullptr, nullptr).stencil->sourceState;
        EXPECT_EQ(stencil.stencilEnable, 1);
        EXPECT_EQ(stencil.front.func, c.expectedFront);
        EXPECT_EQ(stencil.back.func, c.expectedBack);
        pass->Release();
    }
    // The back group is written alone, and default culling hides the back, so its values stay.
    // Comparison 12 is held to 8, the highest. Both comparisons then let everything pass, but the
    // back's replace operation still writes, so the stencil must be enabled.
    ParserRenderState separate = DefaultState();
    separate.backPass = {2, -1};
    separate.backCompare = {12, -1};
    Pass* pass = MakePass(separate);
    const GfxStencilState& stencil = pass->GetState().PrepareDeviceStates(0, nullptr, nullptr).stencil->sourceState;
    EXPECT_EQ(stencil.front.func, kFuncAlways);
    EXPECT_EQ(stencil.back.func, 8);
    EXPECT_EQ(stencil.back.passOp, kStencilOpReplace);
    EXPECT_EQ(stencil.stencilEnable, 1);
    pass->Release();
}

TEST(ShadersPassState, CollectedStatePropertiesAndGlobalDependence)
{
    ScopedProgramDevice scoped;
    const int32_t declared = FastPropertyName::Intern("_CollectDeclared");
    const int32_t undeclared = FastPropertyName::Intern("_CollectUndeclared");
    const int32_t reference = FastPropertyName::Intern("_CollectStencilRef");
    ParserRenderState state = DefaultState();
    // One property drives two fields, yet it must be listed once.
    state.zWrite = {0, declared};
    state.blendDestinationColor = {0, declared};
    // The stencil reference is handed over with SetStencilState and isn't part of a state object,
    // so its property must not be listed among those that select one.
    state.stencilReference = {0, reference};
    PropertySheet defaults;
    defaults.SetFloat(declared, 1);
    dynamic_array<int32_t> shaderList;
    shaderList.push_back(declared);

    Pass* pass = MakePass(state);
    // The shader's list already holds the declared property and must not get it twice. The default
    // sheet has a value for it, so the pass doesn't depend on the global sheet.
    pass->GetState().CollectStateProperties(&defaults, shaderList);
    ASSERT_EQ(pass->GetState().m_StatePropertyIds.size(), 1u);
    EXPECT_FALSE(pass->GetState().m_DependsOnGlobalProperties);
    EXPECT_EQ(shaderList.size(), 1u);
    pass->Release();

    // No default exists for this property, so its value may come from the global sheet. The pass
    // is marked for that, and the id is added behind the one already in the shader's list.
    state.cull = {0, undeclared};
    pass = MakePass(state);
    pass->GetState().CollectStateProperties(&defaults, shaderList);
    EXPECT_TRUE(pass->GetState().m_DependsOnGlobalProperties);
    ASSERT_EQ(shaderList.size(), 2u);
    EXPECT_EQ(shaderList[1], undeclared);
    pass->Release();
}

TEST(ShadersPassState, BlendSupportFollowsTheCapabilities)
{
    ScopedProgramDevice scoped;
    ScopedCaps caps;
    struct Case
    {
        const char* label;
        int src, dst, srcAlpha, dstAlpha, op, opAlpha;
        bool separateAlpha, subtract, minMax, logic, colorFactors;
        bool expected;
    };
    // Cases come in pairs that differ in one capability where possible. Alpha factors 1, 0 beside
    // colour factors 5, 10 need separate alpha blending. In "max alpha only" that is granted, but
    // operation 4 on alpha alone still needs min/max support, so the pass is refused.
    const Case cases[] = {
        {"plain", 5, 10, 5, 10, 0, 0, false, false, false, false, false, true},
        {"differing alpha factors", 5, 10, 1, 0, 0, 0, false, false, false, false, false, false},
        {"differing alpha factors, separate", 5, 10, 1, 0, 0, 0, true, false, false, false, false, true},
        {"subtract", 1, 1, 1, 1, 2, 2, false, false, false, false, false, false},
        {"subtract supported", 1, 1, 1, 1, 2, 2, false, true, false, false, false, true},
        {"max alpha only", 1, 1, 1, 1, 0, 4, true, false, false, false, false, false},
        {"logic op", 1, 0, 1, 0, 7, 7, false, false, false, false, false, false},
        {"logic op supported", 1, 0, 1, 0, 7, 7, false, false, false, true, false, true},
        {"destination colour", 1, 2, 1, 2, 0, 0, false, false, false, false, false, false},
        {"destination colour supported", 1, 2, 1, 2, 0, 0, false, false, false, false, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        GraphicsCaps& gc = GetGraphicsCaps();
        // All five are set in every round, so a capability granted to one case can't help the
        // next.
        gc.hasSeparateAlphaBlend = c.separateAlpha;
        gc.hasBlendSubtract = c.subtract;
        gc.hasBlendMinMax = c.minMax;
        gc.hasBlendLogicOps = c.logic;
        gc.hasBlendSrcDstColor = c.colorFactors;
        ParserRenderState state = DefaultState();
        state.blendSourceColor = {float(c.src), -1};
        state.blendDestinationColor = {float(c.dst), -1};
        state.blendSourceAlpha = {float(c.srcAlpha), -1};
        state.blendDestinationAlpha = {float(c.dstAlpha), -1};
        state.blendOperationColor = {float(c.op), -1};
        state.blendOperationAlpha = {float(c.opAlpha), -1};
        Pass* pass = MakePass(state);
        pass->GetState().PrepareDeviceStates(0, nullptr, nullptr);
        EXPECT_EQ(pass->GetState().IsBlendSupported(), c.expected);
        // An error on the pass outweighs the capabilities, also in the cases that were supported a
        // line earlier.
        pass->GetState().m_Error = true;
        EXPECT_FALSE(pass->GetState().IsBlendSupported());
        pass->Release();
    }
}

TEST(ShadersPassState, DecodeCombinerWords)
{
    struct Case
    {
        uint32_t word;
        int operation;
        int sources[3];
        int modifiers[3];
        int scale;
    };
    // The second word traced: the top byte 2 is the scale. The next byte is 0x05 | 0x0C = 0x0D,
    // with source 1 in its low two bits and modifier 3 above them. Then comes operation 3, and the
    // low byte 0x14 holds source 0 and modifier 5. Bit 15 marks a third operand, which takes bits
    // 8 to 12 and leaves two bits for the operation; with it clear, as in the last word, all seven
    // bits are the operation.
    const Case cases[] = {
        {0x01010000u, 0, {1, 0, 0}, {0, 0, 0}, 1},
        {0x02050304u | (3u << 18) | (5u << 2), 3, {1, 0, 0}, {3, 5, 0}, 2},
        // Three operands, bits 13-14 clear: operation 5.
        {0x04028000u | (2u << 8) | (7u << 10) | 3u, 5, {2, 3, 2}, {0, 0, 7}, 4},
        {0x01008000u | (1u << 13) | (2u << 10), 8, {0, 0, 0}, {0, 0, 3}, 1},
        {0x0100FF00u & ~0x8000u, 0x7F, {0, 0, 0}, {0, 0, 0}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.word);
        const Shadrel::DecodedCombiner d = Shadrel::DecodeCombiner(c.word);
        EXPECT_EQ(d.operation, c.operation);
        EXPECT_EQ(d.scale, c.scale);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(d.sources[i], c.sources[i]) << i;
            EXPECT_EQ(d.modifiers[i], c.modifiers[i]) << i;
        }
    }
}

// Follows values from their sheets to the device for a pass without programs. Fields are spread on
// purpose over the material, the global sheet and literals, so a lookup in the wrong place gives a
// wrong number.
TEST(ShadersPassState, FixedFunctionValuesFromMaterialAndGlobalSheets)
{
    ScopedProgramDevice scoped;
    const int32_t fogNear = FastPropertyName::Intern("_FFFogNear");
    const int32_t fogFar = FastPropertyName::Intern("_FFFogFar");
    const int32_t fogTint = FastPropertyName::Intern("_FFFogTint");
    const int32_t diffuse = FastPropertyName::Intern("_FFDiffuse");
    const int32_t specularRed = FastPropertyName::Intern("_FFSpecularRed");
    const int32_t shininess = FastPropertyName::Intern("_FFShininess");
    const int32_t constant = FastPropertyName::Intern("_FFConstant");
    const int32_t alphaRef = FastPropertyName::Intern("_FFCutoff");
    const int32_t stencilRef = FastPropertyName::Intern("_FFStencilRef");

    ParserRenderState state = DefaultState();
    state.fogStart = {0, fogNear};
    state.fogEnd = {0, fogFar};
    state.fogDensity = {0.125f, -1};
    // Names one property for the whole colour; the four channel values are placeholders that the
    // property replaces.
    state.fogColor = {{{0, -1}, {0, -1}, {0, -1}, {0, -1}}, fogTint};
    state.lighting = true;
    state.ambient = MakeParserColor(0.5f, 0.25f, 0.125f, 1);
    state.diffuse = {{{0, -1}, {0, -1}, {0, -1}, {0, -1}}, diffuse};
    state.specular = MakeParserColor(0, 0.5f, 0.5f, 1);
    // A single channel can name a property of its own: red comes from the global sheet as 0.25
    // while green stays at the literal 0.5.
    state.specular.channels[0] = {0, specularRed};
    state.shininess = {0, shininess};
    state.constantColor = {{{0, -1}, {0, -1}, {0, -1}, {0, -1}}, constant};
    state.alphaTestReference = {0, alphaRef};
    state.stencilReference = {0, stencilRef};
    Pass* pass = MakePass(state);
    // Prepared without sheets, before the material has values. The alpha and stencil references
    // must still arrive from the material below, so they are read when the pass is applied and not
    // stored with the states.
    pass->GetState().PrepareDeviceStates(0, nullptr, nullptr);

    PropertySheet material;
    material.SetFloat(fogNear, 2);
    material.SetVector(diffuse, Vector4f(0.1f, 0.2f, 0.3f, 0.4f));
    material.SetFloat(shininess, 0.75f);
    material.SetFloat(alphaRef, 0.5f);
    material.SetFloat(stencilRef, 3.9f);
    ShaderGlobalState& globals = GetShaderGlobalState();
    globals.globalProperties.SetFloat(fogFar, 40);
    // Set in both sheets; the 0.75 of the material has to win over this 9.
    globals.globalProperties.SetFloat(shininess, 9);
    globals.globalProperties.SetFloat(specularRed, 0.25f);
    globals.globalProperties.SetVector(fogTint, Vector4f(1, 0.5f, 0, 1));
    globals.globalProperties.SetVector(constant, Vector4f(0, 0, 1, 0.5f));
    // The pass follows the scene's fog mode.
    scoped.device.m_FogParams.mode = 3;

    // Without programs, the bindings that come back are the pass's own.
    EXPECT_EQ(pass->ApplyPass(0, &material, globals, nullptr, 0), &pass->GetChannels());
    ProgramDevice& d = scoped.device;
    EXPECT_EQ(d.fog.mode, 3);
    EXPECT_EQ(d.fog.start, 2);
    EXPECT_EQ(d.fog.end, 40);
    EXPECT_EQ(d.fog.density, 0.125f);
    EXPECT_EQ(d.fog.color[1], 0.5f);
    EXPECT_EQ(d.ambient[1], 0.25f);
    EXPECT_EQ(d.diffuse[3], 0.4f);
    EXPECT_EQ(d.specular[0], 0.25f);
    EXPECT_EQ(d.specular[1], 0.5f);
    EXPECT_EQ(d.shininess, 0.75f);
    EXPECT_EQ(d.color[2], 1);
    EXPECT_EQ(d.color[3], 0.5f);
    EXPECT_EQ(d.CountCalls("SetBlendState 0.5"), 1u);
    // The property holds 3.9, and the reference is cut to a whole number.
    EXPECT_EQ(d.CountCalls("SetStencilState 3"), 1u);
    EXPECT_EQ(d.CountCalls("SetLightingFlags 1 0 0"), 1u);

    // Fog mode 0 on the scene switches fog off for the pass.
    d.m_FogParams.mode = 0;
    pass->ApplyPass(0, &material, globals, nullptr, 0);
    EXPECT_EQ(d.CountCalls("DisableFog"), 1u);
    pass->Release();
}

// The error shader and the queues of shaders to check, for the tests.
class TestPassHost : public IShaderPassHost
{
public:
    // Null unless a test supplies a pass, which then stays owned by that test.
    Pass* GetErrorShaderPass() override { return errorPass; }
    void QueueForErrorShader(RuntimeShader*) override { ++errorQueued; }
    void QueueForSubShaderCheck(RuntimeShader*) override { ++checkQueued; }
    bool HasCurrentCamera() override { return camera; }
    void GetGrabSize(int& width, int& height) override
    {
        width = 64;
        height = 32;
    }
    bool IsCameraHDR() override { return false; }
    void* GetTemporaryRenderTexture(int width, int height, int depth, int format, int, int, int) override
    {
        log.push_back(Format("Get %d %d %d %d", width, height, depth, format));
        // Handles are the running numbers 1, 2, 3 and so on, turned into pointers. They are not to
        // be dereferenced, and they let the log show which texture a later call means.
        return poolEmpty ? nullptr : reinterpret_cast<void*>(uintptr_t(++textures));
    }
    void ReleaseTemporaryRenderTexture(void* texture) override
    {
        log.push_back(Format("Release %d", int(uintptr_t(texture))));
    }
    void SetRenderTextureName(void*, const char* name) override { log.push_back(name); }
    void GrabFromCurrentTarget(void* texture) override { log.push_back(Format("Grab %d", int(uintptr_t(texture)))); }
    void BindGrabTexture(void* texture, int32_t nameId) override
    {
        log.push_back(Format("Bind %d %s", int(uintptr_t(texture)), FastPropertyName::GetName(nameId)));
    }

    Pass* errorPass = nullptr;
    int errorQueued = 0;
    int checkQueued = 0;
    bool camera = true;
    bool poolEmpty = false;
    int textures = 0;
    // One list for all texture calls, so a test checks their order as well as their arguments.
    std::vector<std::string> log;
};

// Variants keep the order of the list, so GetSubProgram(1) is the second entry. The caller owns
// the returned reference.
Program* MakeProgram(int slot, const std::vector<std::pair<const char*, ShaderKeywordSet>>& variants)
{
    Program* program = VANTU_NEW(Program, kMemShader, int(variants.size()), slot);
    for (const auto& variant : variants)
        program->AddSubProgram(MakeVariant(variant.first, variant.second));
    return program;
}

// Attaches and drops the builder's own reference, as construction does.
void Attach(Pass& pass, int slot, Program* program)
{
    // The pass takes a reference of its own here, so the release below doesn't destroy the
    // program. Done the other way round, it would be gone before it was attached. Afterwards the
    // bare pointer is good for as long as the pass holds the program.
    pass.AttachProgram(slot, program);
    program->Release(kMemShader);
}

// Vertex and fragment variants with the same keywords belong together. When "bad vp a" fails to
// compile, "ok fp a" must go as well, or the pass would draw with programs from two different
// variants.
TEST(ShadersPassPrograms, FailedVariantIsDroppedFromEveryProgramOfThePass)
{
    ScopedProgramDevice scoped;
    TestPassHost host;
    ScopedModuleInterface<IShaderPassHost> registered(&host);
    const ShaderKeywordSet a = Keys({21});
    Pass* pass = VANTU_NEW(Pass, kMemShader, Pass::kKindNormal);
    Attach(*pass, kShaderVertex, MakeProgram(kShaderVertex, {{"bad vp a", a}, {"ok vp", Keys({})}}));
    Attach(*pass, kShaderFragment, MakeProgram(kShaderFragment, {{"ok fp a", a}, {"ok fp", Keys({})}}));
    pass->FinishPrograms();

    SubProgram* chosen[kShaderTypeCount];
    EXPECT_TRUE(pass->SelectPrograms(nullptr, a, chosen));
    ASSERT_NE(chosen[kShaderVertex], nullptr);
    ASSERT_NE(chosen[kShaderFragment], nullptr);
    // Both stages fell back to the variant without keywords, though keyword 21 was asked for. One
    // variant is left in each program, and since the pass can still draw, there is no error and
    // nothing is queued.
    EXPECT_EQ(chosen[kShaderVertex]->GetKeywords(), ShaderKeywordSet());
    EXPECT_EQ(chosen[kShaderFragment]->GetKeywords(), ShaderKeywordSet());
    EXPECT_EQ(pass->GetState().m_Programs[kShaderFragment]->GetSubProgramCount(), 1);
    EXPECT_EQ(pass->GetState().m_Programs[kShaderVertex]->GetSubProgramCount(), 1);
    EXPECT_FALSE(pass->GetState().m_Error);
    EXPECT_EQ(host.errorQueued, 0);
    pass->Release();
}

TEST(ShadersPassPrograms, ErrorShaderProgramsWhenNothingIsLeftOrRestartsRunOut)
{
    ScopedProgramDevice scoped;
    TestPassHost host;
    ScopedModuleInterface<IShaderPassHost> registered(&host);
    Pass* errorPass = VANTU_NEW(Pass, kMemShader, Pass::kKindNormal);
    Attach(*errorPass, kShaderVertex, MakeProgram(kShaderVertex, {{"ok error vp", Keys({})}}));
    Attach(*errorPass, kShaderFragment, MakeProgram(kShaderFragment, {{"ok error fp", Keys({})}}));
    host.errorPass = errorPass;
    // Kept to recognise the error shader's sub-programs by address in the results below.
    SubProgram* errorVertex = errorPass->GetState().m_Programs[kShaderVertex]->GetSubProgram(0);
    SubProgram* errorFragment = errorPass->GetState().m_Programs[kShaderFragment]->GetSubProgram(0);

    {
        // Every vertex variant fails: the program is left empty.
        Pass* pass = VANTU_NEW(Pass, kMemShader, Pass::kKindNormal);
        Attach(*pass, kShaderVertex, MakeProgram(kShaderVertex, {{"bad a", Keys({21})}, {"bad b", Keys({})}}));
        Attach(*pass, kShaderFragment, MakeProgram(kShaderFragment, {{"ok", Keys({})}}));
        SubProgram* chosen[kShaderTypeCount];
        // The pass's address merely serves as a shader pointer that isn't null; the host counts
        // the call and doesn't look at it.
        EXPECT_FALSE(pass->SelectPrograms(reinterpret_cast<RuntimeShader*>(pass), Keys({21}), chosen));
        EXPECT_EQ(chosen[kShaderVertex], errorVertex);
        EXPECT_EQ(chosen[kShaderFragment], errorFragment);
        // No vertex variant is left, so the failure is lasting and the pass is marked. In the next
        // block variants remain, and there the mark must stay clear.
        EXPECT_TRUE(pass->GetState().m_Error);
        EXPECT_EQ(host.errorQueued, 1);
        pass->Release();
    }
    {
        // Twelve failing variants, one rejected per restart: the tenth
        // restart gives up although two variants are left.
        std::vector<std::pair<const char*, ShaderKeywordSet>> variants;
        for (int k = 0; k < 12; ++k)
            variants.push_back({"bad", Keys({30 + k})});
        Pass* pass = VANTU_NEW(Pass, kMemShader, Pass::kKindNormal);
        Attach(*pass, kShaderVertex, MakeProgram(kShaderVertex, variants));
        // The block above compiled failing texts as well, so the count is taken as a difference.
        const size_t compiles = scoped.device.CountCalls("CreateGpuProgram bad");
        SubProgram* chosen[kShaderTypeCount];
        EXPECT_FALSE(pass->SelectPrograms(reinterpret_cast<RuntimeShader*>(pass), Keys({}), chosen));
        // One compile for each of ten rounds, which leaves 12 - 10 = 2 variants in the program.
        EXPECT_EQ(scoped.device.CountCalls("CreateGpuProgram bad") - compiles, 10u);
        EXPECT_EQ(chosen[kShaderVertex], errorVertex);
        EXPECT_EQ(pass->GetState().m_Programs[kShaderVertex]->GetSubProgramCount(), 2);
        EXPECT_FALSE(pass->GetState().m_Error);
        // The host is shared by the blocks, so this is the 1 from before plus one more.
        EXPECT_EQ(host.errorQueued, 2);
        pass->Release();
    }
    {
        // A pass whose program could not be kept at all is an unsupported
        // program, not a failed variant.
        Pass* pass = VANTU_NEW(Pass, kMemShader, Pass::kKindNormal);
        Attach(*pass, kShaderFragment, MakeProgram(kShaderFragment, {{"ok", Keys({})}}));
        // A program without any variants. Attaching it marks the pass at once, before anything is
        // selected.
        Program* empty = VANTU_NEW(Program, kMemShader, 0, kShaderVertex);
        pass->AttachProgram(kShaderVertex, empty);
        empty->Release(kMemShader);
        EXPECT_TRUE(pass->GetState().m_Error);
        // Compiled by hand, because the GPU program whose kind is changed on the next line exists
        // only after that.
        pass->GetState().m_Programs[kShaderFragment]->GetSubProgram(0)->Compile();
        pass->GetState().m_Programs[kShaderFragment]->GetSubProgram(0)->GetGpuProgram()->m_ProgramKind = 6;
        SubProgram* chosen[kShaderTypeCount];
        EXPECT_FALSE(pass->SelectPrograms(reinterpret_cast<RuntimeShader*>(pass), Keys({}), chosen));
        EXPECT_EQ(chosen[kShaderFragment], errorFragment);
        // This case goes to the queue for sub-shader checks and not to the error-shader queue.
        EXPECT_EQ(host.checkQueued, 1);
        pass->Release();
    }
    errorPass->Release();
}

// Logs the first float of the vertex program's values with every bind.
class ValueDevice : public ProgramDevice
{
public:
    void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                              const GpuProgramParameters* const* parameters, const uint8_t* const* values) override
    {
        ProgramDevice::SetShadersThreadable(programs, parameters, values);
        // Stays -1 when the vertex program has no values, so "Values -1" in the log means that
        // none were passed.
        float first = -1;
        if (values[kShaderVertex] != nullptr)
            std::memcpy(&first, values[kShaderVertex], sizeof(first));
        Log(Format("Values %g", first));
    }
};

// Draws in a row reuse the pass's last selection: values must still be
// written from the sheet of each draw, and a keyword change must still
// switch programs.
TEST(ShadersPass, RepeatedDrawsRewriteValuesAndFollowKeywordChanges)
{
    ValueDevice device;
    InitializeShaderSystem();
    SetGfxDevice(&device);
    ShaderGlobalState& globals = GetShaderGlobalState();
    globals.keywordWordCount = 2;
    Pass* pass = VANTU_NEW(Pass, kMemShader, Pass::kKindNormal);
    Program* program = MakeProgram(kShaderVertex, {{"ok vp a", Keys({21})}, {"ok vp", Keys({})}});
    // Gives a parameter to the variant without keywords alone, so the logged value also tells
    // which variant was drawn. It must be added before the first draw compiles and uses the
    // variant.
    program->GetSubProgram(1)->GetParams().AddVectorParam(0, 0, 1, "_RepeatScale", -1, nullptr);
    Attach(*pass, kShaderVertex, program);
    PropertySheet material;
    const int32_t scaleId = FastPropertyName::Intern("_RepeatScale");
    // Both draws select the same variant; the second has to log 2, not the 0.5 written for the
    // first.
    for (float value : {0.5f, 2.0f})
    {
        material.SetFloat(scaleId, value);
        pass->ApplyPass(0, &material, globals, nullptr, 0);
    }
    // Switches keyword 21 on globally, which selects the variant without parameters.
    globals.globalKeywords[0] = Keys({21}).words[0];
    pass->ApplyPass(0, &material, globals, nullptr, 0);
    pass->ApplyPass(0, &material, globals, nullptr, 0);
    GpuProgram* withKeyword = device.boundPrograms[kShaderVertex];
    globals.globalKeywords[0] = 0;
    // Changed together with the keyword, so the draw below must both switch back and write a new
    // value.
    material.SetFloat(scaleId, 3.0f);
    pass->ApplyPass(0, &material, globals, nullptr, 0);
    EXPECT_NE(device.boundPrograms[kShaderVertex], withKeyword);
    EXPECT_EQ(device.boundPrograms[kShaderVertex], program->GetSubProgram(1)->GetGpuProgram());

    std::vector<std::string> values;
    for (const std::string& line : device.calls)
        if (line.compare(0, 6, "Values") == 0)
            values.push_back(line);
    // The first two lines come from the loop, the two -1 lines from the draws with the keyword on,
    // and the 3 from the draw after it was switched off.
    const std::vector<std::string> expected = {"Values 0.5", "Values 2", "Values -1", "Values -1", "Values 3"};
    EXPECT_EQ(values, expected);
    // Released while the device is still current, because the programs are freed through it.
    pass->Release();
    SetGfxDevice(nullptr);
    DestroyShaderGlobalState();
}

TEST(ShadersPass, ApplyPassRestoresTheKeywordWords)
{
    ScopedProgramDevice scoped;
    Pass* pass = VANTU_NEW(Pass, kMemShader, Pass::kKindNormal);
    Attach(*pass, kShaderVertex, MakeProgram(kShaderVertex, {{"ok vp", Keys({})}}));
    ShaderGlobalState& globals = GetShaderGlobalState();
    // Arbitrary bits in both words in use; applying a pass must leave the global words as it found
    // them, or one draw would change the keywords of the next.
    globals.globalKeywords[0] = 0x1234;
    globals.globalKeywords[1] = 0x8;
    const VertexChannelBindings* channels = pass->ApplyPass(0, nullptr, globals, nullptr, 0);
    // With programs, the bindings come from the chosen vertex sub-program, not from the pass as in
    // the fixed-function case.
    EXPECT_EQ(channels, &pass->GetState().m_Programs[kShaderVertex]->GetSubProgram(0)->GetChannels());
    EXPECT_EQ(globals.globalKeywords[0], 0x1234u);
    EXPECT_EQ(globals.globalKeywords[1], 0x8u);
    EXPECT_NE(scoped.device.boundPrograms[kShaderVertex], nullptr);
    // A programmable pass sets no fixed-function fog or material.
    EXPECT_EQ(scoped.device.CountCalls("SetLightingFlags"), 0u);
    pass->Release();
    globals.globalKeywords[0] = globals.globalKeywords[1] = 0;
}

TEST(ShadersPass, NamedGrabsCopyOncePerCameraRender)
{
    ScopedProgramDevice scoped;
    TestPassHost host;
    ScopedModuleInterface<IShaderPassHost> registered(&host);
    // Named grabs are kept outside the passes, so one left from another test could save the first
    // copy that is expected here.
    ResetGrabPassTextures();
    Pass named(Pass::kKindGrab);
    named.SetGrabTextureName(FastPropertyName::Intern("_Behind"));
    Pass unnamed(Pass::kKindGrab);
    ShaderGlobalState& globals = GetShaderGlobalState();
    EXPECT_EQ(named.ApplyPass(0, nullptr, globals, nullptr, 0), nullptr);
    named.ApplyPass(0, nullptr, globals, nullptr, 0);
    unnamed.ApplyPass(0, nullptr, globals, nullptr, 0);
    unnamed.ApplyPass(0, nullptr, globals, nullptr, 0);
    ReleaseGrabPassTextures();
    // The named pass copies into texture 1 on its first use and merely binds it again on the
    // second. The unnamed pass takes a new texture each time, 2 and then 3, and gives it back
    // right after binding. Texture 1 is held until ReleaseGrabPassTextures, so its release comes
    // last.
    const std::vector<std::string> expected = {
        "Get 64 32 2 7", "GrabPass Temp", "Grab 1", "Bind 1 _Behind",      "Bind 1 _Behind",
        "Get 64 32 2 7", "GrabPass Temp", "Grab 2", "Bind 2 _GrabTexture", "Release 2",
        "Get 64 32 2 7", "GrabPass Temp", "Grab 3", "Bind 3 _GrabTexture", "Release 3",
        "Release 1"};
    EXPECT_EQ(host.log, expected);
    host.log.clear();
    // Without a camera there is nothing to copy, and the pass must not even ask for a texture.
    host.camera = false;
    named.ApplyPass(0, nullptr, globals, nullptr, 0);
    EXPECT_TRUE(host.log.empty());
}

// Named grabs are found by property id, and the ids start anew once the
// shader system is cleaned up (an engine started again in the process): the
// new run's name must get a grab of its own, not the texture of the old
// run's, which went with its objects.
TEST(ShadersPass, CleanupForgetsTheGrabTexturesKeptByName)
{
    ScopedProgramDevice scoped;
    TestPassHost host;
    ScopedModuleInterface<IShaderPassHost> registered(&host);
    ResetGrabPassTextures();
    // Starts from an empty name table, so that the names interned before and after the second
    // cleanup get the same id.
    CleanupShaderSystem();
    InitializeShaderSystem();
    Pass before(Pass::kKindGrab);
    before.SetGrabTextureName(FastPropertyName::Intern("_BeforeCleanup"));
    before.ApplyPass(0, nullptr, GetShaderGlobalState(), nullptr, 0);
    CleanupShaderSystem();
    InitializeShaderSystem();
    Pass after(Pass::kKindGrab);
    after.SetGrabTextureName(FastPropertyName::Intern("_AfterCleanup"));
    // The test depends on this: with different ids the second pass would get its own grab even if
    // the old entry had been kept.
    ASSERT_EQ(after.GetGrabTextureName(), before.GetGrabTextureName());
    after.ApplyPass(0, nullptr, GetShaderGlobalState(), nullptr, 0);
    // The second pass copies again into texture 2. No release of texture 1 is logged in between,
    // since cleanup forgets the entry without handing the texture back.
    const std::vector<std::string> expected = {"Get 64 32 2 7", "GrabPass Temp", "Grab 1", "Bind 1 _BeforeCleanup",
                                               "Get 64 32 2 7", "GrabPass Temp", "Grab 2", "Bind 2 _AfterCleanup"};
    EXPECT_EQ(host.log, expected);
    ResetGrabPassTextures();
}

TEST(ShadersPass, HashFloatPropertiesReadsSheetThenGlobals)
{
    ScopedProgramDevice scoped;
    const int32_t a = FastPropertyName::Intern("_HashA");
    const int32_t b = FastPropertyName::Intern("_HashB");
    ShaderGlobalState& globals = GetShaderGlobalState();
    dynamic_array<int32_t> ids;
    // Without ids there is nothing to hash, and the answer is 0 rather than a hash of no bytes.
    EXPECT_EQ(HashFloatProperties(ids, nullptr, globals), 0u);
    ids.push_back(a);
    ids.push_back(b);
    PropertySheet one, two;
    one.SetFloat(a, 1);
    one.SetFloat(b, 2);
    two.SetFloat(a, 1);
    globals.globalProperties.SetFloat(b, 2);
    // The hash covers the values alone and not where they come from: a 2 for the second property
    // from the material and a 2 from the global sheet are the same.
    EXPECT_EQ(HashFloatProperties(ids, &one, globals), HashFloatProperties(ids, &two, globals));
    two.SetFloat(b, 3);
    // Now the second sheet has a value of its own, and its 3 hides the global 2.
    EXPECT_NE(HashFloatProperties(ids, &one, globals), HashFloatProperties(ids, &two, globals));
    const float values[2] = {1, 2};
    // Pins the exact form: the floats in the order of the ids, packed without gaps and hashed as
    // raw bytes with this seed.
    EXPECT_EQ(HashFloatProperties(ids, &one, globals), MurmurHash2(values, sizeof(values), 0x9747b28cu));
}
}  // namespace
