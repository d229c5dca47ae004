/*
 * Opens the managed assemblies named in the player's data and keeps what the engine looks up in
 * them. Loading drives the sequence: the assemblies fill the image list, the common classes are
 * found through it, and then the table from engine class ids to managed classes is rebuilt. Engine
 * classes are looked up in the first image, so the later steps depend on the earlier ones. The log
 * hooks go in last and call script code through the common classes. The manager also keeps a
 * sorted set of script references, which searches clear of dead entries as they pass.
 */
#include "Runtime/Mono/ScriptManager.h"

#include <algorithm>
#include <cstring>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Mono/LogPreprocessHook.h"
#include "Runtime/Mono/ScriptAsset.h"
#include "Runtime/Mono/ScriptAssetCache.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingComponentHooks.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Threads/AtomicOps.h"

// Every transfer kind stores the script set as an array named by "set".
namespace TransferTraits
{
// The set is a type of its own derived from a vector, and a template specialised for vectors does
// not match derived types, so it needs this entry to be handled as an array.
template <>
struct ArrayKind<ScriptAssetSet> : std::true_type
{
    typedef PPtr<ScriptAsset> Element;
};
template <>
inline const char* TypeName<ScriptAssetSet>()
{
    return CommonString::kSet;
}
}  // namespace TransferTraits

namespace
{
// Never 0, the value no cache entry is filled under. Managers are made on
// the loading thread too.
volatile uint64_t s_LastClassTableGeneration = 0;

uint64_t NextClassTableGeneration()
{
    return AtomicAdd(&s_LastClassTableGeneration, 1);
}
}  // namespace

ScriptManager::ScriptManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_Images(kMemScriptManager),
      m_ClassIDToClass(kMemScriptManager),
      m_ClassTableGeneration(NextClassTableGeneration())
{
}

ScriptManager::~ScriptManager()
{
    // Only the table's manager owns the hook; another one going away (a
    // loaded copy, a test's) leaves it to that one.
    ScriptManager* current = GetScriptManagerPtr();
    // A null table entry counts as ownership too, so that the hook is also removed when the
    // manager has already left the table. A hook that someone else installed compares unequal and
    // stays.
    if ((current == this || current == nullptr) && GetLogPreprocessHook() == ScriptingLogPreprocessHook)
        SetLogPreprocessHook(nullptr);
}

namespace
{
// Hands every main-thread log message to the script code's log handlers. A
// message the handlers themselves log is not handed back to them.
thread_local bool t_InScriptLogCallback = false;

void CallScriptLogCallback(const std::string& message, const std::string& strippedStackTrace, LogType type)
{
    ScriptManager* manager = GetScriptManagerPtr();
    // The order of the tests matters: the manager is used only once it is known to exist. A
    // message that fails a test is simply not handed on.
    if (t_InScriptLogCallback || !IsScriptingRuntimeStarted() || manager == nullptr ||
        manager->GetCommonClasses().callLogCallback.IsNull())
        return;
    // Set before the invocation is built, so that a message logged while the arguments are
    // prepared is dropped as well. The flag has to be cleared after the call, or this thread would
    // hand on no further messages.
    t_InScriptLogCallback = true;
    ScriptingInvocation invocation(manager->GetCommonClasses().callLogCallback);
    invocation.arguments.AddString(message.c_str());
    invocation.arguments.AddString(strippedStackTrace.c_str());
    invocation.arguments.AddInt((int32_t)type);
    invocation.arguments.AddBoolean(true);
    invocation.InvokeNoOut();
    t_InScriptLogCallback = false;
}
}  // namespace

