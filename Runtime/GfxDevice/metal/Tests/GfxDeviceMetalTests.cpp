/*
 * Runs the Metal graphics device inside a test shell and checks it from outside, through the kit's
 * text trace, the bytes held by kit textures, the device's counters and the captured console. The
 * first tests build a shell each and cover creation, the constant buffer ring, the present report
 * and vertex buffers. The rest share a fixture that opens a shell frame and empties the trace, so
 * a trace check sees the calls made since then or since the last ClearTrace. In those tests a
 * clear or a draw opens the render pass; ending the pass drops the targets, while a readback or a
 * grab closes it and keeps them.
 */
#include <cstring>
#include <optional>
#include <set>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/IClearByDrawing.h"
#include "Runtime/GfxDevice/IPlayerFrameTimings.h"
#include "Runtime/GfxDevice/metal/Tests/MetalTestShell.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
using MetalKit::Texture;

TEST(metalDevice, CreationPrintsItsLinesAndFillsTheCaps)
{
    MetalTestShell shell;
    ConsoleCapture console;
    ASSERT_NE(shell.CreateDevice(), nullptr);
    // The whole text is compared, so one extra or reordered line printed during creation fails
    // here.
    EXPECT_EQ(console.Text(), "Init: screen size 64x32\nInitializing Metal device caps\n");
    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_EQ(caps.rendererString, "Test GPU");
    EXPECT_EQ(caps.vendorString, "Apple");
    EXPECT_EQ(caps.fixedVersionString, "Metal");
    EXPECT_EQ(caps.shaderLevel, 30);
    EXPECT_EQ(caps.metalWord, 1);
    EXPECT_EQ(caps.maxTexCoords, 16);
    EXPECT_EQ(caps.maxRenderTextureSize, 4096);
    EXPECT_EQ(caps.maxMRTs, 4);
    // Format 9 is the gap between two supported neighbours, 8 and 10, so a table filled as one
    // unbroken range would fail this pair of checks.
    EXPECT_FALSE(caps.supportsTextureFormat[9]);
    EXPECT_TRUE(caps.supportsTextureFormat[8] && caps.supportsTextureFormat[10] && caps.supportsTextureFormat[47]);
    EXPECT_FALSE(caps.supportsRenderTextureFormat[10] || caps.supportsRenderTextureFormat[20] ||
                 caps.supportsRenderTextureFormat[21]);
    EXPECT_TRUE(caps.supportsRenderTextureFormat[9] && caps.supportsRenderTextureFormat[19]);
    EXPECT_FALSE(caps.flagK || caps.flagO || caps.flagQ || caps.hasGPUSkinning || caps.hasMultisampleAutoResolve);
    EXPECT_TRUE(caps.hasTiledGPU && caps.flagF && caps.useDynamicVBOForImmediateMode);
    GfxDevice* device = GetRealGfxDeviceInstance();
    EXPECT_EQ(device->GetRenderer(), kGfxRendererMetal);
    EXPECT_EQ(device->GetMaxBufferedFrames(), -1);
    EXPECT_FALSE(device->UsesOpenGLDepthRange());
    // The downcast is unchecked and rests on the renderer being the Metal one, as expected above.
    // Elements 0 and 3 are the ends of the buffer's first group of four floats.
    const float* ones = static_cast<const float*>(
        shell.Kit() != nullptr ? static_cast<GfxDeviceMetal*>(device)->GetDefaultAttributeBuffer()->Contents()
                               : nullptr);
    EXPECT_EQ(ones[0], 1.0f);
    EXPECT_EQ(ones[3], 1.0f);
}

TEST(metalDevice, NoShellDeviceGivesNullAfterTheScreenLine)
{
    // With false the shell has no kit device to offer. The screen line still appears and the caps
    // line does not, so creation gives up between the two prints.
    MetalTestShell shell(false);
    ConsoleCapture console;
    EXPECT_EQ(shell.CreateDevice(), nullptr);
    EXPECT_EQ(console.Text(), "Init: screen size 64x32\n");
}

// Kind 16 becomes creatable only once registered (the player never does).
TEST(metalDevice, RegisteredKindSixteenIsCreatedThroughTheDeviceRoutine)
{
    MetalTestShell shell;
    // The factory table is reached through free functions and outlives a single device, so the
    // test first empties the slot to start from a known state. With no factory, creation returns
    // null.
    SetRealGfxDeviceFactory(kGfxRendererMetal, nullptr);
    EXPECT_EQ(CreateRealGfxDevice(kGfxRendererMetal), nullptr);
    RegisterGfxDeviceMetal();
    GfxDevice* device = CreateRealGfxDevice(kGfxRendererMetal);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetRenderer(), kGfxRendererMetal);
    EXPECT_EQ(device->GetNativeGfxDevice(), shell.Kit());
    // This device came from CreateRealGfxDevice and not from the shell, so the test deletes it
    // itself, under the memory label kMemGfxDevice and while the shell and its kit still exist.
    VANTU_DELETE(device, kMemGfxDevice);
    // Empties the slot again, so that later tests find the kind unregistered.
    SetRealGfxDeviceFactory(kGfxRendererMetal, nullptr);
}

// The ring over frames 1 to 5 with no completion: buffers rotate, and a slot
// whose last frame may still be on the GPU is replaced.
TEST(metalRing, FramesWithoutCompletionReplaceBuffersStillInFlight)
{
    MetalTestShell shell;
    GfxDeviceMetal* device = shell.CreateDevice();
    MetalConstantBufferRing& ring = device->GetConstantRing();
    // The baseline is taken after construction, so the counts below cover only buffers made by
    // StartFrame.
    const int afterConstruction = shell.Kit()->BuffersCreated();
    // This pointer and frame1 serve only for comparing identities. They are not read through,
    // because the ring may have let go of a replaced buffer.
    MetalKit::Buffer* frame0 = ring.BufferAt(ring.CurrentIndex());
    MetalKit::Buffer* frame1 = nullptr;
    for (int frame = 1; frame <= 5; ++frame)
    {
        // Each StartFrame moves on one slot. With four slots, frame 4 comes back to the slot in
        // use at construction, and frame 5 to the slot of frame 1.
        ring.StartFrame(frame);
        if (frame == 1)
            frame1 = ring.BufferAt(ring.CurrentIndex());
        if (frame == 4)
        {
            // Frame 0 is the completed frame's index (0): free to reuse.
            EXPECT_EQ(ring.BufferAt(ring.CurrentIndex()), frame0);
            EXPECT_EQ(shell.Kit()->BuffersCreated(), afterConstruction + 3);
        }
    }
    // Frame 5 returns to the slot last used in frame 1. No completion was reported, so the
    // completed frame is still 0; 1 is later than 0, the buffer may be in use, and a fourth new
    // one takes its place.
    EXPECT_EQ(shell.Kit()->BuffersCreated(), afterConstruction + 4);
    EXPECT_NE(ring.BufferAt(ring.CurrentIndex()), frame1);
    EXPECT_EQ(ring.BufferAt(ring.CurrentIndex())->GetLabel(), "ConstBuffer_5");
    EXPECT_EQ(ring.LastUseFrame(ring.CurrentIndex()), 5);
}

