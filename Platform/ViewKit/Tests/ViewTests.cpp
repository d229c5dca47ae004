/*
 * Covers the view tree, image and bundle lookups, button actions and the key window. Views are
 * linked by plain pointers, so several tests destroy one side while the other lives on and then
 * check that no link to it remains. The image test writes its own files to a temporary folder and
 * removes them at the end. Button tests record what each action sends, which shows both the choice
 * by event mask and the order of sending.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Platform/ViewKit/View.h"

namespace
{
TEST(ViewKitView, SubviewsMoveAndLeaveWithTheirOwners)
{
    ViewKit::View root(ViewKit::Rect{0, 0, 100, 50});
    EXPECT_EQ(root.Bounds().width, 100.0);
    ViewKit::View other;
    auto a = std::make_unique<ViewKit::View>();
    ViewKit::View b;
    root.AddSubview(a.get());
    root.AddSubview(&b);
    // A view cannot hold itself, and null is ignored, so the count below stays at two.
    root.AddSubview(&root);
    root.AddSubview(nullptr);
    ASSERT_EQ(root.Subviews().size(), 2u);
    // The last subview is the frontmost, so a, which was added first, moves to the back of the
    // list.
    root.BringSubviewToFront(a.get());
    EXPECT_EQ(root.Subviews().back(), a.get());

    // Adding to another superview takes the view out of the first.
    other.AddSubview(&b);
    EXPECT_EQ(b.Superview(), &other);
    EXPECT_EQ(root.Subviews().size(), 1u);

    // A destroyed view leaves its superview; its subviews lose their superview.
    a->AddSubview(&other);
    // By now b belongs to other, so a was the root's last subview.
    a.reset();
    EXPECT_TRUE(root.Subviews().empty());
    EXPECT_EQ(other.Superview(), nullptr);

    ViewKit::View centred(ViewKit::Rect{0, 0, 20, 10});
    // The origin is the centre less half the size: 50 - 20 / 2 = 40 and 25 - 10 / 2 = 20.
    centred.SetCenter(50, 25);
    EXPECT_EQ(centred.Frame().x, 40.0);
    EXPECT_EQ(centred.Frame().y, 20.0);
}

TEST(ViewKitView, ImagesLoadOnlyFromPngFiles)
{
    // mkdtemp writes the folder's name over the X's, so this has to be a writable array.
    char folder[] = "/tmp/viewkit-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string png = std::string(folder) + "/a.png";
    const std::string text = std::string(folder) + "/b.png";
    // Just the 24 bytes the loader reads, with no pixels. The width bytes 0, 0, 1, 0x40 make 256 +
    // 64 = 320, and 0xf0 makes 240.
    const unsigned char header[24] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13,
                                      'I',  'H', 'D', 'R', 0,    0,    1,    0x40, 0, 0, 0, 0xf0};
    FILE* file = fopen(png.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(header, 1, sizeof(header), file);
    fclose(file);
    file = fopen(text.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // More than 24 bytes, so it is refused for its content and not for being short.
    fputs("not a picture, but long enough to be read", file);
    fclose(file);

    std::shared_ptr<ViewKit::Image> image = ViewKit::ImageWithContentsOfFile(png);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 320);
    EXPECT_EQ(image->height, 240);
    EXPECT_EQ(ViewKit::ImageWithContentsOfFile(text), nullptr);
    EXPECT_EQ(ViewKit::ImageWithContentsOfFile(std::string(folder) + "/missing.png"), nullptr);
    EXPECT_EQ(ViewKit::BundlePathForResource(nullptr, "png"), "");
    EXPECT_EQ(ViewKit::LoadNibNamed("NoSuchInterface"), nullptr);

    // rmdir removes only an empty folder, so both files go first.
    remove(png.c_str());
    remove(text.c_str());
    rmdir(folder);
}
TEST(ViewKitView, ButtonsSendTheirEventsToTheirTargets)
{
    ViewKit::Button button(ViewKit::kButtonTypeRoundedRect);
    button.SetTitle("Close", ViewKit::kControlStateNormal);
    button.SetTitle("Closing", ViewKit::kControlStateHighlighted);
    EXPECT_EQ(button.TitleForState(ViewKit::kControlStateSelected), "Close") << "a state without one falls back";
    EXPECT_EQ(button.TitleForState(ViewKit::kControlStateHighlighted), "Closing");
    button.SetHighlighted(true);
    EXPECT_EQ(button.CurrentTitle(), "Closing");
    // An empty title takes the state's entry away, so the highlighted button falls back to the
    // normal one.
    button.SetTitle("", ViewKit::kControlStateHighlighted);
    EXPECT_EQ(button.CurrentTitle(), "Close");

    std::vector<std::string> sent;
    // Only their addresses count: they tell the two targets apart.
    int a = 0, b = 0;
    button.AddTarget(
        &a, [&] { sent.push_back("a up"); }, ViewKit::kControlEventTouchUpInside);
    button.AddTarget(
        &b, [&] { sent.push_back("b down"); }, ViewKit::kControlEventTouchDown);
    button.AddTarget(
        &b, [&] { sent.push_back("b any"); },
        ViewKit::kControlEventTouchUpInside | ViewKit::kControlEventTouchUpOutside);
    button.SendActionsForControlEvents(ViewKit::kControlEventTouchUpInside);
    EXPECT_EQ(sent, (std::vector<std::string>{"a up", "b any"}));
    sent.clear();
    // Narrows "b any" to touch-up-outside and leaves "b down" alone, as that entry never had this
    // event.
    button.RemoveTarget(&b, ViewKit::kControlEventTouchUpInside);
    button.SendActionsForControlEvents(ViewKit::kControlEventTouchUpInside | ViewKit::kControlEventTouchDown);
    EXPECT_EQ(sent, (std::vector<std::string>{"a up", "b down"}));
    EXPECT_EQ(button.ActionCount(ViewKit::kControlEventTouchUpOutside), 1u) << "b keeps its other event";
    sent.clear();
    button.SetEnabled(false);
    button.SendActionsForControlEvents(ViewKit::kControlEventTouchUpInside);
    EXPECT_TRUE(sent.empty()) << "a disabled button sends nothing";

    // An action may remove the button from its window while it is being sent.
    auto owned = std::make_unique<ViewKit::Button>(ViewKit::kButtonTypeCustom);
    // This action destroys the button that holds it. The second one must still run, which works
    // because sending goes through copies of the actions.
    owned->AddTarget(
        nullptr, [&] { owned.reset(); }, ViewKit::kControlEventTouchUpInside);
    owned->AddTarget(
        nullptr, [&] { sent.push_back("after"); }, ViewKit::kControlEventTouchUpInside);
    owned->SendActionsForControlEvents(ViewKit::kControlEventTouchUpInside);
    EXPECT_EQ(owned, nullptr);
    EXPECT_EQ(sent, (std::vector<std::string>{"after"}));
}

TEST(ViewKitView, TheKeyWindowIsTheLastMadeKey)
{
    ViewKit::Window first;
    {
        ViewKit::Window second;
        first.MakeKeyAndVisible();
        second.MakeKeyAndVisible();
        EXPECT_EQ(ViewKit::KeyWindow(), &second);
        first.MakeKeyAndVisible();
        EXPECT_EQ(ViewKit::KeyWindow(), &first) << "a visible window can become key again";
        // Makes second the key window just before it dies, so the check below shows that first
        // does not take over by itself.
        second.MakeKeyAndVisible();
    }
    EXPECT_EQ(ViewKit::KeyWindow(), nullptr) << "a destroyed window is no longer key";
}
}  // namespace
