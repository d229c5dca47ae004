#include "Runtime/Player/QualitySettings.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

QualitySettings::QualitySettings(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(QualitySettings, "QualitySettings")

VANTU_CORE_CLASS_REGISTRATION(QualitySettings)
{
    RegisterClassCallbacks(ClassID(QualitySettings), &QualitySettings::RegisterClassRecord, nullptr, nullptr, nullptr);
}