TEST(metalRing, BlocksRoundTo64AndMoveToTheNextBufferWhenFull)
{
    MetalTestShell shell;
    GfxDeviceMetal* device = shell.CreateDevice();
    MetalConstantBufferRing& ring = device->GetConstantRing();
    // A layout is declared as BeginLayout, one Reserve per stage, then EndLayout. The block size
    // and stage offsets are read only after EndLayout.
    ring.BeginLayout();
    ring.Reserve(kShaderVertex, 60);
    ring.Reserve(kShaderFragment, 40);
    ring.EndLayout();
    // 60 + 40 = 100 bytes, rounded up to the next multiple of 64, gives 128. Only the total is
    // rounded: the fragment part starts directly at 60.
    EXPECT_EQ(ring.BlockSize(), 128);
    EXPECT_EQ(ring.StageOffset(kShaderFragment), 60);

    // Constants written once carry over to the next draw's block.
    std::memcpy(ring.StageData(kShaderVertex), "abcdefgh", 8);
    const int first = ring.WriteOffset();
    // Advance moves to a fresh block and copies the old contents along. Without the copy, a draw
    // that changes no constants would read whatever the new block held before.
    ring.Advance();
    EXPECT_EQ(ring.WriteOffset(), first + 128);
    EXPECT_EQ(std::memcmp(ring.StageData(kShaderVertex), "abcdefgh", 8), 0);

    // A layout that ends exactly at the end stays; one that would pass it
    // starts the next buffer at offset 0.
    const int index = ring.CurrentIndex();
    ring.BeginLayout();
    // Reserves exactly what is left between the write offset and the end of the buffer, which is
    // the largest layout that still fits.
    ring.Reserve(kShaderVertex, MetalConstantBufferRing::kBufferSize - ring.WriteOffset());
    ring.EndLayout();
    EXPECT_EQ(ring.CurrentIndex(), index);
    ring.BeginLayout();
    // The previous layout reached the end of the buffer, so even one byte has no room there.
    ring.Reserve(kShaderVertex, 1);
    ring.EndLayout();
    // The modulo covers the wrap from the last of the four slots back to slot 0.
    EXPECT_EQ(ring.CurrentIndex(), (index + 1) % 4);
    EXPECT_EQ(ring.WriteOffset(), 0);
}

// The shell's completion handlers run on the kit's completion thread and
// store the completed frame while the device thread reads it.
TEST(metalRing, CompletedFramesFromTheSecondThreadLetBuffersBeReused)
{
    MetalTestShell shell;
    shell.CreateDevice();
    // Four waited frames take the ring once through its four slots, so the count taken next
    // excludes first-time allocations.
    for (int frame = 1; frame <= 4; ++frame)
    {
        shell.BeginShellFrame(frame);
        shell.EndShellFrame(frame, true);
    }
    const int created = shell.Kit()->BuffersCreated();
    for (int frame = 5; frame <= 40; ++frame)
    {
        // Odd frames are not waited for and even ones are: frame 5 may still be running when frame
        // 6 begins, but 6 is finished before 7 starts. The device thread therefore reads the
        // completed frame while the other thread may be storing it.
        shell.BeginShellFrame(frame);
        // Not waiting on every other frame keeps one frame in flight.
        shell.EndShellFrame(frame, frame % 2 == 0);
    }
    // With at most one frame in flight the four buffers suffice.
    EXPECT_LE(shell.Kit()->BuffersCreated() - created, 1);
    // 4 + 36 frames, each begun once and presented once, whether or not it was waited for.
    EXPECT_EQ(shell.PresentCalls(), 40);
    EXPECT_EQ(shell.StartFrameCalls(), 40);
}

// Stands in for the player loop's timings, every figure distinct.
class DistinctFrameTimings : public IPlayerFrameTimings
{
public:
    PlayerFrameTimingsRecord PlayerFrameTimings() override
    {
        // Seven sums followed by a count. The last sum is above 32 bits: cut to 32 bits it would
        // read 207 and the comparison in the test would fail.
        return {{201, 202, 203, 204, 205, 206, 0x100000000ull + 207}, 208};
    }
};

