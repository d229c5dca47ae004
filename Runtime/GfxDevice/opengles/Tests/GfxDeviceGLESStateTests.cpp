/*
 * Checks the device's state tracking by comparing the exact GL calls it makes, in order, against
 * expected lists. SetUp installs a recording set of GL entry points; Make fills the global
 * capabilities, builds a device over them and throws away the calls made so far. A test then sets
 * states and reads the record with TakeCalls, which also empties it, so each expectation covers
 * just the calls since the previous one. The fake's extensions and symbols have to be set before
 * Make, because the capabilities are worked out there. The last tests cover draw calls, their
 * statistics and vertex offsets.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlesCaps.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/GfxDevice/opengles/Tests/RecordingGles.h"
#include "Runtime/Memory/MemoryManager.h"

using GlesTest::Call;
using GlesTest::Fake;
using GlesTest::TakeCalls;
// One string per recorded call, in the form name(argument, argument). Comparing two lists checks
// the order and number of calls as well as their arguments.
typedef std::vector<std::string> Calls;

namespace
{
const unsigned kAlphaTestQCOM = 0x0BC0;

// The device over the recording GL: every test reads the exact GL calls a
// state script makes.
class openglesDeviceState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GlesTest::InstallFakeGles();
        Fake().integers[GL_VIEWPORT] = 0;
    }
    void TearDown() override
    {
        // The device goes first, so that any GL call made while it is destroyed still finds the
        // recording entry points.
        m_Device.reset();
        GlesTest::UninstallFakeGles();
    }
    // The renderer selects the entry points and capabilities only; the device built is a
    // GfxDeviceGLES30 in either case. A test may call this again to start over with other
    // extensions.
    void Make(GfxRenderer renderer = kGfxRendererOpenGLES30)
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        // The capabilities are global, so they are reset first; otherwise values from an earlier
        // Make or another test would remain.
        caps = GraphicsCaps();
        LoadGlesEntryPoints(renderer, caps);
        if (renderer == kGfxRendererOpenGLES30)
            InitGLES30Caps(caps);
        else
            InitGLES20Caps(caps);
        // The new device is constructed before reset destroys the old one. TakeCalls then drops
        // the calls of both, so a test starts with an empty record and the default states applied.
        m_Device.reset(new GfxDeviceGLES30());
        TakeCalls();
    }
    // Uses the same factors and operation for colour and alpha. The mask has one bit per channel,
    // and 15 writes all four. The returned state is shared between equal descriptions, so callers
    // must not delete it.
    const DeviceBlendState* Blend(uint8_t src, uint8_t dst, uint8_t op = kBlendOpAdd, uint8_t alphaTest = 0,
                                  uint32_t mask = 15)
    {
        GfxBlendState s;
        s.srcBlend = s.srcBlendAlpha = src;
        s.dstBlend = s.dstBlendAlpha = dst;
        s.blendOp = s.blendOpAlpha = op;
        s.alphaTest = alphaTest;
        s.renderTargetWriteMask = mask;
        return m_Device->CreateBlendState(s);
    }
    std::unique_ptr<GfxDeviceGLES> m_Device;
};

// Equality here means the same pointer. Other tests rely on it when they compare the current state
// with one created again from the same description.
TEST_F(openglesDeviceState, EqualDescriptionsShareOneStateObject)
{
    Make();
    EXPECT_EQ(Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha), Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha));
    EXPECT_NE(Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha), Blend(kBlendOne, kBlendOne));
    GfxDepthState depth;
    EXPECT_EQ(m_Device->CreateDepthState(depth), m_Device->CreateDepthState(depth));
    GfxRasterState raster;
    raster.depthBias = 2;
    EXPECT_EQ(m_Device->CreateRasterState(raster), m_Device->CreateRasterState(raster));
    EXPECT_NE(m_Device->CreateRasterState(raster), m_Device->CreateRasterState(GfxRasterState()));
}

// Builds the device by hand, because Make would throw away the very calls this test is about.
TEST_F(openglesDeviceState, ConstructionAppliesTheDefaultsOnce)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps = GraphicsCaps();
    LoadGlesEntryPoints(kGfxRendererOpenGLES30, caps);
    InitGLES30Caps(caps);
    // Drops what loading the entry points and capabilities recorded, leaving only the
    // constructor's calls.
    TakeCalls();
    m_Device.reset(new GfxDeviceGLES30());
    // Everything starts off except back-face culling and colour writes. The whole list is sent
    // although much of it matches GL's own initial state, so the device does not depend on what
    // the context held before.
    const Calls defaults = {
        Call("glDepthFunc", GL_NEVER),
        Call("glDisable", GL_DEPTH_TEST),
        Call("glDepthMask", 0),
        Call("glColorMask", 1, 1, 1, 1),
        Call("glDisable", GL_BLEND),
        Call("glBlendFuncSeparate", GL_ONE, GL_ZERO, GL_ONE, GL_ZERO),
        Call("glBlendEquationSeparate", GL_FUNC_ADD, GL_FUNC_ADD),
        Call("glDisable", GL_STENCIL_TEST),
        Call("glStencilFuncSeparate", GL_FRONT, GL_ALWAYS, 0, 255),
        Call("glStencilOpSeparate", GL_FRONT, GL_KEEP, GL_KEEP, GL_KEEP),
        Call("glStencilFuncSeparate", GL_BACK, GL_ALWAYS, 0, 255),
        Call("glStencilOpSeparate", GL_BACK, GL_KEEP, GL_KEEP, GL_KEEP),
        Call("glStencilMask", 255),
        Call("glCullFace", GL_BACK),
        Call("glEnable", GL_CULL_FACE),
        Call("glDisable", GL_POLYGON_OFFSET_FILL),
        Call("glDisable", GL_SCISSOR_TEST),
    };
    // The 17 default calls appear twice and the winding once, 35 calls in all.
    Calls expected = defaults;
    // InvalidateState: the defaults again, then the winding.
    expected.insert(expected.end(), defaults.begin(), defaults.end());
    expected.push_back(Call("glFrontFace", GL_CW));
    EXPECT_EQ(TakeCalls(), expected);
    // All three transform bits are set, so the first draw takes none of the matrices as already up
    // to date.
    EXPECT_EQ(m_Device->GetTransformDirty(), 7u);
    EXPECT_TRUE(m_Device->IsThreadable());
    EXPECT_TRUE(m_Device->UsesOpenGLDepthRange());
}

// Each step changes one thing and expects only the calls for it, so a redundant call fails the
// test just as a missing one does.
TEST_F(openglesDeviceState, BlendingIsSwitchedWithTheFewestCalls)
{
    Make();
    const DeviceBlendState* alpha = Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha);
    const DeviceBlendState* additive = Blend(kBlendOne, kBlendOne);
    const DeviceBlendState* opaque = Blend(kBlendOne, kBlendZero);
    m_Device->SetBlendState(alpha, 0.0f);
    // Equations equal the previous state's, yet blending was off: all three.
    EXPECT_EQ(
        TakeCalls(),
        (Calls{
            Call("glEnable", GL_BLEND),
            Call("glBlendFuncSeparate", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA),
            Call("glBlendEquationSeparate", GL_FUNC_ADD, GL_FUNC_ADD),
        }));
    // The same state with another reference and no QCOM alpha test: nothing.
    m_Device->SetBlendState(alpha, 0.5f);
    EXPECT_TRUE(TakeCalls().empty());
    // Blending stays on and the equation is still add, so only the factors are sent.
    m_Device->SetBlendState(additive, 0.5f);
    EXPECT_EQ(TakeCalls(), (Calls{Call("glBlendFuncSeparate", GL_ONE, GL_ONE, GL_ONE, GL_ONE)}));
    // One and Zero leave the source colour unchanged, so blending is switched off; the factors are
    // not sent, since GL ignores them while it is off.
    m_Device->SetBlendState(opaque, 0.5f);
    EXPECT_EQ(TakeCalls(), (Calls{Call("glDisable", GL_BLEND)}));
    // Bits 8 and 1 are the two outer channels, red and alpha. Blending was already off, so the
    // mask is the only call.
    m_Device->SetBlendState(Blend(kBlendOne, kBlendZero, kBlendOpAdd, 0, 8 | 1), 0.5f);
    EXPECT_EQ(TakeCalls(), (Calls{Call("glColorMask", 1, 0, 0, 1)}));
    // A write mask of 0 uses the device's own no-colour state.
    m_Device->SetBlendState(Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha, kBlendOpAdd, 0, 0), 0.5f);
    // The description asked for alpha blending, but no glEnable follows: with no channel written,
    // blending would have no effect.
    EXPECT_EQ(TakeCalls(), (Calls{Call("glColorMask", 0, 0, 0, 0)}));
}

// Without the extension the max equation is left out, while the enable and the factors are still
// sent. With it, the equation is sent as well.
TEST_F(openglesDeviceState, MinMaxEquationsNeedTheCapability)
{
    Make(kGfxRendererOpenGLES20);
    ASSERT_FALSE(GetGraphicsCaps().hasBlendMinMax);
    m_Device->SetBlendState(Blend(kBlendOne, kBlendOne, kBlendOpMax), 1.0f);
    Calls calls = TakeCalls();
    EXPECT_EQ(calls, (Calls{Call("glEnable", GL_BLEND), Call("glBlendFuncSeparate", GL_ONE, GL_ONE, GL_ONE, GL_ONE)}));

    // The device already built has read its capabilities, so the extension only counts after
    // another Make.
    Fake().extensions = "GL_EXT_blend_minmax";
    Make(kGfxRendererOpenGLES20);
    m_Device->SetBlendState(Blend(kBlendOne, kBlendOne, kBlendOpMax), 1.0f);
    // Only the last call is checked, because the equation comes after the enable and the factors.
    EXPECT_EQ(TakeCalls().back(), Call("glBlendEquationSeparate", 0x8008, 0x8008));
}

TEST_F(openglesDeviceState, TheQualcommAlphaTestFollowsComparisonAndReference)
{
    Fake().extensions = "GL_QCOM_alpha_test";
    // The extension string alone is not all the fake offers here: the entry point is provided too,
    // and the ASSERT below confirms that the capability came on before the calls are compared.
    Fake().symbols = {"glAlphaFuncQCOM"};
    Make();
    ASSERT_TRUE(GetGraphicsCapsGLES().hasAlphaTestQCOM);
    const DeviceBlendState* tested = Blend(kBlendOne, kBlendZero, kBlendOpAdd, kFuncGreater);
    m_Device->SetBlendState(tested, 0.5f);
    EXPECT_EQ(TakeCalls(), (Calls{Call("glAlphaFuncQCOM", GL_GREATER, 0.5f), Call("glEnable", kAlphaTestQCOM)}));
    // The state is the same object, but the reference takes part in the comparison while the alpha
    // test is in use, so the function and the enable are both sent again.
    m_Device->SetBlendState(tested, 0.25f);
    EXPECT_EQ(TakeCalls(), (Calls{Call("glAlphaFuncQCOM", GL_GREATER, 0.25f), Call("glEnable", kAlphaTestQCOM)}));
    // A weak Greater test is the state without an alpha test.
    m_Device->SetBlendState(tested, 0.005f);
    // Greater than 0.005 would reject almost nothing, so the device switches the test off. The two
    // values tried, 0.25 and 0.005, lie on either side of the limit; the test does not fix where
    // it is.
    EXPECT_EQ(TakeCalls(), (Calls{Call("glDisable", kAlphaTestQCOM)}));
    // The plain state has replaced the tested one, which shows as pointer equality because equal
    // descriptions share an object.
    EXPECT_EQ(m_Device->GetCurrentBlendState(), Blend(kBlendOne, kBlendZero));
}

TEST_F(openglesDeviceState, DepthAndStencilCallsFollowWhatChanged)
{
    Make();
    GfxDepthState less;
    less.depthFunc = kFuncLess;
    less.depthWrite = 1;
    // Make left the depth test off, the function at never and writes off, so all three calls are
    // needed.
    m_Device->SetDepthState(m_Device->CreateDepthState(less));
    EXPECT_EQ(TakeCalls(),
              (Calls{Call("glEnable", GL_DEPTH_TEST), Call("glDepthFunc", GL_LESS), Call("glDepthMask", 1)}));
    GfxDepthState equalNoWrite;
    equalNoWrite.depthFunc = kFuncEqual;
    equalNoWrite.depthWrite = 0;
    // The depth test stays on, so only the function and the write mask are sent.
    m_Device->SetDepthState(m_Device->CreateDepthState(equalNoWrite));
    EXPECT_EQ(TakeCalls(), (Calls{Call("glDepthFunc", GL_EQUAL), Call("glDepthMask", 0)}));

    // The two faces differ on purpose, to catch values sent to the wrong side. In
    // glStencilOpSeparate the stencil-fail operation comes first and the pass operation last, so
    // the front ends in GL_REPLACE and the back begins with GL_INVERT.
    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    stencil.front.func = kFuncEqual;
    stencil.front.passOp = kStencilOpReplace;
    stencil.back.failOp = kStencilOpInvert;
    stencil.writeMask = 15;
    const DeviceStencilState* state = m_Device->CreateStencilState(stencil);
    m_Device->SetStencilState(state, 3);
    EXPECT_EQ(TakeCalls(), (Calls{
                               Call("glEnable", GL_STENCIL_TEST),
                               Call("glStencilFuncSeparate", GL_FRONT, GL_EQUAL, 3, 255),
                               Call("glStencilOpSeparate", GL_FRONT, GL_KEEP, GL_KEEP, GL_REPLACE),
                               Call("glStencilFuncSeparate", GL_BACK, GL_ALWAYS, 3, 255),
                               Call("glStencilOpSeparate", GL_BACK, GL_INVERT, GL_KEEP, GL_KEEP),
                               Call("glStencilMask", 15),
                           }));
    m_Device->SetStencilState(state, 3);
    EXPECT_TRUE(TakeCalls().empty());
    // The reference is an argument of the stencil function, so a new one cannot be skipped. The
    // device sends the full set of six calls again instead of picking out the two that changed.
    m_Device->SetStencilState(state, 4);
    EXPECT_EQ(TakeCalls().size(), 6u);
}

// Here the calls without a face argument are used, which apply to both sides. The back face keeps
// its default function, yet the front's GL_LESS is what both get. Stencilling is off in this
// description, but its values are still sent.
TEST_F(openglesDeviceState, StencilWithoutSeparateFacesUsesTheFrontValues)
{
    Make(kGfxRendererOpenGLES20);
    ASSERT_FALSE(GetGraphicsCaps().hasDepthStencilRenderTargets);
    GfxStencilState stencil;
    stencil.front.func = kFuncLess;
    m_Device->SetStencilState(m_Device->CreateStencilState(stencil), 1);
    EXPECT_EQ(TakeCalls(), (Calls{
                               Call("glDisable", GL_STENCIL_TEST),
                               Call("glStencilFunc", GL_LESS, 1, 255),
                               Call("glStencilOp", GL_KEEP, GL_KEEP, GL_KEEP),
                               Call("glStencilMask", 255),
                           }));
}

TEST_F(openglesDeviceState, RasterStatesAddTheGlobalBiasAndTheForcedCullMode)
{
    Make();
    GfxRasterState state;
    state.depthBias = 2;
    // Makes no GL call of its own; the global bias is added when a raster state is next applied.
    // The units become 2 + 1.5 = 3.5, kept as the whole number 3, and the slope factor 0 + 0.25 =
    // 0.25.
    m_Device->SetGlobalDepthBias(1.5f, 0.25f);
    m_Device->SetRasterState(m_Device->CreateRasterState(state));
    EXPECT_EQ(TakeCalls(), (Calls{Call("glPolygonOffset", 0.25f, 3.0f), Call("glEnable", GL_POLYGON_OFFSET_FILL)}));
    // The forced mode re-applies the state as it was asked for: the global
    // bias is not added twice.
    m_Device->SetForceCullMode(kCullFront);
    EXPECT_EQ(TakeCalls(), (Calls{Call("glCullFace", GL_FRONT), Call("glEnable", GL_CULL_FACE)}));
    // Adding the global bias to the already adjusted state would give 3 + 1.5 = 4.5, kept as 4, so
    // 3 shows that the requested state was the starting point.
    EXPECT_EQ(m_Device->GetCurrentRasterState()->sourceState.depthBias, 3);
    m_Device->SetForceCullMode(kCullFront);
    EXPECT_TRUE(TakeCalls().empty());
    m_Device->SetGlobalDepthBias(0.0f, 0.0f);
    // -1 lifts the forced mode. Applying the state again brings back its own culling and also
    // picks up the global bias of zero, so the units return to 2.
    m_Device->SetForceCullMode(-1);
    EXPECT_EQ(TakeCalls(), (Calls{Call("glCullFace", GL_BACK), Call("glEnable", GL_CULL_FACE),
                                  Call("glPolygonOffset", 0.0f, 2.0f), Call("glEnable", GL_POLYGON_OFFSET_FILL)}));
    GfxRasterState off;
    off.cullMode = kCullOff;
    // With no bias left, the offset is set to zero before it is disabled. Culling off needs no
    // glCullFace, since no face is selected.
    m_Device->SetRasterState(m_Device->CreateRasterState(off));
    EXPECT_EQ(TakeCalls(), (Calls{Call("glDisable", GL_CULL_FACE), Call("glPolygonOffset", 0.0f, 0.0f),
                                  Call("glDisable", GL_POLYGON_OFFSET_FILL)}));
}

// The winding is reversed when exactly one flag is set. It starts at GL_CW; the first flag gives
// GL_CCW, both together cancel out to GL_CW, the repeated flip sends nothing, and clearing the
// first flag leaves GL_CCW.
TEST_F(openglesDeviceState, WindingFollowsTheTwoFlags)
{
    Make();
    m_Device->SetUserBackfaceMode(true);
    m_Device->SetProjectionFlip(true);
    m_Device->SetProjectionFlip(true);
    m_Device->SetUserBackfaceMode(false);
    EXPECT_EQ(TakeCalls(),
              (Calls{Call("glFrontFace", GL_CCW), Call("glFrontFace", GL_CW), Call("glFrontFace", GL_CCW)}));
}

TEST_F(openglesDeviceState, ViewportAndScissorReachGLOnlyWhenTheyChange)
{
    Make();
    const int rect[4] = {1, 2, 30, 40};
    m_Device->SetViewport(rect);
    m_Device->SetViewport(rect);
    EXPECT_EQ(TakeCalls(), (Calls{Call("glViewport", 1, 2, 30, 40)}));
    // Makes the device forget the viewport it last sent, so the same rectangle has to reach GL
    // again. The calls of the invalidation itself are dropped before that is checked.
    m_Device->InvalidateState();
    TakeCalls();
    m_Device->SetViewport(rect);
    EXPECT_EQ(TakeCalls(), (Calls{Call("glViewport", 1, 2, 30, 40)}));

    m_Device->SetScissorRect(rect);
    m_Device->SetScissorRect(rect);
    m_Device->DisableScissor();
    m_Device->DisableScissor();
    EXPECT_EQ(TakeCalls(), (Calls{Call("glEnable", GL_SCISSOR_TEST), Call("glScissor", 1, 2, 30, 40),
                                  Call("glDisable", GL_SCISSOR_TEST)}));
    int back[4];
    // Disabling keeps the rectangle: the width set earlier is still returned while the scissor is
    // off.
    m_Device->GetScissorRect(back);
    EXPECT_EQ(back[2], 30);
    EXPECT_FALSE(m_Device->IsScissorEnabled());
}

// glClear obeys the colour, depth and stencil write masks, so a clear under states that block
// writing would do nothing. The device therefore switches to states that allow it before clearing.
TEST_F(openglesDeviceState, ClearingForcesTheWritesItNeedsAndKeepsThem)
{
    Make();
    GfxDepthState noWrite;
    noWrite.depthWrite = 0;
    noWrite.depthFunc = kFuncLEqual;
    m_Device->SetDepthState(m_Device->CreateDepthState(noWrite));
    m_Device->SetBlendState(Blend(kBlendOne, kBlendZero, kBlendOpAdd, 0, 0), 0.0f);
    GfxStencilState stencilNoWrite;
    stencilNoWrite.writeMask = 0;
    // The reference 2 turns up again in the expected stencil calls: the clear changes the state
    // but keeps the current reference, and 5 is only the value to clear to.
    m_Device->SetStencilState(m_Device->CreateStencilState(stencilNoWrite), 2);
    TakeCalls();
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    m_Device->Clear(7, color, 1.0f, 5);
    EXPECT_EQ(TakeCalls(), (Calls{
                               Call("glColorMask", 1, 1, 1, 1),
                               Call("glClearColor", 0.25f, 0.5f, 0.75f, 1.0f),
                               Call("glDepthMask", 1),
                               Call("glClearDepthf", 1.0f),
                               Call("glDisable", GL_STENCIL_TEST),
                               Call("glStencilFuncSeparate", GL_FRONT, GL_ALWAYS, 2, 255),
                               Call("glStencilOpSeparate", GL_FRONT, GL_KEEP, GL_KEEP, GL_KEEP),
                               Call("glStencilFuncSeparate", GL_BACK, GL_ALWAYS, 2, 255),
                               Call("glStencilOpSeparate", GL_BACK, GL_KEEP, GL_KEEP, GL_KEEP),
                               Call("glStencilMask", 255),
                               Call("glClearStencil", 5),
                               Call("glClear", GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT),
                           }));
    // After a direct clear the writing states stay current. Code that needs its earlier states has
    // to set them again.
    EXPECT_EQ(m_Device->GetCurrentDepthState()->sourceState.depthWrite, 1);
    EXPECT_EQ(m_Device->GetCurrentBlendState()->sourceState.renderTargetWriteMask, 15u);
    // With no flags set, no state is touched, but glClear is still called with an empty mask.
    m_Device->Clear(0, color, 1.0f, 0);
    EXPECT_EQ(TakeCalls(), (Calls{Call("glClear", 0)}));
}

// The clear of a target bound by a draw runs after the draw set its states:
// the draw must still write only what those states let it.
TEST_F(openglesDeviceState, AClearOnBindPutsTheDrawsStatesBack)
{
    Make();
    // Opening the frame before the states are set leaves its clear waiting, so it runs when they
    // are already in place.
    m_Device->BeginFrame();
    GfxDepthState noWrite;
    noWrite.depthWrite = 0;
    noWrite.depthFunc = kFuncLEqual;
    const DeviceDepthState* depth = m_Device->CreateDepthState(noWrite);
    const DeviceBlendState* blend = Blend(kBlendOne, kBlendZero, kBlendOpAdd, 0, 0);
    GfxStencilState stencilNoWrite;
    stencilNoWrite.stencilEnable = 1;
    stencilNoWrite.front.func = stencilNoWrite.back.func = kFuncEqual;
    stencilNoWrite.writeMask = 0;
    const DeviceStencilState* stencil = m_Device->CreateStencilState(stencilNoWrite);
    m_Device->SetDepthState(depth);
    m_Device->SetBlendState(blend, 0.0f);
    m_Device->SetStencilState(stencil, 3);
    TakeCalls();
    // Brings on the waiting clear without a draw, so the record holds the clear and the states put
    // back, with no buffer or attribute calls between them.
    m_Device->BeforePluginRender();
    const Calls calls = TakeCalls();
    const auto clear = std::find(calls.begin(), calls.end(),
                                 Call("glClear", GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT));
    // Has to be an ASSERT: the next check builds a list from the call after the clear, which would
    // step past the end if none was found.
    ASSERT_NE(clear, calls.end());
    // Only the calls after the clear matter here. All three write masks return to 0, and the
    // stencil test comes back with its reference of 3. No glDepthFunc appears, since the clear had
    // changed only depth writing.
    EXPECT_EQ(Calls(clear + 1, calls.end()), (Calls{
                                                 Call("glColorMask", 0, 0, 0, 0),
                                                 Call("glDepthMask", 0),
                                                 Call("glEnable", GL_STENCIL_TEST),
                                                 Call("glStencilFuncSeparate", GL_FRONT, GL_EQUAL, 3, 255),
                                                 Call("glStencilOpSeparate", GL_FRONT, GL_KEEP, GL_KEEP, GL_KEEP),
                                                 Call("glStencilFuncSeparate", GL_BACK, GL_EQUAL, 3, 255),
                                                 Call("glStencilOpSeparate", GL_BACK, GL_KEEP, GL_KEEP, GL_KEEP),
                                                 Call("glStencilMask", 0),
                                             }));
    // The very objects the draw had set are current again, unlike after a direct Clear, so setting
    // them once more would count as no change.
    EXPECT_EQ(m_Device->GetCurrentBlendState(), blend);
    EXPECT_EQ(m_Device->GetCurrentDepthState(), depth);
}

TEST_F(openglesDeviceState, TransformsMarkWhatChangedAndMultiplyOnDemand)
{
    Make();
    // Matrices are stored by column, with the translation in elements 12 to 14: the world moves x
    // by 5, and the view scales by 2 and moves y by 1.
    float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1};
    float view[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 1, 0, 1};
    // Computing the product clears its two dirty bits, so the check after SetViewMatrix sees bits
    // that call has set.
    m_Device->GetWorldViewMatrix();
    m_Device->SetViewMatrix(view);
    EXPECT_EQ(m_Device->GetTransformDirty() & 3u, 3u);
    // A new view resets the world to identity.
    EXPECT_EQ(m_Device->GetWorldMatrix()[12], 0.0f);
    // Has to follow SetViewMatrix, which would otherwise wipe it out.
    m_Device->SetWorldMatrix(world);
    const float* worldView = m_Device->GetWorldViewMatrix();
    // The view applies to the world's translation: x is 2 * 5 + 0 = 10 and y is 2 * 0 + 1 = 1.
    // Swapped operands would give 5 for x.
    EXPECT_EQ(worldView[12], 10.0f);
    EXPECT_EQ(worldView[13], 1.0f);
    EXPECT_EQ(m_Device->GetTransformDirty() & 3u, 0u);
    float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    projection[0] = 3.0f;
    m_Device->SetProjectionMatrix(projection);
    // Exactly 4: the projection has a bit of its own and leaves the finished world-view product
    // valid.
    EXPECT_EQ(m_Device->GetTransformDirty(), 4u);
    EXPECT_EQ(m_Device->GetDeviceProjectionMatrix()[0], 3.0f);
    // A real buffer bind marks all three for the next draw.
    gGles.glBindBuffer(GL_ARRAY_BUFFER, 12);
    EXPECT_EQ(m_Device->GetTransformDirty(), 7u);
}
TEST_F(openglesDeviceState, DrawsCountPrimitivesByTopology)
{
    Make();
    // No channels: the draw binds no vertex attributes.
    VertexDeclarationGLES declaration;
    // An index buffer of the device's own kind that holds no data yet.
    IndexBuffer* indices = m_Device->CreateIndexBuffer();
    ChannelAssigns channels;
    struct Case
    {
        uint32_t topology, count;
        int primitives;
        GLenum mode;
    };
    // Counts round down to whole primitives: 7 indices make 7 / 3 = 2 triangles, 1 index makes no
    // line, and a strip of 2 stops at 0 instead of going negative. Quads are drawn as plain
    // triangles, so 6 indices count as 2.
    const Case cases[] = {
        {kPrimitiveQuads, 6, 2, GL_TRIANGLES},     {kPrimitiveTriangleStrip, 2, 0, GL_TRIANGLE_STRIP},
        {kPrimitiveTriangles, 7, 2, GL_TRIANGLES}, {kPrimitiveLineStrip, 4, 3, GL_LINE_STRIP},
        {kPrimitivePoints, 5, 5, GL_POINTS},       {kPrimitiveLines, 1, 0, GL_LINES},
    };
    for (const Case& c : cases)
    {
        // The counters add up over draws, so each case starts them from zero.
        m_Device->GetFrameStats().Reset();
        DrawBuffersRange range;
        range.topology = c.topology;
        range.indexCount = c.count;
        range.firstIndexByte = 4;
        range.vertexCount = 9;
        m_Device->DrawBuffers(indices, nullptr, 0, &range, 1, &declaration, channels);
        // The byte offset 4 arrives as the pointer argument, which GL reads as an offset into the
        // bound index buffer. Only the last call is compared, since binding comes before it.
        EXPECT_EQ(TakeCalls().back(), Call("glDrawElements", c.mode, c.count, GL_UNSIGNED_SHORT, (const void*)4));
        const GfxDeviceStats& stats = m_Device->GetFrameStats();
        // This counter takes primitives of whatever topology, so 5 points add 5 to it. The vertex
        // counter follows the range's vertexCount of 9, not the number of indices.
        EXPECT_EQ(stats.triangles, c.primitives) << c.topology;
        EXPECT_EQ(stats.primitives_, c.primitives);
        EXPECT_EQ(stats.vertices_, 9);
        EXPECT_EQ(stats.drawCalls, 1);
        EXPECT_EQ(stats.drawCallBatches, 1);
    }
    // Without indices: arrays from the first vertex; two ranges, one batch.
    m_Device->GetFrameStats().Reset();
    DrawBuffersRange ranges[2];
    ranges[0].firstVertex = 3;
    ranges[0].vertexCount = 6;
    ranges[1].vertexCount = 3;
    m_Device->DrawBuffers(nullptr, nullptr, 0, ranges, 2, &declaration, channels);
    // The second range keeps its default first vertex, 0. Together they give 6 / 3 + 3 / 3 = 3
    // triangles in two draw calls, and one DrawBuffers call counts as one batch.
    EXPECT_EQ(TakeCalls(), (Calls{Call("glDrawArrays", GL_TRIANGLES, 3, 6), Call("glDrawArrays", GL_TRIANGLES, 0, 3)}));
    EXPECT_EQ(m_Device->GetFrameStats().triangles, 3);
    EXPECT_EQ(m_Device->GetFrameStats().drawCalls, 2);
    EXPECT_EQ(m_Device->GetFrameStats().drawCallBatches, 1);
    // No declaration: nothing is drawn.
    m_Device->DrawBuffers(nullptr, nullptr, 0, ranges, 2, nullptr, channels);
    EXPECT_TRUE(TakeCalls().empty());
    m_Device->DeleteIndexBuffer(indices);
}
}  // namespace

namespace
{
// The last argument of each recorded call of that name (a pointer's offset).
std::vector<std::string> LastArguments(const std::vector<std::string>& calls, const std::string& name)
{
    std::vector<std::string> found;
    for (const std::string& call : calls)
    {
        // Including the bracket in the comparison keeps a name from matching a longer one that
        // starts the same way, such as glClear and glClearColor.
        if (call.compare(0, name.size() + 1, name + "(") != 0)
            continue;
        // Cuts out the text between the last comma and the closing bracket: in f(1, 64) the comma
        // is at 3 and the length is 8, so 8 - 3 - 3 = 2 characters are taken from position 5. The
        // call must have at least two arguments, or there is no comma to find.
        const size_t comma = call.rfind(", ");
        found.push_back(call.substr(comma + 2, call.size() - comma - 3));
    }
    return found;
}

// OpenGL ES 3.0 draws indices from the first vertex of the bound arrays: a
// range whose indices count from a later vertex (a chunk further into a
// dynamic buffer, a sub-mesh of its own vertices) gets its attributes set
// that many vertices in, and a later range from vertex 0 gets them set back.
TEST_F(openglesDeviceState, IndexedRangesReadTheirVerticesFromTheirBaseVertex)
{
    Make();
    VertexChannelLayout layout;
    // Three floats fill bytes 0 to 11 and the colour bytes 12 to 15, which makes the stride of 16
    // used below.
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    layout.channels[kShaderChannelColor] = {0, 12, kChannelFormatColor, 4};
    VertexDeclarationGLES declaration(layout);
    VertexBuffer* vertices = m_Device->CreateVertexBuffer();
    // Room for 20 vertices, which the middle range uses to the end: 16 vertices from vertex 4.
    const std::vector<uint8_t> bytes(20 * 16, 0);
    m_Device->UpdateVertexBuffer(vertices, 0, 0, (int)bytes.size(), bytes.data(), 0);
    IndexBuffer* indices = m_Device->CreateIndexBuffer();
    VertexStreamSource stream;
    stream.buffer = vertices;
    stream.stride = 16;
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    channels.Bind(kShaderChannelColor, 1);
    DrawBuffersRange ranges[3];
    ranges[0].indexCount = 6;
    ranges[0].vertexCount = 4;
    ranges[1].indexCount = 54;
    // Skips the first range's 6 indices of 2 bytes each.
    ranges[1].firstIndexByte = 12;
    ranges[1].baseVertex = 4;
    ranges[1].vertexCount = 16;
    // Back to vertex 0. Without new attribute offsets, this range would still read from vertex 4.
    ranges[2] = ranges[0];
    TakeCalls();
    // The middle range moves both attributes by 4 * 16 = 64 bytes, position to 64 and colour to 12
    // + 64 = 76. The six offsets expected are one pair for each range.
    m_Device->DrawBuffers(indices, &stream, 1, ranges, 3, &declaration, channels);
    // Position and colour from vertex 0, both again 4 x 16 bytes in, and back.
    EXPECT_EQ((std::vector<std::string>{"0", "12", "64", "76", "0", "12"}),
              LastArguments(TakeCalls(), "glVertexAttribPointer"));
    // Both buffers go back to the device that made them while it still exists; TearDown destroys
    // it afterwards.
    m_Device->DeleteIndexBuffer(indices);
    m_Device->DeleteVertexBuffer(vertices);
}
}  // namespace
