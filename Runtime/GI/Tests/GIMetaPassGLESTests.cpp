/*
 * Renders quads into a small image through GIRenderAlbedo and GIRenderEmission on a GLES device
 * and checks the bytes that come back. The fixture builds a material whose shader makes a wrong
 * pass choice visible, puts it on a renderer with a quad in lightmap coordinates, and describes
 * that renderer to the render call by instance id and chart placement. The tests then sample the
 * image and compare texels, or read the shader globals the call left behind. A stub terrain module
 * takes the same path for a terrain. Device state, pooled targets and the terrain's material must
 * come back unchanged.
 */
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/GI/GIMetaPass.h"
#include "Runtime/GI/Tests/GITestSupport.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Startup/ITerrainManager.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Side of the test image in texels. A full image takes 8 * 8 * 4 = 256 bytes, and At uses this
// value as its row stride, so an image of another size cannot be read through it.
const int kImage = 8;

// A pass placed by the object's lightmap coordinates in chart space.
std::string ChartPass(const char* tags, const char* fragment)
{
    // Both stages live in the one "vp" source, split by VERTEX and FRAGMENT, and "fp" carries only
    // a header. The fragment text comes right after the output declaration, so it must declare its
    // own uniforms and write _glesFragData. Vertex positions are ignored: only the second texture
    // coordinate places the quad.
    return std::string("  Pass { ") + tags +
           " Cull Off ZWrite Off ZTest Always\n"
           "    Program \"vp\" { SubProgram \"gles3 \" { Bind \"vertex\" Vertex Bind \"texcoord1\" TexCoord1 "
           "\"!!GLES3#version 300 es\n#ifdef VERTEX\n"
           "in highp vec4 _glesVertex;\nin highp vec4 _glesMultiTexCoord1;\n"
           "uniform highp mat4 glstate_matrix_mvp;\nuniform highp vec4 vantu_LightmapST;\n"
           "void main() { gl_Position = glstate_matrix_mvp * vec4(_glesMultiTexCoord1.xy * vantu_LightmapST.xy + "
           "vantu_LightmapST.zw, 0.0, 1.0); }\n"
           "#endif\n#ifdef FRAGMENT\nout highp vec4 _glesFragData;\n" +
           fragment + "\n#endif\n\" } }\n    Program \"fp\" { SubProgram \"gles3 \" { \"!!GLES3\" } }\n  }\n";
}

// Passes 1 and 3 are Meta passes; only the last may be used. It writes
// "_Color" for albedo and "_EmissionColor" for emission, as the controls ask.
std::string MetaShader()
{
    // The control vector works as a pair of switches: (1, 0) gives _Color and (0, 1) gives
    // _EmissionColor. Alpha is a constant 1, so a drawn texel differs from a cleared one even
    // where its colour is black.
    const char* meta =
        "uniform highp vec4 _Color;\nuniform highp vec4 _EmissionColor;\n"
        "uniform highp vec4 vantu_AlbedoPassFragmentControl;\n"
        "void main() { _glesFragData = vec4(_Color.rgb * vantu_AlbedoPassFragmentControl.x + "
        "_EmissionColor.rgb * vantu_AlbedoPassFragmentControl.y, 1.0); }";
    // Passes 0, 1 and 2 all return plain red. Each colour the tests expect from pass 3 has a green
    // value of at least 128, so drawing with any of the other passes fails the comparison.
    const char* red = "void main() { _glesFragData = vec4(1.0, 0.0, 0.0, 1.0); }";
    return TestShader("Tests/GIMeta",
                      ChartPass("", red) + ChartPass("Tags { \"LightMode\" = \"Meta\" }", red) + ChartPass("", red) +
                          ChartPass("Tags { \"LightMode\" = \"Meta\" }", meta),
                      "_Color (\"Color\", Color) = (1,1,1,1) _EmissionColor (\"Emission\", Color) = (0,0,0,1)");
}

struct MetaTexel
{
    int r, g, b, a;
};

