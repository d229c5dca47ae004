/*
 * Turns a batch of materials into one linked engine handle that they share. PackSubstances pushes
 * the packages into a linker, lets OnLinkerUIDChanged and ShuffleOutputs rewrite the UIDs of
 * textures and inputs, selects outputs, links, and hands the surviving materials a counted
 * SubstanceHandleRecord. The package UIDs stay fixed and serve to match the linker's reports,
 * while the output and linked UIDs are set anew at each packing. A material that fails on its own
 * is marked broken and left out; a failed shared step marks all those still in the batch.
 */
#include <cstring>

#include "Platform/ProceduralTextureKit/ProceduralTextureKit.h"
#include "Runtime/Graphics/ProceduralMaterial.h"
#include "Runtime/Graphics/ProceduralTexture.h"
#include "Runtime/Graphics/SubstanceArchive.h"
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
        material->SetFlag(kSubstanceBroken);
}

// Tells whether the input is turned into a constant at link time. Both the flag and one of the two
// names are needed; PackSubstances uses the same test to set the constants and later to excuse
// their absence from the linked handle.
bool IsFixedInput(const ProceduralMaterial* material, const SubstanceInput& input)
{
    return material->HasFlag(kSubstanceFixedSizeAndSeed) &&
           (input.name == "$outputsize" || input.name == "$randomseed");
}

// Learns the package UIDs of the material's inputs from a link of its
// package alone; false when the linker fails.
bool LearnInputIdentifiers(ProceduralMaterial* material, SubstanceArchive* archive, SubstanceContext* engine)
{
    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
    if (substanceLinkerContextInit(&context, 0x10001, 19) != 0)
        return false;
    // No UID callback is set on this context, so the trial link leaves the UIDs of the packed
    // material's textures alone.
    bool ok = substanceLinkerHandleInit(&linker, context) == 0;
    const void* data = nullptr;
    size_t size = 0;
    // Each step runs only if the one before succeeded, and the first failure falls through to the
    // shared release code below.
    ok = ok &&
         substanceLinkerHandlePushAssemblyMemory(linker, archive->GetPackageData(), archive->GetPackageSize()) == 0;
    ok = ok && substanceLinkerHandleLink(linker, &data, &size) == 0;
    if (ok)
    {
        SubstanceHandle* handle = nullptr;
        if (substanceHandleInit(&handle, engine, data, size, 0) == 0)
        {
            // At this point internalIndex still counts within the package alone. PackSubstances
            // later overwrites it with an index into the combined handle, so the identifiers have
            // to be learned before that.
            for (SubstanceInput& input : material->GetInputs())
            {
                SubstanceInputDesc desc;
                if (substanceHandleGetInputDesc(handle, input.internalIndex, &desc) == 0)
                    input.internalIdentifier = desc.inputUID;
            }
            // Released before the linker, whose linked data the handle was made from.
            substanceHandleRelease(handle);
        }
    }
    if (linker)
        substanceLinkerHandleRelease(linker);
    substanceLinkerContextRelease(context);
    return ok;
}
}  // namespace

// Kind 0 reports a changed output and kind 1 a changed input. Old UIDs are compared with the
// package's own, not with values set by an earlier report. With no material being packed the
// report is dropped.
void OnLinkerUIDChanged(unsigned kind, unsigned oldUID, unsigned newUID)
{
    ProceduralMaterial* material = g_PackedMaterial;
    if (material == nullptr)
        return;
    if (kind == 0)
    {
        for (ProceduralTexture* texture : material->GetTextures())
        {
            // The output loop does not stop at a match, because one package output can be the
            // colour of one texture and the alpha of another, and both need the new UID.
            if (texture->GetPackageUID() == oldUID)
                texture->SetOutputUID(newUID);
            if (texture->GetPackageAlphaUID() == oldUID)
                texture->SetAlphaUID(newUID);
        }
    }
    else if (kind == 1)
    {
        for (SubstanceInput& input : material->GetInputs())
        {
            if (input.internalIdentifier == oldUID)
            {
                input.linkedIdentifier = newUID;
                break;
            }
        }
    }
}

