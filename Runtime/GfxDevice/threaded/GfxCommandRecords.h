/*
 * Defines the fixed-size payloads that the threaded client writes into the command stream and the
 * render thread reads back. The stream stores no length per command, so a record's size and field
 * offsets are the protocol itself: both sides must change together. Pointers and proxies travel as
 * uint64_t, which keeps their width the same whatever the platform's pointer size. Named pad
 * fields fill gaps before 64-bit fields or round a record up, and static asserts stop the build
 * when a checked size shifts.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// The fixed records of the device command stream, in the layout both sides
// read and write them. Records holding a 64-bit field are 8-aligned in the
// stream; all others 4-aligned.
struct GfxCmdClear
{
    uint32_t clearFlags;
    float color[4];
    float depth;
    int32_t stencil;
};
static_assert(sizeof(GfxCmdClear) == 28);

// Holds all sixteen values, so it does not fit kGfxCmd_SetWorldMatrixAffine, which sends twelve.
struct GfxCmdMatrix
{
    float m[16];
};
struct GfxCmdVector
{
    float v[4];
};
struct GfxCmdRect
{
    int32_t rect[4];
};

struct GfxCmdLightingFlags
{
    uint8_t lighting;
    uint8_t separateSpecular;
    // Two flag bytes and two of padding put colorMaterial at offset 4.
    uint8_t pad[2];
    uint32_t colorMaterial;
};
static_assert(sizeof(GfxCmdLightingFlags) == 8);

struct GfxCmdMaterial
{
    float ambient[4];
    float diffuse[4];
    float specular[4];
    float emissive[4];
    float shininess;
};
// Seventeen floats make 68 bytes. That is no multiple of 8, which is allowed because the record
// has no 64-bit field and needs only 4-byte alignment.
static_assert(sizeof(GfxCmdMaterial) == 68);

struct GfxCmdSetTexture
{
    uint32_t shaderType;
    int32_t unit;
    int32_t samplerUnit;
    // Three 4-byte fields end at 12; this one moves textureID to its 8-byte boundary at 16.
    uint32_t pad;
    uint64_t textureID;
    uint32_t dimension;
    float mipBias;
};
static_assert(sizeof(GfxCmdSetTexture) == 32);

struct GfxCmdTextureParams
{
    uint64_t textureID;
    uint32_t dimension;
    uint32_t filter;
    uint32_t wrap;
    int32_t anisoLevel;
    uint8_t hasMipMap;
    uint8_t pad[3];
    uint32_t colorSpace;
};
static_assert(sizeof(GfxCmdTextureParams) == 32);

struct GfxCmdCreateGpuProgram
{
    uint64_t sourceText;
    uint64_t parameter;
    uint64_t resultSlot;
};

struct GfxCmdDynamicBatchMesh
{
    float xform[16];
    uint8_t vertexData[96];
    uint32_t firstVertex;
    uint32_t vertexCount;
    // The matrix (64), vertexData (96) and two counts (8) put this at offset 168, already a
    // multiple of 8, so no padding is needed.
    uint64_t indexData;
    uint32_t firstIndex;
    uint32_t indexCount;
};
static_assert(sizeof(GfxCmdDynamicBatchMesh) == 184);

struct GfxCmdStats
{
    int32_t triangles;
    int32_t vertices;
    int32_t drawCalls;
};

struct GfxCmdColorSurface
{
    uint64_t textureID;
    int32_t width;
    int32_t height;
    int32_t samples;
    int32_t depth;
    uint32_t dimension;
    uint32_t format;
    uint32_t createFlags;
    // Rounds 36 bytes up to 40, a multiple of the record's 8-byte alignment. The depth record
    // below has one 4-byte field fewer and needs no pad.
    uint32_t pad;
};
static_assert(sizeof(GfxCmdColorSurface) == 40);

struct GfxCmdDepthSurface
{
    uint64_t textureID;
    int32_t width;
    int32_t height;
    int32_t samples;
    uint32_t dimension;
    uint32_t depthFormat;
    uint32_t createFlags;
};
static_assert(sizeof(GfxCmdDepthSurface) == 32);

struct GfxCmdSurfacePair
{
    uint64_t color;
    uint64_t depth;
};

struct GfxCmdSurfaceFlags
{
    uint64_t surface;
    uint32_t setFlags;
    uint32_t clearFlags;
};

struct GfxCmdNativeTexture
{
    uint64_t textureID;
    uint64_t nativeTexture;
    uint8_t zero;
    uint8_t pad[7];
};
static_assert(sizeof(GfxCmdNativeTexture) == 24);

struct GfxCmdUploadTexture2D
{
    uint64_t textureID;
    uint32_t dimension;
    int32_t dataSize;
    int32_t width;
    int32_t height;
    uint32_t format;
    int32_t mipCount;
    uint32_t uploadFlags;
    uint32_t usageMode;
    uint32_t colorSpace;
    // The ID and nine 4-byte fields take 44 bytes; this completes 48.
    uint32_t pad;
};
static_assert(sizeof(GfxCmdUploadTexture2D) == 48);

struct GfxCmdUploadTextureSubData2D
{
    uint64_t textureID;
    int32_t dataSize;
    int32_t mipLevel;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    uint32_t format;
    uint32_t colorSpace;
};
static_assert(sizeof(GfxCmdUploadTextureSubData2D) == 40);

struct GfxCmdUploadTextureCube
{
    uint64_t textureID;
    int32_t dataSize;
    int32_t faceDataSize;
    int32_t size;
    uint32_t format;
    int32_t mipCount;
    uint32_t uploadFlags;
    uint32_t colorSpace;
    uint32_t pad;
};
static_assert(sizeof(GfxCmdUploadTextureCube) == 40);

struct GfxCmdUploadTexture3D
{
    uint64_t textureID;
    int32_t dataSize;
    int32_t width;
    int32_t height;
    int32_t depth;
    uint32_t format;
    int32_t mipCount;
    uint32_t uploadFlags;
    uint32_t pad;
};
static_assert(sizeof(GfxCmdUploadTexture3D) == 40);

struct GfxCmdCreateSparseTexture
{
    uint64_t textureID;
    int32_t width;
    int32_t height;
    uint32_t format;
    int32_t mipCount;
    uint32_t colorSpace;
    // Five 4-byte fields after the ID end at 28, so this puts resultSlot at 32.
    uint32_t pad;
    uint64_t resultSlot;
};
static_assert(sizeof(GfxCmdCreateSparseTexture) == 40);

struct GfxCmdSparseTile
{
    uint64_t textureID;
    int32_t tileX;
    int32_t tileY;
    int32_t mip;
    int32_t dataSize;
    int32_t rowPitch;
    uint32_t pad;
};
static_assert(sizeof(GfxCmdSparseTile) == 32);

struct GfxCmdPresent
{
    uint8_t signalPresent;
    uint8_t hasRecord;
    uint8_t pad[2];
    uint32_t presentCount;
};
static_assert(sizeof(GfxCmdPresent) == 8);

// The shell's reason for a present; the reason word leads the record.
struct GfxCmdPresentRecord
{
    int32_t reason;
    // Opaque here: only the leading reason has a named field, and the other 32 bytes are carried
    // as they are.
    uint8_t rest[32];
};
static_assert(sizeof(GfxCmdPresentRecord) == 36);

struct GfxCmdImmediateBegin
{
    uint32_t primitiveType;
    uint8_t hasRecord;
    uint8_t pad[3];
};

struct GfxCmdReadback
{
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    uint64_t destination;
    uint64_t resultByte;
};
static_assert(sizeof(GfxCmdReadback) == 32);

struct GfxCmdReadbackToTexture
{
    uint64_t texture;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t dstX;
    int32_t dstY;
    // Six 4-byte fields follow the texture, so this lands on offset 32 without padding.
    uint64_t resultByte;
};
static_assert(sizeof(GfxCmdReadbackToTexture) == 40);

struct GfxCmdGrab
{
    uint64_t color;
    uint64_t depth;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};
static_assert(sizeof(GfxCmdGrab) == 32);

struct GfxCmdBufferUpdate
{
    uint64_t buffer;
    uint32_t usage;
    uint32_t mode;
    // The two 4-byte fields before it fill one word, which puts this 64-bit size at offset 16.
    uint64_t dataSize;
    uint32_t flags;
    uint32_t hasData;
};
static_assert(sizeof(GfxCmdBufferUpdate) == 32);

struct GfxCmdBufferRange
{
    uint64_t buffer;
    uint64_t offset;
    uint64_t size;
};
static_assert(sizeof(GfxCmdBufferRange) == 24);

struct GfxCmdDrawBuffers
{
    // The record holds only the counts of streams and ranges, not the entries themselves.
    // ChannelAssigns takes 36 bytes from offset 24, and the pad brings the total to 64.
    uint64_t indexBuffer;
    int32_t streamCount;
    int32_t rangeCount;
    uint64_t vertexDecl;
    ChannelAssigns channels;
    uint32_t pad;
};
static_assert(sizeof(GfxCmdDrawBuffers) == 64);

// A one-stream draw's fields as their words follow a kGfxCmd_DrawOneStream
// id, group by group (each group only when it changed); the render thread
// keeps the last of each group in this layout.
struct GfxCmdDrawOneStream
{
    uint64_t indexBuffer;
    uint64_t vertexDecl;
    ChannelAssigns channels;
    // The channels group is five words, 40 bytes: 36 of bindings and these 4. Without them
    // streamBuffer would not start on a word boundary at 56.
    uint32_t channelsPad;
    uint64_t streamBuffer;
    int32_t stride;
    // Completes the second word of the stream group, which the writer sends as the stride and 0.
    uint32_t stridePad;
    DrawBuffersRange range;
};
// The offsets matter as much as the size, since a group replaces whole words in the kept record.
// When only the range changed, three words replace bytes 72 to 95 and bytes 0 to 71 stay from the
// previous draw. The groups add up as 1 + 1 + 5 + 2 + 3 = 12 words, or 96 bytes.
static_assert(sizeof(GfxCmdDrawOneStream) == 96 && offsetof(GfxCmdDrawOneStream, channels) == 16 &&
                  offsetof(GfxCmdDrawOneStream, streamBuffer) == 56 && offsetof(GfxCmdDrawOneStream, range) == 72,
              "a one-stream draw is twelve words");

struct GfxCmdStream
{
    uint64_t buffer;
    int32_t stride;
    uint32_t pad;
};
static_assert(sizeof(GfxCmdStream) == 16);

// A billboard batch the render thread writes itself: the batch's
// parameters, the writer and the member records it reads; the instance data
// follows as streamed floats.
struct GfxCmdBillboardBatch
{
    ChannelAssigns channels;
    uint32_t channelMask;
    uint32_t stride;
    uint32_t vertexCount;
    uint32_t indexCount;
    int32_t topology;
    uint32_t floatCount;
    uint64_t vertexDecl;
    uint64_t writer;
    uint64_t records[4];
};

struct GfxCmdDynamicChunk
{
    uint32_t stride;
    uint32_t vertexCount;
    uint32_t indexCount;
    uint32_t renderMode;
};

struct GfxCmdDynamicDraw
{
    ChannelAssigns channels;
    // Follows the 36 bytes of bindings so that vertexDecl starts at 40.
    uint32_t pad;
    uint64_t vertexDecl;
};
static_assert(sizeof(GfxCmdDynamicDraw) == 48);

struct GfxCmdNamed
{
    uint64_t object;
    // Only the length is in the record; the text is not part of it.
    int32_t length;
    uint32_t pad;
};
static_assert(sizeof(GfxCmdNamed) == 16);

// The source stream {vertex-buffer proxy, stride}, then the skin-weight,
// pose and destination proxies.
struct GfxCmdSkinOnGPU
{
    uint64_t source;
    // Takes a full 64-bit word, so the source pair fills 16 bytes and the three proxies after it
    // stay aligned.
    uint64_t sourceStride;
    uint64_t skinWeights;
    uint64_t pose;
    uint64_t destination;
    uint32_t vertexCount;
    uint32_t bonesPerVertex;
    uint32_t channelMask;
    uint8_t flags;
    // Five 64-bit fields (40), three counts and masks (12), the flags byte and these three make
    // 56.
    uint8_t pad[3];
};
static_assert(sizeof(GfxCmdSkinOnGPU) == 56);

struct GfxCmdLight
{
    GfxVertexLight light;
    // Fills the record to 64 bytes, so GfxVertexLight can change size without moving what follows
    // in the stream. It must stay below 64 bytes: at 64 this array would have no elements, and
    // beyond that the unsigned subtraction wraps to a huge size.
    uint8_t rest[64 - sizeof(GfxVertexLight)];
};
static_assert(sizeof(GfxCmdLight) == 64);

struct GfxCmdFog
{
    GfxFogParams fog;
};
// GfxFogParams is embedded whole, so adding a field to it changes the stream layout and stops the
// build here.
static_assert(sizeof(GfxCmdFog) == 32);
