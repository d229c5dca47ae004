#pragma once

#include <cstddef>

// The sound layer's intrusive lists: a link lives in its object, so linking
// and unlinking never allocate. Inserting a link first takes it out of the
// list it is in.
template <class T>
struct SoundList;

template <class T>
struct SoundLink
{
    SoundLink* prev = nullptr;
    SoundLink* next = nullptr;
    SoundList<T>* list = nullptr;
    T* object = nullptr;

    explicit SoundLink(T* owner = nullptr) : object(owner) {}
    SoundLink(const SoundLink&) = delete;
    SoundLink& operator=(const SoundLink&) = delete;
    ~SoundLink() { Unlink(); }
    bool IsInList() const { return list != nullptr; }
    void Unlink();
};

template <class T>
struct SoundList
{
    SoundLink<T> head;
    size_t count = 0;

    SoundList() { head.prev = head.next = &head; }
    SoundList(const SoundList&) = delete;
    SoundList& operator=(const SoundList&) = delete;
    ~SoundList()
    {
        while (!empty())
            head.next->Unlink();
    }
    bool empty() const { return head.next == &head; }
    size_t size() const { return count; }
    T* front() const { return empty() ? nullptr : head.next->object; }
    void push_back(SoundLink<T>& link)
    {
        link.Unlink();
        link.prev = head.prev;
        link.next = &head;
        head.prev->next = &link;
        head.prev = &link;
        link.list = this;
        ++count;
    }
    // The first link after this one, or null at the end.
    SoundLink<T>* First() const { return empty() ? nullptr : head.next; }
    SoundLink<T>* Next(const SoundLink<T>* link) const { return link->next == &head ? nullptr : link->next; }
};

template <class T>
void SoundLink<T>::Unlink()
{
    if (list == nullptr)
        return;
    prev->next = next;
    next->prev = prev;
    --list->count;
    prev = next = nullptr;
    list = nullptr;
}
