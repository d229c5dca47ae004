// The threaded device's costs on the main thread: recording small commands,
// a frame of draws handed to the render thread, and a large texture upload
// streamed through the ring, each against a lower bound (a copy of the same
// bytes, or the same frame on a device that does nothing). And whole OpenGL
// ES frames in wall time: through the render thread against the same frames
// drawn on one thread by the device itself.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Benchmarks/GfxDevice/GlesBenchmarkContext.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Jobs/CommandStreamBuffer.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

// Mesa is not instrumented for ThreadSanitizer: handing its context between
// two threads reads as a race there, so the OpenGL ES pair is left out.
#if defined(__SANITIZE_THREAD__)
#define THREADED_GLES_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define THREADED_GLES_UNDER_TSAN 1
#endif
#endif

namespace
{
// A device that does no work per call, as cheap as a real device could be.
class QuietDevice : public RecordingGfxDevice
{
public:
    void SetWorldMatrix(const float m[16]) override { std::memcpy(world, m, sizeof(world)); }
    void DrawBuffers(IndexBuffer*, const VertexStreamSource*, int, const DrawBuffersRange* ranges, int rangeCount,
                     VertexDeclaration*, const ChannelAssigns&) override
    {
        drawnIndices += rangeCount > 0 ? ranges[0].indexCount : 0;
    }
    void DrawNullGeometry(int, int vertexCount, int) override { drawnIndices += (uint64_t)vertexCount; }
    void UploadTexture2D(TextureID, int, const uint8_t* data, int size, int, int, int, int, uint32_t, int, int) override
    {
        uploaded += size > 0 ? data[size - 1] : 0;
    }
    // The same touch for data that streams in: the last byte of each piece.
    void UploadTexture2DStreamed(TextureID, int, GfxStreamedData& data, int, int, int, int, int, uint32_t, int,
                                 int) override
    {
        size_t size = 0;
        while (const uint8_t* piece = data.NextPiece(size))
            uploaded += piece[size - 1];
    }
    uint64_t drawnIndices = 0;
    uint64_t uploaded = 0;
};

GfxDevice* MakeQuietDevice()
{
    return VANTU_NEW(QuietDevice, kMemGfxDevice);
}

const GfxRenderer kBenchKind = kGfxRendererMetal;

GfxDeviceClient* MakeClient(int flags)
{
    SetRealGfxDeviceFactory(kBenchKind, MakeQuietDevice);
    GfxDeviceClient* client = static_cast<GfxDeviceClient*>(CreateClientGfxDevice(kBenchKind, flags));
    SetGfxDevice(client);
    return client;
}

void DestroyClient(GfxDeviceClient* client)
{
    SetGfxDevice(nullptr);
    VANTU_DELETE(client, kMemGfxDevice);
    SetRealGfxDeviceFactory(kBenchKind, nullptr);
    SetGfxThreadingMode(0);
}

const float kWorld[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 2, 1, 1};
// What a recording takes for a world matrix and a draw of null geometry: the
// affine matrix's id and its gap to the twelve 8-aligned values, then the
// draw's id and its record.
const size_t kRecordedPairBytes = 8 + 48 + 4 + 12;

// A world matrix and a draw per object, recorded into a display list's
// growable stream (grown once, then reused).
void RecordCommands_Ours(benchmark::State& state)
{
    const uint64_t pairs = BenchmarkDataSize(500000);
    GfxDeviceClient* client = MakeClient(kGfxCreateRecordingOnly);
    client->BeginRecording();
    CommandStreamBuffer& stream = *client->GetCommandQueue();
    // A context's buffer keeps its size from recording to recording; the
    // stream grows in small steps, so the first recording is left out.
    stream.GetWriteDataPointer((uint32_t)(pairs * kRecordedPairBytes), 4);
    for (auto _ : state)
    {
        stream.Reset();
        for (uint64_t i = 0; i < pairs; ++i)
        {
            client->SetWorldMatrix(kWorld);
            client->DrawNullGeometry(kPrimitiveTriangles, 36, 1);
        }
        benchmark::DoNotOptimize(stream.GetBuffer());
    }
    // The bound copies as many bytes as were recorded.
    if (stream.GetCurrentSize() != pairs * kRecordedPairBytes)
        state.SkipWithError("the recording's size is not the bound's");
    state.SetBytesProcessed((int64_t)(state.iterations() * stream.GetCurrentSize()));
    GfxDisplayList* list = nullptr;
    stream.Reset();
    client->EndRecording(&list, nullptr);
    if (list != nullptr)
        list->Release(kMemGfxThread);
    DestroyClient(client);
}

// The same bytes copied in one go.
void RecordCommands_Bound(benchmark::State& state)
{
    const uint64_t pairs = BenchmarkDataSize(500000);
    const size_t bytes = (size_t)pairs * kRecordedPairBytes;
    std::vector<uint8_t> source(bytes, 1), target(bytes);
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * bytes));
}

