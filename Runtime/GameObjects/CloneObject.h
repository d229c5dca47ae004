#pragma once

#include <utility>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

// Cloning: a game object is copied with its components and its whole
// transform subtree, a component with its game object's subtree (its own
// clone is returned), any other object alone. Every copied object except game
// objects and plain transforms goes through its own transfer: written into a
// memory stream, read back into its clone, and its references to copied
// objects redirected to their clones. Main thread only.

// Pairs of {source instance id, clone instance id}, sorted by source once the
// clones are made. The caller owns it for one clone operation.
typedef dynamic_array<std::pair<int, int>> TempRemapTable;

// A remap table under the temporary label with room for 64 pairs.
TempRemapTable MakeTempRemapTable();

// Clones, appends "(Clone)" to the name and awakens the clones.
Object* CloneObject(Object& source);
// Clones, renames and places the clone's transform at the world position and
// rotation. The clones are not awakened: the caller does that with
// AwakeAndActivateClonedObjects once it is done with them.
Object* CloneObjectAt(Object& source, const Vector3f& position, const Quaternionf& rotation, TempRemapTable& table);
// CloneObjectAt, then awakening: the scripting API's instantiation.
Object* Instantiate(Object& source, const Vector3f& position, const Quaternionf& rotation);
// The copy itself: produces the clones, fills and sorts the table, copies the
// state; returns the clone of the source.
Object* CloneObjectImpl(Object& source, TempRemapTable& table);
// Clears every clone's hide flags and runs their after-load hooks (created at
// run time): game objects join the active lists and behaviours their update
// lists according to the copied state.
void AwakeAndActivateClonedObjects(TempRemapTable& table);
