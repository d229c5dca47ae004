#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Managers/GlobalGameManager.h"

struct ScriptingObject;

// One asset of the resources folders and the assets it depends on.
struct ResourceManager_Dependency
{
    PPtr<Object> m_Object;
    std::vector<PPtr<Object>> m_Dependencies;

    static const char* GetTypeString() { return "ResourceManager_Dependency"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Object, "m_Object");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
    }
};

// The contents of the project's resources folders: lower-case asset paths
// to assets (several may share a path, in file order), and what each asset
// depends on, sorted by the asset's instance id after every read.
class ResourceManager : public GlobalGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(ResourceManager, GlobalGameManager, ResourceManager)

public:
    typedef std::multimap<std::string, PPtr<Object>> Container;
    typedef std::pair<Container::const_iterator, Container::const_iterator> Range;

    ResourceManager(MemLabelIdentifier label, ObjectCreationMode mode);
    bool ClassFlagQuery() const override { return true; }

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // ASCII A-Z lowered, nothing else changed (a backslash stays one).
    Range FindResources(const std::string& path) const;
    // Loads what the asset depends on: script assets first, then all. A long
    // chain of dependencies walks an explicit stack, not the call stack.
    void PreloadDependencies(int32_t instanceID);
    // The first asset of the path whose script type is the type or derives
    // from it, or a component of that type on a GameObject asset; null when none.
    Object* Load(const std::string& path, ScriptingObject* systemType);

    Container m_Container;
    std::vector<ResourceManager_Dependency> m_DependentAssets;

private:
    void SortDependencies();
    // One pass; scriptsOnly loads only script assets (it still walks through all).
    void PreloadDependenciesPass(int32_t instanceID, bool scriptsOnly);
    const ResourceManager_Dependency* FindDependencies(int32_t instanceID) const;
};

// Table slot 12; null while absent.
ResourceManager* GetResourceManagerPtr();
