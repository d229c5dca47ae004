#include "Runtime/Player/ResourceManager.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

ResourceManager::ResourceManager(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(ResourceManager, "ResourceManager")

VANTU_CORE_CLASS_REGISTRATION(ResourceManager)
{
    RegisterClassCallbacks(ClassID(ResourceManager), &ResourceManager::RegisterClassRecord, nullptr, nullptr, nullptr);
}
