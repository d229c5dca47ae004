#pragma once

#include <cstdint>

#include "Runtime/Utilities/Hash128.h"

class GfxDevice;
class ReflectionProbe;
class RenderTexture;

// One pooled pair of capture textures: the capture lands in the primary and
// ends there as the filtered mip chain; the secondary is the filter's scratch.
struct ProbeCaptureTargets
{
    Hash128 settingsHash;
    uint8_t free;
    RenderTexture* primary;
    RenderTexture* secondary;
};

// The hash of the settings capture textures are made for: the device, the
// probe's type, resolution and HDR flag, the colour space and the sRGB flag.
Hash128 ComputeCaptureSettingsHash(const ReflectionProbe& probe);
// The sRGB read/write of the probe's textures: linear space without HDR.
bool ProbeUsesSRGB(const ReflectionProbe& probe);
// A probe texture of the probe's size, format and type with mip maps, made
// at once; null when the texture cannot be made.
RenderTexture* CreateProbeRenderTexture(const ReflectionProbe& probe);

// Above 0 while a cube capture runs: the sky then lights with no sun.
int GetReflectionProbeCaptureCount();
// Raises the count for its lifetime.
class ReflectionProbeCaptureCountScope
{
public:
    ReflectionProbeCaptureCountScope();
    ~ReflectionProbeCaptureCountScope();
    ReflectionProbeCaptureCountScope(const ReflectionProbeCaptureCountScope&) = delete;
    ReflectionProbeCaptureCountScope& operator=(const ReflectionProbeCaptureCountScope&) = delete;
};

// Renders the probe's surroundings into the target: the faces in the mask
// of a cube probe, the one view of a card probe.
void CaptureProbe(ReflectionProbe& probe, RenderTexture* target, uint32_t faceMask, bool occlusionCulling);
// Every mip of every face of the target mixes A and B by t; false when the
// blend shader is missing.
bool CubeBlend(RenderTexture* a, RenderTexture* b, RenderTexture* target, float t);
// Blurs the capture's mips from first to last (-1: to the end) between the
// two textures; final assembles the roughness chain back into the primary.
// 1 when the primary ends trilinear, 0 otherwise, -1 when a shader is missing.
int FilterCapture(RenderTexture* primary, RenderTexture* secondary, uint32_t faceMask, int firstLevel, int lastLevel,
                  bool final);
// Copies the filtered capture into the probe's own texture, made on first
// use, and marks it valid.
void PublishCapture(ReflectionProbe& probe, ProbeCaptureTargets& targets);
// The source mip a level of an N-sized chain is resampled at.
float ComputeRoughnessLod(int level, int size);

// The cube filter's shaders, by resource; a test can make one missing.
enum ReflectionCubeShader
{
    kReflectionCubeBlend = 0,
    kReflectionCubeBlur = 1,
    kReflectionCubeCopy = 2,
};
void SetReflectionCubeShaderMissing(ReflectionCubeShader shader, bool missing);
