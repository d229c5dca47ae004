#pragma once

// Objects made, written and described the way the persistent manager does,
// for the targets that read engine objects from stored bytes.
#include <vector>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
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

// Reads the bytes into a fresh T through the native, byte-swapping and
// type-tree-matching kinds, handing each read object to check before it goes.
template <class T, class Check>
void ReadFuzzObjectEveryKind(const std::vector<uint8_t>& bytes, Check check)
{
    {
        SerializeTestBytes source(bytes, 64);
        StreamReadTransfer transfer(0, kMemTempAlloc);
        transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
        T* object = NewFuzzObject<T>();
        object->VirtualTransferStreamRead(transfer);
        check(*object);
        DeleteFuzzObject(object);
    }
    {
        SerializeTestBytes source(bytes, 64);
        SwappedReadTransfer transfer(0, kMemTempAlloc);
        transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
        T* object = NewFuzzObject<T>();
        object->VirtualTransferSwappedRead(transfer);
        check(*object);
        DeleteFuzzObject(object);
    }
    {
        SerializeTestBytes source(bytes, 64);
        SafeReadTransfer transfer(FuzzTreeOf<T>().Root(), 0, bytes.size(), 0, kMemTempAlloc);
        transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
        T* object = NewFuzzObject<T>();
        object->VirtualTransferSafeRead(transfer);
        check(*object);
        DeleteFuzzObject(object);
    }
}
