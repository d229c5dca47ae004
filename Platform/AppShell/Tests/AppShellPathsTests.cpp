#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/AppShell/AppShellPaths.h"

namespace
{
// Sets variables for one test and puts the old values back afterwards.
class AppShellEnvironment : public ::testing::Test
{
protected:
    void Set(const char* name, const char* value)
    {
        Save(name);
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    void TearDown() override
    {
        for (auto& saved : m_Saved)
        {
            if (saved.second.first)
                setenv(saved.first.c_str(), saved.second.second.c_str(), 1);
            else
                unsetenv(saved.first.c_str());
        }
    }

private:
    void Save(const char* name)
    {
        for (auto& saved : m_Saved)
        {
            if (saved.first == name)
                return;
        }
        const char* value = getenv(name);
        m_Saved.push_back({name, {value != nullptr, value != nullptr ? value : ""}});
    }
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> m_Saved;
};

typedef AppShellEnvironment AppShellPaths;

TEST_F(AppShellPaths, BaseDirectoriesFollowTheConvention)
{
    struct Case
    {
        const char* variable;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/xdg/cache", "/home/u", "/xdg/cache/vantu"},         {"/xdg/cache/", "/home/u", "/xdg/cache/vantu"},
        {nullptr, "/home/u", "/home/u/.cache/vantu"},          {"", "/home/u", "/home/u/.cache/vantu"},
        {"relative/cache", "/home/u", "/home/u/.cache/vantu"}, {nullptr, nullptr, ""},
        {"/xdg/cache", nullptr, "/xdg/cache/vantu"},
    };
    for (const Case& c : cases)
    {
        Set("XDG_CACHE_HOME", c.variable);
        Set("HOME", c.home);
        EXPECT_EQ(AppShellBaseDirectoryFolder("XDG_CACHE_HOME", ".cache"), c.expected)
            << (c.variable ? c.variable : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
    Set("XDG_DATA_HOME", nullptr);
    Set("HOME", "/home/u");
    EXPECT_EQ(AppShellBaseDirectoryFolder("XDG_DATA_HOME", ".local/share"), "/home/u/.local/share/vantu");
}

TEST_F(AppShellPaths, BundleIsTheExecutableFolderUnlessOverridden)
{
    Set("VANTU_BUNDLE_PATH", "/opt/bundle");
    EXPECT_EQ(AppShellBundleFolder(), "/opt/bundle");
    Set("VANTU_BUNDLE_PATH", "");
    std::string folder = AppShellBundleFolder();
    ASSERT_FALSE(folder.empty());
    char executable[4096];
    ssize_t length = readlink("/proc/self/exe", executable, sizeof(executable) - 1);
    ASSERT_GT(length, 0);
    EXPECT_EQ(folder + "/", std::string(executable, (size_t)length).substr(0, folder.size() + 1));

    // The cached form is computed once and stays.
    const char* first = VantuGetBundlePath();
    Set("VANTU_BUNDLE_PATH", "/elsewhere");
    EXPECT_STREQ(VantuGetBundlePath(), first);
}

TEST_F(AppShellPaths, BackupExclusionChangesNothingAndFailsForMissingPaths)
{
    char path[] = "/tmp/vantu-backup-XXXXXX";
    const int file = mkstemp(path);
    ASSERT_GE(file, 0);
    close(file);
    struct stat before, after;
    ASSERT_EQ(stat(path, &before), 0);
    for (bool exclude : {true, false})
    {
        EXPECT_EQ(VantuSetExcludeFromBackup("/nonexistent/path", exclude), 0) << exclude;
        EXPECT_EQ(VantuSetExcludeFromBackup(nullptr, exclude), 0);
        EXPECT_EQ(VantuSetExcludeFromBackup(path, exclude), 1);
        EXPECT_EQ(VantuSetExcludeFromBackup("/tmp", exclude), 1) << "a folder is a path too";
    }
    ASSERT_EQ(stat(path, &after), 0);
    EXPECT_EQ(after.st_ctime, before.st_ctime) << "no attribute was written";
    unlink(path);
}

TEST_F(AppShellPaths, FontFoldersAreTheSystemsUnlessNamed)
{
    Set("VANTU_FONT_DIRECTORIES", nullptr);
    const char* const* folders = VantuGetFontDirectories();
    ASSERT_NE(folders, nullptr);
    EXPECT_STREQ(folders[0], "/usr/share/fonts");
    EXPECT_STREQ(folders[1], "/usr/local/share/fonts");
    EXPECT_EQ(folders[2], nullptr);

    Set("VANTU_FONT_DIRECTORIES", "/data/fonts::/more fonts:");
    folders = VantuGetFontDirectories();
    EXPECT_STREQ(folders[0], "/data/fonts");
    EXPECT_STREQ(folders[1], "/more fonts");
    EXPECT_EQ(folders[2], nullptr);
    Set("VANTU_FONT_DIRECTORIES", "");
    EXPECT_EQ(VantuGetFontDirectories()[0], nullptr) << "an empty list names no folder";
    Set("VANTU_FONT_DIRECTORIES", nullptr);
    EXPECT_STREQ(VantuGetFontDirectories()[0], "/usr/share/fonts");
}
}  // namespace

namespace
{
std::string FreshFolder()
{
    char pattern[] = "/tmp/vantu-user-folder-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made != nullptr ? made : "";
}

int ModeOf(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? int(info.st_mode & 07777) : -1;
}

// A first run with a fresh home: neither the base folder nor its parents
// exist, and each folder made is the user's alone.
TEST(AppShellUserFolder, CreatesEveryMissingParentForTheUserAlone)
{
    const std::string root = FreshFolder();
    ASSERT_FALSE(root.empty());
    const std::string folder = root + "/home/.cache/vantu";
    EXPECT_EQ(AppShellCreateUserFolder(folder + "/"), 0);
    for (const std::string& made : {root + "/home", root + "/home/.cache", folder})
        EXPECT_EQ(ModeOf(made), 0700) << made;
    EXPECT_EQ(AppShellCreateUserFolder(folder), 0) << "an existing folder is no failure";

    // What stands in the way is reported with the system's reason.
    const std::string file = root + "/file";
    FILE* stream = std::fopen(file.c_str(), "w");
    ASSERT_NE(stream, nullptr);
    std::fclose(stream);
    EXPECT_EQ(AppShellCreateUserFolder(file), ENOTDIR);
    EXPECT_EQ(AppShellCreateUserFolder(file + "/below/vantu"), ENOTDIR);
    EXPECT_EQ(AppShellCreateUserFolder(""), ENOENT);
    ASSERT_EQ(chmod((root + "/home").c_str(), 0500), 0);
    if (geteuid() != 0)
    {
        EXPECT_EQ(AppShellCreateUserFolder(root + "/home/locked/vantu"), EACCES);
    }
    chmod((root + "/home").c_str(), 0700);
    std::system(("rm -rf '" + root + "'").c_str());
}
}  // namespace
