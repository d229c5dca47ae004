/*
 * Runs one peer's network session as server or client: it starts and ends the session, pumps
 * packets, and keeps the player table and the view lists. NetworkUpdate takes packets from m_Peer
 * and hands them through DispatchPacket to HandlePacket, whose helpers read m_Packet, set only
 * during a dispatch. A client gets its role in two steps: ClientInit answers an accepted
 * connection, then the server's AdmitPlayer replies with a player index and view ID batches, which
 * HandleInitialization checks and adopts. Disconnect returns the session state to its start, so
 * InitializeServer and ConnectToSingleIP call it first.
 */
#include "Runtime/Network/NetworkManager.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <ctime>

#include "Platform/NetKit/Peer.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/PingRequest.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/System/TimeSinceStartup.h"

namespace
{
// ClientInit sends this number and AdmitPlayer logs what it receives; a different number does not
// turn the client away.
const uint32_t kNetworkProtocolVersion = 1;
// A server never needs to hand a client more batches than this at once.
const int kMaximumInitialBatches = 64;
// Senders remembered for the once-per-sender report of malformed messages.
const size_t kMaximumReportedSenders = 1024;
// Compared with a difference of whole seconds in NetworkUpdate, and the difference must exceed it.
const int kInternalConnectTimeoutSeconds = 5;
// The largest allocated id the compact form can carry.
const int64_t kMaximumAllocatedViewID = 0x1FFFFFFF;

// The default notifier. The value comes as a pointer so that a message without a parameter (null)
// differs from one whose parameter is 0.
void SendToActiveGameObjects(NetworkManager&, const MessageIdentifier& message, const int* value)
{
    MessageData data;
    if (value != nullptr)
        data.SetData(*value, MessageIdentifier::kIntParameter);
    Vantu::SendMessageToAllActiveGameObjects(message, data);
}

// Counts in whole seconds, which is fine enough for the one timeout measured with it.
double WallClockSeconds()
{
    return static_cast<double>(std::time(nullptr));
}

// The cast to unsigned comes before the remainder, so a negative group also gives a shift from 0
// to 31: group -1 becomes bit 31. A shift by 32 or more, or by a negative count, would be
// undefined.
uint32_t GroupBit(int group)
{
    // Group numbers wrap at 32: group 35 is bit 3.
    return 1u << (static_cast<uint32_t>(group) % 32u);
}

// Removes the first occurrence of the view, keeping the order of the others.
bool EraseView(std::vector<NetworkView*>& views, NetworkView* view)
{
    // A view that is not in the list leaves it untouched and gives false, which RemoveView uses to
    // try its second list.
    auto found = std::find(views.begin(), views.end(), view);
    if (found == views.end())
        return false;
    views.erase(found);
    return true;
}
}  // namespace

// Sets only what Disconnect does not depend on being told later; the role, the notifier and the
// peer must be in place before the body calls it.
NetworkManager::NetworkManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_MessageQueueRunning(true),
      m_Sendrate(15.0f),
      m_LastStateSend(-1.0),
      m_PeerType(kNotConnected),
      m_PlayerID(kNoPlayerIndex),
      m_LastPlayerID(0),
      m_MinimumAllocatableViewIDs(100),
      m_Peer(NetKit::CreatePeer()),
      m_Packet(nullptr),
      m_LevelPrefix(0),
      m_DebugLevel(0),
      m_SendGroupMask(0),
      m_UseNat(false),
      m_InternalConnectPending(false),
      m_InternalConnectStart(0.0),
      m_AwaitingInitialization(false),
      m_MaxConnections(0),
      m_Notifier(&SendToActiveGameObjects),
      m_WallClock(&WallClockSeconds)
{
    RegisterNetworkInstantiateCalls(*m_Peer);
    RegisterViewIDBatchCalls(*m_Peer);
    m_Peer->SetOccasionalPing(true);
    m_ConnectionTesterAddress.binaryAddress = 0;
    m_ConnectionTesterAddress.port = kDefaultConnectionTesterPort;
    m_ProxyAddress.binaryAddress = 0;
    m_ProxyAddress.port = kDefaultProxyPort;
    m_FacilitatorAddress.binaryAddress = 0;
    m_FacilitatorAddress.port = kDefaultFacilitatorPort;
    // Gives the remaining session fields their start values. The role is still kNotConnected here,
    // so no script message goes out during construction.
    Disconnect(0, true);
}

NetworkManager::~NetworkManager() = default;

// Releases the peer and cuts the ties between views and manager. Afterwards m_Peer is null, so
// methods that use it without a test, such as Disconnect and NetworkUpdate, must not be called any
// more.
void NetworkManager::CleanupBeforeDestroy()
{
    GetPingQueue().ReleaseQueued();
    // The punch-through client was attached with a raw pointer to the peer, so it has to let go
    // before the peer is destroyed.
    m_Punchthrough.Detach();
    m_Peer.reset();
    // Views outlive their place in these lists, so their back pointers are cleared too; otherwise
    // a view would go on naming a manager that is going away.
    for (std::vector<NetworkView*>* list : {&m_SyncViews, &m_NonSyncViews})
    {
        for (NetworkView* view : *list)
            view->m_ListedIn = nullptr;
        list->clear();
    }
    for (NetworkView* view : m_AllViews)
        view->m_AllViewsOf = nullptr;
    m_AllViews.clear();
    Super::CleanupBeforeDestroy();
}

