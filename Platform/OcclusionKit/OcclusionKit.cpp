#include "Platform/OcclusionKit/OcclusionKit.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace OcclusionKit
{
namespace
{
struct Header
{
    uint32_t magic;
    uint32_t version;
    uint32_t size;
    uint32_t flags;
    uint32_t objectCount;
    uint32_t cellCount;
    uint32_t clusterCount;
    uint32_t clusterObjectCount;
    uint32_t spanningCount;
    uint32_t portalCount;
    uint32_t occluderCount;
    uint32_t spanningClusterCount;
    uint32_t clusterOccluderCount;
    uint32_t reserved[3];
};
static_assert(sizeof(Header) == kDataSetHeaderSize, "the stored header is 64 bytes");

uint32_t VisibleWordsPerCluster(uint32_t clusters)
{
    return (clusters + 31) / 32;
}

// The section sizes a header claims, in 64 bits so no count can wrap.
uint64_t StoredSize(const Header& h)
{
    return uint64_t(kDataSetHeaderSize) + uint64_t(h.objectCount) * sizeof(ObjectRecord) +
           uint64_t(h.cellCount) * sizeof(CellRecord) + uint64_t(h.clusterCount) * sizeof(ClusterRecord) +
           uint64_t(h.clusterObjectCount) * 4 + uint64_t(h.spanningCount) * 4 +
           uint64_t(h.clusterCount) * VisibleWordsPerCluster(h.clusterCount) * 8 +
           uint64_t(h.portalCount) * sizeof(PortalRecord) + uint64_t(h.occluderCount) * sizeof(Box) +
           (uint64_t(h.spanningCount) + 1) * 4 + uint64_t(h.spanningClusterCount) * 4 +
           (uint64_t(h.clusterCount) + 2) * 4 + uint64_t(h.clusterOccluderCount) * 4;
}

size_t AlignUp(size_t value)
{
    return (value + 15) & ~size_t(15);
}
}  // namespace

struct DataSet
{
    Header header;
    const ObjectRecord* objects;
    const CellRecord* cells;
    const ClusterRecord* clusters;
    const uint32_t* clusterObjects;
    const uint32_t* spanning;
    const uint32_t* visibleClusters;
    const uint32_t* visibleClustersDoorsClosed;
    const PortalRecord* portals;
    const Box* occluders;
    // Spanning entry k meets the clusters [spanningClusterStart[k],
    // spanningClusterStart[k + 1]) of spanningClusters.
    const uint32_t* spanningClusterStart;
    const uint32_t* spanningClusters;
    // Cluster c's occluders are [occluderStart[c], occluderStart[c + 1]) of
    // clusterOccluders; range clusterCount holds those outside every cell.
    const uint32_t* occluderStart;
    const uint32_t* clusterOccluders;
    uint32_t visibleWords;
    // The portals at each cluster: entries [portalStart[c], portalStart[c + 1])
    // of clusterPortals, built at load.
    const uint32_t* portalStart;
    const uint32_t* clusterPortals;
    // The cells of each cluster, the same way: entries [cellStart[c],
    // cellStart[c + 1]) of clusterCells.
    const uint32_t* cellStart;
    const uint32_t* clusterCells;
    Box cellBounds;
    const uint8_t* bytes;
};

namespace
{
template <class T>
void Append(std::vector<uint8_t>& out, const T* items, size_t count)
{
    const size_t at = out.size();
    out.resize(at + count * sizeof(T));
    if (count != 0)
        std::memcpy(out.data() + at, items, count * sizeof(T));
}

bool IsFiniteBox(const Box& box)
{
    for (int a = 0; a < 3; ++a)
        if (!std::isfinite(box.min[a]) || !std::isfinite(box.max[a]) || box.min[a] > box.max[a])
            return false;
    return true;
}

// One branch-free pass over the records: a NaN fails every order test.
// Infinite boxes are allowed: they are only ever kept.
template <class Record>
bool AllOrderedBoxes(const Record* records, uint32_t count)
{
    uint32_t bad = 0;
#if defined(__SSE2__)
    static_assert(sizeof(Record) >= 28, "a record holds a box and one more word");
    // Per record: (min x, min y, min z, max x) <= (max x, max y, max z, next
    // word); only the first three lanes count.
    for (uint32_t i = 0; i < count; ++i)
    {
        const float* f = records[i].box.min;
        const __m128 low = _mm_loadu_ps(f);
        const __m128 high = _mm_loadu_ps(f + 3);
        bad |= uint32_t(~_mm_movemask_ps(_mm_cmple_ps(low, high))) & 7u;
    }
#else
    for (uint32_t i = 0; i < count; ++i)
    {
        const Box& box = records[i].box;
        bad |= uint32_t(!(box.min[0] <= box.max[0])) | uint32_t(!(box.min[1] <= box.max[1])) |
               uint32_t(!(box.min[2] <= box.max[2]));
    }
#endif
    return bad == 0;
}

bool BoxesOverlap(const Box& a, const Box& b)
{
    for (int k = 0; k < 3; ++k)
        if (a.min[k] > b.max[k] || b.min[k] > a.max[k])
            return false;
    return true;
}

bool BoxContains(const Box& outer, const Box& inner)
{
    for (int k = 0; k < 3; ++k)
        if (inner.min[k] < outer.min[k] || inner.max[k] > outer.max[k])
            return false;
    return true;
}

void GrowBox(Box& box, const Box& other)
{
    for (int k = 0; k < 3; ++k)
    {
        box.min[k] = std::min(box.min[k], other.min[k]);
        box.max[k] = std::max(box.max[k], other.max[k]);
    }
}

bool PointInBox(const Box& box, const float p[3])
{
    for (int k = 0; k < 3; ++k)
        if (p[k] < box.min[k] || p[k] > box.max[k])
            return false;
    return true;
}

struct Planes
{
    float p[10][4];
    int count = 0;
#if defined(__SSE2__)
    // The same planes four at a time, by component, padded with planes every
    // point lies inside; `positive` holds which normals' components are >= 0.
    struct Group
    {
        __m128 a, b, c, d;
        __m128 positive[3];
    };
    Group groups[3];
    int groupCount = 0;
#endif
};

void ExtractPlanes(const Camera& camera, Planes& planes)
{
    const float* m = camera.worldToClip;
    // Row r of the column-major matrix.
    auto row = [m](int r, int c) { return m[r + c * 4]; };
    const int rows[6][2] = {{0, 1}, {0, -1}, {1, 1}, {1, -1}, {2, 1}, {2, -1}};
    for (const auto& rowSign : rows)
    {
        float* plane = planes.p[planes.count++];
        for (int c = 0; c < 4; ++c)
            plane[c] = row(3, c) + float(rowSign[1]) * row(rowSign[0], c);
    }
    for (int i = 0; i < camera.extraPlaneCount && i < 4; ++i)
        std::memcpy(planes.p[planes.count++], camera.extraPlanes[i], sizeof(float) * 4);
#if defined(__SSE2__)
    planes.groupCount = (planes.count + 3) / 4;
    for (int g = 0; g < planes.groupCount; ++g)
    {
        float lanes[4][4];
        for (int k = 0; k < 4; ++k)
        {
            const int i = g * 4 + k;
            for (int c = 0; c < 4; ++c)
                lanes[c][k] = i < planes.count ? planes.p[i][c] : (c == 3 ? 1.0f : 0.0f);
        }
        Planes::Group& group = planes.groups[g];
        group.a = _mm_loadu_ps(lanes[0]);
        group.b = _mm_loadu_ps(lanes[1]);
        group.c = _mm_loadu_ps(lanes[2]);
        group.d = _mm_loadu_ps(lanes[3]);
        group.positive[0] = _mm_cmpge_ps(group.a, _mm_setzero_ps());
        group.positive[1] = _mm_cmpge_ps(group.b, _mm_setzero_ps());
        group.positive[2] = _mm_cmpge_ps(group.c, _mm_setzero_ps());
    }
#endif
}

bool BoxInPlanes(const Planes& planes, const Box& box)
{
#if defined(__SSE2__)
    // The same corner choice and sums as the plain loop, four planes at once.
    auto corner = [](__m128 positive, float low, float high)
    { return _mm_or_ps(_mm_and_ps(positive, _mm_set1_ps(high)), _mm_andnot_ps(positive, _mm_set1_ps(low))); };
    for (int g = 0; g < planes.groupCount; ++g)
    {
        const Planes::Group& group = planes.groups[g];
        const __m128 x = corner(group.positive[0], box.min[0], box.max[0]);
        const __m128 y = corner(group.positive[1], box.min[1], box.max[1]);
        const __m128 z = corner(group.positive[2], box.min[2], box.max[2]);
        const __m128 distance = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(group.a, x), _mm_mul_ps(group.b, y)), _mm_mul_ps(group.c, z)), group.d);
        if (_mm_movemask_ps(_mm_cmplt_ps(distance, _mm_setzero_ps())) != 0)
            return false;
    }
