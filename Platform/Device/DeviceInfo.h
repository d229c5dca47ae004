#pragma once

#include <string>

// The shell's device information, over the host system: names and versions,
// the hardware model, the processor count, a stable device identifier, the
// device generation read from the model, the screen density that follows
// from it, and the rendering resolution the target-resolution setting asks
// for. Every answer but the rendering resolution is computed once and kept;
// a text the system did not give is asked again on the next call. Main thread.

// The identifier of this installation (see VantuDeviceIdentifier).
const char* VantuVendorIdentifier();
// The host name.
const char* VantuDeviceName();
// The kernel's name and release (uname).
const char* VantuSystemName();
const char* VantuSystemVersion();
// The machine's hardware name (uname).
const char* VantuDeviceModel();
// Processor cores online.
int VantuCPUCount();
// A random identifier made once and kept in the configuration folder
// ("device-identifier"): 36 characters of upper-case hex digits and dashes.
// It is never derived from a network hardware address. Without a
// configuration folder it lasts for the process only.
const char* VantuDeviceIdentifier();
unsigned VantuDeviceGeneration();
// The density table's answer for the generation; for a model the table does
// not know, the host display's density while a window shows, else -1.
float VantuScreenDPI();
// The target-resolution setting applied to the main display's size.
void VantuGetRenderingResolution(int* width, int* height);

// What kind of device the player runs on, as the scripts' device type counts
// it: a handheld when the player is driven by touch (the host has a touch
// screen, or touch was asked for), a desktop with keyboard and mouse
// otherwise. The shell sets it once it knows its display; until then the
// device is a desktop.
enum VantuDeviceKind
{
    kVantuDeviceHandheld = 1,
    kVantuDeviceDesktop = 3
};
void VantuSetTouchInput(bool touch);
bool VantuUsesTouchInput();
VantuDeviceKind VantuDeviceType();

// The rules behind the answers, for any model and screen.
unsigned DeviceGenerationForModel(const char* model);
// -1 for a generation the table does not know.
float DeviceDPIForGeneration(unsigned generation);
void RenderingResolutionFor(int targetResolution, unsigned generation, int screenWidth, int screenHeight, int* width,
                            int* height);

// What an identifier file must hold to be believed: the 36 characters of a
// UUID's text form. Anything else is replaced by a new identifier.
bool IsValidDeviceIdentifier(const std::string& text);
// The identifier kept at path: read when valid, else made and stored there.
// An empty path makes one for the process.
std::string LoadOrCreateDeviceIdentifier(const std::string& path);

// Forgets every cached answer (tests).
void ResetDeviceInfoCaches();

// What the device queries need of the display: the host layer implements it
// and registers it (SetModuleInterface<IDeviceDisplay>); without it the
// density of an unknown model is -1 and the screen is 0 x 0.
class IDeviceDisplay
{
public:
    virtual ~IDeviceDisplay() {}
    // The main display's dots per inch; false when no window shows.
    virtual bool GetWindowDPI(float& dpi) = 0;
    // The main display's size in pixels.
    virtual void GetScreenSize(int& width, int& height) = 0;
    // The player settings' target resolution.
    virtual int GetTargetResolution() = 0;
};