// A frame's main-thread time: 5,000 draws with their matrices.
void FrameDraws(GfxDevice& device, VertexBuffer* vertices, IndexBuffer* indices, VertexDeclaration* declaration)
{
    VertexStreamSource stream = {vertices, 12};
    DrawBuffersRange range;
    range.indexCount = 36;
    range.vertexCount = 24;
    device.BeginFrame();
    for (int i = 0; i < 5000; ++i)
    {
        device.SetWorldMatrix(kWorld);
        device.DrawBuffers(indices, &stream, 1, &range, 1, declaration, ChannelAssigns());
    }
    device.EndFrame();
    device.PresentFrame();
}

void ThreadedFrame_Ours(benchmark::State& state)
{
    GfxDeviceClient* client = MakeClient(kGfxCreateRenderThread);
    VertexBuffer* vertices = client->CreateVertexBuffer();
    IndexBuffer* indices = client->CreateIndexBuffer();
    VertexChannelLayout layout = {};
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    VertexDeclaration* declaration = client->GetVertexDeclaration(&layout);
    for (auto _ : state)
        FrameDraws(*client, vertices, indices, declaration);
    client->DeleteIndexBuffer(indices);
    client->DeleteVertexBuffer(vertices);
    client->FinishRendering();
    DestroyClient(client);
}

// The same frame on the device directly, on this thread.
void ThreadedFrame_Bound(benchmark::State& state)
{
    QuietDevice device;
    VertexBuffer* vertices = device.CreateVertexBuffer();
    IndexBuffer* indices = device.CreateIndexBuffer();
    for (auto _ : state)
        FrameDraws(device, vertices, indices, nullptr);
    device.DeleteIndexBuffer(indices);
    device.DeleteVertexBuffer(vertices);
}

#if !defined(THREADED_GLES_UNDER_TSAN)
// Whole frames of a game on the OpenGL ES device, in wall time, in steady
// state: the update of 5,000 simulated objects (a few steps of a damped
// spring each, then the object's world matrix), then their draws, the end of
// the frame and its present. Through the client the draws run on the render
// thread while the main thread updates the next frame; on one thread the
// device draws them itself. The present waits for the frame's rendering to
// finish, as a swap with one frame in flight does; the client moves the one
// EGL context between the threads the way the player's shell does. The
// update is of the same order as the frame's rendering on this renderer.
const int kGameObjects = 5000;
const int kSpringSteps = 128;

struct GameObject
{
    float position[3];
    float velocity[3];
    float angle, spin;
    float world[16];
};

std::vector<GameObject> MakeGameObjects()
{
    std::vector<GameObject> objects(kGameObjects);
    for (int i = 0; i < kGameObjects; ++i)
    {
        GameObject& object = objects[(size_t)i];
        for (int a = 0; a < 3; ++a)
        {
            object.position[a] = (float)((i * 7 + a * 3) % 11) * 0.1f - 0.5f;
            object.velocity[a] = 0.0f;
        }
        object.angle = 0.0f;
        object.spin = (float)(i % 13) * 0.05f;
        std::memcpy(object.world, kWorld, sizeof(object.world));
    }
    return objects;
}

