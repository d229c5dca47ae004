/*
 * Keeps a canvas in step with the transform tree, its camera or screen, and its renderers, and
 * prepares the batches it draws. A canvas is listed either with the CanvasManager as a root or
 * with its parent canvas as a child, and changes of hierarchy or sorting override move it between
 * the two. Changes raise flags in m_ElementList; UpdateCanvas later answers them, gathering
 * renderers first and rebuilding batches second, and marks the cached bounds dirty up the chain.
 * Camera, render mode and scale are taken from the root canvas. The default canvas materials are
 * made here too, anew for each graphics device generation.
 */
#include "Runtime/UI/Canvas.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TagManager.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Modules/GlobalCallbacks.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Startup/IScreenSize.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace UI
{
namespace
{
// Parent links only ever follow the transform tree, but a walk up them must
// end even if a bug linked a canvas to itself.
const int kMaxCanvasNesting = 4096;
// The setters clamp to the first value, CheckConsistency raises the scale factor to the second.
// Both keep the scale above zero, because UpdateCanvasRectTransform divides by it.
const float kMinimumScale = 0.0001f;
const float kConsistentMinimumScale = 0.001f;

// Returns the nearest canvas on the given transform or above it, whether or not that canvas is
// live. Callers that need a live one have to go on searching from its parent, as
// FindEnabledParentCanvas does.
Canvas* FindCanvasFrom(Transform* transform)
{
    for (; transform != nullptr; transform = transform->GetParent())
    {
        Vantu::GameObject* gameObject = transform->GetGameObject();
        if (gameObject == nullptr)
            continue;
        if (Vantu::Component* canvas = gameObject->GetComponentExactClassID(ClassID(Canvas)))
            return static_cast<Canvas*>(canvas);
    }
    return nullptr;
}

void HandleTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<Canvas*>(receiver)->TransformChanged(data.GetData<int>());
}

// A canvas that is not with the manager has no place in either list, so it skips the message;
// AddToManager does its linking later.
void HandleHierarchyChanged(Object* receiver, int, MessageData&)
{
    Canvas* canvas = static_cast<Canvas*>(receiver);
    if (canvas->IsAddedToManager())
        canvas->SyncTransformParent();
}

// Does nothing when the canvas is not in the list, so callers need not check first.
void EraseFirst(dynamic_array<Canvas*>& list, Canvas* canvas)
{
    Canvas** found = std::find(list.begin(), list.end(), canvas);
    if (found != list.end())
        list.erase(found);
}

bool Contains(const dynamic_array<Canvas*>& list, const Canvas* canvas)
{
    return std::find(list.begin(), list.end(), canvas) != list.end();
}
}  // namespace

Canvas::Canvas(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    m_OverlayProjection.SetIdentity();
}

Canvas::~Canvas()
{
    // Meshes went with CleanupBeforeDestroy on the main thread; only the
    // tables' memory is left.
    for (auto& entry : m_Batches)
        for (MaterialPropertyBlock* block : entry.second.subMeshProperties)
            if (block != nullptr)
                VANTU_DELETE(block, kMemDefault);
}

void Canvas::InitializeClass()
{
    RegisterMessageHandler(ClassID(Canvas), kOnTransformChanged, HandleTransformChanged,
                           MessageIdentifier::kIntParameter);
    RegisterMessageHandler(ClassID(Canvas), kOnCanvasHierarchyChanged, HandleHierarchyChanged,
                           MessageIdentifier::kNoParameter);
    // The manager is created before the camera callback that works through it is registered;
    // CleanupClass goes the opposite way.
    CreateCanvasManager();
    RegisterCameraRenderStartCallback(&CanvasManager::UpdateCanvasesForCamera);
}

void Canvas::CleanupClass()
{
    // Repeats until the call returns false, so that a callback registered more than once is gone
    // before the manager is destroyed.
    while (UnregisterCameraRenderStartCallback(&CanvasManager::UpdateCanvasesForCamera))
    {
    }
    DestroyCanvasManager();
}

// Null for a canvas without a game object; the callers here check for it.
Transform* Canvas::GetOwnTransform() const
{
    Vantu::GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

template <class TransferFunction>
void Canvas::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The remapping pass is interested in object references alone, and the camera is the one
    // reference this class adds to its base.
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        transfer.Transfer(m_Camera, "m_Camera");
        return;
    }
    else
    {
        // The order of these calls is the order of the fields in the serialized data, so moving
        // one changes the format.
        transfer.SetVersion(2);
        transfer.Transfer(m_RenderMode, "m_RenderMode");
        transfer.Transfer(m_Camera, "m_Camera", 2048);
        transfer.Transfer(m_PlaneDistance, "m_PlaneDistance");
        transfer.Transfer(m_PixelPerfect, "m_PixelPerfect");
        transfer.Transfer(m_ReceivesEvents, "m_ReceivesEvents");
        transfer.Transfer(m_OverrideSorting, "m_OverrideSorting");
        transfer.Transfer(m_OverridePixelPerfect, "m_OverridePixelPerfect");
        transfer.Align();
        transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", 1);
        transfer.Transfer(m_SortingOrder, "m_SortingOrder", 1);
        // A NaN or infinite distance would give the camera canvas a NaN
        // matrix, and its children a hit at any point.
        if constexpr (!std::is_same_v<TransferFunction, StreamWriteTransfer> &&
                      !std::is_same_v<TransferFunction, TypeTreeTransfer>)
            KeepPlaneDistanceFinite();
    }
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(Canvas)

