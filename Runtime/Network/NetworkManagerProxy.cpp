// The network manager's side of the outside helpers: the connection tester
// and the relay proxy.
#include "Platform/NetKit/Peer.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkManager.h"

namespace
{
const int32_t kProxyVersion = 1;
// The server's face at the relay proxy.
const NetworkPlayer kProxyServerPlayerIndex = -2;
const char kCannotResolveProxy[] =
    "Cannot resolve proxy address, make sure you are connected to the internet before connecting to a server.";

void WriteInvertedAddress(NetKit::BitStream& stream, const NetKit::SystemAddress& address)
{
    stream.WriteRaw32(~address.binaryAddress);
    stream.WriteU16(address.port);
}
}  // namespace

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
            m_LastConnectionTestResult = kTesterReachable;
            m_ConnectionTester->ReportReached();
            return true;
        case NetKit::ID_DISCONNECTION_NOTIFICATION:
        case NetKit::ID_CONNECTION_LOST:
            return true;
        default:
            return false;
    }
}

void NetworkManager::SetProxy(bool useProxy, const std::string& host, unsigned short port, const std::string& password)
{
    m_UseProxy = useProxy;
    m_ProxyHost = host;
    m_ProxyAddress.binaryAddress = 0;
    m_ProxyAddress.port = port;
    m_ProxyPassword = password;
    m_RelayPort = 0;
}

bool NetworkManager::SendMessageTo(const NetKit::BitStream& message, const NetKit::SystemAddress& target,
                                   NetKit::PacketReliability reliability)
{
    const NetworkPlayerRecord* record = IsServer() ? FindPlayer(target) : nullptr;
    const bool toProxiedClient = record != nullptr && record->throughProxy;
    const bool toServerThroughProxy = !IsServer() && m_UseProxy && target == m_ProxyAddress;
    if (!toProxiedClient && !toServerThroughProxy)
        return m_Peer->Send(&message, NetKit::HIGH_PRIORITY, reliability, 0, target, false);
    NetKit::BitStream framed;
    if (toProxiedClient)
    {
        framed.WriteU8(kProxyToClientMessage);
        WriteInvertedAddress(framed, target);
    }
    else
        framed.WriteU8(kProxyToServerMessage);
    framed.WriteBits(message.GetData(), message.GetNumberOfBitsUsed());
    return m_Peer->Send(&framed, NetKit::HIGH_PRIORITY, reliability, 0, m_ProxyAddress, false);
}

bool NetworkManager::SendRPCTo(const char* name, const NetKit::BitStream& payload, const NetKit::SystemAddress& target,
                               const uint64_t* timestamp)
{
    const NetworkPlayerRecord* record = IsServer() ? FindPlayer(target) : nullptr;
    const bool proxied = (record != nullptr && record->throughProxy) || (IsClient() && m_UseProxy);
    if (!proxied)
        return m_Peer->RPC(name, &payload, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, target, false,
                           timestamp);
    NetKit::BitStream message;
    NetKit::WriteRPCMessage(message, name, &payload, timestamp);
    return SendMessageTo(message, target);
}

void NetworkManager::ConnectServerToProxy()
{
    ResolveEndpoint(m_ProxyAddress, m_ProxyHost, kCannotResolveProxy);
    const std::string host = m_ProxyAddress.ToString(false);
    if (!m_Peer->Connect(host.c_str(), m_ProxyAddress.port, m_ProxyPassword.data(),
                         static_cast<int>(m_ProxyPassword.size()), 0, 12, 500, 0))
        ErrorString(
            "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing "
            "connections.");
}

int NetworkManager::ConnectClientToProxy(const std::string& address, int port, const std::string& password)
{
    NetKit::SystemAddress wanted;
    const std::string resolved = NetKit::ResolveHostNameWithin(address.c_str(), 2000);
    if (port <= 0 || port > 0xFFFF || resolved.empty() || !wanted.SetBinaryAddress(resolved.c_str()))
    {
        ErrorString(
            "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing "
            "connections.");
        return kIncorrectParameters;
    }
    wanted.port = static_cast<unsigned short>(port);
    m_ProxiedServerAddress = wanted;
    m_ConnectPassword = password;
    ResolveEndpoint(m_ProxyAddress, m_ProxyHost, kCannotResolveProxy);
    const std::string host = m_ProxyAddress.ToString(false);
    if (!m_Peer->Connect(host.c_str(), m_ProxyAddress.port, m_ProxyPassword.data(),
                         static_cast<int>(m_ProxyPassword.size()), 0, 12, 500, 0))
    {
        ErrorString(
            "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing "
            "connections.");
        return kIncorrectParameters;
    }
    NetworkInfo("Running as client. No player ID set yet.");
    return kNoError;
}

