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

// Reads a new object from the bytes with one reading kind (a virtual transfer
// of the class), hands it to check, and frees it.
template <class T, class TransferFunction, class Check>
void FuzzReadObject(const std::vector<uint8_t>& bytes, void (T::*read)(TransferFunction&), Check check)
{
    SerializeTestBytes source(bytes, 64);
    TransferFunction transfer(0, kMemTempAlloc);
    ReadFuzzObjectWith<T>(bytes, source, transfer, read, check);
}

// The same with the safe read over a stored tree.
template <class T, class Check>
void FuzzSafeReadObject(const std::vector<uint8_t>& bytes, const TypeTree& tree, uint32_t options, Check check)
{
    SerializeTestBytes source(bytes, 64);
    SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), options, kMemTempAlloc);
    ReadFuzzObjectWith<T>(bytes, source, transfer, &T::VirtualTransferSafeRead, check);
}

// Reads the bytes into a fresh T through each of the three reading transfer
// kinds (stream, byte-swapped, safe against the class's own tree) and hands
// every object read to check before it is deleted. Each transfer ends before
// the bytes it reads from go.
template <class T, class Check>
void ReadFuzzObjectEveryWay(const std::vector<uint8_t>& bytes, Check check)
{
    FuzzReadObject<T>(bytes, &T::VirtualTransferStreamRead, check);
    FuzzReadObject<T>(bytes, &T::VirtualTransferSwappedRead, check);
    FuzzSafeReadObject<T>(bytes, FuzzTreeOf<T>(), 0, check);
}
