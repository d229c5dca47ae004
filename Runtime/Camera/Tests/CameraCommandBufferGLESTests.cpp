/*
 * Runs recorded command buffers on a GLES device and checks the result by reading pixels back. The
 * fixture supplies a current camera, one buffer, a quad that fills the target and pool textures of
 * a known colour; a test records commands, calls Run and then looks at the middle pixel, the
 * active target and the console text. The tests cover naming and restoring targets, temporaries
 * and their return to the pool, blits, mesh and renderer draws, and the camera events of the
 * forward path. MakeTexture leaves its texture active, so a test that makes several has to select
 * the one it wants as the previous target before it runs the buffer.
 */
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderTexturePool.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/Camera/Tests/CameraTestShaders.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShadersStoredObjectSupport.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/HeadlessGlesContext.h"

namespace
{
const int kSize = VantuTesting::kHeadlessGlesSize;
const int kTextureSize = 8;

// Pass 0 writes "_Color"; pass 1 adds the global "_Tint".
std::string ColorShader()
{
    // Both passes ignore depth and culling, so neither the quad's winding nor the depth left by a
    // clear can hide a draw. The second pass blends One One: with "_Color" at (0.5, 0, 0, 1) and
    // "_Tint" at (0, 0.25, 0, 0) the target ends at (0.5, 0.25, 0, 1).
    return TestShader("Tests/CommandColor",
                      TestGLES3Pass("ZTest Always ZWrite Off Cull Off", TestMvpVertex(), TestColorFragment()) +
                          TestGLES3Pass("Blend One One ZTest Always ZWrite Off Cull Off", TestMvpVertex(),
                                        "uniform highp vec4 _Tint;\nvoid main() { _glesFragData = _Tint; }"),
                      TestColorProperty());
}

// Reads the middle of "_MainTex" and halves it.
std::string HalveShader()
{
    // The sample position is a constant, so the result does not depend on texture coordinates. A
    // red source gives 1.0 * 0.5 in the red channel, stored as about 128.
    return TestShader("Tests/CommandHalve",
                      TestGLES3Pass("ZTest Always ZWrite Off Cull Off", TestMvpVertex(),
                                    "uniform lowp sampler2D _MainTex;\n"
                                    "void main() { _glesFragData = texture(_MainTex, vec2(0.5)) * 0.5; }"));
}

// With identity matrices these corners are already clip space positions, so the quad covers the
// whole viewport and the middle pixel is sure to be hit.
const Vector3f kCorners[4] = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}};
const uint16_t kQuad[4] = {0, 1, 2, 3};

typedef std::array<int, 4> Pixel;

