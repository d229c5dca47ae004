#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Platform/GIKit/GIKit.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GI/GICubeMapTextures.h"
#include "Runtime/GI/GISceneManager.h"
#include "Runtime/GI/GISystemDataStore.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Startup/IGIRuntime.h"
#include "Runtime/Utilities/Hash128.h"

class GIUpdateManager;
class GISceneMapping;
class Light;
class LightmapSettings;
class Renderer;
class Texture2D;

// The textures of one system atlas, shared by every system placed in it.
struct SystemAtlasTextures
{
    // Instance ids: output 0, output 1, directionality; 0 when not made.
    int32_t texture[3] = {0, 0, 0};
    // The CPU pixels changed since the last upload.
    uint8_t dirty[3] = {0, 0, 0};
    // Bound system outputs; the kit's workers release theirs too.
    std::atomic<int32_t> referenceCount{0};
};
static_assert(sizeof(SystemAtlasTextures) == 20, "an atlas record is 20 bytes");

// Live kit objects as {data hash -> GUID (and id)}, with the hash set whose
// content hash makes an unchanged frame one comparison.
struct GILiveEntry
{
    GIKit::Guid guid;
    int32_t id = 0;
};
class GILiveSet
{
public:
    void Insert(const Hash128& hash, const GILiveEntry& entry);
    void Remove(const Hash128& hash);
    void Clear();
    const GISortedHashSet& Keys() const { return m_Keys; }
    const GILiveEntry* Find(const Hash128& hash) const;
    size_t Size() const { return m_Entries.size(); }

private:
    GISortedHashSet m_Keys;
    std::map<Hash128, GILiveEntry, bool (*)(const Hash128&, const Hash128&)> m_Entries{&Hash128LessForMap};
    static bool Hash128LessForMap(const Hash128& a, const Hash128& b);
};

// A kit GUID and the GI hash it equals: the same 16 bytes.
GIKit::Guid GuidFromHash(const Hash128& hash);
Hash128 HashFromGuid(const GIKit::Guid& guid);
// The 32 lower-case hex digits of the hash's bytes in order.
std::string GIHashToHex(const Hash128& hash);

// The engine's one real-time GI runtime: which precomputed objects are live
// in the kit, their inputs, and the kit's output as atlas textures and light
// probe coefficients. Main thread only; the kit's work runs on its workers.
class GIRuntimeManager final : public GISceneManagerClient, public IGIRuntime
{
public:
    GIRuntimeManager();
    ~GIRuntimeManager() override;
    GIRuntimeManager(const GIRuntimeManager&) = delete;
    GIRuntimeManager& operator=(const GIRuntimeManager&) = delete;

    // ---- the registry's client operations
    int32_t GetPriority() override { return 3; }
    int32_t GetUpdatePhases() override;
    void LoadSceneData(const std::string& scenePath) override;
    void UpdateLights(const GILightChanges& changes, int32_t selectedLightCount) override;
    void UpdateEnvironment(const Hash128& hash) override;
    int32_t GetLightSelectionMask() override;
    void Update() override;
    void Reset() override;
    void ReleaseInputBuffers() override;
    Hash128 GetEnvironmentHash() override;
    bool IsActive() override { return true; }

    // ---- IGIRuntime
    void UpdateRendererEmission(Renderer& renderer, const ColorRGBAf& emission) override;
    bool QueueSystemInputRefresh(int32_t rendererInstanceID) override;
    // False when the renderer is not in the GI scene mapping or the kit
    // refuses the change.
    bool ApplyRendererEmission(Renderer& renderer, const ColorRGBAf& emission);

    // ---- update manager
    GIUpdateManager* GetUpdateManager();
    bool RecreateUpdateManager();
    int CalculateWorkerThreadCount(int coreCount) const;
    bool ApplyWorkerProperties(bool force);
    const GIKit::UpdateManagerWorkerProperties& GetWorkerProperties() const { return m_WorkerProperties; }
    int GetWorkerThreadCount() const { return m_WorkerThreadCount; }
    void SetProcessorCount(int count) { m_ProcessorCount = count; }
    GIUpdateManager* PeekUpdateManager() const { return m_UpdateManager; }

    // ---- repair
    bool RepairSystemState();
    bool RepairProbeSetState();
    bool UpdateCubeMaps();
    bool AddProbeSet(const Hash128& hash, const GIKit::ProbeSetCore& core);
    void ResizeProbeOutput(int probeCount);

    // ---- inputs
    bool RefreshSystemInput(const GIKit::Guid& system);
    bool RefreshAllSystemInputs();
    bool RenderSystemInput(const GIKit::Guid& system, bool withEmission, int emissionSelection);
    // Fills the environment buffer (6 faces of resolution^2 rgba floats).
    bool CaptureEnvironment(int resolution, float* buffer);
    // The kit light record of a light; false when the light does not reach
    // the kit (its type or a bounce intensity of 0).
    static bool BuildKitLight(const Light& light, GIKit::InputLight& out);
    static const GIKit::FalloffTable& GetFalloffTable();

    // ---- atlases
    // Where output outputType of the system goes inside its atlas texture
    // and the atlas record, or null (no reference taken) when the system's
    // rectangle does not fit its atlas or the mapping does not know it.
    uint8_t* BindSystemOutput(const GIKit::Guid& system, int outputType, SystemAtlasTextures*& atlas);
    int GetAtlasRowBytes(const GIKit::Guid& system) const;
    void MarkAtlasTextureDirty(const GIKit::Guid& system, int outputType);
    Texture2D* GetAtlasTexture(const Hash128& inputSystemHash, int index) const;
    void DestroyAtlasRecord(SystemAtlasTextures* record);
    void PublishAtlasTextures();
    // Uploads every dirty atlas texture; true when any was uploaded.
    bool UploadDirtyAtlasTextures();
    size_t GetAtlasRecordCount() const { return m_AtlasList.size(); }
    const SystemAtlasTextures* FindAtlasRecord(const Hash128& atlasHash) const;

