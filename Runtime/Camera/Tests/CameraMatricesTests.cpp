/*
 * Checks a camera's conversions, lazily built matrices, stored form and target handling by number
 * alone, along with the free functions for pixel rectangles, frustum planes and device matrices.
 * The fixture gives each camera test a fresh camera; the test changes it through setters and
 * compares its getters with values worked out another way, such as in double precision, from known
 * frustum bounds or from a table row. The remaining tests call the free functions directly, on
 * plain values or on a recording device. The render manager's window rectangle outlives a test, so
 * the fixture puts it back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Tests/RenderTargetTestDevice.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Startup/IScreenSize.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// A camera on a game object of its own, removed with the fixture.
class CameraMatrices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureEngineClassesInitialized();
        // Saved before the assertion below: googletest still runs TearDown after a fatal failure
        // in SetUp, and TearDown writes this rectangle back.
        m_SavedWindow = GetRenderManager().GetWindowRect();
        m_Object = CreateGameObject("Eye", "Transform", "Camera", nullptr);
        ASSERT_NE(m_Object, nullptr);
        // The cast is unchecked; it holds because the class asked for is the class cast to.
        camera = static_cast<Camera*>(m_Object->GetComponentExactClassID(ClassID(Camera)));
        transform = m_Object->GetTransform();
    }
    void TearDown() override
    {
        DestroyObjectHighLevel(m_Object);
        GetRenderManager().SetWindowRect(m_SavedWindow);
    }

    // Both point at components of m_Object and own nothing, so they dangle once TearDown has
    // destroyed it.
    Camera* camera = nullptr;
    Transform* transform = nullptr;
    Vantu::GameObject* m_Object = nullptr;
    Rectf m_SavedWindow{};
};

// Double-precision reference of the world-to-screen mapping.
struct Reference
{
    // Stored column by column: row r of column c is at r + 4 * c, which puts the translation in
    // 12, 13 and 14.
    double m[16];
    explicit Reference(const Matrix4x4f& matrix)
    {
        for (int i = 0; i < 16; ++i)
            m[i] = matrix[i];
    }
    // Treats p as having w = 1 and leaves the result undivided, so the caller has to divide by
    // out[3] to get from clip space to the -1..1 range.
    void Apply(const Vector3f& p, double out[4]) const
    {
        for (int r = 0; r < 4; ++r)
            out[r] = m[r] * p.x + m[r + 4] * p.y + m[r + 8] * p.z + m[r + 12];
    }
};

// The tolerance is relative for large values and absolute below 1: an expected 500 may be off by
// 0.05, an expected 0.3 by 0.0001. Without the floor of 1, a value near zero would have to match
// almost exactly.
void ExpectRelative(double actual, double expected, const char* what)
{
    EXPECT_NEAR(actual, expected, 1e-4 * std::max(1.0, std::fabs(expected))) << what;
}
}  // namespace

TEST_F(CameraMatrices, ScreenConversionsAgainstADoubleReference)
{
    struct Case
    {
        Rectf window;
        Rectf viewport;
        bool orthographic;
    };
    // The viewport is a fraction of the window. In the second row it is the right half, so with a
    // screen rectangle starting at 512 and 512 wide, a clip x / w of 0 has to land on pixel 768.
    // The last row gives edges that fall between pixels, such as 0.1 * 301 = 30.1.
    const Case cases[] = {
        {{0, 0, 1024, 768}, {0, 0, 1, 1}, false},
        {{0, 0, 1024, 768}, {0.5f, 0, 0.5f, 1}, false},
        {{0, 0, 640, 480}, {0.25f, 0.1f, 0.5f, 0.7f}, true},
        {{0, 0, 301, 97}, {0.1f, 0.1f, 0.33f, 0.9f}, false},
    };
    // Turning about three axes at once fills the rotation part of the matrix, so a swapped row or
    // sign shows up in the results.
    transform->SetPositionAndRotation(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0.2f, 0.5f, 0.1f)));
    // The first two points lie behind the camera: the first is (-1, -2, -8) away from it while it
    // looks mostly along +z. Conversion still has to succeed for them, with a negative depth.
    const Vector3f points[] = {Vector3f(0, 0, -5), Vector3f(4, 1, -20), Vector3f(-3, 6, 10), Vector3f(2, 2, 2.5f)};
    for (const Case& c : cases)
    {
        GetRenderManager().SetWindowRect(c.window);
        camera->SetNormalizedViewportRect(c.viewport);
        camera->SetOrthographic(c.orthographic);
        // Read only after the setters above, since the window and the viewport decide the screen
        // rectangle and the aspect that goes into the projection.
        const Rectf screen = camera->GetScreenRect();
        const Reference reference(camera->GetWorldToClipMatrix());
        const Matrix4x4f cameraToWorld = camera->GetCameraToWorldMatrix();
        const Vector3f position = transform->GetPosition();
        // Camera space looks down -z, so the view direction in the world is the negated third
        // column of the camera-to-world matrix.
        const Vector3f forward = -Vector3f(cameraToWorld[8], cameraToWorld[9], cameraToWorld[10]);
        for (const Vector3f& p : points)
        {
            double clip[4];
            reference.Apply(p, clip);
            bool ok = false;
            const Vector3f s = camera->WorldToScreenPoint(p, &ok);
            ASSERT_TRUE(ok);
            // Maps x / w from -1..1 onto the screen rectangle: -1 gives its left edge, 0 its
            // middle and 1 its right edge.
            ExpectRelative(s.x, screen.x + (clip[0] / clip[3] + 1) * screen.width / 2, "x");
            ExpectRelative(s.y, screen.y + (clip[1] / clip[3] + 1) * screen.height / 2, "y");
            // The z of a screen point is the distance along the view axis in world units, not the
            // clip depth. ScreenToWorldPoint takes the same z to find its way back.
            ExpectRelative(s.z, Dot(p - position, forward), "depth");
            // And back.
            const Vector3f back = camera->ScreenToWorldPoint(s, &ok);
            ASSERT_TRUE(ok);
            // Looser than the forward check, as the way back adds the rounding of a second float
            // conversion. A coordinate of -20 may be off by 0.04.
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(back[axis], p[axis], 2e-3f * std::max(1.0f, std::fabs(p[axis])));
            const Vector3f viewport = camera->WorldToViewportPoint(p);
            // Viewport coordinates run from 0 to 1 across the camera's own rectangle, not across
            // the window, so its origin is subtracted before dividing.
            const Rectf pixels = camera->GetPixelRect(true);
            ExpectRelative(viewport.x, (s.x - pixels.x) / pixels.width, "viewport x");
        }
        // Orthographic rays run parallel to the view axis everywhere.
        if (c.orthographic)
        {
            // The viewport covers x 160 to 480 and y 48 to 384 of the 640 x 480 window, so these
            // three points lie outside it and must still give the same direction.
            for (const Vector3f& s : {Vector3f(0, 0, 0), Vector3f(300, 20, 0), Vector3f(17, 400, 0)})
            {
                const Ray ray = camera->ScreenPointToRay(s);
                EXPECT_NEAR(Dot(ray.direction, forward), 1.0f, 1e-5f);
            }
        }
    }
}

TEST_F(CameraMatrices, DegenerateInputsGiveDefinedResults)
{
    transform->SetPositionAndRotation(Vector3f(0, 0, 0), Quaternionf::Identity());
    // A point in the camera's own plane has w = 0.
    bool ok = true;
    // ok starts out true, so a conversion that fails without writing the flag is caught as well.
    const Vector3f s = camera->WorldToScreenPoint(Vector3f(3, 1, 0), &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(s, Vector3f(0, 0, 0));

    // A row is valid when its viewport covers part of the 0..1 area and far lies beyond near. A
    // viewport starting at x = 1, or one from -0.5 to 0, has nothing on screen. Perspective also
    // needs near above 0 and a field of view other than 0; orthographic ignores both, as the row
    // with near -1 and field of view 0 shows, but needs a size other than 0.
    struct Validity
    {
        Rectf viewport;
        float nearPlane, farPlane, fov;
        bool orthographic;
        float size;
        bool valid;
    } rows[] = {
        {{0, 0, 1, 1}, 0.3f, 1000, 60, false, 5, true},     {{0, 0, 0, 1}, 0.3f, 1000, 60, false, 5, false},
        {{1, 0, 0.5f, 1}, 0.3f, 1000, 60, false, 5, false}, {{-0.5f, 0, 0.5f, 1}, 0.3f, 1000, 60, false, 5, false},
        {{0, 0, 1, 1}, 5, 5, 60, false, 5, false},          {{0, 0, 1, 1}, 0, 10, 60, false, 5, false},
        {{0, 0, 1, 1}, 0.3f, 10, 0, false, 5, false},       {{0, 0, 1, 1}, -1, 10, 0, true, 5, true},
        {{0, 0, 1, 1}, -1, 10, 60, true, 0, false},
    };
    // The camera keeps its values from row to row, so each row sets them all. CheckConsistency is
    // left out on purpose: it moves a far plane that is not beyond near to just past it, which
    // would hide the row with both at 5.
    for (const Validity& row : rows)
    {
        camera->SetNormalizedViewportRect(row.viewport);
        camera->SetNear(row.nearPlane);
        camera->SetFar(row.farPlane);
        camera->SetFieldOfView(row.fov);
        camera->SetOrthographic(row.orthographic);
        camera->SetOrthographicSize(row.size);
        EXPECT_EQ(camera->IsValidToRender(), row.valid) << row.viewport.x << " " << row.nearPlane;
    }
}

TEST_F(CameraMatrices, LazyMatricesFollowTheirDirtyFlags)
{
    transform->SetPositionAndRotation(Vector3f(0, 0, 5), Quaternionf::Identity());
    // This first read matters: it makes the camera build its matrix, so the read after the move
    // shows whether the old one was dropped. With the camera at z = 5, the world origin gets the
    // camera-space z of -(0 - 5) = 5.
    const Matrix4x4f before = camera->GetWorldToCameraMatrix();
    EXPECT_FLOAT_EQ(before.Get(2, 3), 5.0f);  // looks down -z: z flipped
    transform->SetPosition(Vector3f(0, 0, 7));
    EXPECT_FLOAT_EQ(camera->GetWorldToCameraMatrix().Get(2, 3), 7.0f);

    // Explicit matrices survive field and transform changes until reset.
    Matrix4x4f view;
    view.SetTranslate(Vector3f(1, 2, 3));
    camera->SetWorldToCameraMatrix(view);
    transform->SetPosition(Vector3f(9, 9, 9));
    // Compares all 64 bytes, 16 floats, since a matrix given explicitly must come back bit for bit
    // and not be rebuilt from the transform.
    EXPECT_EQ(0, std::memcmp(camera->GetWorldToCameraMatrix().GetPtr(), view.GetPtr(), 64));
    Matrix4x4f projection;
    projection.SetOrtho(-1, 1, -1, 1, 0.5f, 20);
    camera->SetProjectionMatrix(projection);
    // Both setters would normally change the projection. Here they may only change the stored
    // fields, which come into effect at the reset below.
    camera->SetFieldOfView(10);
    camera->SetNear(2);
    Matrix4x4f product;
    // The projection goes on the left: a point meets the view first and then the projection.
    MultiplyMatrices4x4(projection, view, product);
    EXPECT_TRUE(CompareApproximately(camera->GetWorldToClipMatrix(), product, 1e-6f));
    // An explicit projection without skew implies its own clip planes.
    EXPECT_NEAR(camera->GetProjectionNear(), 0.5f, 1e-5f);
    // For these bounds the depth row has the scale 2 / 19.5 and the offset 20.5 / 19.5, signs
    // aside, which is enough to recover both planes: (20.5 - 19.5) / 2 = 0.5 and (20.5 + 19.5) / 2
    // = 20.
    EXPECT_NEAR(camera->GetProjectionFar(), 20.0f, 1e-4f);
    camera->ResetWorldToCameraMatrix();
    camera->ResetProjectionMatrix();
    // After the resets the values set in the meantime count: the position of 9 and the near plane
    // of 2.
    EXPECT_FLOAT_EQ(camera->GetWorldToCameraMatrix().Get(2, 3), 9.0f);
    EXPECT_FLOAT_EQ(camera->GetProjectionNear(), 2.0f);
}

TEST_F(CameraMatrices, ProjectionForAnotherNearPlane)
{
    camera->SetNear(1);
    camera->SetFar(100);
    Matrix4x4f offCentre;
    // An off-centre frustum whose vertical bounds run the other way round, 2 before -2, so neither
    // symmetry nor orientation may be assumed when the near plane moves.
    offCentre.SetFrustum(-1, 3, 2, -2, 1, 100);
    camera->SetProjectionMatrix(offCentre);
    const Matrix4x4f moved = camera->GetProjectionForNearPlane(2);
    Matrix4x4f expected;
    // The side planes pass through the eye, so their bounds grow with the near distance: from 1 to
    // 2, -1 and 3 become -2 and 6, and 2 and -2 become 4 and -4. The far plane stays at 100.
    expected.SetFrustum(-2, 6, 4, -4, 2, 100);
    EXPECT_TRUE(CompareApproximately(moved, expected, 1e-5f));
    camera->ResetProjectionMatrix();
    // Without an explicit matrix the projection comes from the fields again; 60 is the field of
    // view a new camera starts with.
    expected.SetPerspective(60, camera->GetAspect(), 2, 100);
    EXPECT_TRUE(CompareApproximately(camera->GetProjectionForNearPlane(2), expected, 1e-6f));
}

TEST_F(CameraMatrices, StoredFormRoundTripsInBothByteOrders)
{
    // The values differ from field to field where they can, so two fields read in the wrong order
    // do not pass unnoticed.
    camera->SetClearFlags(2);
    camera->SetBackgroundColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    camera->SetNormalizedViewportRect({0.1f, 0.2f, 0.3f, 0.4f});
    camera->SetNear(0.5f);
    camera->SetFar(250);
    camera->SetFieldOfView(45);
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(7);
    camera->SetDepth(-3);
    camera->SetCullingMask(0x1234);
    camera->SetRenderingPath(1);
    camera->SetTargetDisplay(0);
    camera->SetHDR(true);
    camera->SetOcclusionCulling(false);
    camera->SetStereoConvergence(12);
    camera->SetStereoSeparation(0.05f);
    const std::vector<uint8_t> bytes = WriteStoredObject(*camera);
    // Component reference 12, enabled 4, then the camera's 96.
    ASSERT_EQ(bytes.size(), 112u);

    // Builds the same object as a machine of the other byte order would store it, by turning round
    // each four-byte value at its offset. The words at 12, 64 and 100 are left alone, which fits
    // flags kept in single bytes, as these have no byte order.
    std::vector<uint8_t> swapped =
        SwapWordsAt(bytes, {0, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60, 68, 72, 76, 80, 84, 96, 104, 108});
    // Bytes 4 to 11 and 88 to 95 each hold one eight-byte value. Turning them round as two words
    // would leave the halves in the wrong places.
    std::reverse(swapped.begin() + 4, swapped.begin() + 12);
    std::reverse(swapped.begin() + 88, swapped.begin() + 96);
    for (int kind = 0; kind < 2; ++kind)
    {
        // Reads into a new camera each time, since the fixture's camera already has the expected
        // values and would pass even if nothing were read.
        Camera* read = MakeLiveObject<Camera>();
        if (kind == 0)
            ReadStoredObject<StreamReadTransfer>(*read, bytes);
        else
            ReadStoredObject<SwappedReadTransfer>(*read, swapped);
        EXPECT_EQ(read->GetClearFlags(), 2u);
        // Exact equality is right here: the float is stored and loaded as bits, without
        // arithmetic.
        EXPECT_EQ(read->GetBackgroundColor().b, 0.3f);
        EXPECT_EQ(read->GetNormalizedViewportRect(), (Rectf{0.1f, 0.2f, 0.3f, 0.4f}));
        EXPECT_EQ(read->GetNear(), 0.5f);
        EXPECT_EQ(read->GetFar(), 250.0f);
        EXPECT_EQ(read->GetFieldOfView(), 45.0f);
        EXPECT_TRUE(read->GetOrthographic());
        EXPECT_EQ(read->GetOrthographicSize(), 7.0f);
        EXPECT_EQ(read->GetDepth(), -3.0f);
        EXPECT_EQ(read->GetCullingMask(), 0x1234u);
        EXPECT_EQ(read->GetRenderingPath(), 1);
        EXPECT_TRUE(read->GetHDR());
        EXPECT_FALSE(read->GetOcclusionCulling());
        EXPECT_EQ(read->GetStereoConvergence(), 12.0f);
        EXPECT_EQ(read->GetStereoSeparation(), 0.05f);
        DestroySingleObject(read);
    }
}

TEST_F(CameraMatrices, LoadClampsAndOldDataUpgrades)
{
    // Near is settled before far. In perspective 0.001 rises to 0.01, and far then has to be at
    // least 0.01 beyond that, so 0.005 becomes 0.02 and not 0.011. An orthographic near of -5 is
    // kept and far moves to -4.99. The path is held to -1..3: 7 becomes 3 and -4 becomes -1.
    struct Clamp
    {
        bool orthographic;
        float nearPlane, farPlane;
        int path;
        float expectedNear, expectedFar;
        int expectedPath;
    } clamps[] = {
        {false, 0.001f, 0.005f, 7, 0.01f, 0.02f, 3},
        {false, 0.3f, 1000, -4, 0.3f, 1000, -1},
        {true, -5, -5, 0, -5, -4.99f, 0},
        {false, 1, 0.5f, 2, 1, 1.01f, 2},
    };
    for (const Clamp& c : clamps)
    {
        camera->SetOrthographic(c.orthographic);
        camera->SetNear(c.nearPlane);
        camera->SetFar(c.farPlane);
        camera->SetRenderingPath(c.path);
        camera->CheckConsistency();
        EXPECT_FLOAT_EQ(camera->GetNear(), c.expectedNear);
        EXPECT_FLOAT_EQ(camera->GetFar(), c.expectedFar);
        EXPECT_EQ(camera->GetRenderingPath(), c.expectedPath);
    }

    // Old data: the orthographic flag under its old name and a 16-layer mask.
    camera->SetOrthographic(true);
    // A version 1 mask of 0x0020 gains the upper sixteen layers, 0x0020 | 0xFFFF0000 = 0xFFFF0020.
    // The lowest five layers alone, 0x001F, load unchanged, and so does 0x0020 when stored as
    // version 2.
    struct Mask
    {
        int version;
        uint32_t stored, loaded;
    } masks[] = {{1, 0x0020, 0xFFFF0020u}, {1, 0x001F, 0x001F}, {2, 0x0020, 0x0020}};
    for (const Mask& m : masks)
    {
        camera->SetCullingMask(m.stored);
        const std::vector<uint8_t> bytes = WriteStoredObject(*camera);
        TypeTree tree;
        // The bytes are written in the current layout; only the type tree that describes them is
        // altered below. The reader goes by that tree, so this is enough to pass them off as old
        // data.
        GenerateTypeTree(*camera, tree, 0);
        for (uint32_t i = 0; i < tree.GetNodeCount(); ++i)
        {
            TypeTreeIterator node(&tree, i);
            if (std::strcmp(node.GetFieldName(), "orthographic") == 0)
                tree.SetFieldName(node, "is ortho graphic");
            if (std::strcmp(node.GetFieldName(), "m_CullingMask") == 0)
                tree.GetNode(node).m_Version = m.version;
        }
        Camera* read = MakeLiveObject<Camera>();
        SerializeTestBytes source(bytes, 8);
        SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
        // The reader must be attached to the bytes before the transfer starts and ended after it.
        // source is declared before transfer, so the bytes outlive their reader.
        transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
        read->VirtualTransferSafeRead(transfer);
        transfer.GetCachedReader().End();
        EXPECT_TRUE(read->GetOrthographic());
        EXPECT_EQ(read->GetCullingMask(), m.loaded) << m.version << " " << m.stored;
        DestroySingleObject(read);
    }
}

TEST_F(CameraMatrices, TargetTextureMovesTheCameraToTheOffscreenList)
{
    RenderTargetTestDevice device;
    ScopedTextureDevice scope(device);
    SetRenderTextureCaps(GetGraphicsCaps());
    // Declared last and so destroyed first, while the device and its scope still exist.
    MadeTextureObjects made;
    RenderTexture* texture = made.Make<RenderTexture>();
    texture->OnAfterLoad(0);
    texture->SetWidth(256);
    texture->SetHeight(128);
    RenderManager& manager = GetRenderManager();
    // The manager's lists hold instance IDs rather than pointers, so the camera is looked up by
    // its ID.
    const int32_t id = camera->GetInstanceID();
    auto listed = [id](const std::vector<int32_t>& list)
    { return std::find(list.begin(), list.end(), id) != list.end(); };
    ASSERT_TRUE(listed(manager.GetOnscreenCameras()));
    camera->SetNormalizedViewportRect({0.5f, 0, 0.5f, 1});
    camera->SetTargetTexture(texture);
    EXPECT_TRUE(listed(manager.GetOffscreenCameras()));
    EXPECT_FALSE(listed(manager.GetOnscreenCameras()));
    // Half of the 256 x 128 texture, not of the window: x and width are 0.5 * 256 = 128, which
    // makes the area square and its aspect 1.
    EXPECT_EQ(camera->GetPixelRect(false), (Rectf{128, 0, 128, 128}));
    EXPECT_FLOAT_EQ(camera->GetAspect(), 1.0f);
    camera->SetPixelRect({0, 0, 64, 32});
    // The way back divides by the texture's size: 64 / 256 and 32 / 128 are both 0.25.
    EXPECT_EQ(camera->GetNormalizedViewportRect(), (Rectf{0, 0, 0.25f, 0.25f}));
    // A target without a size gives an empty viewport, never a division by it.
    texture->SetHeight(0);
    camera->SetPixelRect({0, 0, 64, 32});
    // The width of 256 could still be divided by, yet one missing dimension empties the whole
    // rectangle.
    EXPECT_EQ(camera->GetNormalizedViewportRect(), (Rectf{0, 0, 0, 0}));
    camera->SetTargetTexture(nullptr);
    EXPECT_TRUE(listed(manager.GetOnscreenCameras()));
    EXPECT_FALSE(listed(manager.GetOffscreenCameras()));

    // A camera going away releases its target's device resources.
    texture->SetHeight(128);
    ASSERT_TRUE(texture->Create());
    // A second camera is used because the fixture's camera has to last until TearDown; it gave up
    // the texture above, so this one alone has it as target.
    Camera* owner = MakeLiveObject<Camera>();
    owner->SetTargetTexture(texture);
    DestroySingleObject(owner);
    // Only the device side is gone. The texture object itself is still there to be asked.
    EXPECT_FALSE(texture->IsCreated());
}

TEST(CameraUtility, RoundingRectanglesToPixels)
{
    // Both edges are rounded, half upwards, and the size is their difference. For x = 0.49 and
    // width 10.02 the edges 0.49 and 10.51 become 0 and 11, so the width is 11; for y = 1.5 and
    // height 0.2 both edges become 2 and the height is 0. Edges are held to one billion either
    // way, so the largest size is two billion, still below the int limit of 2147483647. NaN counts
    // as 0.
    struct Case
    {
        Rectf rect;
        int expected[4];
    } cases[] = {
        {{0.5f, 0.5f, 10, 10}, {1, 1, 10, 10}},
        {{-0.7f, 0, 1, 1}, {-1, 0, 1, 1}},
        {{0.49f, 1.5f, 10.02f, 0.2f}, {0, 2, 11, 0}},
        {{-5, -5, 2, 2}, {-5, -5, 5, 5}},  // the far edge below zero truncates to 0
        {{0, 0, 1024, 768}, {0, 0, 1024, 768}},
        // Stored rectangles far outside any screen, or NaN, stay within int.
        {{2.0e31f, 0, 1, 1}, {1000000000, 0, 0, 1}},
        {{-2.0e31f, 0, 4.0e31f, 1}, {-1000000000, 0, 2000000000, 1}},
        {{std::nanf(""), 0, 1, 1}, {0, 0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        int out[4];
        RoundToPixelRect(c.rect, out);
        EXPECT_EQ(std::vector<int>(out, out + 4), std::vector<int>(c.expected, c.expected + 4)) << c.rect.x;
    }
}

TEST(CameraUtility, FrustumPlanesOfPerspectiveOrthographicAndObliqueMatrices)
{
    Matrix4x4f identity;
    // An identity projection leaves the clip cube itself, from -1 to 1 on each axis, so the planes
    // can be written down by hand.
    identity.SetIdentity();
    Plane planes[6];
    ExtractProjectionPlanes(identity, planes);
    // Normals point inwards: the first plane keeps points with x + 1 >= 0. The order is left,
    // right, bottom, top, near, far. The normals already have length 1, so exact comparison works.
    const Plane expected[6] = {{Vector3f(1, 0, 0), 1},  {Vector3f(-1, 0, 0), 1}, {Vector3f(0, 1, 0), 1},
                               {Vector3f(0, -1, 0), 1}, {Vector3f(0, 0, 1), 1},  {Vector3f(0, 0, -1), 1}};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(planes[i].normal, expected[i].normal) << i;
        EXPECT_EQ(planes[i].d, expected[i].d) << i;
    }

    // Every frustum corner lies on three planes and inside the other three.
    Matrix4x4f perspective, ortho, view, viewProjection;
    perspective.SetPerspective(60, 1.5f, 0.3f, 100);
    ortho.SetOrtho(-4, 4, -3, 3, 1, 50);
    view.SetTRInverse(Vector3f(3, -2, 7), EulerToQuaternion(Vector3f(0.4f, 1.1f, -0.3f)));
    MultiplyMatrices4x4(perspective, view, viewProjection);
    // The first two matrices give planes in camera space; the third includes a turned and moved
    // view and gives them in world space.
    for (const Matrix4x4f* m : {&perspective, &ortho, &viewProjection})
    {
        SCOPED_TRACE(m == &perspective ? "perspective" : m == &ortho ? "orthographic" : "view-projection");
        ExtractProjectionPlanes(*m, planes);
        Matrix4x4f inverse;
        ASSERT_TRUE(InvertMatrix4x4Full(*m, inverse));
        // The corners are those of the clip cube taken back through the inverse, so they do not
        // depend on the plane code being checked.
        Vector3f corners[8];
        GetFrustumCorners(inverse, corners);
        for (const Vector3f& corner : corners)
        {
            int onPlane = 0;
            for (const Plane& plane : planes)
            {
                const float distance = plane.GetDistanceToPoint(corner);
                // The tolerance grows with the distance from the origin, as float error does: a
                // far corner of the perspective frustum is about 144 away and may be off by about
                // 0.14.
                EXPECT_GT(distance, -1e-3f * std::max(1.0f, Magnitude(corner)));
                onPlane += std::fabs(distance) < 1e-3f * std::max(1.0f, Magnitude(corner)) ? 1 : 0;
            }
            // One plane from each pair meets at a corner: left or right, bottom or top, near or
            // far.
            EXPECT_EQ(onPlane, 3);
        }
        EXPECT_NEAR(Magnitude(planes[kPlaneFrustumNear].normal), 1.0f, 1e-6f);
    }

    // An oblique near plane (the clip row replaced so that near is a chosen
    // camera-space plane) comes back as that plane, normalised.
    const double clipPlane[4] = {0.2, 0.0, -1.0, -1.0};
    Matrix4x4f inverse;
    ASSERT_TRUE(InvertMatrix4x4Full(perspective, inverse));
    // A point on the far side of the clip cube, on the side the plane leans to: its x has the sign
    // of 0.2, and its y is 0 like the plane's. The inverse takes it to camera space as q.
    const double corner[4] = {1, 0, 1, 1};
    double q[4];
    for (int r = 0; r < 4; ++r)
        q[r] = inverse.Get(r, 0) * corner[0] + inverse.Get(r, 1) * corner[1] + inverse.Get(r, 2) * corner[2] +
               inverse.Get(r, 3) * corner[3];
    // The near plane is the sum of rows 2 and 3, so making row 2 the scaled plane minus row 3
    // leaves just the scaled plane. The far plane is row 3 minus row 2. At q row 3 gives 1, so
    // this scale makes it 2 - 2 = 0, and the far plane passes through q.
    const double scale = 2.0 / (clipPlane[0] * q[0] + clipPlane[1] * q[1] + clipPlane[2] * q[2] + clipPlane[3] * q[3]);
    Matrix4x4f oblique = perspective;
    for (int c = 0; c < 4; ++c)
        oblique.Get(2, c) = float(clipPlane[c] * scale - perspective.Get(3, c));
    ExtractProjectionPlanes(oblique, planes);
    // The y part is 0 and left out. The length is sqrt(0.04 + 1), about 1.02, so the near normal
    // comes out at about (0.196, 0, -0.981) and d at -0.981.
    const double length = std::sqrt(clipPlane[0] * clipPlane[0] + clipPlane[2] * clipPlane[2]);
    const Plane& nearPlane = planes[kPlaneFrustumNear];
    EXPECT_NEAR(nearPlane.normal.x, clipPlane[0] / length, 1e-5);
    EXPECT_NEAR(nearPlane.normal.z, clipPlane[2] / length, 1e-5);
    EXPECT_NEAR(nearPlane.d, clipPlane[3] / length, 1e-5);
    // The side planes do not change.
    Plane straight[6];
    ExtractProjectionPlanes(perspective, straight);
    // The left plane is made of rows 0 and 3, which the oblique matrix shares with the straight
    // one, so exact equality holds.
    EXPECT_EQ(planes[kPlaneFrustumLeft].normal, straight[kPlaneFrustumLeft].normal);
}

namespace
{
// Gives a fixed screen size, so the flipped rectangles further down can be worked out by hand.
class FlatScreen final : public IScreenSize
{
public:
    void GetScreenSize(int& width, int& height) override
    {
        width = 1024;
        height = 768;
    }
};
}  // namespace

TEST(CameraUtility, SavedMatricesAndFlippedRects)
{
    RecordingGfxDevice device;
    Matrix4x4f world, view, projection;
    world.SetTranslate(Vector3f(1, 0, 0));
    view.SetTranslate(Vector3f(0, 2, 0));
    projection.SetOrtho(-1, 1, -1, 1, 0.1f, 10);
    device.SetWorldMatrix(world.GetPtr());
    device.SetViewMatrix(view.GetPtr());
    device.SetProjectionMatrix(projection.GetPtr());
    {
        // Takes the matrices now and restores them when the block ends, so everything that changes
        // them has to stay inside the block.
        SavedDeviceMatrices saved(device);
        Matrix4x4f other;
        other.SetScale(Vector3f(3, 3, 3));
        device.SetWorldMatrix(other.GetPtr());
        device.SetViewMatrix(other.GetPtr());
        SetupPixelOrthoProjection({0, 0, 640, 480}, device, true, false);
        // The view was scaled by 3 just before, so a 1 here shows that the pixel set-up replaced
        // it.
        EXPECT_EQ(device.GetViewMatrix()[0], 1.0f);
    }
    EXPECT_EQ(0, std::memcmp(device.GetWorldMatrix(), world.GetPtr(), 64));
    EXPECT_EQ(0, std::memcmp(device.GetViewMatrix(), view.GetPtr(), 64));
    EXPECT_EQ(0, std::memcmp(device.GetProjectionMatrix(), projection.GetPtr(), 64));
    // The device's planes follow the restored projection x view: x in -1..1.
    EXPECT_NEAR(GetDeviceFrustumPlanes()[kPlaneFrustumLeft].d, 1.0f, 1e-6f);
    // The view adds 2 to y, so y + 2 >= -1 gives y + 3 >= 0 and a d of 3. The world matrix takes
    // no part: its shift of 1 in x would have made the left d 2.
    EXPECT_NEAR(GetDeviceFrustumPlanes()[kPlaneFrustumBottom].d, 3.0f, 1e-6f);

    // Starts at 1, so the zeros must have been written by the call.
    float x = 1, y = 1;
    GetHalfTexelOffset(device, x, y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);

    FlatScreen screen;
    ScopedModuleInterface<IScreenSize> scoped(&screen);
    int rect[4] = {0, 0, 100, 100};
    FlipRectForRenderTarget(device, rect);
    EXPECT_EQ(std::vector<int>(rect, rect + 4), (std::vector<int>{0, 0, 100, 100}));
    device.SetInvertProjectionMatrix(true);
    FlipRectForRenderTarget(device, rect);
    // y is counted from the other edge of the 768-high screen: 768 - (0 + 100) = 668. x and the
    // size stay.
    EXPECT_EQ(std::vector<int>(rect, rect + 4), (std::vector<int>{0, 668, 100, 100}));
    // Past the top edge: clipped to the screen.
    int high[4] = {10, 750, 50, 40};
    FlipRectForRenderTarget(device, high);
    // The rectangle reaches up to 750 + 40 = 790, so its flipped y is 768 - 790 = -22. The 22 rows
    // outside are cut off: y becomes 0 and the height 18.
    EXPECT_EQ(std::vector<int>(high, high + 4), (std::vector<int>{10, 0, 50, 18}));
    int dummy = 0;
    // Any non-null pointer will do to stand for an active texture. The projection is still
    // inverted, so the texture alone must prevent the flip.
    device.m_ActiveRenderTexture = &dummy;
    int unchanged[4] = {0, 0, 100, 100};
    FlipRectForRenderTarget(device, unchanged);
    EXPECT_EQ(unchanged[1], 0);
    // dummy goes out of scope before device does, so the pointer to it is cleared first.
    device.m_ActiveRenderTexture = nullptr;
}
