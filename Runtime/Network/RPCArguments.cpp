#include "Runtime/Network/RPCArguments.h"

#include <utility>

#include "Platform/NetKit/BitStream.h"

RPCArgument RPCArgument::Int(int32_t value)
{
    RPCArgument argument;
    argument.kind = kRPCArgumentInt;
    argument.intValue = value;
    return argument;
}

RPCArgument RPCArgument::Float(float value)
{
    RPCArgument argument;
    argument.kind = kRPCArgumentFloat;
    argument.values[0] = value;
    return argument;
}

RPCArgument RPCArgument::Bool(bool value)
{
    RPCArgument argument;
    argument.kind = kRPCArgumentBool;
    argument.intValue = value ? 1 : 0;
    return argument;
}

RPCArgument RPCArgument::String(std::string value)
{
    RPCArgument argument;
    argument.kind = kRPCArgumentString;
    argument.text = std::move(value);
    return argument;
}

RPCArgument RPCArgument::Vector3(float x, float y, float z)
{
    RPCArgument argument;
    argument.kind = kRPCArgumentVector3;
    argument.values[0] = x;
    argument.values[1] = y;
    argument.values[2] = z;
    return argument;
}

RPCArgument RPCArgument::Vector3Array(std::vector<float> xyz)
{
    RPCArgument argument;
    argument.kind = kRPCArgumentVector3Array;
    argument.vectors = std::move(xyz);
    return argument;
}

RPCArgument RPCArgument::Quaternion(float x, float y, float z, float w)
{
    RPCArgument argument;
    argument.kind = kRPCArgumentQuaternion;
    argument.values[0] = x;
    argument.values[1] = y;
    argument.values[2] = z;
    argument.values[3] = w;
    return argument;
}

RPCArgument RPCArgument::ViewID(const NetworkViewID& id)
{
    RPCArgument argument;
    argument.kind = kRPCArgumentViewID;
    argument.viewID = id;
    return argument;
}

RPCArgument RPCArgument::Player(int32_t index)
{
    RPCArgument argument;
    argument.kind = kRPCArgumentPlayer;
    argument.intValue = index;
    return argument;
}

namespace
{
int FloatCount(RPCArgumentKind kind)
{
    switch (kind)
    {
        case kRPCArgumentFloat:
            return 1;
        case kRPCArgumentVector3:
            return 3;
        case kRPCArgumentQuaternion:
            return 4;
        default:
            return 0;
    }
}

bool SameBits(float a, float b)
{
    return a == b || (a != a && b != b);
}

std::string ArgumentText(size_t index)
{
    return "argument " + std::to_string(index);
}
}  // namespace

bool RPCArgument::operator==(const RPCArgument& other) const
{
    if (kind != other.kind)
        return false;
    for (int i = 0; i < FloatCount(kind); ++i)
        if (!SameBits(values[i], other.values[i]))
            return false;
    switch (kind)
    {
        case kRPCArgumentInt:
        case kRPCArgumentBool:
        case kRPCArgumentPlayer:
            return intValue == other.intValue;
        case kRPCArgumentString:
            return text == other.text;
        case kRPCArgumentVector3Array:
            if (vectors.size() != other.vectors.size())
                return false;
            for (size_t i = 0; i < vectors.size(); ++i)
                if (!SameBits(vectors[i], other.vectors[i]))
                    return false;
            return true;
        case kRPCArgumentViewID:
            return viewID == other.viewID;
        default:
            return true;
    }
}

const char* GetRPCArgumentKindName(RPCArgumentKind kind)
{
    switch (kind)
    {
        case kRPCArgumentInt:
            return "int";
        case kRPCArgumentFloat:
            return "float";
        case kRPCArgumentBool:
            return "bool";
        case kRPCArgumentString:
            return "string";
        case kRPCArgumentVector3:
            return "Vector3";
        case kRPCArgumentVector3Array:
            return "Vector3[]";
        case kRPCArgumentQuaternion:
            return "Quaternion";
        case kRPCArgumentViewID:
            return "NetworkViewID";
        case kRPCArgumentPlayer:
            return "NetworkPlayer";
    }
    return "unknown";
}

bool CheckRPCArguments(const std::vector<RPCArgument>& arguments, std::string& error)
{
    if (arguments.size() > kMaxRPCArguments)
    {
        error = std::to_string(arguments.size()) + " arguments are more than " + std::to_string(kMaxRPCArguments);
        return false;
    }
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const RPCArgument& argument = arguments[i];
        if (argument.kind == kRPCArgumentString && argument.text.size() > kMaxRPCStringBytes)
        {
            error = ArgumentText(i) + " is a string of " + std::to_string(argument.text.size()) + " bytes, more than " +
                    std::to_string(kMaxRPCStringBytes);
            return false;
        }
        if (argument.kind == kRPCArgumentVector3Array &&
            (argument.vectors.size() % 3 != 0 || argument.vectors.size() / 3 > kMaxRPCVector3ArrayLength))
        {
            error = ArgumentText(i) + " is a Vector3 array of " + std::to_string(argument.vectors.size() / 3) +
                    " elements, more than " + std::to_string(kMaxRPCVector3ArrayLength);
            return false;
        }
        if (argument.kind == kRPCArgumentViewID)
        {
            NetKit::BitStream probe;
            argument.viewID.Pack(probe);
            if (probe.GetNumberOfBitsUsed() == 0)
            {
                error = ArgumentText(i) + " is a view id without a compact form";
                return false;
            }
        }
    }
    return true;
}

