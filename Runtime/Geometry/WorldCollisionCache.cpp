#include "Runtime/Geometry/WorldCollisionCache.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "Runtime/Math/SimdTargets.h"
#include "Runtime/Math/Vector3Lanes.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
const uint64_t kWorldCollisionSeed = 0xdeadbeef186726feULL;

#if !defined(__SSE2__)
// Round down, then saturate: 2^31 and above give INT32_MAX, below -2^31
// INT32_MIN, NaN 0.
int32_t FloorToCell(float quotient)
{
    float f = std::floor(quotient);
    if (f != f)
        return 0;
    if (f >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    if (f < -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return (int32_t)f;
}
#endif

// MurmurHash64A of the three integers' little-endian bytes, written out for
// its one length (12: one block and a four-byte tail); the general function's
// loop and tail switch cost as much as the rest of a look-up.
uint64_t HashCell(int32_t x, int32_t y, int32_t z)
{
    const uint64_t m = 0xc6a4a7935bd1e995ULL;
    const int r = 47;
    uint64_t k;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    k = (uint64_t)(uint32_t)x | (uint64_t)(uint32_t)y << 32;
#else
    uint8_t bytes[8];
    const int32_t block[2] = {x, y};
    for (int i = 0; i < 2; ++i)
    {
        uint32_t v = (uint32_t)block[i];
        for (int b = 0; b < 4; ++b)
            bytes[i * 4 + b] = (uint8_t)(v >> (8 * b));
    }
    std::memcpy(&k, bytes, 8);
#endif
    uint64_t h = kWorldCollisionSeed ^ (12 * m);
    k *= m;
    k ^= k >> r;
    k *= m;
    h ^= k;
    h *= m;
    // The tail's bytes are z's, lowest first.
    h ^= (uint64_t)(uint32_t)z;
    h *= m;
    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return h;
}

uint64_t DominantFace(const Vector3f& d)
{
    // Written so that every comparison with a NaN is false.
    float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    if (ax >= ay && ax >= az)
        return d.x > 0.0f ? 0 : 1;
    if (ay >= az)
        return d.y > 0.0f ? 2 : 3;
    return d.z > 0.0f ? 4 : 5;
}
}  // namespace

// An open-addressed table of 32-byte slots, two to a cache line, probed
// linearly: a look-up reads one line unless its run crosses into the next.
// Slots holding the reserved key are empty. Nothing is ever erased, so a run
// only ends at an empty slot, and the table doubles before it is more than
// half full, so one is always found.
struct WorldCollisionCache::Table
{
    struct alignas(32) Slot
    {
        uint64_t key;
        int32_t firstInstanceID;
        int32_t secondInstanceID;
        Vector4f plane;
    };
    static_assert(sizeof(Slot) == 32, "a slot is half a cache line");

    Slot* slots = nullptr;
    size_t mask = 0;
    size_t count = 0;
    uint64_t empty = 0;

    // The six faces of a cell differ only in the three low bits of their
    // keys: the rest picks the first slot, so they share a run.
    size_t Start(uint64_t key) const { return (size_t)(key >> 3) & mask; }

    static Slot* Allocate(size_t buckets, uint64_t empty)
    {
        Slot* slots = static_cast<Slot*>(VANTU_MALLOC_ALIGNED(kMemParticles, buckets * sizeof(Slot), 64));
        for (size_t i = 0; i < buckets; i++)
            slots[i].key = empty;
        return slots;
    }

    // The slot holding key, or the empty slot ending its run.
    Slot* Find(uint64_t key) const
    {
        for (size_t i = Start(key);; i = (i + 1) & mask)
            if (slots[i].key == key || slots[i].key == empty)
                return slots + i;
    }

    void Grow()
    {
        Slot* old = slots;
        const size_t oldCount = mask + 1;
        slots = Allocate(oldCount * 2, empty);
        mask = oldCount * 2 - 1;
        for (size_t i = 0; i < oldCount; i++)
            if (old[i].key != empty)
                *Find(old[i].key) = old[i];
        VANTU_FREE(kMemParticles, old);
    }
};

WorldCollisionCache::Table& WorldCollisionCache::GetTable()
{
    return *std::launder(reinterpret_cast<Table*>(m_Storage));
}

const WorldCollisionCache::Table& WorldCollisionCache::GetTable() const
{
    return *std::launder(reinterpret_cast<const Table*>(m_Storage));
}

WorldCollisionCache::WorldCollisionCache()
{
    static_assert(sizeof(Table) <= sizeof(m_Storage) && alignof(Table) <= 16,
                  "the cache's in-place storage does not fit its table");
    Table* table = new (m_Storage) Table();
    table->empty = HashCell(std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(),
                            std::numeric_limits<int32_t>::max());
    // 32 slots to start; never shrinks.
    table->slots = Table::Allocate(32, table->empty);
    table->mask = 31;
}

WorldCollisionCache::~WorldCollisionCache()
{
    VANTU_FREE(kMemParticles, GetTable().slots);
    GetTable().~Table();
}

size_t WorldCollisionCache::size() const
{
    return GetTable().count;
}

size_t WorldCollisionCache::bucket_count() const
{
    return GetTable().mask + 1;
}

uint64_t WorldCollisionCache::GetReservedKey() const
{
    return GetTable().empty;
}

#if defined(__SSE2__)
namespace
{
// Whether value and 1 / value are both normal powers of two (exponent bits
// neither 0 nor 255, mantissa 0), so that 1 / value is exact.
inline bool ExactReciprocal(float value)
{
    auto normalPowerOfTwo = [](float f)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof(bits));
        const uint32_t exponent = (bits >> 23) & 0xFF;
        return (bits & 0x7FFFFF) == 0 && exponent != 0 && exponent != 0xFF;
    };
    return normalPowerOfTwo(value) && normalPowerOfTwo(1.0f / value);
}

