/*
 * Keeps the registry of GI clients and, on every update, tells active ones what changed in their
 * lights and environment. UpdateClients runs four phases in a fixed order: pre-update, lights,
 * environment, update; a client's phase bits pick the ones it takes part in. Changes are found by
 * hash: the lights selected now go into a fresh GISortedLightSet that is compared with the set the
 * client holds, and the current environment hash is compared with the client's last one. The
 * registry holds plain pointers and does not delete its clients.
 */
#include "Runtime/GI/GISceneManager.h"

#include <algorithm>
#include <new>

#include "Runtime/Camera/Light.h"
#include "Runtime/GI/GIEnvironmentInputs.h"
#include "Runtime/GI/GIInputHashes.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
GISceneManager* s_GISceneManager = nullptr;

// Leaves instanceID out of the order, which lets RemoveHash search with a key that has the right
// hash and a placeholder ID of 0.
bool ElementLess(const GILightSetElement& a, const GILightSetElement& b)
{
    return Hash128Less(a.hash, b.hash);
}
}  // namespace

void GISortedLightSet::Insert(const GILightSetElement& element)
{
    m_Elements.push_back(element);
    m_NeedsSort = true;
    m_HashDirty = true;
}

bool GISortedLightSet::RemoveHash(const Hash128& hash)
{
    // The binary search needs the order. Sorting also collapses equal hashes, so taking out one
    // element removes the hash altogether.
    SortIfNeeded();
    const GILightSetElement key{hash, 0};
    auto found = std::lower_bound(m_Elements.begin(), m_Elements.end(), key, ElementLess);
    if (found == m_Elements.end() || found->hash != hash)
        return false;
    // The last element fills the gap; the set is sorted again before the
    // next ordered read.
    *found = m_Elements.back();
    m_Elements.pop_back();
    m_NeedsSort = true;
    m_HashDirty = true;
    return true;
}

void GISortedLightSet::Clear()
{
    m_Elements.clear();
    m_NeedsSort = true;
    m_HashDirty = true;
}

size_t GISortedLightSet::Size()
{
    SortIfNeeded();
    return m_Elements.size();
}

void GISortedLightSet::SortIfNeeded()
{
    if (!m_NeedsSort)
        return;
    // std::unique drops only neighbouring duplicates, so the sort has to come first: hashes 5, 2,
    // 5 become 2, 5, 5 and then 2, 5. Which instanceID survives among equal hashes is not defined,
    // because std::sort is not stable.
    std::sort(m_Elements.begin(), m_Elements.end(), ElementLess);
    auto last = std::unique(m_Elements.begin(), m_Elements.end(),
                            [](const GILightSetElement& a, const GILightSetElement& b) { return a.hash == b.hash; });
    m_Elements.erase(last, m_Elements.end());
    m_NeedsSort = false;
}

const std::vector<GILightSetElement>& GISortedLightSet::GetSorted()
{
    SortIfNeeded();
    return m_Elements;
}

// Covers the light hashes but not the instance IDs. Sorting first makes the result independent of
// insertion order. The returned reference is to a member that a later call may rewrite.
const Hash128& GISortedLightSet::GetContentHash()
{
    SortIfNeeded();
    if (m_HashDirty)
    {
        // Chaining restarts from a default hash; continuing from the old value would make the
        // result depend on earlier contents.
        m_ContentHash = Hash128();
        for (const GILightSetElement& element : m_Elements)
            ChainHash128(m_ContentHash, element.hash.bytes, sizeof(element.hash.bytes));
        m_HashDirty = false;
    }
    return m_ContentHash;
}

// Walks both sorted sets in step, like a merge. With hashes 1, 3, 5 before and 3, 4 after, 1 is a
// removal, 3 is in both and skipped, 4 is an addition, and 5 is a removal once the new set has run
// out.
void CompareGILightSets(GISortedLightSet& oldSet, GISortedLightSet& newSet, GILightChanges& changes)
{
    changes.additions.clear();
    changes.removals.clear();
    if (oldSet.GetContentHash() == newSet.GetContentHash())
        return;
    const std::vector<GILightSetElement>& before = oldSet.GetSorted();
    const std::vector<GILightSetElement>& after = newSet.GetSorted();
    size_t i = 0, j = 0;
    while (i < before.size() || j < after.size())
    {
        // The end-of-list tests stand before the comparisons so that neither index is read past
        // its end.
        if (j == after.size() || (i < before.size() && Hash128Less(before[i].hash, after[j].hash)))
            changes.removals.push_back(before[i++]);
        else if (i == before.size() || Hash128Less(after[j].hash, before[i].hash))
            changes.additions.push_back(after[j++]);
        else
        {
            ++i;
            ++j;
        }
    }
}

