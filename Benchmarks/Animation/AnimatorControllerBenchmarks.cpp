// Reading animator controllers and finding an avatar's root. A controller of
// 4 layers, 200 states, 600 transitions and 20 blend trees is read,
// validator included, against a copy of its bytes; the validator alone is
// set against that read. The avatar root search over a 500-transform
// hierarchy is set against a hash map from path hash to transform built
// from the same hierarchy and asked for every skeleton node.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AvatarRootSearch.h"
#include "Runtime/AnimationRuntime/AvatarConstant.h"
#include "Runtime/AnimationRuntime/CRC32.h"
#include "Runtime/AnimationRuntime/ControllerBuilder.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace
{
// A controller is built once, written to bytes and destroyed; the read benchmarks then work from
// those bytes through ReadController, whose caller must destroy the controller it gets. The
// validator benchmark reads once before its loop and times the validation alone, while its
// counterpart runs the full read, so that one time can be divided by the other. The root search
// pair shares one static hierarchy and a skeleton whose ids are path hashes taken below Armature,
// and the peer has to build its map keys by the same rule to match them.
struct ControllerData
{
    std::vector<uint8_t> bytes;
    ControllerData()
    {
        EnsureEngineClassesInitialized();
        AnimatorController* controller = MakeLiveObject<AnimatorController>();
        controller->SetName("Crowd");
        // The third argument counts transitions per state: 3 for each of 200 states gives the 600.
        Kinemot::ControllerDescription description = Kinemot::SizedControllerDescription(4, 200, 3, 20);
        controller->SetControllerConstant(Kinemot::BuildControllerConstant(description, controller->GetAllocator()),
                                          256 * 1024);
        // The bytes must be taken before the controller is destroyed; later reads depend on
        // nothing else from it.
        bytes = SerializeWriteWith(0, [&](StreamWriteTransfer& t) { controller->VirtualTransferStreamWrite(t); });
        DestroySingleObject(controller);
    }
};

const ControllerData& Controller()
{
    static ControllerData data;
    return data;
}

// Makes a new live controller and fills it from the start of the source, so one source serves many
// calls. The caller owns the result and has to pass it to DestroySingleObject.
AnimatorController* ReadController(const ControllerData& data, SerializeTestBytes& source)
{
    AnimatorController* controller = MakeLiveObject<AnimatorController>();
    StreamReadTransfer transfer(0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, data.bytes.size());
    controller->VirtualTransferStreamRead(transfer);
    return controller;
}

void ControllerRead_Ours(benchmark::State& state)
{
    const ControllerData& data = Controller();
    SerializeTestBytes source(data.bytes, 1 << 16);
    for (auto _ : state)
    {
        // Creating and destroying the controller falls inside the timed loop along with the read.
        AnimatorController* controller = ReadController(data, source);
        benchmark::DoNotOptimize(controller->GetControllerConstant());
        DestroySingleObject(controller);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.bytes.size()));
}
BENCHMARK(ControllerRead_Ours);

void ControllerRead_Bound(benchmark::State& state)
{
    const ControllerData& data = Controller();
    std::vector<uint8_t> copy(data.bytes.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), data.bytes.data(), data.bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.bytes.size()));
}
BENCHMARK(ControllerRead_Bound);

// The validator's share of a read: its time over the whole read's.
void ControllerValidatorShare_Ours(benchmark::State& state)
{
    const ControllerData& data = Controller();
    SerializeTestBytes source(data.bytes, 1 << 16);
    // Read outside the loop, so the loop times the validator alone on a constant that is already
    // in memory.
    AnimatorController* controller = ReadController(data, source);
    for (auto _ : state)
        benchmark::DoNotOptimize(Kinemot::ValidateControllerConstant(*controller->GetControllerConstant()));
    DestroySingleObject(controller);
}
BENCHMARK(ControllerValidatorShare_Ours);

void ControllerValidatorShare_Bound(benchmark::State& state)
{
    // Runs the same full read under this name, so that the whole and the validator's part appear
    // side by side in the report.
    ControllerRead_Ours(state);
}
BENCHMARK(ControllerValidatorShare_Bound);

