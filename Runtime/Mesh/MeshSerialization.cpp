// The stored form of a Mesh in every transfer kind. Readers fill a MeshImage
// first and hand it to the mesh only when all of it agrees with itself, so a
// damaged or hostile mesh is refused with the mesh left as it was.

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mesh/BlendShapes.h"
#include "Runtime/Mesh/IndexScan.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/MeshCompression.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TransferOptions.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Startup/IPhysics.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// Declared by the safe reader and the type tree. The safe reader compares stored versions with it
// in mind: at 5 and below the vertices are separate arrays. The byte kinds declare no version and
// rely on the field order alone.
const int kMeshVersion = 8;
const int kSubMeshVersion = 2;
// Type-tree flag of records written as one flow-style line.
const uint32_t kFlowMappingStyle = 0x200000;

// These three switches drive "if constexpr" in the templates below. The branch not taken is
// discarded for that transfer kind, so calls such as IsVersion or AddMetaFlag need to exist only
// on the kinds that reach them.
template <class TransferFunction>
constexpr bool kIsSafeRead = std::is_same_v<TransferFunction, SafeReadTransfer>;
template <class TransferFunction>
constexpr bool kIsTypeTree = std::is_same_v<TransferFunction, TypeTreeTransfer>;
template <class TransferFunction>
constexpr bool kIsWriting = std::is_same_v<TransferFunction, StreamWriteTransfer>;

template <class TransferFunction>
void MarkFlow(TransferFunction& transfer)
{
    // Only type-tree nodes carry the flag; for the other kinds this call compiles to nothing.
    if constexpr (kIsTypeTree<TransferFunction>)
        transfer.AddMetaFlag(kFlowMappingStyle);
}

// A Vector3f inside a record: flow style, components by name.
struct StoredVector3
{
    // A reference, so a read lands directly in the caller's vector. The wrapper must not outlive
    // that vector; TransferVector3 keeps it for a single call.
    Vector3f& value;
    static const char* GetTypeString() { return "Vector3f"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        MarkFlow(transfer);
        transfer.Transfer(value.x, "x");
        transfer.Transfer(value.y, "y");
        transfer.Transfer(value.z, "z");
    }
};

template <class TransferFunction>
void TransferVector3(TransferFunction& transfer, Vector3f& value, const char* name, uint32_t metaFlags = 0)
{
    StoredVector3 stored{value};
    transfer.Transfer(stored, name, metaFlags);
}

// Wraps a box by reference in the same way and nests two vector records, six floats or 24 bytes in
// all.
struct StoredAABB
{
    AABB& value;
    static const char* GetTypeString() { return "AABB"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        MarkFlow(transfer);
        TransferVector3(transfer, value.m_Center, "m_Center");
        TransferVector3(transfer, value.m_Extent, "m_Extent");
    }
};

template <class TransferFunction>
void TransferAABB(TransferFunction& transfer, AABB& value, const char* name, uint32_t metaFlags = 0)
{
    StoredAABB stored{value};
    transfer.Transfer(stored, name, metaFlags);
}

// firstByte is a byte offset into the index data while indexCount counts 2-byte indices. With
// firstByte 12 and indexCount 6 the sub-mesh covers bytes 12 to 23, which are indices 6 to 11.
struct StoredSubMesh
{
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    int32_t topology = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    AABB localAABB = {Vector3f(0, 0, 0), Vector3f(0, 0, 0)};

    static const char* GetTypeString() { return "SubMesh"; }
    // Five 4-byte fields and the six floats of the box: 20 + 24 = 44.
    static constexpr uint64_t kMinStoredBytes = 44;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Must come before the version test below, which asks how the stored record compares with
        // the current layout.
        transfer.SetVersion(kSubMeshVersion);
        transfer.Transfer(firstByte, "firstByte");
        transfer.Transfer(indexCount, "indexCount");
        transfer.Transfer(topology, "topology");
        transfer.Transfer(firstVertex, "firstVertex");
        transfer.Transfer(vertexCount, "vertexCount");
        TransferAABB(transfer, localAABB, "localAABB");
        if constexpr (kIsSafeRead<TransferFunction>)
        {
            // The first version kept a strip flag where topology is now.
            if (transfer.IsVersion(1))
            {
                // Any nonzero flag selects strips and zero selects triangles. The assignment comes
                // after the topology field was tried above, so for version 1 the flag has the last
                // word.
                uint32_t isTriStrip = 0;
                transfer.Transfer(isTriStrip, "isTriStrip");
                topology = isTriStrip != 0 ? kPrimitiveTriangleStrip : kPrimitiveTriangles;
            }
        }
    }
};

// Column-major in memory, stored row by row as e00 .. e33.
struct StoredMatrix
{
    float m[16] = {};
    static const char* GetTypeString() { return "Matrix4x4f"; }
    static constexpr uint64_t kMinStoredBytes = 64;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                               "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
        for (int row = 0; row < 4; ++row)
        {
            // The memory index and the name index run in opposite orders. For row 1, column 2 the
            // name is kNames[6], "e12", and the value is m[9]. Swapping the loops would change the
            // order in which the byte kinds store the matrix.
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(m[column * 4 + row], kNames[row * 4 + column]);
        }
    }
};

// Inherits the fields and adds only the transfer, so an array of these has the same memory layout
// as the mesh's own skin.
struct StoredBoneInfluence : BoneInfluence
{
    static const char* GetTypeString() { return "BoneInfluence"; }
    static constexpr uint64_t kMinStoredBytes = 32;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Each array element is a named field of its own, with the index as part of the name. All
        // four weights come before the first bone index.
        static const char* const kWeights[4] = {"weight[0]", "weight[1]", "weight[2]", "weight[3]"};
        static const char* const kIndices[4] = {"boneIndex[0]", "boneIndex[1]", "boneIndex[2]", "boneIndex[3]"};
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(weight[i], kWeights[i]);
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(boneIndex[i], kIndices[i]);
    }
};
// TransferSkin reads and writes whole arrays as raw blocks, and CopyFrom and ApplyTo move them
// with memcpy. A data member added to the stored form would shift every record after the first, so
// this stops the build instead.
static_assert(sizeof(StoredBoneInfluence) == sizeof(BoneInfluence), "the skin is copied between both forms whole");

