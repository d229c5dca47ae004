/*
 * A motion tells its dependents of changes by message, and sends it once more on clean-up before
 * cutting the links, so that they still hear it.
 */
#include "Runtime/Animation/Motion.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"

Motion::Motion(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_Dependents(this) {}

Motion::~Motion()
{
    m_Dependents.Clear();
}

void Motion::NotifyDependents()
{
    m_Dependents.SendMessageNoData(kOnDidModifyMotion);
}

void Motion::CleanupBeforeDestroy()
{
    NotifyDependents();
    m_Dependents.Clear();
    Super::CleanupBeforeDestroy();
}

VANTU_IMPLEMENT_ABSTRACT_OBJECT_CLASS(Motion, "Motion")
