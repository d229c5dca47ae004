/*
 * Turns a map of typed values into the bytes of one file and back, and replaces that file on disk
 * in one step. EncodeUserDefaults builds the bytes from nothing, while UserDefaultsImage keeps the
 * last bytes and redoes the records marked since; both use the same record encoder, so their
 * results agree byte for byte. An image expects MarkChanged for each key set or removed, then
 * Update with the same map. Decoding walks the records from the front, stops at the first that
 * fails and leaves those before it in the map. The image takes no lock of its own.
 */
#include "Platform/Foundation/UserDefaultsFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "Platform/AppShell/AppShellPaths.h"

namespace Foundation
{
namespace
{
const char kMagic[4] = {'V', 'U', 'D', 'F'};
const uint32_t kFormatVersion = 1;
// The four magic bytes and the four-byte version; EncodeHeader must advance by exactly this much,
// since the totals below count on it.
const size_t kHeaderSize = 8;
// Body length, kind, key length.
const size_t kSmallestBody = 1 + 4;

// Little-endian stores into bytes already sized, so a whole store is
// written without growing a string one byte at a time.
char* StoreU32(char* out, uint32_t value)
{
    // Shifting rather than copying memory gives the same file on a host of either byte order:
    // 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        out[i] = (char)(value >> (8 * i) & 0xFF);
    return out + 4;
}

char* StoreU64(char* out, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out[i] = (char)(value >> (8 * i) & 0xFF);
    return out + 8;
}

uint32_t GetU32(const char* p)
{
    uint32_t value = 0;
    // The cast to uint8_t comes first because char may be signed: a byte of 0xFF would otherwise
    // widen to 0xFFFFFFFF and set every higher bit.
    for (int i = 0; i < 4; ++i)
        value |= (uint32_t)(uint8_t)p[i] << (8 * i);
    return value;
}

uint64_t GetU64(const char* p)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value |= (uint64_t)(uint8_t)p[i] << (8 * i);
    return value;
}

uint32_t Checksum(const char* data, size_t size)
{
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i)
    {
        // Xor comes before the multiplication, which wraps modulo 2^32. Swapping the two gives
        // other sums, and files already written would no longer check out.
        hash ^= (uint8_t)data[i];
        hash *= 16777619u;
    }
    return hash;
}

// Reads one record body; false when it is not exactly one valid entry.
bool DecodeBody(const char* body, size_t size, std::string& key, UserDefaultsValue& value)
{
    // From here on the kind and the key length can be read, and size - at cannot wrap below zero.
    if (size < kSmallestBody)
        return false;
    char kind = body[0];
    uint32_t keyLength = GetU32(body + 1);
    size_t at = kSmallestBody;
    // Compared with what is left instead of adding to at, so a huge stored length cannot overflow
    // the sum.
    if (keyLength > size - at)
        return false;
    key.assign(body + at, keyLength);
    at += keyLength;

    if (kind == UserDefaultsValue::kNumber)
    {
        // A number leaves exactly nine bytes, one for the type code and eight for the payload;
        // spare bytes make the record invalid.
        if (size - at != 1 + 8)
            return false;
        // The caller passes the same value for record after record, so text left by an earlier
        // string has to be cleared.
        value = UserDefaultsValue();
        value.kind = UserDefaultsValue::kNumber;
        value.typeCode = body[at];
        value.bits = GetU64(body + at + 1);
        return true;
    }
    if (kind == UserDefaultsValue::kString)
    {
        if (size - at < 4)
            return false;
        uint32_t textLength = GetU32(body + at);
        at += 4;
        // The text must fill the body to its end, as with numbers.
        if (textLength != size - at)
            return false;
        value = UserDefaultsValue::String(std::string(body + at, textLength));
        return true;
    }
    return false;
}

std::string DirectoryOf(const std::string& path)
{
    // "a.dat" gives ".", "/a.dat" gives "/" and "/x/a.dat" gives "/x".
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        // write may take fewer bytes than asked, so the loop moves on by what was taken; a call
        // interrupted by a signal is simply made again.
        ssize_t written = write(fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= (size_t)written;
    }
    return true;
}

