/*
 * Keeps the realtime GI kit in step with the loaded scene: the systems, probe sets and cube maps
 * in the data store are compared with the live sets, then added to the kit or removed from it.
 * Update repairs those sets, renders albedo and emission for queued systems, hands the buffers
 * over, runs the kit and uploads the atlas textures. Two hashes name a system: the data hash finds
 * its precomputed data, the input-system hash is its GUID in the kit, and m_DataHashByGuid leads
 * from the second to the first. Kit objects point into the probe output and the atlas records, so
 * they leave the kit before that memory goes.
 */
#include "Runtime/GI/GIRuntimeManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/GI/ChartMap.h"
#include "Runtime/GI/GIAtlasedSystem.h"
#include "Runtime/GI/GIDebugView.h"
#include "Runtime/GI/GIEnvironmentCapture.h"
#include "Runtime/GI/GIEnvironmentInputs.h"
#include "Runtime/GI/GIInputHashes.h"
#include "Runtime/GI/GIMetaPass.h"
#include "Runtime/GI/GIUpdateManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/System/SystemInfo.h"

namespace
{
// Set by CreateGIRuntime and cleared by DestroyGIRuntime; null outside that span, so callers of
// GetGIRuntimeManager have to check it.
GIRuntimeManager* s_GIRuntimeManager = nullptr;

bool HashLess(const Hash128& a, const Hash128& b)
{
    return Hash128Less(a, b);
}

// Orders by hash first and text second, so that all messages of one object lie side by side in the
// set. ForgetAddFailures depends on this to erase them as one run.
bool FailureLess(const std::pair<Hash128, std::string>& a, const std::pair<Hash128, std::string>& b)
{
    if (a.first != b.first)
        return Hash128Less(a.first, b.first);
    return a.second < b.second;
}

LightmapSettings* Settings()
{
    return GetLightmapSettingsIfExists();
}

// A scene without a settings object counts as switched off. The baked test below answers the same
// way, so with no settings both modes read as off.
bool RealtimeLightmapsOn()
{
    const LightmapSettings* settings = Settings();
    return settings != nullptr && settings->GetGISettings().m_EnableRealtimeLightmaps;
}

bool BakedLightmapsOn()
{
    const LightmapSettings* settings = Settings();
    return settings != nullptr && settings->GetGISettings().m_EnableBakedLightmaps;
}

const GISceneMapping* SceneMapping()
{
    const LightmapSettings* settings = Settings();
    return settings != nullptr ? &settings->GetGISceneMapping() : nullptr;
}

LightProbes* SceneLightProbes()
{
    const LightmapSettings* settings = Settings();
    return settings != nullptr ? settings->GetLightProbes() : nullptr;
}

float GammaToLinear(float x)
{
    if (x <= 0.04045f)
        return x / 12.92f;
    if (x < 1.0f)
        return std::pow((x + 0.055f) / 1.055f, 2.4f);
    return std::pow(x, 2.2f);
}

// The same 16 bytes; an object's GUID is its input-system hash.
const GIKit::Guid kEnvironmentIdAtStart = {0, 0, 8, 0};

// Textures are kept as instance ids, not pointers, so one destroyed elsewhere resolves to null
// here instead of dangling. Id 0 means no texture, and the cast also turns an id that belongs to
// another class into null.
Texture2D* ResolveTexture(int32_t instanceID)
{
    return instanceID != 0 ? dynamic_cast<Texture2D*>(Object::IDToPointer(instanceID)) : nullptr;
}

// Walks two ascending sequences: hashes only in wanted are additions,
// entries only in live removals.
void DiffSorted(const dynamic_array<Hash128>& live, const dynamic_array<Hash128>& wanted,
                std::vector<Hash128>& additions, std::vector<Hash128>& removals)
{
    // Both inputs must be sorted by Hash128Less, or equal hashes pass each other unseen. With live
    // {A, C} and wanted {B, C}: A is smaller than B and becomes a removal, B is smaller than C and
    // becomes an addition, and C matches, so both indices advance.
    size_t i = 0, j = 0;
    while (i < live.size() || j < wanted.size())
    {
        if (i == live.size())
            additions.push_back(wanted[j++]);
        else if (j == wanted.size())
            removals.push_back(live[i++]);
        else if (live[i] == wanted[j])
        {
            ++i;
            ++j;
        }
        else if (Hash128Less(wanted[j], live[i]))
            additions.push_back(wanted[j++]);
        else
            removals.push_back(live[i++]);
    }
}
}  // namespace

// ---------------------------------------------------------------- small helpers

GIKit::Guid GuidFromHash(const Hash128& hash)
{
    GIKit::Guid guid;
    std::memcpy(&guid, hash.bytes, 16);
    return guid;
}

Hash128 HashFromGuid(const GIKit::Guid& guid)
{
    Hash128 hash;
    std::memcpy(hash.bytes, &guid, 16);
    return hash;
}

std::string GIHashToHex(const Hash128& hash)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text(32, '0');
    for (int i = 0; i < 16; ++i)
    {
        // The high four bits come first, so a byte 0x3f prints as "3f" and the text follows the
        // byte order of the hash.
        text[size_t(2 * i)] = kDigits[hash.bytes[i] >> 4];
        text[size_t(2 * i + 1)] = kDigits[hash.bytes[i] & 15];
    }
    return text;
}

bool GILiveSet::Hash128LessForMap(const Hash128& a, const Hash128& b)
{
    return Hash128Less(a, b);
}

// Writes the key only for a new hash but overwrites the entry every time. m_Keys and m_Entries
// must hold the same hashes: the repair functions take hashes from the keys and dereference Find's
// result without a check.
void GILiveSet::Insert(const Hash128& hash, const GILiveEntry& entry)
{
    if (m_Entries.count(hash) == 0)
        m_Keys.Insert(hash);
    m_Entries[hash] = entry;
}

// An unknown hash is ignored; the key is removed only if an entry was, which keeps the two
// containers in step.
void GILiveSet::Remove(const Hash128& hash)
{
    if (m_Entries.erase(hash) != 0)
        m_Keys.Remove(hash);
}

void GILiveSet::Clear()
{
    m_Keys.Clear();
    m_Entries.clear();
}

