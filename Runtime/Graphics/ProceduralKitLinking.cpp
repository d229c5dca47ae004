/*
 * Turns a batch of procedural materials into one shared engine handle. Each material's package is
 * pushed into a linker, its outputs are rearranged into the channel layout its textures need, the
 * chosen outputs are linked into one data block, and a handle is opened on it. While a package is
 * pushed, the linker reports renamed UIDs to OnLinkerUIDChanged, which finds the material through
 * g_PackedMaterial. Textures and inputs therefore keep their package UIDs beside the linked ones.
 * The materials that succeed share one reference-counted record.
 */
#include <cstring>

#include "Platform/ProceduralTextureKit/ProceduralTextureKit.h"
#include "Runtime/Graphics/ProceduralKitArchive.h"
#include "Runtime/Graphics/ProceduralMaterial.h"
#include "Runtime/Graphics/ProceduralTexture.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
// The material being packed: the linker's UID callback runs on the packing
// thread and works on it.
ProceduralMaterial* g_PackedMaterial = nullptr;

void MarkBroken(std::vector<ProceduralMaterial*>& materials)
{
    for (ProceduralMaterial* material : materials)
        material->SetFlag(kProceduralKitBroken);
}

bool IsFixedInput(const ProceduralMaterial* material, const ProceduralKitInput& input)
{
    // With the flag set, PackProceduralMaterials turns these two inputs into link constants, so it
    // does not count them as failures when the finished handle lacks them.
    return material->HasFlag(kProceduralKitFixedSizeAndSeed) &&
           (input.name == "$outputsize" || input.name == "$randomseed");
}

// Learns the package UIDs of the material's inputs from a link of its
// package alone; false when the linker fails.
bool LearnInputIdentifiers(ProceduralMaterial* material, ProceduralKitArchive* archive, ProceduralKitContext* engine)
{
    ProceduralKitLinkerContext* context = nullptr;
    ProceduralKitLinkerHandle* linker = nullptr;
    // No UID callback is set on this context, so this trial link does not touch the linked UIDs of
    // the material being packed.
    if (proceduralKitLinkerContextInit(&context, 0x10001, 19) != 0)
        return false;
    // Each later step runs only while ok holds, so a failure falls through to the releases at the
    // end.
    bool ok = proceduralKitLinkerHandleInit(&linker, context) == 0;
    const void* data = nullptr;
    size_t size = 0;
    ok = ok &&
         proceduralKitLinkerHandlePushAssemblyMemory(linker, archive->GetPackageData(), archive->GetPackageSize()) == 0;
    ok = ok && proceduralKitLinkerHandleLink(linker, &data, &size) == 0;
    if (ok)
    {
        ProceduralKitHandle* handle = nullptr;
        if (proceduralKitHandleInit(&handle, engine, data, size, 0) == 0)
        {
            for (ProceduralKitInput& input : material->GetInputs())
            {
                // Here internalIndex is still the input's position in its package linked alone.
                // Packing later replaces it with the position in the batch handle, so the
                // identifiers have to be learned first.
                ProceduralKitInputDesc desc;
                if (proceduralKitHandleGetInputDesc(handle, input.internalIndex, &desc) == 0)
                    input.internalIdentifier = desc.inputUID;
            }
            // Released before the linker, which supplied the data the handle was opened on.
            proceduralKitHandleRelease(handle);
        }
    }
    if (linker)
        proceduralKitLinkerHandleRelease(linker);
    proceduralKitLinkerContextRelease(context);
    return ok;
}
}  // namespace

