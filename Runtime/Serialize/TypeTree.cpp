/*
 * Walks, builds and compares type trees kept as one flat, depth-first node array in which m_Level
 * alone encodes nesting. Iterators hold a tree pointer and an index, and find relatives by
 * scanning neighbouring levels. Building appends nodes at the end, while names become offsets into
 * either the shared common-string buffer or the tree's own strings. GenerateTypeTree resets a tree
 * and lets the object's transfer body fill it through a TypeTreeTransfer.
 */
#include "Runtime/Serialize/TypeTree.h"

#include <cstring>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Serialize/IScriptInstanceMemory.h"
#include "Runtime/Serialize/TransferOptions.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Strings/CommonString.h"

const char* TypeTreeIterator::GetTypeName() const
{
    return m_Tree->GetString(GetNode().m_TypeStrOffset);
}

const char* TypeTreeIterator::GetFieldName() const
{
    return m_Tree->GetString(GetNode().m_NameStrOffset);
}

int32_t TypeTreeIterator::GetByteOffset() const
{
    return m_Tree->GetByteOffset(*this);
}

// In depth-first order a first child can only be the very next node, so one level check settles
// it.
TypeTreeIterator TypeTreeIterator::FirstChild() const
{
    const dynamic_array<TypeTreeNode>& nodes = m_Tree->GetNodes();
    uint32_t next = m_Node + 1;
    if (next < nodes.size() && nodes[next].m_Level == nodes[m_Node].m_Level + 1)
        return TypeTreeIterator(m_Tree, next);
    return TypeTreeIterator();
}

// Deeper nodes are descendants and are skipped; the first node at the same or a lower level
// decides. With levels 0,1,2,1, node 1 leads to node 3, while node 2 meets level 1 and gets the
// end iterator.
TypeTreeIterator TypeTreeIterator::NextSibling() const
{
    const dynamic_array<TypeTreeNode>& nodes = m_Tree->GetNodes();
    uint8_t level = nodes[m_Node].m_Level;
    for (uint32_t i = m_Node + 1; i < nodes.size(); ++i)
    {
        if (nodes[i].m_Level <= level)
            return nodes[i].m_Level == level ? TypeTreeIterator(m_Tree, i) : TypeTreeIterator();
    }
    return TypeTreeIterator();
}

