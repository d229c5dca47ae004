#include "Runtime/Player/EngineInitialization.h"

#include <algorithm>
#include <vector>

#include "Runtime/Animation/AnimatorManager.h"
#include "Runtime/Animation/LegacyAnimationManager.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioPluginInterface.h"
#include "Runtime/BaseClasses/BatchDelete.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderTexturePool.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/GI/GISceneManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/ProceduralKitSystem.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IGUIPlayerServices.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/CursorState.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Modules/EngineModuleRegistry.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Mono/Serialization/NativeBackedWrappers.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics2D/Physics2DWorld.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Player/GameCenterService.h"
#include "Runtime/Player/LevelLoading.h"
#include "Runtime/Player/MouseEvents.h"
#include "Runtime/Player/PlatformServices.h"
#include "Runtime/Player/PlayerEntryPoints.h"
#include "Runtime/Player/PlayerGfxResources.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerShaderServices.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/QueuedMessages.h"
#include "Runtime/Player/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/Screenshot.h"
#include "Runtime/Player/UserAuthorizationDialog.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Startup/IAudio.h"
#include "Runtime/Startup/IPhysics2D.h"
#include "Runtime/Startup/IVegetationWind.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Startup/RegistrationLists.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/FontNames.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"
#include "Runtime/Threads/ThreadUtility.h"
#include "Runtime/UI/CanvasManager.h"

