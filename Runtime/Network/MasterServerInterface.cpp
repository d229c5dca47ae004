/*
 * Registers a running host with the master server and fetches host lists from it. Registration
 * travels on the network manager's peer, queries on a peer of its own. Without a connection,
 * either request starts one, sets its pending flag and returns; HandleMasterServerPacket runs the
 * request again once the connection is accepted. NetworkUpdate drives the repeated work: it
 * resends a changed row at the update rate and drains the query peer. Both halves share the master
 * server's address, whose zero value means not yet resolved, and the game type.
 */
#include "Runtime/Network/MasterServerInterface.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "Platform/NetKit/Peer.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Network/LocalAddresses.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
const unsigned kResolveTimeoutMs = 2000;
// Seconds after the last sent row during which RegisterHost ignores calls. A row sent by
// HostUpdate starts the wait too.
const double kMinimumRegistrationInterval = 2.0;
// Seconds since the last RequestHostList after which NetworkUpdate shuts the query peer down,
// provided no registration exists or is pending.
const double kQueryPeerIdleSeconds = 20.0;
const char kMalformedHostList[] = "Received malformed data in the host list from the master server\n";

// The order is the row's layout: kCells in the constructor, the numbers in
// RebuildRegistrationCells and the eight host columns of MasterServerHostList::WriteReply follow
// it. A new or moved cell has to change in all of them. When reading a list, kHostListFirstCell is
// added to skip the server's own columns.
enum RegistrationCell
{
    kNatCell,
    kGameNameCell,
    kConnectedPlayersCell,
    kPlayerLimitCell,
    kPasswordProtectedCell,
    kIPAddressCell,
    kPortCell,
    kCommentCell,
};

void SendToActiveGameObjects(const MessageIdentifier& message, int value)
{
    MessageData data;
    data.SetData(value, MessageIdentifier::kIntParameter);
    Vantu::SendMessageToAllActiveGameObjects(message, data);
}

// time counts whole seconds, so measured intervals are whole too. A row sent at 10.9 and a call at
// 12.0 read as 10 and 12, which passes the 2-second guard after 1.1 real seconds.
double WallClockSeconds()
{
    return static_cast<double>(std::time(nullptr));
}

// The redirect's addresses: the bit-inverted raw address, then the port.
bool ReadInvertedAddress(NetKit::BitStream& stream, NetKit::SystemAddress& address)
{
    uint32_t raw;
    uint16_t port;
    if (!stream.ReadRaw32(raw) || !stream.ReadU16(port))
        return false;
    address.binaryAddress = ~raw;
    address.port = port;
    return true;
}

// A row too short, a column of another type and an empty cell all give null, so callers have one
// test for missing data. The row's length is tested first because a row without a GUID ends before
// that cell.
const NetKit::TableCell* CellAt(const NetKit::Table& table, const NetKit::TableRow& row, size_t index,
                                NetKit::CellType type)
{
    if (index >= row.cells.size() || table.columns[index].type != type || row.cells[index].isEmpty)
        return nullptr;
    return &row.cells[index];
}

// A missing cell reads as 0 as well, so the port test in ReceiveHostList covers absent, mistyped
// and out-of-range ports at once. The range test is written negated so that NaN, which fails every
// comparison, also gives 0. Fractions are cut: 3.7 becomes 3.
int32_t NumberAt(const NetKit::Table& table, const NetKit::TableRow& row, size_t index)
{
    const NetKit::TableCell* cell = CellAt(table, row, index, NetKit::kNumberCell);
    // A number out of range of the field reads as 0, never as undefined.
    if (cell == nullptr || !(cell->number >= -2147483648.0 && cell->number <= 2147483647.0))
        return 0;
    return static_cast<int32_t>(cell->number);
}
}  // namespace

// Looks the host up only while the address is still zero, so one success lasts until something
// zeroes the address again. On failure it goes back to zero, which makes the next call try again.
// The port is never touched, and an empty host means this machine.
void ResolveEndpoint(NetKit::SystemAddress& address, const std::string& host, const char* error)
{
    if (address.binaryAddress != 0)
        return;
    const std::string resolved =
        NetKit::ResolveHostNameWithin(host.empty() ? "127.0.0.1" : host.c_str(), kResolveTimeoutMs);
    if (resolved.empty() || !address.SetBinaryAddress(resolved.c_str()))
    {
        ErrorString(error);
        address.binaryAddress = 0;
    }
}

