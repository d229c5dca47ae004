/*
 * These tests build small hierarchies in a TestScene, set anchors, pivots, sizes and fathers on
 * RectTransforms, and compare the resulting layout as printed text. Rects made through MakeRect
 * carry a listener, and a handler registered at startup turns each dimension change into an entry
 * in the scene's shared event log. That log gathers entries during setup too, so a test clears it
 * just before the step it checks. The last two tests add the component directly, without a
 * listener.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/CloneObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/ISpriteLayout.h"
#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/GameObjects/Tests/SceneTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

using UI::RectTransform;
using Vantu::GameObject;

namespace
{
// The listener also records "OnRectTransformDimensionsChange". The handler
// joins the message table through a class id no engine class uses.
const int kRectTestCallbackClassID = 298;

// The handler is keyed on the MeshFilter class id, and the cast holds only if the receiver is a
// ListenerComponent. Keep plain mesh filters off objects that get this message.
void RegisterRectTestHandlers()
{
    RegisterMessageHandler(
        ClassID(MeshFilter), kOnRectTransformDimensionsChange,
        [](Object* receiver, int, MessageData&)
        {
            ListenerComponent* listener = static_cast<ListenerComponent*>(receiver);
            listener->Record(*listener, "dims");
        },
        0);
}

void InitializeRectTestSupport()
{
    RegisterClassCallbacks(kRectTestCallbackClassID, nullptr, RegisterRectTestHandlers, nullptr, nullptr);
}

// Constructed during static initialization, so the callbacks are known before the runtime starts
// its classes.
RegisterRuntimeInitializeAndCleanup s_RectTestSupportRegistration(InitializeRectTestSupport, nullptr);

// Adds the listener before the RectTransform. The result is dereferenced unchecked, so adding the
// component must succeed.
RectTransform& MakeRect(TestScene& scene, const char* name)
{
    GameObject& gameObject = scene.MakeGameObject(name);
    scene.Add<ListenerComponent>(gameObject);
    gameObject.Activate();
    return *static_cast<RectTransform*>(
        AddComponentUnchecked(gameObject, ClassID(RectTransform), nullptr, nullptr, nullptr));
}

std::string Text(const Rectf& rect)
{
    // %g keeps six significant digits, which hides small rounding noise but prints a negative zero
    // as "-0", unequal to "0". Four such numbers with punctuation stay under 60 characters, so 96
    // is enough.
    char text[96];
    std::snprintf(text, sizeof(text), "(%g, %g, %g, %g)", rect.x, rect.y, rect.width, rect.height);
    return text;
}

std::string Text(const Vector3f& v)
{
    char text[96];
    std::snprintf(text, sizeof(text), "(%g, %g, %g)", v.x, v.y, v.z);
    return text;
}

std::string Text(const Vector2f& v)
{
    char text[64];
    std::snprintf(text, sizeof(text), "(%g, %g)", v.x, v.y);
    return text;
}

// Stands in for the sprite renderer's module: a sprite 32 pixels high (64
// wide unless set) at 32 pixels per unit whose bounds start half a unit left
// of and a quarter below its origin.
class FakeSpriteLayout : public ISpriteLayout
{
public:
    bool GetSpriteLayout(Vantu::Component&, SpriteLayoutInfo& info) override
    {
        // The layout is filled in even when hasSprite is false, so the case without a sprite
        // passes only if the caller heeds the return value.
        info = SpriteLayoutInfo{rectWidth, 32.0f, 32.0f, Vector2f(-0.5f, -0.25f)};
        return hasSprite;
    }
    bool hasSprite = true;
    float rectWidth = 64.0f;
};

TEST(GameObjectsTransformRectTransform, LayoutInTheFathersRectangle)
{
    struct Case
    {
        const char* what;
        // When false, the father is a plain Transform and fatherSize is not used.
        bool rectFather;
        Vector2f fatherSize;
        Vector2f anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition;
        const char* localPosition;
        const char* rect;
    };
    const Vector2f half(0.5f, 0.5f);
    // Size is the anchor span times the father's size, plus sizeDelta; the rectangle starts at
    // minus pivot times size. For the partly stretched case the width is 0.5 * 100 + 10 = 60 and
    // the height 0 + 20, so with pivot (1, 0) it starts at (-60, 0). The position is the pivot's
    // point between the anchors: x is -50 + 0.75 * 100 = 25.
    const Case cases[] = {
        {"defaults", true, {100, 100}, half, half, half, {100, 100}, {0, 0}, "(0, 0, 0)", "(-50, -50, 100, 100)"},
        {"stretched", true, {400, 200}, {0, 0}, {1, 1}, half, {0, 0}, {0, 0}, "(0, 0, 0)", "(-200, -100, 400, 200)"},
        {"lower-left pivot and anchors",
         true,
         {100, 100},
         {0, 0},
         {0, 0},
         {0, 0},
         {30, 40},
         {10, 20},
         "(-40, -30, 0)",
         "(0, 0, 30, 40)"},
        {"partly stretched, pivot at a corner",
         true,
         {100, 100},
         {0.25f, 0.5f},
         {0.75f, 0.5f},
         {1, 0},
         {10, 20},
         {0, 0},
         "(25, 0, 0)",
         "(-60, 0, 60, 20)"},
        {"under a plain transform",
         false,
         {0, 0},
         half,
         half,
         half,
         {100, 100},
         {7, 9},
         "(7, 9, 0)",
         "(-50, -50, 100, 100)"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        TestScene scene;
        Transform* father = scene.MakeGameObject("P").GetTransform();
        if (test.rectFather)
        {
            RectTransform& rectFather = MakeRect(scene, "RP");
            // The father keeps its centred pivot, so its rectangle runs from minus half its size,
            // which the expected positions rely on.
            rectFather.SetSizeDelta(test.fatherSize);
            father = &rectFather;
        }
        RectTransform& rect = MakeRect(scene, "C");
        rect.SetParent(father, false);
        rect.SetAnchorMin(test.anchorMin);
        rect.SetAnchorMax(test.anchorMax);
        rect.SetPivot(test.pivot);
        rect.SetSizeDelta(test.sizeDelta);
        rect.SetAnchoredPosition(test.anchoredPosition);
        EXPECT_EQ(Text(rect.GetLocalPosition()), test.localPosition);
        EXPECT_EQ(Text(rect.GetRect()), test.rect);
    }
}

TEST(GameObjectsTransformRectTransform, FatherChangesLayOutTheChildrenDeepestFirst)
{
    TestScene scene;
    RectTransform& father = MakeRect(scene, "P");
    RectTransform& child = MakeRect(scene, "C");
    child.SetParent(&father, false);
    child.SetAnchorMin(Vector2f(0, 0));
    child.SetAnchorMax(Vector2f(1, 1));
    child.SetSizeDelta(Vector2f(0, 0));
    father.SetSizeDelta(Vector2f(400, 200));
    EXPECT_EQ(Text(child.GetRect()), "(-200, -100, 400, 200)");

    // Drops the messages sent while the hierarchy was set up, so that only the next resize is
    // compared.
    SceneEvents().clear();
    father.SetSizeDelta(Vector2f(300, 100));
    EXPECT_EQ(Text(child.GetRect()), "(-150, -50, 300, 100)");
    EXPECT_EQ(Text(child.GetLocalPosition()), "(0, 0, 0)");
    // The child's message comes before its father's, and each is sent once for the one resize.
    EXPECT_EQ(JoinSceneEvents(), "C:dims P:dims");

    // A layout already in step sends nothing; nor does an approximately equal value.
    SceneEvents().clear();
    // As a float this height is one step above 100, so an exact comparison would see a change and
    // send messages.
    father.SetSizeDelta(Vector2f(300, 100.00001f));
    child.UpdateRectTransform();
    EXPECT_EQ(JoinSceneEvents(), "");
}

TEST(GameObjectsTransformRectTransform, MovingFromOutsideBecomesAnAnchoredPosition)
{
    TestScene scene;
    RectTransform& father = MakeRect(scene, "P");
    father.SetLocalScale(Vector3f(2, 2, 2));
    RectTransform& rect = MakeRect(scene, "C");
    rect.SetParent(&father, false);
    rect.SetAnchoredPosition(Vector2f(5, 5));

    // The father sits at the origin with scale 2, so world (30, 50) is local (15, 25). The anchors
    // meet at the father's centre, so the anchored position equals the local one and replaces the
    // earlier (5, 5).
    rect.SetPosition(Vector3f(30, 50, 0));
    EXPECT_EQ(Text(rect.GetLocalPosition()), "(15, 25, 0)");
    EXPECT_EQ(rect.GetAnchoredPosition().x, 15.0f);
    EXPECT_EQ(rect.GetAnchoredPosition().y, 25.0f);
    EXPECT_EQ(Text(rect.GetRect()), "(-50, -50, 100, 100)");
}

TEST(GameObjectsTransformRectTransform, ReparentingKeepsTheWorldRectangleWhenAsked)
{
    TestScene scene;
    RectTransform& from = MakeRect(scene, "A");
    RectTransform& to = MakeRect(scene, "B");
    to.SetLocalScale(Vector3f(2, 2, 2));
    to.SetLocalPosition(Vector3f(10, 0, 0));
    RectTransform& rect = MakeRect(scene, "C");
    rect.SetParent(&from, false);
    rect.SetAnchorMin(Vector2f(0, 0));
    rect.SetAnchorMax(Vector2f(1, 1));
    rect.SetSizeDelta(Vector2f(0, 0));
    from.SetSizeDelta(Vector2f(80, 60));
    EXPECT_EQ(Text(rect.GetRect()), "(-40, -30, 80, 60)");

    // Without keeping the world pose it is laid out anew in the new father.
    ASSERT_TRUE(rect.SetParent(&to, false));
    // Stretched anchors with no size delta take B's default 100 by 100. B's scale does not enter,
    // as the rectangle is in local units.
    EXPECT_EQ(Text(rect.GetRect()), "(-50, -50, 100, 100)");
    ASSERT_TRUE(rect.SetParent(&from, false));
    // Anchors and size delta survived the round trip, so the old rectangle returns.
    EXPECT_EQ(Text(rect.GetRect()), "(-40, -30, 80, 60)");

    const Vector3f world = rect.GetPosition();
    // To stay 80 by 60 inside B's 100 by 100 with stretched anchors, the size delta has to become
    // (-20, -40).
    ASSERT_TRUE(rect.SetParent(&to, true));
    EXPECT_EQ(Text(rect.GetRect()), "(-40, -30, 80, 60)");
    EXPECT_EQ(Text(rect.GetPosition()), Text(world));
}

TEST(GameObjectsTransformRectTransform, ResetBesideASpriteRendererTakesTheSpritesLayout)
{
    struct Case
    {
        const char* name;
        bool spriteModule;
        bool hasSprite;
        float rectWidth;
        const char* sizeDelta;
        const char* pivot;
    };
    // Size is pixels over pixels per unit: 64 / 32 = 2 and 32 / 32 = 1. The pivot is the origin's
    // place within the bounds: 0.5 / 2 and 0.25 / 1, both 0.25. With zero width that division has
    // no result, so the pivot stays centred.
    const Case cases[] = {
        {"sprite", true, true, 64.0f, "(2, 1)", "(0.25, 0.25)"},
        // A sprite without area sets no pivot.
        {"sprite without width", true, true, 0.0f, "(0, 1)", "(0.5, 0.5)"},
        {"renderer without a sprite", true, false, 64.0f, "(1, 1)", "(0.5, 0.5)"},
        {"no sprite module", false, true, 64.0f, "(1, 1)", "(0.5, 0.5)"},
    };
    // The classes start before the fake goes in: the sprite renderer's own
    // start registers the real layout.
    {
        TestScene started;
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeSpriteLayout sprites;
        sprites.hasSprite = c.hasSprite;
        sprites.rectWidth = c.rectWidth;
        // Declared after the fake and before the scene: destruction runs in reverse, so the scene
        // goes first and the fake outlives its registration.
        ScopedModuleInterface<ISpriteLayout> registered(c.spriteModule ? &sprites : nullptr);
        TestScene scene;
        GameObject& gameObject = scene.MakeGameObject("S");
        // The renderer must be there first, because the sprite's layout is read while the
        // RectTransform is being added.
        ASSERT_NE(AddComponentUnchecked(gameObject, ClassID(SpriteRenderer), nullptr, nullptr, nullptr), nullptr);
        RectTransform& rect = *static_cast<RectTransform*>(
            AddComponentUnchecked(gameObject, ClassID(RectTransform), nullptr, nullptr, nullptr));
        EXPECT_EQ(Text(rect.GetSizeDelta()), c.sizeDelta);
        EXPECT_EQ(Text(rect.GetPivot()), c.pivot);
    }
}

TEST(GameObjectsTransformRectTransform, StoredAfterTheTransformAsTenFloats)
{
    TestScene scene;
    // No listener: its clone would be a plain mesh filter.
    RectTransform& rect = *static_cast<RectTransform*>(
        AddComponentUnchecked(scene.MakeGameObject("C"), ClassID(RectTransform), nullptr, nullptr, nullptr));
    // The ten values all differ, so two swapped fields would show up in the byte comparison.
    rect.SetAnchorMin(Vector2f(0.1f, 0.2f));
    rect.SetAnchorMax(Vector2f(0.3f, 0.4f));
    rect.SetAnchoredPosition(Vector2f(5, 6));
    rect.SetSizeDelta(Vector2f(7, 8));
    rect.SetPivot(Vector2f(0.9f, 1));
    std::vector<uint8_t> bytes = SerializeWrite(rect);
    // The transform's data (game object, ten pose floats, no children, no
    // father), then the ten floats of the rectangle's properties.
    ASSERT_EQ(bytes.size(), 12u + 40u + 4u + 12u + 40u);
    // In stored order: anchor minimum, anchor maximum, anchored position, size delta, pivot. They
    // start at byte 12 + 40 + 4 + 12 = 68, and the comparison is bit for bit.
    const float expected[10] = {0.1f, 0.2f, 0.3f, 0.4f, 5, 6, 7, 8, 0.9f, 1};
    EXPECT_EQ(std::memcmp(bytes.data() + 68, expected, sizeof(expected)), 0);

    // Read back through a clone, which also lays the copy out.
    GameObject* clone = static_cast<GameObject*>(CloneObject(*rect.GetGameObject()));
    RectTransform& read = *static_cast<RectTransform*>(clone->GetTransform());
    EXPECT_EQ(read.GetPivot().x, 0.9f);
    EXPECT_EQ(read.GetSizeDelta().y, 8.0f);
    EXPECT_EQ(read.GetAnchorMax().x, 0.3f);
    EXPECT_EQ(Text(read.GetRect()), Text(rect.GetRect()));
    // The clone was not made through the scene's MakeGameObject, so the test destroys it itself.
    DestroyGameObject(*clone);
}
}  // namespace
