// The stored form of mesh vertex data read in both byte orders. Every field
// is outside input: the channel records (stream, offset, format, dimension),
// the channel mask, the vertex count and the data size. Whatever is accepted
// is then byte-swapped and copied into other layouts, so that a layout that
// slipped through would be indexed.
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/FuzzTarget.h"
#include "Runtime/Mesh/VertexData.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace
{
template <class Transfer>
void ReadAndUse(const std::vector<uint8_t>& bytes, bool swapAfter)
{
    VertexData data;
    SerializeRead<Transfer>(data, bytes);
    if (swapAfter)
        data.SwapEndianness();
    // A copy with fewer channels converts through CopyChannels.
    VertexData fewer(data, data.GetChannelMask() & 0x0F);
    ChannelFormat formats[kShaderChannelCount];
    data.GetChannelFormats(formats);
    const uint32_t oneStream[kMaxVertexStreams] = {0xFF, 0, 0, 0};
    if (data.GetVertexCount() <= 4096)
        data.Resize(data.GetVertexCount() + 1, 0, 0, oneStream, formats);
}

void WriteSeed(const char* folder, const std::string& name, VertexData& data)
{
    std::vector<uint8_t> bytes = SerializeWrite(data);
    VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    const uint32_t oneStream[kMaxVertexStreams] = {0xFF, 0, 0, 0};
    const uint32_t twoStreams[kMaxVertexStreams] = {0x83, 0x7C, 0, 0};
    ChannelFormat formats[kShaderChannelCount];
    std::memcpy(formats, DefaultChannelFormats, sizeof(formats));
    formats[kShaderChannelTexCoord1] = {kChannelFormatFloat16, 2};
    formats[kShaderChannelNormal] = {kChannelFormatByte, 4};
    struct Seed
    {
        const char* name;
        uint32_t vertexCount;
        uint32_t channels;
        const uint32_t* masks;
    };
    const Seed seeds[] = {{"position", 3, 0x01, oneStream},
                          {"interleaved", 4, 0x8F, oneStream},
                          {"streams", 5, 0xBF, twoStreams},
                          {"empty", 0, 0x01, oneStream}};
    for (const Seed& seed : seeds)
    {
        VertexData data;
        data.Resize(seed.vertexCount, seed.channels, 0, seed.masks, formats);
        if (data.GetDataPtr() != nullptr)
        {
            for (uint32_t i = 0; i < data.GetDataSize(); ++i)
                data.GetDataPtr()[i] = uint8_t(i * 7);
        }
        WriteSeed(folder, seed.name, data);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    ReadAndUse<StreamReadTransfer>(bytes, false);
    ReadAndUse<SwappedReadTransfer>(bytes, true);
    return 0;
}
