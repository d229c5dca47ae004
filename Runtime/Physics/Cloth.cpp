/*
 * Simulates a skinned mesh's vertices as kit cloth and writes the result back into the renderer's
 * skinned buffers. InitCloth welds the mesh into particles and cooks a fabric; m_Remap then links
 * each mesh vertex to its particle. SetSkinnedMeshData takes a frame's skinned vertices as targets
 * and constraints and remembers the buffers, LateUpdate sets accelerations and advances the blend,
 * and UpdateSkinnedMeshFromSimulation reads the particles and overwrites those buffers. Particles,
 * constraints and collision spheres are all in the root transform's space without its scale, which
 * is multiplied into positions and distances instead. Settings are stored in the component and
 * pushed to the kit cloth when there is one.
 */
#include "Runtime/Physics/Cloth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/PhysicsKit/PhysicsKitCloth.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/ClothScene.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
// The largest float, used as the mark for "no limit". Code tests for it with a less-than and must
// not scale it up, which would overflow to infinity.
constexpr float kUnconstrained = 3.4028235e38f;

// The random acceleration's generator, one for every cloth.
struct ClothRandom
{
    // The state of a xorshift generator. It must not become all zero, because it would then return
    // zero for ever; these seeds also give the same sequence on every run.
    uint32_t x = 123456789u, y = 362436069u, z = 521288629u, w = 88675123u;
    uint32_t Next()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
    // [0, 1) from the low 23 bits.
    float NextUnit() { return float(Next() & 0x7FFFFFu) * (1.0f / 8388608.0f); }
};
ClothRandom& GetClothRandom()
{
    static ClothRandom s_Random;
    return s_Random;
}

PhysicsKitVec3 ToKit(const Vector3f& v)
{
    return {v.x, v.y, v.z};
}
// The kit's transform takes the rotation before the position, the reverse of this function's
// parameters.
PhysicsKitTransform ToKitPose(const Vector3f& p, const Quaternionf& q)
{
    return {{q.x, q.y, q.z, q.w}, {p.x, p.y, p.z}};
}

// Out-of-range values are reported and replaced.
float AtLeastZero(float value)
{
    if (value < 0.0f)
    {
        ErrorString("value must be greater than or equal to 0");
        return 0.0f;
    }
    return value;
}
float ZeroToOne(float value)
{
    if (value < 0.0f)
    {
        ErrorString("value must be greater than or equal to 0");
        return 0.0f;
    }
    if (value > 1.0f)
    {
        ErrorString("value must be smaller than or equal to 1");
        return 1.0f;
    }
    return value;
}

// Copies bytes because the vertex buffers are walked by stride, so no Vector3f object or alignment
// is assumed at the address.
Vector3f LoadVector(const uint8_t* at)
{
    Vector3f v;
    std::memcpy(&v, at, sizeof(v));
    return v;
}
}  // namespace

namespace Vantu
{
// A new cloth starts fully skinned, with weight 0, and blends towards the simulation. The pending
// reset makes the first skinned data place the particles.
Cloth::Cloth(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_BoundsCenter(0.0f, 0.0f, 0.0f),
      m_BoundsExtent(0.0f, 0.0f, 0.0f),
      m_KitCloth(nullptr),
      m_ClothScene(nullptr),
      m_CachedMesh(0),
      m_ParticleCount(0),
      m_SourceVertexCount(0),
      m_OutputPositions(nullptr),
      m_OutputNormals(nullptr),
      m_OutputStride(0),
      m_BlendWeight(0.0f),
      m_BlendTarget(1.0f),
      m_BlendTime(0.1f),
      m_SleepRequests(0),
      m_PutToSleepByComponent(false),
      m_WakePending(false),
      m_ResetPending(true),
      m_SomeParticlesFixed(false),
      m_PreviousRootPosition(0.0f, 0.0f, 0.0f)
{
    m_LateUpdateNode.SetOwner(this);
    // Fills in the settings that the initializer list leaves out.
    Reset();
}

Cloth::~Cloth()
{
    // The node is a member, so it has to leave its list before its memory goes.
    m_LateUpdateNode.Unlink();
    // The kit cloth is Deactivate's to release; one still here must not
    // outlive its component. The game object may be gone already: only the
    // kit cloth is touched.
    ReleaseKitCloth();
}

// Safe to repeat, since the pointer is cleared. The fabric is fetched first because the cloth
// cannot be asked after its release, and it is released second because the cloth uses it. This
// gives up the reference InitCloth got when it created the fabric.
void Cloth::ReleaseKitCloth()
{
    if (m_KitCloth == nullptr)
        return;
    PhysicsKitClothFabric* fabric = m_KitCloth->getFabric();
    m_KitCloth->release();
    fabric->release();
    m_KitCloth = nullptr;
}

void Cloth::CleanupBeforeDestroy()
{
    // While the game object still stands: the renderer forgets this cloth.
    ReleaseCloth();
    Super::CleanupBeforeDestroy();
}

// Writes the members alone; an existing kit cloth sees the defaults when ApplySettings next runs.
void Cloth::Reset()
{
    Super::Reset();
    m_StretchingStiffness = 1.0f;
    m_BendingStiffness = 0.0f;
    m_UseTethers = true;
    m_UseGravity = true;
    m_Damping = 0.0f;
    m_ExternalAcceleration = Vector3f(0.0f, 0.0f, 0.0f);
    m_RandomAcceleration = Vector3f(0.0f, 0.0f, 0.0f);
    m_WorldVelocityScale = 0.5f;
    m_WorldAccelerationScale = 1.0f;
    m_Friction = 0.5f;
    m_CollisionMassScale = 0.0f;
    m_UseContinuousCollision = true;
    m_UseVirtualParticles = true;
    m_SolverFrequency = 120;
    m_SleepThreshold = 0.1f;
}

// The transfer order is the stored layout. Each run of bools is followed by an alignment so that
// the next value starts on its boundary.
template <class TransferFunction>
void Cloth::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_StretchingStiffness, "m_StretchingStiffness");
    transfer.Transfer(m_BendingStiffness, "m_BendingStiffness");
    transfer.Transfer(m_UseTethers, "m_UseTethers");
    transfer.Transfer(m_UseGravity, "m_UseGravity");
    transfer.Align();
    transfer.Transfer(m_Damping, "m_Damping");
    Vector3fField external{m_ExternalAcceleration};
    Vector3fField random{m_RandomAcceleration};
    transfer.Transfer(external, "m_ExternalAcceleration");
    transfer.Transfer(random, "m_RandomAcceleration");
    transfer.Transfer(m_WorldVelocityScale, "m_WorldVelocityScale");
    transfer.Transfer(m_WorldAccelerationScale, "m_WorldAccelerationScale");
    transfer.Transfer(m_Friction, "m_Friction");
    transfer.Transfer(m_CollisionMassScale, "m_CollisionMassScale");
    transfer.Transfer(m_UseContinuousCollision, "m_UseContinuousCollision");
    transfer.Transfer(m_UseVirtualParticles, "m_UseVirtualParticles");
    transfer.Align();
    transfer.Transfer(m_SolverFrequency, "m_SolverFrequency");
    transfer.Transfer(m_SleepThreshold, "m_SleepThreshold");
    transfer.Transfer(m_Coefficients, "m_Coefficients", 1);
    transfer.Align();
    transfer.Transfer(m_CapsuleColliders, "m_CapsuleColliders");
    transfer.Transfer(m_SphereColliders, "m_SphereColliders");
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(Cloth)

SkinnedMeshRenderer* Cloth::GetRenderer() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr
               ? static_cast<SkinnedMeshRenderer*>(gameObject->GetComponentDerivedFrom(ClassID(SkinnedMeshRenderer)))
               : nullptr;
}

