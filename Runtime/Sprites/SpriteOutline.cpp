// Outlines of a sprite's opaque pixels: threshold the alpha, grow the opaque
// area, trace the region boundaries on the grid of pixel corners, reduce each
// boundary to its corners, simplify it by removing the vertices whose removal
// adds the least opaque area, and map the result into sprite units.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/Geometry/Polygon2D.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Sprites/Sprite.h"

namespace
{
// Upper limit for the extrusion. It is also part of the starting distance of the growth pass,
// which has to stay above any extrusion that can be asked for.
constexpr int kMaxExtrusion = 32;
// Smallest enclosed area, in pixels, that still gives an outline. A filled 2 x 2 sprite traces to
// exactly 4 and stays; a single pixel sprite traces to 1 and is dropped.
constexpr float kMinContourArea = 4.0f;

// A w x h grid of bits in row-major order.
class BitGrid
{
public:
    BitGrid(int width, int height) : m_Width(width), m_Height(height), m_Words(kMemTempAlloc)
    {
        // Rounds up to whole 64-bit words, so 65 bits take two. The spare bits of the last word
        // belong to no point.
        m_Words.ResizeFilled((size_t(width) * size_t(height) + 63) / 64, 0);
    }
    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    size_t Index(int x, int y) const { return size_t(x) + size_t(y) * size_t(m_Width); }
    // Coordinates outside the grid read as clear, which lets the tracer probe all eight neighbours
    // of a border point without bounds checks. The writing methods have no such test and need
    // coordinates inside the grid.
    bool Get(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= m_Width || y >= m_Height)
            return false;
        const size_t i = Index(x, y);
        return (m_Words[i >> 6] >> (i & 63)) & 1u;
    }
    void Set(int x, int y) { SetIndex(Index(x, y)); }
    void SetIndex(size_t i) { m_Words[i >> 6] |= uint64_t(1) << (i & 63); }
    void Clear(int x, int y)
    {
        const size_t i = Index(x, y);
        m_Words[i >> 6] &= ~(uint64_t(1) << (i & 63));
    }
    void Toggle(int x, int y)
    {
        const size_t i = Index(x, y);
        m_Words[i >> 6] ^= uint64_t(1) << (i & 63);
    }
    // The lowest set index at or after from; false when none is set.
    bool FindFirstSet(size_t from, size_t& found) const
    {
        const size_t count = size_t(m_Width) * size_t(m_Height);
        for (size_t word = from >> 6; word < m_Words.size(); ++word)
        {
            uint64_t bits = m_Words[word];
            // Only the first word needs masking: with from = 70 the search begins in word 1 and
            // the shift by 6 hides bits 64 to 69.
            if (word == (from >> 6))
                bits &= ~uint64_t(0) << (from & 63);
            if (bits != 0)
            {
                found = word * 64 + size_t(__builtin_ctzll(bits));
                return found < count;
            }
        }
        return false;
    }

private:
    int m_Width;
    int m_Height;
    dynamic_array<uint64_t> m_Words;
};

struct GridPoint
{
    int x, y;
};

// The eight neighbours in the tracer's order; the same order numbers the
// step directions when contours are reduced to corners.
constexpr GridPoint kNeighbours[8] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};

// Index of a unit step in kNeighbours, or -1 when the offset is not one step to a neighbour.
int DirectionCode(int dx, int dy)
{
    for (int i = 0; i < 8; ++i)
        if (kNeighbours[i].x == dx && kNeighbours[i].y == dy)
            return i;
    return -1;
}

// A contour point on its way through simplification. Its position is in pixels, relative to the
// lower corner of the cropped rectangle.
struct OutlineVertex
{
    Vector2f p;
    Vector2f normal;
    // 1 when the vertex dents into the opaque side or counts as such on a straight run, -1
    // otherwise; 0 until the simplifier has looked at it.
    int turn;
    // Cost handed over by removed neighbours. It is added to the vertex's own cost when choosing,
    // so repeated removals in one place become dearer.
    float accumulated;
    // Twice the area that removing the vertex would add. A negative value means that it cannot be
    // removed at present.
    float cost;
};

struct Outline
{
    dynamic_array<OutlineVertex> vertices{kMemTempAlloc};
    bool hole = false;
    float area = 0.0f;
    // Bounds of the vertices before simplification, clamped to the crop. Outer outlines are
    // clipped back to them afterwards, because simplification can push vertices outwards.
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
};

float Cross(const Vector2f& a, const Vector2f& b)
{
    return a.x * b.y - a.y * b.x;
}

// Unit normal on the right of the direction of travel, or zero for a segment with practically no
// length. Contours run with the opaque side on their left, so this points away from it: a step to
// (1, 0) gives (0, -1).
Vector2f RightNormal(const Vector2f& from, const Vector2f& to)
{
    const Vector2f d = to - from;
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    if (length <= 1e-5f)
        return Vector2f(0, 0);
    return Vector2f(d.y / length, -d.x / length);
}

