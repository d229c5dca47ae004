/*
 * Checks how the machine's addresses are listed and classed as private or public, how the local IP
 * is found, and the Internet checksum. The fixture replaces the interface list with a stub that
 * hands out g_Interfaces, so a case fills that list first and then calls the function it checks.
 * The checksum test needs no fixture, since it works on bytes alone.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Network/LocalAddresses.h"

namespace
{
std::vector<InterfaceAddress> g_Interfaces;
bool g_ListFails = false;

bool StubInterfaces(std::vector<InterfaceAddress>& list)
{
    // The list is filled even when failure is reported, so a caller that ignored the result would
    // be caught returning addresses.
    list = g_Interfaces;
    return !g_ListFails;
}

InterfaceAddress Interface(const char* dotted, bool up = true, bool ipv4 = true, bool hasAddress = true)
{
    InterfaceAddress entry;
    entry.name = "if0";
    entry.up = up;
    entry.ipv4 = ipv4;
    entry.hasAddress = hasAddress;
    in_addr address;
    inet_pton(AF_INET, dotted, &address);
    // Stays in network order, as inet_pton wrote it.
    entry.address = address.s_addr;
    return entry;
}

class NetworkLocalAddresses : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_ListFails = false;
        SetInterfaceListSource(&StubInterfaces);
    }
    void TearDown() override { SetInterfaceListSource(nullptr); }
};

TEST_F(NetworkLocalAddresses, UsableIPv4AddressesFillAtMostTenSlots)
{
    g_Interfaces = {Interface("127.0.0.1"),
                    Interface("10.0.0.5"),
                    Interface("10.0.0.6", false),
                    Interface("10.0.0.7", true, false),
                    Interface("10.0.0.8", true, true, false),
                    Interface("192.168.1.20")};
    char buffer[kMaximumLocalAddresses * kLocalAddressSlotSize];
    // Filled with a letter, so that a byte the call leaves unwritten fails the zero check below.
    std::memset(buffer, 'x', sizeof(buffer));
    ASSERT_EQ(GetLocalAddresses(buffer), 2);
    EXPECT_STREQ(buffer, "10.0.0.5");
    // Slots are 16 bytes wide. This address has 12 characters and a zero byte, so the zeroed rest
    // begins at 16 + 13.
    EXPECT_STREQ(buffer + 16, "192.168.1.20");
    // The rest is zeroed, the loopback's slot reused.
    for (size_t i = 16 + 13; i < sizeof(buffer); ++i)
        ASSERT_EQ(buffer[i], 0) << i;

    g_Interfaces.clear();
    for (int i = 0; i < 12; ++i)
        g_Interfaces.push_back(Interface(("10.0.1." + std::to_string(i + 1)).c_str()));
    const std::vector<std::string> listed = ListLocalAddresses();
    // Twelve usable interfaces, but the list stops at ten and keeps their order.
    ASSERT_EQ(listed.size(), 10u);
    EXPECT_EQ(listed[9], "10.0.1.10");

    g_ListFails = true;
    EXPECT_TRUE(ListLocalAddresses().empty());
}

TEST_F(NetworkLocalAddresses, PublicMeansOutsideThePrivateRangesWithTheirEndsIncluded)
{
    const struct
    {
        const char* address;
        bool isPrivate;
    } cases[] = {
        {"10.0.0.1", true},        {"10.255.255.254", true},  {"10.0.0.0", false},       {"10.255.255.255", false},
        {"169.254.0.1", true},     {"169.254.255.254", true}, {"169.254.0.0", false},    {"172.16.0.1", true},
        {"172.31.255.254", true},  {"172.32.0.1", false},     {"172.15.255.254", false}, {"192.168.0.1", true},
        {"192.168.255.254", true}, {"192.168.0.255", false},  {"192.168.0.0", false},    {"127.0.0.1", true},
        {"127.0.0.2", false},      {"8.8.4.4", false},        {"10.0.1.0", false},       {"172.20.9.254", true},
    };
    for (const auto& c : cases)
    {
        in_addr address;
        ASSERT_EQ(inet_pton(AF_INET, c.address, &address), 1);
        EXPECT_EQ(IsPrivateAddress(ntohl(address.s_addr)), c.isPrivate) << c.address;
    }
    g_Interfaces = {Interface("127.0.0.1")};
    EXPECT_FALSE(HavePublicAddress());
    g_Interfaces = {Interface("192.168.0.4"), Interface("10.0.0.9")};
    EXPECT_FALSE(HavePublicAddress());
    g_Interfaces = {Interface("192.168.0.4"), Interface("10.0.0.0")};
    EXPECT_TRUE(HavePublicAddress());
}

TEST_F(NetworkLocalAddresses, TheLocalIPComesFromTheSocketProbe)
{
    g_Interfaces = {Interface("127.0.0.1")};
    SetLocalIPProbeHost("");
    EXPECT_EQ(GetLocalIP(), "127.0.0.1");
}

TEST(NetworkChecksum, FollowsTheOnesComplementSum)
{
    // The example of the one's-complement checksum's standard: words
    // 0x0001 0xF203 0xF4F5 0xF6F7 sum to 0xDDF2 after folding.
    const uint8_t bytes[] = {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7};
    // The words add up to 0x2DDF0, and adding the carry 2 back gives 0xDDF2. The result is in
    // network order, ready to be copied into a packet.
    uint16_t expected = static_cast<uint16_t>(~htons(0xDDF2));
    EXPECT_EQ(InternetChecksum(bytes, sizeof(bytes)), expected);
    // A packet with its checksum in place sums to zero.
    uint8_t echo[64] = {8, 0, 0, 0, 0, 0, 0, 0};
    std::memset(echo + 8, 'X', 56);
    // Taken while the two checksum bytes at offset 2 are still zero.
    const uint16_t checksum = InternetChecksum(echo, sizeof(echo));
    std::memcpy(echo + 2, &checksum, 2);
    EXPECT_EQ(InternetChecksum(echo, sizeof(echo)), 0);
    const uint8_t odd[] = {0x01, 0x02, 0x03};
    uint16_t word;
    std::memcpy(&word, odd, 2);
    // The odd last byte is added as a plain number, 3, to the word in host order.
    EXPECT_EQ(InternetChecksum(odd, 3), static_cast<uint16_t>(~(word + 0x03)));
}
}  // namespace
