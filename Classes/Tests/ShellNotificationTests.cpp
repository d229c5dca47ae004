#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "Classes/ShellLogging.h"
#include "Classes/VantuAppController.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/SystemLog.h"
#include "Platform/Host/HostDisplay.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Player/PlayerEntryPoints.h"

namespace
{
// What one observer saw: the names in order, with object and userInfo.
struct Seen
{
    std::vector<std::string> names;
    std::vector<const void*> objects;
    std::vector<const void*> userInfos;
};

class ClassesNotifications : public testing::Test
{
protected:
    void SetUp() override
    {
        Foundation::NotificationCenter::Default().AddObserver(
            this, nullptr, nullptr,
            [this](const Foundation::Notification& n)
            {
                m_Seen.names.push_back(n.name);
                m_Seen.objects.push_back(n.object);
                m_Seen.userInfos.push_back(n.userInfo);
                m_EngineLocalCountAtPost.push_back(GetReceivedLocalNotificationCount());
            });
    }
    void TearDown() override { Foundation::NotificationCenter::Default().RemoveObserver(this); }

    Seen m_Seen;
    std::vector<size_t> m_EngineLocalCountAtPost;
};

TEST_F(ClassesNotifications, EachIsPostedForListenersThenHandedToTheEngine)
{
    Host::HostDisplay display;
    VantuAppController controller(display);
    const Foundation::PropertyList localNotification = Foundation::PropertyList::Text("alarm");
    const Foundation::PropertyList remotePayload;
    const size_t localBefore = GetReceivedLocalNotificationCount();
    const size_t remoteBefore = GetReceivedRemoteNotificationCount();

    controller.DidReceiveLocalNotification(localNotification);
    controller.DidReceiveRemoteNotification(remotePayload);
    const std::vector<uint8_t> token = {0xde, 0xad, 0xbe, 0xef};
    controller.DidRegisterForRemoteNotificationsWithDeviceToken(token);
    const std::string error = "no network";
    controller.DidFailToRegisterForRemoteNotificationsWithError(error);

    const std::vector<std::string> expected = {"kVantuDidReceiveLocalNotification",
                                               "kVantuDidReceiveRemoteNotification",
                                               "kVantuDidRegisterForRemoteNotificationsWithDeviceToken",
                                               "kVantuDidFailToRegisterForRemoteNotificationsWithError"};
    EXPECT_EQ(m_Seen.names, expected);
    for (const void* object : m_Seen.objects)
        EXPECT_EQ(object, &controller);
    ASSERT_EQ(m_Seen.userInfos.size(), 4u);
    EXPECT_EQ(m_Seen.userInfos[0], &localNotification);
    EXPECT_EQ(m_Seen.userInfos[1], &remotePayload);
    EXPECT_EQ(*(const std::vector<uint8_t>*)m_Seen.userInfos[2], token);
    EXPECT_EQ(*(const std::string*)m_Seen.userInfos[3], error);
    EXPECT_EQ(m_EngineLocalCountAtPost[0], localBefore) << "listeners hear it before the engine";

    EXPECT_EQ(GetReceivedLocalNotificationCount(), localBefore + 1);
    EXPECT_EQ(GetReceivedRemoteNotificationCount(), remoteBefore + 1);
    EXPECT_EQ(GetRemoteNotificationDeviceToken(), token);
    EXPECT_EQ(GetRemoteNotificationRegistrationError(), error);
}

TEST_F(ClassesNotifications, AnOpenedURLCarriesOnlyTheKeysGivenAndIsNotToldToTheEngine)
{
    Host::HostDisplay display;
    VantuAppController controller(display);
    struct Case
    {
        const char* url;
        const char* source;
        const char* annotation;
        URLOpenInfo expected;
    };
    const Case cases[] = {
        {"vantu://level/2", nullptr, nullptr, {{"url", "vantu://level/2"}}},
        {"vantu://a",
         "com.example.mail",
         "note",
         {{"url", "vantu://a"}, {"sourceApplication", "com.example.mail"}, {"annotation", "note"}}},
        {"vantu://b", nullptr, "note", {{"url", "vantu://b"}, {"annotation", "note"}}},
    };
    const size_t localBefore = GetReceivedLocalNotificationCount();
    for (const Case& c : cases)
    {
        m_Seen = Seen();
        URLOpenInfo received;
        Foundation::NotificationCenter::Default().AddObserver(&received, "kVantuOnOpenURL", nullptr,
                                                              [&received](const Foundation::Notification& n)
                                                              { received = *(const URLOpenInfo*)n.userInfo; });
        EXPECT_TRUE(controller.OpenURL(c.url, c.source, c.annotation));
        Foundation::NotificationCenter::Default().RemoveObserver(&received);
        EXPECT_EQ(received, c.expected) << c.url;
        EXPECT_EQ(m_Seen.names, std::vector<std::string>{"kVantuOnOpenURL"});
    }
    EXPECT_EQ(GetReceivedLocalNotificationCount(), localBefore);
}

int g_PostsDuringLaunch = 0;

TEST(ClassesNotificationsDeathTest, LaunchOptionsReachTheEngineWithoutAPost)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A bundle without data ends the start-up after the options were handed
    // on; the exit function reports what the engine and listeners got.
    auto launch = []()
    {
        EnsureEngineClassesInitialized();
        InitializeManagerClassIDs();
        PlayerInitRuntime();
        Foundation::NotificationCenter::Default().AddObserver(
            &g_PostsDuringLaunch, nullptr, nullptr, [](const Foundation::Notification&) { ++g_PostsDuringLaunch; });
        SetPlayerExitFunction(
            [](int)
            {
                std::fprintf(stderr, "local=%zu remote=%zu posts=%d\n", GetReceivedLocalNotificationCount(),
                             GetReceivedRemoteNotificationCount(), g_PostsDuringLaunch);
                std::fflush(stderr);
                _exit(3);
            });
        Host::HostDisplay display;
        VantuAppController controller(display);
        const Foundation::PropertyList localNotification = Foundation::PropertyList::Text("alarm");
        const Foundation::PropertyList remotePayload;
        LaunchOptions options;
        options.localNotification = &localNotification;
        options.remoteNotification = &remotePayload;
        const size_t local = GetReceivedLocalNotificationCount();
        const size_t remote = GetReceivedRemoteNotificationCount();
        if (local != 0 || remote != 0)
            _exit(4);
        controller.DidFinishLaunching("/nonexistent-vantu-bundle", options);
    };
    EXPECT_EXIT(launch(), testing::ExitedWithCode(3), "local=1 remote=1 posts=0");
}

