#include "Runtime/GI/GIInputHashes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Files/Hashes.h"
#include "Runtime/Files/SpookyHashShort.h"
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
class NameHashCache
{
public:
    // Looked up once per material: the generation cannot change meanwhile.
    static NameHashCache& Current()
    {
        static NameHashCache cache;
        const uint32_t generation = FastPropertyName::GetGeneration();
        if (cache.m_Generation != generation)
        {
            cache.m_Hashes.clear();
            cache.m_Known.clear();
            cache.m_Generation = generation;
        }
        return cache;
    }

    PropertyHash Get(int32_t id)
    {
        if (size_t(id) < m_Known.size() && m_Known[size_t(id)] != 0)
            return m_Hashes[size_t(id)];
        return Make(id);
    }

private:
    PropertyHash Make(int32_t id)
    {
        // Built-in parameter ids carry tag bits and are not cached.
        const bool cacheable = id >= 0 && id < (1 << 20);
        const char* name = FastPropertyName::GetName(id);
        uint64_t first = 0, second = 0;
        SpookyHash128(name, std::strlen(name), &first, &second);
        const PropertyHash hash{first, second};
        if (cacheable)
        {
            if (size_t(id) >= m_Known.size())
            {
                m_Known.resize(size_t(id) + 1, 0);
                m_Hashes.resize(size_t(id) + 1);
            }
            m_Hashes[size_t(id)] = hash;
            m_Known[size_t(id)] = 1;
        }
        return hash;
    }

    uint32_t m_Generation = ~0u;
    std::vector<PropertyHash> m_Hashes;
    std::vector<uint8_t> m_Known;
};

// The value pieces hashed on from the name's hash, each of a size known
// here, so that the short hash is specialised for it.
template <size_t kSize>
inline void ChainShort(PropertyHash& hash, const void* bytes)
{
    static_assert(kSize < SpookyHashDetail::kSpookyBufferSize, "the short form only");
    SpookyHashDetail::SpookyShort(static_cast<const uint8_t*>(bytes), kSize, &hash.first, &hash.second);
}

// Materials rarely have more properties: their hashes stay on the stack.
constexpr size_t kLocalProperties = 64;
}  // namespace

Hash128 HashMaterialForGI(const Vantu::Material* material)
{
    if (material == nullptr)
        return Hash128();
    // Materials are hashed again every time the GI inputs are gathered, and
    // most have not changed since: the hash is kept with the material until
    // anything it reads changes, or the interned names start over.
    const uint32_t generation = FastPropertyName::GetGeneration();
    Hash128 result;
    if (material->FindCachedHash(generation, result))
        return result;
    const Shadrel::VantuPropertySheet& saved = material->GetSavedProperties();
    const size_t count = saved.texEnvs.size() + saved.floats.size() + saved.colors.size();
    PropertyHash local[kLocalProperties];
    dynamic_array<PropertyHash> heap(kMemTempAlloc);
    PropertyHash* hashes = local;
    if (count > kLocalProperties)
    {
        heap.resize_uninitialized(count);
        hashes = heap.data();
    }
    NameHashCache& names = NameHashCache::Current();
    size_t n = 0;
    for (const auto& texture : saved.texEnvs)
    {
        PropertyHash hash = names.Get(texture.first);
        ChainShort<sizeof(texture.second.scale)>(hash, texture.second.scale);
        ChainShort<sizeof(texture.second.offset)>(hash, texture.second.offset);
        hashes[n++] = hash;
    }
    for (const auto& value : saved.floats)
    {
        PropertyHash hash = names.Get(value.first);
        ChainShort<sizeof(float)>(hash, &value.second);
        hashes[n++] = hash;
    }
    for (const auto& color : saved.colors)
    {
        PropertyHash hash = names.Get(color.first);
        const float rgba[4] = {color.second.x, color.second.y, color.second.z, color.second.w};
        ChainShort<sizeof(rgba)>(hash, rgba);
        hashes[n++] = hash;
    }
    std::sort(hashes, hashes + n);

    static_assert(sizeof(PropertyHash) == 16, "property hashes are hashed as 16-byte pieces");
    result = HashBytes128(hashes, n * sizeof(PropertyHash));
    const uint32_t flags = material->GetLightmapFlags();
    ChainHash128(result, &flags, sizeof(flags));
    const std::string& keywords = material->GetShaderKeywordsString();
    ChainHash128(result, keywords.data(), keywords.size());
    material->StoreCachedHash(generation, result);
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
