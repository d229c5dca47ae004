/*
 * Draws an emitter's particles as textured quads and gives the scene their bounds. OnAfterLoad
 * builds the table of sheet frames; the emitter's update ends by calling MarkParticleBoundsDirty,
 * and UpdateTransformInfo builds the box from the emitter's shared state. Render fetches a vertex
 * chunk, has WriteQuads fill it with four corners per particle in view space, and draws it under
 * an identity view matrix, putting the old one back afterwards. The particles stay the emitter's:
 * they are read in place, and the sorted mode reorders them there.
 */
#include "Runtime/LegacyParticles/ParticleRenderer.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/GfxDevice/ChannelVertexDeclaration.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/LegacyParticles/ParticleEmitter.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
// Half the diagonal of a square of side 1, so size times this is how far a corner reaches at any
// rotation.
constexpr float kHalfSqrt2 = 0.70710677f;
// The widest box a particle renderer hands the scene: its square still fits a
// float.
constexpr float kLargestExtent = 1e15f;

// The sheet settings as they are stored.
struct UVAnimationField
{
    int32_t& xTile;
    int32_t& yTile;
    float& cycles;
    static const char* GetTypeString() { return "UVAnimation"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(xTile, "x Tile");
        transfer.Transfer(yTile, "y Tile");
        transfer.Transfer(cycles, "cycles");
    }
};

// Depths of the sorted mode and the reordered particles, shared by every
// legacy renderer and grown only when too small.
struct SortScratch
{
    dynamic_array<std::pair<float, uint32_t>> depths{kMemParticles};
    dynamic_array<Particle> particles{kMemParticles};
};
// Allocated on first use and kept for the rest of the run. As the arrays are shared, two sorts
// must not overlap.
SortScratch& GetSortScratch()
{
    static SortScratch* scratch = VANTU_NEW(SortScratch, kMemParticles);
    return *scratch;
}

// Truncation that saturates instead of overflowing; NaN gives 0.
int64_t Truncate(float value)
{
    if (!(value > -1e15f && value < 1e15f))
        return value > 0.0f ? int64_t(1e15) : (value < 0.0f ? -int64_t(1e15) : 0);
    return int64_t(value);
}

// The normal points along view-space +z, towards the viewer, because corners arrive already in
// view space.
void WriteCorner(LegacyParticleVertex& out, float x, float y, float z, ColorRGBA32 color, float u, float v)
{
    out.position[0] = x;
    out.position[1] = y;
    out.position[2] = z;
    out.normal[0] = 0.0f;
    out.normal[1] = 0.0f;
    out.normal[2] = 1.0f;
    out.color = color;
    out.uv[0] = u;
    out.uv[1] = v;
}

void WriteCorner(LegacyParticleVertex& out, const Vector3f& p, ColorRGBA32 color, float u, float v)
{
    WriteCorner(out, p.x, p.y, p.z, color, u, v);
}

VertexDeclaration* LegacyParticleDeclaration(const ChannelAssigns& channels)
{
    static ChannelVertexDeclaration s_Declaration(kLegacyParticleChannelMask);
    IChannelVertexFormats* formats = GetModuleInterface<IChannelVertexFormats>();
    MeshVertexFormat* format = s_Declaration.Get();
    return format != nullptr && formats != nullptr ? formats->GetVertexDeclaration(format, channels.channelMask)
                                                   : nullptr;
}
}  // namespace

ParticleRenderer::ParticleRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode, kRendererLegacyParticles), m_FrameTable(kMemParticles)
{
}

template <class TransferFunction>
void ParticleRenderer::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    Super::Transfer(transfer);
    transfer.Transfer(m_CameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_StretchParticles, "m_StretchParticles");
    transfer.Transfer(m_LengthScale, "m_LengthScale");
    transfer.Transfer(m_VelocityScale, "m_VelocityScale");
    transfer.Transfer(m_MaxParticleSize, "m_MaxParticleSize");
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        // The first version knew only a horizontal strip of frames.
        if (transfer.IsVersionAtMost(1))
        {
            // Such data ends here: m_YTile and m_Cycles keep the values they had before the read.
            transfer.Transfer(m_XTile, "m_AnimatedTextureCount");
            return;
        }
    }
    UVAnimationField sheet{m_XTile, m_YTile, m_Cycles};
    transfer.Transfer(sheet, "UV Animation");
}

