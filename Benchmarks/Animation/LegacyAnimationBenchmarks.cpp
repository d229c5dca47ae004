// The legacy Animation component. Sampling: frames of a 60-transform rig
// with four playing states of 60 rotation curves each (two layers, one
// cross-fade), against a bare loop that evaluates the same curves, forms the
// same weighted sums and stores them into the same transforms. Binding: a
// 60-curve clip bound to a 200-transform hierarchy, cold (key hashes not yet
// cached) and after a change, against looking the same paths up in a hash
// map built from the hierarchy.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/Tests/SceneTestSupport.h"

namespace
{
// Builds rigs of game objects and rotation clips in code, then times the engine's Animation
// component and hand-written code on the same data. One static setup serves the sampling pair and
// another the binding pair; both are made on first use and live until the process ends, so
// playback state and written poses carry over between runs. The engine's sampling run therefore
// resets its states first, while the peer keeps its own clock and fade and borrows the clips'
// curves and the transforms. The binding runs share one clip, whose cached hashes the cold run
// clears.
const int kFrames = 1000;
const int kRigBones = 60;
const int kStates = 4;
const int kHierarchy = 200;
const int kBoundCurves = 60;

// A tree of game objects, each bone's father the one at (i - 1) / 2; the
// paths are relative to the root.
struct Rig
{
    TestScene scene;
    Vantu::GameObject* root = nullptr;
    std::vector<Transform*> bones;
    std::vector<std::string> paths;

    explicit Rig(int count)
    {
        EnsureEngineClassesInitialized();
        root = &scene.MakeGameObject("Rig");
        for (int i = 0; i < count; ++i)
        {
            const std::string name = "Bone" + std::to_string(i);
            Vantu::GameObject& bone = scene.MakeGameObject(name.c_str());
            // A father's index is always below its child's, so its pointer and path are already
            // stored. Bone 5 hangs from bone 2 and that from bone 0, giving the path
            // "Bone0/Bone2/Bone5"; the root's own name is left out.
            Transform* father = i == 0 ? root->GetTransform() : bones[size_t((i - 1) / 2)];
            bone.GetTransform()->SetParent(father, false);
            bone.SetActive(true);
            bones.push_back(bone.GetTransform());
            paths.push_back(i == 0 ? name : paths[size_t((i - 1) / 2)] + "/" + name);
        }
        root->SetActive(true);
    }
};

struct SamplingSetup
{
    Rig rig{kRigBones - 1};
    Animation* animation = nullptr;
    std::vector<AnimationClip*> clips;
    // Index c here is the transform that curve c of every clip drives. The peer stores by this
    // index, so the order must match the paths given to the curves below.
    std::vector<Transform*> targets;

    SamplingSetup()
    {
        // The root takes no curve: 59 bones and the rig's root make 60.
        targets.push_back(rig.root->GetTransform());
        for (Transform* bone : rig.bones)
            targets.push_back(bone);
        animation = &rig.scene.Add<Animation>(*rig.root);
        std::vector<PPtr<AnimationClip>> list;
        const char* names[kStates] = {"Walk", "Run", "Wave", "Aim"};
        for (int s = 0; s < kStates; ++s)
        {
            AnimationClip& clip = rig.scene.MakeObject<AnimationClip>();
            clip.SetName(names[s]);
            clip.m_Legacy = true;
            clip.m_WrapMode = 2;
            for (int c = 0; c < kRigBones; ++c)
            {
                KeyframeTpl<Quaternionf> keys[5];
                for (int k = 0; k < 5; ++k)
                {
                    // This is half the rotation angle about y, and sine and cosine of it make a
                    // unit quaternion. Key 2 of curve 10 in the second clip has 0.4 + 0.3 + 0.1 =
                    // 0.8, a turn of 1.6 radians.
                    const float angle = 0.2f * float(k) + 0.3f * float(s) + 0.01f * float(c);
                    // Five keys 0.25 apart end at time 1, so a clip lasts one second; the peer's
                    // wrapping relies on that length.
                    keys[k] =
                        KeyframeTpl<Quaternionf>(0.25f * float(k), Quaternionf(0, std::sin(angle), 0, std::cos(angle)));
                }
                AnimationClip::QuaternionCurve record;
                record.curve.Assign(keys, keys + 5);
                // Curve c takes the path of bone c - 1, because the rig's root occupies slot 0 of
                // the targets.
                record.path = c == 0 ? std::string() : rig.paths[size_t(c - 1)];
                clip.m_RotationCurves.push_back(record);
            }
            clip.OnAfterLoad(0);
            clips.push_back(&clip);
            PPtr<AnimationClip> reference;
            reference = &clip;
            list.push_back(reference);
        }
        animation->SetClips(list);
        // Start looks the states up by clip name and uses the pointers unchecked, so they have to
        // exist from here on.
        animation->BuildAnimationStates();
    }

