/*
 * Drives a threaded graphics client against a recording device and checks that what the device
 * receives is what the caller issued. The fixture registers a factory for the recording device,
 * makes a client in one of its modes, and reads the device's log and captured data after a sync
 * has let the render thread catch up. Some tests look at the raw bytes of the command stream,
 * others run the stream's reader by hand over a tiny ring, and the rest compare results, mirrors,
 * fences, display lists and streamed payloads. Device fields are shared between the two threads,
 * so tests touch them while the render thread is idle.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/FixedFunctionState.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/TexEnv.h"
#include "Runtime/GfxDevice/threaded/GfxCommandRecords.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/ThreadedStreamIO.h"
#include "Runtime/Jobs/CommandStreamBuffer.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace
{
// The recording device with the slots these tests watch; it runs behind
// the client on the render thread, so every line it logs was executed there.
class ThreadTestDevice : public RecordingGfxDevice
{
public:
    // Describes one whole-block upload. The pointer is kept only so a test can compare it with the
    // ring's address range; the bytes behind it may be gone once the call returns, which is why
    // the checksum is taken during the call.
    struct Upload
    {
        const uint8_t* data;
        int size;
        uint32_t checksum;
    };

    void SetColor(const float c[4]) override { Log(Format("SetColor %g %g %g %g", c[0], c[1], c[2], c[3])); }
    void SetViewport(const int r[4]) override { Log(Format("SetViewport %d %d %d %d", r[0], r[1], r[2], r[3])); }
    void EnableFog(const GfxFogParams& fog) override
    {
        Log(Format("EnableFog %d %g %g", fog.mode, fog.color[0], fog.start));
    }
    void DisableFog() override { Log("DisableFog"); }
    void BeginFrame() override
    {
        Log("BeginFrame");
        m_InsideFrame = true;
    }
    void PresentFrameForShell(int reason) override { Log(Format("PresentFrameForShell %d", reason)); }
    void DestroyGpuProgram(GpuProgram* program) override
    {
        Log("DestroyGpuProgram");
        GfxDevice::DestroyGpuProgram(program);
    }
    // Runs on whichever thread takes the device, so the stored id tells a test whether the render
    // thread or the test's own thread holds it now.
    bool AcquireThreadOwnership() override
    {
        owner = CurrentThreadID();
        Log("AcquireThreadOwnership");
        return true;
    }
    void ReleaseThreadOwnership() override { Log("ReleaseThreadOwnership"); }
    void UploadTexture2D(TextureID texture, int, const uint8_t* data, int size, int, int, int, int, uint32_t, int,
                         int) override
    {
        // The sum multiplies before it adds, so it depends on the order of the bytes as well as
        // their values: 1, 2 gives 1 * 31 + 2 = 33, while 2, 1 gives 63. The tests compute the
        // same sum over their source data.
        uint32_t sum = 0;
        for (int i = 0; i < size; ++i)
            sum = sum * 31 + data[i];
        uploads.push_back({data, size, sum});
        Log(Format("UploadTexture2D %u", texture));
    }
    // Takes the first piecesTaken pieces one by one, then gathers the rest or,
    // with skipRest, leaves it unread; a negative count keeps the default.
    void UploadTexture2DStreamed(TextureID texture, int dimension, GfxStreamedData& data, int size, int width,
                                 int height, int format, int mipCount, uint32_t flags, int usage,
                                 int colorSpace) override
    {
        if (piecesTaken < 0)
        {
            // The inherited default collects the data and ends in UploadTexture2D, so with the
            // default setting a streamed texture shows up in uploads and not in streamedUploads.
            RecordingGfxDevice::UploadTexture2DStreamed(texture, dimension, data, size, width, height, format, mipCount,
                                                        flags, usage, colorSpace);
            return;
        }
        StreamedUpload upload;
        size_t pieceSize = 0;
        const uint8_t* piece = nullptr;
        // The count is tested before NextPiece is called, so no piece beyond the wanted number is
        // consumed. A null piece ends the loop early when the data runs out first.
        for (int i = 0; i < piecesTaken && (piece = data.NextPiece(pieceSize)) != nullptr; ++i)
        {
            ++upload.pieces;
            // The comparison adds 0 or 1. A piece counts as outside when it starts before the ring
            // or when its end passes the ring's end, so a piece ending exactly at the end still
            // counts as inside.
            upload.piecesOutsideRing += piece < ring || piece + pieceSize > ring + kGfxCommandStreamSize;
            for (size_t b = 0; b < pieceSize; ++b)
                upload.checksum = upload.checksum * 31 + piece[b];
            upload.bytes += pieceSize;
        }
        if (!skipRest)
        {
            // The remainder has to be worked out from the bytes already taken, because GatherRest
            // returns only a pointer. When the pieces covered everything this is 0 and the loop
            // below reads nothing.
            const size_t restSize = (size_t)size - upload.bytes;
            const uint8_t* rest = data.GatherRest();
            for (size_t b = 0; b < restSize; ++b)
                upload.checksum = upload.checksum * 31 + rest[b];
            // With the rest added, bytes equals the full size; with skipRest it stays at what the
            // pieces held, and the reader has to pass over the remainder itself.
            upload.bytes += restSize;
        }
        streamedUploads.push_back(upload);
        Log(Format("UploadTexture2DStreamed %u", texture));
    }

    TextureCombinersHandle* CreateTextureCombiners(int count, const TextureCombinerDescription*,
                                                   const Shadrel::PropertySheet*, bool, bool) override
    {
        // The handle is merely the address of this counter: non-null, with nothing allocated.
        // SetTextureCombinersThreadable ignores the handle and uses the count of the latest
        // creation, so sets that are used in turn must have equal stage counts.
        combinerCount = count;
        return reinterpret_cast<TextureCombinersHandle*>(&combinerCount);
    }
    // One line per stage: texture, dimension, scale-and-offset, colour.
    void SetTextureCombinersThreadable(TextureCombinersHandle*, const void* textureBindings,
                                       const void* colors) override
    {
        const Shadrel::TextureBinding* bindings = static_cast<const Shadrel::TextureBinding*>(textureBindings);
        // One block holds both arrays: combinerCount bindings first, then as many groups of four
        // floats. The second array is found only by stepping over the first, so a wrong count
        // would read scale and offset from the wrong place.
        const float(*scaleOffsets)[4] = reinterpret_cast<const float(*)[4]>(bindings + combinerCount);
        const float(*colorValues)[4] = static_cast<const float(*)[4]>(colors);
        for (int i = 0; i < combinerCount; ++i)
        {
            const float* so = scaleOffsets[i];
            const float* c = colorValues[i];
            // Only the low four bits of the flags are printed as the dimension, so other flag bits
            // do not disturb the expected lines.
            Log(Format("Combiner %d texture %llu dim %d st %g %g %g %g color %g %g %g %g", i,
                       (unsigned long long)bindings[i].textureID, bindings[i].flags & 0x0F, so[0], so[1], so[2], so[3],
                       c[0], c[1], c[2], c[3]));
        }
    }

    int combinerCount = 0;
    // The thread that last took the device.
    ThreadId owner = ThreadId();
    std::vector<Upload> uploads;

    struct StreamedUpload
    {
        int pieces = 0;
        int piecesOutsideRing = 0;
        size_t bytes = 0;
        uint32_t checksum = 0;
    };
    // These settings are written by the test thread and read by the render thread during an
    // upload. Change them only while no upload is queued, that is before the first one or after a
    // Sync.
    int piecesTaken = -1;
    bool skipRest = false;
    const uint8_t* ring = nullptr;
    // Appended on the render thread; a test reads and clears it after a Sync, so each round starts
    // with an empty list.
    std::vector<StreamedUpload> streamedUploads;
};

GfxDevice* MakeTestDevice()
{
    return VANTU_NEW(ThreadTestDevice, kMemGfxDevice);
}

const GfxRenderer kTestKind = kGfxRendererMetal;

class GfxDeviceThreaded : public ::testing::Test
{
protected:
    // The factory must be in place before Make, because creating the client or starting a worker
    // for this renderer kind is what calls it.
    void SetUp() override { SetRealGfxDeviceFactory(kTestKind, MakeTestDevice); }
    void TearDown() override
    {
        // Also reached when a failed ASSERT leaves the test body early, so a client and its render
        // thread never outlive their test. It comes before the factory is taken away.
        DestroyClient();
        SetRealGfxDeviceFactory(kTestKind, nullptr);
        SetGfxThreadingMode(0);
    }

    // The flags choose the mode: 0 gives a client that runs its commands on the calling thread,
    // kGfxCreateRenderThread one with a render thread, and kGfxCreateRecordingOnly one without a
    // real device. Call DestroyClient before a second Make, since the old pointer is overwritten
    // here.
    GfxDeviceClient& Make(int flags)
    {
        m_Client = static_cast<GfxDeviceClient*>(CreateClientGfxDevice(kTestKind, flags));
        EXPECT_NE(nullptr, m_Client);
        SetGfxDevice(m_Client);
        return *m_Client;
    }
    void DestroyClient()
    {
        if (m_Client == nullptr)
            return;
        // The global device is cleared first, so that nothing reached through it during or after
        // the deletion sees a dead client.
        SetGfxDevice(nullptr);
        VANTU_DELETE(m_Client, kMemGfxDevice);
        m_Client = nullptr;
    }
    // Needs a client that has a real device, which a recording-only one does not. With a render
    // thread, call Sync before reading the device's vectors, since that thread appends to them.
    ThreadTestDevice& Real() { return *static_cast<ThreadTestDevice*>(m_Client->GetRealDevice()); }
    // Everything written so far has run on the render thread.
    void Sync() { m_Client->FinishRendering(); }
    // The device's log without the lines of creation and ownership hand-over.
    std::vector<std::string> Calls()
    {
        // Lines are dropped by content: anything mentioning ThreadOwnership and anything beginning
        // with Create. The prefix test compares at most six characters, so a shorter line is
        // simply unequal and is kept. A test that wants to see creations has to use CountCalls on
        // the device.
        std::vector<std::string> calls;
        for (const std::string& line : Real().calls)
            if (line.find("ThreadOwnership") == std::string::npos && line != "CreateDynamicVBO" &&
                line.compare(0, 6, "Create") != 0)
                calls.push_back(line);
        return calls;
    }

    GfxDeviceClient* m_Client = nullptr;
};

// The bytes of a recording as hex, with every byte the recording left
// unwritten or that holds an address replaced by "..".
std::string Hex(const uint8_t* bytes, size_t size)
{
    // Two lower-case digits per byte in memory order, so on a little-endian machine the 32-bit
    // value 640 (0x280) reads "80020000".
    std::string text;
    for (size_t i = 0; i < size; ++i)
        text += Format("%02x", bytes[i]);
    return text;
}

// A dot in the expected text accepts any digit at that place. The lengths must still agree, so the
// wildcards cannot hide an extra or missing word: "01......" accepts 01 followed by any three
// bytes, but not by four.
bool HexMatches(const std::string& actual, const std::string& expected)
{
    if (actual.size() != expected.size())
        return false;
    for (size_t i = 0; i < actual.size(); ++i)
        if (expected[i] != '.' && expected[i] != actual[i])
            return false;
    return true;
}

// A row pairs a function that issues commands with the bytes they must leave. The lambdas capture
// nothing, which is what lets them convert to the plain function pointer.
struct StreamImageCase
{
    // Becomes the last part of the generated test's name, so it has to be unique in the table and
    // consist of letters and digits.
    const char* name;
    void (*record)(GfxDeviceClient& client);
    // The command's bytes; ".." for skipped padding and addresses.
    const char* hex;
};

const StreamImageCase kStreamImages[] = {
    {"Clear",
     [](GfxDeviceClient& c)
     {
         // The command id comes first: 14 27 00 00 is 0x2714, or 10004, low byte first. The four
         // colour floats follow the mask, with 0.5f stored as 0x3f000000 and so written
         // "0000003f", then the depth and the stencil value.
         const float color[4] = {1, 0, 0.5f, 1};
         c.Clear(7, color, 1.0f, 3);
     },
     "14270000"
     "07000000"
     "0000803f"
     "00000000"
     "0000003f"
     "0000803f"
     "0000803f"
     "03000000"},
    {"Viewport",
     [](GfxDeviceClient& c)
     {
         // 640 is 0x280 and appears as 80 02 00 00; the height of -1 appears as four ff bytes,
         // which shows that the sign is carried unchanged.
         const int rect[4] = {1, 2, 640, -1};
         c.SetViewport(rect);
     },
     "2b270000"
     "01000000"
     "02000000"
     "80020000"
     "ffffffff"},
    // A pointer after a 32-bit id skips 4 bytes to its 8-byte boundary.
    {"BlendStateSkipsToEightBytes",
     [](GfxDeviceClient& c) { c.SetBlendState((const DeviceBlendState*)(uintptr_t)0x1122334455667788ull, 0.5f); },
     "1d270000"
     "........"
     "8877665544332211"
     "0000003f"},
    {"TextureNameCountsItsZero", [](GfxDeviceClient& c) { c.SetTextureName(9, "abcde"); },
     "af270000"
     "........"
     "0900000000000000"
     "06000000"
     "........"
     "6162636465000000"},
    {"EmptyNameIsOneZeroByte", [](GfxDeviceClient& c) { c.SetTextureName(9, ""); },
     "af270000"
     "........"
     "0900000000000000"
     "01000000"
     "........"
     "00000000"},
    {"TextureParamsRecord", [](GfxDeviceClient& c) { c.SetTextureParams(5, 2, 1, 3, 4, true, 1); },
     "32270000"
     "........"
     "0500000000000000"
     "02000000"
     "01000000"
     "03000000"
     "04000000"
     "01......"
     "01000000"},
    // Chunk data: its length, then each chunk padded to 4 bytes and marked.
    {"DynamicChunkStreamsItsBytes",
     [](GfxDeviceClient& c)
     {
         // Two vertices of 3 bytes make 6 bytes of data. The word 06000000 gives that length, two
         // unwritten bytes round the data up to 8, and the mark follows after them.
         DynamicVBO& vbo = c.GetDynamicVBO();
         void* vertices = nullptr;
         uint16_t* indices = nullptr;
         vbo.GetChunk(3, 2, 0, kPrimitiveTriangles, &vertices, &indices);
         std::memcpy(vertices, "\x01\x02\x03\x04\x05\x06", 6);
         vbo.ReleaseChunk(2, 0);
     },
     "84270000"
     "03000000"
     "02000000"
     "00000000"
     "00000000"
     "06000000"
     "010203040506...."
     "d2040000"},
    {"DisableScissorIsItsIdAlone", [](GfxDeviceClient& c) { c.DisableScissor(); }, "2d270000"},
    // An id and its record reserved together, after an odd number of words.
    {"IdAndRecordFollowEachOther",
     [](GfxDeviceClient& c)
     {
         // This lone id takes 4 bytes, so the draw's id lies at offset 4 and its record at offset
         // 8. The record holds 32-bit fields only, 36 being 0x24, and the next command follows it
         // without a gap.
         c.DisableScissor();
         c.DrawNullGeometry(kPrimitiveTriangles, 36, 2);
         c.SetLODFade(0.5f);
     },
     "2d270000"
     "aa270000"
     "00000000"
     "24000000"
     "02000000"
     "25270000"
     "0000003f"},
};

// The parameter interface is added separately because the base fixture already derives from
// ::testing::Test; a second fixture base would make that class ambiguous.
class GfxDeviceThreadedStreamImage : public GfxDeviceThreaded, public ::testing::WithParamInterface<StreamImageCase>
{
};

TEST_P(GfxDeviceThreadedStreamImage, RecordingHoldsTheCommandBytes)
{
    GfxDeviceClient& client = Make(kGfxCreateRecordingOnly);
    ASSERT_TRUE(client.BeginRecording());
    // Taken after BeginRecording, so that this is the stream the recorded commands are written to.
    CommandStreamBuffer& stream = *client.GetCommandQueue();
    // Unwritten padding keeps a marker the image must not depend on.
    std::memset(stream.GetWriteDataPointer(256, 4), 0xAB, 256);
    // Rewinding makes the commands overwrite the marker from offset 0. Bytes that no command
    // writes keep 0xAB, which a failing comparison then shows in its hex. The 256 marked bytes are
    // more than any image here needs.
    stream.Reset();
    GetParam().record(client);
    std::string hex = Hex((const uint8_t*)stream.GetBuffer(), stream.GetCurrentSize());
    std::string expected = GetParam().hex;
    EXPECT_TRUE(HexMatches(hex, expected)) << hex << "\n" << expected;
    GfxDisplayList* list = nullptr;
    EXPECT_TRUE(client.EndRecording(&list, nullptr));
    // EndRecording hands the list to the caller, who must give it back with the memory label shown
    // here.
    list->Release(kMemGfxThread);
}

INSTANTIATE_TEST_SUITE_P(GfxDeviceThreaded, GfxDeviceThreadedStreamImage, ::testing::ValuesIn(kStreamImages),
                         [](const ::testing::TestParamInfo<StreamImageCase>& info) { return info.param.name; });

// A draw is reserved whole: the id, the gap to the record's 8-byte
// boundary, the record, its streams and its ranges land where reserving
// them one by one puts them. Draws are recorded only by a threaded client.
TEST_F(GfxDeviceThreaded, DrawIsRecordedWithItsStreamsAndRangesBehindItsRecord)
{
    GfxDeviceClient& client = Make(kGfxCreateRenderThread);
    IndexBuffer* indices = client.CreateIndexBuffer();
    // Null data only gives the buffer its size; the contents do not matter, since this test looks
    // at the fields of the draw.
    client.UpdateIndexBuffer(indices, 0, 0, 128, nullptr, 0);
    VertexBuffer* vertices[2] = {client.CreateVertexBuffer(), client.CreateVertexBuffer()};
    for (VertexBuffer* buffer : vertices)
        client.UpdateVertexBuffer(buffer, 0, 0, 512, nullptr, 0);
    VertexChannelLayout layout = {};
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    VertexDeclaration* declaration = client.GetVertexDeclaration(&layout);
    const VertexStreamSource streams[2] = {{vertices[0], 12}, {vertices[1], 8}};
    DrawBuffersRange ranges[2] = {};
    ranges[0].indexCount = 6;
    ranges[0].vertexCount = 3;
    ranges[1].topology = 1;
    ranges[1].firstIndexByte = 12;
    ranges[1].indexCount = 36;
    ranges[1].firstVertex = 8;
    ranges[1].vertexCount = 24;
    // Channels whose bytes can be told apart.
    ChannelAssigns channels;
    // Entries of channelForInput that are not set hold 0xff. Setting 0, 2 and 3 therefore gives
    // the bytes 00 ff 01 02 followed by ff to the end of the table.
    channels.inputMask = 5;
    channels.channelMask = 1;
    channels.channelForInput[0] = 0;
    channels.channelForInput[2] = 1;
    channels.channelForInput[3] = 2;
    // The pointers differ from run to run, so the expected text is built from them. Widening to 64
    // bits first gives eight bytes whatever the pointer size. They are the addresses of the
    // client's own objects, not of the device's.
    auto address = [](const void* pointer)
    {
        const uint64_t value = (uint64_t)(uintptr_t)pointer;
        return Hex((const uint8_t*)&value, 8);
    };
    // Order of the record: index buffer, stream count, range count, declaration, the two channel
    // masks and the channel table. Each stream then takes 16 bytes, an address, a stride and a
    // zero word, and each range 24 bytes. In the second range 0c is firstIndexByte 12, 24 is
    // indexCount 36, 08 is firstVertex and 18 is vertexCount 24.
    const std::string draw = address(indices) + "02000000" + "02000000" + address(declaration) + "05000000" +
                             "01000000" + "00ff0102ffffffffffffffffffffffffffffffffffffffffffffffff" + "00000000" +
                             address(vertices[0]) + "0c000000" + "00000000" + address(vertices[1]) + "08000000" +
                             "00000000" + "000000000000000006000000000000000000000003000000" +
                             "010000000c00000024000000000000000800000018000000";
    struct
    {
        bool oddWordFirst;
        std::string hex;
    } cases[] = {{false, "83270000........" + draw}, {true, "2d27000083270000" + draw}};
    for (const auto& c : cases)
    {
        ASSERT_TRUE(client.BeginRecording());
        CommandStreamBuffer& stream = *client.GetCommandQueue();
        std::memset(stream.GetWriteDataPointer(256, 4), 0xAB, 256);
        stream.Reset();
        if (c.oddWordFirst)
            client.DisableScissor();
        client.DrawBuffers(indices, streams, 2, ranges, 2, declaration, channels);
        std::string hex = Hex((const uint8_t*)stream.GetBuffer(), stream.GetCurrentSize());
        EXPECT_TRUE(HexMatches(hex, c.hex)) << hex << "\n" << c.hex;
        GfxDisplayList* list = nullptr;
        EXPECT_TRUE(client.EndRecording(&list, nullptr));
        if (list != nullptr)
            list->Release(kMemGfxThread);
    }
    // No list was called, yet both draws are expected: ending a successful recording also plays it
    // once, so each round of the loop gives the device one draw.
    Sync();
    ASSERT_EQ(2u, Real().draws.size());
    EXPECT_EQ(8u, Real().draws[1].streams[1].stride);
    EXPECT_EQ(24u, Real().draws[1].ranges[1].vertexCount);
    client.DeleteIndexBuffer(indices);
    for (VertexBuffer* buffer : vertices)
        client.DeleteVertexBuffer(buffer);
}

// The common draw (one stream, one range) and its world matrix are stored
// into the ring word by word: whether the matrix's id starts a word or ends
// one, and whether the draw's id needs the gap after it, every field reaches
// the device as it was given.
TEST_F(GfxDeviceThreaded, OneStreamDrawAndItsMatrixArriveWhateverTheirAlignment)
{
    GfxDeviceClient& client = Make(kGfxCreateRenderThread);
    IndexBuffer* indices = client.CreateIndexBuffer();
    client.UpdateIndexBuffer(indices, 0, 0, 256, nullptr, 0);
    VertexBuffer* vertices = client.CreateVertexBuffer();
    client.UpdateVertexBuffer(vertices, 0, 0, 4096, nullptr, 0);
    VertexChannelLayout layout = {};
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    VertexDeclaration* declaration = client.GetVertexDeclaration(&layout);
    CommandStreamBuffer& queue = *client.GetCommandQueue();
    // The second round uses slightly different values in almost every field, for instance stride
    // 21 after 20, so data left over from the first round would be noticed.
    for (uint32_t matrixAtWordEnd = 0; matrixAtWordEnd < 2; ++matrixAtWordEnd)
    {
        // A command of one id moves the next one by four bytes.
        for (int i = 0; i < 2 && ((((queue.GetWriteOffset() + 3) & ~3u) & 4) != 0) != (matrixAtWordEnd != 0); ++i)
            client.DisableScissor();
        // Rounding the offset up to 4 and testing bit 2 tells which half of an 8-byte word comes
        // next: offset 12 gives true, offset 16 gives false. One DisableScissor flips this, so the
        // loop needs at most one of them.
        ASSERT_EQ(matrixAtWordEnd != 0, ((((queue.GetWriteOffset() + 3) & ~3u) & 4) != 0));
        float world[16];
        for (int i = 0; i < 16; ++i)
            world[i] = (float)(i + 1) + 0.25f * (float)matrixAtWordEnd;
        const VertexStreamSource stream = {vertices, 20 + matrixAtWordEnd};
        DrawBuffersRange range;
        range.topology = 2;
        range.firstIndexByte = 6 + 2 * matrixAtWordEnd;
        range.indexCount = 33;
        range.baseVertex = 4;
        range.firstVertex = 5;
        range.vertexCount = 77;
        ChannelAssigns channels;
        // Bits 0 and 31 and the channel entries 0 and 27 are used so that a mask or table cut
        // short on the way would show.
        channels.inputMask = 0x80000001u;
        channels.channelMask = 3 + matrixAtWordEnd;
        channels.channelForInput[0] = 7;
        channels.channelForInput[27] = 9;
        client.SetWorldMatrix(world);
        client.DrawBuffers(indices, &stream, 1, &range, 1, declaration, channels);
        Sync();
        EXPECT_EQ(0, std::memcmp(world, Real().world, sizeof(world))) << "matrix at word end " << matrixAtWordEnd;
        ASSERT_FALSE(Real().draws.empty());
        const RecordingGfxDevice::DrawCall& draw = Real().draws.back();
        ASSERT_EQ(1u, draw.streams.size());
        ASSERT_EQ(1u, draw.ranges.size());
        // The device is handed its own buffers, which stand behind the client's proxies. Comparing
        // addresses with the ones used above would fail, so only their presence is checked.
        EXPECT_NE(nullptr, draw.indexBuffer);
        EXPECT_NE(nullptr, draw.streams[0].buffer);
        EXPECT_EQ(stream.stride, draw.streams[0].stride);
        EXPECT_EQ(0, std::memcmp(&range, &draw.ranges[0], sizeof(range)));
        EXPECT_TRUE(channels == draw.channels);
        EXPECT_EQ(channels.inputMask, draw.channels.inputMask);
        EXPECT_EQ(9, draw.channels.channelForInput[27]);
    }
    client.DeleteIndexBuffer(indices);
    client.DeleteVertexBuffer(vertices);
}

// A device that keeps one fingerprint per world matrix and draw it is
// given: the matrix's bits, or the draw's buffers and declaration (by the
// order this device made them), stream strides, ranges and channels.
class DrawTraceDevice : public ThreadTestDevice
{
public:
    // Buffers are numbered as they are created. Two devices that get the same sequence of calls
    // give matching buffers the same number, which makes fingerprints comparable although the
    // addresses differ.
    IndexBuffer* CreateIndexBuffer() override { return Numbered(ThreadTestDevice::CreateIndexBuffer()); }
    VertexBuffer* CreateVertexBuffer() override { return Numbered(ThreadTestDevice::CreateVertexBuffer()); }
    // Declarations by the layout's first channel's dimension: opaque
    // pointers, never read.
    VertexDeclaration* GetVertexDeclaration(const void* layout) override
    {
        // The dimension picks one of four slots whose address serves as the declaration. Asking
        // again for the same dimension returns the same pointer and number; layouts that differ
        // elsewhere are not told apart.
        const VertexChannelLayout& channels = *static_cast<const VertexChannelLayout*>(layout);
        return Numbered((VertexDeclaration*)&m_Declarations[channels.channels[kShaderChannelVertex].dimension & 3]);
    }
    void SetWorldMatrix(const float m[16]) override
    {
        // The raw 64 bytes are hashed, not the float values. That separates -0.0 from 0.0 and lets
        // a NaN match itself, which a float comparison would not do.
        Add(1, m, 64);
        std::memcpy(world, m, sizeof(world));
    }
    // Keeps the fingerprint alone and does not pass the draw on to the base, so the draws list
    // stays empty for this device.
    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const ChannelAssigns& channels) override
    {
        // The first four slots hold the two object numbers and the two counts; the rest start at
        // zero. Each stream is packed into one slot, number above stride: buffer 2 with stride 12
        // becomes 0x000000020000000C.
        uint64_t fields[8] = {Number(indexBuffer), Number(declaration), (uint64_t)streamCount, (uint64_t)rangeCount};
        for (int i = 0; i < streamCount && i < 2; ++i)
            fields[4 + i] = Number(streams[i].buffer) << 32 | streams[i].stride;
        // Zeroed first, so a draw with one range always hashes the same bytes in the unused second
        // place. Streams and ranges beyond two do not enter the fingerprint, although their counts
        // do.
        uint8_t bytes[sizeof(fields) + 2 * sizeof(DrawBuffersRange) + sizeof(ChannelAssigns)] = {};
        std::memcpy(bytes, fields, sizeof(fields));
        std::memcpy(bytes + sizeof(fields), ranges,
                    sizeof(DrawBuffersRange) * (size_t)(rangeCount < 2 ? rangeCount : 2));
        std::memcpy(bytes + sizeof(fields) + 2 * sizeof(DrawBuffersRange), &channels, sizeof(channels));
        Add(2, bytes, sizeof(bytes));
    }

    struct Call
    {
        int kind;
        uint64_t fingerprint;
        bool operator==(const Call& other) const { return kind == other.kind && fingerprint == other.fingerprint; }
    };
    // Holds world matrices and draws only, in the order they arrived. Other commands are not
    // traced, so they can be mixed in freely to shift the stream.
    std::vector<Call> trace;

private:
    template <class T>
    T* Numbered(T* object)
    {
        if (object != nullptr && m_Numbers.find(object) == m_Numbers.end())
            m_Numbers[object] = m_Numbers.size() + 1;
        return object;
    }
    // 0 means null and ~0 means a pointer this device never handed out. A client proxy that leaked
    // through to the device would thus change the fingerprint.
    uint64_t Number(const void* object) const
    {
        auto found = m_Numbers.find(object);
        return object == nullptr ? 0 : found != m_Numbers.end() ? found->second : ~0ull;
    }
    void Add(int kind, const void* data, size_t size)
    {
        // Xor then multiply, byte by byte, so the position of a byte counts too. Only equality
        // between two devices matters, and both use this same function.
        uint64_t hash = 1469598103934665603ull;
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ ((const uint8_t*)data)[i]) * 1099511628211ull;
        trace.push_back({kind, hash});
    }
    std::map<const void*, uint64_t> m_Numbers;
    uint64_t m_Declarations[4] = {};
};

GfxDevice* MakeDrawTraceDevice()
{
    return VANTU_NEW(DrawTraceDevice, kMemGfxDevice);
}

// Draws whose buffers, declaration, channels, stream and range change a
// group or several at a time or not at all, with world matrices that keep
// the constant last row or not (a -0.0, a NaN, a 2 there), other commands
// shifting the alignment, draws of two streams or two ranges between them,
// and more of them than the ring holds: the render thread hands the device
// the same calls, field for field, as the direct device gets. The first draw
// is all zeros, as both sides' memory of the last draw starts.
void DrawChangingRun(GfxDevice& device)
{
    IndexBuffer* indices[3];
    VertexBuffer* vertices[3];
    for (int i = 0; i < 3; ++i)
    {
        indices[i] = device.CreateIndexBuffer();
        vertices[i] = device.CreateVertexBuffer();
    }
    // Entry 0 stays null, so a draw without a declaration is among the choices.
    VertexDeclaration* declarations[3] = {nullptr};
    for (int i = 1; i < 3; ++i)
    {
        VertexChannelLayout layout = {};
        layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, (uint8_t)i};
        declarations[i] = device.GetVertexDeclaration(&layout);
    }
    ChannelAssigns channelSets[3];
    // The default constructor does not give an all-zero object, since unset channel entries hold
    // 0xff. The first draw needs real zeros, hence the memset.
    std::memset((void*)&channelSets[0], 0, sizeof(ChannelAssigns));
    channelSets[1].inputMask = 0x80000001u;
    channelSets[1].channelForInput[27] = 9;
    channelSets[2].channelMask = 3;
    channelSets[2].channelForInput[9] = 4;
    const float oneBits = 1.0f;
    // The values are copied from their bit patterns, so both runs use exactly this NaN and this
    // negative zero.
    uint32_t nanBits = 0x7fc00001u, negativeZeroBits = 0x80000000u;
    float nan, negativeZero;
    std::memcpy(&nan, &nanBits, 4);
    std::memcpy(&negativeZero, &negativeZeroBits, 4);

    device.BeginFrame();
    VertexStreamSource stream = {nullptr, 0};
    DrawBuffersRange range;
    range.topology = 0;
    IndexBuffer* indexBuffer = nullptr;
    VertexDeclaration* declaration = nullptr;
    const ChannelAssigns* channels = &channelSets[0];
    // A fixed seed makes the direct run and the client run issue the same sequence. Each call to
    // next moves the state, so both runs must also reach the same calls in the same order.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t limit)
    {
        // The state wraps at 32 bits. The lowest bits of such a generator repeat after very few
        // steps, so eight of them are shifted out before the remainder is taken.
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % limit;
    };
    for (int i = 0; i < 150000; ++i)
    {
        // Each of the low five bits lets one group change. The values 0 and 32 set none of them,
        // so about one draw in 32 repeats all fields of the one before. The first pass uses 0
        // without calling next, which leaves the initial zeros in place.
        const uint32_t change = i == 0 ? 0 : next(64);
        if (change & 1)
            indexBuffer = next(4) == 0 ? nullptr : indices[next(3)];
        if (change & 2)
            declaration = declarations[next(3)];
        if (change & 4)
            channels = &channelSets[next(3)];
        // Elements in braces are evaluated from left to right, so the random numbers are used up
        // in a fixed order here; function arguments would not guarantee that.
        if (change & 8)
            stream = {next(4) == 0 ? nullptr : vertices[next(3)], next(64)};
        if (change & 16)
        {
            range.firstIndexByte = next(1000);
            range.indexCount = next(1000);
            range.baseVertex = next(3);
        }
        if (next(3) == 0)
        {
            float world[16];
            // Steps of 0.125 from -125 to 125: next gives 0 to 2000, and 2000 * 0.125 - 125 is
            // 125. All of these are exact in a float.
            for (int m = 0; m < 16; ++m)
                world[m] = (float)(int)next(2001) * 0.125f - 125.0f;
            // Three of the six choices are the plain 0, 0, 0, 1, so about half of the matrices
            // keep the constant row. The others differ from it by a sign bit, by a NaN or by
            // value, the first of which a float comparison would miss.
            const float lastRow[][4] = {{0, 0, 0, oneBits},   {0, 0, 0, oneBits},
                                        {0, 0, 0, oneBits},   {negativeZero, 0, 0, oneBits},
                                        {0, nan, 0, oneBits}, {0, 0, 0, 2}};
            const float* row = lastRow[next(6)];
            for (int r = 0; r < 4; ++r)
                world[3 + 4 * r] = row[r];
            // Clearing the low two bits gives element 0, 4, 8 or 12. Those lie outside the last
            // row, which occupies 3, 7, 11 and 15, so a -0.0 is also tried where it must not
            // affect how that row is treated.
            if (next(5) == 0)
                world[next(16) & ~3u] = negativeZero;
            device.SetWorldMatrix(world);
        }
        if (next(7) == 0)
            device.DisableScissor();
        if (next(50) == 0)
        {
            const VertexStreamSource two[2] = {stream, {vertices[0], 4}};
            const DrawBuffersRange ranges[2] = {range, DrawBuffersRange()};
            // An odd i gives two streams and one range, an even i one stream and two ranges. The
            // ordinary draw that follows repeats the current fields, so it also checks what is
            // remembered across a draw of another shape.
            device.DrawBuffers(indexBuffer, two, 1 + (i & 1), ranges, 2 - (i & 1), declaration, *channels);
        }
        device.DrawBuffers(indexBuffer, &stream, 1, &range, 1, declaration, *channels);
    }
    device.EndFrame();
    device.PresentFrame();
    for (int i = 0; i < 3; ++i)
    {
        device.DeleteIndexBuffer(indices[i]);
        device.DeleteVertexBuffer(vertices[i]);
    }
}

TEST_F(GfxDeviceThreaded, DrawsWithChangingAndRepeatedFieldsReachTheDeviceAsTheyDoDirectly)
{
    // Made on the stack and called without any client, so its trace is the reference for the same
    // sequence of calls.
    DrawTraceDevice direct;
    DrawChangingRun(direct);

    // Replaces the factory that SetUp registered and must come before Make. It is also what makes
    // the cast to DrawTraceDevice below valid.
    SetRealGfxDeviceFactory(kTestKind, MakeDrawTraceDevice);
    GfxDeviceClient& client = Make(kGfxCreateRenderThread);
    DrawChangingRun(client);
    Sync();
    const std::vector<DrawTraceDevice::Call>& trace = static_cast<DrawTraceDevice&>(Real()).trace;
    ASSERT_EQ(direct.trace.size(), trace.size());
    // Stops at the first mismatch, which is the useful one, as later calls may differ merely
    // because of it. The message is evaluated only on failure, when firstDifference is below the
    // size, so its index is in range.
    size_t firstDifference = 0;
    while (firstDifference < trace.size() && trace[firstDifference] == direct.trace[firstDifference])
        ++firstDifference;
    EXPECT_EQ(trace.size(), firstDifference)
        << "call " << firstDifference << " differs (kind " << trace[firstDifference].kind << ")";
}

// More draws than the ring holds, of changing sizes and alignments: the
// ones that meet the end of a lap are written piece by piece, the rest at
// once, and every one reaches the device as it was drawn.
TEST_F(GfxDeviceThreaded, DrawsPastTheRingEndArriveIntact)
{
    GfxDeviceClient& client = Make(kGfxCreateRenderThread);
    const int kDraws = 80000;
    const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < kDraws; ++i)
    {
        VertexStreamSource streams[3] = {};
        DrawBuffersRange ranges[2] = {};
        // The loop index is written into strides and counts so that each draw can be recognised.
        // For i = 5 the call has three streams with strides 5, 6 and 7 and two ranges with
        // indexCount 5.
        for (int s = 0; s < 3; ++s)
            streams[s].stride = (uint32_t)(i + s);
        for (int r = 0; r < 2; ++r)
        {
            ranges[r].indexCount = (uint32_t)i;
            ranges[r].firstVertex = (uint32_t)r;
        }
        if (i % 3 == 0)
            client.DisableScissor();
        if (i % 5 == 0)
            client.SetWorldMatrix(world);
        client.DrawBuffers(nullptr, streams, 1 + i % 3, ranges, 1 + i % 2, nullptr, ChannelAssigns());
    }
    Sync();
    const std::vector<RecordingGfxDevice::DrawCall>& draws = Real().draws;
    ASSERT_EQ((size_t)kDraws, draws.size());
    // Mismatches are counted rather than reported one by one, since one lost step could otherwise
    // print tens of thousands of failures.
    int wrong = 0;
    for (int i = 0; i < kDraws; ++i)
    {
        const RecordingGfxDevice::DrawCall& call = draws[(size_t)i];
        // The sizes are checked first, and ok guards both loops below, so a draw of the wrong
        // shape is counted once and not compared field by field.
        bool ok = call.streams.size() == (size_t)(1 + i % 3) && call.ranges.size() == (size_t)(1 + i % 2);
        for (size_t s = 0; ok && s < call.streams.size(); ++s)
            ok = call.streams[s].stride == (uint32_t)(i + (int)s) && call.streams[s].buffer == nullptr;
        for (size_t r = 0; ok && r < call.ranges.size(); ++r)
            ok = call.ranges[r].indexCount == (uint32_t)i && call.ranges[r].firstVertex == (uint32_t)r;
        wrong += ok ? 0 : 1;
    }
    EXPECT_EQ(0, wrong);
}

// The reader of a worker without a thread, over a small ring written and
// read by the test itself.
class GfxDeviceThreadedWorker : public GfxDeviceThreaded
{
protected:
    void SetUp() override
    {
        GfxDeviceThreaded::SetUp();
        // 64 bytes are few enough to work out offsets by hand and to reach the end of the ring
        // with a single command.
        m_Stream.Create(kCommandStreamThreaded, 64);
        m_Worker = VANTU_NEW(GfxDeviceWorker, kMemGfxThread, 4, &m_Stream);
        // The worker gets its device through the factory registered by the base SetUp. No thread
        // is started, so nothing is read until a test calls RunCommand.
        ASSERT_NE(nullptr, m_Worker->Startup(kTestKind, false, 0));
        m_Device = static_cast<ThreadTestDevice*>(m_Worker->GetRealDevice());
    }
    void TearDown() override
    {
        // The worker goes first: it uses the stream, a member that lives until the fixture is
        // destroyed. No client was made, so the base TearDown has none to delete.
        VANTU_DELETE(m_Worker, kMemGfxThread);
        GfxDeviceThreaded::TearDown();
    }

    CommandStreamBuffer m_Stream;
    GfxDeviceWorker* m_Worker = nullptr;
    ThreadTestDevice* m_Device = nullptr;
};

TEST_F(GfxDeviceThreadedWorker, RecordPassingTheRingEndContinuesAtItsStart)
{
    // 40 bytes written and read, so the next id sits 24 bytes before the end.
    for (int i = 0; i < 10; ++i)
        WriteGfxItem<uint32_t>(m_Stream, kGfxCmd_DisableScissor);
    m_Stream.SubmitWriteData();
    for (int i = 0; i < 10; ++i)
        m_Worker->RunCommand(m_Stream);
    // Gives the 40 bytes back to the writer. Only 24 would be free otherwise, too few for the 32
    // bytes of the next command, and with both sides on one thread nobody could free more while
    // the writer waits.
    m_Stream.ReleaseReadData();

    // The id still fits this lap and its record does not: they are not
    // moved to the next lap together, since the reader takes them apart.
    GfxCmdClear clear = {5, {0, 0, 0, 0}, 1.0f, 0};
    // The id goes to offsets 40 to 43, leaving 20 bytes in this lap. The record takes 28, so it
    // starts again at offset 0, which is what the two comparisons below look for.
    WriteGfxCommand(m_Stream, kGfxCmd_Clear, clear);
    m_Stream.SubmitWriteData();
    const uint8_t* ring = (const uint8_t*)m_Stream.GetBuffer();
    uint32_t id;
    std::memcpy(&id, ring + 40, 4);
    EXPECT_EQ((uint32_t)kGfxCmd_Clear, id);
    EXPECT_EQ(0, std::memcmp(ring, &clear, sizeof(clear)));
    m_Worker->RunCommand(m_Stream);
    EXPECT_EQ("Clear 5", m_Device->calls.back());
}

TEST_F(GfxDeviceThreadedWorker, UndefinedIdIsReportedWithTheLastCommand)
{
    ConsoleCapture console;
    // An undefined id has no known payload, so the reader consumes just its 4 bytes. That keeps
    // the Clear after it readable.
    const uint32_t words[] = {kGfxCmd_DisableScissor, 10002, 99999};
    for (uint32_t word : words)
        WriteGfxItem<uint32_t>(m_Stream, word);
    WriteGfxItem<uint32_t>(m_Stream, kGfxCmd_Clear);
    WriteGfxItem(m_Stream, GfxCmdClear{2, {0, 0, 0, 0}, 1.0f, 0});
    m_Stream.SubmitWriteData();
    for (int i = 0; i < 4; ++i)
        m_Worker->RunCommand(m_Stream);
    std::string text = console.Text();
    // 10029 is the id of DisableScissor. The second message names 10002, so an unhandled id is
    // also remembered as the last command.
    EXPECT_NE(std::string::npos, text.find("Gfx command not handled: 10002 (Last command: 10029)")) << text;
    EXPECT_NE(std::string::npos, text.find("Gfx command not handled: 99999 (Last command: 10002)")) << text;
    EXPECT_EQ("Clear 2", m_Device->calls.back());
    EXPECT_EQ((uint32_t)kGfxCmd_Clear, m_Worker->GetLastCommand());
}

// Draws already published are taken in one step; the step ends at the first
// other command, which still runs, knowing the draw as the one before it,
// or where the published bytes end.
TEST_F(GfxDeviceThreadedWorker, PublishedRunOfDrawsIsTakenInOneStepUpToTheNextCommand)
{
    ConsoleCapture console;
    // A bare draw id is a complete command here: no record follows, and the draw takes its fields
    // from the last one. The undefined id serves as the other command because it leaves a message
    // that names its predecessor.
    const uint32_t words[] = {kGfxCmd_DrawOneStream, kGfxCmd_DrawOneStream, kGfxCmd_DrawOneStream, 99999,
                              kGfxCmd_DrawOneStream};
    for (uint32_t word : words)
        WriteGfxItem<uint32_t>(m_Stream, word);
    m_Stream.SubmitWriteData();
    // Written but not submitted, so the reader must not see it yet. The second step below has to
    // stop at four draws instead of five.
    WriteGfxItem<uint32_t>(m_Stream, kGfxCmd_DrawOneStream);
    m_Worker->RunCommand(m_Stream);
    EXPECT_EQ(3u, m_Device->draws.size());
    EXPECT_NE(std::string::npos, console.Text().find("Gfx command not handled: 99999 (Last command: 10167)"))
        << console.Text();
    // Takes the single draw after the undefined id, where the published bytes end.
    m_Worker->RunCommand(m_Stream);
    EXPECT_EQ(4u, m_Device->draws.size());
    EXPECT_EQ((uint32_t)kGfxCmd_DrawOneStream, m_Worker->GetLastCommand());
    // The draw written after the publication is read once it is published.
    m_Stream.SubmitWriteData();
    m_Worker->RunCommand(m_Stream);
    EXPECT_EQ(5u, m_Device->draws.size());
}

TEST_F(GfxDeviceThreadedWorker, RangeWritePastTheRealBufferIsRefusedAndTheStreamStaysInStep)
{
    // The proxy's real buffer is an 8-byte recording buffer.
    ThreadedVertexBuffer proxy;
    // The test fills in the real buffer itself, because no creation command runs here. It also has
    // to delete that buffer at the end.
    proxy.real = m_Device->CreateVertexBuffer();
    m_Device->UpdateVertexBuffer(proxy.real, 0, 0, 8, nullptr, 0);
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ConsoleCapture console;
    // Offset 4 plus 8 bytes reaches 12 in an 8-byte buffer and is refused; offset 0 fits. The
    // second write lands correctly only if the eight data bytes of the first were read past.
    for (uint64_t offset : {4ull, 0ull})
    {
        WriteGfxItem<uint32_t>(m_Stream, kGfxCmd_WriteVertexBufferRange);
        WriteGfxItem(m_Stream, GfxCmdBufferRange{(uint64_t)(uintptr_t)&proxy, offset, 8});
        WriteGfxBlock(m_Stream, bytes, 8);
        m_Stream.SubmitWriteData();
        m_Worker->RunCommand(m_Stream);
    }
    EXPECT_NE(std::string::npos, console.Text().find("Illegal offset/size in BeginWriteVertices()"));
    auto* real = static_cast<RecordingGfxDevice::RecordingVertexBuffer*>(proxy.real);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), real->bytes);
    // Only the accepted write was begun, so only that one is ended.
    EXPECT_EQ(1u, m_Device->CountCalls("EndVertexBufferWrite"));
    m_Device->DeleteVertexBuffer(proxy.real);
}

// One frame of the kind the scenes draw: state, a buffer pair, a draw and a
// present. Run on the real device directly and through a threaded client,
// the real device must see the same calls and the same geometry.
void DrawScene(GfxDevice& device)
{
    const float color[4] = {0.25f, 0.5f, 0.75f, 1};
    const int viewport[4] = {0, 0, 32, 16};
    device.BeginFrame();
    device.SetViewport(viewport);
    device.Clear(1, color, 1.0f, 0);
    GfxBlendState blend;
    blend.srcBlend = kBlendSrcAlpha;
    device.SetBlendState(device.CreateBlendState(blend), 0.5f);
    const float world[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
    device.SetWorldMatrix(world);
    VertexBuffer* vertices = device.CreateVertexBuffer();
    IndexBuffer* indices = device.CreateIndexBuffer();
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const uint16_t triangle[3] = {0, 1, 2};
    device.UpdateVertexBuffer(vertices, 0, 0, sizeof(positions), positions, 0);
    device.UpdateIndexBuffer(indices, 0, 0, sizeof(triangle), triangle, 0);
    VertexChannelLayout layout = {};
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    VertexDeclaration* declaration = device.GetVertexDeclaration(&layout);
    VertexStreamSource stream = {vertices, 12};
    DrawBuffersRange range;
    range.indexCount = 3;
    range.vertexCount = 3;
    device.DrawBuffers(indices, &stream, 1, &range, 1, declaration, ChannelAssigns());
    device.SetColor(color);
    // The buffers are deleted right after the draw has been issued. Through a threaded client the
    // deletion must therefore stay behind the draw in the stream, or the recorded geometry would
    // be missing.
    device.DeleteIndexBuffer(indices);
    device.DeleteVertexBuffer(vertices);
    device.EndFrame();
    device.PresentFrame();
}

TEST_F(GfxDeviceThreaded, SceneThroughTheRenderThreadMatchesTheDirectDevice)
{
    ThreadTestDevice direct;
    DrawScene(direct);

    GfxDeviceClient& client = Make(kGfxCreateRenderThread);
    DrawScene(client);
    Sync();
    // The creation lines are dropped here as Calls drops them for the client. Ownership lines need
    // no filter, since this device was never handed between threads.
    std::vector<std::string> expected;
    for (const std::string& line : direct.calls)
        if (line.compare(0, 6, "Create") != 0)
            expected.push_back(line);
    EXPECT_EQ(expected, Calls());
    ASSERT_EQ(1u, Real().draws.size());
    // The buffers are gone by now, so these compare the copies the recording device made at the
    // draw.
    EXPECT_EQ(direct.draws[0].indices, Real().draws[0].indices);
    EXPECT_EQ(direct.draws[0].vertices, Real().draws[0].vertices);
    EXPECT_EQ(0, Real().liveVertexBuffers);
    EXPECT_EQ(0, Real().liveIndexBuffers);
    EXPECT_EQ(0, std::memcmp(direct.world, Real().world, sizeof(direct.world)));
}

TEST_F(GfxDeviceThreaded, MirrorsAnswerBeforeTheRenderThreadRuns)
{
    GfxDeviceClient& client = Make(kGfxCreateRenderThread);
    const int viewport[4] = {3, 4, 50, 60};
    client.SetViewport(viewport);
    int read[4];
    client.GetViewport(read);
    EXPECT_EQ(0, std::memcmp(viewport, read, sizeof(read)));

    const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1};
    const float world[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 1, 1, 1};
    client.SetWorldMatrix(world);
    client.SetViewMatrix(view);
    // A new view resets the world matrix.
    EXPECT_EQ(1.0f, client.GetWorldMatrix()[0]);
    client.SetWorldMatrix(world);
    // The world matrix scales by 2 and moves by 1, and the view moves z by -5. The product keeps
    // the 2, has 1 for x, and has 1 - 5 = -4 for z.
    const float* worldView = client.GetWorldViewMatrix();
    EXPECT_EQ(2.0f, worldView[0]);
    EXPECT_EQ(1.0f, worldView[12]);
    EXPECT_EQ(-4.0f, worldView[14]);

    // Asking twice for one description gives one record and one command.
    GfxDepthState depth;
    EXPECT_EQ(client.CreateDepthState(depth), client.CreateDepthState(depth));
    client.SetInvertProjectionMatrix(false);
    Sync();
    EXPECT_EQ(1u, Real().CountCalls("CreateDepthState"));
}

TEST_F(GfxDeviceThreaded, OwnershipTakenMidFrameRunsCallsOnTheMainThread)
{
    GfxDeviceClient& client = Make(kGfxCreateRenderThread);
    GfxDeviceWorker& worker = *client.GetWorker();
    const float color[4] = {1, 1, 1, 1};
    client.BeginFrame();
    client.SetColor(color);
    Sync();
    // Creating the client already logs hand-overs, so the counts are compared with these starting
    // values.
    const size_t releasesBefore = Real().CountCalls("ReleaseThreadOwnership");
    const size_t acquiresBefore = Real().CountCalls("AcquireThreadOwnership");
    EXPECT_TRUE(worker.OwnsDevice());
    EXPECT_NE(CurrentThreadID(), Real().owner);

    // Taken twice on purpose. Ownership nests: the first release below leaves the device here, and
    // only the second one returns it to the render thread.
    EXPECT_TRUE(client.AcquireThreadOwnership());
    EXPECT_TRUE(client.AcquireThreadOwnership());
    EXPECT_FALSE(worker.OwnsDevice());
    EXPECT_FALSE(client.IsSerializing());
    EXPECT_EQ(CurrentThreadID(), Real().owner);
    // Forwarded at once, on this thread.
    client.SetColor(color);
    // Read without a Sync: while this thread owns the device, the call has already run when it
    // returns.
    EXPECT_EQ("SetColor 1 1 1 1", Real().calls.back());
    client.ReleaseThreadOwnership();
    EXPECT_FALSE(worker.OwnsDevice());
    client.ReleaseThreadOwnership();
    EXPECT_TRUE(worker.OwnsDevice());
    EXPECT_TRUE(client.IsSerializing());
    client.EndFrame();
    Sync();
    EXPECT_NE(CurrentThreadID(), Real().owner);
    // Only the outer pair handed the device over: released by the render
    // thread and then by this one, taken by this one and then by it.
    EXPECT_EQ(releasesBefore + 2, Real().CountCalls("ReleaseThreadOwnership"));
    EXPECT_EQ(acquiresBefore + 2, Real().CountCalls("AcquireThreadOwnership"));
}

TEST_F(GfxDeviceThreaded, CpuFencesAndPresentPacing)
{
    GfxDeviceClient& client = Make(kGfxCreateRenderThread);
    GfxDeviceWorker& worker = *client.GetWorker();
    {
        ConsoleCapture console;
        // The next fence has not been inserted, so waiting for it would never end; the client
        // reports it and returns. That refused wait uses up no number, as the first inserted fence
        // is still 1.
        client.WaitOnCPUFence(client.GetNextCPUFence());
        EXPECT_NE(std::string::npos, console.Text().find("CPU fence is invalid or very old!"));
    }
    EXPECT_EQ(1u, client.InsertCPUFence());
    uint32_t second = client.InsertCPUFence();
    EXPECT_EQ(2u, second);
    client.WaitOnCPUFence(second);
    EXPECT_EQ(2, worker.GetCompletedFence());

    // Two presents, then one wait: a second wait or a second signal would
    // hang here or let the next frame start early.
    client.PresentFrame();
    client.PresentFrameForShell(3);
    EXPECT_TRUE(client.IsPresentPending());
    client.BeginFrame();
    EXPECT_FALSE(client.IsPresentPending());
    client.PresentFrame();
    client.BeginFrame();
    Sync();
    // Both kinds of present count as frames: two before the first BeginFrame and one before the
    // second make 3.
    EXPECT_EQ(3, worker.GetPresentedFrame());
    EXPECT_EQ(1u, Real().CountCalls("PresentFrameForShell 3"));
}

TEST_F(GfxDeviceThreaded, DirectClientFencesDoNothing)
{
    GfxDeviceClient& client = Make(0);
    EXPECT_EQ(0u, client.InsertCPUFence());
    // No fence 5 was ever inserted. The call has to return anyway, because a client without a
    // render thread has nothing to wait for.
    client.WaitOnCPUFence(5);
    EXPECT_FALSE(client.IsSerializing());
    EXPECT_FALSE(client.GetWorker()->HasThread());
}

TEST_F(GfxDeviceThreaded, RecordingOnlyClientHasNoRealDevice)
{
    GfxDeviceClient& client = Make(kGfxCreateRecordingOnly);
    EXPECT_EQ(nullptr, client.GetRealDevice());
    EXPECT_EQ(nullptr, client.GetWorker());
    EXPECT_EQ(kGfxRendererNone, client.GetRenderer());
    EXPECT_EQ(1, client.GetMaxBufferedFrames());
    // Calls outside a recording have nowhere to go and do no harm.
    const float color[4] = {1, 0, 0, 1};
    client.Clear(1, color, 1, 0);
    client.FinishRendering();
}

// A display list whose colour comes from a global property: each call plays
// the value the property has then.
TEST_F(GfxDeviceThreaded, DisplayListReplaysTheCurrentGlobalValues)
{
    GfxDeviceClient& client = Make(kGfxCreateRenderThread);
    const int colorId = 920001;
    const int fogColorId = 920002;
    Shadrel::PropertySheet& globals = GetShaderGlobalState().globalProperties;
    globals.SetVector(colorId, Vector4f(0.25f, 0, 0, 1));
    globals.SetVector(fogColorId, Vector4f(0.5f, 0, 0, 1));

    ASSERT_TRUE(client.BeginRecording());
    // Recording the property id instead of a value is what lets a later call look the colour up
    // again. In the fog call below, -1 means that no property supplies that field.
    client.RecordSetColor(colorId, nullptr, nullptr);
    client.RecordEnableFog(1, -1, -1, -1, fogColorId, nullptr, nullptr);
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(client.EndRecording(&list, &GetShaderGlobalState()));
    ASSERT_NE(nullptr, list);

    globals.SetVector(colorId, Vector4f(0.75f, 0, 0, 1));
    globals.SetVector(fogColorId, Vector4f(0.125f, 0, 0, 1));
    list->Call(&GetShaderGlobalState());
    // The fog mirror shows the colour the call played, at once.
    EXPECT_EQ(0.125f, client.GetFogParams().color[0]);
    // Two calls before the render thread plays either: each plays its own.
    globals.SetVector(colorId, Vector4f(1, 0, 0, 1));
    list->Call(&GetShaderGlobalState());
    Sync();
    // Three pairs of lines for two calls: ending the recording plays the list once with 0.25 and
    // 0.5, the first call plays 0.75 and 0.125, and the second plays 1 with the unchanged fog
    // colour.
    std::vector<std::string> expected = {"SetColor 0.25 0 0 1", "EnableFog 1 0.5 0", "SetColor 0.75 0 0 1",
                                         "EnableFog 1 0.125 0", "SetColor 1 0 0 1",  "EnableFog 1 0.125 0"};
    EXPECT_EQ(expected, Calls());
    list->Release(kMemGfxThread);
}

TEST_F(GfxDeviceThreaded, DisplayListWithFogDisabledClearsTheFogMirror)
{
    GfxDeviceClient& client = Make(0);
    ASSERT_TRUE(client.BeginRecording());
    client.DisableFog();
    GfxDisplayList* withFogOff = nullptr;
    ASSERT_TRUE(client.EndRecording(&withFogOff, nullptr));
    ASSERT_TRUE(client.BeginRecording());
    const float color[4] = {0, 1, 0, 1};
    client.SetColor(color);
    GfxDisplayList* withoutFog = nullptr;
    ASSERT_TRUE(client.EndRecording(&withoutFog, nullptr));

    GfxFogParams fog;
    fog.mode = 2;
    // Fog is switched on only after both recordings have ended, because ending the first one plays
    // its DisableFog and would clear the mirror again.
    client.EnableFog(fog);
    withoutFog->Call(nullptr);
    EXPECT_EQ(2, client.GetFogParams().mode);
    withFogOff->Call(nullptr);
    EXPECT_EQ(0, client.GetFogParams().mode);
    // A direct client plays lists on this thread at once.
    EXPECT_EQ(2u, Real().CountCalls("DisableFog"));
    withFogOff->Release(kMemGfxThread);
    withoutFog->Release(kMemGfxThread);
}

TEST_F(GfxDeviceThreaded, FailedRecordingPlaysOnceAndHandsOutNoList)
{
    GfxDeviceClient& client = Make(kGfxCreateRenderThread);
    ASSERT_TRUE(client.BeginRecording());
    const float color[4] = {0, 0, 1, 1};
    client.SetColor(color);
    // Creating combiners cannot be part of a display list, so this makes the recording fail while
    // the colour before it must still reach the device.
    TextureCombinersHandle* combiners = client.CreateTextureCombiners(0, nullptr, nullptr, false, false);
    // Starts as a non-null dummy, so the check below proves that a failed EndRecording writes null
    // and does not merely leave the variable alone.
    GfxDisplayList* list = reinterpret_cast<GfxDisplayList*>(1);
    EXPECT_FALSE(client.EndRecording(&list, nullptr));
    EXPECT_EQ(nullptr, list);
    Sync();
    EXPECT_EQ(1u, Real().CountCalls("SetColor 0 0 1 1"));
    client.DeleteTextureCombiners(&combiners);
    EXPECT_EQ(nullptr, combiners);
}

// A sheet with a texture that has its own scale and offset and a float, and
// two stages: one reading the texture with a colour of literals and the
// float, one reading a global vector as its whole colour.
struct CombinerScene
{
    const int textureId = 920011;
    const int floatId = 920012;
    const int vectorId = 920013;
    Shadrel::PropertySheet sheet;
    TextureCombinerDescription stages[2];

    CombinerScene()
    {
        TextureBindingSource texture;
        texture.textureID = 77;
        sheet.SetTextureWithScaleOffset(textureId, &texture, 2, 3, 0.25f, 0.5f);
        sheet.SetFloat(floatId, 0.75f);
        // This sheet is global and outlives a test. Setting the vector in the constructor gives
        // each scene the same start even after another test has changed it.
        GetShaderGlobalState().globalProperties.SetVector(vectorId, Vector4f(0.1f, 0.2f, 0.3f, 0.4f));
        for (TextureCombinerDescription& stage : stages)
            stage.textureProperty = textureId;
        // Each component is a value and a property id. With -1 the value itself is used; with
        // floatId the 0 is ignored and the property's 0.75 takes its place. The colour becomes
        // 0.5, 0.75, 1, 0.25.
        stages[0].color[0] = {0.5f, -1};
        stages[0].color[1] = {0, floatId};
        stages[0].color[2] = {1, -1};
        stages[0].color[3] = {0.25f, -1};
        stages[1].colorVectorProperty = vectorId;
    }
};

TEST_F(GfxDeviceThreaded, CombinerTexturesAndColoursAreResolvedBeforeTheRenderThread)
{
    GfxDeviceClient& client = Make(kGfxCreateRenderThread);
    CombinerScene scene;
    TextureCombinersHandle* combiners = client.CreateTextureCombiners(2, scene.stages, &scene.sheet, false, false);
    ASSERT_NE(nullptr, combiners);
    client.SetTextureCombiners(combiners, &scene.sheet, &GetShaderGlobalState());
    // The render thread plays after the sheet has changed: it must not matter.
    scene.sheet.SetFloat(scene.floatId, 0);
    Sync();
    const std::vector<std::string> expected = {"Combiner 0 texture 77 dim 2 st 2 3 0.25 0.5 color 0.5 0.75 1 0.25",
                                               "Combiner 1 texture 77 dim 2 st 2 3 0.25 0.5 color 0.1 0.2 0.3 0.4"};
    EXPECT_EQ(expected, Calls());
    client.DeleteTextureCombiners(&combiners);
}

TEST_F(GfxDeviceThreaded, RecordedCombinersReplayTheCurrentGlobalColour)
{
    GfxDeviceClient& client = Make(kGfxCreateRenderThread);
    CombinerScene scene;
    TextureCombinersHandle* combiners = client.CreateTextureCombiners(2, scene.stages, &scene.sheet, false, false);
    ASSERT_TRUE(client.BeginRecording());
    client.SetTextureCombiners(combiners, &scene.sheet, &GetShaderGlobalState());
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(client.EndRecording(&list, &GetShaderGlobalState()));
    ASSERT_NE(nullptr, list);
    GetShaderGlobalState().globalProperties.SetVector(scene.vectorId, Vector4f(1, 0.5f, 0.25f, 0));
    list->Call(&GetShaderGlobalState());
    Sync();
    const std::vector<std::string> calls = Calls();
    // Two stages played twice, once by EndRecording and once by Call. Entries 1 and 3 are
    // therefore the same stage before and after the global vector changed.
    ASSERT_EQ(4u, calls.size());
    EXPECT_EQ("Combiner 1 texture 77 dim 2 st 2 3 0.25 0.5 color 0.1 0.2 0.3 0.4", calls[1]);
    EXPECT_EQ("Combiner 1 texture 77 dim 2 st 2 3 0.25 0.5 color 1 0.5 0.25 0", calls[3]);
    list->Release(kMemGfxThread);

    // A stage whose texture is set nowhere cannot be patched on replay.
    scene.stages[1].textureProperty = 920019;
    // Created before BeginRecording, since creating combiners during a recording would itself make
    // it fail and hide what is tested here.
    TextureCombinersHandle* unbound = client.CreateTextureCombiners(2, scene.stages, &scene.sheet, false, false);
    ASSERT_TRUE(client.BeginRecording());
    client.SetTextureCombiners(unbound, &scene.sheet, &GetShaderGlobalState());
    EXPECT_FALSE(client.EndRecording(&list, &GetShaderGlobalState()));
    client.DeleteTextureCombiners(&unbound);
    client.DeleteTextureCombiners(&combiners);
}

TEST_F(GfxDeviceThreaded, DynamicVertexChunksCrossTheThreads)
{
    GfxDeviceClient& client = Make(kGfxCreateRenderThread);
    DynamicVBO& vbo = client.GetDynamicVBO();
    VertexChannelLayout layout = {};
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    VertexDeclaration* declaration = client.GetVertexDeclaration(&layout);
    void* vertices = nullptr;
    // An arbitrary non-null address, never read through, which makes any write to the caller's
    // pointer visible.
    uint16_t* untouched = reinterpret_cast<uint16_t*>(8);

    // Without indices the caller's index pointer stays as it was.
    ASSERT_TRUE(vbo.GetChunk(12, 3, 0, kPrimitiveTriangles, &vertices, &untouched));
    EXPECT_EQ(reinterpret_cast<uint16_t*>(8), untouched);
    const float triangle[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::memcpy(vertices, triangle, sizeof(triangle));
    vbo.ReleaseChunk(3, 0);
    vbo.DrawChunk(ChannelAssigns(), declaration);
    // A released chunk stays drawable, so drawing it again gives a second draw without sending the
    // vertices anew.
    vbo.DrawChunk(ChannelAssigns(), declaration);

    // Nothing released: nothing sent, nothing drawn.
    ASSERT_TRUE(vbo.GetChunk(12, 3, 0, kPrimitiveTriangles, &vertices, &untouched));
    vbo.ReleaseChunk(0, 0);
    vbo.DrawChunk(ChannelAssigns(), declaration);
    // Indices asked for and none released: dropped.
    uint16_t* indices = nullptr;
    ASSERT_TRUE(vbo.GetChunk(12, 3, 3, kPrimitiveTriangles, &vertices, &indices));
    vbo.ReleaseChunk(3, 0);
    vbo.DrawChunk(ChannelAssigns(), declaration);
    EXPECT_FALSE(static_cast<ThreadedDynamicVBO&>(vbo).HasDraw());
    EXPECT_EQ(0u, static_cast<ThreadedDynamicVBO&>(vbo).GetVertexCapacity());

    // An indexed chunk takes its indices across.
    ASSERT_TRUE(vbo.GetChunk(12, 3, 3, kPrimitiveTriangles, &vertices, &indices));
    std::memcpy(vertices, triangle, sizeof(triangle));
    const uint16_t order[3] = {2, 0, 1};
    std::memcpy(indices, order, sizeof(order));
    vbo.ReleaseChunk(3, 3);
    vbo.DrawChunk(ChannelAssigns(), declaration);

    // More than the chunk holds is refused and draws nothing.
    for (const auto& counts : {std::pair<uint32_t, uint32_t>{4, 3}, std::pair<uint32_t, uint32_t>{3, 4}})
    {
        ASSERT_TRUE(vbo.GetChunk(12, 3, 3, kPrimitiveTriangles, &vertices, &indices));
        ConsoleCapture console;
        vbo.ReleaseChunk(counts.first, counts.second);
        vbo.DrawChunk(ChannelAssigns(), declaration);
        EXPECT_NE(std::string::npos, console.Text().find(Format("ReleaseChunk of %u vertices and %u indices is "
                                                                "larger than the chunk",
                                                                counts.first, counts.second)))
            << console.Text();
        EXPECT_FALSE(static_cast<ThreadedDynamicVBO&>(vbo).HasDraw());
    }

    Sync();
    // Two draws of the first chunk and one of the indexed chunk. The empty, index-less and
    // oversized releases add nothing, so the indexed draw is number 2.
    ASSERT_EQ(3u, Real().draws.size());
    for (const RecordingGfxDevice::DrawCall& draw : Real().draws)
    {
        ASSERT_EQ(sizeof(triangle), draw.vertices.size());
        EXPECT_EQ(0, std::memcmp(triangle, draw.vertices.data(), sizeof(triangle)));
    }
    EXPECT_TRUE(Real().draws[0].indices.empty());
    EXPECT_EQ((std::vector<uint16_t>{2, 0, 1}), Real().draws[2].indices);
}

TEST_F(GfxDeviceThreaded, BufferProxiesLiveAcrossTheThreads)
{
    GfxDeviceClient& client = Make(kGfxCreateRenderThread);
    VertexBuffer* buffer = client.CreateVertexBuffer();
    client.UpdateVertexBuffer(buffer, 1, 0, 16, nullptr, 0);
    // Offset and size 0: a staging block of the buffer's whole size.
    uint8_t* staging = (uint8_t*)client.BeginVertexBufferWrite(buffer, 0, 0);
    ASSERT_NE(nullptr, staging);
    for (int i = 0; i < 16; ++i)
        staging[i] = (uint8_t)(i + 1);
    client.EndVertexBufferWrite(buffer, 16);
    Sync();
    // The real buffer is filled in by the render thread, so the proxy may be looked into only
    // after the Sync above.
    ThreadedVertexBuffer* proxy = static_cast<ThreadedVertexBuffer*>(buffer);
    ASSERT_NE(nullptr, proxy->real);
    const std::vector<uint8_t>& bytes = static_cast<RecordingGfxDevice::RecordingVertexBuffer*>(proxy->real)->bytes;
    ASSERT_EQ(16u, bytes.size());
    EXPECT_EQ(16, bytes[15]);
    EXPECT_EQ(nullptr, proxy->staging);
    client.DeleteVertexBuffer(buffer);
    Sync();
    EXPECT_EQ(0, Real().liveVertexBuffers);
}

TEST_F(GfxDeviceThreaded, GpuProgramIsDestroyedAfterTheCommandsBeforeIt)
{
    GfxDeviceClient& client = Make(kGfxCreateRenderThread);
    struct TestProgram : GpuProgram
    {
        void ApplyGpuProgram(const GpuProgramParameters&, const uint8_t*) override {}
    };
    // Ownership passes to DestroyGpuProgram, so the test does not free the program itself.
    GpuProgram* program = VANTU_NEW(TestProgram, kMemGfxDevice);
    const float color[4] = {1, 0, 0, 1};
    client.SetColor(color);
    client.DestroyGpuProgram(program);
    Sync();
    std::vector<std::string> calls = Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ("SetColor 1 0 0 1", calls[calls.size() - 2]);
    EXPECT_EQ("DestroyGpuProgram", calls.back());
}

// A block of exactly half the ring is copied into it; one byte more is
// streamed through the scratch array in chunks.
TEST_F(GfxDeviceThreaded, TextureUploadsAboveHalfTheRingAreStreamed)
{
    GfxDeviceClient& client = Make(kGfxCreateRenderThread);
    const uint8_t* ring = (const uint8_t*)client.GetCommandQueue()->GetBuffer();
    const int half = kGfxCommandStreamSize / 2;
    std::vector<uint8_t> data(half + 70001);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (uint8_t)(i * 7);
    // At half the ring a block is still copied whole; above it, streamed. A
    // shorter streamed block after a longer one in the same frame reuses the
    // render thread's storage and must not pick up the longer one's tail.
    const int sizes[] = {half, half + 1, half + 70001, half + 3};
    // The last block starts 5 bytes into the data, so its bytes differ from the earlier ones at
    // the same positions. It ends at half + 8, well inside the array.
    const int offsets[] = {0, 0, 0, 5};
    const int count = (int)(sizeof(sizes) / sizeof(sizes[0]));
    uint32_t expected[count] = {};
    for (int pass = 0; pass < count; ++pass)
    {
        const uint8_t* source = data.data() + offsets[pass];
        for (int i = 0; i < sizes[pass]; ++i)
            expected[pass] = expected[pass] * 31 + source[i];
        client.UploadTexture2D(10 + pass, 2, source, sizes[pass], 64, 64, 4, 1, 0, 0, 0);
    }
    Sync();
    ASSERT_EQ((size_t)count, Real().uploads.size());
    for (int pass = 0; pass < count; ++pass)
    {
        const ThreadTestDevice::Upload& upload = Real().uploads[pass];
        EXPECT_EQ(sizes[pass], upload.size) << pass;
        EXPECT_EQ(expected[pass], upload.checksum) << pass;
        // Only the first block is seen at an address within the ring; the streamed ones must
        // arrive from storage outside it.
        EXPECT_EQ(pass == 0, upload.data >= ring && upload.data < ring + kGfxCommandStreamSize) << pass;
    }
}

// A device that takes a streamed texture's data piece by piece reads it in
// the ring itself, in the writer's chunks; what it leaves is gathered for it
// or passed over, and the commands after the upload read on in step.
TEST_F(GfxDeviceThreaded, StreamedTextureDataReachesTheDeviceInTheRingsChunks)
{
    GfxDeviceClient& client = Make(kGfxCreateRenderThread);
    // Not a multiple of the chunk size nor of 4: the last piece is short and padded.
    const int size = kGfxCommandStreamSize / 2 + 70001;
    // Rounds up so that the short last piece counts: with a chunk size of 4, 9 bytes would give (9
    // + 3) / 4 = 3.
    const int chunkCount = (size + kGfxStreamingChunkSize - 1) / kGfxStreamingChunkSize;
    std::vector<uint8_t> data((size_t)size);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (uint8_t)(i * 13 + (i >> 12));
    struct Case
    {
        int piecesTaken;
        bool skipRest;
    };
    // The first case asks for more pieces than exist, so a null piece has to end the loop. The
    // others stop early and either gather or skip the rest, including with no piece taken at all.
    const Case cases[] = {{chunkCount + 5, false}, {3, false}, {0, false}, {5, true}, {0, true}};
    Real().ring = (const uint8_t*)client.GetCommandQueue()->GetBuffer();
    for (const Case& c : cases)
    {
        // Safe to change here because the Sync at the end of the previous round left no upload
        // running.
        Real().piecesTaken = c.piecesTaken;
        Real().skipRest = c.skipRest;
        client.UploadTexture2D(7, 2, data.data(), size, 64, 64, 4, 1, 0, 0, 0);
        const float color[4] = {0.5f, 0, 0, 1};
        client.SetColor(color);
        Sync();
        ASSERT_EQ(1u, Real().streamedUploads.size()) << c.piecesTaken;
        const ThreadTestDevice::StreamedUpload upload = Real().streamedUploads[0];
        Real().streamedUploads.clear();
        const int taken = c.piecesTaken < chunkCount ? c.piecesTaken : chunkCount;
        EXPECT_EQ(taken, upload.pieces) << c.piecesTaken;
        EXPECT_EQ(0, upload.piecesOutsideRing) << c.piecesTaken;
        // With the rest skipped, the pieces taken all come before the short last one, so each
        // counts as a full chunk. Otherwise the device has read the whole block.
        const size_t read = c.skipRest ? (size_t)taken * kGfxStreamingChunkSize : (size_t)size;
        ASSERT_EQ(read, upload.bytes) << c.piecesTaken;
        uint32_t expected = 0;
        for (size_t i = 0; i < read; ++i)
            expected = expected * 31 + data[i];
        EXPECT_EQ(expected, upload.checksum) << c.piecesTaken;
        std::vector<std::string> calls = Calls();
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ("UploadTexture2DStreamed 7", calls[calls.size() - 2]);
        EXPECT_EQ("SetColor 0.5 0 0 1", calls.back());
    }
    EXPECT_TRUE(Real().uploads.empty());
}

// A vertex buffer write above half the ring streams straight into the
// buffer's storage; a write the device refuses is read past.
TEST_F(GfxDeviceThreaded, StreamedBufferWritesGoStraightIntoTheBuffer)
{
    GfxDeviceClient& client = Make(kGfxCreateRenderThread);
    const size_t size = kGfxCommandStreamSize / 2 + 4099;
    VertexBuffer* buffer = client.CreateVertexBuffer();
    client.UpdateVertexBuffer(buffer, 1, 0, size, nullptr, 0);
    for (int pass = 0; pass < 2; ++pass)
    {
        // The render thread reads refuseWrites while it handles a write, so everything sent
        // earlier must have run before the flag changes.
        Sync();
        Real().refuseWrites = pass == 1;
        uint8_t* staging = (uint8_t*)client.BeginVertexBufferWrite(buffer, 0, 0);
        ASSERT_NE(nullptr, staging);
        for (size_t i = 0; i < size; ++i)
            staging[i] = (uint8_t)(i * 7 + pass);
        client.EndVertexBufferWrite(buffer, size);
        const float color[4] = {0.25f, 0, 0, 1};
        client.SetColor(color);
        Sync();
        // If the reader had not passed over exactly the refused data, this colour would not be
        // read as the next command.
        EXPECT_EQ("SetColor 0.25 0 0 1", Calls().back()) << pass;
        const std::vector<uint8_t>& bytes =
            static_cast<RecordingGfxDevice::RecordingVertexBuffer*>(static_cast<ThreadedVertexBuffer*>(buffer)->real)
                ->bytes;
        ASSERT_EQ(size, bytes.size());
        // The refused second write leaves the first one's bytes.
        for (size_t i = 0; i < size; ++i)
            ASSERT_EQ((uint8_t)(i * 7), bytes[i]) << pass << " at " << i;
    }
    client.DeleteVertexBuffer(buffer);
}

TEST_F(GfxDeviceThreaded, CallsThatWouldBlockForeverAreRefused)
{
    {
        ConsoleCapture console;
        // The two flags contradict each other, so no client comes into being and there is nothing
        // to delete.
        EXPECT_EQ(nullptr, CreateClientGfxDevice(kTestKind, kGfxCreateRenderThread | kGfxCreateNoRenderThread));
        EXPECT_NE(std::string::npos,
                  console.Text().find("GfxDevice: a threaded device client needs its render thread"));
    }
    GfxDeviceClient& client = Make(kGfxCreateRenderThread);
    // Leaves a present to be waited for, so that BeginFrame has a real reason to wait when it is
    // called during the recording.
    client.PresentFrame();
    ASSERT_TRUE(client.BeginRecording());
    ConsoleCapture console;
    EXPECT_FALSE(client.BeginRecording());
    client.FinishRendering();
    EXPECT_FALSE(client.AcquireThreadOwnership());
    // The present before the recording is still waited for afterwards.
    client.BeginFrame();
    EXPECT_TRUE(client.IsPresentPending());
    std::string text = console.Text();
    EXPECT_NE(std::string::npos, text.find("BeginFrame cannot wait for the render thread"));
    EXPECT_NE(std::string::npos, text.find("BeginRecording: a display list is already being recorded"));
    EXPECT_NE(std::string::npos,
              text.find("FinishRendering cannot wait for the render thread while a display list is being recorded"));
    EXPECT_NE(std::string::npos, text.find("AcquireThreadOwnership cannot wait for the render thread"));
    GfxDisplayList* list = nullptr;
    EXPECT_TRUE(client.EndRecording(&list, nullptr));
    list->Release(kMemGfxThread);
    // After the recording the same calls go through.
    client.BeginFrame();
    EXPECT_FALSE(client.IsPresentPending());
    client.FinishRendering();
    EXPECT_TRUE(client.AcquireThreadOwnership());
    client.ReleaseThreadOwnership();
}

TEST_F(GfxDeviceThreaded, OversizedPayloadsAreRefused)
{
    GfxDeviceClient& client = Make(kGfxCreateRenderThread);
    ConsoleCapture console;
    // The ranges alone fill the ring to within less than one range, so the id and the record
    // cannot fit beside them. Refusing is the only way out, as the writer would wait for room that
    // never comes.
    std::vector<DrawBuffersRange> ranges(kGfxCommandStreamSize / sizeof(DrawBuffersRange));
    client.DrawBuffers(nullptr, nullptr, 0, ranges.data(), (int)ranges.size(), nullptr, ChannelAssigns());
    EXPECT_NE(std::string::npos, console.Text().find("does not fit the command stream"));
    // Make overwrites the client pointer, so the first client has to go before the second is made.
    DestroyClient();

    GfxDeviceClient& direct = Make(0);
    // One more than the limit of 16; the handles must then stay null.
    std::vector<uint32_t> sizes(17, 16);
    std::vector<ConstantBufferHandle*> handles(17, nullptr);
    direct.CreateComputeConstantBuffers(17, sizes.data(), handles.data());
    EXPECT_NE(
        std::string::npos,
        console.Text().find("CreateComputeConstantBuffers: 17 constant buffers passed, at most 16 are supported"));
    EXPECT_EQ(nullptr, handles[0]);
    Sync();
    EXPECT_TRUE(Real().draws.empty());
}

TEST_F(GfxDeviceThreaded, DisplayListsNestedDeeperThanTheStackAreRefused)
{
    GfxDeviceClient& client = Make(0);
    GfxDisplayList* inner = nullptr;
    ASSERT_TRUE(client.BeginRecording());
    client.DisableScissor();
    ASSERT_TRUE(client.EndRecording(&inner, nullptr));
    // Each list calls the previous one: five levels deep.
    std::vector<GfxDisplayList*> lists = {inner};
    ConsoleCapture console;
    for (int depth = 1; depth < 5; ++depth)
    {
        ASSERT_TRUE(client.BeginRecording());
        // During a recording this stores the call in the new list. The lists before it are played
        // when the recording ends.
        static_cast<ThreadedDisplayList*>(lists.back())->CallOn(client, nullptr);
        GfxDisplayList* outer = nullptr;
        ASSERT_TRUE(client.EndRecording(&outer, nullptr));
        lists.push_back(outer);
    }
    EXPECT_NE(std::string::npos,
              console.Text().find("Display list calls nested deeper than 4 lists are not supported"));
    // The refused call must undo its bookkeeping too; a depth left above 0 would reduce the
    // nesting allowed to later lists.
    EXPECT_EQ(0, client.GetWorker()->GetDisplayListDepth());
    // Nothing plays any more at this point, so the inner lists may be released before the outer
    // ones that call them.
    for (GfxDisplayList* list : lists)
        list->Release(kMemGfxThread);
}
}  // namespace
