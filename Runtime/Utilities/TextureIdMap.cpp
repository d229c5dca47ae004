#include "Runtime/Utilities/TextureIdMap.h"

#include "Runtime/Memory/MemoryManager.h"

namespace
{
const size_t kInitialBuckets = 32;
TextureIdMap* s_TextureIdMap = nullptr;

size_t HashId(uint64_t id)
{
    id ^= id >> 33;
    id *= 0xff51afd7ed558ccdULL;
    id ^= id >> 33;
    return size_t(id);
}
}  // namespace

TextureIdMap::TextureIdMap() : m_Buckets(kMemGfxDevice)
{
    m_Buckets.ResizeFilled(kInitialBuckets, Bucket{kEmptyKey, 0});
}

size_t TextureIdMap::FindSlot(uint64_t id) const
{
    size_t mask = m_Buckets.size() - 1;
    size_t slot = HashId(id) & mask;
    while (true)
    {
        uint64_t key = m_Buckets[slot].key;
        if (key == id || key == kEmptyKey)
            return slot;
        slot = (slot + 1) & mask;
    }
}

void TextureIdMap::Rehash(size_t bucketCount)
{
    dynamic_array<Bucket> old(kMemGfxDevice);
    old.swap(m_Buckets);
    m_Buckets.ResizeFilled(bucketCount, Bucket{kEmptyKey, 0});
    m_Count = 0;
    m_Deleted = 0;
    for (const Bucket& bucket : old)
    {
        if (bucket.key != kEmptyKey && bucket.key != kDeletedKey)
        {
            m_Buckets[FindSlot(bucket.key)] = bucket;
            ++m_Count;
        }
    }
}

void TextureIdMap::Insert(uint64_t id, uint64_t value)
{
    if (id == kEmptyKey || id == kDeletedKey)
        return;
    // Reserve for one more: grow when more than half the buckets would be in
    // use (deleted slots included, so probing always ends at an empty one).
    if ((m_Count + m_Deleted + 1) * 2 > m_Buckets.size())
        Rehash((m_Count + 1) * 2 > m_Buckets.size() ? m_Buckets.size() * 2 : m_Buckets.size());
    size_t mask = m_Buckets.size() - 1;
    size_t slot = HashId(id) & mask;
    size_t firstDeleted = size_t(-1);
    while (true)
    {
        Bucket& bucket = m_Buckets[slot];
        if (bucket.key == id)
        {
            bucket.value = value;
            return;
        }
        if (bucket.key == kDeletedKey && firstDeleted == size_t(-1))
            firstDeleted = slot;
        if (bucket.key == kEmptyKey)
            break;
        slot = (slot + 1) & mask;
    }
    if (firstDeleted != size_t(-1))
    {
        slot = firstDeleted;
        --m_Deleted;
    }
    m_Buckets[slot] = Bucket{id, value};
    ++m_Count;
}

bool TextureIdMap::Find(uint64_t id, uint64_t* value) const
{
    if (id == kEmptyKey || id == kDeletedKey)
        return false;
    size_t mask = m_Buckets.size() - 1;
    size_t slot = HashId(id) & mask;
    while (true)
    {
        const Bucket& bucket = m_Buckets[slot];
        if (bucket.key == id)
        {
            *value = bucket.value;
            return true;
        }
        if (bucket.key == kEmptyKey)
            return false;
        slot = (slot + 1) & mask;
    }
}

bool TextureIdMap::Erase(uint64_t id)
{
    if (id == kEmptyKey || id == kDeletedKey)
        return false;
    size_t mask = m_Buckets.size() - 1;
    size_t slot = HashId(id) & mask;
    while (true)
    {
        Bucket& bucket = m_Buckets[slot];
        if (bucket.key == id)
        {
            bucket.key = kDeletedKey;
            --m_Count;
            ++m_Deleted;
            // Shrink when fewer than a fifth of the buckets hold an id.
            if (m_Buckets.size() > kInitialBuckets && m_Count * 5 < m_Buckets.size())
                Rehash(m_Buckets.size() / 2);
            return true;
        }
        if (bucket.key == kEmptyKey)
            return false;
        slot = (slot + 1) & mask;
    }
}

void CreateTextureIdMap()
{
    if (s_TextureIdMap == nullptr)
        s_TextureIdMap = VANTU_NEW(TextureIdMap, kMemGfxDevice);
}

TextureIdMap& GetTextureIdMap()
{
    CreateTextureIdMap();
    return *s_TextureIdMap;
}
