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
    dynamic_array<uint8_t> used{kMemGeometry};
    dynamic_array<uint32_t> startOrder{kMemGeometry};
    dynamic_array<uint32_t> buffers{kMemGeometry};
    dynamic_array<uint32_t> joined{kMemGeometry};

    size_t GetAllocatedBytes() const
    {
        return adjacency.GetAllocatedBytes() + used.capacity() +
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

RegisterRuntimeInitializeAndCleanup s_SpareScratchRegistration(nullptr, TriangleStripper::ReleaseSpareScratch);
}  // namespace

TriangleStripper::Scratch* volatile TriangleStripper::s_SpareScratch = nullptr;

TriangleStripper::TriangleStripper() : m_Scratch(nullptr), m_HasAdjacency(false), m_JoinedLength(0) {}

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
    const TriangleAdjacency::Face* faces = scratch.adjacency.GetFaces();
    scratch.used.resize_uninitialized(faceCount);
    std::memset(scratch.used.data(), 0, faceCount);

    // Strips start from the least connected faces: those are the ones a strip
    // grown from elsewhere would leave stranded. Equal counts keep input order:
    // a counting sort over the four possible counts.
    auto connectivity = [faces](uint32_t face)
    {
        const uint32_t* links = faces[face].links;
        return (links[0] != TriangleAdjacency::kNoLink) + (links[1] != TriangleAdjacency::kNoLink) +
               (links[2] != TriangleAdjacency::kNoLink);
    };
    uint32_t firstOfCount[4] = {0, 0, 0, 0};
    for (uint32_t face = 0; face < faceCount; ++face)
        ++firstOfCount[connectivity(face)];
    for (uint32_t count = 0, start = 0; count < 4; ++count)
    {
        uint32_t size = firstOfCount[count];
        firstOfCount[count] = start;
        start += size;
    }
    scratch.startOrder.resize_uninitialized(faceCount);
    uint32_t* startOrder = scratch.startOrder.data();
    for (uint32_t face = 0; face < faceCount; ++face)
        startOrder[firstOfCount[connectivity(face)]++] = face;

    // Two buffer pairs: the start being tracked and the best one so far. A
    // strip holds at most every face plus the winding fix's extra index.
    size_t stripSize = (size_t)faceCount + 5;
    size_t facesSize = (size_t)faceCount + 2;
    scratch.buffers.resize_uninitialized(2 * (stripSize + facesSize));
    uint32_t* buffers = scratch.buffers.data();
    StripBuffers current = {buffers, buffers + stripSize};
    StripBuffers best = {buffers + stripSize + facesSize, buffers + 2 * stripSize + facesSize};

    uint32_t stripped = 0;
    size_t position = 0;
    const uint8_t* used = scratch.used.data();
    while (stripped < faceCount)
    {
        while (used[startOrder[position]])
            ++position;
        stripped += ComputeBestStrip(startOrder[position], current, best);
    }
    m_JoinedLength = (uint32_t)scratch.joined.size();
    result.stripCount = 1;
    result.stripLengths = &m_JoinedLength;
    result.indices = scratch.joined.data();
    return true;
}

