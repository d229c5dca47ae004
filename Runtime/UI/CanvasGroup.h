#pragma once

#include "Runtime/GameObjects/Behaviour.h"

class Transform;

namespace UI
{
// Fades a branch of a canvas hierarchy and tells the scripts whether the
// branch takes input and blocks raycasts. The alpha is applied natively; the
// flags are only stored.
class CanvasGroup : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(CanvasGroup, Behaviour, CanvasGroup)

public:
    CanvasGroup(MemLabelIdentifier label, ObjectCreationMode mode);

    static void InitializeClass();

    void OnAfterLoad(int mode) override;
    void CheckConsistency() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float GetAlpha() const { return m_Alpha; }
    // Stored as given: the consistency check clamps it, the products clamp
    // what they use.
    void SetAlpha(float value) { m_Alpha = value; }
    bool GetInteractable() const { return m_Interactable; }
    void SetInteractable(bool value) { m_Interactable = value; }
    bool GetBlocksRaycasts() const { return m_BlocksRaycasts; }
    // A change is stored and, while the game object is active in the
    // hierarchy, announced to it and its descendants.
    void SetBlocksRaycasts(bool value);
    bool GetIgnoreParentGroups() const { return m_IgnoreParentGroups; }
    void SetIgnoreParentGroups(bool value) { m_IgnoreParentGroups = value; }

    // Tells the canvas renderers below that their alpha may have changed.
    void NotifyChanged();

private:
    float m_Alpha = 1.0f;
    bool m_Interactable = true;
    bool m_BlocksRaycasts = true;
    bool m_IgnoreParentGroups = false;
};

// The product of the enabled groups' alphas from `from` up to, not
// including, `stop` (null: past the root), cut at a group that ignores its
// parents; times `start`.
float GetGroupAlpha(Transform* from, Transform* stop, float start);
}  // namespace UI
