#pragma once

#include <cstddef>

class Matrix4x4f;
class ParticleArrays;
class ParticleSystem;
struct SubEmissionEvent;
struct Vector3f;

// One system's frame: PreUpdate on the main thread, UpdateSystem in a job
// (or directly for a fast-forward), EndUpdate on the main thread. Between
// them the job owns the system.
void PreUpdate(ParticleSystem& system, bool fixedStep, float delta);
void UpdateSystem(ParticleSystem& system, ParticleArrays& particles, bool fixedStep, bool procedural, int rayBudget,
                  float delta);
void EndUpdate(ParticleSystem& system);

// One step of every particle from first on: the modules, ageing with death,
// and integration.
void StepParticles(ParticleSystem& system, ParticleArrays& particles, size_t first, float step);
// Adds count particles (spread of them over the step, as they would have been
// born within it) and starts them.
void Emit(ParticleSystem& system, ParticleArrays& particles, int count, int spreadCount, const Matrix4x4f& emission,
          const Vector3f& emitterVelocity, float interval, float fraction, float emissionTime, float step,
          int stepsLeft);
// Death: the death sub-emitters, then the last particle takes the slot.
// Requests the emissions of every sub-emitter of one kind for particle index.
void TriggerSubEmitters(ParticleSystem& system, ParticleArrays& particles, size_t index, int kind);
void KillParticle(ParticleSystem& system, ParticleArrays& particles, size_t index);
void EmitFromEvent(ParticleSystem& target, const SubEmissionEvent& event, bool intoPending);
void UpdateBounds(ParticleSystem& system, ParticleArrays& particles);
// The frame's share of world-collision rays of every listed system.
void DistributeRayBudget();

// The window of a fast-forward to time whose particles can still be alive;
// false when none can (or the times lose precision, which is logged).
bool PrewarmWindow(ParticleSystem& system, float time, float& window);
// Rebuilds every particle from the recorded emissions.
void RebuildProcedural(ParticleSystem& system, ParticleArrays& particles);
