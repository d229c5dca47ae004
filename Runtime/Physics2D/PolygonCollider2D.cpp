/*
 * Keeps a set of closed outlines and turns them into convex fixtures. Create obtains the body and
 * matrix, Decompose moves the paths into body space, refuses costly input, tessellates the rest
 * and filters the pieces, and the base class makes fixtures from what remains. Reset, PostReset
 * and CreatePrimitive fill the same outline that Transfer loads and saves. The size checks must
 * come before the tessellator, since they are what bounds its cost.
 */
#include "Runtime/Physics2D/PolygonCollider2D.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/RendererBounds.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/ConvexTessellation.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Physics2D/Collider2DShapeTransfer.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Sprites/ISpriteRendererQuery.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
// Points this close to the one kept before them add nothing to a contour.
const float kWeldDistanceSquared = 2.5e-5f;
// Points further out than this lose the precision the library needs.
const float kFarDistanceSquared = 1e12f;
// Given to the tessellator as its limit and used again as the bound for writes into a shape's
// point array.
const int kMaxPieceVertices = 8;
// The tessellator's cost grows with the points, and with the square of the
// crossings and coincident edges: outlines past these bounds are refused
// before it starts, and a decomposition into more pieces is not used.
const size_t kMaxPolygonPoints = 4096;
// Only paths of three or more points count towards this limit and the one on points.
const size_t kMaxPolygonPaths = 1024;
// Exactly 1024 meetings still pass; the next one refuses the outline.
const int kMaxPolygonCrossings = 1024;
const int kMaxPolygonPieces = 4096;

// Twice the signed area of the triangle: positive when c lies left of the line from a to b,
// negative on the right, zero on the line. For (0,0), (1,0), (0,1) it gives 1. Doubles keep the
// sign dependable where float products would round it away.
double Orientation(const Vector2f& a, const Vector2f& b, const Vector2f& c)
{
    return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
}

// Only a bounding box test with inclusive ends, so it answers correctly only for a point already
// known to lie on the segment's line.
bool OnSegment(const Vector2f& a, const Vector2f& b, const Vector2f& p)
{
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

// Whether two segments cross, touch or overlap.
bool SegmentsMeet(const Vector2f& a, const Vector2f& b, const Vector2f& c, const Vector2f& d)
{
    const double d1 = Orientation(c, d, a), d2 = Orientation(c, d, b);
    const double d3 = Orientation(a, b, c), d4 = Orientation(a, b, d);
    // A proper crossing: each segment has its ends strictly on opposite sides of the other.
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    // A zero means an end lies on the other's line. For (0,0)-(2,0) and (1,0)-(1,5), d3 is 0 and
    // (1,0) is within the first segment, so they meet although neither test above holds.
    return (d1 == 0 && OnSegment(c, d, a)) || (d2 == 0 && OnSegment(c, d, b)) || (d3 == 0 && OnSegment(a, b, c)) ||
           (d4 == 0 && OnSegment(a, b, d));
}

// Whether the closed contours' edges meet more often than the bound allows
// (edges next to each other in one contour share their point and do not
// count). Stops at the first meeting past the bound.
bool HasTooManyCrossings(const std::vector<TessellationContour>& contours)
{
    // An edge remembers its contour, its place there and the contour's edge count, because sorting
    // loses the neighbourhood that the adjacency test needs.
    struct Edge
    {
        Vector2f a, b;
        float minX, maxX;
        size_t contour;
        int index, count;
    };
    std::vector<Edge> edges;
    for (size_t c = 0; c < contours.size(); ++c)
        for (int i = 0; i < contours[c].count; ++i)
        {
            // The modulo joins the last point back to the first, which closes the contour.
            const Vector2f a = contours[c].points[i], b = contours[c].points[(i + 1) % contours[c].count];
            edges.push_back(Edge{a, b, std::min(a.x, b.x), std::max(a.x, b.x), c, i, contours[c].count});
        }
    // Swept along x: only edges whose x ranges overlap are compared.
    std::sort(edges.begin(), edges.end(), [](const Edge& e, const Edge& f) { return e.minX < f.minX; });
    int crossings = 0;
    // The inner loop may stop at the first edge starting beyond this one's right end only because
    // the edges are sorted by minX. When all ranges overlap each pair is compared, about 8.4
    // million for 4096 edges, which is why Decompose checks the point count first.
    for (size_t i = 0; i < edges.size(); ++i)
        for (size_t j = i + 1; j < edges.size() && edges[j].minX <= edges[i].maxX; ++j)
        {
            const Edge& e = edges[i];
            const Edge& f = edges[j];
            const int apart = std::abs(f.index - e.index);
            // In a contour of four edges, edges 3 and 0 are 3 apart, which is count - 1, so they
            // are neighbours across the closing point.
            if (e.contour == f.contour && (apart == 1 || apart == e.count - 1))
                continue;
            if (SegmentsMeet(e.a, e.b, f.a, f.b) && ++crossings > kMaxPolygonCrossings)
                return true;
        }
    return false;
}

// The stored outline: its paths under their own names.
struct StoredPolygon2D
{
    // Transfer copies the outline in and out of this plain form, so the stored layout does not
    // depend on how Polygon2D holds its paths.
    std::vector<std::vector<StoredPoint2D>> m_Paths;

    static const char* GetTypeString() { return "Polygon2D"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Paths, "m_Paths");
    }
};

