// The header and metadata of a serialized file: the stored types with their
// type trees, the object table, the script-type table and the external
// references, in every format version and both byte orders.
//
// Every rejection leaves the file unusable and is final: the caller releases
// the file, which frees whatever the parse had built, so nothing of a bad file
// reaches the persistent manager.

#include <cstring>
#include <map>

#include "Runtime/Files/FileCacherRead.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Serialize/SerializedAssetFile.h"
#include "Runtime/Serialize/TransferTraits.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
enum
{
    kHeaderSize = 20,
    // Limits of the recursive type-tree form.
    kMaxRecursiveTreeLevel = 49,
    kMaxRecursiveTreeChildren = 5000,
    // A node record is 2 bytes of version, 1 of level, 1 of array flag and five 32-bit fields: 2 +
    // 1 + 1 + 20 = 24. It must match what ReadBlobTypeTree reads per node, because the size check
    // there relies on it.
    kBlobNodeSize = 24,
    kScriptBehaviourClassID = 114,
    kTerrainClassID = 218,
    kBuiltinTerrainScriptPathID = 12000,
};

const char* const kTreeHeaderError = "Fatal error while reading file. Header is invalid!";
const char* const kScriptExtractionError = "Script extraction failure";

// Decodes the header fields, which are big-endian whatever byte order the metadata uses. Each high
// byte is widened before its shift, since a plain int would have its sign bit reached by a first
// byte of 0x80 or more. The bytes 0, 0, 1, 2 give 258.
uint32_t ReadBigEndian32(const uint8_t* bytes)
{
    return ((uint32_t)bytes[0] << 24) | ((uint32_t)bytes[1] << 16) | ((uint32_t)bytes[2] << 8) | bytes[3];
}

void ReportError(const std::string& message)
{
    ErrorString(message);
}

// Reads the metadata block in one byte order. Any read past the block sets
// the error state and yields zeros, so the parse checks the state after each
// step instead of after each field.
template <bool kSwap>
class MetadataReader
{
public:
    // The reader borrows the block without copying it, so the block must outlive the reader and
    // every pointer ReadBytes hands out.
    MetadataReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size), m_Position(0), m_Error(false) {}

    bool Failed() const { return m_Error; }
    size_t Remaining() const { return m_Error ? 0 : m_Size - m_Position; }
    size_t Position() const { return m_Position; }

    // Asking is not free of effect: a shortage sets the error state, and nothing clears it again.
    // The size is 64-bit so that callers can pass a count times a record size without wrapping.
    // The subtraction cannot wrap, as every step that moves m_Position keeps it within m_Size.
    bool Has(uint64_t size)
    {
        if (m_Error || (uint64_t)(m_Size - m_Position) < size)
        {
            m_Error = true;
            return false;
        }
        return true;
    }

    template <class T>
    T Read()
    {
        T value{};
        if (!Has(sizeof(T)))
            return value;
        // Copied bytewise because a field may start at any address; strings of arbitrary length
        // precede many of them.
        std::memcpy(&value, m_Data + m_Position, sizeof(T));
        m_Position += sizeof(T);
        if constexpr (kSwap && sizeof(T) > 1)
            TransferTraits::SwapValue(value);
        return value;
    }

    // A hash or GUID: four 32-bit words, each swapped in a big-endian file.
    void ReadWords(void* out)
    {
        // The words pass through a local array, so the destination needs 16 bytes but no
        // alignment. If the block ends midway, the remaining words are zero and the error state is
        // set.
        uint32_t words[4];
        for (uint32_t& word : words)
            word = Read<uint32_t>();
        std::memcpy(out, words, sizeof(words));
    }

    // Returns a pointer into the block, or null with the error state set when too few bytes
    // remain. A size of zero succeeds without moving.
    const uint8_t* ReadBytes(size_t size)
    {
        if (!Has(size))
            return nullptr;
        const uint8_t* bytes = m_Data + m_Position;
        m_Position += size;
        return bytes;
    }

    // A zero-terminated string; one that reaches the end of the block ends there.
    std::string ReadString()
    {
        // At the end of the block the result is empty and the error state stays as it was, so a
        // caller cannot tell a missing string from an empty one through Failed().
        if (m_Error || m_Position == m_Size)
            return std::string();
        const char* begin = (const char*)m_Data + m_Position;
        const void* zero = std::memchr(begin, 0, m_Size - m_Position);
        size_t length = zero != nullptr ? (size_t)((const char*)zero - begin) : m_Size - m_Position;
        // The terminator is stepped over only if there was one; adding 1 regardless would put the
        // position past the block and make the subtraction in Has wrap.
        m_Position += length + (zero != nullptr ? 1 : 0);
        return std::string(begin, length);
    }

    // To the next multiple of 4 counted from the first byte of the block.
    void Align()
    {
        // Position 5 becomes 8, and 8 stays 8. Padding that would run past the block is an error:
        // position 30 in a block of 31 bytes fails, because 32 lies outside.
        size_t aligned = (m_Position + 3) & ~(size_t)3;
        if (aligned > m_Size)
            m_Error = true;
        else if (!m_Error)
            m_Position = aligned;
    }

    void Fail() { m_Error = true; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position;
    bool m_Error;
};