// Normalised sum of the normals of the two edges at cur. When the edges double back on themselves
// the sum cancels out and the result is zero, so a push along it leaves the vertex where it is.
Vector2f VertexNormal(const Vector2f& prev, const Vector2f& cur, const Vector2f& next)
{
    const Vector2f sum = RightNormal(prev, cur) + RightNormal(cur, next);
    const float length = std::sqrt(sum.x * sum.x + sum.y * sum.y);
    if (length <= 1e-5f)
        return Vector2f(0, 0);
    return Vector2f(sum.x / length, sum.y / length);
}

// Whether two floats lie within ulps representable values of each other.
bool WithinUlps(float a, float b, int32_t ulps)
{
    // Maps the bit pattern to an integer that rises with the float. Negative floats are mirrored
    // below zero, so -0.0 and 0.0 both become 0, and the 64-bit result keeps the subtraction below
    // from overflowing.
    auto ordered = [](float value)
    {
        int32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits < 0 ? int64_t(std::numeric_limits<int32_t>::min()) - bits : int64_t(bits);
    };
    const int64_t distance = ordered(a) - ordered(b);
    return distance <= ulps && distance >= -ulps;
}

// ---- tracing ----

// Follows the boundary of the region holding start through the working grid
// and returns the signed area the steps enclose.
float TraceContour(const BitGrid& grid, GridPoint start, dynamic_array<GridPoint>& contour)
{
    contour.clear();
    // The start is the first set point in row order, so the point to its left is clear or outside
    // the grid. Pretending to come from there makes the first step follow the lower edge, and the
    // trace runs counter-clockwise with y upwards.
    GridPoint previous{start.x - 1, start.y};
    GridPoint current = start;
    double area2 = 0.0;
    // Every step leaves a point through one of its eight sides, so a trace
    // is never longer than that without having come back.
    const size_t limit = size_t(grid.Width()) * size_t(grid.Height()) * 8 + 8;
    for (size_t steps = 0; steps < limit; ++steps)
    {
        contour.push_back(current);
        const int back = DirectionCode(previous.x - current.x, previous.y - current.y);
        bool moved = false;
        // Searches round from the side just after the one it came from. The last try, k = 8, is
        // the previous point itself, so a line one point wide is walked back along its other side.
        for (int k = 1; k <= 8; ++k)
        {
            const GridPoint d = kNeighbours[(back + k) & 7];
            const GridPoint candidate{current.x + d.x, current.y + d.y};
            if (grid.Get(candidate.x, candidate.y))
            {
                // Shoelace sum, twice the signed area. A 3 x 3 block of points encloses 2 x 2
                // units, giving 8 here and 4 as the result.
                area2 += double(current.x) * candidate.y - double(current.y) * candidate.x;
                previous = current;
                current = candidate;
                moved = true;
                break;
            }
        }
        // An isolated point has no neighbour to move to and ends as a contour of one point with
        // area 0.
        if (!moved || (current.x == start.x && current.y == start.y))
            break;
    }
    return float(area2 / 2.0);
}

// The span includes the smaller end and excludes the larger, whichever order a and b come in;
// equal ends toggle nothing.
void ToggleSpan(BitGrid& grid, int y, int a, int b)
{
    for (int x = std::min(a, b); x < std::max(a, b); ++x)
        grid.Toggle(x, y);
}

// Removes the traced region from the working grid by toggling every row span
// between the contour's crossings and a reference column; points inside holes
// of the region become set, islands inside those holes come back.
void RemoveRegion(BitGrid& grid, const dynamic_array<GridPoint>& contour)
{
    // Needs a contour with at least one point, in the direction the tracer produced, because the
    // choice of crossing below depends on that direction. In a 3 x 3 block the middle row toggles
    // its columns 0 and 1 once, which clears the centre, and the last loop clears the eight
    // contour points.
    const size_t n = contour.size();
    const int referenceX = contour[0].x;
    int cameFromY = contour[n - 1].y;
    size_t i = 0;
    while (i < n)
    {
        // Groups consecutive points of one row into a run, so a horizontal stretch counts as a
        // single crossing of that row.
        size_t j = i;
        while (j + 1 < n && contour[j + 1].y == contour[i].y)
            ++j;
        const int y = contour[i].y;
        int crossingX = contour[i].x;
        const int lastX = contour[j].x;
        // Picks the outer end of the run: the rightmost point where the contour climbs, the
        // leftmost where it descends. The inner end would leave part of the row outside the
        // toggled span.
        if ((lastX > crossingX && cameFromY < y) || (lastX < crossingX && cameFromY > y))
            crossingX = lastX;
        ToggleSpan(grid, y, crossingX, referenceX);
        const bool lastRun = j + 1 >= n;
        // The contour leaves towards the row it came from, so it touches this row without crossing
        // it. Toggling the same span again undoes the first toggle.
        if (!lastRun && contour[j + 1].y == cameFromY)
            ToggleSpan(grid, y, crossingX, referenceX);
        cameFromY = y;
        i = j + 1;
    }
    // The half-open spans miss their right ends, and rows that were only touched are still
    // unchanged, so the contour's own points are cleared one by one.
    for (const GridPoint& point : contour)
        grid.Clear(point.x, point.y);
}

// ---- reducing a contour to its corners ----

