#include "Runtime/Renderers/GraphicsSettings.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

GraphicsSettings::GraphicsSettings(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(GraphicsSettings, "GraphicsSettings")

VANTU_CORE_CLASS_REGISTRATION(GraphicsSettings)
{
    RegisterClassCallbacks(ClassID(GraphicsSettings), &GraphicsSettings::RegisterClassRecord, nullptr, nullptr,
                           nullptr);
}
