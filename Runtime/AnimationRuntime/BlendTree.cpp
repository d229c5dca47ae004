/*
 * Turns a blend tree and the current parameter values into a list of weighted clips and one
 * duration. ComputeBlendTreeLeaves gives the root weight 1 and walks the nodes once by index. A
 * blend node splits its weight among its children, through ChildWeights or, for direct blends,
 * DirectWeights; a clip node writes a leaf. This needs parents to stand before their children in
 * the node array. The workspace holds the node weights, the child weights of the current node and
 * the scratch of the freeform directional blend, so concurrent calls must not share one.
 */
#include "Runtime/AnimationRuntime/BlendTree.h"

#include <cmath>

#include "Runtime/AnimationRuntime/ClipConstant.h"

namespace Kinemot
{
namespace
{
const float kPi = 3.14159265358979323846f;

// A parameter read for a blend: always from the float section. found is
// false when the id is not a parameter (or its slot lies outside).
float ReadBlendParameter(const BlendTreeInput& input, uint32_t id, bool& found)
{
    found = false;
    int32_t index = FindValueIndex(input.m_Parameters, id);
    if (index < 0 || input.m_Values == nullptr)
        return 0.0f;
    // The index found is a place in the parameter list; the value sits at the slot which that
    // entry names, so the slot needs its own range check.
    uint32_t slot = input.m_Parameters->m_ValueArray[(uint32_t)index].m_Index;
    if (slot >= input.m_Values->m_FloatCount)
        return 0.0f;
    found = true;
    return input.m_Values->m_FloatValues[slot];
}

// Scales the weights to sum to 1, so 1 and 3 become 0.25 and 0.75. When the sum is not positive
// the children share equally, which also avoids dividing by zero.
void NormalizeOrEqual(float* weights, uint32_t count)
{
    float sum = 0.0f;
    for (uint32_t i = 0; i < count; ++i)
        sum += weights[i];
    for (uint32_t i = 0; i < count; ++i)
        weights[i] = sum > 0.0f ? weights[i] / sum : 1.0f / (float)count;
}

// The child positions as x, y pairs of floats.
const float* PositionWords(const Blend2dDataConstant& data)
{
    static_assert(sizeof(Vector2f) == 2 * sizeof(float));
    return reinterpret_cast<const float*>(data.m_ChildPositionArray.m_Data.Get());
}

bool AtOrigin(float x, float y)
{
    return x == 0.0f && y == 0.0f;
}

// Tells how far child i still counts against neighbour j, from the stored pair values and the
// angle and magnitude difference in records. The caller takes the smallest band, and one at or
// below 0 removes child i.
float FreeformDirectionalBand(const Blend2dDataConstant& data, const float* records, uint32_t count, uint32_t i,
                              uint32_t j, float x, float y)
{
    // Pair tables are laid out with i running fastest: with 4 children, i = 1 and j = 2 read entry
    // 9.
    uint32_t pair = i + j * count;
    float e = data.m_ChildPairVectorArray[pair].x;
    float f = data.m_ChildPairVectorArray[pair].y;
    float h = data.m_ChildPairAvgMagInvArray[pair];
    float a = records[2 * i];
    float g = records[2 * i + 1];
    const float* positions = PositionWords(data);
    // A child at the origin has no direction, so the pair's stored angle part is replaced by the
    // other child's angle to the sample. A sample at the origin has none either, and there a is
    // set to e.
    if (AtOrigin(positions[2 * i], positions[2 * i + 1]))
        e = records[2 * j];
    else if (AtOrigin(positions[2 * j], positions[2 * j + 1]))
        e = a;
    else if (e == 0.0f || AtOrigin(x, y))
        a = e;
    return 1.0f - (f * h * g + e * a) / (f * f + e * e);
}
}  // namespace

// Linear interpolation between neighbours; thresholds must ascend. With thresholds 0, 1, 3 and x =
// 1.5, child 1 gets (1.5 - 3) / (1 - 3) = 0.75, child 2 gets (1.5 - 1) / (3 - 1) = 0.25 and child
// 0 gets 0.
float WeightOf1DChild(const float* t, uint32_t count, uint32_t i, float x)
{
    if (x >= t[i])
    {
        // Equal neighbouring thresholds give the whole weight to the first
        // of the pair instead of dividing by their zero distance.
        if (i > 0 && t[i - 1] == t[i] && x == t[i])
            return 0.0f;
        if (i + 1 == count)
            return 1.0f;
        if (x > t[i + 1])
            return 0.0f;
        // The first of an equal pair gets here only when x is exactly on the threshold, since a
        // larger x has already returned 0.
        if (t[i] == t[i + 1])
            return 1.0f;
        return (x - t[i + 1]) / (t[i] - t[i + 1]);
    }
    if (i == 0)
        return 1.0f;
    if (x < t[i - 1])
        return 0.0f;
    return (x - t[i - 1]) / (t[i] - t[i - 1]);
}

void Weights1D(const float* thresholds, uint32_t count, float* weights, float x)
{
    if (count == 0)
        return;
    if (x < thresholds[0])
        x = thresholds[0];
    if (x > thresholds[count - 1])
        x = thresholds[count - 1];
    for (uint32_t i = 0; i < count; ++i)
        weights[i] = WeightOf1DChild(thresholds, count, i, x);
}

// Blends the nearest child direction on each side of the sample with the centre child. Without a
// centre child, its share is spread evenly over all children.
void WeightsSimpleDirectional(const Blend2dDataConstant& data, float* weights, uint32_t count, float x, float y)
{
    const float* p = PositionWords(data);
    for (uint32_t i = 0; i < count; ++i)
        weights[i] = 0.0f;
    if (count == 1)
    {
        weights[0] = 1.0f;
        return;
    }
    if (AtOrigin(x, y))
    {
        for (uint32_t i = 0; i < count; ++i)
            if (AtOrigin(p[2 * i], p[2 * i + 1]))
            {
                weights[i] = 1.0f;
                return;
            }
        for (uint32_t i = 0; i < count; ++i)
            weights[i] = 1.0f / (float)count;
        return;
    }
    int32_t centre = -1, sideA = -1, sideB = -1;
    float bestA = -100000.0f, bestB = -100000.0f;
    for (uint32_t i = 0; i < count; ++i)
    {
        float px = p[2 * i], py = p[2 * i + 1];
        if (AtOrigin(px, py))
        {
            if (centre >= 0)
                return;
            centre = (int32_t)i;
            continue;
        }
        // Children at the origin have been skipped above, so the length is not zero here.
        float length = std::sqrt(px * px + py * py);
        float dx = px / length, dy = py / length;
        float along = dx * x + dy * y;
        // The sign of the cross product tells on which side of the child's direction the sample
        // lies; a child exactly in line goes to side B. On each side the largest dot product,
        // hence the smallest angle, wins.
        if (dx * y - dy * x > 0.0f)
        {
            if (along > bestA)
            {
                bestA = along;
                sideA = (int32_t)i;
            }
        }
        else if (along > bestB)
        {
            bestB = along;
            sideB = (int32_t)i;
        }
    }
    float c = 1.0f;
    // Solves sample = s * A + u * B by Cramer's rule, and the centre gets the rest. With A = (1,
    // 0), B = (0, 1) and sample (0.25, 0.5), s = 0.25, u = 0.5 and c = 0.25. If one side has no
    // child, c stays 1.
    if (sideA >= 0 && sideB >= 0)
    {
        float ax = p[2 * sideA], ay = p[2 * sideA + 1];
        float bx = p[2 * sideB], by = p[2 * sideB + 1];
        float determinant = ax * by - ay * bx;
        float s = (x * by - y * bx) / determinant;
        float u = (ax * y - ay * x) / determinant;
        c = 1.0f - s - u;
        // The sample lies beyond the line from A to B, so the centre drops out and the two are
        // rescaled: s = 1 and u = 1 become 0.5 each.
        if (c < 0.0f)
        {
            c = 0.0f;
            float sum = s + u;
            s /= sum;
            u /= sum;
        }
        else if (c > 1.0f)
        {
            c = 1.0f;
            s = u = 0.0f;
        }
        weights[sideA] = s;
        weights[sideB] = u;
    }
    if (centre >= 0)
        weights[centre] = c;
    else
        for (uint32_t i = 0; i < count; ++i)
            weights[i] += c / (float)count;
}

void WeightsFreeformDirectional(const Blend2dDataConstant& data, BlendTreeWorkspace& workspace, float* weights,
                                uint32_t count, float x, float y)
{
    const float* p = PositionWords(data);
    // Two floats per child: the signed angle from child to sample, then the sample's magnitude
    // less the child's. All are filled before any weight is computed, because a band also reads
    // its neighbour's record.
    float* records = workspace.m_ChildPairs;
    float magnitude = std::sqrt(x * x + y * y);
    for (uint32_t i = 0; i < count; ++i)
    {
        float px = p[2 * i], py = p[2 * i + 1];
        float angle = 0.0f;
        if (!AtOrigin(x, y) && !AtOrigin(px, py))
        {
            float cosine = (px * x + py * y) / (magnitude * std::sqrt(px * px + py * py));
            // Rounding can push the quotient just past 1 or -1, where acos would return NaN.
            cosine = cosine < -1.0f ? -1.0f : (cosine > 1.0f ? 1.0f : cosine);
            angle = std::acos(cosine);
            if (px * y - py * x < 0.0f)
                angle = -angle;
        }
        records[2 * i] = angle;
        records[2 * i + 1] = magnitude - data.m_ChildMagnitudeArray[i];
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        float weight = 1.0f - std::fabs(std::trunc(records[2 * i])) / kPi;
        const BlobArray<uint32_t>& neighbors = data.m_ChildNeighborListArray[i].m_NeighborArray;
        for (uint32_t n = 0; n < neighbors.m_Count; ++n)
        {
            float band = FreeformDirectionalBand(data, records, count, i, neighbors[n], x, y);
            if (band <= 0.0f)
            {
                weight = 0.0f;
                break;
            }
            weight = band < weight ? band : weight;
        }
        weights[i] = weight;
    }
    NormalizeOrEqual(weights, count);
}

// Starts each child at 1 and lowers it to its smallest band over the listed neighbours. A band is
// 1 at the child's own position and falls towards the neighbour: with pair vector (2, 0) and
// factor 0.25, an offset of (1, 0) gives 1 - 0.25 * 2 = 0.5.
void WeightsFreeformCartesian(const Blend2dDataConstant& data, float* weights, uint32_t count, float x, float y)
{
    const float* p = PositionWords(data);
    for (uint32_t i = 0; i < count; ++i)
    {
        float dx = x - p[2 * i], dy = y - p[2 * i + 1];
        float weight = 1.0f;
        const BlobArray<uint32_t>& neighbors = data.m_ChildNeighborListArray[i].m_NeighborArray;
        for (uint32_t n = 0; n < neighbors.m_Count; ++n)
        {
            uint32_t j = neighbors[n];
            if (j == i)
                continue;
            uint32_t pair = i + j * count;
            float band = 1.0f - data.m_ChildPairAvgMagInvArray[pair] * (dx * data.m_ChildPairVectorArray[pair].x +
                                                                        dy * data.m_ChildPairVectorArray[pair].y);
            if (band < 0.0f)
            {
                weight = 0.0f;
                break;
            }
            weight = band < weight ? band : weight;
        }
        weights[i] = weight;
    }
    NormalizeOrEqual(weights, count);
}

// The data pointer that matches the blend type must be set, and childWeights needs room for every
// child. Direct blends read one parameter per child instead of x and y, so they are not handled
// here and would get zeros.
void ChildWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* childWeights, float x,
                  float y)
{
    uint32_t count = node.m_ChildIndices.m_Count;
    switch (node.m_BlendType)
    {
        case kBlend1D:
            Weights1D(node.m_Blend1dData->m_ChildThresholdArray.m_Data.Get(), count, childWeights, x);
            break;
        case kBlendSimpleDirectional2D:
            WeightsSimpleDirectional(*node.m_Blend2dData, childWeights, count, x, y);
            break;
        case kBlendFreeformDirectional2D:
            WeightsFreeformDirectional(*node.m_Blend2dData, workspace, childWeights, count, x, y);
            break;
        case kBlendFreeformCartesian2D:
            WeightsFreeformCartesian(*node.m_Blend2dData, childWeights, count, x, y);
            break;
        default:
            for (uint32_t i = 0; i < count; ++i)
                childWeights[i] = 0.0f;
            break;
    }
}

