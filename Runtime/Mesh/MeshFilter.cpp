#include "Runtime/Mesh/MeshFilter.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

MeshFilter::MeshFilter(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(MeshFilter, "MeshFilter")

VANTU_CORE_CLASS_REGISTRATION(MeshFilter)
{
    RegisterClassCallbacks(ClassID(MeshFilter), &MeshFilter::RegisterClassRecord, nullptr, nullptr, nullptr);
}
