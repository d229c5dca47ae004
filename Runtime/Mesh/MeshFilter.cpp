/*
 * Keeps the mesh renderer and the legacy particle emitter of a game object on the filter's mesh. A
 * load and each component added to the object both lead to AssignMeshToRenderers, which finds the
 * two components and passes the mesh's instance id through the registered interfaces. Class setup
 * adds the message handler and the old field name.
 */
#include "Runtime/Mesh/MeshFilter.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

MeshFilter::MeshFilter(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void MeshFilter::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    AssignMeshToRenderers();
}

namespace
{
void HandOver(IMeshFilterUser* kind, Vantu::Component* user, int32_t mesh)
{
    // An unregistered interface or an absent component skips the hand-over, and an unchanged id
    // causes no SetMesh call.
    if (kind != nullptr && user != nullptr && kind->GetMesh(*user) != mesh)
        kind->SetMesh(*user, mesh);
}
}  // namespace

// SetMeshPPtr only stores the pointer, so a new mesh reaches the components when this next runs.
void MeshFilter::AssignMeshToRenderers()
{
    Vantu::GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return;
    int32_t mesh = m_Mesh.GetInstanceID();
    // Only the exact class: a skinned renderer keeps its own mesh.
    HandOver(GetModuleInterface<IMeshFilterRenderer>(), gameObject->GetComponentExactClassID(ClassID(MeshRenderer)),
             mesh);
    HandOver(GetModuleInterface<IMeshFilterEmitter>(),
             gameObject->GetComponentDerivedFrom(ClassID(MeshParticleEmitter)), mesh);
}

template <class TransferFunction>
void MeshFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mesh, "m_Mesh", 0x800);
}

void MeshFilter::InitializeClass()
{
    // Data stored with the field named m_LodMesh load into m_Mesh.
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
