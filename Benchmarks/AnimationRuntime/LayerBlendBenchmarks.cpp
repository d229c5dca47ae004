// Four animation layers blended over each other through their masks: the
// transform values of a 64-bone rig through per-value masks and a humanoid
// pose through body masks, by the engine's layer blend against the same
// blend written out by hand over flat arrays, the masks unpacked into flags.
// Both start from the same poses and must agree exactly before timing.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Runtime/AnimationRuntime/AvatarConstant.h"
#include "Runtime/AnimationRuntime/Blob.h"
#include "Runtime/AnimationRuntime/ControllerConstant.h"
#include "Runtime/AnimationRuntime/Float4Math.h"
#include "Runtime/AnimationRuntime/HumanPose.h"
#include "Runtime/AnimationRuntime/MotionBlending.h"
#include "Runtime/AnimationRuntime/ValueArray.h"

using namespace Kinemot;

namespace
{
const uint32_t kLayers = 4;
const uint32_t kBones = 64;
const uint32_t kFloats = 16;
// Together with kAdditive these cover the cases of the blend: full replacement (layers 0 and 3), a
// partial override (layer 1) and a partial addition (layer 2).
const float kWeights[kLayers] = {1.0f, 0.6f, 0.5f, 1.0f};
const bool kAdditive[kLayers] = {false, false, true, false};

// Deterministic values in [-1, 1).
struct Random
{
    uint32_t state;
    float Next()
    {
        // Unsigned arithmetic wraps, which the generator relies on.
        state = state * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly. Dividing by 2^23 gives 0 up to just under 2, so the
        // result reaches -1 but never 1.
        return float(state >> 8) / float(1u << 23) - 1.0f;
    }
    // Braces evaluate their elements from left to right, so the draws land in the same components
    // with every compiler; function arguments would not promise that.
    float4 Vector() { return float4{Next(), Next(), Next(), 0.0f}; }
    // The last component lies in [1, 3), so the length is at least 1 and normalizing never divides
    // by a value near zero.
    float4 Rotation() { return math::NormalizeQuat(float4{Next(), Next(), Next(), Next() + 2.0f}); }
};

// Which of the rig's values a layer writes: layer 0 all, then the upper
// half, every third bone, and a few bones at full weight.
bool BoneInLayer(uint32_t layer, uint32_t bone)
{
    // Bones differ in how many layers touch them: bone 1 only layer 0, bone 33 layers 0, 1 and 2,
    // bone 37 layers 0, 1 and 3. The default case picks bones 5, 21, 37 and 53.
    switch (layer)
    {
        case 0:
            return true;
        case 1:
            return bone >= kBones / 2;
        case 2:
            return bone % 3 == 0;
        default:
            return bone % 16 == 5;
    }
}

// The humanoid masks: full; upper body with the hands and their goals; every
// other muscle and the root; the hands alone.
HumanPoseMask LayerHumanMask(uint32_t layer)
{
    HumanPoseMask mask = FullHumanPoseMask();
    if (layer == 0)
        return mask;
    // Layers above 0 start from an empty mask and add their bits.
    mask.word0 = 0;
    mask.word1 = 0;
    auto set = [&mask](uint32_t bit)
    {
        // The mask is 64 bits in two words: bit 40 is bit 8 of word1.
        if (bit < 32)
            mask.word0 |= 1u << bit;
        else
            mask.word1 |= 1u << (bit - 32);
    };
    // Layer 3 matches neither condition and so gets no muscles, only the hands below.
    for (uint32_t i = 0; i < kBodyMuscleCount; ++i)
        if ((layer == 1 && i >= 20) || (layer == 2 && i % 2 == 0))
            set(kMaskFirstMuscleBit + i);
    if (layer != 2)
    {
        set(kMaskLeftHandBit);
        set(kMaskRightHandBit);
    }
    if (layer == 1)
    {
        set(kMaskFirstGoalBit + 2);
        set(kMaskFirstGoalBit + 3);
    }
    if (layer == 2)
        set(kMaskRootBit);
    // Only layers 0 and 2 carry the root bit, which decides in PlainLayers::Blend whether a layer
    // reaches poseA.
    return mask;
}

void FillX(xform& x, Random& random)
{
    x.t = random.Vector();
    x.q = random.Rotation();
    x.s = float4{1.0f + 0.1f * random.Next(), 1.0f, 1.0f, 1.0f};
}

void FillPose(HumanPose& pose, Random& random)
{
    FillX(pose.m_RootX, random);
    // Only the goals' transforms are filled. Their weights are not part of the blend measured
    // here, nor of SamePose.
    for (HumanGoal& goal : pose.m_GoalArray)
        FillX(goal.m_X, random);
    for (float& v : pose.m_DoFArray)
        v = random.Next();
    for (float& v : pose.m_LeftHandPose.m_DoFArray)
        v = random.Next();
    for (float& v : pose.m_RightHandPose.m_DoFArray)
        v = random.Next();
}

// The same poses and masks for both sides.
struct LayerInputs
{
    std::vector<float4> positions[kLayers], rotations[kLayers], scales[kLayers];
    std::vector<float> floats[kLayers];
    std::vector<float4> defaultPositions, defaultRotations, defaultScales;
    std::vector<float> defaultFloats;
    std::vector<uint8_t> boneMasks[kLayers], floatMasks[kLayers];
    HumanPose poses[kLayers];
    HumanPoseMask humanMasks[kLayers];

