/*
 * Cuts prisms out of a mesh of small convex polygons and rebuilds the links between what is left.
 * ClipPolys takes each hull in turn: IntersectPolygon finds the overlap with a polygon,
 * SubtractPolygon covers the rest with triangles, MergePolygons joins them into larger pieces, and
 * AddPolygon appends those to the mesh. The codes written by IntersectPolygon carry the knowledge
 * of which edges came from the source and which from a plane, and SubtractPolygon relies on them.
 * m_Polygons and m_Data run in parallel, so every insertion, move or removal has to touch both.
 * Finalize belongs after all cutting, since it renumbers vertices and polygons; a full mesh shows
 * only in m_Overflow.
 */
#include "Runtime/Navigation/DynamicMesh.h"

#include <algorithm>
#include <cmath>

namespace
{
// A code at or above this names the hull plane (code - kPlaneCode) an
// intersection edge lies on; below it, the source edge ending at that vertex.
constexpr int kPlaneCode = 128;
// Corners of a merged polygon must turn by more than this.
constexpr float kMergeMinimumTurn = 0.01f;
// A polygon thinner than this fraction of the tolerance is collapsed.
constexpr float kDegenerateAreaScale = 0.01f;
// Ends a vertex's edge chain, and in the second slot of an edge says that no polygon lies on the
// other side.
constexpr uint16_t kNoEdge = 0xFFFF;

inline size_t Next(size_t i, size_t n)
{
    return i + 1 < n ? i + 1 : 0;
}
// Tests for zero first because i is unsigned and 0 - 1 would wrap to a huge index.
inline size_t Prev(size_t i, size_t n)
{
    return i > 0 ? i - 1 : n - 1;
}

// Compares with exact zero, so only corners that compute as collinear or coincident are refused.
// Thin slivers pass here and are left to CollapseDegeneratePolygons.
bool IsDegenerateTriangle(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return Cross(b - a, c - a) == Vector3f(0.0f, 0.0f, 0.0f);
}

void PushTriangle(DynamicMesh::PolygonContainer& result, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    DynamicMesh::Polygon triangle(kMemAI);
    triangle.reserve(3);
    triangle.push_back(a);
    triangle.push_back(b);
    triangle.push_back(c);
    result.push_back(std::move(triangle));
}

// Adds the triangle unless it has no area; false when it was refused.
bool AddTriangle(DynamicMesh::PolygonContainer& result, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    if (IsDegenerateTriangle(a, b, c))
        return false;
    PushTriangle(result, a, b, c);
    return true;
}
}  // namespace

// m_VertexHash is handed m_Vertices itself, so m_Vertices must stay declared before it in the
// class to be constructed first.
DynamicMesh::DynamicMesh(float tolerance)
    : m_VertexHash(tolerance, m_Vertices), m_Tolerance(tolerance), m_Overflow(false)
{
}

void DynamicMesh::Reserve(int vertexCount, int polygonCount)
{
    // A negative count cast to size_t would ask for an enormous reservation, hence the clamp to 0.
    m_Vertices.reserve(size_t(std::max(vertexCount, 0)));
    m_Polygons.reserve(size_t(std::max(polygonCount, 0)));
    m_Data.reserve(size_t(std::max(polygonCount, 0)));
}

int DynamicMesh::AddVertex(const Vector3f& position)
{
    // With kMaxIndex at 65535 the last vertex accepted gets index 65533, so an index plus one
    // still fits in 16 bits and never equals kNoEdge.
    if (int(m_Vertices.size()) + 1 >= kMaxIndex)
    {
        m_Overflow = true;
        // 0 is also a valid index, so the return value alone cannot tell a caller that the vertex
        // was refused.
        return 0;
    }
    return m_VertexHash.Add(position);
}

int DynamicMesh::FindOrAddVertex(const Vector3f& position)
{
    const int found = m_VertexHash.Find(position);
    return found != -1 ? found : AddVertex(position);
}

// The ids are copied unchecked and later index m_Vertices directly, so each must name an existing
// vertex. Status and neighbours start at 0.
void DynamicMesh::AddPolygonByIndex(const uint16_t* vertexIDs, int count, int data)
{
    if (int(m_Polygons.size()) + 1 >= kMaxIndex || count > 6 || count < 0)
    {
        m_Overflow = true;
        return;
    }
    Poly poly = {};
    for (int i = 0; i < count; ++i)
        poly.m_VertexIDs[i] = vertexIDs[i];
    poly.m_VertexCount = uint8_t(count);
    m_Polygons.push_back(poly);
    m_Data.push_back(data);
}

