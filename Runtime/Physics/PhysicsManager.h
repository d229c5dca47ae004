#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/RaycastHit.h"
#include "Runtime/Managers/GlobalGameManager.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class Collider;
class PhysicMaterial;
class Rigidbody;
struct MessageIdentifier;
struct PhysicsCollision;
struct PhysicsContact;
struct RigidbodyInterpolationEntry;
template <class T>
struct PhysicsListLink;

// The four filter words of every collider shape: word0 the layer (bits 0-7)
// and the report pair flags asked for (bits 8-23); word1 the collider's
// instance id and word3 its shape generation, which the pair and query
// filters resolve through the object table; word2 the actor and detection bits.
typedef PhysicsKitFilterData ColliderFilterData;

// The project's 3D physics settings and the owner of the one physics scene.
class PhysicsManager : public GlobalGameManager, public PhysicsKitSimulationEventCallback
{
    VANTU_DECLARE_OBJECT_CLASS(PhysicsManager, GlobalGameManager, PhysicsManager)

public:
    enum
    {
        kLayerCount = 32,
        kQueryBufferSize = 128,
    };
    typedef std::vector<RaycastHit> RaycastHits;
    typedef std::vector<Collider*> Colliders;

    PhysicsManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~PhysicsManager() override;

    void CleanupBeforeDestroy() override;
    void OnAfterLoad(int mode) override;
    void Reset() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    const Vector3f& GetGravity() const { return m_Gravity; }
    // Before rendering: feed the cloths their skinned vertices, step the
    // cloth scene by the frame's time and write the results back; then wait
    // for the cloth jobs and finish the skinning.
    void UpdateCloth();
    void FinishClothUpdate();
    float GetBounceThreshold() const { return m_BounceThreshold; }
    float GetSleepThreshold() const { return m_SleepThreshold; }
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    // Only while the kit is up; a value not above 0 is refused with an error.
    void SetDefaultContactOffset(float offset);
    int GetSolverIterationCount() const { return m_SolverIterationCount; }
    bool GetRaycastsHitTriggers() const { return m_RaycastsHitTriggers; }
    void SetRaycastsHitTriggers(bool hit) { m_RaycastsHitTriggers = hit; }
    bool GetEnableAdaptiveForce() const { return m_EnableAdaptiveForce; }
    PPtr<PhysicMaterial> GetDefaultMaterial() const { return m_DefaultMaterial; }
    void SetDefaultMaterial(PPtr<PhysicMaterial> material) { m_DefaultMaterial = material; }
    // One row per stored layer; bit b of row a lets layers a and b collide.
    std::vector<uint32_t>& GetLayerCollisionMatrix() { return m_LayerCollisionMatrix; }

    // True when bit b of row a is clear. A row the stored matrix lacks has
    // every bit set; a layer outside 0-31 is reported and collides.
    bool IsLayerCollisionIgnored(int layerA, int layerB) const;
    // Whether the first collider ignores the second; a word naming no live
    // collider (or an older shape of it) ignores nothing.
    static bool IsColliderPairIgnored(const ColliderFilterData& a, const ColliderFilterData& b);
    // The collider that filter words name, or null when it is gone.
    static Collider* ResolveFilterCollider(const ColliderFilterData& data);

    // "m_DefaultMaterial" into the kit's first material, or the plain
    // default (0.6, 0.6, 0) without one.
    void ApplyDefaultMaterial();
    PhysicMaterial* GetCachedDefaultMaterial() const { return m_CachedDefaultMaterial; }

    // After a level's old objects are gone: a scene left without any actor is
    // made again from scratch.
    static void RecreateSceneIfEmpty();

    // Scene queries: a unit direction, a maximum distance and a layer mask.
    // The result vectors are the manager's and stay valid until the next
    // query of their kind.
    bool Raycast(const Vector3f& origin, const Vector3f& direction, RaycastHit& hit, uint32_t layerMask,
                 float distance);
    bool RaycastTest(const Vector3f& origin, const Vector3f& direction, uint32_t layerMask, float distance);
    const RaycastHits& RaycastAll(const Vector3f& origin, const Vector3f& direction, uint32_t layerMask,
                                  float distance);
    bool CapsuleCast(const Vector3f& point1, const Vector3f& point2, float radius, const Vector3f& direction,
                     RaycastHit& hit, uint32_t layerMask, float distance);
    const Colliders& OverlapSphere(const Vector3f& centre, float radius, uint32_t layerMask);

