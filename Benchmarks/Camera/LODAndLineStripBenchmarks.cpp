// The LOD group manager's per-camera selection over 20,000 records of three
// levels with cross-fades, against a plain loop doing the same distance and
// threshold walk, from the same camera position, over its own packed records
// into byte and float arrays; and the ribbon builder writing 100,000 points
// into a dynamic-buffer chunk, against a straightforward glm loop building
// the same ribbon into a vector.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "Runtime/Renderers/LineStripBuilder.h"

namespace
{
// Two pairs of benchmarks, each pair reading one data set that is built on first use. For level
// selection the peer's records take their limits from the manager's own records, and both sides
// write the same mask and fade arrays. For the ribbon both sides start from the same points, view
// matrix, widths and colours; one writes into a chunk of the device's dynamic buffer, the other
// into a vector allocated before the clock runs. Settings written out on both sides, such as the
// field of view, must be changed together.
const float kLODBenchHeights[3] = {0.6f, 0.3f, 0.1f};
// Both sides measure from the same camera position.
const Vector3f kLODBenchCamera(0.25f, -0.5f, 0.125f);

Vector3f LODBenchPoint(size_t i)
{
    // Spread so that every level, the cross-fade zones and the culled range
    // all come up.
    const float distance = 0.5f + float(i % 997) * 0.02f;
    // The factors 0.6 and 0.8 form a unit vector, so distance is the true length in the xz plane:
    // record 0 lies at (0.3, 0, 0.4), 0.5 from the origin. The largest distance is 20.42.
    return Vector3f(distance * 0.6f, float(i % 7) * 0.1f, distance * 0.8f);
}

// The manager's records and the peer's own packed copy of the same data.
struct LODBenchData
{
    struct PeerRecord
    {
        float x, y, z;
        float cullSquared;
        float thresholds[3];
        float zones[3];
    };
    LODGroupManager manager{kMemRenderer};
    std::vector<PeerRecord> peer;
    std::vector<uint8_t> masks;
    std::vector<float> fades;

