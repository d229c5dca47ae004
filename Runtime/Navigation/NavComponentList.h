#pragma once

#include <cstddef>

#include "Runtime/Containers/dynamic_array.h"

struct NavNoExtra
{
};

// A registry list of navigation components. Each entry keeps where its
// component stores its index, so that removal (a swap with the last entry)
// keeps every stored index right without knowing the component's type.
template <class T, class Extra = NavNoExtra>
class NavComponentList
{
public:
    struct Entry
    {
        T* component;
        int* index;
        Extra extra;
    };

    explicit NavComponentList(MemLabelIdentifier label) : m_Entries(label) {}

    size_t size() const { return m_Entries.size(); }
    bool empty() const { return m_Entries.empty(); }
    T* operator[](size_t i) const { return m_Entries[i].component; }
    Extra& ExtraAt(size_t i) { return m_Entries[i].extra; }
    const Extra& ExtraAt(size_t i) const { return m_Entries[i].extra; }
    const Entry* begin() const { return m_Entries.begin(); }
    const Entry* end() const { return m_Entries.end(); }

    // The index becomes the previous count.
    void Append(T& component, int& index, const Extra& extra = Extra())
    {
        index = int(m_Entries.size());
        m_Entries.push_back(Entry{&component, &index, extra});
    }

    // The removed component, or null for an index that names no entry; the
    // index becomes -1 either way.
    T* Remove(int& index)
    {
        const size_t at = size_t(index);
        if (index < 0 || at >= m_Entries.size())
        {
            index = -1;
            return nullptr;
        }
        T* removed = m_Entries[at].component;
        const size_t last = m_Entries.size() - 1;
        if (at != last)
        {
            m_Entries[at] = m_Entries[last];
            *m_Entries[at].index = int(at);
        }
        m_Entries.pop_back();
        index = -1;
        return removed;
    }

private:
    dynamic_array<Entry> m_Entries;
};