void DynamicMesh::AddPolygon(const Vector3f* positions, int count, int data, uint8_t status)
{
    // A Poly has room for six ids. A count outside 0 to 6 raises the same flag as a full mesh, and
    // nothing is added.
    if (int(m_Polygons.size()) + 1 >= kMaxIndex || count > 6 || count < 0)
    {
        m_Overflow = true;
        return;
    }
    Poly poly = {};
    // Going through the hash lets pieces that share a corner share its index, which
    // ConnectPolygons needs because it matches edges by index and not by position.
    for (int i = 0; i < count; ++i)
        poly.m_VertexIDs[i] = uint16_t(FindOrAddVertex(positions[i]));
    poly.m_VertexCount = uint8_t(count);
    poly.m_Status = status;
    m_Polygons.push_back(poly);
    m_Data.push_back(data);
}

// Clips the polygon against one plane after another, keeping the side where the distance is at
// most 0. result and codes stay parallel: codes[i] describes the edge that ends at result[i]. The
// result may shrink to a segment or a single point when the polygon only touches the hull, and is
// empty when some plane has all of it outside.
void DynamicMesh::IntersectPolygon(Polygon& result, dynamic_array<uint8_t>& codes, const Polygon& source,
                                   const dynamic_array<Plane>& planes, float tolerance)
{
    result = source;
    codes.resize_uninitialized(source.size());
    for (size_t k = 0; k < source.size(); ++k)
        codes[k] = uint8_t(k);
    Polygon clipped(kMemAI);
    dynamic_array<uint8_t> clippedCodes(kMemAI);
    dynamic_array<float> distances(kMemAI);
    // Codes are one byte: planes past the 127th cannot be told apart.
    const size_t planeCount = std::min<size_t>(planes.size(), 255 - kPlaneCode);
    for (size_t p = 0; p < planeCount && !result.empty(); ++p)
    {
        const size_t n = result.size();
        distances.resize_uninitialized(n);
        float largest = -INFINITY, smallest = INFINITY;
        for (size_t i = 0; i < n; ++i)
        {
            float d = planes[p].GetDistanceToPoint(result[i]);
            // Corners near the plane count as lying on it, so they are kept at their exact
            // position instead of producing a new point a hair away.
            if (std::fabs(d) < tolerance)
                d = 0.0f;
            distances[i] = d;
            largest = std::max(largest, d);
            smallest = std::min(smallest, d);
        }
        // Every corner is strictly inside this plane, so it cuts nothing.
        if (largest < 0.0f)
            continue;
        if (smallest > 0.0f)
        {
            result.clear();
            codes.clear();
            return;
        }
        // A lone point that got this far lies on the plane and stays; it has no edge to clip.
        if (n == 1)
            continue;
        clipped.clear();
        clippedCodes.clear();
        const uint8_t planeCode = uint8_t(kPlaneCode + p);
        size_t previous = n - 1;
        for (size_t i = 0; i < n; ++i)
        {
            const float t = distances[previous];
            const float c = distances[i];
            const Vector3f& P = result[previous];
            const Vector3f& Q = result[i];
            if (c < 0.0f && t > 0.0f)
            {
                // Entering the inside: the weights put the new point at distance zero. With t = 3
                // and c = -1, s is 1/4 and the point is P/4 + 3Q/4, where 3/4 - 3/4 = 0. The edge
                // that ends here runs along the plane from where the outline left it, hence
                // planeCode.
                const float s = -c / (t - c);
                clipped.push_back(P * s + Q * (1.0f - s));
                clippedCodes.push_back(planeCode);
            }
            else if (c > 0.0f && t < 0.0f)
            {
                // Leaving the inside: the new point lies on the edge from P to Q, so that edge's
                // own code is kept.
                const float s = -t / (c - t);
                clipped.push_back(P * (1.0f - s) + Q * s);
                clippedCodes.push_back(codes[i]);
            }
            if (c <= 0.0f)
            {
                clipped.push_back(Q);
                // A corner on the plane reached from outside ends an edge along the plane;
                // otherwise the edge into Q is still the one it was.
                clippedCodes.push_back(t > 0.0f && c == 0.0f ? planeCode : codes[i]);
            }
            previous = i;
        }
        result = clipped;
        codes = clippedCodes;
    }
}

