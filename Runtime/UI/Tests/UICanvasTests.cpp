/*
 * Drives canvases, their renderers and the shared canvas manager through live engine objects and
 * checks the lists, layouts, elements, stencil materials and stored bytes that result. The fixture
 * makes the objects, remembers their instance IDs and destroys what is left after a test. A
 * typical test builds a small hierarchy, changes it through the public setters or the transform,
 * calls UpdateCanvas where elements must be gathered, and then reads back handles, depths and
 * batches. The manager and the render manager outlive a test, so helpers filter out foreign
 * canvases and changed global settings are put back. Setting up a canvas needs a fixed order of
 * calls, which MakeCanvas keeps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Modules/GlobalCallbacks.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderPassTestSupport.h"
#include "Runtime/Startup/IScreenSize.h"
#include "Runtime/Testing/ScopedModuleInterface.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"

using UI::Canvas;
using UI::CanvasRenderer;

namespace
{
// Gives overlay canvases a fixed screen of 1024 by 768, so that the expected sizes and positions
// can be worked out by hand.
class CanvasTestScreen final : public IScreenSize
{
public:
    void GetScreenSize(int& width, int& height) override
    {
        width = 1024;
        height = 768;
    }
};

// Owns the game objects made through MakeObject. Objects from MakeLiveObject are not recorded
// here, so a test that makes them has to destroy them itself.
class UICanvasComponents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureEngineClassesInitialized();
        // The other helpers use the manager without a null check, so a test must not start without
        // one.
        ASSERT_NE(nullptr, UI::GetCanvasManager());
    }
    void TearDown() override
    {
        // Newest first, so a child made under a parent goes before that parent. The lookup by ID
        // yields null for objects a test has already destroyed, and those are passed over.
        for (auto made = m_Made.rbegin(); made != m_Made.rend(); ++made)
            if (Object* object = Object::IDToPointer(*made))
                DestroyObjectHighLevel(object, true);
        // The manager's queue is shared by the tests, so renderers still waiting in it must not
        // carry over into the next one.
        UI::GetCanvasManager()->ClearDirtyRenderers();
    }

    // The object is created with a RectTransform as its transform. Tests rely on that when they
    // cast GetTransform() to UI::RectTransform without a check.
    Vantu::GameObject& MakeObject(const char* name, Vantu::GameObject* parent = nullptr)
    {
        Vantu::GameObject* gameObject = CreateGameObject(name, "RectTransform", nullptr);
        m_Made.push_back(gameObject->GetInstanceID());
        if (parent != nullptr)
            gameObject->GetTransform()->SetParent(parent->GetTransform(), false);
        return *gameObject;
    }
    template <class T>
    T* Add(Vantu::GameObject& gameObject)
    {
        // ASSERT_NE can't be used in a function that returns a value, so a failed add is reported
        // with its error text and the caller still gets the null pointer.
        std::string error;
        Vantu::Component* added = AddComponent(gameObject, T::kClassID, nullptr, &error);
        EXPECT_NE(added, nullptr) << error;
        return static_cast<T*>(added);
    }
    // Settings that decide where a canvas joins the lists take effect when
    // it joins them again.
    Canvas* MakeCanvas(const char* name, UI::RenderMode mode, int order = 0, Vantu::GameObject* parent = nullptr,
                       bool overrideSorting = false)
    {
        Canvas* canvas = Add<Canvas>(MakeObject(name, parent));
        // A component that was just added is already enabled and listed among the roots, so the
        // canvas is taken out first. Setting the mode, order and override while it is out lets the
        // enabling below place it by the new values.
        canvas->SetEnabled(false);
        canvas->SetRenderMode(mode);
        canvas->SetSortingOrder(order);
        canvas->SetOverrideSorting(overrideSorting);
        canvas->SetEnabled(true);
        return canvas;
    }
    // Adds a renderer with a quad of 10 by 10 units whose left edge is at x in its own space. An x
    // of 60 thus covers 60 to 70 across and 0 to 10 upwards, which the bounds checks build on. The
    // material is passed as an instance ID and need not belong to a live material.
    CanvasRenderer* MakeQuad(const char* name, Vantu::GameObject& parent, int32_t material, float x = 0)
    {
        CanvasRenderer* renderer = Add<CanvasRenderer>(MakeObject(name, &parent));
        const UI::CanvasVertex quad[4] = {
            {{x, 0, 0}, {0, 0, -1}, {255, 255, 255, 255}, {0, 0}, {0, 0}, {1, 0, 0, -1}},
            {{x, 10, 0}, {0, 0, -1}, {255, 255, 255, 255}, {0, 1}, {0, 0}, {1, 0, 0, -1}},
            {{x + 10, 10, 0}, {0, 0, -1}, {255, 255, 255, 255}, {1, 1}, {0, 0}, {1, 0, 0, -1}},
            {{x + 10, 0, 0}, {0, 0, -1}, {255, 255, 255, 255}, {1, 0}, {0, 0}, {1, 0, 0, -1}},
        };
        renderer->SetVertices(quad, 4);
        renderer->SetMaterial(material, 0);
        return renderer;
    }
    // Picks the given canvases out of the manager's roots, in the manager's order. The order of
    // the arguments has no effect, and roots that are not named are left out, so a test can
    // compare exact sequences even if other canvases exist.
    static std::vector<Canvas*> Ours(std::initializer_list<Canvas*> canvases)
    {
        std::vector<Canvas*> ours;
        for (Canvas* root : UI::GetCanvasManager()->GetRootCanvases())
            for (Canvas* canvas : canvases)
                if (root == canvas)
                    ours.push_back(canvas);
        return ours;
    }
    // Takes a canvas for a root when its render order is below the number of roots. This relies on
    // the manager reporting at least that number for a canvas that is not in the list. The cast
    // keeps the comparison signed.
    static bool InRoots(Canvas* canvas)
    {
        return UI::GetCanvasManager()->GetRenderOrder(canvas) <
               int32_t(UI::GetCanvasManager()->GetRootCanvases().size());
    }
    // Searches the parent's own list instead of asking the child for its parent, because the two
    // can differ: a canvas that overrides sorting still has a parent canvas but is not in its
    // list.
    static bool IsChildOf(Canvas* child, Canvas* parent)
    {
        for (Canvas* listed : parent->GetChildCanvases())
            if (listed == child)
                return true;
        return false;
    }

    // Instance IDs instead of pointers, because a test may destroy an object early and a pointer
    // to it would then dangle.
    std::vector<int> m_Made;
};
}  // namespace

TEST_F(UICanvasComponents, ANewCanvasDrawsInTheWorldAtUnitScale)
{
    // Added directly and not through MakeCanvas, which would overwrite the defaults checked here.
    Canvas* canvas = Add<Canvas>(MakeObject("Fresh"));
    EXPECT_EQ(UI::kWorldSpace, canvas->GetStoredRenderMode());
    EXPECT_EQ(UI::kWorldSpace, canvas->GetRenderMode());
    EXPECT_EQ(100.0f, canvas->GetPlaneDistance());
    EXPECT_EQ(1.0f, canvas->GetScaleFactor());
    EXPECT_EQ(100.0f, canvas->GetReferencePixelsPerUnit());
    EXPECT_TRUE(canvas->GetReceivesEvents());
    EXPECT_FALSE(canvas->GetPixelPerfect());
    EXPECT_TRUE(InRoots(canvas));
    EXPECT_EQ(nullptr, canvas->GetParentCanvas());
}

TEST_F(UICanvasComponents, RootsKeepTheirDrawingOrder)
{
    Canvas* five = MakeCanvas("Five", UI::kScreenSpaceOverlay, 5);
    Canvas* one = MakeCanvas("One", UI::kScreenSpaceOverlay, 1);
    Canvas* fiveAgain = MakeCanvas("FiveAgain", UI::kScreenSpaceOverlay, 5);
    // Checked before any sort, so joining the list must already place the canvases: One goes in
    // front of Five, and FiveAgain, with an equal order, goes behind it.
    EXPECT_EQ((std::vector<Canvas*>{one, five, fiveAgain}), Ours({five, one, fiveAgain}));
    // Sorting a list that is already in order must change nothing, and equal orders must not trade
    // places.
    UI::GetCanvasManager()->SortRootCanvases();
    EXPECT_EQ((std::vector<Canvas*>{one, five, fiveAgain}), Ours({five, one, fiveAgain}));

    // Camera canvases: the farther plane first.
    Vantu::GameObject& eye = MakeObject("Eye");
    Camera* camera = Add<Camera>(eye);
    std::vector<Canvas*> planes;
    // The two planes at 50 test the tie. Farthest first gives 50, 50, 30, 10, which are the
    // indices 1, 3, 2, 0.
    for (float distance : {10.0f, 50.0f, 30.0f, 50.0f})
    {
        Canvas* canvas = MakeCanvas("Plane", UI::kScreenSpaceCamera);
        // The camera and distance are set after the canvas has joined the roots, so its place
        // there does not reflect them until the explicit sort below.
        canvas->SetCamera(camera);
        canvas->SetPlaneDistance(distance);
        planes.push_back(canvas);
    }
    UI::GetCanvasManager()->SortRootCanvases();
    // Equal planes keep the order they were added in.
    EXPECT_EQ((std::vector<Canvas*>{planes[1], planes[3], planes[2], planes[0]}),
              Ours({planes[0], planes[1], planes[2], planes[3]}));
}

TEST_F(UICanvasComponents, MixedModesStayWhereTheyWereAdded)
{
    Canvas* world = MakeCanvas("World", UI::kWorldSpace);
    Canvas* three = MakeCanvas("Three", UI::kScreenSpaceOverlay, 3);
    // Order 0 does not bring this canvas in front of the overlay of order 3. It stays last, where
    // it was added.
    Canvas* worldAgain = MakeCanvas("WorldAgain", UI::kWorldSpace);
    // Goes before the first root of a greater order, whatever its mode.
    Canvas* one = MakeCanvas("One", UI::kScreenSpaceOverlay, 1);
    const std::vector<Canvas*> added{world, one, three, worldAgain};
    EXPECT_EQ(added, Ours({world, three, worldAgain, one}));
    // Read along the list the orders are 0, 1, 3, 0. The sort must still leave it alone, as it
    // mixes world and overlay canvases.
    UI::GetCanvasManager()->SortRootCanvases();
    EXPECT_EQ(added, Ours({world, three, worldAgain, one}));
}

TEST_F(UICanvasComponents, NestedCanvasesFollowTheirParent)
{
    Canvas* root = MakeCanvas("Root", UI::kScreenSpaceOverlay);
    Vantu::GameObject& rootObject = *root->GetGameObject();
    root->UpdateCanvas();
    Canvas* nested = MakeCanvas("Nested", UI::kWorldSpace, 0, &rootObject);
    // Nesting a canvas has to flag the parent's element list, so that the next update gathers the
    // hierarchy again.
    EXPECT_EQ(1, root->GetElementList().hierarchyChanged);
    EXPECT_EQ(root, nested->GetParentCanvas());
    EXPECT_TRUE(IsChildOf(nested, root));
    EXPECT_FALSE(InRoots(nested));
    // The nested canvas was set to world space, but while it has a parent canvas the parent's mode
    // is the one that counts.
    EXPECT_EQ(UI::kScreenSpaceOverlay, nested->GetRenderMode());
    root->SetScaleFactor(3);
    EXPECT_EQ(3.0f, nested->GetScaleFactor());
    root->SetPixelPerfect(true);
    EXPECT_TRUE(nested->GetPixelPerfect());
    // With the override on, the nested canvas goes by its own setting, which was never turned on,
    // and no longer by the root's.
    nested->SetOverridePixelPerfect(true);
    EXPECT_FALSE(nested->GetPixelPerfect());

    // The consistency check moves a canvas whose override changed.
    nested->SetOverrideSorting(true);
    nested->CheckConsistency();
    EXPECT_TRUE(InRoots(nested));
    EXPECT_FALSE(IsChildOf(nested, root));
    nested->SetOverrideSorting(false);
    nested->CheckConsistency();
    EXPECT_FALSE(InRoots(nested));
    EXPECT_TRUE(IsChildOf(nested, root));

    // Overriding the sorting makes it a root that still takes its parent's
    // mode and scale.
    Canvas* sorted = MakeCanvas("Sorted", UI::kWorldSpace, 0, &rootObject, true);
    EXPECT_EQ(root, sorted->GetParentCanvas());
    EXPECT_TRUE(InRoots(sorted));
    EXPECT_FALSE(IsChildOf(sorted, root));
    EXPECT_EQ(UI::kScreenSpaceOverlay, sorted->GetRenderMode());
    EXPECT_EQ(3.0f, sorted->GetScaleFactor());
    EXPECT_TRUE(sorted->GetPixelPerfect());

    // Re-parented under another canvas, then under none.
    Canvas* other = MakeCanvas("Other", UI::kWorldSpace);
    // Only the transform is touched here. The canvas has to follow by itself, so its parent, the
    // lists and the mode are checked without a call to CheckConsistency.
    nested->GetGameObject()->GetTransform()->SetParent(other->GetGameObject()->GetTransform(), false);
    EXPECT_EQ(other, nested->GetParentCanvas());
    EXPECT_TRUE(IsChildOf(nested, other));
    EXPECT_FALSE(IsChildOf(nested, root));
    EXPECT_EQ(UI::kWorldSpace, nested->GetRenderMode());
    nested->GetGameObject()->GetTransform()->SetParent(nullptr, false);
    EXPECT_EQ(nullptr, nested->GetParentCanvas());
    EXPECT_TRUE(InRoots(nested));
    EXPECT_FALSE(IsChildOf(nested, other));

    // A disabled parent is skipped.
    Canvas* inner = MakeCanvas("Inner", UI::kWorldSpace, 0, nested->GetGameObject());
    Canvas* innermost = MakeCanvas("Innermost", UI::kWorldSpace, 0, inner->GetGameObject());
    inner->SetEnabled(false);
    // Innermost looks past the disabled Inner to the next enabled canvas above it and moves into
    // that one's list. Nested has no parent by now, so the search ends there.
    EXPECT_EQ(nested, innermost->GetParentCanvas());
    EXPECT_TRUE(IsChildOf(innermost, nested));
}

TEST_F(UICanvasComponents, ScreenCanvasesSizeTheirRectTransform)
{
    CanvasTestScreen screen;
    // The screen stands in for the module only within this scope. It is declared first, so it
    // outlives the registration that points to it.
    ScopedModuleInterface<IScreenSize> scoped(&screen);
    Canvas* overlay = MakeCanvas("Overlay", UI::kScreenSpaceOverlay);
    UI::RectTransform* rect = static_cast<UI::RectTransform*>(overlay->GetGameObject()->GetTransform());
    // The rotation, pivot and anchors are set to values the layout must overwrite. Had they been
    // left at their resting values, the checks below could pass without any layout having run.
    rect->SetRotation(Quaternionf(0, 0.6f, 0, 0.8f));
    rect->SetPivot(Vector2f(0, 1));
    rect->SetAnchorMin(Vector2f(0.25f, 0.5f));
    rect->SetAnchorMax(Vector2f(1, 1));
    // Setting the factor lays the canvas out again. The size is the screen divided by the factor,
    // 1024 / 2 by 768 / 2, and the local scale of 2 makes up for it. The position is the centre of
    // the screen, which with a factor of 2 happens to be the same pair of numbers.
    overlay->SetScaleFactor(2);
    EXPECT_EQ(Vector2f(512, 384), rect->GetSizeDelta());
    EXPECT_EQ(Vector3f(2, 2, 2), rect->GetLocalScale());
    EXPECT_EQ(Vector2f(512, 384), rect->GetAnchoredPosition());
    EXPECT_EQ(Vector2f(0, 0), rect->GetAnchorMin());
    EXPECT_EQ(Vector2f(0, 0), rect->GetAnchorMax());
    EXPECT_EQ(Vector2f(0.5f, 0.5f), rect->GetPivot());
    EXPECT_TRUE(rect->GetRotation() == Quaternionf::Identity());

    // Zero is raised to the floor; not-a-number is ignored.
    overlay->SetScaleFactor(0);
    EXPECT_EQ(0.0001f, overlay->GetScaleFactor());
    overlay->SetScaleFactor(NAN);
    EXPECT_EQ(0.0001f, overlay->GetScaleFactor());
    // A negative value ends at the same floor as a zero scale factor.
    overlay->SetReferencePixelsPerUnit(-4);
    EXPECT_EQ(0.0001f, overlay->GetReferencePixelsPerUnit());

    // A world canvas keeps whatever it has.
    Canvas* world = MakeCanvas("World", UI::kWorldSpace);
    UI::RectTransform* worldRect = static_cast<UI::RectTransform*>(world->GetGameObject()->GetTransform());
    worldRect->SetSizeDelta(Vector2f(7, 9));
    world->UpdateCanvasRectTransform(true);
    EXPECT_EQ(Vector2f(7, 9), worldRect->GetSizeDelta());
}

TEST_F(UICanvasComponents, CameraCanvasesSitOnTheirPlane)
{
    // The render manager is shared with other tests, so its window is kept here and put back at
    // the end.
    const Rectf window = GetRenderManager().GetWindowRect();
    GetRenderManager().SetWindowRect(Rectf{0, 0, 1024, 768});
    Vantu::GameObject& eye = MakeObject("Eye");
    Camera* camera = Add<Camera>(eye);
    camera->SetFieldOfView(60);
    eye.GetTransform()->SetPosition(Vector3f(1, 2, 3));
    Canvas* canvas = MakeCanvas("Plane", UI::kScreenSpaceCamera);
    canvas->SetCamera(camera);
    canvas->UpdateCanvasRectTransform(true);
    UI::RectTransform* rect = static_cast<UI::RectTransform*>(canvas->GetGameObject()->GetTransform());
    // A field of view of 60 degrees has a half angle of 30. At the default distance of 100 the
    // view is 2 * 100 * tan(30), about 115.47 units, high. Spread over 768 pixels that is about
    // 0.1504 units for a pixel, which becomes the scale of the canvas.
    const float expected = float(2.0 * 100.0 * std::tan(30.0 / 180.0 * 3.14159265358979323846) / 768.0);
    EXPECT_NEAR(expected, rect->GetLocalScale().x, 1e-7f);
    EXPECT_EQ(Vector2f(1024, 768), rect->GetSizeDelta());
    // The camera is at (1, 2, 3) and not turned, so it looks along z and the plane lies at 3 + 100
    // = 103.
    const Vector3f position = rect->GetPosition();
    EXPECT_NEAR(1.0f, position.x, 1e-4f);
    EXPECT_NEAR(2.0f, position.y, 1e-4f);
    EXPECT_NEAR(103.0f, position.z, 1e-4f);
    // A world canvas with a camera stays where it is.
    Canvas* world = MakeCanvas("World", UI::kWorldSpace);
    world->SetCamera(camera);
    EXPECT_EQ(0, world->PlaceInFrontOfCamera());
    EXPECT_EQ(Vector3f(0, 0, 0), world->GetGameObject()->GetTransform()->GetPosition());
    // Without a camera it is an overlay canvas.
    canvas->SetCamera(nullptr);
    EXPECT_EQ(UI::kScreenSpaceOverlay, canvas->GetRenderMode());
    GetRenderManager().SetWindowRect(window);
}

TEST_F(UICanvasComponents, GatheringOrdersRenderersMasksAndNestedCanvases)
{
    Canvas* root = MakeCanvas("Root", UI::kWorldSpace);
    Vantu::GameObject& rootObject = *root->GetGameObject();
    CanvasRenderer* first = MakeQuad("First", rootObject, 5);
    // No update has gathered the renderer yet, so it has no depth.
    EXPECT_EQ(-1, first->GetAbsoluteDepth());
    CanvasRenderer* mask = MakeQuad("Mask", rootObject, 5, 20);
    mask->SetIsMask(true);
    CanvasRenderer* masked = MakeQuad("Masked", *mask->GetGameObject(), 5, 20);
    Canvas* nested = MakeCanvas("Nested", UI::kWorldSpace, 0, &rootObject);
    CanvasRenderer* inside = MakeQuad("Inside", *nested->GetGameObject(), 6, 100);
    CanvasRenderer* last = MakeQuad("Last", rootObject, 5, 60);

    // The root's update only puts a placeholder where the nested canvas sits. The nested canvas
    // gathers its own renderers, so it needs its own update before Inside has a handle to check.
    EXPECT_TRUE(root->UpdateCanvas());
    nested->UpdateCanvas();
    // First, the mask, its descendant, the mask's pop, the nested canvas's
    // placeholder, last.
    EXPECT_EQ(0, first->GetMainHandle().elementIndex);
    EXPECT_EQ(1, mask->GetMainHandle().elementIndex);
    EXPECT_EQ(2, masked->GetMainHandle().elementIndex);
    EXPECT_EQ(3, mask->GetPopHandle().elementIndex);
    EXPECT_EQ(5, last->GetMainHandle().elementIndex);
    const UI::CanvasElementList& elements = root->GetElementList();
    // Asserted and not just expected, because the checks below index up to element 5.
    ASSERT_EQ(6u, elements.elements.size());
    EXPECT_EQ(1, elements.elements[4].nestedCanvas);
    // Each element's box in root space comes from its vertices.
    EXPECT_EQ(Vector3f(60, 0, 0), elements.elements[5].localBounds.m_Min);
    EXPECT_EQ(60.0f, elements.elements[5].rectX);
    EXPECT_EQ(10.0f, elements.elements[5].rectWidth);
    EXPECT_EQ(10.0f, elements.elements[5].rectHeight);
    EXPECT_EQ(UI::kCanvasElementMaskPop, elements.elements[3].maskState);
    // The pop element refers back to element 1, the mask that it closes.
    EXPECT_EQ(1, elements.elements[3].pairIndex);
    // Inside is registered with the nested canvas's list. The root's list knows that canvas only
    // as element 4.
    EXPECT_EQ(&nested->GetElementList(), inside->GetMainHandle().list);
    // Depths run through the nested canvas where it sits.
    EXPECT_EQ(0, first->GetAbsoluteDepth());
    EXPECT_EQ(1, mask->GetAbsoluteDepth());
    EXPECT_EQ(2, masked->GetAbsoluteDepth());
    // Inside is the only element of its own list, so its index there is 0. Its depth is counted
    // from the placeholder at 4, and Last still follows at 5.
    EXPECT_EQ(4, inside->GetAbsoluteDepth());
    EXPECT_EQ(5, last->GetAbsoluteDepth());
    // The nested canvas is one sub-mesh that batches nothing.
    const UI::CanvasBatch& batch = root->GetBatches().at(0);
    int nestedSubMeshes = 0;
    for (bool flag : batch.nestedFlags)
        nestedSubMeshes += flag ? 1 : 0;
    EXPECT_EQ(1, nestedSubMeshes);

    // Bounds hold the nested canvas's batch too.
    const AABB bounds = root->GetHierarchyBounds();
    EXPECT_EQ(0.0f, bounds.GetMin().x);
    EXPECT_EQ(110.0f, bounds.GetMax().x);
    EXPECT_EQ(10.0f, bounds.GetMax().y);
}

TEST_F(UICanvasComponents, RenderersQueueTheirChangesForTheNextUpdate)
{
    Canvas* root = MakeCanvas("Root", UI::kWorldSpace);
    CanvasRenderer* quad = MakeQuad("Quad", *root->GetGameObject(), 5);
    root->UpdateCanvas();
    // The update has to empty both the queue and the bits. Otherwise the checks after the next
    // change would prove nothing.
    EXPECT_FALSE(UI::GetCanvasManager()->IsDirty(quad));
    EXPECT_EQ(0, quad->GetDirtyBits());

    // The same colour still queues it.
    quad->SetColor(quad->GetColor());
    EXPECT_TRUE(UI::GetCanvasManager()->IsDirty(quad));
    EXPECT_EQ(CanvasRenderer::kDirtyColor, quad->GetDirtyBits());
    root->UpdateCanvas();
    EXPECT_EQ(0, quad->GetDirtyBits());

    // Inactive, changes wait; a clear reaches the canvas at once.
    quad->GetGameObject()->SetActive(false);
    quad->SetColor(ColorRGBAf(1, 0, 0, 1));
    root->UpdateCanvas();
    // The update ran while the renderer was inactive, so the colour change must still be pending
    // and not lost.
    EXPECT_EQ(CanvasRenderer::kDirtyColor, quad->GetDirtyBits());
    quad->Clear();
    root->UpdateCanvas();
    EXPECT_EQ(0, quad->GetDirtyBits());
    const UI::CanvasElement& element = root->GetElementList().elements[0];
    EXPECT_EQ(0, element.vertexCount);
    EXPECT_EQ(0, element.materialID);
    // The red set while inactive has a green of 0, so a green of 1 shows that the pending colour
    // was dropped by the clear and did not reach the element.
    EXPECT_EQ(1.0f, element.color.g);

    // An inactive renderer's new array reaches its elements at once: the
    // old one is gone before any rebuild could read it.
    quad->SetColor(ColorRGBAf(1, 1, 1, 1));
    const std::vector<UI::CanvasVertex> eight(
        8, UI::CanvasVertex{{1, 1, 0}, {0, 0, -1}, {255, 255, 255, 255}, {0, 0}, {0, 0}, {1, 0, 0, -1}});
    quad->SetMaterial(5, 0);
    quad->SetVertices(eight.data(), 8);
    // Forces a rebuild, which reads the vertices through the elements.
    root->SetElementsChanged();
    root->UpdateCanvas();
    // The element points at the renderer's own array and holds no copy. That is why a replaced
    // array has to reach the element at once, even for an inactive renderer.
    EXPECT_EQ(quad->GetVertices(), root->GetElementList().elements[0].vertices);
    EXPECT_EQ(8, root->GetElementList().elements[0].vertexCount);

    // Moved to another canvas: both gather again.
    quad->GetGameObject()->SetActive(true);
    Canvas* other = MakeCanvas("Other", UI::kWorldSpace);
    quad->GetGameObject()->GetTransform()->SetParent(other->GetGameObject()->GetTransform(), false);
    EXPECT_EQ(other, quad->GetCanvas());
    root->UpdateCanvas();
    other->UpdateCanvas();
    // The quad was the root's only renderer, so gathering again leaves the old canvas with no
    // elements at all.
    EXPECT_TRUE(root->GetElementList().elements.empty());
    EXPECT_EQ(&other->GetElementList(), quad->GetMainHandle().list);
    EXPECT_EQ(0, quad->GetAbsoluteDepth());

    // A canvas leaving the manager lets go of its renderers.
    other->SetEnabled(false);
    EXPECT_FALSE(quad->GetMainHandle().IsRegistered());
    EXPECT_EQ(-1, quad->GetAbsoluteDepth());
    // Enabled and updated once more so that the quad is registered again. Only then does
    // destroying it have a handle to clear.
    other->SetEnabled(true);
    other->UpdateCanvas();

    // Destroyed, it leaves the list and the queue.
    DestroyObjectHighLevel(quad->GetGameObject(), true);
    // No update has run since, so the slot is still there and only its handle has become null.
    EXPECT_EQ(nullptr, other->GetElementList().handles[0]);
}

namespace
{
// Declares the stencil and colour mask properties that the mask materials are expected to set,
// around a pass that just writes white. The defaults matter too: the push copy is expected to keep
// the colour mask of 15.
const char kStencilShader[] = R"(Shader "Tests/Canvas Stencil" {
Properties {
    _Stencil ("Stencil", Float) = 0
    _StencilOp ("Stencil Operation", Float) = 0
    _StencilReadMask ("Read Mask", Float) = 255
    _StencilWriteMask ("Write Mask", Float) = 255
    _ColorMask ("Colour Mask", Float) = 15
}
SubShader { Pass {
    Program "vp" { SubProgram "gles3 " { Bind "vertex" Vertex "!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
void main() { gl_Position = _glesVertex; }
#endif
#ifdef FRAGMENT
out lowp vec4 _glesFragData;
void main() { _glesFragData = vec4(1.0); }
#endif
" } }
    Program "fp" { SubProgram "gles3 " { "!!GLES3" } }
} }
}
)";

// Takes any pass, as a device with programmable passes does.
using CanvasStencilDevice = ShaderPassTesting::CombinerProgramDevice;

// The shader system's registries go with the test.
struct ScopedCanvasStencilDevice
{
    ScopedCanvasStencilDevice()
    {
        Shadrel::InitializeShaderSystem();
        SetGfxDevice(&device);
        GetShaderGlobalState().keywordWordCount = 2;
    }
    // The device stays current while the shader system shuts down and is cleared afterwards. The
    // member itself is destroyed after this body, so the global device pointer never refers to a
    // dead object.
    ~ScopedCanvasStencilDevice()
    {
        Shader::ShutdownShaderSystem();
        SetGfxDevice(nullptr);
        DestroyShaderGlobalState();
    }
    CanvasStencilDevice device;
};
}  // namespace

TEST_F(UICanvasComponents, MasksCopyTheirMaterialWithStencilSettings)
{
    ScopedCanvasStencilDevice device;
    Shader* shader = MakeLiveObject<Shader>();
    ASSERT_TRUE(shader->SetScriptTextAndApply(kStencilShader));
    Vantu::Material* base = MakeLiveObject<Vantu::Material>();
    base->SetShader(shader);
    base->SetName("Canvas Test Material");
    const int32_t stencil = FastPropertyName::Intern("_Stencil");
    const int32_t op = FastPropertyName::Intern("_StencilOp");
    const int32_t readMask = FastPropertyName::Intern("_StencilReadMask");
    const int32_t writeMask = FastPropertyName::Intern("_StencilWriteMask");
    const int32_t colorMask = FastPropertyName::Intern("_ColorMask");
    // In these rows the write mask is one bit, 1 shifted left by the base stencil value: 1, 2 and
    // 8 for 0, 1 and 3. Both copies use the base value with that bit added as their stencil, so 3
    // gives 3 | 8 = 11. The push reads only the base bits, here 3, and the pop reads all of them,
    // here 11.
    const struct
    {
        float stencil;
        float pushStencil, pushRead, pushWrite;
        float popStencil, popRead, popWrite;
    } cases[] = {
        {0, 1, 0, 1, 1, 1, 1},
        {1, 3, 1, 2, 3, 3, 2},
        {3, 11, 3, 8, 11, 11, 8},
    };
    Canvas* root = MakeCanvas("Root", UI::kWorldSpace);
    for (const auto& c : cases)
    {
        base->SetFloat(stencil, c.stencil);
        CanvasRenderer* renderer = MakeQuad("Mask", *root->GetGameObject(), base->GetInstanceID());
        renderer->SetIsMask(true);
        // The cast gives null both for an ID that does not resolve and for an object that is not a
        // material, and the asserts below stop the test in either case.
        Vantu::Material* push =
            dynamic_cast<Vantu::Material*>(Object::IDToPointer(renderer->GetPushStencilMaterialID()));
        Vantu::Material* pop = dynamic_cast<Vantu::Material*>(Object::IDToPointer(renderer->GetPopStencilMaterialID()));
        ASSERT_NE(nullptr, push);
        ASSERT_NE(nullptr, pop);
        EXPECT_EQ(std::string("Canvas Test Material"), push->GetName());
        EXPECT_EQ(61, push->GetHideFlags());
        EXPECT_EQ(c.pushStencil, push->GetFloat(stencil)) << c.stencil;
        EXPECT_EQ(c.pushRead, push->GetFloat(readMask)) << c.stencil;
        EXPECT_EQ(c.pushWrite, push->GetFloat(writeMask)) << c.stencil;
        EXPECT_EQ(2.0f, push->GetFloat(op));
        EXPECT_EQ(15.0f, push->GetFloat(colorMask));
        EXPECT_EQ(c.popStencil, pop->GetFloat(stencil)) << c.stencil;
        EXPECT_EQ(c.popRead, pop->GetFloat(readMask)) << c.stencil;
        EXPECT_EQ(c.popWrite, pop->GetFloat(writeMask)) << c.stencil;
        EXPECT_EQ(1.0f, pop->GetFloat(op));
        // The pop copy must write no colour, while the push copy above keeps the shader's default
        // mask.
        EXPECT_EQ(0.0f, pop->GetFloat(colorMask));
        // The elements draw with the copies.
        root->UpdateCanvas();
        const UI::CanvasElementList& list = root->GetElementList();
        EXPECT_EQ(push->GetInstanceID(), list.elements[size_t(renderer->GetMainHandle().elementIndex)].materialID);
        EXPECT_EQ(pop->GetInstanceID(), list.elements[size_t(renderer->GetPopHandle().elementIndex)].materialID);

        // Unmasking destroys both.
        const int32_t pushID = push->GetInstanceID(), popID = pop->GetInstanceID();
        renderer->SetIsMask(false);
        EXPECT_EQ(nullptr, Object::IDToPointer(pushID));
        EXPECT_EQ(nullptr, Object::IDToPointer(popID));
        EXPECT_EQ(0, renderer->GetPushStencilMaterialID());
        // Leaves the root without renderers before the next case builds its own mask.
        DestroyObjectHighLevel(renderer->GetGameObject(), true);
    }
    // A material that does not resolve makes no copies.
    CanvasRenderer* loose = MakeQuad("Loose", *root->GetGameObject(), 987654);
    loose->SetIsMask(true);
    EXPECT_EQ(0, loose->GetPushStencilMaterialID());
    // Neither object is known to the fixture, so both are destroyed by hand: the material first,
    // as it uses the shader, and both while the device is still in place.
    DestroySingleObject(base);
    DestroySingleObject(shader);
}

TEST_F(UICanvasComponents, StoredCanvasesReadBackEveryWay)
{
    Canvas* written = MakeLiveObject<Canvas>();
    written->SetRenderMode(UI::kScreenSpaceCamera);
    written->SetPlaneDistance(42.5f);
    written->SetPixelPerfect(true);
    written->SetOverrideSorting(true);
    // Four different bytes show a swap that goes wrong. The order of -300 needs both of its bytes
    // and its sign, which a value of one byte would not test.
    written->SetSortingLayerID(0x01020304);
    written->SetSortingOrder(-300);
    const std::vector<uint8_t> bytes =
        SerializeWriteWith(0, [&](StreamWriteTransfer& transfer) { written->VirtualTransferStreamWrite(transfer); });
    // The component's 12 and the enabled byte, aligned; the mode, the
    // camera's 12, the plane, four flags, the layer and the 16-bit order.
    ASSERT_EQ(46u, bytes.size());
    // The mode starts at 16, the camera reference at 20, the plane at 32, the four flags at 36,
    // the layer at 40 and the order at 44, which ends the data at 46.
    EXPECT_EQ(1, bytes[16]);
    EXPECT_EQ(1, bytes[36]);
    EXPECT_EQ(1, bytes[38]);
    std::vector<uint8_t> swapped = bytes;
    // Turns round each field of more than one byte to get the opposite byte order: first those of
    // four bytes, then the eight-byte halves of the two references, then the order. The enabled
    // byte and the flags are single bytes and stay as they are. A change to the stored layout has
    // to be repeated in these offsets.
    for (size_t at : {0, 16, 20, 32, 40})
        std::reverse(swapped.begin() + long(at), swapped.begin() + long(at) + 4);
    for (size_t at : {4, 24})
        std::reverse(swapped.begin() + long(at), swapped.begin() + long(at) + 8);
    std::reverse(swapped.begin() + 44, swapped.begin() + 46);
    // Both byte orders go through their own transfer type and must give the same values.
    for (bool isSwapped : {false, true})
    {
        SerializeTestBytes source(isSwapped ? swapped : bytes, 8);
        Canvas* read = MakeLiveObject<Canvas>();
        if (isSwapped)
        {
            SwappedReadTransfer transfer(TransferOption::SwapBytes, kMemTempAlloc);
            transfer.GetCachedReader().Init(source.Cacher(), 0, swapped.size());
            read->VirtualTransferSwappedRead(transfer);
        }
        else
        {
            StreamReadTransfer transfer(0, kMemTempAlloc);
            transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
            read->VirtualTransferStreamRead(transfer);
        }
        EXPECT_EQ(UI::kScreenSpaceCamera, read->GetStoredRenderMode()) << isSwapped;
        EXPECT_EQ(42.5f, read->GetPlaneDistance()) << isSwapped;
        EXPECT_TRUE(read->GetPixelPerfect()) << isSwapped;
        EXPECT_TRUE(read->GetOverrideSorting()) << isSwapped;
        EXPECT_EQ(0x01020304, read->GetSortingLayerID()) << isSwapped;
        EXPECT_EQ(-300, read->GetSortingOrder()) << isSwapped;
        // Made anew in each round and not recorded by the fixture, so it is destroyed here.
        DestroySingleObject(read);
    }
    DestroySingleObject(written);
}

TEST_F(UICanvasComponents, ANonFiniteStoredPlaneDistanceTakesTheDefault)
{
    const Rectf window = GetRenderManager().GetWindowRect();
    GetRenderManager().SetWindowRect(Rectf{0, 0, 1024, 768});
    Vantu::GameObject& eye = MakeObject("Eye");
    Camera* camera = Add<Camera>(eye);
    for (float distance : {NAN, INFINITY, -INFINITY})
    {
        // Names the distance in a failure message, since the three rounds share the same checks.
        SCOPED_TRACE(distance);
        Canvas* written = MakeLiveObject<Canvas>();
        written->SetPlaneDistance(distance);
        const std::vector<uint8_t> bytes = SerializeWriteWith(
            0, [&](StreamWriteTransfer& transfer) { written->VirtualTransferStreamWrite(transfer); });
        DestroySingleObject(written);
        Canvas* canvas = MakeCanvas("Plane", UI::kScreenSpaceCamera);
        // The stored body read over a live canvas: the reference to its
        // game object is written back in place first.
        std::vector<uint8_t> stored = bytes;
        const int32_t self = canvas->GetGameObject()->GetInstanceID();
        std::memcpy(stored.data(), &self, 4);
        SerializeTestBytes source(stored, 8);
        StreamReadTransfer transfer(0, kMemTempAlloc);
        transfer.GetCachedReader().Init(source.Cacher(), 0, stored.size());
        canvas->VirtualTransferStreamRead(transfer);
        EXPECT_EQ(100.0f, canvas->GetPlaneDistance());
        // Reading the stored body replaced the mode with the written canvas's default of world
        // space. Without setting it again the canvas would not be placed in front of the camera.
        canvas->SetRenderMode(UI::kScreenSpaceCamera);
        canvas->SetCamera(camera);
        canvas->UpdateCanvasRectTransform(true);
        const Vector3f position = canvas->GetGameObject()->GetTransform()->GetPosition();
        EXPECT_TRUE(std::isfinite(position.x) && std::isfinite(position.z));
        // The camera is at the origin and not turned, so the plane's z is the default distance
        // itself.
        EXPECT_NEAR(100.0f, position.z, 1e-3f);
    }
    GetRenderManager().SetWindowRect(window);
}

TEST_F(UICanvasComponents, AModeOutsideTheThreeIsNoneOfThem)
{
    Canvas* odd = MakeCanvas("Odd", UI::RenderMode(7));
    CanvasRenderer* quad = MakeQuad("Quad", *odd->GetGameObject(), 5);
    EXPECT_EQ(7, int(odd->GetRenderMode()));
    // No frame hook treats it as world, camera or overlay: it is never
    // brought up to date for a draw.
    UI::CanvasManager::UpdateWorldCanvases();
    UI::CanvasManager::UpdateCameraCanvases();
    UI::CanvasManager::RenderOverlays();
    UI::CanvasManager::EarlyUpdate();
    EXPECT_TRUE(odd->GetBatches().empty());
    EXPECT_EQ(-1, quad->GetAbsoluteDepth());
    // A world canvas is, also for a camera rendered on its own.
    Canvas* world = MakeCanvas("World", UI::kWorldSpace);
    CanvasRenderer* seen = MakeQuad("Seen", *world->GetGameObject(), 5);
    Camera* camera = Add<Camera>(MakeObject("Eye"));
    // Rendering a single camera has to update world canvases through its start callbacks alone, as
    // no frame hook has run since this canvas was made.
    RunCameraRenderStartCallbacks(*camera);
    EXPECT_EQ(0, seen->GetAbsoluteDepth());
    // One quad gives one sub-mesh, which carries the material ID that was passed in. The IDs are
    // copied into a vector so that the whole list is compared, its length included.
    EXPECT_EQ(std::vector<int32_t>{5}, std::vector<int32_t>(world->GetBatches().at(0).subMeshMaterials.begin(),
                                                            world->GetBatches().at(0).subMeshMaterials.end()));
}