    LayerInputs()
    {
        // A fixed seed makes every LayerInputs identical, so both benchmarks time the same data.
        // Adding or moving a draw changes all the values after it.
        Random random = {77};
        for (uint32_t b = 0; b < kBones; ++b)
        {
            defaultPositions.push_back(random.Vector());
            defaultRotations.push_back(random.Rotation());
            defaultScales.push_back(float4{1, 1, 1, 1});
        }
        for (uint32_t f = 0; f < kFloats; ++f)
            defaultFloats.push_back(random.Next());
        for (uint32_t l = 0; l < kLayers; ++l)
        {
            for (uint32_t b = 0; b < kBones; ++b)
            {
                positions[l].push_back(random.Vector());
                // An additive layer holds small turns around the identity.
                rotations[l].push_back(kAdditive[l]
                                           ? math::NormalizeQuat(float4{0.1f * random.Next(), 0.1f * random.Next(),
                                                                        0.1f * random.Next(), 1.0f})
                                           : random.Rotation());
                scales[l].push_back(float4{1.0f + 0.2f * random.Next(), 1.0f, 1.0f + 0.1f * random.Next(), 1.0f});
                boneMasks[l].push_back(BoneInLayer(l, b) ? 1 : 0);
            }
            for (uint32_t f = 0; f < kFloats; ++f)
            {
                floats[l].push_back(random.Next());
                // Layer l writes every (l + 1)th float: all, then the even ones, every third and
                // every fourth.
                floatMasks[l].push_back(l == 0 || f % (l + 1) == 0 ? 1 : 0);
            }
            FillPose(poses[l], random);
            humanMasks[l] = LayerHumanMask(l);
        }
    }
};

// ---- the engine's side: value arrays, value masks and the layer blends ----

struct EngineLayers
{
    explicit EngineLayers(const LayerInputs& in) : blobs(1 << 16)
    {
        constant = blobs.Construct<ValueArrayConstant>();
        // 3 * 64 + 16 = 208 values: positions, rotations, scales, then floats.
        const uint32_t count = 3 * kBones + kFloats;
        ValueConstant* entries = blobs.ConstructArray<ValueConstant>(count);
        // Runs on through both loops, so the IDs are unique from 1 to 208 while m_Index restarts
        // for each type. Entry 70 is rotation 6 with ID 71; the first float is entry 192.
        uint32_t n = 0;
        for (uint32_t type : {(uint32_t)kPositionType, (uint32_t)kQuaternionType, (uint32_t)kScaleType})
            for (uint32_t b = 0; b < kBones; ++b, ++n)
            {
                entries[n].m_ID = n + 1;
                entries[n].m_Type = type;
                entries[n].m_Index = b;
            }
        for (uint32_t f = 0; f < kFloats; ++f, ++n)
        {
            entries[n].m_ID = n + 1;
            entries[n].m_Type = kFloatType;
            entries[n].m_Index = f;
        }
        constant->m_Count = count;
        // The arrays and masks below are all built from this constant, so it has to be complete
        // first.
        constant->m_ValueArray.Set(entries);

        defaults = BuildValueArray(*constant, blobs);
        Fill(*defaults, in.defaultPositions, in.defaultRotations, in.defaultScales, in.defaultFloats);
        accumulated = BuildValueArray(*constant, blobs);
        pending = BuildValueArrayMask(*constant, blobs);
        for (uint32_t l = 0; l < kLayers; ++l)
        {
            layers[l] = BuildValueArray(*constant, blobs);
            Fill(*layers[l], in.positions[l], in.rotations[l], in.scales[l], in.floats[l]);
            masks[l] = BuildValueArrayMask(*constant, blobs);
            for (uint32_t b = 0; b < kBones; ++b)
            {
                // One flag per bone drives its position, rotation and scale together, as the
                // single bone mask does on the hand-written side.
                masks[l]->m_PositionValues[b] = in.boneMasks[l][b];
                masks[l]->m_QuaternionValues[b] = in.boneMasks[l][b];
                masks[l]->m_ScaleValues[b] = in.boneMasks[l][b];
            }
            for (uint32_t f = 0; f < kFloats; ++f)
                masks[l]->m_FloatValues[f] = in.floatMasks[l][f];
        }
        // The poses and masks include both hands, so the human has to have them too.
        human.m_HasLeftHand = true;
        human.m_HasRightHand = true;
    }
    ~EngineLayers()
    {
        // Released in the reverse of the order they were built, while the allocator, a member, is
        // still alive.
        for (uint32_t l = 0; l < kLayers; ++l)
        {
            ReleaseValueArrayMask(masks[l], blobs);
            ReleaseValueArray(layers[l], blobs);
        }
        ReleaseValueArrayMask(pending, blobs);
        ReleaseValueArray(accumulated, blobs);
        ReleaseValueArray(defaults, blobs);
    }
    // The destructor releases raw pointers; a copy would release them a second time.
    EngineLayers(const EngineLayers&) = delete;
    EngineLayers& operator=(const EngineLayers&) = delete;

