#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Graphics/Tests/RenderTargetTestDevice.h"
#include "Runtime/Lighting/Skybox.h"
#include "Runtime/Serialize/SafeReadTransfer.h"

namespace
{
TEST(LightingSkybox, TheSphereHasTheTriangleCountsOfEachStep)
{
    struct Case
    {
        int uniform, horizon;
        size_t triangles;
    } cases[] = {{0, 0, 8}, {3, 0, 512}, {3, 1, 960}, {3, 2, 1680}};
    for (const Case& c : cases)
    {
        const std::vector<Vector3f> sphere = GenerateSkyboxSphere(c.uniform, c.horizon);
        EXPECT_EQ(sphere.size(), c.triangles * 3) << c.uniform << "/" << c.horizon;
        for (const Vector3f& corner : sphere)
        {
            const float length = std::sqrt(corner.x * corner.x + corner.y * corner.y + corner.z * corner.z);
            ASSERT_NEAR(length, 1.0f, 1e-5f);
        }
    }
    // The first octahedron triangle is (+y, -z, +x), unsubdivided.
    const std::vector<Vector3f> octahedron = GenerateSkyboxSphere(0, 0);
    EXPECT_EQ(octahedron[0], Vector3f(0, 1, 0));
    EXPECT_EQ(octahedron[1], Vector3f(0, 0, -1));
    EXPECT_EQ(octahedron[2], Vector3f(1, 0, 0));
}

TEST(LightingSkybox, FacesAreTwoTrianglesOfTheirCubeSide)
{
    const Vector3f* corners = GetSkyboxFaceCorners();
    // Face f lies on its axis: +z, -z, +x, -x, +y, -y.
    const float want[6][3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (int face = 0; face < 6; ++face)
        for (int i = 0; i < 6; ++i)
        {
            const Vector3f& p = corners[face * 6 + i];
            const float on = p.x * want[face][0] + p.y * want[face][1] + p.z * want[face][2];
            EXPECT_EQ(on, 1.0f) << face << " " << i;
        }
    // Triangles (first, second, third) and (first, third, fourth).
    EXPECT_EQ(corners[0], Vector3f(-1, 1, 1));
    EXPECT_EQ(corners[1], Vector3f(1, 1, 1));
    EXPECT_EQ(corners[2], Vector3f(1, -1, 1));
    EXPECT_EQ(corners[3], Vector3f(-1, 1, 1));
    EXPECT_EQ(corners[5], Vector3f(-1, -1, 1));
}

TEST(LightingSkybox, StoresItsMaterialAfterTheBehaviour)
{
    EnsureEngineClassesInitialized();
    Skybox* skybox = MakeLiveObject<Skybox>();
    EXPECT_TRUE(skybox->GetEnabled());
    TypeTree tree;
    GenerateTypeTree(*skybox, tree, 0);
    bool found = false;
    for (uint32_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator node(&tree, i);
        if (std::strcmp(node.GetFieldName(), "m_CustomSkybox") == 0)
        {
            found = true;
            EXPECT_STREQ(node.GetTypeName(), "PPtr<Material>");
            EXPECT_NE(tree.GetNode(node).m_MetaFlag & 0x800u, 0u);
        }
    }
    EXPECT_TRUE(found);
    EXPECT_STREQ(tree.Root().GetTypeName(), "Skybox");
    DestroySingleObject(skybox);
}
}  // namespace
