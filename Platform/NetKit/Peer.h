#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Platform/NetKit/BitStream.h"
#include "Platform/NetKit/NetKitTypes.h"

struct _ENetHost;
struct _ENetPeer;
struct _ENetEvent;
struct _ENetPacket;

namespace NetKit
{
class PeerInterface;
struct PacketBlock;

// What a registered remote procedure receives: its payload bits, who sent it
// and the sender's timestamp when it carried one.
struct RPCParameters
{
    const uint8_t* input = nullptr;
    uint32_t numberOfBitsOfData = 0;
    SystemAddress sender;
    NetKitGUID senderGUID;
    bool hasTimestamp = false;
    uint64_t remoteTimestamp = 0;
    PeerInterface* recipient = nullptr;
    // The name the call was registered under, as it came (not terminated).
    const char* functionName = nullptr;
    size_t functionNameLength = 0;
};
typedef void (*RPCFunction)(RPCParameters* parameters);
// Milliseconds on a monotonic clock; tests give their own.
typedef uint64_t (*TimeSource)();

// Limits the kit keeps on what it sends and accepts.
const uint32_t kProtocolVersion = 1;
const size_t kMaximumPasswordLength = 255;
const size_t kMaximumRPCNameLength = 255;
const uint64_t kHandshakeTimeoutMs = 5000;

// The peer the engine speaks through. One host per peer: channel 0 carries
// reliable ordered packets, channel 1 unreliable sequenced ones. Everything
// runs on the caller's thread; receiving services the host.
class PeerInterface
{
public:
    virtual ~PeerInterface() = default;

    virtual bool Startup(unsigned maxConnections, int threadSleepMs, unsigned short localPort) = 0;
    virtual void Shutdown(unsigned blockMs, uint8_t channel = 0, PacketPriority priority = LOW_PRIORITY) = 0;
    virtual void DisableSecurity() = 0;
    virtual void SetMaximumIncomingConnections(unsigned count) = 0;
    virtual unsigned GetMaximumIncomingConnections() const = 0;
    // Keeps at most kMaximumPasswordLength bytes.
    virtual void SetIncomingPassword(const char* password, int length) = 0;
    virtual std::string GetIncomingPassword() const = 0;
    virtual bool Connect(const char* host, unsigned short port, const char* password, int passwordLength,
                         unsigned socketIndex = 0, unsigned attempts = 12, unsigned msBetweenAttempts = 500,
                         uint32_t timeoutMs = 0) = 0;
    virtual void CloseConnection(const SystemAddress& target, bool sendNotification, uint8_t channel = 0,
                                 PacketPriority priority = LOW_PRIORITY) = 0;
    virtual bool IsActive() const = 0;
    virtual bool IsConnected(const AddressOrGUID& target, bool includeInProgress = false,
                             bool includeDisconnecting = false) const = 0;
    virtual unsigned NumberOfConnections() const = 0;
    virtual unsigned GetMaximumNumberOfPeers() const = 0;
    virtual SystemAddress GetInternalID(const SystemAddress& target = UNASSIGNED_SYSTEM_ADDRESS,
                                        int index = 0) const = 0;
    virtual NetKitGUID GetMyGUID() const = 0;
    virtual bool Send(const BitStream* stream, PacketPriority priority, PacketReliability reliability, uint8_t channel,
                      const AddressOrGUID& target, bool broadcast) = 0;
    virtual bool RPC(const char* name, const BitStream* payload, PacketPriority priority, PacketReliability reliability,
                     uint8_t channel, const AddressOrGUID& target, bool broadcast, const uint64_t* timestamp) = 0;
    virtual void RegisterAsRemoteProcedureCall(const char* name, RPCFunction function) = 0;
    // The next packet, RPC packets included; null when none waits.
    virtual Packet* ReceiveIgnoreRPC() = 0;
    // The same, but RPC packets run here and are not handed out.
    virtual Packet* Receive() = 0;
    virtual void DeallocatePacket(Packet* packet) = 0;
    // Runs one RPC packet; null, or the text of why it could not.
    virtual const char* HandleRPCPacket(const uint8_t* data, uint32_t length, const SystemAddress& sender) = 0;
    virtual bool Ping(const char* host, unsigned short port, bool onlyReplyOnAcceptingConnections,
                      unsigned socketIndex = 0) = 0;
    virtual void SetOccasionalPing(bool doPing) = 0;
    // How long an unanswered connection lasts before it counts as lost.
    virtual void SetTimeoutTime(uint32_t ms) = 0;
    // Sends what is queued; the kit has no threads to yield to.
    virtual void Sleep(unsigned ms) = 0;
    // The clock of the kit's own deadlines (handshake, connection attempts).
    virtual void SetTimeSource(TimeSource source) = 0;
    virtual uint64_t GetTime() const = 0;
};

std::unique_ptr<PeerInterface> CreatePeer();
// The bytes of an RPC packet as RPC sends them (time-stamped when a time is
// given), for senders that frame it inside a message of their own.
void WriteRPCMessage(BitStream& out, const char* name, const BitStream* payload, const uint64_t* timestamp);
// The IPv4 text of a host name or dotted address; empty when it has none.
std::string ResolveHostName(const char* host);
// The same, giving up after timeoutMs; a dotted address needs no look-up.
std::string ResolveHostNameWithin(const char* host, unsigned timeoutMs);

class Peer final : public PeerInterface
{
public:
    Peer();
    ~Peer() override;
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool Startup(unsigned maxConnections, int threadSleepMs, unsigned short localPort) override;
    void Shutdown(unsigned blockMs, uint8_t channel, PacketPriority priority) override;
    void DisableSecurity() override {}
    void SetMaximumIncomingConnections(unsigned count) override { m_MaximumIncoming = count; }
    unsigned GetMaximumIncomingConnections() const override { return m_MaximumIncoming; }
    void SetIncomingPassword(const char* password, int length) override;
    std::string GetIncomingPassword() const override { return m_IncomingPassword; }
    bool Connect(const char* host, unsigned short port, const char* password, int passwordLength, unsigned socketIndex,
                 unsigned attempts, unsigned msBetweenAttempts, uint32_t timeoutMs) override;
    void CloseConnection(const SystemAddress& target, bool sendNotification, uint8_t channel,
                         PacketPriority priority) override;
    bool IsActive() const override { return m_Host != nullptr; }
    bool IsConnected(const AddressOrGUID& target, bool includeInProgress, bool includeDisconnecting) const override;
    unsigned NumberOfConnections() const override;
    unsigned GetMaximumNumberOfPeers() const override { return m_MaximumPeers; }
    SystemAddress GetInternalID(const SystemAddress& target, int index) const override;
    NetKitGUID GetMyGUID() const override { return m_GUID; }
    bool Send(const BitStream* stream, PacketPriority priority, PacketReliability reliability, uint8_t channel,
              const AddressOrGUID& target, bool broadcast) override;
    bool RPC(const char* name, const BitStream* payload, PacketPriority priority, PacketReliability reliability,
             uint8_t channel, const AddressOrGUID& target, bool broadcast, const uint64_t* timestamp) override;
    void RegisterAsRemoteProcedureCall(const char* name, RPCFunction function) override;
    Packet* ReceiveIgnoreRPC() override;
    Packet* Receive() override;
    void DeallocatePacket(Packet* packet) override;
    const char* HandleRPCPacket(const uint8_t* data, uint32_t length, const SystemAddress& sender) override;
    bool Ping(const char* host, unsigned short port, bool onlyReplyOnAcceptingConnections,
              unsigned socketIndex) override;
    void SetOccasionalPing(bool doPing) override { m_OccasionalPing = doPing; }
    void SetTimeoutTime(uint32_t ms) override;
    void Sleep(unsigned ms) override;
    void SetTimeSource(TimeSource source) override;
    uint64_t GetTime() const override { return m_Time(); }