#else
    for (int i = 0; i < planes.count; ++i)
    {
        const float* p = planes.p[i];
        // The corner farthest along the normal.
        const float x = p[0] >= 0 ? box.max[0] : box.min[0];
        const float y = p[1] >= 0 ? box.max[1] : box.min[1];
        const float z = p[2] >= 0 ? box.max[2] : box.min[2];
        if (p[0] * x + p[1] * y + p[2] * z + p[3] < 0)
            return false;
    }
#endif
    return true;
}

// The depth buffer: a small header and 128 x 128 farthest depths of the
// occluders that wholly cover each pixel (FLT_MAX: nothing covers it).
// Beside the depths, the largest depth of each 8 x 8 tile and of each 32 x 32
// block of tiles: a box none of whose blocks or tiles holds a depth beyond
// its nearest point is hidden without a look at its pixels.
const int kTileSize = 8;
const int kTiles = kOcclusionBufferResolution / kTileSize;
const int kBlockTiles = 4;
const int kBlocks = kTiles / kBlockTiles;
struct BufferHeader
{
    uint32_t magic;
    uint32_t resolution;
    float worldToClip[16];
    float tileMax[kTiles * kTiles];
    float blockMax[kBlocks * kBlocks];
};
const uint32_t kBufferMagic = 0x4642434Fu;
const size_t kBufferHeaderSize = 2048;
static_assert(kBufferHeaderSize + sizeof(float) * kOcclusionBufferResolution * kOcclusionBufferResolution ==
                  kOcclusionBufferSize,
              "the buffer is its header and 128 x 128 depths");
static_assert(sizeof(BufferHeader) <= kBufferHeaderSize, "the tiles fit the buffer's header");

float* BufferDepths(void* buffer)
{
    return reinterpret_cast<float*>(static_cast<uint8_t*>(buffer) + kBufferHeaderSize);
}
const float* BufferDepths(const void* buffer)
{
    return reinterpret_cast<const float*>(static_cast<const uint8_t*>(buffer) + kBufferHeaderSize);
}

void UpdateTiles(void* buffer)
{
    BufferHeader& header = *static_cast<BufferHeader*>(buffer);
    const float* depths = BufferDepths(buffer);
    for (int ty = 0; ty < kTiles; ++ty)
    {
        // The largest depth of each column over the tile row's eight rows,
        // then of each tile's eight columns.
        float columns[kOcclusionBufferResolution];
        std::memcpy(columns, depths + ty * kTileSize * kOcclusionBufferResolution, sizeof columns);
        for (int y = 1; y < kTileSize; ++y)
        {
            const float* row = depths + (ty * kTileSize + y) * kOcclusionBufferResolution;
            for (int x = 0; x < kOcclusionBufferResolution; ++x)
                columns[x] = columns[x] < row[x] ? row[x] : columns[x];
        }
        for (int tx = 0; tx < kTiles; ++tx)
            header.tileMax[ty * kTiles + tx] =
                *std::max_element(columns + tx * kTileSize, columns + (tx + 1) * kTileSize);
    }
    for (int by = 0; by < kBlocks; ++by)
        for (int bx = 0; bx < kBlocks; ++bx)
        {
            float largest = -FLT_MAX;
            for (int ty = by * kBlockTiles; ty < (by + 1) * kBlockTiles; ++ty)
                for (int tx = bx * kBlockTiles; tx < (bx + 1) * kBlockTiles; ++tx)
                    largest = std::max(largest, header.tileMax[ty * kTiles + tx]);
            header.blockMax[by * kBlocks + bx] = largest;
        }
}

struct ClipPoint
{
    float x, y, z, w;
};

ClipPoint Transform(const float* m, float x, float y, float z)
{
    return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
            m[2] * x + m[6] * y + m[10] * z + m[14], m[3] * x + m[7] * y + m[11] * z + m[15]};
}

const float kMinimumW = 1e-5f;
// An occluder whose size is below this share of its distance is left out.
const float kSmallOccluder = 0.12f;
const int kMaxDrawnOccluders = 48;
const float kResolution = float(kOcclusionBufferResolution);

// Pixel coordinates of an NDC position.
inline float ToPixel(float ndc)
{
    return (ndc * 0.5f + 0.5f) * kResolution;
}

// Where a box lands on the screen: its corners' NDC rectangle and nearest
// depth when all eight lie in front of the camera.
struct ScreenBox
{
    float minX, minY, maxX, maxY, minDepth;
};
enum ProjectedBox
{
    kProjectedInFront,
    kProjectedBehind,
    // Some corners behind the camera, or values that are not finite (an
    // infinite box): the box may cover any part of the screen.
    kProjectedUnknown,
};

#if defined(__SSE2__)
inline float HorizontalMin(__m128 v)
{
    v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtss_f32(v);
}
inline float HorizontalMax(__m128 v)
{
    v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtss_f32(v);
}
#endif

