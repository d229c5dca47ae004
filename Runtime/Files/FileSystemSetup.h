#pragma once

#include <cstdint>
#include <string>

// What the player start-up provides to the file-system layer.

// Creates the file-system registry (label File); the start-up calls it right
// after the memory manager is up and before the start-up callbacks run. A
// second call keeps the registry that exists.
void CreateFileSystem();
// Destroys the registry: the local handler, then the memory handler, then the
// registry itself. The start-up calls it after the cleanup callbacks and then
// clears the current directory.
void DestroyFileSystem();

// The app shell's caches folder; empty when the shell gives none.
std::string GetCachesFolderPath();

// Mask bit 0x1 or 0x8: sets (values bit 0x1 or 0x8) or clears the path's
// exclude-from-backup mark through the app shell and returns whether that
// worked; any other mask does nothing and returns true.
bool PlatformSetFileFlags(const char* path, uint32_t mask, uint32_t values);
