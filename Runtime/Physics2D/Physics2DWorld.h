#pragma once

#include "Runtime/Math/Vector2.h"
#include "Runtime/Physics2D/CollisionListener2D.h"

class b2World;
class b2Body;
class IPhysics2D;
class Physics2DManager;

// The one 2D world of the process: the simulation library's world with its
// static ground body, and the module object that steps it. Every part of the
// module reaches the world through here; between Initialize and Shutdown the
// pointers are set.
struct Physics2DWorld
{
    IPhysics2D* module = nullptr;
    b2World* world = nullptr;
    b2Body* groundBody = nullptr;
    // Installed on every world made here; lives as long as the process.
    CollisionListener2D listener;

    // A world with the gravity and its ground body (static, at the origin,
    // no owner).
    static void Create(Vector2f gravity);
    // The ground body, then the world; both become null.
    static void Destroy();
    // After a scene unload: a fresh world with the settings' gravity, but
    // only when the old one holds nothing besides the bare ground body.
    static void RecreateIfEmpty();
    // Module start: takes the published module and makes the world with the
    // default gravity.
    static void Initialize();
    static void Shutdown();
};

Physics2DWorld& GetPhysics2DWorld();
b2World* GetBox2DWorld();
b2Body* GetStaticGroundBody();
// The module object, or null while the module is not running.
Physics2DManager* GetPhysics2DManager();
CollisionListener2D& GetCollisionListener2D();
