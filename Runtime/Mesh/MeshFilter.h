#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/Component.h"

class Mesh;

// Names the mesh a game object shows and hands it to the object's mesh
// renderer and legacy mesh particle emitter whenever it loads and whenever a
// component joins the game object.
class MeshFilter : public Vantu::Component
{
    VANTU_DECLARE_OBJECT_CLASS(MeshFilter, Vantu::Component, MeshFilter)

public:
    MeshFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    void OnAfterLoad(int mode) override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    PPtr<Mesh> GetMeshPPtr() const { return m_Mesh; }
    void SetMeshPPtr(PPtr<Mesh> mesh) { m_Mesh = mesh; }
    void AssignMeshToRenderers();

    static void InitializeClass();

private:
    PPtr<Mesh> m_Mesh;
};