void Canvas::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // Makes the next UpdateCanvas gather the renderers and rebuild the batches, since loading may
    // have changed anything they were built from.
    m_ElementList.SetBothFlags();
    if (IsLive() && mode == 0)
    {
        UpdateCanvasRectTransform(true);
        AnnounceDimensionsChange();
    }
    // The stored id may name a layer whose order changed since it was saved.
    TagManager* tags = static_cast<TagManager*>(GetManagerFromTable(kTagManagerSlot));
    m_SortingLayerValue =
        tags != nullptr ? int16_t(tags->GetSortingLayerValueFromUniqueID(uint32_t(m_SortingLayerID))) : int16_t(0);
}

void Canvas::KeepPlaneDistanceFinite()
{
    if (!std::isfinite(m_PlaneDistance))
        m_PlaneDistance = kDefaultPlaneDistance;
}

void Canvas::CheckConsistency()
{
    Super::CheckConsistency();
    KeepPlaneDistanceFinite();
    // Written as a negated comparison so that NaN enters the branch too. NaN becomes 1, while -3
    // or 0 becomes 0.001.
    if (!(m_ScaleFactor >= kConsistentMinimumScale))
        m_ScaleFactor = std::isnan(m_ScaleFactor) ? 1.0f : kConsistentMinimumScale;
    CanvasManager* manager = GetCanvasManager();
    if (m_ParentCanvas != nullptr && manager != nullptr)
    {
        // The loaded or edited m_OverrideSorting may disagree with the list the canvas is in. With
        // a parent, an overriding canvas belongs in the manager's root list and any other in the
        // parent's child list; a canvas whose list already matches stays where it is.
        const bool inChildList = Contains(m_ParentCanvas->m_ChildCanvases, this);
        if (inChildList && m_OverrideSorting)
        {
            EraseFirst(m_ParentCanvas->m_ChildCanvases, this);
            manager->AddRootCanvas(this);
        }
        else if (!inChildList && !m_OverrideSorting)
        {
            m_ParentCanvas->m_ChildCanvases.push_back(this);
            manager->RemoveRootCanvas(this);
        }
    }
    // The sorting order may have changed without a change of list, and overlay roots are ordered
    // by it.
    if (manager != nullptr && GetRenderMode() == kScreenSpaceOverlay)
        manager->SortRootCanvases();
}

void Canvas::CleanupBeforeDestroy()
{
    // Releases the meshes and element list while the object is still whole, and has the manager
    // drop the canvas. The destructor relies on this and frees just the property blocks.
    Super::CleanupBeforeDestroy();
    ClearCanvasBatches(m_Batches);
    FreeCanvasElementList(m_ElementList);
    if (CanvasManager* manager = GetCanvasManager())
        manager->DropCanvas(this);
}

// The canvas joins as a root first. The broadcast then makes the canvases it reaches look up their
// parents again, which moves them under a live parent canvas where there is one. The matrix is
// read after that, because a new parent also means a new root.
void Canvas::AddToManager()
{
    if (CanvasManager* manager = GetCanvasManager())
        manager->AddRootCanvas(this);
    BroadcastHierarchyChanged();
    m_ElementList.rootWorldToCanvas = GetRootWorldToLocalMatrix();
    m_ElementList.SetBothFlags();
    if (m_ParentCanvas != nullptr)
        m_ParentCanvas->m_ElementList.SetBothFlags();
}

void Canvas::RemoveFromManager()
{
    CanvasManager* manager = GetCanvasManager();
    // Has to mirror the rule used when linking: a canvas with no parent or with its own sorting is
    // in the root list, any other in the parent's child list. m_ParentCanvas is still needed for
    // this choice and is cleared later.
    if (m_ParentCanvas == nullptr || m_OverrideSorting)
    {
        if (manager != nullptr)
            manager->RemoveRootCanvas(this);
    }
    else
        m_ParentCanvas->RemoveFromChildList(this);
    // Lets nested canvases find another parent while this one still has its child list, from which
    // they remove themselves in SyncTransformParent.
    BroadcastHierarchyChanged();
    m_ParentCanvas = nullptr;
    // Whatever the broadcast did not re-parent must not point back here.
    for (Canvas* child : m_ChildCanvases)
        if (child->m_ParentCanvas == this)
            child->m_ParentCanvas = nullptr;
    m_ChildCanvases.clear();
    ClearCanvasBatches(m_Batches);
    FreeCanvasElementList(m_ElementList);
    if (manager != nullptr)
        manager->DropCanvas(this);
}

