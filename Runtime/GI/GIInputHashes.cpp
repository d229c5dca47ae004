#include "Runtime/GI/GIInputHashes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Files/Hashes.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Shaders/Material.h"

Hash128 MakeHash128(uint64_t first, uint64_t second)
{
    Hash128 hash;
    std::memcpy(hash.bytes, &first, 8);
    std::memcpy(hash.bytes + 8, &second, 8);
    return hash;
}

uint64_t GetHash128First(const Hash128& hash)
{
    uint64_t word;
    std::memcpy(&word, hash.bytes, 8);
    return word;
}

uint64_t GetHash128Second(const Hash128& hash)
{
    uint64_t word;
    std::memcpy(&word, hash.bytes + 8, 8);
    return word;
}

bool Hash128Less(const Hash128& a, const Hash128& b)
{
    const uint64_t a0 = GetHash128First(a), b0 = GetHash128First(b);
    if (a0 != b0)
        return a0 < b0;
    return GetHash128Second(a) < GetHash128Second(b);
}

void ChainHash128(Hash128& hash, const void* bytes, size_t length)
{
    uint64_t first = GetHash128First(hash), second = GetHash128Second(hash);
    SpookyHash128(bytes, length, &first, &second);
    hash = MakeHash128(first, second);
}

Hash128 HashBytes128(const void* bytes, size_t length)
{
    Hash128 hash;
    ChainHash128(hash, bytes, length);
    return hash;
}

int32_t QuantizeForGIHash(float value)
{
    const double scaled = double(value * 1000.0f + 0.5f);
    // Beyond int32 the conversion is undefined; such values (and NaN) only
    // need to hash the same way every time.
    if (std::isnan(scaled))
        return 0;
    if (scaled >= 2147483647.0)
        return 2147483647;
    if (scaled <= -2147483648.0)
        return int32_t(-2147483647 - 1);
    return int32_t(scaled);
}

Hash128 HashQuantizedMatrix(const float* matrix16)
{
    int32_t quantized[16];
    for (int i = 0; i < 16; ++i)
        quantized[i] = QuantizeForGIHash(matrix16[i]);
    return HashBytes128(quantized, sizeof(quantized));
}

Hash128 HashQuantizedVector3(const float* vector3)
{
    int32_t quantized[3];
    for (int i = 0; i < 3; ++i)
        quantized[i] = QuantizeForGIHash(vector3[i]);
    return HashBytes128(quantized, sizeof(quantized));
}

namespace
{
struct PropertyHash
{
    uint64_t first;
    uint64_t second;
    bool operator<(const PropertyHash& other) const
    {
        return first != other.first ? first < other.first : second < other.second;
    }
};

// A property hash starts with its name hashed from (0, 0), which depends on
// the id alone: kept per id for the current generation of interned names
// (a restarted shader system numbers names anew). Main thread only.
struct NameHashCache
{
    uint32_t generation = ~0u;
    std::vector<PropertyHash> hashes;
    std::vector<uint8_t> known;
};

PropertyHash NameHash(int32_t id)
{
    static NameHashCache cache;
    const uint32_t generation = FastPropertyName::GetGeneration();
    if (cache.generation != generation)
    {
        cache.hashes.clear();
        cache.known.clear();
        cache.generation = generation;
    }
    // Built-in parameter ids carry tag bits and are not cached.
    const bool cacheable = id >= 0 && id < (1 << 20);
    if (cacheable && size_t(id) < cache.known.size() && cache.known[size_t(id)] != 0)
        return cache.hashes[size_t(id)];
    const char* name = FastPropertyName::GetName(id);
    uint64_t first = 0, second = 0;
    SpookyHash128(name, std::strlen(name), &first, &second);
    const PropertyHash hash{first, second};
    if (cacheable)
    {
        if (size_t(id) >= cache.known.size())
        {
            cache.known.resize(size_t(id) + 1, 0);
            cache.hashes.resize(size_t(id) + 1);
        }
        cache.hashes[size_t(id)] = hash;
        cache.known[size_t(id)] = 1;
    }
    return hash;
}

PropertyHash NamedPropertyHash(int32_t id, const void* value, size_t valueSize, const void* more, size_t moreSize)
{
    PropertyHash hash = NameHash(id);
    SpookyHash128(value, valueSize, &hash.first, &hash.second);
    if (more != nullptr)
        SpookyHash128(more, moreSize, &hash.first, &hash.second);
    return hash;
}

}  // namespace

Hash128 HashMaterialForGI(const Vantu::Material* material)
{
    if (material == nullptr)
        return Hash128();
    const Shadrel::VantuPropertySheet& saved = material->GetSavedProperties();
    dynamic_array<PropertyHash> hashes(kMemTempAlloc);
    hashes.reserve(saved.texEnvs.size() + saved.floats.size() + saved.colors.size());
    for (const auto& texture : saved.texEnvs)
        hashes.push_back(NamedPropertyHash(texture.first, texture.second.scale, sizeof(texture.second.scale),
                                           texture.second.offset, sizeof(texture.second.offset)));
    for (const auto& value : saved.floats)
        hashes.push_back(NamedPropertyHash(value.first, &value.second, sizeof(float), nullptr, 0));
    for (const auto& color : saved.colors)
    {
        const float rgba[4] = {color.second.x, color.second.y, color.second.z, color.second.w};
        hashes.push_back(NamedPropertyHash(color.first, rgba, sizeof(rgba), nullptr, 0));
    }
    std::sort(hashes.begin(), hashes.end());

    static_assert(sizeof(PropertyHash) == 16, "property hashes are hashed as 16-byte pieces");
    Hash128 result = HashBytes128(hashes.data(), hashes.size() * sizeof(PropertyHash));
    const uint32_t flags = material->GetLightmapFlags();
    ChainHash128(result, &flags, sizeof(flags));
    const std::string& keywords = material->GetShaderKeywordsString();
    ChainHash128(result, keywords.data(), keywords.size());
    return result;
}

bool IsMaterialBakedEmissive(const Vantu::Material& material)
{
    const uint32_t flags = material.GetLightmapFlags();
    return (flags & 2u) != 0 && (flags & 4u) == 0;
}

bool IsMaterialRealtimeEmissive(const Vantu::Material& material)
{
    const uint32_t flags = material.GetLightmapFlags();
    return (flags & 1u) != 0 && (flags & 4u) == 0;
}