namespace
{
// The player's settings as the skinning pass reads them.
class PlayerSkinningSettings final : public ISkinningSettings
{
public:
    int GetQualityBonesPerVertex() const override
    {
        const QualitySettings* quality = GetQualitySettingsPtr();
        if (quality == nullptr || size_t(quality->GetCurrentIndex()) >= quality->m_QualitySettings.size())
            return 4;
        return quality->GetCurrent().blendWeights;
    }
    bool GetGPUSkinningEnabled() const override
    {
        const PlayerSettings* settings = GetPlayerSettingsPtr();
        return settings == nullptr || settings->gpuSkinning;
    }
};
PlayerSkinningSettings g_SkinningSettings;

void UpdateSkinnedMeshesEachFrame()
{
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(true, nullptr);
}

bool g_EngineGraphicsInitialized = false;

// Objects kept across level loads carry this hide-flag value.
const int kDontUnloadUnusedAsset = 4;

bool IsKept(const Object& object)
{
    return (object.GetHideFlags() & kDontUnloadUnusedAsset) != 0;
}

std::vector<int> LiveObjectIDs()
{
    std::vector<int> ids;
    Object::FindAllDerivedObjectIDs(ClassID(Object), &ids, true);
    return ids;
}

// One pass over the objects live at its start; an object that an earlier
// deletion of the pass took with it is skipped.
template <class Select, class Destroy>
void DestroyPass(Select select, Destroy destroy)
{
    for (int id : LiveObjectIDs())
    {
        Object* object = Object::IDToPointer(id);
        if (object != nullptr && select(*object))
            destroy(object);
    }
}

void DeleteAtOnce(Object* object)
{
    Object::DeleteObject(object);
}
void UpdatePreloadingEachFrame()
{
    GetPreloadManager().UpdatePreloading();
    // Script wrappers' native values whose wrappers the runtime's finaliser
    // thread handed back since the last frame.
    ProcessReleasedScriptWrapperValues();
}

void StopLoadingThreadIfStarted()
{
    if (PreloadManager* preload = GetPreloadManagerPtr())
        preload->StopLoadingThread();
}

void DeliverEngineQueuedMessages()
{
    DeliverQueuedMessages(GetQueuedMessageQueue());
}

// The GUI manager's passes: the queued input events after the fixed steps,
// the repaint after the cameras.
void ProcessGUIEventQueue()
{
    if (GUIManager* manager = GetGUIManagerPtr())
        manager->ProcessEventQueue();
}

void RepaintGUI()
{
    if (GUIManager* manager = GetGUIManagerPtr())
        manager->Repaint();
}

// What the immediate-mode GUI asks of the player.
class PlayerGUIServices final : public IGUIPlayerServices
{
public:
    int GetCursorLockState() override
    {
        ScreenManager* screen = GetScreenManagerPtr();
        return screen != nullptr ? screen->GetCursorLockState() : 0;
    }
    Object* GetBuiltinResource(int classID, const char* name) override
    {
        return GetBuiltinResourceManager().GetResource(classID, name);
    }
    ScriptBehaviour* GetAuthorizationDialogComponent() override
    {
        Vantu::Component* dialog = GetUserAuthorizationDialog(GetUserAuthorizationDialogRecord());
        if (dialog == nullptr || !dialog->IsDerivedFromClassID(ClassID(ScriptBehaviour)))
            return nullptr;
        return static_cast<ScriptBehaviour*>(dialog);
    }
};
PlayerGUIServices g_PlayerGUIServices;

// The audio module's steps of the frame, the fixed step, the pause and the
// quit; each is skipped without the module.
void UpdateAudioEachFrame()
{
    if (IAudio* audio = GetAudioInterface())
        audio->Update();
}

void FixedUpdateAudio()
{
    if (IAudio* audio = GetAudioInterface())
        audio->FixedUpdate();
}

void UpdateVideoTexturesEachFrame()
{
    if (IAudio* audio = GetAudioInterface())
        audio->UpdateVideoTextures();
}

void PauseAudio(bool paused)
{
    if (IAudio* audio = GetAudioInterface())
        audio->SetPlayerPause(paused);
}

void StopVideoTexturesAtQuit()
{
    if (IAudio* audio = GetAudioInterface())
        audio->StopVideoTextures();
}

// The 3D physics' frame: the fixed step with its write-back and reports,
// and the blend of interpolating bodies once the fixed steps are done.
void StepPhysicsScene()
{
    if (PhysicsManager* physics = GetPhysicsManagerPtr())
        physics->FixedUpdate(GetTimeManager().GetFixedDeltaTime());
}

// The 2D physics module's two frame hooks go to whichever module object is
// published when the loop calls them.
void Physics2DFixedStep()
{
    if (IPhysics2D* physics = GetPhysics2DInterface())
        physics->FixedUpdate();
}

void Physics2DFrameUpdate()
{
    if (IPhysics2D* physics = GetPhysics2DInterface())
        physics->DynamicUpdate();
}

void RendererSceneBeginFrame()
{
    GetRendererScene().EndOfFrameVisibility();
}

void RendererSceneEndFrame()
{
    GetRendererScene().ClearIntermediateRenderers();
}

// Once per process: the engine may be started again by tests.
void RegisterGlobalCallbackOnce(int array, GlobalCallback callback)
{
    GlobalCallback* slots = GetGlobalCallbackArray(array);
    for (int slot = 0; slots != nullptr && slot < kGlobalCallbackSlots; ++slot)
        if (slots[slot] == callback)
            return;
    RegisterGlobalCallback(array, callback);
}

void ResetInterpolatedBodies()
{
    if (PhysicsManager* physics = GetPhysicsManagerPtr())
        physics->ResetInterpolatedTransforms();
}

void InterpolateBodies()
{
    TimeManager& time = GetTimeManager();
    if (PhysicsManager* physics = GetPhysicsManagerPtr())
        physics->Interpolate((float)(time.GetCurTime() - time.GetFixedCurTime()), time.GetFixedDeltaTime());
}

void UpdateClothBeforeRendering()
{
    if (PhysicsManager* physics = GetPhysicsManagerPtr())
    {
        physics->UpdateCloth();
        physics->FinishClothUpdate();
    }
}

// A stopped clock needs nothing of the physics.
void PhysicsNothingToDo() {}

// The tree wind's frame step, while the terrain module runs a wind manager.
void UpdateVegetationWind()
{
    if (IVegetationWind* wind = GetModuleInterface<IVegetationWind>())
        wind->UpdateVegetationWind();
}

void UpdateProceduralTextures()
{
    if (ProceduralKitSystem* system = GetProceduralKitSystem())
        system->Update(false);
}
}  // namespace

namespace
{
// The font of last resort for characters no other face draws.
Font* GetBuiltinFont()
{
    return static_cast<Font*>(GetBuiltinResourceManager().GetResource(ClassID(Font), "Arial.ttf"));
}
}  // namespace

const char* GetEngineVersionText()
{
    return "7.1.3f1 (4c2e9a71d05b)";
}