void Canvas::RemoveFromChildList(Canvas* child)
{
    EraseFirst(m_ChildCanvases, child);
    // The parent held a place for this child among its elements, so it must gather again.
    SetHierarchyChanged();
}

void Canvas::BroadcastHierarchyChanged()
{
    if (Transform* transform = GetOwnTransform())
    {
        MessageData data;
        transform->BroadcastMessageAny(kOnCanvasHierarchyChanged, data);
    }
}

void Canvas::AnnounceDimensionsChange()
{
    if (Transform* transform = GetOwnTransform())
    {
        MessageData data;
        transform->BroadcastMessageAny(kOnRectTransformDimensionsChange, data);
    }
}

void Canvas::SetCamera(Camera* camera)
{
    m_Camera = camera;
}

// Returns the canvas itself when it has no parent. The step limit ends the walk even if the links
// form a loop.
Canvas& Canvas::GetRootCanvas()
{
    Canvas* canvas = this;
    for (int depth = 0; depth < kMaxCanvasNesting && canvas->m_ParentCanvas != nullptr; ++depth)
        canvas = canvas->m_ParentCanvas;
    return *canvas;
}

Camera* Canvas::GetCamera()
{
    return GetRootCanvas().m_Camera;
}

// A nested canvas reports the mode of its root, not its own stored one. A camera-space root whose
// camera is unset or no longer exists counts as overlay, so callers that get kScreenSpaceCamera
// can expect a camera.
RenderMode Canvas::GetRenderMode()
{
    Canvas& root = GetRootCanvas();
    if (root.m_RenderMode == kScreenSpaceCamera && static_cast<Camera*>(root.m_Camera) == nullptr)
        return kScreenSpaceOverlay;
    return RenderMode(root.m_RenderMode);
}

float Canvas::GetCanvasAlpha()
{
    // Parents first, without recursion: the nesting comes from data.
    dynamic_array<Canvas*> chain(kMemTempAlloc);
    // Collects this canvas first and its root last; the loop below runs backwards, so the root
    // starts from 1 and each nested canvas from the alpha worked out for its parent. The parent's
    // transform is passed along with it as the upper end of that canvas's own stretch.
    for (Canvas* canvas = this; canvas != nullptr && chain.size() < size_t(kMaxCanvasNesting);
         canvas = canvas->m_ParentCanvas)
        chain.push_back(canvas);
    float alpha = 1.0f;
    for (size_t i = chain.size(); i-- > 0;)
    {
        Canvas* parent = chain[i]->m_ParentCanvas;
        alpha = GetGroupAlpha(chain[i]->GetOwnTransform(), parent != nullptr ? parent->GetOwnTransform() : nullptr,
                              parent != nullptr ? alpha : 1.0f);
    }
    return alpha;
}

Matrix4x4f Canvas::GetRootWorldToLocalMatrix()
{
    if (Transform* transform = GetRootCanvas().GetOwnTransform())
        return transform->GetWorldToLocalMatrix();
    Matrix4x4f identity;
    identity.SetIdentity();
    return identity;
}

void Canvas::SetScaleFactor(float value)
{
    Canvas& root = GetRootCanvas();
    // Tested before the clamp because std::max with NaN as its first argument returns NaN, which
    // would then spread into the rect's size.
    if (std::isnan(value))
        return;
    value = std::max(value, kMinimumScale);
    if (value == root.m_ScaleFactor)
        return;
    root.m_ScaleFactor = value;
    // The rect is resized before the announcement, so that receivers read the new dimensions.
    root.UpdateCanvasRectTransform(true);
    root.AnnounceDimensionsChange();
}

void Canvas::SetReferencePixelsPerUnit(float value)
{
    Canvas& root = GetRootCanvas();
    if (std::isnan(value))
        return;
    value = std::max(value, kMinimumScale);
    if (value == root.m_ReferencePixelsPerUnit)
        return;
    root.m_ReferencePixelsPerUnit = value;
    root.AnnounceDimensionsChange();
}

// The answer comes from the nearest canvas, starting with this one, that overrides the setting or
// has no parent. A nested canvas's own flag therefore has no effect without the override.
bool Canvas::GetPixelPerfect()
{
    Canvas* canvas = this;
    for (int depth = 0; depth < kMaxCanvasNesting; ++depth)
    {
        if (canvas->m_ParentCanvas == nullptr || canvas->m_OverridePixelPerfect)
            break;
        canvas = canvas->m_ParentCanvas;
    }
    return canvas->m_PixelPerfect;
}

Canvas* Canvas::FindEnabledParentCanvas()
{
    Transform* own = GetOwnTransform();
    Transform* from = own != nullptr ? own->GetParent() : nullptr;
    // A canvas that is not live is passed over and the search goes on above it. With a live A
    // above a disabled B above this canvas, the result is A.
    while (from != nullptr)
    {
        Canvas* found = FindCanvasFrom(from);
        if (found == nullptr || found->IsLive())
            return found;
        Transform* foundTransform = found->GetOwnTransform();
        from = foundTransform != nullptr ? foundTransform->GetParent() : nullptr;
    }
    return nullptr;
}

