#pragma once

#include <string>
#include <vector>

struct DataFolderDescription;

// The game's content: a folder holding "game.json" (levels, tags, layers,
// script settings, the shared assets' file) and one "Scenes/<level>.json"
// per level. Written into a bundle's data folder through the engine's own
// objects and writers: level 0 into "mainData" beside the global managers,
// level N into "level<N-1>", each level's scripts and generated assets into
// "sharedassets<N>.assets".
struct GameContentOptions
{
    // The game's folder first; each later folder (the tests' fixtures) may
    // add levels, tags, layers, script settings and assets in a game.json of
    // its own, and objects to any level in Scenes/<level>.json.
    std::vector<std::string> contentFolders;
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
// runtime itself. The main data's other settings come from the description:
// the content sets its levels, its scene and its managers' tags, layers and
// assemblies after the description's own preparation.
bool WriteGameContent(const GameContentOptions& options, const DataFolderDescription& mainData, std::string& error);
