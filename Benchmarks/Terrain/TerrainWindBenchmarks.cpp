// Vegetation wind against straightforward implementations of the same work:
// the summed wind-zone force on 10,000 boxes under 8 zones (4 directional, 4
// spherical) against a loop over zone records copied out beforehand with the
// same formulas; and one frame of the tree wind manager with 4 global and 64
// local winds followed by wind data and property blocks for 5,000 trees,
// against a map from key to wind (std::unordered_map) with the same
// advances, zone sums and table copies.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Files/Hashes.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Terrain/TreeWindAsset.h"
#include "Runtime/Terrain/TreeWindManager.h"
#include "Runtime/Wind/WindZone.h"

namespace
{
// Here e is the half-size in x and z and the half-height is twice that: e = 1.5 at y = 4 gives a
// box 3 wide that spans y from 1 to 7.
AABB MakeBox(float x, float y, float z, float e)
{
    AABB box;
    box.m_Center = Vector3f(x, y, z);
    box.m_Extent = Vector3f(e, e * 2.0f, e);
    return box;
}

// Zones on game objects of their own; they stay for the program's life
// and never change another benchmark's data: each benchmark reads them only.
struct WindZones
{
    std::vector<Vantu::GameObject*> objects;
    std::vector<WindZone*> zones;
    // Mode and radius are written before the object is activated. Main strength, turbulence and
    // pulse settings are left as the new component has them, and PeerForce reads those same
    // fields.
    void Add(int mode, Vector3f position, float yaw, float radius)
    {
        Vantu::GameObject* object = CreateGameObject("Wind", "Transform", nullptr);
        object->GetTransform()->SetLocalPosition(position);
        object->GetTransform()->SetLocalRotation(EulerToQuaternion(Vector3f(0.0f, yaw, 0.0f)));
        WindZone* zone = static_cast<WindZone*>(AddComponent(*object, ClassID(WindZone), nullptr, nullptr));
        zone->m_Mode = mode;
        zone->m_Radius = radius;
        object->SetActive(true);
        objects.push_back(object);
        zones.push_back(zone);
    }
    // Both setups finish with their zones disabled, and a run that sums through the engine's
    // managers enables them only for its own duration. Zones left on would add to the sums of the
    // other setup's benchmark.
    void SetEnabled(bool enabled)
    {
        for (WindZone* zone : zones)
            zone->SetEnabled(enabled);
    }
};

// ---- the summed force ----

struct ForceSetup
{
    WindZones zones;
    std::vector<AABB> boxes;
    ForceSetup()
    {
        EnsureEngineClassesInitialized();
        for (int i = 0; i < 4; ++i)
            zones.Add(kWindZoneDirectional, Vector3f(0, 0, 0), 0.4f * float(i), 20.0f);
        // The spheres sit 40 apart with radius 45, so neighbours overlap. Boxes reach z = 200, and
        // one centred beyond z = 76.5 (30 + 45 + 1.5) touches no sphere, so both the hit and the
        // miss path get exercised.
        for (int i = 0; i < 4; ++i)
            zones.Add(kWindZoneSpherical, Vector3f(40.0f * float(i), 0.0f, 30.0f), 0.0f, 45.0f);
        zones.SetEnabled(false);
        const size_t count = BenchmarkDataSize(10000);
        // A fixed seed gives the same boxes on every run; the multiply and add wrap modulo 2^32 by
        // unsigned arithmetic.
        uint32_t state = 11u;
        for (size_t i = 0; i < count; ++i)
        {
            state = state * 1664525u + 1013904223u;
            // Dropping the low 8 bits leaves 24, which a float holds exactly, so the quotient
            // stays in [0, 1) and x in [0, 200). The first state is 1032213998, which gives
            // 4032085 / 16777216 = 0.2403 and x = 48.07.
            const float x = float(state >> 8) / 16777216.0f * 200.0f;
            state = state * 1664525u + 1013904223u;
            const float z = float(state >> 8) / 16777216.0f * 200.0f;
            boxes.push_back(MakeBox(x, 4.0f, z, 1.5f));
        }
    }
};

// Built on the first call, which the benchmarks make before their timed loop, and then shared by
// every later run.
ForceSetup& Forces()
{
    static ForceSetup setup;
    return setup;
}

// A zone as the peer copies it out once.
struct ZoneRecord
{
    Vector3f position;
    Vector3f direction;
    // Zero takes the directional path in PeerForce; any other value takes the spherical one.
    int mode;
    float radius, main, turbulence, pulseMagnitude, pulseFrequency;
};

// Returns the force in x, y, z and the turbulence in w, each added up over the zones that reach
// the box.
Vector4f PeerForce(const ZoneRecord* zones, size_t count, const AABB& box, float time)
{
    Vector4f sum(0, 0, 0, 0);
    for (size_t i = 0; i < count; ++i)
    {
        const ZoneRecord& z = zones[i];
        const Vector3f& c = box.m_Center;
        // Position shifts the phase by 0.1 radian per unit of x and z, so boxes do not all pulse
        // together: a box at x = 50, z = 30 is 8 radians ahead of one at the origin.
        float phase = time * 3.1415927f * z.pulseFrequency;
        phase = phase + c.x * 0.1f;
        phase = phase + c.z * 0.1f;
        // The three cosines average to between about -1 and 1, so the pulse swings around 1. With
        // a magnitude of 0.5 it stays between about 0.5 and 1.5.
        float pulse =
            z.pulseMagnitude * ((std::cos(phase) + std::cos(phase * 0.375f) + std::cos(phase * 0.05f)) * 0.333f) + 1.0f;
        Vector3f direction = z.direction;
        if (z.mode != 0)
        {
            // Squared distance from the zone to the nearest point of the box, one axis at a time;
            // an axis on which the zone lies within the box adds nothing. With the zone at x = 0
            // and a box at x = 40 of extent 1.5, lo is 38.5 and the axis adds 38.5 squared.
            float d2 = 0.0f;
            for (int a = 0; a < 3; ++a)
            {
                const float lo = c[a] - box.m_Extent[a], hi = c[a] + box.m_Extent[a], p = z.position[a];
                const float excess = p < lo ? lo - p : (p > hi ? p - hi : 0.0f);
                d2 += excess * excess;
            }
            // Falls from 1 when the zone is inside the box to 0 at the radius, with the square of
            // the distance: 38.5 away at radius 45 leaves 1 - 1482.25 / 2025 = 0.27.
            const float attenuation = 1.0f - d2 / (z.radius * z.radius);
            // Written as a negated test so that NaN is skipped as well, which is what 0 / 0 gives
            // for a zero radius with the zone inside the box.
            if (!(attenuation > 0.0f))
                continue;
            // The wind blows from the zone towards a point half an extent above the box centre,
            // not the centre itself: y = 5.5 for a box at y = 4 with extent 3.
            const Vector3f to = Vector3f(c.x, c.y + box.m_Extent.y * 0.5f, c.z) - z.position;
            const float length = Magnitude(to);
            direction = length > 0.0f ? to / length : Vector3f(0, 0, 0);
            // Scaling the pulse fades force and turbulence alike, since both are multiplied by it
            // below.
            pulse *= attenuation;
        }
        const Vector3f force = direction * (pulse * z.main);
        sum = sum + Vector4f(force.x, force.y, force.z, pulse * z.turbulence);
    }
    return sum;
}

// Time starts at 1 and steps by 0.02 as in the peer, so the same iteration of either one works at
// the same pulse phase.
void ComputeWindForce_Ours(benchmark::State& state)
{
    ForceSetup& setup = Forces();
    setup.zones.SetEnabled(true);
    WindManager& manager = *WindManager::GetInstance();
    float time = 1.0f;
    for (auto _ : state)
    {
        Vector4f sum(0, 0, 0, 0);
        for (const AABB& box : setup.boxes)
            sum = sum + manager.ComputeWindForce(box, time);
        // Keeps the compiler from dropping the whole sum as an unused result.
        benchmark::DoNotOptimize(sum);
        time += 0.02f;
    }
    setup.zones.SetEnabled(false);
    state.SetItemsProcessed(int64_t(state.iterations() * setup.boxes.size()));
}
BENCHMARK(ComputeWindForce_Ours)->Unit(benchmark::kMicrosecond);

// Reaches the zones through the setup's own list and not through the manager, so it leaves them
// disabled.
void ComputeWindForce_Peer(benchmark::State& state)
{
    ForceSetup& setup = Forces();
    float time = 1.0f;
    for (auto _ : state)
    {
        // The records are copied out each round: the zones may have moved.
        ZoneRecord records[8];
        size_t count = 0;
        for (WindZone* zone : setup.zones.zones)
        {
            // The array has room for exactly the four directional and four spherical zones that
            // ForceSetup adds, and nothing checks the index; adding zones there means enlarging
            // it.
            ZoneRecord& r = records[count++];
            zone->GetPositionAndDirection(r.position, r.direction);
            r.mode = zone->m_Mode;
            r.radius = zone->m_Radius;
            r.main = zone->m_WindMain;
            r.turbulence = zone->m_WindTurbulence;
            r.pulseMagnitude = zone->m_WindPulseMagnitude;
            r.pulseFrequency = zone->m_WindPulseFrequency;
        }
        Vector4f sum(0, 0, 0, 0);
        for (const AABB& box : setup.boxes)
            sum = sum + PeerForce(records, count, box, time);
        benchmark::DoNotOptimize(sum);
        time += 0.02f;
    }
    state.SetItemsProcessed(int64_t(state.iterations() * setup.boxes.size()));
}
BENCHMARK(ComputeWindForce_Peer)->Unit(benchmark::kMicrosecond);

// ---- one frame of tree winds ----

struct TreeFrameSetup
{
    WindZones zones;
    std::vector<TreeWindAsset*> assets;
    struct TreeRecord
    {
        AABB bounds;
        int asset;
        // Clocks and block belong to the tree, not the wind, and carry over from frame to frame
        // and from one benchmark run to the next.
        TreeWindInstanceTimes clocks;
        MaterialPropertyBlock block{kMemTempAlloc};
    };
    std::vector<TreeRecord> trees;
    TreeFrameSetup()
    {
        EnsureEngineClassesInitialized();
        zones.Add(kWindZoneDirectional, Vector3f(0, 0, 0), 0.3f, 20.0f);
        // One sphere over a corner of the forest: 16 boxes there, 4 assets.
        zones.Add(kWindZoneSpherical, Vector3f(0, 0, 0), 0.0f, 12.0f);
        zones.SetEnabled(false);
        for (int a = 0; a < 4; ++a)
        {
            TreeWindAsset* asset = MakeLiveObject<TreeWindAsset>();
            // The factor a + 1 gives each asset different values and so a wind key of its own, for
            // instance 4 * (0.5 + 0.3) = 3.2 for a = 3, i = 1, j = 2.
            for (int i = 0; i < kTreeWindOscillationCount; ++i)
                for (int j = 0; j < kTreeWindCurveSamples; ++j)
                    asset->m_Wind.m_Params.m_Oscillation[i][j] = float(a + 1) * (0.5f + 0.1f * float(i + j));
            asset->SetParamsChanged();
            assets.push_back(asset);
        }
        const size_t count = BenchmarkDataSize(5000);
        trees.resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            TreeRecord& tree = trees[i];
            // Trees 0 to 3 share a spot but use assets 0 to 3, so the 16 spots give 64 distinct
            // pairs of box and asset, one local wind for each.
            tree.asset = int(i % 4);
            // The first 64 trees stand on 16 spots inside the sphere.
            const size_t spot = i < 64 ? (i / 4) : i;
            // The first 16 spots form a 4 by 4 grid with spacing 3: tree 30 has spot 7 and stands
            // at x = 9, z = 3. Even the box at (9, 9) comes within 11.4 of the sphere's centre,
            // inside its radius of 12. The other trees start at 30 in both axes, well outside it.
            const float x = i < 64 ? float(spot % 4) * 3.0f : 30.0f + float(spot % 70) * 4.0f;
            const float z = i < 64 ? float(spot / 4) * 3.0f : 30.0f + float(spot / 70) * 4.0f;
            tree.bounds = MakeBox(x, 3.0f, z, 1.0f);
            tree.clocks.Clear();
            TreeWindManager::SetupPropertyBlock(tree.block, false);
        }
    }
};

