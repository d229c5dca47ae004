#pragma once

#include <cstdint>
#include <vector>

#include "Platform/NetKit/NetKitTypes.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Containers/dynamic_bitset.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Network/NetworkViewID.h"

namespace NetKit
{
class BitStream;
}
class NetworkManager;
class StatePacker;

// What a script hears with a received state or instantiation: the sender's
// time in seconds (-1 when unknown), its player index and the view.
struct NetworkMessageInfo
{
    double timestamp = -1.0;
    NetworkPlayer sender = kNoPlayerIndex;
    NetworkViewID viewID;
};

// Runs a script component's "OnSerializeNetworkView" with a stream around the
// packer, valid only for the call. False when the script has no such method.
typedef bool (*ScriptStateSerializer)(Vantu::Component& script, StatePacker& packer, const NetworkMessageInfo& info);
// The serializer of the script runtime, handed a "BitStream" around the packer.
bool SerializeScriptState(Vantu::Component& script, StatePacker& packer, const NetworkMessageInfo& info);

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
    // The same against a given manager (several may share a process).
    void AssignViewID(NetworkManager& manager, const NetworkViewID& id);
    int GetGroup() const { return m_Group; }
    // Groups 0-31; anything above is refused and the group stays.
    void SetGroup(unsigned group);
    int GetStateSynchronization() const { return m_StateSynchronization; }
    // Moves an enabled view between the manager's synchronised and
    // unsynchronised lists.
    void SetStateSynchronization(int mode);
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

    // State synchronisation: the owner sends to the server, the server to
    // every player but the owner; each player gets one full state (128)
    // before updates (127).
    void SendState(NetworkManager& manager, const NetKit::SystemAddress& target, bool broadcast);
    // Writes the message header and the observed component's state; true
    // when something went on the wire in full. reference receives the copy.
    bool PackState(NetworkManager& manager, NetKit::BitStream& stream, dynamic_array<uint8_t>* reference,
                   const uint8_t* prior, int priorSize, uint8_t messageID);
    // Reads a received state after its header into the observed component.
    void ApplyState(NetworkManager& manager, NetKit::BitStream& stream, const NetworkMessageInfo& info,
                    uint8_t messageID);
    const dynamic_array<uint8_t>& GetLastSentState() const { return m_LastSentState; }
    const dynamic_array<uint8_t>& GetLastReceivedState() const { return m_LastReceivedState; }
    static void SetScriptStateSerializer(ScriptStateSerializer serializer);
    static ScriptStateSerializer GetScriptStateSerializer();

    // The managers whose lists hold this view (null for none): a view leaves
    // them when it goes, whichever manager the table slot names by then.
    NetworkManager* m_ListedIn = nullptr;
    NetworkManager* m_AllViewsOf = nullptr;

private:
    void CheckSceneViewID();
    // The observed kind's fields through the packer; false for a kind that
    // cannot be synchronised (sets missing when there is no observed object).
    bool SerializeObserved(NetworkManager& manager, StatePacker& packer, const NetworkMessageInfo& info, bool& missing);
    // One report per sender of a state that ended short.
    void ReportShortState(NetworkManager& manager, const NetKit::SystemAddress& sender);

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
    std::vector<NetKit::SystemAddress> m_ShortStateSenders;
};
