// The GI runtime manager: the upload of four dirty 1024 x 1024 atlas
// textures against the device's UploadTexture2D of the same pixels called
// directly; and the manager's whole update of a 16-system scene, settled
// and with one moving point light on 4 workers (frame budgets, no peer).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Benchmarks/GfxDevice/GlesBenchmarkContext.h"
#include "Platform/GIKit/GIKitPrecompute.h"
#include "Platform/GIKit/Tests/GIKitTestScenes.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/GI/GIDataFiles.h"
#include "Runtime/GI/GIInputHashes.h"
#include "Runtime/GI/GIRuntimeManager.h"
#include "Runtime/GI/GIUpdateManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/SharedTextureData.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Managers/ManagerTable.h"

namespace
{
const int kAtlasSide = 1024;
const int kAtlases = 4;

// Creates one device on the first call that gets a context and hands the same one to each
// benchmark here. Without a context it returns null, and the next call tries again, so callers
// check the result before SetGfxDevice.
GfxDevice* MakeDevice()
{
    static GfxDevice* s_Device = nullptr;
    if (s_Device == nullptr && MakeGlesContext())
        s_Device = CreateGfxDeviceGLES30();
    return s_Device;
}

// Gives repeatable hashes in which the salt separates the uses: salt 2 with index 3 gives 4096 +
// 2000 + 3 = 6099. Salts are 1000 apart, so an index of 1000 or more runs into the next salt's
// range. MoveLight's index can grow that far, but its salt 7 is the highest in use, so it meets no
// other range.
Hash128 NumberedHash(uint8_t salt, int index)
{
    return MakeHash128(0x1000u + uint64_t(salt) * 1000u + uint64_t(index), 77u);
}

// Lightmap settings of the benchmark's own in the manager slot.
LightmapSettings* MakeSettings()
{
    // The engine's classes have to be set up before a live object of one of them is made.
    EnsureEngineClassesInitialized();
    LightmapSettings* settings = MakeLiveObject<LightmapSettings>();
    settings->Reset();
    SetManagerSlot(kLightmapSettingsSlot, settings);
    return settings;
}

// Empties the slot before destroying the object, so the slot does not point at dead settings in
// between.
void RemoveSettings(LightmapSettings* settings)
{
    SetManagerSlot(kLightmapSettingsSlot, nullptr);
    DestroySingleObject(settings);
}

// One system per atlas, at the corner of its 1024 x 1024 atlas.
void MapAtlases(LightmapSettings& settings)
{
    std::vector<GISystemInformation> systems;
    std::vector<GISystemAtlasInformation> atlases;
    for (int a = 0; a < kAtlases; ++a)
    {
        GISystemInformation system;
        system.atlasIndex = a;
        // The Guid made from this hash is how the upload benchmark names the system when it binds
        // its output and marks its texture dirty, so both places must use salt 1 and the same
        // index.
        system.inputSystemHash = NumberedHash(1, a);
        system.radiositySystemHash = NumberedHash(2, a);
        systems.push_back(system);
        GISystemAtlasInformation atlas;
        atlas.atlasSize = kAtlasSide;
        atlas.atlasHash = NumberedHash(3, a);
        // System a is the only one in atlas a, so its index in the systems list is also the
        // atlas's first system.
        atlas.firstSystemId = a;
        atlases.push_back(atlas);
    }
    settings.GetWritableGISceneMapping().Assign({}, systems, atlases, {});
}

void GIAtlasUpload4x1024_Ours(benchmark::State& state)
{
    GfxDevice* device = MakeDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    SetGfxDevice(device);
    LightmapSettings* settings = MakeSettings();
    MapAtlases(*settings);
    {
        // The inner scope destroys the manager while its settings and the device are still in
        // place; both are taken away after it.
        GIRuntimeManager manager;
        for (int a = 0; a < kAtlases; ++a)
        {
            SystemAtlasTextures* record = nullptr;
            manager.BindSystemOutput(GuidFromHash(NumberedHash(1, a)), 0, record);
        }
        // The first upload is done before the timing, as the peer does with its own textures, so
        // the loop measures repeated uploads to existing textures.
        manager.UploadDirtyAtlasTextures();
        for (auto _ : state)
        {
            // Marked again in each iteration, because the upload call handles only the textures
            // that are dirty.
            for (int a = 0; a < kAtlases; ++a)
                manager.MarkAtlasTextureDirty(GuidFromHash(NumberedHash(1, a)), 0);
            benchmark::DoNotOptimize(manager.UploadDirtyAtlasTextures());
            // Waits for OpenGL ES to complete the uploads; otherwise the time could cover no more
            // than handing them over.
            gGles.glFinish();
        }
        manager.Reset();
    }
    RemoveSettings(settings);
    SetGfxDevice(nullptr);
    // Four atlases of 1024 x 1024 texels at 4 bytes make 16 MiB per iteration, the same count as
    // in the peer.
    state.SetBytesProcessed(int64_t(state.iterations()) * kAtlases * kAtlasSide * kAtlasSide * 4);
}
BENCHMARK(GIAtlasUpload4x1024_Ours)->Unit(benchmark::kMillisecond);

void GIAtlasUpload4x1024_Peer(benchmark::State& state)
{
    GfxDevice* device = MakeDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    SetGfxDevice(device);
    // Four buffers, as the four atlases have: one would stay in the cache.
    std::vector<std::vector<uint8_t>> pixels(kAtlases, std::vector<uint8_t>(size_t(kAtlasSide) * kAtlasSide * 4, 0));
    TextureID ids[kAtlases];
    for (int a = 0; a < kAtlases; ++a)
    {
        // Creating the IDs and filling the textures for the first time stay out of the timing, to
        // match the manager's side.
        ids[a] = device->CreateTextureID();
        device->UploadTexture2D(ids[a], kTextureDimension2D, pixels[size_t(a)].data(), int(pixels[size_t(a)].size()),
                                kAtlasSide, kAtlasSide, kTexFormatRGBA32, 1, 3, 2, 0);
    }
    for (auto _ : state)
    {
        for (int a = 0; a < kAtlases; ++a)
            device->UploadTexture2D(ids[a], kTextureDimension2D, pixels[size_t(a)].data(),
                                    int(pixels[size_t(a)].size()), kAtlasSide, kAtlasSide, kTexFormatRGBA32, 1, 1, 2,
                                    0);
        gGles.glFinish();
    }
    for (TextureID id : ids)
    {
        device->DeleteTexture(id);
        device->FreeTextureID(id);
    }
    SetGfxDevice(nullptr);
    state.SetBytesProcessed(int64_t(state.iterations()) * kAtlases * kAtlasSide * kAtlasSide * 4);
}
BENCHMARK(GIAtlasUpload4x1024_Peer)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- frame budgets

const int kSystems = 16;

// 16 box systems written beside a scene, four to each 64 x 64 atlas.
struct BudgetScene
{
    // An early return leaves ready false, which RunOnBudgetScene checks before it runs a body. The
    // object still counts as constructed then, so the destructor runs and has to cope with members
    // that were not set.
    BudgetScene()
    {
        CreateFileSystem();
        std::string pattern = std::filesystem::temp_directory_path().string() + "/vantu-gi-bench-XXXXXX";
        // mkdtemp replaces the X characters in place, so it needs the string's writable buffer.
        // The folder member is set only after it succeeds, and the destructor then has a folder to
        // remove.
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        folder = pattern;
        // The data folder carries the name of the scene path given to LoadSceneData below; no
        // Scene.vantu file is written.
        const std::string data = folder + "/GI/Scene";
        std::vector<GISystemInformation> systems;
        std::vector<GISystemAtlasInformation> atlases;
        for (int s = 0; s < kSystems; ++s)
        {
            const Hash128 input = NumberedHash(4, s), radiosity = NumberedHash(5, s);
            // The input hash identifies the system in the kit, while the radiosity hash names its
            // files; the mapping entry below carries both, so that the two can be matched.
            GIKit::Precompute::SystemInput box = GIKitTestScenes::MakeBox(GuidFromHash(input), 2.0f, 8, 64);
            GIKit::Precompute::SystemResult result;
            if (!GIKit::Precompute::PrecomputeSystem(box, result))
                return;
            std::vector<uint8_t> bytes;
            // Writes what the last writer left in bytes, then empties it so that the next file
            // starts from nothing. The folder is cut from the full path, which also covers a
            // subfolder within the file name.
            auto put = [&](const char* extension)
            {
                const std::string path = data + "/" + GetGIFileName(radiosity, extension);
                GetFileSystem().CreateDirectoryRecursive(path.substr(0, path.rfind('/')).c_str());
                WriteBufferToFile(bytes.data(), bytes.size(), path);
                bytes.clear();
            };
            GIKit::Precompute::WriteInputWorkspace(*result.workspace, bytes);
            put("giw.cpu");
            GIKit::Precompute::WriteVisibilityData(*result.visibility, bytes);
            put("giv");
            GIKit::Precompute::WriteSystemCore(*result.core, bytes);
            put("gis.cpu");
            GIKit::Precompute::WriteAlbedoWorkspace(*result.albedo, bytes);
            put("gia");
            GIKit::Precompute::WriteNormalTexture(box.inputWidth, box.inputHeight, result.normalTexels.data(), bytes);
            put("gin");
            GIKit::Precompute::WriteChartMap(box.inputWidth, box.inputHeight, result.chartIds.data(), bytes);
            put("gic");
            // Each round replaces the previous albedo. One copy serves all the systems because the
            // boxes differ only in their Guid.
            albedo = GIKitTestScenes::BoxAlbedo(result);
            GISystemInformation info;
            info.atlasIndex = s / 4;
            // Four systems share an atlas as a 2 x 2 grid of 32-texel steps: system 6 goes to
            // atlas 1 at (0, 32), system 7 to the same atlas at (32, 32).
            info.atlasOffsetX = (s % 2) * 32;
            info.atlasOffsetY = ((s / 2) % 2) * 32;
            info.inputSystemHash = input;
            info.radiositySystemHash = radiosity;
            systems.push_back(info);
            // The first system of each four adds their atlas: system 8 adds atlas 2 with
            // firstSystemId 8.
            if (s % 4 == 0)
            {
                GISystemAtlasInformation atlas;
                atlas.atlasSize = 64;
                atlas.atlasHash = NumberedHash(6, s / 4);
                atlas.firstSystemId = s;
                atlases.push_back(atlas);
            }
        }
        settings = MakeSettings();
        settings->SetRuntimeCPUUsage(100);
        settings->GetWritableGISceneMapping().Assign({}, systems, atlases, {});
        Vantu::GameObject* object = CreateGameObject("GI bench light", "Transform", "Light", nullptr);
        // The ID is kept beside the pointer so that the destructor can look up whether the object
        // still exists before destroying it.
        lightObject = object->GetInstanceID();
        // Index 1 is the Light, since the object was created with Transform first and Light
        // second.
        light = static_cast<Light*>(object->GetComponentPtrAtIndex(1));
        light->SetType(kLightPoint);
        light->SetRange(4.0f);
        manager = new GIRuntimeManager();
        manager->SetProcessorCount(4);
        manager->LoadSceneData(folder + "/Scene.vantu");
        // Counts only a full load as ready; with fewer live systems the benchmarks would time a
        // smaller scene.
        ready = manager->GetLiveSystems().Size() == size_t(kSystems);
        // The walls' colours straight to the kit: the scene has no renderers
        // to render them from.
        for (int s = 0; s < kSystems && ready; ++s)
            manager->PeekUpdateManager()->SetSystemAlbedoData(
                GuidFromHash(NumberedHash(4, s)), GIKit::SystemAlbedoData{0, albedo.data(), nullptr, 97.0f});
    }
    // The manager goes first, while the light and the settings it worked with still exist; the
    // files go last.
    ~BudgetScene()
    {
        delete manager;
        if (Object* object = Object::IDToPointer(lightObject))
            DestroyObjectHighLevel(object);
        if (settings != nullptr)
            RemoveSettings(settings);
        // With an error code remove_all reports a failure there instead of throwing, which matters
        // inside a destructor.
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }
    // A move replaces the light: the entry under the old hash is removed and the same light added
    // under a new one. The first call finds the default hash, meaning nothing was added yet, and
    // sends only the addition.
    void MoveLight(float x)
    {
        light->GetGameObject()->GetTransform()->SetPosition(Vector3f(x, 1.0f, 1.0f));
        GILightChanges changes;
        if (lightHash != Hash128())
            changes.removals.push_back(GILightSetElement{lightHash, light->GetInstanceID()});
        // Counting up gives each move a hash not used before, so the light counts as changed even
        // when it returns to an earlier position.
        lightHash = NumberedHash(7, ++moves);
        changes.additions.push_back(GILightSetElement{lightHash, light->GetInstanceID()});
        manager->UpdateLights(changes, 1);
    }

