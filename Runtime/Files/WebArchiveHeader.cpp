/*
 * Reads a web archive's header out of whatever bytes have arrived so far. ParseHeader walks a
 * cursor over the fields with two bounded readers, which move it only on success and never past
 * the end. It keeps no state between calls, so a caller that is told more data is needed calls
 * again with a longer run from the same first byte. Fields are stored as they are read, so the
 * header's values count only once the result says parsed.
 */
#include "Runtime/Files/WebArchiveHeader.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Logging/LogAssert.h"

bool ReadCString(const uint8_t*& cursor, const uint8_t* end, std::string* text)
{
    if (cursor >= end)
        return false;
    const uint8_t* terminator = static_cast<const uint8_t*>(memchr(cursor, 0, (size_t)(end - cursor)));
    if (terminator == nullptr)
        return false;
    if (text != nullptr)
        text->assign(reinterpret_cast<const char*>(cursor), (size_t)(terminator - cursor));
    cursor = terminator + 1;
    return true;
}

bool ReadBigEndian32(const uint8_t*& cursor, const uint8_t* end, uint32_t& value)
{
    if (end - cursor < 4)
        return false;
    // The bytes are widened first because a byte promotes to a signed int, where a shift of 0x80
    // by 24 would overflow. Bytes 00 00 01 02 give 258.
    value = ((uint32_t)cursor[0] << 24) | ((uint32_t)cursor[1] << 16) | ((uint32_t)cursor[2] << 8) | cursor[3];
    cursor += 4;
    return true;
}

WebArchiveParseResult ParseHeader(WebArchiveHeader& header, const uint8_t* begin, const uint8_t* end)
{
    if (begin == end)
        return kWebArchiveHeaderNeedsMoreData;
    const uint8_t* cursor = begin;
    // Both signatures are 8 characters: bytes that cannot begin one decide
    // at once, so a plain download is never searched for a terminator.
    static const char kCompressed[] = "VantuWeb";
    static const char kUncompressed[] = "VantuRaw";
    // Compares no more than has arrived, at most the 8 characters and their NUL. "Van" passes and
    // then waits for more data, while "Vax" is turned away at once.
    const size_t signatureSpan = std::min<size_t>((size_t)(end - begin), sizeof(kCompressed));
    if (std::memcmp(begin, kCompressed, signatureSpan) != 0 && std::memcmp(begin, kUncompressed, signatureSpan) != 0)
        return kWebArchiveHeaderNotAnArchive;
    std::string signature;
    if (!ReadCString(cursor, end, &signature))
        return kWebArchiveHeaderNeedsMoreData;
    if (signature == "VantuWeb")
        header.m_Compressed = true;
    else if (signature == "VantuRaw")
        header.m_Compressed = false;
    else
        return kWebArchiveHeaderNotAnArchive;

    if (!ReadBigEndian32(cursor, end, header.m_FormatVersion))
        return kWebArchiveHeaderNeedsMoreData;
    if (!ReadCString(cursor, end, &header.m_FirstText) || !ReadCString(cursor, end, &header.m_SecondText))
        return kWebArchiveHeaderNeedsMoreData;
    if (!ReadBigEndian32(cursor, end, header.m_FifthField) || !ReadBigEndian32(cursor, end, header.m_HeaderSize))
        return kWebArchiveHeaderNeedsMoreData;
    // The whole header has to be present, because the caller steps over this many bytes to reach
    // the body.
    if (header.m_HeaderSize > (uint64_t)(end - begin))
        return kWebArchiveHeaderNeedsMoreData;

    uint32_t levelCount = 0;
    if (!ReadBigEndian32(cursor, end, header.m_LevelsRequired) || !ReadBigEndian32(cursor, end, levelCount))
        return kWebArchiveHeaderNeedsMoreData;
    if (levelCount < header.m_LevelsRequired)
        return kWebArchiveHeaderTooFewLevels;
    // The count comes from the network: the bytes must be there before any
    // room is made for the ranges.
    if ((uint64_t)levelCount * 8 > (uint64_t)(end - cursor))
        return kWebArchiveHeaderNeedsMoreData;
    header.m_LevelRanges.ResizeFilled(levelCount, WebArchiveLevelRange{0, 0});
    const uint8_t* rangesEnd = cursor + (size_t)levelCount * 8;
    for (WebArchiveLevelRange& range : header.m_LevelRanges)
    {
        ReadBigEndian32(cursor, end, range.first);
        ReadBigEndian32(cursor, end, range.end);
    }
    // The bytes were counted above, so no read of a range came up short.
    VANTU_ASSERT(cursor == rangesEnd);

    if (header.m_FormatVersion < 2)
    {
        header.m_FileSize = 0;
        header.m_Parsed = true;
        return kWebArchiveHeaderParsed;
    }
    if (!ReadBigEndian32(cursor, end, header.m_FileSize))
        return kWebArchiveHeaderNeedsMoreData;
    if (header.m_FormatVersion < 3)
    {
        header.m_Parsed = true;
        return kWebArchiveHeaderParsed;
    }
    // From version 3 on one more field follows. Its value is dropped, but the header isn't
    // complete without it.
    uint32_t ignored;
    if (!ReadBigEndian32(cursor, end, ignored))
        return kWebArchiveHeaderNeedsMoreData;
    header.m_Parsed = true;
    return kWebArchiveHeaderParsed;
}
