// Network instantiation and destruction: a prefab named by its asset GUID is
// made on every peer with the same view ids, and removed everywhere again.
#include <algorithm>
#include <functional>

#include "Platform/NetKit/Peer.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/GameObjects/CloneObject.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/StatePacker.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
const char kInstantiateCall[] = "__RPCNetworkInstantiate";
const char kDestroyCall[] = "__RPCNetworkDestroy";
const int kBufferedAllMode = 6;
const int kWholeGameObject = 255;
// More views than any prefab holds; a larger count is a hostile payload.
const int32_t kMaximumInstantiatedViews = 1024;
// The shortest compact view id.
const uint32_t kMinimumViewIDBits = 16;

NetworkManager::InstantiateNotifier s_InstantiateNotifier = &SendOnNetworkInstantiate;

// The fields of an instantiation call, in wire order.
struct InstantiatePayload
{
    int32_t group = 0;
    NetworkAssetGUID guid;
    uint8_t componentIndex = kWholeGameObject;
    Vector3f position{0, 0, 0};
    Quaternionf rotation{0, 0, 0, 1};
    std::vector<NetworkViewID> ids;
};

void SerializeHeader(StatePacker& packer, InstantiatePayload& payload, int32_t& count)
{
    packer.Serialize(payload.group);
    for (uint32_t& word : payload.guid.data)
    {
        int32_t value = static_cast<int32_t>(word);
        packer.Serialize(value);
        word = static_cast<uint32_t>(value);
    }
    packer.Serialize(payload.componentIndex);
    packer.Serialize(payload.position, 0.0f);
    packer.Serialize(payload.rotation, 0.0f);
    packer.Serialize(count);
}

void WritePayload(NetKit::BitStream& stream, InstantiatePayload& payload)
{
    StatePacker packer(stream, false);
    int32_t count = static_cast<int32_t>(payload.ids.size());
    SerializeHeader(packer, payload, count);
    for (NetworkViewID& id : payload.ids)
        packer.Serialize(id);
}

// False with the error for a payload that cannot be read. The id count is
// checked before anything is sized from it.
bool ReadPayload(NetKit::BitStream& stream, InstantiatePayload& payload, std::string& error)
{
    StatePacker packer(stream, true);
    int32_t count = 0;
    SerializeHeader(packer, payload, count);
    if (!packer.IsOk())
    {
        error = "its header is cut short";
        return false;
    }
    if (count < 0 || count > kMaximumInstantiatedViews ||
        static_cast<uint64_t>(count) * kMinimumViewIDBits > stream.GetNumberOfUnreadBits())
    {
        error = FormatString("its view ID count %d does not fit the call", count);
        return false;
    }
    payload.ids.resize(static_cast<size_t>(count));
    for (NetworkViewID& id : payload.ids)
        packer.Serialize(id);
    if (!packer.IsOk())
    {
        error = "its view IDs are cut short";
        return false;
    }
    return true;
}

// Every component of the hierarchy: the root's components in their stored
// order, then the children in order, depth first. A loaded entry may name a
// component its file lacked: it holds none and is passed over.
void ForEachComponentInHierarchy(Vantu::GameObject& root, const std::function<void(Vantu::Component&)>& visit)
{
    for (int i = 0; i < root.GetComponentCount(); ++i)
        if (Vantu::Component* component = root.GetComponentPtrAtIndex(i))
            visit(*component);
    Transform* transform = root.GetTransform();
    if (transform == nullptr)
        return;
    for (int i = 0; i < transform->GetChildrenCount(); ++i)
        if (Vantu::GameObject* child = transform->GetChild(i).GetGameObject())
            ForEachComponentInHierarchy(*child, visit);
}

std::vector<NetworkView*> ViewsInHierarchy(Vantu::GameObject& root)
{
    std::vector<NetworkView*> views;
    ForEachComponentInHierarchy(root,
                                [&](Vantu::Component& component)
                                {
                                    if (component.IsDerivedFromClassID(ClassID(NetworkView)))
                                        views.push_back(static_cast<NetworkView*>(&component));
                                });
    return views;
}