    // Walk and Run cross-fade on layer 0; Wave and Aim play on layer 1.
    void Start(double now)
    {
        // The benchmark library may call a benchmark function several times with growing iteration
        // counts, and the setup outlives each call. Stopping everything first lets the clock begin
        // at zero again.
        animation->StopAll();
        AnimationState* walk = animation->GetState("Walk");
        AnimationState* run = animation->GetState("Run");
        for (const char* name : {"Wave", "Aim"})
        {
            AnimationState* state = animation->GetState(name);
            state->SetLayer(1);
            state->SetEnabled(true);
            state->SetWeight(0.3f);
        }
        walk->SetEnabled(true);
        walk->SetWeight(1.0f);
        run->SetEnabled(true);
        run->SetWeight(0.0f);
        // The fade lasts 1000 seconds, while one iteration of 1000 frames covers about 16.7, so it
        // takes some 60 iterations to finish. The peer's step of 0.001 / 60 a frame has the same
        // length.
        walk->SetupFade(false, 0.0f, 1000.0f);
        run->SetupFade(false, 1.0f, 1000.0f);
        // One update at the starting time runs before the timed loop, so it isn't measured.
        animation->UpdateAnimation(now);
    }
};

SamplingSetup& Sampling()
{
    static SamplingSetup setup;
    return setup;
}

void LegacySampleRig_Ours(benchmark::State& state)
{
    SamplingSetup& setup = Sampling();
    double now = 0.0;
    setup.Start(now);
    for (auto _ : state)
    {
        // With 1000 frames to an iteration, the milliseconds reported per iteration read as
        // microseconds per frame.
        for (int frame = 0; frame < kFrames; ++frame)
        {
            now += 1.0 / 60.0;
            setup.animation->UpdateAnimation(now);
        }
        benchmark::DoNotOptimize(setup.targets[1]->GetLocalRotation());
    }
}
BENCHMARK(LegacySampleRig_Ours)->Unit(benchmark::kMillisecond);

void LegacySampleRig_Peer(benchmark::State& state)
{
    SamplingSetup& setup = Sampling();
    // The curves are copied out of the clips before timing starts, so the loop below doesn't pay
    // for walking the clip records.
    std::vector<QuaternionCurve> curves[kStates];
    for (int s = 0; s < kStates; ++s)
        for (const AnimationClip::QuaternionCurve& record : setup.clips[size_t(s)]->m_RotationCurves)
            curves[s].push_back(record.curve);
    double times[kStates] = {0, 0, 0, 0};
    float fade = 0.0f;
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames; ++frame)
        {
            fade = std::fmin(fade + 0.001f / 60.0f, 1.0f);
            // Layer 1 takes 0.6 of the weight; layer 0 shares the rest.
            const float raw[kStates] = {1.0f - fade, fade, 0.3f, 0.3f};
            const float layerOne = raw[2] + raw[3];
            const float remaining = 1.0f - layerOne;
            // The divisor never drops below 1, so a layer whose weights add up to less isn't
            // scaled up. With fade at 0.25 the raw weights 0.75 and 0.25 are multiplied by 0.4,
            // giving 0.3 and 0.1 beside layer 1's 0.3 and 0.3, a total of 1.
            const float factorZero = remaining / std::fmax(raw[0] + raw[1], 1.0f);
            float weights[kStates] = {raw[0] * factorZero, raw[1] * factorZero, raw[2], raw[3]};
            const float total = weights[0] + weights[1] + weights[2] + weights[3];
            float wrapped[kStates];
            for (int s = 0; s < kStates; ++s)
            {
                weights[s] /= total;
                times[s] += 1.0 / 60.0;
                // Time accumulates unwrapped in double and is reduced to the one-second clip only
                // for evaluation: 1.25 samples at 0.25.
                wrapped[s] = float(std::fmod(times[s], 1.0));
            }
            for (int c = 0; c < kRigBones; ++c)
            {
                Quaternionf sum(0, 0, 0, 0);
                Quaternionf first(0, 0, 0, 0);
                for (int s = 0; s < kStates; ++s)
                {
                    Quaternionf q = curves[s][size_t(c)].EvaluateClamp(wrapped[s]);
                    if (s == 0)
                        first = q;
                    else if (Dot(q, first) < 0.0f)
                        q = -q;
                    sum = sum + q * weights[s];
                }
                const float length = Magnitude(sum);
                // A weighted sum of unit quaternions is shorter than one, so it is divided by its
                // length. A sum near zero has no usable direction, and the transform then keeps
                // its previous rotation.
                if (length >= 1e-5f)
                    setup.targets[size_t(c)]->GetLocalRotationStorage() = sum / length;
            }
            // The rotations were written straight into storage, so the change is announced once a
            // frame, after the last store, from the root that the other targets hang under.
            setup.targets[0]->SendTransformChanged(kRotationChanged);
        }
        benchmark::DoNotOptimize(setup.targets[1]->GetLocalRotation());
    }
}
BENCHMARK(LegacySampleRig_Peer)->Unit(benchmark::kMillisecond);

