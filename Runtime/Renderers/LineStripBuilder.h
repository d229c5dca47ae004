#pragma once

#include <cstdint>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class Renderer;
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
struct ChannelVertexDeclaration;

// One ribbon vertex: camera-space position, colour bytes r, g, b, a, and
// (t along the line, 1 or 0 across it).
struct LineVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};
static_assert(sizeof(LineVertex) == 24, "the ribbon's vertex layout is 24 bytes");

// Position, colour and the first texture coordinate.
const uint32_t kLineVertexChannelMask = 13;

// A stored colour whose four bytes keep the order r, g, b, a in every
// stream, byte-swapped ones included.
struct LineColorField
{
    ColorRGBA32& value;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// What a line or trail hands to the builder. Output, bounds and the view
// matrix are set anew for every draw; a colour table, when set, colours the
// ribbon in place of the two colours.
struct LineParameters
{
    LineVertex* output = nullptr;
    MinMaxAABB* bounds = nullptr;
    const ColorRGBA32* colorTable = nullptr;
    ColorRGBA32 startColor = ColorRGBA32(0, 0, 0, 0);
    ColorRGBA32 endColor = ColorRGBA32(0, 0, 0, 0);
    Matrix4x4f viewMatrix = IdentityMatrix();
    float startWidth = 1.0f;
    float endWidth = 1.0f;
    // A chunk of a longer line: its first point's index in the line and the
    // line's point count (0: the chunk is the whole line), and the point after
    // the chunk (null at the line's end), which sets the last one's direction.
    int firstIndex = 0;
    int totalCount = 0;
    const Vector3f* nextPoint = nullptr;

    static const char* GetTypeString() { return "LineParameters"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    static Matrix4x4f IdentityMatrix()
    {
        Matrix4x4f identity;
        identity.SetIdentity();
        return identity;
    }
};

// The most points one draw of a line takes; longer lines draw in chunks.
const int kLineChunkPoints = 16384;

// Writes 2 * count vertices (count >= 2) at params.output as one triangle
// strip facing the camera of params.viewMatrix, and grows params.bounds by
// the world points.
void BuildLineStrip(LineParameters& params, const Vector3f* points, int count);

// A 16.16 position into a table of packed colours, blended bytewise.
uint32_t SampleColorArray(const uint32_t* table, uint32_t position);

// The world points of one draw, 16-byte aligned: on the stack up to 165
// points, from the temporary allocator above.
class LineStripPoints
{
public:
    explicit LineStripPoints(int count);
    ~LineStripPoints();
    LineStripPoints(const LineStripPoints&) = delete;
    LineStripPoints& operator=(const LineStripPoints&) = delete;
    Vector3f* Get() { return m_Points; }
    bool OnStack() const { return m_Heap == nullptr; }

    enum
    {
        kStackBytes = 1999,
    };

private:
    alignas(16) unsigned char m_Stack[kStackBytes];
    void* m_Heap = nullptr;
    Vector3f* m_Points;
};

// The shared draw of lines and trails, in two halves so that a trail can
// look at the built bounds between them. The first builds the strip into a
// chunk of the device's dynamic buffer and releases it; false when no
// device, camera or chunk is there (nothing is drawn then).
bool BuildLineStripChunk(LineParameters& params, const Vector3f* points, int count, MinMaxAABB& bounds);
// Draws the released chunk in camera space with the renderer's own
// property block.
void DrawLineStripChunk(const Renderer& renderer, const ChannelAssigns& channels,
                        ChannelVertexDeclaration& declaration);
