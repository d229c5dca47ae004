/*
 * Runs the realtime lighting path on a GLES device and checks its results in pixels. The main test
 * builds a six-wall box, lets the manager render albedo and update until nothing more is written,
 * then compares its atlas with a separate solver given the same data and light. It goes on to
 * check that an idle frame does no work and that a moved light changes the result. The other two
 * tests cover the sky capture and the debug preview, and both also check that the device state
 * they borrow is put back.
 */
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/GI/GIDebugView.h"
#include "Runtime/GI/GIEnvironmentCapture.h"
#include "Runtime/GI/GIEnvironmentInputs.h"
#include "Runtime/GI/GIRuntimeManager.h"
#include "Runtime/GI/GIUpdateManager.h"
#include "Runtime/GI/Tests/GIRuntimeTestSupport.h"
#include "Runtime/GfxDevice/SharedTextureData.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// One Meta pass writing "_Color" at the object's lightmap place.
std::string BoxMetaShader()
{
    // The colour is multiplied by the control's x, so a request that sets x to 0 draws black and
    // no wall emits light of its own.
    return TestShader(
        "Tests/GIRuntimeMeta",
        "  Pass { Tags { \"LightMode\" = \"Meta\" } Cull Off ZWrite Off ZTest Always\n"
        "    Program \"vp\" { SubProgram \"gles3 \" { Bind \"vertex\" Vertex Bind \"texcoord1\" TexCoord1 "
        "\"!!GLES3#version 300 es\n#ifdef VERTEX\n"
        "in highp vec4 _glesVertex;\nin highp vec4 _glesMultiTexCoord1;\n"
        "uniform highp mat4 glstate_matrix_mvp;\nuniform highp vec4 vantu_LightmapST;\n"
        "void main() { gl_Position = glstate_matrix_mvp * vec4(_glesMultiTexCoord1.xy * vantu_LightmapST.xy + "
        "vantu_LightmapST.zw, 0.0, 1.0); }\n"
        "#endif\n#ifdef FRAGMENT\nout highp vec4 _glesFragData;\nuniform highp vec4 _Color;\n"
        "uniform highp vec4 vantu_AlbedoPassFragmentControl;\n"
        "void main() { _glesFragData = vec4(_Color.rgb * vantu_AlbedoPassFragmentControl.x, 1.0); }\n"
        "#endif\n\" } }\n    Program \"fp\" { SubProgram \"gles3 \" { \"!!GLES3\" } }\n  }\n",
        "_Color (\"Color\", Color) = (1,1,1,1)");
}

// Alpha scales the colour channel over a range of 5, so dark texels keep their precision. With
// alpha 51 and channel 255 the result is 5 * 0.2 * 1 = 1.0; an alpha of 0 gives 0 whatever the
// channel holds.
double Decode(const uint8_t* texel, int c)
{
    return 5.0 * texel[3] / 255.0 * texel[c] / 255.0;
}

class GIRuntimeGLES : public CameraGLESTest
{
protected:
    // Input texels along one side of a wall's chart. The output charts are read with half as many,
    // 4.
    static constexpr int kChartTexels = 8;