void ScriptManager::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    SortScripts();

    // One image per name, at the same index; a shorter list cuts the images.
    m_Images.ResizeFilled(m_AssemblyNames.size(), nullptr);
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        // An empty name opens nothing but still takes up its index: with the names A, empty and C,
        // the image of C lands at index 2.
        if (m_AssemblyNames[i].empty())
            continue;
        GetScriptingDomain();
        ScriptingImage* image = OpenScriptingAssembly(m_AssemblyNames[i].c_str());
        // Readers on other threads see either the old or the new entry.
        MemoryBarrier();
        // The barriers around the store pair with those around the read in GetScriptingClass, so a
        // reader that sees the pointer also sees the opened image behind it.
        m_Images[i] = image;
        MemoryBarrier();
    }

    // Both fills look classes up in the image list, so they have to come after the loop. The log
    // callback set further down needs the common classes in turn.
    FillCommonClasses();
    RebuildClassIDToScriptingClass();
    if (IsScriptingRuntimeStarted())
    {
        SetLogPreprocessHook(ScriptingLogPreprocessHook);
        SetLogShortCallback(CallScriptLogCallback, false);
        InstallScriptingComponentHooks();
    }
}

int ScriptManager::GetImageIndex(ScriptingImage* image) const
{
    for (size_t i = 0; i < m_Images.size(); ++i)
    {
        if (m_Images[i] == image)
            return (int)i;
    }
    return -1;
}

namespace
{
// A static field's place in its class's static data; null when missing, or
// when a class is asked for and the field is not of it.
char* StaticAddress(ScriptingClass* klass, const char* name, ScriptingClass* fieldClass = nullptr)
{
    ScriptingField* field = klass != nullptr ? ScriptingClassGetFieldByName(klass, name) : nullptr;
    // The comparison is by exact class: if Int32 is asked for and the field is declared Int64, the
    // result is null, so a caller cannot write through a pointer of the wrong width.
    if (field != nullptr && fieldClass != nullptr && ScriptingClassFromType(ScriptingFieldGetType(field)) != fieldClass)
        return nullptr;
    char* data = field != nullptr ? ScriptingClassGetStaticFieldData(klass) : nullptr;
    return data != nullptr ? data + ScriptingFieldGetOffset(field) : nullptr;
}

// Gives the address of the slot, not the object in it, so a reader sees whatever reference the
// field holds at that moment. The field's type is not checked: the name must be that of a
// reference field.
ScriptingObject* const* StaticSlot(ScriptingClass* klass, const char* name)
{
    return reinterpret_cast<ScriptingObject* const*>(StaticAddress(klass, name));
}

int InstanceOffset(ScriptingClass* klass, const char* name)
{
    ScriptingField* field = klass != nullptr ? ScriptingClassGetFieldByName(klass, name) : nullptr;
    return field != nullptr ? ScriptingFieldGetOffset(field) : -1;
}

// Collects addresses and offsets in view and returns that only when it is complete. found is never
// written, so returning it at a gap gives a result whose entries are all null or -1, and testing
// one entry tells a caller about all of them.
CommonScriptingClasses::GUIPassEndFields FindGUIPassEndFields(const ScriptManager& manager)
{
    CommonScriptingClasses::GUIPassEndFields found;
    ScriptingClass* layoutUtility = manager.GetEngineClass("GUILayoutUtility", true);
    ScriptingField* currentField =
        layoutUtility != nullptr ? ScriptingClassGetFieldByName(layoutUtility, "current") : nullptr;
    // The cache class comes from the declared type of the current field, not from a name. Without
    // that field it stays null and the first round of the loop gives up.
    ScriptingClass* cache =
        currentField != nullptr ? ScriptingClassFromType(ScriptingFieldGetType(currentField)) : nullptr;
    ScriptingClass* content = manager.GetEngineClass("GUIContent", true);
    CommonScriptingClasses::GUIPassEndFields view;
    view.originalCache = StaticSlot(manager.GetEngineClass("GUIUtility", true), "s_OriginalCache");
    view.layoutCurrent = StaticSlot(layoutUtility, "current");
    const char* cacheNames[3] = {"topLevel", "layoutGroups", "windows"};
    const char* contentNames[3] = {"s_Text", "s_Image", "s_TextImage"};
    for (int i = 0; i < 3; ++i)
    {
        view.cacheFields[i] = InstanceOffset(cache, cacheNames[i]);
        view.contents[i] = StaticSlot(content, contentNames[i]);
        if (view.cacheFields[i] < 0 || view.contents[i] == nullptr)
            return found;
    }
    view.contentText = InstanceOffset(content, "m_Text");
    view.contentImage = InstanceOffset(content, "m_Image");
    if (view.originalCache == nullptr || view.layoutCurrent == nullptr || view.contentText < 0 || view.contentImage < 0)
        return found;
    return view;
}

// The begin's slots, all or none.
CommonScriptingClasses::GUIPassBeginFields FindGUIPassBeginFields(const ScriptManager& manager,
                                                                  ScriptingClass* int32Class)
{
    CommonScriptingClasses::GUIPassBeginFields view;
    ScriptingClass* utility = manager.GetEngineClass("GUIUtility", true);
    ScriptingClass* event = manager.GetEngineClass("Event", true);
    ScriptingClass* skin = manager.GetEngineClass("GUISkin", true);
    // The two numbers are written here: only fields of the expected width.
    if (int32Class == nullptr)
        return view;
    view.skinMode = reinterpret_cast<int32_t*>(StaticAddress(utility, "s_SkinMode", int32Class));
    view.originalID = reinterpret_cast<int32_t*>(StaticAddress(utility, "s_OriginalID", int32Class));
    view.originalCache = reinterpret_cast<ScriptingObject**>(StaticAddress(utility, "s_OriginalCache"));
    view.masterEvent = StaticSlot(event, "s_MasterEvent");
    view.currentEvent = StaticSlot(event, "s_Current");
    view.skin = StaticSlot(manager.GetEngineClass("GUI", true), "s_Skin");
    view.currentSkin = StaticSlot(skin, "current");
    view.skinChanged = StaticSlot(skin, "m_SkinChanged");
    view.fallbackSkin = StaticSlot(utility, "s_FallbackSkin");
    view.skinFont = InstanceOffset(skin, "m_Font");
    // view may be partly filled by now, so a new, empty object is returned instead. If only m_Font
    // were missing, the nine valid addresses would be dropped with it.
    if (view.skinMode == nullptr || view.originalID == nullptr || view.originalCache == nullptr ||
        view.masterEvent == nullptr || view.currentEvent == nullptr || view.skin == nullptr ||
        view.currentSkin == nullptr || view.skinChanged == nullptr || view.fallbackSkin == nullptr || view.skinFont < 0)
        return CommonScriptingClasses::GUIPassBeginFields();
    return view;
}

uint32_t g_CommonClassesGeneration = 0;
}  // namespace

