#pragma once

// Writing and reading whole objects through their virtual transfers, as the
// serialized files do, for the shader area's stored assets.

#include <cstring>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

inline std::vector<uint8_t> WriteObjectBytes(Object& object, uint32_t options = 0)
{
    return SerializeWriteWith(options,
                              [&](StreamWriteTransfer& transfer) { object.VirtualTransferStreamWrite(transfer); });
}

template <class Kind>
void ReadObjectBytes(Object& object, const std::vector<uint8_t>& bytes, uint32_t options = 0)
{
    SerializeTestBytes source(bytes, 16);
    Kind transfer(options, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    if constexpr (std::is_same_v<Kind, SwappedReadTransfer>)
        object.VirtualTransferSwappedRead(transfer);
    else
        object.VirtualTransferStreamRead(transfer);
    transfer.GetCachedReader().End();
}

// Reads bytes laid out by the object's own type tree, by field name.
inline void SafeReadObjectBytes(Object& object, Object& treeSource, const std::vector<uint8_t>& bytes)
{
    TypeTree tree;
    TypeTreeTransfer generate(tree, 0, &treeSource, 0);
    treeSource.VirtualTransferTypeTree(generate);
    SerializeTestBytes source(bytes, 16);
    SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    object.VirtualTransferSafeRead(transfer);
    transfer.GetCachedReader().End();
}

inline void PutWord(std::vector<uint8_t>& bytes, size_t at, int32_t value)
{
    std::memcpy(&bytes[at], &value, 4);
}

// Objects a test made, destroyed with it.
class MadeObjects
{
public:
    ~MadeObjects()
    {
        for (Object* object : m_Made)
            if (object != nullptr)
                DestroySingleObject(object);
    }
    template <class T>
    T* Make()
    {
        EnsureEngineClassesInitialized();
        T* object = MakeLiveObject<T>();
        m_Made.push_back(object);
        return object;
    }
    // Two objects ordered by instance id, the order stored maps keep.
    template <class T>
    std::pair<T*, T*> MakeOrderedPair()
    {
        T* a = Make<T>();
        T* b = Make<T>();
        return a->GetInstanceID() < b->GetInstanceID() ? std::make_pair(a, b) : std::make_pair(b, a);
    }
    void Destroy(Object* object)
    {
        for (Object*& made : m_Made)
            if (made == object)
                made = nullptr;
        DestroySingleObject(object);
    }

private:
    std::vector<Object*> m_Made;
};
