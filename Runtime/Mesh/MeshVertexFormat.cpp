/*
 * Describes how vertex channels are spread over streams and turns such layouts into device vertex
 * declarations. The global cache keeps one format per distinct channel table, and each format
 * keeps the declarations already made for it, keyed by the wanted channels and an optional second
 * format. Channels that a mesh lacks can be fed from another texture coordinate or from the
 * device's constant buffers. AddDefaultStreams binds those buffers at draw time and has to append
 * them in the order in which BuildDeclarationChannels numbered their streams.
 */
#include "Runtime/Mesh/MeshVertexFormat.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/ChannelVertexDeclaration.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mesh/VertexData.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// A default stream: which of the device's two constant buffers feeds the
// channel, and where in its 8-byte vertex.
int DefaultStreamSlot(int channel)
{
    return channel == kShaderChannelNormal || channel == kShaderChannelTangent ? 1 : 0;
}
uint8_t DefaultStreamOffset(int channel)
{
    return channel == kShaderChannelNormal || channel == kShaderChannelColor ? 4 : 0;
}
bool IsTexCoordChannel(int channel)
{
    return channel >= kShaderChannelTexCoord0 && channel <= kShaderChannelTexCoord3;
}
// A dimension of 0 marks an absent channel. If only channels 0 and 2 are present, the mask is 1 +
// 4 = 5.
uint32_t ComputeChannelMask(const ChannelInfo channels[kShaderChannelCount])
{
    uint32_t mask = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if (channels[c].dimension != 0)
            mask |= 1u << c;
    }
    return mask;
}

MeshVertexFormatCache* g_MeshVertexFormatCache = nullptr;
}  // namespace

// Orders keys by raw bytes, which is enough for lookup but says nothing about the layouts. The
// fields of absent channels count too, so tables must fill those identically to be found as the
// same format.
bool VertexChannelsKey::operator<(const VertexChannelsKey& other) const
{
    return std::memcmp(channels, other.channels, sizeof(channels)) < 0;
}

MeshVertexFormat::MeshVertexFormat(uint32_t id, const ChannelInfo channels[kShaderChannelCount], bool useRealDevice)
    : m_ID(id),
      m_ChannelMask(ComputeChannelMask(channels)),
      m_Declarations(kMemVertexData),
      m_UseRealDevice(useRealDevice)
{
    std::copy(channels, channels + kShaderChannelCount, m_Channels);
}

// Counts up to the highest stream in use, gaps included: channels on streams 0 and 2 give 3. Even
// a format with no channels reports 1.
int MeshVertexFormat::GetStreamCount() const
{
    int count = 1;
    for (const ChannelInfo& channel : m_Channels)
    {
        if (channel.dimension != 0)
            count = std::max(count, channel.stream + 1);
    }
    return count;
}

// Drops requests that nothing can satisfy, so masks differing only in those share one cached
// declaration. Texture coordinates stay in because BuildDeclarationChannels may fill them from a
// lower one.
uint32_t MeshVertexFormat::GetEffectiveMask(uint32_t wantedChannels) const
{
    return wantedChannels & (m_ChannelMask | GetGraphicsCaps().alwaysPresentVertexChannels | kTexCoordChannelsMask);
}

VertexDeclaration* MeshVertexFormat::GetVertexDeclaration(uint32_t wantedChannels, const MeshVertexFormat* second)
{
    uint32_t effective = GetEffectiveMask(wantedChannels);
    uint64_t key = effective;
    // The effective mask takes the low 32 bits and the second format's ID the high ones: mask 5
    // with ID 3 gives 0x300000005.
    if (second != nullptr)
        key |= uint64_t(second->m_ID) << 32;
    CachedDeclaration* begin = m_Declarations.begin();
    CachedDeclaration* end = m_Declarations.end();
    CachedDeclaration* found =
        std::lower_bound(begin, end, key, [](const CachedDeclaration& entry, uint64_t k) { return entry.key < k; });
    const uint32_t generation = GetGfxDeviceGeneration();
    if (found != end && found->key == key)
    {
        // A declaration belongs to the device that made it; a device made
        // since (even at the same address) needs its own.
        if (found->generation != generation)
        {
            found->declaration = CreateVertexDeclaration(effective, second);
            found->generation = generation;
        }
        return found->declaration;
    }
    // lower_bound gives the place that keeps the array sorted by key, which the next search
    // depends on. It is held as an index so that the insertion starts from a fresh begin().
    size_t index = size_t(found - begin);
    VertexDeclaration* declaration = CreateVertexDeclaration(effective, second);
    CachedDeclaration entry{key, declaration, generation};
    m_Declarations.insert(m_Declarations.begin() + index, &entry, &entry + 1);
    return declaration;
}

