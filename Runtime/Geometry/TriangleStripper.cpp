#include "Runtime/Geometry/TriangleStripper.h"

#include <algorithm>
#include <utility>

TriangleStripper::TriangleStripper()
    : m_HasAdjacency(false),
      m_Used(kMemGeometry),
      m_StripLengths(kMemGeometry),
      m_StripIndices(kMemGeometry),
      m_Joined(kMemGeometry),
      m_JoinedLength(0)
{
}

bool TriangleStripper::Init(uint32_t count, const uint16_t* indices16, const uint32_t* indices32)
{
    m_Used.ClearAndFree();
    m_StripLengths.Clear();
    m_StripIndices.Clear();
    m_Joined.Clear();
    m_JoinedLength = 0;
    m_HasAdjacency = m_Adjacency.Init(indices16, indices32, count);
    return m_HasAdjacency;
}

bool TriangleStripper::Compute(Result& result)
{
    if (!m_HasAdjacency)
        return false;
    m_StripLengths.Clear();
    m_StripIndices.Clear();
    m_Joined.Clear();

    uint32_t faceCount = m_Adjacency.GetFaceCount();
    const TriangleAdjacency::Face* faces = m_Adjacency.GetFaces();
    m_Used.ResizeFilled(faceCount, 0);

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
    dynamic_array<uint32_t> startOrder(kMemGeometry);
    startOrder.resize_uninitialized(faceCount);
    for (uint32_t face = 0; face < faceCount; ++face)
        startOrder[firstOfCount[connectivity(face)]++] = face;

    // Two buffer pairs: the start being tracked and the best one so far. A
    // strip holds at most every face plus the winding fix's extra index.
    dynamic_array<uint32_t> buffers(kMemGeometry);
    size_t stripSize = (size_t)faceCount + 5;
    size_t facesSize = (size_t)faceCount + 2;
    buffers.resize_uninitialized(2 * (stripSize + facesSize));
    StripBuffers current = {buffers.data(), buffers.data() + stripSize};
    StripBuffers best = {buffers.data() + stripSize + facesSize, buffers.data() + 2 * stripSize + facesSize};

    uint32_t stripCount = 0;
    uint32_t stripped = 0;
    size_t position = 0;
    while (stripped < faceCount)
    {
        while (m_Used[startOrder[position]])
            ++position;
        stripped += ComputeBestStrip(startOrder[position], current, best);
        ++stripCount;
    }
    m_Used.ClearAndFree();
    ConnectAllStrips(stripCount, result);
    return true;
}

uint32_t TriangleStripper::ComputeBestStrip(uint32_t face, StripBuffers& current, StripBuffers& best)
{
    const uint32_t* refs = m_Adjacency.GetFaces()[face].refs;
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
            m_Used[stripFaces[i]] = 0;
        if (total > bestTotal)
        {
            std::swap(current, best);
            bestTotal = total;
            bestForward = forward;
        }
    }

    for (uint32_t i = 0; i < bestTotal - 2; ++i)
        m_Used[best.faces[i]] = 1;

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
    m_StripIndices.Add(strip, length);
    m_StripLengths.Add(length);
    return bestTotal - 2;
}

uint32_t TriangleStripper::TrackStrip(uint32_t face, uint32_t oldest, uint32_t middle, uint32_t* strip, uint32_t* faces,
                                      bool reversed)
{
    const TriangleAdjacency::Face* allFaces = m_Adjacency.GetFaces();
    strip[0] = oldest;
    strip[1] = middle;
    uint32_t length = 2;
    uint32_t faceCount = 0;
    for (;;)
    {
        reversed = !reversed;
        uint32_t newest = m_Adjacency.OppositeVertex(face, oldest, middle);
        strip[length++] = newest;
        faces[faceCount++] = face;
        m_Used[face] = 1;

        uint8_t edge = m_Adjacency.FindEdge(face, middle, newest);
        if (edge == TriangleAdjacency::kNoEdge)
            break;
        uint32_t link = allFaces[face].links[edge];
        if (link == TriangleAdjacency::kNoLink)
            break;
        uint32_t next = link & TriangleAdjacency::kFaceMask;
        if (m_Used[next] || m_Adjacency.FindDirectedEdge(next, middle, newest, reversed) == TriangleAdjacency::kNoEdge)
            break;
        oldest = middle;
        middle = newest;
        face = next;
    }
    return length;
}

void TriangleStripper::ConnectAllStrips(uint32_t stripCount, Result& result)
{
    const uint32_t* lengths = m_StripLengths.Collapse();
    const uint32_t* indices = m_StripIndices.Collapse();
    uint32_t total = 0;
    uint32_t previousLast = 0;
    for (uint32_t i = 0; i < stripCount; ++i)
    {
        const uint32_t* strip = indices;
        uint32_t length = lengths[i];
        indices += length;
        if (i > 0)
        {
            m_Joined.Add(previousLast);
            m_Joined.Add(strip[0]);
            total += 2;
            // The next strip must start on an even position to keep its
            // winding; a strip that already repeats its first index for that
            // reason gives one up instead.
            if (total & 1)
            {
                if (strip[1] == strip[0])
                {
                    ++strip;
                    --length;
                }
                else
                {
                    m_Joined.Add(strip[0]);
                    ++total;
                }
            }
        }
        m_Joined.Add(strip, length);
        total += length;
        previousLast = strip[length - 1];
    }
    m_JoinedLength = total;
    result.stripCount = 1;
    result.stripLengths = &m_JoinedLength;
    result.indices = m_Joined.Collapse();
}
