/*
 * Checks how flare visibility moves between 0 and 1 for each camera as time passes, by driving the
 * shared flare manager without drawing anything. The fixture sets a fixed window, builds two
 * cameras and registers the first; a test then adds flares, calls UpdateVisibility with a chosen
 * time step and compares GetVisibility with a value worked out by hand. The flare manager and the
 * window rectangle outlive a test, so what a test adds or changes there is undone in TearDown. One
 * test swaps in a recording raycast to decide whether rays are blocked and to inspect them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Geometry/RaycastHit.h"
#include "Runtime/Renderers/FlareManager.h"
#include "Runtime/Startup/IRaycast.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// Reports a hit for every ray while blocking is set, and keeps the last ray.
class RecordingRaycast final : public IRaycast
{
public:
    size_t BatchIntersect(const CollisionSegment*, size_t, SegmentHit*, uint32_t, bool) override { return 0; }
    // The RaycastHit is left unfilled, so a caller can rely on nothing but the returned flag here.
    bool Raycast(const Vector3f& origin, const Vector3f& direction, uint32_t layerMask, RaycastHit&,
                 float distance) override
    {
        ++rays;
        lastOrigin = origin;
        lastDirection = direction;
        lastMask = layerMask;
        lastDistance = distance;
        return blocking;
    }
    void RaycastAll(const Vector3f&, const Vector3f&, uint32_t, std::vector<RaycastHit>&, float) override {}
    Vantu::GameObject* GetHitTarget(Collider*) override { return nullptr; }

    bool blocking = false;
    int rays = 0;
    Vector3f lastOrigin = Vector3f(0, 0, 0), lastDirection = Vector3f(0, 0, 0);
    uint32_t lastMask = 0;
    float lastDistance = 0.0f;
};

// Two cameras at the origin looking along +z and the flare slots a test
// takes, all given back afterwards.
class RenderersFlareVisibility : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureEngineClassesInitialized();
        m_SavedWindow = GetRenderManager().GetWindowRect();
        // A 200 by 100 window gives an aspect ratio of 2, which the viewport edge test depends on
        // for its x positions.
        GetRenderManager().SetWindowRect(Rectf{0, 0, 200, 100});
        for (Camera*& camera : cameras)
        {
            Vantu::GameObject* object = CreateGameObject("Eye", "Transform", "Camera", nullptr);
            // Instance IDs are kept instead of pointers, so TearDown can look each object up and
            // skip one that no longer exists.
            m_Objects.push_back(object->GetInstanceID());
            camera = static_cast<Camera*>(object->GetComponentExactClassID(ClassID(Camera)));
        }
        // The second camera stays unregistered, which lets tests see the -1 answer for an unknown
        // camera and add it themselves.
        flares.AddCamera(cameras[0]);
    }
    void TearDown() override
    {
        // Flares and cameras leave the manager before the camera objects are destroyed, so it is
        // not left with entries for dead cameras. RemoveCamera is called for both cameras,
        // including one that a test never added or has already removed.
        for (int handle : m_Handles)
            flares.DeleteFlare(handle);
        for (Camera* camera : cameras)
            flares.RemoveCamera(camera);
        for (int id : m_Objects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object);
        GetRenderManager().SetWindowRect(m_SavedWindow);
    }
    // Takes a slot and remembers it for TearDown. The 6 is the mask of ignored layers, seen again
    // as ~6u in the ray test. With the default fade speed of 2, a step of 0.25 seconds raises a
    // visible flare by 0.25 * 2 = 0.5.
    int Add(const Vector3f& position, bool directional = false, float fadeSpeed = 2.0f)
    {
        const int handle = flares.AddFlare();
        m_Handles.push_back(handle);
        flares.UpdateFlare(handle, 0, position, directional, ColorRGBAf(1, 1, 1, 1), 1, 6, 1.0f, fadeSpeed);
        return handle;
    }

    FlareManager& flares = FlareManager::Get();
    Camera* cameras[2] = {nullptr, nullptr};

private:
    std::vector<int> m_Handles;
    std::vector<int> m_Objects;
    Rectf m_SavedWindow{};
};

// Fading in takes 1 / fade speed seconds of rendering, fading out twice as long.
TEST_F(RenderersFlareVisibility, ASeenFlareFadesInAndAHiddenOneFadesOutAtHalfTheSpeed)
{
    const int handle = Add(Vector3f(0.0f, 0.0f, 10.0f));
    // A new flare starts at 0 for a registered camera, while -1 marks a camera the manager does
    // not know.
    EXPECT_EQ(flares.GetVisibility(*cameras[0], handle), 0.0f);
    EXPECT_EQ(flares.GetVisibility(*cameras[1], handle), -1.0f);
    // Each step adds 0.125 * 2 = 0.25, and the fifth value shows that the sum is held at 1.
    const float expected[] = {0.25f, 0.5f, 0.75f, 1.0f, 1.0f};
    for (float want : expected)
    {
        flares.UpdateVisibility(*cameras[0], 0.125f);
        EXPECT_FLOAT_EQ(flares.GetVisibility(*cameras[0], handle), want);
    }
    // Off screen to the side now.
    flares.UpdateFlare(handle, 0, Vector3f(-100.0f, 0.0f, 10.0f), false, ColorRGBAf(1, 1, 1, 1), 1, 6, 1.0f, 2.0f);
    // Fading out moves by half as much, 0.125 * 2 / 2 = 0.125 a step, starting from 1.
    const float fading[] = {0.875f, 0.75f, 0.625f};
    for (float want : fading)
    {
        flares.UpdateVisibility(*cameras[0], 0.125f);
        EXPECT_FLOAT_EQ(flares.GetVisibility(*cameras[0], handle), want);
    }
}

TEST_F(RenderersFlareVisibility, FlaresAtOrBeyondTheFarPlaneOrOffScreenStayHidden)
{
    cameras[0]->SetFar(50.0f);
    // In order: behind the far plane, exactly on it, too high, and too far to the side. The flare
    // at 49 added below is just inside, so it proves that the limit itself is what hides the first
    // two.
    const Vector3f positions[] = {Vector3f(0, 0, 60), Vector3f(0, 0, 50), Vector3f(0, 80, 10), Vector3f(40, 0, 10)};
    std::vector<int> handles;
    for (const Vector3f& position : positions)
        handles.push_back(Add(position));
    const int seen = Add(Vector3f(0, 0, 49));
    flares.UpdateVisibility(*cameras[0], 0.25f);
    for (int handle : handles)
        EXPECT_EQ(flares.GetVisibility(*cameras[0], handle), 0.0f) << handle;
    EXPECT_FLOAT_EQ(flares.GetVisibility(*cameras[0], seen), 0.5f);
}

// A viewport coordinate of exactly 0 or 1 is off screen: an orthographic
// camera puts the window's edges at exact values.
TEST_F(RenderersFlareVisibility, FlaresOnTheViewportEdgeAreOffScreen)
{
    cameras[0]->SetOrthographic(true);
    cameras[0]->SetOrthographicSize(5.0f);
    // Size 5 is half the view height, and the aspect ratio of 2 makes half the width 10. So x =
    // -10 maps to (-10 + 10) / 20 = 0 and y = 5 maps to (5 + 5) / 10 = 1.
    const Vector3f edges[] = {Vector3f(-10, 0, 10), Vector3f(10, 0, 10), Vector3f(0, -5, 10), Vector3f(0, 5, 10)};
    std::vector<int> handles;
    for (const Vector3f& position : edges)
        handles.push_back(Add(position));
    // Maps to about (0.005, 0.99), close to a corner but still within the view.
    const int inside = Add(Vector3f(-9.9f, 4.9f, 10));
    flares.UpdateVisibility(*cameras[0], 0.25f);
    for (size_t i = 0; i < handles.size(); ++i)
    {
        const Vector3f viewport = cameras[0]->WorldToViewportPoint(edges[i]);
        // Confirms that the projection really gives an exact 0 or 1; with a rounded value the
        // check below would not be testing the edge.
        ASSERT_TRUE(viewport.x == 0.0f || viewport.x == 1.0f || viewport.y == 0.0f || viewport.y == 1.0f) << i;
        EXPECT_EQ(flares.GetVisibility(*cameras[0], handles[i]), 0.0f) << i;
    }
    EXPECT_FLOAT_EQ(flares.GetVisibility(*cameras[0], inside), 0.5f);
}

// The ray runs from the camera towards the flare (against a directional
// flare's direction, 10000 long) on every layer the flare does not ignore.
TEST_F(RenderersFlareVisibility, ColliderHitsHideFlaresAlongTheirRay)
{
    // Declared before the scope object so that it is destroyed after it and outlives its use as
    // the raycast module.
    RecordingRaycast raycast;
    ScopedModuleInterface<IRaycast> scope(&raycast);
    const int point = Add(Vector3f(0.0f, 0.0f, 20.0f));
    flares.UpdateVisibility(*cameras[0], 0.25f);
    EXPECT_FLOAT_EQ(flares.GetVisibility(*cameras[0], point), 0.5f);
    EXPECT_FLOAT_EQ(raycast.lastDistance, 20.0f);
    EXPECT_FLOAT_EQ(raycast.lastDirection.z, 1.0f);
    EXPECT_EQ(raycast.lastMask, ~6u);
    raycast.blocking = true;
    flares.UpdateVisibility(*cameras[0], 0.25f);
    // The blocked ray turns the same step into a fade out: 0.5 - 0.25 * 2 / 2 = 0.25.
    EXPECT_FLOAT_EQ(flares.GetVisibility(*cameras[0], point), 0.25f);

    flares.DeleteFlare(point);
    raycast.blocking = false;
    // Reset so that the count below covers the directional flare's single update.
    raycast.rays = 0;
    // For a directional flare the position argument is read as a direction, so +z here gives a ray
    // towards -z. The slot held 0.25 when it was deleted, which makes the 0 below proof that reuse
    // clears it.
    const int directional = Add(Vector3f(0.0f, 0.0f, 1.0f), true);
    // The reused slot starts hidden again.
    EXPECT_EQ(directional, point);
    EXPECT_EQ(flares.GetVisibility(*cameras[0], directional), 0.0f);
    flares.UpdateVisibility(*cameras[0], 0.25f);
    EXPECT_EQ(raycast.rays, 1);
    EXPECT_FLOAT_EQ(raycast.lastDistance, 10000.0f);
    EXPECT_FLOAT_EQ(raycast.lastDirection.z, -1.0f);
    EXPECT_FLOAT_EQ(flares.GetVisibility(*cameras[0], directional), 0.5f);
}

TEST_F(RenderersFlareVisibility, EachCameraKeepsItsOwnValues)
{
    const int handle = Add(Vector3f(0.0f, 0.0f, 10.0f));
    // Added after the flare exists, so the manager has to give a late camera a value for flares
    // already present. Two steps then bring the first camera to 1, while one step brings this one
    // to 0.5.
    flares.AddCamera(cameras[1]);
    flares.UpdateVisibility(*cameras[0], 0.25f);
    flares.UpdateVisibility(*cameras[0], 0.25f);
    flares.UpdateVisibility(*cameras[1], 0.25f);
    EXPECT_FLOAT_EQ(flares.GetVisibility(*cameras[0], handle), 1.0f);
    EXPECT_FLOAT_EQ(flares.GetVisibility(*cameras[1], handle), 0.5f);
    flares.RemoveCamera(cameras[1]);
    EXPECT_EQ(flares.GetVisibility(*cameras[1], handle), -1.0f);
}
}  // namespace
