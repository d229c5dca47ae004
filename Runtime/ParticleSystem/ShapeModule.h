#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/BaseClasses/ObjectUserList.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Managers/Rand.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"

class Matrix4x4f;
class Mesh;
class ParticleArrays;
class ParticleSystem;
struct MinMaxAABB;
struct ParticleSystemRunState;

enum ShapeType
{
    kShapeSphere = 0,
    kShapeSphereShell = 1,
    kShapeHemisphere = 2,
    kShapeHemisphereShell = 3,
    kShapeCone = 4,
    kShapeBox = 5,
    kShapeMesh = 6,
    kShapeConeShell = 7,
    kShapeConeVolume = 8,
    kShapeConeVolumeShell = 9,
    kShapeCircle = 10,
    kShapeCircleEdge = 11,
    kShapeSingleSidedEdge = 12,
};

enum ShapeMeshPlacement
{
    kPlaceOnVertex = 0,
    kPlaceOnEdge = 1,
    kPlaceOnTriangle = 2,
};

struct MeshVertexRecord
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
};

struct MeshTriangleRecord
{
    float area;
    uint16_t indices[3];
};

// Where new particles start and which way they fly: a point in or on one of
// thirteen shapes. The mesh cache is built on the main thread only; the
// update reads it.
class ShapeModule : public ParticleSystemModule
{
public:
    VANTU_PARTICLE_MODULE_TYPE(ShapeModule)
    // The owner receives the emitter mesh's messages.
    explicit ShapeModule(ParticleSystem* owner);
    ~ShapeModule() override;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void CheckConsistency();

    void AwakeFromLoad(ParticleSystem* system, const ParticleSystemMainSettings& settings);
    void ResetSeed(const ParticleSystemMainSettings& settings);
    void BuildMeshCache();
    void ClearMesh() { m_ResolvedMesh = nullptr; }
    void DetachFromMesh() { m_MeshUser.Clear(); }

    // Places particles [first, count): the matrix is the identity in local
    // space and the emitter's position and rotation in world space.
    void Emit(const Matrix4x4f& emission, ParticleArrays& particles, size_t first, const ParticleSystemRunState& state);
    void GetBounds(MinMaxAABB& bounds, const Vector3f& scale, float minTravel, float maxTravel) const;

    size_t GetCachedVertexCount() const { return m_Vertices.size(); }
    size_t GetCachedTriangleCount() const { return m_Triangles.size(); }
    const Rand& GetRandom() const { return m_Random; }

    int32_t type;
    float radius;
    float angle;
    float length;
    float boxX;
    float boxY;
    float boxZ;
    float arc;
    int32_t placementMode;
    PPtr<Mesh> m_Mesh;
    bool randomDirection;

private:
    float NextFloat() { return RandomOutputToFloat(m_Random.Get()); }
    // The order is the generator's own: t = 0 gives the maximum.
    float Range(float minimum, float maximum)
    {
        const float t = NextFloat();
        return t * minimum + (1.0f - t) * maximum;
    }
    void SampleMeshSurface(Vector3f& position, Vector3f& normal, ColorRGBA32& color);
    void Place(const Matrix4x4f& emission, ParticleArrays& particles, size_t i, Vector3f position, Vector3f direction,
               bool random, const Vector3f& scale);

    Mesh* m_ResolvedMesh;
    dynamic_array<MeshVertexRecord> m_Vertices;
    dynamic_array<MeshTriangleRecord> m_Triangles;
    float m_TotalArea;
    ObjectUserNode m_MeshUser;
    ParticleSystem* m_System;
    Rand m_Random;
};