TEST(metalFrames, ThePresentReportCarriesTheFramesStatistics)
{
    MetalTestShell shell;
    GfxDeviceMetal* device = shell.CreateDevice();
    DistinctFrameTimings timings;
    // The optional lets the test end the registration halfway through with reset(), and
    // std::in_place builds the registration inside it without a copy or move.
    std::optional<ScopedModuleInterface<IPlayerFrameTimings>> player(std::in_place, &timings);
    shell.BeginShellFrame(1);
    // Every figure distinct, so that a field read from the wrong counter shows.
    GfxDeviceStats& stats = device->GetFrameStats();
    stats.counters64[0] = 101;
    stats.counters64[1] = 102;
    stats.drawCallBatches = 3;
    stats.timeCounter = 104;
    stats.drawCalls = 5;
    stats.triangles = 6;
    // 99 must appear nowhere in the report. The reported triangle count comes from triangles,
    // which is 6, so a mix-up of the two fields would show.
    stats.primitives_ = 99;
    stats.vertices_ = 7;
    stats.dynamicBatchingTime = 108;
    stats.dynamicBatches = 9;
    stats.dynamicBatchedDrawCalls = 10;
    stats.dynamicBatchedTriangles = 11;
    stats.dynamicBatchedVertices = 12;
    stats.staticBatches = 13;
    stats.staticBatchedDrawCalls = 14;
    stats.staticBatchedTriangles = 15;
    stats.staticBatchedVertices = 16;
    shell.EndShellFrame(1, true);

    ASSERT_EQ(shell.PresentCalls(), 1);
    const MetalFrameReport& r = shell.LastReport();
    EXPECT_EQ(r.deviceCounters[0], 101);
    EXPECT_EQ(r.deviceCounters[1], 102);
    EXPECT_EQ(r.drawCallBatches, 3);
    EXPECT_EQ(r.batchTime, 104);
    EXPECT_EQ((std::vector<int32_t>{r.drawCalls, r.triangles, r.vertices}), (std::vector<int32_t>{5, 6, 7}));
    EXPECT_EQ(r.dynamicBatchingTime, 108);
    EXPECT_EQ((std::vector<int32_t>{r.dynamicBatches, r.dynamicBatchedDrawCalls, r.dynamicBatchedTriangles,
                                    r.dynamicBatchedVertices, r.staticBatches, r.staticBatchedDrawCalls,
                                    r.staticBatchedTriangles, r.staticBatchedVertices}),
              (std::vector<int32_t>{9, 10, 11, 12, 13, 14, 15, 16}));
    // Compared as 64-bit values, so that the seventh sum is checked in full.
    EXPECT_EQ(std::vector<int64_t>(r.timingSums, r.timingSums + 7),
              (std::vector<int64_t>{201, 202, 203, 204, 205, 206, 0x100000000ll + 207}));
    EXPECT_EQ(r.timingCount, 208);

    // Without a player loop the timings are zeros; the device's figures stay.
    player.reset();
    // The earlier registration has already ended, so the two scopes do not overlap. Registering
    // null makes the lookup find no player loop.
    ScopedModuleInterface<IPlayerFrameTimings> none(nullptr);
    shell.BeginShellFrame(2);
    shell.EndShellFrame(2, true);
    ASSERT_EQ(shell.PresentCalls(), 2);
    EXPECT_EQ(std::vector<int64_t>(shell.LastReport().timingSums, shell.LastReport().timingSums + 7),
              std::vector<int64_t>(7, 0));
    EXPECT_EQ(shell.LastReport().timingCount, 0);
    // Nothing set drawCalls again after frame 1, so the 5 also shows that beginning a shell frame
    // does not reset the device's statistics.
    EXPECT_EQ(shell.LastReport().drawCalls, 5);
}

TEST(metalBuffers, DynamicBuffersOfTheSameSizeAreRewrittenInPlace)
{
    MetalTestShell shell;
    GfxDeviceMetal* device = shell.CreateDevice();
    VertexBuffer* vb = device->CreateVertexBuffer();
    auto* metal = static_cast<VertexBufferMetal*>(vb);
    const uint8_t data[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Zeroed so that the later totals count only this test's uploads.
    device->GetFrameStats().vertexBufferUploads = 0;
    device->UpdateVertexBuffer(vb, 1, 0, 16, data, 0);
    MetalKit::Buffer* first = metal->m_Buffer.Get();
    // Same size and a second argument of 1, so the bytes are rewritten in the existing storage and
    // the kit buffer stays the same object.
    device->UpdateVertexBuffer(vb, 1, 0, 16, data, 0);
    EXPECT_EQ(metal->m_Buffer.Get(), first);
    EXPECT_EQ(std::memcmp(first->Contents(), data, 16), 0);
    // The size falls from 16 to 8. Storage is kept only for an equal size, so even a smaller
    // upload gets a new buffer.
    device->UpdateVertexBuffer(vb, 1, 0, 8, data, 0);
    EXPECT_NE(metal->m_Buffer.Get(), first);
    MetalKit::Buffer* second = metal->m_Buffer.Get();
    // The size stays 8 but the second argument is now 0, and the storage is replaced in spite of
    // the equal size.
    device->UpdateVertexBuffer(vb, 0, 0, 8, data, 0);
    EXPECT_NE(metal->m_Buffer.Get(), second);
    // The four calls that carried data each counted once, including the one that reused its
    // storage.
    EXPECT_EQ(device->GetFrameStats().vertexBufferUploads, 4);
    // No data: storage of the size, no upload counted.
    device->UpdateVertexBuffer(vb, 0, 0, 32, nullptr, 0);
    EXPECT_EQ(metal->m_ByteSize, 32u);
    EXPECT_EQ(device->GetFrameStats().vertexBufferUploads, 4);
    // A failed allocation leaves no buffer and size 0.
    shell.Kit()->FailNextAllocations(1);
    device->UpdateVertexBuffer(vb, 0, 0, 32, nullptr, 0);
    EXPECT_FALSE(metal->m_Buffer);
    EXPECT_EQ(metal->m_ByteSize, 0u);
    device->DeleteVertexBuffer(vb);
}

// Gives each test a device in an open shell frame with the back buffer as target and no encoder
// yet. The device belongs to the shell, so the fixture holds a plain pointer and has no teardown
// of its own.
class metalPasses : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = m_Shell.CreateDevice();
        m_Shell.BeginShellFrame(1);
        // Drops the lines from creating the device and beginning the frame, so that tests can
        // count trace lines exactly.
        MetalKit::ClearTrace();
    }
    // Varies only size, samples, flags and format; the other arguments are the same for each
    // surface. The caller owns the handle and gives it back through DestroyRenderSurface, which
    // takes its address and sets it to null.
    RenderSurfaceHandle MakeColor(int width, int height, int samples, uint32_t flags, int format = 0)
    {
        return m_Device->CreateRenderColorSurface(0, width, height, samples, 1, 2, format, flags);
    }
    // Sets one colour surface and an optional depth surface. Passing null for depth is valid and
    // gives a pass with colour alone.
    void Target(RenderSurfaceHandle color, RenderSurfaceHandle depth, int mip = 0)
    {
        GfxRenderTargetSetup setup;
        setup.color[0] = color;
        setup.depth = depth;
        setup.colorCount = 1;
        setup.mipLevel = mip;
        m_Device->SetRenderTargets(setup);
    }
    // Returns the bytes in the texture's own channel order, with y counted from the top row as the
    // kit stores it. The row pitch is the size of one pixel because the region is 1x1.
    std::vector<uint8_t> ReadPixel(Texture* texture, uint32_t x, uint32_t y, uint32_t level = 0)
    {
        std::vector<uint8_t> pixel(MetalKit::PixelFormatBytes(texture->GetPixelFormat()));
        texture->GetBytes(pixel.data(), pixel.size(), {{x, y, 0}, {1, 1, 1}}, level);
        return pixel;
    }

    MetalTestShell m_Shell;
    GfxDeviceMetal* m_Device = nullptr;
};

