#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/Component.h"

class Mesh;

// A component beside a mesh filter that takes the filter's mesh. Those kinds
// sit above the meshes, so each kind's area implements this and registers it
// in the module interface registry under its own slot below.
class IMeshFilterUser
{
public:
    // The mesh the component shows or emits from, as an instance id (0: none).
    virtual int32_t GetMesh(Vantu::Component& user) = 0;
    virtual void SetMesh(Vantu::Component& user, int32_t meshInstanceID) = 0;

protected:
    ~IMeshFilterUser() = default;
};

// The mesh renderer (registered by the renderers).
class IMeshFilterRenderer : public IMeshFilterUser
{
protected:
    ~IMeshFilterRenderer() = default;
};

// The legacy mesh particle emitter (registered by the legacy particles).
class IMeshFilterEmitter : public IMeshFilterUser
{
protected:
    ~IMeshFilterEmitter() = default;
};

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