    // The box of the kit's tests, one renderer per wall: the red wall at
    // x = 0 and the green one at x = 2, the rest grey.
    void MakeBoxScene()
    {
        m_Scene.WriteBoxSystem(m_Input, m_Data, 8, kChartTexels, 128);
        Shader* shader = m_Made->Make<Shader>();
        shader->SetScriptTextAndApply(BoxMetaShader().c_str());
        // The six renderers share this one quad. Each wall differs only in its material and its
        // chart placement.
        Mesh* mesh = m_Made->Make<Mesh>();
        const Vector3f corners[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
        const Vector2f uvs[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
        mesh->SetVertices(corners, 4);
        EXPECT_TRUE(mesh->SetUv(1, uvs, 4));
        const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
        mesh->SetSubMeshCount(1, false);
        EXPECT_TRUE(mesh->SetTrianglesUInt16(triangles, 6, 0, kPrimitiveTriangles));
        std::vector<GIRendererInformation> entries;
        for (int wall = 0; wall < 6; ++wall)
        {
            ColorRGBAf albedo(180 / 255.0f, 180 / 255.0f, 180 / 255.0f, 1.0f);
            if (wall == GIKitTestScenes::kRedWall)
                albedo = ColorRGBAf(200 / 255.0f, 30 / 255.0f, 30 / 255.0f, 1.0f);
            if (wall == GIKitTestScenes::kGreenWall)
                albedo = ColorRGBAf(30 / 255.0f, 200 / 255.0f, 30 / 255.0f, 1.0f);
            Vantu::Material* material = m_Made->Make<Vantu::Material>();
            material->SetShader(shader);
            material->SetColor(FastPropertyName::Intern("_Color"), albedo);
            Vantu::GameObject* object = CreateGameObject("GI wall", "Transform", "MeshRenderer", nullptr);
            m_Objects.push_back(object);
            auto* renderer = static_cast<MeshRenderer*>(object->GetComponentExactClassID(ClassID(MeshRenderer)));
            renderer->SetSharedMesh(PPtr<Mesh>(mesh->GetInstanceID()));
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(PPtr<Vantu::Material>(material->GetInstanceID()), 0);
            GIRendererInformation entry;
            entry.renderer = PPtr<Object>(renderer->GetInstanceID());
            // All six walls belong to system 0; what separates them is the chart placement below.
            entry.systemId = 0;
            // The wall's chart in system space; rows run down from v = 0.
            entry.dynamicLightmapSTInSystem =
                Vector4f(1.0f / 3.0f, 0.5f, float(wall % 3) / 3.0f, float(wall / 3) / 2.0f);
            // Gives the walls distinct hashes, 1 to 6 in the first byte, so that no two entries
            // are identified alike.
            entry.instanceHash.bytes[0] = uint8_t(wall + 1);
            entries.push_back(entry);
        }
        // Places the system at texel (4, 2) of a 32 by 32 atlas. The tests add the same 4 and 2
        // when they read the atlas, so these numbers must change together.
        m_Scene.Map({{m_Input, m_Data, 0, 4, 2}}, 1, 32, entries);
        m_Scene.settings->GetWritableGISettings().m_TemporalCoherenceThreshold = 0.01f;
        m_Light = &m_Scene.scene.AddLight(kLightPoint, Vector3f(1.0f, 1.7f, 1.0f), 4);
        m_Light->SetRange(4.0f);
        m_Light->SetColor(ColorRGBAf(1, 1, 1, 1));
    }
    // A changed light is sent as a removal under its old hash and an addition under the new one,
    // both with the same instance id. A default Hash128 as the previous value means the light is
    // new, and no removal is sent.
    void SendLight(const Hash128& previous, const Hash128& next)
    {
        GILightChanges changes;
        if (previous != Hash128())
            changes.removals.push_back(GILightSetElement{previous, m_Light->GetInstanceID()});
        changes.additions.push_back(GILightSetElement{next, m_Light->GetInstanceID()});
        m_Manager->UpdateLights(changes, 1);
    }
    // Updates until a frame writes no output and returns how many updates came before that quiet
    // one: if updates 0 to 4 write and update 5 does not, the result is 5. Returning the limit
    // itself means it never settled, so callers compare with it.
    int Converge(int limit = 300)
    {
        for (int i = 0; i < limit; ++i)
        {
            m_Manager->Update();
            if (m_Manager->PeekUpdateManager()->GetLastWrittenCount() == 0)
                return i;
        }
        return limit;
    }
    // Returns a copy, so a snapshot taken before an update stays valid for comparison after it. A
    // null texture is reported as a failure and, like null data, gives an empty vector instead of
    // a crash.
    std::vector<uint8_t> AtlasPixels(int index)
    {
        Texture2D* texture = m_Manager->GetAtlasTexture(m_Input, index);
        EXPECT_NE(texture, nullptr);
        const SharedTextureData* data = texture != nullptr ? texture->GetTextureData() : nullptr;
        return data != nullptr ? std::vector<uint8_t>(data->GetData(), data->GetData() + data->GetImageSize())
                               : std::vector<uint8_t>();
    }

    GIRuntimeSceneFixture m_Scene;
    const Hash128 m_Input = GIRuntimeSceneFixture::MakeHash(21);
    const Hash128 m_Data = GIRuntimeSceneFixture::MakeHash(22);
    Light* m_Light = nullptr;
    // Declared after the scene it works on, so it is destroyed first.
    std::unique_ptr<GIRuntimeManager> m_Manager;
};
}  // namespace

TEST_F(GIRuntimeGLES, ABoxSceneLightsItsAtlasLikeTheKitsOwnSolve)
{
    // The scene must be mapped first, because LoadSceneData is then given its path.
    MakeBoxScene();
    m_Manager = std::make_unique<GIRuntimeManager>();
    m_Manager->SetProcessorCount(4);
    m_Scene.settings->SetRuntimeCPUUsage(100);
    m_Manager->LoadSceneData(m_Scene.scenePath);
    GISystemData* data = m_Manager->GetDataStore().FindSystemData(m_Data);
    ASSERT_NE(data, nullptr);
    const Hash128 lightHash = GIRuntimeSceneFixture::MakeHash(90);
    // The empty first hash marks a new light. Without this call the solver would have no light to
    // converge on.
    SendLight(Hash128(), lightHash);
    const int updates = Converge();
    ASSERT_LT(updates, 300);

    // The albedo the Meta pass rendered: the red wall's texels are red.
    const int iw = data->core->header.inputWidth;
    const uint8_t* albedo = data->albedoTextureData;
    ASSERT_NE(albedo, nullptr);
    // Aims at the middle of the chart in column 2 of the first row: x = 2 * 8 + 4 = 20 and y = 4,
    // four bytes a texel. The wall was given (200, 30, 30), so the limits of 150 and 60 leave room
    // for conversion.
    const uint8_t* redTexel = albedo + (size_t(kChartTexels / 2) * iw + size_t(2 * kChartTexels + kChartTexels / 2)) * 4;
    EXPECT_GT(redTexel[0], 150);
    EXPECT_LT(redTexel[1], 60);

    // The kit solving the same data, albedo and light on its own.
    GIKit::UpdateManagerProperties properties;
    properties.m_ThreadGroup = GIThreadGroup::Create(1);
    GIKit::MultithreadCpuUpdateManager* reference = GIKit::CreateUpdateManager(properties);
    // Taking over the manager's worker properties keeps both solvers on the same settings, so a
    // difference in the pixels comes from the manager's own handling.
    GIKit::UpdateManagerWorkerProperties worker = m_Manager->GetWorkerProperties();
    ASSERT_TRUE(reference->SetWorkerProperties(worker));
    GIKit::CpuSystem* system = reference->AllocateSystem(*data->core, *data->inputWorkspace, *data->visibility);
    ASSERT_TRUE(reference->AddSystem(system));
    // The reference gets the very albedo the Meta pass rendered. The comparison thus covers
    // solving and the copy into the atlas, not a second render of the materials.
    reference->SetSystemAlbedoData(system->GetGuid(), GIKit::SystemAlbedoData{0, albedo, data->emissiveTextureData, 97.0f});
    GIKit::InputLight light;
    ASSERT_TRUE(GIRuntimeManager::BuildKitLight(*m_Light, light));
    reference->AddOrUpdateLight(GuidFromHash(lightHash), light);
    // The first pass is forced, since the written count says nothing until an update has run.
    // After that the loop ends on the first update that writes nothing, as Converge does.
    for (int i = 0; i < 300 && (i == 0 || reference->GetLastWrittenCount() != 0); ++i)
        reference->Update();

    const std::vector<uint8_t> atlas = AtlasPixels(0);
    ASSERT_EQ(atlas.size(), size_t(32 * 32 * 4));
    int rowBytes = 0;
    const uint8_t* expected = system->GetOutputPixels(0, rowBytes);
    const int ow = data->core->header.outputWidth, oh = data->core->header.outputHeight;
    int lit = 0;
    for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x)
        {
            // The reference has its own row stride, which need not be ow * 4. The atlas has 32
            // texels a row and the system's offset added.
            const uint8_t* want = expected + y * rowBytes + x * 4;
            const uint8_t* got = &atlas[(size_t(y + 2) * 32 + size_t(x + 4)) * 4];
            // One step of a colour channel is worth 5 * alpha / 255 / 255, so the tolerance grows
            // with brightness. With alpha 51 on both sides it is about 0.0039 + 0.0039, on top of
            // five percent of the expected value.
            const double step = 5.0 * want[3] / 255.0 / 255.0 + 5.0 * got[3] / 255.0 / 255.0;
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(Decode(got, c), Decode(want, c), 0.05 * Decode(want, c) + step) << x << "," << y;
            lit += Decode(got, 1) > 0.0 ? 1 : 0;
        }
    // Two black images would match perfectly, so more than half of the texels must carry some
    // green light.
    EXPECT_GT(lit, ow * oh / 2);
    // Released while the manager still exists, because the reference system was built from the
    // manager's system data.
    reference->Release();

