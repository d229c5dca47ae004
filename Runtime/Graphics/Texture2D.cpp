#include "Runtime/Graphics/Texture2D.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

Texture2D::Texture2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(Texture2D, "Texture2D")

VANTU_CORE_CLASS_REGISTRATION(Texture2D)
{
    RegisterClassCallbacks(ClassID(Texture2D), &Texture2D::RegisterClassRecord, nullptr, nullptr, nullptr);
}
