#include "Runtime/Camera/Light.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

Light::Light(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(Light, "Light")

VANTU_CORE_CLASS_REGISTRATION(Light)
{
    RegisterClassCallbacks(ClassID(Light), &Light::RegisterClassRecord, nullptr, nullptr, nullptr);
}
