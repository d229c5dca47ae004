// The manager's remote procedure calls: routing of script calls, the
// server's relay and buffer, and the receive path of script method names.
#include <algorithm>

#include "Platform/NetKit/Peer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/RPCArguments.h"
#include "Runtime/Network/SendStorage.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
// It can run during static initialisation, for s_Hooks below, as well as later from
// ResetScriptRPCHooks.
ScriptRPCHooks DefaultHooks()
{
    return GetScriptRPCHooksOfScripts();
}

// One set of hooks for the process, shared by the managers of all threads, unlike
// t_ReceivingManager. Either entry may be null: without pack the view sends give up before
// sending, without invoke a received call is still relayed and buffered but not run here.
ScriptRPCHooks s_Hooks = DefaultHooks();
// The manager whose peer is running a received call: the kit's handlers
// carry no context, and several managers may share a process.
thread_local NetworkManager* t_ReceivingManager = nullptr;

// Compared with the whole three-bit mode, not just its low two bits. Mode 7 also has 3 in its low
// bits, yet it carries no relay bit and takes the ordinary path.
const int kToPlayerMode = 3;
// Added on top of the low two bits: mode 6 is 2 plus 4, a call for everyone that is also kept for
// later players.
const uint32_t kBufferedModeBit = 4;

// Groups wrap at 32, so group 33 shares bit 1 (value 2) with group 1. The cast to unsigned comes
// first so that a negative group still gives a shift from 0 to 31; -1 ends up at bit 31.
uint32_t GroupBit(int group)
{
    return 1u << (static_cast<uint32_t>(group) % 32u);
}

// A null timestamp is allowed: RelayRPC passes one on when the call it relays came without a time.
bool SendCall(NetworkManager& manager, const char* name, const NetKit::BitStream& payload,
              const NetKit::SystemAddress& target, const uint64_t* timestamp)
{
    return manager.SendRPCTo(name, payload, target, timestamp);
}

void ReceiveScriptRPCCall(NetKit::RPCParameters* call);

// What the server passes on of a client's call: the header as the server
// writes it, the index of the player the call came from, then the sender's
// arguments copied unread. A client hears every call from the server, so
// without that index a call relayed from one client would pass for the
// server's own with every receiver that trusts only the server.
void WriteRelayed(NetKit::BitStream& out, const NetworkViewID& viewID, uint32_t mode, NetworkPlayer origin,
                  NetKit::BitStream& rest, uint32_t restBits)
{
    viewID.Pack(out);
    out.WriteValueBits(mode, 3);
    // The relay bit is cleared because this is the last hop; a client that found it set would drop
    // the call.
    if (mode == kToPlayerMode)
        out.WriteBit(false);
    out.WriteS32(origin);
    // Only the unread part is copied: a message of 100 bits read up to bit 40 leaves 60 bits of
    // arguments.
    const uint32_t bits = restBits - rest.GetReadOffset();
    std::vector<uint8_t> staging((bits + 7) / 8 + 15);
    if (bits > 0 && rest.ReadBits(staging.data(), bits))
        out.WriteBits(staging.data(), bits);
}

// The kept stream starts every send empty; grown past a few small calls it
// is let go again.
void TrimPayload(NetKit::BitStream& payload)
{
    if (payload.GetNumberOfBytesUsed() > 2048)
        payload = NetKit::BitStream();
    else
        payload.Reset();
}

// The stream every view call is packed into, so that a send does not grow a
// new buffer several times over.
using SendPayload = SendStorage<NetKit::BitStream, TrimPayload>;

// These names travel with the calls, so client and server must agree on them to the letter.
const char kRequestViewIDBatch[] = "__RPCRequestViewIDBatch";
const char kReceiveViewIDBatch[] = "__RPCReceiveViewIDBatch";

void ReceiveViewIDBatchRequestCall(NetKit::RPCParameters* call)
{
    if (t_ReceivingManager != nullptr)
        t_ReceivingManager->ReceiveViewIDBatchRequest(*call);
}

void ReceiveViewIDBatchCall(NetKit::RPCParameters* call)
{
    if (t_ReceivingManager != nullptr)
        t_ReceivingManager->ReceiveViewIDBatch(*call);
}
}  // namespace

