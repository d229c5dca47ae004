/*
 * Checks which materials the terrain detail renderer picks, which patches it caches and draws,
 * which values reach the draws, and how it behaves with extreme input. The fixture swaps the
 * graphics device, script mapper, time manager and window for its own, builds a small flat terrain
 * with a camera above it, and puts the globals back afterwards. A test registers shaders, then
 * makes the renderer, which looks them up while it is constructed, and then renders frames.
 * Results are read from two places: the camera's intermediate renderers hold the draws of the last
 * frame, and the renderer's patch cache holds what has been built for each mode.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderPassTestSupport.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Tests/TerrainDataTestWriter.h"

namespace
{
// Both stages hold text that is no program, which gives the billboard test a shader that reports
// itself as unsupported.
const char* const kDetailBadPrograms =
    R"(Program "vp" { SubProgram "gles3 " { "bad" } } Program "fp" { SubProgram "gles3 " { "bad" } })";

// The default _Cutoff of 0.5 differs from the 0.375 expected on the materials, so a match there
// shows that the renderer set the value itself.
std::string DetailShaderText(const std::string& name, bool supported)
{
    return "Shader \"" + name +
           "\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} _Cutoff (\"Cutoff\", Float) = 0.5 } SubShader { "
           "Pass { " +
           (supported ? ShaderPassTesting::kWhiteProgramsGLES3 : kDetailBadPrograms) + " } } }";
}

// A constant surface puts the ground about 1 unit up under the fixture's height scale of 10, so
// patches differ in distance to the camera mainly by x and z.
float DetailFlat(float, float)
{
    return 0.1f;
}

// A logged text without its line end.
std::string DetailLogText(const LogEntryRecorder::Entry& entry)
{
    std::string text = entry.text;
    // The empty check has to come first, because back() on an empty string is undefined.
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// Counts every live mesh, not just those of the detail renderer, so a test compares it with a
// count taken beforehand.
size_t LiveDetailMeshes()
{
    std::vector<Object*> meshes;
    Object::FindAllDerivedObjects(ClassID(Mesh), &meshes, false);
    return meshes.size();
}

// An asset of 8 x 8 patches (64 x 64 units, 8 x 8 samples each) with one
// grass layer of 1 in every cell, the detail shaders registered, a camera
// high above looking straight down and a time manager.
class TerrainDetailRendering : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    // Each global is saved before it is replaced, so that TearDown can put it back. The mapper has
    // to be in its slot before a test registers shaders and makes a renderer.
    void SetUp() override
    {
        Shadrel::InitializeShaderSystem();
        m_SavedDevice = GetGfxDevice();
        SetGfxDevice(&m_Device);
        GetShaderGlobalState().keywordWordCount = 2;
        m_PreviousMapper = GetManagerSlot(kScriptMapperSlot);
        m_Mapper = MakeLiveObject<ScriptMapper>();
        SetManagerSlot(kScriptMapperSlot, m_Mapper);
        m_SavedWindow = GetRenderManager().GetWindowRect();
        GetRenderManager().SetWindowRect(Rectf{0.0f, 0.0f, 800.0f, 600.0f});
        m_WasPlaying = IsRuntimePlaying();
        m_PreviousTime = GetManagerSlot(kTimeManagerSlot);
        time = MakeLiveObject<TimeManager>();
        SetManagerSlot(kTimeManagerSlot, time);

        data = Make<TerrainData>();
        data->SetName("Field");
        FillTerrainTestAsset(*data, 1, 0, 8, 8, 1, 0);
        // Replaces the hill with flat ground, and the next line replaces the height scale of 600.
        // The 32 steps of 2 units make 64 units, so each of the 8 patches per side covers 8.
        FillTerrainTestHeights(data->GetHeightmap(), 1, DetailFlat);
        data->GetHeightmap().SetScale(Vector3f(2.0f, 10.0f, 2.0f));
        Texture2D* texture = Make<Texture2D>();
        texture->InitTexture(4, 4, kTexFormatARGB32, kTextureInitMipMap, 1);
        DetailDatabase& details = data->GetDetailDatabase();
        details.m_DetailPrototypes[0].prototypeTexture = PPtr<Texture2D>(texture->GetInstanceID());
        details.m_DetailPrototypes[0].renderMode = (int32_t)DetailRenderMode::Grass;
        // Overwrites the drawn counts with 1 per cell, so a full patch has exactly 64 objects, a
        // number the vertex checks rely on.
        for (DetailPatch& patch : details.m_Patches)
            std::fill(patch.numberOfObjects.begin(), patch.numberOfObjects.end(), (uint8_t)1);

        Vantu::GameObject* eye = CreateGameObject("Eye", "Transform", "Camera", nullptr);
        m_Objects.push_back(eye->GetInstanceID());
        // Over the middle of the terrain, on the corner where patches (3, 3), (4, 3), (3, 4) and
        // (4, 4) meet.
        eye->GetTransform()->SetPosition(Vector3f(32.0f, 200.0f, 32.0f));
        eye->GetTransform()->SetLocalEulerAngles(Vector3f(90.0f, 0.0f, 0.0f));
        camera = static_cast<Camera*>(eye->GetComponentExactClassID(ClassID(Camera)));
        GetRenderManager().SetCurrentCamera(camera);
    }
    // The renderer goes first, while the terrain, the camera and the shaders it works with are
    // still alive; the shader system and the device go last, after the objects that use them.
    void TearDown() override
    {
        renderer.reset();
        camera->GetIntermediateRenderers().Clear(0);
        GetRenderManager().SetCurrentCamera(nullptr);
        // Objects are kept as instance IDs, so one that is already gone is looked up as null and
        // skipped.
        for (int id : m_Objects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object, true);
        // Runs backwards, so that what was made last is destroyed first.
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroySingleObject(object);
        // The slot gets its old manager back before the test's own is destroyed, so it never
        // points at a dead object. The mapper below is handled the same way.
        SetManagerSlot(kTimeManagerSlot, m_PreviousTime);
        DestroySingleObject(time);
        SetIsRuntimePlaying(m_WasPlaying);
        SetManagerSlot(kScriptMapperSlot, m_PreviousMapper);
        DestroySingleObject(m_Mapper);
        GetRenderManager().SetWindowRect(m_SavedWindow);
        Shader::ShutdownShaderSystem();
        // The fixture's device is a member and dies with the fixture, so the global pointer has to
        // leave it here.
        SetGfxDevice(m_SavedDevice);
        DestroyShaderGlobalState();
    }
    // Notes the ID of each object so that TearDown destroys it; a test must not free the result
    // itself.
    template <class T>
    T* Make()
    {
        T* object = MakeLiveObject<T>();
        m_Made.push_back(object->GetInstanceID());
        return object;
    }
    // The same name goes into the shader text and into the mapper, so a lookup by name finds a
    // shader that reports that name.
    void AddShader(const std::string& name, bool supported = true)
    {
        Shader* shader = Make<Shader>();
        shader->SetScriptTextAndApply(DetailShaderText(name, supported));
        m_Mapper->AddShader(PPtr<Shader>(shader), name);
    }
    void AddDetailShaders(bool billboardSupported = true)
    {
        AddShader("Hidden/Terrain/Details/BillboardWavingDoublePass", billboardSupported);
        AddShader("Hidden/Terrain/Details/Vertexlit");
        AddShader("Hidden/Terrain/Details/WavingDoublePass");
    }
    // The new renderer is constructed before the assignment destroys the previous one, and
    // references from an earlier call end there. Shaders registered after this call are not seen
    // by the materials already made.
    DetailRenderer& MakeRenderer()
    {
        renderer = std::make_unique<DetailRenderer>(PPtr<TerrainData>(data->GetInstanceID()), Vector3f(0, 0, 0));
        return *renderer;
    }
    void Render(bool collect, float distance = 20.0f, float density = 1.0f)
    {
        // Drops the previous frame's draws, so that Draws() returns those of the latest call
        // alone.
        camera->GetIntermediateRenderers().Clear(0);
        renderer->Render(camera, 4, collect, distance, density);
    }
    // The pointers belong to the camera's list and must not be used after the next Render, which
    // clears it.
    std::vector<IntermediateRenderer*> Draws()
    {
        std::vector<IntermediateRenderer*> out;
        IntermediateRenderers& list = camera->GetIntermediateRenderers();
        for (size_t i = 0; i < list.GetCount(); ++i)
            out.push_back(static_cast<IntermediateRenderer*>(list.GetSceneNodes()[i].renderer));
        return out;
    }
    void MoveCamera(const Vector3f& position) { camera->GetGameObject()->GetTransform()->SetPosition(position); }
    // Returns keys in the cache's own order. A key is z * 8 + x for this terrain, and the window
    // test expects the keys in ascending order.
    std::vector<int> Keys(DetailRenderMode mode) const
    {
        std::vector<int> keys;
        for (const auto& entry : renderer->GetPatchCache(mode))
            keys.push_back(entry.first);
        return keys;
    }

    ShaderPassTesting::CombinerProgramDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    Object* m_PreviousMapper = nullptr;
    Object* m_PreviousTime = nullptr;
    bool m_WasPlaying = false;
    ScriptMapper* m_Mapper = nullptr;
    Rectf m_SavedWindow{};
    TimeManager* time = nullptr;
    TerrainData* data = nullptr;
    Camera* camera = nullptr;
    std::unique_ptr<DetailRenderer> renderer;
    // Game objects are listed here and torn down with their components; m_Made holds the single
    // objects from Make.
    std::vector<int> m_Objects;
    std::vector<int> m_Made;
};
}  // namespace

TEST_F(TerrainDetailRendering, MaterialsComeFromTheDetailShadersOrTheFallbackWithOneError)
{
    {
        // With just the fallback shader registered, all three modes have to share it and the error
        // has to appear once, not once per mode.
        AddShader("Diffuse");
        // The recorder has to exist before the renderer, because the message is logged during
        // construction.
        LogEntryRecorder log;
        DetailRenderer& fallback = MakeRenderer();
        ASSERT_EQ(log.Entries().size(), 1u) << log.Describe();
        EXPECT_EQ(DetailLogText(log.Entries()[0]),
                  "Unable to find shaders used for the terrain engine. Please include "
                  "Terrain/Diffuse shader in Graphics settings.");
        for (int mode = 0; mode < 3; ++mode)
        {
            ASSERT_NE(fallback.GetMaterial((DetailRenderMode)mode), nullptr);
            EXPECT_EQ(fallback.GetMaterial((DetailRenderMode)mode)->GetShader()->GetName(), std::string("Diffuse"));
        }
    }
    AddDetailShaders();
    LogEntryRecorder log;
    // The lookup happens again for the new renderer, so the shaders added since are found and
    // nothing is logged.
    DetailRenderer& made = MakeRenderer();
    EXPECT_TRUE(log.Entries().empty()) << log.Describe();
    const char* names[] = {"Hidden/Terrain/Details/BillboardWavingDoublePass", "Hidden/Terrain/Details/Vertexlit",
                           "Hidden/Terrain/Details/WavingDoublePass"};
    const int32_t cutoff = FastPropertyName::Intern("_Cutoff");
    for (int mode = 0; mode < 3; ++mode)
    {
        Vantu::Material* material = made.GetMaterial((DetailRenderMode)mode);
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->GetShader()->GetName(), std::string(names[mode]));
        EXPECT_EQ(material->GetFloat(cutoff), 0.375f);
        EXPECT_EQ(material->GetHideFlags(), 61);
    }
    // The materials and the cached meshes go with the renderer.
    const size_t meshesBefore = LiveDetailMeshes();
    const size_t blocks = GetTerrainDetailPatchBlockCount();
    Render(false);
    // Only the grass mode has objects, so 64 meshes appear; the other two modes add cache entries
    // without a mesh.
    EXPECT_EQ(LiveDetailMeshes(), meshesBefore + 64u);
    // One pool block per cache entry: 64 patches in each of the three modes.
    EXPECT_EQ(GetTerrainDetailPatchBlockCount(), blocks + 192u);
    // Kept as an ID because the material is gone by the time it is checked, and a pointer to it
    // could not be used.
    const int materialID = made.GetMaterial(DetailRenderMode::Grass)->GetInstanceID();
    // The draws are cleared first, so that none of them outlives the material and mesh it was made
    // with.
    camera->GetIntermediateRenderers().Clear(0);
    renderer.reset();
    EXPECT_EQ(LiveDetailMeshes(), meshesBefore);
    EXPECT_EQ(GetTerrainDetailPatchBlockCount(), blocks);
    EXPECT_EQ(Object::IDToPointer(materialID), nullptr);
}

// Separates caching from drawing: without collecting, distance decides whether a patch is visible,
// not whether it is built.
TEST_F(TerrainDetailRendering, WithoutCollectingEveryNonEmptyPatchIsBuiltAndOnlyTheNearOnesDrawn)
{
    AddDetailShaders();
    // One empty patch and a patch of billboards.
    DetailDatabase& details = data->GetDetailDatabase();
    // Patch 9 is x 1, z 1. With its lists empty it gets no cache entry in any mode, which leaves
    // 63 of 64.
    std::fill(details.m_Patches[9].numberOfObjects.begin(), details.m_Patches[9].numberOfObjects.end(), (uint8_t)0);
    details.m_Patches[9].layerIndices.clear();
    details.m_Patches[9].numberOfObjects.clear();
    MakeRenderer();
    Render(false, 12.0f);
    EXPECT_EQ(renderer->GetFrameCounter(), 1);
    EXPECT_EQ(Keys(DetailRenderMode::Grass).size(), 63u);
    EXPECT_EQ(Keys(DetailRenderMode::GrassBillboard).size(), 63u);
    EXPECT_EQ(Keys(DetailRenderMode::VertexLit).size(), 63u);
    // A mode without objects in a patch still gets an entry, marked as having no mesh.
    for (const auto& entry : renderer->GetPatchCache(DetailRenderMode::VertexLit))
        EXPECT_TRUE(entry.second.meshMissing);
    // The camera is over patch (4, 4): patches farther than 12 units are not drawn.
    int drawn = 0;
    for (const auto& entry : renderer->GetPatchCache(DetailRenderMode::Grass))
    {
        const DetailPatchRender& patch = entry.second;
        EXPECT_EQ(entry.first, patch.z * 8 + patch.x);
        ASSERT_NE(patch.mesh, nullptr);
        const AABB& bounds = patch.mesh->GetBounds();
        // The distance along each axis from the camera to the nearest side of the box, or 0 when
        // the camera is within the box's span. The squares are summed and compared with 12 * 12 =
        // 144.
        const float dx = std::max(std::fabs(32.0f - bounds.m_Center.x) - bounds.m_Extent.x, 0.0f);
        const float dz = std::max(std::fabs(32.0f - bounds.m_Center.z) - bounds.m_Extent.z, 0.0f);
        const float dy = std::max(std::fabs(200.0f - bounds.m_Center.y) - bounds.m_Extent.y, 0.0f);
        EXPECT_EQ(patch.visible, dx * dx + dy * dy + dz * dz <= 144.0f) << patch.x << ", " << patch.z;
        drawn += patch.visible ? 1 : 0;
    }
    // From a height of 200 the vertical distance alone is far beyond 12, so every patch is built
    // and none is drawn.
    EXPECT_EQ(drawn, 0);
    // From 10 units above the ground, the patches within 12 units are drawn.
    MoveCamera(Vector3f(32.0f, 10.0f, 32.0f));
    Render(false, 12.0f);
    const std::vector<IntermediateRenderer*> draws = Draws();
    // The four patches that meet under the camera at (32, 32), with keys 27, 28, 35 and 36.
    EXPECT_EQ(draws.size(), 4u);
    for (IntermediateRenderer* draw : draws)
    {
        EXPECT_EQ(draw->GetLayer(), 4);
        EXPECT_EQ(draw->GetMaterial(0).GetInstanceID(),
                  renderer->GetMaterial(DetailRenderMode::Grass)->GetInstanceID());
    }
}

// With collecting on, the cache keeps just the patches around the camera. The test moves away and
// back, and compares the rebuilt mesh with the first one.
TEST_F(TerrainDetailRendering, CollectingKeepsTheWindowAndRebuildsReturningPatchesIdentically)
{
    AddDetailShaders();
    MakeRenderer();
    // Distance 4 over 8-unit patches: the window is the camera's patch
    // corner plus 2 patches each way.
    MoveCamera(Vector3f(8.0f, 5.0f, 8.0f));
    Render(true, 4.0f);
    // cx = floor(8 * 8 / 64 + 0.5) = 1, rx = ceil(8 * 4 / 64) + 1 = 2: x and z from 0 to 3.
    std::vector<int> window;
    for (int z = 0; z <= 3; ++z)
        for (int x = 0; x <= 3; ++x)
            window.push_back(z * 8 + x);
    EXPECT_EQ(Keys(DetailRenderMode::Grass), window);
    const DetailPatchRender& kept = renderer->GetPatchCache(DetailRenderMode::Grass).at(0);
    ASSERT_NE(kept.mesh, nullptr);
    // The vertices are copied out now, because the mesh and the cache entry behind kept go away
    // when the camera leaves.
    std::vector<Vector3f> before(kept.mesh->GetVertexCount());
    kept.mesh->ExtractVertexArray(before.data());

    // Far away: the old window's patches go at the end of the frame.
    MoveCamera(Vector3f(60.0f, 5.0f, 60.0f));
    Render(true, 4.0f);
    // The remainder is the patch's column. At x = 60 the centre is floor(60 / 8 + 0.5) = 8 and the
    // window reaches 2 back, so columns 0 to 3 of the old window have to be gone.
    for (int key : Keys(DetailRenderMode::Grass))
        EXPECT_GE(key % 8, 5) << key;
    MoveCamera(Vector3f(8.0f, 5.0f, 8.0f));
    Render(true, 4.0f);
    EXPECT_EQ(Keys(DetailRenderMode::Grass), window);
    const DetailPatchRender& again = renderer->GetPatchCache(DetailRenderMode::Grass).at(0);
    ASSERT_NE(again.mesh, nullptr);
    std::vector<Vector3f> after(again.mesh->GetVertexCount());
    again.mesh->ExtractVertexArray(after.data());
    ASSERT_EQ(after.size(), before.size());
    // Compares bits, not nearness: a rebuilt patch may not depend on what was built in between, or
    // the grass would change whenever the camera returns.
    EXPECT_EQ(std::memcmp(after.data(), before.data(), before.size() * sizeof(Vector3f)), 0);

    // On a patch corner at 0 and just below it the window starts at patch 0.
    struct Case
    {
        float x;
        int xMax;
    };
    // The last column is floor(x / 8 + 0.5) + 2. For 0 and just below it the floor is 0, giving 2;
    // for -6 it is floor(-0.25) = -1, giving 1. Truncating toward zero would give 2 there.
    for (const Case c : {Case{0.0f, 2}, Case{-1e-6f, 2}, Case{-6.0f, 1}})
    {
        SCOPED_TRACE(c.x);
        MoveCamera(Vector3f(c.x, 5.0f, 20.0f));
        Render(true, 4.0f);
        // Starting at -1 makes an empty cache fail the comparison.
        int high = -1;
        for (int key : Keys(DetailRenderMode::Grass))
            high = std::max(high, key % 8);
        EXPECT_EQ(high, c.xMax);
    }
}

TEST_F(TerrainDetailRendering, WaveValuesTintAndCameraVectorsReachEveryDraw)
{
    AddDetailShaders();
    DetailDatabase& details = data->GetDetailDatabase();
    details.m_WavingGrassSpeed = 0.25f;
    details.m_WavingGrassAmount = 0.75f;
    details.m_WavingGrassStrength = 2.0f;
    // The second prototype is a copy that differs in its render mode alone, so each patch holds
    // grass and vertex-lit objects over the same cells.
    details.m_DetailPrototypes.resize(2);
    details.m_DetailPrototypes[1] = details.m_DetailPrototypes[0];
    details.m_DetailPrototypes[1].renderMode = (int32_t)DetailRenderMode::VertexLit;
    for (DetailPatch& patch : details.m_Patches)
    {
        // A new layer needs its index and its own block of 8 x 8 counts after those of the first
        // layer. The resize leaves the new counts unset, so they are filled at once.
        patch.layerIndices.push_back(1);
        patch.numberOfObjects.resize_uninitialized(patch.numberOfObjects.size() + 64);
        std::fill(patch.numberOfObjects.end() - 64, patch.numberOfObjects.end(), (uint8_t)1);
    }
    MakeRenderer();
    // Set before rendering, because the draws are checked for the lightmap values of the frame
    // that made them.
    renderer->m_LightmapIndex = 3;
    renderer->m_LightmapScaleOffset = Vector4f(0.5f, 0.25f, 0.125f, 0.0f);
    MoveCamera(Vector3f(32.0f, 4.0f, 32.0f));
    // 60 degrees down: straight down the camera would have no up to project.
    camera->GetGameObject()->GetTransform()->SetLocalEulerAngles(Vector3f(60.0f, 0.0f, 0.0f));
    // The wave time moves on only while the runtime is playing, so the flag and the time update
    // both come before the frame.
    SetIsRuntimePlaying(true);
    time->Update();
    Render(true, 10.0f);
    SetIsRuntimePlaying(false);  // the fixture puts it back
    const std::vector<IntermediateRenderer*> draws = Draws();
    ASSERT_FALSE(draws.empty());
    const int32_t wave = FastPropertyName::Intern("_GrassWaveAndDistance");
    const int32_t right = FastPropertyName::Intern("_CameraRight");
    const int32_t up = FastPropertyName::Intern("_CameraUp");
    const int32_t position = FastPropertyName::Intern("_CameraPosition");
    const int32_t maxDistance = FastPropertyName::Intern("_maxDistanceSqr");
    std::map<int, int> perMaterial;
    for (IntermediateRenderer* draw : draws)
    {
        const MaterialPropertyBlock& block = draw->GetPropertyBlock();
        const float* w = block.GetVector(wave);
        ASSERT_NE(w, nullptr);
        // Tells the two kinds of draw apart by material, since the third wave value differs
        // between them: 0 for vertex-lit and 4.5 for grass.
        const bool lit =
            draw->GetMaterial(0).GetInstanceID() == renderer->GetMaterial(DetailRenderMode::VertexLit)->GetInstanceID();
        ++perMaterial[lit ? 1 : 2];
        EXPECT_EQ(w[0], renderer->GetWaveTime());
        EXPECT_FLOAT_EQ(w[1], 0.1f);
        EXPECT_EQ(w[2], lit ? 0.0f : 4.5f);
        // The square of the render distance of 10; the camera position below carries its inverse,
        // 0.01, in the fourth component.
        EXPECT_EQ(w[3], 100.0f);
        EXPECT_EQ(*block.GetFloat(maxDistance), 100.0f);
        const float* p = block.GetVector(position);
        EXPECT_EQ(p[1], 4.0f);
        EXPECT_FLOAT_EQ(p[3], 0.01f);
        // Up is the camera's up without its forward part, right is +x.
        const float* r = block.GetVector(right);
        const float* u = block.GetVector(up);
        EXPECT_NEAR(r[0], 1.0f, 1e-5f);
        EXPECT_NEAR(u[0], 0.0f, 1e-5f);
        // Pitched down by 60 degrees, the camera's up is (0, cos 60, sin 60) = (0, 0.5, 0.866).
        EXPECT_NEAR(u[1], 0.5f, 1e-5f);
        EXPECT_NEAR(u[2], 0.8660254f, 1e-5f);
        EXPECT_EQ(u[3], 0.0f);
        EXPECT_EQ(draw->GetLightmapIndex(kLightmapBaked), 3);
        EXPECT_EQ(draw->GetLightmapScaleOffset(kLightmapBaked).y, 0.25f);
    }
    EXPECT_GT(perMaterial[1], 0);
    // Each patch holds both layers, so a patch in range adds one draw of each kind.
    EXPECT_EQ(perMaterial[1], perMaterial[2]);
    EXPECT_GT(renderer->GetWaveTime(), 0.0f);
    // Stopped, the wave time stays.
    const float stopped = renderer->GetWaveTime();
    // The runtime is no longer playing here, so another time update and frame must leave the wave
    // where it was.
    time->Update();
    Render(true, 10.0f);
    EXPECT_EQ(renderer->GetWaveTime(), stopped);
}

TEST_F(TerrainDetailRendering, AnUnsupportedBillboardShaderSkipsBillboardsAndNoPatchesDrawNothing)
{
    // A shader that cannot run falls back to the error shader's form.
    ASSERT_NE(Shader::GetErrorShader(), nullptr);
    AddDetailShaders(false);
    DetailDatabase& details = data->GetDetailDatabase();
    // Turns the only layer into billboards, so that with this mode skipped nothing is left to
    // draw.
    details.m_DetailPrototypes[0].renderMode = (int32_t)DetailRenderMode::GrassBillboard;
    MakeRenderer();
    ASSERT_FALSE(renderer->GetMaterial(DetailRenderMode::GrassBillboard)->GetShader()->IsSupported());
    MoveCamera(Vector3f(32.0f, 4.0f, 32.0f));
    Render(false, 10.0f);
    // The mode is skipped as a whole and leaves no entries at all, while the grass mode still
    // caches 64 entries for patches that hold no grass.
    EXPECT_TRUE(renderer->GetPatchCache(DetailRenderMode::GrassBillboard).empty());
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(renderer->GetPatchCache(DetailRenderMode::Grass).size(), 64u);

    details.m_PatchCount = 0;
    // Empties the cache first, so that the check below shows that the frames added nothing.
    renderer->ReleaseAllMeshes();
    Render(false, 10.0f);
    Render(true, 10.0f);
    // The counter also moves on frames that have no patches to walk.
    EXPECT_EQ(renderer->GetFrameCounter(), 3);
    EXPECT_TRUE(renderer->GetPatchCache(DetailRenderMode::Grass).empty());
    EXPECT_TRUE(Draws().empty());
}

TEST_F(TerrainDetailRendering, DensityIsClampedAndDirtyPatchesAreLetGo)
{
    AddDetailShaders();
    MakeRenderer();
    MoveCamera(Vector3f(32.0f, 4.0f, 32.0f));
    // A density of 1.5 counts as 1: 64 cells with one object of 4 vertices each make 256 vertices,
    // not more.
    Render(false, 10.0f, 1.5f);
    const DetailPatchRender& full = renderer->GetPatchCache(DetailRenderMode::Grass).at(0);
    ASSERT_NE(full.mesh, nullptr);
    EXPECT_EQ(full.mesh->GetVertexCount(), 64u * 4u);
    // Cached meshes keep the density they were built with, so they are released before another is
    // tried. This also ends the reference held in full.
    renderer->ReleaseAllMeshes();
    Render(false, 10.0f, -1.0f);
    // A density of -1 counts as 0, which leaves an entry marked as having no mesh instead of a
    // failed build.
    EXPECT_TRUE(renderer->GetPatchCache(DetailRenderMode::Grass).at(0).meshMissing);
    EXPECT_TRUE(Draws().empty());

    renderer->ReleaseAllMeshes();
    Render(false, 10.0f);
    // Patch 5 is marked after it was built. The release drops that entry alone, and with no frame
    // in between it is not built again, so 63 remain.
    data->GetDetailDatabase().m_Patches[5].dirty = 1;
    renderer->ReleaseDirtyPatches();
    EXPECT_EQ(renderer->GetPatchCache(DetailRenderMode::Grass).count(5), 0u);
    EXPECT_EQ(renderer->GetPatchCache(DetailRenderMode::Grass).size(), 63u);
}

TEST_F(TerrainDetailRendering, HostileCountsSizesAndPositionsStayBounded)
{
    AddDetailShaders();
    // A patch count whose square no list could hold, over the 64 stored
    // patches, a terrain of size 0 and a camera far out: the walks stop at
    // the stored patches and nothing overflows.
    // (The largest count would walk its claimed row for seconds a frame.)
    DetailDatabase& details = data->GetDetailDatabase();
    data->GetHeightmap().SetScale(Vector3f(0.0f, 10.0f, 0.0f));
    MakeRenderer();
    // 46341 is the smallest count whose square, 2147488281, exceeds the largest 32-bit signed
    // number; the second value is that number itself.
    for (int count : {46341, 2147483647})
    {
        details.m_PatchCount = count;
        // 1e30 lies far outside the range of an integer patch index, and the distance of 1e30
        // below has a square too large for a float.
        for (const Vector3f& eye :
             {Vector3f(1e30f, 5.0f, -1e30f), Vector3f(0.0f, 5.0f, 0.0f), Vector3f(-3.0f, 1.0f, 2.0f)})
        {
            MoveCamera(eye);
            for (bool collect : {true, false})
                for (float distance : {4.0f, 1e30f})
                    Render(collect, distance);
        }
    }
    details.m_PatchCount = 46341;
    // 2 counts, 3 positions, 2 collect settings and 2 distances make 24 frames, so none of them
    // ended early without being counted.
    EXPECT_EQ(renderer->GetFrameCounter(), 24);
    // Without collecting, every stored non-empty patch has its entries.
    EXPECT_EQ(renderer->GetPatchCache(DetailRenderMode::Grass).size(), 64u);
}

TEST_F(TerrainDetailRendering, LargePatchesAreBuiltWithinAFrameBudgetAndACacheBound)
{
    AddDetailShaders();
    // 255 in every cell: each patch mesh is near the per-patch vertex limit
    // (about 2 MB), and all 64 at once would hold 4 million vertices.
    for (DetailPatch& patch : data->GetDetailDatabase().m_Patches)
        std::fill(patch.numberOfObjects.begin(), patch.numberOfObjects.end(), (uint8_t)255);
    MakeRenderer();
    // Adds up the vertices of the cached meshes and counts the entries still waiting to be built,
    // so the renderer's own running total can be checked against the cache.
    const auto cachedInMeshes = [&]
    {
        size_t vertices = 0, waiting = 0;
        for (const auto& entry : renderer->GetPatchCache(DetailRenderMode::Grass))
        {
            if (entry.second.mesh != nullptr)
                vertices += entry.second.mesh->GetVertexCount();
            waiting += entry.second.initialized ? 0 : 1;
        }
        return std::make_pair(vertices, waiting);
    };
    // An upper bound for one patch mesh. The frame budget and the cache bound may each be exceeded
    // by up to this much, because a patch is built whole.
    const size_t onePatch = 65536;
    for (bool collect : {true, false})
    {
        SCOPED_TRACE(collect);
        // Each pass starts from an empty cache, so the second setting is not measured on meshes
        // left by the first.
        renderer->ReleaseAllMeshes();
        EXPECT_EQ(renderer->GetCachedVertexCount(), 0u);
        // A distance of 1000 reaches the whole 64-unit terrain, so the budget holds patches back
        // and the distance does not.
        Render(collect, 1000.0f);
        const auto first = cachedInMeshes();
        EXPECT_EQ(first.first, renderer->GetCachedVertexCount());
        EXPECT_GT(first.first, 0u);
        EXPECT_LE(first.first, DetailRenderer::kBuildVerticesPerFrame + onePatch);
        EXPECT_GT(first.second, 0u) << "the rest waits for later frames";
        // Later frames build more, up to the cache bound.
        Render(collect, 1000.0f);
        EXPECT_GT(renderer->GetCachedVertexCount(), first.first);
        // Enough frames to fill the cache to its bound. The checks below take it from both sides:
        // it has to be reached, and passed by no more than one patch.
        for (int frame = 0; frame < 30; ++frame)
            Render(collect, 1000.0f);
        const auto last = cachedInMeshes();
        EXPECT_EQ(last.first, renderer->GetCachedVertexCount());
        EXPECT_LE(last.first, DetailRenderer::kMaxCachedVertices + onePatch);
        EXPECT_GE(last.first, DetailRenderer::kMaxCachedVertices);
    }
    // The running total has to return to 0 along with the meshes, or later builds would count
    // against vertices that no longer exist.
    renderer->ReleaseAllMeshes();
    EXPECT_EQ(renderer->GetCachedVertexCount(), 0u);
}
