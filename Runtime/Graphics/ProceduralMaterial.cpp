/*
 * Holds a procedural material's stored inputs, its output textures and its share of a kit handle,
 * and turns changed inputs into kit computations. Loading resolves references and, unless the
 * loading behaviour says to wait, queues a first computation; later changes come through
 * QueueInputVector and RebuildTextures. On the worker, StartComputation pushes changed inputs and
 * the outputs they affect, and the kit calls back into ApplyTextureInput for image pixels. Main
 * thread and worker share the inputs under one process-wide mutex, which nested calls take again
 * and which must therefore be re-entrant. Image inputs are matched to slots by their position
 * among the image inputs, a count that several methods repeat and that must agree.
 */
#include "Runtime/Graphics/ProceduralMaterial.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "Platform/ProceduralTextureKit/ProceduralTextureKit.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Graphics/ProceduralKitArchive.h"
#include "Runtime/Graphics/ProceduralKitSystem.h"
#include "Runtime/Graphics/ProceduralTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/ImagePixelReads.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
template <class TransferFunction>
constexpr bool kReads =
    std::is_same_v<TransferFunction, StreamReadTransfer> || std::is_same_v<TransferFunction, SwappedReadTransfer> ||
    std::is_same_v<TransferFunction, SafeReadTransfer>;

// Made by a static initialiser's callback and gone at exit; every procedural
// material's inputs share it.
Mutex* g_InputMutex = nullptr;

// These two inputs can be fixed when the package is linked; while they are, ApplyInputs does not
// push their values.
bool IsSizeOrSeed(const std::string& name)
{
    return name == "$outputsize" || name == "$randomseed";
}

// The image-input formats the kit may ask for: the copy kept in the slot and
// the bytes per pixel handed over.
struct ImageInputFormat
{
    uint8_t format;
    TextureFormat copyFormat;
    int bytesPerPixel;
};
// The copies have 8 bits per channel, and ApplyTextureInput widens them for the 16-bit formats:
// RGBA16 takes 4 channels of 2 bytes, 8 in total. L16 keeps an RGB copy because its single value
// is the average of the three channels.
const ImageInputFormat kImageInputFormats[] = {
    {kProceduralKitImageRGBA8, kTexFormatRGBA32, 4},  {kProceduralKitImageRGB8, kTexFormatRGB24, 3},
    {kProceduralKitImageRGBA16, kTexFormatRGBA32, 8}, {kProceduralKitImageRGB16, kTexFormatRGB24, 6},
    {kProceduralKitImageL16, kTexFormatRGB24, 2},
};

const ImageInputFormat* FindImageInputFormat(uint8_t format)
{
    for (const ImageInputFormat& entry : kImageInputFormats)
    {
        if (entry.format == format)
            return &entry;
    }
    return nullptr;
}

void ClearImage(const ImageRef& image, float r, float g, float b, float a)
{
    ColorRGBA32 colour = ConvertColorToColor32(ColorRGBAf(r, g, b, a));
    const uint8_t bytes[4] = {colour.r, colour.g, colour.b, colour.a};
    image.ClearImage(bytes);
}
}  // namespace

// Number of scalars a type uses: types 0 to 3 have 1 to 4, type 4 has 1, and types 8 to 10 have 2
// to 4, so 9 gives 9 - 6 = 3. Other types give 0, which makes the scalar loop and comparison in
// SetInputValue do nothing.
int GetProceduralKitInputComponentCount(int internalType)
{
    if (internalType >= 0 && internalType <= 3)
        return internalType + 1;
    if (internalType == 4)
        return 1;
    if (internalType >= 8 && internalType <= 10)
        return internalType - 6;
    return 0;
}

bool IsProceduralKitIntegerInput(int internalType)
{
    return internalType == 4 || (internalType >= 8 && internalType <= 10);
}

template <class TransferFunction>
void ProceduralKitValue::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(scalar[0], "scalar[0]");
    transfer.Transfer(scalar[1], "scalar[1]");
    transfer.Transfer(scalar[2], "scalar[2]");
    transfer.Transfer(scalar[3], "scalar[3]");
    transfer.Transfer(texture, "texture");
}

template <class TransferFunction>
void ProceduralKitEnumItem::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(value, "value");
    transfer.Transfer(text, "text");
    transfer.Align();
}

template <class TransferFunction>
void ProceduralKitInput::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Align();
    transfer.Transfer(label, "label");
    transfer.Align();
    transfer.Transfer(group, "group");
    transfer.Align();
    transfer.Transfer(type, "type");
    transfer.Transfer(value, "value");
    transfer.Transfer(internalType, "internalType");
    transfer.Transfer(internalIndex, "internalIndex");
    transfer.Transfer(internalIdentifier, "internalIdentifier");
    transfer.Transfer(componentLabels, "componentLabels");
    transfer.Transfer(minimum, "minimum");
    transfer.Transfer(maximum, "maximum");
    transfer.Transfer(step, "step");
    transfer.Transfer(flags, "flags");
    transfer.Transfer(alteredTexturesUID, "alteredTexturesUID");
    transfer.Transfer(enumValues, "enumValues");
    // A new kit handle must receive every value read; a hint stored with the
    // data belongs to a handle that is gone.
    if constexpr (kReads<TransferFunction>)
        flags = (flags & ~(kProceduralKitInputHintPending | kProceduralKitInputReapply)) | kProceduralKitInputReapply;
}