// The pointer refers to the stored entry and is valid only until that entry is removed. Callers
// that go on using it after Remove take a copy first.
const GILiveEntry* GILiveSet::Find(const Hash128& hash) const
{
    auto it = m_Entries.find(hash);
    return it == m_Entries.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------- life

GIRuntimeManager::GIRuntimeManager()
    : m_PendingInputRefresh(kMemGI),
      m_PendingInputSubmit(kMemGI),
      m_AtlasList(kMemGI),
      m_AtlasByHash(&HashLess),
      m_ProbeOutput(kMemGI),
      m_CubeMapPlacement(&HashLess),
      m_EnvironmentId(kEnvironmentIdAtStart),
      m_LoggedAddFailures(&FailureLess)
{
    // At least one core is assumed, so the thread count calculation never starts from zero or a
    // negative number.
    m_ProcessorCount = std::max(1, int(GetProcessorCount()));
    ResetWorkerProperties();
    // Registration comes last because it hands out this object; by then the members are set up.
    // The update manager is not created here but on first use, by GetUpdateManager or Update.
    if (GISceneManager* registry = GetGISceneManager())
        registry->AddClient(this);
}

GIRuntimeManager::~GIRuntimeManager()
{
    // Unregistering comes first, so the registry no longer lists this client while its state is
    // taken apart.
    if (GISceneManager* registry = GetGISceneManager())
        registry->RemoveClient(this);
    if (m_UpdateManager != nullptr)
    {
        // Queued commands are flushed and deferred releases processed before the kit is let go.
        // The environment buffer and the atlas records follow later because the kit worked with
        // them.
        m_UpdateManager->FlushCommands();
        m_UpdateManager->ProcessDeferredReleases();
        m_UpdateManager->Release();
        m_UpdateManager = nullptr;
    }
    GIKit::Free(m_EnvironmentBuffer);
    m_EnvironmentBuffer = nullptr;
    // The scene's LightProbes were given the address of m_ProbeBlock, a member of this object, so
    // that link has to be cut before the object is gone.
    DetachProbeOutput();
    DestroyAllAtlasRecords();
}

// With realtime lightmaps off the answer is 0, which asks for no phase at all.
int32_t GIRuntimeManager::GetUpdatePhases()
{
    return RealtimeLightmapsOn() ? (kPhaseLights | kPhaseEnvironment | kPhasePreUpdate | kPhaseUpdate) : 0;
}

// Gives 7 whenever baked lightmaps are off, whatever the realtime setting is; with baked on it
// gives 4 if realtime is on too and 0 if not.
int32_t GIRuntimeManager::GetLightSelectionMask()
{
    if (!BakedLightmapsOn())
        return 7;
    return RealtimeLightmapsOn() ? 4 : 0;
}

Hash128 GIRuntimeManager::GetEnvironmentHash()
{
    const LightmapSettings* settings = Settings();
    const bool modeZero = settings != nullptr && settings->GetGISettings().m_EnvironmentLightingMode == 0;
    // The client's own hash is passed on when nothing is baked, or when realtime is on and the
    // lighting mode is 0. Any other combination yields the zero hash, which UpdateEnvironment
    // treats as a request to remove the environment from the kit.
    if ((modeZero && RealtimeLightmapsOn()) || !BakedLightmapsOn())
        return GISceneManagerClient::GetEnvironmentHash();
    return Hash128();
}

void GIRuntimeManager::ReleaseInputBuffers()
{
    m_DataStore.ReleaseInputBuffers();
}

// ---------------------------------------------------------------- update manager

int GIRuntimeManager::CalculateWorkerThreadCount(int coreCount) const
{
    // Turns the CPU usage percentage into a thread count, rounding down but never below one; 25
    // percent is used without settings. With 8 cores and 25 percent the result is 2; with 3 cores
    // it is 0.75, cut to 0 and raised to 1.
    const LightmapSettings* settings = Settings();
    const float usage = settings != nullptr ? float(settings->GetRuntimeCPUUsage()) : 25.0f;
    const float fraction = std::min(1.0f, std::max(0.0f, usage / 100.0f));
    int n = int(float(coreCount) * fraction);
    n = std::min(n, coreCount);
    return n > 1 ? n : 1;
}

GIUpdateManager* GIRuntimeManager::GetUpdateManager()
{
    // The member is returned even when recreation reports failure. It is null if the kit could not
    // be created, but a usable manager if only its worker properties were refused, so callers test
    // the pointer.
    if (m_UpdateManager == nullptr && !RecreateUpdateManager())
        return m_UpdateManager;
    return m_UpdateManager;
}

// Forgets what the kit holds without telling the kit. It is right only once the kit's objects are
// gone or removed, since the maps hold raw pointers to them. With the live sets empty, the next
// repair sees everything in the data store as an addition.
void GIRuntimeManager::ClearKitState()
{
    m_SystemsInKit.clear();
    m_ProbeSetsInKit.clear();
    m_CubeMapsInKit.clear();
    m_DataHashByGuid.clear();
    m_CubeMapHashById.clear();
    m_CubeMapPlacement.clear();
    m_LiveSystems.Clear();
    m_LiveProbeSets.Clear();
    m_LiveCubeMaps.Clear();
}

// Replaces the kit manager while the data store keeps its precomputed data. The old manager is
// drained before its release, and the bookkeeping is cleared because its pointers belonged to that
// manager. The repair calls that follow in Update fill the new one again.
bool GIRuntimeManager::RecreateUpdateManager()
{
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->FlushCommands();
        m_UpdateManager->ProcessDeferredReleases();
        m_UpdateManager->Release();
        m_UpdateManager = nullptr;
    }
    ClearKitState();
    GISceneManagerClient::Reset();
    m_WorkerThreadCount = CalculateWorkerThreadCount(m_ProcessorCount);
    m_UpdateManager = GIUpdateManager::Create(&m_TextureAllocator, m_WorkerThreadCount, this);
    if (m_UpdateManager == nullptr)
        return false;
    // Forced, because the cached properties may equal the current settings although this new
    // manager has not received them yet.
    return ApplyWorkerProperties(true);
}

void GIRuntimeManager::ResetWorkerProperties()
{
    m_WorkerProperties = GIKit::UpdateManagerWorkerProperties();
}

// Sends the three settings-driven scales to the kit, but only when one differs from the cached
// copy or force is set. Exact float comparison is enough here, as the cached values are plain
// copies of earlier settings. Missing settings give 1.0 for each scale.
bool GIRuntimeManager::ApplyWorkerProperties(bool force)
{
    const LightmapSettings* settings = Settings();
    const float bounce = settings != nullptr ? settings->GetGISettings().m_BounceScale : 1.0f;
    const float indirect = settings != nullptr ? settings->GetGISettings().m_IndirectOutputScale : 1.0f;
    const float coherence = settings != nullptr ? settings->GetGISettings().m_TemporalCoherenceThreshold : 1.0f;
    if (!force && bounce == m_WorkerProperties.bounceScale && indirect == m_WorkerProperties.indirectOutputScale &&
        coherence == m_WorkerProperties.temporalCoherenceThreshold)
        return true;
    m_WorkerProperties.reserved1 = 0.2f;
    m_WorkerProperties.bounceScale = bounce;
    m_WorkerProperties.indirectOutputScale = indirect;
    m_WorkerProperties.temporalCoherenceThreshold = coherence;
    if (m_UpdateManager == nullptr || !m_UpdateManager->SetWorkerProperties(m_WorkerProperties))
        return false;
    m_UpdateManager->SetUpdateCounters(-1);
    return true;
}

void GIRuntimeManager::SetAllUpdateCounters()
{
    if (m_UpdateManager != nullptr)
        m_UpdateManager->SetUpdateCounters(-1);
}

// ---------------------------------------------------------------- scene loads and frames

void GIRuntimeManager::LoadSceneData(const std::string& scenePath)
{
    // Levels/Level1.vantu -> Levels/GI/Level1
    const size_t slash = scenePath.find_last_of('/');
    // Only the last dot of the file name is cut, and a path without a directory still gets the GI
    // folder: "Level1.vantu" becomes "GI/Level1".
    const std::string directory = slash == std::string::npos ? std::string() : scenePath.substr(0, slash);
    std::string file = slash == std::string::npos ? scenePath : scenePath.substr(slash + 1);
    const size_t dot = file.find_last_of('.');
    if (dot != std::string::npos)
        file.resize(dot);
    const std::string folder = (directory.empty() ? std::string("GI") : directory + "/GI") + "/" + file;

    // Collects what the scene needs before anything is thrown away, since Reset empties the data
    // store and the comparison below would then have nothing to compare with.
    GISortedHashSet wantedSystems;
    if (const GISceneMapping* mapping = SceneMapping())
        for (const GISystemInformation& system : mapping->GetSystems())
            wantedSystems.Insert(system.radiositySystemHash);
    GISortedHashSet wantedProbeSets;
    LightProbes* probes = SceneLightProbes();
    if (probes != nullptr)
        for (const ProbeSetIndex& set : probes->GetData().m_ProbeSets)
            wantedProbeSets.Insert(set.m_Hash);

    const bool same = wantedSystems == m_DataStore.GetLoadedSystems() &&
                      wantedProbeSets == m_DataStore.GetLoadedProbeSets();
    // When the data is already loaded, or realtime is off, nothing is reloaded. The probe output
    // is still attached, because the scene may have brought a different LightProbes object with
    // the same probe sets.
    if (same || !RealtimeLightmapsOn())
        AttachProbeOutput();
    else
    {
        Reset();
        m_LoggedAddFailures.clear();
        // A failed system is logged and the loop goes on, so one bad file does not keep the others
        // from loading. The second test also catches a load that reports success but leaves no
        // data behind.
        for (const Hash128& hash : wantedSystems.Items())
            if (!m_DataStore.LoadSystemData(folder, hash) || m_DataStore.FindSystemData(hash) == nullptr)
                ErrorString(Format("Failed loading system data for hash: 0x%s", GIHashToHex(hash).c_str()));
        RepairSystemState();
        if (probes != nullptr)
        {
            // The order of these steps matters. AddProbeSet asks for each set's offset, so the
            // lookup is rebuilt first, and it passes the kit a pointer into m_ProbeOutput, so the
            // output must have its final size before RepairProbeSetState runs.
            probes->RebuildProbeSetLookup();
            for (const ProbeSetIndex& set : probes->GetData().m_ProbeSets)
                m_DataStore.LoadProbeSetData(folder, set.m_Hash);
            ResizeProbeOutput(probes->GetProbeCount());
            m_DataStore.CommitProbeSets();
            RepairProbeSetState();
            AttachProbeOutput();
        }
    }
    // The qualified call goes to the base class and bypasses the override further down, so the
    // kit's environment is not touched here.
    GISceneManagerClient::UpdateEnvironment(Hash128());
    RefreshAllSystemInputs();
    PublishAtlasTextures();
}

