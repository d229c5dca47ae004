#include "Runtime/Renderers/HaloManager.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/GfxDevice/ChannelVertexDeclaration.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
const char kHaloShaderName[] = "Hidden/Halo";
// Position, colour and first texture coordinate.
const uint32_t kHaloChannelMask =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);

uint8_t LinearByte(uint8_t gamma)
{
    const float linear = std::clamp(GammaToLinearSpace(gamma / 255.0f), 0.0f, 1.0f);
    return uint8_t(linear * 255.0f + 0.5f);
}

float Row(const Matrix4x4f& m, int row, const Vector3f& p)
{
    return m.Get(row, 0) * p.x + m.Get(row, 1) * p.y + m.Get(row, 2) * p.z + m.Get(row, 3);
}
}  // namespace

Vantu::Material* GetHaloMaterial()
{
    static ImageFilters::BuiltinMaterialSlot s_Slot;
    return ImageFilters::GetBuiltinMaterial(s_Slot, kHaloShaderName, "Internal-Halo.shader");
}

int WriteHaloVertices(const HaloEntry* entries, int count, const Matrix4x4f& worldToCamera, uint32_t cullingMask,
                      bool linearColorSpace, HaloVertex* vertices)
{
    int drawn = 0;
    HaloVertex* out = vertices;
    for (int i = 0; i < count; ++i)
    {
        const HaloEntry& entry = entries[i];
        const float s = entry.size;
        const float z = Row(worldToCamera, 2, entry.position);
        // In front of the camera by at least its own size, and on a layer it sees.
        if (z > -s || (entry.layerMask & cullingMask) == 0)
            continue;
        const float x = Row(worldToCamera, 0, entry.position);
        const float y = Row(worldToCamera, 1, entry.position);
        ColorRGBA32 color = entry.color;
        if (z > -2.0f * s)
        {
            float t = z * -255.0f / s - 255.0f + 0.5f;
            if (t < 0.0f)
                t -= 0.99999994f;
            const uint32_t f = uint32_t(int(t) + 1);
            color.r = uint8_t((color.r * f) >> 8);
            color.g = uint8_t((color.g * f) >> 8);
            color.b = uint8_t((color.b * f) >> 8);
            color.a = uint8_t((color.a * f) >> 8);
        }
        if (linearColorSpace)
        {
            color.r = LinearByte(color.r);
            color.g = LinearByte(color.g);
            color.b = LinearByte(color.b);
        }
        const HaloVertex centre = {x, y, z + 0.333f * s, color, 0.5f, 0.5f};
        const HaloVertex rim[8] = {
            {x - s, y, z, color, 0.0f, 0.5f}, {x - s, y - s, z, color, 0.0f, 0.0f},
            {x, y - s, z, color, 0.5f, 0.0f}, {x + s, y - s, z, color, 1.0f, 0.0f},
            {x + s, y, z, color, 1.0f, 0.5f}, {x + s, y + s, z, color, 1.0f, 1.0f},
            {x, y + s, z, color, 0.5f, 1.0f}, {x - s, y + s, z, color, 0.0f, 1.0f},
        };
        // Z, Z, then each rim point after a centre, back to L, and a closing
        // Z, Z: the doubled centres join one halo's strip to the next by
        // degenerate triangles.
        *out++ = centre;
        for (int k = 0; k < 9; ++k)
        {
            *out++ = centre;
            *out++ = rim[k % 8];
        }
        *out++ = centre;
        *out++ = centre;
        ++drawn;
    }
    return drawn;
}

HaloManager::HaloManager(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

HaloManager::~HaloManager()
{
    if (RenderManager::HasInstance())
        GetRenderManager().RemoveCustomRenderObject(this);
}

void HaloManager::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    RenderManager& manager = GetRenderManager();
    manager.RemoveCustomRenderObject(this);
    manager.AddCustomRenderObject(this, kRenderQueue);
}

void HaloManager::CleanupBeforeDestroy()
{
    if (RenderManager::HasInstance())
        GetRenderManager().RemoveCustomRenderObject(this);
    Super::CleanupBeforeDestroy();
}

