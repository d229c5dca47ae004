/*
 * Turns a game's JSON description into the data folder a player loads, by building real engine
 * objects in memory and serializing them. WriteGameContent starts the script runtime, installs a
 * temporary script manager and runs a ContentBuilder: Build reads the game files and assets and
 * then makes each level, and WriteFiles turns the results into files. References between objects
 * are collected while a level is made and resolved once its objects exist. A fault in the
 * description is thrown as a ContentError from wherever it is found and becomes the error text in
 * WriteGameContent. The builder owns what it makes and must be destroyed while the script manager
 * is still in its slot.
 */
#include "tools/DataFolderWriter/GameContent.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TagManager.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/MeshFilter.h"
#include "Runtime/Mono/ScriptAsset.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Player/Tests/DataFolderTestWriter.h"
#include "Runtime/Player/Tests/LevelFileTestWriter.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainCollider.h"
#include "Runtime/Terrain/TerrainData.h"
#include "tools/DataFolderWriter/AssetKinds.h"
#include "tools/DataFolderWriter/ContentReading.h"
#include "tools/DataFolderWriter/EngineFields.h"
#include "tools/DataFolderWriter/FontContent.h"
#include "tools/DataFolderWriter/MixerContent.h"
#include "tools/DataFolderWriter/TerrainContent.h"
#include "tools/DataFolderWriter/UIContent.h"

using nlohmann::json;
using namespace ContentWriter;

namespace
{
// More materials than any generated mesh has sub-meshes.
constexpr size_t kMaxRendererMaterials = 16;

// Holds the whole state of one run. Build must come before WriteFiles, which takes m_Levels[0] for
// granted; ReadGameFile guarantees it by insisting on a level in the first folder. After a fault
// the members may be half filled, and destroying the builder is then the one thing left to do with
// it.
class ContentBuilder
{
public:
    // Both arguments are kept by reference, not copied, so they must outlive the builder.
    ContentBuilder(const GameContentOptions& options, const DataFolderDescription& mainData)
        : m_Options(options), m_MainData(mainData)
    {
    }
    // Runs after a thrown fault as well, so the objects recorded in m_Owned up to that point are
    // released on both paths.
    ~ContentBuilder() { DestroyAll(); }

    void Build();
    bool WriteFiles(std::string& error);

private:
    // What goes into one level's files. The level's index decides the file names and where its
    // scene is written, as WriteFiles shows.
    struct Level
    {
        std::string name;
        // In writing order: a game object, its transform, its components, then its children;
        // render settings stand here too.
        std::vector<Object*> sceneObjects;
        // PreloadData first, then the scripts and assets the level uses.
        std::vector<Object*> sharedObjects;
        // Keyed by the class name as the description spells it, namespace included, and used to
        // make one script asset for each class in the level.
        std::map<std::string, Object*> scriptsByClass;
        // The assets already in sharedObjects, by name. UseAsset tests it so that an asset named
        // by many objects is stored once.
        std::map<std::string, Object*> assetsInShared;
        // The prefabs the level uses, built into its shared assets.
        std::map<std::string, Vantu::GameObject*> prefabs;
        // The level's prefabs of the network manager's table, in the order
        // the content lists them: every listed prefab in the first level,
        // the ones the level uses in the others.
        std::vector<Vantu::GameObject*> networkPrefabs;
    };
    // Kept as its description rather than as objects, because each level that uses the prefab
    // builds a copy of its own from it. The file is remembered so that faults found during such a
    // later build name the place the prefab was written.
    struct Prefab
    {
        json entry;
        std::string file;
    };

    void ReadGame();
    void ReadGameFile(const std::filesystem::path& folder, bool first);
    void ReadAssets(const std::filesystem::path& path);
    void ReadLevel(Level& level);
    Vantu::GameObject* MakeObject(Level& level, const json& entry, Vantu::GameObject* parent, const std::string& path);
    void AddComponents(Level& level, Vantu::GameObject& object, const json& entry, const std::string& path);
    void AddScript(Level& level, Vantu::GameObject& object, const json& component, const std::string& where,
                   ScriptingClass* uiClass = nullptr);
    void SetField(ScriptBehaviour& behaviour, const std::string& name, const json& value, const std::string& where);
    void SetStoredValue(ScriptingObject* owner, void* address, int64_t element, ScriptingType* type, const json& value,
                        const std::string& where, int depth);
    ScriptingObject* MakeRecord(ScriptingClass* klass, const json& value, const std::string& where, int depth,
                                ScriptingObject* existing = nullptr);
    void SetMaterials(Level& level, Renderer& renderer, const json& component, const std::string& where);
    void SetEngineFields(Level& level, Object& component, const std::string& className, const json& fields,
                         const std::string& where);
    Object* UseAsset(Level& level, const std::string& name, const std::string& where);
    Object* UseBuiltinResource(const std::string& name, ScriptingClass* wanted);
    Object* UseBuiltinResourceOfClass(const std::string& name, const char* className);
    void MakeRenderSettings(Level& level, const json& entry);
    Vantu::GameObject* UsePrefab(Level& level, const std::string& name);
    void ResolveReferences(Level& level);
    ScriptingClass* FindScriptClass(const std::string& fullName) const;
    // Static functions with a void pointer, because AssetContext holds plain function pointers,
    // which cannot carry an object; builder is the ContentBuilder itself.
    static Object* FindMadeAsset(void* builder, const std::string& name);
    static Object* FindBuiltin(void* builder, const std::string& name, const char* className);
    void DestroyAll();

