// A spot light's shadow map of 2,000 casters (4 materials) on the headless
// OpenGL ES device, against a hand-written depth-only draw of the same
// squares from the light's matrices with one program into the same map.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Benchmarks/Camera/CameraBenchmarkScene.h"
#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderTexturePool.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/ShadowCulling.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
const int kCasters = 2000;
const int kMaterials = 4;

// Neither stage does more than place vertices and write a constant, so the draws carry little
// shading work. The program reads no _Color, so the materials differ in value but not in what they
// draw.
const char kCasterShader[] = R"(Shader "Bench/Caster" {
Properties { _Color ("Color", Color) = (1, 1, 1, 1) }
SubShader {
  Pass { Name "CASTER" Tags { "LightMode" = "ShadowCaster" } ZWrite On
    Program "vp" { SubProgram "gles3 " { Bind "vertex" Vertex "!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
out lowp vec4 _glesFragData;
void main() { _glesFragData = vec4(1.0); }
#endif
" } }
    Program "fp" { SubProgram "gles3 " { "!!GLES3" } }
  }
}
}
)";

// One small square in its local x-z plane.
class SquareRenderer final : public BaseRenderer
{
public:
    // Writes the matrix and both boxes by hand, since UpdateTransformInfo does nothing here. The
    // three must agree: the local half size (1, 0.01, 1) under the scale (0.2, 1, 0.2) gives the
    // world half size (0.2, 0.01, 0.2) around the centre. A change of scale has to be made in both
    // places.
    SquareRenderer(Vantu::Material* material, const Vector3f& centre)
        : BaseRenderer(kRendererMesh), m_Material(material)
    {
        SetCastShadows(1);
        TransformInfo& info = GetWritableTransformInfo();
        info.worldMatrix.SetTRS(centre, Quaternionf::Identity(), Vector3f(0.2f, 1.0f, 0.2f));
        info.localAABB = AABB{Vector3f(0, 0, 0), Vector3f(1, 0.01f, 1)};
        info.worldAABB = AABB{centre, Vector3f(0.2f, 0.01f, 0.2f)};
    }
    void Render(int, const ChannelAssigns& channels) override
    {
        GfxDevice& device = *GetGfxDevice();
        device.ImmediateBegin(kPrimitiveTriangles, &channels);
        device.ImmediateVertex(-1, 0, -1);
        device.ImmediateVertex(-1, 0, 1);
        device.ImmediateVertex(1, 0, 1);
        device.ImmediateEnd();
    }
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Vantu::Material> GetMaterial(int) const override { return m_Material; }
    void UpdateTransformInfo() override {}
    Vantu::Material* GetMaterialPointer() const { return m_Material; }

private:
    Vantu::Material* m_Material;
};

// Holds what one shadow map render needs, with raw pointers between its own members: the nodes
// point at the renderers, the shadowed light at the arrays and the active light at the shadowed
// light. It has to stay where it was built, and the arrays must not grow after the constructor.
struct ShadowScene
{
    GfxDevice* device = nullptr;
    Camera* camera = nullptr;
    Light* light = nullptr;
    std::vector<Vantu::Material*> materials;
    std::vector<std::unique_ptr<SquareRenderer>> renderers;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    std::vector<int32_t> indices;
    ShadowedLight shadowed;
    ActiveLight active;
    ShadowCullData data;
    MinMaxAABB receivers;
    bool ownPool = false;

    ShadowScene()
    {
        device = GetCameraBenchmarkDevice();
        // Without a device the rest of the scene stays empty and device stays null, which both
        // benchmarks test before they touch anything else.
        if (device == nullptr)
            return;
        if (GetRenderTexturePool() == nullptr)
            CreateRenderTexturePool();
        GetGraphicsCaps().hasShadowSamplers = true;
        Shader* shader = MakeLiveObject<Shader>();
        shader->SetScriptTextAndApply(kCasterShader);
        for (int i = 0; i < kMaterials; ++i)
        {
            Vantu::Material* material = MakeLiveObject<Vantu::Material>();
            material->SetShader(shader);
            material->SetColor(FastPropertyName::Intern("_Color"), ColorRGBAf(0.25f * float(i), 0, 0, 1));
            materials.push_back(material);
        }
        Vantu::GameObject* eye = CreateGameObject("Eye", "Transform", "Camera", nullptr);
        camera = static_cast<Camera*>(eye->GetComponentExactClassID(ClassID(Camera)));
        Vantu::GameObject* lamp = CreateGameObject("Lamp", "Transform", "Light", nullptr);
        // 1.5707964 radians is a quarter turn about x, which swings the light's forward axis from
        // +z to straight down. From height 20, casters at heights 1 to 10 lie 10 to 19 units below
        // the lamp, within its range of 40.
        lamp->GetTransform()->SetPositionAndRotation(Vector3f(0, 20, 0),
                                                     EulerToQuaternion(Vector3f(1.5707964f, 0.0f, 0.0f)));
        light = static_cast<Light*>(lamp->GetComponentExactClassID(ClassID(Light)));
        light->SetType(kLightSpot);
        light->SetRange(40.0f);
        light->SetSpotAngle(90.0f);
        light->GetShadows().m_Type = 1;
        // Both calls come after the transform, type, range and angle are set, so the values they
        // compute take these in. The peer later reads the world-to-light matrix and the spot
        // cotangent from the light.
        light->UpdateTransformCache();
        light->RecalculateDerivedData();

        std::mt19937 random(31);
        std::uniform_real_distribution<float> place(-12.0f, 12.0f), height(1.0f, 10.0f);
        for (int i = 0; i < kCasters; ++i)
        {
            renderers.push_back(std::make_unique<SquareRenderer>(
                materials[size_t(random() % kMaterials)], Vector3f(place(random), height(random), place(random))));
            // The plain pointer stays good while the vector grows, because each renderer is a heap
            // object of its own and only the unique_ptr moves.
            SceneNode node;
            node.renderer = renderers.back().get();
            nodes.push_back(node);
            bounds.push_back(renderers.back()->GetTransformInfo().worldAABB);
            indices.push_back(i);
        }
        // Array addresses are taken only after the loop, since a push_back may move the storage.
        // Entry i of bounds, nodes and indices belongs to the same caster.
        shadowed.parameters.renderers[kDynamicRenderers] =
            RendererList{bounds.data(), nodes.data(), uint64_t(kCasters)};
        shadowed.casters[kDynamicRenderers] = IndexList{indices.data(), kCasters, kCasters};
        active.light = light;
        active.shadowedLight = &shadowed;
        active.lightType = kLightSpot;
        active.screenRect = Rectf{0, 0, 1, 1};
        CullResults results;
        results.parameters.cullLights = 1;
        GetGraphicsCaps().hasRenderTextures = true;
        PrepareCameraShadowCulling(*camera, Vector3f(0, 0, 0), results);
        // Copied into a member because results ends with the constructor. The camera and view size
        // below are set whether or not the culling gave any data.
        if (results.shadowCullData != nullptr)
            data = *results.shadowCullData;
        data.camera = camera;
        data.viewWidth = 320.0f;
        data.viewHeight = 240.0f;
        receivers.Encapsulate(Vector3f(-15, 0, -15));
        receivers.Encapsulate(Vector3f(15, 1, 15));
    }
};

