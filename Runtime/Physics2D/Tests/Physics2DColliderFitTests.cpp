/*
 * Checks how resetting a 2D collider derives its shape from the renderer, or from the rendered
 * sprite, on the same game object. The fixture builds an object whose renderer carries a chosen
 * local box; the tests add a collider, call PostReset and read the shape back. The renderer's box
 * has to be in place before PostReset runs, since the fit is taken then. The last test also
 * installs a sprite query, because an outline traced from a sprite wins over the renderer's box.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/CircleCollider2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/Tests/Physics2DWorldFixture.h"
#include "Runtime/Sprites/ISpriteRendererQuery.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
// Answers with the one sprite the test set last, whatever object is asked about. It holds a plain
// pointer, so the test keeps ownership of the sprite.
class FitTestSpriteQuery final : public ISpriteRendererQuery
{
public:
    Sprite* GetRenderedSprite(const Vantu::GameObject&) override { return sprite; }
    Sprite* sprite = nullptr;
};

class Physics2DColliderFit : public Physics2DWorldTest
{
protected:
    // The object stands at (3, 4) and is scaled by 2 so that a fit taken in world space would
    // show: a half width of 0.75 must give a box 1.5 wide, not 3, and the offset must not pick up
    // the position.
    Vantu::GameObject& MakeWithRenderer(const AABB& localBounds)
    {
        Vantu::GameObject& gameObject = MakeObject("fitted", Vector3f(3.0f, 4.0f, 0.0f));
        // A renderer kind without bounds of its own keeps the box set here
        // (a billboard renderer's box follows its asset).
        BaseRenderer* renderer =
            dynamic_cast<BaseRenderer*>(&Add<Vantu::Component>(gameObject, "ParticleSystemRenderer"));
        EXPECT_NE(renderer, nullptr);
        // EXPECT_NE records a failure but does not leave the function, so the pointer is tested
        // again before use.
        if (renderer != nullptr)
        {
            renderer->GetWritableTransformInfo().localAABB = localBounds;
            // The box was written straight into the transform info, so the renderer has to be told
            // that its bounds changed.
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
        // Expected radius: the larger of the x and y half extents, kept within 0.0001 to 1000000.
        // The first case gives max(0.75, 0.5) = 0.75, its depth of 9 playing no part; 0.00002 is
        // raised to the lower limit and 2000000 is cut to the upper one.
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
        // The box does not share the circle's upper limit: a half width of 2000000 must give a
        // full 4000000.
        EXPECT_NEAR(box.GetSize().x, 2.0f * c.extent.x, 1e-4f);
        EXPECT_NEAR(box.GetSize().y, 2.0f * c.extent.y, 1e-4f);
        EXPECT_NEAR(box.GetOffset().x, c.center.x, 1e-5f);
        EXPECT_NEAR(box.GetOffset().y, c.center.y, 1e-5f);

        CircleCollider2D& circle = Add<CircleCollider2D>(gameObject, "CircleCollider2D");
        circle.PostReset();
        // The tolerance scales with the radius, as a fixed 1e-5 would be a tenth of the smallest
        // expected value.
        EXPECT_NEAR(circle.GetRadius(), c.radius, 1e-5f * c.radius);
        EXPECT_NEAR(circle.GetOffset().y, c.center.y, 1e-5f);
    }
}

TEST_F(Physics2DColliderFit, WithoutBoundsNothingChanges)
{
    // Two ways to have nothing to fit: no renderer at all, and a renderer whose box is zero.
    Vantu::GameObject* objects[] = {&MakeObject("bare"), &MakeWithRenderer(AABB::zero)};
    for (Vantu::GameObject* gameObject : objects)
    {
        BoxCollider2D& box = Add<BoxCollider2D>(*gameObject, "BoxCollider2D");
        // An offset other than zero shows that PostReset leaves the old values alone instead of
        // writing defaults.
        box.SetOffset(Vector2f(1.0f, 2.0f));
        box.PostReset();
        EXPECT_EQ(box.GetSize().x, 1.0f);
        EXPECT_EQ(box.GetOffset().y, 2.0f);
        CircleCollider2D& circle = Add<CircleCollider2D>(*gameObject, "CircleCollider2D");
        circle.PostReset();
        EXPECT_EQ(circle.GetRadius(), 0.5f);
    }
}

TEST_F(Physics2DColliderFit, EdgeAndPolygonFitTheRendererBounds)
{
    struct Case
    {
        Vector3f center;
        Vector3f extent;
        // The segment runs across the box at the height of its centre: 0.5 - 0.75 = -0.25 to 0.5 +
        // 0.75 = 1.25, at y -0.25. The second box is too narrow, at a half width of 0.00001, so
        // the edge takes the default segment about the origin and ignores the centre.
        Vector2f edgeStart, edgeEnd;  // the level segment, or the default one
        // The larger of the x and y half extents. The narrow box still counts here, through its
        // half height of 0.25.
        float pentagonScale;
    } cases[] = {
        {Vector3f(0.5f, -0.25f, 1.0f), Vector3f(0.75f, 0.5f, 9.0f), Vector2f(-0.25f, -0.25f), Vector2f(1.25f, -0.25f),
         0.75f},
        {Vector3f(1.0f, 2.0f, 0.0f), Vector3f(0.00001f, 0.25f, 1.0f), Vector2f(-0.5f, 0.0f), Vector2f(0.5f, 0.0f),
         0.25f},
    };
    for (const Case& c : cases)
    {
        Vantu::GameObject& gameObject = MakeWithRenderer(AABB{c.center, c.extent});
        EdgeCollider2D& edge = Add<EdgeCollider2D>(gameObject, "EdgeCollider2D");
        edge.PostReset();
        ASSERT_EQ(edge.GetPoints().size(), 2u);
        EXPECT_NEAR(edge.GetPoints()[0].x, c.edgeStart.x, 1e-5f);
        EXPECT_NEAR(edge.GetPoints()[0].y, c.edgeStart.y, 1e-5f);
        EXPECT_NEAR(edge.GetPoints()[1].x, c.edgeEnd.x, 1e-5f);
        EXPECT_NEAR(edge.GetPoints()[1].y, c.edgeEnd.y, 1e-5f);

        PolygonCollider2D& polygon = Add<PolygonCollider2D>(gameObject, "PolygonCollider2D");
        polygon.PostReset();
        ASSERT_EQ(polygon.GetPolygon().GetPathCount(), 1);
        const Polygon2D::Path& path = polygon.GetPolygon().GetPath(0);
        ASSERT_EQ(path.size(), 5u);
        // The first point straight up from the bounds' centre.
        EXPECT_NEAR(path[0].x, c.center.x, 1e-5f);
        EXPECT_NEAR(path[0].y, c.center.y + c.pentagonScale, 1e-5f);
    }
    // Without bounds the polygon is the unit pentagon about the origin.
    PolygonCollider2D& bare = Add<PolygonCollider2D>(MakeObject("bare"), "PolygonCollider2D");
    // With the paths emptied first, a pentagon found afterwards can only have come from PostReset.
    bare.GetPolygon().SetPathCount(0);
    bare.PostReset();
    ASSERT_EQ(bare.GetPolygon().GetPathCount(), 1);
    EXPECT_NEAR(bare.GetPolygon().GetPath(0)[0].y, 1.0f, 1e-6f);
}

TEST_F(Physics2DColliderFit, PolygonOutlinesTheRenderedSpriteBeforeTheBounds)
{
    Texture2D* texture =
        static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1));
    // Sixteen opaque pixels fill the 4 by 4 texture, so the traced outline is a plain square with
    // four corners.
    std::vector<ColorRGBA32> pixels(16, ColorRGBA32(9, 9, 9, 255));
    texture->SetPixels32(0, pixels.data(), int(pixels.size()));
    Sprite* sprite = static_cast<Sprite*>(Object::Produce(ClassID(Sprite), 0, kMemBaseObject, kCreateObjectDefault));
    sprite->GetWritableRenderData().texture = texture;
    sprite->SetRect(Rectf{0, 0, 4, 4});
    sprite->SetPixelsToUnits(1.0f);
    Sprite* blank = static_cast<Sprite*>(Object::Produce(ClassID(Sprite), 0, kMemBaseObject, kCreateObjectDefault));

    // Declared before the scoped registration, and so destroyed after it: the registered pointer
    // stays valid for as long as the scope lasts.
    FitTestSpriteQuery query;
    ScopedModuleInterface<ISpriteRendererQuery> scoped(&query);
    Vantu::GameObject& gameObject = MakeWithRenderer(AABB{Vector3f(0.5f, 0, 0), Vector3f(0.75f, 0.5f, 1)});
    PolygonCollider2D& polygon = Add<PolygonCollider2D>(gameObject, "PolygonCollider2D");
    query.sprite = sprite;
    polygon.PostReset();
    ASSERT_EQ(polygon.GetPolygon().GetPathCount(), 1);
    EXPECT_EQ(polygon.GetPolygon().GetPath(0).size(), 4u) << "the square's outline, not the pentagon";
    // A sprite with nothing to trace falls back to the renderer bounds.
    query.sprite = blank;
    polygon.PostReset();
    ASSERT_EQ(polygon.GetPolygon().GetPathCount(), 1);
    ASSERT_EQ(polygon.GetPolygon().GetPath(0).size(), 5u);
    EXPECT_NEAR(polygon.GetPolygon().GetPath(0)[0].y, 0.75f, 1e-5f);
    // The test produced these objects itself and destroys them after the last PostReset, the
    // sprite before the texture it refers to.
    DestroySingleObject(blank);
    DestroySingleObject(sprite);
    DestroySingleObject(texture);
}
