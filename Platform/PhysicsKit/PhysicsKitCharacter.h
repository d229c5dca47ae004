#pragma once

// The kit's character-controller library: capsule controllers that move by
// explicit displacements through a scene, stepping up small ledges, sliding
// along what they meet and refusing slopes steeper than their limit. Each
// controller keeps a kinematic capsule actor in the scene so bodies meet it.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKit.h"

// Positions in double precision: a controller far from the origin still
// moves by small steps exactly.
struct PhysicsKitExtendedVec3
{
    double x, y, z;
};

enum PhysicsKitControllerCollisionFlag : uint32_t
{
    eCOLLISION_SIDES = 1,
    eCOLLISION_UP = 2,
    eCOLLISION_DOWN = 4,
};

enum class PhysicsKitControllerShapeType : uint8_t
{
    eBOX,
    eCAPSULE,
};

class PhysicsKitController;

struct PhysicsKitControllerHit
{
    PhysicsKitController* controller = nullptr;
    PhysicsKitExtendedVec3 worldPos{0, 0, 0};
    PhysicsKitVec3 worldNormal{0, 0, 0};
    PhysicsKitVec3 dir{0, 0, 0};
    float length = 0.0f;
};

struct PhysicsKitControllerShapeHit : PhysicsKitControllerHit
{
    PhysicsKitShape* shape = nullptr;
    PhysicsKitRigidActor* actor = nullptr;
};

struct PhysicsKitControllersHit : PhysicsKitControllerHit
{
    PhysicsKitController* other = nullptr;
};

// A hit left as it is is let go.
class PhysicsKitUserControllerHitReport
{
public:
    virtual ~PhysicsKitUserControllerHitReport() = default;
    virtual void onShapeHit(const PhysicsKitControllerShapeHit& hit);
    virtual void onControllerHit(const PhysicsKitControllersHit& hit);
    virtual void onObstacleHit(const PhysicsKitControllerHit& hit);
};

// Whether two controllers block each other; left as it is, they do, as
// they do without a filter.
class PhysicsKitControllerFilterCallback
{
public:
    virtual ~PhysicsKitControllerFilterCallback() = default;
    virtual bool filter(const PhysicsKitController& a, const PhysicsKitController& b);
};

struct PhysicsKitControllerFilters
{
    const PhysicsKitFilterData* filterData = nullptr;
    PhysicsKitQueryFilterCallback* filterCallback = nullptr;
    uint32_t filterFlags = eSTATIC | eDYNAMIC;
    PhysicsKitControllerFilterCallback* cctFilterCallback = nullptr;
};

enum PhysicsKitControllerNonWalkableMode : uint8_t
{
    ePREVENT_CLIMBING = 0,
    ePREVENT_CLIMBING_AND_FORCE_SLIDING = 1,
};

enum PhysicsKitCapsuleClimbingMode : uint8_t
{
    eEASY = 0,
    eCONSTRAINED = 1,
};

struct PhysicsKitCapsuleControllerDesc
{
    PhysicsKitControllerShapeType type = PhysicsKitControllerShapeType::eCAPSULE;
    PhysicsKitExtendedVec3 position{0, 0, 0};
    PhysicsKitVec3 upDirection{0, 1, 0};
    // The cosine of the steepest walkable slope.
    float slopeLimit = 0.707f;
    float invisibleWallHeight = 0.0f;
    float maxJumpHeight = 0.0f;
    // The skin kept between the capsule and what it touches.
    float contactOffset = 0.1f;
    float stepOffset = 0.5f;
    float density = 10.0f;
    float scaleCoeff = 0.8f;
    float volumeGrowth = 1.5f;
    PhysicsKitUserControllerHitReport* reportCallback = nullptr;
    void* behaviorCallback = nullptr;
    PhysicsKitControllerNonWalkableMode nonWalkableMode = ePREVENT_CLIMBING;
    PhysicsKitMaterial* material = nullptr;
    void* userData = nullptr;
    float radius = 0.0f;
    // The cylinder part: the distance between the two cap centres.
    float height = 0.0f;
    PhysicsKitCapsuleClimbingMode climbingMode = eCONSTRAINED;