bool NetworkManager::HandleProxyPacket(uint8_t messageID)
{
    const NetKit::SystemAddress sender = m_Packet->systemAddress;
    const bool fromProxy = m_UseProxy && sender == m_ProxyAddress;
    if (messageID == kProxyRelayedMessage || messageID == kProxyServerInitMessage)
    {
        // Only the configured proxy relays: anyone else could pose as any
        // relayed client.
        if (!fromProxy || !IsServer())
        {
            DropFromSender(messageID == kProxyRelayedMessage ? "a relayed message" : "a proxy answer");
            return true;
        }
        if (messageID == kProxyRelayedMessage)
        {
            HandleRelayedMessage();
            return true;
        }
        NetKit::BitStream stream(m_Packet->data, m_Packet->length);
        int32_t version = 0;
        uint16_t relayPort = 0;
        if (!stream.IgnoreBits(8) || !stream.ReadS32(version) || !stream.ReadU16(relayPort))
        {
            DropMalformed("proxy answer");
            return true;
        }
        NetworkDetail("Proxy version %d", version);
        if (relayPort != 0)
        {
            m_RelayPort = relayPort;
            NetworkDetail("Successfully initialized relay service from proxy server. Using port %u.", relayPort);
            NotifyScripts(kOnServerInitialized, kProxyServerPlayerIndex);
        }
        else
        {
            NetworkDetail("Failed to initialize relay service from proxy server. No available ports reported.");
            NotifyScripts(kOnServerInitialized, kNoPlayerIndex);
        }
        return true;
    }
    if (!fromProxy)
        return false;
    switch (messageID)
    {
        case NetKit::ID_CONNECTION_REQUEST_ACCEPTED:
            if (IsServer())
            {
                NetKit::BitStream init;
                init.WriteU8(kProxyServerInitMessage);
                init.WriteS32(kProxyVersion);
                if (m_Peer->Send(&init, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, m_ProxyAddress, false))
                    NetworkInfo("Sending init req. to proxy server at %s", sender.ToString().c_str());
                else
                    ErrorString("Failed to send server init to proxy server.");
                return true;
            }
            {
                NetKit::BitStream init;
                init.WriteU8(kProxyClientInitMessage);
                init.WriteS32(1);
                WriteInvertedAddress(init, m_ProxiedServerAddress);
                init.WriteBit(!m_ConnectPassword.empty());
                if (!m_ConnectPassword.empty())
                {
                    init.WriteU64(m_ConnectPassword.size());
                    init.WriteBytes(reinterpret_cast<const uint8_t*>(m_ConnectPassword.data()),
                                    m_ConnectPassword.size());
                }
                init.WriteBit(m_UseNat);
                init.WriteS32(1);
                NetworkInfo("Sending init req. to %s, relayed through proxy",
                            m_ProxiedServerAddress.ToString().c_str());
                if (!m_Peer->Send(&init, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, m_ProxyAddress, false))
                    ErrorString("Failed to send client init to server.");
                // The server's initialization follows through the proxy.
                ClientInit();
            }
            return true;
        case NetKit::ID_INVALID_PASSWORD:
            ErrorString(
                "The proxy server is using a password and has refused our connection because we did not set it "
                "correctly.");
            NotifyScripts(kOnFailedToConnect, kInvalidPassword);
            return true;
        case NetKit::ID_DISCONNECTION_NOTIFICATION:
        case NetKit::ID_CONNECTION_LOST:
            if (IsServer())
            {
                NetworkDetail("Lost connection to proxy server at %s", sender.ToString().c_str());
                return true;
            }
            return false;
        default:
            return false;
    }
}

