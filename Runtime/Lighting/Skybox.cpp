#include "Runtime/Lighting/Skybox.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

Skybox::Skybox(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(Skybox, "Skybox")

VANTU_CORE_CLASS_REGISTRATION(Skybox)
{
    RegisterClassCallbacks(ClassID(Skybox), &Skybox::RegisterClassRecord, nullptr, nullptr, nullptr);
}
