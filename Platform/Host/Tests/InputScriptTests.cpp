/*
 * Checks the input-script reader and the SDL key mapping through their public functions. A good
 * script is parsed with LookUp as the key table, and its events are flattened by Describe into one
 * string, so kind, order and values are compared together. Bad scripts run through a table that
 * pairs each text with its exact error, and every case also proves that the caller's script is
 * left untouched. The file test writes a real temporary file, reads it back, then removes it and
 * reads again.
 */
#include <SDL2/SDL_keycode.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "Platform/Host/HostKeys.h"
#include "Platform/Host/InputScript.h"

namespace
{
// A few key names, as the engine's table spells them.
int LookUp(const char* name, size_t length)
{
    // The name is a slice of the script, so its length bounds it: in "0 key d down" the text goes
    // on after the "d". Multi-word names such as "left ctrl" arrive as one name.
    const std::string key(name, length);
    if (key == "d")
        return 100;
    if (key == "left ctrl")
        return 306;
    if (key == "joystick 1 button 2")
        return 352;
    // Zero stands for an unknown name, which the parser turns into its "unknown key name" error.
    // The match is exact, so "D" ends here although "d" is known.
    return 0;
}

using Host::InputScriptEvent;

// Turns one event into a short line that starts with its frame. The expected string in the
// good-lines test is written in exactly this form, so a change to a format here must be made there
// too.
std::string Describe(const InputScriptEvent& event)
{
    // snprintf cuts off and terminates whatever does not fit, so an event text much longer than
    // those used here would compare as shortened.
    char text[160];
    switch (event.kind)
    {
        case InputScriptEvent::kKey:
            std::snprintf(text, sizeof(text), "%lld key %d %s", (long long)event.frame, event.keyCode,
                          event.down ? "down" : "up");
            break;
        case InputScriptEvent::kTouch:
            // The phase prints as its number: 0 begin, 1 move, 2 end, 3 cancel. Reordering that
            // enum would therefore break the expected string. %g drops trailing zeros, so 1e2
            // prints as 100 and 20.5 stays 20.5.
            std::snprintf(text, sizeof(text), "%lld touch %d %d %g %g", (long long)event.frame, event.finger,
                          (int)event.phase, event.x, event.y);
            break;
        case InputScriptEvent::kText:
            std::snprintf(text, sizeof(text), "%lld text [%s]", (long long)event.frame, event.text.c_str());
            break;
        case InputScriptEvent::kCapture:
            // Only captures show their line number, which the parser also needs for naming the
            // earlier line when a frame is captured twice.
            std::snprintf(text, sizeof(text), "%lld capture [%s] line %zu", (long long)event.frame, event.text.c_str(),
                          event.line);
            break;
        case InputScriptEvent::kMouse:
            std::snprintf(text, sizeof(text), "%lld mouse %g %g", (long long)event.frame, event.x, event.y);
            break;
        case InputScriptEvent::kWait:
            std::snprintf(text, sizeof(text), "%lld wait [%s]", (long long)event.frame, event.text.c_str());
            break;
    }
    return text;
}
}  // namespace

TEST(HostInputScript, GoodLinesBecomeRecordsInFileOrder)
{
    // Mixes what the reader must accept: CRLF and LF endings, tabs, repeated and leading blanks, a
    // comment, an empty line and a last line without a newline. Finger 0 begins again at frame 5,
    // which is allowed because it ended at frame 4. The last frame, 9000000000, does not fit in 32
    // bits.
    const std::string script =
        "rate 30\r\n"
        "# a comment, then a blank line\n"
        "\n"
        "0 key d down\n"
        "  0\tkey   left ctrl   down  \n"
        "2 key joystick 1 button 2 up\n"
        "2 touch 0 begin 10 20.5\n"
        "3 touch 0 move -4 1e2\n"
        "3 touch 7 begin 0 0\n"
        "4 touch 0 end 1 2\n"
        "4 touch 7 cancel 1 2\n"
        "5 touch 0 begin 3 3\n"
        "6 text  two  spaces \xc3\xa9\n"
        "6 capture menu.png\n"
        "7\tcapture  Frame-2_b.v1.png \r\n"
        "8 capture Az09Za.png\n"
        "8 mouse 640 360.5\n"
        "8 wait Player 1 is connected\n"
        "9000000000 key d up";
    Host::InputScript read;
    std::string error;
    ASSERT_TRUE(Host::ParseInputScript(script.data(), script.size(), LookUp, read, error)) << error;
    EXPECT_EQ(read.rate, 30);
    std::string events;
    for (const InputScriptEvent& event : read.events)
        events += Describe(event) + "|";
    EXPECT_EQ(events,
              "0 key 100 down|0 key 306 down|2 key 352 up|2 touch 0 0 10 20.5|3 touch 0 1 -4 100|"
              "3 touch 7 0 0 0|4 touch 0 2 1 2|4 touch 7 3 1 2|5 touch 0 0 3 3|6 text [ two  spaces \xc3\xa9]|"
              "6 capture [menu.png] line 14|7 capture [Frame-2_b.v1.png] line 15|8 capture [Az09Za.png] line 16|"
              "8 mouse 640 360.5|8 wait [Player 1 is connected]|9000000000 key 100 up|");
    // An ASSERT rather than an EXPECT, because the next line dereferences the pointer.
    ASSERT_NE(read.FirstCapture(), nullptr);
    EXPECT_EQ(read.FirstCapture()->text, "menu.png");

    // No rate line: the run keeps its own clock.
    ASSERT_TRUE(Host::ParseInputScript("1 key d down", 12, LookUp, read, error));
    // The same object held rate 30 and a list of events before this call, so a successful read
    // must replace the old contents, not add to them.
    EXPECT_EQ(read.rate, 0);
    EXPECT_EQ(read.FirstCapture(), nullptr);
    ASSERT_TRUE(Host::ParseInputScript("", 0, LookUp, read, error));
    // An empty script is valid and clears the one event left by the read before it.
    EXPECT_TRUE(read.events.empty());
}