// Both calls are registered whatever the peer's role. The methods behind them check for themselves
// that a request reaches a server and an answer reaches a client.
void RegisterViewIDBatchCalls(NetKit::PeerInterface& peer)
{
    peer.RegisterAsRemoteProcedureCall(kReceiveViewIDBatch, &ReceiveViewIDBatchCall);
    peer.RegisterAsRemoteProcedureCall(kRequestViewIDBatch, &ReceiveViewIDBatchRequestCall);
}

// A client's request is answered later, through ReceiveViewIDBatch, so the ID returned now comes
// from what the allocator already holds. When it holds none, the result is the unassigned ID and
// callers must be ready for that.
NetworkViewID NetworkManager::AllocateViewID()
{
    const int needed = m_Allocator.BatchesNeeded();
    if (IsClient() && needed > 0)
    {
        // The allocator is told how many batches are on their way; ReceiveViewIDBatch reports each
        // arrival back to it.
        m_Allocator.AddRequestedBatches(needed);
        NetKit::BitStream empty;
        for (int i = 0; i < needed; ++i)
            if (!SendCall(*this, kRequestViewIDBatch, empty, m_ServerAddress, nullptr))
                NetworkError("Failed to request view id batch");
    }
    else if (IsServer())
    {
        // The server deals out batches itself, so it records itself as owner and can use the new
        // IDs in the allocation just below.
        for (int i = 0; i < needed; ++i)
            m_Allocator.AddFreeBatch(m_Allocator.AddBatchOwner(m_PlayerID));
    }
    const NetworkViewID id = m_Allocator.AllocateID();
    if (id == NetworkViewID::GetUnassigned())
        NetworkError(
            "Failed to allocate view id because no NetworkView's were available to allocate from. You should "
            "increase the minimum client NetworkViewID count.");
    NetworkInfo("Allocating view ID %s.\n", id.ToString().c_str());
    return id;
}

void NetworkManager::ReceiveViewIDBatchRequest(NetKit::RPCParameters& call)
{
    const NetworkPlayerRecord* sender = IsServer() ? FindPlayer(call.sender) : nullptr;
    if (sender == nullptr)
    {
        NetworkError("Failed to send RPC batch to because he is not in the player list!");
        return;
    }
    // Every request is served in the open protocol, so one client could drain
    // the id space: cap what one player holds and stop before ids that the
    // compact form cannot carry.
    const int size = m_Allocator.GetBatchSize();
    // The last ID of the batch that would be dealt next: with 3 batches of 50 already out, (3 + 1)
    // * 50 - 1 = 199. The product is worked in 64 bits so that it cannot wrap before it is
    // compared.
    const int64_t lastID = (static_cast<int64_t>(m_Allocator.GetBatchCount()) + 1) * size - 1;
    if (m_Allocator.CountBatchesOf(sender->index) >= kMaxViewIDBatchesPerPlayer || lastID >= kCompactViewIDLimit)
    {
        NetworkError("Refused a view id batch to player %d: it holds %d batches and %d are dealt out in all",
                     sender->index, m_Allocator.CountBatchesOf(sender->index), m_Allocator.GetBatchCount());
        return;
    }
    const int batch = m_Allocator.AddBatchOwner(sender->index);
    NetKit::BitStream answer;
    // Only the index is sent. The client multiplies it by its own batch size, so both sides must
    // use the same size.
    answer.WriteS32(batch);
    if (SendCall(*this, kReceiveViewIDBatch, answer, call.sender, nullptr))
        NetworkDetail("Sent batch %d of size %d to %d\n", batch, size, sender->index);
    else
        NetworkError("Failed to send RPC batch to client!");
}

