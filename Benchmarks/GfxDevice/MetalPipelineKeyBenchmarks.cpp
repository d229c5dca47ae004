// The per-draw cost of finding the Metal pipeline state: the device builds the
// 160-byte key from its current state and looks it up in its cache. The peer
// builds the same keys and looks them up in an open-addressing hash map
// (tsl::robin_map) hashing the key's bytes. A frame cycles
// through 16 states (four blend states by four depth states); every draw
// changes state, so neither side can reuse its last answer.
#include <benchmark/benchmark.h>
#include <tsl/robin_map.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
const int kDraws = 100000;

// The kit objects a shell would own, and a device drawing into a 64x64 back
// buffer with one vertex stream.
class MetalBenchmarkScene
{
public:
    MetalBenchmarkScene()
    {
        s_Self = this;
        m_Bundle = MetalKit::NewBundle();
        m_Kit = MetalKit::NewDevice("bench");
        m_Queue = m_Kit->NewCommandQueue();
        m_Callbacks = {&Bundle, &Kit, &Queue, nullptr, nullptr, nullptr, nullptr};
        SetModuleInterface<MetalShellCallbacks>(&m_Callbacks);
        m_Device = static_cast<GfxDeviceMetal*>(CreateGfxDeviceMetal());
        SetRealGfxDevice(m_Device);
        MetalKit::TextureDescriptor d;
        d.width = d.height = 64;
        d.pixelFormat = MetalKit::kPixelFormatBGRA8Unorm;
        const MetalSurfaceDescription description = {64, 64, 1, true};
        InitRenderSurfaceMetal(&m_Color, true, 0, description, 0);
        m_Color.mainTexture = m_Kit->NewTextureWithDescriptor(d);
        InitRenderSurfaceMetal(&m_Depth, false, 0, description, 0);
        d.pixelFormat = MetalKit::kPixelFormatDepth32Float;
        m_Depth.mainTexture = m_Kit->NewTextureWithDescriptor(d);
        MetalBeginShellFrame(&m_Color, &m_Depth, 1);

        VertexChannelLayout layout = {};
        layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
        layout.channels[kShaderChannelNormal] = {0, 12, kChannelFormatFloat, 3};
        layout.channels[kShaderChannelTexCoord0] = {0, 24, kChannelFormatFloat, 2};
        m_Declaration = m_Device->GetVertexDeclaration(&layout);
        m_Channels.Bind(kShaderChannelVertex, 12);
        m_Channels.Bind(kShaderChannelNormal, 13);
        m_Channels.Bind(kShaderChannelTexCoord0, 14);
        m_Streams[0].stride = 32;
        m_Vertex[0] = CreateGpuProgramMetalFromSource("metal_vs\nvertex float4 xlatMtlMain() {}\n");
        m_Fragment[0] = CreateGpuProgramMetalFromSource("metal_fs\nfragment half4 xlatMtlMain() {}\n");
        for (int i = 0; i < 4; ++i)
        {
            GfxBlendState blend;
            blend.srcBlend = uint8_t(kBlendOne + i);
            m_Blend[i] = m_Device->CreateBlendState(blend);
            GfxDepthState depth;
            depth.depthWrite = uint8_t(i & 1);
            depth.depthFunc = uint8_t(kFuncLess + i / 2);
            m_Depth_[i] = m_Device->CreateDepthState(depth);
        }
    }
    ~MetalBenchmarkScene()
    {
        VANTU_DELETE(m_Vertex[0], kMemGfxDevice);
        VANTU_DELETE(m_Fragment[0], kMemGfxDevice);
        m_Color.mainTexture.Reset();
        m_Depth.mainTexture.Reset();
        SetRealGfxDevice(nullptr);
        VANTU_DELETE(m_Device, kMemGfxDevice);
        m_Queue->WaitIdle();
        SetModuleInterface<MetalShellCallbacks>(nullptr);
        s_Self = nullptr;
    }