TreeFrameSetup& TreeFrames()
{
    static TreeFrameSetup setup;
    return setup;
}

void TreeWindFrame_Ours(benchmark::State& state)
{
    TreeFrameSetup& setup = TreeFrames();
    setup.zones.SetEnabled(true);
    TreeWindManager manager;
    float time = 1.0f;
    size_t locals = 0;
    for (auto _ : state)
    {
        // Update runs before any tree asks for data, so all trees of a frame see winds at the same
        // time.
        manager.Update(time);
        for (TreeFrameSetup::TreeRecord& tree : setup.trees)
        {
            const TreeWindManager::WindData* data =
                manager.GetWindData(tree.clocks, tree.bounds, *setup.assets[size_t(tree.asset)]);
            TreeWindManager::ApplyToPropertyBlock(tree.block, true, false, data, tree.clocks);
        }
        locals = manager.GetLocalWinds().size();
        time += 0.02f;
    }
    setup.zones.SetEnabled(false);
    // The counters let a reader check that the run had the intended number of winds.
    state.counters["local"] = double(locals);
    state.counters["global"] = double(manager.GetGlobalWinds().size());
    state.SetItemsProcessed(int64_t(state.iterations() * setup.trees.size()));
}
BENCHMARK(TreeWindFrame_Ours)->Unit(benchmark::kMicrosecond);

