// A small master server of our own: lists hosted games by game type so that
// players can find them, speaking the table-database messages the engine's
// master-server interface sends (queries, row updates and removals) through
// the networking kit. Each game type is a table and each host one row, kept
// only while the host stays connected.
//   master-server [--port N]     (default 24466; 0 takes a free port)
// It prints "master server listening on port N" once it listens, and runs
// until it is asked to end (SIGTERM or SIGINT).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Platform/NetKit/BitStream.h"
#include "Platform/NetKit/Peer.h"
#include "Platform/NetKit/TableDatabase.h"
#include "Runtime/Network/MasterServerHostList.h"
#include "Runtime/Network/MasterServerInterface.h"

namespace
{
volatile std::sig_atomic_t g_Stop = 0;

void RequestStop(int)
{
    g_Stop = 1;
}

// More hosts than one machine's tests make; past it a registration is not kept.
const size_t kMaximumRows = 1024;
const unsigned kMaximumConnections = 256;

class MasterServer
{
public:
    explicit MasterServer(NetKit::PeerInterface& peer) : m_Peer(peer) {}

    void Handle(const NetKit::Packet& packet)
    {
        if (packet.length == 0)
            return;
        const uint8_t id = packet.data[0];
        if (id == NetKit::ID_DISCONNECTION_NOTIFICATION || id == NetKit::ID_CONNECTION_LOST)
        {
            m_HostList.RemoveRowsOf(packet.systemAddress);
            return;
        }
        NetKit::TableRequest request;
        if (!NetKit::ReadTableRequest(packet.data, packet.length, request))
            return;
        if (request.id == NetKit::ID_DATABASE_UPDATE_ROW)
            Update(packet, request);
        else if (request.id == NetKit::ID_DATABASE_REMOVE_ROW)
            m_HostList.Remove(packet.systemAddress, request);
        else if (request.id == NetKit::ID_DATABASE_QUERY_REQUEST)
            Reply(packet.systemAddress, request.tableName);
    }

private:
    void Send(NetKit::BitStream& stream, const NetKit::SystemAddress& target)
    {
        m_Peer.Send(&stream, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, target, false);
    }

    void Update(const NetKit::Packet& packet, const NetKit::TableRequest& request)
    {
        const uint32_t made = m_HostList.Update(packet.systemAddress, packet.guid, request, kMaximumRows);
        if (made == 0)
            return;
        std::printf("registered host %u in \"%s\"\n", made, request.tableName.c_str());
        std::fflush(stdout);
        NetKit::BitStream answer;
        answer.WriteU8(kMasterServerRowIDMessage);
        answer.WriteU32(made);
        Send(answer, packet.systemAddress);
    }

    void Reply(const NetKit::SystemAddress& target, const std::string& gameType)
    {
        NetKit::BitStream answer;
        m_HostList.WriteReply(answer, gameType);
        Send(answer, target);
    }

    NetKit::PeerInterface& m_Peer;
    MasterServerHostList m_HostList;
};
}  // namespace

int main(int argc, char** argv)
{
    long port = kDefaultMasterServerPort;
    for (int i = 1; i < argc; ++i)
    {
        char* end = nullptr;
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc)
            port = std::strtol(argv[++i], &end, 10);
        if (end == nullptr || *end != '\0' || port < 0 || port > 65535)
        {
            std::fprintf(stderr, "usage: master-server [--port N]   (N from 0 to 65535, default %u)\n",
                         kDefaultMasterServerPort);
            return 2;
        }
    }
    std::unique_ptr<NetKit::PeerInterface> peer(NetKit::CreatePeer());
    if (!peer->Startup(kMaximumConnections, 0, static_cast<unsigned short>(port)))
    {
        std::fprintf(stderr, "master-server: cannot listen on port %ld\n", port);
        return 1;
    }
    peer->SetMaximumIncomingConnections(kMaximumConnections);
    std::signal(SIGTERM, RequestStop);
    std::signal(SIGINT, RequestStop);
    std::printf("master server listening on port %u\n", peer->GetInternalID().port);
    std::fflush(stdout);
    MasterServer server(*peer);
    while (!g_Stop)
    {
        while (NetKit::Packet* packet = peer->Receive())
        {
            server.Handle(*packet);
            peer->DeallocatePacket(packet);
        }
        peer->Sleep(5);
    }
    peer->Shutdown(100);
    return 0;
}
