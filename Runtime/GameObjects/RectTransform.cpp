/*
 * Lays a rectangle out inside its father's rectangle and keeps the local position and the cached
 * rectangle in step with the anchors, pivot, anchored position and size delta. Setters, loading
 * and a change of father end in UpdateRectTransform, which recomputes this rectangle, then the
 * children's, then sends the dimension message. A move made from outside comes back through the
 * kOnTransformChanged handler and is turned into an anchored position. Moves made by the layout
 * itself carry kChangedByTransformSystem, which keeps the two directions from feeding each other.
 */
#include "Runtime/GameObjects/RectTransform.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/IScriptingComponents.h"
#include "Runtime/GameObjects/ISpriteLayout.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Serialize/ObjectPointerTransfer.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{

bool ApproximatelyEqual(float a, float b)
{
    // The tolerance is relative, with a floor of 8e-5 that governs magnitudes up to 80: 0.5 and
    // 0.50005 count as equal, while at 1000 the limit is about 0.001.
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 8e-5f);
}

bool ApproximatelyEqual(const Vector2f& a, const Vector2f& b)
{
    return ApproximatelyEqual(a.x, b.x) && ApproximatelyEqual(a.y, b.y);
}

UI::RectTransform* AsRectTransform(Transform* transform)
{
    // Null is accepted so that a root's missing father can be passed in directly; a plain
    // transform also gives null.
    if (transform == nullptr || !transform->IsDerivedFromClassID(ClassID(RectTransform)))
        return nullptr;
    return static_cast<UI::RectTransform*>(transform);
}

void SendDimensionsChanged(Transform& transform)
{
    if (Vantu::GameObject* gameObject = transform.GetGameObject())
    {
        MessageData data;
        gameObject->SendMessageAny(kOnRectTransformDimensionsChange, data);
    }
}

void HandleTransformChanged(Object* receiver, int, MessageData& data)
{
    // The cast holds because the handler is registered for the RectTransform class; the int is the
    // change mask announced by kIntParameter.
    static_cast<UI::RectTransform*>(receiver)->OnTransformChanged(data.GetData<int>());
}

void InitializeRectTransformClass()
{
    RegisterMessageHandler(ClassID(RectTransform), kOnTransformChanged, HandleTransformChanged,
                           MessageIdentifier::kIntParameter);
}
}  // namespace

