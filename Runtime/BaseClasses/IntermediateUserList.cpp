/*
 * Keeps a circular doubly linked list threaded through nodes it does not own, with m_Head as a
 * sentinel, so adding and unlinking need no allocation and no special cases at the ends.
 */
#include "Runtime/BaseClasses/IntermediateUserList.h"

void IntermediateUserNode::Unlink()
{
    if (next == nullptr)
        return;
    previous->next = next;
    next->previous = previous;
    previous = nullptr;
    next = nullptr;
}

IntermediateUserList::IntermediateUserList()
{
    m_Head.previous = &m_Head;
    m_Head.next = &m_Head;
}

IntermediateUserList::~IntermediateUserList()
{
    while (m_Head.next != &m_Head)
        m_Head.next->Unlink();
}

void IntermediateUserList::Add(IntermediateUserNode& node)
{
    // A node already in a list leaves it first, so it is never in two; for an unlinked node this
    // does nothing.
    node.Unlink();
    node.previous = m_Head.previous;
    node.next = &m_Head;
    m_Head.previous->next = &node;
    m_Head.previous = &node;
}

size_t IntermediateUserList::Count() const
{
    size_t count = 0;
    for (const IntermediateUserNode* node = m_Head.next; node != &m_Head; node = node->next)
        ++count;
    return count;
}

void IntermediateUserList::NotifyBoundsChanged()
{
    // The hook must leave its node linked, because next is read after it returns.
    for (IntermediateUserNode* node = m_Head.next; node != &m_Head; node = node->next)
        node->user->OnAssetBoundsChanged();
}

void IntermediateUserList::NotifyDeletedAndUnlinkAll()
{
    for (IntermediateUserNode* node = m_Head.next; node != &m_Head; node = node->next)
        node->user->OnAssetDeleted();
    while (m_Head.next != &m_Head)
        m_Head.next->Unlink();
}
