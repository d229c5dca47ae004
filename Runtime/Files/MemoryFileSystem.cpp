/*
 * Keeps files and folders in memory, in an ordered map from lower-case path keys to nodes; a node
 * without contents is a folder. Contents are reference counted: the node holds one reference and
 * each open file another, so bytes outlive a deleted node while a file is open on them. A request
 * goes from the file system through the entry's handle to a MemoryFile, which checks the mode and
 * keeps the position, and on to the contents. These are either one buffer or a table of fixed-size
 * blocks. The file system's mutex guards the map and the nodes, and each contents object guards
 * its bytes with its own.
 */
#include "Runtime/Files/MemoryFileSystem.h"

#include <cstring>

#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
inline uint64_t Min(uint64_t a, uint64_t b)
{
    return a < b ? a : b;
}
inline uint64_t Max(uint64_t a, uint64_t b)
{
    return a > b ? a : b;
}
}  // namespace

// ---------------------------------------------------------------------------
// SingleBlockMemoryFileData

SingleBlockMemoryFileData::SingleBlockMemoryFileData(MemLabelIdentifier label, void* data, uint64_t size,
                                                     bool takeOwnership)
    : MemoryFileData(label), m_Data(nullptr), m_Length(0), m_Capacity(0), m_OwnsData(true)
{
    // A given buffer is used in place, not copied. Without takeOwnership it has to stay valid as
    // long as this object uses it.
    if (data != nullptr && size != 0)
    {
        m_Data = static_cast<uint8_t*>(data);
        m_Length = size;
        m_Capacity = size;
        m_OwnsData = takeOwnership;
    }
    else if (size != 0)
    {
        // A size without data only reserves room: the capacity is set, but the length stays 0.
        m_Data = static_cast<uint8_t*>(VANTU_MALLOC(m_Label, size));
        m_Capacity = size;
    }
}

SingleBlockMemoryFileData::~SingleBlockMemoryFileData()
{
    // A borrowed buffer is left to its owner.
    if (m_OwnsData && m_Data != nullptr)
        VANTU_FREE(m_Label, m_Data);
}

// Callers hold m_Mutex. Afterwards the buffer is owned, whatever it was before. The added bytes
// are not cleared, so callers zero any that become part of the file without being written.
void SingleBlockMemoryFileData::GrowOwned(uint64_t size)
{
    if (m_OwnsData)
    {
        m_Data = static_cast<uint8_t*>(VANTU_REALLOC(m_Label, m_Data, size));
    }
    else
    {
        // Borrowed memory cannot be reallocated, so its m_Length bytes move into a buffer of our
        // own and the caller's memory stays untouched.
        uint8_t* own = static_cast<uint8_t*>(VANTU_MALLOC(m_Label, size));
        if (m_Length != 0)
            memcpy(own, m_Data, m_Length);
        m_Data = own;
        m_OwnsData = true;
    }
    m_Capacity = size;
}

bool SingleBlockMemoryFileData::LockData(void** pointer)
{
    // The mutex stays locked until UnlockData, so no other thread can resize or move the buffer
    // while the pointer is in use. Every call needs its UnlockData, also when the pointer is null
    // for an empty file.
    m_Mutex.Lock();
    *pointer = m_Length != 0 ? m_Data : nullptr;
    return true;
}

void SingleBlockMemoryFileData::UnlockData(void*)
{
    m_Mutex.Unlock();
}

uint64_t SingleBlockMemoryFileData::Read(uint64_t position, uint64_t size, void* destination)
{
    ScopedMutexLock lock(m_Mutex);
    if (position >= m_Length)
        return 0;
    // Cuts the read at the end of the file: with a length of 10, asking for 5 bytes at 8 returns
    // 2.
    uint64_t count = Min(size, m_Length - position);
    memcpy(destination, m_Data + position, count);
    return count;
}

