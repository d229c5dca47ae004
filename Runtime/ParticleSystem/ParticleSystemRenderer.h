#pragma once

#include "Runtime/BaseClasses/ObjectUserList.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Renderers/Renderer.h"

class Mesh;
class ParticleArrays;
class ParticleSystem;
struct ColorRGBA32;
struct PreparedParticleDraw;

// Reorders particles (and the per-draw arrays that are not null) for sort
// mode 1 (far first along the third row of sortMatrix), 2 (youngest first)
// or 3 (oldest first); other modes leave them.
void SortParticles(int sortMode, const Matrix4x4f& sortMatrix, ParticleArrays& particles, ColorRGBA32* colors,
                   float* sizes, float* sheet);

// Draws the particles of the system on its game object and of the systems
// below it that have no renderer of their own, alone or batched with other
// particle renderers of the same pass. Main thread only; every entry point
// completes the pending particle update first.
class ParticleSystemRenderer : public Renderer
{
    VANTU_DECLARE_OBJECT_CLASS(ParticleSystemRenderer, Renderer, ParticleSystemRenderer)

public:
    static constexpr int kMaxMeshes = 4;
    // A batch holds fewer particles than this.
    static constexpr size_t kBatchParticleLimit = 5334;
    // Meshes no mesh-particle batch could take are not cached.
    static constexpr uint32_t kMaxCachedMeshVertices = 65536;
    static constexpr uint32_t kMaxCachedMeshIndices = 32000;

    ParticleSystemRenderer(MemLabelIdentifier label, ObjectCreationMode mode);

    static void InitializeClass();

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The size limit not below 0, the normal direction in [0, 1].
    void CheckConsistency() override;
    void Reset() override;
    void CleanupBeforeDestroy() override;
    // The base's, then the mesh cache is built anew.
    void OnAfterLoad(int mode) override;
    // Only a renderer whose game object has a particle system is allowed
    // into the scene; it then has its bounds refreshed.
    void UpdateSceneRegistration() override;

    void BecameVisible() override;
    void BecameInvisible() override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    bool SupportsBatchedDraw() const override { return IsBatchable(); }
    void DrawBatched(const BatchEntry* entries, int count, bool mergeMeshes, const ChannelAssigns& channels) override;
    float GetSortingFudge() const override { return m_SortingFudge; }

    bool IsBatchable() const { return m_RenderMode != 4; }
    // Draws a run of batchable particle renderers with one pass.
    static void RenderBatch(ParticleSystemRenderer* const* renderers, int count, const ChannelAssigns& channels);

    // The system on this game object, or null.
    ParticleSystem* GetSystem() const;
    // Live particles of the system and of the renderer-less systems below it.
    size_t CountDrawnParticles() const;

    // 0 billboards, 1 stretched, 2 horizontal, 3 vertical, 4 meshes.
    int GetRenderMode() const { return m_RenderMode; }
    void SetRenderMode(int mode) { m_RenderMode = mode; }
    // 0 none, 1 by distance, 2 youngest first, 3 oldest first.
    int GetSortMode() const { return m_SortMode; }
    void SetSortMode(int mode) { m_SortMode = mode; }
    float GetMaxParticleSize() const { return m_MaxParticleSize; }
    void SetMaxParticleSize(float size) { m_MaxParticleSize = size; }
    float GetCameraVelocityScale() const { return m_CameraVelocityScale; }
    void SetCameraVelocityScale(float scale) { m_CameraVelocityScale = scale; }
    float GetVelocityScale() const { return m_VelocityScale; }
    void SetVelocityScale(float scale) { m_VelocityScale = scale; }
    float GetLengthScale() const { return m_LengthScale; }
    void SetLengthScale(float scale) { m_LengthScale = scale; }
    void SetSortingFudge(float fudge) { m_SortingFudge = fudge; }
    float GetNormalDirection() const { return m_NormalDirection; }
    void SetNormalDirection(float direction) { m_NormalDirection = direction; }
    PPtr<Mesh> GetMesh(int index) const { return m_Meshes[index]; }
    void SetMesh(int index, PPtr<Mesh> mesh) { m_Meshes[index] = mesh; }

    // The usable meshes, packed to the front when built; a mesh deleted since
    // leaves its slot empty.
    void RebuildMeshCache();
    Mesh* GetCachedMesh(int slot) const { return m_MeshCache[slot]; }
    const dynamic_array<uint16_t>& GetCachedMeshIndices(int slot) const { return m_MeshIndices[slot]; }
    // Empties every slot that holds the mesh.
    void ForgetMesh(const Mesh* mesh);

    // Draws the particles; with shared non-null, only writes billboard
    // vertices there (count * 4 of them) for a batch.
    void DrawParticles(ParticleSystem& system, const ChannelAssigns& channels, void* shared, size_t count);

private:
    // Takes what the draw needs from the main thread (device, camera,
    // transforms, the systems drawn with it); false when it draws nothing.
    bool PrepareDraw(ParticleSystem& system, size_t count, PreparedParticleDraw& draw) const;
    // Mesh particles of the prepared draw, in the device's world matrix model.
    void DrawMeshParticles(const ChannelAssigns& channels, const ParticleArrays& particles, const ColorRGBA32* colors,
                           const float* sizes, size_t count, const Matrix4x4f& model, const float view[16]);
    void ReportRefusedChunk();

    int m_RenderMode = 0;
    int m_SortMode = 0;
    float m_MaxParticleSize = 0.5f;
    float m_CameraVelocityScale = 0.0f;
    float m_VelocityScale = 0.0f;
    float m_LengthScale = 2.0f;
    float m_SortingFudge = 0.0f;
    float m_NormalDirection = 1.0f;
    PPtr<Mesh> m_Meshes[kMaxMeshes];
    Mesh* m_MeshCache[kMaxMeshes] = {nullptr, nullptr, nullptr, nullptr};
    ObjectUserNode m_MeshUsers[kMaxMeshes];
    dynamic_array<uint16_t> m_MeshIndices[kMaxMeshes];
    // Whether a refused vertex chunk was already reported.
    bool m_ReportedRefusedChunk = false;
};