TEST_F(metalPasses, AFirstClearOpensThePassWithClearLoadActions)
{
    const float red[4] = {1, 0, 0, 1};
    // Flag 1 selects colour and flag 2 depth. As no pass is open yet, the clear costs no draw:
    // both become load actions of the pass that it opens.
    m_Device->Clear(1 | 2, red, 0.5f, 0);
    EXPECT_EQ(MetalPassState(), 1);
    std::vector<std::string> passes = TraceLinesStarting("renderCommandEncoder");
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_NE(passes[0].find("color0=drawable level=0 slice=0 load=Clear store=Store"), std::string::npos);
    EXPECT_NE(passes[0].find("depth=backDepth load=Clear"), std::string::npos);
    Texture* color = m_Shell.BackColor().mainTexture.Get();
    // The back buffer stores blue first, so red (1, 0, 0, 1) reads as 0, 0, 255, 255.
    EXPECT_EQ(ReadPixel(color, 5, 5), (std::vector<uint8_t>{0, 0, 255, 255}));
    float depth;
    m_Shell.BackDepth().mainTexture->GetBytes(&depth, 4, {{0, 0, 0}, {1, 1, 1}}, 0);
    EXPECT_EQ(depth, 0.5f);
    EXPECT_EQ(TraceLinesStarting("setViewport").at(0), "setViewport 0 0 64 32 0 1");

    // A second clear in the pass clears colour again and keeps depth.
    const float green[4] = {0, 1, 0, 1};
    // The depth argument is 1.0 but flag 2 is missing, so it must be ignored: the stored depth has
    // to remain 0.5.
    m_Device->Clear(1, green, 1.0f, 0);
    EXPECT_EQ(ReadPixel(color, 0, 0), (std::vector<uint8_t>{0, 255, 0, 255}));
    m_Shell.BackDepth().mainTexture->GetBytes(&depth, 4, {{0, 0, 0}, {1, 1, 1}}, 0);
    EXPECT_EQ(depth, 0.5f);
}

// Stands in for the clear shader: a quad through the device's immediate-mode
// calls, or nothing to draw with.
class QuadClear : public IClearByDrawing
{
public:
    explicit QuadClear(GfxDevice& device) : m_Device(device) {}
    // Notes each request before deciding, so refused ones are recorded as well. Returning false
    // tells the device that nothing was drawn and that it must clear in another way.
    bool ClearByDrawing(uint32_t clearFlags, const float color[4], float depth, int) override
    {
        flags.push_back(clearFlags);
        depths.push_back(depth);
        if (!canDraw)
            return false;
        m_Device.ImmediateBegin(kPrimitiveQuads, nullptr);
        // The colour is set once, ahead of the vertices, and holds for all four. The vertices then
        // go round the unit square in order, as a quad needs.
        m_Device.ImmediateColor(color[0], color[1], color[2], color[3]);
        m_Device.ImmediateVertex(0, 0, 0);
        m_Device.ImmediateVertex(0, 1, 0);
        m_Device.ImmediateVertex(1, 1, 0);
        m_Device.ImmediateVertex(1, 0, 0);
        m_Device.ImmediateEnd();
        return true;
    }
    bool canDraw = true;
    std::vector<uint32_t> flags;
    std::vector<float> depths;

private:
    // Held by reference, so the device has to outlive this object.
    GfxDevice& m_Device;
};

TEST_F(metalPasses, AClearInsideAPassIsDrawnIntoTheOpenEncoder)
{
    QuadClear drawing(*m_Device);
    // Declared after the object it registers, so the registration ends before that object is
    // destroyed.
    ScopedModuleInterface<IClearByDrawing> registered(&drawing);
    const float red[4] = {1, 0, 0, 1};
    const float green[4] = {0, 1, 0, 1};
    m_Device->Clear(1, red, 1.0f, 0);
    // The first clear of a pass is a load action; the shader is not asked.
    EXPECT_TRUE(drawing.flags.empty());
    // Kept to show later that the drawn clear used this very encoder and did not start another.
    MetalKit::RenderCommandEncoder* encoder = MetalCurrentEncoder();
    MetalKit::ClearTrace();

    m_Device->Clear(1 | 2, green, 0.25f, 0);
    EXPECT_EQ(drawing.flags, std::vector<uint32_t>{1 | 2});
    EXPECT_EQ(drawing.depths, std::vector<float>{0.25f});
    EXPECT_EQ(MetalCurrentEncoder(), encoder);
    EXPECT_TRUE(TraceLinesStarting("renderCommandEncoder").empty());
    EXPECT_TRUE(TraceLinesStarting("endEncoding").empty());
    // The quad may reach the kit as an indexed or a plain draw, so the two are added up; exactly
    // one draw is required.
    EXPECT_EQ(TraceLinesStarting("drawIndexedPrimitives").size() + TraceLinesStarting("drawPrimitives").size(), 1u);
    // The kit rasterises nothing: red stays, so no load action cleared.
    Texture* color = m_Shell.BackColor().mainTexture.Get();
    EXPECT_EQ(ReadPixel(color, 5, 5), (std::vector<uint8_t>{0, 0, 255, 255}));

    // With nothing to draw with, the pass begins again with a Clear load.
    drawing.canDraw = false;
    MetalKit::ClearTrace();
    m_Device->Clear(1, green, 1.0f, 0);
    ASSERT_EQ(TraceLinesStarting("renderCommandEncoder").size(), 1u);
    EXPECT_NE(TraceLinesStarting("renderCommandEncoder")[0].find("load=Clear"), std::string::npos);
    // Green can only come from the load action of the restarted pass, since draws leave the
    // texture's bytes unchanged.
    EXPECT_EQ(ReadPixel(color, 5, 5), (std::vector<uint8_t>{0, 255, 0, 255}));
}

TEST_F(metalPasses, UnchangedTargetsCountNoChangeAndKeepThePass)
{
    RenderSurfaceHandle color = MakeColor(16, 16, 1, 0);
    Target(color, nullptr);
    // Taken after the first Target call, which may itself count as a change.
    const int changes = m_Device->GetFrameStats().renderTargetChanges;
    const float black[4] = {0, 0, 0, 0};
    m_Device->Clear(1, black, 1, 0);
    // Setting the same surfaces again must not end the pass. Otherwise the clear would be cut off
    // in a pass of its own and a later draw would need another one.
    Target(color, nullptr);
    EXPECT_EQ(m_Device->GetFrameStats().renderTargetChanges, changes);
    EXPECT_EQ(MetalPassState(), 1);
    m_Device->DestroyRenderSurface(&color);
    EXPECT_EQ(color, nullptr);
}