// The obvious manager: winds in a hash map under the same keys, each made
// on the heap, with the same inputs, advances and copies.
class PeerWindManager
{
public:
    struct Wind
    {
        AABB bounds;
        TreeWind wind;
        bool used;
    };
    ~PeerWindManager()
    {
        for (auto* map : {&m_Global, &m_Local})
            map->clear();
    }
    // Splits a force into unit direction and strength: (3, 0, 4) becomes (0.6, 0, 0.8) with
    // strength 5. A force near zero keeps the last target direction at strength 0, which avoids
    // dividing by zero and lets the wind die down without turning.
    static void SetInput(TreeWind& wind, const Vector3f& v)
    {
        const float length = Magnitude(v);
        if (length <= 1e-6f)
            wind.SetStrengthAndDirection(
                Vector4f(wind.m_TargetDirection.x, wind.m_TargetDirection.y, wind.m_TargetDirection.z, 0.0f));
        else
            wind.SetStrengthAndDirection(Vector4f(v.x / length, v.y / length, v.z / length, length));
    }
    // A wind made from a source takes over its whole state, so a local wind continues from the
    // global one instead of starting at rest. Without a source it gets the asset's parameters and
    // is advanced to the current time. It starts out marked as used, so the next Update keeps it.
    Wind* Make(const AABB& bounds, const Wind* source, const TreeWind& params, const Vector3f& v)
    {
        std::unique_ptr<Wind> wind = std::make_unique<Wind>();
        wind->bounds = bounds;
        if (source != nullptr)
            wind->wind = source->wind;
        else
        {
            wind->wind.CopyParams(params);
            wind->wind.Advance(m_Time);
        }
        SetInput(wind->wind, v);
        wind->used = true;
        // Taken before the move, which leaves the unique_ptr null.
        Wind* result = wind.get();
        m_Owned.push_back(std::move(wind));
        return result;
    }
    // Picks the wind for one tree, making it if needed, and moves the tree's clocks on. Returns
    // null when neither a global nor a local wind applies.
    Wind* Get(TreeWindInstanceTimes& clocks, const AABB& bounds, TreeWindAsset& asset)
    {
        const Vector3f g = m_GlobalVector;
        const uint32_t crc = asset.GetParamsCRC();
        Wind* global = nullptr;
        // A global wind is made only for a nonzero global force. One found with no strength and no
        // transition is neither used nor marked, so the next Update erases it.
        auto found = m_Global.find(crc);
        if (found == m_Global.end())
        {
            if (!(g.x == 0 && g.y == 0 && g.z == 0))
                global = m_Global[crc] = Make(AABB::zero, nullptr, asset.m_Wind, g);
        }
        else if (found->second->wind.m_CurrentStrength > 0 || found->second->wind.IsTransitioning())
            (global = found->second)->used = true;
        const Vector3f l = TreeWindManager::SumWindZones(bounds, kWindZoneSpherical);
        // The key joins box and parameters, so trees with the same box and the same asset share
        // one local wind.
        const uint32_t key = TreeWindManager::ComputeLocalKey(bounds, crc);
        Wind* local = nullptr;
        auto at = m_Local.find(key);
        if (at == m_Local.end())
        {
            if (l.x == 0 && l.y == 0 && l.z == 0)
                local = nullptr;
            else
                local = m_Local[key] = Make(bounds, global, asset.m_Wind, g + l);
        }
        else
            local = at->second;
        Wind* result = global;
        if (local != nullptr)
        {
            const bool settled = !local->wind.IsTransitioning() &&
                                 SqrMagnitude(local->wind.m_TargetDirection - g) <= 1e-10f &&
                                 std::fabs(local->wind.m_CurrentStrength - Magnitude(g)) <= 1e-6f;
            // An unsettled local wind takes precedence over the global one and is marked to
            // survive the next Update. Once settled it is left unmarked and the tree goes back to
            // the global wind, which may be null.
            if (!settled)
            {
                local->used = true;
                result = local;
            }
        }
        if (result == nullptr)
            clocks.Clear();
        else if (clocks.m_LastTime != m_Time)
        {
            // Noting the time limits the clocks to one step per frame, even if Get is called again
            // for the same tree.
            clocks.m_LastTime = m_Time;
            result->wind.AccumulateInstanceTimes(clocks.m_Clocks);
        }
        return result;
    }
    void Update(float time)
    {
        // The sum is redone only if time has moved since it was cached. Both times start at 0, so
        // the first Update keeps the zero vector and global winds first appear in the second
        // frame. This relies on m_Time still holding the previous frame's time, which is why it is
        // set last.
        if (m_CacheTime != m_Time)
        {
            m_GlobalVector = TreeWindManager::SumWindZones(AABB::zero, kWindZoneDirectional);
            m_CacheTime = m_Time;
        }
        for (auto* map : {&m_Global, &m_Local})
            for (auto it = map->begin(); it != map->end();)
            {
                Wind& w = *it->second;
                if (!w.used)
                {
                    // erase returns the following entry, so the iterator is advanced by hand only
                    // for winds that stay.
                    it = map->erase(it);
                    continue;
                }
                // A local wind gets the global force plus the spheres' force at the box it was
                // made for; a global wind gets the global force alone.
                SetInput(w.wind, map == &m_Local
                                     ? m_GlobalVector + TreeWindManager::SumWindZones(w.bounds, kWindZoneSpherical)
                                     : m_GlobalVector);
                w.wind.Advance(time);
                // Each wind must be marked again by a Get in the coming frame, or the next Update
                // drops it.
                w.used = false;
                ++it;
            }
        m_Time = time;
    }
    size_t LocalCount() const { return m_Local.size(); }

private:
    std::unordered_map<uint32_t, Wind*> m_Global, m_Local;
    // Owns every wind made; the maps hold plain pointers. Erasing a map entry therefore frees
    // nothing, and a wind lives until the manager is destroyed.
    std::vector<std::unique_ptr<Wind>> m_Owned;
    Vector3f m_GlobalVector{0, 0, 0};
    float m_CacheTime = 0.0f;
    float m_Time = 0.0f;
};