    void BindPrograms()
    {
        GpuProgram* programs[kShaderTypeCount] = {nullptr, m_Vertex[0], m_Fragment[0]};
        const GpuProgramParameters* lists[kShaderTypeCount] = {};
        const uint8_t* values[kShaderTypeCount] = {};
        m_Device->SetShadersThreadable(programs, lists, values);
    }
    // Puts the device in the state of draw number i of a frame.
    void SetState(int i)
    {
        m_Device->SetBlendState(m_Blend[i & 3], 0);
        m_Device->SetDepthState(m_Depth_[(i >> 2) & 3]);
    }
    MetalKit::RenderPipelineState* Lookup()
    {
        MetalPipelineKey key;
        m_Device->BuildPipelineKey(key, m_Streams, 1, m_Declaration, m_Channels);
        return m_Device->GetPipelineStateMetal(key);
    }
    MetalPipelineKey Key()
    {
        MetalPipelineKey key;
        m_Device->BuildPipelineKey(key, m_Streams, 1, m_Declaration, m_Channels);
        return key;
    }

private:
    static MetalKit::Bundle* Bundle() { return s_Self->m_Bundle.Get(); }
    static MetalKit::Device* Kit() { return s_Self->m_Kit.Get(); }
    static MetalKit::CommandQueue* Queue() { return s_Self->m_Queue.Get(); }
    static inline MetalBenchmarkScene* s_Self = nullptr;

    MetalShellCallbacks m_Callbacks;
    MetalKit::Ref<MetalKit::Bundle> m_Bundle;
    MetalKit::Ref<MetalKit::Device> m_Kit;
    MetalKit::Ref<MetalKit::CommandQueue> m_Queue;
    GfxDeviceMetal* m_Device = nullptr;
    RenderSurfaceMetal m_Color;
    RenderSurfaceMetal m_Depth;
    VertexDeclaration* m_Declaration = nullptr;
    ChannelAssigns m_Channels;
    VertexStreamSource m_Streams[1];
    GpuProgramMetal* m_Vertex[1] = {};
    GpuProgramMetal* m_Fragment[1] = {};
    const DeviceBlendState* m_Blend[4] = {};
    const DeviceDepthState* m_Depth_[4] = {};
};

const int kStates = 16;

void MetalPipelineLookup_Ours(benchmark::State& state)
{
    const int draws = int(BenchmarkDataSize(kDraws));
    MetalBenchmarkScene scene;
    scene.BindPrograms();
    for (int i = 0; i < kStates; ++i)
    {
        scene.SetState(i);
        scene.Lookup();
    }
    // Each draw sets its two state objects (two stores, counted against us),
    // builds its key and looks it up.
    for (auto _ : state)
    {
        for (int draw = 0; draw < draws; ++draw)
        {
            scene.SetState(draw);
            benchmark::DoNotOptimize(scene.Lookup());
        }
    }
    state.SetItemsProcessed(state.iterations() * draws);
}

struct ByteHash
{
    size_t operator()(const MetalPipelineKey& key) const
    {
        return std::hash<std::string_view>()(
            std::string_view(reinterpret_cast<const char*>(&key), sizeof(MetalPipelineKey)));
    }
};

struct ByteEqual
{
    bool operator()(const MetalPipelineKey& a, const MetalPipelineKey& b) const
    {
        return std::memcmp(&a, &b, sizeof(MetalPipelineKey)) == 0;
    }
};

void MetalPipelineLookup_Peer(benchmark::State& state)
{
    const int draws = int(BenchmarkDataSize(kDraws));
    MetalBenchmarkScene scene;
    scene.BindPrograms();
    tsl::robin_map<MetalPipelineKey, void*, ByteHash, ByteEqual> map;
    for (int i = 0; i < kStates; ++i)
    {
        scene.SetState(i);
        map.emplace(scene.Key(), nullptr);
    }
    // The same work with a hash map: set the state, build the key,
    // look it up.
    for (auto _ : state)
    {
        for (int draw = 0; draw < draws; ++draw)
        {
            scene.SetState(draw);
            benchmark::DoNotOptimize(map.find(scene.Key())->second);
        }
    }
    state.SetItemsProcessed(state.iterations() * draws);
}

BENCHMARK(MetalPipelineLookup_Ours);
BENCHMARK(MetalPipelineLookup_Peer);
}  // namespace