TEST_F(metalPasses, MipTargetsGetTheLevelsViewportAndScissor)
{
    RenderSurfaceHandle color = MakeColor(64, 32, 1, kSurfaceFlagHasMips);
    // Level 2 of a 64x32 surface is 64 >> 2 = 16 by 32 >> 2 = 8, and the viewport follows that
    // size and not the size of level 0.
    Target(color, nullptr, 2);
    int rect[4];
    MetalGetAppliedViewport(rect);
    EXPECT_EQ(std::vector<int>(rect, rect + 4), (std::vector<int>{0, 0, 16, 8}));
    Target(color, nullptr, 1);
    const int small[4] = {1, 2, 3, 4};
    m_Device->SetScissorRect(small);
    // Disabling applies the whole of level 1, 32x16, and leaves the stored rectangle alone.
    // GetScissorRect therefore still gives {1, 2, 3, 4}, whose third value is 3.
    m_Device->DisableScissor();
    MetalGetAppliedScissor(rect);
    EXPECT_EQ(std::vector<int>(rect, rect + 4), (std::vector<int>{0, 0, 32, 16}));
    m_Device->GetScissorRect(rect);
    EXPECT_EQ(rect[2], 3);
    EXPECT_FALSE(m_Device->IsScissorEnabled());
    m_Device->DestroyRenderSurface(&color);
}

TEST_F(metalPasses, EndingAPassGeneratesRequestedMipsOnce)
{
    RenderSurfaceHandle color = MakeColor(4, 4, 1, kSurfaceFlagHasMips | kSurfaceFlagAutoMips);
    Target(color, nullptr);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    m_Device->Clear(1, grey, 1, 0);
    // Mips are generated as the pass ends, because only then is level 0 complete.
    MetalEndRenderPass();
    EXPECT_EQ(TraceLinesStarting("generateMipmapsForTexture").size(), 1u);
    Texture* texture = static_cast<RenderSurfaceMetal*>(color)->mainTexture.Get();
    // A 4x4 surface has levels of 4, 2 and 1 pixels, so level 2 is a single pixel. It holds the
    // cleared grey, 0.5 stored as 128, which shows that the chain was filled down to its end.
    EXPECT_EQ(ReadPixel(texture, 0, 0, 2), (std::vector<uint8_t>{128, 128, 128, 255}));
    EXPECT_EQ(MetalPassState(), 2);
    // Ending a pass that has already ended does nothing, so the mip count stays at one.
    MetalEndRenderPass();
    EXPECT_EQ(TraceLinesStarting("generateMipmapsForTexture").size(), 1u);
    m_Device->DestroyRenderSurface(&color);
}

TEST_F(metalPasses, MultisampledColourIsAlwaysResolved)
{
    RenderSurfaceHandle color = MakeColor(8, 8, 4, 0);
    RenderSurfaceMetal* surface = static_cast<RenderSurfaceMetal*>(color);
    // With four samples the main texture is the multisampled one that is drawn into, and the
    // second texture is the single-sampled one that receives the resolve.
    EXPECT_EQ(surface->mainTexture->TextureType(), MetalKit::kTextureType2DMultisample);
    EXPECT_EQ(surface->secondTexture->TextureType(), MetalKit::kTextureType2D);
    // Set before the pass opens, when store actions are chosen. The pass must resolve whatever is
    // asked for here, or the second texture would never get the picture.
    color->storeAction = 1;
    Target(color, nullptr);
    const float blue[4] = {0, 0, 1, 1};
    m_Device->Clear(1, blue, 1, 0);
    MetalEndRenderPass();
    EXPECT_NE(TraceLinesStarting("renderCommandEncoder").at(0).find("store=MultisampleResolve"), std::string::npos);
    EXPECT_EQ(ReadPixel(surface->secondTexture.Get(), 7, 7), (std::vector<uint8_t>{255, 0, 0, 255}));
    RenderSurfaceHandle destination = MakeColor(8, 8, 1, 0);
    m_Device->ResolveColorSurface(color, destination);
    // Resolving copies no pixels: the pass has already resolved into the second texture, and the
    // destination now refers to that same texture in place of its own.
    EXPECT_EQ(static_cast<RenderSurfaceMetal*>(destination)->mainTexture, surface->secondTexture);
    m_Device->DestroyRenderSurface(&destination);
    m_Device->DestroyRenderSurface(&color);
}

// A record may name fewer surfaces than its count; a discarded surface is
// not loaded.
TEST_F(metalPasses, AbsentSurfacesGetNoAttachmentAndDiscardedOnesAreNotLoaded)
{
    RenderSurfaceHandle color = MakeColor(8, 8, 1, 0);
    RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(0, 8, 8, 1, 2, 2, 0);
    EXPECT_EQ(static_cast<RenderSurfaceMetal*>(depth)->secondTexture->GetPixelFormat(), 253u);
    GfxRenderTargetSetup setup;
    setup.color[0] = color;
    // The count says two while color[1] is left unset. The empty slot has to be skipped, not
    // turned into an attachment.
    setup.colorCount = 2;
    setup.depth = depth;
    m_Device->SetRenderTargets(setup);
    m_Device->DiscardContents(&color);
    // Opens the pass without a clear, so the load action depends only on the discard before it.
    m_Device->BeforeDrawCall();
    const std::string pass = TraceLinesStarting("renderCommandEncoder").at(0);
    EXPECT_NE(pass.find("color0="), std::string::npos);
    EXPECT_EQ(pass.find("color1="), std::string::npos);
    // The pattern runs on from color0's actions straight into "depth=", which ties DontCare to
    // color0 and not to the depth attachment.
    EXPECT_NE(pass.find("load=DontCare store=Store depth="), std::string::npos);
    EXPECT_NE(pass.find("stencil="), std::string::npos);
    m_Device->DestroyRenderSurface(&color);
    m_Device->DestroyRenderSurface(&depth);
}

// After the pass ends the targets are gone: draws and clears reach no
// encoder until new targets are set; a record without surfaces opens none.
TEST_F(metalPasses, NoEncoderCallsWithoutTargets)
{
    const float black[4] = {0, 0, 0, 0};
    m_Device->Clear(1, black, 1, 0);
    MetalEndRenderPass();
    MetalKit::ClearTrace();
    const DrawBuffersRange range;
    ChannelAssigns channels;
    m_Device->DrawBuffers(nullptr, nullptr, 0, &range, 1, nullptr, channels);
    m_Device->Clear(1, black, 1, 0);
    const int rect[4] = {0, 0, 4, 4};
    m_Device->SetViewport(rect);
    // A record with no surfaces counts as having no targets, so the draw after it must not open an
    // encoder either.
    GfxRenderTargetSetup empty;
    m_Device->SetRenderTargets(empty);
    m_Device->DrawBuffers(nullptr, nullptr, 0, &range, 1, nullptr, channels);
    // The trace as a whole has to be empty. Viewport changes made without an encoder are covered
    // too, not only draws and clears.
    EXPECT_TRUE(MetalKit::TraceLines().empty());
    EXPECT_EQ(MetalCurrentEncoder(), nullptr);
}

