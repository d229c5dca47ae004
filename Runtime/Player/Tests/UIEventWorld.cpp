#include "Runtime/Player/Tests/UIEventWorld.h"

#include <cstdio>
#include <string>

#include "Platform/Device/DeviceInfo.h"
#include "Platform/Keyboard/Keyboard.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/AnimationRuntime/CRC32.h"
#include "Runtime/AnimationRuntime/ClipBuilder.h"
#include "Runtime/AnimationRuntime/ControllerBuilder.h"
#include "Runtime/AnimationRuntime/ValueArray.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/Utilities/RuntimePlatform.h"

namespace
{
UIEventWorldTest* s_World = nullptr;

constexpr float kViewHeight = 480.0f;

// Fingers are placed in screen pixels from the bottom left, as scripts read
// them; the view's points run from the top left.
void World_Frame()
{
    if (s_World != nullptr)
        s_World->RunFrame();
}

void World_Wait(double seconds)
{
    if (s_World != nullptr)
        s_World->Wait(seconds);
}

int World_TouchBegin(float x, float y)
{
    if (s_World == nullptr)
        return -1;
    s_World->m_Fingers.push_back(s_World->m_Touches.Begin(&s_World->m_Main, x, kViewHeight - y, 1.0));
    return (int)s_World->m_Fingers.size() - 1;
}

TouchKit::PlatformTouch* Finger(int finger)
{
    if (s_World == nullptr || finger < 0 || finger >= (int)s_World->m_Fingers.size())
        return nullptr;
    return s_World->m_Fingers[(size_t)finger];
}

void World_TouchMove(int finger, float x, float y)
{
    if (TouchKit::PlatformTouch* touch = Finger(finger))
        s_World->m_Touches.Move(touch, x, kViewHeight - y, 1.0);
}

void World_TouchHold(int finger)
{
    if (TouchKit::PlatformTouch* touch = Finger(finger))
        s_World->m_Touches.Hold(touch, 1.0);
}

void World_TouchEnd(int finger)
{
    if (TouchKit::PlatformTouch* touch = Finger(finger))
    {
        s_World->m_Touches.End(touch, 1.0);
        s_World->m_Fingers[(size_t)finger] = nullptr;
    }
}

void World_Mouse(float x, float y)
{
    if (s_World != nullptr)
        s_World->m_Input->mousePosition = Vector2f(x, y);
}

void World_Scroll(float x, float y)
{
    if (s_World != nullptr)
        s_World->m_Input->scrollDelta = Vector2f(x, y);
}

void World_MouseButton(int button, bool down)
{
    if (s_World != nullptr)
        s_World->m_Input->ApplyKeyEvent(InputManager::kMouseButton0KeyCode + button, down);
}

void World_Key(ScriptingString* name, bool down)
{
    if (s_World != nullptr)
        s_World->m_Input->ApplyKeyEvent(InputManager::KeyCodeForName(ScriptingStringToUTF8(name)), down);
}

// The scripting API reads camera depths, culling masks and clip planes only.
void World_SetCamera(ScriptingObject* camera, float depth, int cullingMask, float farPlane)
{
    if (Camera* native = static_cast<Camera*>(GetCachedPtrFromScriptingWrapper(camera)))
    {
        native->SetDepth(depth);
        native->SetCullingMask((uint32_t)cullingMask);
        native->SetFar(farPlane);
    }
}

// Scripts cannot add a sprite renderer themselves.
void World_AddSpriteRenderer(ScriptingObject* gameObject, int sortingLayerID, int sortingOrder)
{
    auto* native = static_cast<Vantu::GameObject*>(GetCachedPtrFromScriptingWrapper(gameObject));
    if (native == nullptr)
        return;
    std::string error;
    if (auto* renderer = static_cast<Renderer*>(AddComponentByName(*native, "SpriteRenderer", &error)))
    {
        renderer->SetSortingLayerID(sortingLayerID);
        renderer->SetSortingOrder((int16_t)sortingOrder);
    }
}

// The canvas frame as the player runs it: the scripts' rebuild, then the
// batches of world, camera and overlay canvases (which give the renderers
// their depths).
void World_UpdateCanvases()
{
    UI::CanvasManager::SendWillRenderCanvases();
    UI::CanvasManager::UpdateWorldCanvases();
    UI::CanvasManager::UpdateCameraCanvases();
    UI::CanvasManager::RenderOverlays();
}

// Scripts read a canvas's placement and sorting but do not set them.
void World_SetCanvas(ScriptingObject* canvas, int renderMode, ScriptingObject* camera, int sortingOrder,
                     bool pixelPerfect)
{
    auto* native = static_cast<UI::Canvas*>(GetCachedPtrFromScriptingWrapper(canvas));
    if (native == nullptr)
        return;
    native->SetRenderMode((UI::RenderMode)renderMode);
    native->SetCamera(camera != nullptr ? static_cast<Camera*>(GetCachedPtrFromScriptingWrapper(camera)) : nullptr);
    native->SetSortingOrder(sortingOrder);
    native->SetPixelPerfect(pixelPerfect);
}

void World_SetIgnoreParentGroups(ScriptingObject* group, bool ignore)
{
    if (auto* native = static_cast<UI::CanvasGroup*>(GetCachedPtrFromScriptingWrapper(group)))
        native->SetIgnoreParentGroups(ignore);
}

// Sets the flag and tells the branch, as a change of the group would.
void World_SetGroupInteractable(ScriptingObject* group, bool interactable)
{
    if (auto* native = static_cast<UI::CanvasGroup*>(GetCachedPtrFromScriptingWrapper(group)))
    {
        native->SetInteractable(interactable);
        native->NotifyChanged();
    }
}

const char* const kSelectionTriggers[] = {"Normal", "Highlighted", "Pressed", "Disabled"};

uint32_t TriggerId(const char* name)
{
    return (uint32_t)Animator::StringToHash(name);
}

// An animator on the game object, with (or without) a one-state controller
// whose parameters are the four triggers of the selection states; the
// controller lives until the test ends.
ScriptingObject* World_AddTriggerAnimator(ScriptingObject* gameObject, bool withController)
{
    auto* native = static_cast<Vantu::GameObject*>(GetCachedPtrFromScriptingWrapper(gameObject));
    if (s_World == nullptr || native == nullptr)
        return nullptr;
    std::string error;
    auto* animator = static_cast<Animator*>(AddComponentByName(*native, "Animator", &error));
    if (animator == nullptr || !withController)
        return animator != nullptr ? ScriptingWrapperFor(animator) : nullptr;
    auto* clip =
        static_cast<AnimationClip*>(Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
    s_World->m_MadeAssets.push_back(clip->GetInstanceID());
    GenericBinding hips;
    hips.path = Kinemot::ComputeCRC32("Hips");
    hips.attribute = 1;
    hips.classID = 4;
    clip->m_CurveBindings.genericBindings = {hips};
    Kinemot::ClipDescription clipDescription;
    for (float end : {1.0f, 2.0f, 3.0f})
        clipDescription.curves.streamed.push_back(
            {Kinemot::CurveKey{0, 0, end, end}, Kinemot::CurveKey{1, end, end, end}});
    clipDescription.stopTime = 1;
    clip->SetMuscleClip(Kinemot::BuildClipMuscleConstant(clipDescription, clip->GetAllocator()), 4096);
    auto* controller = static_cast<AnimatorController*>(
        Object::Produce(ClassID(AnimatorController), 0, kMemBaseObject, kCreateObjectDefault));
    s_World->m_MadeAssets.push_back(controller->GetInstanceID());
    Kinemot::ControllerDescription description = Kinemot::SizedControllerDescription(1, 1, 0, 0);
    description.parameters.clear();
    for (const char* name : kSelectionTriggers)
        description.parameters.push_back({TriggerId(name), Kinemot::kTriggerType, 0});
    controller->SetControllerConstant(Kinemot::BuildControllerConstant(description, controller->GetAllocator()), 4096);
    controller->GetAnimationClips().push_back(PPtr<AnimationClip>(clip));
    controller->OnAfterLoad(0);
    animator->SetController(controller);
    // Scripts' parameter setters act only on a bound animator.
    animator->EnsureReady();
    return ScriptingWrapperFor(animator);
}

// The selection triggers that are set, blank-separated in state order.
ScriptingString* World_SetTriggers(ScriptingObject* animatorObject)
{
    auto* animator = static_cast<Animator*>(GetCachedPtrFromScriptingWrapper(animatorObject));
    if (animator == nullptr || !animator->EnsureReady())
        return ScriptingStringNew("not ready");
    const Kinemot::AnimatorRecords& records = animator->GetRuntimeRecords();
    const Kinemot::ValueArrayConstant* constant = records.m_ControllerConstant->m_Values.Get();
    const Kinemot::ValueArray& values = *records.m_AvatarMemory->m_ControllerMemory->m_Values.Get();
    std::string set;
    for (const char* name : kSelectionTriggers)
    {
        const int32_t index = Kinemot::FindValueIndex(constant, TriggerId(name));
        if (index >= 0 && values.m_BoolValues[constant->m_ValueArray[(size_t)index].m_Index] != 0)
            set += (set.empty() ? "" : " ") + std::string(name);
    }
    return ScriptingStringNew(set.c_str());
}

// An RGBA texture whose pixels are white with the given alphas (0-255),
// row 0 at the bottom; it lives until the test ends.
ScriptingObject* World_MakeTexture(int width, int height, bool readable, ScriptingArray* alphas)
{
    if (s_World == nullptr || width <= 0 || height <= 0 || width > 256 || height > 256)
        return nullptr;
    auto* texture =
        static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
    s_World->m_MadeAssets.push_back(texture->GetInstanceID());
    texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1);
    std::vector<ColorRGBA32> pixels((size_t)(width * height), ColorRGBA32(255, 255, 255, 255));
    const int count = alphas != nullptr ? (int)GetScriptingArrayLength(alphas) : 0;
    for (int i = 0; i < count && i < (int)pixels.size(); ++i)
        pixels[(size_t)i].a = (uint8_t) * static_cast<int32_t*>(ScriptingArrayElementAddress(alphas, (size_t)i, 4));
    texture->SetPixels32(0, pixels.data(), (int)pixels.size());
    texture->SetIsReadable(readable);
    return ScriptingWrapperFor(texture);
}

// A sprite over the pixel rectangle (x, y, width, height) of the texture with
// the given borders (left, bottom, right, top) and pixels per unit; padding
// trims that many transparent pixels off each side of the packed rectangle,
// and a tight-packed sprite keeps no texture rectangle.
ScriptingObject* World_MakeSprite(ScriptingObject* texture, const Rectf* rect, const Vector4f* border,
                                  float pixelsPerUnit, const Vector4f* padding, bool tightPacked)
{
    if (s_World == nullptr)
        return nullptr;
    auto* sprite = static_cast<Sprite*>(Object::Produce(ClassID(Sprite), 0, kMemBaseObject, kCreateObjectDefault));
    s_World->m_MadeAssets.push_back(sprite->GetInstanceID());
    SpriteRenderData& data = sprite->GetWritableRenderData();
    data.texture = static_cast<Texture2D*>(GetCachedPtrFromScriptingWrapper(texture));
    data.textureRect = Rectf{rect->x + padding->x, rect->y + padding->y, rect->width - padding->x - padding->z,
                             rect->height - padding->y - padding->w};
    data.textureRectOffset = Vector2f(padding->x, padding->y);
    data.settingsRaw = tightPacked ? 1u : 0u;
    sprite->SetRect(*rect);
    sprite->SetBorder(*border);
    sprite->SetPixelsToUnits(pixelsPerUnit);
    return ScriptingWrapperFor(sprite);
}

// A material over a shader made from the given text; both live until the
// test ends.
ScriptingObject* World_MakeMaterial(ScriptingString* shaderText)
{
    if (s_World == nullptr || shaderText == nullptr)
        return nullptr;
    auto* shader = static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemShader, kCreateObjectDefault));
    s_World->m_MadeAssets.push_back(shader->GetInstanceID());
    shader->SetScriptTextAndApply(ScriptingStringToUTF8(shaderText));
    Vantu::Material* material = Vantu::Material::CreateMaterial(shader, 0);
    s_World->m_MadeAssets.push_back(material->GetInstanceID());
    material->SetName(shader->GetScriptName().c_str());
    return ScriptingWrapperFor(material);
}

