/*
 * Calls script methods that use the rendering API and checks what they did to the engine's own
 * objects, the log and the pixels. A test packs native objects and numbers into script arguments,
 * invokes a method of the script class RenderingQueries, and compares the returned text, value or
 * native pointer. The drawing tests render into a 16 x 16 target on a headless OpenGL ES device
 * and read single pixels back. Window rectangle, manager slots and device capabilities are shared
 * by the process, so whoever changes them puts them back.
 */
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderTexturePool.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/DrawGUITexture.h"
#include "Runtime/IMGUI/GUILayer.h"
#include "Runtime/IMGUI/GUITexture.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/Shaders/Tests/ShadersStoredObjectSupport.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Testing/HeadlessGlesContext.h"

namespace
{
// The combine takes the constant alone, so a covered pixel is exactly _Color whatever texture is
// bound, and neither winding nor depth can hide the draw. The red default tells an untouched
// material from one that a test made green.
const char kTintShader[] = R"(Shader "Tests/RenderingTint" {
Properties {
    _Color ("Color", Color) = (1, 0, 0, 1)
    _Glow ("Glow", Float) = 0.5
    _MainTex ("Base", 2D) = "white" {}
}
SubShader { Pass { Cull Off ZTest Always ZWrite Off
    SetTexture [_MainTex] { constantColor [_Color] combine constant }
} }
}
)";

// What one script call gave: its result and the exception it threw, if any.
struct Answer
{
    // Stays null when the method returns null, as the skybox query does while no skybox is set.
    // Value results such as bool and int arrive boxed and have to be unboxed.
    ScriptingObject* object = nullptr;
    ScriptingException* exception = nullptr;
    // The cast is unchecked: use it just for methods that return a string.
    std::string Text() const { return ScriptingStringToUTF8(static_cast<ScriptingString*>(object)); }
    // Gets the engine object behind a returned wrapper. The cast is unchecked, so the caller has
    // to name the type that the script method really returns.
    template <class T>
    T* Native() const
    {
        return static_cast<T*>(GetCachedPtrFromScriptingWrapper(object));
    }
};

// Sets up the script world, a headless device and a texture pool around each test. The order
// counts: the GL context comes first, and on the way out the objects go before the pool and the
// device they may hold resources of.
class PlayerRenderingBindings : public ScriptWorldTest
{
protected:
    // Runs one static query and hands its exception back instead of failing, so each test decides
    // whether an exception is expected.
    Answer Call(const char* method, const ScriptingArguments& arguments)
    {
        ScriptingInvocation call(FixtureMethod("RenderingQueries", method));
        // Keeps a thrown exception out of the log; it reaches the test through the answer.
        call.logException = false;
        call.arguments = arguments;
        Answer answer;
        answer.object = call.Invoke(&answer.exception);
        return answer;
    }
    static ScriptingArguments Args() { return ScriptingArguments(); }
    // The list itself is dropped; comparing the count before and after a call shows whether a
    // refused texture was left behind.
    static size_t TextureCount()
    {
        std::vector<Object*> textures;
        return Object::FindAllDerivedObjects(ClassID(Texture2D), &textures, false);
    }
    // A null second object adds no argument at all. To pass a script null, add it by hand as the
    // blit and draw helpers do.
    static ScriptingArguments Objects(Object* first, Object* second = nullptr)
    {
        ScriptingArguments arguments;
        arguments.AddObject(ScriptingWrapperFor(first));
        if (second != nullptr)
            arguments.AddObject(ScriptingWrapperFor(second));
        return arguments;
    }
    // Makes a new shader on each call, owned by m_Made. The check is an EXPECT because a fatal
    // assertion can't be used in a function that returns a value.
    Shader* TintShader()
    {
        Shader* shader = m_Made->Make<Shader>();
        EXPECT_TRUE(shader->SetScriptTextAndApply(kTintShader));
        return shader;
    }
    // Script-made objects are destroyed with the test.
    template <class T>
    T* Keep(T* object)
    {
        // Keeps the id and not the pointer, because a test may destroy the object itself before
        // TearDown. Null passes through, so the caller's own assertion can report it.
        if (object != nullptr)
            m_ScriptMade.push_back(object->GetInstanceID());
        return object;
    }
    // Shaders compile their passes for a device: the headless one draws the
    // blits too.
    void SetUp() override
    {
        // Comes before all else: the device needs a current context. Skipping here leaves m_Device
        // null, which TearDown takes as the sign that there is nothing to undo.
        if (!VantuTesting::MakeHeadlessGlesContextCurrent(kTargetSide, kTargetSide))
            GTEST_SKIP() << "no surfaceless EGL context";
        ScriptWorldTest::SetUp();
        // Copied before the device is created, so that TearDown can put back whatever the device
        // or a test changes in it.
        m_Caps = GetGraphicsCaps();
        m_Device = CreateGfxDeviceGLES30();
        ASSERT_NE(nullptr, m_Device);
        SetGfxDevice(m_Device);
        GetShaderGlobalState().keywordWordCount = 2;
        // An existing pool is used and left alone; just a pool made here is destroyed at the end.
        m_OwnPool = GetRenderTexturePool() == nullptr;
        if (m_OwnPool)
            CreateRenderTexturePool();
        // Stays open through the whole test body; TearDown ends it.
        m_Device->BeginFrame();
    }
    void TearDown() override
    {
        // The test framework runs TearDown after a skipped SetUp as well.
        if (m_Device == nullptr)
            return;
        // These go first because the materials among them use shaders that m_Made owns. Ids of
        // objects that a test has already destroyed find nothing and are passed over.
        for (int id : m_ScriptMade)
            if (Object* object = Object::IDToPointer(id))
                DestroySingleObject(object);
        // Released by hand while the device is still set. Left to the destructor, the shaders and
        // textures would outlive the device.
        m_Made.reset();
        if (m_OwnPool)
        {
            GetRenderTexturePool()->DestroyAllBuffers();
            DestroyRenderTexturePool();
        }
        m_Device->EndFrame();
        // Unset before it is deleted, so the global never points at a freed device.
        SetGfxDevice(nullptr);
        VANTU_DELETE(m_Device, kMemGfxDevice);
        GetGraphicsCaps() = m_Caps;
        ScriptWorldTest::TearDown();
    }

