/*
 * Turns a run of world points into a camera-facing triangle strip and draws it.
 * BuildLineStripChunk borrows vertex memory from the device's dynamic buffer, lets BuildLineStrip
 * fill it and releases it; DrawLineStripChunk then draws that chunk, so it belongs right after a
 * successful build. Both halves ask for the current camera, which has to be the same one: the
 * first moves the points into camera space and the second sets the matrix that leads back to the
 * world. LineStripPoints gives callers scratch memory for the points.
 */
#include "Runtime/Renderers/LineStripBuilder.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/ChannelVertexDeclaration.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Image/ImagePixelReads.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

template <class TransferFunction>
void LineColorField::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    uint32_t packed = value.GetUInt32();
    transfer.Transfer(packed, "rgba", 1);
    // The swapping readers reverse the word; the colour's bytes are stored
    // in their own order, so they are turned back.
    bool swapped = std::is_same_v<TransferFunction, SwappedReadTransfer>;
    // The safe reader learns at run time whether the stream is swapped; for the other transfers
    // the type alone tells. Stored bytes 11 22 33 44 reach this point as 44 33 22 11 from a
    // swapping reader, and a second swap restores them.
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        swapped = (transfer.GetOptions() & TransferOption::SwapBytes) != 0;
    if (swapped)
        packed = __builtin_bswap32(packed);
    value = ColorRGBA32(packed);
}

template <class TransferFunction>
void LineParameters::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(startWidth, "startWidth", 0x800);
    transfer.Transfer(endWidth, "endWidth", 0x800);
    // The field wraps a reference, so a read lands directly in startColor and nothing has to be
    // copied back.
    LineColorField start{startColor};
    transfer.Transfer(start, "m_StartColor", 0x800);
    LineColorField end{endColor};
    transfer.Transfer(end, "m_EndColor", 0x800);
}

VANTU_INSTANTIATE_TRANSFER(LineColorField)
VANTU_INSTANTIATE_TRANSFER(LineParameters)

uint32_t SampleColorArray(const uint32_t* table, uint32_t position)
{
    // The upper 16 bits pick the entry and the next eight the blend; the lowest eight are dropped.
    // Position 0x18000 gives index 1 and f = 128, halfway between entries 1 and 2. The entry after
    // the index is read even when f is 0, so it must exist.
    const uint32_t index = position >> 16;
    const uint32_t f = (position >> 8) & 255u;
    const uint32_t c0 = table[index];
    const uint32_t c1 = table[index + 1];
    // Two channels are blended in one word, with eight spare bits above each for the product.
    // Differences may wrap below zero; the mask removes the excess. From 0 to 255 with f = 128 a
    // channel becomes 255 * 128 >> 8 = 127.
    const uint32_t low = ((c0 & 0x00FF00FFu) + ((((c1 & 0x00FF00FFu) - (c0 & 0x00FF00FFu)) * f) >> 8)) & 0x00FF00FFu;
    // The other two channels are shifted down before the multiplication, so the product ends up in
    // their own place and needs no shift back.
    const uint32_t high =
        (((((c1 >> 8) & 0x00FF00FFu) - ((c0 & 0xFF00FF00u) >> 8)) * f) + (c0 & 0xFF00FF00u)) & 0xFF00FF00u;
    return low | high;
}

