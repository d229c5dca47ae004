/*
 * Registers the class with the object system under its own name and hands its construction
 * arguments to the base, adding nothing more here.
 */
#include "Runtime/Terrain/SpeedTreeWindAsset.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

SpeedTreeWindAsset::SpeedTreeWindAsset(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(SpeedTreeWindAsset, "SpeedTreeWindAsset")

VANTU_CORE_CLASS_REGISTRATION(SpeedTreeWindAsset)
{
    RegisterClassCallbacks(ClassID(SpeedTreeWindAsset), &SpeedTreeWindAsset::RegisterClassRecord, nullptr, nullptr,
                           nullptr);
}