void NetworkManager::HandleRelayedMessage()
{
    NetKit::Packet* outer = m_Packet;
    if (outer->length < 8)
    {
        DropMalformed("relayed message");
        return;
    }
    NetKit::BitStream stream(outer->data, outer->length);
    uint32_t raw = 0;
    uint16_t port = 0;
    stream.IgnoreBits(8);
    stream.ReadRaw32(raw);
    stream.ReadU16(port);
    NetKit::SystemAddress client;
    client.binaryAddress = ~raw;
    client.port = port;
    uint8_t inner = outer->data[7];
    if (inner == NetKit::ID_TIMESTAMP)
    {
        if (outer->length < 17)
        {
            DropMalformed("relayed message");
            return;
        }
        inner = outer->data[16];
    }
    // The client's message as if it came from the client itself.
    NetKit::Packet relayed = *outer;
    relayed.systemAddress = client;
    relayed.data = outer->data + 7;
    relayed.length = outer->length - 7;
    relayed.bitSize = relayed.length * 8;
    switch (inner)
    {
        case NetKit::ID_RPC:
        {
            SetReceivingNetworkManager(this);
            const char* error = m_Peer->HandleRPCPacket(relayed.data, relayed.length, client);
            SetReceivingNetworkManager(nullptr);
            if (error != nullptr)
                NetworkError("Error receiving proxy RPC: %s", error);
            return;
        }
        case NetKit::ID_DISCONNECTION_NOTIFICATION:
            NetworkInfo("A proxied client has disconnected from this server. Player ID %d, IP %s",
                        GetPlayerIndex(client), client.ToString().c_str());
            RemovePlayer(client);
            return;
        case kStateUpdateMessage:
        case kStateUpdateInitialMessage:
            NetworkDetail("State update from client %s, through proxy", client.ToString().c_str());
            m_Packet = &relayed;
            HandlePacket(inner);
            m_Packet = outer;
            return;
        case kClientInitializationMessage:
        {
            if (FindPlayer(client) != nullptr)
            {
                DropFromSender("a second client initialization");
                return;
            }
            NetKit::BitStream request(relayed.data, relayed.length);
            int32_t version = 0;
            if (request.IgnoreBits(8) && request.ReadS32(version))
                NetworkDetail("Proxy version %d", version);
            m_Packet = &relayed;
            AdmitPlayer(client);
            m_Packet = outer;
            return;
        }
        default:
            NetworkError("Unhandled relayed message %d from %s", inner, client.ToString().c_str());
            return;
    }
}

void NetworkManager::SetFacilitatorEndpoint(const std::string& host, unsigned short port)
{
    m_FacilitatorHost = host;
    m_FacilitatorAddress.binaryAddress = 0;
    m_FacilitatorAddress.port = port;
}

void NetworkManager::ConnectToFacilitator()
{
    ResolveEndpoint(m_FacilitatorAddress, m_FacilitatorHost,
                    "Cannot resolve facilitator address, make sure you are connected to the internet before connecting "
                    "to a server with NAT punchthrough enabled");
    m_Punchthrough.SetFacilitator(m_FacilitatorAddress);
    const std::string host = m_FacilitatorAddress.ToString(false);
    if (!m_Peer->Connect(host.c_str(), m_FacilitatorAddress.port, "", 0, 0, 12, 500, 0))
        ErrorString(Format("Failed to connect to NAT facilitator at %s\n", m_FacilitatorAddress.ToString().c_str()));
}

int NetworkManager::ConnectToGuid(const NetKit::NetKitGUID& guid, int localPort, const std::string& password)
{
    SetUseNat(true);
    Disconnect(200, true);
    if (localPort < 0 || localPort > 0xFFFF || !m_Peer->Startup(2, 1, static_cast<unsigned short>(localPort)))
    {
        ErrorString("Failed to initialize network connection before connecting.");
        return kCreateSocketOrThreadFailure;
    }
    ResolveEndpoint(m_FacilitatorAddress, m_FacilitatorHost,
                    "Cannot resolve facilitator address, make sure you are connected to the internet before connecting "
                    "to a server with NAT punchthrough enabled");
    m_Punchthrough.SetFacilitator(m_FacilitatorAddress);
    const std::string host = m_FacilitatorAddress.ToString(false);
    if (!m_Peer->Connect(host.c_str(), m_FacilitatorAddress.port, "", 0, 0, 12, 500, 0))
    {
        ErrorString(Format("Failed to connect to NAT facilitator at %s\n", m_FacilitatorAddress.ToString().c_str()));
        return kCreateSocketOrThreadFailure;
    }
    NetworkInfo("Sent connect request to facilitator at %s\n", m_FacilitatorAddress.ToString().c_str());
    if (!password.empty())
        m_ConnectPassword = password;
    m_NATTarget = guid;
    return kNoError;
}

void NetworkManager::ChangeFacilitator(const NetKit::SystemAddress& address)
{
    m_Peer->CloseConnection(m_FacilitatorAddress, true, 0, NetKit::LOW_PRIORITY);
    const bool wasConnected = m_Peer->IsActive() && m_Peer->IsConnected(m_FacilitatorAddress);
    m_OldFacilitatorAddress = m_FacilitatorAddress;
    m_FacilitatorAddress = address;
    m_Punchthrough.SetFacilitator(address);
    if (!wasConnected)
        return;
    const std::string host = address.ToString(false);
    if (!m_Peer->Connect(host.c_str(), address.port, "", 0, 0, 12, 500, 0))
        ErrorString("Internal problem connecting to new facilitator address");
}

