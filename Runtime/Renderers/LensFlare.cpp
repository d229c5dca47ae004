#include "Runtime/Renderers/LensFlare.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

LensFlare::LensFlare(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(LensFlare, "LensFlare")

VANTU_CORE_CLASS_REGISTRATION(LensFlare)
{
    RegisterClassCallbacks(ClassID(LensFlare), &LensFlare::RegisterClassRecord, nullptr, nullptr, nullptr);
}