// A name read from an old file: two type names were renamed since.
const char* ReplaceOldTypeName(const std::string& name)
{
    // The result may point into the given string, so it is valid only while that string lives.
    // ReadRecursiveTypeTree keeps the name in a local variable across the call for this reason.
    if (name == "SInt32")
        return "int";
    if (name == "UInt32")
        return "unsigned int";
    return name.c_str();
}

// The recursive form (formats up to 9, and 11): one node after another in
// pre-order, each followed by its children.
template <bool kSwap>
bool ReadRecursiveTypeTree(MetadataReader<kSwap>& reader, TypeTree& tree, TypeTreeIterator node, uint32_t version,
                           int level)
{
    // The order of these reads is the stored order, and a field that is not kept must still be
    // consumed or all later fields shift. Format 2 has one extra word here, which is dropped;
    // format 3 lacks the index and the meta flags, which become -1 and 0.
    std::string typeName = reader.ReadString();
    std::string fieldName = reader.ReadString();
    int32_t byteSize = reader.template Read<int32_t>();
    if (version == 2)
        reader.template Read<int32_t>();
    int32_t index = version != 3 ? reader.template Read<int32_t>() : -1;
    int32_t isArray = reader.template Read<int32_t>();
    int32_t nodeVersion = reader.template Read<int32_t>();
    uint32_t metaFlags = version != 3 ? reader.template Read<uint32_t>() : 0;
    int32_t childCount = reader.template Read<int32_t>();
    // Checked before the child count is used: a failed read yields 0, which would pass for a leaf.
    if (reader.Failed())
        return false;

    tree.SetTypeName(node, ReplaceOldTypeName(typeName));
    tree.SetFieldName(node, fieldName.c_str());
    TypeTreeNode& stored = tree.GetNode(node);
    stored.m_ByteSize = byteSize;
    stored.m_Index = index;
    stored.m_IsArray = (uint8_t)(isArray & 0xFF);
    stored.m_Version = (uint16_t)(nodeVersion & 0xFFFF);
    stored.m_MetaFlag = metaFlags;

    // A negative count counts as too many; children one level below the
    // deepest allowed level make the tree too deep.
    if (childCount < 0 || childCount > kMaxRecursiveTreeChildren || (childCount > 0 && level >= kMaxRecursiveTreeLevel))
    {
        ReportError(kTreeHeaderError);
        return false;
    }
    // The root is level 0 and a node at level 49 may have no children, so the recursion is at most
    // 50 calls deep. A large child count in a short block ends at the first child that cannot be
    // read.
    for (int32_t i = 0; i < childCount; ++i)
    {
        TypeTreeIterator child = tree.AddChild(node);
        if (!ReadRecursiveTypeTree(reader, tree, child, version, level + 1))
            return false;
    }
    return true;
}

bool IsValidNameOffset(uint32_t offset, uint32_t stringSize)
{
    // The high bit selects the table of common strings instead of the tree's own: 0x80000005 means
    // offset 5 in the common table. With no strings of its own, a tree can name its nodes only
    // through that table.
    if ((offset & 0x80000000u) != 0)
        return (offset & 0x7FFFFFFFu) < (uint32_t)kCommonStringBufferSize;
    return offset < stringSize;
}