// Supplies the materials, quads and placements for the tests below. GoogleTest constructs a new
// fixture for each test, so the cached shader and the colour space setting do not carry over from
// one test to the next.
class GIMetaPassGLES : public CameraGLESTest
{
protected:
    Vantu::Material* MakeMetaMaterial(const ColorRGBAf& albedo, const ColorRGBAf& emission, uint32_t flags)
    {
        // The shader is set up on first use and then shared, so a test that makes several
        // materials, as the emission test does, parses the text once.
        if (m_Shader == nullptr)
        {
            m_Shader = m_Made->Make<Shader>();
            m_Shader->SetScriptTextAndApply(MetaShader().c_str());
        }
        Vantu::Material* material = m_Made->Make<Vantu::Material>();
        material->SetShader(m_Shader);
        material->SetColor(FastPropertyName::Intern("_Color"), albedo);
        material->SetColor(FastPropertyName::Intern("_EmissionColor"), emission);
        // These flags decide whether an emission request draws the material. Albedo requests draw
        // it whatever they are: the albedo tests pass 0 and still expect colour.
        material->SetLightmapFlags(flags);
        return material;
    }
    // A unit quad in lightmap coordinates on a renderer of its own.
    MeshRenderer& MakeQuadRenderer(Vantu::Material* material)
    {
        Mesh* mesh = m_Made->Make<Mesh>();
        const Vector3f corners[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
        const Vector2f uvs[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
        mesh->SetVertices(corners, 4);
        // Channel 1 is what the shader binds as texcoord1. The coordinates run from 0 to 1, so the
        // object's scale and offset alone decide where the quad lands. EXPECT is used because a
        // fatal ASSERT needs a function that returns void.
        EXPECT_TRUE(mesh->SetUv(1, uvs, 4));
        const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
        mesh->SetSubMeshCount(1, false);
        EXPECT_TRUE(mesh->SetTrianglesUInt16(triangles, 6, 0, kPrimitiveTriangles));
        Vantu::GameObject* object = CreateGameObject("GI quad", "Transform", "MeshRenderer", nullptr);
        m_Objects.push_back(object);
        MeshRenderer* renderer = static_cast<MeshRenderer*>(object->GetComponentExactClassID(ClassID(MeshRenderer)));
        renderer->SetSharedMesh(PPtr<Mesh>(mesh->GetInstanceID()));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Vantu::Material>(material->GetInstanceID()), 0);
        return *renderer;
    }
    // A coordinate u lands at u * 0.5 + 0.25, so the quad spans 0.25 to 0.75, which is texels 2 to
    // 5 of 8 in both directions. The square is centred, so it covers the same texels whichever end
    // the rows are counted from.
    static GIMetaObject Placed(int32_t id)
    {
        // The quad covers the middle half of the chart space.
        return GIMetaObject{id, {0.5f, 0.5f, 0.25f, 0.25f}, {1, 1}, {0, 0}};
    }
    static MetaTexel At(const std::vector<uint8_t>& image, int x, int y)
    {
        // Rows are tightly packed with four bytes a texel: (4, 4) starts at byte (4 * 8 + 4) * 4 =
        // 144. Nothing is range checked, so x and y must stay below kImage.
        const uint8_t* t = &image[(size_t(y) * kImage + x) * 4];
        return MetaTexel{t[0], t[1], t[2], t[3]};
    }
    // The tolerance of 3 absorbs rounding to eight bits: 0.5 * 255 is 127.5, which may be stored
    // as 127 or 128.
    static void ExpectNear(const MetaTexel& got, const MetaTexel& want, const char* label)
    {
        EXPECT_NEAR(got.r, want.r, 3) << label;
        EXPECT_NEAR(got.g, want.g, 3) << label;
        EXPECT_NEAR(got.b, want.b, 3) << label;
        EXPECT_NEAR(got.a, want.a, 3) << label;
    }

    Shader* m_Shader = nullptr;
    // Must stay declared before the scope that points to it: members are built in order and
    // destroyed in reverse, so the provider outlives its registration.
    GITestColorSpace m_ColorSpace;
    ScopedModuleInterface<IActiveColorSpaceProvider> m_ColorSpaceScope{&m_ColorSpace};
};
}  // namespace

