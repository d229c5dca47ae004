#pragma once

#include "Runtime/Geometry/AABB.h"

namespace Vantu
{
class Cloth;
}

// What a skinned mesh renderer asks of the cloth that simulates its mesh.
// The cloth lives in a higher subsystem and implements this; the renderer
// only holds the pointer the cloth hands it.
class ISkinnedMeshCloth
{
public:
    // The freshly skinned vertices: positions and normals (or null) of three
    // floats each at the byte stride, one per mesh vertex, in the root
    // bone's frame; tangents are handed on but not required. The buffers stay
    // the renderer's and live until OnSkinnedBuffersReleased.
    virtual void SetSkinnedMeshData(const void* positions, const void* normals, const void* tangents, int stride) = 0;
    // Writes the simulation into the buffers last handed over.
    virtual void UpdateSkinnedMeshFromSimulation() = 0;
    // The renderer was disabled or destroyed, or changed its mesh: the
    // buffers last handed over must not be written any more.
    virtual void OnSkinnedBuffersReleased() = 0;
    // The component the physics module hands the skinned vertices to.
    virtual Vantu::Cloth& GetClothComponent() = 0;
    // The simulated cloth's bounds in world space.
    virtual AABB GetClothWorldBounds() const = 0;

protected:
    ~ISkinnedMeshCloth() = default;
};
