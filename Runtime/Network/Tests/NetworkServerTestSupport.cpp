/*
 * Runs small NetKit servers on the local machine that answer a networking peer's messages from
 * inside a test. Each constructor starts a peer and, on success, records its port. From then on
 * answers are made only while a test calls Service(), which empties the peer's queue, picks a
 * branch by the packet's first byte and frees the packet. The address lists filled on the way
 * decide how later messages are routed, and the public counters let a test see what arrived.
 */
#include "Runtime/Network/Tests/NetworkServerTestSupport.h"

#include <algorithm>
#include <cstdint>

#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/MasterServerInterface.h"

TestMasterServer::TestMasterServer() : m_Peer(NetKit::CreatePeer())
{
    // m_Port keeps its 0 when the start fails, and the real port can be read only once the peer is
    // up.
    if (m_Peer->Startup(8, 0, 0))
    {
        m_Peer->SetMaximumIncomingConnections(8);
        m_Port = m_Peer->GetInternalID().port;
    }
}

NetKit::SystemAddress TestMasterServer::Address() const
{
    NetKit::SystemAddress address;
    address.SetBinaryAddress("127.0.0.1");
    address.port = m_Port;
    return address;
}

void TestMasterServer::Service()
{
    while (NetKit::Packet* packet = m_Peer->Receive())
    {
        Handle(*packet);
        // Handle takes the packet by reference, so whatever it keeps has to be copied, as the
        // address in m_Connected is, before the memory goes back to the peer.
        m_Peer->DeallocatePacket(packet);
    }
    m_Peer->Sleep(0);
}

bool TestMasterServer::SendTo(const NetKit::SystemAddress& target, const std::vector<uint8_t>& bytes)
{
    NetKit::BitStream stream;
    stream.WriteBytes(bytes.data(), bytes.size());
    return m_Peer->Send(&stream, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, target, false);
}

