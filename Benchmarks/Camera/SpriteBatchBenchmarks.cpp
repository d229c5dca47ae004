// 5,000 sprite renderers of one quad (4 vertices, 6 indices) drawn as one
// batched run through the device's dynamic batches, against a plain loop
// writing the same transformed vertices (position, colour, uv) and rebased
// indices into one buffer per batch of at most 2048 indices. The peer asks
// each renderer for its sprite and its tint, as a frame must (either may have
// changed since the last); the bound reads one sprite and ready tints, work
// no renderer's draw can skip, so it is a lower bound.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Renderers/SpriteRenderer.h"
#include "Runtime/Sprites/Sprite.h"

namespace
{
// Draws only count, as an API device hands them on.
class SpriteCountingDevice : public RecordingGfxDevice
{
public:
    // Adds up the index counts and draws nothing, so the timing holds the batching work and no
    // graphics driver. Only the first range of a call is counted; a call without ranges adds 0.
    void DrawBuffers(IndexBuffer*, const VertexStreamSource*, int, const DrawBuffersRange* ranges, int rangeCount,
                     VertexDeclaration*, const ChannelAssigns&) override
    {
        drawnIndices += rangeCount > 0 ? ranges[0].indexCount : 0;
    }
    uint64_t drawnIndices = 0;
};

// Entry i of entries and tints belongs to the same renderer, and all renderers share the one quad
// sprite.
struct SpriteScene
{
    Sprite* sprite = nullptr;
    std::vector<BatchEntry> entries;
    std::vector<uint32_t> tints;

    SpriteScene()
    {
        EnsureEngineClassesInitialized();
        sprite = MakeLiveObject<Sprite>();
        // Kept by an unused-asset collection another benchmark may run.
        sprite->SetHideFlags(32);
        SpriteRenderData& data = sprite->GetWritableRenderData();
        const Vector3f corners[4] = {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0)};
        for (int i = 0; i < 4; ++i)
            data.vertices.push_back({corners[i], Vector2f(float(i & 1), float(i >> 1))});
        // Two triangles share the diagonal from corner 0 to corner 2, so four vertices serve six
        // indices.
        for (uint16_t index : {0, 1, 2, 0, 2, 3})
            data.indices.push_back(index);
        const size_t count = BenchmarkDataSize(5000);
        for (size_t i = 0; i < count; ++i)
        {
            Vantu::GameObject* object = CreateGameObject("Sprite", "Transform", "SpriteRenderer", nullptr);
            SpriteRenderer* renderer =
                static_cast<SpriteRenderer*>(object->GetComponentExactClassID(ClassID(SpriteRenderer)));
            renderer->SetSprite(PPtr<Sprite>(sprite->GetInstanceID()));
            // Red cycles through 0, 0.5 and 1, so neighbours in a batch differ in tint and the
            // colour has to be written per vertex.
            renderer->SetColor(ColorRGBAf(float(i % 3) * 0.5f, 0.25f, 1.0f, 1.0f));
            BatchEntry entry;
            // Lays the sprites out in rows of 100: sprite 250 lands at x = 50, y = 2.
            entry.worldMatrix.SetTranslate(Vector3f(float(i % 100), float(i / 100), 2.0f));
            entry.renderer = renderer;
            entry.subsetIndex = 0;
            entry.transformType = 2;
            entries.push_back(entry);
            tints.push_back(renderer->GetPackedColor());
        }
    }
};

SpriteScene& GetSpriteScene()
{
    static SpriteScene scene;
    return scene;
}

ChannelAssigns SpriteChannels()
{
    ChannelAssigns channels;
    channels.Reset();
    channels.Bind(kShaderChannelVertex, 0);
    channels.Bind(kShaderChannelColor, 1);
    channels.Bind(kShaderChannelTexCoord0, 2);
    return channels;
}

void SpriteBatches_Ours(benchmark::State& state)
{
    SpriteScene& scene = GetSpriteScene();
    SpriteCountingDevice device;
    // The counting device lives on this stack frame, so the earlier device must be put back before
    // the return or the global pointer would dangle.
    GfxDevice* previous = GetGfxDevice();
    SetGfxDevice(&device);
    const ChannelAssigns channels = SpriteChannels();
    // Every quad's six indices reach the device, as the peer writes them.
    scene.entries[0].renderer->DrawBatched(scene.entries.data(), int(scene.entries.size()), true, channels);
    // Checked on one untimed run: 5,000 quads have to give 30,000 indices. After SkipWithError the
    // timed loop runs no iterations, and control still reaches the line that restores the device.
    if (device.drawnIndices != scene.entries.size() * 6)
        state.SkipWithError("the batches drew another index count than the quads hold");
    for (auto _ : state)
    {
        scene.entries[0].renderer->DrawBatched(scene.entries.data(), int(scene.entries.size()), true, channels);
        benchmark::DoNotOptimize(device.drawnIndices);
    }
    SetGfxDevice(previous);
}

