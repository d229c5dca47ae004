/*
 * Checks which clips a blend tree plays, with what weights and over what duration. A helper builds
 * a root over plain leaves, and a harness wraps that tree in a one-layer controller, sets its
 * parameters and runs the leaf evaluation on the first state's first tree. The evaluation writes
 * into the controller context's output, and the harness copies the leaves and the duration out
 * before a test compares them. Parameter values stay in the harness between evaluations, so a test
 * sets them first and then evaluates. The one-dimensional weights are also checked directly,
 * without a tree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/AnimationRuntime/Tests/AnimationRuntimeControllerSupport.h"

using namespace Kinemot;

namespace
{
// Parameter ids. Tree makes kX and kY the root's two axes, and the direct blends read kP0 to kP2
// as child weights. The harness declares all five by default, so any other id, such as 77, has no
// parameter behind it.
enum
{
    kX = 1,
    kY = 2,
    kP0 = 3,
    kP1 = 4,
    kP2 = 5,
};

// A copy of one output leaf, kept by the harness so that a test can read it without going back to
// the shared output.
struct Leaf
{
    uint32_t clipID;
    float weight;
};

// A root node of the given type over one leaf per child (clip ids 1000 +
// child, clip record i of length lengths[i]).
BlendTreeDescription Tree(uint32_t type, size_t children)
{
    BlendTreeDescription tree;
    BlendNodeDescription root;
    root.blendType = type;
    root.eventID = kX;
    root.eventYID = kY;
    tree.nodes.push_back(root);
    for (size_t i = 0; i < children; ++i)
    {
        BlendNodeDescription leaf;
        // Describe numbers its clips from 1000 in the same way, which lets Weights turn a clip id
        // back into a child index by subtracting 1000.
        leaf.clipID = 1000 + (uint32_t)i;
        // Node 0 is the root, so child i is node i + 1. The root is reached through the vector
        // because push_back stored a copy, and by index because a later push_back may move the
        // nodes.
        tree.nodes[0].children.push_back((uint32_t)i + 1);
        tree.nodes.push_back(leaf);
    }
    return tree;
}

// Runs one tree inside a real controller, so that the capacities and workspaces are the ones the
// runtime sets up rather than ones made up by the test.
class TreeHarness
{
public:
    // The number of lengths also sets the number of clips, so it has to match the number of leaves
    // in the tree.
    TreeHarness(const BlendTreeDescription& tree, const std::vector<float>& lengths,
                std::vector<ParameterDescription> parameters = {Parameter(kX, kFloatType), Parameter(kY, kFloatType),
                                                                Parameter(kP0, kFloatType), Parameter(kP1, kFloatType),
                                                                Parameter(kP2, kFloatType)})
        : m_Harness(Describe(tree, lengths.size(), parameters), lengths)
    {
    }

    // Static because the constructor calls it to initialise m_Harness, before any member exists.
    static ControllerDescription Describe(const BlendTreeDescription& tree, size_t clips,
                                          std::vector<ParameterDescription> parameters)
    {
        StateDescription state;
        MotionSetDescription motionSet;
        // Index into the state's blendTrees, where the tree is pushed as the first entry below.
        motionSet.blendTree = 0;
        for (size_t i = 0; i < clips; ++i)
            motionSet.clipIDs.push_back(1000 + (uint32_t)i);
        state.motionSets.push_back(motionSet);
        state.blendTrees.push_back(tree);
        return SingleLayer({state}, std::move(parameters));
    }

    // Sets both axes, evaluates and returns one weight per clip. Clips missing from the leaf list
    // keep 0, so a child without weight and a child left out look the same. Parameters other than
    // kX and kY keep what the test gave them.
    std::vector<float> Weights(float x, float y = 0)
    {
        m_Harness.SetFloat(kX, x);
        m_Harness.SetFloat(kY, y);
        Evaluate();
        std::vector<float> weights(m_Harness.Set().m_ClipCount, 0.0f);
        for (const Leaf& leaf : m_Leaves)
            weights[leaf.clipID - 1000] = leaf.weight;
        return weights;
    }

    // Evaluates with the current parameter values and replaces m_Leaves and m_Duration. Tests call
    // it directly when the axes don't matter.
    void Evaluate()
    {
        BlendTreeEvaluationSet& set = *m_Harness.Context().m_BlendTreeSet;
        BlendTreeInput input{m_Harness.Constant().m_Values.Get(), &m_Harness.Values()};
        const StateConstant& state = *m_Harness.Constant().m_StateMachineArray[0]->m_StateConstantArray[0];
        ComputeBlendTreeLeaves(*state.m_BlendTreeConstantArray[0], input, set.m_Outputs[0], set.m_Workspaces[0],
                               &m_Harness.Set(), 0);
        m_Leaves.clear();
        const BlendTreeOutput& output = set.m_Outputs[0];
        // The list ends at clip id -1 or at the capacity. The capacity is tested first, since a
        // full list has no room for an end mark and reading on would leave the array.
        for (uint32_t i = 0; i < output.m_Capacity && output.m_Leaves[i].m_ClipID != -1; ++i)
            m_Leaves.push_back({(uint32_t)output.m_Leaves[i].m_ClipID, output.m_Leaves[i].m_Weight});
        m_Duration = output.m_Duration;
    }

    ControllerHarness m_Harness;
    std::vector<Leaf> m_Leaves;
    float m_Duration = 0;
};

void ExpectWeights(const std::vector<float>& actual, const std::vector<float>& expected, const char* what)
{
    // A size mismatch ends this helper before the loop could read past the shorter vector; the
    // calling test goes on.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-4f) << what << " child " << i;
}

TEST(AnimationRuntimeBlendTree, OneDimensionalWeightsGoToTheNeighbouringThresholds)
{
    struct Case
    {
        std::vector<float> thresholds;
        float x;
        std::vector<float> expected;
    };
    // Between two thresholds the weight is shared linearly: 0.25 between 0 and 1 gives 0.75 and
    // 0.25. Outside the range the end threshold takes everything, and for 5 over {0, 1, 1} that is
    // the first of the equal pair.
    const Case cases[] = {
        {{0, 1, 2}, 1.5f, {0, 0.5f, 0.5f}},
        {{0, 1, 2}, -3, {1, 0, 0}},
        {{0, 1, 2}, 7, {0, 0, 1}},
        {{0, 1, 2}, 0.25f, {0.75f, 0.25f, 0}},
        {{0, 1, 1, 2}, 1, {0, 1, 0, 0}},  // equal pair: the first takes it
        {{1, 1}, 1, {1, 0}},
        {{0, 1, 1}, 5, {0, 1, 0}},
    };
    for (const Case& c : cases)
    {
        std::vector<float> weights(c.thresholds.size());
        Weights1D(c.thresholds.data(), (uint32_t)c.thresholds.size(), weights.data(), c.x);
        ExpectWeights(weights, c.expected, "1D");
    }
}

TEST(AnimationRuntimeBlendTree, DirectWeightsNormaliseOnlyAboveOne)
{
    struct Case
    {
        bool normalized;
        float a, b;
        std::vector<float> expected;
    };
    // 0.8 + 0.6 is 1.4, above one, so both are divided by it. 0.3 + 0.2 stays as it is rather than
    // being scaled up to one.
    const Case cases[] = {
        {true, 0.8f, 0.6f, {0.8f / 1.4f, 0.6f / 1.4f}},
        {true, 0.3f, 0.2f, {0.3f, 0.2f}},
        {false, 0.8f, 0.6f, {0.8f, 0.6f}},
        // -1 weighs nothing but counts in the sum: 1.5 - 1 is not above 1.
        {true, 1.5f, -1.0f, {1.5f, 0}},
    };
    for (const Case& c : cases)
    {
        BlendTreeDescription tree = Tree(kBlendDirect, 3);
        // The third child has no parameter and must end with weight 0.
        tree.nodes[0].directEventIDs = {kP0, kP1, kNoIndex};
        tree.nodes[0].normalizedBlendValues = c.normalized;
        TreeHarness harness(tree, {1, 1, 1});
        harness.m_Harness.SetFloat(kP0, c.a);
        harness.m_Harness.SetFloat(kP1, c.b);
        std::vector<float> weights = harness.Weights(0);
        ExpectWeights({weights[0], weights[1]}, c.expected, "direct");
        EXPECT_EQ(weights[2], 0.0f);
    }
}

TEST(AnimationRuntimeBlendTree, SimpleDirectionalUsesTheCentreAndTheTwoNearestDirections)
{
    struct Case
    {
        std::vector<float> positions;
        float x, y;
        std::vector<float> expected;
    };
    // Positions are flat x, y pairs, one pair per child. Here the first child is the centre.
    const std::vector<float> withCentre = {0, 0, 1, 0, 0, 1, -1, 0, 0, -1};
    const std::vector<float> withoutCentre = {1, 0, 0, 1, -1, 0, 0, -1};
    // With a centre, it takes what the directions leave: (0.25, 0) gives 0.75 to the centre.
    // Without one, the rest is shared by all children: (0.5, 0) gives 0.5 to the first and 0.5 / 4
    // = 0.125 more to each of the four. Two centres give no weight at all.
    const Case cases[] = {
        {withCentre, 0, 0, {1, 0, 0, 0, 0}},
        {withCentre, 0.5f, 0.5f, {0, 0.5f, 0.5f, 0, 0}},
        {withCentre, 0.25f, 0, {0.75f, 0.25f, 0, 0, 0}},
        {withCentre, 2, 2, {0, 0.5f, 0.5f, 0, 0}},  // beyond the ring: rescaled
        {withoutCentre, 0, 0, {0.25f, 0.25f, 0.25f, 0.25f}},
        {withoutCentre, 0.5f, 0, {0.5f + 0.125f, 0.125f, 0.125f, 0.125f}},
        {{0, 0, 0, 0, 1, 0}, 1, 0, {0, 0, 0}},  // two centres
    };
    for (const Case& c : cases)
    {
        BlendTreeDescription tree = Tree(kBlendSimpleDirectional2D, c.positions.size() / 2);
        tree.nodes[0].positions = c.positions;
        TreeHarness harness(tree, std::vector<float>(c.positions.size() / 2, 1.0f));
        ExpectWeights(harness.Weights(c.x, c.y), c.expected, "simple directional");
    }
}

TEST(AnimationRuntimeBlendTree, FreeformBlendsInterpolateBetweenNeighbours)
{
    struct Case
    {
        uint32_t type;
        std::vector<float> positions;
        float x, y;
        std::vector<float> expected;
    };
    // (h, h) is the unit vector halfway between the two axes, so both children are equally near in
    // angle and in length.
    const float h = std::sqrt(0.5f);
    const Case cases[] = {
        {kBlendFreeformDirectional2D, {1, 0, 0, 1}, h, h, {0.5f, 0.5f}},
        {kBlendFreeformDirectional2D, {1, 0, 0, 1}, 1, 0, {1, 0}},
        {kBlendFreeformDirectional2D, {1, 0, 2, 0}, 1.5f, 0, {0.5f, 0.5f}},
        {kBlendFreeformDirectional2D, {0, 0, 1, 0}, 0, 0, {1, 0}},
        // Both children lie more than one radian away: each starts at
        // 1 - 1/pi, which here is below every band.
        {kBlendFreeformDirectional2D, {1, 0, -10, 0}, 0.1f * std::cos(1.2f), 0.1f * std::sin(1.2f), {0.5f, 0.5f}},
        {kBlendFreeformCartesian2D, {0, 0, 1, 0, 0, 1}, 0, 0, {1, 0, 0}},
        {kBlendFreeformCartesian2D, {0, 0, 1, 0, 0, 1}, 0.5f, 0, {0.5f, 0.5f, 0}},
        {kBlendFreeformCartesian2D, {0, 0, 1, 0, 0, 1}, 0, 1, {0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        BlendTreeDescription tree = Tree(c.type, c.positions.size() / 2);
        tree.nodes[0].positions = c.positions;
        TreeHarness harness(tree, std::vector<float>(c.positions.size() / 2, 1.0f));
        ExpectWeights(harness.Weights(c.x, c.y), c.expected,
                      c.type == kBlendFreeformCartesian2D ? "cartesian" : "polar");
    }
}

TEST(AnimationRuntimeBlendTree, DurationFollowsTheWeightedLeaves)
{
    // Clip lengths 2 and 4; the second leaf plays at half speed.
    BlendTreeDescription tree = Tree(kBlendDirect, 2);
    tree.nodes[0].directEventIDs = {kP0, kP1};
    // Node 2 is the second leaf. A duration of 2 stretches its 4 second clip to 8 seconds.
    tree.nodes[2].duration = 2;
    TreeHarness harness(tree, {2, 4});
    struct Case
    {
        float a, b, duration;
    };
    // The sum is divided by the total weight, so a lone weight of 0.25 still gives the full 2 or 8
    // seconds. With no weight at all the duration is 1, not 0.
    for (Case c :
         {Case{1, 0, 2}, Case{0.5f, 0.5f, 0.5f * 2 + 0.5f * 8}, Case{0.25f, 0, 2}, Case{0, 0.25f, 8}, Case{0, 0, 1}})
    {
        harness.m_Harness.SetFloat(kP0, c.a);
        harness.m_Harness.SetFloat(kP1, c.b);
        harness.Evaluate();
        EXPECT_FLOAT_EQ(harness.m_Duration, c.duration) << c.a << ", " << c.b;
    }
    harness.m_Harness.SetFloat(kP0, 0.5f);
    harness.m_Harness.SetFloat(kP1, 0.5f);
    harness.Evaluate();
    const BlendTreeLeaf* leaves = harness.m_Harness.Context().m_BlendTreeSet->m_Outputs[0].m_Leaves;
    // The time scale is the inverse of the node's duration: 1 / 2 for the second leaf.
    EXPECT_FLOAT_EQ(leaves[0].m_TimeScale, 1.0f);
    EXPECT_FLOAT_EQ(leaves[1].m_TimeScale, 0.5f);
}

TEST(AnimationRuntimeBlendTree, AMissingParameterBlendsAsZero)
{
    // A direct root gives a 1D child whose parameter does not exist the
    // whole weight; the child must not reuse the scratch the root left.
    BlendTreeDescription tree;
    BlendNodeDescription root;
    root.blendType = kBlendDirect;
    root.children = {1, 2};
    root.directEventIDs = {kP0, kP1};
    BlendNodeDescription inner;
    inner.blendType = kBlend1D;
    inner.eventID = 77;
    inner.children = {3, 4, 5};
    inner.thresholds = {-1, 0, 1};
    // The leaves follow as nodes 2 to 5, with clips 1000 to 1003. The root therefore plays clip
    // 1000 directly, and the inner node blends 1001, 1002 and 1003.
    tree.nodes = {root, inner};
    for (uint32_t i = 0; i < 4; ++i)
    {
        BlendNodeDescription leaf;
        leaf.clipID = 1000 + i;
        tree.nodes.push_back(leaf);
    }
    TreeHarness harness(tree, {1, 1, 1, 1});
    harness.m_Harness.SetFloat(kP0, 1.0f);
    harness.m_Harness.SetFloat(kP1, 0.7f);
    // Zero falls on the middle threshold, so clip 1002 gets the inner node's whole weight of 1.
    // Setting kX to 5 shows that the child doesn't fall back on that parameter, which would pick
    // clip 1003.
    ExpectWeights(harness.Weights(5), {0.7f, 0, 1, 0}, "missing parameter");
}

TEST(AnimationRuntimeBlendTree, LeavesStopAtTheListCapacity)
{
    // Three equal children of a direct node: the set counts 6 slots; a
    // smaller output must keep the first leaves and no more.
    BlendTreeDescription tree = Tree(kBlendDirect, 3);
    tree.nodes[0].directEventIDs = {kP0, kP1, kP2};
    TreeHarness harness(tree, {1, 1, 1});
    for (uint32_t id : {kP0, kP1, kP2})
        harness.m_Harness.SetFloat(id, 0.25f);
    BlendTreeOutput& output = harness.m_Harness.Context().m_BlendTreeSet->m_Outputs[0];
    EXPECT_EQ(output.m_Capacity, 6u);
    // Evaluate reads this same field, so its copy loop stops at two leaves as well.
    output.m_Capacity = 2;
    harness.Evaluate();
    ASSERT_EQ(harness.m_Leaves.size(), 2u);
    EXPECT_EQ(harness.m_Leaves[1].clipID, 1001u);
    // The duration still counts every weighted leaf.
    EXPECT_FLOAT_EQ(harness.m_Duration, 1.0f);
}
}  // namespace
