// A network view's state synchronisation: what is packed for each observed
// kind, to whom it goes and how a received state is applied.
#include <algorithm>

#include "Platform/NetKit/Peer.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/StatePacker.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
const float kPositionTolerance = 1e-5f;
const float kRotationTolerance = 1e-4f;
// Senders remembered per view for the once-per-sender report of short states.
const size_t kMaximumShortStateSenders = 64;

ScriptStateSerializer s_ScriptStateSerializer = &SerializeScriptState;

void SerializeTransform(Transform& transform, StatePacker& packer)
{
    Vector3f position = transform.GetLocalPosition();
    Quaternionf rotation = transform.GetLocalRotation();
    Vector3f scale = transform.GetLocalScale();
    packer.Serialize(position, kPositionTolerance);
    packer.Serialize(rotation, kRotationTolerance);
    packer.Serialize(scale, kPositionTolerance);
    // All three at once, so the transform changes once per received state.
    if (packer.IsReading())
        transform.SetLocalTRS(position, rotation, scale);
}
}  // namespace

void NetworkView::SetScriptStateSerializer(ScriptStateSerializer serializer)
{
    s_ScriptStateSerializer = serializer;
}

ScriptStateSerializer NetworkView::GetScriptStateSerializer()
{
    return s_ScriptStateSerializer;
}

bool NetworkView::SerializeObserved(StatePacker& packer, const NetworkMessageInfo& info, bool& missing)
{
    Vantu::Component* observed = m_Observed;
    missing = observed == nullptr;
    if (missing)
        return false;
    if (observed->IsDerivedFromClassID(ClassID(Transform)))
    {
        SerializeTransform(static_cast<Transform&>(*observed), packer);
        return true;
    }
    if (observed->IsDerivedFromClassID(ClassID(ScriptBehaviour)))
    {
        Vantu::GameObject* gameObject = observed->GetGameObject();
        if (gameObject != nullptr && gameObject->IsActiveInHierarchy() && s_ScriptStateSerializer != nullptr)
            s_ScriptStateSerializer(*observed, packer, info);
        return true;
    }
    return false;
}

bool NetworkView::PackState(NetworkManager& manager, NetKit::BitStream& stream, StateCopy* reference,
                            const uint8_t* prior, int priorSize, uint8_t messageID)
{
    stream.Reset();
    stream.WriteU8(NetKit::ID_TIMESTAMP);
    stream.WriteU64(manager.GetPeer().GetTime());
    stream.WriteU8(messageID);
    m_ViewID.Pack(stream);
    NetworkMessageInfo info;
    info.viewID = m_ViewID;
    StatePacker packer(stream, reference, prior, priorSize, false);
    bool missing = false;
    if (!SerializeObserved(packer, info, missing))
    {
        if (!missing)
            ErrorStringObject(FormatString("Network View synchronization of  %s is not supported. Pack the state "
                                           "manually from a script.",
                                           static_cast<Vantu::Component*>(m_Observed)->GetName()),
                              GetInstanceID());
        return false;
    }
    return packer.HasChanged();
}

