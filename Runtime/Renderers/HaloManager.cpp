#include "Runtime/Renderers/HaloManager.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

HaloManager::HaloManager(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(HaloManager, "HaloManager")

VANTU_CORE_CLASS_REGISTRATION(HaloManager)
{
    RegisterClassCallbacks(ClassID(HaloManager), &HaloManager::RegisterClassRecord, nullptr, nullptr, nullptr);
}
