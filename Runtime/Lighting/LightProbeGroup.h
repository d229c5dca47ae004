#pragma once

#include "Runtime/GameObjects/Behaviour.h"

// Marks a group of light probes; the probes themselves live in the scene's
// light-probes asset. Listed once while enabled in an active game object.
class LightProbeGroup : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(LightProbeGroup, Behaviour, LightProbeGroup)

public:
    LightProbeGroup(MemLabelIdentifier label, ObjectCreationMode mode);
    // Never leaves a destroyed group in the list.
    ~LightProbeGroup() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AddToManager() override;
    void RemoveFromManager() override;

    bool IsListed() const { return m_Listed; }

    // The enabled groups, most recently listed first; walks end at null.
    static LightProbeGroup* GetFirstListed();
    LightProbeGroup* GetNextListed() const;

private:
    // Links of the list; null at its ends and while unlisted.
    LightProbeGroup* m_Next = nullptr;
    LightProbeGroup* m_Previous = nullptr;
    bool m_Listed = false;
};