Transform* Cloth::GetRootTransform() const
{
    // The actual root bone, not the object's own transform, is the cloth's frame whenever there is
    // a renderer. Every conversion to and from world space has to use this same transform.
    if (SkinnedMeshRenderer* renderer = GetRenderer())
        return renderer->GetActualRootBone();
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

void Cloth::SetRendererCloth(ISkinnedMeshCloth* cloth)
{
    // Null detaches the renderer only if it still holds this cloth, so releasing one cloth cannot
    // remove another that has taken its place.
    if (SkinnedMeshRenderer* renderer = GetRenderer())
        if (cloth != nullptr || renderer->GetCloth() == this)
            renderer->SetCloth(cloth);
}

void Cloth::SetStretchingStiffness(float value)
{
    if (value <= 0.0f)
    {
        ErrorString("value must be greater than 0");
        value = 0.0f;
    }
    else if (value > 1.0f)
    {
        ErrorString("value must be smaller than or equal to 1");
        value = 1.0f;
    }
    m_StretchingStiffness = value;
    if (m_KitCloth == nullptr)
        return;
    // Vertical and horizontal threads share one stiffness. The config is read back first so that
    // its other fields are kept.
    for (PhysicsKitClothFabricPhaseType phase :
         {PhysicsKitClothFabricPhaseType::eVERTICAL, PhysicsKitClothFabricPhaseType::eHORIZONTAL})
    {
        PhysicsKitClothStretchConfig config = m_KitCloth->getStretchConfig(phase);
        config.stiffness = value;
        m_KitCloth->setStretchConfig(phase, config);
    }
}

void Cloth::SetBendingStiffness(float value)
{
    m_BendingStiffness = ZeroToOne(value);
    if (m_KitCloth == nullptr)
        return;
    PhysicsKitClothStretchConfig config = m_KitCloth->getStretchConfig(PhysicsKitClothFabricPhaseType::eBENDING);
    config.stiffness = m_BendingStiffness;
    m_KitCloth->setStretchConfig(PhysicsKitClothFabricPhaseType::eBENDING, config);
}

// Tethers tie free particles to fixed ones, so they get stiffness 1 only when some particle is
// fixed. m_SomeParticlesFixed must therefore be known before this runs, which is why InitCloth
// applies the settings last.
void Cloth::SetUseTethers(bool value)
{
    m_UseTethers = value;
    if (m_KitCloth != nullptr)
        m_KitCloth->setTetherConfig({value && m_SomeParticlesFixed ? 1.0f : 0.0f, 1.0f});
}

void Cloth::SetUseGravity(bool value)
{
    m_UseGravity = value;
    // The kit's flag disables gravity, hence the negation.
    if (m_KitCloth != nullptr)
        m_KitCloth->setActorFlag(eDISABLE_GRAVITY, !value);
}

void Cloth::SetDamping(float value)
{
    m_Damping = ZeroToOne(value);
    if (m_KitCloth != nullptr)
        m_KitCloth->setDampingCoefficient({m_Damping, m_Damping, m_Damping});
}

void Cloth::SetFriction(float value)
{
    m_Friction = ZeroToOne(value);
    if (m_KitCloth != nullptr)
        m_KitCloth->setFrictionCoefficient(m_Friction);
}

void Cloth::SetCollisionMassScale(float value)
{
    m_CollisionMassScale = AtLeastZero(value);
    if (m_KitCloth != nullptr)
        m_KitCloth->setCollisionMassScale(m_CollisionMassScale);
}

// Adds one extra collision point at the centre of each triangle, which catches spheres that would
// pass between the corners.
void Cloth::SetUseVirtualParticles(bool value)
{
    m_UseVirtualParticles = value;
    if (m_KitCloth == nullptr)
        return;
    const PhysicsKitVec3 weights[1] = {{1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f}};
    if (!value)
    {
        // A count of zero removes the virtual particles set earlier.
        m_KitCloth->setVirtualParticles(0, nullptr, 1, weights);
        return;
    }
    const size_t triangles = m_Triangles.size() / 3;
    // Four entries per triangle: its three particle indices and the index of its weight set, which
    // is 0 as there is a single set. Ten triangles give 40 entries.
    std::vector<uint32_t> entries(triangles * 4);
    for (size_t t = 0; t < triangles; ++t)
    {
        entries[t * 4] = m_Triangles[t * 3];
        entries[t * 4 + 1] = m_Triangles[t * 3 + 1];
        entries[t * 4 + 2] = m_Triangles[t * 3 + 2];
        entries[t * 4 + 3] = 0;
    }
    m_KitCloth->setVirtualParticles(uint32_t(triangles), entries.data(), 1, weights);
}

// Zero is reported and replaced by 1, so the kit is not given a frequency of zero.
void Cloth::SetSolverFrequency(unsigned int value)
{
    if (value == 0)
    {
        ErrorString("value must be greater than or equal to 1");
        value = 1;
    }
    m_SolverFrequency = value;
    if (m_KitCloth != nullptr)
        m_KitCloth->setSolverFrequency(float(value));
}

void Cloth::SetSleepThreshold(float value)
{
    m_SleepThreshold = AtLeastZero(value);
    if (m_KitCloth != nullptr)
        m_KitCloth->setSleepLinearVelocity(m_SleepThreshold);
}

void Cloth::SetUseContinuousCollision(bool value)
{
    m_UseContinuousCollision = value;
    if (m_KitCloth != nullptr)
        m_KitCloth->setClothFlag(PhysicsKitClothFlag::eSWEPT_CONTACT, value);
}

// Stored and passed on without a range check, unlike most of the other scales.
void Cloth::SetWorldAccelerationScale(float value)
{
    m_WorldAccelerationScale = value;
    if (m_KitCloth != nullptr)
        m_KitCloth->setInertiaScale(value);
}

// Goes through the setters where they correct values, so out-of-range loaded settings are reported
// and replaced even without a kit cloth. The world velocity scale and the external and random
// accelerations are absent because LateUpdate reads them each frame.
void Cloth::ApplySettings()
{
    SetBendingStiffness(m_BendingStiffness);
    SetStretchingStiffness(m_StretchingStiffness);
    SetUseTethers(m_UseTethers);
    if (m_KitCloth != nullptr)
        m_KitCloth->setActorFlag(eDISABLE_GRAVITY, !m_UseGravity);
    SetDamping(m_Damping);
    if (m_KitCloth != nullptr)
        m_KitCloth->setInertiaScale(m_WorldAccelerationScale);
    SetFriction(m_Friction);
    SetCollisionMassScale(m_CollisionMassScale);
    if (m_KitCloth != nullptr)
        m_KitCloth->setClothFlag(PhysicsKitClothFlag::eSWEPT_CONTACT, m_UseContinuousCollision);
    SetUseVirtualParticles(m_UseVirtualParticles);
    SetSolverFrequency(m_SolverFrequency);
    SetSleepThreshold(m_SleepThreshold);
}

// Works on whatever m_RestPositions holds: the mesh's shape during InitCloth, the simulated shape
// afterwards. m_Normals must already have one entry per particle.
void Cloth::ComputeNormals()
{
    std::fill(m_Normals.begin(), m_Normals.end(), Vector3f(0.0f, 0.0f, 0.0f));
    for (size_t t = 0; t + 2 < m_Triangles.size(); t += 3)
    {
        const Vector3f& p0 = m_RestPositions[m_Triangles[t]];
        // The cross product is left at its own length, twice the triangle's area, so larger faces
        // weigh more: a face of area 2 adds a vector of length 4.
        const Vector3f face = Cross(m_RestPositions[m_Triangles[t + 1]] - p0, m_RestPositions[m_Triangles[t + 2]] - p0);
        for (int c = 0; c < 3; ++c)
            m_Normals[m_Triangles[t + size_t(c)]] += face;
    }
    for (Vector3f& normal : m_Normals)
    {
        const float length = Magnitude(normal);
        // A particle without triangles, or whose faces cancel out, gets a zero normal instead of a
        // division by almost nothing.
        normal = length > 1e-5f ? normal / length : Vector3f(0.0f, 0.0f, 0.0f);
    }
}

// Needs a kit cloth. Turns the kit's corners into centre and half size: from -1 to 3 on an axis
// gives centre 1 and extent 2.
void Cloth::TakeBounds()
{
    const PhysicsKitBounds3 bounds = m_KitCloth->getWorldBounds(1.0f);
    m_BoundsCenter =
        Vector3f((bounds.minimum.x + bounds.maximum.x) * 0.5f, (bounds.minimum.y + bounds.maximum.y) * 0.5f,
                 (bounds.minimum.z + bounds.maximum.z) * 0.5f);
    m_BoundsExtent =
        Vector3f((bounds.maximum.x - bounds.minimum.x) * 0.5f, (bounds.maximum.y - bounds.minimum.y) * 0.5f,
                 (bounds.maximum.z - bounds.minimum.z) * 0.5f);
}

// Returns the bounds taken last, so it works without a kit cloth but can be as old as the last
// TakeBounds.
AABB Cloth::GetClothWorldBounds() const
{
    AABB bounds;
    bounds.m_Center = m_BoundsCenter;
    bounds.m_Extent = m_BoundsExtent;
    return bounds;
}

// Builds everything from the renderer's current mesh. It may be called again at any time, since it
// begins by releasing the old cloth. A return before the kit cloth is created leaves m_KitCloth
// null, which the other methods treat as no simulation.
void Cloth::InitCloth()
{
    ReleaseCloth();
    SkinnedMeshRenderer* renderer = GetRenderer();
    if (renderer == nullptr)
    {
        ErrorStringObject("Cannot initialize Cloth: Missing SkinnedMeshRenderer component", GetInstanceID());
        return;
    }
    // Comes after ReleaseCloth, which has just detached this cloth from the renderer.
    renderer->SetCloth(this);
    Mesh* mesh = renderer->GetMesh();
    if (mesh == nullptr)
        return;
    Transform* root = GetRootTransform();
    // Makes the next LateUpdate measure movement from here, not from where an earlier cloth stood.
    m_PreviousRootPosition = root->GetPosition();
    // Coefficients belong to one mesh's particles. They are dropped when a different mesh replaces
    // one that still exists; after a load m_CachedMesh is 0, so the loaded coefficients stay.
    if (m_CachedMesh != 0 && m_CachedMesh != mesh->GetInstanceID() && Object::IDToPointer(m_CachedMesh) != nullptr)
        m_Coefficients.clear();
    m_CachedMesh = mesh->GetInstanceID();
    // A failure below is not retried every frame: only a mesh change tries again.
    m_SourceVertexCount = mesh->GetVertexCount();

    dynamic_array<Vector3f> vertices;
    dynamic_array<uint16_t> indices;
    dynamic_array<uint16_t> remap;
    // The welded arrays are checked against the mesh here, once: every later
    // frame indexes them without checks.
    bool extracted = ExtractCollisionMeshData(*mesh, vertices, indices, remap) && !vertices.empty() &&
                     vertices.size() <= 65535 && remap.size() == mesh->GetVertexCount() && indices.size() % 3 == 0;
    for (size_t i = 0; extracted && i < remap.size(); ++i)
        extracted = remap[i] < vertices.size();
    for (size_t i = 0; extracted && i < indices.size(); ++i)
        extracted = indices[i] < vertices.size();
    if (!extracted)
    {
        ErrorStringObject("Cannot initialize Cloth: Unable to extract collision mesh", GetInstanceID());
        return;
    }
    m_RestPositions.assign(vertices.begin(), vertices.end());
    m_Triangles.assign(indices.begin(), indices.end());
    m_Remap.assign(remap.begin(), remap.end());
    // Removes triangles that welding has collapsed. The last triangle is copied over the bad one
    // and the array shrinks, and t stays put because the moved triangle is still unchecked. With
    // three triangles and the first one bad, the one at index 6 moves to 0 and the size drops from
    // 9 to 6.
    for (size_t t = 0; t < m_Triangles.size();)
    {
        const uint16_t a = m_Triangles[t], b = m_Triangles[t + 1], c = m_Triangles[t + 2];
        if (a == b || b == c || a == c)
        {
            std::copy(m_Triangles.end() - 3, m_Triangles.end(), m_Triangles.begin() + std::ptrdiff_t(t));
            m_Triangles.resize(m_Triangles.size() - 3);
            continue;
        }
        t += 3;
    }
    const uint32_t particleCount = uint32_t(m_RestPositions.size());
    // Sized first, because ComputeNormals fills existing entries and adds none.
    m_Normals.assign(particleCount, Vector3f(0.0f, 0.0f, 0.0f));
    ComputeNormals();

    PhysicsKitClothScene* scene = GetOrCreateClothScene();
    PhysicsKitPhysics* physics = GetPxPhysics();
    if (scene == nullptr || physics == nullptr)
        return;
    const Quaternionf rootRotation = root->GetRotation();
    const PhysicsKitVec3 sceneGravity = scene->getGravity();
    // Particles live in the root's space, so the world gravity is turned into it before the fabric
    // is cooked. With the root turned half a circle about x, a downward pull becomes (0, +g, 0).
    const Vector3f gravity =
        RotateVector(Conjugate(rootRotation), Vector3f(sceneGravity.x, sceneGravity.y, sceneGravity.z));

    // Keeps the coefficients already there, fills missing ones as unconstrained and cuts off extra
    // ones.
    m_Coefficients.resize(particleCount, ClothConstrainCoefficients{kUnconstrained, kUnconstrained});
    const Matrix3x3f scale = root->GetWorldScale();
    std::vector<PhysicsKitClothParticle> particles(particleCount);
    m_SomeParticlesFixed = false;
    bool anyFree = false;
    for (uint32_t i = 0; i < particleCount; ++i)
    {
        // The kit pose carries rotation and position but no scale, so the scale goes into the
        // particles themselves.
        m_RestPositions[i] = scale.MultiplyVector3(m_RestPositions[i]);
        // A maximum distance of 0 gives an inverse weight of 0, which the kit treats as a particle
        // it does not move by simulation.
        const bool free = m_Coefficients[i].maxDistance > 0.0f;
        particles[i] = {ToKit(m_RestPositions[i]), free ? 1.0f : 0.0f};
        anyFree = anyFree || free;
        m_SomeParticlesFixed = m_SomeParticlesFixed || !free;
    }
    // With nothing free to simulate, skinning alone gives the result. m_KitCloth stays null.
    if (!anyFree)
    {
        LogStringObject("All cloth particles are fixed so the Cloth component is not initialized", GetInstanceID());
        return;
    }
    PhysicsKitClothMeshDesc desc;
    // Points and inverse weights are read from the one particle array by stride. The array cannot
    // be empty here because an empty vertex list was refused above.
    desc.points = {particleCount, sizeof(PhysicsKitClothParticle), &particles[0].pos};
    desc.invMasses = {particleCount, sizeof(PhysicsKitClothParticle), &particles[0].invWeight};
    // The stride of 6 is three 16-bit indices, which the flag below announces.
    desc.triangles = {uint32_t(m_Triangles.size() / 3), 6, m_Triangles.data()};
    desc.flags = e16_BIT_INDICES;
    PhysicsKitClothFabric* fabric = PhysicsKitClothFabricCreate(*physics, desc, ToKit(gravity), true);
    PhysicsKitCloth* cloth =
        fabric != nullptr ? physics->createCloth(PhysicsKitIdentityTransform(), *fabric, particles.data(), 0) : nullptr;
    if (cloth == nullptr)
    {
        // A cloth refused after its fabric was cooked counts as a fabric failure.
        if (fabric != nullptr)
            fabric->release();
        ErrorStringObject("Cannot initialize Cloth: Could not create PhysicsKit cloth fabric", GetInstanceID());
        return;
    }
    m_KitCloth = cloth;
    m_ParticleCount = particleCount;
    m_SourceVertexCount = uint32_t(m_Remap.size());
    // Needs m_KitCloth to be set, or it returns at once.
    SetupCollisionShapes();
    cloth->userData = this;
    scene->addActor(*cloth);
    m_ClothScene = scene;
    // No buffer is known for the new cloth until SetSkinnedMeshData hands one over, so nothing is
    // written back before that.
    m_OutputPositions = m_OutputNormals = nullptr;
    m_OutputStride = 0;
    TakeBounds();
    // Last, because the setters need the kit cloth, the triangle list and m_SomeParticlesFixed.
    ApplySettings();
}

// Can be repeated, and does not need a renderer or a game object. The coefficients and the cached
// mesh id stay for a later InitCloth, while the vertex count of 0 makes the next skinned data of a
// mesh with vertices build a new cloth.
void Cloth::ReleaseCloth()
{
    ReleaseKitCloth();
    m_ClothScene = nullptr;
    m_OutputPositions = m_OutputNormals = nullptr;
    SetRendererCloth(nullptr);
    m_ParticleCount = 0;
    m_SourceVertexCount = 0;
}

// Counts requests, so each true has to be matched by a false. The count is kept even without a kit
// cloth. m_PutToSleepByComponent records that the sleep was started here, so that a cloth which
// came to rest by itself is not woken when the count returns to zero.
void Cloth::RequestSleep(bool sleep)
{
    m_SleepRequests += sleep ? 1 : -1;
    if (m_KitCloth == nullptr)
        return;
    if (m_SleepRequests != 0 && !m_KitCloth->isSleeping())
    {
        m_KitCloth->putToSleep();
        m_PutToSleepByComponent = true;
    }
    else if ((m_SleepRequests == 0 || m_KitCloth->isSleeping()) && m_PutToSleepByComponent)
    {
        m_KitCloth->wakeUp();
        m_PutToSleepByComponent = false;
    }
}

void Cloth::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // Runs before any cloth is built, so InitCloth starts from corrected settings; a cloth that
    // already exists takes them over here.
    ApplySettings();
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        ReleaseCloth();
    else if (m_KitCloth != nullptr)
        m_WakePending = true;
    else
        InitCloth();
    // The count starts afresh after a load, and a disabled component makes the one request that a
    // later SetEnabled(true) takes back. This follows InitCloth so that a cloth just built is put
    // to sleep as well.
    m_SleepRequests = 0;
    if (!GetEnabled())
        RequestSleep(true);
}

