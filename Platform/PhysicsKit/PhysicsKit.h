#pragma once

// The physics kit: scenes of static and dynamic actors carrying primitive
// shapes, materials, a pair filter, simulation events and scene queries. It
// knows nothing of the engine: plain standard types only, and no type of the
// library behind it shows here.

#include <cstddef>
#include <cstdint>
#include <memory>

struct PhysicsKitVec3
{
    float x, y, z;
};

struct PhysicsKitQuat
{
    float x, y, z, w;
};

// A rigid pose: rotation, then translation.
struct PhysicsKitTransform
{
    PhysicsKitQuat q;
    PhysicsKitVec3 p;
};

PhysicsKitTransform PhysicsKitIdentityTransform();
PhysicsKitTransform PhysicsKitMultiply(const PhysicsKitTransform& a, const PhysicsKitTransform& b);
// Inline: every ray test turns its ray into the shape's frame and its normal
// back, and the call cost as much as the turn.
__attribute__((always_inline)) inline PhysicsKitVec3 PhysicsKitRotate(const PhysicsKitQuat& q, const PhysicsKitVec3& v)
{
    const PhysicsKitVec3 t{2.0f * (q.y * v.z - q.z * v.y), 2.0f * (q.z * v.x - q.x * v.z),
                           2.0f * (q.x * v.y - q.y * v.x)};
    const PhysicsKitVec3 c{q.y * t.z - q.z * t.y, q.z * t.x - q.x * t.z, q.x * t.y - q.y * t.x};
    return {(v.x + t.x * q.w) + c.x, (v.y + t.y * q.w) + c.y, (v.z + t.z * q.w) + c.z};
}

// The four words every shape carries for the pair filter and the query filter.
struct PhysicsKitFilterData
{
    uint32_t word0, word1, word2, word3;
};

enum PhysicsKitShapeFlag : uint8_t
{
    eSIMULATION_SHAPE = 1,
    eSCENE_QUERY_SHAPE = 2,
    eTRIGGER_SHAPE = 4,
    eVISUALIZATION = 8,
};

// Pair flags the filter shader hands back.
enum PhysicsKitPairFlag : uint32_t
{
    eSOLVE_CONTACT = 1,
    eNOTIFY_TOUCH_FOUND = 4,
    eNOTIFY_TOUCH_PERSISTS = 8,
    eNOTIFY_TOUCH_LOST = 16,
    eNOTIFY_CONTACT_POINTS = 512,
    eDETECT_DISCRETE_CONTACT = 1024,
    eDETECT_CCD_CONTACT = 2048,
};

enum PhysicsKitFilterFlag : uint32_t
{
    eKEEP = 0,
    eSUPPRESS = 2,
};

// Attribute bits the filter shader sees per object.
enum PhysicsKitFilterObjectAttribute : uint32_t
{
    eFILTER_RIGID_STATIC = 0,
    eFILTER_RIGID_DYNAMIC = 1,
    eFILTER_TRIGGER = 0x20,
};

enum PhysicsKitCombineMode : int
{
    eAVERAGE = 0,
    eMIN = 1,
    eMULTIPLY = 2,
    eMAX = 3,
};

// The two materials of a contact combine with the higher of their two modes;
// a mode outside 0-3 counts as average.
float PhysicsKitCombine(int modeA, int modeB, float a, float b);
// Below this relative tangential speed (m/s) a contact uses static friction.
constexpr float kPhysicsKitStaticFrictionSpeed = 0.1f;

enum class PhysicsKitGeometryType : uint8_t
{
    eSPHERE,
    eCAPSULE,
    eBOX,
    eCONVEXMESH,
    eTRIANGLEMESH,
    eHEIGHTFIELD,
};

class PhysicsKitTriangleMesh;
class PhysicsKitConvexMesh;
class PhysicsKitHeightField;

// A mesh's scale along the axes of a rotation (only the identity is used).
struct PhysicsKitMeshScale
{
    PhysicsKitVec3 scale{1.0f, 1.0f, 1.0f};
    PhysicsKitQuat rotation{0.0f, 0.0f, 0.0f, 1.0f};
};

// A primitive: a sphere (radius), a capsule along its local X axis (radius,
// half height of the cylinder part) or a box (half extents); or a shared kit
// mesh with its scale, or a height field with the size of its steps. A mesh
// geometry does not own its mesh: a shape that uses it holds a reference.
struct PhysicsKitGeometry
{
    PhysicsKitGeometryType type;
    float radius;
    float halfHeight;
    PhysicsKitVec3 halfExtents;
    PhysicsKitMeshScale meshScale;
    PhysicsKitConvexMesh* convexMesh;
    PhysicsKitTriangleMesh* triangleMesh;
    PhysicsKitHeightField* heightField;
    // Height field: world height per sample unit, and the spacing of rows
    // (local X) and columns (local Z).
    float heightScale;
    float rowScale;
    float columnScale;
    static PhysicsKitGeometry Sphere(float radius);
    static PhysicsKitGeometry Capsule(float radius, float halfHeight);
    static PhysicsKitGeometry Box(const PhysicsKitVec3& halfExtents);
    static PhysicsKitGeometry ConvexMesh(PhysicsKitConvexMesh* mesh, const PhysicsKitMeshScale& scale);
    static PhysicsKitGeometry TriangleMesh(PhysicsKitTriangleMesh* mesh, const PhysicsKitMeshScale& scale);
    static PhysicsKitGeometry HeightField(PhysicsKitHeightField* field, float heightScale, float rowScale,
                                          float columnScale);
};

// Where cooked data goes and where it is read back from. Left as they are,
// both are closed: nothing is written and there is nothing to read, so
// cooking into one or creating a mesh from the other fails.
class PhysicsKitOutputStream
{
public:
    virtual ~PhysicsKitOutputStream() = default;
    // Returns the bytes written.
    virtual uint32_t write(const void* source, uint32_t count);
};

class PhysicsKitInputData
{
public:
    virtual ~PhysicsKitInputData() = default;
    // Returns the bytes read, fewer at the end of the data.
    virtual uint32_t read(void* destination, uint32_t count);
    // All bytes of the data and the read position.
    virtual uint32_t getLength() const;
    virtual uint32_t tell() const;
};

struct PhysicsKitBoundedData
{
    uint32_t count = 0;
    uint32_t stride = 0;
    const void* data = nullptr;
};

enum PhysicsKitMeshFlag : uint32_t
{
    eFLIPNORMALS = 1,
    e16_BIT_INDICES = 2,
};

// Triangles over points (three floats each); the triangle sources name, per
// triangle, the triangle of the caller's own numbering that a ray hit on it
// reports as its face index (none: the triangle's own index).
struct PhysicsKitTriangleMeshDesc
{
    PhysicsKitBoundedData points;
    PhysicsKitBoundedData triangles;
    uint32_t flags = 0;
    const uint32_t* triangleSources = nullptr;
    float convexEdgeThreshold = 0.001f;
};

enum PhysicsKitConvexFlag : uint32_t
{
    eCOMPUTE_CONVEX = 4,
};

