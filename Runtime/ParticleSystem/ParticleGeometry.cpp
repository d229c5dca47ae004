/*
 * Writes particle vertices, either four per particle as camera-space quads with world-space
 * normals, or a transformed and tinted copy of a mesh. WriteBillboards checks the mode, works out
 * once what all quads of the draw share (QuadFrame, SheetTable) and then runs a loop specialised
 * for the mode. With SSE2, FlatQuadWriter handles every mode but stretched; WriteQuads handles
 * stretched, and all modes in builds without SSE2. The two have to stay equal operation by
 * operation, so a change to one belongs in the other. WriteMeshVertices is independent of them and
 * picks its loop by the vertex format.
 */
#include "Runtime/ParticleSystem/ParticleGeometry.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"

namespace
{
// Scales normalDirection to an angle: 0 stays 0 and 1 becomes 90 degrees.
constexpr float kQuarterTurn = 1.5707964f;

Vector3f RotateBy(const Matrix4x4f& m, const Vector3f& v)
{
    return Vector3f(m.Get(0, 0) * v.x + m.Get(0, 1) * v.y + m.Get(0, 2) * v.z,
                    m.Get(1, 0) * v.x + m.Get(1, 1) * v.y + m.Get(1, 2) * v.z,
                    m.Get(2, 0) * v.x + m.Get(2, 1) * v.y + m.Get(2, 2) * v.z);
}

// Camera space back to world space for directions: the view's rotation is
// orthonormal, so its inverse is its transpose.
Vector3f RotateByTransposed(const Matrix4x4f& m, const Vector3f& v)
{
    return Vector3f(m.Get(0, 0) * v.x + m.Get(1, 0) * v.y + m.Get(2, 0) * v.z,
                    m.Get(0, 1) * v.x + m.Get(1, 1) * v.y + m.Get(2, 1) * v.z,
                    m.Get(0, 2) * v.x + m.Get(1, 2) * v.y + m.Get(2, 2) * v.z);
}

// Elements 12 to 14 are the translation. The bottom row is not read, so m has to be affine,
// without a projection.
Vector3f PointBy(const Matrix4x4f& m, const Vector3f& p)
{
    return RotateBy(m, p) + Vector3f(m[12], m[13], m[14]);
}

// Frame 0 is the one showing and frame 1 the one after it; blend is how far the particle has moved
// from the first to the second.
struct SheetCorners
{
    float u[2][2];  // [frame][left, right]
    float v[2][2];  // [frame][top, bottom]
    float blend;
};

// Frames run left to right from the top row, and v is 1 at the top. Frame 5 of a 4 by 2 sheet is
// column 1, row 1: left 0.25, right 0.5, top 0.5, bottom 0. tx and ty have to be at least 1,
// because n is divided by tx as an integer.
void FrameCorners(int n, int tx, int ty, float& left, float& right, float& top, float& bottom)
{
    left = (float)(n % tx) / (float)tx;
    right = left + 1.0f / (float)tx;
    top = 1.0f - (float)(n / tx) / (float)ty;
    bottom = top - 1.0f / (float)ty;
}

// Each frame's corners, worked out once per draw: the division per particle
// and corner cost more than the rest of a quad. Frames 0 to tiles (the
// frame after the last is read for the blend) come from the table; a sheet
// value outside [0, 1) falls back to the same division.
class SheetTable
{
public:
    static constexpr int kMaxFrames = 256;

    SheetTable(int tx, int ty) : m_Tx(tx), m_Ty(ty)
    {
        // The product is taken in 64 bits so that large tile counts cannot overflow. A sheet of
        // 256 tiles or more gets an empty table, m_Count = 0, and its lookups all go through the
        // division.
        const int64_t tiles = int64_t(tx) * int64_t(ty);
        m_Count = tiles < kMaxFrames ? int(tiles) + 1 : 0;
        for (int n = 0; n < m_Count; n++)
            FrameCorners(n, tx, ty, m_Frames[n].left, m_Frames[n].right, m_Frames[n].top, m_Frames[n].bottom);
    }

