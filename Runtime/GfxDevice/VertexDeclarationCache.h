#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Containers/stl_allocator.h"

// A device's vertex declaration object for one vertex layout; each device
// derives its own.
class VertexDeclaration
{
public:
    virtual ~VertexDeclaration() {}
};

// The 32 bytes of a vertex layout (eight 4-byte channel records), ordered by
// unsigned byte-wise comparison. Every byte counts, also those of channels
// whose dimension is 0.
struct VertexDeclarationKey
{
    enum
    {
        kSize = 32
    };
    uint8_t bytes[kSize];

    bool operator<(const VertexDeclarationKey& other) const;
    bool operator==(const VertexDeclarationKey& other) const;
};

// Keeps exactly one declaration per distinct layout for one device. The
// cache owns what it holds; only Clear destroys declarations, so the owning
// device calls Clear before the cache goes (the destructor frees the map and
// destroys nothing). No lock: a cache is used by the one thread that drives
// its device.
class VertexDeclarationCache
{
public:
    VertexDeclarationCache() = default;
    virtual ~VertexDeclarationCache() = default;
    VertexDeclarationCache(const VertexDeclarationCache&) = delete;
    VertexDeclarationCache& operator=(const VertexDeclarationCache&) = delete;

    // The declaration made for an equal layout, created on the first request.
    // A null creation result is kept and returned for later requests too.
    VertexDeclaration* GetVertexDeclaration(const void* layout);
    // Destroys every held declaration in ascending layout order and empties the map.
    void Clear();

    size_t Size() const { return m_Declarations.size(); }

protected:
    virtual VertexDeclaration* CreateVertexDeclaration(const void* layout) = 0;
    // Null is ignored.
    virtual void DestroyVertexDeclaration(VertexDeclaration* declaration) = 0;

private:
    typedef std::pair<const VertexDeclarationKey, VertexDeclaration*> Entry;
    typedef std::map<VertexDeclarationKey, VertexDeclaration*, std::less<VertexDeclarationKey>,
                     stl_allocator<Entry, kMemVertexData, 16>>
        DeclarationMap;

    DeclarationMap m_Declarations;
};
