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
// aligned_alloc wants a size that is a multiple of the alignment, so the request is rounded up: 20
// bytes at alignment 16 become (20 + 15) / 16 * 16 = 32, while 32 stays 32. The memory can go back
// through plain free, which both FuzzFree and ComputeSmallOutputs rely on.
void* FuzzMalloc(size_t bytes, size_t alignment)
{
    return aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
}
void FuzzFree(void* p)
{
    free(p);
}
// Static storage, because FuzzImage hands out a pointer that must stay valid after the callback
// returns. Four bytes are exactly one RGBA8 pixel, matching the 1 by 1 size reported there.
const uint8_t kImage[4] = {1, 2, 3, 4};
void FuzzImage(ProceduralKitHandle*, unsigned, ProceduralKitTextureInput* image)
{
    image->buffer = kImage;
    image->width = 1;
    image->height = 1;
    image->pixelFormat = kProceduralKitImageRGBA8;
}

// Shared by both paths of the target: a block taken straight from the input and one the linker
// just produced. A block the engine refuses leaves no handle to release, hence the early return.
void ComputeSmallOutputs(ProceduralKitContext* context, const void* linked, size_t size)
{
    ProceduralKitHandle* handle = nullptr;
    if (proceduralKitHandleInit(&handle, context, linked, size, 0) != 0)
        return;
    ProceduralKitInputDesc input;
    // No input count is asked for; the first index the engine refuses ends the loop.
    for (unsigned i = 0; proceduralKitHandleGetInputDesc(handle, i, &input) == 0; ++i)
    {
        const int small[4] = {3, 3, 0, 0};
        proceduralKitHandlePushSetInput(handle, 0, i, input.type, small);
    }
    for (unsigned i = 0; i < proceduralKitHandleGetOutputCount(handle); ++i)
    {
        ProceduralKitOutputDesc desc;
        // The product is taken in 64 bits, since 65536 by 65536 would wrap to 0 in 32 bits and
        // pass the limit. 256 by 256 is still computed, 512 by 256 is skipped, which bounds time
        // and memory per output.
        if (proceduralKitHandleGetOutputDesc(handle, i, &desc) != 0 || (uint64_t)desc.width * desc.height > 256 * 256)
            continue;
        proceduralKitHandlePushOutputs(handle, 2, &desc.outputUID, 1, nullptr);
        proceduralKitHandleStart(handle, 0);
        ProceduralKitTexture texture;
        // A successful take passes the buffer to the caller, who must free it. On failure the
        // texture was never initialised here, so its buffer must not be touched.
        if (proceduralKitHandleTakeOutputs(handle, 2, desc.outputUID, 1, &texture) == 0)
            free(texture.buffer);
    }
    proceduralKitHandleRelease(handle);
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    std::vector<uint8_t> package = PackageWriter::NoiseAndGradient("noise", 3).Write();
    // The leading byte is the selector the target reads back: 0 sends the rest to the linker, 1
    // straight to the engine.
    std::vector<uint8_t> seed = {0};
    seed.insert(seed.end(), package.begin(), package.end());
    VantuFuzzWriteSeed(folder, "package", seed.data(), seed.size());

    PackageWriter writer;
    auto& g = writer.AddGraph("image");
    // This graph has an image input, so computing it can reach the FuzzImage callback.
    int picture = g.AddInput(7, kProceduralKitInputImage, "picture");
    int cells = g.AddInput(8, kProceduralKitInputInteger, "cells", 4);
    int image = g.AddNode(kProceduralKitNodeImageInput, picture);
    int constant = g.AddNode(kProceduralKitNodeConstant, -1, -1, -1, {0.2f, 0.4f, 0.6f, 1});
    g.AddOutput(20, g.AddNode(kProceduralKitNodeChecker, image, constant, cells, {2}));
    package = writer.Write();
    seed = {0};
    seed.insert(seed.end(), package.begin(), package.end());
    VantuFuzzWriteSeed(folder, "image-package", seed.data(), seed.size());

    ProceduralKitLinkerContext* context = nullptr;
    ProceduralKitLinkerHandle* linker = nullptr;
    proceduralKitLinkerContextInit(&context, 0x10001, 19);
    proceduralKitLinkerHandleInit(&linker, context);
    package = PackageWriter::NoiseAndGradient("noise", 3).Write();
    proceduralKitLinkerHandlePushAssemblyMemory(linker, package.data(), package.size());
    const void* linked = nullptr;
    size_t size = 0;
    if (proceduralKitLinkerHandleLink(linker, &linked, &size) == 0)
    {
        seed = {1};
        // The linked bytes are copied while the linker handle is still alive, as the block is
        // obtained from it and not freed here.
        seed.insert(seed.end(), (const uint8_t*)linked, (const uint8_t*)linked + size);
        VantuFuzzWriteSeed(folder, "linked", seed.data(), seed.size());
    }
    proceduralKitLinkerHandleRelease(linker);
    proceduralKitLinkerContextRelease(context);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    ProceduralKitContext* engine = nullptr;
    proceduralKitContextInit(&engine, nullptr, 0x10004, 0);
    proceduralKitContextSetCallback(engine, kProceduralKitCallbackMalloc, (void*)&FuzzMalloc);
    proceduralKitContextSetCallback(engine, kProceduralKitCallbackFree, (void*)&FuzzFree);
    proceduralKitContextSetCallback(engine, kProceduralKitCallbackImageInput, (void*)&FuzzImage);
    // The engine reads linked blocks at 4-byte alignment.
    std::vector<uint32_t> aligned((size - 1 + 3) / 4 + 1);
    // The buffer has one word more than the payload needs, so even a lone selector byte gives a
    // valid pointer: size 1 makes (0 + 3) / 4 + 1 = 1 word, size 6 makes 3.
    memcpy(aligned.data(), data + 1, size - 1);
    if (data[0] == 1)
        ComputeSmallOutputs(engine, aligned.data(), size - 1);
    else
    {
        ProceduralKitLinkerContext* context = nullptr;
        ProceduralKitLinkerHandle* linker = nullptr;
        proceduralKitLinkerContextInit(&context, 0x10001, 19);
        proceduralKitLinkerHandleInit(&linker, context);
        if (proceduralKitLinkerHandlePushAssemblyMemory(linker, data + 1, size - 1) == 0)
        {
            // A second copy, a shuffle of the first output and a constant.
            proceduralKitLinkerHandlePushAssemblyMemory(linker, data + 1, size - 1);
            const int values[4] = {2, 2, 0, 0};
            proceduralKitLinkerHandleSetInputConstant(linker, 1, values);
            ProceduralKitChannelBlock block;
            // Clears whatever the assignments below leave unset, so the linker reads no
            // indeterminate bytes.
            memset(&block, 0, sizeof(block));
            for (int c = 0; c < 4; ++c)
                block.channels[c] = {100, (uint32_t)c, 1.0f, 0.0f};
            block.useRanges = 1;
            unsigned uid = 0;
            proceduralKitLinkerHandleCreateShuffledOutput(linker, &uid, kProceduralKitOutputPVRTC4, 1, 2, &block);
            const void* linked = nullptr;
            size_t linkedSize = 0;
            // Must run before the linker handle is released below, because the block still belongs
            // to it.
            if (proceduralKitLinkerHandleLink(linker, &linked, &linkedSize) == 0)
                ComputeSmallOutputs(engine, linked, linkedSize);
        }
        proceduralKitLinkerHandleRelease(linker);
        proceduralKitLinkerContextRelease(context);
    }
    // Released last: the handle made in ComputeSmallOutputs is already gone by now on either path.
    proceduralKitContextRelease(engine);
    return 0;
}
