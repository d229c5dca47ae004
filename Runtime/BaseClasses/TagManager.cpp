#include "Runtime/BaseClasses/TagManager.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

TagManager::TagManager(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(TagManager, "TagManager")

VANTU_CORE_CLASS_REGISTRATION(TagManager)
{
    RegisterClassCallbacks(ClassID(TagManager), &TagManager::RegisterClassRecord, nullptr, nullptr, nullptr);
}
