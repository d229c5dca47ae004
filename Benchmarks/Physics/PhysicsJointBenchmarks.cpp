// A hanging chain of bodies linked by hinges, and a field of bodies each held
// to the world by a configurable joint with three limited, driven axes,
// stepped through the engine against the same bodies and constraints in
// Bullet used directly.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Benchmarks/Physics/PhysicsBenchmarkManager.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SphereCollider.h"

namespace
{
// Times runs of fixed steps over two jointed scenes, each built once with engine components and
// once with Bullet objects. TimeSteps makes a new scene for every iteration with the clock
// stopped, steps it, and destroys it with the clock stopped again. OurChain and OurField put their
// objects into the one shared physics manager and must take them out again, while PeerChain and
// PeerField own a private world through PeerWorld. Positions, counts, limits and drives come from
// shared functions and constants, which keeps the two sides alike.
const float kStep = 0.02f;
const float kLink = 0.5f;

int ChainCount()
{
    return (int)BenchmarkDataSize(500);
}

int ChainSteps()
{
    return (int)BenchmarkDataSize(300);
}

// Link i hangs below link i - 1, the first below the world's pivot at the
// origin; the chain starts tilted so it swings.
Vector3f LinkPosition(int i)
{
    // The direction (0.6, -0.8) has length 1, so neighbours are exactly kLink apart: link 0 is at
    // (0.3, -0.4), link 1 at (0.6, -0.8).
    return Vector3f((float)(i + 1) * kLink * 0.6f, -(float)(i + 1) * kLink * 0.8f, 0.0f);
}

// The library's own world with unit spheres of radius 0.1, as a user of it
// would set one up; the constraints are the derived scene's.
template <class Constraint>
struct PeerWorld
{
    PeerWorld() : dispatcher(&configuration), world(&dispatcher, &broadphase, &solver, &configuration)
    {
        world.setGravity(btVector3(0, -9.81f, 0));
        shape = std::make_unique<btSphereShape>(0.1f);
        // Computed once for mass 1 and shared by the bodies; a solid sphere of radius 0.1 gives
        // 0.4 * 1 * 0.01 = 0.004 on each axis. The derived constructors run after this one, so
        // AddBody finds it ready.
        shape->calculateLocalInertia(1.0f, inertia);
    }
    ~PeerWorld()
    {
        // The world holds plain pointers, so constraints leave it first, then the bodies they
        // refer to, and only afterwards do the members free them.
        for (auto& constraint : constraints)
            world.removeConstraint(constraint.get());
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
    }
    btRigidBody& AddBody(const Vector3f& p)
    {
        // The mass must stay the one the inertia was computed for.
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, shape.get(), inertia);
        info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z));
        bodies.push_back(std::make_unique<btRigidBody>(info));
        world.addRigidBody(bodies.back().get());
        // The reference stays valid while more bodies are added, since the vector moves only the
        // owning pointers.
        return *bodies.back();
    }
    // Declared in the order the world needs them; the constraints come last and so are destroyed
    // before the bodies they link.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
    std::unique_ptr<btSphereShape> shape;
    btVector3 inertia;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<Constraint>> constraints;
};