// Ends the session and puts the settings that outlast a Disconnect, such as the proxy, NAT use and
// the connection limit, back to their start values. The peer is shut down but not destroyed.
void NetworkManager::CleanupOnQuit()
{
    GetPingQueue().StopWorker();
    m_ConnectionTester.reset();
    m_LastConnectionTestResult = -1;
    SetProxy(false, "", kDefaultProxyPort, "");
    // Comes while the role is still set, so scripts of a running server or client are told of the
    // end.
    Disconnect(100, true);
    m_MinimumAllocatableViewIDs = 100;
    SetUseNat(false);
    m_MaxConnections = 0;
}

void NetworkManager::SetScriptNotifier(ScriptNotifier notifier)
{
    // Null brings back the default, so m_Notifier can be called without a test.
    m_Notifier = notifier != nullptr ? notifier : &SendToActiveGameObjects;
}

void NetworkManager::SetWallClock(WallClock clock)
{
    // As with the notifier, null selects the default and m_WallClock stays callable.
    m_WallClock = clock != nullptr ? clock : &WallClockSeconds;
}

void NetworkManager::NotifyScripts(const MessageIdentifier& message, int value)
{
    m_Notifier(*this, message, &value);
}

void NetworkManager::NotifyScripts(const MessageIdentifier& message)
{
    // The null pointer tells the notifier that this message has no parameter.
    m_Notifier(*this, message, nullptr);
}

// The three log methods form a scale on m_DebugLevel: errors appear from 0, information from 1 and
// details from 2, so a negative level silences all three. Direct calls to ErrorString and
// LogString elsewhere bypass this filter.
void NetworkManager::NetworkError(const char* format, ...) const
{
    if (m_DebugLevel < 0)
        return;
    va_list args;
    va_start(args, format);
    std::string text = FormatStringV(format, args);
    va_end(args);
    ErrorString(text);
}

void NetworkManager::NetworkInfo(const char* format, ...) const
{
    if (m_DebugLevel < 1)
        return;
    va_list args;
    va_start(args, format);
    std::string text = FormatStringV(format, args);
    va_end(args);
    LogString(text);
}

void NetworkManager::NetworkDetail(const char* format, ...) const
{
    if (m_DebugLevel < 2)
        return;
    va_list args;
    va_start(args, format);
    std::string text = FormatStringV(format, args);
    va_end(args);
    LogString(text);
}

void NetworkManager::SetUseNat(bool useNat)
{
    // The punch-through client is attached exactly while NAT is in use.
    m_UseNat = useNat;
    if (useNat)
        m_Punchthrough.Attach(m_Peer.get());
    else
        m_Punchthrough.Detach();
}

// Ends the session in any role and is harmless to repeat when not connected, since scripts are
// told only if this peer was server or client. The security settings and incoming password survive
// when clearSecurity is false; NAT use and the connection limit are left alone in both cases.
void NetworkManager::Disconnect(int blockMs, bool clearSecurity)
{
    if (MasterServerInterface* master = GetMasterServerInterfacePtr())
        master->OnNetworkDisconnect();
    // A negative wait counts as 0, because the cast alone would turn it into a huge unsigned
    // number.
    m_Peer->Shutdown(blockMs > 0 ? static_cast<unsigned>(blockMs) : 0u);
    // Scripts are told before the fields below are cleared, so during the message they still see
    // the old role and player table.
    if (m_PeerType == kServer || m_PeerType == kClient)
        NotifyScripts(kOnDisconnectedFromServer, kNetworkDisconnected);
    if (clearSecurity)
    {
        m_Peer->DisableSecurity();
        m_Peer->SetIncomingPassword("", 0);
    }
    // From here on everything belonging to the session goes. Player numbering restarts, so the
    // next session's first client is 1 again.
    m_Players.clear();
    m_PeerType = kNotConnected;
    m_MessageQueueRunning = true;
    m_SendGroupMask = 0;
    m_LevelPrefix = 0;
    m_ServerAddress = NetKit::UNASSIGNED_SYSTEM_ADDRESS;
    m_RefusedServerAddress = NetKit::UNASSIGNED_SYSTEM_ADDRESS;
    m_ConnectPassword.clear();
    m_PlayerID = kNoPlayerIndex;
    m_LastPlayerID = 0;
    m_LastStateSend = -1.0;
    m_InternalConnectPending = false;
    m_AwaitingInitialization = false;
    // Swapping with an empty vector also gives back the storage, and the next player starts again
    // with scope index 0.
    std::vector<bool>().swap(m_ScopeIndices);
    m_ReportedSenders.clear();
    m_BufferedRPCs.clear();
    m_BufferFullWarned.clear();
    // Goes over m_AllViews rather than the two update lists, so views that are in neither of them
    // are reset as well.
    for (NetworkView* view : m_AllViews)
        view->ResetNetworkState();
}

