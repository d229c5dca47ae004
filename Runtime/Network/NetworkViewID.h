#pragma once

#include <cstdint>
#include <string>

namespace NetKit
{
class BitStream;
}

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
    // encodable ranges.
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