    // The floor (chart 0, u along z, v from the red wall at the chart's
    // last row to the green one at its first) is redder by the red wall.
    auto redness = [&](int row)
    {
        double r = 0, g = 0;
        for (int x = 0; x < kChartTexels / 2; ++x)
        {
            const uint8_t* t = &atlas[(size_t(row + 2) * 32 + size_t(x + 4)) * 4];
            r += Decode(t, 0);
            g += Decode(t, 1);
        }
        return r / std::max(g, 1e-9);
    };
    EXPECT_GT(redness(kChartTexels / 2 - 1), 1.05 * redness(0));

    // Settled: a frame with nothing changed writes, submits and uploads nothing.
    const int32_t submits = m_Manager->GetInputSubmitCount();
    const int32_t uploads = m_Manager->GetTextureUploadCount();
    const std::vector<uint8_t> before[3] = {AtlasPixels(0), AtlasPixels(1), AtlasPixels(2)};
    m_Manager->Update();
    EXPECT_EQ(m_Manager->GetInputSubmitCount(), submits);
    EXPECT_EQ(m_Manager->GetTextureUploadCount(), uploads);
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ(AtlasPixels(t), before[t]) << "texture " << t;

    // Moving the light changes the output.
    m_Light->GetGameObject()->GetTransform()->SetPosition(Vector3f(0.3f, 0.3f, 1.0f));
    // The removal must name the hash the light was last sent with, and the new hash marks its
    // changed state.
    SendLight(lightHash, GIRuntimeSceneFixture::MakeHash(91));
    Converge();
    EXPECT_NE(AtlasPixels(0), before[0]);
    EXPECT_GT(m_Manager->GetTextureUploadCount(), uploads);
    // Destroys the manager before the fixture's TearDown runs. Left to the member's own
    // destruction, it would go only afterwards.
    m_Manager.reset();
}

