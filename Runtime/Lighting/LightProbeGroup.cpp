#include "Runtime/Lighting/LightProbeGroup.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

LightProbeGroup::LightProbeGroup(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(LightProbeGroup, "LightProbeGroup")

VANTU_CORE_CLASS_REGISTRATION(LightProbeGroup)
{
    RegisterClassCallbacks(ClassID(LightProbeGroup), &LightProbeGroup::RegisterClassRecord, nullptr, nullptr, nullptr);
}
