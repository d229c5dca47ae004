/*
 * Checks the bit stream's layout and bounds, the text forms of addresses, and real peers talking
 * over the loopback interface. The peer tests share a fixture that owns one server and a list of
 * clients and services them all on the test's own thread: nothing moves unless Pump runs. A test
 * starts the server first, because clients connect to the port it was given, then pumps until the
 * expected message ids have been collected. Two tests use a bare ENet host as the remote side, and
 * the remote call tests gather their results in a global list that they clear before use.
 */
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Platform/NetKit/BitStream.h"
#include "Platform/NetKit/Peer.h"
#include "Runtime/Threads/ThreadUtility.h"

using namespace NetKit;

namespace
{
TEST(NetKitBitStream, BitsFillFromTheTopAndIntegersGoMostSignificantByteFirst)
{
    BitStream stream;
    stream.WriteBit(true);
    stream.WriteValueBits(0x2, 2);
    stream.WriteU16(0xABCD);
    stream.WriteU32(0x01020304);
    stream.WriteRaw32(0x01020304);
    stream.WriteU64(0x1122334455667788ull);
    ASSERT_EQ(stream.GetNumberOfBitsUsed(), 3u + 16 + 32 + 32 + 64);
    // 1, 10, then 0xABCD shifted right by three bits.
    EXPECT_EQ(stream.GetData()[0], 0xD5);
    // The low three bits of 0xAB, 011, followed by the top five of 0xCD, 11001.
    EXPECT_EQ(stream.GetData()[1], 0x79);

    BitStream aligned;
    aligned.WriteU32(0x01020304);
    aligned.WriteRaw32(0x01020304);
    // WriteU32 puts the high byte first and WriteRaw32 the low byte. The stream starts on a byte
    // boundary here, so whole bytes can be compared.
    const uint8_t expected[] = {1, 2, 3, 4, 4, 3, 2, 1};
    EXPECT_EQ(std::memcmp(aligned.GetData(), expected, sizeof(expected)), 0);

    bool bit = false;
    uint32_t two = 0, word = 0, raw = 0;
    uint16_t half = 0;
    uint64_t wide = 0;
    ASSERT_TRUE(stream.ReadBit(bit) && stream.ReadValueBits(two, 2) && stream.ReadU16(half) && stream.ReadU32(word) &&
                stream.ReadRaw32(raw) && stream.ReadU64(wide));
    EXPECT_TRUE(bit);
    EXPECT_EQ(two, 2u);
    EXPECT_EQ(half, 0xABCD);
    EXPECT_EQ(word, 0x01020304u);
    EXPECT_EQ(raw, 0x01020304u);
    EXPECT_EQ(wide, 0x1122334455667788ull);
    // The reads used up exactly the 147 bits written, so no padding lies between the values.
    EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
}

// A wide write is the same bits as narrower writes, on every bit offset, up
// to the widest one window holds; a wider count writes nothing.
TEST(NetKitBitStream, WideWritesMatchNarrowWritesAtEveryOffset)
{
    // Exactly 57 bits long. For counts 1 and 33 it has set bits above the count, which must not
    // reach the stream.
    const uint64_t value = 0x1F3C5A7E9B2D4F6ull;
    for (uint32_t lead = 0; lead < 8; ++lead)
        for (uint32_t count : {1u, 33u, 57u})
        {
            BitStream wide, narrow;
            // Moves the write position to each of the eight offsets in a byte, with ones in front
            // that a faulty write could damage.
            wide.WriteValueBits(0x7F, lead);
            narrow.WriteValueBits(0x7F, lead);
            wide.WriteWideBits(value, count);
            // A bit behind the wide write shows that the position after it is right.
            wide.WriteBit(true);
            // The high part goes first because bits are written from the top: 57 becomes 25 and
            // 32, and 33 becomes 1 and 32.
            if (count > 32)
                narrow.WriteValueBits(static_cast<uint32_t>(value >> 32), count - 32);
            narrow.WriteValueBits(static_cast<uint32_t>(value), count > 32 ? 32 : count);
            narrow.WriteBit(true);
            ASSERT_EQ(wide.GetNumberOfBitsUsed(), narrow.GetNumberOfBitsUsed()) << lead << " " << count;
            // Eight bytes past the used ones are compared as well, to catch stray bits left behind
            // the end. This relies on the stream keeping that much readable room.
            EXPECT_EQ(std::memcmp(wide.GetData(), narrow.GetData(), wide.GetNumberOfBytesUsed() + 8), 0)
                << lead << " " << count;
        }
    BitStream tooWide;
    // At offset 7, 57 bits just fill a 64-bit window; 58 would not fit.
    tooWide.WriteWideBits(~0ull, 58);
    EXPECT_EQ(tooWide.GetNumberOfBitsUsed(), 0u);
}

TEST(NetKitBitStream, ReadsPastTheEndFailAndLeaveThePositionAlone)
{
    const uint8_t bytes[] = {0xFF, 0x00, 0x7F};
    BitStream stream(bytes, sizeof(bytes));
    ASSERT_TRUE(stream.IgnoreBits(3));
    uint32_t word = 0;
    uint64_t wide = 0;
    uint8_t out[4] = {};
    // 21 of the 24 bits are left and each entry asks for more. 22 is the nearest miss, and 33 is
    // also more than the 32-bit target could hold.
    const std::vector<std::function<bool()>> reads = {
        [&] { return stream.ReadU32(word); },           [&] { return stream.ReadU64(wide); },
        [&] { return stream.ReadBytes(out, 3); },       [&] { return stream.ReadValueBits(word, 22); },
        [&] { return stream.IgnoreBits(22); },          [&] { return stream.ReadBits(out, 25); },
        [&] { return stream.ReadValueBits(word, 33); },
    };
    for (size_t i = 0; i < reads.size(); ++i)
    {
        EXPECT_FALSE(reads[i]()) << "read " << i;
        EXPECT_EQ(stream.GetReadOffset(), 3u) << "read " << i;
    }
    // Exactly what is left can still be read: five ones, a zero byte and 0x7F. The value also
    // shows that none of the failed reads consumed anything.
    ASSERT_TRUE(stream.ReadValueBits(word, 21));
    EXPECT_EQ(word, 0x1F007Fu);
}

TEST(NetKitTypes, AddressesAndGUIDsHaveTheirTextForms)
{
    EXPECT_EQ(UNASSIGNED_SYSTEM_ADDRESS.ToString(), "UNASSIGNED_SYSTEM_ADDRESS");
    EXPECT_EQ(UNASSIGNED_NETKIT_GUID.ToString(), "UNASSIGNED_NETKIT_GUID");
    SystemAddress address;
    ASSERT_TRUE(address.SetBinaryAddress("10.1.2.3"));
    address.port = 25000;
    EXPECT_EQ(address.ToString(), "10.1.2.3:25000");
    EXPECT_EQ(address.ToString(false), "10.1.2.3");
    // A text that does not parse must leave the address as it was, port included, which the next
    // line checks.
    EXPECT_FALSE(address.SetBinaryAddress("10.1.2"));
    EXPECT_EQ(address.ToString(), "10.1.2.3:25000");
    // The index says which slot the kit used: it does not make another address.
    SystemAddress same = address;
    same.systemIndex = 7;
    EXPECT_EQ(same, address);
    same.port = 25001;
    EXPECT_NE(same, address);
    NetKitGUID guid;
    // One below the largest 64-bit value, so printing it as a signed number would show.
    guid.g = 18446744073709551614ull;
    EXPECT_EQ(guid.ToString(), "18446744073709551614");
}

// Peers on 127.0.0.1 with ports the system picks, serviced in fixed steps.
class NetKitPeers : public testing::Test
{
protected:
    // Drain appends to the three lists together, so an index means the same packet in all of them
    // until a test clears one list and not the others.
    struct Endpoint
    {
        std::unique_ptr<PeerInterface> peer = CreatePeer();
        std::vector<std::vector<uint8_t>> received;
        std::vector<SystemAddress> senders;
        std::vector<NetKitGUID> guids;
    };

