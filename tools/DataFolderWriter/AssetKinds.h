#pragma once

// The kinds of asset the description's asset file lists, one maker each.
// A maker reads its entry, generates the asset and returns it with the
// objects written wherever it is (a material's shader, a controller's
// clips) and the names of other assets it needs in the same level.
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

class Object;

namespace ContentWriter
{
struct AssetContext
{
    const nlohmann::json& entry;
    // The asset file and the entry's place in it, for messages.
    const std::string& file;
    const std::string& where;
    // The folder of the asset file: files an entry names are read from it.
    const std::filesystem::path& folder;
    // The assets made so far, by name (kinds are made in the table's order);
    // null when there is none of the name.
    Object* (*findAsset)(void* builder, const std::string& name);
    void* builder;
    // A built-in resource of the class by its file name, referenced where it
    // is and never written; null when the list has none.
    Object* (*findBuiltin)(void* builder, const std::string& name, const char* className) = nullptr;
};

struct MadeAsset
{
    Object* asset = nullptr;
    std::vector<Object*> companions;
    std::vector<std::string> uses;
    // Files the asset names, written into the data folder by their path
    // inside it (a clip's sound data).
    std::vector<std::pair<std::string, std::vector<uint8_t>>> dataFiles;
};

struct AssetKind
{
    // The list's key in the asset file.
    const char* key;
    MadeAsset (*make)(const AssetContext& context);
};

// Every kind, in the order they are made; one line a kind.
extern const AssetKind kAssetKinds[];
extern const size_t kAssetKindCount;
}  // namespace ContentWriter