// The eight corners go through the matrix four at a time (lanes: the x and y
// corners, one vector for each z); every sum and quotient is the one
// Transform and the scalar division would give, so both paths agree.
ProjectedBox ProjectBox(const float* m, const Box& box, ScreenBox& out)
{
#if defined(__SSE2__)
    const __m128 xs = _mm_setr_ps(box.min[0], box.max[0], box.min[0], box.max[0]);
    const __m128 ys = _mm_setr_ps(box.min[1], box.min[1], box.max[1], box.max[1]);
    // Row r of the matrix over the corners with z at its minimum and maximum.
    auto row = [&](int r, __m128& low, __m128& high)
    {
        const __m128 xy = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(m[r]), xs), _mm_mul_ps(_mm_set1_ps(m[r + 4]), ys));
        const __m128 translation = _mm_set1_ps(m[r + 12]);
        low = _mm_add_ps(_mm_add_ps(xy, _mm_set1_ps(m[r + 8] * box.min[2])), translation);
        high = _mm_add_ps(_mm_add_ps(xy, _mm_set1_ps(m[r + 8] * box.max[2])), translation);
    };
    __m128 wLow, wHigh;
    row(3, wLow, wHigh);
    const __m128 minimumW = _mm_set1_ps(kMinimumW);
    const int inFront =
        _mm_movemask_ps(_mm_cmpgt_ps(wLow, minimumW)) | (_mm_movemask_ps(_mm_cmpgt_ps(wHigh, minimumW)) << 4);
    if (inFront != 0xFF)
    {
        const int behind =
            _mm_movemask_ps(_mm_cmple_ps(wLow, minimumW)) | (_mm_movemask_ps(_mm_cmple_ps(wHigh, minimumW)) << 4);
        return behind == 0xFF ? kProjectedBehind : kProjectedUnknown;
    }
    __m128 xLow, xHigh, yLow, yHigh, zLow, zHigh;
    row(0, xLow, xHigh);
    row(1, yLow, yHigh);
    row(2, zLow, zHigh);
    xLow = _mm_div_ps(xLow, wLow);
    xHigh = _mm_div_ps(xHigh, wHigh);
    yLow = _mm_div_ps(yLow, wLow);
    yHigh = _mm_div_ps(yHigh, wHigh);
    zLow = _mm_div_ps(zLow, wLow);
    zHigh = _mm_div_ps(zHigh, wHigh);
    // v - v is 0 for a finite v and NaN otherwise.
    const __m128 x = _mm_add_ps(_mm_sub_ps(xLow, xLow), _mm_sub_ps(xHigh, xHigh));
    const __m128 y = _mm_add_ps(_mm_sub_ps(yLow, yLow), _mm_sub_ps(yHigh, yHigh));
    const __m128 z = _mm_add_ps(_mm_sub_ps(zLow, zLow), _mm_sub_ps(zHigh, zHigh));
    const __m128 finite = _mm_add_ps(_mm_add_ps(x, y), z);
    if (_mm_movemask_ps(_mm_cmpunord_ps(finite, finite)) != 0)
        return kProjectedUnknown;
    out.minX = HorizontalMin(_mm_min_ps(xLow, xHigh));
    out.maxX = HorizontalMax(_mm_max_ps(xLow, xHigh));
    out.minY = HorizontalMin(_mm_min_ps(yLow, yHigh));
    out.maxY = HorizontalMax(_mm_max_ps(yLow, yHigh));
    out.minDepth = HorizontalMin(_mm_min_ps(zLow, zHigh));
    return kProjectedInFront;
#else
    out = ScreenBox{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, FLT_MAX};
    int inFront = 0, behind = 0;
    bool finite = true;
    for (int corner = 0; corner < 8; ++corner)
    {
        const ClipPoint c = Transform(m, (corner & 1) ? box.max[0] : box.min[0], (corner & 2) ? box.max[1] : box.min[1],
                                      (corner & 4) ? box.max[2] : box.min[2]);
        if (c.w > kMinimumW)
            ++inFront;
        else if (c.w <= kMinimumW)
            ++behind;
        if (inFront != corner + 1)
            continue;
        const float x = c.x / c.w, y = c.y / c.w, z = c.z / c.w;
        finite = finite && std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
        out.minX = std::min(out.minX, x);
        out.maxX = std::max(out.maxX, x);
        out.minY = std::min(out.minY, y);
        out.maxY = std::max(out.maxY, y);
        out.minDepth = std::min(out.minDepth, z);
    }
    if (inFront != 8)
        return behind == 8 ? kProjectedBehind : kProjectedUnknown;
    return finite ? kProjectedInFront : kProjectedUnknown;
#endif
}

// Writes a face's farthest depth into every pixel the projected quad covers
// whole. A face reaching behind the camera covers nothing.
void RasterizeFace(float* depths, const float* m, const float corners[4][3])
{
    float px[4], py[4], maxDepth = -FLT_MAX;
    for (int i = 0; i < 4; ++i)
    {
        const ClipPoint c = Transform(m, corners[i][0], corners[i][1], corners[i][2]);
        if (!(c.w > kMinimumW))
            return;
        px[i] = ToPixel(c.x / c.w);
        py[i] = ToPixel(c.y / c.w);
        const float depth = c.z / c.w;
        // A camera whose matrix is not finite draws nothing: a NaN depth
        // would hide whatever it is compared with.
        if (std::isnan(px[i]) || std::isnan(py[i]) || std::isnan(depth))
            return;
        maxDepth = std::max(maxDepth, depth);
    }
    // Edge functions with the inside positive, whatever the winding.
    double area = 0;
    for (int i = 0; i < 4; ++i)
        area += double(px[i]) * py[(i + 1) % 4] - double(px[(i + 1) % 4]) * py[i];
    if (!(std::fabs(area) > 1e-6))
        return;
    // In double: the products of far off-screen corners' coordinates would
    // lose more than the margin below in float.
    const double sign = area > 0 ? 1.0 : -1.0;
    double ea[4], eb[4], ec[4];
    for (int i = 0; i < 4; ++i)
    {
        const int j = (i + 1) % 4;
        ea[i] = sign * (double(py[i]) - double(py[j]));
        eb[i] = sign * (double(px[j]) - double(px[i]));
        ec[i] = sign * (double(px[i]) * double(py[j]) - double(px[j]) * double(py[i]));
    }
    const float minX = std::min({px[0], px[1], px[2], px[3]});
    const float maxX = std::max({px[0], px[1], px[2], px[3]});
    const float minY = std::min({py[0], py[1], py[2], py[3]});
    const float maxY = std::max({py[0], py[1], py[2], py[3]});
    // Clamped near the screen before the conversions: a face far off it has
    // pixel positions no int holds.
    const int x0 = std::max(0, int(std::ceil(std::clamp(minX, -1.0f, kResolution + 1))));
    const int x1 = std::min(kOcclusionBufferResolution, int(std::floor(std::clamp(maxX, -1.0f, kResolution + 1))));
    const int y0 = std::max(0, int(std::ceil(std::clamp(minY, -1.0f, kResolution + 1))));
    const int y1 = std::min(kOcclusionBufferResolution, int(std::floor(std::clamp(maxY, -1.0f, kResolution + 1))));
    // Pixel (x, y) spans [x, x + 1] x [y, y + 1]; the smallest value of a
    // linear edge function over it lies at one corner. A small margin keeps
    // rounding from claiming a pixel the face only nearly covers.
    const double margin = 1e-3;
    double bias[4];
    for (int i = 0; i < 4; ++i)
        bias[i] = ec[i] + std::min(0.0, ea[i]) + std::min(0.0, eb[i]) - margin * (std::fabs(ea[i]) + std::fabs(eb[i]));
    auto covered = [&](int x, int y)
    {
        bool inside = true;
        for (int i = 0; i < 4; ++i)
            inside &= ea[i] * double(x) + eb[i] * double(y) + bias[i] >= 0.0;
        return inside;
    };
    // Each edge bounds a row's covered pixels from one side, at x = slope * y
    // + offset. The bounds only start the search: the span's ends are checked
    // with the exact test, and the edge functions are linear, so every pixel
    // between two covered ends is covered too. A bound rounded the wrong way
    // costs a pixel of cover, never claims one.
    float slope[4] = {}, offset[4] = {};
    for (int i = 0; i < 4; ++i)
        if (ea[i] != 0.0)
        {
            slope[i] = float(-eb[i] / ea[i]);
            offset[i] = float(-bias[i] / ea[i]);
        }
    const float firstX = float(x0), lastX = float(x1 - 1);
    for (int y = y0; y < y1; ++y)
    {
        float low = firstX, high = lastX;
        bool outside = false;
        for (int i = 0; i < 4; ++i)
        {
            const float bound = slope[i] * float(y) + offset[i];
            if (ea[i] > 0.0)
                low = bound > low ? bound : low;
            else if (ea[i] < 0.0)
                high = bound < high ? bound : high;
            else
                outside = outside || eb[i] * double(y) + bias[i] < 0.0;  // parallel to the rows
        }
        if (outside || !(low <= high))
            continue;
        // Both lie within [x0, x1 - 1] here: the integer conversions are safe.
        int from = int(low), to = int(high);
        from += float(from) < low ? 1 : 0;
        while (from <= to && !covered(from, y))
            ++from;
        while (to >= from && !covered(to, y))
            --to;
        float* row = depths + y * kOcclusionBufferResolution;
        int x = from;
#if defined(__SSE2__)
        const __m128 depth = _mm_set1_ps(maxDepth);
        for (; x + 3 <= to; x += 4)
            _mm_storeu_ps(row + x, _mm_min_ps(_mm_loadu_ps(row + x), depth));
#endif
        for (; x <= to; ++x)
            row[x] = std::min(row[x], maxDepth);
    }
}

