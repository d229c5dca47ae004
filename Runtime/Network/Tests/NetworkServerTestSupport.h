#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/NetKit/NetKitTypes.h"
#include "Platform/NetKit/Peer.h"
#include "Platform/NetKit/TableDatabase.h"
#include "Runtime/Network/MasterServerHostList.h"
#include "Runtime/Network/NetworkManager.h"

// A master server of our own for tests: one table per game type, rows with
// ids, on 127.0.0.1 at a port the system picks. Its rows put four columns of
// its own ahead of the eight a host registers and the host's GUID after them.
class TestMasterServer
{
public:
    using Row = MasterServerHostList::Row;

    TestMasterServer();
    unsigned short Port() const { return m_Port; }
    NetKit::SystemAddress Address() const;
    // Takes every waiting packet and answers it.
    void Service();
    // Sends raw bytes to a connected peer.
    bool SendTo(const NetKit::SystemAddress& target, const std::vector<uint8_t>& bytes);
    // The host-list reply it would send for a game type.
    std::vector<uint8_t> HostListReply(const std::string& gameType) const;
    NetKit::PeerInterface& Peer() { return *m_Peer; }

    MasterServerHostList m_HostList;
    std::map<std::string, std::vector<Row>>& m_Tables = m_HostList.m_Tables;
    int m_Updates = 0;
    int m_Removes = 0;
    int m_Queries = 0;
    std::vector<NetKit::SystemAddress> m_Connected;

private:
    void Handle(const NetKit::Packet& packet);

    std::unique_ptr<NetKit::PeerInterface> m_Peer;
    unsigned short m_Port = 0;
};

// The redirect's form of an address: the bit-inverted raw address, then the
// port.
void WriteInvertedAddress(NetKit::BitStream& stream, const NetKit::SystemAddress& address);

// A connection tester of our own: answers a NAT-type request with its set
// type, and a reachability request (253) by connecting back to the port it
// names, or with 254 when told the port is blocked.
class TestConnectionTesterServer
{
public:
    TestConnectionTesterServer();
    unsigned short Port() const { return m_Port; }
    void Service();

    int m_NatType = 0;
    bool m_Blocked = false;
    bool m_Silent = false;
    int m_RequestedPort = -1;

private:
    std::unique_ptr<NetKit::PeerInterface> m_Peer;
    unsigned short m_Port = 0;
};

// A relay proxy of our own: a server registers with 136 and gets a relay
// port; a client's 132 names the server it wants, after which its 133
// messages reach that server as 135 and the server's 134 messages reach the
// client unwrapped.
class TestRelayProxy
{
public:
    TestRelayProxy();
    unsigned short Port() const { return m_Port; }
    void Service();
    NetKit::PeerInterface& Peer() { return *m_Peer; }

    uint16_t m_RelayPort = 40000;
    int m_RefusedInits = 0;
    int m_Forwarded = 0;

private:
    void Forward(const NetKit::SystemAddress& target, const uint8_t* bytes, size_t length);

    std::unique_ptr<NetKit::PeerInterface> m_Peer;
    unsigned short m_Port = 0;
    NetKit::SystemAddress m_Server;
    std::vector<NetKit::SystemAddress> m_Clients;
};

// Reads a client's 132: the wanted server and the password, at most 255
// bytes long; false for anything else.
bool ReadProxyClientInit(const uint8_t* data, size_t length, NetKit::SystemAddress& server, std::string& password);

// A NAT facilitator of our own: hosts and clients stay connected to it; a
// client's request (70) for a GUID that is connected sends both sides the
// other's address (72), the client as the initiator; for one that is not, 69.
class TestFacilitator
{
public:
    TestFacilitator();
    unsigned short Port() const { return m_Port; }
    NetKit::SystemAddress Address() const;
    void Service();
    NetKit::PeerInterface& Peer() { return *m_Peer; }
    std::vector<std::pair<NetKit::NetKitGUID, NetKit::SystemAddress>> m_Connected;
    bool SendTo(const NetKit::SystemAddress& target, const std::vector<uint8_t>& bytes);

private:
    std::unique_ptr<NetKit::PeerInterface> m_Peer;
    unsigned short m_Port = 0;
};