class CameraCommandBufferGLES : public CameraGLESTest
{
protected:
    // The size is set in the constructor because gtest calls SetUp after construction, so the
    // values are in place when the base class's SetUp starts.
    CameraCommandBufferGLES()
    {
        m_Width = kSize;
        m_Height = kSize;
    }
    void SetUp() override
    {
        CameraGLESTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns here like a normal call, so it has
        // to be asked for before the device is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_Camera = MakeCamera();
        GetRenderManager().SetCurrentCamera(m_Camera);
        m_Buffer = RenderingCommandBuffer::Create("Tested");
        // The pool's count before the test takes anything. A test that compares with it has to
        // allow for textures it still holds, including those from MakeTexture.
        m_Taken = GetRenderTexturePool()->GetTakenCount();

        m_Mesh = std::make_unique<ScopedMesh>();
        (*m_Mesh)->SetVertices(kCorners, 4);
        (*m_Mesh)->SetSubMeshCount(1, false);
        ASSERT_TRUE((*m_Mesh)->SetTrianglesUInt16(kQuad, 4, 0, kPrimitiveQuads));
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        m_Device->SetViewMatrix(identity);
        m_Device->SetProjectionMatrix(identity);
    }
    // The buffer, the mesh and the textures are given up while the device still exists; the base
    // class's TearDown comes last for that reason.
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            // SetUp may have stopped before the buffer was created, so the device alone does not
            // prove that there is one.
            if (m_Buffer != nullptr)
                m_Buffer->Release();
            m_Mesh.reset();
            for (RenderTexture* texture : m_Textures)
                GetRenderTexturePool()->ReleaseTemporaryTexture(texture);
            // A texture just handed back to the pool may still be the active target, so the back
            // buffer is selected before the base class tears down.
            RenderTexture::SetActive(nullptr);
        }
        CameraGLESTest::TearDown();
    }
    // A created pool texture cleared to the colour, held by the test.
    RenderTexture* MakeTexture(const ColorRGBAf& color)
    {
        RenderTexture* texture = GetRenderTexturePool()->GetTemporaryTexture(kTextureSize, kTextureSize, kDepthFormat24,
                                                                             kRTFormatARGB32, 0, 1, 1);
        // The test owns the texture until TearDown hands it back, so it counts as taken in the
        // pool for the rest of the test.
        m_Textures.push_back(texture);
        // The clear below acts on the active target. The texture stays active when the method
        // returns.
        RenderTexture::SetActive(texture);
        const float rgba[4] = {color.r, color.g, color.b, color.a};
        m_Device->Clear(7, rgba, 1.0f, 0);
        return texture;
    }
    Vantu::Material* MakeMaterial(const std::string& text)
    {
        return MakeShaderMaterial(text.c_str(), ColorRGBAf(1, 1, 1, 1));
    }
    // The middle pixel of the texture (null: the back buffer); the active
    // target is the same afterwards.
    Pixel Read(RenderTexture* texture)
    {
        // Reading needs the texture to be the active target, so the current one is kept and
        // selected again; a test can therefore call this between its own checks on the active
        // target.
        RenderTexture* active = RenderTexture::GetActive();
        RenderTexture::SetActive(texture);
        const int size = texture != nullptr ? kTextureSize : kSize;
        uint8_t rgba[4] = {};
        // The image has no pixels of its own: it wraps the four bytes above as one row of one
        // pixel, and the readback writes straight into them.
        ImageRef image(1, 1, 4, kTexFormatRGBA32, rgba);
        EXPECT_TRUE(m_Device->ReadbackImage(size / 2, size / 2, 1, 1, image));
        RenderTexture::SetActive(active);
        return Pixel{rgba[0], rgba[1], rgba[2], rgba[3]};
    }
    // Commands stay in the buffer after a run, so a test that runs it a second time calls
    // ClearCommands first.
    void Run() { ExecuteCommandBuffer(*m_Buffer, GetShaderGlobalState()); }

    Camera* m_Camera = nullptr;
    RenderingCommandBuffer* m_Buffer = nullptr;
    size_t m_Taken = 0;
    std::vector<RenderTexture*> m_Textures;
    // Held by pointer so that the mesh can be made after the base class's SetUp and destroyed
    // before its TearDown, rather than with the fixture.
    std::unique_ptr<ScopedMesh> m_Mesh;
};

const ColorRGBAf kRed(1, 0, 0, 1);
const ColorRGBAf kGreen(0, 1, 0, 1);
const ColorRGBAf kBlue(0, 0, 1, 1);
const Pixel kRedPixel{255, 0, 0, 255};
const Pixel kGreenPixel{0, 255, 0, 255};
const Pixel kBluePixel{0, 0, 255, 255};
}  // namespace

