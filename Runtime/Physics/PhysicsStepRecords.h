#pragma once

// The physics manager's per-step state, shared by its two source files.

#include <vector>

#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Startup/PhysicsCollision.h"

struct PhysicsManager::BodyLists
{
    PhysicsListLink<Rigidbody> depth[kDepthListCount];
    PhysicsListLink<RigidbodyInterpolationEntry> interpolation;
};

struct PhysicsManager::ContactRecord
{
    PhysicsCollision collision;
    std::vector<PhysicsContact> points;
};
