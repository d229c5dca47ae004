#include "Platform/Foundation/UserDefaultsFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace Foundation
{
namespace
{
const char kMagic[4] = {'V', 'U', 'D', 'F'};
const uint32_t kFormatVersion = 1;
const size_t kHeaderSize = 8;
// Body length, kind, key length.
const size_t kSmallestBody = 1 + 4;

// Little-endian stores into bytes already sized, so a whole store is
// written without growing a string one byte at a time.
char* StoreU32(char* out, uint32_t value)
{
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
        hash ^= (uint8_t)data[i];
        hash *= 16777619u;
    }
    return hash;
}

// Reads one record body; false when it is not exactly one valid entry.
bool DecodeBody(const char* body, size_t size, std::string& key, UserDefaultsValue& value)
{
    if (size < kSmallestBody)
        return false;
    char kind = body[0];
    uint32_t keyLength = GetU32(body + 1);
    size_t at = kSmallestBody;
    if (keyLength > size - at)
        return false;
    key.assign(body + at, keyLength);
    at += keyLength;

    if (kind == UserDefaultsValue::kNumber)
    {
        if (size - at != 1 + 8)
            return false;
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
        if (textLength != size - at)
            return false;
        value = UserDefaultsValue::String(std::string(body + at, textLength));
        return true;
    }
    return false;
}

std::string DirectoryOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool CreateDirectories(const std::string& directory)
{
    struct stat info;
    if (stat(directory.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    std::string parent = DirectoryOf(directory);
    if (parent != directory && !CreateDirectories(parent))
        return false;
    return mkdir(directory.c_str(), 0700) == 0 || errno == EEXIST;
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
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

std::string ErrnoText(const char* step, const std::string& path)
{
    return std::string(step) + " " + path + ": " + std::strerror(errno);
}
}  // namespace

uint32_t UserDefaultsFormatVersion()
{
    return kFormatVersion;
}

// Each record: body length, body (kind, key length, key, then a number's type
// code and bits or a text's length and text), checksum of the body.
size_t EncodedBodySize(const std::string& key, const UserDefaultsValue& value)
{
    return kSmallestBody + key.size() + (value.kind == UserDefaultsValue::kNumber ? 1 + 8 : 4 + value.text.size());
}

std::string EncodeUserDefaults(const UserDefaultsMap& values)
{
    size_t total = kHeaderSize;
    for (const auto& [key, value] : values)
        total += 4 + EncodedBodySize(key, value) + 4;
    std::string out(total, '\0');
    char* at = out.data();
    std::memcpy(at, kMagic, sizeof(kMagic));
    at = StoreU32(at + sizeof(kMagic), kFormatVersion);
    for (const auto& [key, value] : values)
    {
        const size_t bodySize = EncodedBodySize(key, value);
        at = StoreU32(at, (uint32_t)bodySize);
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
        at = StoreU32(at, Checksum(body, bodySize));
    }
    return out;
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
    result.intact = result.validBytes == size;
    return result;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& error)
{
    std::string directory = DirectoryOf(path);
    if (!CreateDirectories(directory))
    {
        error = ErrnoText("cannot create the folder", directory);
        return false;
    }

    std::string temporary = path + ".XXXXXX";
    int fd = mkstemp(&temporary[0]);
    if (fd < 0)
    {
        error = ErrnoText("cannot create a temporary file beside", path);
        return false;
    }
    bool written = fchmod(fd, 0600) == 0 && WriteAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
    if (!written)
        error = ErrnoText("cannot write", temporary);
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
    if (directoryFd >= 0)
    {
        fsync(directoryFd);
        close(directoryFd);
    }
    return true;
}
}  // namespace Foundation
