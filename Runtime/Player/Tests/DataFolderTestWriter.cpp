/*
 * Builds the player's data folder for tests in memory and writes it to disk, using real engine
 * objects. WriteDataFolder makes the folders, then asks WriteMainDataForTests for the global
 * managers and WriteDefaultResourcesForTests for the built-in resources, and hands each byte
 * vector to WriteBytes. Both builders produce objects, let a caller's callback change them,
 * serialize them and only then destroy what they produced. Objects, local ids, names and shader
 * texts travel in parallel vectors, so an index has to mean the same object in each of them.
 */
#include "Runtime/Player/Tests/DataFolderTestWriter.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Player/Tests/DefaultSkinTestWriter.h"
#include "Runtime/Player/Tests/LevelFileTestWriter.h"
#include "Runtime/Serialize/Tests/SerializedFileTestWriter.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// A folder that is already there counts as success, so a data folder can be written over an
// earlier one. Only the last path component is made, so parents must be made first.
bool MakeFolder(const std::string& path, std::string& error)
{
    if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST)
        return true;
    error = "cannot make the folder " + path + ": " + std::strerror(errno);
    return false;
}

// The quoted names that follow each line start of the text: a shader's own
// name after "Shader \"", the shaders it depends on after "= \"" of its
// "Dependency" lines.
std::vector<std::string> QuotedAfterLineStart(const char* text, const char* start, const char* before)
{
    // With start "Dependency \"" and before "= \"", the line Dependency "Base" = "Other" yields
    // Other.
    std::vector<std::string> names;
    const size_t length = std::strlen(start);
    for (const char* line = text; line != nullptr && *line != '\0';)
    {
        if (std::strncmp(line, start, length) == 0)
        {
            const char* open = std::strstr(line, before);
            const char* end = std::strchr(line, '\n');
            // strstr searches to the end of the text, not of the line, so a match past the newline
            // belongs to a later line and is dropped. The last line may have no newline, hence the
            // null check on end.
            if (open != nullptr && (end == nullptr || open < end))
            {
                open += std::strlen(before);
                const char* close = std::strchr(open, '"');
                if (close != nullptr)
                    names.emplace_back(open, close);
            }
        }
        line = std::strchr(line, '\n');
        // A text that ends in a newline leaves line on the terminator, which ends the loop just as
        // a null does.
        line = line != nullptr ? line + 1 : nullptr;
    }
    return names;
}

// Shaders are written baked, and a baked shader finds its dependencies only
// among the references stored with it: each built-in shader's dependencies
// are the built-in shaders of those names.
void StoreBuiltinShaderDependencies(const std::vector<Object*>& objects, const std::vector<const char*>& texts)
{
    for (size_t i = 0; i < objects.size(); ++i)
    {
        // A text is stored only for objects derived from Shader, and the static_cast below relies
        // on that.
        if (texts[i] == nullptr)
            continue;
        for (const std::string& wanted : QuotedAfterLineStart(texts[i], "Dependency \"", "= \""))
        {
            for (size_t j = 0; j < objects.size(); ++j)
            {
                const std::vector<std::string> own = texts[j] != nullptr
                                                         ? QuotedAfterLineStart(texts[j], "Shader \"", "Shader \"")
                                                         : std::vector<std::string>();
                // The first name found is the shader's own. References are added in the order of
                // the Dependency lines, and a name that matches no listed shader adds nothing.
                if (!own.empty() && own[0] == wanted)
                    static_cast<Shader*>(objects[i])
                        ->GetDependencies()
                        .push_back(PPtr<Shader>(objects[j]->GetInstanceID()));
            }
        }
    }
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
    {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // Buffered bytes may reach the disk only on closing, so a failed fclose counts as a failed
    // write. It is a statement of its own so that the file is closed after a short write too.
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed)
    {
        error = "cannot write " + path;
        return false;
    }
    return true;
}
}  // namespace