void ParticleRenderer::Reset()
{
    Super::Reset();
    m_CameraVelocityScale = 0.0f;
    m_StretchParticles = kBillboard;
    m_LengthScale = 2.0f;
    m_VelocityScale = 0.0f;
    m_MaxParticleSize = 0.25f;
    m_XTile = 1;
    m_YTile = 1;
    m_Cycles = 1.0f;
}

void ParticleRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    m_MaxParticleSize = std::max(m_MaxParticleSize, 0.0f);
    if (m_XTile < 2)
        m_XTile = 1;
    if (m_YTile < 2)
        m_YTile = 1;
    m_Cycles = std::max(m_Cycles, 0.0f);
}

void ParticleRenderer::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // The table does not follow later changes of the tile counts; it has to be built again after
    // them.
    BuildFrameTable();
}

void ParticleRenderer::BuildFrameTable()
{
    // Widened to 64 bits so that the product of two large int32 counts cannot overflow before the
    // check.
    const int64_t x = m_XTile > 0 ? m_XTile : 1;
    const int64_t y = m_YTile > 0 ? m_YTile : 1;
    int64_t frames = x * y;
    if (frames > kMaxSheetFrames)
    {
        // The stored tile counts are outside data: a table of what they say
        // could take gigabytes.
        ErrorStringObject(FormatString("Particle renderer sheet of %lld x %lld frames exceeds %lld frames; it is drawn "
                                       "as one frame",
                                       (long long)x, (long long)y, (long long)kMaxSheetFrames),
                          GetInstanceID());
        frames = 1;
    }
    m_FrameCount = int(frames);
    m_FrameTable.resize_uninitialized(0);
    // An empty table tells WriteQuads to use the whole texture.
    if (frames == 1)
        return;
    m_FrameTable.resize_uninitialized(size_t(frames) * 4);
    const float du = 1.0f / float(x), dv = 1.0f / float(y);
    for (int64_t i = 0; i < frames; i++)
    {
        // Frames run left to right from the top row, while v grows upwards. On a 4 x 2 sheet,
        // frame 5 is column 1, row 1: u = 0.25, v = 1 − 0.5 − 0.5 = 0, and it measures 0.25 by
        // 0.5.
        const int64_t column = i % x, row = i / x;
        float* frame = m_FrameTable.data() + i * 4;
        frame[0] = float(column) / float(x);
        frame[1] = 1.0f - 1.0f / float(y) - float(row) / float(y);
        frame[2] = du;
        frame[3] = dv;
    }
}

ParticleEmitter* ParticleRenderer::GetEmitter() const
{
    Vantu::GameObject* gameObject = GetGameObject();
    return gameObject != nullptr
               ? static_cast<ParticleEmitter*>(gameObject->GetComponentDerivedFrom(ClassID(ParticleEmitter)))
               : nullptr;
}

void ParticleRenderer::MarkParticleBoundsDirty()
{
    SetTransformDirty();
    QueueSceneUpdate();
}

void ParticleRenderer::UpdateSceneRegistration()
{
    if (ParticleEmitter* emitter = GetEmitter())
    {
        const bool any = !emitter->GetParticles().empty();
        SetVisibleCapable(any);
        if (any)
            SetDirty();
    }
    Super::UpdateSceneRegistration();
}