    // Side of the headless surface and of the render targets. The pixel positions in the drawing
    // tests are worked out for 16.
    static constexpr int kTargetSide = 16;
    GraphicsCaps m_Caps;
    GfxDeviceGLES30* m_Device = nullptr;
    bool m_OwnPool = false;

    // Owns the shaders, textures and sprites that tests make directly. It is a pointer so that
    // TearDown can choose the moment they die.
    std::unique_ptr<MadeObjects> m_Made = std::make_unique<MadeObjects>();
    // Instance ids of the objects given to Keep.
    std::vector<int> m_ScriptMade;
};
}  // namespace

TEST_F(PlayerRenderingBindings, MaterialsComeFromShaderDefaultsAndFromCopies)
{
    Shader* shader = TintShader();
    Answer made = Call("MaterialFrom", Objects(shader));
    ASSERT_EQ(made.exception, nullptr);
    Vantu::Material* material = Keep(made.Native<Vantu::Material>());
    ASSERT_NE(material, nullptr);
    // Objects made by a script get negative instance ids.
    EXPECT_LT(material->GetInstanceID(), 0);
    EXPECT_EQ(material->GetShader(), shader);
    EXPECT_STREQ(material->GetName(), "Tests/RenderingTint");
    // The shader's defaults are 0.5 for _Glow and 0 for the green of _Color, so the 3 and the 0.25
    // below can only have been set by the script.
    const int glow = FastPropertyName::Intern("_Glow");
    const int color = FastPropertyName::Intern("_Color");
    // SetInt keeps the integer as a float.
    EXPECT_FLOAT_EQ(material->GetFloat(glow), 3.0f);
    EXPECT_FLOAT_EQ(material->GetColor(color).g, 0.25f);

    Answer copied = Call("CopyOf", Objects(material));
    ASSERT_EQ(copied.exception, nullptr);
    Vantu::Material* copy = Keep(copied.Native<Vantu::Material>());
    ASSERT_NE(copy, nullptr);
    // The copy must be a new object that shares the shader but starts with the source's values,
    // not with the shader's defaults.
    EXPECT_NE(copy, material);
    EXPECT_EQ(copy->GetShader(), shader);
    EXPECT_STREQ(copy->GetName(), material->GetName());
    EXPECT_FLOAT_EQ(copy->GetFloat(glow), 3.0f);
    EXPECT_FLOAT_EQ(copy->GetColor(color).b, 1.0f);

    // The copy is its own: changing it leaves the source alone.
    ScriptingArguments change = Objects(copy);
    // The script puts this one number into both _Glow and the red of _Color.
    change.AddFloat(0.75f);
    ASSERT_EQ(Call("SetVectorAndFloat", change).exception, nullptr);
    EXPECT_FLOAT_EQ(copy->GetFloat(glow), 0.75f);
    EXPECT_FLOAT_EQ(copy->GetColor(color).r, 0.75f);
    // If the two materials shared their property storage, this would now read 0.75.
    EXPECT_FLOAT_EQ(material->GetFloat(glow), 3.0f);

    ScriptingArguments supported = Objects(shader);
    Answer isSupported = Call("Supported", supported);
    EXPECT_TRUE(*static_cast<bool*>(ScriptingObjectUnbox(isSupported.object)));
}

TEST_F(PlayerRenderingBindings, PropertiesTexturesAndNullArguments)
{
    Shader* shader = TintShader();
    Vantu::Material* material = Keep(Vantu::Material::CreateMaterial(shader, 0));
    Texture2D* texture = m_Made->Make<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatARGB32, 0, 1, 0));
    Answer answer = Call("MaterialQueries", Objects(material, texture));
    ASSERT_EQ(answer.exception, nullptr);
    // The script joins its findings with bars. The last two are exceptions that it caught itself,
    // which is why the call as a whole must come back without one.
    EXPECT_EQ(answer.Text(),
              "True False False False|-1|True|True|True True|True|NullReferenceException|"
              "NullReferenceException");

    // The script's ids are the engine's own.
    ScriptingArguments name;
    name.AddString("_RenderingBindingsName");
    Answer id = Call("PropertyId", name);
    // The boxed result is compared with interning the same name here: equal ids mean that script
    // and engine share one name table.
    EXPECT_EQ(*static_cast<int32_t*>(ScriptingObjectUnbox(id.object)),
              FastPropertyName::Intern("_RenderingBindingsName"));
}

