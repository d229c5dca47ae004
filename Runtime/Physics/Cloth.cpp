#include "Runtime/Physics/Cloth.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

Cloth::Cloth(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(Cloth, "Cloth")
