#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Object;

// Another file's objects as a file written by WriteObjectsFileForTests
// numbers them: the object at position i has local id i + 1.
struct ObjectsFileTestExternal
{
    std::string path;
    std::vector<Object*> objects;
    // Each object's local id in that file; when empty, object i has id i + 1.
    std::vector<int64_t> localIDs = {};
};

// The bytes of a serialized file (levels, shared assets, the main data)
// holding the objects, written by their own transfer code: the object at
// position i gets local id i + 1, and references to these objects or to the
// externals' objects are stored relative to the file; other references are
// stored as none.
std::vector<uint8_t> WriteObjectsFileForTests(const std::vector<Object*>& objects,
                                              const std::vector<ObjectsFileTestExternal>& externals = {});
// The same with a chosen local id for each object.
std::vector<uint8_t> WriteObjectsFileWithIDsForTests(const std::vector<Object*>& objects,
                                                     const std::vector<int64_t>& localIDs,
                                                     const std::vector<ObjectsFileTestExternal>& externals = {});
