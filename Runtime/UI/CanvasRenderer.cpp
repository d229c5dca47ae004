/*
 * Holds the vertices, colour, materials and mask state of one piece of canvas geometry and copies
 * them into the canvas's element list. Setters store a value, add dirty bits and queue the
 * renderer with the manager; SyncToElements later writes only the marked parts. A mask occupies
 * two elements, one that opens it and one that closes it, each with its own stencil material.
 * Changes of structure instead flag the list's hierarchy, and registering again then marks
 * everything dirty. Elements point at the renderer's vertex array rather than copying it, so each
 * reallocation has to update them.
 */
#include "Runtime/UI/CanvasRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"

namespace UI
{
namespace
{
void HandleTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<CanvasRenderer*>(receiver)->TransformChanged(data.GetData<int>());
}

void HandleCanvasGroupChanged(Object* receiver, int, MessageData&)
{
    static_cast<CanvasRenderer*>(receiver)->CanvasGroupChanged();
}

Vantu::Material* MaterialOf(int32_t instanceID)
{
    // Materials are held by id, so one destroyed elsewhere turns into null here instead of a
    // dangling pointer.
    return dynamic_cast<Vantu::Material*>(Object::IDToPointer(instanceID));
}

CanvasElement* ElementOf(const CanvasElementHandle& handle)
{
    // A handle may be unregistered or its index may lie past the present end of the list; both
    // give null. The pointer refers into the list's storage, so callers fetch it afresh rather
    // than keep it.
    if (handle.list == nullptr || handle.elementIndex < 0 ||
        size_t(handle.elementIndex) >= handle.list->elements.size())
        return nullptr;
    return &handle.list->elements[size_t(handle.elementIndex)];
}

// Bounds the climb through parent canvases in FlagCanvasHierarchyUpward.
const int kMaxCanvasNesting = 4096;
}  // namespace

