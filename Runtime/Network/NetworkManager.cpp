#include "Runtime/Network/NetworkManager.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

NetworkManager::NetworkManager(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(NetworkManager, "NetworkManager")

VANTU_CORE_CLASS_REGISTRATION(NetworkManager)
{
    RegisterClassCallbacks(ClassID(NetworkManager), &NetworkManager::RegisterClassRecord, nullptr, nullptr, nullptr);
}
