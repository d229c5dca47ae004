#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Managers/GlobalGameManager.h"
#include "Runtime/Mono/ScriptingTypes.h"

class ScriptAsset;

// The script set as it is stored: an array of script references whose type
// name is "set".
struct ScriptAssetSet : std::vector<PPtr<ScriptAsset>>
{
};

// The managed classes and methods the engine uses, looked up once the script
// assemblies are open. A missing entry is null.
struct CommonScriptingClasses
{
    ScriptingClass* scriptBehaviour = nullptr;
    ScriptingClass* scriptableObject = nullptr;
    ScriptingClass* systemObject = nullptr;
    ScriptingClass* engineObject = nullptr;
    ScriptingClass* stateMachineBehaviour = nullptr;
    ScriptingClass* sharedBetweenAnimatorsAttribute = nullptr;
    ScriptingClass* collision = nullptr;
    ScriptingClass* contactPoint = nullptr;
    ScriptingClass* collision2D = nullptr;
    ScriptingClass* contactPoint2D = nullptr;
    ScriptingClass* raycastHit2D = nullptr;
    ScriptingClass* treeInstance = nullptr;
    ScriptingClass* systemBoolean = nullptr;
    ScriptingClass* systemInt32 = nullptr;
    ScriptingClass* systemSingle = nullptr;
    ScriptingClass* iEnumerator = nullptr;

    ScriptingMethod extractStackTrace;
    ScriptingMethod extractStackTraceForLog;
    ScriptingMethod extractStringFromExceptionInternal;
    ScriptingMethod postprocessStacktrace;
    ScriptingMethod setProjectFolder;
    ScriptingMethod enumeratorMoveNext;
    ScriptingMethod enumeratorGetCurrent;

    // What script behaviours, their coroutines and their GUI calls use.
    ScriptingClass* component = nullptr;
    ScriptingClass* renderTexture = nullptr;
    ScriptingClass* waitForSeconds = nullptr;
    ScriptingClass* waitForFixedUpdate = nullptr;
    ScriptingClass* waitForEndOfFrame = nullptr;
    ScriptingClass* coroutine = nullptr;
    ScriptingClass* asyncOperation = nullptr;
    ScriptingClass* animationEvent = nullptr;
    ScriptingClass* animationState = nullptr;
    ScriptingClass* imageEffectOpaque = nullptr;
    ScriptingClass* imageEffectTransformsToLDR = nullptr;
    // The camera class's static event senders, each taking the camera.
    ScriptingMethod cameraFireOnPreCull;
    ScriptingMethod cameraFireOnPreRender;
    ScriptingMethod cameraFireOnPostRender;
    ScriptingMethod setupCoroutineInvokeMember;
    ScriptingMethod setupCoroutineInvokeStatic;
    ScriptingMethod getRequiredComponents;
    ScriptingMethod getParentTypeDisallowingMultipleInclusion;
    ScriptingMethod sendReapplyDrivenProperties;
    ScriptingMethod checkIsEditorScript;
    ScriptingMethod callLogCallback;
    ScriptingMethod beginGUI;
    // BeginGUI for a pass begun through the GUI host.
    ScriptingMethod beginHostedGUI;
    ScriptingMethod endHostedGUI;
    ScriptingMethod endGUI;
    ScriptingMethod endGUIFromException;
    // Optional: points the GUI's current event at the master event's record.
    ScriptingMethod eventMakeMasterEventCurrent;
    // Native entries of the three above that every GUI pass calls (see
    // ScriptingMethodGetUnmanagedThunk); null where the method is missing.
    void* beginGUIThunk = nullptr;
    void* beginHostedGUIThunk = nullptr;
    void* endGUIThunk = nullptr;
    void* endHostedGUIThunk = nullptr;
    void* eventMakeMasterEventCurrentThunk = nullptr;
    // What the end of a GUI pass outside a Layout event writes, so that the
    // pass can skip the end when everything there holds what it would write
    // (see ScriptBehaviour::DoGUI). The statics are slots of their classes'
    // static data, the offsets those of instance fields; all null or -1 when
    // one of them is missing.
    struct GUIPassEndFields
    {
        // GUIUtility.s_OriginalCache and GUILayoutUtility.current.
        ScriptingObject* const* originalCache = nullptr;
        ScriptingObject* const* layoutCurrent = nullptr;
        // A layout cache's topLevel, layoutGroups and windows.
        int cacheFields[3] = {-1, -1, -1};
        // GUIContent.s_Text, s_Image and s_TextImage, and a content's m_Text
        // and m_Image.
        ScriptingObject* const* contents[3] = {nullptr, nullptr, nullptr};
        int contentText = -1;
        int contentImage = -1;
    };
    GUIPassEndFields guiPassEnd;
    // What the begin of a GUI pass outside a Layout event reads and writes:
    // the pass writes its owner's values itself and skips the begin when
    // everything else there holds what it would write (see
    // ScriptBehaviour::DoGUI and PassSkinIsSelected). All null or -1 when one
    // of them is missing.
    struct GUIPassBeginFields
    {
        // GUIUtility.s_SkinMode, s_OriginalID and s_OriginalCache.
        int32_t* skinMode = nullptr;
        int32_t* originalID = nullptr;
        ScriptingObject** originalCache = nullptr;
        // Event.s_MasterEvent and s_Current.
        ScriptingObject* const* masterEvent = nullptr;
        ScriptingObject* const* currentEvent = nullptr;
        // GUI.s_Skin, GUISkin.current, GUISkin.m_SkinChanged and
        // GUIUtility.s_FallbackSkin.
        ScriptingObject* const* skin = nullptr;
        ScriptingObject* const* currentSkin = nullptr;
        ScriptingObject* const* skinChanged = nullptr;
        ScriptingObject* const* fallbackSkin = nullptr;
        // A skin's m_Font.
        int skinFont = -1;
    };
    GUIPassBeginFields guiPassBegin;
    // Another value at every fill: what was read from the managed side under
    // an earlier fill is not trusted after it.
    uint32_t generation = 0;
    ScriptingMethod doSendMouseEvents;
    // Told when a dynamic font's glyph texture was rebuilt.
    ScriptingMethod fontInvokeTextureRebuilt;
};

