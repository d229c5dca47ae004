/*
 * Builds vertex declarations for the OpenGL ES device and, at a draw, turns one into attribute
 * pointers. The cache class copies a raw layout into a declaration and later frees it under the
 * same memory label. SetupVertexAttributesGLES walks the program's input mask: an input names a
 * channel, the channel gives a stream, offset and format, and the stream gives the buffer and
 * stride. An input that fails a check on this path is skipped and gets no pointer.
 */
#include "Runtime/GfxDevice/opengles/VertexDeclarationGLES.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/DrawBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GlesCaps.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

VertexDeclarationGLES::VertexDeclarationGLES()
{
    for (ChannelInfo& channel : m_Layout.channels)
        channel = ChannelInfo();
}

VertexDeclaration* VertexDeclarationCacheGLES::CreateVertexDeclaration(const void* layout)
{
    // The layout arrives untyped, so it must point at a whole VertexChannelLayout. Copying bytes
    // asks no alignment of that pointer.
    VertexChannelLayout copy;
    std::memcpy(&copy, layout, sizeof(copy));
    return VANTU_NEW(VertexDeclarationGLES, kMemGfxDevice, copy);
}

void VertexDeclarationCacheGLES::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    if (declaration != nullptr)
        VANTU_DELETE(declaration, kMemGfxDevice);
}

namespace
{
enum
{
    kInputPosition = 0,
    kInputColor = 1,
    kInputNormal = 2,
    kInputTexCoordNoUnit = 3,
    kInputTexCoord0 = 4,
    kInputTexCoord7 = 11,
    kInputGeneric0 = 12,
    kInputGeneric15 = 27,
};

uint32_t GLTypeOfChannelFormat(int format)
{
    switch (format)
    {
        case kChannelFormatFloat:
            return GL_FLOAT;
        case kChannelFormatFloat16:
            // The half-float enum of core ES 3.0 differs from that of the ES 2.0 extension, so the
            // value comes from the caps.
            return GetGraphicsCapsGLES().halfFloatVertexType;
        case kChannelFormatColor:
            return GL_UNSIGNED_BYTE;
        case kChannelFormatByte:
            return GL_BYTE;
        case kChannelFormatUInt32:
            return GL_UNSIGNED_INT;
        default:
            ErrorString("Unknown channel format!");
            return GL_FLOAT;
    }
}
}  // namespace

void SetupVertexAttributesGLES(GfxDevice& device, const ChannelAssigns& assigns, const VertexDeclaration* declaration,
                               const VertexStreamSource* streams, int streamCount, uint32_t vertexCount,
                               uint32_t baseVertex)
{
    const int maxAttributes = GetGraphicsCapsGLES().maxVertexAttribs;
    // Arrays left enabled by an earlier draw are switched off first, except attribute 0, which
    // keeps its state. This precedes the null check, so a null declaration still disables the
    // others.
    for (int index = 1; index < maxAttributes; ++index)
        gGles.glDisableVertexAttribArray(GLuint(index));
    if (declaration == nullptr)
        return;
    const VertexChannelLayout& layout = static_cast<const VertexDeclarationGLES*>(declaration)->m_Layout;

    uint32_t boundName = 0;
    uint32_t mask = assigns.inputMask;
    for (int input = 0; mask != 0 && input < VertexChannelBindings::kMaxInputs; ++input, mask >>= 1)
    {
        if ((mask & 1) == 0)
            continue;
        // The entry is read as signed: 0xFF becomes -1, and the input is skipped.
        int channel = int8_t(assigns.channelForInput[input]);
        if (channel < 0 || channel >= kShaderChannelCount)
            continue;
        const ChannelInfo& info = layout.channels[channel];
        if (info.dimension == 0)
            continue;

        uint32_t type = GLTypeOfChannelFormat(info.format);
        // A colour is four unsigned bytes, so it has four components whatever its dimension says.
        int components = info.format == kChannelFormatColor ? 4 : info.dimension;

        VertexStreamSource source;
        if (info.stream > streamCount)
            continue;
        // With two streams, channels of streams 0 and 1 read the caller's buffers, stream 2 reads
        // the defaults and stream 3 was skipped above.
        if (info.stream == streamCount)
        {
            if (vertexCount == 0)
                continue;
            int defaults = (channel == kShaderChannelNormal || channel == kShaderChannelTangent) ? 1 : 0;
            source = device.GetDefaultVertexStream(defaults, vertexCount);
        }
        else
        {
            source = streams[info.stream];
        }
        if (source.buffer == nullptr)
            continue;
        DataBufferGLES* data = static_cast<VertexBufferGLES*>(source.buffer)->GetDataBuffer();
        if (data == nullptr)
            continue;
        // glVertexAttribPointer records the buffer bound at the time of the call, so the bind must
        // come first. Consecutive channels in one buffer share a bind.
        if (data->GetName() != boundName)
        {
            gGles.glBindBuffer(GL_ARRAY_BUFFER, data->GetName());
            boundName = data->GetName();
        }

        int attribute;
        bool normalized = false;
        if (input == kInputPosition)
        {
            attribute = 0;
        }
        else if (input == kInputColor)
        {
            attribute = 1;
            normalized = true;
        }
        else if (input == kInputNormal)
        {
            attribute = 2;
        }
        else if (input == kInputTexCoordNoUnit)
        {
            PrintConsole("Warning: unspecified texcoord bound\n");
            continue;
        }
        else if (input <= kInputTexCoord7)
        {
            // Input 3 has no attribute, so texcoord 0 (input 4) becomes attribute 3 and texcoord 7
            // (input 11) becomes 10.
            attribute = input - 1;
        }
        else
        {
            // Generic inputs count from attribute 0 again, so generic 3 (input 15) shares
            // attribute 3 with texcoord 0. If the mask holds both, the generic one is set later
            // and wins.
            attribute = input - kInputGeneric0;
            normalized = true;
        }
        if (attribute >= maxAttributes)
        {
            PrintConsole("Warning: Exceeds maximum vertex attributes.\n");
            continue;
        }

        gGles.glEnableVertexAttribArray(GLuint(attribute));
        // With offset 12, stride 32 and baseVertex 100, the attribute starts at byte 3212.
        const void* offset =
            reinterpret_cast<const void*>(uintptr_t(info.offset) + uintptr_t(baseVertex) * uintptr_t(source.stride));
        // The integer call hands the shader unconverted integers; without that entry point the
        // values are converted to floats.
        if (type == GL_UNSIGNED_INT && gGles.vertexAttribIPointer != nullptr)
            gGles.vertexAttribIPointer(GLuint(attribute), components, type, GLsizei(source.stride), offset);
        else
            gGles.glVertexAttribPointer(GLuint(attribute), components, type, normalized ? GL_TRUE : GL_FALSE,
                                        GLsizei(source.stride), offset);
    }
}