struct PhysicsKitConvexMeshDesc
{
    PhysicsKitBoundedData points;
    uint32_t flags = 0;
    // The hull keeps at most this many of its vertices (at most 256).
    uint32_t vertexLimit = 256;
};

struct PhysicsKitHeightFieldSample
{
    int16_t height;
    uint8_t materialIndex0;
    uint8_t materialIndex1;
};

// Rows run along local X, columns along local Z; sample (row, column) is
// element row * columns + column. Each cell splits along its diagonal from
// (row, column) to (row + 1, column + 1).
struct PhysicsKitHeightFieldDesc
{
    uint32_t nbRows = 0;
    uint32_t nbColumns = 0;
    PhysicsKitBoundedData samples;
    float thickness = -1.0f;
    float convexEdgeThreshold = 4.0f;
    uint32_t flags = 0;
};

// Meshes are shared by the shapes that use them and freed when the last of
// release() and the shapes lets go.
class PhysicsKitMeshBase
{
public:
    void release() { Drop(); }
    uint32_t getReferenceCount() const { return m_References; }
    // Live meshes and height fields of every kind (tests count them).
    static int getLiveCount();

protected:
    PhysicsKitMeshBase();
    virtual ~PhysicsKitMeshBase();

private:
    friend class PhysicsKitShape;
    void Take() { ++m_References; }
    void Drop();
    uint32_t m_References = 1;
};

class PhysicsKitTriangleMesh : public PhysicsKitMeshBase
{
public:
    uint32_t getNbVertices() const;
    uint32_t getNbTriangles() const;
    // The face index a hit on a triangle reports.
    uint32_t getTriangleSource(uint32_t triangle) const;
    struct Data;
    Data& GetData() const { return *m_Data; }

private:
    friend class PhysicsKitPhysics;
    explicit PhysicsKitTriangleMesh(std::unique_ptr<Data> data);
    ~PhysicsKitTriangleMesh() override;
    std::unique_ptr<Data> m_Data;
};

class PhysicsKitConvexMesh : public PhysicsKitMeshBase
{
public:
    uint32_t getNbVertices() const;
    const PhysicsKitVec3* getVertices() const;
    struct Data;
    Data& GetData() const { return *m_Data; }

private:
    friend class PhysicsKitPhysics;
    explicit PhysicsKitConvexMesh(std::unique_ptr<Data> data);
    ~PhysicsKitConvexMesh() override;
    std::unique_ptr<Data> m_Data;
};

class PhysicsKitHeightField : public PhysicsKitMeshBase
{
public:
    uint32_t getNbRows() const;
    uint32_t getNbColumns() const;
    struct Data;
    Data& GetData() const { return *m_Data; }

private:
    friend class PhysicsKitPhysics;
    explicit PhysicsKitHeightField(std::unique_ptr<Data> data);
    ~PhysicsKitHeightField() override;
    std::unique_ptr<Data> m_Data;
};

// The cooked data's layout: a header (magic, version, kind, flags, vertex,
// index and triangle-source counts), the vertices (three floats each), the
// 16-bit indices and one 32-bit source per triangle, all little-endian.
constexpr uint32_t kPhysicsKitCookedMagic = 0x4D434B56u;  // "VKCM"
constexpr uint16_t kPhysicsKitCookedVersion = 1;
constexpr uint32_t kPhysicsKitCookedHeaderSize = 20;
enum PhysicsKitCookedKind : uint8_t
{
    eCOOKED_TRIANGLE_MESH = 1,
    eCOOKED_CONVEX_MESH = 2,
};

// Where kit blocks come from (16-byte aligned) and where its problems go.
// Left as it is, blocks come from the C library's aligned allocation.
class PhysicsKitAllocatorCallback
{
public:
    virtual ~PhysicsKitAllocatorCallback() = default;
    // Null when there is no memory for the block.
    virtual void* allocate(size_t size, const char* typeName, const char* file, int line);
    virtual void deallocate(void* block);
};

enum PhysicsKitErrorCode : int
{
    eDEBUG_INFO = 1,
    eDEBUG_WARNING = 2,
    eINVALID_PARAMETER = 4,
    eINVALID_OPERATION = 8,
    eOUT_OF_MEMORY = 16,
    eINTERNAL_ERROR = 32,
    eABORT = 64,
    ePERF_WARNING = 128,
};

// Left as it is, a report is one line on the standard error stream.
class PhysicsKitErrorCallback
{
public:
    virtual ~PhysicsKitErrorCallback() = default;
    virtual void reportError(int code, const char* message, const char* file, int line);
};

enum PhysicsKitActorFlag : uint32_t
{
    eDISABLE_GRAVITY = 2,
};

// How a force or torque acts: force and acceleration over the next step,
// impulse and velocity change at once when the step starts.
enum class PhysicsKitForceMode : uint8_t
{
    eFORCE,
    eIMPULSE,
    eVELOCITY_CHANGE,
    eACCELERATION,
};

class PhysicsKitFoundation;
class PhysicsKitPhysics;
class PhysicsKitScene;
class PhysicsKitRigidActor;
class PhysicsKitCloth;
class PhysicsKitClothFabric;
class PhysicsKitClothScene;
struct PhysicsKitClothParticle;
class PhysicsKitRigidDynamic;
class PhysicsKitShape;

class PhysicsKitMaterial
{
public:
    void setDynamicFriction(float value) { m_DynamicFriction = value; }
    void setStaticFriction(float value) { m_StaticFriction = value; }
    void setRestitution(float value) { m_Restitution = value; }
    void setFrictionCombineMode(int mode) { m_FrictionCombine = mode; }
    void setRestitutionCombineMode(int mode) { m_RestitutionCombine = mode; }
    // Friction plays no part in contacts of a material with this flag.
    void setDisableFriction(bool disable) { m_DisableFriction = disable; }
    float getDynamicFriction() const { return m_DynamicFriction; }
    float getStaticFriction() const { return m_StaticFriction; }
    float getRestitution() const { return m_Restitution; }
    int getFrictionCombineMode() const { return m_FrictionCombine; }
    int getRestitutionCombineMode() const { return m_RestitutionCombine; }
    bool getDisableFriction() const { return m_DisableFriction; }
    void release();

private:
    friend class PhysicsKitPhysics;
    PhysicsKitMaterial(PhysicsKitPhysics& owner, int index) : m_Owner(owner), m_Index(index) {}
    PhysicsKitPhysics& m_Owner;
    int m_Index;
    float m_DynamicFriction = 0.0f;
    float m_StaticFriction = 0.0f;
    float m_Restitution = 0.0f;
    int m_FrictionCombine = eAVERAGE;
    int m_RestitutionCombine = eAVERAGE;
    bool m_DisableFriction = false;
};