// Deriving from the runtime record lets CopyFrom, Validate and ApplyTo assign whole vertices
// between the two forms without naming their fields.
struct StoredBlendShapeVertex : BlendShapeVertex
{
    StoredBlendShapeVertex() : BlendShapeVertex{Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0} {}
    static const char* GetTypeString() { return "BlendShapeVertex"; }
    // Three vectors of 12 bytes and a 4-byte index: 36 + 4 = 40.
    static constexpr uint64_t kMinStoredBytes = 40;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferVector3(transfer, vertex, "vertex");
        TransferVector3(transfer, normal, "normal");
        TransferVector3(transfer, tangent, "tangent");
        transfer.Transfer(index, "index");
    }
};

struct StoredMeshBlendShape
{
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasTangents = false;
    static const char* GetTypeString() { return "MeshBlendShape"; }
    // Two 4-byte counts and two one-byte flags make 10 bytes, which the closing alignment pads to
    // 12.
    static constexpr uint64_t kMinStoredBytes = 12;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(firstVertex, "firstVertex");
        transfer.Transfer(vertexCount, "vertexCount");
        transfer.Transfer(hasNormals, "hasNormals");
        transfer.Transfer(hasTangents, "hasTangents");
        // Without this padding the next record in the array would start at an unaligned offset,
        // and the byte kinds would read its fields from the wrong place.
        transfer.Align();
    }
};

struct StoredBlendShapeChannel
{
    std::string name;
    uint32_t nameHash = 0;
    int32_t frameIndex = 0;
    int32_t frameCount = 0;
    static const char* GetTypeString() { return "MeshBlendShapeChannel"; }
    // The three integers take 12 bytes, which leaves 4 for a name that is empty.
    static constexpr uint64_t kMinStoredBytes = 16;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        // A name can have any length, so the stream is realigned before the 4-byte fields that
        // follow it.
        transfer.Align();
        transfer.Transfer(nameHash, "nameHash");
        transfer.Transfer(frameIndex, "frameIndex");
        transfer.Transfer(frameCount, "frameCount");
    }
};

struct StoredBlendShapeData
{
    dynamic_array<StoredBlendShapeVertex> vertices{kMemTempAlloc};
    dynamic_array<StoredMeshBlendShape> shapes{kMemTempAlloc};
    // Each channel holds a std::string, whose constructor must run. The other records here are
    // sized with resize_uninitialized and then overwritten, which a string could not stand.
    std::vector<StoredBlendShapeChannel> channels;
    dynamic_array<float> fullWeights{kMemTempAlloc};
    static const char* GetTypeString() { return "BlendShapeData"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(vertices, "vertices");
        transfer.Transfer(shapes, "shapes");
        transfer.Transfer(channels, "channels");
        transfer.Transfer(fullWeights, "fullWeights");
    }
};

// Arrays read by name: the target takes the stored length, and a vertex
// layout from before m_VertexData (Mesh version 5 and earlier).
struct StoredColor
{
    uint32_t rgba = 0;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        if constexpr (kIsSafeRead<TransferFunction>)
        {
            // Read without the byte swap: the four colour bytes keep their stored order.
            TypeConverter converter;
            // Zero means the field was not found: the colour stays 0, and no EndTransfer is due
            // because nothing was opened. A positive result reads the four bytes at the stored
            // position. Any other result closes the field and leaves the colour at 0.
            int found = transfer.BeginTransfer("rgba", "unsigned int", &converter, false);
            if (found == 0)
                return;
            if (found > 0)
                transfer.GetCachedReader().ReadAt(&rgba, 4, transfer.GetStoredPosition());
            transfer.EndTransfer();
        }
        else
            transfer.Transfer(rgba, "rgba");
    }
};

// Adds names and a transfer to a math vector but no data, so arrays of it are tightly packed at 8,
// 12 or 16 bytes per element. TransferLegacyVertices passes those sizes to FillLegacyChannel.
template <class Vector>
struct StoredLegacyVector : Vector
{
    StoredLegacyVector() : Vector() {}
    static const char* GetTypeString()
    {
        if constexpr (std::is_same_v<Vector, Vector2f>)
            return "Vector2f";
        else if constexpr (std::is_same_v<Vector, Vector3f>)
            return "Vector3f";
        else
            return "Vector4f";
    }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(this->x, "x");
        transfer.Transfer(this->y, "y");
        // The test asks whether the base vector has this member, so one template serves all three
        // sizes: Vector2f stops after y, and Vector3f stops after z.
        if constexpr (requires { this->z; })
            transfer.Transfer(this->z, "z");
        if constexpr (requires { this->w; })
            transfer.Transfer(this->w, "w");
    }
};

// Copies count elements of dimension floats (or four colour bytes) into
// one channel, when the channel has a form that can take them.
void FillLegacyChannel(VertexData& data, int channel, int format, int minDimension, const void* source,
                       size_t elementSize, size_t count)
{
    // A channel that is absent, has another format or has too few components is skipped without an
    // error. Nothing is converted here, because the loop below copies raw bytes.
    const ChannelInfo& info = data.GetChannel(channel);
    uint8_t* out = data.GetChannelDataPtr(channel);
    if (out == nullptr || info.format != format || info.dimension < minDimension)
        return;
    // A four-component float source copies 16 bytes per vertex, so the channel has to hold exactly
    // four floats.
    if (minDimension == 4 && format == kChannelFormatFloat && info.dimension != 4)
        return;
    const size_t stride = data.GetChannelStride(channel);
    // The source may be longer than the vertex count, which comes from the positions. With 30
    // normals for 24 vertices the last 6 are dropped; with 20 normals, vertices 20 to 23 keep the
    // zeros written earlier.
    count = std::min<size_t>(count, data.GetVertexCount());
    const uint8_t* in = static_cast<const uint8_t*>(source);
    // The two steps differ because the source is packed while the channel may be interleaved with
    // others. For a 12-byte normal in a 32-byte vertex, vertex 2 copies from byte 24 of the source
    // to byte 64 past the channel's start.
    for (size_t v = 0; v < count; ++v)
        std::memcpy(out + v * stride, in + v * elementSize, elementSize);
}
}  // namespace

