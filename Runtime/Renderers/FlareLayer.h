#pragma once

#include "Runtime/GameObjects/Behaviour.h"

// Marks its game object's camera as one whose images show lens flares.
class FlareLayer : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(FlareLayer, Behaviour, FlareLayer)

public:
    FlareLayer(MemLabelIdentifier label, ObjectCreationMode mode);

    void AddToManager() override;
    void RemoveFromManager() override;

private:
    // The camera it registered, by instance id: that one leaves again even
    // when it went first; 0 when none.
    int32_t m_RegisteredCamera = 0;
};
