// The threaded device's costs on the main thread: recording small commands,
// a frame of draws handed to the render thread, and a large texture upload
// streamed through the ring. Each against the work a user would otherwise
// do: a copy of the same bytes, or the same frame on the device directly.
#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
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
    stream.GetWriteDataPointer((uint32_t)(pairs * (4 + 64 + 4 + 12)), 4);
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
    state.SetBytesProcessed((int64_t)(state.iterations() * stream.GetCurrentSize()));
    GfxDisplayList* list = nullptr;
    stream.Reset();
    client->EndRecording(&list, nullptr);
    if (list != nullptr)
        list->Release(kMemGfxThread);
    DestroyClient(client);
}

// The same bytes copied in one go.
void RecordCommands_Peer(benchmark::State& state)
{
    const uint64_t pairs = BenchmarkDataSize(500000);
    const size_t bytes = (size_t)pairs * (4 + 64 + 4 + 12);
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
void ThreadedFrame_Peer(benchmark::State& state)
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
// The same 5,000-draw frame on the OpenGL ES device: through the client with
// the device on its render thread, against the device called directly. The
// client moves the one EGL context between the threads the way the player's
// shell does. What is timed is the main thread's own processor time: the
// render thread's work overlaps the next frame, and the one-frame present
// wait is time the main thread is free to give to other work.
double MainThreadSeconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

// The render thread takes the shared context over from the main thread.
bool MakeHandedOverContextCurrent()
{
    return VantuTesting::MakeHeadlessGlesContextCurrent();
}
GLESContextCallbacks kHandOverCallbacks = {nullptr, MakeHandedOverContextCurrent, VantuTesting::ClearCurrentGlesContext,
                                           nullptr};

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

template <class Device>
void TimeGlesFrames(benchmark::State& state, Device& device, const GlesFrameBuffers& buffers)
{
    for (auto _ : state)
    {
        const double start = MainThreadSeconds();
        FrameDraws(device, buffers.vertices, buffers.indices, buffers.declaration);
        state.SetIterationTime(MainThreadSeconds() - start);
    }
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
    TimeGlesFrames(state, *client, buffers);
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
    GfxDeviceGLES30* device = CreateGfxDeviceGLES30();
    GlesFrameBuffers buffers(*device);
    TimeGlesFrames(state, *device, buffers);
    buffers.Delete(*device);
    device->FinishRendering();
    VANTU_DELETE(device, kMemGfxDevice);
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

void StreamedUpload_Peer(benchmark::State& state)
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
BENCHMARK(RecordCommands_Peer)->Unit(benchmark::kMillisecond);
BENCHMARK(ThreadedFrame_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(ThreadedFrame_Peer)->Unit(benchmark::kMicrosecond);
#if !defined(THREADED_GLES_UNDER_TSAN)
BENCHMARK(ThreadedGlesFrame_Ours)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(ThreadedGlesFrame_Peer)->UseManualTime()->Unit(benchmark::kMicrosecond);
#endif
BENCHMARK(StreamedUpload_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(StreamedUpload_Peer)->Unit(benchmark::kMillisecond);
