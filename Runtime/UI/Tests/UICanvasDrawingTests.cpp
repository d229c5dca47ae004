/*
 * Checks how canvases turn into draw data: sorting keys, the requests queued for scene and camera
 * lists, group alphas in batch meshes, and the pixel and hit-test helpers for rectangles. A
 * fixture builds small object trees, a test calls one of the manager's update or overlay passes,
 * and the result is read from renderer lists, canvas batches or a global shader property. The
 * scene list, the global properties and the dirty queue outlive a test, so setup notes how long
 * the scene list is and teardown cuts it back. World and camera canvases leave requests to
 * inspect, while overlay canvases leave batches.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Modules/GlobalCallbacks.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/RectTransformUtility.h"

using UI::Canvas;
using UI::CanvasGroup;
using UI::CanvasRenderer;

namespace
{
// The helpers record what they create, so a test body needs no cleanup of its own for objects or
// cameras made through them.
class UICanvasDrawing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureEngineClassesInitialized();
        ASSERT_NE(nullptr, UI::GetCanvasManager());
        // The scene's list may already hold entries. This count is the baseline: SceneRequests
        // reads from it onwards and TearDown clears from it onwards.
        m_SceneRequests = GetRendererScene().GetIntermediateRenderers().GetCount();
    }
    void TearDown() override
    {
        // Request lists are emptied before the objects go, because m_Cameras holds raw pointers to
        // components that die with their objects in the next loop.
        GetRendererScene().GetIntermediateRenderers().Clear(m_SceneRequests);
        for (Camera* camera : m_Cameras)
            camera->GetIntermediateRenderers().Clear(0);
        // Newest first, so a child made after its parent is destroyed before it. Going through the
        // instance ID means an object that is already gone resolves to null and is skipped.
        for (auto made = m_Made.rbegin(); made != m_Made.rend(); ++made)
            if (Object* object = Object::IDToPointer(*made))
                DestroyObjectHighLevel(object, true);
        UI::GetCanvasManager()->ClearDirtyRenderers();
    }

    Vantu::GameObject& MakeObject(const char* name, Vantu::GameObject* parent = nullptr)
    {
        // The transform is asked for by class name. MakeRect depends on this when it casts the
        // object's transform to RectTransform.
        Vantu::GameObject* gameObject = CreateGameObject(name, "RectTransform", nullptr);
        m_Made.push_back(gameObject->GetInstanceID());
        if (parent != nullptr)
            gameObject->GetTransform()->SetParent(parent->GetTransform(), false);
        return *gameObject;
    }
    template <class T>
    T* Add(Vantu::GameObject& gameObject)
    {
        std::string error;
        Vantu::Component* added = AddComponent(gameObject, T::kClassID, nullptr, &error);
        // EXPECT rather than ASSERT, since gtest's fatal assertions need a function returning
        // void. After a failed add the caller receives null, with the error text in the log.
        EXPECT_NE(added, nullptr) << error;
        return static_cast<T*>(added);
    }
    Canvas* MakeCanvas(const char* name, UI::RenderMode mode, int order = 0, Vantu::GameObject* parent = nullptr,
                       bool overrideSorting = false)
    {
        Canvas* canvas = Add<Canvas>(MakeObject(name, parent));
        // The mode, order and override are set while the canvas is disabled, so that it is enabled
        // with its final values and not with the defaults.
        canvas->SetEnabled(false);
        canvas->SetRenderMode(mode);
        canvas->SetSortingOrder(order);
        canvas->SetOverrideSorting(overrideSorting);
        canvas->SetEnabled(true);
        return canvas;
    }
    // Adds a child with a 10 x 10 quad whose left edge is at x, its corners running bottom left,
    // top left, top right, bottom right. The vertices are opaque white, so an alpha below 255 in a
    // batch comes from the groups. The material is a bare instance ID that tests look for again in
    // requests and batches.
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
    Camera* MakeCamera()
    {
        Camera* camera = Add<Camera>(MakeObject("Eye"));
        m_Cameras.push_back(camera);
        return camera;
    }
    std::vector<MeshIntermediateRendererWithDistanceSortingOrder*> SceneRequests() const
    {
        return RequestsOf(GetRendererScene().GetIntermediateRenderers(), m_SceneRequests);
    }
    // Returns the entries from index first to the end, in list order. The cast is unchecked, so
    // from that index on the list must hold nothing but canvas mesh requests.
    static std::vector<MeshIntermediateRendererWithDistanceSortingOrder*> RequestsOf(IntermediateRenderers& list,
                                                                                     size_t first = 0)
    {
        std::vector<MeshIntermediateRendererWithDistanceSortingOrder*> requests;
        for (size_t i = first; i < list.GetCount(); ++i)
            requests.push_back(
                static_cast<MeshIntermediateRendererWithDistanceSortingOrder*>(list.GetSceneNodes()[i].renderer));
        return requests;
    }
    static float ZTestMode()
    {
        const float* mode =
            GetShaderGlobalState().globalProperties.FindFloat(FastPropertyName::Intern(kCanvasZTestModeName));
        // A missing property reads as -1, which cannot be mistaken for the modes 4 and 8 that the
        // tests expect.
        return mode != nullptr ? *mode : -1.0f;
    }
    // The alpha bytes of a canvas's first batch mesh.
    static std::vector<int> BatchAlphas(Canvas& canvas)
    {
        // Holds one entry per vertex, so a canvas with a single quad gives four. Without a batch
        // or a mesh the result is empty, and a comparison with four bytes then fails instead of
        // crashing.
        std::vector<int> alphas;
        if (canvas.GetBatches().empty())
            return alphas;
        Mesh* mesh = canvas.GetBatches().begin()->second.mesh;
        if (mesh == nullptr)
            return alphas;
        std::vector<ColorRGBA32> colors(mesh->GetVertexCount());
        mesh->ExtractColorArray(colors.data());
        for (const ColorRGBA32& color : colors)
            alphas.push_back(color.a);
        return alphas;
    }

    size_t m_SceneRequests = 0;
    std::vector<Camera*> m_Cameras;
    // Instance IDs in creation order, which TearDown walks backwards.
    std::vector<int> m_Made;
};
}  // namespace

TEST_F(UICanvasDrawing, SortKeysComeFromTheSortingRoot)
{
    // The low half of the key is the order plus 0x8000: 5 gives 0x8005, -1 gives 0x7FFF, and the
    // ends of the 16-bit range give 0x0000 and 0xFFFF. The offset lets an unsigned comparison of
    // keys follow the signed order. The high half stays 0x8000 throughout.
    const struct
    {
        int order;
        uint32_t key;
    } cases[] = {{0, 0x80008000u}, {5, 0x80008005u}, {-1, 0x80007FFFu}, {32767, 0x8000FFFFu}, {-32768, 0x80000000u}};
    for (const auto& c : cases)
    {
        Canvas* canvas = MakeCanvas("Keyed", UI::kWorldSpace, c.order);
        EXPECT_EQ(c.key, canvas->GetSortingKey()) << c.order;
    }
    // Own overrides sorting and so keys by its own 5. Follower does not, so its 7 is ignored and
    // it takes the root's 0. UnderOwn takes 5 from Own, the nearest overriding canvas above it,
    // and neither its own 9 nor the root's 0.
    Canvas* root = MakeCanvas("Root", UI::kWorldSpace, 0);
    Canvas* own = MakeCanvas("Own", UI::kWorldSpace, 5, root->GetGameObject(), true);
    Canvas* follower = MakeCanvas("Follower", UI::kWorldSpace, 7, root->GetGameObject());
    Canvas* underOwn = MakeCanvas("UnderOwn", UI::kWorldSpace, 9, own->GetGameObject());
    EXPECT_EQ(0x80008005u, own->GetSortingKey());
    EXPECT_EQ(0x80008000u, follower->GetSortingKey());
    EXPECT_EQ(0x80008005u, underOwn->GetSortingKey());
}

TEST_F(UICanvasDrawing, WorldCanvasesQueueOneRequestPerSubMeshInCanvasOrder)
{
    // First has the higher sorting order, yet its requests are expected ahead of Second's. The
    // order shows in the sorting key, not in the place in the list.
    Canvas* first = MakeCanvas("First", UI::kWorldSpace, 3);
    first->GetGameObject()->SetLayer(5);
    MakeQuad("A", *first->GetGameObject(), 11, 0);
    // B overlaps A between x 5 and 10 and has another material, so the canvas ends up with two
    // submeshes.
    MakeQuad("B", *first->GetGameObject(), 12, 5);
    Canvas* second = MakeCanvas("Second", UI::kWorldSpace);
    MakeQuad("C", *second->GetGameObject(), 13, 0);
    // Not a world canvas: the overlay pass draws it.
    Canvas* overlay = MakeCanvas("Overlay", UI::kScreenSpaceOverlay);
    MakeQuad("D", *overlay->GetGameObject(), 14, 0);

    // Preset to the value the overlay pass uses, so that reading 4 afterwards proves the world
    // update wrote the mode itself.
    GetShaderGlobalState().globalProperties.SetFloat(FastPropertyName::Intern(kCanvasZTestModeName), 8.0f);
    UI::CanvasManager::UpdateWorldCanvases();
    EXPECT_EQ(4.0f, ZTestMode());

    const std::vector<MeshIntermediateRendererWithDistanceSortingOrder*> requests = SceneRequests();
    // Fatal, because the loop below indexes three entries. The count also shows that the overlay's
    // quad was not queued.
    ASSERT_EQ(3u, requests.size());
    // The draw index runs on across canvases, 1 and 2 for First and then 3 for Second, while the
    // layer and the key come from the canvas that owns the quad.
    const struct
    {
        int32_t material;
        int16_t drawIndex;
        int layer;
        uint32_t key;
    } expected[] = {{11, 1, 5, 0x80008003u}, {12, 2, 5, 0x80008003u}, {13, 3, 0, 0x80008000u}};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(expected[i].material, requests[i]->GetMaterial(0).GetInstanceID()) << i;
        EXPECT_EQ(expected[i].drawIndex, requests[i]->GetDistanceSortOrder()) << i;
        EXPECT_EQ(expected[i].layer, requests[i]->GetLayer()) << i;
        EXPECT_EQ(expected[i].key, requests[i]->GetSortingKey()) << i;
        // The subset index counts within one canvas's mesh, so it goes 0, 1 for First and starts
        // again at 0 for Second.
        EXPECT_EQ(int(i < 2 ? i : 0), requests[i]->GetSubsetIndex(0)) << i;
    }
    // A camera whose mask leaves out layer 5 culls the first canvas's requests.
    EXPECT_EQ(0u, requests[0]->GetLayerMask() & ~(1u << 5));

    // The overlay pass sets its mode first, with or without overlay canvases.
    overlay->SetEnabled(false);
    // The mode is still 4 from the world update and no overlay made here is enabled, so reading 8
    // afterwards means the pass sets it regardless.
    UI::CanvasManager::RenderOverlays();
    EXPECT_EQ(8.0f, ZTestMode());
}

TEST_F(UICanvasDrawing, CameraCanvasesQueueIntoTheirEnabledCamerasList)
{
    Camera* camera = MakeCamera();
    Canvas* canvas = MakeCanvas("InFront", UI::kScreenSpaceCamera);
    canvas->SetCamera(camera);
    MakeQuad("Q", *canvas->GetGameObject(), 21);
    UI::CanvasManager::UpdateCameraCanvases();
    EXPECT_EQ(4.0f, ZTestMode());
    EXPECT_EQ(1u, camera->GetIntermediateRenderers().GetCount());
    // A camera canvas must go to its camera's list alone; a copy in the scene's list would be seen
    // by other cameras too.
    EXPECT_TRUE(SceneRequests().empty());
    // Emptied so that the counts further down start from zero.
    camera->GetIntermediateRenderers().Clear(0);

    // A camera rendered on its own gets its canvases and the world's.
    Canvas* world = MakeCanvas("World", UI::kWorldSpace);
    MakeQuad("W", *world->GetGameObject(), 22);
    Camera* other = MakeCamera();
    // Goes through the global render start callbacks instead of calling the manager, which also
    // covers the manager being hooked up to them. This camera has no canvas of its own, so its one
    // request is the world quad.
    RunCameraRenderStartCallbacks(*other);
    EXPECT_EQ(1u, other->GetIntermediateRenderers().GetCount());
    RunCameraRenderStartCallbacks(*camera);
    const std::vector<MeshIntermediateRendererWithDistanceSortingOrder*> own =
        RequestsOf(camera->GetIntermediateRenderers());
    // One request is from the camera's own canvas and one from the world canvas. The draw index
    // runs on from one to the other, giving 1 and 2.
    ASSERT_EQ(2u, own.size());
    EXPECT_EQ(1, own[0]->GetDistanceSortOrder());
    EXPECT_EQ(2, own[1]->GetDistanceSortOrder());
    camera->GetIntermediateRenderers().Clear(0);

    // A disabled camera gets nothing.
    camera->SetEnabled(false);
    UI::CanvasManager::UpdateCameraCanvases();
    EXPECT_EQ(0u, camera->GetIntermediateRenderers().GetCount());
}

TEST_F(UICanvasDrawing, CanvasGroupsMultiplyTheirAlphas)
{
    Canvas* canvas = MakeCanvas("Faded", UI::kScreenSpaceOverlay);
    Add<CanvasGroup>(*canvas->GetGameObject())->SetAlpha(0.5f);
    Vantu::GameObject& panel = MakeObject("Panel", canvas->GetGameObject());
    CanvasGroup* panelGroup = Add<CanvasGroup>(panel);
    panelGroup->SetAlpha(0.5f);
    MakeQuad("Q", panel, 31);
    panelGroup->NotifyChanged();

    // The canvas's group reaches a vertex once, through the canvas alpha, and is not also part of
    // the element's product. Counting it twice would turn the first case's 64 into about 32. In
    // the last case the canvas's 7.0 counts as 1, which leaves the panel's half: 255 x 0.5 rounds
    // to 128.
    const struct
    {
        const char* what;
        float panelAlpha;
        bool panelEnabled;
        bool ignoreParents;
        float canvasAlpha;
        int alphaByte;
    } cases[] = {
        // 255 x 0.5 x (0.5 x 255 + 0.5 truncated = 128) / 255.
        {"both halves", 0.5f, true, false, 0.5f, 64},
        {"disabled panel group", 0.5f, false, false, 0.5f, 128},
        // Ignoring parents cuts the element's product, never the canvas's.
        {"panel ignoring parents", 1.0f, true, true, 0.5f, 128},
        {"stored above 1 counts as 1", 3.0f, true, false, 0.5f, 128},
        {"canvas alpha above 1", 0.5f, true, false, 7.0f, 128},
    };
    CanvasGroup* canvasGroup =
        static_cast<CanvasGroup*>(canvas->GetGameObject()->GetComponentExactClassID(ClassID(CanvasGroup)));
    for (const auto& c : cases)
    {
        canvasGroup->SetAlpha(c.canvasAlpha);
        panelGroup->SetAlpha(c.panelAlpha);
        panelGroup->SetEnabled(c.panelEnabled);
        panelGroup->SetIgnoreParentGroups(c.ignoreParents);
        // The group change is announced and the canvas marked before the pass runs, because the
        // bytes are read from the mesh that the pass builds. The same objects serve each case, so
        // a mesh kept from the case before would give its alpha.
        panelGroup->NotifyChanged();
        canvas->SetElementsChanged();
        UI::CanvasManager::RenderOverlays();
        EXPECT_EQ(std::vector<int>(4, c.alphaByte), BatchAlphas(*canvas)) << c.what;
    }
}

TEST_F(UICanvasDrawing, AnInvisibleOverlayStillVisitsNestedCanvasesThatIgnoreIt)
{
    Canvas* root = MakeCanvas("Hidden", UI::kScreenSpaceOverlay);
    Add<CanvasGroup>(*root->GetGameObject())->SetAlpha(0.0f);
    MakeQuad("Unseen", *root->GetGameObject(), 41);
    Vantu::GameObject& holder = MakeObject("Holder", root->GetGameObject());
    // This group cuts the root's zero out of the product for what lies below it, so Shown ends at
    // 1 while Faded, placed directly under the root, stays at 0.
    Add<CanvasGroup>(holder)->SetIgnoreParentGroups(true);
    // Both nested canvases ask for world space, yet the overlay pass reaches them, since they are
    // drawn as part of their overlay root.
    Canvas* shown = MakeCanvas("Shown", UI::kWorldSpace, 0, &holder);
    Canvas* faded = MakeCanvas("Faded", UI::kWorldSpace, 0, root->GetGameObject());
    MakeQuad("Seen", *shown->GetGameObject(), 42);
    MakeQuad("AlsoUnseen", *faded->GetGameObject(), 43);
    // Holder has no canvas of its own, so the search for a parent canvas must pass over it to the
    // root.
    ASSERT_EQ(root, shown->GetParentCanvas());

    UI::CanvasManager::RenderOverlays();
    EXPECT_EQ(0.0f, root->GetCanvasAlpha());
    EXPECT_EQ(1.0f, shown->GetCanvasAlpha());
    EXPECT_EQ(0.0f, faded->GetCanvasAlpha());
    // Submeshes are counted rather than batches, because a batch entry may exist with nothing in
    // it to draw.
    size_t rootSubMeshes = 0;
    for (const auto& entry : root->GetBatches())
        rootSubMeshes += entry.second.subMeshMaterials.size();
    EXPECT_EQ(0u, rootSubMeshes);
    ASSERT_FALSE(shown->GetBatches().empty());
    EXPECT_EQ(std::vector<int32_t>{42},
              std::vector<int32_t>(shown->GetBatches().begin()->second.subMeshMaterials.begin(),
                                   shown->GetBatches().begin()->second.subMeshMaterials.end()));
    EXPECT_TRUE(faded->GetBatches().empty() || faded->GetBatches().begin()->second.subMeshMaterials.empty());
}

namespace
{
// Inherits the object bookkeeping and the teardown, so rectangles made here are destroyed like
// other objects.
class UIRectTransformUtility : public UICanvasDrawing
{
protected:
    // The position is where the pivot lands. Size (100, 50) with a centred pivot at (200, 100)
    // covers x 150 to 250 and y 75 to 125; with pivot (0, 0) the rectangle would start at the
    // position instead.
    UI::RectTransform& MakeRect(const char* name, Vantu::GameObject* parent, const Vector2f& size,
                                const Vector2f& pivot, const Vector3f& localPosition)
    {
        UI::RectTransform& rect = *static_cast<UI::RectTransform*>(MakeObject(name, parent).GetTransform());
        rect.SetPivot(pivot);
        rect.SetSizeDelta(size);
        rect.SetLocalPosition(localPosition);
        return rect;
    }
};
}  // namespace

TEST_F(UIRectTransformUtility, ScreenPointsInsideTheRectangle)
{
    using RectTransformUtility::RectangleContainsScreenPoint;
    // With no rectangle given, even a point a million units away counts as inside.
    EXPECT_TRUE(RectangleContainsScreenPoint(Vector2f(1e6f, 1e6f), nullptr, nullptr));

    // Without a camera the world corners are screen points: (150, 75) to (250, 125).
    UI::RectTransform& rect = MakeRect("Area", nullptr, Vector2f(100, 50), Vector2f(0.5f, 0.5f), Vector3f(200, 100, 0));
    // Points exactly on an edge or corner count as inside, as (250, 125) and (150, 75) show, while
    // 149.9 and 125.1 are just out.
    const struct
    {
        Vector2f point;
        bool inside;
    } flat[] = {
        {{200, 100}, true},     {{150, 100}, true},     {{250, 100}, true}, {{200, 75}, true},
        {{200, 125}, true},     {{250, 125}, true},     {{150, 75}, true},  {{251, 100}, false},
        {{149.9f, 100}, false}, {{200, 125.1f}, false}, {{200, 74}, false}, {{260, 130}, false},
    };
    for (const auto& c : flat)
        EXPECT_EQ(c.inside, RectangleContainsScreenPoint(c.point, &rect, nullptr)) << c.point.x << ", " << c.point.y;

    // With a camera 10 in front of a 2 x 2 rectangle: both triangles count.
    RenderManager& renderManager = GetRenderManager();
    // The window rectangle is shared state. It is put back at the end, which is reached even when
    // a case fails, because EXPECT does not leave the test.
    const Rectf savedWindow = renderManager.GetWindowRect();
    renderManager.SetWindowRect(Rectf{0, 0, 100, 100});
    Camera* camera = MakeCamera();
    camera->GetGameObject()->GetTransform()->SetPosition(Vector3f(0, 0, -10));
    camera->SetFieldOfView(60);
    UI::RectTransform& facing = MakeRect("Facing", nullptr, Vector2f(2, 2), Vector2f(0.5f, 0.5f), Vector3f(0, 0, 0));
    // At distance 10 and a 60 degree field of view, half the view is 10 x tan 30 = 5.77 units over
    // 50 pixels. The rectangle's half size of 1 is then about 8.7 pixels, from 41.3 to 58.7, so 60
    // misses. (46, 54) and (54, 46) lie on opposite sides of a diagonal, one in each triangle.
    const struct
    {
        Vector2f point;
        bool hit;
    } rays[] = {{{50, 50}, true}, {{46, 54}, true}, {{54, 46}, true}, {{60, 50}, false}, {{0, 0}, false}};
    for (const auto& c : rays)
        EXPECT_EQ(c.hit, RectangleContainsScreenPoint(c.point, &facing, camera)) << c.point.x << ", " << c.point.y;
    renderManager.SetWindowRect(savedWindow);
}

TEST_F(UIRectTransformUtility, PointsAndRectanglesSnapToTheCanvasPixels)
{
    using RectTransformUtility::PixelAdjustPoint;
    using RectTransformUtility::PixelAdjustRect;
    Canvas* canvas = MakeCanvas("Pixels", UI::kScreenSpaceOverlay);
    canvas->SetScaleFactor(2);
    Vantu::GameObject* canvasObject = canvas->GetGameObject();
    UI::RectTransform& element = MakeRect("Element", canvasObject, Vector2f(10.3f, 10.3f), Vector2f(0, 0), Vector3f());
    // At scale 2 a pixel is half a unit: 10.3 x 2 = 20.6 rounds to 21 and gives 10.5, and 3.1 x 2
    // = 6.2 rounds to 6 and gives 3.
    const Vector2f snapped = PixelAdjustPoint(Vector2f(10.3f, 3.1f), &element, canvas);
    EXPECT_FLOAT_EQ(10.5f, snapped.x);
    EXPECT_FLOAT_EQ(3.0f, snapped.y);
    // The four middles snap: the right and top ones to 10.5.
    const Rectf rect = PixelAdjustRect(&element, canvas);
    EXPECT_FLOAT_EQ(0.0f, rect.x);
    EXPECT_FLOAT_EQ(0.0f, rect.y);
    EXPECT_FLOAT_EQ(10.5f, rect.width);
    EXPECT_FLOAT_EQ(10.5f, rect.height);
    EXPECT_EQ(0.0f, PixelAdjustRect(nullptr, canvas).width);

    // A parent at 0.3 will land on 0 once snapped: its children move by -0.3.
    canvas->SetScaleFactor(1);
    UI::RectTransform& parent =
        MakeRect("Parent", canvasObject, Vector2f(10, 10), Vector2f(0, 0), Vector3f(0.3f, 0, 0));
    UI::RectTransform& child =
        MakeRect("Child", parent.GetGameObject(), Vector2f(10, 10), Vector2f(0, 0), Vector3f(0, 0, 0));
    // The point lies at 0.7 in canvas space. Less the parent's shift of 0.3 it is 0.4, which
    // rounds to 0, and 0 is -0.3 in the child's coordinates. Rounding 0.7 directly would give 1,
    // and so 0.7 here.
    EXPECT_NEAR(-0.3f, PixelAdjustPoint(Vector2f(0.4f, 0), &child, canvas).x, 1e-5f);

    // Nothing snaps without a canvas or element, in world space, or where
    // the element cannot be mapped back from canvas space.
    const Vector2f point(10.3f, 0.7f);
    UI::RectTransform& flat =
        MakeRect("Flat", canvasObject, Vector2f(10.3f, 10.3f), Vector2f(0, 0), Vector3f(0.25f, 0, 0));
    // A zero x scale leaves the element's matrix without an inverse.
    flat.SetLocalScale(Vector3f(0, 1, 1));
    Canvas* world = MakeCanvas("World", UI::kWorldSpace);
    // A factor of 2 makes unwanted snapping visible: 10.3 would become 10.5.
    world->SetScaleFactor(2);
    UI::RectTransform& inWorld =
        MakeRect("InWorld", world->GetGameObject(), Vector2f(10.3f, 10.3f), Vector2f(0, 0), Vector3f());
    const struct
    {
        const char* what;
        Transform* element;
        Canvas* canvas;
    } untouched[] = {
        {"no canvas", &element, nullptr},
        {"no element", nullptr, canvas},
        {"world space", &inWorld, world},
        {"singular", &flat, canvas},
    };
    for (const auto& c : untouched)
    {
        const Vector2f result = PixelAdjustPoint(point, c.element, c.canvas);
        // Compared exactly, because the input must come back as it was and not after a trip
        // through canvas space, which could change the last bits.
        EXPECT_EQ(point.x, result.x) << c.what;
        EXPECT_EQ(point.y, result.y) << c.what;
    }
    EXPECT_EQ(10.3f, PixelAdjustRect(&inWorld, world).width);
    EXPECT_EQ(10.3f, PixelAdjustRect(&flat, canvas).width);
}