class PhysicsKitShape
{
public:
    PhysicsKitRigidActor* getActor() const { return m_Actor; }
    PhysicsKitGeometryType getGeometryType() const { return m_Geometry.type; }
    PhysicsKitGeometry getGeometry() const { return m_Geometry; }
    void setGeometry(const PhysicsKitGeometry& geometry);
    PhysicsKitTransform getLocalPose() const { return m_LocalPose; }
    void setLocalPose(const PhysicsKitTransform& pose);
    PhysicsKitFilterData getSimulationFilterData() const { return m_SimulationFilter; }
    void setSimulationFilterData(const PhysicsKitFilterData& data);
    PhysicsKitFilterData getQueryFilterData() const { return m_QueryFilter; }
    void setQueryFilterData(const PhysicsKitFilterData& data) { m_QueryFilter = data; }
    uint8_t getFlags() const { return m_Flags; }
    void setFlags(uint8_t flags);
    PhysicsKitMaterial* getMaterial() const { return m_Material; }
    void setMaterials(PhysicsKitMaterial* const* materials, int count);
    float getContactOffset() const { return m_ContactOffset; }
    void setContactOffset(float offset);
    float getRestOffset() const { return m_RestOffset; }
    void setRestOffset(float offset) { m_RestOffset = offset; }
    // The shape's world pose: its actor's pose times its local pose.
    PhysicsKitTransform getWorldPose() const;

    void* userData = nullptr;

private:
    friend class PhysicsKitRigidActor;
    friend struct PhysicsKitSceneAccess;
    PhysicsKitShape(PhysicsKitRigidActor& actor, const PhysicsKitGeometry& geometry, PhysicsKitMaterial* material,
                    uint8_t flags);
    ~PhysicsKitShape();
    static void TakeMeshes(const PhysicsKitGeometry& geometry);
    static void DropMeshes(const PhysicsKitGeometry& geometry);
    PhysicsKitRigidActor* m_Actor;
    PhysicsKitGeometry m_Geometry;
    PhysicsKitTransform m_LocalPose;
    PhysicsKitFilterData m_SimulationFilter{0, 0, 0, 0};
    PhysicsKitFilterData m_QueryFilter{0, 0, 0, 0};
    uint8_t m_Flags;
    PhysicsKitMaterial* m_Material;
    float m_ContactOffset = 0.02f;
    float m_RestOffset = 0.0f;
    struct Body;
    std::unique_ptr<Body> m_Body;
};

// A static or dynamic actor: one collision object whose shapes form a
// compound rebuilt whenever one is attached or detached.
class PhysicsKitRigidActor
{
public:
    virtual ~PhysicsKitRigidActor();
    bool isRigidDynamic() const { return m_Dynamic; }
    PhysicsKitScene* getScene() const { return m_Scene; }
    PhysicsKitShape* createShape(const PhysicsKitGeometry& geometry, PhysicsKitMaterial* material, uint8_t flags);
    // Takes the shape off the actor and frees it.
    void detachShape(PhysicsKitShape& shape, bool wakeOnLostTouch = true);
    int getNbShapes() const;
    PhysicsKitShape* getShape(int index) const;
    PhysicsKitTransform getGlobalPose() const;
    void setGlobalPose(const PhysicsKitTransform& pose, bool autowake = true);
    void setActorFlag(PhysicsKitActorFlag flag, bool value);
    uint32_t getActorFlags() const { return m_ActorFlags; }
    // Takes the actor out of its scene and frees it with its shapes.
    void release();
    // Between the two, shapes made and changed on the actor rebuild its
    // compound once, at the end, instead of at every change.
    void beginShapeBatch() { ++m_ShapeBatchDepth; }
    void endShapeBatch();

    void* userData = nullptr;

protected:
    PhysicsKitRigidActor(PhysicsKitPhysics& physics, const PhysicsKitTransform& pose, bool dynamic);
    // After a shape changed: its pairs are filtered again only when what the
    // filter reads changed (filter words, flags, the set of shapes).
    void RebuildCompound(bool refilter = true);

private:
    friend class PhysicsKitScene;
    friend class PhysicsKitShape;
    friend class PhysicsKitRigidDynamic;
    friend struct PhysicsKitSceneAccess;
    PhysicsKitPhysics& m_Physics;
    PhysicsKitScene* m_Scene = nullptr;
    bool m_Dynamic;
    uint32_t m_ActorFlags = 0;
    int m_ShapeBatchDepth = 0;
    bool m_RebuildPending = false;
    bool m_RefilterPending = false;
    struct Body;
    std::unique_ptr<Body> m_Body;
};

class PhysicsKitRigidStatic : public PhysicsKitRigidActor
{
private:
    friend class PhysicsKitPhysics;
    PhysicsKitRigidStatic(PhysicsKitPhysics& physics, const PhysicsKitTransform& pose)
        : PhysicsKitRigidActor(physics, pose, false)
    {
    }
};

enum PhysicsKitRigidBodyFlag : uint32_t
{
    eKINEMATIC = 1,
    eENABLE_CCD = 4,
};

class PhysicsKitRigidDynamic : public PhysicsKitRigidActor
{
public:
    void setMass(float mass);
    float getMass() const { return m_Mass; }
    // The centre of mass and the principal axes of inertia in the actor's frame.
    void setCMassLocalPose(const PhysicsKitTransform& pose);
    PhysicsKitTransform getCMassLocalPose() const { return m_MassPose; }
    // Inertia about the principal axes; a component of 0 is infinite inertia.
    void setMassSpaceInertiaTensor(const PhysicsKitVec3& inertia);
    PhysicsKitVec3 getMassSpaceInertiaTensor() const { return m_Inertia; }
    void setRigidBodyFlag(PhysicsKitRigidBodyFlag flag, bool value);
    uint32_t getRigidBodyFlags() const { return m_Flags; }
    void setLinearVelocity(const PhysicsKitVec3& velocity, bool autowake = true);
    PhysicsKitVec3 getLinearVelocity() const;
    void setAngularVelocity(const PhysicsKitVec3& velocity, bool autowake = true);
    PhysicsKitVec3 getAngularVelocity() const;
    void setLinearDamping(float damping);
    float getLinearDamping() const { return m_LinearDamping; }
    void setAngularDamping(float damping);
    float getAngularDamping() const { return m_AngularDamping; }
    void setSolverIterationCounts(uint32_t positionIterations, uint32_t velocityIterations = 1);
    void getSolverIterationCounts(uint32_t& positionIterations, uint32_t& velocityIterations) const;
    // Kinetic energy per unit mass below which a body that stays calm for
    // kPhysicsKitSleepDelay seconds falls asleep.
    void setSleepThreshold(float threshold) { m_SleepThreshold = threshold; }
    float getSleepThreshold() const { return m_SleepThreshold; }
    // A kinematic body moves to its target in the next step, with the
    // velocity that takes it there, and then stays.
    void setKinematicTarget(const PhysicsKitTransform& target);
    bool getKinematicTarget(PhysicsKitTransform& target) const;
    // Forces and torques gather until the next step and are cleared after it.
    void addForce(const PhysicsKitVec3& force, PhysicsKitForceMode mode = PhysicsKitForceMode::eFORCE,
                  bool autowake = true);
    void addTorque(const PhysicsKitVec3& torque, PhysicsKitForceMode mode = PhysicsKitForceMode::eFORCE,
                   bool autowake = true);
    void wakeUp();
    void putToSleep();
    bool isSleeping() const;

private:
    friend class PhysicsKitPhysics;
    friend class PhysicsKitRigidActor;
    friend class PhysicsKitScene;
    PhysicsKitRigidDynamic(PhysicsKitPhysics& physics, const PhysicsKitTransform& pose);
    // The mass and inertia into the library's body (none while kinematic).
    void ApplyMassProperties();
    // Forces, impulses, damping and kinematic targets into the step.
    void BeforeStep(float dt);
    // Clears what the step used and decides whether the body sleeps.
    void AfterStep(float dt);
    float m_Mass = 1.0f;
    uint32_t m_Flags = 0;
    PhysicsKitTransform m_MassPose;
    PhysicsKitVec3 m_Inertia{1.0f, 1.0f, 1.0f};
    float m_LinearDamping = 0.0f;
    float m_AngularDamping = 0.05f;
    uint32_t m_PositionIterations = 4;
    uint32_t m_VelocityIterations = 1;
    float m_SleepThreshold = 0.005f;
    float m_CalmTime = 0.0f;
    bool m_HasTarget = false;
    PhysicsKitTransform m_Target;
    PhysicsKitVec3 m_Force{0, 0, 0};
    PhysicsKitVec3 m_Torque{0, 0, 0};
    PhysicsKitVec3 m_Impulse{0, 0, 0};
    PhysicsKitVec3 m_AngularImpulse{0, 0, 0};
};

