#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/HeightMeshData.h"
#include "Runtime/Navigation/NavMeshParams.h"

// One baked tile: exactly one tile blob in native byte order, or nothing.
struct NavMeshTileData
{
    dynamic_array<uint8_t> m_MeshData;

    static const char* GetTypeString() { return "NavMeshTileData"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// An off-mesh link the bake placed; 32 bytes when stored.
struct AutoOffMeshLinkData
{
    Vector3f m_Start;
    Vector3f m_End;
    float m_Radius;
    uint16_t m_LinkType;
    uint8_t m_Area;  // 0-31
    uint8_t m_LinkDirection;

    static const char* GetTypeString() { return "AutoOffMeshLinkData"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The baked navigation of a scene. Loading the asset does nothing to
// navigation: the scene's settings hand it to the nav-mesh manager, which
// then points into the tile bytes and the height arrays without copying
// them, so these arrays never change while the asset is loaded.
class NavMeshData : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(NavMeshData, NamedObject, NavMeshData)

public:
    NavMeshData(MemLabelIdentifier label, ObjectCreationMode mode);
    ~NavMeshData() override;

    void CleanupBeforeDestroy() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    const NavMeshParams& GetNavMeshParams() const { return m_NavMeshParams; }
    void SetNavMeshParams(const NavMeshParams& params) { m_NavMeshParams = params; }
    std::vector<NavMeshTileData>& GetNavMeshTiles() { return m_NavMeshTiles; }
    const std::vector<NavMeshTileData>& GetNavMeshTiles() const { return m_NavMeshTiles; }
    dynamic_array<HeightmapData>& GetHeightmaps() { return m_Heightmaps; }
    const dynamic_array<HeightmapData>& GetHeightmaps() const { return m_Heightmaps; }
    std::vector<HeightMeshData>& GetHeightMeshes() { return m_HeightMeshes; }
    const std::vector<HeightMeshData>& GetHeightMeshes() const { return m_HeightMeshes; }
    std::vector<AutoOffMeshLinkData>& GetOffMeshLinks() { return m_OffMeshLinks; }
    const std::vector<AutoOffMeshLinkData>& GetOffMeshLinks() const { return m_OffMeshLinks; }

private:
    void ClearToEmpty();

    NavMeshParams m_NavMeshParams;
    std::vector<NavMeshTileData> m_NavMeshTiles;
    dynamic_array<HeightmapData> m_Heightmaps;
    std::vector<HeightMeshData> m_HeightMeshes;
    std::vector<AutoOffMeshLinkData> m_OffMeshLinks;
};

// Turns the tile bytes of a byte-swapped read into native order, tile by
// tile, reporting each tile that cannot be converted; empty tiles are left.
void SwapNavMeshTilesToNative(std::vector<NavMeshTileData>& tiles);