// Everything a Mesh stores, in its stored form.
struct MeshImage
{
    dynamic_array<StoredSubMesh> subMeshes{kMemTempAlloc};
    StoredBlendShapeData shapes;
    dynamic_array<StoredMatrix> bindPoses{kMemTempAlloc};
    // This array and the index bytes are handed to the mesh by swap in ApplyTo, so their storage
    // changes owner without a copy.
    dynamic_array<uint32_t> boneNameHashes{kMemVertexData};
    uint32_t rootBoneNameHash = 0;
    uint8_t meshCompression = 0;
    bool isReadable = true;
    bool keepVertices = false;
    bool keepIndices = false;
    dynamic_array<uint8_t> indexBytes{kMemVertexData};
    dynamic_array<StoredBoneInfluence> skin{kMemVertexData};
    // Filled in one of three ways: from m_VertexData, from the separate arrays of old data, or by
    // borrowing the mesh's own vertices during a plain write.
    VertexData vertexData;
    CompressedMesh compressed;
    AABB localAABB = {Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    int32_t meshUsageFlags = 0;
    // Only reading fills these two. CopyFrom leaves them empty, so a written mesh stores empty
    // collision arrays.
    dynamic_array<uint8_t> bakedConvex{kMemTempAlloc};
    dynamic_array<uint8_t> bakedTriangle{kMemTempAlloc};

    // What a safe read found; the byte kinds find everything.
    bool hasSubMeshes = true, hasShapes = true, hasBindPoses = true, hasBoneNameHashes = true,
         hasRootBoneNameHash = true, hasCompression = true, hasIsReadable = true, hasKeepVertices = true,
         hasKeepIndices = true, hasIndexBytes = true, hasSkin = true, hasVertexData = true, hasCompressed = true,
         hasLocalAABB = true, hasMeshUsageFlags = true;
    // Mesh version 5 and earlier: vertices as separate arrays.
    bool legacyVertices = false;
    // The mesh being read into: separate arrays are laid out in the streams
    // a resize of it would choose.
    const MeshSharedData* readInto = nullptr;

    void CopyFrom(Mesh& mesh, bool compressedForm);
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer, bool currentlyCompressed);
    // The stored parts agree with each other; the reason is logged when not.
    bool Validate(bool compressedForm, const Mesh& mesh) const;
    void ApplyTo(Mesh& mesh, bool compressedForm);

    template <class TransferFunction>
    void TransferLegacyVertices(TransferFunction& transfer);
};

namespace
{
// A field of the safe reader sets its mark; the other kinds always read.
template <class TransferFunction>
bool Found(TransferFunction& transfer)
{
    // The safe reader reports on the last property alone, so this has to be called directly after
    // the transfer it asks about, before another field is tried.
    if constexpr (kIsSafeRead<TransferFunction>)
        return transfer.DidReadLastProperty();
    else
        return true;
}

// The skin of the byte kinds: one block in native order, record by record
// swapped; the others go field by field.
template <class TransferFunction>
void TransferSkin(TransferFunction& transfer, dynamic_array<StoredBoneInfluence>& skin)
{
    // A block read is possible because this kind needs no byte swap and the stored record matches
    // the one in memory.
    if constexpr (std::is_same_v<TransferFunction, StreamReadTransfer>)
    {
        CachedReader& reader = transfer.GetCachedReader();
        uint32_t count = 0;
        transfer.Transfer(count, "size");
        // The count is compared with the bytes left before anything is allocated, so a damaged
        // count cannot request a huge array. The product is taken in 64 bits: 134217728 records of
        // 32 bytes are 2^32 bytes, which would wrap to 0 in 32 bits.
        if (reader.HasError() || !reader.CheckBounds(reader.GetPosition(), uint64_t(count) * sizeof(BoneInfluence)))
            return;
        skin.resize_uninitialized(count);
        if (count > 0)
            transfer.ReadDirect(skin.data(), size_t(count) * sizeof(BoneInfluence));
    }
    else if constexpr (kIsWriting<TransferFunction>)
    {
        // Writes the same form as the block read above: the count, then the records as they lie in
        // memory.
        uint32_t count = uint32_t(skin.size());
        transfer.Transfer(count, "size");
        if (count > 0)
            transfer.GetCachedWriter().Write(skin.data(), size_t(count) * sizeof(BoneInfluence));
    }
    else
        transfer.Transfer(skin, "m_Skin", 1);
}

// The index bytes of the byte kinds go straight from the stream into storage
// sized once from the checked count: no zero fill before the copy that
// overwrites all of it. Their order is fixed later, as a whole.
template <class TransferFunction>
void TransferIndexBytes(TransferFunction& transfer, dynamic_array<uint8_t>& bytes)
{
    if constexpr (std::is_same_v<TransferFunction, StreamReadTransfer> ||
                  std::is_same_v<TransferFunction, SwappedReadTransfer>)
    {
        CachedReader& reader = transfer.GetCachedReader();
        uint32_t count = 0;
        transfer.Transfer(count, "size");
        // As with the skin, the count is checked against the remaining stream first. One element
        // is one byte here, so the count needs no multiplication.
        if (reader.HasError() || !reader.CheckBounds(reader.GetPosition(), count))
            return;
        bytes.resize_uninitialized(count);
        if (count > 0)
            transfer.ReadDirect(bytes.data(), count);
        // The byte count need not be a multiple of four. Three 16-bit indices take 6 bytes and are
        // followed by 2 bytes of padding, which must be skipped before the next field.
        transfer.Align();
    }
    else
        TransferAlignedBytes(transfer, bytes, "m_IndexBuffer", 1);
}
}  // namespace

