/*
 * Checks how a mesh vertex format turns its channel layout into the records and declarations a
 * graphics device receives. A fake device is current during each test, so a declaration lookup
 * ends in a recorded request. Several tests build a default layout from a channel mask, wrap it in
 * a format, narrow the wanted channels with GetEffectiveMask and inspect what
 * BuildDeclarationChannels fills in. The later ones cover declaration caching and the registry
 * route into the shared format cache.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/ChannelVertexDeclaration.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Mesh/MeshVertexFormat.h"
#include "Runtime/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/Mesh/VertexData.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{

// Hands out a distinct fake declaration per request and keeps the layouts.
class DeclaringDevice : public RecordingGfxDevice
{
public:
    // The length also numbers the fake declarations, so resizing this shifts the next pointer
    // handed out.
    std::vector<VertexChannelLayout> requests;
    VertexDeclaration* GetVertexDeclaration(const void* layout) override
    {
        VertexChannelLayout copy;
        std::memcpy(&copy, layout, sizeof(copy));
        requests.push_back(copy);
        // The first request gives address 16, the second 32: distinct and not null. Tests may
        // compare these pointers but must not dereference them.
        return reinterpret_cast<VertexDeclaration*>(uintptr_t(requests.size()) * 16);
    }
};

struct MeshVertexFormats : ::testing::Test
{
    DeclaringDevice device;
    // Declared after device, so it is built once the device exists and destroyed before it.
    ScopedMeshTestDevice current{device};
    static std::vector<ChannelInfo> Layout(uint32_t mask)
    {
        std::vector<ChannelInfo> channels(8);
        BuildVertexChannelInfos(mask, DefaultChannelFormats, channels.data());
        return channels;
    }
};

bool SameRecord(const ChannelInfo& a, const ChannelInfo& b)
{
    return a.stream == b.stream && a.offset == b.offset && a.format == b.format && a.dimension == b.dimension;
}
}  // namespace

TEST_F(MeshVertexFormats, CacheSharesEqualLayoutsAndNumbersNewOnes)
{
    MeshVertexFormatCache cache;
    std::vector<ChannelInfo> a = Layout(kPos | kUv0 | kUv1);
    std::vector<ChannelInfo> b = a;
    // Moving one offset leaves the channel mask equal, so the cache has to compare whole records
    // to tell the two layouts apart.
    b[kShaderChannelTexCoord1].offset += 4;
    MeshVertexFormat* first = cache.GetOrCreate(a.data());
    MeshVertexFormat* second = cache.GetOrCreate(b.data());
    EXPECT_NE(first, second);
    EXPECT_EQ(second->GetID(), first->GetID() + 1);
    EXPECT_EQ(cache.GetOrCreate(a.data()), first);
    // The default layout for this mask equals a, so the lookup finds the first entry and the size
    // stays at 2.
    EXPECT_EQ(cache.GetOrCreateForMask(kPos | kUv0 | kUv1), first);
    EXPECT_EQ(cache.Size(), 2u);
    EXPECT_EQ(first->GetChannelMask(), kPos | kUv0 | kUv1);
}

TEST_F(MeshVertexFormats, MissingTexCoordReadsTheNearestLowerSet)
{
    std::vector<ChannelInfo> layout = Layout(kPos | kUv0);
    MeshVertexFormat format(1, layout.data(), false);
    ChannelInfo out[8];
    format.BuildDeclarationChannels(format.GetEffectiveMask(kPos | kUv1), nullptr, out);
    EXPECT_TRUE(SameRecord(out[kShaderChannelTexCoord1], layout[kShaderChannelTexCoord0]));
    // uv0 itself was not asked for, so its slot stays empty although its data is read through uv1.
    EXPECT_EQ(out[kShaderChannelTexCoord0].dimension, 0);

    // Nothing falls back upwards, and texture coordinates get no default stream.
    std::vector<ChannelInfo> bare = Layout(kPos);
    MeshVertexFormat none(2, bare.data(), false);
    // 0x7F asks for channels 0 to 6, which takes in the four texture sets and leaves out the
    // tangent in bit 7.
    none.BuildDeclarationChannels(none.GetEffectiveMask(0x7F), nullptr, out);
    for (int c = kShaderChannelTexCoord0; c <= kShaderChannelTexCoord3; ++c)
        EXPECT_EQ(out[c].dimension, 0) << c;
}

TEST_F(MeshVertexFormats, DefaultStreamsFollowTheRealStreams)
{
    std::vector<ChannelInfo> layout = Layout(kPos);
    MeshVertexFormat format(1, layout.data(), false);
    ChannelInfo out[8];
    format.BuildDeclarationChannels(format.GetEffectiveMask(kPos | kColor), nullptr, out);
    // The mesh has one stream, number 0, so the default stream becomes number 1.
    EXPECT_TRUE(SameRecord(out[kShaderChannelColor], ChannelInfo{1, 4, kChannelFormatColor, 4}));

    // Normal and tangent share slot 1; colour takes slot 0 first.
    GetGraphicsCaps().alwaysPresentVertexChannels = kNormal | kColor | kTangent;
    format.BuildDeclarationChannels(format.GetEffectiveMask(kPos | kNormal | kColor | kTangent), nullptr, out);
    EXPECT_TRUE(SameRecord(out[kShaderChannelNormal], ChannelInfo{1, 4, kChannelFormatColor, 4}));
    EXPECT_TRUE(SameRecord(out[kShaderChannelColor], ChannelInfo{2, 4, kChannelFormatColor, 4}));
    EXPECT_TRUE(SameRecord(out[kShaderChannelTangent], ChannelInfo{1, 0, kChannelFormatColor, 4}));
    MeshBuffers buffers;
    // Stands for the mesh's own position stream. The default buffers are then appended at indices
    // 1 and 2, matching the stream numbers in the records above.
    buffers.streamCount = 1;
    MeshBuffers::AddDefaultStreams(buffers, 3, kPos | kNormal | kColor | kTangent, kPos);
    ASSERT_EQ(buffers.streamCount, 3);
    auto* slot1 = static_cast<RecordingGfxDevice::RecordingVertexBuffer*>(buffers.streams[1].buffer);
    auto* slot0 = static_cast<RecordingGfxDevice::RecordingVertexBuffer*>(buffers.streams[2].buffer);
    // The tangent reads slot 1 from byte 0 and the colour reads slot 0 from byte 4.
    EXPECT_EQ(slot1->bytes[0], 0xFF);
    EXPECT_EQ(slot0->bytes[4], 0xFF);

    // Without default streams colour stays empty.
    GetGraphicsCaps().alwaysPresentVertexChannels = 0;
    format.BuildDeclarationChannels(format.GetEffectiveMask(kPos | kColor), nullptr, out);
    EXPECT_EQ(out[kShaderChannelColor].dimension, 0);
    MeshBuffers none;
    MeshBuffers::AddDefaultStreams(none, 3, kPos | kColor, kPos);
    EXPECT_EQ(none.streamCount, 0);
}

TEST_F(MeshVertexFormats, SecondFormatStreamsComeAfterAndWin)
{
    std::vector<ChannelInfo> main = Layout(kPos | kUv0);
    std::vector<ChannelInfo> extra = Layout(kUv0 | kNormal);
    MeshVertexFormat format(1, main.data(), false);
    MeshVertexFormat second(2, extra.data(), false);
    ChannelInfo out[8];
    format.BuildDeclarationChannels(format.GetEffectiveMask(kPos | kUv0 | kNormal), &second, out);
    // In the extra layout the normal fills bytes 0 to 11, so uv0 sits at offset 12. That offset is
    // kept, while the stream moves from 0 to 1, past the main format's single stream.
    ChannelInfo shifted = extra[kShaderChannelTexCoord0];
    shifted.stream = 1;
    EXPECT_TRUE(SameRecord(out[kShaderChannelTexCoord0], shifted));
    // The normal only the second format has is dropped: not in this format,
    // not a texture coordinate, not a default-stream channel.
    EXPECT_EQ(out[kShaderChannelNormal].dimension, 0);

    // An empty layout still counts one stream.
    std::vector<ChannelInfo> empty(8);
    MeshVertexFormat emptyFormat(3, empty.data(), false);
    EXPECT_EQ(emptyFormat.GetStreamCount(), 1);
    // The first format has no uv0 here, so the record comes from the second one: its stream 0 plus
    // the one counted stream gives 1.
    emptyFormat.BuildDeclarationChannels(kUv0, &second, out);
    EXPECT_EQ(out[kShaderChannelTexCoord0].stream, 1);
}

TEST_F(MeshVertexFormats, DeclarationsAreCachedPerMaskAndSecondFormat)
{
    std::vector<ChannelInfo> main = Layout(kPos | kUv0);
    std::vector<ChannelInfo> extra = Layout(kUv0);
    MeshVertexFormat format(1, main.data(), false);
    MeshVertexFormat second(9, extra.data(), false);
    VertexDeclaration* plain = format.GetVertexDeclaration(kPos | kUv0, nullptr);
    EXPECT_EQ(format.GetVertexDeclaration(kPos | kUv0, nullptr), plain);
    // Bits the effective mask drops (tangent here) share the declaration.
    EXPECT_EQ(format.GetVertexDeclaration(kPos | kUv0 | kTangent, nullptr), plain);
    VertexDeclaration* withSecond = format.GetVertexDeclaration(kPos | kUv0, &second);
    EXPECT_NE(withSecond, plain);
    VertexDeclaration* fewer = format.GetVertexDeclaration(kPos, nullptr);
    EXPECT_NE(fewer, plain);
    EXPECT_EQ(format.GetVertexDeclaration(kPos | kUv0, &second), withSecond);
    // Six lookups reach the device three times: the plain mask, the mask with the second format,
    // and position alone.
    EXPECT_EQ(device.requests.size(), 3u);
    EXPECT_EQ(format.GetCachedDeclarationCount(), 3u);
}

// A declaration belongs to the device that made it: a device made current
// later gets its own for a format the first one already answered.
TEST_F(MeshVertexFormats, ANewDeviceGetsItsOwnDeclarations)
{
    std::vector<ChannelInfo> main = Layout(kPos | kUv0);
    MeshVertexFormat format(1, main.data(), false);
    VertexDeclaration* first = format.GetVertexDeclaration(kPos | kUv0, nullptr);
    // With equal request counts both devices would answer 16 for their first request, and the
    // pointers could not be told apart.
    DeclaringDevice other;
    // Its fake declarations start past the first device's.
    other.requests.resize(7);
    SetGfxDevice(&other);
    VertexDeclaration* second = format.GetVertexDeclaration(kPos | kUv0, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(other.requests.size(), 8u);
    EXPECT_EQ(format.GetVertexDeclaration(kPos | kUv0, nullptr), second);
    // The entry made for the first device is no longer counted.
    EXPECT_EQ(format.GetCachedDeclarationCount(), 1u);
    // The local device is destroyed when the test ends, so the fixture's device must be current
    // again before that.
    SetGfxDevice(&device);
}

// The GUI's and the shader warm-up's fixed declarations reach the shared
// cache through the registry, and keep the format they got.
TEST_F(MeshVertexFormats, FixedChannelDeclarationsTakeTheSharedCachesFormat)
{
    // Sets up the shared cache that the registry lookup and record.Get() below rely on.
    InitMeshVertexFormatCache();
    IChannelVertexFormats* formats = GetModuleInterface<IChannelVertexFormats>();
    ASSERT_NE(formats, nullptr);
    const uint32_t mask = kPos | kColor | kUv0;
    ChannelVertexDeclaration record(mask);
    MeshVertexFormat* format = record.Get();
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format, GetMeshVertexFormatCache().GetOrCreateForMask(mask));
    EXPECT_EQ(format->GetChannelMask(), mask);
    EXPECT_EQ(record.Get(), format);
    VertexDeclaration* declaration = formats->GetVertexDeclaration(format, kPos | kUv0);
    ASSERT_NE(declaration, nullptr);
    EXPECT_EQ(declaration, format->GetVertexDeclaration(kPos | kUv0, nullptr));
    EXPECT_EQ(formats->GetVertexDeclaration(nullptr, kPos), nullptr);
}