// Replaces each texture's output with a new linker output whose four channels are picked from the
// package's outputs. Returns 0 or the linker's first error code; textures handled before an error
// keep their new UIDs, so the caller must not go on with that material.
int ShuffleOutputs(SubstanceLinkerHandle* handle, std::vector<ProceduralTexture*>& textures,
                   std::vector<SubstanceInput>& inputs)
{
    for (ProceduralTexture* texture : textures)
    {
        const uint32_t own = texture->GetOutputUID();
        // Keeps the UID from before the shuffle, which PackSubstances needs when it selects
        // outputs; SetOutputUID below overwrites the other copy.
        texture->SetLinkSourceUID(own);
        SubstanceChannelBlock block;
        memset(&block, 0, sizeof(block));
        const int usage = texture->GetUsageMode();
        if (usage == 3 || usage == 4)
        {
            // Each entry names a source output, one of its channels and a range; a range from 1 to
            // 0 inverts the channel. For usage 3 and output 7, the first three channels become {7,
            // 1, 1, 0} and the fourth {7, 0, 0, 1}. Usage 4 keeps the channels in place and
            // inverts only the second.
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
            block.useRanges = 1;
        }
        else
        {
            const bool inverted = texture->IsAlphaSourceInverted();
            for (int c = 0; c < 3; ++c)
                block.channels[c] = {own, (uint32_t)c, 0.0f, 1.0f};
            // Without an alpha source, or when its UID is 0, alpha comes from the texture's own
            // output. A grayscale source is read from channel 0, any other from channel 3.
            const uint32_t alphaUID =
                (texture->GetAlphaSource() != 0 && texture->GetAlphaUID() != 0) ? texture->GetAlphaUID() : own;
            block.channels[3] = {alphaUID, texture->IsAlphaSourceGrayscale() ? 0u : 3u, inverted ? 1.0f : 0.0f,
                                 inverted ? 0.0f : 1.0f};
            // Ranges matter only for an inverted alpha; otherwise they all run from 0 to 1 and
            // change nothing.
            block.useRanges = inverted ? 1 : 0;
        }
        const int format = texture->GetTextureFormat();
        const unsigned code =
            (format == kTexFormatPVRTC_RGB4 || format == kTexFormatPVRTC_RGBA4) ? kSubstanceOutputPVRTC4 : 0;
        unsigned newUID = 0;
        const unsigned result = substanceLinkerHandleCreateShuffledOutput(
            handle, &newUID, code, (unsigned)texture->GetMipmapSetting(), 2, &block);
        if (result != 0)
            return (int)result;
        texture->SetOutputUID(newUID);
        // A texture that borrows its alpha must also be redone when an input alters only the alpha
        // output. If an input lists alpha UID 12 and the texture's package UID is 10, the input's
        // set gains 10. Package UIDs are used on both sides, and inserting into a set makes
        // repeated packing harmless.
        if (texture->GetAlphaSource() != 0)
        {
            for (SubstanceInput& input : inputs)
            {
                if (input.alteredTexturesUID.count(texture->GetPackageAlphaUID()) != 0)
                    input.alteredTexturesUID.insert(texture->GetPackageUID());
            }
        }
    }
    return 0;
}