void Cloth::Deactivate(int mode)
{
    Super::Deactivate(mode);
    ReleaseCloth();
}

// The early return keeps the sleep requests balanced: a real change adds or removes exactly one.
// Disabling keeps the kit cloth asleep instead of destroying it.
void Cloth::SetEnabled(bool enabled)
{
    if (enabled == GetEnabled())
        return;
    Super::SetEnabled(enabled);
    RequestSleep(!enabled);
    if (enabled)
    {
        // Starts again from the skinned pose: the particles are placed on it by the pending reset
        // and the simulation fades in over 0.1 seconds.
        m_BlendWeight = 0.0f;
        m_BlendTarget = 1.0f;
        m_BlendTime = 0.1f;
        m_ResetPending = true;
        SetRendererCloth(this);
        if (Transform* root = GetRootTransform())
            m_PreviousRootPosition = root->GetPosition();
    }
    else
    {
        // Without an output buffer UpdateSkinnedMeshFromSimulation does nothing, so the renderer
        // shows plain skinning.
        m_OutputPositions = m_OutputNormals = nullptr;
        SetRendererCloth(nullptr);
    }
}

void Cloth::AddToManager()
{
    GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, -1);
}

void Cloth::RemoveFromManager()
{
    GetLateBehaviourManager().RemoveBehaviour(m_LateUpdateNode);
}

