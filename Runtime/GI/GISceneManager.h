#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Utilities/Hash128.h"

// One GI-relevant light as the scene side tracks it.
struct GILightSetElement
{
    Hash128 hash;
    int32_t instanceID = 0;
};

// Lights ordered by their GI hash (equal hashes collapse to one), with a
// content hash over the ordered hashes, so that an unchanged selection costs
// one comparison.
class GISortedLightSet
{
public:
    void Insert(const GILightSetElement& element);
    // Removes the element with that hash; false when there is none.
    bool RemoveHash(const Hash128& hash);
    void Clear();
    size_t Size();
    const std::vector<GILightSetElement>& GetSorted();
    const Hash128& GetContentHash();

private:
    void SortIfNeeded();
    std::vector<GILightSetElement> m_Elements;
    Hash128 m_ContentHash;
    bool m_NeedsSort = false;
    bool m_HashDirty = false;
};

// What changed between two light sets, each list in ascending hash order.
struct GILightChanges
{
    std::vector<GILightSetElement> additions;
    std::vector<GILightSetElement> removals;
    size_t Count() const { return additions.size() + removals.size(); }
};
void CompareGILightSets(GISortedLightSet& oldSet, GISortedLightSet& newSet, GILightChanges& changes);

// A GI runtime as the scene side drives it.
class GISceneManagerClient
{
public:
    enum
    {
        kPhaseLights = 8,
        kPhaseEnvironment = 16,
        kPhasePreUpdate = 32,
        kPhaseUpdate = 64,
    };

    virtual ~GISceneManagerClient() {}
    virtual int32_t GetPriority() { return 2147483647; }
    virtual int32_t GetUpdatePhases() { return 0; }
    virtual void LoadSceneData(const std::string& scenePath) { (void)scenePath; }
    virtual void PreUpdate() {}
    // Applies the changes to the lights the client was told about.
    virtual void UpdateLights(const GILightChanges& changes, int32_t selectedLightCount);
    virtual void UpdateEnvironment(const Hash128& hash) { m_EnvironmentHash = hash; }
    virtual int32_t GetLightSelectionMask() { return 3; }
    virtual void Update() {}
    virtual void Reset();
    virtual Hash128 GetEnvironmentHash();
    virtual bool IsActive() { return true; }
    // For a client's own use; the registry never calls it.
    virtual void ReleaseInputBuffers() {}

    GISortedLightSet& GetLights() { return m_Lights; }
    const Hash128& GetLastEnvironmentHash() const { return m_EnvironmentHash; }

private:
    GISortedLightSet m_Lights;
    Hash128 m_EnvironmentHash;
};

// The one registry of GI clients, from the GI runtime's start to its end.
class GISceneManager
{
public:
    static void Create();
    static void Destroy();
    // Once per frame from the player loop; nothing while there is no registry.
    static void Update();

    // In ascending priority order.
    void AddClient(GISceneManagerClient* client);
    void RemoveClient(GISceneManagerClient* client);
    void LoadSceneData(const std::string& scenePath);
    void Reset();
    const std::vector<GISceneManagerClient*>& GetClients() const { return m_Clients; }

private:
    void UpdateClients();
    std::vector<GISceneManagerClient*> m_Clients;
};

GISceneManager* GetGISceneManager();
bool HasGISceneManager();
