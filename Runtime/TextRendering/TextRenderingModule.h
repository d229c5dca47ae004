#pragma once

#include "Runtime/IMGUI/ITextRendering.h"

struct EngineModuleCallbacks;

// The text module: published as the text rendering interface from engine
// start-up to shutdown.
class TextRenderingModule final : public TextRendering::ITextRendering
{
public:
    TextMeshGenerator* GetTextMeshGenerator(const uint16_t* text, int32_t length, Font* font, int32_t anchor,
                                            int32_t alignment, bool richText, bool pixelCorrect, ColorRGBA32 color,
                                            int32_t fontSize, float wrapWidth, float tabSize, float lineSpacing,
                                            int32_t style) override;
    Mesh* GetTextMesh(TextMeshGenerator& generator) override;
    Vector2f GetTextSize(TextMeshGenerator& generator) override;
    Vector2f GetCursorPosition(TextMeshGenerator& generator, const Rectf& rect, int32_t index) override;
    int32_t GetCursorIndex(TextMeshGenerator& generator, const Rectf& rect, const Vector2f& point) override;
    void FlushTextMeshGenerators() override;
    int32_t GetCharacterIndexForWidth(Font* font, const uint16_t* characters, int32_t count, int32_t size,
                                      int32_t style, float width) override;
};

EngineModuleCallbacks* InitializeTextRenderingModule(EngineModuleCallbacks* table);
EngineModuleCallbacks* CleanupTextRenderingModule(EngineModuleCallbacks* table);

// What flushing the cached texts takes; the module installs the text mesh
// cache's flush at start (null: nothing is cached).
typedef void (*TextMeshFlushCallback)();
void SetTextMeshFlushCallback(TextMeshFlushCallback callback);