void OnLinkerUIDChanged(unsigned kind, unsigned oldUID, unsigned newUID)
{
    ProceduralMaterial* material = g_PackedMaterial;
    // Outside the packing loop no material is set, so renames reported then are ignored.
    if (material == nullptr)
        return;
    // Kind 0 reports a renamed output and kind 1 a renamed input; other kinds are ignored.
    if (kind == 0)
    {
        for (ProceduralTexture* texture : material->GetTextures())
        {
            // Compared with the package UID, which does not change, so a second push still
            // matches. If package UID 7 becomes 107, the output UID turns to 107 and the package
            // UID stays 7. The loop goes on after a match because one output can be the colour of
            // one texture and the alpha of another.
            if (texture->GetPackageUID() == oldUID)
                texture->SetOutputUID(newUID);
            if (texture->GetPackageAlphaUID() == oldUID)
                texture->SetAlphaUID(newUID);
        }
    }
    else if (kind == 1)
    {
        for (ProceduralKitInput& input : material->GetInputs())
        {
            if (input.internalIdentifier == oldUID)
            {
                // Only the linked identifier moves; internalIdentifier stays as the key for later
                // renames and later batches.
                input.linkedIdentifier = newUID;
                break;
            }
        }
    }
}

int ShuffleOutputs(ProceduralKitLinkerHandle* handle, std::vector<ProceduralTexture*>& textures,
                   std::vector<ProceduralKitInput>& inputs)
{
    for (ProceduralTexture* texture : textures)
    {
        const uint32_t own = texture->GetOutputUID();
        // The UID from before the shuffle is kept because PackProceduralMaterials selects outputs
        // by it, after the output UID has been replaced below.
        texture->SetLinkSourceUID(own);
        ProceduralKitChannelBlock block;
        memset(&block, 0, sizeof(block));
        const int usage = texture->GetUsageMode();
        if (usage == 3 || usage == 4)
        {
            // Usage 3 spreads source channel 1, inverted, over the first three channels and puts
            // source channel 0 in the fourth. Usage 4 keeps the channel order and inverts only
            // channel 1. The pair 1, 0 inverts a channel, and 0, 1 leaves it as it is.
            if (usage == 3)
            {
                for (int c = 0; c < 3; ++c)
                    block.channels[c] = {own, 1, 1.0f, 0.0f};
                block.channels[3] = {own, 0, 0.0f, 1.0f};
            }
            else
            {
                block.channels[0] = {own, 0, 0.0f, 1.0f};
                block.channels[1] = {own, 1, 1.0f, 0.0f};
                block.channels[2] = {own, 2, 0.0f, 1.0f};
                block.channels[3] = {own, 3, 0.0f, 1.0f};
            }
            // Both layouts hold an inverted channel, so the value pairs have to be applied.
            block.useRanges = 1;
        }
        else
        {
            const bool inverted = texture->IsAlphaSourceInverted();
            for (int c = 0; c < 3; ++c)
                block.channels[c] = {own, (uint32_t)c, 0.0f, 1.0f};
            // Without an alpha source, or with an alpha UID of 0, the fourth channel comes from
            // the texture's own output.
            const uint32_t alphaUID =
                (texture->GetAlphaSource() != 0 && texture->GetAlphaUID() != 0) ? texture->GetAlphaUID() : own;
            // A grayscale source is read from its channel 0, others from channel 3. Alpha UID 42,
            // grayscale and inverted, gives {42, 0, 1.0, 0.0} and turns the ranges on.
            block.channels[3] = {alphaUID, texture->IsAlphaSourceGrayscale() ? 0u : 3u, inverted ? 1.0f : 0.0f,
                                 inverted ? 0.0f : 1.0f};
            block.useRanges = inverted ? 1 : 0;
        }
        const int format = texture->GetTextureFormat();
        const unsigned code =
            (format == kTexFormatPVRTC_RGB4 || format == kTexFormatPVRTC_RGBA4) ? kProceduralKitOutputPVRTC4 : 0;
        unsigned newUID = 0;
        const unsigned result = proceduralKitLinkerHandleCreateShuffledOutput(
            handle, &newUID, code, (unsigned)texture->GetMipmapSetting(), 2, &block);
        // Stops at the first failure. Textures already handled keep their new UIDs, and the caller
        // marks the whole material broken.
        if (result != 0)
            return (int)result;
        texture->SetOutputUID(newUID);
        if (texture->GetAlphaSource() != 0)
        {
            for (ProceduralKitInput& input : inputs)
            {
                // The alpha output is now part of this texture, so an input that alters the one
                // alters the other. If an input lists alpha UID 42 and this texture's package UID
                // is 7, then 7 is added to its set.
                if (input.alteredTexturesUID.count(texture->GetPackageAlphaUID()) != 0)
                    input.alteredTexturesUID.insert(texture->GetPackageUID());
            }
        }
    }
    return 0;
}

