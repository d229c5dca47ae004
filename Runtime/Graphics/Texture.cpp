#include "Runtime/Graphics/Texture.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

Texture::Texture(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(Texture, "Texture")

VANTU_CORE_CLASS_REGISTRATION(Texture)
{
    RegisterClassCallbacks(ClassID(Texture), &Texture::RegisterClassRecord, nullptr, nullptr, nullptr);
}
