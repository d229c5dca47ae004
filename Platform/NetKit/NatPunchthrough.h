#pragma once

#include <cstdint>
#include <vector>

#include "Platform/NetKit/NetKitTypes.h"

namespace NetKit
{
class PeerInterface;

// Ids of the punch-through client and its facilitator. 70 and 72 are the
// signalling between them; the others are results the engine hears.
enum NatPunchthroughMessageID : uint8_t
{
    ID_NAT_TARGET_NOT_CONNECTED = 69,
    ID_NAT_PUNCHTHROUGH_REQUEST = 70,
    ID_NAT_TARGET_CONNECTION_LOST = 71,
    ID_NAT_CONNECT_AT_TIME = 72,
    ID_NAT_PUNCHTHROUGH_FAILED = 73,
    ID_NAT_PUNCHTHROUGH_SUCCEEDED = 74,
};

// A result for the engine, in the form of a received packet.
struct NatPunchthroughResult
{
    SystemAddress sender;
    NetKitGUID guid;
    std::vector<uint8_t> data;
};

// The punch-through client: asks the facilitator to bring this peer and a
// target GUID together, then opens the way to the address the facilitator
// announced with an unconnected ping; the target's pong is the success.
// Signalling counts only from the facilitator and the pong only from the
// announced target, so no stranger can make a result.
class NatPunchthroughClient
{
public:
    enum Verdict
    {
        kNotMine,   // the engine handles the packet itself
        kConsumed,  // taken or dropped here
        kResult,    // the engine handles the result instead
    };

    void Attach(PeerInterface* peer) { m_Peer = peer; }
    void Detach();
    bool IsAttached() const { return m_Peer != nullptr; }
    bool OpenNAT(const NetKitGUID& target, const SystemAddress& facilitator);
    void SetFacilitator(const SystemAddress& facilitator) { m_Facilitator = facilitator; }
    // Every packet of the peer while attached passes through here first.
    Verdict Intercept(const Packet& packet, NatPunchthroughResult& result);

private:
    PeerInterface* m_Peer = nullptr;
    SystemAddress m_Facilitator;
    bool m_Punching = false;
    bool m_Initiator = false;
    SystemAddress m_Target;
    NetKitGUID m_TargetGUID;
};
}  // namespace NetKit
