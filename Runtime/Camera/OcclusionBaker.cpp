/*
 * Turns static meshes, view volumes and portals into an occlusion data set. BakeOcclusionData
 * first packs the meshes into Geometry, whose bucket grid answers whether a segment is blocked. It
 * then cuts the view volumes into cells, joins neighbouring cells into clusters where a ray
 * between them is clear, files objects and occluders by cluster, and samples rays between clusters
 * to fill two visibility sets, one for open doors and one for closed doors. The order matters: the
 * cluster numbers fixed halfway index everything written after them.
 */
#include "Runtime/Camera/OcclusionBaker.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "Platform/OcclusionKit/OcclusionKit.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
using OcclusionKit::Box;

// Counts every position of the view grid, also those outside all volumes; a grid of 64 by 64 by 64
// just fits.
const int64_t kMaxCells = 1 << 18;

Box ToBox(const AABB& bounds)
{
    const Vector3f low = bounds.GetMin(), high = bounds.GetMax();
    return Box{{low.x, low.y, low.z}, {high.x, high.y, high.z}};
}

// The grid cell of a coordinate (in cells from the grid's start), clamped
// into the grid; safe for values no int holds.
int GridCell(float at, int cells)
{
    const float cell = std::floor(at);
    // With 4 cells, 2.7 gives 2, -0.3 gives 0 and 9.0 gives 3. The range is tested on the float
    // before the cast, and the negated test also sends NaN to cell 0.
    if (!(cell > 0.0f))
        return 0;
    return cell < float(cells - 1) ? int(cell) : cells - 1;
}

// Touching counts: boxes that span 0 to 1 and 1 to 2 on an axis overlap here. Portal faces and
// clustersMeeting rely on that.
bool Overlap(const Box& a, const Box& b)
{
    for (int k = 0; k < 3; ++k)
        if (a.min[k] > b.max[k] || b.min[k] > a.max[k])
            return false;
    return true;
}

// The strict form: boxes that only share a side fail. A box with no thickness still passes when it
// lies strictly between the other's sides.
bool OverlapInside(const Box& a, const Box& b)
{
    for (int k = 0; k < 3; ++k)
        if (!(a.min[k] < b.max[k] && b.min[k] < a.max[k]))
            return false;
    return true;
}

void Grow(Box& box, const Box& other)
{
    for (int k = 0; k < 3; ++k)
    {
        box.min[k] = std::min(box.min[k], other.min[k]);
        box.max[k] = std::max(box.max[k], other.max[k]);
    }
}

// A small deterministic generator: bakes of the same input are identical.
struct Random
{
    // Must not start at 0: the shifts and xors turn 0 into 0, and every number drawn would be 0.
    uint32_t state;
    float Next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Keeps the top 24 bits, which a float holds exactly, so the result runs from 0 up to but
        // not including 1.
        return float(state >> 8) * (1.0f / 16777216.0f);
    }
};

// One corner and the two edges leaving it, the form SegmentHitsTriangle needs, so the edges are
// not worked out again for each ray.
struct Triangle
{
    Vector3f a, e1, e2;
};

// The static geometry the rays test: per object its box and triangles.
struct Geometry
{
    std::vector<Box> boxes;
    // Has one entry more than boxes: object o owns the triangles from firstTriangle[o] up to, but
    // not including, firstTriangle[o + 1]. Two equal entries mean an object without triangles,
    // which blocks nothing.
    std::vector<uint32_t> firstTriangle;
    std::vector<Triangle> triangles;

    // Narrows the part t0 to t1 of the segment that lies in the box, axis by axis: from 0 with a
    // delta of 4, a box from 2 to 3 leaves 0.5 to 0.75. A segment that starts inside the box hits
    // it too.
    bool SegmentHitsBox(const Box& box, const Vector3f& from, const Vector3f& delta) const
    {
        float t0 = 0.0f, t1 = 1.0f;
        for (int k = 0; k < 3; ++k)
        {
            // A segment parallel to this axis's sides lies between them over its whole length or
            // misses the box, so the division by a delta near 0 is skipped.
            if (std::fabs(delta[k]) < 1e-12f)
            {
                if (from[k] < box.min[k] || from[k] > box.max[k])
                    return false;
                continue;
            }
            float a = (box.min[k] - from[k]) / delta[k], b = (box.max[k] - from[k]) / delta[k];
            if (a > b)
                std::swap(a, b);
            t0 = std::max(t0, a);
            t1 = std::min(t1, b);
            if (t0 > t1)
                return false;
        }
        return true;
    }

