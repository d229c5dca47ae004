/*
 * Shadow maps are stored under the light's instance ID rather than its pointer, and the textures
 * stay borrowed from the temporary pool until ReleaseAll hands them back and empties the table.
 */
#include "Runtime/Camera/ShadowMapCache.h"

#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderTexturePool.h"

namespace
{
// A null light maps to key 0, so null lookups share one entry.
int32_t LightID(const Light* light)
{
    return light != nullptr ? light->GetInstanceID() : 0;
}
}  // namespace

const CachedShadowMap* ShadowMapCache::Find(const Light* light) const
{
    Entries::const_iterator found = m_Entries.find(LightID(light));
    return found != m_Entries.end() ? &found->second : nullptr;
}

void ShadowMapCache::Insert(const ShadowSplitValues& splits, const Light* light, RenderTexture* shadowMap,
                            const Matrix4x4f matrices[kMaxShadowCascades])
{
    const int32_t id = LightID(light);
    // On a duplicate the passed map is neither stored nor released here.
    if (m_Entries.count(id) != 0)
        return;
    CachedShadowMap& entry = m_Entries[id];
    entry.shadowMap = shadowMap;
    for (int i = 0; i < kMaxShadowCascades; ++i)
        entry.shadowMatrices[i] = matrices[i];
    entry.splits = splits;
}

void ShadowMapCache::ReleaseAll()
{
    RenderTexturePool* pool = GetRenderTexturePool();
    for (Entries::value_type& entry : m_Entries)
    {
        if (entry.second.shadowMap != nullptr && pool != nullptr)
            pool->ReleaseTemporaryTexture(entry.second.shadowMap);
    }
    m_Entries.clear();
}
