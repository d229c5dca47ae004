#include "Runtime/Renderers/Renderer.h"

#include <algorithm>

#include "Runtime/BaseClasses/AfterLoadQueue.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/IRendererServices.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Renderers/FlareManager.h"
#include "Runtime/Renderers/GraphicsSettings.h"
#include "Runtime/Renderers/HaloManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// The game object's message-interest bit of "OnWillRenderObject".
const uint32_t kSupportsWillRenderObject = 16;

class RendererServices final : public IRendererServices
{
public:
    void SendWillRenderObject(BaseRenderer& renderer) override
    {
        // Draw requests and other render nodes are no components.
        Renderer* component = dynamic_cast<Renderer*>(&renderer);
        Vantu::GameObject* gameObject = component != nullptr ? component->GetGameObject() : nullptr;
        if (gameObject == nullptr)
            return;
        MessageData data;
        gameObject->SendMessageAny(kOnWillRenderObject, data);
    }

    int AddHalo() override
    {
        HaloManager* halos = GetHaloManager();
        return halos != nullptr ? halos->AddHalo() : 0;
    }
    void UpdateHalo(int handle, const ColorRGBA32& color, uint32_t layerMask, const Vector3f& position,
                    float size) override
    {
        if (HaloManager* halos = GetHaloManager())
            halos->UpdateHalo(handle, color, layerMask, position, size);
    }
    void RemoveHalo(int handle) override
    {
        if (HaloManager* halos = GetHaloManager())
            halos->DeleteHalo(handle);
    }
    int AddFlare() override { return FlareManager::Get().AddFlare(); }
    void UpdateFlare(int handle, int flareInstanceID, const Vector3f& position, bool directional,
                     const ColorRGBAf& color, uint32_t layerMask, uint32_t ignoreLayers, float brightness,
                     float fadeSpeed) override
    {
        FlareManager::Get().UpdateFlare(handle, flareInstanceID, position, directional, color, layerMask, ignoreLayers,
                                        brightness, fadeSpeed);
    }
    void RemoveFlare(int handle) override { FlareManager::Get().DeleteFlare(handle); }
    void UpdateBuiltinShaderMaterial(int setting, Vantu::Material*& slot, int minimumPasses) override
    {
        const GraphicsSettings* settings = GetGraphicsSettings();
        if (settings == nullptr)
            return;
        const BuiltinShaderSettings& chosen =
            setting == kBuiltinShaderLegacyDeferred ? settings->GetLegacyDeferred() : settings->GetDeferred();
        ::UpdateBuiltinShaderMaterial(chosen.m_Shader, slot, minimumPasses);
    }
};
RendererServices g_RendererServices;

void HandleTransformChanged(Object* receiver, int, MessageData&)
{
    static_cast<Renderer*>(receiver)->QueueBoundsUpdate();
}
}  // namespace

Renderer::Renderer(MemLabelIdentifier label, ObjectCreationMode mode, int rendererType)
    : Super(label, mode), BaseRenderer(rendererType)
{
}

Renderer::~Renderer()
{
    if (IsInScene())
        GetRendererScene().RemoveDestroyedRenderer(GetSceneHandle());
    SetSceneHandle(kInvalidSceneHandle);
}

void Renderer::Render(int, const ChannelAssigns&) {}

void Renderer::RendererBecameVisible()
{
    BaseRenderer::RendererBecameVisible();
    InvokeEvent(0);
    if (Vantu::GameObject* gameObject = GetGameObject())
    {
        MessageData data;
        gameObject->SendMessageAny(kOnBecameVisible, data);
    }
}

void Renderer::RendererBecameInvisible()
{
    BaseRenderer::RendererBecameInvisible();
    InvokeEvent(1);
    if (Vantu::GameObject* gameObject = GetGameObject())
    {
        MessageData data;
        gameObject->SendMessageAny(kOnBecameInvisible, data);
    }
}

int Renderer::GetLayer() const
{
    const Vantu::GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? gameObject->GetLayer() : 0;
}

PPtr<Vantu::Material> Renderer::GetMaterial(int index) const
{
    if (index < 0 || index >= GetMaterialCount())
        return PPtr<Vantu::Material>();
    return m_Materials[(size_t)index];
}

void Renderer::SetMaterialCount(int count)
{
    m_Materials.resize((size_t)std::max(count, 0));
}

void Renderer::SetMaterial(int index, PPtr<Vantu::Material> material)
{
    if (index >= 0 && index < GetMaterialCount())
        m_Materials[(size_t)index] = material;
}

