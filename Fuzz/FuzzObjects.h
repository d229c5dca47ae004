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

template <class T, class Transfer, class Check>
void ReadFuzzObjectWith(const std::vector<uint8_t>& bytes, SerializeTestBytes& source, Transfer& transfer,
                        void (T::*read)(Transfer&), Check& check)
{
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    T* object = NewFuzzObject<T>();
    (object->*read)(transfer);
    check(*object);
    DeleteFuzzObject(object);
}

// Reads the bytes into a fresh T through each of the three reading transfer
// kinds (stream, byte-swapped, safe against the class's own tree) and hands
// every object read to check before it is deleted. Each transfer ends before
// the bytes it reads from go.
template <class T, class Check>
void ReadFuzzObjectEveryWay(const std::vector<uint8_t>& bytes, Check check)
{
    {
        SerializeTestBytes source(bytes, 64);
        StreamReadTransfer transfer(0, kMemTempAlloc);
        ReadFuzzObjectWith<T>(bytes, source, transfer, &T::VirtualTransferStreamRead, check);
    }
    {
        SerializeTestBytes source(bytes, 64);
        SwappedReadTransfer transfer(0, kMemTempAlloc);
        ReadFuzzObjectWith<T>(bytes, source, transfer, &T::VirtualTransferSwappedRead, check);
    }
    SerializeTestBytes source(bytes, 64);
    SafeReadTransfer transfer(FuzzTreeOf<T>().Root(), 0, bytes.size(), 0, kMemTempAlloc);
    ReadFuzzObjectWith<T>(bytes, source, transfer, &T::VirtualTransferSafeRead, check);
}