// Starts a session as server with player index 0. On failure the role stays kNotConnected, as the
// opening Disconnect has left it.
int NetworkManager::InitializeServer(int connections, int listenPort, bool useNat)
{
    // Security is kept, so an incoming password set before this call still protects the new
    // server.
    Disconnect(200, false);
    m_MaxConnections = connections;
    SetUseNat(useNat);
    // The ranges are tested before the casts: a connection count of -1 would become a huge
    // unsigned number, and port 65536 would wrap to 0. Two slots more than the player limit are
    // opened, while the incoming limit set below stays at the player limit.
    if (connections < 0 || listenPort < 0 || listenPort > 0xFFFF ||
        !m_Peer->Startup(static_cast<unsigned>(connections) + 2, 1, static_cast<unsigned short>(listenPort)))
    {
        ErrorString("Failed to initialize network interface. Is the listen port already in use?");
        return kCreateSocketOrThreadFailure;
    }
    m_Peer->SetMaximumIncomingConnections(static_cast<unsigned>(connections));
    m_PlayerID = 0;
    m_LastPlayerID = 0;
    m_SendGroupMask = ~0u;
    m_Allocator.Reset(50, m_MinimumAllocatableViewIDs, 0, kNoPlayerIndex);
    // The server takes the first batch for itself, so it can hand out view IDs before any client
    // joins.
    m_Allocator.AddFreeBatch(m_Allocator.AddBatchOwner(0));
    // The role must be set before the messages below, so that scripts reacting to them find a
    // running server.
    m_PeerType = kServer;
    NetworkInfo("Running as server. Player ID is 0.");
    if (useNat)
        ConnectToFacilitator();
    // With a proxy the scripts are not told here; only a server reached directly is ready at this
    // point.
    if (m_UseProxy)
        ConnectServerToProxy();
    else
        NotifyScripts(kOnServerInitialized, m_PlayerID);
    return kNoError;
}

// Returns once the attempt has been started. kNoError does not mean connected: the outcome arrives
// later as a packet, and scripts hear of it through HandlePacket.
int NetworkManager::ConnectToSingleIP(const std::string& address, int remotePort, int localPort,
                                      const std::string& password)
{
    Disconnect(200, true);
    if (localPort < 0 || localPort > 0xFFFF || !m_Peer->Startup(2, 1, static_cast<unsigned short>(localPort)))
    {
        ErrorString("Failed to initialize network connection before connecting.");
        return kCreateSocketOrThreadFailure;
    }
    return ConnectToServer(address, remotePort, password);
}

// With one address this is a plain connect. With several, each is pinged, and the first pong
// handled while m_InternalConnectPending is set decides which one ConnectToServer is called for.
int NetworkManager::ConnectToIPs(const std::vector<std::string>& addresses, int remotePort, int localPort,
                                 const std::string& password)
{
    if (addresses.empty())
    {
        ErrorString("Empty host IP list given in Connect\n");
        return kEmptyConnectTarget;
    }
    if (addresses.size() == 1)
        return ConnectToSingleIP(addresses[0], remotePort, localPort, password);
    // Kept for later, since the real connect happens only when HandlePacket sees the pong, long
    // after this call has returned.
    if (!password.empty())
        m_ConnectPassword = password;
    for (const std::string& address : addresses)
    {
        if (address.empty())
            continue;
        // The peer is started at the first usable address and found active for the later ones.
        if (!m_Peer->IsActive() &&
            (localPort < 0 || localPort > 0xFFFF || !m_Peer->Startup(2, 1, static_cast<unsigned short>(localPort))))
        {
            ErrorString("Failed to initialize network connection before connecting.");
            return kCreateSocketOrThreadFailure;
        }
        if (remotePort >= 0 && remotePort <= 0xFFFF)
            m_Peer->Ping(address.c_str(), static_cast<unsigned short>(remotePort), false, 0);
        m_InternalConnectPending = true;
        // Each address restarts the clock, so the timeout runs from the last ping.
        m_InternalConnectStart = m_WallClock();
    }
    return kNoError;
}

// The peer must already be started. Both ConnectToSingleIP and the pong case of HandlePacket come
// here.
int NetworkManager::ConnectToServer(const std::string& address, int port, const std::string& password)
{
    SetUseNat(false);
    if (m_UseProxy)
        return ConnectClientToProxy(address, port, password);
    if (port <= 0 || port > 0xFFFF ||
        !m_Peer->Connect(address.c_str(), static_cast<unsigned short>(port), password.data(),
                         static_cast<int>(password.size()), 0, 12, 500, 0))
    {
        ErrorString(
            "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing "
            "connections.");
        return kIncorrectParameters;
    }
    NetworkInfo("Running as client. No player ID set yet.");
    return kNoError;
}

// Takes a player index, not an address; an index that is not in the table is reported and nothing
// is closed.
void NetworkManager::CloseConnection(NetworkPlayer player, bool sendNotification)
{
    const NetworkPlayerRecord* record = FindPlayerByIndex(player);
    if (record == nullptr)
    {
        ErrorString("Couldn't close connection because the player is not connected.");
        return;
    }
    m_Peer->CloseConnection(record->address, sendNotification, 0, NetKit::LOW_PRIORITY);
}

