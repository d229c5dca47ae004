#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Terrain/TreeWind.h"

class MaterialPropertyBlock;
class TreeWindAsset;

// The running tree winds of the scene. Trees with equal wind parameters
// share one wind: a global one per parameter set, driven by the directional
// zones, and where spherical zones reach a tree a local one per parameter set
// and box, driven by both kinds. A wind lives while trees ask for it: each
// update advances the winds used since the last one and frees the others.
// Main thread only.
class TreeWindManager
{
public:
    struct WindData
    {
        AABB m_Bounds;
        TreeWind m_Wind;
        uint8_t m_InUse;
    };

    // Pairs of key and wind kept sorted by key.
    class WindDataMap
    {
    public:
        typedef std::pair<uint32_t, WindData*> Entry;
        WindDataMap() : m_Entries(kMemTerrain) {}
        WindData* Find(uint32_t key) const;
        // A key already present keeps its wind.
        void Insert(uint32_t key, WindData* data);
        size_t size() const { return m_Entries.size(); }
        Entry* begin() { return m_Entries.begin(); }
        Entry* end() { return m_Entries.end(); }
        const Entry* begin() const { return m_Entries.begin(); }
        const Entry* end() const { return m_Entries.end(); }
        dynamic_array<Entry>& GetEntries() { return m_Entries; }

    private:
        dynamic_array<Entry> m_Entries;
    };

    enum
    {
        kFullLayoutValues = 61,
        kReducedLayoutValues = 13,
    };

    // Null outside start-up and clean-up.
    static TreeWindManager* GetInstance();
    static void StaticInitialize();
    static void StaticDestroy();
    // The player loop's wind step: an update at the time manager's current time.
    static void FrameUpdate();

    // The wind for a tree's bounds and asset, made when missing; the tree's
    // clocks take the wind's last increments once per manager time. Null,
    // with the clocks cleared, when no zone blows on the tree.
    WindData* GetWindData(TreeWindInstanceTimes& clocks, const AABB& bounds, TreeWindAsset& asset);
    void Update(float time);

    // Empties the block and lays out "_WindEnabled" = 0 and the layout's zero vectors.
    static void SetupPropertyBlock(MaterialPropertyBlock& block, bool reduced);
    // The wind's table with the tree's own clocks, or zeros without a wind;
    // rehashes the block.
    static void ApplyToPropertyBlock(MaterialPropertyBlock& block, bool built, bool reduced, const WindData* data,
                                     const TreeWindInstanceTimes& clocks);
    // The reduced layout from a full one, global clock 0; rehashes the block.
    static void CopyReducedPropertyBlock(MaterialPropertyBlock& target, const MaterialPropertyBlock& source);

    // The summed direction x main strength of the listed zones of exactly
    // this mode that reach the bounds.
    static Vector3f SumWindZones(const AABB& bounds, int mode);
    Vector3f GetGlobalWind();
    static uint32_t ComputeLocalKey(const AABB& bounds, uint32_t paramsCRC);

    const WindDataMap& GetGlobalWinds() const { return m_GlobalWinds; }
    const WindDataMap& GetLocalWinds() const { return m_LocalWinds; }
    float GetTime() const { return m_Time; }

    TreeWindManager();
    ~TreeWindManager();

private:
    WindData* FindOrCreateWindData(const AABB& bounds, TreeWindAsset& asset);
    WindData* CreateWindData(const AABB& bounds, const WindData* source, const TreeWind& params, const Vector3f& v);
    void FreeWindData(WindData* data);
    void UpdateWinds(WindDataMap& winds, const Vector3f& global, bool local, float time);

    WindDataMap m_GlobalWinds;
    WindDataMap m_LocalWinds;
    Vector3f m_CachedGlobalWind;
    float m_CacheTime;
    float m_Time;
};