// Textures: uploads in each format land byte-exact in the converted form.
struct UploadCase
{
    int format;
    int colorSpace;
    uint32_t pixelFormat;
    std::vector<uint8_t> source;    // one 1x1 pixel
    std::vector<uint8_t> expected;  // the kit texture's bytes
};

// Adds nothing to its base. It gives the texture and readback tests a suite name of their own with
// the same device, frame and helpers.
class metalTextures : public metalPasses
{
};

TEST_F(metalTextures, UploadsConvertIntoTheMetalFormat)
{
    // Three-byte pixels gain an alpha of 255, and ARGB has its first byte moved to the end: 40,
    // 10, 20, 30 becomes 10, 20, 30, 40. The remaining formats pass through unchanged. A colour
    // space of 1 leaves the byte values as they are.
    const UploadCase cases[] = {
        {kTexFormatRGB24, 0, 70, {10, 20, 30}, {10, 20, 30, 255}},
        {kTexFormatARGB32, 1, 71, {40, 10, 20, 30}, {10, 20, 30, 40}},
        {kTexFormatRGBA32, 0, 70, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {kTexFormatBGRA32, 1, 81, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {kTexFormatAlpha8, 0, 1, {77}, {77}},
        {kTexFormatRHalf, 0, 25, {0x00, 0x3C}, {0x00, 0x3C}},
        {kTexFormatRGBAFloat, 0, 125, std::vector<uint8_t>(16, 7), std::vector<uint8_t>(16, 7)},
    };
    TextureID id = 100;
    for (const UploadCase& c : cases)
    {
        SCOPED_TRACE(c.format);
        // The id is raised before use, so each case starts with an id that has no texture yet.
        m_Device->UploadTexture2D(++id, 2, c.source.data(), int(c.source.size()), 1, 1, c.format, 1, 0, 0,
                                  c.colorSpace);
        Texture* texture = static_cast<Texture*>(m_Device->GetNativeTexturePointer(id));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetPixelFormat(), c.pixelFormat);
        EXPECT_EQ(ReadPixel(texture, 0, 0), c.expected);
        m_Device->DeleteTexture(id);
        EXPECT_EQ(m_Device->GetNativeTexturePointer(id), nullptr);
    }
}

TEST_F(metalTextures, MipChainsAdvanceThroughTheSourceAndSubRectanglesLand)
{
    // 2x2 RGB24 level 0 then 1x1 level 1; every level converted to RGBA.
    const uint8_t data[15] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 9, 8, 7};
    m_Device->UploadTexture2D(7, 2, data, 15, 2, 2, kTexFormatRGB24, 2, 0, 0, 0);
    Texture* texture = static_cast<Texture*>(m_Device->GetNativeTexturePointer(7));
    EXPECT_EQ(ReadPixel(texture, 1, 1), (std::vector<uint8_t>{4, 4, 4, 255}));
    EXPECT_EQ(ReadPixel(texture, 0, 0, 1), (std::vector<uint8_t>{9, 8, 7, 255}));
    const uint8_t patch[3] = {50, 60, 70};
    m_Device->UploadTextureSubData2D(7, patch, 3, 0, 1, 0, 1, 1, kTexFormatRGB24, 0);
    EXPECT_EQ(ReadPixel(texture, 1, 0), (std::vector<uint8_t>{50, 60, 70, 255}));
    // No texture has the id 999. The call must simply return, and nothing is expected from it.
    m_Device->UploadTextureSubData2D(999, patch, 3, 0, 0, 0, 1, 1, kTexFormatRGB24, 0);
    m_Device->DeleteTexture(7);
}

TEST_F(metalTextures, CubeMapsDropLevelsBelowTheBlockEdge)
{
    std::vector<uint8_t> face(CalculateImageMipMapSize(256, 256, kTexFormatPVRTC_RGBA4, 9));
    // Six faces, each holding its full chain of nine levels. The face size passed below is the
    // distance from one face to the next, including levels that are not kept.
    std::vector<uint8_t> data(face.size() * 6, 0x5A);
    m_Device->UploadTextureCube(9, data.data(), int(data.size()), int(face.size()), 256, kTexFormatPVRTC_RGBA4, 9, 0,
                                0);
    Texture* texture = static_cast<Texture*>(m_Device->GetNativeTexturePointer(9));
    ASSERT_NE(texture, nullptr);
    // Of the edges 256, 128, 64, 32, 16, 8, 4, 2 and 1 only the first five are kept, so the
    // texture ends at 16.
    EXPECT_EQ(texture->MipmapLevelCount(), 5u);
    EXPECT_EQ(texture->TextureType(), MetalKit::kTextureTypeCube);
    // Level 4 of face 5 is the last level kept of the last face, so the upload has gone through
    // all six faces.
    EXPECT_EQ(texture->LevelData(4, 5)[0], 0x5A);
    m_Device->DeleteTexture(9);
}

TEST_F(metalTextures, BindingsSkipRepeatsAndReturnAfterInvalidate)
{
    const uint8_t pixel[4] = {1, 2, 3, 4};
    m_Device->UploadTexture2D(11, 2, pixel, 4, 1, 1, kTexFormatRGBA32, 1, 0, 0, 0);
    m_Device->SetTextureParams(11, 2, 2, 1, 0, true, 0);
    const float black[4] = {0, 0, 0, 0};
    // Opens a pass first, so that the bindings below reach an encoder and show in the trace.
    m_Device->Clear(1, black, 1, 0);
    MetalKit::ClearTrace();
    m_Device->SetTexture(kShaderFragment, 3, 3, 11, 2, 0);
    // An exact repeat. It is dropped against the remembered binding, for the texture and for the
    // sampler.
    m_Device->SetTexture(kShaderFragment, 3, 3, 11, 2, 0);
    EXPECT_EQ(TraceLinesStarting("setFragmentTexture").size(), 1u);
    std::vector<std::string> samplers = TraceLinesStarting("setFragmentSamplerState");
    ASSERT_EQ(samplers.size(), 1u);
    EXPECT_EQ(samplers[0], "setFragmentSamplerState Sampler_flt2_wrap1 index=3");
    const uint8_t key[8] = {0, 0, 0, 0, 2, 1, 0, 1};
    const MetalKit::SamplerDescriptor& d = m_Device->GetSamplerState(key)->Descriptor();
    EXPECT_EQ(d.minFilter, MetalKit::kSamplerMinMagFilterLinear);
    EXPECT_EQ(d.mipFilter, MetalKit::kSamplerMipFilterLinear);
    EXPECT_EQ(d.maxAnisotropy, 1u);
    EXPECT_EQ(d.sAddressMode, MetalKit::kSamplerAddressClampToEdge);

    // An id without an entry is not remembered and is tried again.
    m_Device->SetTexture(kShaderFragment, 4, 4, 12, 2, 0);
    // Were id 12 remembered here, a later SetTexture with it would be dropped as a repeat even
    // after its texture had been uploaded.
    EXPECT_EQ(m_Device->GetBoundTexture(kShaderFragment, 4), 0u);

    m_Device->InvalidateState();
    MetalKit::ClearTrace();
    const DrawBuffersRange range;
    ChannelAssigns channels;
    VertexChannelLayout layout = {};
    m_Device->DrawBuffers(nullptr, nullptr, 0, &range, 1, m_Device->GetVertexDeclaration(&layout), channels);
    // The draw sends the bindings again from the device's own record, with no new SetTexture call.
    // The count is one because unit 4 still has no texture to bind.
    EXPECT_EQ(TraceLinesStarting("setFragmentTexture").size(), 1u);
    m_Device->DeleteTexture(11);
}

