#include "Runtime/IMGUI/GUITexture.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

GUITexture::GUITexture(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(GUITexture, "GUITexture")

VANTU_CORE_CLASS_REGISTRATION(GUITexture)
{
    RegisterClassCallbacks(ClassID(GUITexture), &GUITexture::RegisterClassRecord, nullptr, nullptr, nullptr);
}
