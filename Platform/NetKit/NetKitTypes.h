#pragma once

#include <cstdint>
#include <string>

namespace NetKit
{
// Message ids the kit itself hands out; the engine's own start at 127.
enum MessageID : uint8_t
{
    ID_RPC = 11,
    ID_CONNECTION_REQUEST_ACCEPTED = 14,
    ID_CONNECTION_ATTEMPT_FAILED = 15,
    ID_ALREADY_CONNECTED = 16,
    ID_NEW_INCOMING_CONNECTION = 17,
    ID_NO_FREE_INCOMING_CONNECTIONS = 18,
    ID_DISCONNECTION_NOTIFICATION = 19,
    ID_CONNECTION_LOST = 20,
    ID_INVALID_PASSWORD = 23,
    ID_TIMESTAMP = 27,
    ID_PONG = 28,
    ID_USER_PACKET_ENUM = 127,
};

enum PacketPriority
{
    HIGH_PRIORITY = 1,
    MEDIUM_PRIORITY = 2,
    LOW_PRIORITY = 3,
};

enum PacketReliability
{
    UNRELIABLE = 0,
    UNRELIABLE_SEQUENCED = 1,
    RELIABLE = 2,
    RELIABLE_ORDERED = 3,
    RELIABLE_SEQUENCED = 4,
};

// An IPv4 address in network byte order with its port. Two addresses are
// equal when address and port are; the index only says which connection slot
// the kit used.
struct SystemAddress
{
    uint32_t binaryAddress = 0xFFFFFFFFu;
    uint16_t port = 0xFFFF;
    uint16_t systemIndex = 0xFFFF;

    bool operator==(const SystemAddress& other) const
    {
        return binaryAddress == other.binaryAddress && port == other.port;
    }
    bool operator!=(const SystemAddress& other) const { return !(*this == other); }
    bool IsUnassigned() const;
    // Dotted IPv4, with ":port" when asked; "UNASSIGNED_SYSTEM_ADDRESS" for the
    // unassigned address.
    std::string ToString(bool withPort = true) const;
    // Dotted IPv4 text only (no name look-up); false leaves the address as is.
    bool SetBinaryAddress(const char* dotted);
};

extern const SystemAddress UNASSIGNED_SYSTEM_ADDRESS;

struct NetKitGUID
{
    uint64_t g = ~0ull;
    uint16_t systemIndex = 0xFFFF;

    bool operator==(const NetKitGUID& other) const { return g == other.g; }
    bool operator!=(const NetKitGUID& other) const { return g != other.g; }
    // The decimal number; "UNASSIGNED_NETKIT_GUID" for the unassigned one.
    std::string ToString() const;
};

extern const NetKitGUID UNASSIGNED_NETKIT_GUID;

// Where a send goes: the kit's sends of the engine always name an address.
struct AddressOrGUID
{
    NetKitGUID guid;
    SystemAddress systemAddress;
    AddressOrGUID() = default;
    AddressOrGUID(const SystemAddress& address) : systemAddress(address) {}
};

struct Packet
{
    SystemAddress systemAddress;
    NetKitGUID guid;
    uint32_t length = 0;
    uint32_t bitSize = 0;
    uint8_t* data = nullptr;
};
}  // namespace NetKit