TEST_F(metalTextures, VolumeSlicesAndPlaceholdersLandWhereTheyBelong)
{
    // 2x1x2 RGBA32, two levels: level 0 has two slices, level 1 one.
    const uint8_t data[24] = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 0, 0, 0};
    // Level 0 takes 2 x 1 x 2 x 4 = 16 bytes and level 1 takes 4, hence 20. The last four bytes of
    // the array lie beyond the size passed.
    m_Device->UploadTexture3D(21, data, 20, 2, 1, 2, kTexFormatRGBA32, 2, 0);
    Texture* texture = static_cast<Texture*>(m_Device->GetNativeTexturePointer(21));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->TextureType(), MetalKit::kTextureType3D);
    // A slice of level 0 is 2 pixels x 4 bytes = 8 bytes, so byte 8 is the first of the second
    // slice.
    EXPECT_EQ(texture->LevelData(0, 0)[8], 3);
    EXPECT_EQ(texture->LevelData(1, 0)[0], 5);
    m_Device->DeleteTexture(21);

    BindMetalPlaceholderTexture(22);
    Texture* placeholder = static_cast<Texture*>(m_Device->GetNativeTexturePointer(22));
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->GetPixelFormat(), 80u);
    EXPECT_EQ(placeholder->Width(), 4u);
    // The key lies inside the entry, so it is read before the texture is deleted.
    const uint8_t* key = FindMetalTextureEntry(22)->samplerKey;
    EXPECT_EQ(std::vector<uint8_t>(key, key + 8), (std::vector<uint8_t>{0, 0, 0, 0, 1, 1, 1, 0}));
    m_Device->DeleteTexture(22);
}

// Entries come from pages of 255; ids keep their own textures across pages,
// and freed entries are taken again.
TEST_F(metalTextures, ManyTexturesKeepTheirOwnEntries)
{
    const uint8_t pixel[4] = {0, 0, 0, 0};
    // 600 entries need three pages of 255, since two hold only 510.
    for (TextureID id = 1000; id < 1600; ++id)
        m_Device->UploadTexture2D(id, 2, pixel, 4, 1, 1, kTexFormatRGBA32, 1, 0, 0, 0);
    // Frees every other entry, leaving 300 holes spread over the pages for the next 300 uploads to
    // fill.
    for (TextureID id = 1000; id < 1600; id += 2)
        m_Device->DeleteTexture(id);
    for (TextureID id = 2000; id < 2300; ++id)
        m_Device->UploadTexture2D(id, 2, pixel, 4, 1, 1, kTexFormatRGBA32, 1, 0, 0, 0);
    std::set<void*> textures;
    for (TextureID id = 1001; id < 1600; id += 2)
        textures.insert(m_Device->GetNativeTexturePointer(id));
    for (TextureID id = 2000; id < 2300; ++id)
        textures.insert(m_Device->GetNativeTexturePointer(id));
    // 300 odd ids and 300 new ones are alive. Two ids sharing an entry would make the set smaller
    // than 600, and a lost entry would put null into it.
    EXPECT_EQ(textures.size(), 600u);
    EXPECT_EQ(textures.count(nullptr), 0u);
    for (TextureID id = 1001; id < 1600; id += 2)
        m_Device->DeleteTexture(id);
    for (TextureID id = 2000; id < 2300; ++id)
        m_Device->DeleteTexture(id);
}

// Readback: engine rectangles start at the bottom, and rows come back in
// the engine's order.
TEST_F(metalTextures, ReadbackTakesTheBottomRowsAndFlipsThem)
{
    RenderSurfaceHandle color = MakeColor(64, 480, 1, 0);
    Texture* texture = static_cast<RenderSurfaceMetal*>(color)->mainTexture.Get();
    // Each row is 64 x 4 = 256 bytes, all holding the low byte of the row number, so a byte read
    // back tells which row it came from.
    std::vector<uint8_t> rows(64 * 4 * 480);
    for (int row = 0; row < 480; ++row)
        std::memset(rows.data() + row * 256, row & 0xFF, 256);
    texture->ReplaceRegion({{0, 0, 0}, {64, 480, 1}}, 0, rows.data(), 256);
    Target(color, nullptr);
    const float black[4] = {0, 0, 0, 0};
    // With no flags this clears nothing. It only opens a pass that loads the surface, so the row
    // pattern stays in place.
    m_Device->Clear(0, black, 1, 0);
    ImageBuffer image(64, 32, kTexFormatBGRA32);
    ASSERT_TRUE(m_Device->ReadbackImageToTexture(image, 0, 0, 64, 32, 0, 0));
    // The bottom 32 of 480 rows are texture rows 448 to 479. Image row 0 is the lowest, 479 & 0xFF
    // = 223, and image row 31 is 448 & 0xFF = 192.
    EXPECT_EQ(image.GetRowPtr(0)[0], 479 & 0xFF);
    EXPECT_EQ(image.GetRowPtr(31)[0], 448 & 0xFF);
    // The readback closed the pass and committed once, so that the work was handed over before the
    // bytes were read. State 0 differs from the 2 left by MetalEndRenderPass in that the targets
    // stay set, and the next draw can open a pass on them again.
    EXPECT_EQ(MetalPassState(), 0);
    EXPECT_EQ(TraceLinesStarting("commit").size(), 1u);
    // The next draw opens a pass that loads what is there.
    m_Device->BeforeDrawCall();
    EXPECT_NE(TraceLinesStarting("renderCommandEncoder").back().find("load=Load"), std::string::npos);
    m_Device->DestroyRenderSurface(&color);
}