// One frame of realtime GI. The sets are repaired before inputs are rendered, because rendering
// needs the GUID entries the repair makes, and inputs are handed over before the kit's own Update
// so that it works with this frame's values.
void GIRuntimeManager::Update()
{
    if (m_UpdateManager == nullptr && !RecreateUpdateManager())
        return;
    // A changed CPU usage setting shows up as a different thread count. The whole manager is then
    // rebuilt, and the repairs below put the systems, probe sets and cube maps back in the same
    // frame.
    if (CalculateWorkerThreadCount(m_ProcessorCount) != m_WorkerThreadCount && !RecreateUpdateManager())
        return;
    RepairSystemState();
    if (SceneLightProbes() != nullptr)
        RepairProbeSetState();
    UpdateCubeMaps();

    // Each successful refresh appends to m_PendingInputSubmit, so this loop has to run before that
    // list is handed over; systems queued here reach the kit in the same frame.
    for (const Hash128& hash : m_PendingInputRefresh)
        RefreshSystemInput(GuidFromHash(hash));
    m_PendingInputRefresh.clear();

    if (!ApplyWorkerProperties(false))
        ErrorString("GIRuntimeManager: Failed to set worker properties.\n");

    if (!m_PendingInputSubmit.empty())
    {
        for (const Hash128& hash : m_PendingInputSubmit)
            HandInputToKit(hash);
        ++m_InputSubmitCount;
        m_PendingInputSubmit.clear();
    }

    m_UpdateManager->Update();
    ++m_UpdateCount;
    // Outputs are committed after the kit has run and before the dirty textures are uploaded.
    for (auto& entry : m_SystemsInKit)
        static_cast<AtlasedSystem*>(entry.second)->CommitOutputs();

    // The map does not own the records, so an unreferenced one is dropped here first and destroyed
    // only in the last loop, which walks the owning list. The other way round, the map would hold
    // a pointer to freed memory.
    for (auto it = m_AtlasByHash.begin(); it != m_AtlasByHash.end();)
    {
        if (it->second->referenceCount.load(std::memory_order_acquire) == 0)
            it = m_AtlasByHash.erase(it);
        else
            ++it;
    }
    if (UploadDirtyAtlasTextures())
        ++m_TextureUploadCount;
    for (auto& entry : m_ProbeSetsInKit)
        entry.second->ExchangeOutputUpdated();

    // The last record is moved into the freed slot and i stays where it is, so the moved record is
    // tested next. The order of the list is not kept.
    for (size_t i = 0; i < m_AtlasList.size();)
    {
        if (m_AtlasList[i]->referenceCount.load(std::memory_order_acquire) == 0)
        {
            DestroyAtlasRecord(m_AtlasList[i]);
            m_AtlasList[i] = m_AtlasList.back();
            m_AtlasList.pop_back();
        }
        else
            ++i;
    }
}

// Uploads the changed textures of each record still in the map and tells whether there was any
// upload at all; Update counts the frames in which there was.
bool GIRuntimeManager::UploadDirtyAtlasTextures()
{
    bool uploaded = false;
    for (auto& entry : m_AtlasByHash)
    {
        SystemAtlasTextures& record = *entry.second;
        for (int t = 0; t < 3; ++t)
        {
            if (!record.dirty[t])
                continue;
            // The flag is cleared even if the texture no longer exists, so a destroyed texture is
            // not looked up again in each frame.
            record.dirty[t] = 0;
            if (Texture2D* texture = ResolveTexture(record.texture[t]))
            {
                texture->UpdateImageDataDontTouchMipmap();
                uploaded = true;
            }
        }
    }
    return uploaded;
}

// Returns to the state before any scene data was loaded but keeps the kit manager alive. Kit
// objects are removed first and the memory they point to is freed after, which is why the data
// store, the atlas records and the environment buffer come later.
void GIRuntimeManager::Reset()
{
    GISceneManagerClient::Reset();
    m_PendingInputRefresh.clear();
    m_PendingInputSubmit.clear();
    m_InputSubmitCount = 0;
    m_TextureUploadCount = 0;
    if (m_UpdateManager != nullptr)
    {
        for (const Hash128& hash : m_LiveSystems.Keys().Items())
            if (const GILiveEntry* entry = m_LiveSystems.Find(hash))
                m_UpdateManager->RemoveSystem(entry->guid);
        for (auto& entry : m_ProbeSetsInKit)
            m_UpdateManager->RemoveProbeSet(entry.first);
        m_UpdateManager->FlushCommands();
        for (const Hash128& hash : m_LiveCubeMaps.Keys().Items())
            if (const GILiveEntry* entry = m_LiveCubeMaps.Find(hash))
                m_UpdateManager->RemoveCubeMap(entry->guid);
        m_UpdateManager->FlushCommands();
        // Whatever the kit still holds goes too, so that no system keeps a
        // pointer into an atlas record destroyed below.
        std::vector<GIKit::Guid> remaining;
        // The GUIDs are copied first, so the removals do not run while the map itself is being
        // walked.
        for (auto& entry : m_SystemsInKit)
            remaining.push_back(entry.first);
        for (const GIKit::Guid& guid : remaining)
            m_UpdateManager->RemoveSystem(guid);
        m_UpdateManager->ProcessDeferredReleases();
    }
    m_DataStore.ClearAll();
    ResetWorkerProperties();
    // Cleared before the records are destroyed, because the map only borrows them from
    // m_AtlasList.
    m_AtlasByHash.clear();
    DestroyAllAtlasRecords();
    GIKit::Free(m_EnvironmentBuffer);
    m_EnvironmentBuffer = nullptr;
    m_EnvironmentBufferBytes = 0;
    m_EnvironmentResolution = 8;
    m_EnvironmentId = GIKit::Guid{0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu};
    m_UpdateCount = 0;
    ClearKitState();
    // The worker properties the kit holds are the construction values again
    // only once they are handed over: the next update does it.
    if (m_UpdateManager != nullptr)
        m_UpdateManager->SetWorkerProperties(m_WorkerProperties);
}

// ---------------------------------------------------------------- repair

void GIRuntimeManager::LogAddFailureOnce(const Hash128& object, const char* text)
{
    // The repairs run again in each Update for as long as an object is missing, so an error that
    // stays would be logged every frame. Insert reports whether the pair of object and text is
    // new, and only then is it printed.
    if (m_LoggedAddFailures.insert(std::make_pair(object, std::string(text))).second)
        ErrorString(text);
}

void GIRuntimeManager::ForgetAddFailures(const Hash128& object)
{
    // The empty string sorts before any other text, so this finds the object's first message, and
    // the loop erases up to the next hash. Once an object has been added, a later failure is
    // logged again.
    auto it = m_LoggedAddFailures.lower_bound(std::make_pair(object, std::string()));
    while (it != m_LoggedAddFailures.end() && it->first == object)
        it = m_LoggedAddFailures.erase(it);
}

