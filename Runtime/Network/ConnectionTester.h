#pragma once

#include <cstdint>
#include <memory>

#include "Platform/NetKit/NetKitTypes.h"

namespace NetKit
{
class PeerInterface;
struct Packet;
}  // namespace NetKit

// The connection tester's messages.
enum ConnectionTesterMessageID : uint8_t
{
    kNatTypeDetectionRequest = 107,
    kNatTypeDetectionResult = 108,
    kConnectionTestRequest = 253,
    kConnectionTestUnreachable = 254,
};

// What a test found: 2 reachable (or NAT type 0), 3 the tester could not
// reach this peer, 5 to 8 the NAT types 3, 4, 1 and 2; -2 an error or
// time-out.
enum ConnectionTestStatus
{
    kTesterError = -2,
    kTesterUndetermined = -1,
    kTesterReachable = 2,
    kTesterPortBlocked = 3,
    kTesterPortRestrictedNAT = 5,
    kTesterSymmetricNAT = 6,
    kTesterFullConeNAT = 7,
    kTesterAddressRestrictedNAT = 8,
};

const double kConnectionTestTimeoutSeconds = 60.0;
const unsigned short kDefaultConnectionTesterPort = 11737;

// One test against the connection-tester server, with its own peer: mode 1
// asks for the NAT type, any other positive mode whether the tester can reach
// this machine's listen port.
class ConnectionTester
{
public:
    typedef double (*WallClock)();

    ConnectionTester(const NetKit::SystemAddress& testerAddress, int testMode, int listenPort, WallClock clock);
    ~ConnectionTester();
    ConnectionTester(const ConnectionTester&) = delete;
    ConnectionTester& operator=(const ConnectionTester&) = delete;

    // Connects the tester's peer; false when it could not start.
    bool Start();
    // Each frame: the status so far.
    int Update();
    // The tester reached this machine (message 17 from its address).
    void ReportReached();
    int GetStatus() const { return m_Status; }
    int GetTestMode() const { return m_TestMode; }
    const NetKit::SystemAddress& GetTesterAddress() const { return m_TesterAddress; }
    NetKit::PeerInterface& GetPeer() { return *m_Peer; }

private:
    void RequestTest();
    void Finish(int status);
    void HandlePacket(const NetKit::Packet& packet);

    int m_Status = kTesterUndetermined;
    int m_TestMode;
    std::unique_ptr<NetKit::PeerInterface> m_Peer;
    NetKit::SystemAddress m_TesterAddress;
    double m_Start;
    int m_ListenPort;
    WallClock m_Clock;
};
