// Meshes carry their collision data cooked ahead, in the physics kit's own
// format: the header's counts, the vertices, the indices and the triangle
// sources are outside input. The first byte picks the kind (hull or
// triangles); whatever the kit makes of the rest must answer rays and go
// away again without leaving a kit mesh behind.
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"

namespace
{
void StartPhysics()
{
    static bool started = false;
    if (!started)
    {
        started = true;
        InitializePhysics();
    }
}

PhysicsModule& Module()
{
    static PhysicsModule module;
    return module;
}

std::vector<uint8_t> Seed(bool convex)
{
    Mesh* mesh = NewFuzzObject<Mesh>();
    const Vector3f positions[] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0.5f, 1, 0.5f}, {1, 0, 0}};
    const uint16_t strip[] = {0, 1, 2, 3};
    const uint16_t triangles[] = {0, 1, 4, 1, 3, 4, 5, 2, 4};
    mesh->SetVertices(positions, 6);
    mesh->SetSubMeshCount(2, false);
    mesh->SetIndices(strip, 4, 0, kPrimitiveTriangleStrip, kSetIndices16Bit);
    mesh->SetIndices(triangles, 9, 1, kPrimitiveTriangles, kSetIndices16Bit);
    std::vector<uint8_t> bytes(1, convex ? 1 : 0);
    std::vector<uint8_t> cooked;
    Module().CookCollisionMeshToBuffer(*mesh, convex, 3, cooked);
    bytes.insert(bytes.end(), cooked.begin(), cooked.end());
    DeleteFuzzObject(mesh);
    return bytes;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    StartPhysics();
    const std::vector<uint8_t> triangles = Seed(false), hull = Seed(true);
    VantuFuzzWriteSeed(folder, "triangles", triangles.data(), triangles.size());
    VantuFuzzWriteSeed(folder, "hull", hull.data(), hull.size());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartPhysics();
    if (size < 1 || GetPxPhysics() == nullptr)
        return 0;
    const int live = PhysicsKitMeshBase::getLiveCount();
    const bool convex = (data[0] & 1) != 0;
    void* made = Module().CreateCollisionMeshFromCookedData(convex, data + 1, (uint32_t)(size - 1));
    if (made != nullptr)
    {
        const PhysicsKitGeometry geometry =
            convex
                ? PhysicsKitGeometry::ConvexMesh(static_cast<PhysicsKitConvexMesh*>(made), PhysicsKitMeshScale())
                : PhysicsKitGeometry::TriangleMesh(static_cast<PhysicsKitTriangleMesh*>(made), PhysicsKitMeshScale());
        PhysicsKitQueryHit hit;
        PhysicsKitRaycastGeometry(geometry, PhysicsKitIdentityTransform(), {0.3f, 5, 0.3f}, {0, -1, 0}, 100.0f,
                                  ePOSITION | eNORMAL, hit);
        if (convex)
            Module().ReleaseConvexMesh(made);
        else
            Module().ReleaseTriangleMesh(made);
    }
    if (PhysicsKitMeshBase::getLiveCount() != live)
        __builtin_trap();
    return 0;
}