    // The sheet position in frames, kept where a frame index can hold it (a
    // position outside [0, 1) falls back to the division below).
    float FramesAt(float position) const
    {
        // Converting a float outside int's range is undefined, so such positions become 0; NaN
        // fails both comparisons and becomes 0 too. The bound, 2^31 - 128, is the largest float
        // below 2^31, and excluding it also leaves room for frame + 1.
        const float frames = (float)((int64_t)m_Tx * (int64_t)m_Ty) * position;
        return frames > -2147483520.0f && frames < 2147483520.0f ? frames : 0.0f;
    }

    // Each corner's texture coordinates in the frame and the next, in the
    // vertex's order (u, v, next u, next v).
    struct CornerQuad
    {
        // The alignment is required by the _mm_load_ps in FlatQuadWriter::Write.
        alignas(16) float corner[4][4];
    };

    // The same values as Corners, laid out as the vertices hold them; the
    // table's entries are filled once per draw.
    const CornerQuad& Quad(const float* sheet, size_t i, float& blend, CornerQuad& scratch) const
    {
        // BuildQuads has to have run before. The result refers either to the table or to scratch,
        // so scratch must live as long as the result is used.
        if (sheet == nullptr)
        {
            blend = 0.0f;
            return m_Whole;
        }
        const float frames = FramesAt(sheet[i]);
        const int frame = (int)frames;
        // On a 4 by 2 sheet a position of 0.3 is 2.4 frames: frame 2, blended 0.4 of the way to
        // frame 3.
        blend = frames - (float)frame;
        // The following frame has to be in the table as well. Eight tiles give m_Count = 9, so
        // frames 0 to 7 qualify, and frame 7 blends towards entry 8.
        if (frame >= 0 && frame + 1 < m_Count)
            return m_Quads[frame];
        SheetCorners corners;
        for (int f = 0; f < 2; f++)
            FrameCorners(frame + f, m_Tx, m_Ty, corners.u[f][0], corners.u[f][1], corners.v[f][0], corners.v[f][1]);
        Fill(scratch, corners);
        return scratch;
    }

    // Reads only the frame entries filled by the constructor, so unlike Quad it works without
    // BuildQuads.
    SheetCorners Corners(const float* sheet, size_t i) const
    {
        if (sheet == nullptr)
            return WholeTexture();
        const float frames = FramesAt(sheet[i]);
        const int frame = (int)frames;
        SheetCorners corners;
        if (frame >= 0 && frame + 1 < m_Count)
            corners = TableCorners(frame);
        else
            for (int f = 0; f < 2; f++)
                FrameCorners(frame + f, m_Tx, m_Ty, corners.u[f][0], corners.u[f][1], corners.v[f][0], corners.v[f][1]);
        // Set after both branches, because neither the table nor FrameCorners knows the particle's
        // own fraction.
        corners.blend = frames - (float)frame;
        return corners;
    }

    // Builds the corner quads for every frame of the table (what Quad reads).
    void BuildQuads()
    {
        Fill(m_Whole, WholeTexture());
        for (int n = 0; n + 1 < m_Count; n++)
            Fill(m_Quads[n], TableCorners(n));
    }

private:
    // Defined further down, after the corner tables it reads.
    static void Fill(CornerQuad& quad, const SheetCorners& corners);

    // Without a sheet: the whole texture in both frames, no blend.
    static SheetCorners WholeTexture()
    {
        SheetCorners corners;
        for (int f = 0; f < 2; f++)
        {
            corners.u[f][0] = 0.0f;
            corners.u[f][1] = 1.0f;
            corners.v[f][0] = 1.0f;
            corners.v[f][1] = 0.0f;
        }
        corners.blend = 0.0f;
        return corners;
    }

    // Frame n and the next from the table (n + 1 < m_Count); blend left unset.
    SheetCorners TableCorners(int n) const
    {
        SheetCorners corners;
        for (int f = 0; f < 2; f++)
        {
            const Frame& e = m_Frames[n + f];
            corners.u[f][0] = e.left;
            corners.u[f][1] = e.right;
            corners.v[f][0] = e.top;
            corners.v[f][1] = e.bottom;
        }
        corners.blend = 0.0f;
        return corners;
    }