// FloorToCell of four quotients (the same results): a truncation that went
// up is taken one down, then the saturations and NaN are put in.
inline __m128i FloorToCells(__m128 q)
{
    __m128i cell = _mm_cvttps_epi32(q);
    cell = _mm_add_epi32(cell, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(cell), q)));
    const __m128i high = _mm_castps_si128(_mm_cmpge_ps(q, _mm_set1_ps(2147483648.0f)));
    const __m128i low = _mm_castps_si128(_mm_cmplt_ps(q, _mm_set1_ps(-2147483648.0f)));
    cell = _mm_or_si128(_mm_andnot_si128(high, cell), _mm_and_si128(high, _mm_set1_epi32(0x7FFFFFFF)));
    cell = _mm_or_si128(_mm_andnot_si128(low, cell), _mm_and_si128(low, _mm_set1_epi32(int32_t(0x80000000u))));
    return _mm_and_si128(cell, _mm_castps_si128(_mm_cmpord_ps(q, q)));
}

// DominantFace of four directions by the same comparisons, each false for a
// NaN as in the scalar form.
inline __m128i DominantFaces(__m128 x, __m128 y, __m128 z)
{
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 ax = _mm_and_ps(x, magnitude), ay = _mm_and_ps(y, magnitude), az = _mm_and_ps(z, magnitude);
    const __m128i alongX = _mm_castps_si128(_mm_and_ps(_mm_cmpge_ps(ax, ay), _mm_cmpge_ps(ax, az)));
    const __m128i alongY = _mm_andnot_si128(alongX, _mm_castps_si128(_mm_cmpge_ps(ay, az)));
    const __m128i alongZ = _mm_andnot_si128(_mm_or_si128(alongX, alongY), _mm_set1_epi32(-1));
    const __m128 zero = _mm_setzero_ps();
    const __m128i one = _mm_set1_epi32(1);
    // The negative face is the positive one plus 1.
    const __m128i faceX = _mm_andnot_si128(_mm_castps_si128(_mm_cmpgt_ps(x, zero)), one);
    const __m128i faceY =
        _mm_add_epi32(_mm_set1_epi32(2), _mm_andnot_si128(_mm_castps_si128(_mm_cmpgt_ps(y, zero)), one));
    const __m128i faceZ =
        _mm_add_epi32(_mm_set1_epi32(4), _mm_andnot_si128(_mm_castps_si128(_mm_cmpgt_ps(z, zero)), one));
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(alongX, faceX), _mm_and_si128(alongY, faceY)),
                        _mm_and_si128(alongZ, faceZ));
}

#if defined(VANTU_HAS_AVX2_CODE)
// The batch keys' hashes four cells at a time, one 64-bit lane each, for CPUs
// with AVX2 (checked at run time). AVX2 has no 64-bit multiply: each is put
// together from 32-bit ones, the product's low 64 bits exactly as the scalar
// multiply gives them, so the keys are the same.

VANTU_AVX2_FUNCTION inline __m256i MultiplyLow64(__m256i a, __m256i low, __m256i high)
{
    const __m256i cross = _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(a, 32), low), _mm256_mul_epu32(a, high));
    return _mm256_add_epi64(_mm256_mul_epu32(a, low), _mm256_slli_epi64(cross, 32));
}