uint64_t SingleBlockMemoryFileData::Write(uint64_t position, uint64_t size, const void* source)
{
    ScopedMutexLock lock(m_Mutex);
    // The second test catches a sum that wraps around 64 bits, which would pass the capacity check
    // below.
    if (size == 0 || position + size < position)
        return 0;
    // A write never grows a borrowed buffer but is cut to what fits: with a capacity of 10,
    // writing 5 bytes at 8 stores 2 and returns 2. Callers have to look at the returned count.
    if (!m_OwnsData)
    {
        if (position >= m_Capacity)
            return 0;
        size = Min(size, m_Capacity - position);
    }
    else if (position + size > m_Capacity)
    {
        // At least doubling keeps many small appends from copying the buffer each time. With a
        // capacity of 100, a write ending at 120 grows it to 200, and one ending at 300 to exactly
        // 300.
        GrowOwned(Max(position + size, m_Capacity * 2));
    }
    // A write past the end leaves a gap that reads back as zeros.
    if (position > m_Length)
        memset(m_Data + m_Length, 0, position - m_Length);
    memcpy(m_Data + position, source, size);
    m_Length = Max(m_Length, position + size);
    return size;
}

// Grows to exactly the size asked for, replacing a borrowed buffer with an owned copy if need be.
// Shrinking lowers only the length and keeps the memory.
void SingleBlockMemoryFileData::SetSize(uint64_t size)
{
    ScopedMutexLock lock(m_Mutex);
    if (m_Capacity < size)
        GrowOwned(size);
    // Bytes behind the length may hold old contents from before a shrink, so they are cleared
    // before they count as part of the file again.
    if (size > m_Length)
        memset(m_Data + m_Length, 0, size - m_Length);
    m_Length = size;
}

uint64_t SingleBlockMemoryFileData::GetSize()
{
    ScopedMutexLock lock(m_Mutex);
    return m_Length;
}

// ---------------------------------------------------------------------------
// MultiBlocksMemoryFileData

MultiBlocksMemoryFileData::MultiBlocksMemoryFileData(MemLabelIdentifier label, uint64_t blockSize)
    : MemoryFileData(label), m_BlockSize(blockSize), m_Blocks(label), m_Length(0)
{
    // Room for 64 block pointers only; the blocks themselves are allocated when first needed.
    m_Blocks.reserve(64);
}

MultiBlocksMemoryFileData::~MultiBlocksMemoryFileData()
{
    for (uint8_t* block : m_Blocks)
    {
        if (block != nullptr)
            VANTU_FREE(m_Label, block);
    }
}

bool MultiBlocksMemoryFileData::LockData(void** pointer)
{
    // Held until UnlockData. The Read call below takes the same mutex again on this thread, so it
    // has to be a recursive one.
    m_Mutex.Lock();
    if (m_Length == 0)
    {
        *pointer = nullptr;
    }
    else if (m_Length <= m_BlockSize)
    {
        // A file grown only by SetSize has no block yet: give it a zeroed one.
        if (m_Blocks.empty())
            m_Blocks.push_back(nullptr);
        if (m_Blocks[0] == nullptr)
        {
            m_Blocks[0] = static_cast<uint8_t*>(VANTU_MALLOC_ALIGNED(m_Label, m_BlockSize, 16));
            memset(m_Blocks[0], 0, m_BlockSize);
        }
        *pointer = m_Blocks[0];
    }
    else
    {
        // A file longer than one block has no contiguous memory, so the caller gets a temporary
        // copy. Changes made through this pointer do not reach the file, whereas the single-block
        // case above hands out the block itself.
        void* whole = VANTU_MALLOC_ALIGNED(m_Label, m_Length, 16);
        Read(0, m_Length, whole);
        *pointer = whole;
    }
    return true;
}

void MultiBlocksMemoryFileData::UnlockData(void* pointer)
{
    // Any pointer other than the first block must be the temporary copy from LockData, which is
    // freed here. The comparison reads m_Blocks, so it has to come before the mutex is released.
    if (pointer != nullptr && (m_Blocks.empty() || pointer != m_Blocks[0]))
        VANTU_FREE(m_Label, pointer);
    m_Mutex.Unlock();
}