    struct Frame
    {
        float left, right, top, bottom;
    };
    int m_Tx, m_Ty;
    int m_Count = 0;
    // One entry more than kMaxFrames, for the frame after the last. Entries from m_Count on are
    // never filled.
    Frame m_Frames[kMaxFrames + 1];
    // m_Whole and m_Quads hold nothing usable until BuildQuads has run.
    CornerQuad m_Whole;
    CornerQuad m_Quads[kMaxFrames];
};

// The tangent carries no direction here: it holds the next frame's u and v, then the blend, then
// 0. FlatQuadWriter::Write stores the same layout by float offsets, so the two have to change
// together.
void WriteVertex(ParticleBillboardVertex& out, const Vector3f& position, const Vector3f& normal, ColorRGBA32 color,
                 const SheetCorners& sheet, int horizontal, int vertical)
{
    out.position[0] = position.x;
    out.position[1] = position.y;
    out.position[2] = position.z;
    out.normal[0] = normal.x;
    out.normal[1] = normal.y;
    out.normal[2] = normal.z;
    out.color = color;
    out.uv[0] = sheet.u[0][horizontal];
    out.uv[1] = sheet.v[0][vertical];
    out.tangent[0] = sheet.u[1][horizontal];
    out.tangent[1] = sheet.v[1][vertical];
    out.tangent[2] = sheet.blend;
    out.tangent[3] = 0.0f;
}

// Corner order: 0 left top, 1 right top, 2 right bottom, 3 left bottom.
constexpr int kCornerHorizontal[4] = {0, 1, 1, 0};
constexpr int kCornerVertical[4] = {0, 0, 1, 1};

void SheetTable::Fill(CornerQuad& quad, const SheetCorners& corners)
{
    for (int c = 0; c < 4; c++)
    {
        quad.corner[c][0] = corners.u[0][kCornerHorizontal[c]];
        quad.corner[c][1] = corners.v[0][kCornerVertical[c]];
        quad.corner[c][2] = corners.u[1][kCornerHorizontal[c]];
        quad.corner[c][3] = corners.v[1][kCornerVertical[c]];
    }
}
}  // namespace

