/*
 * Turns the scene's wind zones into shared running winds and writes those winds into material
 * property blocks. A tree's request finds or makes a wind by the CRC of its parameters, or by box
 * and CRC where spherical zones blow, marks it as used and adds its increments to the tree's own
 * clocks. The per-frame update frees the unmarked winds, then feeds the others their zone sums,
 * advances them and clears their marks. A wind handed out therefore survives the next update, but
 * is freed by the one after unless a tree asks again. The block functions combine a wind's shader
 * table with one tree's clocks.
 */
#include "Runtime/Terrain/TreeWindManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Files/Hashes.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/IVegetationWind.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Terrain/TreeWindAsset.h"
#include "Runtime/Utilities/FixedBlockAllocator.h"
#include "Runtime/Wind/WindZone.h"

namespace
{
TreeWindManager* g_TreeWindManager = nullptr;
FixedBlockAllocator* g_WindDataPool = nullptr;

// The order is the index into the wind's shader table: entry n names m_Vectors[n]. kReducedVectors
// and kClockSlots use the same numbering, so moving a name means changing them as well.
const char* const kVectorNames[kTreeWindShaderVectorCount] = {
    "_TreeWindVector",      "_TreeWindGlobal",       "_TreeWindBranch",           "_TreeWindBranchTwitch",
    "_TreeWindBranchWhip",  "_TreeWindBranchAnchor", "_TreeWindBranchAdherences", "_TreeWindTurbulences",
    "_TreeWindLeaf1Ripple", "_TreeWindLeaf1Tumble",  "_TreeWindLeaf1Twitch",      "_TreeWindLeaf2Ripple",
    "_TreeWindLeaf2Tumble", "_TreeWindLeaf2Twitch",  "_TreeWindFrondRipple",
};

// The reduced layout's vectors: direction, global sway and adherences.
const int kReducedVectors[3] = {0, 1, 6};

// Property ids, interned again when the shader system starts anew.
struct WindPropertyIDs
{
    int32_t vectors[kTreeWindShaderVectorCount];
    int32_t animation;
    int32_t windEnabled;
    // All bits set stands for ids not interned yet, so that the first lookup fills them.
    uint32_t generation = ~0u;
};

const WindPropertyIDs& GetWindPropertyIDs()
{
    static WindPropertyIDs ids;
    const uint32_t generation = FastPropertyName::GetGeneration();
    // A new generation overwrites the ids in the same static object. Callers fetch the reference
    // at each use and must not keep an id across a restart of the shader system.
    if (ids.generation != generation)
    {
        for (int n = 0; n < kTreeWindShaderVectorCount; ++n)
            ids.vectors[n] = FastPropertyName::Intern(kVectorNames[n]);
        ids.animation = FastPropertyName::Intern("_TreeWindAnimation");
        ids.windEnabled = FastPropertyName::Intern("_WindEnabled");
        ids.generation = generation;
    }
    return ids;
}

// Where the ten instance clocks go over the table: (vector, component).
const int kClockSlots[kTreeWindOscillationCount][2] = {
    {1, 0}, {2, 0}, {2, 2}, {8, 0}, {9, 0}, {10, 2}, {11, 0}, {12, 0}, {13, 2}, {14, 0},
};

// Whether the block holds exactly the layout SetupPropertyBlock makes, with
// its values packed in layout order.
bool HasLayout(const MaterialPropertyBlock& block, const WindPropertyIDs& ids, bool reduced)
{
    const size_t vectorCount = reduced ? 3 : kTreeWindShaderVectorCount;
    // Comparing the counts first also keeps p[0] and p[1 + i] below inside the property array. The
    // full layout has 16 properties and 1 + 4 * 15 = 61 values, the reduced one 4 properties and
    // 13 values.
    if (block.GetPropertyCount() != 1 + vectorCount || block.GetValueCount() != 1 + 4 * vectorCount)
        return false;
    const MaterialPropertyBlock::Property* p = block.GetPropertiesBegin();
    if (p[0].nameIndex != ids.windEnabled || p[0].cols != 1 || p[0].rows != 1 || p[0].offset != 0)
        return false;
    for (size_t i = 0; i < vectorCount; ++i)
    {
        // In the reduced layout i = 2 stands for vector 6, whose values must start at 1 + 4 * 2 =
        // 9.
        const int n = reduced ? kReducedVectors[i] : int(i);
        const MaterialPropertyBlock::Property& v = p[1 + i];
        if (v.nameIndex != ids.vectors[n] || v.rows != 1 || v.cols != 4 || v.arraySize != 1 ||
            v.offset != int32_t(1 + 4 * i))
            return false;
    }
    return true;
}

class VegetationWind final : public IVegetationWind
{
public:
    void UpdateVegetationWind() override { TreeWindManager::FrameUpdate(); }
};
VegetationWind g_VegetationWind;

const Vector4f kZeroVector(0.0f, 0.0f, 0.0f, 0.0f);

RegisterRuntimeInitializeAndCleanup s_TreeWindManagerCallbacks(&TreeWindManager::StaticInitialize,
                                                               &TreeWindManager::StaticDestroy, 0);
}  // namespace