// A target named each way takes the clear, and the target active before the
// buffer is active again afterwards, its pixels untouched.
TEST_F(CameraCommandBufferGLES, TargetsByTextureNameAndTypeTakeTheClearAndTheOldTargetComesBack)
{
    const int32_t name = FastPropertyName::Intern("_CommandTarget");
    enum Kind
    {
        kByTexture,
        kByTemporaryName,
        kByCameraTargetOnScreen,
        kByActiveTexture
    };
    for (Kind kind : {kByTexture, kByTemporaryName, kByCameraTargetOnScreen, kByActiveTexture})
    {
        SCOPED_TRACE(int(kind));
        // The same buffer serves each kind, so the commands of the last round have to go before
        // new ones are recorded.
        m_Buffer->ClearCommands();
        RenderTexture* previous = MakeTexture(kBlue);
        RenderTexture* named = MakeTexture(kBlue);
        // The texture made last is the active one, which would be the wrong one here.
        RenderTexture::SetActive(previous);
        RenderTargetIdentifier target;
        if (kind == kByTexture)
            target = RenderTargetIdentifier::FromTexture(named);
        else if (kind == kByTemporaryName)
        {
            // This records a request; the texture is taken from the pool when the buffer runs.
            // That is why the texture to check is looked up in GetTemporaries after Run.
            m_Buffer->GetTemporaryRT(name, kTextureSize, kTextureSize, kRTFormatARGB32, kDepthFormat24, 0, 1, 1);
            target = RenderTargetIdentifier::FromTemporary(name);
        }
        else if (kind == kByCameraTargetOnScreen)
            target = RenderTargetIdentifier::FromBuiltin(kBuiltinRenderTextureCameraTarget);
        else
            target = RenderTargetIdentifier::FromBuiltin(kBuiltinRenderTextureCurrentActive);
        m_Buffer->SetRenderTarget(target);
        m_Buffer->ClearRenderTarget(1, kRed, 1.0f, 0);

        ConsoleCapture console;
        Run();
        // An identifier that could not be resolved would leave a warning here.
        EXPECT_EQ(console.Text(), "");
        EXPECT_EQ(RenderTexture::GetActive(), previous);
        // For the camera target the result is null, which Read takes as the back buffer. For the
        // current active texture the clear lands on the previous target itself, so that target
        // turns red and the check for blue is left out.
        RenderTexture* cleared = kind == kByTexture                ? named
                                 : kind == kByTemporaryName        ? m_Buffer->GetTemporaries()[0].texture
                                 : kind == kByCameraTargetOnScreen ? nullptr
                                                                   : previous;
        EXPECT_EQ(Read(cleared), kRedPixel);
        if (cleared != previous)
        {
            EXPECT_EQ(Read(previous), kBluePixel);
        }
        // Drops the temporary, so the next round starts with an empty list and index 0 can only
        // mean a texture of that round.
        ReleaseCommandBufferTemporaries(*m_Buffer);
    }
}

// A target that cannot be found costs a warning and skips that one command, not the buffer. The
// clear after it still runs and hits whatever is active, here the previous texture, which turns
// from blue to red.
TEST_F(CameraCommandBufferGLES, UnresolvedTargetLeavesTheTargetAsItWas)
{
    RenderTexture* previous = MakeTexture(kBlue);
    m_Buffer->SetRenderTarget(RenderTargetIdentifier::FromBuiltin(3));
    m_Buffer->ClearRenderTarget(1, kRed, 1.0f, 0);
    ConsoleCapture console;
    Run();
    EXPECT_NE(console.Text().find("built-in render texture type 3 not found while executing Tested (SetRenderTarget)"),
              std::string::npos);
    EXPECT_EQ(RenderTexture::GetActive(), previous);
    EXPECT_EQ(Read(previous), kRedPixel) << "the clear went to the target that stayed active";
}

