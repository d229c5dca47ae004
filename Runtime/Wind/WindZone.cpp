#include "Runtime/Wind/WindZone.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

WindZone::WindZone(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(WindZone, "WindZone")

VANTU_CORE_CLASS_REGISTRATION(WindZone)
{
    RegisterClassCallbacks(ClassID(WindZone), &WindZone::RegisterClassRecord, nullptr, nullptr, nullptr);
}
