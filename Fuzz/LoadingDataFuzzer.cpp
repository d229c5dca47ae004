// The loading data of a build: a level's preload list, the resources
// folders' table and the load-time method lists come from the data folder or
// a downloaded bundle. Each input is read as each through the three reading
// transfer kinds; lookups over what was read stay in bounds, dependency
// walks end, and the method lists run only over entries inside their lists.
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Player/ResourceManager.h"
#include "Runtime/Player/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

namespace
{
void Check(ResourceManager& resources)
{
    for (const auto& entry : resources.m_Container)
        resources.FindResources(entry.first);
    for (const ResourceManager_Dependency& dependency : resources.m_DependentAssets)
        resources.PreloadDependencies(dependency.m_Object.GetInstanceID());
}

void Check(RuntimeInitializeOnLoadManager& manager)
{
    // Without a script runtime no class is found: only the index checks run.
    manager.ExecuteInitializeOnLoad();
}

void Check(PreloadData&) {}

std::vector<uint8_t> WritePreloadSeed()
{
    PreloadData* preload = NewFuzzObject<PreloadData>();
    preload->SetName("preload");
    for (int i = 0; i < 4; ++i)
        preload->m_Assets.push_back(PPtr<Object>(100 + i));
    preload->m_Dependencies.push_back(ConstString("bundle", kMemTempAlloc));
    std::vector<uint8_t> bytes = WriteFuzzObject(*preload);
    DeleteFuzzObject(preload);
    return bytes;
}

std::vector<uint8_t> WriteResourcesSeed()
{
    ResourceManager* resources = NewFuzzObject<ResourceManager>();
    const char* paths[] = {"textures/stone", "textures/stone", "prefabs/player"};
    for (int i = 0; i < 3; ++i)
        resources->m_Container.insert(std::make_pair(std::string(paths[i]), PPtr<Object>(10 + i)));
    for (int i = 0; i < 3; ++i)
    {
        ResourceManager_Dependency dependency;
        dependency.m_Object = PPtr<Object>(10 + i);
        dependency.m_Dependencies.push_back(PPtr<Object>(10 + (i + 1) % 3));
        resources->m_DependentAssets.push_back(dependency);
    }
    std::vector<uint8_t> bytes = WriteFuzzObject(*resources);
    DeleteFuzzObject(resources);
    return bytes;
}

std::vector<uint8_t> WriteMethodsSeed()
{
    RuntimeInitializeOnLoadManager* manager = NewFuzzObject<RuntimeInitializeOnLoadManager>();
    manager->m_AssemblyNames = {"Game.dll", "VantuEngine.dll"};
    manager->m_NamespaceNames = {"", "Game"};
    RuntimeInitializeOnLoadManager::ClassInfo info;
    info.m_AssemblyNameIndex = 1;
    info.m_NamespaceIndex = 1;
    info.m_ClassName = "Boot";
    info.m_NumOfMethods = 2;
    manager->m_ClassInfos = {info};
    RuntimeInitializeOnLoadManager::ClassMethodInfo method;
    method.m_MethodName = "Start";
    manager->m_ClassMethodInfos = {method, method};
    manager->m_VantuMethodExecutionOrders = {1};
    manager->m_MethodExecutionOrders = {0, 1};
    std::vector<uint8_t> bytes = WriteFuzzObject(*manager);
    DeleteFuzzObject(manager);
    return bytes;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    const std::vector<uint8_t> seeds[] = {WritePreloadSeed(), WriteResourcesSeed(), WriteMethodsSeed()};
    const char* names[] = {"preload", "resources", "methods"};
    for (int i = 0; i < 3; ++i)
        VantuFuzzWriteSeed(folder, names[i], seeds[i].data(), seeds[i].size());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    auto check = [](auto& object) { Check(object); };
    ReadFuzzObjectEveryWay<PreloadData>(bytes, check);
    ReadFuzzObjectEveryWay<ResourceManager>(bytes, check);
    ReadFuzzObjectEveryWay<RuntimeInitializeOnLoadManager>(bytes, check);
    return 0;
}
