#pragma once

#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Renderers/Renderer.h"

class Camera;
class ParticleEmitter;
struct Particle;
class Matrix4x4f;

// One corner of a legacy particle quad, in view space.
struct LegacyParticleVertex
{
    float position[3];
    float normal[3];
    ColorRGBA32 color;
    float uv[2];
};
static_assert(sizeof(LegacyParticleVertex) == 36, "legacy particle vertices are 36 bytes");

// Position, normal, colour and first texture coordinate.
constexpr uint32_t kLegacyParticleChannelMask = 15;

// Draws the particles of the emitter on its game object as camera-facing or
// axis-locked quads, optionally stretched along their velocity and animated
// through a texture sheet. Its geometry is built on the processor every draw,
// in view space, into one chunk of the device's dynamic vertex buffer.
class ParticleRenderer : public Renderer
{
    VANTU_DECLARE_OBJECT_CLASS(ParticleRenderer, Renderer, ParticleRenderer)

public:
    enum RenderMode
    {
        kBillboard = 0,
        kStretched = 1,
        kSortedBillboard = 2,
        kStretchedBackward = 3,
        kHorizontal = 4,
        kVertical = 5,
    };
    // Sheets of more frames than this are refused and drawn as one frame.
    static constexpr int64_t kMaxSheetFrames = 65536;

    ParticleRenderer(MemLabelIdentifier label, ObjectCreationMode mode);

    void OnAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void UpdateTransformInfo() override;
    void UpdateSceneRegistration() override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;

    // The emitter's frame step: the bounds changed, and the scene
    // registration is looked at in the next renderer update.
    void MarkParticleBoundsDirty();
    void BuildFrameTable();
    // One {u, v, du, dv} per frame; empty for a single-frame sheet.
    const dynamic_array<float>& GetFrameTable() const { return m_FrameTable; }
    int GetFrameCount() const { return m_FrameCount; }

    // Writes the quads of particles [0, count) for a camera with the given
    // view matrix into out (4 vertices each); the sorted mode reorders the
    // particles first. Returns the vertices written.
    size_t WriteQuads(Particle* particles, size_t count, const Matrix4x4f& view, const Camera* camera,
                      const Vector3f& cameraVelocity, LegacyParticleVertex* out);

    float m_CameraVelocityScale = 0.0f;
    int32_t m_StretchParticles = kBillboard;
    float m_LengthScale = 2.0f;
    float m_VelocityScale = 0.0f;
    // A fraction of the view width.
    float m_MaxParticleSize = 0.25f;
    int32_t m_XTile = 1;
    int32_t m_YTile = 1;
    float m_Cycles = 1.0f;

private:
    ParticleEmitter* GetEmitter() const;

    dynamic_array<float> m_FrameTable;
    int m_FrameCount = 1;
};
