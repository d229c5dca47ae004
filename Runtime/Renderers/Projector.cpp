/*
 * Draws a material once more over the surfaces a camera sees inside the projector's frustum.
 * Enabling the projector registers it with the render manager, at a queue taken from its material,
 * and the drawing happens in RenderCustom. There the transform and the lens fields become matrices
 * into projector space, the camera's visible nodes are tested against the frustum planes, and
 * those that pass are drawn again with the projector's passes. CheckConsistency keeps the lens
 * fields in a range the matrix divisions can take.
 */
#include "Runtime/Renderers/Projector.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/StoredBitField.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/SubShader.h"

namespace
{
// The device's built-in matrix slots the projector's shaders read.
enum
{
    kMatProjector = 10,
    kMatProjectorDistance = 11,
    kMatProjectorClip = 12,
};
// The default geometry queue, which a projector must come after.
const int kGeometryQueue = 2000;
// Used without a material, or when the material asks for queue 2000: 2501 lets the geometry be
// drawn before the projector goes over it.
const int kProjectorQueue = 2501;

Matrix4x4f Scaled(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(x, y, z));
    return m;
}

Matrix4x4f Translated(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}

// The right operand applies first: in a * b * view a world point goes through view, then b, then
// a.
Matrix4x4f operator*(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyMatrices4x4(a, b, out);
    return out;
}

// Keeps the sign and holds the magnitude at 1e-8 or more: -3e-9 becomes -1e-8 and 0 becomes 1e-8.
// A NaN fails both comparisons and comes out as 1e-8.
float KeepAwayFromZero(float value)
{
    if (std::abs(value) >= 1e-8f)
        return value;
    // -0 is not negative here.
    return value < 0.0f ? -1e-8f : 1e-8f;
}

// A missing material, shader or runtime shader counts as not ignoring, so such a slot still
// receives the projection.
bool IgnoresProjector(const Vantu::Material* material)
{
    const Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    const Shadrel::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    return runtime != nullptr && runtime->IgnoresProjector();
}
}  // namespace

Projector::Projector(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

Projector::~Projector()
{
    if (RenderManager::HasInstance())
        GetRenderManager().RemoveCustomRenderObject(this);
}

template <class TransferFunction>
void Projector::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_NearClipPlane, "m_NearClipPlane", 0x800);
    transfer.Transfer(m_FarClipPlane, "m_FarClipPlane", 0x800);
    transfer.Transfer(m_FieldOfView, "m_FieldOfView", 0x800);
    transfer.Transfer(m_AspectRatio, "m_AspectRatio");
    transfer.Transfer(m_Orthographic, "m_Orthographic");
    // Pads after the bool so that the next float starts aligned; reading and writing must agree on
    // this.
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "m_OrthographicSize");
    transfer.Transfer(m_Material, "m_Material", 0x800);
    StoredBitField ignoreLayers{m_IgnoreLayers, 0x400001};
    transfer.Transfer(ignoreLayers, "m_IgnoreLayers");
}

void Projector::Reset()
{
    Super::Reset();
    m_NearClipPlane = 0.1f;
    m_FarClipPlane = 100.0f;
    m_FieldOfView = 60.0f;
    m_AspectRatio = 1.0f;
    m_Orthographic = false;
    m_OrthographicSize = 10.0f;
    m_IgnoreLayers = 0;
}

void Projector::CheckConsistency()
{
    Super::CheckConsistency();
    // An orthographic far plane may lie on either side of the near one, but 0.01 away: near 5 with
    // far 5.004 gives 5.01, with far 4.996 it gives 4.99.
    if (m_Orthographic)
    {
        if (std::abs(m_FarClipPlane - m_NearClipPlane) < 0.01f)
            m_FarClipPlane =
                m_FarClipPlane - m_NearClipPlane < 0.0f ? m_NearClipPlane - 0.01f : m_NearClipPlane + 0.01f;
    }
    else
    {
        // Near is settled first because far is measured from it: near -3 and far 0 become 0.01 and
        // 0.02.
        m_NearClipPlane = std::max(m_NearClipPlane, 0.01f);
        m_FarClipPlane = std::max(m_FarClipPlane, m_NearClipPlane + 0.01f);
    }
    m_FieldOfView = KeepAwayFromZero(m_FieldOfView);
    m_AspectRatio = KeepAwayFromZero(m_AspectRatio);
    m_OrthographicSize = KeepAwayFromZero(m_OrthographicSize);
}