// Brings the kit's systems in line with the loaded data. A system that fails stays out of the live
// set, so the hashes keep differing and the next Update tries again. True means nothing was left
// undone, which includes realtime being off.
bool GIRuntimeManager::RepairSystemState()
{
    if (!RealtimeLightmapsOn())
        return true;
    const GISortedHashSet& wanted = m_DataStore.GetLoadedSystems();
    if (m_LiveSystems.Keys().GetContentHash() == wanted.GetContentHash())
        return true;
    std::vector<Hash128> additions, removals;
    // The differences are gathered in separate vectors because the loops below change the live set
    // they were computed from.
    DiffSorted(m_LiveSystems.Keys().Items(), wanted.Items(), additions, removals);
    if (additions.empty() && removals.empty())
        return true;
    GIUpdateManager* kit = GetUpdateManager();
    if (kit == nullptr)
        return false;
    const GISceneMapping* mapping = SceneMapping();
    bool ok = true;
    for (const Hash128& hash : removals)
    {
        // Find cannot return null here, as the hash was taken from the live keys and these match
        // the entries.
        const GILiveEntry entry = *m_LiveSystems.Find(hash);
        auto known = m_DataHashByGuid.find(entry.guid);
        if (mapping != nullptr && mapping->HasRadiositySystem(hash) && known != m_DataHashByGuid.end() &&
            known->second == hash)
        {
            kit->RemoveSystem(entry.guid);
            kit->FlushCommands();
            m_DataHashByGuid.erase(entry.guid);
            m_SystemsInKit.erase(entry.guid);
        }
        m_LiveSystems.Remove(hash);
    }
    for (const Hash128& hash : additions)
    {
        GISystemData* data = m_DataStore.FindSystemData(hash);
        if (data == nullptr || data->core == nullptr)
        {
            LogAddFailureOnce(hash, "Error adding system: No precomputed data present.");
            ok = false;
            continue;
        }
        const GIKit::Guid guid = data->core->header.guid;
        // A system the scene mapping does not list is entered as live without a kit object. That
        // keeps the two content hashes equal, so it is not tried again in each frame.
        if (mapping == nullptr || !mapping->HasRadiositySystem(hash))
        {
            m_LiveSystems.Insert(hash, GILiveEntry{guid, 0});
            continue;
        }
        if (data->core->header.environmentResolution != 8)
        {
            LogAddFailureOnce(hash, "Error adding system: Environment resolution is not matching.");
            ok = false;
            continue;
        }
        if (data->inputWorkspace == nullptr || data->visibility == nullptr)
        {
            LogAddFailureOnce(hash, "Error adding system: No precomputed data present.");
            ok = false;
            continue;
        }
        // The GUID may still be held by a system built from other data. That one has to go first,
        // flushed at once, along with its bookkeeping, before a new system takes over the GUID.
        if (kit->HasSystem(guid))
        {
            kit->RemoveSystem(guid);
            kit->FlushCommands();
            m_DataHashByGuid.erase(guid);
            m_SystemsInKit.erase(guid);
        }
        GIKit::CpuSystem* system = kit->AllocateSystem(*data->core, *data->inputWorkspace, *data->visibility);
        if (system == nullptr)
        {
            LogAddFailureOnce(hash, "Error adding system: Failed to allocate system.");
            ok = false;
            continue;
        }
        // Until AddSystem succeeds the new system belongs to this function, so a refusal has to
        // release it here. Afterwards m_SystemsInKit only borrows the pointer.
        if (!kit->AddSystem(system))
        {
            kit->ReleaseSystem(system);
            LogAddFailureOnce(hash, "Error adding system: Failed to add system to manager.");
            ok = false;
            continue;
        }
        kit->SetSystemEnvironment(guid, m_EnvironmentId);
        m_LiveSystems.Insert(hash, GILiveEntry{guid, 0});
        m_SystemsInKit[guid] = system;
        m_DataHashByGuid[guid] = hash;
        ForgetAddFailures(hash);
        // Must follow the m_DataHashByGuid entry, since RenderSystemInput finds the data through
        // it. The new system's first albedo and emission are queued this way and handed over later
        // in Update.
        RefreshSystemInput(guid);
    }
    // The zero hash stands for the repair as a whole, so the summary message is also printed once
    // and is forgotten after a run without failures.
    if (!ok)
        LogAddFailureOnce(Hash128(), "GIRuntimeManager::RepairSystemState - Failed to update GI systems.");
    else
        ForgetAddFailures(Hash128());
    kit->SetUpdateCounters(-1);
    return ok;
}

bool GIRuntimeManager::AddProbeSet(const Hash128& hash, const GIKit::ProbeSetCore& core)
{
    GIUpdateManager* kit = GetUpdateManager();
    LightProbes* probes = SceneLightProbes();
    if (kit == nullptr || probes == nullptr)
        return false;
    const int32_t first = probes->GetProbeSetOffset(hash);
    // Computed in 64 bits so that a large offset or count cannot wrap and pass the check. A set
    // with offset 10 and 4 probes ends at 14 and needs at least 168 floats in the output.
    const int64_t end = int64_t(first) + int64_t(core.header.probeCount);
    // The kit writes 12 floats for each of the set's probes from first on.
    if (first < 0 || core.header.probeCount < 0 || end * 12 > int64_t(m_ProbeOutput.size()))
    {
        LogAddFailureOnce(hash, "Error adding probe set: Probe set does not fit the light probes.");
        return false;
    }
    // The kit keeps writing through this pointer into m_ProbeOutput, so the array must not be
    // resized while the set is in the kit; ResizeProbeOutput removes the sets first.
    GIKit::BaseProbeSet* set = kit->AllocateProbeSet(core, 4, m_ProbeOutput.data() + size_t(first) * 12);
    if (set == nullptr)
    {
        LogAddFailureOnce(hash, "Error adding probe set: Failed to allocate probe set.");
        return false;
    }
    if (core.header.environmentResolution != 8)
    {
        // The resolution is tested after the allocation, so this exit has to give the set back,
        // just like a failed AddProbeSet below.
        kit->ReleaseProbeSet(set);
        LogAddFailureOnce(hash, "Error adding probe set: Environment resolution is not matching.");
        return false;
    }
    if (!kit->AddProbeSet(set))
    {
        kit->ReleaseProbeSet(set);
        LogAddFailureOnce(hash, "Error adding probe set: Failed to add probe set to manager.");
        return false;
    }
    kit->SetProbeSetEnvironment(core.header.guid, m_EnvironmentId);
    m_ProbeSetsInKit[core.header.guid] = set;
    m_DataHashByGuid[core.header.guid] = hash;
    return true;
}

// The probe set counterpart of RepairSystemState, with the same retry through differing content
// hashes. It also waits, without reporting an error, while the scene has no light probes.
bool GIRuntimeManager::RepairProbeSetState()
{
    const GISortedHashSet& wanted = m_DataStore.GetLoadedProbeSets();
    if (m_LiveProbeSets.Keys().GetContentHash() == wanted.GetContentHash())
        return true;
    LightProbes* probes = SceneLightProbes();
    if (probes == nullptr)
        return true;
    // An offset below zero means the current LightProbes do not know the set yet. Nothing is
    // changed until they know every wanted set, and the next call checks again.
    for (const Hash128& hash : wanted.Items())
        if (probes->GetProbeSetOffset(hash) < 0)
            return true;
    GIUpdateManager* kit = GetUpdateManager();
    if (kit == nullptr)
        return false;
    std::vector<Hash128> additions, removals;
    DiffSorted(m_LiveProbeSets.Keys().Items(), wanted.Items(), additions, removals);
    bool ok = true;
    for (const Hash128& hash : removals)
    {
        const GILiveEntry entry = *m_LiveProbeSets.Find(hash);
        auto known = m_DataHashByGuid.find(entry.guid);
        // The set is taken out of the kit only if the GUID still belongs to this hash; otherwise
        // the kit object was built from other data and has to stay.
        if (known != m_DataHashByGuid.end() && known->second == hash)
        {
            kit->RemoveProbeSet(entry.guid);
            kit->FlushCommands();
            m_DataHashByGuid.erase(entry.guid);
            m_ProbeSetsInKit.erase(entry.guid);
        }
        m_LiveProbeSets.Remove(hash);
    }
    for (const Hash128& hash : additions)
    {
        const GIKit::ProbeSetCore* core = m_DataStore.FindProbeSetData(hash);
        if (core == nullptr)
        {
            LogAddFailureOnce(hash, "Error adding probeSet: No precomputed data present.");
            ok = false;
            continue;
        }
        if (kit->HasProbeSet(core->header.guid))
        {
            kit->RemoveProbeSet(core->header.guid);
            kit->FlushCommands();
            m_ProbeSetsInKit.erase(core->header.guid);
            m_DataHashByGuid.erase(core->header.guid);
        }
        if (!AddProbeSet(hash, *core))
        {
            ok = false;
            continue;
        }
        ForgetAddFailures(hash);
        m_LiveProbeSets.Insert(hash, GILiveEntry{core->header.guid, 0});
    }
    if (!ok)
        LogAddFailureOnce(Hash128(), "GIRuntimeManager::RepairProbeSetState - Failed to update light probes.");
    if (!additions.empty() || !removals.empty())
        kit->SetUpdateCounters(-1);
    return ok;
}

// Changes the size of the array the kit writes to. All live probe sets are removed and flushed
// first, and the LightProbes are detached, because both hold pointers that the resize may
// invalidate. Afterwards the live set is empty, so the sets have to be added again by
// RepairProbeSetState.
void GIRuntimeManager::ResizeProbeOutput(int probeCount)
{
    if (m_UpdateManager != nullptr)
    {
        for (const Hash128& hash : m_LiveProbeSets.Keys().Items())
        {
            const GILiveEntry* entry = m_LiveProbeSets.Find(hash);
            m_UpdateManager->RemoveProbeSet(entry->guid);
            m_ProbeSetsInKit.erase(entry->guid);
            m_DataHashByGuid.erase(entry->guid);
        }
        m_UpdateManager->FlushCommands();
    }
    m_LiveProbeSets.Clear();
    DetachProbeOutput();
    // Twelve floats per probe, so 14 probes take 168; a negative count is treated as none. The new
    // memory is uninitialized, so the fill gives zero lighting until the kit has written its first
    // results.
    m_ProbeOutput.resize_uninitialized(size_t(std::max(probeCount, 0)) * 12);
    std::fill(m_ProbeOutput.begin(), m_ProbeOutput.end(), 0.0f);
}