// One step of the network, in fixed order: packets, pings, connection test, then outgoing state.
// State is thus sent after this step's packets have been handled.
void NetworkManager::NetworkUpdate()
{
    m_Packet = nullptr;
    // While the queue is stopped, packets are left with the peer, but the rest of the update,
    // including the sending of state, goes on.
    if (m_MessageQueueRunning)
        m_Packet = m_Peer->ReceiveIgnoreRPC();

    // Both times are cut to whole seconds. A start at 100.9 counts as 100, so 105.9 gives 5 and
    // still waits, while 106.0 gives 6 and fails.
    if (m_InternalConnectPending &&
        std::floor(m_WallClock()) - std::floor(m_InternalConnectStart) > kInternalConnectTimeoutSeconds)
    {
        m_InternalConnectPending = false;
        NetworkError("Unable to connect internally to NAT target(s), no response.");
        NotifyScripts(kOnFailedToConnect, kInternalDirectConnectFailed);
    }

    // A local pointer is needed because DispatchPacket clears m_Packet, and the packet must still
    // be given back to the peer afterwards.
    NetKit::Packet* packet = m_Packet;
    while (packet != nullptr)
    {
        DispatchPacket(*packet);
        m_Peer->DeallocatePacket(packet);
        // The flag is read again for each packet, so a handler or script that stops the queue
        // halts the loop after the current packet.
        packet = m_MessageQueueRunning ? m_Peer->ReceiveIgnoreRPC() : nullptr;
    }
    m_Packet = nullptr;
    GetPingQueue().Dispatch();
    if (m_ConnectionTester != nullptr)
        m_LastConnectionTestResult = m_ConnectionTester->Update();

    // Tested after the packets, since a script called from one of them may have shut the peer
    // down.
    if (m_Peer->IsActive())
    {
        RunStateSendPass();
        m_Peer->Sleep(0);
    }
}

void NetworkManager::DispatchPacket(NetKit::Packet& packet)
{
    m_Packet = &packet;
    // An empty packet is dispatched under id 0 instead of being read past its end.
    uint8_t id = packet.length > 0 ? packet.data[0] : 0;
    // A time-stamped packet names its message after the 8-byte time.
    if (id == NetKit::ID_TIMESTAMP && packet.length >= 10)
        id = packet.data[9];
    HandlePacket(id);
    m_Packet = nullptr;
}

std::string NetworkManager::SenderText() const
{
    // Outside a dispatch there is no packet, and the text of the unassigned address stands in.
    return m_Packet != nullptr ? m_Packet->systemAddress.ToString() : NetKit::UNASSIGNED_SYSTEM_ADDRESS.ToString();
}

// Reports a sender once, whatever kind of message was malformed, so a stream of bad packets cannot
// flood the log. When the list is full, new senders go unreported until Disconnect clears it.
void NetworkManager::DropMalformed(const char* what)
{
    const NetKit::SystemAddress sender =
        m_Packet != nullptr ? m_Packet->systemAddress : NetKit::UNASSIGNED_SYSTEM_ADDRESS;
    if (std::find(m_ReportedSenders.begin(), m_ReportedSenders.end(), sender) != m_ReportedSenders.end() ||
        m_ReportedSenders.size() >= kMaximumReportedSenders)
        return;
    m_ReportedSenders.push_back(sender);
    NetworkError("Dropped a malformed %s from %s", what, sender.ToString().c_str());
}

// Unlike DropMalformed this reports each time.
void NetworkManager::DropFromSender(const char* what)
{
    NetworkError("Dropped %s from %s, which may not send it", what, SenderText().c_str());
}

// The connection stands, but this peer is not yet a client: it introduces itself and waits for the
// server's initialization to learn its index.
void NetworkManager::ClientInit()
{
    m_Stream.Reset();
    m_Stream.WriteU8(kClientInitializationMessage);
    m_Stream.WriteU32(kNetworkProtocolVersion);
    // The address and the flag are the gate for the reply: HandlePacket accepts a server
    // initialization only from this address and only while the flag is set.
    m_ServerAddress = m_Packet->systemAddress;
    m_AwaitingInitialization = true;
    if (!SendMessageTo(m_Stream, m_ServerAddress))
        ErrorString("Failed to send client init to server.");
    NetworkInfo("Connected to %s\n", m_ServerAddress.ToString().c_str());
}