TEST_F(PlayerRenderingBindings, NewTexturesAreCheckedBeforeAnythingIsMade)
{
    struct Case
    {
        int width, height;
        const char* answer;
    };
    const char* kRefused = "VantuException: Failed to create texture because of invalid parameters.";
    // The limit is tested from both sides: 16384 is accepted and 16385 refused, for width and for
    // height. Zero is accepted, a negative side is not. The smallest int is written as a
    // subtraction because 2147483648 does not fit an int literal. With both sides at 2147483647
    // their product would overflow, so each side has to be checked by itself.
    const Case cases[] = {
        {4, 2, "4x2"},
        {0, 0, "0x0"},
        {16384, 1, "16384x1"},
        {-1, 4, kRefused},
        {4, -1, kRefused},
        {16385, 1, kRefused},
        {1, 16385, kRefused},
        {-2147483647 - 1, 1, kRefused},
        {2147483647, 2147483647, kRefused},
    };
    for (const Case& c : cases)
    {
        // Taken anew for each row, since the accepted rows before it add textures.
        const size_t before = TextureCount();
        // A recorder for each row, so an error logged for one size can't satisfy the check of
        // another.
        LogEntryRecorder log;
        ScriptingArguments size;
        size.AddInt(c.width);
        size.AddInt(c.height);
        EXPECT_EQ(Call("MakeTexture", size).Text(), c.answer) << c.width << "x" << c.height;
        // Made into a string so that the texts are compared and not the addresses of the literals.
        if (std::string(c.answer) == kRefused)
        {
            EXPECT_EQ(TextureCount(), before);
            EXPECT_TRUE(LogContains(log, "Texture has out of range width / height", kLogModeError)) << log.Describe();
        }
    }

    // Just the two sides are passed. Format, mip maps and colour space checked below are therefore
    // what a script gets without asking for them.
    ScriptingArguments size;
    size.AddInt(8);
    size.AddInt(4);
    Texture2D* texture = Keep(Call("NewTexture", size).Native<Texture2D>());
    ASSERT_NE(texture, nullptr);
    EXPECT_LT(texture->GetInstanceID(), 0);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
    EXPECT_TRUE(texture->HasMipMap());
    EXPECT_EQ(texture->GetStoredColorSpace(), 1);
}

TEST_F(PlayerRenderingBindings, BilinearSamplesNeedAReadableTexture)
{
    Texture2D* texture = m_Made->Make<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatARGB32, 0, 1, 0));
    // The name has to turn up in the refusal below.
    texture->SetName("Stone");
    ScriptingArguments at = Objects(texture);
    at.AddFloat(0.5f);
    at.AddFloat(0.5f);
    // No texels were written, so the check asks for a list of numbers and not for a certain
    // colour.
    EXPECT_NE(Call("Sample", at).Text().find(','), std::string::npos);

    // The same texture and the same call: the readable flag alone turns the sample into an
    // exception.
    texture->SetIsReadable(false);
    EXPECT_EQ(Call("Sample", at).Text(),
              "VantuException: Texture 'Stone' is not readable, the texture memory can not be accessed from scripts. "
              "You can make the texture readable in the Texture Import Settings.");
}

TEST_F(PlayerRenderingBindings, SpritesReportTheirRectanglesAndRefuseATightPackedTextureRect)
{
    Texture2D* texture = m_Made->Make<Texture2D>();
    // The size matters for the second half, where the texture coordinates are fractions of 64 x
    // 32.
    ASSERT_TRUE(texture->InitTexture(64, 32, kTexFormatARGB32, 0, 1, 0));
    Sprite* sprite = m_Made->Make<Sprite>();
    sprite->SetRect(Rectf{0, 0, 20, 12});
    sprite->SetBorder(Vector4f(2, 3, 4, 5));
    sprite->SetPixelsToUnits(100);
    SpriteRenderData& data = sprite->GetWritableRenderData();
    // The used part is smaller than the 20 x 12 rectangle and sits at offset (1, 2) in it. That
    // leaves padding of 1 left, 2 below, 20 - 1 - 16 = 3 right and 12 - 2 - 8 = 2 above, the
    // "1,2,3,2" that ends both answers.
    data.textureRect = Rectf{8, 4, 16, 8};
    data.textureRectOffset = Vector2f(1, 2);

    // The sprite has no texture yet, so both sets of texture coordinates fall back to the full
    // 0,0,1,1. The "6,8" is the sum of opposite borders: 2 + 4 and 3 + 5.
    EXPECT_EQ(Call("SpriteFacts", Objects(sprite)).Text(),
              "0,0,20,12 100|2,3,4,5|True|8,4,16,8|6,8|0,0,1,1|0,0,1,1|1,2,3,2");

    data.texture = texture;
    // With this setting the third field turns False and asking for the texture rectangle throws;
    // the script puts the message in its place.
    data.settingsRaw = 1;
    // The outer coordinates are 8/64, 4/32, 24/64 and 12/32. The inner ones move in by border
    // minus padding: left 8 + (2 - 1) = 9, and 9/64 = 0.140625; bottom 4 + (3 - 2) = 5, and 5/32 =
    // 0.15625; right 24 - (4 - 3) = 23, and 23/64 = 0.359375; top 12 - (5 - 2) = 9, and 9/32 =
    // 0.28125.
    EXPECT_EQ(Call("SpriteFacts", Objects(sprite)).Text(),
              "0,0,20,12 100|2,3,4,5|False|VantuException: Sprite is not rectangle-packed. TextureRect is "
              "invalid.|6,8|0.140625,0.15625,0.359375,0.28125|0.125,0.125,0.375,0.375|1,2,3,2");
}

