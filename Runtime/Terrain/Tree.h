#pragma once

#include "Runtime/GameObjects/Component.h"

// Registered by id, name and base; its data and behaviour belong with terrain, trees and wind.
class Tree : public Vantu::Component
{
    VANTU_DECLARE_OBJECT_CLASS(Tree, Vantu::Component, Tree)

public:
    Tree(MemLabelIdentifier label, ObjectCreationMode mode);
};
