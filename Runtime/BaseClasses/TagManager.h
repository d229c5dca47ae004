#pragma once

#include "Runtime/BaseClasses/GlobalGameManager.h"

// Registered by id, name and base; its data and behaviour belong with the object model.
class TagManager : public GlobalGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(TagManager, GlobalGameManager, TagManager)

public:
    TagManager(MemLabelIdentifier label, ObjectCreationMode mode);
    bool ClassFlagQuery() const override { return true; }
};
