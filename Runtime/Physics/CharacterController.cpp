#include "Runtime/Physics/CharacterController.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

CharacterController::CharacterController(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(CharacterController, "CharacterController")