ProceduralMaterial::ProceduralMaterial(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_ActiveCacheLevel(0),
      m_IdleCacheLevel(4),
      m_Package(nullptr),
      m_HandleRecord(nullptr),
      m_Width(9),
      m_Height(9),
      m_GenerateMipmaps(true),
      m_AnimationUpdateRate(42),
      m_LastAnimationTime(0.0f),
      m_Flags(0),
      m_LoadingBehavior(1),
      m_LoadBatch(0)
{
    // The batch number is copied once here. IsLoadBatchDone compares it with the newest batch, so
    // the material stops holding up the wait when the next batch begins.
    if (ProceduralKitSystem* system = GetProceduralKitSystem())
        m_LoadBatch = system->GetLoadBatch();
}

ProceduralMaterial::~ProceduralMaterial()
{
    FreeImageInputSlots();
    ReleaseKitHandle();
}

// The slot holds plain pointers that are copied along with it into the vector, so they are freed
// here, once per slot, and not by a destructor.
void ProceduralMaterial::FreeImageInputSlots()
{
    for (ProceduralKitImageInputSlot& slot : m_ImageInputs)
    {
        VANTU_DELETE(slot.record, kMemProceduralKit);
        VANTU_DELETE(slot.image, kMemProceduralKit);
        VANTU_FREE(kMemProceduralKit, slot.buffer16);
    }
    m_ImageInputs.clear();
}

// Called with the object-table lock held, which it lets go of during the removal. RemoveMaterial
// may wait for a running job, so it comes before the handle is released and the textures forget
// the material: a computation could still be using both.
void ProceduralMaterial::CleanupBeforeDestroy()
{
    if (ProceduralKitSystem* system = GetProceduralKitSystem())
    {
        // The worker takes the object-table lock while it releases held images.
        UnlockObjectTable();
        system->RemoveMaterial(this);
        LockObjectTable();
    }
    ReleaseKitHandle();
    for (ProceduralTexture* texture : m_Outputs)
    {
        if (texture != nullptr)
            texture->ForgetMaterial(this);
    }
    m_Outputs.clear();
    Super::CleanupBeforeDestroy();
}

namespace
{
// Does nothing when the mutex exists, so one made early by GetInputMutex is kept when the start-up
// callback runs. Replacing it would split its users over two mutexes.
void CreateInputMutex()
{
    if (g_InputMutex == nullptr)
        g_InputMutex = VANTU_NEW(Mutex, kMemProceduralKit);
}
void DestroyInputMutex()
{
    VANTU_DELETE(g_InputMutex, kMemProceduralKit);
    g_InputMutex = nullptr;
}
RegisterRuntimeInitializeAndCleanup s_InputMutexCallbacks(CreateInputMutex, DestroyInputMutex);
}  // namespace

Mutex& ProceduralMaterial::GetInputMutex()
{
    // Programs that never ran the start-up callbacks (tools, some tests)
    // still get the mutex.
    if (g_InputMutex == nullptr)
        CreateInputMutex();
    return *g_InputMutex;
}

bool ProceduralMaterial::HasFlag(uint32_t flag) const
{
    return (AtomicLoad(&m_Flags) & flag) != 0;
}

// The worker and the main thread both change flags, so bits are set and cleared by atomic
// read-modify-write; a separate load and store could lose the other thread's change.
void ProceduralMaterial::SetFlag(uint32_t flag)
{
    AtomicFetchOr(&m_Flags, flag);
}

void ProceduralMaterial::ClearFlag(uint32_t flag)
{
    AtomicFetchAnd(&m_Flags, ~flag);
}

uint32_t ProceduralMaterial::GetFlags() const
{
    return AtomicLoad(&m_Flags);
}

void ProceduralMaterial::SetPackage(ProceduralKitArchive* package)
{
    m_Package = package;
    m_ProceduralKitPackage = package;
}

// m_Textures and m_Outputs are parallel lists, with the stored reference and the resolved pointer
// at the same index.
void ProceduralMaterial::AddTexture(ProceduralTexture* texture)
{
    m_Textures.push_back(PPtr<ProceduralTexture>(texture));
    m_Outputs.push_back(texture);
}

void ProceduralMaterial::ForgetTexture(const ProceduralTexture* texture)
{
    // Walks from the back so that an erase does not shift entries still to be visited; with three
    // entries i is 2, 1, 0. Repeated entries go too, and the index check covers a shorter
    // m_Textures.
    for (size_t i = m_Outputs.size(); i-- > 0;)
    {
        if (m_Outputs[i] == texture)
        {
            m_Outputs.erase(m_Outputs.begin() + (ptrdiff_t)i);
            if (i < m_Textures.size())
                m_Textures.erase(m_Textures.begin() + (ptrdiff_t)i);
        }
    }
}

// The caller holds the input mutex and uses the result only as long as it does, since a reload
// replaces the vector's contents.
ProceduralKitInput* ProceduralMaterial::FindInput(const std::string& name)
{
    for (ProceduralKitInput& input : m_Inputs)
    {
        if (input.name == name)
            return &input;
    }
    return nullptr;
}

ProceduralKitHandleRecord* ProceduralMaterial::GetHandleRecord() const
{
    return AtomicLoad(&m_HandleRecord);
}

void ProceduralMaterial::SetHandleRecord(ProceduralKitHandleRecord* record)
{
    AtomicStore(&m_HandleRecord, record);
}

ProceduralKitHandle* ProceduralMaterial::GetKitHandle() const
{
    ProceduralKitHandleRecord* record = GetHandleRecord();
    return record ? record->handle : nullptr;
}

// A read error is looked at only after the fields have been read, so the old values are copied
// first and put back if the reader reports one. Otherwise the material would be left with a mix of
// old and damaged fields.
template <class TransferFunction>
void ProceduralMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (kReads<TransferFunction>)
    {
        // Damaged data leaves the material as it was.
        const int32_t width = m_Width, height = m_Height, loadingBehavior = m_LoadingBehavior,
                      animationUpdateRate = m_AnimationUpdateRate;
        const bool generateMipmaps = m_GenerateMipmaps;
        const uint32_t flags = GetFlags();
        const PPtr<ProceduralKitArchive> package = m_ProceduralKitPackage;
        const Hash128 hash = m_Hash;
        std::vector<PPtr<ProceduralTexture>> textures = m_Textures;
        std::string prototypeName = m_PrototypeName;
        std::vector<ProceduralKitInput> inputs;
        {
            ScopedMutexLock lock(GetInputMutex());
            inputs = m_Inputs;
        }
        TransferFields(transfer);
        if (!transfer.GetCachedReader().HasError())
            return;
        ErrorString(Format("The ProceduralMaterial '%s' holds damaged data and was not loaded.", GetName()));
        m_Width = width;
        m_Height = height;
        m_LoadingBehavior = loadingBehavior;
        m_AnimationUpdateRate = animationUpdateRate;
        m_GenerateMipmaps = generateMipmaps;
        AtomicStore(&m_Flags, flags);
        m_ProceduralKitPackage = package;
        m_Hash = hash;
        m_Textures.swap(textures);
        m_PrototypeName.swap(prototypeName);
        ScopedMutexLock lock(GetInputMutex());
        m_Inputs.swap(inputs);
    }
    else
        TransferFields(transfer);
}

