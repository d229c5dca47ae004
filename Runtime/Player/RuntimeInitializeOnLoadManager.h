#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Managers/GlobalGameManager.h"

// The static script methods to run once the first level has loaded, as the
// build tools listed them: engine-library methods first, then the game's,
// each list in its stored order.
class RuntimeInitializeOnLoadManager : public GlobalGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(RuntimeInitializeOnLoadManager, GlobalGameManager, RuntimeInitializeOnLoadManager)

public:
    struct ClassInfo
    {
        int32_t m_AssemblyNameIndex = 0;
        int32_t m_NamespaceIndex = 0;
        std::string m_ClassName;
        int32_t m_NumOfMethods = 0;
        int32_t m_MethodIndex = 0;
        bool m_IsVantuClass = false;

        static const char* GetTypeString() { return "ClassInfo"; }
        template <class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };

    struct ClassMethodInfo
    {
        int32_t m_ClassIndex = 0;
        std::string m_MethodName;
        int32_t m_OrderNumber = 0;

        static const char* GetTypeString() { return "ClassMethodInfo"; }
        template <class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };

    RuntimeInitializeOnLoadManager(MemLabelIdentifier label, ObjectCreationMode mode);

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The methods found in the loaded script assemblies run; a class that is
    // not there is skipped silently, an index outside its list with an error.
    void ExecuteInitializeOnLoad();

    std::vector<std::string> m_AssemblyNames;
    std::vector<std::string> m_NamespaceNames;
    std::vector<ClassInfo> m_ClassInfos;
    std::vector<ClassMethodInfo> m_ClassMethodInfos;
    std::vector<int32_t> m_VantuMethodExecutionOrders;
    std::vector<int32_t> m_MethodExecutionOrders;

private:
    void RunMethodList(const std::vector<int32_t>& order);
};

// Table slot 17; null while absent.
RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManagerPtr();
// The player's start-up step after the first level: runs the manager's methods, if any.
void RunRuntimeInitializeOnLoadMethods();
