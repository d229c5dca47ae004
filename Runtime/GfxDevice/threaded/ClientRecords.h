#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct TextureCombinersHandle;
struct TextureCombinerDescription;
struct ComputeProgramHandle;
struct ConstantBufferHandle;

// The client's records of objects made through it. Callers hold the record
// at once; the real device's object is filled in by the render thread when
// it runs the creation command, or by the client when it forwards.
struct ClientDeviceBlendState : DeviceBlendState
{
    const DeviceBlendState* realState = nullptr;
};
struct ClientDeviceDepthState : DeviceDepthState
{
    const DeviceDepthState* realState = nullptr;
};
struct ClientDeviceStencilState : DeviceStencilState
{
    const DeviceStencilState* realState = nullptr;
};
struct ClientDeviceRasterState : DeviceRasterState
{
    const DeviceRasterState* realState = nullptr;
};

// Contents states a surface goes through while tracking is enabled.
enum ClientSurfaceContents
{
    kSurfaceContentsNone = 0,
    kSurfaceContentsCleared = 1,
    kSurfaceContentsRendered = 2,
    kSurfaceContentsSwitchedAway = 3,
};

struct ClientRenderSurface : RenderSurfaceBase
{
    RenderSurfaceHandle realSurface = nullptr;
    uint32_t dimension = 2;
    uint32_t depthFormat = 0;
    int32_t contentsState = kSurfaceContentsNone;
};

struct ClientTextureCombiners
{
    TextureCombinersHandle* realCombiners = nullptr;
    TextureCombinerDescription* stages = nullptr;
    int32_t count = 0;
};

struct ClientComputeProgram
{
    ComputeProgramHandle* realProgram = nullptr;
};

struct ClientConstantBuffer
{
    ConstantBufferHandle* realBuffer = nullptr;
    int32_t size = 0;
};