// One body serves writing, reading and the type tree, which keeps the stored order the same in
// each. The byte kinds find fields by position alone, so moving, adding or removing a line here
// changes what existing byte data mean. Each field's mark is recorded at once, for Validate and
// ApplyTo to use.
template <class TransferFunction>
void MeshImage::Transfer(TransferFunction& transfer, bool currentlyCompressed)
{
    transfer.Transfer(subMeshes, "m_SubMeshes", 1);
    hasSubMeshes = Found(transfer);
    transfer.Transfer(shapes, "m_Shapes", 1);
    hasShapes = Found(transfer);
    transfer.Transfer(bindPoses, "m_BindPose", 1);
    hasBindPoses = Found(transfer);
    transfer.Transfer(boneNameHashes, "m_BoneNameHashes", 1);
    hasBoneNameHashes = Found(transfer);
    transfer.Transfer(rootBoneNameHash, "m_RootBoneNameHash", 1);
    hasRootBoneNameHash = Found(transfer);
    transfer.Transfer(meshCompression, "m_MeshCompression", 1);
    hasCompression = Found(transfer);
    transfer.Transfer(isReadable, "m_IsReadable", 1);
    hasIsReadable = Found(transfer);
    transfer.Transfer(keepVertices, "m_KeepVertices", 1);
    hasKeepVertices = Found(transfer);
    transfer.Transfer(keepIndices, "m_KeepIndices", 1);
    hasKeepIndices = Found(transfer);
    // Closes the run of four one-byte fields, the compression level and three flags, before larger
    // fields follow.
    transfer.Align();

    // A missing level keeps the mesh's own; an in-memory copy is never lossy.
    const uint8_t level = hasCompression ? meshCompression : uint8_t(currentlyCompressed ? 1 : 0);
    // Decided here because the vertex section below depends on it, and the level has just been
    // read. Only the safe reader's branch uses the value, so the attribute silences the
    // unused-variable warning for the other kinds.
    [[maybe_unused]] const bool compressedForm =
        level != 0 && (transfer.GetOptions() & TransferOption::CloneLinks) == 0;

    // Index bytes, skin and vertex data are stored in both forms. A compressed write arrives with
    // all three empty, so the field sequence does not depend on the form.
    TransferIndexBytes(transfer, indexBytes);
    hasIndexBytes = Found(transfer);
    if constexpr (kIsTypeTree<TransferFunction> || kIsSafeRead<TransferFunction>)
        transfer.Transfer(skin, "m_Skin", 1);
    else
        TransferSkin(transfer, skin);
    hasSkin = Found(transfer);

    if constexpr (kIsSafeRead<TransferFunction>)
    {
        // Old data keep their plain vertices as separate arrays. If the mesh is compressed, its
        // vertices come from m_CompressedMesh instead, so the ordinary path is taken even for an
        // old version.
        legacyVertices = transfer.IsVersionAtMost(5);
        if (legacyVertices && !compressedForm)
            TransferLegacyVertices(transfer);
        else
        {
            // EndTransfer belongs to a successful BeginTransfer, so it is skipped when the field
            // is missing. The cleared mark then makes ApplyTo leave the mesh's vertices alone.
            hasVertexData = transfer.BeginTransfer("m_VertexData", "VertexData", nullptr, true) != 0;
            if (hasVertexData)
            {
                vertexData.TransferSafeRead(transfer);
                transfer.EndTransfer();
            }
        }
    }
    else if constexpr (kIsTypeTree<TransferFunction>)
    {
        transfer.BeginTransfer("m_VertexData", "VertexData", nullptr, 1);
        vertexData.TransferTypeTree(transfer);
        transfer.EndTransfer();
    }
    else
        vertexData.Transfer(transfer);
    transfer.Align();

    // Stored for plain meshes as well, with default contents. A reader needs the field in place to
    // find the bounds and usage flags that follow it.
    transfer.Transfer(compressed, "m_CompressedMesh", 1);
    hasCompressed = Found(transfer);
    TransferAABB(transfer, localAABB, "m_LocalAABB", 1);
    hasLocalAABB = Found(transfer);
    transfer.Transfer(meshUsageFlags, "m_MeshUsageFlags", 1);
    hasMeshUsageFlags = Found(transfer);
    TransferAlignedBytes(transfer, bakedConvex, "m_BakedConvexCollisionMesh", 1);
    TransferAlignedBytes(transfer, bakedTriangle, "m_BakedTriangleCollisionMesh", 1);
}

template <class TransferFunction>
void MeshImage::TransferLegacyVertices(TransferFunction& transfer)
{
    dynamic_array<StoredLegacyVector<Vector3f>> positions(kMemTempAlloc);
    dynamic_array<StoredLegacyVector<Vector2f>> uv0(kMemTempAlloc);
    dynamic_array<StoredLegacyVector<Vector2f>> uv1(kMemTempAlloc);
    dynamic_array<StoredLegacyVector<Vector4f>> tangents(kMemTempAlloc);
    dynamic_array<StoredLegacyVector<Vector3f>> normals(kMemTempAlloc);
    dynamic_array<StoredColor> colors(kMemTempAlloc);
    transfer.Transfer(positions, "m_Vertices");
    transfer.Transfer(uv0, "m_UV");
    transfer.Transfer(uv1, "m_UV1");
    transfer.Transfer(tangents, "m_Tangents");
    transfer.Transfer(normals, "m_Normals");
    transfer.Transfer(colors, "m_Colors");

    // The number of positions sets the vertex count. The other arrays only decide whether their
    // channel exists, and FillLegacyChannel cuts or leaves short whichever does not match.
    const uint32_t n = uint32_t(positions.size());
    // Each array that is not empty contributes one bit. Data with positions, normals and the first
    // texture set give three bits, and the resize below lays out just those channels.
    uint32_t mask = 0;
    if (n > 0)
        mask |= 1u << kShaderChannelVertex;
    if (!normals.empty())
        mask |= 1u << kShaderChannelNormal;
    if (!colors.empty())
        mask |= 1u << kShaderChannelColor;
    if (!uv0.empty())
        mask |= 1u << kShaderChannelTexCoord0;
    if (!uv1.empty())
        mask |= 1u << kShaderChannelTexCoord1;
    if (!tangents.empty())
        mask |= 1u << kShaderChannelTangent;
    // The vertices are built here and handed over like read vertex data, in
    // the streams a resize chooses: the skin just read (or, when none is
    // stored, the mesh's own) decides whether skinned channels stand apart.
    uint32_t streams[kMaxVertexStreams];
    // Starts from the default streams, so the layout is defined even when no target mesh is set.
    std::copy(DefaultStreamMasks, DefaultStreamMasks + kMaxVertexStreams, streams);
    if (readInto != nullptr)
    {
        // ChooseResizeStreams takes the skinned state as an argument because the skin just read is
        // not in the mesh yet; asking the mesh would give the state before this load.
        const bool skinned = hasSkin ? !skin.empty() : !readInto->GetSkin().empty();
        Mesh::ChooseResizeStreams(readInto->GetVertexData(), skinned, streams);
    }
    // The third argument is the complement of the mask within the known channels, so each channel
    // is named either as present or as absent.
    vertexData.Resize(n, mask, ~mask & kAllShaderChannelsMask, streams, DefaultChannelFormats);
    // Vertices past a shorter array read as zero, not as whatever the block held.
    if (vertexData.GetDataPtr() != nullptr)
        std::memset(vertexData.GetDataPtr(), 0, vertexData.GetDataSize());
    // The element sizes are those of the packed source arrays: 12 for three floats, 8 for two, 16
    // for four and 4 for a colour. An empty array passes a count of 0 and copies nothing.
    FillLegacyChannel(vertexData, kShaderChannelVertex, kChannelFormatFloat, 3, positions.data(), 12, n);
    FillLegacyChannel(vertexData, kShaderChannelNormal, kChannelFormatFloat, 3, normals.data(), 12, normals.size());
    FillLegacyChannel(vertexData, kShaderChannelTexCoord0, kChannelFormatFloat, 2, uv0.data(), 8, uv0.size());
    FillLegacyChannel(vertexData, kShaderChannelTexCoord1, kChannelFormatFloat, 2, uv1.data(), 8, uv1.size());
    FillLegacyChannel(vertexData, kShaderChannelTangent, kChannelFormatFloat, 4, tangents.data(), 16, tangents.size());
    FillLegacyChannel(vertexData, kShaderChannelColor, kChannelFormatColor, 4, colors.data(), 4, colors.size());
    // From here on the rebuilt vertices count as read, so Validate checks against them and ApplyTo
    // installs them as it would m_VertexData.
    hasVertexData = true;
}

