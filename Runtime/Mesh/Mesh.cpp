/*
 * Keeps a mesh's vertices, 16-bit indices and sub-meshes and turns them into device buffers. The
 * bytes live in a reference-counted block that is copied before an edit if someone else holds it,
 * so an upload still in progress keeps the bytes it was given. Edits set dirty flags and message
 * the mesh's users; UploadToGPU later sends the dirty vertices or indices and clears the flags.
 * GetMeshBuffers starts that upload for drawing, and GetSubMeshDrawRange names the matching part
 * of the index buffer. Loading uploads at once and may then free the bytes.
 */
#include "Runtime/Mesh/Mesh.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mesh/IndexScan.h"
#include "Runtime/Mesh/MeshVertexFormat.h"
#include "Runtime/Mesh/VertexBlockCache.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Threads/AtomicOps.h"

MeshSharedData::MeshSharedData()
    : m_IndexBytes(kMemVertexData),
      m_BindPoses(kMemVertexData),
      m_Skin(kMemVertexData),
      m_Skin2(kMemVertexData),
      m_Skin1(kMemVertexData)
{
}

// Used by UnshareMeshData to give a mesh a block of its own. The reference count is not in the
// list, so the copy does not take over the holders of the source.
MeshSharedData::MeshSharedData(const MeshSharedData& source)
    : m_VertexData(source.m_VertexData, source.m_VertexData.GetChannelMask()),
      m_IndexBytes(source.m_IndexBytes),
      m_BindPoses(source.m_BindPoses),
      m_Skin(source.m_Skin),
      m_Skin2(source.m_Skin2),
      m_Skin1(source.m_Skin1),
      m_BlendShapes(source.m_BlendShapes)
{
}

