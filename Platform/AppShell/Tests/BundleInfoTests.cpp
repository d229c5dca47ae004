#include <gtest/gtest.h>
#include <plist/plist.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/AppShell/BundleInfo.h"

namespace
{
std::string InfoList(const std::string& entries)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict>" +
           entries + "</dict></plist>\n";
}

BundleInfo Parse(const std::string& entries)
{
    std::string bytes = InfoList(entries);
    return BundleInfo::FromBytes(bytes.data(), bytes.size());
}

TEST(AppShellBundleInfo, ValuesConvertAsThePlatformDoes)
{
    BundleInfo info = Parse(
        "<key>Style</key><string>  -12abc</string>"
        "<key>Huge</key><string>99999999999999</string>"
        "<key>Empty</key><string></string>"
        "<key>Yes</key><string>YES</string>"
        "<key>Zeros</key><string> +007</string>"
        "<key>No</key><string>no</string>"
        "<key>Int</key><integer>-1</integer>"
        "<key>Real</key><real>2.75</real>"
        "<key>True</key><true/>"
        "<key>False</key><false/>"
        "<key>Dict</key><dict/>"
        "<key>List</key><array><string>a</string><integer>3</integer><string>b</string></array>");

    struct Case
    {
        const char* key;
        int intValue;
        bool boolValue;
    };
    const Case cases[] = {
        {"Style", -12, true}, {"Huge", INT_MAX, true}, {"Empty", 0, false}, {"Yes", 0, true},
        {"Zeros", 7, true},   {"No", 0, false},        {"Int", -1, true},   {"Real", 2, true},
        {"True", 1, true},    {"False", 0, false},     {"Dict", -5, true},  {"Missing", -5, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(info.IntValue(c.key, -5), c.intValue) << c.key;
        EXPECT_EQ(info.BoolValue(c.key, true), c.boolValue) << c.key;
    }

    EXPECT_STREQ(info.String("Style"), "  -12abc");
    EXPECT_EQ(info.String("Int"), nullptr);
    EXPECT_EQ(info.String("Missing"), nullptr);
    EXPECT_TRUE(info.Has("Dict"));
    EXPECT_FALSE(info.Has("Missing"));
    EXPECT_EQ(info.StringArray("List"), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(info.StringArray("Style").empty());
}

TEST(AppShellBundleInfo, BinaryFormReadsLikeXml)
{
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "UILaunchStoryboardName", plist_new_string("LaunchScreen"));
    plist_dict_set_item(root, "Vantu_LoadingActivityIndicatorStyle", plist_new_uint(2));
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    plist_free(root);

    BundleInfo info = BundleInfo::FromBytes(bytes, length);
    free(bytes);
    EXPECT_STREQ(info.String("UILaunchStoryboardName"), "LaunchScreen");
    EXPECT_EQ(info.IntValue("Vantu_LoadingActivityIndicatorStyle", -1), 2);
}

TEST(AppShellBundleInfo, DamagedOrForeignListsAreEmpty)
{
    std::string cut = InfoList("<key>A</key><string>x</string>");
    cut.resize(cut.size() / 2);
    const std::string inputs[] = {
        cut,
        "not a list at all",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>A</string></array></plist>",
        std::string("bplist00\xff\xff\xff", 11),
    };
    for (const std::string& bytes : inputs)
    {
        BundleInfo info = BundleInfo::FromBytes(bytes.data(), bytes.size());
        EXPECT_FALSE(info.Has("A"));
        EXPECT_EQ(info.IntValue("A", -1), -1);
    }
    EXPECT_FALSE(BundleInfo::FromBytes(nullptr, 0).Has("A"));
}

TEST(AppShellBundleInfo, FileIsReadAndAMissingFileIsEmpty)
{
    char folder[] = "/tmp/bundle-info-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string path = std::string(folder) + "/Info.plist";
    EXPECT_FALSE(BundleInfo::FromFile(path).Has("A"));

    std::string bytes = InfoList("<key>A</key><string>x</string>");
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    EXPECT_STREQ(BundleInfo::FromFile(path).String("A"), "x");
    remove(path.c_str());
    rmdir(folder);
}
}  // namespace