void NetworkManager::ReceiveViewIDBatch(NetKit::RPCParameters& call)
{
    NetKit::BitStream payload(call.input, (call.numberOfBitsOfData + 7) / 8);
    int32_t batch = 0;
    // The bit count is tested apart from the read because the stream is rounded up to whole bytes:
    // 25 bits would also fill 4 bytes and let ReadS32 succeed. The index is widened before the
    // multiplication, since an index of 100000000 with a size of 50 would overflow 32 bits.
    if (!IsClient() || call.sender != m_ServerAddress || call.numberOfBitsOfData < 32 || !payload.ReadS32(batch) ||
        batch < 0 || static_cast<int64_t>(batch) * m_Allocator.GetBatchSize() >= kCompactViewIDLimit)
    {
        NetworkError("Failed receiving RPC batch index");
        return;
    }
    m_Allocator.AddOwnBatch(batch);
    m_Allocator.ReceivedRequestedBatch();
}

void NetworkManager::SetScriptRPCHooks(const ScriptRPCHooks& hooks)
{
    s_Hooks = hooks;
}

ScriptRPCHooks NetworkManager::GetScriptRPCHooks()
{
    return s_Hooks;
}

void NetworkManager::ResetScriptRPCHooks()
{
    s_Hooks = DefaultHooks();
}

// Registering a name again succeeds without a second registration at the peer, so callers need not
// keep track. Empty and overlong names are refused and leave the list as it was.
bool NetworkManager::RegisterScriptRPCName(const std::string& name)
{
    if (name.empty() || name.size() > NetKit::kMaximumRPCNameLength)
    {
        NetworkError("RPC name '%s' cannot be registered: names are 1 to %zu bytes long.", name.c_str(),
                     NetKit::kMaximumRPCNameLength);
        return false;
    }
    if (std::find(m_ScriptRPCNames.begin(), m_ScriptRPCNames.end(), name) != m_ScriptRPCNames.end())
        return true;
    m_ScriptRPCNames.push_back(name);
    // All script names share one handler, which takes the name from the received call.
    m_Peer->RegisterAsRemoteProcedureCall(name.c_str(), &ReceiveScriptRPCCall);
    return true;
}

// The message is the view ID, three mode bits, the server's own index if a server sends it, then
// the packed arguments. ReceiveScriptRPC reads the same order, so the two must change together.
void NetworkManager::SendViewRPC(NetworkView& view, const std::string& name, int mode, void* arguments)
{
    SendPayload kept;
    NetKit::BitStream& payload = kept.Get();
    view.GetViewID().Pack(payload);
    payload.WriteValueBits(static_cast<uint32_t>(mode) & 7u, 3);
    // A client leaves its index out: the server takes the origin from the connection and adds it
    // when it relays.
    if (IsServer())
        payload.WriteS32(m_PlayerID);
    const uint32_t headerBits = payload.GetNumberOfBitsUsed();
    // When packing fails nothing happens at all, neither the local call nor the send.
    if (s_Hooks.pack == nullptr || !s_Hooks.pack(view, name.c_str(), payload, arguments))
        return;
    // Modes 2 and 6 include the sender. It has to run the call here, because the server's relay
    // leaves out the address the call came from and a server's broadcast goes only to its player
    // records.
    if ((mode & 3) == 2 && s_Hooks.invoke != nullptr)
    {
        // A separate stream does the reading, past the header to the first argument, so that
        // payload stays as packed for the send below.
        NetKit::BitStream own(payload.GetData(), payload.GetNumberOfBytesUsed());
        own.IgnoreBits(headerBits);
        s_Hooks.invoke(view, name.c_str(), own, m_PlayerID, view.GetViewID(), m_Peer->GetTime() / 1000.0);
    }
    SendRPC(name.c_str(), mode, payload, view.GetViewID(), view.GetGroup());
}

