/*
 * Runs the kit's connections, messages and remote calls over one ENet host. Receive empties
 * m_Queue and services the host when the queue is dry; events then move each Connection through
 * its states and queue packets for the engine. A connecting side sends a handshake once ENet
 * connects, and both ends count as established only after the accept. Replies to pings bypass
 * connections through the datagram hook. Whoever gets a packet from Receive must hand it back to
 * DeallocatePacket. Nothing here locks, so calls on one peer must not overlap.
 */
#include "Platform/NetKit/Peer.h"

#include <enet/enet.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <random>

namespace NetKit
{
namespace
{
// The kit's own packets before a connection is established. The handshake
// is the only one a connecting side sends; the others answer it.
const uint8_t kHandshakeID = 9;
// Disconnect data of a peer that said goodbye; a silent loss carries 0.
const enet_uint32 kNotifiedDisconnect = 1;
const uint8_t kPingMagic[8] = {'V', 'N', 'T', 'K', 'P', 'I', 'N', 'G'};
const uint8_t kPongMagic[8] = {'V', 'N', 'T', 'K', 'P', 'O', 'N', 'G'};
// Eight magic bytes followed by an eight-byte time, for ping and pong alike.
const size_t kPingLength = 16;
// Events handled per receive when the queue ran dry: a flood waits for the
// next frame instead of holding this one.
const int kEventsPerService = 65536;

// A monotonic clock keeps changes to the wall clock from expiring deadlines or stretching them.
uint64_t MonotonicMilliseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

// The raw-datagram hook knows only the host; the peer that services it is
// the one on this thread's stack.
thread_local Peer* t_ServicingPeer = nullptr;

// Returning 0 leaves the datagram to ENet, and 1 tells ENet that it has been dealt with.
int ENET_CALLBACK InterceptHook(ENetHost* host, ENetEvent*)
{
    return t_ServicingPeer != nullptr ? t_ServicingPeer->InterceptDatagram(host) : 0;
}

bool EnsureENet()
{
    static bool initialized = false;
    // A failed start leaves the flag false, so the next call tries again; the exit handler is
    // registered once, after success.
    if (!initialized && enet_initialize() == 0)
    {
        initialized = true;
        std::atexit(enet_deinitialize);
    }
    return initialized;
}

SystemAddress ToSystemAddress(const ENetAddress& address)
{
    SystemAddress result;
    result.binaryAddress = address.host;
    result.port = address.port;
    result.systemIndex = 0;
    return result;
}

bool ResolveAddress(const char* host, unsigned short port, ENetAddress& address)
{
    if (host == nullptr || host[0] == '\0')
        return false;
    address.port = port;
    // Numeric text is tried first, so a dotted address needs no name look-up. Any other name goes
    // to the resolver, which can block the caller.
    return enet_address_set_host_ip(&address, host) == 0 || enet_address_set_host(&address, host) == 0;
}

// Most significant byte first, the same order as BitStream::WriteU64, so either end may use either
// form.
void PutU64(uint8_t* out, uint64_t value)
{
    for (int i = 7; i >= 0; --i, value >>= 8)
        out[i] = static_cast<uint8_t>(value);
}

uint64_t GetU64(const uint8_t* in)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | in[i];
    return value;
}

// Comparing every byte whatever the first difference keeps the time of a
// refusal from telling how much of a guess was right.
bool SamePassword(const std::string& expected, const uint8_t* given, size_t length)
{
    // A wrong length counts as a difference from the outset. Against "abc", a given "ab" matches
    // in both compared bytes and is still refused because of this 1.
    uint8_t difference = expected.size() == length ? 0 : 1;
    // Runs over the given length, with zeros standing in past the end of the expected password, so
    // no index leaves the string.
    for (size_t i = 0; i < length; ++i)
        difference |= static_cast<uint8_t>(given[i] ^ (i < expected.size() ? expected[i] : 0));
    return difference == 0;
}

}  // namespace

// A queued packet: the record handed out, with either the host's own packet
// behind it or a few bytes of its own.
struct PacketBlock
{
    // Must stay the first member: DeallocatePacket gets from the Packet pointer back to its block
    // by a cast.
    Packet packet;
    // Owned by the block when not null, and destroyed when the packet is handed back.
    ENetPacket* enet;
    uint8_t bytes[16];
};

