/*
 * Describes the stored layout of a class by running its transfer body with no data moved: what the
 * body passes to Transfer becomes a node with a name, a type name and, for basic types, a byte
 * size. Composite types recurse until basic types are reached, and the nesting of Begin and End
 * calls gives the tree its shape, so the calls must pair up. SetByteSize and AddMetaFlag work on
 * whichever node is current when they are called.
 */
#pragma once

// Builds the type tree of a transfer body. Heavy templates: include only where
// class bodies are instantiated.

#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTree.h"

class TypeTreeTransfer : public TransferBase
{
public:
    TypeTreeTransfer(TypeTree& tree, uint32_t options, const void* objectBase, int32_t objectSize);

    void SetScriptRange(const void* base, int32_t size)
    {
        m_ScriptBase = (const uint8_t*)base;
        m_ScriptSize = size;
    }

    void BeginTransfer(const char* name, const char* typeName, const void* address, uint32_t metaFlags);
    void EndTransfer();
    void BeginArrayTransfer(const char* name, const char* typeName, const void* sizeAddress, uint32_t metaFlags);
    void EndArrayTransfer();
    void Align();
    void SetVersion(int version);
    void SetByteSize(int32_t size) { m_Tree.GetNode(m_Current).m_ByteSize = size; }
    void AddMetaFlag(uint32_t flags) { m_Tree.GetNode(m_Current).m_MetaFlag |= flags; }
    TypeTreeIterator GetCurrent() const { return m_Current; }

    void TransferTypelessDataHeader(uint32_t& size, const char* name, uint32_t metaFlags = 0);
    void TransferTypelessData(uint32_t, const void*) { m_TypelessDataPending = false; }
    void ArmResourceImage() {}

    template <class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0);

private:
    template <class T>
    void TransferBasic(T& data, const char* name, uint32_t metaFlags)
    {
        BeginTransfer(name, TransferTraits::BasicTypeName<T>::Get(), &data, metaFlags);
        SetByteSize((int32_t)sizeof(T));
        EndTransfer();
    }

    TypeTree& m_Tree;
    TypeTreeIterator m_Current;
    const uint8_t* m_ObjectBase;
    int32_t m_ObjectSize;
    const uint8_t* m_ScriptBase;
    int32_t m_ScriptSize;
    int32_t m_Index;
    bool m_TypelessDataPending;
};

template <class T>
void TypeTreeTransfer::Transfer(T& data, const char* name, uint32_t metaFlags)
{
    using namespace TransferTraits;
    if constexpr (kIsBasic<T>)
        TransferBasic(data, name, metaFlags);
    else if constexpr (kIsString<T>)
    {
        BeginTransfer(name, CommonString::kString, &data, metaFlags);
        // The characters are described by one dummy char, so an empty string and a long one give
        // the same nodes.
        BeginArrayTransfer("Array", "Array", nullptr, 0);
        char element = 0;
        TransferBasic(element, "data", 0);
        EndArrayTransfer();
        Align();
        EndTransfer();
    }
    else if constexpr (kIsArray<T> || kIsAssociative<T>)
    {
        typedef typename std::conditional_t<kIsArray<T>, ArrayKind<T>, AssociativeKind<T>>::Element Element;
        BeginTransfer(name, TypeName<T>(), &data, metaFlags);
        BeginArrayTransfer("Array", "Array", nullptr, 0);
        // One value-initialised element describes them all, so an empty container still shows its
        // element type. A vector of int32_t gets a single "data" node of 4 bytes, whatever its
        // length.
        Element element{};
        Transfer(element, "data", 0);
        EndArrayTransfer();
        EndTransfer();
    }
    else if constexpr (kIsPair<T>)
    {
        BeginTransfer(name, CommonString::kPair, &data, metaFlags);
        Transfer(data.first, "first", 0);
        Transfer(data.second, "second", 0);
        EndTransfer();
    }
    else if constexpr (kIsPPtr<T>)
    {
        BeginTransfer(name, TypeName<T>(), &data, metaFlags);
        int32_t fileID = 0;
        int64_t pathID = 0;
        // A reference is described by two locals, 4 bytes of file id and 8 of path id, and not by
        // what the PPtr itself holds.
        TransferBasic(fileID, "m_FileID", 1);
        TransferBasic(pathID, "m_PathID", 1);
        EndTransfer();
    }
    else
    {
        BeginTransfer(name, T::GetTypeString(), &data, metaFlags);
        // The body calls back into this object, so its fields become children of the node just
        // opened.
        data.Transfer(*this);
        EndTransfer();
    }
}
