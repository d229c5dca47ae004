/*
 * Turns an archive body that arrives in order, in chunks of any size, into separate cached files.
 * WriteToCache gathers bytes until ParseDirectoryPiece has the whole directory, has
 * ValidateDirectory check it and PrepareCache pick a folder, then writes the files by ascending
 * offset. FinishCachedStream runs after the last chunk: it compares the CRC and hands over to
 * FinishCache, which for the disk cache ends in FinishDiskCache. An error set along the way makes
 * the later writes and the finish do nothing. The directory and the write position are used under
 * the stream's mutex, while the memory budget is one atomic total shared by the streams.
 */
#include "Runtime/Files/WebArchiveFileStream.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cstring>

#include "Platform/AppShell/AppShellPaths.h"
#include "Runtime/Files/DownloadCache.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/Hashes.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Files/WebArchiveHeader.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/AtomicOps.h"

namespace
{
const char kDirectoryError[] = "Invalid Vantu Web File (Can't read Directory).";
const char kLockFileName[] = "__lock";
const char kInfoFileName[] = "__info";

uint64_t g_MemoryCacheLimit = 1ull << 30;
// Sum of the m_MemoryReserved of the living streams. ReserveMemoryCache raises it and the
// destructor takes the same amount off again.
uint64_t g_MemoryCacheReserved = 0;

// Free bytes of the disk a folder lies on. The folder may not exist yet; its
// nearest existing parent lies on the same disk.
uint64_t DiskBytesAvailable(std::string folder)
{
    while (!folder.empty())
    {
        struct statvfs disk;
        // f_bavail counts the blocks open to ordinary processes, in units of f_frsize, so both are
        // widened to 64 bits before the product.
        if (statvfs(folder.c_str(), &disk) == 0)
            return (uint64_t)disk.f_bavail * (uint64_t)disk.f_frsize;
        size_t slash = folder.rfind('/');
        if (slash == std::string::npos || folder == "/")
            break;
        // Steps up one level: "/data/cache" becomes "/data", and "/data", whose only slash is at
        // 0, becomes "/" instead of an empty string.
        folder = slash == 0 ? std::string("/") : folder.substr(0, slash);
    }
    // A disk that can't be measured counts as unlimited, so the free space check in
    // PrepareDiskCache doesn't refuse the archive for that reason.
    return UINT64_MAX;
}
}  // namespace

// Applies to reservations made from now on. Those already granted stay, so the reserved total can
// lie above a lowered limit.
void SetWebArchiveMemoryCacheLimit(uint64_t bytes)
{
    AtomicStore(&g_MemoryCacheLimit, bytes);
}

uint64_t GetWebArchiveMemoryCacheLimit()
{
    return AtomicLoad(&g_MemoryCacheLimit);
}

uint64_t GetWebArchiveMemoryCacheReserved()
{
    return AtomicLoad(&g_MemoryCacheReserved);
}

