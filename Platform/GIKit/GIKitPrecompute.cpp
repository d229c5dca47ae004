/*
 * Turns triangles with lightmap coordinates into a system's data objects, a probe set or a cube
 * map, and flattens these into file bytes. A system is rasterised into one sample per covered
 * input texel; rays from each sample then either reach the sky and count towards a cube face, or
 * hit another sample and become a form factor. Probe sets reuse the texel-to-sample maps in
 * SystemResult, so PrecomputeSystem must have filled those results first. Cube maps need only the
 * triangles. Sample indices tie everything together: the form factors, output gather, sky
 * visibility and probe rows refer to the same numbering, fixed by triangle and texel order.
 */
#include "Platform/GIKit/GIKitPrecompute.h"

#include <embree3/rtcore.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace GIKit
{
namespace Precompute
{
namespace
{
const float kPi = 3.14159265358979f;
// World-space distance a sample's ray origin is lifted along its normal. Trace starts at distance
// 0, so without the lift a ray could hit the surface it leaves.
const float kRayOffset = 1e-3f;

struct Vec3
{
    float x, y, z;
};
Vec3 Sub(const float* a, const float* b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// A zero-length vector gives +z instead of a division by zero, so a degenerate triangle still gets
// a finite normal.
Vec3 Normalize(const Vec3& v)
{
    const float l = std::sqrt(Dot(v, v));
    return l > 0 ? Vec3{v.x / l, v.y / l, v.z / l} : Vec3{0, 0, 1};
}

// Mirrors the 32 bits and scales by 2^-32, which spreads successive integers evenly over the unit
// interval: 1 gives 0.5, 2 gives 0.25, 3 gives 0.75.
float RadicalInverse2(uint32_t bits)
{
    bits = (bits << 16u) | (bits >> 16u);
    bits = ((bits & 0x55555555u) << 1u) | ((bits & 0xAAAAAAAAu) >> 1u);
    bits = ((bits & 0x33333333u) << 2u) | ((bits & 0xCCCCCCCCu) >> 2u);
    bits = ((bits & 0x0F0F0F0Fu) << 4u) | ((bits & 0xF0F0F0F0u) >> 4u);
    bits = ((bits & 0x00FF00FFu) << 8u) | ((bits & 0xFF00FF00u) >> 8u);
    return float(bits) * 2.3283064365386963e-10f;
}

// Mixes the bits, then keeps the top 24. A float holds 24 bits exactly, so the quotient by 2^24
// cannot round up to 1.
float HashToUnit(uint32_t v)
{
    v ^= v >> 16;
    v *= 0x7feb352du;
    v ^= v >> 15;
    v *= 0x846ca68bu;
    v ^= v >> 16;
    return float(v >> 8) / 16777216.0f;
}

// Flat normal from the winding: it points to the side from which the corners run
// counter-clockwise. SampleAtHit relies on this to tell front from back.
Vec3 TriangleNormal(const Triangle& t)
{
    return Normalize(Cross(Sub(t.position[1], t.position[0]), Sub(t.position[2], t.position[0])));
}

// One Embree scene over the triangles of several systems (one geometry each).
class RayScene
{
public:
    explicit RayScene(const std::vector<const SystemInput*>& systems)
    {
        // With one build thread, building the scene does not depend on how many cores the machine
        // has.
        m_Device = rtcNewDevice("threads=1");
        if (!m_Device)
            return;
        m_Scene = rtcNewScene(m_Device);
        for (const SystemInput* system : systems)
        {
            // A system without triangles is attached too. Embree numbers attached geometries from
            // 0 in order, and Trace returns that number as the index into systems, so skipping one
            // would shift all later ones.
            RTCGeometry geometry = rtcNewGeometry(m_Device, RTC_GEOMETRY_TYPE_TRIANGLE);
            const size_t count = system->triangles.size();
            // The vertex buffer keeps room for at least one triangle, so its size is never zero
            // even for an empty system.
            float* vertices =
                static_cast<float*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                            3 * sizeof(float), std::max<size_t>(3 * count, 3)));
            unsigned* indices = static_cast<unsigned*>(rtcSetNewGeometryBuffer(
                geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), count));
            for (size_t t = 0; t < count; ++t)
                for (int v = 0; v < 3; ++v)
                {
                    for (int c = 0; c < 3; ++c)
                        vertices[(3 * t + v) * 3 + c] = system->triangles[t].position[v][c];
                    // Corners are not shared between triangles: triangle t owns vertices 3t to 3t
                    // + 2. The primitive id of a hit is therefore the index into the system's
                    // triangles.
                    indices[3 * t + v] = unsigned(3 * t + v);
                }
            rtcCommitGeometry(geometry);
            rtcAttachGeometry(m_Scene, geometry);
            // The scene holds its own reference after the attach, so only the local one is dropped
            // here.
            rtcReleaseGeometry(geometry);
        }
        // Embree needs the commit before any ray is traced; geometry attached later would not be
        // seen without another one.
        rtcCommitScene(m_Scene);
    }
    ~RayScene()
    {
        // The constructor returns early when no device can be made, so either handle may still be
        // null here.
        if (m_Scene)
            rtcReleaseScene(m_Scene);
        if (m_Device)
            rtcReleaseDevice(m_Device);
    }
    bool IsValid() const { return m_Scene != nullptr; }

    // false on a miss; else the system, triangle and barycentrics.
    bool Trace(const Vec3& origin, const Vec3& direction, unsigned& system, unsigned& triangle, float& u,
               float& v) const
    {
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        RTCRayHit hit;
        hit.ray.org_x = origin.x;
        hit.ray.org_y = origin.y;
        hit.ray.org_z = origin.z;
        hit.ray.dir_x = direction.x;
        hit.ray.dir_y = direction.y;
        hit.ray.dir_z = direction.z;
        hit.ray.tnear = 0.0f;
        hit.ray.tfar = std::numeric_limits<float>::infinity();
        hit.ray.time = 0.0f;
        hit.ray.mask = 0xffffffffu;
        hit.ray.id = 0;
        hit.ray.flags = 0;
        // Embree writes the geometry id only when something is hit, so this preset value is what
        // marks a miss below.
        hit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        hit.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(m_Scene, &context, &hit);
        if (hit.hit.geomID == RTC_INVALID_GEOMETRY_ID)
            return false;
        system = hit.hit.geomID;
        triangle = hit.hit.primID;
        u = hit.hit.u;
        v = hit.hit.v;
        return true;
    }

private:
    RTCDevice m_Device = nullptr;
    RTCScene m_Scene = nullptr;
};

// The sample a ray hit, -1 for a back face or a texel without a sample.
int32_t SampleAtHit(const SystemInput& input, const SystemResult& result, unsigned triangle, float u, float v,
                    const Vec3& direction)
{
    const Triangle& t = input.triangles[triangle];
    const Vec3 n = TriangleNormal(t);
    // The normal and the ray point the same way when the surface is seen from behind. Edge-on hits
    // count as back faces too.
    if (Dot(n, direction) >= 0.0f)
        return -1;
    // Embree's u and v weigh the second and third corner; the first gets the rest. At u = v = 0
    // the lightmap position is exactly that of corner 0.
    const float w = 1.0f - u - v;
    const float tu = w * t.uv[0][0] + u * t.uv[1][0] + v * t.uv[2][0];
    const float tv = w * t.uv[0][1] + u * t.uv[1][1] + v * t.uv[2][1];
    // The clamp catches the far border: a coordinate of 1.0 at width 16 gives 16, which becomes
    // texel 15.
    const int x = std::clamp(int(tu * float(input.inputWidth)), 0, input.inputWidth - 1);
    const int y = std::clamp(int(tv * float(input.inputHeight)), 0, input.inputHeight - 1);
    const int32_t direct = result.sampleOfTexel[size_t(y) * input.inputWidth + x];
    if (direct >= 0)
        return direct;
    // Near a chart's edge the texel centre can lie outside the triangle:
    // take a covered neighbour.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= input.inputWidth || ny >= input.inputHeight)
                continue;
            const int32_t s = result.sampleOfTexel[size_t(ny) * input.inputWidth + nx];
            if (s >= 0)
                return s;
        }
    return -1;
}

