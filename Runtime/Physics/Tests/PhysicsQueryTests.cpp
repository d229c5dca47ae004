/*
 * Checks ray casts, capsule casts and sphere overlaps against distances and normals worked out by
 * hand. The fixture puts a box and a sphere on one line along z and on different layers, so that
 * the mask, the reach or the trigger flag decides which of the two a query reports. The tests
 * compare the reported colliders with the fixture's own pointers and read a hit only once the
 * query has returned true.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/GameObjects/Tests/SceneTestSupport.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Physics/Tests/PhysicsWorldTestSupport.h"

namespace
{
class PhysicsQueries : public PhysicsWorldTest
{
protected:
    // A box of size 2 at (0, 0, 10) on layer 1 and a sphere of radius 1 at (0, 0, 20) on layer 2.
    void SetUp() override
    {
        PhysicsWorldTest::SetUp();
        box = &Place<BoxCollider>("Box", Vector3f(0, 0, 10));
        box->SetSize(Vector3f(2, 2, 2));
        box->GetGameObject()->SetLayer(1);
        sphere = &Place<SphereCollider>("Sphere", Vector3f(0, 0, 20));
        sphere->SetRadius(1.0f);
        sphere->GetGameObject()->SetLayer(2);
    }

    BoxCollider* box = nullptr;
    SphereCollider* sphere = nullptr;
};
}  // namespace

TEST_F(PhysicsQueries, RaysReportTheNearestHitWithItsClosedForm)
{
    // A null expected collider means a miss, and then the distance and normal of the row are not
    // read. In the row from (0.6, 5, 20) the ray passes 0.6 beside the sphere's axis, so it meets
    // the surface at a height of sqrt(1 - 0.36) = 0.8, after 5 - 0.8 = 4.2.
    struct Case
    {
        Vector3f origin, direction;
        uint32_t mask;
        float distance;
        Collider* expected;
        float at;
        Vector3f normal;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 1}, ~0u, 100.0f, box, 9.0f, {0, 0, -1}},
        {{0, 0, 0}, {0, 0, 1}, 1u << 2, 100.0f, sphere, 19.0f, {0, 0, -1}},
        {{0, 0, 0}, {0, 0, 1}, 0u, 100.0f, nullptr, 0, {}},
        {{0, 0, 0}, {0, 0, 1}, ~0u, 8.9f, nullptr, 0, {}},
        // From inside the box: the box is skipped, the sphere is met.
        {{0, 0, 10}, {0, 0, 1}, ~0u, 100.0f, sphere, 9.0f, {0, 0, -1}},
        {{0, 0, -1e7f}, {0, 0, 1}, ~0u, INFINITY, box, 1e7f + 9.0f, {0, 0, -1}},
        {{0.6f, 5, 20}, {0, -1, 0}, ~0u, 100.0f, sphere, 5.0f - 0.8f, {0.6f, 0.8f, 0}},
        {{0, 0, 0}, {0, 0, 1}, ~0u, NAN, nullptr, 0, {}},
        {{0, 0, 0}, {NAN, 0, 1}, ~0u, 100.0f, nullptr, 0, {}},
    };
    for (const Case& c : cases)
    {
        RaycastHit hit{};
        const bool found = manager->Raycast(c.origin, c.direction, hit, c.mask, c.distance);
        // The variant without a hit result has to give the same answer, for misses and NaN input
        // too.
        EXPECT_EQ(manager->RaycastTest(c.origin, c.direction, c.mask, c.distance), found);
        ASSERT_EQ(found, c.expected != nullptr) << c.origin.z << " " << c.mask << " " << c.distance;
        if (!found)
            continue;
        EXPECT_EQ(hit.collider, c.expected);
        // The tolerance grows with the distance: floats near 1e7 are 1 apart, so a fixed 1e-4
        // could not be met there, while at 9 the allowance is still about 1e-4.
        EXPECT_NEAR(hit.distance, c.at, c.at * 1e-6f + 1e-4f);
        EXPECT_NEAR(hit.normal.x, c.normal.x, 1e-4f);
        EXPECT_NEAR(hit.normal.y, c.normal.y, 1e-4f);
        EXPECT_NEAR(hit.normal.z, c.normal.z, 1e-4f);
        EXPECT_EQ(hit.faceID, -1);
        EXPECT_NEAR(hit.point.z, c.origin.z + c.direction.z * c.at, 1e-2f);
    }
}

TEST_F(PhysicsQueries, RaycastAllMeetsEveryOneOfTwoHundredStackedBoxes)
{
    std::vector<BoxCollider*> stack;
    // Neighbouring boxes touch: the centres run from 0.5 to 199.5, and the ray from y = 300 meets
    // the top faces at distances from 100 to 299.
    for (int i = 0; i < 200; ++i)
        stack.push_back(&Place<BoxCollider>("Stacked", Vector3f(50, 0.5f + (float)i, 0)));
    const PhysicsManager::RaycastHits& hits =
        manager->RaycastAll(Vector3f(50, 300, 0), Vector3f(0, -1, 0), ~0u, INFINITY);
    ASSERT_EQ(hits.size(), 200u);
    std::vector<Collider*> met;
    for (const RaycastHit& hit : hits)
        met.push_back(hit.collider);
    // The test relies on no order among the hits, so both lists are sorted by address. The size
    // check above also keeps std::equal from reading past the end of the stack.
    std::sort(met.begin(), met.end());
    std::sort(stack.begin(), stack.end());
    EXPECT_TRUE(std::equal(met.begin(), met.end(), stack.begin()));
    for (const RaycastHit& hit : hits)
        EXPECT_NEAR(hit.distance, 300.0f - (hit.collider->GetWorldBounds().m_Center.y + 0.5f), 1e-3f);
}

TEST_F(PhysicsQueries, TriggersAreHitOnlyWhenRaysHitTriggers)
{
    box->SetIsTrigger(true);
    RaycastHit hit{};
    ASSERT_TRUE(manager->Raycast(Vector3f(0, 0, 0), Vector3f(0, 0, 1), hit, ~0u, 100.0f));
    EXPECT_EQ(hit.collider, box);
    manager->SetRaycastsHitTriggers(false);
    ASSERT_TRUE(manager->Raycast(Vector3f(0, 0, 0), Vector3f(0, 0, 1), hit, ~0u, 100.0f));
    EXPECT_EQ(hit.collider, sphere) << "what lies behind the trigger";
    EXPECT_EQ(manager->RaycastAll(Vector3f(0, 0, 0), Vector3f(0, 0, 1), ~0u, 100.0f).size(), 1u);
    EXPECT_EQ(manager->OverlapSphere(Vector3f(0, 0, 10), 0.5f, ~0u).size(), 0u);
}

TEST_F(PhysicsQueries, CapsuleCastsAndSphereOverlapsAgreeWithClosedForms)
{
    RaycastHit hit{};
    // A capsule from y -1 to 1 of radius 0.5 swept along z meets the sphere at 20 - 1 - 0.5.
    ASSERT_TRUE(
        manager->CapsuleCast(Vector3f(0, -1, 12), Vector3f(0, 1, 12), 0.5f, Vector3f(0, 0, 1), hit, 1u << 2, 100.0f));
    EXPECT_EQ(hit.collider, sphere);
    // The sweep starts at z = 12 and its centre stops at 18.5, hence 6.5.
    EXPECT_NEAR(hit.distance, 6.5f, 1e-4f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);
    // Both end points equal: a sphere of radius 0.5, along x onto the box's side at x = 1.
    ASSERT_TRUE(
        manager->CapsuleCast(Vector3f(-5, 0, 10), Vector3f(-5, 0, 10), 0.5f, Vector3f(1, 0, 0), hit, ~0u, 100.0f));
    EXPECT_EQ(hit.collider, box);
    EXPECT_NEAR(hit.distance, 3.5f, 1e-4f);
    EXPECT_FALSE(
        manager->CapsuleCast(Vector3f(0, -1, 12), Vector3f(0, 1, 12), 0.5f, Vector3f(0, 0, 1), hit, 0u, 100.0f));

    // From z = 15 the box's face at 11 and the sphere's near point at 19 are both 4 away, so 3.9
    // reaches neither and 4.1 reaches both.
    EXPECT_EQ(manager->OverlapSphere(Vector3f(0, 0, 15), 3.9f, ~0u).size(), 0u);
    const PhysicsManager::Colliders& both = manager->OverlapSphere(Vector3f(0, 0, 15), 4.1f, ~0u);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_NE(std::find(both.begin(), both.end(), sphere), both.end());
    EXPECT_EQ(manager->OverlapSphere(Vector3f(0, 0, 15), 4.1f, 1u << 1).size(), 1u);
}

TEST_F(PhysicsQueries, AQueryFromInsideAMessageHandlerSeesTheWholeScene)
{
    Vantu::GameObject& gameObject = Make("Listener");
    ListenerComponent* listener = MakeLiveObject<ListenerComponent>();
    gameObject.AddComponentInternal(listener);
    size_t innerHits = 0;
    Collider* innerNearest = nullptr;
    // The handler writes to locals by reference, which works because SetLayer below sends the
    // message before it returns.
    listener->onMessage = [&](const std::string& event)
    {
        if (event != "layers")
            return;
        innerHits = manager->RaycastAll(Vector3f(0, 0, 0), Vector3f(0, 0, 1), ~0u, 100.0f).size();
        RaycastHit hit{};
        if (manager->Raycast(Vector3f(0, 0, 0), Vector3f(0, 0, 1), hit, ~0u, 100.0f))
            innerNearest = hit.collider;
    };
    // A query from the far side is made first, so the ones in the handler run after another result
    // was already handed out.
    const PhysicsManager::RaycastHits& outer = manager->RaycastAll(Vector3f(0, 0, 30), Vector3f(0, 0, -1), ~0u, 100.0f);
    ASSERT_EQ(outer.size(), 2u);
    gameObject.SetLayer(3);
    EXPECT_EQ(innerHits, 2u);
    EXPECT_EQ(innerNearest, box);
}