    // Called by the host's raw-datagram hook while this peer services it.
    int InterceptDatagram(_ENetHost* host);

private:
    enum class State
    {
        kConnecting,         // our attempt, the host has not connected yet
        kAwaitingAccept,     // our handshake went out
        kAwaitingHandshake,  // their attempt, no handshake yet
        kEstablished,
        kClosing,  // refused or closed by us: its end is not reported
    };
    struct Connection
    {
        _ENetPeer* peer = nullptr;
        State state = State::kConnecting;
        bool outgoing = false;
        uint64_t deadline = 0;
        SystemAddress address;
        NetKitGUID guid;
        std::string password;
        // An established connection this side closed: its end is reported
        // here too, so the engine forgets the player.
        bool closedByUs = false;
    };
    struct Procedure
    {
        std::string name;
        RPCFunction function;
    };

    void Service();
    void HandleEvent(_ENetEvent& event);
    // True when the packet went to the queue, which now owns it.
    bool HandleReceived(Connection& connection, _ENetPacket* packet);
    void ExpireDeadlines();
    Connection* FindConnection(const _ENetPeer* peer);
    const Connection* FindConnection(const SystemAddress& address) const;
    void RemoveConnection(const _ENetPeer* peer);
    void QueueMessage(uint8_t id, const SystemAddress& address, const NetKitGUID& guid);
    void QueuePacket(const uint8_t* data, size_t length, const SystemAddress& address, const NetKitGUID& guid);
    void QueueENetPacket(_ENetPacket* packet, const SystemAddress& address, const NetKitGUID& guid);
    PacketBlock* AcquireBlock();
    bool SendBytes(_ENetPeer* peer, const uint8_t* data, size_t length, PacketReliability reliability);
    unsigned EstablishedIncoming() const;

    _ENetHost* m_Host = nullptr;
    unsigned m_MaximumPeers = 0;
    unsigned m_MaximumIncoming = 0;
    std::string m_IncomingPassword;
    NetKitGUID m_GUID;
    bool m_OccasionalPing = false;
    uint32_t m_TimeoutMs = 0;
    TimeSource m_Time;
    std::vector<Connection> m_Connections;
    std::deque<Packet*> m_Queue;
    std::vector<Procedure> m_Procedures;
    std::string m_RPCError;
    // Released packet records, reused: one allocation less per message.
    std::vector<PacketBlock*> m_FreeBlocks;
};
}  // namespace NetKit