    // Solves for the position u, v within the triangle and t along the segment. Only the size of
    // det is tested, not its sign, so a triangle blocks from both sides whatever its winding. A
    // det near 0 means a segment parallel to the triangle, or a triangle without area.
    static bool SegmentHitsTriangle(const Triangle& tri, const Vector3f& from, const Vector3f& delta)
    {
        const Vector3f p = Cross(delta, tri.e2);
        const float det = Dot(tri.e1, p);
        if (std::fabs(det) < 1e-12f)
            return false;
        const float inv = 1.0f / det;
        const Vector3f s = from - tri.a;
        const float u = Dot(s, p) * inv;
        if (u < 0.0f || u > 1.0f)
            return false;
        const Vector3f q = Cross(s, tri.e1);
        const float v = Dot(delta, q) * inv;
        if (v < 0.0f || u + v > 1.0f)
            return false;
        const float t = Dot(tri.e2, q) * inv;
        // Limits the hit to the segment itself, so a wall beyond its end does not block.
        return t >= 0.0f && t <= 1.0f;
    }

    // Buckets of a uniform grid over the meshes' boxes, so that a short
    // segment tests only the objects near it.
    Box extent{{0, 0, 0}, {0, 0, 0}};
    int dims[3] = {1, 1, 1};
    float bucketSize[3] = {1, 1, 1};
    // The bucket lists laid end to end: bucket b holds the entries of bucketObjects from
    // bucketStart[b] up to bucketStart[b + 1]. Buckets are numbered with x running fastest, then
    // y, then z.
    std::vector<uint32_t> bucketStart;
    std::vector<uint32_t> bucketObjects;
    // stamps[o] equals stamp once object o was tested for the current segment, so an object listed
    // in several buckets is tested once. The const queries write here, so two threads must not
    // query one Geometry at the same time.
    mutable std::vector<uint32_t> stamps;
    mutable uint32_t stamp = 0;

    // Run once, after all objects and triangles are in place: it appends to bucketObjects and
    // sizes stamps by the number of boxes. Objects without triangles stay out of both the extent
    // and the buckets.
    void BuildBuckets()
    {
        bool any = false;
        for (size_t o = 0; o < boxes.size(); ++o)
        {
            if (firstTriangle[o] == firstTriangle[o + 1])
                continue;
            if (!any)
                extent = boxes[o];
            else
                Grow(extent, boxes[o]);
            any = true;
        }
        // Twice the cube root of the object count: 64 objects give 8 buckets per axis. The cap of
        // 128 keeps the grid to about two million lists.
        const double perAxis = std::clamp(std::cbrt(double(boxes.size())) * 2.0, 1.0, 128.0);
        for (int k = 0; k < 3; ++k)
        {
            // A flat scene would give a bucket size of 0, which Range and Blocked divide by.
            const float size = std::max(extent.max[k] - extent.min[k], 1e-3f);
            dims[k] = int(perAxis);
            bucketSize[k] = size / float(dims[k]);
        }
        const size_t count = size_t(dims[0]) * size_t(dims[1]) * size_t(dims[2]);
        std::vector<std::vector<uint32_t>> lists(count);
        for (size_t o = 0; o < boxes.size(); ++o)
        {
            if (firstTriangle[o] == firstTriangle[o + 1])
                continue;
            int low[3], high[3];
            Range(boxes[o], low, high);
            for (int z = low[2]; z <= high[2]; ++z)
                for (int y = low[1]; y <= high[1]; ++y)
                    for (int x = low[0]; x <= high[0]; ++x)
                        lists[(size_t(z) * size_t(dims[1]) + size_t(y)) * size_t(dims[0]) + size_t(x)].push_back(
                            uint32_t(o));
        }
        bucketStart.assign(count + 1, 0);
        for (size_t b = 0; b < count; ++b)
        {
            bucketStart[b + 1] = bucketStart[b] + uint32_t(lists[b].size());
            bucketObjects.insert(bucketObjects.end(), lists[b].begin(), lists[b].end());
        }
        stamps.assign(boxes.size(), 0);
    }

    // GridCell clamps both ends, so a box that reaches the far side of the extent lands in the
    // last bucket and not one past it.
    void Range(const Box& box, int low[3], int high[3]) const
    {
        for (int k = 0; k < 3; ++k)
        {
            low[k] = GridCell((box.min[k] - extent.min[k]) / bucketSize[k], dims[k]);
            high[k] = GridCell((box.max[k] - extent.min[k]) / bucketSize[k], dims[k]);
        }
    }

    bool BlockedInBucket(size_t b, const Vector3f& from, const Vector3f& delta) const
    {
        for (uint32_t i = bucketStart[b]; i < bucketStart[b + 1]; ++i)
        {
            const uint32_t o = bucketObjects[i];
            if (stamps[o] == stamp)
                continue;
            // Set before the tests, so that a miss is remembered as well; a hit ends the query and
            // needs no memory.
            stamps[o] = stamp;
            if (!SegmentHitsBox(boxes[o], from, delta))
                continue;
            for (uint32_t t = firstTriangle[o]; t < firstTriangle[o + 1]; ++t)
                if (SegmentHitsTriangle(triangles[t], from, delta))
                    return true;
        }
        return false;
    }