// Gathers what a write stores. In the plain form indexBytes and vertexData are left empty on
// purpose, and TransferStreamWrite lends them before the transfer. In the compressed form they
// stay empty, and so does the skin.
void MeshImage::CopyFrom(Mesh& mesh, bool compressedForm)
{
    isReadable = mesh.m_IsReadable != 0;
    keepVertices = mesh.m_KeepVertices != 0;
    keepIndices = mesh.m_KeepIndices != 0;
    meshCompression = mesh.m_MeshCompression;
    rootBoneNameHash = mesh.m_RootBoneNameHash;
    boneNameHashes = mesh.m_BoneNameHashes;
    localAABB = mesh.m_LocalAABB;
    meshUsageFlags = mesh.m_MeshUsageFlags;

    subMeshes.resize_uninitialized(mesh.m_SubMeshes.size());
    for (size_t i = 0; i < subMeshes.size(); ++i)
    {
        const SubMesh& source = mesh.m_SubMeshes[i];
        // The values are matched to the members by position, so this list must follow the
        // declaration order of StoredSubMesh.
        subMeshes[i] = StoredSubMesh{source.firstByte,   source.indexCount,  source.topology,
                                     source.firstVertex, source.vertexCount, source.localAABB};
    }
    const MeshSharedData& data = mesh.GetSharedMeshData();
    const BlendShapeData& blend = data.GetBlendShapeData();
    shapes.vertices.resize_uninitialized(blend.vertices.size());
    for (size_t i = 0; i < blend.vertices.size(); ++i)
        static_cast<BlendShapeVertex&>(shapes.vertices[i]) = blend.vertices[i];
    shapes.shapes.resize_uninitialized(blend.shapes.size());
    for (size_t i = 0; i < blend.shapes.size(); ++i)
    {
        const MeshBlendShape& shape = blend.shapes[i];
        // The runtime flags are integers; comparing them with zero gives the stored form a clean
        // bool.
        shapes.shapes[i] =
            StoredMeshBlendShape{shape.firstVertex, shape.vertexCount, shape.hasNormals != 0, shape.hasTangents != 0};
    }
    shapes.channels.resize(blend.channels.size());
    for (size_t i = 0; i < blend.channels.size(); ++i)
    {
        const MeshBlendShapeChannel& channel = blend.channels[i];
        // Copies the characters, so the image does not depend on the mesh's string.
        shapes.channels[i].name = channel.name.c_str();
        shapes.channels[i].nameHash = channel.nameHash;
        shapes.channels[i].frameIndex = channel.frameIndex;
        shapes.channels[i].frameCount = channel.frameCount;
    }
    shapes.fullWeights = blend.fullWeights;
    bindPoses.resize_uninitialized(data.GetBindPoses().size());
    for (size_t i = 0; i < bindPoses.size(); ++i)
        std::copy(data.GetBindPoses()[i].m_Data, data.GetBindPoses()[i].m_Data + 16, bindPoses[i].m);

    // Packs the indices, vertices and skin of the whole mesh into bit arrays, with the precision
    // chosen by the mesh's own level.
    if (compressedForm)
        CompressMesh(compressed, mesh, GetMeshCompressionSettings(meshCompression));
    else
    {
        // The plain form's bulk is written straight from the mesh (see
        // Mesh::TransferStreamWrite); only the skin is copied into its stored form.
        skin.resize_uninitialized(data.GetSkin().size());
        if (!skin.empty())
            std::memcpy(skin.data(), data.GetSkin().data(), skin.size() * sizeof(BoneInfluence));
    }
}

