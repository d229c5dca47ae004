/*
 * Turns addresses and GUIDs into text and dotted text back into an address, with the
 * default-constructed values serving as the unassigned ones.
 */
#include "Platform/NetKit/NetKitTypes.h"

#include <arpa/inet.h>

#include <cinttypes>
#include <cstdio>

namespace NetKit
{
const SystemAddress UNASSIGNED_SYSTEM_ADDRESS;
const NetKitGUID UNASSIGNED_NETKIT_GUID;

bool SystemAddress::IsUnassigned() const
{
    return *this == UNASSIGNED_SYSTEM_ADDRESS;
}

std::string SystemAddress::ToString(bool withPort) const
{
    if (IsUnassigned())
        return "UNASSIGNED_SYSTEM_ADDRESS";
    char text[32];
    // The address is kept in network order: its first byte is the first part.
    const uint8_t* parts = reinterpret_cast<const uint8_t*>(&binaryAddress);
    if (withPort)
        std::snprintf(text, sizeof(text), "%u.%u.%u.%u:%u", parts[0], parts[1], parts[2], parts[3], port);
    else
        std::snprintf(text, sizeof(text), "%u.%u.%u.%u", parts[0], parts[1], parts[2], parts[3]);
    return text;
}

bool SystemAddress::SetBinaryAddress(const char* dotted)
{
    in_addr parsed;
    // Parsing into a local keeps a failed call from changing the address; inet_pton already yields
    // network order.
    if (dotted == nullptr || inet_pton(AF_INET, dotted, &parsed) != 1)
        return false;
    binaryAddress = parsed.s_addr;
    return true;
}

std::string NetKitGUID::ToString() const
{
    if (*this == UNASSIGNED_NETKIT_GUID)
        return "UNASSIGNED_NETKIT_GUID";
    // The largest 64-bit number has 20 digits, which leaves room for the terminator.
    char text[24];
    std::snprintf(text, sizeof(text), "%" PRIu64, g);
    return text;
}
}  // namespace NetKit
