#pragma once

#include <string>
#include <vector>

// The game's content: a folder holding "game.json" (levels, tags, layers,
// script settings, the shared assets' file) and one "Scenes/<level>.json"
// per level. Written into a bundle's data folder through the engine's own
// objects and writers: level 0 into "mainData" beside the global managers,
// level N into "level<N-1>", each level's scripts and generated assets into
// "sharedassets<N>.assets".
struct GameContentOptions
{
    std::string contentFolder;
    std::string bundle;
    // The assemblies' files in load order, the engine's first; they are
    // opened from their folder, and their file names go into the script
    // manager's list.
    std::vector<std::string> assemblies;
};

// Builds everything before it writes anything: on an unknown class, field,
// asset or reference (or a malformed file) it returns false with the file,
// the entry and the reason, and no file is written. Needs the classes
// registered and the manager table's class ids resolved; starts the script
// runtime itself.
bool WriteGameContent(const GameContentOptions& options, std::string& error);