namespace
{
// Blocks beyond this many go back to the heap, so one burst of packets does not pin its memory for
// the life of the peer.
const size_t kKeptFreeBlocks = 256;

// Only these reach the engine from an established connection: the kit's
// connection messages are its own to make, never a remote's to claim.
bool IsApplicationMessage(uint8_t id)
{
    // 75 to 80 are the table-database client's and its server's, 107 and
    // 108 the NAT-type detection's.
    // 69 to 74 the punch-through client's and its facilitator's.
    return id == ID_RPC || id == ID_TIMESTAMP || id >= ID_USER_PACKET_ENUM || (id >= 69 && id <= 80) || id == 107 ||
           id == 108;
}
}  // namespace

std::unique_ptr<PeerInterface> CreatePeer()
{
    return std::make_unique<Peer>();
}

std::string ResolveHostName(const char* host)
{
    ENetAddress address;
    char text[64];
    // Any failure gives an empty string, including an ENet that would not start.
    if (!EnsureENet() || !ResolveAddress(host, 0, address) ||
        enet_address_get_host_ip(&address, text, sizeof(text)) != 0)
        return std::string();
    return text;
}

Peer::Peer() : m_Time(&MonotonicMilliseconds)
{
    std::random_device device;
    // Two draws of the random device fill the high and low halves.
    m_GUID.g = (static_cast<uint64_t>(device()) << 32) | device();
    // The all-ones value means "unassigned".
    if (m_GUID == UNASSIGNED_NETKIT_GUID)
        m_GUID.g = 1;
    m_GUID.systemIndex = 0;
}

Peer::~Peer()
{
    // Must come before the loop, because Shutdown returns the queued packets' blocks to
    // m_FreeBlocks.
    Shutdown(0, 0, LOW_PRIORITY);
    for (PacketBlock* block : m_FreeBlocks)
        std::free(block);
}

void Peer::SetTimeSource(TimeSource source)
{
    m_Time = source != nullptr ? source : &MonotonicMilliseconds;
}

bool Peer::Startup(unsigned maxConnections, int, unsigned short localPort)
{
    // A peer already started keeps its port and connection limit, whatever the new arguments say.
    if (m_Host != nullptr)
        return true;
    if (!EnsureENet() || maxConnections == 0 || maxConnections > ENET_PROTOCOL_MAXIMUM_PEER_ID)
        return false;
    ENetAddress address;
    address.host = ENET_HOST_ANY;
    address.port = localPort;
    // Two channels, which SendBytes and RPC split into 0 for reliable and 1 for unreliable
    // packets; the zeros set no bandwidth limit.
    m_Host = enet_host_create(&address, maxConnections, 2, 0, 0);
    if (m_Host == nullptr)
        return false;
    // Reads back the bound address, so that a localPort of 0 shows the port the system picked.
    enet_socket_get_address(m_Host->socket, &m_Host->address);
    m_Host->intercept = &InterceptHook;
    m_MaximumPeers = maxConnections;
    return true;
}

void Peer::Shutdown(unsigned, uint8_t, PacketPriority)
{
    if (m_Host != nullptr)
    {
        // Goodbyes go out at once: a peer that waited for their
        // acknowledgement would hold the caller for the whole block time.
        for (Connection& connection : m_Connections)
            enet_peer_disconnect_now(connection.peer,
                                     connection.state == State::kEstablished ? kNotifiedDisconnect : 0);
        enet_host_flush(m_Host);
        enet_host_destroy(m_Host);
        m_Host = nullptr;
    }
    m_Connections.clear();
    // Packets the caller still holds are not in this queue and remain theirs to give back before
    // the peer is destroyed.
    for (Packet* packet : m_Queue)
        DeallocatePacket(packet);
    m_Queue.clear();
    m_MaximumPeers = 0;
}

void Peer::SetIncomingPassword(const char* password, int length)
{
    // No password is the empty string, which SamePassword accepts only from a side that sends
    // none.
    if (password == nullptr || length <= 0)
        m_IncomingPassword.clear();
    else
        m_IncomingPassword.assign(password, std::min(static_cast<size_t>(length), kMaximumPasswordLength));
}

bool Peer::Connect(const char* host, unsigned short port, const char* password, int passwordLength, unsigned,
                   unsigned attempts, unsigned msBetweenAttempts, uint32_t)
{
    ENetAddress address;
    // The sign is checked before the cast, where -1 would become a huge length. The upper limit
    // also guards the fixed handshake buffer that HandleEvent fills from this password.
    if (m_Host == nullptr || !ResolveAddress(host, port, address) || passwordLength < 0 ||
        static_cast<size_t>(passwordLength) > kMaximumPasswordLength)
        return false;
    const SystemAddress target = ToSystemAddress(address);
    // One connection per address. An established one is reported again through the queue and
    // counts as success; one still pending or closing makes the call fail without a message.
    if (const Connection* existing = FindConnection(target))
    {
        if (existing->state == State::kEstablished)
            QueueMessage(ID_ALREADY_CONNECTED, target, existing->guid);
        return existing->state == State::kEstablished;
    }
    ENetPeer* peer = enet_host_connect(m_Host, &address, 2, 0);
    if (peer == nullptr)
        return false;
    Connection connection;
    connection.peer = peer;
    connection.state = State::kConnecting;
    connection.outgoing = true;
    // One deadline covers the whole attempt, accept included: 12 attempts of 500 ms give 6000 ms.
    // Zero in either argument counts as 1.
    connection.deadline = m_Time() + static_cast<uint64_t>(std::max(attempts, 1u)) * std::max(msBetweenAttempts, 1u);
    connection.address = target;
    if (password != nullptr)
        connection.password.assign(password, static_cast<size_t>(passwordLength));
    m_Connections.push_back(connection);
    return true;
}

