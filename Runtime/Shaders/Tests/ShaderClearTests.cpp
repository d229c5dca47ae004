/*
 * Checks how a render target gets cleared, either by a clear call on the device or by drawing a
 * quad with a pass of the clear shader, and how a blit quad is laid out. ClearDevice records the
 * calls that reach it as text, TestClearShader supplies the passes, and the tests compare the
 * recorded lines. The current device, the graphics caps and the module registry are shared state,
 * so a test installs its own device and shader source first and puts the caps and device back at
 * the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/BlitQuad.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/IClearByDrawing.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Shaders/RenderTargetClear.h"
#include "Runtime/Shaders/ShaderAssetServices.h"
#include "Runtime/Shaders/Tests/ShaderPassTestSupport.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

using namespace Shadrel;
using namespace ShaderPassTesting;

namespace
{
// Logs immediate-mode geometry and answers a viewport and target size.
class ClearDevice : public ProgramDevice
{
public:
    // Copies the test's own array out, so a test makes a clear partial by shrinking viewport[2]
    // while the target size stays 64 by 32.
    void GetViewport(int rect[4]) const override
    {
        for (int i = 0; i < 4; ++i)
            rect[i] = viewport[i];
    }
    int GetCurrentTargetWidth() const override { return 64; }
    int GetCurrentTargetHeight() const override { return 32; }
    void ImmediateBegin(int topology, const ChannelAssigns*) override { Log(Format("Begin %d", topology)); }
    void ImmediateColor(float r, float g, float b, float a) override { Log(Format("Color %g %g %g %g", r, g, b, a)); }
    void ImmediateTexCoordAll(float x, float y, float z) override { Log(Format("TexCoord %g %g %g", x, y, z)); }
    void ImmediateVertex(float x, float y, float z) override { Log(Format("Vertex %g %g %g", x, y, z)); }
    void ImmediateEnd() override { Log("End"); }
    void SetWireframe(bool wire) override
    {
        wireframe = wire;
        Log(Format("SetWireframe %d", wire));
    }
    bool GetWireframe() const override { return wireframe; }
    void SetDepthState(const DeviceDepthState* state) override
    {
        Log(Format("SetDepthState write %d", state->sourceState.depthWrite));
    }

    // The default covers the whole 64 by 32 target. Setting the third entry to 32 leaves the left
    // half, which no longer counts as a full clear.
    int viewport[4] = {0, 0, 64, 32};
    // Starts on, so that a draw which switches wireframe off and forgets to restore it leaves a
    // visible difference.
    bool wireframe = true;
};

// The clear shader's passes: pass i writes depth only when bit 1 of i is set,
// so the depth state shows which pass drew.
class TestClearShader : public IClearShaderSource
{
public:
    explicit TestClearShader(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            ParserState state;
            SetDefaultPassState(state);
            // The -1 means that no property is referenced and the number itself is used. Passes 2,
            // 3, 6 and 7 get depth write 1; for pass 5, 5 >> 1 is 2 and its low bit is 0, so it
            // gets 0.
            state.state.zWrite = {float((i >> 1) & 1), -1};
            Pass* pass = VANTU_NEW(Pass, kMemShader, Pass::kKindNormal);
            ConvertPassState(pass->GetState(), state.state, state.tags, pass->GetPropertySet());
            // The tests install their device before they build this object, so the states are
            // prepared with ClearDevice as the current device.
            pass->GetState().PrepareDeviceStates(0, nullptr, nullptr);
            passes.push_back(pass);
        }
    }
    ~TestClearShader() override
    {
        // The vector holds plain pointers and frees nothing by itself, so each pass has to be
        // released here.
        for (Pass* pass : passes)
            pass->Release();
    }
    // Hands out a pointer into the vector's own storage. It stays valid because passes is filled
    // only in the constructor and must not grow afterwards.
    int GetClearShaderPasses(Pass* const** out) override
    {
        *out = passes.data();
        return int(passes.size());
    }
    std::vector<Pass*> passes;
};

// Keeps the drawing calls in their recorded order and drops state changes and clears. The rfind
// calls with position 0 are prefix tests, while "End" has to match the whole line.
std::vector<std::string> Geometry(const std::vector<std::string>& calls)
{
    std::vector<std::string> lines;
    for (const std::string& line : calls)
        if (line.rfind("Begin", 0) == 0 || line.rfind("Color", 0) == 0 || line.rfind("TexCoord", 0) == 0 ||
            line.rfind("Vertex", 0) == 0 || line == "End")
            lines.push_back(line);
    return lines;
}

TEST(ShadersClear, WholeTargetOrCapableDeviceClearsThroughTheDevice)
{
    InitializeShaderSystem();
    // The caps outlive the test, so the old value is kept and written back. The checks here are
    // EXPECT, which do not return early, so the restoring lines are reached even after a failure.
    const bool savedCap = GetGraphicsCaps().hasNonFullscreenClear;
    ClearDevice device;
    SetGfxDevice(&device);
    TestClearShader shader(8);
    ScopedModuleInterface<IClearShaderSource> source(&shader);
    const float color[4] = {0.25f, 0.5f, 0.75f, 1};

    // Without the cap a device clear is still right as long as the viewport covers the target.
    // With the cap, the half-width viewport below may go to the device too. A shader with enough
    // passes is registered both times, so the empty geometry shows that drawing was not chosen.
    GetGraphicsCaps().hasNonFullscreenClear = false;
    ClearCurrentTarget(7, color, 1, 0, 0);
    GetGraphicsCaps().hasNonFullscreenClear = true;
    device.viewport[2] = 32;
    ClearCurrentTarget(3, color, 1, 0, 0);
    EXPECT_EQ(device.CountCalls("Clear 7"), 1u);
    EXPECT_EQ(device.CountCalls("Clear 3"), 1u);
    EXPECT_TRUE(Geometry(device.calls).empty());
    GetGraphicsCaps().hasNonFullscreenClear = savedCap;
    SetGfxDevice(nullptr);
}

TEST(ShadersClear, PartialClearDrawsTheFlagsPassAtTheFarPlane)
{
    InitializeShaderSystem();
    const bool savedCap = GetGraphicsCaps().hasNonFullscreenClear;
    GetGraphicsCaps().hasNonFullscreenClear = false;
    ClearDevice device;
    device.viewport[2] = 32;
    SetGfxDevice(&device);
    // A scale of 3 cannot be mistaken for an identity matrix, so projection[0] shows at the end
    // whether the draw put the old matrix back.
    const float projection[16] = {3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1};
    device.SetProjectionMatrix(projection);
    const float color[4] = {0.25f, 0.5f, 0.75f, 1};
    {
        // Seven passes are one short of the eight that the flags can select. The clear then
        // neither draws nor falls back to the device, even though pass 3 itself exists.
        TestClearShader seven(7);
        // Declared after the shader, so it is destroyed first and the shader outlives its
        // registration.
        ScopedModuleInterface<IClearShaderSource> source(&seven);
        ClearCurrentTarget(3, color, 0.5f, 0, 0);
        EXPECT_TRUE(Geometry(device.calls).empty());
        EXPECT_EQ(device.CountCalls("Clear"), 0u);
    }
    TestClearShader shader(8);
    ScopedModuleInterface<IClearShaderSource> source(&shader);
    device.calls.clear();
    // The flags are 11, but the pass is chosen from the low three bits: 11 & 7 is 3. Using 11
    // directly would run past the eight passes.
    ClearCurrentTarget(3 | 8, color, 0.5f, 0, 0);
    const std::vector<std::string> expected = {
        "Begin 2", "Color 0.25 0.5 0.75 1", "Vertex 0 0 -100", "Vertex 0 1 -100", "Vertex 1 1 -100", "Vertex 1 0 -100",
        "End"};
    EXPECT_EQ(Geometry(device.calls), expected);
    // Flags 3 is pass 3, which writes depth.
    EXPECT_EQ(device.CountCalls("SetDepthState write 1"), 1u);
    EXPECT_EQ(device.CountCalls("Clear"), 0u);
    // Wireframe off while drawing, then back; the matrices come back too.
    EXPECT_EQ(device.CountCalls("SetWireframe 0"), 1u);
    EXPECT_TRUE(device.wireframe);
    EXPECT_EQ(device.projection[0], 3);
    GetGraphicsCaps().hasNonFullscreenClear = savedCap;
    SetGfxDevice(nullptr);
}

// What a device that clears inside a pass reaches through the registry.
TEST(ShadersClear, RegisteredServicesDrawTheClearForADeviceAndSayWhenTheyCannot)
{
    InitializeShaderSystem();
    ClearDevice device;
    SetGfxDevice(&device);
    const float color[4] = {0.25f, 0.5f, 0.75f, 1};
    IClearByDrawing* before = GetModuleInterface<IClearByDrawing>();
    {
        ScopedShaderAssetServices services;
        IClearByDrawing* drawing = GetModuleInterface<IClearByDrawing>();
        // ASSERT rather than EXPECT, because the pointer is used right below.
        ASSERT_NE(drawing, nullptr);
        {
            TestClearShader seven(7);
            ScopedModuleInterface<IClearShaderSource> source(&seven);
            // A false return tells the calling device that nothing was drawn, which it could not
            // learn otherwise.
            EXPECT_FALSE(drawing->ClearByDrawing(2, color, 1, 0));
            EXPECT_TRUE(Geometry(device.calls).empty());
        }
        TestClearShader shader(8);
        ScopedModuleInterface<IClearShaderSource> source(&shader);
        // The viewport still covers the whole target here and the quad is drawn all the same, so
        // this entry point does not choose between device and drawing. Flags 10 select pass 2,
        // which writes depth.
        EXPECT_TRUE(drawing->ClearByDrawing(2 | 8, color, 1, 0));
        // Begin, Color, four vertices and End make seven lines.
        EXPECT_EQ(Geometry(device.calls).size(), 7u);
        EXPECT_EQ(device.CountCalls("SetDepthState write 1"), 1u);
        EXPECT_EQ(device.CountCalls("Clear"), 0u);
    }
    // Leaving the scope must bring back whatever was registered earlier, which may be nothing.
    EXPECT_EQ(GetModuleInterface<IClearByDrawing>(), before);
    SetGfxDevice(nullptr);
}

TEST(ShadersClear, BlitQuadFlipsTheVRange)
{
    ClearDevice device;
    // The device is passed in directly, so none has to be installed. With a V extent of 0.75 the
    // flip gives 0.75 to the vertices at y 0 and 0 to those at y 1, while U runs from 0 to 0.5 as
    // usual.
    DrawBlitQuad(device, nullptr, true, 0.5f, 0.75f);
    const std::vector<std::string> flipped = {"Begin 2",
                                              "Color 1 1 1 1",
                                              "TexCoord 0 0.75 0",
                                              "Vertex 0 0 0.1",
                                              "TexCoord 0 0 0",
                                              "Vertex 0 1 0.1",
                                              "TexCoord 0.5 0 0",
                                              "Vertex 1 1 0.1",
                                              "TexCoord 0.5 0.75 0",
                                              "Vertex 1 0 0.1",
                                              "End"};
    EXPECT_EQ(Geometry(device.calls), flipped);
    device.calls.clear();
    DrawBlitQuad(device, nullptr, false, 1, 1);
    const std::vector<std::string> lines = Geometry(device.calls);
    // Begin, Color, four pairs of TexCoord and Vertex, and End make eleven lines. The ASSERT
    // guards the indexing below.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[2], "TexCoord 0 0 0");
    EXPECT_EQ(lines[4], "TexCoord 0 1 0");
}
}  // namespace