Vantu::GameObject* GameObjectOf(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (Vantu::GameObject* gameObject = dynamic_cast<Vantu::GameObject*>(object))
        return gameObject;
    if (Vantu::Component* component = dynamic_cast<Vantu::Component*>(object))
        return component->GetGameObject();
    return nullptr;
}

void ReceiveInstantiateCall(NetKit::RPCParameters* call)
{
    if (NetworkManager* manager = GetReceivingNetworkManager())
        manager->ReceiveNetworkInstantiate(*call);
}

void ReceiveDestroyCall(NetKit::RPCParameters* call)
{
    if (NetworkManager* manager = GetReceivingNetworkManager())
        manager->ReceiveNetworkDestroy(*call);
}
}  // namespace

void RegisterNetworkInstantiateCalls(NetKit::PeerInterface& peer)
{
    peer.RegisterAsRemoteProcedureCall(kInstantiateCall, &ReceiveInstantiateCall);
    peer.RegisterAsRemoteProcedureCall(kDestroyCall, &ReceiveDestroyCall);
}

void NetworkManager::SetInstantiateNotifier(InstantiateNotifier notifier)
{
    s_InstantiateNotifier = notifier;
}

NetworkManager::InstantiateNotifier NetworkManager::GetInstantiateNotifier()
{
    return s_InstantiateNotifier;
}

Object* NetworkManager::Instantiate(Object& prefab, const Vector3f& position, const Quaternionf& rotation, int group)
{
    if (m_PeerType == kNotConnected)
    {
        ErrorString("Failed Network.Instantiate because we are not connected.");
        return nullptr;
    }
    InstantiatePayload payload;
    Vantu::GameObject* gameObject = dynamic_cast<Vantu::GameObject*>(&prefab);
    if (gameObject == nullptr)
    {
        Vantu::Component* component = dynamic_cast<Vantu::Component*>(&prefab);
        gameObject = component != nullptr ? component->GetGameObject() : nullptr;
        if (gameObject != nullptr)
            for (int i = 0; i < gameObject->GetComponentCount() && i < kWholeGameObject; ++i)
                if (&gameObject->GetComponentAtIndex(i) == component)
                    payload.componentIndex = static_cast<uint8_t>(i);
        // The wire form has no index for components past the 255th.
        if (gameObject != nullptr && payload.componentIndex == kWholeGameObject)
            gameObject = nullptr;
    }
    if (gameObject == nullptr)
    {
        ErrorString(FormatString("The prefab '%s' reference must be a component or game object.", prefab.GetName()));
        return nullptr;
    }
    if (!GetPrefabGUID(gameObject->GetInstanceID(), payload.guid))
    {
        ErrorString(FormatString("The object %s must be a prefab in the project view.", gameObject->GetName()));
        return nullptr;
    }
    payload.group = group;
    payload.position = position;
    payload.rotation = rotation;
    payload.ids.resize(ViewsInHierarchy(*gameObject).size());
    for (NetworkViewID& id : payload.ids)
        id = AllocateViewID();
    NetKit::BitStream stream;
    WritePayload(stream, payload);
    SendRPC(kInstantiateCall, kBufferedAllMode, stream, payload.ids.empty() ? NetworkViewID() : payload.ids[0], group);
    NetKit::BitStream local(stream.GetData(), stream.GetNumberOfBytesUsed());
    return InstantiateFromPayload(local, m_Peer->GetInternalID(), m_Peer->GetTime());
}

