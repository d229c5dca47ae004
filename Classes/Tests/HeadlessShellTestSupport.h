#pragma once
#include <gtest/gtest.h>

#include "Classes/DisplayManager.h"
#include "Classes/ShellState.h"
#include "Classes/VantuDisplaySurface.h"
#include "Platform/Host/HostDisplay.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Testing/ConsoleCapture.h"

// The shell's tests over a real OpenGL ES 3 device on a headless host
// display: the device is current for the test, the shell's state chosen for
// that API, and both put back afterwards.
class HeadlessShellTest : public testing::Test
{
protected:
    // Call through ASSERT_NO_FATAL_FAILURE: a host or device that cannot be
    // made ends the test there.
    void OpenDevice(const Host::DisplayOptions& options)
    {
        ASSERT_TRUE(m_Host.Open(options)) << m_Host.GetError();
        // The program binary cache's folder needs the file system.
        CreateFileSystem();
        ConsoleCapture quiet;
        m_Device = CreateGfxDeviceGLES30();
        ASSERT_NE(m_Device, nullptr);
        m_PreviousDevice = GetGfxDeviceInstance();
        SetGfxDevice(m_Device);
        GetShellState() = ShellState();
        GetShellState().selectedRenderingAPI = apiOpenGLES3;
    }

    // The displays go before the device their surfaces were made on.
    void CloseDevice()
    {
        DisplayManager::Destroy();
        SetGfxDevice(m_PreviousDevice);
        if (m_Device != nullptr)
            VANTU_DELETE(m_Device, kMemGfxDevice);
        m_Device = nullptr;
        GetShellState() = ShellState();
    }

    Host::HostDisplay m_Host;
    GfxDevice* m_Device = nullptr;
    GfxDevice* m_PreviousDevice = nullptr;
};
