#include "Runtime/Player/RuntimeInitializeOnLoadManager.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

RuntimeInitializeOnLoadManager::RuntimeInitializeOnLoadManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode)
{
}

VANTU_IMPLEMENT_OBJECT_CLASS(RuntimeInitializeOnLoadManager, "RuntimeInitializeOnLoadManager")

VANTU_CORE_CLASS_REGISTRATION(RuntimeInitializeOnLoadManager)
{
    RegisterClassCallbacks(ClassID(RuntimeInitializeOnLoadManager),
                           &RuntimeInitializeOnLoadManager::RegisterClassRecord, nullptr, nullptr, nullptr);
}