void ParticleRenderer::UpdateTransformInfo()
{
    TransformInfo& info = GetWritableTransformInfo();
    const Vantu::GameObject* gameObject = GetGameObject();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform != nullptr)
        info.transformType = uint32_t(transform->GetLocalToWorldMatrixAndKind(info.worldMatrix));
    else
    {
        info.worldMatrix.SetIdentity();
        info.transformType = 0;
    }
    ParticleEmitter* emitter = GetEmitter();
    // The animator clears the bounds and grows them by each survivor, so they are empty once the
    // last particle dies.
    if (emitter == nullptr || emitter->GetState().bounds.IsEmpty())
    {
        info.localAABB = AABB::zero;
        info.worldAABB = AABB::zero;
        return;
    }
    const LegacyEmitterState& state = emitter->GetState();
    MinMaxAABB bounds = state.bounds;
    // The bounds cover particle positions, but this mode also draws a tail behind them. With speed
    // 4, size 1, length scale 2 and velocity scale 0 the factor is 0.5, which puts the tail 2
    // units back.
    if (m_StretchParticles == kStretchedBackward)
    {
        for (const Particle& p : emitter->GetParticles())
        {
            const float speedSquared = SqrMagnitude(p.velocity);
            if (speedSquared > 1e-5f)
            {
                const float speed = std::sqrt(speedSquared);
                bounds.Encapsulate(p.position - p.velocity * (m_VelocityScale + p.size * m_LengthScale / speed));
            }
        }
    }
    const float grow = state.grownMaxParticleSize * kHalfSqrt2;
    AABB box;
    box.m_Center = (bounds.m_Min + bounds.m_Max) * 0.5f;
    box.m_Extent = (bounds.m_Max - bounds.m_Min) * 0.5f + Vector3f(grow, grow, grow);
    // Particles are finite, but the span of two far ones or a grown size can
    // still overflow: the scene never gets an infinite or NaN box.
    for (int axis = 0; axis < 3; axis++)
    {
        box.m_Center[axis] = std::isfinite(box.m_Center[axis]) ? box.m_Center[axis] : 0.0f;
        // NaN fails the comparison and gets the largest extent, so a broken box errs towards being
        // seen.
        box.m_Extent[axis] = box.m_Extent[axis] >= 0.0f ? std::min(box.m_Extent[axis], kLargestExtent) : kLargestExtent;
    }
    Vector3f position(0.0f, 0.0f, 0.0f);
    Quaternionf rotation = Quaternionf::Identity();
    if (transform != nullptr)
        transform->GetPositionAndRotation(position, rotation);
    // The box was built in the space the particles are simulated in; the other one is derived from
    // the transform's position and rotation alone.
    if (state.useWorldSpace)
    {
        info.worldAABB = box;
        InverseTransformAABB(box, position, rotation, info.localAABB);
    }
    else
    {
        info.localAABB = box;
        TransformAABBByPositionRotation(box, position, rotation, info.worldAABB);
    }
}

