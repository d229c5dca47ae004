// Building the animation set of a controller of 40 clips with 120 bindings
// each (a third shared between clips), against sorting and deduplicating the
// same bindings as 64-bit keys, the least a builder must do to find the
// distinct properties.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/AnimationRuntime/ClipBuilder.h"
#include "Runtime/AnimationRuntime/ControllerBuilder.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"

namespace
{
constexpr uint32_t kClips = 40;
constexpr uint32_t kBindingsPerClip = 120;

struct SetFixture
{
    SetFixture() : blobs(1 << 16)
    {
        EnsureEngineClassesInitialized();
        controller = Kinemot::BuildControllerConstant(Kinemot::SizedControllerDescription(2, 4, 0, 0), blobs);
        for (uint32_t c = 0; c < kClips; ++c)
        {
            AnimationClip* clip = MakeLiveObject<AnimationClip>();
            Kinemot::ClipDescription description;
            for (uint32_t b = 0; b < kBindingsPerClip; ++b)
            {
                GenericBinding binding;
                // A third of the bindings are shared by every clip.
                binding.path = b % 3 == 0 ? b : c * 1000 + b;
                binding.attribute = b % 2 == 0 ? 1 : 0x700 + b;
                binding.classID = b % 2 == 0 ? 4 : 108;
                clip->m_CurveBindings.genericBindings.push_back(binding);
                const uint32_t curves = binding.classID == 4 ? 3 : 1;
                for (uint32_t k = 0; k < curves; ++k)
                    description.curves.streamed.push_back({{0, (float)k, 0, 0}});
                keys.push_back((uint64_t)binding.classID << 48 ^ (uint64_t)binding.path << 16 ^ binding.attribute);
            }
            clip->SetMuscleClip(Kinemot::BuildClipMuscleConstant(description, clip->GetAllocator()), 1 << 16);
            clips.push_back(PPtr<AnimationClip>(clip));
        }
    }
    Kinemot::memory::ChainedAllocator blobs;
    Kinemot::ControllerConstant* controller = nullptr;
    std::vector<PPtr<AnimationClip>> clips;
    std::vector<uint64_t> keys;
};

SetFixture& Fixture()
{
    static SetFixture fixture;
    return fixture;
}

void BuildAnimationSet_Ours(benchmark::State& state)
{
    SetFixture& fixture = Fixture();
    Kinemot::memory::KinemotAllocator allocator(kMemAnimation);
    for (auto _ : state)
    {
        AnimationSetBindings* set = BuildAnimationSetBindings(fixture.controller, fixture.clips, allocator);
        // Read-only on purpose: GCC with AddressSanitizer gives the writable
        // form's "+m,r" operand a stack slot the result never reached, so
        // the set freed below was garbage.
        benchmark::DoNotOptimize(static_cast<const AnimationSetBindings*>(set));
        DestroyAnimationSetBindings(set, allocator);
    }
}
BENCHMARK(BuildAnimationSet_Ours);

void BuildAnimationSet_Peer(benchmark::State& state)
{
    SetFixture& fixture = Fixture();
    for (auto _ : state)
    {
        std::vector<uint64_t> keys = fixture.keys;
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        benchmark::DoNotOptimize(keys.data());
    }
}
BENCHMARK(BuildAnimationSet_Peer);
}  // namespace