TreeWindManager::WindData* TreeWindManager::WindDataMap::Find(uint32_t key) const
{
    // The search stops at the first key not below the wanted one, which may be the end or a larger
    // key: with keys 3 and 9, looking for 5 stops at 9 and gives null.
    const Entry* at = std::lower_bound(m_Entries.begin(), m_Entries.end(), key,
                                       [](const Entry& entry, uint32_t wanted) { return entry.first < wanted; });
    return at != m_Entries.end() && at->first == key ? at->second : nullptr;
}

void TreeWindManager::WindDataMap::Insert(uint32_t key, WindData* data)
{
    Entry* at = std::lower_bound(m_Entries.begin(), m_Entries.end(), key,
                                 [](const Entry& entry, uint32_t wanted) { return entry.first < wanted; });
    // The passed wind is then neither stored nor freed. FindOrCreateWindData looks the key up
    // first, so it inserts only missing keys.
    if (at != m_Entries.end() && at->first == key)
        return;
    // Kept as an index because push_back may move the array, which would leave the pointer
    // dangling. Inserting 5 between 3 and 9 gives index 1: a blank entry is appended, 9 moves to
    // slot 2 and 5 goes into slot 1. Only pointers shift, so winds already handed out stay at
    // their addresses.
    const size_t index = size_t(at - m_Entries.begin());
    m_Entries.push_back(Entry(0, nullptr));
    Entry* entries = m_Entries.begin();
    for (size_t i = m_Entries.size() - 1; i > index; --i)
        entries[i] = entries[i - 1];
    entries[index] = Entry(key, data);
}

TreeWindManager::TreeWindManager() : m_CachedGlobalWind(0.0f, 0.0f, 0.0f), m_CacheTime(0.0f), m_Time(0.0f) {}

TreeWindManager::~TreeWindManager()
{
    for (WindDataMap* winds : {&m_GlobalWinds, &m_LocalWinds})
    {
        for (WindDataMap::Entry& entry : *winds)
            FreeWindData(entry.second);
        winds->GetEntries().clear();
    }
}

TreeWindManager* TreeWindManager::GetInstance()
{
    return g_TreeWindManager;
}

void TreeWindManager::StaticInitialize()
{
    if (g_TreeWindManager != nullptr)
        return;
    g_WindDataPool = VANTU_NEW(FixedBlockAllocator, kMemTerrain, false, "TreeWindManager::WindData",
                               uint32_t(sizeof(WindData)), uint32_t(20 * sizeof(WindData)), kMemTerrain);
    g_TreeWindManager = VANTU_NEW(TreeWindManager, kMemTerrain);
    SetModuleInterface<IVegetationWind>(&g_VegetationWind);
}

void TreeWindManager::StaticDestroy()
{
    // The order is the reverse of StaticInitialize. The manager's destructor returns its winds to
    // the pool, so the pool has to be deleted after it.
    ClearModuleInterface<IVegetationWind>(&g_VegetationWind);
    if (g_TreeWindManager != nullptr)
        VANTU_DELETE(g_TreeWindManager, kMemTerrain);
    g_TreeWindManager = nullptr;
    if (g_WindDataPool != nullptr)
        VANTU_DELETE(g_WindDataPool, kMemTerrain);
    g_WindDataPool = nullptr;
}

void TreeWindManager::FrameUpdate()
{
    TimeManager* time = GetTimeManagerPtr();
    if (g_TreeWindManager != nullptr)
        g_TreeWindManager->Update(time != nullptr ? float(time->GetCurTime()) : 0.0f);
}