// Built on the first call and shared by both benchmarks, so they draw the same squares under the
// same light. The setup falls outside the timed loops.
ShadowScene& GetShadowScene()
{
    static ShadowScene scene;
    return scene;
}

void RenderShadowMap_Ours(benchmark::State& state)
{
    ShadowScene& scene = GetShadowScene();
    if (scene.device == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    SetGfxDevice(scene.device);
    Matrix4x4f matrices[kMaxShadowCascades];
    // Each map is a frame of its own on both sides: the frame's end lets the
    // device reuse the buffers the casters' draws wrote.
    for (auto _ : state)
    {
        scene.device->BeginFrame();
        RenderTexture* map =
            RenderShadowMap(scene.data, scene.active, scene.receivers, GetShaderGlobalState(), matrices);
        if (map == nullptr)
        {
            state.SkipWithError("no shadow map");
            return;
        }
        GetRenderTexturePool()->ReleaseTemporaryTexture(map);
        scene.device->EndFrame();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCasters);
}
BENCHMARK(RenderShadowMap_Ours);

// The same map size and target, the light's view and projection, one program
// set once and every square drawn with its world matrix.
void RenderShadowMap_Peer(benchmark::State& state)
{
    ShadowScene& scene = GetShadowScene();
    if (scene.device == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    SetGfxDevice(scene.device);
    Matrix4x4f matrices[kMaxShadowCascades];
    // One untimed render tells the peer which size and format the engine picks, so both sides fill
    // an equal target. Only these values are kept before the map goes back to the pool.
    RenderTexture* probe = RenderShadowMap(scene.data, scene.active, scene.receivers, GetShaderGlobalState(), matrices);
    if (probe == nullptr)
    {
        state.SkipWithError("no shadow map");
        return;
    }
    const int width = probe->GetWidth(), height = probe->GetHeight(), format = probe->GetColorFormat();
    GetRenderTexturePool()->ReleaseTemporaryTexture(probe);
    GfxDevice& device = *scene.device;
    const Light& light = *scene.light;
    Matrix4x4f flip, view, projection;
    // Light space has +z ahead of the light, while an OpenGL view looks along -z, so the z axis is
    // mirrored after the world-to-light transform. A point 10 units in front of the lamp ends at z
    // = -10.
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    MultiplyMatrices4x4(flip, light.GetWorldToLightMatrix(), view);
    // The near plane is 4% of the range: 0.04 * 40 = 1.6, with the far plane at 40.
    projection.SetPerspectiveCotan(light.GetSpotCotangent(), 0.04f * light.GetRange(), light.GetRange());
    const float white[4] = {1, 1, 1, 1};
    for (auto _ : state)
    {
        device.BeginFrame();
        RenderTexture* map = GetRenderTexturePool()->GetTemporaryTexture(width, height, 1, format, 0, 1, 1);
        RenderTexture::SetActive(map, 0, -1, 12);
        device.Clear(7, white, 1.0f, 0);
        device.SetProjectionMatrix(projection.GetPtr());
        device.SetViewMatrix(view.GetPtr());
        // One pass setup serves all the squares, because the four materials share a shader that
        // ignores their colours. Only the world matrix changes from square to square.
        const ChannelAssigns* channels = scene.materials[0]->SetShadowCasterPassWithShader(
            scene.materials[0]->GetShader(), GetShaderGlobalState(), 0);
        for (const auto& renderer : scene.renderers)
        {
            device.SetWorldMatrixAndType(renderer->GetTransformInfo().worldMatrix.GetPtr(), 0);
            if (channels != nullptr)
                renderer->Render(0, *channels);
        }
        // The map stops being the active target before it returns to the pool, so nothing bound
        // still refers to a texture the pool may hand out.
        RenderTexture::SetActive(nullptr);
        GetRenderTexturePool()->ReleaseTemporaryTexture(map);
        device.EndFrame();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCasters);
}
BENCHMARK(RenderShadowMap_Peer);
}  // namespace
