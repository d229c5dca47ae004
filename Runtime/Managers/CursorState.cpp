/*
 * Keeps one cursor record on the heap, which the first SetDefaultCursor call creates, even for a
 * null texture, and DestroyCursorState frees.
 */
#include "Runtime/Managers/CursorState.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
CursorState* g_CursorState = nullptr;
}

void SetDefaultCursor(const Object* texture, float hotspotX, float hotspotY)
{
    if (g_CursorState == nullptr)
        g_CursorState = VANTU_NEW(CursorState, kMemDefault, CursorState{});
    if (texture == nullptr)
        return;
    Cursor cursor = {0, texture->GetInstanceID(), hotspotX, hotspotY};
    g_CursorState->current = cursor;
    g_CursorState->defaultCursor = cursor;
    g_CursorState->changed = 1;
}

const CursorState* GetCursorState()
{
    return g_CursorState;
}

void DestroyCursorState()
{
    VANTU_DELETE(g_CursorState, kMemDefault);
    // Back to null, so a later SetDefaultCursor makes a new record.
    g_CursorState = nullptr;
}
