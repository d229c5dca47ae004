/*
 * Builds a complete serialized file in memory from a description. Object bytes are laid out first,
 * swapped by their type's tree for a big-endian file, because the metadata stores where each
 * object starts. WriteMetadata then writes the type, object, script and external tables with the
 * fields the requested version has. From version 9 the metadata sits between the 20-byte header
 * and the objects; before that it follows the objects. The header's numbers are big-endian
 * whatever the file's byte order, and are filled in once the sizes are known.
 */
#include "Runtime/Serialize/Tests/SerializedFileTestWriter.h"

#include <cstring>

#include "Runtime/Files/CacheReaderBase.h"
#include "Runtime/Files/CacheWriterBase.h"
#include "Runtime/Serialize/CachedWriter.h"
#include "Runtime/Serialize/TransferTraits.h"

namespace
{
// The metadata's fields in the file's byte order, through the engine's
// block writer.
class MetadataWriter
{
public:
    MetadataWriter(bool bigEndian) : m_Cacher(kMemTempAlloc), m_Swap(bigEndian) { m_Writer.Init(&m_Cacher); }

    template <class T>
    void Write(T value)
    {
        // The value is the method's own copy, so reversing it leaves the caller's data as it was.
        if (m_Swap)
            TransferTraits::SwapValue(value);
        m_Writer.Write(&value, sizeof(T));
    }
    void WriteWords(const uint32_t* words)
    {
        for (int i = 0; i < 4; ++i)
            Write(words[i]);
    }
    void WriteString(const char* text) { m_Writer.Write(text, std::strlen(text) + 1); }
    void WriteBytes(const void* bytes, size_t size)
    {
        if (size > 0)
            m_Writer.Write(bytes, size);
    }
    // To a multiple of 4 from the first byte of the metadata.
    void Align() { m_Writer.Align(); }

