/*
 * Turns a mesh's bone influences into what skinning needs: narrower influence arrays, vertex
 * buffers holding them, a bone index check and one bounding box per bone. GetSkinBuffer uploads
 * what GetSkinData produces, and the bounds code indexes the bind poses only after
 * ValidateBoneIndices has passed. The results are built on demand and kept, partly in the shared
 * mesh data and partly in the mesh itself. Writers must therefore go through the GetWritable
 * accessors, which unshare the data and drop the results that depend on it. Blend shape channels
 * can also be looked up here by index, name or hash.
 */
#include <algorithm>
#include <cstring>
#include <limits>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GPUSkinPoseBuffer.h"
#include "Runtime/Mesh/BlendShapes.h"
#include "Runtime/Mesh/Mesh.h"

namespace
{
const char kBoneIndexError[] = "Bone influences index is not within the number of bones.";

// Maps 4, 2 and 1 bones to slots 0, 1 and 2 of m_SkinBuffers; other counts give -1, which must be
// tested before indexing.
int SkinBufferSlot(int bonesPerVertex)
{
    return bonesPerVertex == 4 ? 0 : bonesPerVertex == 2 ? 1 : bonesPerVertex == 1 ? 2 : -1;
}

void Grow(MinMaxAABB& box, const Vector3f& p)
{
    for (int a = 0; a < 3; ++a)
    {
        box.m_Min[a] = std::min(box.m_Min[a], p[a]);
        box.m_Max[a] = std::max(box.m_Max[a], p[a]);
    }
}

Vector3f TransformPoint(const Matrix4x4f& m, const Vector3f& p)
{
    return Vector3f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3),
                    m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3),
                    m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3));
}
}  // namespace

dynamic_array<Matrix4x4f>& Mesh::GetWritableBindPoses()
{
    ClearSkinCache();
    return m_SharedData->GetBindPoses();
}

// Caches are dropped at this call, not when the caller writes. Fetch the reference again for later
// edits, because a skin read in between rebuilds the caches from the old values.
dynamic_array<BoneInfluence>& Mesh::GetWritableSkin()
{
    ClearSkinCache();
    return m_SharedData->GetSkin();
}

// Skin caches, skin buffers and the largest bone index stay, since none of them is computed from
// blend shapes; the bone bounds are.
BlendShapeData& Mesh::GetWritableBlendShapeData()
{
    UnshareMeshData();
    m_CachedBonesBounds.clear();
    return m_SharedData->GetBlendShapeData();
}

void Mesh::ClearSkinCache()
{
    // Other holders keep reading their copy of the caches.
    UnshareMeshData();
    m_SharedData->GetSkin2Cache().clear();
    m_SharedData->GetSkin1Cache().clear();
    m_CachedBonesBounds.clear();
    // -1 means not scanned yet. Keeping an old maximum of 3 would let a newly written index 9 pass
    // for a mesh with 4 bones.
    m_MaxBoneIndex = -1;
    ReleaseSkinBuffers();
}

void Mesh::ReleaseSkinBuffers()
{
    // The loop variable is a reference to the pointer, so clearing it empties the slot itself and
    // GetSkinBuffer creates a new buffer next time.
    for (VertexBuffer*& buffer : m_SkinBuffers)
    {
        if (buffer == nullptr)
            continue;
        if (GfxDevice* device = GetGfxDevice())
            device->DeleteVertexBuffer(buffer);
        buffer = nullptr;
    }
}