// Covers source minus intersection with triangles. Each intersection edge on a hull plane gets a
// triangle to the source corner farthest beyond that plane, then the gaps between those triangles
// are filled by fans around the intersection corners. If the intersection is the whole source,
// every edge is marked used, no edge has a plane code, and no pieces result.
void DynamicMesh::SubtractPolygon(PolygonContainer& result, const Polygon& source, const Polygon& intersection,
                                  const dynamic_array<uint8_t>& codes, const dynamic_array<Plane>& planes,
                                  float tolerance)
{
    const size_t n = source.size();
    const size_t m = intersection.size();
    if (n == 0 || m == 0)
        return;
    // used[k]: the source edge from S[k - 1] to S[k] is already covered.
    dynamic_array<uint8_t> used(n, 0, kMemAI);
    for (size_t i = 0; i < m; ++i)
    {
        if (codes[i] < kPlaneCode && codes[i] < n)
            used[codes[i]] = 1;
    }
    if (m == 1)
    {
        // The overlap is a single point, so the source is fanned around it; edges that touch the
        // point give no area and are dropped.
        for (size_t k = 0; k < n; ++k)
        {
            if (!used[Next(k, n)])
                AddTriangle(result, intersection[0], source[k], source[Next(k, n)]);
        }
        return;
    }
    dynamic_array<int> forward(m, -1, kMemAI);
    dynamic_array<int> backward(m, -1, kMemAI);
    for (size_t i = 0; i < m; ++i)
    {
        if (codes[i] < kPlaneCode || size_t(codes[i] - kPlaneCode) >= planes.size())
            continue;
        const Plane& plane = planes[codes[i] - kPlaneCode];
        int farthest = -1;
        // Starting at tolerance means an edge with no source corner clearly beyond its plane gets
        // no triangle, as there is nothing to cover there.
        float farthestDistance = tolerance;
        for (size_t k = 0; k < n; ++k)
        {
            const float d = plane.GetDistanceToPoint(source[k]);
            if (d > farthestDistance)
            {
                farthestDistance = d;
                farthest = int(k);
            }
        }
        if (farthest == -1)
            continue;
        const size_t before = Prev(i, m);
        // The apex is noted at both ends of the edge: forward for the corner where it ends,
        // backward for the corner where it starts. At any corner, forward then belongs to the
        // arriving edge and backward to the leaving one.
        forward[i] = farthest;
        backward[before] = farthest;
        // The corners go from i back to before, opposite to the intersection's own direction, so
        // the triangle outside the edge winds the same way as the source.
        AddTriangle(result, intersection[i], intersection[before], source[size_t(farthest)]);
    }
    for (size_t j = 0; j < m; ++j)
    {
        const int a = forward[j];
        const int b = backward[j];
        // Equal apexes mean the two triangles already share a side and leave no gap. Otherwise,
        // with a = 1 and b = 2, the fan adds corner j with source[1] and source[2], marks used[2]
        // and stops at b.
        if (a != -1 && a != b)
        {
            // Bounded by n steps: each step marks one edge.
            for (size_t k = size_t(a), steps = 0; steps < n; ++steps)
            {
                const size_t next = Next(k, n);
                if (used[next])
                    break;
                if (!AddTriangle(result, intersection[j], source[k], source[next]))
                    break;
                used[next] = 1;
                k = next;
                if (int(k) == b)
                    break;
            }
        }
        // Walks the other way from b, for a gap the forward walk could not close because it met a
        // covered edge or a triangle without area. If the forward walk did reach b, used[b] is set
        // and this ends at once.
        if (b != -1 && b != a)
        {
            for (size_t k = size_t(b), steps = 0; steps < n; ++steps)
            {
                if (used[k])
                    break;
                const size_t before = Prev(k, n);
                if (!AddTriangle(result, intersection[j], source[before], source[k]))
                    break;
                used[k] = 1;
                k = before;
                if (int(k) == a)
                    break;
            }
        }
    }
}