    static void Fill(ValueArray& values, const std::vector<float4>& positions, const std::vector<float4>& rotations,
                     const std::vector<float4>& scales, const std::vector<float>& floats)
    {
        for (uint32_t b = 0; b < kBones; ++b)
        {
            values.m_PositionValues[b] = positions[b];
            values.m_QuaternionValues[b] = rotations[b];
            values.m_ScaleValues[b] = scales[b];
        }
        for (uint32_t f = 0; f < kFloats; ++f)
            values.m_FloatValues[f] = floats[f];
    }

    void Blend(const LayerInputs& in)
    {
        // Marks every value as not yet written this frame. Without it, each frame after the first
        // would blend onto the result of the one before.
        MaskSetAll(*pending, true);
        for (uint32_t l = 0; l < kLayers; ++l)
        {
            // Layers must run in index order: each one blends over what the lower ones left in
            // accumulated, and clears what it writes from pending.
            LayerValueBlend(*defaults, *layers[l], *masks[l], kAdditive[l], *accumulated, *pending, kWeights[l]);
            BlendLayerHumanPose(human, in.poses[l], in.humanMasks[l], l, kAdditive[l], poseB, poseA, kWeights[l]);
        }
    }

    memory::ChainedAllocator blobs;
    ValueArrayConstant* constant = nullptr;
    ValueArray* defaults = nullptr;
    ValueArray* accumulated = nullptr;
    ValueArrayMask* pending = nullptr;
    ValueArray* layers[kLayers] = {};
    ValueArrayMask* masks[kLayers] = {};
    Human human;
    HumanPose poseA, poseB;
};

// ---- the hand-written side: flat arrays and unpacked flags ----

float4 LerpVector(const float4& a, const float4& b, float x)
{
    // Keep the form a + (b - a) * x. A rearranged formula may round differently in the last bit,
    // and the comparison before timing is bit for bit.
    return math::Add(a, math::Scale(math::Sub(b, a), x));
}

void BlendPlainX(xform& d, const xform& s, float x)
{
    // Full weight copies instead of interpolating, since a + (b - a) need not round to exactly b.
    if (x >= 1)
    {
        d = s;
        return;
    }
    d.t = LerpVector(d.t, s.t, x);
    // q and -q are the same rotation, so the source is flipped onto the target's side to blend the
    // short way. Halfway between (0, 0, 0, 1) and (0, 0, 0, -1) would otherwise be a zero
    // quaternion, which cannot be normalized.
    const float4 target = math::Dot(d.q, s.q) < 0 ? math::Scale(s.q, -1.0f) : s.q;
    d.q = math::NormalizeQuat(LerpVector(d.q, target, x));
    d.s = LerpVector(d.s, s.s, x);
}

void AddPlainX(xform& d, const xform& s, float w)
{
    // Has to come before d.q changes: the offset is turned by the rotation from before this layer.
    // d.s is read but never altered.
    d.t = math::Add(d.t, math::Rotate(d.q, math::Mul(math::Scale(s.t, w), d.s)));
    // Shrinking x, y and z while keeping w takes part of the turn: (0, 0, 0.6, 0.8), about 74
    // degrees, at weight 0.5 becomes (0, 0, 0.3, 0.8) normalized, about 41 degrees. It is close to
    // half, not exactly half.
    const float4 scaled = math::NormalizeQuat({s.q.x * w, s.q.y * w, s.q.z * w, s.q.w});
    d.q = math::NormalizeQuat(math::QuatMul(d.q, scaled));
}

// A layer's mask bits unpacked once, outside the timed loop, so that blending tests plain bools.
struct HumanFlags
{
    bool muscles[kBodyMuscleCount];
    bool goals[kGoalCount];
    bool left, right, root, full;
};

struct PlainLayers
{
    // The pending flags share one array in the order positions, rotations, scales, floats, which
    // BlendValues splits up again.
    explicit PlainLayers(const LayerInputs& in)
        : positions(kBones), rotations(kBones), scales(kBones), floats(kFloats), pending(3 * kBones + kFloats)
    {
        for (uint32_t l = 0; l < kLayers; ++l)
        {
            const HumanPoseMask& mask = in.humanMasks[l];
            HumanFlags& f = flags[l];
            for (uint32_t i = 0; i < kBodyMuscleCount; ++i)
                f.muscles[i] = MaskBit(mask, kMaskFirstMuscleBit + i);
            for (uint32_t g = 0; g < kGoalCount; ++g)
                f.goals[g] = MaskBit(mask, kMaskFirstGoalBit + g);
            f.left = MaskBit(mask, kMaskLeftHandBit);
            f.right = MaskBit(mask, kMaskRightHandBit);
            f.root = MaskBit(mask, kMaskRootBit);
            f.full = IsFullMask(mask);
        }
    }