// Fills every entry of out, leaving unused ones absent. Where both formats supply a channel, the
// second one wins. Its streams are numbered after those of this format, and the constant streams
// come after both.
void MeshVertexFormat::BuildDeclarationChannels(uint32_t effectiveMask, const MeshVertexFormat* second,
                                                ChannelInfo out[kShaderChannelCount]) const
{
    int nextStream = GetStreamCount();
    ChannelInfo shifted[kShaderChannelCount];
    if (second != nullptr)
    {
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            shifted[c] = second->m_Channels[c];
            if (shifted[c].dimension == 0)
                continue;
            // If this format uses 2 streams, the second format's stream 1 becomes 3, while its
            // stream 2 would become 4 and is past the limit.
            shifted[c].stream = uint8_t(shifted[c].stream + nextStream);
            // A draw binds at most four streams; what would need a fifth is dropped.
            if (shifted[c].stream >= kMaxVertexStreams)
            {
                ErrorString("A vertex channel needs a fifth vertex stream and is dropped");
                shifted[c] = ChannelInfo();
            }
        }
        nextStream += second->GetStreamCount();
    }
    uint32_t defaultMask = GetGraphicsCaps().alwaysPresentVertexChannels;
    int slotStream[2] = {-1, -1};
    const ChannelInfo* lastTexCoord = nullptr;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        out[c] = ChannelInfo();
        uint32_t bit = 1u << c;
        // Skips only this channel instead of ending the loop, because the higher entries of out
        // still have to be reset.
        if (bit > effectiveMask)
            continue;
        const ChannelInfo* source = &m_Channels[c];
        if (second != nullptr && shifted[c].dimension != 0)
            source = &shifted[c];
        bool present = source->dimension != 0;
        // Recorded before the mask test, so a coordinate that was not asked for can still stand
        // in. With only TexCoord0 present and only TexCoord1 wanted, TexCoord1 reads the data of
        // TexCoord0.
        if (IsTexCoordChannel(c) && present)
            lastTexCoord = source;
        if ((effectiveMask & bit) == 0)
            continue;
        if (present)
            out[c] = *source;
        else if (IsTexCoordChannel(c) && lastTexCoord != nullptr)
            out[c] = *lastTexCoord;
        else if (defaultMask & bit)
        {
            int slot = DefaultStreamSlot(c);
            // Channels in the same slot share one stream, opened by the first of them that needs
            // it. Normal and tangent together therefore cost a single stream and differ only in
            // offset.
            if (slotStream[slot] < 0)
            {
                if (nextStream >= kMaxVertexStreams)
                {
                    ErrorString("A vertex channel needs a fifth vertex stream and is dropped");
                    continue;
                }
                slotStream[slot] = nextStream++;
            }
            out[c] = {uint8_t(slotStream[slot]), DefaultStreamOffset(c), kChannelFormatColor, 4};
        }
    }
}

// Returns null when there is no device. m_UseRealDevice decides which of the two device getters is
// asked.
VertexDeclaration* MeshVertexFormat::CreateVertexDeclaration(uint32_t effectiveMask,
                                                             const MeshVertexFormat* second) const
{
    ChannelInfo channels[kShaderChannelCount];
    BuildDeclarationChannels(effectiveMask, second, channels);
    GfxDevice* device = m_UseRealDevice ? GetRealGfxDevice() : GetGfxDevice();
    if (device == nullptr)
        return nullptr;
    return device->GetVertexDeclaration(channels);
}

// Equal channel tables yield the same pointer. It points into the cache's own entry, so it must
// not be used after CleanupMeshVertexFormatCache.
MeshVertexFormat* MeshVertexFormatCache::GetOrCreate(const ChannelInfo channels[kShaderChannelCount])
{
    VertexChannelsKey key;
    std::copy(channels, channels + kShaderChannelCount, key.channels);
    auto found = m_Formats.find(key);
    if (found != m_Formats.end())
        return &found->second;
    // A number is taken only for a new layout. IDs must stay distinct, since they form half of the
    // key for declarations that combine two formats.
    ++m_LastID;
    auto inserted = m_Formats.emplace(std::piecewise_construct, std::forward_as_tuple(key),
                                      std::forward_as_tuple(m_LastID, channels, false));
    return &inserted.first->second;
}