// Writes count · 4 vertices to out, which must have room for them, and returns that number. The
// view matrix has to lead from the particles' own space to view space.
size_t ParticleRenderer::WriteQuads(Particle* particles, size_t count, const Matrix4x4f& view, const Camera* camera,
                                    const Vector3f& cameraVelocity, LegacyParticleVertex* out)
{
    // The view width at the near plane, as a fraction.
    float limit = INFINITY, nearPlane = 1.0f;
    bool orthographic = false;
    Vector3f forward(0.0f, 0.0f, 1.0f);
    if (camera != nullptr)
    {
        nearPlane = camera->GetNear();
        orthographic = camera->GetOrthographic();
        // Two points on the left and right edge of the near plane give its width; times
        // m_MaxParticleSize, that is the largest size allowed there.
        const Vector3f left = camera->ViewportToWorldPoint(Vector3f(0.0f, 0.5f, nearPlane));
        const Vector3f right = camera->ViewportToWorldPoint(Vector3f(1.0f, 0.5f, nearPlane));
        limit = Magnitude(right - left) * m_MaxParticleSize;
        if (const Vantu::GameObject* cameraObject = camera->GetGameObject())
            if (const Transform* cameraTransform = cameraObject->GetTransform())
                forward = cameraTransform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f));
    }
    // In perspective the cap grows with distance; view-space z is negative in front, hence the
    // minus. With limit 0.25 and near plane 0.5 the scale is −0.5, so at z = −10 a particle may be
    // 5 wide, a half size of 2.5. Without a camera the limit stays infinite.
    const float depthScale = orthographic ? 0.0f : -limit / nearPlane;
    auto halfSize = [&](float depth, float size)
    { return std::min(orthographic ? limit : depthScale * depth, size) * 0.5f; };

    const int mode = m_StretchParticles;
    if (mode == kSortedBillboard && count > 1)
    {
        SortScratch& scratch = GetSortScratch();
        if (scratch.depths.size() < count)
        {
            scratch.depths.resize_uninitialized(count);
            scratch.particles.resize_uninitialized(count);
        }
        // The rotation part of the z row suffices: the translation shifts every depth alike and
        // cannot change the order.
        const Vector3f row(view.Get(2, 0), view.Get(2, 1), view.Get(2, 2));
        for (size_t i = 0; i < count; i++)
        {
            const float depth = Dot(row, particles[i].position);
            // A NaN depth would break the order's rules: it sorts farthest.
            scratch.depths[i] = {depth == depth ? depth : -INFINITY, uint32_t(i)};
        }
        // Ascending z puts the farthest first, so nearer quads blend over them. Stable sorting
        // keeps particles of equal depth in their order, which avoids flicker, and the range stops
        // at count because the scratch may hold older entries beyond it.
        std::stable_sort(scratch.depths.begin(), scratch.depths.begin() + count,
                         [](const std::pair<float, uint32_t>& a, const std::pair<float, uint32_t>& b)
                         { return a.first < b.first; });
        for (size_t i = 0; i < count; i++)
            scratch.particles[i] = particles[scratch.depths[i].second];
        std::copy(scratch.particles.begin(), scratch.particles.begin() + count, particles);
    }

    // Sides of the two fixed-plane modes: horizontal quads lie in the xz plane, vertical ones
    // stand along y.
    Vector3f axisA(1.0f, 0.0f, 0.0f), axisU(0.0f, 0.0f, 1.0f);
    if (mode == kVertical)
    {
        axisU = Vector3f(0.0f, 1.0f, 0.0f);
        const float flat = std::sqrt(forward.x * forward.x + forward.z * forward.z);
        // The level direction to the right of the view: forward (0, 0, 1) gives (1, 0, 0). Looking
        // straight up or down there is none, and the zero axis collapses the quads.
        axisA = flat > 1e-5f ? Vector3f(forward.z, 0.0f, -forward.x) * (1.0f / flat) : Vector3f(0.0f, 0.0f, 0.0f);
    }
    const float* table = m_FrameTable.empty() ? nullptr : m_FrameTable.data();
    const int frames = m_FrameCount;
    // Frames shown over a whole life: 8 frames and 2 cycles make 16.
    const float sheetFrames = float(Truncate(float(frames) * m_Cycles));
    const Vector3f cameraShift = cameraVelocity * m_CameraVelocityScale;

    for (size_t i = 0; i < count; i++)
    {
        const Particle& p = particles[i];
        LegacyParticleVertex* quad = out + i * 4;
        float u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 1.0f;
        if (table != nullptr)
        {
            const float ratio = p.energy / p.startEnergy;
            const float t = ratio > 0.0f ? std::min(ratio, 1.0f) : 0.0f;
            // With those 16 and a quarter of the life left, 16 · 0.75 = 12 and 12 % 8 = 4. The
            // remainder also brings the end value 16 back to frame 0, keeping the index inside the
            // table.
            int64_t frame = Truncate(sheetFrames * (1.0f - t)) % frames;
            // The remainder keeps the sign of a negative product: −3 becomes 5 of 8.
            if (frame < 0)
                frame += frames;
            const float* f = table + frame * 4;
            u0 = f[0];
            v0 = f[1];
            u1 = f[0] + f[2];
            v1 = f[1] + f[3];
        }
        const ColorRGBA32 color = p.color;
        const Vector3f P = TransformByMatrix(view, p.position);
        switch (mode)
        {
            case kBillboard:
            case kSortedBillboard:
            {
                const float h = halfSize(P.z, p.size);
                if (p.rotation == 0.0f)
                {
                    // Corner order is top left, top right, bottom right, bottom left; the other
                    // modes pair their corners with the texture the same way.
                    WriteCorner(quad[0], P.x - h, P.y + h, P.z, color, u0, v1);
                    WriteCorner(quad[1], P.x + h, P.y + h, P.z, color, u1, v1);
                    WriteCorner(quad[2], P.x + h, P.y - h, P.z, color, u1, v0);
                    WriteCorner(quad[3], P.x - h, P.y - h, P.z, color, u0, v0);
                }
                else
                {
                    // Positive rotation turns clockwise: at 90 degrees s = h and k = 0, so corner
                    // 0 moves from top left to top right.
                    const float s = std::sin(p.rotation) * h, k = std::cos(p.rotation) * h;
                    WriteCorner(quad[0], P.x - k + s, P.y + s + k, P.z, color, u0, v1);
                    WriteCorner(quad[1], P.x + k + s, P.y - s + k, P.z, color, u1, v1);
                    WriteCorner(quad[2], P.x + k - s, P.y - s - k, P.z, color, u1, v0);
                    WriteCorner(quad[3], P.x - k - s, P.y + s - k, P.z, color, u0, v0);
                }
                break;
            }
            case kStretched:
            case kStretchedBackward:
            {
                const Vector3f w = p.velocity - cameraShift;
                const float speedSquared = SqrMagnitude(w);
                // A time, so w · reach is speed · m_VelocityScale plus size · m_LengthScale along
                // the motion. Speed 4, scales 0.5 and 2, and size 1 give 0.5 + 0.5 = 1, a streak
                // of 4 units. A particle almost at rest gets 0.
                const float reach =
                    speedSquared > 1e-5f ? m_VelocityScale + p.size * m_LengthScale / std::sqrt(speedSquared) : 0.0f;
                if (mode == kStretched)
                {
                    const Vector3f P1 = TransformByMatrix(view, p.position + w * reach);
                    const float h = halfSize(P1.z, p.size);
                    float dx = P1.x - P.x, dy = P1.y - P.y;
                    // Motion along the line of sight leaves no direction on screen; the x axis
                    // stands in so that the division below is defined.
                    if (dx * dx + dy * dy < 1e-5f)
                    {
                        dx = 1.0f;
                        dy = 0.0f;
                    }
                    const float length = std::sqrt(dx * dx + dy * dy);
                    // Sideways offset of length h: for dx = 3, dy = 4 and h = 1 corner 0 shifts by
                    // (−0.8, 0.6), at right angles to (3, 4).
                    const float ox = h * dy / length, oy = h * dx / length;
                    WriteCorner(quad[0], P.x - ox, P.y + oy, P.z, color, u0, v1);
                    WriteCorner(quad[1], P1.x - ox, P1.y + oy, P1.z, color, u1, v1);
                    WriteCorner(quad[2], P1.x + ox, P1.y - oy, P1.z, color, u1, v0);
                    WriteCorner(quad[3], P.x + ox, P.y - oy, P.z, color, u0, v0);
                }
                else
                {
                    const Vector3f P1 = TransformByMatrix(view, p.position - w * reach);
                    const float h = halfSize(P1.z, p.size);
                    // Normal of the plane through the eye and the streak; its x and y parts point
                    // across the streak as seen on screen, perspective included. They vanish when
                    // the streak points at the eye, and the quad then collapses to a line.
                    const Vector3f across = Cross(P1, P);
                    const float length = std::sqrt(across.x * across.x + across.y * across.y);
                    const float nx = length > 0.0f ? across.x / length * h : 0.0f;
                    const float ny = length > 0.0f ? across.y / length * h : 0.0f;
                    WriteCorner(quad[0], P.x + nx, P.y + ny, P.z, color, u0, v1);
                    WriteCorner(quad[1], P1.x + nx, P1.y + ny, P1.z, color, u1, v1);
                    WriteCorner(quad[2], P1.x - nx, P1.y - ny, P1.z, color, u1, v0);
                    WriteCorner(quad[3], P.x - nx, P.y - ny, P.z, color, u0, v0);
                }
                break;
            }
            case kHorizontal:
            case kVertical:
            {
                // These quads can tilt in depth, so the cap is taken where the farthest corner may
                // be, half a diagonal behind the centre.
                const float h = halfSize(P.z - p.size * kHalfSqrt2, p.size);
                Vector3f c0, c1;
                if (p.rotation == 0.0f)
                {
                    // Corner offsets in the particles' space; each corner is transformed on its
                    // own, since the quad need not face the viewer.
                    c0 = (axisU - axisA) * h;
                    c1 = (axisU + axisA) * h;
                }
                else
                {
                    const float s = std::sin(p.rotation), k = std::cos(p.rotation);
                    c0 = (axisA * k + axisU * s) * h;
                    c1 = (axisU * k - axisA * s) * h;
                }
                // Corners 2 and 3 mirror 0 and 1 through the particle.
                WriteCorner(quad[0], TransformByMatrix(view, p.position + c0), color, u0, v1);
                WriteCorner(quad[1], TransformByMatrix(view, p.position + c1), color, u1, v1);
                WriteCorner(quad[2], TransformByMatrix(view, p.position - c0), color, u1, v0);
                WriteCorner(quad[3], TransformByMatrix(view, p.position - c1), color, u0, v0);
                break;
            }
            // An unknown mode still writes its four vertices, all at one point, so the returned
            // count stays right and the quad covers nothing.
            default:
                for (int c = 0; c < 4; c++)
                    WriteCorner(quad[c], 0.0f, 0.0f, 0.0f, color, c == 1 || c == 2 ? u1 : u0, c < 2 ? v1 : v0);
                break;
        }
    }
    return count * 4;
}

