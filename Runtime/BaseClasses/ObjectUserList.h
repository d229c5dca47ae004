#pragma once

// Two-way links between an object and the objects that use it, so that it
// can send them a message when it changes or goes away. Every link stores
// where its partner keeps the matching back-reference, so adding, moving and
// removing a link cost O(1).

#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"

class Object;
class ObjectUserList;
struct MessageIdentifier;
struct MessageData;

// One membership, embedded in the user; in at most one list.
class ObjectUserNode
{
public:
    explicit ObjectUserNode(Object* owner) : m_Owner(owner), m_List(nullptr), m_Index(-1) {}
    ObjectUserNode(const ObjectUserNode&) = delete;
    ObjectUserNode& operator=(const ObjectUserNode&) = delete;

    // Takes the node out of its list; nothing when it is in none.
    void Clear();
    bool IsInList() const { return m_List != nullptr; }
    ObjectUserList* GetList() const { return m_List; }
    int32_t GetIndex() const { return m_Index; }
    Object* GetOwner() const { return m_Owner; }

private:
    friend class ObjectUserList;
    // Both partner kinds begin with their owner.
    Object* m_Owner;
    ObjectUserList* m_List;
    int32_t m_Index;
};

class ObjectUserList
{
public:
    explicit ObjectUserList(Object* owner);
    ObjectUserList(const ObjectUserList&) = delete;
    ObjectUserList& operator=(const ObjectUserList&) = delete;
    // Frees the storage only: owners take their partners out before.
    ~ObjectUserList() = default;

    // Moves the node here from any list it is in.
    void AddUser(ObjectUserNode& node);
    // Links this list and other both ways; no check for an existing link.
    void AddLink(ObjectUserList& other);
    void Reserve(size_t count);
    // Detaches every partner and frees the storage.
    void Clear();
    // Delivers the message to the owner of every partner, the most recently
    // linked first; receivers may remove links while it runs.
    void SendMessageWithData(const MessageIdentifier& message, MessageData& data);
    void SendMessageNoData(const MessageIdentifier& message);

    size_t GetLinkCount() const { return m_Links.size(); }
    // The owner of the partner of link i.
    Object* GetLinkTarget(size_t index) const;
    Object* GetOwner() const { return m_Owner; }

private:
    friend class ObjectUserNode;
    struct Link
    {
        // An ObjectUserNode when index is -1, else an ObjectUserList whose
        // link at index points back here.
        void* partner;
        int32_t index;
    };
    void RemoveAt(int32_t index);

    Object* m_Owner;
    dynamic_array<Link> m_Links;
};
