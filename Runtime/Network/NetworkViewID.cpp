#include "Runtime/Network/NetworkViewID.h"

#include <cstdio>

#include "Platform/NetKit/BitStream.h"

namespace
{
// A field of n bits goes out as the value lies in memory on a little-endian
// host: whole low bytes first, each most significant bit first, then the
// low n % 8 bits of the next byte. These give that field as one n-bit code
// and back.
inline uint32_t FieldCode(uint32_t value, uint32_t bits)
{
    uint32_t code = 0;
    for (; bits >= 8; bits -= 8, value >>= 8)
        code = (code << 8) | (value & 0xFF);
    if (bits > 0)
        code = (code << bits) | (value & ((1u << bits) - 1));
    return code;
}

inline uint32_t FieldValue(uint32_t code, uint32_t bits)
{
    const uint32_t whole = bits / 8;
    const uint32_t rest = bits % 8;
    uint32_t value = rest > 0 ? (code & ((1u << rest) - 1)) << (8 * whole) : 0;
    code >>= rest;
    for (uint32_t i = whole; i > 0; --i, code >>= 8)
        value |= (code & 0xFF) << (8 * (i - 1));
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
        // 0 0, prefix 4 bits, id 10 bits; or 1 0 0, prefix 15 bits, id 14 bits.
        if (m_ID <= 0x3FF && m_LevelPrefix <= 15)
            stream.WriteValueBits((FieldCode(m_LevelPrefix, 4) << 10) | FieldCode(m_ID, 10), 16);
        else if (m_ID <= 0x3FFF && m_LevelPrefix <= 0x7FFF)
            stream.WriteValueBits((0x4u << 29) | (FieldCode(m_LevelPrefix, 15) << 14) | FieldCode(m_ID, 14), 32);
        return;
    }
    // 0 1, id 14 bits; or 1 0 1, id 29 bits.
    if (m_ID <= 0x3FFF)
        stream.WriteValueBits((0x1u << 14) | FieldCode(m_ID, 14), 16);
    else if (m_ID <= 0x1FFFFFFF)
        stream.WriteValueBits((0x5u << 29) | FieldCode(m_ID, 29), 32);
}

bool NetworkViewID::Unpack(NetKit::BitStream& stream)
{
    *this = NetworkViewID();
    if (stream.GetNumberOfUnreadBits() < 16)
        return false;
    uint32_t bits = 0;
    stream.ReadValueBits(bits, 2);
    if ((bits & 2) == 0)
    {
        uint32_t rest = 0;
        stream.ReadValueBits(rest, 14);
        if (bits & 1)
            m_ID = FieldValue(rest, 14);
        else
        {
            m_LevelPrefix = FieldValue(rest >> 10, 4);
            m_ID = FieldValue(rest & 0x3FF, 10);
            m_Type = kSceneID;
        }
        return true;
    }
    // A 64-bit id is never written; the id stays unassigned.
    if (bits & 1)
        return true;
    if (stream.GetNumberOfUnreadBits() < 30)
        return false;
    uint32_t rest = 0;
    stream.ReadValueBits(rest, 30);
    if (rest & (1u << 29))
        m_ID = FieldValue(rest & 0x1FFFFFFF, 29);
    else
    {
        m_LevelPrefix = FieldValue(rest >> 14 & 0x7FFF, 15);
        m_ID = FieldValue(rest & 0x3FFF, 14);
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
