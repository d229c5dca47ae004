#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "Platform/Foundation/PlatformString.h"
#include "Runtime/System/SystemInfo.h"

// The player's small services over the operating system and the app shell:
// system information, memory, URLs, checksums, the on-screen keyboard,
// displays and native plug-ins. Main thread unless a line says otherwise.
// The time since start-up, the processor count, the platform semaphore and
// the file-flag setter live with the runtime (System, Threads, Files).

// The shell's cached texts; empty when the shell has none.
std::string GetDeviceModel();
std::string GetDeviceUniqueIdentifier();
std::string GetDeviceName();
std::string GetOperatingSystemName();
std::string GetOperatingSystemVersion();
// "<system name> <system version>".
std::string GetOperatingSystemDescription();
// The host's architecture name, or "UNKNOWN".
std::string GetProcessorArchitectureName();
std::string GetCachesFolder();
// A null-terminated list of the system's font folders; VANTU_FONT_DIRECTORIES
// (folders separated by ':') replaces it. Valid until the next call.
const char* const* GetFontDirectories();
// The bundle information's "UILaunchStoryboardName" (the list is read once
// and kept); null when the key is missing.
const char* GetLaunchStoryboardName();

// Opens an http or https address with the desktop's opener, started with
// the address as its one argument (never through a shell). Anything else is
// refused with an error. Returns whether the opener was started.
bool OpenURL(const char* url);
// Where OpenURL hands a checked address; tests install their own. Null
// restores the desktop opener.
typedef bool (*URLOpener)(const char* url);
void SetURLOpener(URLOpener opener);

// The MD5 digest of the bytes into 16 bytes; always true.
bool ComputeMD5(const void* data, size_t length, uint8_t digest[16]);

// One script keyboard object's request.
struct KeyboardState
{
    int32_t keyboardType = 0;
    std::string placeholder;
    uint8_t autocorrection = 0;
    uint8_t multiline = 0;
    uint8_t secure = 0;
    uint8_t alert = 0;
};

void KeyboardOpen(KeyboardState& record, const char* text, int keyboardType, bool autocorrection, bool multiline,
                  bool secure, bool alert, const char* placeholder);
// False hides the keyboard; true shows it again as the record asks, without text.
void KeyboardSetActive(const KeyboardState& record, bool active);
bool KeyboardIsActive();
bool KeyboardIsDone();
bool KeyboardWasCanceled();
void KeyboardSetInputHidden(bool hidden);
// Empty when the shell has no text.
std::string KeyboardGetText();
void KeyboardSetText(const std::string& text);
void KeyboardHide();

// Displays: this player has one. The rendering API the shell selected: 2
// OpenGL ES 2, 3 OpenGL ES 3, 4 Metal; 0 before a shell selected one.
int GetRenderingAPI();
bool IsDisplayActive(int index);
void ActivateDisplay(int index, int width, int height, int refreshRate);
void SetDisplayParams(int index, int width, int height, int x, int y);
// None: cameras draw to the main back buffer.
void* GetDisplayRenderTarget(int index);
// (0, 0) on display 0.
int GetRelativeMousePosition(float x, float y, float& relativeX, float& relativeY);

// Strings between the engine (UTF-8) and the platform (UTF-16 code units).
// A missing string, or one without a form in the other encoding (a lone
// surrogate, ill-formed or cut-short UTF-8), gives the empty string.
std::string PlatformStringToEngine(const Foundation::String* string);
Foundation::String EngineStringToPlatform(const std::string& text);
Foundation::String EngineStringToPlatform(const char* text);
// The same pairs as a platform dictionary (web request headers).
Foundation::Dictionary StringMapToPlatformDictionary(const std::map<std::string, std::string>& map);

// Native plug-ins. Nothing registers one, so the table is empty.
void IssuePluginEvent(int eventID);
int GetPluginCount();
int GetPluginAudioEffects(int index, void* definitions);
