#pragma once

#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Mesh/Mesh.h"

class GfxDevice;

// Channel bits the mesh tests name.
const uint32_t kPos = 1u << kShaderChannelVertex;
const uint32_t kNormal = 1u << kShaderChannelNormal;
const uint32_t kColor = 1u << kShaderChannelColor;
const uint32_t kUv0 = 1u << kShaderChannelTexCoord0;
const uint32_t kUv1 = 1u << kShaderChannelTexCoord1;
const uint32_t kTangent = 1u << kShaderChannelTangent;

// Makes the device current and gives it the OpenGL ES default streams
// (colour only); both are put back when the test ends.
class ScopedMeshTestDevice
{
public:
    explicit ScopedMeshTestDevice(GfxDevice& device);
    ~ScopedMeshTestDevice();
    ScopedMeshTestDevice(const ScopedMeshTestDevice&) = delete;
    ScopedMeshTestDevice& operator=(const ScopedMeshTestDevice&) = delete;

private:
    uint32_t m_SavedDefaultChannels;
};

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