// How long (seconds) a body stays below its sleep threshold before it sleeps.
constexpr float kPhysicsKitSleepDelay = 0.4f;

// Helpers over the mass properties and forces of a dynamic actor.
struct PhysicsKitRigidBodyExt
{
    // Centre of mass, principal axes and inertia from the simulation shapes
    // (uniform density), scaled to the mass given. False without such shapes.
    static bool setMassAndUpdateInertia(PhysicsKitRigidDynamic& body, float mass);
    // Only force and impulse are accepted; the other modes act as force.
    static void addForceAtPos(PhysicsKitRigidDynamic& body, const PhysicsKitVec3& force, const PhysicsKitVec3& position,
                              PhysicsKitForceMode mode = PhysicsKitForceMode::eFORCE, bool wakeup = true);
    static void addLocalForceAtLocalPos(PhysicsKitRigidDynamic& body, const PhysicsKitVec3& force,
                                        const PhysicsKitVec3& position,
                                        PhysicsKitForceMode mode = PhysicsKitForceMode::eFORCE, bool wakeup = true);
};

// The world bounds of a geometry at a pose, grown by the inflation factor
// about their centre.
void PhysicsKitGetWorldBounds(const PhysicsKitGeometry& geometry, const PhysicsKitTransform& pose, float inflation,
                              PhysicsKitVec3& minimum, PhysicsKitVec3& maximum);

// A contact report: one header per pair of actors, one pair per pair of
// shapes that found, kept or lost touch in the step.
enum PhysicsKitContactPairHeaderFlag : uint32_t
{
    eREMOVED_ACTOR_0 = 1,
    eREMOVED_ACTOR_1 = 2,
};

enum PhysicsKitContactPairFlag : uint32_t
{
    eREMOVED_SHAPE_0 = 1,
    eREMOVED_SHAPE_1 = 2,
    eINTERNAL_HAS_IMPULSES = 4,
};

struct PhysicsKitContactPoint
{
    PhysicsKitVec3 position;
    float separation;
    // Points from shape 1 towards shape 0.
    PhysicsKitVec3 normal;
    float impulse;
};

struct PhysicsKitContactPairHeader
{
    // Only to compare with while a removed flag is set.
    PhysicsKitRigidActor* actors[2];
    uint32_t flags;
};

struct PhysicsKitContactPair
{
    // Only to compare with while a removed flag is set.
    PhysicsKitShape* shapes[2];
    // eNOTIFY_TOUCH_FOUND, eNOTIFY_TOUCH_PERSISTS, eNOTIFY_TOUCH_LOST.
    uint32_t events;
    uint32_t flags;
    const PhysicsKitContactPoint* points;
    uint32_t pointCount;
    // Copies at most bufferSize points; returns how many.
    uint32_t extractContacts(PhysicsKitContactPoint* buffer, uint32_t bufferSize, uint32_t start = 0) const;
};

enum PhysicsKitTriggerPairFlag : uint32_t
{
    eREMOVED_SHAPE_TRIGGER = 1,
    eREMOVED_SHAPE_OTHER = 2,
};

struct PhysicsKitTriggerPair
{
    // Only to compare with while a removed flag is set.
    PhysicsKitShape* triggerShape;
    PhysicsKitShape* otherShape;
    // eNOTIFY_TOUCH_FOUND or eNOTIFY_TOUCH_LOST.
    uint32_t status;
    uint32_t flags;
};

// Decides per new pair of shapes whether the pair exists and what it reports.
typedef uint32_t (*PhysicsKitSimulationFilterShader)(uint32_t attributes0, PhysicsKitFilterData filterData0,
                                                     uint32_t attributes1, PhysicsKitFilterData filterData1,
                                                     uint32_t& pairFlags);

struct PhysicsKitConstraintInfo;

// Receives the scene's simulation events; the step calls it on the thread
// that fetches the results, once per step. An event left as it is is let go.
class PhysicsKitSimulationEventCallback
{
public:
    virtual ~PhysicsKitSimulationEventCallback() = default;
    virtual void onContact(const PhysicsKitContactPairHeader& header, const PhysicsKitContactPair* pairs,
                           uint32_t count);
    virtual void onTrigger(const PhysicsKitTriggerPair* pairs, uint32_t count);
    virtual void onWake(PhysicsKitRigidActor* const*, uint32_t) {}
    virtual void onSleep(PhysicsKitRigidActor* const*, uint32_t) {}
    // The joints that broke in the step, each once.
    virtual void onConstraintBreak(PhysicsKitConstraintInfo*, uint32_t) {}
};

// Where the kit would hand its simulation tasks. The library behind this
// kit solves on one thread, so the step runs on the thread that calls
// simulate; the dispatcher only reports the workers there are. Left as it
// is, that is the one thread the step runs on.
class PhysicsKitCpuDispatcher
{
public:
    virtual ~PhysicsKitCpuDispatcher() = default;
    virtual uint32_t getWorkerCount() const;
};

enum PhysicsKitSceneFlag : uint32_t
{
    eENABLE_CCD_SCENE = 4,
    eADAPTIVE_FORCE = 16,
};

struct PhysicsKitSceneDesc
{
    PhysicsKitVec3 gravity{0.0f, -9.81f, 0.0f};
    PhysicsKitSimulationFilterShader filterShader = nullptr;
    uint32_t flags = eENABLE_CCD_SCENE;
    float bounceThresholdVelocity = 2.0f;
    PhysicsKitCpuDispatcher* cpuDispatcher = nullptr;
};

