/*
 * Answers the engine's questions about the device, the system and the keyboard, largely by
 * forwarding to the shell's C functions and turning null texts into empty strings. Web addresses
 * pass a scheme check and then go to a replaceable opener, which by default starts the desktop's
 * program through two forks. Strings cross between UTF-8 and UTF-16 strictly: text with no exact
 * form on the other side gives an empty string, not a partial one. Display and plug-in calls are
 * answered with fixed values.
 */
#include "Runtime/Player/PlatformServices.h"

#include <nettle/md5.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/AppShell/AppShellPaths.h"
#include "Platform/AppShell/BundleInfo.h"
#include "Platform/Device/DeviceInfo.h"
#include "Platform/Keyboard/Keyboard.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Strings/UTF8ToUTF16.h"

namespace
{
std::string TextOrEmpty(const char* text)
{
    // A std::string must not be built from a null pointer. The result is also a copy, so it does
    // not depend on how long the shell keeps its buffer.
    return text != nullptr ? std::string(text) : std::string();
}

// The UTF-8 bytes the UTF-16 units came from, had they come from UTF-8.
size_t UTF8LengthOf(const std::u16string& units)
{
    size_t length = 0;
    // Each half of a surrogate pair counts 2, so a pair adds up to the 4 bytes of its UTF-8 form.
    // For example 0x00E9 counts 2, 0x20AC counts 3, and 0xD83D with 0xDE00 counts 2 + 2. The
    // surrogate test has to come before the general case of 3.
    for (char16_t unit : units)
        length += unit < 0x80 ? 1 : unit < 0x800 ? 2 : (unit >= 0xD800 && unit <= 0xDFFF) ? 2 : 3;
    return length;
}

// Writes the shortest form for the character. The caller passes no surrogates and nothing above
// 0x10FFFF. For example 0x20AC becomes E2 82 AC, and 0x1F600 becomes F0 9F 98 80.
void AppendUTF8(std::string& text, uint32_t c)
{
    if (c < 0x80)
        text += (char)c;
    else if (c < 0x800)
    {
        text += (char)(0xC0 | (c >> 6));
        text += (char)(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        text += (char)(0xE0 | (c >> 12));
        text += (char)(0x80 | ((c >> 6) & 0x3F));
        text += (char)(0x80 | (c & 0x3F));
    }
    else
    {
        text += (char)(0xF0 | (c >> 18));
        text += (char)(0x80 | ((c >> 12) & 0x3F));
        text += (char)(0x80 | ((c >> 6) & 0x3F));
        text += (char)(0x80 | (c & 0x3F));
    }
}

bool StartsWithNoCase(const char* text, const char* prefix)
{
    for (; *prefix != 0; ++text, ++prefix)
    {
        char c = *text;
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
        if (c != *prefix)
            return false;
    }
    return true;
}

// The desktop's opener, started twice removed so that nothing waits for it
// and no child is left unreaped: the first child starts the opener and ends.
bool OpenWithDesktop(const char* url)
{
    const char* opener = "/usr/bin/xdg-open";
    // Tested before the fork, because a failed exec in the second child can no longer be reported
    // to the caller.
    if (access(opener, X_OK) != 0)
        return false;
    pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        // Only calls that are safe between fork and exec from here on.
        char* const argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(url), nullptr};
        pid_t opened = fork();
        if (opened == 0)
        {
            execv(opener, argv);
            // _exit skips the exit handlers and the stdio buffers copied from the parent, which
            // must not run or be flushed a second time.
            _exit(127);
        }
        // The exit status tells the waiting parent whether the second fork worked.
        _exit(opened > 0 ? 0 : 1);
    }
    int status = 0;
    // A signal can interrupt the wait, so it is repeated until the first child has been collected.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    // True means that the second child was started, not that the address was shown.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

URLOpener s_URLOpener = OpenWithDesktop;
}  // namespace

std::string GetDeviceModel()
{
    return TextOrEmpty(VantuDeviceModel());
}

std::string GetDeviceUniqueIdentifier()
{
    return TextOrEmpty(VantuDeviceIdentifier());
}

std::string GetDeviceName()
{
    return TextOrEmpty(VantuDeviceName());
}

std::string GetOperatingSystemName()
{
    return TextOrEmpty(VantuSystemName());
}

std::string GetOperatingSystemVersion()
{
    return TextOrEmpty(VantuSystemVersion());
}

std::string GetOperatingSystemDescription()
{
    return GetOperatingSystemName() + " " + GetOperatingSystemVersion();
}

std::string GetProcessorArchitectureName()
{
    struct utsname name;
    // A failed call and an empty machine name get the same answer. On a 64-bit PC the name is
    // typically "x86_64".
    if (uname(&name) != 0 || name.machine[0] == 0)
        return "UNKNOWN";
    return name.machine;
}

std::string GetCachesFolder()
{
    return TextOrEmpty(VantuGetCachesPath());
}

const char* const* GetFontDirectories()
{
    return VantuGetFontDirectories();
}

const char* GetLaunchStoryboardName()
{
    return VantuMainBundleInfo().String("UILaunchStoryboardName");
}