TEST_F(PlayerRenderingBindings, SceneSettingsColourSpaceAndRenderers)
{
    // The test puts its own settings into the slot and the previous ones back before destroying
    // its own, so the slot never holds a dead object.
    Object* previous = GetManagerFromTable(kRenderSettingsSlot);
    RenderSettings* settings = MakeLiveObject<RenderSettings>();
    SetManagerSlot(kRenderSettingsSlot, settings);

    ScriptingArguments colours;
    // The two numbers differ so that a swap would show: the first becomes the fog's red, the
    // second the blue of the ambient sky.
    colours.AddFloat(0.25f);
    colours.AddFloat(0.75f);
    ASSERT_EQ(Call("SetScene", colours).exception, nullptr);
    EXPECT_FLOAT_EQ(settings->GetFogColor().r, 0.25f);
    EXPECT_FLOAT_EQ(settings->GetAmbientSkyColor().b, 0.75f);
    // New settings have no skybox, and the script sees that as null.
    EXPECT_EQ(Call("Skybox", Args()).object, nullptr);
    Vantu::Material* sky = Keep(Vantu::Material::CreateMaterial(TintShader(), 0));
    settings->SetSkyboxMaterial(sky);
    EXPECT_EQ(Call("Skybox", Args()).Native<Vantu::Material>(), sky);
    SetManagerSlot(kRenderSettingsSlot, previous);
    DestroySingleObject(settings);
    // Without render settings the setters have nowhere to go and say nothing.
    EXPECT_EQ(Call("SetScene", colours).exception, nullptr);
    EXPECT_EQ(Call("Skybox", Args()).object, nullptr);

    // Gamma before the player settings exist; linear only where the device
    // can sample sRGB textures.
    Object* previousPlayer = GetManagerFromTable(kPlayerSettingsSlot);
    SetManagerSlot(kPlayerSettingsSlot, nullptr);
    // The script's colour space is a boxed int: 0 is gamma and 1 is linear.
    EXPECT_EQ(*static_cast<int32_t*>(ScriptingObjectUnbox(Call("ColorSpaceNow", Args()).object)), 0);
    PlayerSettings* player = MakeLiveObject<PlayerSettings>();
    SetManagerSlot(kPlayerSettingsSlot, player);
    const bool savedCaps = GetGraphicsCaps().hasSRGBTextures;
    // Walks all four combinations. The answer is 1 in just one of them, linear chosen and sRGB
    // textures supported.
    for (int chosen : {0, 1})
    {
        player->SetActiveColorSpace(chosen);
        for (bool srgb : {true, false})
        {
            GetGraphicsCaps().hasSRGBTextures = srgb;
            EXPECT_EQ(*static_cast<int32_t*>(ScriptingObjectUnbox(Call("ColorSpaceNow", Args()).object)),
                      srgb ? chosen : 0)
                << chosen << " " << srgb;
        }
    }
    // Put back at once, because the rest of the test still runs on this device.
    GetGraphicsCaps().hasSRGBTextures = savedCaps;
    SetManagerSlot(kPlayerSettingsSlot, previousPlayer);
    DestroySingleObject(player);

    // The class names form an open-ended argument list that the nullptr closes.
    Vantu::GameObject* object = CreateGameObject("Painted", "Transform", "MeshRenderer", nullptr);
    Renderer* renderer = static_cast<Renderer*>(object->GetComponentExactClassID(ClassID(MeshRenderer)));
    ASSERT_NE(renderer, nullptr);
    renderer->SetSortingLayerID(7);
    renderer->SetSortingOrder(-3);
    // Joining the scene waits for the renderer update; leaving it is at once.
    Renderer::ProcessPendingRenderers();
    ASSERT_TRUE(renderer->IsInScene());
    ScriptingArguments off = Objects(renderer);
    off.AddBoolean(false);
    // The boolean switches the renderer, and the answer gives the sorting layer id and order set
    // above.
    EXPECT_EQ(Call("RendererFacts", off).Text(), "7 -3");
    EXPECT_FALSE(renderer->IsInScene());
    ScriptingArguments on = Objects(renderer);
    on.AddBoolean(true);
    // Turning it on just queues the renderer: it is still out of the scene on the next line, until
    // the pending ones are processed.
    Call("RendererFacts", on);
    EXPECT_FALSE(renderer->IsInScene());
    Renderer::ProcessPendingRenderers();
    EXPECT_TRUE(renderer->IsInScene());
    DestroyObjectHighLevel(object);
}