Vector3f TreeWindManager::SumWindZones(const AABB& bounds, int mode)
{
    Vector3f sum(0.0f, 0.0f, 0.0f);
    WindManager* zones = WindManager::GetInstance();
    if (zones == nullptr)
        return sum;
    for (WindZoneNode* node = zones->Begin(); node != zones->End(); node = node->next)
    {
        const WindZone& zone = *node->owner;
        Vector4f wind;
        // Each zone adds its direction scaled by its main strength; the fourth component of the
        // result is not used. Directions (1, 0, 0) at 2 and (0, 0, 1) at 1 sum to (2, 0, 1), and
        // equal opposite winds cancel to zero, which callers treat as calm.
        if (zone.m_Mode == mode && zone.GetDirectionAndStrength(bounds, wind))
            sum = sum + Vector3f(wind.x, wind.y, wind.z) * zone.m_WindMain;
    }
    return sum;
}

Vector3f TreeWindManager::GetGlobalWind()
{
    // Requests at the same m_Time share one walk over the zones. The exact comparison works
    // because m_CacheTime is a plain copy of m_Time. Both start at 0, so the constructor's zero
    // vector is returned until an update moves the time.
    if (m_CacheTime == m_Time)
        return m_CachedGlobalWind;
    m_CachedGlobalWind = SumWindZones(AABB::zero, kWindZoneDirectional);
    m_CacheTime = m_Time;
    return m_CachedGlobalWind;
}

uint32_t TreeWindManager::ComputeLocalKey(const AABB& bounds, uint32_t paramsCRC)
{
    // The six floats are hashed by their bytes, so the slightest change of the box gives another
    // key and with it another local wind. The old one is then no longer asked for and goes at an
    // update.
    const float box[6] = {bounds.m_Center.x, bounds.m_Center.y, bounds.m_Center.z,
                          bounds.m_Extent.x, bounds.m_Extent.y, bounds.m_Extent.z};
    uint32_t crc = CRC32Begin();
    crc = CRC32Update(crc, box, sizeof(box));
    crc = CRC32Update(crc, &paramsCRC, sizeof(paramsCRC));
    return CRC32Finish(crc);
}

namespace
{
void SetInput(TreeWind& wind, const Vector3f& v)
{
    const float length = Magnitude(v);
    // A vector this short has no usable direction and dividing by its length could fail. The wind
    // keeps its target direction and only its strength goes to 0, so it dies down without turning.
    if (length <= 1e-6f)
    {
        const Vector3f& d = wind.m_TargetDirection;
        wind.SetStrengthAndDirection(Vector4f(d.x, d.y, d.z, 0.0f));
        return;
    }
    // For example (3, 0, 4) has length 5 and becomes direction (0.6, 0, 0.8) with strength 5.
    const Vector3f d = v / length;
    wind.SetStrengthAndDirection(Vector4f(d.x, d.y, d.z, length));
}
}  // namespace

TreeWindManager::WindData* TreeWindManager::CreateWindData(const AABB& bounds, const WindData* source,
                                                           const TreeWind& params, const Vector3f& v)
{
    void* block = g_WindDataPool != nullptr ? g_WindDataPool->Allocate(sizeof(WindData)) : nullptr;
    if (block == nullptr)
        return nullptr;
    // Zero-filled first: the parts of the table an advance never writes stay 0.
    std::memset(block, 0, sizeof(WindData));
    WindData* data = static_cast<WindData*>(block);
    new (&data->m_Wind) TreeWind();
    data->m_Bounds = bounds;
    // With a source the whole wind is copied, its parameters and its running state, and params is
    // not read. Without one, a new wind takes the parameters and is brought to the manager's time
    // before it gets its input.
    if (source != nullptr)
        std::memcpy(static_cast<void*>(&data->m_Wind), &source->m_Wind, sizeof(TreeWind));
    else
    {
        data->m_Wind.CopyParams(params);
        data->m_Wind.Advance(double(m_Time));
    }
    SetInput(data->m_Wind, v);
    // Marked from the start, so that the next update keeps it.
    data->m_InUse = 1;
    return data;
}

void TreeWindManager::FreeWindData(WindData* data)
{
    // Only the memory is returned and no destructor runs, so WindData must not gain members that
    // own something.
    if (g_WindDataPool != nullptr)
        g_WindDataPool->Deallocate(data);
}