void RasterizeOccluder(float* depths, const float* m, const float position[3], const Box& box)
{
    if (PointInBox(box, position))
        return;
    // Only the faces turned towards the camera: they hide what the others do.
    for (int axis = 0; axis < 3; ++axis)
    {
        float plane;
        if (position[axis] < box.min[axis])
            plane = box.min[axis];
        else if (position[axis] > box.max[axis])
            plane = box.max[axis];
        else
            continue;
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        float corners[4][3];
        const float us[4] = {box.min[u], box.max[u], box.max[u], box.min[u]};
        const float vs[4] = {box.min[v], box.min[v], box.max[v], box.max[v]};
        for (int i = 0; i < 4; ++i)
        {
            corners[i][axis] = plane;
            corners[i][u] = us[i];
            corners[i][v] = vs[i];
        }
        RasterizeFace(depths, m, corners);
    }
}

// The work area: the flood's queue and reached bits.
// Each cluster is reached at most twice: through closed doors only, and
// after an open door.
struct WorkArea
{
    int32_t queue[2 * kMaxClusters];
    uint32_t reached[2][kMaxClusters / 32];
    uint32_t listed[kMaxClusters / 32];
};
static_assert(sizeof(WorkArea) <= kQueryWorkAreaSize, "the flood fits the query's work area");

int FindCell(const DataSet& data, const float position[3])
{
    if (!PointInBox(data.cellBounds, position))
        return -1;
    // A cluster's box holds its cells: only the clusters around the point
    // have their cells looked at.
    for (uint32_t c = 0; c < data.header.clusterCount; ++c)
    {
        if (!PointInBox(data.clusters[c].box, position))
            continue;
        for (uint32_t k = data.cellStart[c]; k < data.cellStart[c + 1]; ++k)
            if (PointInBox(data.cells[data.clusterCells[k]].box, position))
                return int(data.clusterCells[k]);
    }
    return -1;
}

bool TestBit(const uint32_t* bits, uint32_t index)
{
    return (bits[index >> 5] >> (index & 31)) & 1u;
}

void SetBit(uint32_t* bits, uint32_t index)
{
    bits[index >> 5] |= 1u << (index & 31);
}

// The shadow-caster buffer: where shadows can fall, as boxes.
struct CasterHeader
{
    uint32_t magic;
    uint32_t keepAll;
    uint32_t boxCount;
    float direction[3];
    uint32_t reserved[2];
};
const uint32_t kCasterMagic = 0x52534143u;
const uint32_t kMaxCasterBoxes = uint32_t((kShadowCasterBufferSize - sizeof(CasterHeader)) / sizeof(Box));

Box* CasterBoxes(void* buffer)
{
    return reinterpret_cast<Box*>(static_cast<uint8_t*>(buffer) + sizeof(CasterHeader));
}
const Box* CasterBoxes(const void* buffer)
{
    return reinterpret_cast<const Box*>(static_cast<const uint8_t*>(buffer) + sizeof(CasterHeader));
}

void AddCasterBox(void* buffer, const Box& box)
{
    CasterHeader& header = *static_cast<CasterHeader*>(buffer);
    if (header.keepAll)
        return;
    if (header.boxCount >= kMaxCasterBoxes)
    {
        // More than the buffer holds: keep every caster rather than guess.
        header.keepAll = 1;
        return;
    }
    CasterBoxes(buffer)[header.boxCount++] = box;
}
}  // namespace

std::vector<uint8_t> WriteDataSet(const DataSetDescription& d)
{
    Header h = {};
    h.magic = kDataSetMagic;
    h.version = d.version;
    h.flags = d.flags;
    h.objectCount = uint32_t(d.objects.size());
    h.cellCount = uint32_t(d.cells.size());
    h.clusterCount = uint32_t(d.clusters.size());
    h.clusterObjectCount = uint32_t(d.clusterObjects.size());
    h.spanningCount = uint32_t(d.spanning.size());
    h.portalCount = uint32_t(d.portals.size());
    h.occluderCount = uint32_t(d.occluders.size());
    // Lists as ranges of one index array each; without occluder lists every
    // occluder counts as outside the cells, so a query draws it from anywhere.
    std::vector<uint32_t> spanningStart(1, 0u), spanningClusters;
    for (size_t k = 0; k < d.spanning.size(); ++k)
    {
        if (k < d.spanningClusters.size())
            spanningClusters.insert(spanningClusters.end(), d.spanningClusters[k].begin(), d.spanningClusters[k].end());
        spanningStart.push_back(uint32_t(spanningClusters.size()));
    }
    std::vector<uint32_t> occluderStart(1, 0u), clusterOccluders;
    for (size_t c = 0; c <= d.clusters.size(); ++c)
    {
        if (d.clusterOccluders.empty() && c == d.clusters.size())
            for (uint32_t i = 0; i < h.occluderCount; ++i)
                clusterOccluders.push_back(i);
        else if (c < d.clusterOccluders.size())
            clusterOccluders.insert(clusterOccluders.end(), d.clusterOccluders[c].begin(), d.clusterOccluders[c].end());
        occluderStart.push_back(uint32_t(clusterOccluders.size()));
    }
    h.spanningClusterCount = uint32_t(spanningClusters.size());
    h.clusterOccluderCount = uint32_t(clusterOccluders.size());
    h.size = uint32_t(StoredSize(h));
    std::vector<uint8_t> out;
    out.reserve(h.size);
    Append(out, &h, 1);
    Append(out, d.objects.data(), d.objects.size());
    Append(out, d.cells.data(), d.cells.size());
    Append(out, d.clusters.data(), d.clusters.size());
    Append(out, d.clusterObjects.data(), d.clusterObjects.size());
    Append(out, d.spanning.data(), d.spanning.size());
    for (const std::vector<uint32_t>* set : {&d.visibleClusters, &d.visibleClustersDoorsClosed})
    {
        std::vector<uint32_t> visible(size_t(h.clusterCount) * VisibleWordsPerCluster(h.clusterCount), 0u);
        std::copy_n(set->begin(), std::min(visible.size(), set->size()), visible.begin());
        Append(out, visible.data(), visible.size());
    }
    Append(out, d.portals.data(), d.portals.size());
    Append(out, d.occluders.data(), d.occluders.size());
    Append(out, spanningStart.data(), spanningStart.size());
    Append(out, spanningClusters.data(), spanningClusters.size());
    Append(out, occluderStart.data(), occluderStart.size());
    Append(out, clusterOccluders.data(), clusterOccluders.size());
    return out;
}

