#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/GameServices/GameService.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"
#include "Runtime/Player/GameCenterService.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
using namespace GameServices;

Image Pixels(int width, int height, size_t bytes)
{
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.assign(bytes, 0x7F);
    return image;
}

// A signed-in player with two friends (one photo good, one whose byte count
// disagrees with its size), two achievements and a small leaderboard. Every
// completion runs at once, the way a service answering from its cache does.
class ScriptedService final : public Service
{
public:
    bool IsAvailable() const override { return true; }
    bool IsAuthenticated() const override { return signedIn; }
    LocalPlayerRecord GetLocalPlayer() const override
    {
        LocalPlayerRecord player;
        if (signedIn)
        {
            player.alias = "Mira";
            player.playerID = "G:17";
            player.underage = true;
            player.photo = Pixels(8, 4, 8 * 4 * 4);
        }
        return player;
    }
    void Authenticate(Done done) override
    {
        signedIn = true;
        done(true);
    }
    void LoadFriends(PlayersDone done) override
    {
        if (emptyPhotos)
            done(true,
                 {PlayerRecord{"Ana", "A1", true, Pixels(0, 2, 0)}, PlayerRecord{"Bo", "B2", true, Pixels(2, 0, 0)}});
        else
            done(true,
                 {PlayerRecord{"Ana", "A1", true, Pixels(2, 2, 16)}, PlayerRecord{"Bo", "B2", true, Pixels(2, 2, 15)}});
    }
    void LoadPlayers(const std::vector<std::string>& ids, PlayersDone done) override
    {
        requestedPlayers = ids;
        done(true, {PlayerRecord{"Cy", "C3", false, Image()}});
    }
    void LoadAchievementDescriptions(DescriptionsDone done) override
    {
        done(true, {AchievementDescriptionRecord{"gem", "Gem", "got", "not yet", false, 15, Pixels(1, 1, 4)}});
    }
    void LoadAchievements(AchievementsDone done) override
    {
        done(true, {AchievementRecord{"gem", 40.0, false, false, 0}, AchievementRecord{"run", 100.0, true, false, 60}});
    }
    void ReportAchievement(const std::string& id, double percent, bool, Done done) override
    {
        reported.push_back(id + "=" + std::to_string(int(percent)));
        done(true);
    }
    void ReportScore(int64_t, const std::string&, Done done) override { done(true); }
    void LoadLeaderboard(const LeaderboardRequest& request, LeaderboardDone done) override
    {
        lastRequest = request;
        LeaderboardAnswer answer;
        answer.scores = {ScoreRecord{request.category, 5000000000LL, 0, "5G", "A1", 1}};
        answer.hasLocalPlayerScore = true;
        answer.localPlayerScore = ScoreRecord{request.category, 77, 0, "77", "G:17", 9};
        answer.maxRange = 250;
        answer.title = "Laps";
        if (holdLeaderboard)
            held = [done, answer]() { done(true, answer); };
        else
            done(true, answer);
    }
    void ResetAchievements(Done done) override { done(true); }
    void ShowScreen(Screen screen, const std::string& category, int32_t timeScope) override
    {
        screens.push_back(std::to_string(int(screen)) + " '" + category + "' " + std::to_string(timeScope));
    }

    bool signedIn = false;
    bool emptyPhotos = false;
    std::vector<std::string> screens;
    bool holdLeaderboard = false;
    std::function<void()> held;
    std::vector<std::string> requestedPlayers;
    std::vector<std::string> reported;
    LeaderboardRequest lastRequest;
};

class PlayerGameCenter : public ScriptWorldTest
{
protected:
    void SetUp() override
    {
        ScriptWorldTest::SetUp();
        ResetGameCenterService();
        Call("Reset");
    }
    void TearDown() override
    {
        SetService(nullptr);
        ResetGameCenterService();
        ScriptWorldTest::TearDown();
    }

