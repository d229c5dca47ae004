// A command buffer of 10,000 global float and vector sets, executed: each
// command is bounds-checked, decoded and applied to the global property
// sheet. The peer makes the same 10,000 sets directly on the sheet from a
// ready array, as code that sets its globals itself would.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Math/Vector4.h"

namespace
{
const int kCommandCount = 10000;
// Effects set a few hundred distinct globals per frame.
const int kDistinctNames = 256;

struct GlobalSet
{
    int32_t nameID;
    bool vector;
    Vector4f value;
};

const std::vector<GlobalSet>& GetSets()
{
    static const std::vector<GlobalSet> s_Sets = []
    {
        EnsureEngineClassesInitialized();
        std::vector<GlobalSet> sets;
        for (int i = 0; i < kCommandCount; ++i)
        {
            const std::string name = "_BenchGlobal" + std::to_string(i % kDistinctNames);
            const float f = float(i);
            sets.push_back({FastPropertyName::Intern(name.c_str()), i % 2 == 1, Vector4f(f, f + 1, f + 2, f + 3)});
        }
        return sets;
    }();
    return s_Sets;
}

void CommandBufferGlobals_Ours(benchmark::State& state)
{
    const std::vector<GlobalSet>& sets = GetSets();
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create("Bench");
    for (const GlobalSet& set : sets)
    {
        if (set.vector)
            buffer->SetGlobalVector(set.nameID, set.value.GetPtr());
        else
            buffer->SetGlobalFloat(set.nameID, set.value.x);
    }
    GfxDevice* saved = GetGfxDevice();
    SetGfxDevice(nullptr);
    ShaderGlobalState& globals = GetShaderGlobalState();
    for (auto _ : state)
    {
        ExecuteCommandBuffer(*buffer, globals);
        benchmark::ClobberMemory();
    }
    SetGfxDevice(saved);
    buffer->Release();
    state.SetItemsProcessed(state.iterations() * kCommandCount);
}
BENCHMARK(CommandBufferGlobals_Ours);

void CommandBufferGlobals_Peer(benchmark::State& state)
{
    const std::vector<GlobalSet>& sets = GetSets();
    Shadrel::PropertySheet& sheet = GetShaderGlobalState().globalProperties;
    for (auto _ : state)
    {
        for (const GlobalSet& set : sets)
        {
            if (set.vector)
                sheet.SetVector(set.nameID, set.value);
            else
                sheet.SetFloat(set.nameID, set.value.x);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCommandCount);
}
BENCHMARK(CommandBufferGlobals_Peer);
}  // namespace