TEST_F(PlayerRenderingBindings, TemporaryTexturesComeFromThePoolByDepthAndSize)
{
    RenderTexturePool& pool = *GetRenderTexturePool();
    // Asks the pool through the script. A refusal must come back as a null texture and not as an
    // exception, so the exception check holds for the refused sizes too.
    auto temporary = [&](int width, int height, int depth, int format)
    {
        ScriptingArguments arguments;
        arguments.AddInt(width);
        arguments.AddInt(height);
        arguments.AddInt(depth);
        arguments.AddInt(format);
        Answer answer = Call("Temporary", arguments);
        EXPECT_EQ(answer.exception, nullptr);
        return answer.Native<RenderTexture>();
    };
    // Depth bits fall into three ranges, tested at their edges: above 16 gives format 2, 1 to 16
    // gives format 1, and zero or less gives none.
    const struct
    {
        int bits, depthFormat;
    } depths[] = {{24, 2}, {17, 2}, {16, 1}, {1, 1}, {0, 0}, {-5, 0}};
    for (const auto& depth : depths)
    {
        RenderTexture* texture = temporary(8, 4, depth.bits, kRTFormatARGB32);
        ASSERT_NE(texture, nullptr) << depth.bits;
        EXPECT_EQ(texture->GetDepthFormat(), depth.depthFormat) << depth.bits;
        // The script's request must mark the texture as taken in the engine's pool, not make one
        // beside it.
        EXPECT_TRUE(pool.IsTaken(texture));
        pool.ReleaseTemporaryTexture(texture);
    }

    // A released texture serves the next request with its description.
    RenderTexture* first = temporary(8, 4, 0, kRTFormatARGB32);
    EXPECT_EQ(Call("Size", Objects(first)).Text(), "8x4 8x4");
    pool.ReleaseTemporaryTexture(first);
    RenderTexture* again = temporary(8, 4, 0, kRTFormatARGB32);
    // The same pointer shows that the texture was reused. It is now taken again, so the next equal
    // request has to get another one.
    EXPECT_EQ(again, first);
    RenderTexture* second = temporary(8, 4, 0, kRTFormatARGB32);
    EXPECT_NE(second, first);
    // Width and height alone; the depth left out must come out as none.
    ScriptingArguments defaults;
    defaults.AddInt(4);
    defaults.AddInt(2);
    RenderTexture* plain = Call("TemporaryWithDefaults", defaults).Native<RenderTexture>();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetDepthFormat(), 0);
    for (RenderTexture* texture : {again, second, plain})
        pool.ReleaseTemporaryTexture(texture);
    // The largest side a texture may have is taken either way.
    for (const auto& side : {std::pair<int, int>{16384, 1}, std::pair<int, int>{1, 16384}})
    {
        // The other side is 1, so the test reaches the limit without asking for much memory.
        RenderTexture* edge = temporary(side.first, side.second, 0, kRTFormatARGB32);
        ASSERT_NE(edge, nullptr) << side.first << "x" << side.second;
        pool.ReleaseTemporaryTexture(edge);
    }

    // Refused before the pool is asked: sizes a texture cannot have and
    // pixels past 32 bits of bytes.
    const struct
    {
        int width, height, format;
    } refused[] = {{-1, 8, kRTFormatARGB32},    {8, -1, kRTFormatARGB32},           {16385, 8, kRTFormatARGB32},
                   {8, 16385, kRTFormatARGB32}, {16384, 16384, kRTFormatARGBFloat}, {16384, 16384, kRTFormatARGBInt}};
    for (const auto& size : refused)
    {
        // An unchanged count after the call shows that the pool made nothing, which the null
        // result alone would not prove.
        const int created = pool.GetCreatedCount();
        LogEntryRecorder log;
        EXPECT_EQ(temporary(size.width, size.height, 0, size.format), nullptr) << size.width << "x" << size.height;
        EXPECT_EQ(pool.GetCreatedCount(), created);
        EXPECT_TRUE(LogContains(log, "Texture has out of range width / height", kLogModeError)) << log.Describe();
    }
}

TEST_F(PlayerRenderingBindings, BlitsDrawTheMaterialIntoTheRenderTexture)
{
    RenderTexture* target =
        GetRenderTexturePool()->GetTemporaryTexture(kTargetSide, kTargetSide, 0, kRTFormatARGB32, 2, 0, 1);
    ASSERT_NE(target, nullptr);
    Vantu::Material* green = Keep(Vantu::Material::CreateMaterial(TintShader(), 0));
    green->SetColor(FastPropertyName::Intern("_Color"), ColorRGBAf(0, 1, 0, 1));
    // Draws with no source texture. A null material goes to the script as null, which the error
    // case below relies on.
    auto blit = [&](Vantu::Material* material, int pass)
    {
        ScriptingArguments arguments;
        arguments.AddObject(nullptr);
        arguments.AddObject(ScriptingWrapperFor(target));
        arguments.AddObject(ScriptingWrapperFor(material));
        arguments.AddInt(pass);
        EXPECT_EQ(Call("Blit", arguments).exception, nullptr);
    };
    // Makes the target current before reading, since a blit may leave another one active. Red
    // lands in the lowest byte, so green reads 0x00FF00 and blue 0xFF0000; alpha is dropped.
    auto probe = [&](int x, int y)
    {
        RenderTexture::SetActive(target, 0, -1);
        uint8_t pixel[4] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        return uint32_t(pixel[0]) | uint32_t(pixel[1]) << 8 | uint32_t(pixel[2]) << 16;
    };

    // Pass -1 names no single pass. With this one-pass shader it must still fill the target, so
    // one pixel near the corner and one near the far edge are read.
    blit(green, -1);
    EXPECT_EQ(probe(1, 1), 0x00FF00u);
    EXPECT_EQ(probe(kTargetSide / 2, kTargetSide - 2), 0x00FF00u);

    // No material: one error, and the target keeps what it had.
    Vantu::Material* red = Keep(Vantu::Material::CreateMaterial(TintShader(), 0));
    {
        LogEntryRecorder log;
        blit(nullptr, 0);
        EXPECT_EQ(log.Entries().size(), 1u) << log.Describe();
        EXPECT_TRUE(LogContains(log, "Graphics.Blit: material is null", kLogModeError)) << log.Describe();
    }
    EXPECT_EQ(probe(3, 3), 0x00FF00u);
    // A destroyed material counts as none.
    const int redID = red->GetInstanceID();
    // Fetched while the material still lives: the wrapper outlasts the native object, and that
    // leftover is what the script is handed.
    ScriptingObject* redWrapper = ScriptingWrapperFor(red);
    DestroySingleObject(red);
    ASSERT_EQ(Object::IDToPointer(redID), nullptr);
    {
        LogEntryRecorder log;
        // Built by hand because the helper takes a native pointer, which no longer leads anywhere.
        ScriptingArguments arguments;
        arguments.AddObject(nullptr);
        arguments.AddObject(ScriptingWrapperFor(target));
        arguments.AddObject(redWrapper);
        arguments.AddInt(0);
        EXPECT_EQ(Call("Blit", arguments).exception, nullptr);
        EXPECT_TRUE(LogContains(log, "Graphics.Blit: material is null", kLogModeError)) << log.Describe();
    }
    EXPECT_EQ(probe(3, 3), 0x00FF00u);
    GetRenderTexturePool()->ReleaseTemporaryTexture(target);
}