    std::vector<uint8_t> Finish()
    {
        // The length comes from the writer's position, and the blocks are read back only after
        // Complete. With nothing written, the read is skipped and the result is an empty vector.
        uint64_t length = m_Writer.GetPosition();
        m_Writer.Complete();
        std::vector<uint8_t> bytes(length);
        if (length > 0)
            MemoryCacherReadBlocks(m_Cacher.GetBlocks(), length, BlockMemoryCacheWriter::kBlockSize)
                .DirectRead(bytes.data(), 0, length);
        return bytes;
    }

private:
    // Declared before the writer that is given its address, so it is destroyed after that writer.
    BlockMemoryCacheWriter m_Cacher;
    CachedWriter m_Writer;
    bool m_Swap;
};

// Writes a node, its child count and then each child's whole subtree, depth first, so the nesting
// follows from the counts alone. Version 2 has one more integer after the size, and version 3 has
// neither the index nor the meta flags.
void WriteRecursiveNode(MetadataWriter& writer, const TypeTree& tree, TypeTreeIterator node, uint32_t version)
{
    const TypeTreeNode& stored = node.GetNode();
    writer.WriteString(node.GetTypeName());
    writer.WriteString(node.GetFieldName());
    writer.Write<int32_t>(stored.m_ByteSize);
    if (version == 2)
        writer.Write<int32_t>(0);
    if (version != 3)
        writer.Write<int32_t>(stored.m_Index);
    writer.Write<int32_t>(stored.m_IsArray);
    writer.Write<int32_t>(stored.m_Version);
    if (version != 3)
        writer.Write<uint32_t>(stored.m_MetaFlag);
    // The count is stored ahead of the children, so they are walked twice: once to count and once
    // to write.
    int32_t childCount = 0;
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
        ++childCount;
    writer.Write<int32_t>(childCount);
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
        WriteRecursiveNode(writer, tree, child, version);
}

void WriteTypeTree(MetadataWriter& writer, const TypeTree& tree, uint32_t version)
{
    // These versions store a flat table of 24 bytes a node, where the level replaces child counts
    // and names are offsets into the string buffer that follows. A tree of 10 nodes with 50 bytes
    // of strings takes 8 + 240 + 50 = 298 bytes. Version 11 uses the recursive form again.
    if (version == 10 || version >= 12)
    {
        writer.Write<uint32_t>((uint32_t)tree.GetNodeCount());
        writer.Write<uint32_t>((uint32_t)tree.GetStringBuffer().size());
        for (const TypeTreeNode& node : tree.GetNodes())
        {
            writer.Write<uint16_t>(node.m_Version);
            writer.Write<uint8_t>(node.m_Level);
            writer.Write<uint8_t>(node.m_IsArray);
            writer.Write<uint32_t>(node.m_TypeStrOffset);
            writer.Write<uint32_t>(node.m_NameStrOffset);
            writer.Write<int32_t>(node.m_ByteSize);
            writer.Write<int32_t>(node.m_Index);
            writer.Write<uint32_t>(node.m_MetaFlag);
        }
        writer.WriteBytes(tree.GetStringBuffer().data(), tree.GetStringBuffer().size());
    }
    else
        WriteRecursiveNode(writer, tree, tree.Root(), version);
}

// Needs one start per object, in the order of file.objects, already counted from the place this
// version counts from; the starts are stored unchanged.
std::vector<uint8_t> WriteMetadata(const SerializedFileTestDescription& file, const std::vector<uint32_t>& objectStarts)
{
    const uint32_t version = file.version;
    MetadataWriter writer(file.bigEndian);
    if (version >= 7)
        writer.WriteString(file.engineVersion.c_str());
    if (version >= 8)
        writer.Write<int32_t>(file.targetPlatform);

    if (version >= 13)
    {
        writer.Write<uint8_t>(file.typeTrees ? 1 : 0);
        writer.Write<int32_t>((int32_t)file.types.size());
    }
    else
        writer.Write<int32_t>(file.typeTrees ? (int32_t)file.types.size() : 0);
    // Before 13 a file without type trees says so by a type count of 0 and lists no types. From 13
    // the types and their hashes are listed either way, and only the trees depend on the flag.
    // Wherever a tree is written, type.tree must not be null.
    if (version >= 13 || file.typeTrees)
    {
        for (const SerializedFileTestType& type : file.types)
        {
            writer.Write<int32_t>(type.typeKey);
            if (version >= 13)
            {
                if (type.typeKey < 0)
                    writer.WriteWords(type.scriptHash);
                writer.WriteWords(type.typeHash);
                if (file.typeTrees)
                    WriteTypeTree(writer, *type.tree, version);
            }
            else
                WriteTypeTree(writer, *type.tree, version);
        }
    }
    if (version >= 7 && version <= 13)
        writer.Write<int32_t>(0);

    writer.Write<int32_t>((int32_t)file.objects.size());
    for (size_t i = 0; i < file.objects.size(); ++i)
    {
        const SerializedFileTestObject& object = file.objects[i];
        // The wide id is aligned because the strings and the stripped byte can leave any position.
        // A version 15 entry is 25 bytes, so 3 bytes of padding come before the next one. Before
        // 14 the id has only 32 bits and must fit them.
        if (version >= 14)
        {
            writer.Align();
            writer.Write<int64_t>(object.pathID);
        }
        else
            writer.Write<int32_t>((int32_t)object.pathID);
        writer.Write<int32_t>((int32_t)objectStarts[i]);
        writer.Write<int32_t>((int32_t)object.bytes.size());
        writer.Write<int32_t>(object.typeKey);
        writer.Write<uint16_t>(object.classID);
        writer.Write<uint16_t>(version >= 11 ? object.scriptTypeIndex : 0xFFFF);
        if (version >= 15)
            writer.Write<uint8_t>(object.stripped);
    }

    if (version >= 11)
    {
        writer.Write<int32_t>((int32_t)file.scriptTypes.size());
        for (const ScriptTypeReference& script : file.scriptTypes)
        {
            writer.Write<int32_t>(script.fileIndex);
            if (version >= 14)
            {
                writer.Align();
                writer.Write<int64_t>(script.pathID);
            }
            else
                writer.Write<int32_t>((int32_t)script.pathID);
        }
    }

    writer.Write<int32_t>((int32_t)file.externals.size());
    for (const SerializedFileTestExternal& external : file.externals)
    {
        // Version 5 has the GUID and the type but not this leading string, which is why the two
        // comparisons differ.
        if (version > 5)
            writer.WriteString("");
        if (version >= 5)
        {
            writer.WriteWords(external.guid.data);
            writer.Write<int32_t>(external.type);
        }
        writer.WriteString(external.path.c_str());
    }
    if (version >= 5)
        writer.WriteString("");
    return writer.Finish();
}

// Shifts give the same bytes on any machine: 0x01020304 is stored as 1, 2, 3, 4. The four bytes
// must already exist, since the vector is not grown.
void PutBigEndian32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    bytes[at] = (uint8_t)(value >> 24);
    bytes[at + 1] = (uint8_t)(value >> 16);
    bytes[at + 2] = (uint8_t)(value >> 8);
    bytes[at + 3] = (uint8_t)value;
}

size_t AlignUp(size_t value, size_t alignment)
{
    // Works for any alignment above 0, not just powers of two: 20 aligned to 8 gives 27 / 8 * 8 =
    // 24, while 24 stays 24.
    return (value + alignment - 1) / alignment * alignment;
}

// Null when no type has the key or the type came without a tree; the caller then leaves the
// object's bytes unswapped.
const TypeTree* TreeOfType(const SerializedFileTestDescription& file, int32_t typeKey)
{
    for (const SerializedFileTestType& type : file.types)
        if (type.typeKey == typeKey)
            return type.tree;
    return nullptr;
}

