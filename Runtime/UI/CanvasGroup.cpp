/*
 * Multiplies the alphas of canvas groups up a transform chain and broadcasts a message down the
 * hierarchy when a group changes. Loading, joining or leaving the manager, a new parent and a
 * changed raycast flag all end in NotifyChanged. The message carries no value: receivers work out
 * their alpha again, with GetGroupAlpha reading the groups as they are at that moment.
 */
#include "Runtime/UI/CanvasGroup.h"

#include <algorithm>
#include <type_traits>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace UI
{
namespace
{
void HandleTransformParentChanged(Object* receiver, int, MessageData&)
{
    static_cast<CanvasGroup*>(receiver)->NotifyChanged();
}

// Stored alphas may lie outside [0, 1] until the next consistency check.
float ClampedAlpha(float value)
{
    // Written so that NaN, which fails the comparison, becomes 0 rather than spreading through the
    // product.
    return value > 0.0f ? std::min(value, 1.0f) : 0.0f;
}
}  // namespace

CanvasGroup::CanvasGroup(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void CanvasGroup::InitializeClass()
{
    RegisterMessageHandler(ClassID(CanvasGroup), kOnTransformParentChanged, HandleTransformParentChanged,
                           MessageIdentifier::kNoParameter);
}

template <class TransferFunction>
void CanvasGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The remapping transfer deals with object references only, and none of these fields is one.
    if constexpr (!std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        transfer.Transfer(m_Alpha, "m_Alpha", 2048);
        transfer.Transfer(m_Interactable, "m_Interactable", 2048);
        transfer.Transfer(m_BlocksRaycasts, "m_BlocksRaycasts", 2048);
        transfer.Transfer(m_IgnoreParentGroups, "m_IgnoreParentGroups", 2048);
        transfer.Align();
    }
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(CanvasGroup)

void CanvasGroup::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // Silent only when both bits of 0x5 are set; a mode with just one of them still notifies.
    if ((mode & 0x5) != 0x5)
        NotifyChanged();
}

void CanvasGroup::CheckConsistency()
{
    Super::CheckConsistency();
    m_Alpha = ClampedAlpha(m_Alpha);
}

void CanvasGroup::AddToManager()
{
    NotifyChanged();
}

void CanvasGroup::RemoveFromManager()
{
    // When only the component is switched off, its object is still active, so the renderers below
    // hear that this group no longer counts.
    NotifyChanged();
}

void CanvasGroup::NotifyChanged()
{
    Vantu::GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    if (Transform* transform = gameObject->GetTransform())
    {
        MessageData data;
        transform->BroadcastMessageAny(kOnCanvasGroupChanged, data);
    }
}

void CanvasGroup::SetBlocksRaycasts(bool value)
{
    if (value == m_BlocksRaycasts)
        return;
    m_BlocksRaycasts = value;
    NotifyChanged();
}

float GetGroupAlpha(Transform* from, Transform* stop, float start)
{
    float result = 1.0f;
    for (Transform* node = from; node != nullptr && node != stop; node = node->GetParent())
    {
        Vantu::GameObject* gameObject = node->GetGameObject();
        Vantu::Component* component =
            gameObject != nullptr ? gameObject->GetComponentExactClassID(ClassID(CanvasGroup)) : nullptr;
        CanvasGroup* group = static_cast<CanvasGroup*>(component);
        if (group == nullptr || !group->GetEnabled())
            continue;
        result *= ClampedAlpha(group->GetAlpha());
        // Returns without `start`. Alphas 0.5 and 0.5 with start 0.8 give 0.2, but 0.25 if the
        // upper group ignores its parents.
        if (group->GetIgnoreParentGroups())
            return result;
    }
    return result * start;
}
}  // namespace UI

VANTU_IMPLEMENT_OBJECT_CLASS(UI::CanvasGroup, "CanvasGroup")
