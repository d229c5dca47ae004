/*
 * Checks the Metal kit through its public calls, from a descriptor made through the bundle to the
 * pixels and trace lines that come out. Refusals are read from the trace, a log shared by the
 * whole kit, so tests clear it just before the call they judge. Pixel checks read the texture's
 * stored bytes back and compare them with values worked out by hand.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "Platform/Metal/MetalKit.h"

namespace
{
using namespace MetalKit;

// Goes through the bundle's descriptor class, and more than one sample selects the multisample
// type. The result is null when the device refuses the descriptor, which the region test relies
// on.
Ref<Texture> MakeTexture(Device& device, const Bundle& bundle, uint32_t format, uint32_t width, uint32_t height,
                         uint32_t samples = 1)
{
    Ref<TextureDescriptor> d = NewTextureDescriptor(bundle.ClassNamed("MTLTextureDescriptor"));
    d->pixelFormat = format;
    d->width = width;
    d->height = height;
    d->sampleCount = samples;
    d->textureType = samples > 1 ? kTextureType2DMultisample : kTextureType2D;
    return device.NewTextureWithDescriptor(*d.Get());
}

TEST(MetalKit, BundleKnowsOnlyItsDescriptorClasses)
{
    Ref<Bundle> bundle = NewBundle();
    EXPECT_NE(bundle->ClassNamed("MTLVertexBufferLayoutDescriptor"), nullptr);
    EXPECT_EQ(bundle->ClassNamed("MTLSomethingElse"), nullptr);
    EXPECT_EQ(bundle->ClassNamed(nullptr), nullptr);
    // A descriptor is made only from its own class.
    EXPECT_FALSE(NewTextureDescriptor(bundle->ClassNamed("MTLSamplerDescriptor")));
}

TEST(MetalKit, CompletionHandlersRunOnTheQueueThreadBeforeTheWaitReturns)
{
    Ref<Device> device = NewDevice("kit");
    Ref<CommandQueue> queue = device->NewCommandQueue();
    Ref<CommandBuffer> buffer = queue->CommandBufferNew();
    // Starts as the test's own thread id, so the inequality below fails if the handler never ran
    // or ran inside the commit.
    std::thread::id handlerThread = std::this_thread::get_id();
    // A plain integer is enough because the handler has finished before the wait returns.
    int32_t calls = 0;
    buffer->AddCompletedHandler(
        [&](CommandBuffer&)
        {
            handlerThread = std::this_thread::get_id();
            ++calls;
        });
    buffer->Commit();
    buffer->WaitUntilCompleted();
    EXPECT_EQ(calls, 1);
    EXPECT_NE(handlerThread, std::this_thread::get_id());
    EXPECT_EQ(buffer->Status(), kCommandBufferCompleted);
    // A second commit is refused.
    ClearTrace();
    buffer->Commit();
    EXPECT_EQ(TraceLines(), std::vector<std::string>{"refused commit"});
}

TEST(MetalKit, ClearsAndResolvesWorkOnTheStoredPixels)
{
    Ref<Device> device = NewDevice("kit");
    Ref<Bundle> bundle = NewBundle();
    Ref<CommandQueue> queue = device->NewCommandQueue();
    Ref<Texture> multi = MakeTexture(*device.Get(), *bundle.Get(), kPixelFormatRGBA16Float, 2, 2, 4);
    Ref<Texture> single = MakeTexture(*device.Get(), *bundle.Get(), kPixelFormatRGBA16Float, 2, 2);
    ASSERT_TRUE(multi && single);
    Ref<CommandBuffer> buffer = queue->CommandBufferNew();
    Ref<RenderPassDescriptor> pass = NewRenderPassDescriptor(bundle->ClassNamed("MTLRenderPassDescriptor"));
    pass->colorAttachments[0].texture = multi;
    pass->colorAttachments[0].loadAction = kLoadActionClear;
    // All four samples of a pixel get this colour, so resolving them must give the same colour
    // back.
    pass->colorAttachments[0].clearColor = {0.5, 0.25, 0, 1};
    pass->colorAttachments[0].storeAction = kStoreActionMultisampleResolve;
    pass->colorAttachments[0].resolveTexture = single;
    Ref<RenderCommandEncoder> encoder = buffer->RenderCommandEncoderWithDescriptor(*pass.Get());
    // One open encoder per command buffer.
    EXPECT_FALSE(buffer->RenderCommandEncoderWithDescriptor(*pass.Get()));
    encoder->EndEncoding();
    uint16_t halves[4];
    // Reads the single pixel at (1, 1): four half floats of two bytes make the 8 bytes per row.
    // The buffer is never committed here, so the resolve has to be visible once encoding ends.
    single->GetBytes(halves, 8, {{1, 1, 0}, {1, 1, 1}}, 0);
    // A half keeps its exponent with a bias of 15: 0x3800 holds 14, which is 2 to the power -1.
    EXPECT_EQ(halves[0], 0x3800);  // 0.5
    EXPECT_EQ(halves[1], 0x3400);  // 0.25
    EXPECT_EQ(halves[3], 0x3C00);  // 1.0
    ClearTrace();
    encoder->DrawPrimitives(0, 0, 3);
    EXPECT_EQ(TraceLines(), std::vector<std::string>{"refused drawPrimitives after endEncoding"});
}

TEST(MetalKit, TexturesRefuseRegionsOutsideTheirLevels)
{
    Ref<Device> device = NewDevice("kit");
    Ref<Bundle> bundle = NewBundle();
    Ref<Texture> texture = MakeTexture(*device.Get(), *bundle.Get(), kPixelFormatRGBA8Unorm, 4, 4);
    const uint8_t bytes[64] = {1};
    ClearTrace();
    // Origin 2 plus size 4 reaches 6, past the edge at 4; the whole write is refused.
    texture->ReplaceRegion({{2, 2, 0}, {4, 4, 1}}, 0, bytes, 16);
    // A 4x4 texture halves to 2x2 and 1x1, so level 3 cannot exist.
    texture->ReplaceRegion({{0, 0, 0}, {1, 1, 1}}, 3, bytes, 4);
    EXPECT_EQ(TraceLines().size(), 2u);
    // The source begins with 1, so a 0 here shows that its first byte was not written to the start
    // of level 0.
    EXPECT_EQ(texture->LevelData(0, 0)[0], 0);
    // Descriptors the kit cannot make give null.
    EXPECT_FALSE(MakeTexture(*device.Get(), *bundle.Get(), 0, 4, 4));
    EXPECT_FALSE(MakeTexture(*device.Get(), *bundle.Get(), kPixelFormatRGBA8Unorm, 0, 4));
    // PVRTC levels keep at least two blocks each way; ETC2 counts 4x4 blocks.
    EXPECT_EQ(PixelFormatLevelBytes(166, 4, 4, 1), 32u);
    // Six texels round up to two blocks each way; four blocks of 8 bytes make 32.
    EXPECT_EQ(PixelFormatLevelBytes(180, 6, 6, 1), 32u);
}

}  // namespace
