/*
 * Gives each test its own physics environment and the helpers that fill it with objects. SetUp
 * starts a test world, which installs a new module object and settings before rebuilding the 2D
 * world, and copies both pointers for the tests. TearDown destroys leftover objects first and
 * stops the world last, so bodies go while their world still exists.
 */
#include "Runtime/Physics2D/Tests/Physics2DWorldFixture.h"

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Physics2D/Physics2DWorld.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

void Physics2DWorldTest::SetUpTestSuite()
{
    EnsureEngineClassesInitialized();
}

void Physics2DTestWorld::Start()
{
    manager = VANTU_NEW(Physics2DManager, kMemPhysics2D);
    SetPhysics2DInterface(manager);
    previousSettings = GetManagerSlot(kPhysics2DSettingsSlot);
    settings = MakeLiveObject<Physics2DSettings>();
    settings->Reset();
    SetManagerSlot(kPhysics2DSettingsSlot, settings);
    Physics2DWorld::Shutdown();
    Physics2DWorld::Initialize();
    settings->OnAfterLoad(0);
}

void Physics2DTestWorld::Stop()
{
    Physics2DWorld::Shutdown();
    // The earlier settings go back into the slot before the test's own are destroyed, so the slot
    // never points at a dead object.
    SetManagerSlot(kPhysics2DSettingsSlot, previousSettings);
    DestroySingleObject(settings);
    SetPhysics2DInterface(nullptr);
    VANTU_DELETE(manager, kMemPhysics2D);
    Physics2DWorld::Initialize();
}

void Physics2DWorldTest::SetUp()
{
    m_World.Start();
    manager = m_World.manager;
    settings = m_World.settings;
}

void Physics2DWorldTest::TearDown()
{
    // Children go with their roots; destroy the roots, latest first.
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
    {
        Object* object = Object::IDToPointer(*it);
        // Tests destroy objects themselves, so the list holds instance IDs and skips one that no
        // longer resolves.
        if (object == nullptr)
            continue;
        Transform* transform = static_cast<Vantu::GameObject*>(object)->GetTransform();
        if (transform == nullptr || transform->GetParent() == nullptr)
            DestroyObjectHighLevel(object);
    }
    m_World.Stop();
}

Vantu::GameObject& Physics2DWorldTest::MakeObject(const char* name, Vector3f position, Vantu::GameObject* parent)
{
    Vantu::GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
    EXPECT_NE(gameObject, nullptr);
    m_Objects.push_back(gameObject->GetInstanceID());
    if (parent != nullptr)
        gameObject->GetTransform()->SetParent(parent->GetTransform(), false);
    // Set after parenting and in world space: a child at (2, 5, 0) under a parent at (0, 5, 0)
    // does not end up at (2, 10, 0).
    gameObject->GetTransform()->SetPosition(position);
    return *gameObject;
}

Vantu::Component* Physics2DWorldTest::AddNamed(Vantu::GameObject& gameObject, const char* className)
{
    std::string error;
    Vantu::Component* component = AddComponentByName(gameObject, className, &error);
    EXPECT_NE(component, nullptr) << className << ": " << error;
    return component;
}

void Physics2DWorldTest::Steps(int count, float timeStep)
{
    for (int i = 0; i < count; ++i)
        manager->Step(timeStep);
}
