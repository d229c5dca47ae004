#include "Runtime/IMGUI/GUILayer.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/IGUILayerRenderer.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
class GUILayerRenderer final : public IGUILayerRenderer
{
};
GUILayerRenderer g_GUILayerRenderer;
}  // namespace

GUILayer::GUILayer(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void GUILayer::InitializeClass()
{
    SetModuleInterface<IGUILayerRenderer>(&g_GUILayerRenderer);
}

void GUILayer::CleanupClass()
{
    ClearModuleInterface<IGUILayerRenderer>(&g_GUILayerRenderer);
}

VANTU_IMPLEMENT_OBJECT_CLASS(GUILayer, "GUILayer")

VANTU_CORE_CLASS_REGISTRATION(GUILayer)
{
    RegisterClassCallbacks(ClassID(GUILayer), &GUILayer::RegisterClassRecord, &GUILayer::InitializeClass, nullptr,
                           &GUILayer::CleanupClass);
}
