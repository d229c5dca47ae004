#include "Runtime/Renderers/Flare.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

Flare::Flare(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(Flare, "Flare")

VANTU_CORE_CLASS_REGISTRATION(Flare)
{
    RegisterClassCallbacks(ClassID(Flare), &Flare::RegisterClassRecord, nullptr, nullptr, nullptr);
}