// An id the executor does not know ends the run, yet the cleanup at the end still happens. The
// stream holds a target change, a red clear, the bad id and a green clear; the other texture must
// end red, which shows that the run stopped between the two clears.
TEST_F(CameraCommandBufferGLES, UnknownCommandStillPutsTheTargetAndMatricesBack)
{
    RenderTexture* previous = MakeTexture(kBlue);
    RenderTexture* other = MakeTexture(kBlue);
    RenderTexture::SetActive(previous);
    Matrix4x4f view;
    view.SetIdentity();
    // Row 0, column 3 is the x translation. The matrix is stored column by column, so it is
    // element 3 * 4 + 0 = 12 in the check at the end.
    view.Get(0, 3) = 2.0f;
    m_Device->SetViewMatrix(view.GetPtr());
    m_Buffer->SetRenderTarget(RenderTargetIdentifier::FromTexture(other));
    m_Buffer->ClearRenderTarget(1, kRed, 1.0f, 0);
    // Commands are a plain run of bytes, so a bad one is made by copying the stream out, adding
    // four bytes for the id and setting it back. Commands recorded later are appended behind it.
    std::vector<uint8_t> bytes(m_Buffer->GetStream(), m_Buffer->GetStream() + m_Buffer->GetStreamSize());
    const int32_t unknown = 40;
    bytes.resize(bytes.size() + 4);
    std::memcpy(bytes.data() + bytes.size() - 4, &unknown, 4);
    m_Buffer->SetStream(bytes.data(), bytes.size());
    m_Buffer->ClearRenderTarget(1, kGreen, 1.0f, 0);

    ConsoleCapture console;
    Run();
    // The message names the unknown id and the last command that ran, which is the clear, number
    // 5.
    EXPECT_NE(console.Text().find("Unknown RenderingCommandBuffer command: 40 (previous command: 5) in Tested"),
              std::string::npos);
    EXPECT_EQ(RenderTexture::GetActive(), previous);
    EXPECT_EQ(m_Device->GetViewMatrix()[12], 2.0f);
    EXPECT_EQ(Read(other), kRedPixel) << "nothing after the unknown command ran";
    EXPECT_EQ(Read(previous), kBluePixel);
}

