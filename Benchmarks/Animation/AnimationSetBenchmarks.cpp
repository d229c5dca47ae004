// Building the animation set of a controller of 40 clips with 120 bindings
// each (a third shared between clips), against sorting and deduplicating the
// same bindings as 64-bit keys, the least a builder must do to find the
// distinct properties. A set must also give every clip its 16-bit maps from
// each distinct property to the clip curve that feeds it, allocated from the
// caller's allocator: the peer builds those maps too (found by binary search
// among the sorted keys) and frees them, as a set is freed.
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
                curveCounts.push_back(curves);
            }
            clip->SetMuscleClip(Kinemot::BuildClipMuscleConstant(description, clip->GetAllocator()), 1 << 16);
            clips.push_back(PPtr<AnimationClip>(clip));
        }
    }
    Kinemot::memory::ChainedAllocator blobs;
    Kinemot::ControllerConstant* controller = nullptr;
    std::vector<PPtr<AnimationClip>> clips;
    std::vector<uint64_t> keys;
    std::vector<uint32_t> curveCounts;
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
    Kinemot::memory::KinemotAllocator allocator(kMemAnimation);
    std::vector<uint16_t*> maps(kClips * 2);
    for (auto _ : state)
    {
        std::vector<uint64_t> keys = fixture.keys;
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        // The transforms (class 4) sort before the properties (class 108):
        // a property's slot is its rank within its class.
        const size_t positions = size_t(std::lower_bound(keys.begin(), keys.end(), (uint64_t)5 << 48) - keys.begin());
        const size_t counts[2] = {positions, keys.size() - positions};
        for (uint32_t c = 0; c < kClips; ++c)
        {
            for (int kind = 0; kind < 2; ++kind)
            {
                maps[c * 2 + kind] = static_cast<uint16_t*>(allocator.Allocate(counts[kind] * sizeof(uint16_t), 2));
                std::fill(maps[c * 2 + kind], maps[c * 2 + kind] + counts[kind], (uint16_t)0xFFFF);
            }
            uint32_t curve = 0;
            for (uint32_t b = 0; b < kBindingsPerClip; ++b)
            {
                const size_t i = c * kBindingsPerClip + b;
                const size_t rank = size_t(std::lower_bound(keys.begin(), keys.end(), fixture.keys[i]) - keys.begin());
                const int kind = rank < positions ? 0 : 1;
                maps[c * 2 + kind][rank - (kind == 0 ? 0 : positions)] = (uint16_t)curve;
                curve += fixture.curveCounts[i];
            }
        }
        benchmark::DoNotOptimize(keys.data());
        benchmark::DoNotOptimize(maps.data());
        benchmark::ClobberMemory();
        for (uint16_t* map : maps)
            allocator.Deallocate(map);
    }
}
BENCHMARK(BuildAnimationSet_Peer);

// Only the sort and dedupe of the keys, without the clips' curve maps a set
// must hand out: a lower bound, not a competitor.
void BuildAnimationSet_Bound(benchmark::State& state)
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
BENCHMARK(BuildAnimationSet_Bound);
}  // namespace
