#pragma once

#include <string>

// The engine's temporary cache folder: the application's caches folder, made
// absolute when it exists; empty when the shell knows none.
std::string GetTemporaryCachePath();