bool InitializeEngine()
{
    SetMainThreadID();
    StartBatchDeleteThread();
    RegisterAllClasses();
    InitializeAllClasses();
    // Text rendering sits below the player: it gets the platform's font
    // folders and the built-in font from here.
    SetSystemFontDirectories(GetFontDirectories());
    SetBuiltinFontProvider(&GetBuiltinFont);
    // Cached laid-out texts unused for more than five frames go once a frame.
    GetPlayerLoopHooks().textUpdate = &TextMeshGenerator::CollectUnused;
    CreateAsyncReadManager();
    CreateMessageHandlerTable();
    InitializeManagerClassIDs();
    // The temporary render textures' pool exists before any module can ask
    // it for one; the player loop ages it once a frame, and a level load
    // destroys every free texture.
    CreateRenderTexturePool();
    GetPlayerLoopServices().renderTexturePoolUpdate = &CollectRenderTexturePoolEachFrame;
    SetModuleInterface<ISkinningSettings>(&g_SkinningSettings);
    GetPlayerLoopServices().updateSkinnedMeshes = &UpdateSkinnedMeshesEachFrame;
    GetLevelLoadHooks().releaseTemporaryRenderTextures = &CollectRenderTexturePoolAfterLevelLoad;
    GetLevelLoadHooks().mergeAdditiveLightmaps = &MergeAdditiveLightmaps;
    // Audio looks its effect plug-ins up in the player's registry of native plug-ins.
    SetNativePluginRegistry(&GetPluginCount, &GetPluginAudioEffects);
    EngineModuleCallbacks& modules = GetEngineModuleCallbacks();
    CompleteEngineModuleRegistration(modules);
    RunEngineModuleCallbacks(modules, modules.initialize);
    // The renderers' share of module start-up: the quality settings push
    // their LOD values into it as soon as they load.
    CreateLODGroupManager();
    CreateScreenManager();
    // Messages queued from any thread reach the scripts at the player loop's
    // delivery step, through the script component's sender.
    SetQueuedMessageSender(&SendScriptMessage);
    GetPlayerLoopServices().deliverQueuedMessages = &DeliverEngineQueuedMessages;
    // Loading: the per-frame step, the first level, the load-time script
    // methods and the loading thread's end.
    GetPlayerLoopServices().preloadUpdate = &UpdatePreloadingEachFrame;
    // The game service's answers reach the scripts one per frame.
    GetPlayerLoopServices().gameCenterCallback = &RunQueuedGameCenterCallback;
    // Procedural textures: uploads, animation and the worker's wake-up, once
    // per frame (the loop skips the frame first while the device is lost).
    GetPlayerLoopServices().proceduralTextureUpdate = &UpdateProceduralTextures;
    // The immediate-mode GUI: script components take it as their GUI host;
    // the queued input events, then the repaint after the cameras, reach
    // their OnGUI.
    CreateGUIManager();
    SetModuleInterface<IGUIPlayerServices>(&g_PlayerGUIServices);
    // The 3D physics: its fixed step, and a scene rebuilt once a level's
    // old objects are gone and it holds no actor.
    GetPlayerLoopHooks().physicsFixedUpdate = &StepPhysicsScene;
    GetPlayerLoopHooks().physicsBeforeFixedSteps = &ResetInterpolatedBodies;
    GetPlayerLoopHooks().physicsAfterFixedSteps = &InterpolateBodies;
    GetPlayerLoopHooks().physicsFinishFrame = &UpdateClothBeforeRendering;
    GetPlayerLoopHooks().physicsTimeScaleZero = &PhysicsNothingToDo;
    RegisterGlobalCallbackOnce(kAfterSceneDestroyedCallbacks, &PhysicsManager::RecreateSceneIfEmpty);
    GetPlayerLoopServices().guiInput = &ProcessGUIEventQueue;
    InstallMouseEventServices();
    GetPlayerLoopServices().guiRepaint = &RepaintGUI;
    // The render step: off-screen cameras, then on-screen ones; before it the
    // renderer scene reports what no camera saw last frame.
    GetPlayerLoopServices().rendererSceneBeginFrame = &RendererSceneBeginFrame;
    // The renderer update: once per frame before skinning, and after a scene
    // load so that its renderers are in the scene before anything culls.
    GetPlayerLoopServices().renderersFrame = &RenderManager::UpdateAllRenderers;
    RegisterGlobalCallbackOnce(kAfterLevelLiveCallbacks, &RenderManager::UpdateAllRenderers);
    GetPlayerLoopServices().renderCameras = &RenderAllCameras;
    // The scene's one-frame draw requests go once every camera has drawn them.
    GetPlayerLoopServices().rendererSceneEndFrame = &RendererSceneEndFrame;
    GetPlayerLoopServices().audioUpdate = &UpdateAudioEachFrame;
    GetPlayerLoopServices().audioFixedUpdate = &FixedUpdateAudio;
    GetPlayerLoopServices().audioAfterRender = &UpdateVideoTexturesEachFrame;
    PlayerEngineHooks& hooks = GetPlayerEngineHooks();
    hooks.pauseAudio = &PauseAudio;
    hooks.stopAudio = &StopVideoTexturesAtQuit;
    hooks.loadFirstLevel = &LoadFirstLevel;
    hooks.stopLoadingThread = &StopLoadingThreadIfStarted;
    hooks.releasePreloadManager = &ReleasePreloadManager;
    GetPlayerScriptingHooks().runLoadTimeMethods = &RunRuntimeInitializeOnLoadMethods;
    GetBuiltinResourceManager().InitializeBuiltinResources();
    RegisterPlayerShaderServices();
    RegisterPlayerGfxResources();
    // The 2D world: stepped in every fixed step, its interpolating bodies
    // moved once a frame, and made afresh after a scene unload that left it
    // empty.
    // Legacy animation: its components in each fixed step and once a frame.
    GetPlayerLoopHooks().animationUpdate = &UpdateLegacyAnimations;
    // Animators: a prepare and a write pass in each fixed step and each frame.
    GetPlayerLoopHooks().animatorFixedUpdateStart = &AnimatorFixedUpdateStart;
    GetPlayerLoopHooks().animatorFixedUpdateEnd = &AnimatorFixedUpdateEnd;
    GetPlayerLoopHooks().animatorUpdateStart = &AnimatorUpdateStart;
    GetPlayerLoopHooks().animatorUpdateEnd = &AnimatorUpdateEnd;
    GetPlayerLoopHooks().physics2DFixedUpdate = &Physics2DFixedStep;
    GetPlayerLoopHooks().physics2DAfterFixedSteps = &Physics2DFrameUpdate;
    RegisterGlobalCallbackOnce(kAfterSceneDestroyedCallbacks, &Physics2DWorld::RecreateIfEmpty);
    // Navigation: the nav-mesh manager's two frame steps around the
    // scripts' Update, and the level name its scene settings load under.
    GetPlayerLoopHooks().navigationBeforeUpdate = &NavMeshUpdateBeforeScripts;
    GetPlayerLoopHooks().navigationAfterUpdate = &NavMeshUpdateAfterScripts;
    GetPlayerLoopHooks().vegetationUpdate = &UpdateVegetationWind;
    SetNavMeshLevelNameFunction(&GetLoadedLevelName);
    // Canvases: screen-space roots sized early in the frame; camera canvases
    // placed, the scripts' rebuild, then batches brought up to date for the
    // world, camera and overlay draws.
    PlayerLoopHooks& canvasHooks = GetPlayerLoopHooks();
    canvasHooks.canvasEarlyUpdate = &UI::CanvasManager::EarlyUpdate;
    canvasHooks.canvasPrepareWillRender = &UI::CanvasManager::PrepareWillRender;
    canvasHooks.canvasSendWillRender = &UI::CanvasManager::SendWillRenderCanvases;
    canvasHooks.canvasUpdateA = &UI::CanvasManager::UpdateWorldCanvases;
    canvasHooks.canvasUpdateB = &UI::CanvasManager::UpdateCameraCanvases;
    canvasHooks.canvasRenderOverlay = &UI::CanvasManager::RenderOverlays;
    // Real-time GI: the registry serves its clients once it exists.
    GetPlayerLoopHooks().globalIlluminationUpdate = &GISceneManager::Update;
    CallInitializeClassCallbacks();
    return true;
}