// Runs before anything in the mesh changes, and changes nothing itself, so a false result needs no
// undoing. Each check uses the value the mesh would have after ApplyTo: the part just read where
// one was found, otherwise the mesh's current part.
bool MeshImage::Validate(bool compressedForm, const Mesh& mesh) const
{
    // What the mesh will hold: read parts replace its own, absent ones stay.
    const MeshSharedData& current = mesh.GetSharedMeshData();
    // Three cases follow from these flags. Plain data replace whichever parts were found;
    // compressed data replace indices, vertices and skin together; a compressed level without
    // compressed data leaves the mesh's own bulk to be checked.
    const bool plainReplaced = !compressedForm;
    const bool compressedReplaced = compressedForm && hasCompressed;
    const dynamic_array<uint8_t>& effectiveIndexBytes =
        plainReplaced && hasIndexBytes ? indexBytes : current.GetIndexBytes();
    uint64_t indexByteCount = effectiveIndexBytes.size();
    uint32_t vertexCount =
        plainReplaced && hasVertexData ? vertexData.GetVertexCount() : current.GetVertexData().GetVertexCount();
    if (compressedReplaced)
    {
        // Decompression refuses these itself; here nothing of the mesh has changed yet.
        const size_t boneCount = hasBindPoses ? bindPoses.size() : current.GetBindPoses().size();
        // This comes before the unpacking because UnpackInts depends on the item count, bit size
        // and data length agreeing with each other.
        bool sound = compressed.IsConsistent();
        if (sound && boneCount > 0 && compressed.m_BoneIndices.m_NumItems > 0)
        {
            dynamic_array<uint32_t> bones(kMemTempAlloc);
            bones.resize_uninitialized(compressed.m_BoneIndices.m_NumItems);
            compressed.m_BoneIndices.UnpackInts(bones.data());
            // Every bone index has to name an existing bind pose: with 20 poses, 19 passes and 20
            // fails.
            for (uint32_t bone : bones)
                sound = sound && bone < boneCount;
        }
        if (!sound)
        {
            ErrorString("Corrupt compressed mesh");
            return false;
        }
        // Unpacked indices take 2 bytes and a vertex takes three floats. With 36 triangle items
        // and 72 vertex items, the checks below work with 72 index bytes and 24 vertices.
        indexByteCount = uint64_t(compressed.m_Triangles.m_NumItems) * 2;
        vertexCount = compressed.m_Vertices.m_NumItems / 3;
    }
    else
    {
        // An index takes two bytes, so an odd count would end in half an index.
        if (indexByteCount % 2 != 0)
        {
            ErrorString("Mesh index data has an odd byte count");
            return false;
        }
        // No skin at all is valid; otherwise there must be one record for each vertex. A read that
        // replaces only the vertices is compared with the skin the mesh already has.
        const size_t skinCount = plainReplaced && hasSkin ? skin.size() : current.GetSkin().size();
        if (skinCount != 0 && skinCount != vertexCount)
        {
            ErrorString("Mesh skin does not hold one record per vertex");
            return false;
        }
    }
    // Declared outside the branch because the index pointer may refer to this array, which has to
    // live until the sub-mesh loop ends.
    dynamic_array<uint16_t> unpacked(kMemTempAlloc);
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(effectiveIndexBytes.data());
    if (compressedReplaced)
    {
        unpacked.resize_uninitialized(compressed.m_Triangles.m_NumItems);
        compressed.m_Triangles.UnpackInts(unpacked.data());
        indices = unpacked.data();
    }
    for (const StoredSubMesh& subMesh : subMeshes)
    {
        // Widened to 64 bits before the sum. With indexCount 0x80000000 the doubled value would
        // wrap to 0 in 32 bits, and the sub-mesh would seem to fit.
        const uint64_t end = uint64_t(subMesh.firstByte) + uint64_t(subMesh.indexCount) * 2;
        // Indices are read as 16-bit values, so an odd start would fall between two of them. An
        // end equal to the byte count is allowed: bytes 60 to 71 of 72 pass.
        if ((subMesh.firstByte & 1u) != 0 || end > indexByteCount)
        {
            ErrorString("Mesh sub-mesh lies outside the index data");
            return false;
        }
        uint32_t smallest = 0, largest = 0;
        // Turns byte offsets into index units. For firstByte 12 and end 24 the scan starts at
        // index 6 and covers 6 indices.
        ScanIndexRange(indices + subMesh.firstByte / 2, size_t(end - subMesh.firstByte) / 2, smallest, largest);
        // An empty sub-mesh leaves largest at 0, which would fail against a mesh without vertices,
        // so only ranges that hold an index are compared. With 24 vertices the highest index
        // allowed is 23.
        if (end > subMesh.firstByte && largest >= vertexCount)
        {
            ErrorString("Mesh sub-mesh index is not below the vertex count");
            return false;
        }
    }

    if (!hasShapes)
        return true;
    // The shared validator works on the runtime form, so the stored arrays are copied into a
    // temporary one rather than into the mesh.
    BlendShapeData blend;
    blend.vertices.resize_uninitialized(shapes.vertices.size());
    for (size_t i = 0; i < shapes.vertices.size(); ++i)
        blend.vertices[i] = shapes.vertices[i];
    blend.shapes.resize_uninitialized(shapes.shapes.size());
    for (size_t i = 0; i < shapes.shapes.size(); ++i)
    {
        blend.shapes[i].firstVertex = shapes.shapes[i].firstVertex;
        blend.shapes[i].vertexCount = shapes.shapes[i].vertexCount;
    }
    // Names and hashes are not carried over; just the frame range of each channel is handed to the
    // check.
    blend.channels.resize(shapes.channels.size());
    for (size_t i = 0; i < shapes.channels.size(); ++i)
    {
        blend.channels[i].frameIndex = shapes.channels[i].frameIndex;
        blend.channels[i].frameCount = shapes.channels[i].frameCount;
    }
    blend.fullWeights = shapes.fullWeights;
    std::string reason;
    // Tested against the vertex count after the read, since shapes that fitted the old mesh may
    // point past the end of a smaller new one.
    if (!IsBlendShapeDataValid(blend, vertexCount, &reason))
    {
        ErrorString(("Mesh blend shapes are damaged: " + reason).c_str());
        return false;
    }
    return true;
}