// Only image 0 is searched, so the first assembly name has to be the engine's. With no images, or
// a null first one, the result is the same as for an unknown class: null, with an error logged
// unless optional is true.
ScriptingClass* ScriptManager::GetEngineClass(const char* name, bool optional) const
{
    ScriptingImage* image = m_Images.empty() ? nullptr : m_Images[0];
    ScriptingClass* klass = image != nullptr ? ScriptingClassFromName(image, "VantuEngine", name) : nullptr;
    if (klass == nullptr && !optional)
        ErrorStringAtLine(Format("Mono Class %s couldn't be found! This might lead to random crashes later on!", name),
                          111);
    return klass;
}

// The assembly argument is ignored: a name that exists in two images resolves to the one with the
// lower index.
ScriptingClass* ScriptManager::GetScriptingClass(const char*, const char* nameSpace, const char* name) const
{
    for (size_t i = 0; i < m_Images.size(); ++i)
    {
        MemoryBarrier();
        ScriptingImage* image = m_Images[i];
        MemoryBarrier();
        if (image == nullptr)
            continue;
        if (ScriptingClass* klass = ScriptingClassFromName(image, nameSpace, name))
            return klass;
    }
    return nullptr;
}

void ScriptManager::FillCommonClasses()
{
    // Starting from a fresh struct drops every pointer of an earlier fill. The generation goes up
    // even when the runtime has not started, which tells caches that the old entries are gone.
    m_CommonClasses = CommonScriptingClasses();
    m_CommonClasses.generation = ++g_CommonClassesGeneration;
    if (!IsScriptingRuntimeStarted())
        return;
    CommonScriptingClasses& common = m_CommonClasses;
    ScriptingImage* corlib = GetCorlibImage();
    common.systemObject = ScriptingClassFromName(corlib, "System", "Object");
    common.systemBoolean = ScriptingClassFromName(corlib, "System", "Boolean");
    common.systemInt32 = ScriptingClassFromName(corlib, "System", "Int32");
    common.systemSingle = ScriptingClassFromName(corlib, "System", "Single");
    common.iEnumerator = ScriptingClassFromName(corlib, "System.Collections", "IEnumerator");
    common.enumeratorMoveNext = ScriptingClassFindMethod(common.iEnumerator, "MoveNext", 0, 0);
    common.enumeratorGetCurrent = ScriptingClassFindMethod(common.iEnumerator, "get_Current", 0, 0);

    common.engineObject = GetEngineClass("Object", true);
    if (!CheckEngineObjectWrapperLayout(common.engineObject))
        common.engineObject = nullptr;
    common.scriptBehaviour = GetEngineClass("ScriptBehaviour", true);
    common.scriptableObject = GetEngineClass("ScriptableObject", true);
    common.stateMachineBehaviour = GetEngineClass("StateMachineBehaviour", true);
    common.sharedBetweenAnimatorsAttribute = GetEngineClass("SharedBetweenAnimatorsAttribute", true);
    common.collision = GetEngineClass("Collision", true);
    common.contactPoint = GetEngineClass("ContactPoint", true);
    common.collision2D = GetEngineClass("Collision2D", true);
    common.contactPoint2D = GetEngineClass("ContactPoint2D", true);
    common.raycastHit2D = GetEngineClass("RaycastHit2D", true);
    common.treeInstance = GetEngineClass("TreeInstance", true);

    ScriptingClass* stackTraceUtility = GetEngineClass("StackTraceUtility", true);
    common.extractStackTrace = ScriptingClassFindMethod(stackTraceUtility, "ExtractStackTrace", 0, 0);
    common.extractStackTraceForLog = ScriptingClassFindMethod(stackTraceUtility, "ExtractStackTraceForLog", 1, 0);
    common.extractStringFromExceptionInternal =
        ScriptingClassFindMethod(stackTraceUtility, "ExtractStringFromExceptionInternal", 3, 0);
    common.postprocessStacktrace = ScriptingClassFindMethod(stackTraceUtility, "PostprocessStacktrace", 2, 0);
    common.setProjectFolder = ScriptingClassFindMethod(stackTraceUtility, "SetProjectFolder", 1, 0);
    // Without the engine's assembly there is nothing to look for.
    if (!m_Images.empty() && m_Images[0] != nullptr)
        FillBehaviourClasses(common);
}

