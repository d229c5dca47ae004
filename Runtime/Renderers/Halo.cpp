#include "Runtime/Renderers/Halo.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

Halo::Halo(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(Halo, "Halo")

VANTU_CORE_CLASS_REGISTRATION(Halo)
{
    RegisterClassCallbacks(ClassID(Halo), &Halo::RegisterClassRecord, nullptr, nullptr, nullptr);
}
