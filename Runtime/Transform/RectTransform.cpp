/*
 * Defines a RectTransform constructor that just forwards to its base, and registers the class with
 * RegisterClassRecord as its one callback.
 */
#include "Runtime/Transform/RectTransform.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

UI::RectTransform::RectTransform(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(UI::RectTransform, "RectTransform")

VANTU_CORE_CLASS_REGISTRATION(RectTransform)
{
    RegisterClassCallbacks(ClassID(RectTransform), &UI::RectTransform::RegisterClassRecord, nullptr, nullptr, nullptr);
}