// Copies the bytes into memory the block then owns, so the source may be a local. Zero length
// leaves a null pointer. Meant for a fresh block, as an earlier data pointer is overwritten and
// not freed.
void PutBlock(DataBlock& block, const void* bytes, size_t length, uint16_t wordA = 0, uint16_t wordB = 0)
{
    block.wordA = wordA;
    block.wordB = wordB;
    block.length = int32_t(length);
    block.data = nullptr;
    if (length)
    {
        block.data = Allocate(length, 16, "GIKit block");
        std::memcpy(block.data, bytes, length);
    }
}

template <class T>
T* NewObject()
{
    void* memory = Allocate(sizeof(T), 16, "GIKit object");
    return memory ? new (memory) T() : nullptr;
}

// Packs rows of uneven length into one block: rows + 1 int32 offsets, then the entries back to
// back. Rows of 2, 0 and 3 entries give offsets 0, 2, 2, 5; row i runs from offset i up to offset
// i + 1, so an empty row needs no special mark.
void PutRows(DataBlock& block, const std::vector<std::vector<RowEntry>>& rows)
{
    std::vector<uint8_t> bytes;
    std::vector<int32_t> starts(1, 0);
    size_t total = 0;
    for (const auto& row : rows)
    {
        total += row.size();
        starts.push_back(int32_t(total));
    }
    bytes.resize(starts.size() * 4 + total * sizeof(RowEntry));
    std::memcpy(bytes.data(), starts.data(), starts.size() * 4);
    size_t at = starts.size() * 4;
    for (const auto& row : rows)
    {
        // An empty vector may return a null pointer, which memcpy must not be given.
        if (!row.empty())
            std::memcpy(bytes.data() + at, row.data(), row.size() * sizeof(RowEntry));
        at += row.size() * sizeof(RowEntry);
    }
    PutBlock(block, bytes.data(), bytes.size());
}

