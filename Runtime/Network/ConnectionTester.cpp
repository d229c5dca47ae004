/*
 * Runs one connection test against a tester and keeps its result as a status. Start opens the peer
 * and connects; after that the caller polls Update, which checks the timeout and feeds waiting
 * packets to HandlePacket. Once the tester accepts, RequestTest sends the request for the chosen
 * mode, and a reply or a failure ends in Finish. A test mode of 0 marks the test as over, and from
 * then on Update just returns the stored status.
 */
#include "Runtime/Network/ConnectionTester.h"

#include "Platform/NetKit/BitStream.h"
#include "Platform/NetKit/Peer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Network/NetworkManager.h"

namespace
{
// The text goes through "%s" so that a percent sign in it is not read as a format. Without a
// network manager the message is dropped, whereas LevelError falls back to the log.
void Info(const std::string& text)
{
    if (NetworkManager* network = GetNetworkManagerPtr())
        network->NetworkInfo("%s", text.c_str());
}

void LevelError(const std::string& text)
{
    if (NetworkManager* network = GetNetworkManagerPtr())
        network->NetworkError("%s", text.c_str());
    else
        ErrorString(text);
}
}  // namespace

// The clock is read here, so the timeout runs from construction and not from Start.
ConnectionTester::ConnectionTester(const NetKit::SystemAddress& testerAddress, int testMode, int listenPort,
                                   WallClock clock)
    : m_TestMode(testMode),
      m_Peer(NetKit::CreatePeer()),
      m_TesterAddress(testerAddress),
      m_Start(clock()),
      m_ListenPort(listenPort),
      m_Clock(clock)
{
}

ConnectionTester::~ConnectionTester()
{
    m_Peer->Shutdown(0);
}

bool ConnectionTester::Start()
{
    if (!m_Peer->Startup(1, 1, 0))
    {
        Finish(kTesterError);
        return false;
    }
    const std::string host = m_TesterAddress.ToString(false);
    if (!m_Peer->Connect(host.c_str(), m_TesterAddress.port, "", 0, 0, 12, 500))
    {
        Finish(kTesterError);
        return false;
    }
    return true;
}

// Clearing the mode disarms the timeout, and shutting the peer down ends the packet loop in
// Update.
void ConnectionTester::Finish(int status)
{
    m_Status = status;
    m_TestMode = 0;
    m_Peer->Shutdown(200);
}

// The way a port test ends in success: among the tester's replies HandlePacket knows only the
// unreachable one for that test.
void ConnectionTester::ReportReached()
{
    Finish(kTesterReachable);
}

void ConnectionTester::RequestTest()
{
    NetKit::BitStream stream;
    // Mode 1 asks for the NAT type with a single id byte; other modes send an id byte followed by
    // the port to try as a 32-bit number.
    if (m_TestMode == 1)
    {
        Info("Starting NAT connection test.");
        stream.WriteU8(kNatTypeDetectionRequest);
        m_Peer->Send(&stream, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, m_TesterAddress, false);
        return;
    }
    stream.WriteU8(kConnectionTestRequest);
    stream.WriteS32(m_ListenPort);
    m_Peer->Send(&stream, NetKit::HIGH_PRIORITY, NetKit::RELIABLE, 0, m_TesterAddress, false);
    Info(Format("Connection Tester requesting test on external IP and port %d", m_ListenPort));
}

int ConnectionTester::Update()
{
    // Checked before any packet is read, so a reply still waiting when the time is up no longer
    // counts.
    if (m_TestMode > 0 && m_Clock() - m_Start > kConnectionTestTimeoutSeconds)
    {
        LogString("Timeout during connection test");
        m_Status = kTesterError;
        m_TestMode = 0;
        return kTesterError;
    }
    if (!m_Peer->IsActive() || m_TestMode == 0)
        return m_Status;
    while (NetKit::Packet* packet = m_Peer->Receive())
    {
        HandlePacket(*packet);
        // Released only after HandlePacket, which reads the packet by reference. The handler may
        // also have finished the test and shut the peer down, hence the check before the next
        // Receive.
        m_Peer->DeallocatePacket(packet);
        if (!m_Peer->IsActive())
            break;
    }
    if (m_Peer->IsActive())
        m_Peer->Sleep(0);
    return m_Status;
}

void ConnectionTester::HandlePacket(const NetKit::Packet& packet)
{
    // An empty packet has no id byte to read.
    if (packet.length == 0)
        return;
    const uint8_t id = packet.data[0];
    const std::string sender = packet.systemAddress.ToString();
    // Only the tester decides what this machine's address can do.
    if (packet.systemAddress != m_TesterAddress)
    {
        ErrorString(
            Format("Dropped connection-tester message %d from %s, which is not the tester", id, sender.c_str()));
        return;
    }
    switch (id)
    {
        case NetKit::ID_CONNECTION_REQUEST_ACCEPTED:
            RequestTest();
            return;
        case NetKit::ID_CONNECTION_ATTEMPT_FAILED:
            Info(Format("Failed to connect to connection tester at %s", sender.c_str()));
            Finish(kTesterError);
            return;
        // An existing connection serves as well as a new one, so the request is sent straight
        // away.
        case NetKit::ID_ALREADY_CONNECTED:
            Info("Already connected to connection tester, attempting to trigger new test.");
            RequestTest();
            return;
        case NetKit::ID_NO_FREE_INCOMING_CONNECTIONS:
            LevelError("The connection tester is not accepting new connections, test finished.");
            Finish(kTesterError);
            return;
        case NetKit::ID_DISCONNECTION_NOTIFICATION:
            Info("Disconnected from connection tester.");
            Finish(kTesterError);
            return;
        case NetKit::ID_CONNECTION_LOST:
            LevelError("Lost connection to connection tester.");
            Finish(kTesterError);
            return;
        case 22:
            Info("The connection tester has banned this connection.");
            Finish(kTesterError);
            return;
        case kNatTypeDetectionResult:
        {
            static const int kStatusOfNATType[5] = {kTesterReachable, kTesterFullConeNAT, kTesterAddressRestrictedNAT,
                                                    kTesterPortRestrictedNAT, kTesterSymmetricNAT};
            // The length is tested before the type byte is read, and the upper bound keeps it
            // inside the table of five. A type byte of 3, for example, ends the test with
            // kTesterPortRestrictedNAT.
            if (packet.length >= 2 && packet.data[1] <= 4)
                Finish(kStatusOfNATType[packet.data[1]]);
            else
            {
                LevelError("Connection Tester returned invalid NAT type.");
                Finish(kTesterError);
            }
            return;
        }
        case kConnectionTestUnreachable:
            Finish(kTesterPortBlocked);
            return;
        default:
            // An unknown id is only logged; the test goes on until a known reply or the timeout.
            Info(Format("Received invalid message type %d from connection tester at %s", id, sender.c_str()));
            return;
    }
}
