#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Platform/NetKit/BitStream.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Network/StatePacker.h"

namespace
{
// One state of every kind the packer knows.
struct SampleState
{
    bool flag = false;
    uint8_t small = 0;
    int32_t count = 0;
    float speed = 0.0f;
    Vector3f position{0, 0, 0};
    Quaternionf rotation{0, 0, 0, 1};
    NetworkViewID id;

    void Serialize(StatePacker& packer)
    {
        packer.Serialize(flag);
        packer.Serialize(small);
        packer.Serialize(count);
        packer.Serialize(speed, 0.01f);
        packer.Serialize(position, 0.01f);
        packer.Serialize(rotation, 0.01f);
        packer.Serialize(id);
    }
};

SampleState Moving()
{
    SampleState state;
    state.flag = true;
    state.small = 200;
    state.count = -70000;
    state.speed = 3.5f;
    state.position = Vector3f(1, -2, 3);
    state.rotation = Quaternionf(0.5f, 0.5f, 0.5f, 0.5f);
    state.id = NetworkViewID::AllocatedID(1234);
    return state;
}

std::vector<uint8_t> Bytes(const StateCopy& copy)
{
    return std::vector<uint8_t>(copy.begin(), copy.end());
}

void ExpectSame(const SampleState& a, const SampleState& b)
{
    EXPECT_EQ(a.flag, b.flag);
    EXPECT_EQ(a.small, b.small);
    EXPECT_EQ(a.count, b.count);
    EXPECT_EQ(a.speed, b.speed);
    EXPECT_EQ(a.position.x, b.position.x);
    EXPECT_EQ(a.position.z, b.position.z);
    EXPECT_EQ(a.rotation.w, b.rotation.w);
    EXPECT_TRUE(a.id == b.id);
}

// One writer pass against previous, the bytes and the copy it leaves.
struct Pass
{
    NetKit::BitStream stream;
    StateCopy copy;
    bool changed = false;
};

Pass Write(SampleState state, const StateCopy* previous)
{
    Pass pass;
    StatePacker packer(pass.stream, &pass.copy, previous != nullptr ? previous->data() : nullptr,
                       previous != nullptr ? static_cast<int>(previous->size()) : 0, false);
    state.Serialize(packer);
    pass.changed = packer.HasChanged();
    return pass;
}
}  // namespace

TEST(NetworkStatePacker, DeltaRoundTripKeepsSenderAndReceiverCopiesEqual)
{
    const Pass first = Write(Moving(), nullptr);
    EXPECT_TRUE(first.changed);
    NetKit::BitStream received(first.stream.GetData(), first.stream.GetNumberOfBytesUsed());
    SampleState read;
    StateCopy readerCopy;
    StatePacker reader(received, &readerCopy, nullptr, 0, true);
    read.Serialize(reader);
    EXPECT_TRUE(reader.IsOk());
    ExpectSame(read, Moving());
    EXPECT_EQ(Bytes(readerCopy), Bytes(first.copy));
    // Copies: 1 + 1 + 4 + 4 + 12 + 16 + 12 bytes.
    EXPECT_EQ(first.copy.size(), 50u);

    // Nothing moved: every value but the boolean is one bit, and the boolean
    // is its bit.
    const Pass second = Write(Moving(), &first.copy);
    EXPECT_FALSE(second.changed);
    EXPECT_EQ(second.stream.GetNumberOfBitsUsed(), 12u);
    EXPECT_EQ(Bytes(second.copy), Bytes(first.copy));
}

TEST(NetworkStatePacker, EmptyPreviousStateComparesAgainstZero)
{
    const Pass pass = Write(SampleState(), nullptr);
    // Zero values and the unassigned id are unchanged from zero and cost one
    // bit each (the flag is its bit); only the rotation's w of 1 goes in full.
    EXPECT_EQ(pass.stream.GetNumberOfBitsUsed(), 12u + 32u);
    // The rotation's w of 1 differs from zero.
    EXPECT_TRUE(pass.changed);
}

TEST(NetworkStatePacker, FloatToleranceIsInclusive)
{
    struct Case
    {
        float previous, now;
        bool sent;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {1.0f, 1.0f, false}, {0.0f, 0.25f, false}, {0.0f, 0.2501f, true}, {0.0f, -0.25f, false},
        {1.0f, nan, true},   {nan, nan, true},     {nan, 1.0f, true},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> previous(4);
        std::memcpy(previous.data(), &c.previous, 4);
        NetKit::BitStream stream;
        StateCopy copy;
        StatePacker packer(stream, &copy, previous.data(), 4, false);
        float value = c.now;
        packer.Serialize(value, 0.25f);
        EXPECT_EQ(packer.HasChanged(), c.sent) << c.previous << " -> " << c.now;
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), c.sent ? 33u : 1u);
        float kept = 0;
        std::memcpy(&kept, copy.data(), 4);
        // An unchanged value keeps the previous copy, so drifts add up.
        if (!c.sent)
        {
            EXPECT_EQ(kept, c.previous);
        }
    }
}

