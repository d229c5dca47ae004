#pragma once

#include <cstdint>
#include <string>

#include "Runtime/Containers/dynamic_array.h"

// A web archive is one downloadable file that carries several files: a
// header, then a body stored as it is ("VantuRaw") or compressed as one LZMA
// stream ("VantuWeb"). The unpacked body starts with a directory of the files
// followed by their bytes. The header says where in the unpacked body each
// level's data ends, so the first levels can be loaded while the rest still
// downloads. Integers are unsigned 32-bit big-endian, strings NUL-terminated.

struct WebArchiveLevelRange
{
    // Kept as read; nothing gives it a meaning.
    uint32_t first;
    // Offset in the unpacked body where the level's data ends.
    uint32_t end;
};

struct WebArchiveHeader
{
    uint32_t m_FormatVersion = 0;
    // The two texts and the fifth field are kept as read; nothing gives them a meaning.
    std::string m_FirstText;
    std::string m_SecondText;
    uint32_t m_FifthField = 0;
    // Bytes from the start of the file to the start of the body.
    uint32_t m_HeaderSize = 0;
    // The whole archive's size (format version 2 and up); 0 before that.
    uint32_t m_FileSize = 0;
    // How many level ranges must be complete before the archive counts as ready.
    uint32_t m_LevelsRequired = 0;
    dynamic_array<WebArchiveLevelRange> m_LevelRanges{kMemFile};
    bool m_Parsed = false;
    bool m_Compressed = false;
};

// What parsing the header found. The values after the first two reject the
// bytes for good, each for its own reason.
enum WebArchiveParseResult
{
    kWebArchiveHeaderParsed = 0,
    // The header goes on past the bytes available so far.
    kWebArchiveHeaderNeedsMoreData = 1,
    // The signature is neither of the two.
    kWebArchiveHeaderNotAnArchive = 2,
    // More levels are required than the header lists.
    kWebArchiveHeaderTooFewLevels = 3,
};

// Parses the header from the bytes available in [begin, end).
WebArchiveParseResult ParseHeader(WebArchiveHeader& header, const uint8_t* begin, const uint8_t* end);

// Reads a NUL-terminated text that ends before end and moves the cursor past
// its NUL; text may be null to skip it. False, cursor unchanged, when there is
// no NUL before end.
bool ReadCString(const uint8_t*& cursor, const uint8_t* end, std::string* text);
// Reads a big-endian u32; false, cursor unchanged, when fewer than 4 bytes remain.
bool ReadBigEndian32(const uint8_t*& cursor, const uint8_t* end, uint32_t& value);
