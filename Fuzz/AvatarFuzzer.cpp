// Avatar assets read back through the three reading transfer kinds. Bundles
// carry avatars, so every count, index and size in them is outside input.
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/AnimationRuntime/Tests/AnimationRuntimeTestSupport.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

namespace
{
// Whatever was read, a damaged avatar is left empty and a sound one passes
// validation: walk what evaluation would walk.
void CheckAvatar(Avatar& avatar)
{
    if (avatar.GetAsset() != nullptr && Kinemot::ValidateAvatarConstant(*avatar.GetAsset()) != nullptr)
        __builtin_trap();
}

// An avatar's stream: name, size, the blob and a small name table.
std::vector<uint8_t> WriteAvatarSeed(int variant)
{
    Kinemot::memory::ChainedAllocator allocator(4096);
    Kinemot::AvatarConstant* constant = variant == 0 ? allocator.Construct<Kinemot::AvatarConstant>()
                                                     : Kinemot::BuildTestHumanoid(allocator, (uint32_t)variant);
    struct Body
    {
        Kinemot::AvatarConstant& constant;
        Kinemot::memory::Allocator& allocator;
        void Transfer(StreamWriteTransfer& transfer)
        {
            std::string name = "Hero";
            transfer.Transfer(name, "m_Name");
            transfer.Align();
            uint32_t size = 4096;
            transfer.Transfer(size, "m_AvatarSize");
            Kinemot::BlobTransferContext context(allocator);
            Kinemot::TransferBlobRecord(transfer, context, constant, "m_Avatar");
            Kinemot::TOSMap tos;
            tos.emplace(7u, "Hips");
            tos.emplace(9u, "Hips/Spine");
            Kinemot::TransferTOS(transfer, context, tos);
        }
    } body{*constant, allocator};
    return SerializeWrite(body);
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    for (int variant = 0; variant < 4; ++variant)
    {
        std::vector<uint8_t> bytes = WriteAvatarSeed(variant);
        std::string name = "avatar" + std::to_string(variant);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    ReadFuzzObjectEveryWay<Avatar>(bytes, CheckAvatar);
    return 0;
}
