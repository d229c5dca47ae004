#include "Runtime/UI/CanvasRenderer.h"

#include <cstring>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasManager.h"

CanvasRenderer::CanvasRenderer(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

Canvas* CanvasRenderer::GetCanvas() const
{
    for (Transform* transform = GetGameObject() != nullptr ? GetGameObject()->GetTransform() : nullptr;
         transform != nullptr; transform = transform->GetParent())
    {
        Vantu::GameObject* gameObject = transform->GetGameObject();
        if (gameObject == nullptr)
            continue;
        if (Vantu::Component* canvas = gameObject->GetComponentExactClassID(ClassID(Canvas)))
            return static_cast<Canvas*>(canvas);
    }
    return nullptr;
}

void CanvasRenderer::MarkChanged()
{
    GetCanvasManager().AddDirtyRenderer(GetCanvas(), this);
}

void CanvasRenderer::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    MarkChanged();
}

void CanvasRenderer::SetIsMask(bool value)
{
    if (value == m_IsMask)
        return;
    m_IsMask = value;
    m_MaskSetUp = value;
    MarkChanged();
}

void CanvasRenderer::SetMaterial(int32_t materialID, int32_t textureID)
{
    if (materialID == m_MaterialID && textureID == m_TextureID)
        return;
    if (materialID != m_MaterialID)
        // The mask's stencil state belongs to the material it was set up for.
        m_MaskSetUp = m_IsMask;
    m_MaterialID = materialID;
    m_TextureID = textureID;
    MarkChanged();
}

void CanvasRenderer::SetVertices(const UI::CanvasVertex* vertices, int32_t count)
{
    if (count < 0 || count > kMaxVertices || vertices == nullptr)
        count = 0;
    if (size_t(count) != m_Vertices.size())
        m_Vertices.resize_uninitialized(size_t(count));
    if (count > 0)
        std::memcpy(m_Vertices.data(), vertices, size_t(count) * sizeof(UI::CanvasVertex));
    MarkChanged();
}

void CanvasRenderer::Clear()
{
    m_Vertices.ClearAndFree();
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    if (m_MaterialID != 0)
        m_MaskSetUp = m_IsMask;
    m_MaterialID = 0;
    m_TextureID = 0;
    MarkChanged();
}

VANTU_IMPLEMENT_OBJECT_CLASS(CanvasRenderer, "CanvasRenderer")
