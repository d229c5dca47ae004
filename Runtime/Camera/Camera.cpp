#include "Runtime/Camera/Camera.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

Camera::Camera(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(Camera, "Camera")

VANTU_CORE_CLASS_REGISTRATION(Camera)
{
    RegisterClassCallbacks(ClassID(Camera), &Camera::RegisterClassRecord, nullptr, nullptr, nullptr);
}