    // Only the server runs on this clock, and it stands still unless a test moves it. That lets a
    // test step right up to a time limit without waiting.
    static uint64_t FakeTime() { return s_FakeTime; }

    // Must run before Client or ServerAddress, which need the port. The peer starts with two
    // places more than it admits: the handshake test has two refused clients next to the admitted
    // one.
    Endpoint& Server(unsigned incoming, const char* password = "")
    {
        m_Server.peer->SetTimeSource(&FakeTime);
        EXPECT_TRUE(m_Server.peer->Startup(incoming + 2, 1, 0));
        m_Server.peer->SetMaximumIncomingConnections(incoming);
        m_Server.peer->SetIncomingPassword(password, static_cast<int>(std::strlen(password)));
        return m_Server;
    }
    unsigned short ServerPort() const { return m_Server.peer->GetInternalID().port; }
    SystemAddress ServerAddress() const
    {
        SystemAddress address;
        address.SetBinaryAddress("127.0.0.1");
        address.port = ServerPort();
        return address;
    }

    // A true result from Connect only means that the attempt has begun. Even a wrong password
    // passes here; the answer arrives as a message during Pump.
    Endpoint& Client(const char* password)
    {
        m_Clients.emplace_back();
        Endpoint& client = m_Clients.back();
        EXPECT_TRUE(client.peer->Startup(2, 1, 0));
        EXPECT_TRUE(client.peer->Connect("127.0.0.1", ServerPort(), password, static_cast<int>(std::strlen(password))));
        return client;
    }

