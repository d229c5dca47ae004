/*
 * Checks how a layer lends out its three drawables and takes them back. A drawable is taken,
 * perhaps filled, presented on a command buffer and committed; completion records what was shown
 * and returns it to the pool. Completion runs on another thread, so tests wait for the buffer or
 * the queue before they read the layer's record.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Platform/Metal/MetalKit.h"
#include "Platform/Metal/MetalLayer.h"

namespace
{
using namespace MetalKit;

// A device, queue and configured layer for one test. The queue is made from the device, so the
// device has to be declared first.
struct LayerFixture
{
    Ref<Device> device = NewDevice("Layer GPU");
    Ref<CommandQueue> queue = device->NewCommandQueue();
    Ref<Layer> layer = NewLayer();
    LayerFixture(double width, double height)
    {
        layer->SetDevice(device.Get());
        layer->SetPixelFormat(kPixelFormatBGRA8UnormSRGB);
        layer->SetDrawableSize(width, height);
    }
    // Runs before the members are released, so presentations still in flight finish while the
    // layer and device are held.
    ~LayerFixture() { queue->WaitIdle(); }
    // Presents on a fresh command buffer and waits until it completed.
    void Present(Drawable* drawable)
    {
        Ref<CommandBuffer> buffer = queue->CommandBufferNew();
        buffer->PresentDrawable(drawable);
        buffer->Commit();
        buffer->WaitUntilCompleted();
    }
};

TEST(MetalLayer, ThreeDrawablesOfTheLayersSizeAndFormatThenNone)
{
    // The fraction is cut off, not rounded: 6.7 gives a width of 6.
    LayerFixture f(6.7, 4.0);
    // Holding the references keeps the pool empty for the fourth request.
    Ref<Drawable> held[3];
    for (Ref<Drawable>& drawable : held)
    {
        drawable = f.layer->NextDrawable();
        ASSERT_TRUE(drawable);
        EXPECT_EQ(drawable->GetTexture()->Width(), 6u);
        EXPECT_EQ(drawable->GetTexture()->Height(), 4u);
        EXPECT_EQ(drawable->GetTexture()->GetPixelFormat(), kPixelFormatBGRA8UnormSRGB);
    }
    EXPECT_FALSE(held[0] == held[1]);
    EXPECT_FALSE(held[1] == held[2]);
    EXPECT_FALSE(f.layer->NextDrawable());
    // One dropped without presenting comes back at once.
    held[1].Reset();
    EXPECT_TRUE(f.layer->NextDrawable());
}

TEST(MetalLayer, APresentedDrawableReturnsOnlyWhenItsBufferCompletes)
{
    LayerFixture f(2, 1);
    // A braced list is evaluated left to right, so the first element is the first drawable handed
    // out. Taking all three leaves nothing else to satisfy the later requests.
    Ref<Drawable> drawables[3] = {f.layer->NextDrawable(), f.layer->NextDrawable(), f.layer->NextDrawable()};
    const uint8_t pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Two pixels of four bytes fill the one row of 8 bytes.
    drawables[0]->GetTexture()->ReplaceRegion(Region{{0, 0, 0}, {2, 1, 1}}, 0, pixels, 8);

    Ref<CommandBuffer> buffer = f.queue->CommandBufferNew();
    buffer->PresentDrawable(drawables[0].Get());
    // Gives up the test's reference only; the pending presentation still keeps the drawable out of
    // the pool, so the next request may wait up to a second before it gives null.
    drawables[0].Reset();
    // Presented, dropped by its taker, but the buffer is not committed yet.
    EXPECT_FALSE(f.layer->NextDrawable());
    EXPECT_EQ(f.layer->LastShown().count, 0);
    buffer->Commit();
    buffer->WaitUntilCompleted();
    f.queue->WaitIdle();
    buffer.Reset();

    const Layer::Shown shown = f.layer->LastShown();
    EXPECT_EQ(shown.count, 1);
    EXPECT_EQ(shown.drawable, "drawable0");
    EXPECT_EQ(shown.width, 2u);
    ASSERT_EQ(shown.bytes.size(), 8u);
    EXPECT_EQ(std::memcmp(shown.bytes.data(), pixels, 8), 0);
    Ref<Drawable> back = f.layer->NextDrawable();
    ASSERT_TRUE(back);
    // The other two are still held, so only the presented one can come back.
    EXPECT_EQ(back->GetLabel(), "drawable0");
}

TEST(MetalLayer, NoDrawableWithoutSizeOrDevice)
{
    struct Case
    {
        double width, height;
        // False takes the device away again, leaving a valid size as the only thing set right.
        bool device;
    } cases[] = {{0, 0, true}, {4, 0, true}, {0.5, 4, true}, {4, 4, false}};
    for (const Case& c : cases)
    {
        LayerFixture f(c.width, c.height);
        // The fixture has already set a device, so this case has to remove it afterwards.
        if (!c.device)
            f.layer->SetDevice(nullptr);
        EXPECT_FALSE(f.layer->NextDrawable()) << c.width << "x" << c.height;
    }
}

TEST(MetalLayer, ANewSizeGivesDrawablesOfThatSize)
{
    LayerFixture f(4, 4);
    // Kept across the size change, so it still belongs to the 4x4 pool.
    Ref<Drawable> old = f.layer->NextDrawable();
    f.layer->SetDrawableSize(8, 2);
    Ref<Drawable> fresh = f.layer->NextDrawable();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->GetTexture()->Width(), 8u);
    EXPECT_EQ(fresh->GetTexture()->Height(), 2u);
    // The old one still completes into the layer's record after the change.
    f.Present(old.Get());
    // The record follows the presented texture, 4 wide, and not the layer's present width of 8.
    EXPECT_EQ(f.layer->LastShown().width, 4u);
}
}  // namespace

namespace
{
using namespace MetalKit;

// Frames committed faster than they complete: the layer waits for the first
// presented drawable instead of handing out none.
TEST(MetalLayer, NextDrawableWaitsForOneStillBeingPresented)
{
    LayerFixture f(4, 4);
    // Twelve frames over three drawables use the pool four times round, so later frames depend on
    // earlier ones completing.
    for (int frame = 0; frame < 12; ++frame)
    {
        Ref<Drawable> drawable = f.layer->NextDrawable();
        ASSERT_TRUE(drawable) << frame;
        Ref<CommandBuffer> buffer = f.queue->CommandBufferNew();
        buffer->PresentDrawable(drawable.Get());
        buffer->Commit();
    }
    // The last frames may still be in flight after the loop; the count is final only once the
    // queue is idle.
    f.queue->WaitIdle();
    EXPECT_EQ(f.layer->LastShown().count, 12);
}
}  // namespace
