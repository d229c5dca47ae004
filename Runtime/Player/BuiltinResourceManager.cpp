/*
 * Turns a fixed table of file names, class names and local identifiers into a sorted index that
 * finds a built-in asset's instance id, and from that the object itself.
 * InitializeBuiltinResources has to run first: it asks the persistent manager for an id for each
 * row and sorts the result. Both look-ups go through Find, a binary search that relies on that
 * order. GetResource goes on to resolve the id to an object and check its class, while
 * GetResourceInstanceID stops at the number. One manager serves all callers through a global
 * pointer, created by the start-up callback or on first request.
 */
#include "Runtime/Player/BuiltinResourceManager.h"

#include <algorithm>
#include <cstring>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Startup/InitCleanupRegistry.h"

namespace
{
// File names repeat here: "Arial.ttf" stands for a Material, a Font and a Texture2D, so a name
// identifies an asset only together with its class. Rows may be in any order, because the index is
// sorted after it is built from them.
const BuiltinResourceDescription kBuiltinResources[] = {
    {17, "Internal-ErrorShader.shader", "Shader"},
    {62, "Camera-DepthNormalTexture.shader", "Shader"},
    {64, "Internal-PrePassCollectShadows.shader", "Shader"},
    {65, "Internal-CombineDepthNormals.shader", "Shader"},
    {66, "Internal-BlitCopy.shader", "Shader"},
    {68, "Internal-Clear.shader", "Shader"},
    {70, "Internal-SplashShadowCaster.shader", "Shader"},
    {71, "Internal-SplashShadowBlur.shader", "Shader"},
    {72, "Internal-SplashShadowReceiver.shader", "Shader"},
    {73, "Internal-SplashShadowReceiverSimple.shader", "Shader"},
    {102, "Internal-Flare.shader", "Shader"},
    {105, "Internal-Halo.shader", "Shader"},
    {10001, "Soft.psd", "Texture2D"},
    {9000, "Internal-GUITextureClip.shader", "Shader"},
    {9001, "Internal-GUITextureClipText.shader", "Shader"},
    {9002, "Internal-GUITexture.shader", "Shader"},
    {9003, "Internal-GUITextureBlit.shader", "Shader"},
    {10100, "Arial.ttf", "Material"},
    {10101, "Font.shader", "Shader"},
    {10102, "Arial.ttf", "Font"},
    {10103, "Arial.ttf", "Texture2D"},
    {10202, "Cube.fbx", "Mesh"},
    {10206, "New-Cylinder.fbx", "Mesh"},
    {10207, "New-Sphere.fbx", "Mesh"},
    {10208, "New-Capsule.fbx", "Mesh"},
    {10209, "New-Plane.fbx", "Mesh"},
    {10210, "Quad.fbx", "Mesh"},
    {10211, "icosphere.fbx", "Mesh"},
    {10212, "icosahedron.fbx", "Mesh"},
    {10213, "pyramid.fbx", "Mesh"},
    {10200, "Sphere.fbx", "Mesh"},
    {10203, "Cylinder.fbx", "Mesh"},
    {10204, "Plane.fbx", "Mesh"},
    {10205, "Capsule.fbx", "Mesh"},
    {10401, "EscToExit_back.png", "Texture2D"},
    {10402, "EscToExit_text.png", "Texture2D"},
    {10411, "WarningSign.psd", "Texture2D"},
    {10753, "Sprites-Default.shader", "Shader"},
    {10754, "Sprites-Default.mat", "Material"},
    {10760, "UI/UI-Default.shader", "Shader"},
    {10761, "UI/UI-DefaultFont.shader", "Shader"},
    {11000, "GameSkin/GameSkin.guiskin", "ScriptBehaviour"},
    {11001, "GameSkin/box.png", "Texture2D"},
    {11002, "GameSkin/button active.png", "Texture2D"},
    {11003, "GameSkin/button hover.png", "Texture2D"},
    {11004, "GameSkin/button on hover.png", "Texture2D"},
    {11005, "GameSkin/button on.png", "Texture2D"},
    {11006, "GameSkin/button.png", "Texture2D"},
    {11007, "GameSkin/horizontal scrollbar thumb.png", "Texture2D"},
    {11008, "GameSkin/horizontal scrollbar.png", "Texture2D"},
    {11009, "GameSkin/horizontalslider.png", "Texture2D"},
    {11010, "GameSkin/slider thumb active.png", "Texture2D"},
    {11011, "GameSkin/slider thumb.png", "Texture2D"},
    {11012, "GameSkin/slidert humb hover.png", "Texture2D"},
    {11013, "GameSkin/toggle active.png", "Texture2D"},
    {11014, "GameSkin/toggle hover.png", "Texture2D"},
    {11015, "GameSkin/toggle on hover.png", "Texture2D"},
    {11016, "GameSkin/toggle on.png", "Texture2D"},
    {11017, "GameSkin/toggle on active.png", "Texture2D"},
    {11018, "GameSkin/toggle.png", "Texture2D"},
    {11019, "GameSkin/vertical scrollbar thumb.png", "Texture2D"},
    {11020, "GameSkin/vertical scrollbar.png", "Texture2D"},
    {11021, "GameSkin/verticalslider.png", "Texture2D"},
    {11022, "GameSkin/window on.png", "Texture2D"},
    {11023, "GameSkin/window.png", "Texture2D"},
    {11024, "GameSkin/textfield.png", "Texture2D"},
    {11025, "GameSkin/textfield on.png", "Texture2D"},
    {11026, "GameSkin/textfield hover.png", "Texture2D"},
    {11998, "DeveloperConsole", "ScriptAsset"},
    {11999, "UserAuthorizationDialog", "ScriptAsset"},
    {12001, "GUISkin", "ScriptAsset"},
    {12100, "Terrain/Terrain-Splatmap.shader", "Shader"},
    {12101, "Terrain/Terrain-Splatmap-AddPass.shader", "Shader"},
    {12102, "Terrain/Terrain-Splatmap-Base.shader", "Shader"},
    {12103, "Terrain/Terrain-Details-BillboardWavingGrass.shader", "Shader"},
    {12104, "Terrain/Terrain-Details-Vertexlit.shader", "Shader"},
    {12105, "Terrain/Terrain-Details-WavingGrass.shader", "Shader"},
    {12106, "Terrain/Terrain-BillboardTree.shader", "Shader"},
    {12107, "Terrain/Terrain-Tree.shader", "Shader"},
    {12108, "Terrain/Terrain-TreeBillboard.shader", "Shader"},
};

// The names asked for before the list is registered: the look-up finds
// nothing then, and only these report it.
const char* const kEarlyNames[] = {"Internal-Halo.shader", "Internal-GUITexture.shader", "Soft.psd",
                                   "UI/UI-Default.shader", "UI/UI-DefaultFont.shader",   "Normal-Diffuse.shader"};

// Null before creation and again after clean-up; GetBuiltinResourceManager tests it to decide
// whether to create one.
BuiltinResourceManager* g_BuiltinResources = nullptr;

// The one ordering behind both the sort and the search: file name first, then class id among equal
// names. If the two used different orders, the binary search could miss entries that exist.
bool EntryBefore(const BuiltinResourceManager::Entry& entry, const char* name, int classID)
{
    // Names compare byte by byte, so case matters, and "GameSkin/button active.png" comes before
    // "GameSkin/button.png" because a space is less than a dot.
    const int order = std::strcmp(entry.fileName, name);
    return order < 0 || (order == 0 && entry.classID < classID);
}

void CreateBuiltinResourceManager()
{
    g_BuiltinResources = VANTU_NEW(BuiltinResourceManager, kMemManager);
}

void DestroyBuiltinResourceManager()
{
    VANTU_DELETE(g_BuiltinResources, kMemManager);
    // With the pointer cleared, a later request builds a new, empty manager instead of returning
    // the deleted one.
    g_BuiltinResources = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_Registration(CreateBuiltinResourceManager, DestroyBuiltinResourceManager);
}  // namespace

const BuiltinResourceDescription* GetBuiltinResourceList(size_t& count)
{
    count = sizeof(kBuiltinResources) / sizeof(kBuiltinResources[0]);
    return kBuiltinResources;
}

BuiltinResourceManager& GetBuiltinResourceManager()
{
    // Made by the init callbacks; a program that runs the engine without
    // them gets it on first use.
    if (g_BuiltinResources == nullptr)
        CreateBuiltinResourceManager();
    return *g_BuiltinResources;
}

// Can be called again: the index is rebuilt from the table, so entries never double up.
void BuiltinResourceManager::InitializeBuiltinResources()
{
    m_ResourcePath = "Library/vantu default resources";
    m_Initialized = true;
    m_Entries.clear();
    PersistentManager* persistent = GetPersistentManager();
    for (const BuiltinResourceDescription& description : kBuiltinResources)
    {
        Entry entry;
        // Only the pointer is stored; it refers to a string literal in the table, which lives as
        // long as the program.
        entry.fileName = description.fileName;
        entry.classID = Object::StringToClassID(description.className);
        entry.localIdentifier = description.localIdentifier;
        // Without a persistent manager each entry is still listed, but with id 0, the same value
        // GetResourceInstanceID gives for an unknown pair.
        entry.instanceID = persistent != nullptr
                               ? persistent->FileObjectKeyToInstanceID(m_ResourcePath, description.localIdentifier)
                               : 0;
        m_Entries.push_back(entry);
    }
    // Find is valid only after this sort, so anything that adds entries must do so before it.
    std::sort(m_Entries.begin(), m_Entries.end(),
              [](const Entry& a, const Entry& b) { return EntryBefore(a, b.fileName, b.classID); });
}

// Needs an exact match of class and name, so asking with a base class finds nothing. fileName must
// not be null, since it goes straight to strcmp.
const BuiltinResourceManager::Entry* BuiltinResourceManager::Find(int classID, const char* fileName) const
{
    auto found =
        std::lower_bound(m_Entries.begin(), m_Entries.end(), fileName,
                         [classID](const Entry& entry, const char* name) { return EntryBefore(entry, name, classID); });
    // The search yields the first entry not ordered before the request, which may be the end or a
    // different asset. Asking for "Arial.ttf" with a class it isn't listed under lands on a
    // neighbour, and this test rejects it.
    if (found == m_Entries.end() || found->classID != classID || std::strcmp(found->fileName, fileName) != 0)
        return nullptr;
    return &*found;
}

int32_t BuiltinResourceManager::GetResourceInstanceID(int classID, const char* fileName) const
{
    const Entry* entry = Find(classID, fileName);
    return entry != nullptr ? entry->instanceID : 0;
}

Object* BuiltinResourceManager::GetResource(int classID, const char* fileName)
{
    // Before initialisation the index is empty, so a name in kEarlyNames falls through to the
    // error below, while any other returns null quietly.
    if (!m_Initialized && std::none_of(std::begin(kEarlyNames), std::end(kEarlyNames),
                                       [fileName](const char* name) { return std::strcmp(name, fileName) == 0; }))
        return nullptr;
    const Entry* entry = Find(classID, fileName);
    Object* object = entry != nullptr ? ResolveInstanceID(entry->instanceID) : nullptr;
    // The index only knows the class the table claims; this checks the object actually resolved,
    // so callers such as the built-in font provider can cast the result statically.
    if (object != nullptr && object->IsDerivedFromClassID(classID))
        return object;
    ErrorString(std::string("The resource ") + fileName + " could not be loaded from the resource file!");
    return nullptr;
}
