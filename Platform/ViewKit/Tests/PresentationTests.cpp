/*
 * Drives logging controllers through presenting and dismissing, and compares the sequence of
 * appearance callbacks and completions with the expected one. Callbacks and the logged completions
 * go into one log owned by the fixture, so their relative order is checked too. Take() empties
 * that log, which lets a test look at one step at a time. The tests also follow the links between
 * presenter and presented, which must agree after a success, a refusal or the destruction of
 * either side.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/ViewKit/ViewController.h"

namespace
{
// Points at the running test's m_Log. Log() dereferences it without a check, so callbacks may fire
// only between SetUp and TearDown.
std::vector<std::string>* s_Log = nullptr;

class LoggingController : public ViewKit::ViewController
{
public:
    explicit LoggingController(std::string name) : m_Name(std::move(name)) {}
    void ViewWillAppear(bool) override { Log("willAppear"); }
    void ViewDidAppear(bool) override { Log("didAppear"); }
    void ViewWillDisappear(bool) override { Log("willDisappear"); }
    void ViewDidDisappear(bool) override { Log("didDisappear"); }

private:
    void Log(const char* what) { s_Log->push_back(m_Name + " " + what); }
    std::string m_Name;
};

class ViewKitPresentation : public testing::Test
{
protected:
    void SetUp() override { s_Log = &m_Log; }
    void TearDown() override { s_Log = nullptr; }
    std::vector<std::string> Take()
    {
        // Swapping leaves m_Log empty, so the next check sees only what was logged since.
        std::vector<std::string> log;
        log.swap(m_Log);
        return log;
    }
    std::vector<std::string> m_Log;
    LoggingController m_Root{"root"};
    LoggingController m_Movie{"movie"};
};

TEST_F(ViewKitPresentation, BothSidesHearTheirCallbacksInOrderAndTheCompletionLast)
{
    ASSERT_TRUE(m_Root.PresentViewController(&m_Movie, true, [this] { m_Log.push_back("presented"); }));
    EXPECT_EQ(Take(), (std::vector<std::string>{"root willDisappear", "movie willAppear", "root didDisappear",
                                                "movie didAppear", "presented"}));
    EXPECT_EQ(m_Root.PresentedViewController(), &m_Movie);
    EXPECT_EQ(m_Movie.PresentingViewController(), &m_Root);

    // The presented side may dismiss itself: its presenter does it.
    ASSERT_TRUE(m_Movie.DismissViewController(false, [this] { m_Log.push_back("dismissed"); }));
    EXPECT_EQ(Take(), (std::vector<std::string>{"movie willDisappear", "root willAppear", "movie didDisappear",
                                                "root didAppear", "dismissed"}));
    EXPECT_EQ(m_Root.PresentedViewController(), nullptr);
    EXPECT_EQ(m_Movie.PresentingViewController(), nullptr);
    // The pair is unlinked by now: root neither presents nor is presented, so there is nothing to
    // dismiss and no callback to hear.
    EXPECT_FALSE(m_Root.DismissViewController(false));
    EXPECT_TRUE(Take().empty());
}

TEST_F(ViewKitPresentation, RefusedPresentationsChangeNothing)
{
    LoggingController other("other");
    bool ran = false;
    EXPECT_FALSE(m_Root.PresentViewController(nullptr, false, [&] { ran = true; }));
    EXPECT_FALSE(m_Root.PresentViewController(&m_Root, false));
    ASSERT_TRUE(m_Root.PresentViewController(&m_Movie, false));
    // Discards the callbacks of the successful presentation, so the empty log below speaks for the
    // refusals alone.
    Take();
    EXPECT_FALSE(m_Root.PresentViewController(&other, false, [&] { ran = true; })) << "already presenting";
    EXPECT_FALSE(other.PresentViewController(&m_Movie, false)) << "already presented";
    EXPECT_FALSE(m_Movie.PresentViewController(&m_Root, false)) << "the presenter presents";
    EXPECT_FALSE(ran);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(m_Root.PresentedViewController(), &m_Movie);
    EXPECT_EQ(other.PresentingViewController(), nullptr);
}

TEST_F(ViewKitPresentation, DismissingAChainTakesAllOfItWithOnlyTheTopShowing)
{
    LoggingController sheet("sheet");
    ASSERT_TRUE(m_Root.PresentViewController(&m_Movie, false));
    ASSERT_TRUE(m_Movie.PresentViewController(&sheet, false));
    Take();
    // Movie is covered by the sheet, so it is unlinked without hearing a callback: the sheet goes
    // and root returns.
    ASSERT_TRUE(m_Root.DismissViewController(false));
    EXPECT_EQ(Take(), (std::vector<std::string>{"sheet willDisappear", "root willAppear", "sheet didDisappear",
                                                "root didAppear"}));
    EXPECT_EQ(m_Movie.PresentedViewController(), nullptr);
    EXPECT_EQ(sheet.PresentingViewController(), nullptr);
    // Succeeds only if the dismissal left no link on root or sheet, since a controller already
    // presenting or presented is refused.
    EXPECT_TRUE(m_Root.PresentViewController(&sheet, false));
}

TEST_F(ViewKitPresentation, ADestroyedControllerLeavesTheOtherSideUnlinked)
{
    auto presented = std::make_unique<LoggingController>("gone");
    ASSERT_TRUE(m_Root.PresentViewController(presented.get(), false));
    presented.reset();
    EXPECT_EQ(m_Root.PresentedViewController(), nullptr);
    auto presenter = std::make_unique<LoggingController>("gone");
    ASSERT_TRUE(presenter->PresentViewController(&m_Movie, false));
    presenter.reset();
    EXPECT_EQ(m_Movie.PresentingViewController(), nullptr);
    // With its presenter gone, movie has nobody to carry out the dismissal.
    EXPECT_FALSE(m_Movie.DismissViewController(false));
}
}  // namespace
