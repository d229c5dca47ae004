#pragma once

#include "Runtime/BaseClasses/NamedObject.h"

// Registered by id, name and base; its data and behaviour belong with text rendering.
class Font : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(Font, NamedObject, Font)

public:
    Font(MemLabelIdentifier label, ObjectCreationMode mode);

    // Publishes the fonts' queries to the immediate-mode GUI.
    static void InitializeClass();
    static void CleanupClass();
};
