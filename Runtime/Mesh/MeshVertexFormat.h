#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class VertexDeclaration;

// The 32 bytes of a channel layout, ordered like memcmp.
struct VertexChannelsKey
{
    ChannelInfo channels[kShaderChannelCount];
    bool operator<(const VertexChannelsKey& other) const;
};

// One channel layout shared by every mesh that has it, with the device
// declarations already asked for, one per wanted mask and second format.
class MeshVertexFormat
{
public:
    MeshVertexFormat(uint32_t id, const ChannelInfo channels[kShaderChannelCount], bool useRealDevice);
    ~MeshVertexFormat() = default;
    MeshVertexFormat(const MeshVertexFormat&) = delete;
    MeshVertexFormat& operator=(const MeshVertexFormat&) = delete;

    uint32_t GetID() const { return m_ID; }
    uint32_t GetChannelMask() const { return m_ChannelMask; }
    const ChannelInfo* GetChannels() const { return m_Channels; }
    // 1 + the highest stream a present channel names; 1 for an empty layout.
    int GetStreamCount() const;
    // The device declaration for drawing the wanted channels, with the second
    // format's streams after this format's; may be null.
    VertexDeclaration* GetVertexDeclaration(uint32_t wantedChannels, const MeshVertexFormat* second);
    // The channel records the declaration is made from (exposed so that the
    // stream numbering can be checked without a device).
    void BuildDeclarationChannels(uint32_t effectiveMask, const MeshVertexFormat* second,
                                  ChannelInfo out[kShaderChannelCount]) const;
    uint32_t GetEffectiveMask(uint32_t wantedChannels) const;
    size_t GetCachedDeclarationCount() const { return m_Declarations.size(); }

private:
    VertexDeclaration* CreateVertexDeclaration(uint32_t effectiveMask, const MeshVertexFormat* second) const;

    struct CachedDeclaration
    {
        uint64_t key;
        VertexDeclaration* declaration;
        // The device generation the declaration was made under.
        uint32_t generation;
    };

    uint32_t m_ID;
    uint32_t m_ChannelMask;
    ChannelInfo m_Channels[kShaderChannelCount];
    dynamic_array<CachedDeclaration> m_Declarations;
    bool m_UseRealDevice;
};

class MeshVertexFormatCache
{
public:
    MeshVertexFormatCache() = default;
    MeshVertexFormatCache(const MeshVertexFormatCache&) = delete;
    MeshVertexFormatCache& operator=(const MeshVertexFormatCache&) = delete;

    // The format of exactly this layout; created (with the next id) on first request.
    MeshVertexFormat* GetOrCreate(const ChannelInfo channels[kShaderChannelCount]);
    // The packed single-stream layout of the mask in default formats.
    MeshVertexFormat* GetOrCreateForMask(uint32_t channelMask);
    size_t Size() const { return m_Formats.size(); }

private:
    typedef std::pair<const VertexChannelsKey, MeshVertexFormat> Entry;
    std::map<VertexChannelsKey, MeshVertexFormat, std::less<VertexChannelsKey>,
             stl_allocator<Entry, kMemVertexData, 16>>
        m_Formats;
    uint32_t m_LastID = 0;
};

// The global cache; made by the start-up callbacks, used on the main thread only.
MeshVertexFormatCache& GetMeshVertexFormatCache();
void InitMeshVertexFormatCache();
void CleanupMeshVertexFormatCache();
