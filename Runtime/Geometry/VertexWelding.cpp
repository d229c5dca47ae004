/*
 * Merges vertices whose coordinates compare equal, in one pass over a temporary chained hash
 * table. Both input checks run before the first write, so a refusal changes nothing. The pass
 * compacts the positions and fills remap; only if something merged are the vertices shortened and
 * the indices translated through remap.
 */
#include "Runtime/Geometry/VertexWelding.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
// Every output vertex is addressed by a 16-bit remap entry.
const size_t kMaxWeldVertexCount = 65536;

uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

uint32_t PositionHash(const Vector3f& position)
{
    uint32_t h = FloatBits(position.x) + 11u * FloatBits(position.y) - 17u * FloatBits(position.z);
    h &= 0x7FFFFFFFu;
    // The shifts fold high bits into the low ones, because the caller's mask keeps only low bits.
    return h ^ (h >> 12) ^ (h >> 22);
}
}  // namespace

bool WeldVertices(dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap)
{
    const size_t count = vertices.size();
    if (count > kMaxWeldVertexCount)
    {
        ErrorString(
            FormatString("Cannot weld %zu vertices: at most %zu fit 16-bit indices", count, kMaxWeldVertexCount));
        return false;
    }
    for (size_t k = 0; k < indices.size(); ++k)
    {
        if (indices[k] >= count)
        {
            ErrorString(FormatString("Cannot weld vertices: index %u at position %zu is not below the vertex count %zu",
                                     (unsigned)indices[k], k, count));
            return false;
        }
    }

    size_t bucketCount = 1;
    // A power of two lets a mask pick the bucket: 5 vertices give 8 buckets and mask 7, none give
    // 1 and mask 0.
    while (bucketCount < count)
        bucketCount <<= 1;
    const uint32_t bucketMask = (uint32_t)(bucketCount - 1);

    // One block: the bucket heads, then one chain link per output vertex.
    dynamic_array<int32_t> table(kMemTempAlloc);
    table.resize_uninitialized(bucketCount + count);
    int32_t* heads = table.data();
    int32_t* links = heads + bucketCount;
    // Bytes of 0xFF make every head -1, the end of a chain. A link is written when its output
    // vertex is added.
    std::memset(heads, 0xFF, bucketCount * sizeof(int32_t));

    remap.resize_uninitialized(count);
    Vector3f* positions = vertices.data();
    uint16_t* newIndex = remap.data();
    size_t outputCount = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const Vector3f position = positions[i];
        const uint32_t bucket = PositionHash(position) & bucketMask;
        int32_t found = heads[bucket];
        while (found != -1)
        {
            const Vector3f& candidate = positions[found];
            if (candidate.x == position.x && candidate.y == position.y && candidate.z == position.z)
                break;
            found = links[found];
        }
        if (found != -1)
        {
            newIndex[i] = (uint16_t)found;
            continue;
        }
        newIndex[i] = (uint16_t)outputCount;
        // outputCount never exceeds i, so no unread position is overwritten. For A, B, A, C, the C
        // moves to slot 2 and remap becomes 0, 1, 0, 2.
        positions[outputCount] = position;
        links[outputCount] = heads[bucket];
        heads[bucket] = (int32_t)outputCount;
        ++outputCount;
    }

    if (outputCount == count)
        return false;

    vertices.resize_uninitialized(outputCount);
    uint16_t* index = indices.data();
    for (size_t k = 0, n = indices.size(); k < n; ++k)
        index[k] = newIndex[index[k]];
    return true;
}