// GetHierarchyBounds skips a canvas that is not dirty without looking at its children, so a change
// below must mark each ancestor as well.
void Canvas::MarkBoundsDirtyUpTheChain()
{
    Canvas* canvas = this;
    for (int depth = 0; depth < kMaxCanvasNesting && canvas != nullptr; ++depth, canvas = canvas->m_ParentCanvas)
        canvas->m_BoundsDirty = true;
}

void Canvas::SyncTransformParent()
{
    // Finds the parent the transform tree now calls for and moves the canvas from its old list to
    // its new one. With the parent unchanged nothing is touched, which makes repeated messages
    // cheap.
    Canvas* parent = FindEnabledParentCanvas();
    if (parent == m_ParentCanvas)
        return;
    // Runs before m_ParentCanvas changes, because the walk follows that link and the old ancestors
    // must lose this canvas from their bounds.
    if (m_ParentCanvas != nullptr)
        MarkBoundsDirtyUpTheChain();
    if (parent != nullptr)
        parent->MarkBoundsDirtyUpTheChain();
    CanvasManager* manager = GetCanvasManager();
    // Removal is decided by the old parent, insertion further down by the new one. Swapping the
    // two steps would look for the canvas in the wrong list.
    if (m_ParentCanvas == nullptr || m_OverrideSorting)
    {
        if (manager != nullptr)
            manager->RemoveRootCanvas(this);
    }
    else
        m_ParentCanvas->RemoveFromChildList(this);
    if (parent == nullptr || m_OverrideSorting)
    {
        // The root order reads the effective mode, which follows the parent.
        m_ParentCanvas = parent;
        if (manager != nullptr)
            manager->AddRootCanvas(this);
    }
    else
    {
        parent->m_ChildCanvases.push_back(this);
        parent->SetHierarchyChanged();
    }
    m_ParentCanvas = parent;
}

void Canvas::TransformChanged(int mask)
{
    // A canvas that is not live is in no list that needs care; it links itself when it is added to
    // the manager.
    if (!IsLive())
        return;
    if ((mask & kParentChanged) != 0)
        SyncTransformParent();
    // Sibling order decides the order in which renderers are gathered, so the parent canvas has to
    // gather again and not just rebuild.
    if ((mask & kSiblingOrderChanged) != 0 && m_ParentCanvas != nullptr)
        m_ParentCanvas->SetHierarchyChanged();
    // Read after SyncTransformParent, since a new parent may bring a different root.
    m_ElementList.rootWorldToCanvas = GetRootWorldToLocalMatrix();
    if (m_ParentCanvas != nullptr)
        m_ParentCanvas->SetElementsChanged();
}

void Canvas::UpdateCanvasRectTransform(bool alignWithCamera)
{
    // Fits a screen-space root to its camera or the screen, then passes on to the nested canvases.
    // World-space and nested canvases keep the rect they were given.
    RectTransform* rect = dynamic_cast<RectTransform*>(GetOwnTransform());
    if (m_RenderMode != kWorldSpace && (m_RenderMode == kScreenSpaceOverlay || m_RenderMode == kScreenSpaceCamera) &&
        m_ParentCanvas == nullptr && rect != nullptr)
    {
        rect->SetAnchorMin(Vector2f(0.0f, 0.0f));
        rect->SetAnchorMax(Vector2f(0.0f, 0.0f));
        rect->SetPivot(Vector2f(0.5f, 0.5f));
        const float scale = m_ScaleFactor;
        // The effective mode can differ from m_RenderMode: a camera canvas without a camera is
        // laid out as an overlay and takes the screen size below.
        const RenderMode mode = GetRenderMode();
        float width = 0.0f, height = 0.0f, worldScale = scale;
        Camera* camera = mode == kScreenSpaceCamera ? GetCamera() : nullptr;
        if (camera != nullptr)
        {
            const Rectf pixels = camera->GetPixelRect(false);
            width = pixels.width;
            height = pixels.height;
            if (height != 0.0f && !std::isnan(height))
            {
                // The height of the view at the canvas plane in world units: twice the
                // orthographic size, or 2 * distance * tan(half the field of view), with degrees
                // turned into radians. Divided by the pixel height it gives the world size of one
                // pixel. An orthographic size of 5 and 1000 pixels give 10 / 1000 = 0.01, times
                // the scale factor.
                const double visible =
                    camera->GetOrthographic()
                        ? 2.0 * double(camera->GetOrthographicSize())
                        : 2.0 * double(m_PlaneDistance) *
                              std::tan(double(camera->GetFieldOfView()) * 0.5 / 360.0 * 2.0 * 3.14159265358979323846);
                worldScale = float(visible / double(height)) * scale;
            }
        }
        else if (IScreenSize* screen = GetModuleInterface<IScreenSize>())
        {
            int screenWidth = 0, screenHeight = 0;
            screen->GetScreenSize(screenWidth, screenHeight);
            width = float(screenWidth);
            height = float(screenHeight);
        }
        // The rect is measured in canvas units, so a larger scale leaves fewer of them: 1920 x
        // 1080 pixels at scale 2 make a rect of 960 x 540.
        const Vector2f size(width / scale, height / scale);
        if (!(rect->GetSizeDelta() == size))
            rect->SetSizeDelta(size);
        // Scale, rotation and camera placement are written without notifying and collected as
        // bits, so that a single SendTransformChanged covers them and an unchanged canvas sends
        // none.
        int changes = 0;
        const Vector3f localScale = rect->GetLocalScale();
        if (localScale.x != worldScale || localScale.y != worldScale || localScale.z != worldScale)
        {
            rect->GetLocalScaleStorage() = Vector3f(worldScale, worldScale, worldScale);
            rect->RefreshScaleKind();
            changes |= kScaleChanged;
        }
        if (mode == kScreenSpaceOverlay)
        {
            const Vector2f centre(width * 0.5f, height * 0.5f);
            if (!(rect->GetAnchoredPosition() == centre))
                rect->SetAnchoredPosition(centre);
            if (!(rect->GetRotation() == Quaternionf::Identity()))
            {
                rect->SetRotationWithoutNotification(Quaternionf::Identity());
                changes |= kRotationChanged;
            }
        }
        else if (alignWithCamera)
            changes |= PlaceInFrontOfCamera();
        if (changes != 0)
            rect->SendTransformChanged(changes);
    }
    // Works on a copy, so the loop does not depend on m_ChildCanvases staying as it is while the
    // children update. Skipping itself prevents endless recursion if a canvas were linked to
    // itself.
    dynamic_array<Canvas*> children(kMemTempAlloc);
    children.assign(m_ChildCanvases.begin(), m_ChildCanvases.end());
    for (Canvas* child : children)
        if (child != this)
            child->UpdateCanvasRectTransform(true);
}