// A player with a record here is sent the call directly, with the relay bit clear. A client
// without such a record sets the bit, adds the wanted index and sends to its first record; the
// receiver honours this only if it is a server. In the remaining cases an error is reported and
// nothing is sent.
void NetworkManager::SendViewRPCToPlayer(NetworkView& view, const std::string& name, NetworkPlayer player,
                                         void* arguments)
{
    SendPayload kept;
    NetKit::BitStream& payload = kept.Get();
    view.GetViewID().Pack(payload);
    payload.WriteValueBits(kToPlayerMode, 3);
    const NetworkPlayerRecord* record = FindPlayerByIndex(player);
    if (record != nullptr)
    {
        payload.WriteBit(false);
        // The origin follows the relay bit, because the receiver reads that bit before it looks
        // for an index.
        if (IsServer())
            payload.WriteS32(m_PlayerID);
    }
    else if (IsClient() && !m_Players.empty())
    {
        payload.WriteBit(true);
        payload.WriteS32(player);
        record = &m_Players.front();
    }
    else
    {
        ErrorString("Can't send RPC function because the target is not connected to the server.");
        return;
    }
    if (s_Hooks.pack == nullptr || !s_Hooks.pack(view, name.c_str(), payload, arguments))
        return;
    const NetworkPlayerRecord target = *record;
    SendRPCToPlayer(name.c_str(), target, payload, view.GetGroup());
}

void NetworkManager::SendRPC(const char* name, int mode, NetKit::BitStream& payload, const NetworkViewID& viewID,
                             int group)
{
    const uint64_t now = m_Peer->GetTime();
    if (IsServer())
    {
        // The unassigned address stands for nobody to leave out.
        BroadcastRPC(name, payload, NetKit::UNASSIGNED_SYSTEM_ADDRESS, &now, group);
        NetworkInfo("Sent RPC call '%s' to all connected clients\n", name);
        // The server's own calls are buffered under player 0, so they count against that index's
        // limits and are removed by it.
        if (static_cast<uint32_t>(mode) & kBufferedModeBit)
            AddRPCToBuffer(name, 0, viewID, group, payload);
        return;
    }
    // A client keeps no buffer: the server buffers what it relays.
    if (!SendCall(*this, name, payload, m_ServerAddress, &now))
        NetworkError("Couldn't send RPC function '%s' to server\n", name);
}

// The record is looked up again by address, so one for a player who has left since leads to a log
// line and no send. A group closed for this player ends the call without a message.
void NetworkManager::SendRPCToPlayer(const char* name, const NetworkPlayerRecord& record, NetKit::BitStream& payload,
                                     int group)
{
    if (FindPlayer(record.address) == nullptr)
    {
        NetworkInfo("NetworkPlayer instance not found for address %s, probably not connected",
                    record.address.ToString().c_str());
        return;
    }
    if (!MaySendTo(record.address, group))
        return;
    const uint64_t now = m_Peer->GetTime();
    if (!SendCall(*this, name, payload, record.address, &now))
        NetworkError("Couldn't send RPC function '%s'\n", name);
}

void NetworkManager::BroadcastRPC(const char* name, const NetKit::BitStream& payload,
                                  const NetKit::SystemAddress& excluded, const uint64_t* timestamp, int group)
{
    for (const NetworkPlayerRecord& record : m_Players)
    {
        // The group's bit must be set in the player's mask: group 2 has bit value 4, so a mask of
        // 5 lets it through and a mask of 3 does not.
        if (record.address == excluded || record.disconnected || (record.sendMask & GroupBit(group)) == 0)
            continue;
        if (!SendCall(*this, name, payload, record.address, timestamp))
            NetworkError("Couldn't send RPC function '%s'\n", name);
    }
}

// The payload is kept with its header, ready to be sent again as it is. The player's use is
// counted afresh from the buffer each time, so removals need no counters adjusted.
void NetworkManager::AddRPCToBuffer(const char* name, NetworkPlayer player, const NetworkViewID& viewID, int group,
                                    const NetKit::BitStream& payload)
{
    size_t entries = 0;
    size_t bytes = 0;
    for (const BufferedRPC& entry : m_BufferedRPCs)
        if (entry.player == player)
        {
            ++entries;
            bytes += entry.payload.size();
        }
    // One player may not grow the server's memory without bound: past the
    // limits the call still went out, it is only not kept for later players.
    if (entries >= kMaxBufferedRPCsPerPlayer || bytes + payload.GetNumberOfBytesUsed() > kMaxBufferedRPCBytesPerPlayer)
    {
        // The warning is given once per player, until a removal from the buffer clears the list.
        if (std::find(m_BufferFullWarned.begin(), m_BufferFullWarned.end(), player) == m_BufferFullWarned.end())
        {
            m_BufferFullWarned.push_back(player);
            WarningString(FormatString("The RPC buffer of player %d is full: RPC '%s' was relayed but not buffered.",
                                       player, name));
        }
        return;
    }
    BufferedRPC entry;
    entry.name = name;
    entry.viewID = viewID;
    entry.player = player;
    entry.group = group;
    entry.payload.assign(payload.GetData(), payload.GetData() + payload.GetNumberOfBytesUsed());
    // The exact length is needed besides the bytes: a payload of 20 bits occupies 3 bytes, and the
    // byte count alone would make it 24.
    entry.payloadBits = payload.GetNumberOfBitsUsed();
    m_BufferedRPCs.push_back(std::move(entry));
    NetworkInfo("Added RPC '%s' to buffer.", name);
}

