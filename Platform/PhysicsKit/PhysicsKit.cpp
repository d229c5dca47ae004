/*
 * Puts actors, shapes, scenes, queries, cooked meshes and joints on top of Bullet. Each actor owns
 * a btRigidBody standing on a compound of its shapes, which RebuildCompound keeps in step with
 * them. A frame calls simulate, which applies the gathered forces, updates the joints and takes
 * one Bullet step, and then fetchResults, which compares the touching pairs with those of the call
 * before and runs the callbacks. Raycasts use the kit's own ray tests, while overlaps and sweeps
 * measure distances with GJK, triangle by triangle on concave shapes. Bullet's body sits at the
 * centre of mass, so poses pass through the mass pose both ways.
 */
#include "Platform/PhysicsKit/PhysicsKit.h"

#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <LinearMath/btAlignedAllocator.h>
#include <LinearMath/btConvexHullComputer.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{
// Beyond these lengths a query's numbers stop meaning anything in single
// precision; an infinite length is taken as these.
constexpr float kMaxRayLength = 1e15f;
// Shorter than the ray's limit because sweep() builds one broadphase box around both ends of the
// travel and moves the query shape along it, so the length goes into positions and not just into a
// fraction.
constexpr float kMaxSweepLength = 1e6f;
// The limit is on live materials: getNbMaterials leaves released slots out, so createMaterial
// refuses only while 65535 of them exist at once.
constexpr int kMaxMaterials = 65535;

// The one current foundation. PhysicsKitCreateFoundation refuses another while this is set,
// release clears it, and KitAlignedAlloc reads it at each allocation to choose the allocator that
// pays for the block.
PhysicsKitFoundation* g_Foundation = nullptr;
// Works once: the next call to PhysicsKitCreateFoundation clears it, even when that call would
// have failed anyway because a foundation exists.
bool g_FailNextFoundation = false;

// Bullet's allocation hooks are process-wide, and a block can outlive the
// foundation that was current when it was made: Bullet's own statics keep
// theirs for the whole process, and a host may use Bullet directly beside the
// kit. So the hooks go in once, before main, and stay; each block carries a
// header naming the allocator that made it, and goes back to that one.
struct KitBlockHeader
{
    // KitAlignedFree calls this pointer without asking whether a foundation still exists, so a
    // host's allocator has to stay alive until the last block it made for Bullet has come back.
    PhysicsKitAllocatorCallback* owner;
    uintptr_t cookie;  // the block's address mixed with kKitBlockCookie
};
// KitAlignedAlloc returns the address right after the header. With a base aligned to 16, a header
// of 16 bytes keeps the block aligned to 16 as well; a header of another size would shift what
// Bullet uses for its vector types.
static_assert(sizeof(KitBlockHeader) == 16, "the header keeps the block 16-byte aligned");
// Mixed with the block's own address, so the check in KitAlignedFree depends on where the block
// lies as well as on the bytes before it. Other data standing before a foreign block is very
// unlikely to match.
constexpr uintptr_t kKitBlockCookie = 0x9e3779b97f4a7c15u;

// Takes blocks while no foundation exists; never destroyed, since Bullet's
// statics free their blocks during the process's own tear-down.
PhysicsKitAllocatorCallback& CLibraryBlocks()
{
    // Made on first use, so it is there for allocations that other static initialisers cause
    // before main, whatever order they run in.
    static PhysicsKitAllocatorCallback* const blocks = new PhysicsKitAllocatorCallback;
    return *blocks;
}

// Bullet asks for 16-byte alignment at most, which every allocator callback
// gives.
void* KitAlignedAlloc(size_t size, int)
{
    // Adding the header must not wrap around: a size of SIZE_MAX - 8 plus 16 would come out as 7,
    // and the caller would write far past a tiny block.
    if (size > SIZE_MAX - sizeof(KitBlockHeader))
        return nullptr;
    // Read into a local once, so the null test and the getAllocator call speak of the same
    // foundation.
    PhysicsKitFoundation* foundation = g_Foundation;
    PhysicsKitAllocatorCallback& owner = foundation != nullptr ? foundation->getAllocator() : CLibraryBlocks();
    void* base = owner.allocate(size + sizeof(KitBlockHeader), "bullet", __FILE__, __LINE__);
    if (base == nullptr)
        return nullptr;
    KitBlockHeader* header = static_cast<KitBlockHeader*>(base);
    void* block = header + 1;
    header->owner = &owner;
    header->cookie = reinterpret_cast<uintptr_t>(block) ^ kKitBlockCookie;
    return block;
}

// Tells the kit's blocks from Bullet's own by the cookie stored just before the block. The kit's
// go back to the allocator named in their header, which need not be the one of the current
// foundation.
void KitAlignedFree(void* block)
{
    if (block == nullptr)
        return;
    KitBlockHeader* header = static_cast<KitBlockHeader*>(block) - 1;
    if (header->cookie == (reinterpret_cast<uintptr_t>(block) ^ kKitBlockCookie))
    {
        // The header's address is what allocate returned, so that is what goes back. The pointer
        // Bullet holds lies 16 bytes further on and is unknown to the allocator.
        header->owner->deallocate(header);
        return;
    }
    // Made by Bullet's own allocator before the hooks went in (another static
    // initialiser used Bullet first): it keeps the C library's block just
    // before the aligned one.
    std::free(static_cast<void**>(block)[-1]);
}

struct InstallKitAllocationHooks
{
    InstallKitAllocationHooks() { btAlignedAllocSetCustomAligned(KitAlignedAlloc, KitAlignedFree); }
};
const InstallKitAllocationHooks g_InstallKitAllocationHooks;

btVector3 ToBt(const PhysicsKitVec3& v)
{
    return btVector3(v.x, v.y, v.z);
}

PhysicsKitVec3 FromBt(const btVector3& v)
{
    return {v.x(), v.y(), v.z()};
}

btTransform ToBt(const PhysicsKitTransform& t)
{
    return btTransform(btQuaternion(t.q.x, t.q.y, t.q.z, t.q.w), ToBt(t.p));
}

PhysicsKitTransform FromBt(const btTransform& t)
{
    // The quaternion is worked out from a matrix, so it can differ in its last digits or in sign
    // from the one that was set. Code that asks whether a pose changed compares against a stored
    // copy instead of this result.
    const btQuaternion q = t.getRotation();
    return {{q.x(), q.y(), q.z(), q.w()}, FromBt(t.getOrigin())};
}