// Swaps the values under one node and returns the position after them. A value that does not fit
// returns the end of the bytes, so the calls that follow return at once and change nothing.
size_t SwapNode(TypeTreeIterator node, std::vector<uint8_t>& bytes, size_t position)
{
    const TypeTreeNode& stored = node.GetNode();
    // Objects cut short on purpose swap only the bytes they hold.
    if (position >= bytes.size())
        return bytes.size();
    if (stored.m_IsArray)
    {
        if (bytes.size() - position < 4)
            return bytes.size();
        // The first child of an array node is its size, which is handled here directly; the second
        // describes the element.
        TypeTreeIterator element = node.FirstChild().NextSibling();
        uint32_t count = 0;
        // The count is copied out before its bytes are reversed. Read afterwards, a count of 2
        // would be 33554432.
        std::memcpy(&count, bytes.data() + position, 4);
        TransferTraits::SwapBytes(bytes.data() + position, 4);
        position += 4;
        for (uint32_t i = 0; i < count; ++i)
            position = SwapNode(element, bytes, position);
    }
    else if (node.FirstChild().IsNull())
    {
        // A negative stored size turns into a huge unsigned one here, so it ends the walk as well.
        if (bytes.size() - position < (size_t)stored.m_ByteSize)
            return bytes.size();
        TransferTraits::SwapBytes(bytes.data() + position, (size_t)stored.m_ByteSize);
        position += (size_t)stored.m_ByteSize;
    }
    else
    {
        for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
            position = SwapNode(child, bytes, position);
    }
    // Padding is counted from the object's first byte: a string of 3 characters ends at 4 + 3 = 7
    // and the next value starts at 8. The result may lie past the end of a cut object, which the
    // check at the top catches.
    if ((stored.m_MetaFlag & MetaFlag::AlignAfter) != 0)
        position = AlignUp(position, 4);
    return position;
}
}  // namespace

void SwapObjectBytesForTests(const TypeTree& tree, std::vector<uint8_t>& bytes)
{
    SwapNode(tree.Root(), bytes, 0);
}

std::vector<uint8_t> WriteSerializedFileForTests(const SerializedFileTestDescription& file)
{
    // Objects start 8-aligned, as the reader's alignment is counted from
    // the start of the file's blocks.
    const bool metadataFirst = file.version >= 9;
    std::vector<uint8_t> objectData;
    std::vector<uint32_t> objectStarts;
    for (const SerializedFileTestObject& object : file.objects)
    {
        // After an object of 13 bytes the next one starts at 16.
        objectData.resize(AlignUp(objectData.size(), 8));
        objectStarts.push_back((uint32_t)objectData.size());
        // Swapping works on a copy, so the same description can be written again in either byte
        // order.
        std::vector<uint8_t> bytes = object.bytes;
        if (file.bigEndian)
        {
            if (const TypeTree* tree = TreeOfType(file, object.typeKey))
                SwapObjectBytesForTests(*tree, bytes);
        }
        objectData.insert(objectData.end(), bytes.begin(), bytes.end());
    }

    std::vector<uint8_t> result(20, 0);
    if (metadataFirst)
    {
        std::vector<uint8_t> metadata = WriteMetadata(file, objectStarts);
        // A multiple of 16 keeps the 8-aligned starts aligned in the whole file too: 100 bytes of
        // metadata end at 120, and the objects begin at 128.
        size_t dataOffset = AlignUp(20 + metadata.size(), 16);
        result.insert(result.end(), metadata.begin(), metadata.end());
        result.resize(dataOffset);
        result.insert(result.end(), objectData.begin(), objectData.end());
        PutBigEndian32(result, 0, (uint32_t)metadata.size());
        PutBigEndian32(result, 12, (uint32_t)dataOffset);
        result[16] = file.bigEndian ? 1 : 0;
    }
    else
    {
        // Older files keep the metadata at the end and count object starts
        // from the start of the file.
        size_t dataStart = AlignUp(20, 8);
        // The starts are shifted before WriteMetadata stores them; the first object is then at 24.
        for (uint32_t& start : objectStarts)
            start += (uint32_t)dataStart;
        std::vector<uint8_t> metadata = WriteMetadata(file, objectStarts);
        result.resize(dataStart);
        result.insert(result.end(), objectData.begin(), objectData.end());
        result.push_back(file.bigEndian ? 1 : 0);
        result.insert(result.end(), metadata.begin(), metadata.end());
        // The size includes the byte-order byte in front of the metadata, so the file size minus
        // this number is the position of that byte.
        PutBigEndian32(result, 0, (uint32_t)metadata.size() + 1);
    }
    PutBigEndian32(result, 4, (uint32_t)result.size());
    PutBigEndian32(result, 8, file.version);
    return result;
}
