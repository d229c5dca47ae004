#include "Runtime/Network/MasterServerInterface.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

MasterServerInterface::MasterServerInterface(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(MasterServerInterface, "MasterServerInterface")

VANTU_CORE_CLASS_REGISTRATION(MasterServerInterface)
{
    RegisterClassCallbacks(ClassID(MasterServerInterface), &MasterServerInterface::RegisterClassRecord, nullptr,
                           nullptr, nullptr);
}