Vantu::Material* Renderer::GetMaterialInstance(int index)
{
    if (index < 0 || index >= GetMaterialCount())
        return nullptr;
    Vantu::Material* shared = m_Materials[(size_t)index];
    Vantu::Material* own = Vantu::Material::GetInstantiatedMaterial(shared, GetInstanceID(), 0);
    if (own != nullptr && own != shared)
        m_Materials[(size_t)index] = own;
    return own;
}

void Renderer::UpdateTransformInfo()
{
    Vantu::GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    TransformInfo& info = GetWritableTransformInfo();
    if (transform != nullptr)
        info.transformType = uint32_t(transform->GetLocalToWorldMatrixAndKind(info.worldMatrix));
    else
    {
        info.worldMatrix.SetIdentity();
        info.transformType = 0;
    }
    TransformAABB(info.localAABB, info.worldMatrix, info.worldAABB);
}

void Renderer::SetLocalAABB(const AABB& bounds)
{
    GetWritableTransformInfo().localAABB = bounds;
    SetBoundsDirty();
    QueueBoundsUpdate();
}

void Renderer::QueueBoundsUpdate()
{
    SetTransformInfoDirty();
    if (IsInScene())
        GetRendererScene().QueueBoundsUpdate(GetSceneHandle());
}

void Renderer::AddToScene()
{
    if (IsInScene())
        return;
    RendererScene& scene = GetRendererScene();
    SetSceneHandle(scene.AddRenderer(*this));
    Vantu::GameObject* gameObject = GetGameObject();
    if (IsInScene() && gameObject != nullptr)
        scene.GetWritableNodes()[GetSceneHandle()].needsWillRender =
            (gameObject->GetSupportedMessages() & kSupportsWillRenderObject) != 0;
}

void Renderer::RemoveFromScene(bool destroyed)
{
    if (!IsInScene())
        return;
    if (IsVisibleInScene())
        RendererBecameInvisible();
    RendererScene& scene = GetRendererScene();
    if (destroyed)
        scene.RemoveDestroyedRenderer(GetSceneHandle());
    else
        scene.RemoveNode(GetSceneHandle());
    SetSceneHandle(kInvalidSceneHandle);
}

void Renderer::Deactivate(int mode)
{
    RemoveFromScene(mode != kDeactivateNormal);
    Super::Deactivate(mode);
}

void Renderer::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    Vantu::GameObject* gameObject = GetGameObject();
    if (m_Enabled && gameObject != nullptr && gameObject->IsActiveInHierarchy())
        AddToScene();
}

void Renderer::SetEnabled(bool enabled)
{
    m_Enabled = enabled;
    Vantu::GameObject* gameObject = GetGameObject();
    if (enabled && gameObject != nullptr && gameObject->IsActiveInHierarchy())
        AddToScene();
    else if (!enabled)
        RemoveFromScene();
}

void Renderer::InitializeClass()
{
    SetModuleInterface<IRendererServices>(&g_RendererServices);
    RegisterMessageHandler(ClassID(Renderer), kOnTransformChanged, HandleTransformChanged,
                           MessageIdentifier::kIntParameter);
}

void Renderer::CleanupClass()
{
    ClearModuleInterface<IRendererServices>(&g_RendererServices);
}

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(Renderer, "Renderer")

VANTU_CORE_CLASS_REGISTRATION(Renderer)
{
    RegisterClassCallbacks(ClassID(Renderer), &Renderer::RegisterClassRecord, &Renderer::InitializeClass, nullptr,
                           &Renderer::CleanupClass);
}

void MergeAdditiveLightmaps(Object* loadedSettings, AfterLoadQueue& awakeQueue)
{
    LightmapSettings* loaded = static_cast<LightmapSettings*>(loadedSettings);
    LightmapSettings* current = GetLightmapSettingsIfExists();
    if (loaded == nullptr || current == nullptr || current == loaded || loaded->GetLightmaps().empty())
        return;
    const int shift = int(current->GetLightmaps().size());
    const int kRendererBucket = 5;
    for (size_t i = 0; shift > 0 && i < awakeQueue.GetBucketSize(kRendererBucket); ++i)
    {
        Object* object = Object::IDToPointer(awakeQueue.GetEntry(kRendererBucket, i).instanceID);
        if (object == nullptr || !object->IsDerivedFromClassID(ClassID(Renderer)))
            continue;
        Renderer* renderer = static_cast<Renderer*>(object);
        for (int which : {kLightmapBaked, kLightmapDynamic})
        {
            const uint16_t index = renderer->GetRawLightmapIndex(which);
            if (index < kNoLightmapAlternative)
                renderer->SetLightmapIndex(index + shift, which);
        }
    }
    current->AppendLightmaps(loaded->GetLightmaps());
}