std::vector<uint8_t> WriteDefaultResourcesForTests(
    const std::function<void(std::vector<Object*>&, const std::vector<std::string>&)>& prepare)
{
    std::vector<Object*> objects;
    std::vector<int64_t> localIDs;
    std::vector<std::string> fileNames;
    std::vector<const char*> shaderTexts;
    size_t count = 0;
    const BuiltinResourceDescription* list = GetBuiltinResourceList(count);
    for (size_t i = 0; i < count; ++i)
    {
        // Each listed class at its listed id, with the listed name.
        Object* object =
            Object::Produce(Object::StringToClassID(list[i].className), 0, kMemBaseObject, kCreateObjectDefault);
        // A class that cannot be produced is left out of all four vectors, which keeps their
        // indices aligned.
        if (object == nullptr)
            continue;
        object->Reset();
        object->SetName(list[i].fileName);
        // The built-in shaders carry their texts, so that the player parses
        // them from the resources file; stored unparsed, like any shader.
        const char* text =
            object->IsDerivedFromClassID(ClassID(Shader)) ? GetBuiltinShaderText(list[i].fileName) : nullptr;
        if (text != nullptr)
            static_cast<Shader*>(object)->TextAsset::SetScriptText(text, false);
        // This leaves alone any object that is no texture or whose name has no skin image, so it
        // can be called on every object.
        FillDefaultSkinTexture(*object, list[i].fileName);
        objects.push_back(object);
        shaderTexts.push_back(text);
        localIDs.push_back(list[i].localIdentifier);
        fileNames.push_back(list[i].fileName);
    }
    // This waits until the whole list is produced, because a shader may depend on one listed after
    // it.
    StoreBuiltinShaderDependencies(objects, shaderTexts);
    if (prepare)
        prepare(objects, fileNames);
    // The result is not needed: without the script runtime this returns false and the file is
    // written without the skin's styles. It has to run before the sort, since it may replace an
    // object in the vector by index.
    MakeDefaultSkinObjects(objects, fileNames);
    // The reader finds objects by a binary search of their local ids, and
    // refuses a table out of order: the list is in no such order.
    std::vector<size_t> order(objects.size());
    // Indices are sorted rather than objects, so that objects and ids move together: local ids 30,
    // 10, 20 give the order 1, 2, 0.
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return localIDs[a] < localIDs[b]; });
    std::vector<Object*> sortedObjects;
    std::vector<int64_t> sortedIDs;
    for (size_t i : order)
    {
        sortedObjects.push_back(objects[i]);
        sortedIDs.push_back(localIDs[i]);
    }
    std::vector<uint8_t> bytes = WriteObjectsFileWithIDsForTests(sortedObjects, sortedIDs);
    // By now the vector holds the skin's new script in place of the one already destroyed, so each
    // object is destroyed once, and only after its bytes were written.
    for (Object* object : objects)
        DestroySingleObject(object);
    return bytes;
}

// Takes one of two paths. Without scene objects each manager is turned into bytes and destroyed at
// once; with them the managers are kept alive and written together with the scene in a single
// call.
std::vector<uint8_t> WriteMainDataForTests(const DataFolderDescription& description)
{
    SerializedFileTestDescription file;
    file.typeTrees = false;
    file.engineVersion = description.version;
    // With a scene the managers are written with it, so that references
    // between them are numbered against the file.
    std::vector<Object*> withScene;
    std::vector<int64_t> localIDs;
    const ManagerTable& table = GetManagerTable();
    for (int slot = 0; slot < kGlobalManagerCount; ++slot)
    {
        const int classID = table.m_ManagerClassIDs[slot];
        if (classID < 0 || std::count(description.omittedSlots.begin(), description.omittedSlots.end(), slot) != 0)
            continue;
        Object* manager = Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault);
        if (manager == nullptr)
            continue;
        if (slot == kBuildSettingsSlot)
        {
            BuildSettings& build = static_cast<BuildSettings&>(*manager);
            build.levels = description.levels;
            build.m_Version = description.version;
            build.usesOnMouseEvents = description.usesOnMouseEvents;
        }
        // Runs after the build settings are filled in, so the callback sees those values and can
        // override them.
        if (description.prepareManager)
            description.prepareManager(slot, *manager);
        if (!description.sceneObjects.empty())
        {
            withScene.push_back(manager);
            // Local ids are the slot plus one, so slot 0 gets id 1. An omitted slot leaves a gap
            // and does not shift the ids after it.
            localIDs.push_back(slot + 1);
            continue;
        }
        SerializedFileTestObject object;
        object.pathID = slot + 1;
        object.typeKey = classID;
        object.classID = (uint16_t)classID;
        object.bytes = WriteObjectBytes(*manager);
        file.objects.push_back(object);
        // A type is declared once per class id, however many slots share that class.
        if (std::none_of(file.types.begin(), file.types.end(),
                         [&](const SerializedFileTestType& type) { return type.typeKey == classID; }))
        {
            SerializedFileTestType type;
            type.typeKey = classID;
            file.types.push_back(type);
        }
        DestroySingleObject(manager);
    }
    if (description.sceneObjects.empty())
        return WriteSerializedFileForTests(file);

    const size_t managers = withScene.size();
    for (size_t i = 0; i < description.sceneObjects.size(); ++i)
    {
        withScene.push_back(description.sceneObjects[i]);
        // The last slot's id equals kGlobalManagerCount, so scene ids start one above it. They
        // cannot collide with a manager's, and the whole list stays in ascending order.
        localIDs.push_back(kGlobalManagerCount + 1 + (int64_t)i);
    }
    std::vector<uint8_t> bytes = WriteObjectsFileWithIDsForTests(withScene, localIDs, description.sceneExternals);
    // Only the managers at the front were produced here; the scene objects after them still belong
    // to the caller.
    for (size_t i = 0; i < managers; ++i)
        DestroySingleObject(withScene[i]);
    return bytes;
}

// Stops at the first step that fails, with that step's reason in error. Files written before it
// stay on disk.
bool WriteDataFolder(const std::string& bundle, const DataFolderDescription& description, std::string& error)
{
    const std::string data = bundle + "/Data";
    if (!MakeFolder(bundle, error) || !MakeFolder(data, error))
        return false;
    // The built-in resources next to the main data, and the extra ones
    // (an empty file) in the data folder's resources folder.
    return WriteBytes(data + "/mainData", WriteMainDataForTests(description), error) &&
           WriteBytes(data + "/vantu default resources",
                      WriteDefaultResourcesForTests(description.prepareBuiltinResources), error) &&
           MakeFolder(data + "/Resources", error) &&
           WriteBytes(data + "/Resources/vantu_builtin_extra", WriteObjectsFileForTests({}), error);
}
