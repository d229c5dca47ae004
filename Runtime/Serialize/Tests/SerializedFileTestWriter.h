#pragma once

// Writes serialized data files for the tests, fuzzing and benchmarks. The
// engine only reads these files; this writer makes them with the engine's own
// transfer code: object bytes from the stream writer, stored layouts from the
// type-tree transfer, and the header and metadata through a CachedWriter, in
// every format version the reader accepts and in both byte orders.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Files/GUID.h"
#include "Runtime/Serialize/SerializedAssetFile.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

struct SerializedFileTestType
{
    int32_t typeKey = 0;
    uint32_t scriptHash[4] = {};
    uint32_t typeHash[4] = {};
    // Written when the file has type trees (formats before 13 always write one).
    const TypeTree* tree = nullptr;
};

struct SerializedFileTestObject
{
    int64_t pathID = 0;
    int32_t typeKey = 0;
    uint16_t classID = 0;
    uint16_t scriptTypeIndex = 0xFFFF;
    uint8_t stripped = 0;
    // Little-endian bytes as the stream writer made them; a big-endian file
    // gets them swapped by the type's stored tree.
    std::vector<uint8_t> bytes;
};

struct SerializedFileTestExternal
{
    std::string path;
    GUID guid;
    int32_t type = 0;
};

struct SerializedFileTestDescription
{
    uint32_t version = kSerializedFileNewestFormat;
    bool bigEndian = false;
    bool typeTrees = true;
    std::string engineVersion = "7.1.3f1";
    int32_t targetPlatform = kSerializedFileTargetPlatform;
    std::vector<SerializedFileTestType> types;
    std::vector<SerializedFileTestObject> objects;
    std::vector<ScriptTypeReference> scriptTypes;
    std::vector<SerializedFileTestExternal> externals;
};

// The whole file.
std::vector<uint8_t> WriteSerializedFileForTests(const SerializedFileTestDescription& description);

// Reverses every value of an object's little-endian bytes, walking them by
// the stored layout.
void SwapObjectBytesForTests(const TypeTree& tree, std::vector<uint8_t>& bytes);

// The stored layout of a record written as the object of class className.
template <class Record>
void GenerateRecordTree(Record& record, const char* className, TypeTree& tree)
{
    tree.Reset();
    TypeTreeTransfer transfer(tree, 0, &record, (int32_t)sizeof(Record));
    transfer.BeginTransfer("Base", className, &record, 0);
    record.Transfer(transfer);
    transfer.EndTransfer();
}
