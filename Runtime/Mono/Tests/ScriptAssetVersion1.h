/*
 * Describes one stored script record with a single Transfer function, which both moves the fields
 * and, through GenerateTree, builds the type tree for them. Because data and tree come from the
 * same sequence of calls, they agree on field order, names and alignment.
 */
#pragma once

#include <string>

#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Utilities/Hash128.h"

// A script's stored form before version 2: an assembly identifier in place of the assembly name.
struct ScriptAssetVersion1
{
    std::string name = "Old";
    int32_t executionOrder = 7;
    Hash128 propertiesHash;
    std::string className = "OldBehaviour";
    std::string nameSpace = "Fixtures";
    std::string identifier;
    bool editorScript = true;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The calls below are the layout, so their order matters. Align follows each string and
        // the bool, whose sizes need not end on the boundary where the next field starts.
        transfer.SetVersion(1);
        transfer.Transfer(name, "m_Name");
        transfer.Align();
        transfer.Transfer(executionOrder, "m_ExecutionOrder");
        transfer.Transfer(propertiesHash, "m_PropertiesHash");
        transfer.Transfer(className, "m_ClassName");
        transfer.Align();
        transfer.Transfer(nameSpace, "m_Namespace");
        transfer.Align();
        transfer.Transfer(identifier, "m_AssemblyIdentifier");
        transfer.Align();
        transfer.Transfer(editorScript, "m_IsEditorScript");
        transfer.Align();
    }
    // The stored tree of this layout.
    void GenerateTree(TypeTree& tree)
    {
        TypeTreeTransfer generate(tree, 0, this, (int32_t)sizeof(*this));
        generate.BeginTransfer("Base", "MonoScript", this, 0);
        Transfer(generate);
        generate.EndTransfer();
    }
};
