// Procedural packages and linked blocks: whatever the bytes, the kit's
// linker and engine refuse them with a code or link and compute them within
// their bounds, and every buffer handed out is freed.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Fuzz/FuzzTarget.h"
#include "Platform/ProceduralTextureKit/ProceduralTextureKit.h"
#include "Platform/ProceduralTextureKit/Tests/PackageWriter.h"

namespace
{
void* FuzzMalloc(size_t bytes, size_t alignment)
{
    return aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
}
void FuzzFree(void* p)
{
    free(p);
}
const uint8_t kImage[4] = {1, 2, 3, 4};
void FuzzImage(SubstanceHandle*, unsigned, SubstanceTextureInput* image)
{
    image->buffer = kImage;
    image->width = 1;
    image->height = 1;
    image->pixelFormat = kSubstanceImageRGBA8;
}

void ComputeSmallOutputs(SubstanceContext* context, const void* linked, size_t size)
{
    SubstanceHandle* handle = nullptr;
    if (substanceHandleInit(&handle, context, linked, size, 0) != 0)
        return;
    SubstanceInputDesc input;
    for (unsigned i = 0; substanceHandleGetInputDesc(handle, i, &input) == 0; ++i)
    {
        const int small[4] = {3, 3, 0, 0};
        substanceHandlePushSetInput(handle, 0, i, input.type, small);
    }
    for (unsigned i = 0; i < substanceHandleGetOutputCount(handle); ++i)
    {
        SubstanceOutputDesc desc;
        if (substanceHandleGetOutputDesc(handle, i, &desc) != 0 || (uint64_t)desc.width * desc.height > 256 * 256)
            continue;
        substanceHandlePushOutputs(handle, 2, &desc.outputUID, 1, nullptr);
        substanceHandleStart(handle, 0);
        SubstanceTexture texture;
        if (substanceHandleTakeOutputs(handle, 2, desc.outputUID, 1, &texture) == 0)
            free(texture.buffer);
    }
    substanceHandleRelease(handle);
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    std::vector<uint8_t> package = PackageWriter::NoiseAndGradient("noise", 3).Write();
    std::vector<uint8_t> seed = {0};
    seed.insert(seed.end(), package.begin(), package.end());
    VantuFuzzWriteSeed(folder, "package", seed.data(), seed.size());

    PackageWriter writer;
    auto& g = writer.AddGraph("image");
    int picture = g.AddInput(7, kSubstanceInputImage, "picture");
    int cells = g.AddInput(8, kSubstanceInputInteger, "cells", 4);
    int image = g.AddNode(kSubstanceNodeImageInput, picture);
    int constant = g.AddNode(kSubstanceNodeConstant, -1, -1, -1, {0.2f, 0.4f, 0.6f, 1});
    g.AddOutput(20, g.AddNode(kSubstanceNodeChecker, image, constant, cells, {2}));
    package = writer.Write();
    seed = {0};
    seed.insert(seed.end(), package.begin(), package.end());
    VantuFuzzWriteSeed(folder, "image-package", seed.data(), seed.size());

    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
    substanceLinkerContextInit(&context, 0x10001, 19);
    substanceLinkerHandleInit(&linker, context);
    package = PackageWriter::NoiseAndGradient("noise", 3).Write();
    substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size());
    const void* linked = nullptr;
    size_t size = 0;
    if (substanceLinkerHandleLink(linker, &linked, &size) == 0)
    {
        seed = {1};
        seed.insert(seed.end(), (const uint8_t*)linked, (const uint8_t*)linked + size);
        VantuFuzzWriteSeed(folder, "linked", seed.data(), seed.size());
    }
    substanceLinkerHandleRelease(linker);
    substanceLinkerContextRelease(context);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    SubstanceContext* engine = nullptr;
    substanceContextInit(&engine, nullptr, 0x10004, 0);
    substanceContextSetCallback(engine, kSubstanceCallbackMalloc, (void*)&FuzzMalloc);
    substanceContextSetCallback(engine, kSubstanceCallbackFree, (void*)&FuzzFree);
    substanceContextSetCallback(engine, kSubstanceCallbackImageInput, (void*)&FuzzImage);
    // The engine reads linked blocks at 4-byte alignment.
    std::vector<uint32_t> aligned((size - 1 + 3) / 4 + 1);
    memcpy(aligned.data(), data + 1, size - 1);
    if (data[0] == 1)
        ComputeSmallOutputs(engine, aligned.data(), size - 1);
    else
    {
        SubstanceLinkerContext* context = nullptr;
        SubstanceLinkerHandle* linker = nullptr;
        substanceLinkerContextInit(&context, 0x10001, 19);
        substanceLinkerHandleInit(&linker, context);
        if (substanceLinkerHandlePushAssemblyMemory(linker, data + 1, size - 1) == 0)
        {
            // A second copy, a shuffle of the first output and a constant.
            substanceLinkerHandlePushAssemblyMemory(linker, data + 1, size - 1);
            const int values[4] = {2, 2, 0, 0};
            substanceLinkerHandleSetInputConstant(linker, 1, values);
            SubstanceChannelBlock block;
            memset(&block, 0, sizeof(block));
            for (int c = 0; c < 4; ++c)
                block.channels[c] = {100, (uint32_t)c, 1.0f, 0.0f};
            block.useRanges = 1;
            unsigned uid = 0;
            substanceLinkerHandleCreateShuffledOutput(linker, &uid, kSubstanceOutputPVRTC4, 1, 2, &block);
            const void* linked = nullptr;
            size_t linkedSize = 0;
            if (substanceLinkerHandleLink(linker, &linked, &linkedSize) == 0)
                ComputeSmallOutputs(engine, linked, linkedSize);
        }
        substanceLinkerHandleRelease(linker);
        substanceLinkerContextRelease(context);
    }
    substanceContextRelease(engine);
    return 0;
}
