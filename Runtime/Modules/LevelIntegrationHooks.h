#pragma once

#include <cstddef>

class Object;

// Modules that take over parts of a level once the level loader has
// integrated it (the additive merge of navigation data). Load kinds: 0 a
// level that replaces the scene, 1 and 5 a level added to it, 2 the main data.
typedef void (*LevelIntegrationHook)(const char* levelName, Object* const* loadedObjects, size_t count, int loadKind);

// A hook registered twice runs once; false when the table is full.
bool RegisterLevelIntegrationHook(LevelIntegrationHook hook);
void UnregisterLevelIntegrationHook(LevelIntegrationHook hook);
void RunLevelIntegrationHooks(const char* levelName, Object* const* loadedObjects, size_t count, int loadKind);
