// The classes of the module, registered when the module is linked.

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshAreas.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshObsolete.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Navigation/OffMeshLink.h"

// Each call gives the class id, the function that registers its record and three optional hooks,
// with null where a class has none. InitializeClass goes in the first hook and CleanupClass in the
// last; the middle one is null for all seven classes.
VANTU_MODULE_CLASS_LIST(Navigation)
{
    RegisterClassCallbacks(ClassID(NavMeshAreas), &NavMeshAreas::RegisterClassRecord, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(OffMeshLink), &OffMeshLink::RegisterClassRecord, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(NavMeshObsolete), &NavMeshObsolete::RegisterClassRecord, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(NavMeshAgent), &NavMeshAgent::RegisterClassRecord, &NavMeshAgent::InitializeClass,
                           nullptr, nullptr);
    // The one class here with a cleanup hook. The null before it must stay, or CleanupClass would
    // slide into the middle place.
    RegisterClassCallbacks(ClassID(NavMeshSettings), &NavMeshSettings::RegisterClassRecord,
                           &NavMeshSettings::InitializeClass, nullptr, &NavMeshSettings::CleanupClass);
    RegisterClassCallbacks(ClassID(NavMeshObstacle), &NavMeshObstacle::RegisterClassRecord,
                           &NavMeshObstacle::InitializeClass, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(NavMeshData), &NavMeshData::RegisterClassRecord, nullptr, nullptr, nullptr);
}
