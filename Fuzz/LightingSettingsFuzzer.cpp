// The render and lightmap settings come with every scene, reflection probes
// with many: every value is outside input. Each input is read as both, through the three reading kinds
// (stream, byte-swapped, safe against the class's own tree, also in the
// other byte order). After the load the settings keep their limits and their
// derived data, and writing them back must work.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/RenderSettings.h"

namespace
{
void CheckRenderSettings(RenderSettings& settings)
{
    // What a read leaves is finite before anything checks it.
    const float values[] = {settings.GetFogDensity(),
                            settings.GetLinearFogStart(),
                            settings.GetLinearFogEnd(),
                            settings.GetAmbientIntensity(),
                            settings.GetHaloStrength(),
                            settings.GetFlareStrength(),
                            settings.GetFlareFadeSpeed(),
                            settings.GetReflectionIntensity(),
                            settings.GetFogColor().r,
                            settings.GetAmbientSkyColor().a,
                            settings.GetAmbientProbe().GetPtr()[26]};
    for (float value : values)
        if (!std::isfinite(value))
            __builtin_trap();
    settings.CheckConsistency();
    if (settings.GetReflectionBounces() < 1 || settings.GetReflectionBounces() > 5 ||
        settings.GetDefaultReflectionResolution() < 2)
        __builtin_trap();
    settings.UpdateAmbientProbe();
    WriteFuzzObject(settings);
}

// A mapping that was read has only indices inside its arrays: every
// look-up it answers stays there.
void CheckSceneMapping(const GISceneMapping& mapping)
{
    if (!mapping.FindDamagedRecord().empty())
        __builtin_trap();
    for (const GIRendererInformation& entry : mapping.GetRenderers())
    {
        const int32_t id = entry.renderer.GetInstanceID();
        mapping.GetInputSystemHash(id);
        mapping.GetInstanceHash(id);
        Vector4f st;
        for (const GISystemInformation& system : mapping.GetSystems())
            mapping.GetTerrainChunkST(id, system.inputSystemHash, st);
    }
    for (int32_t i = -1; i <= int32_t(mapping.GetSystems().size()); ++i)
    {
        mapping.GetRenderersOfSystem(i);
        mapping.GetRendererCountOfSystem(i);
    }
    for (const GISystemInformation& system : mapping.GetSystems())
        mapping.GetSystemAtlas(system.inputSystemHash);
}

void CheckLightmapSettings(LightmapSettings& settings)
{
    CheckSceneMapping(settings.GetGISceneMapping());
    settings.UpdateLightmapTextures();
    if (settings.GetSetupData().lightmaps.size() != settings.GetLightmaps().size())
        __builtin_trap();
    // Stored data may hold more lightmaps than appending allows; appending
    // never goes past the limit nor takes away what was read.
    const size_t before = settings.GetLightmaps().size();
    settings.AppendLightmaps(std::vector<LightmapData>(3));
    const size_t after = settings.GetLightmaps().size();
    if (after < before || after > std::max(before, size_t(LightmapSettings::kMaxLightmaps)))
        __builtin_trap();
    WriteFuzzObject(settings);
}

// After the consistency check a probe's capture settings are usable: the
// resolution sizes render textures and the clip planes a projection.
void CheckReflectionProbe(ReflectionProbe& probe)
{
    probe.CheckConsistency();
    const bool farBeyondNear = probe.GetFarClip() > probe.GetNearClip() || std::isinf(probe.GetNearClip());
    if (probe.GetResolution() < 2 || !(probe.GetNearClip() >= 0.01f) || !farBeyondNear ||
        !(probe.GetIntensityMultiplier() >= 0.0f))
        __builtin_trap();
    probe.GetTexture();
    WriteFuzzObject(probe);
}

template <class T>
std::vector<uint8_t> SeedOf(void (*fill)(T&))
{
    T* object = NewFuzzObject<T>();
    object->Reset();
    fill(*object);
    std::vector<uint8_t> bytes = WriteFuzzObject(*object);
    DeleteFuzzObject(object);
    return bytes;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    const std::vector<uint8_t> seeds[] = {
        SeedOf<RenderSettings>([](RenderSettings& s) { s.SetAmbientSkyColor(ColorRGBAf(0.3f, 0.2f, 0.1f, 1)); }),
        // Non-finite stored strengths and colours.
        SeedOf<RenderSettings>(
            [](RenderSettings& s)
            {
                s.SetHaloStrength(NAN);
                s.SetFlareStrength(INFINITY);
                s.SetFlareFadeSpeed(-INFINITY);
                s.SetAmbientSkyColor(ColorRGBAf(NAN, INFINITY, 0, 1));
            }),
        SeedOf<LightmapSettings>([](LightmapSettings& s) { s.SetLightmaps(std::vector<LightmapData>(4)); }),
        SeedOf<ReflectionProbe>(
            [](ReflectionProbe& p)
            {
                p.SetMode(ReflectionProbe::kModeRealtime);
                p.SetBoxProjection(true);
                p.SetResolution(64);
            }),
        SeedOf<LightmapSettings>([](LightmapSettings& s) { s.SetStoredLightmapsMode(2); }),
        SeedOf<LightmapSettings>(
            [](LightmapSettings& s)
            {
                // Two renderers in one system, a terrain of 2 x 1 chunk systems.
                std::vector<GIRendererInformation> renderers(3);
                renderers[0].renderer = PPtr<Object>(2);
                renderers[1].renderer = PPtr<Object>(4);
                renderers[2].renderer = PPtr<Object>(6);
                renderers[2].systemId = 1;
                std::vector<GISystemInformation> systems(3);
                systems[0].rendererSize = 2;
                systems[1].rendererIndex = 2;
                systems[1].rendererSize = 1;
                systems[1].inputSystemHash.bytes[0] = 1;
                systems[2].rendererIndex = 3;
                systems[2].inputSystemHash.bytes[0] = 2;
                std::vector<GITerrainChunksInformation> terrains = {{1, 2, 1}};
                s.GetWritableGISceneMapping().Assign(renderers, systems, std::vector<GISystemAtlasInformation>(1),
                                                     terrains);
            }),
    };
    int index = 0;
    for (const std::vector<uint8_t>& bytes : seeds)
    {
        const std::string name = "lightingsettings" + std::to_string(index++);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    ReadFuzzObjectEveryWay<RenderSettings>(bytes, CheckRenderSettings);
    FuzzSafeReadObject<RenderSettings>(bytes, FuzzTreeOf<RenderSettings>(), TransferOption::SwapBytes,
                                       CheckRenderSettings);
    ReadFuzzObjectEveryWay<ReflectionProbe>(bytes, CheckReflectionProbe);
    FuzzSafeReadObject<ReflectionProbe>(bytes, FuzzTreeOf<ReflectionProbe>(), TransferOption::SwapBytes,
                                        CheckReflectionProbe);
    ReadFuzzObjectEveryWay<LightmapSettings>(bytes, CheckLightmapSettings);
    FuzzSafeReadObject<LightmapSettings>(bytes, FuzzTreeOf<LightmapSettings>(), TransferOption::SwapBytes,
                                         CheckLightmapSettings);
    return 0;
}