// The buffers belong to the renderer; clearing the pointers stops a later write into memory it has
// given up.
void Cloth::OnSkinnedBuffersReleased()
{
    m_OutputPositions = m_OutputNormals = nullptr;
    m_OutputStride = 0;
}

// Fixes the order of the sphere list: first each distinct sphere collider, then two end spheres
// per capsule collider. Capsules refer to spheres by index, so UpdateCollisionSpheres has to fill
// the list in this same order.
void Cloth::SetupCollisionShapes()
{
    if (m_KitCloth == nullptr)
        return;
    m_UniqueSphereColliders.clear();
    std::vector<std::pair<uint32_t, uint32_t>> capsules;
    // Returns a sphere's index and adds it on first sight, so a collider used in several pairs
    // occupies one place.
    auto listed = [this](int id) -> uint32_t
    {
        auto it = std::find(m_UniqueSphereColliders.begin(), m_UniqueSphereColliders.end(), id);
        if (it != m_UniqueSphereColliders.end())
            return uint32_t(it - m_UniqueSphereColliders.begin());
        m_UniqueSphereColliders.push_back(id);
        return uint32_t(m_UniqueSphereColliders.size() - 1);
    };
    for (const SpherePair& pair : m_SphereColliders)
    {
        SphereCollider* first = pair.first;
        SphereCollider* second = pair.second;
        const uint32_t a = first != nullptr ? listed(first->GetInstanceID()) : ~0u;
        const uint32_t b = second != nullptr ? listed(second->GetInstanceID()) : ~0u;
        // Two different spheres form a capsule that may taper between their radii. A pair with one
        // sphere, or the same one twice, collides as a single sphere.
        if (first != nullptr && second != nullptr && first != second)
            capsules.push_back({a, b});
    }
    // Capsule ends come after the listed spheres: with two of those, the first capsule collider
    // uses 2 and 3 and the next uses 4 and 5.
    uint32_t next = uint32_t(m_UniqueSphereColliders.size());
    for (const PPtr<CapsuleCollider>& capsule : m_CapsuleColliders)
        if (static_cast<CapsuleCollider*>(capsule) != nullptr)
        {
            capsules.push_back({next, next + 1});
            next += 2;
        }
    UpdateCollisionSpheres();
    // Reads each Vector4f as centre and radius, so the two types must keep the same layout. The
    // spheres go in before the capsules that index them.
    m_KitCloth->setCollisionSpheres(reinterpret_cast<const PhysicsKitClothCollisionSphere*>(m_CollisionSpheres.data()),
                                    uint32_t(m_CollisionSpheres.size()));
    for (const auto& capsule : capsules)
        m_KitCloth->addCollisionCapsule(capsule.first, capsule.second);
}

