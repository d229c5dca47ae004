#include "Runtime/Player/HardwareStats.h"

#include <cstdio>
#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlatformServices.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/System/SystemInfo.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/RuntimePlatform.h"
#include "Runtime/WebRequest/WWW.h"

// The build sets both; a build without an endpoint never reports.
#ifndef VANTU_HARDWARE_REPORT_ENDPOINT
#define VANTU_HARDWARE_REPORT_ENDPOINT ""
#endif
#ifndef VANTU_HARDWARE_REPORT_SALT
#define VANTU_HARDWARE_REPORT_SALT "vantu-hardware-report-salt28"
#endif

const char* const kHardwareReportPreference = "HardwareReportSent";

namespace
{
HardwareReportSettings& GetSettingsStorage()
{
    static HardwareReportSettings settings{VANTU_HARDWARE_REPORT_ENDPOINT, VANTU_HARDWARE_REPORT_SALT};
    return settings;
}

bool IsEscapedCharacter(unsigned char c)
{
    return c < 0x20 || c > 0x7E || std::strchr("@&;:<>=?\"'/\\!#%+", c) != nullptr;
}
}  // namespace

const HardwareReportSettings& GetHardwareReportSettings()
{
    return GetSettingsStorage();
}

void SetHardwareReportSettings(const HardwareReportSettings& settings)
{
    GetSettingsStorage() = settings;
}

std::string EscapeFormValue(const std::string& value)
{
    static const char kHex[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(value.size());
    for (char byte : value)
    {
        unsigned char c = (unsigned char)byte;
        if (c == ' ')
            escaped += '+';
        else if (c != 0 && !IsEscapedCharacter(c))
            escaped += (char)c;
        else
        {
            escaped += '%';
            escaped += kHex[c >> 4];
            escaped += kHex[c & 15];
        }
    }
    return escaped;
}

std::string RemoveDriverFromVersion(const std::string& version, const std::string& driver)
{
    if (driver.empty())
        return version;
    size_t position = version.find(driver);
    if (position == std::string::npos || position < 2)
        return version;
    std::string trimmed = version;
    trimmed.erase(position - 1, driver.size() + 1);
    return trimmed;
}

int GetHardwareReportFlags(bool depthTextures, bool shadowComparison)
{
    uint32_t flags = (1u << 6) | (1u << 11) | (1u << 30) | (1u << 31);
    if (depthTextures)
        flags |= 1u << 24;
    if (shadowComparison)
        flags |= 1u << 25;
    return (int)flags;
}

void SendHardwareStats(WWW** request)
{
    if (!IsInteractiveSession())
        return;
    PlayerSettings* player = GetPlayerSettingsPtr();
    if (player == nullptr || !player->GetSubmitAnalytics())
        return;
    if (GetBoolPreference(kHardwareReportPreference, false))
        return;
    // The form carries a device identifier: without an endpoint nothing is
    // made, and the installation keeps its one report for a build that has one.
    const HardwareReportSettings& settings = GetHardwareReportSettings();
    if (settings.endpoint.empty())
        return;
    SetBoolPreference(kHardwareReportPreference, true);

    const GraphicsCaps& caps = GetGraphicsCaps();
    const std::string os = GetOperatingSystemDescription();
    const std::string cpu = GetProcessorArchitectureName();
    const std::string version = RemoveDriverFromVersion(caps.versionString, caps.driverString);
    const std::string identifier = GetDeviceUniqueIdentifier();

    const std::string digestInput =
        settings.salt + identifier + os + cpu + caps.rendererString + caps.vendorString + version;
    uint8_t digest[16];
    ComputeMD5(digestInput.data(), digestInput.size(), digest);

    int width = 0, height = 0;
    if (ScreenManager* screen = GetScreenManagerPtr())
    {
        width = screen->GetWidth();
        height = screen->GetHeight();
    }
    char screenText[32];
    std::snprintf(screenText, sizeof(screenText), "%u x %u", (unsigned)width, (unsigned)height);
    BuildSettings* build = GetBuildSettingsPtr();

    std::string form;
    form += "os=" + EscapeFormValue(os);
    form += "&cpu=" + EscapeFormValue(cpu);
    form += "&gfxname=" + EscapeFormValue(caps.rendererString);
    form += "&gfxvendor=" + EscapeFormValue(caps.vendorString);
    form += "&gfxversion=" + EscapeFormValue(version);
    form += "&gfxdriver=" + EscapeFormValue(caps.driverString);
    form += "&cpucount=" + IntToString(GetProcessorCount());
    form += "&ram=" + IntToString(GetPhysicalMemoryMB());
    form += "&vram=" + IntToString((int)caps.videoMemoryMB);
    form += "&screen=" + EscapeFormValue(screenText);
    form += "&platform=" + IntToString(GetRuntimePlatform());
    form += "&flags=" + IntToString(GetHardwareReportFlags(caps.hasDepthTextures, caps.hasShadowSamplers));
    form += "&hash=" + BytesToHexString(digest, sizeof(digest));
    form += "&appId=" + EscapeFormValue(player->bundleIdentifier);
    form += "&uuid=" + identifier;
    form += "&model=" + GetDeviceModel();
    form += std::string("&vantu=") + kWebRequestEngineVersion;
    form += "&build=" + (build != nullptr ? build->m_Version : std::string("0.0.0"));

    WWWHeaders headers;
    headers["Content-Type"] = "application/x-www-form-urlencoded";
    *request = WWW::Create(settings.endpoint.c_str(), form.data(), (int32_t)form.size(), headers, false, 0, 0, 0);
}
