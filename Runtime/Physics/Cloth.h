/*
 * Declares a cloth component that is driven from two sides: the behaviour callbacks handle
 * lifetime and the late update, while a renderer can reach it through ISkinnedMeshCloth. Settings,
 * particle data, kit pointers and output pointers all live in the one object, so both sides work
 * on shared state. Vertex data comes in through SetSkinnedMeshData, and
 * UpdateSkinnedMeshFromSimulation is the call for the way back. Public accessors mostly return the
 * stored state directly, by value or by reference, without checking or refreshing it first.
 */
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/BaseBehaviourManager.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Renderers/SkinnedMeshClothHook.h"

class CapsuleCollider;
class Mesh;
// Forward declarations are enough here because the header handles the kit types only through
// pointers. Code that calls into them or deletes them needs their full definitions.
class PhysicsKitCloth;
class PhysicsKitClothScene;
class SkinnedMeshRenderer;
class SphereCollider;
class Transform;

// How far one cloth particle may leave its skinned place, and how far the
// collision sphere behind it sits; the largest float leaves it free.
struct ClothConstrainCoefficients
{
    // The free marker is the largest finite float, so test for it before doing arithmetic:
    // doubling it already overflows to infinity, which no longer compares equal to the marker.
    float maxDistance;
    float collisionSphereDistance;

    static const char* GetTypeString() { return "ClothConstrainCoefficients"; }
    // Two 4-byte floats, 2 * 4 = 8. A field added to Transfer changes this sum, so the two have to
    // be kept in step.
    static constexpr uint64_t kMinStoredBytes = 8;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The calls run in this order for every transfer function, so swapping them changes the
        // sequence in which the values are visited.
        transfer.Transfer(maxDistance, "maxDistance");
        transfer.Transfer(collisionSphereDistance, "collisionSphereDistance");
    }
};

namespace Vantu
{
// Turns the mesh of the skinned mesh renderer on its game object into a
// simulated cloth: the renderer's skinned vertices are the animated target,
// the kit's cloth scene simulates it, and the result goes back into the
// renderer's skinned vertices before they are drawn.
class Cloth : public Behaviour, public ISkinnedMeshCloth
{
    VANTU_DECLARE_OBJECT_CLASS(Cloth, Behaviour, Cloth)

public:
    typedef std::pair<PPtr<SphereCollider>, PPtr<SphereCollider>> SpherePair;

