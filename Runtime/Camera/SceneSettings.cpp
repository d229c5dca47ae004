#include "Runtime/Camera/SceneSettings.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

SceneSettings::SceneSettings(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(SceneSettings, "SceneSettings")
