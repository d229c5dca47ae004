// The internal calls behind level loading, asynchronous operations, objects
// kept across loads, the resources folders and asset bundles.

#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Player/AssetBundle.h"
#include "Runtime/Player/AssetBundleCreateOperation.h"
#include "Runtime/Player/LevelLoading.h"
#include "Runtime/Player/ResourceManager.h"

namespace
{
// The native pointer sits in a managed field found by its name, so this works for any class that
// declares m_Ptr. Null comes back for a null receiver, for a class without the field and for a
// field that holds null, and callers cannot tell these apart.
AsyncOperation* OperationOf(ScriptingObject* self)
{
    if (self == nullptr)
        return nullptr;
    ScriptingField* field = ScriptingClassGetFieldByName(ScriptingObjectGetClass(self), "m_Ptr");
    if (field == nullptr)
        return nullptr;
    AsyncOperation* operation = nullptr;
    // The field is reached by its byte offset from the start of the managed object. Copying the
    // bytes avoids reading the object through a pointer of an unrelated type.
    std::memcpy(&operation, reinterpret_cast<const char*>(self) + ScriptingFieldGetOffset(field), sizeof(operation));
    return operation;
}

// Writes the field that OperationOf reads. No reference count changes here, so the caller has to
// settle who owns the reference, and the object passed in must not be null.
void SetOperationOf(ScriptingObject* self, AsyncOperation* operation)
{
    ScriptingField* field = ScriptingClassGetFieldByName(ScriptingObjectGetClass(self), "m_Ptr");
    if (field != nullptr)
        std::memcpy(reinterpret_cast<char*>(self) + ScriptingFieldGetOffset(field), &operation, sizeof(operation));
}

// The operation behind a receiver; null after raising the exception.
AsyncOperation* OperationReceiver(ScriptingObject* self)
{
    AsyncOperation* operation = OperationOf(self);
    if (operation == nullptr)
        RaiseNullReferenceException();
    // The raise comes back to this function, so callers still have to test the result and return
    // some neutral value.
    return operation;
}
}  // namespace

// The load is started first and wrapped afterwards. A null result therefore has two meanings: no
// operation was started, or one was started and no wrapper could be made for it.
static ScriptingObject* Application_LoadLevelAsync(ScriptingStringRef name, int32_t index, bool additive,
                                                   bool mustCompleteNextFrame)
{
    // A null name is turned into an empty string before the call, because ToStdString is used only
    // on a string that exists. The index goes along unchanged.
    const std::string levelName = name.IsNull() ? std::string() : name.ToStdString();
    LoadLevelOperation* operation = LoadLevelAsync(levelName, index, additive, mustCompleteNextFrame);
    if (operation == nullptr)
        return nullptr;
    ScriptManager* manager = GetScriptManagerPtr();
    // A missing manager or class leaves the wrapper null, which leads to the release below instead
    // of a leaked reference.
    ScriptingClass* klass = manager != nullptr ? manager->GetCommonClasses().asyncOperation : nullptr;
    ScriptingObject* wrapper = klass != nullptr ? ScriptingObjectNew(klass) : nullptr;
    if (wrapper == nullptr)
    {
        // Nobody can hold the creator's reference: the queue keeps its own.
        operation->Release();
        return nullptr;
    }
    // The wrapper takes the creator's reference; its finaliser lets it go.
    SetOperationOf(wrapper, operation);
    return wrapper;
}
// The runtime looks an internal call up by its signature in C# type names.
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Application::LoadLevelAsync(string,int,bool,bool)",
                             Application_LoadLevelAsync)

static bool Application_get_isLoadingLevel()
{
    return IsLoadingLevel();
}
// Registered by name alone, without a parameter list. The property getter goes by its C# accessor
// name, so a rename on the C# side has to be repeated in this string.
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Application::get_isLoadingLevel", Application_get_isLoadingLevel)