    // Walks the buckets the segment crosses in order, so that the first
    // wall it meets ends the walk.
    bool Blocked(const Vector3f& from, const Vector3f& to) const
    {
        if (bucketStart.empty())
            return false;
        const Vector3f delta = to - from;
        // Clip the segment to the grid.
        float t0 = 0.0f, t1 = 1.0f;
        for (int k = 0; k < 3; ++k)
        {
            if (std::fabs(delta[k]) < 1e-12f)
            {
                // All triangles that can block lie in the extent, so a segment that misses it is
                // clear.
                if (from[k] < extent.min[k] || from[k] > extent.max[k])
                    return false;
                continue;
            }
            float a = (extent.min[k] - from[k]) / delta[k], b = (extent.max[k] - from[k]) / delta[k];
            if (a > b)
                std::swap(a, b);
            t0 = std::max(t0, a);
            t1 = std::min(t1, b);
            if (t0 > t1)
                return false;
        }
        // A new number makes every object untested without touching the array. When the counter
        // wraps to 0, old stamps could match again, so they are cleared and counting restarts at
        // 1, leaving 0 to mean never tested.
        if (++stamp == 0)
        {
            std::fill(stamps.begin(), stamps.end(), 0u);
            stamp = 1;
        }
        int cell[3], step[3];
        float next[3], stepT[3];
        for (int k = 0; k < 3; ++k)
        {
            // The walk starts in the bucket where the clipped segment enters the grid.
            const float p = from[k] + delta[k] * t0;
            cell[k] = GridCell((p - extent.min[k]) / bucketSize[k], dims[k]);
            if (delta[k] > 0)
            {
                step[k] = 1;
                stepT[k] = bucketSize[k] / delta[k];
                // The t at which the segment crosses its next bucket side on this axis, measured
                // from its true start and not from t0, so it compares directly with t1. With
                // buckets of 2 from 0, a start at 1 and a delta of 8, next is 0.125 and stepT
                // 0.25.
                next[k] = (extent.min[k] + float(cell[k] + 1) * bucketSize[k] - from[k]) / delta[k];
            }
            else if (delta[k] < 0)
            {
                step[k] = -1;
                stepT[k] = -bucketSize[k] / delta[k];
                next[k] = (extent.min[k] + float(cell[k]) * bucketSize[k] - from[k]) / delta[k];
            }
            else
            {
                step[k] = 0;
                // Too large to be picked as the nearest crossing while another axis still moves.
                stepT[k] = 1e30f;
                next[k] = 1e30f;
            }
        }
        // Bounded by the buckets a straight line can cross.
        for (int guard = dims[0] + dims[1] + dims[2] + 3; guard > 0; --guard)
        {
            const size_t b = (size_t(cell[2]) * size_t(dims[1]) + size_t(cell[1])) * size_t(dims[0]) + size_t(cell[0]);
            if (BlockedInBucket(b, from, delta))
                return true;
            // Steps over the bucket side that comes first along the segment; on a tie the lower
            // axis goes first.
            int axis = 0;
            if (next[1] < next[axis])
                axis = 1;
            if (next[2] < next[axis])
                axis = 2;
            // The next side lies past the end of the clipped segment, so the bucket just tested
            // was the last one.
            if (next[axis] > t1)
                return false;
            cell[axis] += step[axis];
            if (cell[axis] < 0 || cell[axis] >= dims[axis])
                return false;
            next[axis] += stepT[axis];
        }
        return false;
    }
};

// A mesh is solid enough to hide what is behind its box when every triangle
// lies on a face of the box and the triangles cover each face whole.
bool CoversItsBox(const OcclusionBakeObject& object, const Box& box)
{
    if (object.indices.empty())
        return false;
    double covered[6] = {};
    const float size[3] = {box.max[0] - box.min[0], box.max[1] - box.min[1], box.max[2] - box.min[2]};
    // Grows with the longest side, so that a large mesh may be off by more: 0.001 for a box 10
    // long.
    const float tolerance = 1e-4f * std::max({size[0], size[1], size[2], 1e-3f});
    for (size_t i = 0; i + 2 < object.indices.size(); i += 3)
    {
        const Vector3f& a = object.vertices[object.indices[i]];
        const Vector3f& b = object.vertices[object.indices[i + 1]];
        const Vector3f& c = object.vertices[object.indices[i + 2]];
        int face = -1;
        for (int k = 0; k < 3 && face < 0; ++k)
        {
            // Faces are numbered 2k for the low side of axis k and 2k + 1 for its high side, so 3
            // is the high y face. All three corners must lie on the same side.
            if (std::fabs(a[k] - box.min[k]) <= tolerance && std::fabs(b[k] - box.min[k]) <= tolerance &&
                std::fabs(c[k] - box.min[k]) <= tolerance)
                face = 2 * k;
            else if (std::fabs(a[k] - box.max[k]) <= tolerance && std::fabs(b[k] - box.max[k]) <= tolerance &&
                     std::fabs(c[k] - box.max[k]) <= tolerance)
                face = 2 * k + 1;
        }
        if (face < 0)
            return false;
        // Half the length of the cross product of two edges is the triangle's area.
        covered[face] += 0.5 * double(Magnitude(Cross(b - a, c - a)));
    }
    for (int face = 0; face < 6; ++face)
    {
        const int k = face / 2;
        // The product of the two sides other than k: for the y faces, z times x. The small
        // shortfall allowed below absorbs rounding.
        const double area = double(size[(k + 1) % 3]) * double(size[(k + 2) % 3]);
        if (covered[face] < area * (1.0 - 1e-4))
            return false;
    }
    return true;
}