void NetworkView::SendState(NetworkManager& manager, const NetKit::SystemAddress& target, bool broadcast)
{
    // A copy: a failed send may change the table.
    const std::vector<NetworkPlayerRecord> players = manager.GetPlayers();
    std::vector<const NetworkPlayerRecord*> updates;
    std::vector<const NetworkPlayerRecord*> initials;
    for (const NetworkPlayerRecord& record : players)
    {
        if (manager.IsServer())
        {
            if ((record.address != target) != broadcast)
                continue;
            if (!manager.MaySendTo(record.address, m_Group))
                continue;
        }
        if (!IsInScope(record.scopeIndex))
            continue;
        if (GetInitialStateSent(record.scopeIndex))
            updates.push_back(&record);
        else
        {
            initials.push_back(&record);
            SetInitialStateSent(record.scopeIndex, true);
        }
    }
    NetKit::BitStream stream;
    NetKit::PeerInterface& peer = manager.GetPeer();
    const char* broadcastText = broadcast ? "on" : "off";
    // Mode 1 packs against the last sent copy (an initial state against an
    // empty one); mode 2 packs every field in full.
    const bool delta = m_StateSynchronization == kReliableDeltaCompressed;
    if (!updates.empty())
    {
        StateCopy reference(kMemNetwork);
        const bool changed = PackState(manager, stream, delta ? &reference : nullptr, m_LastSentState.data(),
                                       static_cast<int>(m_LastSentState.size()), kStateUpdateMessage);
        if (changed)
        {
            const NetKit::PacketReliability reliability =
                delta ? NetKit::RELIABLE_ORDERED : NetKit::UNRELIABLE_SEQUENCED;
            for (const NetworkPlayerRecord* record : updates)
                if (!peer.Send(&stream, NetKit::HIGH_PRIORITY, reliability, 0, record->address, false))
                    ErrorString("Failed to send state update");
            manager.NetworkDetail("Sending generic state update, broadcast %s, view ID '%s'\n", broadcastText,
                                  m_ViewID.ToString().c_str());
            if (delta)
                m_LastSentState.swap(reference);
        }
    }
    if (!initials.empty())
    {
        StateCopy reference(kMemNetwork);
        PackState(manager, stream, delta ? &reference : nullptr, nullptr, 0, kStateUpdateInitialMessage);
        for (const NetworkPlayerRecord* record : initials)
            if (!peer.Send(&stream, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, record->address, false))
                ErrorString("Failed to send initial update");
        manager.NetworkDetail("Sending generic initial state update, broadcast %s, view ID '%s'\n", broadcastText,
                              m_ViewID.ToString().c_str());
        if (delta)
            m_LastSentState.swap(reference);
    }
}

void NetworkView::ReportShortState(NetworkManager& manager, const NetKit::SystemAddress& sender)
{
    if (std::find(m_ShortStateSenders.begin(), m_ShortStateSenders.end(), sender) != m_ShortStateSenders.end() ||
        m_ShortStateSenders.size() >= kMaximumShortStateSenders)
        return;
    m_ShortStateSenders.push_back(sender);
    manager.NetworkError(
        "Received a state for view ID %s from %s that ended short; the missing values keep their "
        "previous copies",
        m_ViewID.ToString().c_str(), sender.ToString().c_str());
}

void NetworkView::ApplyState(NetworkManager& manager, NetKit::BitStream& stream, const NetworkMessageInfo& info,
                             uint8_t messageID)
{
    if (messageID == kStateUpdateInitialMessage)
    {
        m_InitialStateReceived = true;
        m_LastReceivedState.clear();
    }
    else if (m_StateSynchronization == kReliableDeltaCompressed && !m_InitialStateReceived)
    {
        manager.NetworkError(
            "Received state update for view ID %s but no initial state has ever been sent. Ignoring message.\n",
            m_ViewID.ToString().c_str());
        return;
    }
    const bool delta = m_StateSynchronization == kReliableDeltaCompressed;
    StateCopy reference(kMemNetwork);
    StatePacker packer(stream, delta ? &reference : nullptr, m_LastReceivedState.data(),
                       static_cast<int>(m_LastReceivedState.size()), true);
    bool missing = false;
    const bool supported = SerializeObserved(packer, info, missing);
    if (missing)
    {
        LogString("Receiving state for an object whose network view exists but the observed object no longer exists");
        return;
    }
    if (!supported)
    {
        ErrorStringObject(
            "Network View synchronization error. Received packet but the observed class is not "
            "supported as a synchronization type",
            GetInstanceID());
        return;
    }
    if (!packer.IsOk())
        ReportShortState(manager, manager.GetCurrentPacket() != nullptr ? manager.GetCurrentPacket()->systemAddress
                                                                        : NetKit::UNASSIGNED_SYSTEM_ADDRESS);
    manager.NetworkDetail("Received state update for view ID %s\n", m_ViewID.ToString().c_str());
    if (delta)
        m_LastReceivedState.swap(reference);
}
