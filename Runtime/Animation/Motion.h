#pragma once

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectUserList.h"
#include "Runtime/Math/Vector3.h"

// The base of animation assets: the objects that use a motion link
// themselves into its dependents and hear "OnDidModifyMotion" when it
// changes or goes away.
class Motion : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(Motion, NamedObject, Motion)

public:
    Motion(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Motion() override;

    void CleanupBeforeDestroy() override;

    virtual float GetDuration() = 0;
    virtual float GetAverageAngularSpeed() = 0;
    virtual Vector3f GetAverageSpeed() = 0;
    virtual float GetEffectiveSpeed() = 0;
    virtual bool IsLooping() = 0;
    virtual bool HasHumanoidCurves() = 0;
    virtual bool IsLegacy() = 0;
    // Links the other object's list with this motion's, both ways.
    void AddDependent(ObjectUserList& dependents) { m_Dependents.AddLink(dependents); }

    ObjectUserList& GetDependents() { return m_Dependents; }

protected:
    void NotifyDependents();

    ObjectUserList m_Dependents;
};