namespace UI
{
RectTransform::RectTransform(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_Rect{0.0f, 0.0f, 0.0f, 0.0f},
      m_AnchorMin(0.5f, 0.5f),
      m_AnchorMax(0.5f, 0.5f),
      m_AnchoredPosition(0.0f, 0.0f),
      m_SizeDelta(100.0f, 100.0f),
      m_Pivot(0.5f, 0.5f),
      m_CapturedRect{0.0f, 0.0f, 0.0f, 0.0f},
      m_CapturedWorldPosition(0.0f, 0.0f, 0.0f)
{
    SetChangeInterest(1);
}

void RectTransform::SupportedMessagesDidChange(uint32_t)
{
    // A rect transform always hears of its changes: it lays itself out.
    SetChangeInterest(1);
}

Rectf RectTransform::GetRectInParentSpace()
{
    Rectf parent{0.0f, 0.0f, 0.0f, 0.0f};
    if (RectTransform* father = AsRectTransform(GetParent()))
        parent = father->GetRect();
    const float parentPosition[2] = {parent.x, parent.y};
    const float parentSize[2] = {parent.width, parent.height};
    float position[2];
    float size[2];
    for (int axis = 0; axis < 2; ++axis)
    {
        // One axis traced: father from -100 with size 200, anchors 0.25 and 0.75, anchored
        // position 10, size delta 20, pivot 0.5. The lower anchor is at -50, the position is -50 +
        // 10 - 10 = -50 and the size is 50 + 50 + 20 = 120.
        float anchor = parentPosition[axis] + parentSize[axis] * m_AnchorMin[axis];
        position[axis] = anchor + m_AnchoredPosition[axis] - m_SizeDelta[axis] * m_Pivot[axis];
        size[axis] = (parentPosition[axis] + parentSize[axis] * m_AnchorMax[axis]) - anchor + m_SizeDelta[axis];
    }
    return Rectf{position[0], position[1], size[0], size[1]};
}

Vector3f RectTransform::GetPivotPositionInParent()
{
    Rectf rect = GetRectInParentSpace();
    // The layout decides x and y only; z passes through from the local position.
    return Vector3f(rect.x + rect.width * m_Pivot.x, rect.y + rect.height * m_Pivot.y, GetLocalPosition().z);
}

int RectTransform::UpdateRect()
{
    Rectf inParent = GetRectInParentSpace();
    Vector3f pivot(inParent.x + inParent.width * m_Pivot.x, inParent.y + inParent.height * m_Pivot.y,
                   GetLocalPosition().z);
    int result = 0;
    if (GetLocalPosition() != pivot)
    {
        // Stored directly and announced with kChangedByTransformSystem, so that OnTransformChanged
        // ignores the move instead of deriving a new anchored position from it.
        StoreLocalPosition(pivot);
        AddPendingChanges(kPositionChanged);
        SendTransformChanged(kChangedByTransformSystem | kPositionChanged);
        result |= kLocalPositionChanged;
    }
    // Relative to the pivot: the default values under a zero father rectangle give -50, -50, 100,
    // 100.
    Rectf rect{inParent.x - pivot.x, inParent.y - pivot.y, inParent.width, inParent.height};
    if (rect != m_Rect)
    {
        m_Rect = rect;
        result |= kRectChanged;
    }
    return result;
}

Rectf RectTransform::GetRect()
{
    // All zero doubles as the mark for "not computed", so a rectangle that really is zero is
    // worked out again on each call. UpdateRect asks the father's GetRect in turn, which lays out
    // uncomputed fathers first.
    if (m_Rect.x == 0.0f && m_Rect.y == 0.0f && m_Rect.width == 0.0f && m_Rect.height == 0.0f)
        UpdateRect();
    return m_Rect;
}

void RectTransform::UpdateRectTransform()
{
    // Children are placed from this rectangle, not from the local position, so a move alone ends
    // here.
    if ((UpdateRect() & kRectChanged) == 0)
        return;
    // The children come before the message, so its receivers find them already laid out.
    UpdateChildRects();
    SendDimensionsChanged(*this);
}

void RectTransform::UpdateChildRects()
{
    // The count is read afresh: a handler may change the children.
    for (int i = 0; i < GetChildrenCount(); ++i)
    {
        RectTransform* child = AsRectTransform(&GetChild(i));
        // UpdateRect has already moved the child if needed; an unchanged rectangle only ends the
        // descent into its own children.
        if (child == nullptr || (child->UpdateRect() & kRectChanged) == 0)
            continue;
        child->UpdateChildRects();
        SendDimensionsChanged(*child);
    }
}

void RectTransform::OnTransformChanged(int mask)
{
    // A new father changes what the anchors refer to, so this wins over a position bit in the same
    // mask: the stored properties are kept and laid out afresh.
    if ((mask & kParentChanged) != 0)
    {
        UpdateRectTransform();
        return;
    }
    if ((mask & kPositionChanged) == 0 || (mask & (kChangedByTransformSystem | kSiblingOrderChanged)) != 0)
        return;
    // Moved from outside: the anchored position that lays the rect transform
    // out where it now is.
    Vector3f pivot = GetPivotPositionInParent();
    Vector3f local = GetLocalPosition();
    // Shifts the anchored position by the distance moved: anchored at 10 with the pivot laid out
    // at 30, a move to 45 gives 45 + 10 - 30 = 25.
    SetAnchoredPosition(Vector2f(local.x + m_AnchoredPosition.x - pivot.x, local.y + m_AnchoredPosition.y - pivot.y));
}

void RectTransform::SetProperty(Vector2f& property, const Vector2f& value)
{
    if (ApproximatelyEqual(property, value))
        return;
    property = value;
    UpdateRectTransform();
}

void RectTransform::SetAnchorMin(const Vector2f& value)
{
    SetProperty(m_AnchorMin, value);
}

void RectTransform::SetAnchorMax(const Vector2f& value)
{
    SetProperty(m_AnchorMax, value);
}

void RectTransform::SetAnchoredPosition(const Vector2f& value)
{
    SetProperty(m_AnchoredPosition, value);
}

void RectTransform::SetSizeDelta(const Vector2f& value)
{
    SetProperty(m_SizeDelta, value);
}

void RectTransform::SetPivot(const Vector2f& value)
{
    SetProperty(m_Pivot, value);
}

void RectTransform::CaptureWorldRect()
{
    // Taken through GetRect, so a rectangle not yet computed is laid out before it is remembered.
    m_CapturedRect = GetRect();
    m_CapturedWorldPosition = GetPosition();
}

void RectTransform::RestoreWorldRect()
{
    // Lays out under the new father with the old properties, to measure how far the size has
    // drifted.
    UpdateRect();
    // The size is the anchor span plus the delta, so the difference goes straight into the delta:
    // captured 100, now 150, delta 20 gives -30. Writing the field rather than calling the setter
    // avoids announcing a passing size.
    m_SizeDelta.x += m_CapturedRect.width - m_Rect.width;
    m_SizeDelta.y += m_CapturedRect.height - m_Rect.height;
    // Needed before GetPosition is read, because the new size delta can move the pivot.
    UpdateRect();
    Vector3f d = m_CapturedWorldPosition - GetPosition();
    Matrix4x4f toLocal = GetParent() != nullptr ? GetParent()->GetWorldToLocalMatrix() : GetWorldToLocalMatrix();
    // Only the upper 3x3 part is applied: d is an offset, not a point, so the translation must
    // stay out.
    m_AnchoredPosition.x += toLocal.Get(0, 0) * d.x + toLocal.Get(0, 1) * d.y + toLocal.Get(0, 2) * d.z;
    m_AnchoredPosition.y += toLocal.Get(1, 0) * d.x + toLocal.Get(1, 1) * d.y + toLocal.Get(1, 2) * d.z;
    UpdateRectTransform();
}

void RectTransform::Reset()
{
    Super::Reset();
    // The same defaults as in the constructor; keep the two in step.
    m_AnchorMin = Vector2f(0.5f, 0.5f);
    m_AnchorMax = Vector2f(0.5f, 0.5f);
    m_AnchoredPosition = Vector2f(0.0f, 0.0f);
    m_SizeDelta = Vector2f(100.0f, 100.0f);
    m_Pivot = Vector2f(0.5f, 0.5f);
}

void RectTransform::PostReset()
{
    Super::PostReset();
    Vantu::GameObject* gameObject = GetGameObject();
    Vantu::Component* renderer =
        gameObject != nullptr ? gameObject->GetComponentExactClassID(ClassID(SpriteRenderer)) : nullptr;
    if (renderer == nullptr)
        return;
    SpriteLayoutInfo sprite;
    ISpriteLayout* sprites = GetModuleInterface<ISpriteLayout>();
    if (sprites == nullptr || !sprites->GetSpriteLayout(*renderer, sprite))
    {
        SetSizeDelta(Vector2f(1.0f, 1.0f));
        return;
    }
    // A sprite of 200 by 100 pixels at 100 pixels per unit gives a size of 2 by 1; bounds starting
    // at -1, -0.5 then put the pivot at 0.5, 0.5.
    Vector2f size(sprite.rectWidth / sprite.pixelsPerUnit, sprite.rectHeight / sprite.pixelsPerUnit);
    SetSizeDelta(size);
    // A zero size would divide by zero, so the pivot is left as it was.
    if (size.x != 0.0f && size.y != 0.0f)
        SetPivot(Vector2f(-sprite.boundsMin.x / size.x, -sprite.boundsMin.y / size.y));
}

void RectTransform::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // Merging another transform into this one may have taken over its interest.
    SetChangeInterest(1);
    // The rectangle is not part of the stored form, so it is derived here from the loaded
    // properties.
    UpdateRectTransform();
    SendReapplyDrivenProperties();
}

void RectTransform::Deactivate(int mode)
{
    Super::Deactivate(mode);
    SendReapplyDrivenProperties();
}

void RectTransform::SendReapplyDrivenProperties()
{
    IScriptingComponents* scripting = GetModuleInterface<IScriptingComponents>();
    if (HasManagerInSlot(kScriptManagerSlot) && scripting != nullptr)
        scripting->SendReapplyDrivenProperties(this);
}

template <class TransferFunction>
void RectTransform::Transfer(TransferFunction& transfer)
{
    // The names and their order make up the stored form; changing them changes how existing data
    // is read.
    transfer.SetVersion(1);
    Super::Transfer(transfer);
    Vector2fField anchorMin{m_AnchorMin};
    Vector2fField anchorMax{m_AnchorMax};
    Vector2fField anchoredPosition{m_AnchoredPosition};
    Vector2fField sizeDelta{m_SizeDelta};
    Vector2fField pivot{m_Pivot};
    transfer.Transfer(anchorMin, "m_AnchorMin");
    transfer.Transfer(anchorMax, "m_AnchorMax");
    transfer.Transfer(anchoredPosition, "m_AnchoredPosition");
    transfer.Transfer(sizeDelta, "m_SizeDelta");
    transfer.Transfer(pivot, "m_Pivot");
}

VANTU_INSTANTIATE_TRANSFER(RectTransform)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(RectTransform)
}  // namespace UI

VANTU_IMPLEMENT_OBJECT_CLASS(UI::RectTransform, "RectTransform")

VANTU_CORE_CLASS_REGISTRATION(RectTransform)
{
    // The initializer passed here is what connects kOnTransformChanged to the handler above.
    RegisterClassCallbacks(ClassID(RectTransform), &UI::RectTransform::RegisterClassRecord,
                           &InitializeRectTransformClass, nullptr, nullptr);
}