namespace
{
// What the quads of one draw share once the render mode's axes are known.
struct QuadFrame
{
    // These pointers refer to the caller's matrices, which have to outlive the frame.
    const Matrix4x4f* view;
    const Matrix4x4f* modelView;
    bool orthographic;
    float nearPlane;
    // The largest size a particle may have: used as it is in an orthographic view, and scaled by
    // depth over near plane in a perspective one.
    float screenLimit;
    // Share of the normal that leans towards the corner; faceTerm is the share along the facing
    // direction.
    float sideWeight;
    Vector3f faceTerm;
    // Camera-space axes of the quad's plane, read only by the horizontal and vertical modes.
    Vector3f axis1;
    Vector3f axis2;
    Vector3f cameraVelocity;
    float velocityScale;
    float lengthScale;
};

// One loop per render mode, so the mode is not asked again per particle.
// The far corners' sides are the near ones negated, and so are their turned
// normals (negation is exact), so only two sides are turned per quad.
template <int kMode>
void WriteQuads(const QuadFrame& q, const SheetTable& table, const ParticleArrays& particles, const ColorRGBA32* colors,
                const float* sizes, const float* sheet, ParticleBillboardVertex* out, size_t first, size_t count)
{
    const Matrix4x4f& view = *q.view;
    const Matrix4x4f& modelView = *q.modelView;
    // The minus sign makes the limit positive for points in front of the camera, where z is
    // negative. With a screenLimit of 0.5, a near plane of 0.25 and z = -2, the limit is 0.5 * 8 =
    // 4.
    const float perDepth = -q.screenLimit / q.nearPlane;
    for (size_t n = 0; n < count; n++)
    {
        const size_t i = first + n;
        const Vector3f centre = PointBy(modelView, particles.position[i]);
        const float unlimited = sizes[i];
        float size = unlimited;
        const float limit = q.orthographic ? q.screenLimit : centre.z * perDepth;
        // Behind the camera a perspective limit is negative, and the size is then left alone.
        if (limit >= 0.0f && limit < size)
            size = limit;
        const float half = size * 0.5f;
        const SheetCorners corners = table.Corners(sheet, i);
        const ColorRGBA32 color = colors[i];
        Vector3f position[4];
        Vector3f side0, side1;
        if constexpr (kMode == kParticleRenderBillboard)
        {
            const float sn = std::sin(particles.rotation[i]);
            const float cs = std::cos(particles.rotation[i]);
            // At rotation 0 the sides are (-1, 1) and (1, 1), the left top and right top corners;
            // a positive rotation turns them clockwise. Their length is the square root of 2, so
            // after scaling by half the quad's edge is size. WriteBillboards makes up for that
            // length in sideWeight.
            side0 = Vector3f(sn - cs, sn + cs, 0.0f);
            side1 = Vector3f(sn + cs, cs - sn, 0.0f);
        }
        else if constexpr (kMode == kParticleRenderStretched)
        {
            // Velocity in camera space, relative to the camera's own scaled velocity.
            const Vector3f w =
                RotateBy(modelView, particles.velocity[i] + particles.animatedVelocity[i]) - q.cameraVelocity;
            const float speedSquared = Dot(w, w);
            Vector3f tail = centre;
            Vector3f d(1.0f, 0.0f, 0.0f);
            // A particle nearly at rest has no direction to stretch along. Its tail stays at the
            // centre, so the quad has no area.
            if (speedSquared > 1e-5f)
            {
                const float speed = std::sqrt(speedSquared);
                // The streak's length is speed * velocityScale + lengthScale * size. Speed 4,
                // scales 0.5 and 2 and size 1 give 4 * (0.5 + 2 / 4) = 4. The size before the
                // screen limit is used, so the limit narrows a streak without shortening it.
                tail = centre - w * (q.velocityScale + q.lengthScale * unlimited / speed);
                // The negated x and y of centre cross tail, the normal of the plane through the
                // eye and the streak. This sets the width at right angles to the streak as seen on
                // screen. A streak pointing straight at the eye gives a zero vector, which is not
                // divided, and the quad collapses.
                d = Vector3f(centre.z * tail.y - centre.y * tail.z, centre.x * tail.z - centre.z * tail.x, 0.0f);
                const float length = Magnitude(d);
                if (length > 0.0f)
                    d = d / length;
            }
            // Corners 0 and 3 sit at the particle and 1 and 2 at the tail, so u runs along the
            // streak and v across it.
            position[0] = centre + d * half;
            position[1] = tail + d * half;
            position[2] = tail - d * half;
            position[3] = centre - d * half;
            side0 = side1 = d;
        }
        else
        {
            // The eighth of a turn points the sides at the corners. With unit axes at right angles
            // the sides have length 1, so size is the quad's diagonal here, not its edge as in the
            // billboard mode.
            const float sn = std::sin(particles.rotation[i] + 0.7853982f);
            const float cs = std::cos(particles.rotation[i] + 0.7853982f);
            side0 = q.axis2 * sn + q.axis1 * cs;
            side1 = q.axis2 * cs - q.axis1 * sn;
        }
        if constexpr (kMode != kParticleRenderStretched)
        {
            const Vector3f offset0 = side0 * half, offset1 = side1 * half;
            position[0] = centre + offset0;
            position[1] = centre + offset1;
            position[2] = centre - offset0;
            position[3] = centre - offset1;
        }
        // The sides are in camera space and faceTerm is in world space, so the sides are turned
        // back before they are added.
        const Vector3f turned0 = RotateByTransposed(view, side0) * q.sideWeight;
        const Vector3f turned1 = RotateByTransposed(view, side1) * q.sideWeight;
        const Vector3f normal[4] = {q.faceTerm + turned0, q.faceTerm + turned1, q.faceTerm - turned0,
                                    q.faceTerm - turned1};
        ParticleBillboardVertex* quad = out + n * 4;
        for (int c = 0; c < 4; c++)
            WriteVertex(quad[c], position[c], normal[c], color, corners, kCornerHorizontal[c], kCornerVertical[c]);
    }
}

#if defined(__SSE2__)
// The quads of every mode but stretched, one particle a step with each
// camera- or world-space vector in one register: every lane is worked out
// by the same operations in the same order as the loop above does the
// component, so every byte is the same. The fourth lanes' inputs are zero.
template <int kMode>
class FlatQuadWriter
{
public:
    FlatQuadWriter(const QuadFrame& q, const SheetTable& table) : m_Table(table)
    {
        // The matrix is stored column by column, so m_Column[3] is the translation.
        const float* m = q.modelView->GetPtr();
        for (int k = 0; k < 4; k++)
            m_Column[k] = _mm_setr_ps(m[4 * k], m[4 * k + 1], m[4 * k + 2], 0.0f);
        // Rows of the view's rotation: their weighted sum is the transposed
        // product.
        const float* v = q.view->GetPtr();
        for (int k = 0; k < 3; k++)
            m_Row[k] = _mm_setr_ps(v[k], v[4 + k], v[8 + k], 0.0f);
        m_Face = _mm_setr_ps(q.faceTerm.x, q.faceTerm.y, q.faceTerm.z, 0.0f);
        m_Axis1 = _mm_setr_ps(q.axis1.x, q.axis1.y, q.axis1.z, 0.0f);
        m_Axis2 = _mm_setr_ps(q.axis2.x, q.axis2.y, q.axis2.z, 0.0f);
        m_SideWeight = _mm_set1_ps(q.sideWeight);
        m_Orthographic = q.orthographic;
        m_ScreenLimit = q.screenLimit;
        m_PerDepth = -q.screenLimit / q.nearPlane;
    }

