#pragma once

// The kit's cloth: a fabric cooked once from a welded triangle mesh, cloth
// actors that simulate its particles on the CPU with position-based
// constraints, and a cloth scene that steps every cloth as a task of its
// own. Particles live in the cloth's frame (its global pose).

#include <cstdint>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKit.h"

struct PhysicsKitClothParticle
{
    PhysicsKitVec3 pos;
    // 0 holds the particle where it is (a fixed particle).
    float invWeight;
};

enum class PhysicsKitClothFabricPhaseType : uint8_t
{
    eVERTICAL,
    eHORIZONTAL,
    eBENDING,
    eSHEARING,
    eCOUNT,
};

// Points (three floats, with the inverse mass as the fourth float of the
// point's record when invMasses has data) and triangles of 16- or 32-bit
// indices; quads are not cooked.
struct PhysicsKitClothMeshDesc
{
    PhysicsKitBoundedData points;
    PhysicsKitBoundedData invMasses;
    PhysicsKitBoundedData triangles;
    PhysicsKitBoundedData quads;
    uint32_t flags = 0;
};

struct PhysicsKitClothConstraint
{
    uint32_t first;
    uint32_t second;
    float restLength;
};

class PhysicsKitClothFabric
{
public:
    uint32_t getNbParticles() const { return m_ParticleCount; }
    const std::vector<PhysicsKitClothConstraint>& getPhase(PhysicsKitClothFabricPhaseType type) const
    {
        return m_Phases[uint32_t(type)];
    }
    // Per particle the fixed particle it is tethered to (or ~0u) and the
    // tether's length.
    const std::vector<uint32_t>& getTetherAnchors() const { return m_TetherAnchors; }
    const std::vector<float>& getTetherLengths() const { return m_TetherLengths; }
    uint32_t getNbTethers() const;
    void release();

private:
    friend PhysicsKitClothFabric* PhysicsKitClothFabricCreate(PhysicsKitPhysics&, const PhysicsKitClothMeshDesc&,
                                                              const PhysicsKitVec3&, bool);
    PhysicsKitClothFabric() = default;
    uint32_t m_ParticleCount = 0;
    std::vector<PhysicsKitClothConstraint> m_Phases[uint32_t(PhysicsKitClothFabricPhaseType::eCOUNT)];
    std::vector<uint32_t> m_TetherAnchors;
    std::vector<float> m_TetherLengths;
};

// Null, with the reason reported, for a description the kit cannot cook: no
// points or triangles, an index out of range, a point that is not finite,
// more than 65535 points under 16-bit indices, or quads. Edges more aligned
// with the gravity direction than 45 degrees go to the vertical phase, the
// others to the horizontal one; every pair of triangles sharing an edge
// gives a bending constraint between their far corners. Tethers tie each
// free particle to its nearest fixed one, along the mesh (geodesic) or in a
// straight line.
PhysicsKitClothFabric* PhysicsKitClothFabricCreate(PhysicsKitPhysics& physics, const PhysicsKitClothMeshDesc& desc,
                                                   const PhysicsKitVec3& gravityDirection, bool useGeodesicTether);

struct PhysicsKitClothStretchConfig
{
    float stiffness = 1.0f;
    float stiffnessMultiplier = 1.0f;
    float compressionLimit = 1.0f;
    float stretchLimit = 1.0f;
};

struct PhysicsKitClothTetherConfig
{
    float stiffness = 1.0f;
    float stretchLimit = 1.0f;
};

// A sphere a particle stays within (motion) or outside (separation), in the
// cloth's frame.
struct PhysicsKitClothParticleMotionConstraint
{
    PhysicsKitVec3 pos;
    float radius;
};
using PhysicsKitClothParticleSeparationConstraint = PhysicsKitClothParticleMotionConstraint;

struct PhysicsKitClothCollisionSphere
{
    PhysicsKitVec3 pos;
    float radius;
};

enum class PhysicsKitClothFlag : uint32_t
{
    eSWEPT_CONTACT = 4,
};

struct PhysicsKitBounds3
{
    PhysicsKitVec3 minimum;
    PhysicsKitVec3 maximum;
};

class PhysicsKitCloth;
class PhysicsKitClothScene;

// The particles as the solver keeps them, valid until unlock.
struct PhysicsKitClothParticleData
{
    PhysicsKitClothParticle* particles = nullptr;
    PhysicsKitClothParticle* previousParticles = nullptr;
    void unlock() {}
};

class PhysicsKitCloth
{
public:
    PhysicsKitClothFabric* getFabric() const { return m_Fabric; }
    uint32_t getNbParticles() const { return uint32_t(m_Current.size()); }
    void setActorFlag(PhysicsKitActorFlag flag, bool value);
    uint32_t getActorFlags() const { return m_ActorFlags; }
    void setClothFlag(PhysicsKitClothFlag flag, bool value);
    uint32_t getClothFlags() const { return m_ClothFlags; }

