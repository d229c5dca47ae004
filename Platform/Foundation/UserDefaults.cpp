/*
 * Holds preferences in memory and writes them to one file as a whole. m_Values owns the entries,
 * and m_Index is a hash table of pointers into it that serves the lookups. The constructor loads
 * the file; Get, Has, Set and Remove then work under m_Mutex, and changes set m_Dirty and mark the
 * key in m_Image. Synchronize writes when something is dirty, and the destructor calls it. A file
 * that could not be read sets m_WriteRefused, while a damaged or newer one waits in m_KeepBytes
 * until a copy of it exists.
 */
#include "Platform/Foundation/UserDefaults.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "Platform/AppShell/AppShellPaths.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Threads/AtomicOps.h"

namespace Foundation
{
namespace
{
// A defaults file is small; one this large is not ours to load into memory.
const size_t kMaxFileSize = 64 * 1024 * 1024;
// Has to be a power of two: the index only ever doubles from here, and FindSlot uses size - 1 as a
// bit mask.
const size_t kMinIndexSize = 16;

// Used for the index in memory only, so the value may differ between builds of the standard
// library.
size_t HashKey(std::string_view key)
{
    return std::hash<std::string_view>()(key);
}

// Changed under StandardMutex but read without it in Standard, hence the atomic access.
UserDefaults* s_Standard = nullptr;

Mutex& StandardMutex()
{
    // Built at first use, so it is ready even for a call made while other static objects are still
    // being initialised.
    static Mutex s_Mutex;
    return s_Mutex;
}

// The changes of the standard store reach the disk at shutdown at the latest.
RegisterRuntimeInitializeAndCleanup s_StandardRegistration(nullptr, UserDefaults::ResetStandard);

// Returns false only when a read fails, with errno left for the caller. A file shorter than size
// is a success, and bytes then has the length actually read.
bool ReadWholeFile(int fd, size_t size, std::string& bytes)
{
    bytes.resize(size);
    size_t done = 0;
    while (done < size)
    {
        ssize_t got = read(fd, &bytes[done], size - done);
        // Interrupted by a signal before anything was read; not an error.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        // A file that shrank meanwhile is read as far as it goes.
        if (got == 0)
            break;
        done += (size_t)got;
    }
    bytes.resize(done);
    return true;
}

// Keeps a file's bytes under a new name beside it (path + suffix + six
// characters), so that writing the store later loses nothing. Returns the
// copy's path, or empty.
std::string SaveCopyBeside(const std::string& path, const char* suffix, const std::string& bytes, std::string& error)
{
    // mkstemp writes the name it chose over the six X characters and creates the file exclusively,
    // so an earlier copy is not overwritten.
    std::string copy = path + suffix + "XXXXXX";
    int fd = mkstemp(&copy[0]);
    if (fd < 0)
    {
        error = std::strerror(errno);
        return std::string();
    }
    bool saved = true;
    for (size_t done = 0; saved && done < bytes.size();)
    {
        ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        // A write may take only part of the bytes, and the loop goes on from there; zero bytes
        // counts as a failure, so the loop cannot spin.
        saved = written > 0;
        if (saved)
            done += (size_t)written;
    }
    // The original may be replaced as soon as this returns, so the copy has to be on disk first.
    saved = saved && fsync(fd) == 0;
    if (!saved)
        error = std::strerror(errno);
    // Closed in either case, but a close error is reported only if nothing failed before it, so
    // the first cause is kept.
    if (close(fd) != 0 && saved)
    {
        saved = false;
        error = std::strerror(errno);
    }
    if (!saved)
    {
        // Removes the partial copy, so that repeated attempts do not pile up on a full disk.
        unlink(copy.c_str());
        return std::string();
    }
    return copy;
}

bool IsTemporaryNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A write killed between creating its temporary file and renaming it leaves
// "<store>.XXXXXX" behind; nothing else makes names of that shape.
void RemoveStaleTemporaries(const std::string& path)
{
    size_t slash = path.rfind('/');
    // For "/cfg/UserDefaults.dat" the folder is "/cfg" and the prefix "UserDefaults.dat."; a path
    // without a slash means the current folder, and a file directly under the root keeps "/".
    std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
    std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".";
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr)
        return;
    // Names are collected first and removed after closedir, so the folder does not change while it
    // is being read.
    std::vector<std::string> stale;
    while (struct dirent* item = readdir(directory))
    {
        std::string name = item->d_name;
        // The exact length spares the kept copies: ".damaged-" plus six characters is longer than
        // a dot plus six.
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        bool temporary = true;
        for (size_t i = prefix.size(); i < name.size(); ++i)
            temporary = temporary && IsTemporaryNameCharacter(name[i]);
        if (temporary)
            stale.push_back(folder + "/" + name);
    }
    closedir(directory);
    for (const std::string& file : stale)
    {
        struct stat info;
        // lstat does not follow links, so a link or folder with a matching name stays.
        if (lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            unlink(file.c_str());
    }
}
}  // namespace

std::string UserDefaults::StandardPath()
{
    // Read anew on every call (not cached like the shell's own folders), so a
    // new store follows the configuration folder in force when it is made.
    std::string folder = AppShellBaseDirectoryFolder("XDG_CONFIG_HOME", ".config");
    if (folder.empty())
        return std::string();
    return folder + "/UserDefaults.dat";
}

UserDefaults& UserDefaults::Standard()
{
    // The acquire pairs with the release store below: a thread that sees the pointer also sees the
    // fully constructed store, without taking the lock.
    UserDefaults* standard = AtomicLoad<kAtomicAcquire>(&s_Standard);
    if (standard != nullptr)
        return *standard;

    ScopedMutexLock lock(StandardMutex());
    // Another thread may have made the store while this one waited for the lock.
    standard = AtomicLoad<kAtomicAcquire>(&s_Standard);
    if (standard == nullptr)
    {
        std::string path = StandardPath();
        if (path.empty())
            WarningString("Neither XDG_CONFIG_HOME nor HOME names a folder: preferences are kept in memory only");
        standard = VANTU_NEW(UserDefaults, kMemDefault, path);
        AtomicStore<kAtomicRelease>(&s_Standard, standard);
    }
    return *standard;
}

// References handed out by Standard end here. A later call to Standard makes a new store and reads
// the file again.
void UserDefaults::ResetStandard()
{
    UserDefaults* standard;
    {
        ScopedMutexLock lock(StandardMutex());
        // Only the pointer is taken under the lock; the delete, whose destructor may write the
        // file, happens outside it.
        standard = AtomicExchange<kAtomicAcqRel>(&s_Standard, nullptr);
    }
    VANTU_DELETE(standard, kMemDefault);
}

UserDefaults::UserDefaults(const std::string& path) : m_Path(path), m_Dirty(false), m_WriteRefused(false)
{
    // Load can return early on several paths, and FindSlot needs at least one empty slot, so the
    // index has to exist before it.
    RebuildIndex();
    Load();
}

UserDefaults::~UserDefaults()
{
    // The result is dropped: if this last write fails, the log entry is all that remains of the
    // changes.
    Synchronize();
}

// Called from the constructor, before another thread can know the store, so it takes no lock.
void UserDefaults::Load()
{
    if (m_Path.empty())
        return;
    RemoveStaleTemporaries(m_Path);

    // Not blocking: a FIFO at the path would wait for a writer forever, and
    // only a regular file is read.
    int fd = open(m_Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
    {
        // No file yet is the normal first start: the store is empty and may be written.
        if (errno == ENOENT)
            return;
        m_WriteRefused = true;
        ErrorString(Format("Cannot read the preferences file %s (%s): starting without it, and it will not be replaced",
                           m_Path.c_str(), std::strerror(errno)));
        return;
    }

    struct stat info;
    std::string bytes;
    // Cleared so that a nonzero value afterwards means a system call failed; zero means the file
    // was of the wrong kind or size.
    errno = 0;
    // Asks the open descriptor, not the path, so the file examined is the one that gets read.
    bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    bool loaded = regular && (size_t)info.st_size <= kMaxFileSize && ReadWholeFile(fd, (size_t)info.st_size, bytes);
    // Saved because close may change errno.
    int readErrno = errno;
    close(fd);
    if (!loaded)
    {
        m_WriteRefused = true;
        ErrorString(Format("Cannot read the preferences file %s (%s): starting without it, and it will not be replaced",
                           m_Path.c_str(),
                           readErrno != 0 ? std::strerror(readErrno)
                           : !regular     ? "not a regular file"
                                          : "not a file of a usable size"));
        return;
    }

    UserDefaultsDecodeResult result = DecodeUserDefaults(bytes.data(), bytes.size(), m_Values);
    // The decoder filled the map directly, so the index knows none of the entries yet. This is
    // needed for a damaged file as well, whose readable entries are used.
    RebuildIndex();
    if (result.intact)
        return;

    // m_Dirty stays false here, so Synchronize returns before it looks at the kept bytes until a
    // change is made.
    if (result.newerFormat)
    {
        // A later build's file: nothing here needs writing, so it stays as it
        // is; only a write puts it aside first.
        m_KeepBytes.swap(bytes);
        m_KeepSuffix = ".newer-";
        WarningString(
            Format("The preferences file %s has format version %u, newer than this build's %u: it is left "
                   "as it is unless a preference is written, and then kept aside under a new name",
                   m_Path.c_str(), result.formatVersion, UserDefaultsFormatVersion()));
        return;
    }

    // The next write replaces the damaged file with what could be read, once
    // the file as it was is kept aside.
    m_Dirty = true;
    // Taken before the swap, which leaves bytes empty.
    size_t fileSize = bytes.size();
    m_KeepBytes.swap(bytes);
    m_KeepSuffix = ".damaged-";
    std::string error;
    std::string copy = KeepFileAside(error);
    if (copy.empty())
    {
        ErrorString(Format(
            "The preferences file %s is damaged (%s after %zu of %zu bytes) and no copy of it could be "
            "made (%s): %zu entries read, and the file will not be replaced until a copy can be made",
            m_Path.c_str(), result.problem.c_str(), result.validBytes, fileSize, error.c_str(), m_Values.size()));
        return;
    }
    WarningString(
        Format("The preferences file %s is damaged (%s after %zu of %zu bytes): %zu entries read, the file "
               "as it was is kept in %s",
               m_Path.c_str(), result.problem.c_str(), result.validBytes, fileSize, m_Values.size(), copy.c_str()));
}

// A non-empty m_KeepSuffix means a copy is still owed. Success clears it along with the bytes;
// failure leaves both, so that Synchronize can try again.
std::string UserDefaults::KeepFileAside(std::string& error)
{
    std::string copy = SaveCopyBeside(m_Path, m_KeepSuffix.c_str(), m_KeepBytes, error);
    if (!copy.empty())
    {
        m_KeepBytes.clear();
        // The bytes can be as large as a whole file, and clear alone may keep their memory.
        m_KeepBytes.shrink_to_fit();
        m_KeepSuffix.clear();
    }
    return copy;
}

void UserDefaults::RebuildIndex()
{
    size_t size = kMinIndexSize;
    // Finds the smallest size that is at most three quarters full: 12 entries fit in 16 slots (48
    // is not below 48), 13 need 32 (48 is below 52).
    while (size * 3 < m_Values.size() * 4)
        size *= 2;
    m_Index.assign(size, IndexSlot{0, nullptr});
    m_IndexCount = 0;
    for (UserDefaultsMap::value_type& entry : m_Values)
        AddToIndex(entry, HashKey(entry.first));
}

// Returns the slot that holds the key, or the empty slot where its probe run ends, which is where
// it would be inserted. The loop ends because the index is kept at least a quarter empty.
size_t UserDefaults::FindSlot(std::string_view key, size_t hash) const
{
    const size_t mask = m_Index.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask)
    {
        const IndexSlot& slot = m_Index[i];
        // Comparing the stored hashes first avoids most string comparisons.
        if (slot.entry == nullptr || (slot.hash == hash && slot.entry->first == key))
            return i;
    }
}

// The key must not be in the index yet, or it would be counted twice. The index keeps a pointer to
// the entry, so the entry has to stay at its address until it is removed.
void UserDefaults::AddToIndex(UserDefaultsMap::value_type& entry, size_t hash)
{
    // With 16 slots the 12th entry still fits; for the 13th, 52 exceeds 48 and the index doubles
    // to 32.
    if ((m_IndexCount + 1) * 4 > m_Index.size() * 3)
    {
        std::vector<IndexSlot> old(m_Index.size() * 2, IndexSlot{0, nullptr});
        old.swap(m_Index);
        // Entries land in other slots under the wider mask. Their stored hashes are reused, so no
        // key is hashed again.
        for (const IndexSlot& slot : old)
        {
            if (slot.entry != nullptr)
                m_Index[FindSlot(slot.entry->first, slot.hash)] = slot;
        }
    }
    // Searched for only now, since a slot found before the growth would no longer be right.
    m_Index[FindSlot(entry.first, hash)] = IndexSlot{hash, &entry};
    ++m_IndexCount;
}

void UserDefaults::RemoveFromIndex(size_t slot)
{
    // Moves back every later slot of the run that may sit in the hole, so
    // that no lookup stops early at it.
    const size_t mask = m_Index.size() - 1;
    size_t hole = slot;
    for (size_t i = (slot + 1) & mask; m_Index[i].entry != nullptr; i = (i + 1) & mask)
    {
        size_t home = m_Index[i].hash & mask;
        // An entry may move if its home is not after the hole, measured around the ring. Take
        // homes 3, 3 and 5 in slots 3, 4 and 5 and remove slot 3: the entry in 4 moves to 3 (1 >=
        // 1), the one in 5 stays (0 < 1), and slot 4 becomes empty.
        if (((i - home) & mask) >= ((i - hole) & mask))
        {
            m_Index[hole] = m_Index[i];
            hole = i;
        }
    }
    m_Index[hole] = IndexSlot{0, nullptr};
    --m_IndexCount;
}

// The caller holds m_Mutex and may use the pointer only while it does; null means the key is not
// stored.
UserDefaultsMap::value_type* UserDefaults::Find(const std::string& key)
{
    return m_Index[FindSlot(key, HashKey(key))].entry;
}

bool UserDefaults::Get(const std::string& key, UserDefaultsValue& value)
{
    ScopedMutexLock lock(m_Mutex);
    UserDefaultsMap::value_type* found = Find(key);
    if (found == nullptr)
        return false;
    // Copied while the lock is held, since another thread may change the entry right after. A
    // missing key leaves value as it was.
    value = found->second;
    return true;
}

bool UserDefaults::Has(const std::string& key)
{
    ScopedMutexLock lock(m_Mutex);
    return Find(key) != nullptr;
}

void UserDefaults::Set(const std::string& key, const UserDefaultsValue& value)
{
    ScopedMutexLock lock(m_Mutex);
    size_t hash = HashKey(key);
    // This reference is not valid after AddToIndex, which may replace the whole index.
    IndexSlot& slot = m_Index[FindSlot(key, hash)];
    // Overwriting in place keeps the entry's address, so the index needs no change.
    if (slot.entry != nullptr)
        slot.entry->second = value;
    else
        AddToIndex(*m_Values.emplace(key, value).first, hash);
    // Set even if the value is the same as before; values are not compared.
    m_Dirty = true;
    m_Image.MarkChanged(key);
}

void UserDefaults::Remove(const std::string& key)
{
    ScopedMutexLock lock(m_Mutex);
    size_t slot = FindSlot(key, HashKey(key));
    // Removing a key that is not stored leaves the store unchanged and causes no write.
    if (m_Index[slot].entry != nullptr)
    {
        // Leaves the index before the entry is destroyed, so that no slot points to a freed entry.
        RemoveFromIndex(slot);
        m_Values.erase(key);
        m_Dirty = true;
        m_Image.MarkChanged(key);
    }
}

bool UserDefaults::Synchronize()
{
    // Held during the disk write as well, so other threads wait and the bytes match one state of
    // the map.
    ScopedMutexLock lock(m_Mutex);
    // A store without a path lives in memory only and reports success.
    if (!m_Dirty || m_Path.empty())
        return true;
    VANTU_FAIL_IF(m_WriteRefused, false,
                  Format("Preferences not saved: %s could not be read and is left as it is", m_Path.c_str()));
    std::string error;
    // Tried again at every write: a copy that failed for want of space
    // succeeds once space returns.
    if (!m_KeepSuffix.empty())
    {
        std::string copy = KeepFileAside(error);
        // Without a copy the write would destroy the only version of the old file, so it is given
        // up and m_Dirty stays set.
        VANTU_FAIL_IF(copy.empty(), false,
                      Format("Preferences not saved: %s must first be kept aside, and no copy of it could be made (%s)",
                             m_Path.c_str(), error.c_str()));
        LogString(Format("The preferences file %s as it was is kept in %s", m_Path.c_str(), copy.c_str()));
    }
    // Update returns the encoding of the current map, using the keys marked since the last call.
    // If the write then fails, the image is already up to date and the next attempt writes the
    // same bytes plus later changes.
    VANTU_FAIL_IF(!WriteFileAtomically(m_Path, m_Image.Update(m_Values), error), false,
                  Format("Preferences not saved: %s", error.c_str()));
    // Reached only after a successful write, so a failed one is tried again at the next call.
    m_Dirty = false;
    return true;
}
}  // namespace Foundation
