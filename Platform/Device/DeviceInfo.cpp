/*
 * Answers questions about the device: its identifier, names, model generation, screen density and
 * rendering size. Most answers are worked out on first use and kept in one shared cache until
 * ResetDeviceInfoCaches. They build on each other: the model text gives a generation, and the
 * generation gives a density and a rendering scale. The vendor identifier also lives in a file, so
 * it outlasts the process. Returned texts belong to the cache, and callers must neither free them
 * nor hold them across a reset.
 */
#include "Platform/Device/DeviceInfo.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/AppShell/AppShellPaths.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// Heap texts kept for the life of the process, as the shell's caches are.
struct DeviceCaches
{
    char* vendorIdentifier = nullptr;
    char* deviceName = nullptr;
    char* systemName = nullptr;
    char* systemVersion = nullptr;
    char* deviceModel = nullptr;
    char* deviceIdentifier = nullptr;
    // Negative here and in screenDPI means not known yet, since a real answer is above zero.
    int processorCount = -1;
    float screenDPI = -1.0f;
    unsigned generation = 0;
    // A separate flag is needed because generation 0 is a real answer, the one for an unrecognised
    // model.
    bool generationKnown = false;
};
DeviceCaches s_Caches;
// A fact the shell states, not a cached answer: the caches' reset keeps it.
bool s_TouchInput = false;

// Null or empty text gives null, which the caches read as not known, so such an answer is asked
// for again next time. The copy must be freed under the same kMemString label.
char* CopyText(const char* text)
{
    if (text == nullptr || text[0] == 0)
        return nullptr;
    size_t length = std::strlen(text);
    char* copy = (char*)VANTU_MALLOC(kMemString, length + 1);
    if (copy != nullptr)
        std::memcpy(copy, text, length + 1);
    return copy;
}

// Clearing the pointer makes the next question work the answer out afresh and keeps a second reset
// from freeing it twice.
void Forget(char*& text)
{
    VANTU_FREE(kMemString, text);
    text = nullptr;
}

// Field 0 is the system's name, 1 its release and any other value the machine. A failed uname
// caches nothing, so a later call tries again.
const char* UnameField(char*& cache, int field)
{
    if (cache != nullptr)
        return cache;
    struct utsname name;
    if (uname(&name) != 0)
        return nullptr;
    const char* value = field == 0 ? name.sysname : field == 1 ? name.release : name.machine;
    cache = CopyText(value);
    return cache;
}

// n is the decimal number after the comma of a model such as "iPad4,7".
int NumberAfterComma(const char* model)
{
    // "iPad4,7" gives 7; a model without a comma, such as "x86_64", gives 0.
    const char* comma = std::strchr(model, ',');
    return comma != nullptr ? std::atoi(comma + 1) : 0;
}

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