namespace
{
// Holds (face, pass) pairs in drawing order. It sits at namespace scope because the hook is a
// plain function with no context argument.
std::vector<std::pair<int, int>> s_DrawnPasses;
void RecordFace(Vantu::Material&, int pass, int face)
{
    // The hook receives the pass before the face; the pair is stored the other way round to read
    // as face, then pass.
    s_DrawnPasses.emplace_back(face, pass);
}
}  // namespace

TEST_F(GIRuntimeGLES, ASixPassSkyIsCapturedFacePerPassAndTheDeviceIsPutBack)
{
    std::string passes;
    for (int p = 0; p < 6; ++p)
        passes += "  Pass { Cull Off ZTest Always ZWrite Off\n"
                  "    SetTexture [_Dummy] { constantColor (1,1,1,1) combine constant }\n  }\n";
    Shader* shader = m_Made->Make<Shader>();
    shader->SetScriptTextAndApply(TestShader("Tests/SixSided", passes).c_str());
    Vantu::Material* sky = m_Made->Make<Vantu::Material>();
    sky->SetShader(shader);
    m_Scene.scene.SetAmbient(0, 1.0f, ColorRGBAf(1, 1, 1, 1), ColorRGBAf(), ColorRGBAf());
    m_Scene.scene.settings->SetSkyboxMaterial(PPtr<Vantu::Material>(sky->GetInstanceID()));

    // Both matrices are copied out, since the getters return pointers whose contents may change
    // during the capture.
    float projection[16], view[16];
    std::memcpy(projection, m_Device->GetProjectionMatrix(), sizeof projection);
    std::memcpy(view, m_Device->GetViewMatrix(), sizeof view);
    const bool backface = m_Device->GetUserBackfaceMode();
    RenderTexture* target = RenderTexture::GetActive();
    const size_t taken = GetRenderTexturePool()->GetTakenCount();

    // The list outlives a single run of the test, so entries from an earlier run are dropped
    // first.
    s_DrawnPasses.clear();
    SetGISkyboxFaceDrawer(&RecordFace);
    // Six faces of 8 by 8 texels with four floats each. The fill of -1 makes a value that was
    // never written easy to tell from a converted one.
    std::vector<float> buffer(6 * 8 * 8 * 4, -1.0f);
    const bool captured = CaptureGIEnvironment(8, buffer.data());
    // The hook and the sky material are removed before the first assertion, so a failed capture
    // does not leave them in place for later tests.
    SetGISkyboxFaceDrawer(nullptr);
    m_Scene.scene.settings->SetSkyboxMaterial(PPtr<Vantu::Material>());
    ASSERT_TRUE(captured);
    // The faces come in order and each uses pass (face + 2) % 6, so face 0 takes pass 2 and face 4
    // takes pass 6 % 6 = 0.
    const std::vector<std::pair<int, int>> expected = {{0, 2}, {1, 3}, {2, 4}, {3, 5}, {4, 0}, {5, 1}};
    EXPECT_EQ(s_DrawnPasses, expected);
    EXPECT_EQ(buffer[3], 1.0f) << "every face is converted";
    EXPECT_EQ(std::memcmp(projection, m_Device->GetProjectionMatrix(), sizeof projection), 0);
    EXPECT_EQ(std::memcmp(view, m_Device->GetViewMatrix(), sizeof view), 0);
    EXPECT_EQ(m_Device->GetUserBackfaceMode(), backface);
    EXPECT_EQ(RenderTexture::GetActive(), target);
    EXPECT_EQ(GetRenderTexturePool()->GetTakenCount(), taken);
}

