#include "Runtime/Geometry/TriangleAdjacency.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

TriangleAdjacency::TriangleAdjacency()
    : m_FaceCount(0),
      m_Refs(kMemGeometry),
      m_Links(kMemGeometry),
      m_BucketEnds(kMemGeometry),
      m_Records(kMemGeometry),
      m_SortSpace(kMemGeometry)
{
}

namespace
{
template <class Index>
uint32_t ReadFaces(const Index* indices, uint32_t count, uint32_t* refs)
{
    uint32_t largest = 0;
    for (uint32_t face = 0; face < count; ++face)
    {
        const Index* corners = indices + (size_t)face * 3;
        uint32_t r0 = corners[0], r1 = corners[1], r2 = corners[2];
        uint32_t* added = refs + (size_t)face * 3;
        added[0] = r0;
        added[1] = r1;
        added[2] = r2;
        largest = std::max(largest, std::max(r0, std::max(r1, r2)));
    }
    return largest;
}
}  // namespace

void TriangleAdjacency::Clear()
{
    m_FaceCount = 0;
    m_Refs.clear();
    m_Links.clear();
}

bool TriangleAdjacency::Init(const uint16_t* indices16, const uint32_t* indices32, uint32_t count)
{
    Clear();
    if (count > kMaxFaceCount || (count != 0 && indices16 == nullptr && indices32 == nullptr))
        return false;
    m_FaceCount = count;
    m_Refs.resize_uninitialized((size_t)count * 3);
    m_Links.resize_uninitialized((size_t)count * 4);
    // Every link is written while linking: each edge record sets the link
    // it names, to its partner or to none.
    uint32_t largest =
        indices16 != nullptr ? ReadFaces(indices16, count, m_Refs.data()) : ReadFaces(indices32, count, m_Refs.data());
    bool built = CreateDatabase(largest);
    if (!built)
        Clear();
    return built;
}