    const GameContentOptions& m_Options;
    const DataFolderDescription& m_MainData;
    // The file that fault messages name. It follows the description being worked on:
    // ResolveReferences, UsePrefab and MakeObject change it when they turn to something written in
    // another file.
    std::string m_LevelFileShown;
    // A tag's position here fixes its number, kFirstUserTag plus the index, so the order must not
    // change between ReadGame and WriteFiles.
    std::vector<std::string> m_Tags;
    std::map<int, std::string> m_Layers;
    // Looked up by the exact class name a component gives in AddScript, so both places have to
    // spell the namespace the same way.
    std::map<std::string, int> m_ExecutionOrders;
    // The built-in font's face, when a game file names one.
    std::unique_ptr<FontFace> m_BuiltinFont;
    // Translates tag and layer names into numbers while objects are made. It is the builder's own
    // helper and is not written; WriteFiles registers the same names again in the manager that is.
    TagManager* m_TagNames = nullptr;
    // Shares one set of names with m_Prefabs: ReadAssets refuses a name that is already in either.
    std::map<std::string, Object*> m_Assets;
    std::map<std::string, Prefab> m_Prefabs;
    // What an asset takes with it into every level that uses it: objects
    // written beside it, and other assets by name.
    std::map<Object*, std::vector<Object*>> m_AssetCompanions;
    // The named assets were made earlier, which ReadAssets checks, so following these names cannot
    // run in a circle.
    std::map<Object*, std::vector<std::string>> m_AssetUses;
    // The prefabs that may be created over the network, with the file that
    // named each. Every level's copies get an id of their own in the main
    // data's network manager, which reaches every level's shared assets.
    std::vector<std::pair<std::string, std::string>> m_NetworkPrefabs;
    // Filled by ReadGame and not resized afterwards: Build and ReadLevel hold references into it,
    // and ReadLevel recognizes the first level by its address.
    std::vector<Level> m_Levels;
    // Where the objects being made are written: the level's scene, or its
    // shared assets while a prefab is made.
    std::vector<Object*>* m_Written = nullptr;
    // Everything DestroyAll has to release. Components are not listed on their own, as they go
    // with their game objects.
    std::vector<Object*> m_Owned;
    // Scene objects of the level being read by their path from the root;
    // references resolve after every object of the level exists.
    std::map<std::string, Vantu::GameObject*> m_ObjectsByPath;
    // The inactive holder of the level being read and the roots it holds.
    Vantu::GameObject* m_Holder = nullptr;
    // UsePrefab swaps this list out, so a prefab's root is detached with the prefab and not mixed
    // with the level's.
    std::vector<Vantu::GameObject*> m_Roots;
    // A reference is stored into a field of a script, of a record the
    // description made, or into an element of an array it made.
    struct PendingReference
    {
        ScriptingObject* owner;
        // The field's place inside owner. It is used when element is -1; an array's element is
        // stored through owner and its index instead.
        void* address;
        ScriptingClass* wanted;
        // The element's index when owner is an array, else -1.
        int64_t element;
        // An object's path, a prefab's, an asset's or a built-in resource's name, optionally
        // followed by a colon and a class name.
        std::string target;
        // Kept with the reference because by the time it is resolved m_LevelFileShown may have
        // moved on to another file.
        std::string file;
        std::string where;
    };
    std::vector<PendingReference> m_PendingReferences;
    // Stand-ins for the built-in resources references name, with their local
    // ids in the built-in resources file; every file written lists them.
    std::vector<Object*> m_Builtins;
    // Runs parallel to m_Builtins: the id at an index belongs to the object at the same index, so
    // the two are pushed to together.
    std::vector<int64_t> m_BuiltinIDs;
    // Files the assets name, by their path inside the data folder.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> m_DataFiles;
};

// Splits at the last dot: "Game.Doors.Hinge" is searched as class Hinge in namespace Game.Doors,
// and plain "Hinge" in the empty namespace. The first image that has the class wins, in the order
// the assemblies are loaded. Images that are null are skipped, and null is returned when none has
// it, which lets callers word their own message.
ScriptingClass* ContentBuilder::FindScriptClass(const std::string& fullName) const
{
    const size_t dot = fullName.rfind('.');
    const std::string nameSpace = dot == std::string::npos ? std::string() : fullName.substr(0, dot);
    const std::string name = dot == std::string::npos ? fullName : fullName.substr(dot + 1);
    ScriptManager& manager = GetScriptManager();
    // The engine's own assembly (image 0) holds no game scripts.
    for (size_t i = 1; i < manager.GetImageCount(); ++i)
    {
        if (ScriptingImage* image = manager.GetImage((int)i))
        {
            if (ScriptingClass* klass = ScriptingClassFromName(image, nameSpace.c_str(), name.c_str()))
                return klass;
        }
    }
    return nullptr;
}

// Gathers the settings of every content folder first and only then numbers the tags, so that tags
// from later folders continue the count of earlier ones. Levels are not touched here; they need
// the finished assets, tags and execution orders.
void ContentBuilder::ReadGame()
{
    for (size_t i = 0; i < m_Options.contentFolders.size(); ++i)
    {
        const std::filesystem::path folder(m_Options.contentFolders[i]);
        // A later folder adds to the first one; its game.json is optional.
        if (i == 0 || std::filesystem::exists(folder / "game.json"))
            ReadGameFile(folder, i == 0);
    }
    // The registration loops below must match those in WriteFiles. MakeObject stores the number
    // this manager gives for a name, and the player reads that number against the written manager.
    m_TagNames =
        static_cast<TagManager*>(Object::Produce(ClassID(TagManager), 0, kMemBaseObject, kCreateObjectDefault));
    m_Owned.push_back(m_TagNames);
    m_TagNames->RegisterDefaultTagsAndLayers();
    for (size_t i = 0; i < m_Tags.size(); ++i)
        m_TagNames->RegisterTag(TagManager::kFirstUserTag + (int)i, m_Tags[i]);
    for (const auto& layer : m_Layers)
        m_TagNames->RegisterLayer(layer.first, layer.second);
}

// Merges one folder's game.json into the members. The first folder must list a level, later ones
// may leave everything out. Repeats are judged across folders, since the members already hold what
// earlier files gave: a second built-in font, a level listed twice or a network prefab listed
// twice is a fault.
void ContentBuilder::ReadGameFile(const std::filesystem::path& folder, bool first)
{
    const std::string file = (folder / "game.json").string();
    const json game = ReadJsonFile(folder / "game.json", file);
    CheckKeys(game, {"levels", "tags", "layers", "scripts", "assets", "networkPrefabs", "builtinFont"}, file, "");
    if (auto font = game.find("builtinFont"); font != game.end())
    {
        if (m_BuiltinFont != nullptr)
            Fail(file, "builtinFont", "a second description of the built-in font");
        m_BuiltinFont = std::make_unique<FontFace>(ReadBuiltinFontEntry(*font, file, "builtinFont"));
    }
    auto levels = game.find("levels");
    if (first && (levels == game.end() || !levels->is_array() || levels->empty()))
        Fail(file, "levels", "must list at least one level");
    if (levels != game.end() && !levels->is_array())
        Fail(file, "levels", "must be a list of level names");
    // An absent list becomes an empty array here, so the loop simply does nothing for a later
    // folder without levels. A folder that adds objects to a known level does not list it again;
    // it brings a scene file of the same name, which ReadLevel picks up.
    for (const json& level : levels != game.end() ? *levels : json::array())
    {
        if (!level.is_string() || level.get<std::string>().empty())
            Fail(file, "levels", "every level must be a name");
        for (const Level& known : m_Levels)
        {
            if (known.name == level.get<std::string>())
                Fail(file, "levels", "the level " + Quoted(known.name) + " is listed twice");
        }
        m_Levels.push_back(Level());
        m_Levels.back().name = level.get<std::string>();
    }
    if (auto tags = game.find("tags"); tags != game.end())
    {
        if (!tags->is_array())
            Fail(file, "tags", "must be a list of names");
        for (const json& tag : *tags)
        {
            if (!tag.is_string() || tag.get<std::string>().empty())
                Fail(file, "tags", "every tag must be a name");
            m_Tags.push_back(tag.get<std::string>());
        }
    }
    if (auto layers = game.find("layers"); layers != game.end())
    {
        if (!layers->is_object())
            Fail(file, "layers", "must map layer numbers to names");
        for (auto layer = layers->begin(); layer != layers->end(); ++layer)
        {
            char* end = nullptr;
            // The key must be a number through to its last character: "12" passes, while "12a"
            // leaves end on the a and an empty key leaves end at the start. A number too large for
            // long is clamped by strtol and then fails the upper bound.
            const long index = std::strtol(layer.key().c_str(), &end, 10);
            if (end == layer.key().c_str() || *end != '\0' || index < TagManager::kBuiltinLayerCount ||
                index >= TagManager::kLayerCount || !layer.value().is_string())
                Fail(file, "layers " + Quoted(layer.key()), "a user layer is a number from 8 to 31 with a name");
            // A number named again, in this or a later file, replaces the earlier name.
            m_Layers[(int)index] = layer.value().get<std::string>();
        }
    }
    if (auto scripts = game.find("scripts"); scripts != game.end())
    {
        if (!scripts->is_object())
            Fail(file, "scripts", "must map script classes to their settings");
        for (auto script = scripts->begin(); script != scripts->end(); ++script)
        {
            const std::string where = "scripts " + Quoted(script.key());
            // Needs the script assemblies to be open already, which is why WriteGameContent sets
            // up the script manager before the builder runs. A misspelt class is reported here
            // instead of leaving a setting that nothing uses.
            if (FindScriptClass(script.key()) == nullptr)
                Fail(file, where, "unknown script class " + Quoted(script.key()));
            if (!script.value().is_object())
                Fail(file, where, "must hold the script's settings");
            CheckKeys(script.value(), {"executionOrder"}, file, where);
            m_ExecutionOrders[script.key()] = GetCount(script.value(), "executionOrder", 0, -32000, 32000, file, where);
        }
    }
    if (auto prefabs = game.find("networkPrefabs"); prefabs != game.end())
    {
        if (!prefabs->is_array())
            Fail(file, "networkPrefabs", "must be a list of prefab names");
        for (const json& prefab : *prefabs)
        {
            if (!prefab.is_string() || prefab.get<std::string>().empty())
                Fail(file, "networkPrefabs", "every entry must be a prefab name");
            // Only the name is recorded. Whether such a prefab exists is asked in ReadLevel,
            // because the asset files that define prefabs are read further down and in later
            // folders.
            const std::string name = prefab.get<std::string>();
            for (const auto& known : m_NetworkPrefabs)
            {
                if (known.first == name)
                    Fail(file, "networkPrefabs", "the prefab " + Quoted(name) + " is listed twice");
            }
            m_NetworkPrefabs.emplace_back(name, file);
        }
    }
    // One asset file, or a list of them (the screens keep a file of their own).
    if (auto assets = game.find("assets"); assets != game.end() && assets->is_array())
    {
        // Files are read in the listed order, and an entry can name only assets that are already
        // made, so a file that uses another's assets must come after it.
        for (const json& named : *assets)
        {
            if (!named.is_string() || named.get<std::string>().empty())
                Fail(file, "assets", "every entry must be the name of an asset file");
            ReadAssets(folder / named.get<std::string>());
        }
    }
    else if (assets != game.end())
    {
        // GetString also rejects a value that is neither a list nor a text, such as a number.
        ReadAssets(folder / GetString(game, "assets", file, "assets"));
    }
}

// Makes the assets of one file and stores its prefabs for later. The keys are checked in a pass of
// their own, so a misspelt list is reported before work is done. The second pass follows the
// table's order and not the file's, which is what lets a later kind find an earlier one.
void ContentBuilder::ReadAssets(const std::filesystem::path& path)
{
    const std::string file = path.string();
    const json assets = ReadJsonFile(path, file);
    for (auto item = assets.begin(); item != assets.end(); ++item)
    {
        bool known = item.key() == "prefabs";
        for (size_t k = 0; k < kAssetKindCount; ++k)
            known = known || item.key() == kAssetKinds[k].key;
        if (!known)
            Fail(file, "", "unknown field " + Quoted(item.key()));
    }
    const std::filesystem::path folder = path.parent_path();
    // One round more than the table has rows, hence the <=. With the table's 11 kinds, rounds 0 to
    // 10 make assets and round 11 handles "prefabs", which has no maker.
    for (size_t k = 0; k <= kAssetKindCount; ++k)
    {
        const char* kind = k < kAssetKindCount ? kAssetKinds[k].key : "prefabs";
        auto list = assets.find(kind);
        if (list == assets.end())
            continue;
        if (!list->is_array())
            Fail(file, kind, "must be a list");
        for (size_t i = 0; i < list->size(); ++i)
        {
            const json& entry = (*list)[i];
            std::string where = std::string(kind) + "[" + std::to_string(i) + "]";
            if (!entry.is_object())
                Fail(file, where, "must be an object");
            const std::string name = GetString(entry, "name", file, where);
            where += " " + Quoted(name);
            // Names are unique across kinds, prefabs and files because a reference carries nothing
            // but the name; with two holders the order of lookup in ReferencesResolve would
            // silently pick one.
            if (m_Assets.count(name) != 0 || m_Prefabs.count(name) != 0)
                Fail(file, where, "a second asset of the name " + Quoted(name));
            if (k == kAssetKindCount)
            {
                // Made for each level that names it, as that level's own.
                m_Prefabs[name] = Prefab{entry, file};
                // A prefab gets no further checks here: the faults inside it come to light when a
                // level first builds it.
                continue;
            }
            // The context refers to locals of this round of the loop and is valid for this one
            // call; a maker must not keep it.
            const AssetContext context{
                entry, file, where, folder, &ContentBuilder::FindMadeAsset, this, &ContentBuilder::FindBuiltin};
            MadeAsset made = kAssetKinds[k].make(context);
            // Ownership passes to the builder as soon as the maker returns, before the checks
            // below can throw, so a fault in "uses" does not leak the asset or its companions.
            m_Owned.push_back(made.asset);
            for (Object* companion : made.companions)
                m_Owned.push_back(companion);
            for (auto& dataFile : made.dataFiles)
                m_DataFiles.push_back(std::move(dataFile));
            for (const std::string& used : made.uses)
            {
                // Requiring the named asset to exist already, and not merely somewhere in the
                // description, keeps the chain that UseAsset follows free of circles.
                if (m_Assets.count(used) == 0)
                    Fail(file, where, "unknown asset " + Quoted(used));
            }
            made.asset->SetName(name.c_str());
            m_Assets[name] = made.asset;
            // The vectors are moved out at this point, so they must not be read from made after
            // these lines.
            if (!made.companions.empty())
                m_AssetCompanions[made.asset] = std::move(made.companions);
            if (!made.uses.empty())
                m_AssetUses[made.asset] = std::move(made.uses);
        }
    }
}

Object* ContentBuilder::FindBuiltin(void* builder, const std::string& name, const char* className)
{
    ContentBuilder& self = *static_cast<ContentBuilder*>(builder);
    return self.UseBuiltinResourceOfClass(name, className);
}

// Returns null for an unknown name where UseAsset would fail, and leaves the levels' lists alone:
// making an asset does not yet place it in a level.
Object* ContentBuilder::FindMadeAsset(void* builder, const std::string& name)
{
    const auto& assets = static_cast<ContentBuilder*>(builder)->m_Assets;
    auto found = assets.find(name);
    return found != assets.end() ? found->second : nullptr;
}

// Places an asset in the level's shared file, together with what it cannot do without, and returns
// it. Every place that names an asset must come through here; an object that refers to an asset
// absent from sharedObjects would have nothing to point at in the written files. The class is not
// checked, that is up to the caller.
Object* ContentBuilder::UseAsset(Level& level, const std::string& name, const std::string& where)
{
    auto found = m_Assets.find(name);
    if (found == m_Assets.end())
        Fail(m_LevelFileShown, where, "unknown asset " + Quoted(name));
    // emplace reports false when the name is already there, so the asset, its companions and its
    // uses are added on first use alone. A material named by twenty renderers is stored once, and
    // so is a texture that two materials both take with them.
    if (level.assetsInShared.emplace(name, found->second).second)
    {
        level.sharedObjects.push_back(found->second);
        auto companions = m_AssetCompanions.find(found->second);
        if (companions != m_AssetCompanions.end())
            level.sharedObjects.insert(level.sharedObjects.end(), companions->second.begin(), companions->second.end());
        // Assets name only assets made before them, so this ends.
        auto uses = m_AssetUses.find(found->second);
        if (uses != m_AssetUses.end())
        {
            for (const std::string& used : uses->second)
                UseAsset(level, used, where);
        }
    }
    return found->second;
}

// The level's lighting environment; so far its skybox material.
void ContentBuilder::MakeRenderSettings(Level& level, const json& entry)
{
    const std::string where = "renderSettings";
    if (!entry.is_object())
        Fail(m_LevelFileShown, where, "must be an object");
    CheckKeys(entry, {"skybox"}, m_LevelFileShown, where);
    // Looks through what the level has made so far, so the fault is also found when two folders'
    // scene files each describe the settings of one level.
    for (Object* made : level.sceneObjects)
    {
        if (made->IsDerivedFromClassID(ClassID(RenderSettings)))
            Fail(m_LevelFileShown, where, "a second description of the level's render settings");
    }
    RenderSettings* settings =
        static_cast<RenderSettings*>(Object::Produce(ClassID(RenderSettings), 0, kMemBaseObject, kCreateObjectDefault));
    m_Owned.push_back(settings);
    settings->Reset();
    if (entry.contains("skybox"))
    {
        // Going through UseAsset brings the material into the shared file along with its
        // companions, even when no renderer in the level names it.
        const std::string name = GetString(entry, "skybox", m_LevelFileShown, where);
        Object* material = UseAsset(level, name, where + " skybox");
        if (!material->IsDerivedFromClassID(ClassID(Material)))
            Fail(m_LevelFileShown, where, "the asset " + Quoted(name) + " is not a material");
        settings->SetSkyboxMaterial(PPtr<Vantu::Material>(material->GetInstanceID()));
    }
    level.sceneObjects.push_back(settings);
}

// Builds one level from start to end: the preload object, the scene files, then references, then
// network prefabs, then the detaching of the roots, and last the preload list. The order matters.
// References need every object of the level, resolving them may still build prefabs and add shared
// objects, and the preload list has to see the final content of sharedObjects.
void ContentBuilder::ReadLevel(Level& level)
{
    PreloadData* preload =
        static_cast<PreloadData*>(Object::Produce(ClassID(PreloadData), 0, kMemBaseObject, kCreateObjectDefault));
    m_Owned.push_back(preload);
    // Must be the first entry. The sorting and the preload list at the end both start from index 1
    // and take index 0 to be this object.
    level.sharedObjects.push_back(preload);
    // What is left from the level before is dropped, as two levels may well use the same object
    // paths.
    m_ObjectsByPath.clear();
    m_PendingReferences.clear();
    // The level's roots are built under an inactive holder that is not
    // written, so that no script wakes here: a component a script adds as
    // it wakes would not be among the written objects, yet its game object
    // would name it. Each root leaves the holder, without being activated,
    // once the level is complete.
    m_Holder = CreateGameObject("Level Holder", "Transform", nullptr);
    // Owned so that it is destroyed with the rest, yet not pushed to m_Written, which keeps it out
    // of the files.
    m_Owned.push_back(m_Holder);
    m_Holder->SetActive(false);
    m_Roots.clear();
    m_Written = &level.sceneObjects;
    // The level's objects from each folder that describes it, in folder order.
    bool described = false;
    for (const std::string& folder : m_Options.contentFolders)
    {
        const std::filesystem::path path = std::filesystem::path(folder) / "Scenes" / (level.name + ".json");
        // A folder without a file for the level is passed over, but one folder must describe it.
        // With folders A and B and the file only in B, A is skipped because it is not the last;
        // with the file only in A, B is skipped because the level is described. If neither has it,
        // B falls through and ReadJsonFile reports the missing file.
        if (described && !std::filesystem::exists(path))
            continue;
        if (!std::filesystem::exists(path) && folder != m_Options.contentFolders.back())
            continue;
        m_LevelFileShown = path.string();
        const json scene = ReadJsonFile(path, m_LevelFileShown);
        CheckKeys(scene, {"objects", "renderSettings"}, m_LevelFileShown, "");
        if (auto settings = scene.find("renderSettings"); settings != scene.end())
            MakeRenderSettings(level, *settings);
        // Required in each scene file, also in one that only sets the render settings; an empty
        // list will do.
        auto objects = scene.find("objects");
        if (objects == scene.end() || !objects->is_array())
            Fail(m_LevelFileShown, "objects", "must list the scene's objects");
        for (const json& entry : *objects)
            MakeObject(level, entry, nullptr, "");
        described = true;
    }

    // After all folders are read, so that an object from one folder can refer to one from another.
    ResolveReferences(level);
    // The first level builds every listed prefab, since its shared assets are where the main data
    // finds them. A later level adds just those its own references already built: if it never
    // names the prefab, no copy is made for it.
    for (const auto& [name, file] : m_NetworkPrefabs)
    {
        if (m_Prefabs.count(name) == 0)
            Fail(file, "networkPrefabs", "unknown prefab " + Quoted(name));
        if (&level == &m_Levels[0])
            level.networkPrefabs.push_back(UsePrefab(level, name));
        else if (auto made = level.prefabs.find(name); made != level.prefabs.end())
            level.networkPrefabs.push_back(made->second);
    }
    for (Vantu::GameObject* root : m_Roots)
    {
        Transform& transform = *root->GetTransform();
        transform.RemoveFromParent(false);
        transform.ClearFatherLink();
    }
    // The prefabs' scripts go after every other object. The loader resolves
    // a script's reference to an object stored later in the same file, so
    // nothing depends on this order; it is kept so that the files written
    // stay as they were.
    std::stable_partition(level.sharedObjects.begin() + 1, level.sharedObjects.end(),
                          [](Object* object) { return !object->IsDerivedFromClassID(ClassID(ScriptBehaviour)); });
    // Taken after the sorting, so the list has the order in which the objects are written. It
    // names everything in the shared file except the preload object itself.
    PreloadData& preloaded = *preload;
    for (size_t i = 1; i < level.sharedObjects.size(); ++i)
        preloaded.m_Assets.push_back(PPtr<Object>(level.sharedObjects[i]->GetInstanceID()));
}

// Turns the recorded names into objects and stores them in the waiting fields. A name is tried as
// an object path, then as a prefab, then as an asset and last as a built-in resource, and the
// first that knows it decides: an object named like an asset hides the asset. What is found must
// fit the field's type, or the writer stops.
void ContentBuilder::ResolveReferences(Level& level)
{
    // By index: a prefab made for a reference resolves its own references
    // with the list swapped out, so entries are only ever added here.
    for (size_t i = 0; i < m_PendingReferences.size(); ++i)
    {
        // A copy, because the target is cut at its colon below and because UsePrefab swaps the
        // list out while a prefab is built.
        PendingReference pending = m_PendingReferences[i];
        m_LevelFileShown = pending.file;
        ScriptingClass* wanted = pending.wanted;
        Object* target = nullptr;
        // "<path>:<class>" picks the component of that class where the
        // field takes any object (an event listener's target).
        if (const size_t colon = pending.target.rfind(':'); colon != std::string::npos)
        {
            // "Hall/Door:Hinge" gives the class Hinge and leaves the path "Hall/Door". The last
            // colon counts, so a path may contain others as long as a class follows.
            const std::string className = pending.target.substr(colon + 1);
            // Tried as a UI class, then as a class of the game's assemblies, then as an engine
            // class; an earlier find hides a later one of the same name.
            ScriptingClass* named = FindUIScriptClass(className);
            if (named == nullptr)
                named = FindScriptClass(className);
            if (named == nullptr)
                named = GetScriptManager().GetEngineClass(className.c_str(), true);
            if (named == nullptr || (named != wanted && !ScriptingClassIsSubclassOf(named, wanted)))
                Fail(m_LevelFileShown, pending.where,
                     "the class " + Quoted(className) + " is not of the field's type " +
                         Quoted(ScriptingClassGetName(wanted)));
            // The named class is the field's own or derives from it, so from here on the search is
            // narrower than the field demands and the result still fits it.
            wanted = named;
            pending.target = pending.target.substr(0, colon);
        }
        // While a prefab is being resolved this map holds that prefab's objects alone, so a prefab
        // cannot reach into the level's scene by path.
        auto object = m_ObjectsByPath.find(pending.target);
        Vantu::GameObject* holder = object != m_ObjectsByPath.end() ? object->second : nullptr;
        if (holder == nullptr && m_Prefabs.count(pending.target) != 0)
        {
            holder = UsePrefab(level, pending.target);
            // A prefab with a network view is there to be made over the
            // network, which needs its id in the network manager's table.
            const bool listed = std::any_of(m_NetworkPrefabs.begin(), m_NetworkPrefabs.end(),
                                            [&](const auto& entry) { return entry.first == pending.target; });
            if (!listed && holder->GetComponentDerivedFrom(ClassID(NetworkView)) != nullptr)
                Fail(m_LevelFileShown, pending.where,
                     "the prefab " + Quoted(pending.target) +
                         " has a network view but no network id: list it in networkPrefabs");
        }
        if (holder != nullptr)
        {
            Vantu::GameObject& gameObject = *holder;
            // A field that takes a game object gets the object itself. For other types the
            // components are searched below in their order on the object, and the first one that
            // fits is used; where an object has two of a kind, the class suffix helps only if
            // their classes differ.
            if (wanted == ScriptingObjectGetClass(ScriptingWrapperFor(&gameObject)))
                target = &gameObject;
            for (int c = 0; target == nullptr && c < gameObject.GetComponentCount(); ++c)
            {
                ScriptingObject* wrapper = ScriptingWrapperFor(gameObject.GetComponentPtrAtIndex(c));
                ScriptingClass* klass = wrapper != nullptr ? ScriptingObjectGetClass(wrapper) : nullptr;
                if (klass == wanted || (klass != nullptr && ScriptingClassIsSubclassOf(klass, wanted)))
                    target = gameObject.GetComponentPtrAtIndex(c);
            }
            if (target == nullptr)
                Fail(m_LevelFileShown, pending.where,
                     "the object " + Quoted(pending.target) + " has nothing of the field's type " +
                         Quoted(ScriptingClassGetName(wanted)));
        }
        else if (m_Assets.count(pending.target) != 0)
        {
            // Called before the type check because it also finds the asset; on a mismatch the
            // writer stops, so the extra entry in the level does no harm.
            target = UseAsset(level, pending.target, pending.where);
            ScriptingObject* wrapper = ScriptingWrapperFor(target);
            ScriptingClass* klass = wrapper != nullptr ? ScriptingObjectGetClass(wrapper) : nullptr;
            if (klass == nullptr || (klass != wanted && !ScriptingClassIsSubclassOf(klass, wanted)))
                Fail(m_LevelFileShown, pending.where,
                     "the asset " + Quoted(pending.target) + " is not of the field's type " +
                         Quoted(ScriptingClassGetName(wanted)));
        }
        else if ((target = UseBuiltinResource(pending.target, wanted)) == nullptr)
        {
            Fail(m_LevelFileShown, pending.where, "unknown reference " + Quoted(pending.target));
        }
        // An element is addressed by its index and a plain field by its address, which is what the
        // -1 in element tells apart.
        if (pending.element >= 0)
            SetScriptingArrayObjectElement(ScriptingObjectToArray(pending.owner), (size_t)pending.element,
                                           ScriptingWrapperFor(target));
        else
            SetScriptingObjectField(pending.owner, pending.address, ScriptingWrapperFor(target));
    }
}

// A built-in resource of the wanted class (the built-in font), by name; it
// is referenced in the built-in resources file, never written.
Object* ContentBuilder::UseBuiltinResource(const std::string& name, ScriptingClass* wanted)
{
    return UseBuiltinResourceOfClass(name, ScriptingClassGetName(wanted));
}

Object* ContentBuilder::UseBuiltinResourceOfClass(const std::string& name, const char* className)
{
    const int64_t localID = FindBuiltinResource(name, className);
    if (localID == 0)
        return nullptr;
    for (size_t i = 0; i < m_Builtins.size(); ++i)
    {
        if (m_BuiltinIDs[i] == localID)
            return m_Builtins[i];
    }
    Object* standIn = Object::Produce(Object::StringToClassID(className), 0, kMemBaseObject, kCreateObjectDefault);
    if (standIn == nullptr)
        return nullptr;
    // Owned like other objects, but placed in m_Builtins and not in a level's lists, so its empty
    // content is not written.
    m_Owned.push_back(standIn);
    standIn->Reset();
    standIn->SetName(name.c_str());
    m_Builtins.push_back(standIn);
    m_BuiltinIDs.push_back(localID);
    return standIn;
}

// Returns the level's copy of a prefab and builds it on first use. Since it can be called in the
// middle of resolving the level's or another prefab's references, it puts the caller's state
// aside, works on empty lists and puts everything back. The holder stays the same, so a prefab's
// scripts do not wake either.
Vantu::GameObject* ContentBuilder::UsePrefab(Level& level, const std::string& name)
{
    auto built = level.prefabs.find(name);
    if (built != level.prefabs.end())
        return built->second;
    // A prefab is a unit of its own: its paths start at its root, its
    // references resolve within it or to assets and other prefabs, and its
    // objects go to the level's shared assets. Each prefab is made once per
    // level, so prefabs naming each other end on the made root.
    std::map<std::string, Vantu::GameObject*> objectsByPath;
    std::vector<PendingReference> pending;
    std::vector<Vantu::GameObject*> roots;
    // The locals are empty, so each swap saves the caller's list and leaves an empty one in the
    // member. A fault thrown before they are swapped back leaves them exchanged, which is
    // harmless: the builder is then only destroyed, and that needs m_Owned alone.
    std::swap(objectsByPath, m_ObjectsByPath);
    std::swap(pending, m_PendingReferences);
    std::swap(roots, m_Roots);
    std::vector<Object*>* written = m_Written;
    const std::string shown = m_LevelFileShown;
    const Prefab& prefab = m_Prefabs.at(name);
    // From here on objects and components go to the shared assets; AddScript and AddComponents
    // follow m_Written and need not know that a prefab is being made.
    m_Written = &level.sharedObjects;
    m_LevelFileShown = prefab.file;
    Vantu::GameObject* root = MakeObject(level, prefab.entry, nullptr, "");
    // Recorded before the references are resolved, and that is what ends a circle. If A names B
    // and B names A, A's root is stored, B is built, and B's reference to A finds that root here
    // instead of building A again.
    level.prefabs[name] = root;
    ResolveReferences(level);
    for (Vantu::GameObject* made : m_Roots)
    {
        Transform& transform = *made->GetTransform();
        transform.RemoveFromParent(false);
        transform.ClearFatherLink();
    }
    // The same swaps a second time bring the caller's lists back; the prefab's own go away with
    // the locals.
    std::swap(objectsByPath, m_ObjectsByPath);
    std::swap(pending, m_PendingReferences);
    std::swap(roots, m_Roots);
    m_Written = written;
    m_LevelFileShown = shown;
    return root;
}

// Makes one object with its components and then, by calling itself, its children. Objects are
// written and registered parent first. A null parent marks a root, which goes under the holder and
// into m_Roots.
Vantu::GameObject* ContentBuilder::MakeObject(Level& level, const json& entry, Vantu::GameObject* parent,
                                              const std::string& parentPath)
{
    if (!entry.is_object())
        Fail(m_LevelFileShown, parentPath.empty() ? "objects" : parentPath, "every object must be an object");
    // A level's root may be a prefab's description made in place, as the
    // level's own object: the screens several levels share.
    if (parent == nullptr && entry.contains("prefab"))
    {
        // No other key may stand beside "prefab", so a level cannot change the prefab's position
        // or name in place. The check also stops a prefab that is itself described by "prefab":
        // prefabs must have a "name", which is not allowed here.
        CheckKeys(entry, {"prefab"}, m_LevelFileShown, "objects");
        const std::string prefab = GetString(entry, "prefab", m_LevelFileShown, "objects");
        auto found = m_Prefabs.find(prefab);
        if (found == m_Prefabs.end())
            Fail(m_LevelFileShown, "objects", "unknown prefab " + Quoted(prefab));
        const std::string shown = m_LevelFileShown;
        // The prefab's faults, and the references it records, should name the file it was written
        // in. The copy made here goes to m_Written, so it is the level's own, and it is not
        // entered in level.prefabs; a reference finds it by path among the scene's objects.
        m_LevelFileShown = found->second.file;
        Vantu::GameObject* made = MakeObject(level, found->second.entry, nullptr, "");
        m_LevelFileShown = shown;
        return made;
    }
    const std::string name = GetString(entry, "name", m_LevelFileShown, parentPath.empty() ? "objects" : parentPath);
    // A child "Handle" of "Hall/Door" gets the path "Hall/Door/Handle", the form references use.
    const std::string path = parentPath.empty() ? name : parentPath + "/" + name;
    const std::string where = "object " + Quoted(path);
    CheckKeys(entry,
              {"name", "position", "rotation", "scale", "tag", "layer", "active", "components", "children", "rect"},
              m_LevelFileShown, where);
    // Two siblings, or two roots from different folders, may not share a name: a reference by path
    // could mean either.
    if (m_ObjectsByPath.count(path) != 0)
        Fail(m_LevelFileShown, where, "a second object of the path " + Quoted(path));
    // A UI object is placed by its rectangle, from its first component on.
    auto rect = entry.find("rect");
    Vantu::GameObject* object =
        CreateGameObject(name.c_str(), rect != entry.end() ? "RectTransform" : "Transform", nullptr);
    m_Owned.push_back(object);
    // Registered before the components and children are made, so the check above also covers
    // everything further down the tree.
    m_ObjectsByPath[path] = object;
    m_Written->push_back(object);
    Transform& transform = *object->GetTransform();
    m_Written->push_back(&transform);
    transform.SetParent(parent != nullptr ? parent->GetTransform() : m_Holder->GetTransform(), false);
    if (parent == nullptr)
        m_Roots.push_back(object);
    // Fields left out give the neutral placement: position and rotation 0, scale 1.
    transform.SetLocalPosition(GetVector(entry, "position", Vector3f(0, 0, 0), m_LevelFileShown, where));
    transform.SetLocalEulerAngles(GetVector(entry, "rotation", Vector3f(0, 0, 0), m_LevelFileShown, where));
    transform.SetLocalScale(GetVector(entry, "scale", Vector3f(1, 1, 1), m_LevelFileShown, where));
    if (rect != entry.end())
        SetRectFields(*static_cast<UI::RectTransform*>(&transform), *rect, m_LevelFileShown, where);
    if (entry.contains("tag"))
    {
        const std::string tag = GetString(entry, "tag", m_LevelFileShown, where);
        // The object stores the number, not the name. It stays right in the player because
        // WriteFiles registers the same tags in the same order.
        const int value = m_TagNames->StringToTag(tag);
        if (value < 0)
            Fail(m_LevelFileShown, where, "unknown tag " + Quoted(tag));
        object->SetTag((uint16_t)value);
    }
    if (entry.contains("layer"))
    {
        const std::string layer = GetString(entry, "layer", m_LevelFileShown, where);
        const int value = m_TagNames->StringToLayer(layer);
        if (value < 0)
            Fail(m_LevelFileShown, where, "unknown layer " + Quoted(layer));
        object->SetLayer(value);
    }
    // Components come before children so that a parent is complete, and written, ahead of what
    // hangs below it.
    AddComponents(level, *object, entry, path);
    if (auto children = entry.find("children"); children != entry.end())
    {
        if (!children->is_array())
            Fail(m_LevelFileShown, where, "the field 'children' must be a list");
        for (const json& child : *children)
            MakeObject(level, child, object, path);
    }
    if (auto active = entry.find("active"); active != entry.end())
    {
        if (!active->is_boolean())
            Fail(m_LevelFileShown, where, "the field 'active' must be true or false");
        // A value of true is accepted and changes nothing.
        if (!active->get<bool>())
            object->SetActive(false);
    }
    return object;
}

// Adds the listed components in order. An entry with "script" is a game script; otherwise "class"
// is tried as a UI script and then as an engine component. Engine components are wired to their
// assets here and get their plain fields from SetEngineFields, while both sorts of script go
// through AddScript.
void ContentBuilder::AddComponents(Level& level, Vantu::GameObject& object, const json& entry, const std::string& path)
{
    auto components = entry.find("components");
    if (components == entry.end())
        return;
    if (!components->is_array())
        Fail(m_LevelFileShown, "object " + Quoted(path), "the field 'components' must be a list");
    // Collected over the whole list and judged after it, so a renderer may stand before or after
    // its MeshFilter.
    bool hasMesh = false, hasRenderer = false, invisible = false;
    for (size_t i = 0; i < components->size(); ++i)
    {
        const json& component = (*components)[i];
        std::string where = "object " + Quoted(path) + " component " + std::to_string(i);
        if (!component.is_object())
            Fail(m_LevelFileShown, where, "must be an object");
        if (component.contains("script"))
        {
            // Asks is_string first because reading a non-text value as a string would throw the
            // JSON library's own exception and not a ContentError. With an empty name in the
            // message, AddScript then reports the wrong type.
            AddScript(
                level, object, component,
                where + " " +
                    Quoted(component["script"].is_string() ? component["script"].get<std::string>() : std::string()));
            continue;
        }
        const std::string className = GetString(component, "class", m_LevelFileShown, where);
        where += " " + Quoted(className);
        if (ScriptingClass* ui = FindUIScriptClass(className))
        {
            // A script class has no engine class id of its own, so -1 is passed; the engine
            // components below ask the same question with a null script class and their id.
            if (NeedsRect(ui, -1) && !object.GetTransform()->IsDerivedFromClassID(ClassID(RectTransform)))
                Fail(m_LevelFileShown, where, "a UI component's object needs a \"rect\"");
            AddScript(level, object, component, where, ui);
            continue;
        }
        const int classID = Object::StringToClassID(className.c_str());
        // Besides classes that are not components, two are refused: ScriptBehaviour, which needs a
        // class and is described with "script", and Transform, which the object already has.
        if (classID < 0 || !Object::IsDerivedFrom(classID, ClassID(Component)) || classID == ClassID(ScriptBehaviour) ||
            classID == ClassID(Transform))
            Fail(m_LevelFileShown, where, "unknown engine component class " + Quoted(className));
        const bool renderer = Object::IsDerivedFrom(classID, ClassID(Renderer));
        if (NeedsRect(nullptr, classID) && !object.GetTransform()->IsDerivedFromClassID(ClassID(RectTransform)))
            Fail(m_LevelFileShown, where, "a UI component's object needs a \"rect\"");
        const bool terrain = className == "Terrain" || className == "TerrainCollider";
        // The keys allowed depend on the class, so "materials" on a collider is a fault and is not
        // quietly dropped.
        if (className == "MeshFilter")
            CheckKeys(component, {"class", "mesh", "invisible", "fields"}, m_LevelFileShown, where);
        else if (renderer)
            CheckKeys(component, {"class", "materials", "fields"}, m_LevelFileShown, where);
        else if (terrain)
            CheckKeys(component, {"class", "terrain", "fields"}, m_LevelFileShown, where);
        else
            CheckKeys(component, {"class", "fields"}, m_LevelFileShown, where);
        std::string failure;
        Vantu::Component* added = AddComponent(object, classID, nullptr, &failure);
        if (added == nullptr)
            Fail(m_LevelFileShown, where, "cannot be added: " + failure);
        if (className == "MeshFilter" && component.contains("mesh"))
        {
            Object* mesh = UseAsset(level, GetString(component, "mesh", m_LevelFileShown, where), where);
            if (!mesh->IsDerivedFromClassID(ClassID(Mesh)))
                Fail(m_LevelFileShown, where, "the asset " + Quoted(mesh->GetName()) + " is not a mesh");
            static_cast<MeshFilter*>(added)->SetMeshPPtr(PPtr<Mesh>(mesh->GetInstanceID()));
        }
        if (terrain)
        {
            // The terrain field is required for both classes. A Terrain and a TerrainCollider that
            // name the same asset share one TerrainData in the level's file.
            Object* data = UseAsset(level, GetString(component, "terrain", m_LevelFileShown, where), where);
            if (!data->IsDerivedFromClassID(ClassID(TerrainData)))
                Fail(m_LevelFileShown, where, "the asset " + Quoted(data->GetName()) + " is not a terrain");
            if (className == "Terrain")
                static_cast<Terrain*>(added)->SetTerrainData(PPtr<TerrainData>(data->GetInstanceID()));
            else
                static_cast<TerrainCollider*>(added)->SetTerrainData(PPtr<TerrainData>(data->GetInstanceID()));
        }
        if (className == "MeshFilter" && component.contains("invisible"))
        {
            if (!component["invisible"].is_boolean())
                Fail(m_LevelFileShown, where, "the field 'invisible' must be true or false");
            invisible = component["invisible"].get<bool>();
        }
        hasMesh = hasMesh || className == "MeshFilter";
        hasRenderer = hasRenderer || renderer;
        if (renderer)
            SetMaterials(level, static_cast<Renderer&>(*added), component, where);
        if (auto fields = component.find("fields"); fields != component.end())
            SetEngineFields(level, *added, className, *fields, where);
        // The component is listed for writing once its assets and fields are set.
        m_Written->push_back(added);
    }
    // A mesh nobody draws is a forgotten renderer, unless the description
    // says the shape is only there to be hit or walked through.
    if (hasMesh && !hasRenderer && !invisible)
        Fail(m_LevelFileShown, "object " + Quoted(path),
             "a mesh without a renderer: add a MeshRenderer with its materials, or mark the MeshFilter "
             "\"invisible\"");
}

// The position in the list is the material's slot on the renderer. The list must be there and hold
// at least one name; the same material may fill several slots, since UseAsset stores it once.
void ContentBuilder::SetMaterials(Level& level, Renderer& renderer, const json& component, const std::string& where)
{
    auto list = component.find("materials");
    if (list == component.end() || !list->is_array() || list->empty())
        Fail(m_LevelFileShown, where, "the field 'materials' must list the renderer's materials");
    if (list->size() > kMaxRendererMaterials)
        Fail(m_LevelFileShown, where, "more than " + std::to_string(kMaxRendererMaterials) + " materials");
    // The slots must exist before they are filled by index in the loop.
    renderer.SetMaterialCount((int)list->size());
    for (size_t i = 0; i < list->size(); ++i)
    {
        const std::string at = where + " materials[" + std::to_string(i) + "]";
        if (!(*list)[i].is_string())
            Fail(m_LevelFileShown, at, "must be the name of a material");
        const std::string name = (*list)[i].get<std::string>();
        Object* material = UseAsset(level, name, at);
        if (!material->IsDerivedFromClassID(ClassID(Material)))
            Fail(m_LevelFileShown, at, "the asset " + Quoted(name) + " is not a material");
        renderer.SetMaterial(PPtr<Vantu::Material>(material->GetInstanceID()), (int)i);
    }
}

// Handles fields in three steps. Fields that name an asset (clip, output, controller) are caught
// first, as the table's setters take plain values only. A canvas component's fields go to
// SetCanvasComponentField. The rest is looked up in the table, checked against the row's type and
// stored through its setter.
void ContentBuilder::SetEngineFields(Level& level, Object& component, const std::string& className, const json& fields,
                                     const std::string& where)
{
    if (!fields.is_object())
        Fail(m_LevelFileShown, where, "the field 'fields' must map field names to values");
    for (auto field = fields.begin(); field != fields.end(); ++field)
    {
        const std::string at = where + " field " + Quoted(field.key());
        const json& value = field.value();
        // An audio source's clip is a sound the description makes.
        if (component.IsDerivedFromClassID(ClassID(AudioSource)) && field.key() == "clip")
        {
            if (!value.is_string())
                Fail(m_LevelFileShown, at, "must be the name of a sound");
            Object* asset = UseAsset(level, value.get<std::string>(), at);
            if (!asset->IsDerivedFromClassID(ClassID(AudioClip)))
                Fail(m_LevelFileShown, at, "the asset " + Quoted(value.get<std::string>()) + " is not a sound");
            static_cast<AudioSource&>(component).SetAudioClip(static_cast<AudioClip*>(asset));
            continue;
        }
        // An audio source plays into a group of a mixer: "mixer/group".
        if (component.IsDerivedFromClassID(ClassID(AudioSource)) && field.key() == "output")
        {
            // A value that is no text becomes an empty string, which has no slash and fails with
            // the same message. The first slash divides: "Main/Music/Drums" is the mixer "Main"
            // and the group "Music/Drums".
            const std::string named = value.is_string() ? value.get<std::string>() : std::string();
            const size_t slash = named.find('/');
            if (slash == std::string::npos)
                Fail(m_LevelFileShown, at, "must name a mixer's group as mixer/group");
            Object* mixer = UseAsset(level, named.substr(0, slash), at);
            AudioMixerGroup* group = FindMixerGroup(mixer, named.substr(slash + 1));
            if (group == nullptr)
                Fail(m_LevelFileShown, at,
                     "the asset " + Quoted(named.substr(0, slash)) + " is not a mixer with a group " +
                         Quoted(named.substr(slash + 1)));
            static_cast<AudioSource&>(component).SetOutputAudioMixerGroup(group);
            continue;
        }
        // The animator's controller is an asset, made by the description.
        if (component.IsDerivedFromClassID(ClassID(Animator)) && field.key() == "controller")
        {
            if (!value.is_string())
                Fail(m_LevelFileShown, at, "must be the name of an animator controller");
            Object* asset = UseAsset(level, value.get<std::string>(), at);
            if (!asset->IsDerivedFromClassID(ClassID(RuntimeAnimatorController)))
                Fail(m_LevelFileShown, at,
                     "the asset " + Quoted(value.get<std::string>()) + " is not an animator controller");
            static_cast<Animator&>(component).SetController(static_cast<RuntimeAnimatorController*>(asset));
            continue;
        }
        if (IsCanvasComponent(component))
        {
            SetCanvasComponentField(component, field.key(), value, m_LevelFileShown, at);
            continue;
        }
        const EngineField* known = FindEngineField(component, field.key());
        if (known == nullptr)
            Fail(m_LevelFileShown, at, "unknown field " + Quoted(field.key()) + " of " + Quoted(className));
        // The setter takes all three; the switch fills the one its type asks for and the others
        // keep these zero values.
        float number = 0;
        Vector3f vector(0, 0, 0);
        bool flag = false;
        // is_number guards the conversion after it. The test is made on the float, so 1e39, finite
        // in the JSON, is refused because it becomes infinite as a float.
        const auto finite = [](const json& v) { return v.is_number() && std::isfinite(v.get<float>()); };
        switch (known->type)
        {
            case EngineFieldType::kNumber:
                if (!finite(value))
                    Fail(m_LevelFileShown, at, "must be a finite number");
                number = value.get<float>();
                break;
            case EngineFieldType::kCount:
                if (!value.is_number_integer() || value.get<int64_t>() < 1 || value.get<int64_t>() > 65535)
                    Fail(m_LevelFileShown, at, "must be a whole number from 1 to 65535");
                // Whole numbers up to 65535 fit a float exactly, so a setter that casts back to an
                // integer gets the same number.
                number = (float)value.get<int64_t>();
                break;
            case EngineFieldType::kVector:
                if (!value.is_array() || value.size() != 3 || !finite(value[0]) || !finite(value[1]) ||
                    !finite(value[2]))
                    Fail(m_LevelFileShown, at, "must be three finite numbers");
                vector = Vector3f(value[0].get<float>(), value[1].get<float>(), value[2].get<float>());
                break;
            case EngineFieldType::kBoolean:
                if (!value.is_boolean())
                    Fail(m_LevelFileShown, at, "must be true or false");
                flag = value.get<bool>();
                break;
        }
        known->set(component, number, vector, flag);
    }
}

// Adds a script and fills its fields. With uiClass the class is already known and its name stands
// under "class"; without it the name stands under "script" and is searched in the game's
// assemblies. The script asset must exist before AddComponent is called, and the fields are set
// last, on the instance the component made.
void ContentBuilder::AddScript(Level& level, Vantu::GameObject& object, const json& component, const std::string& where,
                               ScriptingClass* uiClass)
{
    CheckKeys(component, {uiClass != nullptr ? "class" : "script", "fields"}, m_LevelFileShown, where);
    const std::string className =
        GetString(component, uiClass != nullptr ? "class" : "script", m_LevelFileShown, where);
    ScriptingClass* klass = uiClass != nullptr ? uiClass : FindScriptClass(className);
    ScriptingClass* behaviourClass = GetScriptManager().GetCommonClasses().scriptBehaviour;
    // A script has to derive from the script behaviour class and be concrete. A class that exists
    // but fails this is reported like one that does not exist.
    if (klass == nullptr || behaviourClass == nullptr || !ScriptingClassIsSubclassOf(klass, behaviourClass) ||
        ScriptingClassIsAbstract(klass))
        Fail(m_LevelFileShown, where, "unknown script class " + Quoted(className));
    auto script = level.scriptsByClass.find(className);
    if (script == level.scriptsByClass.end())
    {
        // One script per class and level, in the level's shared assets; the
        // script set finds it when the component is added.
        ScriptAsset* asset = ScriptAsset::CreateForClass(klass);
        m_Owned.push_back(asset);
        asset->SetName(ScriptingClassGetName(klass));
        auto order = m_ExecutionOrders.find(className);
        if (order != m_ExecutionOrders.end())
            asset->SetExecutionOrder(order->second);
        script = level.scriptsByClass.emplace(className, asset).first;
        level.sharedObjects.push_back(asset);
    }
    std::string failure;
    // Components from this index on were added by the AddComponent call below, which is how the
    // loop finds those that came along with the script.
    const int before = object.GetComponentCount();
    Vantu::Component* added = AddComponent(object, ClassID(ScriptBehaviour), klass, &failure);
    if (added == nullptr)
        Fail(m_LevelFileShown, where, "cannot be added: " + failure);
    // The components the script requires come with it (a graphic's canvas
    // renderer) and are written with the object.
    for (int c = before; c < object.GetComponentCount(); ++c)
    {
        if (object.GetComponentPtrAtIndex(c) != added)
            m_Written->push_back(object.GetComponentPtrAtIndex(c));
    }
    ScriptBehaviour* behaviour = static_cast<ScriptBehaviour*>(added);
    // The script set's first script of the class may be another level's.
    if (behaviour->GetScriptInstanceID() != script->second->GetInstanceID())
        behaviour->SetScript(script->second->GetInstanceID());
    // Checked before the fields, since SetField works directly on this instance.
    if (behaviour->GetInstance() == nullptr)
        Fail(m_LevelFileShown, where, "no instance of " + Quoted(className) + " could be made");
    m_Written->push_back(behaviour);
    if (auto fields = component.find("fields"); fields != component.end())
    {
        if (!fields->is_object())
            Fail(m_LevelFileShown, where, "the field 'fields' must map field names to values");
        // Fields the description leaves out keep the values the instance already has.
        for (auto field = fields->begin(); field != fields->end(); ++field)
            SetField(*behaviour, field.key(), field.value(), where + " field " + Quoted(field.key()));
    }
}

// Only the fields the engine stores: instance fields that are public and
// not marked as not stored, looked up from klass to the last class before
// stop.
ScriptingField* FindStoredField(ScriptingClass* klass, ScriptingClass* stop, const std::string& name)
{
    // A field marked to be stored keeps its "m_" name; the description
    // names it as its property does ("color" for m_Color).
    const std::string stored =
        name.empty() ? name : "m_" + std::string(1, (char)std::toupper((unsigned char)name[0])) + name.substr(1);
    ScriptingClass* marked = GetScriptManager().GetEngineClass("SerializeField", true);
    ScriptingField* field = nullptr;
    // Goes from the class up to its parents and, at each step, tries the plain name before the
    // stored form: "color" and then "m_Color". The first hit ends the walk, so if that field turns
    // out not to be stored, no parent's field of the same name is tried in its place.
    for (; klass != nullptr && klass != stop && field == nullptr; klass = ScriptingClassGetParent(klass))
    {
        field = ScriptingClassGetFieldByName(klass, name.c_str());
        if (field == nullptr && !stored.empty())
            field = ScriptingClassGetFieldByName(klass, stored.c_str());
    }
    // Bits of the field's flags; either one set means the engine does not store the field.
    const int kStatic = 0x10, kNotSerialized = 0x80;
    if (field == nullptr || (ScriptingFieldGetFlags(field) & (kStatic | kNotSerialized)) != 0)
        return nullptr;
    // A field that is not public needs the SerializeField mark. If that class is not found, marked
    // is null and only public fields pass.
    if (!IsPublicField(ScriptingFieldGetFlags(field)) &&
        (marked == nullptr || !ScriptingFieldHasAttribute(field, marked)))
        return nullptr;
    return field;
}

// A class the engine stores inside its holder, field by field: marked
// serializable, concrete, and of the game's assemblies.
bool IsStoredRecordClass(ScriptingClass* klass)
{
    const uint32_t kSerializable = 0x2000;
    // Value types are left out because a record is held by reference: the field stores a pointer
    // to an object made by MakeRecord.
    if (klass == nullptr || (ScriptingClassGetFlags(klass) & kSerializable) == 0 || ScriptingClassIsAbstract(klass) ||
        ScriptingClassIsInterface(klass) || ScriptingClassIsValueType(klass))
        return false;
    // Image index 0, the engine's own assembly, passes too, so serializable classes of the engine
    // can be filled as records.
    return ScriptingClassGetImage(klass) != GetCorlibImage() &&
           GetScriptManager().GetImageIndex(ScriptingClassGetImage(klass)) >= 0;
}

bool IsEngineValueType(ScriptingClass* klass, const char* name)
{
    // Compares the namespace as well, so a game's own Vector3 is not filled as if it were the
    // engine's.
    return std::strcmp(ScriptingClassGetName(klass), name) == 0 &&
           std::strcmp(ScriptingClassGetNamespace(klass), "VantuEngine") == 0;
}

// More elements than any of the game's lists holds, and records nested
// deeper than any of its settings: a description cannot make the writer
// allocate or recurse without bound.
constexpr size_t kMaxArrayElements = 4096;
// Counted from 0 in SetField: records at depth 0 to 7 are made, which is eight levels, and the
// next one inside fails. Arrays and lists pass the depth on unchanged and do not use up a level.
constexpr int kMaxRecordDepth = 8;

// The search stops at the script behaviour class, so fields that class or its parents declare
// cannot be set. The field's address is the instance's start plus its offset, and element -1 marks
// a plain field.
void ContentBuilder::SetField(ScriptBehaviour& behaviour, const std::string& name, const json& value,
                              const std::string& where)
{
    ScriptingObject* instance = behaviour.GetInstance();
    ScriptingField* field =
        FindStoredField(ScriptingObjectGetClass(instance), GetScriptManager().GetCommonClasses().scriptBehaviour, name);
    if (field == nullptr)
        Fail(m_LevelFileShown, where, "unknown field " + Quoted(name));
    SetStoredValue(instance, reinterpret_cast<uint8_t*>(instance) + ScriptingFieldGetOffset(field), -1,
                   ScriptingFieldGetType(field), value, where, 0);
}

// Fills a record from a JSON object, either the one handed in as existing or a new one whose
// constructor is run first. The caller stores the result; this method only returns it. It and
// SetStoredValue call each other for nested records.
ScriptingObject* ContentBuilder::MakeRecord(ScriptingClass* klass, const json& value, const std::string& where,
                                            int depth, ScriptingObject* existing)
{
    if (!value.is_object())
        Fail(m_LevelFileShown, where, "must map the fields of " + Quoted(ScriptingClassGetName(klass)) + " to values");
    if (depth >= kMaxRecordDepth)
        Fail(m_LevelFileShown, where, "records nested more than " + std::to_string(kMaxRecordDepth) + " deep");
    // A record the field already holds (a text's font settings) keeps the
    // values its owner gave it where the description is silent.
    ScriptingObject* record = existing != nullptr ? existing : ScriptingObjectNew(klass);
    ScriptingException* exception = nullptr;
    if (record != nullptr && existing == nullptr)
        ScriptingObjectInitNoLog(record, &exception);
    if (record == nullptr || exception != nullptr)
        Fail(m_LevelFileShown, where, "no " + Quoted(ScriptingClassGetName(klass)) + " could be made");
    // The record's own defaults stay where the description is silent.
    for (auto item = value.begin(); item != value.end(); ++item)
    {
        const std::string at = where + " field " + Quoted(item.key());
        // No class is given to stop at, so fields inherited from any parent of the record can be
        // set as well.
        ScriptingField* field = FindStoredField(klass, nullptr, item.key());
        if (field == nullptr)
            Fail(m_LevelFileShown, at,
                 "unknown field " + Quoted(item.key()) + " of " + Quoted(ScriptingClassGetName(klass)));
        // The one place where the depth grows, which makes MakeRecord's check a limit on records
        // within records.
        SetStoredValue(record, reinterpret_cast<uint8_t*>(record) + ScriptingFieldGetOffset(field), -1,
                       ScriptingFieldGetType(field), item.value(), at, depth + 1);
    }
    return record;
}

// Stores value into the field at address inside owner, or into element
// number element of the array owner.
void ContentBuilder::SetStoredValue(ScriptingObject* owner, void* target, int64_t element, ScriptingType* type,
                                    const json& value, const std::string& where, int depth)
{
    // Works by the field's type: enumerations and generic lists are handled first, the rest in the
    // switch. A case that stores its value returns; one that cannot handle the type breaks out and
    // reaches the Fail at the end. That difference has to be kept when a case is added, or a
    // stored value would still be reported as a fault.
    uint8_t* address = static_cast<uint8_t*>(target);
    int code = ScriptingTypeGetTypeCode(type);
    ScriptingClass* klass = ScriptingClassFromType(type);
    // Enumerations are stored as their whole-number value.
    if (code == kScriptingTypeValueType && klass != nullptr && ScriptingClassIsEnum(klass))
    {
        // From here a whole number is stored by the Int32 case below. That case checks the range
        // of the number and not whether the enumeration has a value for it.
        code = ScriptingTypeGetTypeCode(ScriptingClassGetEnumBaseType(klass));
        if (code != kScriptingTypeInt32)
            Fail(m_LevelFileShown, where, "the field's type cannot be set from the description");
        // Or by the name of one of its values.
        if (value.is_string())
        {
            int32_t number = 0;
            if (!ScriptingEnumValueByName(klass, value.get<std::string>().c_str(), number))
                Fail(m_LevelFileShown, where,
                     Quoted(value.get<std::string>()) + " is no value of " + Quoted(ScriptingClassGetName(klass)));
            std::memcpy(address, &number, sizeof number);
            return;
        }
    }
    // Does not return, as Fail throws; the cases below read the value right after it and depend on
    // that.
    auto mismatch = [&](const char* wanted) { Fail(m_LevelFileShown, where, std::string("must be ") + wanted); };
    auto storeReference = [&](ScriptingObject* reference)
    {
        if (element >= 0)
            SetScriptingArrayObjectElement(ScriptingObjectToArray(owner), (size_t)element, reference);
        else
            SetScriptingObjectField(owner, address, reference);
    };
    // A list is its item array and its count: the array is filled as an
    // array field of the list would be.
    if (element < 0 && klass != nullptr && IsGenericListClass(klass))
    {
        // A new list always replaces the one in the field. For ["a", "b"] the item array is made
        // with two elements by the nested call and the count is then set to 2, so the two agree.
        ScriptingField* items = GetGenericListItemsField(klass);
        ScriptingField* size = GetGenericListSizeField(klass);
        ScriptingObject* list = items != nullptr && size != nullptr ? ScriptingObjectNew(klass) : nullptr;
        if (list == nullptr)
            Fail(m_LevelFileShown, where, "the field's type cannot be set from the description");
        // Stored in the field before it is filled, so that the collector can reach it while the
        // nested call allocates.
        storeReference(list);
        uint8_t* listAddress = reinterpret_cast<uint8_t*>(list);
        SetStoredValue(list, listAddress + ScriptingFieldGetOffset(items), -1, ScriptingFieldGetType(items), value,
                       where, depth);
        // A value that is no array has already failed in the nested call, so 0 here means an empty
        // list.
        const int32_t count = value.is_array() ? (int32_t)value.size() : 0;
        std::memcpy(listAddress + ScriptingFieldGetOffset(size), &count, sizeof count);
        return;
    }
    // Numbers the description gives for a value type of count floats.
    auto storeFloats = [&](size_t count, const char* wanted)
    {
        if (!value.is_array() || value.size() != count)
            mismatch(wanted);
        // Room for four floats, the largest count used. All numbers are checked before the copy,
        // so a bad one leaves the field untouched.
        float numbers[4] = {};
        for (size_t i = 0; i < count; ++i)
        {
            if (!value[i].is_number() || !std::isfinite(value[i].get<float>()))
                mismatch(wanted);
            numbers[i] = value[i].get<float>();
        }
        // Copies count floats in a row: 8 bytes for a Vector2, 12 for a Vector3 and 16 for a Rect
        // or a Color. The JSON order must therefore be the order of the type's own fields.
        std::memcpy(address, numbers, count * sizeof(float));
    };
    switch (code)
    {
        case kScriptingTypeBoolean:
            if (!value.is_boolean())
                mismatch("true or false");
            *address = value.get<bool>() ? 1 : 0;
            return;
        case kScriptingTypeInt32:
        {
            // Compared as 64-bit so that 2147483648 is refused and does not wrap to a negative
            // number.
            if (!value.is_number_integer() || value.get<int64_t>() < INT32_MIN || value.get<int64_t>() > INT32_MAX)
                mismatch("a whole number");
            const int32_t number = value.get<int32_t>();
            std::memcpy(address, &number, sizeof number);
            return;
        }
        case kScriptingTypeSingle:
        {
            if (!value.is_number())
                mismatch("a number");
            const float number = value.get<float>();
            std::memcpy(address, &number, sizeof number);
            return;
        }
        case kScriptingTypeString:
            if (!value.is_string())
                mismatch("a text");
            storeReference(ScriptingStringNew(value.get<std::string>().c_str()));
            return;
        case kScriptingTypeValueType:
            if (IsEngineValueType(klass, "Vector3"))
                return storeFloats(3, "three finite numbers");
            if (IsEngineValueType(klass, "Vector2"))
                return storeFloats(2, "two finite numbers");
            // Left, top, width and height, as the rectangle stores them.
            if (IsEngineValueType(klass, "Rect"))
                return storeFloats(4, "four finite numbers: left, top, width, height");
            if (IsEngineValueType(klass, "Color"))
                return storeFloats(4, "four finite numbers: red, green, blue, alpha");
            break;
        case kScriptingTypeClass:
        {
            ScriptingClass* engineObject = GetScriptManager().GetCommonClasses().engineObject;
            // Asked before the record case: a reference to an engine object is a name to be
            // resolved, while a record's fields are written out in place.
            if (engineObject != nullptr && (klass == engineObject || ScriptingClassIsSubclassOf(klass, engineObject)))
            {
                if (!value.is_string())
                    mismatch("the path of a scene object or the name of an asset");
                // Resolved once the whole level exists: a reference may name
                // an object further down the description.
                m_PendingReferences.push_back(PendingReference{owner, address, klass, element, value.get<std::string>(),
                                                               m_LevelFileShown, where});
                return;
            }
            if (IsStoredRecordClass(klass))
            {
                // An explicit null empties the field; leaving the field out keeps what the owner
                // set.
                if (value.is_null())
                    return storeReference(nullptr);
                // A UI event lists its listeners.
                ScriptingClass* events =
                    GetScriptManager().GetScriptingClass(nullptr, "VantuEngine.Events", "VantuEventBase");
                if (value.is_array() && events != nullptr && ScriptingClassIsSubclassOf(klass, events))
                    return storeReference(
                        MakeRecord(klass, PersistentCallsRecord(value, m_LevelFileShown, where), where, depth));
                // Only a plain field can hold a record worth keeping, since the elements of an
                // array made here are still empty. The pointer is read straight from the field.
                ScriptingObject* held = nullptr;
                if (element < 0)
                    std::memcpy(&held, address, sizeof held);
                // A held object of another class, such as a derived one, is replaced by a new
                // record of the declared class.
                if (held != nullptr && ScriptingObjectGetClass(held) != klass)
                    held = nullptr;
                return storeReference(MakeRecord(klass, value, where, depth, held));
            }
            break;
        }
        case kScriptingTypeSZArray:
        {
            // Arrays of records and of references; the engine stores no
            // arrays of arrays.
            if (element >= 0)
                break;
            // Three sorts of element are taken: references to engine objects, plain values and
            // records. The sort decides the wording of the message; the elements themselves are
            // all stored by the recursive call.
            ScriptingClass* elementClass = ScriptingTypeGetClassOrElementClass(type);
            ScriptingClass* engineObject = GetScriptManager().GetCommonClasses().engineObject;
            const bool references =
                elementClass != nullptr && engineObject != nullptr &&
                (elementClass == engineObject || ScriptingClassIsSubclassOf(elementClass, engineObject));
            // Texts and plain numbers are stored in arrays as well.
            const int elementCode =
                elementClass != nullptr ? ScriptingTypeGetTypeCode(ScriptingClassGetType(elementClass)) : 0;
            const bool plain = elementCode == kScriptingTypeString || elementCode == kScriptingTypeSingle ||
                               elementCode == kScriptingTypeInt32 || elementCode == kScriptingTypeBoolean;
            if (!references && !plain && !IsStoredRecordClass(elementClass))
                break;
            if (!value.is_array())
                mismatch(references ? "a list of object paths or asset names"
                         : plain    ? "a list of plain values"
                                    : "a list of records");
            if (value.size() > kMaxArrayElements)
                Fail(m_LevelFileShown, where, "more than " + std::to_string(kMaxArrayElements) + " elements");
            // Made with exactly as many elements as the description lists; an empty list gives an
            // empty array, not null.
            ScriptingArray* array =
                ScriptingArrayNew(elementClass, ScriptingClassArrayElementSize(elementClass), value.size());
            if (array == nullptr)
                Fail(m_LevelFileShown, where,
                     "no array of " + Quoted(ScriptingClassGetName(elementClass)) + " could be made");
            // In the field first, so that the collector sees the records and
            // the references the elements will hold.
            storeReference(array);
            const size_t elementSize = ScriptingClassArrayElementSize(elementClass);
            // The array becomes the owner and i the element, so references inside it are recorded
            // with their index. An element of array type meets the check at the top of this case
            // and fails.
            for (size_t i = 0; i < value.size(); ++i)
                SetStoredValue(array, ScriptingArrayElementAddress(array, i, elementSize), (int64_t)i,
                               ScriptingClassGetType(elementClass), value[i], where + " [" + std::to_string(i) + "]",
                               depth);
            return;
        }
        default:
            break;
    }
    Fail(m_LevelFileShown, where, "the field's type cannot be set from the description");
}

// Everything a level names has to exist first: assets, prefabs, tags, layers and execution orders
// all come from ReadGame.
void ContentBuilder::Build()
{
    ReadGame();
    for (Level& level : m_Levels)
        ReadLevel(level);
}

void ContentBuilder::DestroyAll()
{
    // By instance id: destroying a game object takes its components and
    // children with it, so later entries may be gone already.
    std::vector<int> ids;
    for (Object* object : m_Owned)
        ids.push_back(object->GetInstanceID());
    // Emptied before anything is destroyed, so a second call finds nothing to do.
    m_Owned.clear();
    // Game objects go first and take their components with them. The second pass then releases
    // what is still there, such as assets, script assets and settings, and skips ids that no
    // longer lead to an object.
    for (int id : ids)
    {
        Object* object = Object::IDToPointer(id);
        if (object != nullptr && object->IsDerivedFromClassID(ClassID(GameObject)))
            DestroyObjectHighLevel(object, true);
    }
    for (int id : ids)
    {
        if (Object* object = Object::IDToPointer(id))
            DestroySingleObject(object);
    }
}

// A prefab's wire name: every peer runs the same data, so the name alone
// (the level's name and the prefab's beyond the first level, whose copies
// are the level's own) makes it, and it stays the same from one build of the
// data to the next.
NetworkAssetGUID NetworkPrefabGUID(const std::string& name)
{
    NetworkAssetGUID guid;
    // Fills four 32-bit words with hashes of the same name, each begun from a different value:
    // word 0 starts from the plain constant, the others have a multiple of the second constant
    // mixed in. The arithmetic is unsigned and wraps by definition. Changing a constant or the
    // order of steps changes the ids, and peers with data from before and after would no longer
    // match.
    for (uint32_t word = 0; word < 4; ++word)
    {
        uint32_t hash = 2166136261u ^ (word * 0x9e3779b9u);
        // Read as unsigned char so that bytes above 127 hash the same whether or not plain char is
        // signed.
        for (unsigned char c : name)
            hash = (hash ^ c) * 16777619u;
        guid.data[word] = hash;
    }
    return guid;
}

// The file is closed whatever fwrite gave, and the result of closing counts too, because buffered
// bytes may reach the disk only then. Empty content is fine: zero bytes written equals a size of
// zero and leaves an empty file.
bool WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string& error)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    bool written = out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (out != nullptr)
        written = std::fclose(out) == 0 && written;
    if (!written)
        error = "cannot write " + path.string();
    return written;
}

