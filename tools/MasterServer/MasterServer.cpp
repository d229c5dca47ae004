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
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/NetKit/BitStream.h"
#include "Platform/NetKit/Peer.h"
#include "Platform/NetKit/TableDatabase.h"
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

struct Row
{
    uint32_t id = 0;
    NetKit::SystemAddress owner;
    NetKit::NetKitGUID guid;
    std::vector<NetKit::CellUpdate> cells;
};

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
            RemoveRowsOf(packet.systemAddress);
            return;
        }
        NetKit::TableRequest request;
        if (!NetKit::ReadTableRequest(packet.data, packet.length, request))
            return;
        if (request.id == NetKit::ID_DATABASE_UPDATE_ROW)
            Update(packet, request);
        else if (request.id == NetKit::ID_DATABASE_REMOVE_ROW)
            Remove(packet.systemAddress, request);
        else if (request.id == NetKit::ID_DATABASE_QUERY_REQUEST)
            Reply(packet.systemAddress, request.tableName);
    }

private:
    void Send(NetKit::BitStream& stream, const NetKit::SystemAddress& target)
    {
        m_Peer.Send(&stream, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, target, false);
    }

    size_t RowCount() const
    {
        size_t count = 0;
        for (const auto& table : m_Tables)
            count += table.second.size();
        return count;
    }

    // A host changes only its own row; without a known row id it gets a new one.
    void Update(const NetKit::Packet& packet, const NetKit::TableRequest& request)
    {
        std::vector<Row>& rows = m_Tables[request.tableName];
        for (Row& row : rows)
            if (request.hasRowId && row.id == request.rowId && row.owner == packet.systemAddress)
            {
                row.cells = request.cells;
                return;
            }
        if (RowCount() >= kMaximumRows)
            return;
        Row row;
        row.id = m_NextRowID++;
        row.owner = packet.systemAddress;
        row.guid = packet.guid;
        row.cells = request.cells;
        rows.push_back(row);
        std::printf("registered host %u in \"%s\"\n", row.id, request.tableName.c_str());
        std::fflush(stdout);
        NetKit::BitStream answer;
        answer.WriteU8(kMasterServerRowIDMessage);
        answer.WriteU32(row.id);
        Send(answer, packet.systemAddress);
    }

    void Remove(const NetKit::SystemAddress& sender, const NetKit::TableRequest& request)
    {
        std::vector<Row>& rows = m_Tables[request.tableName];
        for (auto row = rows.begin(); row != rows.end(); ++row)
            if (row->id == request.rowId && row->owner == sender)
            {
                rows.erase(row);
                return;
            }
    }

    void RemoveRowsOf(const NetKit::SystemAddress& owner)
    {
        for (auto& table : m_Tables)
            for (auto row = table.second.begin(); row != table.second.end();)
                row = row->owner == owner ? table.second.erase(row) : row + 1;
    }

    // Four columns of the server's own ahead of the eight a host registers,
    // then the host's GUID, as the interface reads them.
    void Reply(const NetKit::SystemAddress& target, const std::string& gameType)
    {
        NetKit::Table table;
        for (const char* name : {"System address", "System port", "Last ping", "Created"})
            table.columns.push_back({name, NetKit::kNumberCell});
        static const NetKit::CellType kTypes[8] = {NetKit::kNumberCell, NetKit::kTextCell,   NetKit::kNumberCell,
                                                   NetKit::kNumberCell, NetKit::kNumberCell, NetKit::kBinaryCell,
                                                   NetKit::kNumberCell, NetKit::kTextCell};
        for (NetKit::CellType type : kTypes)
            table.columns.push_back({"", type});
        table.columns.push_back({"GUID", NetKit::kTextCell});
        auto found = m_Tables.find(gameType);
        if (found != m_Tables.end())
            for (const Row& row : found->second)
            {
                NetKit::TableRow out;
                out.rowId = row.id;
                out.cells.resize(kHostListGUIDCell + 1);
                for (size_t i = 0; i < row.cells.size() && i < 8; ++i)
                    out.cells[kHostListFirstCell + i] = row.cells[i].cell;
                out.cells[kHostListGUIDCell].isEmpty = false;
                out.cells[kHostListGUIDCell].text = row.guid.ToString();
                table.rows.push_back(out);
            }
        NetKit::BitStream answer;
        answer.WriteU8(NetKit::ID_DATABASE_QUERY_REPLY);
        NetKit::WriteTable(answer, table);
        Send(answer, target);
    }

    NetKit::PeerInterface& m_Peer;
    std::map<std::string, std::vector<Row>> m_Tables;
    uint32_t m_NextRowID = 1;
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
