#include "Runtime/Navigation/NavMeshSettings.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

NavMeshSettings::NavMeshSettings(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(NavMeshSettings, "NavMeshSettings")
