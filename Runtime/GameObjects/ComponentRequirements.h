#pragma once

#include "Runtime/Containers/dynamic_array.h"

// Which component classes need which others on the same game object, which
// exclude each other, and which may occur several times. Built on the first
// query, once every class is registered; a rule for a class holds for every
// class derived from it. Main thread only.

// Classes that must be present (satisfied by a component of a derived class);
// sorted, no duplicates.
const dynamic_array<int>& GetRequiredComponentClasses(int classID);
// Classes that must be absent (violated by a component of a derived class);
// sorted, no duplicates.
const dynamic_array<int>& GetConflictingComponents(int classID);
// Whether a game object may hold several components of exactly this class.
bool AllowsMultipleInclusion(int classID);
