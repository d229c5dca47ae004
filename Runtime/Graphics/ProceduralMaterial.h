#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/Hash128.h"

class ProceduralTexture;
class SubstanceArchive;
class Mutex;
struct SubstanceHandle;
struct SubstanceTextureInput;

// State bits of a procedural material ("m_Flags").
enum ProceduralMaterialFlag : uint32_t
{
    kSubstanceAnimated = 0x4,
    kSubstanceOutputsShared = 0x8,
    kSubstanceFixedSizeAndSeed = 0x20,
    kSubstanceForceGeneration = 0x40,
    kSubstanceArchiveLinkedData = 0x80,
    kSubstanceBroken = 0x800,
    kSubstanceReadable = 0x1000,
    kSubstanceBudgetPending = 0x2000,
    kSubstanceRemoved = 0x4000,
    kSubstanceCacheWritten = 0x8000,
    kSubstanceCacheStale = 0x10000,
};

// Input state bits.
enum SubstanceInputFlag : uint32_t
{
    kSubstanceInputNoHint = 0x1,
    kSubstanceInputModified = 0x2,
    kSubstanceInputHintPending = 0x4,
    kSubstanceInputReapply = 0x8,
    kSubstanceInputClamp = 0x10,
};

struct SubstanceValue
{
    float scalar[4] = {};
    // Instance id of the texture of an image input.
    int texture = 0;
};

struct SubstanceInput
{
    std::string name;
    int type = 1;
    SubstanceValue value;
    int internalType = 0;
    uint32_t internalIndex = 0;
    uint32_t internalIdentifier = 0;
    // The UID after linking; not stored.
    uint32_t linkedIdentifier = 0;
    float minimum = -3.40282347e+38f;
    float maximum = 3.40282347e+38f;
    uint32_t flags = kSubstanceInputReapply;
    std::set<uint32_t> alteredTexturesUID;
};

// One linked batch's kit handle, shared by the materials linked in it. The
// record says itself whether it owns the linked data: a material's flags can
// change after linking (a re-read, a clone), so deciding by them would leak
// the data or free the archive's block.
struct SubstanceHandleRecord
{
    void* linkedData;
    SubstanceHandle* handle;
    int32_t refCount;
    bool ownsLinkedData;
};

// The material side the procedural-texture system and linking call into.
// Its stored form, input setting rules and clones come with the material
// classes; until then it keeps the fields the system reads in memory and
// does the least the system needs of each call.
class ProceduralMaterial : public Vantu::Material
{
    VANTU_DECLARE_OBJECT_CLASS(ProceduralMaterial, Vantu::Material, ProceduralMaterial)

public:
    ProceduralMaterial(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ProceduralMaterial() override;
    void CleanupBeforeDestroy() override;

    // Flags change on the main and the worker thread.
    bool HasFlag(uint32_t flag) const;
    void SetFlag(uint32_t flag);
    void ClearFlag(uint32_t flag);
    uint32_t GetFlags() const;

    // Stores a value by input name; an integer input keeps whole numbers.
    bool SetInputValue(const std::string& name, const SubstanceValue& value);
    // Worker thread: pushes changed inputs and the outputs to the kit handle
    // (or reads them from the output cache); whether outputs were produced.
    bool StartComputation();
    // Worker thread: routes the textures' run-time output UIDs to them.
    void ApplyOutputs();
    // Kit callback 9: the least form hands the kit a 1x1 red image, what an
    // unreadable image input gets.
    void ApplyTextureInput(unsigned inputIndex, SubstanceTextureInput* record);
    // Sets "$time" and asks for a computation every update-rate milliseconds.
    void UpdateAnimation(float time);
    void FreeHeldImageInputs() {}
    // Lets go of the kit handle; the last holder frees the record.
    void ReleaseKitHandle();

    SubstanceHandle* GetKitHandle() const;
    // Set by linking on the worker, read by queue requests on the main thread.
    SubstanceHandleRecord* GetHandleRecord() const;
    void SetHandleRecord(SubstanceHandleRecord* record);
    SubstanceArchive* GetPackage() const { return m_Package; }
    void SetPackage(SubstanceArchive* package) { m_Package = package; }
    const std::string& GetPrototypeName() const { return m_PrototypeName; }
    void SetPrototypeName(const std::string& name) { m_PrototypeName = name; }
    std::vector<ProceduralTexture*>& GetTextures() { return m_Textures; }
    std::vector<SubstanceInput>& GetInputs() { return m_Inputs; }
    SubstanceInput* FindInput(const std::string& name);
    const Hash128& GetHash() const { return m_Hash; }
    void SetHash(const Hash128& hash) { m_Hash = hash; }
    int GetLoadingBehavior() const { return m_LoadingBehavior; }
    void SetLoadingBehavior(int behavior) { m_LoadingBehavior = behavior; }
    int GetLoadBatch() const { return m_LoadBatch; }
    int GetActiveCacheLevel() const { return m_ActiveCacheLevel; }
    void SetActiveCacheLevel(int level) { m_ActiveCacheLevel = level; }
    int GetIdleCacheLevel() const { return m_IdleCacheLevel; }
    void SetIdleCacheLevel(int level) { m_IdleCacheLevel = level; }
    int GetAnimationUpdateRate() const { return m_AnimationUpdateRate; }
    void SetAnimationUpdateRate(int milliseconds) { m_AnimationUpdateRate = milliseconds; }

    // The one recursive mutex over every procedural material's inputs.
    static Mutex& GetInputMutex();

private:
    int m_ActiveCacheLevel;
    int m_IdleCacheLevel;
    SubstanceArchive* m_Package;
    SubstanceHandleRecord* volatile m_HandleRecord;
    std::string m_PrototypeName;
    std::vector<ProceduralTexture*> m_Textures;
    std::vector<SubstanceInput> m_Inputs;
    Hash128 m_Hash;
    int m_AnimationUpdateRate;
    float m_LastAnimationTime;
    volatile uint32_t m_Flags;
    int m_LoadingBehavior;
    int m_LoadBatch;
};

// Memory budget of a cache level: 64, 128 and 256 MiB, 0 (no limit) for
// level 3 and 1 byte for any other level.
uint64_t GetSubstanceCacheBudget(int level);