// Scene queries.
enum PhysicsKitQueryHitType : uint8_t
{
    eNONE = 0,
    eTOUCH = 1,
    eBLOCK = 2,
};

enum PhysicsKitQueryFlag : uint32_t
{
    eSTATIC = 1,
    eDYNAMIC = 2,
    ePREFILTER = 4,
    ePOSTFILTER = 8,
    eANY_HIT = 16,
};

enum PhysicsKitHitFlag : uint32_t
{
    ePOSITION = 1,
    eNORMAL = 2,
    eDISTANCE = 4,
    eUV = 8,
};

struct PhysicsKitQueryHit
{
    PhysicsKitRigidActor* actor = nullptr;
    PhysicsKitShape* shape = nullptr;
    int faceIndex = -1;
    PhysicsKitVec3 position{0, 0, 0};
    PhysicsKitVec3 normal{0, 0, 0};
    float distance = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
};

// Left as they are, both filters answer what a query without a filter
// callback takes: every shape the query's flags reach blocks.
class PhysicsKitQueryFilterCallback
{
public:
    virtual ~PhysicsKitQueryFilterCallback() = default;
    virtual PhysicsKitQueryHitType preFilter(const PhysicsKitFilterData& queryData, const PhysicsKitShape& shape,
                                             const PhysicsKitRigidActor& actor);
    virtual PhysicsKitQueryHitType postFilter(const PhysicsKitFilterData& queryData, const PhysicsKitQueryHit& hit);
};

// One query's results: the nearest blocking hit and, when a touch buffer is
// given, touches handed over each time the buffer fills and once at the end.
class PhysicsKitHitCallback
{
public:
    PhysicsKitHitCallback(PhysicsKitQueryHit* touches, uint32_t maxTouches) : touches(touches), maxNbTouches(maxTouches)
    {
    }
    virtual ~PhysicsKitHitCallback() = default;
    // Returns whether the query goes on.
    virtual bool processTouches(const PhysicsKitQueryHit*, uint32_t) { return true; }

    PhysicsKitQueryHit block;
    bool hasBlock = false;
    PhysicsKitQueryHit* touches;
    uint32_t maxNbTouches;
    uint32_t nbTouches = 0;
};

struct PhysicsKitQueryFilterData
{
    PhysicsKitFilterData data{0, 0, 0, 0};
    uint32_t flags = eSTATIC | eDYNAMIC;
};

class PhysicsKitScene
{
public:
    ~PhysicsKitScene();
    void addActor(PhysicsKitRigidActor& actor);
    void removeActor(PhysicsKitRigidActor& actor);
    // Actors of the kinds given (eFILTER... attributes are not used here: 1 static, 2 dynamic).
    int getNbActors(uint32_t kinds) const;
    void setGravity(const PhysicsKitVec3& gravity);
    PhysicsKitVec3 getGravity() const;
    void setBounceThresholdVelocity(float velocity) { m_BounceThreshold = velocity; }
    float getBounceThresholdVelocity() const { return m_BounceThreshold; }
    uint32_t getFlags() const { return m_Flags; }
    void setSimulationEventCallback(PhysicsKitSimulationEventCallback* callback) { m_EventCallback = callback; }
    PhysicsKitSimulationEventCallback* getSimulationEventCallback() const { return m_EventCallback; }
    PhysicsKitCpuDispatcher* getCpuDispatcher() const { return m_Dispatcher; }
    // Steps by the time given; the results are ready when fetchResults returns.
    void simulate(float elapsedTime);
    bool fetchResults(bool block = true);
    // The filter shader's pair flags of two actors' current pair; false when
    // they have no pair (never met, suppressed, or parted).
    bool getPairFlags(const PhysicsKitRigidActor& a, const PhysicsKitRigidActor& b, uint32_t& flags) const;
    // How often the filter shader ran (tests read it).
    uint64_t getFilterShaderCalls() const;

    bool raycast(const PhysicsKitVec3& origin, const PhysicsKitVec3& unitDirection, float distance,
                 PhysicsKitHitCallback& hits, uint32_t hitFlags, const PhysicsKitQueryFilterData& filter,
                 PhysicsKitQueryFilterCallback* filterCallback) const;
    bool sweep(const PhysicsKitGeometry& geometry, const PhysicsKitTransform& pose, const PhysicsKitVec3& unitDirection,
               float distance, PhysicsKitHitCallback& hits, uint32_t hitFlags, const PhysicsKitQueryFilterData& filter,
               PhysicsKitQueryFilterCallback* filterCallback, float inflation = 0.0f) const;
    bool overlap(const PhysicsKitGeometry& geometry, const PhysicsKitTransform& pose, PhysicsKitHitCallback& hits,
                 const PhysicsKitQueryFilterData& filter, PhysicsKitQueryFilterCallback* filterCallback) const;

    void release();
    PhysicsKitPhysics& getPhysics() const { return m_Physics; }

    // Queries from other threads hold the read lock; the step holds the
    // write lock, so it waits for them and they wait for it.
    void lockRead() const;
    void unlockRead() const;

    struct World;

private:
    friend class PhysicsKitPhysics;
    friend class PhysicsKitRigidActor;
    friend class PhysicsKitRigidDynamic;
    friend class PhysicsKitShape;
    friend struct PhysicsKitSceneAccess;
    PhysicsKitScene(PhysicsKitPhysics& physics, const PhysicsKitSceneDesc& desc);
    PhysicsKitPhysics& m_Physics;
    uint32_t m_Flags;
    float m_BounceThreshold;
    PhysicsKitSimulationEventCallback* m_EventCallback = nullptr;
    PhysicsKitCpuDispatcher* m_Dispatcher;
    std::unique_ptr<World> m_World;
};

struct PhysicsKitTolerancesScale
{
    float length = 1.0f;
    float mass = 1000.0f;
    float speed = 10.0f;
};

class PhysicsKitPhysics
{
public:
    ~PhysicsKitPhysics();
    PhysicsKitScene* createScene(const PhysicsKitSceneDesc& desc);
    // Null when the kit's 65535 materials are in use.
    PhysicsKitMaterial* createMaterial(float staticFriction, float dynamicFriction, float restitution);
    int getNbMaterials() const;
    // The material at a creation index (0 is the first made), or null.
    PhysicsKitMaterial* getMaterial(int index) const;
    PhysicsKitRigidStatic* createRigidStatic(const PhysicsKitTransform& pose);
    PhysicsKitRigidDynamic* createRigidDynamic(const PhysicsKitTransform& pose);
    // Meshes from cooked data; null, with the reason reported, for data that
    // is not this kit's, of another kind, truncated or inconsistent.
    PhysicsKitTriangleMesh* createTriangleMesh(PhysicsKitInputData& stream);
    PhysicsKitConvexMesh* createConvexMesh(PhysicsKitInputData& stream);
    // Null, with the reason reported, for a description that is not whole.
    PhysicsKitHeightField* createHeightField(const PhysicsKitHeightFieldDesc& desc);
    // Cloth (PhysicsKitCloth.h): one particle per fabric particle; null when
    // the particles are missing or not finite.
    PhysicsKitCloth* createCloth(const PhysicsKitTransform& pose, PhysicsKitClothFabric& fabric,
                                 const PhysicsKitClothParticle* particles, uint32_t flags);
    PhysicsKitClothScene* createClothScene(const PhysicsKitVec3& gravity);
    const PhysicsKitTolerancesScale& getTolerancesScale() const { return m_Scale; }
    PhysicsKitFoundation& getFoundation() const { return m_Foundation; }
    void release();

