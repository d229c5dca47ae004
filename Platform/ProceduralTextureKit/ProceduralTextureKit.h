#pragma once

#include <cstddef>
#include <cstdint>

// The procedural-texture kit: a package linker and a CPU rendering engine,
// used through plain functions on handles. Every operation answers 0 on
// success and a nonzero code otherwise.

enum ProceduralKitKitError : unsigned
{
    kProceduralKitOK = 0,
    kProceduralKitErrorInvalidArgument = 1,
    kProceduralKitErrorInvalidPackage = 2,
    kProceduralKitErrorOutOfMemory = 3,
    kProceduralKitErrorNotFound = 4,
    kProceduralKitErrorTypeMismatch = 5,
    kProceduralKitErrorNothingSelected = 6,
    kProceduralKitErrorIndexOutOfRange = 7,
};

// Input value types.
enum ProceduralKitInputType : unsigned
{
    kProceduralKitInputFloat = 0,
    kProceduralKitInputFloat2 = 1,
    kProceduralKitInputFloat3 = 2,
    kProceduralKitInputFloat4 = 3,
    kProceduralKitInputInteger = 4,
    kProceduralKitInputImage = 5,
    kProceduralKitInputInteger2 = 8,
    kProceduralKitInputInteger3 = 9,
    kProceduralKitInputInteger4 = 10,
};

// Node kinds of a package graph.
enum ProceduralKitNodeKind : uint32_t
{
    kProceduralKitNodeConstant = 0,
    kProceduralKitNodeGradient = 1,
    kProceduralKitNodeChecker = 2,
    kProceduralKitNodeValueNoise = 3,
    kProceduralKitNodeBlend = 4,
    kProceduralKitNodeImageInput = 5,
    kProceduralKitNodeShuffle = 6,
};

// Pixel formats of an image handed to an image input; bit 4 marks 16-bit
// components.
enum ProceduralKitImagePixelFormat : uint8_t
{
    kProceduralKitImageRGBA8 = 0,
    kProceduralKitImageRGB8 = 8,
    kProceduralKitImageRGBA16 = 16,
    kProceduralKitImageRGB16 = 24,
    kProceduralKitImageL16 = 28,
};

// Output format codes of a shuffled output.
enum
{
    kProceduralKitOutputRGBA8 = 0,
    kProceduralKitOutputPVRTC4 = 7,
};

// Largest side of an output (log2 11) and of an image input.
constexpr int kProceduralKitMaxOutputSizeLog2 = 11;
constexpr int kProceduralKitMaxImageInputSide = 4096;

struct ProceduralKitLinkerContext;
struct ProceduralKitLinkerHandle;
struct ProceduralKitContext;
struct ProceduralKitHandle;

// One computed output: a pixel buffer from the engine's allocation callback,
// owned by whoever takes it.
struct ProceduralKitTexture
{
    void* buffer;
    uint16_t width;
    uint16_t height;
    // kProceduralKitOutputRGBA8 or kProceduralKitOutputPVRTC4.
    uint8_t pixelFormat;
    uint8_t reserved;
    uint8_t mipmapCount;
    uint8_t reserved2;
};
static_assert(sizeof(ProceduralKitTexture) == 16);

// The 32-byte image record of an image input. The kit writes the request
// (offsets 16 to 31) and calls back; the callee fills the buffer, the size
// and format it hands over (offsets 0 to 14). Rows are tightly packed; the
// buffer stays the callee's and must live until the computation ends.
struct ProceduralKitTextureInput
{
    const void* buffer;
    uint16_t width;
    uint16_t height;
    uint8_t pixelFormat;
    uint8_t zero;
    uint8_t mipmapCount;
    uint8_t kitReserved;
    int32_t requestedWidth;
    int32_t requestedHeight;
    uint8_t requestedFormat;
    uint8_t requestedMipmaps;
    uint8_t kitReserved2[6];
};
static_assert(sizeof(ProceduralKitTextureInput) == 32);

// Bytes per pixel of an image-input format; 0 for a format the kit does not take.
unsigned proceduralKitImageBytesPerPixel(unsigned format);

struct ProceduralKitInputDesc
{
    uint32_t inputUID;
    uint32_t type;
    const char* identifier;
    float defaultValue[4];
};

struct ProceduralKitOutputDesc
{
    uint32_t outputUID;
    uint32_t width;
    uint32_t height;
    uint32_t format;
    uint32_t mipmaps;
};

// One entry of a shuffle: destination channels in the order red, green,
// blue, alpha; a value v becomes rangeStart + v * (rangeEnd - rangeStart)
// when the block's flag is 1.
struct ProceduralKitChannelEntry
{
    uint32_t sourceOutputUID;
    uint32_t sourceChannel;
    float rangeStart;
    float rangeEnd;
};
struct ProceduralKitChannelBlock
{
    ProceduralKitChannelEntry channels[4];
    uint32_t useRanges;
};
static_assert(sizeof(ProceduralKitChannelBlock) == 68);

// The resource record of a memory budget: bytes 4 to 35 are processor-use
// bytes, bytes 72 to 79 the budget (0 no limit).
struct ProceduralKitBudgetRecord
{
    uint8_t bytes[112];
};

// Linker callback 4: (kind 0 output / 1 input, old UID, new UID).
typedef void (*ProceduralKitLinkerUIDChangedCallback)(unsigned kind, unsigned oldUID, unsigned newUID);
constexpr unsigned kProceduralKitLinkerCallbackUIDChanged = 4;