std::string NewIdentifier()
{
    unsigned char bytes[16];
    size_t done = 0;
    while (done < sizeof(bytes))
    {
        // getrandom may return fewer bytes than asked for or be interrupted by a signal, so the
        // loop adds up what has come and retries on EINTR.
        ssize_t got = getrandom(bytes + done, sizeof(bytes) - done, 0);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        done += (size_t)got;
    }
    // A version 4 (random) identifier.
    bytes[6] = (unsigned char)((bytes[6] & 0x0F) | 0x40);
    // Sets the top two bits to 10, the standard variant, so the fourth group starts with 8, 9, A
    // or B.
    bytes[8] = (unsigned char)((bytes[8] & 0x3F) | 0x80);
    // 32 hex digits, 4 hyphens and the terminator.
    char text[37];
    std::snprintf(text, sizeof(text), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

// Writes a temporary file beside the target and renames it over the old one, so a reader finds
// either the old file or the complete new one.
bool StoreIdentifier(const std::string& path, const std::string& identifier)
{
    std::string folder = path.substr(0, path.find_last_of('/'));
    if (!folder.empty())
        AppShellCreateUserFolder(folder);
    std::string temporary = path + ".new";
    int descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
        return false;
    bool written = write(descriptor, identifier.data(), identifier.size()) == (ssize_t)identifier.size();
    // The data is flushed before the rename, so that a crash does not leave the final name on an
    // empty file. fsync stands first so that it runs even after a short write.
    written = fsync(descriptor) == 0 && written;
    close(descriptor);
    if (!written || rename(temporary.c_str(), path.c_str()) != 0)
    {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}
}  // namespace

// Specific models come first and the bare family prefixes last: "iPhone7,2" also starts with
// "iPhone" and would otherwise end as 10001. A later model such as "iPhone8,1" does end there, and
// a desktop's "x86_64" gives 0.
unsigned DeviceGenerationForModel(const char* model)
{
    if (model == nullptr)
        return 0;
    const int n = NumberAfterComma(model);
    if (std::strcmp(model, "iPhone2,1") == 0)
        return 3;
    if (StartsWith(model, "iPhone3,"))
        return 8;
    if (StartsWith(model, "iPhone4,"))
        return 11;
    if (StartsWith(model, "iPhone5,"))
        return n < 3 ? 13 : 17;
    if (StartsWith(model, "iPhone6,"))
        return 18;
    if (StartsWith(model, "iPhone7,2"))
        return 21;
    if (StartsWith(model, "iPhone7,1"))
        return 22;
    if (std::strcmp(model, "iPod4,1") == 0)
        return 9;
    if (StartsWith(model, "iPod5,"))
        return 14;
    if (StartsWith(model, "iPad2,"))
        return n < 5 ? 10 : 15;
    if (StartsWith(model, "iPad3,"))
        return n < 4 ? 12 : 16;
    if (StartsWith(model, "iPad4,"))
        return n < 4 ? 19 : n <= 6 ? 20 : 23;
    // "iPad5,1" and "iPad5,2" fall through to the general iPad value, 10002.
    if (StartsWith(model, "iPad5,") && n >= 3)
        return 24;
    if (StartsWith(model, "iPhone"))
        return 10001;
    if (StartsWith(model, "iPad"))
        return 10002;
    if (StartsWith(model, "iPod"))
        return 10003;
    return 0;
}

// Each nonzero generation returned above has a case here, so a new one needs a density too.
// Otherwise it gets -1, and VantuScreenDPI turns to the window.
float DeviceDPIForGeneration(unsigned generation)
{
    switch (generation)
    {
        case 3:
        case 15:
            return 163.0f;
        case 8:
        case 9:
        case 11:
        case 13:
        case 14:
        case 17:
        case 18:
        case 20:
        case 21:
        case 23:
        case 10001:
        case 10003:
            return 326.0f;
        case 10:
            return 132.0f;
        case 12:
        case 16:
        case 19:
        case 24:
        case 10002:
            return 264.0f;
        case 22:
            return 401.0f;
        default:
            return -1.0f;
    }
}

// Targets 3 and 4 scale the screen, 5 to 7 are fixed sizes that ignore it, and others keep it as
// it is. Target 3 on a 1366 x 768 screen is 1024.5 x 576, stored as 1024 x 576. Both result
// pointers must be valid.
void RenderingResolutionFor(int targetResolution, unsigned generation, int screenWidth, int screenHeight, int* width,
                            int* height)
{
    float scale = 1.0f;
    switch (targetResolution)
    {
        case 3:
            scale = generation == 8 ? 0.6f : 0.75f;
            break;
        case 4:
            scale = generation == 8 ? 0.8f : 1.0f;
            break;
        case 5:
            *width = 320;
            *height = 480;
            return;
        case 6:
            *width = 640;
            *height = 960;
            return;
        case 7:
            *width = 768;
            *height = 1024;
            return;
        default:
            break;
    }
    // Each side truncated toward zero.
    *width = (int)((float)screenWidth * scale);
    *height = (int)((float)screenHeight * scale);
}

// Accepts the form NewIdentifier prints: 36 characters, hyphens at 8, 13, 18 and 23, upper-case
// hex elsewhere. Lower case is refused; the version and variant digits are not checked.
bool IsValidDeviceIdentifier(const std::string& text)
{
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23)
        {
            if (c != '-')
                return false;
        }
        else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

std::string LoadOrCreateDeviceIdentifier(const std::string& path)
{
    // Without a path nothing is stored, and another call would give a different identifier.
    if (path.empty())
        return NewIdentifier();
    // A symbolic link at the path is not followed: the open fails and a new identifier is made, as
    // when the file is missing.
    int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor >= 0)
    {
        // A valid file holds exactly 36 bytes; one more read tells a longer one.
        char buffer[37];
        // A file with a newline after the 36 characters reads as 37 bytes and is refused.
        ssize_t got = read(descriptor, buffer, sizeof(buffer));
        close(descriptor);
        // The identifier is returned as a new string, not the checked one:
        // GCC 12 warns of bounds on copying out a local string here.
        if (got > 0 && IsValidDeviceIdentifier(std::string(buffer, (size_t)got)))
            return std::string(buffer, (size_t)got);
        WarningString("The stored device identifier is not valid; a new one is made");
    }
    std::string identifier = NewIdentifier();
    if (!StoreIdentifier(path, identifier))
        WarningString("The device identifier could not be stored; it lasts for this run only");
    return identifier;
}

const char* VantuVendorIdentifier()
{
    if (s_Caches.vendorIdentifier == nullptr)
    {
        std::string folder = VantuGetConfigPath();
        std::string path = folder.empty() ? std::string() : folder + "/device-identifier";
        // The cache keeps the identifier steady within a run even when it could not be stored.
        s_Caches.vendorIdentifier = CopyText(LoadOrCreateDeviceIdentifier(path).c_str());
    }
    return s_Caches.vendorIdentifier;
}

const char* VantuDeviceName()
{
    if (s_Caches.deviceName == nullptr)
    {
        char name[256] = {0};
        // One byte less than the buffer, which starts as zeros, so a cut-off name still ends in a
        // terminator.
        if (gethostname(name, sizeof(name) - 1) == 0)
            s_Caches.deviceName = CopyText(name);
    }
    return s_Caches.deviceName;
}

const char* VantuSystemName()
{
    return UnameField(s_Caches.systemName, 0);
}

const char* VantuSystemVersion()
{
    return UnameField(s_Caches.systemVersion, 1);
}

const char* VantuDeviceModel()
{
    return UnameField(s_Caches.deviceModel, 2);
}

int VantuCPUCount()
{
    // sysconf returns -1 on failure, which does not pass this test, so the next call asks again.
    if (s_Caches.processorCount > 0)
        return s_Caches.processorCount;
    s_Caches.processorCount = (int)sysconf(_SC_NPROCESSORS_ONLN);
    return s_Caches.processorCount;
}

const char* VantuDeviceIdentifier()
{
    // The installation's own identifier, as on systems that give each
    // application vendor one.
    if (s_Caches.deviceIdentifier == nullptr)
        s_Caches.deviceIdentifier = CopyText(VantuVendorIdentifier());
    // A copy of its own, so that the reset can free both identifiers separately.
    return s_Caches.deviceIdentifier;
}

unsigned VantuDeviceGeneration()
{
    if (!s_Caches.generationKnown)
    {
        s_Caches.generation = DeviceGenerationForModel(VantuDeviceModel());
        s_Caches.generationKnown = true;
    }
    return s_Caches.generation;
}

float VantuScreenDPI()
{
    if (s_Caches.screenDPI > 0.0f)
        return s_Caches.screenDPI;
    // A density known from the model wins over the window's and is cached.
    float dpi = DeviceDPIForGeneration(VantuDeviceGeneration());
    if (dpi > 0.0f)
    {
        s_Caches.screenDPI = dpi;
        return dpi;
    }
    // The host's display can change with the window: asked every time.
    float windowDPI;
    IDeviceDisplay* display = GetModuleInterface<IDeviceDisplay>();
    if (display != nullptr && display->GetWindowDPI(windowDPI) && windowDPI > 0.0f)
        return windowDPI;
    return -1.0f;
}

void VantuGetRenderingResolution(int* width, int* height)
{
    // Without a display module these zeros go through and the result is 0 x 0.
    int screenWidth = 0, screenHeight = 0, target = 0;
    if (IDeviceDisplay* display = GetModuleInterface<IDeviceDisplay>())
    {
        display->GetScreenSize(screenWidth, screenHeight);
        target = display->GetTargetResolution();
    }
    RenderingResolutionFor(target, VantuDeviceGeneration(), screenWidth, screenHeight, width, height);
}

void VantuSetTouchInput(bool touch)
{
    s_TouchInput = touch;
}

bool VantuUsesTouchInput()
{
    return s_TouchInput;
}

VantuDeviceKind VantuDeviceType()
{
    return s_TouchInput ? kVantuDeviceHandheld : kVantuDeviceDesktop;
}

// Frees the texts, so pointers handed out earlier become invalid. The stored identifier file is
// untouched, and the next question reads it again.
void ResetDeviceInfoCaches()
{
    Forget(s_Caches.vendorIdentifier);
    Forget(s_Caches.deviceName);
    Forget(s_Caches.systemName);
    Forget(s_Caches.systemVersion);
    Forget(s_Caches.deviceModel);
    Forget(s_Caches.deviceIdentifier);
    s_Caches.processorCount = -1;
    s_Caches.screenDPI = -1.0f;
    s_Caches.generation = 0;
    s_Caches.generationKnown = false;
}
