#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Files/Hashes.h"
#include "Runtime/Geometry/WorldCollisionCache.h"

namespace
{
// The key of a cell and face as the cache defines it: the three cell integers
// as little-endian bytes, hashed, XOR the face.
uint64_t CellKey(int32_t x, int32_t y, int32_t z, uint64_t face)
{
    uint8_t bytes[12];
    const int32_t cell[3] = {x, y, z};
    for (int i = 0; i < 3; ++i)
        for (int b = 0; b < 4; ++b)
            bytes[i * 4 + b] = (uint8_t)((uint32_t)cell[i] >> (8 * b));
    return MurmurHash64A(bytes, 12, 0xdeadbeef186726feULL) ^ face;
}

const Vector3f kPositiveX(1.0f, 0.0f, 0.0f);

TEST(GeometryWorldCollisionKey, CellKeyIsTheCellsMurmurHashXorFace)
{
    EXPECT_EQ(CellKey(2, -1, 15, 0), 0xfc4981b77e0b185fULL);
}

TEST(GeometryWorldCollisionKey, CellsRoundDownWithATallerCellInY)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        Vector3f position;
        float cellSize;
        int32_t x, y, z;
    };
    const Case cases[] = {
        // y is divided by 4 * 0.5 = 2, so -0.3 lands in cell -1 and 7.9 in 15.
        {Vector3f(1.2f, -0.3f, 7.9f), 0.5f, 2, -1, 15},
        {Vector3f(-0.1f, 0.0f, 0.0f), 0.5f, -1, 0, 0},
        {Vector3f(-0.5f, -2.0f, -0.49f), 0.5f, -1, -1, -1},
        {Vector3f(-0.51f, -2.01f, -1.0f), 0.5f, -2, -2, -2},
        {Vector3f(0.0f, 1.99f, 0.49f), 0.5f, 0, 0, 0},
        {Vector3f(-7.0f, -13.0f, -100.25f), 1.0f, -7, -4, -101},
        // Whole and nearly whole quotients, signed zero and tiny ones.
        {Vector3f(-3.0f, 8388607.5f, -8388607.5f), 1.0f, -3, 2097151, -8388608},
        {Vector3f(50331648.0f, -0.0f, -1e-30f), 1.0f, 50331648, 0, -1},
        {Vector3f(1e-30f, -1073741824.0f, 2147483520.0f), 1.0f, 0, -268435456, 2147483520},
        // Saturation and NaN.
        {Vector3f(1e12f, -1e12f, -inf), 1.0f, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(),
         std::numeric_limits<int32_t>::min()},
        {Vector3f(nan, inf, -2147483648.0f), 1.0f, 0, std::numeric_limits<int32_t>::max(),
         std::numeric_limits<int32_t>::min()},
        {Vector3f(2147483648.0f, 0.0f, -2147483904.0f), 1.0f, std::numeric_limits<int32_t>::max(), 0,
         std::numeric_limits<int32_t>::min()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WorldCollisionKey(c.position, c.cellSize, kPositiveX), CellKey(c.x, c.y, c.z, 0))
            << c.position.x << " " << c.position.y << " " << c.position.z;
    // Many keys at once are the same keys, in blocks and in the remainder,
    // each with its own direction.
    const Vector3f directions[] = {kPositiveX, Vector3f(0.0f, -2.0f, 1.0f), Vector3f(0.1f, 0.2f, -0.3f)};
    const size_t n = sizeof(cases) / sizeof(cases[0]);
    for (float cellSize : {0.5f, 1.0f})
        for (size_t count : {n, n - 1})
        {
            std::vector<Vector3f> positions, faces;
            for (size_t k = 0; k < count; k++)
            {
                positions.push_back(cases[k].position);
                faces.push_back(directions[k % 3]);
            }
            std::vector<uint64_t> keys(count);
            WorldCollisionKeys(positions.data(), faces.data(), count, cellSize, keys.data());
            for (size_t k = 0; k < count; k++)
                EXPECT_EQ(keys[k], WorldCollisionKey(positions[k], cellSize, faces[k])) << "case " << k;
        }
}

TEST(GeometryWorldCollisionKey, FaceOfTheDominantAxis)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        Vector3f direction;
        uint64_t face;
    };
    const Case cases[] = {
        {Vector3f(0, 0, 0), 1},           {Vector3f(1, 1, 0), 0},       {Vector3f(0, 2, -2), 2},
        {Vector3f(0.2f, -0.9f, 0.1f), 3}, {Vector3f(-5, 1, 1), 1},      {Vector3f(0, 0, 3), 4},
        {Vector3f(0.1f, 0.1f, -3), 5},    {Vector3f(-1, 0, 1), 1},      {Vector3f(1e-30f, 0, 0), 0},
        {Vector3f(nan, 0, 0), 3},         {Vector3f(nan, nan, nan), 5}, {Vector3f(-0.0f, 0, 0), 1},
        {Vector3f(0, -0.0f, 1), 4},       {Vector3f(0, 1, nan), 5},     {Vector3f(2, nan, 1), 4},
    };
    const Vector3f position(3.0f, -4.0f, 5.0f);
    for (const Case& c : cases)
        EXPECT_EQ(WorldCollisionKey(position, 1.0f, c.direction), CellKey(3, -1, 5, c.face))
            << c.direction.x << " " << c.direction.y << " " << c.direction.z;
    // The batch form, in blocks of four and the remainder.
    const size_t n = sizeof(cases) / sizeof(cases[0]);
    std::vector<Vector3f> positions(n, position), directions;
    for (const Case& c : cases)
        directions.push_back(c.direction);
    std::vector<uint64_t> keys(n);
    WorldCollisionKeys(positions.data(), directions.data(), n, 1.0f, keys.data());
    for (size_t k = 0; k < n; k++)
        EXPECT_EQ(keys[k], CellKey(3, -1, 5, cases[k].face)) << "case " << k;
}

