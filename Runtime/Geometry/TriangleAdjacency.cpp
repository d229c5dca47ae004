#include "Runtime/Geometry/TriangleAdjacency.h"

#include <algorithm>

TriangleAdjacency::TriangleAdjacency() : m_Faces(kMemGeometry) {}

bool TriangleAdjacency::Init(const uint16_t* indices16, const uint32_t* indices32, uint32_t count)
{
    m_Faces.ClearAndFree();
    if (count > kMaxFaceCount || (count != 0 && indices16 == nullptr && indices32 == nullptr))
        return false;
    m_Faces.resize_uninitialized(count);
    uint32_t largest = 0;
    for (uint32_t face = 0; face < count; ++face)
    {
        size_t first = (size_t)face * 3;
        uint32_t r0, r1, r2;
        if (indices16 != nullptr)
        {
            r0 = indices16[first];
            r1 = indices16[first + 1];
            r2 = indices16[first + 2];
        }
        else
        {
            r0 = indices32[first];
            r1 = indices32[first + 1];
            r2 = indices32[first + 2];
        }
        AddTriangle(face, r0, r1, r2);
        uint32_t top = r0 > r1 ? r0 : r1;
        top = top > r2 ? top : r2;
        largest = largest > top ? largest : top;
    }
    bool built = CreateDatabase(largest);
    if (!built)
        m_Faces.ClearAndFree();
    return built;
}

void TriangleAdjacency::AddTriangle(uint32_t face, uint32_t r0, uint32_t r1, uint32_t r2)
{
    Face& added = m_Faces[face];
    added.refs[0] = r0;
    added.refs[1] = r1;
    added.refs[2] = r2;
    added.links[0] = added.links[1] = added.links[2] = kNoLink;
}

namespace
{
// Edge record r is edge r % 3 of face r / 3: (r0, r1), (r0, r2), (r1, r2).
inline void EdgeOf(const TriangleAdjacency::Face* faces, uint32_t record, uint32_t& smaller, uint32_t& larger)
{
    static const uint8_t kEnds[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    const uint32_t* refs = faces[record / 3].refs;
    uint32_t a = refs[kEnds[record % 3][0]];
    uint32_t b = refs[kEnds[record % 3][1]];
    smaller = a < b ? a : b;
    larger = a < b ? b : a;
}
}  // namespace

bool TriangleAdjacency::CreateDatabase(uint32_t largestVertex)
{
    uint32_t count = (uint32_t)m_Faces.size() * 3;
    if (count == 0)
        return true;
    const Face* faces = m_Faces.data();

    // The records are sorted in two steps: a counting pass puts them into
    // buckets by their smaller vertex (a list of edges per vertex, in record
    // order), then each bucket, a handful of records, is sorted by both
    // vertices. Vertex numbers far beyond the record count would make more
    // buckets than records: there the smaller vertex is hashed to pick one.
    bool direct = largestVertex < count;
    uint32_t bucketBits = 1;
    while ((1u << bucketBits) < count)
        ++bucketBits;
    uint32_t bucketCount = direct ? largestVertex + 1 : 1u << bucketBits;
    auto bucketOf = [direct, bucketBits](uint32_t smaller)
    { return direct ? smaller : (smaller * 2654435761u) >> (32 - bucketBits); };

    // ends[b] first counts bucket b, then becomes its start, then, once the
    // records are placed, its end, which is where bucket b + 1 starts.
    dynamic_array<uint32_t> ends(kMemGeometry);
    ends.ResizeFilled(bucketCount, 0);
    // The smaller vertex of each of a face's edges (r0, r1), (r0, r2), (r1, r2).
    auto smallerEnds = [](const Face& face, uint32_t(&out)[3])
    {
        const uint32_t* r = face.refs;
        out[0] = std::min(r[0], r[1]);
        out[1] = std::min(r[0], r[2]);
        out[2] = std::min(r[1], r[2]);
    };
    uint32_t faceCount = count / 3;
    uint32_t ends3[3];
    for (uint32_t face = 0; face < faceCount; ++face)
    {
        smallerEnds(faces[face], ends3);
        ++ends[bucketOf(ends3[0])];
        ++ends[bucketOf(ends3[1])];
        ++ends[bucketOf(ends3[2])];
    }
    uint32_t start = 0, largestBucket = 0;
    for (uint32_t b = 0; b < bucketCount; ++b)
    {
        uint32_t size = ends[b];
        ends[b] = start;
        start += size;
        largestBucket = std::max(largestBucket, size);
    }
    dynamic_array<uint32_t> records(kMemGeometry);
    records.resize_uninitialized(count);
    for (uint32_t face = 0; face < faceCount; ++face)
    {
        smallerEnds(faces[face], ends3);
        records[ends[bucketOf(ends3[0])]++] = face * 3;
        records[ends[bucketOf(ends3[1])]++] = face * 3 + 1;
        records[ends[bucketOf(ends3[2])]++] = face * 3 + 2;
    }

    struct Entry
    {
        uint64_t edge;
        uint32_t record;
        bool operator<(const Entry& other) const
        {
            return edge != other.edge ? edge < other.edge : record < other.record;
        }
    };
    uint32_t smaller, larger;
    dynamic_array<Entry> sortSpace(kMemGeometry);
    sortSpace.resize_uninitialized(largestBucket);
    Entry* bucket = sortSpace.data();
    uint32_t begin = 0;
    for (uint32_t b = 0; b < bucketCount; begin = ends[b], ++b)
    {
        uint32_t size = ends[b] - begin;
        if (size < 2)
            continue;
        for (uint32_t i = 0; i < size; ++i)
        {
            uint32_t record = records[begin + i];
            EdgeOf(faces, record, smaller, larger);
            bucket[i] = {uint64_t(smaller) << 32 | larger, record};
        }
        // Records come in ascending order and buckets are mostly a few
        // records long: insertion sorts them faster than a general sort.
        if (size <= 16)
        {
            for (uint32_t i = 1; i < size; ++i)
            {
                Entry moved = bucket[i];
                uint32_t j = i;
                for (; j > 0 && moved < bucket[j - 1]; --j)
                    bucket[j] = bucket[j - 1];
                bucket[j] = moved;
            }
        }
        else
            std::sort(bucket, bucket + size);

        for (uint32_t run = 0; run < size;)
        {
            uint32_t end = run + 1;
            while (end < size && bucket[end].edge == bucket[run].edge)
                ++end;
            // One record is a border; an edge of three or more faces cannot be
            // told apart in a link.
            if (end - run > 2)
                return false;
            if (end - run == 2 && !UpdateLink(bucket[run].record / 3, bucket[run + 1].record / 3,
                                              uint32_t(bucket[run].edge >> 32), uint32_t(bucket[run].edge)))
                return false;
            run = end;
        }
    }
    return true;
}

bool TriangleAdjacency::UpdateLink(uint32_t faceA, uint32_t faceB, uint32_t a, uint32_t b)
{
    uint8_t edgeA = FindEdge(faceA, a, b);
    uint8_t edgeB = FindEdge(faceB, a, b);
    if (edgeA == kNoEdge || edgeB == kNoEdge)
        return false;
    m_Faces[faceA].links[edgeA] = faceB | (uint32_t)edgeB << 30;
    m_Faces[faceB].links[edgeB] = faceA | (uint32_t)edgeA << 30;
    return true;
}
