#include "Runtime/Graphics/SubstanceArchive.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

SubstanceArchive::SubstanceArchive(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(SubstanceArchive, "SubstanceArchive")

VANTU_CORE_CLASS_REGISTRATION(SubstanceArchive)
{
    RegisterClassCallbacks(ClassID(SubstanceArchive), &SubstanceArchive::RegisterClassRecord, nullptr, nullptr,
                           nullptr);
}