TEST_F(PlayerRenderingBindings, TheGUILayerFindsTheNearestElementOnItsCamerasLayers)
{
    const Rectf savedWindow = GetRenderManager().GetWindowRect();
    // The view is 200 wide and 100 high so that a mix-up of the axes shows in the results.
    GetRenderManager().SetWindowRect(Rectf{0, 0, 200, 100});
    Vantu::GameObject* eye = CreateGameObject("Eye", "Transform", "Camera", "GUILayer", nullptr);
    Camera* camera = static_cast<Camera*>(eye->GetComponentExactClassID(ClassID(Camera)));
    // The camera sees layers 0 and 3. "Unseen" is on layer 4, so it must not be found although it
    // has the greatest depth.
    camera->SetCullingMask(1u << 0 | 1u << 3);
    GUILayer* layer = static_cast<GUILayer*>(eye->GetComponentExactClassID(ClassID(GUILayer)));
    // The camera's object comes first and the elements follow in the order they are made; later
    // lines rely on the last one being "Unseen".
    std::vector<Vantu::GameObject*> made{eye};
    // Centre (x, y) and size (w, h) as fractions of the 200 x 100 view.
    auto element = [&](const char* name, float x, float y, float z, float w, float h, int layerIndex)
    {
        Vantu::GameObject* object = CreateGameObject(name, "Transform", "GUITexture", nullptr);
        object->SetLayer(layerIndex);
        Transform* transform = object->GetTransform();
        transform->SetPosition(Vector3f(x, y, z));
        transform->SetLocalScale(Vector3f(w, h, 1));
        made.push_back(object);
        return object;
    };
    // Covers x from 50 to 150 and y from 25 to 75.
    element("Back", 0.5f, 0.5f, 1, 0.5f, 0.5f, 0);
    // Covers x from 90 to 110 and y from 40 to 60. A greater z is nearer, so it wins where it
    // overlaps "Back".
    Vantu::GameObject* front = element("Front", 0.5f, 0.5f, 2, 0.1f, 0.2f, 3);
    element("Unseen", 0.5f, 0.5f, 9, 1, 1, 4);
    auto hit = [&](float x, float y)
    {
        ScriptingArguments arguments;
        arguments.AddObject(ScriptingWrapperFor(layer));
        arguments.AddFloat(x);
        arguments.AddFloat(y);
        return Call("Hit", arguments).Text();
    };
    // Low edges belong to an element and high edges do not: (90, 40) still hits "Front", while
    // (110, 60) falls through to "Back" and (150, 50) misses both.
    const struct
    {
        float x, y;
        const char* name;
    } cases[] = {{100, 50, "Front"}, {90, 40, "Front"}, {110, 60, "Back"}, {89, 50, "Back"},
                 {50, 25, "Back"},   {49, 50, "none"},  {150, 50, "none"}, {-1, 50, "none"}};
    for (const auto& c : cases)
        EXPECT_EQ(hit(c.x, c.y), c.name) << c.x << "," << c.y;

    // A disabled element must let the hit through to the one behind it.
    static_cast<Behaviour*>(front->GetComponentExactClassID(ClassID(GUITexture)))->SetEnabled(false);
    EXPECT_EQ(hit(100, 50), "Back");
    // Now just layer 4 is seen, so the same point gives the element that was skipped before.
    camera->SetCullingMask(1u << 4);
    EXPECT_EQ(hit(100, 50), "Unseen");
    // An element reaching past the view is hit only inside it.
    made.back()->GetTransform()->SetLocalScale(Vector3f(3, 3, 1));
    // At three times the view's size the element covers y from -100 to 200, yet hits end with the
    // view: 99 is the last row inside and 100 is outside.
    EXPECT_EQ(hit(100, 99), "Unseen");
    EXPECT_EQ(hit(100, 100), "none");
    EXPECT_EQ(hit(200, 50), "none");
    EXPECT_EQ(hit(100, -1), "none");
    for (Vantu::GameObject* object : made)
        DestroyObjectHighLevel(object);
    GetRenderManager().SetWindowRect(savedWindow);
}