// Recomputes the spheres from the colliders' current poses in the order SetupCollisionShapes laid
// down. The list stays empty when there is no root transform.
void Cloth::UpdateCollisionSpheres()
{
    m_CollisionSpheres.clear();
    Transform* root = GetRootTransform();
    if (root == nullptr)
        return;
    Vector3f rootPosition;
    Quaternionf rootRotation;
    root->GetPositionAndRotation(rootPosition, rootRotation);
    const Quaternionf toLocal = Conjugate(rootRotation);
    auto add = [&](const Vector3f& world, float radius)
    {
        // With an unrotated root at (1, 0, 0), a sphere at (3, 0, 0) lands at (2, 0, 0).
        const Vector3f local = RotateVector(toLocal, world - rootPosition);
        m_CollisionSpheres.push_back(Vector4f(local.x, local.y, local.z, radius));
    };
    for (int id : m_UniqueSphereColliders)
    {
        // The ids are resolved again on each call, because a collider may have been destroyed
        // since the list was made.
        Object* object = Object::IDToPointer(id);
        SphereCollider* sphere = object != nullptr && object->GetClassID() == ClassID(SphereCollider)
                                     ? static_cast<SphereCollider*>(object)
                                     : nullptr;
        if (sphere == nullptr)
            continue;
        Vector3f centre;
        Quaternionf rotation;
        sphere->GetShapeWorldPose(centre, rotation);
        add(centre, sphere->GetScaledRadius(Vector3f(1.0f, 1.0f, 1.0f)));
    }
    for (const PPtr<CapsuleCollider>& reference : m_CapsuleColliders)
    {
        CapsuleCollider* capsule = reference;
        if (capsule == nullptr)
            continue;
        Vector3f centre;
        Quaternionf rotation;
        capsule->GetShapeWorldPose(centre, rotation);
        const CapsuleCollider::Dimensions dimensions = capsule->GetScaledDimensions(Vector3f(1.0f, 1.0f, 1.0f));
        // The capsule shape lies along its own x axis, so its two end centres are half a height
        // away on either side.
        const Vector3f axis = RotateVector(rotation, Vector3f(dimensions.halfHeight, 0.0f, 0.0f));
        add(centre + axis, dimensions.radius);
        add(centre - axis, dimensions.radius);
    }
}