// The material's float property, -1 when it has none.
float World_GetMaterialFloat(ScriptingObject* material, ScriptingString* name)
{
    auto* native = static_cast<Vantu::Material*>(GetCachedPtrFromScriptingWrapper(material));
    if (native == nullptr || name == nullptr)
        return -1.0f;
    const int32_t id = FastPropertyName::Intern(ScriptingStringToUTF8(name).c_str());
    return native->HasProperty(id) ? native->GetFloat(id) : -1.0f;
}

bool World_IsMask(ScriptingObject* renderer)
{
    auto* native = static_cast<UI::CanvasRenderer*>(GetCachedPtrFromScriptingWrapper(renderer));
    return native != nullptr && native->GetIsMask();
}

// A font that lives until the test ends: a dynamic one over the DejaVu
// file, or a static one of printable ASCII at that size.
ScriptingObject* World_MakeFont(bool dynamic, int size)
{
    if (s_World == nullptr)
        return nullptr;
    Font* font = nullptr;
    if (dynamic)
        font = MakeDynamicTestFont("DejaVuSans.ttf", size);
    else
    {
        font = MakeTestFont();
        StaticTestFontMetrics metrics;
        metrics.fontSize = size;
        FillStaticTestFont(*font, metrics);
    }
    s_World->m_MadeAssets.push_back(font->GetInstanceID());
    return ScriptingWrapperFor(font);
}

