/*
 * Registers the halo layer component with the class system; it adds no callbacks and its
 * constructor only forwards to the base.
 */
#include "Runtime/Renderers/HaloLayer.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

HaloLayer::HaloLayer(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(HaloLayer, "HaloLayer")

VANTU_CORE_CLASS_REGISTRATION(HaloLayer)
{
    RegisterClassCallbacks(ClassID(HaloLayer), &HaloLayer::RegisterClassRecord, nullptr, nullptr, nullptr);
}
