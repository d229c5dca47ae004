#include "Runtime/Renderers/LODGroup.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

LODGroup::LODGroup(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(LODGroup, "LODGroup")

VANTU_CORE_CLASS_REGISTRATION(LODGroup)
{
    RegisterClassCallbacks(ClassID(LODGroup), &LODGroup::RegisterClassRecord, nullptr, nullptr, nullptr);
}