// Between two corners, keeps the point farthest from their chord while it
// lies far enough off it, then does the same for both halves. A work list
// instead of recursion: a long ragged edge must not run the stack out.
void KeepFarthest(const dynamic_array<GridPoint>& points, size_t first, size_t last, dynamic_array<uint8_t>& keep)
{
    const size_t n = points.size();
    struct Chord
    {
        size_t s, e;
    };
    dynamic_array<Chord> pending(kMemTempAlloc);
    pending.push_back(Chord{first, last});
    while (!pending.empty())
    {
        const Chord chord = pending.back();
        pending.pop_back();
        const GridPoint& a = points[chord.s];
        const GridPoint& b = points[chord.e];
        const float ex = float(b.x - a.x), ey = float(b.y - a.y);
        float best = -1.0f;
        size_t bestIndex = chord.e;
        // Walks the cyclic list, so a chord may pass the end of the array. With neighbouring ends
        // there is nothing between them, and bestIndex stays at chord.e.
        for (size_t i = (chord.s + 1) % n; i != chord.e; i = (i + 1) % n)
        {
            // The cross product is the distance from the chord times the chord's length. Comparing
            // it with half the longer extent below asks for more than half a unit of deviation
            // across the main axis: for a chord from (0, 0) to (10, 0), a point at y = 1 gives 10,
            // which is more than 5, and is kept.
            const float value = std::fabs(ex * float(points[i].y - a.y) - ey * float(points[i].x - a.x));
            if (value > best)
            {
                best = value;
                bestIndex = i;
            }
        }
        // Each chord marks only its end. Its start is a corner, or a point already marked when the
        // chord was split.
        keep[chord.e] = 1;
        if (bestIndex != chord.e && best > 0.5f * std::max(std::fabs(ex), std::fabs(ey)))
        {
            keep[bestIndex] = 1;
            pending.push_back(Chord{chord.s, bestIndex});
            pending.push_back(Chord{bestIndex, chord.e});
        }
    }
}

// Splits the closed contour into runs that could be one rasterised straight line, refines each run
// with KeepFarthest, and turns the points that are kept into vertices moved outwards. Also records
// the bounds used later for clipping.
void Vectorise(const dynamic_array<GridPoint>& points, int width, int height, Outline& outline)
{
    const size_t n = points.size();
    dynamic_array<uint8_t> keep(kMemTempAlloc);
    keep.ResizeFilled(n, 0);
    if (n < 3)
        std::fill(keep.begin(), keep.end(), uint8_t(1));
    else
    {
        dynamic_array<size_t> corners(kMemTempAlloc);
        // Point 0 is taken as a corner even inside a straight edge, since the scan has to begin
        // somewhere; later steps can drop it again.
        corners.push_back(0);
        int first = -1, second = -1;
        for (size_t i = 0; i < n; ++i)
        {
            const GridPoint& a = points[i];
            const GridPoint& b = points[(i + 1) % n];
            const int code = DirectionCode(b.x - a.x, b.y - a.y);
            if (first < 0)
            {
                first = code;
                continue;
            }
            // A run may mix one direction with one direct neighbour of it. Codes 4, 4, 5, 4 stay
            // together; a following 3 is next to 4 too, but 5 is already the second direction, so
            // a new run begins there.
            const bool adjacent = code == first || code == ((first + 1) & 7) || code == ((first + 7) & 7);
            const bool fits = adjacent && (code == first || second < 0 || code == second);
            if (fits)
            {
                if (code != first)
                    second = code;
                continue;
            }
            // This step starts the next run; where it leaves from is a corner.
            if (i != 0)
                corners.push_back(i);
            first = code;
            second = -1;
        }
        for (size_t c : corners)
            keep[c] = 1;
        for (size_t c = 0; c < corners.size(); ++c)
            KeepFarthest(points, corners[c], corners[(c + 1) % corners.size()], keep);
    }

    dynamic_array<OutlineVertex>& vertices = outline.vertices;
    vertices.clear();
    for (size_t i = 0; i < n; ++i)
    {
        if (keep[i])
            vertices.push_back(
                OutlineVertex{Vector2f(float(points[i].x), float(points[i].y)), Vector2f(0, 0), 0, 0.0f, -1.0f});
    }
    const size_t m = vertices.size();
    // All normals are computed before any point moves. Moving points in the same loop would work
    // out later normals from neighbours already shifted.
    for (size_t i = 0; i < m; ++i)
        vertices[i].normal = VertexNormal(vertices[(i + m - 1) % m].p, vertices[i].p, vertices[(i + 1) % m].p);
    // Every point moves one unit away from the opaque side.
    for (OutlineVertex& vertex : vertices)
        vertex.p = vertex.p + vertex.normal;

    float minX = std::numeric_limits<float>::max(), minY = minX;
    float maxX = -std::numeric_limits<float>::max(), maxY = maxX;
    for (const OutlineVertex& vertex : vertices)
    {
        minX = std::min(minX, vertex.p.x);
        minY = std::min(minY, vertex.p.y);
        maxX = std::max(maxX, vertex.p.x);
        maxY = std::max(maxY, vertex.p.y);
    }
    // Vertices on the crop's border have just moved beyond it, so the bounds are clamped here
    // while the vertices themselves stay outside until they are clipped.
    outline.minX = std::clamp(minX, 0.0f, float(width));
    outline.minY = std::clamp(minY, 0.0f, float(height));
    outline.maxX = std::clamp(maxX, 0.0f, float(width));
    outline.maxY = std::clamp(maxY, 0.0f, float(height));
}

