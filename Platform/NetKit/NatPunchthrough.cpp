/*
 * Asks a facilitator for a meeting with a target GUID and then picks the answers out of the peer's
 * incoming packets. OpenNAT sends the request; Intercept turns the facilitator's connect message
 * into a ping and the target's pong into a result. Between those two packets m_Punching, m_Target
 * and m_TargetGUID hold the attempt, one at a time, so a newer connect message replaces an older
 * one.
 */
#include "Platform/NetKit/NatPunchthrough.h"

#include "Platform/NetKit/BitStream.h"
#include "Platform/NetKit/Peer.h"

namespace NetKit
{
void NatPunchthroughClient::Detach()
{
    m_Peer = nullptr;
    m_Punching = false;
}

bool NatPunchthroughClient::OpenNAT(const NetKitGUID& target, const SystemAddress& facilitator)
{
    if (m_Peer == nullptr)
        return false;
    // Stored before the send, because Intercept matches the replies against it.
    m_Facilitator = facilitator;
    m_TargetGUID = target;
    BitStream request;
    request.WriteU8(ID_NAT_PUNCHTHROUGH_REQUEST);
    request.WriteU64(target.g);
    return m_Peer->Send(&request, HIGH_PRIORITY, RELIABLE_ORDERED, 0, facilitator, false);
}

NatPunchthroughClient::Verdict NatPunchthroughClient::Intercept(const Packet& packet, NatPunchthroughResult& result)
{
    if (m_Peer == nullptr || packet.length == 0)
        return kNotMine;
    const uint8_t id = packet.data[0];
    const bool fromFacilitator = packet.systemAddress == m_Facilitator;
    switch (id)
    {
        case ID_NAT_TARGET_NOT_CONNECTED:
        case ID_NAT_TARGET_CONNECTION_LOST:
        case ID_NAT_PUNCHTHROUGH_FAILED:
            if (!fromFacilitator)
                return kNotMine;
            m_Punching = false;
            result.sender = packet.systemAddress;
            result.guid = packet.guid;
            // Copied, so the result does not depend on how long the packet lives.
            result.data.assign(packet.data, packet.data + packet.length);
            return kResult;
        case ID_NAT_CONNECT_AT_TIME:
        {
            if (!fromFacilitator)
                return kNotMine;
            BitStream stream(packet.data, packet.length);
            uint64_t guid = 0;
            uint32_t raw = 0;
            uint16_t port = 0;
            uint8_t initiator = 0;
            // A truncated message is swallowed before any member changes, leaving an attempt under
            // way as it was.
            if (!stream.IgnoreBits(8) || !stream.ReadU64(guid) || !stream.ReadRaw32(raw) || !stream.ReadU16(port) ||
                !stream.ReadU8(initiator))
                return kConsumed;
            m_TargetGUID.g = guid;
            m_Target.binaryAddress = ~raw;
            m_Target.port = port;
            m_Initiator = initiator != 0;
            m_Punching = true;
            const std::string host = m_Target.ToString(false);
            m_Peer->Ping(host.c_str(), port, false, 0);
            return kConsumed;
        }
        case ID_NAT_PUNCHTHROUGH_SUCCEEDED:
            // Only this client makes a success, from the target's pong.
            return kNotMine;
        case ID_PONG:
            if (!m_Punching || packet.systemAddress != m_Target)
                return kNotMine;
            // Cleared first, so a second pong from the target is left to the engine as an ordinary
            // one.
            m_Punching = false;
            result.sender = m_Target;
            result.guid = m_TargetGUID;
            result.data = {ID_NAT_PUNCHTHROUGH_SUCCEEDED, static_cast<uint8_t>(m_Initiator ? 1 : 0)};
            return kResult;
        default:
            return kNotMine;
    }
}
}  // namespace NetKit
