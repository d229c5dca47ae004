#include "Runtime/Geometry/TriangleStripper.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Threads/AtomicOps.h"

struct TriangleStripper::Scratch
{
    TriangleAdjacency adjacency;
    // Which start last walked over each face; kTaken once a strip holds it.
    dynamic_array<uint16_t> stamps{kMemGeometry};
    dynamic_array<uint32_t> startOrder{kMemGeometry};
    dynamic_array<uint32_t> buffers{kMemGeometry};
    dynamic_array<uint32_t> joined{kMemGeometry};

    size_t GetAllocatedBytes() const
    {
        return adjacency.GetAllocatedBytes() + stamps.capacity() * sizeof(uint16_t) +
               (startOrder.capacity() + buffers.capacity() + joined.capacity()) * sizeof(uint32_t);
    }
};

namespace
{
// One stripper's memory at most waits for the next, and only up to what a
// mesh of a few hundred thousand triangles needs, so what is held back stays
// bounded. Sanitizer and fuzz builds keep nothing, so that a use after free is
// still reported.
bool MayKeepScratch(size_t bytes)
{
#if defined(VANTU_ASAN) || defined(VANTU_FUZZ)
    (void)bytes;
    return false;
#else
    return bytes <= (size_t(32) << 20);
#endif
}

// A face's stamp is the start that walked it last: every start takes a new
// one, so a face counts as used by the start being walked when its stamp is
// at least that start's, and what a start leaves behind needs no clearing.
const uint16_t kTaken = 0xFFFF;

RegisterRuntimeInitializeAndCleanup s_SpareScratchRegistration(nullptr, TriangleStripper::ReleaseSpareScratch);
}  // namespace

TriangleStripper::Scratch* volatile TriangleStripper::s_SpareScratch = nullptr;

TriangleStripper::TriangleStripper() : m_Scratch(nullptr), m_Stamp(0), m_HasAdjacency(false), m_JoinedLength(0) {}

TriangleStripper::~TriangleStripper()
{
    if (m_Scratch == nullptr)
        return;
    if (!MayKeepScratch(m_Scratch->GetAllocatedBytes()))
    {
        VANTU_DELETE(m_Scratch, kMemGeometry);
        return;
    }
    Scratch* previous = AtomicExchange(&s_SpareScratch, m_Scratch);
    if (previous != nullptr)
        VANTU_DELETE(previous, kMemGeometry);
}

void TriangleStripper::ReleaseSpareScratch()
{
    Scratch* spare = AtomicExchange(&s_SpareScratch, (Scratch*)nullptr);
    if (spare != nullptr)
        VANTU_DELETE(spare, kMemGeometry);
}

bool TriangleStripper::Init(uint32_t count, const uint16_t* indices16, const uint32_t* indices32)
{
    if (m_Scratch == nullptr)
    {
        m_Scratch = AtomicExchange(&s_SpareScratch, (Scratch*)nullptr);
        if (m_Scratch == nullptr)
            m_Scratch = VANTU_NEW(Scratch, kMemGeometry);
    }
    m_Scratch->joined.clear();
    m_JoinedLength = 0;
    m_HasAdjacency = m_Scratch->adjacency.Init(indices16, indices32, count);
    return m_HasAdjacency;
}

