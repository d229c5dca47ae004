#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Platform/Foundation/UserDefaultsValue.h"

namespace Foundation
{
typedef std::map<std::string, UserDefaultsValue> UserDefaultsMap;

// The file of a defaults store: all keys in one file, each key stored with
// its length inside a record, never as a file name. Little-endian:
//   header  "VUDF", u32 format version (1)
//   record  u32 body length, body, u32 FNV-1a checksum of the body
//   body    u8 kind ('N' or 'S'), u32 key length, key bytes, then
//           'N': u8 type code, u64 payload; 'S': u32 text length, text bytes
// Records follow one another to the end of the file; a later record of a key
// replaces an earlier one.
std::string EncodeUserDefaults(const UserDefaultsMap& values);

// The encoded file of a store, kept up to date beside its values so that a
// write after a few changes encodes only the records of the keys that
// changed and reuses the rest of the bytes as they are: re-encoding a large
// store walks every entry, and the checksums read every byte.
class UserDefaultsImage
{
public:
    // Forgets the bytes: the next Update encodes every value.
    void Invalidate();
    // The key's value was set or removed since the last Update.
    void MarkChanged(const std::string& key);
    // The bytes EncodeUserDefaults(values) gives, where values is the store
    // whose changes were marked since the last Update.
    const std::string& Update(const UserDefaultsMap& values);

private:
    // The index of the key's record, or where it would go; found says which.
    size_t FindRecord(const std::string& key, bool& found) const;
    size_t RecordEnd(size_t index) const;
    bool PatchInPlace(const UserDefaultsMap& values);
    void Merge(const UserDefaultsMap& values);

    std::string m_Bytes;
    // Where each record starts, in key order as in the file.
    std::vector<size_t> m_RecordOffsets;
    std::set<std::string> m_Changed;
    bool m_Valid = false;
};

struct UserDefaultsDecodeResult
{
    // False when the bytes stop being a valid file before their end.
    bool intact = true;
    // How many bytes were valid: the header and every whole record read.
    size_t validBytes = 0;
    // What was wrong, for the warning.
    std::string problem;
    // The header names a format version above the one this build writes: a
    // later build's file, not a damaged one. Nothing is read from it.
    bool newerFormat = false;
    uint32_t formatVersion = 0;
};

// The format version this build reads and writes.
uint32_t UserDefaultsFormatVersion();

// Reads every record up to the first that is cut short or does not check
// out; never reads outside [data, data + size).
UserDefaultsDecodeResult DecodeUserDefaults(const char* data, size_t size, UserDefaultsMap& values);

// Replaces the file at path with the bytes, so that a reader sees either the
// old file or the new one whole: a temporary file in the same folder is
// written, flushed to disk and renamed over the path. The folder is created
// when missing. On failure the old file is untouched, no temporary file is
// left, and error says why.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& error);
}  // namespace Foundation