// The next lights phase compares against m_Lights, so an override that does not bring it up to
// date is handed the same changes again. A light whose hash changed arrives as a removal of the
// old hash plus an addition of the new one.
void GISceneManagerClient::UpdateLights(const GILightChanges& changes, int32_t selectedLightCount)
{
    (void)selectedLightCount;
    for (const GILightSetElement& removal : changes.removals)
        m_Lights.RemoveHash(removal.hash);
    for (const GILightSetElement& addition : changes.additions)
        m_Lights.Insert(addition);
}

void GISceneManagerClient::Reset()
{
    // With an empty set, the next lights phase reports the whole selection as additions.
    m_Lights.Clear();
    m_EnvironmentHash = Hash128();
}

Hash128 GISceneManagerClient::GetEnvironmentHash()
{
    return ComputeEnvironmentHash();
}

void GISceneManager::Create()
{
    if (s_GISceneManager != nullptr)
        return;
    void* storage = VANTU_MALLOC(kMemGI, sizeof(GISceneManager));
    s_GISceneManager = new (storage) GISceneManager();
}

void GISceneManager::Destroy()
{
    if (s_GISceneManager == nullptr)
        return;
    // The object was built by placement new in labelled memory, so the destructor is run by hand
    // and the block freed under the same label.
    s_GISceneManager->~GISceneManager();
    VANTU_FREE(kMemGI, s_GISceneManager);
    s_GISceneManager = nullptr;
}

void GISceneManager::Update()
{
    if (s_GISceneManager != nullptr)
        s_GISceneManager->UpdateClients();
}

void GISceneManager::AddClient(GISceneManagerClient* client)
{
    m_Clients.push_back(client);
    // Null entries go last, and two nulls compare as equal, which keeps the ordering valid for
    // std::sort. Clients of equal priority have no guaranteed order among themselves.
    std::sort(m_Clients.begin(), m_Clients.end(),
              [](GISceneManagerClient* a, GISceneManagerClient* b)
              {
                  if (a == nullptr || b == nullptr)
                      return a != nullptr;
                  return a->GetPriority() < b->GetPriority();
              });
}

void GISceneManager::RemoveClient(GISceneManagerClient* client)
{
    // Takes out the first match only. Erasing keeps the others in priority order, so no new sort
    // is needed.
    auto found = std::find(m_Clients.begin(), m_Clients.end(), client);
    if (found != m_Clients.end())
        m_Clients.erase(found);
}

void GISceneManager::LoadSceneData(const std::string& scenePath)
{
    for (GISceneManagerClient* client : m_Clients)
        if (client != nullptr)
            client->LoadSceneData(scenePath);
}

void GISceneManager::Reset()
{
    for (GISceneManagerClient* client : m_Clients)
        if (client != nullptr)
            client->Reset();
}

namespace
{
void UpdateClientLights(GISceneManagerClient& client)
{
    std::vector<Light*> selected;
    const int count = CollectGILights(selected, client.GetLightSelectionMask());
    GISortedLightSet current;
    for (Light* light : selected)
        current.Insert(GILightSetElement{ComputeLightHash(*light), light->GetInstanceID()});
    GILightChanges changes;
    // The change lists hold copies of the elements, so the client can alter its own set while it
    // applies them.
    CompareGILightSets(client.GetLights(), current, changes);
    if (changes.Count() > 0)
        client.UpdateLights(changes, count);
}
}  // namespace

void GISceneManager::UpdateClients()
{
    // The phases run over this copy, so a callback that adds or removes a client does not disturb
    // the loops; a client added meanwhile waits for the next update.
    std::vector<GISceneManagerClient*> active;
    for (GISceneManagerClient* client : m_Clients)
        if (client != nullptr && client->IsActive())
            active.push_back(client);
    if (active.empty())
        return;
    // One phase finishes for all active clients before the next begins. The phase bits are asked
    // for again in each loop.
    for (GISceneManagerClient* client : active)
        if ((client->GetUpdatePhases() & GISceneManagerClient::kPhasePreUpdate) != 0)
            client->PreUpdate();
    for (GISceneManagerClient* client : active)
        if ((client->GetUpdatePhases() & GISceneManagerClient::kPhaseLights) != 0)
            UpdateClientLights(*client);
    for (GISceneManagerClient* client : active)
        if ((client->GetUpdatePhases() & GISceneManagerClient::kPhaseEnvironment) != 0)
        {
            const Hash128 hash = client->GetEnvironmentHash();
            // The base UpdateEnvironment stores the hash. An override that does not pass it on is
            // called again on the next update.
            if (hash != client->GetLastEnvironmentHash())
                client->UpdateEnvironment(hash);
        }
    for (GISceneManagerClient* client : active)
        if ((client->GetUpdatePhases() & GISceneManagerClient::kPhaseUpdate) != 0)
            client->Update();
}

GISceneManager* GetGISceneManager()
{
    return s_GISceneManager;
}

bool HasGISceneManager()
{
    return s_GISceneManager != nullptr;
}