// Moves the canvas to m_PlaneDistance along the camera's forward axis and gives it the camera's
// rotation. It returns the change bits and leaves the notification to the caller; 0 means nothing
// moved.
int Canvas::PlaceInFrontOfCamera()
{
    if (m_ParentCanvas != nullptr || GetRenderMode() != kScreenSpaceCamera)
        return 0;
    Camera* camera = GetCamera();
    Transform* own = GetOwnTransform();
    Vantu::GameObject* cameraObject = camera != nullptr ? camera->GetGameObject() : nullptr;
    Transform* cameraTransform = cameraObject != nullptr ? cameraObject->GetTransform() : nullptr;
    // A camera below the canvas in the tree would move along with it, so the target would shift
    // with each placement.
    if (own == nullptr || cameraTransform == nullptr || cameraTransform->IsChildOf(*own))
        return 0;
    int changes = 0;
    const Quaternionf rotation = cameraTransform->GetRotation();
    const Vector3f target =
        cameraTransform->GetPosition() + RotateVector(rotation, Vector3f(0.0f, 0.0f, m_PlaneDistance));
    const Vector3f position = own->GetPosition();
    if (position.x != target.x || position.y != target.y || position.z != target.z)
    {
        own->SetPositionWithoutNotification(target);
        changes |= kPositionChanged;
    }
    if (!(own->GetRotation() == rotation))
    {
        own->SetRotationWithoutNotification(rotation);
        changes |= kRotationChanged;
    }
    return changes;
}

// Adds an element that stands for a nested canvas, so that the canvas keeps its position among
// this one's own graphics.
void Canvas::AppendNestedCanvasElement(Canvas& child)
{
    CanvasElement& element = m_ElementList.elements.push_back(CanvasElement());
    Matrix4x4f localToWorld;
    localToWorld.SetIdentity();
    if (Transform* transform = child.GetOwnTransform())
        localToWorld = transform->GetLocalToWorldMatrix();
    // Takes the child's local space through world space into the space of the root canvas.
    MultiplyAffineMatrices(m_ElementList.rootWorldToCanvas, localToWorld, element.matrix);
    Rectf rect{0.0f, 0.0f, 0.0f, 0.0f};
    if (RectTransform* rectTransform = dynamic_cast<RectTransform*>(child.GetOwnTransform()))
        rect = rectTransform->GetRect();
    // A rect may have a negative width or height, so both ends are compared: x = 10 with width -4
    // gives 6 to 10.
    element.localBounds.m_Min =
        Vector3f(std::min(rect.x, rect.x + rect.width), std::min(rect.y, rect.y + rect.height), 0.0f);
    element.localBounds.m_Max =
        Vector3f(std::max(rect.x, rect.x + rect.width), std::max(rect.y, rect.y + rect.height), 0.0f);
    ComputeElementCanvasRect(element);
    element.nestedCanvas = 1;
}