    static float Linear(float base, float layer, float x, bool additive)
    {
        // With base 2, layer 4 and x = 0.5 the additive result is 4 and the override 3. At full
        // weight the override returns the layer's value itself, free of rounding.
        if (additive)
            return x * layer + base;
        return x < 1 ? base + x * (layer - base) : layer;
    }
    static float4 Linear(const float4& base, const float4& layer, float x, bool additive)
    {
        if (additive)
            return math::Add(math::Scale(layer, x), base);
        return x < 1 ? LerpVector(base, layer, x) : layer;
    }

    // Blends layer l into the flat arrays. The first layer to write a value blends over its
    // default, later ones over the accumulated value.
    void BlendValues(const LayerInputs& in, uint32_t l)
    {
        const float x = kWeights[l];
        const bool additive = kAdditive[l];
        const uint8_t* mask = in.boneMasks[l].data();
        uint8_t* pendingPositions = pending.data();
        // The offsets are 0, 64, 128 and 192 in the 208 flags.
        uint8_t* pendingRotations = pendingPositions + kBones;
        uint8_t* pendingScales = pendingRotations + kBones;
        uint8_t* pendingFloats = pendingScales + kBones;
        for (uint32_t i = 0; i < kFloats; ++i)
        {
            if (!in.floatMasks[l][i])
                continue;
            // Take float 6 with layer values 1, 2 and 0.4 in layers 0 to 2: layer 0 at full weight
            // gives 1, layer 1 at 0.6 gives 1.6, layer 2 adds half of 0.4 and gives 1.8, and layer
            // 3 skips it.
            const float base = pendingFloats[i] ? in.defaultFloats[i] : floats[i];
            floats[i] = Linear(base, in.floats[l][i], x, additive);
            // Cleared only after the base was chosen, and only for values the mask lets through,
            // so a skipped value still starts from its default in a later layer.
            pendingFloats[i] = 0;
        }
        for (uint32_t i = 0; i < kBones; ++i)
        {
            if (!mask[i])
                continue;
            positions[i] =
                Linear(pendingPositions[i] ? in.defaultPositions[i] : positions[i], in.positions[l][i], x, additive);
            pendingPositions[i] = 0;
        }
        for (uint32_t i = 0; i < kBones; ++i)
        {
            if (!mask[i])
                continue;
            scales[i] = Linear(pendingScales[i] ? in.defaultScales[i] : scales[i], in.scales[l][i], x, additive);
            pendingScales[i] = 0;
        }
        for (uint32_t i = 0; i < kBones; ++i)
        {
            if (!mask[i])
                continue;
            // Layer 0 covers every bone at full weight, so with these inputs the default is read
            // but does not show in the result.
            const float4 base = pendingRotations[i] ? in.defaultRotations[i] : rotations[i];
            float4 q = in.rotations[l][i];
            // The partial turn is taken as in AddPlainX, but the product is not normalized again
            // here. The bitwise check would notice a change in either.
            if (additive)
                rotations[i] = math::QuatMul(base, math::NormalizeQuat(float4{q.x * x, q.y * x, q.z * x, q.w}));
            else if (x < 1)
            {
                // The layer's rotation is flipped, never the base, so the sign of the result
                // follows the accumulated value.
                if (math::Dot(q, base) < 0)
                    q = math::Scale(q, -1);
                rotations[i] = math::NormalizeQuat(LerpVector(base, q, x));
            }
            else
                rotations[i] = q;
            pendingRotations[i] = 0;
        }
    }