bool NetworkManager::HandleNatPacket(uint8_t messageID)
{
    const NetKit::SystemAddress sender = m_Packet->systemAddress;
    if (m_UseNat && m_Punchthrough.IsAttached())
    {
        NetKit::NatPunchthroughResult result;
        switch (m_Punchthrough.Intercept(*m_Packet, result))
        {
            case NetKit::NatPunchthroughClient::kConsumed:
                return true;
            case NetKit::NatPunchthroughClient::kResult:
            {
                NetKit::Packet packet;
                packet.systemAddress = result.sender;
                packet.guid = result.guid;
                packet.data = result.data.data();
                packet.length = static_cast<uint32_t>(result.data.size());
                packet.bitSize = packet.length * 8;
                HandleNatResult(packet);
                return true;
            }
            case NetKit::NatPunchthroughClient::kNotMine:
                break;
        }
    }
    // Results come only from the punch-through client, never off the wire.
    if (messageID >= NetKit::ID_NAT_TARGET_NOT_CONNECTED && messageID <= NetKit::ID_NAT_PUNCHTHROUGH_SUCCEEDED)
    {
        DropFromSender("a punch-through message");
        return true;
    }
    if (messageID == NetKit::ID_CONNECTION_REQUEST_ACCEPTED && m_UseNat && sender == m_FacilitatorAddress)
    {
        NetworkInfo("Connected to facilitator at %s\n", sender.ToString().c_str());
        if (!IsServer())
        {
            NetworkInfo("Doing NAT punch through to %s using %s\n", m_NATTarget.ToString().c_str(),
                        sender.ToString().c_str());
            m_Punchthrough.OpenNAT(m_NATTarget, m_FacilitatorAddress);
        }
        return true;
    }
    if ((messageID == NetKit::ID_DISCONNECTION_NOTIFICATION || messageID == NetKit::ID_CONNECTION_LOST) && IsServer() &&
        sender == m_OldFacilitatorAddress)
        return true;
    return false;
}

void NetworkManager::HandleNatResult(const NetKit::Packet& result)
{
    NetKit::BitStream stream(result.data, result.length);
    uint8_t id = 0;
    stream.ReadU8(id);
    const std::string sender = result.systemAddress.ToString();
    switch (id)
    {
        case NetKit::ID_NAT_PUNCHTHROUGH_SUCCEEDED:
        {
            uint8_t initiator = 0;
            stream.ReadU8(initiator);
            if (initiator == 0)
            {
                NetworkInfo("Successfully accepted NAT punchthrough connection from %s\n", sender.c_str());
                return;
            }
            NetworkInfo("Successfully performed NAT punchthrough to %s\n", sender.c_str());
            m_ServerAddress = result.systemAddress;
            const std::string host = result.systemAddress.ToString(false);
            if (!m_Peer->Connect(host.c_str(), result.systemAddress.port, m_ConnectPassword.data(),
                                 static_cast<int>(m_ConnectPassword.size()), 0, 12, 500, 0))
                ErrorString(
                    "Failed to connect. This is caused by an incorrect parameters, internal error or too many "
                    "existing connections.");
            return;
        }
        case NetKit::ID_NAT_TARGET_NOT_CONNECTED:
        case NetKit::ID_NAT_TARGET_CONNECTION_LOST:
        {
            uint64_t guid = 0;
            NetKit::NetKitGUID target;
            if (stream.ReadU64(guid))
                target.g = guid;
            if (id == NetKit::ID_NAT_TARGET_NOT_CONNECTED)
            {
                ErrorString(Format("NAT target %s not connected to NAT facilitator %s\n", target.ToString().c_str(),
                                   sender.c_str()));
                NotifyScripts(kOnFailedToConnect, kNATTargetNotConnected);
            }
            else
            {
                ErrorString(Format("Connection to target %s lost\n", target.ToString().c_str()));
                NotifyScripts(kOnFailedToConnect, kNATTargetConnectionLost);
            }
            return;
        }
        case NetKit::ID_NAT_PUNCHTHROUGH_FAILED:
        {
            bool initiator = false;
            if (stream.ReadBit(initiator) && initiator)
            {
                ErrorString(Format("Initiating NAT punchthrough attempt to target %s failed\n",
                                   result.guid.ToString().c_str()));
                NotifyScripts(kOnFailedToConnect, kNATPunchthroughFailed);
            }
            else
                ErrorString(Format("Receiving NAT punchthrough attempt from target %s failed\n",
                                   result.guid.ToString().c_str()));
            return;
        }
        default:
            return;
    }
}
