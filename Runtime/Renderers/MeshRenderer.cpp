#include "Runtime/Renderers/MeshRenderer.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/MeshFilter.h"
#include "Runtime/Renderers/MeshDrawQueries.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
class MeshRendererFilterUser final : public IMeshFilterRenderer
{
public:
    int32_t GetMesh(Vantu::Component& user) override { return static_cast<MeshRenderer&>(user).GetSharedMesh(); }
    void SetMesh(Vantu::Component& user, int32_t meshInstanceID) override
    {
        static_cast<MeshRenderer&>(user).SetSharedMesh(meshInstanceID);
    }
};
MeshRendererFilterUser g_MeshRendererFilterUser;
}  // namespace

MeshRenderer::MeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode, kRendererMesh), m_MeshUserNode(this)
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
    Object* object = meshInstanceID != 0 ? Object::IDToPointer(meshInstanceID) : nullptr;
    // An id that names no loaded mesh leaves the renderer in no list.
    if (object == nullptr || !object->IsDerivedFromClassID(ClassID(Mesh)))
        return;
    ObjectUserList& users = static_cast<Mesh*>(object)->GetObjectUsers();
    users.AddUser(m_MeshUserNode);
    m_CachedMesh = users.GetOwner();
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
    SetModuleInterface<IMeshFilterRenderer>(&g_MeshRendererFilterUser);
    SetModuleInterface<IMeshDrawQueries>(&GetMeshDrawQueries());
}

void MeshRenderer::CleanupClass()
{
    ClearModuleInterface<IMeshFilterRenderer>(&g_MeshRendererFilterUser);
    ClearModuleInterface<IMeshDrawQueries>(&GetMeshDrawQueries());
}

VANTU_IMPLEMENT_OBJECT_CLASS(MeshRenderer, "MeshRenderer")

VANTU_CORE_CLASS_REGISTRATION(MeshRenderer)
{
    RegisterClassCallbacks(ClassID(MeshRenderer), &MeshRenderer::RegisterClassRecord, &MeshRenderer::InitializeClass,
                           nullptr, &MeshRenderer::CleanupClass);
}