// Engine callbacks.
constexpr unsigned kProceduralKitCallbackOutputComputed = 2;
constexpr unsigned kProceduralKitCallbackOverBudget = 3;
constexpr unsigned kProceduralKitCallbackMalloc = 5;
constexpr unsigned kProceduralKitCallbackFree = 6;
constexpr unsigned kProceduralKitCallbackImageInput = 9;
constexpr unsigned kProceduralKitCallbackPassThrough = 10;
typedef void (*ProceduralKitOutputComputedCallback)(ProceduralKitHandle* handle, unsigned outputIndex);
typedef void (*ProceduralKitOverBudgetCallback)();
typedef void* (*ProceduralKitMallocCallback)(size_t bytes, size_t alignment);
typedef void (*ProceduralKitFreeCallback)(void* pointer);
typedef void (*ProceduralKitImageInputCallback)(ProceduralKitHandle* handle, unsigned inputIndex,
                                                ProceduralKitTextureInput* image);
typedef void* (*ProceduralKitPassThroughCallback)(void* value);

// Push flags.
constexpr unsigned kProceduralKitInputHint = 0x800;
constexpr unsigned kProceduralKitOutputsSynchronous = 2;

// Linker.
unsigned proceduralKitLinkerContextInit(ProceduralKitLinkerContext** context, unsigned version, unsigned variant);
unsigned proceduralKitLinkerContextSetCallback(ProceduralKitLinkerContext* context, unsigned index, void* function);
unsigned proceduralKitLinkerHandleInit(ProceduralKitLinkerHandle** handle, ProceduralKitLinkerContext* context);
unsigned proceduralKitLinkerHandlePushAssemblyMemory(ProceduralKitLinkerHandle* handle, const void* data, size_t size);
unsigned proceduralKitLinkerHandleCreateShuffledOutput(ProceduralKitLinkerHandle* handle, unsigned* newUID,
                                                       unsigned format, unsigned mipmaps, unsigned channelValue,
                                                       const ProceduralKitChannelBlock* block);
unsigned proceduralKitLinkerHandleSetInputConstant(ProceduralKitLinkerHandle* handle, unsigned inputUID,
                                                   const int values[4]);
enum
{
    kProceduralKitSelectOne = 1,
    kProceduralKitSelectNone = 2,
};
unsigned proceduralKitLinkerHandleSelectOutputs(ProceduralKitLinkerHandle* handle, unsigned mode, unsigned uid);
unsigned proceduralKitLinkerHandleLink(ProceduralKitLinkerHandle* handle, const void** data, size_t* size);
unsigned proceduralKitLinkerHandleRelease(ProceduralKitLinkerHandle* handle);
unsigned proceduralKitLinkerContextRelease(ProceduralKitLinkerContext* context);

// Reads the size a linked block carries; 0 when the header is not one.
size_t proceduralKitLinkedDataSize(const void* data, size_t available);

// Engine.
unsigned proceduralKitContextInit(ProceduralKitContext** context, void* userData, unsigned version, unsigned flags);
unsigned proceduralKitContextSetCallback(ProceduralKitContext* context, unsigned index, void* function);
void* proceduralKitContextGetUserData(ProceduralKitContext* context);
unsigned proceduralKitContextRelease(ProceduralKitContext* context);

// size 0: the block's own size is used.
unsigned proceduralKitHandleInit(ProceduralKitHandle** handle, ProceduralKitContext* context, const void* linkedData,
                                 size_t size, unsigned flags);
unsigned proceduralKitHandleGetInputDesc(ProceduralKitHandle* handle, unsigned index, ProceduralKitInputDesc* desc);
unsigned proceduralKitHandlePushSetInput(ProceduralKitHandle* handle, unsigned flags, unsigned inputIndex,
                                         unsigned type, const void* value);
unsigned proceduralKitHandlePushOutputs(ProceduralKitHandle* handle, unsigned flags, const unsigned* uids,
                                        unsigned count, void* userData);
unsigned proceduralKitHandlePushMemoryBudget(ProceduralKitHandle* handle, unsigned flags,
                                             const ProceduralKitBudgetRecord* record, void* reserved,
                                             unsigned reserved2);
unsigned proceduralKitHandleStart(ProceduralKitHandle* handle, unsigned flags);
unsigned proceduralKitHandleFlush(ProceduralKitHandle* handle);
unsigned proceduralKitHandleGetOutputDesc(ProceduralKitHandle* handle, unsigned outputIndex,
                                          ProceduralKitOutputDesc* desc);
unsigned proceduralKitHandleGetOutputCount(ProceduralKitHandle* handle);
unsigned proceduralKitHandleGetInputCount(ProceduralKitHandle* handle);
unsigned proceduralKitHandleTakeOutputs(ProceduralKitHandle* handle, unsigned flags, unsigned uid, unsigned count,
                                        ProceduralKitTexture* out);
ProceduralKitContext* proceduralKitHandleGetContext(ProceduralKitHandle* handle);
unsigned proceduralKitHandleRelease(ProceduralKitHandle* handle);

// Bytes of one output level chain as the engine lays it out.
size_t proceduralKitOutputLevelBytes(unsigned width, unsigned height, unsigned format);

// The shared value-noise function of the kit: a lattice of hashed values
// every 1/frequency of the output, smoothly interpolated. Exposed so callers
// can check and compare against it.
uint32_t proceduralKitNoiseHash(int32_t x, int32_t y, uint32_t seed);
