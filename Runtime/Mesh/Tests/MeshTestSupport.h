#pragma once

#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Mesh/Mesh.h"

// What the mesh told its users, in order: "mesh", "bounds", "delete".
std::vector<std::string>& MeshUserEvents();

// A mesh made the way the factory makes one, destroyed with the fixture.
struct ScopedMesh
{
    Mesh* mesh;
    ScopedMesh();
    ~ScopedMesh();
    ScopedMesh(const ScopedMesh&) = delete;
    ScopedMesh& operator=(const ScopedMesh&) = delete;
    Mesh* operator->() const { return mesh; }
    Mesh& operator*() const { return *mesh; }
};

// Positions (i, 2i, 3i) for vertex i, so a read can tell vertices apart.
void FillNumberedPositions(Mesh& mesh, uint32_t vertexCount);