TEST_F(GIMetaPassGLES, AlbedoIsRenderedThroughTheLastMetaPassAtTheLightmapPlace)
{
    Vantu::Material* material = MakeMetaMaterial(ColorRGBAf(0.0f, 0.5f, 1.0f, 1.0f), ColorRGBAf(0, 0, 0, 1), 0);
    // Pass 1 carries the Meta tag too, so 3 shows that the last match wins. A null material gives
    // -1 instead of a pass index.
    EXPECT_EQ(FindMetaPass(material), 3);
    EXPECT_EQ(FindMetaPass(nullptr), -1);
    MeshRenderer& renderer = MakeQuadRenderer(material);
    Light* light = MakeLight(kLightPoint, Vector3f(0, 0, 0), Vector3f(0, 0, 0), ColorRGBAf(1, 1, 1, 1), 1.0f);
    // An id not loaded and one of another class are skipped silently.
    const GIMetaObject objects[3] = {Placed(0x7FFFFF00), Placed(light->GetInstanceID()),
                                     Placed(renderer.GetInstanceID())};

    const bool savedSRGB = m_Device->GetSRGBWrite();
    const bool savedWire = m_Device->GetWireframe();
    const bool savedInvert = m_Device->GetInvertProjectionMatrix();
    float savedProjection[16];
    // The getter returns a pointer to the matrix, so the sixteen floats are copied. Keeping just
    // the pointer could end in comparing the matrix with itself.
    std::memcpy(savedProjection, m_Device->GetProjectionMatrix(), sizeof(savedProjection));
    RenderTexture* savedTarget = RenderTexture::GetActive();
    const size_t takenBefore = GetRenderTexturePool()->GetTakenCount();

    // The fill of 0xEE matches none of the expected values. The zeros expected outside the quad
    // therefore prove that the render wrote those texels too, not only the covered ones.
    std::vector<uint8_t> image(kImage * kImage * 4, 0xEE);
    ConsoleCapture console;
    ASSERT_TRUE(GIRenderAlbedo(kImage, kImage, objects, 3, image.data(), 0, 0, kGIMetaAlbedo, false, nullptr));
    EXPECT_EQ(console.Text(), "");
    ExpectNear(At(image, 4, 4), {0, 128, 255, 255}, "inside the quad, pass 3's colour");
    // Column 2 is the first one covered and row 5 the last, so this catches a quad that is placed
    // or scaled a texel too small.
    ExpectNear(At(image, 2, 5), {0, 128, 255, 255}, "the quad's corner texels");
    ExpectNear(At(image, 0, 0), {0, 0, 0, 0}, "outside every chart");
    ExpectNear(At(image, 7, 7), {0, 0, 0, 0}, "outside every chart");

    // Everything the render changed is back; the temporary went back to the pool.
    EXPECT_EQ(m_Device->GetSRGBWrite(), savedSRGB);
    EXPECT_EQ(m_Device->GetWireframe(), savedWire);
    EXPECT_EQ(m_Device->GetInvertProjectionMatrix(), savedInvert);
    EXPECT_EQ(0, std::memcmp(savedProjection, m_Device->GetProjectionMatrix(), sizeof(savedProjection)));
    EXPECT_EQ(RenderTexture::GetActive(), savedTarget);
    EXPECT_EQ(GetRenderTexturePool()->GetTakenCount(), takenBefore);

    // Post-processed: dilated once and halved to the input-texture size.
    std::vector<uint8_t> input(kImage / 2 * kImage / 2 * 4, 0);
    // Only the renderer's entry is passed this time. The result is 4 by 4, so At, with its stride
    // of 8, does not fit and the offset is spelled out: (2 * 4 + 2) * 4 = 40. Halving takes texel
    // (2, 2) from source texels 4 and 5 each way, all inside the quad, so the colour is unchanged.
    ASSERT_TRUE(GIRenderAlbedo(kImage, kImage, &objects[2], 1, input.data(), 1, 1, kGIMetaAlbedo, true, nullptr));
    const MetaTexel centre{input[(2 * 4 + 2) * 4], input[(2 * 4 + 2) * 4 + 1], input[(2 * 4 + 2) * 4 + 2],
                           input[(2 * 4 + 2) * 4 + 3]};
    ExpectNear(centre, {0, 128, 255, 255}, "halved centre");
}

TEST_F(GIMetaPassGLES, EmissionDrawsOnlyTheMaterialsTheFlagsAsk)
{
    // Material flag 1 answers a realtime request, but 5, which is 1 with the 4 bit added, is not
    // drawn. Flag 2 is skipped by a realtime request and drawn once the baked flag joins it.
    const struct
    {
        uint32_t materialFlags;
        int requestFlags;
        bool drawn;
    } cases[] = {{1, kGIMetaRealtimeEmissive, true},
                 {5, kGIMetaRealtimeEmissive, false},
                 {2, kGIMetaRealtimeEmissive, false},
                 {2, kGIMetaRealtimeEmissive | kGIMetaBakedEmissive, true}};
    for (const auto& c : cases)
    {
        Vantu::Material* material =
            MakeMetaMaterial(ColorRGBAf(1, 1, 1, 1), ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f), c.materialFlags);
        MeshRenderer& renderer = MakeQuadRenderer(material);
        const GIMetaObject object = Placed(renderer.GetInstanceID());
        std::vector<uint8_t> image(kImage * kImage * 4, 0xEE);
        // The call returns true even when the flags leave nothing to draw, so only the image tells
        // a skipped material from a drawn one.
        ASSERT_TRUE(GIRenderEmission(kImage, kImage, &object, 1, image.data(), 0, 0, c.requestFlags, false, nullptr));
        // A skipped material leaves zeros, alpha included, whereas a drawn one has alpha 255 from
        // the shader.
        const MetaTexel want = c.drawn ? MetaTexel{255, 128, 0, 255} : MetaTexel{0, 0, 0, 0};
        ExpectNear(At(image, 4, 4), want,
                   ("material flags " + std::to_string(c.materialFlags) + " request " + std::to_string(c.requestFlags))
                       .c_str());
    }
}

