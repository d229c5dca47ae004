#pragma once

#include <cstdint>

class Object;

// The cursor the player shows: a kind, a texture by instance id and its hotspot.
struct Cursor
{
    int32_t kind;
    int32_t textureInstanceID;
    float hotspotX;
    float hotspotY;
};

// The process-wide cursor record, made on first use.
struct CursorState
{
    Cursor current;
    Cursor defaultCursor;
    uint8_t changed;
};

// Makes the texture the current and default cursor and marks the record
// changed; a null texture changes nothing.
void SetDefaultCursor(const Object* texture, float hotspotX, float hotspotY);
// The record, or null before anything set a cursor.
const CursorState* GetCursorState();
// Frees the record at engine clean-up.
void DestroyCursorState();