Object* NetworkManager::InstantiateFromPayload(NetKit::BitStream& stream, const NetKit::SystemAddress& sender,
                                               uint64_t timestamp)
{
    InstantiatePayload payload;
    std::string error;
    if (!ReadPayload(stream, payload, error))
    {
        NetworkError("Network.Instantiate was refused: %s", error.c_str());
        return nullptr;
    }
    // Only the settings' table names prefabs: a GUID outside it makes nothing.
    const auto entry = m_AssetToPrefab.find(payload.guid);
    if (entry == m_AssetToPrefab.end())
    {
        ErrorString(
            "Network.Instantiate on the receiving client failed because the asset couldn't be found in the project");
        return nullptr;
    }
    Vantu::GameObject* prefab = entry->second;
    if (prefab == nullptr)
    {
        ErrorString("Network.Instantiate sent component but found asset is not a prefab.");
        return nullptr;
    }
    Object* source = prefab;
    if (payload.componentIndex != kWholeGameObject)
    {
        if (payload.componentIndex >= prefab->GetComponentCount())
        {
            ErrorString("Network.Instantiate component index is out of bounds.");
            return nullptr;
        }
        source = &prefab->GetComponentAtIndex(payload.componentIndex);
    }
    TempRemapTable table = MakeTempRemapTable();
    Object* clone = CloneObjectAt(*source, payload.position, payload.rotation, table);
    Vantu::GameObject* root = GameObjectOf(clone);
    if (root == nullptr)
        return clone;
    const std::vector<NetworkView*> views = ViewsInHierarchy(*root);
    for (size_t i = 0; i < views.size() && i < payload.ids.size(); ++i)
        views[i]->AssignViewID(*this, payload.ids[i]);
    if (views.size() != payload.ids.size())
        ErrorString("Network.Instantiate received non-matching number of view id's as contained in prefab");
    AwakeAndActivateClonedObjects(table);
    // The views belong to the session that made them, whichever manager
    // their wake-up found.
    NetworkManager* woken = GetNetworkManagerPtr();
    for (NetworkView* view : views)
    {
        if (woken != nullptr && woken != this)
        {
            woken->RemoveView(*view);
            woken->RemoveFromAllViews(*view);
        }
        AddToAllViews(*view);
        if (view->GetEnabled() && view->GetGameObject()->IsActiveInHierarchy())
            AddView(*view, view->GetStateSynchronization() != NetworkView::kNoStateSynch);
    }

    NetworkMessageInfo info;
    info.timestamp = static_cast<double>(timestamp) / 1000.0;
    info.sender = sender == m_Peer->GetInternalID() ? m_PlayerID : GetPlayerIndex(sender);
    info.viewID = payload.ids.empty() ? NetworkViewID() : payload.ids[0];
    ForEachComponentInHierarchy(*root,
                                [&](Vantu::Component& component)
                                {
                                    ScriptBehaviour* script = dynamic_cast<ScriptBehaviour*>(&component);
                                    if (script == nullptr)
                                        return;
                                    if (script->GetInstance() == nullptr)
                                        ErrorString(
                                            FormatString("Network instantiated object, %s, has a missing "
                                                         "script component attached",
                                                         component.GetGameObject()->GetName()));
                                    else if (s_InstantiateNotifier != nullptr)
                                        s_InstantiateNotifier(*script, info);
                                });
    return clone;
}

void NetworkManager::ReceiveNetworkInstantiate(NetKit::RPCParameters& call)
{
    const NetworkPlayerRecord* record = FindPlayer(call.sender);
    if (m_PeerType == kNotConnected || record == nullptr || (IsClient() && call.sender != m_ServerAddress))
    {
        NetworkError("Dropped Network.Instantiate from %s, which may not send it", call.sender.ToString().c_str());
        return;
    }
    NetKit::BitStream stream(call.input, (call.numberOfBitsOfData + 7) / 8);
    InstantiatePayload payload;
    std::string error;
    if (!ReadPayload(stream, payload, error))
    {
        NetworkError("Network.Instantiate from %s was refused: %s", call.sender.ToString().c_str(), error.c_str());
        return;
    }
    if (!MayReceiveFrom(call.sender, payload.group))
    {
        NetworkInfo("Network.Instantiate was ignored since the group of the network view is disabled.");
        return;
    }
    if (IsServer())
    {
        // A client names only ids of its own batches (or none, when its
        // batches ran dry): anything else would take over others' objects.
        for (const NetworkViewID& id : payload.ids)
            if (id != NetworkViewID::GetUnassigned() && GetOwner(id) != record->index)
            {
                NetworkError("Network.Instantiate from player %d was refused: view ID %s is not one of its own",
                             record->index, id.ToString().c_str());
                return;
            }
    }
    const uint64_t timestamp = call.hasTimestamp ? call.remoteTimestamp : m_Peer->GetTime();
    NetKit::BitStream local(call.input, (call.numberOfBitsOfData + 7) / 8);
    InstantiateFromPayload(local, call.sender, timestamp);
    const NetKit::BitStream whole(call.input, (call.numberOfBitsOfData + 7) / 8);
    RelayRPC(kInstantiateCall, kBufferedAllMode, NetworkViewID(), payload.group,
             call.hasTimestamp ? &call.remoteTimestamp : nullptr, call.sender, whole);
}