void GIRuntimeManager::AttachProbeOutput()
{
    LightProbes* probes = SceneLightProbes();
    // The probes are attached only if their count matches the output exactly, since readers would
    // otherwise run past its end or see another scene's values.
    if (probes == nullptr || size_t(probes->GetProbeCount()) * 12 != m_ProbeOutput.size())
        return;
    // A different LightProbes object is now current, so the earlier one must stop pointing at
    // m_ProbeBlock first.
    if (m_AttachedProbesID != probes->GetInstanceID())
        DetachProbeOutput();
    m_ProbeBlock.probeCount = probes->GetProbeCount();
    m_ProbeBlock.coefficients = m_ProbeOutput.data();
    probes->SetRealtimeProbeData(&m_ProbeBlock);
    m_AttachedProbesID = probes->GetInstanceID();
}

void GIRuntimeManager::DetachProbeOutput()
{
    // Looked up by id because the probes may have been destroyed since they were attached; the
    // lookup then gives null and only the id is reset.
    if (LightProbes* probes = dynamic_cast<LightProbes*>(Object::IDToPointer(m_AttachedProbesID)))
        probes->SetRealtimeProbeData(nullptr);
    m_AttachedProbesID = 0;
}

bool GIRuntimeManager::UpdateCubeMaps()
{
    const GISortedHashSet& wanted = m_DataStore.GetLoadedCubeMaps();
    if (m_LiveCubeMaps.Keys().GetContentHash() == wanted.GetContentHash())
        return true;
    GIUpdateManager* kit = GetUpdateManager();
    if (kit == nullptr)
        return false;
    std::vector<Hash128> additions, removals;
    DiffSorted(m_LiveCubeMaps.Keys().Items(), wanted.Items(), additions, removals);
    for (const Hash128& hash : removals)
    {
        // Copied, because the id is still needed below, after Remove has destroyed the stored
        // entry.
        const GILiveEntry entry = *m_LiveCubeMaps.Find(hash);
        if (kit->HasCubeMap(entry.guid))
        {
            kit->RemoveCubeMap(entry.guid);
            kit->FlushCommands();
        }
        m_DataStore.RemoveCubeMapData(hash);
        m_CubeMapsInKit.erase(entry.guid);
        m_LiveCubeMaps.Remove(hash);
        m_CubeMapPlacement.erase(hash);
        // The id is only the first word of the GUID, so two cube maps can share one. The entry is
        // erased only if it still leads to this hash and not to a cube map added later.
        auto byId = m_CubeMapHashById.find(entry.id);
        if (byId != m_CubeMapHashById.end() && byId->second == hash)
            m_CubeMapHashById.erase(byId);
    }
    bool ok = true;
    for (const Hash128& hash : additions)
    {
        const GIKit::CubeMapCore* core = m_DataStore.FindCubeMapData(hash);
        if (core == nullptr)
        {
            LogAddFailureOnce(hash, "Error adding cubeMap: No precomputed data present.");
            ok = false;
            continue;
        }
        const GIKit::Guid guid = core->header.guid;
        if (kit->HasCubeMap(guid))
        {
            kit->RemoveCubeMap(guid);
            kit->FlushCommands();
            char text[33];
            GIKit::GuidToText(guid, text);
            LogStringWithMode(Format("GIRuntimeManager: Cube map already present, removing Guid: %s\n", text),
                              kLogModeLog);
        }
        GIKit::BaseCubeMap* cubeMap = kit->AllocateCubeMap(*core, GIKit::kDefaultTransform);
        if (cubeMap == nullptr)
        {
            ok = false;
            continue;
        }
        if (core->header.environmentResolution != 8)
        {
            kit->ReleaseCubeMap(cubeMap);
            LogAddFailureOnce(hash, "Error adding cube map: Environment resolution is not matching.");
            ok = false;
            continue;
        }
        if (!kit->AddCubeMap(cubeMap))
        {
            kit->ReleaseCubeMap(cubeMap);
            LogAddFailureOnce(hash, "Error adding cube map: Failed to add cube map to manager.");
            ok = false;
            continue;
        }
        kit->SetCubeMapEnvironment(guid, m_EnvironmentId);
        // The short id is the GUID's first 32-bit word, kept in the live entry so that the removal
        // above can find the id mapping again.
        const int32_t id = int32_t(guid.a);
        m_LiveCubeMaps.Insert(hash, GILiveEntry{guid, id});
        m_CubeMapsInKit[guid] = cubeMap;
        GIKit::IGpuTexture* gpu = cubeMap->GetGpuTexture();
        // A cube map without a GPU texture or updater stays live in the kit but gets no placement,
        // so GetCubeTextureOfCubeMap answers 0 for it.
        VantuGPUCubeMapTextureUpdater* updater =
            gpu != nullptr ? static_cast<VantuGPUCubeMapTextureUpdater*>(gpu->GetUpdater()) : nullptr;
        if (updater != nullptr)
        {
            CubeMapPlacement placement;
            placement.cubeTexture = updater->GetTexture();
            std::memcpy(placement.rows, GIKit::kDefaultTransform, sizeof placement.rows);
            m_CubeMapPlacement[hash] = placement;
            m_CubeMapHashById[id] = hash;
        }
        else
            ErrorString(Format("Failed to allocate texture for cube map: 0x%s", GIHashToHex(hash).c_str()));
        m_DataHashByGuid[guid] = hash;
        ForgetAddFailures(hash);
    }
    if (!ok)
        LogAddFailureOnce(Hash128(), "GIRuntimeManager::UpdateCubeMaps - Failed to update cube maps.");
    else
        kit->SetUpdateCounters(-1);
    return ok;
}

int32_t GIRuntimeManager::GetCubeTextureOfCubeMap(const Hash128& hash) const
{
    auto it = m_CubeMapPlacement.find(hash);
    return it == m_CubeMapPlacement.end() ? 0 : it->second.cubeTexture;
}

// ---------------------------------------------------------------- inputs

bool GIRuntimeManager::RefreshSystemInput(const GIKit::Guid& system)
{
    const bool realtime = RealtimeLightmapsOn();
    // With baked lightmaps on, only realtime emission is rendered. With them off, 6 selects both
    // kinds, kGIMetaRealtimeEmissive (2) and kGIMetaBakedEmissive (4). With realtime off, the
    // emission is cleared instead of rendered. A failed render queues nothing.
    if (!RenderSystemInput(system, realtime, BakedLightmapsOn() ? kGIMetaRealtimeEmissive : 6))
        return false;
    m_PendingInputSubmit.push_back(HashFromGuid(system));
    return true;
}

bool GIRuntimeManager::RefreshAllSystemInputs()
{
    bool all = true;
    std::vector<GIKit::Guid> systems;
    for (auto& entry : m_SystemsInKit)
        systems.push_back(entry.first);
    // The call stands on the left of && so that it is made for every system; with the operands
    // swapped, the first failure would skip all the rest.
    for (const GIKit::Guid& guid : systems)
        all = RefreshSystemInput(guid) && all;
    return all;
}

// Passes the finished buffers on, starting from the input-system hash. A system that has left the
// kit since it was queued has no GUID entry, and its request is dropped without an error.
void GIRuntimeManager::HandInputToKit(const Hash128& systemHash)
{
    const GIKit::Guid guid = GuidFromHash(systemHash);
    auto known = m_DataHashByGuid.find(guid);
    if (known == m_DataHashByGuid.end() || m_UpdateManager == nullptr)
        return;
    GISystemData* data = m_DataStore.FindSystemData(known->second);
    if (data == nullptr)
        return;
    GIKit::SystemAlbedoData albedo;
    albedo.reserved = 0;
    albedo.albedo = m_DataStore.GetAlbedoBuffer(*data);
    albedo.emission = m_DataStore.GetEmissionBuffer(*data);
    albedo.maxAlbedoPercent = 97.0f;
    if (albedo.albedo != nullptr && albedo.emission != nullptr)
        m_UpdateManager->SetSystemAlbedoData(guid, albedo);
}