// A stream may claim any size: a temporary of 65500 x 65500 is never made
// (the device's limits refuse it with the texture's error), allocates no
// pixels and goes back to the pool with the buffer's other temporaries.
TEST_F(CameraCommandBufferGLES, AHostileTemporarySizeIsNeverMade)
{
    const int32_t name = FastPropertyName::Intern("_Huge");
    m_Buffer->GetTemporaryRT(name, 65500, 65500, kRTFormatARGB32, kDepthFormat24, 0, 1, 1);
    m_Buffer->SetRenderTarget(RenderTargetIdentifier::FromTemporary(name));
    m_Buffer->ClearRenderTarget(1, kRed, 1.0f, 0);
    ConsoleCapture console;
    Run();
    EXPECT_NE(console.Text().find("RenderTexture.Create failed: requested size is too large."), std::string::npos)
        << console.Text();
    // The entry may exist with its texture object, but that object must never have been created on
    // the device.
    for (const RenderingCommandBuffer::Temporary& temporary : m_Buffer->GetTemporaries())
        EXPECT_FALSE(temporary.texture->IsCreated());
    ReleaseCommandBufferTemporaries(*m_Buffer);
    EXPECT_EQ(GetRenderTexturePool()->GetTakenCount(), m_Taken);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

// A temporary is found by name from the front of the list. Taking a name twice keeps two textures,
// the first hides the second, and releasing the name removes the first, after which the same name
// means the second.
TEST_F(CameraCommandBufferGLES, DuplicateTemporariesFindTheFirstUntilItIsReleased)
{
    const int32_t name = FastPropertyName::Intern("_Twice");
    m_Buffer->GetTemporaryRT(name, kTextureSize, kTextureSize, kRTFormatARGB32, kDepthFormat24, 0, 1, 1);
    m_Buffer->GetTemporaryRT(name, kTextureSize, kTextureSize, kRTFormatARGB32, kDepthFormat24, 0, 1, 1);
    m_Buffer->SetRenderTarget(RenderTargetIdentifier::FromTemporary(name));
    m_Buffer->ClearRenderTarget(1, kRed, 1.0f, 0);
    Run();
    ASSERT_EQ(m_Buffer->GetTemporaries().size(), 2u);
    RenderTexture* first = m_Buffer->GetTemporaries()[0].texture;
    RenderTexture* second = m_Buffer->GetTemporaries()[1].texture;
    EXPECT_NE(first, second);
    EXPECT_EQ(Read(first), kRedPixel);
    EXPECT_EQ(GetRenderTexturePool()->GetTakenCount(), m_Taken + 2);

    // This drops the recorded commands but not the temporaries of the first run; the release
    // recorded next depends on them still being there.
    m_Buffer->ClearCommands();
    m_Buffer->ReleaseTemporaryRT(name);
    m_Buffer->SetRenderTarget(RenderTargetIdentifier::FromTemporary(name));
    m_Buffer->ClearRenderTarget(1, kGreen, 1.0f, 0);
    Run();
    ASSERT_EQ(m_Buffer->GetTemporaries().size(), 1u);
    EXPECT_EQ(m_Buffer->GetTemporaries()[0].texture, second);
    // The first texture is back in the pool with its pixels intact, so its red, read below, proves
    // that the green clear went to the second.
    EXPECT_FALSE(GetRenderTexturePool()->IsTaken(first));
    EXPECT_EQ(Read(second), kGreenPixel);
    EXPECT_EQ(Read(first), kRedPixel);
}

// Two colour targets are bound at once and one clear command must reach both. Afterwards the
// device must be back to one target, not merely have the old texture in slot 0 with the second
// still attached.
TEST_F(CameraCommandBufferGLES, MultipleTargetsTakeOneClearAndTheOldTargetComesBack)
{
    RenderTexture* previous = MakeTexture(kBlue);
    RenderTexture* color0 = MakeTexture(kBlue);
    RenderTexture* color1 = MakeTexture(kBlue);
    RenderTexture::SetActive(previous);
    const RenderTargetIdentifier colors[2] = {RenderTargetIdentifier::FromTexture(color0),
                                              RenderTargetIdentifier::FromTexture(color1)};
    m_Buffer->SetRenderTargetMulti(2, colors, RenderTargetIdentifier::FromTexture(color0));
    m_Buffer->ClearRenderTarget(3, kGreen, 1.0f, 0);
    Run();
    EXPECT_EQ(RenderTexture::GetActive(), previous);
    EXPECT_EQ(m_Device->GetActiveRenderTargetCount(), 1);
    // Compares the surface the device has bound, since the active texture alone would not show a
    // stale binding.
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), previous->GetColorSurface());
    EXPECT_EQ(Read(color0), kGreenPixel);
    EXPECT_EQ(Read(color1), kGreenPixel);
    EXPECT_EQ(Read(previous), kBluePixel);
}

// The blit runs the material's pass with the source as "_MainTex", and the global texture command
// then resolves its identifier to the destination and stores it under the given name.
TEST_F(CameraCommandBufferGLES, BlitWithMaterialReadsTheSourceAndGlobalTextureBindsIt)
{
    RenderTexture* source = MakeTexture(kRed);
    RenderTexture* destination = MakeTexture(kBlue);
    Vantu::Material* halve = MakeMaterial(HalveShader());
    const int32_t bound = FastPropertyName::Intern("_CommandBound");
    m_Buffer->Blit(RenderTargetIdentifier::FromTexture(source), RenderTargetIdentifier::FromTexture(destination), halve,
                   0);
    m_Buffer->SetGlobalTexture(bound, RenderTargetIdentifier::FromTexture(destination));
    Run();
    const Pixel pixel = Read(destination);
    // Half of 255 is 127.5, so either neighbour is accepted. The blue channel must be exactly 0,
    // which shows that the blit replaced the blue the destination started with.
    EXPECT_NEAR(pixel[0], 128, 1);
    EXPECT_EQ(pixel[2], 0);
    const Shadrel::TexEnvEntry* entry = GetShaderGlobalState().globalProperties.FindTexEnv(bound);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->slot, nullptr);
    // The sheet entry refers to the texture by its id, so that is what is compared.
    EXPECT_EQ(entry->slot->textureID, destination->GetTextureID());
}

