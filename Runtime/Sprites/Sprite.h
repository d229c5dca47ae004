#pragma once

#include "Runtime/BaseClasses/NamedObject.h"

class Polygon2D;

// Registered by id, name and base; its data and behaviour belong with sprites.
class Sprite : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(Sprite, NamedObject, Sprite)

public:
    Sprite(MemLabelIdentifier label, ObjectCreationMode mode);

    // Traces the outlines of the sprite's solid pixels (alpha above the
    // threshold) into paths, one path per kept outline in the sprite's local
    // units; bit 0 of holeFlag keeps the inner outlines. Without a texture, a
    // usable pixel rectangle or readable pixels it returns leaving paths as
    // they were.
    static void GenerateOutline(Sprite* sprite, int alphaThreshold, int holeFlag, Polygon2D& paths, int extrude,
                                float detail);
};
