#pragma once

#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

struct CarveShape;

// The work of one carve job: a new tile in the baked tile's format with the
// shapes (already in CarveShapeLess order) cut out. Returns a CarveStatus;
// the new bytes come from NavMeshTileAlloc, and the caller owns them.
int BuildCarvedTile(unsigned char*& data, int& size, const unsigned char* baked, int bakedSize, int shapeCount,
                    const CarveShape* shapes, float walkableHeight, float walkableRadius, float tileSize);

// The carve hull of a shape: vertical side planes around its footprint grown
// by the agent radius, and caps along its up direction, the bottom one
// lowered by the agent height. Coordinates relative to the tile centre.
// Inside: distance at most 0 to every plane.
bool BuildBoxCarveHull(dynamic_array<Plane>& planes, const CarveShape& shape, const Vector3f& tileCentre,
                       float walkableHeight, float walkableRadius);
bool BuildCapsuleCarveHull(dynamic_array<Plane>& planes, const CarveShape& shape, const Vector3f& tileCentre,
                           float walkableHeight, float walkableRadius);
bool BuildCarveHullPlanes(dynamic_array<Plane>& planes, const Vector3f* points, int count, const CarveShape& shape,
                          const Vector3f& tileCentre, float walkableHeight, float walkableRadius);