    // Particle i's four vertices at quad. Every store lies inside the quad,
    // later ones overwriting the spare lane of earlier ones.
    void Write(const ParticleArrays& particles, const ColorRGBA32* colors, const float* sizes, const float* sheet,
               size_t i, float* quad) const
    {
        const Vector3f& p = particles.position[i];
        // PointBy in registers. The order of the additions has to stay as it is: floating-point
        // sums round differently when regrouped.
        const __m128 centre = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(m_Column[0], _mm_set1_ps(p.x)), _mm_mul_ps(m_Column[1], _mm_set1_ps(p.y))),
                       _mm_mul_ps(m_Column[2], _mm_set1_ps(p.z))),
            m_Column[3]);
        float size = sizes[i];
        // Lane 2 of the centre is its camera-space z.
        const float limit = m_Orthographic
                                ? m_ScreenLimit
                                : _mm_cvtss_f32(_mm_shuffle_ps(centre, centre, _MM_SHUFFLE(2, 2, 2, 2))) * m_PerDepth;
        if (limit >= 0.0f && limit < size)
            size = limit;
        const __m128 half = _mm_set1_ps(size * 0.5f);
        __m128 side0, side1;
        if constexpr (kMode == kParticleRenderBillboard)
        {
            const float sn = std::sin(particles.rotation[i]);
            const float cs = std::cos(particles.rotation[i]);
            side0 = _mm_setr_ps(sn - cs, sn + cs, 0.0f, 0.0f);
            side1 = _mm_setr_ps(sn + cs, cs - sn, 0.0f, 0.0f);
        }
        else
        {
            const __m128 sn = _mm_set1_ps(std::sin(particles.rotation[i] + 0.7853982f));
            const __m128 cs = _mm_set1_ps(std::cos(particles.rotation[i] + 0.7853982f));
            side0 = _mm_add_ps(_mm_mul_ps(m_Axis2, sn), _mm_mul_ps(m_Axis1, cs));
            side1 = _mm_sub_ps(_mm_mul_ps(m_Axis2, cs), _mm_mul_ps(m_Axis1, sn));
        }
        const __m128 offset0 = _mm_mul_ps(side0, half), offset1 = _mm_mul_ps(side1, half);
        const __m128 turned0 = _mm_mul_ps(Turn(side0), m_SideWeight);
        const __m128 turned1 = _mm_mul_ps(Turn(side1), m_SideWeight);
        float blend;
        SheetTable::CornerQuad scratch;
        const SheetTable::CornerQuad& corners = m_Table.Quad(sheet, i, blend, scratch);
        // Lane 0 is the blend and lane 1 is 0, the last two floats of the vertex's tangent.
        const __m128 tail = _mm_set_ss(blend);
        const ColorRGBA32 color = colors[i];
        const __m128 position[4] = {_mm_add_ps(centre, offset0), _mm_add_ps(centre, offset1),
                                    _mm_sub_ps(centre, offset0), _mm_sub_ps(centre, offset1)};
        const __m128 normal[4] = {_mm_add_ps(m_Face, turned0), _mm_add_ps(m_Face, turned1), _mm_sub_ps(m_Face, turned0),
                                  _mm_sub_ps(m_Face, turned1)};
        for (int c = 0; c < 4; c++)
        {
            // A vertex is 13 floats wide: position 3, normal 3, colour 1, uv 2, tangent 4.
            // ParticleBillboardVertex has to keep exactly this order without padding.
            float* v = quad + c * 13;
            // The order of the stores matters: this one spills into v[3], which the normal then
            // overwrites, and the normal spills into v[6], which the colour overwrites.
            _mm_storeu_ps(v, position[c]);
            _mm_storeu_ps(v + 3, normal[c]);
            std::memcpy(v + 6, &color, sizeof(color));
            _mm_storeu_ps(v + 7, _mm_load_ps(corners.corner[c]));
            _mm_storel_pi(reinterpret_cast<__m64*>(v + 11), tail);
        }
    }