TEST_F(GIRuntimeGLES, ThePreviewDrawsItsFramedTextureAndPutsTheViewportAndMatricesBack)
{
    Texture2D* texture = CreateGITexture(16, 8, kTexFormatRGBA32, 0, "preview");
    // Called before the pixels are written, so the loop below does not change data shared with
    // another texture.
    texture->UnshareTextureData();
    uint8_t* pixels = texture->GetTextureData()->GetData();
    for (int t = 0; t < 16 * 8; ++t)
    {
        const uint8_t red[4] = {255, 0, 0, 255};
        std::memcpy(pixels + t * 4, red, 4);
    }
    // The loop changed only the data in memory; this passes it on to the graphics texture, so it
    // has to come before the draw.
    texture->UpdateImageDataDontTouchMipmap();
    texture->GetSettings().m_FilterMode = 0;
    const float black[4] = {0, 0, 0, 1};
    m_Device->Clear(7, black, 1.0f, 0);
    // One screen pixel per texel: the texture at (5, 5), its orange frame at 4.
    DrawGIDebugTexture(texture, 1, nullptr, 1, 0.0f);
    uint8_t inside[4] = {}, frame[4] = {}, outside[4] = {};
    // The texture covers x from 5 to 20 and y from 5 to 12. Row 8 crosses it, so x = 10 lies
    // inside, x = 4 on the frame, and x = 30 on the cleared background.
    glReadPixels(10, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, inside);
    glReadPixels(4, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, frame);
    glReadPixels(30, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, outside);
    EXPECT_EQ(inside[0], 255);
    EXPECT_EQ(inside[1], 0);
    EXPECT_NEAR(frame[0], 242, 2);
    EXPECT_NEAR(frame[1], 184, 2);
    EXPECT_NEAR(frame[2], 68, 2);
    EXPECT_EQ(outside[0], 0);

    // GetViewport fills the caller's array, while the matrix getters return pointers, hence the
    // copies for those two only.
    int viewport[4];
    m_Device->GetViewport(viewport);
    float projection[16], world[16];
    std::memcpy(projection, m_Device->GetProjectionMatrix(), sizeof projection);
    std::memcpy(world, m_Device->GetWorldMatrix(), sizeof world);
    // A scale of zero is tried as well as a normal one, because state has to be put back on both
    // paths.
    for (float scale : {1.0f, 0.0f})
    {
        DrawGIDebugTexture(texture, 1, nullptr, 3, scale);
        int after[4];
        m_Device->GetViewport(after);
        EXPECT_EQ(std::vector<int>(after, after + 4), std::vector<int>(viewport, viewport + 4));
        EXPECT_EQ(std::memcmp(projection, m_Device->GetProjectionMatrix(), sizeof projection), 0);
        EXPECT_EQ(std::memcmp(world, m_Device->GetWorldMatrix(), sizeof world), 0);
    }
    // This texture was not made through the fixture, so the test destroys it. The checks above are
    // all non-fatal, so this line is reached even when one fails.
    DestroySingleObject(texture);
}
