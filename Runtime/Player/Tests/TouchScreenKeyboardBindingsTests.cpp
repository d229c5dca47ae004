#include <gtest/gtest.h>

#include <string>

#include "Platform/Keyboard/Keyboard.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"
#include "Runtime/Player/PlatformServices.h"

namespace
{
class PlayerTouchScreenKeyboard : public ScriptWorldTest
{
protected:
    void SetUp() override
    {
        ScriptWorldTest::SetUp();
        KeyboardKit::ResetKeyboard();
    }
    void TearDown() override
    {
        KeyboardKit::ResetKeyboard();
        ScriptWorldTest::TearDown();
    }
    static std::string Ask(const char* method)
    {
        ScriptingInvocation call(FixtureMethod("GUIQueries", method));
        call.logException = false;
        ScriptingException* exception = nullptr;
        const std::string answer = ScriptingStringToUTF8(call.Invoke(&exception));
        EXPECT_EQ(exception, nullptr) << method;
        return answer;
    }
};
}  // namespace

TEST_F(PlayerTouchScreenKeyboard, OpensWithTheScriptsRequestAndReportsTypingAndDone)
{
    EXPECT_EQ(Ask("OpenKeyboard"), "True Name False");
    const KeyboardKit::KeyboardRequest& request = KeyboardKit::GetLastRequest();
    EXPECT_EQ(request.keyboardType, 7);
    EXPECT_FALSE(request.autocorrection);
    EXPECT_TRUE(request.multiline);
    EXPECT_FALSE(request.secure);
    EXPECT_TRUE(request.alert);
    EXPECT_EQ(request.placeholder, "Your name");

    KeyboardKit::TypeText(" Smith");
    EXPECT_EQ(Ask("ReadKeyboard"), "True [Name Smith] False False");
    KeyboardKit::Submit();
    EXPECT_EQ(Ask("ReadKeyboard"), "False [Name Smith] True False");
    // Shown again, it keeps the script's text and its request.
    EXPECT_EQ(Ask("RetypeAndReopen"), "Set True [Set]");
    EXPECT_EQ(KeyboardKit::GetLastRequest().keyboardType, 7);
    KeyboardKit::Cancel();
    EXPECT_EQ(Ask("ReadKeyboard"), "False [Set] True True");
}

TEST_F(PlayerTouchScreenKeyboard, ADestroyedHandleReadsAsClosedAndChangesNothing)
{
    Ask("OpenKeyboard");
    EXPECT_EQ(Ask("DestroyKeyboard"), "[] False False");
    // The keyboard itself stays up with its text.
    EXPECT_TRUE(KeyboardIsActive());
    EXPECT_EQ(KeyboardGetText(), "Name");
}
