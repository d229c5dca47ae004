#include "Runtime/Mesh/MeshFilter.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/LegacyParticles/MeshParticleEmitter.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"

MeshFilter::MeshFilter(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void MeshFilter::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    AssignMeshToRenderers();
}

void MeshFilter::AssignMeshToRenderers()
{
    Vantu::GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return;
    int32_t mesh = m_Mesh.GetInstanceID();
    // Only the exact class: a skinned renderer keeps its own mesh.
    if (auto* renderer = static_cast<MeshRenderer*>(gameObject->GetComponentExactClassID(ClassID(MeshRenderer))))
    {
        if (renderer->GetSharedMesh() != mesh)
            renderer->SetSharedMesh(mesh);
    }
    if (auto* emitter =
            static_cast<MeshParticleEmitter*>(gameObject->GetComponentDerivedFrom(ClassID(MeshParticleEmitter))))
    {
        if (emitter->m_Mesh != mesh)
            emitter->m_Mesh = mesh;
    }
}

template <class TransferFunction>
void MeshFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mesh, "m_Mesh", 0x800);
}

void MeshFilter::InitializeClass()
{
    RegisterFieldRename("MeshFilter", "m_LodMesh", "m_Mesh");
    RegisterMessageHandler(
        ClassID(MeshFilter), kOnDidAddComponent,
        [](Object* receiver, int, MessageData&) { static_cast<MeshFilter*>(receiver)->AssignMeshToRenderers(); },
        ClassID(Component));
}

VANTU_INSTANTIATE_TRANSFER(MeshFilter)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(MeshFilter)

VANTU_IMPLEMENT_OBJECT_CLASS(MeshFilter, "MeshFilter")

VANTU_CORE_CLASS_REGISTRATION(MeshFilter)
{
    RegisterClassCallbacks(ClassID(MeshFilter), &MeshFilter::RegisterClassRecord, &MeshFilter::InitializeClass, nullptr,
                           nullptr);
}