// The blob form (format 10, and 12 and later): node records, then the
// tree's own strings. Every level and name offset is checked: the tree code
// walks levels as a pre-order tree and reads names as zero-terminated texts.
template <bool kSwap>
bool ReadBlobTypeTree(MetadataReader<kSwap>& reader, TypeTree& tree)
{
    uint32_t nodeCount = reader.template Read<uint32_t>();
    uint32_t stringSize = reader.template Read<uint32_t>();
    // The whole tree is bounded before anything is allocated for it. The product is taken in 64
    // bits: 178956971 nodes of 24 bytes would wrap to 8 in 32 bits and pass the check. A tree
    // without nodes has no root and is refused.
    if (reader.Failed() || nodeCount == 0 || !reader.Has((uint64_t)nodeCount * kBlobNodeSize + stringSize))
        return false;

    dynamic_array<TypeTreeNode> nodes(kMemTempAlloc);
    nodes.resize_uninitialized(nodeCount);
    for (uint32_t i = 0; i < nodeCount; ++i)
    {
        TypeTreeNode& node = nodes[i];
        node.m_Version = reader.template Read<uint16_t>();
        node.m_Level = reader.template Read<uint8_t>();
        node.m_IsArray = reader.template Read<uint8_t>();
        node.m_TypeStrOffset = reader.template Read<uint32_t>();
        node.m_NameStrOffset = reader.template Read<uint32_t>();
        node.m_ByteSize = reader.template Read<int32_t>();
        node.m_Index = reader.template Read<int32_t>();
        node.m_MetaFlag = reader.template Read<uint32_t>();
        // One root, and each node at most one level below the one before it.
        bool levelValid = i == 0 ? node.m_Level == 0 : node.m_Level >= 1 && node.m_Level <= nodes[i - 1].m_Level + 1;
        // Levels 0, 1, 2, 1 pass; 0, 2 fails because a parent is skipped, and a second 0 fails
        // because it would be another root.
        if (!levelValid || !IsValidNameOffset(node.m_TypeStrOffset, stringSize) ||
            !IsValidNameOffset(node.m_NameStrOffset, stringSize))
            return false;
    }
    const uint8_t* strings = reader.ReadBytes(stringSize);
    // A zero as the last byte ends every name that starts inside the string block, so the offset
    // checks above are enough to keep name reads within it. An empty block has no last byte to
    // look at.
    if (reader.Failed() || (stringSize > 0 && strings[stringSize - 1] != 0))
        return false;
    tree.AssignStored(nodes.data(), nodes.size(), (const char*)strings, stringSize);
    return true;
}
}  // namespace