// The notice a font gives when its glyph texture was rebuilt.
void World_RebuildFontTexture(ScriptingObject* font)
{
    if (Font* native = static_cast<Font*>(GetCachedPtrFromScriptingWrapper(font)))
        native->InvokeTextureRebuilt();
}

void World_SetScreenSize(int width, int height)
{
    if (s_World != nullptr && width > 0 && height > 0)
        SetScreenSizeFromSurface(width, height);
}

// The density the main display reports; a negative one removes the display.
void World_SetScreenDPI(float dpi)
{
    if (s_World == nullptr)
        return;
    s_World->m_Display.dpi = dpi;
    s_World->m_RegisteredDisplay.reset();
    if (dpi >= 0.0f)
        s_World->m_RegisteredDisplay.emplace(&s_World->m_Display);
}

// The on-screen keyboard as the host drives it: typed text, Done, Cancel,
// and what the keyboard now holds and was opened with.
void World_TypeText(ScriptingString* text)
{
    KeyboardKit::TypeText(ScriptingStringToUTF8(text).c_str());
}

void World_KeyboardSubmit()
{
    KeyboardKit::Submit();
}

void World_KeyboardCancel()
{
    KeyboardKit::Cancel();
}

ScriptingString* World_KeyboardText()
{
    const char* text = VantuKeyboardGetText();
    return ScriptingStringNew(text != nullptr ? text : "");
}