void ParticleRenderer::Render(int, const ChannelAssigns& channels)
{
    ParticleEmitter* emitter = GetEmitter();
    GfxDevice* device = GetGfxDevice();
    if (emitter == nullptr || device == nullptr)
        return;
    ParticleArray& particles = emitter->GetParticles();
    if (particles.empty())
        return;
    const bool worldSpace = emitter->GetState().useWorldSpace;
    const Camera* camera = GetRenderManager().GetCurrentCamera();
    float savedView[16];
    std::copy(device->GetViewMatrix(), device->GetViewMatrix() + 16, savedView);
    Matrix4x4f view;
    std::copy(savedView, savedView + 16, view.GetPtr());
    Vector3f cameraVelocity = camera != nullptr ? camera->GetVelocity() : Vector3f(0.0f, 0.0f, 0.0f);
    if (!worldSpace)
    {
        const Vantu::GameObject* gameObject = GetGameObject();
        if (const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr)
        {
            // For local particles, chaining the emitter's rigid matrix takes them straight to view
            // space, and the camera velocity is turned into the emitter's axes to be comparable
            // with theirs.
            view.MultiplyInPlace(transform->GetWorldRigidMatrix());
            cameraVelocity = RotateVector(Conjugate(transform->GetRotation()), cameraVelocity);
        }
    }

    const size_t count = particles.size();
    DynamicVBO& vbo = device->GetDynamicVBO();
    void* vertices = nullptr;
    uint16_t* indices = nullptr;
    // Failing here returns before the view matrix is changed, so there is nothing to restore.
    if (!vbo.GetChunk(sizeof(LegacyParticleVertex), uint32_t(count * 4), 0, kPrimitiveQuads, &vertices, &indices))
        return;
    const size_t written =
        WriteQuads(particles.data(), count, view, camera, cameraVelocity, static_cast<LegacyParticleVertex*>(vertices));
    vbo.ReleaseChunk(uint32_t(written), 0);

    Matrix4x4f identity;
    identity.SetIdentity();
    // The corners are already in view space; the original view would transform them a second time.
    device->SetViewMatrix(identity.GetPtr());
    if (const MaterialPropertyBlock* block = static_cast<const BaseRenderer&>(*this).GetCustomProperties())
        device->SetMaterialProperties(*block);
    vbo.DrawChunk(channels, LegacyParticleDeclaration(channels));
    // Later draws would otherwise use the identity view. No return lies between the change and
    // this line, so a new one must restore the matrix too.
    device->SetViewMatrix(savedView);
}

VANTU_INSTANTIATE_TRANSFER(ParticleRenderer)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(ParticleRenderer)

VANTU_IMPLEMENT_OBJECT_CLASS(ParticleRenderer, "ParticleRenderer")