// ---- simplification ----

bool SegmentsCross(const Vector2f& a0, const Vector2f& a1, const Vector2f& b0, const Vector2f& b1)
{
    // Edges that meet at an end point touch without crossing. Without this test, a new edge would
    // be rejected because of the kept edges next to it.
    if (a0 == b0 || a0 == b1 || a1 == b0 || a1 == b1)
        return false;
    const Vector2f da = a1 - a0, db = b1 - b0;
    const float denominator = Cross(da, db);
    // Parallel segments have no single crossing point and count as not crossing, even when they
    // overlap.
    if (std::fabs(denominator) < 1e-5f)
        return false;
    const Vector2f offset = b0 - a0;
    // Positions of the crossing along each segment, from 0 to 1. For (0,0)-(2,2) and (0,2)-(2,0)
    // both are 0.5. The ends are included, so merely touching counts as a crossing.
    const float t = Cross(offset, db) / denominator;
    const float u = Cross(offset, da) / denominator;
    return t >= 0.0f && t <= 1.0f && u >= 0.0f && u <= 1.0f;
}

template <class T>
void EraseAt(dynamic_array<T>& array, size_t index)
{
    std::copy(array.begin() + index + 1, array.end(), array.begin() + index);
    array.pop_back();
}

// Removes vertices one at a time from a closed polygon, cheapest first, so that it grows over the
// opaque area rather than cutting into it. It works directly on the caller's array, which must
// outlive it.
class Simplifier
{
public:
    explicit Simplifier(dynamic_array<OutlineVertex>& vertices) : m_V(vertices), m_Queued(kMemTempAlloc) {}

    void Run(float detail)
    {
        const size_t n = m_V.size();
        if (n <= 4)
            return;
        // The size is read before each removal and tested after it, so the pass that begins at the
        // target still removes one vertex. With 20 vertices and a detail of 0.5 the target is 10
        // and at most 11 removals leave 9; the lowest possible result is 4.
        const size_t target = std::max<size_t>(5, size_t(float(n) * detail));
        m_Queued.ResizeFilled(n, 1);
        for (;;)
        {
            Evaluate();
            const size_t before = m_V.size();
            if (!RemoveCheapest())
                break;
            if (before <= target)
                break;
        }
    }

private:
    size_t Wrap(size_t i, ptrdiff_t delta) const
    {
        const ptrdiff_t n = ptrdiff_t(m_V.size());
        // The remainder of a negative number is negative in C++, so n is added and the remainder
        // taken again: index 0 with delta -1 gives n - 1.
        return size_t(((ptrdiff_t(i) + delta) % n + n) % n);
    }

    // Refreshes the queued vertices in two passes, because a removal cost reads the normals of
    // both neighbours and these must be up to date first.
    void Evaluate()
    {
        const size_t n = m_V.size();
        for (size_t i = 0; i < n; ++i)
        {
            if (!m_Queued[i])
                continue;
            const Vector2f& prev = m_V[Wrap(i, -1)].p;
            const Vector2f& cur = m_V[i].p;
            const Vector2f& next = m_V[Wrap(i, 1)].p;
            m_V[i].normal = VertexNormal(prev, cur, next);
            // Positive when cur lies to the left of the line from prev to next, that is, on the
            // opaque side. Cutting off such a vertex fills a notch; cutting off one on the other
            // side would lose opaque area.
            const float c = Cross(next - prev, cur - prev);
            // On a straight run, c == 0, the direction decides: rising runs and level runs to the
            // left count as inward. With prev (2, 0), cur (1, 0) and next (0, 0) the turn is 1 and
            // the removal costs nothing.
            const bool inward =
                c > 0.0f || (c == 0.0f && (prev.y - next.y < 0.0f || (prev.y == next.y && next.x - prev.x < 0.0f)));
            m_V[i].turn = inward ? 1 : -1;
        }
        for (size_t i = 0; i < n; ++i)
        {
            if (m_Queued[i])
                m_V[i].cost = RemovalCost(i);
        }
        std::fill(m_Queued.begin(), m_Queued.end(), uint8_t(0));
    }