// The system log is read back through a temporary file.
class ClassesSystemLog : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Log = std::tmpfile();
        ASSERT_NE(m_Log, nullptr);
        Foundation::SetLogOutput(m_Log);
    }
    void TearDown() override
    {
        Foundation::SetLogOutput(nullptr);
        PlayerSetLogHook(nullptr);
        std::fclose(m_Log);
    }
    std::string LogText()
    {
        std::fflush(m_Log);
        std::string text;
        std::rewind(m_Log);
        char buffer[1024];
        size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof(buffer), m_Log)) > 0)
            text.append(buffer, read);
        return text;
    }
    FILE* m_Log = nullptr;
};

TEST_F(ClassesSystemLog, OnlyAnOutputThatCannotSeekRoutesTheConsoleToTheSystemLog)
{
    // A regular file keeps the console to itself.
    FILE* regular = std::tmpfile();
    ASSERT_NE(regular, nullptr);
    EXPECT_FALSE(InstallLogHookIfOutputNotSeekable(regular));
    EXPECT_EQ(std::ftell(regular), 1) << "one newline was written first";
    std::fclose(regular);
    PrintConsole("kept off the log %d\n", 1);
    EXPECT_EQ(LogText(), "");

    // A pipe cannot seek: console lines also reach the system log.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    FILE* piped = fdopen(fds[1], "w");
    ASSERT_NE(piped, nullptr);
    EXPECT_TRUE(InstallLogHookIfOutputNotSeekable(piped));
    std::fclose(piped);
    close(fds[0]);
    testing::internal::CaptureStdout();
    PrintConsole("routed %s %d\n", "line", 42);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "routed line 42\n") << "the console still prints it";
    const std::string logged = LogText();
    EXPECT_NE(logged.find("] routed line 42\n"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("routed line 42\n\n"), std::string::npos) << "one newline per message";
}

int g_PreviousHandlerCalls = 0;
std::string g_PreviousHandlerSaw;
void PreviousHandler(const Foundation::Exception& exception)
{
    ++g_PreviousHandlerCalls;
    g_PreviousHandlerSaw = exception.reason;
}

TEST_F(ClassesSystemLog, AnUncaughtExceptionIsLoggedThenPassedToTheEarlierHandler)
{
    Foundation::SetUncaughtExceptionHandler(&PreviousHandler);
    InstallUncaughtExceptionLogger();
    InstallUncaughtExceptionLogger();
    Foundation::UncaughtExceptionHandler logger = Foundation::GetUncaughtExceptionHandler();
    ASSERT_NE(logger, &PreviousHandler);

    const Foundation::Exception exception =
        Foundation::DescribeException(std::make_exception_ptr(std::out_of_range("index 9 of 3")));
    EXPECT_EQ(exception.name, "std::out_of_range");
    EXPECT_FALSE(exception.callStackSymbols.empty());
    g_PreviousHandlerCalls = 0;
    logger(exception);
    const std::string logged = LogText();
    EXPECT_NE(logged.find("] Uncaught exception: std::out_of_range: index 9 of 3\n" + exception.callStackSymbols[0]),
              std::string::npos)
        << logged;
    EXPECT_EQ(g_PreviousHandlerCalls, 1) << "installed twice, the earlier handler is still called once";
    EXPECT_EQ(g_PreviousHandlerSaw, "index 9 of 3");
}

[[noreturn]] void LoseTheSaveFile()
{
    throw std::runtime_error("the save file is gone");
}

// An exception leaving a function that cannot throw ends the program.
void RunWithoutExceptions(void (*function)()) noexcept
{
    function();
}

TEST(ClassesSystemLogDeathTest, AnExceptionNobodyCatchesIsLoggedBeforeTheProcessEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            // The system log's stand-in: the death test reads standard error.
            Foundation::SetLogOutput(stderr);
            InstallUncaughtExceptionLogger();
            RunWithoutExceptions(&LoseTheSaveFile);
        },
        "Uncaught exception: std::runtime_error: the save file is gone");
}
}  // namespace