    // Tests make the next material creations fail.
    void failNextMaterials(int count) { m_FailMaterials = count; }
    // Tests make static actor creations fail: count of them, after the
    // next `after` succeed.
    void failNextRigidStatics(int count, int after = 0)
    {
        m_FailRigidStatics = count;
        m_RigidStaticsBeforeFailure = after;
    }

    struct Materials;

private:
    friend class PhysicsKitMaterial;
    friend PhysicsKitPhysics* PhysicsKitCreatePhysics(PhysicsKitFoundation&, const PhysicsKitTolerancesScale&);
    PhysicsKitPhysics(PhysicsKitFoundation& foundation, const PhysicsKitTolerancesScale& scale);
    PhysicsKitFoundation& m_Foundation;
    PhysicsKitTolerancesScale m_Scale;
    int m_FailMaterials = 0;
    int m_FailRigidStatics = 0;
    int m_RigidStaticsBeforeFailure = 0;
    std::unique_ptr<Materials> m_Materials;
};

class PhysicsKitFoundation
{
public:
    PhysicsKitAllocatorCallback& getAllocator() const { return m_Allocator; }
    PhysicsKitErrorCallback& getErrorCallback() const { return m_Errors; }
    void setErrorLevel(uint32_t mask) { m_ErrorLevel = mask; }
    uint32_t getErrorLevel() const { return m_ErrorLevel; }
    // Passes a problem to the error callback when its code is in the error level.
    void report(int code, const char* message, const char* file, int line) const;
    void release();

private:
    friend PhysicsKitFoundation* PhysicsKitCreateFoundation(PhysicsKitAllocatorCallback&, PhysicsKitErrorCallback&);
    PhysicsKitFoundation(PhysicsKitAllocatorCallback& allocator, PhysicsKitErrorCallback& errors)
        : m_Allocator(allocator), m_Errors(errors)
    {
    }
    PhysicsKitAllocatorCallback& m_Allocator;
    PhysicsKitErrorCallback& m_Errors;
    uint32_t m_ErrorLevel = 0xFFFFFFFFu;
};

// One foundation per process: null while one exists.
PhysicsKitFoundation* PhysicsKitCreateFoundation(PhysicsKitAllocatorCallback& allocator,
                                                 PhysicsKitErrorCallback& errors);
PhysicsKitPhysics* PhysicsKitCreatePhysics(PhysicsKitFoundation& foundation, const PhysicsKitTolerancesScale& scale);
// Tests make the next foundation creation fail.
void PhysicsKitFailNextFoundation();
bool PhysicsKitInitExtensions(PhysicsKitPhysics& physics);
void PhysicsKitCloseExtensions();

// What cooking does: the platform it cooks for and the mesh tolerances.
struct PhysicsKitCookingParams
{
    explicit PhysicsKitCookingParams(const PhysicsKitTolerancesScale& scale) : scale(scale) {}
    int targetPlatform = 3;
    float skinWidth = 0.025f;
    float areaTestEpsilon = 0.06f;
    bool suppressTriangleMeshRemapTable = false;
    bool buildTriangleAdjacencies = false;
    PhysicsKitTolerancesScale scale;
    uint32_t meshPreprocessParams = 0;
    float meshWeldTolerance = 0.0f;
    float meshSizePerformanceTradeOff = 0.55f;
};

// Turns mesh descriptions into the kit's cooked data.
class PhysicsKitCooking
{
public:
    const PhysicsKitCookingParams& getParams() const { return m_Params; }
    void setParams(const PhysicsKitCookingParams& params) { m_Params = params; }
    // False, with the reason reported, for a description it cannot cook.
    bool cookTriangleMesh(const PhysicsKitTriangleMeshDesc& desc, PhysicsKitOutputStream& stream) const;
    bool cookConvexMesh(const PhysicsKitConvexMeshDesc& desc, PhysicsKitOutputStream& stream) const;
    void release();

private:
    friend PhysicsKitCooking* PhysicsKitCreateCooking(PhysicsKitFoundation&, const PhysicsKitCookingParams&);
    PhysicsKitCooking(PhysicsKitFoundation& foundation, const PhysicsKitCookingParams& params)
        : m_Foundation(foundation), m_Params(params)
    {
    }
    PhysicsKitFoundation& m_Foundation;
    PhysicsKitCookingParams m_Params;
};

PhysicsKitCooking* PhysicsKitCreateCooking(PhysicsKitFoundation& foundation, const PhysicsKitCookingParams& params);

// One geometry at a pose, without a scene: the nearest hit of a ray (unit
// direction) within the distance; a hit on a mesh names its face.
bool PhysicsKitRaycastGeometry(const PhysicsKitGeometry& geometry, const PhysicsKitTransform& pose,
                               const PhysicsKitVec3& origin, const PhysicsKitVec3& unitDirection, float distance,
                               uint32_t hitFlags, PhysicsKitQueryHit& hit);
// The checks PhysicsKitRaycastGeometry makes before casting, apart, for a
// caller casting many rays at many shapes: each ray's once and each
// geometry's once, not once per pair.
bool PhysicsKitRayIsValid(const PhysicsKitVec3& origin, const PhysicsKitVec3& unitDirection, float distance);
bool PhysicsKitGeometryIsValid(const PhysicsKitGeometry& geometry);
// PhysicsKitRaycastGeometry for a ray and a geometry both found valid by the
// checks above: the same hit.
bool PhysicsKitRaycastValidGeometry(const PhysicsKitGeometry& geometry, const PhysicsKitTransform& pose,
                                    const PhysicsKitVec3& origin, const PhysicsKitVec3& unitDirection, float distance,
                                    uint32_t hitFlags, PhysicsKitQueryHit& hit);

// ---- joints ----

enum class PhysicsKitJointType : uint8_t
{
    eREVOLUTE,
    eFIXED,
    eDISTANCE,
    eD6,
};

enum class PhysicsKitConstraintFlag : uint32_t
{
    eBROKEN = 1,
    ePROJECTION = 2,
    eCOLLISION_ENABLED = 8,
    eDISABLE_PREPROCESSING = 64,
};

class PhysicsKitJoint;

