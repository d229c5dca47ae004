#include "Runtime/Renderers/FlareLayer.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

FlareLayer::FlareLayer(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(FlareLayer, "FlareLayer")

VANTU_CORE_CLASS_REGISTRATION(FlareLayer)
{
    RegisterClassCallbacks(ClassID(FlareLayer), &FlareLayer::RegisterClassRecord, nullptr, nullptr, nullptr);
}