// Joins two polygons across one shared edge if the outcome is convex and has at most six corners.
// merged is written only on success.
bool DynamicMesh::MergePolygonPair(Polygon& merged, const Polygon& a, const Polygon& b)
{
    const size_t na = a.size(), nb = b.size();
    // The shared edge's two corners are counted in both polygons: 4 + 4 - 2 = 6 fits, 5 + 4 - 2 =
    // 7 does not.
    if (na < 3 || nb < 3 || na + nb - 2 >= 7)
        return false;
    size_t ia = 0, jb = 0;
    bool found = false;
    for (size_t i = 0; i < na && !found; ++i)
    {
        for (size_t j = 0; j < nb; ++j)
        {
            // Neighbours of equal winding run along their shared edge in opposite directions.
            // Positions must match exactly, which holds for corners copied from the same source.
            if (a[i] == b[Next(j, nb)] && a[Next(i, na)] == b[j])
            {
                ia = i;
                jb = j;
                found = true;
                break;
            }
        }
    }
    if (!found)
        return false;
    // Checks the two corners where the outlines join before building anything. Writing the test as
    // a negated greater-than also refuses NaN.
    if (!(CarveCross2D(a[Prev(ia, na)], a[ia], b[Next(Next(jb, nb), nb)]) > 0.0f))
        return false;
    if (!(CarveCross2D(a[Next(ia, na)], a[Next(Next(ia, na), na)], b[Prev(jb, nb)]) > 0.0f))
        return false;
    Polygon result(kMemAI);
    result.reserve(na + nb - 2);
    // Takes all of a except a[ia], then all of b except b[jb]. Each dropped corner is supplied by
    // the other polygon, so both ends of the shared edge appear once.
    for (size_t k = 0, i = Next(ia, na); k + 1 < na; ++k, i = Next(i, na))
        result.push_back(a[i]);
    for (size_t k = 0, j = Next(jb, nb); k + 1 < nb; ++k, j = Next(j, nb))
        result.push_back(b[j]);
    const size_t count = result.size();
    for (size_t k = 0; k < count; ++k)
    {
        if (!(CarveCross2D(result[Prev(k, count)], result[k], result[Next(k, count)]) > kMergeMinimumTurn))
            return false;
    }
    merged = std::move(result);
    return true;
}

void DynamicMesh::MergePolygons(PolygonContainer& pieces)
{
    Polygon merged(kMemAI);
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        Polygon current = pieces[i];
        // Running from the end means an erase shifts only pieces already tried. current grows as
        // it absorbs others, and later candidates are tested against the grown outline.
        for (size_t j = pieces.size() - 1; j > i; --j)
        {
            if (MergePolygonPair(merged, current, pieces[j]))
            {
                current = merged;
                pieces.erase(pieces.begin() + std::ptrdiff_t(j));
            }
        }
        pieces[i] = std::move(current);
    }
}

// Returns true if any polygon was replaced or removed. Pieces inherit the data value of their
// source, so later hulls that list it cut them again.
bool DynamicMesh::ClipPolys(const HullContainer& hulls)
{
    bool cut = false;
    Polygon source(kMemAI), intersection(kMemAI);
    dynamic_array<uint8_t> codes(kMemAI);
    PolygonContainer pieces;
    for (const DetailHull& hull : hulls)
    {
        if (hull.polysIds.empty() || hull.planes.empty())
            continue;
        // Fixed before the loop, so pieces appended for this hull are not cut by it again; the
        // next hull reads the new size and does see them.
        const size_t n = m_Polygons.size();
        size_t removed = 0;
        for (size_t j = 0; j < n && !m_Overflow; ++j)
        {
            if (std::find(hull.polysIds.begin(), hull.polysIds.end(), m_Data[j]) == hull.polysIds.end())
                continue;
            const Poly& poly = m_Polygons[j];
            source.resize_uninitialized(poly.m_VertexCount);
            for (int k = 0; k < poly.m_VertexCount; ++k)
                source[size_t(k)] = m_Vertices[poly.m_VertexIDs[k]];
            IntersectPolygon(intersection, codes, source, hull.planes, m_Tolerance);
            if (intersection.empty())
                continue;
            pieces.clear();
            SubtractPolygon(pieces, source, intersection, codes, hull.planes, m_Tolerance);
            MergePolygons(pieces);
            // Read before the slot is overwritten below, since the pieces still need it.
            const int data = m_Data[j];
            // Dead slots gather at the front and go in one erase. With A B C D and B and D cut, A
            // moves to slot 1 and then to slot 3, removed reaches 2, and C A remain ahead of the
            // new pieces.
            m_Polygons[j] = m_Polygons[removed];
            m_Data[j] = m_Data[removed];
            ++removed;
            for (const Polygon& piece : pieces)
                AddPolygon(piece.data(), int(piece.size()), data, 1);
            cut = true;
        }
        m_Polygons.erase(m_Polygons.begin(), m_Polygons.begin() + removed);
        m_Data.erase(m_Data.begin(), m_Data.begin() + removed);
        if (m_Overflow)
            break;
    }
    return cut;
}

