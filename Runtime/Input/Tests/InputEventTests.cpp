/*
 * Checks that an input event owns the text of its command name and that the event queue stores,
 * filters and orders events. Copies and assignments are compared by text and by pointer, since
 * equal text behind a shared pointer would pass until one owner is destroyed. The queue tests push
 * events, in one case the same object changed between pushes, and then pop or erase to see what
 * was kept.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <utility>

#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputEventQueue.h"

TEST(InputEvent, DefaultEventIsIgnoreWithNothingSet)
{
    InputEvent event;
    EXPECT_EQ(event.m_Type, 11);
    EXPECT_EQ(event.m_MousePosition.x, 0.0f);
    EXPECT_EQ(event.m_MousePosition.y, 0.0f);
    EXPECT_EQ(event.m_Delta.x, 0.0f);
    EXPECT_EQ(event.m_Button, 0);
    EXPECT_EQ(event.m_Modifiers, 0);
    EXPECT_EQ(event.m_Pressure, 0.0f);
    EXPECT_EQ(event.m_ClickCount, 0);
    EXPECT_EQ(event.m_Character, 0);
    EXPECT_EQ(event.m_KeyCode, 0);
    EXPECT_EQ(event.m_CommandName, nullptr);
    const std::pair<int64_t, int64_t> values[] = {{kEventIgnore, 11},          {kEventUsed, 12},
                                                  {kEventValidateCommand, 13}, {kEventExecuteCommand, 14},
                                                  {kEventDragExited, 15},      {kEventContextClick, 16}};
    for (const auto& value : values)
        EXPECT_EQ(value.first, value.second);
}

TEST(InputEvent, CopiesOwnTheirCommandName)
{
    // The optional lets the test destroy the source at a chosen moment; the copy's name is then
    // read after its origin is gone.
    std::optional<InputEvent> source(std::in_place);
    source->m_Type = kEventExecuteCommand;
    source->m_Button = 2;
    source->m_Modifiers = kModifierShift | kModifierCommand;
    source->m_Character = 0x20AC;
    source->SetCommandName("Copy");
    InputEvent copy(*source);
    EXPECT_NE(copy.m_CommandName, source->m_CommandName);
    source.reset();
    ASSERT_NE(copy.m_CommandName, nullptr);
    EXPECT_STREQ(copy.m_CommandName, "Copy");
    EXPECT_EQ(copy.m_Type, kEventExecuteCommand);
    EXPECT_EQ(copy.m_Button, 2);
    EXPECT_EQ(copy.m_Modifiers, 9);
    EXPECT_EQ(copy.m_Character, 0x20AC);

    struct Case
    {
        const char* target;
        const char* source;
    };
    // Null and "" stay different states through assignment.
    const Case cases[] = {{"Paste", nullptr}, {"Paste", ""}, {nullptr, "Cut"}, {"Same", "Same"}};
    // The rows replace text with null, replace text with an empty text, fill a null name, and
    // assign equal text, which still has to end up in separate storage.
    for (const Case& c : cases)
    {
        InputEvent target, from;
        target.SetCommandName(c.target);
        from.SetCommandName(c.source);
        from.m_ClickCount = 3;
        target = from;
        EXPECT_EQ(target.m_ClickCount, 3);
        if (c.source == nullptr)
            EXPECT_EQ(target.m_CommandName, nullptr);
        else
        {
            ASSERT_NE(target.m_CommandName, nullptr);
            EXPECT_NE(target.m_CommandName, from.m_CommandName);
            EXPECT_STREQ(target.m_CommandName, c.source);
        }
    }

    InputEvent self;
    self.SetCommandName("Keep");
    InputEvent& alias = self;
    // Assigning an event to itself must not release the old name before reading it, or the text
    // would be lost.
    self = alias;
    EXPECT_STREQ(self.m_CommandName, "Keep");
}

TEST(InputEventQueue, DropsIgnoreAndContextClickAndHandsEventsOutInOrder)
{
    InputEventQueue queue;
    InputEvent event;
    queue.Push(event);
    event.m_Type = kEventContextClick;
    queue.Push(event);
    event.m_Type = kEventMouseDown;
    event.SetCommandName("first");
    queue.Push(event);
    event.m_Type = kEventMouseUp;
    // Clearing the name here must not reach the event already queued: it still comes out as
    // "first" below.
    event.SetCommandName(nullptr);
    queue.Push(event);
    ASSERT_EQ(queue.Count(), 2u);

    InputEvent out;
    ASSERT_TRUE(queue.PopFront(out));
    EXPECT_EQ(out.m_Type, kEventMouseDown);
    EXPECT_STREQ(out.m_CommandName, "first");
    // The same object receives the second event, so its old name has to be replaced by null and
    // not left over.
    ASSERT_TRUE(queue.PopFront(out));
    EXPECT_EQ(out.m_Type, kEventMouseUp);
    EXPECT_EQ(out.m_CommandName, nullptr);
    EXPECT_FALSE(queue.PopFront(out));
}

TEST(InputEventQueue, EraseAtKeepsTheOthersInOrderAndIgnoresIndicesOutside)
{
    InputEventQueue queue;
    for (int button = 0; button < 4; ++button)
    {
        InputEvent event;
        event.m_Type = kEventMouseDown;
        event.m_Button = button;
        queue.Push(event);
    }
    queue.EraseAt(4);
    queue.EraseAt(-1);
    ASSERT_EQ(queue.Count(), 4u);
    // Later indices shift down after an erase: buttons 0 1 2 3 become 0 2 3, then 2 3.
    queue.EraseAt(1);
    queue.EraseAt(0);
    ASSERT_EQ(queue.Count(), 2u);
    EXPECT_EQ(queue.At(0).m_Button, 2);
    EXPECT_EQ(queue.At(1).m_Button, 3);
    queue.EraseAt(1);
    ASSERT_EQ(queue.Count(), 1u);
    EXPECT_EQ(queue.At(0).m_Button, 2);
}
