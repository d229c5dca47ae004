#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

// What a particle's world-collision ray last hit in one grid cell, seen from
// one of the cell's six faces.
struct WorldCollisionCacheEntry
{
    // Normal x, y, z and offset, so that points p of the plane satisfy
    // normal . p + offset = 0. Copied in and out unchanged.
    Vector4f plane;
    int32_t firstInstanceID;
    int32_t secondInstanceID;
};

// The particle collision module's cache of world hits: a hash table from
// WorldCollisionKey to the last entry stored under it. Entries are only added
// or replaced. It takes no lock; it belongs to one module.
//
// The table reserves one key value to mark empty buckets: the key of the cell
// (2147483647, 2147483647, 2147483647) with face 0, which only positions
// saturating every cell coordinate produce. Nothing is ever stored under it:
// StoreWorldCollision refuses it and LookupWorldCollision misses.
class WorldCollisionCache
{
public:
    WorldCollisionCache();
    ~WorldCollisionCache();
    WorldCollisionCache(const WorldCollisionCache&) = delete;
    WorldCollisionCache& operator=(const WorldCollisionCache&) = delete;

    size_t size() const;
    size_t bucket_count() const;
    uint64_t GetReservedKey() const;

private:
    friend bool StoreWorldCollision(WorldCollisionCache&, const Vector3f&, float, const Vector3f&, const Vector4f&,
                                    int32_t, int32_t);
    friend bool LookupWorldCollisionByKey(const WorldCollisionCache&, uint64_t, Vector4f&, int32_t&, int32_t&);
    friend void PrefetchWorldCollision(const WorldCollisionCache&, uint64_t);
    friend void LookupWorldCollisions(const WorldCollisionCache&, const uint64_t*, size_t, WorldCollisionCacheEntry*,
                                      bool*);

    // The table's bookkeeping lives in place; its type stays inside the
    // implementation.
    struct Table;
    Table& GetTable();
    const Table& GetTable() const;

    alignas(16) unsigned char m_Storage[128];
};

// The cell of position (x and z divided by cellSize, y by 4 * cellSize, each
// rounded down and saturated to 32 bits) hashed with MurmurHash64A, XOR the
// index of the direction's dominant face: 0 +X, 1 -X, 2 +Y, 3 -Y, 4 +Z, 5 -Z.
uint64_t WorldCollisionKey(const Vector3f& position, float cellSize, const Vector3f& direction);

// Puts the plane and ids under the key of (position, cellSize, direction); the
// last store under a key wins. Returns false only for the reserved key, which
// is never stored.
bool StoreWorldCollision(WorldCollisionCache& cache, const Vector3f& position, float cellSize,
                         const Vector3f& direction, const Vector4f& plane, int32_t firstInstanceID,
                         int32_t secondInstanceID);

// Copies out the entry under the key and returns true; on a miss returns false
// and leaves the outputs unchanged.
bool LookupWorldCollision(const WorldCollisionCache& cache, const Vector3f& position, float cellSize,
                          const Vector3f& direction, Vector4f& outPlane, int32_t& outFirstInstanceID,
                          int32_t& outSecondInstanceID);

// The same look-up under a key WorldCollisionKey made.
bool LookupWorldCollisionByKey(const WorldCollisionCache& cache, uint64_t key, Vector4f& outPlane,
                               int32_t& outFirstInstanceID, int32_t& outSecondInstanceID);

// Starts loading the part of the table a look-up of key reads first, so that
// a caller with many keys can overlap their memory waits. Changes nothing.
void PrefetchWorldCollision(const WorldCollisionCache& cache, uint64_t key);

// WorldCollisionKey of count positions, each with its direction, into keys
// (the same keys, several cells at a time).
void WorldCollisionKeys(const Vector3f* positions, const Vector3f* directions, size_t count, float cellSize,
                        uint64_t* keys);

// LookupWorldCollisionByKey of count keys, each key's bucket requested a
// few keys before it is read so that their memory waits overlap: found[k]
// says whether entries[k] was filled.
void LookupWorldCollisions(const WorldCollisionCache& cache, const uint64_t* keys, size_t count,
                           WorldCollisionCacheEntry* entries, bool* found);
