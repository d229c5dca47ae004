#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

struct PhysicsCollision;

// The managed "Collision" for one delivery of a collision record, never null:
// it describes the other side as the receiving side sees it (the flipped flag
// tells which side receives), with one "ContactPoint" per contact in list
// order. The record is not changed. Main thread: it allocates managed objects.
ScriptingObject* ConvertCollisionToScript(const PhysicsCollision& collision);

// Publishes ConvertCollisionToScript as the physics module's script-side
// converter (IScriptCollisionConverter) while the script assemblies are open.
void InstallScriptCollisionConverter();
void RemoveScriptCollisionConverter();
