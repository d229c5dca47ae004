#pragma once

#include <cstddef>

// Every navigation allocation goes through five process-wide hooks, empty at
// start. The nav-mesh manager installs the labelled ones below when it is
// constructed and clears them (five nulls) when it is destroyed; the tile
// store and the queries use the first pair and reallocation, the crowd also
// the temporary pair.
typedef void* (*NavMeshAllocateFunction)(size_t size);
typedef void (*NavMeshFreeFunction)(void* block);
typedef void* (*NavMeshReallocateFunction)(void* block, size_t size);

void NavMeshAllocatorHooks(NavMeshAllocateFunction allocate, NavMeshFreeFunction free,
                           NavMeshAllocateFunction tempAllocate, NavMeshFreeFunction tempFree,
                           NavMeshReallocateFunction reallocate);

// Calls through the installed hooks. Without hooks the allocations give null
// and the frees do nothing; the debug build asserts.
void* NavMeshTileAlloc(size_t size);
void NavMeshTileFree(void* block);
void* NavMeshTempAlloc(size_t size);
void NavMeshTempFree(void* block);
void* NavMeshTileRealloc(void* block, size_t size);

// The engine's hooks: 16-byte aligned blocks under the label "AI" for the
// first pair and reallocation, under "TempAlloc" for the temporary pair.
void* NavMeshLabelledAllocate(size_t size);
void NavMeshLabelledFree(void* block);
void* NavMeshLabelledTempAllocate(size_t size);
void NavMeshLabelledTempFree(void* block);
void* NavMeshLabelledReallocate(void* block, size_t size);
