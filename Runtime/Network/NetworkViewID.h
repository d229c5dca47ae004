#pragma once

#include <cstdint>
#include <string>

#include "Platform/NetKit/BitStream.h"

// A player index: 0 the server, 1 and up the clients in order of admission,
// -1 none, -2 the server's face at the relay proxy.
typedef int32_t NetworkPlayer;
const NetworkPlayer kNoPlayerIndex = -1;
const NetworkPlayer kProxiedServerPlayerIndex = -2;
// The last index a client accepts: the server's counter counts on from it.
const NetworkPlayer kMaximumPlayerIndex = 0x7FFFFFFE;

// Names a networked object on the wire: scene ids are fixed in the scene
// data and carry the level prefix they were loaded under; allocated ids come
// from a batch that belongs to one player.
class NetworkViewID
{
public:
    enum Type : uint32_t
    {
        kAllocatedID = 0,
        kSceneID = 1,
    };

    NetworkViewID() = default;
    static NetworkViewID SceneID(uint32_t id);
    static NetworkViewID AllocatedID(uint32_t id);
    static NetworkViewID GetUnassigned() { return NetworkViewID(); }

    uint32_t GetLevelPrefix() const { return m_LevelPrefix; }
    uint32_t GetIndex() const { return m_ID; }
    uint32_t GetType() const { return m_Type; }
    bool IsSceneID() const { return m_Type == kSceneID; }
    void SetLevelPrefix(uint32_t prefix) { m_LevelPrefix = prefix; }
    void SetFields(uint32_t levelPrefix, uint32_t id, uint32_t type);

    // Appends the compact form: 16 or 32 bits, nothing for an id outside the
    // encodable ranges. Inline with Unpack: every RPC, instantiation and
    // state message carries ids.
    void Pack(NetKit::BitStream& stream) const;
    // Reads the compact form; on failure the id stays unassigned.
    bool Unpack(NetKit::BitStream& stream);
    // "SceneID: %u Level Prefix: %u" or "AllocatedID: %u".
    std::string ToString() const;

    bool operator==(const NetworkViewID& other) const
    {
        return m_ID == other.m_ID && m_LevelPrefix == other.m_LevelPrefix && m_Type == other.m_Type;
    }
    bool operator!=(const NetworkViewID& other) const { return !(*this == other); }

    static const char* GetTypeString() { return "NetworkViewID"; }
    // The stored form keeps id and type; the level prefix is the loader's.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_Type, "m_Type");
    }

private:
    uint32_t m_LevelPrefix = 0;
    uint32_t m_ID = 0;
    uint32_t m_Type = kAllocatedID;
};

namespace NetworkViewIDDetail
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
}  // namespace NetworkViewIDDetail

inline void NetworkViewID::Pack(NetKit::BitStream& stream) const
{
    using NetworkViewIDDetail::FieldCode;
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

inline bool NetworkViewID::Unpack(NetKit::BitStream& stream)
{
    using NetworkViewIDDetail::FieldValue;
    *this = NetworkViewID();
    // One window holds the form bits and a short form's fields; the stream
    // moves on by what the form takes.
    uint32_t head = 0;
    if (!stream.PeekValueBits(head, 16))
        return false;
    if ((head & 0x8000) == 0)
    {
        stream.IgnoreBits(16);
        const uint32_t rest = head & 0x3FFF;
        if (head & 0x4000)
            m_ID = FieldValue(rest, 14);
        else
        {
            m_LevelPrefix = FieldValue(rest >> 10, 4);
            m_ID = FieldValue(rest & 0x3FF, 10);
            m_Type = kSceneID;
        }
        return true;
    }
    // A 64-bit id (1 1) is never written and reads as unassigned; a cut long
    // form fails. Both take just the form bits.
    uint32_t whole = 0;
    if ((head & 0x4000) != 0 || !stream.PeekValueBits(whole, 32))
    {
        stream.IgnoreBits(2);
        return (head & 0x4000) != 0;
    }
    stream.IgnoreBits(32);
    const uint32_t rest = whole & 0x3FFFFFFF;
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