uint64_t MultiBlocksMemoryFileData::Read(uint64_t position, uint64_t size, void* destination)
{
    ScopedMutexLock lock(m_Mutex);
    if (position >= m_Length)
        return 0;
    uint64_t count = Min(size, m_Length - position);
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t done = 0;
    // Goes block by block. With blocks of 100 bytes, reading 50 bytes at 180 takes 20 from block 1
    // at offset 80, then 30 from the start of block 2.
    while (done < count)
    {
        uint64_t at = position + done;
        uint64_t index = at / m_BlockSize;
        uint64_t offset = at % m_BlockSize;
        uint64_t chunk = Min(m_BlockSize - offset, count - done);
        // A block that is null or beyond the table was never written and reads as zeros, so gaps
        // and files grown by SetSize cost no memory.
        const uint8_t* block = index < m_Blocks.size() ? m_Blocks[index] : nullptr;
        if (block != nullptr)
            memcpy(out + done, block + offset, chunk);
        else
            memset(out + done, 0, chunk);
        done += chunk;
    }
    return count;
}

uint64_t MultiBlocksMemoryFileData::Write(uint64_t position, uint64_t size, const void* source)
{
    ScopedMutexLock lock(m_Mutex);
    if (position + size < position)
        return 0;
    // One slot more than strictly needed when the write ends on a block boundary: with 100-byte
    // blocks, an end at 200 asks for 3 slots. The spare one stays null and costs only a pointer.
    uint64_t needed = (position + size) / m_BlockSize + 1;
    if (m_Blocks.size() < needed)
    {
        // Doubling the table's capacity keeps steady appending from moving the pointers for every
        // new block.
        if (m_Blocks.capacity() < needed)
            m_Blocks.reserve(Max(needed, m_Blocks.capacity() * 2));
        m_Blocks.ResizeFilled(needed, nullptr);
    }
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint64_t done = 0;
    while (done < size)
    {
        uint64_t at = position + done;
        uint64_t index = at / m_BlockSize;
        uint64_t offset = at % m_BlockSize;
        uint64_t chunk = Min(m_BlockSize - offset, size - done);
        // A reference to the slot, so that a newly allocated block lands in the table. It stays
        // valid because the table is not resized inside this loop.
        uint8_t*& block = m_Blocks[index];
        if (block == nullptr)
        {
            block = static_cast<uint8_t*>(VANTU_MALLOC_ALIGNED(m_Label, m_BlockSize, 16));
            // Only the bytes this write covers are copied; the rest of a new
            // block must read back as zeros like a block never written.
            if (chunk != m_BlockSize)
                memset(block, 0, m_BlockSize);
        }
        memcpy(block + offset, in + done, chunk);
        done += chunk;
    }
    // Overwriting bytes in the middle must not shorten the file.
    m_Length = Max(m_Length, position + size);
    return size;
}

// Growing allocates nothing: the new part reads as zeros through missing blocks. Shrinking frees
// the blocks behind the new end.
void MultiBlocksMemoryFileData::SetSize(uint64_t size)
{
    ScopedMutexLock lock(m_Mutex);
    // The same count as in Write. With 100-byte blocks, size 250 keeps 3 blocks, and size 200
    // keeps 3 as well, although the third then holds no byte of the file.
    uint64_t keep = size / m_BlockSize + 1;
    if (m_Blocks.size() > keep)
    {
        for (uint64_t i = keep; i < m_Blocks.size(); ++i)
        {
            if (m_Blocks[i] != nullptr)
                VANTU_FREE(m_Label, m_Blocks[i]);
        }
        m_Blocks.resize_uninitialized(keep);
    }
    // Bytes cut off inside the last kept block must not come back if the file
    // grows again.
    uint64_t last = size / m_BlockSize;
    if (size < m_Length && last < m_Blocks.size() && m_Blocks[last] != nullptr)
    {
        uint64_t offset = size % m_BlockSize;
        // With size 250 and 100-byte blocks this clears block 2 from offset 50. With size 200 the
        // offset is 0 and the whole of block 2 is cleared.
        memset(m_Blocks[last] + offset, 0, m_BlockSize - offset);
    }
    m_Length = size;
}

uint64_t MultiBlocksMemoryFileData::GetSize()
{
    ScopedMutexLock lock(m_Mutex);
    return m_Length;
}

// ---------------------------------------------------------------------------
// MemoryFile

