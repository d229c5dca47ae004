/*
 * Builds a disposable on-disk scene in which a GI runtime can be run against real precomputed
 * data. A test constructs the fixture, writes one or more box systems under chosen hashes, then
 * calls Map() with placements carrying the same hashes, so that the mapping in the lightmap
 * settings leads to the files in the data folder. Construction takes over the engine's GI runtime
 * and the lightmap settings slot, and destruction gives both back. The render settings, lights and
 * colour space come from the nested scene fixture.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Platform/GIKit/GIKitPrecompute.h"
#include "Platform/GIKit/Tests/GIKitTestScenes.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/GI/GIDataFiles.h"
#include "Runtime/GI/GIRuntimeManager.h"
#include "Runtime/GI/Tests/GITestSupport.h"
#include "Runtime/Lighting/LightmapSettings.h"

// A scene with its lightmap settings, a GI scene mapping and precomputed box
// systems written beside it; the engine's own GI runtime steps aside and a
// manager of the test's own runs it. All undone at the end.
class GIRuntimeSceneFixture
{
public:
    struct SystemPlacement
    {
        // Passed through GuidFromHash() when the system is written, so the same value must be
        // given to WriteBoxSystem() and to Map().
        Hash128 inputHash;      // the system's GUID
        Hash128 radiosityHash;  // its data files' name
        int atlas = 0;
        int offsetX = 0;
        int offsetY = 0;
    };

    // The member scene is constructed before this body runs, so the engine classes are already
    // initialised when ClassID() and MakeLiveObject() are used here. The presence of a runtime has
    // to be noted before DestroyGIRuntime(), since afterwards there is nothing left to tell.
    GIRuntimeSceneFixture()
    {
        m_HadRuntime = HasGIRuntimeManager();
        DestroyGIRuntime();
        m_SavedLightmapSettings = GetManagerSlotOfClass(kLightmapSettingsSlot, ClassID(LightmapSettings));
        settings = MakeLiveObject<LightmapSettings>();
        settings->Reset();
        SetManagerSlot(kLightmapSettingsSlot, settings);
        CreateFileSystem();
        // mkdtemp() replaces the X characters in place, which is why the pattern is a writable
        // string and is copied to folder only after the call.
        std::string pattern = std::filesystem::temp_directory_path().string() + "/vantu-gi-runtime-XXXXXX";
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        scenePath = folder + "/Scene.vantu";
        dataFolder = folder + "/GI/Scene";
    }
    ~GIRuntimeSceneFixture()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        // The old settings go back into the slot before the test's own are destroyed, so the slot
        // never refers to a destroyed object. The engine's runtime is recreated last, with the old
        // settings in place.
        SetManagerSlot(kLightmapSettingsSlot, m_SavedLightmapSettings);
        DestroySingleObject(settings);
        if (m_HadRuntime)
            CreateGIRuntime();
    }

    // Different first values give different hashes, and the bytes wrap modulo 256: MakeHash(200)
    // starts 200, 213, 226, 239, 252, 9.
    static Hash128 MakeHash(uint8_t first)
    {
        Hash128 hash;
        for (int i = 0; i < 16; ++i)
            hash.bytes[i] = uint8_t(first + 13 * i);
        return hash;
    }

    // A small box system (input 12 x 8, output 6 x 4) under the hashes.
    void WriteBoxSystem(const Hash128& inputHash, const Hash128& radiosityHash, int environmentResolution = 8,
                        int chartTexels = 4, int rays = 16)
    {
        GIKit::Precompute::SystemInput input =
            GIKitTestScenes::MakeBox(GuidFromHash(inputHash), 2.0f, chartTexels, rays);
        input.environmentResolution = environmentResolution;
        GIKit::Precompute::SystemResult result;
        ASSERT_TRUE(GIKit::Precompute::PrecomputeSystem(input, result));
        std::vector<uint8_t> bytes;
        // Writes the gathered bytes to the file named by the radiosity hash and the extension,
        // then empties the buffer so that the next writer starts from nothing.
        auto put = [&](const char* extension)
        {
            const std::string path = dataFolder + "/" + GetGIFileName(radiosityHash, extension);
            GetFileSystem().CreateDirectoryRecursive(path.substr(0, path.rfind('/')).c_str());
            ASSERT_TRUE(WriteBufferToFile(bytes.data(), bytes.size(), path));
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
        GIKit::Precompute::WriteNormalTexture(input.inputWidth, input.inputHeight, result.normalTexels.data(), bytes);
        put("gin");
        GIKit::Precompute::WriteChartMap(input.inputWidth, input.inputHeight, result.chartIds.data(), bytes);
        put("gic");
        // These hold the size of the system written last; a test writing several sizes must read
        // them between calls.
        outputWidth = input.outputWidth;
        outputHeight = input.outputHeight;
    }

    // The mapping: the systems in order, atlases of atlasSize, no renderers.
    void Map(const std::vector<SystemPlacement>& systems, int atlasCount, int atlasSize,
             std::vector<GIRendererInformation> renderers = {})
    {
        std::vector<GISystemInformation> infos;
        for (const SystemPlacement& placement : systems)
        {
            GISystemInformation info;
            info.atlasIndex = placement.atlas;
            info.atlasOffsetX = placement.offsetX;
            info.atlasOffsetY = placement.offsetY;
            info.inputSystemHash = placement.inputHash;
            info.radiositySystemHash = placement.radiosityHash;
            infos.push_back(info);
        }
        // Renderer entries name their systems; each system takes its own.
        for (size_t r = 0; r < renderers.size(); ++r)
            if (renderers[r].systemId >= 0 && size_t(renderers[r].systemId) < infos.size())
            {
                GISystemInformation& info = infos[size_t(renderers[r].systemId)];
                // A size of zero marks the first renderer met for this system, whose index starts
                // the run. Renderers with system ids 0, 0, 1 give system 0 index 0 and size 2, and
                // system 1 index 2 and size 1. Index and size describe a contiguous run only if
                // the entries of a system are adjacent in the list.
                if (info.rendererSize == 0)
                    info.rendererIndex = uint32_t(r);
                ++info.rendererSize;
            }
        std::vector<GISystemAtlasInformation> atlases;
        for (int a = 0; a < atlasCount; ++a)
        {
            GISystemAtlasInformation atlas;
            atlas.atlasSize = atlasSize;
            atlas.atlasHash = MakeHash(uint8_t(200 + a));
            for (size_t s = 0; s < systems.size(); ++s)
                if (systems[s].atlas == a)
                {
                    // The lowest system index in the atlas: placements in atlases 0, 0, 1 give
                    // atlas 1 the first system 2. An atlas without systems keeps the default
                    // value.
                    atlas.firstSystemId = int32_t(s);
                    break;
                }
            atlases.push_back(atlas);
        }
        ASSERT_TRUE(settings->GetWritableGISceneMapping().Assign(renderers, infos, atlases, {}));
    }

    LightmapSettings* settings = nullptr;
    std::string folder, scenePath, dataFolder;
    int outputWidth = 0, outputHeight = 0;
    GISceneFixture scene;

private:
    bool m_HadRuntime = false;
    Object* m_SavedLightmapSettings = nullptr;
};