// Each render-texture format cleared through its load action reads back in
// the engine format of the same bytes.
TEST_F(metalTextures, ClearedTargetsReadBackByteExactPerFormat)
{
    struct Case
    {
        int renderFormat;
        int readFormat;
        std::vector<uint8_t> pixel;
    };
    const Case cases[] = {
        {kRTFormatARGB32, kTexFormatBGRA32, {0, 128, 255, 255}},
        {kRTFormatDefault, kTexFormatRGBA32, {255, 128, 0, 255}},
        {kRTFormatARGBHalf, kTexFormatRGBAHalf, {0x00, 0x3C, 0x00, 0x38, 0x00, 0x00, 0x00, 0x3C}},
        {kRTFormatRFloat, kTexFormatRFloat, {0x00, 0x00, 0x80, 0x3F}},
        {kRTFormatRHalf, kTexFormatRHalf, {0x00, 0x3C}},
        {kRTFormatRGB565, kTexFormatRGB565, {0x00, 0xFC}},
    };
    // As a half, 1.0 is 0x3C00 and 0.5 is 0x3800, low byte first. In RGB565 red is 31 << 11 =
    // 0xF800 and green is 0.5 x 63 rounded to 32, 32 << 5 = 0x0400; together they make 0xFC00,
    // stored as 00 FC.
    const float colour[4] = {1, 0.5f, 0, 1};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.renderFormat);
        RenderSurfaceHandle color = MakeColor(4, 4, 1, 0, c.renderFormat);
        Target(color, nullptr);
        m_Device->Clear(1, colour, 1, 0);
        ImageBuffer image(2, 2, c.readFormat);
        ASSERT_TRUE(m_Device->ReadbackImageToTexture(image, 1, 1, 2, 2, 0, 0));
        // Checks the second row, so the row step of the image is covered as well as its start.
        EXPECT_EQ(std::vector<uint8_t>(image.GetRowPtr(1), image.GetRowPtr(1) + c.pixel.size()), c.pixel);
        m_Device->DestroyRenderSurface(&color);
    }
}

TEST_F(metalTextures, BackBufferReadbackGivesRGBABytes)
{
    const float colour[4] = {1, 0.5f, 0, 1};
    m_Device->Clear(1, colour, 1, 0);
    std::vector<uint8_t> pixels(4 * 4 * 4);
    // Wraps the vector's memory with 16 bytes per row and does not own it, so the vector has to
    // live as long as the image is used.
    ImageRef image(4, 4, 16, kTexFormatRGBA32, pixels.data());
    ASSERT_TRUE(m_Device->ReadbackImage(2, 2, 4, 4, image));
    // The back buffer holds this colour as 0, 128, 255, 255. The readback swaps red and blue for
    // an RGBA32 image.
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), (std::vector<uint8_t>{255, 128, 0, 255}));
    // Rectangles outside the surface, formats without an engine form and
    // memory too small for the rows are refused.
    EXPECT_FALSE(m_Device->ReadbackImage(62, 0, 4, 4, image));
    ImageRef tooSmall(2, 2, 8, kTexFormatRGBA32, pixels.data());
    // Four rows of 16 bytes need 64 bytes, and this image describes only 2 x 8 = 16.
    EXPECT_FALSE(m_Device->ReadbackImage(0, 0, 4, 4, tooSmall));
    EXPECT_EQ(MetalReadbackFormat(MetalKit::kPixelFormatRGB10A2Unorm), -1);
}

TEST_F(metalTextures, GrabsBlitEqualFormatsAndConvertOthersIntoTheDestinationFormat)
{
    const float colour[4] = {1, 0, 0, 1};
    m_Device->Clear(1, colour, 1, 0);
    RenderSurfaceHandle same = MakeColor(8, 8, 1, 0);
    m_Device->GrabIntoRenderTexture(same, nullptr, 0, 0, 8, 8);
    EXPECT_EQ(TraceLinesStarting("copyFromTexture").size(), 1u);
    EXPECT_EQ(ReadPixel(static_cast<RenderSurfaceMetal*>(same)->mainTexture.Get(), 3, 3),
              (std::vector<uint8_t>{0, 0, 255, 255}));
    // The grab had to close the render pass, as a blit needs an encoder of its own. The back
    // buffer stays the target, so the clears below can open a pass on it again.
    EXPECT_EQ(MetalPassState(), 0);

    // Outside a pass a grab does nothing.
    RenderSurfaceHandle half = MakeColor(8, 8, 1, 0, kRTFormatARGBHalf);
    m_Device->GrabIntoRenderTexture(half, nullptr, 0, 0, 8, 8);
    // The trace still holds the first grab, so the zero also shows that the blit was not committed
    // on its own, unlike a readback.
    EXPECT_EQ(TraceLinesStarting("commit").size(), 0u);

    // Opens a pass that loads the red already there, because a grab needs an open pass.
    m_Device->Clear(0, colour, 1, 0);
    m_Device->GrabIntoRenderTexture(half, nullptr, 0, 0, 8, 8);
    // Red 1.0 and alpha 1.0 as halves, in the destination's own layout.
    EXPECT_EQ(ReadPixel(static_cast<RenderSurfaceMetal*>(half)->mainTexture.Get(), 0, 0),
              (std::vector<uint8_t>{0x00, 0x3C, 0, 0, 0, 0, 0x00, 0x3C}));

    // A destination the blitter cannot write is refused and left alone.
    RenderSurfaceHandle packed = MakeColor(8, 8, 1, 0, kRTFormatDefaultHDR);
    m_Device->Clear(0, colour, 1, 0);
    // Capturing starts just before the call, so the message must come from this grab.
    ConsoleCapture console;
    m_Device->GrabIntoRenderTexture(packed, nullptr, 0, 0, 8, 8);
    EXPECT_NE(console.Text().find("the destination's format cannot be written"), std::string::npos);
    EXPECT_EQ(ReadPixel(static_cast<RenderSurfaceMetal*>(packed)->mainTexture.Get(), 0, 0),
              (std::vector<uint8_t>{0, 0, 0, 0}));
    m_Device->DestroyRenderSurface(&same);
    m_Device->DestroyRenderSurface(&half);
    m_Device->DestroyRenderSurface(&packed);
}

}  // namespace
