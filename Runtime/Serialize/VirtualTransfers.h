#pragma once

// Definitions of the virtual transfer operations that every class with a
// Transfer body shares. Heavy: include only where transfer bodies are
// instantiated.

#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

// The six virtual transfer operations of a class with a Transfer body. The
// type-tree and safe-read kinds open the object's root node ("Base", named
// after the class) around the body.
#define VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(Type)                          \
    void Type::VirtualTransferStreamWrite(StreamWriteTransfer& transfer) \
    {                                                                    \
        Transfer(transfer);                                              \
    }                                                                    \
    void Type::VirtualTransferStreamRead(StreamReadTransfer& transfer)   \
    {                                                                    \
        Transfer(transfer);                                              \
    }                                                                    \
    void Type::VirtualTransferRemapPPtrs(RemapPPtrTransfer& transfer)    \
    {                                                                    \
        Transfer(transfer);                                              \
    }                                                                    \
    void Type::VirtualTransferTypeTree(TypeTreeTransfer& transfer)       \
    {                                                                    \
        transfer.BeginTransfer("Base", GetClassName(), this, 0);         \
        Transfer(transfer);                                              \
        transfer.EndTransfer();                                          \
    }                                                                    \
    void Type::VirtualTransferSwappedRead(SwappedReadTransfer& transfer) \
    {                                                                    \
        Transfer(transfer);                                              \
    }                                                                    \
    void Type::VirtualTransferSafeRead(SafeReadTransfer& transfer)       \
    {                                                                    \
        transfer.BeginTransfer("Base", GetClassName(), nullptr, false);  \
        Transfer(transfer);                                              \
        transfer.EndTransfer();                                          \
    }

// Instantiates a class's Transfer body for every kind, so that derived
// classes can call it from their own files.
#define VANTU_INSTANTIATE_TRANSFER(Type)                                     \
    template void Type::Transfer<StreamWriteTransfer>(StreamWriteTransfer&); \
    template void Type::Transfer<StreamReadTransfer>(StreamReadTransfer&);   \
    template void Type::Transfer<RemapPPtrTransfer>(RemapPPtrTransfer&);     \
    template void Type::Transfer<TypeTreeTransfer>(TypeTreeTransfer&);       \
    template void Type::Transfer<SwappedReadTransfer>(SwappedReadTransfer&); \
    template void Type::Transfer<SafeReadTransfer>(SafeReadTransfer&);