// The tester, NAT and proxy handlers get the packet first, then the master server if the sender is
// one. Only what they leave reaches the switch, so the order decides who owns an id that several
// could claim.
void NetworkManager::HandlePacket(uint8_t messageID)
{
    if (m_Packet == nullptr)
        return;
    const NetKit::SystemAddress sender = m_Packet->systemAddress;
    if (HandleConnectionTesterPacket(messageID) || HandleNatPacket(messageID) || HandleProxyPacket(messageID))
        return;
    MasterServerInterface* master = GetMasterServerInterfacePtr();
    if (master != nullptr && master->IsMasterServerAddress(sender))
    {
        master->HandleMasterServerPacket(*m_Packet);
        return;
    }
    switch (messageID)
    {
        case 1:
            return;
        // A real master server's packets were taken above, so here these ids come from some other
        // sender.
        case NetKit::ID_DATABASE_QUERY_REPLY:
        case NetKit::ID_DATABASE_UNKNOWN_TABLE:
        case NetKit::ID_DATABASE_INCORRECT_PASSWORD:
        case kMasterServerRowIDMessage:
        case kMasterServerRedirectMessage:
        case kMasterServerTextMessage:
            DropFromSender("a master-server message");
            return;
        case NetKit::ID_RPC:
        {
            // The receiving manager is set only around the call and cleared before the error is
            // reported, so it never stays set after a remote call.
            SetReceivingNetworkManager(this);
            const char* error = m_Peer->HandleRPCPacket(m_Packet->data, m_Packet->length, sender);
            SetReceivingNetworkManager(nullptr);
            if (error != nullptr)
                NetworkError("%s", error);
            return;
        }
        case NetKit::ID_CONNECTION_REQUEST_ACCEPTED:
            ClientInit();
            return;
        case NetKit::ID_CONNECTION_ATTEMPT_FAILED:
            ErrorString(
                FormatString("The connection request to %s failed. Are you sure the server can be connected to?",
                             SenderText().c_str()));
            NotifyScripts(kOnFailedToConnect, kConnectionFailed);
            return;
        case NetKit::ID_ALREADY_CONNECTED:
            NetworkError(
                "Failed to connect to %s because this system is already connected. This can occur when the "
                "network connection is disconnected too quickly for the remote system to receive the disconnect "
                "notification, for example when using Network.Disconnect(0).",
                SenderText().c_str());
            NotifyScripts(kOnFailedToConnect, kAlreadyConnectedToServer);
            return;
        case NetKit::ID_NEW_INCOMING_CONNECTION:
            // A new connection is only logged. The peer becomes a player when its client
            // initialization arrives and AdmitPlayer runs.
            if (IsServer())
                NetworkInfo("New connection established (%s)", SenderText().c_str());
            else
            {
                m_Peer->CloseConnection(sender, true, 0, NetKit::LOW_PRIORITY);
                NetworkError("New incoming connection but not a server.");
            }
            return;
        case NetKit::ID_NO_FREE_INCOMING_CONNECTIONS:
            ErrorString("The system we attempted to connect to is not accepting new connections.");
            NotifyScripts(kOnFailedToConnect, kTooManyConnectedPlayers);
            return;
        case NetKit::ID_DISCONNECTION_NOTIFICATION:
        case NetKit::ID_CONNECTION_LOST:
            HandleDisconnection(messageID);
            return;
        case NetKit::ID_INVALID_PASSWORD:
            ErrorString(
                "The remote system is using a password and has refused our connection because we did not set the "
                "correct password.");
            NotifyScripts(kOnFailedToConnect, kInvalidPassword);
            return;
        case NetKit::ID_PONG:
            LogString(FormatString("Received pong from %s", SenderText().c_str()));
            // Clearing the flag first makes the first pong win; later ones, and those after the
            // timeout, are only logged.
            if (m_InternalConnectPending)
            {
                m_InternalConnectPending = false;
                ConnectToServer(sender.ToString(false), sender.port, m_ConnectPassword);
            }
            return;
        case kStateUpdateMessage:
        case kStateUpdateInitialMessage:
            ReceiveState(sender);
            return;
        case kRemoveRPCsMessage:
            HandleRemoveRPCs();
            return;
        case kServerInitializationMessage:
            // Once accepted or refused, the flag is clear, so a second initialization cannot
            // renumber this client in the middle of a session.
            if (m_PeerType != kNotConnected || !m_AwaitingInitialization || sender != m_ServerAddress)
                DropFromSender("a server initialization");
            else
                HandleInitialization();
            return;
        case kClientInitializationMessage:
            // The table check keeps a client from sending its initialization twice and gaining a
            // second index and more batches.
            if (!IsServer() || !m_Peer->IsConnected(sender) || FindPlayer(sender) != nullptr)
                DropFromSender("a client initialization");
            else
                AdmitPlayer(NetKit::UNASSIGNED_SYSTEM_ADDRESS);
            return;
        default:
            NetworkError("Unhandled message %d from %s", messageID, SenderText().c_str());
            return;
    }
}

// The same ids mean different things by role: a server loses one player, any other peer loses its
// server.
void NetworkManager::HandleDisconnection(uint8_t messageID)
{
    if (!IsServer())
    {
        // A server whose initialization was refused: the scripts heard of
        // the failure already.
        if (m_PeerType != kClient && m_Packet->systemAddress == m_RefusedServerAddress)
        {
            // Used once: a later disconnection from the same address is reported as usual.
            m_RefusedServerAddress = NetKit::UNASSIGNED_SYSTEM_ADDRESS;
            return;
        }
        LogString("The server has disconnected from the client. Most likely the server has shut down.");
        OnLostServer(messageID);
        return;
    }
    const NetKit::SystemAddress sender = m_Packet->systemAddress;
    NetworkInfo("A client has disconnected from this server. Player ID %d, IP %s", GetPlayerIndex(sender),
                sender.ToString().c_str());
    RemovePlayer(sender);
}

