// The network module against ENet used directly, and the view-id forms
// against a hand-written bit writer, in the same run.
#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <cstring>
#include <vector>

#include "Platform/NetKit/BitStream.h"
#include "Platform/NetKit/Peer.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkViewID.h"

namespace
{
// Compares reliable message delivery, view-id packing and the replay of buffered calls with
// lower-level ways of doing the same work. The network benchmarks keep both ends in one process
// and step them in turn, because neither side progresses while only the other is serviced. The
// sender queues a batch, then waits until a counter shows that all of it arrived. That counter is
// a global raised by the call handler, or a local one in the ENet version, and each iteration
// clears it before sending.
const int kMessages = 100000;
// Messages in flight before both sides are serviced until they arrived.
const int kBurst = 1000;
// The full message, header included, so that both versions send messages of equal length.
const size_t kMessageSize = 64;

// Global because the handler is a plain function with no object to count in.
int g_Counted = 0;
void CountCall(NetKit::RPCParameters*)
{
    ++g_Counted;
}

void IgnoreScripts(NetworkManager&, const MessageIdentifier&, const int*) {}

// 100,000 reliable 64-byte messages from a server to its admitted client:
// the kit's call send, the client manager's per-frame dispatch by message id
// and name.
void ReliableMessages_Ours(benchmark::State& state)
{
    EnsureEngineClassesInitialized();
    NetworkManager* server = MakeLiveObject<NetworkManager>();
    NetworkManager* client = MakeLiveObject<NetworkManager>();
    server->SetScriptNotifier(&IgnoreScripts);
    client->SetScriptNotifier(&IgnoreScripts);
    server->InitializeServer(1, 0, false);
    client->ConnectToSingleIP("127.0.0.1", server->GetPort(), 0, "");
    // Admission takes several exchanges, so both managers are updated until the client reports it
    // or the limit is reached.
    for (int frame = 0; frame < 20000 && !client->IsClient(); ++frame)
    {
        server->NetworkUpdate();
        client->NetworkUpdate();
    }
    if (!client->IsClient())
    {
        state.SkipWithError("the client was not admitted");
        return;
    }
    // The name has to match the one passed to RPC below, since calls are dispatched by name.
    client->GetPeer().RegisterAsRemoteProcedureCall("Count", &CountCall);
    // The server was opened for one player, and player 1 is the client just admitted.
    const NetKit::SystemAddress target = server->GetSystemAddressOfPlayer(1);
    // Header: id, name length, five name bytes, 32-bit payload bit count.
    NetKit::BitStream payload;
    // The header takes 1 + 1 + 5 + 4 = 11 bytes, which leaves 53 for the payload. A longer call
    // name would need a larger deduction.
    for (size_t i = 0; i < kMessageSize - 11; ++i)
        payload.WriteU8(static_cast<uint8_t>(i));
    for (auto _ : state)
    {
        g_Counted = 0;
        // Sends 100 bursts of 1,000. The total has to be a multiple of the burst: 1,500 messages
        // would go out as 2,000 and make the reported rate wrong.
        for (int sent = 0; sent < kMessages; sent += kBurst)
        {
            for (int i = 0; i < kBurst; ++i)
                server->GetPeer().RPC("Count", &payload, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, target,
                                      false, nullptr);
            // The count runs across the whole iteration. In the burst that starts at sent = 3000,
            // the loop ends at 4,000 arrivals, so no more than 1,000 messages are ever in flight.
            while (g_Counted < sent + kBurst)
            {
                server->NetworkUpdate();
                client->NetworkUpdate();
            }
        }
        benchmark::DoNotOptimize(g_Counted);
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
    DestroySingleObject(client);
    DestroySingleObject(server);
}
BENCHMARK(ReliableMessages_Ours)->Unit(benchmark::kMillisecond);

// The same messages through bare ENet hosts: enet_peer_send, flushes and
// enet_host_service loops, the receiver switching on the first byte.
void ReliableMessages_Peer(benchmark::State& state)
{
    enet_initialize();
    // Port 0 lets the system choose a free port, which is read back from the socket below.
    ENetAddress any{ENET_HOST_ANY, 0};
    ENetHost* server = enet_host_create(&any, 3, 2, 0, 0);
    ENetHost* client = enet_host_create(nullptr, 2, 2, 0, 0);
    ENetAddress bound;
    // Only the port is taken from the bound address; its host part is the wildcard, so the
    // loopback address is set separately.
    enet_socket_get_address(server->socket, &bound);
    ENetAddress address;
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = bound.port;
    enet_host_connect(client, &address, 2, 0);
    ENetPeer* toClient = nullptr;
    bool clientConnected = false;
    ENetEvent event;
    // Each side gets its own connect event. The server's supplies the peer to send to, the
    // client's just sets a flag, and both are needed before messages start.
    for (int round = 0; round < 20000 && (toClient == nullptr || !clientConnected); ++round)
    {
        // A timeout of 0 polls without blocking, and the loop empties the queue of events before
        // the other side gets its turn.
        while (enet_host_service(server, &event, 0) > 0)
            if (event.type == ENET_EVENT_TYPE_CONNECT)
                toClient = event.peer;
        while (enet_host_service(client, &event, 0) > 0)
            clientConnected |= event.type == ENET_EVENT_TYPE_CONNECT;
    }
    uint8_t message[kMessageSize];
    for (size_t i = 0; i < kMessageSize; ++i)
        message[i] = static_cast<uint8_t>(i);
    // Overwrites the first byte with the tag the receiver tests for; the others keep their index
    // as value.
    message[0] = 11;
    int counted = 0;
    for (auto _ : state)
    {
        counted = 0;
        for (int sent = 0; sent < kMessages; sent += kBurst)
        {
            // Once queued, a packet belongs to ENet, which frees it when it is done with it, so
            // every message needs a new one.
            for (int i = 0; i < kBurst; ++i)
                enet_peer_send(toClient, 0, enet_packet_create(message, sizeof(message), ENET_PACKET_FLAG_RELIABLE));
            while (counted < sent + kBurst)
            {
                // The server expects no data, but servicing it is what takes in acknowledgements
                // and sends more of the queue.
                while (enet_host_service(server, &event, 0) > 0)
                    if (event.type == ENET_EVENT_TYPE_RECEIVE)
                        enet_packet_destroy(event.packet);
                // Sends what is queued now instead of at the next service call; the client's flush
                // below does the same for its acknowledgements.
                enet_host_flush(server);
                while (enet_host_service(client, &event, 0) > 0)
                {
                    if (event.type != ENET_EVENT_TYPE_RECEIVE)
                        continue;
                    // The length is tested first because an empty packet has no first byte to
                    // read.
                    counted += event.packet->dataLength > 0 && event.packet->data[0] == 11 ? 1 : 0;
                    enet_packet_destroy(event.packet);
                }
                enet_host_flush(client);
            }
        }
        benchmark::DoNotOptimize(counted);
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
    enet_host_destroy(client);
    enet_host_destroy(server);
}
BENCHMARK(ReliableMessages_Peer)->Unit(benchmark::kMillisecond);

const int kViewIDs = 1000000;

// Allocated ids of both forms, about one in eight taking 32 bits.
std::vector<NetworkViewID> MakeViewIDs()
{
    std::vector<NetworkViewID> ids;
    ids.reserve(kViewIDs);
    // The values run from 0 to 18,699, and 7 shares no factor with 18,700, so they appear about
    // equally often. Those above 16,383 need the long form: 2,316 of 18,700, or 12.4 percent.
    for (int i = 0; i < kViewIDs; ++i)
        ids.push_back(NetworkViewID::AllocatedID(static_cast<uint32_t>(i * 7 % 18700)));
    return ids;
}

void ViewIDPack_Ours(benchmark::State& state)
{
    const std::vector<NetworkViewID> ids = MakeViewIDs();
    NetKit::BitStream stream;
    for (auto _ : state)
    {
        // Emptied so that each iteration packs and reads back the same million ids and nothing
        // older.
        stream.Reset();
        for (const NetworkViewID& id : ids)
            id.Pack(stream);
        uint64_t sum = 0;
        NetworkViewID read;
        // Unpack fails once the stream is used up, and that ends the loop without a separate
        // count.
        while (read.Unpack(stream))
            sum += read.GetIndex();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kViewIDs);
}
BENCHMARK(ViewIDPack_Ours)->Unit(benchmark::kMillisecond);

// A 64-bit accumulator that writes the same bits, most significant first.
struct HandBitWriter
{
    std::vector<uint8_t> bytes;
    // The low `count` bits are still to be written. Bits above them have already gone out and are
    // cut off by the cast to a byte.
    uint64_t pending = 0;
    uint32_t count = 0;
    // The value must fit in `bits`, or its extra high bits would corrupt those waiting before it.
    // Fewer than eight bits are left over between calls, so even a 32-bit write fits the
    // accumulator.
    void Write(uint32_t value, uint32_t bits)
    {
        pending = (pending << bits) | value;
        count += bits;
        // Writing 1 in two bits and then 0x34 in eight leaves ten bits, 0100110100. The top eight
        // go out as 0x4D and two zero bits remain.
        while (count >= 8)
        {
            count -= 8;
            bytes.push_back(static_cast<uint8_t>(pending >> count));
        }
    }
    void Finish()
    {
        // Moves the leftover bits to the top of a last byte and fills the rest with zeros: 101
        // becomes 10100000.
        if (count > 0)
            bytes.push_back(static_cast<uint8_t>(pending << (8 - count)));
        count = 0;
    }
};

// Reads through a 64-bit window; the buffer carries eight bytes of padding.
struct HandBitReader
{
    const uint8_t* bytes;
    // The number of bits that hold data; the padding behind them is not included.
    size_t bits;
    size_t position = 0;
    // Takes 1 to 32 bits. A count of 0 would shift by 64, which C++ leaves undefined. Eight bytes
    // must be readable from the current byte, however few bits are wanted.
    uint32_t Read(uint32_t count)
    {
        uint64_t window = 0;
        for (int i = 0; i < 8; ++i)
            window = (window << 8) | bytes[(position >> 3) + i];
        // The left shift drops the bits of this byte that were already read, the right shift keeps
        // the next `count`. At position 10 with count 6, the window starts at byte 1, moves left
        // by 2 and right by 58, giving bits 10 to 15.
        const uint32_t value = static_cast<uint32_t>((window << (position & 7)) >> (64 - count));
        position += count;
        return value;
    }
};

void ViewIDPack_Peer(benchmark::State& state)
{
    const std::vector<NetworkViewID> ids = MakeViewIDs();
    // Lives outside the loop so that its buffer can be reused: clearing the vector keeps its
    // capacity.
    HandBitWriter writer;
    for (auto _ : state)
    {
        writer.bytes.clear();
        for (const NetworkViewID& id : ids)
        {
            const uint32_t value = id.GetIndex();
            // The short form holds 14 bits of value, eight and then six, after a two-bit tag: 16
            // bits in all. The value 300, or 0x12C, is written as tag 1, then 0x2C, then 1.
            if (value <= 0x3FFF)
            {
                writer.Write(1, 2);
                writer.Write(value & 0xFF, 8);
                writer.Write(value >> 8, 6);
            }
            else
            {
                // The long form starts with 101. Its first two bits read as 2, which tells it
                // apart from the short form's 01. With 29 bits of value it takes 32 bits in all.
                writer.Write(5, 3);
                writer.Write(value & 0xFF, 8);
                writer.Write((value >> 8) & 0xFF, 8);
                writer.Write((value >> 16) & 0xFF, 8);
                writer.Write(value >> 24, 5);
            }
        }
        writer.Finish();
        // Taken before the padding is added, so the reader does not mistake the padding for ids.
        const size_t bits = writer.bytes.size() * 8;
        // The reader loads eight bytes at a time, so without these the last ids would read past
        // the end of the buffer.
        writer.bytes.insert(writer.bytes.end(), 8, 0);
        HandBitReader reader{writer.bytes.data(), bits};
        uint64_t sum = 0;
        // 16 bits is the shortest id. Both forms fill whole bytes, so the position lands exactly
        // on the end.
        while (reader.position + 16 <= reader.bits)
        {
            if (reader.Read(2) == 1)
            {
                const uint32_t low = reader.Read(8);
                sum += low | (reader.Read(6) << 8);
            }
            else
            {
                // Skips the tag's third bit, which the two-bit read left behind.
                reader.Read(1);
                // Each byte gets its own statement because the operands of | may be evaluated in
                // any order, and these reads must happen in stream order.
                const uint32_t b0 = reader.Read(8);
                const uint32_t b1 = reader.Read(8);
                const uint32_t b2 = reader.Read(8);
                sum += b0 | (b1 << 8) | (b2 << 16) | (reader.Read(5) << 24);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kViewIDs);
}
BENCHMARK(ViewIDPack_Peer)->Unit(benchmark::kMillisecond);
}  // namespace

namespace
{
const int kBufferedCalls = 1000;

// A server with one admitted client that counts the calls named "Count".
struct AdmittedPair
{
    NetworkManager* server = nullptr;
    NetworkManager* client = nullptr;

    // Returns false when the client was not admitted within the frame limit. The destructor still
    // cleans up then, so a caller can simply return.
    bool Start()
    {
        EnsureEngineClassesInitialized();
        server = MakeLiveObject<NetworkManager>();
        client = MakeLiveObject<NetworkManager>();
        server->SetScriptNotifier(&IgnoreScripts);
        client->SetScriptNotifier(&IgnoreScripts);
        server->InitializeServer(1, 0, false);
        client->ConnectToSingleIP("127.0.0.1", server->GetPort(), 0, "");
        for (int frame = 0; frame < 20000 && !client->IsClient(); ++frame)
        {
            server->NetworkUpdate();
            client->NetworkUpdate();
        }
        client->GetPeer().RegisterAsRemoteProcedureCall("Count", &CountCall);
        return client->IsClient();
    }
    // Counts from the last reset of g_Counted, so the caller clears it before sending and passes
    // the total expected since.
    void WaitFor(int calls)
    {
        while (g_Counted < calls)
        {
            server->NetworkUpdate();
            client->NetworkUpdate();
        }
    }
    // Runs on every way out of a benchmark, a failed start included.
    ~AdmittedPair()
    {
        DestroySingleObject(client);
        DestroySingleObject(server);
    }
};

// A buffered call as a game makes it: view id, mode and a few arguments.
NetKit::BitStream BufferedPayload()
{
    NetKit::BitStream payload;
    NetworkViewID::SceneID(7).Pack(payload);
    // Three bits hold values up to 7, so 6 fits.
    payload.WriteValueBits(6, 3);
    for (int i = 0; i < 24; ++i)
        payload.WriteU8(static_cast<uint8_t>(i));
    return payload;
}

// Replaying a buffer of 1,000 calls to a newly admitted player.
void BufferReplay_Ours(benchmark::State& state)
{
    AdmittedPair pair;
    if (!pair.Start())
    {
        state.SkipWithError("the client was not admitted");
        return;
    }
    const NetKit::BitStream payload = BufferedPayload();
    // The buffer is filled once and replayed in each iteration. The benchmark relies on a replay
    // leaving it intact, since every pass waits for all 1,000 calls again.
    for (int i = 0; i < kBufferedCalls; ++i)
        pair.server->AddRPCToBuffer("Count", 0, NetworkViewID::SceneID(7), 0, payload);
    // The only admitted player, copied out before timing so that the loop measures the replay and
    // not the lookup.
    const NetworkPlayerRecord record = pair.server->GetPlayers()[0];
    for (auto _ : state)
    {
        g_Counted = 0;
        pair.server->SendBufferedRPCs(record);
        pair.WaitFor(kBufferedCalls);
    }
    state.SetItemsProcessed(state.iterations() * kBufferedCalls);
}
BENCHMARK(BufferReplay_Ours)->Unit(benchmark::kMillisecond);

// The same 1,000 payloads as raw kit calls.
void BufferReplay_Peer(benchmark::State& state)
{
    AdmittedPair pair;
    if (!pair.Start())
    {
        state.SkipWithError("the client was not admitted");
        return;
    }
    const NetKit::BitStream payload = BufferedPayload();
    const NetKit::SystemAddress target = pair.server->GetSystemAddressOfPlayer(1);
    for (auto _ : state)
    {
        g_Counted = 0;
        // One time is read per pass and shared by its 1,000 calls, so reading the clock adds
        // almost nothing.
        const uint64_t now = pair.server->GetPeer().GetTime();
        for (int i = 0; i < kBufferedCalls; ++i)
            pair.server->GetPeer().RPC("Count", &payload, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, target,
                                       false, &now);
        pair.WaitFor(kBufferedCalls);
    }
    state.SetItemsProcessed(state.iterations() * kBufferedCalls);
}
BENCHMARK(BufferReplay_Peer)->Unit(benchmark::kMillisecond);
}  // namespace