// The global manager (table slot 5) that ties the player's data to the
// managed-script runtime: the script assets of the build and the file names
// of the managed assemblies, which it opens after loading. Every class lookup
// goes through its image list. It carries the script set, the common classes
// and the table of engine class ids to managed wrapper classes.
class ScriptManager : public GlobalGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(ScriptManager, GlobalGameManager, ScriptManager)

public:
    ScriptManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ScriptManager() override;

    // Opens the assemblies, fills the common classes, rebuilds the class-id
    // table and installs the log hook.
    void OnAfterLoad(int mode) override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // -1 when the image is not in the list (always for an empty list).
    int GetImageIndex(ScriptingImage* image) const;
    // The caller passes an index below GetImageCount.
    ScriptingImage* GetImage(int index) const { return m_Images[(size_t)index]; }
    size_t GetImageCount() const { return m_Images.size(); }

    // A class of namespace "VantuEngine" in the first image; reports a missing
    // class unless it is optional.
    ScriptingClass* GetEngineClass(const char* name, bool optional) const;
    // The first match in the loaded images, in list order; null images are skipped.
    ScriptingClass* GetScriptingClass(const char* assembly, const char* nameSpace, const char* name) const;

    const CommonScriptingClasses& GetCommonClasses() const { return m_CommonClasses; }
    // The managed wrapper class registered for an engine class id; null when none.
    ScriptingClass* GetCommonClass(int classID) const;
    // Maps every registered engine class to the "VantuEngine" class of its name.
    void RebuildClassIDToScriptingClass();
    // Changes at every rebuild of the table and differs between managers, so
    // that caches of what classes map to can tell a restarted script runtime
    // (whose classes may reuse old addresses) from the one they were filled under.
    uint64_t GetClassTableGeneration() const { return m_ClassTableGeneration; }

    // The script set: instance ids of script assets, ascending, each once.
    const ScriptAssetSet& GetScripts() const { return m_Scripts; }
    void AddScript(int instanceID);
    // The first script of the set, in ascending id, whose class (or class
    // name) matches; ids that no longer name a live script are erased on the way.
    ScriptAsset* FindScriptByClass(ScriptingClass* klass);
    ScriptAsset* FindScriptByClassName(const char* className);

    std::vector<std::string>& GetAssemblyNames() { return m_AssemblyNames; }

private:
    void FillCommonClasses();
    void FillBehaviourClasses(CommonScriptingClasses& common);
    template <class Matches>
    ScriptAsset* FindScript(Matches matches);
    void SortScripts();

    ScriptAssetSet m_Scripts;
    std::vector<std::string> m_AssemblyNames;
    dynamic_array<ScriptingImage*> m_Images;
    CommonScriptingClasses m_CommonClasses;
    dynamic_array<ScriptingClass*> m_ClassIDToClass;
    uint64_t m_ClassTableGeneration;
};

// Table slot 5; null before the managers exist.
ScriptManager* GetScriptManagerPtr();
ScriptManager& GetScriptManager();
// The same manager through the name the scripting code uses.
inline ScriptManager& GetScriptingManager()
{
    return GetScriptManager();
}
