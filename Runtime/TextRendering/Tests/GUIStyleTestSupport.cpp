/*
 * Sets up a headless GLES device, the interfaces and the default font that GUI styles need, so
 * that tests can draw them and read the pixels back. The constructor saves what it replaces and
 * the destructor puts it back, leaving a device it did not create in place. Drawing goes between
 * BeginRepaint and EndRepaint. The shaders, the screen size and two of the saved interfaces are
 * file statics shared by scenes, so one scene has to end before the next begins.
 */
#include "Runtime/TextRendering/Tests/GUIStyleTestSupport.h"

#include <GLES3/gl3.h>

#include <cstring>
#include <string>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/IGUIPlayerServices.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/Startup/IScreenSize.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Testing/HeadlessGlesContext.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/FontFaces.h"
#include "Runtime/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"

namespace
{
// The built-in shaders the GUI asks the player for, made from the texts
// compiled into the engine; the scene destroys them.
class CompiledGUIShaders final : public IGUIPlayerServices
{
public:
    int GetCursorLockState() override { return 0; }
    Object* GetBuiltinResource(int classID, const char* name) override
    {
        if (classID != ClassID(Shader))
            return nullptr;
        // A shader is made once per name and handed out again on later requests. names[i] belongs
        // to shaders[i], so the two lists must grow and be cleared together.
        for (size_t i = 0; i < shaders.size(); ++i)
        {
            if (names[i] == name)
                return shaders[i];
        }
        const char* text = GetBuiltinShaderText(name);
        if (text == nullptr)
            return nullptr;
        Shader* shader = MakeLiveObject<Shader>();
        shader->SetScriptTextAndApply(text);
        shaders.push_back(shader);
        names.push_back(name);
        return shader;
    }
    ScriptBehaviour* GetAuthorizationDialogComponent() override { return nullptr; }

    std::vector<Shader*> shaders;
    std::vector<std::string> names;
};

class SceneScreen final : public IScreenSize
{
public:
    void GetScreenSize(int& w, int& h) override
    {
        w = width;
        h = height;
    }
    int width = 0, height = 0;
};

CompiledGUIShaders s_Shaders;
SceneScreen s_Screen;
IGUIPlayerServices* s_SavedPlayer = nullptr;
IScreenSize* s_SavedScreen = nullptr;
}  // namespace

GUIStyleScene::GUIStyleScene(int width, int height) : m_Width(width), m_Height(height)
{
    if (!VantuTesting::MakeHeadlessGlesContextCurrent(width, height))
        return;
    EnsureEngineClassesInitialized();
    // Copied before CreateGfxDeviceGLES30 runs, so that the destructor can put back the values
    // from before this scene's device.
    m_SavedCaps = GetGraphicsCaps();
    // A program that already draws (a benchmark's other scenes) keeps its
    // device; the scene then leaves it in place.
    m_Device = GetGfxDevice();
    m_OwnsDevice = m_Device == nullptr;
    if (m_OwnsDevice)
    {
        m_Device = CreateGfxDeviceGLES30();
        if (m_Device == nullptr)
            return;
        Shadrel::InitializeShaderSystem();
        SetGfxDevice(m_Device);
    }
    GetShaderGlobalState().keywordWordCount = 2;

    s_SavedPlayer = GetModuleInterface<IGUIPlayerServices>();
    SetModuleInterface<IGUIPlayerServices>(&s_Shaders);
    s_Screen.width = width;
    s_Screen.height = height;
    s_SavedScreen = GetModuleInterface<IScreenSize>();
    SetModuleInterface<IScreenSize>(&s_Screen);
    m_SavedText = GetTextRenderingInterface();
    SetTextRenderingInterface(&m_Text);

    m_Font = MakeDynamicTestFont("DejaVuSans.ttf", 14);
    Texture2D* glyphs = MakeLiveObject<Texture2D>();
    // The scene owns the glyph texture: the destructor destroys what is in m_Made, after the font
    // that uses it.
    m_Made.push_back(glyphs);
    m_Font->SetTexture(glyphs);
    LoadFontFaces(*m_Font);
    m_Font->ResetCachedTexture();
    m_SavedDefaultFont = GUIStyle::GetDefaultFontInstanceID();
    GUIStyle::SetDefaultFont(m_Font);
    // Made current first: the state hands its own event's values over.
    m_State.SetCurrentEvent(&m_Event);
    m_Event.m_Type = kEventRepaint;
    // The pointer starts off the surface, so nothing drawn on it lies under the mouse until a test
    // moves it.
    m_Event.m_MousePosition = Vector2f(-100.0f, -100.0f);
}