bool IsWelded(const Vector2f& a, const Vector2f& b)
{
    const Vector2f d = a - b;
    return d.x * d.x + d.y * d.y <= kWeldDistanceSquared;
}

// A path's points in body space, near ones welded; empty when any point is
// not finite or too far away.
void ContourInBodySpace(const Polygon2D::Path& path, const Matrix4x4f& matrix, Vector2f offset,
                        std::vector<Vector2f>& contour)
{
    contour.clear();
    for (const Vector2f& point : path)
    {
        // The offset is added before the matrix, so it is scaled and rotated along with the
        // points.
        const float x = point.x + offset.x;
        const float y = point.y + offset.y;
        const Vector3f p(matrix.Get(0, 0) * x + matrix.Get(0, 1) * y + matrix.Get(0, 3),
                         matrix.Get(1, 0) * x + matrix.Get(1, 1) * y + matrix.Get(1, 3),
                         matrix.Get(2, 0) * x + matrix.Get(2, 1) * y + matrix.Get(2, 3));
        // One bad point discards the whole path, since leaving out just that point would give a
        // different outline. The z value takes part in this test and is then dropped.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) ||
            p.x * p.x + p.y * p.y + p.z * p.z > kFarDistanceSquared)
        {
            contour.clear();
            return;
        }
        const Vector2f q(p.x, p.y);
        // Compared with the last point kept, not the last one read, so a long run of tiny steps
        // still yields a point once it has moved more than 0.005 units.
        if (contour.empty() || !IsWelded(q, contour.back()))
            contour.push_back(q);
    }
}
}  // namespace