TEST_F(PlayerRenderingBindings, TheGUILayerDrawsItsTexturesBackToFrontOnEveryLayerItSees)
{
    const Rectf savedWindow = GetRenderManager().GetWindowRect();
    // The window matches the target, so a fraction of the view times 16 is a pixel position.
    GetRenderManager().SetWindowRect(Rectf{0, 0, float(kTargetSide), float(kTargetSide)});
    RenderTexture* target =
        GetRenderTexturePool()->GetTemporaryTexture(kTargetSide, kTargetSide, 0, kRTFormatARGB32, 2, 0, 1);
    ASSERT_NE(target, nullptr);
    // Stays the active target until the pixels are read; the probe in this test does not set it
    // again.
    RenderTexture::SetActive(target, 0, -1);
    const int viewport[4] = {0, 0, kTargetSide, kTargetSide};
    GetGfxDevice()->SetViewport(viewport);
    // Black is the colour of none of the elements, so an undrawn pixel can't pass for a drawn one.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // All four texels are alike, so filtering can't change the colour that is read back.
    auto solid = [&](ColorRGBA32 color)
    {
        Texture2D* texture = m_Made->Make<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(2, 2, kTexFormatARGB32, 0, 1, 0));
        const ColorRGBA32 texels[4] = {color, color, color, color};
        texture->SetPixels32(0, texels, 4);
        // Uploads the texels set just before; the device would not see them otherwise.
        texture->Apply(false, false);
        return texture;
    };
    Vantu::GameObject* eye = CreateGameObject("Eye", "Transform", "Camera", "GUILayer", nullptr);
    std::vector<Vantu::GameObject*> made{eye};
    auto element = [&](Texture2D* texture, float x, float y, float z, float w, float h, int layer)
    {
        Vantu::GameObject* object = CreateGameObject("Element", "Transform", "GUITexture", nullptr);
        object->SetLayer(layer);
        object->GetTransform()->SetPosition(Vector3f(x, y, z));
        object->GetTransform()->SetLocalScale(Vector3f(w, h, 1));
        static_cast<GUITexture*>(object->GetComponentExactClassID(ClassID(GUITexture)))->SetTexture(texture);
        made.push_back(object);
        return object;
    };
    // Made front first: the depths, not the order, decide what lies on top.
    element(solid(ColorRGBA32(0, 255, 0, 255)), 0.25f, 0.5f, 2, 0.5f, 1, 0);
    // Red fills the whole view behind it. Drawn in the order they were made, red would end up
    // covering green.
    element(solid(ColorRGBA32(255, 0, 0, 255)), 0.5f, 0.5f, 1, 1, 1, 0);
    // Inset only: the bottom-left 4 x 4 pixels, on layer 2.
    Vantu::GameObject* corner = element(solid(ColorRGBA32(0, 0, 255, 255)), 0, 0, 3, 0, 0, 2);
    static_cast<GUITexture*>(corner->GetComponentExactClassID(ClassID(GUITexture)))->SetPixelInset(Rectf{0, 0, 4, 4});
    GUILayer* layer = static_cast<GUILayer*>(eye->GetComponentExactClassID(ClassID(GUILayer)));
    layer->Render();
    auto probe = [&](int x, int y)
    {
        uint8_t pixel[4] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        return uint32_t(pixel[0]) | uint32_t(pixel[1]) << 8 | uint32_t(pixel[2]) << 16;
    };
    // Red shows where green ends. Columns 7 and 8 are the two sides of that edge, and the inset
    // likewise ends between (1, 1) and (4, 4).
    EXPECT_EQ(probe(12, 8), 0x0000FFu);
    EXPECT_EQ(probe(4, 8), 0x00FF00u);
    EXPECT_EQ(probe(7, 15), 0x00FF00u);
    EXPECT_EQ(probe(8, 15), 0x0000FFu);
    EXPECT_EQ(probe(1, 1), 0xFF0000u);
    EXPECT_EQ(probe(4, 4), 0x00FF00u);
    // Layer 2 is drawn but not hit: the green one under it is.
    GUIElement* hit = layer->HitTest(Vector3f(1, 1, 0));
    ASSERT_NE(hit, nullptr);
    // The camera's object is at index 0, so index 1 is the green element, made first.
    EXPECT_EQ(hit->GetGameObject(), made[1]);
    for (Vantu::GameObject* object : made)
        DestroyObjectHighLevel(object);
    GetRenderTexturePool()->ReleaseTemporaryTexture(target);
    GetRenderManager().SetWindowRect(savedWindow);
}

