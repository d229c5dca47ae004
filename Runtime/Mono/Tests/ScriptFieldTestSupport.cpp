/*
 * Moves the stored fields of a fixture script instance through the stream, safe and byte-swapped
 * transfers, and turns type trees into text that a test can compare. The reads and the write go
 * through TransferScriptInstance, under a different transfer for each form, with the caller's
 * class record passed on. The tree from BuildScriptFieldTree is what DescribeTree prints, what
 * SafeReadScriptFields matches against and what SwapStoredBytes follows to make input for
 * SwappedReadScriptFields. Tree and bytes therefore have to describe the same data.
 */
#include "Runtime/Mono/Tests/ScriptFieldTestSupport.h"

#include <algorithm>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/ScriptSerializationCache.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

ScriptingObject* NewFixtureInstance(const char* className)
{
    ScriptingClass* klass = FixtureClass(className);
    if (klass == nullptr)
        return nullptr;
    ScriptingObject* instance = ScriptingObjectNew(klass);
    ScriptingObjectInit(instance);
    return instance;
}

// The search starts at the instance's own class, so a field declared again in a derived class
// hides the one in its base. The offset counts from the start of the object itself and needs no
// correction for a header.
uint8_t* FixtureFieldAddress(ScriptingObject* instance, const char* name)
{
    for (ScriptingClass* klass = ScriptingObjectGetClass(instance); klass != nullptr;
         klass = ScriptingClassGetParent(klass))
    {
        if (ScriptingField* field = ScriptingClassGetFieldByName(klass, name))
            return reinterpret_cast<uint8_t*>(instance) + ScriptingFieldGetOffset(field);
    }
    return nullptr;
}

std::vector<uint8_t> WriteScriptFields(ScriptingObject* instance, ScriptAssetCache* classInfo, uint32_t options)
{
    return SerializeWriteWith(
        options, [&](StreamWriteTransfer& transfer)
        { TransferScriptInstance(transfer, instance, ScriptingObjectGetClass(instance), classInfo); });
}

void ReadScriptFields(ScriptingObject* instance, const std::vector<uint8_t>& bytes, ScriptAssetCache* classInfo,
                      uint32_t options)
{
    SerializeTestBytes source(bytes, 64);
    StreamReadTransfer transfer(options, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    TransferScriptInstance(transfer, instance, ScriptingObjectGetClass(instance), classInfo);
}

void BuildScriptFieldTree(TypeTree& tree, ScriptingClass* klass, ScriptingObject* instance, ScriptAssetCache* classInfo)
{
    TypeTreeTransfer transfer(tree, 0, nullptr, 0);
    // The root is opened and closed by hand around the fields; SafeReadScriptFields enters a root
    // of the same name before it reads.
    transfer.BeginTransfer("Base", ScriptingClassGetName(klass), nullptr, 0);
    TransferScriptInstance(transfer, instance, klass, classInfo);
    transfer.EndTransfer();
}

namespace
{
void DescribeNode(TypeTreeIterator node, int depth, std::string& out)
{
    const TypeTreeNode& n = node.GetNode();
    out += Format("%d %s %s %d %x%s%s\n", depth, node.GetFieldName(), node.GetTypeName(), n.m_ByteSize, n.m_MetaFlag,
                  n.m_IsArray ? " array" : "", n.m_Version == 2 ? " v2" : "");
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
        DescribeNode(child, depth + 1, out);
}

// Reverses the values below one node in place and returns the position just after it, which the
// caller hands to the next sibling. The position is an offset into the whole buffer, because the
// alignment at the end is computed from it.
size_t SwapNode(TypeTreeIterator node, std::vector<uint8_t>& bytes, size_t position)
{
    // A script colour keeps its bytes; a gradient's keys ("key0" ...) are
    // packed integers like any other.
    const TypeTreeNode& n = node.GetNode();
    if (n.m_IsArray)
    {
        // The count is kept in its original order for the loop below; only the copy in the buffer
        // is reversed.
        uint32_t count;
        std::memcpy(&count, &bytes[position], 4);
        uint32_t swapped = __builtin_bswap32(count);
        std::memcpy(&bytes[position], &swapped, 4);
        position += 4;
        // An array node's first child describes its size and the second its element, so the one
        // element node is walked again for each entry. With a count of 0 the position stays right
        // behind the count.
        TypeTreeIterator element = node.FirstChild().NextSibling();
        for (uint32_t i = 0; i < count; ++i)
            position = SwapNode(element, bytes, position);
    }
    else if (node.FirstChild().IsNull())
    {
        size_t size = (size_t)n.m_ByteSize;
        // For example, "rgba" below "m_Tint" is kept, while "rgba" below "key0" is reversed.
        bool packedColour = std::string(node.GetFieldName()) == "rgba" &&
                            std::string(node.Parent().GetFieldName()).compare(0, 3, "key") != 0;
        // Leaves of other sizes, single bytes among them, stay as they are but still move the
        // position.
        if ((size == 2 || size == 4 || size == 8) && !packedColour)
            std::reverse(bytes.begin() + (ptrdiff_t)position, bytes.begin() + (ptrdiff_t)(position + size));
        position += size;
    }
    else
    {
        for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
            position = SwapNode(child, bytes, position);
    }
    // Padding follows the node's whole content: position 5 becomes 8, and 8 stays 8. Without this
    // step the values after it would be reversed at the wrong place.
    if ((n.m_MetaFlag & MetaFlag::AlignAfter) != 0)
        position = (position + 3) & ~(size_t)3;
    return position;
}
}  // namespace

std::string DescribeTree(const TypeTree& tree)
{
    std::string out;
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.NextSibling())
        DescribeNode(child, 0, out);
    return out;
}

void SafeReadScriptFields(ScriptingObject* instance, const std::vector<uint8_t>& bytes, const TypeTree& stored,
                          uint32_t options, ScriptAssetCache* classInfo)
{
    SerializeTestBytes source(bytes, 64);
    SafeReadTransfer transfer(stored.Root(), 0, bytes.size(), options, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    ScriptingClass* klass = ScriptingObjectGetClass(instance);
    transfer.BeginTransfer("Base", ScriptingClassGetName(klass), nullptr, false);
    TransferScriptInstance(transfer, instance, klass, classInfo);
    transfer.EndTransfer();
}

void SwappedReadScriptFields(ScriptingObject* instance, const std::vector<uint8_t>& bytes, ScriptAssetCache* classInfo)
{
    SerializeTestBytes source(bytes, 64);
    SwappedReadTransfer transfer(0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    TransferScriptInstance(transfer, instance, ScriptingObjectGetClass(instance), classInfo);
}

std::vector<uint8_t> SwapStoredBytes(const TypeTree& tree, const std::vector<uint8_t>& bytes)
{
    // The caller's bytes stay untouched. One position runs through all top-level fields, since a
    // field starts where the previous one, padding included, ended.
    std::vector<uint8_t> swapped = bytes;
    size_t position = 0;
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.NextSibling())
        position = SwapNode(child, swapped, position);
    return swapped;
}
