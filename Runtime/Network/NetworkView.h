#pragma once

#include <cstdint>

#include "Platform/NetKit/NetKitTypes.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Containers/dynamic_bitset.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Network/NetworkViewID.h"

// Makes a game object networked: carries its view id, names the component
// whose state is synchronised, belongs to one of 32 communication groups and
// keeps per-player scope and initial-state bits by scope index.
class NetworkView : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(NetworkView, Behaviour, NetworkView)

public:
    enum StateSynchronization
    {
        kNoStateSynch = 0,
        kReliableDeltaCompressed = 1,
        kUnreliable = 2,
    };

    NetworkView(MemLabelIdentifier label, ObjectCreationMode mode);
    ~NetworkView() override;

    void CleanupBeforeDestroy() override;
    void OnAfterLoad(int mode) override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    const NetworkViewID& GetViewID() const { return m_ViewID; }
    // Takes an id handed out at run time and works out who sends its state.
    void SetViewID(const NetworkViewID& id);
    int GetGroup() const { return m_Group; }
    // Groups 0-31; anything above is refused and the group stays.
    void SetGroup(unsigned group);
    int GetStateSynchronization() const { return m_StateSynchronization; }
    PPtr<Vantu::Component> GetObserved() const { return m_Observed; }
    void SetObserved(Vantu::Component* component) { m_Observed = component; }
    const NetKit::SystemAddress& GetOwnerAddress() const { return m_OwnerAddress; }
    bool GetInitialStateReceived() const { return m_InitialStateReceived; }

    bool IsInScope(int scopeIndex);
    void SetScope(int scopeIndex, bool inScope);
    bool GetInitialStateSent(int scopeIndex) const;
    void SetInitialStateSent(int scopeIndex, bool sent);
    // What a disconnect of the own peer forgets.
    void ResetNetworkState();

    // The manager's bookkeeping of which of its lists hold this view.
    bool m_InManagerList = false;
    bool m_InAllViews = false;

private:
    void CheckSceneViewID();

    NetworkViewID m_ViewID;
    PPtr<Vantu::Component> m_Observed;
    NetKit::SystemAddress m_OwnerAddress;
    int32_t m_Group;
    int32_t m_StateSynchronization;
    dynamic_array<uint8_t> m_LastSentState;
    dynamic_array<uint8_t> m_LastReceivedState;
    dynamic_bitset m_InitialStateSent;
    dynamic_bitset m_Scope;
    bool m_InitialStateReceived;
};