private:
    // RotateByTransposed in registers: each component of side scales one row of the view, summed
    // in the same order as there.
    __m128 Turn(__m128 side) const
    {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(m_Row[0], _mm_shuffle_ps(side, side, _MM_SHUFFLE(0, 0, 0, 0))),
                                     _mm_mul_ps(m_Row[1], _mm_shuffle_ps(side, side, _MM_SHUFFLE(1, 1, 1, 1)))),
                          _mm_mul_ps(m_Row[2], _mm_shuffle_ps(side, side, _MM_SHUFFLE(2, 2, 2, 2))));
    }

    // Held by reference, so the table has to outlive the writer.
    const SheetTable& m_Table;
    __m128 m_Column[4];
    __m128 m_Row[3];
    __m128 m_Face, m_Axis1, m_Axis2, m_SideWeight;
    bool m_Orthographic;
    float m_ScreenLimit, m_PerDepth;
};

template <int kMode>
void WriteFlatQuads(const QuadFrame& q, const SheetTable& table, const ParticleArrays& particles,
                    const ColorRGBA32* colors, const float* sizes, const float* sheet, ParticleBillboardVertex* out,
                    size_t first, size_t count)
{
    const FlatQuadWriter<kMode> writer(q, table);
    for (size_t n = 0; n < count; n++)
        writer.Write(particles, colors, sizes, sheet, first + n, &out[n * 4].position[0]);
}
#endif
}  // namespace

