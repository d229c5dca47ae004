#include "Runtime/UI/Canvas.h"

#include <cmath>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Startup/IScreenSize.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/UI/CanvasManager.h"

namespace
{
// A chain of parent links is set from code: a cycle must not hang the walk.
const int kMaxCanvasNesting = 1024;
const float kMinimumScale = 0.0001f;
}  // namespace

Canvas::Canvas(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void Canvas::AddToManager()
{
    GetCanvasManager().AddCanvas(this);
}

void Canvas::RemoveFromManager()
{
    GetCanvasManager().RemoveCanvas(this);
}

void Canvas::SetCamera(Camera* camera)
{
    m_Camera = camera;
}

void Canvas::SetParentCanvas(Canvas* parent)
{
    m_ParentCanvas = parent;
}

Canvas& Canvas::GetRootCanvas()
{
    Canvas* canvas = this;
    for (int depth = 0; depth < kMaxCanvasNesting; ++depth)
    {
        Canvas* parent = canvas->m_ParentCanvas;
        if (parent == nullptr || parent == this)
            break;
        canvas = parent;
    }
    return *canvas;
}

Camera* Canvas::GetCamera()
{
    return GetRootCanvas().m_Camera;
}

UI::RenderMode Canvas::GetRenderMode()
{
    Canvas& root = GetRootCanvas();
    if (root.m_RenderMode == UI::kScreenSpaceCamera && static_cast<Camera*>(root.m_Camera) == nullptr)
        return UI::kScreenSpaceOverlay;
    return root.m_RenderMode;
}

void Canvas::AnnounceDimensionsChange()
{
    if (Transform* transform = GetGameObject() != nullptr ? GetGameObject()->GetTransform() : nullptr)
    {
        MessageData data;
        transform->BroadcastMessageAny(kOnRectTransformDimensionsChange, data);
    }
}

void Canvas::SetScaleFactor(float value)
{
    Canvas& root = GetRootCanvas();
    if (std::isnan(value))
        return;
    if (value < kMinimumScale)
        value = kMinimumScale;
    if (value == root.m_ScaleFactor)
        return;
    root.m_ScaleFactor = value;
    root.UpdateCanvasRectTransform(true);
    AnnounceDimensionsChange();
}

void Canvas::SetReferencePixelsPerUnit(float value)
{
    Canvas& root = GetRootCanvas();
    if (std::isnan(value))
        return;
    if (value < kMinimumScale)
        value = kMinimumScale;
    if (value == root.m_ReferencePixelsPerUnit)
        return;
    root.m_ReferencePixelsPerUnit = value;
    AnnounceDimensionsChange();
}

bool Canvas::GetPixelPerfect()
{
    Canvas* canvas = this;
    for (int depth = 0; depth < kMaxCanvasNesting && canvas != nullptr; ++depth)
    {
        if (canvas->m_OverridePixelPerfect || canvas->GetParentCanvas() == nullptr)
            return canvas->m_PixelPerfect;
        canvas = canvas->m_ParentCanvas;
    }
    return GetRootCanvas().m_PixelPerfect;
}

void Canvas::UpdateCanvasRectTransform(bool)
{
    Canvas& root = GetRootCanvas();
    if (&root != this || GetGameObject() == nullptr)
        return;
    UI::RectTransform* rect = dynamic_cast<UI::RectTransform*>(GetGameObject()->GetTransform());
    if (rect == nullptr || GetRenderMode() == UI::kWorldSpace)
        return;
    float width = 0.0f, height = 0.0f;
    Camera* camera = GetRenderMode() == UI::kScreenSpaceCamera ? GetCamera() : nullptr;
    if (camera != nullptr)
    {
        const Rectf pixels = camera->GetPixelRect(false);
        width = pixels.width;
        height = pixels.height;
    }
    else if (IScreenSize* screen = GetModuleInterface<IScreenSize>())
    {
        int screenWidth = 0, screenHeight = 0;
        screen->GetScreenSize(screenWidth, screenHeight);
        width = float(screenWidth);
        height = float(screenHeight);
    }
    const float scale = m_ScaleFactor;
    rect->SetLocalScale(Vector3f(scale, scale, scale));
    rect->SetPivot(Vector2f(0.5f, 0.5f));
    rect->SetSizeDelta(Vector2f(width / scale, height / scale));
    // Nested canvases follow their root.
    for (Canvas* canvas : GetCanvasManager().GetCanvases())
        if (canvas != this && &canvas->GetRootCanvas() == this)
            if (UI::RectTransform* nested = dynamic_cast<UI::RectTransform*>(
                    canvas->GetGameObject() != nullptr ? canvas->GetGameObject()->GetTransform() : nullptr))
                nested->UpdateRectTransform();
}

using Vantu::Material;

static Material* MakeDefaultMaterial(PPtr<Material>& slot, const char* shaderName, const char* materialName)
{
    if (Material* existing = slot)
        return existing;
    Shader* shader = GetScriptMapperPtr() != nullptr ? GetScriptMapper().FindShader(shaderName) : nullptr;
    if (shader == nullptr)
        shader = Shader::GetErrorShader();
    Material* material = Material::CreateMaterial(shader, Material::kDefaultMaterialHideFlags);
    if (material != nullptr)
        material->SetName(materialName);
    slot = material;
    return material;
}

Material* GetDefaultUIMaterial()
{
    static PPtr<Material> s_Material;
    return MakeDefaultMaterial(s_Material, "Canvas/Default", "Default Canvas Material");
}

Material* GetDefaultUITextMaterial()
{
    static PPtr<Material> s_Material;
    return MakeDefaultMaterial(s_Material, "Canvas/Default Text", "Default Canvas Text Material");
}

VANTU_IMPLEMENT_OBJECT_CLASS(Canvas, "Canvas")