SerializedFileOpenResult SerializedAssetFile::ParseHeaderAndMetadata()
{
    // Both are 64-bit so that adding a 32-bit size from the header to the base cannot wrap before
    // it is compared with the readable size.
    uint64_t base = m_BaseOffset;
    uint64_t readable = m_ReadableSize;
    if (readable < kHeaderSize || base + kHeaderSize > readable)
        return SerializedFileOpenResult::kTooSmall;

    uint8_t header[kHeaderSize];
    if (!m_Cacher->DirectRead(header, base, kHeaderSize))
        return SerializedFileOpenResult::kUnreadable;
    uint32_t metadataSize = ReadBigEndian32(header);
    uint32_t fileSize = ReadBigEndian32(header + 4);
    uint32_t version = ReadBigEndian32(header + 8);
    uint32_t dataOffset = ReadBigEndian32(header + 12);
    if (metadataSize == 0xFFFFFFFFu)
        return SerializedFileOpenResult::kBadHeader;
    if (version == 1 || version > kSerializedFileNewestFormat)
        return SerializedFileOpenResult::kUnsupportedVersion;
    // Must be set before ParseMetadata, which takes the version from this member to choose the
    // layout of every table.
    m_FormatVersion = version;

    uint8_t endianness;
    uint64_t metadataStart;
    uint64_t objectDataEnd;
    if (version >= 9)
    {
        // From format 9 the metadata follows the header directly and the byte order is a byte of
        // the header. Object offsets are relative to dataOffset, which may equal the file size, as
        // in a file without object data.
        if (base + fileSize > readable || dataOffset > fileSize)
            return SerializedFileOpenResult::kBadHeader;
        // The metadata must lie inside the file before it is read.
        if ((uint64_t)kHeaderSize + metadataSize > fileSize)
            return SerializedFileOpenResult::kBadHeader;
        endianness = header[16];
        metadataStart = kHeaderSize;
        objectDataEnd = fileSize;
    }
    else
    {
        // Before format 9 the metadata sits at the end of the file and its size includes a leading
        // byte-order byte, hence the refusal of zero. With a file size of 1000 and a metadata size
        // of 101, that byte is at 899, the metadata is the 100 bytes from 900, and object data
        // must end by 899.
        if (metadataSize == 0 || base + fileSize > readable || metadataSize > fileSize)
            return SerializedFileOpenResult::kBadHeader;
        uint64_t endiannessAt = (uint64_t)fileSize - metadataSize;
        if (!m_Cacher->DirectRead(&endianness, base + endiannessAt, 1))
            return SerializedFileOpenResult::kUnreadable;
        metadataStart = endiannessAt + 1;
        metadataSize -= 1;
        dataOffset = 0;
        objectDataEnd = endiannessAt;
    }
    if (endianness > 1)
        return SerializedFileOpenResult::kBadHeader;
    m_BigEndian = endianness == 1;

    // This buffer lives until the function returns, which covers the whole parse including the
    // string pointers taken from it. Its size was checked against the file above, so a damaged
    // size cannot ask for more than the file holds.
    dynamic_array<uint8_t> metadata(kMemTempAlloc);
    metadata.resize_uninitialized(metadataSize);
    if (metadataSize > 0 && !m_Cacher->DirectRead(metadata.data(), base + metadataStart, metadataSize))
        return SerializedFileOpenResult::kUnreadable;

    SerializedFileOpenResult parsed =
        m_BigEndian ? ParseMetadata<true>(metadata.data(), metadataSize, objectDataEnd, dataOffset)
                    : ParseMetadata<false>(metadata.data(), metadataSize, objectDataEnd, dataOffset);
    if (parsed != SerializedFileOpenResult::kOk)
        return parsed;
    // Needs the complete object table, the stored types and the byte order, so it follows the
    // parse. Later formats have filled the script types from their own table by now.
    if (version <= 10 && !ExtractScriptTypes())
        return SerializedFileOpenResult::kBadScriptTypes;
    // Comes last because it looks at script-type indices and external references, and because
    // ExtractScriptTypes selects objects by the class id as stored.
    RewriteClassIDs();
    return SerializedFileOpenResult::kOk;
}