// The order matters: collapsing rewrites ids and can leave repeats in other polygons, removing
// repeats can delete polygons, and compacting drops vertices nobody uses any more. Linking comes
// last because neighbours are stored as polygon positions.
void DynamicMesh::Finalize()
{
    CollapseDegeneratePolygons();
    RemoveDuplicateVertices();
    CompactVertices();
    ConnectPolygons();
}

// Fills the hole with the last polygon, so order is not kept and a looping caller must look at the
// same index again.
void DynamicMesh::RemovePolygon(size_t index)
{
    m_Polygons[index] = m_Polygons.back();
    m_Data[index] = m_Data.back();
    m_Polygons.pop_back();
    m_Data.pop_back();
}

void DynamicMesh::CollapseDegeneratePolygons()
{
    const float threshold = kDegenerateAreaScale * m_Tolerance;
    for (size_t q = 0; q < m_Polygons.size();)
    {
        const Poly& poly = m_Polygons[q];
        const int count = poly.m_VertexCount;
        bool keep = false;
        if (count > 2)
        {
            const Vector3f& p0 = m_Vertices[poly.m_VertexIDs[0]];
            float area = 0.0f, longest = 0.0f;
            for (int k = 1; k < count; ++k)
            {
                const Vector3f& pk = m_Vertices[poly.m_VertexIDs[k]];
                longest = std::max(longest, SqrMagnitude(pk - p0));
                // Sums a fan around corner 0, giving twice the area seen from above; heights do
                // not count.
                if (k + 1 < count)
                    area += CarveCross2D(p0, pk, m_Vertices[poly.m_VertexIDs[k + 1]]);
            }
            // Compares doubled area over length with the threshold, squared to avoid a root. A
            // triangle of length 10 and height h has doubled area 10h, so at tolerance 0.1 it
            // survives only if h exceeds 0.001. Polygons wound the wrong way have negative area
            // and go too.
            keep = area > 0.0f && area * area > threshold * threshold * longest;
        }
        if (keep)
            ++q;
        else
            CollapsePolygon(q);
    }
}

// Shrinks the polygon to a segment by merging vertices over its shortest edges, then removes it.
// Neighbours on either side close up over the gap: for ids 4, 7, 9 with 7 to 9 shortest, 7 becomes
// 9 everywhere and both neighbours meet along 4 to 9.
void DynamicMesh::CollapsePolygon(size_t index)
{
    const Poly& poly = m_Polygons[index];
    int count = poly.m_VertexCount;
    // Works on copies because the loop over m_Polygons rewrites this polygon's ids as well.
    uint16_t ids[6];
    float lengths[6];
    for (int e = 0; e < count; ++e)
    {
        ids[e] = poly.m_VertexIDs[e];
        lengths[e] = SqrMagnitude(m_Vertices[poly.m_VertexIDs[(e + 1) % count]] - m_Vertices[ids[e]]);
    }
    while (count > 2)
    {
        int shortest = 0;
        for (int e = 1; e < count; ++e)
        {
            if (lengths[e] < lengths[shortest])
                shortest = e;
        }
        const uint16_t from = ids[shortest];
        const uint16_t to = ids[(shortest + 1) % count];
        for (Poly& other : m_Polygons)
        {
            for (int k = 0; k < other.m_VertexCount; ++k)
            {
                if (other.m_VertexIDs[k] == from)
                    other.m_VertexIDs[k] = to;
            }
        }
        for (int e = shortest; e + 1 < count; ++e)
        {
            ids[e] = ids[e + 1];
            lengths[e] = lengths[e + 1];
        }
        --count;
    }
    RemovePolygon(index);
}

void DynamicMesh::RemoveDuplicateVertices()
{
    for (size_t q = 0; q < m_Polygons.size();)
    {
        Poly& poly = m_Polygons[q];
        int count = poly.m_VertexCount;
        // Index 0 is compared with the last id, as the outline is closed. After a removal k stays
        // put, because the next id has moved into its place: 5 5 8 9 becomes 5 8 9. The count > 1
        // test keeps a lone id from being compared with itself.
        for (int k = 0; k < count && count > 1;)
        {
            const int previous = k > 0 ? k - 1 : count - 1;
            if (poly.m_VertexIDs[k] == poly.m_VertexIDs[previous])
            {
                for (int j = k; j + 1 < count; ++j)
                    poly.m_VertexIDs[j] = poly.m_VertexIDs[j + 1];
                --count;
            }
            else
            {
                ++k;
            }
        }
        poly.m_VertexCount = uint8_t(count);
        if (count < 3)
            RemovePolygon(q);
        else
            ++q;
    }
}