// Type, multiline and secure packed as type | multiline << 8 | secure << 9;
// -1 while the keyboard is down.
int World_KeyboardRequest()
{
    if (!VantuKeyboardIsActive())
        return -1;
    const KeyboardKit::KeyboardRequest& request = KeyboardKit::GetLastRequest();
    return request.keyboardType | (request.multiline ? 1 << 8 : 0) | (request.secure ? 1 << 9 : 0);
}

bool World_KeyboardInputHidden()
{
    return KeyboardKit::IsInputHidden();
}

void World_SetPlatform(int platform)
{
    SetRuntimePlatformOverrideForTests(platform);
}

void World_SetComposition(ScriptingString* text)
{
    if (s_World != nullptr)
        s_World->m_Input->compositionString = ScriptingStringToUTF8(text);
}

// A key press as the host queues it for the scripts' GUI events.
void World_PushKey(int keyCode, int character, int modifiers)
{
    InputEvent event;
    event.m_Type = kEventKeyDown;
    event.m_KeyCode = (uint16_t)keyCode;
    event.m_Character = (uint16_t)character;
    event.m_Modifiers = modifiers;
    GetInputEventQueue().Push(event);
}

// The renderer's vertex positions, "x,y" each, blank-separated.
ScriptingString* World_RendererVertices(ScriptingObject* renderer)
{
    std::string text;
    auto* native = static_cast<UI::CanvasRenderer*>(GetCachedPtrFromScriptingWrapper(renderer));
    if (native == nullptr)
        return ScriptingStringNew("");
    for (int32_t i = 0; i < native->GetVertexCount(); ++i)
    {
        const Vector3f& p = native->GetVertices()[i].position;
        char item[64];
        snprintf(item, sizeof(item), "%s%g,%g", i == 0 ? "" : " ", p.x, p.y);
        text += item;
    }
    return ScriptingStringNew(text.c_str());
}

