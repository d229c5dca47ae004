#include "Runtime/Network/NetworkView.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

NetworkView::NetworkView(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(NetworkView, "NetworkView")

VANTU_CORE_CLASS_REGISTRATION(NetworkView)
{
    RegisterClassCallbacks(ClassID(NetworkView), &NetworkView::RegisterClassRecord, nullptr, nullptr, nullptr);
}