void UpdateGameObjects(std::vector<GameObject>& objects)
{
    const float dt = 1.0f / (60.0f * kSpringSteps), stiffness = 40.0f, damping = 0.5f;
    for (GameObject& object : objects)
    {
        for (int step = 0; step < kSpringSteps; ++step)
        {
            for (int a = 0; a < 3; ++a)
            {
                const float acceleration = -stiffness * object.position[a] - damping * object.velocity[a];
                object.velocity[a] += acceleration * dt;
                object.position[a] += object.velocity[a] * dt;
            }
            object.angle += object.spin * dt;
        }
        // Kept moving: a spring that has come to rest is pushed again.
        if (std::fabs(object.velocity[0]) + std::fabs(object.position[0]) < 1e-3f)
            object.position[0] = 0.5f;
        const float c = std::cos(object.angle), s = std::sin(object.angle);
        const float world[16] = {
            c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, object.position[0], object.position[1], object.position[2], 1};
        std::memcpy(object.world, world, sizeof(world));
    }
}

// The render thread takes the shared context over from the main thread.
bool MakeHandedOverContextCurrent()
{
    return VantuTesting::MakeHeadlessGlesContextCurrent();
}
// The surfaceless pbuffer has nothing to show: the present waits for the
// frame's rendering instead, on whichever thread presents.
void FinishFramePresented(GfxDevice&)
{
    gGles.glFinish();
}
GLESContextCallbacks kHandOverCallbacks = {nullptr, MakeHandedOverContextCurrent, VantuTesting::ClearCurrentGlesContext,
                                           FinishFramePresented};
GLESContextCallbacks kOneThreadCallbacks = {nullptr, nullptr, nullptr, FinishFramePresented};

GfxDevice* MakeGlesDevice()
{
    return CreateGfxDeviceGLES30();
}

// A cube's worth of vertices and indices, and the declaration that reads them.
struct GlesFrameBuffers
{
    VertexBuffer* vertices;
    IndexBuffer* indices;
    VertexDeclaration* declaration;

    explicit GlesFrameBuffers(GfxDevice& device)
    {
        float positions[24 * 3];
        for (int i = 0; i < 24 * 3; ++i)
            positions[i] = (float)(i % 7) * 0.1f;
        uint16_t triangles[36];
        for (int i = 0; i < 36; ++i)
            triangles[i] = (uint16_t)(i % 24);
        vertices = device.CreateVertexBuffer();
        device.UpdateVertexBuffer(vertices, 0, 0, sizeof(positions), positions, 0);
        indices = device.CreateIndexBuffer();
        device.UpdateIndexBuffer(indices, 0, 0, sizeof(triangles), triangles, 0);
        VertexChannelLayout layout = {};
        layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
        declaration = device.GetVertexDeclaration(&layout);
    }
    void Delete(GfxDevice& device)
    {
        device.DeleteIndexBuffer(indices);
        device.DeleteVertexBuffer(vertices);
    }
};

void GameFrame(GfxDevice& device, std::vector<GameObject>& objects, const GlesFrameBuffers& buffers)
{
    UpdateGameObjects(objects);
    VertexStreamSource stream = {buffers.vertices, 12};
    DrawBuffersRange range;
    range.indexCount = 36;
    range.vertexCount = 24;
    const ChannelAssigns channels;
    device.BeginFrame();
    for (const GameObject& object : objects)
    {
        device.SetWorldMatrix(object.world);
        device.DrawBuffers(buffers.indices, &stream, 1, &range, 1, buffers.declaration, channels);
    }
    device.EndFrame();
    device.PresentFrame();
}