// Serializes the levels into memory, has WriteDataFolder write the main data, and then adds the
// level files and the assets' data files. The first level has no file of its own for its scene:
// its objects go into the main data.
bool ContentBuilder::WriteFiles(std::string& error)
{
    // Every file's bytes first: a failure leaves the data folder as it was.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    // The terrain engine finds its shaders by name in the shader map.
    std::vector<std::pair<Object*, const char*>> mappedShaders;
    for (size_t i = 0; i < kTerrainShaderCount; ++i)
    {
        Object* shader = FindBuiltin(this, kTerrainShaders[i].resource, "Shader");
        if (shader == nullptr)
        {
            error = std::string("the built-in resources have no shader ") + kTerrainShaders[i].resource;
            return false;
        }
        mappedShaders.emplace_back(shader, kTerrainShaders[i].name);
    }
    // The built-in resources file is named only by files that use it.
    auto withBuiltins = [this](std::vector<ObjectsFileTestExternal> externals)
    {
        if (!m_Builtins.empty())
            externals.push_back(ObjectsFileTestExternal{kBuiltinResourcesPath, m_Builtins, m_BuiltinIDs});
        return externals;
    };
    for (size_t index = 0; index < m_Levels.size(); ++index)
    {
        Level& level = m_Levels[index];
        // Level 0 gives sharedassets0.assets alone; level 2 gives sharedassets2.assets and its
        // scene in level1, one number lower.
        const std::string shared = "sharedassets" + std::to_string(index) + ".assets";
        files.emplace_back(shared, WriteObjectsFileForTests(level.sharedObjects, withBuiltins({})));
        if (index > 0)
            files.emplace_back(
                "level" + std::to_string(index - 1),
                WriteObjectsFileForTests(level.sceneObjects, withBuiltins({{shared, level.sharedObjects, {}}})));
    }

    // A copy, so the caller's description stays as it was. The level names and the first scene are
    // replaced; other settings carry over.
    DataFolderDescription description = m_MainData;
    description.levels.clear();
    for (const Level& level : m_Levels)
        description.levels.push_back("Scenes/" + level.name);
    description.sceneObjects = m_Levels[0].sceneObjects;
    std::vector<ObjectsFileTestExternal> mainExternals = {{"sharedassets0.assets", m_Levels[0].sharedObjects, {}}};
    // The network manager refers to prefab copies in these files, so the main data must list them.
    // A level without network prefabs is not named.
    for (size_t index = 1; index < m_Levels.size(); ++index)
        if (!m_Levels[index].networkPrefabs.empty())
            mainExternals.push_back(
                {"sharedassets" + std::to_string(index) + ".assets", m_Levels[index].sharedObjects, {}});
    description.sceneExternals = withBuiltins(mainExternals);
    std::vector<std::string> assemblyNames;
    // File names only, without the folder they were read from here.
    for (const std::string& assembly : m_Options.assemblies)
        assemblyNames.push_back(std::filesystem::path(assembly).filename().string());
    // Runs inside WriteDataFolder, once the managers exist. It captures locals of this method by
    // reference, so the description must not be used after the method returns. The caller's own
    // hook goes first and what is registered here comes on top of it.
    description.prepareManager = [&](int slot, Object& manager)
    {
        if (m_MainData.prepareManager)
            m_MainData.prepareManager(slot, manager);
        if (slot == kScriptManagerSlot)
            static_cast<ScriptManager&>(manager).GetAssemblyNames() = assemblyNames;
        if (slot == kScriptMapperSlot)
        {
            for (const auto& mapped : mappedShaders)
                static_cast<ScriptMapper&>(manager).AddShader(PPtr<Shader>(mapped.first->GetInstanceID()),
                                                              mapped.second);
        }
        if (slot == kNetworkManagerSlot)
        {
            NetworkManager::AssetToPrefab& table = static_cast<NetworkManager&>(manager).GetAssetToPrefab();
            for (size_t index = 0; index < m_Levels.size(); ++index)
                for (Vantu::GameObject* prefab : m_Levels[index].networkPrefabs)
                {
                    const std::string name = prefab->GetName();
                    // A prefab Rocket is hashed as "Rocket" in the first level and as
                    // "Cave/Rocket" in a later level Cave, so each level's copy has its own entry.
                    table[NetworkPrefabGUID(index == 0 ? name : m_Levels[index].name + "/" + name)] =
                        PPtr<Vantu::GameObject>(prefab);
                }
        }
        if (slot == kTagManagerSlot)
        {
            // The same steps as in ReadGame, so the numbers already stored in the objects mean the
            // same names.
            TagManager& tags = static_cast<TagManager&>(manager);
            tags.RegisterDefaultTagsAndLayers();
            for (size_t i = 0; i < m_Tags.size(); ++i)
                tags.RegisterTag(TagManager::kFirstUserTag + (int)i, m_Tags[i]);
            for (const auto& layer : m_Layers)
                tags.RegisterLayer(layer.first, layer.second);
        }
    };
    if (m_BuiltinFont != nullptr)
        description.prepareBuiltinResources = [&](std::vector<Object*>& objects, const std::vector<std::string>& names)
        { MakeBuiltinFont(objects, names, "Arial.ttf", *m_BuiltinFont); };
    // Has to come before the loops below, which write into the Data folder it sets up.
    if (!WriteDataFolder(m_Options.bundle, description, error))
        return false;
    const std::filesystem::path data = std::filesystem::path(m_Options.bundle) / "Data";
    for (const auto& file : files)
    {
        if (!WriteBytes(data / file.first, file.second, error))
            return false;
    }
    for (const auto& file : m_DataFiles)
    {
        std::error_code made;
        // The path may include subfolders. The error code is not looked at, since a folder that
        // could not be made shows up as a failed write just below.
        std::filesystem::create_directories((data / file.first).parent_path(), made);
        if (!WriteBytes(data / file.first, file.second, error))
            return false;
    }
    return true;
}
}  // namespace

