// The virtual transfer operations of Object and NamedObject: each runs the
// class body under one transfer kind. The type-tree and safe-read kinds open
// the object's root node ("Base", named after the class) around the body.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

// Object stores nothing of its own.
template <class TransferFunction>
void Object::Transfer(TransferFunction&)
{
}

template <class TransferFunction>
void NamedObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
}

void Object::VirtualTransferStreamWrite(StreamWriteTransfer& transfer)
{
    Transfer(transfer);
}
void Object::VirtualTransferStreamRead(StreamReadTransfer& transfer)
{
    Transfer(transfer);
}
void Object::VirtualTransferRemapPPtrs(RemapPPtrTransfer& transfer)
{
    Transfer(transfer);
}
void Object::VirtualTransferTypeTree(TypeTreeTransfer& transfer)
{
    transfer.BeginTransfer("Base", GetClassName(), this, 0);
    Transfer(transfer);
    transfer.EndTransfer();
}
void Object::VirtualTransferSwappedRead(SwappedReadTransfer& transfer)
{
    Transfer(transfer);
}
void Object::VirtualTransferSafeRead(SafeReadTransfer& transfer)
{
    transfer.BeginTransfer("Base", GetClassName(), nullptr, false);
    Transfer(transfer);
    transfer.EndTransfer();
}

void NamedObject::VirtualTransferStreamWrite(StreamWriteTransfer& transfer)
{
    Transfer(transfer);
}
void NamedObject::VirtualTransferStreamRead(StreamReadTransfer& transfer)
{
    Transfer(transfer);
}
void NamedObject::VirtualTransferRemapPPtrs(RemapPPtrTransfer& transfer)
{
    Transfer(transfer);
}
void NamedObject::VirtualTransferTypeTree(TypeTreeTransfer& transfer)
{
    transfer.BeginTransfer("Base", GetClassName(), this, 0);
    Transfer(transfer);
    transfer.EndTransfer();
}
void NamedObject::VirtualTransferSwappedRead(SwappedReadTransfer& transfer)
{
    Transfer(transfer);
}
void NamedObject::VirtualTransferSafeRead(SafeReadTransfer& transfer)
{
    transfer.BeginTransfer("Base", GetClassName(), nullptr, false);
    Transfer(transfer);
    transfer.EndTransfer();
}