// Turns a connected peer into a player. An unassigned proxiedAddress means a direct client;
// otherwise the given address goes into the record, and replies go there instead of to the
// packet's sender.
void NetworkManager::AdmitPlayer(const NetKit::SystemAddress& proxiedAddress)
{
    NetKit::BitStream request(m_Packet->data, m_Packet->length);
    uint32_t version = 0;
    if (!request.IgnoreBits(8) || !request.ReadU32(version))
    {
        DropMalformed("client initialization");
        return;
    }
    // Taken only after the message has been read, so a malformed one uses up no index. Indices are
    // not reused within a session, even when players leave.
    const NetworkPlayer index = ++m_LastPlayerID;
    NetworkDetail("Network protocol version %d connected", static_cast<int>(version));

    NetworkPlayerRecord record;
    record.index = index;
    record.scopeIndex = AllocateScopeIndex();
    record.guidText = m_Packet->guid.ToString();
    if (!proxiedAddress.IsUnassigned())
    {
        record.address = proxiedAddress;
        record.throughProxy = true;
        NetworkInfo("Registering new proxied client %s", proxiedAddress.ToString().c_str());
    }
    else
        record.address = m_Packet->systemAddress;
    m_Players.push_back(record);

    const int batchSize = m_Allocator.GetBatchSize();
    // Division rounded up: with 100 IDs wanted and batches of 50, (100 - 1) / 50 + 1 gives 2; with
    // 101 wanted it gives 3.
    const int batchCount = (m_MinimumAllocatableViewIDs - 1) / batchSize + 1;
    // HandleInitialization reads these fields in exactly this order: id byte, one unsigned number,
    // server index, client index, batch size, batch count, then the batch numbers. Both sides must
    // change together.
    m_Stream.Reset();
    m_Stream.WriteU8(kServerInitializationMessage);
    m_Stream.WriteU32(1);
    m_Stream.WriteS32(m_PlayerID);
    m_Stream.WriteS32(index);
    m_Stream.WriteS32(batchSize);
    m_Stream.WriteS32(batchCount);
    for (int i = 0; i < batchCount; ++i)
        m_Stream.WriteS32(m_Allocator.AddBatchOwner(index));
    NetworkDetail("Allocated %d batches of size %d for player %d", batchCount, batchSize, index);

    if (SendMessageTo(m_Stream, record.address))
        NetworkInfo("Sent initialization to player %d", index);
    else
        ErrorString("Failed to send initialization message to new client");
    // Buffered calls follow the initialization, so the client is sent its index first, and both go
    // out before scripts hear of the player. The table's own record is passed, not the local copy.
    SendBufferedRPCs(m_Players.back());
    NotifyScripts(kOnPlayerConnected, index);
}

// Checks the whole message before changing anything, so a malformed one leaves this peer waiting
// as it was.
void NetworkManager::HandleInitialization()
{
    NetKit::BitStream stream(m_Packet->data, m_Packet->length);
    uint32_t value = 0;
    int32_t serverIndex = 0, ownIndex = 0, batchSize = 0, batchCount = 0;
    if (!stream.IgnoreBits(8) || !stream.ReadU32(value) || !stream.ReadS32(serverIndex) || !stream.ReadS32(ownIndex) ||
        !stream.ReadS32(batchSize) || !stream.ReadS32(batchCount))
    {
        DropMalformed("server initialization");
        return;
    }
    // A count no honest server sends, or more numbers than the packet holds.
    const int needed = batchSize > 0 ? (m_MinimumAllocatableViewIDs - 1) / batchSize + 1 : 0;
    // Each batch number takes 32 bits, so 2 batches need 64 unread bits. The count is limited
    // first, which keeps the product small and the array below within bounds.
    if (batchSize <= 0 || batchCount < 0 || batchCount > std::min(needed, kMaximumInitialBatches) ||
        static_cast<uint32_t>(batchCount) * 32u > stream.GetNumberOfUnreadBits())
    {
        DropMalformed("server initialization");
        return;
    }
    // Every id of every batch must be one the compact form can carry.
    int32_t batches[kMaximumInitialBatches];
    for (int32_t i = 0; i < batchCount; ++i)
    {
        stream.ReadS32(batches[i]);
        // The last ID of a batch: batch 3 of size 50 ends at (3 + 1) * 50 - 1 = 199. The 64-bit
        // arithmetic keeps large batch numbers from overflowing before the comparison.
        const int64_t last = (static_cast<int64_t>(batches[i]) + 1) * batchSize - 1;
        if (batches[i] < 0 || last > kMaximumAllocatedViewID)
        {
            DropMalformed("server initialization");
            return;
        }
    }
    // A server numbers its clients 1 and up from its own 0; an index that is
    // the server's, a reserved one (-1 none, -2 the proxied server) or one
    // its counter cannot reach would make this peer another.
    if (ownIndex < 1 || ownIndex > kMaximumPlayerIndex || ownIndex == serverIndex)
    {
        NetworkError("Refused a server initialization from %s that gives this client the player index %d",
                     SenderText().c_str(), static_cast<int>(ownIndex));
        m_Peer->CloseConnection(m_Packet->systemAddress, true, 0, NetKit::LOW_PRIORITY);
        m_AwaitingInitialization = false;
        // Remembered so that the disconnection that may follow is swallowed by HandleDisconnection
        // and scripts do not hear of the same failure twice.
        m_RefusedServerAddress = m_Packet->systemAddress;
        m_ServerAddress = NetKit::UNASSIGNED_SYSTEM_ADDRESS;
        NotifyScripts(kOnFailedToConnect, kConnectionFailed);
        return;
    }
    // Reset comes first, then the batches are added to the fresh allocator.
    m_Allocator.Reset(batchSize, m_MinimumAllocatableViewIDs, serverIndex, ownIndex);
    for (int32_t i = 0; i < batchCount; ++i)
        m_Allocator.AddOwnBatch(batches[i]);
    m_PlayerID = ownIndex;
    // A client's table holds its server as a player too, so lookups by address or index work the
    // same way in both roles.
    NetworkPlayerRecord server;
    server.index = serverIndex;
    server.scopeIndex = 0;
    server.address = m_Packet->systemAddress;
    m_Players.push_back(server);
    m_PeerType = kClient;
    m_AwaitingInitialization = false;
    m_SendGroupMask = ~0u;
    // Sent last of the state changes, so scripts that react find the role, the index and the open
    // send groups in place.
    NotifyScripts(kOnConnectedToServer);
    NetworkInfo("Set player ID to %d\n", m_PlayerID);
}

