/*
 * Runs methods of the managed fixture class "Api" against native objects assembled by hand. One
 * test fills managed request objects field by field and lets the script load from a resource
 * manager, a bundle and a create operation; the other follows application calls to the input
 * manager, the frame rate and the URL opener. Both put an object of their own into a global
 * manager slot and restore the earlier one before destroying theirs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptFieldTestSupport.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Player/AssetBundle.h"
#include "Runtime/Player/AssetBundleCreateOperation.h"
#include "Runtime/Player/PlatformServices.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/ResourceManager.h"

namespace
{
// An alias, so TEST_F groups these tests under their own name while using the script world fixture
// unchanged.
typedef ScriptWorldTest PlayerScriptRequests;

ScriptingObject* NewRequest(const char* className)
{
    ScriptingObject* request = ScriptingObjectNew(GetEngineScriptingClass(className, false));
    // A class the engine image does not offer is reported by name here, before a caller sets
    // fields on it.
    EXPECT_NE(request, nullptr) << className;
    return request;
}

TEST_F(PlayerScriptRequests, RequestsLoadTheirAssetsWhenAskedAndTheBundleOnceMade)
{
    Object* previousResources = GetManagerFromTable(kResourceManagerSlot);
    ResourceManager* resources = MakeLiveObject<ResourceManager>();
    SetManagerSlot(kResourceManagerSlot, resources);
    TextAsset* panel = MakeLiveObject<TextAsset>();
    panel->SetName("Panel");
    // The key is lower case while the request asks for "UI/Panel", so the load has to ignore case
    // to find it.
    resources->m_Container.insert(std::make_pair(std::string("ui/panel"), PPtr<Object>(panel->GetInstanceID())));
    AssetBundle* bundle = MakeLiveObject<AssetBundle>();
    bundle->SetName("pack");
    TextAsset* wood = MakeLiveObject<TextAsset>();
    wood->SetName("Wood");
    AssetInfo info;
    info.asset = PPtr<Object>(wood->GetInstanceID());
    // The key is a full path with extension, while the request asks for just "wood". The expected
    // "Wood|1" shows that the short name is enough and gives one asset.
    bundle->m_Container.insert(std::make_pair(std::string("textures/wood.png"), info));

    ScriptingObject* textAssetType = ScriptingClassGetSystemType(GetEngineScriptingClass("TextAsset", false));
    ScriptingObject* resource = NewRequest("ResourceRequest");
    // The fields are set directly because no script call made these requests. They must be
    // complete before the script asks for an asset, as loading starts from the path and type found
    // here.
    SetFixtureField(resource, "m_Path", ScriptingStringNew("UI/Panel"));
    SetFixtureField(resource, "m_Type", textAssetType);
    ScriptingObject* fromBundle = NewRequest("AssetBundleRequest");
    SetFixtureField(fromBundle, "m_AssetBundle", ScriptingWrapperFor(bundle));
    SetFixtureField(fromBundle, "m_Path", ScriptingStringNew("wood"));
    SetFixtureField(fromBundle, "m_Type", textAssetType);
    // The request's finaliser drops the creator's reference.
    AssetBundleCreateOperation* operation = VANTU_NEW(AssetBundleCreateOperation, kMemDefault);
    // The bundle is referred to by instance id, so the operation does not own it and the test
    // destroys it at the end.
    operation->assetBundle = PPtr<AssetBundle>(bundle->GetInstanceID());
    ScriptingObject* create = NewRequest("AssetBundleCreateRequest");
    // The cast settles which address is stored. A base part need not share the address of the
    // whole object, so the pointer must be stored as the type it will be read back as.
    SetFixtureField(create, "m_Ptr", static_cast<AsyncOperation*>(operation));

    ScriptingInvocation call(FixtureMethod("Api", "Requests"));
    call.logException = false;
    // The arguments are passed by position: resource request, bundle request, create request.
    call.arguments.AddObject(resource);
    call.arguments.AddObject(fromBundle);
    call.arguments.AddObject(create);
    ScriptingException* exception = nullptr;
    // The exceptions named here were caught by the managed method and written into its result,
    // which is why the exception pointer must still be null afterwards.
    EXPECT_EQ(WithoutNullReferenceStop(ScriptingStringToUTF8(call.Invoke(&exception))),
              "Panel True|Panel|NullReferenceException: Object reference not set to an instance of an object|"
              "NullReferenceException: (null)|"
              "Wood|1|NullReferenceException: Object reference not set to an instance of an object|"
              "NullReferenceException: Object reference not set to an instance of an object|pack");
    EXPECT_EQ(exception, nullptr);
    EXPECT_FALSE(operation->checkCompatibility);

    // The slot is restored before the manager it held is destroyed, so no lookup can find a dead
    // object.
    SetManagerSlot(kResourceManagerSlot, previousResources);
    DestroySingleObject(resources);
    DestroySingleObject(panel);
    DestroySingleObject(wood);
    DestroySingleObject(bundle);
}

std::vector<std::string> s_Opened;

// Copies the text, so the record outlives the caller's buffer, and answers true as an opener that
// accepted the address.
bool RecordOpened(const char* url)
{
    s_Opened.push_back(url);
    return true;
}

TEST_F(PlayerScriptRequests, ApplicationServicesReachThePlayer)
{
    Object* previousInput = GetManagerFromTable(kInputManagerSlot);
    InputManager* input = MakeLiveObject<InputManager>();
    SetManagerSlot(kInputManagerSlot, input);
    const int previousRate = GetTargetFrameRate();
    s_Opened.clear();
    // Installed before the script runs, so the addresses it opens end up in s_Opened.
    SetURLOpener(RecordOpened);

    LogEntryRecorder log;
    ScriptingInvocation call(FixtureMethod("Api", "ApplicationServices"));
    call.logException = false;
    ScriptingException* exception = nullptr;
    EXPECT_EQ(ScriptingStringToUTF8(call.Invoke(&exception)), "True False False 8");
    EXPECT_EQ(exception, nullptr);
    // Quitting is a flag on the manager in the slot, so the test can see the request without the
    // process ending.
    EXPECT_TRUE(input->quitRequested);
    EXPECT_EQ(GetTargetFrameRate(), 24);
    // Only web addresses reach the opener, as the one text given.
    EXPECT_EQ(s_Opened, std::vector<std::string>{"https://example.org/a b"});

    // The opener and the frame rate are global; left as they are, they would carry over into later
    // tests.
    SetURLOpener(nullptr);
    SetTargetFrameRate(previousRate);
    SetManagerSlot(kInputManagerSlot, previousInput);
    DestroySingleObject(input);
}
}  // namespace