// The label is only for contents made here; shared contents keep their own.
MemoryFile::MemoryFile(MemoryFileData* contents, FileOpenMode mode, MemLabelIdentifier label)
    : m_Contents(contents), m_Mode(mode), m_Position(0)
{
    // Shared contents gain a reference, while new ones already start with the one that belongs to
    // this file. Either way the single Release in Close balances it.
    if (m_Contents != nullptr)
        m_Contents->AddRef();
    else
        m_Contents =
            VANTU_NEW(MultiBlocksMemoryFileData, label, label, (uint64_t)MultiBlocksMemoryFileData::kDefaultBlockSize);
}

MemoryFile::~MemoryFile()
{
    Close();
}

bool MemoryFile::Close()
{
    if (m_Contents != nullptr)
    {
        m_Contents->Release(m_Contents->GetLabel());
        // Makes a second Close do nothing, which matters because the destructor calls it as well.
        m_Contents = nullptr;
    }
    return true;
}

bool MemoryFile::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    *bytesRead = 0;
    // Files opened with Write or Append cannot be read, and neither can a closed one.
    if (m_Contents == nullptr || (m_Mode != FileOpenMode::Read && m_Mode != FileOpenMode::ReadWrite))
        return false;
    uint64_t count = m_Contents->Read(position, size, buffer);
    m_Position = position + count;
    *bytesRead = count;
    // Reading at or past the end still succeeds, with bytesRead 0 and the position left where the
    // read was aimed. Callers find the end by the count, not by the result.
    return true;
}

bool MemoryFile::Read(uint64_t size, void* buffer, uint64_t* bytesRead)
{
    return ReadAt(m_Position, size, buffer, bytesRead);
}

bool MemoryFile::WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* bytesWritten)
{
    *bytesWritten = 0;
    if (m_Contents == nullptr || m_Mode == FileOpenMode::Read)
        return false;
    // The first test keeps kMaxLength - position from wrapping below zero, so the second one is
    // exact without ever forming position + size.
    VANTU_FAIL_IF(position > kMaxLength || size > kMaxLength - position, false,
                  Format("Memory file write refused: it would end past %llu bytes, the largest memory file",
                         (unsigned long long)kMaxLength));
    // May be less than size when the contents sit in a borrowed buffer. The call still returns
    // true, and the position moves only by what was stored.
    uint64_t count = m_Contents->Write(position, size, buffer);
    m_Position = position + count;
    *bytesWritten = count;
    return true;
}

bool MemoryFile::Write(uint64_t size, const void* buffer, uint64_t* bytesWritten)
{
    // Starts at the current position in every mode. A file opened to append begins at its end, but
    // a later Seek changes where its writes go.
    return WriteAt(m_Position, size, buffer, bytesWritten);
}

bool MemoryFile::Seek(int64_t offset, SeekOrigin origin)
{
    if (m_Contents == nullptr)
        return false;
    uint64_t length = m_Contents->GetSize();
    uint64_t target;
    // The sums are unsigned, so a step before the start wraps to a huge number and fails the test
    // against length below. From position 10, an offset of -20 is refused that way.
    if (origin == SeekOrigin::Current)
        target = m_Position + (uint64_t)offset;
    else if (origin == SeekOrigin::End)
        target = length - (uint64_t)offset;
    else
        target = (uint64_t)offset;
    if (target > length)
        return false;
    m_Position = target;
    return true;
}

bool MemoryFile::SetLength(uint64_t length)
{
    if (m_Contents == nullptr || m_Mode == FileOpenMode::Read)
        return false;
    VANTU_FAIL_IF(length > kMaxLength, false,
                  Format("Memory file length refused: %llu bytes is past %llu bytes, the largest memory file",
                         (unsigned long long)length, (unsigned long long)kMaxLength));
    // The position is not adjusted. If it now lies behind the end, a read returns nothing and a
    // write fills the gap with zeros.
    m_Contents->SetSize(length);
    return true;
}

uint64_t MemoryFile::GetSize()
{
    return m_Contents != nullptr ? m_Contents->GetSize() : 0;
}

// ---------------------------------------------------------------------------
// MemoryFileSystem

