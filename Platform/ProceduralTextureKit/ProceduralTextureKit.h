#pragma once

#include <cstddef>
#include <cstdint>

// The procedural-texture kit: a package linker and a CPU rendering engine,
// used through plain functions on handles. Every operation answers 0 on
// success and a nonzero code otherwise.

enum SubstanceKitError : unsigned
{
    kSubstanceOK = 0,
    kSubstanceErrorInvalidArgument = 1,
    kSubstanceErrorInvalidPackage = 2,
    kSubstanceErrorOutOfMemory = 3,
    kSubstanceErrorNotFound = 4,
    kSubstanceErrorTypeMismatch = 5,
    kSubstanceErrorNothingSelected = 6,
    kSubstanceErrorIndexOutOfRange = 7,
};

// Input value types.
enum SubstanceInputType : unsigned
{
    kSubstanceInputFloat = 0,
    kSubstanceInputFloat2 = 1,
    kSubstanceInputFloat3 = 2,
    kSubstanceInputFloat4 = 3,
    kSubstanceInputInteger = 4,
    kSubstanceInputImage = 5,
    kSubstanceInputInteger2 = 8,
    kSubstanceInputInteger3 = 9,
    kSubstanceInputInteger4 = 10,
};

// Node kinds of a package graph.
enum SubstanceNodeKind : uint32_t
{
    kSubstanceNodeConstant = 0,
    kSubstanceNodeGradient = 1,
    kSubstanceNodeChecker = 2,
    kSubstanceNodeValueNoise = 3,
    kSubstanceNodeBlend = 4,
    kSubstanceNodeImageInput = 5,
    kSubstanceNodeShuffle = 6,
};

// Pixel formats of an image handed to an image input; bit 4 marks 16-bit
// components.
enum SubstanceImagePixelFormat : uint8_t
{
    kSubstanceImageRGBA8 = 0,
    kSubstanceImageRGB8 = 8,
    kSubstanceImageRGBA16 = 16,
    kSubstanceImageRGB16 = 24,
    kSubstanceImageL16 = 28,
};

// Output format codes of a shuffled output.
enum
{
    kSubstanceOutputRGBA8 = 0,
    kSubstanceOutputPVRTC4 = 7,
};

// Largest side of an output (log2 11) and of an image input.
constexpr int kSubstanceMaxOutputSizeLog2 = 11;
constexpr int kSubstanceMaxImageInputSide = 4096;

struct SubstanceLinkerContext;
struct SubstanceLinkerHandle;
struct SubstanceContext;
struct SubstanceHandle;

// One computed output: a pixel buffer from the engine's allocation callback,
// owned by whoever takes it.
struct SubstanceTexture
{
    void* buffer;
    uint16_t width;
    uint16_t height;
    // kSubstanceOutputRGBA8 or kSubstanceOutputPVRTC4.
    uint8_t pixelFormat;
    uint8_t reserved;
    uint8_t mipmapCount;
    uint8_t reserved2;
};
static_assert(sizeof(SubstanceTexture) == 16);

// The 32-byte image record of an image input. The kit writes the request
// (offsets 16 to 31) and calls back; the callee fills the buffer, the size
// and format it hands over (offsets 0 to 14). Rows are tightly packed; the
// buffer stays the callee's and must live until the computation ends.
struct SubstanceTextureInput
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
static_assert(sizeof(SubstanceTextureInput) == 32);

// Bytes per pixel of an image-input format; 0 for a format the kit does not take.
unsigned substanceImageBytesPerPixel(unsigned format);

struct SubstanceInputDesc
{
    uint32_t inputUID;
    uint32_t type;
    const char* identifier;
    float defaultValue[4];
};

struct SubstanceOutputDesc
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
struct SubstanceChannelEntry
{
    uint32_t sourceOutputUID;
    uint32_t sourceChannel;
    float rangeStart;
    float rangeEnd;
};
struct SubstanceChannelBlock
{
    SubstanceChannelEntry channels[4];
    uint32_t useRanges;
};
static_assert(sizeof(SubstanceChannelBlock) == 68);

// The resource record of a memory budget: bytes 4 to 35 are processor-use
// bytes, bytes 72 to 79 the budget (0 no limit).
struct SubstanceBudgetRecord
{
    uint8_t bytes[112];
};

// Linker callback 4: (kind 0 output / 1 input, old UID, new UID).
typedef void (*SubstanceLinkerUIDChangedCallback)(unsigned kind, unsigned oldUID, unsigned newUID);
constexpr unsigned kSubstanceLinkerCallbackUIDChanged = 4;

