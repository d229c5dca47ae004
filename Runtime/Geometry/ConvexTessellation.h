#pragma once

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Vector2.h"

// Closed outlines split into convex pieces by the odd winding rule: an area
// is solid where an odd number of outlines cover it, so an outline inside
// another cuts a hole and a self-crossing outline is split at its crossings.
// Each piece runs counter-clockwise and has at most maxPieceVertices points.
struct ConvexPieces
{
    // The pieces' points one after the other; counts gives each piece's size.
    dynamic_array<Vector2f> points;
    dynamic_array<int> counts;

    int GetPieceCount() const { return (int)counts.size(); }
};

struct TessellationContour
{
    const Vector2f* points;
    int count;
};

// Contours with fewer than 3 points add nothing. False (and no pieces) when
// the tessellator refuses the input; true with no pieces for an empty area.
bool TessellateConvexPieces(const TessellationContour* contours, int contourCount, int maxPieceVertices,
                            ConvexPieces& pieces);