// Rebuilds the element list from the renderers below this canvas in drawing order. It lists the
// renderers, registers them one by one with masks closed at the right place, and then sorts the
// nested canvases and numbers the depths.
void Canvas::GatherRenderers()
{
    dynamic_array<CanvasRenderer*> renderers(kMemTempAlloc);
    if (Transform* own = GetOwnTransform())
    {
        // Depth first: a game object's components in order, then its
        // children in order; inactive objects too.
        dynamic_array<Transform*> pending(kMemTempAlloc);
        pending.push_back(own);
        while (!pending.empty())
        {
            Transform* transform = pending.back();
            pending.pop_back();
            if (Vantu::GameObject* gameObject = transform->GetGameObject())
                for (int i = 0; i < gameObject->GetComponentCount(); ++i)
                {
                    Vantu::Component& component = gameObject->GetComponentAtIndex(i);
                    if (component.GetClassID() == ClassID(CanvasRenderer))
                        renderers.push_back(static_cast<CanvasRenderer*>(&component));
                }
            // The stack hands out the last entry first, so the children are pushed from last to
            // first to be visited in their own order.
            for (int i = transform->GetChildrenCount() - 1; i >= 0; --i)
                pending.push_back(&transform->GetChild(i));
        }
    }

    ResetCanvasElementList(m_ElementList);
    // -1 marks a nested canvas that has no place yet; it also keeps one with several renderers
    // from being added more than once.
    for (Canvas* child : m_ChildCanvases)
        child->m_NestedIndex = -1.0f;
    float nextNested = 0.0f;
    dynamic_array<CanvasRenderer*> masks(kMemTempAlloc);
    for (CanvasRenderer* renderer : renderers)
    {
        Transform* transform = renderer->GetGameObject()->GetTransform();
        // The open masks form a stack. Before a renderer outside the innermost mask is registered,
        // that mask is registered a second time with true to close it. For a mask M with children
        // A and B and a following sibling C the order is M, A, B, M closing, C.
        while (!masks.empty())
        {
            Transform* maskTransform = masks.back()->GetGameObject()->GetTransform();
            if (transform != maskTransform && transform->IsChildOf(*maskTransform))
                break;
            masks.back()->RegisterWithCanvas(*this, true);
            masks.pop_back();
        }
        if (renderer->GetIsMask())
            masks.push_back(renderer);
        // A null result or this canvas itself needs nothing more. Any other canvas is nested, and
        // the walk below climbs to the ancestor directly under this one, because that is the
        // canvas holding a place here.
        Canvas* canvas = renderer->RegisterWithCanvas(*this, false);
        if (canvas == nullptr || canvas == this)
            continue;
        Canvas* nested = canvas;
        for (int depth = 0;
             depth < kMaxCanvasNesting && nested->m_ParentCanvas != nullptr && nested->m_ParentCanvas != this; ++depth)
            nested = nested->m_ParentCanvas;
        // Only the nested canvases this one draws: a disabled canvas or one
        // drawn as a root of its own gets no place here.
        if (nested->m_ParentCanvas == this && nested->m_NestedIndex == -1.0f && Contains(m_ChildCanvases, nested))
        {
            AppendNestedCanvasElement(*nested);
            nested->m_NestedIndex = nextNested;
            nextNested += 1.0f;
        }
    }
    // Masks still open after the last renderer have to be closed too.
    while (!masks.empty())
    {
        masks.back()->RegisterWithCanvas(*this, true);
        masks.pop_back();
    }
    // Sorted before numbering, since AssignAbsoluteDepths takes the children in list order.
    SortChildCanvases();
    AssignAbsoluteDepths();
    m_ElementList.elementsChanged = 1;
    m_ElementList.hierarchyChanged = 0;
}

void Canvas::SortChildCanvases()
{
    InsertionSortCanvases(m_ChildCanvases, &ChildCanvasComesBefore);
}

void Canvas::AssignAbsoluteDepths()
{
    // Climbs to the nearest canvas that has no parent or sorts on its own. Depths run through that
    // whole group, so gathering a nested canvas renumbers the others in it as well.
    Canvas* root = this;
    for (int depth = 0; depth < kMaxCanvasNesting && root->m_ParentCanvas != nullptr && !root->m_OverrideSorting;
         ++depth)
        root = root->m_ParentCanvas;
    // The progress through one canvas: handle and child are positions in its two lists, and
    // expected is the element index the next handle has if no nested canvas comes before it.
    struct Frame
    {
        Canvas* canvas;
        size_t handle;
        size_t child;
        int32_t expected;
    };
    dynamic_array<Frame> stack(kMemTempAlloc);
    stack.push_back(Frame{root, 0, 0, 0});
    int32_t counter = 0;
    while (!stack.empty())
    {
        Frame& frame = stack.back();
        const dynamic_array<CanvasElementHandle*>& handles = frame.canvas->m_ElementList.handles;
        const dynamic_array<Canvas*>& children = frame.canvas->m_ChildCanvases;
        Canvas* next = nullptr;
        if (frame.handle < handles.size())
        {
            CanvasElementHandle* handle = handles[frame.handle];
            // An empty handle slot still counts as an element position but receives no depth.
            if (handle == nullptr)
            {
                ++frame.expected;
                ++frame.handle;
                continue;
            }
            // A gap in the element indices means a nested canvas goes first. With handles at
            // elements 0 and 2 and one child holding a single handle, the first gets depth 0, the
            // gap at 1 leads into the child whose handle gets 1, and the second gets 2.
            if (frame.expected < handle->elementIndex && frame.child < children.size())
            {
                // A nested canvas sat at this element position.
                next = children[frame.child++];
                ++frame.expected;
            }
            else
            {
                handle->absoluteDepth = counter++;
                ++frame.expected;
                ++frame.handle;
                continue;
            }
        }
        else if (frame.child < children.size())
            next = children[frame.child++];
        else
        {
            stack.pop_back();
            continue;
        }
        if (stack.size() < size_t(kMaxCanvasNesting))
            stack.push_back(Frame{next, 0, 0, 0});
    }
}

