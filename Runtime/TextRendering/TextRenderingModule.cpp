#include "Runtime/TextRendering/TextRenderingModule.h"

#include <new>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Modules/EngineModuleRegistry.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Startup/RegistrationLists.h"
#include "Runtime/TextRendering/Font.h"

namespace
{
TextRenderingModule* g_Module = nullptr;
TextMeshFlushCallback g_Flush = nullptr;
}  // namespace

void SetTextMeshFlushCallback(TextMeshFlushCallback callback)
{
    g_Flush = callback;
}

void TextRenderingModule::FlushTextMeshGenerators()
{
    if (g_Flush != nullptr)
        g_Flush();
}

int32_t TextRenderingModule::GetCharacterIndexForWidth(Font* font, const uint16_t* characters, int32_t count,
                                                       int32_t size, int32_t style, float width)
{
    if (font == nullptr)
        return -1;
    return font->GetCharacterIndexForWidth(characters, count, size, style, width);
}

EngineModuleCallbacks* InitializeTextRenderingModule(EngineModuleCallbacks* table)
{
    if (g_Module == nullptr)
        g_Module = new (VANTU_MALLOC(kMemFont, sizeof(TextRenderingModule))) TextRenderingModule();
    SetTextRenderingInterface(g_Module);
    return table;
}

EngineModuleCallbacks* CleanupTextRenderingModule(EngineModuleCallbacks* table)
{
    if (g_Module != nullptr)
    {
        FreeWithLabel(g_Module, kMemFont);
        g_Module = nullptr;
    }
    SetTextRenderingInterface(nullptr);
    if (g_Flush != nullptr)
        g_Flush();
    return table;
}

VANTU_MODULE_REGISTRATION(TextRendering)
{
    AddEngineModuleCallbacks(GetEngineModuleCallbacks(), InitializeTextRenderingModule, DoNothingEngineModuleCallback,
                             CleanupTextRenderingModule);
}