size_t GetLoadedDataSetSize(const uint8_t* bytes, size_t size)
{
    if (bytes == nullptr || size < kDataSetHeaderSize)
        return 0;
    Header h;
    std::memcpy(&h, bytes, sizeof h);
    if (h.objectCount > kMaxObjects || StoredSize(h) > size)
        return 0;
    // The set, its bytes, each cluster's portal list and one bit per object
    // for the load's own checks.
    return AlignUp(sizeof(DataSet)) + AlignUp(size) + 2 * AlignUp((size_t(h.clusterCount) + 1) * 4) +
           AlignUp(size_t(h.portalCount) * 8) + AlignUp(size_t(h.cellCount) * 4) +
           AlignUp((size_t(h.objectCount) + 7) / 8);
}

DataSet* LoadDataSet(void* memory, const uint8_t* bytes, size_t size, Status& status, std::string& error)
{
    status = kStatusDamaged;
    if (memory == nullptr || bytes == nullptr || size < kDataSetHeaderSize)
    {
        status = kStatusBadInput;
        error = "the data is shorter than its header";
        return nullptr;
    }
    Header h;
    std::memcpy(&h, bytes, sizeof h);
    if (h.magic != kDataSetMagic)
    {
        error = "the data does not start with the occlusion data mark";
        return nullptr;
    }
    if (h.version < kDataSetVersion)
    {
        status = kStatusDeprecated;
        error = "the data was baked in an older format";
        return nullptr;
    }
    if (h.version != kDataSetVersion)
    {
        error = "the data's version is unknown";
        return nullptr;
    }
    if (h.clusterCount > kMaxClusters || h.objectCount > kMaxObjects)
    {
        error = "the data claims more clusters or objects than a query can hold";
        return nullptr;
    }
    const uint64_t stored = StoredSize(h);
    if (stored > size || h.size != stored)
    {
        error = "the data's counts claim more bytes than it holds";
        return nullptr;
    }
    if (uint64_t(h.clusterObjectCount) + h.spanningCount != h.objectCount)
    {
        error = "the data's object lists do not cover every object once";
        return nullptr;
    }
    if (h.cellCount != 0 && h.clusterCount == 0)
    {
        error = "the data has cells but no clusters";
        return nullptr;
    }

    uint8_t* base = static_cast<uint8_t*>(memory);
    DataSet* data = reinterpret_cast<DataSet*>(base);
    uint8_t* copy = base + AlignUp(sizeof(DataSet));
    uint32_t* portalStart = reinterpret_cast<uint32_t*>(copy + AlignUp(size));
    uint32_t* clusterPortals = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(portalStart) +
                                                           AlignUp((size_t(h.clusterCount) + 1) * 4));
    uint32_t* cellStart =
        reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(clusterPortals) + AlignUp(size_t(h.portalCount) * 8));
    uint32_t* clusterCells =
        reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(cellStart) + AlignUp((size_t(h.clusterCount) + 1) * 4));
    uint8_t* seen = reinterpret_cast<uint8_t*>(clusterCells) + AlignUp(size_t(h.cellCount) * 4);
    // The objects are checked a chunk at a time right after their copy,
    // while the chunk is still in cache; the rest is copied whole.
    std::memcpy(copy, bytes, kDataSetHeaderSize);
    bool ordered = true;
    {
        const size_t chunk = 2048;
        const ObjectRecord* source = reinterpret_cast<const ObjectRecord*>(bytes + kDataSetHeaderSize);
        ObjectRecord* target = reinterpret_cast<ObjectRecord*>(copy + kDataSetHeaderSize);
        for (size_t first = 0; first < h.objectCount; first += chunk)
        {
            const size_t count = std::min<size_t>(chunk, h.objectCount - first);
            std::memcpy(target + first, source + first, count * sizeof(ObjectRecord));
            ordered = AllOrderedBoxes(target + first, uint32_t(count)) && ordered;
        }
    }
    const size_t objectsEnd = kDataSetHeaderSize + size_t(h.objectCount) * sizeof(ObjectRecord);
    std::memcpy(copy + objectsEnd, bytes + objectsEnd, size_t(stored) - objectsEnd);
    data->header = h;
    size_t at = kDataSetHeaderSize;
    auto take = [&](size_t bytesCount)
    {
        const uint8_t* p = copy + at;
        at += bytesCount;
        return p;
    };
    data->objects = reinterpret_cast<const ObjectRecord*>(take(size_t(h.objectCount) * sizeof(ObjectRecord)));
    data->cells = reinterpret_cast<const CellRecord*>(take(size_t(h.cellCount) * sizeof(CellRecord)));
    data->clusters = reinterpret_cast<const ClusterRecord*>(take(size_t(h.clusterCount) * sizeof(ClusterRecord)));
    data->clusterObjects = reinterpret_cast<const uint32_t*>(take(size_t(h.clusterObjectCount) * 4));
    data->spanning = reinterpret_cast<const uint32_t*>(take(size_t(h.spanningCount) * 4));
    data->visibleWords = VisibleWordsPerCluster(h.clusterCount);
    data->visibleClusters = reinterpret_cast<const uint32_t*>(take(size_t(h.clusterCount) * data->visibleWords * 4));
    data->visibleClustersDoorsClosed =
        reinterpret_cast<const uint32_t*>(take(size_t(h.clusterCount) * data->visibleWords * 4));
    data->portals = reinterpret_cast<const PortalRecord*>(take(size_t(h.portalCount) * sizeof(PortalRecord)));
    data->occluders = reinterpret_cast<const Box*>(take(size_t(h.occluderCount) * sizeof(Box)));
    data->spanningClusterStart = reinterpret_cast<const uint32_t*>(take((size_t(h.spanningCount) + 1) * 4));
    data->spanningClusters = reinterpret_cast<const uint32_t*>(take(size_t(h.spanningClusterCount) * 4));
    data->occluderStart = reinterpret_cast<const uint32_t*>(take((size_t(h.clusterCount) + 2) * 4));
    data->clusterOccluders = reinterpret_cast<const uint32_t*>(take(size_t(h.clusterOccluderCount) * 4));
    data->bytes = copy;

    auto fail = [&](const char* reason) -> DataSet*
    {
        error = reason;
        return nullptr;
    };
    std::memset(seen, 0, (size_t(h.objectCount) + 7) / 8);
    auto markObject = [&](uint32_t object)
    {
        if (object >= h.objectCount || (seen[object >> 3] >> (object & 7)) & 1)
            return false;
        seen[object >> 3] = uint8_t(seen[object >> 3] | (1u << (object & 7)));
        return true;
    };
    if (!ordered)
        return fail("an object's box is not a box");
    data->cellBounds = Box{{FLT_MAX, FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}};
    for (uint32_t i = 0; i < h.cellCount; ++i)
    {
        if (!IsFiniteBox(data->cells[i].box))
            return fail("a cell's box is not a finite box");
        if (data->cells[i].cluster >= h.clusterCount)
            return fail("a cell names a cluster out of range");
        GrowBox(data->cellBounds, data->cells[i].box);
    }
    for (uint32_t i = 0; i < h.clusterCount; ++i)
    {
        const ClusterRecord& cluster = data->clusters[i];
        if (!IsFiniteBox(cluster.box))
            return fail("a cluster's box is not a finite box");
        if (uint64_t(cluster.objectStart) + cluster.objectCount > h.clusterObjectCount)
            return fail("a cluster's object list lies outside the list");
    }
    // Finding the camera's cell goes through the cluster boxes.
    for (uint32_t i = 0; i < h.cellCount; ++i)
        if (!BoxContains(data->clusters[data->cells[i].cluster].box, data->cells[i].box))
            return fail("a cell lies outside its cluster's box");
    // Ranges may not overlap: every listed object is marked once.
    for (uint32_t i = 0; i < h.clusterCount; ++i)
    {
        const ClusterRecord& cluster = data->clusters[i];
        for (uint32_t k = 0; k < cluster.objectCount; ++k)
            if (!markObject(data->clusterObjects[cluster.objectStart + k]))
                return fail("a cluster lists an object out of range or twice");
    }
    for (uint32_t i = 0; i < h.spanningCount; ++i)
        if (!markObject(data->spanning[i]))
            return fail("the spanning list names an object out of range or twice");
    for (uint32_t i = 0; i < h.portalCount; ++i)
    {
        const PortalRecord& portal = data->portals[i];
        if (!IsFiniteBox(portal.box))
            return fail("a portal's box is not a finite box");
        if (portal.clusters[0] >= h.clusterCount || portal.clusters[1] >= h.clusterCount)
            return fail("a portal names a cluster out of range");
    }
    for (uint32_t i = 0; i < h.occluderCount; ++i)
        if (!IsFiniteBox(data->occluders[i]))
            return fail("an occluder is not a finite box");
    // Starts run from 0 to the list's length without going back.
    auto ranges = [](const uint32_t* start, uint32_t count, uint32_t length)
    {
        if (start[0] != 0 || start[count] != length)
            return false;
        for (uint32_t i = 0; i < count; ++i)
            if (start[i] > start[i + 1])
                return false;
        return true;
    };
    if (!ranges(data->spanningClusterStart, h.spanningCount, h.spanningClusterCount))
        return fail("the spanning objects' cluster lists lie outside their list");
    for (uint32_t i = 0; i < h.spanningClusterCount; ++i)
        if (data->spanningClusters[i] >= h.clusterCount)
            return fail("a spanning object names a cluster out of range");
    if (!ranges(data->occluderStart, h.clusterCount + 1, h.clusterOccluderCount))
        return fail("the clusters' occluder lists lie outside their list");
    for (uint32_t i = 0; i < h.clusterOccluderCount; ++i)
        if (data->clusterOccluders[i] >= h.occluderCount)
            return fail("a cluster names an occluder out of range");
    // Counting sort of the portals by the clusters they join.
    std::memset(portalStart, 0, (size_t(h.clusterCount) + 1) * 4);
    for (uint32_t i = 0; i < h.portalCount; ++i)
    {
        ++portalStart[data->portals[i].clusters[0] + 1];
        if (data->portals[i].clusters[1] != data->portals[i].clusters[0])
            ++portalStart[data->portals[i].clusters[1] + 1];
    }
    for (uint32_t c = 0; c < h.clusterCount; ++c)
        portalStart[c + 1] += portalStart[c];
    for (uint32_t i = 0; i < h.portalCount; ++i)
    {
        const uint32_t a = data->portals[i].clusters[0], b = data->portals[i].clusters[1];
        // The next free slot of a cluster is its start plus what it has so
        // far; the starts are shifted back once every portal is placed.
        clusterPortals[portalStart[a]++] = i;
        if (b != a)
            clusterPortals[portalStart[b]++] = i;
    }
    for (uint32_t c = h.clusterCount; c > 0; --c)
        portalStart[c] = portalStart[c - 1];
    portalStart[0] = 0;
    data->portalStart = portalStart;
    data->clusterPortals = clusterPortals;
    std::memset(cellStart, 0, (size_t(h.clusterCount) + 1) * 4);
    for (uint32_t i = 0; i < h.cellCount; ++i)
        ++cellStart[data->cells[i].cluster + 1];
    for (uint32_t c = 0; c < h.clusterCount; ++c)
        cellStart[c + 1] += cellStart[c];
    for (uint32_t i = 0; i < h.cellCount; ++i)
        clusterCells[cellStart[data->cells[i].cluster]++] = i;
    for (uint32_t c = h.clusterCount; c > 0; --c)
        cellStart[c] = cellStart[c - 1];
    cellStart[0] = 0;
    data->cellStart = cellStart;
    data->clusterCells = clusterCells;
    status = kStatusOK;
    return data;
}

