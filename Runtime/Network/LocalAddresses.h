#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One slot of the local address list: a zero-padded dotted IPv4 text.
const size_t kLocalAddressSlotSize = 16;
const size_t kMaximumLocalAddresses = 10;

// One entry of the platform's interface list.
struct InterfaceAddress
{
    std::string name;
    bool hasAddress = false;
    bool up = false;
    bool ipv4 = false;
    // Network byte order.
    uint32_t address = 0;
};
// Fills the list; false when the platform could not give one.
typedef bool (*InterfaceListSource)(std::vector<InterfaceAddress>& list);
// Tests hand their own list; null goes back to the platform's.
void SetInterfaceListSource(InterfaceListSource source);

// Fills up to 10 slots of 16 bytes (zeroed first) and returns the count;
// 127.0.0.1 does not count.
int GetLocalAddresses(char* buffer);
std::vector<std::string> ListLocalAddresses();
// The address of the default route, found by a datagram socket connected to
// the probe host (no packet is sent). An unset probe host means this machine.
std::string GetLocalIP();
void SetLocalIPProbeHost(const std::string& host);
// Address in host byte order.
bool IsPrivateAddress(uint32_t address);
// True when any usable local address is public.
bool HavePublicAddress();
// The 16-bit ones'-complement sum of the words in memory order.
uint16_t InternetChecksum(const uint8_t* bytes, size_t length);
