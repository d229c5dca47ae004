#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Network/NetworkViewID.h"

namespace NetKit
{
class BitStream;
}

// The kinds a script RPC argument may have on the wire. Every argument goes
// out as its kind's tag byte followed by its value, so a receiver can tell a
// mismatched call from a matching one before it calls anything.
enum RPCArgumentKind : uint8_t
{
    kRPCArgumentInt = 1,
    kRPCArgumentFloat = 2,
    kRPCArgumentBool = 3,
    kRPCArgumentString = 4,
    kRPCArgumentVector3 = 5,
    kRPCArgumentVector3Array = 6,
    kRPCArgumentQuaternion = 7,
    kRPCArgumentViewID = 8,
    kRPCArgumentPlayer = 9,
};

// Strings are counted in UTF-8 bytes, arrays in elements.
const uint32_t kMaxRPCStringBytes = 4096;
const uint32_t kMaxRPCVector3ArrayLength = 4096;
// One call carries at most this many arguments (the count is one byte).
const uint32_t kMaxRPCArguments = 255;

// One argument as it travels: the kind says which fields hold the value.
struct RPCArgument
{
    RPCArgumentKind kind = kRPCArgumentInt;
    // int, bool (0 or 1) and player index.
    int32_t intValue = 0;
    // float (x), Vector3 (x y z), Quaternion (x y z w).
    float values[4] = {0, 0, 0, 0};
    // UTF-8 bytes of a string.
    std::string text;
    // x y z of each element of a Vector3 array.
    std::vector<float> vectors;
    NetworkViewID viewID;

    static RPCArgument Int(int32_t value);
    static RPCArgument Float(float value);
    static RPCArgument Bool(bool value);
    static RPCArgument String(std::string value);
    static RPCArgument Vector3(float x, float y, float z);
    static RPCArgument Vector3Array(std::vector<float> xyz);
    static RPCArgument Quaternion(float x, float y, float z, float w);
    static RPCArgument ViewID(const NetworkViewID& id);
    static RPCArgument Player(int32_t index);

    bool operator==(const RPCArgument& other) const;
};

// The kind's name as scripts know it ("int", "Vector3[]", ...).
const char* GetRPCArgumentKindName(RPCArgumentKind kind);

// Appends the argument count and every argument. On a value that has no
// wire form (too long a string or array, too many arguments) nothing is
// appended, false comes back and error names the argument.
bool PackRPCArguments(NetKit::BitStream& stream, const std::vector<RPCArgument>& arguments, std::string& error);
// False, with the same error, exactly when PackRPCArguments would refuse.
bool CheckRPCArguments(const std::vector<RPCArgument>& arguments, std::string& error);

// Reads what PackRPCArguments wrote, from the stream's read position. A
// count, length or tag that does not fit the rest of the stream fails with
// one error text and leaves arguments empty.
bool UnpackRPCArguments(NetKit::BitStream& stream, std::vector<RPCArgument>& arguments, std::string& error);
