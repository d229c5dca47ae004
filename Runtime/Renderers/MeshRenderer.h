#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/ObjectUserList.h"
#include "Runtime/Renderers/Renderer.h"

class MeshRenderer : public Renderer
{
    VANTU_DECLARE_OBJECT_CLASS(MeshRenderer, Renderer, MeshRenderer)

public:
    MeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MeshRenderer() override;

    // The shown mesh's instance id (0: none).
    int32_t GetSharedMesh() const { return m_Mesh; }
    // Replaces the mesh and moves this renderer into the new mesh's user list.
    void SetSharedMesh(int32_t meshInstanceID);
    // The mesh found at the last set, or null.
    Object* GetCachedMesh() const { return m_CachedMesh; }
    // The mesh told its users it is going away.
    void ForgetMesh();
    // How many times the shared mesh was set; lets callers see redundant sets.
    uint32_t GetSharedMeshSetCount() const { return m_SetCount; }

    // Publishes the mesh filters' hand-over and the device's mesh queries.
    static void InitializeClass();
    static void CleanupClass();

private:
    int32_t m_Mesh = 0;
    Object* m_CachedMesh = nullptr;
    ObjectUserNode m_MeshUserNode;
    uint32_t m_SetCount = 0;
};