// Required entries report a missing class or method once, here.
void ScriptManager::FillBehaviourClasses(CommonScriptingClasses& common)
{
    const char* assembly = "VantuEngine.dll";
    auto required = [&](const char* name)
    {
        ScriptingClass* klass = GetEngineClass(name, true);
        if (klass == nullptr)
            ErrorString(Format("Unable to find type [%s]%s.%s", assembly, "VantuEngine", name));
        return klass;
    };
    auto method = [&](const char* className, const char* name)
    {
        // The count -1 stands where other lookups name an exact number of arguments, so nothing
        // here fixes the arity. Where it matters, the thunk lambda below checks it.
        ScriptingMethod found = ScriptingClassFindMethod(GetEngineClass(className, true), name, -1, 0);
        if (found.IsNull())
            ErrorString(Format("Unable to find method %s in [%s]%s.%s", name, assembly, "VantuEngine", className));
        return found;
    };
    common.component = required("Component");
    common.renderTexture = required("RenderTexture");
    common.waitForSeconds = required("WaitForSeconds");
    common.waitForFixedUpdate = required("WaitForFixedUpdate");
    common.waitForEndOfFrame = required("WaitForEndOfFrame");
    common.coroutine = required("Coroutine");
    common.asyncOperation = required("AsyncOperation");
    common.animationEvent = required("AnimationEvent");
    common.animationState = GetEngineClass("AnimationState", true);
    common.imageEffectOpaque = GetEngineClass("ImageEffectOpaque", true);
    common.imageEffectTransformsToLDR = GetEngineClass("ImageEffectTransformsToLDR", true);
    common.cameraFireOnPreCull = method("Camera", "FireOnPreCull");
    common.cameraFireOnPreRender = method("Camera", "FireOnPreRender");
    common.cameraFireOnPostRender = method("Camera", "FireOnPostRender");
    common.setupCoroutineInvokeMember = method("SetupCoroutine", "InvokeMember");
    common.setupCoroutineInvokeStatic = method("SetupCoroutine", "InvokeStatic");
    common.getRequiredComponents = method("AttributeHelperEngine", "GetRequiredComponents");
    common.getParentTypeDisallowingMultipleInclusion =
        method("AttributeHelperEngine", "GetParentTypeDisallowingMultipleInclusion");
    common.sendReapplyDrivenProperties = method("RectTransform", "SendReapplyDrivenProperties");
    common.checkIsEditorScript = method("AttributeHelperEngine", "CheckIsEditorScript");
    common.callLogCallback = method("Application", "CallLogCallback");
    common.beginGUI = method("GUIUtility", "BeginGUI");
    common.beginHostedGUI = method("GUIUtility", "BeginHostedGUI");
    common.endGUI = method("GUIUtility", "EndGUI");
    common.endHostedGUI = method("GUIUtility", "EndHostedGUI");
    common.endGUIFromException = method("GUIUtility", "EndGUIFromException");
    common.eventMakeMasterEventCurrent =
        ScriptingClassFindMethod(GetEngineClass("Event", true), "Internal_MakeMasterEventCurrent", 0, 0);
    // Only static methods of the expected arity get a native entry.
    auto thunk = [](ScriptingMethod found, int arguments)
    {
        // found.method is read only after the null test. A BeginGUI with four arguments, for
        // example, keeps its method entry but gets no thunk, because the thunk is a bare pointer
        // that carries no signature for its callers to check.
        if (found.IsNull() || ScriptingMethodIsInstance(found.method) ||
            ScriptingMethodGetArgumentCount(found.method) != arguments)
            return static_cast<void*>(nullptr);
        return ScriptingMethodGetUnmanagedThunk(found);
    };
    common.beginGUIThunk = thunk(common.beginGUI, 3);
    common.beginHostedGUIThunk = thunk(common.beginHostedGUI, 5);
    common.endGUIThunk = thunk(common.endGUI, 1);
    common.endHostedGUIThunk = thunk(common.endHostedGUI, 2);
    common.eventMakeMasterEventCurrentThunk = thunk(common.eventMakeMasterEventCurrent, 0);
    common.guiPassEnd = FindGUIPassEndFields(*this);
    // Needs systemInt32, which FillCommonClasses sets before it calls this method; with null there
    // the begin fields stay empty.
    common.guiPassBegin = FindGUIPassBeginFields(*this, common.systemInt32);
    common.doSendMouseEvents = method("SendMouseEvents", "DoSendMouseEvents");
    common.fontInvokeTextureRebuilt = method("Font", "InvokeTextureRebuilt_Internal");
}

