#include "Runtime/Renderers/LODGroupManager.h"

#include "Runtime/Memory/MemoryManager.h"

namespace
{
LODGroupManager* s_LODGroupManager = nullptr;
}

LODGroupManager* GetLODGroupManager()
{
    return s_LODGroupManager;
}

void CreateLODGroupManager()
{
    if (s_LODGroupManager == nullptr)
        s_LODGroupManager = VANTU_NEW(LODGroupManager, kMemRenderer);
}

void DestroyLODGroupManager()
{
    VANTU_DELETE(s_LODGroupManager, kMemRenderer);
    s_LODGroupManager = nullptr;
}
