// Lays out the text layout golden cases with DejaVu Sans and writes one text
// file per case into the given folder (the tests' own folder by default).
// Run it only when a layout change is intended, and review the difference.
#include <cstdio>
#include <fstream>
#include <string>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/TextRendering/Tests/TextLayoutGoldenTestSupport.h"
#include "Runtime/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Runtime/Threads/ThreadUtility.h"

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : TextLayoutGoldenFolder();
    SetMainThreadID();
    InitializeMainThreadMemory();
    ExecuteInitCallbacks();
    EnsureEngineClassesInitialized();
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    GetGraphicsCaps().maxTextureSize = 4096;
    Font* font = MakeTextLayoutGoldenFont();
    int failures = 0;
    for (const TextLayoutGoldenCase& golden : MakeTextLayoutGoldenCases(font))
    {
        const std::string path = folder + "/" + golden.name + ".txt";
        std::ofstream file(path, std::ios::binary);
        file << LayOutGoldenCase(golden);
        if (!file)
        {
            std::fprintf(stderr, "could not write %s\n", path.c_str());
            ++failures;
        }
    }
    DestroyTestFont(font);
    SetGfxDevice(nullptr);
    ExecuteCleanupCallbacks();
    CleanupMainThreadMemory();
    return failures == 0 ? 0 : 1;
}