// Finds the root that stands for x's set; a root is its own parent. Pointing each entry it passes
// at its grandparent shortens the chain for later calls.
int Find(std::vector<int>& parent, int x)
{
    while (parent[x] != x)
    {
        parent[x] = parent[parent[x]];
        x = parent[x];
    }
    return x;
}
}  // namespace

// Builds a closed box of 8 corners and 12 triangles, two per face, which is the shape CoversItsBox
// looks for.
OcclusionBakeObject MakeOcclusionBoxObject(const Vector3f& low, const Vector3f& high)
{
    OcclusionBakeObject object;
    object.bounds.m_Center = (low + high) * 0.5f;
    object.bounds.m_Extent = (high - low) * 0.5f;
    // The bits of i pick the corner: bit 0 for x, bit 1 for y, bit 2 for z, so corner 5 is high x,
    // low y, high z. The face table below depends on this numbering.
    for (int i = 0; i < 8; ++i)
        object.vertices.push_back(
            Vector3f((i & 1) ? high.x : low.x, (i & 2) ? high.y : low.y, (i & 4) ? high.z : low.z));
    const uint32_t faces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    for (const auto& f : faces)
        object.indices.insert(object.indices.end(), {f[0], f[1], f[2], f[0], f[2], f[3]});
    return object;
}

