/*
 * Gives newly emitted particles a start position on a shape and a direction, keeping the speed
 * they already have. Emit draws a point and a direction in the emitter's local space, and Place
 * scales, rotates and adds them to the particle. Mesh shapes read a copy of the mesh that
 * BuildMeshCache makes, so AwakeFromLoad has to run before they can place anything. GetBounds
 * works out a box from the same shape settings and the distances travelled, without looking at
 * particles.
 */
#include "Runtime/ParticleSystem/ShapeModule.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/TriangleStrip.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystemRunState.h"
#include "Runtime/Serialize/ObjectPointerTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
constexpr float kTwoPi = 6.28318530718f;
constexpr float kSmallestLength = 1e-5f;

// A vector no longer than kSmallestLength becomes zero instead of being divided by almost nothing.
// Callers must accept a zero result.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > kSmallestLength ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

// A NaN fails the first comparison and comes out as low.
float Clamp(float v, float low, float high)
{
    return v > low ? (v < high ? v : high) : low;
}

// Adding 0.5 before the cast rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128. The clamp
// keeps the cast within a byte.
uint8_t ToByte(float v)
{
    return (uint8_t)(Clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}
}  // namespace

// Starts with no resolved mesh and empty caches; the zero seed is replaced when AwakeFromLoad
// calls ResetSeed.
ShapeModule::ShapeModule(ParticleSystem* owner)
    : ParticleSystemModule(true),
      type(kShapeCone),
      radius(1.0f),
      angle(25.0f),
      length(5.0f),
      boxX(1.0f),
      boxY(1.0f),
      boxZ(1.0f),
      arc(360.0f),
      placementMode(kPlaceOnVertex),
      randomDirection(false),
      m_ResolvedMesh(nullptr),
      m_Vertices(kMemParticles),
      m_Triangles(kMemParticles),
      m_TotalArea(0.0f),
      m_MeshUser(owner),
      m_System(owner),
      m_Random(0)
{
}

// The mesh's user list must not keep a node that dies with this module.
ShapeModule::~ShapeModule()
{
    m_MeshUser.Clear();
}

// The order of the calls is the stored layout, so a moved or inserted field changes what existing
// data means.
template <class TransferFunction>
void ShapeModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(type, "type");
    transfer.Transfer(radius, "radius");
    transfer.Transfer(angle, "angle");
    transfer.Transfer(length, "length");
    transfer.Transfer(boxX, "boxX");
    transfer.Transfer(boxY, "boxY");
    transfer.Transfer(boxZ, "boxZ");
    transfer.Transfer(arc, "arc");
    transfer.Transfer(placementMode, "placementMode");
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(randomDirection, "randomDirection");
    transfer.Align();
    // Cones stored as version 1 are read with random direction on, whatever the data held. The
    // test needs type, so it has to come after the fields are read.
    if constexpr (ObjectPointerTransferDetail::kIsReading<TransferFunction>)
        if (transfer.IsVersion(1) && type == kShapeCone)
            randomDirection = true;
}

// Brings loaded or edited values into the ranges the sampling relies on. The comparisons are
// written so that a NaN size ends at its lower limit.
void ShapeModule::CheckConsistency()
{
    type = type < 0 ? 0 : (type > kShapeSingleSidedEdge ? kShapeSingleSidedEdge : type);
    placementMode = placementMode < 0 ? 0 : (placementMode > kPlaceOnTriangle ? kPlaceOnTriangle : placementMode);
    // Up to 90 degrees a cone spreads sideways at most and does not open backwards.
    angle = Clamp(angle, 0.0f, 90.0f);
    radius = radius > 0.01f ? radius : 0.01f;
    length = length > 0.0f ? length : 0.0f;
    boxX = boxX > 0.0f ? boxX : 0.0f;
    boxY = boxY > 0.0f ? boxY : 0.0f;
    boxZ = boxZ > 0.0f ? boxZ : 0.0f;
    arc = Clamp(arc, 0.0f, 360.0f);
}

// Links the module to its mesh, then builds the cache and seeds the random numbers. Can be
// repeated, as it drops the previous link first.
void ShapeModule::AwakeFromLoad(ParticleSystem* system, const ParticleSystemMainSettings& settings)
{
    // The node may still be registered with an earlier mesh, so it is released before it is added
    // to another list.
    m_MeshUser.Clear();
    m_System = system;
    m_ResolvedMesh = m_Mesh;
    if (m_ResolvedMesh != nullptr)
        m_ResolvedMesh->GetObjectUsers().AddUser(m_MeshUser);
    BuildMeshCache();
    ResetSeed(settings);
}

