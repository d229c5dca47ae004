/*
 * Runs a server manager, a client manager and a test facilitator over loopback to check connecting
 * by GUID, then tries the facilitator's failure answers and a set of hand-made packets. The
 * facilitator is run as a harness service, so one Pump call moves all parties while a condition is
 * awaited. The first two tests judge the managers by their events and log lines. The last one
 * leaves the managers out and passes packets straight to Intercept.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/NetKit/NatPunchthrough.h"
#include "Platform/NetKit/Peer.h"
#include "Runtime/Network/Tests/NetworkServerTestSupport.h"
#include "Runtime/Network/Tests/NetworkTestSupport.h"

namespace
{
class NetworkNatPunchthrough : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Harness.AddService([this] { m_Facilitator.Service(); });
        for (NetworkManager* manager : {&m_Server, &m_Client})
        {
            manager->SetFacilitatorEndpoint("127.0.0.1", m_Facilitator.Port());
            manager->SetDebugLevel(1);
        }
    }
    // Counts each matching line once and matches any part of it, so callers can leave out the
    // severity prefix.
    int Logged(const std::string& part) const
    {
        int count = 0;
        for (const std::string& line : m_Log.Lines())
            count += line.find(part) != std::string::npos ? 1 : 0;
        return count;
    }

    NetworkLogCapture m_Log;
    NetworkHarness m_Harness;
    TestFacilitator m_Facilitator;
    // Both references are bound by calls on m_Harness, so it must stay declared above them.
    NetworkManager& m_Server = m_Harness.MakeManager();
    NetworkManager& m_Client = m_Harness.MakeManager();
};

TEST_F(NetworkNatPunchthrough, AClientReachesAHostByItsGUIDThroughTheFacilitator)
{
    ASSERT_EQ(m_Server.InitializeServer(4, 0, true), 0);
    // The host has to be known to the facilitator before the client asks for its GUID; otherwise
    // the request would end as in the next test, with an unconnected target.
    ASSERT_TRUE(m_Harness.Pump([&] { return m_Facilitator.m_Connected.size() == 1; }));
    ASSERT_EQ(m_Client.ConnectToGuid(m_Server.GetPeer().GetMyGUID(), 0, ""), 0);
    ASSERT_TRUE(m_Harness.Pump([&] { return m_Client.IsClient(); }));
    EXPECT_EQ(m_Client.GetServerAddress(), NetworkHarness::Loopback(static_cast<unsigned short>(m_Server.GetPort())));
    EXPECT_EQ(Logged("Successfully performed NAT punchthrough to 127.0.0.1:" + std::to_string(m_Server.GetPort())), 1);
    EXPECT_TRUE(m_Client.GetUseNat());
}

TEST_F(NetworkNatPunchthrough, FacilitatorResultsReachTheScriptsAndForgedOnesAreDropped)
{
    NetKit::NetKitGUID nobody;
    nobody.g = 4242;
    // An unknown GUID still returns 0 here; the failure comes later as an event.
    ASSERT_EQ(m_Client.ConnectToGuid(nobody, 0, ""), 0);
    ASSERT_TRUE(m_Harness.Pump([&] { return m_Harness.HasEvent(m_Client, "OnFailedToConnect 69"); }));
    EXPECT_EQ(
        Logged("NAT target 4242 not connected to NAT facilitator 127.0.0.1:" + std::to_string(m_Facilitator.Port())),
        1);

    // The facilitator's other answers, and a missing initiator bit.
    const NetKit::SystemAddress client = m_Facilitator.m_Connected.at(0).second;
    const struct
    {
        // In the first case eight bytes follow the id 71, highest byte first, and are logged as
        // target 9.
        std::vector<uint8_t> bytes;
        // Null means that the packet may only be logged and must raise no event.
        const char* event;
        const char* line;
    } cases[] = {
        {{71, 0, 0, 0, 0, 0, 0, 0, 9}, "OnFailedToConnect 71", "Connection to target 9 lost"},
        {{73, 0x80}, "OnFailedToConnect 73", "Initiating NAT punchthrough attempt to target"},
        {{73}, nullptr, "Receiving NAT punchthrough attempt from target"},
    };
    for (const auto& c : cases)
    {
        // Events and lines of the previous case would otherwise satisfy the checks below.
        m_Harness.Events(m_Client).clear();
        m_Log.Clear();
        ASSERT_TRUE(m_Facilitator.SendTo(client, c.bytes));
        ASSERT_TRUE(m_Harness.Pump([&] { return Logged(c.line) == 1; })) << c.line;
        // Both sides are booleans: with a null event the left side stops before HasEvent and the
        // comparison is false against false.
        EXPECT_EQ(c.event != nullptr && m_Harness.HasEvent(m_Client, c.event), c.event != nullptr) << c.line;
        if (c.event == nullptr)
        {
            EXPECT_TRUE(m_Harness.Events(m_Client).empty());
        }
    }
}

TEST_F(NetworkNatPunchthrough, OnlyTheFacilitatorSignalsAndOnlyTheAnnouncedTargetSucceeds)
{
    NetKit::NatPunchthroughClient client;
    std::unique_ptr<NetKit::PeerInterface> peer = NetKit::CreatePeer();
    ASSERT_TRUE(peer->Startup(1, 0, 0));
    client.Attach(peer.get());
    NetKit::SystemAddress facilitator = NetworkHarness::Loopback(5000);
    NetKit::SystemAddress stranger = NetworkHarness::Loopback(5001);
    NetKit::SystemAddress target = NetworkHarness::Loopback(5002);
    client.SetFacilitator(facilitator);
    // Byte 72, then the target GUID 7 in eight bytes; the six address bytes and a final 1 are
    // appended below.
    std::vector<uint8_t> announce = {72, 0, 0, 0, 0, 0, 0, 0, 7};
    NetKit::BitStream address;
    // The address is written with its bits inverted, four bytes of it and two of port, which makes
    // the six bytes copied below.
    address.WriteRaw32(~target.binaryAddress);
    address.WriteU16(target.port);
    announce.insert(announce.end(), address.GetData(), address.GetData() + 6);
    announce.push_back(1);
    std::vector<uint8_t> pong = {NetKit::ID_PONG, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> success = {74, 1};
    // The packet only points into the given vector, so the vector must outlive the Intercept call.
    const auto packet = [](std::vector<uint8_t>& bytes, const NetKit::SystemAddress& from)
    {
        NetKit::Packet made;
        made.systemAddress = from;
        made.data = bytes.data();
        made.length = static_cast<uint32_t>(bytes.size());
        made.bitSize = made.length * 8;
        return made;
    };
    NetKit::NatPunchthroughResult result;
    // Signalling from a stranger and a success made off the wire are not the client's.
    EXPECT_EQ(client.Intercept(packet(announce, stranger), result), NetKit::NatPunchthroughClient::kNotMine);
    EXPECT_EQ(client.Intercept(packet(success, facilitator), result), NetKit::NatPunchthroughClient::kNotMine);
    EXPECT_EQ(client.Intercept(packet(announce, facilitator), result), NetKit::NatPunchthroughClient::kConsumed);
    // A pong from anyone but the announced target is no success.
    EXPECT_EQ(client.Intercept(packet(pong, stranger), result), NetKit::NatPunchthroughClient::kNotMine);
    // The same pong counts only now that the facilitator's announcement has named this target, and
    // the result carries the GUID 7 from it.
    ASSERT_EQ(client.Intercept(packet(pong, target), result), NetKit::NatPunchthroughClient::kResult);
    EXPECT_EQ(result.sender, target);
    EXPECT_EQ(result.data, (std::vector<uint8_t>{74, 1}));
    EXPECT_EQ(result.guid.g, 7u);
}
}  // namespace
