#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/IntermediateUserList.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectUserList.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mesh/MeshCollisionShapes.h"
#include "Runtime/Mesh/SharedMeshData.h"

class MeshVertexFormat;
class Matrix4x4f;
struct CompressedMesh;

// The primitive kinds of a sub-mesh (the device's numbering).
typedef GfxPrimitiveType MeshTopology;

// A range of the index bytes drawn with one primitive kind. The first six
// fields are the device's draw range.
struct SubMesh
{
    int32_t topology = kPrimitiveTriangles;
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    // Where the triangle list made from a strip or quad sub-mesh lies in the
    // device index buffer; not stored.
    uint32_t convertedFirstByte = 0;
    uint32_t convertedIndexCount = 0;
    AABB localAABB = {Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
};

// Walks one channel of interleaved vertices.
template <class T>
struct StrideIterator
{
    void* pointer = nullptr;
    size_t stride = 0;

    T& operator*() const { return *static_cast<T*>(pointer); }
    T* operator->() const { return static_cast<T*>(pointer); }
    T& operator[](size_t i) const { return *reinterpret_cast<T*>(static_cast<uint8_t*>(pointer) + i * stride); }
    StrideIterator& operator++()
    {
        pointer = static_cast<uint8_t*>(pointer) + stride;
        return *this;
    }
    bool operator==(const StrideIterator& other) const { return pointer == other.pointer; }
    bool operator!=(const StrideIterator& other) const { return pointer != other.pointer; }
};

// What Mesh::GetVertexDataLayout copies for callers that read the bytes.
struct VertexDataLayout
{
    ChannelInfo channels[kShaderChannelCount];
    StreamInfo streams[kMaxVertexStreams];
    const uint8_t* data = nullptr;
    uint32_t dataSize = 0;
    uint32_t vertexCount = 0;
};

enum SetIndicesFlags
{
    kSetIndices16Bit = 1,
    kSetIndicesMarkCollisionDirty = 4,
    kSetIndicesDontCopy = 8,
    kSetIndicesWholeMesh = 16,
    kSetIndicesDontRecomputeBounds = 32,
};

enum MeshUsageFlags
{
    kMeshUsageConvexCollision = 2,
    kMeshUsageTriangleCollision = 4,
};

// The engine's geometry asset: vertex data, 16-bit indices cut into
// sub-meshes, bounds and the device buffers made from them. Every edit makes
// the shared data private first (copy on write), marks the mesh dirty and
// tells its users; the device buffers follow on the next draw.
class Mesh : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(Mesh, NamedObject, Mesh)

public:
    Mesh(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Mesh() override;
    bool ClassFlagQuery() const override { return true; }
    void CleanupBeforeDestroy() override;
    void OnAfterLoad(int mode) override;
    void OnAfterLoadThreaded() override;

    static void CleanupClass();

    // Sharing.
    void UnshareMeshData();
    // One more reference for another thread, dropped through Release(kMemVertexData).
    MeshSharedData* AcquireSharedMeshData() const;
    const MeshSharedData& GetSharedMeshData() const { return *m_SharedData; }
    void MarkDynamic() { m_DynamicHint = 1; }
    void SetSecondUsageHint(uint8_t hint) { m_SecondUsageHint = hint; }

    // Flags.
    uint8_t GetMeshCompression() const { return m_MeshCompression; }
    bool IsReadable() const { return m_IsReadable != 0; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    void SetKeepVertices(bool keep) { m_KeepVertices = keep; }
    void SetKeepIndices(bool keep) { m_KeepIndices = keep; }
    int32_t GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    void SetMeshUsageFlags(int32_t flags) { m_MeshUsageFlags = flags; }

    // Vertices.
    const VertexData& GetVertexData() const { return m_SharedData->GetVertexData(); }
    uint32_t GetVertexCount() const { return GetVertexData().GetVertexCount(); }
    uint32_t GetAvailableChannels() const { return GetVertexData().GetChannelMask(); }
    bool ResizeVertices(uint32_t vertexCount, uint32_t channels);
    bool ResizeVerticesWithFormats(uint32_t vertexCount, uint32_t channels, uint32_t formattedChannels,
                                   const ChannelFormat formats[kShaderChannelCount]);
    // Whole-channel setters: the vertex count becomes count, other channels
    // keep their first vertices.
    void SetVertices(const Vector3f* positions, uint32_t count);
    bool SetNormals(const Vector3f* normals, uint32_t count);
    bool SetUv(int set, const Vector2f* uvs, uint32_t count);
    bool SetColors(const ColorRGBA32* colors, uint32_t count);

    // Channel iterators: the empty iterator unless the channel has the
    // expected format and at least the dimension; null while the bytes are freed.
    template <class T>
    StrideIterator<T> GetChannelIterator(int channel, int format, int minDimension);
    template <class T>
    StrideIterator<T> GetChannelEnd(int channel, int format, int minDimension)
    {
        StrideIterator<T> it = GetChannelIterator<T>(channel, format, minDimension);
        if (it.pointer != nullptr)
            it.pointer = static_cast<uint8_t*>(it.pointer) + size_t(GetVertexCount()) * it.stride;
        return it;
    }
    StrideIterator<Vector3f> GetChannelIteratorVector3f(int channel)
    {
        return GetChannelIterator<Vector3f>(channel, kChannelFormatFloat, 3);
    }
    StrideIterator<Vector3f> GetChannelEndVector3f(int channel)
    {
        return GetChannelEnd<Vector3f>(channel, kChannelFormatFloat, 3);
    }
    StrideIterator<Vector2f> GetChannelIteratorVector2f(int channel)
    {
        return GetChannelIterator<Vector2f>(channel, kChannelFormatFloat, 2);
    }
    StrideIterator<Vector4f> GetChannelIteratorVector4f(int channel)
    {
        return GetChannelIterator<Vector4f>(channel, kChannelFormatFloat, 4);
    }
    StrideIterator<Vector4f> GetChannelEndVector4f(int channel)
    {
        return GetChannelEnd<Vector4f>(channel, kChannelFormatFloat, 4);
    }
    StrideIterator<ColorRGBA32> GetChannelIteratorColorRGBA32()
    {
        return GetChannelIterator<ColorRGBA32>(kShaderChannelColor, kChannelFormatColor, 4);
    }
    StrideIterator<ColorRGBA32> GetChannelEndColorRGBA32()
    {
        return GetChannelEnd<ColorRGBA32>(kShaderChannelColor, kChannelFormatColor, 4);
    }
    StrideIterator<ColorRGBAf> GetChannelIteratorColorRGBAf()
    {
        return GetChannelIterator<ColorRGBAf>(kShaderChannelColor, kChannelFormatFloat, 4);
    }
    StrideIterator<float> GetChannelIteratorFloat(int channel)
    {
        return GetChannelIterator<float>(channel, kChannelFormatFloat, 1);
    }

    // Extraction into plain arrays, converting; an absent channel gives zeros.
    void ExtractVertexArray(Vector3f* out) const;
    void ExtractColorArray(ColorRGBA32* out) const;
    void ExtractColorArrayConverting(ColorRGBAf* out) const;
    void ExtractUvArray(int set, float* out, int dimension) const;

    void SetChannelsDirty(uint32_t changedChannels, bool indicesChanged);

    // Indices and sub-meshes.
    void SwapIndexBytes();
    int GetSubMeshCount() const { return int(m_SubMeshes.size()); }
    const SubMesh& GetSubMesh(int index) const { return m_SubMeshes[size_t(index)]; }
    const uint16_t* GetSubMeshIndexData(int subMesh) const;
    uint32_t GetTotalIndexCount() const { return uint32_t(m_SharedData->GetIndexBytes().size() / 2); }
    const dynamic_array<uint8_t>& GetIndexBytes() const { return m_SharedData->GetIndexBytes(); }
    bool SetIndices(const void* indices, uint32_t count, int subMesh, int topology, uint32_t flags);
    bool SetTrianglesUInt16(const uint16_t* indices, uint32_t count, int subMesh, int topology)
    {
        return SetIndices(indices, count, subMesh, topology, kSetIndices16Bit | kSetIndicesMarkCollisionDirty);
    }
    void SetSubMeshCount(uint32_t count, bool recomputeBounds);
    void RecalculateSubMeshVertexRange(int subMesh);
    // Every sub-mesh's triangles, in order.
    void GetTriangles(std::vector<uint32_t>& out) const;
    // One sub-mesh's triangles appended.
    void AppendTriangles(std::vector<uint32_t>& out, int subMesh) const;
    uint32_t GetPrimitiveCount() const;

    // Bounds.
    const AABB& GetBounds() const { return m_LocalAABB; }
    void SetBounds(const AABB& bounds);
    void RecalculateBounds();

    // Whole-mesh operations.
    void Clear(bool keepVertexLayout);
    void CopyTransformed(const Mesh& source, const Matrix4x4f& matrix);

    // Physics shapes, cooked on first request; null without a physics module.
    void* GetTriangleCollisionMesh() { return m_CollisionShapes.GetTriangleShape(*this); }
    void* GetConvexCollisionMesh() { return m_CollisionShapes.GetConvexShape(*this); }
    // Hands the cooked shapes back before the physics that made them stops.
    void ReleaseCollisionShapes() { m_CollisionShapes.Release(); }

    // A number from a global counter, drawn the first time it is asked for:
    // shadow casters of one mesh sort together by it.
    int32_t GetSequenceID();

    // Users.
    ObjectUserList& GetObjectUsers() { return m_ObjectUsers; }
    IntermediateUserList& GetIntermediateUsers() { return m_IntermediateUsers; }

    // Device buffers.
    void UploadToGPU();
    bool GetMeshBuffers(MeshBuffers& buffers, uint32_t wantedChannels, Mesh* additionalStreams = nullptr,
                        uint32_t flags = 0);
    DrawBuffersRange GetSubMeshDrawRange(int subMesh, bool stripsAsTriangles) const;
    void GetVertexDataLayout(VertexDataLayout& out) const;
    void ReleaseIndexBuffer();
    void ReleaseVertexStream(int stream);
    void ReleaseDeviceBuffers();
    IndexBuffer* GetIndexBuffer() const { return m_IndexBuffer; }
    const VertexStreamSource& GetVertexStream(int stream) const { return m_VertexStreams[stream]; }
    MeshVertexFormat* GetVertexFormat() const { return m_VertexFormat; }
    bool AreVerticesDirty() const { return m_VerticesDirty != 0; }
    bool AreIndicesDirty() const { return m_IndicesDirty != 0; }

    // Skin and blend shapes.
    const dynamic_array<Matrix4x4f>& GetBindPoses() const { return m_SharedData->GetBindPoses(); }
    const dynamic_array<BoneInfluence>& GetSkin() const { return m_SharedData->GetSkin(); }
    const BlendShapeData& GetBlendShapeData() const { return m_SharedData->GetBlendShapeData(); }
    // Writable forms make the shared data private first and drop the skin
    // caches; callers that change vertex positions also call SetChannelsDirty.
    dynamic_array<Matrix4x4f>& GetWritableBindPoses();
    dynamic_array<BoneInfluence>& GetWritableSkin();
    BlendShapeData& GetWritableBlendShapeData();
    dynamic_array<uint32_t>& GetBoneNameHashes() { return m_BoneNameHashes; }
    const dynamic_array<uint32_t>& GetBoneNameHashes() const { return m_BoneNameHashes; }
    uint32_t GetRootBoneNameHash() const { return m_RootBoneNameHash; }
    void SetRootBoneNameHash(uint32_t hash) { m_RootBoneNameHash = hash; }
    // The skin in the form for 1, 2 or 4 bones per vertex; null when the skin
    // is empty or for any other count.
    const void* GetSkinData(int bonesPerVertex);
    // The device buffer holding GetSkinData(bonesPerVertex), made on demand.
    VertexBuffer* GetSkinBuffer(int bonesPerVertex);
    // True when every bone index of the skin lies in [0, boneCount).
    bool ValidateBoneIndices(int boneCount);
    // ValidateBoneIndices for a skinning request: a skin that would read past
    // the bone matrices is not skinned, and says so once.
    bool CheckBoneIndicesForSkinning(int boneCount);
    // One box per bind pose around the vertices it moves; empty when the skin
    // refers to a bone that does not exist.
    const dynamic_array<MinMaxAABB>& GetCachedBonesBounds();
    const char* GetBlendShapeChannelName(int index) const;
    int GetBlendShapeChannelIndex(const char* name) const;
    int GetBlendShapeChannelIndexByHash(uint32_t hash) const;
    // Drops the two- and one-bone arrays, the bone bounds, the largest bone
    // index and the device skin buffers.
    void ClearSkinCache();
    void ReleaseSkinBuffers();

private:
    MeshSharedData& GetWritableData()
    {
        UnshareMeshData();
        return *m_SharedData;
    }
    void ResizeVerticesInternal(uint32_t vertexCount, uint32_t channels, uint32_t formattedChannels,
                                const ChannelFormat formats[kShaderChannelCount]);
    // The streams a resize lays the channels out in: a skinned mesh keeps
    // what skinning rewrites apart from the rest; otherwise the current
    // streams stay and stream 0 takes every channel they do not name.
    static void ChooseResizeStreams(const VertexData& current, bool skinned, uint32_t masks[kMaxVertexStreams]);
    void RecalculateSubMeshBounds(SubMesh& subMesh) const;
    void NotifyBoundsChanged();
    void AdaptVertexFormatsToDevice();
    void MarkCollisionDirty();
    bool SetChannel(int channel, int format, int dimension, const void* data, uint32_t count);

    MeshSharedData* m_SharedData;
    uint8_t m_MeshCompression = 0;
    uint8_t m_IsReadable = 1;
    uint8_t m_KeepVertices = 0;
    uint8_t m_KeepIndices = 0;
    int32_t m_MeshUsageFlags = 0;
    dynamic_array<SubMesh> m_SubMeshes;
    AABB m_LocalAABB = {Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    MeshCollisionShapes m_CollisionShapes;
    ObjectUserList m_ObjectUsers;
    IntermediateUserList m_IntermediateUsers;
    IndexBuffer* m_IndexBuffer = nullptr;
    VertexStreamSource m_VertexStreams[kMaxVertexStreams];
    MeshVertexFormat* m_VertexFormat = nullptr;
    uint8_t m_VerticesDirty = 1;
    uint8_t m_IndicesDirty = 1;
    uint8_t m_DynamicHint = 0;
    uint8_t m_SecondUsageHint = 0;
    uint8_t m_ColorOrderFlag = 0;
    dynamic_array<uint32_t> m_BoneNameHashes{kMemVertexData};
    uint32_t m_RootBoneNameHash = 0;
    int32_t m_SequenceID = 0;
    dynamic_array<MinMaxAABB> m_CachedBonesBounds{kMemVertexData};
    // Indexed by bones per vertex: 4, 2, 1.
    VertexBuffer* m_SkinBuffers[3] = {nullptr, nullptr, nullptr};
    // -1 not computed, -2 a negative index was found, else the largest index.
    int32_t m_MaxBoneIndex = -1;

    // The stored form (MeshSerialization.cpp).
public:
    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    // The level the stored form packs the mesh with; 0 stores it plain.
    void SetMeshCompression(uint8_t level) { m_MeshCompression = level; }
    void TransferStreamWrite(StreamWriteTransfer& transfer);
    void TransferStreamRead(StreamReadTransfer& transfer);
    void TransferSwappedRead(SwappedReadTransfer& transfer);
    void TransferSafeRead(SafeReadTransfer& transfer);
    void TransferTypeTree(TypeTreeTransfer& transfer);
    void TransferRemapPPtrs(RemapPPtrTransfer& transfer);

private:
    friend bool DecompressMesh(const CompressedMesh& compressed, Mesh& mesh);
    friend struct MeshImage;
    template <class TransferFunction>
    void TransferByteKinds(TransferFunction& transfer);
};

template <class T>
StrideIterator<T> Mesh::GetChannelIterator(int channel, int format, int minDimension)
{
    StrideIterator<T> it;
    // The caller may write through it: another holder keeps its own copy.
    UnshareMeshData();
    const VertexData& data = GetVertexData();
    const ChannelInfo& info = data.GetChannel(channel);
    if (info.format != format || info.dimension < minDimension || info.dimension == 0)
        return it;
    uint8_t* bytes = m_SharedData->GetVertexData().GetChannelDataPtr(channel);
    if (bytes == nullptr)
        return it;
    it.pointer = bytes;
    it.stride = data.GetChannelStride(channel);
    return it;
}
