#include "Runtime/Navigation/NavMeshAgent.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

NavMeshAgent::NavMeshAgent(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(NavMeshAgent, "NavMeshAgent")