// Rig / Armature / a tree of 498 bones, three children per bone, and the
// skeleton of the tree below Armature.
struct HierarchyData
{
    Vantu::GameObject* rig = nullptr;
    // Holds the skeleton, its nodes and its ids, so they live as long as this struct.
    Kinemot::memory::ChainedAllocator allocator{1 << 16};
    Kinemot::Skeleton* skeleton = nullptr;

    HierarchyData()
    {
        EnsureEngineClassesInitialized();
        rig = CreateGameObject("Rig", "Transform", nullptr);
        Vantu::GameObject* armature = CreateGameObject("Armature", "Transform", nullptr);
        armature->GetTransform()->SetParent(rig->GetTransform(), false);
        // Armature as node 0 plus the 498 bones.
        const uint32_t kNodes = 499;
        // Both vectors are indexed by node number. Entry 0 is Armature with the bare start state,
        // so its own name is not part of any path hash.
        std::vector<Transform*> transforms{armature->GetTransform()};
        std::vector<uint32_t> states{kPathHashStart};
        skeleton = allocator.Construct<Kinemot::Skeleton>();
        Kinemot::Node* nodes = allocator.ConstructArray<Kinemot::Node>(kNodes);
        uint32_t* ids = allocator.ConstructArray<uint32_t>(kNodes);
        ids[0] = 0;
        for (uint32_t i = 1; i < kNodes; ++i)
        {
            // Node p has the children 3p + 1 to 3p + 3: nodes 4, 5 and 6 give parent 1. A parent's
            // number is always lower than its child's, so its transform and hash state already
            // exist.
            uint32_t parent = (i - 1) / 3;
            std::string name = "Bone" + std::to_string(i);
            Vantu::GameObject* bone = CreateGameObject(name.c_str(), "Transform", nullptr);
            bone->GetTransform()->SetParent(transforms[parent], false);
            transforms.push_back(bone->GetTransform());
            // The running state is kept, not the finished hash, because the children's paths
            // continue from it; the complement taken for the id below finishes it.
            states.push_back(AppendPathHash(states[parent], name.c_str()));
            nodes[i].m_ParentId = (int32_t)parent;
            ids[i] = ~states.back();
        }
        skeleton->m_Count = kNodes;
        skeleton->m_Node.Set(nodes);
        skeleton->m_ID.Set(ids);
    }
};

const HierarchyData& Hierarchy()
{
    static HierarchyData data;
    return data;
}

void FindAvatarRoot_Ours(benchmark::State& state)
{
    const HierarchyData& data = Hierarchy();
    for (auto _ : state)
        benchmark::DoNotOptimize(FindAvatarRoot(*data.skeleton, nullptr, 0, *data.rig->GetTransform(), true));
}
BENCHMARK(FindAvatarRoot_Ours);

void FindAvatarRoot_Peer(benchmark::State& state)
{
    const HierarchyData& data = Hierarchy();
    // Kept outside the loop so its capacity is reused, while the map is built anew each time as
    // part of the measured work.
    std::vector<std::pair<Transform*, uint32_t>> work;
    for (auto _ : state)
    {
        // Path hashes below the animator's own child, found by a map.
        std::unordered_map<uint32_t, Transform*> byPath;
        // Room for more than the 498 entries, so the map does not rehash while it fills.
        byPath.reserve(1024);
        Transform& armature = data.rig->GetTransform()->GetChild(0);
        work.assign(1, {&armature, kPathHashStart});
        while (!work.empty())
        {
            // Copies the pair, since pop_back destroys the original. The order of the walk does
            // not matter, as each entry carries its own hash state.
            auto [transform, pathState] = work.back();
            work.pop_back();
            for (int i = 0; i < transform->GetChildrenCount(); ++i)
            {
                Transform& child = transform->GetChild(i);
                uint32_t childState = AppendPathHash(pathState, child.GetGameObject()->GetName());
                byPath.emplace(~childState, &child);
                work.push_back({&child, childState});
            }
        }
        uint32_t matched = 0;
        // Starts at 1 because node 0 is Armature itself, which the map does not contain. When all
        // bones are found, matched is 498.
        for (uint32_t j = 1; j < data.skeleton->m_Count; ++j)
            matched += byPath.count(data.skeleton->m_ID[j]) != 0 ? 1 : 0;
        benchmark::DoNotOptimize(matched);
    }
}
BENCHMARK(FindAvatarRoot_Peer);
}  // namespace