    // Receive is also what drives the peer, so this must be called even when no message is
    // expected. The data is copied before the packet goes back to the peer that made it.
    static void Drain(Endpoint& endpoint)
    {
        while (Packet* packet = endpoint.peer->Receive())
        {
            endpoint.received.emplace_back(packet->data, packet->data + packet->length);
            endpoint.senders.push_back(packet->systemAddress);
            endpoint.guids.push_back(packet->guid);
            endpoint.peer->DeallocatePacket(packet);
        }
    }

    // Services every peer until done() holds; at most 2000 steps of 2 ms.
    bool Pump(const std::function<bool()>& done)
    {
        for (int step = 0; step < 2000; ++step)
        {
            Drain(m_Server);
            for (Endpoint& client : m_Clients)
                Drain(client);
            // Checked after every peer has been drained, so the condition sees this step's
            // messages and holds at the earliest after one round.
            if (done())
                return true;
            ThreadSleep(0.002);
        }
        return false;
    }
    // Services for a fixed number of steps, for things that must not happen.
    void PumpSteps(int steps)
    {
        // The condition counts its own calls and so turns true after the given number of rounds.
        // Beyond 2000 steps Pump would give up first.
        int count = 0;
        Pump([&] { return ++count >= steps; });
    }

    static bool Got(const Endpoint& endpoint, uint8_t id)
    {
        for (const std::vector<uint8_t>& data : endpoint.received)
            if (!data.empty() && data[0] == id)
                return true;
        return false;
    }