void RegisterWorldCalls()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    AddInternalCallToRuntime("UITests.World::Frame", (const void*)World_Frame);
    AddInternalCallToRuntime("UITests.World::Wait", (const void*)World_Wait);
    AddInternalCallToRuntime("UITests.World::TouchBegin", (const void*)World_TouchBegin);
    AddInternalCallToRuntime("UITests.World::TouchMove", (const void*)World_TouchMove);
    AddInternalCallToRuntime("UITests.World::TouchHold", (const void*)World_TouchHold);
    AddInternalCallToRuntime("UITests.World::TouchEnd", (const void*)World_TouchEnd);
    AddInternalCallToRuntime("UITests.World::Mouse", (const void*)World_Mouse);
    AddInternalCallToRuntime("UITests.World::Scroll", (const void*)World_Scroll);
    AddInternalCallToRuntime("UITests.World::MouseButton", (const void*)World_MouseButton);
    AddInternalCallToRuntime("UITests.World::Key", (const void*)World_Key);
    AddInternalCallToRuntime("UITests.World::SetCamera", (const void*)World_SetCamera);
    AddInternalCallToRuntime("UITests.World::AddSpriteRenderer", (const void*)World_AddSpriteRenderer);
    AddInternalCallToRuntime("UITests.World::UpdateCanvases", (const void*)World_UpdateCanvases);
    AddInternalCallToRuntime("UITests.World::SetCanvas", (const void*)World_SetCanvas);
    AddInternalCallToRuntime("UITests.World::SetIgnoreParentGroups", (const void*)World_SetIgnoreParentGroups);
    AddInternalCallToRuntime("UITests.World::SetGroupInteractable", (const void*)World_SetGroupInteractable);
    AddInternalCallToRuntime("UITests.World::AddTriggerAnimator", (const void*)World_AddTriggerAnimator);
    AddInternalCallToRuntime("UITests.World::SetTriggers", (const void*)World_SetTriggers);
    AddInternalCallToRuntime("UITests.World::MakeTexture", (const void*)World_MakeTexture);
    AddInternalCallToRuntime("UITests.World::MakeSprite", (const void*)World_MakeSprite);
    AddInternalCallToRuntime("UITests.World::MakeMaterial", (const void*)World_MakeMaterial);
    AddInternalCallToRuntime("UITests.World::GetMaterialFloat", (const void*)World_GetMaterialFloat);
    AddInternalCallToRuntime("UITests.World::IsMask", (const void*)World_IsMask);
    AddInternalCallToRuntime("UITests.World::MakeFont", (const void*)World_MakeFont);
    AddInternalCallToRuntime("UITests.World::RebuildFontTexture", (const void*)World_RebuildFontTexture);
    AddInternalCallToRuntime("UITests.World::SetScreenSize", (const void*)World_SetScreenSize);
    AddInternalCallToRuntime("UITests.World::SetScreenDPI", (const void*)World_SetScreenDPI);
    AddInternalCallToRuntime("UITests.World::TypeText", (const void*)World_TypeText);
    AddInternalCallToRuntime("UITests.World::KeyboardSubmit", (const void*)World_KeyboardSubmit);
    AddInternalCallToRuntime("UITests.World::KeyboardCancel", (const void*)World_KeyboardCancel);
    AddInternalCallToRuntime("UITests.World::KeyboardText", (const void*)World_KeyboardText);
    AddInternalCallToRuntime("UITests.World::KeyboardRequest", (const void*)World_KeyboardRequest);
    AddInternalCallToRuntime("UITests.World::KeyboardInputHidden", (const void*)World_KeyboardInputHidden);
    AddInternalCallToRuntime("UITests.World::SetPlatform", (const void*)World_SetPlatform);
    AddInternalCallToRuntime("UITests.World::SetComposition", (const void*)World_SetComposition);
    AddInternalCallToRuntime("UITests.World::PushKey", (const void*)World_PushKey);
    AddInternalCallToRuntime("UITests.World::RendererVertices", (const void*)World_RendererVertices);
}
}  // namespace

