/*
 * Exercises hit testing, the first responder, text editing and toolbars on views built on the
 * stack, with no window. Geometry is checked with points given in the root's coordinates, which
 * each level shifts by its own frame. Responder changes reach a plain function, so they are
 * gathered in a file-wide list that the test clears before use. Text is edited through the same
 * calls the keyboard makes, and the result is read back with Text().
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/ViewKit/TextViews.h"

namespace
{
std::vector<std::pair<ViewKit::View*, ViewKit::View*>> s_ResponderChanges;
void RecordResponderChange(ViewKit::View* previous, ViewKit::View* current)
{
    s_ResponderChanges.emplace_back(previous, current);
}

// Counts the Returns a field passes on, which shows that the delegate hears them although the text
// stays as it was.
struct ReturnCounter : ViewKit::TextFieldDelegate
{
    bool TextFieldShouldReturn(ViewKit::TextField&) override
    {
        ++returns;
        return true;
    }
    int returns = 0;
};

TEST(ViewKitTextViews, HitTestsFindTheFrontmostVisibleViewAndFramesFollowTheirWindow)
{
    ViewKit::View root(ViewKit::Rect{0.0, 0.0, 300.0, 200.0});
    ViewKit::View panel(ViewKit::Rect{50.0, 100.0, 200.0, 80.0});
    ViewKit::View button(ViewKit::Rect{10.0, 10.0, 40.0, 20.0});
    ViewKit::View cover(ViewKit::Rect{0.0, 0.0, 300.0, 200.0});
    root.AddSubview(&panel);
    panel.AddSubview(&button);
    // In the panel the point is (15, 15), in the button (5, 5), which lies within its 40 by 20.
    EXPECT_EQ(root.HitTest(65.0, 115.0), &button);
    // One unit left of the panel, whose local x would be -1, so the root itself answers.
    EXPECT_EQ(root.HitTest(49.0, 115.0), &root);
    // Here the button's local point is (40, 40), past its right and bottom edges, so the panel
    // keeps the hit.
    EXPECT_EQ(root.HitTest(100.0, 150.0), &panel);
    EXPECT_EQ(root.HitTest(300.0, 10.0), nullptr) << "the right edge is outside";
    EXPECT_EQ(root.HitTest(-1.0, 10.0), nullptr);
    root.AddSubview(&cover);
    EXPECT_EQ(root.HitTest(65.0, 115.0), &cover) << "the last subview is in front";
    cover.SetHidden(true);
    EXPECT_EQ(root.HitTest(65.0, 115.0), &button) << "hidden views take no touches";
    panel.SetHidden(true);
    EXPECT_EQ(root.HitTest(65.0, 115.0), &root) << "nor do the subviews of hidden ones";

    // Both offsets are taken off: 70 - 50 - 10 = 10 and 120 - 100 - 10 = 10. The panel is still
    // hidden, which matters to touches but not to conversion.
    const ViewKit::Rect inButton = button.ConvertRectFromWindow(ViewKit::Rect{70.0, 120.0, 5.0, 6.0});
    EXPECT_EQ(inButton.x, 10.0);
    EXPECT_EQ(inButton.y, 10.0);
    EXPECT_EQ(inButton.width, 5.0);
    // A view is a touch view of its bounds' size.
    button.SetFrame(ViewKit::Rect{0.0, 0.0, 33.0, 44.0});
    EXPECT_EQ(button.boundsWidth, 33.0f);
    EXPECT_EQ(button.boundsHeight, 44.0f);
}

TEST(ViewKitTextViews, OnlyTextInputsBecomeTheFirstResponderAndTheObserverHearsEachChange)
{
    s_ResponderChanges.clear();
    ViewKit::SetFirstResponderObserver(RecordResponderChange);
    ViewKit::View plain;
    ViewKit::TextView view;
    EXPECT_FALSE(plain.BecomeFirstResponder());
    EXPECT_EQ(ViewKit::FirstResponder(), nullptr);
    EXPECT_FALSE(view.ResignFirstResponder()) << "only the first responder resigns";
    {
        ViewKit::TextField field;
        ASSERT_TRUE(field.BecomeFirstResponder());
        EXPECT_TRUE(field.IsFirstResponder());
        ASSERT_TRUE(view.BecomeFirstResponder());
        EXPECT_FALSE(field.IsFirstResponder());
        ASSERT_TRUE(field.BecomeFirstResponder());
        // The changes so far are none to field, field to view and view to field; the refused calls
        // above added nothing.
        ASSERT_EQ(s_ResponderChanges.size(), 3u);
        EXPECT_EQ(s_ResponderChanges[1].first, &field);
        EXPECT_EQ(s_ResponderChanges[1].second, &view);
    }
    // A destroyed responder gives the place up.
    EXPECT_EQ(ViewKit::FirstResponder(), nullptr);
    // The fourth entry comes from the field's destructor at the end of the block. Its first
    // pointer now names a dead view, so only the second is compared.
    ASSERT_EQ(s_ResponderChanges.size(), 4u);
    EXPECT_EQ(s_ResponderChanges[3].second, nullptr);
    // The observer is held in a static that outlives this test, so it is taken off before other
    // tests move the responder.
    ViewKit::SetFirstResponderObserver(nullptr);
}

TEST(ViewKitTextViews, DeleteBackwardDropsOneWholeCharacterOrTheWholeSelection)
{
    ViewKit::TextField field;
    // Seven bytes: two single-byte characters, then a sequence of two and one of three. The
    // deletions leave four bytes, then two.
    field.SetText("25\xC3\xA9\xE2\x82\xAC");
    field.DeleteBackward();
    EXPECT_EQ(field.Text(), "25\xC3\xA9") << "a three-byte character goes whole";
    field.DeleteBackward();
    EXPECT_EQ(field.Text(), "25");
    field.DeleteBackward();
    field.DeleteBackward();
    // The third deletion after "25" meets an empty text.
    field.DeleteBackward();
    EXPECT_EQ(field.Text(), "") << "an empty text stays empty";
    field.SetText("25000");
    field.SelectAll();
    field.DeleteBackward();
    // The deletion also ended the selection, so this insertion simply appends to the empty text.
    field.InsertText("7");
    EXPECT_EQ(field.Text(), "7");
}

TEST(ViewKitTextViews, TextInputsTypeReturnAndReplaceTheWholeSelection)
{
    ViewKit::TextField field;
    ReturnCounter counter;
    field.SetDelegate(&counter);
    field.SetText("ab");
    field.InsertText("c");
    field.PressReturn();
    EXPECT_EQ(field.Text(), "abc") << "Return never types into one line";
    EXPECT_EQ(counter.returns, 1);
    field.SelectAll();
    field.InsertText("new");
    EXPECT_EQ(field.Text(), "new");
    // The insertion before used the selection up, so this one goes to the end.
    field.InsertText("er");
    EXPECT_EQ(field.Text(), "newer");

    ViewKit::TextView view;
    view.SetText("one");
    view.PressReturn();
    view.InsertText("two");
    EXPECT_EQ(view.Text(), "one\ntwo");
}

TEST(ViewKitTextViews, ToolbarsTapTheirFirstItemOfAKindAndHoldTheirCustomViews)
{
    std::vector<std::string> taps;
    ViewKit::TextField field;
    ViewKit::BarButtonItem fieldItem(&field);
    ViewKit::BarButtonItem done(ViewKit::BarButtonItem::kSystemItemDone, [&]() { taps.push_back("done"); });
    ViewKit::BarButtonItem cancel(ViewKit::BarButtonItem::kSystemItemCancel, [&]() { taps.push_back("cancel"); });
    // The bar keeps plain pointers to its items. Declared after them, it is destroyed first.
    ViewKit::Toolbar bar;
    bar.SetItems({&fieldItem, &done, &cancel});
    EXPECT_EQ(field.Superview(), &bar);
    // Cancel is tapped first although it stands last, so the log shows that the kind picks the
    // item, not its place.
    EXPECT_TRUE(bar.TapSystemItem(ViewKit::BarButtonItem::kSystemItemCancel));
    EXPECT_TRUE(bar.TapSystemItem(ViewKit::BarButtonItem::kSystemItemDone));
    EXPECT_EQ(taps, (std::vector<std::string>{"cancel", "done"}));
    bar.SetItems({&done});
    EXPECT_EQ(field.Superview(), nullptr) << "an item that leaves takes its view along";
    EXPECT_FALSE(bar.TapSystemItem(ViewKit::BarButtonItem::kSystemItemCancel));
}
}  // namespace
