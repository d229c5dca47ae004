#include "Runtime/Renderers/HaloManager.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Z, Z, then each rim point after a centre, back to L, and a closing Z, Z:
// the doubled centres join one halo's strip to the next by degenerate
// triangles. The rim runs L, LB, B, RB, R, RT, T, LT.
#if defined(__SSE2__)
// The fan is written as vertex pairs of three 16-byte stores each. Writing it
// one float at a time made the loop store-bound at six stores a vertex. The
// colour moves through the lanes as bits only (as a float it may be a NaN),
// and the rim coordinates are the same single sums and differences.
void WriteFan(HaloVertex* out, float x, float y, float z, float raised, float s, ColorRGBA32 color)
{
    static_assert(sizeof(HaloVertex) == 6 * sizeof(float), "a vertex pair is three 16-byte stores");
    const __m128 xy = _mm_setr_ps(x, y, 0.0f, 0.0f);
    const __m128 xyxy = _mm_movelh_ps(xy, xy);
    const __m128 size = _mm_set1_ps(s);
    const __m128 low = _mm_sub_ps(xyxy, size);    // x - s, y - s
    const __m128 high = _mm_add_ps(xyxy, size);   // x + s, y + s
    const __m128 colorLane = _mm_castsi128_ps(_mm_cvtsi32_si128(int(color.GetUInt32())));
    const __m128 rimDepth = _mm_unpacklo_ps(_mm_set_ss(z), colorLane);        // z, colour
    const __m128 centreDepth = _mm_unpacklo_ps(_mm_set_ss(raised), colorLane);  // raised z, colour
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 centreHead = _mm_movelh_ps(xy, centreDepth);  // x, y, raised z, colour
    const __m128 centreTail = _mm_movelh_ps(centreDepth, half);  // raised z, colour, 0.5, 0.5
    const __m128 centreMiddle = _mm_movelh_ps(half, xy);        // 0.5, 0.5, x, y
    const __m128 rim[8] = {
        _mm_move_ss(xy, low), low, _mm_move_ss(low, xy), _mm_move_ss(low, high),
        _mm_move_ss(xy, high), high, _mm_move_ss(high, xy), _mm_move_ss(high, low),
    };
    // Each rim point's texture coordinates in the low half, the centre's x, y above.
    const __m128 rimUV[8] = {
        _mm_setr_ps(0.0f, 0.5f, x, y), _mm_setr_ps(0.0f, 0.0f, x, y), _mm_setr_ps(0.5f, 0.0f, x, y),
        _mm_setr_ps(1.0f, 0.0f, x, y), _mm_setr_ps(1.0f, 0.5f, x, y), _mm_setr_ps(1.0f, 1.0f, x, y),
        _mm_setr_ps(0.5f, 1.0f, x, y), _mm_setr_ps(0.0f, 1.0f, x, y),
    };
    float* f = &out->x;
    // Z, Z
    _mm_storeu_ps(f, centreHead);
    _mm_storeu_ps(f + 4, centreMiddle);
    _mm_storeu_ps(f + 8, centreTail);
    f += 12;
    // (R, Z) for the nine rim points
    for (int k = 0; k < 9; ++k)
    {
        const int r = k & 7;
        _mm_storeu_ps(f, _mm_movelh_ps(rim[r], rimDepth));
        _mm_storeu_ps(f + 4, rimUV[r]);
        _mm_storeu_ps(f + 8, centreTail);
        f += 12;
    }
    // the last Z
    _mm_storeu_ps(f, centreHead);
    _mm_storel_pi(reinterpret_cast<__m64*>(f + 4), half);
}
#else
void WriteFan(HaloVertex* out, float x, float y, float z, float raised, float s, ColorRGBA32 color)
{
    const HaloVertex centre = {x, y, raised, color, 0.5f, 0.5f};
    const HaloVertex rim[8] = {
        {x - s, y, z, color, 0.0f, 0.5f}, {x - s, y - s, z, color, 0.0f, 0.0f},
        {x, y - s, z, color, 0.5f, 0.0f}, {x + s, y - s, z, color, 1.0f, 0.0f},
        {x + s, y, z, color, 1.0f, 0.5f}, {x + s, y + s, z, color, 1.0f, 1.0f},
        {x, y + s, z, color, 0.5f, 1.0f}, {x - s, y + s, z, color, 0.0f, 1.0f},
    };
    *out++ = centre;
    for (int k = 0; k < 9; ++k)
    {
        *out++ = centre;
        *out++ = rim[k % 8];
    }
    *out++ = centre;
    *out++ = centre;
}
#endif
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
        WriteFan(out, x, y, z, z + 0.333f * s, s, color);
        out += HaloManager::kVerticesPerHalo;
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