void TimeGameFrames(benchmark::State& state, GfxDevice& device, const GlesFrameBuffers& buffers)
{
    std::vector<GameObject> objects = MakeGameObjects();
    // Into steady state first: programs linked, one frame in flight.
    for (int i = 0; i < 3; ++i)
        GameFrame(device, objects, buffers);
    for (auto _ : state)
        GameFrame(device, objects, buffers);
    state.SetItemsProcessed((int64_t)state.iterations() * kGameObjects);
}

void ThreadedGlesFrame_Ours(benchmark::State& state)
{
    if (!MakeGlesContext())
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    GLESContextCallbacks* previous = GetModuleInterface<GLESContextCallbacks>();
    SetModuleInterface<GLESContextCallbacks>(&kHandOverCallbacks);
    SetRealGfxDeviceFactory(kGfxRendererOpenGLES30, MakeGlesDevice);
    GfxDeviceClient* client =
        static_cast<GfxDeviceClient*>(CreateClientGfxDevice(kGfxRendererOpenGLES30, kGfxCreateRenderThread));
    if (client == nullptr)
    {
        SetRealGfxDeviceFactory(kGfxRendererOpenGLES30, nullptr);
        SetModuleInterface<GLESContextCallbacks>(previous);
        MakeHandedOverContextCurrent();
        state.SkipWithError("no threaded OpenGL ES device");
        return;
    }
    SetGfxDevice(client);
    GlesFrameBuffers buffers(*client);
    TimeGameFrames(state, *client, buffers);
    buffers.Delete(*client);
    client->FinishRendering();
    // The context comes back to this thread before the render thread ends,
    // so the device is destroyed, and later benchmarks draw, with it current.
    client->AcquireThreadOwnership();
    DestroyClient(client);
    SetRealGfxDeviceFactory(kGfxRendererOpenGLES30, nullptr);
    SetModuleInterface<GLESContextCallbacks>(previous);
}

void ThreadedGlesFrame_Peer(benchmark::State& state)
{
    if (!MakeGlesContext())
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    GLESContextCallbacks* previous = GetModuleInterface<GLESContextCallbacks>();
    SetModuleInterface<GLESContextCallbacks>(&kOneThreadCallbacks);
    GfxDeviceGLES30* device = CreateGfxDeviceGLES30();
    GlesFrameBuffers buffers(*device);
    TimeGameFrames(state, *device, buffers);
    buffers.Delete(*device);
    device->FinishRendering();
    VANTU_DELETE(device, kMemGfxDevice);
    SetModuleInterface<GLESContextCallbacks>(previous);
}

#endif

// 64 MiB of texture data through the ring in 4 KiB chunks, until the render
// thread has handed it to the device.
void StreamedUpload_Ours(benchmark::State& state)
{
    const size_t size = (size_t)BenchmarkDataSize(64ull << 20);
    std::vector<uint8_t> data(size, 3);
    GfxDeviceClient* client = MakeClient(kGfxCreateRenderThread);
    for (auto _ : state)
    {
        client->UploadTexture2D(1, 2, data.data(), (int)size, 4096, 4096, 4, 1, 0, 0, 0);
        client->FinishRendering();
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * size));
    DestroyClient(client);
}

void StreamedUpload_Bound(benchmark::State& state)
{
    const size_t size = (size_t)BenchmarkDataSize(64ull << 20);
    std::vector<uint8_t> data(size, 3), target(size);
    for (auto _ : state)
    {
        std::memcpy(target.data(), data.data(), size);
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * size));
}
}  // namespace

BENCHMARK(RecordCommands_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(RecordCommands_Bound)->Unit(benchmark::kMillisecond);
BENCHMARK(ThreadedFrame_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(ThreadedFrame_Bound)->Unit(benchmark::kMicrosecond);
#if !defined(THREADED_GLES_UNDER_TSAN)
BENCHMARK(ThreadedGlesFrame_Ours)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(ThreadedGlesFrame_Peer)->UseRealTime()->Unit(benchmark::kMicrosecond);
#endif
BENCHMARK(StreamedUpload_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(StreamedUpload_Bound)->Unit(benchmark::kMillisecond);
