#pragma once

#include <cstdint>

#include "Runtime/Startup/IPhysics.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

class Mesh;

// Collision usage bits of a mesh: which cooked shapes its colliders want.
enum MeshCollisionUsage : uint32_t
{
    kMeshWantsConvexShape = 2,
    kMeshWantsTriangleShape = 4,
};

// The physics shapes cooked from one mesh, shared by every collider using
// the mesh. Embedded in the mesh, all zero while nothing is cooked.
struct MeshCollisionShapes
{
    // Cleared with the rest; nothing here reads them.
    void* m_Reserved0;
    void* m_Reserved1;
    void* m_ConvexShape;
    void* m_TriangleShape;
    // The mesh's data changed while a shape existed.
    uint8_t m_Stale;

    MeshCollisionShapes()
        : m_Reserved0(nullptr), m_Reserved1(nullptr), m_ConvexShape(nullptr), m_TriangleShape(nullptr), m_Stale(0)
    {
    }

    // The cached shape, cooked on first use; null without a physics module.
    void* GetTriangleShape(Mesh& mesh);
    void* GetConvexShape(Mesh& mesh);
    // The loading thread's step for a mesh no other thread uses yet: cooks the
    // shapes the usage bits ask for that are not cached.
    void PrepareShapes(Mesh& mesh, uint32_t collisionUsage);
    // The mesh's vertex or index data changed.
    void MarkStale();
    // Releases both shapes through the physics module; safe to call twice.
    void Release();
};