void BuildLineStrip(LineParameters& params, const Vector3f* points, int count)
{
    const Matrix4x4f& m = params.viewMatrix;
    const float m00 = m.Get(0, 0), m01 = m.Get(0, 1), m02 = m.Get(0, 2), m03 = m.Get(0, 3);
    const float m10 = m.Get(1, 0), m11 = m.Get(1, 1), m12 = m.Get(1, 2), m13 = m.Get(1, 3);
    const float m20 = m.Get(2, 0), m21 = m.Get(2, 1), m22 = m.Get(2, 2), m23 = m.Get(2, 3);
    auto toCamera = [&](const Vector3f& p)
    {
        return Vector3f(m00 * p.x + m01 * p.y + m02 * p.z + m03, m10 * p.x + m11 * p.y + m12 * p.z + m13,
                        m20 * p.x + m21 * p.y + m22 * p.z + m23);
    };
    LineVertex* out = params.output;
    const uint32_t* table = reinterpret_cast<const uint32_t*>(params.colorTable);
    const float startWidth = params.startWidth, endWidth = params.endWidth;
    const ColorRGBAf start(params.startColor.r / 255.0f, params.startColor.g / 255.0f, params.startColor.b / 255.0f,
                           params.startColor.a / 255.0f);
    const ColorRGBAf end(params.endColor.r / 255.0f, params.endColor.g / 255.0f, params.endColor.b / 255.0f,
                         params.endColor.a / 255.0f);
    // Without a total the chunk is the whole line and firstIndex is ignored. The total must be at
    // least 2, or the division by last below would be by zero.
    const int total = params.totalCount > 0 ? params.totalCount : count;
    const float last = float(total - 1);
    const int firstIndex = params.totalCount > 0 ? params.firstIndex : 0;
    Vector3f boundsMin = params.bounds->m_Min, boundsMax = params.bounds->m_Max;

    Vector3f current = toCamera(points[0]);
    Vector3f direction(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < count; ++i)
    {
        // With no point to follow, next stays equal to current and direction keeps its value from
        // the step before.
        Vector3f next = current;
        // The last point keeps the last segment's direction.
        if (i < count - 1 || params.nextPoint != nullptr)
        {
            next = toCamera(i < count - 1 ? points[i + 1] : *params.nextPoint);
            // At a chunk's end nextPoint gives the last point the same direction that the next
            // chunk computes for its first point. Both chunks therefore place the shared point's
            // two vertices alike, and the seam doesn't show.
            direction = current - next;
        }
        // The camera is at the origin, so current is also the line of sight. Its cross product
        // with the direction is at right angles to both, and x and y of it are the way to widen
        // the ribbon. For the point (0,0,-5) and the direction (-1,0,0) this gives (0,5), scaled
        // to (0,1) below.
        float sx = current.y * direction.z - current.z * direction.y;
        float sy = current.z * direction.x - current.x * direction.z;
        const float lengthSquared = sx * sx + sy * sy;
        // Repeated points, or a segment running straight along the line of sight, give zero here.
        // Skipping the division avoids a NaN, and the ribbon narrows to nothing at that point.
        if (lengthSquared != 0.0f)
        {
            const float scale = 1.0f / std::sqrt(lengthSquared);
            sx *= scale;
            sy *= scale;
        }
        // t runs over the whole line, not the chunk, so width and colour continue across chunks.
        // Index 2 of 5 points gives 2 / 4 = 0.5; widths 1 and 3 then blend to 2, or 1 to each
        // side.
        const float t = float(firstIndex + i) / last;
        const float halfWidth = ((1.0f - t) * startWidth + t * endWidth) * 0.5f;
        const float ox = halfWidth * sx, oy = halfWidth * sy;
        ColorRGBA32 color;
        // At t = 1 the position is 262143, or 0x3FFFF: index 3 with f = 255. The sampler then also
        // reads entry 4, so a colour table needs at least five entries.
        if (table != nullptr)
            color = ColorRGBA32(SampleColorArray(table, uint32_t(t * 262143.0f)));
        else
        {
            const float u = 1.0f - t;
            const ColorRGBAf blended(u * start.r + t * end.r, u * start.g + t * end.g, u * start.b + t * end.b,
                                     u * start.a + t * end.a);
            color = ConvertColorToColor32(blended);
        }
        out[0].position = Vector3f(current.x - ox, current.y - oy, current.z);
        out[0].color = color;
        out[0].uv = Vector2f(t, 1.0f);
        out[1].position = Vector3f(current.x + ox, current.y + oy, current.z);
        out[1].color = color;
        out[1].uv = Vector2f(t, 0.0f);
        out += 2;

        // The bounds hold the world points, not the widened ribbon.
        const Vector3f& p = points[i];
        boundsMin.x = std::min(boundsMin.x, p.x);
        boundsMin.y = std::min(boundsMin.y, p.y);
        boundsMin.z = std::min(boundsMin.z, p.z);
        boundsMax.x = std::max(boundsMax.x, p.x);
        boundsMax.y = std::max(boundsMax.y, p.y);
        boundsMax.z = std::max(boundsMax.z, p.z);
        current = next;
    }
    // The output pointer is left just past the last vertex written: three points move it on by six
    // vertices, or 144 bytes.
    params.output = out;
    params.bounds->m_Min = boundsMin;
    params.bounds->m_Max = boundsMax;
}

