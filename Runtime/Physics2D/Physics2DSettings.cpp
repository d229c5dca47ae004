#include "Runtime/Physics2D/Physics2DSettings.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

Physics2DSettings::Physics2DSettings(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(Physics2DSettings, "Physics2DSettings")
