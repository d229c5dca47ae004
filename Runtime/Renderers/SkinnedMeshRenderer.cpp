#include "Runtime/Renderers/SkinnedMeshRenderer.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

SkinnedMeshRenderer::SkinnedMeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode, kRendererSkinnedMesh)
{
}

VANTU_IMPLEMENT_OBJECT_CLASS(SkinnedMeshRenderer, "SkinnedMeshRenderer")

VANTU_CORE_CLASS_REGISTRATION(SkinnedMeshRenderer)
{
    RegisterClassCallbacks(ClassID(SkinnedMeshRenderer), &SkinnedMeshRenderer::RegisterClassRecord, nullptr, nullptr,
                           nullptr);
}