// Sets up what the builder depends on, in this order: the script runtime, a script manager with
// the assemblies, then the manager's slot. Returns false with a reason in error when a step fails.
bool WriteGameContent(const GameContentOptions& options, const DataFolderDescription& mainData, std::string& error)
{
    if (options.assemblies.empty())
    {
        error = "the game's content needs the script assemblies";
        return false;
    }
    // The runtime is given one directory to load from, so the assemblies must share it. The
    // comparison is between the paths as written; nothing is resolved.
    const std::filesystem::path folder = std::filesystem::path(options.assemblies[0]).parent_path();
    for (const std::string& assembly : options.assemblies)
    {
        if (std::filesystem::path(assembly).parent_path() != folder)
        {
            error = "the script assemblies must sit in one folder: " + assembly;
            return false;
        }
    }
    // The scripts' classes and fields come from the assemblies themselves.
    if (!InitializeScriptingRuntime() || !SetScriptingDataDirectory(folder.empty() ? "." : folder.c_str()))
    {
        error = "the script runtime did not start";
        return false;
    }
    ScriptManager* manager =
        static_cast<ScriptManager*>(Object::Produce(ClassID(ScriptManager), 0, kMemBaseObject, kCreateObjectDefault));
    for (const std::string& assembly : options.assemblies)
        manager->GetAssemblyNames().push_back(std::filesystem::path(assembly).filename().string());
    // From here GetScriptManager finds this manager, which the builder's class lookups rely on
    // throughout.
    SetManagerSlot(kScriptManagerSlot, manager);
    manager->OnAfterLoad(0);
    // Image i is taken to come from assembly i, for the message here. FindScriptClass skips image
    // 0, so the engine's own assembly belongs first in the options.
    for (size_t i = 0; i < manager->GetImageCount(); ++i)
    {
        if (manager->GetImage((int)i) == nullptr)
        {
            error = "the assembly " + options.assemblies[i] + " did not open";
            return false;
        }
    }
    bool written = false;
    {
        // The inner scope is deliberate in effect: the builder's objects include script instances,
        // and they are destroyed at its closing brace, before the slot is emptied and the manager
        // goes.
        ContentBuilder builder(options, mainData);
        try
        {
            builder.Build();
            written = builder.WriteFiles(error);
        }
        catch (const ContentError& fault)
        {
            // Gives "file: entry: reason", or "file: reason" when the fault concerns the whole
            // file. written is still false, so the caller sees a failure.
            error = fault.file + (fault.entry.empty() ? "" : ": " + fault.entry) + ": " + fault.reason;
        }
    }
    SetManagerSlot(kScriptManagerSlot, nullptr);
    DestroySingleObject(manager);
    return written;
}
