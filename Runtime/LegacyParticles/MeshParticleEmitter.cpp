/*
 * Spawns particles on a mesh's vertices or triangles and pushes them along the surface normal.
 * SetupParticles gathers the mesh data and matrices into a Placement, decides once whether the
 * mesh can be used, then picks a spot for each new particle. Whichever way the spot is picked, the
 * work ends in SetupFromNormal, which sets position and velocity. The checks made before the loop
 * are what the helpers rely on to avoid dividing by zero or looping forever. All emitters of this
 * class draw from one shared random stream.
 */
#include "Runtime/LegacyParticles/MeshParticleEmitter.h"

#include <cmath>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/MeshFilter.h"
#include "Runtime/Modules/GlobalCallbacks.h"
#include "Runtime/Serialize/ObjectPointerTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// Lets mesh filters reach m_Mesh through an interface, without knowing this class. The casts are
// unchecked, so the component passed in must be a MeshParticleEmitter.
class MeshEmitterFilterUser final : public IMeshFilterEmitter
{
public:
    int32_t GetMesh(Vantu::Component& user) override { return static_cast<MeshParticleEmitter&>(user).m_Mesh; }
    void SetMesh(Vantu::Component& user, int32_t meshInstanceID) override
    {
        static_cast<MeshParticleEmitter&>(user).m_Mesh = meshInstanceID;
    }
};
MeshEmitterFilterUser g_MeshEmitterFilterUser;

// Starts from the same seed that ReseedMeshRandom restores after a single level load.
constinit Rand s_MeshRandom(4);

void ReseedMeshRandom()
{
    s_MeshRandom.SetSeed(4);
}

// Tests the strip triangle whose last index is at k, so k must be at least 2. Strips repeat an
// index to join separate pieces, and such triangles have no area.
bool IsDegenerate(const uint16_t* indices, size_t k)
{
    const uint16_t a = indices[k - 2], b = indices[k - 1], c = indices[k];
    return a == b || b == c || a == c;
}

// False for fewer than three indices too, since the loop then never starts.
bool HasTriangle(const uint16_t* indices, size_t count)
{
    for (size_t k = 2; k < count; k++)
        if (!IsDegenerate(indices, k))
            return true;
    return false;
}
}  // namespace

// What every particle of one setup shares: the mesh's data and the matrices.
struct MeshParticleEmitter::Placement
{
    // Velocity and rotation are borrowed from the arguments of SetupParticles, so a Placement must
    // not outlive that call.
    Placement(Rand& r, const Vector3f& v, const Matrix3x3f& m) : random(r), velocity(v), rotation(m) {}
    Rand& random;
    const Vector3f& velocity;
    const Matrix3x3f& rotation;
    Matrix3x3f scale;
    Matrix3x3f normalMatrix;
    StrideIterator<Vector3f> positions;
    StrideIterator<Vector3f> normals;
    const uint16_t* indices = nullptr;
    uint32_t vertexCount = 0;
    float dt = 0.0f;
};

MeshParticleEmitter::MeshParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void MeshParticleEmitter::Reset()
{
    Super::Reset();
    m_InterpolateTriangles = false;
    m_Systematic = false;
    m_MinNormalVelocity = 0.0f;
    m_MaxNormalVelocity = 0.0f;
}

template <class TransferFunction>
void MeshParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_InterpolateTriangles, "m_InterpolateTriangles");
    transfer.Transfer(m_Systematic, "m_Systematic");
    // The two bools before this need padding so that the floats after them start aligned.
    transfer.Align();
    transfer.Transfer(m_MinNormalVelocity, "m_MinNormalVelocity");
    transfer.Transfer(m_MaxNormalVelocity, "m_MaxNormalVelocity");
    // The member is a bare instance id; it is wrapped in a PPtr to be stored as an object
    // reference, and the id is taken back afterwards for the reading case.
    PPtr<Mesh> mesh(m_Mesh);
    transfer.Transfer(mesh, "m_Mesh");
    m_Mesh = mesh.GetInstanceID();
    if constexpr (ObjectPointerTransferDetail::kIsReading<TransferFunction>)
    {
        KeepFiniteStoredValue(m_MinNormalVelocity);
        KeepFiniteStoredValue(m_MaxNormalVelocity);
    }
}

Rand& MeshParticleEmitter::GetSetupRandom()
{
    return s_MeshRandom;
}

void MeshParticleEmitter::InitializeClass()
{
    SetModuleInterface<IMeshFilterEmitter>(&g_MeshEmitterFilterUser);
    RegisterGlobalCallback(kAfterSingleLevelLoadCallbacks, &ReseedMeshRandom);
}

