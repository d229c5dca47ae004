// A hanging chain of bodies linked by hinges, stepped through the engine
// against the same bodies and hinge constraints in Bullet used directly.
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
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SphereCollider.h"

namespace
{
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
    return Vector3f((float)(i + 1) * kLink * 0.6f, -(float)(i + 1) * kLink * 0.8f, 0.0f);
}

struct OurChain
{
    OurChain()
    {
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
            hinge->SetAnchor(Vector3f(-kLink * 0.6f, kLink * 0.8f, 0.0f));
            hinge->Create();
            previous = body;
            ids.push_back(link->GetInstanceID());
        }
    }
    ~OurChain()
    {
        for (int id : ids)
            DestroyObjectHighLevel(Object::IDToPointer(id));
    }
    std::vector<int> ids;
};

struct PeerChain
{
    PeerChain() : dispatcher(&configuration), world(&dispatcher, &broadphase, &solver, &configuration)
    {
        world.setGravity(btVector3(0, -9.81f, 0));
        shape = std::make_unique<btSphereShape>(0.1f);
        btVector3 inertia;
        shape->calculateLocalInertia(1.0f, inertia);
        btRigidBody* previous = nullptr;
        for (int i = 0; i < ChainCount(); ++i)
        {
            const Vector3f p = LinkPosition(i);
            btTransform pose(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z));
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, shape.get(), inertia);
            info.m_startWorldTransform = pose;
            bodies.push_back(std::make_unique<btRigidBody>(info));
            btRigidBody& body = *bodies.back();
            world.addRigidBody(&body);
            const btVector3 pivot(-kLink * 0.6f, kLink * 0.8f, 0.0f);
            const btVector3 axis(0, 0, 1);
            if (previous == nullptr)
                hinges.push_back(std::make_unique<btHingeConstraint>(body, pivot, axis));
            else
                hinges.push_back(
                    std::make_unique<btHingeConstraint>(body, *previous, pivot, btVector3(0, 0, 0), axis, axis));
            world.addConstraint(hinges.back().get(), true);
            previous = &body;
        }
    }
    ~PeerChain()
    {
        for (auto& hinge : hinges)
            world.removeConstraint(hinge.get());
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
    }
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
    std::unique_ptr<btSphereShape> shape;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btHingeConstraint>> hinges;
};

void HingeChainFixedUpdate_Ours(benchmark::State& state)
{
    PhysicsManager& manager = BenchmarkPhysicsManager();
    for (auto _ : state)
    {
        state.PauseTiming();
        {
            OurChain chain;
            state.ResumeTiming();
            for (int i = 0; i < ChainSteps(); ++i)
                manager.FixedUpdate(kStep);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(HingeChainFixedUpdate_Ours)->Unit(benchmark::kMillisecond);

void HingeChainFixedUpdate_Peer(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        {
            auto chain = std::make_unique<PeerChain>();
            state.ResumeTiming();
            for (int i = 0; i < ChainSteps(); ++i)
                chain->world.stepSimulation(kStep, 0, kStep);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(HingeChainFixedUpdate_Peer)->Unit(benchmark::kMillisecond);
}  // namespace
