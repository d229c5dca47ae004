/*
 * Packs one image per tree prototype side by side into a texture atlas and redraws those images
 * with a private camera turned like the viewing camera. The constructor lays out the rectangles
 * once from the prototype aspects, and each UpdateImposters call then decides whether the existing
 * images still serve or all of them must be drawn again. Two textures share that one layout: the
 * plain one is drawn to while the view turns, the mip-mapped one once it has held still. The pitch
 * stored at the last redraw also drives the billboard shader terms, so these match the images
 * rather than the current view.
 */
#include "Runtime/Terrain/ImposterRenderTexture.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/ILightingEnvironment.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/MathUtility.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Terrain/TreeDatabase.h"

namespace
{
constexpr float kTurnThreshold = 0.0017453292f;  // a tenth of a degree
constexpr int kHideAndDontSave = 61;
constexpr int kOnAfterLoadFromCode = 4;

// Returns null when the object cannot be produced. OnAfterLoad comes last so that it runs with the
// final size, format and mip setting.
RenderTexture* CreateImposterTexture(int width, bool mipMapped)
{
    RenderTexture* texture =
        static_cast<RenderTexture*>(Object::Produce(ClassID(RenderTexture), 0, kMemTerrain, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->SetHideFlags(kHideAndDontSave);
    texture->SetName("Tree Billboard Atlas");
    texture->SetWidth(width);
    texture->SetHeight(ImposterRenderTexture::kImageHeight);
    texture->SetColorFormat(0);
    texture->SetDepthFormat(1);
    texture->SetMipMapBias(-1.0f);
    texture->SetSRGBReadWrite(false);
    texture->SetMipMap(mipMapped);
    texture->OnAfterLoad(kOnAfterLoadFromCode);
    return texture;
}

// Wrapped into (-pi, pi].
float AngleDifference(float a, float b)
{
    // fmod keeps the sign of the dividend, so the remainder lies within a full turn either way and
    // one correction is enough. For 359 and 1 degrees the difference 358 becomes -2, which keeps a
    // small turn across the wrap small.
    float d = std::fmod(a - b, 2.0f * kPI);
    if (d <= -kPI)
        d += 2.0f * kPI;
    else if (d > kPI)
        d -= 2.0f * kPI;
    return d;
}

Transform* TransformOf(const Camera& camera)
{
    Vantu::GameObject* gameObject = camera.GetGameObject();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}
}  // namespace

int ImposterRenderTexture::LayoutAtlas(const float* aspects, size_t count, dynamic_array<Rectf>& rectangles)
{
    rectangles.clear();
    // A prototype without a finite, positive aspect (a tree of height 0)
    // takes no image space: it would spoil every other rectangle.
    auto usable = [](float aspect) { return std::isfinite(aspect) && aspect > 0.0f ? std::min(aspect, 1.0f) : 0.0f; };
    // Each prototype counts its image width at full height plus one texel. Two aspects of 1 give
    // 514.
    double total = 0.0;
    for (size_t i = 0; i < count; ++i)
        total += (double)kImageHeight * usable(aspects[i]) + 1.0;
    const double rounded = std::floor(total + 0.5);
    int64_t power = 1;
    while ((double)power < rounded && power < (int64_t)1 << 40)
        power <<= 1;
    // Picks the nearer power of two, the larger on a tie: 514 lies 2 above 512 and 510 below 1024,
    // so the width is 512. No prototypes at all would give 0, which the next line raises to 1.
    int64_t width = (rounded - (double)(power / 2) < (double)power - rounded) ? power / 2 : power;
    width = std::max<int64_t>(1, std::min<int64_t>(width, kMaximumWidth));
    const float texel = 1.0f / (float)width;
    float offset = 0.0f;
    for (size_t i = 0; i < count; ++i)
    {
        // Shares are fractions of the total, not of the width, so a total above the maximum width
        // shrinks all images alike. Twenty aspects of 1 total 5140, and each gets about 102 of
        // 2048 texels.
        const float share = total > 0.0 ? (float)((double)kImageHeight * usable(aspects[i]) / total) : 0.0f;
        // One texel is left free on either side, which puts two texels between neighbouring
        // images.
        Rectf r{texel + offset, 0.0f, share - 2.0f * texel, 1.0f};
        // A sliver under the two-texel border, or a prototype without a
        // finite aspect, gets no image rather than a reversed or NaN viewport.
        if (usable(aspects[i]) == 0.0f || !std::isfinite(share) || !(r.width > 0.0f))
            r = Rectf{std::isfinite(offset) ? offset : 0.0f, 0.0f, 0.0f, 0.0f};
        // Every prototype gets an entry, even an empty one, because the rectangle's index is also
        // the prototype's index in UpdateImposters.
        rectangles.push_back(r);
        if (std::isfinite(share))
            offset += share;
    }
    return (int)width;
}

// Infinite angles mean that nothing has been rendered yet. Without render textures the object
// stays disabled, with no textures, camera or rectangles.
ImposterRenderTexture::ImposterRenderTexture(const TreeDatabase& database)
    : m_Database(&database), m_Rectangles(kMemTerrain), m_LastPitch(INFINITY), m_LastYaw(INFINITY)
{
    m_CameraMatrix.SetIdentity();
    if (!GetGraphicsCaps().hasRenderTextures)
        return;
    m_Enabled = true;
    const std::vector<TreeDatabase::Prototype>& prototypes = database.GetPrototypes();
    dynamic_array<float> aspects(kMemTempAlloc);
    for (const TreeDatabase::Prototype& p : prototypes)
        aspects.push_back(p.aspect);
    m_Width = LayoutAtlas(aspects.data(), aspects.size(), m_Rectangles);
    m_PlainTexture = CreateImposterTexture(m_Width, false);
    m_MipMappedTexture = CreateImposterTexture(m_Width, true);

    Vantu::GameObject* gameObject =
        CreateGameObjectWithHideFlags("Tree Billboard Capture Camera", true, kHideAndDontSave, "Camera", nullptr);
    m_Camera =
        gameObject != nullptr ? static_cast<Camera*>(gameObject->GetComponentExactClassID(ClassID(Camera))) : nullptr;
    if (m_Camera == nullptr)
        return;
    m_Camera->SetTargetTexture(GetActiveTexture());
    m_Camera->SetClearFlags(2);
    m_Camera->SetBackgroundColor(ColorRGBAf(0.2f, 0.2f, 0.2f, 0.0f));
    m_Camera->SetOrthographic(true);
    // With an empty culling mask and the camera disabled, the only trees drawn are those
    // RenderPrototype submits itself.
    m_Camera->SetCullingMask(0);
    m_Camera->SetEnabled(false);
}

ImposterRenderTexture::~ImposterRenderTexture()
{
    // The camera goes before the textures, since one of them is still its target.
    if (m_Camera != nullptr)
        if (Vantu::GameObject* gameObject = m_Camera->GetGameObject())
            DestroyObjectHighLevel(gameObject);
    m_Camera = nullptr;
    if (m_PlainTexture != nullptr)
        DestroySingleObject(m_PlainTexture);
    if (m_MipMappedTexture != nullptr)
        DestroySingleObject(m_MipMappedTexture);
}

void ImposterRenderTexture::SetActive(bool mipMapped)
{
    m_MipMappedActive = mipMapped;
    if (m_Camera != nullptr)
        m_Camera->SetTargetTexture(GetActiveTexture());
}

bool ImposterRenderTexture::UpdateImposters(Camera& viewingCamera)
{
    if (!m_Enabled || m_Camera == nullptr)
        return false;
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr && !device->IsInsideFrame())
        device->BeginFrame();

    bool changed = false;
    // After a redraw, 16 still calls raise the count to 16 and the next one switches to the
    // mip-mapped texture. That texture does not hold the current view, so the turn test below is
    // skipped and everything is drawn again.
    if (m_StableFrames >= kStableFramesBeforeMipMaps && !m_MipMappedActive)
    {
        SetActive(true);
        changed = true;
    }
    Transform* viewing = TransformOf(viewingCamera);
    const Vector3f euler = viewing != nullptr ? QuaternionToEuler(viewing->GetRotation()) : Vector3f(0, 0, 0);
    const float pitch = euler.x, yaw = euler.y;
    RenderTexture* active = GetActiveTexture();
    if (!changed && active != nullptr && active->IsCreated())
    {
        // The stored angles change only on a redraw, so a slow turn adds up against them until it
        // passes the threshold.
        if (m_LastPitch != INFINITY && std::fabs(AngleDifference(pitch, m_LastPitch)) < kTurnThreshold &&
            std::fabs(AngleDifference(yaw, m_LastYaw)) < kTurnThreshold)
        {
            ++m_StableFrames;
            return false;
        }
        m_StableFrames = 0;
        if (m_MipMappedActive)
        {
            SetActive(false);
            changed = true;
        }
    }
    m_LastPitch = pitch;
    m_LastYaw = yaw;
    Transform* own = TransformOf(*m_Camera);
    if (own != nullptr)
    {
        // Roll is dropped. The rotation must be set before RenderPrototype, which backs the camera
        // off along its own axis.
        own->SetRotation(EulerToQuaternion(Vector3f(pitch, yaw, 0.0f)));
    }
    m_CameraMatrix = m_Camera->GetCameraToWorldMatrix();

    RenderManager& manager = GetRenderManager();
    Camera* remembered = manager.GetCurrentCamera();
    // RenderPrototype leaves the last prototype's rectangle and other clear flags on the camera.
    // Both are reset here so that the clear covers the whole atlas.
    m_Camera->SetNormalizedViewportRect(Rectf{0.0f, 0.0f, 1.0f, 1.0f});
    m_Camera->SetClearFlags(2);
    manager.SetCurrentCamera(m_Camera);
    m_Camera->SetupRender(Camera::kSetupActivateTarget);
    m_Camera->Clear(false);
    if (ILightingEnvironment* lighting = GetModuleInterface<ILightingEnvironment>())
        lighting->SetupAmbient();
    for (size_t i = 0; i < m_Rectangles.size(); ++i)
        RenderPrototype(m_Rectangles[i], i);
    // The viewing camera gets its view back on every path.
    manager.SetCurrentCamera(remembered);
    if (remembered != nullptr)
        remembered->SetupRender(Camera::kSetupActivateTarget | 1);
    // False also after a redraw into the same texture.
    return changed;
}

void ImposterRenderTexture::RenderPrototype(const Rectf& r, size_t index)
{
    const std::vector<TreeDatabase::Prototype>& prototypes = m_Database->GetPrototypes();
    if (index >= prototypes.size() || !(r.width > 0.0f))
        return;
    const TreeDatabase::Prototype& p = prototypes[index];
    if (p.billboardMaterials.empty())
        return;
    Object* meshObject = Object::IDToPointer(p.mesh);
    Mesh* mesh = meshObject != nullptr && meshObject->IsDerivedFromClassID(ClassID(Mesh))
                     ? static_cast<Mesh*>(meshObject)
                     : nullptr;
    Transform* own = TransformOf(*m_Camera);
    if (mesh == nullptr || own == nullptr)
        return;
    const float h = p.treeHeight, top = p.treeTop, wd = p.treeWidth;
    // Aims at the middle of the tree's height, then backs away from it. With height 10, top 10 and
    // width 6 the camera looks at y = 5 from 32 units away. The projection is orthographic, so the
    // distance does not affect the image size.
    own->SetPosition(Vector3f(0.0f, top - h * 0.5f, 0.0f));
    own->SetPosition(own->GetPosition() + own->TransformDirection(Vector3f(0.0f, 0.0f, -2.0f * (h + wd))));
    m_Camera->SetClearFlags(4);
    m_Camera->SetNormalizedViewportRect(r);
    m_Camera->SetAspect(std::min(p.aspect, 1.0f));
    // Half the larger extent, so a tree wider than it is tall still fits; the aspect is capped at
    // 1 as in LayoutAtlas.
    m_Camera->SetOrthographicSize(std::max(h, wd) * 0.5f);
    m_Camera->SetupRender(Camera::kSetupActivateTarget);
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    Matrix4x4f identity;
    identity.SetIdentity();
    device->SetWorldMatrix(identity.GetPtr());
    const int subMeshes = (int)mesh->GetSubMeshCount();
    for (size_t i = 0; i < p.billboardMaterials.size(); ++i)
    {
        Vantu::Material* material = p.billboardMaterials[i];
        // Material i draws submesh i, so materials beyond the last submesh are skipped.
        if (material == nullptr || (int)i >= subMeshes)
            continue;
        const int passes = material->GetPassCount();
        for (int pass = 0; pass < passes; ++pass)
        {
            if (!IsPassEnabledBySoftVegetation(pass, *material))
                continue;
            const VertexChannelBindings* channels = material->SetPass(pass, GetShaderGlobalState());
            if (channels != nullptr)
                DrawMeshSubMesh(*channels, mesh, (int)i);
        }
    }
}

void ImposterRenderTexture::GetBillboardParams(float& pitchTerm, float& squash) const
{
    BillboardParamsForPitch(m_LastPitch, pitchTerm, squash);
}

void ImposterRenderTexture::BillboardParamsForPitch(float pitch, float& pitchTerm, float& squash)
{
    // Before the first render there is no pitch yet: a level view.
    float a = std::isfinite(pitch) ? pitch * kRad2Deg : 0.0f;
    // Euler angles may arrive as 0 to 360 degrees; 350 becomes -10, a slight tilt the other way.
    if (a > 90.0f)
        a -= 360.0f;
    // 0 for a level view, 1 when looking straight up or down.
    pitchTerm = 1.0f - std::cos(a * kDeg2Rad);
    float s = 0.0f;
    if (std::fabs(a) >= 40.0f)
    {
        // A smooth step from 40 to 90 degrees of tilt: at 65 degrees u is 0.5 and s is 0.5.
        // Flatter views end at the floor of 0.1.
        const float u = std::min(std::max((std::fabs(a) - 40.0f) / 50.0f, 0.0f), 1.0f);
        s = 3.0f * u * u - 2.0f * u * u * u;
    }
    squash = std::max(s, 0.1f);
}
