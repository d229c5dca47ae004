/*
 * Finds this machine's IPv4 addresses, judges whether they are private and computes a checksum
 * over bytes. Interface entries come through a replaceable source function, GetLocalAddresses
 * filters them into fixed text slots, and ListLocalAddresses turns the slots into strings for
 * HavePublicAddress and GetLocalIP. GetLocalIP first asks a connected socket for its own address
 * and uses the list as a fallback. The source and the probe host are file-wide, so setting one
 * affects later calls from anywhere.
 */
#include "Runtime/Network/LocalAddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Runtime/Logging/LogAssert.h"

namespace
{
const unsigned short kProbePort = 80;

bool PlatformInterfaceList(std::vector<InterfaceAddress>& list)
{
    ifaddrs* addresses = nullptr;
    if (getifaddrs(&addresses) != 0)
        return false;
    for (ifaddrs* entry = addresses; entry != nullptr; entry = entry->ifa_next)
    {
        InterfaceAddress item;
        item.name = entry->ifa_name != nullptr ? entry->ifa_name : "";
        // An interface can come without an address, so ifa_addr is tested here before the family
        // is read through it.
        item.hasAddress = entry->ifa_addr != nullptr;
        item.up = (entry->ifa_flags & IFF_UP) != 0;
        item.ipv4 = item.hasAddress && entry->ifa_addr->sa_family == AF_INET;
        if (item.ipv4)
            item.address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
        list.push_back(item);
    }
    // Name and address were copied into the list, so nothing in it points into the memory freed
    // here.
    freeifaddrs(addresses);
    return true;
}

InterfaceListSource s_InterfaceListSource = &PlatformInterfaceList;
std::string s_ProbeHost;

void PrintSystemError(const char* text)
{
    PrintConsole("%s: %s\n", text, std::strerror(errno));
}
}  // namespace

void SetInterfaceListSource(InterfaceListSource source)
{
    s_InterfaceListSource = source != nullptr ? source : &PlatformInterfaceList;
}

void SetLocalIPProbeHost(const std::string& host)
{
    s_ProbeHost = host;
}

int GetLocalAddresses(char* buffer)
{
    std::memset(buffer, 0, kMaximumLocalAddresses * kLocalAddressSlotSize);
    std::vector<InterfaceAddress> list;
    if (!s_InterfaceListSource(list))
    {
        PrintSystemError("Error getting interface addresses");
        return 0;
    }
    int count = 0;
    for (const InterfaceAddress& entry : list)
    {
        if (count >= static_cast<int>(kMaximumLocalAddresses))
            break;
        if (!entry.hasAddress || !entry.up || !entry.ipv4)
            continue;
        // The slot index is the number of addresses kept so far, so a skipped entry leaves no gap:
        // the third kept address starts at byte 32.
        char* slot = buffer + count * kLocalAddressSlotSize;
        in_addr address;
        address.s_addr = entry.address;
        if (inet_ntop(AF_INET, &address, slot, kLocalAddressSlotSize) == nullptr)
        {
            PrintConsole("%s: inet_ntop failed!\n", entry.name.c_str());
            std::memset(slot, 0, kLocalAddressSlotSize);
            continue;
        }
        if (std::strcmp(slot, "127.0.0.1") == 0)
        {
            // The count does not advance, so the next entry reuses this slot; zeroing it keeps
            // unused slots empty when no entry follows.
            std::memset(slot, 0, kLocalAddressSlotSize);
            continue;
        }
        ++count;
    }
    return count;
}

std::vector<std::string> ListLocalAddresses()
{
    char buffer[kMaximumLocalAddresses * kLocalAddressSlotSize];
    const int count = GetLocalAddresses(buffer);
    std::vector<std::string> addresses;
    for (int i = 0; i < count; ++i)
        addresses.emplace_back(buffer + i * kLocalAddressSlotSize);
    return addresses;
}

std::string GetLocalIP()
{
    const auto fallback = [](int socketHandle)
    {
        const std::vector<std::string> addresses = ListLocalAddresses();
        if (socketHandle > 0)
            close(socketHandle);
        return addresses.empty() ? std::string("0.0.0.0") : addresses[0];
    };
    const int handle = socket(AF_INET, SOCK_DGRAM, 0);
    if (handle <= 0)
    {
        PrintSystemError("GetLocalIP: Error setting socket");
        if (handle == 0)
            close(handle);
        return "0.0.0.0";
    }
    sockaddr_in probe;
    std::memset(&probe, 0, sizeof(probe));
    probe.sin_family = AF_INET;
    probe.sin_port = htons(kProbePort);
    if (inet_pton(AF_INET, s_ProbeHost.empty() ? "127.0.0.1" : s_ProbeHost.c_str(), &probe.sin_addr) != 1 ||
        connect(handle, reinterpret_cast<const sockaddr*>(&probe), sizeof(probe)) != 0)
    {
        PrintSystemError("GetLocalIP: Error during connect");
        return fallback(handle);
    }
    sockaddr_in own;
    socklen_t length = sizeof(own);
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&own), &length) != 0)
    {
        PrintSystemError("GetLocalIP: Error using getsockname");
        return fallback(handle);
    }
    close(handle);
    char text[INET_ADDRSTRLEN];
    return inet_ntop(AF_INET, &own.sin_addr, text, sizeof(text)) != nullptr ? std::string(text) : "0.0.0.0";
}

bool IsPrivateAddress(uint32_t address)
{
    // Each range runs from .1 to .254 in its last part, so 192.168.0.255
    // and 10.0.0.0 fall outside as much as the ends of the whole blocks.
    const uint32_t last = address & 0xFFu;
    if (address == 0x7F000001u)
        return true;
    if (last < 1 || last > 254)
        return false;
    const uint32_t first = address >> 24;
    const uint32_t second = (address >> 16) & 0xFFu;
    return first == 10 || (first == 169 && second == 254) || (first == 172 && second >= 16 && second <= 31) ||
           (first == 192 && second == 168);
}

bool HavePublicAddress()
{
    for (const std::string& text : ListLocalAddresses())
    {
        in_addr address;
        // inet_pton stores network order while IsPrivateAddress shifts a host-order value, hence
        // ntohl.
        if (inet_pton(AF_INET, text.c_str(), &address) == 1 && !IsPrivateAddress(ntohl(address.s_addr)))
            return true;
    }
    return false;
}

uint16_t InternetChecksum(const uint8_t* bytes, size_t length)
{
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 1 < length; i += 2)
    {
        uint16_t word;
        std::memcpy(&word, bytes + i, sizeof(word));
        sum += word;
    }
    if (i < length)
        sum += bytes[i];
    // Carries above 16 bits are added back until none is left. One pass may not do: 0x1FFFF gives
    // 0xFFFF + 1 = 0x10000, and only the second pass gives 1, whose complement 0xFFFE is returned.
    while (sum >> 16)
        sum = (sum & 0xFFFFu) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}