// Fills a system's albedo and emission buffers from its renderers and terrains. Only the buffers
// change here; the kit sees them when HandInputToKit runs. The emission is rewritten as a whole,
// so values set by ApplyRendererEmission are replaced.
bool GIRuntimeManager::RenderSystemInput(const GIKit::Guid& system, bool withEmission, int emissionSelection)
{
    auto known = m_DataHashByGuid.find(system);
    if (known == m_DataHashByGuid.end())
        return false;
    GISystemData* data = m_DataStore.FindSystemData(known->second);
    if (data == nullptr)
        return false;
    uint8_t* albedoBuffer = m_DataStore.GetAlbedoBuffer(*data);
    uint8_t* emissionBuffer = m_DataStore.GetEmissionBuffer(*data);
    int32_t width = 0, height = 0;
    if (albedoBuffer == nullptr || emissionBuffer == nullptr ||
        !GISystemDataStore::GetInputTextureSize(*data, width, height))
        return false;
    const size_t bytes = size_t(width) * size_t(height) * 4;

    std::vector<GIMetaObject> objects;
    const GISceneMapping* mapping = SceneMapping();
    const Hash128 inputHash = HashFromGuid(system);
    const int32_t systemIndex = mapping != nullptr ? mapping->GetSystemIndex(inputHash) : -1;
    if (systemIndex >= 0)
    {
        const GIRendererInformation* entries = mapping->GetRenderersOfSystem(systemIndex);
        const uint32_t count = mapping->GetRendererCountOfSystem(systemIndex);
        for (uint32_t i = 0; entries != nullptr && i < count; ++i)
        {
            const GIRendererInformation& entry = entries[i];
            GIMetaObject object = {};
            object.instanceId = entry.renderer.GetInstanceID();
            // The mapping's stored placement serves as the default. A loaded mesh renderer
            // replaces it with one worked out from its batching state and its own dynamic lightmap
            // scale-offset.
            Vector4f st = entry.dynamicLightmapSTInSystem;
            if (MeshRenderer* renderer = FindMeshRendererIfLoaded(object.instanceId))
                st = GISceneMapping::GetDynamicLightmapST(entry, renderer->IsStaticBatched(),
                                                          renderer->GetLightmapScaleOffset(kLightmapDynamic));
            object.textureScale[0] = object.textureScale[1] = 1.0f;
            Vector4f chunk;
            if (FindTerrainIfLoaded(object.instanceId) != nullptr &&
                mapping->GetTerrainChunkST(object.instanceId, inputHash, chunk))
            {
                object.textureScale[0] = chunk.x;
                object.textureScale[1] = chunk.y;
                object.textureOffset[0] = chunk.z;
                object.textureOffset[1] = chunk.w;
                // Nests the chunk's transform inside the system's: the scales multiply, and the
                // chunk offset is scaled before it is added. With x scale 0.5 and offset 0.1, a
                // chunk of scale 2 and offset -1 gives scale 1 and offset 0.1 - 0.5 = -0.4.
                st = Vector4f(st.x * chunk.x, st.y * chunk.y, st.z + st.x * chunk.z, st.w + st.y * chunk.w);
            }
            object.lightmapScaleOffset[0] = st.x;
            object.lightmapScaleOffset[1] = st.y;
            object.lightmapScaleOffset[2] = st.z;
            object.lightmapScaleOffset[3] = st.w;
            objects.push_back(object);
        }
    }

    // Sized for the final image, not the rendered one. For a 64 x 32 input the objects are drawn
    // at 128 x 64 and halved once, which leaves 64 * 32 * 4 = 8192 bytes. Rendering to scratch
    // first means a failed pass does not touch the buffer it was meant for.
    std::vector<uint8_t> scratch(bytes);
    if (!GIRenderAlbedo(2 * width, 2 * height, objects.data(), objects.size(), scratch.data(), 1, 1, kGIMetaAlbedo,
                        true, data->chartMap))
        return false;
    std::memcpy(albedoBuffer, scratch.data(), bytes);
    if (!withEmission)
        std::memset(emissionBuffer, 0, bytes);
    else
    {
        if (!GIRenderEmission(2 * width, 2 * height, objects.data(), objects.size(), scratch.data(), 1, 1,
                              emissionSelection, true, data->chartMap))
            return false;
        std::memcpy(emissionBuffer, scratch.data(), bytes);
    }
    return true;
}

// Only notes the system that contains the renderer; the rendering happens in the next Update that
// gets that far. False means the renderer belongs to no system, which the mapping reports as the
// zero hash.
bool GIRuntimeManager::QueueSystemInputRefresh(int32_t rendererInstanceID)
{
    const GISceneMapping* mapping = SceneMapping();
    const Hash128 hash = mapping != nullptr ? mapping->GetInputSystemHash(rendererInstanceID) : Hash128();
    if (hash == Hash128())
        return false;
    m_PendingInputRefresh.push_back(hash);
    return true;
}

void GIRuntimeManager::UpdateRendererEmission(Renderer& renderer, const ColorRGBAf& emission)
{
    ApplyRendererEmission(renderer, emission);
}

// A shortcut for one renderer's plain emission color: it writes straight into the system's
// emission buffer without a Meta pass and queues the system for the next hand-over. A later full
// refresh of the same system overwrites it.
bool GIRuntimeManager::ApplyRendererEmission(Renderer& renderer, const ColorRGBAf& emission)
{
    const GISceneMapping* mapping = SceneMapping();
    const GIRendererInformation* entry =
        mapping != nullptr ? mapping->GetRendererInformation(renderer.GetInstanceID()) : nullptr;
    // The negative test has to come before the cast, because -1 as a size_t would be a huge index.
    // The upper bound guards the lookup in the system list just below.
    if (entry == nullptr || entry->systemId < 0 || size_t(entry->systemId) >= mapping->GetSystems().size())
        return false;
    const GISystemInformation& system = mapping->GetSystems()[size_t(entry->systemId)];
    GISystemData* data = m_DataStore.FindSystemData(system.radiositySystemHash);
    if (data == nullptr || data->albedoWorkspace == nullptr)
        return false;
    uint8_t* target = m_DataStore.GetEmissionBuffer(*data);
    int32_t width = 0, height = 0;
    if (target == nullptr || !GISystemDataStore::GetInputTextureSize(*data, width, height))
        return false;
    // Converted without clamping, so channels above 1 stay brighter than white. The alpha channel
    // is not used.
    const float linear[3] = {GammaToLinear(emission.r), GammaToLinear(emission.g), GammaToLinear(emission.b)};
    if (!GIKit::UpdateEmission(*data->albedoWorkspace, entry->instanceHash.bytes, linear, target, width, height))
        return false;
    m_PendingInputSubmit.push_back(system.inputSystemHash);
    return true;
}

// ---------------------------------------------------------------- lights and environment

const GIKit::FalloffTable& GIRuntimeManager::GetFalloffTable()
{
    // Built once, on the first call, by the initializer of a function-local static. Every light
    // record stores a pointer to this table, so it has to have static storage and must not change
    // afterwards.
    static const GIKit::FalloffTable* table = []
    {
        static GIKit::FalloffTable storage;
        static const float kT[13] = {0.6813852f, 0.5345225f, 0.4432026f, 0.3779645f, 0.3273268f,
                                     0.2857143f, 0.25f,      0.2182179f, 0.1889822f, 0.1611646f,
                                     0.1336306f, 0.1048285f, 0.0714286f};
        storage.words[0] = 0;
        storage.words[1] = 0;
        for (int i = 0; i < 13; ++i)
        {
            // The attenuation function takes a squared distance ratio, hence the product. The
            // float's bit pattern is then copied into the word as it is, without converting the
            // number to an integer.
            const float value = CalculateLightAttenuation(kT[i] * kT[i]);
            std::memcpy(&storage.words[2 + i], &value, 4);
        }
        return &storage;
    }();
    return *table;
}

