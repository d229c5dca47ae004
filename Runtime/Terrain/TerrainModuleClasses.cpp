// The classes of the module, registered when the module is linked.

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Tree.h"

VANTU_MODULE_CLASS_LIST(Terrain)
{
    RegisterClassCallbacks(ClassID(TerrainData), &TerrainData::RegisterClassRecord, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(Tree), &Tree::RegisterClassRecord, &Tree::InitializeClass, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(Terrain), &Terrain::RegisterClassRecord, nullptr, nullptr, nullptr);
}