uint32_t GetDataSetSize(const DataSet& data)
{
    return data.header.size;
}
bool IsDataSetValid(const DataSet& data)
{
    return (data.header.flags & kDataSetFlagInvalid) == 0;
}
const uint8_t* GetDataSetBytes(const DataSet& data)
{
    return data.bytes;
}
uint32_t GetObjectCount(const DataSet& data)
{
    return data.header.objectCount;
}
uint32_t GetObjectUserIndex(const DataSet& data, uint32_t object)
{
    return object < data.header.objectCount ? data.objects[object].userIndex : 0xFFFFFFFFu;
}
const Box& GetObjectBox(const DataSet& data, uint32_t object)
{
    return data.objects[object].box;
}
uint32_t GetClusterCount(const DataSet& data)
{
    return data.header.clusterCount;
}
uint32_t GetPortalCount(const DataSet& data)
{
    return data.header.portalCount;
}
uint32_t GetPortalUserIndex(const DataSet& data, uint32_t portal)
{
    return portal < data.header.portalCount ? data.portals[portal].userIndex : 0xFFFFFFFFu;
}
size_t GetPortalStateSize(const DataSet& data)
{
    return data.header.portalCount;
}
void SetPortalState(const DataSet& data, uint8_t* states, uint32_t portal, bool open)
{
    if (states != nullptr && portal < data.header.portalCount)
        states[portal] = open ? 1 : 0;
}

void InitOcclusionBuffer(void* buffer)
{
    BufferHeader& header = *static_cast<BufferHeader*>(buffer);
    header.magic = kBufferMagic;
    header.resolution = kOcclusionBufferResolution;
    std::memset(header.worldToClip, 0, sizeof header.worldToClip);
    std::fill_n(header.tileMax, kTiles * kTiles, FLT_MAX);
    std::fill_n(header.blockMax, kBlocks * kBlocks, FLT_MAX);
    std::fill_n(BufferDepths(buffer), kOcclusionBufferResolution * kOcclusionBufferResolution, FLT_MAX);
}