// Translates an engine light into the kit's record. False means the light has no place in the kit,
// either because of its type or because its bounce intensity is zero; the record is then
// incomplete and must not be passed on.
bool GIRuntimeManager::BuildKitLight(const Light& light, GIKit::InputLight& out)
{
    std::memset(&out, 0, sizeof out);
    switch (light.GetType())
    {
        case kLightSpot: out.type = GIKit::kLightSpot; break;
        case kLightDirectional: out.type = GIKit::kLightDirectional; break;
        case kLightPoint: out.type = GIKit::kLightPoint; break;
        default: out.type = -1; return false;
    }
    const float bounce = light.GetBounceIntensity();
    if (bounce == 0.0f)
        return false;
    out.enabled = 1;
    // A light without a game object or transform is placed at the origin, looking along +Z.
    Vector3f position(0.0f, 0.0f, 0.0f);
    Quaternionf rotation = Quaternionf::Identity();
    const Vantu::GameObject* gameObject = light.GetGameObject();
    if (const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr)
    {
        position = transform->GetPosition();
        rotation = transform->GetRotation();
    }
    out.position[0] = position.x;
    out.position[1] = position.y;
    out.position[2] = position.z;
    out.position[3] = 1.0f;
    if (out.type != GIKit::kLightPoint)
    {
        const Vector3f forward = RotateVector(rotation, Vector3f(0.0f, 0.0f, 1.0f));
        out.direction[0] = forward.x;
        out.direction[1] = forward.y;
        out.direction[2] = forward.z;
    }
    const float intensity = light.GetIntensity();
    const ColorRGBAf& color = light.GetColor();
    // Intensity and bounce are multiplied in before the conversion, so they pass through the gamma
    // curve as well. Intensity 2, red 0.5 and bounce 1 give 1.0; with bounce 0.5 the product 0.5
    // becomes about 0.214. Alpha is scaled but stays unconverted.
    out.color[0] = GammaToLinear(intensity * color.r * bounce);
    out.color[1] = GammaToLinear(intensity * color.g * bounce);
    out.color[2] = GammaToLinear(intensity * color.b * bounce);
    out.color[3] = intensity * color.a * bounce;
    out.range = light.GetRange();
    if (out.type == GIKit::kLightSpot)
    {
        // Degrees become radians, and the inner cone is narrowed through the tangent of the half
        // angle. A 90 degree spot gives 1.571 outside; the half-angle tangent of 1 shrinks to
        // 0.71875, which makes the inner angle about 1.247, or 71 degrees.
        const float angle = light.GetSpotAngle() / 360.0f * 2.0f * 3.1415927f;
        out.spotAngle = angle;
        out.spotInnerAngle = 2.0f * std::atan(std::tan(angle * 0.5f) * 0.71875f);
    }
    out.falloff = &GetFalloffTable();
    return true;
}

void GIRuntimeManager::UpdateLights(const GILightChanges& changes, int32_t selectedLightCount)
{
    (void)selectedLightCount;
    GIUpdateManager* kit = GetUpdateManager();
    bool changed = false;
    // Removals come before additions, so a hash that is in both lists ends up present.
    for (const GILightSetElement& removal : changes.removals)
    {
        if (kit != nullptr)
            kit->RemoveLight(GuidFromHash(removal.hash));
        GetLights().RemoveHash(removal.hash);
        changed = true;
    }
    for (const GILightSetElement& addition : changes.additions)
    {
        // The light is recorded as known even if it cannot be sent. One that is not loaded, or
        // that BuildKitLight rejects, is remembered by the client but does not reach the kit or
        // reset the update counters.
        GetLights().Insert(addition);
        const Light* light = FindLightIfLoaded(addition.instanceID);
        GIKit::InputLight record;
        if (light != nullptr && kit != nullptr && BuildKitLight(*light, record))
        {
            kit->AddOrUpdateLight(GuidFromHash(addition.hash), record);
            changed = true;
        }
    }
    if (changed)
        SetAllUpdateCounters();
}

// Captures the surroundings for a non-zero hash and hands them to the kit, or removes the
// environment for the zero hash. Either way everything is marked for a full update, and the base
// class is told the hash even if there is no kit.
void GIRuntimeManager::UpdateEnvironment(const Hash128& hash)
{
    GIUpdateManager* kit = GetUpdateManager();
    if (kit != nullptr)
    {
        if (hash != Hash128())
        {
            const int resolution = m_EnvironmentResolution;
            // At the resolution of 8 that Reset sets, this is 8 * 8 * 96 = 6144 bytes, or 1536
            // floats.
            const int32_t bytes = resolution * resolution * 96;
            if (bytes != m_EnvironmentBufferBytes || m_EnvironmentBuffer == nullptr)
            {
                GIKit::Free(m_EnvironmentBuffer);
                m_EnvironmentBuffer = static_cast<float*>(GIKit::Allocate(size_t(bytes), 16, "GI environment"));
                // A failed allocation records size 0, so the next call tries to allocate again.
                m_EnvironmentBufferBytes = m_EnvironmentBuffer != nullptr ? bytes : 0;
            }
            if (m_EnvironmentBuffer != nullptr && CaptureEnvironment(resolution, m_EnvironmentBuffer))
                kit->UpdateEnvironment(m_EnvironmentId, resolution, m_EnvironmentBuffer);
            else
                kit->RemoveEnvironment(m_EnvironmentId);
        }
        else
            kit->RemoveEnvironment(m_EnvironmentId);
        kit->MarkAllForFullUpdate();
        kit->SetUpdateCounters(-1);
    }
    GISceneManagerClient::UpdateEnvironment(hash);
}

bool GIRuntimeManager::CaptureEnvironment(int resolution, float* buffer)
{
    return CaptureGIEnvironment(resolution, buffer);
}

// ---------------------------------------------------------------- atlases

int GIRuntimeManager::GetAtlasRowBytes(const GIKit::Guid& system) const
{
    // Four bytes per RGBA32 texel, so an atlas of side 512 has rows of 2048 bytes.
    // BindSystemOutput returns a pointer into the middle of such an atlas, and this is the step to
    // the next row. An unknown system gives 0.
    const GISceneMapping* mapping = SceneMapping();
    const GISystemAtlasInformation* atlas = mapping != nullptr ? mapping->GetSystemAtlas(HashFromGuid(system)) : nullptr;
    return atlas != nullptr ? atlas->atlasSize * 4 : 0;
}

// Systems that share an atlas share one record. Each call takes a reference for its caller,
// including the call that creates the record, and Update destroys the record once the count is
// back at 0.
SystemAtlasTextures* GIRuntimeManager::FindOrCreateAtlasRecord(const Hash128& atlasHash)
{
    auto it = m_AtlasByHash.find(atlasHash);
    if (it != m_AtlasByHash.end())
    {
        it->second->referenceCount.fetch_add(1, std::memory_order_acq_rel);
        return it->second;
    }
    // Raw aligned memory plus placement new, so the record has to be destroyed by an explicit
    // destructor call and a matching free, as DestroyAtlasRecord does.
    void* memory = VANTU_MALLOC_ALIGNED(kMemGI, sizeof(SystemAtlasTextures), alignof(SystemAtlasTextures));
    SystemAtlasTextures* record = new (memory) SystemAtlasTextures();
    record->referenceCount.store(1);
    m_AtlasList.push_back(record);
    m_AtlasByHash[atlasHash] = record;
    return record;
}

const SystemAtlasTextures* GIRuntimeManager::FindAtlasRecord(const Hash128& atlasHash) const
{
    auto it = m_AtlasByHash.find(atlasHash);
    return it == m_AtlasByHash.end() ? nullptr : it->second;
}