    std::string folder;
    std::vector<uint8_t> albedo;
    LightmapSettings* settings = nullptr;
    Light* light = nullptr;
    int32_t lightObject = 0;
    Hash128 lightHash;
    int moves = 0;
    GIRuntimeManager* manager = nullptr;
    bool ready = false;
};

// Runs body over the budget scene on the shared device, which is current
// only for that time.
template <class Body>
void RunOnBudgetScene(benchmark::State& state, Body body)
{
    GfxDevice* device = MakeDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    SetGfxDevice(device);
    {
        // The scene is destroyed at the end of this scope, while the device is still set.
        BudgetScene scene;
        if (!scene.ready)
            state.SkipWithError("the scene did not load");
        else
            body(scene);
    }
    SetGfxDevice(nullptr);
}

void GIRuntimeUpdate16Settled_Budget(benchmark::State& state)
{
    RunOnBudgetScene(
        state,
        [&](BudgetScene& scene)
        {
            scene.MoveLight(1.0f);
            // Updates until one writes no output, with 400 as the upper limit. The test for i == 0
            // forces one update first, because the count says nothing about the moved light before
            // that.
            for (int i = 0; i < 400 && (i == 0 || scene.manager->PeekUpdateManager()->GetLastWrittenCount() != 0); ++i)
                scene.manager->Update();
            const int32_t uploads = scene.manager->GetTextureUploadCount();
            for (auto _ : state)
                scene.manager->Update();
            // An upload during the timed updates means the scene had not settled, so the result is
            // rejected rather than reported as the settled cost.
            if (scene.manager->GetTextureUploadCount() != uploads)
                state.SkipWithError("a settled scene uploaded");
        });
}
BENCHMARK(GIRuntimeUpdate16Settled_Budget)->Unit(benchmark::kMicrosecond);

void GIRuntimeUpdate16MovingLight_Budget(benchmark::State& state)
{
    RunOnBudgetScene(state,
                     [&](BudgetScene& scene)
                     {
                         float x = 0.5f;
                         for (auto _ : state)
                         {
                             // Sweeps x in steps of 0.01 from 0.5 until it passes 1.5, then starts
                             // over, so the light has a new position in each frame.
                             x = x > 1.5f ? 0.5f : x + 0.01f;
                             scene.MoveLight(x);
                             scene.manager->Update();
                             gGles.glFinish();
                         }
                         // The budget is meant for 4 workers, so a run on another number is
                         // reported as an error.
                         if (scene.manager->PeekUpdateManager()->GetThreadCount() != 4)
                             state.SkipWithError("not on 4 workers");
                     });
}
BENCHMARK(GIRuntimeUpdate16MovingLight_Budget)->Unit(benchmark::kMillisecond);
}  // namespace