// Installs the image and consumes it: swapped members hold the mesh's former data afterwards, so
// the image must not be applied twice. Validate has to have accepted the image first, for the same
// mesh and the same form. Parts whose mark is false are left as the mesh had them.
void MeshImage::ApplyTo(Mesh& mesh, bool compressedForm)
{
    if (hasSubMeshes)
    {
        mesh.m_SubMeshes.resize_uninitialized(subMeshes.size());
        for (size_t i = 0; i < subMeshes.size(); ++i)
        {
            const StoredSubMesh& stored = subMeshes[i];
            SubMesh subMesh;
            subMesh.firstByte = stored.firstByte;
            subMesh.indexCount = stored.indexCount;
            subMesh.topology = stored.topology;
            subMesh.firstVertex = stored.firstVertex;
            subMesh.vertexCount = stored.vertexCount;
            subMesh.localAABB = stored.localAABB;
            mesh.m_SubMeshes[i] = subMesh;
        }
    }
    MeshSharedData& data = mesh.GetWritableData();
    if (hasShapes)
    {
        BlendShapeData& blend = data.GetBlendShapeData();
        // Sized without initialising, because the loop that follows writes every element.
        blend.vertices.resize_uninitialized(shapes.vertices.size());
        for (size_t i = 0; i < shapes.vertices.size(); ++i)
            blend.vertices[i] = shapes.vertices[i];
        blend.shapes.resize_uninitialized(shapes.shapes.size());
        for (size_t i = 0; i < shapes.shapes.size(); ++i)
        {
            MeshBlendShape& shape = blend.shapes[i];
            shape.firstVertex = shapes.shapes[i].firstVertex;
            shape.vertexCount = shapes.shapes[i].vertexCount;
            shape.hasNormals = shapes.shapes[i].hasNormals ? 1 : 0;
            shape.hasTangents = shapes.shapes[i].hasTangents ? 1 : 0;
        }
        blend.channels.clear();
        blend.channels.resize(shapes.channels.size());
        for (size_t i = 0; i < shapes.channels.size(); ++i)
        {
            MeshBlendShapeChannel& channel = blend.channels[i];
            // Makes the mesh's own copy of the name, as the image and its strings go away after
            // the read.
            channel.name.Assign(shapes.channels[i].name.c_str(), kMemVertexData);
            channel.nameHash = shapes.channels[i].nameHash;
            channel.frameIndex = shapes.channels[i].frameIndex;
            channel.frameCount = shapes.channels[i].frameCount;
        }
        blend.fullWeights = shapes.fullWeights;
    }
    // The bind poses go in before the bulk below because DecompressMesh compares bone indices with
    // the poses the mesh holds. In the other order a new skin would be judged against the old
    // poses.
    if (hasBindPoses)
    {
        dynamic_array<Matrix4x4f>& poses = data.GetBindPoses();
        poses.resize_uninitialized(bindPoses.size());
        for (size_t i = 0; i < bindPoses.size(); ++i)
            std::copy(bindPoses[i].m, bindPoses[i].m + 16, poses[i].m_Data);
    }
    // The old hashes move into the image and are released with it.
    if (hasBoneNameHashes)
        mesh.m_BoneNameHashes.swap(boneNameHashes);
    if (hasRootBoneNameHash)
        mesh.m_RootBoneNameHash = rootBoneNameHash;
    if (hasCompression)
        mesh.m_MeshCompression = meshCompression;
    if (hasIsReadable)
        mesh.m_IsReadable = isReadable ? 1 : 0;
    if (hasKeepVertices)
        mesh.m_KeepVertices = keepVertices ? 1 : 0;
    if (hasKeepIndices)
        mesh.m_KeepIndices = keepIndices ? 1 : 0;
    if (hasLocalAABB)
        mesh.m_LocalAABB = localAABB;
    if (hasMeshUsageFlags)
        mesh.m_MeshUsageFlags = meshUsageFlags;

    // The plain parts are taken over one by one, each under its own mark. Compressed data go
    // through DecompressMesh, which rebuilds indices, vertex channels and skin in one step.
    if (!compressedForm)
    {
        if (hasIndexBytes)
            data.GetIndexBytes().swap(indexBytes);
        if (hasSkin)
        {
            dynamic_array<BoneInfluence>& target = data.GetSkin();
            target.resize_uninitialized(skin.size());
            if (!skin.empty())
                std::memcpy(target.data(), skin.data(), skin.size() * sizeof(BoneInfluence));
        }
        if (hasVertexData)
        {
            // A version-5 layout equal to the current one leaves the vertices untouched.
            const VertexData& current = data.GetVertexData();
            // Only vertices rebuilt from separate arrays can count as the same layout, and then
            // only with an equal vertex count and channel mask. Their values are copied into the
            // storage the mesh already has; in every other case the whole vertex block is swapped
            // in.
            bool same = legacyVertices && current.GetVertexCount() == vertexData.GetVertexCount() &&
                        current.GetChannelMask() == vertexData.GetChannelMask();
            if (!same || current.GetDataPtr() == nullptr)
                data.GetVertexData().Swap(vertexData);
            else
                CopyVertexDataChannels(vertexData.GetVertexCount(), vertexData.GetChannelMask(), vertexData,
                                       data.GetVertexData());
        }
    }
    else if (hasCompressed)
        DecompressMesh(compressed, mesh);
    // The skin and vertices may both have been replaced above, so the cached skin is dropped and
    // all channels are marked as changed. Doing this earlier would miss the new data.
    mesh.ClearSkinCache();
    mesh.SetChannelsDirty(kAllShaderChannelsMask, true);

    // Cooked collision data becomes the mesh's shapes; the bytes are not kept.
    IPhysics* physics = GetPhysicsInterface();
    // Without a physics module the cooked bytes are ignored, and the rest of the mesh still loads.
    if (physics != nullptr)
    {
        MeshCollisionShapes& shapesOfMesh = mesh.m_CollisionShapes;
        if (!bakedConvex.empty())
        {
            // The first argument selects the convex kind, true here and false for the triangle
            // mesh below. The old shape is released only after a new one exists, so bytes that
            // physics cannot use leave the mesh with the shape it had.
            void* shape =
                physics->CreateCollisionMeshFromCookedData(true, bakedConvex.data(), uint32_t(bakedConvex.size()));
            if (shape != nullptr)
            {
                if (shapesOfMesh.m_ConvexShape != nullptr)
                    physics->ReleaseConvexMesh(shapesOfMesh.m_ConvexShape);
                shapesOfMesh.m_ConvexShape = shape;
            }
        }
        if (!bakedTriangle.empty())
        {
            // Each kind has its own release call, so a shape must go back through the function for
            // its own slot.
            void* shape =
                physics->CreateCollisionMeshFromCookedData(false, bakedTriangle.data(), uint32_t(bakedTriangle.size()));
            if (shape != nullptr)
            {
                if (shapesOfMesh.m_TriangleShape != nullptr)
                    physics->ReleaseTriangleMesh(shapesOfMesh.m_TriangleShape);
                shapesOfMesh.m_TriangleShape = shape;
            }
        }
    }
}

// ---- the Mesh's transfers ----

namespace
{
// The name part every kind stores first.
template <class TransferFunction>
void TransferNameOf(TransferFunction& transfer, ConstString& name)
{
    // Kept outside MeshImage because it goes straight into the mesh, which is why the readers save
    // the old name beforehand.
    transfer.Transfer(name, "m_Name", 1);
    transfer.Align();
}

bool IsCompressedForm(uint8_t level, uint32_t options)
{
    // The same rule as in MeshImage::Transfer, and the two must stay in step, or data would be
    // read in one form and installed as the other. Level 2 gives the compressed form in an
    // ordinary transfer and the plain one when CloneLinks is set.
    return level != 0 && (options & TransferOption::CloneLinks) == 0;
}
}  // namespace

