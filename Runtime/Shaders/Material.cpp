#include "Runtime/Shaders/Material.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

Material::Material(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(Material, "Material")

VANTU_CORE_CLASS_REGISTRATION(Material)
{
    RegisterClassCallbacks(ClassID(Material), &Material::RegisterClassRecord, nullptr, nullptr, nullptr);
}
