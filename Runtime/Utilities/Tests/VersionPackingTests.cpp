#include <gtest/gtest.h>

#include "Runtime/Utilities/VersionPacking.h"

namespace
{
TEST(UtilitiesVersionPacking, TextsPackDigitByDigit)
{
    struct Case
    {
        const char* text;
        uint32_t packed;
    };
    const Case cases[] = {
        {"7.1.3f1", 0x07138001},
        {"2.6.1f3", 0x02618003},
        {"5.0.4p2", 0x0504A002},
        {"4.6.9b20", 0x04696020},
        {"3.5.7a123", 0x03574123},
        {"4.0.0d1", 0x04002001},
        {"5.3.1r7", 0x05318007},
        {"5.3.1x7", 0x05310007},
        {"5.3.1F1", 0x05318001},
        // Two major digits, unless the second is '9'.
        {"10.2.1f1", 0x10218001},
        {"18.1.0f1", 0x18108001},
        // Missing parts count as 0; a text ending before the letter as r.
        {"5", 0x05008000},
        {"5.1", 0x05108000},
        {"5.1.2", 0x05128000},
        {"5.1.2f", 0x05128000},
        {"5.1.2f1234", 0x05128123},
        {"", 0x00008000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PackVersion(c.text), c.packed) << c.text;
}

TEST(UtilitiesVersionPacking, PackedVersionsCompareLikeTheVersions)
{
    // Each text is older than the next.
    const char* ascending[] = {"2.6.1f3", "2.6.2a1", "2.6.2b9", "2.6.2b10", "2.6.2f1", "2.6.2p1",
                               "2.7.0d1", "2.7.0a9", "3.0.0f1", "4.6.9p9",  "5.0.0a1", "10.0.0f1"};
    for (size_t i = 1; i < sizeof(ascending) / sizeof(ascending[0]); ++i)
        EXPECT_LT(PackVersion(ascending[i - 1]), PackVersion(ascending[i]))
            << ascending[i - 1] << " < " << ascending[i];

    // The release kind outweighs any build number: f > b > a.
    EXPECT_GT(PackVersion("4.6.1f1"), PackVersion("4.6.1b999"));
    EXPECT_GT(PackVersion("4.6.1b1"), PackVersion("4.6.1a999"));
}

TEST(UtilitiesVersionPacking, TextThatIsNotAVersionStillPacks)
{
    for (const char* text : {"x", "..", "9", "99", "1.", "1..", "1.2.", "banana", "\xff\xfe", "1.2.3.4.5.6"})
        PackVersion(text);
}
}  // namespace
