#include "Runtime/Graphics/Cubemap.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

Cubemap::Cubemap(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(Cubemap, "Cubemap")

VANTU_CORE_CLASS_REGISTRATION(Cubemap)
{
    RegisterClassCallbacks(ClassID(Cubemap), &Cubemap::RegisterClassRecord, nullptr, nullptr, nullptr);
}