// The table reaches only as far as the highest mapped id, so a larger or negative id has no entry.
// A gap inside it holds null, and both cases look the same to the caller.
ScriptingClass* ScriptManager::GetCommonClass(int classID) const
{
    if (classID < 0 || (size_t)classID >= m_ClassIDToClass.size())
        return nullptr;
    return m_ClassIDToClass[(size_t)classID];
}

void ScriptManager::RebuildClassIDToScriptingClass()
{
    // Renewed at each rebuild even if the same classes are found again, so caches that compare it
    // drop what they hold.
    m_ClassTableGeneration = NextClassTableGeneration();
    m_ClassIDToClass.clear();
    std::vector<int> classIDs;
    Object::FindAllDerivedClasses(ClassID(Object), &classIDs, false);
    for (int classID : classIDs)
    {
        ScriptingClass* klass = GetEngineClass(Object::ClassIDToString(classID), true);
        if (klass == nullptr)
            continue;
        // The table grows only when an id lies beyond its end: id 114 with 50 entries enlarges it
        // to 115, the new slots being null, and a later id 60 fits without a resize.
        if (m_ClassIDToClass.size() <= (size_t)classID)
            m_ClassIDToClass.ResizeFilled((size_t)classID + 1, nullptr);
        m_ClassIDToClass[(size_t)classID] = klass;
    }
}

