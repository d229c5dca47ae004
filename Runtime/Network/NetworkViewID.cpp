#include "Runtime/Network/NetworkViewID.h"

#include <cstdio>

#include "Platform/NetKit/BitStream.h"

namespace
{
// A field of n bits goes out as the value lies in memory on a little-endian
// host: whole low bytes first, each most significant bit first, then the
// low n % 8 bits of the next byte.
void WriteField(NetKit::BitStream& stream, uint32_t value, uint32_t bits)
{
    for (; bits >= 8; bits -= 8, value >>= 8)
        stream.WriteValueBits(value & 0xFF, 8);
    if (bits > 0)
        stream.WriteValueBits(value & ((1u << bits) - 1), bits);
}

// Callers check that the bits are there.
uint32_t ReadField(NetKit::BitStream& stream, uint32_t bits)
{
    uint32_t value = 0;
    uint32_t part = 0;
    uint32_t shift = 0;
    for (; bits >= 8; bits -= 8, shift += 8)
    {
        stream.ReadValueBits(part, 8);
        value |= part << shift;
    }
    if (bits > 0)
    {
        stream.ReadValueBits(part, bits);
        value |= part << shift;
    }
    return value;
}
}  // namespace

NetworkViewID NetworkViewID::SceneID(uint32_t id)
{
    NetworkViewID result;
    result.m_ID = id;
    result.m_Type = kSceneID;
    return result;
}

NetworkViewID NetworkViewID::AllocatedID(uint32_t id)
{
    NetworkViewID result;
    result.m_ID = id;
    return result;
}

void NetworkViewID::SetFields(uint32_t levelPrefix, uint32_t id, uint32_t type)
{
    m_LevelPrefix = levelPrefix;
    m_ID = id;
    m_Type = type;
}

void NetworkViewID::Pack(NetKit::BitStream& stream) const
{
    if (m_Type != kAllocatedID)
    {
        if (m_ID <= 0x3FF && m_LevelPrefix <= 15)
        {
            stream.WriteValueBits(0, 2);
            WriteField(stream, m_LevelPrefix, 4);
            WriteField(stream, m_ID, 10);
        }
        else if (m_ID <= 0x3FFF && m_LevelPrefix <= 0x7FFF)
        {
            stream.WriteValueBits(0x4, 3);
            WriteField(stream, m_LevelPrefix, 15);
            WriteField(stream, m_ID, 14);
        }
        return;
    }
    if (m_ID <= 0x3FFF)
    {
        stream.WriteValueBits(0x1, 2);
        WriteField(stream, m_ID, 14);
    }
    else if (m_ID <= 0x1FFFFFFF)
    {
        stream.WriteValueBits(0x5, 3);
        WriteField(stream, m_ID, 29);
    }
}

bool NetworkViewID::Unpack(NetKit::BitStream& stream)
{
    *this = NetworkViewID();
    if (stream.GetNumberOfUnreadBits() < 16)
        return false;
    bool longForm = false;
    stream.ReadBit(longForm);
    if (!longForm)
    {
        bool allocated = false;
        stream.ReadBit(allocated);
        if (allocated)
            m_ID = ReadField(stream, 14);
        else
        {
            m_LevelPrefix = ReadField(stream, 4);
            m_ID = ReadField(stream, 10);
            m_Type = kSceneID;
        }
        return true;
    }
    bool wide = false;
    stream.ReadBit(wide);
    // A 64-bit id is never written; the id stays unassigned.
    if (wide)
        return true;
    if (stream.GetNumberOfUnreadBits() < 30)
        return false;
    bool allocated = false;
    stream.ReadBit(allocated);
    if (allocated)
        m_ID = ReadField(stream, 29);
    else
    {
        m_LevelPrefix = ReadField(stream, 15);
        m_ID = ReadField(stream, 14);
        m_Type = kSceneID;
    }
    return true;
}

std::string NetworkViewID::ToString() const
{
    char text[128];
    if (m_Type == kSceneID)
        std::snprintf(text, sizeof(text), "SceneID: %u Level Prefix: %u", m_ID, m_LevelPrefix);
    else
        std::snprintf(text, sizeof(text), "AllocatedID: %u", m_ID);
    return text;
}