MemoryFileSystem::MemoryFileSystem(const char* prefix) : m_Prefix(prefix)
{
    // Dropping the slash lets the other methods add their own between prefix and key without
    // doubling it.
    if (!m_Prefix.empty() && m_Prefix.back() == '/')
        m_Prefix.pop_back();
    // The root folder has the empty key and exists from the start. IsEmpty, Delete and Enumerate
    // all count on it.
    FindOrCreate(std::string(), true);
}

MemoryFileSystem::~MemoryFileSystem()
{
    for (auto& item : m_Nodes)
        FreeNode(item.second);
    m_Nodes.clear();
}

// Turns a path into its map key: what follows the first occurrence of the prefix, or the whole
// path without one, minus leading slashes and with A to Z lower-cased. With the prefix "mem:",
// both "mem:/Data/A.txt" and "data/a.txt" give "data/a.txt". A trailing slash is kept.
std::string MemoryFileSystem::KeyOf(const char* path) const
{
    const char* start = strstr(path, m_Prefix.c_str());
    start = start != nullptr ? start + m_Prefix.size() : path;
    while (*start == '/')
        ++start;
    std::string key = start;
    for (char& c : key)
    {
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    }
    return key;
}

// Returns null for an unknown key. Callers hold m_Mutex, and the pointer is good only while no
// other thread can delete the node.
MemoryFileSystem::Node* MemoryFileSystem::Find(const std::string& key)
{
    NodeMap::iterator found = m_Nodes.find(key);
    return found != m_Nodes.end() ? found->second : nullptr;
}

// An existing node comes back unchanged, whatever isDirectory says, so callers check the kind
// themselves. Parent folders are not created: "a/b" can exist without "a". Apart from the
// constructor, callers hold m_Mutex.
MemoryFileSystem::Node* MemoryFileSystem::FindOrCreate(const std::string& key, bool isDirectory)
{
    Node*& node = m_Nodes[key];
    if (node == nullptr)
    {
        node = VANTU_NEW(Node, kMemFile);
        node->contents = isDirectory ? nullptr
                                     : VANTU_NEW(MultiBlocksMemoryFileData, kMemFile, kMemFile,
                                                 (uint64_t)MultiBlocksMemoryFileData::kDefaultBlockSize);
        node->time = FileTime::Cleared();
        node->state = kNodeIdle;
    }
    return node;
}

// Does not touch the map, so the caller has to erase the entry as well. Files still open keep the
// contents alive through their own reference.
void MemoryFileSystem::FreeNode(Node* node)
{
    if (node->contents != nullptr)
        node->contents->Release(node->contents->GetLabel());
    VANTU_DELETE(node, kMemFile);
}

MemoryFile* MemoryFileSystem::FileOf(const FilePathEntry& entry)
{
    return static_cast<MemoryFile*>(entry.GetFileHandle());
}

bool MemoryFileSystem::IsEmpty()
{
    ScopedMutexLock lock(m_Mutex);
    // The root folder is always counted, so one node means empty.
    return m_Nodes.size() <= 1;
}

bool MemoryFileSystem::AddFileFromMemory(const char* path, void* data, uint64_t size, bool takeOwnership)
{
    std::string key = KeyOf(path);
    ScopedMutexLock lock(m_Mutex);
    // Asking for a folder yields a new node without contents, which avoids making block contents
    // only to replace them at once. The contents set below then turn the node into a file.
    Node* node = FindOrCreate(key, true);
    // Gives up only the node's reference: a file already open on the old contents goes on using
    // them.
    if (node->contents != nullptr)
        node->contents->Release(node->contents->GetLabel());
    // With takeOwnership the buffer is later freed under the kMemFile label, so it must have been
    // allocated with it. Otherwise it has to outlive the contents.
    node->contents = VANTU_NEW(SingleBlockMemoryFileData, kMemFile, kMemFile, data, size, takeOwnership);
    return true;
}

