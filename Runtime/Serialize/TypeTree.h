#pragma once

#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"

// One node of a type tree, 24 bytes; the layout is part of stored type trees.
struct TypeTreeNode
{
    uint16_t m_Version;
    uint8_t m_Level;
    uint8_t m_IsArray;
    // Bit 31 set: offset into the common-string buffer; clear: into the
    // tree's own strings.
    uint32_t m_TypeStrOffset;
    uint32_t m_NameStrOffset;
    int32_t m_ByteSize;
    int32_t m_Index;
    uint32_t m_MetaFlag;
};
static_assert(sizeof(TypeTreeNode) == 24, "stored node layout");

class TypeTree;

// A node position in a tree; the end iterator has no tree.
class TypeTreeIterator
{
public:
    TypeTreeIterator() : m_Tree(nullptr), m_Node(0) {}
    TypeTreeIterator(const TypeTree* tree, uint32_t node) : m_Tree(tree), m_Node(node) {}

    bool IsNull() const { return m_Tree == nullptr; }
    const TypeTree* GetTree() const { return m_Tree; }
    uint32_t GetNodeIndex() const { return m_Node; }
    const TypeTreeNode& GetNode() const;
    const char* GetTypeName() const;
    const char* GetFieldName() const;
    int32_t GetByteOffset() const;

    TypeTreeIterator FirstChild() const;
    TypeTreeIterator NextSibling() const;
    TypeTreeIterator Parent() const;
    TypeTreeIterator LastChild() const;
    // Among the children, the field named by the first component of a
    // '.'-joined path, then on down; end when any component is missing.
    TypeTreeIterator FindByPath(const char* path) const;

    friend bool operator==(const TypeTreeIterator& a, const TypeTreeIterator& b)
    {
        return a.m_Tree == b.m_Tree && (a.m_Tree == nullptr || a.m_Node == b.m_Node);
    }

private:
    const TypeTree* m_Tree;
    uint32_t m_Node;
};

// The stored layout of one class: nodes in depth-first order, the names that
// are not common strings, and per node the field's byte offset in the object.
class TypeTree
{
public:
    TypeTree();

    // One root node: version 1, level 0, byte size -1, index -1.
    void Reset();

    TypeTreeIterator Root() const { return TypeTreeIterator(this, 0); }
    TypeTreeNode& GetNode(TypeTreeIterator it) { return m_Nodes[it.GetNodeIndex()]; }
    const TypeTreeNode& GetNode(TypeTreeIterator it) const { return m_Nodes[it.GetNodeIndex()]; }
    size_t GetNodeCount() const { return m_Nodes.size(); }

    // Appends a child of parent with the new-node defaults.
    TypeTreeIterator AddChild(TypeTreeIterator parent);
    void SetTypeName(TypeTreeIterator it, const char* name) { GetNode(it).m_TypeStrOffset = Intern(name); }
    void SetFieldName(TypeTreeIterator it, const char* name) { GetNode(it).m_NameStrOffset = Intern(name); }
    const char* GetString(uint32_t offset) const;
    void SetByteOffset(TypeTreeIterator it, int32_t offset);
    int32_t GetByteOffset(TypeTreeIterator it) const;

    // Replaces the tree by stored nodes and their string table as they stand;
    // the caller has checked that the levels and name offsets are sound.
    void AssignStored(const TypeTreeNode* nodes, size_t nodeCount, const char* strings, size_t stringSize);

    const dynamic_array<TypeTreeNode>& GetNodes() const { return m_Nodes; }
    const dynamic_array<char>& GetStringBuffer() const { return m_Strings; }

private:
    uint32_t Intern(const char* name);

    dynamic_array<TypeTreeNode> m_Nodes;
    dynamic_array<char> m_Strings;
    dynamic_array<int32_t> m_ByteOffsets;
};

inline const TypeTreeNode& TypeTreeIterator::GetNode() const
{
    return m_Tree->GetNode(*this);
}

// Both null: equal; one null: different; both common strings: the same
// pointer; otherwise the same characters.
bool NamesEqual(const char* a, const char* b);
// Same byte size, version, type and field name and AlignAfter bit, and the
// same children, recursively.
bool TreesEqual(TypeTreeIterator a, TypeTreeIterator b);

class Object;
// Replaces the tree by the layout of the object's current transfer body.
void GenerateTypeTree(Object& object, TypeTree& tree, uint32_t options);