namespace
{
// The ends of the edge a record links through: edge e of face f is record
// f * 4 + e, and its ends are (r0, r1), (r0, r2) or (r1, r2).
inline void EdgeOf(const uint32_t* allRefs, uint32_t record, uint32_t& smaller, uint32_t& larger)
{
    static const uint8_t kEnds[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    const uint32_t* refs = allRefs + (size_t)(record >> 2) * 3;
    uint32_t a = refs[kEnds[record & 3][0]];
    uint32_t b = refs[kEnds[record & 3][1]];
    smaller = a < b ? a : b;
    larger = a < b ? b : a;
}

// Records come in ascending order and buckets are mostly a few records long:
// insertion sorts them faster than a general sort.
template <class T, class Less>
void SortBucket(T* bucket, uint32_t size, Less less)
{
    if (size > 16)
    {
        std::sort(bucket, bucket + size, less);
        return;
    }
    for (uint32_t i = 1; i < size; ++i)
    {
        T moved = bucket[i];
        uint32_t j = i;
        for (; j > 0 && less(moved, bucket[j - 1]); --j)
            bucket[j] = bucket[j - 1];
        bucket[j] = moved;
    }
}

inline uint32_t HashedBucket(uint32_t smaller, uint32_t bucketBits)
{
    return (smaller * 2654435761u) >> (32 - bucketBits);
}
}  // namespace

template <bool kDirect>
void TriangleAdjacency::PlaceRecords(uint32_t bucketBits)
{
    const uint32_t* refs = m_Refs.data();
    uint32_t faceCount = m_FaceCount;
    uint32_t* ends = m_BucketEnds.data();
    auto bucketOf = [bucketBits](uint32_t smaller) { return kDirect ? smaller : HashedBucket(smaller, bucketBits); };
    // The two edges at a face's smallest corner share their bucket, and the
    // next face mostly shares that corner: a count per edge would make each
    // count wait for the one before, so the pair is counted at once, and two
    // halves of the faces go side by side to keep two counts in flight.
    // Records are placed in the same order; the order within a bucket does
    // not matter to the linking.
    struct Split
    {
        uint32_t pairBucket, singleBucket;
        uint32_t single;  // edge number of the edge in the single bucket
    };
    auto split = [&bucketOf](const uint32_t* r)
    {
        uint32_t smallest = std::min(r[0], std::min(r[1], r[2]));
        uint32_t corner = r[0] == smallest ? 0 : r[1] == smallest ? 1 : 2;
        // Edge 2 - c is the one facing corner c.
        uint32_t single = 2 - corner;
        uint32_t singleSmaller = single == 0   ? std::min(r[0], r[1])
                                 : single == 1 ? std::min(r[0], r[2])
                                               : std::min(r[1], r[2]);
        return Split{bucketOf(smallest), bucketOf(singleSmaller), single};
    };
    auto count = [&](uint32_t face)
    {
        Split s = split(refs + (size_t)face * 3);
        ends[s.pairBucket] += 2;
        ends[s.singleBucket] += 1;
    };
    uint32_t half = faceCount / 2;
    for (uint32_t face = 0; face < half; ++face)
    {
        count(face);
        count(face + half);
    }
    if (faceCount & 1)
        count(faceCount - 1);
    uint32_t bucketCount = (uint32_t)m_BucketEnds.size();
    for (uint32_t b = 0, start = 0; b < bucketCount; ++b)
    {
        uint32_t size = ends[b];
        ends[b] = start;
        start += size;
    }
    // A bucket of one smaller vertex only needs the larger one to tell its
    // edges apart: it rides along with the record, so the buckets are sorted
    // without going back to the faces. A record names its face and the edge
    // it links through: a face with a repeated corner names one edge twice
    // and links through the first of them.
    uint64_t* records = m_Records.data();
    uint32_t* links = m_Links.data();
    auto place = [&](uint32_t face)
    {
        const uint32_t* r = refs + (size_t)face * 3;
        uint32_t record = face << 2;
        uint32_t second = 1, third = 2;
        if (r[0] == r[1] || r[0] == r[2] || r[1] == r[2])
        {
            second = FindEdge(face, r[0], r[2]);
            third = FindEdge(face, r[1], r[2]);
            // No record names the link left over.
            links[record] = links[record + 1] = links[record + 2] = kNoLink;
        }
        uint64_t edges[3] = {(uint64_t)std::max(r[0], r[1]) << 32 | record,
                             (uint64_t)std::max(r[0], r[2]) << 32 | (record | second),
                             (uint64_t)std::max(r[1], r[2]) << 32 | (record | third)};
        Split s = split(r);
        uint32_t pair = ends[s.pairBucket];
        ends[s.pairBucket] = pair + 2;
        records[pair] = edges[s.single == 0 ? 1 : 0];
        records[pair + 1] = edges[s.single == 2 ? 1 : 2];
        records[ends[s.singleBucket]++] = edges[s.single];
    };
    for (uint32_t face = 0; face < half; ++face)
    {
        place(face);
        place(face + half);
    }
    if (faceCount & 1)
        place(faceCount - 1);
}

bool TriangleAdjacency::CreateDatabase(uint32_t largestVertex)
{
    uint32_t count = m_FaceCount * 3;
    if (count == 0)
        return true;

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
    // Each bucket's count becomes its start, then, once the records are
    // placed, its end, which is where the next bucket starts.
    m_BucketEnds.resize_uninitialized(bucketCount);
    std::fill(m_BucketEnds.begin(), m_BucketEnds.end(), 0u);
    m_Records.resize_uninitialized(count + 8);
    std::fill(m_Records.begin() + count, m_Records.end(), 0);
    if (direct)
        PlaceRecords<true>(bucketBits);
    else
        PlaceRecords<false>(bucketBits);

    const uint32_t* ends = m_BucketEnds.data();
    uint64_t* records = m_Records.data();
    for (uint32_t b = 0, begin = 0; b < bucketCount; begin = ends[b], ++b)
    {
        uint32_t size = ends[b] - begin;
        bool linked =
            direct ? (size <= 8 ? LinkSmallBucket(records + begin, size) : LinkBucketByVertex(records + begin, size))
                   : LinkHashedBucket(records + begin, size);
        if (!linked)
            return false;
    }
    return true;
}

bool TriangleAdjacency::LinkSmallBucket(const uint64_t* records, uint32_t size)
{
    // Most buckets hold a vertex's few edges in an order no branch predictor
    // guesses, so instead of sorting them each record looks for its partner
    // among all of them at once and takes its link, or none for a border.
    // The records array has eight spare entries past its end, so all eight
    // lanes can always be read.
    uint32_t partnerLinks[12];
#if defined(__SSE2__)
    // Each record is its larger vertex above its record number.
    __m128 r01 = _mm_castsi128_ps(_mm_loadu_si128((const __m128i*)records));
    __m128 r23 = _mm_castsi128_ps(_mm_loadu_si128((const __m128i*)(records + 2)));
    __m128 r45 = _mm_castsi128_ps(_mm_loadu_si128((const __m128i*)(records + 4)));
    __m128 r67 = _mm_castsi128_ps(_mm_loadu_si128((const __m128i*)(records + 6)));
    __m128i low = _mm_castps_si128(_mm_shuffle_ps(r01, r23, _MM_SHUFFLE(3, 1, 3, 1)));
    __m128i high = _mm_castps_si128(_mm_shuffle_ps(r45, r67, _MM_SHUFFLE(3, 1, 3, 1)));
    // Record f * 4 + e is link f | e << 30.
    __m128i recordsLow = _mm_castps_si128(_mm_shuffle_ps(r01, r23, _MM_SHUFFLE(2, 0, 2, 0)));
    __m128i recordsHigh = _mm_castps_si128(_mm_shuffle_ps(r45, r67, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_si128((__m128i*)partnerLinks,
                     _mm_or_si128(_mm_srli_epi32(recordsLow, 2), _mm_slli_epi32(recordsLow, 30)));
    _mm_storeu_si128((__m128i*)(partnerLinks + 4),
                     _mm_or_si128(_mm_srli_epi32(recordsHigh, 2), _mm_slli_epi32(recordsHigh, 30)));
#else
    for (uint32_t i = 0; i < 8; ++i)
    {
        uint32_t record = uint32_t(records[i]);
        partnerLinks[i] = record >> 2 | record << 30;
    }
#endif
    partnerLinks[8] = kNoLink;
    uint32_t inBucket = (1u << size) - 1;
    uint32_t shared = 0;
    uint32_t* links = m_Links.data();
    // Each record's link is its own, so the lanes may go in any order: from
    // the last one in the bucket down, each lane's key picked out of the
    // register that holds it.
    auto lane = [&]<uint32_t kLane>()
    {
#if defined(__SSE2__)
        __m128i key =
            _mm_shuffle_epi32(kLane < 4 ? low : high, _MM_SHUFFLE(kLane & 3, kLane & 3, kLane & 3, kLane & 3));
        uint32_t same = uint32_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(low, key)))) |
                        uint32_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(high, key)))) << 4;
