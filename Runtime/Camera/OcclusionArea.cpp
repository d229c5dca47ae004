#include "Runtime/Camera/OcclusionArea.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

OcclusionArea::OcclusionArea(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(OcclusionArea, "OcclusionArea")

VANTU_CORE_CLASS_REGISTRATION(OcclusionArea)
{
    RegisterClassCallbacks(ClassID(OcclusionArea), &OcclusionArea::RegisterClassRecord, nullptr, nullptr, nullptr);
}
