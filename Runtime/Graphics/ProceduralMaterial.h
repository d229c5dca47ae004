#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/Hash128.h"

class ImageBuffer;
class ProceduralTexture;
class ProceduralKitArchive;
class Texture2D;
class Mutex;
struct ProceduralKitHandle;
struct ProceduralKitTextureInput;

// State bits of a procedural material ("m_Flags").
enum ProceduralMaterialFlag : uint32_t
{
    // Data written by older versions kept the loading behaviour here.
    kProceduralKitOldLoadingBehavior = 0x1,
    kProceduralKitAnimated = 0x4,
    kProceduralKitOutputsShared = 0x8,
    kProceduralKitFixedSizeAndSeed = 0x20,
    kProceduralKitForceGeneration = 0x40,
    kProceduralKitArchiveLinkedData = 0x80,
    kProceduralKitBroken = 0x800,
    kProceduralKitReadable = 0x1000,
    kProceduralKitBudgetPending = 0x2000,
    kProceduralKitRemoved = 0x4000,
    kProceduralKitCacheWritten = 0x8000,
    kProceduralKitCacheStale = 0x10000,
};

// Input state bits.
enum ProceduralKitInputFlag : uint32_t
{
    kProceduralKitInputNoHint = 0x1,
    kProceduralKitInputModified = 0x2,
    kProceduralKitInputHintPending = 0x4,
    kProceduralKitInputReapply = 0x8,
    kProceduralKitInputClamp = 0x10,
};

// Input kinds ("type").
enum
{
    kProceduralKitInputKindEnum = 7,
    kProceduralKitInputKindTexture = 8,
};

struct ProceduralKitValue
{
    float scalar[4] = {};
    PPtr<Texture2D> texture;