template <bool kSwap>
SerializedFileOpenResult SerializedAssetFile::ParseMetadata(const uint8_t* data, size_t size, uint64_t objectDataEnd,
                                                            uint32_t dataOffset)
{
    MetadataReader<kSwap> reader(data, size);
    const uint32_t version = m_FormatVersion;

    if (version >= 7)
        m_EngineVersion = reader.ReadString();
    if (version >= 8)
    {
        m_TargetPlatform = reader.template Read<int32_t>();
        // Tested before the comparison, so that a truncated block is reported as such and not as a
        // file for platform 0.
        if (reader.Failed())
            return SerializedFileOpenResult::kTruncatedMetadata;
        if (m_TargetPlatform != kSerializedFileTargetPlatform)
        {
            ReportError(
                Format("The file can not be loaded because it was created for another build target that is "
                       "not compatible with this platform.\nPlease make sure to build AssetBundles using the "
                       "build target platform that it is used by.\nFile's Build target is: %d\n",
                       m_TargetPlatform));
            return SerializedFileOpenResult::kWrongTargetPlatform;
        }
    }

    // Stored types.
    int32_t typeCount;
    if (version >= 13)
    {
        // Since format 13 a flag says whether trees are stored, and types may be listed without
        // one. Before that each stored type carries a tree, so having types at all means having
        // trees.
        m_HasTypeTrees = reader.template Read<uint8_t>() != 0;
        typeCount = reader.template Read<int32_t>();
    }
    else
    {
        typeCount = reader.template Read<int32_t>();
        m_HasTypeTrees = typeCount > 0;
    }
    // Each type takes at least its key and one hash (or a tree's first words).
    if (reader.Failed() || typeCount < 0 || !reader.Has((uint64_t)typeCount * 8))
        return SerializedFileOpenResult::kBadTypeTree;
    const bool blobTrees = version == 10 || version >= 12;
    for (int32_t i = 0; i < typeCount; ++i)
    {
        int32_t typeKey = reader.template Read<int32_t>();
        StoredType type = {};
        type.layoutMatch = -1;
        bool readTree = true;
        if (version >= 13)
        {
            // Only a negative key is followed by a script hash, ahead of the type hash. Reading it
            // for other keys would shift everything after it by 16 bytes.
            if (typeKey < 0)
                reader.ReadWords(type.scriptHash);
            reader.ReadWords(type.typeHash);
            readTree = m_HasTypeTrees;
        }
        // Two records for one type would leave one of them unreachable.
        if (reader.Failed() || m_Types.find(typeKey) != m_Types.end())
            return SerializedFileOpenResult::kBadTypeTree;
        if (readTree)
        {
            // Allocated after the duplicate check, so a repeated key cannot strand a tree.
            type.tree = VANTU_NEW(TypeTree, kMemTypeTree);
            bool read = blobTrees ? ReadBlobTypeTree(reader, *type.tree)
                                  : ReadRecursiveTypeTree(reader, *type.tree, type.tree->Root(), version, 0);
            if (!read)
            {
                // The tree is not in m_Types yet, so releasing the file would not reach it; it has
                // to be deleted here.
                VANTU_DELETE(type.tree, kMemTypeTree);
                return SerializedFileOpenResult::kBadTypeTree;
            }
        }
        // From here on the tree belongs to the entry in m_Types and is freed with the file.
        m_Types.emplace(typeKey, type);
    }

    // Formats 7 to 13 have four bytes between the types and the object table; they are skipped. If
    // they are missing, the error shows up at the object count below.
    if (version >= 7 && version <= 13)
        reader.ReadBytes(4);

    // The object table.
    int32_t objectCount = reader.template Read<int32_t>();
    // The smallest entry is a 4-byte path id, three 4-byte fields and two 2-byte fields: 4 + 12 +
    // 4 = 20. Checking the count against it keeps the reserve below in proportion to the block.
    const uint64_t kMinObjectEntrySize = 20;
    if (reader.Failed() || objectCount < 0 || !reader.Has((uint64_t)objectCount * kMinObjectEntrySize))
        return SerializedFileOpenResult::kBadObjectTable;
    m_Objects.reserve((size_t)objectCount);
    for (int32_t i = 0; i < objectCount; ++i)
    {
        ObjectEntry entry;
        if (version >= 14)
        {
            // Since format 14 path ids have 8 bytes and start on a multiple of 4. In format 15 the
            // extra byte makes an entry 25 bytes long, so one that starts at 0 is followed by one
            // at 28.
            reader.Align();
            entry.pathID = reader.template Read<int64_t>();
        }
        else
            entry.pathID = reader.template Read<int32_t>();
        int32_t byteStart = reader.template Read<int32_t>();
        int32_t byteSize = reader.template Read<int32_t>();
        entry.typeKey = reader.template Read<int32_t>();
        entry.classID = (int16_t)reader.template Read<uint16_t>();
        uint16_t scriptIndex = reader.template Read<uint16_t>();
        // 0xFFFF means no script type. Formats before 11 get -1 whatever is stored; for format 10
        // and older, ExtractScriptTypes sets the index of script behaviours later.
        entry.scriptTypeIndex = version >= 11 && scriptIndex != 0xFFFF ? (int32_t)scriptIndex : -1;
        entry.stripped = version >= 15 ? reader.template Read<uint8_t>() : 0;
        if (reader.Failed())
            return SerializedFileOpenResult::kBadObjectTable;
        // The object's bytes must lie inside the object data, and the table
        // must be in ascending path-id order for the binary search.
        int64_t start = (int64_t)dataOffset + byteStart;
        // With a data offset of 4096 and a stored start of 64, the object begins at 4160. The sums
        // are 64-bit, and a start that passes is at most the 32-bit file size, so the narrowing
        // below loses nothing. An empty object may sit exactly at the end.
        if (start < 0 || byteSize < 0 || (uint64_t)start + (uint64_t)byteSize > objectDataEnd)
            return SerializedFileOpenResult::kBadObjectTable;
        // Equal path ids are refused too, so a path id names at most one object.
        if (!m_Objects.empty() && entry.pathID <= m_Objects.back().pathID)
            return SerializedFileOpenResult::kBadObjectTable;
        entry.byteStart = (uint32_t)start;
        entry.byteSize = (uint32_t)byteSize;
        m_Objects.push_back(entry);
    }

    // Without stored trees nothing in the file describes its layouts, so the engine version has to
    // match. Files with trees, files without objects and files opened as built-in resources skip
    // the check.
    if (!m_Objects.empty() && !m_HasTypeTrees && (m_Options & SerializedFileOption::BuiltinResources) == 0 &&
        !CheckEngineVersion())
        return SerializedFileOpenResult::kEngineVersionMismatch;

    if (version >= 11)
    {
        int32_t scriptCount = reader.template Read<int32_t>();
        if (reader.Failed() || scriptCount < 0 || !reader.Has((uint64_t)scriptCount * 8))
            return SerializedFileOpenResult::kBadScriptTypes;
        // The count was checked at 8 bytes per entry, the size before format 14; later entries are
        // longer, and the check after each one catches a block that ends early.
        m_ScriptTypes.reserve((size_t)scriptCount);
        for (int32_t i = 0; i < scriptCount; ++i)
        {
            ScriptTypeReference script;
            script.fileIndex = reader.template Read<int32_t>();
            if (version >= 14)
            {
                reader.Align();
                script.pathID = reader.template Read<int64_t>();
            }
            else
                script.pathID = reader.template Read<int32_t>();
            if (reader.Failed())
                return SerializedFileOpenResult::kBadScriptTypes;
            m_ScriptTypes.push_back(script);
        }
        // Every script-type index of the object table names an entry.
        for (const ObjectEntry& entry : m_Objects)
        {
            if (entry.scriptTypeIndex >= 0 && (size_t)entry.scriptTypeIndex >= m_ScriptTypes.size())
                return SerializedFileOpenResult::kBadScriptTypes;
        }
    }

    int32_t externalCount = reader.template Read<int32_t>();
    // The least an entry can take: the path's terminator, plus 16 bytes of GUID and 4 of type from
    // format 5, plus the terminator of another string after it. That gives 1, 21 and 22.
    uint64_t minExternalSize = version < 5 ? 1 : version == 5 ? 21 : 22;
    if (reader.Failed() || externalCount < 0 || !reader.Has((uint64_t)externalCount * minExternalSize))
        return SerializedFileOpenResult::kBadExternalReferences;
    for (int32_t i = 0; i < externalCount; ++i)
    {
        ExternalReference reference;
        // This string is not kept, but it must be consumed to reach the GUID.
        if (version > 5)
            reader.ReadString();
        if (version >= 5)
        {
            reader.ReadWords(reference.guid.data);
            reference.type = reader.template Read<int32_t>();
        }
        reference.path = reader.ReadString();
        if (reader.Failed())
            return SerializedFileOpenResult::kBadExternalReferences;
        m_Externals.push_back(reference);
    }

    if (version >= 5)
        reader.ReadString();
    return reader.Failed() ? SerializedFileOpenResult::kTruncatedMetadata : SerializedFileOpenResult::kOk;
}