    // Where prev and next move when cur is removed by pushing them along
    // their normals; false when no such push exists.
    bool PushDistance(size_t i, float& t) const
    {
        const OutlineVertex& prev = m_V[Wrap(i, -1)];
        const OutlineVertex& next = m_V[Wrap(i, 1)];
        const Vector2f& cur = m_V[i].p;
        const float dot = prev.normal.x * next.normal.x + prev.normal.y * next.normal.y;
        // Refuses neighbours whose normals are at a right angle or further apart, and those whose
        // normals are practically equal.
        if (dot < 0.0f || WithinUlps(dot, 0.0f, 10) || WithinUlps(dot, 1.0f, 10))
            return false;
        // cur on the line through prev + t np and next + t nn.
        const Vector2f d = next.p - prev.p;
        const Vector2f e = next.normal - prev.normal;
        const Vector2f f = cur - prev.p;
        // Setting the cross product of the moved chord and the vector to cur to zero gives a t² +
        // b t + c = 0. With prev (0, 0), next (4, 0), cur (2, -1) and normals (-0.6, -0.8) and
        // (0.6, -0.8), a is 0.96, b is 2, c is -4 and t is 1.25; both neighbours then lie on y =
        // -1, level with cur.
        const float a = -Cross(e, prev.normal);
        const float b = Cross(e, f) - Cross(d, prev.normal);
        const float c = Cross(d, f);
        // With a close to zero the equation is linear, and the quadratic formula would divide by
        // almost nothing.
        if (std::fabs(a) < 1e-5f)
        {
            if (std::fabs(b) < 1e-5f)
                return false;
            t = -c / b;
        }
        else
        {
            const float discriminant = b * b - 4.0f * a * c;
            if (discriminant < 0.0f)
                return false;
            const float root = std::sqrt(discriminant);
            const float r0 = (-b - root) / (2.0f * a);
            const float r1 = (-b + root) / (2.0f * a);
            // Takes the shorter push when both roots are positive, otherwise the larger root,
            // which the return below rejects if it is negative.
            t = (r0 > 0.0f && r1 > 0.0f) ? std::min(r0, r1) : std::max(r0, r1);
        }
        return t >= 0.0f;
    }

    float RemovalCost(size_t i) const
    {
        const Vector2f& prev = m_V[Wrap(i, -1)].p;
        const Vector2f& cur = m_V[i].p;
        const Vector2f& next = m_V[Wrap(i, 1)].p;
        // Joining prev and next directly adds one triangle. This is twice its area, on the same
        // scale as the sum for pushed neighbours, so the two kinds of removal can be compared.
        if (m_V[i].turn > 0)
            return Cross(next - prev, cur - prev);
        float t;
        if (!PushDistance(i, t))
            return -1.0f;
        const Vector2f& prev2 = m_V[Wrap(i, -2)].p;
        const Vector2f& next2 = m_V[Wrap(i, 2)].p;
        const Vector2f prevMoved = prev + m_V[Wrap(i, -1)].normal * t;
        const Vector2f nextMoved = next + m_V[Wrap(i, 1)].normal * t;
        // Twice the area of the four slivers between the old outline and the new path prev2,
        // prevMoved, nextMoved, next2. The sum is signed, so a push that loses area on balance
        // comes out negative and rules the vertex out.
        return Cross(prevMoved - prev2, prev - prev2) + Cross(cur - prevMoved, prev - prevMoved) +
               Cross(nextMoved - cur, next - cur) + Cross(next2 - nextMoved, next - nextMoved);
    }

    // Whether a new edge would cross an edge that stays after the removal of
    // vertex i; the edges that go with it are left out of the test.
    bool CrossesKeptEdges(size_t i, const Vector2f& a, const Vector2f& b, int span) const
    {
        const size_t n = m_V.size();
        for (size_t k = 0; k < n; ++k)
        {
            // Edge k runs from vertex k to k + 1; the removal replaces the
            // edges from i - span to i + span.
            const size_t fromStart = (k + n - Wrap(i, -span)) % n;
            if (fromStart < size_t(2 * span))
                continue;
            if (SegmentsCross(a, b, m_V[k].p, m_V[(k + 1) % n].p))
                return true;
        }
        return false;
    }

    // Removes the vertex with the lowest total cost that can go without making the outline cross
    // itself; false when no such vertex is left. Evaluate must have run since the last change.
    bool RemoveCheapest()
    {
        const size_t n = m_V.size();
        // Pushing involves two vertices on each side of the removed one, and these five are
        // distinct only from five vertices upwards.
        if (n < 5)
            return false;
        for (size_t attempt = 0; attempt < n; ++attempt)
        {
            size_t best = n;
            for (size_t i = 0; i < n; ++i)
            {
                if (m_V[i].cost < 0.0f)
                    continue;
                if (best == n || m_V[i].cost + m_V[i].accumulated < m_V[best].cost + m_V[best].accumulated)
                    best = i;
            }
            if (best == n)
                return false;
            const size_t prev = Wrap(best, -1), next = Wrap(best, 1);
            if (m_V[best].turn > 0)
            {
                if (CrossesKeptEdges(best, m_V[prev].p, m_V[next].p, 1))
                {
                    // Rules the vertex out and lets the next attempt choose another. The mark
                    // stays until a removal close by queues the vertex and Evaluate prices it
                    // again.
                    m_V[best].cost = -1.0f;
                    continue;
                }
                Apply(best, {prev, next});
                return true;
            }
            float t;
            // The push is solved again rather than remembered: a neighbour's normal may have
            // changed since this vertex was last priced, as only the vertices next to a removal
            // are queued.
            if (!PushDistance(best, t))
            {
                m_V[best].cost = -1.0f;
                continue;
            }
            const size_t prev2 = Wrap(best, -2), next2 = Wrap(best, 2);
            const Vector2f prevMoved = m_V[prev].p + m_V[prev].normal * t;
            const Vector2f nextMoved = m_V[next].p + m_V[next].normal * t;
            if (CrossesKeptEdges(best, m_V[prev2].p, prevMoved, 2) || CrossesKeptEdges(best, prevMoved, nextMoved, 2) ||
                CrossesKeptEdges(best, nextMoved, m_V[next2].p, 2))
            {
                m_V[best].cost = -1.0f;
                continue;
            }
            // The neighbours move only after all three new edges have passed, so a rejected
            // attempt leaves the polygon unchanged.
            m_V[prev].p = prevMoved;
            m_V[next].p = nextMoved;
            Apply(best, {prev, next, prev2, next2});
            return true;
        }
        return false;
    }

