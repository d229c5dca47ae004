/*
 * Checks how a camera turns its normalized viewport into pixels, aspect and projection, and how
 * the render manager orders cameras by depth. The tests share the global render manager, so the
 * fixture saves its window rectangle and restores it afterwards. Cameras come from one helper that
 * records them for teardown but does not list them; a test that needs ordering adds them itself.
 * Order is compared as whole lists of instance IDs, so a camera left over from elsewhere would
 * fail it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"

namespace
{
class CameraViewport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureEngineClassesInitialized();
        m_SavedWindow = GetRenderManager().GetWindowRect();
    }
    void TearDown() override
    {
        for (Camera* camera : m_Cameras)
        {
            // Removal comes before destruction so that the manager is not left listing a dead
            // camera. It also runs for cameras that were never added or are already removed.
            GetRenderManager().RemoveCamera(camera);
            DestroySingleObject(camera);
        }
        GetRenderManager().SetWindowRect(m_SavedWindow);
    }
    Camera* Make(float depth)
    {
        Camera* camera = MakeLiveObject<Camera>();
        camera->SetDepth(depth);
        m_Cameras.push_back(camera);
        return camera;
    }
    std::vector<int32_t> Ids(std::initializer_list<Camera*> cameras)
    {
        std::vector<int32_t> ids;
        for (Camera* camera : cameras)
            ids.push_back(camera->GetInstanceID());
        return ids;
    }

    Rectf m_SavedWindow{};
    std::vector<Camera*> m_Cameras;
};

TEST_F(CameraViewport, PixelRectsAreClippedToTheWindowAndSetTheImplicitAspect)
{
    struct Case
    {
        Rectf window, viewport;
        bool windowRelative;
        Rectf pixels;
    };
    // Second row: x runs from -256 to 256 and is cut at the window's left edge, leaving width 256.
    // Last row: x starts at 200, past the right edge at 100, so the width becomes 0 while x stays
    // 200. The window-relative row drops the window's 10, 20 origin.
    const Case cases[] = {
        {{0, 0, 1024, 768}, {0.5f, 0, 0.5f, 1}, false, {512, 0, 512, 768}},
        {{0, 0, 1024, 768}, {-0.25f, 0.5f, 0.5f, 1}, false, {0, 384, 256, 384}},
        {{10, 20, 100, 50}, {0, 0, 1, 1}, false, {10, 20, 100, 50}},
        {{10, 20, 100, 50}, {0, 0, 1, 1}, true, {0, 0, 100, 50}},
        {{0, 0, 100, 50}, {2, 0, 1, 1}, false, {200, 0, 0, 50}},
    };
    Camera* camera = Make(0);
    for (const Case& test : cases)
    {
        GetRenderManager().SetWindowRect(test.window);
        camera->SetNormalizedViewportRect(test.viewport);
        EXPECT_EQ(camera->GetPixelRect(test.windowRelative), test.pixels) << test.viewport.x;
    }
    GetRenderManager().SetWindowRect({0, 0, 1024, 768});
    camera->SetNormalizedViewportRect({0.5f, 0, 0.5f, 1});
    EXPECT_FLOAT_EQ(camera->GetAspect(), 512.0f / 768.0f);
    // An explicit aspect is kept until reset.
    camera->SetAspect(2.0f);
    camera->SetNormalizedViewportRect({0, 0, 1, 1});
    EXPECT_FLOAT_EQ(camera->GetAspect(), 2.0f);
    camera->ResetAspect();
    EXPECT_FLOAT_EQ(camera->GetAspect(), 1024.0f / 768.0f);
}

TEST_F(CameraViewport, ExplicitProjectionStaysUntilReset)
{
    Camera* camera = Make(0);
    const Matrix4x4f implicit = camera->GetProjectionMatrix();
    Matrix4x4f explicitMatrix;
    explicitMatrix.SetIdentity();
    explicitMatrix[8] = 0.25f;
    camera->SetProjectionMatrix(explicitMatrix);
    // Set while the explicit matrix is in force: the matrix must not change, but the value must be
    // remembered for the reset.
    camera->SetFieldOfView(90.0f);
    EXPECT_EQ(0, std::memcmp(camera->GetProjectionMatrix().GetPtr(), explicitMatrix.GetPtr(), 64));
    camera->ResetProjectionMatrix();
    EXPECT_TRUE(camera->IsProjectionImplicit());
    // Element 5 is the vertical scale, the cotangent of half the angle: about 1.73 at 60 degrees,
    // 1 at 90.
    EXPECT_NE(camera->GetProjectionMatrix()[5], implicit[5]);  // the new field of view
    camera->SetFieldOfView(60.0f);
    EXPECT_EQ(0, std::memcmp(camera->GetProjectionMatrix().GetPtr(), implicit.GetPtr(), 64));
}

TEST_F(CameraViewport, RenderManagerOrdersByDepthThenByAddition)
{
    RenderManager& manager = GetRenderManager();
    Camera* first = Make(0);
    Camera* second = Make(0);
    Camera* early = Make(-1);
    for (Camera* camera : {first, second, early})
        manager.AddCamera(camera);
    EXPECT_EQ(manager.GetOnscreenCameras(), Ids({early, first, second}));
    // A new depth counts only once the camera joins again.
    first->SetDepth(5);
    EXPECT_EQ(manager.GetOnscreenCameras(), Ids({early, first, second}));
    // Adding a listed camera again moves it instead of listing it twice.
    manager.AddCamera(first);
    EXPECT_EQ(manager.GetOnscreenCameras(), Ids({early, second, first}));

    // The current camera falls back to the first one left when it goes.
    manager.SetCurrentCamera(second);
    manager.RemoveCamera(second);
    EXPECT_EQ(manager.GetCurrentCamera(), early);
    EXPECT_EQ(manager.GetOnscreenCameras(), Ids({early, first}));

    // Null is kept as given, with no fallback although two cameras are still listed.
    manager.SetCurrentCamera(nullptr);
    EXPECT_EQ(manager.GetCurrentCamera(), nullptr);
}

TEST_F(CameraViewport, RenderManagerPlacesANewCameraBeforeTheFirstDeeperOneEvenOutOfOrder)
{
    struct Row
    {
        const char* what;
        float changedDepth;  // of the middle camera, after all three joined
        float newDepth;
        // Index in the list before insertion; 3 means the end. With the middle camera moved to 5,
        // the list reads 0, 5, 2, and a new depth of 3 stops at index 1, though the last camera is
        // shallower. Not a number compares false with every depth, so it goes to the end.
        int newPosition;
    };
    // Listed at depths 0, 1 and 2.
    const Row rows[] = {
        {"in order, deepest so far", 1, 3, 3},      {"in order, ties with the last", 1, 2, 3},
        {"in order, between", 1, 0.5f, 1},          {"middle moved deeper than the new one", 5, 3, 1},
        {"middle moved, new one deepest", 5, 6, 3}, {"not a number", 1, std::nanf(""), 3},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        RenderManager& manager = GetRenderManager();
        Camera* a = Make(0);
        Camera* b = Make(1);
        Camera* c = Make(2);
        for (Camera* camera : {a, b, c})
            manager.AddCamera(camera);
        b->SetDepth(row.changedDepth);
        Camera* added = Make(row.newDepth);
        manager.AddCamera(added);
        std::vector<int32_t> expected = Ids({a, b, c});
        expected.insert(expected.begin() + row.newPosition, added->GetInstanceID());
        EXPECT_EQ(manager.GetOnscreenCameras(), expected);
        // Once a camera that is not a number is listed, nothing is appended unchecked.
        Camera* shallow = Make(-1);
        manager.AddCamera(shallow);
        EXPECT_EQ(manager.GetOnscreenCameras().front(), shallow->GetInstanceID());
        // The next row expects an empty list; the objects themselves live until teardown.
        for (Camera* camera : {a, b, c, added, shallow})
            manager.RemoveCamera(camera);
    }
}
}  // namespace