void Projector::AddToManager()
{
    RenderManager& manager = GetRenderManager();
    manager.RemoveCustomRenderObject(this);
    const Vantu::Material* material = m_Material;
    int queue = kProjectorQueue;
    if (material != nullptr)
    {
        // Read only here, so a material set later changes the queue when the projector is next
        // added. A queue of 3000 is kept, 2000 turns into 2501.
        queue = material->GetActualRenderQueue();
        if (queue == kGeometryQueue)
            queue = kProjectorQueue;
    }
    manager.AddCustomRenderObject(this, queue);
    m_RegisteredQueue = queue;
}

void Projector::RemoveFromManager()
{
    if (RenderManager::HasInstance())
        GetRenderManager().RemoveCustomRenderObject(this);
    m_RegisteredQueue = -1;
}

Matrix4x4f Projector::GetProjectionMatrix() const
{
    Matrix4x4f projection;
    if (m_Orthographic)
    {
        // The size is half the height: size 10 at aspect 1.5 spans -15 to 15 across and -10 to 10
        // upwards.
        const float s = m_OrthographicSize, a = m_AspectRatio;
        projection.SetOrtho(-s * a, s * a, -s, s, m_NearClipPlane, m_FarClipPlane);
    }
    else
        projection.SetPerspective(m_FieldOfView, m_AspectRatio, m_NearClipPlane, m_FarClipPlane);
    return projection;
}

void Projector::SetupProjectorData(Vantu::Material* material, ProjectorRenderData& data) const
{
    const Matrix4x4f projection = GetProjectionMatrix();
    Matrix4x4f view;
    view.SetIdentity();
    const Vantu::GameObject* gameObject = GetGameObject();
    // Takes position and rotation only, so scaling the transform does not stretch the projection.
    // Without a transform the projector sits at the origin.
    if (const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr)
        view.SetTRInverse(transform->GetPosition(), transform->GetRotation());
    const Matrix4x4f flip = Scaled(1.0f, 1.0f, -1.0f);
    const float n = m_NearClipPlane, f = m_FarClipPlane;
    // Halving x and y before the projection and adding a half after it turns -1 to 1 into texture
    // coordinates 0 to 1. The added half is multiplied by w and so survives the perspective
    // divide: x = w ends at 0.5 + 0.5 = 1.
    data.projectorMatrix = Translated(0.5f, 0.5f, 0.0f) * projection * flip * Scaled(0.5f, 0.5f, 1.0f) * view;
    // The first row picks the projector-space depth.
    Matrix4x4f depthRow;
    depthRow.SetIdentity();
    depthRow.Get(0, 0) = 0.0f;
    depthRow.Get(0, 2) = 1.0f;
    data.distanceMatrix = depthRow * Scaled(1.0f / f, 1.0f / f, 1.0f / f) * view;
    // Near maps to 0 and far to 1: with planes 0.1 and 100, depth 50.05 gives 49.95 / 99.9 = 0.5.
    // The two planes must differ.
    const float range = 1.0f / (f - n);
    data.clipMatrix = depthRow * Scaled(range, range, range) * Translated(-n, -n, -n) * view;
    data.material = material;
    data.shader = material != nullptr ? material->GetShader() : nullptr;
    data.subShaderIndex = 0;
    const Shadrel::RuntimeShader* runtime = data.shader != nullptr ? data.shader->GetRuntimeShader() : nullptr;
    // Without a shader or sub-shader the count is 0, and RenderCustom's pass loop then draws
    // nothing.
    data.passCount =
        runtime != nullptr && runtime->GetSubShaderCount() > 0 ? runtime->GetSubShader(0).GetPassCount() : 0;
    data.viewProjection = projection * flip * view;
}

