#include "Runtime/Terrain/Tree.h"

#include "Runtime/BaseClasses/ClassRegistration.h"

Tree::Tree(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

VANTU_IMPLEMENT_OBJECT_CLASS(Tree, "Tree")