// The hashes of Blocks blocks of four cells, the blocks' steps interleaved so
// that their multiplies' latencies overlap.
template <int Blocks>
VANTU_AVX2_FUNCTION inline void HashCells(const __m128i (&x)[Blocks], const __m128i (&y)[Blocks],
                                          const __m128i (&z)[Blocks], const __m128i (&face)[Blocks], uint64_t* keys)
{
    const uint64_t m = 0xc6a4a7935bd1e995ULL;
    const __m256i low = _mm256_set1_epi64x((long long)(m & 0xFFFFFFFFu)),
                  high = _mm256_set1_epi64x((long long)(m >> 32));
    const __m256i seed = _mm256_set1_epi64x((long long)(kWorldCollisionSeed ^ (12 * m)));
    __m256i h[Blocks];
    for (int b = 0; b < Blocks; b++)
        h[b] = _mm256_or_si256(_mm256_cvtepu32_epi64(x[b]), _mm256_slli_epi64(_mm256_cvtepu32_epi64(y[b]), 32));
    for (int b = 0; b < Blocks; b++)
        h[b] = MultiplyLow64(h[b], low, high);
    for (int b = 0; b < Blocks; b++)
        h[b] = MultiplyLow64(_mm256_xor_si256(h[b], _mm256_srli_epi64(h[b], 47)), low, high);
    for (int b = 0; b < Blocks; b++)
        h[b] = MultiplyLow64(_mm256_xor_si256(seed, h[b]), low, high);
    for (int b = 0; b < Blocks; b++)
        h[b] = MultiplyLow64(_mm256_xor_si256(h[b], _mm256_cvtepu32_epi64(z[b])), low, high);
    for (int b = 0; b < Blocks; b++)
        h[b] = MultiplyLow64(_mm256_xor_si256(h[b], _mm256_srli_epi64(h[b], 47)), low, high);
    for (int b = 0; b < Blocks; b++)
    {
        h[b] = _mm256_xor_si256(h[b], _mm256_srli_epi64(h[b], 47));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(keys + 4 * b),
                            _mm256_xor_si256(h[b], _mm256_cvtepu32_epi64(face[b])));
    }
}

// The blocks of four of WorldCollisionKeys (the same cells and faces), two
// blocks' hashes at a time; returns how many keys it made.
VANTU_AVX2_FUNCTION size_t KeysWithAVX2(const Vector3f* positions, const Vector3f* directions, size_t count,
                                        bool multiply, __m128 width, __m128 height, __m128 overWidth, __m128 overHeight,
                                        uint64_t* keys)
{
    constexpr int kBlocks = 2;
    size_t k = 0;
    for (; k + 4 * kBlocks <= count; k += 4 * kBlocks)
    {
        __m128i x[kBlocks], y[kBlocks], z[kBlocks], face[kBlocks];
        for (int b = 0; b < kBlocks; b++)
        {
            const Vector3Lanes p = LoadVector3Lanes(positions + k + 4 * b);
            x[b] = FloorToCells(multiply ? _mm_mul_ps(p.x, overWidth) : _mm_div_ps(p.x, width));
            y[b] = FloorToCells(multiply ? _mm_mul_ps(p.y, overHeight) : _mm_div_ps(p.y, height));
            z[b] = FloorToCells(multiply ? _mm_mul_ps(p.z, overWidth) : _mm_div_ps(p.z, width));
            const Vector3Lanes d = LoadVector3Lanes(directions + k + 4 * b);
            face[b] = DominantFaces(d.x, d.y, d.z);
        }
        HashCells<kBlocks>(x, y, z, face, keys + k);
    }
    return k;
}

const bool g_KeysWithAVX2 = CPUHasAVX2();
#endif
}  // namespace
#endif

uint64_t WorldCollisionKey(const Vector3f& position, float cellSize, const Vector3f& direction)
{
    float cellHeight = cellSize * 4.0f;
#if defined(__SSE2__)
    // The three quotients at once, by the same divisions.
    int32_t cells[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells),
                     FloorToCells(_mm_div_ps(_mm_setr_ps(position.x, position.y, position.z, 0.0f),
                                             _mm_setr_ps(cellSize, cellHeight, cellSize, 1.0f))));
    uint64_t hash = HashCell(cells[0], cells[1], cells[2]);
#else
    uint64_t hash = HashCell(FloorToCell(position.x / cellSize), FloorToCell(position.y / cellHeight),
                             FloorToCell(position.z / cellSize));
#endif
    return hash ^ DominantFace(direction);
}