// Takes a frame's skinned vertices, which are in the root's space, before the simulation. It
// rebuilds the cloth if the mesh has changed, then sets the target pose, the constraints and the
// collision spheres, and keeps the buffer pointers for the write back.
void Cloth::SetSkinnedMeshData(const void* positions, const void* normals, const void* tangents, int stride)
{
    (void)tangents;
    SkinnedMeshRenderer* renderer = GetRenderer();
    Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
    if (mesh == nullptr)
        return;
    // InitCloth can fail, so m_KitCloth is tested after this and not before.
    if (mesh->GetInstanceID() != m_CachedMesh || mesh->GetVertexCount() != m_SourceVertexCount)
        InitCloth();
    if (m_KitCloth == nullptr || positions == nullptr || stride < int(sizeof(Vector3f)))
        return;
    Transform* root = GetRootTransform();
    Vector3f rootPosition;
    Quaternionf rootRotation;
    root->GetPositionAndRotation(rootPosition, rootRotation);
    const PhysicsKitTransform pose = ToKitPose(rootPosition, rootRotation);
    // Gives the kit the pose to reach in its next step, so the root's movement acts on the cloth
    // as inertia.
    m_KitCloth->setTargetPose(pose);

    const uint8_t* source = static_cast<const uint8_t*>(positions);
    const size_t n = m_ParticleCount;
    // On a reset, and on every call outside play, the particles are put straight onto the skinned
    // shape.
    if (m_ResetPending || !IsRuntimePlaying())
    {
        m_ResetPending = false;
        PhysicsKitClothParticleData* data = m_KitCloth->lockParticleData();
        m_Scratch.resize(n * sizeof(PhysicsKitClothParticle));
        PhysicsKitClothParticle* particles = reinterpret_cast<PhysicsKitClothParticle*>(m_Scratch.data());
        // The kit's particles are copied first to keep their inverse weights; only the positions
        // are replaced below.
        std::copy(data->particles, data->particles + n, particles);
        data->unlock();
        for (size_t v = 0; v < m_Remap.size(); ++v)
            particles[m_Remap[v]].pos = ToKit(LoadVector(source + v * size_t(stride)));
        // Passing the same array as current and previous particles leaves them without velocity.
        // Setting the global pose and clearing the interpolation likewise keep the jump from
        // becoming motion.
        m_KitCloth->setParticles(particles, particles);
        m_KitCloth->setGlobalPose(pose);
        m_KitCloth->clearInterpolation();
    }

    const Vector3f lossy = root->GetWorldScaleLossy();
    // The constraint spheres have one radius each, so an uneven scale is averaged: (2, 2, 5) gives
    // 3.
    const float s = (lossy.x + lossy.y + lossy.z) / 3.0f;
    // The reset above is finished with m_Scratch by now, so its memory is used again.
    m_Scratch.resize(n * sizeof(PhysicsKitClothParticleMotionConstraint));
    PhysicsKitClothParticleMotionConstraint* motion =
        reinterpret_cast<PhysicsKitClothParticleMotionConstraint*>(m_Scratch.data());
    bool anyFinite = false;
    for (size_t v = 0; v < m_Remap.size(); ++v)
    {
        const uint16_t p = m_Remap[v];
        const float maxDistance = m_Coefficients[p].maxDistance;
        // A distance of 0.5 at scale 3 gives a radius of 1.5; an unlimited one skips the
        // multiplication that would overflow.
        const float radius = maxDistance < kUnconstrained ? maxDistance * s : kUnconstrained;
        anyFinite = anyFinite || radius < kUnconstrained;
        motion[p] = {ToKit(LoadVector(source + v * size_t(stride))), radius};
    }
    // During a blend the constraints are sent even if none limits anything, because
    // UpdateSkinnedMeshFromSimulation reads the skinned positions back out of them. Otherwise
    // unlimited constraints are removed from the kit.
    if (anyFinite || m_BlendWeight != 1.0f)
        m_KitCloth->setMotionConstraints(motion);
    else if (m_KitCloth->getNbMotionConstraints() != 0)
        m_KitCloth->setMotionConstraints(nullptr);

    if (normals != nullptr)
    {
        const uint8_t* normalSource = static_cast<const uint8_t*>(normals);
        const float g = Magnitude(mesh->GetBounds().m_Extent);
        m_ScratchSeparation.resize(n * sizeof(PhysicsKitClothParticleSeparationConstraint));
        PhysicsKitClothParticleSeparationConstraint* separation =
            reinterpret_cast<PhysicsKitClothParticleSeparationConstraint*>(m_ScratchSeparation.data());
        bool anySeparated = false;
        for (size_t v = 0; v < m_Remap.size(); ++v)
        {
            const uint16_t p = m_Remap[v];
            // The sphere's radius follows the allowed distance but is capped by the size of the
            // mesh, so an unlimited distance still gives a finite sphere.
            const float c = std::min(g, 2.0f * m_Coefficients[p].maxDistance);
            const float d = m_Coefficients[p].collisionSphereDistance + c;
            // The sphere sits behind the vertex, against its normal. With maxDistance 0.5,
            // collisionSphereDistance 0.1 and scale 1, the radius is 1 and the centre 1.1 behind,
            // so the particle can sink 0.1 inwards before it meets the surface.
            const Vector3f centre =
                LoadVector(source + v * size_t(stride)) - LoadVector(normalSource + v * size_t(stride)) * d;
            separation[p] = {ToKit(centre), d < kUnconstrained ? c * s : c};
            // An unlimited collisionSphereDistance is so large that adding c does not change it,
            // and such a particle counts as not separated.
            anySeparated = anySeparated || d < kUnconstrained;
        }
        if (anySeparated)
            m_KitCloth->setSeparationConstraints(separation);
        else if (m_KitCloth->getNbSeparationConstraints() != 0)
            m_KitCloth->setSeparationConstraints(nullptr);
    }

    // The input buffers are also the output: the simulated vertices later replace the skinned ones
    // in place.
    m_OutputPositions = static_cast<uint8_t*>(const_cast<void*>(positions));
    m_OutputNormals = static_cast<uint8_t*>(const_cast<void*>(normals));
    m_OutputStride = stride;

    UpdateCollisionSpheres();
    if (!m_CollisionSpheres.empty())
        m_KitCloth->setCollisionSpheres(
            reinterpret_cast<const PhysicsKitClothCollisionSphere*>(m_CollisionSpheres.data()),
            uint32_t(m_CollisionSpheres.size()));
}