struct Hit
{
    Vector4f plane;
    int32_t first, second;
};

TEST(GeometryWorldCollisionCache, LastStoreWinsAndMissesLeaveOutputsAlone)
{
    WorldCollisionCache cache;
    const Vector3f position(1.2f, -0.3f, 7.9f);
    EXPECT_TRUE(StoreWorldCollision(cache, position, 0.5f, kPositiveX, Vector4f(1, 0, 0, -2), 10, 20));
    // Same cell and face from another point of the cell.
    EXPECT_TRUE(
        StoreWorldCollision(cache, Vector3f(1.4f, -1.9f, 7.6f), 0.5f, Vector3f(3, 1, 1), Vector4f(0, 1, 0, 5), 30, 40));
    EXPECT_EQ(cache.size(), 1u);

    Hit hit = {Vector4f(9, 9, 9, 9), 7, 7};
    ASSERT_TRUE(LookupWorldCollision(cache, position, 0.5f, kPositiveX, hit.plane, hit.first, hit.second));
    EXPECT_EQ(hit.plane, Vector4f(0, 1, 0, 5));
    EXPECT_EQ(hit.first, 30);
    EXPECT_EQ(hit.second, 40);

    Hit untouched = {Vector4f(9, 9, 9, 9), 7, 8};
    EXPECT_FALSE(LookupWorldCollision(cache, position, 0.5f, Vector3f(-1, 0, 0), untouched.plane, untouched.first,
                                      untouched.second));
    EXPECT_EQ(untouched.plane, Vector4f(9, 9, 9, 9));
    EXPECT_EQ(untouched.first, 7);
    EXPECT_EQ(untouched.second, 8);
}

TEST(GeometryWorldCollisionCache, FacesAndNegativeCellsGetTheirOwnEntries)
{
    WorldCollisionCache cache;
    // Cell (0, 0, 0) with face 0 is an ordinary key; so are its other faces
    // and the neighbouring negative cell.
    const Vector3f directions[] = {Vector3f(1, 0, 0),  Vector3f(-1, 0, 0), Vector3f(0, 1, 0),
                                   Vector3f(0, -1, 0), Vector3f(0, 0, 1),  Vector3f(0, 0, -1)};
    int32_t id = 0;
    for (const Vector3f& d : directions)
    {
        EXPECT_TRUE(StoreWorldCollision(cache, Vector3f(0.1f, 0.1f, 0.1f), 1.0f, d, Vector4f(d.x, d.y, d.z, 0), id, 0));
        EXPECT_TRUE(
            StoreWorldCollision(cache, Vector3f(-0.1f, 0.1f, 0.1f), 1.0f, d, Vector4f(d.x, d.y, d.z, 1), id, 1));
        ++id;
    }
    EXPECT_EQ(cache.size(), 12u);

    id = 0;
    for (const Vector3f& d : directions)
    {
        for (float x : {0.9f, -0.9f})
        {
            Hit hit = {};
            ASSERT_TRUE(
                LookupWorldCollision(cache, Vector3f(x, 0.5f, 0.5f), 1.0f, d * 2.0f, hit.plane, hit.first, hit.second));
            EXPECT_EQ(hit.plane, Vector4f(d.x, d.y, d.z, x < 0 ? 1.0f : 0.0f));
            EXPECT_EQ(hit.first, id);
            EXPECT_EQ(hit.second, x < 0 ? 1 : 0);
        }
        ++id;
    }
}