void UIEventWorldTest::SetUp()
{
    ScriptWorldTest::SetUp();
    RegisterWorldCalls();
    m_PreviousInput = GetManagerFromTable(kInputManagerSlot);
    m_Input = MakeLiveObject<InputManager>();
    SetManagerSlot(kInputManagerSlot, m_Input);
    // Touches stay touches: the UI's touch module reads them, and the
    // standalone module's mouse is set by hand.
    m_Input->touchesDriveMouse = false;
    m_PreviousPhysics = GetManagerFromTable(kPhysicsManagerSlot);
    m_Physics = MakeLiveObject<PhysicsManager>();
    SetManagerSlot(kPhysicsManagerSlot, m_Physics);
    m_Physics->OnAfterLoad(0);
    m_Physics2D.Start();
    // Scripts read the screen's size from the screen manager.
    if (GetScreenManagerPtr() == nullptr)
    {
        CreateScreenManager();
        m_MadeScreenManager = true;
    }
    m_PreviousScreenWidth = GetScreenManager().GetWidth();
    m_PreviousScreenHeight = GetScreenManager().GetHeight();
    m_PreviousWindow = GetRenderManager().GetWindowRect();
    SetScreenSizeFromSurface(320, (int)kViewHeight);
    m_Main.boundsWidth = 320.0f;
    m_Main.boundsHeight = kViewHeight;
    TouchKit::SetMainView(&m_Main);
    TouchTableReset();
    TouchFrameStep();
    m_Input->FinishInputFrame();
    GetInputEventQueue().Clear();
    KeyboardKit::ResetKeyboard();
    s_World = this;
}

void UIEventWorldTest::TearDown()
{
    s_World = nullptr;
    SetRuntimePlatformOverrideForTests(-1);
    KeyboardKit::ResetKeyboard();
    m_RegisteredDisplay.reset();
    for (auto it = m_MadeAssets.rbegin(); it != m_MadeAssets.rend(); ++it)
        if (Object* made = Object::IDToPointer(*it))
            DestroySingleObject(made);
    m_MadeAssets.clear();
    SetScreenSizeFromSurface(m_PreviousScreenWidth, m_PreviousScreenHeight);
    GetRenderManager().SetWindowRect(m_PreviousWindow);
    if (m_MadeScreenManager)
        ReleaseScreenManager();
    m_MadeScreenManager = false;
    TouchInputCleanup();
    TouchKit::SetMainView(nullptr);
    GetInputEventQueue().Clear();
    ScriptWorldTest::TearDown();
    m_Physics2D.Stop();
    SetManagerSlot(kPhysicsManagerSlot, m_PreviousPhysics);
    DestroySingleObject(m_Physics);
    SetManagerSlot(kInputManagerSlot, m_PreviousInput);
    DestroySingleObject(m_Input);
}

void UIEventWorldTest::RunFrame()
{
    m_Touches.Deliver();
    TouchFrameStep();
    m_Input->StepInput();
    Frame();
    m_Input->FinishInputFrame();
}

void UIEventGlesWorldTest::SetUp()
{
    if (!VantuTesting::MakeHeadlessGlesContextCurrent(kCameraGLESTestWidth, kCameraGLESTestHeight))
        GTEST_SKIP() << "no surfaceless EGL context";
    ResetGlesContextState(kCameraGLESTestWidth, kCameraGLESTestHeight);
    EnsureEngineClassesInitialized();
    m_Caps = GetGraphicsCaps();
    {
        // The device lists the context's extensions as it starts.
        ConsoleCapture quiet;
        m_Device = CreateGfxDeviceGLES30();
    }
    ASSERT_NE(nullptr, m_Device);
    SetGfxDevice(m_Device);
    GetShaderGlobalState().keywordWordCount = 2;
    m_Device->BeginFrame();
    // Default materials made without this device go now, so that the scripts'
    // cached ones read as destroyed and are asked for again.
    GetDefaultCanvasMaterial();
    GetDefaultCanvasTextMaterial();
    UIEventWorldTest::SetUp();
}

void UIEventGlesWorldTest::TearDown()
{
    if (m_Device == nullptr)
        return;
    UIEventWorldTest::TearDown();
    m_Device->EndFrame();
    SetGfxDevice(nullptr);
    VANTU_DELETE(m_Device, kMemGfxDevice);
    m_Device = nullptr;
    // Tests of other areas start their devices on this context too.
    ResetGlesContextState(kCameraGLESTestWidth, kCameraGLESTestHeight);
    GetGraphicsCaps() = m_Caps;
    GetShaderGlobalState().globalKeywords[0] = GetShaderGlobalState().globalKeywords[1] = 0;
}
