/*
 * These tests compare a transform's world-space results with a separate calculation and check how
 * a transform is serialized. The expected world matrix comes from ReferenceWorld, which multiplies
 * local matrices up the father chain and never reads a cached matrix, so a stale cache shows up as
 * a mismatch. ExpectAgreesWithPlainWalk puts one transform through the matrix, position, point and
 * inverse queries, and the hierarchy test repeats it before and after the root changes. Further
 * tests cover scale kinds, world setters, zero rotations and scales, and the exact byte and type
 * tree layout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Runtime/GameObjects/Tests/SceneTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

namespace
{
// Transforms without game objects, parented without keeping the world pose.
Transform& MakeTransform(TestScene& scene, Transform* father, const Vector3f& position, const Quaternionf& rotation,
                         const Vector3f& scale)
{
    // Linking comes before the pose is set, so the given values are relative to the father. A null
    // father makes a root. SetLocalTRS normalizes the rotation, so it need not have unit length.
    Transform& t = scene.MakeObject<Transform>();
    t.Reset();
    t.SetParent(father, false);
    t.SetLocalTRS(position, rotation, scale);
    return t;
}

TEST(GameObjectsTransformScaleKind, LocalKindsAndTheirCombinationDownAChain)
{
    TestScene scene;
    struct LocalCase
    {
        Vector3f scale;
        int kind;
    };
    // Kind 0 is unscaled, 1 uniform, 2 non-uniform, and 6 non-uniform with an odd number of
    // negative axes. 1.00005 is within the 1e-4 tolerance of 1 and counts as unscaled. (-2, -2,
    // -2) has equal axes, but its three negatives mirror the space, so it gives 6 and not 1.
    const LocalCase locals[] = {
        {{1, 1, 1}, 0},  {{1.00005f, 1, 1}, 0}, {{2, 2, 2}, 1}, {{-2, -2, -2}, 6},
        {{-1, 1, 1}, 6}, {{-1, -1, 1}, 2},      {{1, 2, 3}, 2}, {{-1, -1, -1}, 6},
    };
    for (const LocalCase& c : locals)
    {
        Transform& t = MakeTransform(scene, nullptr, Vector3f(0, 0, 0), Quaternionf::Identity(), c.scale);
        EXPECT_EQ(t.GetLocalScaleKind(), c.kind) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    }

    struct ChainCase
    {
        Vector3f father;
        Vector3f child;
        int combined;
    };
    const ChainCase chains[] = {
        {{-1, 1, 1}, {-1, 1, 1}, 2},  // two odd negatives make an even number
        {{2, 2, 2}, {-1, 1, 1}, 6},  {{-1, 1, 1}, {2, 2, 2}, 6}, {{1, 1, 1}, {1, 1, 1}, 0},
        {{2, 2, 2}, {3, 3, 3}, 1},   {{2, 2, 2}, {1, 2, 1}, 2},  {{-2, -2, -2}, {-2, -2, -2}, 2},
    };
    for (const ChainCase& c : chains)
    {
        Transform& father = MakeTransform(scene, nullptr, Vector3f(0, 0, 0), Quaternionf::Identity(), c.father);
        Transform& child = MakeTransform(scene, &father, Vector3f(0, 0, 0), Quaternionf::Identity(), c.child);
        Matrix4x4f matrix;
        Vector3f position;
        Quaternionf rotation;
        // The two queries gather the kinds in separate walks, one through the matrix cache and one
        // straight up the fathers, so both are held to the same answer.
        EXPECT_EQ(child.GetLocalToWorldMatrixAndKind(matrix), c.combined);
        EXPECT_EQ(child.GetPositionRotationAndKind(position, rotation), c.combined);
    }
}

// Double-precision reference of the local-to-world matrix: the local
// translation-rotation-scale matrices multiplied up the father chain.
struct ReferenceMatrix
{
    double m[16];
};

// The local matrix is still built in single precision. Only the products along the chain gain from
// double.
ReferenceMatrix ReferenceLocal(const Transform& t)
{
    Matrix4x4f trs;
    trs.SetTRS(t.GetLocalPosition(), t.GetLocalRotation(), t.GetLocalScale());
    ReferenceMatrix r;
    for (int i = 0; i < 16; ++i)
        r.m[i] = trs.m_Data[i];
    return r;
}

// Matrices are stored column by column: element (row, column) is at row + column * 4, which puts
// the translation at 12, 13 and 14. The result is a separate object, so an argument may be
// assigned from it.
ReferenceMatrix Multiply(const ReferenceMatrix& a, const ReferenceMatrix& b)
{
    ReferenceMatrix r;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
        {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.m[row + k * 4] * b.m[k + column * 4];
            r.m[row + column * 4] = sum;
        }
    return r;
}

// Each father is multiplied on the left, since its pose applies after those of the transforms
// below it.
ReferenceMatrix ReferenceWorld(const Transform& t)
{
    ReferenceMatrix world = ReferenceLocal(t);
    for (const Transform* a = t.GetParent(); a != nullptr; a = a->GetParent())
        world = Multiply(ReferenceLocal(*a), world);
    return world;
}

// The tolerance is absolute near zero and grows with the expected value: for 3 it is 1e-5 * (1 +
// 3) = 4e-5. The magnitude widens it further where an expected 0 or 1 comes from cancelling large
// terms.
void ExpectNear(float actual, double expected, const char* what, int index, double magnitude = 0.0)
{
    EXPECT_NEAR(actual, expected, 1e-5 * (1.0 + std::fabs(expected) + magnitude)) << what << " " << index;
}

// The matrix query may answer from the cache, while the position, point and inverse queries walk
// the fathers anew, so one call compares both ways with the reference. The way back needs every
// scale on the chain to be non-zero, because a flattened axis cannot be recovered.
void ExpectAgreesWithPlainWalk(const Transform& t)
{
    ReferenceMatrix reference = ReferenceWorld(t);
    Matrix4x4f cached = t.GetLocalToWorldMatrix();
    for (int i = 0; i < 16; ++i)
        ExpectNear(cached.m_Data[i], reference.m[i], "matrix", i);
    Vector3f position = t.GetPosition();
    for (int i = 0; i < 3; ++i)
        ExpectNear(position[i], reference.m[12 + i], "position", i);
    const Vector3f point(0.5f, -1.5f, 2.0f);
    Vector3f transformed = t.TransformPoint(point);
    for (int row = 0; row < 3; ++row)
    {
        double expected = reference.m[12 + row];
        for (int k = 0; k < 3; ++k)
            expected += reference.m[row + k * 4] * point[k];
        ExpectNear(transformed[row], expected, "point", row);
    }
    Vector3f back = t.InverseTransformPoint(transformed);
    for (int i = 0; i < 3; ++i)
        ExpectNear(back[i], point[i], "inverse point", i);
    // Two long products in single precision: the translation's error grows
    // with the distance from the origin.
    Matrix4x4f roundTrip;
    MultiplyMatrices4x4(t.GetWorldToLocalMatrix(), cached, roundTrip);
    Matrix4x4f identity;
    identity.SetIdentity();
    double distance = std::fabs(reference.m[12]) + std::fabs(reference.m[13]) + std::fabs(reference.m[14]);
    for (int i = 0; i < 16; ++i)
        ExpectNear(roundTrip.m_Data[i], identity.m_Data[i], "world-to-local", i, distance);
}

TEST(GameObjectsTransformWorldPose, AgreesWithAPlainWalkUpTheFatherChain)
{
    TestScene scene;
    // The seed is fixed, but the order in which a call's arguments are evaluated is not, so
    // compilers may build different poses. The checks therefore compare with the reference and not
    // with stored numbers.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // Factors near 1 keep the product usable in single precision. Of the 40 levels 30 are scaled,
    // which bounds an axis product by about 1.1^30 = 17 above and 0.9^30 = 0.04 below.
    std::uniform_real_distribution<float> factor(0.9f, 1.1f);
    auto randomRotation = [&]
    { return Normalize(Quaternionf(unit(random), unit(random), unit(random), unit(random))); };
    // The index cycles through unscaled, uniform, mirrored and non-uniform, so the long chain
    // mixes all the kinds and changes its parity many times.
    auto randomScale = [&](int i)
    {
        switch (i % 4)
        {
            case 0:
                return Vector3f(1, 1, 1);
            case 1:
                return Vector3f(1, 1, 1) * factor(random);
            case 2:
                return Vector3f(factor(random), factor(random), -factor(random));
            default:
                return Vector3f(factor(random), factor(random), factor(random));
        }
    };

    // A chain deeper than one pass of the cache fills, with side branches.
    std::vector<Transform*> all;
    Transform* father = nullptr;
    for (int i = 0; i < 40; ++i)
    {
        father = &MakeTransform(scene, father, Vector3f(unit(random), unit(random), unit(random)), randomRotation(),
                                randomScale(i));
        all.push_back(father);
        // Branches hang from levels 3, 10, 17, 24, 31 and 38. The father variable is left alone,
        // so the main chain goes on past them.
        if (i % 7 == 3)
            all.push_back(
                &MakeTransform(scene, father, Vector3f(unit(random), 0, 0), randomRotation(), randomScale(i + 1)));
    }
    Transform& leaf = *father;
    Transform& root = *all.front();

    // The leaf first: its cold query fills the chain and one deep ancestor.
    ExpectAgreesWithPlainWalk(leaf);
    // The leaf's query cached levels 39 down to 9 in one pass and level 8 separately, leaving 0 to
    // 7 uncached. Going on from the root covers the case of cached transforms below uncached ones.
    for (Transform* t : all)
        ExpectAgreesWithPlainWalk(*t);

    // A change of the root reaches every cached matrix below it.
    root.SetLocalRotation(randomRotation());
    root.SetLocalPosition(Vector3f(3, -2, 1));
    // The reference reads the new local poses each time, so a matrix kept from before the change
    // fails here.
    for (Transform* t : all)
        ExpectAgreesWithPlainWalk(*t);

    // World rotation is the product of the local ones, father on the left.
    Quaternionf expected = leaf.GetLocalRotation();
    for (const Transform* a = leaf.GetParent(); a != nullptr; a = a->GetParent())
        expected = a->GetLocalRotation() * expected;
    Quaternionf rotation = leaf.GetRotation();
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(rotation[i], expected[i], 1e-5f) << i;
    // Depth counts the ancestors, so the last of 40 chained transforms is at 39.
    EXPECT_EQ(leaf.GetDepth(), 39);
    EXPECT_EQ(&leaf.GetRoot(), &root);
    EXPECT_TRUE(leaf.IsChildOf(root));
    EXPECT_FALSE(root.IsChildOf(leaf));
}

TEST(GameObjectsTransformWorldPose, WorldSettersAndDegenerateInputs)
{
    TestScene scene;
    Transform& father =
        MakeTransform(scene, nullptr, Vector3f(1, 2, 3), Quaternionf(0, 0.6f, 0, 0.8f), Vector3f(2, 2, 2));
    Transform& child = MakeTransform(scene, &father, Vector3f(0, 0, 0), Quaternionf::Identity(), Vector3f(1, 1, 1));

    // The local position becomes the offset (-5, 3, 3) rotated back to (-4.28, 3, -3.96) and
    // halved to (-2.14, 1.5, -1.98). The world position must come out as given.
    child.SetPosition(Vector3f(-4, 5, 6));
    Vector3f position = child.GetPosition();
    EXPECT_NEAR(position.x, -4, 1e-5f);
    EXPECT_NEAR(position.y, 5, 1e-5f);
    EXPECT_NEAR(position.z, 6, 1e-5f);

    const Quaternionf world = Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    child.SetRotationSafe(world);
    Quaternionf rotation = child.GetRotation();
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(rotation[i], world[i], 1e-5f) << i;

    // A zero rotation through the safe setters is the identity.
    child.SetRotationSafe(Quaternionf(0, 0, 0, 0));
    // The fallback applies to the local rotation, after the father's has been taken out, so the
    // child ends up turned like its father and not like the world.
    EXPECT_EQ(child.GetLocalRotation(), Quaternionf::Identity());
    child.SetLocalRotationSafe(Quaternionf(0, 0, 0, 0));
    EXPECT_EQ(child.GetLocalRotation(), Quaternionf::Identity());

    // The local point lands on the world point.
    child.MoveLocalPointTo(Vector3f(10, 0, 0), Vector3f(1, 0, 0));
    Vector3f landed = child.TransformPoint(Vector3f(1, 0, 0));
    EXPECT_NEAR(landed.x, 10, 1e-4f);
    EXPECT_NEAR(landed.y, 0, 1e-4f);
    EXPECT_NEAR(landed.z, 0, 1e-4f);

    // A flattened axis maps back to 0, not to infinity.
    Transform& flat = MakeTransform(scene, nullptr, Vector3f(0, 0, 0), Quaternionf::Identity(), Vector3f(0, 2, 2));
    // The reciprocals are 0, 0.5 and 0.5, which gives (0, 2, 3). Nothing is rotated or rounded, so
    // the comparison can be exact.
    Vector3f local = flat.InverseTransformPoint(Vector3f(3, 4, 6));
    EXPECT_EQ(local, Vector3f(0, 2, 3));

    // Lossy world scale of a rotated, uniformly scaled chain.
    Transform& scaled =
        MakeTransform(scene, &father, Vector3f(0, 0, 0), Quaternionf(0.6f, 0, 0, 0.8f), Vector3f(1, 3, 1));
    // The father's uniform 2 commutes with the child's rotation, so no shear arises and the scale
    // is the plain product (2 * 1, 2 * 3, 2 * 1).
    Vector3f lossy = scaled.GetWorldScaleLossy();
    EXPECT_NEAR(lossy.x, 2, 1e-5f);
    EXPECT_NEAR(lossy.y, 6, 1e-5f);
    EXPECT_NEAR(lossy.z, 2, 1e-5f);
    Matrix4x4f scaleOnly;
    EXPECT_EQ(scaled.GetWorldScaleMatrix(scaleOnly), kNonUniformScaleTransform);
    EXPECT_NEAR(scaleOnly.Get(1, 1), 6, 1e-4f);
    EXPECT_NEAR(scaleOnly.Get(0, 1), 0, 1e-4f);
    // This element is assigned zero and not computed, hence the exact comparison.
    EXPECT_EQ(scaleOnly[12], 0.0f);
}

// One line for each node, indented by its level, lets a single string comparison check order,
// nesting, types and names.
std::string DumpTypeTree(const TypeTree& tree)
{
    std::string text;
    for (uint32_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator node(&tree, i);
        text += std::string(node.GetNode().m_Level, ' ') + node.GetTypeName() + " " + node.GetFieldName() + "\n";
    }
    return text;
}

TEST(GameObjectsTransformTransfer, PoseThenChildrenThenFather)
{
    TestScene scene;
    Transform& father = MakeTransform(scene, nullptr, Vector3f(0, 0, 0), Quaternionf::Identity(), Vector3f(1, 1, 1));
    Transform& written =
        MakeTransform(scene, &father, Vector3f(4, 5, 6), Quaternionf(0, 0.6f, 0, 0.8f), Vector3f(-1, 1, 1));
    Transform& child = MakeTransform(scene, &written, Vector3f(0, 0, 0), Quaternionf::Identity(), Vector3f(1, 1, 1));

    std::vector<uint8_t> bytes = SerializeWrite(written);
    std::vector<uint8_t> expected;
    auto put = [&](const void* value, size_t size)
    { expected.insert(expected.end(), (const uint8_t*)value, (const uint8_t*)value + size); };
    // A pointer takes 12 bytes, a 32-bit file ID and a 64-bit path ID. It is spelled as three
    // 32-bit words so that no padding gets between them.
    const int32_t noGameObject[3] = {0, 0, 0};
    const float pose[10] = {0, 0.6f, 0, 0.8f, 4, 5, 6, -1, 1, 1};
    // These are the child count, the one child's pointer and the father's pointer. The expected
    // file ID word holds the instance ID and the path ID is zero. All the parts together make 12 +
    // 40 + 28 = 80 bytes.
    const int32_t links[7] = {1, child.GetInstanceID(), 0, 0, father.GetInstanceID(), 0, 0};
    put(noGameObject, sizeof(noGameObject));
    put(pose, sizeof(pose));
    put(links, sizeof(links));
    EXPECT_EQ(bytes, expected);

    Transform& read = scene.MakeObject<Transform>();
    EXPECT_EQ(SerializeRead<StreamReadTransfer>(read, bytes), bytes.size());
    EXPECT_EQ(read.GetLocalPosition(), Vector3f(4, 5, 6));
    EXPECT_EQ(read.GetLocalRotation(), Quaternionf(0, 0.6f, 0, 0.8f));
    // The kind is not among the written bytes, so this shows that reading derives it from the
    // scale.
    EXPECT_EQ(read.GetLocalScaleKind(), kNonUniformScaleTransform | kOddNegativeScaleTransform);
    EXPECT_EQ(read.GetParent(), &father);
    // A wrong count stops the test here, before the first child is fetched from a list that may be
    // empty.
    ASSERT_EQ(read.GetChildrenCount(), 1);
    EXPECT_EQ(&read.GetChild(0), &child);

    // Instantiation rebuilds the links: only the component's field and the pose.
    EXPECT_EQ(SerializeWrite(written, TransferOption::CloneLinks).size(), 40u);

    TypeTree tree;
    GenerateTypeTree(written, tree, 0);
    EXPECT_EQ(DumpTypeTree(tree),
              "Transform Base\n"
              " PPtr<GameObject> m_GameObject\n"
              "  int m_FileID\n"
              "  SInt64 m_PathID\n"
              " Quaternionf m_LocalRotation\n"
              "  float x\n"
              "  float y\n"
              "  float z\n"
              "  float w\n"
              " Vector3f m_LocalPosition\n"
              "  float x\n"
              "  float y\n"
              "  float z\n"
              " Vector3f m_LocalScale\n"
              "  float x\n"
              "  float y\n"
              "  float z\n"
              " vector m_Children\n"
              "  Array Array\n"
              "   int size\n"
              "   PPtr<Transform> data\n"
              "    int m_FileID\n"
              "    SInt64 m_PathID\n"
              " PPtr<Transform> m_Father\n"
              "  int m_FileID\n"
              "  SInt64 m_PathID\n");
    // Masking checks just the bits given to the transfer calls and lets other flags on the node
    // vary.
    EXPECT_EQ(tree.Root().FindByPath("m_LocalRotation").GetNode().m_MetaFlag & 0x800u, 0x800u);
    EXPECT_EQ(tree.Root().FindByPath("m_Father").GetNode().m_MetaFlag & 0x10001u, 0x10001u);
}
}  // namespace