// Brings the canvas up to date and tells whether it has anything to draw. Gathering comes first
// because it raises elementsChanged, which the rebuild then answers in the same call.
bool Canvas::UpdateCanvas()
{
    const float alpha = GetCanvasAlpha();
    if (m_ElementList.hierarchyChanged != 0)
        GatherRenderers();
    if (CanvasManager* manager = GetCanvasManager())
        manager->SyncCanvas(this);
    if (m_ElementList.elementsChanged != 0)
    {
        const dynamic_array<CanvasElement>& elements = m_ElementList.elements;
        // At zero alpha the element count is passed as 0, so an invisible canvas builds its
        // batches from nothing. The alpha reaches the batches just in this call, so a change of it
        // needs elementsChanged raised to show.
        UpdateCanvasBatches(elements.data(), alpha > 0.0f ? int32_t(elements.size()) : 0, m_Batches, alpha);
        m_ElementList.elementsChanged = 0;
        MarkBoundsDirtyUpTheChain();
    }
    size_t subMeshes = 0;
    for (const auto& entry : m_Batches)
        subMeshes += entry.second.subMeshMaterials.size();
    return subMeshes > 0;
}

AABB Canvas::GetHierarchyBounds()
{
    // Children before parents, without recursion: the nesting comes from data.
    dynamic_array<Canvas*> order(kMemTempAlloc);
    // Lists each canvas before its children; the second loop runs backwards, so a child's box is
    // ready when its parent takes it in.
    order.push_back(this);
    for (size_t i = 0; i < order.size() && order.size() < size_t(kMaxCanvasNesting) * 16; ++i)
        for (Canvas* child : order[i]->m_ChildCanvases)
            if (child != this)
                order.push_back(child);
    for (size_t i = order.size(); i-- > 0;)
    {
        Canvas& canvas = *order[i];
        // The cached box still holds, because a change further down would have marked this canvas
        // as well.
        if (!canvas.m_BoundsDirty)
            continue;
        MinMaxAABB box;
        for (const auto& entry : canvas.m_Batches)
        {
            const Mesh* mesh = entry.second.mesh;
            const AABB bounds = mesh != nullptr ? mesh->GetBounds() : AABB::zero;
            box.Encapsulate(bounds.GetMin());
            box.Encapsulate(bounds.GetMax());
        }
        for (Canvas* child : canvas.m_ChildCanvases)
        {
            if (child == &canvas)
                continue;
            const MinMaxAABB& inner = child->m_HierarchyBounds;
            for (int axis = 0; axis < 3; ++axis)
            {
                box.m_Min[axis] = std::min(box.m_Min[axis], std::min(inner.m_Min[axis], inner.m_Max[axis]));
                box.m_Max[axis] = std::max(box.m_Max[axis], std::max(inner.m_Min[axis], inner.m_Max[axis]));
            }
        }
        canvas.m_HierarchyBounds = box;
        canvas.m_BoundsDirty = false;
    }
    // With nothing encapsulated the box is still inverted, and its centre and extent would be
    // meaningless.
    if (m_HierarchyBounds.IsEmpty())
        return AABB::zero;
    AABB result;
    // The extent is half the size: a box from -2 to 6 has centre 2 and extent 4.
    result.m_Center = (m_HierarchyBounds.m_Min + m_HierarchyBounds.m_Max) * 0.5f;
    result.m_Extent = (m_HierarchyBounds.m_Max - m_HierarchyBounds.m_Min) * 0.5f;
    return result;
}

// Overlay canvases go by rising sorting order, camera canvases from the farthest plane to the
// nearest. Canvases of different modes count as equal both ways, so this is not the strict weak
// ordering std::sort requires.
bool RootCanvasComesBefore(Canvas& a, Canvas& b)
{
    const RenderMode mode = a.GetRenderMode();
    if (mode != b.GetRenderMode())
        return false;
    if (mode == kScreenSpaceOverlay)
        return a.GetSortingOrder() < b.GetSortingOrder();
    if (mode == kScreenSpaceCamera)
        return a.GetPlaneDistance() > b.GetPlaneDistance();
    return false;
}

// Compares sorting layer, then sorting order, then the place found while gathering. Overlay
// canvases skip the layer. Canvases without a place come last: indices 2, -1, 0 end up as 0, 2,
// -1.
bool ChildCanvasComesBefore(Canvas& a, Canvas& b)
{
    if (a.GetRenderMode() != kScreenSpaceOverlay && a.GetSortingLayerValue() != b.GetSortingLayerValue())
        return a.GetSortingLayerValue() < b.GetSortingLayerValue();
    if (a.GetSortingOrder() != b.GetSortingOrder())
        return a.GetSortingOrder() < b.GetSortingOrder();
    return a.GetNestedIndex() != -1.0f && (b.GetNestedIndex() == -1.0f || a.GetNestedIndex() < b.GetNestedIndex());
}

