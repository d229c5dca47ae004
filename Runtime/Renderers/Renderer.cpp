#include "Runtime/Renderers/Renderer.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/IRendererServices.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
class RendererServices final : public IRendererServices
{
};
RendererServices g_RendererServices;
}  // namespace

Renderer::Renderer(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void Renderer::InitializeClass()
{
    SetModuleInterface<IRendererServices>(&g_RendererServices);
}

void Renderer::CleanupClass()
{
    ClearModuleInterface<IRendererServices>(&g_RendererServices);
}

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(Renderer, "Renderer")

VANTU_CORE_CLASS_REGISTRATION(Renderer)
{
    RegisterClassCallbacks(ClassID(Renderer), &Renderer::RegisterClassRecord, &Renderer::InitializeClass, nullptr,
                           &Renderer::CleanupClass);
}