TreeWindManager::WindData* TreeWindManager::FindOrCreateWindData(const AABB& bounds, TreeWindAsset& asset)
{
    const Vector3f g = GetGlobalWind();
    const uint32_t crc = asset.GetParamsCRC();

    WindData* global = m_GlobalWinds.Find(crc);
    // A missing global wind is made only while the directional zones blow. An existing one stays
    // in use after they stop, until its strength is gone and its transition over; then it is not
    // marked here, and trees get it no longer.
    if (global == nullptr)
    {
        if (!(g.x == 0.0f && g.y == 0.0f && g.z == 0.0f))
        {
            global = CreateWindData(AABB::zero, nullptr, asset.m_Wind, g);
            if (global != nullptr)
                m_GlobalWinds.Insert(crc, global);
        }
    }
    else if (global->m_Wind.m_CurrentStrength > 0.0f || global->m_Wind.IsTransitioning())
        global->m_InUse = 1;
    else
        global = nullptr;

    const Vector3f l = SumWindZones(bounds, kWindZoneSpherical);
    const uint32_t key = ComputeLocalKey(bounds, crc);
    WindData* local = m_LocalWinds.Find(key);
    if (local == nullptr)
    {
        // No spherical zone reaches this box, so the global wind serves the tree; it may be null,
        // which means calm.
        if (l.x == 0.0f && l.y == 0.0f && l.z == 0.0f)
            return global;
        // Starting from a copy of the global wind, when there is one, keeps the tree from jumping
        // as a spherical zone reaches it. With g = (1, 0, 0) and l = (2, 0, 0) the new wind heads
        // for direction (1, 0, 0) at strength 3.
        local = CreateWindData(bounds, global, asset.m_Wind, g + l);
        if (local == nullptr)
            return global;
        m_LocalWinds.Insert(key, local);
    }
    const TreeWind& wind = local->m_Wind;
    // A local wind on its way to a new target stays in use even when the spherical zones no longer
    // reach the box, so the tree follows the change instead of switching abruptly.
    if (wind.IsTransitioning())
    {
        local->m_InUse = 1;
        return local;
    }
    // Settled onto the global wind: hand that out and let the local one go.
    const Vector3f toGlobal = wind.m_TargetDirection - g;
    if (SqrMagnitude(toGlobal) <= 1e-5f * 1e-5f && std::fabs(wind.m_CurrentStrength - Magnitude(g)) <= 1e-6f)
        return global;
    local->m_InUse = 1;
    return local;
}

TreeWindManager::WindData* TreeWindManager::GetWindData(TreeWindInstanceTimes& clocks, const AABB& bounds,
                                                        TreeWindAsset& asset)
{
    WindData* data = FindOrCreateWindData(bounds, asset);
    if (data == nullptr)
    {
        clocks.Clear();
        return nullptr;
    }
    // A tree looked up again at the same m_Time keeps its clocks as they are; otherwise each
    // further lookup in a frame would speed up its motion.
    if (clocks.m_LastTime != m_Time)
    {
        clocks.m_LastTime = m_Time;
        data->m_Wind.AccumulateInstanceTimes(clocks.m_Clocks);
    }
    return data;
}

void TreeWindManager::UpdateWinds(WindDataMap& winds, const Vector3f& global, bool local, float time)
{
    dynamic_array<WindDataMap::Entry>& entries = winds.GetEntries();
    // The kept entries are packed towards the front in their old order, so the array stays sorted
    // for the binary search. If 5 is unused among keys 2, 5 and 9, then 2 stays in slot 0, 9 moves
    // to slot 1 and the size becomes 2.
    size_t kept = 0;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        WindData* data = entries[i].second;
        if (data->m_InUse == 0)
        {
            FreeWindData(data);
            continue;
        }
        SetInput(data->m_Wind, local ? global + SumWindZones(data->m_Bounds, kWindZoneSpherical) : global);
        data->m_Wind.Advance(double(time));
        // Cleared after the advance, so the wind has to be asked for again before the next update
        // to stay alive.
        data->m_InUse = 0;
        entries[kept++] = entries[i];
    }
    entries.resize_uninitialized(kept);
}

void TreeWindManager::Update(float time)
{
    // Taken before m_Time changes: a sum cached by requests since the last update is reused here,
    // and the first request after a change of time computes a new one.
    const Vector3f g = GetGlobalWind();
    UpdateWinds(m_GlobalWinds, g, false, time);
    UpdateWinds(m_LocalWinds, g, true, time);
    m_Time = time;
}

