#pragma once

// The kit's vehicle library: vehicles without a drive train whose wheels are
// rays from the body, with spring-and-damper suspension, a tire model the
// caller gives, and wheel spin driven, braked and damped per wheel.

#include <cstdint>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKit.h"

struct PhysicsKitRaycastQueryResult;
class PhysicsKitBatchQuery;
class PhysicsKitVehicleNoDrive;

// The most wheels one vehicle carries.
constexpr uint32_t kPhysicsKitMaxWheelsPerVehicle = 20;

// A tire model: from the slips, the wheel radius and the tire load (and the
// inputs a model may ignore) to the wheel torque and the tire's forces.
typedef void (*PhysicsKitVehicleComputeTireForce)(const void* shaderData, float tireFriction, float longSlip,
                                                  float latSlip, float camber, float wheelOmega, float wheelRadius,
                                                  float recipWheelRadius, float restTireLoad, float normalisedTireLoad,
                                                  float tireLoad, float gravity, float recipGravity, float& wheelTorque,
                                                  float& tireLongForceMag, float& tireLatForceMag,
                                                  float& tireAlignMoment);

// Shares of the body's mass per wheel that balance its weight and its moments
// about the centre of mass. gravityDirection names the axis gravity acts
// along (0 X, 1 Y, 2 Z); the balance is taken in the other two. One to three
// wheels are solved exactly where their layout allows, more by the least-norm
// solution; wheels all on one line are balanced along it, and a layout with
// nothing to balance (every wheel at one point) shares equally. The shares
// always sum to the mass; a share may come out negative when the centre of
// mass lies outside the wheels. False for a count of 0 or above the limit,
// or values that are not finite (then nothing is written).
bool PhysicsKitVehicleComputeSprungMasses(uint32_t count, const PhysicsKitVec3* wheelCentreOffsets,
                                          const PhysicsKitVec3& centreOfMass, float totalMass,
                                          uint32_t gravityDirection, float* sprungMasses);

struct PhysicsKitVehicleSuspensionData
{
    float mSpringStrength = 35000.0f;
    float mSpringDamperRate = 4500.0f;
    float mMaxCompression = 0.15f;
    float mMaxDroop = 0.15f;
    float mSprungMass = 0.0f;
    float mCamberAtRest = 0.0f;
    float mCamberAtMaxCompression = 0.0f;
    float mCamberAtMaxDroop = 0.0f;
};

struct PhysicsKitVehicleWheelData
{
    float mRadius = 0.5f;
    float mWidth = 0.1f;
    float mMass = 20.0f;
    float mMOI = 2.5f;
    float mDampingRate = 0.25f;
    float mMaxBrakeTorque = 1500.0f;
    float mMaxHandBrakeTorque = 0.0f;
    float mMaxSteer = 0.0f;
    float mToeAngle = 0.0f;
};

// Stored for the caller; the tire model it installs decides what it reads.
struct PhysicsKitVehicleTireData
{
    uint32_t mType = 0;
    float mLatStiffX = 2.0f;
    float mLatStiffY = 17.904932f;
    float mLongitudinalStiffnessPerUnitGravity = 1000.0f;
    float mCamberStiffnessPerUnitGravity = 5.729578f;
    float mFrictionVsSlipGraph[3][2] = {{0.0f, 1.0f}, {0.1f, 1.0f}, {1.0f, 1.0f}};
};

// What one wheel's suspension ray found in the last update.
struct PhysicsKitWheelQueryResult
{
    bool isInAir = true;
    uint32_t tireSurfaceType = 0xFFFFFFFFu;
    PhysicsKitTransform localPose{{0, 0, 0, 1}, {0, 0, 0}};
    PhysicsKitShape* tireContactShape = nullptr;
    PhysicsKitRigidActor* tireContactActor = nullptr;
    PhysicsKitVec3 tireContactPoint{0, 0, 0};
    PhysicsKitVec3 tireContactNormal{0, 0, 0};
    PhysicsKitVec3 tireLongitudinalDir{0, 0, 0};
    PhysicsKitVec3 tireLateralDir{0, 0, 0};
    float suspJounce = 0.0f;
    float suspSpringForce = 0.0f;
    float longitudinalSlip = 0.0f;
    float lateralSlip = 0.0f;
    float steerAngle = 0.0f;
};

