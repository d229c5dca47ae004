#pragma once

// Stored forms of 2D components written by the engine's own writers and read
// back through a type tree the test may edit (old names, old versions).

#include <vector>

#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

template <class T, class EditTree>
void StoreAndRead(T& stored, T& read, EditTree editTree)
{
    TypeTree tree;
    TypeTreeTransfer generate(tree, 0, &stored, 0);
    stored.VirtualTransferTypeTree(generate);
    editTree(tree);
    const std::vector<uint8_t> bytes =
        SerializeWriteWith(0, [&](StreamWriteTransfer& transfer) { stored.VirtualTransferStreamWrite(transfer); });
    SerializeTestBytes source(bytes, 16);
    SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    read.VirtualTransferSafeRead(transfer);
    transfer.GetCachedReader().End();
}
