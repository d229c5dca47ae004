#include "Runtime/UI/CanvasGroup.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"

namespace UI
{
CanvasGroup::CanvasGroup(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void CanvasGroup::SetBlocksRaycasts(bool value)
{
    if (value == m_BlocksRaycasts)
        return;
    m_BlocksRaycasts = value;
    Vantu::GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    if (Transform* transform = gameObject->GetTransform())
    {
        MessageData data;
        transform->BroadcastMessageAny(kOnCanvasGroupChanged, data);
    }
}

}  // namespace UI

VANTU_IMPLEMENT_OBJECT_CLASS(UI::CanvasGroup, "CanvasGroup")
