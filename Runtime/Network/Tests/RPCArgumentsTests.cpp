/*
 * Checks how RPC arguments are packed into a bit stream and read back. Valid lists must survive
 * the round trip at any bit offset tried here and match a fixed byte layout. Lists over a limit
 * must be refused before anything is written, and malformed bytes must be refused with an exact
 * message and an empty result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/NetKit/BitStream.h"
#include "Runtime/Network/RPCArguments.h"

namespace
{
std::vector<RPCArgument> EveryKind()
{
    // The string holds a two-byte UTF-8 character, so its length in bytes differs from its length
    // in characters. The six floats of the array make two vectors.
    return {RPCArgument::Int(-7),
            RPCArgument::Float(1.5f),
            RPCArgument::Bool(true),
            RPCArgument::String("h\xc3\xa9llo"),
            RPCArgument::Vector3(1, 2, 3),
            RPCArgument::Vector3Array({1, 2, 3, 4, 5, 6}),
            RPCArgument::Quaternion(0, 0, 0, 1),
            RPCArgument::ViewID(NetworkViewID::AllocatedID(70)),
            RPCArgument::Player(2)};
}

std::vector<uint8_t> Bytes(const NetKit::BitStream& stream)
{
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

TEST(NetworkRPCArguments, EveryKindRoundTripsAfterAHeader)
{
    NetKit::BitStream stream;
    stream.WriteValueBits(5, 3);  // a header that leaves the arguments off byte boundaries
    std::string error;
    ASSERT_TRUE(PackRPCArguments(stream, EveryKind(), error)) << error;
    // The reader gets whole bytes, so unused bits may follow the last argument and must not upset
    // the unpacking.
    NetKit::BitStream read(stream.GetData(), stream.GetNumberOfBytesUsed());
    ASSERT_TRUE(read.IgnoreBits(3));
    std::vector<RPCArgument> back;
    ASSERT_TRUE(UnpackRPCArguments(read, back, error)) << error;
    EXPECT_EQ(EveryKind(), back);
}

TEST(NetworkRPCArguments, TheWireFormIsCountThenTagAndValueBigEndian)
{
    NetKit::BitStream stream;
    std::string error;
    ASSERT_TRUE(PackRPCArguments(stream, {RPCArgument::Int(0x01020304), RPCArgument::String("ab")}, error));
    // The count 2 comes first. The integer 0x01020304 follows its tag as 1, 2, 3, 4, and the
    // string has a two-byte length, 0 and 2, before its characters.
    const std::vector<uint8_t> expected{2, kRPCArgumentInt, 1, 2, 3, 4, kRPCArgumentString, 0, 2, 'a', 'b'};
    EXPECT_EQ(expected, Bytes(stream));
}

TEST(NetworkRPCArguments, ValuesWithoutAWireFormAreRefusedAndNothingIsWritten)
{
    struct Case
    {
        std::vector<RPCArgument> arguments;
        const char* error;
    };
    // Each case is one past its limit. The array takes (4096 + 1) * 3 floats because its length
    // counts vectors, and 256 arguments are one more than a one-byte count can hold.
    const Case cases[] = {
        {{RPCArgument::String(std::string(kMaxRPCStringBytes + 1, 'x'))},
         "argument 0 is a string of 4097 bytes, more than 4096"},
        {{RPCArgument::Int(1), RPCArgument::Vector3Array(std::vector<float>((kMaxRPCVector3ArrayLength + 1) * 3))},
         "argument 1 is a Vector3 array of 4097 elements, more than 4096"},
        {std::vector<RPCArgument>(256, RPCArgument::Int(0)), "256 arguments are more than 255"},
    };
    for (const Case& c : cases)
    {
        NetKit::BitStream stream;
        std::string error;
        EXPECT_FALSE(PackRPCArguments(stream, c.arguments, error));
        EXPECT_EQ(c.error, error);
        // In the second case argument 0 is valid, so this also shows that no earlier argument is
        // written before a later one is refused.
        EXPECT_EQ(0u, stream.GetNumberOfBitsUsed());
    }
    // The limits themselves still go out.
    NetKit::BitStream stream;
    std::string error;
    EXPECT_TRUE(PackRPCArguments(stream, {RPCArgument::String(std::string(kMaxRPCStringBytes, 'x'))}, error));
}

TEST(NetworkRPCArguments, HostileCallsAreDroppedWithOneError)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        const char* error;
    };
    // Lengths are big-endian: 0x10, 0x01 is 4097, one over the string limit, and 0xff, 0xff is
    // 65535.
    const Case cases[] = {
        {{}, "the argument count is missing"},
        {{3, kRPCArgumentInt, 0, 0, 0, 1}, "3 arguments do not fit the call"},
        {{1, kRPCArgumentInt, 0, 0}, "argument 0 is cut short"},
        {{1, 42, 0, 0, 0, 0}, "argument 0 has the unknown kind 42"},
        {{1, 0, 0}, "argument 0 has the unknown kind 0"},
        {{1, kRPCArgumentBool, 2}, "argument 0 is a bool of value 2"},
        {{1, kRPCArgumentString, 0x10, 0x01, 'a'}, "argument 0 is a string of 4097 bytes that does not fit"},
        {{1, kRPCArgumentString, 0, 5, 'a', 'b'}, "argument 0 is a string of 5 bytes that does not fit"},
        {{1, kRPCArgumentVector3Array, 0, 2, 0, 0, 0, 0},
         "argument 0 is a Vector3 array of 2 elements that does not fit"},
        {{1, kRPCArgumentVector3Array, 0xff, 0xff, 0},
         "argument 0 is a Vector3 array of 65535 elements that does not fit"},
        {{1, kRPCArgumentQuaternion, 0, 0, 0, 0, 0, 0, 0, 0}, "argument 0 is cut short"},
        {{2, kRPCArgumentBool, 1, kRPCArgumentFloat, 0, 0}, "argument 1 is cut short"},
    };
    for (const Case& c : cases)
    {
        NetKit::BitStream stream(c.bytes.data(), c.bytes.size());
        // Starts with an element so that the check for an empty list proves a failed call clears
        // it.
        std::vector<RPCArgument> arguments{RPCArgument::Int(9)};
        std::string error;
        EXPECT_FALSE(UnpackRPCArguments(stream, arguments, error)) << c.error;
        EXPECT_EQ(c.error, error);
        EXPECT_TRUE(arguments.empty());
    }
}
}  // namespace