bool MemoryFileSystem::Open(FilePathEntry& entry, FileOpenMode mode, uint32_t)
{
    std::string key = KeyOf(entry.GetPath());
    MemoryFile* file = nullptr;
    {
        // Finding the node, marking its state and taking the extra reference happen under one
        // lock, so that a Delete on another thread cannot free the node in between.
        ScopedMutexLock lock(m_Mutex);
        if (mode == FileOpenMode::Read)
        {
            Node* node = Find(key);
            // Several readers may share a file, but a file that is being written cannot be opened
            // for reading.
            if (node != nullptr && !(node->contents != nullptr && node->state == kNodeWriting))
            {
                node->state = kNodeReading;
                file = VANTU_NEW(MemoryFile, kMemFile, node->contents, mode, kMemFile);
            }
        }
        else if (mode == FileOpenMode::Write || mode == FileOpenMode::ReadWrite || mode == FileOpenMode::Append)
        {
            Node* node = FindOrCreate(key, false);
            // Refuses folders and files that already have a writer. FindOrCreate has made the file
            // if it was missing.
            if (node->contents != nullptr && node->state != kNodeWriting)
            {
                node->state = kNodeWriting;
                file = VANTU_NEW(MemoryFile, kMemFile, node->contents, mode, kMemFile);
                bool ready = true;
                // Write empties the file and Append moves to its end; ReadWrite keeps the contents
                // and starts at 0.
                if (mode == FileOpenMode::Write)
                    ready = file->SetLength(0);
                else if (mode == FileOpenMode::Append)
                    ready = file->Seek(0, SeekOrigin::End);
                if (!ready)
                    file->Close();
            }
        }
    }
    if (file != nullptr && file->IsOpen())
    {
        entry.SetHandlers(this, this);
        entry.SetFileHandle(file);
        entry.SetError(0);
        return true;
    }
    VANTU_DELETE(file, kMemFile);
    entry.SetError(-1);
    return false;
}

bool MemoryFileSystem::ReadAt(FilePathEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    *bytesRead = 0;
    MemoryFile* file = FileOf(entry);
    // m_Mutex is not taken for reads and writes: the handle leads straight to the contents, which
    // lock themselves, so transfers in different files do not wait for each other.
    return file != nullptr && file->ReadAt(position, size, buffer, bytesRead);
}

bool MemoryFileSystem::Read(FilePathEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    *bytesRead = 0;
    MemoryFile* file = FileOf(entry);
    return file != nullptr && file->Read(size, buffer, bytesRead);
}

bool MemoryFileSystem::WriteAt(FilePathEntry& entry, uint64_t position, uint64_t size, const void* buffer,
                               uint64_t* bytesWritten)
{
    *bytesWritten = 0;
    MemoryFile* file = FileOf(entry);
    return file != nullptr && file->WriteAt(position, size, buffer, bytesWritten);
}

bool MemoryFileSystem::Write(FilePathEntry& entry, uint64_t size, const void* buffer, uint64_t* bytesWritten)
{
    *bytesWritten = 0;
    MemoryFile* file = FileOf(entry);
    return file != nullptr && file->Write(size, buffer, bytesWritten);
}

bool MemoryFileSystem::Close(FilePathEntry& entry)
{
    MemoryFile* file = FileOf(entry);
    if (file == nullptr)
        return false;
    // Has to come before the count is read below: deleting the file drops its reference, and a
    // count of 1 then means that only the node still holds the contents.
    VANTU_DELETE(file, kMemFile);
    entry.SetError(0);
    entry.SetFileHandle(nullptr);

    std::string key = KeyOf(entry.GetPath());
    ScopedMutexLock lock(m_Mutex);
    Node* node = Find(key);
    // With other files still open on the contents, the state stays as it is. The node can also be
    // gone, if it was deleted while the file was open.
    if (node != nullptr && (node->contents == nullptr || node->contents->GetRefCount() == 1))
        node->state = kNodeIdle;
    return true;
}

bool MemoryFileSystem::Seek(FilePathEntry& entry, int64_t offset, SeekOrigin origin)
{
    MemoryFile* file = FileOf(entry);
    return file != nullptr && file->Seek(offset, origin);
}

uint64_t MemoryFileSystem::Tell(FilePathEntry& entry)
{
    MemoryFile* file = FileOf(entry);
    return file != nullptr ? file->Tell() : 0;
}