// Renumbers vertices in order of first use, so ids 7, 3, 7 become 0, 1, 0, and leaves out those no
// polygon refers to.
void DynamicMesh::CompactVertices()
{
    dynamic_array<int> remap(m_Vertices.size(), -1, kMemAI);
    dynamic_array<Vector3f> compacted(kMemAI);
    compacted.reserve(m_Vertices.size());
    for (Poly& poly : m_Polygons)
    {
        for (int k = 0; k < poly.m_VertexCount; ++k)
        {
            int& target = remap[poly.m_VertexIDs[k]];
            if (target == -1)
            {
                target = int(compacted.size());
                compacted.push_back(m_Vertices[poly.m_VertexIDs[k]]);
            }
            poly.m_VertexIDs[k] = uint16_t(target);
        }
    }
    m_Vertices = compacted;
    // Indices gathered in the hash refer to the old numbering.
    m_VertexHash.Clear();
}

// Links polygons in three passes: record each edge that runs from a lower to a higher vertex, find
// its partner running the other way, then write both neighbours. It depends on consistent winding,
// which makes two neighbours cross their shared edge in opposite directions.
void DynamicMesh::ConnectPolygons()
{
    struct Edge
    {
        uint16_t vertex[2];
        uint16_t poly[2];
        uint16_t polyEdge[2];
    };
    const size_t vertexCount = m_Vertices.size();
    dynamic_array<Edge> edges(kMemAI);
    edges.reserve(m_Polygons.size() * 6);
    dynamic_array<uint16_t> first(vertexCount, kNoEdge, kMemAI);
    dynamic_array<uint16_t> last(vertexCount, kNoEdge, kMemAI);
    dynamic_array<uint16_t> next(kMemAI);
    next.reserve(m_Polygons.size() * 6);
    for (size_t p = 0; p < m_Polygons.size(); ++p)
    {
        Poly& poly = m_Polygons[p];
        for (int e = 0; e < 6; ++e)
            poly.m_Neighbours[e] = 0;
        for (int e = 0; e < poly.m_VertexCount; ++e)
        {
            const uint16_t a = poly.m_VertexIDs[e];
            const uint16_t b = poly.m_VertexIDs[(e + 1) % poly.m_VertexCount];
            // The descending direction is left to the second pass. The size test keeps every edge
            // index below kNoEdge.
            if (a >= b || edges.size() + 1 >= kNoEdge)
                continue;
            const uint16_t index = uint16_t(edges.size());
            edges.push_back(Edge{{a, b}, {uint16_t(p), kNoEdge}, {uint16_t(e), kNoEdge}});
            next.push_back(kNoEdge);
            // Chained in creation order: the first match is the earliest edge.
            if (last[a] == kNoEdge)
                first[a] = index;
            else
                next[last[a]] = index;
            last[a] = index;
        }
    }
    for (size_t p = 0; p < m_Polygons.size(); ++p)
    {
        const Poly& poly = m_Polygons[p];
        for (int e = 0; e < poly.m_VertexCount; ++e)
        {
            const uint16_t a = poly.m_VertexIDs[e];
            const uint16_t b = poly.m_VertexIDs[(e + 1) % poly.m_VertexCount];
            if (a <= b)
                continue;
            // Edges are chained by their lower vertex, which is b here, so only the higher one
            // needs comparing.
            for (uint16_t i = first[b]; i != kNoEdge; i = next[i])
            {
                if (edges[i].vertex[1] == a)
                {
                    edges[i].poly[1] = uint16_t(p);
                    edges[i].polyEdge[1] = uint16_t(e);
                    break;
                }
            }
        }
    }
    for (const Edge& edge : edges)
    {
        if (edge.poly[1] == kNoEdge)
            continue;
        // If polygon 0 has edge 2 to 5 in slot 1 and polygon 3 has 5 to 2 in slot 0, polygon 0
        // stores 4 in slot 1 and polygon 3 stores 1 in slot 0.
        m_Polygons[edge.poly[0]].m_Neighbours[edge.polyEdge[0]] = uint16_t(edge.poly[1] + 1);
        m_Polygons[edge.poly[1]].m_Neighbours[edge.polyEdge[1]] = uint16_t(edge.poly[0] + 1);
    }
}
