// The network manager's side of the outside helpers: the connection tester.
#include "Platform/NetKit/Peer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkManager.h"

void NetworkManager::SetConnectionTesterEndpoint(const std::string& host, unsigned short port)
{
    m_ConnectionTesterHost = host;
    m_ConnectionTesterAddress.binaryAddress = 0;
    m_ConnectionTesterAddress.port = port;
}

int NetworkManager::TestConnection(bool natType, bool forceTest)
{
    if (m_ConnectionTester != nullptr && m_ConnectionTester->GetTestMode() > 0 && !forceTest)
        return m_LastConnectionTestResult;
    ResolveEndpoint(m_ConnectionTesterAddress, m_ConnectionTesterHost,
                    "Cannot resolve connection tester address, make sure you are connected to the internet before "
                    "testing the connection.");
    m_ConnectionTester.reset();
    m_ConnectionTester =
        std::make_unique<ConnectionTester>(m_ConnectionTesterAddress, natType ? 1 : 2, GetPort(), m_WallClock);
    m_LastConnectionTestResult = kTesterUndetermined;
    if (!m_ConnectionTester->Start())
        m_LastConnectionTestResult = m_ConnectionTester->GetStatus();
    return m_LastConnectionTestResult;
}

bool NetworkManager::HandleConnectionTesterPacket(uint8_t messageID)
{
    if (m_ConnectionTester == nullptr || m_Packet->systemAddress != m_ConnectionTester->GetTesterAddress())
        return false;
    switch (messageID)
    {
        case NetKit::ID_NEW_INCOMING_CONNECTION:
            // The tester reached the listen port from outside.
            m_LastConnectionTestResult = kTesterPublicIPIsConnectable;
            m_ConnectionTester->ReportReached();
            return true;
        case NetKit::ID_DISCONNECTION_NOTIFICATION:
        case NetKit::ID_CONNECTION_LOST:
            return true;
        default:
            return false;
    }
}