// Reads errno, so it has to run before another system call can overwrite it.
std::string ErrnoText(const char* step, const std::string& path)
{
    return std::string(step) + " " + path + ": " + std::strerror(errno);
}
}  // namespace

uint32_t UserDefaultsFormatVersion()
{
    return kFormatVersion;
}

namespace
{
// Each record: body length, body (kind, key length, key, then a number's type
// code and bits or a text's length and text), checksum of the body.
size_t EncodedBodySize(const std::string& key, const UserDefaultsValue& value)
{
    // A number under the six-byte key "volume" takes 5 + 6 + 9 = 20 bytes, and its whole record 4
    // + 20 + 4 = 28. These sums must match what EncodeRecord writes, as buffers are sized from
    // them and then written through bare pointers.
    return kSmallestBody + key.size() + (value.kind == UserDefaultsValue::kNumber ? 1 + 8 : 4 + value.text.size());
}

size_t EncodedRecordSize(const std::string& key, const UserDefaultsValue& value)
{
    return 4 + EncodedBodySize(key, value) + 4;
}

// Writes one record at the given place, which holds EncodedRecordSize bytes;
// returns the end of the record.
char* EncodeRecord(char* at, const std::string& key, const UserDefaultsValue& value)
{
    const size_t bodySize = EncodedBodySize(key, value);
    at = StoreU32(at, (uint32_t)bodySize);
    // Kept because the checksum covers the body alone, not the length in front of it.
    char* body = at;
    *at++ = (char)value.kind;
    at = StoreU32(at, (uint32_t)key.size());
    std::memcpy(at, key.data(), key.size());
    at += key.size();
    if (value.kind == UserDefaultsValue::kNumber)
    {
        *at++ = value.typeCode;
        at = StoreU64(at, value.bits);
    }
    else
    {
        at = StoreU32(at, (uint32_t)value.text.size());
        std::memcpy(at, value.text.data(), value.text.size());
        at += value.text.size();
    }
    return StoreU32(at, Checksum(body, bodySize));
}

char* EncodeHeader(char* at)
{
    std::memcpy(at, kMagic, sizeof(kMagic));
    return StoreU32(at + sizeof(kMagic), kFormatVersion);
}
}  // namespace

std::string EncodeUserDefaults(const UserDefaultsMap& values)
{
    size_t total = kHeaderSize;
    for (const auto& [key, value] : values)
        total += EncodedRecordSize(key, value);
    std::string out(total, '\0');
    char* at = EncodeHeader(out.data());
    for (const auto& [key, value] : values)
        at = EncodeRecord(at, key, value);
    return out;
}

void UserDefaultsImage::Invalidate()
{
    // The marks can go too, as a full encoding covers every key.
    m_Valid = false;
    m_Changed.clear();
}

void UserDefaultsImage::MarkChanged(const std::string& key)
{
    if (!m_Valid)
        return;
    // Past a quarter of the store, encoding it whole costs about as much as
    // merging the changes in, and the list of changes stops growing.
    if (m_Changed.size() > m_RecordOffsets.size() / 4 + 16)
    {
        // With 1000 records the limit is 1000 / 4 + 16 = 266, so a call that finds 267 keys
        // already listed drops the image. The 16 lets a very small store still take a few changes.
        Invalidate();
        return;
    }
    m_Changed.insert(key);
}

size_t UserDefaultsImage::RecordEnd(size_t index) const
{
    // Records touch each other, so one ends where the next begins and the last ends with the
    // bytes.
    return index + 1 < m_RecordOffsets.size() ? m_RecordOffsets[index + 1] : m_Bytes.size();
}