// Finds the player, tells the scripts while the record is still in the table, then frees its scope
// index and erases it.
void NetworkManager::RemovePlayer(const NetKit::SystemAddress& address)
{
    NetworkPlayerRecord* record = FindPlayer(address);
    if (record == nullptr)
    {
        ErrorString("A client which was not in the connected player list disconnected. ???");
        return;
    }
    // The flag is set before scripts run, and the index is copied out because the record pointer
    // may dangle once they have.
    record->disconnected = true;
    const NetworkPlayer index = record->index;
    NotifyScripts(kOnPlayerDisconnected, index);
    // The scripts may have changed the table meanwhile: find it again.
    for (auto it = m_Players.begin(); it != m_Players.end(); ++it)
    {
        if (it->index != index)
            continue;
        // The freed slot is what AllocateScopeIndex hands to the next player.
        if (it->scopeIndex >= 0 && static_cast<size_t>(it->scopeIndex) < m_ScopeIndices.size())
            m_ScopeIndices[static_cast<size_t>(it->scopeIndex)] = false;
        m_Players.erase(it);
        return;
    }
}

// Scripts are told first and so still see the old role and server record. The peer itself is not
// shut down here.
void NetworkManager::OnLostServer(int reason)
{
    NotifyScripts(kOnDisconnectedFromServer, reason);
    m_PeerType = kNotConnected;
    m_AwaitingInitialization = false;
    m_Players.clear();
}

// Hands out the lowest free index: with slots used, free, used it returns 1; with all three used
// it appends and returns 3. Each view is put in scope for the new holder.
int NetworkManager::AllocateScopeIndex()
{
    auto clear = std::find(m_ScopeIndices.begin(), m_ScopeIndices.end(), false);
    const int index = static_cast<int>(clear - m_ScopeIndices.begin());
    if (clear != m_ScopeIndices.end())
    {
        *clear = true;
        // A reused index still carries its former holder's marks, so the initial-state mark is
        // cleared in each view; without that the new player would pass for one who already has the
        // initial state.
        for (NetworkView* view : m_AllViews)
        {
            view->SetInitialStateSent(index, false);
            view->SetScope(index, true);
        }
        return index;
    }
    m_ScopeIndices.push_back(true);
    for (NetworkView* view : m_AllViews)
        view->SetScope(index, true);
    return index;
}

// Gives kNoPlayerIndex for an unknown address, so callers can log the result without a check.
int NetworkManager::GetPlayerIndex(const NetKit::SystemAddress& address) const
{
    for (const NetworkPlayerRecord& record : m_Players)
        if (record.address == address)
            return record.index;
    return kNoPlayerIndex;
}

// The pointer goes into the m_Players vector and is void after any insertion or erasure.
NetworkPlayerRecord* NetworkManager::FindPlayer(const NetKit::SystemAddress& address)
{
    for (NetworkPlayerRecord& record : m_Players)
        if (record.address == address)
            return &record;
    return nullptr;
}

NetworkPlayerRecord* NetworkManager::FindPlayerByIndex(NetworkPlayer index)
{
    for (NetworkPlayerRecord& record : m_Players)
        if (record.index == index)
            return &record;
    return nullptr;
}

// Looks only at the player's own mask; the general switch of SetSendingEnabled is a separate test.
// An unknown address may not be sent to.
bool NetworkManager::MaySendTo(const NetKit::SystemAddress& address, int group)
{
    const NetworkPlayerRecord* record = FindPlayer(address);
    if (record == nullptr)
    {
        NetworkInfo("NetworkPlayer instance not found for address %s, probably not connected",
                    address.ToString().c_str());
        return false;
    }
    return (record->sendMask & GroupBit(group)) != 0;
}

// An unknown sender is refused, here without a log line.
bool NetworkManager::MayReceiveFrom(const NetKit::SystemAddress& address, int group)
{
    const NetworkPlayerRecord* record = FindPlayer(address);
    return record != nullptr && (record->receiveMask & GroupBit(group)) != 0;
}

// Changes this peer's mask for all receivers. A choice made before the session starts does not
// last, since InitializeServer and HandleInitialization open all groups.
void NetworkManager::SetSendingEnabled(int group, bool enabled)
{
    if (enabled)
        m_SendGroupMask |= GroupBit(group);
    else
        m_SendGroupMask &= ~GroupBit(group);
}

bool NetworkManager::IsSendingEnabled(int group) const
{
    return (m_SendGroupMask & GroupBit(group)) != 0;
}

std::vector<NetworkPlayer> NetworkManager::GetConnectionIndices() const
{
    std::vector<NetworkPlayer> indices;
    for (const NetworkPlayerRecord& record : m_Players)
        indices.push_back(record.index);
    return indices;
}