void TreeWindManager::SetupPropertyBlock(MaterialPropertyBlock& block, bool reduced)
{
    const WindPropertyIDs& ids = GetWindPropertyIDs();
    block.Clear();
    block.SetHash(0);
    // The flag comes first and the vectors follow in layout order, the same order HasLayout tests
    // for, which lets later calls refill the values by position.
    block.AddFloat(ids.windEnabled, 0.0f);
    if (reduced)
        for (int n : kReducedVectors)
            block.AddVector(ids.vectors[n], kZeroVector.GetPtr());
    else
        for (int n = 0; n < kTreeWindShaderVectorCount; ++n)
            block.AddVector(ids.vectors[n], kZeroVector.GetPtr());
}

void TreeWindManager::ApplyToPropertyBlock(MaterialPropertyBlock& block, bool built, bool reduced, const WindData* data,
                                           const TreeWindInstanceTimes& clocks)
{
    const WindPropertyIDs& ids = GetWindPropertyIDs();
    Vector4f vectors[kTreeWindShaderVectorCount];
    float enabled = 0.0f;
    if (data != nullptr)
    {
        enabled = 1.0f;
        // Works on a copy, because the table belongs to a wind shared by many trees while the
        // clocks are this tree's own. Of the clock slots only (1, 0) lies in a reduced vector, so
        // zeroing that one component leaves the reduced layout free of clocks.
        std::memcpy(vectors, data->m_Wind.GetShaderTable().m_Vectors, sizeof(vectors));
        if (reduced)
            vectors[1].x = 0.0f;
        else
            for (int k = 0; k < kTreeWindOscillationCount; ++k)
                vectors[kClockSlots[k][0]][kClockSlots[k][1]] = clocks.m_Clocks[k];
    }
    else
        for (Vector4f& v : vectors)
            v = kZeroVector;

    if (!built)
    {
        // Laid out afresh, in layout order, with the values in place.
        block.Clear();
        block.SetHash(0);
        block.AddFloat(ids.windEnabled, enabled);
        if (reduced)
            for (int n : kReducedVectors)
                block.AddVector(ids.vectors[n], vectors[n].GetPtr());
        else
            for (int n = 0; n < kTreeWindShaderVectorCount; ++n)
                block.AddVector(ids.vectors[n], vectors[n].GetPtr());
    }
    else if (HasLayout(block, ids, reduced))
    {
        // Laid out by SetupPropertyBlock: the values are refilled in place.
        float* values = block.GetWritableValues();
        // Value 0 is the flag and vector i of the layout starts at 1 + 4 * i. The full table is
        // already in layout order and goes over in one copy; the reduced vectors 0, 1 and 6 go to
        // values 1, 5 and 9.
        values[0] = enabled;
        if (reduced)
            for (int i = 0; i < 3; ++i)
                std::memcpy(values + 1 + 4 * i, vectors[kReducedVectors[i]].GetPtr(), sizeof(Vector4f));
        else
            std::memcpy(values + 1, vectors, sizeof(vectors));
    }
    else
    {
        // The block has some other layout, so positions can't be relied on and each value is set
        // by its property id, without clearing the block.
        block.SetFloat(ids.windEnabled, enabled);
        if (reduced)
            for (int n : kReducedVectors)
                block.SetVector(ids.vectors[n], vectors[n].GetPtr());
        else
            for (int n = 0; n < kTreeWindShaderVectorCount; ++n)
                block.SetVector(ids.vectors[n], vectors[n].GetPtr());
    }
    // Needed on all three paths, since the refill writes through a plain pointer and the fresh
    // layout starts with hash 0.
    block.ComputeHash();
}

void TreeWindManager::CopyReducedPropertyBlock(MaterialPropertyBlock& target, const MaterialPropertyBlock& source)
{
    const WindPropertyIDs& ids = GetWindPropertyIDs();
    // This pointer is read only after target has been cleared, so source and target must be
    // different blocks.
    const float* enabled = source.GetFloat(ids.windEnabled);
    Vector4f vectors[3];
    for (int i = 0; i < 3; ++i)
    {
        const float* v = source.GetVector(ids.vectors[kReducedVectors[i]]);
        // A vector the source does not have becomes zero, as a missing flag becomes 0 below, so
        // the target gets the full reduced layout in any case.
        vectors[i] = v != nullptr ? Vector4f(v[0], v[1], v[2], v[3]) : kZeroVector;
    }
    vectors[1].x = 0.0f;
    target.Clear();
    target.SetHash(0);
    target.AddFloat(ids.windEnabled, enabled != nullptr ? *enabled : 0.0f);
    for (int i = 0; i < 3; ++i)
        target.AddVector(ids.vectors[kReducedVectors[i]], vectors[i].GetPtr());
    // A renderer that compares hashes must see the copied values.
    target.ComputeHash();
}
