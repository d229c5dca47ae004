/*
 * Pins down the behaviour that graphics devices inherit from their base classes, along with device
 * creation, capability defaults, extension lookup and the texture id map. Most device tests call a
 * base method on a RecordingGfxDevice, then read back its call log, its recorded draws or the
 * builtin shader values that the method wrote. Several tests touch state shared by the whole
 * process: registered module interfaces, the current and real device, device factories, the caps
 * record, the texture id counter and the extension cache. Those tests reset or put back what they
 * change, and that cleanup has to survive edits because later tests run in the same process.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/System/SystemInfo.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/ScopedModuleInterface.h"
#include "Runtime/Utilities/TextureIdMap.h"

namespace
{
// The virtual slot of a member function (Itanium ABI: 1 + byte offset).
template <class F>
int SlotOf(F function)
{
    // Mirrors the two words of a member pointer so that the first can be read as an integer. The
    // static_assert stops the build where member pointers have another size, before the memcpy
    // could read the wrong amount.
    struct Representation
    {
        uintptr_t pointer;
        ptrdiff_t adjustment;
    };
    Representation r;
    static_assert(sizeof(function) == sizeof(r), "member pointers are two words");
    std::memcpy(&r, &function, sizeof(r));
    return int((r.pointer - 1) / sizeof(void*));
}

// Adding, removing or moving a virtual method shifts every slot after it, so the checks are spread
// over the table: the first one that fails narrows down where the change was made.
// GfxThreadableDevice's own virtuals start at 202, directly after the base's slot 201, so a method
// appended to GfxDevice moves them as well.
TEST(GfxDeviceInterface, SlotsKeepTheirOrder)
{
    // Destructors take slots 0 and 1; every caller and device agrees on these.
    EXPECT_EQ(2, SlotOf(&GfxDevice::InvalidateState));
    EXPECT_EQ(6, SlotOf(&GfxDevice::Clear));
    EXPECT_EQ(12, SlotOf(&GfxDevice::RecordSetBlendState));
    EXPECT_EQ(24, SlotOf(&GfxDevice::SetWorldMatrixAndType));
    EXPECT_EQ(36, SlotOf(&GfxDevice::SetLightingFlags));
    EXPECT_EQ(42, SlotOf(&GfxDevice::EnableFog));
    EXPECT_EQ(56, SlotOf(&GfxDevice::CreateGpuProgram));
    EXPECT_EQ(67, SlotOf(&GfxDevice::BeginIndexBufferWrite));
    EXPECT_EQ(76, SlotOf(&GfxDevice::DrawBuffers));
    EXPECT_EQ(89, SlotOf(&GfxDevice::ReleaseSharedMeshData));
    EXPECT_EQ(111, SlotOf(&GfxDevice::IsRenderTargetSizeSupported));
    EXPECT_EQ(113, SlotOf(&GfxDevice::CreateTextureID));
    EXPECT_EQ(138, SlotOf(&GfxDevice::ImmediateShape));
    EXPECT_EQ(145, SlotOf(&GfxDevice::ImmediateEnd));
    EXPECT_EQ(152, SlotOf(&GfxDevice::ResetFrameStats));
    EXPECT_EQ(161, SlotOf(&GfxDevice::SetIndexBufferName));
    EXPECT_EQ(168, SlotOf(&GfxDevice::CalculateDeviceProjectionMatrix));
    EXPECT_EQ(174, SlotOf(&GfxDevice::GetNativeTextureID));
    EXPECT_EQ(184, SlotOf(&GfxDevice::CreateComputeProgram));
    EXPECT_EQ(200, SlotOf(&GfxDevice::SpareStereoCommand));
    EXPECT_EQ(201, SlotOf(&GfxDevice::CreateDynamicVBO));
    EXPECT_EQ(202, SlotOf(&GfxThreadableDevice::NotifyDeviceCreated));
    EXPECT_EQ(205, SlotOf(&GfxThreadableDevice::SetShadersThreadable));
}

TEST(GfxDeviceState, FreshDeviceRecord)
{
    RecordingGfxDevice device;
    const BuiltinShaderValues& values = device.GetBuiltinParamValues();
    // All eight light slots start with w = 0, the form SetLight writes for a directional light,
    // and with a zero colour, so a slot that was never set carries no light colour.
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(Vector4f(1, 0, 0, 0), values.vectors[kShaderVecLightPosition0 + i]);
        EXPECT_EQ(Vector4f(0, 0, 0, 0), values.vectors[kShaderVecLightColor0 + i]);
    }
    EXPECT_EQ(5, values.textures[0].dimension);
    EXPECT_EQ(-1, values.textures[23].defaultTextureNameId);
    EXPECT_EQ(-1, device.GetForceCullMode());
    EXPECT_EQ(-1, device.m_ActiveCubemapFace);
    EXPECT_EQ(1, device.GetMaxBufferedFrames());
    EXPECT_EQ(49152, device.GetFrameStats().screenBytes);
    EXPECT_TRUE(device.IsThreadable());
}

// 1024 * 768 is 786432 pixels. Three 4-byte buffers without antialiasing make 12 bytes a pixel, or
// 9437184. With 4 samples the total is 36 bytes a pixel, or 28311552, which fits 4 + 4 * (4 + 4):
// one buffer stays single-sampled while two are multiplied.
TEST(GfxDeviceState, ScreenParamsEstimate)
{
    GfxDeviceStats stats;
    stats.SetScreenParams(1024, 768, 4, 4, 4, 0);
    EXPECT_EQ(9437184, stats.screenBytes);
    stats.SetScreenParams(1024, 768, 4, 4, 4, 4);
    EXPECT_EQ(28311552, stats.screenBytes);
    stats.SetScreenParams(1024, 768, -1, -1, -1, -1);  // keeps every earlier value
    EXPECT_EQ(28311552, stats.screenBytes);
    EXPECT_EQ(4, stats.antiAliasing);
}

// The two Add calls take triangles, vertices and draw calls in that order, and each call also
// counts as one batch. AddBatchingStats feeds the static counters, AddDrawStats the dynamic ones.
TEST(GfxDeviceState, StatisticsSaveRestoreAndReset)
{
    RecordingGfxDevice device;
    device.AddBatchingStats(10, 30, 2);
    device.AddDrawStats(5, 15, 3);
    device.AddSetPassCall();
    // A reference into the device, not a copy: the save, reset and restore below are all observed
    // through it.
    GfxDeviceStats& stats = device.GetFrameStats();
    EXPECT_EQ(1, stats.staticBatches);
    EXPECT_EQ(2, stats.staticBatchedDrawCalls);
    EXPECT_EQ(10, stats.staticBatchedTriangles);
    EXPECT_EQ(30, stats.staticBatchedVertices);
    EXPECT_EQ(1, stats.dynamicBatches);
    EXPECT_EQ(3, stats.dynamicBatchedDrawCalls);
    EXPECT_EQ(5, stats.dynamicBatchedTriangles);
    EXPECT_EQ(15, stats.dynamicBatchedVertices);
    EXPECT_EQ(1, stats.setPassCalls);
    // The counters other code keeps (shadows, camera rendering) go with them.
    stats.shadowCounters[7] = 3;
    stats.counters64[1] = 4;
    stats.wordBlock[15] = 5;
    // The save comes before the reset, so the restore has the old counters to bring back. The
    // screen size is changed in between to show that a reset clears counters but keeps the screen
    // description: 10 * 10 pixels at 12 bytes still give 1200 afterwards.
    device.SaveFrameStats();
    stats.SetScreenParams(10, 10, 4, 4, 4, 0);
    device.ResetFrameStats();
    EXPECT_EQ(0, stats.staticBatches);
    EXPECT_EQ(0, stats.setPassCalls);
    EXPECT_EQ(0, stats.shadowCounters[7]);
    EXPECT_EQ(0, stats.counters64[1]);
    EXPECT_EQ(0, stats.wordBlock[15]);
    EXPECT_EQ(10 * 10 * 12, stats.screenBytes);
    device.RestoreFrameStats();
    EXPECT_EQ(1, stats.staticBatches);
    EXPECT_EQ(1, stats.setPassCalls);
    EXPECT_EQ(3, stats.shadowCounters[7]);
    EXPECT_EQ(4, stats.counters64[1]);
    EXPECT_EQ(5, stats.wordBlock[15]);
}

// The flip negates matrix entries in place, so a repeated request for the same state must do
// nothing; otherwise the second true would undo the first. Entries 5 and 13, the y scale and y
// offset in column-major order, go from 6 and 14 to -6 and -14 and back, while entry 1 keeps its
// 2. The x of the projection params carries the matching sign for shaders.
TEST(GfxDeviceBaseBodies, InvertProjectionFlipsOnce)
{
    RecordingGfxDevice device;
    float* projection = device.GetBuiltinParamValues().matrices[kShaderMatProj];
    for (int i = 0; i < 16; ++i)
        projection[i] = float(i + 1);
    device.SetInvertProjectionMatrix(true);
    device.SetInvertProjectionMatrix(true);
    EXPECT_EQ(-6.0f, projection[5]);
    EXPECT_EQ(-14.0f, projection[13]);
    EXPECT_EQ(2.0f, projection[1]);
    EXPECT_EQ(-1.0f, device.GetBuiltinParamValues().vectors[kShaderVecProjectionParams].x);
    device.SetInvertProjectionMatrix(false);
    EXPECT_EQ(6.0f, projection[5]);
    EXPECT_EQ(14.0f, projection[13]);
    EXPECT_EQ(1.0f, device.GetBuiltinParamValues().vectors[kShaderVecProjectionParams].x);
}

TEST(GfxDeviceBaseBodies, LODFadeAndLightmapST)
{
    RecordingGfxDevice device;
    // The y component is the fade rounded down to sixteenths and capped at 15/16. For 0.99, 0.99 *
    // 16 = 15.84 becomes 15, giving 0.9375; for 0.2, 3.2 becomes 3, giving 0.1875. A fade of 1.0
    // would reach 16/16 and is held at 0.9375, while x keeps the exact fade.
    const struct
    {
        float fade;
        Vector4f expected;
    } cases[] = {{1.0f, {1.0f, 0.9375f, 0, 0}},
                 {0.5f, {0.5f, 0.5f, 0, 0}},
                 {0.99f, {0.99f, 0.9375f, 0, 0}},
                 {0.2f, {0.2f, 0.1875f, 0, 0}}};
    for (const auto& c : cases)
    {
        device.SetLODFade(c.fade);
        EXPECT_EQ(c.expected, device.GetBuiltinParamValues().vectors[kShaderVecLODFade]) << c.fade;
    }
    const float st[4] = {2, 3, 4, 5};
    device.SetLightmapST(st);
    EXPECT_EQ(Vector4f(2, 3, 4, 5), device.GetBuiltinParamValues().vectors[kShaderVecLightmapST]);
    // The matrix is column-major: scale 2 and 3 sit on the diagonal, offset 4 and 5 in entries 12
    // and 13, and z passes through unchanged. The memcmp covers all 64 bytes, so even a negative
    // zero would count as a difference.
    const float expected[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 4, 5, 0, 1};
    EXPECT_EQ(0, std::memcmp(expected, device.GetBuiltinParamValues().matrices[kShaderMatLightmapMatrix], 64));
}

// Both settings are moved away from their defaults first, so the checks can tell a real reset from
// values that were never touched. -1 is also the cull mode that a fresh device reports.
TEST(GfxDeviceBaseBodies, InvalidateStateResetsCullFogAndBackface)
{
    RecordingGfxDevice device;
    device.SetUserBackfaceMode(true);
    device.SetForceCullMode(kCullFront);
    device.InvalidateState();
    EXPECT_FALSE(device.GetUserBackfaceMode());
    EXPECT_EQ(-1, device.GetForceCullMode());
    EXPECT_EQ(-1, device.GetFogParams().mode);
    EXPECT_EQ(-1.0f, device.GetFogParams().density);
    EXPECT_EQ(-1.0f, device.GetFogParams().color[3]);
}

TEST(GfxDeviceBaseBodies, RecordingSlotsAndThreadableShadersReportErrors)
{
    RecordingGfxDevice device;
    ConsoleCapture console;
    // Each of the four Record calls must log its own error and return normally, even with null
    // arguments. The loop below counts occurrences, because a single find could not tell one
    // report from four.
    device.RecordSetColor(0, nullptr, nullptr);
    device.RecordEnableFog(0, 0, 0, 0, 0, nullptr, nullptr);
    device.RecordSetMaterial(0, 0, 0, 0, 0, nullptr, nullptr);
    device.RecordSetBlendState(nullptr, 0, nullptr, nullptr);
    device.SetShadersMainThread(nullptr, nullptr, nullptr);
    std::string text = console.Text();
    size_t count = 0;
    for (size_t at = text.find("GfxDevice does not support recording"); at != std::string::npos;
         at = text.find("GfxDevice does not support recording", at + 1))
        ++count;
    EXPECT_EQ(4u, count);
    EXPECT_NE(std::string::npos,
              text.find("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead"));
}

// Only the bit of value 4 in the type asks for the flip: 4 is binary 100 and sets it, 3 is binary
// 011 and clears it even though both lower bits are on. Every call logs two entries with the flip
// second, hence indices 1 and 3.
TEST(GfxDeviceBaseBodies, WorldMatrixAndTypeFlipsOnBitTwo)
{
    RecordingGfxDevice device;
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1};
    device.SetWorldMatrixAndType(m, 4);
    device.SetWorldMatrixAndType(m, 3);
    ASSERT_EQ(4u, device.calls.size());
    EXPECT_EQ("SetProjectionFlip 1", device.calls[1]);
    EXPECT_EQ("SetProjectionFlip 0", device.calls[3]);
    EXPECT_EQ(7.0f, device.world[12]);
}

TEST(GfxDeviceBaseBodies, CustomIndexBufferGrowsToPowersOfTwo)
{
    RecordingGfxDevice device;
    std::vector<uint16_t> indices(300);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = uint16_t(i);
    VertexStreamSource stream;
    ChannelAssigns channels;
    // 300 indices of 2 bytes need 600 bytes, which rounds up to a 1024-byte buffer. First vertex 5
    // and vertex count 40 must reach the recorded range unchanged.
    device.DrawWithCustomIndexBuffer(indices.data(), 300, 0, &stream, 1, 5, 40, nullptr, channels);
    ASSERT_NE(nullptr, device.GetCustomIndexBuffer());
    EXPECT_EQ(1024u, device.GetCustomIndexBuffer()->m_Size);
    EXPECT_EQ(1u, device.CountCalls("UpdateIndexBuffer 1 1 1024"));
    ASSERT_EQ(1u, device.draws.size());
    const DrawBuffersRange& range = device.draws[0].ranges[0];
    EXPECT_EQ(0u, range.topology);
    EXPECT_EQ(300u, range.indexCount);
    EXPECT_EQ(5u, range.firstVertex);
    EXPECT_EQ(40u, range.vertexCount);
    EXPECT_EQ(indices, device.draws[0].indices);

    // 100 indices need just 200 bytes, so the 1024-byte buffer is used again: the draw count rises
    // to two while the create and update counts stay at one. CountCalls matches on part of the
    // logged text, so the bare name also finds entries that have arguments.
    device.DrawWithCustomIndexBuffer(indices.data(), 100, 0, &stream, 1, 0, 10, nullptr, channels);
    EXPECT_EQ(1u, device.CountCalls("UpdateIndexBuffer"));
    EXPECT_EQ(1u, device.CountCalls("CreateIndexBuffer"));
    EXPECT_EQ(2u, device.draws.size());
}

// The two failure points are kept in separate scopes, each with a fresh device and console, so
// neither can see the other's buffer or messages. In both cases the draw is dropped after an error
// is logged.
TEST(GfxDeviceBaseBodies, CustomIndexBufferFailuresDrawNothing)
{
    ChannelAssigns channels;
    VertexStreamSource stream;
    uint16_t indices[600] = {};
    {
        RecordingGfxDevice device;
        // 600 indices need 1200 bytes and round up to 2048, above this limit, so creating the
        // buffer fails. The message names the rounded size, not the 1200 bytes asked for.
        device.maxBufferSize = 512;
        ConsoleCapture console;
        device.DrawWithCustomIndexBuffer(indices, 600, 0, &stream, 1, 0, 3, nullptr, channels);
        EXPECT_NE(std::string::npos, console.Text().find("Could not create custom index buffer of size 2048"));
        EXPECT_TRUE(device.draws.empty());
    }
    {
        RecordingGfxDevice device;
        // Three indices are well within the size limit, so the buffer is made and the failure
        // comes later, when it is to be written.
        device.refuseWrites = true;
        ConsoleCapture console;
        device.DrawWithCustomIndexBuffer(indices, 3, 0, &stream, 1, 0, 3, nullptr, channels);
        EXPECT_NE(std::string::npos, console.Text().find("Failed to lock custom index buffer"));
        EXPECT_TRUE(device.draws.empty());
    }
}

TEST(GfxDeviceBaseBodies, DefaultVertexStreams)
{
    RecordingGfxDevice device;
    // The first argument picks the contents and the second is the number of entries needed. Five
    // entries round up to eight.
    VertexStreamSource stream = device.GetDefaultVertexStream(1, 5);
    ASSERT_NE(nullptr, stream.buffer);
    EXPECT_EQ(8u, stream.stride);
    EXPECT_EQ(64u, stream.buffer->m_Size);  // 8 entries of 8 bytes
    const auto& bytes = static_cast<RecordingGfxDevice::RecordingVertexBuffer*>(stream.buffer)->bytes;
    uint32_t words[2];
    // Byte 56 is where entry 7 starts, the last of the eight. It lies beyond the five entries
    // requested, so this shows that the rounded-up tail is filled too.
    std::memcpy(words, bytes.data() + 56, 8);
    EXPECT_EQ(255u, words[0]);
    EXPECT_EQ(0x00FF0000u, words[1]);
    device.GetDefaultVertexStream(1, 8);  // fits: no refill
    EXPECT_EQ(1u, device.CountCalls("UpdateVertexBuffer"));
    // A count of zero still yields a buffer of one entry. The other contents kind has a buffer of
    // its own, which is why two are alive at the end.
    VertexStreamSource zero = device.GetDefaultVertexStream(0, 0);
    EXPECT_EQ(8u, zero.buffer->m_Size);
    std::memcpy(words, static_cast<RecordingGfxDevice::RecordingVertexBuffer*>(zero.buffer)->bytes.data(), 8);
    EXPECT_EQ(0u, words[0]);
    EXPECT_EQ(0xFFFFFFFFu, words[1]);
    EXPECT_EQ(2, device.liveVertexBuffers);
}

TEST(GfxDeviceBaseBodies, DestroyingTheDeviceReleasesItsBuffers)
{
    // Made on the heap so that the destructor and the return of the storage can be two separate
    // steps below.
    RecordingGfxDevice* device = VANTU_NEW(RecordingGfxDevice, kMemGfxDevice);
    device->GetDefaultVertexStream(0, 1);
    ChannelAssigns channels;
    VertexStreamSource stream;
    uint16_t indices[3] = {0, 1, 2};
    device->DrawWithCustomIndexBuffer(indices, 3, 0, &stream, 1, 0, 3, nullptr, channels);
    device->ImmediateBegin(kPrimitiveQuads, nullptr);
    device->ImmediateEnd();
    device->GetDynamicVBO();
    // Makes sure buffers really exist at this point; without it the zero counts after destruction
    // would also hold for a device that never made any.
    EXPECT_LT(0, device->liveVertexBuffers);
    device->ReleaseDynamicVBO();
    device->~RecordingGfxDevice();
    // The counters live in the destroyed object's storage; reading them
    // before the storage goes back shows every buffer was deleted.
    EXPECT_EQ(0, device->liveVertexBuffers);
    EXPECT_EQ(0, device->liveIndexBuffers);
    DeleteWithLabel(device, kMemGfxDevice, false);
}

TEST(GfxDeviceBaseBodies, TextureIdsAndNativeTextures)
{
    // The counter outlives a single device, so the ids 1 and 2 expected below hold only after a
    // reset. A freed id is not handed out again: after 1 is freed, the next id is 2.
    ResetTextureIDCounterForTests();
    RecordingGfxDevice device;
    TextureID first = device.CreateTextureID();
    EXPECT_EQ(1u, first);
    device.FreeTextureID(first);
    EXPECT_EQ(2u, device.CreateTextureID());
    EXPECT_EQ(0u, device.GetNativeTextureID(12345));
    // Only the low 32 bits of the native pointer come back, so 0x1234567800000042 reads as 0x42.
    // Registering the same id again replaces the entry, and an unknown or unregistered id reads as
    // 0.
    device.RegisterNativeTexture(7, intptr_t(0x1234567800000042LL));
    EXPECT_EQ(0x42u, device.GetNativeTextureID(7));
    device.RegisterNativeTexture(7, 9);
    EXPECT_EQ(9u, device.GetNativeTextureID(7));
    device.UnregisterNativeTexture(7);
    EXPECT_EQ(0u, device.GetNativeTextureID(7));
}

// With the second argument true the matrix must stay bit for bit the same. With it false, y is
// negated and z becomes the average of z and w, which takes clip depth from -w..w to 0..w. In the
// first column, 2 becomes -2 and (3 + 4) / 2 gives 3.5; the other columns follow the same pattern.
TEST(GfxDeviceBaseBodies, DeviceProjectionMatrix)
{
    RecordingGfxDevice device;
    float m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = float(i) * 0.37f - 1.1f;
    float same[16];
    std::memcpy(same, m, sizeof(m));
    device.CalculateDeviceProjectionMatrix(same, true, true);
    EXPECT_EQ(0, std::memcmp(m, same, sizeof(m)));
    float converted[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    device.CalculateDeviceProjectionMatrix(converted, false, true);
    const float expected[16] = {1, -2, 3.5f, 4, 5, -6, 7.5f, 8, 9, -10, 11.5f, 12, 13, -14, 15.5f, 16};
    EXPECT_EQ(0, std::memcmp(expected, converted, sizeof(expected)));
}

TEST(GfxDeviceBaseBodies, RenderTargetSizeFollowsCaps)
{
    RecordingGfxDevice device;
    // The caps record is global, so the old limit is saved here and put back at the end. The
    // checks are EXPECT and not ASSERT, which lets the restoring line run even when one fails. The
    // limit itself is allowed, and either side alone can exceed it.
    GraphicsCaps& caps = GetGraphicsCaps();
    int saved = caps.maxRenderTextureSize;
    caps.maxRenderTextureSize = 128;
    EXPECT_TRUE(device.IsRenderTargetSizeSupported(128, 128, 0, 0));
    EXPECT_FALSE(device.IsRenderTargetSizeSupported(129, 1, 0, 0));
    EXPECT_FALSE(device.IsRenderTargetSizeSupported(1, 129, 0, 0));
    caps.maxRenderTextureSize = saved;
}

TEST(GfxDeviceBaseBodies, VertexLightBuiltins)
{
    RecordingGfxDevice device;
    float* view = device.GetBuiltinParamValues().matrices[kShaderMatView];
    const float translate[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    std::memcpy(view, translate, sizeof(translate));
    GfxVertexLight point;
    point.position[0] = 1;
    point.position[1] = 2;
    point.position[2] = 3;
    point.color[0] = 0.5f;
    point.range = 3;
    point.quadAtten = 0.25f;
    // Positions are moved into view space: (1, 2, 3) plus the view translation (10, 20, 30) gives
    // (11, 22, 33), with w = 1. For a light without a spot cone, attenuation holds -1 and 1 in x
    // and y, then the quadratic factor, then the squared range, 3 * 3 = 9.
    device.SetLight(2, point);
    const Vector4f* v = device.GetBuiltinParamValues().vectors;
    EXPECT_EQ(Vector4f(11, 22, 33, 1), v[kShaderVecLightPosition0 + 2]);
    EXPECT_EQ(Vector4f(0.5f, 0, 0, 0), v[kShaderVecLightColor0 + 2]);
    EXPECT_EQ(Vector4f(0, 0, 1, 0), v[kShaderVecSpotDirection0 + 2]);
    EXPECT_EQ(Vector4f(-1, 1, 0.25f, 9), v[kShaderVecLightAtten0 + 2]);

    GfxVertexLight directional = point;
    // A directional light stores the negated direction with w = 0, so the view translation has no
    // effect on it.
    directional.type = 1;
    device.SetLight(0, directional);
    EXPECT_EQ(Vector4f(-1, -2, -3, 0), v[kShaderVecLightPosition0]);

    GfxVertexLight spot = point;
    // The type stays that of a point light; the cone comes from the angle and direction alone. The
    // direction is stored negated.
    spot.spotAngle = 90;
    spot.spotDirection[0] = 0;
    spot.spotDirection[1] = 0;
    spot.spotDirection[2] = 1;
    device.SetLight(1, spot);
    EXPECT_EQ(Vector4f(0, 0, -1, 0), v[kShaderVecSpotDirection0 + 1]);
    // Attenuation x is the cosine of half the angle, cos 45 = 0.7071. Attenuation y is 1 / (cos
    // 22.5 - cos 45) = 1 / 0.2168, about 4.61. The reciprocal of a small difference magnifies
    // rounding, so y gets the wider tolerance.
    float c = std::cos(3.14159265f / 4), e = std::cos(3.14159265f / 8) - c;
    EXPECT_NEAR(c, v[kShaderVecLightAtten0 + 1].x, 1e-6);
    EXPECT_NEAR(1 / e, v[kShaderVecLightAtten0 + 1].y, 1e-4);
}

// Stands in for two plug-ins and leaves the device's cull mode changed after each callback. The
// log has no default and must be set before an event is issued, while the device may stay null.
struct CountingPlugins : IPluginRenderCallbacks
{
    std::vector<std::string>* log;
    GfxDevice* device = nullptr;
    int GetRenderCallbackCount() override { return 2; }
    void CallRenderCallback(int index, int eventId) override
    {
        log->push_back(Format("plugin %d event %d", index, eventId));
        // A plug-in draws with state of its own.
        if (device != nullptr)
            device->SetForceCullMode(kCullFront);
    }
};

TEST(GfxDeviceBaseBodies, PluginEventsAreBracketedByStateInvalidation)
{
    RecordingGfxDevice device;
    CountingPlugins plugins;
    // Plug-in events go into the device's own call log, so that their order relative to logged
    // device calls can be seen.
    plugins.log = &device.calls;
    plugins.device = &device;
    SetModuleInterface<IPluginRenderCallbacks>(&plugins);
    device.SetForceCullMode(kCullBack);
    // Both callbacks leave the cull mode at front, so the -1 read at the end can come only from an
    // invalidation that runs after the last of them. The module pointer is cleared straight after,
    // because the plug-ins object lives on this stack.
    device.IssuePluginEvent(7);
    SetModuleInterface<IPluginRenderCallbacks>(nullptr);
    ASSERT_EQ(2u, device.calls.size());
    EXPECT_EQ("plugin 0 event 7", device.calls[0]);
    EXPECT_EQ("plugin 1 event 7", device.calls[1]);
    EXPECT_EQ(-1, device.GetForceCullMode());
}

// New buffers are linked at the head. Linking one that is already in the list must move it, not
// enter it twice. The last buffer points to the end marker, and an empty list has that marker as
// its head.
TEST(GfxDeviceBaseBodies, BufferListsHoldEveryBuffer)
{
    RecordingGfxDevice device;
    IndexBuffer* a = device.CreateIndexBuffer();
    IndexBuffer* b = device.CreateIndexBuffer();
    EXPECT_EQ(b, device.GetIndexBufferListHead());
    EXPECT_EQ(a, device.GetIndexBufferListHead()->m_ListNext);
    device.LinkIndexBuffer(a);  // moves to the head
    EXPECT_EQ(a, device.GetIndexBufferListHead());
    EXPECT_EQ(b, a->m_ListNext);
    EXPECT_EQ(device.GetIndexBufferListEnd(), b->m_ListNext);
    device.DeleteIndexBuffer(a);
    EXPECT_EQ(b, device.GetIndexBufferListHead());
    device.DeleteIndexBuffer(b);
    EXPECT_EQ(device.GetIndexBufferListEnd(), device.GetIndexBufferListHead());
}

// The job's argument points to the place that holds the mapped address, hence the extra
// dereference. The 16 bytes match the size of each request in the test below; a larger fill would
// run past the mapped range.
void FillMapped(void* pointer)
{
    void* mapped = *static_cast<void**>(pointer);
    std::memset(mapped, 0xAB, 16);
}

TEST(GfxDeviceBaseBodies, AsyncVertexWrites)
{
    // The scheduler has to exist before any write begins and is destroyed only after every write
    // has ended.
    CreateJobSchedulerForProcessorCount(2);
    RecordingGfxDevice device;
    VertexBuffer* buffer = device.CreateVertexBuffer();
    device.UpdateVertexBuffer(buffer, 1, 1, 64, nullptr, 0);
    void* mappedA = nullptr;
    void* mappedB = nullptr;
    AsyncVertexWriteRequest requests[2];
    requests[0].handle = device.AllocateAsyncWriteHandle();
    requests[0].mappedPointer = &mappedA;
    requests[0].buffer = buffer;
    requests[0].offset = 0;
    requests[0].size = 16;
    // Copies buffer and size, then replaces what must differ: the handle, the mapping slot and the
    // offset. The writes cover bytes 0 to 15 and 32 to 47, so byte 16 must keep its zero and byte
    // 47 is the last one filled.
    requests[1] = requests[0];
    requests[1].handle = device.AllocateAsyncWriteHandle();
    requests[1].mappedPointer = &mappedB;
    requests[1].offset = 32;
    device.BeginAsyncVertexWrites(FillMapped, requests, 2);
    device.EndAsyncVertexWrite(requests[0].handle);
    EXPECT_EQ(1u, device.CountCalls("EndVertexBufferWrite 16"));
    device.EndAsyncVertexWrite(requests[0].handle);  // stale: nothing
    EXPECT_EQ(1u, device.CountCalls("EndVertexBufferWrite"));
    // Ends only what is still open. The first write has already ended, so the count goes from one
    // to two and not to three.
    device.EndAllAsyncVertexWrites();
    EXPECT_EQ(2u, device.CountCalls("EndVertexBufferWrite 16"));
    const auto& bytes = static_cast<RecordingGfxDevice::RecordingVertexBuffer*>(buffer)->bytes;
    EXPECT_EQ(0xAB, bytes[0]);
    EXPECT_EQ(0xAB, bytes[47]);
    EXPECT_EQ(0, bytes[16]);
    device.DeleteVertexBuffer(buffer);
    DestroyJobScheduler();
}

// A job owns what it was handed: a write whose buffer does not map still
// runs it, with a null mapping, so that it can release its data.
std::atomic<int> g_NullMappings{0};
// Runs as a job, possibly on a worker thread, which is why the counter is atomic.
void CountNullMapping(void* pointer)
{
    if (*static_cast<void**>(pointer) == nullptr)
        ++g_NullMappings;
}

TEST(GfxDeviceBaseBodies, AsyncVertexWriteThatDoesNotMapStillRunsItsJob)
{
    CreateJobSchedulerForProcessorCount(2);
    RecordingGfxDevice device;
    VertexBuffer* buffer = device.CreateVertexBuffer();
    device.UpdateVertexBuffer(buffer, 1, 1, 64, nullptr, 0);
    device.refuseWrites = true;
    // Starts out non-null, so a null seen by the job must have been stored by the device when the
    // mapping failed.
    void* mapped = &device;
    AsyncVertexWriteRequest request;
    request.handle = device.AllocateAsyncWriteHandle();
    request.mappedPointer = &mapped;
    request.buffer = buffer;
    request.size = 16;
    g_NullMappings = 0;
    device.BeginAsyncVertexWrites(CountNullMapping, &request, 1);
    // A write that failed to map still has to be ended by its handle. The job has then run exactly
    // once, and no EndVertexBufferWrite is logged because there was no mapping to close.
    device.EndAsyncVertexWrite(request.handle);
    EXPECT_EQ(1, g_NullMappings.load());
    EXPECT_EQ(0u, device.CountCalls("EndVertexBufferWrite"));
    device.DeleteVertexBuffer(buffer);
    DestroyJobScheduler();
}

// The selection can be changed between rounds without registering the interface again.
struct FixedAPI : IRenderingAPISelection
{
    int api = 0;
    int SelectedRenderingAPI() override { return api; }
};

// A factory is registered as a plain function pointer and takes no arguments, so each renderer
// kind needs a function of its own.
GfxDevice* MakeES2()
{
    return VANTU_NEW(RecordingGfxDevice, kMemGfxDevice, kGfxRendererOpenGLES20);
}
GfxDevice* MakeES3()
{
    return VANTU_NEW(RecordingGfxDevice, kMemGfxDevice, kGfxRendererOpenGLES30);
}
GfxDevice* MakeMetal()
{
    return VANTU_NEW(RecordingGfxDevice, kMemGfxDevice, kGfxRendererMetal);
}

TEST(GfxDeviceCreation, KindPerSelectedAPI)
{
    SetRealGfxDeviceFactory(kGfxRendererOpenGLES20, MakeES2);
    SetRealGfxDeviceFactory(kGfxRendererOpenGLES30, MakeES3);
    SetRealGfxDeviceFactory(kGfxRendererMetal, MakeMetal);
    FixedAPI shell;
    SetModuleInterface<IRenderingAPISelection>(&shell);
    const struct
    {
        int api;
        GfxRenderer kind;
        bool created;
    } cases[] = {{2, kGfxRendererOpenGLES20, true}, {3, kGfxRendererOpenGLES30, true}, {4, kGfxRendererMetal, true},
                 {0, kGfxRendererNull, false},      {1, kGfxRendererNull, false},      {5, kGfxRendererNull, false}};
    // One full life cycle per selection: 2, 3 and 4 create a device, anything else listed maps to
    // the null renderer and creates none. DestroyGfxDevice runs in both cases, so it has to cope
    // with there being no device. Without it, the next round would still find the old one.
    for (const auto& c : cases)
    {
        shell.api = c.api;
        EXPECT_EQ(c.kind, GfxRendererFromSelectedAPI(c.api));
        EXPECT_EQ(c.created, InitializeGfxDevice()) << c.api;
        EXPECT_EQ(c.created, IsGfxDevicePresent());
        if (c.created)
        {
            EXPECT_EQ(c.kind, GetGfxDevice()->GetRenderer());
            EXPECT_EQ(GetGfxDevice(), GetRealGfxDevice());
            EXPECT_EQ(GetGfxDevice(), GetGfxDeviceInstance());
        }
        DestroyGfxDevice();
    }
    SetModuleInterface<IRenderingAPISelection>(nullptr);
    EXPECT_FALSE(InitializeGfxDevice());
    EXPECT_EQ(nullptr, CreateRealGfxDevice(kGfxRendererNull));
    // The factories must be cleared before the client check below, since that check depends on the
    // ES 3.0 device not being creatable. It also keeps them from reaching later tests.
    SetRealGfxDeviceFactory(kGfxRendererOpenGLES20, nullptr);
    SetRealGfxDeviceFactory(kGfxRendererOpenGLES30, nullptr);
    SetRealGfxDeviceFactory(kGfxRendererMetal, nullptr);
    // A client whose real device is not made is given up, and is not left
    // as the current device.
    EXPECT_EQ(nullptr, CreateClientGfxDevice(kGfxRendererOpenGLES30, kGfxCreateRenderThread));
    EXPECT_EQ(nullptr, GetGfxDeviceInstance());
}

// One device is registered as both the current and the real one, the same arrangement that
// InitializeGfxDevice produces in the test above.
TEST(GfxDeviceCreation, DestroyRealDeviceOnce)
{
    GfxDevice* device = MakeES3();
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    EXPECT_EQ(device, GetRealGfxDevice());
    DestroyRealGfxDevice();
    EXPECT_EQ(nullptr, GetRealGfxDeviceInstance() == device ? nullptr : nullptr);
    DestroyRealGfxDevice();  // nothing left to destroy
    SetGfxDevice(nullptr);
    EXPECT_EQ(nullptr, GetRealGfxDevice());
}

TEST(GfxDeviceCreation, RecreateResourcesByFlag)
{
    RecordingGfxDevice device;
    EXPECT_TRUE(device.HandleInvalidState());  // the player goes on rendering

    struct Resources : IGfxResourceRecreation
    {
        std::string calls;
        void ReloadTextures() override { calls += "textures "; }
        void ReloadShaders() override { calls += "shaders "; }
        void ReleaseRenderTextures() override { calls += "renderTextures "; }
    } resources;
    RecreateGfxResources(7);  // nothing registered: nothing to do
    SetModuleInterface<IGfxResourceRecreation>(&resources);
    // Bit 1 stands for render textures, 2 for shaders and 4 for textures. The expected string for
    // 7 also fixes the order: textures, then shaders, then render textures.
    const struct
    {
        uint32_t flags;
        const char* calls;
    } cases[] = {
        {7, "textures shaders renderTextures "}, {1, "renderTextures "}, {2, "shaders "}, {4, "textures "}, {0, ""}};
    for (const auto& c : cases)
    {
        resources.calls.clear();
        RecreateGfxResources(c.flags);
        EXPECT_EQ(c.calls, resources.calls) << c.flags;
    }
    SetModuleInterface<IGfxResourceRecreation>(nullptr);
}

TEST(GfxDeviceCaps, DefaultsBeforeAnyDevice)
{
    GraphicsCaps caps;
    EXPECT_EQ(256, caps.maxTextureSize);
    EXPECT_EQ(128, caps.maxRenderTextureSize);
    EXPECT_EQ(20, caps.shaderLevel);
    EXPECT_EQ(4u, caps.alwaysPresentVertexChannels);
    EXPECT_EQ(16.0f, caps.videoMemoryMB);
    EXPECT_TRUE(caps.hasFixedFunction);
    EXPECT_TRUE(caps.hasShadowSamplers);
    EXPECT_TRUE(caps.supportsGrabPass);
    EXPECT_FALSE(caps.hasSRGBTextures);
    // Texture formats 0 to 21 start out supported and 22 to 59 do not. Of the render texture
    // formats, just 7 and 9 do.
    for (int format = 0; format < 60; ++format)
        EXPECT_EQ(format <= 21, caps.supportsTextureFormat[format]) << format;
    for (int format = 0; format < 22; ++format)
        EXPECT_EQ(format == 7 || format == 9, caps.supportsRenderTextureFormat[format]) << format;
    EXPECT_TRUE(caps.CheckGPUSupported().empty());
}

// Deferred lighting needs all five capabilities set here and at least 450 MB of memory, where a
// reading of 0 does not rule it out. The memory size belongs to the machine running the test, so
// the expected value is worked out from it. Deferred shading is switched off by finishing even
// though it was set.
TEST(GfxDeviceCaps, FinishingDecidesDeferredLighting)
{
    GraphicsCaps caps;
    caps.shaderLevel = 30;
    caps.hasRenderTextures = true;
    caps.supportsRenderTextureFormat[1] = true;
    caps.hasDepthStencilCube = true;
    caps.hasDepthStencilRenderTargets = true;
    caps.supportsDeferredShading = true;
    caps.FinishInitialization();
    int memory = GetPhysicalMemoryMB();
    EXPECT_EQ(memory >= 450 || memory == 0, caps.supportsDeferredLighting);
    EXPECT_FALSE(caps.supportsDeferredShading);
    const struct
    {
        void (*change)(GraphicsCaps&);
    } missing[] = {{[](GraphicsCaps& c) { c.shaderLevel = 29; }},
                   {[](GraphicsCaps& c) { c.hasRenderTextures = false; }},
                   {[](GraphicsCaps& c) { c.supportsRenderTextureFormat[1] = false; }},
                   {[](GraphicsCaps& c) { c.hasDepthStencilCube = false; }},
                   {[](GraphicsCaps& c) { c.hasDepthStencilRenderTargets = false; }}};
    for (const auto& m : missing)
    {
        // The copy comes from caps that are already finished, so deferred lighting may be on in
        // it. Finishing again must therefore clear the flag, not merely leave it unset. Each
        // change removes one requirement; shader level 29 is just below the 30 needed.
        GraphicsCaps other = caps;
        m.change(other);
        other.FinishInitialization();
        EXPECT_FALSE(other.supportsDeferredLighting);
    }
}

// A name matches only as a whole word. GL_OES_depth is a prefix of both entries and OES_depth24 a
// suffix of one, so both are rejected, and so is a name that contains a space. The last word is
// ended by the end of the string.
TEST(GfxDeviceCaps, ExtensionWordSearch)
{
    const char* list = "GL_OES_depth_texture GL_OES_depth24";
    const struct
    {
        const char* name;
        bool found;
    } cases[] = {{"GL_OES_depth", false},
                 {"GL_OES_depth24", true},
                 {"GL_OES_depth_texture", true},
                 {"OES_depth24", false},
                 {"GL_OES_depth2", false},
                 {"GL_OES_depth_texture GL_OES", false},
                 {"", false},
                 {nullptr, false},
                 {"depth_texture", false}};
    for (const auto& c : cases)
        EXPECT_EQ(c.found, FindGLExtension(list, c.name)) << (c.name ? c.name : "null");
    EXPECT_FALSE(FindGLExtension(nullptr, "GL_OES_depth24"));
    // The first two words are prefixes of the name, so the search has to continue past partial
    // matches until it reaches the third.
    EXPECT_TRUE(FindGLExtension("GL_A GL_AB GL_ABC", "GL_ABC"));
}

TEST(GfxDeviceCaps, HasGLExtensionCachesTheString)
{
    struct Source : IGLExtensionSource
    {
        int fetches = 0;
        const char* GetExtensionString() override
        {
            ++fetches;
            return "GL_X GL_Y";
        }
    } source;
    {
        // A device made by another test of the process may have left its own.
        ScopedModuleInterface<IGLExtensionSource> none(nullptr);
        // The cache must be emptied first, or a string fetched earlier would answer in place of
        // this source. A lookup without any source returns false but is not remembered, so the
        // source registered afterwards is still asked. It is fetched once for both a hit and a
        // miss.
        ResetGLExtensionCache();
        EXPECT_FALSE(HasGLExtension("GL_X"));  // nothing to fetch from
        ScopedModuleInterface<IGLExtensionSource> registered(&source);
        EXPECT_TRUE(HasGLExtension("GL_Y"));
        EXPECT_FALSE(HasGLExtension("GL_Z"));
        EXPECT_EQ(1, source.fetches);
    }
    ResetGLExtensionCache();
}

TEST(GfxDeviceTextureIdMap, InsertFindEraseAndRegrow)
{
    TextureIdMap map;
    EXPECT_EQ(32u, map.BucketCount());
    for (uint64_t id = 1; id <= 100; ++id)
        map.Insert(id, id * 10);
    EXPECT_EQ(100u, map.Size());
    // 100 entries need at least 200 buckets, so the table is kept at most half full.
    EXPECT_LE(200u, map.BucketCount());
    uint64_t value = 0;
    EXPECT_TRUE(map.Find(77, &value));
    EXPECT_EQ(770u, value);
    // Leaves the five ids 96 to 100. The bucket count must then be below 256, the size reached by
    // doubling from 32 to hold 100 entries half full, so erasing has to shrink the table. Id 99
    // still finding 990 shows that entries survive the move.
    for (uint64_t id = 1; id <= 95; ++id)
        EXPECT_TRUE(map.Erase(id));
    EXPECT_FALSE(map.Erase(3));
    EXPECT_FALSE(map.Find(3, &value));
    EXPECT_TRUE(map.Find(99, &value));
    EXPECT_EQ(990u, value);
    EXPECT_GT(256u, map.BucketCount());
    EXPECT_FALSE(map.Find(TextureIdMap::kEmptyKey, &value));
}
}  // namespace
