/*
 * Brings the process-wide shader state up and down, and fills the current device's built-in time
 * and colour-space vectors. A flag lets the start-up work run once, and only the clean-up clears
 * it, so a later start-up builds everything anew. The vector writer does not look at that flag:
 * each call reads the time manager and the active colour space afresh, so the device holds the
 * values of the last call until the next one.
 */
#include "Runtime/Shaders/ShaderSystem.h"

#include <algorithm>
#include <cmath>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace Shadrel
{
namespace
{
bool g_ShaderSystemInitialized = false;
int32_t g_GlobalMaximumShaderLOD = 2147483647;
}  // namespace

void InitializeShaderSystem()
{
    if (g_ShaderSystemInitialized)
        return;
    // Set before the creators run, so a nested call made while they work returns at once instead
    // of creating the state twice.
    g_ShaderSystemInitialized = true;
    // Overwrites a limit set before initialization, so a caller that wants its own limit has to
    // set it afterwards.
    g_GlobalMaximumShaderLOD = 2147483647;
    CreateShaderGlobalState();
    CreateDefaultTexEnvs();
}

void CleanupShaderSystem()
{
    // The global keyword words, the global values and the named grab
    // textures are kept by keyword index and property id: once the
    // registries below are emptied those ids name other things, so they go
    // with them.
    DestroyShaderGlobalState();
    ResetGrabPassTextures();
    DestroyDefaultTexEnvs();
    FastPropertyName::Cleanup();
    ShaderTag::Cleanup();
    ShaderKeywordRegistry::Cleanup();
    // The LOD limit keeps its value here; the next InitializeShaderSystem is what puts it back to
    // 2147483647.
    g_ShaderSystemInitialized = false;
}

int32_t GetGlobalMaximumShaderLOD()
{
    return g_GlobalMaximumShaderLOD;
}

// The value is stored as given, with no range check.
void SetGlobalMaximumShaderLOD(int32_t lod)
{
    g_GlobalMaximumShaderLOD = lod;
}
}  // namespace Shadrel

namespace
{
// Indices of the device's built-in vectors these values go to.
enum
{
    kTimeVector = 68,
    kSinTimeVector = 69,
    kCosTimeVector = 70,
    kPiTimeVector = 71,
    kDeltaTimeVector = 72,
    kColorSpaceGreyVector = 82,
    kColorSpaceDoubleVector = 83,
    kColorSpaceLuminanceVector = 84,
    kLightGammaCorrectionVector = 85,
    kColorSpaceDielectricSpecVector = 96,
};

float ClampDeltaTime(float value)
{
    // The first frame's zero would give infinite reciprocals.
    return std::min(std::max(value, 0.005f), 0.2f);
}
}  // namespace

void SetBuiltinTimeAndColorSpaceValues()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    Vector4f* vectors = device->GetBuiltinParamValues().vectors;

    float t = 0.0f, dt = 0.0f, sdt = 0.0f;
    // Without a time manager the time stays 0 and both deltas are raised to 0.005 by the clamp
    // below, so the vectors are still filled with finite values.
    if (const TimeManager* time = static_cast<const TimeManager*>(GetManagerFromTable(kTimeManagerSlot)))
    {
        t = float(time->GetTimeSinceLevelLoad());
        dt = time->GetDeltaTime();
        sdt = time->GetSmoothDeltaTime();
    }
    dt = ClampDeltaTime(dt);
    sdt = ClampDeltaTime(sdt);

    const float pi = 3.14159274f;
    // At t = 40 this gives (2, 40, 80, 120).
    vectors[kTimeVector] = Vector4f(t / 20.0f, t, t * 2.0f, t * 3.0f);
    vectors[kSinTimeVector] = Vector4f(std::sin(t / 8.0f), std::sin(t / 4.0f), std::sin(t / 2.0f), std::sin(t));
    vectors[kCosTimeVector] = Vector4f(std::cos(t / 8.0f), std::cos(t / 4.0f), std::cos(t / 2.0f), std::cos(t));
    // Each multiple is wrapped separately, so for a non-negative time every component stays below
    // pi: t = 2 gives about (2, 0.858, 2.858, 1.717).
    vectors[kPiTimeVector] =
        Vector4f(std::fmod(t, pi), std::fmod(t * 2.0f, pi), std::fmod(t * 3.0f, pi), std::fmod(t * 4.0f, pi));
    // Each delta is followed by its reciprocal, so dt = 0.02 gives 0.02 and 50; dividing relies on
    // the clamp having run first.
    vectors[kDeltaTimeVector] = Vector4f(dt, 1.0f / dt, sdt, 1.0f / sdt);

    const bool linear = GetShaderColorSpace() == 1;
    const float grey = linear ? 0.214041144f : 0.5f;
    vectors[kColorSpaceGreyVector] = Vector4f(grey, grey, grey, 0.5f);
    const float twice = linear ? 4.59479380f : 2.0f;
    vectors[kColorSpaceDoubleVector] = Vector4f(twice, twice, twice, 2.0f);
    vectors[kColorSpaceLuminanceVector] = GetShaderColorSpace() == 1
                                              ? Vector4f(0.0396819152f, 0.458021790f, 0.00609653955f, 1.0f)
                                              : Vector4f(0.22f, 0.707f, 0.071f, 0.0f);
    vectors[kLightGammaCorrectionVector] = GetShaderColorSpace() == 0
                                               ? Vector4f(0.579373181f, 0.0217741616f, 97.0058670f, 0.600247920f)
                                               : Vector4f(0.785398185f, 0.159154937f, 8.0f, 0.797884524f);
    const float specular = GetShaderColorSpace() == 1 ? 0.0400020517f : 0.220922261f;
    // The fourth component is the remainder to 1: 0.220922261 leaves about 0.779.
    vectors[kColorSpaceDielectricSpecVector] = Vector4f(specular, specular, specular, 1.0f - specular);
}
