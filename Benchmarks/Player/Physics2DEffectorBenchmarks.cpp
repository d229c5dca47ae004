// 2D effectors and joints against the bare library: bodies pushed by an area
// and a point effector against the same forces applied by a plain loop before
// each library step, and a chain of hinges against the same chain of the
// library's revolute joints.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <cmath>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Physics2D/AreaEffector2D.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/CircleCollider2D.h"
#include "Runtime/Physics2D/HingeJoint2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Physics2DWorld.h"
#include "Runtime/Physics2D/PointEffector2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// 200 bodies fill the 20 by 10 grid of BodyPlace exactly, and in the chain benchmarks the same
// count makes a row of links 0.5 apart, 99.5 units from the first centre to the last.
const int kBodyCount = 200;
const int kSteps = 300;
const float kTimeStep = 0.02f;
const float kAreaMagnitude = 3.0f;
const float kPointMagnitude = -10.0f;

// Columns come from i % 20 and rows from i / 20, one unit apart: i = 0 lands at (-9.5, -4.5) and i
// = 199 at (9.5, 4.5). The half-unit offsets keep every body off the origin, where the point force
// would have no direction, and circles of radius 0.2 start without touching.
Vector2f BodyPlace(int i)
{
    return Vector2f(-9.5f + (float)(i % 20), -4.5f + (float)(i / 20));
}

// A world of the engine's own without gravity, for the length of one run.
class Scene
{
public:
    // The interface and the settings slot are read before they are overwritten, because the
    // destructor puts those same values back. The world is restarted only after both replacements
    // are installed, and the settings get their load call last, when the new world exists.
    Scene()
    {
        EnsureEngineClassesInitialized();
        m_Manager = VANTU_NEW(Physics2DManager, kMemPhysics2D);
        m_PreviousInterface = GetPhysics2DInterface();
        SetPhysics2DInterface(m_Manager);
        m_Settings = MakeLiveObject<Physics2DSettings>();
        m_Settings->Reset();
        m_PreviousSettings = GetManagerSlot(kPhysics2DSettingsSlot);
        SetManagerSlot(kPhysics2DSettingsSlot, m_Settings);
        Physics2DWorld::Shutdown();
        Physics2DWorld::Initialize();
        m_Settings->OnAfterLoad(0);
    }
    // Objects go in reverse order of creation while the world is still up, so in the hinge chain
    // each link is destroyed before the neighbour its joint is connected to.
    ~Scene()
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObjectHighLevel(*it);
        Physics2DWorld::Shutdown();
        // The slot is switched back before the settings object is destroyed, so it never points at
        // a dead object. The final Initialize runs with the former interface and settings in place
        // and leaves a world running for whatever comes next.
        SetManagerSlot(kPhysics2DSettingsSlot, m_PreviousSettings);
        DestroySingleObject(m_Settings);
        // The module's own manager, if the program made one, is put back.
        SetPhysics2DInterface(m_PreviousInterface);
        VANTU_DELETE(m_Manager, kMemPhysics2D);
        Physics2DWorld::Initialize();
    }
    // The scene keeps the pointer and destroys the object itself, so callers must not.
    Vantu::GameObject* Make(Vector2f at)
    {
        Vantu::GameObject* gameObject = CreateGameObject("body", "Transform", nullptr);
        gameObject->GetTransform()->SetPosition(Vector3f(at.x, at.y, 0.0f));
        m_Objects.push_back(gameObject);
        return gameObject;
    }
    // The cast is unchecked: T has to be the class that name stands for.
    template <class T>
    T* Add(Vantu::GameObject* gameObject, const char* name)
    {
        return static_cast<T*>(AddComponentByName(*gameObject, name, nullptr));
    }
    Physics2DManager& Manager() { return *m_Manager; }

private:
    Physics2DManager* m_Manager = nullptr;
    Physics2DSettings* m_Settings = nullptr;
    Object* m_PreviousSettings = nullptr;
    IPhysics2D* m_PreviousInterface = nullptr;
    std::vector<Vantu::GameObject*> m_Objects;
};