TEST_F(GIMetaPassGLES, TheControlGlobalsFollowTheRequestAndTheColourSpace)
{
    Vantu::Material* material = MakeMetaMaterial(ColorRGBAf(1, 1, 1, 1), ColorRGBAf(0, 0, 0, 1), 0);
    MeshRenderer& renderer = MakeQuadRenderer(material);
    const GIMetaObject object = Placed(renderer.GetInstanceID());
    std::vector<uint8_t> image(kImage * kImage * 4);
    const Shadrel::PropertySheet& globals = GetShaderGlobalState().globalProperties;
    // Both lookups dereference the result at once, so they may only be used after a render has set
    // the globals. They return copies read at the moment of the call, so values from the first
    // render are not mistaken for those of the second.
    auto vector = [&](const char* name) { return *globals.FindVector(FastPropertyName::Intern(name)); };
    auto scalar = [&](const char* name) { return *globals.FindFloat(FastPropertyName::Intern(name)); };

    m_ColorSpace.space = 1;
    ASSERT_TRUE(GIRenderAlbedo(kImage, kImage, &object, 1, image.data(), 0, 0, kGIMetaAlbedo, false, nullptr));
    EXPECT_EQ(scalar("vantu_LinearSpaceFlag"), 1.0f);
    EXPECT_EQ(scalar("vantu_OutputValueMax"), 0.97f);
    EXPECT_EQ(scalar("vantu_InverseOutputBoost"), 1.0f) << "no lightmap settings: boost 1";
    EXPECT_EQ(vector("vantu_AlbedoPassVertexControl").y, 1.0f);
    EXPECT_EQ(vector("vantu_AlbedoPassFragmentControl").x, 1.0f);
    EXPECT_EQ(vector("vantu_AlbedoPassFragmentControl").y, 0.0f);

    // The second request changes both the colour space and the kind of pass, so the linear flag
    // must drop from 1 to 0 and the fragment control must turn from (1, 0) to (0, 1). Globals left
    // over from the albedo render would fail here.
    m_ColorSpace.space = 0;
    ASSERT_TRUE(
        GIRenderEmission(kImage, kImage, &object, 1, image.data(), 0, 0, kGIMetaBakedEmissive | 8, false, nullptr));
    EXPECT_EQ(scalar("vantu_LinearSpaceFlag"), 0.0f);
    EXPECT_EQ(vector("vantu_AlbedoPassVertexControl").x, 1.0f);
    EXPECT_EQ(vector("vantu_AlbedoPassFragmentControl").x, 0.0f);
    EXPECT_EQ(vector("vantu_AlbedoPassFragmentControl").y, 1.0f);
}

TEST_F(GIMetaPassGLES, WithoutADeviceAlbedoFailsWithItsMessage)
{
    const GIMetaObject object = Placed(0);
    std::vector<uint8_t> image(4, 0xAB);
    // The device is taken away only around the call and put back before the first assertion, so a
    // failed check cannot leave the fixture's teardown without one.
    SetGfxDevice(nullptr);
    bool rendered = true;
    std::vector<std::string> errors;
    {
        BaseClassesLogCapture log;
        rendered = GIRenderAlbedo(1, 1, &object, 1, image.data(), 0, 0, kGIMetaAlbedo, false, nullptr);
        // The messages are copied out because the capture ends with this block.
        errors = log.Errors();
    }
    SetGfxDevice(m_Device);
    EXPECT_FALSE(rendered);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Error: Global Illumination requires a graphics device to render albedo.");
    // A failed render must leave the caller's buffer as it was: all four bytes keep their fill.
    EXPECT_EQ(image, std::vector<uint8_t>(4, 0xAB));
}