PhysicsKitVec3 Sub(const PhysicsKitVec3& a, const PhysicsKitVec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

PhysicsKitVec3 Add(const PhysicsKitVec3& a, const PhysicsKitVec3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

PhysicsKitVec3 Scale(const PhysicsKitVec3& a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}

float Dot(const PhysicsKitVec3& a, const PhysicsKitVec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// This is the inverse rotation only for a quaternion of length 1. The queries use it to turn world
// points and directions into a shape's frame.
PhysicsKitQuat Conjugate(const PhysicsKitQuat& q)
{
    return {-q.x, -q.y, -q.z, q.w};
}

// Infinities and NaN both fail. Setters and queries ask this before a value reaches Bullet, where
// one bad number would spread through velocities and bounds.
bool IsFinite(const PhysicsKitVec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The library's shape for a primitive. Boxes carry no rounding margin so that
// queries see their true faces and corners.
std::unique_ptr<btConvexShape> MakeShape(const PhysicsKitGeometry& geometry)
{
    switch (geometry.type)
    {
        case PhysicsKitGeometryType::eSPHERE:
            return std::make_unique<btSphereShape>(geometry.radius);
        case PhysicsKitGeometryType::eCAPSULE:
            // Bullet takes the distance between the centres of the two caps, twice the kit's half
            // height. Radius 0.5 and half height 1 pass 2 and give a capsule 3 long in all.
            return std::make_unique<btCapsuleShapeX>(geometry.radius, 2.0f * geometry.halfHeight);
        case PhysicsKitGeometryType::eBOX:
        default:
        {
            auto box = std::make_unique<btBoxShape>(ToBt(geometry.halfExtents));
            box->setMargin(0.0f);
            return box;
        }
    }
}

}  // namespace

// ---- meshes ----

struct PhysicsKitTriangleMesh::Data
{
    // Three packed floats per vertex, in step with the stride of 12 bytes that createTriangleMesh
    // tells Bullet. The tree reads this memory directly, so the vector must not grow or shrink
    // once the shape exists.
    std::vector<float> vertices;
    // Three per triangle. Being 16 bits wide they can name 65536 vertices, which is where the
    // limit on cooked vertices comes from.
    std::vector<uint16_t> indices;
    // The caller's triangle number for each stored triangle, or empty when the mesh was cooked
    // without the table.
    std::vector<uint32_t> sources;
    btTriangleIndexVertexArray array;
    // Declared after the array and the vectors, so it is destroyed before them: it points at the
    // array, which points at the vectors' memory. It is unscaled and shared by the shapes made
    // from the mesh, whatever their scale.
    std::unique_ptr<btBvhTriangleMeshShape> shape;
    // The exact box of the unscaled vertices, without Bullet's margin. LocalBounds applies the
    // geometry's scale to it.
    btVector3 localMin{0, 0, 0}, localMax{0, 0, 0};
};

// Both the vertices and the planes come from ComputeHull when the mesh is loaded, in the unscaled
// frame. A ray is divided by the scale to meet the planes, so one set serves every scale.
struct PhysicsKitConvexMesh::Data
{
    std::vector<PhysicsKitVec3> vertices;
    // Outward face planes: normal and offset (n . p <= d inside).
    std::vector<btVector4> planes;
    btVector3 localMin{0, 0, 0}, localMax{0, 0, 0};
};

struct PhysicsKitHeightField::Data
{
    // createHeightField lets in 2 to 8193 of each, so the expressions with rows - 1 and columns -
    // 1 are at least 1 and the field has at least one cell.
    uint32_t rows = 0, columns = 0;
    // Sample heights in the library's order: column-major along local X.
    std::vector<float> heights;
    // In raw sample units, before the height scale. Bullet centres its shape on the middle of this
    // range, so the same two numbers have to be used for the shape and for its offset.
    float minHeight = 0.0f, maxHeight = 0.0f;
};

namespace
{
int g_LiveMeshes = 0;
}  // namespace

PhysicsKitMeshBase::PhysicsKitMeshBase()
{
    ++g_LiveMeshes;
}

PhysicsKitMeshBase::~PhysicsKitMeshBase()
{
    --g_LiveMeshes;
}

int PhysicsKitMeshBase::getLiveCount()
{
    return g_LiveMeshes;
}

// A shape takes a reference to the mesh it names and drops it in its destructor, so a mesh
// released by its creator lives on until the last shape is gone. The pointer may be dead after
// this call.
void PhysicsKitMeshBase::Drop()
{
    if (--m_References == 0)
        delete this;
}

PhysicsKitTriangleMesh::PhysicsKitTriangleMesh(std::unique_ptr<Data> data) : m_Data(std::move(data)) {}
PhysicsKitTriangleMesh::~PhysicsKitTriangleMesh() = default;

uint32_t PhysicsKitTriangleMesh::getNbVertices() const
{
    return (uint32_t)(m_Data->vertices.size() / 3);
}

uint32_t PhysicsKitTriangleMesh::getNbTriangles() const
{
    return (uint32_t)(m_Data->indices.size() / 3);
}

// Gives the triangle's number in the mesh that was cooked. Without a table, or for a number beyond
// it, the index comes back unchanged, so callers need no case of their own for meshes cooked
// without one.
uint32_t PhysicsKitTriangleMesh::getTriangleSource(uint32_t triangle) const
{
    if (triangle < m_Data->sources.size())
        return m_Data->sources[triangle];
    return triangle;
}

PhysicsKitConvexMesh::PhysicsKitConvexMesh(std::unique_ptr<Data> data) : m_Data(std::move(data)) {}
PhysicsKitConvexMesh::~PhysicsKitConvexMesh() = default;

uint32_t PhysicsKitConvexMesh::getNbVertices() const
{
    return (uint32_t)m_Data->vertices.size();
}

const PhysicsKitVec3* PhysicsKitConvexMesh::getVertices() const
{
    return m_Data->vertices.data();
}

PhysicsKitHeightField::PhysicsKitHeightField(std::unique_ptr<Data> data) : m_Data(std::move(data)) {}
PhysicsKitHeightField::~PhysicsKitHeightField() = default;

uint32_t PhysicsKitHeightField::getNbRows() const
{
    return m_Data->rows;
}

uint32_t PhysicsKitHeightField::getNbColumns() const
{
    return m_Data->columns;
}

namespace
{
btVector3 MeshScaleOf(const PhysicsKitGeometry& g)
{
    return ToBt(g.meshScale.scale);
}

// The library's shape of a geometry and where it sits in the geometry's own
// frame (a height field's shape is centred on its bounds; ours starts at its
// first sample).
struct LibraryShape
{
    std::unique_ptr<btCollisionShape> shape;
    // Takes points from the Bullet shape's frame to the geometry's. A shape stands in the world at
    // its actor's pose times its local pose times this; only height fields need more than the
    // identity.
    btTransform offset = btTransform::getIdentity();
};

// The result can borrow from the mesh: a triangle mesh's shape wraps the shared tree and a height
// field's reads the shared samples, so both must be destroyed before the mesh. The mesh pointer is
// used without a test, so callers check the geometry with GeometryIsValid first.
LibraryShape MakeLibraryShape(const PhysicsKitGeometry& geometry)
{
    LibraryShape made;
    switch (geometry.type)
    {
        case PhysicsKitGeometryType::eCONVEXMESH:
        {
            const auto& vertices = geometry.convexMesh->GetData().vertices;
            auto hull =
                std::make_unique<btConvexHullShape>(&vertices[0].x, (int)vertices.size(), (int)sizeof(PhysicsKitVec3));
            hull->setMargin(0.0f);
            hull->setLocalScaling(MeshScaleOf(geometry));
            made.shape = std::move(hull);
            break;
        }
        case PhysicsKitGeometryType::eTRIANGLEMESH:
            // A thin wrapper that applies the scale while walking the shared tree. No second tree
            // is built, so shapes of one mesh at several scales cost little more than one.
            made.shape = std::make_unique<btScaledBvhTriangleMeshShape>(geometry.triangleMesh->GetData().shape.get(),
                                                                        MeshScaleOf(geometry));
            break;
        case PhysicsKitGeometryType::eHEIGHTFIELD:
        {
            const PhysicsKitHeightField::Data& data = geometry.heightField->GetData();
            // Flipped quad edges split each cell from (row, column) to (row + 1, column + 1).
            auto field = std::make_unique<btHeightfieldTerrainShape>(
                (int)data.rows, (int)data.columns, data.heights.data(), data.minHeight, data.maxHeight, 1, true);
            // Rows run along X, heights along Y and columns along Z, so the three scales go in
            // that order.
            field->setLocalScaling(btVector3(geometry.rowScale, geometry.heightScale, geometry.columnScale));
            // Half the scaled span along each axis. Three rows at a row scale of 2 span 4 units
            // and give an X of 2; heights from -10 to 30 at a scale of 0.1 give a Y of 1.
            made.offset.setOrigin(btVector3(0.5f * (float)(data.rows - 1) * geometry.rowScale,
                                            0.5f * (data.minHeight + data.maxHeight) * geometry.heightScale,
                                            0.5f * (float)(data.columns - 1) * geometry.columnScale));
            made.shape = std::move(field);
            break;
        }
        default:
            made.shape = MakeShape(geometry);
            break;
    }
    return made;
}

// Decides between the two ways a shape is queried: concave ones are taken apart into triangles,
// and for the rest callers cast the Bullet shape to btConvexShape. A new concave type has to be
// added here or those casts go wrong.
bool IsConcave(PhysicsKitGeometryType type)
{
    return type == PhysicsKitGeometryType::eTRIANGLEMESH || type == PhysicsKitGeometryType::eHEIGHTFIELD;
}

bool IsMesh(PhysicsKitGeometryType type)
{
    return IsConcave(type) || type == PhysicsKitGeometryType::eCONVEXMESH;
}

// A geometry's box in its own frame, its scale applied.
void LocalBounds(const PhysicsKitGeometry& g, btVector3& lo, btVector3& hi)
{
    switch (g.type)
    {
        case PhysicsKitGeometryType::eCONVEXMESH:
        case PhysicsKitGeometryType::eTRIANGLEMESH:
        {
            const btVector3 s = MeshScaleOf(g);
            const btVector3 a = (g.type == PhysicsKitGeometryType::eCONVEXMESH ? g.convexMesh->GetData().localMin
                                                                               : g.triangleMesh->GetData().localMin) *
                                s;
            const btVector3 b = (g.type == PhysicsKitGeometryType::eCONVEXMESH ? g.convexMesh->GetData().localMax
                                                                               : g.triangleMesh->GetData().localMax) *
                                s;
            // A negative scale mirrors the mesh and swaps the ends of its range: -1 to 3 at a
            // scale of -2 gives 2 and -6, which the minimum and maximum put back in order as -6 to
            // 2.
            lo = a;
            lo.setMin(b);
            hi = a;
            hi.setMax(b);
            break;
        }
        case PhysicsKitGeometryType::eHEIGHTFIELD:
        {
            const PhysicsKitHeightField::Data& data = g.heightField->GetData();
            // The field begins at its first sample, so one corner lies at zero on X and Z, unlike
            // Bullet's centred shape. Negative scales are put in order below as for meshes.
            const btVector3 a(0.0f, data.minHeight * g.heightScale, 0.0f);
            const btVector3 b((float)(data.rows - 1) * g.rowScale, data.maxHeight * g.heightScale,
                              (float)(data.columns - 1) * g.columnScale);
            lo = a;
            lo.setMin(b);
            hi = a;
            hi.setMax(b);
            break;
        }
        default:
        {
            // The primitives are symmetric about their own origin, so the box of a temporary
            // Bullet shape at the identity is all that is needed.
            const std::unique_ptr<btConvexShape> shape = MakeShape(g);
            shape->getAabb(btTransform::getIdentity(), lo, hi);
            break;
        }
    }
}

// Collects the hits of a ray on the triangles it is handed, keeping the nearest.
struct NearestTriangleHit : public btTriangleRaycastCallback
{
    NearestTriangleHit(const btVector3& from, const btVector3& to) : btTriangleRaycastCallback(from, to) {}
    btScalar reportHit(const btVector3& normal, btScalar fraction, int, int triangleIndex) override
    {
        if (fraction < best)
        {
            best = fraction;
            bestNormal = normal;
            triangle = triangleIndex;
        }
        // The base class takes the returned fraction as its new limit, so triangles farther along
        // the ray are rejected before they reach this method.
        return fraction;
    }
    // Beyond 1, the largest fraction on the ray, so the first hit is taken whatever its place.
    btScalar best = 2.0f;
    btVector3 bestNormal{0, 0, 0};
    // Stays -1 when nothing was hit. RaycastMesh tests this rather than the fraction.
    int triangle = -1;
};

// A ray against a mesh in the geometry's frame: the distance, the normal
// facing the ray and the face index.
bool RaycastMesh(const PhysicsKitGeometry& g, const PhysicsKitVec3& o, const PhysicsKitVec3& d, float maxDistance,
                 float& t, PhysicsKitVec3& n, int& face)
{
    if (g.type == PhysicsKitGeometryType::eCONVEXMESH)
    {
        // Clip the ray against every face plane of the scaled hull; the mesh's
        // own frame is reached by dividing by the scale.
        const btVector3 s = MeshScaleOf(g);
        // Origin and direction are both divided by the scale, so the parameter along the ray stays
        // the same. At scale 2 an origin of -6 and a direction of 1 become -3 and 0.5; the face at
        // -1 is met at 4, and -6 + 4 is -2, where the scaled face lies.
        const btVector3 origin = ToBt(o) / s;
        const btVector3 direction = ToBt(d) / s;
        float tNear = 0.0f, tFar = maxDistance;
        // The answer for a ray that starts inside the hull: no plane is entered, so the distance
        // is 0 and the normal points back against the ray.
        btVector3 nearNormal = -ToBt(d);
        bool entered = false;
        // Each plane cuts the stretch of the ray that lies inside the hull. Planes the ray runs
        // into raise tNear, planes it leaves through lower tFar, and the hull is missed once
        // nothing remains between them.
        for (const btVector4& plane : g.convexMesh->GetData().planes)
        {
            const btVector3 normal(plane.x(), plane.y(), plane.z());
            const float distance = normal.dot(origin) - plane.w();
            const float speed = normal.dot(direction);
            // Parallel to the plane, the ray stays on one side of it: outside means a miss, inside
            // means this plane sets no bound. Without the test the division below would blow up.
            if (std::fabs(speed) < 1e-12f)
            {
                if (distance > 0.0f)
                    return false;
                continue;
            }
            const float at = -distance / speed;
            if (speed < 0.0f)
            {
                if (at > tNear)
                {
                    tNear = at;
                    // Normals go through the inverse of the scale, or they would tilt on a hull
                    // stretched along one axis. The length is put right once, after the loop.
                    nearNormal = normal / s;
                    entered = true;
                }
            }
            else
                tFar = std::min(tFar, at);
            if (tNear > tFar)
                return false;
        }
        t = tNear;
        n = FromBt(entered ? nearNormal.normalized() : nearNormal);
        // Hulls report no face number.
        face = -1;
        return t <= maxDistance;
    }
    const btVector3 end = ToBt(Add(o, Scale(d, maxDistance)));
    if (g.type == PhysicsKitGeometryType::eHEIGHTFIELD)
    {
        // Made on the stack for the one ray: the field's samples are shared,
        // and a ray is too short a use to allocate a shape for.
        const PhysicsKitHeightField::Data& data = g.heightField->GetData();
        // The arguments, the diagonal choice included, have to match those in MakeLibraryShape;
        // otherwise rays would meet other triangles than the simulation and the overlap queries
        // do.
        btHeightfieldTerrainShape field((int)data.rows, (int)data.columns, data.heights.data(), data.minHeight,
                                        data.maxHeight, 1, true);
        field.setLocalScaling(btVector3(g.rowScale, g.heightScale, g.columnScale));
        const btVector3 centre(0.5f * (float)(data.rows - 1) * g.rowScale,
                               0.5f * (data.minHeight + data.maxHeight) * g.heightScale,
                               0.5f * (float)(data.columns - 1) * g.columnScale);
        const btVector3 from = ToBt(o) - centre, to = end - centre;
        NearestTriangleHit hits(from, to);
        // Along the cells the ray crosses, not every cell of its box: a
        // steep ray meets one or two cells instead of the box's neighbours.
        field.performRaycast(&hits, from, to);
        // The cell walk leaves out rays along the field's outer edges: those
        // are tested against the cells of their box.
        if (hits.triangle < 0)
        {
            // Reached only after the cell walk found nothing. The box of the whole segment can
            // bring in many cells for a long slanting ray, which is why it comes second.
            btVector3 lo = from, hi = from;
            lo.setMin(to);
            hi.setMax(to);
            field.processAllTriangles(&hits, lo, hi);
        }
        if (hits.triangle < 0)
            return false;
        // Bullet answers with a fraction of the segment, and the segment is the direction times
        // maxDistance, so the product is a distance in units of the direction.
        t = hits.best * maxDistance;
        n = FromBt(hits.bestNormal.normalized());
        face = hits.triangle;
        return true;
    }
    const LibraryShape library = MakeLibraryShape(g);
    if (g.type == PhysicsKitGeometryType::eTRIANGLEMESH)
    {
        // The shared tree is unscaled: the ray goes there through the inverse
        // scale, which keeps the fraction along it.
        const btVector3 s = MeshScaleOf(g);
        const btVector3 from = ToBt(o) / s, to = end / s;
        NearestTriangleHit hits(from, to);
        g.triangleMesh->GetData().shape->performRaycast(&hits, from, to);
        if (hits.triangle < 0)
            return false;
        t = hits.best * maxDistance;
        // Dividing by the scale turns the normal into the geometry's frame and keeps it facing the
        // ray: the scaled normal's product with the direction equals the unscaled normal's product
        // with the direction divided by the scale.
        n = FromBt((hits.bestNormal / s).normalized());
        // The tree numbers triangles as they were cooked; the caller gets the number from its own
        // source mesh when the table was kept.
        face = (int)g.triangleMesh->getTriangleSource((uint32_t)hits.triangle);
        return true;
    }
    const btTransform toShape = library.offset.inverse();
    const btVector3 from = toShape * ToBt(o), to = toShape * end;
    NearestTriangleHit hits(from, to);
    btVector3 lo = from, hi = from;
    lo.setMin(to);
    hi.setMax(to);
    static_cast<btConcaveShape*>(library.shape.get())->processAllTriangles(&hits, lo, hi);
    if (hits.triangle < 0)
        return false;
    t = hits.best * maxDistance;
    n = FromBt(hits.bestNormal.normalized());
    face = hits.triangle;
    return true;
}

// Hands each triangle of a concave shape near a box (in the geometry's
// frame) to the visitor, corners in that frame.
template <class Visit>
void ForEachTriangle(const PhysicsKitGeometry& g, const btVector3& lo, const btVector3& hi, Visit visit)
{
    struct Collector : public btTriangleCallback
    {
        explicit Collector(Visit& v, const btTransform& offset) : visit(v), offset(offset) {}
        void processTriangle(btVector3* triangle, int, int) override
        {
            visit(offset * triangle[0], offset * triangle[1], offset * triangle[2]);
        }
        Visit& visit;
        btTransform offset;
    };
    // A shape is made for the one walk and freed afterwards. For a triangle mesh or a height field
    // that is a small object around shared data, not a copy of the mesh.
    const LibraryShape library = MakeLibraryShape(g);
    Collector collector(visit, library.offset);
    const btTransform toShape = library.offset.inverse();
    // The offset is a plain shift, so two corners are enough to carry the box over. Bullet then
    // hands out the triangles of cells or tree leaves that meet it, so the visitor can get
    // triangles that lie a little outside and must test them itself.
    btVector3 a = toShape * lo, b = toShape * hi;
    btVector3 shapeLo = a, shapeHi = a;
    shapeLo.setMin(b);
    shapeHi.setMax(b);
    static_cast<const btConcaveShape*>(library.shape.get())->processAllTriangles(&collector, shapeLo, shapeHi);
}

// A ray in a shape's own frame: the entry distance and the outward normal
// there. A ray that starts inside reports distance 0.
bool RaycastLocal(const PhysicsKitGeometry& g, const PhysicsKitVec3& o, const PhysicsKitVec3& d, float maxDistance,
                  float& t, PhysicsKitVec3& n, int& face)
{
    // Set first, because the primitive branches do not name a face and a start inside a shape
    // means distance 0.
    t = 0.0f;
    face = -1;
    if (IsMesh(g.type))
        return RaycastMesh(g, o, d, maxDistance, t, n, face);
    // Turned into the shape's frame the direction is unit only to rounding:
    // the sphere test works along the exact unit direction and answers in
    // the direction's own units, as the other tests do. That direction is
    // worked out inside it: the box test, the common one, never reads it.
    auto sphere = [&](const PhysicsKitVec3& centre, float radius, float& tOut, PhysicsKitVec3& nOut)
    {
        const float dLength = std::sqrt(Dot(d, d));
        // A direction of length zero is used as it stands, so no division by zero takes place.
        const PhysicsKitVec3 u = dLength > 0.0f ? Scale(d, 1.0f / dLength) : d;
        const PhysicsKitVec3 m = Sub(o, centre);
        const float b = Dot(m, u);
        const float c = Dot(m, m) - radius * radius;
        // The start lies inside the sphere or on it: a hit at distance 0 whose normal points back
        // against the ray.
        if (c <= 0.0f)
        {
            tOut = 0.0f;
            nOut = Scale(d, -1.0f);
            return true;
        }
        // The start is outside here, so a ray that heads away from the centre can only get farther
        // from the sphere.
        if (b > 0.0f)
            return false;
        // From the ray's closest approach, not b * b - c: far from a thin
        // shape both terms are large and the radius is lost in their rounding.
        const PhysicsKitVec3 closest = Sub(m, Scale(u, b));
        // The half chord squared, by Pythagoras. A ray along X from (-5, 0.6, 0) towards a unit
        // sphere passes its centre at 0.6, so this is 1 - 0.36 = 0.64; the half chord is 0.8 and
        // the entry lies at 5 - 0.8 = 4.2.
        const float disc = radius * radius - Dot(closest, closest);
        if (disc < 0.0f)
            return false;
        const float along = -b - std::sqrt(disc);
        // Back into units of the given direction, so that the origin plus the direction times the
        // result lands on the sphere and the distance can be compared with those of the other
        // tests.
        tOut = dLength > 0.0f ? along / dLength : along;
        // Normalised by its own length: on a thin sphere the hit point's
        // rounding is a large part of the radius.
        const PhysicsKitVec3 p = Sub(Add(o, Scale(u, along)), centre);
        const float pLength = std::sqrt(Dot(p, p));
        nOut = pLength > 0.0f ? Scale(p, 1.0f / pLength) : Scale(d, -1.0f);
        return true;
    };
    switch (g.type)
    {
        case PhysicsKitGeometryType::eSPHERE:
            // The sphere test knows no maximum distance; a hit too far away is dropped by the
            // comparison at the end of the function.
            if (!sphere({0, 0, 0}, g.radius, t, n))
                return false;
            break;
        case PhysicsKitGeometryType::eBOX:
        {
            // The axes are reached by index from the first component, which relies on x, y and z
            // lying next to each other in the vector.
            const float* origin = &o.x;
            const float* dir = &d.x;
            const float* half = &g.halfExtents.x;
            // Between tNear and tFar the ray is inside all the slabs looked at so far. A tNear
            // that is still 0 at the end means it started inside the box.
            float tNear = 0.0f, tFar = maxDistance;
            int axis = -1;
            float sign = 0.0f;
            for (int i = 0; i < 3; ++i)
            {
                // A ray parallel to a pair of faces is either between them for its whole length or
                // misses the box. Skipping the division also avoids infinity times zero for an
                // origin on a face.
                if (std::fabs(dir[i]) < 1e-12f)
                {
                    if (origin[i] < -half[i] || origin[i] > half[i])
                        return false;
                    continue;
                }
                const float inv = 1.0f / dir[i];
                // From -3 along +X into a half extent of 1 this gives 2 and 4: the ray enters
                // through the minus face, so the sign is -1. Heading along -X the two come out in
                // reverse, are swapped, and the plus face is the entry.
                float t0 = (-half[i] - origin[i]) * inv;
                float t1 = (half[i] - origin[i]) * inv;
                float s = -1.0f;
                if (t0 > t1)
                {
                    std::swap(t0, t1);
                    s = 1.0f;
                }
                // The slab entered last is the face the ray actually comes through, so its axis
                // and sign are the ones kept for the normal.
                if (t0 > tNear)
                {
                    tNear = t0;
                    axis = i;
                    sign = s;
                }
                tFar = std::min(tFar, t1);
                if (tNear > tFar)
                    return false;
            }
            t = tNear;
            // No slab raised tNear above 0, so the ray started inside or on the box and no face
            // was crossed; the normal points back against the ray.
            if (axis < 0)
                n = Scale(d, -1.0f);
            else
            {
                n = {0, 0, 0};
                (&n.x)[axis] = sign;
            }
            break;
        }
        case PhysicsKitGeometryType::eCAPSULE:
        {
            // Along X from -h to h with radius r: the cylinder's side, then the caps.
            const float h = g.halfHeight, r = g.radius;
            bool hit = false;
            float best = maxDistance;
            PhysicsKitVec3 bestN{0, 0, 0};
            // The point of the capsule's axis nearest to the origin. Closer to it than the radius
            // means the ray starts inside, in the cylinder or in either cap alike.
            const float clampedX = std::max(-h, std::min(h, o.x));
            const float dy = o.y, dz = o.z;
            if ((o.x - clampedX) * (o.x - clampedX) + dy * dy + dz * dz <= r * r)
            {
                t = 0.0f;
                n = Scale(d, -1.0f);
                return maxDistance >= 0.0f;
            }
            // The squared speed across the axis. A ray that runs along the axis cannot enter
            // through the side, and dividing by this would fail, so only the caps are tried for
            // it.
            const float a = d.y * d.y + d.z * d.z;
            if (a > 1e-12f)
            {
                const float b = o.y * d.y + o.z * d.z;
                const float c = o.y * o.y + o.z * o.z - r * r;
                const float disc = b * b - a * c;
                if (disc >= 0.0f)
                {
                    // The smaller root is where the ray enters the endless cylinder. A negative
                    // one means it started inside that cylinder, beyond an end, and can come in
                    // only through a cap.
                    const float tc = (-b - std::sqrt(disc)) / a;
                    const float x = o.x + d.x * tc;
                    // The cylinder is endless in the equation, so entries beyond the ends are
                    // thrown away here and left to the caps.
                    if (tc >= 0.0f && x >= -h && x <= h && tc <= best)
                    {
                        best = tc;
                        // The hit point has no X part in its offset from the axis and lies one
                        // radius away from it, so dividing by the radius gives a unit normal.
                        bestN = {0.0f, (o.y + d.y * tc) / r, (o.z + d.z * tc) / r};
                        hit = true;
                    }
                }
            }
            for (float cap : {-h, h})
            {
                float tc;
                PhysicsKitVec3 nc;
                // Whole spheres are tested instead of halves. Their inner halves lie inside the
                // capsule, so a ray from outside meets the surface before them and the nearest hit
                // is still right. tc is read only once the sphere test has filled it.
                if (sphere({cap, 0, 0}, r, tc, nc) && tc <= best)
                {
                    best = tc;
                    bestN = nc;
                    hit = true;
                }
            }
            if (!hit)
                return false;
            t = best;
            n = bestN;
            break;
        }
        default:
            return false;
    }
    // Sphere hits have not been measured against the maximum yet, so a hit beyond it is turned
    // into a miss here.
    return t <= maxDistance;
}

// The distance of two convex shapes (negative when they overlap), with the
// normal on b pointing at a and the nearest point on b.
float ConvexDistance(const btConvexShape& a, const btTransform& ta, const btConvexShape& b, const btTransform& tb,
                     btVector3& normalOnB, btVector3& pointOnB)
{
    // The simplex and the penetration solver are made for each call. With no state left between
    // calls, a pair cannot influence the next one and queries do not share these objects.
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver epa;
    btGjkPairDetector detector(&a, &b, &simplex, &epa);
    btGjkPairDetector::ClosestPointInput input;
    input.m_transformA = ta;
    // The input's maximum distance keeps its default, so the gap is measured however far apart the
    // shapes are, which SweepConvex needs for its first step.
    input.m_transformB = tb;
    btPointCollector result;
    detector.getClosestPoints(input, result, nullptr);
    // Both outputs are left as they were when the detector gives no answer. Callers have to look
    // at the distance before they use the normal or the point.
    if (!result.m_hasResult)
        return BT_LARGE_FLOAT;
    normalOnB = result.m_normalOnBInWorld;
    pointOnB = result.m_pointInWorld;
    return result.m_distance;
}

// The triangles of a concave geometry near a world box, in world space. The
// pose is the library shape's, its offset included (a height field's centre),
// while the triangles come in the geometry's own frame, the offset applied:
// the offset is taken back out once, or a height field would meet the world
// half its size away from where it lies.
void WorldTriangles(const PhysicsKitGeometry& geometry, const btTransform& shapePose, const btVector3& lo,
                    const btVector3& hi, std::vector<btVector3>& out)
{
    // The caller's vector is reused, so triangles of an earlier query must go first.
    out.clear();
    const btTransform pose = shapePose * MakeLibraryShape(geometry).offset.inverse();
    const btTransform inverse = pose.inverse();
    // Starts inside out, so the first corner sets both ends.
    btVector3 localLo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), localHi = -localLo;
    // The three bits of the counter choose the low or high end on X, Y and Z. The box around the
    // eight turned corners covers the turned box but is larger: a square 2 wide turned by 45
    // degrees needs about 2.83.
    for (int corner = 0; corner < 8; ++corner)
    {
        const btVector3 c((corner & 1) ? hi.x() : lo.x(), (corner & 2) ? hi.y() : lo.y(),
                          (corner & 4) ? hi.z() : lo.z());
        localLo.setMin(inverse * c);
        localHi.setMax(inverse * c);
    }
    // Three consecutive entries make one triangle. The readers step through the vector in threes
    // and pair the triangles with an identity pose, since they are in world space already.
    ForEachTriangle(geometry, localLo, localHi,
                    [&](const btVector3& a, const btVector3& b, const btVector3& c)
                    {
                        out.push_back(pose * a);
                        out.push_back(pose * b);
                        out.push_back(pose * c);
                    });
}

// A convex query against any shape: for a concave one the nearest of its
// triangles around the query (the distance is BT_LARGE_FLOAT without any).
float ShapeDistance(const btConvexShape& query, const btTransform& queryPose, const PhysicsKitGeometry& geometry,
                    const btCollisionShape& target, const btTransform& targetPose, btVector3& normal, btVector3& point)
{
    // The cast rests on MakeLibraryShape giving a convex Bullet shape for every type that
    // IsConcave does not name.
    if (!IsConcave(geometry.type))
        return ConvexDistance(query, queryPose, static_cast<const btConvexShape&>(target), targetPose, normal, point);
    btVector3 lo, hi;
    query.getAabb(queryPose, lo, hi);
    // The box is widened a little, so a triangle that just touches it is not lost to rounding on
    // the way through the geometry's frame.
    const btVector3 margin(1e-3f, 1e-3f, 1e-3f);
    std::vector<btVector3> triangles;
    WorldTriangles(geometry, targetPose, lo - margin, hi + margin, triangles);
    // Only triangles near the query's own box are measured. The result therefore tells whether the
    // shapes touch; it is not the true gap to a concave shape that lies farther off.
    float best = BT_LARGE_FLOAT;
    for (size_t i = 0; i + 2 < triangles.size(); i += 3)
    {
        btTriangleShape triangle(triangles[i], triangles[i + 1], triangles[i + 2]);
        // Bullet would otherwise thicken the triangle by its default margin and report contact
        // before the surfaces meet.
        triangle.setMargin(0.0f);
        btVector3 n, p;
        const float d = ConvexDistance(query, queryPose, triangle, btTransform::getIdentity(), n, p);
        if (d < best)
        {
            best = d;
            normal = n;
            point = p;
        }
    }
    return best;
}

// Conservative advancement of a convex query along a direction towards a
// convex target: the query cannot meet it before it has travelled their
// distance, so each step moves by it.
bool SweepConvex(const btConvexShape& query, const btTransform& start, const btVector3& direction, float maxDistance,
                 const btConvexShape& target, const btTransform& targetPose, float& t, btVector3& normal,
                 btVector3& point)
{
    // A sphere 5 away from a wall and heading straight at it steps by 5 and finds a gap of 0: a
    // hit at 5. On a slanting approach the gap is shorter than the way left, so it closes in over
    // several steps. The direction must have length 1, or a step would be longer than the gap.
    t = 0.0f;
    // Bounds the work on approaches that converge slowly. A sweep still open after 64 steps counts
    // as a miss, as does one that passes the maximum distance.
    for (int iteration = 0; iteration < 64 && t <= maxDistance; ++iteration)
    {
        btTransform at = start;
        at.setOrigin(start.getOrigin() + direction * t);
        const float gap = ConvexDistance(query, at, target, targetPose, normal, point);
        // The small tolerance ends the approach, which otherwise only halves or shrinks its gap.
        // Shapes that overlap at the start have a negative gap and report a hit at 0 in the first
        // round.
        if (gap <= 1e-6f)
            return t <= maxDistance;
        // The gap of two convex shapes is convex in the travel: once it stops
        // shrinking it never shrinks again.
        if (normal.dot(direction) >= 0.0f)
            return false;
        // Moving by the whole gap cannot carry the query through the target, since no point of it
        // travels farther than the smallest distance between the two.
        t += gap;
    }
    return false;
}

// The same key for both orders of a pair: 7 and 3 and also 3 and 7 give 3 in the upper half and 7
// in the lower. ForgetProxy takes the halves apart again, so it has to follow any change of this
// layout.
uint64_t PairKey(int a, int b)
{
    if (a > b)
        std::swap(a, b);
    return ((uint64_t)(uint32_t)a << 32) | (uint32_t)b;
}

// The actor's constructor stores its own address in the body. A body that was not made by an actor
// of the kit has no such pointer and must not come through here.
PhysicsKitRigidActor* ActorOf(const btCollisionObject* object)
{
    return static_cast<PhysicsKitRigidActor*>(object->getUserPointer());
}

// The shape of an actor that a contact point names. A point on a triangle of
// a mesh or height field carries the triangle's part and index in place of
// the compound child: it belongs to the actor's first concave shape.
PhysicsKitShape* ContactShape(const PhysicsKitRigidActor& actor, int part, int index)
{
    if (part >= 0)
    {
        for (int i = 0; i < actor.getNbShapes(); ++i)
        {
            const PhysicsKitGeometryType type = actor.getShape(i)->getGeometryType();
            if (type == PhysicsKitGeometryType::eTRIANGLEMESH || type == PhysicsKitGeometryType::eHEIGHTFIELD)
                return actor.getShape(i);
        }
    }
    // An index below 0 means that Bullet named no child, and the first shape stands in. The result
    // is null for an actor without shapes or for a number past its list, so callers test it.
    return actor.getShape(index >= 0 ? index : 0);
}

// Shapes that serve queries alone are neither solid nor triggers, so the filter shader is not
// asked about them.
bool ShapeTakesPartInSimulation(const PhysicsKitShape& shape)
{
    return (shape.getFlags() & (eSIMULATION_SHAPE | eTRIGGER_SHAPE)) != 0;
}

// Declared here because the scene's constructor installs the function long before its body, which
// needs the actors and materials.
bool CombineContactMaterials(btManifoldPoint& point, const btCollisionObjectWrapper* wrap0, int, int index0,
                             const btCollisionObjectWrapper* wrap1, int, int index1);
}  // namespace

// ---- small math ----

PhysicsKitTransform PhysicsKitIdentityTransform()
{
    return {{0, 0, 0, 1}, {0, 0, 0}};
}

// The result applies b first and then a, so an actor's pose times a shape's local pose is the
// shape's world pose. If a turns by 90 degrees about Z, a point b at (1, 0, 0) lands at a's
// position plus (0, 1, 0).
PhysicsKitTransform PhysicsKitMultiply(const PhysicsKitTransform& a, const PhysicsKitTransform& b)
{
    const PhysicsKitQuat& p = a.q;
    const PhysicsKitQuat& q = b.q;
    PhysicsKitQuat r{p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y, p.w * q.y + p.y * q.w + p.z * q.x - p.x * q.z,
                     p.w * q.z + p.z * q.w + p.x * q.y - p.y * q.x, p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z};
    return {r, Add(PhysicsKitRotate(a.q, b.p), a.p)};
}

float PhysicsKitCombine(int modeA, int modeB, float a, float b)
{
    // The mode with the greater value wins, so the result does not depend on which of the two
    // shapes comes first.
    int mode = std::max(modeA, modeB);
    // A mode outside the known range on either side makes the pair average, rather than letting a
    // stray number win the comparison above.
    if (modeA < 0 || modeA > eMAX || modeB < 0 || modeB > eMAX)
        mode = eAVERAGE;
    switch (mode)
    {
        case eMIN:
            return std::min(a, b);
        case eMULTIPLY:
            return a * b;
        case eMAX:
            return std::max(a, b);
        default:
            return 0.5f * (a + b);
    }
}

namespace
{
// Sets the fields of every type, whether this one uses them or not. SameGeometry compares all of
// them, so leftovers in an unused field would make equal geometries look different.
PhysicsKitGeometry BlankGeometry(PhysicsKitGeometryType type)
{
    PhysicsKitGeometry g;
    g.type = type;
    g.radius = 0.0f;
    g.halfHeight = 0.0f;
    g.halfExtents = {0, 0, 0};
    g.meshScale = PhysicsKitMeshScale();
    g.convexMesh = nullptr;
    g.triangleMesh = nullptr;
    g.heightField = nullptr;
    g.heightScale = 1.0f;
    g.rowScale = 1.0f;
    g.columnScale = 1.0f;
    return g;
}
}  // namespace

PhysicsKitGeometry PhysicsKitGeometry::Sphere(float radius)
{
    PhysicsKitGeometry g = BlankGeometry(PhysicsKitGeometryType::eSPHERE);
    g.radius = radius;
    return g;
}

// The capsule lies along X, and the half height leaves the caps out, so its full length is twice
// the sum of the two arguments.
PhysicsKitGeometry PhysicsKitGeometry::Capsule(float radius, float halfHeight)
{
    PhysicsKitGeometry g = BlankGeometry(PhysicsKitGeometryType::eCAPSULE);
    g.radius = radius;
    g.halfHeight = halfHeight;
    return g;
}

PhysicsKitGeometry PhysicsKitGeometry::Box(const PhysicsKitVec3& halfExtents)
{
    PhysicsKitGeometry g = BlankGeometry(PhysicsKitGeometryType::eBOX);
    g.halfExtents = halfExtents;
    return g;
}

// The geometry holds a bare pointer and takes no reference. The mesh is kept alive by the shape
// that is created from it, so until then the caller has to hold the mesh.
PhysicsKitGeometry PhysicsKitGeometry::ConvexMesh(PhysicsKitConvexMesh* mesh, const PhysicsKitMeshScale& scale)
{
    PhysicsKitGeometry g = BlankGeometry(PhysicsKitGeometryType::eCONVEXMESH);
    g.convexMesh = mesh;
    g.meshScale = scale;
    return g;
}

PhysicsKitGeometry PhysicsKitGeometry::TriangleMesh(PhysicsKitTriangleMesh* mesh, const PhysicsKitMeshScale& scale)
{
    PhysicsKitGeometry g = BlankGeometry(PhysicsKitGeometryType::eTRIANGLEMESH);
    g.triangleMesh = mesh;
    g.meshScale = scale;
    return g;
}

// The height scale multiplies the stored samples, the row scale spaces them along X and the column
// scale along Z.
PhysicsKitGeometry PhysicsKitGeometry::HeightField(PhysicsKitHeightField* field, float heightScale, float rowScale,
                                                   float columnScale)
{
    PhysicsKitGeometry g = BlankGeometry(PhysicsKitGeometryType::eHEIGHTFIELD);
    g.heightField = field;
    g.heightScale = heightScale;
    g.rowScale = rowScale;
    g.columnScale = columnScale;
    return g;
}

// ---- foundation and physics ----

PhysicsKitFoundation* PhysicsKitCreateFoundation(PhysicsKitAllocatorCallback& allocator,
                                                 PhysicsKitErrorCallback& errors)
{
    // One foundation at a time, because the allocation hooks find their allocator through the
    // single global pointer. A null result leaves the existing foundation in place.
    if (g_Foundation != nullptr || g_FailNextFoundation)
    {
        g_FailNextFoundation = false;
        return nullptr;
    }
    g_Foundation = new PhysicsKitFoundation(allocator, errors);
    return g_Foundation;
}

void PhysicsKitFailNextFoundation()
{
    g_FailNextFoundation = true;
}

void* PhysicsKitAllocatorCallback::allocate(size_t size, const char*, const char*, int)
{
    // The C library's aligned allocation takes whole multiples of the
    // alignment only, and a block of 0 bytes still has to be one to free.
    constexpr size_t kAlignment = 16;
    // The rounding below adds up to 15, which must not wrap around and turn a huge request into a
    // small block.
    if (size > SIZE_MAX - kAlignment)
        return nullptr;
    // Rounds up to a multiple of 16: 17 becomes 32, 32 stays, and 0 becomes 16 through the
    // maximum.
    const size_t rounded = std::max((size + kAlignment - 1) & ~(kAlignment - 1), kAlignment);
    return std::aligned_alloc(kAlignment, rounded);
}

void PhysicsKitAllocatorCallback::deallocate(void* block)
{
    std::free(block);
}

void PhysicsKitErrorCallback::reportError(int code, const char* message, const char* file, int line)
{
    std::fprintf(stderr, "PhysicsKit error %d: %s (%s:%d)\n", code, message != nullptr ? message : "",
                 file != nullptr ? file : "", line);
}

void PhysicsKitFoundation::report(int code, const char* message, const char* file, int line) const
{
    // The level is a bit mask and the codes are its bits, so an error whose bit is switched off is
    // dropped silently while the failing call still returns its failure.
    if ((m_ErrorLevel & (uint32_t)code) != 0)
        m_Errors.reportError(code, message, file, line);
}

void PhysicsKitFoundation::release()
{
    // Allocations made after this use the C library's blocks. Those made before still name this
    // foundation's allocator in their headers and go back to it.
    if (g_Foundation == this)
        g_Foundation = nullptr;
    delete this;
}

struct PhysicsKitPhysics::Materials
{
    // A material's index is its place here and stays the same for its life. A released one leaves
    // a null behind, so the entries after it do not move.
    std::vector<PhysicsKitMaterial*> all;
    std::vector<int> freeIndices;
};

PhysicsKitPhysics* PhysicsKitCreatePhysics(PhysicsKitFoundation& foundation, const PhysicsKitTolerancesScale& scale)
{
    if (scale.length <= 0.0f || scale.speed <= 0.0f)
    {
        foundation.report(eINVALID_PARAMETER, "PhysicsKitCreatePhysics: invalid tolerances scale", __FILE__, __LINE__);
        return nullptr;
    }
    return new PhysicsKitPhysics(foundation, scale);
}

PhysicsKitPhysics::PhysicsKitPhysics(PhysicsKitFoundation& foundation, const PhysicsKitTolerancesScale& scale)
    : m_Foundation(foundation), m_Scale(scale), m_Materials(std::make_unique<Materials>())
{
}

// Deletes the materials that were not released; the nulls of freed slots do no harm to delete.
// Scenes and actors hold a reference to this object and have to be released before it.
PhysicsKitPhysics::~PhysicsKitPhysics()
{
    for (PhysicsKitMaterial* material : m_Materials->all)
        delete material;
}

void PhysicsKitPhysics::release()
{
    delete this;
}

PhysicsKitMaterial* PhysicsKitPhysics::createMaterial(float staticFriction, float dynamicFriction, float restitution)
{
    // m_FailMaterials makes that many calls fail in the same way as a full table, counting down by
    // one for each.
    if (m_FailMaterials > 0 || getNbMaterials() >= kMaxMaterials)
    {
        if (m_FailMaterials > 0)
            --m_FailMaterials;
        m_Foundation.report(eOUT_OF_MEMORY, "PhysicsKitPhysics::createMaterial: too many materials", __FILE__,
                            __LINE__);
        return nullptr;
    }
    int index;
    // The slot freed last is used first, which keeps the table as short as the largest number of
    // materials that lived at once.
    if (!m_Materials->freeIndices.empty())
    {
        index = m_Materials->freeIndices.back();
        m_Materials->freeIndices.pop_back();
    }
    else
    {
        index = (int)m_Materials->all.size();
        // Holds the slot until the material exists, since the material is told its index when it
        // is made.
        m_Materials->all.push_back(nullptr);
    }
    PhysicsKitMaterial* material = new PhysicsKitMaterial(*this, index);
    material->setStaticFriction(staticFriction);
    material->setDynamicFriction(dynamicFriction);
    material->setRestitution(restitution);
    m_Materials->all[(size_t)index] = material;
    return material;
}

int PhysicsKitPhysics::getNbMaterials() const
{
    return (int)(m_Materials->all.size() - m_Materials->freeIndices.size());
}

PhysicsKitMaterial* PhysicsKitPhysics::getMaterial(int index) const
{
    // Null for an index out of range and for a slot whose material was released.
    return index >= 0 && (size_t)index < m_Materials->all.size() ? m_Materials->all[(size_t)index] : nullptr;
}

void PhysicsKitMaterial::release()
{
    // Shapes that still name the material fall back to the first one.
    m_Owner.m_Materials->all[(size_t)m_Index] = nullptr;
    // The slot can go to the next material that is created, so an index kept from before the
    // release may name a different one later.
    m_Owner.m_Materials->freeIndices.push_back(m_Index);
    delete this;
}

bool PhysicsKitInitExtensions(PhysicsKitPhysics&)
{
    return true;
}

void PhysicsKitCloseExtensions() {}

PhysicsKitRigidStatic* PhysicsKitPhysics::createRigidStatic(const PhysicsKitTransform& pose)
{
    // Lets a number of calls succeed and then makes some fail. With m_RigidStaticsBeforeFailure at
    // 2 and m_FailRigidStatics at 1, two calls give an actor, the third gives null and the fourth
    // succeeds again.
    if (m_FailRigidStatics > 0)
    {
        if (m_RigidStaticsBeforeFailure > 0)
            --m_RigidStaticsBeforeFailure;
        else
        {
            --m_FailRigidStatics;
            return nullptr;
        }
    }
    return new PhysicsKitRigidStatic(*this, pose);
}

PhysicsKitRigidDynamic* PhysicsKitPhysics::createRigidDynamic(const PhysicsKitTransform& pose)
{
    return new PhysicsKitRigidDynamic(*this, pose);
}

// ---- the scene's world ----

// The pair cache runs the filter shader once when two objects' bounds start
// to overlap and keeps its answer (suppressed pairs included) until they part.
class FilteringPairCache : public btHashedOverlappingPairCache
{
public:
    struct Record
    {
        // True when the shader kept at least one pair of shapes. A suppressed pair is recorded
        // too, so that its answer is remembered and the shader does not run again.
        bool kept;
        uint32_t flags;
    };

    FilteringPairCache(PhysicsKitSimulationFilterShader shader) : m_Shader(shader) {}

    // Bullet calls this when two bounds start to overlap. A null result means that no pair is
    // made, so the two actors get neither contacts nor trigger tests.
    btBroadphasePair* addOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) override
    {
        if (btBroadphasePair* existing = findPair(proxy0, proxy1))
            return existing;
        const PhysicsKitRigidActor* a = ActorOf(static_cast<btCollisionObject*>(proxy0->m_clientObject));
        const PhysicsKitRigidActor* b = ActorOf(static_cast<btCollisionObject*>(proxy1->m_clientObject));
        // Two static actors never meet, and leave no record.
        if (!a->isRigidDynamic() && !b->isRigidDynamic())
            return nullptr;
        const uint64_t key = PairKey(proxy0->m_uniqueId, proxy1->m_uniqueId);
        auto found = m_Records.find(key);
        // The shader runs only for a pair without a record. A pair that was suppressed comes
        // through here with its answer stored and is turned away below without another call.
        if (found == m_Records.end())
        {
            found = m_Records.emplace(key, Filter(proxy0, proxy1)).first;
            reportingPairs += Reports(found->second) ? 1 : 0;
        }
        // The base class is left out of it for a suppressed pair, so nothing about it reaches the
        // collision step; the record is all that remains.
        if (!found->second.kept)
            return nullptr;
        return btHashedOverlappingPairCache::addOverlappingPair(proxy0, proxy1);
    }

    // The record goes together with the pair, so the next time the two meet the shader is asked
    // again, with the filter data they have then.
    void* removeOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1, btDispatcher* dispatcher) override
    {
        auto found = m_Records.find(PairKey(proxy0->m_uniqueId, proxy1->m_uniqueId));
        if (found != m_Records.end())
        {
            // The counter has to follow the map exactly: fetchResults skips its whole report while
            // it is 0 and no touch is left to report lost.
            reportingPairs -= Reports(found->second) ? 1 : 0;
            m_Records.erase(found);
        }
        return btHashedOverlappingPairCache::removeOverlappingPair(proxy0, proxy1, dispatcher);
    }

    // An object left the world: its suppressed pairs are forgotten too.
    void ForgetProxy(int uniqueId)
    {
        // One half of a key cannot be looked up in the map, so all records are walked. This
        // happens when an object leaves the world, not in the course of a step.
        for (auto it = m_Records.begin(); it != m_Records.end();)
        {
            if ((int)(it->first >> 32) == uniqueId || (int)(uint32_t)it->first == uniqueId)
            {
                reportingPairs -= Reports(it->second) ? 1 : 0;
                it = m_Records.erase(it);
            }
            else
                ++it;
        }
    }

    // Null when no record exists. A record that is found may still be a suppressed one, which the
    // caller tells from its kept member.
    const Record* Find(int a, int b) const
    {
        auto found = m_Records.find(PairKey(a, b));
        return found != m_Records.end() ? &found->second : nullptr;
    }

    // Counts one per pair of shapes asked about, not per pair of actors: two actors of 2 and 3
    // simulated shapes add 6.
    uint64_t calls = 0;
    // Kept pairs that ask for touch reports: without any, a step reports nothing.
    uint64_t reportingPairs = 0;

private:
    static bool Reports(const Record& record)
    {
        return record.kept && (record.flags & (eNOTIFY_TOUCH_FOUND | eNOTIFY_TOUCH_PERSISTS | eNOTIFY_TOUCH_LOST)) != 0;
    }

    // Asks the shader about each pair of shapes that takes part in the simulation and folds the
    // answers into one record for the two actors. The pair is kept if one of its shape pairs is,
    // and the flags of the kept ones are joined, so they hold for all shapes of the two.
    Record Filter(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1)
    {
        PhysicsKitRigidActor* a = ActorOf(static_cast<btCollisionObject*>(proxy0->m_clientObject));
        PhysicsKitRigidActor* b = ActorOf(static_cast<btCollisionObject*>(proxy1->m_clientObject));
        Record record{false, 0};
        // An actor of several shapes meets the other one through each pair of shapes.
        for (int i = 0; i < a->getNbShapes(); ++i)
        {
            const PhysicsKitShape& sa = *a->getShape(i);
            if (!ShapeTakesPartInSimulation(sa))
                continue;
            for (int j = 0; j < b->getNbShapes(); ++j)
            {
                const PhysicsKitShape& sb = *b->getShape(j);
                if (!ShapeTakesPartInSimulation(sb))
                    continue;
                uint32_t flags = 0;
                ++calls;
                // The shader sees whether each side can move and whether that shape is a trigger,
                // but not the actors themselves, so its answer has to follow from these bits and
                // the filter words.
                const uint32_t attributesA = (a->isRigidDynamic() ? eFILTER_RIGID_DYNAMIC : eFILTER_RIGID_STATIC) |
                                             ((sa.getFlags() & eTRIGGER_SHAPE) ? eFILTER_TRIGGER : 0u);
                const uint32_t attributesB = (b->isRigidDynamic() ? eFILTER_RIGID_DYNAMIC : eFILTER_RIGID_STATIC) |
                                             ((sb.getFlags() & eTRIGGER_SHAPE) ? eFILTER_TRIGGER : 0u);
                // Without a shader every pair is kept with plain contact solving. None of the
                // touch flags is set in that case, so such a scene sends no contact reports.
                const uint32_t result = m_Shader != nullptr ? m_Shader(attributesA, sa.getSimulationFilterData(),
                                                                       attributesB, sb.getSimulationFilterData(), flags)
                                                            : eKEEP;
                if (m_Shader == nullptr)
                    flags = eSOLVE_CONTACT | eDETECT_DISCRETE_CONTACT;
                if ((result & eSUPPRESS) == 0)
                {
                    record.kept = true;
                    record.flags |= flags;
                }
            }
        }
        return record;
    }

    PhysicsKitSimulationFilterShader m_Shader;
    std::unordered_map<uint64_t, Record> m_Records;
};