std::vector<uint8_t> TestMasterServer::HostListReply(const std::string& gameType) const
{
    NetKit::BitStream stream;
    m_HostList.WriteReply(stream, gameType);
    // The stream ends with this call, so its bytes are copied out. A query in Handle sends these
    // same bytes, so a test can take a real reply, alter it and pass it to SendTo.
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

void TestMasterServer::Handle(const NetKit::Packet& packet)
{
    // An empty packet has no id byte to look at.
    if (packet.length == 0)
        return;
    if (packet.data[0] == NetKit::ID_NEW_INCOMING_CONNECTION)
    {
        m_Connected.push_back(packet.systemAddress);
        return;
    }
    NetKit::TableRequest request;
    if (!NetKit::ReadTableRequest(packet.data, packet.length, request))
        return;
    switch (request.id)
    {
        case NetKit::ID_DATABASE_UPDATE_ROW:
        {
            // Counted before the table is touched, so m_Updates includes updates that give no row
            // id. A nonzero id goes back to the sender; on 0 it hears nothing.
            ++m_Updates;
            const uint32_t made = m_HostList.Update(packet.systemAddress, packet.guid, request, SIZE_MAX);
            if (made == 0)
                return;
            NetKit::BitStream answer;
            answer.WriteU8(kMasterServerRowIDMessage);
            answer.WriteU32(made);
            m_Peer->Send(&answer, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, packet.systemAddress, false);
            return;
        }
        case NetKit::ID_DATABASE_REMOVE_ROW:
            ++m_Removes;
            m_HostList.Remove(packet.systemAddress, request);
            return;
        case NetKit::ID_DATABASE_QUERY_REQUEST:
            ++m_Queries;
            // The table name in the request serves as the game type.
            SendTo(packet.systemAddress, HostListReply(request.tableName));
            return;
        default:
            return;
    }
}

void WriteInvertedAddress(NetKit::BitStream& stream, const NetKit::SystemAddress& address)
{
    // Inverting twice gives the address back, which is how ReadProxyClientInit undoes it:
    // 0x7F000001 goes out as 0x80FFFFFE. The port is not inverted.
    stream.WriteRaw32(~address.binaryAddress);
    stream.WriteU16(address.port);
}

TestConnectionTesterServer::TestConnectionTesterServer() : m_Peer(NetKit::CreatePeer())
{
    if (m_Peer->Startup(4, 0, 0))
    {
        m_Peer->SetMaximumIncomingConnections(4);
        m_Port = m_Peer->GetInternalID().port;
    }
}

void TestConnectionTesterServer::Service()
{
    while (NetKit::Packet* packet = m_Peer->Receive())
    {
        NetKit::BitStream stream(packet->data, packet->length);
        uint8_t id = 0;
        stream.ReadU8(id);
        NetKit::BitStream answer;
        // With m_Silent set, packets are still drained and freed but none gets a reply, so the
        // requester has to run into its own timeout.
        if (!m_Silent && id == kNatTypeDetectionRequest)
        {
            answer.WriteU8(kNatTypeDetectionResult);
            answer.WriteU8(static_cast<uint8_t>(m_NatType));
        }
        else if (!m_Silent && id == kConnectionTestRequest)
        {
            int32_t port = -1;
            stream.ReadS32(port);
            // Kept as it was sent, before the range check, so a test can see a port that is never
            // dialled.
            m_RequestedPort = port;
            // The blocked case answers at once. Otherwise the connection itself is the reply and
            // the answer stays empty. The range check keeps the cast to 16 bits exact: 65536 would
            // become 0.
            if (m_Blocked)
                answer.WriteU8(kConnectionTestUnreachable);
            else if (port > 0 && port <= 0xFFFF)
                m_Peer->Connect("127.0.0.1", static_cast<unsigned short>(port), "", 0, 0, 12, 500);
        }
        if (answer.GetNumberOfBitsUsed() > 0)
            m_Peer->Send(&answer, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, packet->systemAddress, false);
        m_Peer->DeallocatePacket(packet);
    }
    m_Peer->Sleep(0);
}

bool ReadProxyClientInit(const uint8_t* data, size_t length, NetKit::SystemAddress& server, std::string& password)
{
    NetKit::BitStream stream(data, length);
    uint8_t id = 0;
    int32_t one = 0, version = 0;
    uint32_t raw = 0;
    uint16_t port = 0;
    bool hasPassword = false, useNat = false;
    // The order of the reads is the layout of the message, and the chain stops at the first one
    // that fails. The value read into one is only stepped over.
    if (!stream.ReadU8(id) || id != kProxyClientInitMessage || !stream.ReadS32(one) || !stream.ReadRaw32(raw) ||
        !stream.ReadU16(port) || !stream.ReadBit(hasPassword))
        return false;
    password.clear();
    if (hasPassword)
    {
        uint64_t size = 0;
        // The size comes from the sender, so it is bounded before the resize, by 255 and by the
        // whole bytes left: with 20 unread bits, 20 / 8 allows 2.
        if (!stream.ReadU64(size) || size > 255 || size > stream.GetNumberOfUnreadBits() / 8)
            return false;
        password.resize(static_cast<size_t>(size));
        if (!stream.ReadBytes(reinterpret_cast<uint8_t*>(password.data()), password.size()))
            return false;
    }
    if (!stream.ReadBit(useNat) || !stream.ReadS32(version))
        return false;
    // The server is set only after every field was read, so it keeps its old value on failure; the
    // password may have changed by then.
    server.binaryAddress = ~raw;
    server.port = port;
    return true;
}

TestRelayProxy::TestRelayProxy() : m_Peer(NetKit::CreatePeer())
{
    if (m_Peer->Startup(8, 0, 0))
    {
        m_Peer->SetMaximumIncomingConnections(8);
        m_Port = m_Peer->GetInternalID().port;
    }
}

void TestRelayProxy::Forward(const NetKit::SystemAddress& target, const uint8_t* bytes, size_t length)
{
    NetKit::BitStream stream;
    stream.WriteBytes(bytes, length);
    // Counts only the sends the peer accepted.
    if (m_Peer->Send(&stream, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, target, false))
        ++m_Forwarded;
}

void TestRelayProxy::Service()
{
    while (NetKit::Packet* packet = m_Peer->Receive())
    {
        const NetKit::SystemAddress from = packet->systemAddress;
        const uint8_t id = packet->length > 0 ? packet->data[0] : 0;
        // Only senders whose init was accepted are listed, so a message for the server from any
        // other address matches no branch and is dropped.
        const bool fromClient = std::find(m_Clients.begin(), m_Clients.end(), from) != m_Clients.end();
        if (id == kProxyServerInitMessage)
        {
            // One server is held at a time; a later registration replaces it and leaves the client
            // list alone.
            m_Server = from;
            NetKit::BitStream answer;
            answer.WriteU8(kProxyServerInitMessage);
            answer.WriteS32(1);
            answer.WriteU16(m_RelayPort);
            m_Peer->Send(&answer, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, from, false);
        }
        else if (id == kProxyClientInitMessage)
        {
            NetKit::SystemAddress wanted;
            std::string password;
            // The client has to name the address the server registered from. The password is read
            // only to get past it and does not affect the choice. An accepted client gets no reply
            // here.
            if (ReadProxyClientInit(packet->data, packet->length, wanted, password) && wanted == m_Server)
                m_Clients.push_back(from);
            else
                ++m_RefusedInits;
        }
        else if (id == kProxyToServerMessage && fromClient && !m_Server.IsUnassigned())
        {
            // The id byte is swapped for a header that tells the server which client spoke: 133,
            // a, b becomes 135, address, port, a, b. The length minus 1 can't wrap, as an empty
            // packet has id 0 and never gets here.
            NetKit::BitStream relayed;
            relayed.WriteU8(kProxyRelayedMessage);
            relayed.WriteRaw32(~from.binaryAddress);
            relayed.WriteU16(from.port);
            relayed.WriteBytes(packet->data + 1, packet->length - 1);
            Forward(m_Server, relayed.GetData(), relayed.GetNumberOfBytesUsed());
        }
        else if (id == kProxyToClientMessage && from == m_Server && packet->length >= 7)
        {
            // The header takes 7 bytes: id, 4 of address, 2 of port. A 10-byte message thus
            // delivers its last 3 bytes, and one of exactly 7 an empty payload.
            NetKit::BitStream head(packet->data + 1, 6);
            uint32_t raw = 0;
            uint16_t port = 0;
            head.ReadRaw32(raw);
            head.ReadU16(port);
            NetKit::SystemAddress client;
            client.binaryAddress = ~raw;
            client.port = port;
            if (std::find(m_Clients.begin(), m_Clients.end(), client) != m_Clients.end())
                Forward(client, packet->data + 7, packet->length - 7);
        }
        else if ((id == NetKit::ID_DISCONNECTION_NOTIFICATION || id == NetKit::ID_CONNECTION_LOST) && fromClient)
        {
            // The find can't miss: fromClient came from the same list, which has not changed
            // since.
            m_Clients.erase(std::find(m_Clients.begin(), m_Clients.end(), from));
            // A lost connection is passed on as a plain disconnection, so the server handles both
            // ways of leaving alike.
            const uint8_t gone = NetKit::ID_DISCONNECTION_NOTIFICATION;
            NetKit::BitStream relayed;
            relayed.WriteU8(kProxyRelayedMessage);
            relayed.WriteRaw32(~from.binaryAddress);
            relayed.WriteU16(from.port);
            relayed.WriteU8(gone);
            Forward(m_Server, relayed.GetData(), relayed.GetNumberOfBytesUsed());
        }
        m_Peer->DeallocatePacket(packet);
    }
    m_Peer->Sleep(0);
}

TestFacilitator::TestFacilitator() : m_Peer(NetKit::CreatePeer())
{
    if (m_Peer->Startup(8, 0, 0))
    {
        m_Peer->SetMaximumIncomingConnections(8);
        m_Port = m_Peer->GetInternalID().port;
    }
}

NetKit::SystemAddress TestFacilitator::Address() const
{
    NetKit::SystemAddress address;
    address.SetBinaryAddress("127.0.0.1");
    address.port = m_Port;
    return address;
}

bool TestFacilitator::SendTo(const NetKit::SystemAddress& target, const std::vector<uint8_t>& bytes)
{
    NetKit::BitStream stream;
    stream.WriteBytes(bytes.data(), bytes.size());
    return m_Peer->Send(&stream, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, target, false);
}

void TestFacilitator::Service()
{
    while (NetKit::Packet* packet = m_Peer->Receive())
    {
        const uint8_t id = packet->length > 0 ? packet->data[0] : 0;
        if (id == NetKit::ID_NEW_INCOMING_CONNECTION)
            m_Connected.push_back({packet->guid, packet->systemAddress});
        else if (id == NetKit::ID_NAT_PUNCHTHROUGH_REQUEST)
        {
            NetKit::BitStream stream(packet->data, packet->length);
            uint64_t wanted = 0;
            stream.IgnoreBits(8);
            stream.ReadU64(wanted);
            const std::pair<NetKit::NetKitGUID, NetKit::SystemAddress>* target = nullptr;
            // There is no break, so a GUID listed twice resolves to its latest entry. The pointer
            // leads into m_Connected, which must not grow until both announcements are out.
            for (const auto& entry : m_Connected)
                if (entry.first.g == wanted)
                    target = &entry;
            if (target == nullptr)
            {
                NetKit::BitStream answer;
                answer.WriteU8(NetKit::ID_NAT_TARGET_NOT_CONNECTED);
                answer.WriteU64(wanted);
                m_Peer->Send(&answer, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, packet->systemAddress, false);
            }
            else
            {
                // Both sides get the same layout: id, the other side's 64-bit GUID, its inverted
                // address and port, then 1 for the initiator or 0.
                const auto announce = [&](const NetKit::SystemAddress& to, const NetKit::NetKitGUID& otherGUID,
                                          const NetKit::SystemAddress& other, bool initiator)
                {
                    NetKit::BitStream answer;
                    answer.WriteU8(NetKit::ID_NAT_CONNECT_AT_TIME);
                    answer.WriteU64(otherGUID.g);
                    WriteInvertedAddress(answer, other);
                    answer.WriteU8(initiator ? 1 : 0);
                    m_Peer->Send(&answer, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, to, false);
                };
                announce(packet->systemAddress, target->first, target->second, true);
                announce(target->second, packet->guid, packet->systemAddress, false);
            }
        }
        m_Peer->DeallocatePacket(packet);
    }
    m_Peer->Sleep(0);
}