bool OpenURL(const char* url)
{
    // Only web addresses leave the process, and only as one argument of the
    // opener: never a file, a scheme handler of the desktop's or a shell.
    if (url == nullptr || !(StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://")))
    {
        ErrorString("OpenURL opens only http and https addresses");
        return false;
    }
    return s_URLOpener != nullptr && s_URLOpener(url);
}

void SetURLOpener(URLOpener opener)
{
    // Null selects the desktop opener, so the stored pointer is not left null.
    s_URLOpener = opener != nullptr ? opener : OpenWithDesktop;
}

bool ComputeMD5(const void* data, size_t length, uint8_t digest[16])
{
    struct md5_ctx context;
    md5_init(&context);
    md5_update(&context, length, (const uint8_t*)data);
    md5_digest(&context, MD5_DIGEST_SIZE, digest);
    return true;
}

void KeyboardOpen(KeyboardState& record, const char* text, int keyboardType, bool autocorrection, bool multiline,
                  bool secure, bool alert, const char* placeholder)
{
    // The request is kept in the record so that KeyboardSetActive can show the same keyboard
    // again. The text is not kept.
    record.keyboardType = keyboardType;
    record.placeholder = placeholder != nullptr ? placeholder : "";
    record.autocorrection = autocorrection;
    record.multiline = multiline;
    record.secure = secure;
    record.alert = alert;
    VantuKeyboardShow(keyboardType, autocorrection, multiline, secure, alert, text != nullptr ? text : "",
                      record.placeholder.c_str());
}

void KeyboardSetActive(const KeyboardState& record, bool active)
{
    if (!active)
    {
        VantuKeyboardHide();
        return;
    }
    // The text is null here, where KeyboardOpen passes an empty string for a missing one.
    VantuKeyboardShow(record.keyboardType, record.autocorrection != 0, record.multiline != 0, record.secure != 0,
                      record.alert != 0, nullptr, record.placeholder.c_str());
}

bool KeyboardIsActive()
{
    return VantuKeyboardIsActive();
}

bool KeyboardIsDone()
{
    return VantuKeyboardIsDone();
}

bool KeyboardWasCanceled()
{
    return VantuKeyboardWasCanceled();
}

void KeyboardSetInputHidden(bool hidden)
{
    VantuKeyboardSetInputHidden(hidden);
}

std::string KeyboardGetText()
{
    return TextOrEmpty(VantuKeyboardGetText());
}

void KeyboardSetText(const std::string& text)
{
    VantuKeyboardSetText(text.c_str());
}

void KeyboardHide()
{
    VantuKeyboardHide();
}

int GetRenderingAPI()
{
    IRenderingAPISelection* shell = GetModuleInterface<IRenderingAPISelection>();
    return shell != nullptr ? shell->SelectedRenderingAPI() : 0;
}

bool IsDisplayActive(int index)
{
    return index == 0;
}

void ActivateDisplay(int, int, int, int) {}

void SetDisplayParams(int, int, int, int, int) {}

void* GetDisplayRenderTarget(int)
{
    return nullptr;
}

int GetRelativeMousePosition(float, float, float& relativeX, float& relativeY)
{
    // Both outputs are written, so the caller does not read variables left unset.
    relativeX = 0.0f;
    relativeY = 0.0f;
    return 0;
}

void IssuePluginEvent(int) {}

int GetPluginCount()
{
    return 0;
}

int GetPluginAudioEffects(int, void*)
{
    return 0;
}

std::string PlatformStringToEngine(const Foundation::String* string)
{
    if (string == nullptr)
        return std::string();
    const std::u16string& units = string->units;
    std::string text;
    // One byte per unit is exact for ASCII; other text makes the string grow.
    text.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i)
    {
        uint32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDFFF)
        {
            // Only a high surrogate followed by a low one names a character.
            if (c >= 0xDC00 || i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return std::string();
            // Each half carries 10 bits. For 0xD83D and 0xDE00: 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        AppendUTF8(text, c);
    }
    return text;
}

Foundation::String EngineStringToPlatform(const std::string& text)
{
    Foundation::String string;
    // The converter counts in int32_t, so longer text is refused before its size is narrowed.
    if (text.empty() || text.size() > (size_t)INT32_MAX)
        return string;
    // UTF-16 never needs more units than UTF-8 needs bytes, so this is room enough, and the string
    // is cut to the real count afterwards.
    string.units.resize(text.size());
    int32_t count = 0;
    // The converter drops a sequence cut short by the end; that text has no
    // platform form either.
    if (!UTF8ToUTF16(text.data(), (int32_t)text.size(), reinterpret_cast<uint16_t*>(&string.units[0]), &count))
        count = 0;
    string.units.resize((size_t)count);
    // A dropped sequence shows as a difference in length. The bytes 41 E2 82 give the single unit
    // 0x41, which counts 1 and not 3, so the whole result is cleared.
    if (UTF8LengthOf(string.units) != text.size())
        string.units.clear();
    return string;
}

Foundation::String EngineStringToPlatform(const char* text)
{
    return text != nullptr ? EngineStringToPlatform(std::string(text)) : Foundation::String();
}

Foundation::Dictionary StringMapToPlatformDictionary(const std::map<std::string, std::string>& map)
{
    Foundation::Dictionary dictionary;
    for (const auto& pair : map)
        dictionary[EngineStringToPlatform(pair.first)] = EngineStringToPlatform(pair.second);
    return dictionary;
}