// Per wheel slot: the data the vehicle simulates with.
class PhysicsKitVehicleWheelsSimData
{
public:
    explicit PhysicsKitVehicleWheelsSimData(uint32_t wheelCount = 0) : m_Wheels(wheelCount) {}
    uint32_t getNbWheels() const { return (uint32_t)m_Wheels.size(); }
    void setSuspensionData(uint32_t wheel, const PhysicsKitVehicleSuspensionData& data)
    {
        m_Wheels[wheel].suspension = data;
    }
    const PhysicsKitVehicleSuspensionData& getSuspensionData(uint32_t wheel) const
    {
        return m_Wheels[wheel].suspension;
    }
    void setWheelData(uint32_t wheel, const PhysicsKitVehicleWheelData& data) { m_Wheels[wheel].wheel = data; }
    const PhysicsKitVehicleWheelData& getWheelData(uint32_t wheel) const { return m_Wheels[wheel].wheel; }
    void setTireData(uint32_t wheel, const PhysicsKitVehicleTireData& data) { m_Wheels[wheel].tire = data; }
    const PhysicsKitVehicleTireData& getTireData(uint32_t wheel) const { return m_Wheels[wheel].tire; }
    // In the body's frame.
    void setSuspTravelDirection(uint32_t wheel, const PhysicsKitVec3& d) { m_Wheels[wheel].travel = d; }
    PhysicsKitVec3 getSuspTravelDirection(uint32_t wheel) const { return m_Wheels[wheel].travel; }
    // Offsets from the body's centre of mass, in the body's frame.
    void setWheelCentreOffset(uint32_t wheel, const PhysicsKitVec3& v) { m_Wheels[wheel].centre = v; }
    PhysicsKitVec3 getWheelCentreOffset(uint32_t wheel) const { return m_Wheels[wheel].centre; }
    void setSuspForceAppPointOffset(uint32_t wheel, const PhysicsKitVec3& v) { m_Wheels[wheel].suspensionPoint = v; }
    PhysicsKitVec3 getSuspForceAppPointOffset(uint32_t wheel) const { return m_Wheels[wheel].suspensionPoint; }
    void setTireForceAppPointOffset(uint32_t wheel, const PhysicsKitVec3& v) { m_Wheels[wheel].tirePoint = v; }
    PhysicsKitVec3 getTireForceAppPointOffset(uint32_t wheel) const { return m_Wheels[wheel].tirePoint; }
    void setWheelShapeMapping(uint32_t wheel, int shape) { m_Wheels[wheel].shapeMapping = shape; }
    int getWheelShapeMapping(uint32_t wheel) const { return m_Wheels[wheel].shapeMapping; }
    void setSceneQueryFilterData(uint32_t wheel, const PhysicsKitFilterData& data)
    {
        m_Wheels[wheel].queryFilter = data;
    }
    PhysicsKitFilterData getSceneQueryFilterData(uint32_t wheel) const { return m_Wheels[wheel].queryFilter; }
    void enableWheel(uint32_t wheel) { m_Wheels[wheel].enabled = true; }
    void disableWheel(uint32_t wheel) { m_Wheels[wheel].enabled = false; }
    bool getIsWheelDisabled(uint32_t wheel) const { return !m_Wheels[wheel].enabled; }
    // Below the threshold speed the update takes belowCount sub-steps, at or above it aboveCount.
    void setSubStepCount(float thresholdSpeed, uint32_t belowCount, uint32_t aboveCount);
    void setMinLongSlipDenominator(float value) { m_MinLongSlipDenominator = value > 0.0f ? value : 4.0f; }
    float getMinLongSlipDenominator() const { return m_MinLongSlipDenominator; }
    // One slot's data taken from another vehicle's.
    void copy(const PhysicsKitVehicleWheelsSimData& source, uint32_t sourceWheel, uint32_t wheel);
    // Copies the sub-step and slip settings of another vehicle.
    void copySettings(const PhysicsKitVehicleWheelsSimData& source);

private:
    friend class PhysicsKitVehicleNoDrive;
    friend struct PhysicsKitVehicleStep;
    friend void PhysicsKitVehicleSuspensionRaycasts(PhysicsKitBatchQuery&, uint32_t, PhysicsKitVehicleNoDrive* const*,
                                                    uint32_t, PhysicsKitRaycastQueryResult*);
    struct Wheel
    {
        PhysicsKitVehicleSuspensionData suspension;
        PhysicsKitVehicleWheelData wheel;
        PhysicsKitVehicleTireData tire;
        PhysicsKitVec3 travel{0.0f, -1.0f, 0.0f};
        PhysicsKitVec3 centre{0, 0, 0};
        PhysicsKitVec3 suspensionPoint{0, 0, 0};
        PhysicsKitVec3 tirePoint{0, 0, 0};
        int shapeMapping = -1;
        PhysicsKitFilterData queryFilter{0, 0, 0, 0};
        bool enabled = true;
    };
    std::vector<Wheel> m_Wheels;
    float m_ThresholdSpeed = 5.0f;
    uint32_t m_BelowCount = 3;
    uint32_t m_AboveCount = 1;
    float m_MinLongSlipDenominator = 4.0f;
};

