#pragma once

#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"

// Which triangle lies across each edge of each triangle of an indexed list.
// Edge 0 of a face runs between its references r0 and r1, edge 1 between r0
// and r2, edge 2 between r1 and r2. A link holds the neighbour's face index in
// its low 30 bits and the neighbour's own edge number in its top 2 bits.
class TriangleAdjacency
{
public:
    static constexpr uint32_t kNoLink = 0xFFFFFFFFu;
    static constexpr uint32_t kFaceMask = 0x3FFFFFFFu;
    static constexpr uint8_t kNoEdge = 255;
    static constexpr uint32_t kNoVertex = 0xFFFFFFFFu;
    // Link values keep 30 bits for the face.
    static constexpr uint32_t kMaxFaceCount = kFaceMask;

    TriangleAdjacency();

    // Builds the adjacency of count triangles from the 16-bit list when it is
    // given, else from the 32-bit one. False when an edge is shared by more
    // than two triangles, when no list is given for a non-zero count or when
    // there are more faces than a link can name. The memory of one build is
    // kept for the next, so building again and again allocates nothing new.
    bool Init(const uint16_t* indices16, const uint32_t* indices32, uint32_t count);

    uint32_t GetFaceCount() const { return m_FaceCount; }
    // A face's three references, in input order.
    const uint32_t* GetRefs(uint32_t face) const { return m_Refs.data() + (size_t)face * 3; }
    // A face's three links, one per edge. Link slots are four apart: slot
    // face * 4 + edge, the number an edge record carries.
    const uint32_t* GetLinks(uint32_t face) const { return m_Links.data() + (size_t)face * 4; }
    const uint32_t* GetRefs() const { return m_Refs.data(); }
    const uint32_t* GetLinks() const { return m_Links.data(); }
    size_t GetAllocatedBytes() const
    {
        return (m_Refs.capacity() + m_Links.capacity() + m_BucketEnds.capacity()) * sizeof(uint32_t) +
               m_Records.capacity() * sizeof(uint64_t) + m_SortSpace.capacity() * sizeof(EdgeRecord);
    }

    // The edge number of {a, b} in the face, either direction, or kNoEdge.
    uint8_t FindEdge(uint32_t face, uint32_t a, uint32_t b) const
    {
        const uint32_t* r = GetRefs(face);
        if ((r[0] == a && r[1] == b) || (r[0] == b && r[1] == a))
            return 0;
        if ((r[0] == a && r[2] == b) || (r[0] == b && r[2] == a))
            return 1;
        if ((r[1] == a && r[2] == b) || (r[1] == b && r[2] == a))
            return 2;
        return kNoEdge;
    }
    // The edge number of a -> b (b -> a when reversed) when the face runs
    // along it in its own winding, or kNoEdge.
    uint8_t FindDirectedEdge(uint32_t face, uint32_t a, uint32_t b, bool reversed) const
    {
        const uint32_t* r = GetRefs(face);
        uint32_t from = reversed ? b : a;
        uint32_t to = reversed ? a : b;
        if (from == r[0] && to == r[1])
            return 0;
        if (from == r[2] && to == r[0])
            return 1;
        if (from == r[1] && to == r[2])
            return 2;
        return kNoEdge;
    }
    // The face's third vertex when {a, b} is one of its edges, else kNoVertex.
    uint32_t OppositeVertex(uint32_t face, uint32_t a, uint32_t b) const
    {
        switch (FindEdge(face, a, b))
        {
            case 0:
                return GetRefs(face)[2];
            case 1:
                return GetRefs(face)[1];
            case 2:
                return GetRefs(face)[0];
            default:
                return kNoVertex;
        }
    }

private:
    bool CreateDatabase(uint32_t largestVertex);
    bool LinkSmallBucket(const uint64_t* records, uint32_t size);
    bool LinkBucketByVertex(uint64_t* records, uint32_t size);
    bool LinkHashedBucket(const uint64_t* records, uint32_t size);
    template <bool kDirect>
    void PlaceRecords(uint32_t bucketBits);
    void Link(uint32_t recordA, uint32_t recordB);

    void Clear();

    uint32_t m_FaceCount;
    // Corners and links apart: building reads the corners over and over and
    // writes the links once, and each stays half the size.
    dynamic_array<uint32_t> m_Refs;
    dynamic_array<uint32_t> m_Links;
    // Scratch of the build.
    dynamic_array<uint32_t> m_BucketEnds;
    dynamic_array<uint64_t> m_Records;
    struct EdgeRecord
    {
        uint64_t edge;
        uint32_t record;
    };
    dynamic_array<EdgeRecord> m_SortSpace;
};