    // Completes a removal. The touched indices refer to the array before the erase, so the flags
    // are set first; the vertex and its flag are then erased together, which keeps both arrays
    // aligned.
    void Apply(size_t removed, std::initializer_list<size_t> touched)
    {
        const float cost = m_V[removed].cost;
        const size_t prev = Wrap(removed, -1), next = Wrap(removed, 1);
        m_V[prev].accumulated += cost;
        m_V[next].accumulated += cost;
        for (size_t i : touched)
            m_Queued[i] = 1;
        EraseAt(m_V, removed);
        EraseAt(m_Queued, removed);
    }

    dynamic_array<OutlineVertex>& m_V;
    dynamic_array<uint8_t> m_Queued;
};

// ---- clipping and output ----

// Keeps the part of the polygon on the inside of one side of the bounds:
// axis 0 is x, 1 is y; keepAbove keeps values at or above the limit.
void ClipToSide(dynamic_array<OutlineVertex>& vertices, int axis, float limit, bool keepAbove)
{
    const size_t n = vertices.size();
    if (n == 0)
        return;
    // Goes round the edges from a to b, adding a crossing point where an edge passes the limit and
    // then b if it is inside. A polygon entirely outside comes out empty.
    dynamic_array<OutlineVertex> out(kMemTempAlloc);
    auto value = [axis](const OutlineVertex& v) { return axis == 0 ? v.p.x : v.p.y; };
    auto inside = [&](const OutlineVertex& v) { return keepAbove ? value(v) >= limit : value(v) <= limit; };
    for (size_t i = 0; i < n; ++i)
    {
        const OutlineVertex& a = vertices[(i + n - 1) % n];
        const OutlineVertex& b = vertices[i];
        const bool aIn = inside(a), bIn = inside(b);
        if (aIn != bIn)
        {
            // One end is inside and the other outside, so the two values differ and the division
            // is defined.
            const float s = (limit - value(a)) / (value(b) - value(a));
            OutlineVertex crossing = a;
            crossing.p = a.p + (b.p - a.p) * s;
            // Sets the clipped coordinate to the limit itself, because the interpolation may round
            // to a value just beside it.
            if (axis == 0)
                crossing.p.x = limit;
            else
                crossing.p.y = limit;
            out.push_back(crossing);
        }
        if (bIn)
            out.push_back(b);
    }
    vertices.swap(out);
}

