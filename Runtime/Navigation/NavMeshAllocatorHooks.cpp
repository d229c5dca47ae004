/*
 * Routes navigation memory through five replaceable function pointers and supplies a set backed by
 * the engine's memory labels. The NavMeshTile and NavMeshTemp functions forward to whatever is
 * installed, and a missing hook asserts and then yields null or does nothing. A block has to go
 * back through the pair it came from, while the hooks that made it are still installed.
 */
#include "Runtime/Navigation/NavMeshAllocatorHooks.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
// Plain pointers, constant-initialised: installed on the main thread before
// any navigation object exists, only read afterwards.
NavMeshAllocateFunction s_Allocate = nullptr;
NavMeshFreeFunction s_Free = nullptr;
NavMeshAllocateFunction s_TempAllocate = nullptr;
NavMeshFreeFunction s_TempFree = nullptr;
NavMeshReallocateFunction s_Reallocate = nullptr;
}  // namespace

// Replaces all five at once and without a lock, so no other thread may be allocating meanwhile;
// passing nulls uninstalls them.
void NavMeshAllocatorHooks(NavMeshAllocateFunction allocate, NavMeshFreeFunction free,
                           NavMeshAllocateFunction tempAllocate, NavMeshFreeFunction tempFree,
                           NavMeshReallocateFunction reallocate)
{
    s_Allocate = allocate;
    s_Free = free;
    s_TempAllocate = tempAllocate;
    s_TempFree = tempFree;
    s_Reallocate = reallocate;
}

void* NavMeshTileAlloc(size_t size)
{
    VANTU_ASSERT(s_Allocate != nullptr);
    return s_Allocate != nullptr ? s_Allocate(size) : nullptr;
}

void NavMeshTileFree(void* block)
{
    VANTU_ASSERT(s_Free != nullptr);
    if (s_Free != nullptr)
        s_Free(block);
}

void* NavMeshTempAlloc(size_t size)
{
    VANTU_ASSERT(s_TempAllocate != nullptr);
    return s_TempAllocate != nullptr ? s_TempAllocate(size) : nullptr;
}

void NavMeshTempFree(void* block)
{
    VANTU_ASSERT(s_TempFree != nullptr);
    if (s_TempFree != nullptr)
        s_TempFree(block);
}

// Works on blocks of the tile pair only, not on temporary ones.
void* NavMeshTileRealloc(void* block, size_t size)
{
    VANTU_ASSERT(s_Reallocate != nullptr);
    return s_Reallocate != nullptr ? s_Reallocate(block, size) : nullptr;
}

// Shares its label with NavMeshLabelledFree and NavMeshLabelledReallocate, so a block may pass
// through all three.
void* NavMeshLabelledAllocate(size_t size)
{
    return VANTU_MALLOC(kMemAI, size);
}

void NavMeshLabelledFree(void* block)
{
    VANTU_FREE(kMemAI, block);
}

void* NavMeshLabelledTempAllocate(size_t size)
{
    return VANTU_MALLOC(kMemTempAlloc, size);
}

void NavMeshLabelledTempFree(void* block)
{
    VANTU_FREE(kMemTempAlloc, block);
}

void* NavMeshLabelledReallocate(void* block, size_t size)
{
    return VANTU_REALLOC(kMemAI, block, size);
}