    Cloth(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Cloth() override;

    void Reset() override;
    void CleanupBeforeDestroy() override;
    void OnAfterLoad(int mode) override;
    void Deactivate(int mode) override;
    void SetEnabled(bool enabled) override;
    void LateUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void SetStretchingStiffness(float value);
    float GetStretchingStiffness() const { return m_StretchingStiffness; }
    void SetBendingStiffness(float value);
    float GetBendingStiffness() const { return m_BendingStiffness; }
    void SetUseTethers(bool value);
    bool GetUseTethers() const { return m_UseTethers; }
    void SetUseGravity(bool value);
    bool GetUseGravity() const { return m_UseGravity; }
    void SetDamping(float value);
    float GetDamping() const { return m_Damping; }
    void SetFriction(float value);
    float GetFriction() const { return m_Friction; }
    void SetCollisionMassScale(float value);
    float GetCollisionMassScale() const { return m_CollisionMassScale; }
    void SetUseVirtualParticles(bool value);
    bool GetUseVirtualParticles() const { return m_UseVirtualParticles; }
    // The parameter is unsigned, so a negative argument converts silently: -1 arrives as
    // 4294967295, not as a value below zero.
    void SetSolverFrequency(unsigned int value);
    unsigned int GetSolverFrequency() const { return m_SolverFrequency; }
    void SetSleepThreshold(float value);
    float GetSleepThreshold() const { return m_SleepThreshold; }
    void SetUseContinuousCollision(bool value);
    bool GetUseContinuousCollision() const { return m_UseContinuousCollision; }
    void SetWorldAccelerationScale(float value);
    float GetWorldAccelerationScale() const { return m_WorldAccelerationScale; }
    // Stores the value and nothing more, as do the two acceleration setters below: no range check
    // and no call to ApplySettings. Code that depends on the value has to read the field
    // afterwards.
    void SetWorldVelocityScale(float value) { m_WorldVelocityScale = value; }
    float GetWorldVelocityScale() const { return m_WorldVelocityScale; }
    void SetExternalAcceleration(const Vector3f& value) { m_ExternalAcceleration = value; }
    const Vector3f& GetExternalAcceleration() const { return m_ExternalAcceleration; }
    void SetRandomAcceleration(const Vector3f& value) { m_RandomAcceleration = value; }
    const Vector3f& GetRandomAcceleration() const { return m_RandomAcceleration; }

    // These three getters return the live vectors for writing. An edit made through them passes no
    // setter, so the component gets no notice of it, and growing a vector invalidates element
    // pointers and iterators taken earlier.
    std::vector<ClothConstrainCoefficients>& GetCoefficients() { return m_Coefficients; }
    std::vector<PPtr<CapsuleCollider>>& GetCapsuleColliders() { return m_CapsuleColliders; }
    std::vector<SpherePair>& GetSphereColliders() { return m_SphereColliders; }

    void ApplySettings();
    void InitCloth();
    void ReleaseCloth();
    void RequestSleep(bool sleep);
    void SetupCollisionShapes();
    void UpdateCollisionSpheres();

    // The renderer's side (ISkinnedMeshCloth).
    void SetSkinnedMeshData(const void* positions, const void* normals, const void* tangents, int stride) override;
    void UpdateSkinnedMeshFromSimulation() override;
    void OnSkinnedBuffersReleased() override;
    Vantu::Cloth& GetClothComponent() override { return *this; }
    AABB GetClothWorldBounds() const override;

    // Returned without a null check, and the caller gains no ownership. Test it before use.
    PhysicsKitCloth* GetKitCloth() const { return m_KitCloth; }
    uint32_t GetParticleCount() const { return m_ParticleCount; }
    float GetBlendWeight() const { return m_BlendWeight; }
    // Looks at the position pointer alone, so a true result says nothing about m_OutputNormals.
    bool HasOutputTarget() const { return m_OutputPositions != nullptr; }
    // A reference to the member and not a copy, so later changes to the normals show through it.
    const std::vector<Vector3f>& GetParticleNormals() const { return m_Normals; }
    const Vector3f& GetLocalBoundsCenter() const { return m_BoundsCenter; }
    const Vector3f& GetLocalBoundsExtent() const { return m_BoundsExtent; }
    const std::vector<Vector4f>& GetCollisionSpheres() const { return m_CollisionSpheres; }

private:
    SkinnedMeshRenderer* GetRenderer() const;
    Transform* GetRootTransform() const;
    void ComputeNormals();
    void ReleaseKitCloth();
    void TakeBounds();
    void SetRendererCloth(ISkinnedMeshCloth* cloth);

    float m_StretchingStiffness;
    float m_BendingStiffness;
    bool m_UseTethers;
    bool m_UseGravity;
    float m_Damping;
    Vector3f m_ExternalAcceleration;
    Vector3f m_RandomAcceleration;
    float m_WorldVelocityScale;
    float m_WorldAccelerationScale;
    float m_Friction;
    float m_CollisionMassScale;
    bool m_UseContinuousCollision;
    bool m_UseVirtualParticles;
    unsigned int m_SolverFrequency;
    float m_SleepThreshold;
    std::vector<ClothConstrainCoefficients> m_Coefficients;
    std::vector<PPtr<CapsuleCollider>> m_CapsuleColliders;
    std::vector<SpherePair> m_SphereColliders;

    Vector3f m_BoundsCenter;
    Vector3f m_BoundsExtent;
    std::vector<int> m_UniqueSphereColliders;
    std::vector<Vector4f> m_CollisionSpheres;
    PhysicsKitCloth* m_KitCloth;
    PhysicsKitClothScene* m_ClothScene;
    int m_CachedMesh;
    uint32_t m_ParticleCount;
    uint32_t m_SourceVertexCount;
    // Entries are 16 bits wide, as in m_Triangles, so the highest index either can hold is 65535;
    // storing 65536 would wrap to 0. The vertex and particle counts are 32-bit and do not enforce
    // that limit themselves.
    std::vector<uint16_t> m_Remap;
    std::vector<uint16_t> m_Triangles;
    std::vector<Vector3f> m_RestPositions;
    std::vector<Vector3f> m_Normals;
    // Byte pointers, so offsets added to them count bytes and not vectors: with a stride of 40,
    // element 3 starts 120 bytes in.
    uint8_t* m_OutputPositions;
    uint8_t* m_OutputNormals;
    int m_OutputStride;
    float m_BlendWeight;
    float m_BlendTarget;
    float m_BlendTime;
    // A signed integer, so it can tell several requests from one, and a step below zero gives -1
    // instead of wrapping. The pending flags below are plain bools, where setting one twice is the
    // same as setting it once.
    int32_t m_SleepRequests;
    bool m_PutToSleepByComponent;
    bool m_WakePending;
    bool m_ResetPending;
    bool m_SomeParticlesFixed;
    Vector3f m_PreviousRootPosition;
    // Held by value, so its address is valid only while the component lives; a list still linked
    // to it after destruction would point into freed memory.
    BehaviourListNode m_LateUpdateNode;
    // Per-frame scratch kept between frames so that a frame allocates nothing.
    std::vector<uint8_t> m_Scratch;
    // A vector keeps its capacity when cleared or resized smaller, which is what makes the reuse
    // work; replacing it with a fresh vector would bring the allocation back.
    std::vector<uint8_t> m_ScratchSeparation;
};
}  // namespace Vantu