    static const char* GetTypeString() { return "ProceduralKitValue"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ProceduralKitEnumItem
{
    int32_t value = 0;
    std::string text;

    static const char* GetTypeString() { return "ProceduralKitEnumItem"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ProceduralKitInput
{
    std::string name;
    std::string label;
    std::string group;
    int32_t type = 1;
    ProceduralKitValue value;
    int32_t internalType = 0;
    uint32_t internalIndex = 0;
    uint32_t internalIdentifier = 0;
    // The UID after linking; not stored.
    uint32_t linkedIdentifier = 0;
    std::vector<std::string> componentLabels;
    float minimum = -3.40282347e+38f;
    float maximum = 3.40282347e+38f;
    float step = 0.0f;
    uint32_t flags = kProceduralKitInputReapply;
    std::set<uint32_t> alteredTexturesUID;
    std::vector<ProceduralKitEnumItem> enumValues;

    static const char* GetTypeString() { return "ProceduralKitInput"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Component count of a kit input type: 1 to 4 floats for 0 to 3, one
// integer for 4, 2 to 4 integers for 8 to 10; none for images and anything
// the kit does not support.
int GetProceduralKitInputComponentCount(int internalType);
bool IsProceduralKitIntegerInput(int internalType);

// One linked batch's kit handle, shared by the materials linked in it. The
// record says itself whether it owns the linked data: a material's flags can
// change after linking (a re-read, a clone), so deciding by them would leak
// the data or free the archive's block.
struct ProceduralKitHandleRecord
{
    void* linkedData;
    ProceduralKitHandle* handle;
    int32_t refCount;
    bool ownsLinkedData;
};

// What the material keeps per image input: the texture feeding it, the
// pixels handed to the kit for the current request, the request record and,
// for 16-bit formats, the widened pixels.
struct ProceduralKitImageInputSlot
{
    // Instance id of the input's texture (0: none); resolved under the
    // object-table lock where the worker reads it.
    PPtr<Texture2D> texture;
    ImageBuffer* image = nullptr;
    ProceduralKitTextureInput* record = nullptr;
    void* buffer16 = nullptr;
};

// A material whose textures the procedural-texture kit generates from a
// package. Inputs change on the main thread and are pushed to the kit on the
// procedural worker, both under the one input mutex.
class ProceduralMaterial : public Vantu::Material
{
    VANTU_DECLARE_OBJECT_CLASS(ProceduralMaterial, Vantu::Material, ProceduralMaterial)

public:
    ProceduralMaterial(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ProceduralMaterial() override;
    void CleanupBeforeDestroy() override;
    void OnAfterLoad(int mode) override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static ProceduralMaterial* CreateFromCode(int afterLoadMode, MemLabelIdentifier label);
    ProceduralMaterial* Clone();
    // A renderer's own copy of this material is a clone.
    Vantu::Material* CloneForInstance() override;
    void ResolveReferences();
    void FixAlphaSourceUIDs();
    // Lets go of the kit handle; the last holder frees the record.
    void ReleaseKitHandle();

    // Flags change on the main and the worker thread.
    bool HasFlag(uint32_t flag) const;
    void SetFlag(uint32_t flag);
    void ClearFlag(uint32_t flag);
    uint32_t GetFlags() const;

    void SetInputValue(const std::string& name, const ProceduralKitValue& value);
    void QueueInputVector(const std::string& name, float x0, float x1, float x2, float x3);
    void UpdateAnimation(float time);
    // Worker thread: pushes changed inputs and the wanted outputs to the kit
    // handle and starts it; true when outputs arrive in the job.
    bool StartComputation();
    void ApplyInputs(bool& changed, int pass, std::set<uint32_t>& outputs);
    void ApplyOutputs(bool& changed, int pass, std::set<uint32_t>& outputs, const std::set<uint32_t>& cached);
    // Kit request for the pixels of an image input.
    void ApplyTextureInput(uint32_t inputIndex, ProceduralKitTextureInput* request);
    void FreeHeldImageInputs();
    void RebuildTextures();
    void UnshareOutputs();
    static void ReloadAll(bool unload, bool reload);

    ProceduralKitHandle* GetKitHandle() const;
    // Set by linking on the worker, read by queue requests on the main thread.
    ProceduralKitHandleRecord* GetHandleRecord() const;
    void SetHandleRecord(ProceduralKitHandleRecord* record);
    ProceduralKitArchive* GetPackage() const { return m_Package; }
    void SetPackage(ProceduralKitArchive* package);
    const std::string& GetPrototypeName() const { return m_PrototypeName; }
    void SetPrototypeName(const std::string& name) { m_PrototypeName = name; }
    // The resolved outputs, in stored order; an entry whose texture is gone is null.
    std::vector<ProceduralTexture*>& GetTextures() { return m_Outputs; }
    const std::vector<PPtr<ProceduralTexture>>& GetTextureReferences() const { return m_Textures; }
    // Appends an output (code and tests that build materials in memory).
    void AddTexture(ProceduralTexture* texture);
    // A destroyed output leaves a null entry and a reference to nothing.
    void ForgetTexture(const ProceduralTexture* texture);
    std::vector<ProceduralKitInput>& GetInputs() { return m_Inputs; }
    ProceduralKitInput* FindInput(const std::string& name);
    std::vector<ProceduralKitImageInputSlot>& GetImageInputSlots() { return m_ImageInputs; }
    const Hash128& GetHash() const { return m_Hash; }
    void SetHash(const Hash128& hash) { m_Hash = hash; }
    int GetLoadingBehavior() const { return m_LoadingBehavior; }
    void SetLoadingBehavior(int behavior) { m_LoadingBehavior = behavior; }
    int GetLoadBatch() const { return m_LoadBatch; }
    int GetCacheLevel() const { return m_ActiveCacheLevel; }
    void SetCacheLevel(int level) { m_ActiveCacheLevel = level; }
    int GetActiveCacheLevel() const { return m_ActiveCacheLevel; }
    void SetActiveCacheLevel(int level) { m_ActiveCacheLevel = level; }
    int GetIdleCacheLevel() const { return m_IdleCacheLevel; }
    void SetIdleCacheLevel(int level) { m_IdleCacheLevel = level; }
    int GetAnimationUpdateRate() const { return m_AnimationUpdateRate; }
    void SetAnimationUpdateRate(int milliseconds) { m_AnimationUpdateRate = milliseconds; }
    float GetLastAnimationTime() const { return m_LastAnimationTime; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    void SetSize(int width, int height)
    {
        m_Width = width;
        m_Height = height;
    }
    bool GetGenerateMipmaps() const { return m_GenerateMipmaps; }
    void SetGenerateMipmaps(bool generate) { m_GenerateMipmaps = generate; }

    // The one recursive mutex over every procedural material's inputs.
    static Mutex& GetInputMutex();

private:
    template <class TransferFunction>
    void TransferFields(TransferFunction& transfer);
    void FreeImageInputSlots();

    int32_t m_ActiveCacheLevel;
    int32_t m_IdleCacheLevel;
    PPtr<ProceduralKitArchive> m_ProceduralKitPackage;
    ProceduralKitArchive* m_Package;
    ProceduralKitHandleRecord* volatile m_HandleRecord;
    std::string m_PrototypeName;
    int32_t m_Width;
    int32_t m_Height;
    bool m_GenerateMipmaps;
    std::vector<PPtr<ProceduralTexture>> m_Textures;
    std::vector<ProceduralTexture*> m_Outputs;
    std::vector<ProceduralKitInput> m_Inputs;
    Hash128 m_Hash;
    std::vector<ProceduralKitImageInputSlot> m_ImageInputs;
    int32_t m_AnimationUpdateRate;
    float m_LastAnimationTime;
    volatile uint32_t m_Flags;
    int32_t m_LoadingBehavior;
    int32_t m_LoadBatch;
};

// Memory budget of a cache level: 64, 128 and 256 MiB, 0 (no limit) for
// level 3 and 1 byte for any other level.
uint64_t GetProceduralKitCacheBudget(int level);

// Texture format of an output's "Format" setting: 0 PVRTC RGBA 4-bit, 2
// PVRTC RGB 4-bit, anything else RGBA32.
int GetProceduralKitOutputTextureFormat(int formatSetting);
