#include "Runtime/Player/PlatformServices.h"

#include <nettle/md5.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Platform/AppShell/AppShellPaths.h"
#include "Platform/Device/DeviceInfo.h"
#include "Platform/Keyboard/Keyboard.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
std::string TextOrEmpty(const char* text)
{
    return text != nullptr ? std::string(text) : std::string();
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
            _exit(127);
        }
        _exit(opened > 0 ? 0 : 1);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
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
    static const char* const kFolders[] = {"/usr/share/fonts", "/usr/local/share/fonts", nullptr};
    return kFolders;
}

const char* GetLaunchStoryboardName()
{
    return nullptr;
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