// Times steps of a scene built (and torn down) outside the timing.
template <class Scene, class Step>
void TimeSteps(benchmark::State& state, int steps, Step step)
{
    for (auto _ : state)
    {
        // A fresh scene each time means that every iteration times the same stretch of motion from
        // the same start, not a chain that has already swung.
        state.PauseTiming();
        {
            auto scene = std::make_unique<Scene>();
            state.ResumeTiming();
            for (int i = 0; i < steps; ++i)
                step(*scene);
            // Paused before the brace, because the scene's destructor runs there.
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}

struct OurChain
{
    OurChain()
    {
        // Null for the first link, which leaves its hinge connected to no body and so held by the
        // world.
        Rigidbody* previous = nullptr;
        for (int i = 0; i < ChainCount(); ++i)
        {
            Vantu::GameObject* link = CreateGameObject("Link", "Transform", nullptr);
            link->GetTransform()->SetPosition(LinkPosition(i));
            static_cast<SphereCollider*>(AddComponentByName(*link, "SphereCollider", nullptr))->SetRadius(0.1f);
            Rigidbody* body = static_cast<Rigidbody*>(AddComponentByName(*link, "Rigidbody", nullptr));
            HingeJoint* hinge = static_cast<HingeJoint*>(AddComponentByName(*link, "HingeJoint", nullptr));
            hinge->SetAxis(Vector3f(0, 0, 1));
            hinge->SetConnectedBody(PPtr<Rigidbody>(previous));
            // In the link's own frame this is the place of the previous link: for link 1, (0.6,
            // -0.8) + (-0.3, 0.4) = (0.3, -0.4). For link 0 it is the origin.
            hinge->SetAnchor(Vector3f(-kLink * 0.6f, kLink * 0.8f, 0.0f));
            // Comes after the axis, connected body and anchor, so that the joint is made from
            // them.
            hinge->Create();
            previous = body;
            ids.push_back(link->GetInstanceID());
        }
    }
    ~OurChain()
    {
        // The manager outlives the scene and steps whatever is in it, so links left behind would
        // add to the next iteration's work. The objects are looked up again by id.
        for (int id : ids)
            DestroyObjectHighLevel(Object::IDToPointer(id));
    }
    std::vector<int> ids;
};

struct PeerChain : PeerWorld<btHingeConstraint>
{
    PeerChain()
    {
        btRigidBody* previous = nullptr;
        for (int i = 0; i < ChainCount(); ++i)
        {
            btRigidBody& body = AddBody(LinkPosition(i));
            const btVector3 pivot(-kLink * 0.6f, kLink * 0.8f, 0.0f);
            const btVector3 axis(0, 0, 1);
            // The first link uses the one-body constructor, which hinges it to the world. For the
            // others the pivot in the previous body is its centre, the same world point as the
            // pivot in this body.
            if (previous == nullptr)
                constraints.push_back(std::make_unique<btHingeConstraint>(body, pivot, axis));
            else
                constraints.push_back(
                    std::make_unique<btHingeConstraint>(body, *previous, pivot, btVector3(0, 0, 0), axis, axis));
            // The true turns off collisions between the two linked bodies.
            world.addConstraint(constraints.back().get(), true);
            previous = &body;
        }
    }
};

void HingeChainFixedUpdate_Ours(benchmark::State& state)
{
    PhysicsManager& manager = BenchmarkPhysicsManager();
    // The scene argument is not used: FixedUpdate steps the shared manager, in which the chain's
    // objects live.
    TimeSteps<OurChain>(state, ChainSteps(), [&](OurChain&) { manager.FixedUpdate(kStep); });
}
BENCHMARK(HingeChainFixedUpdate_Ours)->Unit(benchmark::kMillisecond);

void HingeChainFixedUpdate_Peer(benchmark::State& state)
{
    // 0 substeps makes Bullet take a single step of exactly kStep, matching one FixedUpdate.
    TimeSteps<PeerChain>(state, ChainSteps(), [](PeerChain& chain) { chain.world.stepSimulation(kStep, 0, kStep); });
}
BENCHMARK(HingeChainFixedUpdate_Peer)->Unit(benchmark::kMillisecond);

int FieldCount()
{
    return (int)BenchmarkDataSize(200);
}

int FieldSteps()
{
    return (int)BenchmarkDataSize(100);
}

// Far apart, so that no two bodies touch, and far from the chain's scene.
Vector3f FieldPosition(int i)
{
    // Rows of 20 with 2 m between bodies: body 45 is at (10, 500, 4). Even if two neighbours both
    // moved the full kFieldLimit towards each other, they would be 1 m apart, well over their 0.2
    // diameter.
    return Vector3f((float)(i % 20) * 2.0f, 500.0f, (float)(i / 20) * 2.0f);
}

const float kFieldLimit = 0.5f;
// On a body of mass 1 gravity stretches this spring by 9.81 / 50, about 0.2, so the body comes to
// rest inside the 0.5 limit.
const float kFieldSpring = 50.0f;
const float kFieldDamper = 2.0f;

struct OurField
{
    OurField()
    {
        for (int i = 0; i < FieldCount(); ++i)
        {
            Vantu::GameObject* object = CreateGameObject("Held", "Transform", nullptr);
            object->GetTransform()->SetPosition(FieldPosition(i));
            static_cast<SphereCollider*>(AddComponentByName(*object, "SphereCollider", nullptr))->SetRadius(0.1f);
            AddComponentByName(*object, "Rigidbody", nullptr);
            auto* joint = static_cast<ConfigurableJoint*>(AddComponentByName(*object, "ConfigurableJoint", nullptr));
            joint->m_XMotion = joint->m_YMotion = joint->m_ZMotion = ConfigurableJoint::kMotionLimited;
            // Locked rotation corresponds to the zero-width angular limits in PeerField.
            joint->m_AngularXMotion = joint->m_AngularYMotion = joint->m_AngularZMotion =
                ConfigurableJoint::kMotionLocked;
            joint->m_LinearLimit = {kFieldLimit, 0.0f, 0.0f};
            joint->m_XDrive = joint->m_YDrive = joint->m_ZDrive = {3, kFieldSpring, kFieldDamper, 3.4028235e38f};
            // The fields above are written directly, so they have to be filled in before the joint
            // is created from them.
            joint->Create();
            ids.push_back(object->GetInstanceID());
        }
    }
    ~OurField()
    {
        for (int id : ids)
            DestroyObjectHighLevel(Object::IDToPointer(id));
    }
    std::vector<int> ids;
};

struct PeerField : PeerWorld<btGeneric6DofSpring2Constraint>
{
    PeerField()
    {
        for (int i = 0; i < FieldCount(); ++i)
        {
            const Vector3f p = FieldPosition(i);
            btRigidBody& body = AddBody(p);
            const btTransform local = btTransform::getIdentity();
            // Bullet's fixed body sits at the world origin, so the frame on its side is simply the
            // body's starting position in the world. The joint therefore starts with no offset, in
            // the middle of its limits.
            const btTransform pinned(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z));
            constraints.push_back(std::make_unique<btGeneric6DofSpring2Constraint>(
                body, btTypedConstraint::getFixedBody(), local, pinned, RO_XYZ));
            btGeneric6DofSpring2Constraint& joint = *constraints.back();
            // Axes 0 to 2 are the linear ones and 3 to 5 the angular ones; equal lower and upper
            // limits lock an axis.
            for (int axis = 0; axis < 3; ++axis)
            {
                joint.setLimit(axis, -kFieldLimit, kFieldLimit);
                joint.setLimit(axis + 3, 0.0f, 0.0f);
                joint.enableSpring(axis, true);
                joint.setStiffness(axis, kFieldSpring);
                joint.setDamping(axis, kFieldDamper);
                // The spring pulls back to zero offset, the point where the body started.
                joint.setEquilibriumPoint(axis, 0.0f);
            }
            world.addConstraint(&joint, true);
        }
    }
};

void ConfigurableJointFieldFixedUpdate_Ours(benchmark::State& state)
{
    PhysicsManager& manager = BenchmarkPhysicsManager();
    TimeSteps<OurField>(state, FieldSteps(), [&](OurField&) { manager.FixedUpdate(kStep); });
}
BENCHMARK(ConfigurableJointFieldFixedUpdate_Ours)->Unit(benchmark::kMillisecond);

void ConfigurableJointFieldFixedUpdate_Peer(benchmark::State& state)
{
    TimeSteps<PeerField>(state, FieldSteps(), [](PeerField& field) { field.world.stepSimulation(kStep, 0, kStep); });
}
BENCHMARK(ConfigurableJointFieldFixedUpdate_Peer)->Unit(benchmark::kMillisecond);
}  // namespace