size_t UserDefaultsImage::FindRecord(const std::string& key, bool& found) const
{
    // The records are in the map's key order, so the keys in the bytes are
    // searched in place: a record holds its key after the body length and kind.
    size_t low = 0;
    size_t high = m_RecordOffsets.size();
    const char* bytes = m_Bytes.data();
    while (low < high)
    {
        const size_t middle = low + (high - low) / 2;
        const char* record = bytes + m_RecordOffsets[middle];
        // The key length sits at byte 5 of the record and the key at byte 9. The view compares
        // bytes as std::string's less-than does in the map; any other order would break the
        // search.
        const std::string_view stored(record + 4 + kSmallestBody, GetU32(record + 4 + 1));
        const int order = stored.compare(key);
        if (order == 0)
        {
            found = true;
            return middle;
        }
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    // Here low counts the records with smaller keys, which makes it the place to insert; it equals
    // the record count for a key past the last.
    found = false;
    return low;
}

bool UserDefaultsImage::PatchInPlace(const UserDefaultsMap& values)
{
    // Only when every change keeps its record's size (a number set anew, a
    // text of the same length): then no other byte moves.
    std::vector<std::pair<size_t, UserDefaultsMap::const_iterator>> patches;
    patches.reserve(m_Changed.size());
    // This pass only checks. Nothing is written until every change is known to fit, so a false
    // return leaves the old bytes whole for Merge.
    for (const std::string& key : m_Changed)
    {
        bool found = false;
        const size_t index = FindRecord(key, found);
        UserDefaultsMap::const_iterator entry = values.find(key);
        if (!found || entry == values.end() ||
            EncodedRecordSize(entry->first, entry->second) != RecordEnd(index) - m_RecordOffsets[index])
            return false;
        patches.emplace_back(index, entry);
    }
    for (const auto& [index, entry] : patches)
        EncodeRecord(m_Bytes.data() + m_RecordOffsets[index], entry->first, entry->second);
    return true;
}

void UserDefaultsImage::Merge(const UserDefaultsMap& values)
{
    // One pass over the old bytes in key order: the runs of records between
    // two changed keys are copied whole, the changed keys encoded anew.
    std::string bytes;
    bytes.reserve(m_Bytes.size() + m_Bytes.size() / 8 + 64);
    std::vector<size_t> offsets;
    offsets.reserve(m_RecordOffsets.size() + m_Changed.size());
    bytes.assign(m_Bytes.data(), kHeaderSize);
    size_t next = 0;
    auto copyRecords = [&](size_t end)
    {
        // Here next is the first old record not yet copied or dropped. The old bytes and offsets
        // are read until the end, which is why the new ones are built aside and swapped in last.
        if (next >= end)
            return;
        const size_t from = m_RecordOffsets[next];
        const size_t to = RecordEnd(end - 1);
        const size_t shifted = bytes.size();
        // Offsets move with their run: a record at 108, in a run that began at 50 and now begins
        // at 70, lands at 128.
        for (size_t i = next; i < end; ++i)
            offsets.push_back(m_RecordOffsets[i] - from + shifted);
        bytes.append(m_Bytes.data() + from, to - from);
        next = end;
    };
    for (const std::string& key : m_Changed)
    {
        bool found = false;
        const size_t index = FindRecord(key, found);
        copyRecords(index);
        // Steps over the old record, which is either encoded anew below or, when the key has left
        // the map, dropped. The set is sorted, so next only moves forward.
        if (found)
            next = index + 1;
        UserDefaultsMap::const_iterator entry = values.find(key);
        if (entry == values.end())
            continue;
        const size_t at = bytes.size();
        offsets.push_back(at);
        // Grown before data() is taken, since growing may move the buffer.
        bytes.resize(at + EncodedRecordSize(entry->first, entry->second));
        EncodeRecord(bytes.data() + at, entry->first, entry->second);
    }
    copyRecords(m_RecordOffsets.size());
    m_Bytes.swap(bytes);
    m_RecordOffsets.swap(offsets);
}

const std::string& UserDefaultsImage::Update(const UserDefaultsMap& values)
{
    if (!m_Valid)
    {
        size_t total = kHeaderSize;
        for (const auto& [key, value] : values)
            total += EncodedRecordSize(key, value);
        m_Bytes.resize(total);
        m_RecordOffsets.clear();
        m_RecordOffsets.reserve(values.size());
        char* start = m_Bytes.data();
        char* at = EncodeHeader(start);
        for (const auto& [key, value] : values)
        {
            m_RecordOffsets.push_back((size_t)(at - start));
            at = EncodeRecord(at, key, value);
        }
        m_Valid = true;
    }
    else if (!m_Changed.empty() && !PatchInPlace(values))
    {
        Merge(values);
    }
    m_Changed.clear();
    return m_Bytes;
}

UserDefaultsDecodeResult DecodeUserDefaults(const char* data, size_t size, UserDefaultsMap& values)
{
    UserDefaultsDecodeResult result;
    if (size < kHeaderSize || std::memcmp(data, kMagic, sizeof(kMagic)) != 0)
    {
        result.intact = false;
        result.problem = "not a defaults file";
        return result;
    }
    if (GetU32(data + 4) != kFormatVersion)
    {
        result.intact = false;
        result.formatVersion = GetU32(data + 4);
        // Version 0 is unknown but not newer, so it counts as damage rather than a later build's
        // file.
        result.newerFormat = result.formatVersion > kFormatVersion;
        result.problem = "unknown format version " + std::to_string(GetU32(data + 4));
        return result;
    }

    size_t at = kHeaderSize;
    result.validBytes = at;
    std::string key;
    UserDefaultsValue value;
    while (at < size)
    {
        if (size - at < 4)
        {
            result.problem = "record cut short";
            break;
        }
        uint32_t bodyLength = GetU32(data + at);
        // The first test keeps the second subtraction from wrapping; the second leaves room for
        // the checksum. With 20 bytes left a body of 12 fits and one of 13 does not.
        if (bodyLength > size - at - 4 || size - at - 4 - bodyLength < 4)
        {
            result.problem = "record cut short";
            break;
        }
        const char* body = data + at + 4;
        if (GetU32(body + bodyLength) != Checksum(body, bodyLength))
        {
            result.problem = "record checksum does not match";
            break;
        }
        if (!DecodeBody(body, bodyLength, key, value))
        {
            result.problem = "record is malformed";
            break;
        }
        values[key] = value;
        at += 4 + (size_t)bodyLength + 4;
        result.validBytes = at;
    }
    // After a break validBytes still stands before the bad record, so the two differ. A header
    // with no records is intact.
    result.intact = result.validBytes == size;
    return result;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& error)
{
    std::string directory = DirectoryOf(path);
    if (const int failure = AppShellCreateUserFolder(directory); failure != 0)
    {
        // The failure comes back as a return value, and ErrnoText reads errno.
        errno = failure;
        error = ErrnoText("cannot create the folder", directory);
        return false;
    }

    // The same folder means the same file system, which rename needs to replace the path in one
    // step. mkstemp fills in the X's in place.
    std::string temporary = path + ".XXXXXX";
    int fd = mkstemp(&temporary[0]);
    if (fd < 0)
    {
        error = ErrnoText("cannot create a temporary file beside", path);
        return false;
    }
    // The flush must come before the rename, or a crash could leave the path naming a file whose
    // bytes never reached the disk.
    bool written = fchmod(fd, 0600) == 0 && WriteAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
    if (!written)
        error = ErrnoText("cannot write", temporary);
    // Closed even after a failed write, so the descriptor is not leaked; the first error is the
    // one reported.
    if (close(fd) != 0 && written)
    {
        written = false;
        error = ErrnoText("cannot close", temporary);
    }
    if (written && rename(temporary.c_str(), path.c_str()) != 0)
    {
        written = false;
        error = ErrnoText("cannot rename the new file to", path);
    }
    if (!written)
    {
        unlink(temporary.c_str());
        return false;
    }

    // The rename itself is only durable once the folder is flushed.
    int directoryFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
    // Failures here do not change the result, as the new file is already in place.
    if (directoryFd >= 0)
    {
        fsync(directoryFd);
        close(directoryFd);
    }
    return true;
}
}  // namespace Foundation