template <class TransferFunction>
void ProceduralMaterial::TransferFields(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        // Older data kept one size for both sides.
        if (transfer.IsVersionAtMost(2))
        {
            // This data has m_MaximumSize in place of two sides: 512 gives 512 by 512. If the
            // field is missing, width and height stay as they were.
            int32_t maximumSize = 0;
            transfer.Transfer(maximumSize, "m_MaximumSize");
            if (transfer.DidReadLastProperty())
                m_Width = m_Height = maximumSize;
        }
        else
        {
            transfer.Transfer(m_Width, "m_Width");
            transfer.Transfer(m_Height, "m_Height");
        }
        transfer.Transfer(m_GenerateMipmaps, "m_GenerateMipmaps");
        if (!transfer.DidReadLastProperty())
            m_GenerateMipmaps = true;
    }
    else
    {
        transfer.Transfer(m_Width, "m_Width");
        transfer.Transfer(m_Height, "m_Height");
        transfer.Transfer(m_GenerateMipmaps, "m_GenerateMipmaps");
    }
    transfer.Align();
    transfer.Transfer(m_Textures, "m_Textures");

    uint32_t flags = AtomicLoad(&m_Flags);
    transfer.Transfer(flags, "m_Flags");
    if constexpr (kReads<TransferFunction>)
    {
        // Older data kept the loading behaviour in bit 0; a stale cache mark
        // belongs to the run that wrote it.
        m_LoadingBehavior = (int32_t)(flags & kProceduralKitOldLoadingBehavior);
        AtomicStore(&m_Flags, flags & ~(kProceduralKitOldLoadingBehavior | kProceduralKitCacheStale));
    }
    else
        ClearFlag(kProceduralKitCacheStale);
    // Comes after the flags so that a stored value replaces the one taken from the flag bit. For
    // older data without this field the flag's value stands, so a set bit 0 gives behaviour 1.
    transfer.Transfer(m_LoadingBehavior, "m_LoadingBehavior");
    transfer.Transfer(m_ProceduralKitPackage, "m_ProceduralKitPackage");
    transfer.Transfer(m_Inputs, "m_Inputs");
    transfer.Transfer(m_PrototypeName, "m_PrototypeName");
    transfer.Align();
    if (m_PrototypeName.empty())
        m_PrototypeName = GetName();
    transfer.Transfer(m_AnimationUpdateRate, "m_AnimationUpdateRate");
    transfer.Transfer(m_Hash, "m_Hash");
}

ProceduralMaterial* ProceduralMaterial::CreateFromCode(int afterLoadMode, MemLabelIdentifier label)
{
    Object* made = Object::Produce(ClassID(ProceduralMaterial), 0, label, kCreateObjectDefault);
    if (made == nullptr)
        return nullptr;
    ProceduralMaterial* material = static_cast<ProceduralMaterial*>(made);
    material->Reset();
    material->OnAfterLoad(afterLoadMode);
    return material;
}

// References are resolved before anything is queued, because the worker uses the outputs and image
// slots. Behaviours 0 and 5 are not computed on load; they wait for a call such as
// RebuildTextures. QueueComputation turns a broken material away.
void ProceduralMaterial::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    ResolveReferences();
    FixAlphaSourceUIDs();
    ProceduralKitSystem* system = GetProceduralKitSystem();
    if (system == nullptr)
        return;
    if (m_LoadingBehavior != 0 && m_LoadingBehavior != 5)
        system->QueueComputation(this);
    system->AddAnimatedMaterial(this);
}