    // Sets a pose from the first layer. What the mask leaves out is reset to zero or a default
    // transform, not kept, so nothing of the previous frame survives in the fields that are
    // blended.
    static void CopyMasked(HumanPose& d, const HumanPose& s, const HumanFlags& f)
    {
        if (f.full)
        {
            // Copies the whole pose, including fields the masked path below never touches, such as
            // the goal weights.
            d = s;
            return;
        }
        for (uint32_t i = 0; i < kBodyMuscleCount; ++i)
            d.m_DoFArray[i] = f.muscles[i] ? s.m_DoFArray[i] : 0.0f;
        for (uint32_t i = 0; i < kHandMuscleCount; ++i)
        {
            d.m_LeftHandPose.m_DoFArray[i] = f.left ? s.m_LeftHandPose.m_DoFArray[i] : 0.0f;
            d.m_RightHandPose.m_DoFArray[i] = f.right ? s.m_RightHandPose.m_DoFArray[i] : 0.0f;
        }
        for (uint32_t g = 0; g < kGoalCount; ++g)
            d.m_GoalArray[g].m_X = f.goals[g] ? s.m_GoalArray[g].m_X : xform();
        d.m_RootX = f.root ? s.m_RootX : xform();
    }

    // Blends a layer above the first into d. Fields outside the mask keep what the lower layers
    // gave them.
    static void BlendPose(HumanPose& d, const HumanPose& s, const HumanFlags& f, float w, bool additive)
    {
        if (additive)
        {
            for (uint32_t i = 0; i < kBodyMuscleCount; ++i)
                if (f.muscles[i])
                    d.m_DoFArray[i] += w * s.m_DoFArray[i];
            for (uint32_t i = 0; i < kHandMuscleCount; ++i)
            {
                if (f.left)
                    d.m_LeftHandPose.m_DoFArray[i] += w * s.m_LeftHandPose.m_DoFArray[i];
                if (f.right)
                    d.m_RightHandPose.m_DoFArray[i] += w * s.m_RightHandPose.m_DoFArray[i];
            }
            for (uint32_t g = 0; g < kGoalCount; ++g)
                if (f.goals[g])
                    AddPlainX(d.m_GoalArray[g].m_X, s.m_GoalArray[g].m_X, w);
            if (f.root)
                AddPlainX(d.m_RootX, s.m_RootX, w);
            // An additive layer is finished here; the rest is the override blend.
            return;
        }
        // The same rule as Linear: at weight 1 the source value is taken as it is, which is how
        // layer 3 replaces the hands.
        auto blend = [w](float& a, float b) { a = w >= 1 ? b : a + w * (b - a); };
        for (uint32_t i = 0; i < kBodyMuscleCount; ++i)
            if (f.muscles[i])
                blend(d.m_DoFArray[i], s.m_DoFArray[i]);
        for (uint32_t i = 0; i < kHandMuscleCount; ++i)
        {
            if (f.left)
                blend(d.m_LeftHandPose.m_DoFArray[i], s.m_LeftHandPose.m_DoFArray[i]);
            if (f.right)
                blend(d.m_RightHandPose.m_DoFArray[i], s.m_RightHandPose.m_DoFArray[i]);
        }
        for (uint32_t g = 0; g < kGoalCount; ++g)
            if (f.goals[g])
                BlendPlainX(d.m_GoalArray[g].m_X, s.m_GoalArray[g].m_X, w);
        if (f.root)
            BlendPlainX(d.m_RootX, s.m_RootX, w);
    }

