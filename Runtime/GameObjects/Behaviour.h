#pragma once

#include <cstdint>

#include "Runtime/GameObjects/Component.h"

// A component that can be switched on and off. While it is enabled, attached
// and its game object is active in the hierarchy, it is in its update lists
// (AddToManager); otherwise it is out of them (RemoveFromManager). The two
// are always called in alternation.
class Behaviour : public Vantu::Component
{
    VANTU_DECLARE_OBJECT_CLASS(Behaviour, Vantu::Component, Behaviour)

public:
    Behaviour(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Behaviour() override;

    // Joins the lists when the behaviour is enabled and its game object active.
    void OnAfterLoad(int mode) override;
    // Leaves the lists; on the main thread, before the object is deleted
    // wherever that happens.
    void CleanupBeforeDestroy() override;
    void Deactivate(int mode) override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The operations behaviours add, in slot order. The per-frame calls of
    // the lists do nothing by default.
    virtual void Update();
    virtual void FixedUpdate();
    virtual void LateUpdate();
    virtual void SetEnabled(bool enabled);
    // The subclass links its own list nodes into the managers it needs, and
    // unlinks them again. A behaviour that joins no list keeps the defaults.
    virtual void AddToManager();
    virtual void RemoveFromManager();

    bool GetEnabled() const { return m_Enabled != 0; }
    bool IsAddedToManager() const { return m_IsAddedToManager != 0; }
    // Acts on the behaviour's lists for the given active state of its game object.
    void UpdateEnabledState(bool active);

private:
    bool IsGameObjectActive() const;

    uint8_t m_Enabled;
    uint8_t m_IsAddedToManager;
};
