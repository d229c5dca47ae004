#include "Runtime/Sprites/Sprite.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

Sprite::Sprite(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(Sprite, "Sprite")

VANTU_CORE_CLASS_REGISTRATION(Sprite)
{
    RegisterClassCallbacks(ClassID(Sprite), &Sprite::RegisterClassRecord, nullptr, nullptr, nullptr);
}