    PhysicsKitClothParticleData* lockParticleData();
    // Both arrays hold one entry per particle; a null previous array leaves
    // the particles at rest.
    void setParticles(const PhysicsKitClothParticle* current, const PhysicsKitClothParticle* previous);

    // The frame jumps there: the particles move with it.
    void setGlobalPose(const PhysicsKitTransform& pose);
    const PhysicsKitTransform& getGlobalPose() const { return m_Pose; }
    // The frame moves there during the next step; the particles feel the
    // move as inertia, scaled by the inertia scale. A move wakes the cloth.
    void setTargetPose(const PhysicsKitTransform& pose);
    const PhysicsKitTransform& getTargetPose() const { return m_TargetPose; }
    // The next step starts at the target pose instead of moving there.
    void clearInterpolation();

    // Null (or a count of 0 in the getters) removes them; otherwise one per
    // particle. A motion constraint's radius becomes radius * scale + bias;
    // a radius not above 0 pins the particle at the constraint's centre.
    void setMotionConstraints(const PhysicsKitClothParticleMotionConstraint* constraints);
    uint32_t getNbMotionConstraints() const { return uint32_t(m_Motion.size()); }
    bool getMotionConstraints(PhysicsKitClothParticleMotionConstraint* out) const;
    void setMotionConstraintScaleBias(float scale, float bias);
    void setSeparationConstraints(const PhysicsKitClothParticleSeparationConstraint* constraints);
    uint32_t getNbSeparationConstraints() const { return uint32_t(m_Separation.size()); }
    bool getSeparationConstraints(PhysicsKitClothParticleSeparationConstraint* out) const;

    // Replaces the spheres; capsules naming a sphere that no longer exists
    // are dropped.
    void setCollisionSpheres(const PhysicsKitClothCollisionSphere* spheres, uint32_t count);
    uint32_t getNbCollisionSpheres() const { return uint32_t(m_Spheres.size()); }
    const PhysicsKitClothCollisionSphere* getCollisionSpheres() const { return m_Spheres.data(); }
    // A capsule tapered between two spheres; indices out of range are refused.
    bool addCollisionCapsule(uint32_t first, uint32_t second);
    uint32_t getNbCollisionCapsules() const { return uint32_t(m_Capsules.size() / 2); }

    // Four words per virtual particle: three particle indices and the index
    // of its weight triple. Entries naming a particle or weight out of range
    // are refused as a whole.
    bool setVirtualParticles(uint32_t count, const uint32_t* indices, uint32_t weightCount,
                             const PhysicsKitVec3* weights);
    uint32_t getNbVirtualParticles() const { return uint32_t(m_VirtualIndices.size() / 4); }
    uint32_t getNbVirtualParticleWeights() const { return uint32_t(m_VirtualWeights.size()); }

    // Solver passes per second (at least 1).
    void setSolverFrequency(float frequency);
    float getSolverFrequency() const { return m_SolverFrequency; }
    void setStretchConfig(PhysicsKitClothFabricPhaseType type, const PhysicsKitClothStretchConfig& config);
    PhysicsKitClothStretchConfig getStretchConfig(PhysicsKitClothFabricPhaseType type) const;
    void setTetherConfig(const PhysicsKitClothTetherConfig& config);
    PhysicsKitClothTetherConfig getTetherConfig() const { return m_Tether; }
    // The part of the velocity lost per 1/60 s on each axis, 0-1.
    void setDampingCoefficient(const PhysicsKitVec3& damping);
    PhysicsKitVec3 getDampingCoefficient() const { return m_Damping; }
    void setFrictionCoefficient(float friction);
    float getFrictionCoefficient() const { return m_Friction; }
    void setCollisionMassScale(float scale);
    float getCollisionMassScale() const { return m_CollisionMassScale; }
    // How much of the frame's move the particles feel (0 none, 1 all).
    void setInertiaScale(float scale);
    float getInertiaScale() const { return m_InertiaScale; }
    // In the cloth's frame, on top of gravity; a value that is not finite is ignored.
    void setExternalAcceleration(const PhysicsKitVec3& acceleration);
    PhysicsKitVec3 getExternalAcceleration() const { return m_ExternalAcceleration; }
    // The cloth sleeps once no particle moved faster than this for 0.4 s.
    void setSleepLinearVelocity(float velocity);
    float getSleepLinearVelocity() const { return m_SleepVelocity; }
    bool isSleeping() const { return m_Sleeping; }
    void putToSleep();
    void wakeUp();

    // The world box of the particles, its half-size scaled by inflation.
    PhysicsKitBounds3 getWorldBounds(float inflation) const;