bool MemoryFileSystem::SetLength(FilePathEntry& entry, uint64_t length)
{
    MemoryFile* file = FileOf(entry);
    return file != nullptr && file->SetLength(length);
}

uint64_t MemoryFileSystem::GetSize(const FilePathEntry& entry)
{
    // An open file answers from its own contents, which works even after its node was deleted.
    // Otherwise the node is looked up by path, and a folder or a missing path gives 0.
    if (MemoryFile* file = FileOf(entry))
        return file->GetSize();
    std::string key = KeyOf(entry.GetPath());
    ScopedMutexLock lock(m_Mutex);
    Node* node = Find(key);
    return node != nullptr && node->contents != nullptr ? node->contents->GetSize() : 0;
}

bool MemoryFileSystem::OwnsPath(const char* path)
{
    // Accepts the prefix anywhere in the path, just as KeyOf searches for it; IsAbsolute wants it
    // at the start.
    return strstr(path, m_Prefix.c_str()) != nullptr;
}

std::string MemoryFileSystem::ToAbsolute(const char* path)
{
    return JoinPath(m_Prefix, path);
}

bool MemoryFileSystem::IsAbsolute(const char* path)
{
    return StartsWith(path, m_Prefix);
}

void MemoryFileSystem::BindEntry(FilePathEntry& entry)
{
    entry.SetHandlers(this, this);
}

bool MemoryFileSystem::GetParentPath(const char* path, std::string& parent)
{
    const char* slash = strrchr(path, '/');
    // parent is filled in even when the result is false, because the result only tells whether
    // such a node exists. A path without a slash gives an empty parent, which is the root and so
    // always found.
    parent = slash != nullptr ? std::string(path, slash) : std::string();
    std::string key = KeyOf(parent.c_str());
    ScopedMutexLock lock(m_Mutex);
    return Find(key) != nullptr;
}

const char* MemoryFileSystem::GetLastComponent(const char* path)
{
    if (const char* slash = strrchr(path, '/'))
        return slash + 1;
    if (const char* backslash = strrchr(path, '\\'))
        return backslash + 1;
    return path;
}

bool MemoryFileSystem::IsDirectory(const FilePathEntry& entry)
{
    std::string key = KeyOf(entry.GetPath());
    ScopedMutexLock lock(m_Mutex);
    Node* node = Find(key);
    return node != nullptr && node->contents == nullptr;
}

FileTime MemoryFileSystem::GetModificationTime(const FilePathEntry& entry)
{
    std::string key = KeyOf(entry.GetPath());
    ScopedMutexLock lock(m_Mutex);
    Node* node = Find(key);
    return node != nullptr ? node->time : FileTime::Cleared();
}

bool MemoryFileSystem::IsLocked(const FilePathEntry& entry)
{
    std::string key = KeyOf(entry.GetPath());
    ScopedMutexLock lock(m_Mutex);
    Node* node = Find(key);
    // Only a writer locks a file; open readers do not count.
    return node != nullptr && node->contents != nullptr && node->state == kNodeWriting;
}

bool MemoryFileSystem::CreateEmptyFile(const FilePathEntry& entry)
{
    std::string key = KeyOf(entry.GetPath());
    ScopedMutexLock lock(m_Mutex);
    // Any node with that key blocks the call, file or folder, and an existing file keeps its
    // contents.
    if (Find(key) != nullptr)
        return false;
    FindOrCreate(key, false);
    return true;
}

bool MemoryFileSystem::MakeDirectory(const FilePathEntry& entry)
{
    std::string key = KeyOf(entry.GetPath());
    ScopedMutexLock lock(m_Mutex);
    if (Find(key) != nullptr)
        return false;
    FindOrCreate(key, true);
    return true;
}

