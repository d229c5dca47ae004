#include "Runtime/BaseClasses/ObjectUserList.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Object.h"

namespace
{
// Calls the target's handler only when its class registered one.
void SendMessageToObject(Object* target, const MessageIdentifier& message, MessageData& data)
{
    if (target == nullptr)
        return;
    const MessageHandlerTable& table = GetMessageHandlerTable();
    int classID = target->GetClassID();
    if (table.HasMessageCallback(classID, message.messageID))
        table.HandleMessage(target, classID, message.messageID, data);
}
}  // namespace

void ObjectUserNode::Clear()
{
    if (m_List == nullptr)
        return;
    m_List->RemoveAt(m_Index);
    m_List = nullptr;
    m_Index = -1;
}

ObjectUserList::ObjectUserList(Object* owner) : m_Owner(owner), m_Links(kMemDynamicArray) {}

void ObjectUserList::AddUser(ObjectUserNode& node)
{
    node.Clear();
    node.m_List = this;
    node.m_Index = (int32_t)m_Links.size();
    m_Links.push_back(Link{&node, -1});
}

void ObjectUserList::AddLink(ObjectUserList& other)
{
    int32_t here = (int32_t)m_Links.size();
    int32_t there = (int32_t)other.m_Links.size();
    m_Links.push_back(Link{&other, there});
    other.m_Links.push_back(Link{this, here});
}

void ObjectUserList::Reserve(size_t count)
{
    m_Links.reserve(count);
}

void ObjectUserList::RemoveAt(int32_t index)
{
    int32_t last = (int32_t)m_Links.size() - 1;
    if (index != last)
    {
        Link moved = m_Links[(size_t)last];
        m_Links[(size_t)index] = moved;
        // The moved link's partner learns its new place.
        if (moved.index == -1)
            static_cast<ObjectUserNode*>(moved.partner)->m_Index = index;
        else
            static_cast<ObjectUserList*>(moved.partner)->m_Links[(size_t)moved.index].index = index;
    }
    m_Links.resize_uninitialized((size_t)last);
}

void ObjectUserList::Clear()
{
    for (size_t i = 0; i < m_Links.size(); ++i)
    {
        Link link = m_Links[i];
        if (link.index == -1)
        {
            ObjectUserNode* node = static_cast<ObjectUserNode*>(link.partner);
            node->m_List = nullptr;
            node->m_Index = -1;
        }
        else
            static_cast<ObjectUserList*>(link.partner)->RemoveAt(link.index);
    }
    dynamic_array<Link>(kMemDynamicArray).swap(m_Links);
}

Object* ObjectUserList::GetLinkTarget(size_t index) const
{
    const Link& link = m_Links[index];
    if (link.index == -1)
        return static_cast<ObjectUserNode*>(link.partner)->m_Owner;
    return static_cast<ObjectUserList*>(link.partner)->m_Owner;
}

void ObjectUserList::SendMessageWithData(const MessageIdentifier& message, MessageData& data)
{
    size_t remaining = m_Links.size();
    while (remaining > 0)
    {
        size_t i = remaining - 1;
        SendMessageToObject(GetLinkTarget(i), message, data);
        remaining = m_Links.size() < i ? m_Links.size() : i;
    }
}

void ObjectUserList::SendMessageNoData(const MessageIdentifier& message)
{
    MessageData data;
    SendMessageWithData(message, data);
}