// A notified close of an established connection reports its end later, from the disconnect event.
// Every other close takes effect at once, and the remote finds out only by its own timeout.
void Peer::CloseConnection(const SystemAddress& target, bool sendNotification, uint8_t, PacketPriority)
{
    for (Connection& connection : m_Connections)
    {
        if (connection.address != target)
            continue;
        // A notified close already under way finishes on its own: resetting
        // the peer now would drop the notification, and the closed player
        // would stay listed.
        if (sendNotification && connection.state == State::kClosing && connection.closedByUs)
            return;
        if (sendNotification && connection.state == State::kEstablished)
        {
            // Later, not now: a plain disconnect throws away what is still queued.
            enet_peer_disconnect_later(connection.peer, kNotifiedDisconnect);
            connection.state = State::kClosing;
            connection.closedByUs = true;
            return;
        }
        // Copied out first, since RemoveConnection erases the element this reference names. The
        // loop must also end here, its iterators being stale.
        const bool established = connection.state == State::kEstablished;
        const NetKitGUID guid = connection.guid;
        ENetPeer* peer = connection.peer;
        RemoveConnection(peer);
        enet_peer_reset(peer);
        // A connection that was not established goes without a message, because the engine was not
        // told of it as connected.
        if (established)
            QueueMessage(ID_DISCONNECTION_NOTIFICATION, target, guid);
        return;
    }
}

bool Peer::IsConnected(const AddressOrGUID& target, bool includeInProgress, bool includeDisconnecting) const
{
    const Connection* connection = FindConnection(target.systemAddress);
    if (connection == nullptr)
        return false;
    switch (connection->state)
    {
        case State::kEstablished:
            return true;
        case State::kClosing:
            return includeDisconnecting;
        default:
            // Covers connecting, awaiting the accept and awaiting the handshake.
            return includeInProgress;
    }
}

unsigned Peer::NumberOfConnections() const
{
    return static_cast<unsigned>(std::count_if(m_Connections.begin(), m_Connections.end(),
                                               [](const Connection& c) { return c.state == State::kEstablished; }));
}

// Counts only those who came to us, as HandleReceived holds this number against m_MaximumIncoming;
// our own outgoing connections take no place.
unsigned Peer::EstablishedIncoming() const
{
    return static_cast<unsigned>(std::count_if(m_Connections.begin(), m_Connections.end(),
                                               [](const Connection& c)
                                               { return c.state == State::kEstablished && !c.outgoing; }));
}

SystemAddress Peer::GetInternalID(const SystemAddress&, int) const
{
    if (m_Host == nullptr)
        return UNASSIGNED_SYSTEM_ADDRESS;
    return ToSystemAddress(m_Host->address);
}