// Gives a system the place in its atlas where the kit writes one kind of output, creating the
// textures on first use. The result points at the top left texel of the system's rectangle, or is
// null when the system is unknown or cannot be placed.
uint8_t* GIRuntimeManager::BindSystemOutput(const GIKit::Guid& system, int outputType, SystemAtlasTextures*& atlas)
{
    atlas = nullptr;
    const Hash128 inputHash = HashFromGuid(system);
    const GISceneMapping* mapping = SceneMapping();
    const GISystemInformation* info = mapping != nullptr ? mapping->GetSystemInformation(inputHash) : nullptr;
    const GISystemAtlasInformation* atlasInfo = info != nullptr ? mapping->GetAtlasOfSystem(info) : nullptr;
    if (atlasInfo == nullptr || outputType < 0 || outputType >= AtlasedSystem::kOutputTypeCount)
        return nullptr;

    // The kit writes the whole output rectangle, and the normal texture is
    // copied to the same corner: both must lie inside the atlas.
    const int64_t size = atlasInfo->atlasSize;
    GISystemData* data = nullptr;
    auto known = m_DataHashByGuid.find(system);
    // RepairSystemState records the GUID only after the system has been added, so an earlier call
    // finds nothing there and uses the data hash of the mapping instead.
    data = m_DataStore.FindSystemData(known != m_DataHashByGuid.end() ? known->second : info->radiositySystemHash);
    const GIKit::SystemCore* core = data != nullptr ? data->core : nullptr;
    const int64_t x = info->atlasOffsetX, y = info->atlasOffsetY;
    const int64_t w = core != nullptr ? core->header.outputWidth : 0;
    const int64_t h = core != nullptr ? core->header.outputHeight : 0;
    // All values are 64-bit, so the sums cannot wrap. A 100 wide output at x = 64 needs 164
    // columns: it fits an atlas of side 256 but not one of 128.
    bool fits = size > 0 && size <= kMaxTextureSide && x >= 0 && y >= 0 && x + w <= size && y + h <= size;
    const GINormalTexture* normals = data != nullptr ? data->normalTexture : nullptr;
    if (fits && outputType == 1 && normals != nullptr)
        fits = x + normals->width <= size && y + normals->height <= size;
    if (!fits)
    {
        LogAddFailureOnce(inputHash, "GIRuntimeManager: System output does not fit its atlas.");
        return nullptr;
    }

    SystemAtlasTextures* record = FindOrCreateAtlasRecord(atlasInfo->atlasHash);
    // Types 0 and 1 have textures of their own and any later type shares texture 0.
    // MarkAtlasTextureDirty must use the same rule, or the wrong texture would be uploaded.
    const int t = outputType < 2 ? outputType : 0;
    Texture2D* texture = ResolveTexture(record->texture[t]);
    if (texture == nullptr)
    {
        texture = CreateGITexture(int(size), int(size), kTexFormatRGBA32, 2, "Vantu GI SystemTex RGBM");
        record->texture[t] = texture != nullptr ? texture->GetInstanceID() : 0;
        // Marked dirty at once, so a new texture is uploaded even before the kit reports any
        // output for it.
        record->dirty[t] = 1;
    }
    if (outputType == 1)
    {
        Texture2D* directionality = ResolveTexture(record->texture[2]);
        if (directionality == nullptr)
        {
            directionality =
                CreateGITexture(int(size), int(size), kTexFormatRGBA32, 0, "Vantu GI SystemTex Directionality");
            record->texture[2] = directionality != nullptr ? directionality->GetInstanceID() : 0;
        }
        if (directionality != nullptr && normals != nullptr && directionality->GetTextureData() != nullptr)
        {
            // Unsharing comes before GetData, because the pointer has to refer to the data this
            // texture owns from then on.
            directionality->UnshareTextureData();
            uint8_t* pixels = directionality->GetTextureData()->GetData();
            for (int32_t row = 0; row < normals->height; ++row)
                std::memcpy(pixels + ((y + row) * size + x) * 4, normals->texels + size_t(row) * size_t(normals->width),
                            size_t(normals->width) * 4);
        }
        record->dirty[2] = 1;
    }
    // Set before the last check, so the caller receives the reference taken above even when the
    // return value is null.
    atlas = record;
    if (texture == nullptr || texture->GetTextureData() == nullptr)
        return nullptr;
    texture->UnshareTextureData();
    // The texel index is y * size + x, at four bytes each: in an atlas of side 64, a system at x =
    // 16, y = 2 starts at byte (128 + 16) * 4 = 576.
    return texture->GetTextureData()->GetData() + (y * size + x) * 4;
}

void GIRuntimeManager::MarkAtlasTextureDirty(const GIKit::Guid& system, int outputType)
{
    const GISceneMapping* mapping = SceneMapping();
    const GISystemAtlasInformation* atlas = mapping != nullptr ? mapping->GetSystemAtlas(HashFromGuid(system)) : nullptr;
    if (atlas == nullptr)
        return;
    auto it = m_AtlasByHash.find(atlas->atlasHash);
    if (it != m_AtlasByHash.end())
        it->second->dirty[outputType == 1 ? 1 : 0] = 1;
}

// Index 0 and 1 are the two output textures and 2 is the directionality. Null also covers an atlas
// no system has bound yet and a texture that has since been destroyed.
Texture2D* GIRuntimeManager::GetAtlasTexture(const Hash128& inputSystemHash, int index) const
{
    const GISceneMapping* mapping = SceneMapping();
    const GISystemAtlasInformation* atlas = mapping != nullptr ? mapping->GetSystemAtlas(inputSystemHash) : nullptr;
    if (atlas == nullptr || index < 0 || index > 2)
        return nullptr;
    auto it = m_AtlasByHash.find(atlas->atlasHash);
    return it != m_AtlasByHash.end() ? ResolveTexture(it->second->texture[index]) : nullptr;
}

void GIRuntimeManager::DestroyAtlasRecord(SystemAtlasTextures* record)
{
    if (record == nullptr)
        return;
    if (record->referenceCount.load(std::memory_order_acquire) > 0)
        ErrorString("Attempting to release atlas texture that is in use. Cannot release texture.");
    else
        for (int t = 0; t < 3; ++t)
            if (Texture2D* texture = ResolveTexture(record->texture[t]))
                DestroySingleObject(texture);
    // Counterpart of the placement new in FindOrCreateAtlasRecord; a plain delete would not match
    // the aligned allocation.
    record->~SystemAtlasTextures();
    VANTU_FREE(kMemGI, record);
}

void GIRuntimeManager::DestroyAllAtlasRecords()
{
    // Goes first because the map shares its pointers with the list, and the loop below frees what
    // they refer to.
    m_AtlasByHash.clear();
    for (SystemAtlasTextures* record : m_AtlasList)
        DestroyAtlasRecord(record);
    m_AtlasList.clear();
}

// Hands the scene three texture ids per atlas, in the order of the mapping's atlas list. An atlas
// without textures still gets its three entries, filled with black, so the position in the array
// stays equal to the atlas index.
void GIRuntimeManager::PublishAtlasTextures()
{
    LightmapSettings* settings = Settings();
    if (settings == nullptr)
        return;
    const GISceneMapping& mapping = settings->GetGISceneMapping();
    std::vector<TextureID> ids;
    const std::vector<GISystemAtlasInformation>& atlases = mapping.GetSystemAtlases();
    for (const GISystemAtlasInformation& atlas : atlases)
    {
        const std::vector<GISystemInformation>& systems = mapping.GetSystems();
        // Any system of the atlas would lead to the same record, so its first one is enough. An
        // index out of range falls back to the zero hash.
        const Hash128 first = atlas.firstSystemId >= 0 && size_t(atlas.firstSystemId) < systems.size()
                                  ? systems[size_t(atlas.firstSystemId)].inputSystemHash
                                  : Hash128();
        for (int t = 0; t < 3; ++t)
            ids.push_back(LightmapSettings::GetTextureIDOrBlack(GetAtlasTexture(first, t)));
    }
    // The flat list is read as rows of three: with two atlases there are six ids, and row 1 starts
    // at ids[3].
    settings->SetDynamicLightmapTextures(reinterpret_cast<const TextureID(*)[3]>(ids.data()), int(atlases.size()));
}

// ---------------------------------------------------------------- the one manager

GIRuntimeManager* GetGIRuntimeManager()
{
    return s_GIRuntimeManager;
}

bool HasGIRuntimeManager()
{
    return s_GIRuntimeManager != nullptr;
}

// Calling it again while the manager exists does nothing. The registry is created first because
// the manager's constructor looks it up and registers itself there.
void CreateGIRuntime()
{
    if (s_GIRuntimeManager != nullptr)
        return;
    GISceneManager::Create();
    s_GIRuntimeManager = VANTU_NEW(GIRuntimeManager, kMemGI);
    SetGIRuntimeInterface(s_GIRuntimeManager);
    RealtimeGIHooks hooks;
    hooks.exists = &HasGIRuntimeManager;
    hooks.cameraStep = &DrawGIDebugView;
    SetRealtimeGIHooks(hooks);
}

void DestroyGIRuntime()
{
    if (s_GIRuntimeManager == nullptr)
        return;
    // The default hooks go in first, so nothing is called through the old ones while the manager
    // is being destroyed.
    SetRealtimeGIHooks(RealtimeGIHooks());
    // Cleared only if it still refers to this manager; an interface that someone else installed in
    // the meantime is left alone.
    if (GetGIRuntimeInterface() == s_GIRuntimeManager)
        SetGIRuntimeInterface(nullptr);
    // The destructor removes the manager from the registry, so the registry may be destroyed only
    // after this.
    VANTU_DELETE(s_GIRuntimeManager, kMemGI);
    s_GIRuntimeManager = nullptr;
    GISceneManager::Destroy();
}

namespace
{
// After the kit's allocator (order -10), which the manager's kit objects use.
RegisterRuntimeInitializeAndCleanup s_GIRuntimeRegistration(CreateGIRuntime, DestroyGIRuntime, -9);
}  // namespace