// Turns stored references into the pointers and slots that computations use, and marks the
// material broken when a texture or a needed package is missing. It can run again, as it does for
// Clone and UnshareOutputs; existing slots are then reused.
void ProceduralMaterial::ResolveReferences()
{
    if (m_Textures.empty())
    {
        SetFlag(kProceduralKitBroken);
        return;
    }
    m_Package = m_ProceduralKitPackage;
    if (m_Package == nullptr)
    {
        m_ProceduralKitPackage = PPtr<ProceduralKitArchive>();
        // Baked outputs need no package.
        if (m_LoadingBehavior != 3)
        {
            SetFlag(kProceduralKitBroken);
            return;
        }
    }
    // The worker reads the slots' textures under the input mutex.
    ScopedMutexLock lock(GetInputMutex());
    // Slot k belongs to the k-th image input in m_Inputs order. A new record is all zero, so its
    // requested size of 0 cannot match an accepted request, and the first ApplyTextureInput builds
    // an image.
    size_t k = 0;
    for (ProceduralKitInput& input : m_Inputs)
    {
        if (input.internalType != kProceduralKitInputImage)
            continue;
        if (m_ImageInputs.size() < k + 1)
        {
            ProceduralKitImageInputSlot slot;
            slot.record = VANTU_NEW(ProceduralKitTextureInput, kMemProceduralKit);
            memset(slot.record, 0, sizeof(ProceduralKitTextureInput));
            m_ImageInputs.push_back(slot);
        }
        Texture2D* texture = input.value.texture;
        if (texture == nullptr)
            input.value.texture = PPtr<Texture2D>();
        m_ImageInputs[k].texture = PPtr<Texture2D>(texture);
        ++k;
    }
    m_Outputs.resize(m_Textures.size(), nullptr);
    for (size_t i = 0; i < m_Textures.size(); ++i)
    {
        ProceduralTexture* texture = m_Textures[i];
        m_Outputs[i] = texture;
        if (texture == nullptr)
        {
            m_Textures[i] = PPtr<ProceduralTexture>();
            SetFlag(kProceduralKitBroken);
            return;
        }
        texture->SetMaterialIfUnset(this);
    }
}

// A texture that takes its alpha from a sibling but has no package UID for it gets that of the
// first output of the wanted type. If no sibling matches, it stays as it is.
void ProceduralMaterial::FixAlphaSourceUIDs()
{
    for (ProceduralTexture* texture : m_Outputs)
    {
        if (texture == nullptr || texture->GetAlphaSource() == 0 || texture->GetPackageAlphaUID() != 0)
            continue;
        for (ProceduralTexture* source : m_Outputs)
        {
            if (source != nullptr && source->GetOutputType() == texture->GetAlphaSource())
            {
                texture->SetAlphaUIDs(source->GetPackageUID(), texture->GetAlphaUID());
                break;
            }
        }
    }
}

// Copies settings and inputs but shares the output textures until RebuildTextures separates them.
// The kit handle is not copied, so the clone has to be linked before it can compute.
ProceduralMaterial* ProceduralMaterial::Clone()
{
    ProceduralMaterial* clone = CreateFromCode(4, kMemBaseObject);
    if (clone == nullptr)
        return nullptr;
    clone->m_ProceduralKitPackage = m_ProceduralKitPackage;
    clone->m_PrototypeName = m_PrototypeName;
    clone->m_Width = m_Width;
    clone->m_Height = m_Height;
    clone->m_Textures = m_Textures;
    clone->m_AnimationUpdateRate = m_AnimationUpdateRate;
    {
        ScopedMutexLock lock(GetInputMutex());
        clone->m_Inputs = m_Inputs;
    }
    // The clone's cache entry is its own (below), so nothing is written there yet.
    uint32_t flags = (GetFlags() & ~(kProceduralKitFixedSizeAndSeed | kProceduralKitCacheWritten)) |
                     kProceduralKitArchiveLinkedData | kProceduralKitOutputsShared;
    // Stores the flag word whole, which also drops what creation set: ResolveReferences marks a
    // material without textures broken, and the clone went through it before its textures were
    // copied. This has to come before the second ResolveReferences, whose verdict must stand.
    AtomicStore(&clone->m_Flags, flags);
    clone->m_LoadingBehavior = m_LoadingBehavior;
    clone->ResolveReferences();
    if (m_LoadingBehavior == 4 || m_LoadingBehavior == 5)
    {
        // Clones of a caching material would otherwise all name the zero
        // hash's entry and read each other's outputs: each gets a hash of its
        // own, from the source's and the clone's instance id.
        Hash128 hash = m_Hash;
        // Each byte mixes the source's byte, one of the four id bytes and its position, modulo
        // 256. With source byte 2 and id byte 5 at position 0 the result is 2 * 31 + 5 + 0 + 1 =
        // 68; with source byte 2 and id byte 0 at position 1 it is 62 + 0 + 157 + 1 = 220.
        const int id = clone->GetInstanceID();
        for (int i = 0; i < 16; ++i)
            hash.bytes[i] = (uint8_t)(hash.bytes[i] * 31u + (uint8_t)(id >> (8 * (i % 4))) + 0x9Du * (uint8_t)i + 1u);
        clone->m_Hash = hash;
    }
    return clone;
}

Vantu::Material* ProceduralMaterial::CloneForInstance()
{
    return Clone();
}

// Gives up this material's share of the handle. The exchange hands the record to one caller, so a
// repeated call finds null. A record can serve several materials; when its count runs out, the
// handle goes first, then the linked data if owned, then the record. It must not run while a
// computation uses the handle.
void ProceduralMaterial::ReleaseKitHandle()
{
    ProceduralKitHandleRecord* record = AtomicExchange(&m_HandleRecord, (ProceduralKitHandleRecord*)nullptr);
    if (record != nullptr && AtomicAdd(&record->refCount, -1) <= 0)
    {
        proceduralKitHandleRelease(record->handle);
        if (record->ownsLinkedData)
            VANTU_FREE(kMemProceduralKit, record->linkedData);
        VANTU_FREE(kMemProceduralKit, record);
    }
    // A new handle must receive every value.
    ScopedMutexLock lock(GetInputMutex());
    for (ProceduralKitInput& input : m_Inputs)
        input.flags |= kProceduralKitInputReapply;
}

