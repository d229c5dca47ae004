// Cache lookups and stores for a cloud of particles, against the bare hash
// table doing the same work with the same keys.
#include <benchmark/benchmark.h>

#include <random>
#include <sparsehash/dense_hash_map>
#include <vector>

#include "Runtime/Geometry/WorldCollisionCache.h"

namespace
{
// Times 4,096 lookups per iteration, in WorldCollisionCache and in a plain dense_hash_map. Each
// benchmark makes its own Particles, stores every second one before the timed loop and then looks
// all of them up, counting the hits. The peer computes its keys with WorldCollisionKey and borrows
// its empty key from the cache.
const int kParticleCount = 4096;
const float kCellSize = 0.5f;

struct Particles
{
    std::vector<Vector3f> positions, directions;

    Particles() : positions(kParticleCount), directions(kParticleCount)
    {
        // The fixed seed gives both benchmarks the same cloud, though each builds its own.
        std::mt19937 random(8);
        std::uniform_real_distribution<float> place(-20.0f, 20.0f), move(-1.0f, 1.0f);
        for (int i = 0; i < kParticleCount; ++i)
        {
            positions[i] = Vector3f(place(random), place(random), place(random));
            directions[i] = Vector3f(move(random), move(random), move(random));
        }
    }
};

void WorldCollisionLookup_Ours(benchmark::State& state)
{
    Particles particles;
    WorldCollisionCache cache;
    // Only even particles are stored, 2,048 of them. An odd one hits only if its key equals that
    // of a stored one.
    for (int i = 0; i < kParticleCount; i += 2)
        StoreWorldCollision(cache, particles.positions[i], kCellSize, particles.directions[i], Vector4f(0, 1, 0, 0), i,
                            i);
    for (auto _ : state)
    {
        int hits = 0;
        for (int i = 0; i < kParticleCount; ++i)
        {
            Vector4f plane;
            int32_t first, second;
            hits += LookupWorldCollision(cache, particles.positions[i], kCellSize, particles.directions[i], plane,
                                         first, second);
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kParticleCount);
}
BENCHMARK(WorldCollisionLookup_Ours);

void WorldCollisionLookup_Peer(benchmark::State& state)
{
    Particles particles;
    google::dense_hash_map<uint64_t, WorldCollisionCacheEntry> table;
    // dense_hash_map needs its empty key set before the first insert, and that key may never be
    // inserted. The temporary cache exists only to supply it.
    table.set_empty_key(WorldCollisionCache().GetReservedKey());
    for (int i = 0; i < kParticleCount; i += 2)
        table[WorldCollisionKey(particles.positions[i], kCellSize, particles.directions[i])] = {Vector4f(0, 1, 0, 0), i,
                                                                                                i};
    for (auto _ : state)
    {
        int hits = 0;
        for (int i = 0; i < kParticleCount; ++i)
        {
            auto it = table.find(WorldCollisionKey(particles.positions[i], kCellSize, particles.directions[i]));
            if (it != table.end())
            {
                // Copies the plane out, as the cache's lookup has a plane to fill, and keeps the
                // compiler from dropping the copy.
                Vector4f plane = it->second.plane;
                benchmark::DoNotOptimize(plane);
                ++hits;
            }
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kParticleCount);
}
BENCHMARK(WorldCollisionLookup_Peer);
}  // namespace