    // Shared by all tests in the process and never set back, so tests add to it instead of
    // assigning a value.
    static uint64_t s_FakeTime;
    Endpoint m_Server;
    // A deque, because tests hold references to earlier clients while more are added; a vector
    // could move them.
    std::deque<Endpoint> m_Clients;
};
uint64_t NetKitPeers::s_FakeTime = 1000;

TEST_F(NetKitPeers, HandshakeAcceptsRefusesAWrongPasswordAndAFullServer)
{
    Server(1, "amber lantern");
    Endpoint& admitted = Client("amber lantern");
    // Nothing goes out before the handshake is through, nor to a stranger.
    BitStream early;
    early.WriteU8(200);
    EXPECT_FALSE(admitted.peer->Send(&early, HIGH_PRIORITY, RELIABLE_ORDERED, 0, ServerAddress(), false));
    // The server's host with another port, an address this client has no connection to.
    SystemAddress stranger = ServerAddress();
    stranger.port = static_cast<uint16_t>(stranger.port + 1);
    EXPECT_FALSE(admitted.peer->Send(&early, HIGH_PRIORITY, RELIABLE_ORDERED, 0, stranger, false));
    ASSERT_TRUE(Pump(
        [&] { return Got(admitted, ID_CONNECTION_REQUEST_ACCEPTED) && Got(m_Server, ID_NEW_INCOMING_CONNECTION); }));
    EXPECT_EQ(admitted.guids[0], m_Server.peer->GetMyGUID());
    EXPECT_EQ(m_Server.guids[0], admitted.peer->GetMyGUID());
    EXPECT_EQ(m_Server.senders[0].port, admitted.peer->GetInternalID().port);
    EXPECT_TRUE(admitted.peer->IsConnected(ServerAddress()));
    EXPECT_EQ(m_Server.peer->NumberOfConnections(), 1u);

    // The start of the right password, which a comparison over the shorter length would let
    // through.
    Endpoint& guessing = Client("amber");
    // The password is right but the single place is taken, so the refusal can only come from the
    // server being full.
    Endpoint& late = Client("amber lantern");
    ASSERT_TRUE(Pump([&] { return Got(guessing, ID_INVALID_PASSWORD) && Got(late, ID_NO_FREE_INCOMING_CONNECTIONS); }));
    // Gives an acceptance sent by mistake time to arrive before its absence is checked.
    PumpSteps(20);
    EXPECT_FALSE(Got(guessing, ID_CONNECTION_REQUEST_ACCEPTED));
    EXPECT_FALSE(Got(late, ID_CONNECTION_REQUEST_ACCEPTED));
    EXPECT_FALSE(guessing.peer->IsConnected(ServerAddress(), true, true));
    // Refused attempts are not new connections, and they end without notice.
    EXPECT_EQ(m_Server.received.size(), 1u);
    EXPECT_EQ(m_Server.peer->NumberOfConnections(), 1u);
}

TEST_F(NetKitPeers, PasswordsLongerThanTheLimitAreRefusedAtTheCall)
{
    Server(2, "");
    const std::string overlong(256, 'x');
    // Added by hand because Client expects Connect to succeed.
    Endpoint& client = m_Clients.emplace_back();
    ASSERT_TRUE(client.peer->Startup(2, 1, 0));
    EXPECT_FALSE(client.peer->Connect("127.0.0.1", ServerPort(), overlong.data(), 256));
    const std::string longest(255, 'x');
    // The server side cuts the password to 255 characters where Connect refuses it, so the longest
    // allowed password matches afterwards.
    m_Server.peer->SetIncomingPassword(overlong.data(), 256);
    EXPECT_EQ(m_Server.peer->GetIncomingPassword(), longest);
    EXPECT_TRUE(client.peer->Connect("127.0.0.1", ServerPort(), longest.data(), 255));
    EXPECT_TRUE(Pump([&] { return Got(client, ID_CONNECTION_REQUEST_ACCEPTED); }));
}

TEST_F(NetKitPeers, DisconnectsAreNotifiedAndASilentPeerIsLost)
{
    Server(3);
    // Short enough for the loss to show up before Pump runs out of steps.
    m_Server.peer->SetTimeoutTime(300);
    Endpoint& leaving = Client("");
    Endpoint& vanishing = Client("");
    ASSERT_TRUE(Pump(
        [&]
        { return Got(leaving, ID_CONNECTION_REQUEST_ACCEPTED) && Got(vanishing, ID_CONNECTION_REQUEST_ACCEPTED); }));
    // Taken while both peers are still running, for comparison after they have gone.
    const uint16_t leavingPort = leaving.peer->GetInternalID().port;
    const uint16_t vanishingPort = vanishing.peer->GetInternalID().port;

    // Drops the connection messages, so that the last sender is the one of the notification waited
    // for.
    m_Server.received.clear();
    m_Server.senders.clear();
    leaving.peer->Shutdown(0);
    ASSERT_TRUE(Pump([&] { return Got(m_Server, ID_DISCONNECTION_NOTIFICATION); }));
    EXPECT_EQ(m_Server.senders.back().port, leavingPort);

    // Closing without notification: this side hears of it at once, the
    // other only when the connection times out.
    vanishing.peer->CloseConnection(ServerAddress(), false);
    ASSERT_TRUE(Pump([&] { return Got(vanishing, ID_DISCONNECTION_NOTIFICATION); }));
    ASSERT_TRUE(Pump([&] { return Got(m_Server, ID_CONNECTION_LOST); }));
    EXPECT_EQ(m_Server.senders.back().port, vanishingPort);
    EXPECT_EQ(m_Server.peer->NumberOfConnections(), 0u);
}

TEST_F(NetKitPeers, ARemoteCannotClaimTheKitsOwnMessages)
{
    Server(1);
    Endpoint& client = Client("");
    ASSERT_TRUE(Pump([&] { return Got(m_Server, ID_NEW_INCOMING_CONNECTION); }));
    m_Server.received.clear();
    // The first eight ids must be dropped by the receiver and 131 let through. It is sent last on
    // the same ordered channel, so once it is there the others have been dealt with, and a count
    // of one proves they were dropped.
    for (uint8_t id : {uint8_t(14), uint8_t(17), uint8_t(19), uint8_t(20), uint8_t(23), uint8_t(28), uint8_t(9),
                       uint8_t(126), uint8_t(131)})
    {
        BitStream stream;
        stream.WriteU8(id);
        stream.WriteU32(1);
        // Sending succeeds for each id: the filter sits on the receiving side.
        EXPECT_TRUE(client.peer->Send(&stream, HIGH_PRIORITY, RELIABLE_ORDERED, 0, ServerAddress(), false));
    }
    ASSERT_TRUE(Pump([&] { return Got(m_Server, 131); }));
    ASSERT_EQ(m_Server.received.size(), 1u);
    EXPECT_TRUE(client.peer->IsConnected(ServerAddress()));
}

TEST_F(NetKitPeers, AConnectionWithoutHandshakeClosesAfterFiveSeconds)
{
    Server(2);
    // A host without an address of its own, with room for two peers and two channels and no
    // bandwidth limits. It connects at the ENet level but never sends the kit's handshake.
    ENetHost* raw = enet_host_create(nullptr, 2, 2, 0, 0);
    ASSERT_NE(raw, nullptr);
    ENetAddress address;
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = ServerPort();
    ENetPeer* peer = enet_host_connect(raw, &address, 2, 0);
    ASSERT_NE(peer, nullptr);
    bool connected = false, disconnected = false;
    auto serviceRaw = [&]
    {
        ENetEvent event;
        // A timeout of 0 returns at once, which keeps both ends on one thread. The loop takes
        // every waiting event, and received packets have to be destroyed here.
        while (enet_host_service(raw, &event, 0) > 0)
        {
            connected |= event.type == ENET_EVENT_TYPE_CONNECT;
            disconnected |= event.type == ENET_EVENT_TYPE_DISCONNECT;
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
        }
    };
    // The raw host is serviced inside the condition, because connecting takes several exchanges in
    // which both sides must get their turn.
    ASSERT_TRUE(Pump(
        [&]
        {
            serviceRaw();
            return connected;
        }));
    // The server's clock stood still while connecting, so 4999 is just short of the five seconds
    // and the 2 added below makes 5001, just past them.
    s_FakeTime += 4999;
    PumpSteps(30);
    serviceRaw();
    EXPECT_FALSE(disconnected);
    s_FakeTime += 2;
    // The server drops its side without a word; the raw peer notices when
    // its packets go unanswered, so it sends one.
    PumpSteps(5);
    ENetPacket* ping = enet_packet_create("x", 1, ENET_PACKET_FLAG_RELIABLE);
    enet_peer_send(peer, 0, ping);
    // The 0 keeps ENet's default retry limit; with 200 as both minimum and maximum, an unanswered
    // reliable packet ends the connection after about 200 milliseconds.
    enet_peer_timeout(peer, 0, 200, 200);
    EXPECT_TRUE(Pump(
        [&]
        {
            serviceRaw();
            return disconnected;
        }));
    EXPECT_TRUE(m_Server.received.empty());
    enet_host_destroy(raw);
}

TEST_F(NetKitPeers, AMalformedHandshakeEndsTheConnectionSilently)
{
    Server(2);
    ENetHost* raw = enet_host_create(nullptr, 2, 2, 0, 0);
    ASSERT_NE(raw, nullptr);
    ENetAddress address;
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = ServerPort();
    ENetPeer* peer = enet_host_connect(raw, &address, 2, 0);
    bool connected = false, answered = false;
    auto serviceRaw = [&]
    {
        ENetEvent event;
        while (enet_host_service(raw, &event, 0) > 0)
        {
            connected |= event.type == ENET_EVENT_TYPE_CONNECT;
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
            {
                answered = true;
                enet_packet_destroy(event.packet);
            }
        }
    };
    ASSERT_TRUE(Pump(
        [&]
        {
            serviceRaw();
            return connected;
        }));
    // A handshake whose password length runs past its end.
    const uint8_t handshake[] = {9, 0, 0, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 200, 'a'};
    enet_peer_send(peer, 0, enet_packet_create(handshake, sizeof(handshake), ENET_PACKET_FLAG_RELIABLE));
    PumpSteps(40);
    serviceRaw();
    EXPECT_FALSE(answered);
    EXPECT_TRUE(m_Server.received.empty());
    EXPECT_EQ(m_Server.peer->NumberOfConnections(), 0u);
    enet_host_destroy(raw);
}

TEST_F(NetKitPeers, PingIsAnsweredWithAPongFromTheServersAddress)
{
    Server(1);
    // Only started, never connected: a ping needs no connection.
    Endpoint& client = m_Clients.emplace_back();
    ASSERT_TRUE(client.peer->Startup(2, 1, 0));
    ASSERT_TRUE(client.peer->Ping("127.0.0.1", ServerPort(), false));
    ASSERT_TRUE(Pump([&] { return Got(client, ID_PONG); }));
    EXPECT_EQ(client.senders[0], ServerAddress());
    // The pong comes from a system without a connection, so its packet carries no identity.
    EXPECT_EQ(client.guids[0], UNASSIGNED_NETKIT_GUID);
    EXPECT_FALSE(client.peer->Ping("", ServerPort(), false));
    EXPECT_TRUE(m_Server.received.empty());
}

// Holds copies, so that a test can look at a call after the procedure has returned.
struct ReceivedCall
{
    std::vector<uint8_t> payload;
    uint32_t bits = 0;
    bool hasTimestamp = false;
    uint64_t timestamp = 0;
    SystemAddress sender;
};
// Global because the procedure is registered as a plain function and has no other way to reach the
// test.
std::vector<ReceivedCall> g_Calls;

void RecordCall(RPCParameters* parameters)
{
    ReceivedCall call;
    // Rounds the bit count up to whole bytes: 13 bits copy two bytes and 0 bits none.
    call.payload.assign(parameters->input, parameters->input + (parameters->numberOfBitsOfData + 7) / 8);
    call.bits = parameters->numberOfBitsOfData;
    call.hasTimestamp = parameters->hasTimestamp;
    call.timestamp = parameters->remoteTimestamp;
    call.sender = parameters->sender;
    g_Calls.push_back(call);
}

TEST_F(NetKitPeers, RemoteProceduresRunByNameWithTheirBitsAndTimestamp)
{
    g_Calls.clear();
    Server(1);
    m_Server.peer->RegisterAsRemoteProcedureCall("Ignite", &RecordCall);
    Endpoint& client = Client("");
    ASSERT_TRUE(Pump([&] { return Got(m_Server, ID_NEW_INCOMING_CONNECTION); }));
    BitStream payload;
    payload.WriteValueBits(0x1ABC, 13);
    const uint64_t stamp = 0x0102030405060708ull;
    ASSERT_TRUE(
        client.peer->RPC("Ignite", &payload, HIGH_PRIORITY, RELIABLE_ORDERED, 0, ServerAddress(), false, &stamp));
    ASSERT_TRUE(
        client.peer->RPC("Ignite", nullptr, HIGH_PRIORITY, RELIABLE_ORDERED, 0, ServerAddress(), false, nullptr));
    // The longest name allowed is shorter than 256 characters. The call fails at once, so only two
    // calls reach the server.
    EXPECT_FALSE(client.peer->RPC(std::string(256, 'n').c_str(), nullptr, HIGH_PRIORITY, RELIABLE_ORDERED, 0,
                                  ServerAddress(), false, nullptr));
    ASSERT_TRUE(Pump([&] { return g_Calls.size() == 2; }));
    EXPECT_EQ(g_Calls[0].bits, 13u);
    // 0x1ABC in 13 bits is 11010101 11100; the second byte is filled up with zeros to 0xE0.
    EXPECT_EQ(g_Calls[0].payload, (std::vector<uint8_t>{0xD5, 0xE0}));
    EXPECT_TRUE(g_Calls[0].hasTimestamp);
    EXPECT_EQ(g_Calls[0].timestamp, stamp);
    EXPECT_EQ(g_Calls[0].sender.port, client.peer->GetInternalID().port);
    EXPECT_FALSE(g_Calls[1].hasTimestamp);
    EXPECT_EQ(g_Calls[1].bits, 0u);
    // Run by Receive, never handed out.
    EXPECT_EQ(m_Server.received.size(), 1u);
}

// Hands the bytes straight to HandleRPCPacket, so the sender is made up and only the server's own
// peer takes part.
TEST_F(NetKitPeers, MalformedAndUnknownCallsAreReportedNotRun)
{
    g_Calls.clear();
    PeerInterface& peer = *Server(1).peer;
    peer.RegisterAsRemoteProcedureCall("Ignite", &RecordCall);
    SystemAddress sender;
    sender.SetBinaryAddress("127.0.0.1");
    sender.port = 4000;
    struct Case
    {
        std::vector<uint8_t> data;
        const char* error;
    };
    const char* malformed = "Malformed remote procedure call from 127.0.0.1:4000";
    // The last entry is the complete form: 11, the name's length, the name, a 32-bit bit count
    // with its high byte first, then the payload. The shorter entries starting with 11 break off
    // inside the name or inside the count.
    const Case cases[] = {
        {{}, malformed},
        {{11}, malformed},
        {{11, 0, 0, 0, 0, 0}, malformed},
        {{11, 6, 'I', 'g', 'n'}, malformed},
        {{11, 6, 'I', 'g', 'n', 'i', 't', 'e', 0, 0, 0}, malformed},
        // Claims nine payload bits with one byte left.
        {{11, 6, 'I', 'g', 'n', 'i', 't', 'e', 0, 0, 0, 9, 0xFF}, malformed},
        {{27, 0, 0, 0, 0, 0, 0, 0}, malformed},
        {{27, 0, 0, 0, 0, 0, 0, 0, 1, 11}, malformed},
        {{11, 4, 'D', 'o', 'u', 's', 0, 0, 0, 0}, "Unknown remote procedure call 'Dous' from 127.0.0.1:4000"},
        {{11, 6, 'I', 'g', 'n', 'i', 't', 'e', 0, 0, 0, 8, 0xFF}, nullptr},
    };
    for (const Case& c : cases)
    {
        // In the first case the vector is empty, so its pointer may be null with a length of 0.
        const char* error = peer.HandleRPCPacket(c.data.data(), static_cast<uint32_t>(c.data.size()), sender);
        // A null result means the call was run. It is turned into a word because a string cannot
        // be built from a null pointer.
        EXPECT_EQ(error != nullptr ? std::string(error) : std::string("none"), c.error ? c.error : "none");
    }
    // Only the last case may have reached the procedure.
    ASSERT_EQ(g_Calls.size(), 1u);
    EXPECT_EQ(g_Calls[0].payload, std::vector<uint8_t>{0xFF});
}
}  // namespace
