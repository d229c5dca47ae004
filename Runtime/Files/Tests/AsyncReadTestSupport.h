#pragma once

// Support shared by the tests of the asynchronous reads and the read caches.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"

// Made-up files under "virtual:/" whose bytes follow from their offsets. The
// handler records every read the read thread makes, can fail or shorten
// chosen reads, and serves sizes beyond 4 GiB that no test folder could hold.
class AsyncReadTestHandler : public FileSystemHandler
{
public:
    struct ReadCall
    {
        std::string path;
        uint64_t offset;
        uint64_t size;
    };

    enum Fault
    {
        kFailRead,
        kShortRead,
    };

    // Fixture members are built before SetUp: make sure the registry exists.
    AsyncReadTestHandler()
    {
        CreateFileSystem();
        GetFileSystem().Mount(this);
    }
    // The read thread keeps files open after their reads: it has to let go of
    // them while their handler still exists.
    ~AsyncReadTestHandler() override
    {
        AsyncReadCommand closeAll;
        closeAll.m_Kind = kAsyncReadKindCloseAllFiles;
        AsyncReadRequest(closeAll);
        AsyncReadWaitDone(closeAll);
        GetFileSystem().Unmount(this);
    }

    static uint8_t ByteAt(uint64_t offset) { return (uint8_t)(offset * 131 + (offset >> 13) + (offset >> 32) * 7); }

    void AddFile(const std::string& path, uint64_t size)
    {
        ScopedMutexLock lock(m_Mutex);
        m_Sizes[path] = size;
    }
    // The next count reads that start at offset go wrong in the given way.
    void InjectFault(uint64_t offset, Fault fault, int count = 1)
    {
        ScopedMutexLock lock(m_Mutex);
        m_Faults[offset] = std::make_pair(fault, count);
    }
    std::vector<ReadCall> TakeReads()
    {
        ScopedMutexLock lock(m_Mutex);
        std::vector<ReadCall> reads;
        reads.swap(m_Reads);
        return reads;
    }
    int GetOpenCount()
    {
        ScopedMutexLock lock(m_Mutex);
        return m_OpenCount;
    }

    bool Open(FilePathEntry& entry, FileOpenMode mode, uint32_t) override
    {
        ScopedMutexLock lock(m_Mutex);
        if (mode != FileOpenMode::Read || m_Sizes.count(entry.GetPath()) == 0)
            return false;
        entry.SetFileHandle(this);
        ++m_OpenCount;
        return true;
    }
    bool ReadAt(FilePathEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override
    {
        ScopedMutexLock lock(m_Mutex);
        *bytesRead = 0;
        m_Reads.push_back(ReadCall{entry.GetPath(), position, size});
        uint64_t fileSize = m_Sizes[entry.GetPath()];
        uint64_t count = position < fileSize ? std::min(size, fileSize - position) : 0;
        auto fault = m_Faults.find(position);
        if (fault != m_Faults.end() && fault->second.second > 0)
        {
            --fault->second.second;
            if (fault->second.first == kFailRead)
                return false;
            count /= 2;
        }
        for (uint64_t i = 0; i < count; ++i)
            static_cast<uint8_t*>(buffer)[i] = ByteAt(position + i);
        *bytesRead = count;
        return true;
    }
    bool Close(FilePathEntry& entry) override
    {
        ScopedMutexLock lock(m_Mutex);
        // The accessor closes once more when it is destroyed.
        if (entry.GetFileHandle() == nullptr)
            return false;
        entry.SetFileHandle(nullptr);
        --m_OpenCount;
        return true;
    }
    uint64_t GetSize(const FilePathEntry& entry) override
    {
        ScopedMutexLock lock(m_Mutex);
        auto found = m_Sizes.find(entry.GetPath());
        return found != m_Sizes.end() ? found->second : 0;
    }
    bool Exists(const FilePathEntry& entry) override
    {
        ScopedMutexLock lock(m_Mutex);
        return m_Sizes.count(entry.GetPath()) != 0;
    }

    bool OwnsPath(const char* path) override { return strncmp(path, "virtual:/", 9) == 0; }
    std::string ToAbsolute(const char* path) override { return path; }
    bool IsAbsolute(const char* path) override { return OwnsPath(path); }
    void BindEntry(FilePathEntry& entry) override { entry.SetHandlers(this, this); }
    const char* GetName() const override { return "Virtual"; }

private:
    Mutex m_Mutex;
    std::map<std::string, uint64_t> m_Sizes;
    std::map<uint64_t, std::pair<Fault, int>> m_Faults;
    std::vector<ReadCall> m_Reads;
    int m_OpenCount = 0;
};

// Every command queued before this has been handled when it returns: the read
// thread serves commands in queue order.
inline void WaitForReadThread()
{
    AsyncReadCloseFile("virtual:/no-such-file");
}

// The logged messages, from whichever thread logs them.
class AsyncReadLogCapture
{
public:
    AsyncReadLogCapture()
    {
        s_Capture = this;
        SetLogEntryCallback(Record);
    }
    ~AsyncReadLogCapture()
    {
        SetLogEntryCallback(nullptr);
        s_Capture = nullptr;
    }
    std::vector<std::string> Take()
    {
        ScopedMutexLock lock(m_Mutex);
        std::vector<std::string> messages;
        messages.swap(m_Messages);
        return messages;
    }

private:
    static void Record(const std::string& entry, int, const char*, int, int, int, int, void*)
    {
        ScopedMutexLock lock(s_Capture->m_Mutex);
        // The entry is the message, a line break and the stack trace.
        s_Capture->m_Messages.push_back(entry.substr(0, entry.find('\n')));
    }

    static inline AsyncReadLogCapture* s_Capture = nullptr;
    Mutex m_Mutex;
    std::vector<std::string> m_Messages;
};

// A fresh folder for the test's files, removed with everything in it.
class AsyncReadTempFolder
{
public:
    AsyncReadTempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "VantuFilesXXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            m_Path = pattern;
    }
    ~AsyncReadTempFolder()
    {
        if (!m_Path.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all(m_Path, ignored);
        }
    }
    const std::string& Path() const { return m_Path; }
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        std::string path = m_Path + "/" + name;
        FILE* file = fopen(path.c_str(), "wb");
        if (file != nullptr)
        {
            fwrite(bytes.data(), 1, bytes.size(), file);
            fclose(file);
        }
        return path;
    }

private:
    std::string m_Path;
};

// The file system and the read thread as the player has them; the manager is
// stopped again by the test that made it.
class AsyncReadFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        CreateAsyncReadManager();
        ASSERT_FALSE(m_Folder.Path().empty());
    }
    void TearDown() override { DestroyAsyncReadManager(); }

    AsyncReadTempFolder m_Folder;
};