// Runs after the simulation and needs a preceding SetSkinnedMeshData for its buffers. Positions
// are gathered per particle and then spread over the mesh's vertices.
void Cloth::UpdateSkinnedMeshFromSimulation()
{
    // Written only while the renderer's buffers are known to be alive.
    if (m_OutputPositions == nullptr || m_KitCloth == nullptr)
        return;
    PhysicsKitClothParticleData* data = m_KitCloth->lockParticleData();
    const size_t n = m_ParticleCount;
    const PhysicsKitClothParticleMotionConstraint* skinned = nullptr;
    // The skinned shape for the blend comes from the motion constraint centres, since the skinned
    // buffer is about to be overwritten.
    if (m_BlendWeight != 1.0f && m_KitCloth->getNbMotionConstraints() != 0)
    {
        m_Scratch.resize(n * sizeof(PhysicsKitClothParticleMotionConstraint));
        m_KitCloth->getMotionConstraints(reinterpret_cast<PhysicsKitClothParticleMotionConstraint*>(m_Scratch.data()));
        skinned = reinterpret_cast<const PhysicsKitClothParticleMotionConstraint*>(m_Scratch.data());
    }
    const float w = m_BlendWeight;
    for (size_t p = 0; p < n; ++p)
    {
        const PhysicsKitVec3 simulated = data->particles[p].pos;
        Vector3f position(simulated.x, simulated.y, simulated.z);
        // At weight 0.25 the vertex is a quarter simulated and three quarters skinned.
        if (skinned != nullptr)
            position = position * w + Vector3f(skinned[p].pos.x, skinned[p].pos.y, skinned[p].pos.z) * (1.0f - w);
        // From here on m_RestPositions holds the current shape, which ComputeNormals reads;
        // InitCloth takes the mesh's own shape afresh when it needs it.
        m_RestPositions[p] = position;
    }
    // Vertices welded into one particle receive the same position, so seams stay closed.
    for (size_t v = 0; v < m_Remap.size(); ++v)
        std::memcpy(m_OutputPositions + v * size_t(m_OutputStride), &m_RestPositions[m_Remap[v]], sizeof(Vector3f));
    if (m_OutputNormals != nullptr)
    {
        ComputeNormals();
        for (size_t v = 0; v < m_Remap.size(); ++v)
            std::memcpy(m_OutputNormals + v * size_t(m_OutputStride), &m_Normals[m_Remap[v]], sizeof(Vector3f));
    }
    data->unlock();
    TakeBounds();
}