TEST_F(PlayerRenderingBindings, GUITexturesDrawInWindowPixelsFromTheTop)
{
    const Rectf savedWindow = GetRenderManager().GetWindowRect();
    GetRenderManager().SetWindowRect(Rectf{0, 0, float(kTargetSide), float(kTargetSide)});
    RenderTexture* target =
        GetRenderTexturePool()->GetTemporaryTexture(kTargetSide, kTargetSide, 0, kRTFormatARGB32, 2, 0, 1);
    ASSERT_NE(target, nullptr);
    RenderTexture::SetActive(target, 0, -1);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // GUI drawing takes the device's matrices as the GUI pass loads them:
    // pixels from the top-left corner.
    SavedDeviceMatrices savedMatrices(*GetGfxDevice());
    Matrix4x4f guiPixels;
    // Bottom is 16 and top is 0, which turns the y axis round: y grows downwards from the top-left
    // corner.
    guiPixels.SetOrtho(0, float(kTargetSide), float(kTargetSide), 0, -1, 100);
    GetGfxDevice()->SetProjectionMatrix(guiPixels.GetPtr());
    Matrix4x4f identity;
    identity.SetIdentity();
    GetGfxDevice()->SetViewMatrix(identity.GetPtr());
    GetGfxDevice()->SetWorldMatrix(identity.GetPtr());
    Vantu::Material* green = Keep(Vantu::Material::CreateMaterial(TintShader(), 0));
    green->SetColor(FastPropertyName::Intern("_Color"), ColorRGBAf(0, 1, 0, 1));
    // Its texels are left unset, because the green material ignores the texture.
    Texture2D* texture = m_Made->Make<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatARGB32, 0, 1, 0));
    // Draws the rectangle at x 2, y 0 with sides of 4: columns 2 to 5 and the top four rows, which
    // are rows 12 to 15 when read back.
    auto draw = [&](Texture* drawn)
    {
        ScriptingArguments arguments;
        arguments.AddObject(ScriptingWrapperFor(drawn));
        arguments.AddObject(ScriptingWrapperFor(green));
        arguments.AddFloat(2);
        arguments.AddFloat(0);
        arguments.AddFloat(4);
        arguments.AddFloat(4);
        EXPECT_EQ(Call("DrawTexture", arguments).exception, nullptr);
    };
    auto probe = [&](int x, int y)
    {
        uint8_t pixel[4] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        return uint32_t(pixel[0]) | uint32_t(pixel[1]) << 8 | uint32_t(pixel[2]) << 16;
    };
    {
        LogEntryRecorder log;
        draw(nullptr);
        EXPECT_TRUE(LogContains(log, "DrawGUITexture: texture is null", kLogModeError)) << log.Describe();
    }
    // Besides logging the error, the call must draw nothing.
    EXPECT_EQ(probe(3, kTargetSide - 2), 0u);

    draw(texture);
    // GUI rows count from the top; the device's from the bottom.
    EXPECT_EQ(probe(3, kTargetSide - 2), 0x00FF00u);
    // The last column and the lowest row of the rectangle.
    EXPECT_EQ(probe(5, kTargetSide - 4), 0x00FF00u);
    // Would be green if the rectangle had been placed from the bottom. The next two points lie
    // just past its right and left sides.
    EXPECT_EQ(probe(3, 1), 0u);
    EXPECT_EQ(probe(7, kTargetSide - 2), 0u);
    EXPECT_EQ(probe(1, kTargetSide - 2), 0u);

    // Borders of one texel keep the texture's edge columns one pixel wide;
    // the middle stretches over the rest.
    Shader* sampled = m_Made->Make<Shader>();
    ASSERT_TRUE(sampled->SetScriptTextAndApply(R"(Shader "Tests/RenderingSampled" {
Properties { _MainTex ("Base", 2D) = "white" {} }
SubShader { Pass { Cull Off ZTest Always ZWrite Off SetTexture [_MainTex] { combine texture } } }
}
)"));
    Vantu::Material* textured = Keep(Vantu::Material::CreateMaterial(sampled, 0));
    Texture2D* strip = m_Made->Make<Texture2D>();
    ASSERT_TRUE(strip->InitTexture(4, 1, kTexFormatARGB32, 0, 1, 0));
    // The end texels differ from each other and from the middle, so each column of the result
    // names its source.
    const ColorRGBA32 texels[4] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255),
                                   ColorRGBA32(0, 255, 0, 255), ColorRGBA32(0, 0, 255, 255)};
    strip->SetPixels32(0, texels, 4);
    strip->SetFilterMode(0);
    strip->Apply(false, false);
    // With borders, column 0 is red, columns 1 to 14 are green and column 15 is blue. Without them
    // each texel takes 16 / 4 = 4 columns, so column 1 is still red and column 14 already blue.
    // The second draw covers the first.
    for (int border : {1, 0})
    {
        // Called directly and not through the script, with the pixel matrices loaded above still
        // in force.
        DrawGUITexture(Rectf{0, 0, float(kTargetSide), 2}, strip, Rectf{0, 0, 1, 1}, border, border, 0, 0,
                       ColorRGBA32(255, 255, 255, 255), textured);
        // The strip is drawn at the top of the window, which is the highest row when reading back.
        const int row = kTargetSide - 1;
        EXPECT_EQ(probe(0, row), 0x0000FFu) << border;
        EXPECT_EQ(probe(1, row), border != 0 ? 0x00FF00u : 0x0000FFu) << border;
        EXPECT_EQ(probe(kTargetSide - 2, row), border != 0 ? 0x00FF00u : 0xFF0000u) << border;
        EXPECT_EQ(probe(kTargetSide - 1, row), 0xFF0000u) << border;
    }
    GetRenderTexturePool()->ReleaseTemporaryTexture(target);
    GetRenderManager().SetWindowRect(savedWindow);
}
