#include "Runtime/Renderers/MeshRenderer.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

MeshRenderer::MeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_MeshUserNode(this)
{
}

MeshRenderer::~MeshRenderer()
{
    m_MeshUserNode.Clear();
}

void MeshRenderer::SetSharedMesh(int32_t meshInstanceID)
{
    ++m_SetCount;
    m_Mesh = meshInstanceID;
    m_MeshUserNode.Clear();
    m_CachedMesh = nullptr;
    IMeshUserLists* lists = GetModuleInterface<IMeshUserLists>();
    if (meshInstanceID == 0 || lists == nullptr)
        return;
    if (ObjectUserList* users = lists->GetMeshUserList(meshInstanceID))
    {
        users->AddUser(m_MeshUserNode);
        m_CachedMesh = users->GetOwner();
    }
}

void MeshRenderer::ForgetMesh()
{
    m_MeshUserNode.Clear();
    m_CachedMesh = nullptr;
}

void MeshRenderer::InitializeClass()
{
    RegisterMessageHandler(
        ClassID(MeshRenderer), kOnDidModifyMeshDelete,
        [](Object* receiver, int, MessageData&) { static_cast<MeshRenderer*>(receiver)->ForgetMesh(); }, ClassID(Mesh));
}

VANTU_IMPLEMENT_OBJECT_CLASS(MeshRenderer, "MeshRenderer")

VANTU_CORE_CLASS_REGISTRATION(MeshRenderer)
{
    RegisterClassCallbacks(ClassID(MeshRenderer), &MeshRenderer::RegisterClassRecord, &MeshRenderer::InitializeClass,
                           nullptr, nullptr);
}
