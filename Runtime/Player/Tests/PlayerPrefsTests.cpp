/*
 * Checks the preference calls by what they return and by what reaches the UserDefaults store
 * beneath them. Most tests open a ScopedConfigFolder first, which puts the store's path inside a
 * folder of their own. Values go in through PlayerPrefs or, for kinds it does not write itself,
 * straight through UserDefaults::Standard(). Tests of persistence call Sync and then
 * ResetStandard, so that the next read comes from the file and not from memory. The last pair of
 * tests runs this program a second time and passes values both ways through that file.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Foundation/Tests/ScopedConfigFolder.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Runtime/Player/PlayerPrefs.h"

namespace
{
using Foundation::UserDefaults;
using Foundation::UserDefaultsValue;

TEST(PlayerPreferences, AtSignsAndUnderscoresNameOneEntry)
{
    ScopedConfigFolder folder;
    // Both at signs turn into underscores, so the entry is Slot_1_Health, and a half-converted
    // spelling such as Slot@1_Health finds it too.
    EXPECT_TRUE(PlayerPrefs::SetInt("Slot@1@Health", 42));
    EXPECT_EQ(PlayerPrefs::GetInt("Slot_1_Health", 0), 42);
    EXPECT_TRUE(PlayerPrefs::HasKey("Slot@1_Health"));

    PlayerPrefs::SetString("Name_", "first");
    PlayerPrefs::SetString("Name@", "second");
    EXPECT_EQ(PlayerPrefs::GetString("Name_", ""), "second");
    // Asks the store itself: the key is converted before it gets there, so the raw spelling was
    // never written.
    EXPECT_FALSE(UserDefaults::Standard().Has("Name@"));
}

TEST(PlayerPreferences, EachGetterAnswersOnlyForItsOwnKindOfValue)
{
    ScopedConfigFolder folder;
    PlayerPrefs::SetString("Text", "5");
    PlayerPrefs::SetInt("Number", 3);
    // The text "5" is not parsed as a number; a value of the other kind counts as missing and
    // gives the caller's default, 7.
    EXPECT_EQ(PlayerPrefs::GetInt("Text", 7), 7);
    EXPECT_EQ(PlayerPrefs::GetString("Text", "default"), "5");
    EXPECT_EQ(PlayerPrefs::GetString("Number", "default"), "default");
    EXPECT_EQ(PlayerPrefs::GetString("Number"), "");
    EXPECT_EQ(PlayerPrefs::GetInt("Number", 7), 3);
    EXPECT_EQ(PlayerPrefs::GetInt("Missing", -5), -5);
    EXPECT_EQ(PlayerPrefs::GetInt("Missing"), 0);

    // One key holds one value: setting the other kind replaces it.
    PlayerPrefs::SetInt("Text", 9);
    EXPECT_EQ(PlayerPrefs::GetString("Text", "gone"), "gone");
    EXPECT_EQ(PlayerPrefs::GetInt("Text", 0), 9);
}

TEST(PlayerPreferences, OnlyIntegerTypeCodesCountAsIntegers)
{
    ScopedConfigFolder folder;
    // Numbers as another writer of the platform store may leave them.
    for (char code : std::string("cCiIsSlLqQ"))
    {
        // The number is 12 each time and only its type code changes, so the code alone decides
        // whether GetInt accepts it.
        UserDefaults::Standard().Set("Value", UserDefaultsValue::Integer(12, code));
        EXPECT_EQ(PlayerPrefs::GetInt("Value", -1), 12) << code;
    }
    for (char code : std::string("fdBx"))
    {
        UserDefaults::Standard().Set("Value", UserDefaultsValue::Integer(12, code));
        EXPECT_EQ(PlayerPrefs::GetInt("Value", -1), -1) << code;
    }
    // A real is refused even when it holds a whole number, and it does not count as text either.
    UserDefaults::Standard().Set("Value", UserDefaultsValue::Real(12.0));
    EXPECT_EQ(PlayerPrefs::GetInt("Value", -1), -1);
    EXPECT_EQ(PlayerPrefs::GetString("Value", "none"), "none");

    // Wider than 32 bits: truncated.
    UserDefaults::Standard().Set("Value", UserDefaultsValue::Integer(3000000000LL));
    // 3000000000 is above the int32 maximum of 2147483647, so it wraps: 3000000000 - 4294967296 =
    // -1294967296.
    EXPECT_EQ(PlayerPrefs::GetInt("Value", 0), (int32_t)-1294967296);
    UserDefaults::Standard().Set("Value", UserDefaultsValue::Integer(0x100000005LL));
    // Only the low 32 bits of 0x100000005 are kept, which leaves 5.
    EXPECT_EQ(PlayerPrefs::GetInt("Value", 0), 5);
}

TEST(PlayerPreferences, DeletedKeysAreGone)
{
    ScopedConfigFolder folder;
    PlayerPrefs::SetInt("Coins", 10);
    PlayerPrefs::DeleteKey("Coins");
    EXPECT_FALSE(PlayerPrefs::HasKey("Coins"));
    EXPECT_EQ(PlayerPrefs::GetInt("Coins", 4), 4);
    // Deleting a key twice, or one that was never set, must be harmless.
    PlayerPrefs::DeleteKey("Coins");
    PlayerPrefs::DeleteKey("NeverThere");
    EXPECT_FALSE(PlayerPrefs::HasKey("NeverThere"));
}

TEST(PlayerPreferences, ValuesPersistInOneFileUnderTheConfigurationFolder)
{
    ScopedConfigFolder folder;
    // Keys that would be dangerous as file names stay inside the file.
    const std::vector<std::string> keys = {"../../escape", "a/b", "", std::string("nul\0key", 7),
                                           std::string(5000, 'k')};
    // Values run from 1 to 5, so none equals the default 0 that a lost key would give below.
    for (size_t i = 0; i < keys.size(); ++i)
        PlayerPrefs::SetInt(keys[i], (int32_t)i + 1);
    // The explicit length of 13 keeps the part after the NUL; built from the literal alone, the
    // string would end there.
    PlayerPrefs::SetString("Save", std::string("line\nwith\0nul", 13));
    PlayerPrefs::Sync();
    // Whole listings are compared, so an extra file or folder made from a key such as "a/b" would
    // fail here.
    EXPECT_EQ(ScopedConfigFolder::List(folder.Folder()), std::vector<std::string>{"vantu"});
    EXPECT_EQ(ScopedConfigFolder::List(folder.StoreFolder()), std::vector<std::string>{"UserDefaults.dat"});

    // Drops the store held in memory, so the reads below have to come from the synced file.
    UserDefaults::ResetStandard();
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(PlayerPrefs::GetInt(keys[i], 0), (int32_t)i + 1) << i;
    EXPECT_EQ(PlayerPrefs::GetString("Save", ""), std::string("line\nwith\0nul", 13));
}

TEST(PlayerPreferences, TheStoreFollowsTheUsersConfigurationFolder)
{
    ScopedConfigFolder folder;
    const char* home = getenv("HOME");
    // A copy is needed because the setenv calls below may invalidate the pointer getenv returned.
    std::string savedHome = home != nullptr ? home : "";

    setenv("HOME", "/home/player", 1);
    EXPECT_EQ(UserDefaults::StandardPath(), folder.Folder() + "/vantu/UserDefaults.dat");
    // A relative configuration folder is not a configuration folder.
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    EXPECT_EQ(UserDefaults::StandardPath(), "/home/player/.config/vantu/UserDefaults.dat");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(UserDefaults::StandardPath(), "/home/player/.config/vantu/UserDefaults.dat");
    unsetenv("HOME");
    EXPECT_EQ(UserDefaults::StandardPath(), "");

    if (home != nullptr)
        setenv("HOME", savedHome.c_str(), 1);
    // The variable was changed and unset above; it has to name the scoped folder again before the
    // scope ends.
    setenv("XDG_CONFIG_HOME", folder.Folder().c_str(), 1);
}
// The second process of the test below: this test program started again
// with only this test selected. Run on its own it does nothing.
const char* const kChildVariable = "VANTU_PREFERENCES_CHILD";

// Opens no ScopedConfigFolder of its own: it must use the one its parent made, which it finds
// through the inherited environment.
TEST(PlayerPreferencesAcrossProcesses, SecondProcess)
{
    if (getenv(kChildVariable) == nullptr)
        GTEST_SKIP() << "started by ValuesReachTheNextProcess";
    EXPECT_EQ(PlayerPrefs::GetInt("Level", 0), 12);
    EXPECT_EQ(PlayerPrefs::GetString("Player_Name", ""), "first process");
    EXPECT_FALSE(PlayerPrefs::HasKey("Deleted"));
    PlayerPrefs::SetInt("Level", 13);
    PlayerPrefs::SetString("Reply", "second process");
    // Deletes with the at sign what was read above with the underscore, so the conversion is
    // checked on deletion as well.
    PlayerPrefs::DeleteKey("Player@Name");
    PlayerPrefs::Sync();
}

TEST(PlayerPreferencesAcrossProcesses, ValuesReachTheNextProcess)
{
    ScopedConfigFolder folder;
    PlayerPrefs::SetInt("Level", 12);
    PlayerPrefs::SetString("Player@Name", "first process");
    PlayerPrefs::SetInt("Deleted", 1);
    PlayerPrefs::DeleteKey("Deleted");
    // The child shares no memory with this process, so the values must be in the file before it
    // starts.
    PlayerPrefs::Sync();

    char executable[4096];
    // readlink adds no terminating zero, so one byte is held back for the one written below.
    ssize_t length = readlink("/proc/self/exe", executable, sizeof(executable) - 1);
    ASSERT_GT(length, 0);
    executable[length] = 0;
    std::string filter = "--gtest_filter=PlayerPreferencesAcrossProcesses.SecondProcess";
    char* arguments[] = {executable, &filter[0], nullptr};
    // Set only around the spawn, which passes environ on, and removed before the first assertion
    // that could leave the test early.
    setenv(kChildVariable, "1", 1);
    pid_t child = 0;
    int spawned = posix_spawn(&child, executable, nullptr, nullptr, arguments, environ);
    unsetenv(kChildVariable);
    ASSERT_EQ(spawned, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // A skipped test also ends with 0, so the values read below are what show that the child did
    // its part.
    ASSERT_EQ(WEXITSTATUS(status), 0);

    // This process wrote nothing since its last write: what the store reads
    // again is the other process's.
    UserDefaults::ResetStandard();
    EXPECT_EQ(PlayerPrefs::GetInt("Level", 0), 13);
    EXPECT_EQ(PlayerPrefs::GetString("Reply", ""), "second process");
    EXPECT_FALSE(PlayerPrefs::HasKey("Player_Name"));
}
}  // namespace