void SpriteBatches_Bound(benchmark::State& state)
{
    SpriteScene& scene = GetSpriteScene();
    const SpriteRenderData& data = scene.sprite->GetRenderData();
    // Integer division gives 341 whole quads, or 2,046 indices, so no quad is split across
    // batches. 5,000 sprites make 14 full batches and a last one of 226.
    const size_t perBatch = 2048 / 6;
    // A vertex takes 24 bytes: 12 for position, 4 for the packed colour and 8 for uv. One buffer
    // of each kind is refilled for each batch, so nothing is allocated in the loop.
    std::vector<uint8_t> vertices(perBatch * 4 * 24);
    std::vector<uint16_t> indices(perBatch * 6);
    uint64_t written = 0;
    for (auto _ : state)
    {
        for (size_t first = 0; first < scene.entries.size(); first += perBatch)
        {
            const size_t last = std::min(scene.entries.size(), first + perBatch);
            uint8_t* out = vertices.data();
            uint16_t* index = indices.data();
            for (size_t e = first; e < last; ++e)
            {
                const float* m = scene.entries[e].worldMatrix.GetPtr();
                // Indices restart with each batch: the third quad's 0, 1, 2, 0, 2, 3 become 8, 9,
                // 10, 8, 10, 11. The largest, 340 * 4 + 3 = 1363, fits in 16 bits.
                const uint16_t base = uint16_t((e - first) * 4);
                for (uint16_t i : data.indices)
                    *index++ = uint16_t(i + base);
                for (const SpriteVertex& v : data.vertices)
                {
                    // Column-major affine transform with the translation in m[12] to m[14]; the
                    // bottom row is left out, as w stays 1 for these matrices.
                    const float p[3] = {m[0] * v.pos.x + m[4] * v.pos.y + m[8] * v.pos.z + m[12],
                                        m[1] * v.pos.x + m[5] * v.pos.y + m[9] * v.pos.z + m[13],
                                        m[2] * v.pos.x + m[6] * v.pos.y + m[10] * v.pos.z + m[14]};
                    std::memcpy(out, p, 12);
                    std::memcpy(out + 12, &scene.tints[e], 4);
                    std::memcpy(out + 16, &v.uv, 8);
                    out += 24;
                }
            }
            written += size_t(index - indices.data());
            // The next batch overwrites these buffers, so without this the compiler could drop the
            // writes as unused.
            benchmark::DoNotOptimize(vertices.data());
            benchmark::DoNotOptimize(indices.data());
        }
        benchmark::DoNotOptimize(written);
    }
}
void SpriteBatches_Peer(benchmark::State& state)
{
    SpriteScene& scene = GetSpriteScene();
    const size_t perBatch = 2048 / 6;
    std::vector<uint8_t> vertices(perBatch * 4 * 24);
    std::vector<uint16_t> indices(perBatch * 6);
    uint64_t written = 0;
    for (auto _ : state)
    {
        // Read once per pass and handed to each tint lookup, so the loop over the sprites does not
        // ask for it 5,000 times.
        const int colorSpace = GetShaderColorSpace();
        for (size_t first = 0; first < scene.entries.size(); first += perBatch)
        {
            const size_t last = std::min(scene.entries.size(), first + perBatch);
            uint8_t* out = vertices.data();
            uint16_t* index = indices.data();
            uint16_t base = 0;
            for (size_t e = first; e < last; ++e)
            {
                const SpriteRenderer* renderer = static_cast<const SpriteRenderer*>(scene.entries[e].renderer);
                const Sprite* sprite = renderer->GetSprite();
                // A renderer without a sprite writes nothing and takes no vertex range, which is
                // why base grows by what was written instead of following from e - first.
                if (sprite == nullptr)
                    continue;
                const SpriteRenderData& data = sprite->GetRenderData();
                const uint32_t tint = renderer->GetPackedColor(colorSpace);
                const float* m = scene.entries[e].worldMatrix.GetPtr();
                for (uint16_t i : data.indices)
                    *index++ = uint16_t(i + base);
                base = uint16_t(base + data.vertices.size());
                for (const SpriteVertex& v : data.vertices)
                {
                    const float p[3] = {m[0] * v.pos.x + m[4] * v.pos.y + m[8] * v.pos.z + m[12],
                                        m[1] * v.pos.x + m[5] * v.pos.y + m[9] * v.pos.z + m[13],
                                        m[2] * v.pos.x + m[6] * v.pos.y + m[10] * v.pos.z + m[14]};
                    std::memcpy(out, p, 12);
                    std::memcpy(out + 12, &tint, 4);
                    std::memcpy(out + 16, &v.uv, 8);
                    out += 24;
                }
            }
            written += size_t(index - indices.data());
            benchmark::DoNotOptimize(vertices.data());
            benchmark::DoNotOptimize(indices.data());
        }
        benchmark::DoNotOptimize(written);
    }
    // Each pass must write six indices per entry, so a renderer that lost its sprite shows up here
    // as a short total. The test waits until the loop ends, to keep it out of the timing; zero
    // iterations are let through, as nothing ran.
    if (state.iterations() > 0 && written != state.iterations() * scene.entries.size() * 6)
        state.SkipWithError("the peer wrote another index count than the quads hold");
}

}  // namespace

BENCHMARK(SpriteBatches_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(SpriteBatches_Peer)->Unit(benchmark::kMicrosecond);
BENCHMARK(SpriteBatches_Bound)->Unit(benchmark::kMicrosecond);
