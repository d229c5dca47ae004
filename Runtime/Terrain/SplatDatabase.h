#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

class TerrainData;
class Texture2D;

// One splat layer: its texture, normal map and tiling.
struct SplatPrototype
{
    PPtr<Texture2D> texture;
    PPtr<Texture2D> normalMap;
    Vector2f tileSize{15.0f, 15.0f};
    Vector2f tileOffset{0.0f, 0.0f};
    Vector4f specularMetallic{0.0f, 0.0f, 0.0f, 0.0f};
    float smoothness = 0.0f;

    static const char* GetTypeString() { return "SplatPrototype"; }
    static constexpr uint64_t kMinStoredBytes = 60;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The splat layers of a terrain asset, their alphamaps (layer L weighted by
// channel L % 4 of alphamap L / 4) and the two base maps computed from them
// for distant patches: the blended colour (smoothness in alpha) and the
// blended metallic value or specular colour. Base maps are made without an
// instance id when computed on the loading thread and registered and
// uploaded on the main thread; only registered ones are handed out.
class SplatDatabase
{
public:
    explicit SplatDatabase(TerrainData* owner) : m_Owner(owner) {}
    ~SplatDatabase();
    SplatDatabase(const SplatDatabase&) = delete;
    SplatDatabase& operator=(const SplatDatabase&) = delete;

    // Computes both base maps; with onlyIfLoaded (the loading thread) only
    // when every texture is already in memory, looking objects up without
    // loading and leaving ids, registration and upload to the main thread.
    void RecalculateBasemap(bool onlyIfLoaded);
    void UpdateBaseMapIfDirty();
    // Recomputed first when the active colour space changed since.
    Texture2D* GetBasemap();
    Texture2D* GetMetallicBasemap() const;
    Texture2D* GetAlphaTexture(int index) const;
    // Every layer's weight at every alphamap pixel: out[p * layers + L].
    void GetAlphamaps(dynamic_array<uint8_t>& out, bool onlyIfLoaded);
    void SetMaterialRequiresMetallic(bool required);
    void SetMaterialRequiresSmoothness(bool required);
    bool AreAllTexturesLoaded() const;
    void CreateMissingAlphamaps();
    Texture2D* CreateAlphamapTexture(const ColorRGBAf& color);
    void RegisterAndUploadBasemaps();
    void OnAfterLoadThreaded();
    void OnAfterLoad();
    void DestroyBasemaps();

    bool IsBasemapDirty() const { return m_BasemapDirty; }
    // The base maps whether registered or not (for the asset's own checks).
    Texture2D* GetColorBasemapObject() const { return m_ColorBasemap; }
    Texture2D* GetMetallicBasemapObject() const { return m_MetallicBasemap; }

    static const char* GetTypeString() { return "SplatDatabase"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    TerrainData* GetOwner() const { return m_Owner; }
    void CopyStoredFields(const SplatDatabase& other);
    void SwapStoredFields(SplatDatabase& other);

    // The splat materials draw four layers a pass in at most eight passes; a
    // stored list longer than that could never be drawn, and would make an
    // alphamap for every four layers.
    static constexpr size_t kMaxLayers = 32;

    std::vector<SplatPrototype> m_Splats;
    std::vector<PPtr<Texture2D>> m_AlphaTextures;
    int32_t m_AlphamapResolution = 512;
    int32_t m_BaseMapResolution = 512;
    int32_t m_ColorSpace = -1;
    bool m_MaterialRequiresMetallic = true;
    bool m_MaterialRequiresSmoothness = true;

private:
    int GetOwnerID() const;
    bool PrepareBasemap(Texture2D*& texture, int size, bool onlyIfLoaded);

    TerrainData* m_Owner;
    Texture2D* m_ColorBasemap = nullptr;
    Texture2D* m_MetallicBasemap = nullptr;
    bool m_BasemapDirty = true;
};