// A seed of 0 asks for an automatic one; any other value restarts the same random sequence each
// time.
void ShapeModule::ResetSeed(const ParticleSystemMainSettings& settings)
{
    m_Random.SetSeed(settings.randomSeed != 0 ? settings.randomSeed : NextAutomaticSeed());
}

// Copies the vertices and the first submesh's triangles, with their areas, so that emission need
// not read the mesh itself. When the mesh can't be used, m_ResolvedMesh ends up null and the lists
// empty, which Emit takes as nothing to place.
void ShapeModule::BuildMeshCache()
{
    // Emptied before the early returns, so no triangles of a former mesh stay behind.
    m_Vertices.clear();
    m_Triangles.clear();
    m_TotalArea = 0.0f;
    m_ResolvedMesh = m_Mesh;
    Mesh* mesh = m_ResolvedMesh;
    if (mesh == nullptr)
        return;
    if (mesh->GetSubMeshCount() == 0)
    {
        m_ResolvedMesh = nullptr;
        return;
    }
    const SubMesh& subMesh = mesh->GetSubMesh(0);
    const uint16_t* indices = mesh->GetSubMeshIndexData(0);
    dynamic_array<uint16_t> list(kMemTempAlloc);
    // Rounds down to whole triangles: 8 indices give 8 / 3 * 3 = 6.
    if (subMesh.topology == kPrimitiveTriangles && indices != nullptr)
        list.assign(indices, indices + subMesh.indexCount / 3 * 3);
    else if (subMesh.topology == kPrimitiveTriangleStrip && indices != nullptr)
        AppendStripAsTriangles(indices, subMesh.indexCount, list);
    else
    {
        // Lines, points and quads have no surface to emit from.
        m_ResolvedMesh = nullptr;
        return;
    }
    const uint32_t vertexCount = mesh->GetVertexCount();
    // Covers the whole mesh, not just the first submesh, because the indices refer to the mesh's
    // vertices.
    m_Vertices.resize_uninitialized(vertexCount);
    StrideIterator<Vector3f> positions = mesh->GetChannelIteratorVector3f(kShaderChannelVertex);
    StrideIterator<Vector3f> normals = mesh->GetChannelIteratorVector3f(kShaderChannelNormal);
    StrideIterator<ColorRGBA32> colors = mesh->GetChannelIteratorColorRGBA32();
    for (uint32_t v = 0; v < vertexCount; v++)
    {
        // A channel the mesh lacks gets a neutral value. A zero normal yields no direction, and
        // white leaves the particle's colour as it is.
        MeshVertexRecord& record = m_Vertices[v];
        record.position = positions.pointer != nullptr ? positions[v] : Vector3f(0.0f, 0.0f, 0.0f);
        record.normal = normals.pointer != nullptr ? normals[v] : Vector3f(0.0f, 0.0f, 0.0f);
        record.color = colors.pointer != nullptr ? colors[v] : ColorRGBA32(255, 255, 255, 255);
    }
    m_Triangles.reserve(list.size() / 3);
    for (size_t i = 0; i + 2 < list.size(); i += 3)
    {
        MeshTriangleRecord triangle;
        triangle.indices[0] = list[i];
        triangle.indices[1] = list[i + 1];
        triangle.indices[2] = list[i + 2];
        // An index past the vertices would be read by every emission: such a
        // triangle is left out.
        if (triangle.indices[0] >= vertexCount || triangle.indices[1] >= vertexCount ||
            triangle.indices[2] >= vertexCount)
            continue;
        const Vector3f a = m_Vertices[triangle.indices[0]].position;
        const Vector3f ab = m_Vertices[triangle.indices[1]].position - a;
        const Vector3f ac = m_Vertices[triangle.indices[2]].position - a;
        const Vector3f c = Cross(ab, ac);
        // The cross product is as long as twice the triangle's area: legs of 3 and 4 at a right
        // angle give 12, so the area is 6.
        triangle.area = 0.5f * std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
        m_TotalArea += triangle.area;
        m_Triangles.push_back(triangle);
    }
    // Largest first, so the running sum in SampleMeshSurface tends to reach its target after few
    // steps. The stable sort keeps triangles of equal area in mesh order, which makes the choice
    // repeatable.
    std::stable_sort(m_Triangles.begin(), m_Triangles.end(),
                     [](const MeshTriangleRecord& a, const MeshTriangleRecord& b) { return a.area > b.area; });
}