    // Colliders post a message here when they cannot build their shape; the
    // next fixed step logs each as an error with where the collider is, and
    // forgets them. A collider posts at most one (the newest first).
    void AddDeferredColliderMessage(Collider& collider, const char* message);
    void RemoveDeferredColliderMessage(Collider& collider);
    void PrintDeferredColliderMessages();

    void onContact(const PhysicsKitContactPairHeader& header, const PhysicsKitContactPair* pairs,
                   uint32_t count) override;
    void onTrigger(const PhysicsKitTriggerPair* pairs, uint32_t count) override;
    void onConstraintBreak(PhysicsKitConstraintInfo* constraints, uint32_t count) override;

    double GetSimulatedTime() const { return m_SimulatedTime; }
    const std::vector<int>& GetColliderClassIDs() const { return m_ColliderClassIDs; }

    // The frame's physics: the fixed step with its write-back and reports,
    // and the blending of interpolating bodies between fixed steps.
    void FixedUpdate(float deltaTime);
    void ResetInterpolatedTransforms();
    // late: seconds since the last fixed step; fixedDeltaTime: its length.
    void Interpolate(float late, float fixedDeltaTime);
    void ProcessReports();

    enum
    {
        kDepthListCount = 64
    };
    // Links a body's node at the front of the list of its depth.
    void AddRigidbody(PhysicsListLink<Rigidbody>& link, int depth);
    PhysicsListLink<RigidbodyInterpolationEntry>& GetInterpolationList();
    // While off, colliders ignore "OnTransformChanged" and awake bodies keep
    // their simulated poses: the write-back does not echo into the kit.
    void SetTransformMessageEnabled(bool enabled) { m_TransformChangedDelivered = enabled; }
    bool IsTransformMessageEnabled() const { return m_TransformChangedDelivered; }
    bool IsRigidbodyTransformMessageEnabled() const { return m_RigidbodyTransformChangedDelivered; }

private:
    void AttachToScene();
    void ReleaseStepRecords();
    void SendPairMessage(Collider& trigger, Collider& other, const MessageIdentifier& message);

    struct TriggerRecord
    {
        uint32_t status;
        Collider* trigger;
        Collider* other;
    };
    struct ContactRecord;

    Vector3f m_Gravity;
    PPtr<PhysicMaterial> m_DefaultMaterial;
    float m_BounceThreshold;
    float m_SleepThreshold;
    float m_DefaultContactOffset;
    int m_SolverIterationCount;
    bool m_RaycastsHitTriggers;
    bool m_EnableAdaptiveForce;
    std::vector<uint32_t> m_LayerCollisionMatrix;

    PhysicMaterial* m_CachedDefaultMaterial;
    std::vector<int> m_ColliderClassIDs;
    bool m_TransformChangedDelivered;
    bool m_RigidbodyClassPresent;
    double m_SimulatedTime;
    std::vector<PhysicsKitQueryHit> m_RaycastTouches;
    std::vector<PhysicsKitQueryHit> m_OverlapTouches;
    RaycastHits m_RaycastHits;
    Colliders m_OverlapColliders;

    struct BodyLists;
    BodyLists* m_Lists;
    bool m_RigidbodyTransformChangedDelivered;
    std::vector<TriggerRecord> m_TriggerRecords;
    // The joints the last step broke, by instance id.
    std::vector<int> m_BrokenJoints;
    std::map<std::pair<const PhysicsKitShape*, const PhysicsKitShape*>, std::pair<Collider*, Collider*>> m_TriggerStays;
    std::vector<ContactRecord*> m_ContactRecords;
    std::vector<std::pair<Collider*, const char*>> m_DeferredColliderMessages;
};

// The manager in its table slot, or null before the global managers load.
PhysicsManager* GetPhysicsManagerPtr();
PhysicsManager& GetPhysicsManager();

// The process-wide kit objects; null before start and when start failed.
PhysicsKitScene* GetPhysicsScene();
PhysicsKitPhysics* GetPxPhysics();
PhysicsKitFoundation* GetPhysicsFoundation();

// The scene's pair filter.
uint32_t PhysicsFilterShader(uint32_t attributes0, PhysicsKitFilterData filterData0, uint32_t attributes1,
                             PhysicsKitFilterData filterData1, uint32_t& pairFlags);

// Start and stop of the kit: the class's initialize and clean-up callbacks.
void InitializePhysics();
void CleanupPhysics();
void CreatePhysicsScene(bool adaptiveForce);
void DestroyPhysicsScene();
