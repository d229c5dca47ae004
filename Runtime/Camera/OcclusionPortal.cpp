#include "Runtime/Camera/OcclusionPortal.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

OcclusionPortal::OcclusionPortal(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(OcclusionPortal, "OcclusionPortal")

VANTU_CORE_CLASS_REGISTRATION(OcclusionPortal)
{
    RegisterClassCallbacks(ClassID(OcclusionPortal), &OcclusionPortal::RegisterClassRecord, nullptr, nullptr, nullptr);
}
