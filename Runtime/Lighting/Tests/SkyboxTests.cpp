/*
 * Checks the skybox geometry, the serialized layout of the component and the matrices used to draw
 * the sky. The geometry tests call the generators directly and compare counts, positions and
 * corner order. The drawing test runs DrawSkybox against a device that records the matrices it
 * receives, then compares the first ones with values worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Graphics/Tests/RenderTargetTestDevice.h"
#include "Runtime/Lighting/Skybox.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Shaders/Material.h"

namespace
{
const double kSphereChecksum = -4358.0572354309261;

TEST(LightingSkybox, TheSphereHasTheTriangleCountsOfEachStep)
{
    struct Case
    {
        int uniform, horizon;
        // Each uniform step splits every triangle into four, so three steps turn the octahedron's
        // 8 into 8 * 4 * 4 * 4 = 512. A horizon step splits only part of the mesh: it gives 960
        // rather than 2048, and a second one 1680.
        size_t triangles;
    } cases[] = {{0, 0, 8}, {3, 0, 512}, {3, 1, 960}, {3, 2, 1680}};
    for (const Case& c : cases)
    {
        const std::vector<Vector3f> sphere = GenerateSkyboxSphere(c.uniform, c.horizon);
        // Corners are stored without an index buffer, three per triangle, so 512 triangles need
        // 1536 entries.
        EXPECT_EQ(sphere.size(), c.triangles * 3) << c.uniform << "/" << c.horizon;
        for (const Vector3f& corner : sphere)
        {
            // Corners must stay on the unit sphere after subdivision, because the world matrix
            // scale then equals the sky's radius.
            const float length = std::sqrt(corner.x * corner.x + corner.y * corner.y + corner.z * corner.z);
            // ASSERT ends the test at the first bad corner instead of reporting thousands of them.
            ASSERT_NEAR(length, 1.0f, 1e-5f);
        }
    }
    // Which edge a horizon step splits and the order it emits in: an
    // order-weighted sum over the corners, taken from this generator once.
    double weighted = 0.0;
    const std::vector<Vector3f> full = GenerateSkyboxSphere(3, 2);
    // The weights repeat with periods 97 and 89, so a pair of them recurs only after 97 * 89 =
    // 8633 corners. The mesh has 1680 * 3 = 5040, so each corner has its own pair and reordering
    // shows up in the sum.
    for (size_t i = 0; i < full.size(); ++i)
        weighted += double(i % 97) * (full[i].x + 2.0 * full[i].y + 3.0 * full[i].z) + double(i % 89) * full[i].y;
    EXPECT_NEAR(weighted, kSphereChecksum, 1e-2);

    // The first octahedron triangle is (+y, -z, +x), unsubdivided.
    const std::vector<Vector3f> octahedron = GenerateSkyboxSphere(0, 0);
    EXPECT_EQ(octahedron[0], Vector3f(0, 1, 0));
    EXPECT_EQ(octahedron[1], Vector3f(0, 0, -1));
    EXPECT_EQ(octahedron[2], Vector3f(1, 0, 0));
}

TEST(LightingSkybox, FacesAreTwoTrianglesOfTheirCubeSide)
{
    // The array holds 36 corners, six in a row for each face, so face f starts at index f * 6.
    const Vector3f* corners = GetSkyboxFaceCorners();
    // Face f lies on its axis: +z, -z, +x, -x, +y, -y.
    const float want[6][3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (int face = 0; face < 6; ++face)
        for (int i = 0; i < 6; ++i)
        {
            const Vector3f& p = corners[face * 6 + i];
            // The dot product with the face's axis is the distance along it. On face 1 a corner
            // has z = -1, and -1 * -1 gives the expected 1.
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
    // The engine classes must be initialized before an object is made or its type tree generated.
    EnsureEngineClassesInitialized();
    Skybox* skybox = MakeLiveObject<Skybox>();
    EXPECT_TRUE(skybox->GetEnabled());
    TypeTree tree;
    GenerateTypeTree(*skybox, tree, 0);
    bool found = false;
    for (uint32_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator node(&tree, i);
        // The field is searched for by name, so the test does not depend on how many nodes the
        // behaviour puts in front of it.
        if (std::strcmp(node.GetFieldName(), "m_CustomSkybox") == 0)
        {
            found = true;
            EXPECT_STREQ(node.GetTypeName(), "PPtr<Material>");
            EXPECT_NE(tree.GetNode(node).m_MetaFlag & 0x800u, 0u);
        }
    }
    // The checks inside the loop run only on a match, so without this a missing field would pass
    // unnoticed.
    EXPECT_TRUE(found);
    EXPECT_STREQ(tree.Root().GetTypeName(), "Skybox");
    DestroySingleObject(skybox);
}

// Keeps every world and projection matrix it is given.
class MatrixRecordingDevice final : public RenderTargetTestDevice
{
public:
    void SetWorldMatrix(const float m[16]) override
    {
        RenderTargetTestDevice::SetWorldMatrix(m);
        // The 16 floats are copied from the pointer range, so the record stays valid after the
        // caller's array is gone.
        worlds.emplace_back(m, m + 16);
    }
    void SetProjectionMatrix(const float m[16]) override
    {
        RenderTargetTestDevice::SetProjectionMatrix(m);
        projections.emplace_back(m, m + 16);
    }
    // Entries are in call order: index 0 is the first matrix set and back() the latest.
    std::vector<std::vector<float>> worlds, projections;
};

TEST(LightingSkybox, TheSkyProjectionKeepsTheSkyJustInsideTheFarPlane)
{
    EnsureEngineClassesInitialized();
    MatrixRecordingDevice device;
    // Declared after the device, so it is destroyed first and the device outlives its
    // installation.
    ScopedTextureDevice scope(device);
    Vantu::GameObject* eye = CreateGameObject("Eye", "Transform", "Camera", nullptr);
    eye->GetTransform()->SetPosition(Vector3f(1, 2, 3));
    Camera* camera = static_cast<Camera*>(eye->GetComponentExactClassID(ClassID(Camera)));
    Vantu::Material* material = MakeLiveObject<Vantu::Material>();
    camera->SetNear(0.3f);
    camera->SetFar(1000.0f);
    camera->SetFieldOfView(60.0f);
    camera->SetAspect(2.0f);
    struct Case
    {
        bool orthographic;
    } cases[] = {{false}, {true}};
    for (const Case& c : cases)
    {
        camera->SetOrthographic(c.orthographic);
        camera->SetOrthographicSize(50.0f);
        // Both records are emptied for each case, so index 0 below is the first matrix of this
        // DrawSkybox call.
        device.worlds.clear();
        device.projections.clear();
        DrawSkybox(material, *camera);
        // Two projections are the minimum: one for the sky and one set afterwards.
        ASSERT_GE(device.projections.size(), 2u);
        ASSERT_GE(device.worlds.size(), 1u);
        // The sky's radius is ten times the far plane.
        EXPECT_FLOAT_EQ(device.worlds[0][0], 10000.0f);
        EXPECT_FLOAT_EQ(device.worlds[0][10], 10000.0f);
        // Centred on the camera.
        EXPECT_EQ(device.worlds[0][12], 1.0f);
        EXPECT_EQ(device.worlds[0][13], 2.0f);
        EXPECT_EQ(device.worlds[0][14], 3.0f);
        Matrix4x4f want;
        // An orthographic camera is expected to draw its sky with a perspective divide as well.
        // The size of 50 does not enter the expected matrix.
        if (c.orthographic)
            want.SetIdentity();
        else
            want.SetPerspective(60.0f, 2.0f, 0.003f, 1000.0f);
        // These elements replace the far plane of 1000, which would cut off a sky of radius 10000.
        // They amount to an infinite far plane pulled in by one millionth: -1 + 0.000001 here and
        // -2 + 0.000001 in the near term.
        want.Get(2, 2) = -0.999999f;
        want.Get(3, 2) = -1.0f;
        want.Get(2, 3) = 0.003f * -1.999999f;
        const std::vector<float>& sky = device.projections[0];
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(sky[size_t(i)], want.GetPtr()[i]) << c.orthographic << " element " << i;
        // A point straight ahead at the sky's radius lands just inside the far plane.
        const float z = -10000.0f;
        // With these numbers the depth is (9999.99 - 0.006) / 10000, about 0.9999984, just under
        // 1.
        const float depth = (want.Get(2, 2) * z + want.Get(2, 3)) / (want.Get(3, 2) * z);
        EXPECT_LT(depth, 1.0f);
        EXPECT_GT(depth, 0.999f);
        // The camera's matrices are back afterwards.
        EXPECT_NE(device.projections.back(), sky);
    }
    // Drawing without a material has to return normally; nothing is compared afterwards.
    DrawSkybox(nullptr, *camera);
    DestroySingleObject(material);
    DestroyObjectHighLevel(eye);
}
}  // namespace
