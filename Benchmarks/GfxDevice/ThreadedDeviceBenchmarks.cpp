// The threaded device's costs on the main thread: recording small commands,
// a frame of draws handed to the render thread, and a large texture upload
// streamed through the ring. Each against the work a user would otherwise
// do: a copy of the same bytes, or the same frame on the device directly.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Jobs/CommandStreamBuffer.h"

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
BENCHMARK(StreamedUpload_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(StreamedUpload_Peer)->Unit(benchmark::kMillisecond);
