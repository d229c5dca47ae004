#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Runtime/Player/Tests/LevelFileTestWriter.h"

class Object;

// Writes the player's data folder with the engine's own writers: "Data/
// mainData" holding the global managers (each written by its own transfer
// code) and the build settings with the level list. The data-folder tool
// and the tests share it.
struct DataFolderDescription
{
    // The build's scenes; level 0 is read from "mainData" itself.
    std::vector<std::string> levels = {"Scenes/Main"};
    // The engine version the data was built with.
    std::string version = "7.1.3f1";
    // Manager-table slots left out of the file (start-up makes some from code,
    // misses others).
    std::vector<int> omittedSlots;
    bool usesOnMouseEvents = false;
    // Called on each manager before it is written (the game's content sets
    // the tags, layers and script assemblies there).
    std::function<void(int slot, Object& manager)> prepareManager;
    // Called on the built-in resources' objects (the built-in list's, each
    // with its file name) before they are written: the game's content makes
    // its built-in font there. Without it the font stays the empty static
    // font the tests read.
    std::function<void(std::vector<Object*>& objects, const std::vector<std::string>& fileNames)>
        prepareBuiltinResources;
    // Level 0's scene, written after the managers, and the files its
    // references reach.
    std::vector<Object*> sceneObjects;
    std::vector<ObjectsFileTestExternal> sceneExternals;
};

// The bytes of "mainData". Needs the classes registered and the manager
// table's class ids resolved.
std::vector<uint8_t> WriteMainDataForTests(const DataFolderDescription& description);

// The built-in resources file: an object of each listed class at its listed
// local id. Needs the classes registered. The skin's textures carry their
// images; with the script runtime started, the skin its styles and font.
std::vector<uint8_t> WriteDefaultResourcesForTests(
    const std::function<void(std::vector<Object*>&, const std::vector<std::string>&)>& prepare = {});

// Writes bundle/Data/mainData, the built-in resources "Data/vantu default
// resources" and "Data/Resources/vantu_builtin_extra" (making the folders);
// false with the reason.
bool WriteDataFolder(const std::string& bundle, const DataFolderDescription& description, std::string& error);
