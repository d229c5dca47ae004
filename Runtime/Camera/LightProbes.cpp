#include "Runtime/Camera/LightProbes.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

LightProbes::LightProbes(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(LightProbes, "LightProbes")

VANTU_CORE_CLASS_REGISTRATION(LightProbes)
{
    RegisterClassCallbacks(ClassID(LightProbes), &LightProbes::RegisterClassRecord, nullptr, nullptr, nullptr);
}
