/*
 * Names, opens and reads the GI data files. File names come from a content hash, and OpenGIFile
 * looks in the given folder and, for archives, in a shared one as well. The readers share one
 * container path: magic and version, a raw header, then blocks that are loaded or skipped
 * according to flags; visibility data has a simpler form. VantuGIStream supplies the bytes through
 * one buffer that serves both reads and gathered writes, so pending writes are flushed before the
 * buffer is reused.
 */
#include "Runtime/GI/GIDataFiles.h"

#include <cstring>

#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"

const char* const kGIInputWorkspaceExtension = "giw";
const char* const kGIVisibilityExtension = "giv";
const char* const kGISystemCoreExtension = "gis";
const char* const kGIAlbedoWorkspaceExtension = "gia";
const char* const kGINormalTextureExtension = "gin";
const char* const kGIChartMapExtension = "gic";
const char* const kGIProbeSetCoreExtension = "gip";

// The first two hex digits are also the folder: a hash starting with byte 0x3f gives a name in
// "3f/" that itself starts with "3f". High digit first, so 0x3f is written '3', 'f'.
std::string GetGIFileName(const Hash128& hash, const char* extension)
{
    static const char kDigits[] = "0123456789abcdef";
    char hex[33];
    for (int i = 0; i < 16; ++i)
    {
        hex[2 * i] = kDigits[hash.bytes[i] >> 4];
        hex[2 * i + 1] = kDigits[hash.bytes[i] & 15];
    }
    hex[32] = 0;
    std::string name(hex, 2);
    name += '/';
    name += hex;
    name += '.';
    name += extension;
    return name;
}

const char* GetGIPlatformName(int)
{
    return "cpu";
}

std::string GetGIPlatformExtension(const char* kind)
{
    // "giw" becomes "giw.cpu".
    return std::string(kind) + "." + GetGIPlatformName(-1);
}

std::string GetGIFilePath(const std::string& folder, const std::string& name)
{
    std::string path = folder + "/" + name;
    if (!GetFileSystem().IsAbsolute(folder.c_str()))
        path = GetFileSystem().ToAbsolute(path.c_str());
    return path;
}

