/*
 * Supplies the fixture behind the file tests: setup makes the folder that PathOf builds on, Put
 * and Get move whole files through the engine's layer, and teardown clears both disk and memory.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/Files/MemoryFileSystem.h"

// A fresh temporary folder per test, the registry created, and the memory
// handler emptied and unmounted again afterwards.
class FilesTestFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        // mkdtemp replaces the six X characters in place, so the string holds the real folder name
        // afterwards.
        std::string pattern = std::filesystem::temp_directory_path().string() + "/vantu-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
    }

    void TearDown() override
    {
        FileSystem& fileSystem = GetFileSystem();
        // Mounted even if the test never used it, so that "mem:/" can be listed and emptied.
        MemoryFileSystem* memory = fileSystem.MountMemoryFileSystem();
        dynamic_array<FileEntryInfo> list(kMemDynamicArray);
        fileSystem.Enumerate("mem:/", list, true, 0);
        for (const FileEntryInfo& info : list)
        {
            FilePathEntry entry(info.m_Path);
            memory->Delete(entry, true);
        }
        fileSystem.Unmount(memory);
        // With an error code remove_all does not throw, so a failed cleanup does not fail the
        // test.
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }

    std::string PathOf(const std::string& name) const { return m_Folder + "/" + name; }

    // Writes text as the whole file through the engine's own layer.
    static void Put(const std::string& path, const std::string& text)
    {
        ASSERT_TRUE(WriteBufferToFile(text.data(), text.size(), path)) << path;
    }
    static std::string Get(const std::string& path)
    {
        std::string text;
        EXPECT_TRUE(ReadFileToString(text, path)) << path;
        return text;
    }

    std::string m_Folder;
};