// Adjusts a value to what the input accepts and stores it; an unknown name is ignored. The kit
// hears of it later, when ApplyInputs finds kProceduralKitInputModified on the input.
void ProceduralMaterial::SetInputValue(const std::string& name, const ProceduralKitValue& value)
{
    ScopedMutexLock lock(GetInputMutex());
    ProceduralKitInput* input = FindInput(name);
    if (input == nullptr)
        return;
    const int count = GetProceduralKitInputComponentCount(input->internalType);
    const bool integer = IsProceduralKitIntegerInput(input->internalType);
    ProceduralKitValue stored = value;
    if (input->type == kProceduralKitInputKindEnum && !input->enumValues.empty())
    {
        // Only the items are valid; anything else becomes the first item.
        const float truncated = std::trunc(stored.scalar[0]);
        // With items 1 and 4, a value of 4.6 is compared as 4 and accepted, while 3 matches no
        // item and becomes 1.
        bool found = false;
        for (const ProceduralKitEnumItem& item : input->enumValues)
            found = found || (float)item.value == truncated;
        if (!found)
            stored.scalar[0] = (float)input->enumValues[0].value;
    }
    else
    {
        // Integers are rounded first and clamped after, against limits cut to whole numbers: with
        // a maximum of 7.9, an input of 7.6 rounds to 8 and is clamped to 7. Without the clamp
        // flag the limits are ignored.
        const bool clamp = (input->flags & kProceduralKitInputClamp) != 0;
        const float minimum = integer ? std::trunc(input->minimum) : input->minimum;
        const float maximum = integer ? std::trunc(input->maximum) : input->maximum;
        for (int k = 0; k < count; ++k)
        {
            float x = stored.scalar[k];
            if (integer)
                x = std::trunc(x + 0.5f);
            if (clamp)
            {
                if (x < minimum)
                    x = minimum;
                else if (x > maximum)
                    x = maximum;
            }
            stored.scalar[k] = x;
        }
    }
    // A texture counts as modified even if it is the same one, while scalars count only when the
    // bytes of the components in use differ, so setting an equal number leaves the flags alone.
    bool modified = false;
    if (input->type == kProceduralKitInputKindTexture)
    {
        input->value.texture = stored.texture;
        modified = true;
        // The kit reads an image input's pixels through its slot.
        if (input->internalType == kProceduralKitInputImage)
        {
            size_t k = 0;
            for (const ProceduralKitInput& other : m_Inputs)
            {
                if (&other == input)
                    break;
                k += other.internalType == kProceduralKitInputImage ? 1 : 0;
            }
            if (k < m_ImageInputs.size())
                m_ImageInputs[k].texture = stored.texture;
        }
    }
    else if (count > 0 && memcmp(input->value.scalar, stored.scalar, (size_t)count * 4) != 0)
    {
        memcpy(input->value.scalar, stored.scalar, (size_t)count * 4);
        modified = true;
    }
    if (modified)
    {
        input->flags |= kProceduralKitInputModified;
        // Behaviours 4 and 5 work with the output cache; the mark says that the outputs kept there
        // no longer fit the inputs.
        if (m_LoadingBehavior == 4 || m_LoadingBehavior == 5)
            SetFlag(kProceduralKitCacheStale);
    }
    if (HasFlag(kProceduralKitFixedSizeAndSeed) && IsSizeOrSeed(name))
    {
        // From now on both values are pushed as ordinary inputs, which takes
        // a link of this material alone. The worker does it between jobs,
        // under the linking mutex, so that no link batch or computation is
        // using the handle it lets go of.
        ClearFlag(kProceduralKitFixedSizeAndSeed);
        if (ProceduralKitSystem* system = GetProceduralKitSystem())
            system->QueueRelink(this);
        else
            ReleaseKitHandle();
    }
}

// Hands a change to the scheduler, or applies it directly when there is none. Four components are
// passed whatever the type; SetInputValue uses as many as the type has. The input mutex stays
// held, so the scheduler's list mutexes are taken inside it.
void ProceduralMaterial::QueueInputVector(const std::string& name, float x0, float x1, float x2, float x3)
{
    ScopedMutexLock lock(GetInputMutex());
    if (FindInput(name) == nullptr)
        return;
    ProceduralKitValue value;
    value.scalar[0] = x0;
    value.scalar[1] = x1;
    value.scalar[2] = x2;
    value.scalar[3] = x3;
    if (ProceduralKitSystem* system = GetProceduralKitSystem())
        system->QueueInputChange(this, name, value);
    else
        SetInputValue(name, value);
}

// The rate is in milliseconds; below 1 the animation stands still. With a rate of 42 and a last
// update at 1.0 s, the next comes once the time is beyond 1.042 s. A time that went backwards
// updates at once, since a restarted clock would otherwise have to catch up first.
void ProceduralMaterial::UpdateAnimation(float time)
{
    if (m_AnimationUpdateRate < 1)
        return;
    if (time < m_LastAnimationTime || time > m_LastAnimationTime + (float)m_AnimationUpdateRate / 1000.0f)
    {
        m_LastAnimationTime = time;
        // The value goes first: for a linked, idle material it lands in a pending job, which
        // RebuildTextures then moves to the queue. The other way round, the worker could take the
        // job before the new time reached it.
        QueueInputVector("$time", time, 0, 0, 0);
        RebuildTextures();
    }
}