// With a line break in the stored version, only the text after the first one counts and must be
// exactly "2"; otherwise the whole string must equal the expected version. "x\n2" matches, "x\n3"
// does not. A file older than format 7 stores no version string. A mismatch is reported here, so
// the caller just returns its result.
bool SerializedAssetFile::CheckEngineVersion()
{
    const char* kExpected = "7.1.3f1";
    size_t newline = m_EngineVersion.find('\n');
    bool matches = newline != std::string::npos ? m_EngineVersion.compare(newline + 1, std::string::npos, "2") == 0
                                                : m_EngineVersion == kExpected;
    if (!matches)
    {
        ReportError(Format("Invalid serialized file version. File: \"%s\". Expected version: %s. Actual version: %s.",
                           m_Cacher->GetPathName(), kExpected, m_EngineVersion.c_str()));
    }
    return matches;
}

// Formats up to 10 store no script-type table: the script reference of each
// script behaviour is found in its bytes, at the offset of its "m_Script"
// field in the stored layout.
bool SerializedAssetFile::ExtractScriptTypes()
{
    typedef std::pair<int32_t, int64_t> ScriptKey;
    // Maps each distinct reference to its index in m_ScriptTypes, so behaviours of one script
    // share an entry, as they would in a stored table.
    std::map<ScriptKey, int32_t, std::less<ScriptKey>,
             stl_allocator<std::pair<const ScriptKey, int32_t>, kMemSerialization>>
        indices;
    for (ObjectEntry& entry : m_Objects)
    {
        if (entry.classID != kScriptBehaviourClassID)
            continue;
        const StoredType* type = FindStoredType(entry.typeKey);
        if (type == nullptr || type->tree == nullptr)
        {
            ReportError(kScriptExtractionError);
            return false;
        }
        uint64_t offset = 0;
        bool found = false;
        // Adds up the sizes of the root's fields before "m_Script", rounding up after those
        // flagged for alignment. Fields of 4, 1 (aligned after) and 4 bytes put the next one at 4
        // + 4 + 4 = 12. A field of negative size has no fixed length, so no offset after it can be
        // known and the search ends without a result.
        for (TypeTreeIterator child = type->tree->Root().FirstChild(); !child.IsNull(); child = child.NextSibling())
        {
            if (std::strcmp(child.GetFieldName(), "m_Script") == 0)
            {
                found = true;
                break;
            }
            int32_t size = child.GetNode().m_ByteSize;
            if (size < 0)
                break;
            offset += (uint64_t)size;
            if ((child.GetNode().m_MetaFlag & MetaFlag::AlignAfter) != 0)
                offset = (offset + 3) & ~(uint64_t)3;
        }
        // The reference must lie inside the object's own bytes.
        if (!found || offset + 8 > entry.byteSize)
        {
            ReportError(kScriptExtractionError);
            return false;
        }
        int32_t reference[2];
        if (!m_Cacher->DirectRead((uint8_t*)reference, (uint64_t)m_BaseOffset + entry.byteStart + offset, 8))
            return false;
        // This read goes to the object data and bypasses MetadataReader, so the byte order has to
        // be handled here.
        if (m_BigEndian)
        {
            TransferTraits::SwapValue(reference[0]);
            TransferTraits::SwapValue(reference[1]);
        }
        // The candidate index is the table's size before the push. For references A, B, A the
        // indices are 0, 1, 0: the third emplace inserts nothing and hands back the first entry.
        auto inserted = indices.emplace(ScriptKey(reference[0], reference[1]), (int32_t)m_ScriptTypes.size());
        if (inserted.second)
            m_ScriptTypes.push_back(ScriptTypeReference{reference[0], reference[1]});
        entry.scriptTypeIndex = inserted.first->second;
    }
    return true;
}

