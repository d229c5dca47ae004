// Stored legacy particle components come in scenes and bundles: every value
// is outside input. Each input is read as every one of the components through
// the reading kinds; then the emitter emits a frame, the animator ages it and
// the renderer builds its sheet and writes quads in every mode. Nothing may
// read or allocate past what the limits allow (16,250 particles, 65,536 sheet
// frames), and writing each back must work.
#include <string>
#include <vector>

#include "Fuzz/FuzzObjects.h"
#include "Fuzz/FuzzTarget.h"
#include "Runtime/LegacyParticles/EllipsoidParticleEmitter.h"
#include "Runtime/LegacyParticles/MeshParticleEmitter.h"
#include "Runtime/LegacyParticles/ParticleAnimator.h"
#include "Runtime/LegacyParticles/ParticleRenderer.h"
#include "Runtime/LegacyParticles/WorldParticleCollider.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
// Takes the base class, so the ellipsoid and the mesh emitter share it. The particle limit is
// tested right after emitting, before the animator goes over the list.
void RunFrame(ParticleEmitter& emitter)
{
    emitter.Emit(0.02f);
    if (emitter.GetParticles().size() > kMaxLegacyParticles)
        __builtin_trap();
    // A fresh animator with its default settings is used here; animators with settings from the
    // input are checked separately at the end of the file.
    ParticleAnimator* animator = NewFuzzObject<ParticleAnimator>();
    animator->Update(emitter.GetParticles(), emitter.GetState(), 0.02f);
    DeleteFuzzObject(animator);
    WriteFuzzObject(emitter);
}

void CheckRenderer(ParticleRenderer& renderer)
{
    renderer.CheckConsistency();
    // Built after the consistency check, so the table follows the corrected settings.
    renderer.BuildFrameTable();
    if (renderer.GetFrameCount() < 1 || renderer.GetFrameCount() > ParticleRenderer::kMaxSheetFrames)
        __builtin_trap();
    // A single frame keeps no table at all; otherwise there are four entries for each frame, so 8
    // frames need 32.
    if (renderer.GetFrameTable().size() != (renderer.GetFrameCount() == 1 ? 0u : size_t(renderer.GetFrameCount()) * 4))
        __builtin_trap();
    // The three particles cover the edges: energies of 0, 0.5 and 1 out of a start energy of 1,
    // and upward speeds of 0, 1 and 2, so one of them has no direction to stretch along.
    Particle particles[3] = {};
    for (int i = 0; i < 3; i++)
    {
        particles[i].position = Vector3f(float(i), 1.0f, -5.0f);
        particles[i].velocity = Vector3f(0.0f, float(i), 0.0f);
        particles[i].size = 1.0f;
        particles[i].energy = float(i) * 0.5f;
        particles[i].startEnergy = 1.0f;
        particles[i].rotation = float(i);
    }
    Matrix4x4f view;
    view.SetIdentity();
    // Four vertices for each of the three particles. A change to the particle count has to change
    // this size too, or the quads would run past the array.
    LegacyParticleVertex vertices[12];
    const int mode = renderer.m_StretchParticles;
    // The object's own mode goes first, whatever number it holds, then each mode from 0 to 5.
    for (int m : {mode, 0, 1, 2, 3, 4, 5})
    {
        renderer.m_StretchParticles = m;
        renderer.WriteQuads(particles, 3, view, nullptr, Vector3f(0, 0, 0), vertices);
    }
    // Put back so that the object is written with the mode it had and not with the last one tried.
    renderer.m_StretchParticles = mode;
    WriteFuzzObject(renderer);
}

// The lambdas below capture nothing, which lets them convert to this plain function pointer. T
// must be spelled out at each call, since it cannot be deduced through that conversion.
template <class T>
std::vector<uint8_t> SeedOf(void (*edit)(T&))
{
    T* object = NewFuzzObject<T>();
    edit(*object);
    std::vector<uint8_t> bytes = WriteFuzzObject(*object);
    DeleteFuzzObject(object);
    return bytes;
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    const std::vector<uint8_t> seeds[] = {
        SeedOf<EllipsoidParticleEmitter>(
            [](EllipsoidParticleEmitter& e)
            {
                // More than the 16,250 particles allowed, so emitting has to hold back to pass
                // RunFrame. The zero y radius below also makes the ellipsoid flat.
                e.m_MaxEmission = 20000.0f;
                e.m_OneShot = true;
                e.m_Ellipsoid = Vector3f(1, 0, 1);
            }),
        SeedOf<MeshParticleEmitter>([](MeshParticleEmitter& e) { e.m_InterpolateTriangles = true; }),
        // Non-finite stored radii, velocities and sizes.
        SeedOf<EllipsoidParticleEmitter>(
            [](EllipsoidParticleEmitter& e)
            {
                e.m_Ellipsoid = Vector3f(NAN, INFINITY, 1);
                e.m_RndVelocity = Vector3f(-INFINITY, 0, NAN);
                e.m_MinSize = NAN;
                e.m_MaxEnergy = INFINITY;
            }),
        SeedOf<ParticleAnimator>(
            [](ParticleAnimator& a)
            {
                a.m_SizeGrow = INFINITY;
                // 3e38 is finite and so gets past a plain finite test, yet it is close enough to
                // the float maximum to overflow when scaled up.
                a.m_Force = Vector3f(NAN, 3e38f, 0);
                a.m_WorldRotationAxis = Vector3f(0, INFINITY, 0);
            }),
        SeedOf<ParticleAnimator>([](ParticleAnimator& a) { a.m_SizeGrow = 2.0f; }),
        SeedOf<WorldParticleCollider>([](WorldParticleCollider& c) { c.m_SendCollisionMessage = true; }),
        SeedOf<ParticleRenderer>(
            [](ParticleRenderer& r)
            {
                // A sheet of several tiles, to get beyond the single-frame case whose table stays
                // empty.
                r.m_XTile = 4;
                r.m_YTile = 2;
                r.m_Cycles = 2.0f;
                r.m_StretchParticles = 2;
            }),
    };
    // Numbers the files by array position, so the order above fixes which seed gets which name.
    int index = 0;
    for (const std::vector<uint8_t>& bytes : seeds)
    {
        const std::string name = "legacy" + std::to_string(index++);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    ReadFuzzObjectEveryWay<EllipsoidParticleEmitter>(bytes, RunFrame);
    ReadFuzzObjectEveryWay<MeshParticleEmitter>(bytes, RunFrame);
    ReadFuzzObjectEveryWay<ParticleAnimator>(bytes,
                                             [](ParticleAnimator& animator)
                                             {
                                                 // Written as a negated range test so that a NaN
                                                 // damping traps too. No consistency check is called
                                                 // first: the value must be in range straight after
                                                 // the read.
                                                 if (!(animator.m_Damping >= 0.0f && animator.m_Damping <= 1.0f))
                                                     __builtin_trap();
                                                 WriteFuzzObject(animator);
                                             });
    ReadFuzzObjectEveryWay<WorldParticleCollider>(bytes, [](WorldParticleCollider& c) { WriteFuzzObject(c); });
    ReadFuzzObjectEveryWay<ParticleRenderer>(bytes, CheckRenderer);
    // The renderer also gets a safe read in the other byte order, with the same check.
    FuzzSafeReadObject<ParticleRenderer>(bytes, FuzzTreeOf<ParticleRenderer>(), TransferOption::SwapBytes,
                                         CheckRenderer);
    return 0;
}
