#include "Runtime/Geometry/TriangleAdjacency.h"

#include "Runtime/Geometry/RadixSorter.h"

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

    // Sorting instead of hashing: the records, made in face order, are
    // sorted stably by smaller vertex, then by larger vertex, so they end up
    // ordered by larger vertex, then smaller, then face, and the records of
    // one edge stand together. While every vertex fits 16 bits one key holds
    // both vertices and one sort gives that order.
    dynamic_array<uint32_t> keys(kMemGeometry);
    keys.resize_uninitialized(count);
    RadixSorter sorter(kMemGeometry);
    const uint32_t* order;
    uint32_t smaller, larger;
    if (largestVertex <= 0xFFFF)
    {
        for (uint32_t record = 0; record < count; ++record)
        {
            EdgeOf(faces, record, smaller, larger);
            keys[record] = larger << 16 | smaller;
        }
        order = sorter.Sort(keys.data(), count, false);
    }
    else
    {
        for (uint32_t record = 0; record < count; ++record)
        {
            EdgeOf(faces, record, smaller, larger);
            keys[record] = smaller;
        }
        sorter.Sort(keys.data(), count, false);
        for (uint32_t record = 0; record < count; ++record)
        {
            EdgeOf(faces, record, smaller, larger);
            keys[record] = larger;
        }
        order = sorter.Sort(keys.data(), count, false);
    }

    for (uint32_t run = 0; run < count;)
    {
        uint32_t firstSmaller, firstLarger;
        EdgeOf(faces, order[run], firstSmaller, firstLarger);
        uint32_t end = run + 1;
        for (; end < count; ++end)
        {
            EdgeOf(faces, order[end], smaller, larger);
            if (smaller != firstSmaller || larger != firstLarger)
                break;
        }
        // One record is a border; an edge of three or more faces cannot be
        // told apart in a link.
        if (end - run > 2)
            return false;
        if (end - run == 2 && !UpdateLink(order[run] / 3, order[run + 1] / 3, firstSmaller, firstLarger))
            return false;
        run = end;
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