// DrawMesh with the pass -1 draws both passes; a property record overrides
// the material's colour for that draw; a pass it does not have draws nothing.
TEST_F(CameraCommandBufferGLES, DrawMeshDrawsItsPassesWithItsPropertyRecords)
{
    // Without these queries the mesh cannot be drawn, and the pixel checks would fail for a reason
    // that has nothing to do with the buffer.
    if (GetModuleInterface<IMeshDrawQueries>() == nullptr)
        GTEST_SKIP() << "no mesh draw queries registered";
    Vantu::Material* material = MakeMaterial(ColorShader());
    material->SetColor(FastPropertyName::Intern("_Color"), ColorRGBAf(1, 1, 1, 1));
    MaterialPropertyBlock block(kMemTempAlloc);
    const float override[4] = {0.5f, 0, 0, 1};
    block.AddVector(FastPropertyName::Intern("_Color"), override);
    const float tint[4] = {0, 0.25f, 0, 0};
    Matrix4x4f identity;
    identity.SetIdentity();
    struct Case
    {
        int pass;
        bool withBlock;
        Pixel expected;
        const char* error;
    };
    // With the block, pass 0 writes 0.5 red (128) and pass 1 adds 0.25 green (64). Without it the
    // material's white is used and adding the tint is clamped at 255. The shader has passes 0 and
    // 1, so pass 2 is refused and the target keeps its blue.
    const Case cases[] = {
        {-1, true, {128, 64, 0, 255}, nullptr},
        {0, true, {128, 0, 0, 255}, nullptr},
        {-1, false, {255, 255, 255, 255}, nullptr},
        {2, true, {0, 0, 255, 255}, "RenderingCommandBuffer: invalid pass index 2 in DrawMesh"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pass);
        // A new blue target for each case, so that a draw that does nothing cannot pass on the
        // pixels of an earlier case.
        RenderTexture* target = MakeTexture(kBlue);
        m_Buffer->ClearCommands();
        m_Buffer->SetGlobalVector(FastPropertyName::Intern("_Tint"), tint);
        m_Buffer->SetRenderTarget(RenderTargetIdentifier::FromTexture(target));
        m_Buffer->DrawMesh(identity, m_Mesh->mesh, material, 0, c.pass, c.withBlock ? &block : nullptr);
        ConsoleCapture console;
        Run();
        if (c.error != nullptr)
        {
            EXPECT_NE(console.Text().find(c.error), std::string::npos) << console.Text();
        }
        const Pixel pixel = Read(target);
        // The tolerance of 1 covers the rounding of 0.5 and 0.25 to eight bits.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(pixel[i], c.expected[i], 1) << i;
    }
}