// Keys whose probes start at the same slot, some at the table's last slot so
// that their run wraps round to the first; the rule mirrored here is the
// table's (key bits 3 and up pick the first slot).
TEST(GeometryWorldCollisionCache, KeysStartingAtOneSlotShareARunThatWrapsAndSurvivesGrowth)
{
    WorldCollisionCache cache;
    ASSERT_EQ(cache.bucket_count(), 32u);
    auto start = [](const Vector3f& p) { return (WorldCollisionKey(p, 1.0f, kPositiveX) >> 3) & 31u; };
    std::vector<Vector3f> last, first, missing;
    for (int x = 0; x < 100000 && (last.size() < 6 || first.size() < 3 || missing.empty()); ++x)
    {
        const Vector3f p((float)x + 0.5f, 0.5f, 0.5f);
        if (start(p) == 31 && last.size() < 6)
            last.push_back(p);
        else if (start(p) == 31 && missing.empty())
            missing.push_back(p);
        else if (start(p) == 0 && first.size() < 3)
            first.push_back(p);
    }
    ASSERT_EQ(last.size(), 6u);
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(missing.size(), 1u);

    // The first slot's own keys go in after the wrapped run has taken it.
    std::vector<Vector3f> stored = last;
    stored.insert(stored.end(), first.begin(), first.end());
    for (size_t i = 0; i < stored.size(); ++i)
        ASSERT_TRUE(StoreWorldCollision(cache, stored[i], 1.0f, kPositiveX, Vector4f((float)i, 0, 0, 0), (int32_t)i,
                                        -(int32_t)i));
    // A store into the middle of a run replaces, adding nothing.
    ASSERT_TRUE(StoreWorldCollision(cache, last[3], 1.0f, kPositiveX, Vector4f(9, 9, 9, 9), 99, 98));
    EXPECT_EQ(cache.size(), stored.size());
    EXPECT_EQ(cache.bucket_count(), 32u);

    auto expectAll = [&]()
    {
        for (size_t i = 0; i < stored.size(); ++i)
        {
            Hit hit = {};
            ASSERT_TRUE(LookupWorldCollision(cache, stored[i], 1.0f, kPositiveX, hit.plane, hit.first, hit.second))
                << "key " << i;
            EXPECT_EQ(hit.plane, i == 3 ? Vector4f(9, 9, 9, 9) : Vector4f((float)i, 0, 0, 0)) << "key " << i;
            EXPECT_EQ(hit.first, i == 3 ? 99 : (int32_t)i);
        }
        // The run is walked to its end, past the wrap, and the key is not there.
        Hit untouched = {Vector4f(7, 7, 7, 7), 7, 7};
        EXPECT_FALSE(LookupWorldCollision(cache, missing[0], 1.0f, kPositiveX, untouched.plane, untouched.first,
                                          untouched.second));
        EXPECT_EQ(untouched.first, 7);
    };
    expectAll();

    // Doubling moves every run, and all keys are found again.
    for (int x = 0; cache.bucket_count() == 32u; ++x)
    {
        const Vector3f p(0.5f, 0.5f, (float)x + 0.5f);
        if (start(p) != 31 && start(p) != 0)
            StoreWorldCollision(cache, p, 1.0f, Vector3f(0, 0, 1), Vector4f(0, 0, 0, 0), 0, 0);
    }
    expectAll();
}

TEST(GeometryWorldCollisionCache, TheReservedKeyIsNeverStored)
{
    WorldCollisionCache cache;
    // Every cell coordinate saturates to 2147483647; face 0.
    const Vector3f far(1e20f, 1e20f, 1e20f);
    ASSERT_EQ(WorldCollisionKey(far, 1.0f, kPositiveX), cache.GetReservedKey());

    EXPECT_FALSE(StoreWorldCollision(cache, far, 1.0f, kPositiveX, Vector4f(1, 2, 3, 4), 5, 6));
    EXPECT_EQ(cache.size(), 0u);
    Hit hit = {Vector4f(0, 0, 0, 0), -1, -1};
    EXPECT_FALSE(LookupWorldCollision(cache, far, 1.0f, kPositiveX, hit.plane, hit.first, hit.second));
    EXPECT_EQ(hit.first, -1);

    // The same cell's other faces are ordinary keys, and the table still works.
    EXPECT_TRUE(StoreWorldCollision(cache, far, 1.0f, Vector3f(-1, 0, 0), Vector4f(1, 2, 3, 4), 5, 6));
    EXPECT_TRUE(LookupWorldCollision(cache, far, 1.0f, Vector3f(-1, 0, 0), hit.plane, hit.first, hit.second));
    EXPECT_EQ(hit.plane, Vector4f(1, 2, 3, 4));
    EXPECT_FALSE(LookupWorldCollision(cache, far, 1.0f, kPositiveX, hit.plane, hit.first, hit.second));
}

TEST(GeometryWorldCollisionCache, StartsAtThirtyTwoBucketsAndDoublesPastHalfFull)
{
    WorldCollisionCache cache;
    EXPECT_EQ(cache.bucket_count(), 32u);
    for (int i = 0; i < 16; ++i)
        StoreWorldCollision(cache, Vector3f((float)i, 0, 0), 1.0f, kPositiveX, Vector4f(0, 0, 0, 0), i, i);
    EXPECT_EQ(cache.size(), 16u);
    EXPECT_EQ(cache.bucket_count(), 32u);
    StoreWorldCollision(cache, Vector3f(16.0f, 0, 0), 1.0f, kPositiveX, Vector4f(0, 0, 0, 0), 16, 16);
    EXPECT_EQ(cache.bucket_count(), 64u);

    // Everything survives the growth.
    for (int i = 0; i <= 16; ++i)
    {
        Hit hit = {};
        ASSERT_TRUE(LookupWorldCollision(cache, Vector3f((float)i + 0.5f, 0.5f, 0.5f), 1.0f, kPositiveX, hit.plane,
                                         hit.first, hit.second));
        EXPECT_EQ(hit.first, i);
    }
}
}  // namespace
