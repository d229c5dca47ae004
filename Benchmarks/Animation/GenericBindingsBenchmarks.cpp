// The animator's generic bindings: writing 60 bones of 100 animators back
// into their transforms against a plain loop through the Transform setters,
// and binding a 200-curve controller against a 200-transform hierarchy
// against one hash lookup per path and one binary search per attribute. A
// bind must also hand back what the animator needs of each bound curve (its
// target, the target's current value as default, a subscription to the
// target's destruction, given up with the bindings): the peer does that work
// too, through the same Transform getters and object events.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/AnimationRuntime/ClipBuilder.h"
#include "Runtime/AnimationRuntime/ControllerBuilder.h"
#include "Runtime/AnimationRuntime/ValueArray.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/Tests/SceneTestSupport.h"

namespace
{
// A binary tree of bones below one root, as skeletons branch.
struct BoneTree
{
    // Declared first, so it is built before the pointers into it and destroyed after them.
    TestScene scene;
    Transform* root = nullptr;
    std::vector<Transform*> bones;
    std::vector<uint32_t> paths;

    explicit BoneTree(int count)
    {
        EnsureEngineClassesInitialized();
        Vantu::GameObject& rootObject = scene.MakeGameObject("Rig");
        root = rootObject.GetTransform();
        for (int i = 0; i < count; ++i)
        {
            const std::string name = "Bone" + std::to_string(i);
            Vantu::GameObject& bone = scene.MakeGameObject(name.c_str());
            // The first bone hangs under the root and bone i under bone (i - 1) / 2, which was
            // made earlier: bone 5 goes under bone 2.
            bone.GetTransform()->SetParent(i == 0 ? root : bones[size_t((i - 1) / 2)], false);
            bone.SetActive(true);
            bones.push_back(bone.GetTransform());
        }
        rootObject.SetActive(true);
        // The hashes depend on the finished parent chain, so they are taken last. paths[i] belongs
        // to bones[i], and the bind fixture pairs them by index.
        for (Transform* bone : bones)
            paths.push_back(ComputeTransformPathHash(*root, *bone));
    }
};

// Attributes 1, 2 and 3 are used here for local position, rotation and scale, as the peer's bind
// loop reads them.
GenericBinding TransformCurve(uint32_t path, uint32_t attribute)
{
    GenericBinding binding;
    binding.path = path;
    binding.attribute = attribute;
    binding.classID = 4;
    return binding;
}

// One clip whose bindings all stream, and the controller's set built from it.
struct BoundSet
{
    explicit BoundSet(const std::vector<GenericBinding>& bindings) : blobs(1 << 16)
    {
        controller = Kinemot::BuildControllerConstant(Kinemot::SizedControllerDescription(1, 1, 0, 0), blobs);
        clip = MakeLiveObject<AnimationClip>();
        clip->m_CurveBindings.genericBindings = bindings;
        Kinemot::ClipDescription description;
        // The streamed curves must follow the bindings in order and number: four for a rotation,
        // three for a position or scale. A bone with all three takes 3 + 4 + 3 = 10 curves.
        for (const GenericBinding& binding : bindings)
            for (uint32_t k = 0; k < (binding.attribute == 2 ? 4u : 3u); ++k)
                description.curves.streamed.push_back({{0, (float)k, 0, 0}});
        clip->SetMuscleClip(Kinemot::BuildClipMuscleConstant(description, clip->GetAllocator()), 1 << 16);
        // The set is allocated from blobs like the controller, so both last as long as this struct
        // and are not freed one by one.
        set = BuildAnimationSetBindings(controller, {PPtr<AnimationClip>(clip)}, blobs);
    }
    // The constructor's body builds the controller and the set in this allocator, so it is
    // initialised ahead of them.
    Kinemot::memory::ChainedAllocator blobs;
    Kinemot::ControllerConstant* controller = nullptr;
    AnimationClip* clip = nullptr;
    AnimationSetBindings* set = nullptr;
};

// With 60 bones each, a write covers 6000 transforms and 18000 values per iteration.
constexpr int kAnimators = 100;
constexpr int kBones = 60;

struct WriteFixture
{
    WriteFixture()
    {
        for (int a = 0; a < kAnimators; ++a)
        {
            // Held by pointer, so growing the vectors never moves a tree or a set that is in use.
            rigs.push_back(std::make_unique<BoneTree>(kBones));
            std::vector<GenericBinding> curves;
            // Each path gets its position, rotation and scale in turn, which makes 180 bindings
            // per rig.
            for (uint32_t path : rigs.back()->paths)
                for (uint32_t attribute : {1u, 2u, 3u})
                    curves.push_back(TransformCurve(path, attribute));
            sets.push_back(std::make_unique<BoundSet>(curves));
            BoundSet& set = *sets.back();
            // The bindings come from the set's allocator and therefore live as long as the set,
            // for the whole run.
            bindings.push_back(
                CreateAnimatorGenericBindings(*set.set, *rigs.back()->root, nullptr, set.controller, false, set.blobs));
            for (int frame = 0; frame < 2; ++frame)
            {
                // Built from the bindings' own value constant, so the array has a slot for each
                // value the bindings write.
                Kinemot::ValueArray* values = Kinemot::BuildValueArray(*bindings.back()->valueConstant, set.blobs);
                Fill(*values, frame);
                frames[frame].push_back(values);
            }
        }
    }
    // Two frames apart by more than the write threshold, so that every
    // value is stored each time.
    static void Fill(Kinemot::ValueArray& values, int frame)
    {
        // Frame 0 shifts by 0.1 and frame 1 by 0.2, so positions, rotations and scales all change
        // between the two.
        const float shift = 0.1f * float(frame + 1);
        for (uint32_t i = 0; i < values.m_PositionCount; ++i)
            values.m_PositionValues[i] = {shift, float(i) * 0.01f, 0, 0};
        // Sine and cosine of one angle keep the quaternion at unit length.
        for (uint32_t i = 0; i < values.m_QuaternionCount; ++i)
            values.m_QuaternionValues[i] = {0, std::sin(shift), 0, std::cos(shift)};
        for (uint32_t i = 0; i < values.m_ScaleCount; ++i)
            values.m_ScaleValues[i] = {1 + shift, 1, 1, 0};
    }
    std::vector<std::unique_ptr<BoneTree>> rigs;
    std::vector<std::unique_ptr<BoundSet>> sets;
    std::vector<AnimatorGenericBindings*> bindings;
    std::vector<Kinemot::ValueArray*> frames[2];
};

// Built on the first call and shared by both write benchmarks, which leave the rigs in whichever
// frame they wrote last.
WriteFixture& Writes()
{
    static WriteFixture fixture;
    return fixture;
}

void WriteTransformValues_Ours(benchmark::State& state)
{
    WriteFixture& fixture = Writes();
    int frame = 0;
    for (auto _ : state)
    {
        for (int a = 0; a < kAnimators; ++a)
        {
            WriteTransformValues(*fixture.bindings[size_t(a)], *fixture.frames[frame][size_t(a)], nullptr);
            // Sent rig by rig straight after the values, so the cost of reporting the changes is
            // part of the measured write.
            SendPendingTransformChanges(*fixture.rigs[size_t(a)]->root);
        }
        // Swaps between 0 and 1. Writing the same frame twice in a row would leave the values
        // below the write threshold.
        frame ^= 1;
    }
}
BENCHMARK(WriteTransformValues_Ours);

void WriteTransformValues_Peer(benchmark::State& state)
{
    WriteFixture& fixture = Writes();
    int frame = 0;
    for (auto _ : state)
    {
        for (int a = 0; a < kAnimators; ++a)
        {
            const Kinemot::ValueArray& values = *fixture.frames[frame][size_t(a)];
            const std::vector<Transform*>& bones = fixture.rigs[size_t(a)]->bones;
            // Takes value b for bone b. Within a frame only the position differs from bone to
            // bone; rotation and scale are the same for the whole rig.
            for (size_t b = 0; b < bones.size(); ++b)
            {
                const Kinemot::float4& p = values.m_PositionValues[b];
                const Kinemot::float4& q = values.m_QuaternionValues[b];
                const Kinemot::float4& s = values.m_ScaleValues[b];
                bones[b]->SetLocalPosition(Vector3f(p.x, p.y, p.z));
                bones[b]->SetLocalRotation(Quaternionf(q.x, q.y, q.z, q.w));
                bones[b]->SetLocalScale(Vector3f(s.x, s.y, s.z));
            }
        }
        frame ^= 1;
    }
}
BENCHMARK(WriteTransformValues_Peer);

constexpr int kBindTransforms = 200;

struct BindFixture
{
    BindFixture() : tree(kBindTransforms)
    {
        std::vector<GenericBinding> curves;
        // One curve per transform, with the attribute cycling through 1, 2, 3: transforms 0, 3, 6
        // take a position. The 200 curves come to 67 positions, 67 rotations and 66 scales, each
        // with its own path.
        for (int i = 0; i < kBindTransforms; ++i)
            curves.push_back(TransformCurve(tree.paths[size_t(i)], 1 + uint32_t(i % 3)));
        set = std::make_unique<BoundSet>(curves);
        // Warm the cache the way a first animator does.
        DestroyAnimatorGenericBindings(
            CreateAnimatorGenericBindings(*set->set, *tree.root, nullptr, set->controller, false, allocator));
        // Filled once here, so the peers are timed on lookups and not on building the map.
        for (size_t i = 0; i < tree.bones.size(); ++i)
            byPath.emplace(tree.paths[i], tree.bones[i]);
        // Must stay sorted, because LookUp searches it with lower_bound.
        attributes = {1, 2, 3};
        peerCurves = curves;
    }
    BoneTree tree;
    std::unique_ptr<BoundSet> set;
    Kinemot::memory::KinemotAllocator allocator{kMemAnimation};
    std::unordered_map<uint32_t, Transform*> byPath;
    std::vector<uint32_t> attributes;
    std::vector<GenericBinding> peerCurves;
};

BindFixture& Binds()
{
    static BindFixture fixture;
    return fixture;
}

// The peers' lookup of one curve: its target by path and its attribute's kind.
inline std::pair<Transform*, int32_t> LookUp(const BindFixture& fixture, const GenericBinding& curve)
{
    // A path that is not in the map gives a null target, which callers have to test for. An
    // attribute above the largest known one gives kind 0, which matches none of the peer's cases.
    auto found = fixture.byPath.find(curve.path);
    Transform* target = found != fixture.byPath.end() ? found->second : nullptr;
    auto attribute = std::lower_bound(fixture.attributes.begin(), fixture.attributes.end(), curve.attribute);
    return {target, attribute != fixture.attributes.end() ? int32_t(*attribute) : 0};
}

void BindGenericController_Ours(benchmark::State& state)
{
    BindFixture& fixture = Binds();
    for (auto _ : state)
    {
        AnimatorGenericBindings* bindings = CreateAnimatorGenericBindings(
            *fixture.set->set, *fixture.tree.root, nullptr, fixture.set->controller, false, fixture.allocator);
        // The const cast picks the read-only form of DoNotOptimize, so the pointer destroyed next
        // is still the one that was returned.
        benchmark::DoNotOptimize(static_cast<const AnimatorGenericBindings*>(bindings));
        // Inside the loop, so giving the bindings up is timed too; the peer's counterpart is the
        // loop that removes its events.
        DestroyAnimatorGenericBindings(bindings);
    }
}
BENCHMARK(BindGenericController_Ours);

// Serves as the callback half of the subscription. Adding, testing and removing must all pass this
// function with the same user data pointer, since the pair identifies the entry.
void PeerTargetEvent(void* userData, Object* sender, int eventType)
{
    benchmark::DoNotOptimize(userData);
    benchmark::DoNotOptimize(sender);
    benchmark::DoNotOptimize(eventType);
}

void BindGenericController_Peer(benchmark::State& state)
{
    BindFixture& fixture = Binds();
    // Sized once outside the loop, so the peer's time contains no allocation of its result arrays.
    std::vector<std::pair<Transform*, int32_t>> bound(fixture.peerCurves.size());
    std::vector<Kinemot::float4> defaults(fixture.peerCurves.size());
    // Stands in for the bindings the subscription reports to.
    int subscriber = 0;
    for (auto _ : state)
    {
        for (size_t i = 0; i < fixture.peerCurves.size(); ++i)
        {
            bound[i] = LookUp(fixture, fixture.peerCurves[i]);
            Transform* const target = bound[i].first;
            const int32_t kind = bound[i].second;
            // A curve without a target gets neither a default nor a subscription, and the removal
            // loop below skips it in the same way.
            if (target == nullptr)
                continue;
            if (kind == 1)
            {
                const Vector3f p = target->GetLocalPosition();
                defaults[i] = {p.x, p.y, p.z, 0};
            }
            else if (kind == 2)
            {
                const Quaternionf q = target->GetLocalRotation();
                defaults[i] = {q.x, q.y, q.z, q.w};
            }
            else if (kind == 3)
            {
                const Vector3f v = target->GetLocalScale();
                defaults[i] = {v.x, v.y, v.z, 1};
            }
            // Keeps a target with several curves down to one subscription. In this fixture each
            // curve has its own target, so the test finds nothing and 200 events are added.
            if (!target->HasEvent(PeerTargetEvent, &subscriber))
                target->AddEvent(PeerTargetEvent, &subscriber);
        }
        benchmark::DoNotOptimize(bound.data());
        benchmark::DoNotOptimize(defaults.data());
        benchmark::ClobberMemory();
        // Has to run in the same iteration: if the subscriptions stayed, HasEvent would find them
        // the next time and AddEvent would be timed only once.
        for (const std::pair<Transform*, int32_t>& entry : bound)
            if (entry.first != nullptr)
                entry.first->RemoveEvent(PeerTargetEvent, &subscriber);
    }
}
BENCHMARK(BindGenericController_Peer);

// The lookups alone, without reading each target's default or listening for
// its destruction as bindings must: a lower bound, not a competitor.
void BindGenericController_Bound(benchmark::State& state)
{
    BindFixture& fixture = Binds();
    std::vector<std::pair<Transform*, int32_t>> bound(fixture.peerCurves.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < fixture.peerCurves.size(); ++i)
        {
            // The same lookup as the peer's, so the gap between the two times is the cost of the
            // defaults and the events.
            bound[i] = LookUp(fixture, fixture.peerCurves[i]);
        }
        benchmark::DoNotOptimize(bound.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BindGenericController_Bound);
}  // namespace
