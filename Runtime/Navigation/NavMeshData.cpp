/*
 * Stores and loads a baked navigation asset: settings, tile blobs, height data and off-mesh links
 * go field by field through the transfer functions. One Transfer body per type serves both reading
 * and writing, so the order and names of the fields are the stored format. After a byte-swapped
 * read the tile blobs are turned to native order, and a read that ended in an error empties the
 * asset. Destruction first takes the asset out of the nav-mesh manager, which points into its
 * arrays.
 */
#include "Runtime/Navigation/NavMeshData.h"

#include <type_traits>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavTileFormat.h"
#include "Runtime/Serialize/TransferOptions.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
// Vector fields of the asset are stored with the engine's vector flag.
constexpr uint32_t kVectorMetaFlag = 0x200000;

// A stored point of a point array.
struct StoredPoint
{
    float x = 0.0f, y = 0.0f, z = 0.0f;

    static const char* GetTypeString() { return "Vector3f"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Only the type description carries the flag, so the branch is compiled out of the
        // transfers that move values.
        if constexpr (std::is_same_v<TransferFunction, TypeTreeTransfer>)
            transfer.AddMetaFlag(kVectorMetaFlag);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }
};

// The field wraps the caller's vector, so one call both writes the value out and reads it back in
// place.
template <class TransferFunction>
void TransferVector(TransferFunction& transfer, Vector3f& value, const char* name)
{
    Vector3fField field{value};
    transfer.Transfer(field, name, kVectorMetaFlag);
}

// The point array goes through stored records: the in-memory vector type
// has no stored form of its own.
template <class TransferFunction>
void TransferPoints(TransferFunction& transfer, dynamic_array<Vector3f>& points, const char* name)
{
    std::vector<StoredPoint> stored;
    // Only a write has to fill the records first; a read starts from an empty list, and a type
    // description needs no values.
    if constexpr (std::is_same_v<TransferFunction, StreamWriteTransfer>)
    {
        stored.resize(points.size());
        for (size_t i = 0; i < points.size(); ++i)
            stored[i] = StoredPoint{points[i].x, points[i].y, points[i].z};
    }
    transfer.Transfer(stored, name);
    if constexpr (std::is_same_v<TransferFunction, StreamReadTransfer> ||
                  std::is_same_v<TransferFunction, SwappedReadTransfer> ||
                  std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        // When the stream had no such property the points keep what they held, instead of being
        // replaced by an empty list.
        if (transfer.DidReadLastProperty())
        {
            points.resize_uninitialized(stored.size());
            for (size_t i = 0; i < stored.size(); ++i)
                points[i] = Vector3f(stored[i].x, stored[i].y, stored[i].z);
        }
    }
}

// The bounds record of a height mesh.
struct StoredBounds
{
    // A reference, so that reading the record fills the height mesh's own bounds with no copy
    // back.
    AABB& bounds;
    static const char* GetTypeString() { return "AABB"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferVector(transfer, bounds.m_Center, "m_Center");
        TransferVector(transfer, bounds.m_Extent, "m_Extent");
    }
};

// A swapped read is known from the transfer's type, but the safe read handles both byte orders and
// has to be asked at run time.
template <class TransferFunction>
constexpr bool IsSwappedKind(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, SwappedReadTransfer>)
        return true;
    else if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        return (transfer.GetOptions() & TransferOption::SwapBytes) != 0;
    else
        return false;
}
}  // namespace

template <class TransferFunction>
void NavMeshParams::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(tileSize, "tileSize");
    transfer.Transfer(walkableHeight, "walkableHeight");
    transfer.Transfer(walkableRadius, "walkableRadius");
    transfer.Transfer(walkableClimb, "walkableClimb");
    transfer.Transfer(cellSize, "cellSize");
}

template <class TransferFunction>
void HeightMeshBVNode::Transfer(TransferFunction& transfer)
{
    TransferVector(transfer, min, "min");
    TransferVector(transfer, max, "max");
    transfer.Transfer(i, "i");
    transfer.Transfer(n, "n");
}

template <class TransferFunction>
void HeightMeshData::Transfer(TransferFunction& transfer)
{
    TransferPoints(transfer, vertices, "m_Vertices");
    transfer.Transfer(indices, "m_Indices");
    StoredBounds storedBounds{bounds};
    transfer.Transfer(storedBounds, "m_Bounds");
    transfer.Transfer(nodes, "m_Nodes");
}

