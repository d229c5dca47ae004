#pragma once

// Objects made, written and described the way the persistent manager does,
// for the targets that read engine objects from stored bytes.
#include <vector>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

template <class T>
T* NewFuzzObject()
{
    return static_cast<T*>(ConstructObjectWithLabel<T>(kMemBaseObject, kCreateObjectDefault));
}

template <class T>
void DeleteFuzzObject(T* object)
{
    object->~T();
    FreeWithLabel(object, kMemBaseObject);
}

// An object's stream bytes, written the way the persistent manager writes it.
inline std::vector<uint8_t> WriteFuzzObject(Object& object)
{
    struct Body
    {
        Object& object;
        void Transfer(StreamWriteTransfer& transfer) { object.VirtualTransferStreamWrite(transfer); }
    } body{object};
    return SerializeWrite(body);
}

// The class's type tree, made once.
template <class T>
const TypeTree& FuzzTreeOf()
{
    static TypeTree tree;
    static bool made = false;
    if (!made)
    {
        T* object = NewFuzzObject<T>();
        GenerateTypeTree(*object, tree, 0);
        DeleteFuzzObject(object);
        made = true;
    }
    return tree;
}
