#include "Runtime/Mesh/Mesh.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

Mesh::Mesh(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(Mesh, "Mesh")

VANTU_CORE_CLASS_REGISTRATION(Mesh)
{
    RegisterClassCallbacks(ClassID(Mesh), &Mesh::RegisterClassRecord, nullptr, nullptr, nullptr);
}