CanvasRenderer::CanvasRenderer(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

CanvasRenderer::~CanvasRenderer()
{
    // Gives back the vertex array, which this renderer owns.
    FreeVertices();
}

void CanvasRenderer::InitializeClass()
{
    RegisterMessageHandler(ClassID(CanvasRenderer), kOnTransformChanged, HandleTransformChanged,
                           MessageIdentifier::kIntParameter);
    RegisterMessageHandler(ClassID(CanvasRenderer), kOnCanvasGroupChanged, HandleCanvasGroupChanged,
                           MessageIdentifier::kNoParameter);
}

Canvas* CanvasRenderer::GetCanvas() const
{
    // The cached result of the last search. Registration, loading and a change of parent refresh
    // it; FindCanvas does the actual walk.
    return m_Canvas;
}

// Climbs the transforms from the renderer's own object, so a canvas on the same object wins.
// Whether that canvas is enabled plays no part.
Canvas* CanvasRenderer::FindCanvas() const
{
    Vantu::GameObject* own = GetGameObject();
    for (Transform* transform = own != nullptr ? own->GetTransform() : nullptr; transform != nullptr;
         transform = transform->GetParent())
    {
        Vantu::GameObject* gameObject = transform->GetGameObject();
        if (gameObject == nullptr)
            continue;
        if (Vantu::Component* canvas = gameObject->GetComponentExactClassID(ClassID(Canvas)))
            return static_cast<Canvas*>(canvas);
    }
    return nullptr;
}

int32_t CanvasRenderer::GetAbsoluteDepth() const
{
    return m_MainHandle.IsRegistered() ? m_MainHandle.absoluteDepth : -1;
}

void CanvasRenderer::MarkDirty()
{
    // Queued under the cached canvas. Without one nothing is queued, but the dirty bits set by the
    // caller remain.
    if (CanvasManager* manager = GetCanvasManager())
        manager->MarkRendererDirty(GetCanvas(), this);
}

void CanvasRenderer::SetBitsAndMarkDirty(uint16_t bits)
{
    // Bits add up across calls until a synchronisation completes, so several changes cost one
    // pass.
    m_DirtyBits |= bits;
    MarkDirty();
}

void CanvasRenderer::SetColor(const ColorRGBAf& color)
{
    if (color.r != m_Color.r || color.g != m_Color.g || color.b != m_Color.b || color.a != m_Color.a)
        m_Color = color;
    // Marked even when the colour is the same, so a repeated set still brings the elements in
    // line.
    SetBitsAndMarkDirty(kDirtyColor);
}

void CanvasRenderer::FreeVertices()
{
    if (m_Vertices != nullptr)
        VANTU_FREE(GetMemoryLabel(), m_Vertices);
    m_Vertices = nullptr;
    m_VertexCount = 0;
    // With the members already cleared, this sets the elements to null and zero vertices, so none
    // keeps the freed address.
    PointElementsAtVertices();
}

void CanvasRenderer::PointElementsAtVertices()
{
    // The elements read the renderer's array in place. A renderer whose
    // synchronisation waits (its game object is inactive) must not leave
    // them on freed memory for the next rebuild.
    for (CanvasElementHandle* handle : {&m_MainHandle, &m_PopHandle})
        if (CanvasElement* element = ElementOf(*handle))
        {
            element->vertices = m_Vertices;
            element->vertexCount = m_VertexCount;
            handle->list->elementsChanged = 1;
        }
}

void CanvasRenderer::SetVertices(const CanvasVertex* vertices, int32_t count)
{
    // A negative count, one above the limit or a null array all mean no vertices, rather than a
    // truncated mesh.
    if (count < 0 || count > kMaxVertices || vertices == nullptr)
        count = 0;
    // Only a new count reallocates. With the same count the data is overwritten in place, so the
    // pointers held by the elements stay valid.
    if (count != m_VertexCount)
    {
        FreeVertices();
        if (count > 0)
            m_Vertices = static_cast<CanvasVertex*>(
                VANTU_MALLOC_ALIGNED(GetMemoryLabel(), size_t(count) * sizeof(CanvasVertex), 16));
        m_VertexCount = count;
        if (count > 0)
            std::memcpy(m_Vertices, vertices, size_t(count) * sizeof(CanvasVertex));
        // FreeVertices left the elements on null; this points them at the new array without
        // waiting for the synchronisation.
        PointElementsAtVertices();
    }
    else if (count > 0)
        std::memcpy(m_Vertices, vertices, size_t(count) * sizeof(CanvasVertex));
    // The bounds come from the vertices and the canvas rectangle follows from them, so all three
    // are marked together.
    SetBitsAndMarkDirty(kDirtyVertices | kDirtyLocalBounds | kDirtyCanvasRect);
}

void CanvasRenderer::SetMaterial(int32_t materialID, int32_t textureID)
{
    const bool materialChanged = materialID != m_MaterialID;
    const bool textureChanged = textureID != m_TextureID;
    if (materialChanged)
    {
        // The stencil copies derive from the old material, so they go first. The new ones read
        // m_MaterialID and can be made only after it is assigned.
        DestroyStencilMaterials();
        m_MaterialID = materialID;
        if (m_IsMask != 0)
            CreateStencilMaterials();
    }
    m_TextureID = textureID;
    if (materialChanged || textureChanged)
        SetBitsAndMarkDirty(kDirtyMaterial);
}

void CanvasRenderer::SetIsMask(bool value)
{
    if (value == (m_IsMask != 0))
        return;
    m_IsMask = value ? 1 : 0;
    if (value)
        CreateStencilMaterials();
    else
        DestroyStencilMaterials();
    // A mask needs a closing element besides its main one, so the list has to be gathered again;
    // updating the existing element is not enough.
    if (m_MainHandle.IsRegistered())
        m_MainHandle.list->hierarchyChanged = 1;
    SetBitsAndMarkDirty(kDirtyMaterial);
}

void CanvasRenderer::Clear()
{
    FreeVertices();
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    if (m_MaterialID != 0)
    {
        m_MaterialID = 0;
        DestroyStencilMaterials();
    }
    m_TextureID = 0;
    // The inactive bit lets this one synchronisation through even if the game object is switched
    // off, so the emptied state still reaches the elements. The mask flag is not reset.
    SetBitsAndMarkDirty(kDirtySyncWhileInactive | kDirtyColor | kDirtyVertices | kDirtyMaterial | kDirtyLocalBounds |
                        kDirtyCanvasRect);
}

// Makes the two material copies a mask needs, one to open it and one to close it, and stores their
// ids. Without a base material it makes none and the ids keep their values.
void CanvasRenderer::CreateStencilMaterials()
{
    Vantu::Material* base = MaterialOf(m_MaterialID);
    if (base == nullptr)
        return;
    const int32_t stencil = FastPropertyName::Intern("_Stencil");
    const int32_t stencilOp = FastPropertyName::Intern("_StencilOp");
    const int32_t readMask = FastPropertyName::Intern("_StencilReadMask");
    const int32_t writeMask = FastPropertyName::Intern("_StencilWriteMask");
    const int32_t colorMask = FastPropertyName::Intern("_ColorMask");
    const bool hasStencil = base->HasProperty(stencil);
    const bool hasOp = base->HasProperty(stencilOp);
    const bool hasRead = base->HasProperty(readMask);
    const bool hasWrite = base->HasProperty(writeMask);
    float value = hasStencil ? base->GetFloat(stencil) : 0.0f;
    // A stored value far outside the integer range would make the
    // conversion undefined.
    value = std::isnan(value) ? 0.0f : std::min(std::max(value, -2147483520.0f), 2147483520.0f);
    const int32_t s = int32_t(value);
    // Keeping five bits holds the shift between 0 and 31, where it is defined. For a stored value
    // of 1 the shift is 1, the written bit 2 and the combined value 3.
    const uint32_t shift = uint32_t(s) & 31u;
    const float written = float(uint32_t(1) << shift);
    const float combined = float(uint32_t(s) | (uint32_t(1) << shift));

    Vantu::Material* push = Vantu::Material::CreateMaterialCopy(*base, 61);
    if (push != nullptr)
    {
        if (hasOp)
            push->SetFloat(stencilOp, 2.0f);
        // The opening copy reads through the original value and writes only the new bit. With a
        // stored value of 1 the read mask is 1, the write mask 2 and the stencil value 3.
        if (hasRead && hasStencil)
            push->SetFloat(readMask, float(s));
        if (hasWrite && hasStencil)
            push->SetFloat(writeMask, written);
        if (hasStencil)
            push->SetFloat(stencil, combined);
        m_PushStencilMaterialID = push->GetInstanceID();
    }
    Vantu::Material* pop = Vantu::Material::CreateMaterialCopy(*base, 61);
    if (pop != nullptr)
    {
        pop->SetFloat(stencilOp, 1.0f);
        // A colour mask of 0 keeps the closing draw from changing any visible pixel; it exists for
        // its effect on the stencil.
        pop->SetFloat(colorMask, 0.0f);
        // Unlike the opening copy, this one reads the new bit too: 3 instead of 1 for a stored
        // value of 1.
        if (hasRead && hasStencil)
            pop->SetFloat(readMask, combined);
        if (hasWrite && hasStencil)
            pop->SetFloat(writeMask, written);
        if (hasStencil)
            pop->SetFloat(stencil, combined);
        m_PopStencilMaterialID = pop->GetInstanceID();
    }
}

void CanvasRenderer::DestroyStencilMaterials()
{
    // Both ids end at 0 even if a material was already gone, so a second call does nothing.
    for (int32_t* id : {&m_PushStencilMaterialID, &m_PopStencilMaterialID})
    {
        // At once: a copy must not outlive the mask it was made for.
        if (Vantu::Material* material = MaterialOf(*id))
            DestroyObjectHighLevel(material);
        *id = 0;
    }
}

// Takes part in a canvas's gathering, but registers only if that canvas is the nearest one above.
// The nearest canvas is returned either way, so the caller can tell when the renderer belongs to
// another. The closing element of a mask uses its own handle.
Canvas* CanvasRenderer::RegisterWithCanvas(Canvas& gathering, bool closingMask)
{
    Canvas* canvas = FindCanvas();
    m_Canvas = canvas;
    if (canvas == &gathering)
    {
        RegisterCanvasElement(gathering.GetElementList(), closingMask ? m_PopHandle : m_MainHandle);
        // A newly registered element holds nothing of this renderer yet, so all its state is
        // marked, whatever was pending before.
        SetBitsAndMarkDirty(kDirtyAllElementState);
    }
    return canvas;
}

// Writes the marked parts of the state into the main and closing elements. The order of the steps
// matters: matrix and local bounds come before the canvas rectangle, and the mask state comes
// before the material, which is chosen by it.
void CanvasRenderer::SyncToElements()
{
    if (m_DirtyBits == 0 || (!m_MainHandle.IsRegistered() && !m_PopHandle.IsRegistered()))
        return;
    Vantu::GameObject* gameObject = GetGameObject();
    // An inactive renderer keeps its bits for a later synchronisation, unless the bit for inactive
    // objects is set.
    if ((gameObject == nullptr || !gameObject->IsActiveInHierarchy()) && (m_DirtyBits & kDirtySyncWhileInactive) == 0)
        return;
    CanvasElement* main = ElementOf(m_MainHandle);
    CanvasElement* pop = ElementOf(m_PopHandle);
    CanvasElement* both[2] = {main, pop};
    const uint16_t bits = m_DirtyBits;
    auto touched = [&]()
    {
        // Each handle flags its own list, and only if its element exists.
        if (main != nullptr)
            m_MainHandle.list->elementsChanged = 1;
        if (pop != nullptr)
            m_PopHandle.list->elementsChanged = 1;
    };
    if ((bits & kDirtyPairIndex) != 0)
    {
        // Main and closing element both receive the main element's index, which links the pair; a
        // closing element without a registered main one gets -1.
        if (main != nullptr)
            main->pairIndex = m_MainHandle.elementIndex;
        if (pop != nullptr)
            pop->pairIndex = m_MainHandle.IsRegistered() ? m_MainHandle.elementIndex : -1;
        touched();
    }
    if ((bits & kDirtyMatrix) != 0)
    {
        Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        Matrix4x4f localToWorld;
        localToWorld.SetIdentity();
        if (transform != nullptr)
            localToWorld = transform->GetLocalToWorldMatrix();
        if (main != nullptr)
            MultiplyAffineMatrices(m_MainHandle.list->rootWorldToCanvas, localToWorld, main->matrix);
        if (pop != nullptr)
            MultiplyAffineMatrices(m_PopHandle.list->rootWorldToCanvas, localToWorld, pop->matrix);
        touched();
    }
    if ((bits & kDirtyVertices) != 0)
    {
        for (CanvasElement* element : both)
            if (element != nullptr)
            {
                element->vertices = m_Vertices;
                element->vertexCount = m_VertexCount;
            }
        touched();
    }
    if ((bits & kDirtyLocalBounds) != 0)
    {
        // The box spans all vertex positions. Without vertices it stays as constructed.
        MinMaxAABB bounds;
        for (int32_t v = 0; v < m_VertexCount; ++v)
            bounds.Encapsulate(m_Vertices[v].position);
        for (CanvasElement* element : both)
            if (element != nullptr)
                element->localBounds = bounds;
        touched();
    }
    if ((bits & kDirtyCanvasRect) != 0)
    {
        for (CanvasElement* element : both)
            if (element != nullptr)
                ComputeElementCanvasRect(*element);
        touched();
    }
    if ((bits & kDirtyMaskState) != 0)
    {
        if (main != nullptr)
            main->maskState = m_IsMask != 0 ? kCanvasElementMask : kCanvasElementPlain;
        if (pop != nullptr)
            pop->maskState = kCanvasElementMaskPop;
        touched();
    }
    if ((bits & kDirtyColor) != 0)
    {
        for (CanvasElement* element : both)
            if (element != nullptr)
                element->color = m_Color;
        touched();
    }
    if ((bits & kDirtyAlpha) != 0)
    {
        // A group on the canvas's own object counts in the canvas alpha.
        Canvas* canvas = GetCanvas();
        // Climbs from this object and stops before the canvas's transform. For groups of 0.5 and
        // 0.4 in between, the element gets 0.2.
        const float alpha = GetGroupAlpha(GetGameObject() != nullptr ? GetGameObject()->GetTransform() : nullptr,
                                          canvas != nullptr ? canvas->GetOwnTransform() : nullptr, 1.0f);
        for (CanvasElement* element : both)
            if (element != nullptr)
                element->alpha = alpha;
        touched();
    }
    if ((bits & kDirtyMaterial) != 0)
    {
        for (CanvasElement* element : both)
            if (element != nullptr)
            {
                // Uses the state stored in the element, not m_IsMask, so the closing element of a
                // mask gets the closing material even though both share one renderer.
                element->materialID = element->maskState == kCanvasElementMaskPop ? m_PopStencilMaterialID
                                      : element->maskState == kCanvasElementMask  ? m_PushStencilMaterialID
                                                                                  : m_MaterialID;
                element->textureID = m_TextureID;
            }
        touched();
    }
    // Cleared only here; the early returns above leave the pending bits as they were.
    m_DirtyBits = 0;
}

// Flags the given canvas, which must not be null, and then its parents up to and including the
// first that has elements. Parents without elements are flagged and passed, so the change reaches
// a canvas that really gathers something.
void CanvasRenderer::FlagCanvasHierarchyUpward(Canvas* canvas)
{
    canvas->SetHierarchyChanged();
    Canvas* flagged = canvas->GetParentCanvas();
    for (int depth = 0; depth < kMaxCanvasNesting && flagged != nullptr; ++depth)
    {
        flagged->SetHierarchyChanged();
        if (!flagged->GetElementList().elements.empty())
            break;
        flagged = flagged->GetParentCanvas();
    }
}

void CanvasRenderer::TransformChanged(int mask)
{
    CanvasManager* manager = GetCanvasManager();
    if ((mask & kParentChanged) != 0)
    {
        // Must come before m_Canvas is replaced, since the queue is keyed by the old canvas and
        // the id would otherwise stay behind in it.
        if (manager != nullptr)
            manager->UnmarkRenderer(GetCanvas(), this);
        Canvas* canvas = FindCanvas();
        m_Canvas = canvas;
        if (canvas != nullptr)
        {
            canvas->SetHierarchyChanged();
            // The old list still holds this renderer's element, so it has to be gathered again
            // along with the new canvas.
            if (m_MainHandle.IsRegistered() && m_MainHandle.list != &canvas->GetElementList())
                m_MainHandle.list->hierarchyChanged = 1;
            FlagCanvasHierarchyUpward(canvas);
        }
        else if (m_MainHandle.IsRegistered())
            m_MainHandle.list->hierarchyChanged = 1;
    }
    if ((mask & kSiblingOrderChanged) != 0 && m_MainHandle.IsRegistered())
        m_MainHandle.list->hierarchyChanged = 1;
    if ((mask & (kPositionChanged | kRotationChanged | kScaleChanged)) != 0)
    {
        Canvas* canvas = GetCanvas();
        // In a pixel-perfect screen canvas, a pure move, turn or scale is also announced as a
        // change of dimensions, so that receivers can adjust. World canvases are exempt.
        if (canvas != nullptr && canvas->GetRenderMode() != kWorldSpace && canvas->GetPixelPerfect())
            if (Vantu::GameObject* gameObject = GetGameObject())
            {
                MessageData data;
                gameObject->SendMessageAny(kOnRectTransformDimensionsChange, data);
            }
    }
    // When the list is about to be gathered again, registration marks everything anyway. Otherwise
    // the parts that depend on place and parents are marked.
    if (!(m_MainHandle.IsRegistered() && m_MainHandle.list->hierarchyChanged != 0))
        SetBitsAndMarkDirty(kDirtyPairIndex | kDirtyAlpha | kDirtyMaskState | kDirtyMatrix | kDirtyCanvasRect);
}

void CanvasRenderer::CanvasGroupChanged()
{
    SetBitsAndMarkDirty(kDirtyAlpha);
}

void CanvasRenderer::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    Vantu::GameObject* gameObject = GetGameObject();
    // An inactive or already registered renderer has nothing to announce, and neither has one
    // loaded with the lowest mode bit set.
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy() || m_MainHandle.IsRegistered() || (mode & 1) != 0)
        return;
    if (Canvas* canvas = FindCanvas())
    {
        m_Canvas = canvas;
        FlagCanvasHierarchyUpward(canvas);
    }
}

void CanvasRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    // Loaded or edited values may affect the gathering, so a registered renderer asks for a new
    // one.
    if (m_MainHandle.IsRegistered())
        m_MainHandle.list->hierarchyChanged = 1;
}

void CanvasRenderer::CleanupBeforeDestroy()
{
    // Both handles are released before Clear, which frees the vertices and would otherwise still
    // work through the elements.
    ReleaseCanvasElement(m_MainHandle);
    ReleaseCanvasElement(m_PopHandle);
    Clear();
    if (CanvasManager* manager = GetCanvasManager())
        manager->UnmarkRenderer(GetCanvas(), this);
    Super::CleanupBeforeDestroy();
}
}  // namespace UI

VANTU_IMPLEMENT_OBJECT_CLASS(UI::CanvasRenderer, "CanvasRenderer")
