#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"

// Process-wide map from an engine texture id to the graphics API's texture
// value (a GL name in the low 32 bits, or a pointer), shared by every device.
// Open addressing with linear probing; written only on the device's thread.
class TextureIdMap
{
public:
    static const uint64_t kEmptyKey = ~uint64_t(0);
    static const uint64_t kDeletedKey = ~uint64_t(0) - 1;

    TextureIdMap();

    // Inserts or overwrites the id's value.
    void Insert(uint64_t id, uint64_t value);
    bool Find(uint64_t id, uint64_t* value) const;
    // Marks the id's slot deleted; false when the id was absent.
    bool Erase(uint64_t id);
    size_t Size() const { return m_Count; }
    size_t BucketCount() const { return m_Buckets.size(); }

private:
    struct Bucket
    {
        uint64_t key;
        uint64_t value;
    };
    size_t FindSlot(uint64_t id) const;
    void Rehash(size_t bucketCount);

    dynamic_array<Bucket> m_Buckets;
    size_t m_Count = 0;
    size_t m_Deleted = 0;
};

// Made by the first device constructor and kept until exit.
void CreateTextureIdMap();
TextureIdMap& GetTextureIdMap();
