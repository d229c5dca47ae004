// The forward loop over 2,000 lit objects (4 materials, a directional and
// six point lights) on the headless OpenGL ES device, against a hand-written
// loop that issues the same pass set-ups and draws from a prepared list. The
// renderers draw nothing: what is measured is the loop and its device state.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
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
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// Times the processor work of setting passes and matrices for many lit objects. ForwardScene fills
// in cull results by hand, then flattens the same objects into a prepared draw list. One benchmark
// gives the cull results to the camera's RenderLoop; the other walks the list and makes the device
// calls itself. Both share one scene, which stays empty when there is no device, so each checks
// the device before touching anything else.
const int kObjects = 2000;
const int kMaterials = 4;
const int kPointLights = 6;

// The base pass is index 0 and the additive pass index 1. The prepared list names passes by these
// numbers, so changing their order here would break the peer.
const char kBenchShader[] = R"(Shader "Bench/ForwardLit" {
Properties { _Color ("Color", Color) = (1, 1, 1, 1) }
SubShader {
  Pass { Tags { "LightMode" = "ForwardBase" } PROGRAMS }
  Pass { Tags { "LightMode" = "ForwardAdd" } Blend One One PROGRAMS }
}
}
)";

// The programs read the vertex position and _Color but no matrix or light, so matrices and lights
// matter here only as state to be set.
const char kPrograms[] = R"(Program "vp" {
        SubProgram "gles3 " { Bind "vertex" Vertex "!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
void main() { gl_Position = _glesVertex; }
#endif
#ifdef FRAGMENT
uniform lowp vec4 _Color;
out lowp vec4 _glesFragData;
void main() { _glesFragData = _Color; }
#endif
" }
    }
    Program "fp" { SubProgram "gles3 " { "!!GLES3" } })";

// Draws nothing: the device calls around the draws are what is measured.
class BenchRenderer final : public BaseRenderer
{
public:
    explicit BenchRenderer(Vantu::Material* material) : BaseRenderer(kRendererMesh), m_Material(material) {}
    // Counts calls so that ForwardLoop_Ours can report how often the loop really reached a
    // renderer.
    void Render(int, const ChannelAssigns&) override { ++draws; }
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Vantu::Material> GetMaterial(int) const override { return m_Material; }
    void UpdateTransformInfo() override {}
    Vantu::Material* GetMaterialPointer() const { return m_Material; }
    int draws = 0;

private:
    // Not owned. The plain pointer lets the scene compare materials by address through
    // GetMaterialPointer.
    Vantu::Material* m_Material;
};

struct ForwardScene
{
    GfxDevice* device = nullptr;
    Camera* camera = nullptr;
    std::vector<Vantu::Material*> materials;
    // Held by pointer so that each renderer keeps its address while the vector grows; the nodes
    // and the prepared draws store that address.
    std::vector<std::unique_ptr<BenchRenderer>> renderers;
    std::vector<Light*> lights;
    CullResults results;
    // The peer's list: per draw the material, pass index, renderer and matrix.
    struct Draw
    {
        Vantu::Material* material;
        int pass;
        BenchRenderer* renderer;
        // Points into results.visibleNodes, so that vector must not grow or be replaced once the
        // prepared list exists.
        const Matrix4x4f* matrix;
    };
    std::vector<Draw> prepared;