// The largest tire-force data a wheel keeps its own copy of.
constexpr size_t kPhysicsKitTireShaderDataSize = 64;

// Per wheel slot: the state the update moves on.
class PhysicsKitVehicleWheelsDynData
{
public:
    float getWheelRotationSpeed(uint32_t wheel) const { return m_Wheels[wheel].speed; }
    void setWheelRotationSpeed(uint32_t wheel, float speed) { m_Wheels[wheel].speed = speed; }
    float getWheelRotationAngle(uint32_t wheel) const { return m_Wheels[wheel].angle; }
    void setWheelRotationAngle(uint32_t wheel, float angle) { m_Wheels[wheel].angle = angle; }
    // The wheel keeps a copy of the bytes: its caller's record may move.
    bool setTireForceShaderData(uint32_t wheel, const void* data, size_t size);
    const void* getTireForceShaderData(uint32_t wheel) const;
    void setTireForceShaderFunction(PhysicsKitVehicleComputeTireForce function) { m_Shader = function; }
    void setUserData(uint32_t wheel, void* data) { m_Wheels[wheel].userData = data; }
    void* getUserData(uint32_t wheel) const { return m_Wheels[wheel].userData; }

private:
    friend class PhysicsKitVehicleNoDrive;
    friend struct PhysicsKitVehicleStep;
    struct Wheel
    {
        float speed = 0.0f;
        float angle = 0.0f;
        float drive = 0.0f;
        float brake = 0.0f;
        float steer = 0.0f;
        bool hasShaderData = false;
        alignas(8) unsigned char shaderData[kPhysicsKitTireShaderDataSize] = {};
        void* userData = nullptr;
    };
    std::vector<Wheel> m_Wheels;
    PhysicsKitVehicleComputeTireForce m_Shader = nullptr;
};

class PhysicsKitVehicleNoDrive
{
public:
    // Null for 0 wheels or more than the limit.
    static PhysicsKitVehicleNoDrive* allocate(uint32_t wheelCount);
    void free();
    // Takes the wheels' simulation data and the body it drives.
    bool setup(PhysicsKitPhysics& physics, PhysicsKitRigidDynamic& actor, const PhysicsKitVehicleWheelsSimData& data);
    // Wheels still, torques and steering cleared.
    void setToRestState();
    void setDriveTorque(uint32_t wheel, float torque);
    float getDriveTorque(uint32_t wheel) const;
    void setBrakeTorque(uint32_t wheel, float torque);
    float getBrakeTorque(uint32_t wheel) const;
    void setSteerAngle(uint32_t wheel, float radians);
    float getSteerAngle(uint32_t wheel) const;
    PhysicsKitRigidDynamic* getRigidDynamicActor() const { return m_Actor; }
    uint32_t getNbWheels() const { return m_WheelsSimData.getNbWheels(); }