// Decides whether a directory name may be joined to the cache folder. It has to be a relative path
// with '/' between components, none of which can lead out of the folder.
bool IsSafeWebArchiveMemberName(const std::string& name)
{
    if (name.empty() || name.front() == '/')
        return false;
    for (char c : name)
    {
        // A backslash turns into '/' when a path record is built, and a ':'
        // can make another handler claim the joined path ("mem:/" is found
        // anywhere in a path).
        if (c == '\\' || c == ':' || (unsigned char)c < 0x20)
            return false;
    }
    size_t start = 0;
    // The comparison includes name.size() so that a trailing slash is caught: for "a/" the second
    // round starts at 2, equal to the size, finds an empty component and refuses the name.
    while (start <= name.size())
    {
        size_t slash = name.find('/', start);
        size_t end = slash == std::string::npos ? name.size() : slash;
        std::string component = name.substr(start, end - start);
        if (component.empty() || component == "." || component == "..")
            return false;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    // The cache's own bookkeeping files live in the same folder.
    return name != kLockFileName && name != kInfoFileName;
}

// Reads a directory that is completely in memory, unlike ParseDirectoryPiece, for which missing
// bytes only mean waiting. Here running out of bytes is an error, and entries added before that
// point stay in the list.
bool ReadDirectory(FileStream& stream, const uint8_t* bytes, uint64_t length, uint64_t* directorySize)
{
    ScopedMutexLock lock(stream.GetMutex());
    stream.GetDirectory().clear();
    const uint8_t* cursor = bytes;
    const uint8_t* end = bytes + length;
    uint32_t count = 0;
    bool complete = ReadBigEndian32(cursor, end, count);
    std::string name;
    // Every entry takes at least 9 bytes, so a count from damaged data ends
    // with the bytes, not with memory.
    for (uint32_t i = 0; complete && i < count; ++i)
    {
        uint32_t offset = 0;
        uint32_t size = 0;
        // The && chain stops at the first field that can't be read, so a cut entry is never added.
        complete = ReadCString(cursor, end, &name) && ReadBigEndian32(cursor, end, offset) &&
                   ReadBigEndian32(cursor, end, size);
        if (complete)
            stream.AddFile(name, offset, (uint64_t)offset + size);
    }
    if (!complete)
    {
        stream.SetError(kDirectoryError);
        return false;
    }
    // Counts the entry count field too: one entry named "a" gives 4 + 2 + 8 = 14 bytes.
    if (directorySize != nullptr)
        *directorySize = (uint64_t)(cursor - bytes);
    return true;
}

FileStream::FileStream()
    : m_ExpectedCRC(0),
      m_CRC(0),
      m_BytesWritten(0),
      m_DirectoryBuffer(kMemFile),
      m_DirectoryRead(false),
      m_DirectoryParsed(0),
      m_DirectoryScanned(0),
      m_DirectoryCountRead(false),
      m_DirectoryCount(0),
      m_DirectoryEntriesRead(0),
      m_WriteOrder(kMemFile),
      m_NextToWrite(0),
      m_HoldsMemoryFileSystem(false),
      m_MemoryReserved(0),
      m_EntryLock(nullptr)
{
}

FileStream::~FileStream()
{
    // The folder goes first, because a "mem:/" folder can only be deleted while this stream still
    // holds the memory file system, which is released further down.
    DeleteCacheFolder();
    if (m_EntryLock != nullptr)
    {
        GetDownloadCacheManager().GetCurrentCache().UnlockEntry(m_EntryLock->GetFolder());
        VANTU_DELETE(m_EntryLock, kMemFile);
    }
    if (m_HoldsMemoryFileSystem && IsFileSystemCreated())
        GetFileSystem().ReleaseMemoryFileSystem();
    // Adding the unsigned negative wraps around and so subtracts exactly what this stream
    // reserved.
    if (m_MemoryReserved != 0)
        AtomicAdd(&g_MemoryCacheReserved, (uint64_t)0 - m_MemoryReserved);
}

// Takes bytes from the shared budget, or sets an error and takes nothing. What it grants is kept
// until the stream is destroyed.
bool FileStream::ReserveMemoryCache(uint64_t bytes)
{
    uint64_t limit = GetWebArchiveMemoryCacheLimit();
    uint64_t reserved = AtomicLoad(&g_MemoryCacheReserved);
    for (;;)
    {
        // Written without reserved + bytes, which could overflow. With a limit of 1024 MiB, 800
        // reserved and 300 asked for, 800 > 724 refuses the request and the message reports 224
        // MiB free.
        if (bytes > limit || reserved > limit - bytes)
        {
            SetError(
                Format("Web archive too large for the memory cache: it unpacks to %llu bytes, and %llu of the "
                       "%llu bytes allowed for archives in memory are free.",
                       (unsigned long long)bytes, (unsigned long long)(reserved < limit ? limit - reserved : 0),
                       (unsigned long long)limit));
            return false;
        }
        // If another thread changed the total in between, the exchange fails and loads the new
        // value into reserved, so the limit is tested again before the next try.
        if (AtomicCompareExchangeOrLoad(&g_MemoryCacheReserved, reserved + bytes, reserved))
            break;
    }
    m_MemoryReserved += bytes;
    return true;
}

// Can be called repeatedly: only the first call acquires, which matches the single release in the
// destructor.
MemoryFileSystem* FileStream::HoldMemoryFileSystem()
{
    if (m_HoldsMemoryFileSystem)
        return GetFileSystem().GetMemoryFileSystem();
    m_HoldsMemoryFileSystem = true;
    return GetFileSystem().AcquireMemoryFileSystem();
}

void FileStream::CloseCacheFiles()
{
    m_CacheFile.Close();
    m_OpenEntryName.clear();
    m_LockFile.Close();
}

void FileStream::DeleteCacheFolder()
{
    // An empty m_CacheFolder means no folder was ever taken. Without a file system, or with the
    // folder no longer at this path, there is nothing to delete either.
    if (m_CacheFolder.empty() || !IsFileSystemCreated() || !IsDirectoryCreated(m_CacheFolder))
        return;
    // The open cache file and the lock file lie inside the folder, so they are closed before
    // anything in it is deleted.
    CloseCacheFiles();
    DeletePath(JoinPath(m_CacheFolder, kLockFileName));
    for (const WebArchiveFileEntry& entry : m_Directory)
    {
        if (!entry.cachedPath.empty())
            DeletePath(entry.cachedPath);
    }
    // Files not complete yet and the folders of nested names go with it.
    DeletePath(m_CacheFolder);
}

// Sets up what WriteToCache relies on: entries within the body, no overlaps, distinct names, and
// m_WriteOrder holding directory indexes sorted by offset. An entry's end is never before its
// start, since it is the start plus an unsigned size.
bool FileStream::ValidateDirectory(uint64_t directorySize, uint64_t totalSize)
{
    const Directory& directory = m_Directory;
    for (const WebArchiveFileEntry& entry : directory)
    {
        if (!IsSafeWebArchiveMemberName(entry.name))
        {
            SetError(Format("Invalid Vantu Web File (Unsafe file name in Directory: %s).", entry.name.c_str()));
            return false;
        }
        // The directory's own bytes go to no file, and nothing lies past the body.
        if (entry.startOffset < directorySize || entry.endOffset > totalSize)
        {
            SetError(Format("Invalid Vantu Web File (File %s lies outside the data).", entry.name.c_str()));
            return false;
        }
    }

    // Files are written in the order of their bytes, whatever the directory's order.
    m_WriteOrder.clear();
    for (uint32_t i = 0; i < (uint32_t)directory.size(); ++i)
        m_WriteOrder.push_back(i);
    std::stable_sort(m_WriteOrder.begin(), m_WriteOrder.end(),
                     [&directory](uint32_t a, uint32_t b)
                     {
                         // Equal starts are ordered by end, so that an empty file comes before the
                         // one sharing its offset. With 100-200 ahead of 100-100, the check below
                         // would see 200 > 100 and report an overlap.
                         if (directory[a].startOffset != directory[b].startOffset)
                             return directory[a].startOffset < directory[b].startOffset;
                         return directory[a].endOffset < directory[b].endOffset;
                     });
    for (size_t i = 1; i < m_WriteOrder.size(); ++i)
    {
        const WebArchiveFileEntry& previous = directory[m_WriteOrder[i - 1]];
        const WebArchiveFileEntry& next = directory[m_WriteOrder[i]];
        // Comparing neighbours is enough: once each end is at or before the next start, the ends
        // rise along with the starts. Gaps between files are allowed.
        if (previous.endOffset > next.startOffset)
        {
            SetError(
                Format("Invalid Vantu Web File (Files %s and %s overlap).", previous.name.c_str(), next.name.c_str()));
            return false;
        }
    }
    // Two entries may not share a file; the memory cache ignores letter case.
    std::vector<std::string> names;
    names.reserve(directory.size());
    for (const WebArchiveFileEntry& entry : directory)
        names.push_back(ToLowerCopy(entry.name));
    // Sorting puts equal names side by side, so one pass over neighbours finds every duplicate.
    std::sort(names.begin(), names.end());
    for (size_t i = 1; i < names.size(); ++i)
    {
        if (names[i] == names[i - 1])
        {
            SetError(Format("Invalid Vantu Web File (File %s is listed twice).", names[i].c_str()));
            return false;
        }
    }
    return true;
}

// Continues where the last call stopped and returns true once every entry is read. False means
// either that bytes are missing or that an error was set, so the caller has to look at HasError.
// Progress is kept as offsets, not pointers, because the buffer may move when it grows.
bool FileStream::ParseDirectoryPiece(uint64_t* directorySize)
{
    const uint8_t* data = m_DirectoryBuffer.data();
    const size_t size = m_DirectoryBuffer.size();
    for (;;)
    {
        if (!m_DirectoryCountRead)
        {
            const uint8_t* cursor = data + m_DirectoryParsed;
            uint32_t count = 0;
            if (!ReadBigEndian32(cursor, data + size, count))
                break;
            if (count > kMaxWebArchiveDirectoryEntries)
            {
                SetError(Format("Invalid Vantu Web File (Directory lists %u files, more than %u).", count,
                                (unsigned)kMaxWebArchiveDirectoryEntries));
                return false;
            }
            m_DirectoryCount = count;
            m_DirectoryCountRead = true;
            m_DirectoryParsed = (size_t)(cursor - data);
            m_DirectoryScanned = m_DirectoryParsed;
            // WriteToCache already holds this mutex when it calls here, so the lock nests and
            // depends on a mutex that its owner may lock again. The same goes for AddFile below.
            ScopedMutexLock lock(m_Mutex);
            m_Directory.clear();
        }
        // Tested before looking for a name, so a directory with a count of 0 is complete after its
        // 4 bytes.
        if (m_DirectoryEntriesRead == m_DirectoryCount)
        {
            *directorySize = m_DirectoryParsed;
            return true;
        }
        // The name runs to its terminator, which was looked for up to
        // m_DirectoryScanned already.
        const uint8_t* terminator =
            static_cast<const uint8_t*>(memchr(data + m_DirectoryScanned, 0, size - m_DirectoryScanned));
        if (terminator == nullptr)
        {
            m_DirectoryScanned = size;
            break;
        }
        size_t fieldsAt = (size_t)(terminator - data) + 1;
        // The name is complete but its offset and size are not. The search resumes at the
        // terminator itself, which is then found at once. For a name "data" starting at 4, the
        // terminator is at 8 and the entry needs 17 bytes in the buffer.
        if (size - fieldsAt < 8)
        {
            m_DirectoryScanned = (size_t)(terminator - data);
            break;
        }
        const uint8_t* cursor = data + fieldsAt;
        uint32_t offset = 0;
        uint32_t fileSize = 0;
        // The results can be ignored, as the check above made sure that all 8 bytes are there.
        ReadBigEndian32(cursor, data + size, offset);
        ReadBigEndian32(cursor, data + size, fileSize);
        AddFile(std::string((const char*)data + m_DirectoryParsed, (const char*)terminator), offset,
                (uint64_t)offset + fileSize);
        ++m_DirectoryEntriesRead;
        m_DirectoryParsed = (size_t)(cursor - data);
        m_DirectoryScanned = m_DirectoryParsed;
    }
    // Checked only while the directory is still incomplete. The buffer may also contain file data
    // that follows a finished directory, and that must not count against the limit.
    if (size > kMaxWebArchiveDirectorySize)
    {
        SetError(
            Format("Invalid Vantu Web File (Directory larger than %u bytes).", (unsigned)kMaxWebArchiveDirectorySize));
        return false;
    }
    return false;
}

// Makes the entry's file at its full size, with any parent folders, and opens it for writing. On
// failure m_OpenEntryName stays empty, so no entry passes for the open one.
bool FileStream::OpenCacheFile(const WebArchiveFileEntry& entry)
{
    m_CacheFile.Close();
    m_OpenEntryName.clear();
    std::string path = JoinPath(m_CacheFolder, entry.name);
    std::string parent = PathDirectory(path);
    if (!parent.empty() && !IsDirectoryCreated(parent))
        GetFileSystem().CreateDirectoryRecursive(parent.c_str());
    if (!CreateCacheFile(path, entry.endOffset - entry.startOffset))
    {
        SetError("Couldn't create cache file in memory!");
        return false;
    }
    if (!m_CacheFile.Open(path, FileOpenMode::Write))
    {
        SetError("Couldn't open the cache file!");
        return false;
    }
    m_OpenEntryName = entry.name;
    return true;
}

// Takes the chunk that starts at position in the unpacked body; bytes at or past clipAt are
// dropped. Chunks must follow each other without gaps, since the directory is pieced together from
// them and m_NextToWrite never goes back.
void FileStream::WriteToCache(uint64_t position, const uint8_t* bytes, uint64_t length, uint64_t clipAt)
{
    ScopedMutexLock lock(m_Mutex);
    if (!m_DirectoryRead)
    {
        if (HasError())
            return;
        // Chunks that leave the directory incomplete hold nothing but directory bytes, so no file
        // data is lost by returning early. The chunk that completes it goes on to the writing loop
        // below, because files may start in its remainder.
        m_DirectoryBuffer.insert(m_DirectoryBuffer.end(), bytes, bytes + length);
        uint64_t directorySize = 0;
        // Not all here yet: wait for more bytes (or stop at a broken limit).
        if (!ParseDirectoryPiece(&directorySize))
            return;
        // Set before validation: if that or PrepareCache fails, the directory isn't parsed again
        // and the error check below stops later chunks.
        m_DirectoryRead = true;
        m_DirectoryBuffer.ClearAndFree();
        if (!ValidateDirectory(directorySize, GetTotalSize()))
            return;
        if (!PrepareCache())
            return;
        SetPathFlags(m_CacheFolder, 3, 3);
        m_LockFile.Open(JoinPath(m_CacheFolder, kLockFileName), FileOpenMode::Write, kFileFlagExclusiveLock);
        // An expected CRC of 0 means that none was given, and nothing is computed.
        if (m_ExpectedCRC != 0)
            m_CRC = CRC32Begin();
    }
    if (HasError())
        return;

    // At position 1000 with clipAt 1200, a chunk of 500 bytes is cut to 200. The subtraction can't
    // wrap, because position is below clipAt in that branch.
    if (position >= clipAt)
        length = 0;
    else if (length > clipAt - position)
        length = clipAt - position;
    uint64_t chunkEnd = position + length;
    while (m_NextToWrite < m_WriteOrder.size())
    {
        WebArchiveFileEntry& entry = m_Directory[m_WriteOrder[m_NextToWrite]];
        // Entries are sorted and do not overlap: the first one not reached
        // ends the chunk's work. An empty file is complete once its place is.
        bool reached =
            entry.startOffset < chunkEnd || (entry.startOffset == chunkEnd && entry.endOffset == entry.startOffset);
        if (!reached)
            break;
        // A file begun by an earlier chunk is still open and is simply continued. Names are unique
        // and never empty, so an empty m_OpenEntryName matches no entry.
        if (entry.name != m_OpenEntryName && !OpenCacheFile(entry))
            return;
        // The part of the file inside this chunk. A file at 100-700 fed by chunks 0-512 and
        // 512-1024 gets 412 bytes at file offset 0, then 188 bytes at file offset 412.
        uint64_t from = std::max(entry.startOffset, position);
        uint64_t to = std::min(entry.endOffset, chunkEnd);
        if (to > from)
        {
            if (!m_CacheFile.WriteAt(from - entry.startOffset, bytes + (from - position), to - from))
            {
                SetError("Couldn't write to the cache file!");
                return;
            }
            m_BytesWritten += to - from;
            // Covers only bytes that belong to files, in offset order; the directory and gaps
            // between files are left out.
            if (m_ExpectedCRC != 0)
                m_CRC = CRC32Update(m_CRC, bytes + (from - position), (size_t)(to - from));
        }
        // The rest of this file is in a later chunk, so it stays open and m_NextToWrite keeps
        // pointing at it.
        if (entry.endOffset > chunkEnd)
            break;
        m_CacheFile.Close();
        m_OpenEntryName.clear();
        // Set only after the file's last byte is written and the file is closed, so a non-empty
        // cachedPath marks a complete file.
        entry.cachedPath = JoinPath(m_CacheFolder, entry.name);
        ++m_NextToWrite;
    }
}

void FileStream::FinishCachedStream()
{
    if (HasError())
        return;
    // All bytes arrived and still no directory: the body is not an archive's.
    if (!m_DirectoryRead)
    {
        SetError(kDirectoryError);
        return;
    }
    // Compared before FinishCache, so that data with a wrong checksum is not moved into the
    // download cache.
    if (m_ExpectedCRC != 0)
    {
        uint32_t computed = CRC32Finish(m_CRC);
        if (computed != m_ExpectedCRC)
        {
            SetError(Format("CRC Mismatch. Provided %x, calculated %x from downloaded data. Will not load AssetBundle",
                            m_ExpectedCRC, computed));
            return;
        }
    }
    FinishCache();
}

// Takes a new folder under base and stores it in m_CacheFolder, which stays empty on failure. base
// has to end with a slash, as the component is appended to it directly.
bool FileStream::ChooseCacheFolder(const std::string& base)
{
    m_CacheFolder.clear();
    if (!IsDirectoryCreated(base))
        GetFileSystem().CreateDirectoryRecursive(base.c_str());
    // A folder is taken by making it: making fails when it exists, so two
    // streams choosing at once on two threads never share one.
    auto claim = [this](const std::string& candidate)
    {
        if (IsFileCreated(candidate) || IsDirectoryCreated(candidate) || !FilePathEntry(candidate).MakeDirectory())
            return false;
        m_CacheFolder = candidate;
        return true;
    };
    if (!m_Directory.empty())
    {
        // Only the first entry is looked at, and the marker may be anywhere in its last component.
        // If that folder is already taken, the numbered names below are tried.
        std::string component = PathLastComponent(m_Directory.front().name);
        if ((component.find("CAB-") != std::string::npos || component.find("BuildPlayer-") != std::string::npos ||
             component.find("CustomAssetBundle-") != std::string::npos) &&
            claim(base + component))
            return true;
    }
    std::string prefix = JoinPath(base, "VantuWebStream-");
    for (int n = 1; n <= 9999; ++n)
    {
        if (claim(prefix + std::to_string(n)))
            return true;
    }
    return false;
}

// Clears the entry's final place, makes sure of the room and sets m_CacheFolder to a temporary
// folder. The final folder is filled only by FinishDiskCache, so a download that breaks off leaves
// no half-written entry there.
bool FileStream::PrepareDiskCache(const std::string& url, uint64_t hash0, uint64_t hash1, uint64_t totalSize)
{
    DownloadCache& cache = GetDownloadCacheManager().GetCurrentCache();
    m_FinalFolder = cache.GetPath(DownloadCache::MakeEntryName(url, hash0, hash1), false);
    if (m_FinalFolder.empty())
    {
        SetError("Couldn't create cache directory!");
        return false;
    }
    if (IsDirectoryCreated(m_FinalFolder) || IsFileCreated(m_FinalFolder))
    {
        if (!DeletePath(m_FinalFolder))
        {
            SetError("Couldn't remove existing cached file.");
            return false;
        }
    }
    int64_t used = cache.GetUsedBytes();
    int64_t maximum = cache.GetMaximumBytes();
    // With the cache at or over its maximum the difference would be zero or negative, and a
    // negative one would turn into a huge unsigned number.
    uint64_t room = used >= maximum ? 0 : (uint64_t)(maximum - used);
    // Whatever the cache's own limit, its disk must hold the bytes: the
    // unpacked size is the archive's claim, and a small archive can claim
    // gigabytes.
    if ((room < totalSize && !cache.FreeSpace(totalSize)) || DiskBytesAvailable(GetCacheRoot()) < totalSize)
    {
        SetError("Not enough space in cache to write file.");
        return false;
    }
    std::string folder = CreateCacheTempFolder();
    if (folder.empty())
    {
        SetError("Couldn't create cache directory!");
        return false;
    }
    m_CacheFolder = folder;
    return true;
}

bool FileStream::FinishDiskCache(const std::string& url)
{
    DownloadCache& cache = GetDownloadCacheManager().GetCurrentCache();
    cache.GetPath(std::string(), true);
    // The names are copied under the mutex so that the slow file work below runs without holding
    // it.
    std::vector<std::string> names;
    {
        ScopedMutexLock lock(m_Mutex);
        for (const WebArchiveFileEntry& entry : m_Directory)
            names.push_back(entry.name);
    }
    uint32_t infoSize = DownloadCache::WriteInfoNow(m_CacheFolder, names);
    if (infoSize == 0)
    {
        SetError("Couldn't write cache header file.");
        return false;
    }
    // The info file counts towards the size that AddEntry is given below, together with the file
    // bytes added in WriteToCache.
    m_BytesWritten += infoSize;
    // The lock file is closed and removed before the move, so it doesn't end up in the finished
    // entry.
    CloseCacheFiles();
    DeletePath(JoinPath(m_CacheFolder, kLockFileName));
    if (!MoveIntoCache(m_CacheFolder, m_FinalFolder))
    {
        SetError("Couldn't move cache data into place.");
        return false;
    }
    for (const std::string& name : names)
        VantuSetExcludeFromBackup(JoinPath(m_FinalFolder, name).c_str(), true);
    PrintConsole("%s cached to %s\n", url.c_str(), m_FinalFolder.c_str());
    // The entry is registered only after the move has succeeded, so the cache never lists a folder
    // whose data failed to get there.
    cache.AddEntry(m_FinalFolder, (int64_t)m_BytesWritten);
    // The finished entry is read through this stream while it lives:
    // eviction must not take the folder from under its readers.
    m_EntryLock = VANTU_NEW(CacheEntryLock, kMemFile, m_FinalFolder, names);
    cache.LockEntry(m_FinalFolder);
    return true;
}