void PackSubstances(std::vector<ProceduralMaterial*>& materials)
{
    if (materials.empty())
        return;
    // Inputs are read and rewritten here while the main thread may set them.
    ScopedMutexLock inputs(ProceduralMaterial::GetInputMutex());
    SubstanceSystem* system = GetSubstanceSystem();
    SubstanceContext* engine = system ? system->GetContext() : nullptr;
    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
    // The callback has to be set before anything is pushed, or UID changes made by a push would go
    // unnoticed. Context may still be null here, as when there is no engine, hence the check
    // before its release.
    if (engine == nullptr || substanceLinkerContextInit(&context, 0x10001, 19) != 0 ||
        substanceLinkerContextSetCallback(context, kSubstanceLinkerCallbackUIDChanged, (void*)&OnLinkerUIDChanged) !=
            0 ||
        substanceLinkerHandleInit(&linker, context) != 0)
    {
        ErrorString("Failed to initialize substance linker");
        MarkBroken(materials);
        if (context)
            substanceLinkerContextRelease(context);
        return;
    }
    auto releaseLinker = [&]()
    {
        substanceLinkerHandleRelease(linker);
        substanceLinkerContextRelease(context);
        linker = nullptr;
        context = nullptr;
    };
    // The pushed state sits on the archives but describes this one linker. If it survived the
    // batch, the next batch would skip pushing a package its own linker has never seen.
    auto clearPushed = [&]()
    {
        for (ProceduralMaterial* material : materials)
        {
            if (SubstanceArchive* archive = material->GetPackage())
            {
                archive->m_Pushed = false;
                archive->m_PushedPrototypes.clear();
            }
        }
    };

    std::vector<ProceduralMaterial*> packed;
    for (ProceduralMaterial* material : materials)
    {
        SubstanceArchive* archive = material->GetPackage();
        if (material->HasFlag(kSubstanceBroken) || material->GetLoadingBehavior() == 3 || archive == nullptr)
            continue;
        // Set before the push, so that UID reports made during it reach this material's textures
        // and inputs.
        g_PackedMaterial = material;
        // The linker reports only changes, so the UIDs start from the package's values and an
        // output without a report keeps its own.
        for (ProceduralTexture* texture : material->GetTextures())
            texture->SetOutputUID(texture->GetPackageUID());
        std::vector<SubstanceInput>& inputs = material->GetInputs();
        // A first identifier of 0 means the inputs were not learned yet. Materials learned before
        // skip the extra link.
        if (!inputs.empty() && inputs[0].internalIdentifier == 0 && !LearnInputIdentifiers(material, archive, engine))
        {
            ErrorStringObject("Failed to initialize substance linker", material->GetInstanceID());
            material->SetFlag(kSubstanceBroken);
            continue;
        }
        for (SubstanceInput& input : inputs)
            input.linkedIdentifier = input.internalIdentifier;
        for (ProceduralTexture* texture : material->GetTextures())
            texture->SetAlphaUID(texture->GetPackageAlphaUID());
        const std::string& prototype = material->GetPrototypeName();
        // Materials with different prototypes share one push of their package. A second material
        // with the same prototype pushes it again, so that it gets a copy with UIDs of its own.
        if (!archive->m_Pushed || archive->m_PushedPrototypes.count(prototype) != 0)
        {
            if (substanceLinkerHandlePushAssemblyMemory(linker, archive->GetPackageData(), archive->GetPackageSize()) !=
                0)
            {
                ErrorStringObject("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)",
                                  material->GetInstanceID());
                material->SetFlag(kSubstanceBroken);
                continue;
            }
            archive->m_Pushed = true;
        }
        archive->m_PushedPrototypes.insert(prototype);
        if (int code = ShuffleOutputs(linker, material->GetTextures(), inputs))
        {
            ErrorStringObject(Format("Failed to pack substance (ShuffleOutputs, %d)", code), material->GetInstanceID());
            material->SetFlag(kSubstanceBroken);
            continue;
        }
        if (material->HasFlag(kSubstanceFixedSizeAndSeed))
        {
            // The constants go in before linking and are addressed by the linked UID. All four
            // scalars are converted to int, whatever number of them the input uses.
            for (SubstanceInput& input : inputs)
            {
                if (!IsFixedInput(material, input))
                    continue;
                int values[4];
                for (int k = 0; k < 4; ++k)
                    values[k] = (int)input.value.scalar[k];
                if (substanceLinkerHandleSetInputConstant(linker, input.linkedIdentifier, values) != 0)
                    break;
            }
        }
        packed.push_back(material);
    }
    // From here on the callback finds no material, so reports made while selecting or linking
    // change nothing.
    g_PackedMaterial = nullptr;

    if (!packed.empty())
    {
        // Starts from an empty selection, so that only outputs asked for below are selected.
        if (substanceLinkerHandleSelectOutputs(linker, kSubstanceSelectNone, 0) != 0)
        {
            ErrorString("Failed to pack substances (substanceLinkerHandleSelectOutputs)");
            MarkBroken(packed);
            clearPushed();
            releaseLinker();
            return;
        }
        // Runs backwards so that erasing entry i moves only entries already visited. After the
        // erase, packed[i] is another material or past the end, so the inner loop must stop at
        // once.
        for (size_t i = packed.size(); i-- > 0;)
        {
            for (ProceduralTexture* texture : packed[i]->GetTextures())
            {
                if (unsigned code =
                        substanceLinkerHandleSelectOutputs(linker, kSubstanceSelectOne, texture->GetLinkSourceUID()))
                {
                    ErrorStringObject(Format("Failed to pack substance (Substance_Linker_Select_Select, %d)", code),
                                      packed[i]->GetInstanceID());
                    packed[i]->SetFlag(kSubstanceBroken);
                    packed.erase(packed.begin() + (ptrdiff_t)i);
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
    auto* record = (SubstanceHandleRecord*)AllocateWithLabel(sizeof(SubstanceHandleRecord), 32, kMemSubstance,
                                                             kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
    if (record == nullptr)
    {
        ErrorString("Could not allocate memory for Substance data (PackSubstances)");
        MarkBroken(packed);
        clearPushed();
        releaseLinker();
        return;
    }
    *record = {nullptr, nullptr, 0, false};

    ProceduralMaterial* first = packed.front();
    // Only a batch of one may use the archive's store, because a combined link also holds data of
    // other materials. The pushing and shuffling above still run for a stored block, since they
    // set the UIDs by which textures and inputs are found in it.
    const bool alone = packed.size() == 1 && first->HasFlag(kSubstanceArchiveLinkedData);
    SubstanceArchive* firstArchive = first->GetPackage();
    size_t size = 0;
    // The block belongs to the archive, so ownsLinkedData stays false and size stays 0.
    if (alone && firstArchive->HasLinkedData(first->GetPrototypeName()))
        record->linkedData = firstArchive->GetLinkedData(first->GetPrototypeName());
    else
    {
        const void* linked = nullptr;
        if (substanceLinkerHandleLink(linker, &linked, &size) != 0)
        {
            ErrorStringObject("Failed to pack substances (substanceLinkerHandleLink)", first->GetInstanceID());
            MarkBroken(packed);
            VANTU_FREE(kMemSubstance, record);
            clearPushed();
            releaseLinker();
            return;
        }
        if (alone && firstArchive->SaveLinkedData(first->GetPrototypeName(), linked, size))
        {
            record->linkedData = firstArchive->GetLinkedData(first->GetPrototypeName());
            // Matches the path that reuses a stored block, which also passes size 0 to
            // substanceHandleInit.
            size = 0;
        }
        else
        {
            if (alone)
                WarningString(Format("Failed to save SBSBIN data for material %s", first->GetName()));
            // Reached for a shared batch, or when the archive could not store the block. The
            // record then owns a copy, because the linker that made the data is released below.
            record->linkedData =
                AllocateWithLabel(size, 32, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
            if (record->linkedData == nullptr)
            {
                ErrorString("Could not allocate memory for Substance linked data");
                MarkBroken(packed);
                VANTU_FREE(kMemSubstance, record);
                clearPushed();
                releaseLinker();
                return;
            }
            memcpy(record->linkedData, linked, size);
            record->ownsLinkedData = true;
        }
    }
    clearPushed();
    releaseLinker();

    auto freeRecord = [&]()
    {
        if (record->ownsLinkedData)
            VANTU_FREE(kMemSubstance, record->linkedData);
        VANTU_FREE(kMemSubstance, record);
    };
    if (substanceHandleInit(&record->handle, engine, record->linkedData, size, 0) != 0)
    {
        ErrorStringObject("Failed to pack substances (substanceHandleInit)", first->GetInstanceID());
        MarkBroken(packed);
        freeRecord();
        return;
    }
    // Finds each input's position in the combined handle by its linked UID, walking the indices
    // until the engine reports no further input. An input with linked UID 42 that is described
    // third gets index 2; 0xFFFFFFFF marks one not found.
    for (ProceduralMaterial* material : packed)
    {
        bool failed = false;
        for (SubstanceInput& input : material->GetInputs())
        {
            input.internalIndex = 0xFFFFFFFFu;
            SubstanceInputDesc desc;
            for (unsigned index = 0; substanceHandleGetInputDesc(record->handle, index, &desc) == 0; ++index)
            {
                if (desc.inputUID == input.linkedIdentifier)
                {
                    input.internalIndex = index;
                    break;
                }
            }
            // Inputs made constant may be missing from the linked handle. Any other missing input
            // breaks its material alone, and the rest of the batch continues.
            if (input.internalIndex == 0xFFFFFFFFu && !IsFixedInput(material, input))
                failed = true;
        }
        if (failed)
        {
            ErrorStringObject("Failed to pack substances (SubstanceInputDesc)", material->GetInstanceID());
            material->SetFlag(kSubstanceBroken);
            continue;
        }
        // Counted before it is published: a material may let go of the
        // record on the main thread as soon as it holds it.
        AtomicAdd(&record->refCount, 1);
        material->SetHandleRecord(record);
    }
    if (AtomicLoad(&record->refCount) == 0)
    {
        substanceHandleRelease(record->handle);
        freeRecord();
    }
}