// The circle is added before the body, so it is created again at the end, when the body exists and
// has its settings. Sleep is turned off so that resting bodies cannot drop out of the simulation
// and make later steps cheaper; the peers do the same with allowSleep.
Rigidbody2D* AddBall(Scene& scene, Vector2f at, float radius)
{
    Vantu::GameObject* gameObject = scene.Make(at);
    scene.Add<CircleCollider2D>(gameObject, "CircleCollider2D")->SetRadius(radius);
    Rigidbody2D* body = scene.Add<Rigidbody2D>(gameObject, "Rigidbody2D");
    body->SetGravityScale(0.0f);
    body->SetAngularDrag(0.0f);
    body->SetSleepingMode(Rigidbody2D::kNeverSleep);
    static_cast<Collider2D*>(gameObject->GetComponentExactClassID(ClassID(CircleCollider2D)))
        ->RecreateCollider(false, nullptr);
    return body;
}

// The engine gives each body its stored mass of 1 whatever its shape, and
// the inertia of its circle at that mass.
void SetEngineMass(b2Body* body)
{
    // Call this after CreateFixture, which recomputes the mass from the density and would
    // overwrite these values. Density 1 on a circle of radius 0.2 would give a mass of about 0.126
    // instead of 1. The inertia is half the mass times the radius squared, 0.5 * 1 * 0.04 = 0.02.
    b2MassData mass;
    mass.mass = 1.0f;
    mass.center.SetZero();
    mass.I = 0.5f * 0.2f * 0.2f;
    body->SetMassData(&mass);
}

