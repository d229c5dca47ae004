/*
 * Tests that yes/no settings go through the preference store as the texts "yes" and "no". A read
 * takes a default, which answers for a missing key and for a value other than those two texts, so
 * the tests pick defaults that would expose a wrong answer.
 */
#include <gtest/gtest.h>

#include "Platform/Foundation/Tests/ScopedConfigFolder.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/PreferenceSettings.h"

namespace
{
TEST(PlayerPreferenceSettings, OnlyLowerCaseYesAndNoAreAnswers)
{
    ScopedConfigFolder folder;
    struct Case
    {
        const char* stored;
        bool withDefaultFalse;
        bool withDefaultTrue;
    };
    // Neither case nor spaces are forgiven: "YES" and "yes " give back whichever default was
    // passed, false and then true.
    const Case cases[] = {
        {"yes", true, true}, {"no", false, false}, {"YES", false, true},
        {"No", false, true}, {"", false, true},    {"yes ", false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        SetPreferenceString("Setting", c.stored);
        EXPECT_EQ(GetPreferenceBool("Setting", false), c.withDefaultFalse);
        EXPECT_EQ(GetPreferenceBool("Setting", true), c.withDefaultTrue);
    }

    // Absent, or an integer under the key: the default.
    EXPECT_TRUE(GetPreferenceBool("Absent", true));
    EXPECT_EQ(GetPreferenceString("Absent"), "");
    PlayerPrefs::SetInt("Number", 1);
    EXPECT_FALSE(GetPreferenceBool("Number", false));
    EXPECT_EQ(GetPreferenceString("Number"), "");
}

TEST(PlayerPreferenceSettings, YesNoSettingsAreStoredAsPreferenceTexts)
{
    ScopedConfigFolder folder;
    SetPreferenceBool("On", true);
    SetPreferenceBool("Off", false);
    EXPECT_EQ(PlayerPrefs::GetString("On", "unset"), "yes");
    EXPECT_EQ(PlayerPrefs::GetString("Off", "unset"), "no");

    // They persist like every preference.
    PlayerPrefs::Sync();
    Foundation::UserDefaults::ResetStandard();
    // Each default here is the opposite of the stored answer, so a value lost in the reset would
    // show.
    EXPECT_TRUE(GetPreferenceBool("On", false));
    EXPECT_FALSE(GetPreferenceBool("Off", true));
    EXPECT_EQ(GetPreferenceString("On"), "yes");
}
}  // namespace
