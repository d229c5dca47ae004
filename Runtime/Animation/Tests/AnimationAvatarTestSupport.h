/*
 * Builds an avatar's serialized form in memory and reads it back, so that tests can alter the
 * bytes in between. WriteAvatarBytes streams a name, a size of 0, the blob and a two-entry name
 * table, and ReadAvatarBytes feeds such bytes to a new live Avatar, which the caller must destroy.
 */
#pragma once

#include <string>
#include <vector>

#include "Runtime/Animation/Avatar.h"
#include "Runtime/AnimationRuntime/Tests/AnimationRuntimeTestSupport.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

// An avatar's stream written by test code: name, size, blob, name table.
inline std::vector<uint8_t> WriteAvatarBytes(Kinemot::AvatarConstant& constant, Kinemot::memory::Allocator& allocator)
{
    struct Body
    {
        Kinemot::AvatarConstant& constant;
        Kinemot::memory::Allocator& allocator;
        void Transfer(StreamWriteTransfer& transfer)
        {
            std::string name = "Hero";
            transfer.Transfer(name, "m_Name");
            transfer.Align();
            uint32_t size = 0;
            transfer.Transfer(size, "m_AvatarSize");
            Kinemot::BlobTransferContext context(allocator);
            Kinemot::TransferBlobRecord(transfer, context, constant, "m_Avatar");
            Kinemot::TOSMap tos;
            // The keys go in as 9, then 7, while the reading test expects the entry of key 7
            // first.
            tos.emplace(9u, "Hips/Spine");
            tos.emplace(7u, "Hips");
            Kinemot::TransferTOS(transfer, context, tos);
        }
    } body{constant, allocator};
    return SerializeWrite(body);
}

// A live avatar read from such a stream.
inline Avatar* ReadAvatarBytes(const std::vector<uint8_t>& bytes)
{
    Avatar* avatar = MakeLiveObject<Avatar>();
    SerializeTestBytes source(bytes, 64);
    StreamReadTransfer transfer(0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    avatar->VirtualTransferStreamRead(transfer);
    return avatar;
}
