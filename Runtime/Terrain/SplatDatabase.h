#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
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

// The splat layers of a terrain asset and their alpha maps, as stored.
class SplatDatabase
{
public:
    explicit SplatDatabase(TerrainData* owner) : m_Owner(owner) {}

    static const char* GetTypeString() { return "SplatDatabase"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    TerrainData* GetOwner() const { return m_Owner; }
    void CopyStoredFields(const SplatDatabase& other);
    void SwapStoredFields(SplatDatabase& other);

    std::vector<SplatPrototype> m_Splats;
    std::vector<PPtr<Texture2D>> m_AlphaTextures;
    int32_t m_AlphamapResolution = 512;
    int32_t m_BaseMapResolution = 512;
    int32_t m_ColorSpace = -1;
    bool m_MaterialRequiresMetallic = true;
    bool m_MaterialRequiresSmoothness = true;

private:
    TerrainData* m_Owner;
};