void SerializedAssetFile::RewriteClassIDs()
{
    for (ObjectEntry& entry : m_Objects)
    {
        if (entry.classID == kScriptBehaviourClassID && entry.scriptTypeIndex >= 0)
        {
            const ScriptTypeReference& script = m_ScriptTypes[(size_t)entry.scriptTypeIndex];
            // The terrain was a script of the built-in resources once.
            if (script.fileIndex > 0 && (size_t)script.fileIndex <= m_Externals.size() &&
                script.pathID == kBuiltinTerrainScriptPathID)
            {
                const ExternalReference& reference = GetExternalReference((size_t)script.fileIndex);
                if (reference.guid == GUID(0, 0, 14, 0) || reference.path == "library/vantu default resources")
                {
                    // The object stops being a script behaviour, so its script-type index is
                    // cleared along with the class change. Its typeKey stays as stored.
                    entry.classID = kTerrainClassID;
                    entry.scriptTypeIndex = -1;
                }
            }
        }
        // Replaces stored class ids by the ones used now. Each object passes through once and no
        // result is itself a case, so the order of the cases does not matter.
        switch (entry.classID)
        {
            case 241:
                entry.classID = 240;
                break;
            case 243:
                entry.classID = 273;
                break;
            case 245:
                entry.classID = 272;
                break;
            case 1012:
                entry.classID = 1011;
                break;
            default:
                break;
        }
    }
}

// The template's body is visible only in this source file; instantiating both byte orders here
// lets calls from other source files link.
template SerializedFileOpenResult SerializedAssetFile::ParseMetadata<false>(const uint8_t*, size_t, uint64_t, uint32_t);
template SerializedFileOpenResult SerializedAssetFile::ParseMetadata<true>(const uint8_t*, size_t, uint64_t, uint32_t);