// The solver row set of a joint: what it last pushed with and how small a
// response it still acts on.
class PhysicsKitConstraint
{
public:
    // The force and the torque (about the joint's point) the last step
    // applied to actor 0 (to actor 1 when actor 0 is the world).
    void getForce(PhysicsKitVec3& linear, PhysicsKitVec3& angular) const;
    // Kept for callers that tune it; the library's solver has no such bound.
    void setMinResponseThreshold(float threshold) { m_MinResponse = threshold; }
    float getMinResponseThreshold() const { return m_MinResponse; }
    PhysicsKitJoint& getJoint() const { return m_Joint; }

private:
    friend class PhysicsKitJoint;
    friend struct PhysicsKitJointAccess;
    explicit PhysicsKitConstraint(PhysicsKitJoint& joint) : m_Joint(joint) {}
    PhysicsKitJoint& m_Joint;
    float m_MinResponse = 0.0f;
    PhysicsKitVec3 m_Linear{0, 0, 0};
    PhysicsKitVec3 m_Angular{0, 0, 0};
};

// What the break report names of one broken joint.
struct PhysicsKitConstraintInfo
{
    PhysicsKitConstraint* constraint;
    void* externalReference;
};

// Ties actor 0 to actor 1, either of which may be null (the world). Each
// actor carries a local frame; the joint's x axis is the frame's x axis. A
// joint is solved while its actors are in one scene; an actor that is
// released leaves its slot null and the joint idle until setActors names
// the actors again.
class PhysicsKitJoint
{
public:
    virtual ~PhysicsKitJoint();
    PhysicsKitJointType getConcreteType() const { return m_Type; }
    void release();
    void getActors(PhysicsKitRigidActor*& actor0, PhysicsKitRigidActor*& actor1) const;
    void setActors(PhysicsKitRigidActor* actor0, PhysicsKitRigidActor* actor1);
    // The frame of actor index 0 or 1 relative to that actor (to the world
    // for a null actor).
    PhysicsKitTransform getLocalPose(int index) const;
    void setLocalPose(int index, const PhysicsKitTransform& pose);
    // Thresholds for the step's force and for its torque about the joint's
    // point, each checked apart after every step; a joint over either breaks,
    // acts no more and is reported once to the scene's event callback.
    void setBreakForce(float force, float torque);
    void getBreakForce(float& force, float& torque) const;
    void setConstraintFlag(PhysicsKitConstraintFlag flag, bool value);
    uint32_t getConstraintFlags() const { return m_Flags; }
    PhysicsKitConstraint* getConstraint() { return &m_Constraint; }

    void* userData = nullptr;

    struct Body;

protected:
    PhysicsKitJoint(PhysicsKitJointType type, PhysicsKitRigidActor* actor0, const PhysicsKitTransform& frame0,
                    PhysicsKitRigidActor* actor1, const PhysicsKitTransform& frame1);
    // The library's constraint needs building again before the next step.
    void Invalidate();
    // A change of limit or drive wakes the bodies it moves.
    void WakeActors();

private:
    friend struct PhysicsKitJointAccess;
    PhysicsKitJointType m_Type;
    PhysicsKitRigidActor* m_Actors[2];
    PhysicsKitTransform m_Poses[2];
    float m_BreakForce;
    float m_BreakTorque;
    uint32_t m_Flags = 0;
    bool m_Detached = false;
    PhysicsKitConstraint m_Constraint;
    std::unique_ptr<Body> m_Body;
};

enum PhysicsKitRevoluteJointFlag : uint32_t
{
    eLIMIT_ENABLED = 1,
    eDRIVE_ENABLED = 2,
    eDRIVE_FREESPIN = 4,
};

// One rotational freedom about the frames' x axis. The angle is that of
// frame 1 against frame 0 about it, in radians.
class PhysicsKitRevoluteJoint : public PhysicsKitJoint
{
public:
    // lower <= upper, within (-2π, 2π); other limits are refused.
    bool setLimit(float lower, float upper);
    void getLimit(float& lower, float& upper) const;
    // How far inside the limit it starts to act (radians); kept, the
    // library's limit has no such distance.
    void setLimitContactDistance(float distance) { m_ContactDistance = distance; }
    float getLimitContactDistance() const { return m_ContactDistance; }
    // The angle's target rate while the drive is enabled, up to the force
    // limit (the largest float: unbounded).
    void setDriveVelocity(float velocity);
    float getDriveVelocity() const { return m_DriveVelocity; }
    void setDriveForceLimit(float limit);
    float getDriveForceLimit() const { return m_DriveForceLimit; }
    void setRevoluteJointFlag(PhysicsKitRevoluteJointFlag flag, bool value);
    uint32_t getRevoluteJointFlags() const { return m_RevoluteFlags; }
    float getAngle() const;

private:
    friend PhysicsKitRevoluteJoint* PhysicsKitRevoluteJointCreate(PhysicsKitPhysics&, PhysicsKitRigidActor*,
                                                                  const PhysicsKitTransform&, PhysicsKitRigidActor*,
                                                                  const PhysicsKitTransform&);
    friend struct PhysicsKitJointAccess;
    using PhysicsKitJoint::PhysicsKitJoint;
    float m_Lower = 0.0f;
    float m_Upper = 0.0f;
    float m_ContactDistance = 0.0f;
    float m_DriveVelocity = 0.0f;
    float m_DriveForceLimit = 3.4028235e38f;
    uint32_t m_RevoluteFlags = 0;
};

// No freedom: the frames stay together.
class PhysicsKitFixedJoint : public PhysicsKitJoint
{
private:
    friend PhysicsKitFixedJoint* PhysicsKitFixedJointCreate(PhysicsKitPhysics&, PhysicsKitRigidActor*,
                                                            const PhysicsKitTransform&, PhysicsKitRigidActor*,
                                                            const PhysicsKitTransform&);
    using PhysicsKitJoint::PhysicsKitJoint;
};

enum PhysicsKitDistanceJointFlag : uint32_t
{
    eMAX_DISTANCE_ENABLED = 2,
    eMIN_DISTANCE_ENABLED = 4,
    eSPRING_ENABLED = 8,
};

// Keeps the distance between the two frames' origins within the enabled
// bounds: rigidly, or with the spring on through a spring and damper along
// the line between them that acts only outside the bounds. Bounds are not
// compared with each other.
class PhysicsKitDistanceJoint : public PhysicsKitJoint
{
public:
    // The current distance between the two frames' origins.
    float getDistance() const;
    void setMinDistance(float distance);
    float getMinDistance() const { return m_MinDistance; }
    void setMaxDistance(float distance);
    float getMaxDistance() const { return m_MaxDistance; }
    void setStiffness(float stiffness);
    float getStiffness() const { return m_Stiffness; }
    void setDamping(float damping);
    float getDamping() const { return m_Damping; }
    void setDistanceJointFlags(uint32_t flags);
    uint32_t getDistanceJointFlags() const { return m_DistanceFlags; }

private:
    friend PhysicsKitDistanceJoint* PhysicsKitDistanceJointCreate(PhysicsKitPhysics&, PhysicsKitRigidActor*,
                                                                  const PhysicsKitTransform&, PhysicsKitRigidActor*,
                                                                  const PhysicsKitTransform&);
    friend struct PhysicsKitJointAccess;
    using PhysicsKitJoint::PhysicsKitJoint;
    float m_MinDistance = 0.0f;
    float m_MaxDistance = 0.0f;
    float m_Stiffness = 0.0f;
    float m_Damping = 0.0f;
    uint32_t m_DistanceFlags = eMAX_DISTANCE_ENABLED;
};