int HaloManager::AddHalo()
{
    HaloEntry entry;
    entry.handle = m_Halos.empty() ? 1 : m_Halos.back().handle + 1;
    m_Halos.push_back(entry);
    return entry.handle;
}

void HaloManager::UpdateHalo(int handle, const ColorRGBA32& color, uint32_t layerMask, const Vector3f& position,
                             float size)
{
    auto found = std::find_if(m_Halos.begin(), m_Halos.end(), [&](const HaloEntry& e) { return e.handle == handle; });
    if (found == m_Halos.end())
        return;
    found->color = color;
    found->layerMask = layerMask;
    found->position = position;
    found->size = size;
}

void HaloManager::DeleteHalo(int handle)
{
    auto found = std::find_if(m_Halos.begin(), m_Halos.end(), [&](const HaloEntry& e) { return e.handle == handle; });
    if (found != m_Halos.end())
        m_Halos.erase(found);
}

void HaloManager::RenderCustom(int)
{
    GfxDevice* device = GetGfxDevice();
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (m_Halos.empty() || device == nullptr || camera == nullptr)
        return;
    // A replacement render draws what the replacement shader says; halos
    // are none of it.
    const CullResults* results = camera->GetRenderLoop().GetCullResults();
    if (results != nullptr && results->replacement.shader != nullptr)
        return;
    Vantu::Material* material = GetHaloMaterial();
    Shader* shader = material != nullptr ? static_cast<Shader*>(material->GetShaderPPtr()) : nullptr;
    if (shader == nullptr)
        return;
    const int subShader = shader->GetActiveSubShaderIndex();
    const int count = std::min(int(m_Halos.size()), kMaxHalos);
    DynamicVBO& vbo = device->GetDynamicVBO();
    void* vertices = nullptr;
    uint16_t* indices = nullptr;
    if (!vbo.GetChunk(sizeof(HaloVertex), uint32_t(count * kVerticesPerHalo), 0, kPrimitiveTriangleStrip, &vertices,
                      &indices) ||
        vertices == nullptr)
        return;
    const int drawn =
        WriteHaloVertices(m_Halos.data(), count, camera->GetWorldToCameraMatrix(), camera->GetCullingMask(),
                          GetShaderColorSpace() == 1, static_cast<HaloVertex*>(vertices));
    vbo.ReleaseChunk(uint32_t(drawn * kVerticesPerHalo), 0);
    if (drawn == 0)
        return;

    // The vertices are in camera space already.
    float savedView[16], savedWorld[16];
    std::copy(device->GetViewMatrix(), device->GetViewMatrix() + 16, savedView);
    std::copy(device->GetWorldMatrix(), device->GetWorldMatrix() + 16, savedWorld);
    Matrix4x4f identity;
    identity.SetIdentity();
    device->SetViewMatrix(identity.GetPtr());
    const ChannelAssigns* channels = material->SetPassWithShader(0, shader, GetShaderGlobalState(), subShader);
    if (channels != nullptr)
    {
        static ChannelVertexDeclaration s_Declaration(kHaloChannelMask);
        VertexDeclaration* declaration = nullptr;
        IChannelVertexFormats* formats = GetModuleInterface<IChannelVertexFormats>();
        if (MeshVertexFormat* format = s_Declaration.Get(); format != nullptr && formats != nullptr)
            declaration = formats->GetVertexDeclaration(format, channels->channelMask);
        vbo.DrawChunk(*channels, declaration);
    }
    device->SetViewMatrix(savedView);
    device->SetWorldMatrix(savedWorld);
}

HaloManager* GetHaloManager()
{
    return static_cast<HaloManager*>(GetManagerSlotOfClass(kHaloManagerSlot, ClassID(HaloManager)));
}

VANTU_IMPLEMENT_OBJECT_CLASS(HaloManager, "HaloManager")

VANTU_CORE_CLASS_REGISTRATION(HaloManager)
{
    RegisterClassCallbacks(ClassID(HaloManager), &HaloManager::RegisterClassRecord, nullptr, nullptr, nullptr);
}
