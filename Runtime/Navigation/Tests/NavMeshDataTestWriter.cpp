/*
 * Builds a small nav-mesh asset and turns it into stored bytes in two ways. The native bytes come
 * from the asset's own stream write, while the big-endian bytes are put together by hand, field by
 * field. The second path therefore repeats the stored field order, and a change to what
 * NavMeshData transfers has to be made here as well. Tests feed both results to the different
 * readers and compare what comes back.
 */
#include "Runtime/Navigation/Tests/NavMeshDataTestWriter.h"

#include <cstring>

#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavTileFormat.h"
#include "Runtime/Navigation/Tests/NavTileTestWriter.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

NavMeshParams NavTestBakeSettings()
{
    return NavMeshParams{8.0f, 2.0f, 0.5f, 0.5f, 0.3f};
}

// Replaces the bake settings and the tiles. With extras the height meshes and links are replaced
// too; without them, whatever the asset already held there stays. The name and the heightmaps are
// not touched in either case.
void FillNavMeshDataGrid(NavMeshData& data, int side, int cells, bool extras)
{
    const NavMeshParams settings = NavTestBakeSettings();
    data.SetNavMeshParams(settings);
    std::vector<NavMeshTileData>& tiles = data.GetNavMeshTiles();
    tiles.clear();
    for (const std::vector<unsigned char>& blob : WriteNavTileSquare(side, settings.tileSize, cells))
    {
        tiles.emplace_back();
        tiles.back().m_MeshData.assign(blob.data(), blob.data() + blob.size());
    }
    if (!extras)
        return;
    HeightMeshData mesh;
    mesh.vertices.push_back(Vector3f(0.0f, 0.5f, 0.0f));
    mesh.vertices.push_back(Vector3f(8.0f, 0.5f, 0.0f));
    mesh.vertices.push_back(Vector3f(0.0f, 0.5f, 8.0f));
    mesh.indices.push_back(0);
    mesh.indices.push_back(1);
    mesh.indices.push_back(2);
    // The node and the bounds describe the same flat box, once as min and max and once as centre
    // and half size: 4 - 4 = 0 to 4 + 4 = 8 in x and z, the area of tile (0, 0).
    mesh.nodes.push_back(HeightMeshBVNode{Vector3f(0.0f, 0.5f, 0.0f), Vector3f(8.0f, 0.5f, 8.0f), 0, 1});
    mesh.bounds.m_Center = Vector3f(4.0f, 0.5f, 4.0f);
    mesh.bounds.m_Extent = Vector3f(4.0f, 0.0f, 4.0f);
    data.GetHeightMeshes().assign(1, mesh);
    AutoOffMeshLinkData link;
    link.m_Start = Vector3f(1.0f, 0.0f, 1.0f);
    link.m_End = Vector3f(6.0f, 0.0f, 6.0f);
    link.m_Radius = 0.5f;
    link.m_LinkType = 1;
    link.m_Area = 2;
    link.m_LinkDirection = 1;
    data.GetOffMeshLinks().assign(1, link);
}

std::vector<uint8_t> WriteNavMeshDataBytes(NavMeshData& data)
{
    return SerializeWriteWith(0, [&](StreamWriteTransfer& transfer) { data.VirtualTransferStreamWrite(transfer); });
}

namespace
{
// Collects values with their bytes reversed, which yields big-endian output on a little-endian
// host: the uint32_t 3 is held as 3, 0, 0, 0 and stored as 0, 0, 0, 3. Value adds no padding; only
// Raw does.
class BigEndianBytes
{
public:
    template <class T>
    void Value(T value)
    {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        for (size_t i = sizeof(T); i > 0; --i)
            m_Bytes.push_back(bytes[i - 1]);
    }
    // Keeps the byte order and then pads with zeros to a multiple of four, counted from the start
    // of the buffer. Five bytes after an aligned start get three zeros. The size written before
    // the block is the unpadded one.
    void Raw(const unsigned char* bytes, size_t size)
    {
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + size);
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
    }
    void Point(const Vector3f& p)
    {
        Value(p.x);
        Value(p.y);
        Value(p.z);
    }
    std::vector<uint8_t> m_Bytes;
};
}  // namespace

// The order of the blocks below is the format: name, tiles, settings, heightmaps, height meshes,
// links, with a count before each list.
std::vector<uint8_t> WriteNavMeshDataBigEndian(const NavMeshData& data)
{
    BigEndianBytes out;
    const char* name = data.GetName();
    out.Value(uint32_t(std::strlen(name)));
    out.Raw(reinterpret_cast<const unsigned char*>(name), std::strlen(name));
    out.Value(uint32_t(data.GetNavMeshTiles().size()));
    for (const NavMeshTileData& tile : data.GetNavMeshTiles())
    {
        std::vector<unsigned char> bytes(tile.m_MeshData.begin(), tile.m_MeshData.end());
        // A native tile is written in the other order; anything else as it is.
        if (bytes.size() >= sizeof(NavTileHeader))
        {
            // Works on a copy, so a tile that fails either step is written unchanged rather than
            // half turned. The body goes first, while the header is still in native order; the
            // swapped reader goes the other way round, header first.
            std::vector<unsigned char> swapped = bytes;
            if (SwapNavTileData(swapped.data(), int(swapped.size())) && SwapNavTileHeader(swapped.data()))
                bytes = swapped;
        }
        out.Value(uint32_t(bytes.size()));
        out.Raw(bytes.data(), bytes.size());
    }
    const NavMeshParams& params = data.GetNavMeshParams();
    out.Value(params.tileSize);
    out.Value(params.walkableHeight);
    out.Value(params.walkableRadius);
    out.Value(params.walkableClimb);
    out.Value(params.cellSize);
    out.Value(uint32_t(data.GetHeightmaps().size()));
    for (const HeightmapData& heightmap : data.GetHeightmaps())
    {
        out.Point(heightmap.position);
        // The reference is written as null, 4 + 8 zero bytes, whatever ID the heightmap holds. The
        // result matches the native bytes only for heightmaps without a terrain.
        out.Value(int32_t(0));
        out.Value(int64_t(0));
    }
    out.Value(uint32_t(data.GetHeightMeshes().size()));
    for (const HeightMeshData& mesh : data.GetHeightMeshes())
    {
        out.Value(uint32_t(mesh.vertices.size()));
        for (const Vector3f& v : mesh.vertices)
            out.Point(v);
        out.Value(uint32_t(mesh.indices.size()));
        for (int32_t index : mesh.indices)
            out.Value(index);
        // The bounds are stored between the indices and the nodes.
        out.Point(mesh.bounds.m_Center);
        out.Point(mesh.bounds.m_Extent);
        out.Value(uint32_t(mesh.nodes.size()));
        for (const HeightMeshBVNode& node : mesh.nodes)
        {
            out.Point(node.min);
            out.Point(node.max);
            out.Value(node.i);
            out.Value(node.n);
        }
    }
    out.Value(uint32_t(data.GetOffMeshLinks().size()));
    for (const AutoOffMeshLinkData& link : data.GetOffMeshLinks())
    {
        out.Point(link.m_Start);
        out.Point(link.m_End);
        out.Value(link.m_Radius);
        out.Value(link.m_LinkType);
        out.Value(link.m_Area);
        out.Value(link.m_LinkDirection);
    }
    return out.m_Bytes;
}
