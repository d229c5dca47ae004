/*
 * Checks how ConstString holds its text: as a pointer into the common string buffer when the table
 * knows the name, otherwise as a counted heap block that its holders share. The fixture's
 * recording allocator shows how many blocks were requested and freed, and the header words in
 * front of the text show the label and the number of holders. The tests follow a block from its
 * first holder to its last, through self-assignment, very many holders and several threads.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Strings/CommonString.h"
#include "Runtime/Strings/ConstString.h"
#include "Runtime/Testing/TestAllocators.h"

namespace
{
class StringsConstString : public testing::Test
{
protected:
    RecordingAllocator m_Allocator;
    MemLabelIdentifier Label() const { return m_Allocator.Label(); }

    // The heap block's header: the label word, then the count word.
    static int32_t HeaderLabel(const ConstString& s) { return reinterpret_cast<const int32_t*>(s.c_str())[-2]; }
    // Valid only for heap texts. A common name has no header, and the four bytes before it belong
    // to its neighbours in the buffer.
    static int32_t HeaderCount(const ConstString& s) { return reinterpret_cast<const int32_t*>(s.c_str())[-1]; }
};
}  // namespace

TEST_F(StringsConstString, CommonNamesAreSharedWithoutAllocating)
{
    ConstString empty;
    EXPECT_EQ(CommonString::kEmpty, empty.c_str());

    std::string name = "m_Name";
    {
        ConstString s(name.c_str(), Label());
        EXPECT_EQ(kCommonStringBuffer + 430, s.c_str());
        ConstString typeName;
        // The temporary std::string is gone after this statement, so the text must not point into
        // it; the result is the buffer's own "int".
        typeName.Assign(std::string("int").c_str(), Label());
        EXPECT_EQ(CommonString::kInt, typeName.c_str()) << "pointer identity is a valid type test";
        ConstString shared(typeName);
        EXPECT_EQ(CommonString::kInt, shared.c_str());
    }
    EXPECT_TRUE(m_Allocator.Requests().empty());
    EXPECT_EQ(0, m_Allocator.Frees());
}

TEST_F(StringsConstString, OtherTextsGetACountedBlockUnderTheirLabel)
{
    ConstString s("Vantu42", Label());
    // Fatal on failure, because the next lines read the first request.
    ASSERT_EQ(1u, m_Allocator.Requests().size());
    // Eight bytes of header, seven characters and the terminator.
    EXPECT_EQ(16u, m_Allocator.Requests()[0].size);
    EXPECT_EQ(16, m_Allocator.Requests()[0].align);
    EXPECT_STREQ("Vantu42", s.c_str());
    EXPECT_EQ(Label(), HeaderLabel(s));
    EXPECT_EQ(1, HeaderCount(s));

    // A text the table does not know, even the empty one, is copied.
    ConstString empty("", Label());
    EXPECT_STREQ("", empty.c_str());
    // Eight bytes of header and the terminator alone: 8 + 0 + 1 = 9.
    EXPECT_EQ(9u, m_Allocator.Requests().back().size);
}

// The count goes 1, 2 with b, 3 with c, and back to 1 when the inner scope ends; the block is
// freed when the last holder lets go.
TEST_F(StringsConstString, SharedTextIsFreedOnceByItsLastHolder)
{
    ConstString a("a heap text", Label());
    {
        ConstString b;
        b.AssignShared(a);
        EXPECT_EQ(a.c_str(), b.c_str());
        EXPECT_EQ(2, HeaderCount(a));
        ConstString c;
        c = b;
        EXPECT_EQ(3, HeaderCount(a));
    }
    EXPECT_EQ(0, m_Allocator.Frees());
    EXPECT_EQ(1, HeaderCount(a));
    a.Release();
    EXPECT_EQ(nullptr, a.c_str());
    EXPECT_EQ(1, m_Allocator.Frees());
    // Release left a null pointer, so neither a second Release nor Reset finds a block to drop,
    // and the free count stays at 1.
    a.Release();
    a.Reset();
    EXPECT_EQ(CommonString::kEmpty, a.c_str());
    EXPECT_EQ(1, m_Allocator.Frees());
    EXPECT_EQ(1u, m_Allocator.Requests().size());
}

TEST_F(StringsConstString, AssigningATextToItselfKeepsIt)
{
    ConstString s("only holder", Label());
    const ConstString& itself = s;
    // With a single holder, dropping the old text before taking the new one would bring the count
    // to 0 and free the characters about to be shared.
    s = itself;
    EXPECT_STREQ("only holder", s.c_str());
    EXPECT_EQ(1, HeaderCount(s));
    s.AssignShared(s);
    EXPECT_EQ(1, HeaderCount(s));

    // Made from its own characters: the copy is made before the old text goes.
    s.Assign(s.c_str(), Label());
    EXPECT_STREQ("only holder", s.c_str());
    EXPECT_EQ(1, m_Allocator.Frees());
    EXPECT_EQ(1u, m_Allocator.LiveBlocks());

    // Null stands for the empty text: the block is freed and the string points at kEmpty, unlike
    // "", which gets a block of its own.
    s.Assign(nullptr, Label());
    EXPECT_EQ(CommonString::kEmpty, s.c_str());
    EXPECT_EQ(0u, m_Allocator.LiveBlocks());
}

TEST_F(StringsConstString, MoreThan65535HoldersKeepTheLabelIntact)
{
    const size_t kHolders = 70000;
    ConstString original("widely shared", Label());
    {
        std::vector<ConstString> holders(kHolders, original);
        // 70,000 copies and the original. A count kept in 16 bits would wrap here or carry into
        // the bits beside it, which is why the label is read again.
        EXPECT_EQ((int32_t)kHolders + 1, HeaderCount(original));
        EXPECT_EQ(Label(), HeaderLabel(original));
        EXPECT_STREQ("widely shared", holders.back().c_str());
        // Dropping back through the 16-bit boundary frees nothing early.
        holders.resize(65535);
        EXPECT_EQ(65536, HeaderCount(original));
        holders.resize(1);
        EXPECT_EQ(2, HeaderCount(original));
    }
    EXPECT_EQ(0, m_Allocator.Frees());
    EXPECT_EQ(Label(), HeaderLabel(original));
    original.Release();
    EXPECT_EQ(1, m_Allocator.Frees());
    EXPECT_EQ(0u, m_Allocator.LiveBlocks());
}

// Each pass adds two holders and drops them, so at most nine exist at once: the original and two
// per thread. A lost update would leave a count other than 1, or free the block while the original
// still holds it.
TEST_F(StringsConstString, ThreadsShareAndReleaseTheSameText)
{
    ConstString original("shared across threads", Label());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&original]
            {
                for (int i = 0; i < 20000; ++i)
                {
                    ConstString copy(original);
                    ConstString other;
                    other = copy;
                }
            });
    }
    // The threads refer to original by reference, so they must finish before its count is read and
    // before it is reset.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(1, HeaderCount(original));
    EXPECT_EQ(0, m_Allocator.Frees());
    original.Reset();
    EXPECT_EQ(1, m_Allocator.Frees());
}