// The low bits decide who hears the call now, the buffer bit whether it is kept, each on its own.
// Mode 1 is only broadcast, mode 4 only buffered, mode 6 both.
void NetworkManager::RelayRPC(const char* name, int mode, const NetworkViewID& viewID, int group,
                              const uint64_t* timestamp, const NetKit::SystemAddress& sender,
                              const NetKit::BitStream& payload)
{
    if (!IsServer())
        return;
    if (m_DebugLevel >= 2)
        NetworkDetail("Relay RPC - name: %s - mode %d - sender %s", name, mode & 3, sender.ToString().c_str());
    if ((mode & 3) == 1 || (mode & 3) == 2)
        BroadcastRPC(name, payload, sender, timestamp, group);
    // The entry belongs to the player who made the call, not to the server, so that player's
    // limits apply and that player may later remove it.
    if (static_cast<uint32_t>(mode) & kBufferedModeBit)
        AddRPCToBuffer(name, GetPlayerIndex(sender), viewID, group, payload);
}

void NetworkManager::RelayRPCToPlayer(const char* name, const NetKit::BitStream& payload, NetworkPlayer player)
{
    const NetworkPlayerRecord* record = FindPlayerByIndex(player);
    // Index 0 is the one the server's own calls are buffered under, and it is refused as a target
    // even if a record is found.
    if (record == nullptr || player == 0)
    {
        NetworkError("Couldn't relay RPC call '%s' because the player %d is not connected", name, player);
        return;
    }
    const uint64_t now = m_Peer->GetTime();
    if (!SendCall(*this, name, payload, record->address, &now))
        NetworkError("Couldn't relay RPC call '%s'", name);
}

// Entries go out in the order they were buffered, so a later call still follows the earlier ones.
// They carry the time of this send, not that of the original call.
void NetworkManager::SendBufferedRPCs(const NetworkPlayerRecord& record)
{
    const uint64_t now = m_Peer->GetTime();
    NetKit::BitStream payload;
    for (const BufferedRPC& entry : m_BufferedRPCs)
    {
        payload.Reset();
        // The copy is whole bytes from the first bit on; the last one partly used.
        const uint32_t wholeBytes = entry.payloadBits / 8;
        payload.WriteBytes(entry.payload.data(), wholeBytes);
        // The used bits of the last byte are its high ones, while WriteValueBits takes them from
        // the low end. With 20 bits, two whole bytes are followed by 4 bits, and a last byte of
        // 0xB0 is shifted right by 4 to give 0xB.
        if (const uint32_t rest = entry.payloadBits % 8)
            payload.WriteValueBits(entry.payload[wholeBytes] >> (8 - rest), rest);
        if (!SendCall(*this, entry.name.c_str(), payload, record.address, &now))
            NetworkError("Couldn't send buffered RPCs to client");
    }
}

// A client holds no buffer of its own to clear, so it sends a command; otherwise the removal is
// done on the spot. The fields must be written in the order HandleRemoveRPCs reads them, and the
// server accepts from a client only that client's own index.
void NetworkManager::RemoveRPCs(NetworkPlayer player, const NetworkViewID& viewID, uint32_t groupMask)
{
    if (!IsClient())
    {
        RemoveBufferedRPCs(player, viewID, groupMask);
        return;
    }
    NetKit::BitStream command;
    command.WriteU8(kRemoveRPCsMessage);
    command.WriteS32(player);
    viewID.Pack(command);
    command.WriteU32(groupMask);
    if (SendMessageTo(command, m_ServerAddress))
        NetworkInfo("Sent remove RPCs player command to server");
    else
        NetworkError("Failed to send remove RPCs command to network");
}