static int32_t Application_get_loadedLevel()
{
    return GetLoadedLevelState().levelIndex;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Application::get_loadedLevel", Application_get_loadedLevel)

static ScriptingString* Application_get_loadedLevelName()
{
    return ScriptingStringNew(GetLoadedLevelName().c_str());
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Application::get_loadedLevelName", Application_get_loadedLevelName)

// The finaliser's call, on the runtime's finaliser thread: the count drops
// atomically, and a destruction it starts waits for the main thread.
static void AsyncOperation_InternalDestroy(ScriptingObject* self)
{
    // OperationOf is used here instead of OperationReceiver because a wrapper without an operation
    // is an ordinary case for a finaliser and must not raise an exception.
    AsyncOperation* operation = OperationOf(self);
    if (operation == nullptr)
        return;
    // The field is cleared before the release, so a second call on the same wrapper finds null and
    // cannot drop the reference twice.
    SetOperationOf(self, nullptr);
    operation->Release();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.AsyncOperation::InternalDestroy", AsyncOperation_InternalDestroy)

static bool AsyncOperation_get_isDone(ScriptingObject* self)
{
    AsyncOperation* operation = OperationReceiver(self);
    // A null operation gives false, but by then the exception has been raised, so false does not
    // stand for a load still running.
    return operation != nullptr && operation->IsDone();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.AsyncOperation::get_isDone", AsyncOperation_get_isDone)

static float AsyncOperation_get_progress(ScriptingObject* self)
{
    AsyncOperation* operation = OperationReceiver(self);
    // Zero is only the filler returned after the exception was raised.
    return operation != nullptr ? operation->GetProgress() : 0.0f;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.AsyncOperation::get_progress", AsyncOperation_get_progress)

static int32_t AsyncOperation_get_priority(ScriptingObject* self)
{
    AsyncOperation* operation = OperationReceiver(self);
    return operation != nullptr ? operation->GetPriority() : 0;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.AsyncOperation::get_priority", AsyncOperation_get_priority)

static void AsyncOperation_set_priority(ScriptingObject* self, int32_t priority)
{
    // The priority is set only when there is an operation; otherwise the raised exception is the
    // whole effect of the call.
    if (AsyncOperation* operation = OperationReceiver(self))
        operation->SetPriority(priority);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.AsyncOperation::set_priority", AsyncOperation_set_priority)

static bool AsyncOperation_get_allowSceneActivation(ScriptingObject* self)
{
    AsyncOperation* operation = OperationReceiver(self);
    return operation != nullptr && operation->GetAllowSceneActivation();
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.AsyncOperation::get_allowSceneActivation",
                             AsyncOperation_get_allowSceneActivation)

static void AsyncOperation_set_allowSceneActivation(ScriptingObject* self, bool allow)
{
    if (AsyncOperation* operation = OperationReceiver(self))
        operation->SetAllowSceneActivation(allow);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.AsyncOperation::set_allowSceneActivation",
                             AsyncOperation_set_allowSceneActivation)

static void Object_DontDestroyOnLoad(ScriptingObject* target)
{
    // A null target is passed on as null instead of being looked up, so the engine function
    // receives null both for it and for a wrapper whose object is gone.
    DontDestroyOnLoad(target != nullptr ? GetCachedPtrFromScriptingWrapper(target) : nullptr);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Object::DontDestroyOnLoad", Object_DontDestroyOnLoad)

static ScriptingObject* Resources_Load(ScriptingStringRef path, ScriptingObject* systemType)
{
    // The type is tested before the manager and the path, so a null type ends the call whatever
    // the path is.
    if (ScriptingNullCheck(systemType) == nullptr)
        return nullptr;
    ResourceManager* resources = GetResourceManagerPtr();
    // A null path gives the same null as an asset that was not found.
    if (resources == nullptr || path.IsNull())
        return nullptr;
    Object* object = resources->Load(path.ToStdString(), systemType);
    return object != nullptr ? ScriptingWrapperFor(object) : nullptr;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Resources::Load", Resources_Load)

namespace
{
// The bundle behind a receiver; null after raising for a null or destroyed one.
AssetBundle* AssetBundleReceiver(ScriptingObject* self)
{
    Object* object = GetCachedPtrFromScriptingWrapper(self);
    // The static_cast below checks nothing itself, so the class is tested first. A wrapper over
    // another kind of object is treated like a null one.
    if (object == nullptr || !object->IsDerivedFromClassID(ClassID(AssetBundle)))
    {
        RaiseNullReferenceException();
        return nullptr;
    }
    return static_cast<AssetBundle*>(object);
}
}  // namespace

static ScriptingObject* AssetBundle_LoadAsset_Internal(ScriptingObject* self, ScriptingStringRef name,
                                                       ScriptingObject* type)
{
    AssetBundle* bundle = AssetBundleReceiver(self);
    if (bundle == nullptr)
        return nullptr;
    Object* asset = bundle->LoadAsset(name.ToStdString(), type);
    return asset != nullptr ? ScriptingWrapperFor(asset) : nullptr;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.AssetBundle::LoadAsset_Internal", AssetBundle_LoadAsset_Internal)

static ScriptingArray* AssetBundle_LoadAssetWithSubAssets_Internal(ScriptingObject* self, ScriptingStringRef name,
                                                                   ScriptingObject* type)
{
    AssetBundle* bundle = AssetBundleReceiver(self);
    if (bundle == nullptr)
        return nullptr;
    // The assets are gathered in a vector first because the managed array needs its length when it
    // is created.
    std::vector<Object*> assets;
    bundle->LoadAssetWithSubAssets(name.ToStdString(), type, assets);
    // Objects without a wrapper class were not matched, so every element is set.
    ScriptManager* manager = GetScriptManagerPtr();
    // The elements are typed as the common engine object class, not as the type asked for, so the
    // script side has to convert them itself.
    ScriptingClass* element = manager != nullptr ? manager->GetCommonClasses().engineObject : nullptr;
    // Each slot holds one object pointer, hence the element size. Three assets ask for a length of
    // 3 and fill indices 0 to 2; no match asks for length 0, which differs from the null returned
    // after a bad receiver.
    ScriptingArray* array = ScriptingArrayNew(element, sizeof(ScriptingObject*), assets.size());
    for (size_t i = 0; i < assets.size(); ++i)
        SetScriptingArrayObjectElement(array, i, ScriptingWrapperFor(assets[i]));
    return array;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.AssetBundle::LoadAssetWithSubAssets_Internal",
                             AssetBundle_LoadAssetWithSubAssets_Internal)

// Requests of this class are made only by the engine with their operation
// set, so neither call tests it again.
static ScriptingObject* AssetBundleCreateRequest_get_assetBundle(ScriptingObject* self)
{
    // The cast is unchecked and holds only because requests of this class carry an
    // AssetBundleCreateOperation and no other kind of operation.
    AssetBundleCreateOperation* operation = static_cast<AssetBundleCreateOperation*>(OperationOf(self));
    // The bundle is read from the operation on each call and not kept, so the answer follows the
    // operation's present state.
    return ScriptingWrapperFor(static_cast<AssetBundle*>(operation->assetBundle));
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.AssetBundleCreateRequest::get_assetBundle",
                             AssetBundleCreateRequest_get_assetBundle)

static void AssetBundleCreateRequest_DisableCompatibilityChecks(ScriptingObject* self)
{
    // Only a flag is stored, so it can affect only a check made after this call.
    static_cast<AssetBundleCreateOperation*>(OperationOf(self))->checkCompatibility = false;
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.AssetBundleCreateRequest::DisableCompatibilityChecks",
                             AssetBundleCreateRequest_DisableCompatibilityChecks)
