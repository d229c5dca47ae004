/*
 * Exercises the kit through its public calls, with the fixture's backend playing the service.
 * Completions only append to or count in local variables, and they run when a test drains the main
 * queue through Deliver. That lets a test look at the state between a request and its answer. The
 * installed backend and the loaded flag are global, so the fixture resets them after each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Foundation/MainQueue.h"
#include "Platform/GameServices/ScriptedBackend.h"

namespace
{
using namespace GameServices;

class GameServicesKit : public testing::Test
{
protected:
    void TearDown() override
    {
        // Removed before m_Backend is destroyed, since the kit holds only a raw pointer to it.
        // Leftover answers run afterwards, when a late sign-in finds no backend to mark.
        InstallBackend(nullptr);
        Foundation::RunMainQueue();
    }
    static void Deliver()
    {
        // Repeats until nothing is pending, which covers work that a completion queues itself.
        while (Foundation::PendingMainQueueWork() > 0)
            Foundation::RunMainQueue();
    }
    ScriptedBackend m_Backend;
};

TEST_F(GameServicesKit, WithoutABackendTheKitIsAbsentAndRequestsNeverAnswer)
{
    EXPECT_FALSE(LoadKit(kKitPath));
    EXPECT_EQ(ClassNamed("LocalPlayer"), nullptr);
    int answers = 0;
    LocalPlayer::Get().Authenticate([&answers](ErrorPtr) { ++answers; });
    Achievement::LoadAchievements([&answers](std::vector<Achievement>, ErrorPtr) { ++answers; });
    Score("lap").Report([&answers](ErrorPtr) { ++answers; });
    // Nothing is pending, so the requests were dropped and not merely delayed.
    EXPECT_EQ(Foundation::PendingMainQueueWork(), 0);
    EXPECT_EQ(answers, 0);
    EXPECT_FALSE(LocalPlayer::Get().IsAuthenticated());
    EXPECT_EQ(LocalPlayer::Get().Alias(), "");

    // Installed but not loaded, or loaded from elsewhere: still absent.
    InstallBackend(&m_Backend);
    EXPECT_EQ(ClassNamed("Score"), nullptr);
    EXPECT_FALSE(LoadKit("Frameworks/Other.kit"));
    EXPECT_TRUE(LoadKit(kKitPath));
    // Every name the kit knows must be found once the right path has loaded it.
    for (const char* name : {"LocalPlayer", "Player", "Achievement", "AchievementDescription", "Score", "Leaderboard",
                             "AchievementViewController", "LeaderboardViewController"})
        EXPECT_NE(ClassNamed(name), nullptr) << name;
    EXPECT_EQ(ClassNamed("Camera"), nullptr);
}

TEST_F(GameServicesKit, AnswersComeOnTheMainQueueInTheOrderReleased)
{
    InstallBackend(&m_Backend);
    ASSERT_TRUE(LoadKit(kKitPath));
    m_Backend.localPlayer.player.alias = "Mira";
    std::vector<std::string> heard;
    LocalPlayer::Get().Authenticate([&heard](ErrorPtr error) { heard.push_back(error ? "refused" : "in"); });
    // The request has been made but the queue has not run yet, so nothing may have been heard.
    EXPECT_TRUE(heard.empty()) << "never inside the call";
    Deliver();
    EXPECT_EQ(heard, std::vector<std::string>{"in"});
    EXPECT_EQ(LocalPlayer::Get().Alias(), "Mira");

    m_Backend.holdAnswers = true;
    m_Backend.reportError = std::make_shared<Error>(Error{3, "offline"});
    Achievement first("a");
    first.percentComplete = 10;
    first.Report([&heard](ErrorPtr error)
                 { heard.push_back(std::string("a ") + (error ? error->description : "ok")); });
    // Clearing the error now does not rescue the first report, which took its error when it was
    // called. That is why a still answers "offline" below.
    m_Backend.reportError = nullptr;
    Achievement second("b");
    second.percentComplete = 100;
    second.Report([&heard](ErrorPtr error) { heard.push_back(std::string("b ") + (error ? "failed" : "ok")); });
    ASSERT_EQ(m_Backend.HeldAnswers(), 2u);
    // Index 1 is the answer for b. Delivering it before a is released makes the answers arrive in
    // the reverse of the request order; a keeps index 0 throughout.
    m_Backend.Release(1);
    Deliver();
    m_Backend.Release(0);
    Deliver();
    EXPECT_EQ(heard, (std::vector<std::string>{"in", "b ok", "a offline"}));
    ASSERT_EQ(m_Backend.achievements.size(), 1u) << "only the accepted report is kept";
    EXPECT_TRUE(m_Backend.achievements[0].completed);
}

TEST_F(GameServicesKit, ALeaderboardLoadFillsTheBoardAndStaysAliveUntilItsAnswer)
{
    InstallBackend(&m_Backend);
    ASSERT_TRUE(LoadKit(kKitPath));
    Score top("lap");
    top.value = 42;
    m_Backend.boards["lap"] = ScriptedBackend::BoardData{{top}, top, 90, "Laps"};
    std::weak_ptr<Leaderboard> watched;
    size_t scores = 0;
    {
        auto board = std::make_shared<Leaderboard>(std::vector<std::string>{"p1"});
        board->category = "lap";
        board->range = Range{3, 4};
        // Watches without owning. Once the block ends, only the pointer captured in the pending
        // answer keeps the board alive.
        watched = board;
        board->LoadScores([&scores](std::vector<Score> got, ErrorPtr) { scores = got.size(); });
        EXPECT_TRUE(board->IsLoading());
    }
    ASSERT_FALSE(watched.expired());
    ASSERT_EQ(m_Backend.boardRequests.size(), 1u);
    EXPECT_EQ(m_Backend.boardRequests[0].range.location, 3);
    EXPECT_EQ(m_Backend.boardRequests[0].playerIDs, std::vector<std::string>{"p1"});
    // The locked pointer is one more owner and is dropped at once, so the board can expire as soon
    // as its answer has run.
    std::shared_ptr<Leaderboard> board = watched.lock();
    board.reset();
    Deliver();
    EXPECT_EQ(scores, 1u);
    EXPECT_TRUE(watched.expired());
}

// One object is the delegate of both screens; separate counters show which callback was reached.
class FinishCounter final : public AchievementViewControllerDelegate, public LeaderboardViewControllerDelegate
{
public:
    void AchievementViewControllerDidFinish(AchievementViewController*) override { ++achievements; }
    void LeaderboardViewControllerDidFinish(LeaderboardViewController*) override { ++leaderboards; }
    int achievements = 0;
    int leaderboards = 0;
};

TEST_F(GameServicesKit, ScreensTellTheirDelegateWhenClosed)
{
    // Declared before the controllers, so it is destroyed after them and their raw pointers never
    // dangle.
    FinishCounter delegate;
    AchievementViewController achievements;
    LeaderboardViewController leaderboard;
    // No delegate is set yet, so this call must not count: two Finish calls on this screen give 1.
    // The leaderboard keeps its delegate after closing, so its two calls give 2.
    achievements.Finish();
    achievements.SetAchievementDelegate(&delegate);
    leaderboard.SetLeaderboardDelegate(&delegate);
    achievements.Finish();
    leaderboard.Finish();
    leaderboard.Finish();
    EXPECT_EQ(delegate.achievements, 1);
    EXPECT_EQ(delegate.leaderboards, 2);
}
}  // namespace