// An entry goes only if group, view and player all match. An unassigned view ID matches any view
// and kNoPlayerIndex any player, but a mask of 0 matches no group and removes nothing.
void NetworkManager::RemoveBufferedRPCs(NetworkPlayer player, const NetworkViewID& viewID, uint32_t groupMask)
{
    const bool anyView = viewID == NetworkViewID::GetUnassigned();
    int removed = 0;
    // Survivors are moved forward in place, which keeps their sending order. With A, B, C, D and B
    // removed, C moves into B's slot, D into C's, and the one slot left at the end is erased.
    auto kept = m_BufferedRPCs.begin();
    for (auto entry = m_BufferedRPCs.begin(); entry != m_BufferedRPCs.end(); ++entry)
    {
        if ((GroupBit(entry->group) & groupMask) != 0 && (anyView || entry->viewID == viewID) &&
            (player == kNoPlayerIndex || entry->player == player))
        {
            NetworkInfo("RPC %s with %s, player ID %d and group %d, removed from RPC buffer.", entry->name.c_str(),
                        entry->viewID.ToString().c_str(), entry->player, entry->group);
            ++removed;
            continue;
        }
        // Until the first removal both iterators are equal, and moving an entry onto itself could
        // lose its contents.
        if (kept != entry)
            *kept = std::move(*entry);
        ++kept;
    }
    m_BufferedRPCs.erase(kept, m_BufferedRPCs.end());
    // Room may have been made, so players whose buffer fills up again are warned again.
    if (removed > 0)
        m_BufferFullWarned.clear();
    NetworkInfo("%d RPC function were removed with RemoveRPC", removed);
}

void NetworkManager::HandleRemoveRPCs()
{
    const NetworkPlayerRecord* sender = FindPlayer(m_Packet->systemAddress);
    if (!IsServer() || sender == nullptr)
    {
        DropFromSender("a remove-RPCs command");
        return;
    }
    NetKit::BitStream command(m_Packet->data, m_Packet->length);
    int32_t player = 0;
    NetworkViewID viewID;
    uint32_t mask = 0;
    // The first 8 bits are the message type. The whole command is read before anything is removed,
    // so one that is cut short changes nothing.
    if (!command.IgnoreBits(8) || !command.ReadS32(player) || !viewID.Unpack(command) || !command.ReadU32(mask))
    {
        DropMalformed("remove-RPCs command");
        return;
    }
    // A client may clear only what it buffered itself.
    if (player != sender->index)
    {
        NetworkError("Dropped a remove-RPCs command from %s for player %d, which is not its own",
                     m_Packet->systemAddress.ToString().c_str(), player);
        return;
    }
    RemoveBufferedRPCs(player, viewID, mask);
}

