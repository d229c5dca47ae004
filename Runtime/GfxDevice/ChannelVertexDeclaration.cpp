#include "Runtime/GfxDevice/ChannelVertexDeclaration.h"

#include "Runtime/Startup/ModuleInterfaceRegistry.h"

MeshVertexFormat* ChannelVertexDeclaration::Get()
{
    if (format == nullptr)
    {
        if (IChannelVertexFormats* formats = GetModuleInterface<IChannelVertexFormats>())
            format = formats->GetVertexFormat(channelMask);
    }
    return format;
}