namespace
{
void DirectWeights(const BlendTreeNodeConstant& node, const BlendTreeInput& input, float* childWeights)
{
    const BlendDirectDataConstant& data = *node.m_BlendDirectData;
    uint32_t count = node.m_ChildIndices.m_Count;
    float sum = 0.0f;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t id = data.m_ChildBlendEventIDArray[i];
        bool found = false;
        float value = id == kNoIndex ? 0.0f : ReadBlendParameter(input, id, found);
        sum += value;
        childWeights[i] = value > 0.0f ? value : 0.0f;
    }
    // Only scales down: 1 and 3 become 0.25 and 0.75, while 0.25 and 0.25 stay as they are.
    if (data.m_NormalizedBlendValues && sum > 1.0f)
        for (uint32_t i = 0; i < count; ++i)
            childWeights[i] /= sum;
}

float ClipLength(const AnimationSet* animationSet, uint32_t clipRecord)
{
    if (animationSet == nullptr || clipRecord >= animationSet->m_ClipCount)
        return 0.0f;
    const ClipMuscleConstant* clip = animationSet->m_Clips[clipRecord].m_Clip;
    return clip != nullptr ? clip->m_StopTime - clip->m_StartTime : 0.0f;
}
}  // namespace

void ComputeBlendTreeLeaves(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
                            BlendTreeWorkspace& workspace, const AnimationSet* animationSet, uint32_t clipBase)
{
    // Clears every entry first, so the list ends itself wherever the leaves stop. A completely
    // full list has no end mark, and readers must stop at the capacity too.
    for (uint32_t i = 0; i < output.m_Capacity; ++i)
        output.m_Leaves[i].m_ClipID = -1;
    output.m_Duration = 0.0f;
    uint32_t nodes = tree.m_NodeArray.m_Count;
    // A workspace smaller than the tree means the tree was not among those
    // the workspace was sized for: weigh nothing rather than write past it.
    if (nodes == 0 || nodes > workspace.m_NodeCapacity)
    {
        output.m_Duration = 1.0f;
        return;
    }
    float* nodeWeights = workspace.m_NodeWeights;
    for (uint32_t n = 0; n < nodes; ++n)
        nodeWeights[n] = 0.0f;
    nodeWeights[0] = 1.0f;

    uint32_t leafIndex = 0, appended = 0;
    float totalWeight = 0.0f, duration = 0.0f;
    for (uint32_t n = 0; n < nodes; ++n)
    {
        const BlendTreeNodeConstant& node = *tree.m_NodeArray[n];
        float weight = nodeWeights[n];
        if (node.m_ClipID != kNoIndex)
        {
            if (weight > 0.0f)
            {
                if (appended < output.m_Capacity)
                {
                    BlendTreeLeaf& leaf = output.m_Leaves[appended++];
                    leaf.m_Weight = weight;
                    leaf.m_ClipID = (int32_t)node.m_ClipID;
                    // A node duration of 0.5 plays the clip at twice the speed; 0 falls back to
                    // normal speed instead of dividing by zero.
                    leaf.m_TimeScale = node.m_Duration == 0.0f ? 1.0f : 1.0f / node.m_Duration;
                    leaf.m_CycleOffset = node.m_CycleOffset;
                    leaf.m_Mirror = node.m_Mirror ? 1 : 0;
                }
                // Leaves that no longer fit in the output still count towards the duration. A clip
                // of 2 seconds with node duration 0.5 and weight 0.25 adds 0.25.
                duration += std::fabs(ClipLength(animationSet, clipBase + leafIndex) * node.m_Duration) * weight;
                totalWeight += weight;
            }
            // Counts leaves of zero weight too, because clip records are found by the leaf's
            // position in the tree, not by its place in the output.
            ++leafIndex;
            continue;
        }
        uint32_t children = node.m_ChildIndices.m_Count;
        if (children == 0)
            continue;
        // One buffer serves each blend node in turn; the loop below uses it up before the next
        // node overwrites it.
        float* childWeights = workspace.m_ChildWeights;
        if (node.m_BlendType == kBlendDirect)
            DirectWeights(node, input, childWeights);
        else
        {
            // A missing parameter blends as 0, so the weights never come
            // from whatever an earlier node left in the scratch.
            bool foundX = false, foundY = false;
            float x = ReadBlendParameter(input, node.m_BlendEventID, foundX);
            float y = node.m_BlendType == kBlend1D ? 0.0f : ReadBlendParameter(input, node.m_BlendEventYID, foundY);
            ChildWeights(node, workspace, childWeights, x, y);
        }
        for (uint32_t c = 0; c < children; ++c)
        {
            uint32_t child = node.m_ChildIndices[c];
            // A link to the node itself or an earlier one is ignored: that node has already been
            // visited, so a weight written now would have no effect.
            if (child > n && child < nodes)
                nodeWeights[child] = childWeights[c] * weight;
        }
    }
    // Makes the sum a weighted mean when the weights fall short of 1: a single leaf of 2 seconds
    // at weight 0.5 sums to 1 and gives 2 again. With no weight at all the duration is 1, as for
    // an empty tree.
    if (totalWeight > 0.0f && totalWeight < 1.0f)
        duration /= totalWeight;
    else if (totalWeight == 0.0f)
        duration = 1.0f;
    output.m_Duration = duration;
}
}  // namespace Kinemot