void ScriptManager::SortScripts()
{
    auto byID = [](const PPtr<ScriptAsset>& a, const PPtr<ScriptAsset>& b)
    { return a.GetInstanceID() < b.GetInstanceID(); };
    // std::unique removes only neighbours that are equal, so the sort must come first: ids 30, 10,
    // 30 become 10, 30, 30 and then 10, 30.
    std::sort(m_Scripts.begin(), m_Scripts.end(), byID);
    m_Scripts.erase(std::unique(m_Scripts.begin(), m_Scripts.end()), m_Scripts.end());
}

void ScriptManager::AddScript(int instanceID)
{
    auto byID = [](const PPtr<ScriptAsset>& a, int id) { return a.GetInstanceID() < id; };
    // The binary search relies on the ascending order. With ids 10 and 30, adding 20 inserts
    // before 30, adding 30 changes nothing, and adding 40 gives end(), which is tested before it
    // is dereferenced.
    auto place = std::lower_bound(m_Scripts.begin(), m_Scripts.end(), instanceID, byID);
    if (place == m_Scripts.end() || place->GetInstanceID() != instanceID)
        m_Scripts.insert(place, PPtr<ScriptAsset>(instanceID));
}

// Returns at the first match, so dead ids beyond it stay until a later search. Because it erases,
// iterators into the set that GetScripts hands out may not survive a search.
template <class Matches>
ScriptAsset* ScriptManager::FindScript(Matches matches)
{
    for (size_t i = 0; i < m_Scripts.size();)
    {
        ScriptAsset* script = m_Scripts[i];
        if (script == nullptr)
        {
            // The index stays where it is, as the next element has moved into this position.
            m_Scripts.erase(m_Scripts.begin() + (ptrdiff_t)i);
            continue;
        }
        if (matches(*script))
            return script;
        ++i;
    }
    return nullptr;
}

ScriptAsset* ScriptManager::FindScriptByClass(ScriptingClass* klass)
{
    return FindScript([klass](ScriptAsset& script) { return script.GetScriptClass() == klass; });
}

ScriptAsset* ScriptManager::FindScriptByClassName(const char* className)
{
    return FindScript([className](ScriptAsset& script) { return script.GetScriptClassName() == className; });
}

// The manager bases store nothing, so the body starts with the own fields.
template <class TransferFunction>
void ScriptManager::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Scripts, "m_Scripts");
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    // Read or remapped ids are kept as a set: ascending, each once.
    SortScripts();
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(ScriptManager)

ScriptManager* GetScriptManagerPtr()
{
    // Asked by every component query: the class id the object entered the
    // table with answers without a virtual call; one made outside the table
    // is asked.
    Object* manager = GetManagerFromTable(kScriptManagerSlot);
    // The object is cast below without a further check, so its class id has to match first. If the
    // cached id differs, the virtual call decides; a slot holding some other manager gives null.
    if (manager == nullptr ||
        (manager->GetCachedClassID() != ClassID(ScriptManager) && manager->GetClassID() != ClassID(ScriptManager)))
        return nullptr;
    return static_cast<ScriptManager*>(manager);
}

// Dereferences without a test: call this only where the manager is known to be in the table, and
// use GetScriptManagerPtr elsewhere.
ScriptManager& GetScriptManager()
{
    return *GetScriptManagerPtr();
}

VANTU_IMPLEMENT_OBJECT_CLASS(ScriptManager, "ScriptManager")

VANTU_CORE_CLASS_REGISTRATION(ScriptManager)
{
    RegisterClassCallbacks(ClassID(ScriptManager), &ScriptManager::RegisterClassRecord, nullptr, nullptr, nullptr);
}
