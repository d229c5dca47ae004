/*
 * Blends root motions and human poses, and turns the blended root motion into movement of the
 * avatar. Many inputs are mixed by clearing the destination, adding weighted terms and finishing
 * the rotations; a layer is mixed in place against the output so far. A human pose mask decides
 * which transforms and muscles take part, with generic root motion selected by its own flag.
 * Velocity and time step together describe one step, which is rebuilt as a delta transform to move
 * the avatar and to steady the pivot between the feet.
 */
#include "Runtime/AnimationRuntime/MotionBlending.h"

#include <cmath>
#include <initializer_list>

#include "Runtime/AnimationRuntime/Float4Math.h"

namespace Kinemot
{
namespace
{
using namespace math;

float4 Lerp(const float4& a, const float4& b, float x)
{
    return Add(a, Scale(Sub(b, a), x));
}

float Lerp(float a, float b, float x)
{
    return a + x * (b - a);
}

float4 NLerp(const float4& a, const float4& b, float x)
{
    // A quaternion and its negative are the same rotation. Flipping b when the dot product is
    // negative makes the blend take the shorter way.
    float4 target = Dot(a, b) < 0 ? Scale(b, -1.0f) : b;
    return NormalizeQuat(Lerp(a, target, x));
}

// Adds w q to sum, q turned into the sum's hemisphere first.
void AccumulateRotation(float4& sum, const float4& q, float w)
{
    // A sum that is still zero gives a dot product of 0 and so a positive sign: the first rotation
    // with weight decides the hemisphere for those after it.
    float sign = Dot(sum, q) < 0 ? -1.0f : 1.0f;
    sum = Add(sum, Scale(q, w * sign));
}

// Fills weight missing from 1 with the identity, so a sum with total weight 0.6 gets 0.4 added to
// w and is pulled towards no rotation. A total of 1 or more adds nothing.
float4 FinishRotation(const float4& sum, float totalWeight)
{
    float missing = 1.0f - totalWeight;
    missing = missing < 0 ? 0 : (missing > 1 ? 1 : missing);
    return NormalizeQuat(Add(sum, float4{0, 0, 0, missing}));
}

// The start value for AccumulateX, not an identity transform: q is zero so that the sum holds
// weighted terms alone. Scale is set to 1 because accumulation never touches it.
void ClearX(xform& x)
{
    x.t = {0, 0, 0, 0};
    x.q = {0, 0, 0, 0};
    x.s = {1, 1, 1, 1};
}

void AccumulateX(xform& sum, const xform& x, float w)
{
    sum.t = Add(sum.t, Scale(x.t, w));
    AccumulateRotation(sum.q, x.q, w);
}

void BlendX(xform& destination, const xform& source, float x)
{
    // At full weight the source is taken bit for bit, with no rounding from the interpolation or
    // the normalization.
    if (x >= 1)
    {
        destination = source;
        return;
    }
    destination.t = Lerp(destination.t, source.t, x);
    destination.q = NLerp(destination.q, source.q, x);
    destination.s = Lerp(destination.s, source.s, x);
}

// The xforms of a motion that the flags and mask select, as member
// pointers, so copy, sum and pair blend walk the same selection.
struct MotionSelection
{
    bool velocities = false;
    bool genericX = false;
    bool rootX = false;
    bool leftFoot = false;
    bool rightFoot = false;
    bool pivot = false;
};

MotionSelection Select(bool genericRoot, bool human, const HumanPoseMask& mask)
{
    MotionSelection s;
    if (!genericRoot && !human)
        return s;
    // Past the early return, a false genericRoot means human is true, so the root bit alone can
    // decide here.
    s.velocities = genericRoot || MaskBit(mask, kMaskRootBit);
    s.genericX = genericRoot;
    s.rootX = human && MaskBit(mask, kMaskRootBit);
    s.leftFoot = human && MaskBit(mask, kMaskFirstGoalBit);
    s.rightFoot = human && MaskBit(mask, kMaskFirstGoalBit + 1);
    s.pivot = human;
    return s;
}

// Calls function on each selected pair of transforms, the first of which may be written. Copy,
// weighted sum and pair blend all go through here, so a transform added to the selection reaches
// all three.
template <class Function>
void ForSelectedX(MotionOutput& a, const MotionOutput& b, const MotionSelection& s, Function function)
{
    if (s.genericX)
    {
        function(a.m_MotionX, b.m_MotionX);
        function(a.m_MotionStartX, b.m_MotionStartX);
        function(a.m_MotionStopX, b.m_MotionStopX);
    }
    if (s.rootX)
    {
        function(a.m_PrevRootX, b.m_PrevRootX);
        function(a.m_TargetX, b.m_TargetX);
    }
    if (s.leftFoot)
        function(a.m_PrevLeftFootX, b.m_PrevLeftFootX);
    if (s.rightFoot)
        function(a.m_PrevRightFootX, b.m_PrevRightFootX);
}

void ForEachPoseX(HumanPose& pose, void (*function)(xform&))
{
    function(pose.m_RootX);
    for (HumanGoal& goal : pose.m_GoalArray)
        function(goal.m_X);
}

// Turn polynomial over [-0.25, 0.25] turns.
float TurnPolynomial(float u)
{
    float u2 = u * u;
    // Approximates the sine of u turns. At u = 0.25 the bracket comes to 4.0, so the result is 1,
    // the sine of a quarter turn.
    return u * (6.2831855f - 41.283184f * u2 + 76.03546f * u2 * u2);
}

// Folds an angle in turns into [-0.25, 0.25] so that the polynomial of it is the cosine: 0 maps to
// 0.25 and gives 1, 0.5 maps to -0.25 and gives -1. Whole turns drop out through the rounding.
float Triangle(float a)
{
    return 0.25f - std::fabs(a - std::nearbyint(a));
}
}  // namespace

bool IsFullMask(const HumanPoseMask& mask)
{
    // The mask has 59 bits, 32 in word0 and 27 in word1. The comparison is exact, so a stray bit
    // above those 27 makes the mask count as partial.
    return mask.word0 == 0xffffffffu && mask.word1 == (1u << 27) - 1u;
}

HumanPoseMask FullHumanPoseMask()
{
    HumanPoseMask mask;
    mask.word0 = 0xffffffffu;
    mask.word1 = (1u << 27) - 1u;
    return mask;
}

void ResetMotion(MotionOutput& motion)
{
    motion.m_DeltaTime = 0;
    motion.m_Velocity = {0, 0, 0, 0};
    motion.m_AngularVelocity = {0, 0, 0, 0};
    motion.m_GravityWeight = 0;
    motion.m_PivotXZWeight = 0;
    motion.m_MotionX = xform();
    motion.m_MotionStartX = xform();
    motion.m_MotionStopX = xform();
    motion.m_PrevRootX = xform();
    motion.m_PrevLeftFootX = xform();
    motion.m_PrevRightFootX = xform();
    motion.m_TargetX = xform();
}

// Copies the selected fields and leaves the others in destination as they were. The time step is
// not copied.
void CopyMotion(MotionOutput& destination, const MotionOutput& source, bool genericRoot, bool human,
                const HumanPoseMask& mask)
{
    MotionSelection s = Select(genericRoot, human, mask);
    if (s.velocities)
    {
        destination.m_Velocity = source.m_Velocity;
        destination.m_AngularVelocity = source.m_AngularVelocity;
        destination.m_GravityWeight = source.m_GravityWeight;
    }
    ForSelectedX(destination, source, s, [](xform& a, const xform& b) { a = b; });
    if (s.pivot)
        destination.m_PivotXZWeight = source.m_PivotXZWeight;
}

// The destination is cleared before the inputs are read, so it must not be one of them.
void BlendMotions(MotionOutput& destination, const MotionOutput* const* motions, const float* weights, uint32_t count,
                  bool genericRoot, bool human, const HumanPoseMask& mask)
{
    destination.m_Velocity = {0, 0, 0, 0};
    destination.m_AngularVelocity = {0, 0, 0, 0};
    for (xform* x :
         {&destination.m_MotionX, &destination.m_MotionStartX, &destination.m_MotionStopX, &destination.m_PrevRootX,
          &destination.m_PrevLeftFootX, &destination.m_PrevRightFootX, &destination.m_TargetX})
        ClearX(*x);
    destination.m_GravityWeight = 0;
    destination.m_PivotXZWeight = 0;

    MotionSelection s = Select(genericRoot, human, mask);
    float total = 0;
    for (uint32_t j = 0; j < count; ++j)
    {
        const MotionOutput& motion = *motions[j];
        float w = weights[j];
        total += w;
        if (s.velocities)
        {
            destination.m_Velocity = Add(destination.m_Velocity, Scale(motion.m_Velocity, w));
            destination.m_AngularVelocity = Add(destination.m_AngularVelocity, Scale(motion.m_AngularVelocity, w));
            destination.m_GravityWeight += w * motion.m_GravityWeight;
        }
        ForSelectedX(destination, motion, s, [w](xform& a, const xform& b) { AccumulateX(a, b, w); });
        if (s.pivot)
            destination.m_PivotXZWeight += w * motion.m_PivotXZWeight;
    }
    // The gravity and pivot weights become true averages, while velocities and translations keep
    // the plain weighted sum. Two motions of weight 0.3 with gravity weight 1 give 0.6 / 0.6 = 1,
    // but their velocity stays at 0.6 of full strength.
    if (total > 0)
    {
        if (genericRoot || (human && MaskBit(mask, kMaskRootBit)))
            destination.m_GravityWeight /= total;
        if (human)
            destination.m_PivotXZWeight /= total;
    }
    for (xform* x :
         {&destination.m_MotionX, &destination.m_MotionStartX, &destination.m_MotionStopX, &destination.m_PrevRootX,
          &destination.m_PrevLeftFootX, &destination.m_PrevRightFootX, &destination.m_TargetX})
        x->q = FinishRotation(x->q, total);
}

void BlendMotionPair(MotionOutput& destination, const MotionOutput& source, bool genericRoot, bool human,
                     const HumanPoseMask& mask, float weight)
{
    if (weight >= 1)
    {
        CopyMotion(destination, source, genericRoot, human, mask);
        return;
    }
    MotionSelection s = Select(genericRoot, human, mask);
    if (s.velocities)
    {
        destination.m_Velocity = Lerp(destination.m_Velocity, source.m_Velocity, weight);
        destination.m_AngularVelocity = Lerp(destination.m_AngularVelocity, source.m_AngularVelocity, weight);
        destination.m_GravityWeight = Lerp(destination.m_GravityWeight, source.m_GravityWeight, weight);
    }
    ForSelectedX(destination, source, s, [weight](xform& a, const xform& b) { BlendX(a, b, weight); });
    if (s.pivot)
        destination.m_PivotXZWeight = Lerp(destination.m_PivotXZWeight, source.m_PivotXZWeight, weight);
}

void BlendLayerMotion(const MotionOutput& layerMotion, uint32_t layerIndex, bool additive, MotionOutput& output,
                      bool genericRoot, bool human, const HumanPoseMask& mask, float weight)
{
    // The base layer replaces the whole output, ignoring mask and weight. Above it, an additive
    // layer adds nothing to root motion.
    if (layerIndex == 0)
        output = layerMotion;
    else if (weight > 0 && !additive)
        BlendMotionPair(output, layerMotion, genericRoot, human, mask, weight);
}

// Clears the root, the goal transforms and the muscles. Look-at values, goal weights, hints and
// the other hand fields keep what they held.
void ResetHumanPose(HumanPose& pose)
{
    pose.m_RootX = xform();
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_X = xform();
    for (float& value : pose.m_DoFArray)
        value = 0;
    for (float& value : pose.m_LeftHandPose.m_DoFArray)
        value = 0;
    for (float& value : pose.m_RightHandPose.m_DoFArray)
        value = 0;
}

void MaskedHumanPoseCopy(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask)
{
    // A full mask copies the entire pose, including look-at and goal weights. The partial path
    // below writes just root, goal transforms and muscles, and resets those the mask leaves out,
    // so nothing of the old destination survives in them.
    if (IsFullMask(mask))
    {
        destination = source;
        return;
    }
    for (uint32_t i = 0; i < kBodyMuscleCount; ++i)
        destination.m_DoFArray[i] = MaskBit(mask, kMaskFirstMuscleBit + i) ? source.m_DoFArray[i] : 0.0f;
    bool left = MaskBit(mask, kMaskLeftHandBit), right = MaskBit(mask, kMaskRightHandBit);
    for (uint32_t i = 0; i < kHandMuscleCount; ++i)
    {
        destination.m_LeftHandPose.m_DoFArray[i] = left ? source.m_LeftHandPose.m_DoFArray[i] : 0.0f;
        destination.m_RightHandPose.m_DoFArray[i] = right ? source.m_RightHandPose.m_DoFArray[i] : 0.0f;
    }
    for (uint32_t g = 0; g < kGoalCount; ++g)
        destination.m_GoalArray[g].m_X = MaskBit(mask, kMaskFirstGoalBit + g) ? source.m_GoalArray[g].m_X : xform();
    destination.m_RootX = MaskBit(mask, kMaskRootBit) ? source.m_RootX : xform();
}

// As with BlendMotions, destination must not be among poses. Muscles need no finishing step, since
// missing weight simply leaves them nearer to 0.
void BlendHumanPoses(HumanPose& destination, const HumanPose* const* poses, const float* weights, uint32_t count)
{
    ForEachPoseX(destination, ClearX);
    for (float& value : destination.m_DoFArray)
        value = 0;
    for (uint32_t i = 0; i < kHandMuscleCount; ++i)
        destination.m_LeftHandPose.m_DoFArray[i] = destination.m_RightHandPose.m_DoFArray[i] = 0;
    float total = 0;
    for (uint32_t j = 0; j < count; ++j)
    {
        const HumanPose& pose = *poses[j];
        float w = weights[j];
        total += w;
        for (uint32_t i = 0; i < kBodyMuscleCount; ++i)
            destination.m_DoFArray[i] += w * pose.m_DoFArray[i];
        for (uint32_t i = 0; i < kHandMuscleCount; ++i)
        {
            destination.m_LeftHandPose.m_DoFArray[i] += w * pose.m_LeftHandPose.m_DoFArray[i];
            destination.m_RightHandPose.m_DoFArray[i] += w * pose.m_RightHandPose.m_DoFArray[i];
        }
        AccumulateX(destination.m_RootX, pose.m_RootX, w);
        for (uint32_t g = 0; g < kGoalCount; ++g)
            AccumulateX(destination.m_GoalArray[g].m_X, pose.m_GoalArray[g].m_X, w);
    }
    destination.m_RootX.q = FinishRotation(destination.m_RootX.q, total);
    for (HumanGoal& goal : destination.m_GoalArray)
        goal.m_X.q = FinishRotation(goal.m_X.q, total);
}

void BlendHumanPoseOverride(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask, float weight)
{
    // Written as a negated comparison so that a NaN weight is turned away along with zero and
    // negative ones.
    if (!(weight > 0))
        return;
    auto blend = [weight](float& a, float b) { a = weight >= 1 ? b : Lerp(a, b, weight); };
    for (uint32_t i = 0; i < kBodyMuscleCount; ++i)
        if (MaskBit(mask, kMaskFirstMuscleBit + i))
            blend(destination.m_DoFArray[i], source.m_DoFArray[i]);
    for (uint32_t i = 0; i < kHandMuscleCount; ++i)
    {
        if (MaskBit(mask, kMaskLeftHandBit))
            blend(destination.m_LeftHandPose.m_DoFArray[i], source.m_LeftHandPose.m_DoFArray[i]);
        if (MaskBit(mask, kMaskRightHandBit))
            blend(destination.m_RightHandPose.m_DoFArray[i], source.m_RightHandPose.m_DoFArray[i]);
    }
    for (uint32_t g = 0; g < kGoalCount; ++g)
        if (MaskBit(mask, kMaskFirstGoalBit + g))
            BlendX(destination.m_GoalArray[g].m_X, source.m_GoalArray[g].m_X, weight);
    if (MaskBit(mask, kMaskRootBit))
        BlendX(destination.m_RootX, source.m_RootX, weight);
}

void BlendHumanPoseAdditive(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask, float weight)
{
    if (!(weight > 0))
        return;
    for (uint32_t i = 0; i < kBodyMuscleCount; ++i)
        if (MaskBit(mask, kMaskFirstMuscleBit + i))
            destination.m_DoFArray[i] += weight * source.m_DoFArray[i];
    for (uint32_t i = 0; i < kHandMuscleCount; ++i)
    {
        if (MaskBit(mask, kMaskLeftHandBit))
            destination.m_LeftHandPose.m_DoFArray[i] += weight * source.m_LeftHandPose.m_DoFArray[i];
        if (MaskBit(mask, kMaskRightHandBit))
            destination.m_RightHandPose.m_DoFArray[i] += weight * source.m_RightHandPose.m_DoFArray[i];
    }
    auto add = [weight](xform& d, const xform& s)
    {
        // The source is applied in the destination's own frame: its translation is weighted,
        // scaled and turned by d.q before it is added. This has to happen before d.q is changed
        // below.
        d.t = Add(d.t, Rotate(d.q, Mul(Scale(s.t, weight), d.s)));
        // Weighting x, y and z but not w scales the tangent of the half angle. Weight 0 gives the
        // identity and weight 1 the source rotation, but in between the angle is not linear: 90
        // degrees at weight 0.5 gives about 53 degrees.
        float4 scaled = NormalizeQuat({s.q.x * weight, s.q.y * weight, s.q.z * weight, s.q.w});
        d.q = NormalizeQuat(QuatMul(d.q, scaled));
    };
    for (uint32_t g = 0; g < kGoalCount; ++g)
        if (MaskBit(mask, kMaskFirstGoalBit + g))
            add(destination.m_GoalArray[g].m_X, source.m_GoalArray[g].m_X);
    if (MaskBit(mask, kMaskRootBit))
        add(destination.m_RootX, source.m_RootX);
}

void BlendLayerHumanPose(const Human& human, const HumanPose& layerPose, const HumanPoseMask& mask, uint32_t layerIndex,
                         bool additive, HumanPose& poseB, HumanPose& poseA, float weight)
{
    // Both poses start from the base layer. Later layers blend into poseB, and into poseA just
    // when their mask includes the root.
    if (layerIndex == 0)
    {
        MaskedHumanPoseCopy(poseA, layerPose, mask);
        MaskedHumanPoseCopy(poseB, layerPose, mask);
        return;
    }
    if (!(weight > 0))
        return;
    // A copy is adjusted because the layer's mask is constant. Without a hand on the avatar, that
    // hand's muscles are left out of the blend. The hand bits lie in word1, hence the shift less
    // 32.
    HumanPoseMask adjusted = mask;
    if (!human.m_HasLeftHand)
        adjusted.word1 &= ~(1u << (kMaskLeftHandBit - 32));
    if (!human.m_HasRightHand)
        adjusted.word1 &= ~(1u << (kMaskRightHandBit - 32));
    auto blend = additive ? BlendHumanPoseAdditive : BlendHumanPoseOverride;
    blend(poseB, layerPose, adjusted, weight);
    if (MaskBit(adjusted, kMaskRootBit))
        blend(poseA, layerPose, adjusted, weight);
}

float4 AngularVelocityRotation(const MotionOutput& motion)
{
    float4 v = Scale(motion.m_AngularVelocity, motion.m_DeltaTime);
    // Dot covers all four components, so a leftover w would lengthen the angle.
    v.w = 0;
    float angle = std::sqrt(Dot(v, v));
    // No rotation means no axis, and the division by angle below would fail.
    if (angle == 0.0f)
        return {0, 0, 0, 1};
    // A quaternion uses the half angle, and the helpers count in turns, so the divisor is 4 pi. An
    // angle of pi gives 0.25 turns: the cosine comes out as 0 and the sine as 1. Shifting by a
    // quarter turn makes the cosine helper yield the sine.
    float halfTurns = angle / (4.0f * 3.14159265f);
    float cosine = TurnPolynomial(Triangle(halfTurns));
    float sine = TurnPolynomial(Triangle(halfTurns - 0.25f));
    float factor = sine / angle;
    return {v.x * factor, v.y * factor, v.z * factor, cosine};
}

xform MotionDeltaX(const MotionOutput& motion)
{
    xform x;
    x.t = DeltaPosition(motion);
    x.q = AngularVelocityRotation(motion);
    return x;
}

float4 DeltaPosition(const MotionOutput& motion)
{
    float4 t = Scale(motion.m_Velocity, motion.m_DeltaTime);
    t.w = 0;
    return t;
}

// The inverse of DeltaPosition for a non-zero time step. With a zero step no velocity can express
// the movement, so it becomes 0.
void VelocityFromDelta(MotionOutput& motion, const float4& deltaPosition)
{
    if (motion.m_DeltaTime == 0.0f)
        motion.m_Velocity = {0, 0, 0, 0};
    else
    {
        motion.m_Velocity = Scale(deltaPosition, 1.0f / motion.m_DeltaTime);
        motion.m_Velocity.w = 0;
    }
}

void IntegrateAvatarX(const AvatarConstant& avatar, const AvatarOutput& output, AvatarMemory& memory)
{
    if (output.m_MotionOutput == nullptr)
        return;
    xform delta = MotionDeltaX(*output.m_MotionOutput);
    // Human root motion is held at normalized size and is brought to the avatar's size here.
    // Generic motion is used as it is.
    if (avatar.HasHumanSkeleton())
        delta.t = Scale(delta.t, avatar.m_Human->m_Scale);
    // The delta stands on the right, so it moves the avatar along its own axes and not those of
    // the world.
    memory.m_AvatarX = Compose(memory.m_AvatarX, delta);
}

// Keeps the point between the feet that carries the body from drifting. It compares the remembered
// pivot with the same point between the previous feet, corrects the step by the difference, and
// then stores a new pivot for the next call.
void IntegrateFeetPivot(const AvatarConstant&, const AvatarInput& input, AvatarOutput& output, AvatarMemory& memory,
                        AvatarWorkspace&)
{
    if (output.m_MotionOutput == nullptr || output.m_HumanPoseOutput == nullptr)
        return;
    MotionOutput& motion = *output.m_MotionOutput;
    const HumanPose& pose = *output.m_HumanPoseOutput;
    xform delta = MotionDeltaX(motion);
    float dt = motion.m_DeltaTime;
    const xform& leftGoal = pose.m_GoalArray[0].m_X;
    const xform& rightGoal = pose.m_GoalArray[1].m_X;

    // Carries the goal along with this step's movement and measures, in the previous foot's frame,
    // how far it went from there. A foot planted on the ground comes out near 0.
    auto footSpeed = [&](const xform& goal, const xform& previous)
    {
        float4 moved = Sub(Add(delta.t, Rotate(delta.q, Mul(goal.t, delta.s))), previous.t);
        float4 local = Div(Rotate(QuatConj(previous.q), moved), previous.s);
        local.w = 0;
        return Length(local) / dt;
    };
    float left = 0, right = 0;
    // A zero time step leaves both speeds at 0, which avoids the division and leads to the middle
    // pivot below.
    if (dt != 0.0f)
    {
        left = footSpeed(leftGoal, motion.m_PrevLeftFootX);
        right = footSpeed(rightGoal, motion.m_PrevRightFootX);
    }
    // On the first evaluation there is no remembered pivot to compare with. The offset must use
    // the old m_PivotWeight, so the new one is stored after this block.
    if (!memory.m_FirstEval)
    {
        float4 offset =
            Sub(memory.m_Pivot, Lerp(motion.m_PrevLeftFootX.t, motion.m_PrevRightFootX.t, memory.m_PivotWeight));
        float factor = input.m_FeetPivotWeight * motion.m_PivotXZWeight;
        // Height is dropped, so the correction slides the body over the ground and never lifts it.
        offset = {offset.x * factor, 0, offset.z * factor, 0};
        delta.t = Add(delta.t, Rotate(delta.q, Mul(offset, delta.s)));
        VelocityFromDelta(motion, delta.t);
    }
    float sum = left + right;
    // The share of movement done by the left foot. As weight runs from the left goal at 0 to the
    // right goal at 1, the pivot goes to the slower foot: speeds 3 and 1 give 0.75, three quarters
    // of the way to the right. With m_PivotXZWeight at 0, or both feet still, it stays at 0.5.
    float ratio = sum > 0 ? left / sum : 0.0f;
    ratio = ratio > 0 ? ratio : 0.0f;
    float weight = 0.5f + (sum > 0 ? (ratio > 1 ? 0.5f : ratio - 0.5f) : 0.0f) * motion.m_PivotXZWeight;
    memory.m_PivotWeight = weight;
    memory.m_Pivot = Lerp(leftGoal.t, rightGoal.t, weight);
}

// A fixed unit quaternion for each goal. Both feet, goals 0 and 1, share one, and any index other
// than 0 to 2 takes the last.
float4 GoalRotationOffset(int32_t goal)
{
    const float c = 0.70710701f;
    switch (goal)
    {
        case 0:
        case 1:
            return {0.5f, -0.5f, 0.5f, 0.5f};
        case 2:
            return {c, 0, c, 0};
        default:
            return {0, c, 0, c};
    }
}
}  // namespace Kinemot