    ScriptingObject* Call(const char* method, int argument = -1)
    {
        ScriptingInvocation invocation(FixtureMethod("Social", method));
        if (argument >= 0)
            invocation.arguments.AddInt(argument);
        invocation.logException = false;
        ScriptingException* exception = nullptr;
        ScriptingObject* result = invocation.Invoke(&exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result;
    }
    std::string Run(const char* method, int argument = -1) { return ScriptingStringToUTF8(Call(method, argument)); }
    std::string Frame()
    {
        RunNextGameCenterCallback();
        return Run("Events");
    }
    static int Count(const std::string& text, const std::string& what)
    {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
    static Texture2D* Native(ScriptingObject* texture)
    {
        return static_cast<Texture2D*>(GetCachedPtrFromScriptingWrapper(texture));
    }
};

TEST_F(PlayerGameCenter, RecordsReadAsTheirTextForms)
{
    const std::string lines[] = {
        "0 - Uninitialized - False - Offline",
        "A1 - Ana - True - Offline",
        "A1 - Ana - False - Offline",
        "unknown - 0 - False - False - 01/01/0001 00:00:00",
        "True",
        "gem - Gem - got - not yet - 15 - True",
        "2147483649",
        "4294967296",
        "-1",
        "True",
        "Rank: '2' Value: '42' Category: 'lap' PlayerID: 'P7' Date: '<date>",
        "-1 0 []",
        "ID: 'Invalid' Title: 'Invalid' Loading: 'False' Range: [1,10] MaxRange: '0' Scores: '0' UserScope: "
        "'Global' TimeScope: 'AllTime' UserFilter: '0",
        "UserProfile[] False",
    };
    std::string expected;
    for (const std::string& line : lines)
        expected += (expected.empty() ? "" : "\n") + line;
    EXPECT_EQ(Run("RecordTexts"), expected);

    ConsoleCapture console;
    EXPECT_EQ(Run("AddToArrayBounds"), "True Ana");
    EXPECT_EQ(Count(console.Text(), "Index number out of bounds when setting user data"), 2);
}

TEST_F(PlayerGameCenter, RequestsBeforeSignInAnswerAtOnceWithTheirRecordTypes)
{
    ConsoleCapture console;
    EXPECT_EQ(Run("BeforeSignIn"),
              "Achievement[0] AchievementDescription[0] Score[0] UserProfile[0] False False False False "
              "NullReferenceException");
    EXPECT_EQ(Count(console.Text(), "Must authenticate first"), 9);
    // Without a service nobody signs in, and the answer comes at once.
    EXPECT_EQ(Run("SignIn"), "False");
    EXPECT_EQ(Run("Events"), "signed in False False");
    EXPECT_EQ(GetGameCenterCallbackQueue().Size(), 0u);
}

TEST_F(PlayerGameCenter, AnswersReachTheScriptsOnePerFrameInOrder)
{
    ScriptedService service;
    SetService(&service);
    EXPECT_EQ(Run("SignIn"), "False");
    EXPECT_EQ(Run("Events"), "");
    EXPECT_EQ(Frame(), "signed in True True");
    EXPECT_EQ(Run("LocalUserText"), "G:17 - Mira - False - Offline underage True image True");
    Texture2D* photo = Native(Call("LocalUserImage"));
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->GetDataWidth(), 8);

    ConsoleCapture console;
    Call("LoadFriends");
    // The records and photos come with the service's answer, the trigger on
    // the frame after.
    EXPECT_EQ(Frame(), "");
    EXPECT_EQ(Frame(), "friends True Ana+img,Bo+img");
    EXPECT_EQ(Count(console.Text(), "Invalid texture when setting user image"), 1);
    EXPECT_EQ(Native(Call("FriendImage", 0))->GetDataWidth(), 2);
    EXPECT_EQ(Native(Call("FriendImage", 1))->GetDataWidth(), 76);

    Call("LoadUsers");
    EXPECT_EQ(Frame(), "");
    EXPECT_EQ(Frame(), "users C3 - Cy - False - Offline");
    EXPECT_EQ(service.requestedPlayers, (std::vector<std::string>{"B2", "C3"}));

    Call("LoadAchievements");
    EXPECT_EQ(Frame(), "achievements Achievement[2] gem=40,run=100!");
    Call("LoadDescriptions");
    EXPECT_EQ(Frame(), "");
    EXPECT_EQ(Frame(), "descriptions gem - Gem - got - not yet - 15 - False +img");

    // One callback slot per kind: both answers go to the second caller.
    Call("ReportScoresTwice");
    EXPECT_EQ(Frame(), "second True");
    EXPECT_EQ(Frame(), "second True");

    Call("LoadBestScore");
    EXPECT_EQ(Frame(), "best Score[1] 5000000000");
    EXPECT_EQ(service.lastRequest.count, 1);
    Call("ResetAchievements");
    EXPECT_EQ(Frame(), "reset True");
    EXPECT_EQ(GetGameCenterCallbackQueue().Size(), 0u);
}

TEST_F(PlayerGameCenter, ProgressIsReportedOnlyWhenHigher)
{
    ScriptedService service;
    SetService(&service);
    service.signedIn = true;
    ConsoleCapture console;
    // A cold cache: the bridge loads the achievements first; 30 is below the
    // known 40 and goes no further.
    Call("ReportProgress", 30);
    EXPECT_EQ(Frame(), "");
    EXPECT_EQ(Frame(), "progress 30 False");
    EXPECT_TRUE(service.reported.empty());
    // A warm cache answers twice: the report, then the second check.
    Call("ReportProgress", 60);
    EXPECT_EQ(Frame(), "progress 60 True");
    EXPECT_EQ(Frame(), "");
    EXPECT_EQ(Frame(), "progress 60 False");
    EXPECT_EQ(service.reported, (std::vector<std::string>{"gem=60"}));
    EXPECT_EQ(Count(console.Text(), "Already reported gem"), 2);
}

TEST_F(PlayerGameCenter, LeaderboardsLoadThroughTheirQuery)
{
    ScriptedService service;
    SetService(&service);
    service.signedIn = true;
    service.holdLeaderboard = true;
    EXPECT_EQ(Run("LoadBoard", 0), "True False");
    EXPECT_EQ(service.lastRequest.from, 5);
    EXPECT_EQ(service.lastRequest.count, 3);
    service.held();
    EXPECT_EQ(Frame(), "");
    EXPECT_EQ(Run("BoardLoading"), "False");
    EXPECT_EQ(Frame(),
              "board True ID: 'lap' Title: 'Laps' Loading: 'False' Range: [5,3] MaxRange: '250' Scores: '1' "
              "UserScope: 'Global' TimeScope: 'AllTime' UserFilter: '0 local 77");

    // A user filter loads those players only, from 1, 10 of them, any scope.
    service.holdLeaderboard = false;
    Run("LoadBoard", 1);
    EXPECT_EQ(service.lastRequest.from, 1);
    EXPECT_EQ(service.lastRequest.count, 10);
    EXPECT_EQ(service.lastRequest.playerScope, 0);
    EXPECT_EQ(service.lastRequest.playerIDs, (std::vector<std::string>{"A1", "B2"}));
    // The board's time scope goes along.
    EXPECT_EQ(service.lastRequest.timeScope, 1);
}

TEST_F(PlayerGameCenter, FriendsAnsweredWithoutACallbackReachTheLocalUserAndEmptyPhotosAreRefused)
{
    ScriptedService service;
    SetService(&service);
    service.signedIn = true;
    service.emptyPhotos = true;
    ConsoleCapture console;
    Call("LoadFriendsQuietly");
    Frame();
    Frame();
    EXPECT_EQ(Run("FriendNames"), "Ana,Bo");
    EXPECT_EQ(Count(console.Text(), "Invalid texture when setting user image"), 2);
    for (int friendIndex : {0, 1})
        EXPECT_EQ(Native(Call("FriendImage", friendIndex))->GetDataWidth(), 76);
}

TEST_F(PlayerGameCenter, TheAchievementsScreenIsTheServicesOwn)
{
    ScriptedService service;
    SetService(&service);
    service.signedIn = true;
    Call("ShowAchievements");
    EXPECT_EQ(service.screens, (std::vector<std::string>{"0 '' 2"}));
}

TEST_F(PlayerGameCenter, AnswersWithBadIndicesAreLoggedAndChangeNothing)
{
    ScriptedService service;
    SetService(&service);
    service.signedIn = true;
    ConsoleCapture console;
    EXPECT_EQ(Run("BadIndices"), "True True True");
    const std::string text = console.Text();
    EXPECT_EQ(Count(text, "User number out of bounds when setting image"), 2);
    EXPECT_EQ(Count(text, "Achievement description number out of bounds when setting image"), 1);
    EXPECT_EQ(Run("Events"), "SetAchievementDescription IndexOutOfRangeException");
    RunNextGameCenterCallback();
    RunNextGameCenterCallback();
    EXPECT_EQ(Run("Events"), "descriptions 1");
    EXPECT_EQ(Count(console.Text(), "No achievement descriptions returned"), 0);
}

// The service's completions fill the queue from their own thread while the
// main thread drains it.
TEST_F(PlayerGameCenter, TheQueueTakesAnswersFromAnotherThread)
{
    GameCenterCallbackQueue& queue = GetGameCenterCallbackQueue();
    static constexpr int kAnswers = 2000;
    int ran = 0;
    Thread service;
    service.Run(
        [](void* data) -> void*
        {
            for (int i = 0; i < kAnswers; ++i)
                static_cast<GameCenterCallbackQueue*>(data)->PushCall("NoSuchAnswer",
                                                                      GameCenterCallbackQueue::Argument::Int, i);
            return nullptr;
        },
        &queue);
    while (ran < kAnswers)
        if (queue.RunNext())
            ++ran;
    service.WaitForExit();
    EXPECT_FALSE(queue.RunNext());
    // A completion's own step counts as an entry run.
    bool stepped = false;
    queue.PushWork([&stepped]() { stepped = true; });
    EXPECT_TRUE(queue.RunNext());
    EXPECT_TRUE(stepped);
    EXPECT_FALSE(queue.RunNext());
}
}  // namespace