// The six freedoms of a D6 joint: along the frame's axes, the twist about its
// x axis and the swings about its y (swing 1) and z (swing 2) axes.
enum class PhysicsKitD6Axis : uint8_t
{
    eX,
    eY,
    eZ,
    eTWIST,
    eSWING1,
    eSWING2,
};

enum class PhysicsKitD6Motion : uint8_t
{
    eLOCKED,
    eLIMITED,
    eFREE,
};

// The drives: along each axis, the swing (both swing axes), the twist and
// the slerp drive (all three angular axes at once, in place of the other two).
enum class PhysicsKitD6Drive : uint8_t
{
    eX,
    eY,
    eZ,
    eSWING,
    eTWIST,
    eSLERP,
};

// The members every limit has: bounce, the speed below which it does not
// bounce, the spring that makes it soft (kept: the library's limits are
// hard) and how far inside it starts to act (kept).
struct PhysicsKitJointLimitParameters
{
    float restitution = 0.0f;
    float bounceThreshold = 0.0f;
    float stiffness = 0.0f;
    float damping = 0.0f;
    float contactDistance = 0.0f;
};

// The twist range, radians.
struct PhysicsKitJointAngularLimitPair : PhysicsKitJointLimitParameters
{
    float upper = 1.5707964f;
    float lower = -1.5707964f;
};

// The swing cone's half-angles about the y and z axes, radians.
struct PhysicsKitJointLimitCone : PhysicsKitJointLimitParameters
{
    float yAngle = 1.5707964f;
    float zAngle = 1.5707964f;
};

// How far the frames may move apart along each limited linear axis.
struct PhysicsKitJointLinearLimit : PhysicsKitJointLimitParameters
{
    float value = 3.4028235e38f;
};

enum PhysicsKitD6JointDriveFlag : uint32_t
{
    eACCELERATION = 1,
};

// A spring towards the drive position and a damper towards the drive
// velocity, up to the force limit.
struct PhysicsKitD6JointDrive
{
    float stiffness = 0.0f;
    float damping = 0.0f;
    float forceLimit = 3.4028235e38f;
    uint32_t flags = 0;
};

// Each freedom locked, limited or free, with the twist pair, the swing cone
// and the linear limit, and six drives towards a target pose and velocity of
// frame 1 in frame 0. Projection's tolerances are kept without effect.
class PhysicsKitD6Joint : public PhysicsKitJoint
{
public:
    void setMotion(PhysicsKitD6Axis axis, PhysicsKitD6Motion motion);
    PhysicsKitD6Motion getMotion(PhysicsKitD6Axis axis) const { return m_Motions[(int)axis]; }
    void setTwistLimit(const PhysicsKitJointAngularLimitPair& limit);
    PhysicsKitJointAngularLimitPair getTwistLimit() const { return m_Twist; }
    void setSwingLimit(const PhysicsKitJointLimitCone& limit);
    PhysicsKitJointLimitCone getSwingLimit() const { return m_Swing; }
    void setLinearLimit(const PhysicsKitJointLinearLimit& limit);
    PhysicsKitJointLinearLimit getLinearLimit() const { return m_Linear; }
    void setDrive(PhysicsKitD6Drive index, const PhysicsKitD6JointDrive& drive);
    PhysicsKitD6JointDrive getDrive(PhysicsKitD6Drive index) const { return m_Drives[(int)index]; }
    void setDrivePosition(const PhysicsKitTransform& pose);
    PhysicsKitTransform getDrivePosition() const { return m_DrivePose; }
    void setDriveVelocity(const PhysicsKitVec3& linear, const PhysicsKitVec3& angular);
    void getDriveVelocity(PhysicsKitVec3& linear, PhysicsKitVec3& angular) const;
    void setProjectionLinearTolerance(float tolerance) { m_ProjectionLinear = tolerance; }
    float getProjectionLinearTolerance() const { return m_ProjectionLinear; }
    void setProjectionAngularTolerance(float tolerance) { m_ProjectionAngular = tolerance; }
    float getProjectionAngularTolerance() const { return m_ProjectionAngular; }
    // The twist of frame 1 against frame 0, radians.
    float getTwist() const;

private:
    friend PhysicsKitD6Joint* PhysicsKitD6JointCreate(PhysicsKitPhysics&, PhysicsKitRigidActor*,
                                                      const PhysicsKitTransform&, PhysicsKitRigidActor*,
                                                      const PhysicsKitTransform&);
    friend struct PhysicsKitJointAccess;
    using PhysicsKitJoint::PhysicsKitJoint;
    void Changed();
    PhysicsKitD6Motion m_Motions[6] = {PhysicsKitD6Motion::eLOCKED, PhysicsKitD6Motion::eLOCKED,
                                       PhysicsKitD6Motion::eLOCKED, PhysicsKitD6Motion::eLOCKED,
                                       PhysicsKitD6Motion::eLOCKED, PhysicsKitD6Motion::eLOCKED};
    PhysicsKitJointAngularLimitPair m_Twist;
    PhysicsKitJointLimitCone m_Swing;
    PhysicsKitJointLinearLimit m_Linear;
    PhysicsKitD6JointDrive m_Drives[6];
    PhysicsKitTransform m_DrivePose{{0, 0, 0, 1}, {0, 0, 0}};
    PhysicsKitVec3 m_DriveLinear{0, 0, 0};
    PhysicsKitVec3 m_DriveAngular{0, 0, 0};
    float m_ProjectionLinear = 1e10f;
    float m_ProjectionAngular = 3.1415927f;
    bool m_Applied = false;
};

// Null when both actors are null or both are the same actor.
PhysicsKitRevoluteJoint* PhysicsKitRevoluteJointCreate(PhysicsKitPhysics& physics, PhysicsKitRigidActor* actor0,
                                                       const PhysicsKitTransform& frame0, PhysicsKitRigidActor* actor1,
                                                       const PhysicsKitTransform& frame1);
PhysicsKitFixedJoint* PhysicsKitFixedJointCreate(PhysicsKitPhysics& physics, PhysicsKitRigidActor* actor0,
                                                 const PhysicsKitTransform& frame0, PhysicsKitRigidActor* actor1,
                                                 const PhysicsKitTransform& frame1);
PhysicsKitDistanceJoint* PhysicsKitDistanceJointCreate(PhysicsKitPhysics& physics, PhysicsKitRigidActor* actor0,
                                                       const PhysicsKitTransform& frame0, PhysicsKitRigidActor* actor1,
                                                       const PhysicsKitTransform& frame1);
PhysicsKitD6Joint* PhysicsKitD6JointCreate(PhysicsKitPhysics& physics, PhysicsKitRigidActor* actor0,
                                           const PhysicsKitTransform& frame0, PhysicsKitRigidActor* actor1,
                                           const PhysicsKitTransform& frame1);
