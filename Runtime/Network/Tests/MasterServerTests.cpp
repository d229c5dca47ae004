/*
 * Drives the master server interface against test master servers: registering and listing hosts,
 * following redirects, reconnecting and refusing bad messages. The fixture puts a network manager
 * and the interface in their slots and gives the interface a hand-set clock, a fixed address list
 * and a notifier that records events. The harness pump runs the interface and both servers, so a
 * test starts an action and pumps until a row, an event or a log line shows its effect. Where the
 * sender or the bytes must be chosen freely, packets go straight to HandleMasterServerPacket.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/NetKit/BitStream.h"
#include "Platform/NetKit/Peer.h"
#include "Platform/NetKit/TableDatabase.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Network/LocalAddresses.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/Tests/NetworkServerTestSupport.h"
#include "Runtime/Network/Tests/NetworkTestSupport.h"

namespace
{
// Globals, because the hooks below are plain functions that cannot reach the fixture. SetUp resets
// all three, so no test sees what another left.
double g_MasterClock = 5000.0;
std::vector<std::string> g_MasterEvents;
std::vector<std::string> g_Addresses;

double MasterClock()
{
    return g_MasterClock;
}

void RecordMasterEvent(const MessageIdentifier& message, int value)
{
    // Name and value are joined by a space, as in "OnMasterServerEvent 3", and Recorded compares
    // the whole text.
    g_MasterEvents.push_back(std::string(message.messageName) + " " + std::to_string(value));
}

std::vector<std::string> StubAddresses()
{
    return g_Addresses;
}

// Looks through everything since the last clear. A test that waits for a second event of the same
// kind has to clear g_MasterEvents first, or the old one satisfies it.
bool Recorded(const std::string& event)
{
    for (const std::string& recorded : g_MasterEvents)
        if (recorded == event)
            return true;
    return false;
}

class NetworkMasterServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_MasterClock = 5000.0;
        g_MasterEvents.clear();
        g_Addresses = {"10.1.2.3", "192.168.0.4"};
        m_PreviousNetwork = GetManagerFromTable(kNetworkManagerSlot);
        m_PreviousMaster = GetManagerFromTable(kMasterServerInterfaceSlot);
        m_Master = MakeLiveObject<MasterServerInterface>();
        m_Master->SetScriptNotifier(&RecordMasterEvent);
        m_Master->SetWallClock(&MasterClock);
        m_Master->SetAddressSource(&StubAddresses);
        m_Master->SetMasterServerEndpoint("127.0.0.1", m_Stub.Port());
        SetManagerSlot(kNetworkManagerSlot, &m_Server);
        SetManagerSlot(kMasterServerInterfaceSlot, m_Master);
        // Both servers are serviced from the start, so the second can answer as soon as a redirect
        // sends the interface there.
        m_Harness.AddService(
            [this]
            {
                m_Master->NetworkUpdate();
                m_Stub.Service();
                m_Other.Service();
            });
    }
    void TearDown() override
    {
        // The slots are restored before the interface is destroyed, so the table never points at a
        // dead object.
        SetManagerSlot(kMasterServerInterfaceSlot, m_PreviousMaster);
        SetManagerSlot(kNetworkManagerSlot, m_PreviousNetwork);
        DestroySingleObject(m_Master);
    }
    // Counts the lines that contain the part, so a text can be matched without the sender's
    // address that follows it.
    int Logged(const std::string& part) const
    {
        int count = 0;
        for (const std::string& line : m_Log.Lines())
            count += line.find(part) != std::string::npos ? 1 : 0;
        return count;
    }
    // Indexing creates an empty table when there is none, so this works before a host has
    // registered. The reference lets tests change the rows the server will hand out.
    std::vector<TestMasterServer::Row>& Rows(TestMasterServer& server) { return server.m_Tables["survival"]; }
    // A row id of -1 means no row. The id changes once the master server's answer has arrived, so
    // true means the round trip is complete.
    bool Registered()
    {
        return m_Harness.Pump([&] { return m_Master->GetRowID() != -1; });
    }
    // The packet only points at the bytes: the vector must outlive it and must not be resized
    // meanwhile. Despite the name, the sender can be a stranger.
    NetKit::Packet FromMaster(std::vector<uint8_t>& bytes, const NetKit::SystemAddress& sender)
    {
        NetKit::Packet packet;
        packet.systemAddress = sender;
        packet.length = static_cast<uint32_t>(bytes.size());
        packet.bitSize = packet.length * 8;
        packet.data = bytes.data();
        return packet;
    }

    NetworkLogCapture m_Log;
    NetworkHarness m_Harness;
    TestMasterServer m_Stub;
    TestMasterServer m_Other;
    // Made by m_Harness, so it must stay declared after it.
    NetworkManager& m_Server = m_Harness.MakeManager();
    MasterServerInterface* m_Master = nullptr;
    Object* m_PreviousNetwork = nullptr;
    Object* m_PreviousMaster = nullptr;
};

TEST_F(NetworkMasterServer, RegisterListAndUnregister)
{
    ASSERT_EQ(m_Server.InitializeServer(4, 0, false), 0);
    m_Master->RegisterHost("survival", "Camp", "by the lake");
    ASSERT_TRUE(Registered());
    EXPECT_TRUE(Recorded("OnMasterServerEvent 3"));
    ASSERT_EQ(Rows(m_Stub).size(), 1u);
    const std::vector<NetKit::CellUpdate>& cells = Rows(m_Stub)[0].cells;
    ASSERT_EQ(cells.size(), 8u);
    const char* names[] = {"NAT",  "Game name", "Connected players", "Player limit", "Password protected", "IP address",
                           "Port", "Comment"};
    // The order counts as well as the names: tests below build and read rows by index, with 1 the
    // game name, 5 the addresses, 6 the port and 7 the comment.
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(cells[i].columnName, names[i]);
    // Nobody has joined, so the one player is the server itself. It also counts in the limit: 4
    // connections make 5 players.
    EXPECT_EQ(cells[2].cell.number, 1);
    EXPECT_EQ(cells[3].cell.number, 5);
    // Two addresses in slots of 16 bytes each.
    EXPECT_EQ(cells[5].cell.binary.size(), 32u);
    EXPECT_EQ(cells[6].cell.number, m_Server.GetPort());

    m_Master->RequestHostList("survival");
    ASSERT_TRUE(m_Harness.Pump([&] { return Recorded("OnMasterServerEvent 4"); }));
    const std::vector<HostEntry> hosts = m_Master->PollHostList();
    ASSERT_EQ(hosts.size(), 1u);
    EXPECT_EQ(hosts[0].gameType, "survival");
    EXPECT_EQ(hosts[0].gameName, "Camp");
    EXPECT_EQ(hosts[0].comment, "by the lake");
    EXPECT_EQ(hosts[0].connectedPlayers, 1);
    EXPECT_EQ(hosts[0].playerLimit, 5);
    EXPECT_EQ(hosts[0].port, m_Server.GetPort());
    EXPECT_EQ(hosts[0].IP, g_Addresses);
    // The GUID is in none of the eight columns; a row carries it beside its cells.
    EXPECT_EQ(hosts[0].guid, m_Server.GetPeer().GetMyGUID().ToString());
    EXPECT_FALSE(hosts[0].passwordProtected);

    m_Master->UnregisterHost();
    ASSERT_TRUE(m_Harness.Pump([&] { return Rows(m_Stub).empty(); }));
    EXPECT_EQ(m_Master->GetRowID(), -1);
}

TEST_F(NetworkMasterServer, UpdatesGoOutOnlyWhenSomethingChanged)
{
    // No server is running yet, so this call is refused with an event and an error, and nothing is
    // registered.
    m_Master->RegisterHost("survival", "Camp", "");
    EXPECT_TRUE(Recorded("OnMasterServerEvent 2"));
    EXPECT_EQ(Logged("It's not possible to register a host until it is running."), 1);

    ASSERT_EQ(m_Server.InitializeServer(4, 0, false), 0);
    m_Master->RegisterHost("survival", "Camp", "");
    ASSERT_TRUE(Registered());
    // Twice within 2 seconds sends once.
    g_MasterClock += 1;
    m_Master->RegisterHost("survival", "Camp", "");
    m_Harness.PumpFrames(20);
    // The one update is the first registration itself.
    EXPECT_EQ(m_Stub.m_Updates, 1);

    // Nothing changed: no update, however long it has been.
    g_MasterClock += 30;
    m_Harness.PumpFrames(20);
    EXPECT_EQ(m_Stub.m_Updates, 1);

    // A changed address goes out once, with the row id.
    g_Addresses = {"10.1.2.9"};
    // RegisterHost is not called again: the interface has to notice the new address by itself
    // while it is pumped.
    g_MasterClock += 30;
    ASSERT_TRUE(m_Harness.Pump([&] { return m_Stub.m_Updates == 2; }));
    m_Harness.PumpFrames(20);
    EXPECT_EQ(m_Stub.m_Updates, 2);
    // The update changed the existing row instead of adding one, and its single address now takes
    // 16 bytes.
    ASSERT_EQ(Rows(m_Stub).size(), 1u);
    EXPECT_EQ(Rows(m_Stub)[0].cells[5].cell.binary.size(), 16u);
}

TEST_F(NetworkMasterServer, ARedirectMovesRegistrationAndQueriesToTheNewServer)
{
    ASSERT_EQ(m_Server.InitializeServer(4, 0, false), 0);
    m_Master->RegisterHost("survival", "Camp", "");
    ASSERT_TRUE(Registered());
    NetKit::BitStream redirect;
    // A redirect is its message byte followed by two addresses, one for the master server and one
    // for the facilitator. Here both name the second server.
    redirect.WriteU8(kMasterServerRedirectMessage);
    WriteInvertedAddress(redirect, m_Other.Address());
    WriteInvertedAddress(redirect, m_Other.Address());
    std::vector<uint8_t> bytes(redirect.GetData(), redirect.GetData() + redirect.GetNumberOfBytesUsed());
    // Goes over the host's own connection, because a redirect from any other sender is dropped.
    ASSERT_TRUE(m_Stub.SendTo(m_Stub.m_Connected.at(0), bytes));
    // The host registers with the new server without a second RegisterHost call.
    ASSERT_TRUE(m_Harness.Pump([&] { return Rows(m_Other).size() == 1; }));
    EXPECT_EQ(m_Master->GetMasterServerAddress(), m_Other.Address());

    m_Master->RequestHostList("survival");
    ASSERT_TRUE(m_Harness.Pump([&] { return m_Other.m_Queries == 1; }));
    EXPECT_EQ(m_Stub.m_Queries, 0);
}

TEST_F(NetworkMasterServer, ARedirectToNoServersAddressIsRefused)
{
    ASSERT_EQ(m_Server.InitializeServer(4, 0, false), 0);
    m_Master->RegisterHost("survival", "Camp", "");
    ASSERT_TRUE(Registered());
    // Both addresses are remembered, because a redirect with one bad address must change neither
    // of them.
    const NetKit::SystemAddress master = m_Master->GetMasterServerAddress();
    const NetKit::SystemAddress facilitator = m_Server.GetFacilitatorAddress();
    const auto address = [](uint32_t binary, uint16_t port)
    {
        NetKit::SystemAddress made;
        made.binaryAddress = binary;
        made.port = port;
        return made;
    };
    // Broadcast, unspecified, port 0; for either of the two.
    const NetKit::SystemAddress good = m_Other.Address();
    // Each pair has one bad address, in either place, so applying just the good half would show. 0
    // and 0xFFFFFFFF read the same in both byte orders and need no conversion.
    const std::pair<NetKit::SystemAddress, NetKit::SystemAddress> cases[] = {
        {address(0xFFFFFFFFu, 0), good},        {address(0xFFFFFFFFu, good.port), good}, {address(0, good.port), good},
        {address(good.binaryAddress, 0), good}, {good, address(0xFFFFFFFFu, 0)},         {good, address(0, 51005)},
    };
    for (const auto& c : cases)
    {
        // Cleared each round, so that the single refusal waited for below belongs to this
        // redirect.
        m_Log.Clear();
        NetKit::BitStream redirect;
        redirect.WriteU8(kMasterServerRedirectMessage);
        WriteInvertedAddress(redirect, c.first);
        WriteInvertedAddress(redirect, c.second);
        std::vector<uint8_t> bytes(redirect.GetData(), redirect.GetData() + redirect.GetNumberOfBytesUsed());
        ASSERT_TRUE(m_Stub.SendTo(m_Stub.m_Connected.at(0), bytes));
        ASSERT_TRUE(m_Harness.Pump([&] { return Logged("Refused a redirect from") == 1; }))
            << c.first.ToString() << " " << c.second.ToString();
        EXPECT_EQ(m_Master->GetMasterServerAddress(), master);
        EXPECT_EQ(m_Server.GetFacilitatorAddress(), facilitator);
    }
    // Still registered with the first master server.
    EXPECT_EQ(m_Stub.m_Connected.size(), 1u);
    EXPECT_TRUE(Rows(m_Other).empty());
}

TEST_F(NetworkMasterServer, AHostRegistersAgainAfterItsConnectionWasLost)
{
    ASSERT_EQ(m_Server.InitializeServer(4, 0, false), 0);
    // The host gets no notice of the closed connection and finds out by timeout, so a short one
    // keeps the wait short.
    m_Server.GetPeer().SetTimeoutTime(300);
    m_Server.SetDebugLevel(1);
    m_Master->RegisterHost("survival", "Camp", "");
    ASSERT_TRUE(Registered());
    // The master server drops the host without a word: the host hears 20.
    m_Stub.Peer().CloseConnection(m_Stub.m_Connected.at(0), false);
    // Without this the old row would satisfy the wait below at once; now only a new registration
    // can.
    Rows(m_Stub).clear();
    ASSERT_TRUE(m_Harness.Pump([&] { return Rows(m_Stub).size() == 1; }));
    EXPECT_EQ(Logged("Lost connection to master server, reconnecting and resending host info"), 1);
}

TEST_F(NetworkMasterServer, MessagesFromOthersAndOversizedMessagesAreRefused)
{
    // Only a query is made, so the master server is known while no host is registered. The row id
    // stays -1, and a forged id that was accepted would show.
    m_Master->RequestHostList("survival");
    ASSERT_TRUE(m_Harness.Pump([&] { return Recorded("OnMasterServerEvent 4"); }));
    const NetKit::SystemAddress master = m_Master->GetMasterServerAddress();
    NetKit::SystemAddress stranger = master;
    // Same machine, next port: the sender check has to compare the port too.
    stranger.port = static_cast<unsigned short>(master.port + 1);

    NetKit::BitStream redirect;
    redirect.WriteU8(kMasterServerRedirectMessage);
    WriteInvertedAddress(redirect, stranger);
    WriteInvertedAddress(redirect, stranger);
    std::vector<uint8_t> forgedRedirect(redirect.GetData(), redirect.GetData() + redirect.GetNumberOfBytesUsed());
    // The id follows the message byte as four bytes, highest first, so this one would be 9.
    std::vector<uint8_t> forgedRowID = {kMasterServerRowIDMessage, 0, 0, 0, 9};
    // A well-formed reply, so only its sender can be the reason to drop it.
    std::vector<uint8_t> forgedList = m_Stub.HostListReply("survival");
    // Announces 9 characters, but only 2 follow.
    std::vector<uint8_t> oversizedText = {kMasterServerTextMessage, 0, 0, 0, 9, 'h', 'i'};
    std::vector<uint8_t> shortRowID = {kMasterServerRowIDMessage, 0, 0};
    // Each message is wrong in one way: the first three are well formed but come from the
    // stranger, the last two come from the master server but are malformed.
    const struct
    {
        const char* name;
        std::vector<uint8_t>* bytes;
        bool fromMaster;
        const char* line;
    } cases[] = {
        {"forged redirect", &forgedRedirect, false, "Dropped master-server message 201 from"},
        {"forged row id", &forgedRowID, false, "Dropped master-server message 200 from"},
        {"forged host list", &forgedList, false, "Dropped master-server message 78 from"},
        {"oversized text", &oversizedText, true, "Dropped a malformed text message from"},
        {"short row id", &shortRowID, true, "Dropped a malformed row identifier from"},
    };
    for (const auto& c : cases)
    {
        m_Log.Clear();
        g_MasterEvents.clear();
        NetKit::Packet packet = FromMaster(*c.bytes, c.fromMaster ? master : stranger);
        m_Master->HandleMasterServerPacket(packet);
        EXPECT_EQ(Logged(c.line), 1) << c.name;
        // One line in all, so the message was dropped and nothing else was reported about it.
        EXPECT_EQ(m_Log.Lines().size(), 1u) << c.name;
        EXPECT_TRUE(g_MasterEvents.empty()) << c.name;
        EXPECT_EQ(m_Master->GetMasterServerAddress(), master) << c.name;
        EXPECT_EQ(m_Master->GetRowID(), -1) << c.name;
    }
    // The same message with a length that fits, 2, gets through, so it was the length that had the
    // earlier one dropped.
    std::vector<uint8_t> text = {kMasterServerTextMessage, 0, 0, 0, 2, 'h', 'i'};
    NetKit::Packet packet = FromMaster(text, master);
    m_Master->HandleMasterServerPacket(packet);
    EXPECT_EQ(Logged("Message from master server: hi"), 1);
}

TEST_F(NetworkMasterServer, MalformedRowsAreSkippedAndTheListStillArrives)
{
    m_Master->RequestHostList("survival");
    ASSERT_TRUE(m_Harness.Pump([&] { return Recorded("OnMasterServerEvent 4"); }));
    const NetKit::SystemAddress master = m_Master->GetMasterServerAddress();

    // Builds a row that is valid by default; each argument can spoil one thing, so a rejected row
    // has a single cause.
    const auto row = [](const std::vector<uint8_t>& ip, bool withGUID, bool withName, double port)
    {
        std::vector<NetKit::CellUpdate> cells(8);
        for (NetKit::CellUpdate& cell : cells)
            cell.cell.isEmpty = false;
        cells[1].cell.text = "Camp";
        // The text stays in place and only the flag says the cell is empty, so the flag has to be
        // honoured.
        cells[1].cell.isEmpty = !withName;
        cells[5].cell.binary = ip;
        cells[6].cell.number = port;
        TestMasterServer::Row out;
        out.id = 1;
        // All bits set is the GUID of nobody.
        out.guid.g = withGUID ? 77 : ~0ull;
        out.cells = cells;
        return out;
    };
    // Two slots of 16 bytes. The first text has 8 characters, so the zeros after it end it.
    std::vector<uint8_t> twoSlots(32, 0);
    std::memcpy(twoSlots.data(), "10.0.0.7", 8);
    // A slot of 16 characters without its zero byte is read inside the slot.
    std::memcpy(twoSlots.data() + 16, "1234567890123456", 16);
    // Twenty bytes do not divide into slots of 16. The row is kept, but without addresses.
    const std::vector<uint8_t> twentyBytes(20, '1');
    // The first two rows survive. The other four lack the name, the port, the addresses and the
    // GUID in turn, and the distinct ports tell the rows apart.
    Rows(m_Stub) = {row(twoSlots, true, true, 25000),  row(twentyBytes, true, true, 25001),
                    row(twoSlots, true, false, 25002), row(twoSlots, true, true, 0),
                    row({}, true, true, 25003),        row(twoSlots, false, true, 25004)};
    Rows(m_Stub)[0].cells[7].cell.text = "by the lake";
    std::vector<uint8_t> reply = m_Stub.HostListReply("survival");
    NetKit::Packet packet = FromMaster(reply, master);
    // The first query already recorded event 4, which would otherwise satisfy the check at the end
    // of this part.
    g_MasterEvents.clear();
    m_Master->HandleMasterServerPacket(packet);
    const std::vector<HostEntry> hosts = m_Master->PollHostList();
    ASSERT_EQ(hosts.size(), 2u);
    EXPECT_EQ(hosts[0].IP, (std::vector<std::string>{"10.0.0.7", "1234567890123456"}));
    EXPECT_EQ(hosts[0].comment, "by the lake");
    EXPECT_TRUE(hosts[1].IP.empty());
    EXPECT_EQ(Logged("Malformed data inside IP information packet. Size was 20.000000"), 1);
    // Port 25001 shows that the second host is the row with the twenty bytes.
    EXPECT_EQ(hosts[1].port, 25001);
    // No name, port 0, no IP bytes, no GUID.
    EXPECT_EQ(Logged("Received malformed data in the host list from the master server"), 4);
    EXPECT_TRUE(Recorded("OnMasterServerEvent 4"));

    // A later list replaces the last whole: nothing of a longer earlier entry
    // (its second address, its comment) is left behind.
    std::vector<uint8_t> oneSlot(16, 0);
    std::memcpy(oneSlot.data(), "10.0.0.9", 8);
    TestMasterServer::Row later = row(oneSlot, true, true, 26000);
    // With its comment cell empty, the new entry has to end with no comment instead of keeping "by
    // the lake".
    later.cells[7].cell.isEmpty = true;
    Rows(m_Stub) = {later};
    std::vector<uint8_t> laterReply = m_Stub.HostListReply("survival");
    packet = FromMaster(laterReply, master);
    m_Master->HandleMasterServerPacket(packet);
    const std::vector<HostEntry> replaced = m_Master->PollHostList();
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_EQ(replaced[0].IP, std::vector<std::string>{"10.0.0.9"});
    EXPECT_EQ(replaced[0].comment, "");
    EXPECT_EQ(replaced[0].port, 26000);

    // A table that cannot be read: an empty list, still announced.
    std::vector<uint8_t> broken(reply.begin(), reply.begin() + 10);
    packet = FromMaster(broken, master);
    // Cleared again, so that the event checked below comes from the broken list.
    g_MasterEvents.clear();
    m_Master->HandleMasterServerPacket(packet);
    // The entry with port 26000 is gone too: an unreadable reply empties the list instead of
    // leaving the last one standing.
    EXPECT_TRUE(m_Master->PollHostList().empty());
    EXPECT_TRUE(Recorded("OnMasterServerEvent 4"));
}
}  // namespace
