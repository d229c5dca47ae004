// A network view's state synchronisation: what is packed for each observed
// kind, to whom it goes and how a received state is applied.
#include <algorithm>
#include <cmath>

#include "Platform/NetKit/Peer.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/RigidbodyState.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/StatePacker.h"
#include "Runtime/Startup/IAnimationStateNetworkProvider.h"
#include "Runtime/Startup/IPhysics.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
const float kPositionTolerance = 1e-5f;
const float kRotationTolerance = 1e-4f;
const float kAnimationTolerance = 0.01f;
// Senders remembered per view for the once-per-sender report of short states.
const size_t kMaximumShortStateSenders = 64;

ScriptStateSerializer s_ScriptStateSerializer = &SerializeScriptState;

bool IsFinite(const Vector3f& value)
{
    return std::isfinite(value.x) && std::isfinite(value.y) && std::isfinite(value.z);
}

// A peer's zero or non-finite quaternion cannot be made a unit rotation.
bool NormalizeReceivedRotation(Quaternionf& q)
{
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (!std::isfinite(length) || length < 1e-6f)
        return false;
    q = Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
    return true;
}

void SerializeTransform(Transform& transform, StatePacker& packer, NetworkManager& manager, const NetworkViewID& viewID)
{
    Vector3f position = transform.GetLocalPosition();
    Quaternionf rotation = transform.GetLocalRotation();
    Vector3f scale = transform.GetLocalScale();
    packer.Serialize(position, kPositionTolerance);
    packer.Serialize(rotation, kRotationTolerance);
    packer.Serialize(scale, kPositionTolerance);
    if (!packer.IsReading())
        return;
    if (!IsFinite(position) || !IsFinite(scale) || !NormalizeReceivedRotation(rotation))
    {
        manager.NetworkError("Dropped a transform state for view ID %s that is not finite or has no rotation",
                             viewID.ToString().c_str());
        return;
    }
    // All three at once, so the transform changes once per received state.
    transform.SetLocalTRS(position, rotation, scale);
}

// The physics kit takes only a finite state with a unit rotation; a peer's
// zero or non-finite quaternion cannot be made one.
bool MakeApplicable(RigidbodyState& state)
{
    return IsFinite(state.position) && IsFinite(state.velocity) && IsFinite(state.angularVelocity) &&
           NormalizeReceivedRotation(state.rotation);
}

// The physics module's classes are out of this module's reach; its
// components derive from Component alone, so the pointer is the object's.
void SerializeRigidbody(Vantu::Component& component, StatePacker& packer, NetworkManager& manager,
                        const NetworkViewID& viewID)
{
    IPhysics* physics = GetPhysicsInterface();
    if (physics == nullptr)
        return;
    Rigidbody& body = reinterpret_cast<Rigidbody&>(component);
    RigidbodyState state;
    state.position = Vector3f(0, 0, 0);
    state.rotation = Quaternionf(0, 0, 0, 1);
    state.velocity = Vector3f(0, 0, 0);
    state.angularVelocity = Vector3f(0, 0, 0);
    // A receiver starts from the body's own state, so values a short stream
    // leaves unread stay as they are.
    physics->GetRigidbodyState(body, state);
    packer.Serialize(state.position, kPositionTolerance);
    packer.Serialize(state.rotation, kRotationTolerance);
    packer.Serialize(state.velocity, kPositionTolerance);
    packer.Serialize(state.angularVelocity, kPositionTolerance);
    if (!packer.IsReading())
        return;
    if (!MakeApplicable(state))
    {
        manager.NetworkError("Dropped a rigid body state for view ID %s that is not finite or has no rotation",
                             viewID.ToString().c_str());
        return;
    }
    physics->SetRigidbodyState(body, state);
}

// Enough records for every animation a game ships stay on the stack.
const int32_t kStackAnimationRecords = 165;

void SerializeAnimation(Vantu::Component& component, StatePacker& packer)
{
    IAnimationStateNetworkProvider* provider = GetAnimationStateNetworkProvider();
    if (provider == nullptr)
        return;
    Animation& animation = reinterpret_cast<Animation&>(component);
    // The count is our own on both sides: none goes on the wire, and a peer
    // holding another number of states is read no further than its stream.
    const int32_t count = provider->GetNetworkedAnimationStateCount(animation);
    if (count <= 0)
        return;
    AnimationStateNetworkRecord stackRecords[kStackAnimationRecords];
    std::vector<AnimationStateNetworkRecord> heapRecords;
    AnimationStateNetworkRecord* records = stackRecords;
    if (count > kStackAnimationRecords)
    {
        heapRecords.resize(static_cast<size_t>(count));
        records = heapRecords.data();
    }
    std::fill(records, records + count, AnimationStateNetworkRecord{});
    provider->GetNetworkedAnimationState(animation, records, count);
    for (int32_t i = 0; i < count; ++i)
    {
        bool enabled = records[i].enabled != 0;
        packer.Serialize(enabled);
        records[i].enabled = enabled ? 1 : 0;
        packer.Serialize(records[i].weight, kAnimationTolerance);
        packer.Serialize(records[i].time, kAnimationTolerance);
    }
    if (packer.IsReading())
        provider->SetNetworkedAnimationState(animation, records, count);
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

bool NetworkView::SerializeObserved(NetworkManager& manager, StatePacker& packer, const NetworkMessageInfo& info,
                                    bool& missing)
{
    Vantu::Component* observed = m_Observed;
    missing = observed == nullptr;
    if (missing)
        return false;
    if (observed->IsDerivedFromClassID(ClassID(Rigidbody)))
    {
        SerializeRigidbody(*observed, packer, manager, m_ViewID);
        return true;
    }
    if (observed->IsDerivedFromClassID(ClassID(Transform)))
    {
        SerializeTransform(static_cast<Transform&>(*observed), packer, manager, m_ViewID);
        return true;
    }
    if (observed->IsDerivedFromClassID(ClassID(Animation)))
    {
        SerializeAnimation(*observed, packer);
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
    if (!SerializeObserved(manager, packer, info, missing))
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

namespace
{
// One target's copy of a state, framed for the relay proxy where the target
// came through it or where this client reaches its server through it.
void SendStateTo(NetworkManager& manager, const NetKit::BitStream& stream, const NetworkPlayerRecord& target,
                 NetKit::PacketReliability reliability, bool initial)
{
    const bool relayed = manager.IsServer() ? target.throughProxy : manager.GetUseProxy();
    if (relayed)
        manager.NetworkDetail(initial ? "Sending initial state relay message through proxy, destination is %s"
                                      : "Sending state update relay message through proxy, destination is %s",
                              target.address.ToString().c_str());
    if (manager.SendMessageTo(stream, target.address, reliability))
        return;
    if (initial)
        ErrorString(relayed ? "Failed to send relayed initial update" : "Failed to send initial update");
    else
        ErrorString(relayed ? "Failed to send relayed state update" : "Failed to send state update");
}
}  // namespace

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
                SendStateTo(manager, stream, *record, reliability, false);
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
            SendStateTo(manager, stream, *record, NetKit::RELIABLE_ORDERED, true);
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
    const bool supported = SerializeObserved(manager, packer, info, missing);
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