struct BindingSetup
{
    Rig rig{kHierarchy - 1};
    Animation* animation = nullptr;
    AnimationClip* clip = nullptr;

    BindingSetup()
    {
        animation = &rig.scene.Add<Animation>(*rig.root);
        // Spread over the hierarchy: every third bone.
        clip = &rig.scene.MakeObject<AnimationClip>();
        clip->SetName("Reach");
        clip->m_Legacy = true;
        for (int c = 0; c < kBoundCurves; ++c)
        {
            // Both keys are the identity, since the binding benchmarks look at paths and not at
            // sampled values.
            KeyframeTpl<Quaternionf> keys[2] = {KeyframeTpl<Quaternionf>(0, Quaternionf(0, 0, 0, 1)),
                                                KeyframeTpl<Quaternionf>(1, Quaternionf(0, 0, 0, 1))};
            AnimationClip::QuaternionCurve record;
            record.curve.Assign(keys, keys + 2);
            // The highest index is 59 * 3 = 177, below the 199 paths, so the remainder never wraps
            // and the 60 paths are distinct. Larger counts could bind one path twice.
            record.path = rig.paths[size_t(c * 3) % rig.paths.size()];
            clip->m_RotationCurves.push_back(record);
        }
        clip->OnAfterLoad(0);
        std::vector<PPtr<AnimationClip>> list(1);
        list[0] = clip;
        animation->SetClips(list);
        animation->BuildAnimationStates();
    }
};

BindingSetup& Binding()
{
    static BindingSetup setup;
    return setup;
}

void LegacyBindAfterChange_Ours(benchmark::State& state)
{
    BindingSetup& setup = Binding();
    for (auto _ : state)
    {
        setup.animation->RebuildBindings();
        benchmark::DoNotOptimize(setup.animation->GetBoundCurves().data());
    }
}
BENCHMARK(LegacyBindAfterChange_Ours);

void LegacyBindCold_Ours(benchmark::State& state)
{
    BindingSetup& setup = Binding();
    for (auto _ : state)
    {
        // The reset sits inside the timed loop, so clearing 60 hashes is part of the measured
        // cost.
        for (AnimationClip::QuaternionCurve& curve : setup.clip->m_RotationCurves)
            curve.bindingHash = 0;
        setup.animation->RebuildBindings();
        benchmark::DoNotOptimize(setup.animation->GetBoundCurves().data());
    }
}
BENCHMARK(LegacyBindCold_Ours);

// The hierarchy's paths into a hash map, then the clip's paths looked up.
void BindByHashMap(BindingSetup& setup)
{
    std::unordered_map<std::string, Transform*> byPath;
    byPath.reserve(kHierarchy);
    std::vector<std::pair<Transform*, std::string>> work{{setup.rig.root->GetTransform(), std::string()}};
    while (!work.empty())
    {
        // The entry is copied out rather than bound by reference, because pop_back destroys it and
        // the pushes below may move the rest.
        auto [transform, path] = work.back();
        work.pop_back();
        byPath.emplace(path, transform);
        for (int c = 0; c < transform->GetChildrenCount(); ++c)
        {
            Transform& child = transform->GetChild(c);
            const char* name = child.GetGameObject()->GetName();
            // Children of the root get their bare name, with no leading slash, which matches how
            // Rig builds its paths.
            work.emplace_back(&child, path.empty() ? std::string(name) : path + "/" + name);
        }
    }
    std::vector<Transform*> found;
    found.reserve(kBoundCurves);
    for (const AnimationClip::QuaternionCurve& curve : setup.clip->m_RotationCurves)
    {
        auto it = byPath.find(curve.path);
        // A path that isn't found yields a null entry, so the results stay in step with the
        // curves.
        found.push_back(it != byPath.end() ? it->second : nullptr);
    }
    benchmark::DoNotOptimize(found.data());
}

void LegacyBindAfterChange_Peer(benchmark::State& state)
{
    BindingSetup& setup = Binding();
    for (auto _ : state)
        BindByHashMap(setup);
}
BENCHMARK(LegacyBindAfterChange_Peer);

void LegacyBindCold_Peer(benchmark::State& state)
{
    BindingSetup& setup = Binding();
    // The map is rebuilt from nothing on every call and caches no hashes, so the cold peer does
    // the same work as the one after a change.
    for (auto _ : state)
        BindByHashMap(setup);
}
BENCHMARK(LegacyBindCold_Peer);
}  // namespace