// The nearest point is limited to the segment's ends. For a segment of no length it is a, so
// duplicate points measure as distance 0.
float DistanceToSegment(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    const Vector2f ab = b - a;
    const float lengthSq = ab.x * ab.x + ab.y * ab.y;
    float s = 0.0f;
    if (lengthSq > 0.0f)
        s = std::clamp(((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / lengthSq, 0.0f, 1.0f);
    const Vector2f closest = a + ab * s;
    const Vector2f d = p - closest;
    return std::sqrt(d.x * d.x + d.y * d.y);
}

// Tolerance in pixels: the points are tested before they are scaled to sprite units.
constexpr float kOnSegment = 1e-4f;

// Drops points that lie on the segment between their neighbours, including duplicates left by
// rounding, but keeps at least three. In (0,0), (2,0), (4,0), (4,4), (0,4) only (2,0) goes.
void DropPointsOnSegments(dynamic_array<Vector2f>& points)
{
    if (points.size() <= 3)
        return;
    dynamic_array<Vector2f> kept(kMemTempAlloc);
    const size_t n = points.size();
    kept.push_back(points[0]);
    for (size_t i = 1; i + 1 < n; ++i)
    {
        // Points kept so far plus those still to come, this one included; above 3, dropping it
        // still leaves a triangle.
        const size_t remaining = kept.size() + (n - i);
        if (remaining > 3 && DistanceToSegment(points[i], kept.back(), points[i + 1]) <= kOnSegment)
            continue;
        kept.push_back(points[i]);
    }
    kept.push_back(points[n - 1]);
    // The loop has no neighbours across the seam for the first and last points, so both are tested
    // here against the closed polygon.
    if (kept.size() > 3 && DistanceToSegment(kept[0], kept.back(), kept[1]) <= kOnSegment)
        kept.erase(kept.begin());
    if (kept.size() > 3 && DistanceToSegment(kept.back(), kept[kept.size() - 2], kept[0]) <= kOnSegment)
        kept.pop_back();
    points.swap(kept);
}
}  // namespace

void GenerateSpriteOutline(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, int alphaThreshold,
                           int holeFlag, int extrude, int /*simplifyMode*/, Polygon2D& paths, float pixelsToUnits,
                           float detail)
{
    if (texture == nullptr)
        return;
    const int textureWidth = texture->GetDataWidth();
    const int textureHeight = texture->GetDataHeight();

    // A rectangle that is not a finite area of the texture gives nothing.
    const double left = std::floor(double(rect.x)), bottom = std::floor(double(rect.y));
    const double right = std::ceil(double(rect.x) + double(rect.width));
    const double top = std::ceil(double(rect.y) + double(rect.height));
    // The comparisons are negated so that NaN fails them too. Checking in double before the casts
    // matters, because converting an out-of-range value to int is undefined.
    if (!(left >= 0.0) || !(bottom >= 0.0) || !(right <= double(textureWidth) + 1.0) ||
        !(top <= double(textureHeight) + 1.0) || left > right || bottom > top)
        return;
    const int x0 = int(left), y0 = int(bottom);
    // The test above lets the upper edges exceed the texture by up to one pixel; that excess is
    // cut off here.
    const int x1 = std::min(int(right), textureWidth), y1 = std::min(int(top), textureHeight);
    const int w = x1 - x0, h = y1 - y0;
    if (w < 0 || h < 0)
        return;

    dynamic_array<ColorRGBA32> cropped(kMemTempAlloc);
    {
        // The whole top mip is read and only the crop is copied. The inner scope releases the full
        // image before the grids are built.
        dynamic_array<ColorRGBA32> full(kMemTempAlloc);
        const size_t fullCount = size_t(textureWidth) * size_t(textureHeight);
        full.resize_uninitialized(fullCount);
        if (fullCount > size_t(std::numeric_limits<int>::max()) ||
            !texture->GetPixels32(0, full.data(), int(fullCount)))
        {
            ErrorString(
                "Sprite outline generation failed - could not read texture pixel data. Did you forget to "
                "make the texture readable?");
            return;
        }
        // An empty crop holds no opaque pixel, so it has no outline.
        if (w == 0 || h == 0)
            return;
        cropped.resize_uninitialized(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            std::memcpy(cropped.data() + size_t(y) * size_t(w), full.data() + size_t(y0 + y) * textureWidth + x0,
                        size_t(w) * sizeof(ColorRGBA32));
    }

    int extrusion = extrude;
    // The opaque area grows by at least one pixel, so an extrude of 0 has the same result as 1.
    if (extrusion <= 0)
        extrusion = 1;
    if (extrusion > kMaxExtrusion)
        extrusion = kMaxExtrusion;

    // Grown opaque pixels: Manhattan distance to the nearest opaque pixel.
    // Without any opaque pixel nothing may grow, however small the sprite,
    // so the distance starts beyond any extrusion.
    BitGrid solid(w, h);
    {
        dynamic_array<int32_t> distance(kMemTempAlloc);
        distance.resize_uninitialized(size_t(w) * size_t(h));
        const int32_t far = w + h + kMaxExtrusion + 1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const size_t i = size_t(x) + size_t(y) * size_t(w);
                // A pixel counts as opaque only when its alpha is strictly above the threshold.
                int32_t d = cropped[i].a > alphaThreshold ? 0 : far;
                if (y > 0)
                    d = std::min(d, distance[i - size_t(w)] + 1);
                if (x > 0)
                    d = std::min(d, distance[i - 1] + 1);
                distance[i] = d;
            }
        // The first pass carried distances from the left and from lower rows; this one brings them
        // from the other two sides. The value is final once both are applied, so solid can be set
        // in the same loop. A pixel three columns and two rows from the only opaque one ends at 5.
        for (int y = h - 1; y >= 0; --y)
            for (int x = w - 1; x >= 0; --x)
            {
                const size_t i = size_t(x) + size_t(y) * size_t(w);
                int32_t d = distance[i];
                if (y < h - 1)
                    d = std::min(d, distance[i + size_t(w)] + 1);
                if (x < w - 1)
                    d = std::min(d, distance[i + 1] + 1);
                distance[i] = d;
                if (d <= extrusion)
                    solid.Set(x, y);
            }
    }
    cropped.ClearAndFree();

    // Pixel x spans the corner columns x and x + 1, hence the extra row and column. Regions one
    // pixel apart sit on neighbouring corners and are traced as one, and a gap one pixel wide
    // leaves no clear corner. This grid stays unchanged to tell holes from opaque regions.
    BitGrid reference(w + 1, h + 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (solid.Get(x, y))
            {
                reference.Set(x, y);
                reference.Set(x + 1, y);
                reference.Set(x, y + 1);
                reference.Set(x + 1, y + 1);
            }
    BitGrid working = reference;

    const bool keepHoles = (holeFlag & 1) != 0;
    std::vector<Outline, stl_allocator<Outline, kMemSprites>> outlines;
    dynamic_array<GridPoint> contour(kMemTempAlloc);
    size_t cursor = 0;
    size_t startIndex;
    // Removing a region only toggles points after its start and clears the
    // start itself, so the next start always lies further on: the search
    // goes on from there and ends.
    while (working.FindFirstSet(cursor, startIndex))
    {
        cursor = startIndex + 1;
        const GridPoint start{int(startIndex % size_t(w + 1)), int(startIndex / size_t(w + 1))};
        // A point set in the working grid but clear in the reference was set by the toggling of an
        // enclosing region, so it belongs to a hole.
        const bool hole = !reference.Get(start.x, start.y);
        float area = TraceContour(working, start, contour);
        // Must come before the area test and the reversal: a discarded region has to leave the
        // grid too, or its remaining points would be found as new starts, and the toggling relies
        // on the traced direction.
        RemoveRegion(working, contour);
        // The limit applies to holes as well. After growth, a square hole of 4 x 4 pixels has 3 x
        // 3 clear corners, which enclose 4 and just pass.
        if (std::fabs(area) < kMinContourArea)
            continue;
        // Outer outlines get a positive area and holes a negative one. This puts the opaque side
        // on the left in both cases, as the normals and the simplifier's turn test expect.
        if ((!hole && area < 0.0f) || (hole && area > 0.0f))
            std::reverse(contour.begin(), contour.end());
        if (hole && !keepHoles)
            continue;
        Outline& outline = outlines.emplace_back();
        outline.hole = hole;
        outline.area = std::fabs(area);
        Vectorise(contour, w, h, outline);
    }

    const float keptShare = std::clamp(detail, 0.0f, 1.0f);
    for (Outline& outline : outlines)
    {
        Simplifier(outline.vertices).Run(keptShare);
        if (!outline.hole)
        {
            ClipToSide(outline.vertices, 0, outline.minX, true);
            ClipToSide(outline.vertices, 0, outline.maxX, false);
            ClipToSide(outline.vertices, 1, outline.minY, true);
            ClipToSide(outline.vertices, 1, outline.maxY, false);
        }
        for (OutlineVertex& vertex : outline.vertices)
        {
            // Snaps to whole pixels, halves upwards: 2.5 becomes 3. Neighbouring vertices can land
            // on the same point; the later pass over each path drops such duplicates while more
            // than three points remain.
            vertex.p.x = std::floor(vertex.p.x + 0.5f);
            vertex.p.y = std::floor(vertex.p.y + 0.5f);
        }
    }

    // The origin in crop coordinates: the middle of the crop moved by the pivot, less the fraction
    // lost when the rectangle was rounded down. With w = 64, no pivot offset and a whole rect.x,
    // kx is 32, and a point at 64 with 100 pixels per unit becomes 0.32.
    const float kx = float(w) / 2.0f + pivot.x - (rect.x - float(x0));
    const float ky = float(h) / 2.0f + pivot.y - (rect.y - float(y0));
    paths.SetPathCount(int(outlines.size()));
    Polygon2D::PathList& list = paths.GetPaths();
    for (size_t o = 0; o < outlines.size(); ++o)
    {
        Polygon2D::Path& path = list[o];
        path.clear();
        for (const OutlineVertex& vertex : outlines[o].vertices)
            path.push_back(vertex.p);
        DropPointsOnSegments(path);
        for (Vector2f& point : path)
            point = Vector2f((point.x - kx) / pixelsToUnits, (point.y - ky) / pixelsToUnits);
    }
}

void Sprite::GenerateOutline(Sprite* sprite, int alphaThreshold, int holeFlag, Polygon2D& paths, int extrude,
                             float detail)
{
    if (sprite == nullptr)
        return;
    // A negative extrude selects the sprite's own value. It is capped while still unsigned, so a
    // huge value cannot turn negative in the conversion to int.
    if (extrude < 0)
        extrude = int(std::min<uint32_t>(sprite->GetExtrude(), uint32_t(kMaxExtrusion)));
    GenerateSpriteOutline(sprite->GetTexture(), sprite->GetRect(), sprite->GetOffset(), alphaThreshold, holeFlag,
                          extrude, 1, paths, sprite->GetPixelsToUnits(), detail);
}

// Defined beside the outline tracer it drives: the collider's path list sits
// below the sprites, which it must not include.
void Polygon2D::GenerateFromSprite(Sprite* sprite, const Vector2f& offset, int alphaThreshold, int holeFlag,
                                   float detail)
{
    // The old paths go first, because generation returns early without touching the list for a
    // null sprite, an unreadable texture or an empty rectangle.
    ResizePaths(0);
    // The extrude of 0 bypasses the sprite's own setting and leads to the minimum growth of one
    // pixel.
    Sprite::GenerateOutline(sprite, alphaThreshold, holeFlag, *this, 0, detail);
    // A NaN offset counts as a shift, like any non-zero one.
    if (!(offset.x == 0.0f) || !(offset.y == 0.0f))
    {
        // The points are already in sprite units here, so the offset is added in those units and
        // not in pixels.
        for (Path& path : m_Paths)
            for (Vector2f& point : path)
            {
                point.x += offset.x;
                point.y += offset.y;
            }
    }
}
