#include "Runtime/Renderers/GraphicsSettings.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/RenderManager.h"

GraphicsSettings::GraphicsSettings(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(GraphicsSettings, "GraphicsSettings")

VANTU_CORE_CLASS_REGISTRATION(GraphicsSettings)
{
    // The graphics settings own the render manager's lifetime.
    RegisterClassCallbacks(ClassID(GraphicsSettings), &GraphicsSettings::RegisterClassRecord,
                           &RenderManager::InitializeClass, nullptr, &RenderManager::CleanupClass);
}
