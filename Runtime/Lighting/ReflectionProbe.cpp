#include "Runtime/Lighting/ReflectionProbe.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

ReflectionProbe::ReflectionProbe(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(ReflectionProbe, "ReflectionProbe")

VANTU_CORE_CLASS_REGISTRATION(ReflectionProbe)
{
    RegisterClassCallbacks(ClassID(ReflectionProbe), &ReflectionProbe::RegisterClassRecord, nullptr, nullptr, nullptr);
}
