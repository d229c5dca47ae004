/*
 * Checks that paths under "archive:/" are bound to the files their redirects name, and what
 * becomes of paths that have no redirect, run in a cycle or use a refused key. The fixture tests
 * add redirects to the one handler from GetAssetBundleFileSystem, then bind or read paths through
 * the ordinary file calls. Targets lie in a temporary folder that goes away with its test or in
 * the memory file system, while the redirects themselves stay. A last test binds on one thread
 * while another changes the table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Files/AssetBundleFileSystem.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Files/Tests/AsyncReadTestSupport.h"
#include "Runtime/Jobs/Thread.h"

namespace
{
// The redirect handler lives for the whole process, so every test uses keys
// of its own.
class FilesAssetBundleFileSystem : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        // The folder's path stays empty when it could not be created, and Write would then aim at
        // the root of the disk.
        ASSERT_FALSE(m_Folder.Path().empty());
    }

    static std::string ReadWhole(const char* path)
    {
        std::string text;
        // The marker differs from every expected text, so a failed read is not mistaken for an
        // empty file.
        if (!ReadFileToString(text, path))
            return "<unreadable>";
        return text;
    }

    AsyncReadTempFolder m_Folder;
};

TEST_F(FilesAssetBundleFileSystem, ARedirectedPathOpensItsTarget)
{
    AssetBundleFileSystem& archive = GetAssetBundleFileSystem();
    GetFileSystem().MountMemoryFileSystem();
    // The size 7 leaves out the terminating zero, so the text read back compares equal.
    ASSERT_TRUE(WriteBufferToFile("cab one", 7, "mem:/cab1.bin"));
    std::string local = m_Folder.Write("cab2.bin", "cab two");

    ASSERT_TRUE(archive.AddRedirect("archive:/CAB-1", "mem:/cab1.bin"));
    ASSERT_TRUE(archive.AddRedirect("archive:/CAB-2", local.c_str()));
    EXPECT_TRUE(GetFileSystem().IsMounted(&archive));

    FileAccessor accessor;
    ASSERT_TRUE(accessor.OpenPath("archive:/CAB-1", FileOpenMode::Read, 0));
    // Binding replaces both path and handler: the entry is now an ordinary entry of the target's
    // file system.
    EXPECT_STREQ(accessor.GetEntry().GetPath(), "mem:/cab1.bin");
    EXPECT_STREQ(accessor.GetEntry().GetHandler()->GetName(), "Memory");
    accessor.Close();

    EXPECT_EQ(ReadWhole("archive:/CAB-1"), "cab one");
    EXPECT_EQ(ReadWhole("archive://CAB-2"), "cab two") << "leading slashes are not part of the key";
    EXPECT_TRUE(IsFileCreated("archive:/CAB-2"));

    // A second redirect of a key replaces the first.
    ASSERT_TRUE(archive.AddRedirect("archive:/CAB-1", local.c_str()));
    EXPECT_EQ(ReadWhole("archive:/CAB-1"), "cab two");
    DeletePath("mem:/cab1.bin");
}

TEST_F(FilesAssetBundleFileSystem, PathsWithoutARedirectStayArchivePaths)
{
    AssetBundleFileSystem& archive = GetAssetBundleFileSystem();
    std::string local = m_Folder.Write("plain.bin", "x");
    ASSERT_TRUE(archive.AddRedirect("archive:/PLAIN", local.c_str()));

    FilePathEntry unredirected("archive:/NOT-THERE");
    EXPECT_STREQ(unredirected.GetPath(), "archive:/NOT-THERE");
    // With no redirect to follow, the entry keeps its text and falls to the local handler, which
    // finds no such file.
    EXPECT_STREQ(unredirected.GetHandler()->GetName(), "Local");
    EXPECT_FALSE(IsFileCreated("archive:/NOT-THERE"));

    // Without the slash the handler does not claim the path at all.
    EXPECT_FALSE(archive.OwnsPath("archive:PLAIN"));
    FilePathEntry unclaimed("archive:PLAIN");
    EXPECT_STREQ(unclaimed.GetPath(), "archive:PLAIN");
    EXPECT_FALSE(IsFileCreated("archive:PLAIN"));

    EXPECT_EQ(ToAbsolutePath("archive:/CAB-9"), "archive:/CAB-9");
    EXPECT_TRUE(IsAbsoluteFilePath("archive:/CAB-9"));
    EXPECT_EQ(archive.ToAbsolute("CAB-9"), "archive:/CAB-9");
    // The key is what remains after the prefix, if there is one, and all leading slashes; slashes
    // further in are kept.
    EXPECT_STREQ(archive.GetKey("archive:///CAB-9"), "CAB-9");
    EXPECT_STREQ(archive.GetKey("/other/CAB-9"), "other/CAB-9");
}

TEST_F(FilesAssetBundleFileSystem, ChainsAreFollowedAndCyclesFail)
{
    AssetBundleFileSystem& archive = GetAssetBundleFileSystem();
    std::string local = m_Folder.Write("chained.bin", "end of chain");
    // CHAIN-B has no redirect yet, so a target is accepted before it leads anywhere.
    ASSERT_TRUE(archive.AddRedirect("archive:/CHAIN-A", "archive:/CHAIN-B"));
    ASSERT_TRUE(archive.AddRedirect("archive:/CHAIN-B", local.c_str()));
    EXPECT_EQ(ReadWhole("archive:/CHAIN-A"), "end of chain");

    ASSERT_TRUE(archive.AddRedirect("archive:/LOOP-A", "archive:/LOOP-B"));
    // The doubled slash still closes the loop, because LOOP-A is found by its key and not by the
    // spelling of the path.
    ASSERT_TRUE(archive.AddRedirect("archive:/LOOP-B", "archive://LOOP-A"));
    ASSERT_TRUE(archive.AddRedirect("archive:/SELF", "archive:/SELF"));
    const char* cycles[] = {"archive:/LOOP-A", "archive:/SELF"};
    for (const char* path : cycles)
    {
        // A new capture per path, made before the entry because binding happens in the entry's
        // constructor and logs there.
        AsyncReadLogCapture log;
        FilePathEntry entry(path);
        // A cycle gives the entry back its starting path, not the link where the walk stopped.
        EXPECT_STREQ(entry.GetPath(), path);
        EXPECT_STREQ(entry.GetHandler()->GetName(), "Local");
        EXPECT_EQ(log.Take(),
                  std::vector<std::string>{"Archive path '" + std::string(path) + "' redirects in a cycle"});
    }
}

TEST_F(FilesAssetBundleFileSystem, TheTablesReservedKeysAreRefused)
{
    AssetBundleFileSystem& archive = GetAssetBundleFileSystem();
    // This and the next path both reduce to the empty key. "<>" is refused only as the whole key,
    // so "<>x" is accepted.
    EXPECT_FALSE(archive.AddRedirect("archive:/", "mem:/x"));
    EXPECT_FALSE(archive.AddRedirect("archive:///", "mem:/x"));
    EXPECT_FALSE(archive.AddRedirect("archive:/<>", "mem:/x"));
    EXPECT_TRUE(archive.AddRedirect("archive:/<>x", "mem:/x"));
}

TEST(FilesArchiveRedirectHash, SignedBytesTimesThirtyThree)
{
    EXPECT_EQ(HashArchiveRedirectKey(""), 5381u);
    // Each byte multiplies the hash by 33 and is then XORed in: 5381 * 33 = 177573, and XOR with
    // 'a' (97) gives 177604.
    EXPECT_EQ(HashArchiveRedirectKey("a"), (5381u * 33) ^ 'a');
    EXPECT_EQ(HashArchiveRedirectKey("ab"), (((5381u * 33) ^ 'a') * 33) ^ 'b');
    // A byte above 0x7f widens as a negative number.
    EXPECT_EQ(HashArchiveRedirectKey("\xff"), ~(uint64_t)(5381u * 33));
}

// The loading thread binds archive paths while the main thread adds
// redirects: each binding sees one whole target or the other.
TEST_F(FilesAssetBundleFileSystem, BindingWhileRedirectsAreAdded)
{
    AssetBundleFileSystem& archive = GetAssetBundleFileSystem();
    std::string first = m_Folder.Write("first.bin", "1");
    std::string second = m_Folder.Write("second.bin", "2");
    ASSERT_TRUE(archive.AddRedirect("archive:/RACE", first.c_str()));

    struct Binder
    {
        std::string first, second;
        int wrong = 0;
        static void* Run(void* self)
        {
            Binder& binder = *static_cast<Binder*>(self);
            for (int i = 0; i < 2000; ++i)
            {
                FilePathEntry entry("archive:/RACE");
                // Either target is right at any moment; only a path that equals neither, such as a
                // mix of both, counts.
                if (binder.first != entry.GetPath() && binder.second != entry.GetPath())
                    ++binder.wrong;
            }
            return nullptr;
        }
    };
    Binder binder{first, second};
    Thread thread;
    thread.Run(Binder::Run, &binder);
    for (int i = 0; i < 500; ++i)
    {
        // New keys make the table grow while the other thread looks up RACE, and the next line
        // swaps that key's target between the two files.
        archive.AddRedirect(("archive:/RACE-" + std::to_string(i)).c_str(), first.c_str());
        archive.AddRedirect("archive:/RACE", (i % 2 == 0 ? second : first).c_str());
    }
    // The counter is a plain int and the binder lives on this stack, so the thread has to end
    // before either is read or destroyed.
    thread.WaitForExit();
    EXPECT_EQ(binder.wrong, 0);
}
}  // namespace