// Picks a triangle with a chance proportional to its area, then a point in it or on an edge, and
// blends the corners' data there. Needs at least one cached triangle; Emit checks that beforehand.
void ShapeModule::SampleMeshSurface(Vector3f& position, Vector3f& normal, ColorRGBA32& color)
{
    // With areas 6, 3 and 1 the total is 10; f = 7 passes the first sum of 6 and stops at 9, the
    // second triangle.
    const float f = Range(0.0f, m_TotalArea);
    // Stays at the largest triangle if rounding leaves the final sum just below f, since the total
    // was added up in another order.
    size_t chosen = 0;
    float sum = 0.0f;
    for (size_t i = 0; i < m_Triangles.size(); i++)
    {
        sum += m_Triangles[i].area;
        if (f <= sum)
        {
            chosen = i;
            break;
        }
    }
    const MeshTriangleRecord& triangle = m_Triangles[chosen];
    float m = NextFloat();
    float o = NextFloat();
    // Folds the unit square onto the triangle, which keeps the points evenly spread. 0.7 and 0.6
    // become 0.3 and 0.4, leaving 0.3 for the third corner; unfolded, that weight would be -0.3
    // and the point outside.
    if (m + o > 1.0f)
    {
        m = 1.0f - m;
        o = 1.0f - o;
    }
    float v = 1.0f - m - o;
    if (placementMode == kPlaceOnEdge)
    {
        // Only the edges through the third vertex: the first edge is never used.
        if (m_Random.Get() & 1u)
        {
            // The dropped corner's weight is split between the other two, so the sum stays 1: 0.2,
            // 0.4, 0.4 becomes 0.4, 0, 0.6.
            m = m + o / 2.0f;
            v = v + o / 2.0f;
            o = 0.0f;
        }
        else
        {
            o = o + m / 2.0f;
            v = v + m / 2.0f;
            m = 0.0f;
        }
    }
    const MeshVertexRecord& a = m_Vertices[triangle.indices[0]];
    const MeshVertexRecord& b = m_Vertices[triangle.indices[1]];
    const MeshVertexRecord& c = m_Vertices[triangle.indices[2]];
    position = a.position * m + b.position * o + c.position * v;
    // The blended normal is usually shorter than 1; Place normalizes it.
    normal = a.normal * m + b.normal * o + c.normal * v;
    auto channel = [&](uint8_t ca, uint8_t cb, uint8_t cc)
    { return ToByte(ca / 255.0f * m + cb / 255.0f * o + cc / 255.0f * v); };
    color = ColorRGBA32(channel(a.color.r, b.color.r, c.color.r), channel(a.color.g, b.color.g, c.color.g),
                        channel(a.color.b, b.color.b, c.color.b), channel(a.color.a, b.color.a, c.color.a));
}

// Expects the particle's position and velocity to be set already: the offset is added to the
// position, and the velocity keeps its length but takes the new direction. A zero direction
// therefore stops the particle.
void ShapeModule::Place(const Matrix4x4f& emission, ParticleArrays& particles, size_t i, Vector3f position,
                        Vector3f direction, bool random, const Vector3f& scale)
{
    if (random)
    {
        // An even z together with an even angle spreads directions evenly over the sphere. For z =
        // 0.6 the circle at that height has radius 0.8.
        const float z = 1.0f - 2.0f * NextFloat();
        const float phi = Range(0.0f, kTwoPi);
        const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
        direction = Vector3f(r * std::cos(phi), r * std::sin(phi), z);
    }
    direction = NormalizeOrZero(direction);
    // Only the position is scaled; the direction is not, so the emitter's scale changes neither
    // heading nor speed.
    position = Vector3f(position.x * scale.x, position.y * scale.y, position.z * scale.z);
    const Vector3f offset = RotateByMatrix(emission, position);
    particles.position[i] = particles.position[i] + offset;
    const Vector3f velocity = particles.velocity[i];
    const float speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
    particles.velocity[i] = RotateByMatrix(emission, direction) * speed;
    if (particles.UsesAxisOfRotation())
    {
        const Vector3f forward(0.0f, 0.0f, 1.0f);
        // The axis is perpendicular to local z and the direction. For a direction within about 6
        // degrees of z the squared length falls to 0.01 or less, so the offset is tried next and
        // the y axis last.
        Vector3f axis = Cross(forward, direction);
        if (SqrMagnitude(axis) <= 0.01f)
            axis = Cross(forward, offset);
        if (SqrMagnitude(axis) <= 0.01f)
            axis = Vector3f(0.0f, 1.0f, 0.0f);
        particles.axisOfRotation[i] = NormalizeOrZero(axis);
    }
}