void MeshParticleEmitter::CleanupClass()
{
    // Undoes InitializeClass in reverse order.
    UnregisterGlobalCallback(kAfterSingleLevelLoadCallbacks, &ReseedMeshRandom);
    ClearModuleInterface<IMeshFilterEmitter>(&g_MeshEmitterFilterUser);
}

void MeshParticleEmitter::SetupParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation,
                                         size_t first)
{
    Placement placement{s_MeshRandom, velocity, rotation};
    placement.dt = GetSetupDelta();
    // The scale stays at identity when there is no game object or transform to take it from.
    placement.scale.SetIdentity();
    if (const Transform* transform = GetGameObject() != nullptr ? GetGameObject()->GetTransform() : nullptr)
    {
        Matrix4x4f scale;
        transform->GetWorldScaleMatrix(scale);
        placement.scale.FromMatrix4x4(scale);
    }
    // Normals need the inverse transpose to stay at right angles to a surface that is scaled
    // unevenly. With a scale of (2, 1, 1) the normal (1, 1, 0) turns into (0.5, 1, 0) before it is
    // normalized.
    placement.normalMatrix = rotation;
    placement.normalMatrix.MultiplyInPlace(placement.scale);
    placement.normalMatrix.InvertTranspose();

    Mesh* mesh = PPtr<Mesh>(m_Mesh);
    int topology = kPrimitiveTriangles;
    size_t indexCount = 0;
    if (mesh != nullptr && mesh->GetSubMeshCount() > 0)
    {
        const SubMesh& subMesh = mesh->GetSubMesh(0);
        topology = subMesh.topology;
        placement.indices = mesh->GetSubMeshIndexData(0);
        // Never past the index bytes, whatever the sub-mesh claims.
        const size_t bytes = mesh->GetIndexBytes().size();
        // Indices take two bytes each. With 100 index bytes, a first byte of 40 and a claimed
        // count of 50, only 30 are used. The firstByte test comes first because the unsigned
        // subtraction would otherwise wrap to a huge count.
        indexCount = placement.indices != nullptr && subMesh.firstByte <= bytes
                         ? std::min<size_t>(subMesh.indexCount, (bytes - subMesh.firstByte) / 2)
                         : 0;
        placement.positions = mesh->GetChannelIteratorVector3f(kShaderChannelVertex);
        placement.normals = mesh->GetChannelIteratorVector3f(kShaderChannelNormal);
        placement.vertexCount = mesh->GetVertexCount();
    }
    // The vertex modes also need a non-empty index range here, although they never read the
    // indices. A non-zero vertexCount is what the modulo and the last-vertex clamp below depend
    // on.
    bool usable = indexCount != 0 && placement.positions.pointer != nullptr && placement.vertexCount != 0;
    // Systematic emission wins when both flags are set, so the triangle checks do not apply to it.
    const bool onTriangles = usable && !m_Systematic && m_InterpolateTriangles;
    // A list or strip without a single whole triangle gives nothing to pick
    // from: the emitter spawns as without a mesh.
    if (onTriangles && topology == kPrimitiveTriangles && indexCount < 3)
        usable = false;
    // One scan per call protects SetupOnStrip, which would otherwise search forever in a strip of
    // degenerate triangles or take a modulo by zero with two indices.
    if (onTriangles && topology == kPrimitiveTriangleStrip && !HasTriangle(placement.indices, indexCount))
        usable = false;

    LegacyEmitterState& state = GetState();
    const uint32_t vertexCount = placement.vertexCount;
    // Particles before first are already alive and are left alone.
    for (size_t i = first; i < particles.size(); i++)
    {
        Particle& particle = particles[i];
        if (!usable)
            SetupAtVertex(placement, particle, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
        else if (m_Systematic)
        {
            // The counter lives on between calls while the mesh may change: a counter of 40 with a
            // new mesh of 24 vertices restarts at 0.
            if (m_VertexCounter < 0 || uint32_t(m_VertexCounter) >= vertexCount)
                m_VertexCounter = 0;
            const uint32_t v = uint32_t(m_VertexCounter);
            const Vector3f normal = placement.normals.pointer != nullptr ? placement.normals[v] : Vector3f(0, 0, 0);
            SetupAtVertex(placement, particle, placement.positions[v], normal);
            m_VertexCounter = v + 1 >= vertexCount ? 0 : int(v + 1);
        }
        else if (m_InterpolateTriangles)
        {
            if (topology == kPrimitiveTriangles)
                SetupOnTriangle(placement, particle, indexCount / 3);
            else if (topology == kPrimitiveTriangleStrip)
                SetupOnStrip(placement, particle, indexCount);
            else
                continue;
        }
        else
        {
            const uint32_t v = placement.random.Get() % vertexCount;
            const Vector3f normal = placement.normals.pointer != nullptr ? placement.normals[v] : Vector3f(0, 0, 0);
            SetupAtVertex(placement, particle, placement.positions[v], normal);
        }
        state.GrowBounds(particle.position);
    }
}

void MeshParticleEmitter::SetupAtVertex(Placement& placement, Particle& particle, const Vector3f& position,
                                        const Vector3f& normal) const
{
    // SetupFromNormal does not set the energy, so each path into it calls InitEnergy beforehand.
    InitEnergy(placement.random, particle, placement.dt);
    SetupFromNormal(placement, particle, position, normal);
}

void MeshParticleEmitter::SetupFromNormal(Placement& placement, Particle& particle, const Vector3f& position,
                                          const Vector3f& normal) const
{
    Vector3f direction = placement.normalMatrix.MultiplyVector3(normal);
    // The inverse transpose changes lengths, so the direction is normalized again. A zero normal
    // stays zero and adds no speed, which is how meshes without normals and the fallback spawn
    // work.
    const float length = Magnitude(direction);
    direction = length > 0.0f ? direction * (1.0f / length) : Vector3f(0.0f, 0.0f, 0.0f);
    SetupMovement(placement.random, particle, placement.velocity, placement.dt);
    // The vertex is scaled first and rotated second, then added to the position already in the
    // particle, so SetupMovement has to come before this.
    particle.position += placement.rotation.MultiplyVector3(placement.scale.MultiplyVector3(position));
    // This assigns rather than adds, so the random velocity must follow it or be lost.
    particle.velocity =
        placement.velocity + direction * RandomRange(placement.random, m_MinNormalVelocity, m_MaxNormalVelocity);
    AddRandomVelocity(placement.random, particle, placement.rotation);
    SetupSpin(placement.random, particle);
    SetupEnd(placement.random, particle);
}

void MeshParticleEmitter::SetupOnTriangle(Placement& placement, Particle& particle, size_t triangleCount) const
{
    InitEnergy(placement.random, particle, placement.dt);
    // The caller guarantees at least one triangle. Ten indices make three triangles; picking the
    // last reads indices 6 to 8 and leaves the tenth unused.
    const size_t triangle = placement.random.Get() % triangleCount;
    SetupFromWeights(placement, particle, placement.indices + triangle * 3);
}

void MeshParticleEmitter::SetupOnStrip(Placement& placement, Particle& particle, size_t indexCount) const
{
    InitEnergy(placement.random, particle, placement.dt);
    const uint16_t* indices = placement.indices;
    // k is the last index of the chosen triangle. With six indices it falls between 2 and 5, and
    // the triangle covers k - 2 to k.
    size_t k = 2 + placement.random.Get() % (indexCount - 2);
    // The caller made sure the strip holds a whole triangle, so this ends.
    while (IsDegenerate(indices, k))
    {
        // After a degenerate pick a new k is drawn and moved forward to the next real triangle. If
        // it reaches the end without finding one, the outer loop draws again.
        k = 2 + placement.random.Get() % (indexCount - 2);
        while (k + 1 < indexCount && IsDegenerate(indices, k))
            k++;
    }
    SetupFromWeights(placement, particle, indices + (k - 2));
}

void MeshParticleEmitter::SetupFromWeights(Placement& placement, Particle& particle, const uint16_t* triangle) const
{
    float m = RandomUnit(placement.random);
    float o = RandomUnit(placement.random);
    // Folds the half of the unit square outside the triangle back in, keeping the spread even. For
    // example 0.7 and 0.6 become 0.3 and 0.4, which leaves 0.3 for the third weight.
    if (m + o > 1.0f)
    {
        m = 1.0f - m;
        o = 1.0f - o;
    }
    const float w = 1.0f - m - o;
    // Indices past the vertices are held to the last one.
    const uint32_t last = placement.vertexCount - 1;
    const uint32_t a = std::min<uint32_t>(triangle[0], last);
    const uint32_t b = std::min<uint32_t>(triangle[1], last);
    const uint32_t c = std::min<uint32_t>(triangle[2], last);
    const Vector3f position = placement.positions[a] * m + placement.positions[b] * o + placement.positions[c] * w;
    Vector3f normal(0.0f, 0.0f, 0.0f);
    // Corner normals are blended with the same weights as the position; SetupFromNormal brings the
    // result to unit length.
    if (placement.normals.pointer != nullptr)
        normal = placement.normals[a] * m + placement.normals[b] * o + placement.normals[c] * w;
    SetupFromNormal(placement, particle, position, normal);
}

// The body of Transfer is visible only here, so its instantiations have to be made in this file.
VANTU_INSTANTIATE_TRANSFER(MeshParticleEmitter)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(MeshParticleEmitter)

VANTU_IMPLEMENT_OBJECT_CLASS(MeshParticleEmitter, "MeshParticleEmitter")