// A material that fails on its own is marked broken and the rest go on; a failure in a step the
// batch shares marks all those still in it. Returns before the link clear the archives' push state
// and release the linker.
void PackProceduralMaterials(std::vector<ProceduralMaterial*>& materials)
{
    if (materials.empty())
        return;
    // Inputs are read and rewritten here while the main thread may set them.
    ScopedMutexLock inputs(ProceduralMaterial::GetInputMutex());
    ProceduralKitSystem* system = GetProceduralKitSystem();
    ProceduralKitContext* engine = system ? system->GetContext() : nullptr;
    ProceduralKitLinkerContext* context = nullptr;
    ProceduralKitLinkerHandle* linker = nullptr;
    if (engine == nullptr || proceduralKitLinkerContextInit(&context, 0x10001, 19) != 0 ||
        proceduralKitLinkerContextSetCallback(context, kProceduralKitLinkerCallbackUIDChanged,
                                              (void*)&OnLinkerUIDChanged) != 0 ||
        proceduralKitLinkerHandleInit(&linker, context) != 0)
    {
        ErrorString("Failed to initialize procedural kit linker");
        MarkBroken(materials);
        // The context can exist although a later step of the condition failed; the linker handle
        // is the last step, so it needs no release here.
        if (context)
            proceduralKitLinkerContextRelease(context);
        return;
    }
    auto releaseLinker = [&]()
    {
        proceduralKitLinkerHandleRelease(linker);
        proceduralKitLinkerContextRelease(context);
        linker = nullptr;
        context = nullptr;
    };
    // The push state lives in the archives, so it would leak into the next batch if it were left
    // set. It is cleared for the whole batch, including materials that were skipped or failed.
    auto clearPushed = [&]()
    {
        for (ProceduralMaterial* material : materials)
        {
            if (ProceduralKitArchive* archive = material->GetPackage())
            {
                archive->m_Pushed = false;
                archive->m_PushedPrototypes.clear();
            }
        }
    };

    std::vector<ProceduralMaterial*> packed;
    for (ProceduralMaterial* material : materials)
    {
        ProceduralKitArchive* archive = material->GetPackage();
        // These are passed over without being marked broken.
        if (material->HasFlag(kProceduralKitBroken) || material->GetLoadingBehavior() == 3 || archive == nullptr)
            continue;
        // Must be set before the push and the shuffle, so that a rename reported by the linker
        // reaches this material.
        g_PackedMaterial = material;
        // The callback reports changes only, so the UIDs start from the package's own values, and
        // one that is not renamed is already right. The input and alpha UIDs below are reset
        // before the push for the same reason.
        for (ProceduralTexture* texture : material->GetTextures())
            texture->SetOutputUID(texture->GetPackageUID());
        std::vector<ProceduralKitInput>& inputs = material->GetInputs();
        // The first input stands for them all: an identifier of 0 means they have not been learned
        // yet.
        if (!inputs.empty() && inputs[0].internalIdentifier == 0 && !LearnInputIdentifiers(material, archive, engine))
        {
            ErrorStringObject("Failed to initialize procedural kit linker", material->GetInstanceID());
            material->SetFlag(kProceduralKitBroken);
            continue;
        }
        for (ProceduralKitInput& input : inputs)
            input.linkedIdentifier = input.internalIdentifier;
        for (ProceduralTexture* texture : material->GetTextures())
            texture->SetAlphaUID(texture->GetPackageAlphaUID());
        const std::string& prototype = material->GetPrototypeName();
        // Different prototypes share one push of their package, but a second material of the same
        // prototype needs its own copy. For prototypes x, y, x from one archive, the first pushes,
        // the second reuses that push and the third pushes again.
        if (!archive->m_Pushed || archive->m_PushedPrototypes.count(prototype) != 0)
        {
            if (proceduralKitLinkerHandlePushAssemblyMemory(linker, archive->GetPackageData(),
                                                            archive->GetPackageSize()) != 0)
            {
                ErrorStringObject("Failed to pack procedural material (proceduralKitLinkerHandlePushAssemblyMemory)",
                                  material->GetInstanceID());
                material->SetFlag(kProceduralKitBroken);
                continue;
            }
            archive->m_Pushed = true;
        }
        archive->m_PushedPrototypes.insert(prototype);
        if (int code = ShuffleOutputs(linker, material->GetTextures(), inputs))
        {
            ErrorStringObject(Format("Failed to pack procedural material (ShuffleOutputs, %d)", code),
                              material->GetInstanceID());
            material->SetFlag(kProceduralKitBroken);
            continue;
        }
        if (material->HasFlag(kProceduralKitFixedSizeAndSeed))
        {
            for (ProceduralKitInput& input : inputs)
            {
                if (!IsFixedInput(material, input))
                    continue;
                int values[4];
                // The linker takes whole numbers, so the stored scalars are cut to integers, four
                // for each input.
                for (int k = 0; k < 4; ++k)
                    values[k] = (int)input.value.scalar[k];
                if (proceduralKitLinkerHandleSetInputConstant(linker, input.linkedIdentifier, values) != 0)
                    break;
            }
        }
        packed.push_back(material);
    }
    g_PackedMaterial = nullptr;

    if (!packed.empty())
    {
        // Selection starts from nothing and adds back only the outputs of packed materials, so the
        // link leaves out outputs that no material in the batch uses.
        if (proceduralKitLinkerHandleSelectOutputs(linker, kProceduralKitSelectNone, 0) != 0)
        {
            ErrorString("Failed to pack procedural materials (proceduralKitLinkerHandleSelectOutputs)");
            MarkBroken(packed);
            clearPushed();
            releaseLinker();
            return;
        }
        // Runs backwards so that an erase does not shift entries still to be visited: with three
        // materials, erasing index 1 moves the last one, already done, and index 0 comes next.
        for (size_t i = packed.size(); i-- > 0;)
        {
            for (ProceduralTexture* texture : packed[i]->GetTextures())
            {
                if (unsigned code = proceduralKitLinkerHandleSelectOutputs(linker, kProceduralKitSelectOne,
                                                                           texture->GetLinkSourceUID()))
                {
                    ErrorStringObject(
                        Format("Failed to pack procedural material (ProceduralKit_Linker_Select_Select, %d)", code),
                        packed[i]->GetInstanceID());
                    packed[i]->SetFlag(kProceduralKitBroken);
                    packed.erase(packed.begin() + (ptrdiff_t)i);
                    // Has to follow the erase at once, as packed[i] is now another material or
                    // past the end.
                    break;
                }
            }
        }
    }
    if (packed.empty())
    {
        clearPushed();
        releaseLinker();
        return;
    }
    auto* record = (ProceduralKitHandleRecord*)AllocateWithLabel(
        sizeof(ProceduralKitHandleRecord), 32, kMemProceduralKit, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
    if (record == nullptr)
    {
        ErrorString("Could not allocate memory for procedural kit data (PackProceduralMaterials)");
        MarkBroken(packed);
        clearPushed();
        releaseLinker();
        return;
    }
    *record = {nullptr, nullptr, 0, false};

    ProceduralMaterial* first = packed.front();
    // Only a batch of one may use the archive's block, which is stored under a single prototype
    // name.
    const bool alone = packed.size() == 1 && first->HasFlag(kProceduralKitArchiveLinkedData);
    ProceduralKitArchive* firstArchive = first->GetPackage();
    size_t size = 0;
    // A block kept from an earlier link saves linking again. It stays the archive's property, so
    // ownsLinkedData remains false.
    if (alone && firstArchive->HasLinkedData(first->GetPrototypeName()))
        record->linkedData = firstArchive->GetLinkedData(first->GetPrototypeName());
    else
    {
        const void* linked = nullptr;
        if (proceduralKitLinkerHandleLink(linker, &linked, &size) != 0)
        {
            ErrorStringObject("Failed to pack procedural materials (proceduralKitLinkerHandleLink)",
                              first->GetInstanceID());
            MarkBroken(packed);
            VANTU_FREE(kMemProceduralKit, record);
            clearPushed();
            releaseLinker();
            return;
        }
        if (alone && firstArchive->SaveLinkedData(first->GetPrototypeName(), linked, size))
        {
            record->linkedData = firstArchive->GetLinkedData(first->GetPrototypeName());
            // A block held by the archive goes to the handle with size 0, whether it was saved
            // just now or found from before.
            size = 0;
        }
        else
        {
            if (alone)
                WarningString(Format("Failed to save linked package data for material %s", first->GetName()));
            // The linked bytes belong to the linker, which is released below, so the record needs
            // its own copy.
            record->linkedData =
                AllocateWithLabel(size, 32, kMemProceduralKit, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
            if (record->linkedData == nullptr)
            {
                ErrorString("Could not allocate memory for procedural kit linked data");
                MarkBroken(packed);
                VANTU_FREE(kMemProceduralKit, record);
                clearPushed();
                releaseLinker();
                return;
            }
            memcpy(record->linkedData, linked, size);
            record->ownsLinkedData = true;
        }
    }
    clearPushed();
    // Nothing below reads linker memory any more: the record points at a copy or at the archive's
    // block.
    releaseLinker();

    auto freeRecord = [&]()
    {
        // A block that belongs to the archive is left alone. The linked data goes first because
        // its pointer is read from the record.
        if (record->ownsLinkedData)
            VANTU_FREE(kMemProceduralKit, record->linkedData);
        VANTU_FREE(kMemProceduralKit, record);
    };
    if (proceduralKitHandleInit(&record->handle, engine, record->linkedData, size, 0) != 0)
    {
        ErrorStringObject("Failed to pack procedural materials (proceduralKitHandleInit)", first->GetInstanceID());
        MarkBroken(packed);
        freeRecord();
        return;
    }
    for (ProceduralMaterial* material : packed)
    {
        bool failed = false;
        for (ProceduralKitInput& input : material->GetInputs())
        {
            // Reset first, so that an index from an earlier handle cannot pass for a match.
            input.internalIndex = 0xFFFFFFFFu;
            ProceduralKitInputDesc desc;
            // The search ends at the first index the handle refuses. With input UIDs 5, 9 and 12,
            // linked identifier 9 gives index 1, while 20 runs to index 3 and keeps the marker.
            for (unsigned index = 0; proceduralKitHandleGetInputDesc(record->handle, index, &desc) == 0; ++index)
            {
                if (desc.inputUID == input.linkedIdentifier)
                {
                    input.internalIndex = index;
                    break;
                }
            }
            if (input.internalIndex == 0xFFFFFFFFu && !IsFixedInput(material, input))
                failed = true;
        }
        // Only this material loses the record; others in the batch can still use the same handle.
        if (failed)
        {
            ErrorStringObject("Failed to pack procedural materials (ProceduralKitInputDesc)",
                              material->GetInstanceID());
            material->SetFlag(kProceduralKitBroken);
            continue;
        }
        // Counted before it is published: a material may let go of the
        // record on the main thread as soon as it holds it.
        AtomicAdd(&record->refCount, 1);
        material->SetHandleRecord(record);
    }
    if (AtomicLoad(&record->refCount) == 0)
    {
        // The handle was opened on the linked data, so it is released before that data is freed.
        proceduralKitHandleRelease(record->handle);
        freeRecord();
    }
}