void NetworkManager::DestroyViewObject(NetworkView& view)
{
    Vantu::GameObject* gameObject = view.GetGameObject();
    if (gameObject == nullptr)
        return;
    for (NetworkView* each : ViewsInHierarchy(*gameObject))
    {
        RemoveView(*each);
        RemoveFromAllViews(*each);
    }
    DestroyObjectHighLevel(gameObject);
}

void NetworkManager::DestroyNetworkObject(const NetworkViewID& requested)
{
    // A copy: the caller's id may be the view's own, which goes with it.
    const NetworkViewID id = requested;
    if (m_DebugLevel >= 1)
        LogString(FormatString("Destroying object with view ID '%s'", id.ToString().c_str()));
    NetworkView* view = FindView(id);
    if (view == nullptr)
    {
        ErrorString("Couldn't destroy object because the associate network view was not found");
        return;
    }
    const int group = view->GetGroup();
    DestroyViewObject(*view);
    NetKit::BitStream payload;
    id.Pack(payload);
    if (IsClient() && !m_Players.empty())
    {
        const NetworkPlayerRecord server = m_Players.front();
        SendRPCToPlayer(kDestroyCall, server, payload, group);
    }
    else if (IsServer())
        BroadcastRPC(kDestroyCall, payload, NetKit::UNASSIGNED_SYSTEM_ADDRESS, nullptr, group);
}

void NetworkManager::ReceiveNetworkDestroy(NetKit::RPCParameters& call)
{
    const NetworkPlayerRecord* record = FindPlayer(call.sender);
    if (m_PeerType == kNotConnected || record == nullptr || (IsClient() && call.sender != m_ServerAddress))
    {
        NetworkError("Dropped Network.Destroy from %s, which may not send it", call.sender.ToString().c_str());
        return;
    }
    NetKit::BitStream payload(call.input, (call.numberOfBitsOfData + 7) / 8);
    NetworkViewID id;
    if (!id.Unpack(payload))
    {
        NetworkError("Dropped a malformed Network.Destroy from %s", call.sender.ToString().c_str());
        return;
    }
    // A client removes only its own objects; the server's word is final.
    if (IsServer() && GetOwner(id) != record->index)
    {
        NetworkError("Network.Destroy of view ID '%s' from player %d was refused: it does not own the view",
                     id.ToString().c_str(), record->index);
        return;
    }
    NetworkDetail("Network destroying view ID '%s'", id.ToString().c_str());
    int group = 0;
    if (NetworkView* view = FindView(id))
    {
        group = view->GetGroup();
        DestroyViewObject(*view);
    }
    else
        ErrorString(
            FormatString("Couldn't perform remote Network.Destroy because the network view '%s' could not be located.",
                         id.ToString().c_str()));
    if (IsServer())
    {
        const NetKit::BitStream whole(call.input, (call.numberOfBitsOfData + 7) / 8);
        BroadcastRPC(kDestroyCall, whole, call.sender, nullptr, group);
    }
}

void NetworkManager::DestroyPlayerObjects(NetworkPlayer player)
{
    if (IsClient() && player != m_PlayerID)
    {
        ErrorString(FormatString("A client can only destroy his own player objects, %d is a remote player", player));
        return;
    }
    NetworkInfo("Destroying objects belonging to player %d", player);
    bool destroyed = false;
    for (std::vector<NetworkView*>* list : {&m_SyncViews, &m_NonSyncViews})
    {
        // A detached copy: destroying one object may take others off the list.
        const std::vector<NetworkView*> copy = *list;
        for (NetworkView* view : copy)
        {
            if (std::find(list->begin(), list->end(), view) == list->end() || GetOwner(view->GetViewID()) != player)
                continue;
            DestroyNetworkObject(view->GetViewID());
            destroyed = true;
        }
    }
    if (!destroyed)
        LogString(FormatString("No objects for the given player ID were deleted %d", player));
}
