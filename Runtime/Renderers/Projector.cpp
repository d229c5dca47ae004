#include "Runtime/Renderers/Projector.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

Projector::Projector(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(Projector, "Projector")

VANTU_CORE_CLASS_REGISTRATION(Projector)
{
    RegisterClassCallbacks(ClassID(Projector), &Projector::RegisterClassRecord, nullptr, nullptr, nullptr);
}
