/*
 * Checks that scratch strings take their heap memory from the calling thread's temporary stack and
 * return it, and that the two helpers build the expected text. The first test reads the stack's
 * own counters before, during and after a scope; the others look at the resulting characters and
 * lengths.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Memory/TLSAllocator.h"
#include "Runtime/Strings/TempAllocString.h"

namespace
{
StackAllocator* ThreadStack()
{
    BaseAllocator* temporary = GetLabelledMemoryManager().GetThreadTemporaryAllocator();
    // The cast is unchecked: it relies on the memory manager's temporary allocator being a
    // TLSAllocator, which then gives the stack of the calling thread.
    return static_cast<TLSAllocator*>(temporary)->GetCurrentAllocator();
}
}  // namespace

TEST(StringsTempAllocString, LongTextsLiveOnTheThreadsStack)
{
    StackAllocator* stack = ThreadStack();
    ASSERT_NE(nullptr, stack);
    size_t before = stack->GetAllocatedMemorySize();
    int allocationsBefore = stack->GetNumberOfAllocations();
    {
        // Eleven characters fit into the string object itself, so the stack's allocation count
        // does not move.
        TempAllocString shortText("inline text");
        EXPECT_EQ(allocationsBefore, stack->GetNumberOfAllocations());

        TempAllocString text(200, 'x');
        EXPECT_TRUE(stack->Contains(text.data()));
        EXPECT_EQ(allocationsBefore + 1, stack->GetNumberOfAllocations());
        EXPECT_GT(stack->GetAllocatedMemorySize(), before);

        // The 300-character temporary is still alive when text needs a larger block, so text's old
        // block, the lowest of the three, is freed before those above it. The stack has to cope
        // with this order.
        text += TempAllocString(300, 'y');
        EXPECT_TRUE(stack->Contains(text.data()));
        EXPECT_EQ(500u, text.size());
    }
    EXPECT_EQ(before, stack->GetAllocatedMemorySize()) << "freed on the stack it came from";
    EXPECT_EQ(allocationsBefore, stack->GetNumberOfAllocations());
}

TEST(StringsTempAllocString, FormatTempWritesExactlyWhatPrintfWould)
{
    const struct
    {
        TempAllocString result;
        const char* expected;
    } cases[] = {
        {FormatTemp("%d/%s", 42, "x"), "42/x"},
        {FormatTemp("%5.2f|%-4i|%x", 3.14159, 7, 255), " 3.14|7   |ff"},
        {FormatTemp("%s", ""), ""},
        {FormatTemp("%c%c", 'a', 'b'), "ab"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, std::string(c.result.c_str())) << c.expected;
}

TEST(StringsTempAllocString, FormatTempKeepsTheFirst10239Characters)
{
    std::string head(10000, 'a');
    std::string tail(10000, 'b');
    // 10,000 'a' and the first 239 'b' make 10,239, so index 10,000 is the first 'b' and 10,238
    // the last character kept.
    TempAllocString result = FormatTemp("%s%s", head.c_str(), tail.c_str());
    ASSERT_EQ(10239u, result.size());
    EXPECT_EQ('a', result[9999]);
    EXPECT_EQ('b', result[10000]);
    EXPECT_EQ('b', result[10238]);

    // The longest text that fits uncut, then one character less: the limit must not cost a
    // character early.
    EXPECT_EQ(10239u, FormatTemp("%s", std::string(10239, 'c').c_str()).size());
    EXPECT_EQ(10238u, FormatTemp("%s", std::string(10238, 'c').c_str()).size());
}

TEST(StringsTempAllocString, JoinTempSeparatesOnlyTwoNonEmptyTexts)
{
    const struct
    {
        const char* a;
        const char* separator;
        const char* b;
        const char* expected;
    } cases[] = {
        {"Assets", "/", "a.png", "Assets/a.png"},
        {"", "/", "a.png", "a.png"},
        {"Assets", "/", "", "Assets"},
        {"", "/", "", ""},
        {"a", "", "b", "ab"},
        {"a", ", ", "b", "a, b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, std::string(JoinTemp(c.a, c.separator, c.b).c_str())) << c.expected;
}
