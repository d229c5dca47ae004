#pragma once

#include "Runtime/GameObjects/Behaviour.h"

namespace UI
{
// Flags that a group gives the user-interface graphics below it.
class CanvasGroup : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(CanvasGroup, Behaviour, CanvasGroup)

public:
    CanvasGroup(MemLabelIdentifier label, ObjectCreationMode mode);

    bool GetInteractable() const { return m_Interactable; }
    void SetInteractable(bool value) { m_Interactable = value; }
    bool GetBlocksRaycasts() const { return m_BlocksRaycasts; }
    // A change is stored and, while the game object is active in the
    // hierarchy, announced to it and its descendants.
    void SetBlocksRaycasts(bool value);
    bool GetIgnoreParentGroups() const { return m_IgnoreParentGroups; }
    void SetIgnoreParentGroups(bool value) { m_IgnoreParentGroups = value; }

private:
    bool m_Interactable = true;
    bool m_BlocksRaycasts = true;
    bool m_IgnoreParentGroups = false;
};
}  // namespace UI
