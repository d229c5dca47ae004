#pragma once

// Set-up shared by the camera benchmarks that render on the headless OpenGL
// ES device: the one device of the program and the shader texts.
#include <string>

#include "Benchmarks/GfxDevice/GlesBenchmarkContext.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

// The OpenGL ES 3 device on the shared context with the engine's classes set
// up, made by the first benchmark that asks and current after every call;
// null without a context.
inline GfxDevice* GetCameraBenchmarkDevice()
{
    static GfxDevice* const s_Device = []() -> GfxDevice*
    {
        if (!MakeGlesContext())
            return nullptr;
        GfxDevice* device = CreateGfxDeviceGLES30();
        EnsureEngineClassesInitialized();
        SetGfxDevice(device);
        GetShaderGlobalState().keywordWordCount = 2;
        return device;
    }();
    if (s_Device != nullptr)
        SetGfxDevice(s_Device);
    return s_Device;
}

// The shader text with every "PROGRAMS" replaced by the programs.
inline std::string ExpandShaderPrograms(const char* shader, const char* programs)
{
    std::string text = shader;
    for (size_t at; (at = text.find("PROGRAMS")) != std::string::npos;)
        text.replace(at, 8, programs);
    return text;
}
