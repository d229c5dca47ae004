#pragma once

#include "Runtime/Managers/GlobalGameManager.h"

// Registered by id, name and base; its data and behaviour belong with the renderer components.
class GraphicsSettings : public GlobalGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(GraphicsSettings, GlobalGameManager, GraphicsSettings)

public:
    GraphicsSettings(MemLabelIdentifier label, ObjectCreationMode mode);
};