bool MemoryFileSystem::Delete(const FilePathEntry& entry, bool recursive)
{
    std::string key = KeyOf(entry.GetPath());
    // The root must stay, since the other methods rely on it.
    if (key.empty())
        return false;
    ScopedMutexLock lock(m_Mutex);
    NodeMap::iterator found = m_Nodes.find(key);
    if (found == m_Nodes.end())
        return false;
    if (found->second->contents == nullptr)
    {
        // The added slash keeps neighbours out: deleting "data" must not catch "database". In the
        // ordered map all keys that begin with "data/" stand next to each other, so one range
        // covers the whole subtree.
        std::string folder = key + "/";
        NodeMap::iterator first = m_Nodes.lower_bound(folder);
        NodeMap::iterator last = first;
        while (last != m_Nodes.end() && StartsWith(last->first, folder))
            ++last;
        // Decided before anything is freed, so a refused delete changes nothing.
        if (first != last && !recursive)
            return false;
        for (NodeMap::iterator it = first; it != last; ++it)
            FreeNode(it->second);
        m_Nodes.erase(first, last);
    }
    FreeNode(found->second);
    // found is still used after the range erase above, so the map must keep iterators to other
    // elements valid, as std::map does.
    m_Nodes.erase(found);
    return true;
}

bool MemoryFileSystem::Enumerate(const FilePathEntry& entry, dynamic_array<FileEntryInfo>& list, bool recursive, void*,
                                 uint32_t flags)
{
    // Listed paths take the form of the request: with the prefix if it began with it, otherwise as
    // bare keys. Either way they carry the lower-case spelling of the keys.
    bool absolute = IsAbsolute(entry.GetPath());
    std::string key = KeyOf(entry.GetPath());
    // KeyOf leaves a trailing slash in place, but nodes are looked up without one.
    if (!key.empty() && key.back() == '/')
        key.pop_back();

    ScopedMutexLock lock(m_Mutex);
    if (!key.empty() && Find(key) == nullptr)
        return false;
    // For the root the folder text is empty, so every key matches and the walk covers the whole
    // map.
    std::string folder = key.empty() ? std::string() : key + "/";
    bool complete = true;
    for (NodeMap::iterator it = m_Nodes.lower_bound(folder); it != m_Nodes.end() && StartsWith(it->first, folder); ++it)
    {
        const std::string& nodeKey = it->first;
        if (nodeKey.empty())
            continue;
        // A further slash behind the folder part means a deeper level: listing "a" takes "a/b.txt"
        // and passes over "a/c/d.txt".
        if (!recursive && nodeKey.find('/', folder.size()) != std::string::npos)
            continue;
        std::string path = absolute ? m_Prefix + "/" + nodeKey : nodeKey;
        // A cut path could name another file.
        if (path.size() > kMaxFilePathLength)
        {
            complete = false;
            continue;
        }
        bool isDirectory = it->second->contents == nullptr;
        if (flags != 0)
        {
            // Nothing here counts as hidden, so only the flags for visible entries and
            // SkipDotNames matter. Each node is tested by itself: in a recursive listing, the
            // contents of a skipped folder still appear.
            if ((flags & (isDirectory ? SkipVisibleDirectories : SkipVisibleFiles)) != 0)
                continue;
            if ((flags & SkipDotNames) != 0 && GetLastComponent(path.c_str())[0] == '.')
                continue;
        }
        // The new element holds no defined values, so each of its fields is filled in below. The
        // checks that can skip an entry come first, so no half-filled one stays in the list.
        FileEntryInfo& info = *list.push_back_uninitialized();
        memcpy(info.m_Path, path.c_str(), path.size() + 1);
        info.m_ModificationTime = it->second->time;
        info.m_IsDirectory = isDirectory;
        info.m_IsSymLink = false;
        info.m_IsHidden = false;
    }
    return complete;
}

bool MemoryFileSystem::Exists(const FilePathEntry& entry)
{
    std::string key = KeyOf(entry.GetPath());
    ScopedMutexLock lock(m_Mutex);
    return Find(key) != nullptr;
}

bool MemoryFileSystem::ConstantQuery3()
{
    ScopedMutexLock lock(m_Mutex);
    return false;
}

bool MemoryFileSystem::ConstantQuery5()
{
    ScopedMutexLock lock(m_Mutex);
    return false;
}

bool MemoryFileSystem::IsSameFile(const FilePathEntry& a, const FilePathEntry& b)
{
    // Compares keys only, so letter case and a leading prefix make no difference, and neither file
    // has to exist.
    return KeyOf(a.GetPath()) == KeyOf(b.GetPath());
}