// Handles the particles from first to the end of the arrays, so the new ones must already be
// appended; earlier ones are untouched.
void ShapeModule::Emit(const Matrix4x4f& emission, ParticleArrays& particles, size_t first,
                       const ParticleSystemRunState& state)
{
    const size_t count = particles.GetCount();
    const Vector3f& scale = state.emitterScale;
    const float a = angle / 360.0f * kTwoPi;
    const float sinA = std::sin(a);
    const float cosA = std::cos(a);
    // Without a usable mesh the particles keep the position and velocity they came with. The test
    // also protects the modulo and the triangle lookup below from empty lists.
    if (type == kShapeMesh && (m_ResolvedMesh == nullptr || m_Vertices.size() == 0 || m_Triangles.size() == 0))
        return;
    for (size_t i = first; i < count; i++)
    {
        Vector3f position(0.0f, 0.0f, 0.0f);
        Vector3f direction(0.0f, 0.0f, 1.0f);
        // Tells Place to replace the direction with one from the whole sphere. Shapes that
        // randomize within their own limits turn it off.
        bool random = randomDirection;
        switch (type)
        {
            case kShapeSphere:
            case kShapeSphereShell:
            case kShapeHemisphere:
            case kShapeHemisphereShell:
            {
                float z = 1.0f - 2.0f * NextFloat();
                // Folds the lower half up, so the points stay evenly spread over the hemisphere.
                if (type == kShapeHemisphere || type == kShapeHemisphereShell)
                    z = std::fabs(z);
                const float phi = Range(0.0f, kTwoPi);
                // The cube root fills the volume evenly: half the radius holds an eighth of the
                // volume, and a draw of 0.125 gives just 0.5. Shells stay at the full radius and
                // draw no number here.
                const float rho =
                    type == kShapeSphere || type == kShapeHemisphere ? std::cbrt(NextFloat()) * radius : radius;
                const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
                position = Vector3f(r * std::cos(phi), r * std::sin(phi), z) * rho;
                direction = position;
                break;
            }
            case kShapeCone:
            {
                const float phi = Range(0.0f, kTwoPi);
                // The square root spreads points evenly over the disc: a quarter of the draws fall
                // within half the radius.
                const float rho = std::sqrt(Range(0.0f, 1.0f));
                const float bx = std::cos(phi) * rho, by = std::sin(phi) * rho;
                // The random direction comes from a second, independent disc point, so it still
                // lies within the cone. Otherwise the tilt grows from the centre outwards: at 25
                // degrees it is 0 in the middle, about 13 halfway and 25 at the rim.
                if (randomDirection)
                {
                    const float phi2 = Range(0.0f, kTwoPi);
                    const float rho2 = std::sqrt(Range(0.0f, 1.0f));
                    direction = Vector3f(sinA * std::cos(phi2) * rho2, sinA * std::sin(phi2) * rho2, cosA);
                }
                else
                    direction = Vector3f(sinA * bx, sinA * by, cosA);
                position = Vector3f(radius * bx, radius * by, 0.0f);
                // Place would otherwise swap the cone direction for one from the whole sphere.
                random = false;
                break;
            }
            case kShapeBox:
            {
                // Each draw maps to plus or minus half the side: with boxX = 4, a draw of 0.25
                // gives 2 * 0.5 = 1. The direction stays along z.
                const float t1 = NextFloat(), t2 = NextFloat(), t3 = NextFloat();
                position = Vector3f(boxX * 0.5f * (1.0f - 2.0f * t1), boxY * 0.5f * (1.0f - 2.0f * t2),
                                    boxZ * 0.5f * (1.0f - 2.0f * t3));
                break;
            }
            case kShapeMesh:
            {
                ColorRGBA32 color(255, 255, 255, 255);
                if (placementMode == kPlaceOnVertex)
                {
                    // Every vertex is equally likely, whatever the area around it, so finely
                    // divided parts of a mesh emit more.
                    const MeshVertexRecord& vertex = m_Vertices[m_Random.Get() % m_Vertices.size()];
                    position = vertex.position;
                    direction = vertex.normal;
                    color = vertex.color;
                }
                else
                    SampleMeshSurface(position, direction, color);
                // Placed here because the colour step and the continue skip the shared call after
                // the switch.
                Place(emission, particles, i, position, direction, random, scale);
                ColorRGBA32& c = particles.color[i];
                // Multiplies the particle's colour by the mesh's without a division. Adding 1
                // makes 255 neutral: 200 * 256 >> 8 = 200, while 127 gives 200 * 128 >> 8 = 100.
                c = ColorRGBA32((uint8_t)((c.r * (color.r + 1)) >> 8), (uint8_t)((c.g * (color.g + 1)) >> 8),
                                (uint8_t)((c.b * (color.b + 1)) >> 8), (uint8_t)((c.a * (color.a + 1)) >> 8));
                continue;
            }
            case kShapeConeShell:
            case kShapeConeVolumeShell:
            {
                const float phi = Range(0.0f, kTwoPi);
                Vector3f b(std::cos(phi), std::sin(phi), 0.0f);
                b = NormalizeOrZero(b);
                const Vector3f d(sinA * b.x, sinA * b.y, cosA);
                if (type == kShapeConeShell)
                {
                    if (randomDirection)
                    {
                        const float phi2 = Range(0.0f, kTwoPi);
                        const float rho2 = std::sqrt(Range(0.0f, 1.0f));
                        direction = Vector3f(sinA * std::cos(phi2) * rho2, sinA * std::sin(phi2) * rho2, cosA);
                    }
                    else
                        direction = d;
                    position = b * radius;
                    // The direction was already chosen within the cone, as for the solid cone.
                    random = false;
                }
                else
                {
                    // Starts on the rim and moves a random distance up the slanted side. Here
                    // random stays as set, so Place may still pick a direction from the whole
                    // sphere.
                    position = b * radius + NormalizeOrZero(d) * (length * NextFloat());
                    direction = d;
                }
                break;
            }
            case kShapeConeVolume:
            {
                const float phi = Range(0.0f, kTwoPi);
                const float rho = std::sqrt(Range(0.0f, 1.0f));
                const Vector3f d(sinA * std::cos(phi) * rho, sinA * std::sin(phi) * rho, cosA);
                // Away from the rim d is shorter than 1, so it is normalized first; the distance
                // moved along the slant then runs from 0 to length for every start point.
                position = Vector3f(std::cos(phi) * rho, std::sin(phi) * rho, 0.0f) * radius +
                           NormalizeOrZero(d) * (length * NextFloat());
                direction = d;
                break;
            }
            case kShapeCircle:
            {
                // The arc limits the angle measured from the x axis: 90 degrees gives 0 to a
                // quarter turn.
                const float phi = Range(0.0f, arc / 360.0f * kTwoPi);
                // Evenly drawn along the radius, without the cone's square root, so particles are
                // denser towards the centre.
                const float rho = Range(0.0f, radius);
                position = Vector3f(std::cos(phi) * rho, std::sin(phi) * rho, 0.0f);
                direction = position;
                break;
            }
            case kShapeCircleEdge:
            {
                const float phi = Range(0.0f, arc / 360.0f * kTwoPi);
                position = Vector3f(std::cos(phi), std::sin(phi), 0.0f) * radius;
                direction = position;
                break;
            }
            case kShapeSingleSidedEdge:
            {
                // Spreads over -radius to radius on the x axis, and all particles leave towards
                // positive y.
                position = Vector3f(radius * (1.0f - 2.0f * NextFloat()), 0.0f, 0.0f);
                direction = Vector3f(0.0f, 1.0f, 0.0f);
                break;
            }
            default:
                break;
        }
        Place(emission, particles, i, position, direction, random, scale);
    }
}

