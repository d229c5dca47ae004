#include <gtest/gtest.h>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/CircleCollider2D.h"
#include "Runtime/Physics2D/Tests/Physics2DWorldFixture.h"

namespace
{
class Physics2DColliderFit : public Physics2DWorldTest
{
protected:
    Vantu::GameObject& MakeWithRenderer(const AABB& localBounds)
    {
        Vantu::GameObject& gameObject = MakeObject("fitted", Vector3f(3.0f, 4.0f, 0.0f));
        BaseRenderer* renderer = dynamic_cast<BaseRenderer*>(&Add<Vantu::Component>(gameObject, "SpriteRenderer"));
        EXPECT_NE(renderer, nullptr);
        if (renderer != nullptr)
        {
            renderer->GetWritableTransformInfo().localAABB = localBounds;
            renderer->SetBoundsDirty();
        }
        gameObject.GetTransform()->SetLocalScale(Vector3f(2.0f, 2.0f, 1.0f));
        return gameObject;
    }
};
}  // namespace

TEST_F(Physics2DColliderFit, BoxAndCircleFitTheRendererBounds)
{
    struct Case
    {
        Vector3f center;
        Vector3f extent;
        float radius;
    } cases[] = {
        {Vector3f(0.5f, -0.25f, 1.0f), Vector3f(0.75f, 0.5f, 9.0f), 0.75f},
        {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.00001f, 0.00002f, 1.0f), 0.0001f},
        {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(2000000.0f, 1.0f, 1.0f), 1000000.0f},
    };
    for (const Case& c : cases)
    {
        Vantu::GameObject& gameObject = MakeWithRenderer(AABB{c.center, c.extent});
        BoxCollider2D& box = Add<BoxCollider2D>(gameObject, "BoxCollider2D");
        box.PostReset();
        EXPECT_NEAR(box.GetSize().x, 2.0f * c.extent.x, 1e-4f);
        EXPECT_NEAR(box.GetSize().y, 2.0f * c.extent.y, 1e-4f);
        EXPECT_NEAR(box.GetOffset().x, c.center.x, 1e-5f);
        EXPECT_NEAR(box.GetOffset().y, c.center.y, 1e-5f);

        CircleCollider2D& circle = Add<CircleCollider2D>(gameObject, "CircleCollider2D");
        circle.PostReset();
        EXPECT_NEAR(circle.GetRadius(), c.radius, 1e-5f * c.radius);
        EXPECT_NEAR(circle.GetOffset().y, c.center.y, 1e-5f);
    }
}

TEST_F(Physics2DColliderFit, WithoutBoundsNothingChanges)
{
    Vantu::GameObject* objects[] = {&MakeObject("bare"), &MakeWithRenderer(AABB::zero)};
    for (Vantu::GameObject* gameObject : objects)
    {
        BoxCollider2D& box = Add<BoxCollider2D>(*gameObject, "BoxCollider2D");
        box.SetOffset(Vector2f(1.0f, 2.0f));
        box.PostReset();
        EXPECT_EQ(box.GetSize().x, 1.0f);
        EXPECT_EQ(box.GetOffset().y, 2.0f);
        CircleCollider2D& circle = Add<CircleCollider2D>(*gameObject, "CircleCollider2D");
        circle.PostReset();
        EXPECT_EQ(circle.GetRadius(), 0.5f);
    }
}