NetKit::SystemAddress NetworkManager::GetSystemAddressOfPlayer(NetworkPlayer index) const
{
    for (const NetworkPlayerRecord& record : m_Players)
        if (record.index == index)
            return record.address;
    return NetKit::UNASSIGNED_SYSTEM_ADDRESS;
}

// An unknown index gives an empty string, not the text of the unassigned address.
std::string NetworkManager::GetIPAddressOfPlayer(NetworkPlayer index) const
{
    const NetKit::SystemAddress address = GetSystemAddressOfPlayer(index);
    return address.IsUnassigned() ? std::string() : address.ToString(false);
}

int NetworkManager::GetPortOfPlayer(NetworkPlayer index) const
{
    for (const NetworkPlayerRecord& record : m_Players)
        if (record.index == index)
            return record.address.port;
    return 0;
}

// The null test covers the time after CleanupBeforeDestroy; an inactive peer gives 0.
int NetworkManager::GetPort() const
{
    return m_Peer != nullptr && m_Peer->IsActive() ? m_Peer->GetInternalID().port : 0;
}

bool NetworkManager::IsPasswordProtected() const
{
    return m_Peer != nullptr && !m_Peer->GetIncomingPassword().empty();
}

// A view is in at most one of the two lists of one manager. Calling this again with the other flag
// moves it, because it is taken out of its old list first.
void NetworkManager::AddView(NetworkView& view, bool synchronised)
{
    if (view.m_ListedIn != nullptr)
        view.m_ListedIn->RemoveView(view);
    (synchronised ? m_SyncViews : m_NonSyncViews).push_back(&view);
    view.m_ListedIn = this;
    // Calls name a view that exists on the receiver: its scripts' names are
    // known before any call for it can arrive.
    RegisterScriptRPCNamesOfView(*this, view);
}

void NetworkManager::RemoveView(NetworkView& view)
{
    // A view listed elsewhere or nowhere is left alone, so a repeated removal does no harm.
    if (view.m_ListedIn != this)
        return;
    if (!EraseView(m_SyncViews, &view))
        EraseView(m_NonSyncViews, &view);
    view.m_ListedIn = nullptr;
}

// Membership here is tracked apart from the two update lists, through its own back pointer. Adding
// a view twice has no effect, so it is never reset or rescoped twice in one pass.
void NetworkManager::AddToAllViews(NetworkView& view)
{
    if (view.m_AllViewsOf == this)
        return;
    if (view.m_AllViewsOf != nullptr)
        view.m_AllViewsOf->RemoveFromAllViews(view);
    m_AllViews.push_back(&view);
    view.m_AllViewsOf = this;
}

void NetworkManager::RemoveFromAllViews(NetworkView& view)
{
    if (view.m_AllViewsOf != this)
        return;
    EraseView(m_AllViews, &view);
    view.m_AllViewsOf = nullptr;
}

// A linear search, synchronised views first; a view known only to m_AllViews is not found.
NetworkView* NetworkManager::FindView(const NetworkViewID& id) const
{
    for (const std::vector<NetworkView*>* list : {&m_SyncViews, &m_NonSyncViews})
        for (NetworkView* view : *list)
            if (view->GetViewID() == id)
                return view;
    return nullptr;
}

NetworkManager* GetNetworkManagerPtr()
{
    return static_cast<NetworkManager*>(GetManagerSlotOfClass(kNetworkManagerSlot, ClassID(NetworkManager)));
}

VANTU_IMPLEMENT_OBJECT_CLASS(NetworkManager, "NetworkManager")

VANTU_CORE_CLASS_REGISTRATION(NetworkManager)
{
    RegisterClassCallbacks(ClassID(NetworkManager), &NetworkManager::RegisterClassRecord, nullptr, nullptr, nullptr);
}

// The manager bases store nothing, so the body starts with the own fields.
template <class TransferFunction>
void NetworkManager::Transfer(TransferFunction& transfer)
{
    // Only these three fields are stored. Session state is not, and m_PrefabToAsset is rebuilt
    // from m_AssetToPrefab in OnAfterLoad.
    transfer.Transfer(m_DebugLevel, "m_DebugLevel");
    transfer.Transfer(m_Sendrate, "m_Sendrate");
    transfer.Transfer(m_AssetToPrefab, "m_AssetToPrefab", 1);
}

VANTU_INSTANTIATE_TRANSFER(NetworkManager)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(NetworkManager)

void NetworkManager::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // In GUID order, so of two GUIDs naming one prefab the smaller wins.
    m_PrefabToAsset.clear();
    // Inverts the map for GetPrefabGUID. emplace leaves an existing key alone, which lets the
    // first GUID stand; assigning by key would let the last one win.
    for (const auto& [guid, prefab] : m_AssetToPrefab)
        m_PrefabToAsset.emplace(prefab.GetInstanceID(), guid);
}

// On false the caller's guid keeps its former value, so the result must be checked before using
// it.
bool NetworkManager::GetPrefabGUID(int prefabInstanceID, NetworkAssetGUID& guid) const
{
    auto found = m_PrefabToAsset.find(prefabInstanceID);
    if (found == m_PrefabToAsset.end())
        return false;
    guid = found->second;
    return true;
}
