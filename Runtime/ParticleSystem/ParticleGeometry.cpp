#include "Runtime/ParticleSystem/ParticleGeometry.h"

#include <cmath>
#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"

namespace
{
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

Vector3f PointBy(const Matrix4x4f& m, const Vector3f& p)
{
    return RotateBy(m, p) + Vector3f(m[12], m[13], m[14]);
}

struct SheetCorners
{
    float u[2][2];  // [frame][left, right]
    float v[2][2];  // [frame][top, bottom]
    float blend;
};

void FrameCorners(int n, int tx, int ty, float& left, float& right, float& top, float& bottom)
{
    left = (float)(n % tx) / (float)tx;
    right = left + 1.0f / (float)tx;
    top = 1.0f - (float)(n / tx) / (float)ty;
    bottom = top - 1.0f / (float)ty;
}

SheetCorners MakeSheetCorners(const float* sheet, size_t i, int tx, int ty)
{
    SheetCorners corners;
    if (sheet == nullptr)
    {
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
    const float frames = (float)(tx * ty) * sheet[i];
    const int frame = (int)frames;
    corners.blend = frames - (float)frame;
    for (int f = 0; f < 2; f++)
        FrameCorners(frame + f, tx, ty, corners.u[f][0], corners.u[f][1], corners.v[f][0], corners.v[f][1]);
    return corners;
}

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
}  // namespace

bool WriteBillboards(const BillboardConstants& constants, const ParticleArrays& particles, const ColorRGBA32* colors,
                     const float* sizes, const float* sheet, ParticleBillboardVertex* out, size_t first, size_t count)
{
    const int mode = constants.renderMode;
    if (mode < kParticleRenderBillboard || mode > kParticleRenderVertical)
        return false;
    const Matrix4x4f& view = constants.view;
    const Matrix4x4f& modelView = constants.modelView;
    const float angle = constants.normalDirection * kQuarterTurn;
    const float sideWeight = (mode == kParticleRenderBillboard ? 0.7071068f : 1.0f) * std::cos(angle);
    const float faceWeight = std::sin(angle);
    const float screenLimit = constants.viewportWorldWidth * constants.maxParticleSize;
    const int tx = constants.tilesX > 0 ? constants.tilesX : 1;
    const int ty = constants.tilesY > 0 ? constants.tilesY : 1;

    // The plane axes of the flat modes, in camera space.
    Vector3f axis1(0.0f, 0.0f, 0.0f);
    Vector3f axis2(0.0f, 0.0f, 0.0f);
    Vector3f facing = RotateByTransposed(view, Vector3f(0.0f, 0.0f, 1.0f));
    if (mode == kParticleRenderHorizontal)
    {
        axis1 = RotateBy(view, Vector3f(-1.0f, 0.0f, 0.0f));
        axis2 = RotateBy(view, Vector3f(0.0f, 0.0f, 1.0f));
    }
    else if (mode == kParticleRenderVertical)
    {
        Vector3f across(view.Get(2, 2), 0.0f, -view.Get(0, 2));
        const float length = Magnitude(across);
        across = length > 1e-5f ? across / length : Vector3f(0.0f, 0.0f, 0.0f);
        axis1 = RotateBy(view, across);
        axis2 = RotateBy(view, Vector3f(0.0f, 1.0f, 0.0f));
    }
    if (mode >= kParticleRenderHorizontal)
    {
        Vector3f n = Cross(axis1, axis2);
        const float length = Magnitude(n);
        n = length >= 1e-5f ? n / length : Vector3f(0.0f, 0.0f, 0.0f);
        facing = RotateByTransposed(view, n);
    }
    const Vector3f faceTerm = facing * faceWeight;
    const Vector3f cameraVelocity = RotateBy(view, constants.cameraVelocity) * constants.cameraVelocityScale;

    for (size_t n = 0; n < count; n++)
    {
        const size_t i = first + n;
        const Vector3f centre = PointBy(modelView, particles.position[i]);
        const float unlimited = sizes[i];
        float size = unlimited;
        const float limit = constants.orthographic ? screenLimit : centre.z * (-screenLimit / constants.nearPlane);
        if (limit >= 0.0f && limit < size)
            size = limit;
        const float half = size * 0.5f;
        const SheetCorners corners = MakeSheetCorners(sheet, i, tx, ty);
        const ColorRGBA32 color = colors[i];
        Vector3f position[4];
        Vector3f side[4];
        if (mode == kParticleRenderBillboard)
        {
            const float sn = std::sin(particles.rotation[i]);
            const float cs = std::cos(particles.rotation[i]);
            side[0] = Vector3f(sn - cs, sn + cs, 0.0f);
            side[1] = Vector3f(sn + cs, cs - sn, 0.0f);
            side[2] = -side[0];
            side[3] = -side[1];
            for (int c = 0; c < 4; c++)
                position[c] = centre + side[c] * half;
        }
        else if (mode == kParticleRenderStretched)
        {
            const Vector3f w =
                RotateBy(modelView, particles.velocity[i] + particles.animatedVelocity[i]) - cameraVelocity;
            const float speedSquared = Dot(w, w);
            Vector3f tail = centre;
            Vector3f d(1.0f, 0.0f, 0.0f);
            if (speedSquared > 1e-5f)
            {
                const float speed = std::sqrt(speedSquared);
                tail = centre - w * (constants.velocityScale + constants.lengthScale * unlimited / speed);
                d = Vector3f(centre.z * tail.y - centre.y * tail.z, centre.x * tail.z - centre.z * tail.x, 0.0f);
                const float length = Magnitude(d);
                if (length > 0.0f)
                    d = d / length;
            }
            position[0] = centre + d * half;
            position[1] = tail + d * half;
            position[2] = tail - d * half;
            position[3] = centre - d * half;
            side[0] = side[1] = d;
            side[2] = side[3] = -d;
        }
        else
        {
            const float sn = std::sin(particles.rotation[i] + 0.7853982f);
            const float cs = std::cos(particles.rotation[i] + 0.7853982f);
            side[0] = axis2 * sn + axis1 * cs;
            side[1] = axis2 * cs - axis1 * sn;
            side[2] = -side[0];
            side[3] = -side[1];
            for (int c = 0; c < 4; c++)
                position[c] = centre + side[c] * half;
        }
        ParticleBillboardVertex* quad = out + n * 4;
        for (int c = 0; c < 4; c++)
        {
            const Vector3f normal = faceTerm + RotateByTransposed(view, side[c]) * sideWeight;
            WriteVertex(quad[c], position[c], normal, color, corners, kCornerHorizontal[c], kCornerVertical[c]);
        }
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

inline Vector3f ReadVector3(const ParticleMeshSource::Channel& channel, uint32_t vertex)
{
    Vector3f value;
    std::memcpy(&value, channel.data + (size_t)vertex * channel.stride, sizeof(value));
    return value;
}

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
        const Vector3f position = PointBy(scaled, ReadVector3(mesh.positions, v));
        PutFloats(out, &position.x, 3);
        if constexpr (kNormalTangentMask != 0)
        {
            const Vector3f normal =
                hasNormals ? RotateBy(placement, ReadVector3(mesh.normals, v)) : Vector3f(0.0f, 0.0f, 0.0f);
            PutFloats(out, &normal.x, 3);
        }
        ColorRGBA32 meshColor(255, 255, 255, 255);
        if (hasColors)
            std::memcpy(&meshColor, mesh.colors.data + (size_t)v * mesh.colors.stride, sizeof(meshColor));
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