GUIStyleScene::~GUIStyleScene()
{
    // A null device means the constructor returned before it swapped any interface or made the
    // font, so there is nothing to put back.
    if (m_Device == nullptr)
        return;
    // Flushed before anything is destroyed, while the font, the textures and the device still
    // exist.
    TextMeshGenerator::Flush();
    // Put back before m_Font is destroyed, so the default does not go on naming a dead font.
    GUIStyle::SetDefaultFont(Object::IDToPointer(m_SavedDefaultFont));
    if (m_Font != nullptr)
        DestroyTestFont(m_Font);
    for (Object* object : m_Made)
        DestroySingleObject(object);
    for (Shader* shader : s_Shaders.shaders)
        DestroySingleObject(shader);
    s_Shaders.shaders.clear();
    s_Shaders.names.clear();
    SetTextRenderingInterface(m_SavedText);
    SetModuleInterface<IScreenSize>(s_SavedScreen);
    SetModuleInterface<IGUIPlayerServices>(s_SavedPlayer);
    // A borrowed device stays set, along with its shader system and caps. The steps below undo
    // only what came with a device of the scene's own.
    if (!m_OwnsDevice)
        return;
    // The context outlives the scene: the next device made on it expects it
    // as it was made.
    ResetGlesContextState(m_Width, m_Height);
    Shader::ShutdownShaderSystem();
    // Unset before the delete, so that GetGfxDevice does not return a dead device and the next
    // scene finds null and creates its own.
    SetGfxDevice(nullptr);
    DestroyShaderGlobalState();
    VANTU_DELETE(m_Device, kMemGfxDevice);
    GetGraphicsCaps() = m_SavedCaps;
}

Texture2D* GUIStyleScene::MakeFramedTexture(ColorRGBA32 fill, ColorRGBA32 frame)
{
    Texture2D* texture = MakeLiveObject<Texture2D>();
    m_Made.push_back(texture);
    texture->InitTexture(16, 16, kTexFormatRGBA32, 0);
    std::vector<ColorRGBA32> texels(256, fill);
    // Texels 0 to 3 and 12 to 15 on either axis are frame, which leaves an 8 x 8 fill in the
    // middle: (3, 8) is frame, (4, 8) is fill.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (x < 4 || y < 4 || x >= 12 || y >= 12)
                texels[(size_t)(y * 16 + x)] = frame;
    texture->SetPixels32(0, texels.data(), 256);
    texture->Apply(false, false);
    return texture;
}

GUIStyle GUIStyleScene::MakeButtonStyle(const ColorRGBA32 backgrounds[4], ColorRGBAf textColor)
{
    GUIStyle style;
    GUIStyleState* states[] = {&style.m_Normal, &style.m_Hover, &style.m_Active, &style.m_OnNormal};
    for (int i = 0; i < 4; ++i)
    {
        // The style refers to the texture by instance ID while the scene keeps owning it, so the
        // style has its backgrounds only as long as the scene lives.
        states[i]->m_Background = MakeFramedTexture(backgrounds[i], ColorRGBA32(255, 255, 255, 255))->GetInstanceID();
        states[i]->m_TextColor = textColor;
    }
    // Equal to the frame width in MakeFramedTexture, so the nine-slice cuts fall exactly where the
    // frame meets the fill. Change the two together.
    style.m_Border = RectOffset{4, 4, 4, 4};
    style.m_Padding = RectOffset{4, 4, 4, 4};
    style.m_Alignment = 4;
    return style;
}

void GUIStyleScene::BeginRepaint()
{
    m_Device->BeginFrame();
    const float clear[4] = {0, 0, 0, 0};
    m_Device->Clear(7, clear, 1.0f, 0);
    // As after the cameras: the GUI draws in pixels with no view of its own.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    m_Device->SetViewMatrix(identity);
    // Set again for each repaint because a caller can change the type through Event(). It has to
    // be in place before the clip calls receive the event.
    m_Event.m_Type = kEventRepaint;
    m_State.m_Clip.BeginOnGUI(m_Event);
    m_State.m_Clip.Push(m_Event, Rectf{0.0f, 0.0f, (float)m_Width, (float)m_Height}, Vector2f(0.0f, 0.0f),
                        Vector2f(0.0f, 0.0f), false);
}

void GUIStyleScene::EndRepaint()
{
    // Undoes BeginRepaint in reverse order. Its own clip is expected on top here, so clips pushed
    // by the caller have to be popped by now.
    m_State.m_Clip.Pop(m_Event);
    m_State.m_Clip.EndOnGUI(m_Event);
    m_Device->EndFrame();
}

ColorRGBA32 GUIStyleScene::ReadPixel(int x, int y)
{
    uint8_t pixel[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL counts rows from the bottom and the GUI from the top: with a height of 100, y = 0 reads
    // row 99. The position must lie on the surface, since GL leaves pixels outside it undefined.
    glReadPixels(x, m_Height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    return ColorRGBA32(pixel[0], pixel[1], pixel[2], pixel[3]);
}

std::vector<ColorRGBA32> GUIStyleScene::ReadPixels()
{
    std::vector<uint8_t> bytes((size_t)(m_Width * m_Height * 4));
    // The index arithmetic below relies on rows without padding. An alignment of 8 would add 4
    // bytes to each row of a surface with an odd width.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, m_Width, m_Height, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    std::vector<ColorRGBA32> pixels((size_t)(m_Width * m_Height));
    for (int y = 0; y < m_Height; ++y)
        for (int x = 0; x < m_Width; ++x)
        {
            // Turns the rows over: on a 4 x 3 surface, output pixel (1, 0) comes from GL row 2,
            // which is pixel 2 * 4 + 1 = 9 and starts at byte 36.
            const uint8_t* p = &bytes[(size_t)(((m_Height - 1 - y) * m_Width + x) * 4)];
            pixels[(size_t)(y * m_Width + x)] = ColorRGBA32(p[0], p[1], p[2], p[3]);
        }
    return pixels;
}