namespace
{
std::string RemoveLastComponent(const std::string& path)
{
    // "a/b/c" gives "a/b"; a path without a slash gives an empty string.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}
}  // namespace

bool OpenGIFile(FileAccessor& accessor, const std::string& folder, const std::string& name)
{
    if (accessor.OpenPath(GetGIFilePath(folder, name).c_str(), FileOpenMode::Read, 0))
        return true;
    // The second try goes two levels up: for "archive:/x/GI/level" it looks in
    // "archive:/x/Lightmaps". For "archive:/x" nothing is left after two steps, so the plain
    // folder "Lightmaps" is used.
    if (folder.compare(0, 9, "archive:/") == 0)
    {
        const std::string parent = RemoveLastComponent(RemoveLastComponent(folder));
        const std::string fallback = parent.empty() ? std::string("Lightmaps") : parent + "/Lightmaps";
        if (accessor.OpenPath(GetGIFilePath(fallback, name).c_str(), FileOpenMode::Read, 0))
            return true;
    }
    ErrorString(Format("Failed opening GI file: '%s'.\n", name.c_str()));
    return false;
}

// ---------------------------------------------------------------- container reading

namespace
{
int64_t BytesLeft(const GIKit::IStream& stream)
{
    // A position past the end counts as nothing left, so the length checks built on this refuse
    // any further bytes.
    const int64_t left = stream.GetLength() - stream.GetPosition();
    return left < 0 ? 0 : left;
}

bool ReadMagicAndVersion(GIKit::IStream& stream)
{
    uint32_t words[2];
    if (stream.Read(words, 4, 2) != 2)
        return false;
    return words[0] == GIKit::kDataFileMagic && words[1] == GIKit::kDataFileVersion;
}

// One block: its words and length, then its bytes (loaded) or a skip. The
// length comes from the file: one below 0 or beyond the bytes left refuses
// the file before anything is allocated for it.
bool ReadBlock(GIKit::IStream& stream, GIKit::DataBlock& block, bool load)
{
    uint16_t words[2];
    int32_t length = 0;
    if (stream.Read(words, 2, 2) != 2 || stream.Read(&length, 4, 1) != 1)
        return false;
    if (length < 0 || int64_t(length) > BytesLeft(stream))
        return false;
    // The length was checked above, so the skip ends inside the file. The block's fields keep
    // their constructed values, which is how a block that was not asked for looks to the caller.
    if (!load)
        return stream.SetPosition(stream.GetPosition() + length);
    block.wordA = words[0];
    block.wordB = words[1];
    block.length = length;
    if (length == 0)
        return true;
    block.data = GIKit::Allocate(size_t(length), 16, "GI data block");
    if (!block.data)
        return false;
    // The memory already belongs to the block here, so after a short read DestroyKitObject still
    // finds and frees it.
    return stream.Read(block.data, 1, size_t(length)) == size_t(length);
}

template <class T>
T* NewKitObject()
{
    void* memory = GIKit::Allocate(sizeof(T), 16, "GI data object");
    if (!memory)
        return nullptr;
    // Constructed before the identifier is filled, since value-initialisation could overwrite it.
    T* object = new (memory) T();
    // The identifier is all ones until the header is read.
    std::memset(static_cast<void*>(object), 0xff, sizeof(GIKit::Guid));
    return object;
}

template <class T>
void DestroyKitObject(T* object)
{
    if (!object)
        return;
    // Block bytes are separate allocations; they are freed while the object holding their pointers
    // is still alive.
    for (GIKit::DataBlock& block : object->blocks)
        GIKit::FreeBlock(block);
    object->~T();
    GIKit::Free(object);
}

// The versioned deserialiser: header into the object's first bytes, then
// the blocks in file order, each loaded when loads[i].
template <class T>
T* ReadContainer(GIKit::IStream& stream, size_t headerBytes, const bool* loads)
{
    if (!ReadMagicAndVersion(stream))
        return nullptr;
    if (int64_t(headerBytes) > BytesLeft(stream))
        return nullptr;
    T* object = NewKitObject<T>();
    if (!object)
        return nullptr;
    // The header is copied raw over the start of the object, so the leading fields of T must match
    // the file's layout and headerBytes must not exceed sizeof(T). The loop below stops at the
    // first block that fails, as the position of the next one is then unknown.
    bool ok = stream.Read(static_cast<void*>(object), 1, headerBytes) == headerBytes;
    for (int b = 0; ok && b < T::kBlockCount; ++b)
        ok = ReadBlock(stream, object->blocks[b], loads[b]);
    // Every kind checks for a failed read, the albedo workspace as well: a
    // half-read object would reach the kit with blocks missing.
    if (!ok || !stream.IsOk() || !GIKit::EndianFixup(*object, false))
    {
        DestroyKitObject(object);
        return nullptr;
    }
    return object;
}
}  // namespace

GIKit::AlbedoWorkspace* ReadAlbedoWorkspace(GIKit::IStream& stream, uint32_t flags)
{
    const bool loads[2] = {true, (flags & 1) != 0};
    return ReadContainer<GIKit::AlbedoWorkspace>(stream, GIKit::AlbedoWorkspace::kHeaderBytes, loads);
}

GIKit::InputWorkspace* ReadInputWorkspace(GIKit::IStream& stream, uint32_t flags)
{
    // Block 0 is loaded whatever the flags; bit n of the flags asks for block n + 1. Flags 5 load
    // blocks 0, 1 and 3. The array needs one entry per block of the kind, since ReadContainer
    // indexes it up to kBlockCount.
    const bool loads[6] = {
        true, (flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0, (flags & 8) != 0, (flags & 16) != 0};
    return ReadContainer<GIKit::InputWorkspace>(stream, GIKit::InputWorkspace::kHeaderBytes, loads);
}

GIKit::SystemCore* ReadSystemCore(GIKit::IStream& stream, uint32_t flags)
{
    const bool loads[3] = {true, (flags & 1) != 0, (flags & 2) != 0};
    return ReadContainer<GIKit::SystemCore>(stream, GIKit::SystemCore::kHeaderBytes, loads);
}

GIKit::ProbeSetCore* ReadProbeSetCore(GIKit::IStream& stream, uint32_t flags)
{
    // Here no block is unconditional and the bits do not follow the file order: flags 7 load
    // blocks 0, 2 and 3, while block 1 needs 8 and block 4 needs 16.
    const bool loads[5] = {(flags & 1) != 0, (flags & 8) != 0, (flags & 2) != 0, (flags & 4) != 0, (flags & 16) != 0};
    return ReadContainer<GIKit::ProbeSetCore>(stream, GIKit::ProbeSetCore::kHeaderBytes, loads);
}

GIKit::VisibilityData* ReadVisibilityData(GIKit::IStream& stream)
{
    // This form has no magic or version, just a length and its bytes. Length 0 gives an object
    // without bytes and skips the read, which would return 0 anyway.
    uint32_t length = 0;
    if (stream.Read(&length, 4, 1) != 1)
        return nullptr;
    // The length comes from the file: refused before allocating when the
    // rest of the file cannot hold it.
    if (length > uint32_t(INT32_MAX) || int64_t(length) > BytesLeft(stream))
        return nullptr;
    GIKit::VisibilityData* data = GIKit::CreateVisibilityData(int32_t(length));
    if (!data)
        return nullptr;
    if ((length && stream.Read(data->Bytes(), 1, length) != length) || !stream.IsOk() ||
        !GIKit::EndianFixup(*data, false))
    {
        GIKit::DestroyVisibilityData(data);
        return nullptr;
    }
    return data;
}

// ---------------------------------------------------------------- the stream

VantuGIStream::VantuGIStream(FileAccessor& accessor) : m_Accessor(accessor)
{
    m_Length = int64_t(accessor.GetSize());
}

VantuGIStream::~VantuGIStream()
{
    // Writes still gathered in the buffer reach the file here, so the accessor must outlive the
    // stream. A caller that needs to know whether they succeeded calls Flush itself first.
    Flush();
}

bool VantuGIStream::Flush()
{
    if (!m_WindowDirty || m_WindowValid == 0)
        return true;
    uint64_t written = 0;
    const bool ok = m_Accessor.WriteAt(uint64_t(m_WindowOffset), uint64_t(m_WindowValid), m_Buffer, &written) &&
                    written == uint64_t(m_WindowValid);
    // Cleared on failure too: the same bytes are not written again, and m_Success keeps the
    // failure.
    m_WindowDirty = false;
    if (!ok)
    {
        m_Success = false;
        return false;
    }
    // m_Length grows when bytes reach the file, so gathered writes do not count in it until this
    // point.
    if (m_WindowOffset + m_WindowValid > m_Length)
        m_Length = m_WindowOffset + m_WindowValid;
    return true;
}

size_t VantuGIStream::Read(void* destination, size_t elementSize, size_t count)
{
    const int64_t length = int64_t(elementSize * count);
    // Also keeps an element size of 0 away from the division further down.
    if (length == 0)
        return 0;
    const bool inside = [&]
    { return m_Position >= m_WindowOffset && m_Position + length <= m_WindowOffset + m_WindowValid; }();
    if (!inside)
    {
        // The window starts at a multiple of kWindowSize. Were that 4096, position 5000 would give
        // start 4096: a read of 100 bytes fits that window, while one of 4000 crosses its end and
        // goes straight to the file.
        const int64_t blockStart = m_Position / kWindowSize * kWindowSize;
        if (m_Position + length <= blockStart + kWindowSize)
        {
            // Gathered writes reach the file before the window is reused.
            if (!Flush())
                return 0;
            uint64_t got = 0;
            if (!m_Accessor.ReadAt(uint64_t(blockStart), kWindowSize, m_Buffer, &got))
            {
                m_WindowValid = 0;
                m_Success = false;
                return 0;
            }
            m_WindowOffset = blockStart;
            m_WindowValid = int64_t(got);
        }
    }
    // Tested again because the window may just have been refilled. It still fails for a read that
    // crosses a window boundary, or when the file ended before the wanted bytes.
    if (m_Position >= m_WindowOffset && m_Position + length <= m_WindowOffset + m_WindowValid)
    {
        std::memcpy(destination, m_Buffer + (m_Position - m_WindowOffset), size_t(length));
    }
    else
    {
        // The direct read must see gathered writes, which so far exist in the buffer alone.
        if (!Flush())
            return 0;
        uint64_t got = 0;
        const bool ok = m_Accessor.ReadAt(uint64_t(m_Position), uint64_t(length), destination, &got);
        if (!ok || got < uint64_t(length))
        {
            m_Success = false;
            m_Eof = true;
            // Whole items only: 10 bytes received with items of 4 count as 2.
            return ok ? size_t(got / elementSize) : 0;
        }
    }
    m_Position += length;
    return count;
}

size_t VantuGIStream::Write(const void* source, size_t elementSize, size_t count)
{
    const int64_t length = int64_t(elementSize * count);
    if (length == 0)
        return 0;
    // Writes are gathered while each starts where the last one ended. A window filled by a read is
    // not dirty, so a write never extends it.
    const bool continues = m_WindowDirty && m_Position == m_WindowOffset + m_WindowValid;
    if (!continues || m_WindowValid + length > kWindowSize)
    {
        if (!Flush())
            return 0;
        // Restarting empty also drops bytes from an earlier read that this write may replace in
        // the file.
        m_WindowOffset = m_Position;
        m_WindowValid = 0;
    }
    // After the restart this fails only for a write larger than the whole window, which goes
    // directly to the file.
    if (m_WindowValid + length <= kWindowSize)
    {
        std::memcpy(m_Buffer + m_WindowValid, source, size_t(length));
        m_WindowValid += length;
        m_WindowDirty = true;
    }
    else
    {
        uint64_t written = 0;
        if (!m_Accessor.WriteAt(uint64_t(m_Position), uint64_t(length), source, &written) || written < uint64_t(length))
        {
            m_Success = false;
            return 0;
        }
        m_WindowOffset = m_Position + length;
        m_WindowValid = 0;
        if (m_Position + length > m_Length)
            m_Length = m_Position + length;
    }
    m_Position += length;
    return count;
}