// Expands the mask into a full table first, so a mesh with that same layout ends up sharing the
// format.
MeshVertexFormat* MeshVertexFormatCache::GetOrCreateForMask(uint32_t channelMask)
{
    ChannelInfo channels[kShaderChannelCount];
    BuildVertexChannelInfos(channelMask, DefaultChannelFormats, channels);
    return GetOrCreate(channels);
}

namespace
{
// The fixed channel declarations of the GUI and the shader warm-up take
// their formats from this cache.
class CachedChannelVertexFormats : public IChannelVertexFormats
{
public:
    MeshVertexFormat* GetVertexFormat(uint32_t channelMask) override
    {
        return GetMeshVertexFormatCache().GetOrCreateForMask(channelMask);
    }
    VertexDeclaration* GetVertexDeclaration(MeshVertexFormat* format, uint32_t wantedChannels) override
    {
        return format != nullptr ? format->GetVertexDeclaration(wantedChannels, nullptr) : nullptr;
    }
};
CachedChannelVertexFormats g_ChannelVertexFormats;
}  // namespace

// May be called again: an existing cache is kept, with its formats, and only the interface is
// registered once more.
void InitMeshVertexFormatCache()
{
    if (g_MeshVertexFormatCache == nullptr)
        g_MeshVertexFormatCache = VANTU_NEW(MeshVertexFormatCache, kMemVertexData);
    SetModuleInterface<IChannelVertexFormats>(&g_ChannelVertexFormats);
}

void CleanupMeshVertexFormatCache()
{
    // Unregistered before the cache is deleted, so the interface is no longer registered while its
    // formats are being destroyed.
    ClearModuleInterface<IChannelVertexFormats>(&g_ChannelVertexFormats);
    VANTU_DELETE(g_MeshVertexFormatCache, kMemVertexData);
    // GetMeshVertexFormatCache tests this pointer, so a later call builds a new cache instead of
    // using the deleted one.
    g_MeshVertexFormatCache = nullptr;
}

MeshVertexFormatCache& GetMeshVertexFormatCache()
{
    // Programs that never ran the start-up callbacks (tools, some tests)
    // still get a cache.
    if (g_MeshVertexFormatCache == nullptr)
        InitMeshVertexFormatCache();
    return *g_MeshVertexFormatCache;
}

static RegisterRuntimeInitializeAndCleanup s_MeshVertexFormatCacheCallbacks(InitMeshVertexFormatCache,
                                                                            CleanupMeshVertexFormatCache, 0);

// Appends to the streams already in the record, so the mesh's own streams must be added first.
// Without a device, or with nothing missing, the record stays as it was.
void MeshBuffers::AddDefaultStreams(MeshBuffers& buffers, uint32_t vertexCount, uint32_t wantedChannels,
                                    uint32_t presentChannels)
{
    // Keeps channels that are wanted, not supplied by the mesh and available as constants. With
    // wanted 1011, present 0001 and constants for 1110 in binary, 1010 remains.
    uint32_t missing = wantedChannels & ~presentChannels & GetGraphicsCaps().alwaysPresentVertexChannels;
    if (missing == 0)
        return;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    bool slotUsed[2] = {false, false};
    // Ascending channel order and DefaultStreamSlot are shared with BuildDeclarationChannels;
    // changing either in one place alone would bind buffers to the wrong stream numbers.
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((missing & (1u << c)) == 0)
            continue;
        int slot = DefaultStreamSlot(c);
        if (slotUsed[slot])
            continue;
        slotUsed[slot] = true;
        // The record holds four streams; the declaration drops (and reports)
        // a channel that would need a fifth, so the lists stay in step.
        if (buffers.streamCount >= kMaxStreams)
            continue;
        buffers.streams[buffers.streamCount++] = device->GetDefaultVertexStream(slot, vertexCount);
    }
}

// The constant stream is indexed like the mesh's own streams, so it must reach the last vertex of
// the draw and not just span the range. Base 100, first 20 and count 30 need 150 vertices, the
// highest index being 149.
void MeshBuffers::AddDefaultStreamsForRange(MeshBuffers& buffers, const DrawBuffersRange& range,
                                            uint32_t wantedChannels, uint32_t presentChannels)
{
    AddDefaultStreams(buffers, range.baseVertex + range.firstVertex + range.vertexCount, wantedChannels,
                      presentChannels);
}