bool PackRPCArguments(NetKit::BitStream& stream, const std::vector<RPCArgument>& arguments, std::string& error)
{
    // Check everything first so a refused call leaves the stream as it was.
    if (!CheckRPCArguments(arguments, error))
        return false;
    stream.WriteU8(static_cast<uint8_t>(arguments.size()));
    for (const RPCArgument& argument : arguments)
    {
        stream.WriteU8(argument.kind);
        switch (argument.kind)
        {
            case kRPCArgumentInt:
            case kRPCArgumentPlayer:
                stream.WriteS32(argument.intValue);
                break;
            case kRPCArgumentBool:
                stream.WriteU8(argument.intValue != 0 ? 1 : 0);
                break;
            case kRPCArgumentString:
                stream.WriteU16(static_cast<uint16_t>(argument.text.size()));
                stream.WriteBytes(reinterpret_cast<const uint8_t*>(argument.text.data()), argument.text.size());
                break;
            case kRPCArgumentVector3Array:
                stream.WriteU16(static_cast<uint16_t>(argument.vectors.size() / 3));
                for (float value : argument.vectors)
                    stream.WriteFloat(value);
                break;
            case kRPCArgumentViewID:
                argument.viewID.Pack(stream);
                break;
            default:
                for (int i = 0; i < FloatCount(argument.kind); ++i)
                    stream.WriteFloat(argument.values[i]);
                break;
        }
    }
    return true;
}

namespace
{
bool ReadArgument(NetKit::BitStream& stream, RPCArgument& argument, size_t index, std::string& error)
{
    uint8_t tag = 0;
    if (!stream.ReadU8(tag))
    {
        error = ArgumentText(index) + " is cut short";
        return false;
    }
    argument.kind = static_cast<RPCArgumentKind>(tag);
    switch (tag)
    {
        case kRPCArgumentInt:
        case kRPCArgumentPlayer:
            if (stream.ReadS32(argument.intValue))
                return true;
            break;
        case kRPCArgumentBool:
        {
            uint8_t value = 0;
            if (!stream.ReadU8(value))
                break;
            if (value > 1)
            {
                error = ArgumentText(index) + " is a bool of value " + std::to_string(value);
                return false;
            }
            argument.intValue = value;
            return true;
        }
        case kRPCArgumentFloat:
        case kRPCArgumentVector3:
        case kRPCArgumentQuaternion:
            for (int i = 0; i < FloatCount(argument.kind); ++i)
                if (!stream.ReadFloat(argument.values[i]))
                {
                    error = ArgumentText(index) + " is cut short";
                    return false;
                }
            return true;
        case kRPCArgumentString:
        {
            uint16_t length = 0;
            if (!stream.ReadU16(length))
                break;
            if (length > kMaxRPCStringBytes || length * 8u > stream.GetNumberOfUnreadBits())
            {
                error = ArgumentText(index) + " is a string of " + std::to_string(length) + " bytes that does not fit";
                return false;
            }
            argument.text.resize(length);
            if (stream.ReadBytes(reinterpret_cast<uint8_t*>(argument.text.data()), length))
                return true;
            break;
        }
        case kRPCArgumentVector3Array:
        {
            uint16_t count = 0;
            if (!stream.ReadU16(count))
                break;
            if (count > kMaxRPCVector3ArrayLength || count * 96u > stream.GetNumberOfUnreadBits())
            {
                error = ArgumentText(index) + " is a Vector3 array of " + std::to_string(count) +
                        " elements that does not fit";
                return false;
            }
            argument.vectors.resize(count * 3u);
            for (float& value : argument.vectors)
                if (!stream.ReadFloat(value))
                    break;
            return true;
        }
        case kRPCArgumentViewID:
            if (argument.viewID.Unpack(stream))
                return true;
            break;
        default:
            error = ArgumentText(index) + " has the unknown kind " + std::to_string(tag);
            return false;
    }
    error = ArgumentText(index) + " is cut short";
    return false;
}
}  // namespace

bool UnpackRPCArguments(NetKit::BitStream& stream, std::vector<RPCArgument>& arguments, std::string& error)
{
    uint8_t count = 0;
    if (!stream.ReadU8(count))
    {
        arguments.clear();
        error = "the argument count is missing";
        return false;
    }
    // Every argument takes at least its tag byte and one value byte.
    if (count * 16u > stream.GetNumberOfUnreadBits())
    {
        arguments.clear();
        error = std::to_string(count) + " arguments do not fit the call";
        return false;
    }
    // Entries a kept list already holds are read over: each takes the kind
    // read and the value of that kind, and its string and array keep their
    // buffers.
    arguments.resize(count);
    for (size_t i = 0; i < count; ++i)
        if (!ReadArgument(stream, arguments[i], i, error))
        {
            arguments.clear();
            return false;
        }
    return true;
}
