#pragma once

#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Vector3.h"

class Matrix4x4f;
class Mesh;
class PhysicsKitCooking;
class PhysicsKitOutputStream;

// The mesh's collision triangles: its vertex positions welded (bit-identical
// positions merged into the first), 16-bit triangle indices with strips
// turned into triangles, the weld's vertex remap, and for every triangle the
// mesh triangle it came from (triangle sub-meshes count index / 3, strips
// count each strip position, both after the sub-meshes before them). False,
// with the error logged against the mesh, for a mesh that cannot give them.
bool ExtractCollisionMeshData(Mesh& mesh, dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices,
                              dynamic_array<uint16_t>& vertexRemap, dynamic_array<uint32_t>* triangleSources = nullptr);

// Cooks the mesh as a convex hull or a triangle mesh into the stream. With
// flags other than 0 the vertices first go through the matrix's rotation and
// scale; bit 2 (an odd number of negative scale axes) also flips the
// triangles' winding.
bool CookCollisionMesh(Mesh& mesh, bool convex, const Matrix4x4f& transform, int flags, PhysicsKitOutputStream& stream);

// The cooker the physics start made; null while the kit is down.
PhysicsKitCooking* GetPhysicsCooking();
void CreatePhysicsCooking();
void ReleasePhysicsCooking();