void Projector::RenderCustom(int)
{
    Vantu::Material* material = m_Material;
    GfxDevice* device = GetGfxDevice();
    Camera* camera = GetRenderManager().GetCurrentCamera();
    const Vantu::GameObject* gameObject = GetGameObject();
    if (material == nullptr || device == nullptr || camera == nullptr || gameObject == nullptr)
        return;
    const CullResults* results = camera->GetRenderLoop().GetCullResults();
    if (results == nullptr || results->replacement.shader != nullptr)
        return;
    if ((camera->GetCullingMask() & (1u << (uint32_t(gameObject->GetLayer()) & 31u))) == 0)
        return;

    float savedView[16], savedWorld[16];
    // Copies rather than pointers, because the draws below change the device's matrices and both
    // are put back at the end.
    std::copy(device->GetViewMatrix(), device->GetViewMatrix() + 16, savedView);
    std::copy(device->GetWorldMatrix(), device->GetWorldMatrix() + 16, savedWorld);
    ProjectorRenderData data;
    SetupProjectorData(material, data);
    Plane planes[6];
    ExtractProjectionPlanes(data.viewProjection, planes);
    BuiltinShaderValues& values = device->GetBuiltinParamValues();
    ShaderGlobalState& state = GetShaderGlobalState();
    for (const VisibleNode& node : results->visibleNodes)
    {
        BaseRenderer* renderer = node.renderer;
        if (renderer == nullptr || !IntersectAABBFrustum(node.transformInfo.worldAABB, planes) ||
            (m_IgnoreLayers & (1u << (uint32_t(renderer->GetLayer()) & 31u))) != 0)
            continue;
        renderer->RefreshTransformInfoIfDirty();
        const TransformInfo& info = renderer->GetTransformInfo();
        const Matrix4x4f* sources[3] = {&data.projectorMatrix, &data.distanceMatrix, &data.clipMatrix};
        const int slots[3] = {kMatProjector, kMatProjectorDistance, kMatProjectorClip};
        for (int m = 0; m < 3; ++m)
        {
            // With the object's world matrix multiplied in, the shader can start from object-space
            // positions. This makes the product differ per renderer, so it is written before that
            // renderer's passes are set.
            const Matrix4x4f combined = *sources[m] * info.worldMatrix;
            std::copy(combined.GetPtr(), combined.GetPtr() + 16, values.matrices[slots[m]]);
        }
        SetupObjectMatrix(*device, info.worldMatrix, info.transformType);
        for (int pass = 0; pass < data.passCount; ++pass)
        {
            const ChannelAssigns* channels = material->SetPassWithShader(pass, data.shader, state, data.subShaderIndex);
            if (channels == nullptr)
                continue;
            for (int slot = 0; slot < renderer->GetDrawnMaterialCount(); ++slot)
            {
                // The slot's own material is asked only whether it ignores projectors; the draw
                // uses the pass set above.
                const Vantu::Material* slotMaterial = renderer->GetMaterial(slot);
                if (IgnoresProjector(slotMaterial))
                    continue;
                renderer->Render(renderer->GetSubsetIndex(slot), *channels);
            }
        }
    }
    device->SetViewMatrix(savedView);
    device->SetWorldMatrix(savedWorld);
}

void Projector::InitializeClass()
{
    // Lets data stored under these other spellings load into the names Transfer uses.
    RegisterFieldRename("Projector", "m_IsOrthoGraphic", "m_Orthographic");
    RegisterFieldRename("Projector", "m_OrthoGraphicSize", "m_OrthographicSize");
}

VANTU_INSTANTIATE_TRANSFER(Projector)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(Projector)

VANTU_IMPLEMENT_OBJECT_CLASS(Projector, "Projector")

VANTU_CORE_CLASS_REGISTRATION(Projector)
{
    RegisterClassCallbacks(ClassID(Projector), &Projector::RegisterClassRecord, &Projector::InitializeClass, nullptr,
                           nullptr);
}