Status QueryPortalVisibility(const Query& query, uint32_t flags, Visibility& visibility, const Camera& camera,
                             int jobIndex, int jobCount)
{
    visibility.objectCount = 0;
    visibility.clusterCount = 0;
    if (query.data == nullptr || query.workArea == nullptr || jobCount <= 0 || jobIndex < 0 || jobIndex >= jobCount ||
        visibility.objects == nullptr || visibility.clusters == nullptr || visibility.occlusionBuffer == nullptr)
        return kStatusBadInput;
    const DataSet& data = *query.data;
    const int cell = FindCell(data, camera.position);
    if (cell < 0)
        return kStatusOutsideCells;
    if (visibility.clusterCapacity < int32_t(data.header.clusterCount) ||
        visibility.objectCapacity < int32_t(data.header.objectCount))
        return kStatusBadInput;

    Planes planes;
    ExtractPlanes(camera, planes);
    WorkArea& work = *static_cast<WorkArea*>(query.workArea);
    const size_t words = VisibleWordsPerCluster(data.header.clusterCount);
    std::memset(work.reached, 0, sizeof work.reached);
    std::memset(work.listed, 0, sizeof(uint32_t) * words);
    const uint32_t start = data.cells[cell].cluster;
    const uint32_t* seenOpen = data.visibleClusters + size_t(start) * data.visibleWords;
    const uint32_t* seenClosed = data.visibleClustersDoorsClosed + size_t(start) * data.visibleWords;
    // Queue entries carry whether the path went through an open door: links
    // then follow what the start sees with doors open, otherwise only what it
    // sees with them closed, so a closed door is not walked around.
    int head = 0, tail = 0;
    work.queue[tail++] = int32_t(start << 1);
    SetBit(work.reached[0], start);
    while (head < tail)
    {
        const uint32_t entry = uint32_t(work.queue[head++]);
        const uint32_t from = entry >> 1;
        const uint32_t throughDoor = entry & 1u;
        if (!TestBit(work.listed, from))
        {
            SetBit(work.listed, from);
            visibility.clusters[visibility.clusterCount++] = int32_t(from);
        }
        for (uint32_t p = data.portalStart[from]; p < data.portalStart[from + 1]; ++p)
        {
            const uint32_t i = data.clusterPortals[p];
            const PortalRecord& portal = data.portals[i];
            uint32_t to;
            if (portal.clusters[0] == from)
                to = portal.clusters[1];
            else if (portal.clusters[1] == from)
                to = portal.clusters[0];
            else
                continue;
            const bool link = portal.userIndex == kLinkUserIndex;
            const uint32_t next = link ? throughDoor : 1u;
            if (TestBit(work.reached[next], to))
                continue;
            if (!TestBit(link && !throughDoor ? seenClosed : seenOpen, to))
                continue;
            if (!link && query.portalStates != nullptr && query.portalStates[i] == 0)
                continue;
            if (!BoxInPlanes(planes, portal.box))
                continue;
            SetBit(work.reached[next], to);
            work.queue[tail++] = int32_t((to << 1) | next);
        }
    }

    void* buffer = visibility.occlusionBuffer;
    InitOcclusionBuffer(buffer);
    const bool useOccluders = (flags & kQueryUseOccluders) != 0;
    if (useOccluders)
    {
        BufferHeader& header = *static_cast<BufferHeader*>(buffer);
        std::memcpy(header.worldToClip, camera.worldToClip, sizeof header.worldToClip);
        float* depths = BufferDepths(buffer);
        // The occluders that look largest from here, at most kMaxDrawnOccluders
        // of them: the others hide little and would cost a projection each,
        // and leaving any out only keeps more.
        struct Pick
        {
            float score;
            uint32_t index;
        };
        Pick picks[kMaxDrawnOccluders];
        int pickCount = 0;
        auto smaller = [](const Pick& a, const Pick& b) { return a.score > b.score; };
        // Only the reached clusters' occluders and those outside every cell:
        // the rest lie where the camera cannot see.
        auto pickFrom = [&](uint32_t cluster)
        {
            for (uint32_t k = data.occluderStart[cluster]; k < data.occluderStart[cluster + 1]; ++k)
            {
                const uint32_t i = data.clusterOccluders[k];
                const Box& box = data.occluders[i];
                float size = 0, distance = 0;
                for (int k = 0; k < 3; ++k)
                {
                    const float extent = box.max[k] - box.min[k];
                    const float centre = 0.5f * (box.min[k] + box.max[k]) - camera.position[k];
                    size += extent * extent;
                    distance += centre * centre;
                }
                if (size < kSmallOccluder * kSmallOccluder * distance)
                    continue;
                const float score = size / std::max(distance, 1e-6f);
                if (pickCount == kMaxDrawnOccluders && score <= picks[0].score)
                    continue;
                if (!BoxInPlanes(planes, box))
                    continue;
                // An occluder between two reached clusters is listed under both.
                if (std::any_of(picks, picks + pickCount, [i](const Pick& pick) { return pick.index == i; }))
                    continue;
                if (pickCount == kMaxDrawnOccluders)
                {
                    std::pop_heap(picks, picks + pickCount, smaller);
                    --pickCount;
                }
                picks[pickCount++] = Pick{score, i};
                std::push_heap(picks, picks + pickCount, smaller);
            }
        };
        for (int32_t c = 0; c < visibility.clusterCount; ++c)
            pickFrom(uint32_t(visibility.clusters[c]));
        pickFrom(data.header.clusterCount);
        for (int p = 0; p < pickCount; ++p)
            RasterizeOccluder(depths, camera.worldToClip, camera.position, data.occluders[picks[p].index]);
        UpdateTiles(buffer);
    }
    else
    {
        // No occluders: the buffer hides nothing but still rejects what is
        // off screen.
        BufferHeader& header = *static_cast<BufferHeader*>(buffer);
        std::memcpy(header.worldToClip, camera.worldToClip, sizeof header.worldToClip);
    }

    // The candidates: the reached clusters' home objects, then the objects
    // of several clusters or none. Job j takes its share of that sequence
    // (before any is left out, so the shares do not depend on the view).
    uint64_t total = data.header.spanningCount;
    for (int32_t i = 0; i < visibility.clusterCount; ++i)
        total += data.clusters[visibility.clusters[i]].objectCount;
    const uint64_t first = total * uint64_t(jobIndex) / uint64_t(jobCount);
    const uint64_t last = total * uint64_t(jobIndex + 1) / uint64_t(jobCount);
    uint64_t position = 0;
    auto consider = [&](uint32_t object)
    {
        const Box& box = data.objects[object].box;
        if (!BoxInPlanes(planes, box))
            return;
        if (useOccluders && !IsBoxVisible(buffer, box))
            return;
        if (visibility.objectCount < visibility.objectCapacity)
            visibility.objects[visibility.objectCount++] = int32_t(object);
    };
    for (int32_t i = 0; i < visibility.clusterCount && position < last; ++i)
    {
        const ClusterRecord& cluster = data.clusters[visibility.clusters[i]];
        const uint64_t end = position + cluster.objectCount;
        // The cluster's box holds its home objects: when it is out of view
        // or hidden, so are they.
        if (end > first && cluster.objectCount != 0 && BoxInPlanes(planes, cluster.box) &&
            (!useOccluders || IsBoxVisible(buffer, cluster.box)))
        {
            const uint32_t from = uint32_t(std::max(first, position) - position);
            const uint32_t to = uint32_t(std::min(last, end) - position);
            for (uint32_t k = from; k < to; ++k)
                consider(data.clusterObjects[cluster.objectStart + k]);
        }
        position = end;
    }
    if (position < last)
    {
        const uint32_t from = uint32_t(std::max(first, position) - position);
        const uint32_t to = uint32_t(last - position);
        for (uint32_t k = from; k < to; ++k)
        {
            // Like a home object, one whose clusters were all left unreached
            // is out of sight; one outside every cell is always looked at.
            const uint32_t listFrom = data.spanningClusterStart[k], listTo = data.spanningClusterStart[k + 1];
            bool reached = listFrom == listTo;
            for (uint32_t j = listFrom; j < listTo && !reached; ++j)
                reached = TestBit(work.listed, data.spanningClusters[j]);
            if (reached)
                consider(data.spanning[k]);
        }
    }
    return kStatusOK;
}