MasterServerInterface::MasterServerInterface(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_QueryPeer(NetKit::CreatePeer()),
      m_Notifier(&SendToActiveGameObjects),
      m_WallClock(&WallClockSeconds),
      m_AddressSource(&ListLocalAddresses)
{
    // The defaults have to be in place before ReadEndpointSetting, which overwrites them only when
    // it finds a valid setting.
    m_MasterServerAddress.binaryAddress = 0;
    m_MasterServerAddress.port = kDefaultMasterServerPort;
    ReadEndpointSetting();
    // Starts the idle countdown at creation, before there has been a query.
    m_LastQuery = m_WallClock();
    // Listed in RegistrationCell order. WriteReply repeats the types for its columns, and CellAt
    // refuses a cell whose column has a different type.
    static const struct
    {
        const char* name;
        NetKit::CellType type;
    } kCells[8] = {{"NAT", NetKit::kNumberCell},
                   {"Game name", NetKit::kTextCell},
                   {"Connected players", NetKit::kNumberCell},
                   {"Player limit", NetKit::kNumberCell},
                   {"Password protected", NetKit::kNumberCell},
                   {"IP address", NetKit::kBinaryCell},
                   {"Port", NetKit::kNumberCell},
                   {"Comment", NetKit::kTextCell}};
    for (int i = 0; i < 8; ++i)
    {
        m_Cells[i].columnName = kCells[i].name;
        m_Cells[i].columnType = kCells[i].type;
    }
}

MasterServerInterface::~MasterServerInterface() = default;

void MasterServerInterface::SetWallClock(WallClock clock)
{
    m_WallClock = clock != nullptr ? clock : &WallClockSeconds;
    // A time taken from the old clock can't be compared with the new one, so the idle countdown
    // starts afresh.
    m_LastQuery = m_WallClock();
}

void MasterServerInterface::SetAddressSource(AddressSource source)
{
    m_AddressSource = source != nullptr ? source : &ListLocalAddresses;
    // A negative time marks the stored addresses as unread, so LocalAddresses asks the new source
    // on its next call.
    m_LocalAddressesReadAt = -1;
}

// The player's setting of where the master server listens: "host" or
// "host:port" in VANTU_MASTER_SERVER; without it this machine's default port.
void MasterServerInterface::ReadEndpointSetting()
{
    const char* setting = std::getenv("VANTU_MASTER_SERVER");
    if (setting == nullptr || *setting == '\0')
        return;
    std::string host = setting;
    unsigned long port = kDefaultMasterServerPort;
    // The last colon splits host from port. ":8080" leaves an empty host, which ResolveEndpoint
    // takes as 127.0.0.1.
    const size_t colon = host.rfind(':');
    if (colon != std::string::npos)
    {
        char* end = nullptr;
        port = std::strtoul(host.c_str() + colon + 1, &end, 10);
        // Refuses a port with no digits, with trailing text, of 0 or above 65535: "host:",
        // "host:80x", "host:0" and "host:70000" all keep the endpoint as it was. The host is cut
        // only after this test, since end points into its text.
        if (end == host.c_str() + colon + 1 || *end != '\0' || port == 0 || port > 65535)
        {
            ErrorString(FormatString("VANTU_MASTER_SERVER \"%s\" is not host or host:port", setting));
            return;
        }
        host.resize(colon);
    }
    SetMasterServerEndpoint(host, static_cast<unsigned short>(port));
}

void MasterServerInterface::SetMasterServerEndpoint(const std::string& host, unsigned short port)
{
    m_MasterServerHost = host;
    // Zero makes ResolveEndpoint look the new host up at the next registration or query; nothing
    // is resolved or connected here.
    m_MasterServerAddress.binaryAddress = 0;
    m_MasterServerAddress.port = port;
}

void MasterServerInterface::CleanupBeforeDestroy()
{
    // The query client was attached to the raw pointer of m_QueryPeer, so it has to let go before
    // the peer is destroyed. The null peer then makes NetworkUpdate return at once.
    m_QueryClient.Detach();
    m_RegistrationClient.Detach();
    m_QueryPeer.reset();
    Super::CleanupBeforeDestroy();
}

void MasterServerInterface::CleanupOnQuit()
{
    // The peer is shut down but kept, unlike in CleanupBeforeDestroy, so a later RequestHostList
    // can start it again.
    m_QueryPeer->Shutdown(100);
    m_HostList.clear();
    m_MasterServerAddress.binaryAddress = 0;
    m_MasterServerAddress.port = kDefaultMasterServerPort;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_RegistrationPending = false;
    m_QueryPending = false;
    // -1 stands for no row id from the server, which makes HostUpdate ask for a new row.
    m_RowID = -1;
    m_Registered = false;
    m_UpdateRate = 10;
}

void MasterServerInterface::Notify(const MessageIdentifier& message, int value)
{
    if (m_Notifier != nullptr)
        m_Notifier(message, value);
}

void MasterServerInterface::Info(const std::string& text) const
{
    if (NetworkManager* network = GetNetworkManagerPtr())
        network->NetworkInfo("%s", text.c_str());
}

void MasterServerInterface::Detail(const std::string& text) const
{
    if (NetworkManager* network = GetNetworkManagerPtr())
        network->NetworkDetail("%s", text.c_str());
}

// Info and Detail drop their text when there is no network manager; an error still gets out
// through ErrorString.
void MasterServerInterface::LevelError(const std::string& text) const
{
    if (NetworkManager* network = GetNetworkManagerPtr())
        network->NetworkError("%s", text.c_str());
    else
        ErrorString(text);
}

// True only when the connection already stands, and the caller may send at once. After false the
// caller has to stop: the pending flag makes HandleMasterServerPacket call RunRegistration when
// the server accepts, also when the attempt came from HostUpdate.
bool MasterServerInterface::ConnectForRegistration()
{
    ResolveEndpoint(m_MasterServerAddress, m_MasterServerHost,
                    "Cannot resolve master server address, you must be connected to the internet before using it or "
                    "set the address to something accessible to you.");
    NetworkManager* network = GetNetworkManagerPtr();
    if (network == nullptr)
        return false;
    NetKit::PeerInterface& peer = network->GetPeer();
    if (peer.IsActive() && peer.IsConnected(m_MasterServerAddress))
        return true;
    // The port goes to Connect as its own argument, so the text is made without it.
    const std::string host = m_MasterServerAddress.ToString(false);
    if (!peer.Connect(host.c_str(), m_MasterServerAddress.port, "", 0, 0, 12, 500))
    {
        ErrorString("Internal error while attempting to connect to master server\n");
        Notify(kOnFailedToConnectToMasterServer, kInternalDirectConnectFailed);
    }
    Info(Format("Attempting to connect to master server at %s:%d", host.c_str(), m_MasterServerAddress.port));
    m_RegistrationPending = true;
    return false;
}

void MasterServerInterface::RegisterHost(const std::string& gameType, const std::string& gameName,
                                         const std::string& comment)
{
    // A call made too early is dropped without an event, and its names are not stored. With the
    // last row sent at 100, a call at 101 is ignored and one at 102 goes through.
    if (m_RegistrationPending || m_WallClock() - m_LastUpdate < kMinimumRegistrationInterval)
        return;
    m_GameType = gameType;
    m_GameName = gameName;
    m_Comment = comment;
    RunRegistration(true);
}

// Takes its names from the fields instead of arguments, so it can run a second time after the
// connection is accepted. Each failed check sends its own event code and leaves the registration
// state alone.
void MasterServerInterface::RunRegistration(bool fromScript)
{
    NetworkManager* network = GetNetworkManagerPtr();
    if (m_GameType.empty())
    {
        ErrorString("Empty game type given during host registration, aborting");
        Notify(kOnMasterServerEvent, kRegistrationFailedGameType);
        return;
    }
    if (m_GameName.empty())
    {
        ErrorString("Empty game name given during host registration, aborting");
        Notify(kOnMasterServerEvent, kRegistrationFailedGameName);
        return;
    }
    // Port 0 is taken to mean that no host is running.
    if (network == nullptr || network->GetPort() == 0)
    {
        ErrorString("It's not possible to register a host until it is running.");
        Notify(kOnMasterServerEvent, kRegistrationFailedNoServer);
        return;
    }
    static_cast<void>(fromScript);
    m_RegistrationClient.Attach(&network->GetPeer());
    if (!ConnectForRegistration())
        return;
    // The result is ignored on purpose: a registration is sent even when the cells are unchanged,
    // where HostUpdate would stay silent.
    RebuildRegistrationCells();
    // Starts both the 2-second guard of RegisterHost and the update interval of NetworkUpdate.
    m_LastUpdate = m_WallClock();
    SendRegistration(false);
    m_Registered = true;
    network->NetworkDetail(
        "Sent host registration to master server, registering a %sNAT assisted game as\n \"%s\", %d, %d, %s, \"%s\"",
        network->GetUseNat() ? "" : "non-", m_GameName.c_str(), network->GetConnectionCount() + 1,
        network->GetMaxConnections() + 1,
        network->IsPasswordProtected() ? "password protected" : "not password protected", m_Comment.c_str());
}

// The id has meaning only with withRowID set. Until the server has sent one, m_RowID is -1 and the
// cast gives 4294967295, so the flag must be false then.
bool MasterServerInterface::SendRegistration(bool withRowID)
{
    return m_RegistrationClient.UpdateRow(m_GameType, m_Version, withRowID, static_cast<uint32_t>(m_RowID), m_Cells, 8,
                                          m_MasterServerAddress);
}

void MasterServerInterface::HostUpdate()
{
    NetworkManager* network = GetNetworkManagerPtr();
    if (network == nullptr)
        return;
    m_RegistrationClient.Attach(&network->GetPeer());
    if (!ConnectForRegistration())
        return;
    // An unchanged row is not sent, and m_LastUpdate stays as it is. Once the interval has run
    // out, each NetworkUpdate therefore compares again, and a later change goes out at the next
    // call instead of after another full interval.
    if (!RebuildRegistrationCells())
        return;
    m_LastUpdate = m_WallClock();
    // With an id the server changes the existing row; without one it makes a new row.
    if (m_RowID != -1)
    {
        SendRegistration(true);
        Info(Format("Sent host update to master server with identifier %d", m_RowID));
    }
    else
    {
        SendRegistration(false);
        Info("Sent new host update to master server");
    }
    m_Registered = true;
}

// Asks the address source at most once a second, because a registered host may compare its row
// every frame. Read at 50, the list is reused at 50.4 and read again at 51. The reference returned
// is to the member, so a later refresh changes what it shows.
const std::vector<std::string>& MasterServerInterface::LocalAddresses()
{
    const double now = m_WallClock();
    // The last test covers a clock that was set back; without it the old list would stay until the
    // clock caught up.
    if (m_LocalAddressesReadAt < 0 || now - m_LocalAddressesReadAt >= 1.0 || now < m_LocalAddressesReadAt)
    {
        m_LocalAddresses = m_AddressSource();
        m_LocalAddressesReadAt = now;
    }
    return m_LocalAddresses;
}

// Compares the host's current state with the stored cells and writes them only on a difference.
// True means the row has changed and is worth sending; HostUpdate relies on that, while
// RunRegistration uses only the refreshed cells.
bool MasterServerInterface::RebuildRegistrationCells()
{
    NetworkManager* network = GetNetworkManagerPtr();
    if (network == nullptr)
        return false;
    const std::vector<std::string>& addresses = LocalAddresses();
    // The slots are built in a scratch buffer kept between frames: an
    // unchanged host compares its row without allocating.
    m_AddressSlots.assign(addresses.size() * kLocalAddressSlotSize, 0);
    // Each address fills one 16-byte slot, so two make 32 bytes. At most 15 characters are copied
    // and the buffer was zeroed, so each slot's text ends in a zero.
    for (size_t i = 0; i < addresses.size(); ++i)
        std::memcpy(m_AddressSlots.data() + i * kLocalAddressSlotSize, addresses[i].data(),
                    addresses[i].size() < kLocalAddressSlotSize ? addresses[i].size() : kLocalAddressSlotSize - 1);
    // Indexed by RegistrationCell; the zeros hold the places of the text and binary cells, which
    // are compared separately. Both player counts are one above the network manager's: 3
    // connections of at most 31 are sent as 4 of 32.
    const double numbers[8] = {network->GetUseNat() ? 1.0 : 0.0,
                               0,
                               static_cast<double>(network->GetConnectionCount() + 1),
                               static_cast<double>(network->GetMaxConnections() + 1),
                               network->IsPasswordProtected() ? 1.0 : 0.0,
                               0,
                               static_cast<double>(network->GetPort()),
                               0};
    bool changed = false;
    // An empty cell counts as a change, so the first row after construction or UnregisterHost gets
    // built whatever its values are.
    for (int i = 0; i < 8 && !changed; ++i)
        changed = m_Cells[i].cell.isEmpty || m_Cells[i].cell.number != numbers[i];
    changed = changed || m_Cells[kGameNameCell].cell.text != m_GameName ||
              m_Cells[kCommentCell].cell.text != m_Comment || m_Cells[kIPAddressCell].cell.binary != m_AddressSlots;
    if (!changed)
        return false;
    // Said once per change of the row, not on every frame that finds it
    // unchanged.
    if (addresses.empty())
        ErrorString("Could not retrieve internal IP address. Host registration failed.");
    for (int i = 0; i < 8; ++i)
    {
        m_Cells[i].cell.isEmpty = false;
        m_Cells[i].cell.number = numbers[i];
    }
    m_Cells[kGameNameCell].cell.text = m_GameName;
    m_Cells[kCommentCell].cell.text = m_Comment;
    m_Cells[kIPAddressCell].cell.binary = m_AddressSlots;
    return true;
}

void MasterServerInterface::UnregisterHost()
{
    if (NetworkManager* network = GetNetworkManagerPtr())
    {
        NetKit::PeerInterface& peer = network->GetPeer();
        // The removal is sent only over a standing connection; no new one is opened for it. The
        // local state below is cleared either way, and has to come after, since RemoveRow needs
        // the game type and row id.
        if (peer.IsActive() && peer.IsConnected(m_MasterServerAddress))
        {
            m_RegistrationClient.Attach(&peer);
            m_RegistrationClient.RemoveRow(m_GameType, static_cast<uint32_t>(m_RowID), m_MasterServerAddress);
        }
        if (network->IsServer())
            m_RegistrationClient.Detach();
    }
    m_RowID = -1;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_Registered = false;
    // Emptied cells make the next RebuildRegistrationCells report a change.
    for (NetKit::CellUpdate& cell : m_Cells)
        cell.cell = NetKit::TableCell();
}

// Ends both halves: the row is withdrawn on the network manager's peer and the query peer stops.
// The next RequestHostList starts that peer and attaches the client again.
void MasterServerInterface::OnNetworkDisconnect()
{
    UnregisterHost();
    m_QueryPeer->Shutdown(200);
    m_QueryClient.Detach();
}

void MasterServerInterface::RequestHostList(const std::string& gameType)
{
    // Set before the checks, so even a call that is dropped below holds off the idle shutdown in
    // NetworkUpdate.
    m_LastQuery = m_WallClock();
    // While a connection is awaited, a further request is dropped and its game type is not stored;
    // the query that follows uses the first one.
    if (m_QueryPending)
        return;
    if (gameType.empty())
    {
        ErrorString("Empty game type given in QueryHostList(), aborting query.");
        return;
    }
    m_GameType = gameType;
    ResolveEndpoint(m_MasterServerAddress, m_MasterServerHost,
                    "Cannot resolve master server address, you must be connected to the internet before using it or "
                    "set the address to something accessible to you.");
    // With the connection standing, the query goes out at once and the pending flag stays clear.
    // The reply comes back later as a packet to ReceiveHostList.
    if (m_QueryPeer->IsActive() && m_QueryPeer->IsConnected(m_MasterServerAddress))
    {
        m_QueryClient.QueryTable(m_GameType, m_Version, m_MasterServerAddress);
        return;
    }
    if (!m_QueryPeer->IsActive() && !m_QueryPeer->Startup(1, 30, 0))
        Notify(kOnFailedToConnectToMasterServer, kCreateSocketOrThreadFailure);
    // The client must be attached by the time the connection is accepted, because the repeated
    // call then goes straight to QueryTable.
    m_QueryClient.Attach(m_QueryPeer.get());
    const std::string host = m_MasterServerAddress.ToString(false);
    if (!m_QueryPeer->Connect(host.c_str(), m_MasterServerAddress.port, "", 0, 0, 12, 500))
    {
        if (m_QueryPeer->NumberOfConnections() >= m_QueryPeer->GetMaximumNumberOfPeers())
            ErrorString("Internal error while connecting to master server. Too many connected peers.");
        else
        {
            ErrorString("Internal error while attempting to connect to master server.");
            Notify(kOnFailedToConnectToMasterServer, kIncorrectParameters);
        }
    }
    // When the connection is accepted, HandleMasterServerPacket clears this and calls the method
    // again with the stored game type, which then takes the connected branch above.
    m_QueryPending = true;
}

void MasterServerInterface::NetworkUpdate()
{
    // The peer is null after CleanupBeforeDestroy.
    if (m_QueryPeer == nullptr)
        return;
    const double now = m_WallClock();
    // An update rate below 1 turns the updates off, and a pending connection holds them back so
    // that no second attempt is started. The interval must be exceeded: with a rate of 10 and the
    // last row sent at 100, a clock reading of 110 still waits and 111 sends.
    if (m_UpdateRate >= 1 && m_Registered && now - m_LastUpdate > m_UpdateRate && m_GameName.size() >= 2 &&
        !m_RegistrationPending)
        HostUpdate();
    if (!m_QueryPeer->IsActive())
        return;
    // Drops a query connection nobody has used for a while; RequestHostList starts the peer again
    // when needed.
    if (!m_Registered && !m_RegistrationPending && now - m_LastQuery > kQueryPeerIdleSeconds)
    {
        m_QueryPeer->Shutdown(50);
        return;
    }
    // Each packet goes back to the peer that gave it. The handler gets a view of its bytes, so
    // whatever is to outlive this step has to be copied there.
    while (NetKit::Packet* packet = m_QueryPeer->Receive())
    {
        HandleMasterServerPacket(*packet);
        m_QueryPeer->DeallocatePacket(packet);
    }
    m_QueryPeer->Sleep(0);
}

void MasterServerInterface::HandleMasterServerPacket(const NetKit::Packet& packet)
{
    // The message id needs one byte, and the cases below subtract 1 from the length, which must
    // not go below zero.
    if (packet.length == 0)
        return;
    const uint8_t id = packet.data[0];
    const std::string sender = packet.systemAddress.ToString();
    // Only the master server speaks for it: anyone else could hand out row
    // ids, host lists or a new master-server address.
    if (packet.systemAddress != m_MasterServerAddress)
    {
        ErrorString(
            Format("Dropped master-server message %d from %s, which is not the master server", id, sender.c_str()));
        return;
    }
    NetworkManager* network = GetNetworkManagerPtr();
    switch (id)
    {
        case NetKit::ID_CONNECTION_REQUEST_ACCEPTED:
            Info(Format("Connected to master server at %s", sender.c_str()));
            if (m_RegistrationPending)
            {
                // Cleared before the call, because RunRegistration sets it again if it finds no
                // connection; clearing it afterwards would lose that attempt.
                m_RegistrationPending = false;
                // The script's call passed the 2-second guard when it asked;
                // the connection it waited for must not fall to it again.
                RunRegistration(false);
            }
            if (m_QueryPending)
            {
                // RequestHostList returns at once while this is set, so it has to be cleared
                // first.
                m_QueryPending = false;
                RequestHostList(m_GameType);
            }
            return;
        case NetKit::ID_CONNECTION_ATTEMPT_FAILED:
            ErrorString(Format("Failed to connect to master server at %s", sender.c_str()));
            Notify(kOnFailedToConnectToMasterServer, NetKit::ID_CONNECTION_ATTEMPT_FAILED);
            m_RegistrationPending = false;
            m_Registered = false;
            return;
        case NetKit::ID_ALREADY_CONNECTED:
            LevelError(
                "Already connected to the master server, the server probably hasn't cleaned up because of an "
                "abrupt disconnection.");
            Notify(kOnFailedToConnectToMasterServer, NetKit::ID_ALREADY_CONNECTED);
            m_QueryPending = false;
            return;
        case NetKit::ID_DISCONNECTION_NOTIFICATION:
            Info("Disconnected from master server");
            Notify(kOnDisconnectedFromMasterServer, NetKit::ID_DISCONNECTION_NOTIFICATION);
            m_QueryPending = false;
            return;
        case NetKit::ID_CONNECTION_LOST:
            // A server starts over by itself: HostUpdate finds the connection gone and opens a new
            // one, and the accepted message then registers the host again without a row id.
            if (network != nullptr && network->IsServer())
            {
                Info("Lost connection to master server, reconnecting and resending host info");
                m_RegistrationPending = false;
                m_Registered = false;
                HostUpdate();
                return;
            }
            ErrorString("Connection with master server lost");
            Notify(kOnDisconnectedFromMasterServer, NetKit::ID_CONNECTION_LOST);
            m_QueryPending = false;
            return;
        case 22:
            ErrorString("Temporarily banned from the master server");
            Notify(kOnFailedToConnectToMasterServer, 22);
            return;
        case NetKit::ID_DATABASE_QUERY_REPLY:
            ReceiveHostList(packet);
            return;
        case NetKit::ID_DATABASE_UNKNOWN_TABLE:
            ErrorString("Unknown game type");
            return;
        case NetKit::ID_DATABASE_INCORRECT_PASSWORD:
            ErrorString("Incorrect master server password");
            return;
        case kMasterServerRowIDMessage:
        {
            NetKit::BitStream stream(packet.data + 1, packet.length - 1);
            uint32_t rowID;
            if (!stream.ReadU32(rowID))
            {
                ErrorString(Format("Dropped a malformed row identifier from %s", sender.c_str()));
                return;
            }
            Info(Format("Received identifier %u from master server", rowID));
            Notify(kOnMasterServerEvent, kRegistrationSucceeded);
            // From here on HostUpdate sends its changes with this id, so the server changes the
            // row it has instead of adding one.
            m_RowID = static_cast<int32_t>(rowID);
            return;
        }
        case kMasterServerRedirectMessage:
            Redirect(packet);
            return;
        case kMasterServerTextMessage:
        {
            NetKit::BitStream stream(packet.data + 1, packet.length - 1);
            uint32_t length;
            // The text follows one id byte and four length bytes. A successful ReadU32 shows that
            // those five bytes are there, so the subtraction can't wrap; the order of the two
            // tests matters. A packet of 10 bytes may announce at most 5 characters.
            if (!stream.ReadU32(length) || length > packet.length - 5)
            {
                ErrorString(Format("Dropped a malformed text message from %s", sender.c_str()));
                return;
            }
            if (length >= 1)
            {
                // The text has no closing zero of its own, so its length is passed along.
                const std::string text(reinterpret_cast<const char*>(packet.data + 5), length);
                LogString(Format("Message from master server: %s", text.c_str()));
            }
            return;
        }
        default:
            LevelError(Format("Unknown message from master server (%s) %d", sender.c_str(), id));
            return;
    }
}

// Turns the server's table into host entries, then tells listeners that the list is ready. A row
// that lacks a name, addresses, a port or a GUID is reported and skipped, and the rows after it
// are still read.
void MasterServerInterface::ReceiveHostList(const NetKit::Packet& packet)
{
    Info("Incoming host list query response from master server.");
    NetKit::BitStream stream(packet.data + 1, packet.length - 1);
    NetKit::Table table;
    const NetKit::TableReadResult result = NetKit::ReadTable(stream, table);
    // The last list's entries are written over in place: a list of
    // hundreds of hosts, asked for again and again, keeps its strings' and
    // address lists' memory.
    size_t kept = 0;
    // A failed read is reported but does not end the method: whatever rows the table holds are
    // still used, and the event is still sent.
    if (result != NetKit::TableReadResult::kOk)
        ErrorString(
            Format("Could not read the host list from the master server: %s", NetKit::DescribeTableReadResult(result)));
    for (const NetKit::TableRow& row : table.rows)
    {
        const NetKit::TableCell* name = CellAt(table, row, kHostListFirstCell + kGameNameCell, NetKit::kTextCell);
        const NetKit::TableCell* ip = CellAt(table, row, kHostListFirstCell + kIPAddressCell, NetKit::kBinaryCell);
        const NetKit::TableCell* guid = CellAt(table, row, kHostListGUIDCell, NetKit::kTextCell);
        const int32_t port = NumberAt(table, row, kHostListFirstCell + kPortCell);
        if (name == nullptr || ip == nullptr || ip->binary.empty() || port == 0 || guid == nullptr)
        {
            ErrorString(kMalformedHostList);
            continue;
        }
        // kept counts the entries filled so far. With 3 old entries and 4 good rows, three are
        // written over and one is appended; a skipped row uses up no entry.
        if (kept == m_HostList.size())
            m_HostList.emplace_back();
        // The entry may still hold another host's data, so each of its fields has to be set here,
        // and the address list cleared. A field added to HostEntry needs a line here too.
        HostEntry& entry = m_HostList[kept++];
        entry.useNat = NumberAt(table, row, kHostListFirstCell + kNatCell);
        // The reply does not name its game type, so the entry gets the one stored by the last
        // request.
        entry.gameType = m_GameType;
        entry.gameName = name->text;
        entry.connectedPlayers = NumberAt(table, row, kHostListFirstCell + kConnectedPlayersCell);
        entry.playerLimit = NumberAt(table, row, kHostListFirstCell + kPlayerLimitCell);
        entry.passwordProtected = NumberAt(table, row, kHostListFirstCell + kPasswordProtectedCell) != 0;
        entry.port = port;
        const NetKit::TableCell* comment = CellAt(table, row, kHostListFirstCell + kCommentCell, NetKit::kTextCell);
        entry.comment.assign(comment != nullptr ? comment->text : std::string());
        entry.guid = guid->text;
        entry.IP.clear();
        const std::vector<uint8_t>& bytes = ip->binary;
        // Addresses come as whole 16-byte slots: 32 bytes hold two, while 20 bytes are reported
        // and leave the entry in the list with no addresses.
        if (bytes.size() % kLocalAddressSlotSize != 0)
            ErrorString(
                Format("Malformed data inside IP information packet. Size was %f", static_cast<double>(bytes.size())));
        else
            for (size_t slot = 0; slot < bytes.size(); slot += kLocalAddressSlotSize)
                if (bytes[slot] != 0)
                {
                    const char* text = reinterpret_cast<const char*>(bytes.data() + slot);
                    // strnlen stops at the slot's end, so a slot without a closing zero can't run
                    // into the next one or past the buffer.
                    entry.IP.emplace_back(text, strnlen(text, kLocalAddressSlotSize));
                }
    }
    // Cuts off what a longer previous list left behind: 5 old entries and 3 new ones leave 3. This
    // comes before the event, so listeners find the finished list.
    m_HostList.resize(kept);
    Notify(kOnMasterServerEvent, kHostListReceived);
}

// Moves to another master server and facilitator. Both addresses are read and checked before
// anything changes, so a refused redirect leaves the current connections and registration as they
// were.
void MasterServerInterface::Redirect(const NetKit::Packet& packet)
{
    NetKit::BitStream stream(packet.data + 1, packet.length - 1);
    NetKit::SystemAddress master, facilitator;
    if (!ReadInvertedAddress(stream, master) || !ReadInvertedAddress(stream, facilitator))
    {
        ErrorString(Format("Dropped a malformed redirect from %s", packet.systemAddress.ToString().c_str()));
        return;
    }
    // Broadcast, unspecified and port-0 addresses name no server: the
    // current master server and facilitator stay.
    const auto reachable = [](const NetKit::SystemAddress& address)
    { return address.binaryAddress != 0 && address.binaryAddress != 0xFFFFFFFFu && address.port != 0; };
    // The wire form is inverted, so a raw 0 arrives as broadcast and a raw 0xFFFFFFFF as
    // unspecified; both are refused.
    if (!reachable(master) || !reachable(facilitator))
    {
        ErrorString(Format("Refused a redirect from %s to master server %s and facilitator %s",
                           packet.systemAddress.ToString().c_str(), master.ToString().c_str(),
                           facilitator.ToString().c_str()));
        return;
    }
    NetworkManager* network = GetNetworkManagerPtr();
    if (network != nullptr)
        network->ChangeFacilitator(facilitator);
    // The old address is kept for closing its connection below. The new one must be in place
    // before HostUpdate or RequestHostList, which connect to it, and it is what the sender check
    // compares later packets with. Being nonzero, it also keeps ResolveEndpoint from looking the
    // configured host up again.
    m_OldMasterServerAddress = m_MasterServerAddress;
    m_MasterServerAddress = master;
    // Both flags speak of the old server. The new one has no row for this host, so registration
    // begins again.
    m_RegistrationPending = false;
    m_Registered = false;
    // A server moves its registration on the network manager's peer; its query peer is left alone.
    // Otherwise the query peer is restarted and the last game type is asked for again.
    if (network != nullptr && network->IsServer())
    {
        network->GetPeer().CloseConnection(m_OldMasterServerAddress, true, 0, NetKit::LOW_PRIORITY);
        Info(Format("Redirecting master server host updates to %s", master.ToString().c_str()));
        Info(Format("Changing facilitator location to %s", facilitator.ToString().c_str()));
        HostUpdate();
        return;
    }
    Info(Format("Redirecting master server host list queries to %s", master.ToString().c_str()));
    Info(Format("Changing facilitator location to %s", facilitator.ToString().c_str()));
    m_QueryPeer->Shutdown(200);
    m_QueryClient.Detach();
    // With the flag still set, RequestHostList would return without connecting to the new server.
    m_QueryPending = false;
    RequestHostList(m_GameType);
}

MasterServerInterface* GetMasterServerInterfacePtr()
{
    // static_cast checks nothing itself, so the class id passed to the lookup has to name the same
    // class as the cast.
    return static_cast<MasterServerInterface*>(
        GetManagerSlotOfClass(kMasterServerInterfaceSlot, ClassID(MasterServerInterface)));
}

VANTU_IMPLEMENT_OBJECT_CLASS(MasterServerInterface, "MasterServerInterface")

VANTU_CORE_CLASS_REGISTRATION(MasterServerInterface)
{
    RegisterClassCallbacks(ClassID(MasterServerInterface), &MasterServerInterface::RegisterClassRecord, nullptr,
                           nullptr, nullptr);
}
