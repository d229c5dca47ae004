#include "Runtime/Renderers/SpriteRenderer.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

SpriteRenderer::SpriteRenderer(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode, kRendererSprite)
{
}

VANTU_IMPLEMENT_OBJECT_CLASS(SpriteRenderer, "SpriteRenderer")

VANTU_CORE_CLASS_REGISTRATION(SpriteRenderer)
{
    RegisterClassCallbacks(ClassID(SpriteRenderer), &SpriteRenderer::RegisterClassRecord, nullptr, nullptr, nullptr);
}