namespace
{
// Shapes and actors draw from the same counter and a number is not given out twice, so a record of
// something deleted cannot be taken for something newer.
uint64_t g_NextShapeId = 1;

// One shape pair of the report, with its sides in the order of their ids.
struct TouchRecord
{
    // The shapes and actors may be deleted by the time a record is reported lost. The pointers
    // then serve the receiver as names only, and the removed marks say so.
    PhysicsKitShape* shapes[2];
    PhysicsKitRigidActor* actors[2];
    // Copied from the actors while they are alive, because the lost reports are grouped by them
    // when the actors may be gone.
    uint64_t actorIds[2];
    uint32_t pairFlags;
    // fetchResults reads the two lowest bits as the removed marks of side 0 and side 1.
    // MarkShapeRemoved sets them between two steps.
    uint32_t flags;
    uint32_t headerFlags;
    std::vector<PhysicsKitContactPoint> points;
};
}  // namespace

// The actor's destructor and simulate need these three before PhysicsKitJointAccess is complete,
// so they are declared here and passed on at the end.
void JointsForgetActor(PhysicsKitRigidActor& actor);
void JointsBeforeStep(PhysicsKitScene& scene, btDiscreteDynamicsWorld& world, float dt);
void JointsAfterStep(btDiscreteDynamicsWorld& world, std::vector<PhysicsKitConstraintInfo>& broken);

struct PhysicsKitScene::World
{
    explicit World(PhysicsKitSimulationFilterShader shader)
        : dispatcher(&configuration),
          pairCache(shader),
          broadphase(&pairCache),
          world(&dispatcher, &broadphase, &solver, &configuration)
    {
    }
    // The order of these members matters: each of the later ones is given pointers to earlier
    // ones, and destruction in reverse takes the world down first while everything it points at
    // still stands.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    // Handed to the broadphase from outside, which therefore does not delete it.
    FilteringPairCache pairCache;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
    // The scene's actors in the order they were added. Some may not be in Bullet's world, such as
    // static ones without shapes, so being listed here and being simulated are two different
    // things.
    std::vector<PhysicsKitRigidActor*> actors;
    // The shape pairs touching (contacts) or overlapping (triggers) at the
    // end of the last step, by the shapes' ids.
    std::map<std::pair<uint64_t, uint64_t>, TouchRecord> contacts;
    // Keyed by the trigger's shape first and the other shape second, not in the order of the ids,
    // so that side 0 is the trigger in each record.
    std::map<std::pair<uint64_t, uint64_t>, TouchRecord> triggers;
    // Scratch of the report, kept to spare allocations.
    std::vector<PhysicsKitContactPair> reportPairs;
    std::vector<PhysicsKitTriggerPair> reportTriggers;
    // The joints the last step broke, reported with its results.
    std::vector<PhysicsKitConstraintInfo> broken;
    // Takes the pairs of the current report and is then swapped with the stored map. It serves
    // contacts and triggers in turn and is cleared before each.
    std::map<std::pair<uint64_t, uint64_t>, TouchRecord> scratch;
    // Shared by readers between lockRead and unlockRead and held alone by simulate. It can change
    // in a const scene because taking a read lock is a const operation.
    mutable std::shared_mutex queryLock;
    // The world side of this scene's joints. The library's own shared fixed
    // body is a process-wide static: it would keep constraint references in
    // memory of the kit's allocator until after the kit is gone.
    btRigidBody worldBody{btRigidBody::btRigidBodyConstructionInfo(0.0f, nullptr, nullptr)};

    // A shape leaves: its pairs report it removed in the next step.
    void MarkShapeRemoved(uint64_t id, bool actorRemoved)
    {
        // Records are marked and not erased, so that the next fetchResults still has them to
        // report as lost. The half of the key that matches says which side's bit to set.
        for (auto* records : {&contacts, &triggers})
            for (auto& [key, record] : *records)
                for (int side = 0; side < 2; ++side)
                    if (key.first == id ? side == 0 : (key.second == id && side == 1))
                    {
                        record.flags |= side == 0 ? eREMOVED_SHAPE_0 : eREMOVED_SHAPE_1;
                        if (actorRemoved)
                            record.headerFlags |= side == 0 ? eREMOVED_ACTOR_0 : eREMOVED_ACTOR_1;
                    }
    }
};

struct PhysicsKitShape::Body
{
    LibraryShape library;
    uint64_t id = 0;
};

struct PhysicsKitRigidActor::Body
{
    // Declared before the body, which points at it, and so destroyed after it. The false turns off
    // Bullet's tree over the children, which are instead walked one by one.
    btCompoundShape compound{false};
    std::unique_ptr<btRigidBody> object;
    // Owned by the actor through plain pointers: createShape adds, detachShape and the actor's
    // destructor delete. Their order is that of the compound's children, which is how a contact's
    // child index finds its shape.
    std::vector<PhysicsKitShape*> shapes;
    // Tells whether Bullet's world holds the body. An actor can have a scene and still be out of
    // it, as Enter leaves a static actor without shapes aside.
    bool inWorld = false;
    // Lets fetchResults pass over pairs without triggers before it looks at their shapes.
    int triggerShapes = 0;
    uint64_t id = 0;
    // The pose as it was last given, bit for bit. setGlobalPose compares with it, since a pose
    // read back from Bullet has been through a matrix and may not be equal.
    PhysicsKitTransform staticPose;
};

// What the scene's insides reach of actors and shapes.
struct PhysicsKitSceneAccess
{
    static btRigidBody& Object(const PhysicsKitRigidActor& actor) { return *actor.m_Body->object; }
    static btRigidBody& WorldBody(PhysicsKitScene& scene) { return scene.m_World->worldBody; }
    static const std::vector<PhysicsKitShape*>& Shapes(const PhysicsKitRigidActor& actor)
    {
        return actor.m_Body->shapes;
    }
    static bool InWorld(const PhysicsKitRigidActor& actor) { return actor.m_Body->inWorld; }
    static uint64_t Id(const PhysicsKitShape& shape) { return shape.m_Body->id; }
    static uint64_t Id(const PhysicsKitRigidActor& actor) { return actor.m_Body->id; }
    static const btCollisionShape& Shape(const PhysicsKitShape& shape) { return *shape.m_Body->library.shape; }
    static const btTransform& Offset(const PhysicsKitShape& shape) { return shape.m_Body->library.offset; }
    // Takes the body out of Bullet's world while the actor stays in the scene's list, so
    // RebuildCompound can use it together with Enter to move a body out and in again.
    static void Leave(PhysicsKitScene& scene, PhysicsKitRigidActor& actor)
    {
        if (!actor.m_Body->inWorld)
            return;
        btRigidBody& object = *actor.m_Body->object;
        // Read before the removal, which destroys the broadphase handle along with its number.
        const int id = object.getBroadphaseHandle() != nullptr ? object.getBroadphaseHandle()->m_uniqueId : -1;
        scene.m_World->world.removeRigidBody(&object);
        // After Bullet has dropped its own pairs, the records of suppressed ones remain. They go
        // here, so the object is filtered afresh when it enters again.
        if (id >= 0)
            scene.m_World->pairCache.ForgetProxy(id);
        actor.m_Body->inWorld = false;
    }
    // A dynamic body without shapes still moves under gravity and forces
    // with its mass; it stands in the world on a point that pairs with
    // nothing (an empty compound's box is inverted, which the library
    // takes for an overflow and stops simulating). A static one without
    // shapes has nothing to do there.
    static void Enter(PhysicsKitScene& scene, PhysicsKitRigidActor& actor)
    {
        const bool empty = actor.m_Body->shapes.empty();
        if (actor.m_Body->inWorld || (empty && !actor.isRigidDynamic()))
            return;
        btRigidBody& object = *actor.m_Body->object;
        static btEmptyShape s_Point;
        // Has to be set before the body is added, as adding it computes its bounds from this
        // shape. RebuildCompound also tells from it whether the body entered without shapes.
        object.setCollisionShape(empty ? static_cast<btCollisionShape*>(&s_Point) : &actor.m_Body->compound);
        const int group = actor.isRigidDynamic() ? btBroadphaseProxy::DefaultFilter : btBroadphaseProxy::StaticFilter;
        scene.m_World->world.addRigidBody(&object, empty ? 0 : group, empty ? 0 : btBroadphaseProxy::AllFilter);
        actor.m_Body->inWorld = true;
    }
};

// ---- shapes ----

namespace
{
// NaN fails the comparison with 0, so it is refused together with zero, negative and infinite
// values.
bool PositiveFinite(float value)
{
    return value > 0.0f && std::isfinite(value);
}

// Shapes, geometry changes and the checked raycast all go through here, so the code behind them
// can divide by a scale or a radius and follow the mesh pointer. A type that is not listed is
// refused.
bool GeometryIsValid(const PhysicsKitGeometry& g)
{
    const PhysicsKitVec3& s = g.meshScale.scale;
    // The sign is left out: a negative scale mirrors the mesh and is allowed, while a zero would
    // flatten it and cannot be divided by.
    const bool scaleValid =
        PositiveFinite(std::fabs(s.x)) && PositiveFinite(std::fabs(s.y)) && PositiveFinite(std::fabs(s.z));
    switch (g.type)
    {
        case PhysicsKitGeometryType::eBOX:
            return PositiveFinite(g.halfExtents.x) && PositiveFinite(g.halfExtents.y) &&
                   PositiveFinite(g.halfExtents.z);
        case PhysicsKitGeometryType::eSPHERE:
            return PositiveFinite(g.radius);
        case PhysicsKitGeometryType::eCAPSULE:
            return PositiveFinite(g.radius) && PositiveFinite(g.halfHeight);
        case PhysicsKitGeometryType::eCONVEXMESH:
            return g.convexMesh != nullptr && scaleValid;
        case PhysicsKitGeometryType::eTRIANGLEMESH:
            return g.triangleMesh != nullptr && scaleValid;
        case PhysicsKitGeometryType::eHEIGHTFIELD:
            return g.heightField != nullptr && PositiveFinite(std::fabs(g.heightScale)) &&
                   PositiveFinite(std::fabs(g.rowScale)) && PositiveFinite(std::fabs(g.columnScale));
    }
    return false;
}
}  // namespace

PhysicsKitShape::PhysicsKitShape(PhysicsKitRigidActor& actor, const PhysicsKitGeometry& geometry,
                                 PhysicsKitMaterial* material, uint8_t flags)
    : m_Actor(&actor),
      m_Geometry(geometry),
      m_LocalPose(PhysicsKitIdentityTransform()),
      m_Flags(flags),
      m_Material(material),
      m_Body(std::make_unique<Body>())
{
    // The shape only prepares itself. createShape puts it in the actor's list and rebuilds the
    // compound, so before that the simulation does not know it.
    m_Body->library = MakeLibraryShape(geometry);
    m_Body->id = g_NextShapeId++;
    // Held until the destructor or a change of geometry, because the Bullet shape made above may
    // point into the mesh.
    TakeMeshes(m_Geometry);
}

PhysicsKitShape::~PhysicsKitShape()
{
    // While the actor is in a scene, the pairs of the shape are marked so that the next report can
    // call them lost. When the whole actor goes, removeActor has marked them already and cleared
    // the scene, and this is skipped.
    if (PhysicsKitScene* scene = m_Actor->getScene())
        scene->m_World->MarkShapeRemoved(m_Body->id, false);
    // Freed before the mesh is dropped, since dropping the last reference deletes the tree or the
    // samples the shape points at.
    m_Body->library.shape.reset();
    DropMeshes(m_Geometry);
}

// A geometry made by the factories names at most one mesh, and the other pointers are null, so the
// loop needs no look at the type.
void PhysicsKitShape::TakeMeshes(const PhysicsKitGeometry& g)
{
    for (PhysicsKitMeshBase* mesh :
         {static_cast<PhysicsKitMeshBase*>(g.convexMesh), static_cast<PhysicsKitMeshBase*>(g.triangleMesh),
          static_cast<PhysicsKitMeshBase*>(g.heightField)})
        if (mesh != nullptr)
            mesh->Take();
}

void PhysicsKitShape::DropMeshes(const PhysicsKitGeometry& g)
{
    for (PhysicsKitMeshBase* mesh :
         {static_cast<PhysicsKitMeshBase*>(g.convexMesh), static_cast<PhysicsKitMeshBase*>(g.triangleMesh),
          static_cast<PhysicsKitMeshBase*>(g.heightField)})
        if (mesh != nullptr)
            mesh->Drop();
}

namespace
{
// Exact comparison, without a tolerance: a caller that sets the same values each frame is
// recognised, and the slightest real change goes through.
bool SameGeometry(const PhysicsKitGeometry& a, const PhysicsKitGeometry& b)
{
    const PhysicsKitMeshScale &sa = a.meshScale, &sb = b.meshScale;
    return a.type == b.type && a.radius == b.radius && a.halfHeight == b.halfHeight &&
           a.halfExtents.x == b.halfExtents.x && a.halfExtents.y == b.halfExtents.y &&
           a.halfExtents.z == b.halfExtents.z && a.convexMesh == b.convexMesh && a.triangleMesh == b.triangleMesh &&
           a.heightField == b.heightField && sa.scale.x == sb.scale.x && sa.scale.y == sb.scale.y &&
           sa.scale.z == sb.scale.z && a.heightScale == b.heightScale && a.rowScale == b.rowScale &&
           a.columnScale == b.columnScale;
}

// Also exact, down to the sign of the quaternion, so a rotation written as its negative counts as
// a change although it turns the same way.
bool SamePose(const PhysicsKitTransform& a, const PhysicsKitTransform& b)
{
    return a.q.x == b.q.x && a.q.y == b.q.y && a.q.z == b.q.z && a.q.w == b.q.w && a.p.x == b.p.x && a.p.y == b.p.y &&
           a.p.z == b.p.z;
}
}  // namespace

void PhysicsKitShape::setGeometry(const PhysicsKitGeometry& geometry)
{
    // Setting the same geometry again costs nothing, neither a new Bullet shape nor a rebuilt
    // compound.
    if (SameGeometry(geometry, m_Geometry))
        return;
    if (geometry.type != m_Geometry.type)
    {
        m_Actor->m_Physics.getFoundation().report(
            eINVALID_PARAMETER, "PhysicsKitShape::setGeometry: the geometry type cannot change", __FILE__, __LINE__);
        return;
    }
    if (!GeometryIsValid(geometry))
    {
        m_Actor->m_Physics.getFoundation().report(eINVALID_PARAMETER, "PhysicsKitShape::setGeometry: invalid geometry",
                                                  __FILE__, __LINE__);
        return;
    }
    // The old library shape may point into the old mesh: it goes first.
    LibraryShape replaced = MakeLibraryShape(geometry);
    // The new mesh is taken before the old one is dropped. When only the scale changes both are
    // the same mesh, and the other order could delete it in between.
    TakeMeshes(geometry);
    // From here on the local holds the old Bullet shape, which is freed below, ahead of the old
    // mesh.
    std::swap(m_Body->library, replaced);
    const PhysicsKitGeometry old = m_Geometry;
    m_Geometry = geometry;
    // The actor's pairs are kept, as the filter does not look at the size of a shape.
    m_Actor->RebuildCompound(false);
    replaced.shape.reset();
    DropMeshes(old);
}

void PhysicsKitShape::setLocalPose(const PhysicsKitTransform& pose)
{
    if (SamePose(pose, m_LocalPose))
        return;
    // The pose is relative to the actor. RebuildCompound turns it into the frame of the centre of
    // mass for Bullet's child, and the pairs stay as they are.
    m_LocalPose = pose;
    m_Actor->RebuildCompound(false);
}

void PhysicsKitShape::setSimulationFilterData(const PhysicsKitFilterData& data)
{
    const bool changed = data.word0 != m_SimulationFilter.word0 || data.word1 != m_SimulationFilter.word1 ||
                         data.word2 != m_SimulationFilter.word2 || data.word3 != m_SimulationFilter.word3;
    m_SimulationFilter = data;
    // The pairs of the actor are filtered again with the new words.
    if (changed)
        m_Actor->RebuildCompound();
}

void PhysicsKitShape::setFlags(uint8_t flags)
{
    if (flags == m_Flags)
        return;
    // The flags decide whether the filter asks about the shape and whether the body answers
    // contacts, so the actor leaves the world and enters again with new pairs.
    m_Flags = flags;
    m_Actor->RebuildCompound();
}

void PhysicsKitShape::setMaterials(PhysicsKitMaterial* const* materials, int count)
{
    // A shape has one material, the first of the list. An empty list leaves none, and
    // CombineContactMaterials then does not touch the contact's friction and bounce.
    m_Material = count > 0 ? materials[0] : nullptr;
}

void PhysicsKitShape::setContactOffset(float offset)
{
    // Written as a negated comparison so that NaN is refused as well as a negative offset.
    if (!(offset >= 0.0f))
    {
        m_Actor->m_Physics.getFoundation().report(
            eINVALID_PARAMETER, "PhysicsKitShape::setContactOffset: offset must be at least 0", __FILE__, __LINE__);
        return;
    }
    // fetchResults adds the offsets of both shapes and counts a contact point as touching when its
    // distance is no more than the sum. Two offsets of 0.02 let points up to 0.04 apart be
    // reported.
    m_ContactOffset = offset;
}

PhysicsKitTransform PhysicsKitShape::getWorldPose() const
{
    return PhysicsKitMultiply(m_Actor->getGlobalPose(), m_LocalPose);
}

// ---- actors ----