void WorldCollisionKeys(const Vector3f* positions, const Vector3f* directions, size_t count, float cellSize,
                        uint64_t* keys)
{
    size_t k = 0;
#if defined(__SSE2__)
    // Four positions' x, y and z at once.
    const float cellHeight = cellSize * 4.0f;
    const __m128 width = _mm_set1_ps(cellSize), height = _mm_set1_ps(cellHeight);
    // Dividing by a power of two whose reciprocal is a normal power of two is
    // multiplying by that reciprocal: both round the same exact quotient, so
    // the cells are the same bits, for a fraction of a division's cost.
    const bool multiply = ExactReciprocal(cellSize) && ExactReciprocal(cellHeight);
    const __m128 overWidth = _mm_set1_ps(1.0f / cellSize), overHeight = _mm_set1_ps(1.0f / cellHeight);
#if defined(VANTU_HAS_AVX2_CODE)
    if (g_KeysWithAVX2)
        k = KeysWithAVX2(positions, directions, count, multiply, width, height, overWidth, overHeight, keys);
#endif
    for (; k + 4 <= count; k += 4)
    {
        const Vector3Lanes p = LoadVector3Lanes(positions + k);
        alignas(16) int32_t x[4], y[4], z[4];
        const __m128 qx = multiply ? _mm_mul_ps(p.x, overWidth) : _mm_div_ps(p.x, width);
        const __m128 qy = multiply ? _mm_mul_ps(p.y, overHeight) : _mm_div_ps(p.y, height);
        const __m128 qz = multiply ? _mm_mul_ps(p.z, overWidth) : _mm_div_ps(p.z, width);
        _mm_store_si128(reinterpret_cast<__m128i*>(x), FloorToCells(qx));
        _mm_store_si128(reinterpret_cast<__m128i*>(y), FloorToCells(qy));
        _mm_store_si128(reinterpret_cast<__m128i*>(z), FloorToCells(qz));
        const Vector3Lanes d = LoadVector3Lanes(directions + k);
        alignas(16) int32_t face[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(face), DominantFaces(d.x, d.y, d.z));
        for (int j = 0; j < 4; j++)
            keys[k + size_t(j)] = HashCell(x[j], y[j], z[j]) ^ (uint64_t)face[j];
    }
#endif
    for (; k < count; k++)
        keys[k] = WorldCollisionKey(positions[k], cellSize, directions[k]);
}

bool StoreWorldCollision(WorldCollisionCache& cache, const Vector3f& position, float cellSize,
                         const Vector3f& direction, const Vector4f& plane, int32_t firstInstanceID,
                         int32_t secondInstanceID)
{
    uint64_t key = WorldCollisionKey(position, cellSize, direction);
    WorldCollisionCache::Table& table = cache.GetTable();
    // The empty marker cannot be stored: that one key is refused.
    if (key == table.empty)
        return false;

    WorldCollisionCache::Table::Slot* slot = table.Find(key);
    if (slot->key == table.empty)
    {
        // A new key: more than half full doubles first.
        if (table.count + 1 > (table.mask + 1) / 2)
        {
            table.Grow();
            slot = table.Find(key);
        }
        table.count++;
        slot->key = key;
    }
    slot->plane = plane;
    slot->firstInstanceID = firstInstanceID;
    slot->secondInstanceID = secondInstanceID;
    return true;
}

bool LookupWorldCollision(const WorldCollisionCache& cache, const Vector3f& position, float cellSize,
                          const Vector3f& direction, Vector4f& outPlane, int32_t& outFirstInstanceID,
                          int32_t& outSecondInstanceID)
{
    return LookupWorldCollisionByKey(cache, WorldCollisionKey(position, cellSize, direction), outPlane,
                                     outFirstInstanceID, outSecondInstanceID);
}

bool LookupWorldCollisionByKey(const WorldCollisionCache& cache, uint64_t key, Vector4f& outPlane,
                               int32_t& outFirstInstanceID, int32_t& outSecondInstanceID)
{
    const WorldCollisionCache::Table& table = cache.GetTable();
    // Empty slots hold the reserved key: it must never be found.
    if (key == table.empty)
        return false;
    const WorldCollisionCache::Table::Slot* slot = table.Find(key);
    if (slot->key != key)
        return false;
    outPlane = slot->plane;
    outFirstInstanceID = slot->firstInstanceID;
    outSecondInstanceID = slot->secondInstanceID;
    return true;
}

void PrefetchWorldCollision(const WorldCollisionCache& cache, uint64_t key)
{
    const WorldCollisionCache::Table& table = cache.GetTable();
    __builtin_prefetch(table.slots + table.Start(key));
}

void LookupWorldCollisions(const WorldCollisionCache& cache, const uint64_t* keys, size_t count,
                           WorldCollisionCacheEntry* entries, bool* found)
{
    // Each key's slot is requested this many keys ahead of its look-up, so
    // that about as many memory waits overlap all the way through.
    constexpr size_t kAhead = 16;
    for (size_t k = 0; k < count && k < kAhead; k++)
        PrefetchWorldCollision(cache, keys[k]);
    for (size_t k = 0; k < count; k++)
    {
        if (k + kAhead < count)
            PrefetchWorldCollision(cache, keys[k + kAhead]);
        found[k] = LookupWorldCollisionByKey(cache, keys[k], entries[k].plane, entries[k].firstInstanceID,
                                             entries[k].secondInstanceID);
    }
}