bool InitializeEngineGraphics()
{
    if (g_EngineGraphicsInitialized)
        return true;
    PrintConsole("Initialize engine version: %s\n", GetEngineVersionText());
    CreateJobScheduler();
    CallPostInitializeClassCallbacks();
    BuildMessageHandlerTable();
    g_EngineGraphicsInitialized = true;
    RunGlobalCallbacks(kAfterGraphicsInitCallbacks);
    return true;
}

void DestroyAllObjects()
{
    const int gameObject = ClassID(GameObject);
    const int gameManager = ClassID(GameManager);
    DestroyPass([&](const Object& o) { return !o.IsPersistent() && o.IsDerivedFromClassID(gameObject) && !IsKept(o); },
                [](Object* o) { DestroyObjectHighLevel(o); });
    DestroyPass([&](const Object& o) { return !o.IsPersistent() && o.IsDerivedFromClassID(gameObject); },
                [](Object* o) { DestroyObjectHighLevel(o); });
    // The pool's textures, taken or free, go by the pool (which forgets
    // them) before the table is locked: destroying one takes the lock.
    if (RenderTexturePool* pool = GetRenderTexturePool())
        pool->DestroyAllBuffers();

    // Managers leave their file before the object table is locked: loading
    // takes the persistent manager's lock first and the table's second, so
    // the other order here could deadlock against a load still integrating.
    if (PersistentManager* persistent = GetPersistentManager())
    {
        for (int slot = kManagerCount - 1; slot >= 1; --slot)
        {
            if (Object* manager = GetManagerSlot(slot))
                persistent->DetachFromFile(manager->GetInstanceID(), 0);
        }
    }

    LockObjectTable();
    DestroyPass([&](const Object& o) { return !o.IsDerivedFromClassID(gameManager) && !IsKept(o); }, DeleteAtOnce);
    DestroyPass([&](const Object& o) { return !o.IsDerivedFromClassID(gameManager); }, DeleteAtOnce);
    for (int slot = kManagerCount - 1; slot >= 1; --slot)
    {
        Object* manager = GetManagerSlot(slot);
        if (manager == nullptr)
            continue;
        SetManagerSlot(slot, nullptr);
        Object::DeleteObject(manager);
    }
    DestroyPass([](const Object&) { return true; }, DeleteAtOnce);
    SetManagerSlot(kPlayerSettingsSlot, nullptr);
    UnlockObjectTable();
}