    bool isValid() const;
};

class PhysicsKitControllerManager;

class PhysicsKitController
{
public:
    virtual ~PhysicsKitController();
    // Sweeps the capsule along the displacement: up by the step offset, then
    // sideways sliding along what it meets, then down. Answers the
    // PhysicsKitControllerCollisionFlag bits of the passes.
    uint32_t move(const PhysicsKitVec3& displacement, float minDistance, float elapsedTime,
                  const PhysicsKitControllerFilters& filters, const void* obstacles = nullptr);
    PhysicsKitExtendedVec3 getPosition() const { return m_Position; }
    bool setPosition(const PhysicsKitExtendedVec3& position);
    // Drops what the controller remembers of the scene around it; ours keeps
    // nothing between moves, so this only marks the next move as fresh.
    void invalidateCache() { m_CacheValid = false; }
    PhysicsKitRigidDynamic* getActor() const { return m_Actor; }
    PhysicsKitControllerManager& getManager() const { return m_Manager; }
    float getContactOffset() const { return m_ContactOffset; }
    float getStepOffset() const { return m_StepOffset; }
    float getSlopeLimit() const { return m_SlopeLimit; }
    // Takes the controller's actor out of the scene and frees both.
    void release();

    void* userData = nullptr;

protected:
    PhysicsKitController(PhysicsKitControllerManager& manager, const PhysicsKitCapsuleControllerDesc& desc);
    virtual PhysicsKitGeometry GetGeometry() const = 0;
    void SyncActor();

private:
    friend class PhysicsKitControllerManager;
    struct Sweep;
    PhysicsKitControllerManager& m_Manager;
    PhysicsKitRigidDynamic* m_Actor = nullptr;
    PhysicsKitExtendedVec3 m_Position;
    float m_ContactOffset;
    float m_StepOffset;
    float m_SlopeLimit;
    PhysicsKitUserControllerHitReport* m_Report;
    bool m_CacheValid = false;
};

class PhysicsKitCapsuleController : public PhysicsKitController
{
public:
    float getRadius() const { return m_Radius; }
    float getHeight() const { return m_Height; }
    bool setRadius(float radius);
    bool setHeight(float height);

private:
    friend class PhysicsKitControllerManager;
    PhysicsKitCapsuleController(PhysicsKitControllerManager& manager, const PhysicsKitCapsuleControllerDesc& desc);
    PhysicsKitGeometry GetGeometry() const override;
    float m_Radius;
    float m_Height;
};

class PhysicsKitControllerManager
{
public:
    ~PhysicsKitControllerManager();
    // Null when the descriptor is not valid.
    PhysicsKitController* createController(const PhysicsKitCapsuleControllerDesc& desc);
    int getNbControllers() const { return (int)m_Controllers.size(); }
    std::vector<PhysicsKitController*> getControllers() const;
    PhysicsKitScene& getScene() const { return m_Scene; }
    // The controller whose capsule actor this is, or null.
    PhysicsKitController* findController(const PhysicsKitRigidActor* actor) const;
    // Releases every controller it made, then itself.
    void release();

private:
    friend class PhysicsKitController;
    friend PhysicsKitControllerManager* PhysicsKitCreateControllerManager(PhysicsKitScene& scene);
    explicit PhysicsKitControllerManager(PhysicsKitScene& scene) : m_Scene(scene) {}
    void Forget(PhysicsKitController& controller);
    PhysicsKitScene& m_Scene;
    std::unordered_map<const PhysicsKitRigidActor*, PhysicsKitController*> m_Controllers;
};

PhysicsKitControllerManager* PhysicsKitCreateControllerManager(PhysicsKitScene& scene);