void Mesh::TransferStreamWrite(StreamWriteTransfer& transfer)
{
    TransferNameOf(transfer, m_Name);
    // Comes before the bulk is lent out below. If the data were still shared, the swap would empty
    // the indices and vertices of every mesh using them.
    UnshareMeshData();
    const bool compressedForm = IsCompressedForm(m_MeshCompression, transfer.GetOptions());
    MeshImage image;
    image.CopyFrom(*this, compressedForm);
    MeshSharedData& data = *m_SharedData;
    // The plain form's bulk is lent to the image for the write, not copied.
    if (!compressedForm)
    {
        // Between this swap and the one after the transfer, the mesh has no indices or vertices of
        // its own. Nothing in between may return early or use the mesh's bulk.
        image.indexBytes.swap(data.GetIndexBytes());
        image.vertexData.Swap(data.GetVertexData());
    }
    image.Transfer(transfer, m_MeshCompression != 0);
    if (!compressedForm)
    {
        // The second swap restores the mesh exactly, as the write did not alter the lent arrays.
        image.indexBytes.swap(data.GetIndexBytes());
        image.vertexData.Swap(data.GetVertexData());
    }
}

namespace
{
// The ending every reader shares: a damaged stream leaves the mesh as it was;
// otherwise the bulk is put in native byte order, the image is checked
// against itself and the mesh, and only then taken over whole.
void FinishReading(Mesh& mesh, MeshImage& image, bool compressedForm, bool swapBytes, CachedReader& reader,
                   const std::string& name)
{
    // Tested first, because after a failed read the image may be filled only in part and is not
    // worth checking.
    if (reader.HasError())
    {
        ErrorString("Mesh data is truncated or damaged; the mesh keeps what it had");
        // The name was already overwritten by the stored one, the single change made so far, so it
        // is put back here.
        mesh.SetName(name.c_str());
        return;
    }
    // Index bytes, and vertex data read as a block, arrive in stored order because they bypass the
    // swapping of single fields. The compressed form takes its bulk from the packed arrays
    // instead, so there is nothing to reorder.
    if (!compressedForm && swapBytes)
    {
        // Swaps the two bytes of each 16-bit index: 0x12 0x34 becomes 0x34 0x12. A last unpaired
        // byte is left alone, and Validate then refuses the odd count.
        for (size_t i = 0; i + 1 < image.indexBytes.size(); i += 2)
            std::swap(image.indexBytes[i], image.indexBytes[i + 1]);
        // Version-5 vertices come through the safe reader already in native order.
        if (!image.legacyVertices)
            image.vertexData.SwapEndianness();
    }
    // Has to follow the swap, since the index scan reads the bytes as native 16-bit values.
    if (!image.Validate(compressedForm, mesh))
    {
        // Marks the stream as failed, so a mesh that was read completely but refused is reported
        // like a damaged one.
        reader.MarkError();
        mesh.SetName(name.c_str());
        return;
    }
    image.ApplyTo(mesh, compressedForm);
}
}  // namespace

template <class TransferFunction>
void Mesh::TransferByteKinds(TransferFunction& transfer)
{
    // Taken before the transfer replaces m_Name, so FinishReading can restore it on failure.
    const std::string name = GetName();
    TransferNameOf(transfer, m_Name);
    UnshareMeshData();
    MeshImage image;
    image.Transfer(transfer, m_MeshCompression != 0);
    // Worked out after the transfer because the level is part of the data. These kinds read every
    // field, so the image's level always stands and needs no fallback to the mesh's own.
    const bool compressedForm = IsCompressedForm(image.meshCompression, transfer.GetOptions());
    // The transfer type alone decides the swap here, while the safe reader takes it from its
    // options.
    FinishReading(*this, image, compressedForm, std::is_same_v<TransferFunction, SwappedReadTransfer>,
                  transfer.GetCachedReader(), name);
}

void Mesh::TransferStreamRead(StreamReadTransfer& transfer)
{
    TransferByteKinds(transfer);
}

void Mesh::TransferSwappedRead(SwappedReadTransfer& transfer)
{
    TransferByteKinds(transfer);
}

void Mesh::TransferSafeRead(SafeReadTransfer& transfer)
{
    const std::string name = GetName();
    TransferNameOf(transfer, m_Name);
    // Declared before the image is read, as the vertex section compares the stored version with 5.
    transfer.SetVersion(kMeshVersion);
    UnshareMeshData();
    MeshImage image;
    // Set after the unsharing, which may give the mesh a different data block.
    image.readInto = m_SharedData;
    image.Transfer(transfer, m_MeshCompression != 0);
    // Data without a level keep the mesh's present one. MeshImage::Transfer makes the same choice
    // while reading, so both agree on the form.
    const uint8_t level = image.hasCompression ? image.meshCompression : m_MeshCompression;
    const bool compressedForm = IsCompressedForm(level, transfer.GetOptions());
    FinishReading(*this, image, compressedForm, (transfer.GetOptions() & TransferOption::SwapBytes) != 0,
                  transfer.GetCachedReader(), name);
}

void Mesh::TransferTypeTree(TypeTreeTransfer& transfer)
{
    TransferNameOf(transfer, m_Name);
    transfer.SetVersion(kMeshVersion);
    UnshareMeshData();
    // Built over empty temporaries: the nodes never depend on the mesh's contents.
    MeshImage image;
    // Passing false with an image at level 0 selects the plain form, so the description is the
    // same for every mesh.
    image.Transfer(transfer, false);
}

// Visits the name alone: none of the mesh's stored fields refers to another object, so there is no
// reference to remap.
void Mesh::TransferRemapPPtrs(RemapPPtrTransfer& transfer)
{
    TransferNameOf(transfer, m_Name);
    UnshareMeshData();
}

void Mesh::VirtualTransferStreamWrite(StreamWriteTransfer& transfer)
{
    TransferStreamWrite(transfer);
}

void Mesh::VirtualTransferStreamRead(StreamReadTransfer& transfer)
{
    TransferStreamRead(transfer);
}

void Mesh::VirtualTransferSwappedRead(SwappedReadTransfer& transfer)
{
    TransferSwappedRead(transfer);
}

void Mesh::VirtualTransferRemapPPtrs(RemapPPtrTransfer& transfer)
{
    TransferRemapPPtrs(transfer);
}

void Mesh::VirtualTransferTypeTree(TypeTreeTransfer& transfer)
{
    // The type tree needs a root node, and the mesh's fields become children of it. The safe
    // reader below opens the same "Base" node before it looks fields up by name, while the byte
    // kinds store no such wrapper.
    transfer.BeginTransfer("Base", GetClassName(), this, 0);
    TransferTypeTree(transfer);
    transfer.EndTransfer();
}

void Mesh::VirtualTransferSafeRead(SafeReadTransfer& transfer)
{
    transfer.BeginTransfer("Base", GetClassName(), nullptr, false);
    TransferSafeRead(transfer);
    transfer.EndTransfer();
}