namespace
{
// A terrain module that answers the GI queries with a material and a mesh,
// and notes the material's "_MainTex" placement when its mesh is asked for
// (that is, while the terrain is being drawn).
class GITerrainQueries final : public ITerrainManager
{
public:
    void* GetPhysicsHeightField(Heightmap&) override { return nullptr; }
    Vector3f GetHeightmapSize(const Heightmap&) override { return Vector3f(0, 0, 0); }
    bool GetInterpolatedHeight(const Object*, const Vector3f&, const Vector3f&, float&) override { return false; }
    void AddTerrain(Terrain&) override {}
    void RemoveTerrain(Terrain&) override {}
    Terrain* GetActiveTerrain() override { return nullptr; }
    // The object asked about is ignored, so any terrain gets the same material and, below, the
    // same mesh.
    Vantu::Material* GetBasemapMaterial(Object&) override { return material; }
    const int32_t& GetMainTexPropertyID() override { return mainTex; }
    Mesh* GetUnitQuadMesh(Object&) override
    {
        // The placement is recorded before the mesh is returned, even when the mesh is null. The
        // material has no null check here, so a test must set it before rendering.
        const Shadrel::VantuTexEnv& tex = material->GetSavedProperties().texEnvs[mainTex];
        scaleOffsetWhileDrawn = {tex.scale[0], tex.scale[1], tex.offset[0], tex.offset[1]};
        return mesh;
    }

    Vantu::Material* material = nullptr;
    Mesh* mesh = nullptr;
    int32_t mainTex = FastPropertyName::Intern("_MainTex");
    // Stays empty until a mesh is asked for, so comparing it with four values also proves that the
    // query took place.
    std::vector<float> scaleOffsetWhileDrawn;
};
}  // namespace

TEST_F(GIMetaPassGLES, ATerrainIsDrawnWithItsMaterialPlacedForTheChunkAndPutBack)
{
    Vantu::Material* material = MakeMetaMaterial(ColorRGBAf(1.0f, 1.0f, 0.0f, 1.0f), ColorRGBAf(0, 0, 0, 1), 0);
    GITerrainQueries terrains;
    terrains.material = material;
    // Gives the texture entry a known start, scale (1, 1) and offset (0, 0), which the checks
    // after the render expect to find again.
    material->GetSavedProperties().texEnvs[terrains.mainTex] = Shadrel::VantuTexEnv();
    // This renderer only supplies the quad; its id is not in the request, so anything drawn comes
    // from the terrain.
    terrains.mesh = MakeQuadRenderer(material).GetCachedMesh();
    // Declared after the stub, so the registration ends before the stub is destroyed.
    ScopedModuleInterface<ITerrainManager> scope(&terrains);
    // A terrain object as the class registry makes one.
    Object* terrain = Object::Produce(218, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(terrain, nullptr);
    ASSERT_EQ(FindTerrainIfLoaded(terrain->GetInstanceID()), terrain);
    EXPECT_EQ(FindMeshRendererIfLoaded(terrain->GetInstanceID()), nullptr);

    GIMetaObject object = Placed(terrain->GetInstanceID());
    // Four different values, so a swapped scale and offset, or swapped components, would show up
    // in the recorded placement.
    object.textureScale[0] = 4.0f;
    object.textureScale[1] = 2.0f;
    object.textureOffset[0] = 0.5f;
    object.textureOffset[1] = 0.25f;
    std::vector<uint8_t> image(kImage * kImage * 4, 0);
    ASSERT_TRUE(GIRenderAlbedo(kImage, kImage, &object, 1, image.data(), 0, 0, kGIMetaAlbedo, false, nullptr));
    ExpectNear(At(image, 4, 4), {255, 255, 0, 255}, "the terrain's chunk");
    EXPECT_EQ(terrains.scaleOffsetWhileDrawn, (std::vector<float>{4.0f, 2.0f, 0.5f, 0.25f}));
    const Shadrel::VantuTexEnv& after = material->GetSavedProperties().texEnvs[terrains.mainTex];
    EXPECT_EQ(std::vector<float>({after.scale[0], after.scale[1], after.offset[0], after.offset[1]}),
              (std::vector<float>{1.0f, 1.0f, 0.0f, 0.0f}));

    // Without a mesh to draw it with, the material is put back all the same.
    terrains.mesh = nullptr;
    // The render still succeeds with no mesh to draw. A scale left at 4 would mean the placement
    // had been applied and not undone on this path.
    ASSERT_TRUE(GIRenderAlbedo(kImage, kImage, &object, 1, image.data(), 0, 0, kGIMetaAlbedo, false, nullptr));
    EXPECT_EQ(material->GetSavedProperties().texEnvs[terrains.mainTex].scale[0], 1.0f);
    // The test produced this object itself, so it also destroys it.
    DestroySingleObject(terrain);
}