    PhysicsKitVehicleWheelsSimData m_WheelsSimData;
    PhysicsKitVehicleWheelsDynData m_WheelsDynData;

private:
    friend struct PhysicsKitVehicleStep;
    friend void PhysicsKitVehicleSuspensionRaycasts(PhysicsKitBatchQuery&, uint32_t, PhysicsKitVehicleNoDrive* const*,
                                                    uint32_t, PhysicsKitRaycastQueryResult*);
    PhysicsKitVehicleNoDrive() = default;
    PhysicsKitRigidDynamic* m_Actor = nullptr;
    // This vehicle's rays in the last batch, until the update reads them.
    const PhysicsKitRaycastQueryResult* m_Raycasts = nullptr;
};

// What one suspension ray of a batch found.
struct PhysicsKitRaycastQueryResult
{
    PhysicsKitQueryHit block;
    bool hasBlock = false;
};

// The scene and pre-filter that a batch of suspension rays is cast through.
class PhysicsKitBatchQuery
{
public:
    static PhysicsKitBatchQuery* create(PhysicsKitScene& scene, PhysicsKitQueryFilterCallback* preFilter);
    void release();
    PhysicsKitScene& getScene() const { return m_Scene; }
    PhysicsKitQueryFilterCallback* getPreFilter() const { return m_PreFilter; }

private:
    PhysicsKitBatchQuery(PhysicsKitScene& scene, PhysicsKitQueryFilterCallback* preFilter)
        : m_Scene(scene), m_PreFilter(preFilter)
    {
    }
    PhysicsKitScene& m_Scene;
    PhysicsKitQueryFilterCallback* m_PreFilter;
};

constexpr uint32_t kPhysicsKitMaxTireTypes = 256;
constexpr uint32_t kPhysicsKitMaxSurfaceTypes = 256;

// The tire friction of each pair of drivable surface and tire type. A
// contact's surface type is the index of its shape's material among the
// drivable materials, 0 for a material not among them; a tire type beyond
// the table reads as type 0. Every pair starts at 1.
class PhysicsKitVehicleDrivableSurfaceToTireFrictionPairs
{
public:
    // Null for no types or more than the limits.
    static PhysicsKitVehicleDrivableSurfaceToTireFrictionPairs* allocate(uint32_t tireTypes, uint32_t surfaceTypes);
    void release();
    // Material i (null for none) is surface type i.
    void setup(const PhysicsKitMaterial* const* drivableMaterials, uint32_t count);
    // Ignored outside the table or for a friction that is not finite or is negative.
    void setTypePairFriction(uint32_t surfaceType, uint32_t tireType, float friction);
    float getTypePairFriction(uint32_t surfaceType, uint32_t tireType) const;
    uint32_t getSurfaceType(const PhysicsKitMaterial* material) const;
    uint32_t getNbTireTypes() const { return m_TireTypes; }
    uint32_t getNbSurfaceTypes() const { return m_SurfaceTypes; }

private:
    PhysicsKitVehicleDrivableSurfaceToTireFrictionPairs(uint32_t tireTypes, uint32_t surfaceTypes);
    uint32_t m_TireTypes;
    uint32_t m_SurfaceTypes;
    std::vector<const PhysicsKitMaterial*> m_Materials;
    std::vector<float> m_Frictions;
};

// Casts the suspension ray of every enabled wheel of the vehicles in one
// pass (never against the wheel's own body, and through the batch's
// pre-filter) into results: each vehicle takes its wheel slots raised to a
// multiple of 4, in order. A vehicle that no longer fits casts nothing, and
// its wheels count as in the air in the next update.
void PhysicsKitVehicleSuspensionRaycasts(PhysicsKitBatchQuery& batchQuery, uint32_t count,
                                         PhysicsKitVehicleNoDrive* const* vehicles, uint32_t resultCount,
                                         PhysicsKitRaycastQueryResult* results);

// One fixed step of every vehicle from the rays of the last batch: springs,
// dampers and tires (with the friction of the contact's surface and the
// wheel's tire type; camber from the suspension's travel, toe added to the
// steer) push the body and the wheels spin. wheelQueryResults[i] holds one
// entry per wheel slot of vehicles[i].
void PhysicsKitVehicleUpdates(float dt, const PhysicsKitVec3& gravity,
                              const PhysicsKitVehicleDrivableSurfaceToTireFrictionPairs& frictionPairs, uint32_t count,
                              PhysicsKitVehicleNoDrive* const* vehicles,
                              PhysicsKitWheelQueryResult* const* wheelQueryResults);
