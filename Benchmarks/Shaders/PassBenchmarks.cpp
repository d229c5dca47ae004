/*
 * Times applying a pass and looking up a program variant by keyword set, each beside a
 * hand-written counterpart. A fixture installs a recording device, builds two passes with their
 * programs and applies each once, so the timed loops start after that first work is done. The
 * apply pair alternates between the two passes and empties the device's log after each batch; the
 * lookup pair cycles through sixteen prepared keyword sets. The fixture fills the global device
 * slot and clears it at its end, so two of them must not be alive together.
 */
#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Shaders/Program.h"
#include "Runtime/Shaders/ShaderSystem.h"

using namespace Shadrel;

namespace
{
// Applying it does nothing, so the timings hold no program work of its own.
class BenchGpuProgram : public GpuProgram
{
public:
    void ApplyGpuProgram(const GpuProgramParameters&, const uint8_t*) override {}
};

// The recording device as the tests use it (every state call appends its
// line); only program creation is added. Both sides of a pair make the same
// device calls and empty the log at the same points.
class BenchDevice : public RecordingGfxDevice
{
public:
    BenchDevice() { activeShaders = (1u << kShaderVertex) | (1u << kShaderFragment); }
    GpuProgram* CreateGpuProgram(const std::string&, CreateGpuProgramOutput&) override
    {
        return VANTU_NEW(BenchGpuProgram, kMemGfxDevice);
    }
    void DestroySubProgram(SubProgram* subProgram) override { DeleteSubProgram(subProgram); }
};

// The global device slot points at a member of this object, so it must stay where it was built and
// outlive each use of the passes.
struct PassFixture
{
    PassFixture()
    {
        InitializeShaderSystem();
        SetGfxDevice(&device);
        GetShaderGlobalState().keywordWordCount = 2;
        for (int p = 0; p < 2; ++p)
        {
            ParserState state;
            SetDefaultPassState(state);
            // Pass 0 gets zWrite 0 and pass 1 gets 1, so alternating between them changes the
            // depth state at each draw.
            state.state.zWrite = {float(p), -1};
            passes[p] = VANTU_NEW(Pass, kMemShader, Pass::kKindNormal);
            ConvertPassState(passes[p]->GetState(), state, passes[p]->GetPropertySet());
            for (int slot : {int(kShaderVertex), int(kShaderFragment)})
            {
                Program* program = VANTU_NEW(Program, kMemShader, 2, slot);
                for (int variant = 0; variant < 2; ++variant)
                {
                    SubProgram* sub = VANTU_NEW(SubProgram, kMemShader, "bench", nullptr);
                    ShaderKeywordSet keys;
                    // Variant 0 enables keyword 0 and variant 1 enables keyword 7, which gives the
                    // lookup two distinct sets to choose from.
                    keys.Enable(variant * 7);
                    sub->SetKeywords(keys);
                    program->AddSubProgram(sub);
                }
                passes[p]->AttachProgram(slot, program);
                // This gives up the fixture's own reference; the program lives on through the
                // pass, where the benchmarks fetch it again from m_Programs.
                program->Release(kMemShader);
            }
            // Warm: the variants are compiled and cached.
            passes[p]->ApplyPass(0, &sheet, GetShaderGlobalState(), nullptr, 0);
        }
    }
    ~PassFixture()
    {
        // The passes go while the device is still installed; the device member itself is destroyed
        // only after this body.
        passes[0]->Release();
        passes[1]->Release();
        SetGfxDevice(nullptr);
    }
    BenchDevice device;
    PropertySheet sheet;
    Pass* passes[2];
};

const int kDraws = 10000;

void ApplyPass_Ours(benchmark::State& state)
{
    PassFixture fixture;
    ShaderGlobalState& globals = GetShaderGlobalState();
    for (auto _ : state)
    {
        for (int draw = 0; draw < kDraws; ++draw)
            benchmark::DoNotOptimize(fixture.passes[draw & 1]->ApplyPass(0, &fixture.sheet, globals, nullptr, 0));
        // Without this the log would grow with each iteration. It sits inside the timed loop, and
        // the peer pays for it too.
        fixture.device.calls.clear();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}

// The same device calls made directly with the objects already at hand.
void ApplyPass_Peer(benchmark::State& state)
{
    PassFixture fixture;
    // Holds borrowed pointers into the fixture's programs, so it is valid only while the fixture
    // lives. Slots other than vertex and fragment stay null, as do all the values.
    struct Direct
    {
        GpuProgram* programs[kShaderTypeCount] = {};
        const GpuProgramParameters* parameters[kShaderTypeCount] = {};
        const uint8_t* values[kShaderTypeCount] = {};
        DeviceStateSet set;
    } direct[2];
    for (int p = 0; p < 2; ++p)
    {
        PassState& passState = fixture.passes[p]->GetState();
        for (int slot : {int(kShaderVertex), int(kShaderFragment)})
        {
            SubProgram* sub = passState.m_Programs[slot]->GetSubProgram(0);
            direct[p].programs[slot] = sub->GetGpuProgram();
            direct[p].parameters[slot] = &sub->GetParams();
        }
        // Copied before timing, so the loop does no state lookup.
        direct[p].set = *passState.FindDeviceStates(0);
    }
    // Through the device interface, as every caller reaches the device: a
    // reference to the fixture's own object would let the compiler inline
    // the recording device's bodies, which no engine caller gets.
    GfxDevice& device = *GetGfxDevice();
    for (auto _ : state)
    {
        for (int draw = 0; draw < kDraws; ++draw)
        {
            const Direct& d = direct[draw & 1];
            static_cast<GfxThreadableDevice&>(device).SetShadersThreadable(d.programs, d.parameters, d.values);
            benchmark::DoNotOptimize(device.IsShaderActive(kShaderFragment));
            device.SetBlendState(d.set.blend, 0);
            device.SetDepthState(d.set.depth);
            device.SetRasterState(d.set.raster);
            device.SetStencilState(d.set.stencil, 0);
        }
        fixture.device.calls.clear();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}

// Sixteen keyword sets that differ in both words.
std::vector<ShaderKeywordSet> LookupKeys()
{
    std::vector<ShaderKeywordSet> keys;
    for (int i = 0; i < 16; ++i)
    {
        ShaderKeywordSet set;
        // For i = 3 the keywords are 3, 79 and 9. For i = 0 the first and third coincide, leaving
        // 0 and 64. The middle one differs for each i, so no two sets are equal.
        set.Enable(i % 28);
        set.Enable(64 + (i * 5) % 64);
        set.Enable((i * 3) % 28);
        keys.push_back(set);
    }
    return keys;
}

void VariantLookup_Ours(benchmark::State& state)
{
    PassFixture fixture;
    Program* program = fixture.passes[0]->GetState().m_Programs[kShaderVertex];
    const std::vector<ShaderKeywordSet> keys = LookupKeys();
    ShaderKeywordSet matched;
    int status;
    // Each key is looked up once before timing, so the loop measures repeated lookups and not
    // first ones.
    for (const ShaderKeywordSet& key : keys)
        program->GetSubProgram(key, matched, status);
    size_t at = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(program->GetSubProgram(keys[at], matched, status));
        benchmark::DoNotOptimize(matched);
        // The mask wraps 15 back to 0 and works only because the key count is sixteen, a power of
        // two.
        at = (at + 1) & 15;
    }
}

struct KeyHash
{
    size_t operator()(const ShaderKeywordSet& key) const
    {
        // Multiplying one word keeps the two from cancelling: where std::hash returns the integer
        // itself, a plain xor would give 0 for any set with two equal words.
        return std::hash<uint64_t>()(key.words[0]) ^ (std::hash<uint64_t>()(key.words[1]) * 0x9E3779B97F4A7C15ull);
    }
};

void VariantLookup_Peer(benchmark::State& state)
{
    PassFixture fixture;
    Program* program = fixture.passes[0]->GetState().m_Programs[kShaderVertex];
    const std::vector<ShaderKeywordSet> keys = LookupKeys();
    std::unordered_map<ShaderKeywordSet, SubProgram*, KeyHash> map;
    // Every key maps to the same variant, since only the cost of the find matters here.
    for (const ShaderKeywordSet& key : keys)
        map[key] = program->GetSubProgram(0);
    size_t at = 0;
    for (auto _ : state)
    {
        auto found = map.find(keys[at]);
        benchmark::DoNotOptimize(found != map.end() ? found->second : nullptr);
        at = (at + 1) & 15;
    }
}
}  // namespace

BENCHMARK(ApplyPass_Ours);
BENCHMARK(ApplyPass_Peer);
BENCHMARK(VariantLookup_Ours);
BENCHMARK(VariantLookup_Peer);
