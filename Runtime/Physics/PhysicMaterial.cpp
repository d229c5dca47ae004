#include "Runtime/Physics/PhysicMaterial.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

PhysicMaterial::PhysicMaterial(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(PhysicMaterial, "PhysicMaterial")
