/*
 * Exercises the OpenGL ES buffer code against GL: the data buffer pool, vertex and index buffers
 * on top of it, constant buffers, and vertex attribute setup. The buffer tests follow one cycle:
 * write, mark as used in place of a draw, perhaps advance the frame, write again, then compare the
 * GL buffer that now backs the object. Contents are checked by mapping the GL buffer, and uploads
 * by wrapped GL entry points that record their arguments in a shared list. That list must be
 * cleared right before the step under test, because earlier uploads land in it too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/opengles/ConstantBufferGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/DrawBufferGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GlesResourceFixture.h"
#include "Runtime/GfxDevice/opengles/VertexDeclarationGLES.h"
#include "Runtime/Testing/ConsoleCapture.h"

using GlesTest::Call;
using GlesTest::WrappedCalls;

namespace
{
GLES_TEST_WRAP(glBufferSubData, void, (GLenum target, GLintptr offset, GLsizeiptr size, const void* data), target,
               offset, size, data);
GLES_TEST_WRAP(glBufferData, void, (GLenum target, GLsizeiptr size, const void* data, GLenum usage), target, size, data,
               usage);

// Gives the tests a hook to switch between mapped and staged writes. The capability lives in a
// global record, so whatever a test writes there would otherwise carry over to the tests that run
// after it.
class openglesBuffers : public GlesTest::RealGlesFixture
{
protected:
    // The capability is put back before the base class tears its part down.
    void TearDown() override
    {
        GetGraphicsCapsGLES().hasMapBufferRange = m_SavedMapBufferRange;
        RealGlesFixture::TearDown();
    }
    void SetUp() override
    {
        // The base set-up runs first, so the value saved next is the one the test body starts
        // with.
        RealGlesFixture::SetUp();
        m_SavedMapBufferRange = GetGraphicsCapsGLES().hasMapBufferRange;
    }

    // The bytes GL holds for a data buffer.
    static std::vector<uint8_t> ReadBack(DataBufferGLES* buffer)
    {
        // The data buffer can be larger than the vertex data it holds, since the pool may hand out
        // a free buffer of up to just under twice the request. Callers therefore trim the result
        // before comparing.
        std::vector<uint8_t> bytes(size_t(buffer->GetSize()));
        // The copy-read target leaves the array and element bindings as the code under test set
        // them.
        gGles.glBindBuffer(GL_COPY_READ_BUFFER, buffer->GetName());
        const void* mapped = gGles.mapBufferRange(GL_COPY_READ_BUFFER, 0, buffer->GetSize(), GL_MAP_READ_BIT);
        // An ASSERT cannot be used in a function that returns a value, so a failed map is recorded
        // here and the caller gets zero bytes.
        EXPECT_NE(mapped, nullptr);
        if (mapped != nullptr)
            std::memcpy(bytes.data(), mapped, bytes.size());
        gGles.unmapBuffer(GL_COPY_READ_BUFFER);
        gGles.glBindBuffer(GL_COPY_READ_BUFFER, 0);
        return bytes;
    }

    uint8_t m_SavedMapBufferRange = 0;
};

// A free buffer fits when request <= size < 2 * request. For a request of 1000, sizes 1000 and
// 1999 are taken, while 999 is too small and 2000 would waste too much.
TEST_F(openglesBuffers, PoolReusesAFreeBufferOnlyBelowTwiceTheRequest)
{
    struct Case
    {
        int freeSize;
        int request;
        bool reused;
    };
    const Case cases[] = {{2000, 1000, false}, {1999, 1000, true}, {1000, 1000, true}, {999, 1000, false}};
    for (const Case& c : cases)
    {
        // A fresh pool for each case means that the buffer released below is the sole candidate.
        DataBufferPoolGLES pool;
        DataBufferGLES* free = pool.Acquire(c.freeSize, kDataBufferDynamicVertex);
        pool.Release(free);
        DataBufferGLES* taken = pool.Acquire(c.request, kDataBufferDynamicVertex);
        EXPECT_EQ(taken == free, c.reused) << c.freeSize << " for " << c.request;
        // Another binding's free list is never searched.
        DataBufferGLES* other = pool.Acquire(c.request, kDataBufferDynamicIndex);
        EXPECT_NE(other, free);
        pool.Release(taken);
        pool.Release(other);
    }
}

TEST_F(openglesBuffers, FreeBuffersLeaveThePoolByAgeAndSize)
{
    // The expected frames are multiples of ten: a buffer goes at the first such frame where its
    // age has reached 59. 600 bytes last used at frame 2 add 0 and reach 59 at frame 61, so they
    // go at 70. 300000 bytes add 50: last used at frame 1 they reach 59 at frame 10 and go there,
    // but last used at frame 2 they reach it at 11 and stay until 20.
    struct Case
    {
        int size;
        int lastUse;
        int goneAtFrame;
    };
    // Age is frames since the last draw plus size / 6000 (at most 50); 59 evicts.
    const Case cases[] = {{6000, 2, 60}, {600, 2, 70}, {300000, 1, 10}, {300000, 2, 20}};
    for (const Case& c : cases)
    {
        DataBufferPoolGLES pool;
        DataBufferGLES* buffer = pool.Acquire(c.size, kDataBufferDynamicVertex);
        // Marking a buffer as used ties it to the pool's current frame, so the pool is first moved
        // on to the wanted frame.
        while (pool.GetFrame() < c.lastUse)
            pool.AdvanceFrame();
        buffer->MarkUsed();
        pool.Release(buffer);
        // A buffer drawn in this frame may still be read by the GPU, so releasing it puts it on
        // the waiting list and not yet on the free list.
        EXPECT_EQ(pool.GetWaitingCount(), 1u);
        while (pool.GetFrame() < c.goneAtFrame - 1)
            pool.AdvanceFrame();
        // One frame before the deadline the buffer must still exist. Both lists are summed because
        // the test does not care when it moved from waiting to free.
        EXPECT_EQ(pool.GetFreeCount(kDataBufferDynamicVertex) + pool.GetWaitingCount(), 1u) << c.size;
        while (pool.GetFrame() < c.goneAtFrame - 10 + 10 && pool.GetFreeCount(kDataBufferDynamicVertex) == 1)
            pool.AdvanceFrame();
        // The loop ends at eviction or at the expected frame, whichever comes first. The frame
        // check catches a buffer that left early, the empty free list one that stayed too long.
        EXPECT_EQ(pool.GetFrame(), c.goneAtFrame) << c.size;
        EXPECT_EQ(pool.GetFreeCount(kDataBufferDynamicVertex), 0u) << c.size;
    }
}

// A first argument of 1 to Update makes the buffer dynamic. Without a draw in between, its storage
// can be overwritten; after MarkUsed a queued draw may still read the old bytes, so the new ones
// need other storage.
TEST_F(openglesBuffers, ARewriteAfterADrawGoesToAnotherBuffer)
{
    VertexBufferGLES buffer;
    uint8_t bytes[256] = {};
    buffer.Update(1, 0, sizeof(bytes), bytes);
    DataBufferGLES* first = buffer.GetDataBuffer();
    buffer.Update(1, 0, sizeof(bytes), bytes);
    EXPECT_EQ(buffer.GetDataBuffer(), first) << "no draw read it: rewritten in place";
    buffer.MarkUsed();
    buffer.Update(1, 0, sizeof(bytes), bytes);
    EXPECT_NE(buffer.GetDataBuffer(), first);
    // The old data buffer is read after the vertex buffer has let go of it, which relies on
    // released buffers staying alive in the pool. Comparing names shows that the GL storage
    // differs too, not just the wrapper.
    EXPECT_NE(buffer.GetDataBuffer()->GetName(), first->GetName());
}

TEST_F(openglesBuffers, TwoRewritesAFrameFor200FramesKeepAFewBuffersAndNeverWriteOneInFlight)
{
    VertexBufferGLES buffer;
    std::vector<uint8_t> bytes(4096, 7);
    std::set<uint32_t> names;
    for (int frame = 0; frame < 200; ++frame)
    {
        for (int rewrite = 0; rewrite < 2; ++rewrite)
        {
            buffer.Update(1, 0, bytes.size(), bytes.data());
            // Checked between the write and MarkUsed: at this point the buffer is in flight only
            // if the rewrite picked storage that an earlier draw still reads.
            ASSERT_FALSE(buffer.GetDataBuffer()->IsInFlight()) << "frame " << frame;
            names.insert(buffer.GetDataBuffer()->GetName());
            buffer.MarkUsed();
        }
        AdvanceDataBufferFrame();
    }
    // There are 400 rewrites, each followed by a draw. A pool that never got its buffers back
    // would show 400 names here, so the small bound proves that they circulate.
    EXPECT_LE(names.size(), 6u);
}

// The first argument of Update selects the binding: 0 is static, 1 and 2 are used here for
// dynamic. Data buffers are pooled by binding, so a change of usage cannot keep the old one even
// when the size is the same.
TEST_F(openglesBuffers, UsageChangeReleasesTheDataBufferForOneOfTheNewBinding)
{
    VertexBufferGLES buffer;
    uint8_t bytes[64] = {};
    buffer.Update(0, 0, sizeof(bytes), bytes);
    EXPECT_EQ(buffer.GetDataBuffer()->GetBinding(), kDataBufferStaticVertex);
    DataBufferGLES* staticBuffer = buffer.GetDataBuffer();
    buffer.Update(1, 5, sizeof(bytes), bytes);
    EXPECT_EQ(buffer.GetBinding(), kDataBufferDynamicVertex);
    EXPECT_EQ(buffer.GetDataBuffer()->GetBinding(), kDataBufferDynamicVertex);
    EXPECT_NE(buffer.GetDataBuffer(), staticBuffer);
    EXPECT_EQ(buffer.GetUsageValue(), 5);

    IndexBufferGLES indices;
    // An index buffer reports the static binding before it has been given any data.
    EXPECT_EQ(indices.GetBinding(), kDataBufferStaticIndex);
    indices.Update(2, 0, sizeof(bytes), bytes);
    EXPECT_EQ(indices.GetDataBuffer()->GetBinding(), kDataBufferDynamicIndex);
}

TEST_F(openglesBuffers, StagedRangeWriteUploadsExactlyItsBytes)
{
    // Turning the capability off forces the staging path, where BeginWrite returns client memory
    // and EndWrite uploads it.
    GetGraphicsCapsGLES().hasMapBufferRange = 0;
    Wrap_glBufferSubData::Install();
    VertexBufferGLES buffer;
    // Null data defines 256 bytes of storage without contents. The list is cleared afterwards so
    // that this definition is not counted as part of the range write.
    buffer.Update(1, 0, 256, nullptr);
    WrappedCalls().clear();
    uint8_t* pointer = static_cast<uint8_t*>(buffer.BeginWrite(64, 32));
    ASSERT_NE(pointer, nullptr);
    std::memset(pointer, 0xAB, 32);
    buffer.EndWrite(32);
    ASSERT_EQ(WrappedCalls().size(), 1u);
    // The uploaded pointer is the one BeginWrite returned, so the returned address already stands
    // for offset 64 and no second copy is made.
    EXPECT_EQ(WrappedCalls()[0], Call("glBufferSubData", GL_ARRAY_BUFFER, 64, 32, (const void*)pointer));
    EXPECT_TRUE(buffer.HasStaging()) << "dynamic buffers keep their staging copy";
}

TEST_F(openglesBuffers, RangeWritesKeepTheOtherBytesAlsoWhenTheBufferWasInFlight)
{
    // Both write paths must give the same bytes: mapping the GL buffer directly, and writing
    // through a staging copy.
    for (uint8_t mapped : {1, 0})
    {
        SCOPED_TRACE(mapped ? "mapped" : "staged");
        GetGraphicsCapsGLES().hasMapBufferRange = mapped;
        VertexBufferGLES buffer;
        std::vector<uint8_t> original(256);
        for (size_t i = 0; i < original.size(); ++i)
            original[i] = uint8_t(i);
        buffer.Update(1, 0, original.size(), original.data());
        // Marked as drawn, so the range write has to move to another data buffer and carry over
        // bytes 0-63 and 96-255 itself.
        buffer.MarkUsed();

        uint8_t* pointer = static_cast<uint8_t*>(buffer.BeginWrite(64, 32));
        ASSERT_NE(pointer, nullptr);
        std::memset(pointer, 0xEE, 32);
        buffer.EndWrite(32);
        std::vector<uint8_t> expected = original;
        std::memset(expected.data() + 64, 0xEE, 32);
        std::vector<uint8_t> held = ReadBack(buffer.GetDataBuffer());
        held.resize(256);
        EXPECT_EQ(held, expected);

        // A range that ends past the defined size grows the buffer to hold it.
        pointer = static_cast<uint8_t*>(buffer.BeginWrite(240, 32));
        ASSERT_NE(pointer, nullptr);
        std::memset(pointer, 0x11, 32);
        buffer.EndWrite(32);
        // 240 + 32 = 272, which is 16 bytes past the old end. The bytes checked next are the last
        // one before the range and the first and last ones inside it.
        ASSERT_GE(buffer.GetDataBuffer()->GetSize(), 272);
        held = ReadBack(buffer.GetDataBuffer());
        EXPECT_EQ(held[239], expected[239]);
        EXPECT_EQ(held[240], 0x11);
        EXPECT_EQ(held[271], 0x11);
        // The vertex buffer records the exact defined size, while the GL buffer behind it may be
        // larger.
        EXPECT_EQ(buffer.m_Size, 272u);

        // Size 0 writes the whole buffer.
        pointer = static_cast<uint8_t*>(buffer.BeginWrite(0, 0));
        ASSERT_NE(pointer, nullptr);
        std::memset(pointer, 0x22, 272);
        buffer.EndWrite(272);
        held = ReadBack(buffer.GetDataBuffer());
        EXPECT_EQ(std::vector<uint8_t>(held.begin(), held.begin() + 272), std::vector<uint8_t>(272, 0x22));
    }
}

// A ring of chunks, each drawn before the next is written: appends stay in the
// buffer the draws read, a write over drawn bytes moves to a fresh buffer that
// keeps them, and after a discard the fresh buffer copies nothing.
TEST_F(openglesBuffers, AppendsGoInPlaceWhileDrawnAndRewritesOfDrawnBytesMove)
{
    GetGraphicsCapsGLES().hasMapBufferRange = 1;
    VertexBufferGLES buffer;
    buffer.Update(1, 0, 256, nullptr);
    // Each write counts as drawn at once, so the next one always meets a buffer in flight. A
    // failed ASSERT in here leaves only the lambda, not the test.
    auto write = [&](size_t offset, size_t size, uint8_t value)
    {
        uint8_t* pointer = static_cast<uint8_t*>(buffer.BeginWrite(offset, size));
        ASSERT_NE(pointer, nullptr);
        std::memset(pointer, value, size);
        buffer.EndWrite(size);
        buffer.MarkUsed();
    };
    write(0, 64, 0xA1);
    DataBufferGLES* ring = buffer.GetDataBuffer();
    write(64, 64, 0xA2);
    // Skips bytes 128-159. The written end moves to 192 all the same, and the gap is used further
    // down for a write that lies behind it.
    write(160, 32, 0xA3);
    EXPECT_EQ(buffer.GetDataBuffer(), ring) << "appends past every written byte";
    AdvanceDataBufferFrame();
    write(192, 64, 0xA4);
    EXPECT_EQ(buffer.GetDataBuffer(), ring) << "also in the next frame";
    std::vector<uint8_t> expected(256, 0);
    std::memset(expected.data(), 0xA1, 64);
    std::memset(expected.data() + 64, 0xA2, 64);
    std::memset(expected.data() + 160, 0xA3, 32);
    std::memset(expected.data() + 192, 0xA4, 64);
    std::vector<uint8_t> held = ReadBack(ring);
    held.resize(256);
    // Bytes 128-159 were never written.
    std::fill(held.begin() + 128, held.begin() + 160, uint8_t(0));
    EXPECT_EQ(held, expected);

    // Behind the written end while drawn: a fresh buffer with the rest kept.
    write(128, 32, 0xB1);
    // Bytes 128-159 were never written, yet the write starts before the written end at 256, so it
    // counts as a rewrite and moves.
    EXPECT_NE(buffer.GetDataBuffer(), ring);
    std::memset(expected.data() + 128, 0xB1, 32);
    held = ReadBack(buffer.GetDataBuffer());
    held.resize(256);
    EXPECT_EQ(held, expected);

    // The ring wraps: nothing of the old contents is copied.
    DataBufferGLES* beforeWrap = buffer.GetDataBuffer();
    // Tells the buffer that its old bytes are no longer wanted. Without this, the write at offset
    // 0 would have to carry the remaining 224 bytes into the fresh buffer.
    buffer.DiscardContents();
    Wrap_glBufferSubData::Install();
    WrappedCalls().clear();
    write(0, 32, 0xC1);
    EXPECT_NE(buffer.GetDataBuffer(), beforeWrap);
    EXPECT_TRUE(WrappedCalls().empty()) << "a discarded buffer's bytes were copied";
    // Once no draw of the last two frames reads it, a buffer is rewritten in place.
    DataBufferGLES* wrapped = buffer.GetDataBuffer();
    // Two advances put the last draw far enough back for the storage to count as idle. One would
    // not be enough.
    AdvanceDataBufferFrame();
    AdvanceDataBufferFrame();
    write(0, 32, 0xC2);
    EXPECT_EQ(buffer.GetDataBuffer(), wrapped);
    write(16, 32, 0xC3);
    // Bytes 16-47 overlap 0-31, which were written and drawn a moment ago in this same frame.
    EXPECT_NE(buffer.GetDataBuffer(), wrapped) << "bytes drawn this frame are never overwritten";
}

TEST_F(openglesBuffers, AnUnknownBindingPrintsBothErrorsAndTakesTheCopyTarget)
{
    ConsoleCapture console;
    // Starting at zero shows that both outputs are filled in even though the call returns false.
    uint32_t target = 0, usage = 0;
    EXPECT_FALSE(GetDataBufferTargetAndUsage(9, &target, &usage));
    EXPECT_EQ(target, uint32_t(GL_COPY_WRITE_BUFFER));
    EXPECT_EQ(usage, uint32_t(GL_DYNAMIC_DRAW));
    EXPECT_NE(console.Text().find("ERROR: Invalid DataBufferGLES binding: 9"), std::string::npos);
    EXPECT_NE(console.Text().find("ERROR: Invalid DataBufferGLES usage: 9"), std::string::npos);
}

TEST_F(openglesBuffers, ConstantBuffersAreKeptPerNameAndSizeAndUploadedWhenChanged)
{
    Wrap_glBufferData::Install();
    ConstantBufferSetGLES set;
    CreateConstantBufferGLES(set, 1, 16);
    CreateConstantBufferGLES(set, 1, 16);
    EXPECT_EQ(set.Size(), 1u);
    CreateConstantBufferGLES(set, 1, 32);
    EXPECT_EQ(set.Size(), 2u);
    // A key of name | size << 16 in 32 bits would make these two one block.
    CreateConstantBufferGLES(set, 1, 65536 + 16);
    // 65552 << 16 loses its top bit in 32 bits and becomes equal to 16 << 16, so the third block
    // would be mistaken for the first.
    EXPECT_EQ(set.Size(), 3u);
    // Blocks are numbered in order of creation: sizes 16, 32 and 65552 get 0, 1 and 2. A slot of 3
    // is stored in the entry that was found; an unknown name gives -1.
    EXPECT_EQ(FindConstantBufferGLES(set, 1, -1, 16), 0);
    EXPECT_EQ(FindConstantBufferGLES(set, 1, 3, 65536 + 16), 2);
    EXPECT_EQ(set.GetEntry(2).bindSlot, 3);
    EXPECT_EQ(FindConstantBufferGLES(set, 2, -1, 16), -1);

    // Flushes whatever the new blocks still have pending, so that the uploads counted below come
    // from the value changes alone.
    UploadConstantBuffersGLES(set);
    WrappedCalls().clear();
    const float value[4] = {1, 2, 3, 4};
    SetConstantBufferValueGLES(set, 0, 0, value, 16);
    SetConstantBufferValueGLES(set, 1, 4, value, 4);
    UploadConstantBuffersGLES(set);
    // One upload for each changed block; the third block was not touched and costs nothing.
    EXPECT_EQ(WrappedCalls().size(), 2u);
    WrappedCalls().clear();
    SetConstantBufferValueGLES(set, 0, 0, value, 16);
    SetConstantBufferValueGLES(set, 1, 4, value, 4);
    // Writes outside a block are dropped, not written past its copy.
    SetConstantBufferValueGLES(set, 0, 8, value, 16);
    UploadConstantBuffersGLES(set);
    // Setting equal values does not mark a block as changed. The write at offset 8 would end at
    // byte 24 of a 16-byte block and leaves both the copy and the changed state alone.
    EXPECT_TRUE(WrappedCalls().empty());
    EXPECT_EQ(std::memcmp(set.GetEntry(0).copy, value, 16), 0);
    ResetConstantBufferBindSlotsGLES(set);
    EXPECT_EQ(set.GetEntry(2).bindSlot, -1);
    DestroyConstantBuffersGLES(set);
    EXPECT_EQ(set.Size(), 0u);
}

// Each channel entry gives stream, offset, format and dimension. Position takes bytes 0-11, colour
// 12-15 and the texture coordinate 16-23, which makes the stride of 24.
TEST_F(openglesBuffers, AttributesFollowTheLayoutAndSkipWhatCannotBeFed)
{
    RecordingGfxDevice device;
    VertexDeclarationCacheGLES cache;
    VertexChannelLayout layout;
    // Position: 3 floats at 0; colour: format 2 with dimension 3 at 12.
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    layout.channels[kShaderChannelColor] = {0, 12, kChannelFormatColor, 3};
    // A normal in the stream one past the last: default values, none for 0 vertices.
    layout.channels[kShaderChannelNormal] = {1, 0, kChannelFormatFloat, 3};
    layout.channels[kShaderChannelTexCoord0] = {0, 16, kChannelFormatFloat, 2};
    VertexDeclaration* declaration = cache.GetVertexDeclaration(&layout);
    // An equal layout must return the same declaration object, not a second one.
    EXPECT_EQ(cache.GetVertexDeclaration(&layout), declaration);

    VertexBufferGLES vertices;
    std::vector<uint8_t> bytes(24 * 4);
    vertices.Update(0, 0, bytes.size(), bytes.data());
    VertexStreamSource stream;
    stream.buffer = &vertices;
    stream.stride = 24;

    ChannelAssigns assigns;
    assigns.Bind(kShaderChannelVertex, 0);
    assigns.Bind(kShaderChannelColor, 1);
    assigns.Bind(kShaderChannelNormal, 2);
    // Component 3 is the unspecified texture coordinate: it draws the warning expected below and
    // enables no attribute, although its channel has valid data.
    assigns.Bind(kShaderChannelTexCoord0, 3);

    ConsoleCapture console;
    ResetGlesCallFilter();
    // The last two arguments are one stream and no vertices. The normal's stream 1 is thus outside
    // the array, and with no vertices there is nothing to fill defaults for.
    SetupVertexAttributesGLES(device, assigns, declaration, &stream, 1, 0);
    EXPECT_EQ(console.Text(), "Warning: unspecified texcoord bound\n");

    GLint enabled = 0, size = 0, type = 0, normalized = 0, stride = 0;
    gGles.glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    gGles.glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
    gGles.glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
    gGles.glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
    gGles.glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
    EXPECT_EQ(enabled, 1);
    // The colour is fed as four normalized bytes whatever dimension the layout names, here 3.
    EXPECT_EQ(size, 4);
    EXPECT_EQ(type, GL_UNSIGNED_BYTE);
    EXPECT_EQ(normalized, 1);
    EXPECT_EQ(stride, 24);
    gGles.glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0) << "the normal had no stream and no vertices";
    gGles.glGetVertexAttribiv(3, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0) << "component 3 binds nothing";
    gGles.glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
    EXPECT_EQ(size, 3);
    cache.Clear();
}
}  // namespace