uint32_t TriangleStripper::ComputeBestStrip(uint32_t face, StripBuffers& current, StripBuffers& best)
{
    uint8_t* used = m_Scratch->used.data();
    const uint32_t* refs = m_Scratch->adjacency.GetFaces()[face].refs;
    // The face's three directed edges in its own winding.
    const uint32_t starts[3][2] = {{refs[0], refs[1]}, {refs[2], refs[0]}, {refs[1], refs[2]}};
    uint32_t bestTotal = 0;
    uint32_t bestForward = 0;
    for (const uint32_t* start : starts)
    {
        uint32_t* strip = current.strip;
        uint32_t* stripFaces = current.faces;
        uint32_t forward = TrackStrip(face, start[0], start[1], strip, stripFaces, false);
        std::reverse(strip, strip + forward);
        std::reverse(stripFaces, stripFaces + forward - 2);
        uint32_t backward = TrackStrip(face, strip[forward - 3], strip[forward - 2], strip + forward - 3,
                                       stripFaces + forward - 3, true);
        uint32_t total = forward + backward - 3;
        // Each start sees the flags as they were before it: its own marks go.
        for (uint32_t i = 0; i < total - 2; ++i)
            used[stripFaces[i]] = 0;
        if (total > bestTotal)
        {
            std::swap(current, best);
            bestTotal = total;
            bestForward = forward;
        }
    }

    for (uint32_t i = 0; i < bestTotal - 2; ++i)
        used[best.faces[i]] = 1;

    // The forward half was reversed: with an odd number of its indices every
    // triangle now runs the wrong way round.
    uint32_t* strip = best.strip;
    uint32_t length = bestTotal;
    if (bestForward & 1)
    {
        if (bestTotal == 3 || bestTotal == 4)
        {
            std::swap(strip[1], strip[2]);
        }
        else
        {
            std::reverse(strip, strip + bestTotal);
            if ((bestTotal - bestForward) & 1)
            {
                // An even strip reversed keeps the wrong parity: the first
                // index stands twice to shift it.
                std::copy_backward(strip, strip + bestTotal, strip + bestTotal + 1);
                ++length;
            }
        }
    }
    AppendToJoined(strip, length, m_Scratch->joined.empty());
    return bestTotal - 2;
}

uint32_t TriangleStripper::TrackStrip(uint32_t face, uint32_t oldest, uint32_t middle, uint32_t* strip, uint32_t* faces,
                                      bool reversed)
{
    const TriangleAdjacency& adjacency = m_Scratch->adjacency;
    const TriangleAdjacency::Face* allFaces = adjacency.GetFaces();
    uint8_t* used = m_Scratch->used.data();
    strip[0] = oldest;
    strip[1] = middle;
    uint32_t length = 2;
    uint32_t faceCount = 0;
    for (;;)
    {
        reversed = !reversed;
        const uint32_t* r = allFaces[face].refs;
        uint32_t newest;
        uint8_t edge;
        if (r[0] != r[1] && r[0] != r[2] && r[1] != r[2])
        {
            // Oldest and middle are two corners of the face: the third is
            // the newest, and the edge onwards is the one facing the oldest.
            uint32_t oldestCorner = oldest == r[0] ? 0 : oldest == r[1] ? 1 : 2;
            uint32_t middleCorner = middle == r[0] ? 0 : middle == r[1] ? 1 : 2;
            newest = r[3 - oldestCorner - middleCorner];
            edge = uint8_t(2 - oldestCorner);
        }
        else
        {
            newest = adjacency.OppositeVertex(face, oldest, middle);
            edge = adjacency.FindEdge(face, middle, newest);
        }
        strip[length++] = newest;
        faces[faceCount++] = face;
        used[face] = 1;
        if (edge == TriangleAdjacency::kNoEdge)
            break;
        uint32_t link = allFaces[face].links[edge];
        if (link == TriangleAdjacency::kNoLink)
            break;
        uint32_t next = link & TriangleAdjacency::kFaceMask;
        if (used[next] || adjacency.FindDirectedEdge(next, middle, newest, reversed) == TriangleAdjacency::kNoEdge)
            break;
        oldest = middle;
        middle = newest;
        face = next;
    }
    return length;
}

void TriangleStripper::AppendToJoined(const uint32_t* strip, uint32_t length, bool first)
{
    dynamic_array<uint32_t>& joined = m_Scratch->joined;
    size_t at = joined.size();
    // The join and the strip's own repeat take at most three more indices.
    joined.resize_uninitialized(at + length + 3, true);
    uint32_t* out = joined.data() + at;
    if (!first)
    {
        uint32_t previousLast = out[-1];
        *out++ = previousLast;
        *out++ = strip[0];
        // The next strip must start on an even position to keep its winding;
        // a strip that already repeats its first index for that reason gives
        // one up instead.
        if ((at + 2) & 1)
        {
            if (strip[1] == strip[0])
            {
                ++strip;
                --length;
            }
            else
                *out++ = strip[0];
        }
    }
    std::memcpy(out, strip, length * sizeof(uint32_t));
    out += length;
    joined.resize_uninitialized(size_t(out - joined.data()));
}
