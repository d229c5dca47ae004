/*
 * Calls the canvas API from managed code and compares what scripts see with the native objects. A
 * test builds native components, passes them to a method of the CanvasFixtures class through Call,
 * and gets back one string that packs the script's answers. Native getters and the manager's dirty
 * queue are then checked beside that string where the effect matters. The expected strings depend
 * on the order in which the fixture methods write their values, so the two sides must change
 * together.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"

using UI::Canvas;
using UI::CanvasGroup;
using UI::CanvasRenderer;
using UI::GetCanvasManager;

namespace
{
// Searched for as a substring of the captured console text, so the wording must match the logged
// message exactly.
const char kVertexWarning[] = "Number of vertices set exceeds 65535, rendering of this element will be skipped";

class UICanvasScripts : public ScriptWorldTest
{
protected:
    // Objects go first, then the dirty queue, then the script world, so that the objects are
    // destroyed while the script world is still up. The loop runs in creation order; children that
    // went with their parent resolve to null and are skipped.
    void TearDown() override
    {
        for (int id : m_Made)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object, true);
        GetCanvasManager()->ClearDirtyRenderers();
        ScriptWorldTest::TearDown();
    }

    Vantu::GameObject* MakeRectObject(const char* name, Vantu::GameObject* parent = nullptr)
    {
        Vantu::GameObject* gameObject = CreateGameObject(name, "RectTransform", nullptr);
        m_Made.push_back(gameObject->GetInstanceID());
        if (parent != nullptr)
            gameObject->GetTransform()->SetParent(parent->GetTransform(), false);
        return gameObject;
    }

    // Reports a failed add with its error text but does not stop the test; the returned pointer is
    // then null.
    template <class T>
    T* Add(Vantu::GameObject& gameObject)
    {
        std::string error;
        Vantu::Component* added = AddComponent(gameObject, T::kClassID, nullptr, &error);
        EXPECT_NE(added, nullptr) << error;
        return static_cast<T*>(added);
    }

    // A tagged value whose constructors are implicit on purpose, so that a braced list can mix
    // components, numbers and flags. The kind says which field counts, and a bool travels in
    // number as 0 or 1. A component pointer picks the Object constructor over the bool one,
    // because C++ ranks conversion to a base pointer above conversion to bool.
    struct Argument
    {
        enum Kind
        {
            kObject,
            kInt,
            kFloat,
            kBool
        } kind;
        Object* object = nullptr;
        int32_t number = 0;
        float value = 0.0f;
        Argument(Object* o) : kind(kObject), object(o) {}
        Argument(int32_t n) : kind(kInt), number(n) {}
        Argument(float v) : kind(kFloat), value(v) {}
        Argument(bool b) : kind(kBool), number(b) {}
    };

    // Arguments are pushed in list order and by kind, so their number, order and types have to
    // match the managed method's parameters; an object crosses as its scripting wrapper.
    std::string Call(const char* method, std::initializer_list<Argument> arguments = {})
    {
        ScriptingInvocation call(FixtureMethod("CanvasFixtures", method));
        for (const Argument& argument : arguments)
        {
            if (argument.kind == Argument::kObject)
                call.arguments.AddObject(ScriptingWrapperFor(argument.object));
            else if (argument.kind == Argument::kInt)
                call.arguments.AddInt(argument.number);
            else if (argument.kind == Argument::kFloat)
                call.arguments.AddFloat(argument.value);
            else
                call.arguments.AddBoolean(argument.number != 0);
        }
        return ScriptingStringToUTF8(call.InvokeNoOut());
    }

    std::vector<int> m_Made;
};
}  // namespace

TEST_F(UICanvasScripts, ScaleAndPixelsPerUnitGoToTheRootAndHaveAFloor)
{
    Vantu::GameObject* rootObject = MakeRectObject("Root");
    Canvas* root = Add<Canvas>(*rootObject);
    Canvas* nested = Add<Canvas>(*MakeRectObject("Nested", rootObject));
    // The nested canvas goes in before its root. The answer packs nine values, with 0.0001 as the
    // floor.
    EXPECT_EQ("False True 0.0001 0.0001 2 2 2 0.0001 2", Call("ScaleFactor", {nested, root}));
}

TEST_F(UICanvasScripts, CanvasValuesComeFromTheRootAndTheManagersList)
{
    Vantu::GameObject* first = MakeRectObject("First");
    Canvas* canvas = Add<Canvas>(*first);
    canvas->SetSortingOrder(7);
    canvas->SetSortingLayerID(3);
    canvas->SetPixelPerfect(true);
    // A camera mode without a live camera reads as overlay.
    canvas->SetRenderMode(UI::kScreenSpaceCamera);
    // Read from the manager instead of being written as a number, because other root canvases may
    // already be in the list.
    const int32_t order = GetCanvasManager()->GetRenderOrder(canvas);
    EXPECT_EQ("0 True " + std::to_string(order) + " 7 3 True", Call("Values", {canvas}));
    // Once out of the list, the order is the list's length.
    first->SetActive(false);
    // The list is measured after the deactivation, when this canvas has left it, so the order is
    // one past the last valid index.
    EXPECT_EQ(int32_t(GetCanvasManager()->GetRootCanvases().size()), GetCanvasManager()->GetRenderOrder(canvas));
    first->SetActive(true);
    // The nearest overriding canvas decides pixel snapping.
    Canvas* nested = Add<Canvas>(*MakeRectObject("Nested", first));
    // Without an override the nested canvas follows the root's true. Once it overrides, its own
    // flag decides, and that was never set.
    EXPECT_TRUE(nested->GetPixelPerfect());
    nested->SetOverridePixelPerfect(true);
    EXPECT_FALSE(nested->GetPixelPerfect());
}

TEST_F(UICanvasScripts, GroupsAnswerTheirFlagsWhateverThePoint)
{
    CanvasGroup* group = Add<CanvasGroup>(*MakeRectObject("Group"));
    EXPECT_EQ("True True False False", Call("Group", {group}));
    // The script call leaves the native group not blocking raycasts, which is why the flag is
    // turned on again before the second call.
    EXPECT_FALSE(group->GetBlocksRaycasts());
    group->SetInteractable(false);
    group->SetIgnoreParentGroups(true);
    group->SetBlocksRaycasts(true);
    EXPECT_EQ("False True True False", Call("Group", {group}));
}

TEST_F(UICanvasScripts, VertexCountsOutsideTheLimitSetNothing)
{
    Vantu::GameObject* rootObject = MakeRectObject("Root");
    Add<Canvas>(*rootObject);
    CanvasRenderer* renderer = Add<CanvasRenderer>(*MakeRectObject("Graphic", rootObject));
    // A size of 0 marks the calls that take no size. Otherwise the size is limited by the array:
    // 20 of 10 holds 10, 4 of 10 holds 4, and a negative size holds none. 65535 vertices are
    // accepted, while 65536 are refused as a whole with a warning, not cut down to the limit.
    const struct
    {
        const char* method;
        int32_t count, size;
        std::string answer;
        size_t held;
        bool warns;
    } cases[] = {
        {"SetList", 12, 0, "12", 12, false},          {"SetList", 65536, 0, "0", 0, true},
        {"SetList", 65535, 0, "65535", 65535, false}, {"SetArray", 10, 20, "10 9", 10, false},
        {"SetArray", 10, 4, "10 9", 4, false},        {"SetArray", 65536, 65536, "65536 65535", 0, true},
        {"SetArray", 10, -5, "10 9", 0, false},       {"SetArray", 10, INT32_MIN, "10 9", 0, false},
    };
    for (const auto& c : cases)
    {
        renderer->SetVertices(nullptr, 0);
        // Three vertices are put in first, so a case that expects 0 shows that the call emptied
        // the renderer and did not just leave it alone.
        const std::vector<UI::CanvasVertex> filler(3);
        renderer->SetVertices(filler.data(), 3);
        // Made anew for each case, so a warning from an earlier case cannot be found in this one.
        ConsoleCapture console;
        const std::string answer =
            c.size == 0 ? Call(c.method, {renderer, c.count}) : Call(c.method, {renderer, c.count, c.size});
        EXPECT_EQ(c.answer, answer) << c.method << " " << c.count << " " << c.size;
        EXPECT_EQ(c.held, size_t(renderer->GetVertexCount())) << c.method << " " << c.count << " " << c.size;
        EXPECT_EQ(c.warns, console.Text().find(kVertexWarning) != std::string::npos) << c.count << " " << c.size;
        if (c.held > 1)
        {
            // The fixture's vertices carry their index as x, so the last one held must read held -
            // 1, for example 3 when 4 are held. That shows the copy ran to its end.
            EXPECT_EQ(float(c.held - 1), renderer->GetVertices()[c.held - 1].position.x);
        }
    }
    Call("SetNullList", {renderer});
    EXPECT_EQ(0, renderer->GetVertexCount());
    EXPECT_TRUE(GetCanvasManager()->IsDirty(renderer));
}

TEST_F(UICanvasScripts, ClearResetsTheColourAndARendererOutsideACanvasQueuesNothing)
{
    // No canvas lies above this object, so colour changes have nothing to be redrawn by and must
    // not queue the renderer. After the clear the colour reads as opaque white.
    CanvasRenderer* renderer = Add<CanvasRenderer>(*MakeRectObject("Loose"));
    EXPECT_EQ("RGBA(0.250, 0.500, 0.750, 0.500) -1 RGBA(1.000, 1.000, 1.000, 1.000)",
              Call("ColorAndClear", {renderer}));
    EXPECT_FALSE(GetCanvasManager()->IsDirty(renderer));
}

TEST_F(UICanvasScripts, DefaultMaterialsAreSharedAndNamed)
{
    EXPECT_EQ("True True", Call("Materials"));
    ASSERT_NE(nullptr, GetDefaultCanvasMaterial());
    // Repeated calls give the same object, so a property set on it would show wherever the default
    // is used; a variant needs its own copy.
    EXPECT_EQ(GetDefaultCanvasMaterial(), GetDefaultCanvasMaterial());
    EXPECT_NE(GetDefaultCanvasMaterial(), GetDefaultCanvasTextMaterial());
    EXPECT_EQ(std::string("Default Canvas Material"), GetDefaultCanvasMaterial()->GetName());
    EXPECT_EQ(std::string("Default Canvas Text Material"), GetDefaultCanvasTextMaterial()->GetName());
    EXPECT_EQ(std::string("Canvas/Default"), GetDefaultCanvasMaterial()->GetShader()->GetScriptName());
    EXPECT_EQ(std::string("Canvas/Default Text"), GetDefaultCanvasTextMaterial()->GetShader()->GetScriptName());
}

TEST_F(UICanvasScripts, ThePreRenderEventCallsListenersInOrder)
{
    // The listeners have to be registered before the manager sends the event. The space after the
    // last word is part of what Heard returns.
    Call("Listen");
    GetCanvasManager()->SendWillRenderCanvases();
    // Once removed, forcing an update calls nobody.
    EXPECT_EQ("first second ", Call("Heard"));
}

TEST_F(UICanvasScripts, RectangleUtilities)
{
    EXPECT_EQ("(5.0, 7.0, -100.0) (0.0, 0.0, 1.0) True (2.0, 1.0)", Call("Rays"));
    Vantu::GameObject* gameObject = MakeRectObject("Rect");
    UI::RectTransform* rect = static_cast<UI::RectTransform*>(gameObject->GetTransform());
    rect->SetSizeDelta(Vector2f(10.0f, 20.0f));
    // The rectangle is 10 x 20 around the origin, so it reaches 5 sideways and 10 up and down: 4.9
    // and 9.9 are inside, 5.1 and -10.5 are out.
    const struct
    {
        float x, y;
        const char* inside;
    } points[] = {{0.0f, 0.0f, "True"}, {4.9f, 9.9f, "True"}, {5.1f, 0.0f, "False"}, {0.0f, -10.5f, "False"}};
    for (const auto& p : points)
        EXPECT_EQ(p.inside, Call("Contains", {rect, p.x, p.y})) << p.x << " " << p.y;
    // Between the two answers the span 0.7 to 1.0 becomes 0.0 to 0.3, its mirror image about 0.5,
    // and -10 becomes 10, while the first pair stays the same.
    EXPECT_EQ("(0.8, 0.5) (0.7, 0.0) (1.0, 1.0) (-10.0, 4.0)", Call("Flip", {rect, false}));
    EXPECT_EQ("(0.8, 0.5) (0.0, 0.0) (0.3, 1.0) (10.0, 4.0)", Call("Flip", {rect, true}));
    EXPECT_EQ("(0.5, 0.2) (0.1, 0.0) (1.0, 0.3) (4.0, 10.0) (40.0, 30.0)", Call("FlipAxes", {rect}));
}

TEST_F(UICanvasScripts, WrappersOfDestroyedObjectsRaise)
{
    Vantu::GameObject* gameObject = MakeRectObject("Gone");
    Canvas* canvas = Add<Canvas>(*gameObject);
    CanvasRenderer* renderer = Add<CanvasRenderer>(*gameObject);
    // The managed side holds on to both wrappers, which therefore outlive the native components.
    // Both sit on one object, so a single destroy takes them away together.
    Call("Keep", {canvas, renderer});
    DestroyObjectHighLevel(gameObject, true);
    ConsoleCapture console;
    // Four uses of the kept wrappers raise; the last value comes from a call that still succeeds.
    EXPECT_EQ("NullReferenceException NullReferenceException NullReferenceException NullReferenceException (1.3, 2.0)",
              Call("UseKept"));
}

TEST_F(UICanvasScripts, OnlyChangedMaterialsQueueTheRendererAgain)
{
    Vantu::GameObject* rootObject = MakeRectObject("Root");
    Add<Canvas>(*rootObject);
    CanvasRenderer* renderer = Add<CanvasRenderer>(*MakeRectObject("Graphic", rootObject));
    // Each step is judged against the one before it. A change of either ID queues the renderer, a
    // repeat of both does not, and going back to 0 and 0 counts as a change.
    const struct
    {
        int32_t material, texture;
        bool queued;
    } steps[] = {{5, 0, true}, {5, 0, false}, {5, 7, true}, {6, 7, true}, {6, 7, false}, {0, 0, true}};
    for (const auto& step : steps)
    {
        // Cleared before each step, so the check sees what this SetMaterial call queued and
        // nothing left from adding the component or from earlier steps.
        GetCanvasManager()->ClearDirtyRenderers();
        renderer->SetMaterial(step.material, step.texture);
        EXPECT_EQ(step.queued, GetCanvasManager()->IsDirty(renderer)) << step.material << " " << step.texture;
        EXPECT_EQ(step.material, renderer->GetMaterialID());
        EXPECT_EQ(step.texture, renderer->GetTextureID());
    }
}