// Runs on the worker for the job in the current slot. True sends the job on to Update, even
// without outputs, as for a broken material; false makes ProcessNextJob delete it. Input and
// output passes alternate because the outputs to push depend on the inputs that changed.
bool ProceduralMaterial::StartComputation()
{
    if (HasFlag(kProceduralKitBroken))
        return true;
    ProceduralKitSystem* system = GetProceduralKitSystem();
    ProceduralKitHandle* handle = GetKitHandle();
    // A relink let go of the handle after this job was queued: the relink
    // queues the computation again.
    if (system == nullptr || handle == nullptr)
        return false;
    std::set<uint32_t> cached;
    if (LoadOutputsFromCache(this, cached))
        return true;
    system->ApplyBudgetForCurrentJob();
    bool changed = false;
    std::set<uint32_t> outputs;
    ApplyInputs(changed, 0, outputs);
    if (HasFlag(kProceduralKitReadable))
    {
        for (ProceduralTexture* texture : m_Outputs)
        {
            if (texture != nullptr)
                outputs.insert(texture->GetPackageUID());
        }
    }
    ApplyOutputs(changed, 0, outputs, cached);
    ApplyInputs(changed, 1, outputs);
    ApplyOutputs(changed, 1, outputs, cached);
    if (!HasFlag(kProceduralKitReadable) && !changed)
    {
        proceduralKitHandleFlush(handle);
        return false;
    }
    if (proceduralKitHandleStart(handle, 0) != 0)
        ErrorStringObject("Failed to start procedural kit computation", GetInstanceID());
    proceduralKitHandleFlush(handle);
    // The output callback has filled the job's records by now, so saving has to come after the
    // start.
    if (ProceduralKitOutputs* jobOutputs = system->GetCurrentJobOutputs())
        SaveOutputsToCache(this, *jobOutputs, cached);
    return true;
}

// Pass 0 pushes modified and reapplied values and gathers the UIDs of the textures they alter.
// Pass 1 sends hints, sets changed and clears the two flags, which have to last through pass 0 for
// that reason.
void ProceduralMaterial::ApplyInputs(bool& changed, int pass, std::set<uint32_t>& outputs)
{
    ProceduralKitHandle* handle = GetKitHandle();
    // The main thread sets values and flags under the same mutex.
    ScopedMutexLock lock(GetInputMutex());
    size_t k = 0;
    const bool fixed = HasFlag(kProceduralKitFixedSizeAndSeed);
    for (ProceduralKitInput& input : m_Inputs)
    {
        // The slot number is taken before the counter moves, and the counter moves before the
        // skips below, so a skipped input does not shift later slots.
        const size_t slot = k;
        if (input.internalType == kProceduralKitInputImage)
            ++k;
        if (fixed && IsSizeOrSeed(input.name))
            continue;
        if (pass == 1)
        {
            if ((input.flags & (kProceduralKitInputModified | kProceduralKitInputHintPending)) != 0)
            {
                if ((input.flags & kProceduralKitInputNoHint) == 0 &&
                    proceduralKitHandlePushSetInput(handle, kProceduralKitInputHint, input.internalIndex,
                                                    (unsigned)input.internalType, nullptr) != 0)
                    ErrorStringObject("Failed to apply procedural kit input as hint", GetInstanceID());
                changed = true;
                input.flags &= ~kProceduralKitInputModified;
            }
            if ((input.flags & kProceduralKitInputReapply) != 0)
            {
                changed = true;
                input.flags &= ~kProceduralKitInputReapply;
            }
            continue;
        }
        if ((input.flags & (kProceduralKitInputModified | kProceduralKitInputReapply)) == 0)
            continue;
        // Starts as OK so that the branches that report their own error do not add the general
        // one.
        unsigned result = kProceduralKitOK;
        const int type = input.internalType;
        if (type >= 0 && type <= 3)
            result =
                proceduralKitHandlePushSetInput(handle, 0, input.internalIndex, (unsigned)type, input.value.scalar);
        else if (IsProceduralKitIntegerInput(type))
        {
            int values[4];
            for (int c = 0; c < 4; ++c)
            {
                // Stored data may hold anything: keep the conversion defined.
                const float x = input.value.scalar[c];
                // Converting NaN or an out-of-range float to int is undefined. 2147483520 is the
                // largest float below 2^31, so 3e9 becomes INT32_MAX, -5e9 becomes INT32_MIN and
                // NaN becomes 0.
                values[c] = std::isnan(x)         ? 0
                            : x >= 2147483520.0f  ? INT32_MAX
                            : x <= -2147483648.0f ? INT32_MIN
                                                  : (int)x;
            }
            result = proceduralKitHandlePushSetInput(handle, 0, input.internalIndex, (unsigned)type, values);
        }
        else if (type == kProceduralKitInputImage)
        {
            if (slot < m_ImageInputs.size())
                result = proceduralKitHandlePushSetInput(handle, 0, input.internalIndex, kProceduralKitInputImage,
                                                         m_ImageInputs[slot].record);
            else
                ErrorStringObject("failed to apply procedural kit input image", GetInstanceID());
        }
        else
            ErrorStringObject("unsupported procedural kit input type", GetInstanceID());
        if (result != kProceduralKitOK)
            ErrorStringObject("Failed to apply procedural kit input", GetInstanceID());
        outputs.insert(input.alteredTexturesUID.begin(), input.alteredTexturesUID.end());
    }
}

// Pushes the wanted outputs and rebuilds the map in which OnOutputComputed looks up results. The
// sets outputs and cached hold package UIDs, while the kit and the map use output UIDs, so the two
// must not be mixed. Pass 0 also adds textures that have no data yet.
void ProceduralMaterial::ApplyOutputs(bool& changed, int pass, std::set<uint32_t>& outputs,
                                      const std::set<uint32_t>& cached)
{
    ProceduralKitSystem* system = GetProceduralKitSystem();
    if (system == nullptr)
        return;
    if (pass == 0)
    {
        for (ProceduralTexture* texture : m_Outputs)
        {
            if (texture != nullptr && texture->GetDataWidth() == 0)
            {
                outputs.insert(texture->GetPackageUID());
                changed = true;
            }
        }
    }
    std::map<uint32_t, ProceduralTexture*>& map = system->GetOutputMap();
    map.clear();
    std::vector<unsigned> list;
    for (ProceduralTexture* texture : m_Outputs)
    {
        if (texture == nullptr)
            continue;
        const uint32_t uid = texture->GetPackageUID();
        if (outputs.count(uid) != 0 && cached.count(uid) == 0)
        {
            map[texture->GetOutputUID()] = texture;
            list.push_back(texture->GetOutputUID());
        }
    }
    if (list.empty())
    {
        // With nothing left to compute, changed is cleared even if inputs did change, which lets
        // StartComputation skip the start. After pass 0 the emptied set also leaves pass 1 without
        // outputs.
        outputs.clear();
        changed = false;
        return;
    }
    if (proceduralKitHandlePushOutputs(GetKitHandle(), pass == 0 ? kProceduralKitOutputsSynchronous : 0x802u,
                                       list.data(), (unsigned)list.size(), nullptr) != 0)
        ErrorStringObject("Failed to apply procedural kit texture outputs", GetInstanceID());
}

