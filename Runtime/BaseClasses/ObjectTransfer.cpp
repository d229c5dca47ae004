// The virtual transfer operations of Object and NamedObject. Each runs the
// class body under one transfer kind; until the transfer kinds exist the
// bodies transfer nothing, which is already exact for Object's own body.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/Object.h"

void Object::VirtualTransferStreamWrite(StreamWriteTransfer&) {}
void Object::VirtualTransferStreamRead(StreamReadTransfer&) {}
void Object::VirtualTransferRemapPPtrs(RemapPPtrTransfer&) {}
void Object::VirtualTransferTypeTree(TypeTreeTransfer&) {}
void Object::VirtualTransferSwappedRead(SwappedReadTransfer&) {}
void Object::VirtualTransferSafeRead(SafeReadTransfer&) {}

void NamedObject::VirtualTransferStreamWrite(StreamWriteTransfer&) {}
void NamedObject::VirtualTransferStreamRead(StreamReadTransfer&) {}
void NamedObject::VirtualTransferRemapPPtrs(RemapPPtrTransfer&) {}
void NamedObject::VirtualTransferTypeTree(TypeTreeTransfer&) {}
void NamedObject::VirtualTransferSwappedRead(SwappedReadTransfer&) {}
void NamedObject::VirtualTransferSafeRead(SafeReadTransfer&) {}