// Returns false, with nothing written, when the mode is not one of the four quad modes. first
// selects the input particle only: output starts at out[0] and needs room for count * 4 vertices.
// colors, sizes and sheet are indexed like the particles, and sheet may be null for the whole
// texture.
bool WriteBillboards(const BillboardConstants& constants, const ParticleArrays& particles, const ColorRGBA32* colors,
                     const float* sizes, const float* sheet, ParticleBillboardVertex* out, size_t first, size_t count)
{
    const int mode = constants.renderMode;
    if (mode < kParticleRenderBillboard || mode > kParticleRenderVertical)
        return false;
    const Matrix4x4f& view = constants.view;
    const float angle = constants.normalDirection * kQuarterTurn;
    // Counts of zero or less become 1, which keeps FrameCorners from dividing by zero.
    const int tx = constants.tilesX > 0 ? constants.tilesX : 1;
    const int ty = constants.tilesY > 0 ? constants.tilesY : 1;

    QuadFrame q;
    q.view = &view;
    q.modelView = &constants.modelView;
    q.orthographic = constants.orthographic;
    q.nearPlane = constants.nearPlane;
    q.screenLimit = constants.viewportWorldWidth * constants.maxParticleSize;
    // Billboard sides have length 1.414, so 0.7071068 brings them back to 1. Sine and cosine of
    // the same angle then weigh facing against side and keep the normal at unit length.
    q.sideWeight = (mode == kParticleRenderBillboard ? 0.7071068f : 1.0f) * std::cos(angle);
    q.velocityScale = constants.velocityScale;
    q.lengthScale = constants.lengthScale;

    // The plane axes of the flat modes, in camera space.
    q.axis1 = Vector3f(0.0f, 0.0f, 0.0f);
    q.axis2 = Vector3f(0.0f, 0.0f, 0.0f);
    // The camera's z axis in world space, used for billboard and stretched quads; the flat modes
    // replace it below.
    Vector3f facing = RotateByTransposed(view, Vector3f(0.0f, 0.0f, 1.0f));
    if (mode == kParticleRenderHorizontal)
    {
        q.axis1 = RotateBy(view, Vector3f(-1.0f, 0.0f, 0.0f));
        q.axis2 = RotateBy(view, Vector3f(0.0f, 0.0f, 1.0f));
    }
    else if (mode == kParticleRenderVertical)
    {
        Vector3f across(view.Get(2, 2), 0.0f, -view.Get(0, 2));
        const float length = Magnitude(across);
        // A vector too short to normalise becomes zero instead of being divided. axis1 and the
        // plane normal are then zero too, and the quads have no area.
        across = length > 1e-5f ? across / length : Vector3f(0.0f, 0.0f, 0.0f);
        q.axis1 = RotateBy(view, across);
        q.axis2 = RotateBy(view, Vector3f(0.0f, 1.0f, 0.0f));
    }
    // This test and the range check at the top rely on the order of the mode values, with
    // horizontal and vertical as the last two.
    if (mode >= kParticleRenderHorizontal)
    {
        Vector3f n = Cross(q.axis1, q.axis2);
        const float length = Magnitude(n);
        n = length >= 1e-5f ? n / length : Vector3f(0.0f, 0.0f, 0.0f);
        // The plane's normal is found in camera space but used in world space, hence the turn
        // back.
        facing = RotateByTransposed(view, n);
    }
    q.faceTerm = facing * std::sin(angle);
    q.cameraVelocity = RotateBy(view, constants.cameraVelocity) * constants.cameraVelocityScale;

    // Takes about 20 KB of stack: 257 frames of 16 bytes and 257 corner quads of 64.
    SheetTable table(tx, ty);
#if defined(__SSE2__)
    // Has to come before the flat writers, which read the corner quads. WriteQuads uses Corners
    // and does not need them.
    table.BuildQuads();
    switch (mode)
    {
        case kParticleRenderBillboard:
            WriteFlatQuads<kParticleRenderBillboard>(q, table, particles, colors, sizes, sheet, out, first, count);
            return true;
        // Stretched quads leave this switch for the scalar loop below.
        case kParticleRenderStretched:
            break;
        default:
            WriteFlatQuads<kParticleRenderHorizontal>(q, table, particles, colors, sizes, sheet, out, first, count);
            return true;
    }
#endif
    switch (mode)
    {
        case kParticleRenderBillboard:
            WriteQuads<kParticleRenderBillboard>(q, table, particles, colors, sizes, sheet, out, first, count);
            break;
        case kParticleRenderStretched:
            WriteQuads<kParticleRenderStretched>(q, table, particles, colors, sizes, sheet, out, first, count);
            break;
        default:
            // Horizontal and vertical differ only in their axes.
            WriteQuads<kParticleRenderHorizontal>(q, table, particles, colors, sizes, sheet, out, first, count);
            break;
    }
    return true;
}