// Moves a canvas only past neighbours it strictly comes before, so equal ones keep their order.
// The index check bounds the inner loop even for a comparison that is not a consistent ordering.
void InsertionSortCanvases(dynamic_array<Canvas*>& canvases, bool (*before)(Canvas&, Canvas&))
{
    for (size_t i = 1; i < canvases.size(); ++i)
    {
        Canvas* moving = canvases[i];
        size_t j = i;
        while (j > 0 && before(*moving, *canvases[j - 1]))
        {
            canvases[j] = canvases[j - 1];
            --j;
        }
        canvases[j] = moving;
    }
}
}  // namespace UI

using Vantu::Material;

namespace
{
// Remembers what was made for one default material. Instance ids are kept instead of pointers, so
// an object destroyed elsewhere is noticed when its id no longer resolves.
struct DefaultCanvasMaterialSlot
{
    int32_t materialID = 0;
    int32_t compiledShaderID = 0;
    uint32_t generation = 0;
    bool reported = false;
};

// The mapper's shader first (a project may ship its own), then the player's
// built-in resource, then the text compiled into the engine.
Shader* FindDefaultCanvasShader(const char* shaderName, const char* resourceName, int32_t& compiledShaderID)
{
    if (ScriptMapper* mapper = GetScriptMapperPtr())
        if (Shader* shader = mapper->FindShader(shaderName))
            return shader;
    if (IBuiltinShaderResources* resources = GetModuleInterface<IBuiltinShaderResources>())
        if (Shader* shader = resources->GetBuiltinShader(resourceName))
        {
            shader->EnsureParsed();
            return shader;
        }
    const char* text = GetBuiltinShaderText(resourceName);
    if (text == nullptr)
        return nullptr;
    Object* object = Object::Produce(ClassID(Shader), 0, kMemShader, kCreateObjectDefault);
    if (object == nullptr)
        return nullptr;
    Shader* shader = static_cast<Shader*>(object);
    shader->SetHideFlags(Material::kDefaultMaterialHideFlags);
    shader->SetScriptTextAndApply(text);
    // Reported just for a shader produced here, because MakeDefaultMaterial destroys it on a
    // device change. Shaders from the mapper or the built-in resources belong to others and leave
    // the id as it was.
    compiledShaderID = shader->GetInstanceID();
    return shader;
}

// Returns the slot's material if it still exists and fits the current device, and otherwise makes
// a new one. The result may be null.
Material* MakeDefaultMaterial(DefaultCanvasMaterialSlot& slot, const char* shaderName, const char* resourceName,
                              const char* materialName)
{
    // A material and a shader made here keep programs of the device that was
    // current when they were made; a device made since needs its own.
    const uint32_t generation = GetGfxDeviceGeneration();
    if (generation != slot.generation)
    {
        for (const int32_t id : {slot.materialID, slot.compiledShaderID})
            if (Object* stale = Object::IDToPointer(id))
                DestroySingleObject(stale);
        slot.materialID = slot.compiledShaderID = 0;
        slot.generation = generation;
    }
    if (Object* existing = Object::IDToPointer(slot.materialID))
        return static_cast<Material*>(existing);
    Shader* shader = FindDefaultCanvasShader(shaderName, resourceName, slot.compiledShaderID);
    if (shader == nullptr)
    {
        // No stand-in: a graphic drawn with the error shader would hide the
        // missing data behind a magenta screen.
        if (!slot.reported)
            ErrorString(Format("Shader \"%s\" not found: canvas graphics without a material draw nothing", shaderName));
        // The message appears once per slot, but the search is repeated on each call, so a shader
        // that becomes available later is still picked up.
        slot.reported = true;
        return nullptr;
    }
    Material* material = Material::CreateMaterial(shader, Material::kDefaultMaterialHideFlags);
    if (material != nullptr)
        material->SetName(materialName);
    // An id of 0 after a failed creation makes the next call try again.
    slot.materialID = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}
}  // namespace

Material* GetDefaultCanvasMaterial()
{
    // Each of the two functions has its own slot, so the plain and the text material are made,
    // renewed and reported independently.
    static DefaultCanvasMaterialSlot s_Slot;
    return MakeDefaultMaterial(s_Slot, "Canvas/Default", "UI/UI-Default.shader", "Default Canvas Material");
}

Material* GetDefaultCanvasTextMaterial()
{
    static DefaultCanvasMaterialSlot s_Slot;
    return MakeDefaultMaterial(s_Slot, "Canvas/Default Text", "UI/UI-DefaultFont.shader",
                               "Default Canvas Text Material");
}

VANTU_IMPLEMENT_OBJECT_CLASS(UI::Canvas, "Canvas")
