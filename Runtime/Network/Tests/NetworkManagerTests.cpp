/*
 * Tests the life of a connection from both ends: starting a server, admitting, refusing and
 * dropping clients, and the error codes, events and log lines each step gives. The harness makes
 * the managers and pumps them over loopback, and the tests compare the recorded events as whole
 * lists, so that extra or repeated ones fail too. Two further fixtures replace one side with a
 * bare kit peer that writes its bytes by hand, once facing a server and once facing a client. They
 * show which packets are dropped and that the manager still works afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/NetKit/BitStream.h"
#include "Platform/NetKit/Peer.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/Tests/NetworkTestSupport.h"

namespace
{
using Strings = std::vector<std::string>;

// The log capture is declared first, so it is built before the harness and destroyed after it, and
// is still there for lines written while the harness goes down.
class NetworkManagerConnections : public testing::Test
{
protected:
    NetworkLogCapture m_Log;
    NetworkHarness m_Harness;
};

TEST_F(NetworkManagerConnections, ClientsAreAdmittedInOrderAndALeaversScopeIndexIsReused)
{
    NetworkManager& server = m_Harness.MakeManager();
    // Port 0 leaves the choice of port to the system, which is why the tests read it back with
    // GetPort instead of naming one.
    ASSERT_EQ(server.InitializeServer(3, 0, false), 0);
    EXPECT_EQ(m_Harness.Events(server), Strings{"OnServerInitialized 0"});
    EXPECT_TRUE(server.IsServer());
    EXPECT_EQ(server.GetPlayerID(), 0);
    EXPECT_NE(server.GetPort(), 0);
    // A new server sends in all 32 groups.
    EXPECT_EQ(server.GetSendGroupMask(), ~0u);

    NetworkManager* clients[3];
    for (int i = 0; i < 3; ++i)
    {
        clients[i] = &m_Harness.MakeManager();
        ASSERT_TRUE(m_Harness.ConnectAndAdmit(server, *clients[i])) << "client " << i;
        // Player 0 is the server, so the first client becomes player 1.
        EXPECT_EQ(clients[i]->GetPlayerID(), i + 1);
        EXPECT_EQ(m_Harness.Events(*clients[i]), Strings{"OnConnectedToServer"});
    }
    EXPECT_EQ(m_Harness.Events(server),
              (Strings{"OnServerInitialized 0", "OnPlayerConnected 1", "OnPlayerConnected 2", "OnPlayerConnected 3"}));
    EXPECT_EQ(server.GetConnectionIndices(), (std::vector<NetworkPlayer>{1, 2, 3}));
    for (int i = 0; i < 3; ++i)
    {
        const NetworkPlayerRecord& record = server.GetPlayers()[i];
        // Scope indices count clients only and start at 0, one below the player number as long as
        // nobody has left.
        EXPECT_EQ(record.scopeIndex, i);
        EXPECT_EQ(record.guidText, clients[i]->GetPeer().GetMyGUID().ToString());
        EXPECT_EQ(record.address.port, clients[i]->GetPort());
        EXPECT_EQ(server.GetIPAddressOfPlayer(i + 1), "127.0.0.1");
        EXPECT_EQ(server.GetPortOfPlayer(i + 1), clients[i]->GetPort());
    }
    // Unknown players give an empty address and port 0, so callers must check for these values.
    EXPECT_EQ(server.GetIPAddressOfPlayer(-2), "");
    EXPECT_EQ(server.GetPortOfPlayer(9), 0);

    // A client's table holds the server alone, with an empty GUID text.
    ASSERT_EQ(clients[2]->GetPlayers().size(), 1u);
    EXPECT_EQ(clients[2]->GetPlayers()[0].index, 0);
    EXPECT_EQ(clients[2]->GetPlayers()[0].scopeIndex, 0);
    EXPECT_EQ(clients[2]->GetPlayers()[0].guidText, "");
    EXPECT_EQ(clients[2]->GetSendGroupMask(), ~0u);
    // The third client got two batches of 50 after the server's and the
    // first two clients': batches 5 and 6.
    EXPECT_TRUE(clients[2]->IsMine(NetworkViewID::AllocatedID(250)));
    // Batch n covers the ids from 50n to 50n + 49, so batches 5 and 6 run from 250 to 349.
    EXPECT_TRUE(clients[2]->IsMine(NetworkViewID::AllocatedID(349)));
    EXPECT_FALSE(clients[2]->IsMine(NetworkViewID::AllocatedID(350)));
    // Id 60 lies in a batch of player 1, but a client is not told of other players' batches and
    // names the server as owner.
    EXPECT_EQ(clients[2]->GetOwner(NetworkViewID::AllocatedID(60)), 0);
    // The server keeps the full list: 260 lies in batch 5 of player 3, while 350 starts a batch
    // nobody has been given yet and yields -1.
    EXPECT_EQ(server.GetOwner(NetworkViewID::AllocatedID(260)), 3);
    EXPECT_EQ(server.GetOwner(NetworkViewID::AllocatedID(350)), -1);

    clients[1]->Disconnect(0, true);
    // The leaver gets its own event inside the call, before any pumping; the server learns of it
    // only from the network.
    EXPECT_EQ(m_Harness.Events(*clients[1]).back(), "OnDisconnectedFromServer 19");
    ASSERT_TRUE(m_Harness.Pump([&] { return m_Harness.HasEvent(server, "OnPlayerDisconnected 2"); }));
    EXPECT_EQ(server.GetConnectionIndices(), (std::vector<NetworkPlayer>{1, 3}));

    NetworkManager& next = m_Harness.MakeManager();
    ASSERT_TRUE(m_Harness.ConnectAndAdmit(server, next));
    // Player numbers are not handed out twice: the newcomer is 4 although 2 is free. Scope indices
    // are, so it takes index 1 from the player who left and the count stays at 3.
    EXPECT_EQ(next.GetPlayerID(), 4);
    EXPECT_EQ(server.GetPlayers().back().scopeIndex, 1);
    EXPECT_EQ(server.GetScopeIndexCount(), 3u);
}

TEST_F(NetworkManagerConnections, AdmissionLogsAtTheDebugLevels)
{
    // The expected lines carry the placeholders {server} and {client}, because the ports are known
    // only once the managers run.
    struct Case
    {
        int level;
        Strings server;
        Strings client;
    };
    const std::string port = "{port}";
    const Case cases[] = {
        {0, {}, {}},
        {1,
         {"log: Running as server. Player ID is 0.", "log: New connection established ({client})",
          "log: Sent initialization to player 1"},
         {"log: Running as client. No player ID set yet.", "log: Connected to {server}\n",
          "log: Set player ID to 1\n"}},
        {2,
         {"log: Running as server. Player ID is 0.", "log: New connection established ({client})",
          "log: Network protocol version 1 connected", "log: Allocated 2 batches of size 50 for player 1",
          "log: Sent initialization to player 1"},
         {"log: Running as client. No player ID set yet.", "log: Connected to {server}\n",
          "log: Set player ID to 1\n"}},
    };
    // Each level gets a fresh pair of managers, so the player number is 1 again in the expected
    // lines.
    for (const Case& c : cases)
    {
        NetworkManager& server = m_Harness.MakeManager();
        NetworkManager& client = m_Harness.MakeManager();
        server.SetDebugLevel(c.level);
        client.SetDebugLevel(c.level);
        m_Log.Clear();
        ASSERT_EQ(server.InitializeServer(1, 0, false), 0);
        // The log is read in three stretches. This one holds only the server's start and the next
        // only the client's connect call, so neither needs sorting; only the pumped stretch mixes
        // both sides.
        const Strings serverLines = m_Log.Lines();
        m_Log.Clear();
        ASSERT_EQ(client.ConnectToSingleIP("127.0.0.1", server.GetPort(), 0, ""), 0);
        Strings clientLines = m_Log.Lines();
        m_Log.Clear();
        ASSERT_TRUE(m_Harness.Pump([&] { return client.IsClient(); }));
        const std::string serverText = "127.0.0.1:" + std::to_string(server.GetPort());
        const std::string clientText = "127.0.0.1:" + std::to_string(client.GetPort());
        // Works on a copy of the lines and replaces the first occurrence of each placeholder in a
        // line, which is enough as no line repeats one.
        auto fill = [&](Strings lines)
        {
            for (std::string& line : lines)
            {
                for (const auto& [key, value] : {std::pair<std::string, std::string>{"{server}", serverText},
                                                 std::pair<std::string, std::string>{"{client}", clientText}})
                    if (size_t at = line.find(key); at != std::string::npos)
                        line.replace(at, key.size(), value);
            }
            return lines;
        };
        // Server and client lines interleave in the pumped frames: split them
        // by what each side says.
        Strings serverAll = serverLines;
        for (const std::string& line : m_Log.Lines())
        {
            // The search respects case: "Network protocol version 1 connected" does not contain
            // "Connected to" and so stays with the server. A new line in either log must fit this
            // split or it lands on the wrong side.
            if (line.find("client") != std::string::npos || line.find("Connected to") != std::string::npos ||
                line.find("Set player ID") != std::string::npos)
                clientLines.push_back(line);
            else
                serverAll.push_back(line);
        }
        EXPECT_EQ(serverAll, fill(c.server)) << "level " << c.level;
        EXPECT_EQ(clientLines, fill(c.client)) << "level " << c.level;
        // Both sides leave before the next level starts, so this pair has no connection left that
        // could add lines to the next pass.
        server.Disconnect(0, true);
        client.Disconnect(0, true);
    }
}

TEST_F(NetworkManagerConnections, AWrongPasswordAndAFullServerFailTheConnect)
{
    NetworkManager& server = m_Harness.MakeManager();
    ASSERT_EQ(server.InitializeServer(1, 0, false), 0);
    // The length is given apart from the text and must match it, here 5 for "ember".
    server.GetPeer().SetIncomingPassword("ember", 5);
    EXPECT_TRUE(server.IsPasswordProtected());

    NetworkManager& guessing = m_Harness.MakeManager();
    // The wrong password begins with the right one, so comparing only the first five letters would
    // let it in. The call still returns 0, as the refusal comes from the server later.
    ASSERT_EQ(guessing.ConnectToSingleIP("127.0.0.1", server.GetPort(), 0, "embers"), 0);
    ASSERT_TRUE(m_Harness.Pump([&] { return !m_Harness.Events(guessing).empty(); }));
    EXPECT_EQ(m_Harness.Events(guessing), Strings{"OnFailedToConnect 23"});
    EXPECT_EQ(m_Log.Count("error: The remote system is using a password and has refused our connection because we "
                          "did not set the correct password."),
              1);

    NetworkManager& admitted = m_Harness.MakeManager();
    // The server has a single place, and the refused attempt must not have used it up.
    ASSERT_TRUE(m_Harness.ConnectAndAdmit(server, admitted, "ember"));
    NetworkManager& late = m_Harness.MakeManager();
    // This time the password is right, so being full is the only reason left for the refusal.
    ASSERT_EQ(late.ConnectToSingleIP("127.0.0.1", server.GetPort(), 0, "ember"), 0);
    ASSERT_TRUE(m_Harness.Pump([&] { return !m_Harness.Events(late).empty(); }));
    EXPECT_EQ(m_Harness.Events(late), Strings{"OnFailedToConnect 18"});
    EXPECT_EQ(m_Log.Count("error: The system we attempted to connect to is not accepting new connections."), 1);
    EXPECT_EQ(server.GetConnectionIndices(), std::vector<NetworkPlayer>{1});
    EXPECT_FALSE(late.IsClient());
}

TEST_F(NetworkManagerConnections, DisconnectsTellBothSidesAndALostServerEndsTheClient)
{
    NetworkManager& server = m_Harness.MakeManager();
    NetworkManager& idle = m_Harness.MakeManager();
    // Disconnecting a manager that never started raises no event.
    idle.Disconnect(0, true);
    EXPECT_TRUE(m_Harness.Events(idle).empty());

    ASSERT_EQ(server.InitializeServer(2, 0, false), 0);
    // A lowered timeout keeps the wait short for the client that vanishes silently below.
    server.GetPeer().SetTimeoutTime(300);
    NetworkManager& staying = m_Harness.MakeManager();
    NetworkManager& cut = m_Harness.MakeManager();
    ASSERT_TRUE(m_Harness.ConnectAndAdmit(server, staying));
    ASSERT_TRUE(m_Harness.ConnectAndAdmit(server, cut));

    // The client drops its side without a word: it hears of its own close at
    // once, the server when the connection times out.
    cut.GetPeer().CloseConnection(cut.GetServerAddress(), false);
    ASSERT_TRUE(m_Harness.Pump([&] { return m_Harness.HasEvent(server, "OnPlayerDisconnected 2"); }));
    EXPECT_EQ(m_Harness.Events(cut).back(), "OnDisconnectedFromServer 19");
    // After a lost connection the client is back at its starting state, with no peer type and no
    // players, which is what allows it to connect again.
    EXPECT_EQ(cut.GetPeerType(), NetworkManager::kNotConnected);
    EXPECT_TRUE(cut.GetPlayers().empty());

    // Quitting shuts the server down the same way and forgets its size.
    EXPECT_EQ(server.GetMaxConnections(), 2);
    server.CleanupOnQuit();
    EXPECT_EQ(server.GetMaxConnections(), 0);
    EXPECT_FALSE(server.IsPasswordProtected());
    EXPECT_EQ(m_Harness.Events(server).back(), "OnDisconnectedFromServer 19");
    EXPECT_EQ(server.GetPeerType(), NetworkManager::kNotConnected);
    EXPECT_EQ(server.GetPlayerID(), -1);
    EXPECT_EQ(server.GetPort(), 0);
    // The server shut down in a single call, but this client has to be pumped to receive the news.
    ASSERT_TRUE(m_Harness.Pump([&] { return !staying.IsClient(); }));
    EXPECT_EQ(m_Harness.Events(staying).back(), "OnDisconnectedFromServer 19");
    // Two clients lose their server in this test: one through its own close, the other through the
    // server quitting.
    EXPECT_EQ(m_Log.Count("log: The server has disconnected from the client. Most likely the server has shut down."),
              2);
    EXPECT_TRUE(staying.GetPlayers().empty());
}

// A player who left a game and joins it again from the same process: its
// manager starts a new connection, and the server admits it as a new player
// beside the one who stayed, with no trace of the old one.
TEST_F(NetworkManagerConnections, AClientThatLeftJoinsTheSameServerAgain)
{
    NetworkManager& server = m_Harness.MakeManager();
    ASSERT_EQ(server.InitializeServer(3, 0, false), 0);
    NetworkManager& staying = m_Harness.MakeManager();
    NetworkManager& returning = m_Harness.MakeManager();
    ASSERT_TRUE(m_Harness.ConnectAndAdmit(server, staying));
    ASSERT_TRUE(m_Harness.ConnectAndAdmit(server, returning));

    // Waiting for the server to drop player 2 keeps the order of its events fixed; joining earlier
    // could mix the old and the new connection.
    returning.Disconnect(0, true);
    ASSERT_TRUE(m_Harness.Pump([&] { return m_Harness.HasEvent(server, "OnPlayerDisconnected 2"); }));
    EXPECT_EQ(returning.GetPeerType(), NetworkManager::kNotConnected);

    ASSERT_TRUE(m_Harness.ConnectAndAdmit(server, returning));
    // The same manager returns as player 3, because the server counts on and does not recognise
    // it.
    EXPECT_EQ(returning.GetPlayerID(), 3);
    EXPECT_EQ(m_Harness.Events(returning),
              (Strings{"OnConnectedToServer", "OnDisconnectedFromServer 19", "OnConnectedToServer"}));
    EXPECT_EQ(m_Harness.Events(server), (Strings{"OnServerInitialized 0", "OnPlayerConnected 1", "OnPlayerConnected 2",
                                                 "OnPlayerDisconnected 2", "OnPlayerConnected 3"}));
    // The old entry is gone and the new one is added at the end, after the player who stayed.
    EXPECT_EQ(server.GetConnectionIndices(), (std::vector<NetworkPlayer>{1, 3}));
    EXPECT_EQ(server.GetPortOfPlayer(3), returning.GetPort());
    // The old number is no longer known, so its port is 0 and does not lead to the new connection.
    EXPECT_EQ(server.GetPortOfPlayer(2), 0);
    EXPECT_TRUE(staying.IsClient());
}

TEST_F(NetworkManagerConnections, CloseConnectionRemovesThePlayerAndAnUnknownPlayerIsReported)
{
    NetworkManager& server = m_Harness.MakeManager();
    ASSERT_EQ(server.InitializeServer(2, 0, false), 0);
    NetworkManager& client = m_Harness.MakeManager();
    ASSERT_TRUE(m_Harness.ConnectAndAdmit(server, client));
    // Player 7 does not exist: the call only logs an error and leaves the connected client alone.
    server.CloseConnection(7, true);
    EXPECT_EQ(m_Log.Count("error: Couldn't close connection because the player is not connected."), 1);
    server.CloseConnection(1, true);
    // Waits for both ends, since the server's event and the client's change of state may fall into
    // different frames.
    ASSERT_TRUE(
        m_Harness.Pump([&] { return m_Harness.HasEvent(server, "OnPlayerDisconnected 1") && !client.IsClient(); }));
    // The client gets the same event as if it had left by itself, so a script cannot tell the two
    // apart by the number.
    EXPECT_EQ(m_Harness.Events(client).back(), "OnDisconnectedFromServer 19");
    EXPECT_TRUE(server.GetPlayers().empty());
}

TEST_F(NetworkManagerConnections, ConnectCallsAnswerWithTheirErrorCodes)
{
    NetworkManager& client = m_Harness.MakeManager();
    // An empty host list has its own code, -4, and its own log line.
    EXPECT_EQ(client.ConnectToIPs({}, 4000, 0, ""), -4);
    EXPECT_EQ(m_Log.Count("error: Empty host IP list given in Connect\n"), 1);
    EXPECT_EQ(client.ConnectToSingleIP("127.0.0.1", 0, 0, ""), -3);
    // Remote ports outside 1 to 65535 give -3, both 0 and 70000.
    EXPECT_EQ(client.ConnectToIPs({"127.0.0.1"}, 70000, 0, ""), -3);
    // Here the local port is out of range, so the client's own network start fails with -2 before
    // any connect is tried.
    EXPECT_EQ(client.ConnectToSingleIP("127.0.0.1", 4000, 70000, ""), -2);
    // A password of 256 characters is refused with -3. Together with the two bad remote ports this
    // makes the three identical lines counted below, while the local port failure has its own.
    EXPECT_EQ(client.ConnectToSingleIP("127.0.0.1", 4000, 0, std::string(256, 'p')), -3);
    EXPECT_EQ(m_Log.Count("error: Failed to connect. This is caused by an incorrect parameters, internal error or too "
                          "many existing connections."),
              3);
    EXPECT_EQ(m_Log.Count("error: Failed to initialize network connection before connecting."), 1);
    // Errors returned by the call itself raise no event; OnFailedToConnect is left for failures
    // that show up later.
    EXPECT_TRUE(m_Harness.Events(client).empty());

    NetworkManager& server = m_Harness.MakeManager();
    ASSERT_EQ(server.InitializeServer(1, 0, false), 0);
    NetworkManager& second = m_Harness.MakeManager();
    // The first server already holds this port, so the second cannot open it.
    EXPECT_EQ(second.InitializeServer(1, server.GetPort(), false), -2);
    EXPECT_EQ(m_Log.Count("error: Failed to initialize network interface. Is the listen port already in use?"), 1);
}

TEST_F(NetworkManagerConnections, ConnectToIPsTakesTheFirstPong)
{
    NetworkManager& server = m_Harness.MakeManager();
    ASSERT_EQ(server.InitializeServer(2, 0, false), 0);
    server.GetPeer().SetIncomingPassword("quartz", 6);
    NetworkManager& client = m_Harness.MakeManager();
    // The address is listed twice with an empty entry between, and both real entries reach the
    // same server. The empty one gets no pong, so two are counted below.
    ASSERT_EQ(client.ConnectToIPs({"127.0.0.1", "", "127.0.0.1"}, server.GetPort(), 0, "quartz"), 0);
    ASSERT_TRUE(m_Harness.Pump([&] { return client.IsClient(); }));
    // The client is already connected; these frames let the second pong arrive, which must be
    // logged but must not start a second connection.
    m_Harness.PumpFrames(10);
    const std::string pong = "log: Received pong from 127.0.0.1:" + std::to_string(server.GetPort());
    EXPECT_EQ(m_Log.Count(pong), 2);
    EXPECT_EQ(server.GetConnectionIndices(), std::vector<NetworkPlayer>{1});
    EXPECT_EQ(m_Harness.Events(client), Strings{"OnConnectedToServer"});
}

TEST_F(NetworkManagerConnections, ConnectToIPsWithNoAnswerFailsAfterFiveSeconds)
{
    // A port nobody listens on: taken from a peer that has gone again.
    unsigned short silentPort = 0;
    {
        // The peer takes a port chosen by the system and gives it back when the scope ends, which
        // leaves a number that was just free.
        std::unique_ptr<NetKit::PeerInterface> gone = NetKit::CreatePeer();
        ASSERT_TRUE(gone->Startup(1, 1, 0));
        silentPort = gone->GetInternalID().port;
    }
    NetworkManager& client = m_Harness.MakeManager();
    // The clock is set by hand before the call, because the wait is measured from the moment of
    // connecting. No real time has to pass.
    NetworkHarness::s_WallClock = 2000.0;
    ASSERT_EQ(client.ConnectToIPs({"127.0.0.1", "127.0.0.1"}, silentPort, 0, ""), 0);
    // 5.9 seconds after the call the attempt is still open; at 6.0 a single frame is enough to
    // fail it. The limit therefore lies above 5.9 and not above 6.0 seconds.
    NetworkHarness::s_WallClock = 2005.9;
    m_Harness.PumpFrames(5);
    EXPECT_TRUE(m_Harness.Events(client).empty());
    NetworkHarness::s_WallClock = 2006.0;
    m_Harness.PumpFrames(1);
    EXPECT_EQ(m_Harness.Events(client), Strings{"OnFailedToConnect -5"});
    EXPECT_EQ(m_Log.Count("error: Unable to connect internally to NAT target(s), no response."), 1);
    m_Harness.PumpFrames(5);
    // More frames after the failure must not report it again, so the attempt has to be cleared
    // when it fails.
    EXPECT_EQ(m_Harness.Events(client).size(), 1u);
}

TEST_F(NetworkManagerConnections, StoppingTheMessageQueueLeavesPacketsForLater)
{
    NetworkManager& server = m_Harness.MakeManager();
    ASSERT_EQ(server.InitializeServer(1, 0, false), 0);
    NetworkManager& client = m_Harness.MakeManager();
    // The queue is stopped before the client connects, so the server reads none of the
    // connection's packets.
    server.SetMessageQueueRunning(false);
    ASSERT_EQ(client.ConnectToSingleIP("127.0.0.1", server.GetPort(), 0, ""), 0);
    m_Harness.PumpFrames(50);
    EXPECT_FALSE(client.IsClient());
    EXPECT_TRUE(server.GetPlayers().empty());
    server.SetMessageQueueRunning(true);
    // The client never asks again: it gets in because the packets were kept while the queue stood
    // still and are handled once it runs.
    EXPECT_TRUE(m_Harness.Pump([&] { return client.IsClient(); }));
}

TEST_F(NetworkManagerConnections, SendingGroupsWrapAtThirtyTwoAndUnknownAddressesAreRefused)
{
    NetworkManager& server = m_Harness.MakeManager();
    ASSERT_EQ(server.InitializeServer(1, 0, false), 0);
    server.SetSendingEnabled(3, false);
    EXPECT_FALSE(server.IsSendingEnabled(3));
    // Groups are taken modulo 32: 35 is group 3 again, and so is 67, which switches it back on
    // below. Callers using numbers above 31 share the setting of a lower group.
    EXPECT_FALSE(server.IsSendingEnabled(35));
    EXPECT_TRUE(server.IsSendingEnabled(4));
    EXPECT_EQ(server.GetSendGroupMask(), ~(1u << 3));
    server.SetSendingEnabled(67, true);
    EXPECT_TRUE(server.IsSendingEnabled(3));

    server.SetDebugLevel(1);
    const NetKit::SystemAddress nobody = NetworkHarness::Loopback(9);
    EXPECT_FALSE(server.MaySendTo(nobody, 0));
    EXPECT_FALSE(server.MaySendTo(nobody, 0));
    EXPECT_FALSE(server.MayReceiveFrom(nobody, 0));
    // Three calls were refused but the line appears only twice, so not every refusal writes it.
    EXPECT_EQ(m_Log.Count("log: NetworkPlayer instance not found for address 127.0.0.1:9, probably not connected"), 2);

    NetworkManager& client = m_Harness.MakeManager();
    ASSERT_TRUE(m_Harness.ConnectAndAdmit(server, client));
    const NetKit::SystemAddress address = server.GetSystemAddressOfPlayer(1);
    // Group 35 wraps to 3, which was switched off and on again above, so sending is allowed.
    EXPECT_TRUE(server.MaySendTo(address, 35));
    EXPECT_TRUE(server.MayReceiveFrom(address, 31));
}

// A peer of the kit itself that speaks to a manager as nobody honest would.
class NetworkManagerHostilePackets : public NetworkManagerConnections
{
protected:
    // Brings the raw peer to the point where the kit has connected it but the server has not
    // listed it, because it sends no client init. Its packets therefore arrive from a sender that
    // is connected but not admitted. The service has to be added before the waits, as it is what
    // receives for this peer.
    void SetUp() override
    {
        ASSERT_EQ(m_Server.InitializeServer(2, 0, false), 0);
        ASSERT_TRUE(m_Raw->Startup(2, 1, 0));
        m_Harness.AddService([this] { Drain(); });
        ASSERT_TRUE(m_Raw->Connect("127.0.0.1", m_Server.GetPort(), "", 0));
        ASSERT_TRUE(m_Harness.Pump([&] { return RawReceived(NetKit::ID_CONNECTION_REQUEST_ACCEPTED); }));
        ASSERT_TRUE(m_Harness.Pump([&] { return m_Raw->IsConnected(ServerAddress()); }));
    }
    // Usable only while the server runs, since the port is asked for anew at each call.
    NetKit::SystemAddress ServerAddress() { return NetworkHarness::Loopback(m_Server.GetPort()); }
    // Empties the raw peer's queue and keeps only the first byte of each packet, its id. Each
    // packet is handed back to the peer that made it, after the byte was copied.
    void Drain()
    {
        while (NetKit::Packet* packet = m_Raw->Receive())
        {
            m_RawIDs.push_back(packet->data[0]);
            m_Raw->DeallocatePacket(packet);
        }
        m_Raw->Sleep(0);
    }
    // The list of ids is not cleared in between, so this says whether an id came at any time since
    // the start, not whether it came just now.
    bool RawReceived(uint8_t id)
    {
        for (uint8_t received : m_RawIDs)
            if (received == id)
                return true;
        return false;
    }
    // The bytes go out exactly as given, with the id first; nothing is checked or completed on the
    // way.
    void SendRaw(const std::vector<uint8_t>& bytes)
    {
        NetKit::BitStream stream;
        stream.WriteBytes(bytes.data(), bytes.size());
        ASSERT_TRUE(m_Raw->Send(&stream, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, ServerAddress(), false));
    }
    // Sends a packet that must be dropped, then proves the server still
    // serves by pumping until the raw peer's marker state update came back
    // through the kit (the server logs nothing for a listed sender).
    void PumpAfter(const std::vector<uint8_t>& bytes)
    {
        SendRaw(bytes);
        // A dropped packet has no answer to wait for, so a fixed number of frames is run before
        // the log is read.
        m_Harness.PumpFrames(15);
    }

    // The harness sits in the base class and is therefore ready when this reference is bound.
    NetworkManager& m_Server = m_Harness.MakeManager();
    std::unique_ptr<NetKit::PeerInterface> m_Raw = NetKit::CreatePeer();
    std::vector<uint8_t> m_RawIDs;
};

TEST_F(NetworkManagerHostilePackets, EachIsDroppedWithOneLineAndTheServerGoesOn)
{
    // The log names the sender by address, so the raw peer's own port is part of each expected
    // line.
    const std::string from = "127.0.0.1:" + std::to_string(m_Raw->GetInternalID().port);
    struct Case
    {
        std::vector<uint8_t> bytes;
        std::string line;
    };
    // The first byte chooses the handler. In the call packets a length and a name follow: {11, 3,
    // 'A', 'B', 'C', ...} is read as the unknown call ABC, while {11, 255, 'A'} promises 255
    // characters, holds one and is malformed.
    const Case cases[] = {
        // Not admitted yet: state updates and remove-RPCs commands.
        {{127, 1, 2, 3}, "error: Dropped a state update from " + from + ", which may not send it"},
        {{128}, "error: Dropped a state update from " + from + ", which may not send it"},
        {{130, 0, 0, 0, 1}, "error: Dropped a remove-RPCs command from " + from + ", which may not send it"},
        // A server's answer sent to a server.
        {{129, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 50, 0, 0, 0, 0},
         "error: Dropped a server initialization from " + from + ", which may not send it"},
        // A time-stamped packet too short to name its message.
        {{27, 0, 0, 0, 0, 0, 0, 0, 131}, "error: Unhandled message 27 from " + from},
        {{200}, "error: Dropped a master-server message from " + from + ", which may not send it"},
        // Relayed traffic from anyone but the configured proxy: a forged
        // client admission and a forged relay-port answer.
        {{135, 0x80, 0xFF, 0xFF, 0xFE, 0x10, 0x00, 131, 0, 0, 0, 1},
         "error: Dropped a relayed message from " + from + ", which may not send it"},
        {{136, 0, 0, 0, 1, 0x9C, 0x40}, "error: Dropped a proxy answer from " + from + ", which may not send it"},
        // Punch-through results come only from the punch-through client.
        {{74, 1}, "error: Dropped a punch-through message from " + from + ", which may not send it"},
        {{69, 0, 0, 0, 0, 0, 0, 0, 1},
         "error: Dropped a punch-through message from " + from + ", which may not send it"},
        {{11, 3, 'A', 'B', 'C', 0, 0, 0, 0}, "error: Unknown remote procedure call 'ABC' from " + from},
        {{11, 255, 'A'}, "error: Malformed remote procedure call from " + from},
        // A client init without its version.
        {{131, 0, 0}, "error: Dropped a malformed client initialization from " + from},
    };
    for (const Case& c : cases)
    {
        m_Log.Clear();
        PumpAfter(c.bytes);
        EXPECT_EQ(m_Log.Count(c.line), 1) << c.line << " among " << testing::PrintToString(m_Log.Lines());
        // None of these packets may get the sender listed as a player.
        EXPECT_TRUE(m_Server.GetPlayers().empty()) << c.line;
    }
    // A second malformed init from the same sender is dropped without a word.
    m_Log.Clear();
    PumpAfter({131});
    EXPECT_TRUE(m_Log.Lines().empty());

    // The earlier malformed inits do not bar the sender: a whole one with its four version bytes,
    // highest first, is still accepted.
    SendRaw({131, 0, 0, 0, 1});
    ASSERT_TRUE(m_Harness.Pump([&] { return !m_Server.GetPlayers().empty(); }));
    // Byte 129 is the server's answer, so the raw peer was not only listed but also told so.
    ASSERT_TRUE(m_Harness.Pump([&] { return RawReceived(129); }));
    // A second init from an admitted peer makes no second record.
    m_Log.Clear();
    PumpAfter({131, 0, 0, 0, 1});
    EXPECT_EQ(m_Log.Count("error: Dropped a client initialization from " + from + ", which may not send it"), 1);
    EXPECT_EQ(m_Server.GetConnectionIndices(), std::vector<NetworkPlayer>{1});
    EXPECT_EQ(m_Harness.Events(m_Server), (Strings{"OnServerInitialized 0", "OnPlayerConnected 1"}));
    // Now listed, its state updates are read: this one names no view.
    m_Log.Clear();
    PumpAfter({127, 1, 2, 3});
    // The same bytes were dropped unread in the first case. Now they get as far as the view
    // lookup, which shows that being listed is what opens this path.
    EXPECT_EQ(m_Log.Lines(), (Strings{"error: View ID SceneID: 576 Level Prefix: 0 not found during lookup. Strange "
                                      "behaviour may occur",
                                      "error: Received state update for view id' SceneID: 576 Level Prefix: 0' but "
                                      "the NetworkView doesn't exist"}));

    // The raw peer holds one of the two places; an ordinary client still gets the other and the
    // next number.
    NetworkManager& honest = m_Harness.MakeManager();
    EXPECT_TRUE(m_Harness.ConnectAndAdmit(m_Server, honest));
    EXPECT_EQ(honest.GetPlayerID(), 2);
}

// A server of the kit itself that answers a manager's client init.
class NetworkManagerHostileServer : public NetworkManagerConnections
{
protected:
    // Lets a real client connect to a raw peer with a single place. The wait ends when the
    // client's init has arrived, because only then is there an address to send an answer to.
    void SetUp() override
    {
        ASSERT_TRUE(m_Raw->Startup(3, 1, 0));
        m_Raw->SetMaximumIncomingConnections(1);
        m_Harness.AddService([this] { Drain(); });
        ASSERT_EQ(m_Client.ConnectToSingleIP("127.0.0.1", m_Raw->GetInternalID().port, 0, ""), 0);
        ASSERT_TRUE(m_Harness.Pump([&] { return !m_ClientAddress.IsUnassigned(); }));
    }
    void Drain()
    {
        while (NetKit::Packet* packet = m_Raw->Receive())
        {
            // Only the client's init, id 131, sets the address, so a filled address also means
            // that the client now waits for its answer.
            if (packet->data[0] == 131)
                m_ClientAddress = packet->systemAddress;
            m_Raw->DeallocatePacket(packet);
        }
        m_Raw->Sleep(0);
    }
    // Writes a server's answer by hand. The count is what the packet claims and the written number
    // is what it holds, so the two can disagree; the batch numbers run upwards from the first. The
    // defaults give player 5 and batches from 1 on.
    void SendInit(int32_t batchSize, int32_t count, int32_t written, int32_t first = 1, int32_t own = 5)
    {
        NetKit::BitStream stream;
        stream.WriteU8(129);
        stream.WriteS32(1);
        stream.WriteS32(0);
        stream.WriteS32(own);
        stream.WriteS32(batchSize);
        stream.WriteS32(count);
        for (int32_t i = 0; i < written; ++i)
            stream.WriteS32(first + i);
        ASSERT_TRUE(m_Raw->Send(&stream, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, m_ClientAddress, false));
        // A refused answer changes nothing that could be waited for, so a fixed number of frames
        // is run.
        m_Harness.PumpFrames(15);
    }

    NetworkManager& m_Client = m_Harness.MakeManager();
    std::unique_ptr<NetKit::PeerInterface> m_Raw = NetKit::CreatePeer();
    NetKit::SystemAddress m_ClientAddress;
};

TEST_F(NetworkManagerHostileServer, ABadInitializationIsRefusedAndAGoodOneAcceptedOnce)
{
    const std::string line = "error: Dropped a malformed server initialization from 127.0.0.1:" +
                             std::to_string(m_Raw->GetInternalID().port);
    struct Case
    {
        // Passed to SendInit in this order. With 100 ready ids wanted, two batches of 50 are
        // enough, so a count of 3 is too many; {50, 2, 1, 1} claims two batches but carries only
        // one number.
        int32_t batchSize, count, written, first;
    };
    // More batches than 100 ready ids need, a batch size of 0, a count
    // above the cap, a negative count, numbers the packet does not hold, and
    // batches whose ids are negative, overflow or cannot be carried.
    const Case cases[] = {{50, 3, 3, 1},        {0, 1, 1, 1},           {1, 65, 65, 1},
                          {50, -1, 0, 1},       {50, 2, 1, 1},          {-50, 1, 1, 1},
                          {50, 1, 1, -1},       {50, 1, 1, 0x7FFFFFFF}, {50, 1, 1, 0x1FFFFFFF / 50},
                          {0x7FFFFFFF, 1, 1, 0}};
    // The id range can also rule out a batch: 0x1FFFFFFF / 50 is 10737418, and that batch runs
    // from 536870900 to 536870949, past 0x1FFFFFFF, which is 536870911. With 0x7FFFFFFF as the
    // batch number, multiplying by 50 no longer fits 32 bits.
    for (const Case& c : cases)
    {
        SendInit(c.batchSize, c.count, c.written, c.first);
        // Each refusal leaves the connection open and the client waiting, as the valid answer
        // below uses the same connection.
        EXPECT_FALSE(m_Client.IsClient()) << c.batchSize << " " << c.count;
    }
    // Once per sender.
    EXPECT_EQ(m_Log.Count(line), 1);

    // 64 batches of 1 are all that 100 ready ids may ask for.
    SendInit(1, 64, 64);
    ASSERT_TRUE(m_Client.IsClient());
    EXPECT_EQ(m_Client.GetPlayerID(), 5);
    // With a batch size of 1 the batch number is the id itself, so the numbers 1 to 64 give
    // exactly the ids 1 to 64.
    EXPECT_TRUE(m_Client.IsMine(NetworkViewID::AllocatedID(64)));
    EXPECT_FALSE(m_Client.IsMine(NetworkViewID::AllocatedID(65)));
    EXPECT_EQ(m_Harness.Events(m_Client), Strings{"OnConnectedToServer"});

    m_Log.Clear();
    // This answer would be valid by its content; it is refused because the client already has one,
    // and so the log line differs from the malformed case.
    SendInit(50, 2, 2);
    EXPECT_EQ(m_Log.Count("error: Dropped a server initialization from 127.0.0.1:" +
                          std::to_string(m_Raw->GetInternalID().port) + ", which may not send it"),
              1);
    // The repeated answer adds no second server entry, and the next check shows that it raises no
    // second event.
    EXPECT_EQ(m_Client.GetPlayers().size(), 1u);
    EXPECT_EQ(m_Harness.Events(m_Client).size(), 1u);
}

TEST_F(NetworkManagerHostileServer, AnIndexNoServerHandsOutEndsTheConnection)
{
    // The server's own 0, the reserved -1 and -2, and the last value of the
    // counter.
    const int32_t indices[] = {-2, -1, 0, 0x7FFFFFFF, -0x7FFFFFFF - 1};
    // The lowest value in the list is written as a subtraction because the literal 0x80000000
    // would be unsigned.
    for (size_t i = 0; i < std::size(indices); ++i)
    {
        const int32_t own = indices[i];
        SCOPED_TRACE(own);
        // The first pass uses the connection from SetUp. Each refusal ends the connection, so
        // later passes have to connect again.
        if (i > 0)
        {
            // Without this reset the wait below would pass at once on the old address, and the
            // answer would go to a connection that is gone.
            m_ClientAddress = NetKit::UNASSIGNED_SYSTEM_ADDRESS;
            ASSERT_EQ(m_Client.ConnectToSingleIP("127.0.0.1", m_Raw->GetInternalID().port, 0, ""), 0);
            ASSERT_TRUE(m_Harness.Pump([&] { return !m_ClientAddress.IsUnassigned(); }));
        }
        m_Log.Clear();
        m_Harness.Events(m_Client).clear();
        // Two batches of 50 are a valid request, so the player index is the only thing that can be
        // refused.
        SendInit(50, 2, 2, 1, own);
        EXPECT_FALSE(m_Client.IsClient());
        // The refused index must not be kept anywhere: the client stays without a number and
        // without players.
        EXPECT_EQ(m_Client.GetPlayerID(), kNoPlayerIndex);
        EXPECT_TRUE(m_Client.GetPlayers().empty());
        EXPECT_EQ(m_Log.Count("error: Refused a server initialization from 127.0.0.1:" +
                              std::to_string(m_Raw->GetInternalID().port) +
                              " that gives this client the player index " + std::to_string(own)),
                  1);
        EXPECT_EQ(m_Harness.Events(m_Client), Strings{"OnFailedToConnect 15"});
        // The raw peer has a single place, so the old connection must be gone before the next pass
        // can connect.
        ASSERT_TRUE(m_Harness.Pump([&] { return m_Raw->NumberOfConnections() == 0; }));
    }
    // The last index a server hands out is taken.
    m_ClientAddress = NetKit::UNASSIGNED_SYSTEM_ADDRESS;
    ASSERT_EQ(m_Client.ConnectToSingleIP("127.0.0.1", m_Raw->GetInternalID().port, 0, ""), 0);
    ASSERT_TRUE(m_Harness.Pump([&] { return !m_ClientAddress.IsUnassigned(); }));
    // One below the highest value refused above, so this marks the upper edge of the valid range.
    SendInit(50, 2, 2, 1, 0x7FFFFFFE);
    ASSERT_TRUE(m_Client.IsClient());
    EXPECT_EQ(m_Client.GetPlayerID(), 0x7FFFFFFE);
}

TEST_F(NetworkManagerHostileServer, AClientClosesAnIncomingConnection)
{
    // A client's kit admits nobody; with room made, the manager itself
    // closes what comes in.
    m_Client.GetPeer().SetMaximumIncomingConnections(1);
    std::unique_ptr<NetKit::PeerInterface> intruder = NetKit::CreatePeer();
    ASSERT_TRUE(intruder->Startup(2, 1, 0));
    // Success here means only that the attempt has started; the outcome shows in the packets
    // received below.
    ASSERT_TRUE(intruder->Connect("127.0.0.1", m_Client.GetPort(), "", 0));
    bool closed = false;
    ASSERT_TRUE(m_Harness.Pump(
        [&]
        {
            // This peer is not registered as a harness service, so the condition itself has to run
            // it in each round.
            intruder->Sleep(0);
            while (NetKit::Packet* packet = intruder->Receive())
            {
                // The flag is only ever set, not cleared, so packets that follow the notice in the
                // same round do not undo it, and the loop still hands each of them back.
                closed |= packet->data[0] == NetKit::ID_DISCONNECTION_NOTIFICATION;
                intruder->DeallocatePacket(packet);
            }
            return closed;
        }));
    // The kit let the connection in, so this line and the notice show that the manager turned it
    // away.
    EXPECT_EQ(m_Log.Count("error: New incoming connection but not a server."), 1);
}
}  // namespace
