#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

struct PhysicsCollision;
struct PhysicsCollision2D;

// The managed "Collision" for one delivery of a collision record, never null:
// it describes the other side as the receiving side sees it (the flipped flag
// tells which side receives), with one "ContactPoint" per contact in list
// order. The record is not changed. Main thread: it allocates managed objects.
ScriptingObject* ConvertCollisionToScript(const PhysicsCollision& collision);

// The managed "Collision2D" for one delivery of a 2D collision record: the
// other side's rigid body and collider, one "ContactPoint2D" per contact
// point, the relative velocity and the enabled flag, seen from the receiving
// side (swap set: side A receives). Never null with the classes present.
ScriptingObject* ConvertCollision2DToScript(const PhysicsCollision2D& collision);

// Publishes ConvertCollisionToScript as the physics module's script-side
// converter (IScriptCollisionConverter) while the script assemblies are open.
void InstallScriptCollisionConverter();
void RemoveScriptCollisionConverter();