    LODBenchData()
    {
        std::vector<LOD> levels(3);
        for (int i = 0; i < 3; ++i)
        {
            levels[size_t(i)].screenRelativeHeight = kLODBenchHeights[i];
            levels[size_t(i)].fadeMode = 2;
            levels[size_t(i)].fadeTransitionWidth = 0.25f;
        }
        const size_t count = BenchmarkDataSize(20000);
        manager.ReserveLODGroupRecords(count + 1);
        for (size_t i = 0; i < count; ++i)
        {
            const Vector3f point = LODBenchPoint(i);
            const float size = 1.0f + float(i % 3) * 0.5f;
            const int32_t index = manager.InsertRecord(nullptr, levels.data(), 3, point, size);
            // Copying the manager's derived limits, instead of working them out again, makes both
            // walks compare against identical numbers. The reference is used only until the next
            // insert.
            const LODGroupRecord& record = manager.GetRecord(index);
            PeerRecord copy;
            copy.x = point.x;
            copy.y = point.y;
            copy.z = point.z;
            copy.cullSquared = record.cullDistanceSquared;
            for (int l = 0; l < 3; ++l)
            {
                copy.thresholds[l] = record.thresholds[l];
                copy.zones[l] = record.fadeParameters[l];
            }
            peer.push_back(copy);
        }
        // One element more than there are records; the peer starts at element 1 and leaves element
        // 0 alone.
        masks.resize(count + 1);
        fades.resize(count + 1);
    }
};

LODBenchData& GetLODBenchData()
{
    static LODBenchData* data = new LODBenchData();
    return *data;
}

void ComputeLODs_Ours(benchmark::State& state)
{
    LODBenchData& data = GetLODBenchData();
    CameraLODParameters camera;
    // The peer writes the same 60 degrees into its own tangent.
    camera.fieldOfView = 60.0f;
    camera.position = kLODBenchCamera;
    for (auto _ : state)
    {
        data.manager.ComputeLODs(camera, data.masks.data(), data.fades.data());
        benchmark::DoNotOptimize(data.masks.data());
        benchmark::DoNotOptimize(data.fades.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(data.peer.size()));
}
BENCHMARK(ComputeLODs_Ours);

// The same selection as a user would write it: squared distance, the level
// walk, the cross-fade test, into a byte and a float per record.
void ComputeLODs_Peer(benchmark::State& state)
{
    LODBenchData& data = GetLODBenchData();
    // Dividing by 360 instead of 180 halves the angle, so c is 2 * tan(30 degrees), about 1.155,
    // and its square about 1.333. A record 3 units away gets a squared distance of 9 * 1.333 = 12.
    const float c = 2.0f * std::tan(60.0f * 3.1415927f / 360.0f);
    const float cSquared = c * c;
    const float cameraX = kLODBenchCamera.x, cameraY = kLODBenchCamera.y, cameraZ = kLODBenchCamera.z;
    for (auto _ : state)
    {
        uint8_t* masks = data.masks.data() + 1;
        float* fades = data.fades.data() + 1;
        const size_t count = data.peer.size();
        for (size_t r = 0; r < count; ++r)
        {
            const LODBenchData::PeerRecord& record = data.peer[r];
            const float dx = record.x - cameraX, dy = record.y - cameraY, dz = record.z - cameraZ;
            const float dSquared = (dx * dx + dy * dy + dz * dz) * cSquared;
            uint8_t mask = 0;
            float fade = 0.0f;
            // A record beyond its cull distance keeps mask 0 and fade 0, which are still written
            // below so that no result of an earlier pass remains.
            if (dSquared <= record.cullSquared)
            {
                for (int level = 0; level < 3; ++level)
                {
                    const float threshold = record.thresholds[level];
                    // Squares are compared so that the root is taken only for a record that has
                    // found its level. The first threshold beyond the distance wins and ends the
                    // walk.
                    if (dSquared < threshold * threshold)
                    {
                        const float distance = std::sqrt(dSquared);
                        const uint8_t bit = uint8_t(1u << level);
                        // With threshold 4, zone 1 and distance 3.5, the remaining 0.5 is inside
                        // the zone: level 0 gives mask 3, itself and the next level, with fade
                        // 0.5. A zone of 0 never passes this test, so the division below cannot be
                        // by zero.
                        if (record.zones[level] > threshold - distance)
                        {
                            mask = uint8_t(bit | bit << 1);
                            fade = (threshold - distance) / record.zones[level];
                        }
                        else
                            mask = bit;
                        break;
                    }
                }
            }
            masks[r] = mask;
            fades[r] = fade;
        }
        benchmark::DoNotOptimize(data.masks.data());
        benchmark::DoNotOptimize(data.fades.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(data.peer.size()));
}
BENCHMARK(ComputeLODs_Peer);

struct StripBenchData
{
    std::vector<Vector3f> points;
    Matrix4x4f view;
    RecordingGfxDevice device{kGfxRendererOpenGLES30, 2};

    StripBenchData()
    {
        const size_t count = BenchmarkDataSize(100000);
        for (size_t i = 0; i < count; ++i)
        {
            // A helix of radius 10 around x = 0, z = 20. Each step turns 0.01 radians, so
            // neighbouring points lie about 0.1 apart.
            const float t = float(i) * 0.01f;
            points.push_back(Vector3f(std::cos(t) * 10.0f, float(i) * 0.001f, std::sin(t) * 10.0f + 20.0f));
        }
        // The quaternion holds the sine and cosine of 0.1, a turn of 0.2 radians about the y axis.
        view.SetTRInverse(Vector3f(1.0f, 2.0f, -3.0f), Quaternionf(0.0f, 0.0998334f, 0.0f, 0.9950042f));
    }
};

StripBenchData& GetStripBenchData()
{
    static StripBenchData* data = new StripBenchData();
    return *data;
}

void BuildLineStrip_Ours(benchmark::State& state)
{
    StripBenchData& data = GetStripBenchData();
    DynamicVBO& vbo = data.device.GetDynamicVBO();
    // Two vertices per point form the strip without indices. At 100,000 points that is 200,000
    // vertices, more than a 16-bit index could reach.
    const uint32_t vertexCount = uint32_t(data.points.size() * 2);
    LineParameters params;
    params.startColor = ColorRGBA32(255, 0, 0, 255);
    params.endColor = ColorRGBA32(0, 64, 255, 128);
    params.startWidth = 0.5f;
    params.endWidth = 0.1f;
    params.viewMatrix = data.view;
    for (auto _ : state)
    {
        void* vertices = nullptr;
        uint16_t* indices = nullptr;
        // Taken and released in every iteration, so the buffer's own cost is part of the time.
        // After SkipWithError the loop has to be left by hand, hence the break.
        if (!vbo.GetChunk(sizeof(LineVertex), vertexCount, 0, kPrimitiveTriangleStrip, &vertices, &indices))
        {
            state.SkipWithError("no chunk");
            break;
        }
        // Fresh for each iteration, so bounds from the previous ribbon cannot carry over.
        MinMaxAABB bounds;
        params.output = static_cast<LineVertex*>(vertices);
        params.bounds = &bounds;
        BuildLineStrip(params, data.points.data(), int(data.points.size()));
        vbo.ReleaseChunk(vertexCount, 0);
        benchmark::DoNotOptimize(bounds);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(data.points.size()));
}
BENCHMARK(BuildLineStrip_Ours);

// The ribbon with glm: each point into camera space, the side vector across
// the screen, the interpolated width and colour, two vertices into a vector,
// and the world bounds.
void BuildLineStrip_Peer(benchmark::State& state)
{
    struct PeerVertex
    {
        glm::vec3 position;
        uint32_t color;
        glm::vec2 uv;
    };
    StripBenchData& data = GetStripBenchData();
    const glm::mat4 view = glm::make_mat4(data.view.GetPtr());
    const glm::vec4 startColor(1.0f, 0.0f, 0.0f, 1.0f), endColor(0.0f, 64.0f / 255.0f, 1.0f, 128.0f / 255.0f);
    const float startWidth = 0.5f, endWidth = 0.1f;
    const size_t count = data.points.size();
    std::vector<PeerVertex> vertices(count * 2);
    // Relies on Vector3f being three tightly packed floats, the layout of glm::vec3.
    const glm::vec3* points = reinterpret_cast<const glm::vec3*>(data.points.data());
    for (auto _ : state)
    {
        // Starting inverted, the bounds take the first point as both minimum and maximum.
        glm::vec3 low(INFINITY), high(-INFINITY);
        glm::vec3 current = glm::vec3(view * glm::vec4(points[0], 1.0f));
        glm::vec3 direction(0.0f);
        for (size_t i = 0; i < count; ++i)
        {
            // The last point has no successor, so direction keeps the value of the segment before
            // it and the ribbon's end does not twist.
            glm::vec3 next = current;
            if (i + 1 < count)
            {
                next = glm::vec3(view * glm::vec4(points[i + 1], 1.0f));
                direction = current - next;
            }
            // The x and y of current cross direction, with the eye at the origin. For a point at
            // (0, 0, -5) and direction (-1, 0, 0) this is (0, 5): a horizontal segment widens
            // vertically.
            glm::vec2 side(current.y * direction.z - current.z * direction.y,
                           current.z * direction.x - current.x * direction.z);
            const float length = glm::dot(side, side);
            // A segment that runs straight along the line of sight has no side vector. It stays
            // zero, and both vertices fall on the point.
            if (length != 0.0f)
                side *= 1.0f / std::sqrt(length);
            // Runs from 0 to exactly 1, which needs at least two points. Halfway along, the width
            // is 0.3 and each side moves by 0.15.
            const float t = float(i) / float(count - 1);
            const glm::vec2 offset = side * (glm::mix(startWidth, endWidth, t) * 0.5f);
            // Conversion to integer truncates, so the added 0.5 rounds to nearest. The clamp keeps
            // each channel at 255.5 or less, so it fits its byte.
            const glm::vec4 color = glm::clamp(glm::mix(startColor, endColor, t), 0.0f, 1.0f) * 255.0f + 0.5f;
            const uint32_t packed =
                uint32_t(color.r) | uint32_t(color.g) << 8 | uint32_t(color.b) << 16 | uint32_t(color.a) << 24;
            vertices[i * 2] = {glm::vec3(current.x - offset.x, current.y - offset.y, current.z), packed,
                               glm::vec2(t, 1.0f)};
            vertices[i * 2 + 1] = {glm::vec3(current.x + offset.x, current.y + offset.y, current.z), packed,
                                   glm::vec2(t, 0.0f)};
            // Uses the untransformed points, so the bounds are in world space and leave out the
            // ribbon's width.
            low = glm::min(low, points[i]);
            high = glm::max(high, points[i]);
            // Handing the transformed point on means each point goes through the view matrix once.
            current = next;
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(low);
        benchmark::DoNotOptimize(high);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}
BENCHMARK(BuildLineStrip_Peer);
}  // namespace