    // One step of the given length under the world gravity given; scenes
    // call it from their tasks.
    void simulate(float elapsedTime, const PhysicsKitVec3& worldGravity);

    // Removes the cloth from its scene; the fabric stays.
    void release();
    PhysicsKitClothScene* getScene() const { return m_Scene; }

    void* userData = nullptr;

private:
    friend class PhysicsKitPhysics;
    friend class PhysicsKitClothScene;
    PhysicsKitCloth(PhysicsKitClothFabric& fabric, const PhysicsKitTransform& pose,
                    const PhysicsKitClothParticle* particles);
    void ApplyFrameMove(const PhysicsKitTransform& from, const PhysicsKitTransform& to);
    void SolvePass(float step);
    void Collide(float frictionScale);

    PhysicsKitClothFabric* m_Fabric;
    PhysicsKitClothScene* m_Scene = nullptr;
    PhysicsKitTransform m_Pose;
    PhysicsKitTransform m_TargetPose;
    std::vector<PhysicsKitClothParticle> m_Current;
    std::vector<PhysicsKitClothParticle> m_Previous;
    std::vector<PhysicsKitClothParticleMotionConstraint> m_Motion;
    std::vector<PhysicsKitClothParticleSeparationConstraint> m_Separation;
    std::vector<PhysicsKitClothCollisionSphere> m_Spheres;
    std::vector<uint32_t> m_Capsules;
    std::vector<uint32_t> m_VirtualIndices;
    std::vector<PhysicsKitVec3> m_VirtualWeights;
    PhysicsKitClothParticleData m_Lock;
    PhysicsKitClothStretchConfig m_Stretch[uint32_t(PhysicsKitClothFabricPhaseType::eCOUNT)];
    PhysicsKitClothTetherConfig m_Tether;
    PhysicsKitVec3 m_Damping{0.0f, 0.0f, 0.0f};
    PhysicsKitVec3 m_ExternalAcceleration{0.0f, 0.0f, 0.0f};
    PhysicsKitVec3 m_Gravity{0.0f, 0.0f, 0.0f};
    float m_MotionScale = 1.0f;
    float m_MotionBias = 0.0f;
    float m_SolverFrequency = 60.0f;
    float m_Friction = 0.0f;
    float m_CollisionMassScale = 0.0f;
    float m_InertiaScale = 1.0f;
    float m_SleepVelocity = 0.0f;
    float m_RestTime = 0.0f;
    uint32_t m_ActorFlags = 0;
    uint32_t m_ClothFlags = 0;
    bool m_Sleeping = false;
};

// Where the cloth scene hands its tasks: count tasks, each run(context, i)
// once, possibly at the same time on other threads; wait returns when all
// have run. Without one the scene runs them on the calling thread, and so
// does a dispatcher left as it is: submit runs them all before it returns.
class PhysicsKitClothTaskDispatcher
{
public:
    virtual ~PhysicsKitClothTaskDispatcher() = default;
    virtual void submit(void (*run)(void* context, uint32_t index), void* context, uint32_t count);
    virtual void wait();
};

// The cloth actors stepped together; created by PhysicsKitPhysics::createClothScene.
class PhysicsKitClothScene
{
public:
    void addActor(PhysicsKitCloth& cloth);
    void removeActor(PhysicsKitCloth& cloth);
    uint32_t getNbActors() const { return uint32_t(m_Cloths.size()); }
    // Up to capacity actors from start on; returns how many were written.
    uint32_t getActors(PhysicsKitCloth** out, uint32_t capacity, uint32_t start = 0) const;
    void setGravity(const PhysicsKitVec3& gravity) { m_Gravity = gravity; }
    PhysicsKitVec3 getGravity() const { return m_Gravity; }
    void setTaskDispatcher(PhysicsKitClothTaskDispatcher* dispatcher) { m_Dispatcher = dispatcher; }
    // Starts one task per cloth; a time that is not above 0 or not finite steps nothing.
    void simulate(float elapsedTime);
    // With block, returns once every task has run; true when the results are there.
    bool fetchResults(bool block = true);
    // Takes its cloths out of the scene (they stay alive) and frees it.
    void release();

private:
    friend class PhysicsKitPhysics;
    explicit PhysicsKitClothScene(const PhysicsKitVec3& gravity) : m_Gravity(gravity) {}
    ~PhysicsKitClothScene() = default;
    static void StepOne(void* context, uint32_t index);
    std::vector<PhysicsKitCloth*> m_Cloths;
    PhysicsKitVec3 m_Gravity;
    PhysicsKitClothTaskDispatcher* m_Dispatcher = nullptr;
    float m_StepTime = 0.0f;
    bool m_Pending = false;
};
