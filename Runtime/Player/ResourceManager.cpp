/*
 * Finds assets by lower-cased path and returns the first match for a requested script type,
 * loading its dependencies on the way. Transfer fills a multimap from path to asset and a vector
 * of dependency entries, which is sorted after reading because FindDependencies uses a binary
 * search. Load ties the steps together: FindResources yields the candidates, PreloadDependencies
 * makes two passes over a candidate's dependency graph, and the script classes are compared last.
 * Code that changes the dependency vector in another way must restore its order before the next
 * lookup.
 */
#include "Runtime/Player/ResourceManager.h"

#include <algorithm>
#include <set>
#include <type_traits>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/VirtualTransfers.h"

ResourceManager::ResourceManager(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

template <class TransferFunction>
void ResourceManager::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Container, "m_Container");
    transfer.Transfer(m_DependentAssets, "m_DependentAssets");
    // Settled at compile time: the three reading transfers sort, while the other instantiations
    // leave the vector untouched.
    constexpr bool kReads = std::is_same_v<TransferFunction, SafeReadTransfer> ||
                            std::is_same_v<TransferFunction, StreamReadTransfer> ||
                            std::is_same_v<TransferFunction, SwappedReadTransfer>;
    if constexpr (kReads)
        SortDependencies();
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(ResourceManager)

void ResourceManager::SortDependencies()
{
    // Stable, so entries with equal ids keep their file order and lower_bound lands on the
    // earliest of them.
    std::stable_sort(m_DependentAssets.begin(), m_DependentAssets.end(),
                     [](const ResourceManager_Dependency& a, const ResourceManager_Dependency& b)
                     { return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID(); });
}

ResourceManager::Range ResourceManager::FindResources(const std::string& path) const
{
    std::string lower = path;
    for (char& c : lower)
    {
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    }
    // "Textures/Rock" is looked up as "textures/rock". An unknown path gives two equal iterators,
    // so a loop over the range does nothing.
    return m_Container.equal_range(lower);
}

const ResourceManager_Dependency* ResourceManager::FindDependencies(int32_t instanceID) const
{
    auto found = std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), instanceID,
                                  [](const ResourceManager_Dependency& entry, int32_t id)
                                  { return entry.m_Object.GetInstanceID() < id; });
    // lower_bound stops at the first id that is not smaller: among 10, 20 and 35, a search for 25
    // stops at 35, hence the equality test. The pointer leads into m_DependentAssets and is
    // invalid once that vector reallocates or is sorted.
    return found != m_DependentAssets.end() && found->m_Object.GetInstanceID() == instanceID ? &*found : nullptr;
}

void ResourceManager::PreloadDependenciesPass(int32_t instanceID, bool scriptsOnly)
{
    PersistentManager* persistent = GetPersistentManager();
    // Ids are marked on entry, not when finished, so a cycle such as 1 to 2 to 1 ends. Only ids
    // with a dependency entry are marked; an asset shared by two parents is walked once but may be
    // resolved twice.
    std::set<int32_t> visited;
    // Each frame is an asset whose dependencies are being walked and the
    // position of the next one: the walk visits them in the order recursion
    // would, without using the call stack.
    struct Frame
    {
        const ResourceManager_Dependency* entry;
        size_t next;
    };
    std::vector<Frame> stack;
    auto enter = [&](int32_t id)
    {
        if (visited.count(id) != 0)
            return;
        const ResourceManager_Dependency* entry = FindDependencies(id);
        if (entry == nullptr)
            return;
        visited.insert(id);
        stack.push_back(Frame{entry, 0});
    };
    enter(instanceID);
    while (!stack.empty())
    {
        Frame& frame = stack.back();
        if (frame.next >= frame.entry->m_Dependencies.size())
        {
            stack.pop_back();
            continue;
        }
        // The position advances before enter runs, because its push_back may reallocate the stack
        // and leave the frame reference dangling. Nothing below may use frame.
        const int32_t dependency = frame.entry->m_Dependencies[frame.next++].GetInstanceID();
        const bool isScript =
            persistent != nullptr && persistent->ClassIDOfInstanceID(dependency) == ClassID(ScriptAsset);
        if (!scriptsOnly || isScript)
            ResolveInstanceID(dependency);
        // Runs even when the asset was not resolved above, so the script pass also reaches scripts
        // behind other assets.
        enter(dependency);
    }
}

void ResourceManager::PreloadDependencies(int32_t instanceID)
{
    PreloadDependenciesPass(instanceID, true);
    PreloadDependenciesPass(instanceID, false);
}

Object* ResourceManager::Load(const std::string& path, ScriptingObject* systemType)
{
    ScriptingClass* requested = systemType != nullptr ? ScriptingClassFromSystemType(systemType) : nullptr;
    if (requested == nullptr)
        return nullptr;
    Range range = FindResources(path);
    for (Container::const_iterator it = range.first; it != range.second; ++it)
    {
        const int32_t id = it->second.GetInstanceID();
        // An asset that cannot be resolved is passed over before its dependencies are walked; the
        // next asset with the same path still gets its turn.
        if (ResolveInstanceID(id) == nullptr)
            continue;
        PreloadDependencies(id);
        // Resolved afresh, so no pointer from before the preload is used after it.
        Object* object = ResolveInstanceID(id);
        if (object == nullptr)
            continue;
        ScriptingObject* wrapper = ScriptingWrapperFor(object);
        if (wrapper != nullptr && ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), requested))
            return object;
        // The asset's own type has already failed to match, so only a GameObject can still offer a
        // component. The static_cast below relies on this check.
        if (!object->IsDerivedFromClassID(ClassID(GameObject)))
            continue;
        Vantu::GameObject& gameObject = static_cast<Vantu::GameObject&>(*object);
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Object* component = gameObject.GetComponentPtrAtIndex(i);
            ScriptingObject* componentWrapper = component != nullptr ? ScriptingWrapperFor(component) : nullptr;
            if (componentWrapper != nullptr &&
                ScriptingClassIsSubclassOf(ScriptingObjectGetClass(componentWrapper), requested))
                return component;
        }
    }
    return nullptr;
}

ResourceManager* GetResourceManagerPtr()
{
    return static_cast<ResourceManager*>(GetManagerSlotOfClass(kResourceManagerSlot, ClassID(ResourceManager)));
}

VANTU_IMPLEMENT_OBJECT_CLASS(ResourceManager, "ResourceManager")

VANTU_CORE_CLASS_REGISTRATION(ResourceManager)
{
    RegisterClassCallbacks(ClassID(ResourceManager), &ResourceManager::RegisterClassRecord, nullptr, nullptr, nullptr);
}