// Each case fails on one line, and the error must carry that line's number, counted from 1 with
// comments included.
TEST(HostInputScript, TheFirstBadLineStopsTheReadWithItsNumber)
{
    const std::string kCaptureName = "expected a file name of letters, digits, '-', '_' and '.' ending in .png, found ";
    // The number cases cover a sign, a fraction and a value beyond 64 bits. The UTF-8 cases cover
    // a stray byte, a cut-off sequence, an overlong form (c0 af) and a surrogate (ed a0 80).
    struct Case
    {
        std::string text;
        std::string error;
    } cases[] = {
        {"0 key d down\n0 key nokey down\n", "input script line 2: unknown key name 'nokey'"},
        {"0 key D down", "input script line 1: unknown key name 'D'"},
        {"0 key down", "input script line 1: unknown key name ''"},
        {"0 key d sideways", "input script line 1: expected a key name, then down or up"},
        {"x key d down", "input script line 1: expected a frame number, found 'x'"},
        {"-1 key d down", "input script line 1: expected a frame number, found '-1'"},
        {"1.5 key d down", "input script line 1: expected a frame number, found '1.5'"},
        {"99999999999999999999 key d down",
         "input script line 1: expected a frame number, found '99999999999999999999'"},
        {"0 press d down", "input script line 1: unknown event 'press' (key, touch, text, mouse, capture or wait)"},
        {"0", "input script line 1: unknown event '' (key, touch, text, mouse, capture or wait)"},
        {"0 touch 128 begin 1 1", "input script line 1: expected a finger number from 0 to 127, found '128'"},
        {"0 touch 0 tap 1 1", "input script line 1: expected begin, move, end or cancel, found 'tap'"},
        {"0 touch 0 begin 1", "input script line 1: expected the touch's x and y in pixels"},
        {"0 touch 0 begin 1 2 3", "input script line 1: expected the touch's x and y in pixels"},
        {"0 touch 0 begin nan 2", "input script line 1: expected the touch's x and y in pixels"},
        {"0 touch 0 begin inf 2", "input script line 1: expected the touch's x and y in pixels"},
        {"0 touch 0 move 1 1", "input script line 1: finger 0 is not down"},
        {"0 touch 0 begin 1 1\n1 touch 0 begin 1 1", "input script line 2: finger 0 is already down"},
        {"0 touch 0 begin 1 1\n1 touch 0 end 1 1\n2 touch 0 cancel 1 1", "input script line 3: finger 0 is not down"},
        {"0 mouse 1", "input script line 1: expected the mouse's x and y in pixels"},
        {"0 mouse 1 2 3", "input script line 1: expected the mouse's x and y in pixels"},
        {"0 mouse nan 2", "input script line 1: expected the mouse's x and y in pixels"},
        {"0 text", "input script line 1: expected UTF-8 text"},
        {"0 wait", "input script line 1: expected UTF-8 text"},
        {"0 wait \xff", "input script line 1: expected UTF-8 text"},
        {"0 text \xff", "input script line 1: expected UTF-8 text"},
        {"0 text \xc3", "input script line 1: expected UTF-8 text"},
        {"0 text \xc0\xaf", "input script line 1: expected UTF-8 text"},
        {"0 text \xed\xa0\x80", "input script line 1: expected UTF-8 text"},
        {"5 key d down\n4 key d up", "input script line 2: frame 4 comes after frame 5"},
        // A capture names a file of the capture folder and nothing else.
        {"0 capture", "input script line 1: " + kCaptureName + "''"},
        {"0 capture ../up.png", "input script line 1: " + kCaptureName + "'../up.png'"},
        {"0 capture /tmp/a.png", "input script line 1: " + kCaptureName + "'/tmp/a.png'"},
        {"0 capture a\\b.png", "input script line 1: " + kCaptureName + "'a\\b.png'"},
        {"0 capture two words.png", "input script line 1: " + kCaptureName + "'two words.png'"},
        {"0 capture a.png b.png", "input script line 1: " + kCaptureName + "'a.png b.png'"},
        {"0 capture frame", "input script line 1: " + kCaptureName + "'frame'"},
        {"0 capture frame.PNG", "input script line 1: " + kCaptureName + "'frame.PNG'"},
        {"0 capture .png", "input script line 1: " + kCaptureName + "'.png'"},
        {"0 capture \xc3\xa9.png", "input script line 1: " + kCaptureName + "'\xc3\xa9.png'"},
        {"3 capture a.png\n# one shot a frame\n3 capture b.png",
         "input script line 3: frame 3 is captured already (line 1)"},
        {"4 capture a.png\n3 capture b.png", "input script line 2: frame 3 comes after frame 4"},
        {"rate 0", "input script line 1: expected a frame rate from 1 to 1000"},
        {"rate 1001", "input script line 1: expected a frame rate from 1 to 1000"},
        {"rate", "input script line 1: expected a frame rate from 1 to 1000"},
        {"0 key d down\nrate 30", "input script line 2: the rate must come before every event"},
    };
    for (const Case& c : cases)
    {
        // Names the failing script in the output, since all cases share the same checks.
        SCOPED_TRACE(c.text);
        Host::InputScript read;
        // A marker that no case sets, so a parser that wrote into the script before failing would
        // show up.
        read.rate = 7;
        std::string error;
        EXPECT_FALSE(Host::ParseInputScript(c.text.data(), c.text.size(), LookUp, read, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(read.rate, 7) << "a failed read leaves the script as it was";
        // Matters most for cases whose first line is good: in "0 key d down" followed by "rate
        // 30", the key event must not leak out.
        EXPECT_TRUE(read.events.empty());
    }
}

TEST(HostInputScript, FilesAreReadWholeAndAMissingOneIsAnError)
{
    // mkstemp overwrites the X's with the name it picked, so this has to be a writable array and
    // not a pointer to a literal.
    char path[] = "/tmp/vantu-input-script-XXXXXX";
    const int descriptor = mkstemp(path);
    ASSERT_GE(descriptor, 0);
    const std::string text = "rate 60\n3 key d down\n";
    ASSERT_EQ(write(descriptor, text.data(), text.size()), (ssize_t)text.size());
    // Closed before the read, which opens the file by its path.
    close(descriptor);
    Host::InputScript read;
    std::string error;
    EXPECT_TRUE(Host::ReadInputScriptFile(path, LookUp, read, error)) << error;
    EXPECT_EQ(read.rate, 60);
    // Stops the test here if the count is wrong, as the next line indexes the list.
    ASSERT_EQ(read.events.size(), 1u);
    EXPECT_EQ(read.events[0].frame, 3);
    // Removing the file makes the same path serve as the missing one below.
    unlink(path);
    EXPECT_FALSE(Host::ReadInputScriptFile(path, LookUp, read, error));
    EXPECT_EQ(error, std::string("input script '") + path + "' cannot be read");
}

// Covers printable keys that keep their ASCII value, special keys that SDL numbers far higher and
// the engine packs from 256 up, and keys without an engine code, which give 0.
TEST(HostKeys, SDLKeysMapToTheEngineCodes)
{
    struct Case
    {
        int sdlKey;
        // The F keys run without gaps: F1 is 282, so F15 is 282 + 14 = 296, and F16 is already 0.
        // Being printable is not enough either: '"' keeps 34 but '%', 'A' and '{' give 0.
        int keyCode;
    } cases[] = {
        {SDLK_d, 100},      {SDLK_a, 97},         {SDLK_0, 48},         {SDLK_SPACE, 32},
        {SDLK_RETURN, 13},  {SDLK_ESCAPE, 27},    {SDLK_BACKSPACE, 8},  {SDLK_TAB, 9},
        {SDLK_DELETE, 127}, {SDLK_SLASH, 47},     {SDLK_BACKQUOTE, 96}, {SDLK_QUOTEDBL, 34},
        {SDLK_RIGHT, 275},  {SDLK_LEFT, 276},     {SDLK_UP, 273},       {SDLK_DOWN, 274},
        {SDLK_KP_0, 256},   {SDLK_KP_9, 265},     {SDLK_KP_ENTER, 271}, {SDLK_KP_EQUALS, 272},
        {SDLK_F1, 282},     {SDLK_F12, 293},      {SDLK_F13, 294},      {SDLK_F15, 296},
        {SDLK_LCTRL, 306},  {SDLK_RSHIFT, 303},   {SDLK_LALT, 308},     {SDLK_LGUI, 310},
        {SDLK_RGUI, 309},   {SDLK_CAPSLOCK, 301}, {SDLK_PAGEDOWN, 281}, {SDLK_PRINTSCREEN, 316},
        {SDLK_MENU, 319},   {SDLK_UNDO, 322},     {SDLK_PERCENT, 0},    {'A', 0},
        {'{', 0},           {SDLK_F16, 0},        {SDLK_UNKNOWN, 0},    {SDLK_AUDIOPLAY, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Host::KeyCodeFromSDLKey(c.sdlKey), c.keyCode) << c.sdlKey;
}
