/*
 * Records a transfer body as a type tree: each BeginTransfer opens a node below m_Current and each
 * EndTransfer closes it, adding its size to the parent. Begin and end calls must therefore pair
 * up, and sizes, versions and alignment apply to whatever node is open at that moment.
 */
#include "Runtime/Serialize/TypeTreeTransfer.h"

TypeTreeTransfer::TypeTreeTransfer(TypeTree& tree, uint32_t options, const void* objectBase, int32_t objectSize)
    : TransferBase(options),
      m_Tree(tree),
      m_Current(),
      m_ObjectBase((const uint8_t*)objectBase),
      m_ObjectSize(objectSize),
      m_ScriptBase(nullptr),
      m_ScriptSize(0),
      m_Index(0),
      m_TypelessDataPending(false)
{
}

void TypeTreeTransfer::BeginTransfer(const char* name, const char* typeName, const void* address, uint32_t metaFlags)
{
    TypeTreeIterator node;
    if (m_Current.IsNull())
    {
        node = m_Tree.Root();
        m_Tree.GetNode(node).m_MetaFlag = metaFlags;
    }
    else
    {
        // Copied by value before AddChild, which may move the node array.
        uint32_t parentFlags = m_Tree.GetNode(m_Current).m_MetaFlag;
        node = m_Tree.AddChild(m_Current);
        // Children inherit the parent's flags except ChildAligns, which travels upwards only. A
        // parent with 0x8040 and a child passing 0x1000 give 0x1040.
        m_Tree.GetNode(node).m_MetaFlag = (metaFlags | parentFlags) & ~(uint32_t)MetaFlag::ChildAligns;
    }
    m_Tree.SetTypeName(node, typeName);
    m_Tree.SetFieldName(node, name);
    TypeTreeNode& n = m_Tree.GetNode(node);
    // Replaces the default -1, which EndTransfer would otherwise treat as a variable size and
    // never add to.
    n.m_ByteSize = 0;
    if ((n.m_MetaFlag & MetaFlag::Unindexed) != 0 && (m_Options & TransferOption::Unindexed) != 0)
        n.m_Index = -1;
    else
        n.m_Index = m_Index++;

    const uint8_t* at = (const uint8_t*)address;
    if (m_ObjectBase != nullptr && at != nullptr)
    {
        // Script fields are told apart by bit 31: 16 bytes into the script range is stored as
        // 0x80000010. Addresses in neither range leave the offset at -1.
        if (at >= m_ObjectBase && at < m_ObjectBase + m_ObjectSize)
            m_Tree.SetByteOffset(node, (int32_t)(at - m_ObjectBase));
        else if (m_ScriptBase != nullptr && at >= m_ScriptBase && at < m_ScriptBase + m_ScriptSize)
            m_Tree.SetByteOffset(node, (int32_t)((uint32_t)(at - m_ScriptBase) | 0x80000000u));
    }
    m_Current = node;
}

void TypeTreeTransfer::EndTransfer()
{
    TypeTreeIterator child = m_Current;
    m_Current = child.Parent();
    if (m_Current.IsNull())
        return;
    const TypeTreeNode& closed = m_Tree.GetNode(child);
    int32_t childSize = closed.m_ByteSize;
    bool childAligns = (closed.m_MetaFlag & MetaFlag::ChildAligns) != 0;
    TypeTreeNode& parent = m_Tree.GetNode(m_Current);
    // A size of -1 is sticky: children of 4 and 1 bytes make 5, but one variable-sized child makes
    // each enclosing node -1. Alignment padding is not counted.
    parent.m_ByteSize = (parent.m_ByteSize == -1 || childSize == -1) ? -1 : parent.m_ByteSize + childSize;
    if (childAligns)
        parent.m_MetaFlag |= MetaFlag::ChildAligns;
}

// Leaves the array node open after its "size" child, so the element is described next, before
// EndArrayTransfer.
void TypeTreeTransfer::BeginArrayTransfer(const char* name, const char* typeName, const void* sizeAddress,
                                          uint32_t metaFlags)
{
    BeginTransfer(name, typeName, nullptr, metaFlags);
    m_Tree.GetNode(m_Current).m_IsArray = 1;
    BeginTransfer("size", CommonString::kInt, sizeAddress, 0);
    SetByteSize(4);
    EndTransfer();
}

void TypeTreeTransfer::EndArrayTransfer()
{
    SetByteSize(-1);
    EndTransfer();
}

// Marks the child closed last, so it must run after that child's EndTransfer and while the parent
// is still open.
void TypeTreeTransfer::Align()
{
    if (m_Current.IsNull())
        return;
    TypeTreeIterator last = m_Current.LastChild();
    if (last.IsNull())
        return;
    m_Tree.GetNode(last).m_MetaFlag |= MetaFlag::AlignAfter;
    m_Tree.GetNode(m_Current).m_MetaFlag |= MetaFlag::ChildAligns;
}

void TypeTreeTransfer::SetVersion(int version)
{
    if (m_Current.IsNull())
        return;
    m_Tree.GetNode(m_Current).m_Version = (uint16_t)version;
}

void TypeTreeTransfer::TransferTypelessDataHeader(uint32_t&, const char* name, uint32_t metaFlags)
{
    uint32_t size = 0;
    uint8_t element = 0;
    BeginArrayTransfer(name, "TypelessData", &size, metaFlags);
    BeginTransfer("data", CommonString::kUInt8, &element, metaFlags);
    SetByteSize(1);
    EndTransfer();
    m_TypelessDataPending = true;
    SetByteSize(-1);
    EndTransfer();
    // The array node is closed by now, so it is the last child that gets AlignAfter.
    Align();
}
