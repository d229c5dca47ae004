/*
 * Generates the type tree of SerializeTestRecord on the first call and returns a reference to that
 * same tree on later calls.
 */
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

#include "Runtime/Serialize/Tests/SerializedFileTestWriter.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

const TypeTree& SerializeTestRecordTree()
{
    static TypeTree* tree = nullptr;
    if (tree == nullptr)
    {
        static SerializeTestRecord layout;
        static TypeTree generated;
        GenerateRecordTree(layout, "Record", generated);
        tree = &generated;
    }
    return *tree;
}
