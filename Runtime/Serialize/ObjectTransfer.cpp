// The virtual transfer operations of Object and NamedObject: each runs the
// class body under one transfer kind. The type-tree and safe-read kinds open
// the object's root node ("Base", named after the class) around the body.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/VirtualTransfers.h"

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

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(Object)

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(NamedObject)