bool IsBoxVisible(const void* occlusionBuffer, const Box& box)
{
    const BufferHeader& header = *static_cast<const BufferHeader*>(occlusionBuffer);
    ScreenBox screen;
    switch (ProjectBox(header.worldToClip, box, screen))
    {
        case kProjectedBehind:
            return false;
        case kProjectedUnknown:
            return true;
        case kProjectedInFront:
            break;
    }
    if (screen.maxX < -1 || screen.minX > 1 || screen.maxY < -1 || screen.minY > 1 || screen.minDepth > 1)
        return false;
    // Clamped to the screen before the pixel conversion: the pixel positions
    // are then 0 to 128, where truncation is the floor.
    const int x0 = std::min(int(ToPixel(std::max(screen.minX, -1.0f))), kOcclusionBufferResolution - 1);
    const int x1 = std::min(int(ToPixel(std::min(screen.maxX, 1.0f))), kOcclusionBufferResolution - 1);
    const int y0 = std::min(int(ToPixel(std::max(screen.minY, -1.0f))), kOcclusionBufferResolution - 1);
    const int y1 = std::min(int(ToPixel(std::min(screen.maxY, 1.0f))), kOcclusionBufferResolution - 1);
    const float minDepth = screen.minDepth;
    const float* depths = BufferDepths(occlusionBuffer);
    // A block's or tile's value is its largest depth, so one the box covers
    // whole holds a pixel at least as far as the box, and one below the
    // box's depth hides all of it.
    const int tx0 = x0 / kTileSize, tx1 = x1 / kTileSize, ty0 = y0 / kTileSize, ty1 = y1 / kTileSize;
    const int blockSize = kTileSize * kBlockTiles;
    for (int by = y0 / blockSize; by <= y1 / blockSize; ++by)
        for (int bx = x0 / blockSize; bx <= x1 / blockSize; ++bx)
        {
            if (header.blockMax[by * kBlocks + bx] < minDepth)
                continue;
            const int btx0 = std::max(tx0, bx * kBlockTiles), btx1 = std::min(tx1, bx * kBlockTiles + kBlockTiles - 1);
            const int bty0 = std::max(ty0, by * kBlockTiles), bty1 = std::min(ty1, by * kBlockTiles + kBlockTiles - 1);
            for (int ty = bty0; ty <= bty1; ++ty)
                for (int tx = btx0; tx <= btx1; ++tx)
                {
                    if (header.tileMax[ty * kTiles + tx] < minDepth)
                        continue;
                    const int yStart = std::max(y0, ty * kTileSize);
                    const int yEnd = std::min(y1, ty * kTileSize + kTileSize - 1);
                    const int xStart = std::max(x0, tx * kTileSize);
                    const int xEnd = std::min(x1, tx * kTileSize + kTileSize - 1);
                    if (xEnd - xStart == kTileSize - 1 && yEnd - yStart == kTileSize - 1)
                        return true;
                    for (int y = yStart; y <= yEnd; ++y)
                    {
                        const float* row = depths + y * kOcclusionBufferResolution;
                        for (int x = xStart; x <= xEnd; ++x)
                            if (row[x] >= minDepth)
                                return true;
                    }
                }
        }
    return false;
}

void CombineOcclusionBuffers(void* buffer, const void* other)
{
    float* depths = BufferDepths(buffer);
    const float* otherDepths = BufferDepths(other);
    for (int i = 0; i < kOcclusionBufferResolution * kOcclusionBufferResolution; ++i)
        depths[i] = std::min(depths[i], otherDepths[i]);
    UpdateTiles(buffer);
}

bool IsLightVisible(const Query& query, const Visibility& visibility, const Box& lightBox)
{
    if (query.data == nullptr)
        return true;
    const DataSet& data = *query.data;
    for (int32_t i = 0; i < visibility.clusterCount; ++i)
    {
        const uint32_t cluster = uint32_t(visibility.clusters[i]);
        if (cluster < data.header.clusterCount && BoxesOverlap(data.clusters[cluster].box, lightBox))
            return true;
    }
    for (int32_t i = 0; i < visibility.objectCount; ++i)
    {
        const uint32_t object = uint32_t(visibility.objects[i]);
        if (object < data.header.objectCount && BoxesOverlap(data.objects[object].box, lightBox))
            return true;
    }
    // A light wholly inside clusters nobody sees lights nothing seen; one
    // reaching outside every cluster may light what the data does not hold.
    for (uint32_t i = 0; i < data.header.clusterCount; ++i)
        if (BoxContains(data.clusters[i].box, lightBox))
            return false;
    return true;
}

void InitShadowCasterBuffer(void* buffer)
{
    CasterHeader& header = *static_cast<CasterHeader*>(buffer);
    std::memset(&header, 0, sizeof header);
    header.magic = kCasterMagic;
    header.keepAll = 1;
}

Status QueryShadowCasterVisibility(const Query& query, void* casterBuffer, const Visibility& visibility,
                                   const float lightDirection[3], const float (*receiverPoints)[3],
                                   int receiverBoxCount)
{
    if (casterBuffer == nullptr)
        return kStatusBadInput;
    CasterHeader& header = *static_cast<CasterHeader*>(casterBuffer);
    InitShadowCasterBuffer(casterBuffer);
    if (query.data == nullptr || lightDirection == nullptr || (receiverBoxCount > 0 && receiverPoints == nullptr))
        return kStatusBadInput;
    header.keepAll = 0;
    for (int k = 0; k < 3; ++k)
        header.direction[k] = lightDirection[k];
    const DataSet& data = *query.data;
    for (int32_t i = 0; i < visibility.clusterCount; ++i)
        if (uint32_t(visibility.clusters[i]) < data.header.clusterCount)
            AddCasterBox(casterBuffer, data.clusters[visibility.clusters[i]].box);
    for (int32_t i = 0; i < visibility.objectCount; ++i)
        if (uint32_t(visibility.objects[i]) < data.header.objectCount)
            AddCasterBox(casterBuffer, data.objects[visibility.objects[i]].box);
    for (int i = 0; i < receiverBoxCount; ++i)
    {
        Box box;
        for (int k = 0; k < 3; ++k)
        {
            box.min[k] = std::min(receiverPoints[2 * i][k], receiverPoints[2 * i + 1][k]);
            box.max[k] = std::max(receiverPoints[2 * i][k], receiverPoints[2 * i + 1][k]);
        }
        AddCasterBox(casterBuffer, box);
    }
    return kStatusOK;
}

bool IsShadowCasterVisible(const void* casterBuffer, const Box& caster)
{
    const CasterHeader& header = *static_cast<const CasterHeader*>(casterBuffer);
    if (header.magic != kCasterMagic || header.keepAll)
        return true;
    const float* d = header.direction;
    const Box* boxes = CasterBoxes(casterBuffer);
    for (uint32_t b = 0; b < header.boxCount; ++b)
    {
        // The sweep caster + t d, t >= 0, meets box b where every axis's
        // interval of t overlaps.
        float t0 = 0.0f, t1 = FLT_MAX;
        bool hit = true;
        for (int k = 0; k < 3 && hit; ++k)
        {
            const float low = boxes[b].min[k] - caster.max[k];
            const float high = boxes[b].max[k] - caster.min[k];
            if (std::fabs(d[k]) < 1e-12f)
            {
                hit = low <= 0.0f && high >= 0.0f;
                continue;
            }
            float a = low / d[k], c = high / d[k];
            if (a > c)
                std::swap(a, c);
            t0 = std::max(t0, a);
            t1 = std::min(t1, c);
            hit = t0 <= t1;
        }
        if (hit)
            return true;
    }
    return false;
}
}  // namespace OcclusionKit