    // ---- debug textures
    Hash128 GetGIDebugTextureKey(const Hash128& systemHash, int kind) const;
    Texture2D* CreateGIDebugTexture(const Hash128& systemHash, int kind);
    // The size of the debug texture of a kind; false when it has none.
    bool GetGIDebugTextureSize(const Hash128& systemHash, int kind, int& width, int& height);

    // ---- state the tests and the debug view read
    GISystemDataStore& GetDataStore() { return m_DataStore; }
    int32_t GetInputSubmitCount() const { return m_InputSubmitCount; }
    int32_t GetTextureUploadCount() const { return m_TextureUploadCount; }
    uint64_t GetUpdateCount() const { return m_UpdateCount; }
    const GIKit::Guid& GetEnvironmentId() const { return m_EnvironmentId; }
    const dynamic_array<float>& GetProbeOutput() const { return m_ProbeOutput; }
    const GILiveSet& GetLiveSystems() const { return m_LiveSystems; }
    const GILiveSet& GetLiveProbeSets() const { return m_LiveProbeSets; }
    const GILiveSet& GetLiveCubeMaps() const { return m_LiveCubeMaps; }
    bool HasSystemInKit(const GIKit::Guid& guid) const { return m_SystemsInKit.count(guid) != 0; }
    bool HasProbeSetInKit(const GIKit::Guid& guid) const { return m_ProbeSetsInKit.count(guid) != 0; }
    bool HasCubeMapInKit(const GIKit::Guid& guid) const { return m_CubeMapsInKit.count(guid) != 0; }
    size_t GetPendingInputSubmitCount() const { return m_PendingInputSubmit.size(); }
    VantuGPUTextureAllocator& GetTextureAllocator() { return m_TextureAllocator; }
    int32_t GetCubeTextureOfCubeMap(const Hash128& hash) const;

private:
    struct CubeMapPlacement
    {
        int32_t cubeTexture = 0;
        float rows[4][4] = {};
    };

    void ClearKitState();
    void HandInputToKit(const Hash128& systemGuidHash);
    void SetAllUpdateCounters();
    void ResetWorkerProperties();
    void DestroyAllAtlasRecords();
    // An addition failure is logged once per object and text until the
    // object is added or the scene's data is reloaded.
    void LogAddFailureOnce(const Hash128& object, const char* text);
    void ForgetAddFailures(const Hash128& object);
    void AttachProbeOutput();
    void DetachProbeOutput();
    SystemAtlasTextures* FindOrCreateAtlasRecord(const Hash128& atlasHash);

    dynamic_array<Hash128> m_PendingInputRefresh;
    dynamic_array<Hash128> m_PendingInputSubmit;
    int32_t m_InputSubmitCount = 0;
    int32_t m_TextureUploadCount = 0;
    GISystemDataStore m_DataStore;
    int32_t m_WorkerThreadCount = 1;
    GIUpdateManager* m_UpdateManager = nullptr;
    GIKit::UpdateManagerWorkerProperties m_WorkerProperties;
    VantuGPUTextureAllocator m_TextureAllocator;
    std::map<GIKit::Guid, Hash128> m_DataHashByGuid;
    std::map<GIKit::Guid, GIKit::BaseSystem*> m_SystemsInKit;
    dynamic_array<SystemAtlasTextures*> m_AtlasList;
    std::map<Hash128, SystemAtlasTextures*, bool (*)(const Hash128&, const Hash128&)> m_AtlasByHash;
    std::map<GIKit::Guid, GIKit::BaseProbeSet*> m_ProbeSetsInKit;
    dynamic_array<float> m_ProbeOutput;
    RealtimeProbeBlock m_ProbeBlock;
    // By instance id: the probes may be gone with their scene.
    int32_t m_AttachedProbesID = 0;
    std::map<GIKit::Guid, GIKit::BaseCubeMap*> m_CubeMapsInKit;
    std::map<int32_t, Hash128> m_CubeMapHashById;
    std::map<Hash128, CubeMapPlacement, bool (*)(const Hash128&, const Hash128&)> m_CubeMapPlacement;
    GILiveSet m_LiveSystems;
    GILiveSet m_LiveProbeSets;
    GILiveSet m_LiveCubeMaps;
    int32_t m_EnvironmentResolution = 8;
    float* m_EnvironmentBuffer = nullptr;
    int32_t m_EnvironmentBufferBytes = 0;
    GIKit::Guid m_EnvironmentId;
    uint64_t m_UpdateCount = 0;
    int32_t m_ProcessorCount = 1;
    std::set<std::pair<Hash128, std::string>, bool (*)(const std::pair<Hash128, std::string>&,
                                                        const std::pair<Hash128, std::string>&)>
        m_LoggedAddFailures;
};

// The one manager, from the GI runtime's start to its end; null outside.
GIRuntimeManager* GetGIRuntimeManager();
bool HasGIRuntimeManager();
// What the engine's init and cleanup callbacks run: the client registry,
// the manager and its IGIRuntime entry, and their reverse. Tests that need
// a registry of their own take the runtime down and bring it back.
void CreateGIRuntime();
void DestroyGIRuntime();