bool TriangleStripper::Compute(Result& result)
{
    if (!m_HasAdjacency)
        return false;
    Scratch& scratch = *m_Scratch;
    scratch.joined.clear();

    uint32_t faceCount = scratch.adjacency.GetFaceCount();
    const uint32_t* allLinks = scratch.adjacency.GetLinks();
    scratch.stamps.resize_uninitialized(faceCount);
    uint16_t* stamps = scratch.stamps.data();
    m_Stamp = 0;

    // Strips start from the least connected faces: those are the ones a strip
    // grown from elsewhere would leave stranded. Equal counts keep input order:
    // a counting sort over the four possible counts. The counts wait in the
    // stamps, which start from zero once the faces are sorted.
    uint32_t firstOfCount[4] = {0, 0, 0, 0};
    for (uint32_t face = 0; face < faceCount; ++face)
    {
        const uint32_t* links = allLinks + (size_t)face * 4;
        uint32_t connectivity = (links[0] != TriangleAdjacency::kNoLink) + (links[1] != TriangleAdjacency::kNoLink) +
                                (links[2] != TriangleAdjacency::kNoLink);
        stamps[face] = uint16_t(connectivity);
        ++firstOfCount[connectivity];
    }
    for (uint32_t count = 0, start = 0; count < 4; ++count)
    {
        uint32_t size = firstOfCount[count];
        firstOfCount[count] = start;
        start += size;
    }
    scratch.startOrder.resize_uninitialized(faceCount);
    uint32_t* startOrder = scratch.startOrder.data();
    for (uint32_t face = 0; face < faceCount; ++face)
    {
        startOrder[firstOfCount[stamps[face]]++] = face;
        stamps[face] = 0;
    }

    // Two buffer pairs: the start being tracked and the best one so far. A
    // start's forward walk runs down from the middle of its buffers and the
    // backward one up from there, so the strip reads in order without being
    // turned round; either half may hold every face.
    size_t stripSize = 2 * (size_t)faceCount + 4;
    size_t facesSize = 2 * (size_t)faceCount + 2;
    scratch.buffers.resize_uninitialized(2 * (stripSize + facesSize));
    uint32_t* buffers = scratch.buffers.data();
    StripBuffers current = {buffers + faceCount + 1, buffers + stripSize + faceCount};
    StripBuffers best = {current.strip + stripSize + facesSize, current.faces + stripSize + facesSize};

    uint32_t stripped = 0;
    size_t position = 0;
    while (stripped < faceCount)
    {
        while (stamps[startOrder[position]] == kTaken)
            ++position;
        stripped += ComputeBestStrip(startOrder[position], current, best);
    }
    m_JoinedLength = (uint32_t)scratch.joined.size();
    result.stripCount = 1;
    result.stripLengths = &m_JoinedLength;
    result.indices = scratch.joined.data();
    return true;
}

uint16_t TriangleStripper::NextStamp()
{
    if (m_Stamp == kTaken - 1)
    {
        // Out of stamps: what earlier starts walked is forgotten.
        for (uint16_t& stamp : m_Scratch->stamps)
            stamp = stamp == kTaken ? kTaken : 0;
        m_Stamp = 0;
    }
    return ++m_Stamp;
}

uint32_t TriangleStripper::ComputeBestStrip(uint32_t face, StripBuffers& current, StripBuffers& best)
{
    const uint32_t* refs = m_Scratch->adjacency.GetRefs(face);
    // The face's three directed edges in its own winding.
    const uint32_t starts[3][2] = {{refs[0], refs[1]}, {refs[2], refs[0]}, {refs[1], refs[2]}};
    uint32_t bestTotal = 0;
    uint32_t bestForward = 0;
    for (const uint32_t* start : starts)
    {
        uint16_t stamp = NextStamp();
        uint32_t* strip = current.strip;
        uint32_t forward = TrackStrip<-1>(face, start[0], start[1], strip, current.faces, stamp);
        // Read upwards, the forward half ends with the face's newest, middle
        // and oldest; the backward half leaves the face from its newest and
        // middle, over the edge pointing the other way.
        uint32_t backward = TrackStrip<1>(face, strip[-2], strip[-1], strip - 2, current.faces, stamp);
        uint32_t total = forward + backward - 3;
        if (total > bestTotal)
        {
            std::swap(current, best);
            bestTotal = total;
            bestForward = forward;
        }
    }

    uint16_t* stamps = m_Scratch->stamps.data();
    const uint32_t* bestFaces = best.faces - (bestForward - 3);
    for (uint32_t i = 0; i < bestTotal - 2; ++i)
        stamps[bestFaces[i]] = kTaken;
    AppendToJoined(best.strip - (bestForward - 1), bestTotal, bestForward);
    return bestTotal - 2;
}