// Returns null for an empty skin or an unsupported count. Four bones give the skin array itself,
// while two and one give arrays from the shared data, so the pointer holds only until the skin or
// its caches change.
const void* Mesh::GetSkinData(int bonesPerVertex)
{
    const dynamic_array<BoneInfluence>& skin = m_SharedData->GetSkin();
    if (skin.empty())
        return nullptr;
    if (bonesPerVertex == 4)
        return skin.data();
    if (bonesPerVertex == 2)
    {
        dynamic_array<BoneInfluence2>& two = m_SharedData->GetSkin2Cache();
        // Size is the only sign that the cache is current. An edit that keeps the vertex count is
        // noticed only because ClearSkinCache emptied the array.
        if (two.size() != skin.size())
        {
            two.resize_uninitialized(skin.size());
            for (size_t v = 0; v < skin.size(); ++v)
            {
                const BoneInfluence& in = skin[v];
                float sum = in.weight[0] + in.weight[1];
                // A vertex whose first two weights are both 0 follows its first
                // bone fully rather than turning into NaN.
                if (sum > 0.0f)
                {
                    // Dividing by the sum makes the two kept weights add up to 1 again: 0.5 and
                    // 0.3 become 0.625 and 0.375.
                    two[v].weight[0] = in.weight[0] / sum;
                    two[v].weight[1] = in.weight[1] / sum;
                }
                else
                {
                    two[v].weight[0] = 1.0f;
                    two[v].weight[1] = 0.0f;
                }
                two[v].boneIndex[0] = in.boneIndex[0];
                two[v].boneIndex[1] = in.boneIndex[1];
            }
        }
        return two.data();
    }
    if (bonesPerVertex == 1)
    {
        dynamic_array<int32_t>& one = m_SharedData->GetSkin1Cache();
        if (one.size() != skin.size())
        {
            one.resize_uninitialized(skin.size());
            // No weight is stored with a single bone; the vertex follows the first listed
            // influence, whatever its weight.
            for (size_t v = 0; v < skin.size(); ++v)
                one[v] = skin[v].boneIndex[0];
        }
        return one.data();
    }
    return nullptr;
}

VertexBuffer* Mesh::GetSkinBuffer(int bonesPerVertex)
{
    const void* data = GetSkinData(bonesPerVertex);
    int slot = SkinBufferSlot(bonesPerVertex);
    if (data == nullptr || slot < 0)
        return nullptr;
    MeshBuffers buffers;
    // This test comes before the slot lookup, so a mesh without an index buffer gets null even if
    // its skin buffer already exists.
    if (!GetMeshBuffers(buffers, GetAvailableChannels()) || buffers.indexBuffer == nullptr)
        return nullptr;
    if (m_SkinBuffers[slot] != nullptr)
        return m_SkinBuffers[slot];
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return nullptr;
    VertexBuffer* buffer = device->CreateVertexBuffer();
    if (buffer == nullptr)
        return nullptr;
    device->UpdateVertexBuffer(buffer, 0, 0, size_t(SkinStrideForBonesPerVertex(bonesPerVertex)) * GetVertexCount(),
                               data, 0);
    m_SkinBuffers[slot] = buffer;
    return buffer;
}

// m_MaxBoneIndex keeps the scan result: -1 is unscanned, -2 means a negative index was found, and
// other values are the largest index. One scan thus answers for differing bone counts: a largest
// index of 5 passes for 6 bones and fails for 5.
bool Mesh::ValidateBoneIndices(int boneCount)
{
    if (m_MaxBoneIndex == -2)
        return false;
    if (m_MaxBoneIndex >= 0)
        return m_MaxBoneIndex < boneCount;
    // Set before the scan so that the early return on a negative index leaves the failure
    // recorded.
    m_MaxBoneIndex = -2;
    int32_t largest = 0;
    for (const BoneInfluence& influence : m_SharedData->GetSkin())
    {
        for (int32_t index : influence.boneIndex)
        {
            if (index < 0)
                return false;
            largest = std::max(largest, index);
        }
    }
    m_MaxBoneIndex = largest;
    return largest < boneCount;
}

bool Mesh::CheckBoneIndicesForSkinning(int boneCount)
{
    if (ValidateBoneIndices(boneCount))
        return true;
    LogMessageOnce(kBoneIndexError, kLogModeError, GetInstanceID());
    return false;
}