void Cloth::LateUpdate()
{
    TimeManager& time = GetTimeManager();
    if (m_KitCloth != nullptr)
    {
        ClothRandom& random = GetClothRandom();
        // Drawn into named values so that x, y and z take the sequence in a fixed order; the order
        // in which function arguments are evaluated is not defined.
        const float rx = random.NextUnit(), ry = random.NextUnit(), rz = random.NextUnit();
        // 1 - 2r maps [0, 1) to (-1, 1], so a random acceleration of 2 with r = 0.25 adds 1.
        Vector3f acceleration = m_ExternalAcceleration + Vector3f(m_RandomAcceleration.x * (1.0f - 2.0f * rx),
                                                                  m_RandomAcceleration.y * (1.0f - 2.0f * ry),
                                                                  m_RandomAcceleration.z * (1.0f - 2.0f * rz));
        Transform* root = GetRootTransform();
        const Vector3f current = root != nullptr ? root->GetPosition() : m_PreviousRootPosition;
        if (m_SomeParticlesFixed)
        {
            // Air drag from the root's movement, pointing against it and growing with the square
            // of the speed. A move of 0.1 in 0.02 seconds gives v = -5, and with a scale of 0.5 an
            // acceleration of -12.5. A cloth with no fixed particle gets none.
            const Vector3f v = (m_PreviousRootPosition - current) * time.GetInvDeltaTime();
            acceleration += v * Magnitude(v) * m_WorldVelocityScale;
        }
        m_PreviousRootPosition = current;
        m_KitCloth->setExternalAcceleration(ToKit(acceleration));
    }
    if (m_BlendWeight != m_BlendTarget)
    {
        // A frame of 0.02 seconds with a blend time of 0.1 moves the weight by 0.2; a blend time
        // of zero finishes at once. The min and max end exactly on the target, which the tests
        // against 1.0f elsewhere depend on.
        const float change = m_BlendTime > 0.0f ? time.GetDeltaTime() / m_BlendTime : 1.0f;
        m_BlendWeight = m_BlendWeight < m_BlendTarget ? std::min(m_BlendTarget, m_BlendWeight + change)
                                                      : std::max(m_BlendTarget, m_BlendWeight - change);
    }
    // Carries out the wake that OnAfterLoad asked for, unless the component itself holds the cloth
    // asleep. The request is dropped either way.
    if (m_WakePending && !m_PutToSleepByComponent && m_KitCloth != nullptr)
        m_KitCloth->wakeUp();
    m_WakePending = false;
}
}  // namespace Vantu

VANTU_IMPLEMENT_OBJECT_CLASS(Vantu::Cloth, "Cloth")
