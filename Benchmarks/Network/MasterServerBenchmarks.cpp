// The master-server client against the kit alone: a host list received from
// our own master server on 127.0.0.1 against a kit peer receiving and
// reading the same reply (and against the table reader alone), and the frames of a registered host whose row did not
// change against the network manager's empty frames.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Platform/NetKit/BitStream.h"
#include "Platform/NetKit/Peer.h"
#include "Platform/NetKit/TableDatabase.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/Tests/NetworkServerTestSupport.h"

namespace
{
// Measures receiving a 1,000-row host list and running the idle frames of a registered host, each
// beside a cheaper counterpart. The master server is a test object in the same process, so the
// loops that wait for traffic have to service it as well as the client. A list's arrival is
// reported through a global flag set by the event callback, and the registered host reads its time
// from a global clock that moves only when its benchmark advances it.
const int kRows = 1000;
// Frames per benchmark iteration, so a reported time covers 1,000 frames: 500 microseconds means
// half a microsecond a frame.
const int kFrames = 1000;
// Stays set once a list has come, so it has to be cleared before each new send or the wait ends at
// once.
bool g_ListArrived = false;
double g_Clock = 10000.0;

void NoteEvent(const MessageIdentifier&, int value)
{
    if (value == kHostListReceived)
        g_ListArrived = true;
}
void IgnoreScripts(NetworkManager&, const MessageIdentifier&, const int*) {}
double Clock()
{
    return g_Clock;
}
// Gives the same two addresses on every call, so this source never makes a rebuilt row differ from
// the last one.
std::vector<std::string> Addresses()
{
    return {"10.1.2.3", "192.168.0.4"};
}

// Puts the rows straight into the server's table, with no host registering. Every benchmark that
// uses them therefore gets the same reply contents.
void FillRows(TestMasterServer& server)
{
    std::vector<TestMasterServer::Row>& rows = server.m_Tables["survival"];
    for (int i = 0; i < kRows; ++i)
    {
        TestMasterServer::Row row;
        row.id = static_cast<uint32_t>(i + 1);
        row.guid.g = 1000 + i;
        row.cells.resize(8);
        // Every cell is marked as filled, including 0 and 4, which keep their default values.
        for (NetKit::CellUpdate& cell : row.cells)
            cell.cell.isEmpty = false;
        row.cells[1].cell.text = "Camp number " + std::to_string(i);
        // Cycles through 0 to 7, always below the 8 stored in the next cell.
        row.cells[2].cell.number = i % 8;
        row.cells[3].cell.number = 8;
        // Two 16-byte slots, one address in each. The zero fill ends both strings: the eight
        // characters of the first leave eight zeros, the twelve of the second leave four.
        row.cells[5].cell.binary.assign(32, 0);
        std::memcpy(row.cells[5].cell.binary.data(), "10.0.0.7", 8);
        std::memcpy(row.cells[5].cell.binary.data() + 16, "192.168.1.20", 12);
        row.cells[6].cell.number = 25000 + i;
        row.cells[7].cell.text = "by the lake";
        rows.push_back(row);
    }
}

void HostList_Ours(benchmark::State& state)
{
    EnsureEngineClassesInitialized();
    TestMasterServer server;
    FillRows(server);
    MasterServerInterface* master = MakeLiveObject<MasterServerInterface>();
    master->SetScriptNotifier(&NoteEvent);
    master->SetMasterServerEndpoint("127.0.0.1", server.Port());
    // The flag is global and may still be set from an earlier run of this function.
    g_ListArrived = false;
    master->RequestHostList("survival");
    // The real request makes the client connect, and the timed loop then reuses that connection.
    // The frame limit turns a failure into an error instead of a hang.
    for (int frame = 0; frame < 200000 && !g_ListArrived; ++frame)
    {
        master->NetworkUpdate();
        server.Service();
    }
    if (!g_ListArrived || server.m_Connected.empty())
    {
        state.SkipWithError("the host list did not arrive");
        DestroySingleObject(master);
        return;
    }
    // Serialized once, so building the reply is not timed.
    const std::vector<uint8_t> reply = server.HostListReply("survival");
    for (auto _ : state)
    {
        g_ListArrived = false;
        server.SendTo(server.m_Connected[0], reply);
        server.Peer().Sleep(0);
        while (!g_ListArrived)
        {
            master->NetworkUpdate();
            server.Service();
        }
    }
    // The exact count also shows that repeated replies replace the list: after many iterations it
    // must still hold 1,000 rows, not a multiple.
    if (master->PollHostList().size() != static_cast<size_t>(kRows))
        state.SkipWithError("rows went missing");
    DestroySingleObject(master);
}
BENCHMARK(HostList_Ours)->Unit(benchmark::kMicrosecond);

// The table reader alone on the reply's bytes: a lower bound, since ours
// also times the server's send and the reply's way through the kit.
void HostList_Bound(benchmark::State& state)
{
    TestMasterServer server;
    FillRows(server);
    const std::vector<uint8_t> reply = server.HostListReply("survival");
    for (auto _ : state)
    {
        // Skips the leading byte, which identifies the message; the table starts right after it.
        NetKit::BitStream stream(reply.data() + 1, reply.size() - 1);
        // A new table each time, so allocating and freeing its rows is part of the bound.
        NetKit::Table table;
        NetKit::ReadTable(stream, table);
        benchmark::DoNotOptimize(table.rows.data());
    }
}
BENCHMARK(HostList_Bound)->Unit(benchmark::kMicrosecond);

// The same reply sent by the same server to a plain kit peer, received and
// read into a table: what a client written on the kit alone does.
void HostList_Peer(benchmark::State& state)
{
    TestMasterServer server;
    FillRows(server);
    const std::vector<uint8_t> reply = server.HostListReply("survival");
    std::unique_ptr<NetKit::PeerInterface> client = NetKit::CreatePeer();
    if (!client->Startup(1, 0, 0) || !client->Connect("127.0.0.1", server.Port(), "", 0, 0, 12, 500, 0))
    {
        state.SkipWithError("the kit peer did not start");
        return;
    }
    // Connecting needs both ends to be stepped. Packets that arrive meanwhile are of no interest
    // but still have to be given back to the kit.
    for (int frame = 0; frame < 200000 && server.m_Connected.empty(); ++frame)
    {
        if (NetKit::Packet* packet = client->Receive())
            client->DeallocatePacket(packet);
        server.Service();
    }
    if (server.m_Connected.empty())
    {
        state.SkipWithError("the kit peer did not connect");
        return;
    }
    // Reads the next reply; the rows it held, or -1 when none came.
    auto receive = [&]
    {
        server.SendTo(server.m_Connected[0], reply);
        server.Peer().Sleep(0);
        for (int frame = 0; frame < 200000; ++frame)
        {
            NetKit::Packet* packet = client->Receive();
            // Nothing is waiting, so the server gets a turn. These empty polls count towards the
            // frame limit too.
            if (packet == nullptr)
            {
                server.Service();
                continue;
            }
            // Stays -1 for other kinds of packet and for a table that fails to parse, and the loop
            // then goes on to the next packet.
            long rows = -1;
            // There must be at least one byte after the identifier, and the identifier must match
            // the one the server's reply begins with.
            if (packet->length > 1 && packet->data[0] == reply[0])
            {
                NetKit::BitStream stream(packet->data + 1, packet->length - 1);
                NetKit::Table table;
                if (NetKit::ReadTable(stream, table) == NetKit::TableReadResult::kOk)
                    rows = static_cast<long>(table.rows.size());
                benchmark::DoNotOptimize(table.rows.data());
            }
            // Released only after parsing, because the stream was built over the packet's own
            // bytes, and before the return, so both outcomes give it back.
            client->DeallocatePacket(packet);
            if (rows >= 0)
                return rows;
        }
        // Written as a long because both returns of the lambda must deduce the same type.
        return -1L;
    };
    // One untimed round trip checks the row count; the timed calls do not check it again.
    if (receive() != kRows)
    {
        state.SkipWithError("rows went missing");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(receive());
}
BENCHMARK(HostList_Peer)->Unit(benchmark::kMicrosecond);

// A registered host whose row is due for an update but unchanged: every
// frame rebuilds the row and compares, and sends nothing.
void RegisteredHostFrames_Ours(benchmark::State& state)
{
    EnsureEngineClassesInitialized();
    TestMasterServer server;
    NetworkManager* network = MakeLiveObject<NetworkManager>();
    network->SetScriptNotifier(&IgnoreScripts);
    MasterServerInterface* master = MakeLiveObject<MasterServerInterface>();
    master->SetScriptNotifier(&NoteEvent);
    master->SetWallClock(&Clock);
    master->SetAddressSource(&Addresses);
    master->SetMasterServerEndpoint("127.0.0.1", server.Port());
    // Kept so that later benchmarks find the manager table as it was before this one.
    Object* previousNetwork = GetManagerFromTable(kNetworkManagerSlot);
    Object* previousMaster = GetManagerFromTable(kMasterServerInterfaceSlot);
    SetManagerSlot(kNetworkManagerSlot, network);
    SetManagerSlot(kMasterServerInterfaceSlot, master);
    network->InitializeServer(4, 0, false);
    master->RegisterHost("survival", "Camp", "by the lake");
    // A row id of -1 means the server has not yet confirmed the registration, which takes updates
    // from all three participants.
    for (int frame = 0; frame < 200000 && master->GetRowID() == -1; ++frame)
    {
        network->NetworkUpdate();
        master->NetworkUpdate();
        server.Service();
    }
    // No early return here: after SkipWithError the timed loop runs no iterations, and the slots
    // below still have to be restored.
    if (master->GetRowID() == -1)
        state.SkipWithError("the host was not registered");
    // Advances the clock once, after registration, to make the row due; it then stands still
    // through the timed frames. The first run goes from 10000 to 10060.
    g_Clock += 60;
    const int updates = server.m_Updates;
    for (auto _ : state)
        for (int frame = 0; frame < kFrames; ++frame)
        {
            network->NetworkUpdate();
            master->NetworkUpdate();
        }
    if (server.m_Updates != updates)
        state.SkipWithError("an unchanged row went out");
    // The slots are restored first, so the table never points at a destroyed manager.
    SetManagerSlot(kMasterServerInterfaceSlot, previousMaster);
    SetManagerSlot(kNetworkManagerSlot, previousNetwork);
    DestroySingleObject(master);
    DestroySingleObject(network);
}
BENCHMARK(RegisteredHostFrames_Ours)->Unit(benchmark::kMicrosecond);

// The same server frames without a master-server client. Subtracting this time from the other
// benchmark's leaves the client's cost for 1,000 frames.
void RegisteredHostFrames_Peer(benchmark::State& state)
{
    EnsureEngineClassesInitialized();
    NetworkManager* network = MakeLiveObject<NetworkManager>();
    network->SetScriptNotifier(&IgnoreScripts);
    network->InitializeServer(4, 0, false);
    for (auto _ : state)
        for (int frame = 0; frame < kFrames; ++frame)
            network->NetworkUpdate();
    DestroySingleObject(network);
}
BENCHMARK(RegisteredHostFrames_Peer)->Unit(benchmark::kMicrosecond);
}  // namespace