// Each box encloses, in its bone's bind pose space, the vertices weighted to that bone. An invalid
// bone index yields an empty array, so callers must check the size before indexing by bone.
const dynamic_array<MinMaxAABB>& Mesh::GetCachedBonesBounds()
{
    const dynamic_array<Matrix4x4f>& poses = m_SharedData->GetBindPoses();
    size_t boneCount = poses.size();
    if (m_CachedBonesBounds.size() == boneCount)
        return m_CachedBonesBounds;
    if (!ValidateBoneIndices(int(boneCount)))
    {
        ErrorStringObject(kBoneIndexError, GetInstanceID());
        m_CachedBonesBounds.clear();
        return m_CachedBonesBounds;
    }
    const float inf = std::numeric_limits<float>::infinity();
    m_CachedBonesBounds.resize_uninitialized(boneCount);
    for (MinMaxAABB& box : m_CachedBonesBounds)
    {
        // Starting inverted lets the first point set both corners. A bone that moves no vertex
        // keeps this inverted box, as do all bones when there are no skinned vertices or
        // positions.
        box.m_Min = Vector3f(inf, inf, inf);
        box.m_Max = Vector3f(-inf, -inf, -inf);
    }
    const dynamic_array<BoneInfluence>& skin = m_SharedData->GetSkin();
    uint32_t vertexCount = std::min<uint32_t>(GetVertexCount(), uint32_t(skin.size()));
    if (vertexCount == 0 || !GetVertexData().HasChannel(kShaderChannelVertex))
        return m_CachedBonesBounds;
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    positions.resize_uninitialized(GetVertexCount());
    ExtractVertexArray(positions.data());

    const BlendShapeData& shapes = m_SharedData->GetBlendShapeData();
    dynamic_array<Vector3f> low(kMemTempAlloc), high(kMemTempAlloc);
    bool withShapes = !shapes.vertices.empty();
    if (withShapes)
    {
        // low and high start at the base position and are widened by each shape offset on its own,
        // not by sums of shapes. With a base x of 1 and offsets of 2 and -0.5, they end at 0.5 and
        // 3.
        low.assign(positions.begin(), positions.begin() + vertexCount);
        high.assign(positions.begin(), positions.begin() + vertexCount);
        for (const BlendShapeVertex& sv : shapes.vertices)
        {
            if (sv.index >= vertexCount)
                continue;
            Vector3f moved = positions[sv.index] + sv.vertex;
            for (int a = 0; a < 3; ++a)
            {
                low[sv.index][a] = std::min(low[sv.index][a], moved[a]);
                high[sv.index][a] = std::max(high[sv.index][a], moved[a]);
            }
        }
    }
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const BoneInfluence& influence = skin[v];
        for (int i = 0; i < 4; ++i)
        {
            // Written as a negated comparison so that a NaN weight is skipped along with zero and
            // negative ones.
            if (!(influence.weight[i] > 0.0f))
                continue;
            const Matrix4x4f& pose = poses[size_t(influence.boneIndex[i])];
            MinMaxAABB& box = m_CachedBonesBounds[size_t(influence.boneIndex[i])];
            if (withShapes)
            {
                Grow(box, TransformPoint(pose, low[v]));
                Grow(box, TransformPoint(pose, high[v]));
            }
            else
                Grow(box, TransformPoint(pose, positions[v]));
        }
    }
    return m_CachedBonesBounds;
}

// An index out of range, including the -1 of a failed lookup, gives an empty string rather than
// null. Otherwise the pointer refers to the channel's own string and lasts only as long as that
// does.
const char* Mesh::GetBlendShapeChannelName(int index) const
{
    const BlendShapeData& shapes = m_SharedData->GetBlendShapeData();
    if (index < 0 || size_t(index) >= shapes.channels.size())
        return "";
    return shapes.channels[size_t(index)].name.c_str();
}

// Compares exactly, including case, and returns the first match if names repeat. The name must not
// be null, as strcmp reads it.
int Mesh::GetBlendShapeChannelIndex(const char* name) const
{
    const BlendShapeData& shapes = m_SharedData->GetBlendShapeData();
    for (size_t i = 0; i < shapes.channels.size(); ++i)
    {
        if (std::strcmp(shapes.channels[i].name.c_str(), name) == 0)
            return int(i);
    }
    return -1;
}

// Only hashes are compared, so of two channels with equal hashes the lower index is returned.
int Mesh::GetBlendShapeChannelIndexByHash(uint32_t hash) const
{
    const BlendShapeData& shapes = m_SharedData->GetBlendShapeData();
    for (size_t i = 0; i < shapes.channels.size(); ++i)
    {
        if (shapes.channels[i].nameHash == hash)
            return int(i);
    }
    return -1;
}