namespace
{
// Topologies for which UploadToGPU appends a plain triangle version of the indices to the index
// buffer.
bool IsStripOrQuads(int topology)
{
    return topology == kPrimitiveTriangleStrip || topology == kPrimitiveQuads;
}

// Triangles from a strip: one per window, degenerate windows skipped, odd
// windows with their first two indices swapped to keep the winding.
template <class Out, class Index>
void AppendStripTriangles(Out& out, const Index* indices, uint32_t count)
{
    // Written as j + 2 < count because count - 2 would wrap for strips of fewer than two indices;
    // such strips give nothing.
    for (uint32_t j = 0; j + 2 < count; ++j)
    {
        Index a = indices[j], b = indices[j + 1], c = indices[j + 2];
        if (a == b || b == c || a == c)
            continue;
        // The swap follows the window's place in the strip, not the number of triangles written,
        // so a skipped degenerate window does not upset the winding after it. The strip 0 1 2 3
        // gives 0 1 2 and 2 1 3.
        if (j & 1)
            std::swap(a, b);
        out.push_back(a);
        out.push_back(b);
        out.push_back(c);
    }
}

// Splits a quad 0 1 2 3 along its 0-2 diagonal into 0 1 2 and 0 2 3, so four indices become six.
// One to three indices left over at the end are dropped.
template <class Out, class Index>
void AppendQuadTriangles(Out& out, const Index* indices, uint32_t count)
{
    for (uint32_t q = 0; q + 3 < count; q += 4)
    {
        const Index* quad = indices + q;
        out.push_back(quad[0]);
        out.push_back(quad[1]);
        out.push_back(quad[2]);
        out.push_back(quad[0]);
        out.push_back(quad[2]);
        out.push_back(quad[3]);
    }
}

// The extent is half the size: a minimum of (0, 0, 0) and a maximum of (2, 4, 6) give centre (1,
// 2, 3) and extent (1, 2, 3).
AABB BoundsFromMinMax(const Vector3f& min, const Vector3f& max)
{
    AABB box;
    box.m_Center = Vector3f((max.x + min.x) * 0.5f, (max.y + min.y) * 0.5f, (max.z + min.z) * 0.5f);
    box.m_Extent = Vector3f((max.x - min.x) * 0.5f, (max.y - min.y) * 0.5f, (max.z - min.z) * 0.5f);
    return box;
}

// Stands for "nothing to bound", so that the infinities a search starts from do not reach a stored
// box.
AABB ZeroBounds()
{
    return AABB{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
}

// The argument order matters for NaN: a comparison with it is false, so std::min and std::max keep
// the running value and a NaN coordinate is passed over.
void Grow(Vector3f& min, Vector3f& max, const Vector3f& p)
{
    min = Vector3f(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
    max = Vector3f(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
}

// Where the float positions start and how far apart they are; false when
// the mesh has none to take bounds from.
bool GetFloatPositions(const VertexData& data, const uint8_t*& base, size_t& stride)
{
    // The bytes are tested as well as the channel, because a mesh can keep its layout after
    // OnAfterLoad has freed its vertex bytes.
    if (data.GetDataPtr() == nullptr || !data.HasChannel(kShaderChannelVertex) ||
        data.GetChannel(kShaderChannelVertex).format != kChannelFormatFloat)
        return false;
    const ChannelInfo& channel = data.GetChannel(kShaderChannelVertex);
    base = data.GetDataPtr() + data.GetStream(channel.stream).offset + channel.offset;
    stride = data.GetStream(channel.stream).stride;
    return true;
}

// The bounds of the vertices runs of 16-bit indices name; indices past the
// vertices are skipped. Indices at even and odd positions go to two running
// pairs of values (halving the dependency chain), and a min or max of equal
// values keeps the later one, so the result depends on the order the values
// are met in: runs added one after another give the same bits as one run
// as long as every run but the last has even length.
// Four-lane loads: the block keeps 16 spare bytes past its end, so a
// position's 16 bytes are always inside it; the fourth lane is ignored.
class IndexedBounds
{
public:
    // Just stores its arguments, so base may be null as long as Add is not called; SetIndices
    // relies on this when it wants no bounds.
    IndexedBounds(const uint8_t* base, size_t stride, uint32_t vertexCount)
        : m_Base(base), m_Stride(stride), m_VertexCount(vertexCount)
    {
    }

    // kChecked skips indices past the vertices; a caller that has already
    // found every index of the run in range leaves it out.
    template <bool kChecked = true>
    void Add(const uint16_t* indices, size_t count)
    {
        // Kept in registers for the run: the members would be loaded and
        // stored back on every index.
        __m128 min0 = m_Min0, min1 = m_Min1, max0 = m_Max0, max1 = m_Max1;
        const uint8_t* base = m_Base;
        const size_t stride = m_Stride;
        const uint32_t vertexCount = m_VertexCount;
        bool any = m_Any;
        size_t i = 0;
        for (; i + 1 < count; i += 2)
        {
            any |= Take<kChecked>(base, stride, vertexCount, indices[i], min0, max0);
            any |= Take<kChecked>(base, stride, vertexCount, indices[i + 1], min1, max1);
        }
        // An odd last index goes to the first pair. The next Add starts at the first pair again,
        // which is why an odd run in the middle would change the order in which values are met.
        if (i < count)
            any |= Take<kChecked>(base, stride, vertexCount, indices[i], min0, max0);
        m_Min0 = min0;
        m_Min1 = min1;
        m_Max0 = max0;
        m_Max1 = max1;
        m_Any = any;
    }

    // Folds the two running pairs into one box. Without the m_Any test an empty search would add
    // infinity to minus infinity and store NaN.
    AABB Result() const
    {
        float lo[4], hi[4];
        _mm_storeu_ps(lo, _mm_min_ps(m_Min0, m_Min1));
        _mm_storeu_ps(hi, _mm_max_ps(m_Max0, m_Max1));
        return m_Any ? BoundsFromMinMax(Vector3f(lo[0], lo[1], lo[2]), Vector3f(hi[0], hi[1], hi[2])) : ZeroBounds();
    }

private:
    template <bool kChecked>
    static bool Take(const uint8_t* base, size_t stride, uint32_t vertexCount, uint32_t index, __m128& min, __m128& max)
    {
        // With kChecked false the test is compiled out, and the load below relies on the caller
        // having compared the run's largest index with the vertex count.
        if (kChecked && index >= vertexCount)
            return false;
        // The index is widened first so that the byte offset of a large mesh is not computed in 32
        // bits.
        __m128 p = _mm_loadu_ps(reinterpret_cast<const float*>(base + size_t(index) * stride));
        min = _mm_min_ps(min, p);
        max = _mm_max_ps(max, p);
        return true;
    }

    const uint8_t* m_Base;
    size_t m_Stride;
    uint32_t m_VertexCount;
    // Starting at plus and minus infinity lets the first position replace both ends without a
    // special case.
    __m128 m_Min0 = _mm_set1_ps(INFINITY), m_Min1 = _mm_set1_ps(INFINITY);
    __m128 m_Max0 = _mm_set1_ps(-INFINITY), m_Max1 = _mm_set1_ps(-INFINITY);
    // Set once a vertex has been accepted; it tells a real box from the infinite starting values.
    bool m_Any = false;
};

// The index bytes a SetIndices call replaced are kept for the next call: the
// new list is built beside the old one and swapped in only once every index
// has passed the checks, so a refused call leaves the mesh as it was, and the
// next call writes into memory already handed out instead of faulting in a
// fresh mapping. One array at most, of 64 MB at most.
dynamic_array<uint8_t>* volatile s_SpareIndexBytes = nullptr;

// The exchange empties the slot and makes the caller the owner, so two threads cannot get the same
// array; the one that finds the slot empty gets a new array. The contents are stale and the size
// is not set: the caller resizes, fills and finally passes the array to GiveBackSpareIndexBytes. A
// spare of 1 MB is freed for a request of 300 KB, because half of it is still more than was asked
// for.
dynamic_array<uint8_t>* TakeSpareIndexBytes(size_t bytes)
{
    dynamic_array<uint8_t>* spare = AtomicExchange(&s_SpareIndexBytes, (dynamic_array<uint8_t>*)nullptr);
    if (spare == nullptr)
        return VANTU_NEW(dynamic_array<uint8_t>, kMemVertexData, kMemVertexData);
    // Far more than asked for would stay with the mesh that takes it.
    if (spare->capacity() / 2 > bytes)
        spare->ClearAndFree();
    return spare;
}

// Takes ownership of the array; the caller must not touch it afterwards. An array too large to
// keep loses its memory but still goes into the slot, empty.
void GiveBackSpareIndexBytes(dynamic_array<uint8_t>* spare)
{
    // Small lists are kept too: a mesh rebuilt every frame then swaps
    // between its list and this one instead of allocating each time.
    if (!MayKeepSpareBlock(spare->capacity(), 0))
        spare->ClearAndFree();
    // Another thread may have filled the slot since this array was taken. The exchange hands back
    // whatever was there, and deleting it keeps the count at one.
    dynamic_array<uint8_t>* previous = AtomicExchange(&s_SpareIndexBytes, spare);
    if (previous != nullptr)
        VANTU_DELETE(previous, kMemVertexData);
}

// Frees the array left in the slot at class clean-up. One that is in use by a SetIndices call at
// that moment is not in the slot and is not seen here.
void ReleaseSpareIndexBytes()
{
    dynamic_array<uint8_t>* spare = AtomicExchange(&s_SpareIndexBytes, (dynamic_array<uint8_t>*)nullptr);
    if (spare != nullptr)
        VANTU_DELETE(spare, kMemVertexData);
}

// Very short vectors become zero rather than being divided by a length near zero, which would give
// huge or undefined components.
Vector3f NormalizedOrZero(const Vector3f& v)
{
    float length = Magnitude(v);
    if (length <= 1e-5f)
        return Vector3f(0, 0, 0);
    return Vector3f(v.x / length, v.y / length, v.z / length);
}
}  // namespace

Mesh::Mesh(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_SharedData(VANTU_NEW(MeshSharedData, kMemVertexData)),
      m_SubMeshes(kMemVertexData),
      m_ObjectUsers(this)
{
    // A new mesh has one empty sub-mesh, so sub-mesh index 0 is valid for SetIndices straight
    // away.
    m_SubMeshes.push_back(SubMesh());
}

// The data block is released, not deleted, because a holder from AcquireSharedMeshData may still
// be reading it.
Mesh::~Mesh()
{
    // A mesh destroyed without its clean-up still lets its users go.
    m_ObjectUsers.Clear();
    m_CollisionShapes.Release();
    if (m_SharedData != nullptr)
        m_SharedData->Release(kMemVertexData);
}

// Registered at the end of the file as a class callback. The spare blocks belong to no single
// mesh, so no mesh destructor frees them.
void Mesh::CleanupClass()
{
    ReleaseSpareVertexBlock();
    ReleaseSpareIndexBytes();
}

// Copy on write: with a count of 1 the mesh is the sole holder and edits in place. Otherwise it
// moves to a copy and the other holders keep the old bytes unchanged. References into the old
// block must be fetched again after this call.
void Mesh::UnshareMeshData()
{
    if (m_SharedData->GetRefCount() == 1)
        return;
    MeshSharedData* copy = VANTU_NEW(MeshSharedData, kMemVertexData, *m_SharedData);
    // The mesh's own reference is dropped last, so the source stays alive while it is being
    // copied.
    MeshSharedData* old = m_SharedData;
    m_SharedData = copy;
    old->Release(kMemVertexData);
}

// The extra reference makes the next UnshareMeshData copy, so the holder sees the bytes as they
// are now. Every call must be matched by a release of the returned block.
MeshSharedData* Mesh::AcquireSharedMeshData() const
{
    m_SharedData->AddRef();
    return m_SharedData;
}

// ---- Vertices ----

bool Mesh::ResizeVertices(uint32_t vertexCount, uint32_t channels)
{
    // With no formatted channels the format table is not consulted by the resize; channels that
    // are added get the default formats.
    ResizeVerticesInternal(vertexCount, channels, 0, DefaultChannelFormats);
    return true;
}

bool Mesh::ResizeVerticesWithFormats(uint32_t vertexCount, uint32_t channels, uint32_t formattedChannels,
                                     const ChannelFormat formats[kShaderChannelCount])
{
    ResizeVerticesInternal(vertexCount, channels, formattedChannels, formats);
    return true;
}

void Mesh::ChooseResizeStreams(const VertexData& current, bool skinned, uint32_t masks[kMaxVertexStreams])
{
    if (skinned)
    {
        // Skinning rewrites position, normal and tangent: they get a stream
        // of their own.
        masks[0] = 0x83;
        // The two masks cover bits 0 to 7 without overlap: 0x83 is bits 0, 1 and 7, and 0x7C is
        // bits 2 to 6.
        masks[1] = 0x7C;
        masks[2] = masks[3] = 0;
        return;
    }
    // Streams 1 to 3 keep their channels, and stream 0 takes whatever they do not claim. A channel
    // that is new to the mesh therefore lands in stream 0 instead of having no stream.
    current.GetStreamChannelMasks(masks);
    masks[0] = kAllShaderChannelsMask & ~(masks[1] | masks[2] | masks[3]);
}

// Brings the vertex block to the given count, channel set and formats. channels is the full set
// wanted afterwards, and formattedChannels marks those whose format comes from the caller. Users
// are not told here: SetChannel and Clear follow up with SetChannelsDirty.
void Mesh::ResizeVerticesInternal(uint32_t vertexCount, uint32_t channels, uint32_t formattedChannels,
                                  const ChannelFormat formats[kShaderChannelCount])
{
    channels &= kAllShaderChannelsMask;
    formattedChannels &= kAllShaderChannelsMask;
    const VertexData& current = GetVertexData();
    uint32_t currentChannels = current.GetChannelMask();
    // Nothing to do when count and channels already match. A formatted channel always goes on,
    // since its format may differ even if the channel is present.
    if (vertexCount == current.GetVertexCount() && formattedChannels == 0 && channels == currentChannels)
        return;
    MeshSharedData& data = GetWritableData();
    uint32_t masks[kMaxVertexStreams];
    ChooseResizeStreams(data.GetVertexData(), !data.GetSkin().empty(), masks);
    ChannelFormat useFormats[kShaderChannelCount];
    for (int c = 0; c < kShaderChannelCount; ++c)
        useFormats[c] = (formattedChannels & (1u << c)) ? formats[c] : DefaultChannelFormats[c];
    // Formatted channels are listed as added even when present, so that they are laid out anew.
    // With channels 0x03 present, 0x05 wanted and none formatted, 0x04 is added and 0x02 removed.
    uint32_t add = formattedChannels | (channels & ~currentChannels);
    uint32_t remove = currentChannels & ~channels;
    data.GetVertexData().Resize(vertexCount, add, remove, masks, useFormats);
    // A skinned mesh needs one influence record per vertex, so the skin follows the vertex count.
    // The records gained are zeroed because the resize leaves them uninitialized.
    if (!data.GetSkin().empty())
    {
        size_t old = data.GetSkin().size();
        data.GetSkin().resize_uninitialized(vertexCount);
        if (vertexCount > old)
            std::memset(data.GetSkin().data() + old, 0, (vertexCount - old) * sizeof(BoneInfluence));
    }
    m_VerticesDirty = 1;
}

// Replaces one channel with count tightly packed values and makes count the vertex count of the
// whole mesh, so the other channels are resized with it. The channel is added if missing. A null
// source is accepted with a count of 0, which empties the vertices; with any other count the call
// fails before changing anything. channel must be a valid channel number, as it is used as a shift
// and an index.
bool Mesh::SetChannel(int channel, int format, int dimension, const void* source, uint32_t count)
{
    if (source == nullptr && count != 0)
        return false;
    uint32_t bit = 1u << channel;
    const ChannelInfo& info = GetVertexData().GetChannel(channel);
    // The current format is read before the resize below, which may change it.
    bool sameFormat = info.format == format && info.dimension == dimension && GetVertexData().HasChannel(channel);
    if (count != GetVertexCount() || !sameFormat)
    {
        ChannelFormat formats[kShaderChannelCount];
        GetVertexData().GetChannelFormats(formats);
        formats[channel] = {uint8_t(format), uint8_t(dimension)};
        // A change of count alone passes no formatted channels; a new format or a missing channel
        // passes this channel's bit so that the given format is used.
        ResizeVerticesInternal(count, GetAvailableChannels() | bit, sameFormat ? 0 : bit, formats);
    }
    MeshSharedData& data = GetWritableData();
    if (count > 0)
    {
        // The view describes the caller's array as a vertex block with one channel, so the
        // ordinary channel copy can read it. The const is cast away for the view's sake; the view
        // is the source of the copy.
        VertexData view;
        view.InitSingleChannel(const_cast<void*>(source), count, channel, format, dimension);
        CopyVertexDataChannels(count, bit, view, data.GetVertexData());
    }
    // Runs for a count of 0 too, since losing the vertices is also a change the users must hear
    // of.
    SetChannelsDirty(bit, false);
    return true;
}

// Also sets the vertex count. The bounds stay as they were until RecalculateBounds or SetBounds is
// called.
void Mesh::SetVertices(const Vector3f* positions, uint32_t count)
{
    SetChannel(kShaderChannelVertex, kChannelFormatFloat, 3, positions, count);
}

bool Mesh::SetNormals(const Vector3f* normals, uint32_t count)
{
    return SetChannel(kShaderChannelNormal, kChannelFormatFloat, 3, normals, count);
}

// The set number is added to the first texture coordinate channel, so a value outside 0 to 3 would
// reach an unrelated channel.
bool Mesh::SetUv(int set, const Vector2f* uvs, uint32_t count)
{
    if (set < 0 || set > 3)
        return false;
    return SetChannel(kShaderChannelTexCoord0 + set, kChannelFormatFloat, 2, uvs, count);
}

bool Mesh::SetColors(const ColorRGBA32* colors, uint32_t count)
{
    return SetChannel(kShaderChannelColor, kChannelFormatColor, 4, colors, count);
}

namespace
{
// Copies one channel of the vertex data into a plain array of the given
// format, converting; zeros when the channel or the bytes are absent.
void ExtractChannel(const VertexData& data, int channel, int format, int dimension, void* out)
{
    uint32_t count = data.GetVertexCount();
    size_t bytes = size_t(count) * GetVertexFormatSize(format) * uint32_t(dimension);
    // An empty mesh has no arrays to fill (the caller's may be null).
    if (bytes == 0)
        return;
    // A mesh whose bytes were freed after loading still has its vertex count, so the caller's
    // array is cleared instead of being left unwritten.
    if (!data.HasChannel(channel) || data.GetDataPtr() == nullptr)
    {
        std::memset(out, 0, bytes);
        return;
    }
    // Here the view wraps the output array, and the copy writes through it, converting to the
    // requested format on the way.
    VertexData view;
    view.InitSingleChannel(out, count, channel, format, dimension);
    CopyChannels(count, 1u << channel, data.GetStreams(), data.GetChannels(), data.GetDataPtr(), view.GetStreams(),
                 view.GetChannels(), view.GetDataPtr());
}
}  // namespace

void Mesh::ExtractVertexArray(Vector3f* out) const
{
    ExtractChannel(GetVertexData(), kShaderChannelVertex, kChannelFormatFloat, 3, out);
}

void Mesh::ExtractColorArray(ColorRGBA32* out) const
{
    ExtractChannel(GetVertexData(), kShaderChannelColor, kChannelFormatColor, 4, out);
}

// Same channel as ExtractColorArray, but asked for as four floats, so the conversion happens
// during the copy.
void Mesh::ExtractColorArrayConverting(ColorRGBAf* out) const
{
    ExtractChannel(GetVertexData(), kShaderChannelColor, kChannelFormatFloat, 4, out);
}

// out must hold dimension floats per vertex, and set must be 0 to 3 because it is added to a
// channel number.
void Mesh::ExtractUvArray(int set, float* out, int dimension) const
{
    ExtractChannel(GetVertexData(), kShaderChannelTexCoord0 + set, kChannelFormatFloat, dimension, out);
}

void Mesh::MarkCollisionDirty()
{
    m_CollisionShapes.MarkStale();
}

// The common end of an edit: call it once the data is in its final state, because the users are
// messaged from here. Flags are only ever added; UploadToGPU clears them.
void Mesh::SetChannelsDirty(uint32_t changedChannels, bool indicesChanged)
{
    m_VerticesDirty |= changedChannels != 0;
    m_IndicesDirty |= indicesChanged;
    // Collision shapes and cached bone bounds depend on positions and triangles, so a change of
    // colours or texture coordinates alone leaves them valid.
    if ((changedChannels & (1u << kShaderChannelVertex)) != 0 || indicesChanged)
    {
        MarkCollisionDirty();
        m_CachedBonesBounds.clear();
    }
    m_ObjectUsers.SendMessageNoData(kOnDidModifyMesh);
}

// ---- Indices and sub-meshes ----

void Mesh::SwapIndexBytes()
{
    // Reverses the byte order of the stored 16-bit indices in place: 0x1234 becomes 0x3412. An odd
    // byte at the end is left alone.
    dynamic_array<uint8_t>& bytes = GetWritableData().GetIndexBytes();
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        std::swap(bytes[i], bytes[i + 1]);
}

// Null means there is nothing to read: a bad sub-mesh number, no index bytes, or a start beyond
// them. A start exactly at the end is allowed and fits an empty sub-mesh.
const uint16_t* Mesh::GetSubMeshIndexData(int subMesh) const
{
    const dynamic_array<uint8_t>& bytes = GetIndexBytes();
    if (subMesh < 0 || subMesh >= GetSubMeshCount() || bytes.empty())
        return nullptr;
    uint32_t first = m_SubMeshes[size_t(subMesh)].firstByte;
    if (first > bytes.size())
        return nullptr;
    return reinterpret_cast<const uint16_t*>(bytes.data() + first);
}

namespace
{
// Indices are stored and their bounds taken a run at a time, so that the
// bounds read the stored run back from the cache. Even, so that the bounds'
// two chains carry on across runs.
const uint32_t kIndexRun = 4096;

// Stores the indices in 16 bits at out and finds their smallest and largest;
// with bounds given, also takes the bounds of the vertices they name for as
// long as no index has been found that the call will refuse.
template <class Index>
void StoreIndices(const Index* indices, uint32_t count, uint16_t* out, IndexedBounds* bounds, uint32_t vertexCount,
                  uint32_t& smallest, uint32_t& largest)
{
    // Starting values that any index replaces. With a count of 0 they are returned as they are,
    // smallest above largest.
    smallest = 0xFFFFFFFFu;
    largest = 0;
    for (uint32_t at = 0; at < count; at += kIndexRun)
    {
        uint32_t run = std::min(kIndexRun, count - at);
        uint32_t lo, hi;
        // Storing comes first because the bounds below read the narrowed run from out, not the
        // caller's indices.
        StoreIndexRange(indices + at, run, out + at, lo, hi);
        smallest = std::min(smallest, lo);
        // largest covers all the runs so far, which is what allows the unchecked Add: every index
        // of the run has been shown to name an existing vertex.
        largest = std::max(largest, hi);
        // Once an index the call refuses is found, the bounds are moot.
        if (bounds != nullptr && largest < vertexCount && largest <= 0xFFFF)
            bounds->Add<false>(out + at, run);
    }
}

void ReportIndicesOutOfBounds(uint32_t count, uint32_t vertexCount, int32_t instanceID)
{
    char message[160];
    std::snprintf(message, sizeof(message),
                  "Failed setting triangles. Some indices are referencing out of bounds vertices. "
                  "IndexCount: %d, VertexCount: %d",
                  int(count), int(vertexCount));
    ErrorStringObject(message, instanceID);
}

// Indices are kept in 16 bits: a larger one would silently name another
// vertex once narrowed.
void ReportIndexAbove16Bits(uint32_t index, int32_t instanceID)
{
    char message[160];
    std::snprintf(message, sizeof(message),
                  "Failed setting triangles. Index %u does not fit in 16 bits (at most 65535).", index);
    ErrorStringObject(message, instanceID);
}
}  // namespace

// Replaces the indices of one sub-mesh and moves those behind it. A new list is built beside the
// old one and swapped in after its indices pass; a refused call leaves the indices and sub-meshes
// as they were. Without copying, the space is merely resized. Sub-mesh range and bounds come from
// the storing pass where possible, and the users are told last.
bool Mesh::SetIndices(const void* indices, uint32_t count, int subMeshIndex, int topology, uint32_t flags)
{
    // Must precede the references taken below, which would otherwise point into a block shared
    // with the device or another holder.
    UnshareMeshData();
    bool sixteenBit = (flags & kSetIndices16Bit) != 0;
    bool copy = (flags & kSetIndicesDontCopy) == 0;
    bool wholeMesh = (flags & kSetIndicesWholeMesh) != 0;
    bool recomputeBounds = (flags & kSetIndicesDontRecomputeBounds) == 0;
    // A null list is accepted when it is empty or when the caller asked for space without a copy.
    if (indices == nullptr && count != 0 && copy)
    {
        ErrorStringObject("failed setting triangles. triangles is NULL", GetInstanceID());
        return false;
    }
    if (subMeshIndex < 0 || subMeshIndex >= GetSubMeshCount())
    {
        ErrorStringObject("Failed setting triangles. Submesh index is out of bounds.", GetInstanceID());
        return false;
    }
    // Strips and quad lists are not held to a multiple; their incomplete ends are dropped on
    // conversion.
    if (topology == kPrimitiveTriangles && count % 3 != 0)
    {
        ErrorStringObject("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.",
                          GetInstanceID());
        return false;
    }

    MeshSharedData& data = *m_SharedData;
    dynamic_array<uint8_t>& bytes = data.GetIndexBytes();
    SubMesh& subMesh = m_SubMeshes[size_t(subMeshIndex)];
    // The bytes are treated as three parts: those before this sub-mesh, its old indices, and the
    // tail. Both limits are clamped to the array so the subtractions cannot wrap. Example: 24
    // bytes with this sub-mesh at byte 12 and 3 indices leave a tail of 6; setting 6 indices needs
    // 24 - 6 + 12 = 30 bytes.
    size_t first = std::min<size_t>(subMesh.firstByte, bytes.size());
    size_t oldBytes = std::min<size_t>(size_t(subMesh.indexCount) * 2, bytes.size() - first);
    size_t newBytes = size_t(count) * 2;
    size_t tail = bytes.size() - (first + oldBytes);
    uint32_t vertexCount = GetVertexCount();
    // The vertex range and, for a sub-mesh that takes its bounds now, the
    // bounds fall out of the pass that stores the indices.
    uint32_t smallest = 0xFFFFFFFFu, largest = 0;
    bool boundsTaken = false;
    AABB takenBounds = ZeroBounds();
    if (copy && count > 0)
    {
        dynamic_array<uint8_t>* built = TakeSpareIndexBytes(bytes.size() - oldBytes + newBytes);
        built->resize_uninitialized(bytes.size() - oldBytes + newBytes);
        // The neighbours' indices are carried over unchanged; the tail lands after the new
        // indices, at first + newBytes.
        if (first > 0)
            std::memcpy(built->data(), bytes.data(), first);
        if (tail > 0)
            std::memcpy(built->data() + first + newBytes, bytes.data() + first + oldBytes, tail);
        const uint8_t* positions = nullptr;
        size_t positionStride = 0;
        // Bounds are taken during the store if the sub-mesh needs its own box and there are float
        // positions to read. Whole-mesh calls use the mesh's box instead.
        boundsTaken = !wholeMesh && recomputeBounds && GetFloatPositions(GetVertexData(), positions, positionStride);
        IndexedBounds bounds(positions, positionStride, vertexCount);
        uint16_t* out = reinterpret_cast<uint16_t*>(built->data() + first);
        IndexedBounds* boundsWanted = boundsTaken ? &bounds : nullptr;
        if (sixteenBit)
            StoreIndices(static_cast<const uint16_t*>(indices), count, out, boundsWanted, vertexCount, smallest,
                         largest);
        else
            StoreIndices(static_cast<const uint32_t*>(indices), count, out, boundsWanted, vertexCount, smallest,
                         largest);
        // The largest index alone decides. Index 70000 in a mesh of 100 vertices is reported as
        // out of bounds; in a mesh of 80000 vertices it exists but does not fit in 16 bits.
        if (largest >= vertexCount || largest > 0xFFFF)
        {
            if (largest >= vertexCount)
                ReportIndicesOutOfBounds(count, vertexCount, GetInstanceID());
            else
                ReportIndexAbove16Bits(largest, GetInstanceID());
            // The mesh has not been touched yet, so returning the half-used array is all the
            // undoing needed.
            GiveBackSpareIndexBytes(built);
            return false;
        }
        // After the swap built holds the old bytes, which become the spare for the next call.
        bytes.swap(*built);
        GiveBackSpareIndexBytes(built);
        if (boundsTaken)
            takenBounds = bounds.Result();
    }
    else if (newBytes > oldBytes)
    {
        // Reached only when copying is off and the sub-mesh grows. The tail is shifted back and
        // the gap is filled with zeros, so the new indices name vertex 0 until the caller writes
        // them.
        size_t grow = newBytes - oldBytes;
        bytes.resize_uninitialized(bytes.size() + grow);
        // Computed after the resize, which may move the array. The tail's old and new places can
        // overlap, hence memmove.
        uint8_t* at = bytes.data() + first + oldBytes;
        std::memmove(at + grow, at, tail);
        std::memset(at, 0, grow);
    }
    else if (newBytes < oldBytes)
        bytes.erase(bytes.begin() + first + newBytes, bytes.begin() + first + oldBytes);
    subMesh.firstByte = uint32_t(first);
    subMesh.indexCount = count;
    subMesh.topology = topology;
    // Sub-meshes behind this one are packed again, each starting where the one before ends: a
    // start of 12 with 6 indices puts the next at byte 24.
    for (size_t i = size_t(subMeshIndex) + 1; i < m_SubMeshes.size(); ++i)
        m_SubMeshes[i].firstByte = m_SubMeshes[i - 1].firstByte + 2 * m_SubMeshes[i - 1].indexCount;

    if (wholeMesh)
    {
        // The whole vertex range and the mesh's box are assumed without looking at the indices,
        // and no bounds message is sent.
        subMesh.firstVertex = 0;
        subMesh.vertexCount = vertexCount;
        subMesh.localAABB = m_LocalAABB;
    }
    else
    {
        if (copy && count > 0)
        {
            // Both ends are included: indices from 4 to 9 give a first vertex of 4 and a count of
            // 6.
            subMesh.firstVertex = smallest;
            subMesh.vertexCount = largest - smallest + 1;
        }
        else
            RecalculateSubMeshVertexRange(subMeshIndex);
        if (recomputeBounds)
        {
            // Falls back to reading the stored indices when nothing was copied or no float
            // positions were found; the latter gives a zero box.
            if (boundsTaken)
                subMesh.localAABB = takenBounds;
            else
                RecalculateSubMeshBounds(subMesh);
            NotifyBoundsChanged();
        }
    }
    if (flags & kSetIndicesMarkCollisionDirty)
        MarkCollisionDirty();
    SetChannelsDirty(0, true);
    return true;
}

// Shrinking drops the last sub-meshes together with their index bytes; growing adds empty ones at
// the end. A count of 0 leaves no sub-mesh at all, unlike Clear, which leaves one.
void Mesh::SetSubMeshCount(uint32_t count, bool recomputeBounds)
{
    size_t current = m_SubMeshes.size();
    if (count == current)
        return;
    MeshSharedData& data = GetWritableData();
    dynamic_array<uint8_t>& bytes = data.GetIndexBytes();
    if (count == 0)
    {
        bytes.clear();
        m_SubMeshes.clear();
    }
    else if (count < current)
    {
        // Relies on the sub-meshes lying in order: the start of the first one removed is the end
        // of what is kept. Read before the list is shortened, while that entry still exists.
        size_t cut = std::min<size_t>(m_SubMeshes[count].firstByte, bytes.size());
        bytes.resize_uninitialized(cut);
        m_SubMeshes.resize_uninitialized(count);
    }
    else
    {
        for (size_t i = current; i < count; ++i)
        {
            // An added sub-mesh is empty and starts at the end of the bytes, where SetIndices can
            // later insert its indices.
            SubMesh added;
            added.firstByte = uint32_t(bytes.size());
            m_SubMeshes.push_back(added);
        }
        if (recomputeBounds)
            RecalculateBounds();
    }
}

// Finds the range by reading the stored indices, for calls where the storing pass did not supply
// it. An empty or unreadable sub-mesh gets 0 and 0.
void Mesh::RecalculateSubMeshVertexRange(int subMeshIndex)
{
    SubMesh& subMesh = m_SubMeshes[size_t(subMeshIndex)];
    const uint16_t* indices = GetSubMeshIndexData(subMeshIndex);
    if (subMesh.indexCount == 0 || indices == nullptr)
    {
        subMesh.firstVertex = 0;
        subMesh.vertexCount = 0;
        return;
    }
    uint16_t smallest = 0xFFFF, largest = 0;
    for (uint32_t i = 0; i < subMesh.indexCount; ++i)
    {
        smallest = std::min(smallest, indices[i]);
        largest = std::max(largest, indices[i]);
    }
    subMesh.firstVertex = smallest;
    // Widened before subtracting because indices 0 to 65535 give a count of 65536, one more than
    // 16 bits hold.
    subMesh.vertexCount = uint32_t(largest) - smallest + 1;
}

// Adds to what out already holds, so sub-meshes can be collected one after another. Strips and
// quads come out as triangles; a triangle list is copied with its indices widened to 32 bits.
void Mesh::AppendTriangles(std::vector<uint32_t>& out, int subMeshIndex) const
{
    if (subMeshIndex < 0 || subMeshIndex >= GetSubMeshCount())
    {
        ErrorStringObject("Failed getting triangles. Submesh index is out of bounds.", GetInstanceID());
        return;
    }
    const SubMesh& subMesh = m_SubMeshes[size_t(subMeshIndex)];
    const uint16_t* indices = GetSubMeshIndexData(subMeshIndex);
    // Relies on the enumeration: everything from kPrimitiveLines upwards is treated as having no
    // triangles.
    if (subMesh.topology >= kPrimitiveLines)
    {
        ErrorStringObject("Failed getting triangles. Submesh topology is lines or points.", GetInstanceID());
        return;
    }
    if (indices == nullptr)
        return;
    if (subMesh.topology == kPrimitiveTriangleStrip)
        AppendStripTriangles(out, indices, subMesh.indexCount);
    else if (subMesh.topology == kPrimitiveQuads)
        AppendQuadTriangles(out, indices, subMesh.indexCount);
    else
        out.insert(out.end(), indices, indices + subMesh.indexCount);
}

// A sub-mesh of lines or points reports an error and adds nothing, but the remaining ones are
// still collected.
void Mesh::GetTriangles(std::vector<uint32_t>& out) const
{
    out.clear();
    for (int i = 0; i < GetSubMeshCount(); ++i)
        AppendTriangles(out, i);
}

// The leading :: is needed because the member hides the free function of the same name, which
// counts by topology.
uint32_t Mesh::GetPrimitiveCount() const
{
    uint32_t total = 0;
    for (const SubMesh& subMesh : m_SubMeshes)
        total += ::GetPrimitiveCount(subMesh.indexCount, subMesh.topology);
    return total;
}

// ---- Bounds ----

void Mesh::NotifyBoundsChanged()
{
    // Two separate sets of users depend on the bounds, and both have to be told.
    m_ObjectUsers.SendMessageNoData(kOnDidModifyMeshBounds);
    m_IntermediateUsers.NotifyBoundsChanged();
}

// The number is handed out on first request and then stays. 0 means none yet, so counting starts
// at 1.
int32_t Mesh::GetSequenceID()
{
    // Main thread only, like every other mesh edit.
    static int32_t s_NextSequenceID = 0;
    if (m_SequenceID == 0)
        m_SequenceID = ++s_NextSequenceID;
    return m_SequenceID;
}

// Changes the mesh's box alone; the boxes of the sub-meshes keep their values.
void Mesh::SetBounds(const AABB& bounds)
{
    m_LocalAABB = bounds;
    NotifyBoundsChanged();
}

// Writes the box without telling anyone: SetIndices and RecalculateBounds send one message after
// they have finished.
void Mesh::RecalculateSubMeshBounds(SubMesh& subMesh) const
{
    const uint8_t* base;
    size_t stride;
    const dynamic_array<uint8_t>& bytes = GetIndexBytes();
    // An index range that runs past the stored bytes gives a zero box. The count is widened before
    // doubling so that the sum is not computed in 32 bits.
    if (subMesh.indexCount == 0 || !GetFloatPositions(GetVertexData(), base, stride) ||
        subMesh.firstByte + size_t(subMesh.indexCount) * 2 > bytes.size())
    {
        subMesh.localAABB = ZeroBounds();
        return;
    }
    IndexedBounds bounds(base, stride, GetVertexData().GetVertexCount());
    // Uses the checked form, because the vertices may have been reduced since these indices were
    // stored.
    bounds.Add(reinterpret_cast<const uint16_t*>(bytes.data() + subMesh.firstByte), subMesh.indexCount);
    subMesh.localAABB = bounds.Result();
}

// The mesh's box covers every vertex, used by an index or not, plus the blend-shaped positions.
// The sub-mesh boxes come from the indexed vertices in their rest pose, so a blend shape can make
// the mesh's box larger than all of them together.
void Mesh::RecalculateBounds()
{
    const VertexData& data = GetVertexData();
    Vector3f min(INFINITY, INFINITY, INFINITY), max(-INFINITY, -INFINITY, -INFINITY);
    bool any = false;
    if (data.GetDataPtr() != nullptr && data.HasChannel(kShaderChannelVertex) &&
        data.GetChannel(kShaderChannelVertex).format == kChannelFormatFloat)
    {
        const ChannelInfo& channel = data.GetChannel(kShaderChannelVertex);
        const uint8_t* p = data.GetDataPtr() + data.GetStream(channel.stream).offset + channel.offset;
        size_t stride = data.GetStream(channel.stream).stride;
        for (uint32_t v = 0; v < data.GetVertexCount(); ++v, p += stride)
        {
            Vector3f position;
            std::memcpy(&position, p, sizeof(position));
            Grow(min, max, position);
            any = true;
        }
        // A blend shape may move its vertices outside the rest pose.
        const uint8_t* base = data.GetDataPtr() + data.GetStream(channel.stream).offset + channel.offset;
        // Offsets are relative to the rest position, so that is read again for each one. The frame
        // is taken at full weight and by itself; offsets of several shapes are not summed.
        for (const BlendShapeVertex& shaped : m_SharedData->GetBlendShapeData().vertices)
        {
            if (shaped.index >= data.GetVertexCount())
                continue;
            Vector3f position;
            std::memcpy(&position, base + size_t(shaped.index) * stride, sizeof(position));
            Grow(min, max, position + shaped.vertex);
        }
    }
    // Without positions the search values are still infinite, so a zero box is stored instead.
    m_LocalAABB = any ? BoundsFromMinMax(min, max) : ZeroBounds();
    for (SubMesh& subMesh : m_SubMeshes)
        RecalculateSubMeshBounds(subMesh);
    NotifyBoundsChanged();
}

// ---- Whole mesh ----

void Mesh::Clear(bool keepVertexLayout)
{
    // Read before the vertices go, because the final SetChannelsDirty must name the channels that
    // were lost.
    uint32_t hadChannels = GetAvailableChannels();
    MeshSharedData& data = GetWritableData();
    m_SubMeshes.clear();
    m_SubMeshes.push_back(SubMesh());
    data.GetIndexBytes().clear();
    if (data.GetVertexData().GetVertexCount() > 0)
    {
        // Keeping the layout sets the count to 0 but leaves the channels in place for the next
        // fill. Otherwise the block is swapped with an empty one, and the old contents go out of
        // scope with the local.
        if (keepVertexLayout)
            ResizeVerticesInternal(0, hadChannels, 0, DefaultChannelFormats);
        else
        {
            VertexData empty;
            data.GetVertexData().Swap(empty);
            m_VerticesDirty = 1;
        }
    }
    data.GetSkin().clear();
    data.GetBlendShapeData().clear();
    ClearSkinCache();
    m_ColorOrderFlag = 0;
    SetChannelsDirty(hadChannels, true);
}

// Takes a copy of the source's vertices and transforms positions, normals and tangents in place,
// then copies the indices, skin and sub-meshes unchanged.
void Mesh::CopyTransformed(const Mesh& source, const Matrix4x4f& matrix)
{
    const VertexData& from = source.GetVertexData();
    MeshSharedData& data = GetWritableData();
    {
        VertexData copy(from, from.GetChannelMask());
        data.GetVertexData().Swap(copy);
    }
    VertexData& to = data.GetVertexData();
    Matrix4x4f inverse;
    Matrix3x3f normalMatrix;
    // A matrix that cannot be inverted, such as a flattening scale, falls back to its own 3x3 part
    // for normals. For a scale of 2 along x, the inverse turns normal (1, 1, 0) into (0.5, 1, 0)
    // before normalizing, where the matrix itself would give (2, 1, 0).
    bool invertible = matrix.InvertAffine(inverse);
    // Normals go through the inverse transpose of the 3x3 part.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            normalMatrix.Get(r, c) = invertible ? inverse.Get(c, r) : matrix.Get(r, c);
    // Runs op over one channel and leaves it as copied when it is absent, not float or has too few
    // components. Three floats are read and written, so a fourth component survives.
    auto transformAll = [&](int channel, int dimension, auto&& op)
    {
        if (!to.HasChannel(channel) || to.GetChannel(channel).format != kChannelFormatFloat ||
            to.GetChannel(channel).dimension < dimension || to.GetDataPtr() == nullptr)
            return;
        uint8_t* p = to.GetChannelDataPtr(channel);
        size_t stride = to.GetChannelStride(channel);
        for (uint32_t v = 0; v < to.GetVertexCount(); ++v, p += stride)
        {
            Vector3f value;
            std::memcpy(&value, p, sizeof(value));
            value = op(value);
            std::memcpy(p, &value, sizeof(value));
        }
    };
    // Positions are the only values that take the translation in the last column.
    transformAll(kShaderChannelVertex, 3,
                 [&](const Vector3f& v)
                 {
                     return Vector3f(
                         matrix.Get(0, 0) * v.x + matrix.Get(0, 1) * v.y + matrix.Get(0, 2) * v.z + matrix.Get(0, 3),
                         matrix.Get(1, 0) * v.x + matrix.Get(1, 1) * v.y + matrix.Get(1, 2) * v.z + matrix.Get(1, 3),
                         matrix.Get(2, 0) * v.x + matrix.Get(2, 1) * v.y + matrix.Get(2, 2) * v.z + matrix.Get(2, 3));
                 });
    transformAll(kShaderChannelNormal, 3,
                 [&](const Vector3f& v)
                 {
                     return NormalizedOrZero(Vector3f(
                         normalMatrix.Get(0, 0) * v.x + normalMatrix.Get(0, 1) * v.y + normalMatrix.Get(0, 2) * v.z,
                         normalMatrix.Get(1, 0) * v.x + normalMatrix.Get(1, 1) * v.y + normalMatrix.Get(1, 2) * v.z,
                         normalMatrix.Get(2, 0) * v.x + normalMatrix.Get(2, 1) * v.y + normalMatrix.Get(2, 2) * v.z));
                 });
    // Tangents lie along the surface, so they follow the matrix itself and not the inverse
    // transpose. Four components are required, and the fourth is carried over unchanged.
    transformAll(
        kShaderChannelTangent, 4,
        [&](const Vector3f& v)
        {
            return NormalizedOrZero(Vector3f(matrix.Get(0, 0) * v.x + matrix.Get(0, 1) * v.y + matrix.Get(0, 2) * v.z,
                                             matrix.Get(1, 0) * v.x + matrix.Get(1, 1) * v.y + matrix.Get(1, 2) * v.z,
                                             matrix.Get(2, 0) * v.x + matrix.Get(2, 1) * v.y + matrix.Get(2, 2) * v.z));
        });
    const MeshSharedData& sourceData = source.GetSharedMeshData();
    data.GetIndexBytes().assign(sourceData.GetIndexBytes().begin(), sourceData.GetIndexBytes().end());
    data.GetSkin().assign(sourceData.GetSkin().begin(), sourceData.GetSkin().end());
    m_SubMeshes.assign(source.m_SubMeshes.begin(), source.m_SubMeshes.end());
    m_ColorOrderFlag = source.m_ColorOrderFlag;
    m_LocalAABB = source.m_LocalAABB;
    m_VerticesDirty = 1;
    MarkCollisionDirty();
    SetChannelsDirty(from.GetChannelMask(), true);
    ClearSkinCache();
}

// ---- Life cycle ----

void Mesh::AdaptVertexFormatsToDevice()
{
    // Widens half-float channels to full floats on a device that cannot read them. The vertex
    // count and the assignment of channels to streams stay as they are.
    const VertexData& data = GetVertexData();
    ChannelFormat formats[kShaderChannelCount];
    data.GetChannelFormats(formats);
    uint32_t changed = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if (!data.HasChannel(c) || formats[c].format != kChannelFormatFloat16 || GetGraphicsCaps().hasHalfFloatVertex)
            continue;
        formats[c].format = kChannelFormatFloat;
        // A widened normal is always given three components, whatever it had before.
        if (c == kShaderChannelNormal)
            formats[c].dimension = 3;
        changed |= 1u << c;
    }
    if (changed == 0)
        return;
    MeshSharedData& writable = GetWritableData();
    uint32_t masks[kMaxVertexStreams];
    writable.GetVertexData().GetStreamChannelMasks(masks);
    // Passing the changed channels as added makes the resize lay them out in the new format. No
    // dirty flag is set here: OnAfterLoad sets both afterwards.
    writable.GetVertexData().Resize(GetVertexCount(), changed, 0, masks, formats);
}

// Collision shapes are prepared here, ahead of OnAfterLoad, for meshes whose usage flags ask for
// either kind.
void Mesh::OnAfterLoadThreaded()
{
    Super::OnAfterLoadThreaded();
    if (m_MeshUsageFlags & (kMeshUsageConvexCollision | kMeshUsageTriangleCollision))
        m_CollisionShapes.PrepareShapes(*this, uint32_t(m_MeshUsageFlags));
}

// The order matters: formats are adapted before the upload so that the device gets data it can
// read, and bytes are freed after the upload that needs them.
void Mesh::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    ClearSkinCache();
    AdaptVertexFormatsToDevice();
    m_VerticesDirty = 1;
    m_IndicesDirty = 1;
    UploadToGPU();
    // Readable meshes must still answer queries and accept edits, and skinned ones still need
    // their source vertices, so both keep their bytes.
    if (!m_IsReadable && m_SharedData->GetSkin().empty())
    {
        MeshSharedData& data = GetWritableData();
        // The layout and the vertex count stay for the mesh's users.
        if (!m_KeepVertices)
            data.GetVertexData().Deallocate();
        if (!m_KeepIndices)
            data.GetIndexBytes().ClearAndFree();
    }
}

// Users are told while the mesh is still whole and are unlinked next; shapes and device buffers go
// after that. Unlinking first would leave nobody to receive the message.
void Mesh::CleanupBeforeDestroy()
{
    MessageData data;
    data.SetData<Object*>(this, ClassID(Mesh));
    m_ObjectUsers.SendMessageWithData(kOnDidModifyMeshDelete, data);
    m_ObjectUsers.Clear();
    m_IntermediateUsers.NotifyDeletedAndUnlinkAll();
    m_CollisionShapes.Release();
    ReleaseDeviceBuffers();
    // The format comes from a cache and is not deleted here. With it null GetMeshBuffers reports
    // nothing to draw, and the dirty flags make a later upload start from scratch.
    m_VertexFormat = nullptr;
    m_VerticesDirty = 1;
    m_IndicesDirty = 1;
    Super::CleanupBeforeDestroy();
}

// ---- Device buffers ----

void Mesh::UploadToGPU()
{
    // Cheap to call before every draw: with no pending edits it returns at once.
    if (!m_VerticesDirty && !m_IndicesDirty)
        return;
    GfxDevice* device = GetGfxDevice();
    // The dirty flags stay set, so the upload is made up for once there is a device.
    if (device == nullptr)
        return;
    ReleaseSkinBuffers();
    // Keeps the bytes alive until the device has consumed the updates.
    MeshSharedData* data = AcquireSharedMeshData();
    const VertexData& vertices = data->GetVertexData();
    const char* name = GetName();
    if (m_VerticesDirty)
    {
        uint32_t count = vertices.GetVertexCount();
        for (int s = 0; s < kMaxVertexStreams; ++s)
        {
            const StreamInfo& stream = vertices.GetStream(s);
            // A stream without channels, vertices or bytes gives its buffer back, so a draw does
            // not bind stale data.
            if (stream.channelMask == 0 || count == 0 || vertices.GetDataPtr() == nullptr)
            {
                ReleaseVertexStream(s);
                continue;
            }
            VertexStreamSource& slot = m_VertexStreams[s];
            // The buffer is created once and refilled by later uploads. If creation fails, the
            // stream is left without a buffer.
            if (slot.buffer == nullptr)
                slot.buffer = device->CreateVertexBuffer();
            if (slot.buffer == nullptr)
                continue;
            device->UpdateVertexBuffer(slot.buffer, m_DynamicHint, m_SecondUsageHint, size_t(stream.stride) * count,
                                       vertices.GetDataPtr() + stream.offset, 1);
            device->SetVertexBufferName(slot.buffer, name);
            slot.stride = stream.stride;
        }
        // Looked up on every vertex upload, because an edit may have changed the channel layout.
        m_VertexFormat = GetMeshVertexFormatCache().GetOrCreate(vertices.GetChannels());
    }
    if (m_IndicesDirty)
    {
        const dynamic_array<uint8_t>& bytes = data->GetIndexBytes();
        size_t n = bytes.size() / 2;
        if (n == 0)
            ReleaseIndexBuffer();
        else
        {
            if (m_IndexBuffer == nullptr)
                m_IndexBuffer = device->CreateIndexBuffer();
            bool convert = false;
            for (const SubMesh& subMesh : m_SubMeshes)
                convert |= IsStripOrQuads(subMesh.topology);
            if (m_IndexBuffer != nullptr && convert)
            {
                // The converted buffer holds the original indices first and the generated
                // triangles behind them. Original byte offsets therefore stay valid and a strip
                // can be drawn either way.
                dynamic_array<uint16_t> all(kMemTempAlloc);
                all.assign(reinterpret_cast<const uint16_t*>(bytes.data()),
                           reinterpret_cast<const uint16_t*>(bytes.data()) + n);
                for (SubMesh& subMesh : m_SubMeshes)
                {
                    // Fewer than three strip indices or four quad indices make no triangle, so
                    // there is nothing to append.
                    bool strip = subMesh.topology == kPrimitiveTriangleStrip && subMesh.indexCount > 2;
                    bool quads = subMesh.topology == kPrimitiveQuads && subMesh.indexCount > 3;
                    if (!strip && !quads)
                        continue;
                    if (subMesh.firstByte + size_t(subMesh.indexCount) * 2 > bytes.size())
                        continue;
                    const uint16_t* source = reinterpret_cast<const uint16_t*>(bytes.data() + subMesh.firstByte);
                    size_t before = all.size();
                    // Appending may move the array; read from the mesh's own bytes.
                    if (strip)
                        AppendStripTriangles(all, source, subMesh.indexCount);
                    else
                        AppendQuadTriangles(all, source, subMesh.indexCount);
                    // With 1000 indices already in the array the triangles start at byte 2000. The
                    // count is measured, not computed, because degenerate strip windows are
                    // dropped.
                    subMesh.convertedFirstByte = uint32_t(before * 2);
                    subMesh.convertedIndexCount = uint32_t(all.size() - before);
                }
                device->UpdateIndexBuffer(m_IndexBuffer, m_DynamicHint, m_SecondUsageHint, all.size() * 2, all.data(),
                                          0);
            }
            else if (m_IndexBuffer != nullptr)
                device->UpdateIndexBuffer(m_IndexBuffer, m_DynamicHint, m_SecondUsageHint, n * 2, bytes.data(), 1);
            if (m_IndexBuffer != nullptr)
                device->SetIndexBufferName(m_IndexBuffer, name);
        }
    }
    // Gives the reference taken above to the device, which lets go of it when it has finished with
    // the bytes.
    device->ReleaseSharedMeshData(data);
    m_VerticesDirty = 0;
    m_IndicesDirty = 0;
}

bool Mesh::GetMeshBuffers(MeshBuffers& buffers, uint32_t wantedChannels, Mesh* additionalStreams, uint32_t flags)
{
    // A mesh that keeps no bytes must not upload again: UploadToGPU would find no vertex data and
    // release the buffers it is drawn from.
    if (m_IsReadable || m_KeepVertices)
        UploadToGPU();
    if (m_VertexFormat == nullptr || GetVertexCount() == 0)
    {
        buffers = MeshBuffers();
        return false;
    }
    uint32_t available = GetAvailableChannels();
    // With flags 0 the collection starts afresh. Otherwise the streams are appended to those
    // already in buffers, whose count must then be valid.
    if (flags == 0)
    {
        buffers.indexBuffer = m_IndexBuffer;
        buffers.streamCount = 0;
    }
    for (const VertexStreamSource& slot : m_VertexStreams)
    {
        // Stops at the first empty slot, so streams are expected to fill the slots from 0 without
        // gaps.
        if (slot.buffer == nullptr || buffers.streamCount >= MeshBuffers::kMaxStreams)
            break;
        buffers.streams[buffers.streamCount++] = slot;
    }
    MeshVertexFormat* secondFormat = nullptr;
    if (additionalStreams != nullptr)
    {
        // Nothing else draws a mesh that only lends its streams: its edits
        // reach the device here, or its streams would stay unbound.
        if (additionalStreams->m_IsReadable || additionalStreams->m_KeepVertices)
            additionalStreams->UploadToGPU();
        int appended = 0;
        for (const VertexStreamSource& slot : additionalStreams->m_VertexStreams)
        {
            if (slot.buffer == nullptr)
                break;
            // Four streams at most: what would need a fifth is dropped.
            if (buffers.streamCount >= MeshBuffers::kMaxStreams)
            {
                ErrorStringObject("A vertex channel needs a fifth vertex stream and is dropped", GetInstanceID());
                break;
            }
            buffers.streams[buffers.streamCount++] = slot;
            ++appended;
        }
        // The lender's channels and format count only if at least one of its streams was bound;
        // otherwise the declaration would describe data that is not there.
        if (appended > 0)
        {
            available |= additionalStreams->GetAvailableChannels();
            secondFormat = additionalStreams->m_VertexFormat;
        }
    }
    // Default streams are added last, once it is known which of the wanted channels the bound
    // streams provide.
    if ((flags & 1) == 0)
    {
        MeshBuffers::AddDefaultStreams(buffers, GetVertexCount(), wantedChannels, available);
        buffers.vertexDecl = m_VertexFormat->GetVertexDeclaration(wantedChannels, secondFormat);
    }
    return buffers.indexBuffer != nullptr || buffers.streamCount > 0;
}

// Out-of-range numbers are clamped to the nearest sub-mesh, and a mesh without sub-meshes gives a
// default range. Converted ranges are filled in by UploadToGPU, so ask after the upload.
DrawBuffersRange Mesh::GetSubMeshDrawRange(int subMeshIndex, bool stripsAsTriangles) const
{
    DrawBuffersRange range;
    if (m_SubMeshes.empty())
        return range;
    subMeshIndex = std::clamp(subMeshIndex, 0, GetSubMeshCount() - 1);
    const SubMesh& subMesh = m_SubMeshes[size_t(subMeshIndex)];
    range.topology = uint32_t(subMesh.topology);
    range.firstIndexByte = subMesh.firstByte;
    range.indexCount = subMesh.indexCount;
    range.baseVertex = subMesh.baseVertex;
    range.firstVertex = subMesh.firstVertex;
    range.vertexCount = subMesh.vertexCount;
    // No device draws quads: a quad list always comes as its triangles, also
    // when strips are asked for as triangles too (a patch draw wants
    // triangles of every sub-mesh).
    bool convert =
        subMesh.topology == kPrimitiveQuads || (stripsAsTriangles && subMesh.topology == kPrimitiveTriangleStrip);
    if (convert)
    {
        // Only the index part is replaced: the triangles name the same vertices, so the vertex
        // range still fits.
        range.topology = kPrimitiveTriangles;
        range.firstIndexByte = subMesh.convertedFirstByte;
        range.indexCount = subMesh.convertedIndexCount;
    }
    return range;
}

// Copies the channel and stream tables, but data points into the mesh's own storage and must not
// be used after the vertices are resized or freed.
void Mesh::GetVertexDataLayout(VertexDataLayout& out) const
{
    const VertexData& data = GetVertexData();
    std::copy(data.GetChannels(), data.GetChannels() + kShaderChannelCount, out.channels);
    std::copy(data.GetStreams(), data.GetStreams() + kMaxVertexStreams, out.streams);
    out.data = data.GetDataPtr();
    out.dataSize = data.GetDataSize();
    out.vertexCount = data.GetVertexCount();
}

// The pointer is cleared even when there is no device left to delete the buffer, so a second call
// does nothing.
void Mesh::ReleaseIndexBuffer()
{
    if (m_IndexBuffer != nullptr)
    {
        if (GfxDevice* device = GetGfxDevice())
            device->DeleteIndexBuffer(m_IndexBuffer);
    }
    m_IndexBuffer = nullptr;
}

void Mesh::ReleaseVertexStream(int stream)
{
    VertexStreamSource& slot = m_VertexStreams[stream];
    if (slot.buffer != nullptr)
    {
        if (GfxDevice* device = GetGfxDevice())
            device->DeleteVertexBuffer(slot.buffer);
    }
    // Resetting the whole slot clears the stride with the buffer; GetMeshBuffers takes the null
    // buffer as the end of the streams.
    slot = VertexStreamSource();
}

void Mesh::ReleaseDeviceBuffers()
{
    ReleaseIndexBuffer();
    for (int s = 0; s < kMaxVertexStreams; ++s)
        ReleaseVertexStream(s);
    ReleaseSkinBuffers();
}

VANTU_IMPLEMENT_OBJECT_CLASS(Mesh, "Mesh")

VANTU_CORE_CLASS_REGISTRATION(Mesh)
{
    // Hooks CleanupClass in as the class's clean-up callback, which is what frees the spare vertex
    // and index blocks.
    RegisterClassCallbacks(ClassID(Mesh), &Mesh::RegisterClassRecord, nullptr, nullptr, &Mesh::CleanupClass);
}
