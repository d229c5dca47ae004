/*
 * Pins down the exact bits a view id packs into, its reading back, its text form, and the batch
 * arithmetic of the id allocator. The packing tests compare streams as strings of 0 and 1, so a
 * change to the wire layout shows up as a differing digit. The allocator test plays a server and a
 * client separately, without any network.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/NetKit/BitStream.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Network/NetworkViewIDAllocator.h"

namespace
{
std::string Bits(const NetKit::BitStream& stream)
{
    // Bits run from the high end of each byte: bit 10 is in byte 1, shifted down by 5. The count
    // is of bits written, so reading the stream first would not change the text.
    std::string text;
    for (uint32_t i = 0; i < stream.GetNumberOfBitsUsed(); ++i)
        text += (stream.GetData()[i >> 3] >> (7 - (i & 7)) & 1) ? '1' : '0';
    return text;
}

NetworkViewID Scene(uint32_t id, uint32_t prefix)
{
    NetworkViewID result = NetworkViewID::SceneID(id);
    result.SetLevelPrefix(prefix);
    return result;
}

struct PackCase
{
    NetworkViewID id;
    const char* bits;
};

TEST(NetworkViewID, PacksIntoTheCompactFormsAndBack)
{
    // The values sit on both sides of each limit: 1023 and 1024, prefix 15 and 16, 16383 and
    // 16384. Exceeding one limit is enough for the long form, as id 5 with prefix 16 shows. Ids go
    // out low byte first, then the remaining high bits: 0x2A5 gives 10100101 (0xA5), then 10 (the
    // 2).
    const PackCase cases[] = {
        // Short scene id: 0 0, prefix 4 bits, id 10 bits (low byte first).
        {Scene(1023, 15),
         "00"
         "1111"
         "11111111"
         "11"},
        {Scene(0x2A5, 3),
         "00"
         "0011"
         "10100101"
         "10"},
        // Long scene id: 1 0 0, prefix 15 bits, id 14 bits.
        {Scene(1024, 0),
         "100"
         "00000000"
         "0000000"
         "00000000"
         "000100"},
        {Scene(5, 16),
         "100"
         "00010000"
         "0000000"
         "00000101"
         "000000"},
        {Scene(0x3FFF, 0x7FFF),
         "100"
         "11111111"
         "1111111"
         "11111111"
         "111111"},
        // Short allocated id: 0 1, id 14 bits.
        {NetworkViewID::AllocatedID(16383),
         "01"
         "11111111"
         "111111"},
        {NetworkViewID::GetUnassigned(),
         "01"
         "00000000"
         "000000"},
        // Long allocated id: 1 0 1, id 29 bits.
        {NetworkViewID::AllocatedID(16384),
         "101"
         "00000000"
         "01000000"
         "00000000"
         "00000"},
        {NetworkViewID::AllocatedID(0x1FFFFFFF),
         "101"
         "11111111"
         "11111111"
         "11111111"
         "11111"},
        // Outside every form: nothing at all.
        {NetworkViewID::AllocatedID(0x20000000), ""},
        {Scene(0x4000, 0), ""},
        {Scene(1, 0x8000), ""},
    };
    for (const PackCase& c : cases)
    {
        NetKit::BitStream stream;
        c.id.Pack(stream);
        EXPECT_EQ(Bits(stream), c.bits) << c.id.ToString();
        if (stream.GetNumberOfBitsUsed() == 0)
            continue;
        // Starts from an id that no case uses, so an Unpack that wrote nothing could not pass, not
        // even for the unassigned id.
        NetworkViewID read = NetworkViewID::SceneID(99);
        ASSERT_TRUE(read.Unpack(stream)) << c.id.ToString();
        EXPECT_EQ(read, c.id) << c.id.ToString();
        // A leftover bit would shift whatever is read next from the same stream.
        EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
    }
    // Any type other than 0 goes out as a scene id.
    NetworkViewID odd;
    // The arguments are prefix, id and type, so this equals scene id 7 with prefix 2 once it has
    // been read back.
    odd.SetFields(2, 7, 5);
    NetKit::BitStream stream;
    odd.Pack(stream);
    NetworkViewID read;
    ASSERT_TRUE(read.Unpack(stream));
    EXPECT_EQ(read, Scene(7, 2));
}

TEST(NetworkViewID, TruncatedStreamsFailAndLeaveTheIDUnassigned)
{
    struct Case
    {
        const char* bits;
        bool result;
        uint32_t unread;  // what the read leaves
    };
    // A short form that lacks bits consumes nothing (15 stay unread), while a long one has already
    // lost its two form bits: 31 - 2 = 29.
    const Case cases[] = {
        {"010000000000000", false, 15},                  // 15 bits
        {"1000000000000000000000000000000", false, 29},  // a long form with 31 bits: its form bits are taken
        {"10000000000000000000000000000000", true, 0},   // the same with 32
        {"1100000000000000", true, 14},                  // a 64-bit form: unassigned, nothing more read
    };
    for (const Case& c : cases)
    {
        NetKit::BitStream stream;
        for (const char* bit = c.bits; *bit != '\0'; ++bit)
            stream.WriteBit(*bit == '1');
        // Begins assigned, so the unassigned result below has to come from Unpack.
        NetworkViewID id = Scene(12, 3);
        EXPECT_EQ(id.Unpack(stream), c.result) << c.bits;
        EXPECT_EQ(stream.GetNumberOfUnreadBits(), c.unread) << c.bits;
        // The second character picks out the last row, which succeeds and yet yields no id. The
        // 32-bit row is skipped because it reads as scene id 0.
        if (!c.result || c.bits[1] == '1')
        {
            EXPECT_EQ(id, NetworkViewID::GetUnassigned()) << c.bits;
        }
    }
    NetKit::BitStream wide;
    // Two ones and 38 zeros: even with plenty of data behind it, this form takes only its two
    // leading bits.
    for (int i = 0; i < 40; ++i)
        wide.WriteBit(i < 2);
    NetworkViewID id;
    ASSERT_TRUE(id.Unpack(wide));
    EXPECT_EQ(wide.GetNumberOfUnreadBits(), 38u);
}

TEST(NetworkViewID, TextFormsAndEquality)
{
    EXPECT_EQ(Scene(7, 2).ToString(), "SceneID: 7 Level Prefix: 2");
    EXPECT_EQ(NetworkViewID::AllocatedID(51).ToString(), "AllocatedID: 51");
    NetworkViewID odd;
    // Text treats type 5 as allocated, whereas packing sends such a type as a scene id.
    odd.SetFields(0, 9, 5);
    EXPECT_EQ(odd.ToString(), "AllocatedID: 9");
    // The largest values must print as unsigned; signed formatting would show -1.
    EXPECT_EQ(Scene(4294967295u, 4294967295u).ToString(), "SceneID: 4294967295 Level Prefix: 4294967295");

    EXPECT_TRUE(Scene(3, 1) == Scene(3, 1));
    EXPECT_FALSE(Scene(3, 1) != Scene(3, 1));
    EXPECT_NE(Scene(3, 1), Scene(3, 2));
    // Same number and no prefix: the type alone tells them apart.
    EXPECT_NE(Scene(3, 0), NetworkViewID::AllocatedID(3));
    EXPECT_NE(NetworkViewID::AllocatedID(3), NetworkViewID::AllocatedID(4));
}

TEST(NetworkViewIDAllocator, DealsOutBatchesAndKnowsTheirOwners)
{
    NetworkViewIDAllocator server;
    // Batches of 50 ids, with 100 free ids as the goal. Batch 0 yields only 49, because id 0 is
    // the unassigned one.
    server.Reset(50, 100, 0, -1);
    server.AddFreeBatch(server.AddBatchOwner(0));
    // 49 free ids: two more batches are needed for 100.
    EXPECT_EQ(server.BatchesNeeded(), 2);
    EXPECT_EQ(server.AllocateID(), NetworkViewID::AllocatedID(1));
    EXPECT_EQ(server.AllocateID(), NetworkViewID::AllocatedID(2));
    // Adds batches 1 to 10 with owners 1 and 2 in turn. Id 549 is the last of batch 10 (549 / 50 =
    // 10), which went to owner 2; id 600 would be in batch 12, which nobody has.
    for (int i = 0; i < 10; ++i)
        server.AddBatchOwner(i % 2 + 1);
    EXPECT_EQ(server.FindOwner(NetworkViewID::AllocatedID(549)), 2);
    EXPECT_EQ(server.FindOwner(NetworkViewID::AllocatedID(600)), -1);
    EXPECT_EQ(server.FindOwner(NetworkViewID::SceneID(600)), 0);

    NetworkViewIDAllocator client;
    client.Reset(50, 100, 0, 4);
    // Batch 3 covers ids 150 to 199, so 200 is the first id outside it. For an unknown batch this
    // allocator answers 0, where the server's answers -1.
    client.AddOwnBatch(3);
    EXPECT_EQ(client.FindOwner(NetworkViewID::AllocatedID(150)), 4);
    EXPECT_EQ(client.FindOwner(NetworkViewID::AllocatedID(200)), 0);
    EXPECT_EQ(client.BatchesNeeded(), 1);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(client.AllocateID(), NetworkViewID::AllocatedID(150 + i));
    // With all 50 ids dealt out, the result is the unassigned id, not 200 from a batch it does not
    // own.
    EXPECT_EQ(client.AllocateID(), NetworkViewID::GetUnassigned());
}
}  // namespace
