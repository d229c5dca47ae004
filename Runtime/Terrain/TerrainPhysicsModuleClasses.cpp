// The classes of the module, registered when the module is linked.

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Terrain/TerrainCollider.h"

VANTU_MODULE_CLASS_LIST(TerrainPhysics)
{
    RegisterClassCallbacks(ClassID(TerrainCollider), &TerrainCollider::RegisterClassRecord, nullptr, nullptr, nullptr);
}
