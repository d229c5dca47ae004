/*
 * Owns the process's single 2D world in one static object that the free functions read. Initialize
 * takes the module and calls Create, which builds the world, its ground body and the listener;
 * Destroy undoes this, and RecreateIfEmpty runs both to get a fresh world. Pointers to the world
 * or ground body must not be kept across these calls.
 */
#include "Runtime/Physics2D/Physics2DWorld.h"

#include "Runtime/Physics2D/Box2DAdapter.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
Physics2DWorld g_World;
}

Physics2DWorld& GetPhysics2DWorld()
{
    return g_World;
}

b2World* GetBox2DWorld()
{
    return g_World.world;
}

b2Body* GetStaticGroundBody()
{
    return g_World.groundBody;
}

CollisionListener2D& GetCollisionListener2D()
{
    return g_World.listener;
}

Physics2DManager* GetPhysics2DManager()
{
    return static_cast<Physics2DManager*>(g_World.module);
}

void Physics2DWorld::Create(Vector2f gravity)
{
    if (g_World.world != nullptr)
        Destroy();
    g_World.world = Box2DAdapter::CreateWorld(gravity);
    g_World.groundBody = Box2DAdapter::CreateGroundBody(g_World.world);
    g_World.listener.Install(g_World.world);
    // The hooks capture nothing and go through g_World, so they stay valid when the world is
    // replaced.
    Box2DAdapter::SetFixtureDestroyedHook([](b2Fixture* fixture) { g_World.listener.FixtureDestroyed(fixture); });
    Box2DAdapter::SetSensorCreatedHook([](b2Fixture* fixture) { g_World.listener.SensorCreated(fixture); });
    Box2DAdapter::SetJointDestroyedHook(
        [](b2Joint* joint)
        {
            // The library can destroy a joint on its own, for instance along with a body; the
            // owning component must then drop its pointer.
            if (Joint2D* owner = Box2DAdapter::GetJointOwner(joint))
                owner->ForgetJoint(joint);
        });
}

void Physics2DWorld::Destroy()
{
    // On a false result the pointers and the listener's state stay as they were.
    if (!Box2DAdapter::DestroyWorld(g_World.world, g_World.groundBody))
        return;
    g_World.world = nullptr;
    g_World.groundBody = nullptr;
    g_World.listener.Clear();
}

void Physics2DWorld::RecreateIfEmpty()
{
    b2World* world = g_World.world;
    // The ground body counts as one, so a count of 1 is an empty world and 2 means another body is
    // present.
    if (world == nullptr || Box2DAdapter::GetBodyCount(world) > 1 || Box2DAdapter::GetJointCount(world) != 0)
        return;
    // Anything attached to the ground body would be destroyed with the world.
    if (Box2DAdapter::HasFixtures(g_World.groundBody) || Box2DAdapter::HasJoints(g_World.groundBody))
        return;
    Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    const Vector2f gravity = settings != nullptr ? settings->GetGravity() : Vector2f(0.0f, -9.81f);
    Destroy();
    Create(gravity);
}

void Physics2DWorld::Initialize()
{
    g_World.module = GetPhysics2DInterface();
    Create(Vector2f(0.0f, -9.81f));
}

void Physics2DWorld::Shutdown()
{
    // The module pointer is cleared last, so GetPhysics2DManager still answers while the world is
    // torn down.
    Destroy();
    g_World.module = nullptr;
}