LineStripPoints::LineStripPoints(int count) : m_Points(reinterpret_cast<Vector3f*>(m_Stack))
{
    const size_t bytes = size_t(count) * sizeof(Vector3f);
    // 165 points take 1980 bytes, and with the 15 added that is 1995, which still fits. 166 points
    // come to 2007 and go to the heap.
    if (bytes + 15 > kStackBytes)
    {
        m_Heap = VANTU_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16);
        m_Points = static_cast<Vector3f*>(m_Heap);
    }
}

LineStripPoints::~LineStripPoints()
{
    // m_Heap stays null for points on the stack, so it also tells whether there is anything to
    // free. The label must match the one used to allocate.
    if (m_Heap != nullptr)
        VANTU_FREE(kMemTempAlloc, m_Heap);
}

bool BuildLineStripChunk(LineParameters& params, const Vector3f* points, int count, MinMaxAABB& bounds)
{
    GfxDevice* device = GetGfxDevice();
    const Camera* camera = GetRenderManager().GetCurrentCamera();
    if (device == nullptr || camera == nullptr || count < 2)
        return false;
    DynamicVBO& vbo = device->GetDynamicVBO();
    void* vertices = nullptr;
    uint16_t* indices = nullptr;
    const uint32_t vertexCount = uint32_t(count) * 2u;
    // No indices are requested: the strip takes its vertices in the order they are written.
    if (!vbo.GetChunk(sizeof(LineVertex), vertexCount, 0, kPrimitiveTriangleStrip, &vertices, &indices) ||
        vertices == nullptr)
        return false;
    // The output pointer refers to the borrowed chunk and the bounds to the caller's box, so both
    // are set before each build.
    params.output = static_cast<LineVertex*>(vertices);
    params.bounds = &bounds;
    params.viewMatrix = camera->GetWorldToCameraMatrix();
    BuildLineStrip(params, points, count);
    vbo.ReleaseChunk(vertexCount, 0);
    return true;
}

void DrawLineStripChunk(const Renderer& renderer, const ChannelAssigns& channels, ChannelVertexDeclaration& declaration)
{
    GfxDevice* device = GetGfxDevice();
    const Camera* camera = GetRenderManager().GetCurrentCamera();
    if (device == nullptr || camera == nullptr)
        return;
    // The vertices are in camera space already.
    device->SetWorldMatrix(camera->GetCameraToWorldMatrix().GetPtr());
    if (const MaterialPropertyBlock* block = static_cast<const BaseRenderer&>(renderer).GetCustomProperties())
        device->SetMaterialProperties(*block);
    VertexDeclaration* vertexDeclaration = nullptr;
    IChannelVertexFormats* formats = GetModuleInterface<IChannelVertexFormats>();
    // If the format or the interface is absent, the chunk is still submitted, with a null
    // declaration.
    if (MeshVertexFormat* format = declaration.Get(); format != nullptr && formats != nullptr)
        vertexDeclaration = formats->GetVertexDeclaration(format, channels.channelMask);
    device->GetDynamicVBO().DrawChunk(channels, vertexDeclaration);
}
