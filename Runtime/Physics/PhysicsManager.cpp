#include "Runtime/Physics/PhysicsManager.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

PhysicsManager::PhysicsManager(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(PhysicsManager, "PhysicsManager")