// The checks run from sender to header to view to group, and a call that fails one is neither
// relayed, buffered nor run. One that passes is first relayed or buffered if its mode asks for it,
// then run through the invoke hook.
void NetworkManager::ReceiveScriptRPC(NetKit::RPCParameters& call, const char* name)
{
    // Every call passes here: the sender's text is made only for a line
    // that is written.
    const auto senderText = [&] { return call.sender.ToString(); };
    const NetworkPlayerRecord* sender = FindPlayer(call.sender);
    // A client hears only its server; a server only its players.
    if (m_PeerType == kNotConnected || sender == nullptr || (IsClient() && call.sender != m_ServerAddress))
    {
        NetworkError("Dropped RPC '%s' from %s, which may not send it", name, senderText().c_str());
        return;
    }
    NetKit::BitStream payload(call.input, (call.numberOfBitsOfData + 7) / 8);
    NetworkViewID viewID;
    uint32_t mode = 0;
    if (!viewID.Unpack(payload) || !payload.ReadValueBits(mode, 3))
    {
        NetworkError("Dropped RPC '%s' from %s: its header is cut short", name, senderText().c_str());
        return;
    }
    if (m_DebugLevel >= 2)
        NetworkDetail("Received RPC '%s'- mode %d - sender %s", name, mode & 3, senderText().c_str());
    if (mode == kToPlayerMode)
    {
        bool relay = false;
        if (!payload.ReadBit(relay))
        {
            NetworkError("Dropped RPC '%s' from %s: its header is cut short", name, senderText().c_str());
            return;
        }
        if (relay)
        {
            int32_t target = 0;
            // The target index is present only behind a set relay bit, and only a server acts on
            // it.
            if (!IsServer() || !payload.ReadS32(target))
            {
                NetworkError("Dropped RPC '%s' from %s: a relay it may not ask for", name, senderText().c_str());
                return;
            }
            NetKit::BitStream forwarded;
            // The origin is the index of the connection, so a client cannot name another player as
            // the caller. The read position is now just past the target, so the arguments alone
            // are copied. The server does not run such a call itself.
            WriteRelayed(forwarded, viewID, kToPlayerMode, sender->index, payload, call.numberOfBitsOfData);
            RelayRPCToPlayer(name, forwarded, target);
            return;
        }
    }
    // Calls from the server name the player they come from; the server
    // itself knows its senders from their connections.
    NetworkPlayer origin = sender->index;
    // The index from the message replaces the server's own, so a relayed call reports the client
    // that made it.
    if (IsClient() && (!payload.ReadS32(origin) || origin < 0))
    {
        NetworkError("Dropped RPC '%s' from %s: its header is cut short", name, senderText().c_str());
        return;
    }
    NetworkView* view = FindView(viewID);
    if (view == nullptr)
    {
        NetworkError("View ID %s not found during lookup. Strange behaviour may occur", viewID.ToString().c_str());
        NetworkError("Couldn't invoke RPC function '%s' because the networkView '%s' doesn't exist", name,
                     viewID.ToString().c_str());
        return;
    }
    if (!MayReceiveFrom(call.sender, view->GetGroup()))
    {
        NetworkInfo("RPC %s is ignored since the group of the network view is disabled.", name);
        return;
    }
    // Only a server relays or buffers: a client makes no copy of the call.
    if (IsServer() && ((mode & 3) == 1 || (mode & 3) == 2 || (mode & kBufferedModeBit) != 0))
    {
        // WriteRelayed moves the position of the stream it reads, and payload must still stand at
        // the first argument for the local call. This also has to come before invoke, which is
        // handed payload to read and may move the offset used here.
        NetKit::BitStream arguments(call.input, (call.numberOfBitsOfData + 7) / 8);
        arguments.IgnoreBits(payload.GetReadOffset());
        NetKit::BitStream forwarded;
        WriteRelayed(forwarded, viewID, mode, origin, arguments, call.numberOfBitsOfData);
        RelayRPC(name, static_cast<int>(mode), viewID, view->GetGroup(),
                 call.hasTimestamp ? &call.remoteTimestamp : nullptr, call.sender, forwarded);
    }
    if (s_Hooks.invoke != nullptr)
        s_Hooks.invoke(*view, name, payload, origin, viewID,
                       (call.hasTimestamp ? call.remoteTimestamp : m_Peer->GetTime()) / 1000.0);
}

namespace
{
void ReceiveScriptRPCCall(NetKit::RPCParameters* call)
{
    // The kit names the call it checked; the packet being handled may be a
    // relayed one, whose layout differs.
    if (t_ReceivingManager == nullptr || call->functionName == nullptr)
        return;
    // The name is built from its stated length, so it need not end in a zero, and the copy
    // supplies the terminated string passed on.
    const std::string name(call->functionName, call->functionNameLength);
    t_ReceivingManager->ReceiveScriptRPC(*call, name.c_str());
}
}  // namespace

// It must be set on the thread that runs the handlers, since each thread has its own pointer.
// While it is null, received view ID and script calls are ignored. The manager is not owned and
// must outlive the time it is set.
void SetReceivingNetworkManager(NetworkManager* manager)
{
    t_ReceivingManager = manager;
}

NetworkManager* GetReceivingNetworkManager()
{
    return t_ReceivingManager;
}
