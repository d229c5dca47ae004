#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <cstring>

namespace
{
// Loaded most significant byte first, so that comparing the words compares
// the bytes in order as unsigned values.
inline uint64_t LoadBigEndianWord(const uint8_t* bytes)
{
    uint64_t word;
    std::memcpy(&word, bytes, sizeof(word));
    return __builtin_bswap64(word);
}
}  // namespace

bool VertexDeclarationKey::operator<(const VertexDeclarationKey& other) const
{
    for (int offset = 0; offset < kSize; offset += 8)
    {
        const uint64_t a = LoadBigEndianWord(bytes + offset);
        const uint64_t b = LoadBigEndianWord(other.bytes + offset);
        if (a != b)
            return a < b;
    }
    return false;
}

bool VertexDeclarationKey::operator==(const VertexDeclarationKey& other) const
{
    return std::memcmp(bytes, other.bytes, kSize) == 0;
}

VertexDeclaration* VertexDeclarationCache::GetVertexDeclaration(const void* layout)
{
    VertexDeclarationKey key;
    std::memcpy(key.bytes, layout, VertexDeclarationKey::kSize);
    DeclarationMap::iterator position = m_Declarations.lower_bound(key);
    if (position != m_Declarations.end() && !(key < position->first))
        return position->second;
    // Created before inserting: a create call that throws leaves the map unchanged.
    VertexDeclaration* declaration = CreateVertexDeclaration(layout);
    m_Declarations.emplace_hint(position, key, declaration);
    return declaration;
}

void VertexDeclarationCache::Clear()
{
    for (DeclarationMap::iterator it = m_Declarations.begin(); it != m_Declarations.end(); ++it)
        DestroyVertexDeclaration(it->second);
    m_Declarations.clear();
}