    ForwardScene()
    {
        device = GetCameraBenchmarkDevice();
        if (device == nullptr)
            return;
        Shader* shader = MakeLiveObject<Shader>();
        shader->SetScriptTextAndApply(ExpandShaderPrograms(kBenchShader, kPrograms));
        for (int i = 0; i < kMaterials; ++i)
        {
            Vantu::Material* material = MakeLiveObject<Vantu::Material>();
            material->SetShader(shader);
            material->SetColor(FastPropertyName::Intern("_Color"), ColorRGBAf(0.25f * float(i), 0.5f, 0.5f, 1));
            materials.push_back(material);
        }
        Vantu::GameObject* eye = CreateGameObject("Eye", "Transform", "Camera", nullptr);
        camera = static_cast<Camera*>(eye->GetComponentExactClassID(ClassID(Camera)));
        camera->SetClearFlags(2);

        // Light 0 is the directional one and lights 1 to 6 are point lights; the entries below
        // refer to them by these indices.
        for (int i = 0; i < 1 + kPointLights; ++i)
        {
            Light* light = MakeLiveObject<Light>();
            light->SetType(i == 0 ? kLightDirectional : kLightPoint);
            light->SetRange(20.0f);
            light->SetColor(ColorRGBAf(1, 1, 1, 1));
            lights.push_back(light);
            ActiveLight active;
            active.light = light;
            active.lightType = light->GetType();
            active.cullingMask = 0xFFFFFFFFu;
            active.screenRect = Rectf{0.25f, 0.25f, 0.5f, 0.5f};
            results.activeLights.lights.push_back(active);
        }
        results.activeLights.hasMainLight = true;

        std::mt19937 random(63);
        std::uniform_real_distribution<float> place(-20.0f, 20.0f);
        for (int i = 0; i < kObjects; ++i)
        {
            renderers.push_back(std::make_unique<BenchRenderer>(materials[size_t(random() % kMaterials)]));
            VisibleNode node;
            node.renderer = renderers.back().get();
            node.transformInfo.worldMatrix.SetTranslate(Vector3f(place(random), place(random), 10 + place(random)));
            // The box is the same for every object although the matrices differ. No culling runs
            // here, so the boxes do not decide what is visible.
            node.transformInfo.worldAABB = AABB{Vector3f(0, 0, 10), Vector3f(1, 1, 1)};
            results.visibleNodes.push_back(node);
            // Stored before the object's own entries are added, so it marks where they start. With
            // seven entries each, object 2 starts at 14.
            results.lightOffsets.push_back(uint32_t(results.lightEntries.size()));
            results.lightEntries.push_back(LightEntry{0, 100.0f});
            // Importance falls from 0.9 for light 1 to 0.4 for light 6, so each object's entries
            // are already in descending order behind the directional light.
            for (int j = 1; j <= kPointLights; ++j)
                results.lightEntries.push_back(LightEntry{j, 1.0f - 0.1f * float(j)});
        }
        // A closing offset, 14,000 here, gives the last object an end as well: the entries of
        // object i run from offset i up to offset i + 1.
        results.lightOffsets.push_back(uint32_t(results.lightEntries.size()));

        // The same draws in the loop's order: by material, each object's base
        // pass then its four pixel lights' additive passes.
        std::vector<size_t> order(static_cast<size_t>(kObjects));
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // Sorting by address is enough to bring equal materials together. The stable sort keeps
        // objects that share a material in their original order.
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b)
                         { return renderers[a]->GetMaterialPointer() < renderers[b]->GetMaterialPointer(); });
        for (size_t i : order)
        {
            const VisibleNode& node = results.visibleNodes[i];
            prepared.push_back(
                {renderers[i]->GetMaterialPointer(), 0, renderers[i].get(), &node.transformInfo.worldMatrix});
            // With the base pass this makes five draws per object, 10,000 in all. The two least
            // important point lights get no draw.
            for (int light = 0; light < 4; ++light)
                prepared.push_back(
                    {renderers[i]->GetMaterialPointer(), 1, renderers[i].get(), &node.transformInfo.worldMatrix});
        }
    }
};

ForwardScene& GetForwardScene()
{
    // Built on the first call, before either timed loop starts, and then shared, so both sides use
    // the same materials and renderers.
    static ForwardScene scene;
    return scene;
}

void ForwardLoop_Ours(benchmark::State& state)
{
    ForwardScene& scene = GetForwardScene();
    if (scene.device == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    SetGfxDevice(scene.device);
    RenderLoop& loop = scene.camera->GetRenderLoop();
    // The scene outlives each run and the count keeps growing, so only the difference belongs to
    // this run. Divided by the iterations it gives the draws of one object per frame: 5 for a base
    // pass and four additive ones.
    const int before = scene.renderers[0]->draws;
    for (auto _ : state)
    {
        loop.Render(Camera::kRenderPathForward, scene.results, nullptr);
    }
    state.counters["draws"] = double(scene.renderers[0]->draws - before) / double(state.iterations());
}
BENCHMARK(ForwardLoop_Ours);

void ForwardLoop_Peer(benchmark::State& state)
{
    ForwardScene& scene = GetForwardScene();
    if (scene.device == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    SetGfxDevice(scene.device);
    ShaderGlobalState& globals = GetShaderGlobalState();
    for (auto _ : state)
    {
        const ChannelAssigns* channels = nullptr;
        // With no material and pass -1 to compare against, the first draw always sets its pass, so
        // channels is assigned before it is read.
        const Vantu::Material* lastMaterial = nullptr;
        int lastPass = -1;
        for (const ForwardScene::Draw& draw : scene.prepared)
        {
            // Additive passes are set for every light; base passes once per run.
            if (draw.material != lastMaterial || draw.pass != lastPass || draw.pass == 1)
            {
                channels = draw.material->SetPassWithShader(draw.pass, draw.material->GetShader(), globals, 0);
                lastMaterial = draw.material;
                lastPass = draw.pass;
            }
            // Set for each draw, even when the pass stays the same, because the matrix belongs to
            // the object and not to the material.
            scene.device->SetWorldMatrixAndType(draw.matrix->GetPtr(), 0);
            // A null result from the pass set-up skips the draw but not the matrix call before it.
            if (channels != nullptr)
                draw.renderer->Render(0, *channels);
        }
    }
}
BENCHMARK(ForwardLoop_Peer);
}  // namespace
