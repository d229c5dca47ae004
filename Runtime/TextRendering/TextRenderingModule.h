#pragma once

#include "Runtime/IMGUI/ITextRendering.h"

struct EngineModuleCallbacks;

// The text module: published as the text rendering interface from engine
// start-up to shutdown.
class TextRenderingModule final : public TextRendering::ITextRendering
{
public:
    void FlushTextMeshGenerators() override;
    int32_t GetCharacterIndexForWidth(Font* font, const uint16_t* characters, int32_t count, int32_t size,
                                      int32_t style, float width) override;
};

EngineModuleCallbacks* InitializeTextRenderingModule(EngineModuleCallbacks* table);
EngineModuleCallbacks* CleanupTextRenderingModule(EngineModuleCallbacks* table);

// What flushing the cached texts takes; the layout code installs it (null:
// nothing is cached).
typedef void (*TextMeshFlushCallback)();
void SetTextMeshFlushCallback(TextMeshFlushCallback callback);