void Append(std::vector<uint8_t>& out, const void* bytes, size_t length)
{
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    out.insert(out.end(), b, b + length);
}
}  // namespace

// The result owns its four objects, and copying is deleted so that they are destroyed once.
// Objects made before a failed precompute are released here as well.
SystemResult::~SystemResult()
{
    DestroySystemCore(core);
    DestroyInputWorkspace(workspace);
    DestroyVisibilityData(visibility);
    DestroyAlbedoWorkspace(albedo);
}

// Expects a fresh result, as the object pointers are assigned without freeing earlier ones. On
// false the result may be partly filled and is only fit to be destroyed.
bool PrecomputeSystem(const SystemInput& input, SystemResult& result)
{
    const int32_t W = input.inputWidth, H = input.inputHeight;
    // The limit of 4096 also keeps the input size within the 16-bit block words that carry it in
    // the albedo workspace.
    if (W <= 0 || H <= 0 || W > 4096 || H > 4096 || input.outputWidth <= 0 || input.outputHeight <= 0 ||
        input.raysPerSample <= 0)
        return false;
    RayScene scene({&input});
    if (!scene.IsValid())
        return false;

    // One sample per input texel whose centre a triangle covers (the first
    // triangle wins).
    std::vector<InputSample> samples;
    std::vector<int32_t> triangleOfSample;
    result.sampleOfTexel.assign(size_t(W) * H, -1);
    result.chartIds.assign(size_t(W) * H, -1);
    result.normalTexels.assign(size_t(W) * H, 0);
    std::vector<uint32_t> instanceOfTexel(size_t(W) * H, 0xffffffffu);
    for (size_t ti = 0; ti < input.triangles.size(); ++ti)
    {
        const Triangle& t = input.triangles[ti];
        const float ax = t.uv[0][0] * W, ay = t.uv[0][1] * H;
        const float bx = t.uv[1][0] * W, by = t.uv[1][1] * H;
        const float cx = t.uv[2][0] * W, cy = t.uv[2][1] * H;
        // Twice the signed area of the triangle in texels. Its sign follows the winding in the
        // lightmap, and dividing by it below makes mirrored charts work as well. Triangles without
        // lightmap area produce no samples, though rays still hit them.
        const float denominator = (by - cy) * (ax - cx) + (cx - bx) * (ay - cy);
        if (std::fabs(denominator) < 1e-12f)
            continue;
        const Vec3 normal = TriangleNormal(t);
        const float worldArea =
            0.5f * std::sqrt(Dot(Cross(Sub(t.position[1], t.position[0]), Sub(t.position[2], t.position[0])),
                                 Cross(Sub(t.position[1], t.position[0]), Sub(t.position[2], t.position[0]))));
        // World area per texel. A 2 x 2 wall mapped to 8 x 8 texels has triangles of area 2
        // covering 32 texels each, so a sample stands for 0.0625.
        const float texelArea = worldArea / (0.5f * std::fabs(denominator));
        // The bounding box is clipped to the lightmap, so coordinates outside [0, 1] cannot index
        // past the texel arrays.
        const int x0 = std::max(0, int(std::floor(std::min({ax, bx, cx}))));
        const int x1 = std::min(W - 1, int(std::ceil(std::max({ax, bx, cx}))));
        const int y0 = std::max(0, int(std::floor(std::min({ay, by, cy}))));
        const int y1 = std::min(H - 1, int(std::ceil(std::max({ay, by, cy}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
            {
                const float px = x + 0.5f, py = y + 0.5f;
                const float l0 = ((by - cy) * (px - cx) + (cx - bx) * (py - cy)) / denominator;
                const float l1 = ((cy - ay) * (px - cx) + (ax - cx) * (py - cy)) / denominator;
                const float l2 = 1.0f - l0 - l1;
                // The small tolerance keeps a texel centre on the edge between two triangles from
                // being rejected by both through rounding. When both accept it, the check below
                // keeps the first.
                const float eps = -1e-5f;
                if (l0 < eps || l1 < eps || l2 < eps)
                    continue;
                const size_t texel = size_t(y) * W + x;
                if (result.sampleOfTexel[texel] >= 0)
                    continue;
                InputSample s;
                for (int c = 0; c < 3; ++c)
                    s.position[c] = l0 * t.position[0][c] + l1 * t.position[1][c] + l2 * t.position[2][c];
                s.normal[0] = normal.x;
                s.normal[1] = normal.y;
                s.normal[2] = normal.z;
                s.area = texelArea;
                s.texel = uint32_t(texel);
                // Must run before the push_back, while the size is still the index the new sample
                // will get.
                result.sampleOfTexel[texel] = int32_t(samples.size());
                result.chartIds[texel] = t.chart;
                // Maps -1..1 to 0..255 with rounding: -1 gives 0, 0 gives 128, and 1 gives 255.5,
                // cut to 255.
                const uint32_t nx = uint32_t(normal.x * 127.5f + 127.5f + 0.5f) & 0xff;
                const uint32_t ny = uint32_t(normal.y * 127.5f + 127.5f + 0.5f) & 0xff;
                const uint32_t nz = uint32_t(normal.z * 127.5f + 127.5f + 0.5f) & 0xff;
                result.normalTexels[texel] = nx | (ny << 8) | (nz << 16) | (0xffu << 24);
                // Texels with no instance, or with one outside the hash list, keep 0xffffffff.
                if (t.instance >= 0 && size_t(t.instance) < input.instanceHashes.size())
                    instanceOfTexel[texel] = uint32_t(t.instance);
                samples.push_back(s);
                triangleOfSample.push_back(int32_t(ti));
            }
    }
    const int32_t n = int32_t(samples.size());

    // Form factors and sky visibility: cosine-weighted rays, each carrying
    // 1 / rays of the hemisphere.
    const int32_t rays = input.raysPerSample;
    const float share = 1.0f / float(rays);
    std::vector<std::vector<RowEntry>> formFactors(static_cast<size_t>(n));
    std::vector<float> visibility(size_t(n) * 6, 0.0f);
    // Dense scratch shared by all samples. Only the entries listed in touched are non-zero, and
    // they are cleared after each sample, so the work per sample follows its hits and not n.
    std::vector<float> accumulated(size_t(n), 0.0f);
    std::vector<int32_t> touched;
    for (int32_t i = 0; i < n; ++i)
    {
        const InputSample& s = samples[i];
        const Vec3 normal = {s.normal[0], s.normal[1], s.normal[2]};
        // The helper axis must not be nearly parallel to the normal, or the cross product would
        // vanish. A normal of (1, 0, 0) therefore takes the y axis.
        const Vec3 helper = std::fabs(normal.x) < 0.9f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
        const Vec3 tangent = Normalize(Cross(helper, normal));
        const Vec3 bitangent = Cross(normal, tangent);
        const Vec3 origin = {s.position[0] + normal.x * kRayOffset, s.position[1] + normal.y * kRayOffset,
                             s.position[2] + normal.z * kRayOffset};
        // Each sample turns the shared ray pattern by its own angle, so neighbours do not repeat
        // the same error. The angle depends only on the sample index, which keeps results
        // repeatable.
        const float rotation = HashToUnit(uint32_t(i) * 2654435761u + 1u);
        touched.clear();
        for (int32_t r = 0; r < rays; ++r)
        {
            const float u1 = (float(r) + 0.5f) * share;
            float u2 = RadicalInverse2(uint32_t(r)) + rotation;
            // Wraps back into [0, 1): 0.75 + 0.5 = 1.25 becomes 0.25.
            u2 -= std::floor(u2);
            // Points spread evenly over a disc and lifted to the hemisphere are cosine-weighted.
            // The cosine is thus already in the ray density, and each ray counts the same share.
            const float radius = std::sqrt(u1), phi = 2.0f * kPi * u2;
            const float lx = radius * std::cos(phi), ly = radius * std::sin(phi), lz = std::sqrt(1.0f - u1);
            const Vec3 d = Normalize({tangent.x * lx + bitangent.x * ly + normal.x * lz,
                                      tangent.y * lx + bitangent.y * ly + normal.y * lz,
                                      tangent.z * lx + bitangent.z * ly + normal.z * lz});
            unsigned system, triangle;
            float hu, hv;
            if (!scene.Trace(origin, d, system, triangle, hu, hv))
            {
                const float dir[3] = {d.x, d.y, d.z};
                visibility[6 * size_t(i) + CubeFaceOfDirection(dir)] += share;
                continue;
            }
            const int32_t j = SampleAtHit(input, result, triangle, hu, hv, d);
            // Back faces, uncovered texels and hits on the sample itself drop their share, so a
            // sample's form factors and sky visibility can sum to less than 1.
            if (j < 0 || j == i)
                continue;
            if (accumulated[j] == 0.0f)
                touched.push_back(j);
            accumulated[j] += share;
        }
        // Ascending sample order within a row, whatever order the rays found them in.
        std::sort(touched.begin(), touched.end());
        for (int32_t j : touched)
        {
            formFactors[i].push_back({j, accumulated[j]});
            accumulated[j] = 0.0f;
        }
    }

    // Output gather: each output texel averages the samples of the input
    // texels it covers.
    const int32_t ow = input.outputWidth, oh = input.outputHeight;
    std::vector<std::vector<RowEntry>> gather(size_t(ow) * oh);
    for (int32_t i = 0; i < n; ++i)
    {
        const int32_t x = int32_t(samples[i].texel % uint32_t(W)), y = int32_t(samples[i].texel / uint32_t(W));
        // Scales the input texel down to its output texel. With input width 24 and output width
        // 12, x = 5 lands on 5 * 12 / 24 = 2.
        const int32_t o = (y * oh / H) * ow + (x * ow / W);
        gather[o].push_back({i, 1.0f});
    }
    // Equal weights that sum to 1 in each row that has samples. Output texels without samples keep
    // an empty row.
    for (auto& row : gather)
        for (RowEntry& e : row)
            e.weight = 1.0f / float(row.size());

    result.core = NewObject<SystemCore>();
    result.workspace = NewObject<InputWorkspace>();
    result.albedo = NewObject<AlbedoWorkspace>();
    // A 16-byte header plus six floats, 24 bytes, per sample. The header holds the sample count in
    // its first four bytes and zeros after it.
    result.visibility = CreateVisibilityData(16 + 24 * n);
    if (!result.core || !result.workspace || !result.albedo || !result.visibility)
        return false;
    SystemCoreHeader& h = result.core->header;
    h = SystemCoreHeader{};
    h.guid = input.guid;
    h.outputWidth = ow;
    h.outputHeight = oh;
    h.inputWidth = W;
    h.inputHeight = H;
    h.environmentResolution = input.environmentResolution;
    h.sampleCount = n;
    PutRows(result.core->blocks[0], gather);
    result.workspace->guid = input.guid;
    PutBlock(result.workspace->blocks[InputWorkspace::kSampleBlock], samples.data(),
             samples.size() * sizeof(InputSample));
    PutRows(result.workspace->blocks[InputWorkspace::kFormFactorBlock], formFactors);
    uint8_t* v = result.visibility->Bytes();
    std::memset(v, 0, 16);
    std::memcpy(v, &n, 4);
    if (n)
        std::memcpy(v + 16, visibility.data(), visibility.size() * 4);
    result.albedo->guid = input.guid;
    PutBlock(result.albedo->blocks[0], instanceOfTexel.data(), instanceOfTexel.size() * 4, uint16_t(W), uint16_t(H));
    PutBlock(result.albedo->blocks[1], input.instanceHashes.data(), input.instanceHashes.size() * 16);
    return true;
}

// Each results entry must be what PrecomputeSystem made from the systems entry at the same index.
// The caller owns the returned object; null means bad arguments, no Embree scene or a failed
// allocation.
ProbeSetCore* PrecomputeProbeSet(const Guid& guid, const std::vector<std::array<float, 3>>& positions,
                                 const std::vector<const SystemInput*>& systems,
                                 const std::vector<const SystemResult*>& results, int32_t raysPerProbe,
                                 int32_t environmentResolution)
{
    if (systems.size() != results.size() || raysPerProbe <= 0)
        return nullptr;
    RayScene scene(systems);
    if (!scene.IsValid())
        return nullptr;
    const int32_t n = int32_t(positions.size());
    std::vector<float> sky(size_t(n) * 24, 0.0f);
    std::vector<std::vector<ProbeGatherEntry>> rows(static_cast<size_t>(n));
    const float share = 1.0f / float(raysPerProbe);
    // The golden angle. Turning by it from ray to ray while z falls in equal steps winds a spiral
    // that covers the sphere evenly.
    const float golden = kPi * (3.0f - std::sqrt(5.0f));
    for (int32_t p = 0; p < n; ++p)
    {
        const Vec3 origin = {positions[p][0], positions[p][1], positions[p][2]};
        std::vector<ProbeGatherEntry>& row = rows[p];
        for (int32_t r = 0; r < raysPerProbe; ++r)
        {
            // Equal steps in z cut the sphere into bands of equal area. With 512 rays, z runs from
            // about 0.998 down to -0.998.
            const float z = 1.0f - 2.0f * (float(r) + 0.5f) * share;
            const float radius = std::sqrt(std::max(0.0f, 1.0f - z * z));
            const float phi = golden * float(r);
            const Vec3 d = {radius * std::cos(phi), radius * std::sin(phi), z};
            // Four weights per ray: its plain share, then the share times twice each direction
            // component. One of 512 rays along +x gives 1/512, 2/512, 0, 0.
            const float w[4] = {share, 2.0f * d.x * share, 2.0f * d.y * share, 2.0f * d.z * share};
            unsigned system, triangle;
            float hu, hv;
            if (!scene.Trace(origin, d, system, triangle, hu, hv))
            {
                const float dir[3] = {d.x, d.y, d.z};
                // Laid out by probe, then face, then weight. Face 2 of probe 1 starts at (1 * 6 +
                // 2) * 4 = 32.
                float* face = &sky[(size_t(p) * 6 + CubeFaceOfDirection(dir)) * 4];
                for (int k = 0; k < 4; ++k)
                    face[k] += w[k];
                continue;
            }
            const int32_t sample = SampleAtHit(*systems[system], *results[system], triangle, hu, hv, d);
            if (sample < 0)
                continue;
            // Rays that reach the same sample add to one entry, so a system and sample pair occurs
            // once per row. The row is not sorted until all rays are done, hence the linear
            // search.
            auto it = std::find_if(row.begin(), row.end(),
                                   [&](const ProbeGatherEntry& e)
                                   { return e.system == int32_t(system) && e.sample == sample; });
            if (it == row.end())
            {
                row.push_back({int32_t(system), sample, {0, 0, 0, 0}});
                // push_back may move the row's storage, so the iterator is taken anew.
                it = row.end() - 1;
            }
            for (int k = 0; k < 4; ++k)
                it->weights[k] += w[k];
        }
        // Puts a row's entries for one system next to each other, with samples ascending inside
        // it.
        std::sort(row.begin(), row.end(),
                  [](const ProbeGatherEntry& a, const ProbeGatherEntry& b)
                  { return a.system != b.system ? a.system < b.system : a.sample < b.sample; });
    }
    ProbeSetCore* core = NewObject<ProbeSetCore>();
    if (!core)
        return nullptr;
    core->header = ProbeSetCoreHeader{};
    core->header.guid = guid;
    core->header.probeCount = n;
    core->header.environmentResolution = environmentResolution;
    PutBlock(core->blocks[0], positions.data(), size_t(n) * 12);
    PutBlock(core->blocks[1], sky.data(), sky.size() * 4);
    // The same offset scheme as PutRows, but with offsets and entries in separate blocks: probe p
    // owns the entries from starts[p] up to starts[p + 1].
    std::vector<int32_t> starts(1, 0);
    std::vector<ProbeGatherEntry> entries;
    for (const auto& row : rows)
    {
        entries.insert(entries.end(), row.begin(), row.end());
        starts.push_back(int32_t(entries.size()));
    }
    PutBlock(core->blocks[2], starts.data(), starts.size() * 4);
    PutBlock(core->blocks[3], entries.data(), entries.size() * sizeof(ProbeGatherEntry));
    // The system number in each gather entry indexes this list, so it must keep the order of
    // systems.
    std::vector<Guid> guids;
    for (const SystemInput* system : systems)
        guids.push_back(system->guid);
    PutBlock(core->blocks[4], guids.data(), guids.size() * 16);
    return core;
}

// Stores 1 for a texel whose ray leaves the scene and 0 for one that hits geometry. Unlike for
// probes and samples, it does not matter which side of a triangle is hit. The caller owns the
// result.
CubeMapCore* PrecomputeCubeMap(const Guid& guid, const float position[3], int32_t faceResolution,
                               const std::vector<const SystemInput*>& systems, int32_t environmentResolution)
{
    if (faceResolution <= 0 || faceResolution > 1024)
        return nullptr;
    RayScene scene(systems);
    if (!scene.IsValid())
        return nullptr;
    std::vector<float> visibility(size_t(6) * faceResolution * faceResolution, 0.0f);
    const Vec3 origin = {position[0], position[1], position[2]};
    for (int f = 0; f < 6; ++f)
        for (int y = 0; y < faceResolution; ++y)
            for (int x = 0; x < faceResolution; ++x)
            {
                float d[3];
                CubeFaceTexelDirection(f, x, y, faceResolution, d);
                unsigned system, triangle;
                float hu, hv;
                // Faces follow one another, each row by row. At resolution 4, face 1, y = 2, x = 3
                // is entry (1 * 4 + 2) * 4 + 3 = 27.
                visibility[(size_t(f) * faceResolution + y) * faceResolution + x] =
                    scene.Trace(origin, {d[0], d[1], d[2]}, system, triangle, hu, hv) ? 0.0f : 1.0f;
            }
    CubeMapCore* core = NewObject<CubeMapCore>();
    if (!core)
        return nullptr;
    core->header = CubeMapCoreHeader{};
    core->header.guid = guid;
    core->header.faceResolution = faceResolution;
    core->header.environmentResolution = environmentResolution;
    PutBlock(core->blocks[0], visibility.data(), visibility.size() * 4);
    return core;
}

// Appends to out without clearing it. Values go out in the machine's byte order and without
// padding between blocks, each of which takes 8 bytes plus its data.
void WriteContainer(const void* header, size_t headerBytes, const DataBlock* blocks, int blockCount,
                    std::vector<uint8_t>& out)
{
    const uint32_t magic = kDataFileMagic, version = kDataFileVersion;
    Append(out, &magic, 4);
    Append(out, &version, 4);
    Append(out, header, headerBytes);
    for (int b = 0; b < blockCount; ++b)
    {
        Append(out, &blocks[b].wordA, 2);
        Append(out, &blocks[b].wordB, 2);
        // A block without data is written with length 0, whatever its length field says, so the
        // file never announces bytes that do not follow.
        const int32_t length = blocks[b].data ? blocks[b].length : 0;
        Append(out, &length, 4);
        if (length > 0)
            Append(out, blocks[b].data, size_t(length));
    }
}

// The header is the kHeaderBytes bytes that start at the guid, so the member layout from there on
// is part of the file format.
void WriteInputWorkspace(const InputWorkspace& object, std::vector<uint8_t>& out)
{
    WriteContainer(&object.guid, InputWorkspace::kHeaderBytes, object.blocks, InputWorkspace::kBlockCount, out);
}

void WriteSystemCore(const SystemCore& object, std::vector<uint8_t>& out)
{
    WriteContainer(&object.header, SystemCore::kHeaderBytes, object.blocks, SystemCore::kBlockCount, out);
}

void WriteAlbedoWorkspace(const AlbedoWorkspace& object, std::vector<uint8_t>& out)
{
    WriteContainer(&object.guid, AlbedoWorkspace::kHeaderBytes, object.blocks, AlbedoWorkspace::kBlockCount, out);
}

void WriteProbeSetCore(const ProbeSetCore& object, std::vector<uint8_t>& out)
{
    WriteContainer(&object.header, ProbeSetCore::kHeaderBytes, object.blocks, ProbeSetCore::kBlockCount, out);
}

// No container here: only a uint32 length and the raw bytes, without magic or version.
void WriteVisibilityData(const VisibilityData& object, std::vector<uint8_t>& out)
{
    const uint32_t length = uint32_t(object.length);
    Append(out, &length, 4);
    Append(out, object.Bytes(), length);
}

// A width or height of zero or less writes just the two sizes, and texels is not read. A 24 x 16
// texture takes 8 + 1536 bytes.
void WriteNormalTexture(int32_t width, int32_t height, const uint32_t* texels, std::vector<uint8_t>& out)
{
    Append(out, &width, 4);
    Append(out, &height, 4);
    if (width > 0 && height > 0)
        Append(out, texels, size_t(width) * size_t(height) * 4);
}

// Same layout as the normal texture, with signed ids, so texels without a chart are stored as -1.
void WriteChartMap(int32_t width, int32_t height, const int32_t* ids, std::vector<uint8_t>& out)
{
    Append(out, &width, 4);
    Append(out, &height, 4);
    if (width > 0 && height > 0)
        Append(out, ids, size_t(width) * size_t(height) * 4);
}
}  // namespace Precompute
}  // namespace GIKit