// On false, error says why and result is empty, because it is cleared first and filled only after
// the last check. On true, error is left as it was.
bool BakeOcclusionData(const OcclusionBakeInput& input, const OcclusionBakeSettings& settings,
                       OcclusionBakeResult& result, std::string& error)
{
    result = OcclusionBakeResult();
    if (input.viewVolumes.empty())
    {
        error = "no view volume: the bake needs an occlusion area marked as a view volume";
        return false;
    }
    // Written as a negation so that NaN fails as well.
    if (!(settings.cellSize > 0.0f) || !std::isfinite(settings.cellSize) || settings.cellsPerClusterSide < 1)
    {
        error = "the cell size must be a positive number and a cluster at least one cell wide";
        return false;
    }
    if (input.objects.size() > OcclusionKit::kMaxObjects)
    {
        error = "more static objects than the data can hold";
        return false;
    }

    Geometry geometry;
    // The leading 0 gives firstTriangle its extra entry; each object then appends where its
    // triangles end.
    geometry.firstTriangle.push_back(0);
    for (const OcclusionBakeObject& object : input.objects)
    {
        geometry.boxes.push_back(ToBox(object.bounds));
        if (object.indices.size() % 3 != 0)
        {
            error = "a mesh's index count is not a whole number of triangles";
            return false;
        }
        for (size_t i = 0; i < object.indices.size(); i += 3)
        {
            // This check is what lets CoversItsBox read the vertices later without testing the
            // indices again.
            for (int k = 0; k < 3; ++k)
                if (object.indices[i + k] >= object.vertices.size())
                {
                    error = "a mesh index lies outside its vertices";
                    return false;
                }
            const Vector3f& a = object.vertices[object.indices[i]];
            geometry.triangles.push_back(
                {a, object.vertices[object.indices[i + 1]] - a, object.vertices[object.indices[i + 2]] - a});
        }
        geometry.firstTriangle.push_back(uint32_t(geometry.triangles.size()));
    }
    geometry.BuildBuckets();

    // One grid over all view volumes; the cells kept are those inside one.
    Box extent = ToBox(input.viewVolumes[0].bounds);
    for (const OcclusionBakeVolume& volume : input.viewVolumes)
        Grow(extent, ToBox(volume.bounds));
    int dims[3];
    int64_t gridCells = 1;
    for (int k = 0; k < 3; ++k)
    {
        // Rounded up so that the grid covers the whole extent: a length of 10 with cells of 4
        // gives 3 cells, the last one cut to 2 further down.
        const double cells = std::ceil(double(extent.max[k] - extent.min[k]) / settings.cellSize);
        // Clamping before the cast keeps the value within an int, and three axes of at most 2^18
        // cells multiply to at most 2^54, so gridCells cannot overflow before it is checked.
        dims[k] = int(std::clamp(cells, 1.0, double(kMaxCells)));
        gridCells *= dims[k];
    }
    if (gridCells > kMaxCells)
    {
        error = "the view volumes hold more cells than the data can hold: use larger cells";
        return false;
    }
    // Maps a grid position to its index in cells, or -1 where no cell is kept; cellGrid maps the
    // other way.
    std::vector<int> cellAt(size_t(gridCells), -1);
    std::vector<Box> cells;
    std::vector<int> cellGrid;
    // x runs fastest: in a grid of 4 by 3 by 2, position (1, 2, 1) gives (1 * 3 + 2) * 4 + 1 = 21.
    auto gridIndex = [&](int x, int y, int z) { return (int64_t(z) * dims[1] + y) * dims[0] + x; };
    for (int z = 0; z < dims[2]; ++z)
        for (int y = 0; y < dims[1]; ++y)
            for (int x = 0; x < dims[0]; ++x)
            {
                const int at[3] = {x, y, z};
                Box cell;
                for (int k = 0; k < 3; ++k)
                {
                    cell.min[k] = extent.min[k] + float(at[k]) * settings.cellSize;
                    cell.max[k] = std::min(extent.max[k], cell.min[k] + settings.cellSize);
                }
                bool inside = false;
                for (const OcclusionBakeVolume& volume : input.viewVolumes)
                {
                    const Box v = ToBox(volume.bounds);
                    bool overlaps = true;
                    // A cell that shares any space with a volume is kept whole; one that merely
                    // touches it is not. Volumes that lie apart therefore leave a gap of -1
                    // entries between them.
                    for (int k = 0; k < 3; ++k)
                        overlaps = overlaps && cell.min[k] < v.max[k] && v.min[k] < cell.max[k];
                    inside = inside || overlaps;
                }
                if (!inside)
                    continue;
                cellAt[size_t(gridIndex(x, y, z))] = int(cells.size());
                cells.push_back(cell);
                cellGrid.push_back(int(gridIndex(x, y, z)));
            }

    // Faces between neighbouring cells: a face inside a portal is that
    // portal's; any other face joins its cells unless every ray across it is
    // blocked.
    std::vector<int> parent(cells.size());
    // Each cell starts as a set of its own; the loop over faces merges them.
    std::iota(parent.begin(), parent.end(), 0);
    struct PortalFace
    {
        int portal, a, b;
    };
    std::vector<PortalFace> portalFaces;
    struct BlockedFace
    {
        int a, b;
        Box face;
    };
    std::vector<BlockedFace> blockedFaces;
    std::vector<Box> portalBoxes;
    for (const OcclusionBakePortal& portal : input.portals)
        portalBoxes.push_back(ToBox(portal.bounds));
    for (size_t c = 0; c < cells.size(); ++c)
    {
        const int g = cellGrid[c];
        // Undoes gridIndex: 21 in a grid of 4 by 3 by 2 gives back 1, 2 and 1.
        const int at[3] = {g % dims[0], (g / dims[0]) % dims[1], g / (dims[0] * dims[1])};
        for (int axis = 0; axis < 3; ++axis)
        {
            if (at[axis] + 1 >= dims[axis])
                continue;
            int next[3] = {at[0], at[1], at[2]};
            ++next[axis];
            // Only the neighbour on the high side is looked up, so each face between two cells is
            // handled once.
            const int other = cellAt[size_t(gridIndex(next[0], next[1], next[2]))];
            if (other < 0)
                continue;
            Box face = cells[c];
            // Flattens the cell's box onto its high side along this axis.
            face.min[axis] = face.max[axis] = cells[c].max[axis];
            int portal = -1;
            // The first portal in input order takes a face that several touch. Such a face never
            // joins its two cells, however clear the way, since a merged cluster could not be
            // parted by a closed door.
            for (size_t p = 0; p < portalBoxes.size() && portal < 0; ++p)
                if (Overlap(face, portalBoxes[p]))
                    portal = int(p);
            if (portal >= 0)
            {
                portalFaces.push_back({portal, int(c), other});
                continue;
            }
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            bool open = false;
            for (int i = 0; i < 3 && !open; ++i)
                for (int j = 0; j < 3 && !open; ++j)
                {
                    Vector3f from, to;
                    // Places nine rays at 10, 50 and 90 percent of the face in both directions,
                    // each running from the middle of one cell to the middle of the other. One
                    // clear ray is enough to call the face open.
                    const float fu = face.min[u] + (face.max[u] - face.min[u]) * (0.1f + 0.4f * float(i));
                    const float fv = face.min[v] + (face.max[v] - face.min[v]) * (0.1f + 0.4f * float(j));
                    from[u] = to[u] = fu;
                    from[v] = to[v] = fv;
                    from[axis] = 0.5f * (cells[c].min[axis] + cells[c].max[axis]);
                    to[axis] = 0.5f * (cells[size_t(other)].min[axis] + cells[size_t(other)].max[axis]);
                    open = !geometry.Blocked(from, to);
                }
            // Clusters stay within blocks of cells, so that the clusters'
            // visibility can part a large open region.
            const bool sameBlock = at[axis] / settings.cellsPerClusterSide == next[axis] / settings.cellsPerClusterSide;
            // With cellsPerClusterSide at 4, cells 3 and 4 fall in blocks 0 and 1 and stay apart
            // even when open. Their face goes to blockedFaces, which gives the two clusters a link
            // later on.
            if (open && sameBlock)
                parent[size_t(Find(parent, int(c)))] = Find(parent, other);
            else
                blockedFaces.push_back({int(c), other, face});
        }
    }
    std::vector<int> clusterOf(cells.size());
    // Roots are scattered cell indices; numbering them in the order they are met gives clusters 0,
    // 1, 2 and so on without gaps.
    std::vector<int> clusterIndex(cells.size(), -1);
    int clusterCount = 0;
    for (size_t c = 0; c < cells.size(); ++c)
    {
        const int root = Find(parent, int(c));
        if (clusterIndex[size_t(root)] < 0)
            clusterIndex[size_t(root)] = clusterCount++;
        clusterOf[c] = clusterIndex[size_t(root)];
    }
    if (clusterCount > int(OcclusionKit::kMaxClusters))
    {
        error = "the view volumes split into more clusters than the data can hold: use larger cells";
        return false;
    }

    OcclusionKit::DataSetDescription d;
    d.clusters.resize(size_t(clusterCount));
    std::vector<bool> clusterStarted(static_cast<size_t>(clusterCount), false);
    std::vector<std::vector<int>> clusterCells(static_cast<size_t>(clusterCount));
    for (size_t c = 0; c < cells.size(); ++c)
    {
        const int k = clusterOf[c];
        d.cells.push_back({cells[c], uint32_t(k)});
        clusterCells[size_t(k)].push_back(int(c));
        // The first cell sets the box and later ones grow it, so the new record's initial box
        // never counts towards the result.
        if (!clusterStarted[size_t(k)])
            d.clusters[size_t(k)].box = cells[c];
        else
            Grow(d.clusters[size_t(k)].box, cells[c]);
        clusterStarted[size_t(k)] = true;
    }

    // The clusters whose cells a box meets, touching included: a face lying
    // on a cell's side is seen from inside that cell.
    auto clustersMeeting = [&](const Box& box)
    {
        std::vector<uint32_t> met;
        int range[3][2];
        for (int k = 0; k < 3; ++k)
        {
            // Widened by one cell on both sides: a box that starts exactly on a cell's side is
            // floored into the next cell and would miss the one it touches. Overlap then drops the
            // cells the wider range took in for nothing.
            range[k][0] = std::max(0, GridCell((box.min[k] - extent.min[k]) / settings.cellSize, dims[k]) - 1);
            range[k][1] =
                std::min(dims[k] - 1, GridCell((box.max[k] - extent.min[k]) / settings.cellSize, dims[k]) + 1);
        }
        for (int z = range[2][0]; z <= range[2][1]; ++z)
            for (int y = range[1][0]; y <= range[1][1]; ++y)
                for (int x = range[0][0]; x <= range[0][1]; ++x)
                {
                    const int cell = cellAt[size_t(gridIndex(x, y, z))];
                    if (cell >= 0 && Overlap(cells[size_t(cell)], box))
                        met.push_back(uint32_t(clusterOf[size_t(cell)]));
                }
        // A cluster is met once per cell, so the list is sorted and its repeats removed.
        std::sort(met.begin(), met.end());
        met.erase(std::unique(met.begin(), met.end()), met.end());
        return met;
    };

    // Objects: those within one cluster's cells are its home objects.
    std::vector<std::vector<uint32_t>> home(static_cast<size_t>(clusterCount));
    // The extra list at the end takes the occluders that meet no cluster.
    d.clusterOccluders.resize(size_t(clusterCount) + 1);
    for (size_t o = 0; o < input.objects.size(); ++o)
    {
        const Box& box = geometry.boxes[o];
        d.objects.push_back({box, uint32_t(o)});
        // Grows in step with d.objects, so the same index finds the object's record and its
        // renderer.
        result.objects.push_back(input.objects[o].renderer);
        int range[3][2];
        for (int k = 0; k < 3; ++k)
        {
            range[k][0] = GridCell((box.min[k] - extent.min[k]) / settings.cellSize, dims[k]);
            range[k][1] = GridCell((box.max[k] - extent.min[k]) / settings.cellSize, dims[k]);
        }
        int found = -1;
        bool several = false;
        for (int z = range[2][0]; z <= range[2][1] && !several; ++z)
            for (int y = range[1][0]; y <= range[1][1] && !several; ++y)
                for (int x = range[0][0]; x <= range[0][1] && !several; ++x)
                {
                    const int cell = cellAt[size_t(gridIndex(x, y, z))];
                    // Touching a cell's face is not lying in it.
                    if (cell < 0 || !OverlapInside(cells[size_t(cell)], box))
                        continue;
                    if (found >= 0 && found != clusterOf[size_t(cell)])
                        several = true;
                    found = clusterOf[size_t(cell)];
                }
        // An object that lies in no kept cell, or in the cells of several clusters, has no home.
        // It goes into spanning, and spanningClusters holds at the same position the clusters it
        // meets.
        if (found < 0 || several)
        {
            d.spanning.push_back(uint32_t(o));
            d.spanningClusters.push_back(clustersMeeting(box));
        }
        else
        {
            home[size_t(found)].push_back(uint32_t(o));
            // A home object may stick out of the cells, and the cluster's box must still enclose
            // it.
            Grow(d.clusters[size_t(found)].box, box);
        }
        // Only boxes with a face worth drawing occlude: a small crate hides
        // little and costs every query a test.
        float sizes[3] = {box.max[0] - box.min[0], box.max[1] - box.min[1], box.max[2] - box.min[2]};
        // After sorting, sizes[1] is the shorter side of the largest face. A wall of 4 by 3 by 0.2
        // is judged by 3, a pole of 5 by 0.2 by 0.2 by 0.2.
        std::sort(sizes, sizes + 3);
        if (sizes[1] >= settings.minimumOccluderSize && CoversItsBox(input.objects[o], box))
        {
            const std::vector<uint32_t> met = clustersMeeting(box);
            const uint32_t index = uint32_t(d.occluders.size());
            if (met.empty())
                d.clusterOccluders[size_t(clusterCount)].push_back(index);
            for (const uint32_t cluster : met)
                d.clusterOccluders[cluster].push_back(index);
            d.occluders.push_back(box);
        }
    }
    for (int k = 0; k < clusterCount; ++k)
    {
        // Each cluster owns one run of clusterObjects: home lists of 2, 0 and 3 objects start at
        // 0, 2 and 2.
        d.clusters[size_t(k)].objectStart = uint32_t(d.clusterObjects.size());
        d.clusters[size_t(k)].objectCount = uint32_t(home[size_t(k)].size());
        d.clusterObjects.insert(d.clusterObjects.end(), home[size_t(k)].begin(), home[size_t(k)].end());
    }

    // Portals: each joins the pair of clusters most of its faces part.
    const uint32_t words = (uint32_t(clusterCount) + 31) / 32;
    // One row of bits per cluster, rounded up to whole words: 33 clusters need 2 words, and
    // cluster 37 would be bit 5 of word 1.
    d.visibleClusters.assign(size_t(clusterCount) * words, 0u);
    d.visibleClustersDoorsClosed.assign(size_t(clusterCount) * words, 0u);
    // Sets the bit in both rows, so that the sets stay symmetric.
    auto see = [&](std::vector<uint32_t>& set, int a, int b)
    {
        set[size_t(a) * words + uint32_t(b) / 32] |= 1u << (uint32_t(b) % 32);
        set[size_t(b) * words + uint32_t(a) / 32] |= 1u << (uint32_t(a) % 32);
    };
    auto sees = [&](const std::vector<uint32_t>& set, int a, int b)
    { return ((set[size_t(a) * words + uint32_t(b) / 32] >> (uint32_t(b) % 32)) & 1u) != 0; };
    for (size_t p = 0; p < input.portals.size(); ++p)
    {
        std::vector<std::pair<std::pair<int, int>, int>> pairs;
        for (const PortalFace& face : portalFaces)
        {
            if (face.portal != int(p))
                continue;
            // Ordered low to high, so that a pair is counted as one whichever side its face was
            // found from.
            std::pair<int, int> key(std::min(clusterOf[size_t(face.a)], clusterOf[size_t(face.b)]),
                                    std::max(clusterOf[size_t(face.a)], clusterOf[size_t(face.b)]));
            auto it = std::find_if(pairs.begin(), pairs.end(), [&](const auto& e) { return e.first == key; });
            if (it == pairs.end())
                pairs.push_back({key, 1});
            else
                ++it->second;
        }
        OcclusionKit::PortalRecord record;
        record.box = portalBoxes[p];
        record.clusters[0] = record.clusters[1] = 0;
        if (!pairs.empty())
        {
            // On a tie the pair found first wins.
            const auto best = std::max_element(pairs.begin(), pairs.end(),
                                               [](const auto& x, const auto& y) { return x.second < y.second; });
            record.clusters[0] = uint32_t(best->first.first);
            record.clusters[1] = uint32_t(best->first.second);
            // The two sides of a portal see each other with doors open whatever the rays find; the
            // set for closed doors is left to the rays.
            see(d.visibleClusters, best->first.first, best->first.second);
        }
        // Portals are numbered on from the objects: with 10 objects, portal 2 gets 12.
        record.userIndex = uint32_t(input.objects.size() + p);
        d.portals.push_back(record);
        result.portals.push_back(input.portals[p].portal);
    }
    // Clusters that touch where the faces looked blocked stay linked: a cell
    // may straddle a wall, and sampled rays can miss a gap.
    std::vector<std::pair<std::pair<int, int>, Box>> links;
    for (const BlockedFace& face : blockedFaces)
    {
        const int a = clusterOf[size_t(face.a)], b = clusterOf[size_t(face.b)];
        // The two cells were joined by a way round the blocked face, so there is nothing to link.
        if (a == b)
            continue;
        const std::pair<int, int> key(std::min(a, b), std::max(a, b));
        auto it = std::find_if(links.begin(), links.end(), [&](const auto& e) { return e.first == key; });
        if (it == links.end())
            links.push_back({key, face.face});
        else
            Grow(it->second, face.face);
    }
    // Linked pairs are marked visible in both sets, so the ray loop below spends no rays on them.
    for (const auto& link : links)
    {
        OcclusionKit::PortalRecord record;
        record.box = link.second;
        record.clusters[0] = uint32_t(link.first.first);
        record.clusters[1] = uint32_t(link.first.second);
        record.userIndex = OcclusionKit::kLinkUserIndex;
        d.portals.push_back(record);
        see(d.visibleClusters, link.first.first, link.first.second);
        see(d.visibleClustersDoorsClosed, link.first.first, link.first.second);
    }

    // Cluster visibility: a pair sees each other when any sampled ray
    // between their cells is clear of the static geometry; a ray through a
    // portal's box counts only while doors are open.
    Random random{settings.seed != 0 ? settings.seed : 1u};
    // With cellPick at 0 or more, gives the centre of that cell of the cluster; with a negative
    // one, a random point in a random cell. The modulo on the random pick guards against the
    // product rounding up to the list's size.
    auto samplePoint = [&](int cluster, int cellPick)
    {
        const std::vector<int>& list = clusterCells[size_t(cluster)];
        const size_t pick =
            cellPick >= 0 ? size_t(cellPick) % list.size() : size_t(random.Next() * float(list.size())) % list.size();
        const Box& cell = cells[size_t(list[pick])];
        Vector3f p;
        for (int k = 0; k < 3; ++k)
            p[k] = cellPick >= 0 ? 0.5f * (cell.min[k] + cell.max[k])
                                 : cell.min[k] + (cell.max[k] - cell.min[k]) * random.Next();
        return p;
    };
    auto throughPortal = [&](const Vector3f& from, const Vector3f& to)
    {
        for (const Box& box : portalBoxes)
            if (geometry.SegmentHitsBox(box, from, to - from))
                return true;
        return false;
    };
    const int centreRays = 1024;
    for (int a = 0; a < clusterCount; ++a)
    {
        see(d.visibleClusters, a, a);
        see(d.visibleClustersDoorsClosed, a, a);
        for (int b = a + 1; b < clusterCount; ++b)
        {
            // Random points first, then cell centre against cell centre.
            const int64_t centrePairs = std::min<int64_t>(
                centreRays, int64_t(clusterCells[size_t(a)].size()) * int64_t(clusterCells[size_t(b)].size()));
            // The centre pairs are capped at 1024, so two large clusters may not have all their
            // cells compared.
            const int64_t total = settings.raysPerClusterPair + centrePairs;
            // Stops at the first ray that counts with doors closed, as neither set can gain more.
            // A ray through a portal marks only the open set, and the search goes on.
            for (int64_t r = 0; r < total && !sees(d.visibleClustersDoorsClosed, a, b); ++r)
            {
                const bool random_ = r < settings.raysPerClusterPair;
                // Counts through the centre pairs, with a's cells running fastest: if a has 3
                // cells, k = 4 is cell 1 of a and cell 1 of b.
                const int64_t k = r - settings.raysPerClusterPair;
                const int cellA = random_ ? -1 : int(k % int64_t(clusterCells[size_t(a)].size()));
                const int cellB = random_ ? -1 : int(k / int64_t(clusterCells[size_t(a)].size()));
                // Drawn in this order, from before to; swapping them would change the random
                // sequence and so the bake.
                const Vector3f from = samplePoint(a, cellA), to = samplePoint(b, cellB);
                if (geometry.Blocked(from, to))
                    continue;
                see(d.visibleClusters, a, b);
                if (!throughPortal(from, to))
                    see(d.visibleClustersDoorsClosed, a, b);
            }
        }
    }

    result.data = OcclusionKit::WriteDataSet(d);
    result.cellCount = int(cells.size());
    result.clusterCount = clusterCount;
    result.occluderCount = int(d.occluders.size());
    return true;
}
