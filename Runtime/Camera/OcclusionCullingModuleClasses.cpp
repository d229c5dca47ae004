// The classes of the module, registered when the module is linked.

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/SceneSettings.h"

VANTU_MODULE_CLASS_LIST(OcclusionCulling)
{
    RegisterClassCallbacks(ClassID(SceneSettings), &SceneSettings::RegisterClassRecord, nullptr, nullptr, nullptr);
}
