#pragma once

#include <cstddef>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Logging/LogAssert.h"

struct NavNoExtra
{
};

// A registry list of navigation components. Each component keeps its index
// in the list (its ManagerIndex()), so that removal (a swap with the last
// entry) keeps every stored index right. Entries hold only the component
// (and its extra data, if any): registering and removing in bulk walks the
// list in random order, and a narrow entry keeps more of it in cache.
template <class T, class Extra = NavNoExtra>
class NavComponentList
{
public:
    struct Entry
    {
        T* component;
        [[no_unique_address]] Extra extra;
    };

    explicit NavComponentList(MemLabelIdentifier label) : m_Entries(label) {}

    size_t size() const { return m_Entries.size(); }
    bool empty() const { return m_Entries.empty(); }
    T* operator[](size_t i) const { return m_Entries[i].component; }
    Extra& ExtraAt(size_t i) { return m_Entries[i].extra; }
    const Extra& ExtraAt(size_t i) const { return m_Entries[i].extra; }
    const Entry* begin() const { return m_Entries.begin(); }
    const Entry* end() const { return m_Entries.end(); }

    // The index (the component's own ManagerIndex()) becomes the previous count.
    void Append(T& component, int& index, const Extra& extra = Extra())
    {
        VANTU_ASSERT(&index == &component.ManagerIndex());
        index = int(m_Entries.size());
        m_Entries.push_back(Entry{&component, extra});
    }

    // The removed component, or null for an index that names no entry; the
    // index becomes -1 either way.
    T* Remove(int& index)
    {
        // A negative index wraps far past any count.
        const size_t at = size_t(index);
        const size_t count = m_Entries.size();
        if (at >= count)
        {
            index = -1;
            return nullptr;
        }
        // Bulk removal waits on the removed component's line: the fewer
        // instructions each removal takes, the more removals are in flight.
        // Removing the last entry moves it onto itself, and the index
        // written last still leaves it at -1.
        Entry* entries = m_Entries.data();
        T* removed = entries[at].component;
        VANTU_ASSERT(&index == &removed->ManagerIndex());
        const Entry moved = entries[count - 1];
        entries[at] = moved;
        moved.component->ManagerIndex() = int(at);
        index = -1;
        m_Entries.pop_back();
        return removed;
    }

private:
    dynamic_array<Entry> m_Entries;
};