// Answers the kit's request for an image input: finds the slot, renews its buffers when size or
// format changed, fills them from the texture and writes the finished record back into the
// request. If the input, size or format is refused, the request is left untouched.
void ProceduralMaterial::ApplyTextureInput(uint32_t inputIndex, ProceduralKitTextureInput* request)
{
    if (request == nullptr)
        return;
    size_t k = 0;
    bool found = false;
    std::string inputName;
    int textureID = 0;
    {
        ScopedMutexLock lock(GetInputMutex());
        for (const ProceduralKitInput& input : m_Inputs)
        {
            if (input.internalIndex == inputIndex)
            {
                found = true;
                inputName = input.name;
                break;
            }
            if (input.internalType == kProceduralKitInputImage)
                ++k;
        }
        if (found && k < m_ImageInputs.size())
            textureID = m_ImageInputs[k].texture.GetInstanceID();
    }
    // Sizes the kit could never ask for are refused, not allocated.
    if (!found || k >= m_ImageInputs.size() || request->requestedWidth < 1 ||
        request->requestedWidth > kProceduralKitMaxImageInputSide || request->requestedHeight < 1 ||
        request->requestedHeight > kProceduralKitMaxImageInputSide)
    {
        ErrorStringObject("Failed to push procedural kit texture input", GetInstanceID());
        return;
    }
    const ImageInputFormat* format = FindImageInputFormat(request->requestedFormat);
    if (format == nullptr)
    {
        ErrorString(
            Format("Failed to push procedural kit texture input : unsupported format %d for input %s of material %s",
                   (int)request->requestedFormat, inputName.c_str(), GetName()));
        return;
    }
    ProceduralKitImageInputSlot& slot = m_ImageInputs[k];
    ProceduralKitTextureInput& record = *slot.record;
    const int width = request->requestedWidth, height = request->requestedHeight;
    const bool wide = format->bytesPerPixel > 4 || format->format == kProceduralKitImageL16;
    // Buffers are reused when size and format equal those of the last request. After
    // FreeHeldImageInputs slot.image is null, and that must force a rebuild: in the 8-bit formats
    // record.buffer pointed into the freed image.
    if (record.requestedWidth != width || record.requestedHeight != height ||
        record.requestedFormat != request->requestedFormat || slot.image == nullptr ||
        slot.image->GetFormat() != format->copyFormat)
    {
        memcpy(&record, request, sizeof(record));
        record.width = (uint16_t)width;
        record.height = (uint16_t)height;
        record.pixelFormat = request->requestedFormat;
        record.zero = 0;
        record.mipmapCount = request->requestedMipmaps;
        if (slot.image == nullptr)
            slot.image = VANTU_NEW(ImageBuffer, kMemProceduralKit);
        slot.image->Reformat(width, height, format->copyFormat);
        VANTU_FREE(kMemProceduralKit, slot.buffer16);
        slot.buffer16 = nullptr;
        if (wide)
        {
            slot.buffer16 =
                AllocateWithLabel((size_t)format->bytesPerPixel * (size_t)width * (size_t)height, 16, kMemProceduralKit,
                                  kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
            record.buffer = slot.buffer16;
            if (slot.buffer16 == nullptr)
            {
                ErrorString("Could not allocate memory for textureInput.buffer (ApplyTextureInput)");
                *request = record;
                return;
            }
        }
        else
            record.buffer = slot.image->GetImageData();
    }
    ImageBuffer& image = *slot.image;

    // The texture may go away on the main thread: it stays alive while the
    // object-table lock is held.
    LockObjectTable();
    Object* object = Object::IDToPointer(textureID);
    Texture2D* texture = object != nullptr && object->IsDerivedFromClassID(ClassID(Texture2D))
                             ? static_cast<Texture2D*>(object)
                             : nullptr;
    // No texture gives zeroed pixels; a texture whose pixels cannot be extracted gives opaque red
    // and an error.
    if (texture == nullptr)
        ClearImage(image, 0, 0, 0, 0);
    else if (texture->ExtractImage(image, 0))
        image.FlipImageY();
    else
    {
        ErrorStringObject("Incorrect ProceduralMaterial input", GetInstanceID());
        if (texture->GetTextureData() != nullptr)
            ErrorStringObject(
                "ProceduralMaterial: Texture input is compressed in undecompressable format, you should "
                "switch it to RAW, then reimport the material",
                texture->GetInstanceID());
        else
            ErrorStringObject("ProceduralMaterial: Unexpected error (Texture input is not in RAM), try a reimport",
                              texture->GetInstanceID());
        ClearImage(image, 1, 0, 0, 1);
    }
    UnlockObjectTable();

    if (wide)
    {
        uint16_t* out = (uint16_t*)slot.buffer16;
        const int components = format->copyFormat == kTexFormatRGBA32 ? 4 : 3;
        for (int y = 0; y < height; ++y)
        {
            const uint8_t* row = image.GetRowPtr(y);
            for (int x = 0; x < width; ++x, row += components)
            {
                // L16 averages the channels and scales by 256: 30, 60 and 90 give 180 * 256 / 3 =
                // 15360. The colour formats multiply by 257 instead, which maps 255 to exactly
                // 65535.
                if (format->format == kProceduralKitImageL16)
                    *out++ = (uint16_t)((row[0] + row[1] + row[2]) * 256 / 3);
                else
                {
                    for (int c = 0; c < components; ++c)
                        *out++ = (uint16_t)(row[c] * 257);
                }
            }
        }
    }
    // The kit reads the answer from the record it handed over; the slot keeps
    // its own copy to tell whether the next request needs a new image.
    *request = record;
    if (ProceduralKitSystem* system = GetProceduralKitSystem())
        system->HoldImageInputs(GetKitHandle(), this);
}

// ReleaseHeldImageInputs calls this with the object table locked. Only the image copies go; the
// records stay, as ApplyInputs pushes their addresses to the kit.
void ProceduralMaterial::FreeHeldImageInputs()
{
    for (ProceduralKitImageInputSlot& slot : m_ImageInputs)
    {
        VANTU_DELETE(slot.image, kMemProceduralKit);
        slot.image = nullptr;
    }
}

// Outputs shared with a clone's source are replaced by copies first, or the computation would
// overwrite the source's textures. At runtime, behaviour 3 keeps its baked outputs and queues
// nothing.
void ProceduralMaterial::RebuildTextures()
{
    if (HasFlag(kProceduralKitOutputsShared))
        UnshareOutputs();
    if (IsRuntimePlaying() && m_LoadingBehavior == 3)
        return;
    if (ProceduralKitSystem* system = GetProceduralKitSystem())
        system->QueueComputation(this);
}

// Gives the material its own copies of the textures. Inputs are marked for reapplying so that the
// next computation covers the outputs they affect, and ResolveReferences must run again because
// m_Outputs still points to the shared textures.
void ProceduralMaterial::UnshareOutputs()
{
    ClearFlag(kProceduralKitOutputsShared);
    if (IsRuntimePlaying() && m_LoadingBehavior == 3)
        return;
    for (PPtr<ProceduralTexture>& reference : m_Textures)
    {
        ProceduralTexture* shared = reference;
        ProceduralTexture* copy = shared != nullptr ? ProceduralTexture::Clone(*shared, this) : nullptr;
        reference = copy;
    }
    {
        ScopedMutexLock lock(GetInputMutex());
        for (ProceduralKitInput& input : m_Inputs)
            input.flags |= kProceduralKitInputReapply;
    }
    ResolveReferences();
    if (m_LoadingBehavior == 0 || m_LoadingBehavior == 5)
        SetFlag(kProceduralKitForceGeneration);
}

// Ids are collected, not pointers, because waiting can run updates and an object may be gone when
// its turn comes. The first wait lets the load batch finish before its textures are unloaded; the
// last lets new results of that batch arrive before the return.
void ProceduralMaterial::ReloadAll(bool unload, bool reload)
{
    std::vector<int> ids;
    if (Object::FindAllDerivedObjectIDs(ClassID(ProceduralMaterial), &ids, true) == 0)
        return;
    ProceduralKitSystem* system = GetProceduralKitSystem();
    if (system != nullptr)
        system->WaitForLoadBatch();
    for (int id : ids)
    {
        Object* object = Object::IDToPointer(id);
        if (object == nullptr || !object->IsDerivedFromClassID(ClassID(ProceduralMaterial)))
            continue;
        ProceduralMaterial* material = static_cast<ProceduralMaterial*>(object);
        // One texture that is neither baked nor computed cancels the reload of this material,
        // though its other textures are still unloaded.
        bool again = reload;
        if (unload)
        {
            for (const PPtr<ProceduralTexture>& reference : material->m_Textures)
            {
                ProceduralTexture* texture = reference;
                if (texture == nullptr)
                    continue;
                const int state = texture->GetContentState();
                if (state == kProceduralContentBaked || state == kProceduralContentComputed)
                {
                    texture->ResetUploadState();
                    texture->UnloadFromGfxDevice(false);
                }
                else
                    again = false;
            }
        }
        if (!again)
            continue;
        if (material->m_LoadingBehavior == 3)
        {
            for (const PPtr<ProceduralTexture>& reference : material->m_Textures)
            {
                if (ProceduralTexture* texture = reference)
                    texture->UploadToGfxDevice();
            }
        }
        else
            material->RebuildTextures();
    }
    if (system != nullptr)
        system->WaitForLoadBatch();
}

// Levels 0 to 2 double from 0x4000000 to 0x10000000. Levels outside 0 to 3 give 1, among them 4,
// the idle level a material starts with.
uint64_t GetProceduralKitCacheBudget(int level)
{
    switch (level)
    {
        case 0:
            return 0x4000000;
        case 1:
            return 0x8000000;
        case 2:
            return 0x10000000;
        case 3:
            return 0;
        default:
            return 1;
    }
}

int GetProceduralKitOutputTextureFormat(int formatSetting)
{
    if (formatSetting == 0)
        return kTexFormatPVRTC_RGBA4;
    if (formatSetting == 2)
        return kTexFormatPVRTC_RGB4;
    return kTexFormatRGBA32;
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(ProceduralMaterial)
VANTU_INSTANTIATE_TRANSFER(ProceduralMaterial)

VANTU_IMPLEMENT_OBJECT_CLASS(ProceduralMaterial, "ProceduralMaterial")

VANTU_CORE_CLASS_REGISTRATION(ProceduralMaterial)
{
    RegisterClassCallbacks(ClassID(ProceduralMaterial), &ProceduralMaterial::RegisterClassRecord, nullptr, nullptr,
                           nullptr);
}
