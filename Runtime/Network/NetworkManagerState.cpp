// The manager's half of state synchronisation: the send pass over the
// synchronised views and the checks on every received state.
#include "Platform/NetKit/Peer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/System/TimeSinceStartup.h"

void NetworkManager::RunStateSendPass()
{
    // A rate of 0 makes the interval infinite: no state goes out.
    const double now = GetTimeSinceStartup();
    if (!(now > m_LastStateSend + 1.0 / m_Sendrate) || m_Players.empty())
        return;
    const NetKit::SystemAddress own = m_Peer->GetInternalID();
    // A copy: sending never changes the list, but a script serializer may.
    const std::vector<NetworkView*> views = m_SyncViews;
    for (NetworkView* view : views)
    {
        if ((m_SendGroupMask & (1u << (static_cast<uint32_t>(view->GetGroup()) % 32u))) == 0)
            continue;
        if (IsClient())
        {
            // A client sends only the views it owns, to its server.
            if (IsMine(view->GetViewID()))
                view->SendState(*this, m_ServerAddress, false);
        }
        else if (IsServer())
            view->SendState(*this, IsMine(view->GetViewID()) ? own : view->GetOwnerAddress(), true);
    }
    m_LastStateSend = now;
}

void NetworkManager::ReceiveState(const NetKit::SystemAddress& sender)
{
    if (m_Packet == nullptr)
        return;
    // Only a peer in the player table streams state; anybody else is told
    // once per packet, before a byte of it is read.
    const NetworkPlayerRecord* record = FindPlayer(sender);
    if (record == nullptr)
    {
        DropFromSender("a state update");
        return;
    }
    NetKit::BitStream stream(m_Packet->data, m_Packet->length);
    uint8_t messageID = 0;
    uint64_t time = 0;
    bool timed = false;
    NetworkViewID viewID;
    if (!stream.ReadU8(messageID) ||
        (messageID == NetKit::ID_TIMESTAMP && (!stream.ReadU64(time) || !stream.ReadU8(messageID))) ||
        !viewID.Unpack(stream))
    {
        DropMalformed("state update");
        return;
    }
    timed = m_Packet->data[0] == NetKit::ID_TIMESTAMP;
    NetworkView* view = FindView(viewID);
    if (view == nullptr)
    {
        NetworkError("View ID %s not found during lookup. Strange behaviour may occur", viewID.ToString().c_str());
        NetworkError("Received state update for view id' %s' but the NetworkView doesn't exist",
                     viewID.ToString().c_str());
        return;
    }
    if (!MayReceiveFrom(sender, view->GetGroup()))
    {
        NetworkInfo("Received state update for view '%s' and ignored it because the channel %d is disabled.\n",
                    viewID.ToString().c_str(), view->GetGroup());
        return;
    }
    if (IsClient())
    {
        if (IsMine(viewID))
        {
            NetworkError("State update for an object this players owns has been received. Packet was ignored.");
            return;
        }
        if (sender != m_ServerAddress)
        {
            NetworkError(
                "State update was received from someone else than the server. Packet was ignored. Sender "
                "was %s",
                sender.ToString().c_str());
            return;
        }
    }
    else if (IsServer() && GetOwner(viewID) != record->index)
    {
        // Only the owner streams a view's state; anybody else's is a forgery.
        NetworkError("Dropped a state update for view ID %s from player %d, which does not own it",
                     viewID.ToString().c_str(), record->index);
        return;
    }
    NetworkMessageInfo info;
    info.timestamp = timed ? static_cast<double>(time) / 1000.0 : -1.0;
    info.sender = record->index;
    info.viewID = viewID;
    view->ApplyState(*this, stream, info, messageID);
}