// First finds the box of start positions and scales it, then widens it per axis by the travel
// along the possible directions. The result is in the emitter's local space and overwrites what
// bounds held.
void ShapeModule::GetBounds(MinMaxAABB& bounds, const Vector3f& scale, float minTravel, float maxTravel) const
{
    const float r = radius;
    const float a = angle / 360.0f * kTwoPi;
    const float sinA = std::sin(a);
    Vector3f low, high;
    switch (type)
    {
        case kShapeSphere:
        case kShapeSphereShell:
            low = Vector3f(-r, -r, -r), high = Vector3f(r, r, r);
            break;
        case kShapeHemisphere:
        case kShapeHemisphereShell:
            low = Vector3f(-r, -r, 0.0f), high = Vector3f(r, r, r);
            break;
        case kShapeCone:
        case kShapeConeShell:
            low = Vector3f(-r, -r, 0.0f), high = Vector3f(r, r, 0.0f);
            break;
        case kShapeBox:
            high = Vector3f(boxX, boxY, boxZ) * 0.5f, low = -high;
            break;
        // Uses the bounds of the whole mesh; a mesh refused by BuildMeshCache counts as a point at
        // the origin.
        case kShapeMesh:
            if (m_ResolvedMesh != nullptr)
                low = m_ResolvedMesh->GetBounds().GetMin(), high = m_ResolvedMesh->GetBounds().GetMax();
            else
                low = high = Vector3f(0.0f, 0.0f, 0.0f);
            break;
        case kShapeConeVolume:
        case kShapeConeVolumeShell:
        {
            // The widest point is the end of a line that starts on the rim: radius 1, length 5 and
            // 25 degrees give 1 + 5 * 0.423, about 3.1.
            const float wide = r + length * sinA;
            low = Vector3f(-wide, -wide, 0.0f), high = Vector3f(wide, wide, length * std::cos(a));
            break;
        }
        case kShapeCircle:
        case kShapeCircleEdge:
            // Gives the flat circle a little thickness; the line shape below gets the same on y
            // and z.
            low = Vector3f(-r, -r, -0.1f), high = Vector3f(r, r, 0.1f);
            break;
        default:
            low = Vector3f(-r, -0.1f, -0.1f), high = Vector3f(r, 0.1f, 0.1f);
            break;
    }
    low = Vector3f(low.x * scale.x, low.y * scale.y, low.z * scale.z);
    high = Vector3f(high.x * scale.x, high.y * scale.y, high.z * scale.z);
    const bool cone = type == kShapeCone || type == kShapeConeShell;
    // Limits of the direction's components. The defaults allow any direction; shapes with a
    // narrower spread tighten them below, while meshes keep them because normals can point
    // anywhere.
    float lowXY = -1.0f, lowZ = -1.0f, highX = 1.0f, highY = 1.0f, highZ = 1.0f;
    if (randomDirection)
    {
        // Random cones still keep to their angle. For other shapes directions cover the whole
        // sphere, so the sign of the travel no longer matters and only its size is used.
        if (cone)
            highX = highY = sinA, lowXY = -sinA, lowZ = 0.0f;
        else
            minTravel = std::fabs(minTravel), maxTravel = std::fabs(maxTravel);
    }
    else if (type == kShapeHemisphere || type == kShapeHemisphereShell)
        lowZ = 0.0f;
    else if (cone || type == kShapeConeVolume || type == kShapeConeVolumeShell)
        highX = highY = sinA, lowXY = -sinA, lowZ = 0.0f;
    else if (type == kShapeBox)
        highX = highY = lowXY = lowZ = 0.0f;
    else if (type == kShapeSingleSidedEdge)
        highX = highZ = lowXY = lowZ = 0.0f, highY = 1.0f;
    // x and y share the lower limit, but have separate upper ones because the single-sided edge
    // moves along y alone.
    const float highs[3] = {highX, highY, highZ};
    const float lows[3] = {lowXY, lowXY, lowZ};
    for (int axis = 0; axis < 3; axis++)
    {
        const float h = highs[axis], l = lows[axis];
        // The start box itself is among the candidates, so travel never shrinks it. A sphere of
        // radius 1 with travel from 0 to 5 runs from -1 - 5 = -6 to 6.
        bounds.m_Min[axis] =
            std::min(std::min(minTravel * h, minTravel * l), std::min(low[axis] + maxTravel * l, low[axis]));
        bounds.m_Max[axis] =
            std::max(std::max(high[axis] + maxTravel * h, high[axis]), std::max(minTravel * l, minTravel * h));
    }
}

VANTU_INSTANTIATE_TRANSFER(ShapeModule)
