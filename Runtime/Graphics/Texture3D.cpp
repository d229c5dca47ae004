#include "Runtime/Graphics/Texture3D.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

Texture3D::Texture3D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(Texture3D, "Texture3D")

VANTU_CORE_CLASS_REGISTRATION(Texture3D)
{
    RegisterClassCallbacks(ClassID(Texture3D), &Texture3D::RegisterClassRecord, nullptr, nullptr, nullptr);
}