bool Peer::SendBytes(ENetPeer* peer, const uint8_t* data, size_t length, PacketReliability reliability)
{
    const bool reliable = reliability != UNRELIABLE && reliability != UNRELIABLE_SEQUENCED;
    ENetPacket* packet = enet_packet_create(data, length, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (packet == nullptr)
        return false;
    // ENet takes over the packet only when the send succeeds, so a failed one is still ours to
    // destroy. Separate channels keep unreliable packets from waiting behind a lost reliable one,
    // and so give no order between the two kinds.
    if (enet_peer_send(peer, reliable ? 0 : 1, packet) != 0)
    {
        enet_packet_destroy(packet);
        return false;
    }
    return true;
}

bool Peer::Send(const BitStream* stream, PacketPriority, PacketReliability reliability, uint8_t,
                const AddressOrGUID& target, bool broadcast)
{
    if (stream == nullptr || stream->GetNumberOfBytesUsed() == 0 || broadcast)
        return false;
    const Connection* connection = FindConnection(target.systemAddress);
    if (connection == nullptr || connection->state != State::kEstablished)
        return false;
    // Whole bytes go out: a stream of 13 bits sends 2 bytes, and the receiver sees 16 bits, the
    // last three of them zero.
    return SendBytes(connection->peer, stream->GetData(), stream->GetNumberOfBytesUsed(), reliability);
}

// Layout: an optional stamp, the id, the name's length in one byte, the name, a four-byte bit
// count, then the payload in whole bytes. RPC builds the same bytes by hand and HandleRPCPacket
// parses them, so the three must change together.
void WriteRPCMessage(BitStream& out, const char* name, const BitStream* payload, const uint64_t* timestamp)
{
    const size_t nameLength = name != nullptr ? std::strlen(name) : 0;
    if (timestamp != nullptr)
    {
        out.WriteU8(ID_TIMESTAMP);
        out.WriteU64(*timestamp);
    }
    out.WriteU8(ID_RPC);
    out.WriteU8(static_cast<uint8_t>(nameLength));
    out.WriteBytes(reinterpret_cast<const uint8_t*>(name), nameLength);
    const uint32_t bits = payload != nullptr ? payload->GetNumberOfBitsUsed() : 0;
    out.WriteU32(bits);
    if (bits > 0)
        out.WriteBytes(payload->GetData(), (bits + 7) / 8);
}

bool Peer::RPC(const char* name, const BitStream* payload, PacketPriority, PacketReliability reliability, uint8_t,
               const AddressOrGUID& target, bool broadcast, const uint64_t* timestamp)
{
    const size_t nameLength = name != nullptr ? std::strlen(name) : 0;
    // An empty name is refused here because HandleRPCPacket treats a zero name length as
    // malformed.
    if (nameLength == 0 || nameLength > kMaximumRPCNameLength || broadcast)
        return false;
    const Connection* connection = FindConnection(target.systemAddress);
    if (connection == nullptr || connection->state != State::kEstablished)
        return false;
    // Built straight into the host's packet: one allocation, one copy.
    const uint32_t bits = payload != nullptr ? payload->GetNumberOfBitsUsed() : 0;
    const size_t payloadBytes = (bits + 7) / 8;
    // Stamp 9 (id and time), then 2 for the id and name length, and 4 for the bit count. A
    // three-letter name with 12 payload bits makes 2 + 3 + 4 + 2 = 11 bytes, or 20 with a stamp.
    const size_t length = (timestamp != nullptr ? 9 : 0) + 2 + nameLength + 4 + payloadBytes;
    const bool reliable = reliability != UNRELIABLE && reliability != UNRELIABLE_SEQUENCED;
    // Given no data, ENet allocates the bytes without filling them, so the writes below must cover
    // exactly this length.
    ENetPacket* packet = enet_packet_create(nullptr, length, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (packet == nullptr)
        return false;
    uint8_t* out = packet->data;
    if (timestamp != nullptr)
    {
        *out++ = ID_TIMESTAMP;
        PutU64(out, *timestamp);
        out += 8;
    }
    *out++ = ID_RPC;
    *out++ = static_cast<uint8_t>(nameLength);
    std::memcpy(out, name, nameLength);
    out += nameLength;
    // Most significant byte first, as WriteU32 would put it.
    for (int shift = 24; shift >= 0; shift -= 8)
        *out++ = static_cast<uint8_t>(bits >> shift);
    if (payloadBytes > 0)
        std::memcpy(out, payload->GetData(), payloadBytes);
    if (enet_peer_send(connection->peer, reliable ? 0 : 1, packet) != 0)
    {
        enet_packet_destroy(packet);
        return false;
    }
    return true;
}

void Peer::RegisterAsRemoteProcedureCall(const char* name, RPCFunction function)
{
    if (name == nullptr || function == nullptr || std::strlen(name) == 0 || std::strlen(name) > kMaximumRPCNameLength)
        return;
    for (Procedure& procedure : m_Procedures)
    {
        // Registering a name again swaps its function, so a name has one entry and the look-up can
        // stop at the first match.
        if (procedure.name == name)
        {
            procedure.function = function;
            return;
        }
    }
    m_Procedures.push_back(Procedure{name, function});
}

// Returns null once the procedure has run, otherwise an error text. That text lives in m_RPCError
// and lasts until the next failing call.
const char* Peer::HandleRPCPacket(const uint8_t* data, uint32_t length, const SystemAddress& sender)
{
    // Every field of a call is whole bytes: read in place, each length
    // checked against what is left.
    RPCParameters parameters;
    size_t at = 0;
    if (length >= 9 && data[0] == ID_TIMESTAMP)
    {
        parameters.hasTimestamp = true;
        parameters.remoteTimestamp = GetU64(data + 1);
        at = 9;
    }
    // The length test stands first, so the two bytes after it are read only when present.
    const bool header = length >= at + 2 && data[at] == ID_RPC && data[at + 1] != 0;
    const size_t nameLength = header ? data[at + 1] : 0;
    const size_t nameAt = at + 2;
    const size_t bitsAt = nameAt + nameLength;
    uint32_t bits = 0;
    if (header && length >= bitsAt + 4)
        bits = (uint32_t(data[bitsAt]) << 24) | (uint32_t(data[bitsAt + 1]) << 16) | (uint32_t(data[bitsAt + 2]) << 8) |
               data[bitsAt + 3];
    const size_t payloadAt = bitsAt + 4;
    // The order matters: without the payloadAt test before it, the subtraction could wrap. With 2
    // bytes left, 16 bits pass and 17 are refused.
    if (!header || length < payloadAt || bits > (length - payloadAt) * 8)
    {
        m_RPCError = "Malformed remote procedure call from " + sender.ToString();
        return m_RPCError.c_str();
    }
    const char* name = reinterpret_cast<const char*>(data + nameAt);
    for (const Procedure& procedure : m_Procedures)
    {
        // Sizes are compared first, because the name in the packet has no terminator and memcmp
        // must stay within both.
        if (procedure.name.size() != nameLength || std::memcmp(procedure.name.data(), name, nameLength) != 0)
            continue;
        // Points into the packet itself, which Receive releases right after the call; a procedure
        // that wants the data later must copy it.
        parameters.input = data + payloadAt;
        parameters.numberOfBitsOfData = bits;
        parameters.sender = sender;
        const Connection* connection = FindConnection(sender);
        // The sender may have gone while its call was still queued. The call runs all the same,
        // with the unassigned GUID.
        parameters.senderGUID = connection != nullptr ? connection->guid : UNASSIGNED_NETKIT_GUID;
        parameters.recipient = this;
        parameters.functionName = name;
        parameters.functionNameLength = nameLength;
        procedure.function(&parameters);
        return nullptr;
    }
    m_RPCError = "Unknown remote procedure call '" + std::string(name, nameLength) + "' from " + sender.ToString();
    return m_RPCError.c_str();
}

// Goes out through the host's own socket, so the pong returns to the port where InterceptDatagram
// looks for it. No connection is needed, and true means only that the datagram was sent.
bool Peer::Ping(const char* host, unsigned short port, bool, unsigned)
{
    ENetAddress address;
    if (m_Host == nullptr || !ResolveAddress(host, port, address))
        return false;
    uint8_t datagram[kPingLength];
    std::memcpy(datagram, kPingMagic, sizeof(kPingMagic));
    PutU64(datagram + 8, m_Time());
    ENetBuffer buffer;
    buffer.data = datagram;
    buffer.dataLength = sizeof(datagram);
    return enet_socket_send(m_Host->socket, &address, &buffer, 1) == static_cast<int>(sizeof(datagram));
}

int Peer::InterceptDatagram(ENetHost* host)
{
    // Anything but the exact ping length is left to ENet.
    if (host != m_Host || host->receivedDataLength != kPingLength)
        return 0;
    const uint8_t* data = host->receivedData;
    if (std::memcmp(data, kPingMagic, sizeof(kPingMagic)) == 0)
    {
        uint8_t reply[kPingLength];
        std::memcpy(reply, kPongMagic, sizeof(kPongMagic));
        // The asker's time is echoed untouched, so it can work out the round trip without
        // remembering its pings.
        std::memcpy(reply + 8, data + 8, 8);
        ENetBuffer buffer;
        buffer.data = reply;
        buffer.dataLength = sizeof(reply);
        enet_socket_send(host->socket, &host->receivedAddress, &buffer, 1);
        return 1;
    }
    if (std::memcmp(data, kPongMagic, sizeof(kPongMagic)) == 0)
    {
        uint8_t message[9];
        message[0] = ID_PONG;
        std::memcpy(message + 1, data + 8, 8);
        // Queued as the id and the eight echoed bytes. The address is all that identifies the
        // sender, as a pong carries no GUID.
        QueuePacket(message, sizeof(message), ToSystemAddress(host->receivedAddress), UNASSIGNED_NETKIT_GUID);
        return 1;
    }
    return 0;
}

void Peer::SetTimeoutTime(uint32_t ms)
{
    m_TimeoutMs = ms;
    // Updates the connections there are now; later ones get the stored value at their connect
    // event. ENet reads a zero as its own default.
    for (Connection& connection : m_Connections)
        enet_peer_timeout(connection.peer, 0, ms, ms);
}

// Does not wait: it pushes out what has been queued for sending, which would otherwise stay until
// the next service.
void Peer::Sleep(unsigned)
{
    if (m_Host != nullptr)
        enet_host_flush(m_Host);
}

Packet* Peer::ReceiveIgnoreRPC()
{
    // The host is serviced only once the queue is dry, so a caller that stops before getting null
    // puts off new network events.
    if (m_Queue.empty())
        Service();
    if (m_Queue.empty())
        return nullptr;
    Packet* packet = m_Queue.front();
    m_Queue.pop_front();
    return packet;
}

// Remote calls run inside this loop, in their place among the other packets, and are not returned.
// ReceiveIgnoreRPC hands them out unhandled.
Packet* Peer::Receive()
{
    while (Packet* packet = ReceiveIgnoreRPC())
    {
        // Ten bytes are the stamp and at least the id behind it, which data[9] reads. Reading
        // data[0] needs no check, since no empty packet is queued.
        const bool stamped = packet->length >= 10 && packet->data[0] == ID_TIMESTAMP;
        if (packet->data[0] != ID_RPC && !(stamped && packet->data[9] == ID_RPC))
            return packet;
        HandleRPCPacket(packet->data, packet->length, packet->systemAddress);
        DeallocatePacket(packet);
    }
    return nullptr;
}

void Peer::DeallocatePacket(Packet* packet)
{
    if (packet == nullptr)
        return;
    PacketBlock* block = reinterpret_cast<PacketBlock*>(packet);
    if (block->enet != nullptr)
        enet_packet_destroy(block->enet);
    // A kept block still holds its old enet pointer; both queueing functions overwrite it before
    // it is read again.
    if (m_FreeBlocks.size() < kKeptFreeBlocks)
        m_FreeBlocks.push_back(block);
    else
        std::free(block);
}

void Peer::Service()
{
    if (m_Host == nullptr)
        return;
    // Put back afterwards rather than cleared, so one peer serviced within another's service
    // leaves the outer one its hook.
    Peer* outer = t_ServicingPeer;
    t_ServicingPeer = this;
    ENetEvent event;
    // A timeout of 0 takes what has arrived and does not block.
    for (int handled = 0; handled < kEventsPerService && enet_host_service(m_Host, &event, 0) > 0; ++handled)
        HandleEvent(event);
    t_ServicingPeer = outer;
    // Comes after the events, so an accept that arrived in this batch counts even if its deadline
    // has just passed.
    ExpireDeadlines();
}

void Peer::HandleEvent(ENetEvent& event)
{
    switch (event.type)
    {
        case ENET_EVENT_TYPE_CONNECT:
        {
            if (m_OccasionalPing)
                enet_peer_ping_interval(event.peer, 5000);
            if (m_TimeoutMs != 0)
                enet_peer_timeout(event.peer, 0, m_TimeoutMs, m_TimeoutMs);
            Connection* connection = FindConnection(event.peer);
            // Connect recorded our own attempts beforehand, so a peer without a record here is a
            // newcomer.
            if (connection != nullptr && connection->outgoing)
            {
                // Offsets: id 0, version 1 to 4, GUID 5 to 12, password length 13, password from
                // 14. A four-character password makes 18 bytes, the exact length HandleReceived
                // asks for.
                uint8_t handshake[1 + 4 + 8 + 1 + kMaximumPasswordLength];
                handshake[0] = kHandshakeID;
                handshake[1] = 0;
                handshake[2] = 0;
                handshake[3] = 0;
                handshake[4] = static_cast<uint8_t>(kProtocolVersion);
                PutU64(handshake + 5, m_GUID.g);
                handshake[13] = static_cast<uint8_t>(connection->password.size());
                std::memcpy(handshake + 14, connection->password.data(), connection->password.size());
                SendBytes(event.peer, handshake, 14 + connection->password.size(), RELIABLE_ORDERED);
                connection->state = State::kAwaitingAccept;
                return;
            }
            Connection incoming;
            incoming.peer = event.peer;
            incoming.state = State::kAwaitingHandshake;
            // Limits how long a newcomer that sends no handshake can hold one of the host's
            // places.
            incoming.deadline = m_Time() + kHandshakeTimeoutMs;
            incoming.address = ToSystemAddress(event.peer->address);
            m_Connections.push_back(incoming);
            return;
        }
        case ENET_EVENT_TYPE_RECEIVE:
        {
            Connection* connection = FindConnection(event.peer);
            // True means the packet has passed to the queue; after false it is still ours to
            // destroy.
            if (connection == nullptr || !HandleReceived(*connection, event.packet))
                enet_packet_destroy(event.packet);
            return;
        }
        case ENET_EVENT_TYPE_DISCONNECT:
        {
            Connection* connection = FindConnection(event.peer);
            if (connection == nullptr)
                return;
            // Everything the message needs is copied before RemoveConnection makes the pointer
            // stale.
            const SystemAddress address = connection->address;
            const NetKitGUID guid = connection->guid;
            const State state = connection->state;
            const bool closedByUs = connection->closedByUs;
            RemoveConnection(event.peer);
            // Our own close is tested first, as its state is kClosing and would match nothing
            // below. Newcomers that were refused or sent no handshake end silently, because the
            // engine has not heard of them.
            if (closedByUs)
                QueueMessage(ID_DISCONNECTION_NOTIFICATION, address, guid);
            else if (state == State::kEstablished)
                QueueMessage(event.data == kNotifiedDisconnect ? ID_DISCONNECTION_NOTIFICATION : ID_CONNECTION_LOST,
                             address, guid);
            else if (state == State::kConnecting || state == State::kAwaitingAccept)
                QueueMessage(ID_CONNECTION_ATTEMPT_FAILED, address, guid);
            return;
        }
        default:
            return;
    }
}

// Some branches remove the connection, so the caller must not use the reference after this
// returns.
bool Peer::HandleReceived(Connection& connection, ENetPacket* packet)
{
    const uint8_t* data = packet->data;
    const size_t length = packet->dataLength;
    if (length == 0)
        return false;
    switch (connection.state)
    {
        case State::kEstablished:
            if (!IsApplicationMessage(data[0]))
                return false;
            QueueENetPacket(packet, connection.address, connection.guid);
            return true;
        case State::kAwaitingHandshake:
        {
            // The 14 fixed bytes are checked before data[13] is read, and the total must then
            // match the password length exactly.
            const bool wellFormed = length >= 14 && data[0] == kHandshakeID && length == 14u + data[13];
            const uint32_t version =
                wellFormed ? (uint32_t(data[1]) << 24) | (uint32_t(data[2]) << 16) | (uint32_t(data[3]) << 8) | data[4]
                           : 0;
            if (!wellFormed || version != kProtocolVersion)
            {
                // Not one of ours: it goes without a word.
                ENetPeer* peer = connection.peer;
                RemoveConnection(peer);
                enet_peer_reset(peer);
                return false;
            }
            connection.guid.g = GetU64(data + 5);
            connection.guid.systemIndex = 0;
            uint8_t refusal = 0;
            // The password is judged before the places, so a wrong one is told so even when the
            // peer is full.
            if (!SamePassword(m_IncomingPassword, data + 14, data[13]))
                refusal = ID_INVALID_PASSWORD;
            else if (EstablishedIncoming() >= m_MaximumIncoming)
                refusal = ID_NO_FREE_INCOMING_CONNECTIONS;
            if (refusal != 0)
            {
                SendBytes(connection.peer, &refusal, 1, RELIABLE_ORDERED);
                // The later form lets the refusal byte arrive first. With closedByUs left false,
                // the disconnect event then queues nothing.
                enet_peer_disconnect_later(connection.peer, 0);
                connection.state = State::kClosing;
                return false;
            }
            uint8_t accept[9];
            accept[0] = ID_CONNECTION_REQUEST_ACCEPTED;
            PutU64(accept + 1, m_GUID.g);
            // Must be the first thing sent to the newcomer: in kAwaitingAccept the other side
            // takes any other message as a failure. The engine cannot send earlier, as Send and
            // RPC want an established connection.
            SendBytes(connection.peer, accept, sizeof(accept), RELIABLE_ORDERED);
            connection.state = State::kEstablished;
            QueueMessage(ID_NEW_INCOMING_CONNECTION, connection.address, connection.guid);
            return false;
        }
        case State::kAwaitingAccept:
        {
            if (length == 9 && data[0] == ID_CONNECTION_REQUEST_ACCEPTED)
            {
                connection.guid.g = GetU64(data + 1);
                connection.guid.systemIndex = 0;
                connection.state = State::kEstablished;
                QueueMessage(ID_CONNECTION_REQUEST_ACCEPTED, connection.address, connection.guid);
                return false;
            }
            // Only the two known refusals pass through, so a lone 23 stays 23 while a lone 20
            // becomes 15.
            const uint8_t answer =
                length == 1 && (data[0] == ID_INVALID_PASSWORD || data[0] == ID_NO_FREE_INCOMING_CONNECTIONS)
                    ? data[0]
                    : static_cast<uint8_t>(ID_CONNECTION_ATTEMPT_FAILED);
            const SystemAddress address = connection.address;
            ENetPeer* peer = connection.peer;
            RemoveConnection(peer);
            // Raises no disconnect event on this side, so the message queued next is the only one
            // the engine gets.
            enet_peer_disconnect_now(peer, 0);
            QueueMessage(answer, address, UNASSIGNED_NETKIT_GUID);
            return false;
        }
        default:
            // Data that arrives while closing is dropped.
            return false;
    }
}

void Peer::ExpireDeadlines()
{
    const uint64_t now = m_Time();
    // The index moves on only past a connection that stays, since an erase brings the next one
    // into the same place.
    for (size_t i = 0; i < m_Connections.size();)
    {
        Connection& connection = m_Connections[i];
        const bool pending = connection.state == State::kConnecting || connection.state == State::kAwaitingAccept ||
                             connection.state == State::kAwaitingHandshake;
        if (!pending || now < connection.deadline)
        {
            ++i;
            continue;
        }
        const SystemAddress address = connection.address;
        const bool outgoing = connection.outgoing;
        ENetPeer* peer = connection.peer;
        m_Connections.erase(m_Connections.begin() + static_cast<std::ptrdiff_t>(i));
        // A reset raises no event either, so a failed attempt of ours is reported here; an expired
        // newcomer leaves no trace.
        enet_peer_reset(peer);
        if (outgoing)
            QueueMessage(ID_CONNECTION_ATTEMPT_FAILED, address, UNASSIGNED_NETKIT_GUID);
    }
}

// The pointer is good until m_Connections next changes.
Peer::Connection* Peer::FindConnection(const ENetPeer* peer)
{
    for (Connection& connection : m_Connections)
        if (connection.peer == peer)
            return &connection;
    return nullptr;
}

const Peer::Connection* Peer::FindConnection(const SystemAddress& address) const
{
    for (const Connection& connection : m_Connections)
        if (connection.address == address)
            return &connection;
    return nullptr;
}

void Peer::RemoveConnection(const ENetPeer* peer)
{
    m_Connections.erase(std::remove_if(m_Connections.begin(), m_Connections.end(),
                                       [peer](const Connection& c) { return c.peer == peer; }),
                        m_Connections.end());
}

void Peer::QueueMessage(uint8_t id, const SystemAddress& address, const NetKitGUID& guid)
{
    QueuePacket(&id, 1, address, guid);
}

PacketBlock* Peer::AcquireBlock()
{
    if (!m_FreeBlocks.empty())
    {
        // Comes back with its former contents, so whoever acquires a block must set every field of
        // the packet.
        PacketBlock* block = m_FreeBlocks.back();
        m_FreeBlocks.pop_back();
        return block;
    }
    void* storage = std::malloc(sizeof(PacketBlock));
    // Null when memory runs out, which the callers answer by dropping the packet.
    return storage != nullptr ? new (storage) PacketBlock : nullptr;
}

// Copies the data, so callers may pass a local buffer.
void Peer::QueuePacket(const uint8_t* data, size_t length, const SystemAddress& address, const NetKitGUID& guid)
{
    PacketBlock* block = AcquireBlock();
    if (block == nullptr)
        return;
    block->enet = nullptr;
    uint8_t* bytes = block->bytes;
    // The kit's own messages fit; anything longer gets a packet of its own.
    if (length > sizeof(block->bytes))
    {
        block->enet = enet_packet_create(data, length, 0);
        if (block->enet == nullptr)
        {
            // With enet null this merely puts the block back among the free ones.
            DeallocatePacket(&block->packet);
            return;
        }
        bytes = block->enet->data;
    }
    else
        std::memcpy(bytes, data, length);
    block->packet.systemAddress = address;
    block->packet.guid = guid;
    block->packet.length = static_cast<uint32_t>(length);
    block->packet.bitSize = static_cast<uint32_t>(length * 8);
    block->packet.data = bytes;
    m_Queue.push_back(&block->packet);
}

// Takes over the packet whatever happens, destroying it when no block is to be had. HandleReceived
// can therefore return true without asking how it went.
void Peer::QueueENetPacket(ENetPacket* packet, const SystemAddress& address, const NetKitGUID& guid)
{
    PacketBlock* block = AcquireBlock();
    if (block == nullptr)
    {
        enet_packet_destroy(packet);
        return;
    }
    block->enet = packet;
    block->packet.systemAddress = address;
    block->packet.guid = guid;
    block->packet.length = static_cast<uint32_t>(packet->dataLength);
    block->packet.bitSize = static_cast<uint32_t>(packet->dataLength * 8);
    block->packet.data = packet->data;
    m_Queue.push_back(&block->packet);
}
}  // namespace NetKit
