#pragma once

#include "Runtime/GameObjects/Behaviour.h"

// Registered by id, name and base; its data and behaviour belong with networking.
class NetworkView : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(NetworkView, Behaviour, NetworkView)

public:
    NetworkView(MemLabelIdentifier label, ObjectCreationMode mode);
};