// Scans backwards for the nearest node exactly one level up. The root has nothing before it, so it
// yields the end iterator, which TypeTreeTransfer::EndTransfer relies on to notice that the
// outermost node was closed.
TypeTreeIterator TypeTreeIterator::Parent() const
{
    const dynamic_array<TypeTreeNode>& nodes = m_Tree->GetNodes();
    uint8_t level = nodes[m_Node].m_Level;
    for (uint32_t i = m_Node; i-- > 0;)
    {
        if (nodes[i].m_Level + 1 == level)
            return TypeTreeIterator(m_Tree, i);
        if (nodes[i].m_Level < level)
            break;
    }
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::LastChild() const
{
    TypeTreeIterator child = FirstChild();
    if (child.IsNull())
        return child;
    for (TypeTreeIterator next = child.NextSibling(); !next.IsNull(); next = next.NextSibling())
        child = next;
    return child;
}

TypeTreeIterator TypeTreeIterator::FindByPath(const char* path) const
{
    const char* dot = std::strchr(path, '.');
    size_t length = dot != nullptr ? (size_t)(dot - path) : std::strlen(path);
    for (TypeTreeIterator child = FirstChild(); !child.IsNull(); child = child.NextSibling())
    {
        const char* name = child.GetFieldName();
        // The terminator check rejects longer names: for the component "size", a field "sizes"
        // matches four characters but name[4] is 's'. The first child that matches decides; later
        // siblings of the same name are not tried.
        if (std::strncmp(name, path, length) == 0 && name[length] == 0)
            return dot != nullptr ? child.FindByPath(dot + 1) : child;
    }
    return TypeTreeIterator();
}

TypeTree::TypeTree() : m_Nodes(kMemTypeTree), m_Strings(kMemTypeTree), m_ByteOffsets(kMemTypeTree)
{
    Reset();
}

void TypeTree::Reset()
{
    m_Nodes.clear();
    m_Strings.clear();
    m_ByteOffsets.clear();
    // The root exists from the start, so the first BeginTransfer fills it in rather than adding a
    // node.
    TypeTreeNode root = {1, 0, 0, 0, 0, -1, -1, 0};
    m_Nodes.push_back(root);
}

void TypeTree::AssignStored(const TypeTreeNode* nodes, size_t nodeCount, const char* strings, size_t stringSize)
{
    m_Nodes.assign(nodes, nodes + nodeCount);
    m_Strings.assign(strings, strings + stringSize);
    // Stored nodes carry no object offsets, so old ones must go; GetByteOffset then answers -1 for
    // each node.
    m_ByteOffsets.clear();
}

// The node goes to the end of the array, so it lands under parent only while parent's subtree is
// the last one there. The append may move the array: references to nodes taken earlier must not be
// used afterwards, though iterators stay usable.
TypeTreeIterator TypeTree::AddChild(TypeTreeIterator parent)
{
    uint8_t level = (uint8_t)(m_Nodes[parent.GetNodeIndex()].m_Level + 1);
    TypeTreeNode node = {1, level, 0, 0, 0, -1, -1, 0};
    m_Nodes.push_back(node);
    return TypeTreeIterator(this, (uint32_t)m_Nodes.size() - 1);
}

const char* TypeTree::GetString(uint32_t offset) const
{
    if ((offset & 0x80000000u) != 0)
    {
        uint32_t common = offset & 0x7FFFFFFFu;
        return common < (uint32_t)kCommonStringBufferSize ? kCommonStringBuffer + common : nullptr;
    }
    return offset < m_Strings.size() ? m_Strings.data() + offset : nullptr;
}

// Common strings get bit 31 set, so buffer offset 5 becomes 0x80000005. Other names are looked up
// in m_Strings and appended with their terminator if absent. Only whole entries match: with "ab"
// and "c" stored, "c" gives 3, but "b" is appended at 5. Existing offsets stay valid because
// strings are only added at the end.
uint32_t TypeTree::Intern(const char* name)
{
    if (const char* common = CommonStringTable::Find(name))
        return (uint32_t)(common - kCommonStringBuffer) | 0x80000000u;
    size_t length = std::strlen(name);
    for (size_t at = 0; at < m_Strings.size();)
    {
        const char* text = m_Strings.data() + at;
        size_t textLength = std::strlen(text);
        if (textLength == length && std::memcmp(text, name, length) == 0)
            return (uint32_t)at;
        at += textLength + 1;
    }
    uint32_t offset = (uint32_t)m_Strings.size();
    m_Strings.insert(m_Strings.end(), name, name + length + 1);
    return offset;
}

// The offset array grows only as far as needed, with -1 for nodes that have none. Setting node 5
// when two entries exist makes six, with 2 to 4 at -1.
void TypeTree::SetByteOffset(TypeTreeIterator it, int32_t offset)
{
    uint32_t node = it.GetNodeIndex();
    if (node >= m_ByteOffsets.size())
        m_ByteOffsets.ResizeFilled(node + 1, -1);
    m_ByteOffsets[node] = offset;
}

int32_t TypeTree::GetByteOffset(TypeTreeIterator it) const
{
    uint32_t node = it.GetNodeIndex();
    return node < m_ByteOffsets.size() ? m_ByteOffsets[node] : -1;
}

bool NamesEqual(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    if (IsCommonStringPointer(a) && IsCommonStringPointer(b))
        return a == b;
    return std::strcmp(a, b) == 0;
}

bool TreesEqual(TypeTreeIterator a, TypeTreeIterator b)
{
    const TypeTreeNode& na = a.GetNode();
    const TypeTreeNode& nb = b.GetNode();
    // The XOR leaves only differing flag bits, and the mask keeps AlignAfter, because that bit
    // changes where the following data lies. Other flags, m_Index and m_IsArray do not affect the
    // result.
    if (na.m_ByteSize != nb.m_ByteSize || na.m_Version != nb.m_Version ||
        ((na.m_MetaFlag ^ nb.m_MetaFlag) & MetaFlag::AlignAfter) != 0 ||
        !NamesEqual(a.GetTypeName(), b.GetTypeName()) || !NamesEqual(a.GetFieldName(), b.GetFieldName()))
        return false;
    TypeTreeIterator ca = a.FirstChild();
    TypeTreeIterator cb = b.FirstChild();
    while (!ca.IsNull() && !cb.IsNull())
    {
        if (!TreesEqual(ca, cb))
            return false;
        ca = ca.NextSibling();
        cb = cb.NextSibling();
    }
    // Both lists must run out together; otherwise one tree has extra children.
    return ca.IsNull() && cb.IsNull();
}

void GenerateTypeTree(Object& object, TypeTree& tree, uint32_t options)
{
    tree.Reset();
    const ClassRecord* record = Object::FindClassRecord(object.GetClassID());
    // Without a class record the size is 0, so no address falls inside the object and no object
    // offsets are recorded.
    TypeTreeTransfer transfer(tree, options, &object, record != nullptr ? record->instanceSize : 0);
    // The script instance of a script component holds fields of the same
    // object; the script runtime gives its range when it is there.
    if (object.GetClassID() == ClassID(ScriptBehaviour))
    {
        if (IScriptInstanceMemory* scripts = GetModuleInterface<IScriptInstanceMemory>())
        {
            const void* base = nullptr;
            int32_t size = 0;
            if (scripts->GetScriptInstanceRange(object, &base, &size))
                transfer.SetScriptRange(base, size);
        }
    }
    // The script range has to be set before this call, since BeginTransfer checks each address
    // against it as the nodes are made.
    object.VirtualTransferTypeTree(transfer);
}
