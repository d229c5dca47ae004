#pragma once

// The manager's registries: doubly linked lists whose nodes live in the
// registered objects, so adding, moving and removing allocate nothing. A node
// that is in no list has null links.
template <class T>
struct Physics2DListNode
{
    Physics2DListNode* previous = nullptr;
    Physics2DListNode* next = nullptr;
    T* owner = nullptr;

    bool IsInList() const { return previous != nullptr; }
    void Unlink()
    {
        if (previous == nullptr)
            return;
        previous->next = next;
        next->previous = previous;
        previous = nullptr;
        next = nullptr;
    }
};

template <class T>
class Physics2DList
{
public:
    typedef Physics2DListNode<T> Node;

    Physics2DList()
    {
        m_Root.previous = &m_Root;
        m_Root.next = &m_Root;
    }
    ~Physics2DList() { Clear(); }
    Physics2DList(const Physics2DList&) = delete;
    Physics2DList& operator=(const Physics2DList&) = delete;

    bool IsEmpty() const { return m_Root.next == &m_Root; }
    // Unlinks the node from wherever it is and appends it.
    void PushBack(Node& node)
    {
        node.Unlink();
        node.previous = m_Root.previous;
        node.next = &m_Root;
        m_Root.previous->next = &node;
        m_Root.previous = &node;
    }
    void Clear()
    {
        while (!IsEmpty())
            m_Root.next->Unlink();
    }
    Node* First() const { return m_Root.next != &m_Root ? m_Root.next : nullptr; }
    Node* Next(const Node& node) const { return node.next != &m_Root ? node.next : nullptr; }
    bool Contains(const Node& node) const
    {
        for (Node* at = First(); at != nullptr; at = Next(*at))
            if (at == &node)
                return true;
        return false;
    }

private:
    Node m_Root;
};
