#include "Runtime/IMGUI/GUILayer.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

GUILayer::GUILayer(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(GUILayer, "GUILayer")

VANTU_CORE_CLASS_REGISTRATION(GUILayer)
{
    RegisterClassCallbacks(ClassID(GUILayer), &GUILayer::RegisterClassRecord, nullptr, nullptr, nullptr);
}