PolygonCollider2D::PolygonCollider2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void PolygonCollider2D::Reset()
{
    Super::Reset();
    // Only the outline is replaced; without the recreate flag no fixtures are rebuilt here.
    CreatePrimitive(5, false, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
}

void PolygonCollider2D::PostReset()
{
    Super::PostReset();
    // A sprite's own outline fits better than any box around it.
    ISpriteRendererQuery* sprites = GetModuleInterface<ISpriteRendererQuery>();
    if (GetGameObject() != nullptr && sprites != nullptr)
    {
        if (Sprite* sprite = sprites->GetRenderedSprite(*GetGameObject()))
        {
            m_Points.GenerateFromSprite(sprite, Vector2f(0.0f, 0.0f), 200, 1, 0.25f);
            // A sprite that yields no path falls through to the renderer's bounds.
            if (m_Points.GetPathCount() > 0)
                return;
        }
    }
    AABB bounds;
    if (GetGameObject() != nullptr && GetRendererLocalAABB(*GetGameObject(), bounds))
    {
        // The larger half extent is used on both axes to keep the pentagon regular: extents of 2
        // and 0.5 give a radius of 2.
        float a = std::max(bounds.m_Extent.x, bounds.m_Extent.y);
        // Written as a negation so that NaN is replaced by 1 as well as zero.
        if (!(a > 0.0f))
            a = 1.0f;
        CreatePrimitive(5, false, Vector2f(a, a), Vector2f(bounds.m_Center.x, bounds.m_Center.y));
        return;
    }
    CreatePrimitive(5, false, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
}

// Sine gives x and cosine gives y, so five sides step by 72 degrees from (0, 1) to about (0.95,
// 0.31) before scaling. With no sides the path stays empty, and Create then makes no shape.
void PolygonCollider2D::CreatePrimitive(int sides, bool recreate, Vector2f scale, Vector2f offset)
{
    Polygon2D::Path path;
    float angle = 0.0f;
    const float step = 6.2831855f / (float)sides;
    for (int i = 0; i < sides; ++i)
    {
        path.push_back(Vector2f(std::sin(angle) * scale.x + offset.x, std::cos(angle) * scale.y + offset.y));
        angle += step;
    }
    m_Points.SetPathCount(1);
    m_Points.SetPath(0, path);
    if (recreate)
        RecreateCollider(true, nullptr);
}

// True with no shapes means that nothing usable was left, which Create accepts silently; false
// means the outline was refused, which it reports as an error.
bool PolygonCollider2D::Decompose(const Polygon2D& polygon, const Matrix4x4f& matrix, Vector2f offset,
                                  std::vector<Box2DAdapter::ShapeDefinition>& shapes)
{
    shapes.clear();
    size_t pointCount = 0, pathCount = 0;
    for (const Polygon2D::Path& path : polygon.GetPaths())
        if (path.size() >= 3)
        {
            pointCount += path.size();
            ++pathCount;
        }
    if (pointCount > kMaxPolygonPoints || pathCount > kMaxPolygonPaths)
        return false;
    std::vector<std::vector<Vector2f>> contours;
    std::vector<TessellationContour> inputs;
    contours.reserve(pathCount);
    for (const Polygon2D::Path& path : polygon.GetPaths())
    {
        if (path.size() < 3)
            continue;
        contours.emplace_back();
        ContourInBodySpace(path, matrix, offset, contours.back());
        // The inputs borrow the contours' points, so the contours must stay alive and unchanged
        // until tessellation is done. A path welded down to fewer than three points is skipped
        // without affecting the others.
        if (contours.back().size() >= 3)
            inputs.push_back(TessellationContour{contours.back().data(), (int)contours.back().size()});
    }
    if (HasTooManyCrossings(inputs))
        return false;
    ConvexPieces pieces;
    if (inputs.empty() || !TessellateConvexPieces(inputs.data(), (int)inputs.size(), kMaxPieceVertices, pieces))
        return true;
    if (pieces.GetPieceCount() > kMaxPolygonPieces)
        return false;
    shapes.reserve((size_t)pieces.GetPieceCount());
    // The pieces lie one after another in a single point array: with counts 4 and 3, the second
    // piece starts at index 4.
    int first = 0;
    for (int count : pieces.counts)
    {
        Box2DAdapter::ShapeDefinition shape;
        shape.kind = Box2DAdapter::ShapeDefinition::kPolygon;
        for (int i = 0; i < count; ++i)
        {
            const Vector2f& point = pieces.points[(size_t)(first + i)];
            // Neighbouring points of a piece are welded again here, and the count is tested first
            // so that the array is never overrun.
            if (shape.pointCount < kMaxPieceVertices &&
                (shape.pointCount == 0 || !IsWelded(point, shape.points[shape.pointCount - 1])))
                shape.points[shape.pointCount++] = point;
        }
        // Advances by the piece's full count, not by the points kept, or later pieces would be
        // read from the wrong place.
        first += count;
        // A piece the library would not accept is dropped alone; the other pieces still become
        // fixtures.
        if (shape.pointCount >= 3 && IsValidPolygon(shape.points, shape.pointCount))
            shapes.push_back(shape);
    }
    return true;
}

void PolygonCollider2D::Create(Rigidbody2D* leaveOut)
{
    const Polygon2D::PathList& paths = m_Points.GetPaths();
    // The list must be known to hold a path before the first one is read. A first path of fewer
    // than three points means no shape at all.
    if (!IsGameObjectActive() || paths.empty() || paths[0].size() < 3)
        return;
    Matrix4x4f matrix;
    b2Body* body = GetBodyAndMatrix(leaveOut, matrix);

    std::vector<Box2DAdapter::ShapeDefinition> shapes;
    if (!Decompose(m_Points, matrix, m_Offset, shapes))
    {
        ErrorStringObject(
            FormatString("The polygon collider's outline is too complex to decompose (more than %d points, "
                         "%d paths, %d crossings or %d pieces); it has no shape.",
                         int(kMaxPolygonPoints), int(kMaxPolygonPaths), kMaxPolygonCrossings, kMaxPolygonPieces),
            GetInstanceID());
        return;
    }
    if (!shapes.empty())
        CreateFixtures(matrix, shapes.data(), (int)shapes.size(), body);
}

// The same code loads and saves: the outline is copied out, transferred and copied back, so a save
// simply writes the same points back into place.
template <class TransferFunction>
void PolygonCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    Polygon2D::PathList& paths = m_Points.GetPaths();
    StoredPolygon2D stored;
    stored.m_Paths.resize(paths.size());
    for (size_t i = 0; i < paths.size(); ++i)
        for (const Vector2f& point : paths[i])
            stored.m_Paths[i].push_back(StoredPoint2D{point.x, point.y});
    transfer.Transfer(stored, "m_Points");
    m_Points.SetPathCount((int)stored.m_Paths.size());
    for (size_t i = 0; i < stored.m_Paths.size(); ++i)
    {
        Polygon2D::Path& path = paths[i];
        // The new elements hold no defined values until the loop below has written every one of
        // them.
        path.resize_uninitialized(stored.m_Paths[i].size());
        for (size_t j = 0; j < stored.m_Paths[i].size(); ++j)
            path[j] = Vector2f(stored.m_Paths[i][j].x, stored.m_Paths[i][j].y);
    }
}

void PolygonCollider2D::InitializeClass()
{
    // Data that holds the outline under m_Poly is read into m_Points.
    RegisterFieldRename("PolygonCollider2D", "m_Poly", "m_Points");
}

VANTU_INSTANTIATE_TRANSFER(PolygonCollider2D)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(PolygonCollider2D)

VANTU_IMPLEMENT_OBJECT_CLASS(PolygonCollider2D, "PolygonCollider2D")
