#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class Light;
class RenderTexture;

enum
{
    kMaxShadowCascades = 4,
};

// The split values a shadow render was made with, kept as the lighting pass
// handed them in.
struct ShadowSplitValues
{
    float splitDistances[kMaxShadowCascades + 1];
    Vector4f splitSpheres[kMaxShadowCascades];
};

struct CachedShadowMap
{
    RenderTexture* shadowMap;
    Matrix4x4f shadowMatrices[kMaxShadowCascades];
    ShadowSplitValues splits;
};

// The shadow maps of one camera render, by light, so that a second lighting
// pass of the same light reuses the first one's map. Emptied, with every
// map back in the temporary pool, when the render ends.
class ShadowMapCache
{
public:
    ShadowMapCache() = default;
    ShadowMapCache(const ShadowMapCache&) = delete;
    ShadowMapCache& operator=(const ShadowMapCache&) = delete;
    ~ShadowMapCache() { Destroy(); }

    // The light's entry, or null.
    const CachedShadowMap* Find(const Light* light) const;
    // Adds the entry when the light has none; an existing entry stays.
    void Insert(const ShadowSplitValues& splits, const Light* light, RenderTexture* shadowMap,
                const Matrix4x4f matrices[kMaxShadowCascades]);
    // Every map back to the pool, then no entries.
    void ReleaseAll();
    // No entries, without touching their maps (already released).
    void Destroy() { m_Entries.clear(); }
    size_t GetCount() const { return m_Entries.size(); }

private:
    typedef std::map<int32_t, CachedShadowMap, std::less<int32_t>,
                     stl_allocator<std::pair<const int32_t, CachedShadowMap>, kMemShadow>>
        Entries;
    Entries m_Entries;
};
