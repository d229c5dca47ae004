/*
 * Runs static script methods from serialized tables that refer to each other by index. Transfer
 * reads or writes the tables, and RunRuntimeInitializeOnLoadMethods starts execution when the
 * manager exists and the scripting runtime is up. ExecuteInitializeOnLoad then hands the two order
 * lists to RunMethodList, which follows each entry from method to class to assembly and namespace
 * names before invoking it. The sequence comes from those lists; m_OrderNumber is not consulted
 * while running.
 */
#include "Runtime/Player/RuntimeInitializeOnLoadManager.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Serialize/VirtualTransfers.h"

RuntimeInitializeOnLoadManager::RuntimeInitializeOnLoadManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode)
{
}

template <class TransferFunction>
void RuntimeInitializeOnLoadManager::ClassInfo::Transfer(TransferFunction& transfer)
{
    // The sequence of Transfer and Align calls defines the stored layout. Reordering them, or
    // dropping an alignment, would make existing data read into the wrong fields.
    transfer.Transfer(m_AssemblyNameIndex, "m_AssemblyNameIndex");
    transfer.Transfer(m_NamespaceIndex, "m_NamespaceIndex");
    transfer.Align();
    transfer.Transfer(m_ClassName, "m_ClassName");
    transfer.Align();
    transfer.Transfer(m_NumOfMethods, "m_NumOfMethods");
    transfer.Transfer(m_MethodIndex, "m_MethodIndex");
    transfer.Align();
    transfer.Transfer(m_IsVantuClass, "m_IsVantuClass");
    transfer.Align();
}

template <class TransferFunction>
void RuntimeInitializeOnLoadManager::ClassMethodInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ClassIndex, "m_ClassIndex");
    transfer.Transfer(m_MethodName, "m_MethodName");
    transfer.Align();
    transfer.Transfer(m_OrderNumber, "m_OrderNumber");
    transfer.Align();
}

template <class TransferFunction>
void RuntimeInitializeOnLoadManager::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(1);
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    transfer.Transfer(m_NamespaceNames, "m_NamespaceNames");
    transfer.Align();
    transfer.Transfer(m_ClassInfos, "m_ClassInfos");
    transfer.Align();
    transfer.Transfer(m_ClassMethodInfos, "m_ClassMethodInfos");
    transfer.Align();
    transfer.Transfer(m_VantuMethodExecutionOrders, "m_VantuMethodExecutionOrders");
    transfer.Transfer(m_MethodExecutionOrders, "m_MethodExecutionOrders");
    transfer.Align();
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(RuntimeInitializeOnLoadManager)

namespace
{
template <class T>
const T* ElementAt(const std::vector<T>& list, int32_t index)
{
    // The sign is tested before the cast, since -1 as size_t would become a huge number. With
    // three elements, index 2 gives the last one and index 3 gives null. The pointer is good only
    // until the vector changes.
    return index >= 0 && (size_t)index < list.size() ? &list[(size_t)index] : nullptr;
}
}  // namespace

void RuntimeInitializeOnLoadManager::RunMethodList(const std::vector<int32_t>& order)
{
    for (int32_t methodIndex : order)
    {
        // The build tools keep every index in range; damaged data must not
        // read outside the lists.
        const ClassMethodInfo* method = ElementAt(m_ClassMethodInfos, methodIndex);
        // Null passes down the chain: a bad method index leaves the class null, which leaves both
        // names null. For example, entry 4 with m_ClassIndex 2 continues at m_ClassInfos[2], whose
        // two indices pick the names.
        const ClassInfo* classInfo = method != nullptr ? ElementAt(m_ClassInfos, method->m_ClassIndex) : nullptr;
        const std::string* assembly =
            classInfo != nullptr ? ElementAt(m_AssemblyNames, classInfo->m_AssemblyNameIndex) : nullptr;
        const std::string* nameSpace =
            classInfo != nullptr ? ElementAt(m_NamespaceNames, classInfo->m_NamespaceIndex) : nullptr;
        // Testing these two is enough: if both are set, method and classInfo are set too, so the
        // code below may dereference them.
        if (assembly == nullptr || nameSpace == nullptr)
        {
            ErrorString(Format("RuntimeInitializeOnLoadManager: method entry %d refers outside its lists; skipped.",
                               methodIndex));
            continue;
        }
        ScriptingClass* klass =
            GetScriptingClass(assembly->c_str(), nameSpace->c_str(), classInfo->m_ClassName.c_str());
        if (klass == nullptr)
            continue;
        ScriptingInvocation invocation = ScriptingInvocation::CreateForClassMethod(klass, method->m_MethodName.c_str());
        // The class exists but the method was not found in it; the entry is skipped without a
        // message.
        if (invocation.method.IsNull())
            continue;
        invocation.logException = true;
        // The script may alter the tables, so the pointers looked up above must not be used after
        // this call. The next round looks its own up again.
        invocation.InvokeNoOut();
    }
}

void RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad()
{
    // Copies: a method may change the manager while the lists run.
    const std::vector<int32_t> engineMethods = m_VantuMethodExecutionOrders;
    RunMethodList(engineMethods);
    // Copied only after the engine methods have run, so a change they make to the game's list
    // takes effect. Once copied, the list being run no longer follows the member.
    const std::vector<int32_t> gameMethods = m_MethodExecutionOrders;
    RunMethodList(gameMethods);
}

RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManagerPtr()
{
    return static_cast<RuntimeInitializeOnLoadManager*>(
        GetManagerSlotOfClass(kRuntimeInitializeOnLoadManagerSlot, ClassID(RuntimeInitializeOnLoadManager)));
}

void RunRuntimeInitializeOnLoadMethods()
{
    RuntimeInitializeOnLoadManager* manager = GetRuntimeInitializeOnLoadManagerPtr();
    // Both conditions are needed: the lookup gives null without a manager, and the methods cannot
    // be invoked before scripting has started.
    if (manager != nullptr && IsScriptingRuntimeStarted())
        manager->ExecuteInitializeOnLoad();
}

VANTU_IMPLEMENT_OBJECT_CLASS(RuntimeInitializeOnLoadManager, "RuntimeInitializeOnLoadManager")

VANTU_CORE_CLASS_REGISTRATION(RuntimeInitializeOnLoadManager)
{
    RegisterClassCallbacks(ClassID(RuntimeInitializeOnLoadManager),
                           &RuntimeInitializeOnLoadManager::RegisterClassRecord, nullptr, nullptr, nullptr);
}