// A renderer component is drawn with a material that has a shader and a
// pass it has; its transform data is refreshed first when it is dirty.
TEST_F(CameraCommandBufferGLES, DrawRendererChecksItsMaterialAndPass)
{
    Vantu::GameObject* object = CreateGameObject("Drawn", "Transform", "MeshRenderer", nullptr);
    m_Objects.push_back(object);
    Vantu::Component* component = object->GetComponentDerivedFrom(CLASS_Renderer);
    BaseRenderer* renderer = dynamic_cast<BaseRenderer*>(component);
    ASSERT_NE(renderer, nullptr);
    static_cast<Transform*>(object->GetComponentExactClassID(ClassID(Transform)))->SetPosition(Vector3f(3, 0, 0));
    // Marks the cached data as out of date, so the checks at the end can tell whether running the
    // buffer refreshed it.
    renderer->SetTransformInfoDirty();
    Vantu::Material* material = MakeMaterial(ColorShader());
    Vantu::Material* withoutShader = m_Made->Make<Vantu::Material>();
    struct Case
    {
        Vantu::Material* material;
        int pass;
        const char* error;
    };
    // Pass -1 asks for all passes and is valid; -2 and 7 are not. A material without a shader has
    // no passes to check against, so even pass 7 brings no message about the pass.
    const Case cases[] = {
        {material, 7, "RenderingCommandBuffer: invalid pass index 7 in DrawRenderer"},
        {material, -2, "RenderingCommandBuffer: invalid pass index -2 in DrawRenderer"},
        {material, -1, nullptr},
        {withoutShader, 7, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pass);
        m_Buffer->ClearCommands();
        // The stream stores the renderer's instance id, not a pointer to it.
        m_Buffer->DrawRenderer(component->GetInstanceID(), c.material, 0, c.pass);
        ConsoleCapture console;
        Run();
        if (c.error != nullptr)
        {
            EXPECT_NE(console.Text().find(c.error), std::string::npos) << console.Text();
        }
        else
        {
            // Other console text is allowed here; what must be absent is the complaint about the
            // pass.
            EXPECT_EQ(console.Text().find("invalid pass index"), std::string::npos) << console.Text();
        }
    }
    EXPECT_FALSE(renderer->IsTransformInfoDirty());
    // The x position 3 must have reached row 0, column 3 of the cached world matrix.
    EXPECT_EQ(renderer->GetTransformInfo().worldMatrix.Get(0, 3), 3.0f);
}

// The forward path runs the buffers of its events, and every temporary a
// buffer took is back in the pool when the camera render ends.
TEST_F(CameraCommandBufferGLES, ForwardRenderRunsItsEventsAndReturnsTheTemporaries)
{
    const int events[] = {
        kCameraEventBeforeForwardOpaque,     kCameraEventAfterForwardOpaque, kCameraEventBeforeImageEffectsOpaque,
        kCameraEventAfterImageEffectsOpaque, kCameraEventBeforeForwardAlpha, kCameraEventAfterForwardAlpha,
        kCameraEventBeforeImageEffects,      kCameraEventAfterImageEffects,  kCameraEventAfterEverything};
    std::vector<RenderingCommandBuffer*> buffers;
    // The buffers share this name, but each keeps its own list of temporaries, so they do not find
    // each other's textures.
    const int32_t held = FastPropertyName::Intern("_EventTemporary");
    for (int event : events)
    {
        RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create("Event");
        buffer->GetTemporaryRT(held, kTextureSize, kTextureSize, kRTFormatARGB32, kDepthFormatNone, 0, 1, 1);
        // Each buffer leaves a trace under a name of its own, such as "_Event" followed by the
        // event's number, so a missing event can be told from the rest.
        buffer->SetGlobalFloat(FastPropertyName::Intern(Format("_Event%d", event).c_str()), 1.0f);
        ASSERT_TRUE(m_Camera->AddCommandBuffer(event, buffer));
        buffers.push_back(buffer);
    }
    CullResults results;
    m_Camera->Cull(results);
    m_Camera->Render(results, Camera::kRenderFlagSetupTarget);
    for (int event : events)
    {
        const float* value = GetShaderGlobalState().globalProperties.FindFloat(
            FastPropertyName::Intern(Format("_Event%d", event).c_str()));
        // A null pointer means that the name was never set, so the buffer of that event did not
        // run.
        EXPECT_TRUE(value != nullptr && *value == 1.0f) << "event " << event;
    }
    EXPECT_EQ(GetRenderTexturePool()->GetTakenCount(), m_Taken);
    for (RenderingCommandBuffer* buffer : buffers)
    {
        EXPECT_TRUE(buffer->GetTemporaries().empty());
        // One reference is the test's from Create, the other the camera's. The Release below drops
        // the first and RemoveAllCommandBuffers the second.
        EXPECT_EQ(buffer->GetReferenceCount(), 2);
        buffer->Release();
    }
    m_Camera->RemoveAllCommandBuffers();
    EXPECT_EQ(m_Camera->GetCommandBufferCount(kCameraEventAfterEverything), 0);
}
