/*
 * Drives the Game Center service from the script class "Social" and from direct native calls, over
 * a scripted backend whose answers can be held, released or made to fail. An answer usually
 * travels in two steps: Deliver runs the backend's work from the main queue, which lets the
 * service queue a script callback, and Frame then runs one such callback. The scripts note what
 * they receive as text, which reading "Events" returns and clears. Some answers skip the callback
 * queue, and the tests tell the two kinds apart by whether a Frame is needed. The service and the
 * script class both keep state between calls, so both are reset for a fresh start.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/SystemLog.h"
#include "Platform/GameServices/ScriptedBackend.h"
#include "Platform/ViewKit/ViewController.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/ImageConversion.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"
#include "Runtime/Player/GameCenterService.h"
#include "Runtime/Player/IRootViewControllerSource.h"
#include "Runtime/Player/SystemVersion.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

namespace
{
using namespace GameServices;

// Encodes a real PNG of one flat colour. The content does not matter; the tests recognise a
// picture later by its width.
ImagePtr Png(int width, int height)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0x7F);
    dynamic_array<uint8_t> bytes;
    EncodeImageToPNG(ImageRef(width, height, width * 4, kTexFormatRGBA32, pixels.data()), bytes);
    auto image = std::make_shared<Image>();
    image->width = width;
    image->height = height;
    image->png.assign(bytes.begin(), bytes.end());
    return image;
}

// The tests look for the description in the log; the code is 1 for every failure made here.
ErrorPtr Failure(const char* description)
{
    return std::make_shared<Error>(Error{1, description});
}

// The id is derived from the name, "Ana" giving "id-Ana", so tests can write ids without looking
// them up.
ScriptedBackend::PlayerData PlayerNamed(const char* name, bool isFriend, ImagePtr photo)
{
    ScriptedBackend::PlayerData data;
    data.player.alias = name;
    data.player.playerID = std::string("id-") + name;
    data.player.isFriend = isFriend;
    data.photo = std::move(photo);
    return data;
}

// Gives each source of pictures its own width: 8 for the local player, 2 for the other players,
// and 76 for the blank picture the service uses when there is no photo.
class PlayerGameCenter : public ScriptWorldTest
{
protected:
    void SetUp() override
    {
        ScriptWorldTest::SetUp();
        // A fixed version keeps the result independent of the machine. At 6.0 the service asks for
        // photos, which it does not do before version 5.
        SetSystemVersionOverride("6.0");
        ResetGameCenterService();
        // Clears what the script class has noted; resetting the native service does not reach it.
        Call("Reset");
        m_Backend.localPlayer = PlayerNamed("Mira", false, Png(8, 4));
        m_Backend.underage = true;
        for (const char* name : {"Ana", "Bo", "Cy"})
            m_Backend.players["id-" + std::string(name)] = PlayerNamed(name, false, Png(2, 2));
    }
    // The backend is taken out first, as it dies with the fixture. The main queue is then run so
    // that work left by this test does not run during the next one.
    void TearDown() override
    {
        InstallBackend(nullptr);
        ResetGameCenterService();
        Foundation::RunMainQueue();
        SetSystemVersionOverride(nullptr);
        ScriptWorldTest::TearDown();
    }

    // The kit over the scripted backend, with the player signed in (the
    // platform's local user filled in as after a sign-in).
    void SignedIn()
    {
        InstallBackend(&m_Backend);
        // Set directly instead of through a sign-in request, so no sign-in answer is left in the
        // callback queue to upset the counts in the tests.
        m_Backend.authenticated = true;
        Run("UserQueries");
    }

    // A negative argument means the method takes none, so negative values cannot be passed on. An
    // exception fails the test under the method's name instead of being logged.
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
    void CallWithIds(const char* method, const std::vector<const char*>& ids)
    {
        // The element class is taken from a throwaway string object. An empty list gives an array
        // of length zero, not a null one, which the empty-ids case depends on.
        ScriptingArray* array =
            ScriptingArrayNew(ScriptingObjectGetClass(reinterpret_cast<ScriptingObject*>(ScriptingStringNew(""))),
                              sizeof(void*), ids.size());
        // Writes the references straight into the array's slots, so the element size must be the
        // one the array was made with.
        for (size_t i = 0; i < ids.size(); ++i)
            *reinterpret_cast<ScriptingString**>(ScriptingArrayElementAddress(array, i, sizeof(void*))) =
                ScriptingStringNew(ids[i]);
        ScriptingInvocation invocation(FixtureMethod("Social", method));
        invocation.arguments.AddArray(array);
        ScriptingException* exception = nullptr;
        invocation.Invoke(&exception);
        EXPECT_EQ(exception, nullptr) << method;
    }
    void CallProgress(const char* id, int progress)
    {
        ScriptingInvocation invocation(FixtureMethod("Social", "ReportProgressOf"));
        invocation.arguments.AddString(id);
        invocation.arguments.AddInt(progress);
        ScriptingException* exception = nullptr;
        invocation.Invoke(&exception);
        EXPECT_EQ(exception, nullptr);
    }
    // The script method must return a string, because the result is converted without a type
    // check.
    std::string Run(const char* method, int argument = -1) { return ScriptingStringToUTF8(Call(method, argument)); }
    // The kit's answers waiting on the main queue, each possibly posting more.
    static void Deliver()
    {
        while (Foundation::PendingMainQueueWork() > 0)
            Foundation::RunMainQueue();
    }
    // One turn of the player loop: runs at most one queued callback, then returns what the scripts
    // noted since the last read. An empty result means nothing was answered.
    std::string Frame()
    {
        RunQueuedGameCenterCallback();
        return Run("Events");
    }
    // Returns -1 when the wrapper has no native texture, which keeps a missing picture distinct
    // from the blank one at 76.
    static int Width(ScriptingObject* texture)
    {
        Texture2D* native = static_cast<Texture2D*>(GetCachedPtrFromScriptingWrapper(texture));
        return native != nullptr ? native->GetDataWidth() : -1;
    }

    ScriptedBackend m_Backend;
};

TEST_F(PlayerGameCenter, RecordsReadAsTheirTextForms)
{
    // Two of the bare numbers do not fit a signed 32-bit integer: 2147483649 is 2^31 + 1 and
    // 4294967296 is 2^32. They would come out changed if a value were cut to 32 bits on the way.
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
    // Puts a newline between lines but none at the end, matching the script's text exactly.
    for (const std::string& line : lines)
        expected += (expected.empty() ? "" : "\n") + line;
    EXPECT_EQ(Run("RecordTexts"), expected);
}

TEST_F(PlayerGameCenter, WithoutTheKitSignInAnswersFalseAtOnceAndRequestsNeverAnswer)
{
    // No backend is installed in this test. The answer can be read without Deliver or Frame, and
    // the empty callback queue confirms that it did not pass through there.
    EXPECT_EQ(Run("SignIn"), "False");
    EXPECT_EQ(Run("Events"), "signed in False False");
    EXPECT_EQ(GetGameCenterCallbackQueueSize(), 0u);
    EXPECT_EQ(Run("UserQueries"), "[] [] False False");
    EXPECT_EQ(Width(Call("LocalUserImage")), 76);
    // Requests that do not test for the kit go nowhere.
    GameCenterLoadAchievements();
    GameCenterReportScore(3, "lap");
    GameCenterShowAchievementsUI();
    // Neither queue has anything in it, so a script waiting on one of these requests gets no call
    // at all, not even a failure.
    EXPECT_EQ(Foundation::PendingMainQueueWork(), 0);
    EXPECT_EQ(GetGameCenterCallbackQueueSize(), 0u);
    EXPECT_EQ(Run("Events"), "");
}

TEST_F(PlayerGameCenter, SignInIsAnsweredThroughTheQueueWithThePhotoFromVersionFive)
{
    // "10.1" guards the version comparison: compared as text it would sort before "5.0" and
    // wrongly lose the photo. For "4.3" the blank picture is expected.
    const struct
    {
        const char* version;
        int photoWidth;
    } cases[] = {{"5.0", 8}, {"10.1", 8}, {"4.3", 76}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version);
        // A sign-in leaves state behind in the service and the script class, so each case has to
        // begin without it.
        ResetGameCenterService();
        Call("Reset");
        SetSystemVersionOverride(c.version);
        m_Backend.authenticated = false;
        InstallBackend(&m_Backend);
        // The request returns before the backend's answer has been delivered, so the player still
        // counts as signed out.
        EXPECT_EQ(Run("SignIn"), "False");
        Deliver();
        EXPECT_EQ(Run("Events"), "") << "the answer waits for the loop";
        EXPECT_EQ(Frame(), "signed in True True");
        EXPECT_EQ(Run("UserQueries"), "[Mira] [id-Mira] True True");
        EXPECT_EQ(Width(Call("LocalUserImage")), c.photoWidth);
        // Signed in already: at once.
        Run("SignIn");
        // Read without Deliver or Frame, which shows that a repeated sign-in does not wait for the
        // queue.
        EXPECT_EQ(Run("Events"), "signed in True True");
    }
    // A refused sign-in answers false, through the queue too.
    ResetGameCenterService();
    Call("Reset");
    m_Backend.authenticated = false;
    m_Backend.authenticateError = Failure("no account");
    InstallBackend(&m_Backend);
    Run("SignIn");
    Deliver();
    EXPECT_EQ(Frame(), "signed in False False");
}

TEST_F(PlayerGameCenter, AnswersReachScriptsOnePerFrameOldestFirstAndMayQueueFromInside)
{
    SignedIn();
    Call("ArmScoreAndProgress");
    // The service finds the script method by name and passes it a number, which the script reads
    // as a success flag: 1 becomes True and 0 becomes False.
    QueueGameCenterCallback("ScoreCallbackWrapper", 1);
    QueueGameCenterCallback("ProgressCallbackWrapper", 0);
    EXPECT_EQ(Frame(), "score True");
    // The users request inside the answer queued behind the progress answer.
    EXPECT_EQ(GetGameCenterCallbackQueueSize(), 2u);
    EXPECT_EQ(Frame(), "progress False");
    EXPECT_EQ(Frame(), "users 0");
    // A frame with an empty queue does nothing.
    EXPECT_EQ(Frame(), "");
}

TEST_F(PlayerGameCenter, UsersArriveRecordsFirstThenPhotosInTheBackendsOrderThenOneTrigger)
{
    SignedIn();
    m_Backend.holdAnswers = true;
    CallWithIds("LoadUserIds", {"id-Ana", "id-Bo", "id-Cy"});
    // Only the records request is outstanding at first; the photo requests follow once its answer
    // has been delivered.
    ASSERT_EQ(m_Backend.HeldAnswers(), 1u);
    m_Backend.Release(0);
    Deliver();
    EXPECT_EQ(Run("UserSlots"), "3 Ana:-,Bo:-,Cy:-") << "three records at once, photos still to come";
    ASSERT_EQ(m_Backend.HeldAnswers(), 3u);
    // Releases the last photo first, to show that a photo goes to its own player's slot and not to
    // the next free one. In the slot text "-" means no photo yet, and a number is the photo's
    // width.
    m_Backend.Release(2);
    Deliver();
    EXPECT_EQ(Run("UserSlots"), "3 Ana:-,Bo:-,Cy:2");
    m_Backend.Release(0);
    Deliver();
    // Two of three photos have arrived, and the script must not be told yet.
    EXPECT_EQ(GetGameCenterCallbackQueueSize(), 0u);
    // Index 0 again, because a released answer leaves the list; what remains is Bo's photo.
    m_Backend.Release(0);
    Deliver();
    EXPECT_EQ(Run("UserSlots"), "3 Ana:2,Bo:2,Cy:2");
    EXPECT_EQ(GetGameCenterCallbackQueueSize(), 1u);
    EXPECT_EQ(Frame(), "users 3 Ana:2,Bo:2,Cy:2");

    // Empty ids and a failed load both clear the earlier players first.
    m_Backend.holdAnswers = false;
    // With no ids there is nothing to ask the backend for, so the trigger is queued without a
    // Deliver.
    CallWithIds("LoadUserIds", {});
    EXPECT_EQ(Run("UserSlots"), "0 ");
    EXPECT_EQ(Frame(), "users 0 ");
    CallWithIds("LoadUserIds", {"id-Ana"});
    Deliver();
    // Uses up the trigger of this load, so the next Frame shows the failed one. Ana is loaded here
    // to give the failure something to clear.
    Frame();
    m_Backend.playersError = Failure("offline");
    CallWithIds("LoadUserIds", {"id-Bo"});
    Deliver();
    EXPECT_EQ(Frame(), "users 0 ");
}

TEST_F(PlayerGameCenter, OverlappingUserLoadsCountTheirOwnPhotos)
{
    SignedIn();
    m_Backend.holdAnswers = true;
    CallWithIds("LoadUserIds", {"id-Ana", "id-Bo"});
    CallWithIds("LoadUserIds", {"id-Bo", "id-Cy"});
    // Answers the two records requests together, after which two photos for each load are held: 0
    // and 1 belong to the first load, 2 and 3 to the second.
    m_Backend.ReleaseAll();
    Deliver();
    ASSERT_EQ(m_Backend.HeldAnswers(), 4u);
    // One photo of each load: neither load is complete.
    m_Backend.Release(2);
    // Index 2 was released before index 0 so that neither number shifted. If the loads shared one
    // counter, these two photos would look like a complete pair and trigger too early.
    m_Backend.Release(0);
    Deliver();
    EXPECT_EQ(GetGameCenterCallbackQueueSize(), 0u);
    m_Backend.ReleaseAll();
    Deliver();
    // One trigger for each load, even though Bo is in both.
    EXPECT_EQ(GetGameCenterCallbackQueueSize(), 2u);
}

TEST_F(PlayerGameCenter, FriendsAnswerFalseSignedOutOrWhenTheirIdsFail)
{
    InstallBackend(&m_Backend);
    Call("LoadFriendsNoting");
    EXPECT_EQ(Run("Events"), "friends False 0") << "signed out: at once";
    EXPECT_EQ(GetGameCenterCallbackQueueSize(), 0u);

    SignedIn();
    m_Backend.friendIDs = {"id-Ana", "id-Bo"};
    Call("LoadFriendsNoting");
    Deliver();
    EXPECT_EQ(Frame(), "friends True 2");
    m_Backend.friendsError = Failure("offline");
    Call("LoadFriendsNoting");
    Deliver();
    // The count stays at 2: a failed friends request reports False but keeps the friends loaded
    // before, unlike a failed user load, which clears them.
    EXPECT_EQ(Frame(), "friends False 2");

    // Before version 5 the records carry the blank picture and no photo is asked for.
    SetSystemVersionOverride("4.2");
    m_Backend.friendsError = nullptr;
    m_Backend.holdAnswers = true;
    Call("LoadFriendsNoting");
    // Two rounds are needed, one for the friends' ids and one for the records asked for with them.
    // Nothing held after the second round proves that no photo was requested.
    m_Backend.ReleaseAll();
    Deliver();
    m_Backend.ReleaseAll();
    Deliver();
    EXPECT_EQ(m_Backend.HeldAnswers(), 0u);
    EXPECT_EQ(Frame(), "friends True 2");
    EXPECT_EQ(Width(Call("FriendImage", 1)), 76);
}

TEST_F(PlayerGameCenter, PhotosThatAreNotPicturesBecomeTheBlankOne)
{
    SignedIn();
    // Three ways to be unusable: bytes that are no PNG, a real PNG announced as 0 by 0, and a real
    // one announced as 65500 by 65500. At four bytes a pixel the last would take 17,161,000,000
    // bytes, far more than 32 bits can count, so the announced size must not be trusted for an
    // allocation.
    auto notPng = std::make_shared<Image>(Image{4, 4, {1, 2, 3, 4}});
    auto zero = std::make_shared<Image>(Image{0, 0, Png(2, 2)->png});
    auto huge = std::make_shared<Image>(Image{65500, 65500, Png(2, 2)->png});
    m_Backend.players["id-Ana"].photo = notPng;
    m_Backend.players["id-Bo"].photo = zero;
    m_Backend.players["id-Cy"].photo = huge;
    CallWithIds("LoadUserIds", {"id-Ana", "id-Bo", "id-Cy"});
    Deliver();
    // Rejected photos still count as arrived; otherwise the load would never complete and this
    // frame would be empty.
    EXPECT_EQ(Frame(), "users 3 Ana:76,Bo:76,Cy:76");
}

TEST_F(PlayerGameCenter, DescriptionsAndAchievementsWithTheirFailures)
{
    FILE* log = tmpfile();
    // The failures are written to the system log and the notice about an empty list to the
    // console, so the test captures both.
    Foundation::SetLogOutput(log);
    SignedIn();
    ScriptedBackend::DescriptionData gem;
    gem.description.identifier = "gem";
    gem.description.title = "Gem";
    gem.description.maximumPoints = 15;
    gem.image = Png(4, 4);
    // A copy of the first, so the title stays "Gem" in the expected text; the identifier and the
    // failing image are what differ.
    ScriptedBackend::DescriptionData run = gem;
    run.description.identifier = "run";
    run.image = nullptr;
    run.imageError = Failure("no image");
    m_Backend.descriptions = {gem, run};
    Call("LoadDescriptions");
    Deliver();
    // A failed image does not hold back the answer or drop the description: it arrives without a
    // picture, shown as "-img".
    EXPECT_EQ(Frame(), "descriptions gem - Gem -  -  - 15 - False +img,run - Gem -  -  - 15 - False -img");

    m_Backend.descriptions.clear();
    ConsoleCapture console;
    Call("LoadDescriptions");
    Deliver();
    EXPECT_EQ(Frame(), "descriptions ");
    // An empty list without an error still triggers the script, and is reported on the console.
    EXPECT_NE(console.Text().find("No achievement descriptions returned"), std::string::npos);

    m_Backend.descriptionsError = Failure("offline");
    Call("LoadDescriptions");
    Deliver();
    EXPECT_EQ(GetGameCenterCallbackQueueSize(), 2u) << "the clearing and the trigger both queued";
    // Runs the clearing, which notes nothing of its own; the frame after it runs the trigger.
    Frame();
    EXPECT_EQ(Frame(), "descriptions ");

    m_Backend.achievementsError = Failure("offline");
    Call("LoadAchievements");
    Deliver();
    EXPECT_EQ(Run("Events"), "achievements Achievement[0] ") << "at once, with an empty array";

    // The log must let go of the file before it is closed below, or later messages would be
    // written to a closed stream.
    Foundation::SetLogOutput(nullptr);
    fflush(log);
    // Moving back to the start is also what allows reading from a stream that was just written to.
    rewind(log);
    std::string text;
    char buffer[512];
    while (fgets(buffer, sizeof(buffer), log) != nullptr)
        text += buffer;
    fclose(log);
    EXPECT_NE(text.find("Failed to load achievement descriptions offline"), std::string::npos) << text;
    EXPECT_NE(text.find("Failed to load achievements offline"), std::string::npos) << text;
}

TEST_F(PlayerGameCenter, ProgressIsSentOnlyAboveTheCachedValueAndAnswersOnce)
{
    // Here "warm" means the achievements were loaded before the report, and "looked" that the
    // console mentions a search for an id the cache lacks. A report of 50 is sent over 40 but not
    // over 60. A cached 100 blocks even a report of 120, since the achievement is already
    // complete. An unknown id is sent, having nothing to compare with.
    const struct
    {
        bool warm;
        double cached;
        const char* id;
        int report;
        bool sent;
        bool looked;
    } cases[] = {
        {true, 60, "gem", 50, false, false}, {true, 100, "gem", 120, false, false},
        {true, 40, "gem", 50, true, false},  {true, 40, "new", 50, true, true},
        {false, 40, "gem", 50, true, false}, {false, 60, "gem", 50, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.cached) + " -> " + std::to_string(c.report));
        ResetGameCenterService();
        Call("Reset");
        m_Backend.achievements = {Achievement("gem")};
        m_Backend.achievements[0].percentComplete = c.cached;
        m_Backend.reported.clear();
        SignedIn();
        // Without this load the service must fetch the cached values itself before it can decide,
        // and the outcome has to be the same.
        if (c.warm)
        {
            Call("LoadAchievements");
            Deliver();
            // Throws away the note of the load, so the answers read below belong to the report
            // alone.
            Run("Events");
        }
        ConsoleCapture console;
        CallProgress(c.id, c.report);
        Deliver();
        std::string answers = Frame();
        // A second frame is added to catch a double answer, which would show up as the same text
        // twice in a row.
        answers += Frame();
        EXPECT_EQ(answers, c.sent ? "progress True" : "progress False");
        EXPECT_EQ(m_Backend.reported.size(), c.sent ? 1u : 0u);
        EXPECT_EQ(console.Text().find("Looking for new, cache count is 1") != std::string::npos, c.looked);
    }
    // Once at 100, nothing more is sent.
    CallProgress("gem", 100);
    Deliver();
    Frame();
    CallProgress("gem", 100);
    Deliver();
    // The last case left "gem" at 60, so the first report of 100 went out and raised the cached
    // value. The second is refused without the achievements being loaded again in between.
    EXPECT_EQ(Frame(), "progress False");
}

TEST_F(PlayerGameCenter, ScoresAndLeaderboards)
{
    SignedIn();
    Call("ReportBigScore");
    ASSERT_EQ(m_Backend.reportedScores.size(), 1u);
    // 4294967301 is 2^32 + 5, so a score cut to 32 bits would arrive as 5.
    EXPECT_EQ(m_Backend.reportedScores[0].value, 4294967301LL);
    Deliver();
    EXPECT_EQ(Frame(), "score True");

    Score best("lap");
    best.value = 4294967301LL;
    best.playerID = "id-Ana";
    m_Backend.boards["lap"].scores = {best};
    m_Backend.boards["lap"].localPlayerScore = best;
    m_Backend.boards["lap"].maxRange = 250;
    m_Backend.boards["lap"].title = "Laps";
    Call("LoadBestScore");
    ASSERT_EQ(m_Backend.boardRequests.size(), 1u);
    EXPECT_EQ(m_Backend.boardRequests[0].timeScope, 2);
    // The best score is asked for as a range of one entry starting at 1, as ranks count from 1.
    EXPECT_EQ(m_Backend.boardRequests[0].range.location, 1);
    EXPECT_EQ(m_Backend.boardRequests[0].range.length, 1);
    Deliver();
    EXPECT_EQ(Run("Events"), "best Score[1] 4294967301") << "at once: low 5, high 1";

    // Holding the answer makes the time before it arrives observable.
    m_Backend.holdAnswers = true;
    EXPECT_EQ(Run("LoadBoard", 0), "True False");
    EXPECT_EQ(m_Backend.boardRequests.back().range.location, 5);
    EXPECT_EQ(m_Backend.boardRequests.back().range.length, 3);
    m_Backend.ReleaseAll();
    Deliver();
    // Loading ends once the backend's answer is delivered, one step before the script's own
    // callback runs in the next frame.
    EXPECT_EQ(Run("BoardLoading"), "False");
    EXPECT_EQ(Frame(),
              "board True ID: 'lap' Title: 'Laps' Loading: 'False' Range: [5,3] MaxRange: '250' Scores: '1' "
              "UserScope: 'Global' TimeScope: 'AllTime' UserFilter: '0 local 4294967301");

    Run("LoadBoard", 1);
    // Refers into the backend's list, so it has to be read before another request is added and may
    // move the entries.
    const ScriptedBackend::BoardRequest& withUsers = m_Backend.boardRequests.back();
    EXPECT_EQ(withUsers.range.location, 1);
    EXPECT_EQ(withUsers.range.length, 10);
    EXPECT_EQ(withUsers.playerScope, 0);
    EXPECT_EQ(withUsers.timeScope, 1);
    EXPECT_EQ(withUsers.playerIDs, (std::vector<std::string>{"A1", "B2"}));
    EXPECT_EQ(Run("DisposeTwice"), "True False");
    // The disposed query's answer still signals the platform.
    m_Backend.ReleaseAll();
    Deliver();
    EXPECT_EQ(GetGameCenterCallbackQueueSize(), 1u);
    Frame();

    m_Backend.boardError = Failure("offline");
    m_Backend.holdAnswers = false;
    // The two requests fail along different routes: the best score answers at once with an empty
    // array, while the board waits for the callback queue.
    Run("LoadBoard", 0);
    Call("LoadBestScore");
    Deliver();
    EXPECT_EQ(Run("Events"), "best Score[0]");
    // After a failure the board keeps the category and range it was asked for, while the title,
    // scores and local score read as if nothing had been loaded.
    EXPECT_EQ(Frame(),
              "board False ID: 'lap' Title: 'Invalid' Loading: 'False' Range: [5,3] MaxRange: '0' Scores: "
              "'0' UserScope: 'Global' TimeScope: 'AllTime' UserFilter: '0 local 0");
}

// Stands in for the player's window: the service presents its screens on this controller, and the
// test reads from it what is showing.
class FakeRoot final : public IRootViewControllerSource
{
public:
    ViewKit::ViewController* RootViewController() override { return &root; }
    ViewKit::ViewController root;
};

TEST_F(PlayerGameCenter, ScreensShowOnTheRootOneAtATimeAndCloseOnFinish)
{
    FakeRoot shell;
    ScopedModuleInterface<IRootViewControllerSource> registered(&shell);
    SignedIn();
    Call("ShowAchievements");
    // The cast gives null both when nothing is presented and when the screen is of another kind,
    // so one check covers both.
    auto* achievements = dynamic_cast<AchievementViewController*>(shell.root.PresentedViewController());
    ASSERT_NE(achievements, nullptr);
    Call("ShowAchievements");
    EXPECT_EQ(shell.root.PresentedViewController(), achievements) << "one at a time";
    // Acts as the user closing the screen; the service must answer by dismissing it from the root.
    achievements->Finish();
    EXPECT_EQ(shell.root.PresentedViewController(), nullptr);

    Call("ShowOneLeaderboard");
    auto* board = dynamic_cast<LeaderboardViewController*>(shell.root.PresentedViewController());
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->category, "lap");
    EXPECT_EQ(board->timeScope, 1);
    board->Finish();
    EXPECT_EQ(shell.root.PresentedViewController(), nullptr);
    Call("ShowLeaderboards");
    board = dynamic_cast<LeaderboardViewController*>(shell.root.PresentedViewController());
    ASSERT_NE(board, nullptr);
    // The general request names no category, so the screen must not carry over "lap" from the one
    // before.
    EXPECT_EQ(board->category, "");
    EXPECT_EQ(board->timeScope, 2);
    board->Finish();
    // A screen refused by the root leaves nothing behind: the next one shows.
    ViewKit::ViewController other;
    // Occupies the root so that the next request is refused. If the service still counted the
    // refused screen as showing, its one-at-a-time rule would block the request after the
    // dismissal as well.
    shell.root.PresentViewController(&other, false);
    Call("ShowAchievements");
    shell.root.DismissViewController(false);
    Call("ShowAchievements");
    EXPECT_NE(dynamic_cast<AchievementViewController*>(shell.root.PresentedViewController()), nullptr);
}

TEST_F(PlayerGameCenter, AnswersWithBadIndicesAreLoggedAndChangeNothing)
{
    SignedIn();
    // Starts after the sign-in, so the message found below comes from the bad indices and not from
    // the set-up.
    ConsoleCapture console;
    EXPECT_EQ(Run("BadIndices"), "True True True");
    EXPECT_NE(console.Text().find("User number out of bounds when setting image"), std::string::npos);
}
}  // namespace
