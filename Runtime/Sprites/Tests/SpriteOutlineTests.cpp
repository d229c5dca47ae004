#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Geometry/Polygon2D.h"
#include "Runtime/Sprites/Sprite.h"

// A sprite that has no pixels to trace leaves the collider without paths,
// whatever it held before, so the collider falls back to its own shape.
TEST(SpritesOutline, FailedGenerationLeavesNoPaths)
{
    EnsureEngineClassesInitialized();
    Object* object = Object::Produce(ClassID(Sprite), 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(object, nullptr);
    Sprite* sprite = static_cast<Sprite*>(object);
    for (const Vector2f offset : {Vector2f(0, 0), Vector2f(2, -1)})
    {
        Polygon2D polygon;
        polygon.SetPathCount(3);
        polygon.GenerateFromSprite(sprite, offset, 200, 1, 0.25f);
        EXPECT_EQ(polygon.GetPathCount(), 0);
    }
    DestroySingleObject(object);
}
