/*
 * Checks how vertex data is laid out in streams, resized, converted between formats, byte-swapped
 * and read from its stored form. Small helpers fill a channel with predictable floats and read
 * single components back, so a test can follow a value through a change of layout. Three
 * parameterised tests cover layout arithmetic, format conversion and the refusal of stored records
 * that do not add up. For the stored form, records are built byte by byte, which lets the tests
 * feed older or inconsistent input to the same reading code that handles a normal round trip.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/Mesh/VertexData.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace
{
// One channel mask per stream: this puts each of the eight channels in stream 0 and leaves the
// other three streams empty.
const uint32_t kStream0[4] = {0xFF, 0, 0, 0};

// The add and remove masks apply to the channels already present, so 0 and 0 change just the
// vertex count.
void ResizeDefault(VertexData& data, uint32_t count, uint32_t add, uint32_t remove = 0,
                   const uint32_t* masks = kStream0)
{
    data.Resize(count, add, remove, masks, DefaultChannelFormats);
}

// Adds stream offset, channel offset, vertex times stride and component times 4. With position,
// normal and uv0 in one stream of stride 32, component 2 of the normal of vertex 1 lies at 12 + 32
// + 8 = 52. The channel must hold 32-bit floats.
float FloatAt(const VertexData& data, int channel, uint32_t vertex, int component)
{
    float value;
    const ChannelInfo& info = data.GetChannel(channel);
    const uint8_t* p = data.GetDataPtr() + data.GetStream(info.stream).offset + info.offset +
                       size_t(vertex) * data.GetStream(info.stream).stride + size_t(component) * 4;
    std::memcpy(&value, p, 4);
    return value;
}

// Writes start + 10 * vertex + component, so each value tells where it belongs: from start 1,
// vertex 2 component 2 holds 23. The address comes from the channel accessors, while FloatAt
// builds it from the stream records, so the two check each other.
void FillFloats(VertexData& data, int channel, float start)
{
    const ChannelInfo& info = data.GetChannel(channel);
    for (uint32_t v = 0; v < data.GetVertexCount(); ++v)
    {
        uint8_t* p = data.GetChannelDataPtr(channel) + size_t(v) * data.GetChannelStride(channel);
        for (int i = 0; i < info.dimension; ++i)
        {
            float value = start + float(v * 10 + i);
            std::memcpy(p + i * 4, &value, 4);
        }
    }
}
}  // namespace

// One layout problem with its expected answer. A channel offset of -1 means the channel must be
// absent.
struct LayoutCase
{
    const char* name;
    uint32_t channels;
    // Entry s lists the channels that stream s should hold.
    uint32_t masks[4];
    uint32_t vertexCount;
    // Expected offset of each present channel, stream offsets and data size.
    int channelOffsets[8];
    uint32_t streamOffsets[4];
    uint32_t strides[4];
    uint32_t dataSize;
};

class MeshVertexDataLayout : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P(MeshVertexDataLayout, PlacesChannelsAndStreams)
{
    const LayoutCase& c = GetParam();
    VertexData data;
    // The channels go in as additions to an empty layout; the data size is then derived from
    // layout and count.
    data.UpdateStreams(c.vertexCount, c.channels, 0, c.masks, DefaultChannelFormats);
    EXPECT_EQ(data.GetChannelMask(), c.channels);
    size_t vertexSize = 0;
    for (int s = 0; s < 4; ++s)
    {
        EXPECT_EQ(data.GetStream(s).offset, c.streamOffsets[s]) << "stream " << s;
        EXPECT_EQ(data.GetStream(s).stride, c.strides[s]) << "stream " << s;
        vertexSize += c.strides[s];
    }
    for (int ch = 0; ch < 8; ++ch)
    {
        if (c.channelOffsets[ch] < 0)
        {
            // An absent channel must have dimension 0 and also a cleared stream number.
            EXPECT_EQ(data.GetChannel(ch).dimension, 0) << "channel " << ch;
            EXPECT_EQ(data.GetChannel(ch).stream, 0) << "channel " << ch;
        }
        else
            EXPECT_EQ(data.GetChannel(ch).offset, c.channelOffsets[ch]) << "channel " << ch;
    }
    // The size of a vertex is summed over its streams, so in the two-stream case 12 + 8 gives 20.
    EXPECT_EQ(data.GetVertexSize(), vertexSize);
    EXPECT_EQ(data.GetDataSize(), c.dataSize);
}

// In the first case position, normal and colour take 12 + 12 + 4 = 28 bytes, and two vertices make
// 56. Later streams start on a rounded-up offset, but the end of the last stream is not rounded:
// with two streams the size is 48 + 3 * 8 = 72. In the gap case the 12 bytes of stream 0 round up
// to 16, and the empty stream reports offset 0.
INSTANTIATE_TEST_SUITE_P(MeshVertexData, MeshVertexDataLayout,
                         ::testing::Values(LayoutCase{"PositionNormalColor",
                                                      kPos | kNormal | kColor,
                                                      {0xFF, 0, 0, 0},
                                                      2,
                                                      {0, 12, 24, -1, -1, -1, -1, -1},
                                                      {0, 0, 0, 0},
                                                      {28, 0, 0, 0},
                                                      56},
                                           LayoutCase{"PlusUv",
                                                      kPos | kNormal | kColor | kUv0,
                                                      {0xFF, 0, 0, 0},
                                                      2,
                                                      {0, 12, 24, 28, -1, -1, -1, -1},
                                                      {0, 0, 0, 0},
                                                      {36, 0, 0, 0},
                                                      72},
                                           // 3 x 12 = 36 bytes round up to 48 for the second stream.
                                           LayoutCase{"TwoStreams",
                                                      kPos | kUv0,
                                                      {kPos, kUv0, 0, 0},
                                                      3,
                                                      {0, -1, -1, 0, -1, -1, -1, -1},
                                                      {0, 48, 0, 0},
                                                      {12, 8, 0, 0},
                                                      72},
                                           // An empty stream between two others moves nothing.
                                           LayoutCase{"GapStream",
                                                      kPos | kTangent,
                                                      {kPos, 0, kTangent, 0},
                                                      1,
                                                      {0, -1, -1, -1, -1, -1, -1, 0},
                                                      {0, 0, 16, 0},
                                                      {12, 0, 16, 0},
                                                      32},
                                           // A channel named by two stream masks lives in the first only.
                                           LayoutCase{"ChannelInTwoMasks",
                                                      kPos,
                                                      {kPos, kPos, 0, 0},
                                                      2,
                                                      {0, -1, -1, -1, -1, -1, -1, -1},
                                                      {0, 0, 0, 0},
                                                      {12, 0, 0, 0},
                                                      24}),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(MeshVertexData, ResizeKeepsSurvivingChannelsAndFreesAtZero)
{
    VertexData data;
    ResizeDefault(data, 4, kPos | kUv0);
    FillFloats(data, kShaderChannelVertex, 1.0f);
    FillFloats(data, kShaderChannelTexCoord0, 100.0f);
    // Adding a channel moves the others; shrinking keeps the first vertices.
    ResizeDefault(data, 3, kNormal | kColor, kUv0);
    EXPECT_EQ(data.GetChannelMask(), kPos | kNormal | kColor);
    for (uint32_t v = 0; v < 3; ++v)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(FloatAt(data, kShaderChannelVertex, v, i), 1.0f + float(v * 10 + i));
    // The storage is aligned to 32 bytes, also after a reallocation.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data.GetDataPtr()) % 32, 0u);
    // Same layout, new count: bytes of existing vertices stay.
    ResizeDefault(data, 5, 0);
    // Vertex 2 was the last one to survive the shrink to three vertices; its third component is 1
    // + 20 + 2.
    EXPECT_EQ(FloatAt(data, kShaderChannelVertex, 2, 2), 23.0f);
    // A count of zero frees the memory but keeps the layout, so the colour still sits at 12 + 12 =
    // 24 and a later resize can start from the same channels.
    ResizeDefault(data, 0, 0);
    EXPECT_EQ(data.GetDataPtr(), nullptr);
    EXPECT_EQ(data.GetChannelMask(), kPos | kNormal | kColor);
    EXPECT_EQ(data.GetChannel(kShaderChannelColor).offset, 24);
    EXPECT_EQ(data.GetDataSize(), 0u);
}

TEST(MeshVertexData, CopyWithChannelsKeepsOnlyThose)
{
    VertexData data;
    ResizeDefault(data, 2, kPos | kNormal | kUv0);
    FillFloats(data, kShaderChannelNormal, 5.0f);
    // The mask is intersected with what the source has: colour is asked for but absent, so the
    // copy holds the normal alone and its stride shrinks to 12.
    VertexData copy(data, kNormal | kColor);
    EXPECT_EQ(copy.GetChannelMask(), kNormal);
    EXPECT_EQ(copy.GetStream(0).stride, 12);
    // Start 5, plus 10 for vertex 1, plus 2 for the component.
    EXPECT_EQ(FloatAt(copy, kShaderChannelNormal, 1, 2), 17.0f);
    VertexData whole(data, kAllShaderChannelsMask);
    // Keeping each channel reproduces the source byte for byte.
    EXPECT_EQ(std::memcmp(whole.GetDataPtr(), data.GetDataPtr(), data.GetDataSize()), 0);
}

// Source bytes in one format and the bytes expected after copying them into another. Each format
// is a pair of component type and component count.
struct ConversionCase
{
    const char* name;
    ChannelFormat from;
    std::vector<uint8_t> source;
    ChannelFormat to;
    std::vector<uint8_t> expected;
};

std::vector<uint8_t> Floats(std::initializer_list<float> values)
{
    std::vector<uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}
// Takes raw 16-bit patterns, so special values such as NaN, infinity and negative zero can be
// written exactly.
std::vector<uint8_t> Halves(std::initializer_list<uint16_t> values)
{
    std::vector<uint8_t> bytes(values.size() * 2);
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

class MeshVertexDataConversion : public ::testing::TestWithParam<ConversionCase>
{
};

// One vertex of one channel copied between single-channel views.
TEST_P(MeshVertexDataConversion, ConvertsOneVertex)
{
    const ConversionCase& c = GetParam();
    // The views take writable memory while the test parameter is const, hence the copy.
    std::vector<uint8_t> source = c.source;
    // Prefilled with a non-zero value, so components that must become 0 cannot pass by being left
    // alone.
    std::vector<uint8_t> out(c.expected.size(), 0xCD);
    VertexData from, to;
    from.InitSingleChannel(source.data(), 1, kShaderChannelTexCoord0, c.from.format, c.from.dimension);
    // The view writes straight into out, which is why the result can be read there after the copy.
    // Both buffers must outlive the views.
    to.InitSingleChannel(out.data(), 1, kShaderChannelTexCoord0, c.to.format, c.to.dimension);
    CopyVertexDataChannels(1, kUv0, from, to);
    // Results converted to float are compared with a tolerance. Float to float, and conversions to
    // other formats, must match exactly.
    if (c.to.format == kChannelFormatFloat && c.from.format != kChannelFormatFloat)
    {
        for (size_t i = 0; i < out.size(); i += 4)
        {
            float got, want;
            std::memcpy(&got, &out[i], 4);
            std::memcpy(&want, &c.expected[i], 4);
            // NaN compares unequal to itself, so it needs its own test.
            if (std::isnan(want))
                EXPECT_TRUE(std::isnan(got)) << i;
            else
            {
                EXPECT_FLOAT_EQ(got, want) << i;
                // Plain comparison treats -0 and 0 as equal; the sign bit is what shows that
                // negative zero survived.
                EXPECT_EQ(std::signbit(got), std::signbit(want)) << i;
            }
        }
    }
    else
        EXPECT_EQ(out, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    MeshVertexData, MeshVertexDataConversion,
    ::testing::Values(
        ConversionCase{"FloatToColor",
                       {kChannelFormatFloat, 4},
                       Floats({1.5f, -0.2f, 0.5f, 1.0f}),
                       {kChannelFormatColor, 4},
                       {255, 0, 128, 255}},
        ConversionCase{"FloatToByte",
                       {kChannelFormatFloat, 4},
                       Floats({-1.0f, 0.5f, 2.0f, -0.3f}),
                       {kChannelFormatByte, 4},
                       {uint8_t(-127), 64, 127, uint8_t(-38)}},
        ConversionCase{
            "ColorToFloat", {kChannelFormatColor, 2}, {255, 51}, {kChannelFormatFloat, 2}, Floats({1.0f, 0.2f})},
        ConversionCase{"ByteToFloat",
                       {kChannelFormatByte, 2},
                       {uint8_t(-128), 127},
                       {kChannelFormatFloat, 2},
                       Floats({-128.0f * 0.007874016f, 127.0f * 0.007874016f})},
        ConversionCase{"HalfToFloat",
                       {kChannelFormatFloat16, 4},
                       Halves({0x3C00, 0x8001, 0x7C00, 0x8000}),
                       {kChannelFormatFloat, 4},
                       Floats({1.0f, -5.9604645e-08f, INFINITY, -0.0f})},
        ConversionCase{"HalfNaNAndNormal",
                       {kChannelFormatFloat16, 2},
                       Halves({0x7E00, 0xC500}),
                       {kChannelFormatFloat, 2},
                       Floats({NAN, -5.0f})},
        ConversionCase{"TwoIntoFour",
                       {kChannelFormatFloat, 2},
                       Floats({3.0f, 4.0f}),
                       {kChannelFormatFloat, 4},
                       Floats({3.0f, 4.0f, 0.0f, 0.0f})},
        ConversionCase{"FourIntoTwo",
                       {kChannelFormatFloat, 4},
                       Floats({1.0f, 2.0f, 3.0f, 4.0f}),
                       {kChannelFormatFloat, 2},
                       Floats({1.0f, 2.0f})},
        ConversionCase{"ColorOneIntoFour", {kChannelFormatColor, 1}, {77}, {kChannelFormatColor, 4}, {77, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

TEST(MeshVertexData, UnsupportedConversionSkipsOnlyThatChannel)
{
    EnsureEngineClassesInitialized();
    // Source: colour as bytes, position as floats. Destination: colour as
    // signed bytes (no conversion exists), position as floats.
    ChannelFormat sourceFormats[8], destFormats[8];
    std::copy(DefaultChannelFormats, DefaultChannelFormats + 8, sourceFormats);
    std::copy(DefaultChannelFormats, DefaultChannelFormats + 8, destFormats);
    // Same size as the default colour, four single bytes, so the offsets agree and just the format
    // differs.
    destFormats[kShaderChannelColor] = {kChannelFormatByte, 4};
    VertexData source, dest;
    source.Resize(1, kPos | kColor, 0, kStream0, sourceFormats);
    dest.Resize(1, kPos | kColor, 0, kStream0, destFormats);
    FillFloats(source, kShaderChannelVertex, 7.0f);
    std::memset(source.GetChannelDataPtr(kShaderChannelColor), 200, 4);
    // A marker that differs from the source value 200, so a raw copy without conversion would be
    // noticed.
    std::memset(dest.GetChannelDataPtr(kShaderChannelColor), 0xAB, 4);
    // Capturing starts right before the copy, so the single error counted below comes from it.
    BaseClassesLogCapture log;
    CopyVertexDataChannels(1, kPos | kColor, source, dest);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Unsupported conversion of vertex formats");
    // 7 + 2: the position is still copied although the colour next to it was refused.
    EXPECT_EQ(FloatAt(dest, kShaderChannelVertex, 0, 2), 9.0f);
    EXPECT_EQ(dest.GetChannelDataPtr(kShaderChannelColor)[3], 0xAB);
}

TEST(MeshVertexData, SwapEndiannessReversesWideComponentsOnly)
{
    ChannelFormat formats[8];
    std::copy(DefaultChannelFormats, DefaultChannelFormats + 8, formats);
    // Two half floats take four bytes, which gives the 20-byte stride used below and a channel
    // with two-byte components.
    formats[kShaderChannelTexCoord0] = {kChannelFormatFloat16, 2};
    VertexData data;
    data.Resize(2, kPos | kColor | kUv0, 0, kStream0, formats);
    std::vector<uint8_t> before(data.GetDataSize());
    // Each of the 40 bytes gets its own value, so a byte moved to the wrong place cannot go
    // unnoticed.
    for (size_t i = 0; i < before.size(); ++i)
        before[i] = uint8_t(i);
    std::memcpy(data.GetDataPtr(), before.data(), before.size());
    data.SwapEndianness();
    const uint8_t* after = data.GetDataPtr();
    // Stride 20: position 0..11, colour 12..15, uv 16..19.
    for (uint32_t v = 0; v < 2; ++v)
    {
        const uint8_t* was = before.data() + v * 20;
        const uint8_t* now = after + v * 20;
        // Each four-byte float is reversed within itself: byte 0 of the result is byte 3 of the
        // original.
        for (int f = 0; f < 3; ++f)
            for (int b = 0; b < 4; ++b)
                EXPECT_EQ(now[f * 4 + b], was[f * 4 + 3 - b]);
        // Colour components are one byte wide and have no byte order.
        for (int b = 12; b < 16; ++b)
            EXPECT_EQ(now[b], was[b]);
        // Half floats swap in pairs, 16 with 17 and 18 with 19; the two components do not change
        // places.
        EXPECT_EQ(now[16], was[17]);
        EXPECT_EQ(now[17], was[16]);
        EXPECT_EQ(now[18], was[19]);
    }
}

TEST(MeshVertexData, PackedLayoutHelpers)
{
    // 99 is a marker: offsets of channels outside the mask must not be written, as index 1, the
    // normal, shows.
    uint8_t offsets[8] = {99, 99, 99, 99, 99, 99, 99, 99};
    // 12 for position, 4 for colour and 8 for uv0.
    EXPECT_EQ(ComputeVertexLayoutOffsets(kPos | kColor | kUv0, DefaultChannelFormats, offsets), 24u);
    EXPECT_EQ(offsets[0], 0);
    EXPECT_EQ(offsets[1], 99);
    EXPECT_EQ(offsets[2], 12);
    EXPECT_EQ(offsets[3], 16);
    ChannelInfo channels[8];
    EXPECT_EQ(BuildVertexChannelInfos(0, DefaultChannelFormats, channels), 0u);
    ChannelFormat second[8];
    std::copy(DefaultChannelFormats, DefaultChannelFormats + 8, second);
    // This position format must be ignored, because the first table already supplies that channel.
    // The size is then 12 + 4 = 16, where four half floats would have given 8 + 4.
    second[kShaderChannelVertex] = {kChannelFormatFloat16, 4};
    second[kShaderChannelTexCoord0] = {kChannelFormatFloat16, 2};
    // The first table wins for its channels.
    EXPECT_EQ(BuildVertexChannelInfosMerged(kPos, DefaultChannelFormats, kPos | kUv0, second, channels), 16u);
    EXPECT_EQ(channels[kShaderChannelTexCoord0].offset, 12);
    EXPECT_EQ(channels[kShaderChannelTexCoord0].format, kChannelFormatFloat16);
    EXPECT_EQ(channels[kShaderChannelVertex].format, kChannelFormatFloat);
}

// ---- The stored form ----

namespace
{
// A stored record written by hand: mask, count, channel records, data.
std::vector<uint8_t> StoredRecord(uint32_t mask, uint32_t vertexCount, const std::vector<ChannelInfo>& channels,
                                  const std::vector<uint8_t>& bytes, bool haveChannelArray = true)
{
    std::vector<uint8_t> out;
    // Appends a 32-bit value in the byte order of the machine running the test.
    auto put = [&](uint32_t value)
    {
        uint8_t b[4];
        std::memcpy(b, &value, 4);
        out.insert(out.end(), b, b + 4);
    };
    put(mask);
    put(vertexCount);
    // A count of 0 stands for the old form that stored no channel records.
    put(haveChannelArray ? uint32_t(channels.size()) : 0);
    for (const ChannelInfo& c : channels)
        out.insert(out.end(), {c.stream, c.offset, c.format, c.dimension});
    put(uint32_t(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
    // Pads to a multiple of four. The padding is not part of the size written before the data.
    while (out.size() % 4)
        out.push_back(0);
    return out;
}

std::vector<uint8_t> Swap32(std::vector<uint8_t> bytes, size_t words)
{
    // Reverses just the leading words; the rest of the bytes pass through unchanged.
    for (size_t w = 0; w < words; ++w)
        std::swap(bytes[w * 4], bytes[w * 4 + 3]), std::swap(bytes[w * 4 + 1], bytes[w * 4 + 2]);
    return bytes;
}
}  // namespace

TEST(MeshVertexData, StoredFormRoundTripsAndSwaps)
{
    VertexData data;
    // Stride 16 for position and colour, so two vertices take the 32 data bytes counted below.
    data.Resize(2, kPos | kColor, 0, kStream0, DefaultChannelFormats);
    FillFloats(data, kShaderChannelVertex, 1.0f);
    std::memset(data.GetChannelDataPtr(kShaderChannelColor), 9, 4);
    std::vector<uint8_t> bytes = SerializeWrite(data);
    // 4 + 4 + (4 + 32) + 4 + 32 bytes of data.
    ASSERT_EQ(bytes.size(), 80u);
    VertexData read;
    SerializeRead<StreamReadTransfer>(read, bytes);
    EXPECT_EQ(read.GetChannelMask(), kPos | kColor);
    EXPECT_EQ(read.GetVertexCount(), 2u);
    ASSERT_EQ(read.GetDataSize(), data.GetDataSize());
    EXPECT_EQ(std::memcmp(read.GetDataPtr(), data.GetDataPtr(), data.GetDataSize()), 0);

    // The other byte order: counts swapped on reading, the vertex bytes
    // swapped afterwards by the owner.
    std::vector<uint8_t> swapped = Swap32(bytes, 3);
    // The data size is the word at byte 44, after mask, count, array length and 32 bytes of
    // channel records. The records are single bytes without byte order, so Swap32 stops at three
    // words and this word is swapped separately.
    std::swap(swapped[44], swapped[47]);
    std::swap(swapped[45], swapped[46]);
    VertexData other;
    SerializeRead<SwappedReadTransfer>(other, swapped);
    EXPECT_EQ(other.GetChannelMask(), kPos | kColor);
    // Vertex contents are not compared here, since reading leaves their bytes in the stored order.
    EXPECT_EQ(other.GetDataSize(), data.GetDataSize());
}

TEST(MeshVertexData, OlderStoredForms)
{
    EnsureEngineClassesInitialized();
    // Six records: position, normal, colour, two texture sets, tangent.
    std::vector<ChannelInfo> six = {
        {0, 0, kChannelFormatFloat, 3}, {0, 0, 0, 0}, {0, 12, kChannelFormatColor, 1}, {0, 0, 0, 0}, {0, 0, 0, 0},
        {0, 16, kChannelFormatFloat, 4}};
    VertexData fromSix;
    // 0x25 sets bits 0, 2 and 5. In this older numbering bit 5 is the tangent, which has to move
    // to its present channel.
    SerializeRead<StreamReadTransfer>(fromSix, StoredRecord(0x25, 1, six, std::vector<uint8_t>(32, 1)));
    EXPECT_EQ(fromSix.GetChannelMask(), kPos | kColor | kTangent);
    // The stored colour has one component of four bytes; it is turned into four components of one
    // byte, which leaves the size unchanged.
    EXPECT_EQ(fromSix.GetChannel(kShaderChannelColor).dimension, 4);
    EXPECT_EQ(fromSix.GetChannel(kShaderChannelTangent).offset, 16);
    // Index 5 held the tangent in the old order and must be empty after the move.
    EXPECT_EQ(fromSix.GetChannel(5).dimension, 0);
    // 12 + 4 + 16 bytes for one vertex.
    EXPECT_EQ(fromSix.GetDataSize(), 32u);

    // No records: bit 5 was the tangent; default formats in stream 0.
    VertexData fromNone;
    // With no records the layout comes from the mask: 12 bytes of position plus 16 of tangent make
    // the 28 bytes of data.
    SerializeRead<StreamReadTransfer>(fromNone, StoredRecord(0x21, 1, {}, std::vector<uint8_t>(28, 2)));
    EXPECT_EQ(fromNone.GetChannelMask(), kPos | kTangent);
    EXPECT_EQ(fromNone.GetChannel(kShaderChannelTangent).offset, 12);
    EXPECT_EQ(fromNone.GetChannel(kShaderChannelTangent).format, kChannelFormatFloat);
    EXPECT_EQ(fromNone.GetStream(0).stride, 28);

    // Any other count is reported; the records still give the layout.
    BaseClassesLogCapture log;
    VertexData fromSeven;
    std::vector<ChannelInfo> seven(7);
    seven[0] = {0, 0, kChannelFormatFloat, 3};
    // The mask claims eight channels, but only the first record has a dimension, so position alone
    // is left.
    SerializeRead<StreamReadTransfer>(fromSeven, StoredRecord(0xFF, 1, seven, std::vector<uint8_t>(12, 3)));
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Unknown shader channel count");
    EXPECT_EQ(fromSeven.GetChannelMask(), kPos);
}

// A stored record that must be refused and the first error it has to raise. The data size is given
// separately from layout and count, so the two can be made to disagree.
struct HostileCase
{
    const char* name;
    std::vector<ChannelInfo> channels;
    uint32_t vertexCount;
    uint32_t dataSize;
    const char* error;
};

class MeshVertexDataHostile : public ::testing::TestWithParam<HostileCase>
{
};

// Stored vertex data is outside input: what the data model cannot hold is
// refused before anything is allocated, and the earlier contents stay.
TEST_P(MeshVertexDataHostile, RefusedAndEarlierDataKept)
{
    EnsureEngineClassesInitialized();
    const HostileCase& c = GetParam();
    VertexData data;
    // Gives the object valid contents, so the checks at the end can tell whether a refused read
    // changed them.
    data.Resize(1, kPos, 0, kStream0, DefaultChannelFormats);
    FillFloats(data, kShaderChannelVertex, 4.0f);
    std::vector<ChannelInfo> records = c.channels;
    // Fills up with empty records to the expected eight; otherwise the channel count would be
    // reported first and hide the error under test.
    records.resize(8);
    BaseClassesLogCapture log;
    SerializeRead<StreamReadTransfer>(data,
                                      StoredRecord(0xFF, c.vertexCount, records, std::vector<uint8_t>(c.dataSize)));
    // Stops the test here if nothing was logged, because the next line indexes the first error.
    ASSERT_FALSE(log.Errors().empty());
    EXPECT_EQ(log.Errors()[0], c.error);
    EXPECT_EQ(data.GetChannelMask(), kPos);
    EXPECT_EQ(data.GetVertexCount(), 1u);
    // 4 + 1 for component 1 of vertex 0, the value written before the refused read.
    EXPECT_EQ(FloatAt(data, kShaderChannelVertex, 0, 1), 5.0f);
}

// Each case breaks one rule and keeps the rest consistent. In the stride case 60 and 10 floats
// take 240 + 40 = 280 bytes; each fits below 255 alone, and the data size matches, so the stride
// is the one thing wrong. The size cases need 24 bytes but bring 12, or need 12 but bring 16. The
// huge count would need about 34 billion bytes against 16, so the product has to be compared
// without being cut down to a matching small number.
INSTANTIATE_TEST_SUITE_P(
    MeshVertexData, MeshVertexDataHostile,
    ::testing::Values(
        HostileCase{"StreamAboveThree", {{4, 0, kChannelFormatFloat, 3}}, 1, 12, "Vertex data names a stream above 3"},
        HostileCase{"UnknownFormat", {{0, 0, 9, 3}}, 1, 12, "Vertex data names an unknown channel format"},
        HostileCase{"StrideAbove255",
                    {{0, 0, kChannelFormatFloat, 60}, {0, 0, kChannelFormatFloat, 10}},
                    1,
                    280,
                    "Vertex data has a stream stride above 255 bytes"},
        HostileCase{"DataSizeTooSmall",
                    {{0, 0, kChannelFormatFloat, 3}},
                    2,
                    12,
                    "Vertex data size does not match its channel layout and vertex count"},
        HostileCase{"DataSizeTooLarge",
                    {{0, 0, kChannelFormatFloat, 3}},
                    1,
                    16,
                    "Vertex data size does not match its channel layout and vertex count"},
        HostileCase{"HugeVertexCount",
                    {{0, 0, kChannelFormatFloat, 4}},
                    0x7FFFFFFF,
                    16,
                    "Vertex data size does not match its channel layout and vertex count"}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });
