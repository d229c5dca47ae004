// Overlay drawing of an unchanged canvas of 100 sub-meshes (a hundred
// overlapping quads, each with a material of its own) against the same
// matrices, pass, property-block and sub-mesh draw calls issued directly in a
// loop over the canvas's batch.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Startup/IScreenSize.h"
#include "Runtime/Testing/HeadlessGlesContext.h"
#include "Runtime/Testing/ScopedModuleInterface.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace
{
// Sets how many quads are built, how many sub-meshes OverlayReady demands and how many items an
// iteration counts, so these change together.
const int kDrawnSubMeshes = 100;

// Answers with the same 64 x 64 that the headless context is created with, so the canvas is sized
// for the surface it draws to.
class DrawBenchScreen final : public IScreenSize
{
public:
    void GetScreenSize(int& width, int& height) override
    {
        width = 64;
        height = 64;
    }
};

// The constructor builds everything both benchmarks draw and has no error result: an early return
// leaves device or canvas null, and OverlayReady turns either into a skipped benchmark.
struct OverlayScene
{
    GfxDevice* device = nullptr;
    UI::Canvas* canvas = nullptr;
    DrawBenchScreen screen;

    OverlayScene()
    {
        if (!VantuTesting::MakeHeadlessGlesContextCurrent(64, 64))
            return;
        // The engine classes must be registered before the first Object::Produce below, and the
        // device must exist before the shader is applied. A device that is already set is reused,
        // not replaced.
        EnsureEngineClassesInitialized();
        if (GetGfxDevice() == nullptr)
            SetGfxDevice(CreateGfxDeviceGLES30());
        device = GetGfxDevice();
        GetShaderGlobalState().keywordWordCount = 2;
        // This registration ends with the constructor, so each benchmark installs the screen again
        // around its own frames. The screen is a member because it has to outlive both uses.
        ScopedModuleInterface<IScreenSize> scoped(&screen);
        Shader* shader = static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemShader, kCreateObjectDefault));
        shader->SetHideFlags(Vantu::Material::kDefaultMaterialHideFlags);
        // A failure here leaves the device set but canvas null, so SubMeshCount answers 0 and the
        // benchmarks are skipped.
        if (!shader->SetScriptTextAndApply(GetBuiltinShaderText("UI/UI-Default.shader")))
            return;
        auto* white =
            static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
        white->SetHideFlags(Vantu::Material::kDefaultMaterialHideFlags);
        white->InitTexture(2, 2, kTexFormatRGBA32, 0, 1);
        const ColorRGBA32 pixels[4] = {
            {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}};
        white->SetPixels32(0, pixels, 4);
        white->Apply(false, false);
        Vantu::GameObject* root = CreateGameObject("DrawBenchCanvas", "RectTransform", nullptr);
        std::string error;
        canvas = static_cast<UI::Canvas*>(AddComponent(*root, ClassID(Canvas), nullptr, &error));
        // The render mode is set while the canvas is disabled, so it is enabled with the overlay
        // mode already in place.
        canvas->SetEnabled(false);
        canvas->SetRenderMode(UI::kScreenSpaceOverlay);
        canvas->SetEnabled(true);
        for (int i = 0; i < kDrawnSubMeshes; ++i)
        {
            Vantu::GameObject* item = CreateGameObject("DrawBenchQuad", "RectTransform", nullptr);
            item->GetTransform()->SetParent(root->GetTransform(), false);
            auto* renderer =
                static_cast<UI::CanvasRenderer*>(AddComponent(*item, ClassID(CanvasRenderer), nullptr, &error));
            // Ten columns and ten rows, 2 units apart, of quads 12 units wide, so neighbours
            // overlap. Item 37 is column 7, row 3: x = 14 - 16 = -2 and y = 6 - 16 = -10. The
            // whole grid spans -16 to 14 on both axes.
            const float x = float(i % 10) * 2.0f - 16.0f, y = float(i / 10) * 2.0f - 16.0f;
            // The corners run around the quad from (x, y): up, across, then down, with the first
            // pair of texture coordinates going from 0 to 1 along the same path.
            const UI::CanvasVertex quad[4] = {
                {{x, y, 0}, {0, 0, -1}, {255, 255, 255, 255}, {0, 0}, {0, 0}, {1, 0, 0, -1}},
                {{x, y + 12, 0}, {0, 0, -1}, {255, 255, 255, 255}, {0, 1}, {0, 0}, {1, 0, 0, -1}},
                {{x + 12, y + 12, 0}, {0, 0, -1}, {255, 255, 255, 255}, {1, 1}, {0, 0}, {1, 0, 0, -1}},
                {{x + 12, y, 0}, {0, 0, -1}, {255, 255, 255, 255}, {1, 0}, {0, 0}, {1, 0, 0, -1}},
            };
            renderer->SetVertices(quad, 4);
            // A material each: overlapping quads of different materials never
            // merge, so the canvas holds one sub-mesh per quad.
            Vantu::Material* material =
                Vantu::Material::CreateMaterial(shader, Vantu::Material::kDefaultMaterialHideFlags);
            renderer->SetMaterial(material->GetInstanceID(), white->GetInstanceID());
        }
        // Runs once, after all the renderers have their vertices and material. The timed loops
        // only read or draw the batches that result and never change the canvas.
        UI::CanvasManager::EarlyUpdate();
        canvas->UpdateCanvas();
    }

    // Adds up the sub-meshes of all batches, since the canvas may spread them over more than one.
    // A null canvas counts as 0.
    size_t SubMeshCount() const
    {
        size_t count = 0;
        if (canvas != nullptr)
            for (const auto& entry : canvas->GetBatches())
                count += entry.second.subMeshMaterials.size();
        return count;
    }
};

OverlayScene& GetOverlayScene()
{
    // Built on the first call and kept, so both benchmarks draw the same canvas whichever runs
    // first. A scene that failed to build is not tried again.
    static OverlayScene s_Scene;
    return s_Scene;
}

bool OverlayReady(benchmark::State& state, OverlayScene& scene)
{
    // The exact count matters: if two quads had merged, 99 sub-meshes would be drawn while 100
    // items were reported, and the time per item would be wrong.
    if (scene.device == nullptr || scene.SubMeshCount() != size_t(kDrawnSubMeshes))
    {
        state.SkipWithError("no headless device or not 100 sub-meshes");
        return false;
    }
    return true;
}

void CanvasOverlayDraw_Ours(benchmark::State& state)
{
    OverlayScene& scene = GetOverlayScene();
    if (!OverlayReady(state, scene))
        return;
    ScopedModuleInterface<IScreenSize> scoped(&scene.screen);
    for (auto _ : state)
    {
        // The begin and end of the frame are timed here and in the peer alike, so they add to both
        // figures and not to the difference.
        scene.device->BeginFrame();
        scene.canvas->DrawOverlay();
        scene.device->EndFrame();
    }
    state.SetItemsProcessed(state.iterations() * kDrawnSubMeshes);
}
BENCHMARK(CanvasOverlayDraw_Ours)->Unit(benchmark::kMicrosecond);

void CanvasOverlayDraw_Peer(benchmark::State& state)
{
    OverlayScene& scene = GetOverlayScene();
    if (!OverlayReady(state, scene))
        return;
    ScopedModuleInterface<IScreenSize> scoped(&scene.screen);
    // Set once outside the loop; the peer uses it as both the world and the view matrix of each
    // sub-mesh.
    Matrix4x4f identity;
    identity.SetIdentity();
    for (auto _ : state)
    {
        scene.device->BeginFrame();
        // Writes are converted to sRGB only in the linear colour space. The setting is turned off
        // again before the frame ends, so it does not carry over into later drawing.
        scene.device->SetSRGBWrite(GetShaderColorSpace() == kLinearColorSpace);
        for (const auto& entry : scene.canvas->GetBatches())
        {
            const UI::CanvasBatch& batch = entry.second;
            Mesh* mesh = batch.mesh;
            // One index serves three parallel sequences: the batch's materials, its property
            // blocks and the mesh's sub-meshes.
            for (size_t i = 0; i < batch.subMeshMaterials.size(); ++i)
            {
                // The projection is fetched and all three matrices are set again for each
                // sub-mesh, so 100 sub-meshes cost 300 matrix calls a frame in this loop.
                const Matrix4x4f projection = scene.canvas->GetOverlayProjection();
                scene.device->SetProjectionMatrix(projection.GetPtr());
                scene.device->SetWorldMatrix(identity.GetPtr());
                scene.device->SetViewMatrix(identity.GetPtr());
                Vantu::Material* material = PPtr<Vantu::Material>(batch.subMeshMaterials[i]);
                // SetPass has to come before the draw because it yields the channels
                // DrawMeshSubMesh needs; without them the sub-mesh is passed over.
                const ChannelAssigns* channels = material->SetPass(0, GetShaderGlobalState());
                if (channels == nullptr)
                    continue;
                // A null entry means the sub-mesh has no properties of its own, and it is drawn
                // with what the pass set up.
                if (MaterialPropertyBlock* block = batch.subMeshProperties[i])
                    scene.device->SetMaterialProperties(*block);
                DrawMeshSubMesh(*channels, mesh, int(i));
            }
        }
        scene.device->SetSRGBWrite(false);
        scene.device->EndFrame();
    }
    state.SetItemsProcessed(state.iterations() * kDrawnSubMeshes);
}
BENCHMARK(CanvasOverlayDraw_Peer)->Unit(benchmark::kMicrosecond);
}  // namespace