template <int kStep>
uint32_t TriangleStripper::TrackStrip(uint32_t face, uint32_t oldest, uint32_t middle, uint32_t* strip, uint32_t* faces,
                                      uint16_t stamp)
{
    const TriangleAdjacency& adjacency = m_Scratch->adjacency;
    const uint32_t* allRefs = adjacency.GetRefs();
    const uint32_t* allLinks = adjacency.GetLinks();
    uint16_t* stamps = m_Scratch->stamps.data();
    auto degenerate = [](const uint32_t* r) { return r[0] == r[1] || r[0] == r[2] || r[1] == r[2]; };
    auto cornerOf = [](const uint32_t* r, uint32_t vertex) { return vertex == r[0] ? 0u : vertex == r[1] ? 1u : 2u; };

    strip[0] = oldest;
    strip[kStep] = middle;
    uint32_t* stripEnd = strip + 2 * kStep;
    uint32_t* facesEnd = faces;
    const uint32_t* r = allRefs + (size_t)face * 3;
    bool plain = !degenerate(r);
    // While the face has three distinct corners: the corner of the newest
    // vertex and the edge the strip leaves by. Past the first face they
    // follow from the edge the link names, so the walk need not compare
    // vertices to find its way.
    uint32_t newestCorner = 0, exitEdge = 0;
    if (plain)
    {
        uint32_t oldestCorner = cornerOf(r, oldest);
        newestCorner = 3 - oldestCorner - cornerOf(r, middle);
        // The edge facing the oldest.
        exitEdge = 2 - oldestCorner;
    }

    // One face of the walk; false where the strip ends. The strip's turn
    // alternates from face to face, so the walk goes two faces at a time
    // with the turn fixed in each.
    auto track = [&]<bool kReversed>() -> bool
    {
        uint32_t newest;
        uint32_t edge;
        if (plain)
        {
            newest = r[newestCorner];
            edge = exitEdge;
        }
        else
        {
            newest = adjacency.OppositeVertex(face, oldest, middle);
            edge = adjacency.FindEdge(face, middle, newest);
        }
        *stripEnd = newest;
        stripEnd += kStep;
        *facesEnd = face;
        facesEnd += kStep;
        stamps[face] = stamp;
        if (edge == TriangleAdjacency::kNoEdge)
            return false;
        uint32_t link = allLinks[(size_t)face * 4 + edge];
        if (link == TriangleAdjacency::kNoLink)
            return false;
        uint32_t next = link & TriangleAdjacency::kFaceMask;
        if (stamps[next] >= stamp)
            return false;
        const uint32_t* nextRefs = allRefs + (size_t)next * 3;
        plain = !degenerate(nextRefs);
        if (plain)
        {
            // The link names the neighbour's edge k to (middle, newest),
            // which runs from corner (0, 2, 1)[k] to corner (1, 0, 2)[k]; the
            // strip's turn says at which end the newest must be: the tail
            // when reversed, else the head. The neighbour's newest is the
            // corner facing edge k, and the strip leaves it by the edge
            // facing the corner of the middle.
            uint32_t shift = (link >> 30) * 2;
            uint32_t sharedNewest = kReversed ? (0x18u >> shift) & 3 : (0x21u >> shift) & 3;
            if (nextRefs[sharedNewest] != newest)
                return false;
            newestCorner = 2 - (link >> 30);
            exitEdge = kReversed ? (0x09u >> shift) & 3 : (0x12u >> shift) & 3;
        }
        else if (adjacency.FindDirectedEdge(next, middle, newest, kReversed) == TriangleAdjacency::kNoEdge)
            return false;
        oldest = middle;
        middle = newest;
        face = next;
        r = nextRefs;
        return true;
    };
    // The turn flips before each face: the forward walk starts from a clear
    // flag, the backward one from a set one.
    constexpr bool kFirstReversed = kStep < 0;
    for (;;)
    {
        if (!track.template operator()<kFirstReversed>() || !track.template operator()<!kFirstReversed>())
            break;
    }
    return uint32_t((stripEnd - strip) * kStep);
}

void TriangleStripper::AppendToJoined(const uint32_t* strip, uint32_t total, uint32_t forward)
{
    // The forward half was walked the other way round: with an odd number of
    // its indices every triangle runs the wrong way. A strip of one or two
    // triangles swaps its second and third index; a longer one is turned
    // round, and when that keeps the wrong parity its first index stands
    // twice to shift it.
    bool turned = (forward & 1) && total > 4;
    bool swapped = (forward & 1) && !turned;
    uint32_t shift = turned ? (total - forward) & 1 : 0;
    uint32_t length = total + shift;
    uint32_t first = turned ? strip[total - 1] : strip[0];
    uint32_t second = turned ? (shift ? first : strip[total - 2]) : strip[swapped ? 2 : 1];

    dynamic_array<uint32_t>& joined = m_Scratch->joined;
    size_t at = joined.size();
    // The join and the strip's own repeat take at most three more indices.
    joined.resize_uninitialized(at + length + 3, true);
    uint32_t* out = joined.data() + at;
    if (at != 0)
    {
        uint32_t previousLast = out[-1];
        *out++ = previousLast;
        *out++ = first;
        // The next strip must start on an even position to keep its winding;
        // a strip that already repeats its first index gives one up instead
        // (the join's copy of it stands in its place).
        if ((at + 2) & 1)
        {
            if (second == first)
                --out;
            else
                *out++ = first;
        }
    }
    if (turned)
    {
        if (shift)
            *out++ = first;
        std::reverse_copy(strip, strip + total, out);
    }
    else
    {
        std::memcpy(out, strip, total * sizeof(uint32_t));
        if (swapped)
            std::swap(out[1], out[2]);
    }
    out += total;
    joined.resize_uninitialized(size_t(out - joined.data()));
}