namespace
{
inline void PutFloats(uint8_t*& out, const float* values, int count)
{
    std::memcpy(out, values, sizeof(float) * (size_t)count);
    out += sizeof(float) * (size_t)count;
}

// Copies bytes, so a channel may have any stride and alignment. The offset is computed as size_t,
// so a large mesh does not overflow 32 bits.
inline Vector3f ReadVector3(const ParticleMeshSource::Channel& channel, uint32_t vertex)
{
    Vector3f value;
    std::memcpy(&value, channel.data + (size_t)vertex * channel.stride, sizeof(value));
    return value;
}

// Writes each vertex as position, normal if the mask is not 0, colour, texture coordinates, then
// tangent if the mask is 0x82. With mask 2 and one two-component set that is 12 + 12 + 4 + 8 = 36
// bytes. The result is the number of bytes written.
template <uint32_t kNormalTangentMask>
size_t WriteMeshVerticesOf(const MeshParticleFormat& format, const ParticleMeshSource& mesh,
                           const Matrix4x4f& placement, const Matrix4x4f& scaled, ColorRGBA32 color, uint8_t* out)
{
    uint8_t* const start = out;
    const bool hasNormals = mesh.normals.data != nullptr;
    const bool hasTangents = mesh.tangents.data != nullptr;
    const bool hasColors = mesh.colors.data != nullptr;
    for (uint32_t v = 0; v < mesh.vertexCount; v++)
    {
        // Positions are read without a null check, so this channel has to be present. They use
        // scaled, while normals and tangents use placement's rotation, so the scale does not reach
        // them.
        const Vector3f position = PointBy(scaled, ReadVector3(mesh.positions, v));
        PutFloats(out, &position.x, 3);
        if constexpr (kNormalTangentMask != 0)
        {
            // A mesh without normals still gets zeros here, since skipping them would shift
            // everything that follows in the vertex.
            const Vector3f normal =
                hasNormals ? RotateBy(placement, ReadVector3(mesh.normals, v)) : Vector3f(0.0f, 0.0f, 0.0f);
            PutFloats(out, &normal.x, 3);
        }
        ColorRGBA32 meshColor(255, 255, 255, 255);
        if (hasColors)
            std::memcpy(&meshColor, mesh.colors.data + (size_t)v * mesh.colors.stride, sizeof(meshColor));
        // Adding 1 to the mesh channel makes 255 neutral: 200 * 256 >> 8 = 200, while 127 halves
        // it to 100 and 0 gives 0.
        const ColorRGBA32 tinted(
            (uint8_t)((color.r * (meshColor.r + 1)) >> 8), (uint8_t)((color.g * (meshColor.g + 1)) >> 8),
            (uint8_t)((color.b * (meshColor.b + 1)) >> 8), (uint8_t)((color.a * (meshColor.a + 1)) >> 8));
        std::memcpy(out, &tinted, sizeof(tinted));
        out += sizeof(tinted);
        for (int set = 0; set < format.texCoordCount; set++)
        {
            float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            const ParticleMeshSource::Channel& channel = mesh.texCoords[set];
            const int own = channel.data != nullptr ? mesh.texCoordDimensions[set] : 0;
            const int wanted = format.texCoordDimensions[set];
            // Copies the components both sides have. A mesh with two where the format wants four
            // yields u, v, 0, 0, and surplus ones are dropped. The format may ask for at most
            // four, the size of values.
            if (own > 0)
                std::memcpy(values, channel.data + (size_t)v * channel.stride,
                            sizeof(float) * (size_t)(own < wanted ? own : wanted));
            PutFloats(out, values, wanted);
        }
        if constexpr (kNormalTangentMask == 0x82)
        {
            float tangent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            if (hasTangents)
            {
                std::memcpy(tangent, mesh.tangents.data + (size_t)v * mesh.tangents.stride, sizeof(tangent));
                // Only the first three components are a direction; the fourth is passed on
                // unchanged.
                const Vector3f turned = RotateBy(placement, Vector3f(tangent[0], tangent[1], tangent[2]));
                tangent[0] = turned.x;
                tangent[1] = turned.y;
                tangent[2] = turned.z;
            }
            PutFloats(out, tangent, 4);
        }
    }
    return (size_t)(out - start);
}
}  // namespace

// Turns the run-time mask into a template argument, so the choice of normals and tangents is not
// made again for each vertex. Any other mask logs an error and returns 0 with nothing written. out
// needs room for vertexCount whole vertices, as no size is checked.
size_t WriteMeshVertices(const MeshParticleFormat& format, const ParticleMeshSource& mesh, const Matrix4x4f& placement,
                         const Matrix4x4f& scaled, ColorRGBA32 color, uint8_t* out)
{
    switch (format.normalTangentMask)
    {
        case 0:
            return WriteMeshVerticesOf<0>(format, mesh, placement, scaled, color, out);
        case 2:
            return WriteMeshVerticesOf<2>(format, mesh, placement, scaled, color, out);
        case 0x82:
            return WriteMeshVerticesOf<0x82>(format, mesh, placement, scaled, color, out);
        default:
            ErrorString("Invalid normalTangentMask");
            return 0;
    }
}