void TreeWindFrame_Peer(benchmark::State& state)
{
    TreeFrameSetup& setup = TreeFrames();
    setup.zones.SetEnabled(true);
    PeerWindManager manager;
    // Names are interned before the loop, so the timed frames work with integer ids only.
    int32_t windEnabled = FastPropertyName::Intern("_WindEnabled");
    const char* names[kTreeWindShaderVectorCount] = {
        "_TreeWindVector",      "_TreeWindGlobal",       "_TreeWindBranch",           "_TreeWindBranchTwitch",
        "_TreeWindBranchWhip",  "_TreeWindBranchAnchor", "_TreeWindBranchAdherences", "_TreeWindTurbulences",
        "_TreeWindLeaf1Ripple", "_TreeWindLeaf1Tumble",  "_TreeWindLeaf1Twitch",      "_TreeWindLeaf2Ripple",
        "_TreeWindLeaf2Tumble", "_TreeWindLeaf2Twitch",  "_TreeWindFrondRipple"};
    int32_t ids[kTreeWindShaderVectorCount];
    for (int n = 0; n < kTreeWindShaderVectorCount; ++n)
        ids[n] = FastPropertyName::Intern(names[n]);
    // For each oscillation, the shader vector and the component that carry the tree's clock. Entry
    // 5 is {10, 2}, so clock 5 goes into z of _TreeWindLeaf1Twitch.
    static const int slots[kTreeWindOscillationCount][2] = {{1, 0},  {2, 0},  {2, 2},  {8, 0},  {9, 0},
                                                            {10, 2}, {11, 0}, {12, 0}, {13, 2}, {14, 0}};
    float time = 1.0f;
    for (auto _ : state)
    {
        manager.Update(time);
        for (TreeFrameSetup::TreeRecord& tree : setup.trees)
        {
            PeerWindManager::Wind* wind = manager.Get(tree.clocks, tree.bounds, *setup.assets[size_t(tree.asset)]);
            // Starting from zeros means a tree without wind still overwrites all its vectors, and
            // nothing from an earlier frame stays in the block.
            Vector4f vectors[kTreeWindShaderVectorCount] = {};
            if (wind != nullptr)
            {
                // The table is copied because many trees share one wind, while the clocks patched
                // in next differ for each tree.
                std::memcpy(vectors, wind->wind.GetShaderTable().m_Vectors, sizeof(vectors));
                for (int k = 0; k < kTreeWindOscillationCount; ++k)
                    vectors[slots[k][0]][slots[k][1]] = tree.clocks.m_Clocks[k];
            }
            tree.block.SetFloat(windEnabled, wind != nullptr ? 1.0f : 0.0f);
            for (int n = 0; n < kTreeWindShaderVectorCount; ++n)
                tree.block.SetVector(ids[n], vectors[n].GetPtr());
            // Comes after all the writes so that the hash covers this frame's values.
            tree.block.ComputeHash();
        }
        time += 0.02f;
    }
    setup.zones.SetEnabled(false);
    state.counters["local"] = double(manager.LocalCount());
    state.SetItemsProcessed(int64_t(state.iterations() * setup.trees.size()));
}
BENCHMARK(TreeWindFrame_Peer)->Unit(benchmark::kMicrosecond);
}  // namespace
