/*
 * Fills identifiers with sixteen bytes from the kernel's random source and prints them as hex in
 * two digit orders. Generate goes through FillRandom, which uses getrandom and turns to
 * ReadUrandom when that call fails. When both fail, the identifier ends up all zero, which IsValid
 * reports as false.
 */
#include "Runtime/Files/GUID.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Runtime/Logging/LogAssert.h"

namespace
{
bool ReadUrandom(void* bytes, size_t size)
{
    int descriptor = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    size_t done = 0;
    // A read may deliver less than was asked, so each round continues at done. End of file or an
    // error leaves done short, and the comparison at the end returns false.
    while (done < size)
    {
        ssize_t got = read(descriptor, static_cast<char*>(bytes) + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += (size_t)got;
    }
    close(descriptor);
    return done == size;
}

bool FillRandom(void* bytes, size_t size)
{
    size_t done = 0;
    while (done < size)
    {
        ssize_t got = getrandom(static_cast<char*>(bytes) + done, size - done, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return ReadUrandom(bytes, size);
        done += (size_t)got;
    }
    return true;
}
}  // namespace

void GUID::Generate()
{
    unsigned char bytes[16];
    if (!FillRandom(bytes, sizeof(bytes)))
    {
        // A made-up identifier could collide with another: none is better.
        ErrorString("GUID::Generate: the system's random source failed");
        Clear();
        return;
    }
    // A random (version 4, variant 1) UUID, as the system's UUID service makes.
    bytes[6] = (unsigned char)((bytes[6] & 0x0F) | 0x40);
    bytes[8] = (unsigned char)((bytes[8] & 0x3F) | 0x80);
    memcpy(data, bytes, sizeof(bytes));
}

std::string GUIDToString(const GUID& guid)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(guid.data);
    // Each snprintf writes two digits and a terminator that the next call overwrites; the last
    // terminator lands in text[32].
    char text[33];
    for (int i = 0; i < 16; ++i)
        snprintf(text + i * 2, 3, "%02hhx", bytes[i]);
    return std::string(text, 32);
}

std::string GUIDToStringByWords(const GUID& guid)
{
    static const char kDigits[] = "0123456789abcdef";
    char text[32];
    for (int word = 0; word < 4; ++word)
    {
        // The word 0x12345678 prints as "12345678" here, but as "78563412" from GUIDToString on a
        // little-endian machine.
        for (int nibble = 0; nibble < 8; ++nibble)
            text[word * 8 + nibble] = kDigits[(guid.data[word] >> (28 - nibble * 4)) & 0xF];
    }
    return std::string(text, 32);
}