    void Blend(const LayerInputs& in)
    {
        // Any nonzero byte means pending. Same role as MaskSetAll on the engine's side, and
        // likewise needed every frame.
        std::memset(pending.data(), 1, pending.size());
        for (uint32_t l = 0; l < kLayers; ++l)
        {
            BlendValues(in, l);
            // The first layer is copied into both poses whatever its weight or additive flag,
            // which gives the later layers a fresh base in each frame.
            if (l == 0)
            {
                CopyMasked(poseA, in.poses[0], flags[0]);
                CopyMasked(poseB, in.poses[0], flags[0]);
                continue;
            }
            // poseB collects every layer, poseA only those whose mask has the root. With these
            // masks poseA ends as layer 0 plus layer 2, while poseB has all four.
            BlendPose(poseB, in.poses[l], flags[l], kWeights[l], kAdditive[l]);
            if (flags[l].root)
                BlendPose(poseA, in.poses[l], flags[l], kWeights[l], kAdditive[l]);
        }
    }

    std::vector<float4> positions, rotations, scales;
    std::vector<float> floats;
    std::vector<uint8_t> pending;
    HumanFlags flags[kLayers];
    HumanPose poseA, poseB;
};

bool SamePose(const HumanPose& a, const HumanPose& b)
{
    // Compares bytes, which is stricter than ==: 0 and -0 count as different.
    auto same = [](const void* x, const void* y, size_t n) { return std::memcmp(x, y, n) == 0; };
    bool ok = same(a.m_DoFArray, b.m_DoFArray, sizeof(a.m_DoFArray)) &&
              same(a.m_LeftHandPose.m_DoFArray, b.m_LeftHandPose.m_DoFArray, sizeof(a.m_LeftHandPose.m_DoFArray)) &&
              same(a.m_RightHandPose.m_DoFArray, b.m_RightHandPose.m_DoFArray, sizeof(a.m_RightHandPose.m_DoFArray)) &&
              same(&a.m_RootX, &b.m_RootX, sizeof(xform));
    // Only the goals' transforms are compared, since the blend changes no other goal field.
    for (uint32_t g = 0; g < kGoalCount; ++g)
        ok = ok && same(&a.m_GoalArray[g].m_X, &b.m_GoalArray[g].m_X, sizeof(xform));
    return ok;
}

// One frame on each side from the same inputs must give the same bits.
bool CheckSameBlend(benchmark::State& state, const LayerInputs& in)
{
    // Both sides are built just for this check, so the timed object starts fresh and does not
    // carry over its frame.
    EngineLayers engine(in);
    PlainLayers plain(in);
    engine.Blend(in);
    plain.Blend(in);
    // Only the final values are compared. A difference in any layer matters as far as it is still
    // visible after layer 3.
    const ValueArray& v = *engine.accumulated;
    bool same = std::memcmp(v.m_PositionValues.Get(), plain.positions.data(), kBones * sizeof(float4)) == 0 &&
                std::memcmp(v.m_QuaternionValues.Get(), plain.rotations.data(), kBones * sizeof(float4)) == 0 &&
                std::memcmp(v.m_ScaleValues.Get(), plain.scales.data(), kBones * sizeof(float4)) == 0 &&
                std::memcmp(v.m_FloatValues.Get(), plain.floats.data(), kFloats * sizeof(float)) == 0 &&
                SamePose(engine.poseA, plain.poseA) && SamePose(engine.poseB, plain.poseB);
    if (!same)
        state.SkipWithError("the two blends disagree");
    return same;
}

void LayerBlendMasked_Ours(benchmark::State& state)
{
    const LayerInputs in;
    // Leaves before anything is timed, so a speed is reported only for two blends that give the
    // same result.
    if (!CheckSameBlend(state, in))
        return;
    EngineLayers engine(in);
    for (auto _ : state)
    {
        engine.Blend(in);
        // Makes the compiler treat the blended arrays as read, so it cannot drop the writes of a
        // frame that the next one overwrites.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(LayerBlendMasked_Ours);

void LayerBlendMasked_Peer(benchmark::State& state)
{
    const LayerInputs in;
    if (!CheckSameBlend(state, in))
        return;
    // Unpacking the masks and sizing the arrays happens here, outside the timing, just as the
    // engine's arrays are built before its loop.
    PlainLayers plain(in);
    for (auto _ : state)
    {
        plain.Blend(in);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(LayerBlendMasked_Peer);
}  // namespace