TEST(NetworkStatePacker, WithoutDeltaEveryValueGoesInFull)
{
    NetKit::BitStream stream;
    StatePacker writer(stream, false);
    SampleState state = Moving();
    int32_t zero = 0;
    writer.Serialize(zero);
    EXPECT_TRUE(writer.HasChanged());
    state.Serialize(writer);
    // 32 + 1 + 8 + 32 + 32 + 96 + 128 + the id's 16-bit compact form.
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 32u + 1u + 8u + 32u + 32u + 96u + 128u + 16u);
    // Integers go most significant byte first.
    EXPECT_EQ(stream.GetData()[3], 0u);
    EXPECT_EQ(stream.GetData()[4] & 0x80, 0x80);

    NetKit::BitStream received(stream.GetData(), stream.GetNumberOfBytesUsed());
    StatePacker reader(received, true);
    SampleState read;
    reader.Serialize(zero);
    read.Serialize(reader);
    EXPECT_TRUE(reader.IsOk());
    ExpectSame(read, Moving());
}

TEST(NetworkStatePacker, ShortStreamKeepsPreviousCopiesAndClearsOk)
{
    const Pass first = Write(Moving(), nullptr);
    SampleState moved = Moving();
    moved.count = 5;
    moved.speed = 9.0f;
    moved.position = Vector3f(7, 8, 9);
    moved.id = NetworkViewID::AllocatedID(99);
    const Pass second = Write(moved, &first.copy);
    ASSERT_TRUE(second.changed);
    const uint32_t bits = second.stream.GetNumberOfBitsUsed();
    // Every cut: the values read stand, a value cut in half stays as it was, the rest are the previous copies,
    // and nothing is read past the end.
    for (uint32_t cut = 0; cut < bits; cut += 5)
    {
        NetKit::BitStream received(second.stream.GetData(), (cut + 7) / 8);
        SampleState read;
        read.count = 42;
        StateCopy copy;
        StatePacker reader(received, &copy, first.copy.data(), static_cast<int>(first.copy.size()), true);
        read.Serialize(reader);
        if ((cut + 7) / 8 * 8 < bits)
        {
            EXPECT_FALSE(reader.IsOk()) << cut;
        }
        EXPECT_EQ(copy.size(), first.copy.size());
        // A value cut in the middle stays as the caller had it (0 here).
        EXPECT_TRUE(read.position.x == 1.0f || read.position.x == 7.0f || read.position.x == 0.0f) << cut;
        EXPECT_TRUE(read.count == -70000 || read.count == 5 || read.count == 42) << cut;
    }
    NetKit::BitStream empty;
    SampleState read = Moving();
    StateCopy copy;
    StatePacker reader(empty, &copy, first.copy.data(), static_cast<int>(first.copy.size()), true);
    read.Serialize(reader);
    EXPECT_FALSE(reader.IsOk());
    ExpectSame(read, Moving());
    EXPECT_EQ(Bytes(copy), Bytes(first.copy));
}

// The delta writer gathers a group's bits before storing them; its bytes must
// stay those of one change bit and float at a time, whatever the mask of
// changed values, the group's size and the bit the group starts on.
TEST(NetworkStatePacker, DeltaGroupsWriteTheSameBitsAsOneValueAtATime)
{
    const float previous[4] = {1.0f, -2.0f, 3.0f, 0.5f};
    const float moved[4] = {1.5f, std::numeric_limits<float>::quiet_NaN(), -3.25f, 0.5f + 1e-3f};
    const float tolerance = 1e-4f;
    for (int count : {1, 3, 4})
        for (int mask = 0; mask < 1 << count; ++mask)
            for (uint32_t lead = 0; lead < 8; ++lead)
            {
                float values[4];
                NetKit::BitStream expected;
                expected.WriteValueBits(0x55, lead);
                for (int i = 0; i < count; ++i)
                {
                    values[i] = (mask >> i & 1) != 0 ? moved[i] : previous[i] + tolerance * 0.5f;
                    expected.WriteBit((mask >> i & 1) != 0);
                    if ((mask >> i & 1) != 0)
                        expected.WriteFloat(values[i]);
                }
                NetKit::BitStream stream;
                stream.WriteValueBits(0x55, lead);
                StateCopy copy;
                StatePacker packer(stream, &copy, reinterpret_cast<const uint8_t*>(previous), count * 4, false);
                if (count == 1)
                    packer.Serialize(values[0], tolerance);
                else if (count == 3)
                {
                    Vector3f v(values[0], values[1], values[2]);
                    packer.Serialize(v, tolerance);
                }
                else
                {
                    Quaternionf q(values[0], values[1], values[2], values[3]);
                    packer.Serialize(q, tolerance);
                }
                const std::string where =
                    std::to_string(count) + " mask " + std::to_string(mask) + " lead " + std::to_string(lead);
                ASSERT_EQ(stream.GetNumberOfBitsUsed(), expected.GetNumberOfBitsUsed()) << where;
                EXPECT_EQ(std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed() + 8),
                          std::vector<uint8_t>(expected.GetData(), expected.GetData() + expected.GetNumberOfBytesUsed() + 8))
                    << where;
                EXPECT_EQ(packer.HasChanged(), mask != 0) << where;
            }
}