template <class TransferFunction>
void HeightmapData::Transfer(TransferFunction& transfer)
{
    TransferVector(transfer, position, "position");
    // The terrain is kept in memory as a bare instance ID. It passes through a PPtr so that the
    // stream holds an object reference, and the ID is taken back afterwards, which on a write
    // changes nothing.
    PPtr<Object> terrain;
    terrain.SetInstanceID(terrainData);
    transfer.Transfer(terrain, "terrainData");
    terrainData = terrain.GetInstanceID();
}

template <class TransferFunction>
void NavMeshTileData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_MeshData, "m_MeshData");
    // A blob may have any length, so the stream is padded before the next field: 13 bytes of tile
    // data are followed by 3 of padding.
    transfer.Align();
}

// The fields add up to 12 + 12 + 4 + 2 + 1 + 1 = 32 bytes, a multiple of 4, so no Align is needed
// between the links of an array.
template <class TransferFunction>
void AutoOffMeshLinkData::Transfer(TransferFunction& transfer)
{
    TransferVector(transfer, m_Start, "m_Start");
    TransferVector(transfer, m_End, "m_End");
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_LinkType, "m_LinkType");
    transfer.Transfer(m_Area, "m_Area");
    transfer.Transfer(m_LinkDirection, "m_LinkDirection");
}

// Works in place and carries on after a failed tile, so one bad blob does not keep the others from
// being turned. The header goes first, then the body.
void SwapNavMeshTilesToNative(std::vector<NavMeshTileData>& tiles)
{
    for (NavMeshTileData& tile : tiles)
    {
        dynamic_array<uint8_t>& data = tile.m_MeshData;
        if (data.empty())
            continue;
        // A blob shorter than a header has nothing either step could turn;
        // like every tile that fails here it is refused when it is loaded.
        const bool whole = data.size() >= sizeof(NavTileHeader) && data.size() <= (size_t)INT32_MAX;
        // The size test comes first in both conditions, so a short blob is never handed to the
        // swap functions; it reports both errors.
        if (!whole || !SwapNavTileHeader(&data[0]))
            ErrorString("!SwapNavTileHeader (&data[0])");
        if (!whole || !SwapNavTileData(&data[0], (int)data.size()))
            ErrorString("!SwapNavTileData (&data[0], data.size ())");
    }
}

// The settings start at zero, the same state ClearToEmpty returns to.
NavMeshData::NavMeshData(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_NavMeshParams{0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, m_Heightmaps(kMemAI)
{
}

NavMeshData::~NavMeshData() {}

void NavMeshData::CleanupBeforeDestroy()
{
    // The manager points into the arrays: every surface of this asset
    // leaves before they are freed.
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UnloadData(this);
    Super::CleanupBeforeDestroy();
}

template <class TransferFunction>
void NavMeshData::Transfer(TransferFunction& transfer)
{
    // The named-object part: the name, padded to 4.
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
    // The swap below needs the tile bytes already read, so it has to follow this line.
    transfer.Transfer(m_NavMeshTiles, "m_NavMeshTiles");
    // The serializer treats tile bytes as opaque: their words are turned here.
    if (IsSwappedKind(transfer))
        SwapNavMeshTilesToNative(m_NavMeshTiles);
    transfer.Transfer(m_NavMeshParams, "m_NavMeshParams");
    transfer.Transfer(m_Heightmaps, "m_Heightmaps");
    transfer.Transfer(m_HeightMeshes, "m_HeightMeshes");
    transfer.Transfer(m_OffMeshLinks, "m_OffMeshLinks");
    if constexpr (std::is_same_v<TransferFunction, StreamReadTransfer> ||
                  std::is_same_v<TransferFunction, SwappedReadTransfer> ||
                  std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        // A stream that ended early leaves half-read settings: nothing of
        // it is loaded.
        if (transfer.GetCachedReader().HasError())
            ClearToEmpty();
    }
}

// Leaves the asset as if it had no bake. The name stays, and with no tiles left
// NavMeshManager::CreateNavMesh returns before building anything from the zeroed settings.
void NavMeshData::ClearToEmpty()
{
    ErrorStringObject("The navigation mesh's stored data is damaged; it is left empty.", GetInstanceID());
    m_NavMeshTiles.clear();
    m_NavMeshParams = NavMeshParams{0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    m_Heightmaps.clear();
    m_HeightMeshes.clear();
    m_OffMeshLinks.clear();
}

// The Transfer templates are defined in this source file, so the versions for the individual
// transfer types have to be instantiated here.
VANTU_INSTANTIATE_TRANSFER(NavMeshData)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(NavMeshData)

VANTU_IMPLEMENT_OBJECT_CLASS(NavMeshData, "NavMeshData")