void BM_Physics2DEffectorForces_Ours(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Building the scene is kept off the clock. The inner braces end the scene's life before
        // timing resumes, so its teardown is not measured either.
        state.PauseTiming();
        {
            Scene scene;
            Vantu::GameObject* area = scene.Make(Vector2f(0.0f, 0.0f));
            AreaEffector2D* areaEffector = scene.Add<AreaEffector2D>(area, "AreaEffector2D");
            // 90 degrees points straight up, the same force as the peer's (0, kAreaMagnitude).
            areaEffector->m_ForceAngle = 90.0f;
            areaEffector->m_ForceMagnitude = kAreaMagnitude;
            BoxCollider2D* box = scene.Add<BoxCollider2D>(area, "BoxCollider2D");
            // Both shapes are far larger than the bodies' travel, so no body leaves them. A run
            // lasts 300 * 0.02 = 6 seconds, in which the area force alone would lift a body of
            // mass 1 by about 0.5 * 3 * 36 = 54 units, against 500 from the centre to the edge of
            // the box.
            box->SetSize(Vector2f(1000.0f, 1000.0f));
            Vantu::GameObject* point = scene.Make(Vector2f(0.0f, 0.0f));
            PointEffector2D* pointEffector = scene.Add<PointEffector2D>(point, "PointEffector2D");
            pointEffector->m_ForceMagnitude = kPointMagnitude;
            CircleCollider2D* circle = scene.Add<CircleCollider2D>(point, "CircleCollider2D");
            circle->SetRadius(1000.0f);
            for (Collider2D* collider : {(Collider2D*)box, (Collider2D*)circle})
            {
                // As triggers the shapes overlap the bodies without blocking them. Each collider
                // is created again after both flags are set.
                collider->SetIsTrigger(true);
                collider->SetUsedByEffector(true);
                collider->RecreateCollider(false, nullptr);
            }
            for (int i = 0; i < kBodyCount; ++i)
                AddBall(scene, BodyPlace(i), 0.2f);
            state.ResumeTiming();
            for (int step = 0; step < kSteps; ++step)
                scene.Manager().Step(kTimeStep);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Physics2DEffectorForces_Ours)->Unit(benchmark::kMillisecond);

void BM_Physics2DEffectorForces_Peer(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        {
            b2World world(b2Vec2(0.0f, 0.0f));
            std::vector<b2Body*> bodies;
            for (int i = 0; i < kBodyCount; ++i)
            {
                b2BodyDef definition;
                definition.type = b2_dynamicBody;
                const Vector2f at = BodyPlace(i);
                definition.position.Set(at.x, at.y);
                definition.allowSleep = false;
                b2Body* body = world.CreateBody(&definition);
                b2CircleShape shape;
                shape.m_radius = 0.2f;
                b2FixtureDef fixture;
                fixture.shape = &shape;
                fixture.density = 1.0f;
                body->CreateFixture(&fixture);
                SetEngineMass(body);
                bodies.push_back(body);
            }
            state.ResumeTiming();
            const b2Vec2 areaForce(0.0f, kAreaMagnitude);
            for (int step = 0; step < kSteps; ++step)
            {
                // The library clears applied forces at the end of each step, so both have to be
                // applied again before the next one. Acting at the centre of mass, they add no
                // torque.
                for (b2Body* body : bodies)
                {
                    body->ApplyForce(areaForce, body->GetWorldCenter(), true);
                    // The effector sits at the origin, so a body's position is also its direction
                    // from it. Normalize scales that to unit length, and the negative magnitude
                    // turns the force inward with the same strength at every distance: a body at
                    // (3, 4) gives (0.6, 0.8) and a force of (-6, -8).
                    b2Vec2 direction = body->GetWorldCenter();
                    const float length = direction.Normalize();
                    (void)length;
                    body->ApplyForce(kPointMagnitude * direction, body->GetWorldCenter(), true);
                }
                // 8 velocity and 3 position iterations per step.
                world.Step(kTimeStep, 8, 3);
            }
            benchmark::DoNotOptimize(world.GetBodyList()->GetPosition());
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Physics2DEffectorForces_Peer)->Unit(benchmark::kMillisecond);

void BM_Physics2DHingeChain_Ours(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        {
            Scene scene;
            // Set for this scene's world, which is shut down with the scene.
            Box2DAdapter::SetGravity(GetBox2DWorld(), Vector2f(0.0f, -9.81f));
            Rigidbody2D* previous = nullptr;
            for (int i = 0; i < kBodyCount; ++i)
            {
                Rigidbody2D* body = AddBall(scene, Vector2f(0.5f * (float)i, 0.0f), 0.2f);
                // AddBall leaves the scale at 0, which would keep the chain from falling.
                body->SetGravityScale(1.0f);
                HingeJoint2D* hinge = scene.Add<HingeJoint2D>(body->GetGameObject(), "HingeJoint2D");
                // The first link hangs from the world at its own place.
                if (previous != nullptr)
                    hinge->SetConnectedRigidBody(previous);
                // Both anchors name the same starting point, so the joints begin without error to
                // correct. Link 4 has its centre at 2.0 and its anchor at 1.75; link 3, at 1.5,
                // reaches 1.75 with its +0.25. The first link has no connected body, so its
                // connected anchor is a world position, equal to its own anchor because its centre
                // is at the origin.
                hinge->SetConnectedAnchor(previous != nullptr ? Vector2f(0.25f, 0.0f) : Vector2f(-0.25f, 0.0f));
                hinge->SetAnchor(Vector2f(-0.25f, 0.0f));
                // Created again once the connected body and both anchors are set.
                hinge->ReCreate(false);
                previous = body;
            }
            state.ResumeTiming();
            for (int step = 0; step < kSteps; ++step)
                scene.Manager().Step(kTimeStep);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Physics2DHingeChain_Ours)->Unit(benchmark::kMillisecond);

void BM_Physics2DHingeChain_Peer(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        {
            b2World world(b2Vec2(0.0f, -9.81f));
            b2BodyDef groundDefinition;
            // A default definition gives a static body at the origin, so local anchors on it equal
            // world positions. It stands in for the missing connected body of the first hinge.
            b2Body* ground = world.CreateBody(&groundDefinition);
            b2Body* previous = nullptr;
            for (int i = 0; i < kBodyCount; ++i)
            {
                b2BodyDef definition;
                definition.type = b2_dynamicBody;
                definition.position.Set(0.5f * (float)i, 0.0f);
                definition.allowSleep = false;
                definition.angularDamping = 0.0f;
                b2Body* body = world.CreateBody(&definition);
                b2CircleShape shape;
                shape.m_radius = 0.2f;
                b2FixtureDef fixture;
                fixture.shape = &shape;
                fixture.density = 1.0f;
                body->CreateFixture(&fixture);
                SetEngineMass(body);
                b2RevoluteJointDef joint;
                // The new link is body A and its predecessor body B, so the anchors pair up as in
                // the engine's chain: -0.25 on the new link, +0.25 on the previous one.
                joint.bodyA = body;
                joint.bodyB = previous != nullptr ? previous : ground;
                joint.localAnchorA.Set(-0.25f, 0.0f);
                joint.localAnchorB = previous != nullptr ? b2Vec2(0.25f, 0.0f) : b2Vec2(-0.25f, 0.0f);
                world.CreateJoint(&joint);
                previous = body;
            }
            state.ResumeTiming();
            for (int step = 0; step < kSteps; ++step)
                world.Step(kTimeStep, 8, 3);
            benchmark::DoNotOptimize(world.GetBodyList()->GetPosition());
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Physics2DHingeChain_Peer)->Unit(benchmark::kMillisecond);
}  // namespace