PhysicsKitRigidActor::PhysicsKitRigidActor(PhysicsKitPhysics& physics, const PhysicsKitTransform& pose, bool dynamic)
    : m_Physics(physics), m_Dynamic(dynamic), m_Body(std::make_unique<Body>())
{
    // Bullet takes a mass of 0 as a static body. The dynamic actor's 1 stands until its mass is
    // set, and the compound is still empty.
    btRigidBody::btRigidBodyConstructionInfo info(dynamic ? 1.0f : 0.0f, nullptr, &m_Body->compound);
    m_Body->object = std::make_unique<btRigidBody>(info);
    // Drawn from the same counter as the ids of shapes.
    m_Body->id = g_NextShapeId++;
    m_Body->object->setWorldTransform(ToBt(pose));
    m_Body->staticPose = pose;
    // The way back from Bullet's objects: ActorOf reads it for contacts, pairs and queries.
    m_Body->object->setUserPointer(this);
    // Bullet calls the contact-added hook only for bodies with this flag. Without it
    // CombineContactMaterials would not run and contacts would keep Bullet's own friction.
    m_Body->object->setCollisionFlags(m_Body->object->getCollisionFlags() |
                                      btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    // The kit decides when bodies sleep; the library only carries the state.
    m_Body->object->setSleepingThresholds(0.0f, 0.0f);
    // BeforeStep applies the kit's damping itself, so Bullet's must be off or the velocity would
    // be damped twice.
    m_Body->object->setDamping(0.0f, 0.0f);
}

PhysicsKitRigidDynamic::PhysicsKitRigidDynamic(PhysicsKitPhysics& physics, const PhysicsKitTransform& pose)
    : PhysicsKitRigidActor(physics, pose, true),
      m_MassPose(PhysicsKitIdentityTransform()),
      m_Target(PhysicsKitIdentityTransform())
{
}

PhysicsKitRigidActor::~PhysicsKitRigidActor()
{
    // The joints go first: their constraints hold references to the body, which is destroyed when
    // this destructor is done.
    JointsForgetActor(*this);
    for (PhysicsKitShape* shape : m_Body->shapes)
        delete shape;
}

void PhysicsKitRigidActor::release()
{
    // Leaving the scene first gives the shapes' pairs the marks for a removed actor and clears the
    // scene pointer, so the shapes that are deleted next do not mark them a second time.
    if (m_Scene != nullptr)
        m_Scene->removeActor(*this);
    delete this;
}

PhysicsKitShape* PhysicsKitRigidActor::createShape(const PhysicsKitGeometry& geometry, PhysicsKitMaterial* material,
                                                   uint8_t flags)
{
    // Checked here so that MakeLibraryShape can follow the mesh pointer without a test of its own.
    if (!GeometryIsValid(geometry))
    {
        m_Physics.getFoundation().report(eINVALID_PARAMETER, "PhysicsKitRigidActor::createShape: invalid geometry",
                                         __FILE__, __LINE__);
        return nullptr;
    }
    PhysicsKitShape* shape = new PhysicsKitShape(*this, geometry, material, flags);
    m_Body->shapes.push_back(shape);
    RebuildCompound();
    return shape;
}

// Deletes the shape, so the reference is dead when this returns. A shape that belongs to another
// actor is not in the list and is left alone.
void PhysicsKitRigidActor::detachShape(PhysicsKitShape& shape, bool)
{
    auto& shapes = m_Body->shapes;
    auto found = std::find(shapes.begin(), shapes.end(), &shape);
    if (found == shapes.end())
        return;
    shapes.erase(found);
    delete &shape;
    RebuildCompound();
}

int PhysicsKitRigidActor::getNbShapes() const
{
    return (int)m_Body->shapes.size();
}

PhysicsKitShape* PhysicsKitRigidActor::getShape(int index) const
{
    // Null outside the list, which ContactShape passes on to its callers.
    return index >= 0 && index < getNbShapes() ? m_Body->shapes[(size_t)index] : nullptr;
}

namespace
{
// A static actor has no centre of mass apart from its origin, so the identity keeps the same
// formulas working for both kinds.
btTransform MassPoseOf(const PhysicsKitRigidActor& actor)
{
    return actor.isRigidDynamic() ? ToBt(static_cast<const PhysicsKitRigidDynamic&>(actor).getCMassLocalPose())
                                  : btTransform::getIdentity();
}
}  // namespace

// The library's body sits at the centre of mass on the principal axes; the
// actor's pose is that frame times the inverse of the mass pose.
PhysicsKitTransform PhysicsKitRigidActor::getGlobalPose() const
{
    if (!m_Dynamic)
        return FromBt(m_Body->object->getWorldTransform());
    // With a mass pose 1 above the origin and the body at a height of 5, not turned, the actor is
    // at 4. setGlobalPose does the reverse and multiplies by the mass pose.
    return FromBt(m_Body->object->getWorldTransform() * MassPoseOf(*this).inverse());
}

void PhysicsKitRigidActor::setActorFlag(PhysicsKitActorFlag flag, bool value)
{
    m_ActorFlags = value ? (m_ActorFlags | flag) : (m_ActorFlags & ~(uint32_t)flag);
    // The other flags are only kept for readers; gravity is the one that has to be passed on to
    // Bullet.
    if (flag != eDISABLE_GRAVITY || !m_Dynamic)
        return;
    btRigidBody& object = *m_Body->object;
    if (value)
    {
        // Bullet stores gravity in each body. The flag keeps the world from writing its own into
        // this one again when the body enters, and the zero takes away what it has now.
        object.setFlags(object.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        object.setGravity(btVector3(0, 0, 0));
    }
    else
    {
        object.setFlags(object.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        // Outside a scene there is no gravity to give. The body gets it when it enters a world,
        // since the flag is cleared.
        object.setGravity(m_Scene != nullptr ? m_Scene->m_World->world.getGravity() : btVector3(0, 0, 0));
    }
}

void PhysicsKitRigidActor::setGlobalPose(const PhysicsKitTransform& pose, bool autowake)
{
    btRigidBody& object = *m_Body->object;
    // A static actor stays where it was put: putting it there again is free.
    if (!m_Dynamic && SamePose(pose, m_Body->staticPose))
        return;
    m_Body->staticPose = pose;
    // Bullet's frame is the centre of mass, so the mass pose is applied on the right.
    object.setWorldTransform(ToBt(pose) * MassPoseOf(*this));
    // The body's last pose moves along with the current one, so that the jump is not read as
    // motion.
    object.setInterpolationWorldTransform(object.getWorldTransform());
    if (m_Body->inWorld)
    {
        // The bounds are brought up to date at once, so a query before the next step finds the
        // actor in its new place.
        m_Scene->m_World->world.updateSingleAabb(&object);
        if (autowake && m_Dynamic)
            object.activate(true);
    }
}

void PhysicsKitRigidActor::endShapeBatch()
{
    // Only the end of the outermost batch rebuilds, and only if something asked for it. Ten
    // changes of shapes inside a batch lead to one rebuild instead of ten.
    if (m_ShapeBatchDepth > 0 && --m_ShapeBatchDepth == 0 && m_RebuildPending)
    {
        // Copied before the flags are cleared: if one of the changes needed new filtering, the
        // single rebuild has to do it for all.
        const bool refilter = m_RefilterPending;
        m_RebuildPending = m_RefilterPending = false;
        RebuildCompound(refilter);
    }
}

void PhysicsKitRigidActor::RebuildCompound(bool refilter)
{
    if (m_ShapeBatchDepth > 0)
    {
        // Inside a batch the work is only noted. The wish to filter again sticks once it has been
        // made, so a later change that does not need it cannot cancel it.
        m_RebuildPending = true;
        m_RefilterPending = m_RefilterPending || refilter;
        return;
    }
    // A body that gains its first shape or loses its last one changes the
    // shape it stands in the world on: it re-enters.
    const bool wasEmpty = m_Body->object->getCollisionShape() != &m_Body->compound;
    const bool inPlace = !refilter && m_Body->inWorld && wasEmpty == m_Body->shapes.empty();
    if (m_Scene != nullptr && !inPlace)
        PhysicsKitSceneAccess::Leave(*m_Scene, *this);
    btCompoundShape& compound = m_Body->compound;
    // Taken from the end, so that no child has to move to fill a gap.
    while (compound.getNumChildShapes() > 0)
        compound.removeChildShapeByIndex(compound.getNumChildShapes() - 1);
    // Stays true when there are shapes and none of them is a simulation shape. Bullet then finds
    // the overlaps of the body but does not push it.
    bool allTriggers = !m_Body->shapes.empty();
    const btTransform toMassFrame = MassPoseOf(*this).inverse();
    m_Body->triggerShapes = 0;
    for (PhysicsKitShape* shape : m_Body->shapes)
    {
        // The compound is attached to the centre of mass, so a shape's pose is first taken out of
        // the actor's frame. The offset at the end places a height field's centred shape where its
        // first sample belongs.
        compound.addChildShape(toMassFrame * ToBt(shape->m_LocalPose) * shape->m_Body->library.offset,
                               shape->m_Body->library.shape.get());
        if ((shape->m_Flags & eSIMULATION_SHAPE) != 0)
            allTriggers = false;
        if ((shape->m_Flags & eTRIGGER_SHAPE) != 0)
            ++m_Body->triggerShapes;
    }
    compound.recalculateLocalAabb();
    btRigidBody& object = *m_Body->object;
    // Cleared before the test, so a body that gains a solid shape becomes solid again.
    int flags = object.getCollisionFlags() & ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
    if (allTriggers)
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    object.setCollisionFlags(flags);
    if (m_Dynamic)
    {
        auto* dynamic = static_cast<PhysicsKitRigidDynamic*>(this);
        const bool kinematic = (dynamic->getRigidBodyFlags() & eKINEMATIC) != 0;
        // Setting the mass can change the body's static flag in Bullet, so the collision flags are
        // read again below and the ones from before are not reused.
        dynamic->ApplyMassProperties();
        object.setCollisionFlags(kinematic ? (object.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT)
                                           : (object.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT));
        // A kinematic body must stay active to follow its targets. When it turns dynamic again
        // this state has to be taken away, or it could not fall asleep any more.
        if (kinematic)
            object.forceActivationState(DISABLE_DEACTIVATION);
        else if (object.getActivationState() == DISABLE_DEACTIVATION)
            object.forceActivationState(ACTIVE_TAG);
    }
    else
        object.setCollisionFlags(object.getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
    // The same pairs go on, and only the bounds are new. In the other case the body enters last,
    // with its shape, mass and flags complete, since Bullet reads them as it is added.
    if (inPlace)
        m_Scene->m_World->world.updateSingleAabb(&object);
    else if (m_Scene != nullptr)
        PhysicsKitSceneAccess::Enter(*m_Scene, *this);
}

void PhysicsKitRigidDynamic::ApplyMassProperties()
{
    // The kit keeps m_Mass and m_Inertia for a kinematic body too, while Bullet sees 0 and treats
    // it as immovable. They come back into force when the body turns dynamic.
    btRigidBody& object = PhysicsKitSceneAccess::Object(*this);
    const bool kinematic = (m_Flags & eKINEMATIC) != 0;
    // The library reads an inertia component of 0 as infinite (inverse 0).
    object.setMassProps(kinematic ? 0.0f : m_Mass, kinematic ? btVector3(0, 0, 0) : ToBt(m_Inertia));
    // The inverse inertia in world space depends on the values just set and would otherwise be
    // stale until the next step.
    object.updateInertiaTensor();
}

void PhysicsKitRigidDynamic::setMass(float mass)
{
    // The negated comparison catches NaN. A refused mass leaves the old one in place.
    if (!(mass > 0.0f) || !std::isfinite(mass))
    {
        m_Physics.getFoundation().report(eINVALID_PARAMETER, "PhysicsKitRigidDynamic::setMass: invalid mass", __FILE__,
                                         __LINE__);
        return;
    }
    // The inertia is not scaled along with it. setMassAndUpdateInertia sets both, and a caller of
    // this method alone has to look after the inertia.
    m_Mass = mass;
    ApplyMassProperties();
}

void PhysicsKitRigidDynamic::setMassSpaceInertiaTensor(const PhysicsKitVec3& inertia)
{
    if (!(inertia.x >= 0.0f && inertia.y >= 0.0f && inertia.z >= 0.0f) || !IsFinite(inertia))
    {
        m_Physics.getFoundation().report(eINVALID_PARAMETER,
                                         "PhysicsKitRigidDynamic::setMassSpaceInertiaTensor: invalid inertia", __FILE__,
                                         __LINE__);
        return;
    }
    m_Inertia = inertia;
    ApplyMassProperties();
}

void PhysicsKitRigidDynamic::setCMassLocalPose(const PhysicsKitTransform& pose)
{
    // The actor stays where it is; the library's body moves to the new centre.
    const PhysicsKitTransform global = getGlobalPose();
    // The pose and the velocities are read while the old mass pose is still in force, then written
    // back under the new one.
    btRigidBody& object = PhysicsKitSceneAccess::Object(*this);
    const btVector3 linear = object.getLinearVelocity();
    const btVector3 angular = object.getAngularVelocity();
    btQuaternion q(pose.q.x, pose.q.y, pose.q.z, pose.q.w);
    // A quaternion of length zero cannot be normalised. Nothing has been changed at this point, so
    // the body keeps its old centre.
    if (!(q.length2() > 0.0f) || !IsFinite(pose.p))
        return;
    q.normalize();
    m_MassPose = {{q.x(), q.y(), q.z(), q.w()}, pose.p};
    // The children of the compound are placed relative to the centre of mass, so all of them have
    // to move the other way when it does.
    RebuildCompound(false);
    // The actor's pose from before, times the new mass pose. An actor at 4 whose centre goes from
    // 0 to 1 above its origin has its body moved from 4 to 5, and getGlobalPose still gives 4.
    object.setWorldTransform(ToBt(global) * ToBt(m_MassPose));
    object.setInterpolationWorldTransform(object.getWorldTransform());
    object.setLinearVelocity(linear);
    object.setAngularVelocity(angular);
    // The body's frame may have been turned to new axes, so the world inertia is computed again
    // for this orientation.
    object.updateInertiaTensor();
    if (PhysicsKitScene* scene = getScene(); scene != nullptr && PhysicsKitSceneAccess::InWorld(*this))
        scene->m_World->world.updateSingleAabb(&object);
}

void PhysicsKitRigidDynamic::setRigidBodyFlag(PhysicsKitRigidBodyFlag flag, bool value)
{
    // Stored first, because RebuildCompound and ApplyMassProperties read the flags from here.
    m_Flags = value ? (m_Flags | flag) : (m_Flags & ~(uint32_t)flag);
    btRigidBody& object = PhysicsKitSceneAccess::Object(*this);
    if (flag == eENABLE_CCD)
    {
        // Swept-sphere continuous detection: the sphere fits inside the
        // smallest shape so that fast bodies cannot pass through thin walls.
        float smallest = 0.5f;
        // Looks at the shapes the actor has now, so the flag is best set after they are made. For
        // a box with half extents 1, 0.2 and 2 the smallest is 0.2, and the start value of 0.5
        // caps it for large shapes.
        for (PhysicsKitShape* shape : PhysicsKitSceneAccess::Shapes(*this))
        {
            const PhysicsKitGeometry g = shape->getGeometry();
            btVector3 lo, hi;
            LocalBounds(g, lo, hi);
            const btVector3 half = (hi - lo) * 0.5f;
            const float size = g.type == PhysicsKitGeometryType::eSPHERE || g.type == PhysicsKitGeometryType::eCAPSULE
                                   ? g.radius
                                   : std::min(half.x(), std::min(half.y(), half.z()));
            smallest = std::min(smallest, size);
        }
        // Bullet sweeps a body when it moves farther than this in a step, and 0 switches it off.
        // With a smallest size of 0.2 the swept sphere has a radius of 0.18.
        object.setCcdMotionThreshold(value ? smallest : 0.0f);
        object.setCcdSweptSphereRadius(value ? 0.9f * smallest : 0.0f);
    }
    else
    {
        // A target left over from the kinematic time must not move the body if it becomes
        // kinematic again later.
        if (flag == eKINEMATIC && !value)
            m_HasTarget = false;
        // The other flags change mass, activation and collision flags together, so the body goes
        // through the full rebuild and its pairs are filtered again.
        RebuildCompound();
    }
}

namespace
{
// Only a simulated body in a scene wakes up.
bool CanWake(const PhysicsKitRigidDynamic& body)
{
    return body.getScene() != nullptr && (body.getRigidBodyFlags() & eKINEMATIC) == 0;
}
}  // namespace

void PhysicsKitRigidDynamic::setLinearVelocity(const PhysicsKitVec3& velocity, bool autowake)
{
    // A bad vector is dropped without a report and the old velocity stays.
    if (!IsFinite(velocity))
        return;
    PhysicsKitSceneAccess::Object(*this).setLinearVelocity(ToBt(velocity));
    // Setting zero does not wake a sleeping body, so a caller may hold a body at rest each frame
    // without keeping it awake.
    if (autowake && (velocity.x != 0.0f || velocity.y != 0.0f || velocity.z != 0.0f))
        wakeUp();
}

PhysicsKitVec3 PhysicsKitRigidDynamic::getLinearVelocity() const
{
    return FromBt(PhysicsKitSceneAccess::Object(*this).getLinearVelocity());
}

void PhysicsKitRigidDynamic::setAngularVelocity(const PhysicsKitVec3& velocity, bool autowake)
{
    if (!IsFinite(velocity))
        return;
    PhysicsKitSceneAccess::Object(*this).setAngularVelocity(ToBt(velocity));
    if (autowake && (velocity.x != 0.0f || velocity.y != 0.0f || velocity.z != 0.0f))
        wakeUp();
}

PhysicsKitVec3 PhysicsKitRigidDynamic::getAngularVelocity() const
{
    return FromBt(PhysicsKitSceneAccess::Object(*this).getAngularVelocity());
}

void PhysicsKitRigidDynamic::setLinearDamping(float damping)
{
    // Kept in the kit only; BeforeStep turns it into a factor at each step. Negative values would
    // speed the body up and are ignored.
    if (damping >= 0.0f && std::isfinite(damping))
        m_LinearDamping = damping;
}

void PhysicsKitRigidDynamic::setAngularDamping(float damping)
{
    if (damping >= 0.0f && std::isfinite(damping))
        m_AngularDamping = damping;
}

void PhysicsKitRigidDynamic::setSolverIterationCounts(uint32_t positionIterations, uint32_t velocityIterations)
{
    // Clamped to 1 to 255: 0 becomes 1 and 1000 becomes 255.
    m_PositionIterations = std::max(1u, std::min(255u, positionIterations));
    m_VelocityIterations = std::max(1u, std::min(255u, velocityIterations));
}

void PhysicsKitRigidDynamic::getSolverIterationCounts(uint32_t& positionIterations, uint32_t& velocityIterations) const
{
    positionIterations = m_PositionIterations;
    velocityIterations = m_VelocityIterations;
}

void PhysicsKitRigidDynamic::setKinematicTarget(const PhysicsKitTransform& target)
{
    // Only a kinematic body takes a target. It is moved there by the next step, and AfterStep
    // drops the target, so a moving platform needs a new one for each step.
    if ((m_Flags & eKINEMATIC) == 0 || !IsFinite(target.p))
        return;
    m_Target = target;
    m_HasTarget = true;
}

bool PhysicsKitRigidDynamic::getKinematicTarget(PhysicsKitTransform& target) const
{
    if (!m_HasTarget)
        return false;
    target = m_Target;
    return true;
}

void PhysicsKitRigidDynamic::addForce(const PhysicsKitVec3& force, PhysicsKitForceMode mode, bool autowake)
{
    // Sleeping bodies pass this test, kinematic ones and those outside a scene do not. What is
    // added gathers in the two sums until the next step uses and clears it.
    if (!CanWake(*this) || !IsFinite(force))
        return;
    switch (mode)
    {
        case PhysicsKitForceMode::eFORCE:
            m_Force = Add(m_Force, force);
            break;
        case PhysicsKitForceMode::eACCELERATION:
            // Multiplied by the mass here and by its inverse in BeforeStep, so the mass cancels:
            // an acceleration of 3 on a mass of 4 is stored as a force of 12 and gives 3 again.
            m_Force = Add(m_Force, Scale(force, m_Mass));
            break;
        case PhysicsKitForceMode::eIMPULSE:
            // Impulses are gathered apart from forces because they act in full, while a force acts
            // in proportion to the length of the step.
            m_Impulse = Add(m_Impulse, force);
            break;
        case PhysicsKitForceMode::eVELOCITY_CHANGE:
            m_Impulse = Add(m_Impulse, Scale(force, m_Mass));
            break;
    }
    if (autowake)
        wakeUp();
}

void PhysicsKitRigidDynamic::addTorque(const PhysicsKitVec3& torque, PhysicsKitForceMode mode, bool autowake)
{
    // Unlike addForce, the result is stored after the inertia has been applied, so BeforeStep adds
    // it to the angular velocity without another division.
    if (!CanWake(*this) || !IsFinite(torque))
        return;
    // Torques gather as what they do to the angular velocity: acceleration
    // and velocity change do not pass through the inertia.
    btRigidBody& object = PhysicsKitSceneAccess::Object(*this);
    // The world inertia follows the orientation, which may have been set since the last step.
    object.updateInertiaTensor();
    const btMatrix3x3& inverse = object.getInvInertiaTensorWorld();
    switch (mode)
    {
        case PhysicsKitForceMode::eFORCE:
            m_Torque = Add(m_Torque, FromBt(inverse * ToBt(torque)));
            break;
        case PhysicsKitForceMode::eACCELERATION:
            m_Torque = Add(m_Torque, torque);
            break;
        case PhysicsKitForceMode::eIMPULSE:
            m_AngularImpulse = Add(m_AngularImpulse, FromBt(inverse * ToBt(torque)));
            break;
        case PhysicsKitForceMode::eVELOCITY_CHANGE:
            m_AngularImpulse = Add(m_AngularImpulse, torque);
            break;
    }
    if (autowake)
        wakeUp();
}

// Runs ahead of Bullet's step for the bodies in its world. It turns what addForce and addTorque
// gathered into velocity, or moves a kinematic body to its target.
void PhysicsKitRigidDynamic::BeforeStep(float dt)
{
    btRigidBody& object = PhysicsKitSceneAccess::Object(*this);
    if ((m_Flags & eKINEMATIC) != 0)
    {
        // The library gives a kinematic body the velocity of its move from
        // the last pose to the new one, which carries what rests on it.
        object.setInterpolationWorldTransform(object.getWorldTransform());
        // Without a target the current pose equals the last one set above, and the body stands
        // still with no velocity.
        if (m_HasTarget)
            object.setWorldTransform(ToBt(m_Target) * ToBt(m_MassPose));
        return;
    }
    // A sleeping body takes no forces. Those added to it without waking it are cleared in
    // AfterStep and have no later effect.
    if (!object.isActive())
        return;
    const float invMass = object.getInvMass();
    // An impulse of 4 and a force of 10 on a mass of 2 over a step of 0.1 add 4 / 2 = 2 and 10 / 2
    // * 0.1 = 0.5 to the velocity.
    btVector3 v = object.getLinearVelocity() + ToBt(m_Impulse) * invMass + ToBt(m_Force) * (invMass * dt);
    btVector3 w = object.getAngularVelocity() + ToBt(m_AngularImpulse) + ToBt(m_Torque) * dt;
    // Damping as a rate: each step scales by 1 / (1 + dt c).
    v *= 1.0f / (1.0f + dt * m_LinearDamping);
    // This form stays between 0 and 1 however large the damping or the step: a damping of 5 over
    // 0.1 leaves two thirds, while 1 - dt * c would turn negative beyond a product of 1.
    w *= 1.0f / (1.0f + dt * m_AngularDamping);
    object.setLinearVelocity(v);
    object.setAngularVelocity(w);
}

void PhysicsKitRigidDynamic::AfterStep(float dt)
{
    // Cleared for every body, asleep or kinematic too, so nothing gathered for this step leaks
    // into the next.
    m_Force = m_Torque = m_Impulse = m_AngularImpulse = {0, 0, 0};
    m_HasTarget = false;
    btRigidBody& object = PhysicsKitSceneAccess::Object(*this);
    // Only bodies that can fall asleep and have not done so are measured.
    if ((m_Flags & eKINEMATIC) != 0 || !object.isActive())
        return;
    // Kinetic energy per unit mass, rotation included.
    const btVector3 v = object.getLinearVelocity();
    const btVector3 w = object.getAngularVelocity();
    const btQuaternion frame = object.getWorldTransform().getRotation();
    // The inertia is stored along the body's own axes, so the angular velocity is turned into that
    // frame and each axis multiplies its own component.
    const btVector3 local = quatRotate(frame.inverse(), w);
    const btVector3 inertia = ToBt(m_Inertia);
    const float rotational = (local.x() * local.x() * inertia.x() + local.y() * local.y() * inertia.y() +
                              local.z() * local.z() * inertia.z()) /
                             m_Mass;
    // A body drifting at 0.1 without spin has 0.5 * 0.01 = 0.005. Working per unit of mass lets
    // one threshold serve light and heavy bodies.
    const float energy = 0.5f * (v.length2() + rotational);
    if (energy < m_SleepThreshold)
        m_CalmTime += dt;
    else
        m_CalmTime = 0.0f;
    // An island falls asleep when each of its bodies asks for it.
    if (m_CalmTime >= kPhysicsKitSleepDelay)
        object.setActivationState(WANTS_DEACTIVATION);
}

void PhysicsKitRigidDynamic::wakeUp()
{
    if (!CanWake(*this))
        return;
    // Starts the calm time over, so a body that is woken gets the full delay before it can ask to
    // sleep again.
    m_CalmTime = 0.0f;
    PhysicsKitSceneAccess::Object(*this).activate(true);
}

void PhysicsKitRigidDynamic::putToSleep()
{
    btRigidBody& object = PhysicsKitSceneAccess::Object(*this);
    if ((m_Flags & eKINEMATIC) != 0)
        return;
    // Counted as calm for the whole delay already, in line with the state set below. wakeUp takes
    // both back.
    m_CalmTime = kPhysicsKitSleepDelay;
    object.setLinearVelocity(btVector3(0, 0, 0));
    object.setAngularVelocity(btVector3(0, 0, 0));
    // Forced, and so taken at once, where the plain setter leaves some states alone. A kinematic
    // body has been turned away above, as it has to stay active.
    object.forceActivationState(ISLAND_SLEEPING);
}

bool PhysicsKitRigidDynamic::isSleeping() const
{
    const btRigidBody& object = PhysicsKitSceneAccess::Object(*this);
    // A body that only wants to sleep still counts as awake; it sleeps once its island does.
    return object.getActivationState() == ISLAND_SLEEPING;
}

// ---- mass properties and forces at points ----

namespace
{
// Volume, centre and inertia per unit density about the centre, in the
// shape's own frame (principal axes).
void PrimitiveMass(const PhysicsKitGeometry& g, float& volume, PhysicsKitVec3& inertia, PhysicsKitVec3& centre)
{
    const float pi = 3.14159265358979f;
    centre = {0, 0, 0};
    switch (g.type)
    {
        // Meshes weigh as the box around them; concave ones carry no mass.
        case PhysicsKitGeometryType::eCONVEXMESH:
        {
            btVector3 lo, hi;
            LocalBounds(g, lo, hi);
            centre = FromBt((lo + hi) * 0.5f);
            PrimitiveMass(PhysicsKitGeometry::Box(FromBt((hi - lo) * 0.5f)), volume, inertia, centre);
            // The call for the box has set the centre to the box's own middle, which is zero, so
            // the offset in the mesh's frame is written again.
            centre = FromBt((lo + hi) * 0.5f);
            break;
        }
        case PhysicsKitGeometryType::eTRIANGLEMESH:
        case PhysicsKitGeometryType::eHEIGHTFIELD:
            volume = 0.0f;
            inertia = {0, 0, 0};
            break;
        case PhysicsKitGeometryType::eSPHERE:
        {
            const float r = g.radius;
            volume = 4.0f / 3.0f * pi * r * r * r;
            // Two fifths of the mass times the radius squared, with the volume standing in for the
            // mass until the density is known.
            const float i = 0.4f * volume * r * r;
            inertia = {i, i, i};
            break;
        }
        case PhysicsKitGeometryType::eBOX:
        {
            const float a = g.halfExtents.x, b = g.halfExtents.y, c = g.halfExtents.z;
            volume = 8.0f * a * b * c;
            // In half extents the usual twelfth becomes a third. A cube with half extents of 1 has
            // a volume of 8 and 8 / 3 * 2, about 5.33, about each axis.
            inertia = {volume / 3.0f * (b * b + c * c), volume / 3.0f * (a * a + c * c),
                       volume / 3.0f * (a * a + b * b)};
            break;
        }
        case PhysicsKitGeometryType::eCAPSULE:
        {
            // A cylinder of length 2h along X and two half spheres at its ends.
            const float r = g.radius, h = g.halfHeight, length = 2.0f * h;
            const float cylinder = pi * r * r * length;
            const float spheres = 4.0f / 3.0f * pi * r * r * r;
            volume = cylinder + spheres;
            const float axial = cylinder * r * r * 0.5f + spheres * 0.4f * r * r;
            // The half spheres sit away from the middle. Their own inertia and the shift to the
            // capsule's centre add up to 2/5 r^2 + L^2/4 + 3/8 L r per unit of mass, since the
            // centre of a half sphere lies 3/8 r from its flat side.
            const float across = cylinder * (r * r * 0.25f + length * length / 12.0f) +
                                 spheres * (0.4f * r * r + length * length * 0.25f + 0.375f * length * r);
            inertia = {axial, across, across};
            break;
        }
    }
}
}  // namespace

// Spreads the mass over the simulation shapes by volume, finds the common centre and the principal
// axes, and sets mass, inertia and mass pose. Returns false and changes nothing when no shape has
// volume or the mass is not positive.
bool PhysicsKitRigidBodyExt::setMassAndUpdateInertia(PhysicsKitRigidDynamic& body, float mass)
{
    float total = 0.0f;
    btVector3 centre(0, 0, 0);
    struct Part
    {
        float volume;
        btVector3 position;
        btMatrix3x3 inertia;
    };
    std::vector<Part> parts;
    for (int i = 0; i < body.getNbShapes(); ++i)
    {
        const PhysicsKitShape& shape = *body.getShape(i);
        // Triggers and query shapes add no weight.
        if ((shape.getFlags() & eSIMULATION_SHAPE) == 0)
            continue;
        float volume = 0.0f;
        PhysicsKitVec3 local{0, 0, 0}, offset{0, 0, 0};
        PrimitiveMass(shape.getGeometry(), volume, local, offset);
        // Triangle meshes and height fields come back with no volume and are left out, so a body
        // made of them alone ends in a false result.
        if (!(volume > 0.0f))
            continue;
        btTransform pose = ToBt(shape.getLocalPose());
        // Moves the pose from the shape's origin to the centre of its volume, which differ for a
        // convex mesh.
        pose.setOrigin(pose * ToBt(offset));
        const btMatrix3x3& r = pose.getBasis();
        const btMatrix3x3 diagonal(local.x, 0, 0, 0, local.y, 0, 0, 0, local.z);
        // Turns the diagonal inertia from the shape's own axes to the actor's, so the tensors of
        // shapes with different rotations can be added.
        parts.push_back({volume, pose.getOrigin(), r * diagonal * r.transpose()});
        total += volume;
        centre += pose.getOrigin() * volume;
    }
    if (parts.empty() || !(total > 0.0f) || !(mass > 0.0f))
        return false;
    centre /= total;
    // Up to here volumes stood in for masses. One density for all parts turns them into a tensor
    // that matches the mass asked for.
    const float density = mass / total;
    btMatrix3x3 tensor(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (const Part& part : parts)
    {
        // Two parts of weight m at 1 to either side along X add m each about Y and about Z and
        // nothing about X.
        const btVector3 d = part.position - centre;
        const float m = part.volume;
        // Parallel axes: m (|d|^2 E - d d^T).
        const btMatrix3x3 shift(m * (d.y() * d.y() + d.z() * d.z()), -m * d.x() * d.y(), -m * d.x() * d.z(),
                                -m * d.x() * d.y(), m * (d.x() * d.x() + d.z() * d.z()), -m * d.y() * d.z(),
                                -m * d.x() * d.z(), -m * d.y() * d.z(), m * (d.x() * d.x() + d.y() * d.y()));
        for (int row = 0; row < 3; ++row)
            tensor[row] += part.inertia[row] + shift[row];
    }
    for (int row = 0; row < 3; ++row)
        tensor[row] *= density;
    // Principal axes: tensor = axes * diagonal * axes^T.
    btMatrix3x3 axes;
    axes.setIdentity();
    // Leaves the diagonal in the tensor and the axes as the columns of the matrix, within a
    // tolerance and at most 32 rounds.
    tensor.diagonalize(axes, 1e-9f, 32);
    // Principal axes may come out as a mirror image, which no quaternion can hold. Turning the
    // first one around makes them a rotation and leaves the inertia about it as it was.
    if (axes.determinant() < 0.0f)
        axes.setValue(-axes[0][0], axes[0][1], axes[0][2], -axes[1][0], axes[1][1], axes[1][2], -axes[2][0], axes[2][1],
                      axes[2][2]);
    btQuaternion rotation;
    axes.getRotation(rotation);
    body.setMass(mass);
    // Rounding can leave a tiny negative moment for a very thin body, and the setter would refuse
    // the whole vector for it.
    body.setMassSpaceInertiaTensor(
        {std::max(0.0f, tensor[0][0]), std::max(0.0f, tensor[1][1]), std::max(0.0f, tensor[2][2])});
    // Comes last because it rebuilds the compound and applies mass and inertia again, which have
    // to be the new ones by then.
    body.setCMassLocalPose({{rotation.x(), rotation.y(), rotation.z(), rotation.w()}, FromBt(centre)});
    return true;
}

void PhysicsKitRigidBodyExt::addForceAtPos(PhysicsKitRigidDynamic& body, const PhysicsKitVec3& force,
                                           const PhysicsKitVec3& position, PhysicsKitForceMode mode, bool wakeup)
{
    // Impulses stay impulses; the other modes are taken as a plain force.
    if (mode != PhysicsKitForceMode::eIMPULSE)
        mode = PhysicsKitForceMode::eFORCE;
    // The mass pose is in the actor's frame, so the product gives the world position of the centre
    // of mass, about which the lever is measured.
    const PhysicsKitTransform centre = PhysicsKitMultiply(body.getGlobalPose(), body.getCMassLocalPose());
    const PhysicsKitVec3 arm = Sub(position, centre.p);
    // The lever crossed with the force: a lever of (1, 0, 0) and a force of (0, 0, -2) give a
    // torque of (0, 2, 0).
    const PhysicsKitVec3 torque{arm.y * force.z - arm.z * force.y, arm.z * force.x - arm.x * force.z,
                                arm.x * force.y - arm.y * force.x};
    body.addForce(force, mode, wakeup);
    body.addTorque(torque, mode, wakeup);
}

void PhysicsKitRigidBodyExt::addLocalForceAtLocalPos(PhysicsKitRigidDynamic& body, const PhysicsKitVec3& force,
                                                     const PhysicsKitVec3& position, PhysicsKitForceMode mode,
                                                     bool wakeup)
{
    const PhysicsKitTransform pose = body.getGlobalPose();
    // The force is a direction and is only turned; the position is turned and moved.
    addForceAtPos(body, PhysicsKitRotate(pose.q, force), Add(PhysicsKitRotate(pose.q, position), pose.p), mode, wakeup);
}

void PhysicsKitGetWorldBounds(const PhysicsKitGeometry& geometry, const PhysicsKitTransform& pose, float inflation,
                              PhysicsKitVec3& minimum, PhysicsKitVec3& maximum)
{
    PhysicsKitVec3 extent{0, 0, 0};
    switch (geometry.type)
    {
        case PhysicsKitGeometryType::eSPHERE:
            extent = {geometry.radius, geometry.radius, geometry.radius};
            break;
        case PhysicsKitGeometryType::eCAPSULE:
        {
            // The half axis is turned into the world, and the cap's radius is added on each side:
            // a capsule standing along Y with half height 1 and radius 0.5 reaches 1.5 in Y and
            // 0.5 in X and Z.
            const PhysicsKitVec3 axis = PhysicsKitRotate(pose.q, {geometry.halfHeight, 0, 0});
            extent = {std::fabs(axis.x) + geometry.radius, std::fabs(axis.y) + geometry.radius,
                      std::fabs(axis.z) + geometry.radius};
            break;
        }
        case PhysicsKitGeometryType::eBOX:
            // The three half axes are turned one at a time and their absolute parts added up. Half
            // extents of 2, 1 and 1 turned by 90 degrees about Z reach 1 in X and 2 in Y.
            for (int column = 0; column < 3; ++column)
            {
                PhysicsKitVec3 local{0, 0, 0};
                (&local.x)[column] = (&geometry.halfExtents.x)[column];
                const PhysicsKitVec3 world = PhysicsKitRotate(pose.q, local);
                extent.x += std::fabs(world.x);
                extent.y += std::fabs(world.y);
                extent.z += std::fabs(world.z);
            }
            break;
        default:
        {
            btVector3 lo, hi;
            LocalBounds(geometry, lo, hi);
            // A mesh is bounded by its local box placed at the box's centre, so the result can be
            // larger than the turned mesh needs. The inner call applies the inflation, which is
            // why this branch returns.
            PhysicsKitTransform boxPose = pose;
            boxPose.p = Add(pose.p, PhysicsKitRotate(pose.q, FromBt((lo + hi) * 0.5f)));
            PhysicsKitGetWorldBounds(PhysicsKitGeometry::Box(FromBt((hi - lo) * 0.5f)), boxPose, inflation, minimum,
                                     maximum);
            return;
        }
    }
    // The inflation is a factor on the half size and not a distance: 1 leaves the box alone and
    // 1.01 widens it by one percent about its centre.
    extent = Scale(extent, inflation);
    minimum = Sub(pose.p, extent);
    maximum = Add(pose.p, extent);
}

// ---- scenes ----

void PhysicsKitSimulationEventCallback::onContact(const PhysicsKitContactPairHeader&, const PhysicsKitContactPair*,
                                                  uint32_t)
{
}

void PhysicsKitSimulationEventCallback::onTrigger(const PhysicsKitTriggerPair*, uint32_t) {}

uint32_t PhysicsKitCpuDispatcher::getWorkerCount() const
{
    return 1;
}

PhysicsKitScene* PhysicsKitPhysics::createScene(const PhysicsKitSceneDesc& desc)
{
    return new PhysicsKitScene(*this, desc);
}

PhysicsKitScene::PhysicsKitScene(PhysicsKitPhysics& physics, const PhysicsKitSceneDesc& desc)
    : m_Physics(physics),
      m_Flags(desc.flags),
      m_BounceThreshold(desc.bounceThresholdVelocity),
      m_Dispatcher(desc.cpuDispatcher),
      m_World(std::make_unique<World>(desc.filterShader))
{
    m_World->world.setGravity(ToBt(desc.gravity));
    // One pointer for the whole process, so every scene installs the same function, and the
    // function finds its scene through the actors.
    gContactAddedCallback = CombineContactMaterials;
}

// Releases the actors still in the scene, and pointers the caller kept to them are dead
// afterwards. Releasing one takes it off the list, which is what ends the loop.
PhysicsKitScene::~PhysicsKitScene()
{
    while (!m_World->actors.empty())
        m_World->actors.back()->release();
}

void PhysicsKitScene::release()
{
    delete this;
}

void PhysicsKitScene::addActor(PhysicsKitRigidActor& actor)
{
    // An actor belongs to one scene at a time, as it has a single body and a single scene pointer.
    if (actor.m_Scene != nullptr)
    {
        m_Physics.getFoundation().report(eINVALID_OPERATION, "PhysicsKitScene::addActor: the actor is in a scene",
                                         __FILE__, __LINE__);
        return;
    }
    actor.m_Scene = this;
    m_World->actors.push_back(&actor);
    // Enter may leave the actor out of Bullet's world, for a static one without shapes. It is
    // listed all the same and enters when its first shape arrives.
    PhysicsKitSceneAccess::Enter(*this, actor);
}

void PhysicsKitScene::removeActor(PhysicsKitRigidActor& actor)
{
    if (actor.m_Scene != this)
        return;
    PhysicsKitSceneAccess::Leave(*this, actor);
    // The shapes still exist and so do their ids; the touches recorded for them are marked so that
    // the next fetchResults reports them lost with a removed actor.
    for (int i = 0; i < actor.getNbShapes(); ++i)
        m_World->MarkShapeRemoved(PhysicsKitSceneAccess::Id(*actor.getShape(i)), true);
    auto& actors = m_World->actors;
    // The search cannot come up empty: addActor lists an actor when it sets its scene, and only
    // here are the two undone.
    actors.erase(std::find(actors.begin(), actors.end(), &actor));
    actor.m_Scene = nullptr;
}

void PhysicsKitScene::lockRead() const
{
    // The queries do not take this lock themselves. A thread that queries while another may be
    // stepping puts its calls between lockRead and unlockRead, and simulate waits for it.
    m_World->queryLock.lock_shared();
}

void PhysicsKitScene::unlockRead() const
{
    m_World->queryLock.unlock_shared();
}

int PhysicsKitScene::getNbActors(uint32_t kinds) const
{
    int count = 0;
    // Bit 1 of the mask asks for static actors and bit 2 for dynamic ones, so 3 counts both.
    for (const PhysicsKitRigidActor* actor : m_World->actors)
        count += (kinds & (actor->isRigidDynamic() ? 2u : 1u)) != 0 ? 1 : 0;
    return count;
}

void PhysicsKitScene::setGravity(const PhysicsKitVec3& gravity)
{
    m_World->world.setGravity(ToBt(gravity));
}

PhysicsKitVec3 PhysicsKitScene::getGravity() const
{
    return FromBt(m_World->world.getGravity());
}

uint64_t PhysicsKitScene::getFilterShaderCalls() const
{
    return m_World->pairCache.calls;
}

bool PhysicsKitScene::getPairFlags(const PhysicsKitRigidActor& a, const PhysicsKitRigidActor& b, uint32_t& flags) const
{
    const btBroadphaseProxy* pa = PhysicsKitSceneAccess::Object(a).getBroadphaseHandle();
    const btBroadphaseProxy* pb = PhysicsKitSceneAccess::Object(b).getBroadphaseHandle();
    // An actor outside Bullet's world has no broadphase handle. In this case, without a record and
    // for a suppressed pair, the result is false and the flags are left as they were.
    if (pa == nullptr || pb == nullptr)
        return false;
    const FilteringPairCache::Record* record = m_World->pairCache.Find(pa->m_uniqueId, pb->m_uniqueId);
    if (record == nullptr || !record->kept)
        return false;
    flags = record->flags;
    return true;
}

void PhysicsKitScene::simulate(float elapsedTime)
{
    // Zero, negative and NaN times do nothing, and the gathered forces wait for a real step.
    if (!(elapsedTime > 0.0f))
        return;
    // Forces go into the velocities before Bullet's step, so they act within it.
    for (PhysicsKitRigidActor* actor : m_World->actors)
        if (actor->isRigidDynamic() && PhysicsKitSceneAccess::InWorld(*actor))
            static_cast<PhysicsKitRigidDynamic*>(actor)->BeforeStep(elapsedTime);
    // Waits for the readers to finish and keeps new ones out until the method returns. A thread
    // that holds the read lock itself must not call this.
    std::unique_lock<std::shared_mutex> exclusive(m_World->queryLock);
    JointsBeforeStep(*this, m_World->world, elapsedTime);
    // Exactly one step of the time given; the engine interpolates itself.
    m_World->world.stepSimulation(elapsedTime, 0, elapsedTime);
    // Broken joints are only gathered here. fetchResults tells the callback, so the host hears
    // about them outside the step and without the lock held.
    JointsAfterStep(m_World->world, m_World->broken);
    for (PhysicsKitRigidActor* actor : m_World->actors)
        if (actor->isRigidDynamic())
            static_cast<PhysicsKitRigidDynamic*>(actor)->AfterStep(elapsedTime);
}

namespace
{
// Orders the two ids, so the two sides of a contact give one key whichever Bullet names first.
std::pair<uint64_t, uint64_t> OrderedKey(uint64_t a, uint64_t b)
{
    return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
}

uint64_t ShapeId(const PhysicsKitShape& shape);
uint64_t ActorId(const PhysicsKitRigidActor& actor);
}  // namespace

uint32_t PhysicsKitContactPair::extractContacts(PhysicsKitContactPoint* buffer, uint32_t bufferSize,
                                                uint32_t start) const
{
    // The start lets a caller read a long list in pieces: of 10 points, a buffer of 4 and a start
    // of 8 copy the last 2. A start beyond the end gives 0.
    uint32_t count = 0;
    for (uint32_t i = start; i < pointCount && count < bufferSize; ++i)
        buffer[count++] = points[i];
    return count;
}

bool PhysicsKitScene::fetchResults(bool)
{
    // The step ran to its end inside simulate. Contacts: the shape pairs with
    // points within their contact offsets; triggers: trigger shapes that
    // overlap another simulation shape at the step's end poses.
    World& w = *m_World;
    if (!w.broken.empty())
    {
        if (m_EventCallback != nullptr)
            m_EventCallback->onConstraintBreak(w.broken.data(), (uint32_t)w.broken.size());
        // Cleared with or without a callback, so the list does not grow in a scene where nobody
        // listens.
        w.broken.clear();
    }
    auto& now = w.scratch;
    now.clear();
    // Nothing asks for reports and nothing is left to report lost.
    if (w.pairCache.reportingPairs == 0 && w.contacts.empty() && w.triggers.empty())
        return true;
    btCollisionDispatcher& dispatcher = w.dispatcher;
    for (int i = 0; i < dispatcher.getNumManifolds(); ++i)
    {
        const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(i);
        // Bullet keeps a manifold as long as the bounds overlap, even without a touching point.
        if (manifold->getNumContacts() == 0)
            continue;
        PhysicsKitRigidActor* a = ActorOf(manifold->getBody0());
        PhysicsKitRigidActor* b = ActorOf(manifold->getBody1());
        uint32_t pairFlags = 0;
        // Pairs whose flags ask for no kind of touch report are not recorded at all.
        if (!getPairFlags(*a, *b, pairFlags) ||
            (pairFlags & (eNOTIFY_TOUCH_FOUND | eNOTIFY_TOUCH_PERSISTS | eNOTIFY_TOUCH_LOST)) == 0)
            continue;
        for (int p = 0; p < manifold->getNumContacts(); ++p)
        {
            const btManifoldPoint& point = manifold->getContactPoint(p);
            PhysicsKitShape* sa = ContactShape(*a, point.m_partId0, point.m_index0);
            PhysicsKitShape* sb = ContactShape(*b, point.m_partId1, point.m_index1);
            // Triggers are handled further down by a test of their own. The null test covers a
            // contact whose shape can no longer be named.
            if (sa == nullptr || sb == nullptr || ((sa->getFlags() | sb->getFlags()) & eTRIGGER_SHAPE) != 0)
                continue;
            // Bullet also keeps points a little way apart. They count as touching only within the
            // sum of the two contact offsets.
            if (point.getDistance() > sa->getContactOffset() + sb->getContactOffset())
                continue;
            const uint64_t ida = ShapeId(*sa), idb = ShapeId(*sb);
            const bool swapped = idb < ida;
            // The points of one pair of shapes may come in several manifolds. They gather in one
            // record, which is filled in when it is first added.
            auto [entry, added] = now.try_emplace(OrderedKey(ida, idb));
            TouchRecord& record = entry->second;
            if (added)
            {
                record.shapes[0] = swapped ? sb : sa;
                record.shapes[1] = swapped ? sa : sb;
                record.actors[0] = swapped ? b : a;
                record.actors[1] = swapped ? a : b;
                record.actorIds[0] = ActorId(*record.actors[0]);
                record.actorIds[1] = ActorId(*record.actors[1]);
                record.pairFlags = pairFlags;
                record.flags = eINTERNAL_HAS_IMPULSES;
                record.headerFlags = 0;
                record.points.clear();
            }
            // The library's normal points from its second body to its first.
            const btVector3 normal = swapped ? -point.m_normalWorldOnB : point.m_normalWorldOnB;
            // On the surface of side 0, with the normal pointing towards side 0. Both are swapped
            // together with the sides, so the receiver can rely on one convention.
            const btVector3 position = swapped ? point.getPositionWorldOnB() : point.getPositionWorldOnA();
            record.points.push_back({FromBt(position), point.getDistance(), FromBt(normal), point.getAppliedImpulse()});
        }
    }
    if (m_EventCallback != nullptr)
    {
        // Grouped per pair of actors, in the order of their ids.
        std::map<std::pair<uint64_t, uint64_t>, std::vector<std::pair<const TouchRecord*, uint32_t>>> groups;
        // Compares the pairs of this step with the stored ones. A pair that was there before
        // persists, a new one is found, and each is sent only if its flags ask for that event.
        for (auto& [key, record] : now)
        {
            auto previous = w.contacts.find(key);
            // A removed mark breaks the history. An actor that left the scene and came back keeps
            // its shapes' ids, so its old touch is reported lost and the new one found, in the
            // same call.
            const bool persists = previous != w.contacts.end() && (previous->second.flags & 3u) == 0;
            const uint32_t event = persists ? eNOTIFY_TOUCH_PERSISTS : eNOTIFY_TOUCH_FOUND;
            if ((record.pairFlags & event) != 0)
                groups[{record.actorIds[0], record.actorIds[1]}].push_back({&record, event});
        }
        for (auto& [key, record] : w.contacts)
        {
            auto current = now.find(key);
            const bool removed = (record.flags & 3u) != 0;
            // The flags stored with the old record decide, since the pair may have no broadphase
            // record any more.
            if ((current == now.end() || removed) && (record.pairFlags & eNOTIFY_TOUCH_LOST) != 0)
                groups[{record.actorIds[0], record.actorIds[1]}].push_back({&record, (uint32_t)eNOTIFY_TOUCH_LOST});
        }
        for (auto& [actors, entries] : groups)
        {
            w.reportPairs.clear();
            // The entries of a group share their actor ids, so the first one can name the actors
            // for all. The pointers may be dead when the header carries removed marks.
            PhysicsKitContactPairHeader header{{entries[0].first->actors[0], entries[0].first->actors[1]}, 0};
            for (auto& [record, event] : entries)
            {
                // One removed actor among the entries is enough to mark the header.
                header.flags |= record->headerFlags;
                const bool lost = event == eNOTIFY_TOUCH_LOST;
                // The points stay in the records, which last until the maps are swapped below. A
                // callback that needs them later has to copy them.
                w.reportPairs.push_back({{record->shapes[0], record->shapes[1]},
                                         event,
                                         record->flags & (lost ? 3u : 7u),
                                         lost ? nullptr : record->points.data(),
                                         lost ? 0u : (uint32_t)record->points.size()});
            }
            m_EventCallback->onContact(header, w.reportPairs.data(), (uint32_t)w.reportPairs.size());
        }
    }
    // After the callbacks, because the lost events read the old records. It takes place without a
    // callback too, so the history is right when one is set later.
    std::swap(w.contacts, now);

    // Triggers over the pairs the broadphase holds.
    now.clear();
    // Only pairs the filter kept are in this array, so a trigger whose pair was suppressed is not
    // tested.
    btBroadphasePairArray& pairs = w.pairCache.getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i)
    {
        PhysicsKitRigidActor* a = ActorOf(static_cast<btCollisionObject*>(pairs[i].m_pProxy0->m_clientObject));
        PhysicsKitRigidActor* b = ActorOf(static_cast<btCollisionObject*>(pairs[i].m_pProxy1->m_clientObject));
        if (a->m_Body->triggerShapes == 0 && b->m_Body->triggerShapes == 0)
            continue;
        // Both directions are tried, as either actor or both can hold triggers.
        for (int side = 0; side < 2; ++side)
        {
            PhysicsKitRigidActor* trigger = side == 0 ? a : b;
            PhysicsKitRigidActor* other = side == 0 ? b : a;
            if (trigger->m_Body->triggerShapes == 0)
                continue;
            for (PhysicsKitShape* t : trigger->m_Body->shapes)
            {
                if ((t->getFlags() & eTRIGGER_SHAPE) == 0)
                    continue;
                const btTransform tp = ToBt(t->getWorldPose()) * PhysicsKitSceneAccess::Offset(*t);
                for (PhysicsKitShape* o : other->m_Body->shapes)
                {
                    // A trigger notices simulation shapes alone, not query shapes.
                    if ((o->getFlags() & eSIMULATION_SHAPE) == 0)
                        continue;
                    const btTransform op = ToBt(o->getWorldPose()) * PhysicsKitSceneAccess::Offset(*o);
                    btVector3 normal, point;
                    // Stays large when both shapes are concave, as neither can be the convex
                    // query. Such a pair does not count as overlapping.
                    float gap = BT_LARGE_FLOAT;
                    if (!IsConcave(t->getGeometryType()))
                        gap = ShapeDistance(static_cast<const btConvexShape&>(PhysicsKitSceneAccess::Shape(*t)), tp,
                                            o->getGeometry(), PhysicsKitSceneAccess::Shape(*o), op, normal, point);
                    else if (!IsConcave(o->getGeometryType()))
                        gap = ShapeDistance(static_cast<const btConvexShape&>(PhysicsKitSceneAccess::Shape(*o)), op,
                                            t->getGeometry(), PhysicsKitSceneAccess::Shape(*t), tp, normal, point);
                    // Touching counts as overlap. A concave trigger has been tested with the roles
                    // exchanged, which makes no difference since only the sign of the gap is used.
                    if (gap > 0.0f)
                        continue;
                    // Keyed trigger first: a pair of two trigger shapes is not reported.
                    TouchRecord& record = now[{ShapeId(*t), ShapeId(*o)}];
                    record.shapes[0] = t;
                    record.shapes[1] = o;
                    record.actors[0] = trigger;
                    record.actors[1] = other;
                    // No removed marks yet; MarkShapeRemoved adds them if a shape goes before the
                    // next report.
                    record.flags = 0;
                    record.headerFlags = 0;
                }
            }
        }
    }
    if (m_EventCallback != nullptr)
    {
        // Found for a pair that is new or was marked removed and came back. Pairs that go on
        // overlapping are not reported again.
        w.reportTriggers.clear();
        for (auto& [key, record] : now)
            if (w.triggers.count(key) == 0 || (w.triggers[key].flags & 3u) != 0)
                w.reportTriggers.push_back({record.shapes[0], record.shapes[1], eNOTIFY_TOUCH_FOUND, 0});
        for (auto& [key, record] : w.triggers)
        {
            const bool removed = (record.flags & 3u) != 0;
            // Side 0 is the trigger in these records, so the first bit is passed on as a removed
            // trigger and the second as a removed other shape.
            if (removed || now.count(key) == 0)
                w.reportTriggers.push_back({record.shapes[0], record.shapes[1], eNOTIFY_TOUCH_LOST,
                                            ((record.flags & 1u) != 0 ? (uint32_t)eREMOVED_SHAPE_TRIGGER : 0u) |
                                                ((record.flags & 2u) != 0 ? (uint32_t)eREMOVED_SHAPE_OTHER : 0u)});
        }
        if (!w.reportTriggers.empty())
            m_EventCallback->onTrigger(w.reportTriggers.data(), (uint32_t)w.reportTriggers.size());
    }
    // This step's overlaps become the ones the next report compares with.
    std::swap(w.triggers, now);
    return true;
}

namespace
{
uint64_t ShapeId(const PhysicsKitShape& shape)
{
    return PhysicsKitSceneAccess::Id(shape);
}

uint64_t ActorId(const PhysicsKitRigidActor& actor)
{
    return PhysicsKitSceneAccess::Id(actor);
}
}  // namespace

// ---- queries ----

PhysicsKitQueryHitType PhysicsKitQueryFilterCallback::preFilter(const PhysicsKitFilterData&, const PhysicsKitShape&,
                                                                const PhysicsKitRigidActor&)
{
    return eBLOCK;
}

PhysicsKitQueryHitType PhysicsKitQueryFilterCallback::postFilter(const PhysicsKitFilterData&, const PhysicsKitQueryHit&)
{
    return eBLOCK;
}

namespace
{
// The state of one query, shared by rays, overlaps and sweeps. A shape passes Pre, then the
// query's geometry test, and its hit goes to Report, which sorts it into block or touch; Finish
// hands over what is left.
struct QueryRun
{
    const PhysicsKitQueryFilterData& filter;
    PhysicsKitQueryFilterCallback* callback;
    PhysicsKitHitCallback& hits;
    // Shrinks to the nearest block found so far, and the ray and sweep tests read it again for
    // each shape, so shapes behind the block are rejected early.
    float maxDistance;
    // Set when the caller wants no more: it asked for any hit and has one, or processTouches
    // returned false. The loops look at it after each report.
    bool stopped = false;
    bool any = false;

    // The filter's answer for a shape before any geometry test.
    PhysicsKitQueryHitType Pre(const PhysicsKitShape& shape, const PhysicsKitRigidActor& actor) const
    {
        // The cheap tests on flags come first, so the callback is not troubled with shapes the
        // query leaves out anyway.
        if ((shape.getFlags() & eSCENE_QUERY_SHAPE) == 0)
            return eNONE;
        if ((filter.flags & (actor.isRigidDynamic() ? eDYNAMIC : eSTATIC)) == 0)
            return eNONE;
        if ((filter.flags & ePREFILTER) != 0 && callback != nullptr)
            return callback->preFilter(filter.data, shape, actor);
        return eBLOCK;
    }

    // A hit the post-filter keeps becomes the block (and clips the query) or a touch.
    void Report(PhysicsKitQueryHitType type, const PhysicsKitQueryHit& hit)
    {
        // The post-filter's answer replaces the one from before the test, so it can turn a touch
        // into a block or drop the hit.
        if ((filter.flags & ePOSTFILTER) != 0 && callback != nullptr)
            type = callback->postFilter(filter.data, hit);
        if (type == eNONE)
            return;
        any = true;
        // Without a buffer for touches a touch is treated as a block, so the caller learns of a
        // hit all the same.
        if (type == eBLOCK || hits.touches == nullptr || hits.maxNbTouches == 0)
        {
            // Candidates come in the broadphase's order and not by distance, so a later block
            // replaces the stored one only if it is nearer.
            if (!hits.hasBlock || hit.distance < hits.block.distance)
            {
                hits.block = hit;
                hits.hasBlock = true;
                maxDistance = hit.distance;
            }
            if ((filter.flags & eANY_HIT) != 0)
                stopped = true;
            return;
        }
        // There is room: the buffer holds at least one, and it is emptied below as soon as it is
        // full.
        hits.touches[hits.nbTouches++] = hit;
        // With a buffer of 8 and 20 touches the caller gets 8, 8 and the last 4 from Finish.
        if (hits.nbTouches == hits.maxNbTouches)
        {
            if (!hits.processTouches(hits.touches, hits.nbTouches))
                stopped = true;
            hits.nbTouches = 0;
        }
    }

    // Each candidate's query shapes that pass the pre-filter, through the
    // geometry test, which fills a hit and says whether there is one.
    template <class Test>
    bool TestCandidates(const std::vector<const btCollisionObject*>& objects, Test test)
    {
        for (const btCollisionObject* object : objects)
        {
            const PhysicsKitRigidActor& actor = *ActorOf(object);
            for (PhysicsKitShape* shape : PhysicsKitSceneAccess::Shapes(actor))
            {
                const PhysicsKitQueryHitType type = Pre(*shape, actor);
                if (type == eNONE)
                    continue;
                PhysicsKitQueryHit hit;
                hit.actor = const_cast<PhysicsKitRigidActor*>(&actor);
                hit.shape = shape;
                if (!test(*shape, hit))
                    continue;
                Report(type, hit);
                if (stopped)
                    return Finish();
            }
        }
        return Finish();
    }

    bool Finish()
    {
        // Passes on the touches of a buffer that did not fill up. The answer of the callback no
        // longer matters, as the query is over.
        if (hits.nbTouches > 0)
        {
            hits.processTouches(hits.touches, hits.nbTouches);
            hits.nbTouches = 0;
        }
        return any;
    }
};

struct RayCandidates : public btBroadphaseRayCallback
{
    // Carries the ray in world space for the exact tests and, in the fields of Bullet's base
    // class, in the form the tree's box test wants.
    RayCandidates(QueryRun& run, const PhysicsKitVec3& origin, const PhysicsKitVec3& direction, uint32_t hitFlags)
        : run(run), origin(origin), direction(direction), hitFlags(hitFlags)
    {
        for (int i = 0; i < 3; ++i)
        {
            const float d = (&direction.x)[i];
            // An axis along which the ray does not move gets a very large inverse in place of a
            // division by zero.
            m_rayDirectionInverse[i] = d == 0.0f ? BT_LARGE_FLOAT : 1.0f / d;
            m_signs[i] = m_rayDirectionInverse[i] < 0.0f;
        }
        m_lambda_max = run.maxDistance;
    }

    bool process(const btBroadphaseProxy* proxy) override
    {
        // The tree walk in raycast does not look at the result of this method, so a stopped query
        // has to turn away the remaining leaves itself.
        if (run.stopped)
            return false;
        const btCollisionObject* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        const PhysicsKitRigidActor& actor = *ActorOf(object);
        for (PhysicsKitShape* shape : PhysicsKitSceneAccess::Shapes(actor))
        {
            const PhysicsKitQueryHitType type = run.Pre(*shape, actor);
            if (type == eNONE)
                continue;
            // The geometry's own pose, without the Bullet shape's offset: RaycastLocal works in
            // the geometry's frame and sees to a height field's centre itself.
            const PhysicsKitTransform pose = shape->getWorldPose();
            const PhysicsKitQuat inverse = Conjugate(pose.q);
            // Turning and shifting keep lengths, so the distance found in the shape's frame holds
            // in the world as well.
            const PhysicsKitVec3 localOrigin = PhysicsKitRotate(inverse, Sub(origin, pose.p));
            const PhysicsKitVec3 localDirection = PhysicsKitRotate(inverse, direction);
            float t;
            PhysicsKitVec3 normal;
            int face;
            // Uses the distance as shortened by blocks so far. Its outputs are read only after a
            // hit.
            if (!RaycastLocal(shape->getGeometry(), localOrigin, localDirection, run.maxDistance, t, normal, face))
                continue;
            PhysicsKitQueryHit hit;
            hit.actor = const_cast<PhysicsKitRigidActor*>(&actor);
            hit.shape = shape;
            hit.distance = t;
            hit.faceIndex = face;
            // Position and normal are worked out only on request, which spares the many rays that
            // want just a distance.
            if ((hitFlags & ePOSITION) != 0)
                hit.position = Add(origin, Scale(direction, t));
            if ((hitFlags & eNORMAL) != 0)
                hit.normal = PhysicsKitRotate(pose.q, normal);
            run.Report(type, hit);
            if (run.stopped)
                break;
        }
        // The raycast hands this to the walk of each tree, so a block found in the first one
        // shortens the walk through the second.
        m_lambda_max = run.stopped ? 0.0f : run.maxDistance;
        return !run.stopped;
    }

    QueryRun& run;
    PhysicsKitVec3 origin, direction;
    uint32_t hitFlags;
};

// Collects and does not test, so the geometry tests and the caller's callbacks run after the walk
// through the broadphase is over.
struct BoundsCandidates : public btBroadphaseAabbCallback
{
    bool process(const btBroadphaseProxy* proxy) override
    {
        objects.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return true;
    }
    std::vector<const btCollisionObject*> objects;
};

bool QueryIsValid(const PhysicsKitVec3& direction, float distance)
{
    // The length of the direction is not checked beyond being above zero; distances are in its
    // units, so callers pass a unit vector. An infinite distance is allowed and cut down later,
    // NaN is not.
    return IsFinite(direction) && Dot(direction, direction) > 0.0f && !std::isnan(distance) && distance >= 0.0f;
}

// A sphere against a primitive in the primitive's frame.
bool SphereOverlapsLocal(const PhysicsKitGeometry& g, const PhysicsKitVec3& c, float radius)
{
    // A sphere is a point with a radius, a capsule a segment with one, and a box has none. The
    // nearest point of that core is found by clamping and the radii are added up.
    PhysicsKitVec3 nearest{0, 0, 0};
    switch (g.type)
    {
        case PhysicsKitGeometryType::eSPHERE:
            radius += g.radius;
            break;
        case PhysicsKitGeometryType::eCAPSULE:
            nearest.x = std::max(-g.halfHeight, std::min(g.halfHeight, c.x));
            radius += g.radius;
            break;
        case PhysicsKitGeometryType::eBOX:
            nearest = {std::max(-g.halfExtents.x, std::min(g.halfExtents.x, c.x)),
                       std::max(-g.halfExtents.y, std::min(g.halfExtents.y, c.y)),
                       std::max(-g.halfExtents.z, std::min(g.halfExtents.z, c.z))};
            break;
        default:
            return false;
    }
    // A sphere of radius 1 at (2, 0, 0) against a box with half extents of 1 has its nearest point
    // at (1, 0, 0): the distance is 1, and touching counts as overlap.
    const PhysicsKitVec3 d = Sub(c, nearest);
    return Dot(d, d) <= radius * radius;
}
}  // namespace

bool PhysicsKitScene::raycast(const PhysicsKitVec3& origin, const PhysicsKitVec3& unitDirection, float distance,
                              PhysicsKitHitCallback& hits, uint32_t hitFlags, const PhysicsKitQueryFilterData& filter,
                              PhysicsKitQueryFilterCallback* filterCallback) const
{
    // Cleared before the input is checked, so a refused query does not leave the hits of an
    // earlier one behind.
    hits.hasBlock = false;
    hits.nbTouches = 0;
    if (!IsFinite(origin) || !QueryIsValid(unitDirection, distance))
        return false;
    // An infinite distance becomes finite here, before it is multiplied with the direction.
    QueryRun run{filter, filterCallback, hits, std::min(distance, kMaxRayLength)};
    RayCandidates candidates(run, origin, unitDirection, hitFlags);
    const PhysicsKitVec3 end = Add(origin, Scale(unitDirection, run.maxDistance));
    // The broadphase's own ray test walks with one shared stack; a stack of
    // the call's own lets queries run on several threads at once.
    struct Leaves : public btDbvt::ICollide
    {
        explicit Leaves(btBroadphaseRayCallback& callback) : callback(callback) {}
        void Process(const btDbvtNode* leaf) override
        {
            callback.process(static_cast<const btBroadphaseProxy*>(leaf->data));
        }
        btBroadphaseRayCallback& callback;
    };
    Leaves leaves(candidates);
    // The walk's first stack lives on the call's own: a ray per particle a
    // frame would otherwise allocate and free it every time. It starts at its
    // full size, so the walk does not clear it first: every entry is written
    // before it is read.
    const btDbvtNode* firstStack[btDbvt::DOUBLE_STACKSIZE];
    btAlignedObjectArray<const btDbvtNode*> stack;
    stack.initializeFromBuffer(firstStack, btDbvt::DOUBLE_STACKSIZE, btDbvt::DOUBLE_STACKSIZE);
    const btVector3 zero(0, 0, 0);
    // Bullet keeps moving and resting objects in two trees, and both are walked. The leaves come
    // in tree order, so touches reach the caller unsorted.
    for (btDbvt& set : m_World->broadphase.m_sets)
        set.rayTestInternal(set.m_root, ToBt(origin), ToBt(end), candidates.m_rayDirectionInverse, candidates.m_signs,
                            candidates.m_lambda_max, zero, zero, stack, leaves);
    return run.Finish();
}

bool PhysicsKitScene::overlap(const PhysicsKitGeometry& geometry, const PhysicsKitTransform& pose,
                              PhysicsKitHitCallback& hits, const PhysicsKitQueryFilterData& filter,
                              PhysicsKitQueryFilterCallback* filterCallback) const
{
    hits.hasBlock = false;
    hits.nbTouches = 0;
    if (!IsFinite(pose.p))
        return false;
    // The query shape is a primitive; the shapes it is tested against may be of any type.
    std::unique_ptr<btConvexShape> query = MakeShape(geometry);
    btVector3 lo, hi;
    const btTransform queryPose = ToBt(pose);
    query->getAabb(queryPose, lo, hi);
    BoundsCandidates candidates;
    m_World->broadphase.aabbTest(lo, hi, candidates);
    // An overlap has no distance, position or normal for a post-filter to judge, so that flag is
    // taken out of a copy and the caller's filter is left alone.
    PhysicsKitQueryFilterData touchOnly = filter;
    touchOnly.flags &= ~(uint32_t)ePOSTFILTER;
    QueryRun run{touchOnly, filterCallback, hits, 0.0f};
    return run.TestCandidates(
        candidates.objects,
        [&](const PhysicsKitShape& shape, PhysicsKitQueryHit&)
        {
            const PhysicsKitTransform shapePose = shape.getWorldPose();
            // A primitive whose centre lies in a query box overlaps it: the
            // common case of a box around many shapes skips the penetration solver.
            if (geometry.type == PhysicsKitGeometryType::eBOX && !IsMesh(shape.getGeometryType()))
            {
                // The shape's centre in the frame of the query box. Only a yes is final: a centre
                // outside says nothing, and the shape goes on to the distance test.
                const PhysicsKitVec3 c = PhysicsKitRotate(Conjugate(pose.q), Sub(shapePose.p, pose.p));
                if (std::fabs(c.x) <= geometry.halfExtents.x && std::fabs(c.y) <= geometry.halfExtents.y &&
                    std::fabs(c.z) <= geometry.halfExtents.z)
                    return true;
            }
            if (geometry.type == PhysicsKitGeometryType::eSPHERE && !IsMesh(shape.getGeometryType()))
                return SphereOverlapsLocal(shape.getGeometry(),
                                           PhysicsKitRotate(Conjugate(shapePose.q), Sub(pose.p, shapePose.p)),
                                           geometry.radius);
            btVector3 normal, point;
            // Zero counts, so shapes that just touch overlap. The poses are those of the Bullet
            // shapes, offset included, which is what ShapeDistance expects.
            return ShapeDistance(*query, queryPose, shape.getGeometry(), PhysicsKitSceneAccess::Shape(shape),
                                 ToBt(shapePose) * PhysicsKitSceneAccess::Offset(shape), normal, point) <= 0.0f;
        });
}

bool PhysicsKitScene::sweep(const PhysicsKitGeometry& geometry, const PhysicsKitTransform& pose,
                            const PhysicsKitVec3& unitDirection, float distance, PhysicsKitHitCallback& hits,
                            uint32_t hitFlags, const PhysicsKitQueryFilterData& filter,
                            PhysicsKitQueryFilterCallback* filterCallback, float inflation) const
{
    hits.hasBlock = false;
    hits.nbTouches = 0;
    if (!IsFinite(pose.p) || !QueryIsValid(unitDirection, distance))
        return false;
    PhysicsKitGeometry inflated = geometry;
    inflated.radius += inflation;
    std::unique_ptr<btConvexShape> query = MakeShape(inflated);
    QueryRun run{filter, filterCallback, hits, std::min(distance, kMaxSweepLength)};
    const btTransform start = ToBt(pose);
    btVector3 lo, hi, lo1, hi1;
    query->getAabb(start, lo, hi);
    btTransform end = start;
    // The shape moves in a straight line without turning, so the box around its first and last
    // place covers everything it passes.
    end.setOrigin(start.getOrigin() + ToBt(unitDirection) * run.maxDistance);
    query->getAabb(end, lo1, hi1);
    lo.setMin(lo1);
    hi.setMax(hi1);
    BoundsCandidates candidates;
    m_World->broadphase.aabbTest(lo, hi, candidates);
    const btVector3 direction = ToBt(unitDirection);
    return run.TestCandidates(
        candidates.objects,
        [&](const PhysicsKitShape& shape, PhysicsKitQueryHit& result)
        {
            // With the offset, since the distance tests work on the Bullet shape and not on the
            // geometry.
            const btTransform shapePose = ToBt(shape.getWorldPose()) * PhysicsKitSceneAccess::Offset(shape);
            float t = 0.0f;
            bool hit = false;
            btVector3 normal(0, 0, 0), point(0, 0, 0);
            if (!IsConcave(shape.getGeometryType()))
                hit = SweepConvex(*query, start, direction, run.maxDistance,
                                  static_cast<const btConvexShape&>(PhysicsKitSceneAccess::Shape(shape)), shapePose, t,
                                  normal, point);
            else
            {
                // Each triangle in the swept box is convex: the nearest of their sweeps.
                std::vector<btVector3> triangles;
                // The triangles near the whole swept box, so each is tested once over the full
                // travel.
                WorldTriangles(shape.getGeometry(), shapePose, lo, hi, triangles);
                for (size_t i = 0; i + 2 < triangles.size(); i += 3)
                {
                    btTriangleShape triangle(triangles[i], triangles[i + 1], triangles[i + 2]);
                    triangle.setMargin(0.0f);
                    float at;
                    btVector3 n, p;
                    // at is meaningful only when the sweep hits, and the test after it keeps the
                    // nearest of the triangles.
                    if (SweepConvex(*query, start, direction, run.maxDistance, triangle, btTransform::getIdentity(), at,
                                    n, p) &&
                        (!hit || at < t))
                    {
                        hit = true;
                        t = at;
                        normal = n;
                        point = p;
                    }
                }
            }
            if (!hit)
                return false;
            result.distance = t;
            if ((hitFlags & ePOSITION) != 0)
                result.position = FromBt(point);
            // At distance 0 the shapes overlap from the start and the surface normal may point
            // anywhere, so the hit gets the direction back against the sweep.
            if ((hitFlags & eNORMAL) != 0)
                result.normal = t > 0.0f ? FromBt(normal.normalized()) : Scale(unitDirection, -1.0f);
            return true;
        });
}

namespace
{
PhysicsKitMaterial* MaterialOf(const btCollisionObjectWrapper* wrap, int part, int index)
{
    const PhysicsKitRigidActor* actor = ActorOf(wrap->getCollisionObject());
    const PhysicsKitShape* shape = ContactShape(*actor, part, index);
    // The result is null for a shape without a material as well as for a contact whose shape
    // cannot be named, and the caller treats both alike.
    return shape != nullptr ? shape->getMaterial() : nullptr;
}

// Per contact point: the two shapes' materials combine by their modes, with
// static friction while the surfaces barely slide, and no bounce below the
// scene's bounce threshold.
bool CombineContactMaterials(btManifoldPoint& point, const btCollisionObjectWrapper* wrap0, int part0, int index0,
                             const btCollisionObjectWrapper* wrap1, int part1, int index1)
{
    const PhysicsKitMaterial* a = MaterialOf(wrap0, part0, index0);
    const PhysicsKitMaterial* b = MaterialOf(wrap1, part1, index1);
    // Bullet's own values stay in the point when either side has no material.
    if (a == nullptr || b == nullptr)
        return false;
    const btRigidBody* body0 = btRigidBody::upcast(wrap0->getCollisionObject());
    const btRigidBody* body1 = btRigidBody::upcast(wrap1->getCollisionObject());
    // The velocity of the first body's surface against the second's at the contact, spin included.
    // Each lever runs from that body's centre of mass to its own side of the contact.
    btVector3 relative(0, 0, 0);
    if (body0 != nullptr)
        relative += body0->getVelocityInLocalPoint(point.getPositionWorldOnA() - body0->getCenterOfMassPosition());
    if (body1 != nullptr)
        relative -= body1->getVelocityInLocalPoint(point.getPositionWorldOnB() - body1->getCenterOfMassPosition());
    const float normalSpeed = relative.dot(point.m_normalWorldOnB);
    // What is left of the relative velocity once the part along the normal is taken out is the
    // sliding along the surface.
    const float slide = (relative - point.m_normalWorldOnB * normalSpeed).length();
    // Decided when Bullet adds the contact point, from the velocities of that moment.
    const bool sticking = slide < kPhysicsKitStaticFrictionSpeed;
    float friction = sticking ? PhysicsKitCombine(a->getFrictionCombineMode(), b->getFrictionCombineMode(),
                                                  a->getStaticFriction(), b->getStaticFriction())
                              : PhysicsKitCombine(a->getFrictionCombineMode(), b->getFrictionCombineMode(),
                                                  a->getDynamicFriction(), b->getDynamicFriction());
    // One side is enough to make the contact frictionless, whatever the other one's mode and
    // value.
    if (a->getDisableFriction() || b->getDisableFriction())
        friction = 0.0f;
    float restitution = PhysicsKitCombine(a->getRestitutionCombineMode(), b->getRestitutionCombineMode(),
                                          a->getRestitution(), b->getRestitution());
    const PhysicsKitRigidActor* actor = ActorOf(wrap0->getCollisionObject());
    const PhysicsKitScene* scene = actor->getScene();
    // Slow approaches do not bounce, which lets a resting body settle instead of trembling. The
    // first actor's scene will do, as both bodies are in the same one.
    if (scene != nullptr && std::fabs(normalSpeed) < scene->getBounceThresholdVelocity())
        restitution = 0.0f;
    // Written over what Bullet computed for the point, and read by its solver in the same step.
    point.m_combinedFriction = friction;
    point.m_combinedRestitution = restitution;
    return true;
}
}  // namespace

// ---- cooking and cooked meshes ----

uint32_t PhysicsKitOutputStream::write(const void*, uint32_t)
{
    // A stream that does not override this takes no bytes, so WriteAll fails and the cooking
    // returns false. The input stream's defaults likewise read as an empty stream.
    return 0;
}

uint32_t PhysicsKitInputData::read(void*, uint32_t)
{
    return 0;
}

uint32_t PhysicsKitInputData::getLength() const
{
    return 0;
}

uint32_t PhysicsKitInputData::tell() const
{
    return 0;
}

namespace
{
// Bounds the trees of the library keep: a triangle's index must fit its node.
constexpr uint32_t kMaxCookedTriangles = 1u << 20;
// Just what a 16-bit index can reach, 0 to 65535. The loader applies the same limits again to the
// counts it reads.
constexpr uint32_t kMaxCookedVertices = 65536;
constexpr uint32_t kMaxConvexVertices = 256;

// Written and read as raw memory, in the machine's own byte order. The vertices follow it, then
// the 16-bit indices, then the table of sources.
struct CookedHeader
{
    uint32_t magic;
    uint16_t version;
    uint8_t kind;
    uint8_t flags;
    uint32_t vertexCount;
    uint32_t indexCount;
    // Either 0, for a mesh cooked without the table, or the number of triangles. The loader
    // refuses anything between.
    uint32_t sourceCount;
};
static_assert(sizeof(CookedHeader) == kPhysicsKitCookedHeaderSize, "the cooked header is packed");

bool WriteAll(PhysicsKitOutputStream& stream, const void* data, size_t size)
{
    // An empty array counts as written and the stream is not called. The limits on the counts keep
    // each size within 32 bits: 65536 points take 786432 bytes and the most indices about 6
    // million.
    return size == 0 || stream.write(data, (uint32_t)size) == size;
}

bool ReadPoint(const PhysicsKitBoundedData& points, uint32_t index, PhysicsKitVec3& out)
{
    // Copied byte by byte because the caller's stride may leave a point unaligned. The index is
    // not checked here; both users run below the count.
    std::memcpy(&out, static_cast<const uint8_t*>(points.data) + (size_t)index * points.stride, sizeof(out));
    return IsFinite(out);
}

// The hull of points: its vertices and its outward face planes.
bool ComputeHull(const std::vector<PhysicsKitVec3>& points, std::vector<PhysicsKitVec3>& vertices,
                 std::vector<btVector4>* planes)
{
    // Points inside the hull disappear here, so the vertices that come out can be fewer than the
    // points that went in and in another order.
    btConvexHullComputer hull;
    if (points.empty() || hull.compute(&points[0].x, (int)sizeof(PhysicsKitVec3), (int)points.size(), 0.0f, 0.0f) < 0 ||
        hull.vertices.size() == 0)
        return false;
    vertices.clear();
    for (int i = 0; i < hull.vertices.size(); ++i)
        vertices.push_back(FromBt(hull.vertices[i]));
    // Cooking needs only the vertices. The planes are computed when the mesh is loaded and are not
    // stored in the cooked data.
    if (planes == nullptr)
        return true;
    planes->clear();
    for (int f = 0; f < hull.faces.size(); ++f)
    {
        // Two edges give three corners of the face in the order they run around it, which is
        // enough for a flat face of any size and sets the side the normal points to.
        const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
        const btConvexHullComputer::Edge* second = first->getNextEdgeOfFace();
        const btVector3 a = hull.vertices[first->getSourceVertex()];
        const btVector3 b = hull.vertices[second->getSourceVertex()];
        const btVector3 c = hull.vertices[second->getTargetVertex()];
        btVector3 normal = (b - a).cross(c - a);
        // Corners on one line have no normal; such a face is left out, as normalising would divide
        // by zero.
        if (normal.length2() <= 0.0f)
            continue;
        normal.normalize();
        // The product of the normal and a corner is the plane's distance from the origin, so a
        // point p is inside while n . p is no more than it.
        planes->push_back(btVector4(normal.x(), normal.y(), normal.z(), normal.dot(a)));
    }
    return true;
}

// At most limit of the hull's vertices, each the one farthest from those
// already kept: the hull of the kept points loses the least volume first.
void LimitHullVertices(std::vector<PhysicsKitVec3>& vertices, uint32_t limit)
{
    if (vertices.size() <= limit)
        return;
    // The squared distance of each vertex to the nearest one kept so far. It only has to be
    // compared with the vertex kept last in each round, not with all of them.
    std::vector<float> nearest(vertices.size(), BT_LARGE_FLOAT);
    std::vector<PhysicsKitVec3> kept;
    size_t next = 0;
    // Starting from the smallest x makes the choice depend on the points alone, not on a random
    // start.
    for (size_t i = 1; i < vertices.size(); ++i)
        if (vertices[i].x < vertices[next].x)
            next = i;
    while (kept.size() < limit)
    {
        // A kept vertex has distance 0 to itself and is not picked again while another lies apart.
        // From 0, 1, 6 and 10 on a line and a limit of 3, it keeps 0, then 10, then 6, since 6 is
        // 4 away from 10 and 1 is only 1 away from 0.
        kept.push_back(vertices[next]);
        size_t farthest = 0;
        for (size_t i = 0; i < vertices.size(); ++i)
        {
            const PhysicsKitVec3 d = Sub(vertices[i], kept.back());
            nearest[i] = std::min(nearest[i], Dot(d, d));
            if (nearest[i] > nearest[farthest])
                farthest = i;
        }
        next = farthest;
    }
    vertices.swap(kept);
}
}  // namespace

PhysicsKitCooking* PhysicsKitCreateCooking(PhysicsKitFoundation& foundation, const PhysicsKitCookingParams& params)
{
    return new PhysicsKitCooking(foundation, params);
}

void PhysicsKitCooking::release()
{
    delete this;
}

bool PhysicsKitCooking::cookTriangleMesh(const PhysicsKitTriangleMeshDesc& desc, PhysicsKitOutputStream& stream) const
{
    // Reports the reason and gives the false that the method returns, so each check stays a single
    // line. Nothing has been written to the stream when a check fails.
    auto fail = [&](const char* message)
    {
        m_Foundation.report(eINVALID_PARAMETER, message, __FILE__, __LINE__);
        return false;
    };
    const bool shortIndices = (desc.flags & e16_BIT_INDICES) != 0;
    const uint32_t indexSize = shortIndices ? 2u : 4u;
    if (desc.points.data == nullptr || desc.points.count == 0 || desc.points.stride < sizeof(PhysicsKitVec3))
        return fail("PhysicsKitCooking::cookTriangleMesh: the mesh has no points");
    if (desc.points.count > kMaxCookedVertices)
        return fail("PhysicsKitCooking::cookTriangleMesh: more than 65536 points");
    // A stride shorter than one triangle would make neighbouring triangles share bytes.
    if (desc.triangles.data == nullptr || desc.triangles.count == 0 || desc.triangles.stride < 3 * indexSize)
        return fail("PhysicsKitCooking::cookTriangleMesh: the mesh has no triangles");
    if (desc.triangles.count > kMaxCookedTriangles)
        return fail("PhysicsKitCooking::cookTriangleMesh: too many triangles");
    std::vector<PhysicsKitVec3> points(desc.points.count);
    for (uint32_t i = 0; i < desc.points.count; ++i)
        if (!ReadPoint(desc.points, i, points[i]))
            return fail("PhysicsKitCooking::cookTriangleMesh: a point is not finite");
    std::vector<uint16_t> indices(3 * (size_t)desc.triangles.count);
    const bool flip = (desc.flags & eFLIPNORMALS) != 0;
    for (uint32_t t = 0; t < desc.triangles.count; ++t)
    {
        // The stride may be larger than a triangle, so other data can stand between them.
        const uint8_t* triangle = static_cast<const uint8_t*>(desc.triangles.data) + (size_t)t * desc.triangles.stride;
        for (int corner = 0; corner < 3; ++corner)
        {
            uint32_t index;
            if (shortIndices)
            {
                uint16_t value;
                std::memcpy(&value, triangle + corner * 2, 2);
                index = value;
            }
            else
                std::memcpy(&index, triangle + corner * 4, 4);
            // Compared in 32 bits, before the index is cut down to 16: 65537 would otherwise
            // become 1 and pass.
            if (index >= desc.points.count)
                return fail("PhysicsKitCooking::cookTriangleMesh: an index is not below the point count");
            // Flipped normals: the second and third corners change places.
            const int slot = flip && corner > 0 ? 3 - corner : corner;
            indices[3 * (size_t)t + (size_t)slot] = (uint16_t)index;
        }
    }
    const bool sources = !m_Params.suppressTriangleMeshRemapTable;
    std::vector<uint32_t> table;
    if (sources)
    {
        table.resize(desc.triangles.count);
        // The caller can bring numbers of its own, for instance when the mesh was split
        // beforehand; without them a triangle's place in the input is its source.
        for (uint32_t t = 0; t < desc.triangles.count; ++t)
            table[t] = desc.triangleSources != nullptr ? desc.triangleSources[t] : t;
    }
    const CookedHeader header{kPhysicsKitCookedMagic,  kPhysicsKitCookedVersion, eCOOKED_TRIANGLE_MESH,
                              (uint8_t)(flip ? 1 : 0), desc.points.count,        (uint32_t)indices.size(),
                              (uint32_t)table.size()};
    // Stops at the first write that falls short and returns false without a report. What reached
    // the stream until then is incomplete and must be thrown away.
    return WriteAll(stream, &header, sizeof(header)) &&
           WriteAll(stream, points.data(), points.size() * sizeof(PhysicsKitVec3)) &&
           WriteAll(stream, indices.data(), indices.size() * 2) && WriteAll(stream, table.data(), table.size() * 4);
}

bool PhysicsKitCooking::cookConvexMesh(const PhysicsKitConvexMeshDesc& desc, PhysicsKitOutputStream& stream) const
{
    auto fail = [&](const char* message)
    {
        m_Foundation.report(eINVALID_PARAMETER, message, __FILE__, __LINE__);
        return false;
    };
    if (desc.points.data == nullptr || desc.points.count == 0 || desc.points.stride < sizeof(PhysicsKitVec3))
        return fail("PhysicsKitCooking::cookConvexMesh: the mesh has no points");
    if (desc.points.count > kMaxCookedVertices)
        return fail("PhysicsKitCooking::cookConvexMesh: more than 65536 points");
    std::vector<PhysicsKitVec3> points(desc.points.count);
    for (uint32_t i = 0; i < desc.points.count; ++i)
        if (!ReadPoint(desc.points, i, points[i]))
            return fail("PhysicsKitCooking::cookConvexMesh: a point is not finite");
    std::vector<PhysicsKitVec3> hull;
    if (!ComputeHull(points, hull, nullptr))
        return fail("PhysicsKitCooking::cookConvexMesh: the hull could not be computed");
    // At least 4, as fewer corners hold no volume, and at most 256, which is what the loader
    // accepts.
    const uint32_t limit = std::max(4u, std::min(desc.vertexLimit, kMaxConvexVertices));
    if (hull.size() > limit)
    {
        // The hull is computed again from the kept vertices, so what is written is a true hull and
        // can be smaller than the limit.
        LimitHullVertices(hull, limit);
        std::vector<PhysicsKitVec3> reduced;
        if (!ComputeHull(hull, reduced, nullptr))
            return fail("PhysicsKitCooking::cookConvexMesh: the hull could not be computed");
        hull.swap(reduced);
    }
    const CookedHeader header{
        kPhysicsKitCookedMagic, kPhysicsKitCookedVersion, eCOOKED_CONVEX_MESH, 0, (uint32_t)hull.size(), 0, 0};
    return WriteAll(stream, &header, sizeof(header)) &&
           WriteAll(stream, hull.data(), hull.size() * sizeof(PhysicsKitVec3));
}

namespace
{
// The header of cooked data of one kind, with every count checked against
// the bytes that follow it; false with the reason reported.
bool ReadCookedHeader(PhysicsKitFoundation& foundation, PhysicsKitInputData& stream, uint8_t kind, CookedHeader& header)
{
    auto fail = [&](const char* message)
    {
        foundation.report(eINVALID_PARAMETER, message, __FILE__, __LINE__);
        return false;
    };
    // The stream may hold other data ahead of the mesh, so sizes are measured from its current
    // position and not from its start.
    const uint32_t length = stream.getLength();
    const uint32_t position = stream.tell();
    // The position is compared first, so the subtraction cannot wrap around when it lies beyond
    // the end.
    if (position > length || length - position < sizeof(header) ||
        stream.read(&header, sizeof(header)) != sizeof(header))
        return fail("PhysicsKitPhysics: the cooked data is truncated");
    if (header.magic != kPhysicsKitCookedMagic)
        return fail("PhysicsKitPhysics: the data is not cooked by this physics kit");
    if (header.version != kPhysicsKitCookedVersion)
        return fail("PhysicsKitPhysics: the cooked data has an unknown version");
    if (header.kind != kind)
        return fail(kind == eCOOKED_CONVEX_MESH ? "PhysicsKitPhysics: the cooked data is not a convex mesh"
                                                : "PhysicsKitPhysics: the cooked data is not a triangle mesh");
    const uint64_t triangles = header.indexCount / 3;
    // A convex mesh has neither indices nor sources. A triangle mesh needs whole triangles, at
    // least one of them, and a table that is empty or complete.
    const bool countsValid = kind == eCOOKED_CONVEX_MESH
                                 ? header.vertexCount >= 1 && header.vertexCount <= kMaxConvexVertices &&
                                       header.indexCount == 0 && header.sourceCount == 0
                                 : header.vertexCount >= 1 && header.vertexCount <= kMaxCookedVertices &&
                                       header.indexCount % 3 == 0 && triangles >= 1 &&
                                       triangles <= kMaxCookedTriangles &&
                                       (header.sourceCount == 0 || header.sourceCount == triangles);
    if (!countsValid)
        return fail("PhysicsKitPhysics: the cooked data has invalid counts");
    // Added up in 64 bits, where counts of 32 bits cannot overflow. The loaders size their arrays
    // from these counts, so no array is made for data that is not there.
    const uint64_t needed = (uint64_t)header.vertexCount * sizeof(PhysicsKitVec3) + (uint64_t)header.indexCount * 2 +
                            (uint64_t)header.sourceCount * 4;
    if (needed > (uint64_t)(length - stream.tell()))
        return fail("PhysicsKitPhysics: the cooked data is truncated");
    return true;
}

bool ReadExactly(PhysicsKitInputData& stream, void* destination, size_t size)
{
    return size == 0 || stream.read(destination, (uint32_t)size) == size;
}
}  // namespace

PhysicsKitTriangleMesh* PhysicsKitPhysics::createTriangleMesh(PhysicsKitInputData& stream)
{
    CookedHeader header;
    if (!ReadCookedHeader(m_Foundation, stream, eCOOKED_TRIANGLE_MESH, header))
        return nullptr;
    auto data = std::make_unique<PhysicsKitTriangleMesh::Data>();
    // Sized from counts that have been checked against the stream, so a damaged header cannot ask
    // for more than the stream holds.
    data->vertices.resize((size_t)header.vertexCount * 3);
    data->indices.resize(header.indexCount);
    data->sources.resize(header.sourceCount);
    if (!ReadExactly(stream, data->vertices.data(), data->vertices.size() * 4) ||
        !ReadExactly(stream, data->indices.data(), data->indices.size() * 2) ||
        !ReadExactly(stream, data->sources.data(), data->sources.size() * 4))
    {
        m_Foundation.report(eINVALID_PARAMETER, "PhysicsKitPhysics: the cooked data is truncated", __FILE__, __LINE__);
        return nullptr;
    }
    // The check is repeated on loading, since the data may not come straight from the cooking. One
    // NaN would spoil the boxes of the tree.
    for (float value : data->vertices)
        if (!std::isfinite(value))
        {
            m_Foundation.report(eINVALID_PARAMETER, "PhysicsKitPhysics: a cooked vertex is not finite", __FILE__,
                                __LINE__);
            return nullptr;
        }
    // Bullet follows the indices without a check of its own, so each has to name a vertex that
    // exists.
    for (uint16_t index : data->indices)
        if (index >= header.vertexCount)
        {
            m_Foundation.report(eINVALID_PARAMETER, "PhysicsKitPhysics: a cooked index is not below the vertex count",
                                __FILE__, __LINE__);
            return nullptr;
        }
    // Holds bare pointers into the two vectors. They stay valid when the data moves into the mesh,
    // because the pointer to it moves and not the vectors.
    btIndexedMesh part;
    part.m_numTriangles = (int)(header.indexCount / 3);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(data->indices.data());
    // Three indices of 2 bytes per triangle, and below three floats of 4 bytes per vertex.
    part.m_triangleIndexStride = 6;
    part.m_numVertices = (int)header.vertexCount;
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(data->vertices.data());
    part.m_vertexStride = 12;
    part.m_indexType = PHY_SHORT;
    part.m_vertexType = PHY_FLOAT;
    data->array.addIndexedMesh(part, PHY_SHORT);
    // Builds the tree here, once per mesh. The shapes wrap it with their own scale later.
    data->shape = std::make_unique<btBvhTriangleMeshShape>(&data->array, true, true);
    data->shape->getAabb(btTransform::getIdentity(), data->localMin, data->localMax);
    // The library pads its box by the shape's margin; the kit's box is exact.
    btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
    for (size_t i = 0; i < data->vertices.size(); i += 3)
    {
        const btVector3 v(data->vertices[i], data->vertices[i + 1], data->vertices[i + 2]);
        lo.setMin(v);
        hi.setMax(v);
    }
    data->localMin = lo;
    data->localMax = hi;
    return new PhysicsKitTriangleMesh(std::move(data));
}

PhysicsKitConvexMesh* PhysicsKitPhysics::createConvexMesh(PhysicsKitInputData& stream)
{
    CookedHeader header;
    if (!ReadCookedHeader(m_Foundation, stream, eCOOKED_CONVEX_MESH, header))
        return nullptr;
    std::vector<PhysicsKitVec3> points(header.vertexCount);
    if (!ReadExactly(stream, points.data(), points.size() * sizeof(PhysicsKitVec3)))
    {
        m_Foundation.report(eINVALID_PARAMETER, "PhysicsKitPhysics: the cooked data is truncated", __FILE__, __LINE__);
        return nullptr;
    }
    for (const PhysicsKitVec3& point : points)
        if (!IsFinite(point))
        {
            m_Foundation.report(eINVALID_PARAMETER, "PhysicsKitPhysics: a cooked vertex is not finite", __FILE__,
                                __LINE__);
            return nullptr;
        }
    auto data = std::make_unique<PhysicsKitConvexMesh::Data>();
    // The hull is computed anew and the stored order is not trusted to be one, so the vertices can
    // come out in another order than in the stream.
    if (!ComputeHull(points, data->vertices, &data->planes))
    {
        m_Foundation.report(eINVALID_PARAMETER, "PhysicsKitPhysics: the cooked hull is not convex", __FILE__, __LINE__);
        return nullptr;
    }
    btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
    for (const PhysicsKitVec3& v : data->vertices)
    {
        lo.setMin(ToBt(v));
        hi.setMax(ToBt(v));
    }
    data->localMin = lo;
    data->localMax = hi;
    return new PhysicsKitConvexMesh(std::move(data));
}

PhysicsKitHeightField* PhysicsKitPhysics::createHeightField(const PhysicsKitHeightFieldDesc& desc)
{
    // The limits on rows and columns are tested before their product is formed: 8193 times 8193 is
    // 67125249, which fits in 32 bits.
    if (desc.nbRows < 2 || desc.nbColumns < 2 || desc.nbRows > 8193 || desc.nbColumns > 8193 ||
        desc.samples.data == nullptr || desc.samples.stride < sizeof(PhysicsKitHeightFieldSample) ||
        desc.samples.count < desc.nbRows * desc.nbColumns)
    {
        m_Foundation.report(eINVALID_PARAMETER, "PhysicsKitPhysics::createHeightField: invalid description", __FILE__,
                            __LINE__);
        return nullptr;
    }
    auto data = std::make_unique<PhysicsKitHeightField::Data>();
    data->rows = desc.nbRows;
    data->columns = desc.nbColumns;
    // Read row by row and stored column by column. With 3 rows and 4 columns the sample at row 1,
    // column 2 is read from place 1 * 4 + 2 = 6 and stored at 2 * 3 + 1 = 7.
    data->heights.resize((size_t)desc.nbRows * desc.nbColumns);
    float lo = BT_LARGE_FLOAT, hi = -BT_LARGE_FLOAT;
    for (uint32_t row = 0; row < desc.nbRows; ++row)
        for (uint32_t column = 0; column < desc.nbColumns; ++column)
        {
            PhysicsKitHeightFieldSample sample;
            std::memcpy(&sample,
                        static_cast<const uint8_t*>(desc.samples.data) +
                            ((size_t)row * desc.nbColumns + column) * desc.samples.stride,
                        sizeof(sample));
            // Kept as whole sample units. The height scale belongs to the geometry, so one field
            // can be used at several scales.
            const float height = (float)sample.height;
            // The library walks rows along its X axis: sample (row, column) at column * rows + row.
            data->heights[(size_t)column * desc.nbRows + row] = height;
            lo = std::min(lo, height);
            hi = std::max(hi, height);
        }
    data->minHeight = lo;
    data->maxHeight = hi;
    return new PhysicsKitHeightField(std::move(data));
}

bool PhysicsKitRayIsValid(const PhysicsKitVec3& origin, const PhysicsKitVec3& unitDirection, float distance)
{
    // The same test as the scene's raycast makes, for callers that want to check a ray once and
    // use the unchecked call below afterwards.
    return IsFinite(origin) && QueryIsValid(unitDirection, distance);
}

bool PhysicsKitGeometryIsValid(const PhysicsKitGeometry& geometry)
{
    return GeometryIsValid(geometry);
}

bool PhysicsKitRaycastGeometry(const PhysicsKitGeometry& geometry, const PhysicsKitTransform& pose,
                               const PhysicsKitVec3& origin, const PhysicsKitVec3& unitDirection, float distance,
                               uint32_t hitFlags, PhysicsKitQueryHit& hit)
{
    // Both the ray and the geometry are checked here on each call, and a bad one counts as a miss.
    if (!PhysicsKitRayIsValid(origin, unitDirection, distance) || !GeometryIsValid(geometry))
        return false;
    return PhysicsKitRaycastValidGeometry(geometry, pose, origin, unitDirection, distance, hitFlags, hit);
}

// Tests one geometry without a scene. The caller vouches for ray and geometry: a null mesh would
// be followed and a zero scale divided by. On a miss the hit is left as it was.
bool PhysicsKitRaycastValidGeometry(const PhysicsKitGeometry& geometry, const PhysicsKitTransform& pose,
                                    const PhysicsKitVec3& origin, const PhysicsKitVec3& unitDirection, float distance,
                                    uint32_t hitFlags, PhysicsKitQueryHit& hit)
{
    distance = std::min(distance, kMaxRayLength);
    const PhysicsKitQuat inverse = Conjugate(pose.q);
    float t;
    PhysicsKitVec3 normal;
    int face;
    if (!RaycastLocal(geometry, PhysicsKitRotate(inverse, Sub(origin, pose.p)),
                      PhysicsKitRotate(inverse, unitDirection), distance, t, normal, face))
        return false;
    hit.distance = t;
    hit.faceIndex = face;
    if ((hitFlags & ePOSITION) != 0)
        hit.position = Add(origin, Scale(unitDirection, t));
    if ((hitFlags & eNORMAL) != 0)
        hit.normal = PhysicsKitRotate(pose.q, normal);
    return true;
}

// ---- joints ----

namespace
{
// Every live joint; an actor that goes clears itself from them.
std::vector<PhysicsKitJoint*>& LiveJoints()
{
    // Shared by all scenes: each step goes through the whole list and picks the joints that are in
    // its own world. It is made on first use, when the first joint is created.
    static std::vector<PhysicsKitJoint*> joints;
    return joints;
}

float Length(const PhysicsKitVec3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
}  // namespace

// One row along the line between the two anchors, present only while the
// distance is outside an enabled bound. Without the spring the bound is hard;
// with it the row pushes towards the bound with at most the spring and
// damper's impulse for the step, so a stiff spring never overshoots.
class DistanceConstraint final : public btTypedConstraint
{
public:
    // Keeps a reference to the joint and reads its bounds, spring and flags anew at each step, so
    // a change of these needs no new constraint. The type given to the base class is how FrameA
    // and FrameB recognise it.
    DistanceConstraint(const PhysicsKitDistanceJoint& joint, btRigidBody& a, btRigidBody& b, const btTransform& frameA,
                       const btTransform& frameB)
        : btTypedConstraint(MAX_CONSTRAINT_TYPE, a, b), m_Joint(joint), m_FrameA(frameA), m_FrameB(frameB)
    {
    }
    const btTransform& getFrameA() const { return m_FrameA; }
    const btTransform& getFrameB() const { return m_FrameB; }

    // Bullet calls this ahead of getInfo2 in a step, so the points, direction and error measured
    // here are those the row is built from.
    void getInfo1(btConstraintInfo1* info) override
    {
        Measure();
        // Within the bounds there is nothing to solve, and the joint costs no row.
        info->m_numConstraintRows = m_Error != 0.0f ? 1 : 0;
        info->nub = 0;
    }
    void getInfo2(btConstraintInfo2* info) override
    {
        // Levers from the centres of mass to the anchors, as Bullet's bodies are described about
        // their centres.
        const btVector3 ra = m_PointA - m_rbA.getCenterOfMassPosition();
        const btVector3 rb = m_PointB - m_rbB.getCenterOfMassPosition();
        // Positive along the row is the anchors moving apart.
        const btVector3 j1 = -m_Normal, j2 = m_Normal;
        // The row's speed is the second anchor's along the line minus the first's. The angular
        // parts bring in what the bodies' spin adds at the end of each lever.
        Put(info->m_J1linearAxis, j1);
        Put(info->m_J1angularAxis, ra.cross(j1));
        Put(info->m_J2linearAxis, j2);
        Put(info->m_J2angularAxis, rb.cross(j2));
        const btScalar rate = (m_rbB.getVelocityInLocalPoint(rb) - m_rbA.getVelocityInLocalPoint(ra)).dot(m_Normal);
        const bool spring = (m_Joint.getDistanceJointFlags() & eSPRING_ENABLED) != 0;
        if (!spring)
        {
            // A hard bound takes back a share of the error in each step, set by Bullet's erp; fps
            // turns the length into a speed.
            info->m_constraintError[0] = info->erp * info->fps * m_Error;
            // The bound acts one way. At a distance of 6 with a maximum of 5 the error is -1 and
            // only impulses that pull together are allowed, so the joint acts like a rope and not
            // like a rod.
            info->m_lowerLimit[0] = m_Error > 0.0f ? 0.0f : -SIMD_INFINITY;
            info->m_upperLimit[0] = m_Error > 0.0f ? SIMD_INFINITY : 0.0f;
            return;
        }
        // The spring's force grows with the error and the damper's with the
        // rate away from the bound; neither ever pulls towards the far side.
        const btScalar away = m_Error > 0.0f ? -rate : rate;
        // With stiffness 100, an error of 1 and no damping the force is 100. When the anchors
        // already return quickly the damper's part can cancel it, and the force stops at 0.
        const btScalar force =
            std::max(btScalar(0), m_Joint.getStiffness() * std::fabs(m_Error) + m_Joint.getDamping() * away);
        // fps is one over the step, so this is the force times the step: 100 at 50 steps a second
        // allows an impulse of 2.
        const btScalar impulse = info->fps > 0.0f ? force / info->fps : 0.0f;
        // Aims at closing the whole error within the step. The limits below hold it to the
        // spring's impulse, so a weak spring falls short and a stiff one stops at the bound.
        info->m_constraintError[0] = info->fps * m_Error;
        info->m_lowerLimit[0] = m_Error > 0.0f ? 0.0f : -impulse;
        info->m_upperLimit[0] = m_Error > 0.0f ? impulse : 0.0f;
    }
    // The base class demands both of these. The settings come from the joint, so there is nothing
    // to store or return.
    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0.0f; }

private:
    static void Put(btScalar* row, const btVector3& v)
    {
        row[0] = v.x();
        row[1] = v.y();
        row[2] = v.z();
    }
    // The anchors' world points, the line's direction and the signed error:
    // positive when the anchors are closer than the minimum, negative when
    // farther than the maximum.
    void Measure()
    {
        // The frames are relative to the centres of mass, so the bodies' centre transforms carry
        // the anchors into the world.
        m_PointA = m_rbA.getCenterOfMassTransform() * m_FrameA.getOrigin();
        m_PointB = m_rbB.getCenterOfMassTransform() * m_FrameB.getOrigin();
        const btVector3 line = m_PointB - m_PointA;
        const btScalar distance = line.length();
        // Anchors on one point have no line: any direction pushes them apart.
        m_Normal = distance > SIMD_EPSILON ? line / distance : btVector3(1, 0, 0);
        const uint32_t flags = m_Joint.getDistanceJointFlags();
        // The maximum is looked at first, so at most one of the bounds makes an error, and the
        // single row has one direction to work in.
        m_Error = 0.0f;
        if ((flags & eMAX_DISTANCE_ENABLED) != 0 && distance > m_Joint.getMaxDistance())
            m_Error = m_Joint.getMaxDistance() - distance;
        else if ((flags & eMIN_DISTANCE_ENABLED) != 0 && distance < m_Joint.getMinDistance())
            m_Error = m_Joint.getMinDistance() - distance;
        // Bodies that have run off to infinity or NaN would pass it on through the solver. The
        // joint stays out of such a step.
        if (!std::isfinite(m_Error))
            m_Error = 0.0f;
    }

    const PhysicsKitDistanceJoint& m_Joint;
    btTransform m_FrameA;
    btTransform m_FrameB;
    btVector3 m_PointA{0, 0, 0};
    btVector3 m_PointB{0, 0, 0};
    btVector3 m_Normal{1, 0, 0};
    btScalar m_Error = 0.0f;
};

constexpr int kD6SolverIterations = 40;

struct PhysicsKitJoint::Body
{
    // Refers to both bodies and writes into the feedback below, so it has to be out of Bullet's
    // world before it or a body goes away.
    std::unique_ptr<btTypedConstraint> constraint;
    btJointFeedback feedback;
    // The world the constraint is in, and whose scene that is.
    btDiscreteDynamicsWorld* world = nullptr;
    // Set and cleared together with the world, so both are null while the constraint is in no
    // world.
    PhysicsKitScene* scene = nullptr;
    // Asks BeforeStep to take the constraint out and build it again. It starts true because
    // nothing has been built yet.
    bool dirty = true;
};

struct PhysicsKitJointAccess
{
    // The library's frame of one slot: relative to the body's centre of mass,
    // or to the world; a revolute joint's library axis is the frame's z.
    static btTransform LibraryFrame(const PhysicsKitJoint& joint, int index)
    {
        btTransform frame = ToBt(joint.m_Poses[index]);
        // The pose is given relative to the actor's origin, and Bullet wants it relative to the
        // centre of mass. For an empty slot the pose is in world space already.
        if (joint.m_Actors[index] != nullptr)
            frame = MassPoseOf(*joint.m_Actors[index]).inverse() * frame;
        // Turns the frame by a quarter about its Y axis, which brings its X axis, about which the
        // kit's revolute joint turns, to where Bullet's hinge looks for Z.
        if (joint.m_Type == PhysicsKitJointType::eREVOLUTE)
            frame.setBasis(frame.getBasis() * btMatrix3x3(btQuaternion(btVector3(0, 1, 0), SIMD_HALF_PI)));
        return frame;
    }
    // An empty slot means the world: the scene's own fixed body where there is a scene. Bullet's
    // shared one serves the measuring getters while no actor is in a scene; a built constraint
    // does not get it, since BeforeStep builds only with a scene.
    static btRigidBody& LibraryBody(const PhysicsKitJoint& joint, int index)
    {
        if (joint.m_Actors[index] != nullptr)
            return PhysicsKitSceneAccess::Object(*joint.m_Actors[index]);
        const PhysicsKitRigidActor* other = joint.m_Actors[1 - index];
        PhysicsKitScene* scene = other != nullptr ? other->getScene() : nullptr;
        return scene != nullptr ? PhysicsKitSceneAccess::WorldBody(*scene) : btTypedConstraint::getFixedBody();
    }
    // The scene where every actor of the joint is simulated, or null.
    static PhysicsKitScene* SceneOf(const PhysicsKitJoint& joint)
    {
        // Null also when both slots are empty, when one actor is not in Bullet's world, or when
        // the two are in different scenes. BeforeStep then keeps the joint out.
        PhysicsKitScene* scene = nullptr;
        for (const PhysicsKitRigidActor* actor : joint.m_Actors)
        {
            if (actor == nullptr)
                continue;
            if (!PhysicsKitSceneAccess::InWorld(*actor) || (scene != nullptr && scene != actor->getScene()))
                return nullptr;
            scene = actor->getScene();
        }
        return scene;
    }
    static void Remove(PhysicsKitJoint& joint)
    {
        // The constraint object stays, so it can be added again without building if nothing has
        // changed. Calling this for a joint that is in no world does no harm.
        PhysicsKitJoint::Body& body = *joint.m_Body;
        if (body.world != nullptr)
            body.world->removeConstraint(body.constraint.get());
        body.world = nullptr;
        body.scene = nullptr;
    }
    static void Build(PhysicsKitJoint& joint)
    {
        // Replaces the constraint object, so the old one must be out of the world; BeforeStep sees
        // to that before it calls.
        PhysicsKitJoint::Body& body = *joint.m_Body;
        btRigidBody& a = LibraryBody(joint, 0);
        btRigidBody& b = LibraryBody(joint, 1);
        const btTransform fa = LibraryFrame(joint, 0), fb = LibraryFrame(joint, 1);
        if (joint.m_Type == PhysicsKitJointType::eREVOLUTE)
            body.constraint = std::make_unique<btHingeConstraint>(a, b, fa, fb);
        else if (joint.m_Type == PhysicsKitJointType::eDISTANCE)
            body.constraint =
                std::make_unique<DistanceConstraint>(static_cast<const PhysicsKitDistanceJoint&>(joint), a, b, fa, fb);
        else if (joint.m_Type == PhysicsKitJointType::eD6)
        {
            body.constraint = std::make_unique<btGeneric6DofSpring2Constraint>(a, b, fa, fb, RO_XYZ);
            // Six coupled rows on a light body far from its anchor converge
            // slowly: a locked joint under a steady load would stretch.
            body.constraint->setOverrideNumSolverIterations(kD6SolverIterations);
            // The new constraint has Bullet's default limits and drives, so ApplyD6 has to write
            // the joint's settings again.
            static_cast<PhysicsKitD6Joint&>(joint).m_Applied = false;
        }
        else
            body.constraint = std::make_unique<btFixedConstraint>(a, b, fa, fb);
        // Starts from zero, so forces of the old constraint cannot break the new one. Bullet fills
        // it in only when feedback is enabled.
        body.feedback = btJointFeedback();
        body.constraint->setJointFeedback(&body.feedback);
        body.constraint->enableFeedback(true);
        body.dirty = false;
    }
    // Runs at every step, since the free-spinning drive depends on the current speed and the
    // impulse on the length of the step. Limits of -0.5 to 1 reach Bullet as -1 to 0.5, and a
    // lower limit above the upper one means no limit.
    static void ApplyRevolute(PhysicsKitRevoluteJoint& joint, btHingeConstraint& hinge, float dt)
    {
        // The library's angle is the opposite of the kit's.
        if ((joint.m_RevoluteFlags & eLIMIT_ENABLED) != 0)
            hinge.setLimit(-joint.m_Upper, -joint.m_Lower);
        else
            hinge.setLimit(1.0f, -1.0f);
        bool drive = (joint.m_RevoluteFlags & eDRIVE_ENABLED) != 0;
        if (drive && (joint.m_RevoluteFlags & eDRIVE_FREESPIN) != 0)
        {
            // A free-spinning drive only pushes, never holds back.
            const btVector3 axis =
                hinge.getRigidBodyA().getWorldTransform().getBasis() * hinge.getAFrame().getBasis().getColumn(2);
            const float rate =
                (hinge.getRigidBodyB().getAngularVelocity() - hinge.getRigidBodyA().getAngularVelocity()).dot(axis);
            // With a target of 5 the drive works at a speed of 3 and lets go at 7. For a negative
            // target the comparison turns around.
            drive = joint.m_DriveVelocity > 0.0f ? rate < joint.m_DriveVelocity : rate > joint.m_DriveVelocity;
        }
        // The motor takes an impulse, so the force limit is multiplied by the step. The cap keeps
        // the product of an unlimited drive finite.
        const float impulse = std::min(joint.m_DriveForceLimit, 3.4028235e38f / 1024.0f) * dt;
        // Negative for the same reason as the limits: Bullet counts the angle the other way.
        hinge.enableAngularMotor(drive, -joint.m_DriveVelocity, impulse);
    }
    // The library's freedoms in the kit's order (its angular x, y and z are
    // the twist and the two swings), set again only after a change.
    static void ApplyD6(PhysicsKitD6Joint& joint, btGeneric6DofSpring2Constraint& d6)
    {
        // The setters clear this through Changed and a new constraint clears it in Build, so an
        // unchanged joint costs nothing here.
        if (joint.m_Applied)
            return;
        joint.m_Applied = true;
        // The library's middle Euler axis turns no farther than a quarter
        // turn either way: the first swing's cone is kept inside it.
        const float swing1 = std::min(joint.m_Swing.yAngle, SIMD_HALF_PI - 0.01f);
        // The library's angles are the kit's turned the other way (its Euler
        // split of the drive pose counts that way too): the twist range and
        // the angular rates reach it mirrored.
        const float twistLower = std::min(joint.m_Twist.lower, joint.m_Twist.upper);
        const float twistUpper = std::max(joint.m_Twist.lower, joint.m_Twist.upper);
        // The order of the entries is X, Y, Z, twist, first swing, second swing. A twist range of
        // -0.2 to 0.7 mirrored becomes -0.7 to 0.2; the other ranges are symmetric and look the
        // same either way.
        const float lowers[6] = {
            -joint.m_Linear.value, -joint.m_Linear.value, -joint.m_Linear.value, -twistUpper, -swing1,
            -joint.m_Swing.zAngle};
        const float uppers[6] = {joint.m_Linear.value, joint.m_Linear.value, joint.m_Linear.value, -twistLower, swing1,
                                 joint.m_Swing.zAngle};
        const float bounces[6] = {joint.m_Linear.restitution, joint.m_Linear.restitution, joint.m_Linear.restitution,
                                  joint.m_Twist.restitution,  joint.m_Swing.restitution,  joint.m_Swing.restitution};
        const PhysicsKitD6JointDrive& slerp = joint.m_Drives[(int)PhysicsKitD6Drive::eSLERP];
        // The slerp drive takes the place of the twist and swing drives on all three angles as
        // soon as it has any stiffness or damping, and theirs are then not used.
        const bool useSlerp = slerp.stiffness > 0.0f || slerp.damping > 0.0f;
        const PhysicsKitD6JointDrive* drives[6] = {&joint.m_Drives[(int)PhysicsKitD6Drive::eX],
                                                   &joint.m_Drives[(int)PhysicsKitD6Drive::eY],
                                                   &joint.m_Drives[(int)PhysicsKitD6Drive::eZ],
                                                   useSlerp ? &slerp : &joint.m_Drives[(int)PhysicsKitD6Drive::eTWIST],
                                                   useSlerp ? &slerp : &joint.m_Drives[(int)PhysicsKitD6Drive::eSWING],
                                                   useSlerp ? &slerp : &joint.m_Drives[(int)PhysicsKitD6Drive::eSWING]};
        // The target rotation is split into the same three angles the constraint measures, so that
        // each spring gets the rest position of its own axis.
        btVector3 angles(0, 0, 0);
        btGeneric6DofSpring2Constraint::matrixToEulerXYZ(
            btMatrix3x3(btQuaternion(joint.m_DrivePose.q.x, joint.m_DrivePose.q.y, joint.m_DrivePose.q.z,
                                     joint.m_DrivePose.q.w)),
            angles);
        const float targets[6] = {
            joint.m_DrivePose.p.x, joint.m_DrivePose.p.y, joint.m_DrivePose.p.z, angles.x(), angles.y(), angles.z()};
        const float rates[6] = {joint.m_DriveLinear.x,   joint.m_DriveLinear.y,   joint.m_DriveLinear.z,
                                -joint.m_DriveAngular.x, -joint.m_DriveAngular.y, -joint.m_DriveAngular.z};
        // Writes all settings of an axis each time, the ones switched off too, so nothing from an
        // earlier state of the joint remains.
        for (int i = 0; i < 6; ++i)
        {
            switch (joint.m_Motions[i])
            {
                case PhysicsKitD6Motion::eLOCKED:
                    // For Bullet equal limits lock an axis and a lower limit above the upper one
                    // frees it, which the default case uses.
                    d6.setLimit(i, 0.0f, 0.0f);
                    break;
                case PhysicsKitD6Motion::eLIMITED:
                    d6.setLimit(i, lowers[i], uppers[i]);
                    break;
                // A value the kit does not know is kept and leaves the freedom free.
                default:
                    d6.setLimit(i, 1.0f, -1.0f);
                    break;
            }
            d6.setBounce(i, bounces[i]);
            // The library's default pulls a locked or limited axis back by a
            // fifth of its error a step, which lets a steady load stretch it.
            d6.setParam(BT_CONSTRAINT_STOP_ERP, 0.8f, i);
            const PhysicsKitD6JointDrive& drive = *drives[i];
            // A rate without damping has no strength to reach it, so the axis is then not driven
            // by a motor.
            const bool moving = rates[i] != 0.0f && drive.damping > 0.0f;
            // A drive with a target rate is the library's motor up to the
            // force limit; the spring then holds only the position.
            d6.enableSpring(i, drive.stiffness > 0.0f || (drive.damping > 0.0f && !moving));
            d6.setStiffness(i, drive.stiffness);
            // While the motor runs, the damping is taken from the spring, which would pull the
            // rate towards zero against the motor.
            d6.setDamping(i, moving ? 0.0f : drive.damping);
            d6.setEquilibriumPoint(i, targets[i]);
            d6.enableMotor(i, moving);
            d6.setTargetVelocity(i, rates[i]);
            // The same cap as for the revolute drive, so an infinite limit reaches Bullet as a
            // large finite one.
            d6.setMaxMotorForce(i, std::min(drive.forceLimit, 3.4028235e38f / 1024.0f));
        }
    }
    static void ForgetActor(PhysicsKitRigidActor& actor)
    {
        // Looks through the joints of all scenes, as the actor does not know which ones name it.
        // The list itself is not changed on the way.
        for (PhysicsKitJoint* joint : LiveJoints())
            for (PhysicsKitRigidActor*& slot : joint->m_Actors)
                if (slot == &actor)
                {
                    // Out of the world first, while the actor's body still exists; the constraint
                    // refers to it and is destroyed next.
                    Remove(*joint);
                    slot = nullptr;
                    joint->m_Body->constraint.reset();
                    joint->m_Body->dirty = true;
                    // An empty slot would otherwise mean the world, and the joint would nail the
                    // remaining actor to a fixed point. Detached, it rests until setActors names
                    // its actors again.
                    joint->m_Detached = true;
                }
    }
    // Brings each joint into line with this scene before the step: takes out those that broke,
    // lost an actor or changed, builds and adds those that belong here, then passes on the
    // settings of revolute and D6 joints.
    static void BeforeStep(PhysicsKitScene& scene, btDiscreteDynamicsWorld& world, float dt)
    {
        for (PhysicsKitJoint* joint : LiveJoints())
        {
            PhysicsKitJoint::Body& body = *joint->m_Body;
            const bool idle = (joint->m_Flags & (uint32_t)PhysicsKitConstraintFlag::eBROKEN) != 0 || joint->m_Detached;
            // A broken or detached joint belongs to no scene, so the comparisons below take it out
            // and do not put it back.
            PhysicsKitScene* wanted = idle ? nullptr : SceneOf(*joint);
            // A changed joint is taken out here as well and goes back in with its new constraint
            // further down, in the same step.
            if (body.world == &world && (wanted != &scene || body.dirty))
                Remove(*joint);
            if (wanted != &scene)
                continue;
            if (body.world == nullptr)
            {
                if (body.dirty || body.constraint == nullptr)
                    Build(*joint);
                // Bullet takes this only when the constraint is added, which is why a change of
                // the flag goes through Invalidate.
                const bool collide = (joint->m_Flags & (uint32_t)PhysicsKitConstraintFlag::eCOLLISION_ENABLED) != 0;
                world.addConstraint(body.constraint.get(), !collide);
                body.world = &world;
                body.scene = &scene;
            }
            if (joint->m_Type == PhysicsKitJointType::eREVOLUTE)
                ApplyRevolute(static_cast<PhysicsKitRevoluteJoint&>(*joint),
                              static_cast<btHingeConstraint&>(*body.constraint), dt);
            else if (joint->m_Type == PhysicsKitJointType::eD6)
                ApplyD6(static_cast<PhysicsKitD6Joint&>(*joint),
                        static_cast<btGeneric6DofSpring2Constraint&>(*body.constraint));
        }
    }
    // The step's forces, about the joint's point, and the break test.
    static void AfterStep(btDiscreteDynamicsWorld& world, std::vector<PhysicsKitConstraintInfo>& broken)
    {
        for (PhysicsKitJoint* joint : LiveJoints())
        {
            PhysicsKitJoint::Body& body = *joint->m_Body;
            if (body.world != &world)
                continue;
            // Measured on the first actor, or on the second when the first slot is the world or
            // empty.
            const bool onA = joint->m_Actors[0] != nullptr;
            const btRigidBody& object = onA ? body.constraint->getRigidBodyA() : body.constraint->getRigidBodyB();
            const btTransform& frame = onA ? FrameA(*body.constraint) : FrameB(*body.constraint);
            const btVector3 force = onA ? body.feedback.m_appliedForceBodyA : body.feedback.m_appliedForceBodyB;
            const btVector3 torque = onA ? body.feedback.m_appliedTorqueBodyA : body.feedback.m_appliedTorqueBodyB;
            const btVector3 point = object.getWorldTransform() * frame.getOrigin();
            // Bullet gives the torque about the centre of mass. Taking away the lever crossed with
            // the force leaves the torque about the joint itself: a weight that hangs from a joint
            // shows its force but not the torque of its lever.
            const btVector3 lever = point - object.getCenterOfMassPosition();
            joint->m_Constraint.m_Linear = FromBt(force);
            joint->m_Constraint.m_Angular = FromBt(torque - lever.cross(force));
            if (Length(joint->m_Constraint.m_Linear) > joint->m_BreakForce ||
                Length(joint->m_Constraint.m_Angular) > joint->m_BreakTorque)
            {
                // The flag keeps BeforeStep from adding the joint again. Clearing it through
                // setConstraintFlag lets the next step put the joint back.
                joint->m_Flags |= (uint32_t)PhysicsKitConstraintFlag::eBROKEN;
                Remove(*joint);
                // The entry points at the joint's own constraint and is read in fetchResults, so
                // the joint has to live until then.
                broken.push_back({&joint->m_Constraint, joint->userData});
            }
        }
    }
    // The constraint's type decides the cast. Bullet's fixed constraint is a special case of the
    // six-degree one, so the last branch serves both fixed and D6 joints.
    static const btTransform& FrameA(const btTypedConstraint& c)
    {
        if (c.getConstraintType() == MAX_CONSTRAINT_TYPE)
            return static_cast<const DistanceConstraint&>(c).getFrameA();
        return c.getConstraintType() == HINGE_CONSTRAINT_TYPE
                   ? static_cast<const btHingeConstraint&>(c).getAFrame()
                   : static_cast<const btGeneric6DofSpring2Constraint&>(c).getFrameOffsetA();
    }
    static const btTransform& FrameB(const btTypedConstraint& c)
    {
        if (c.getConstraintType() == MAX_CONSTRAINT_TYPE)
            return static_cast<const DistanceConstraint&>(c).getFrameB();
        return c.getConstraintType() == HINGE_CONSTRAINT_TYPE
                   ? static_cast<const btHingeConstraint&>(c).getBFrame()
                   : static_cast<const btGeneric6DofSpring2Constraint&>(c).getFrameOffsetB();
    }
};

void PhysicsKitConstraint::getForce(PhysicsKitVec3& linear, PhysicsKitVec3& angular) const
{
    linear = m_Linear;
    angular = m_Angular;
}

// The break limits start at the largest finite float, which no finite force exceeds, so a joint
// holds until setBreakForce is called. It enters Bullet's world with the next step.
PhysicsKitJoint::PhysicsKitJoint(PhysicsKitJointType type, PhysicsKitRigidActor* actor0,
                                 const PhysicsKitTransform& frame0, PhysicsKitRigidActor* actor1,
                                 const PhysicsKitTransform& frame1)
    : m_Type(type),
      m_Actors{actor0, actor1},
      m_Poses{frame0, frame1},
      m_BreakForce(3.4028235e38f),
      m_BreakTorque(3.4028235e38f),
      m_Constraint(*this),
      m_Body(std::make_unique<Body>())
{
    LiveJoints().push_back(this);
}

PhysicsKitJoint::~PhysicsKitJoint()
{
    // Bullet's world must let go of the constraint before the body member destroys it.
    PhysicsKitJointAccess::Remove(*this);
    auto& joints = LiveJoints();
    joints.erase(std::find(joints.begin(), joints.end(), this));
}

void PhysicsKitJoint::release()
{
    delete this;
}

void PhysicsKitJoint::Invalidate()
{
    // The work waits for BeforeStep, so several changes between two steps lead to one new
    // constraint.
    m_Body->dirty = true;
}

// A sleeping body would not notice a new limit or drive, so the setters wake both ends. Static
// actors and those outside a scene are passed over.
void PhysicsKitJoint::WakeActors()
{
    for (PhysicsKitRigidActor* actor : m_Actors)
        if (actor != nullptr && actor->isRigidDynamic() && actor->getScene() != nullptr)
            static_cast<PhysicsKitRigidDynamic*>(actor)->wakeUp();
}

void PhysicsKitJoint::getActors(PhysicsKitRigidActor*& actor0, PhysicsKitRigidActor*& actor1) const
{
    actor0 = m_Actors[0];
    actor1 = m_Actors[1];
}

void PhysicsKitJoint::setActors(PhysicsKitRigidActor* actor0, PhysicsKitRigidActor* actor1)
{
    // The same actor twice is refused, and so are two empty slots, which would join the world to
    // itself. The joint keeps its actors then.
    if (actor0 == actor1)
        return;
    m_Actors[0] = actor0;
    m_Actors[1] = actor1;
    // A joint that lost an actor works again from here on. The broken flag is separate and stays
    // as it is.
    m_Detached = false;
    Invalidate();
}

PhysicsKitTransform PhysicsKitJoint::getLocalPose(int index) const
{
    return m_Poses[index != 0 ? 1 : 0];
}

void PhysicsKitJoint::setLocalPose(int index, const PhysicsKitTransform& pose)
{
    // Slot 0 for an index of 0 and slot 1 for any other. The frames are fixed when the constraint
    // is built, hence the rebuild.
    m_Poses[index != 0 ? 1 : 0] = pose;
    Invalidate();
}

void PhysicsKitJoint::setBreakForce(float force, float torque)
{
    // AfterStep reads the limits directly, so they hold from the next step without a rebuild.
    m_BreakForce = force;
    m_BreakTorque = torque;
}

void PhysicsKitJoint::getBreakForce(float& force, float& torque) const
{
    force = m_BreakForce;
    torque = m_BreakTorque;
}

void PhysicsKitJoint::setConstraintFlag(PhysicsKitConstraintFlag flag, bool value)
{
    // Compared with the new flags so that only a real change of the collision flag costs a
    // rebuild. The broken flag is read at each step and needs none.
    const uint32_t before = m_Flags;
    m_Flags = value ? (m_Flags | (uint32_t)flag) : (m_Flags & ~(uint32_t)flag);
    if (flag == PhysicsKitConstraintFlag::eCOLLISION_ENABLED && before != m_Flags)
        Invalidate();
}

bool PhysicsKitRevoluteJoint::setLimit(float lower, float upper)
{
    // The negated comparisons refuse NaN too. Both ends lie within half a turn and in order, and a
    // refused call leaves the old limits in place.
    if (!(lower <= upper) || !(lower >= -SIMD_PI) || !(upper <= SIMD_PI))
        return false;
    m_Lower = lower;
    m_Upper = upper;
    WakeActors();
    return true;
}

void PhysicsKitRevoluteJoint::getLimit(float& lower, float& upper) const
{
    lower = m_Lower;
    upper = m_Upper;
}

void PhysicsKitRevoluteJoint::setDriveVelocity(float velocity)
{
    // A bad velocity leaves the old one; the actors are woken either way.
    if (std::isfinite(velocity))
        m_DriveVelocity = velocity;
    WakeActors();
}

void PhysicsKitRevoluteJoint::setDriveForceLimit(float limit)
{
    // Infinity is accepted and means no limit, as ApplyRevolute cuts it down to a finite number.
    // NaN fails the comparison.
    if (limit >= 0.0f)
        m_DriveForceLimit = limit;
}

void PhysicsKitRevoluteJoint::setRevoluteJointFlag(PhysicsKitRevoluteJointFlag flag, bool value)
{
    m_RevoluteFlags = value ? (m_RevoluteFlags | flag) : (m_RevoluteFlags & ~(uint32_t)flag);
    WakeActors();
}

// Computed from the bodies' poses and not from the hinge, so it also works before the first step
// and for a broken joint.
float PhysicsKitRevoluteJoint::getAngle() const
{
    btRigidBody& a = PhysicsKitJointAccess::LibraryBody(*this, 0);
    btRigidBody& b = PhysicsKitJointAccess::LibraryBody(*this, 1);
    const btTransform wa = a.getWorldTransform() * PhysicsKitJointAccess::LibraryFrame(*this, 0);
    const btTransform wb = b.getWorldTransform() * PhysicsKitJointAccess::LibraryFrame(*this, 1);
    // Frame 1's library x against frame 0's, about frame 0's library z.
    const btVector3 x0 = wa.getBasis().getColumn(0), y0 = wa.getBasis().getColumn(1);
    const btVector3 x1 = wb.getBasis().getColumn(0);
    // The result lies between minus and plus half a turn. With frame 1 turned by a quarter, its x
    // falls on frame 0's y, and the arctangent of 1 over 0 is a quarter turn.
    return std::atan2(x1.dot(y0), x1.dot(x0));
}

PhysicsKitRevoluteJoint* PhysicsKitRevoluteJointCreate(PhysicsKitPhysics& physics, PhysicsKitRigidActor* actor0,
                                                       const PhysicsKitTransform& frame0, PhysicsKitRigidActor* actor1,
                                                       const PhysicsKitTransform& frame1)
{
    // Equal pointers give null, which covers two empty slots as well: a joint needs two different
    // ends, one of which may be the world.
    if (actor0 == actor1)
        return nullptr;
    (void)physics;
    return new PhysicsKitRevoluteJoint(PhysicsKitJointType::eREVOLUTE, actor0, frame0, actor1, frame1);
}

PhysicsKitFixedJoint* PhysicsKitFixedJointCreate(PhysicsKitPhysics& physics, PhysicsKitRigidActor* actor0,
                                                 const PhysicsKitTransform& frame0, PhysicsKitRigidActor* actor1,
                                                 const PhysicsKitTransform& frame1)
{
    if (actor0 == actor1)
        return nullptr;
    (void)physics;
    return new PhysicsKitFixedJoint(PhysicsKitJointType::eFIXED, actor0, frame0, actor1, frame1);
}

float PhysicsKitDistanceJoint::getDistance() const
{
    // The current distance of the two anchors, in a scene or not; an empty slot is the world,
    // whose frame is the pose itself.
    const btTransform wa = PhysicsKitJointAccess::LibraryBody(*this, 0).getCenterOfMassTransform() *
                           PhysicsKitJointAccess::LibraryFrame(*this, 0);
    const btTransform wb = PhysicsKitJointAccess::LibraryBody(*this, 1).getCenterOfMassTransform() *
                           PhysicsKitJointAccess::LibraryFrame(*this, 1);
    return (wb.getOrigin() - wa.getOrigin()).length();
}

// Negative or non-finite values are ignored: the bounds are lengths and the
// spring and damper would add energy.
void PhysicsKitDistanceJoint::setMinDistance(float distance)
{
    if (distance >= 0.0f && std::isfinite(distance))
        m_MinDistance = distance;
    WakeActors();
}

void PhysicsKitDistanceJoint::setMaxDistance(float distance)
{
    if (distance >= 0.0f && std::isfinite(distance))
        m_MaxDistance = distance;
    WakeActors();
}

void PhysicsKitDistanceJoint::setStiffness(float stiffness)
{
    if (stiffness >= 0.0f && std::isfinite(stiffness))
        m_Stiffness = stiffness;
    WakeActors();
}

void PhysicsKitDistanceJoint::setDamping(float damping)
{
    if (damping >= 0.0f && std::isfinite(damping))
        m_Damping = damping;
    WakeActors();
}

void PhysicsKitDistanceJoint::setDistanceJointFlags(uint32_t flags)
{
    // Bits the joint does not know are dropped, so they are not returned to a reader of the flags.
    // The constraint reads the flags at each step.
    m_DistanceFlags = flags & (eMAX_DISTANCE_ENABLED | eMIN_DISTANCE_ENABLED | eSPRING_ENABLED);
    WakeActors();
}

PhysicsKitDistanceJoint* PhysicsKitDistanceJointCreate(PhysicsKitPhysics& physics, PhysicsKitRigidActor* actor0,
                                                       const PhysicsKitTransform& frame0, PhysicsKitRigidActor* actor1,
                                                       const PhysicsKitTransform& frame1)
{
    if (actor0 == actor1)
        return nullptr;
    (void)physics;
    return new PhysicsKitDistanceJoint(PhysicsKitJointType::eDISTANCE, actor0, frame0, actor1, frame1);
}

void PhysicsKitD6Joint::Changed()
{
    // The constraint stays and only its settings are written again before the next step, which is
    // cheaper than Invalidate and keeps the joint in the world.
    m_Applied = false;
    WakeActors();
}

void PhysicsKitD6Joint::setMotion(PhysicsKitD6Axis axis, PhysicsKitD6Motion motion)
{
    // The number of the axis is its place in the order that ApplyD6 uses: three linear ones, the
    // twist, then the two swings.
    m_Motions[(int)axis] = motion;
    Changed();
}

namespace
{
// Covers the fields that the limit types share. The range of each kind is checked by its setter.
bool Finite(const PhysicsKitJointLimitParameters& limit)
{
    return std::isfinite(limit.restitution) && std::isfinite(limit.bounceThreshold) && std::isfinite(limit.stiffness) &&
           std::isfinite(limit.damping) && std::isfinite(limit.contactDistance);
}
}  // namespace

// Limits beyond half a turn are refused, as the library would turn through
// itself; a pair out of order is kept (a caller may set one end and then the
// other) and reaches the library ordered.
void PhysicsKitD6Joint::setTwistLimit(const PhysicsKitJointAngularLimitPair& limit)
{
    // A comparison with NaN is false, so the negated ranges refuse it as well. The old limit stays
    // in force.
    if (!Finite(limit) || !(limit.lower >= -SIMD_PI && limit.lower <= SIMD_PI) ||
        !(limit.upper >= -SIMD_PI && limit.upper <= SIMD_PI))
        return;
    m_Twist = limit;
    Changed();
}

void PhysicsKitD6Joint::setSwingLimit(const PhysicsKitJointLimitCone& limit)
{
    // Both angles lie strictly between 0 and half a turn. An axis without play is set to locked by
    // setMotion, not by an angle of 0.
    if (!Finite(limit) || !(limit.yAngle > 0.0f && limit.yAngle < SIMD_PI) ||
        !(limit.zAngle > 0.0f && limit.zAngle < SIMD_PI))
        return;
    m_Swing = limit;
    Changed();
}

void PhysicsKitD6Joint::setLinearLimit(const PhysicsKitJointLinearLimit& limit)
{
    // The value holds for all three linear axes and in both directions, so 0.5 lets each one move
    // from -0.5 to 0.5. Zero is allowed.
    if (!Finite(limit) || !(limit.value >= 0.0f) || !std::isfinite(limit.value))
        return;
    m_Linear = limit;
    Changed();
}

void PhysicsKitD6Joint::setDrive(PhysicsKitD6Drive index, const PhysicsKitD6JointDrive& drive)
{
    // The force limit may be infinite, which ApplyD6 cuts down to a finite number; stiffness and
    // damping may not, as the spring multiplies with them.
    if (!(drive.stiffness >= 0.0f) || !std::isfinite(drive.stiffness) || !(drive.damping >= 0.0f) ||
        !std::isfinite(drive.damping) || !(drive.forceLimit >= 0.0f))
        return;
    m_Drives[(int)index] = drive;
    Changed();
}

void PhysicsKitD6Joint::setDrivePosition(const PhysicsKitTransform& pose)
{
    const btQuaternion q(pose.q.x, pose.q.y, pose.q.z, pose.q.w);
    // A quaternion this short has no direction worth normalising. Nothing has been changed yet, so
    // the old target stays.
    if (!std::isfinite(pose.p.x) || !std::isfinite(pose.p.y) || !std::isfinite(pose.p.z) ||
        !std::isfinite(q.length2()) || q.length2() < 1e-6f)
        return;
    const btQuaternion unit = q.normalized();
    m_DrivePose = {{unit.x(), unit.y(), unit.z(), unit.w()}, pose.p};
    Changed();
}

void PhysicsKitD6Joint::setDriveVelocity(const PhysicsKitVec3& linear, const PhysicsKitVec3& angular)
{
    // All six components are checked before any is stored, so a bad one cannot leave the joint
    // with half of a new target.
    for (float v : {linear.x, linear.y, linear.z, angular.x, angular.y, angular.z})
        if (!std::isfinite(v))
            return;
    m_DriveLinear = linear;
    m_DriveAngular = angular;
    Changed();
}

void PhysicsKitD6Joint::getDriveVelocity(PhysicsKitVec3& linear, PhysicsKitVec3& angular) const
{
    linear = m_DriveLinear;
    angular = m_DriveAngular;
}

float PhysicsKitD6Joint::getTwist() const
{
    const btTransform wa = PhysicsKitJointAccess::LibraryBody(*this, 0).getCenterOfMassTransform() *
                           PhysicsKitJointAccess::LibraryFrame(*this, 0);
    const btTransform wb = PhysicsKitJointAccess::LibraryBody(*this, 1).getCenterOfMassTransform() *
                           PhysicsKitJointAccess::LibraryFrame(*this, 1);
    btVector3 angles(0, 0, 0);
    // The second frame as seen from the first, split into the angles the constraint itself
    // measures. The first is the twist, and the minus turns it back to the kit's sense, the
    // reverse of what ApplyD6 does to the limits.
    btGeneric6DofSpring2Constraint::matrixToEulerXYZ(wa.getBasis().transpose() * wb.getBasis(), angles);
    return -angles.x();
}

PhysicsKitD6Joint* PhysicsKitD6JointCreate(PhysicsKitPhysics& physics, PhysicsKitRigidActor* actor0,
                                           const PhysicsKitTransform& frame0, PhysicsKitRigidActor* actor1,
                                           const PhysicsKitTransform& frame1)
{
    if (actor0 == actor1)
        return nullptr;
    (void)physics;
    return new PhysicsKitD6Joint(PhysicsKitJointType::eD6, actor0, frame0, actor1, frame1);
}

// Joins the actors and the scene, which are defined above, to the joint code that is complete only
// here; the two functions below do the same for the step.
void JointsForgetActor(PhysicsKitRigidActor& actor)
{
    PhysicsKitJointAccess::ForgetActor(actor);
}

void JointsBeforeStep(PhysicsKitScene& scene, btDiscreteDynamicsWorld& world, float dt)
{
    PhysicsKitJointAccess::BeforeStep(scene, world, dt);
}

void JointsAfterStep(btDiscreteDynamicsWorld& world, std::vector<PhysicsKitConstraintInfo>& broken)
{
    PhysicsKitJointAccess::AfterStep(world, broken);
}