#else
        uint32_t same = 0;
        for (uint32_t j = 0; j < 8; ++j)
            same |= uint32_t(records[j] >> 32 == records[kLane] >> 32) << j;
#endif
        uint32_t others = same & inBucket & ~(1u << kLane);
        // An edge of three or more faces cannot be told apart in a link.
        shared |= others & (others - 1);
        links[uint32_t(records[kLane])] = partnerLinks[__builtin_ctz(others | 0x100)];
    };
    switch (size)
    {
        case 8:
            lane.template operator()<7>();
            [[fallthrough]];
        case 7:
            lane.template operator()<6>();
            [[fallthrough]];
        case 6:
            lane.template operator()<5>();
            [[fallthrough]];
        case 5:
            lane.template operator()<4>();
            [[fallthrough]];
        case 4:
            lane.template operator()<3>();
            [[fallthrough]];
        case 3:
            lane.template operator()<2>();
            [[fallthrough]];
        case 2:
            lane.template operator()<1>();
            [[fallthrough]];
        case 1:
            lane.template operator()<0>();
            [[fallthrough]];
        default:
            break;
    }
    return shared == 0;
}

bool TriangleAdjacency::LinkBucketByVertex(uint64_t* records, uint32_t size)
{
    // Larger vertex above record number: the order of both at once.
    SortBucket(records, size, [](uint64_t a, uint64_t b) { return a < b; });
    for (uint32_t run = 0; run < size;)
    {
        uint32_t larger = uint32_t(records[run] >> 32);
        uint32_t end = run + 1;
        while (end < size && uint32_t(records[end] >> 32) == larger)
            ++end;
        // One record is a border; an edge of three or more faces cannot be
        // told apart in a link.
        if (end - run > 2)
            return false;
        if (end - run == 2)
            Link(uint32_t(records[run]), uint32_t(records[run + 1]));
        else
            m_Links[uint32_t(records[run])] = kNoLink;
        run = end;
    }
    return true;
}

bool TriangleAdjacency::LinkHashedBucket(const uint64_t* records, uint32_t size)
{
    if (m_SortSpace.size() < size)
        m_SortSpace.resize_uninitialized(size);
    EdgeRecord* bucket = m_SortSpace.data();
    uint32_t smaller, larger;
    for (uint32_t i = 0; i < size; ++i)
    {
        uint32_t record = uint32_t(records[i]);
        EdgeOf(m_Refs.data(), record, smaller, larger);
        bucket[i] = {uint64_t(smaller) << 32 | larger, record};
    }
    SortBucket(bucket, size,
               [](const EdgeRecord& a, const EdgeRecord& b)
               { return a.edge != b.edge ? a.edge < b.edge : a.record < b.record; });
    for (uint32_t run = 0; run < size;)
    {
        uint32_t end = run + 1;
        while (end < size && bucket[end].edge == bucket[run].edge)
            ++end;
        if (end - run > 2)
            return false;
        if (end - run == 2)
            Link(bucket[run].record, bucket[run + 1].record);
        else
            m_Links[bucket[run].record] = kNoLink;
        run = end;
    }
    return true;
}

void TriangleAdjacency::Link(uint32_t recordA, uint32_t recordB)
{
    uint32_t faceA = recordA >> 2, faceB = recordB >> 2;
    uint32_t edgeA = recordA & 3, edgeB = recordB & 3;
    m_Links[recordA] = faceB | edgeB << 30;
    m_Links[recordB] = faceA | edgeA << 30;
}