void CleanupEngine()
{
    if (IsGfxDevicePresent())
        GetGfxDevice()->FinishRendering();
    // The last screen shot's file is complete before the process can end.
    WaitForScreenshotStore();
    GetPlayerLoopServices().deliverQueuedMessages = nullptr;
    GetPlayerLoopServices().preloadUpdate = nullptr;
    GetPlayerLoopServices().guiInput = nullptr;
    GetPlayerLoopServices().guiRepaint = nullptr;
    GetPlayerLoopServices().renderCameras = nullptr;
    GetPlayerLoopServices().renderTexturePoolUpdate = nullptr;
    GetPlayerLoopServices().updateSkinnedMeshes = nullptr;
    ClearModuleInterface<ISkinningSettings>(&g_SkinningSettings);
    GetLevelLoadHooks().releaseTemporaryRenderTextures = nullptr;
    GetLevelLoadHooks().mergeAdditiveLightmaps = nullptr;
    GetPlayerLoopServices().audioUpdate = nullptr;
    GetPlayerLoopHooks().animationUpdate = nullptr;
    GetPlayerLoopHooks().animatorFixedUpdateStart = nullptr;
    GetPlayerLoopHooks().animatorFixedUpdateEnd = nullptr;
    GetPlayerLoopHooks().animatorUpdateStart = nullptr;
    GetPlayerLoopHooks().animatorUpdateEnd = nullptr;
    GetPlayerLoopHooks().navigationBeforeUpdate = nullptr;
    GetPlayerLoopHooks().navigationAfterUpdate = nullptr;
    GetPlayerLoopHooks().vegetationUpdate = nullptr;
    GetPlayerLoopHooks().globalIlluminationUpdate = nullptr;
    GetPlayerLoopHooks().canvasEarlyUpdate = nullptr;
    GetPlayerLoopHooks().canvasPrepareWillRender = nullptr;
    GetPlayerLoopHooks().canvasSendWillRender = nullptr;
    GetPlayerLoopHooks().canvasUpdateA = nullptr;
    GetPlayerLoopHooks().canvasUpdateB = nullptr;
    GetPlayerLoopHooks().canvasRenderOverlay = nullptr;
    GetPlayerLoopServices().audioFixedUpdate = nullptr;
    GetPlayerLoopServices().audioAfterRender = nullptr;
    GetPlayerEngineHooks().pauseAudio = nullptr;
    GetPlayerEngineHooks().stopAudio = nullptr;
    ReleasePreloadManager();
    SetQueuedMessageSender(nullptr);
    CleanupQueuedMessageQueue();
    DestroyAllObjects();
    // The deletion thread finishes the objects' destructors before the managers
    // they report to go (a script component hands its GUI state back); later
    // deletions run at once on this thread.
    StopBatchDeleteThread();
    DestroyRenderTexturePool();
    // After the objects: script components hand their GUI states back to it.
    ClearModuleInterface<IGUIPlayerServices>(&g_PlayerGUIServices);
    DestroyGUIManager();
    // The built-in shaders went with every other object; the runtime form
    // they shared goes now, while the device that made its programs exists,
    // and with it the property-name, tag and keyword registries, so that an
    // engine started again in this process interns afresh.
    UnregisterPlayerGfxResources();
    UnregisterPlayerShaderServices();
    Shader::ShutdownShaderSystem();
    CleanupMessageHandlerTable();
    CleanupAllClasses();
    EngineModuleCallbacks& modules = GetEngineModuleCallbacks();
    RunEngineModuleCallbacks(modules, modules.cleanup);
    DestroyLODGroupManager();
    DestroyJobScheduler();
    DestroyCursorState();
    DestroyAsyncReadManager();
    ReleaseScreenManager();
    ClearLogHandlers();
    g_EngineGraphicsInitialized = false;
}