// Engine callbacks.
constexpr unsigned kSubstanceCallbackOutputComputed = 2;
constexpr unsigned kSubstanceCallbackOverBudget = 3;
constexpr unsigned kSubstanceCallbackMalloc = 5;
constexpr unsigned kSubstanceCallbackFree = 6;
constexpr unsigned kSubstanceCallbackImageInput = 9;
constexpr unsigned kSubstanceCallbackPassThrough = 10;
typedef void (*SubstanceOutputComputedCallback)(SubstanceHandle* handle, unsigned outputIndex);
typedef void (*SubstanceOverBudgetCallback)();
typedef void* (*SubstanceMallocCallback)(size_t bytes, size_t alignment);
typedef void (*SubstanceFreeCallback)(void* pointer);
typedef void (*SubstanceImageInputCallback)(SubstanceHandle* handle, unsigned inputIndex, SubstanceTextureInput* image);
typedef void* (*SubstancePassThroughCallback)(void* value);

// Push flags.
constexpr unsigned kSubstanceInputHint = 0x800;
constexpr unsigned kSubstanceOutputsSynchronous = 2;

// Linker.
unsigned substanceLinkerContextInit(SubstanceLinkerContext** context, unsigned version, unsigned variant);
unsigned substanceLinkerContextSetCallback(SubstanceLinkerContext* context, unsigned index, void* function);
unsigned substanceLinkerHandleInit(SubstanceLinkerHandle** handle, SubstanceLinkerContext* context);
unsigned substanceLinkerHandlePushAssemblyMemory(SubstanceLinkerHandle* handle, const void* data, size_t size);
unsigned substanceLinkerHandleCreateShuffledOutput(SubstanceLinkerHandle* handle, unsigned* newUID, unsigned format,
                                                   unsigned mipmaps, unsigned channelValue,
                                                   const SubstanceChannelBlock* block);
unsigned substanceLinkerHandleSetInputConstant(SubstanceLinkerHandle* handle, unsigned inputUID, const int values[4]);
enum
{
    kSubstanceSelectOne = 1,
    kSubstanceSelectNone = 2,
};
unsigned substanceLinkerHandleSelectOutputs(SubstanceLinkerHandle* handle, unsigned mode, unsigned uid);
unsigned substanceLinkerHandleLink(SubstanceLinkerHandle* handle, const void** data, size_t* size);
unsigned substanceLinkerHandleRelease(SubstanceLinkerHandle* handle);
unsigned substanceLinkerContextRelease(SubstanceLinkerContext* context);

// Reads the size a linked block carries; 0 when the header is not one.
size_t substanceLinkedDataSize(const void* data, size_t available);

// Engine.
unsigned substanceContextInit(SubstanceContext** context, void* userData, unsigned version, unsigned flags);
unsigned substanceContextSetCallback(SubstanceContext* context, unsigned index, void* function);
void* substanceContextGetUserData(SubstanceContext* context);
unsigned substanceContextRelease(SubstanceContext* context);

// size 0: the block's own size is used.
unsigned substanceHandleInit(SubstanceHandle** handle, SubstanceContext* context, const void* linkedData, size_t size,
                             unsigned flags);
unsigned substanceHandleGetInputDesc(SubstanceHandle* handle, unsigned index, SubstanceInputDesc* desc);
unsigned substanceHandlePushSetInput(SubstanceHandle* handle, unsigned flags, unsigned inputIndex, unsigned type,
                                     const void* value);
unsigned substanceHandlePushOutputs(SubstanceHandle* handle, unsigned flags, const unsigned* uids, unsigned count,
                                    void* userData);
unsigned substanceHandlePushMemoryBudget(SubstanceHandle* handle, unsigned flags, const SubstanceBudgetRecord* record,
                                         void* reserved, unsigned reserved2);
unsigned substanceHandleStart(SubstanceHandle* handle, unsigned flags);
unsigned substanceHandleFlush(SubstanceHandle* handle);
unsigned substanceHandleGetOutputDesc(SubstanceHandle* handle, unsigned outputIndex, SubstanceOutputDesc* desc);
unsigned substanceHandleGetOutputCount(SubstanceHandle* handle);
unsigned substanceHandleGetInputCount(SubstanceHandle* handle);
unsigned substanceHandleTakeOutputs(SubstanceHandle* handle, unsigned flags, unsigned uid, unsigned count,
                                    SubstanceTexture* out);
SubstanceContext* substanceHandleGetContext(SubstanceHandle* handle);
unsigned substanceHandleRelease(SubstanceHandle* handle);

// Bytes of one output level chain as the engine lays it out.
size_t substanceOutputLevelBytes(unsigned width, unsigned height, unsigned format);

// The shared value-noise function of the kit: a lattice of hashed values
// every 1/frequency of the output, smoothly interpolated. Exposed so callers
// can check and compare against it.
uint32_t substanceNoiseHash(int32_t x, int32_t y, uint32_t seed);
