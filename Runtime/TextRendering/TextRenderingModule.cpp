/*
 * Publishes one module object as the engine's text rendering interface and forwards its calls to
 * TextMeshGenerator and Font. Callers first get a generator for a text and then pass it back to
 * ask for its mesh, size or cursor data. Initialisation also hooks the generator cache's flush to
 * font texture rebuilds and to scene replacement, because cached texts must not outlive either.
 * The registration at the end hands the start and cleanup functions to the engine, and both work
 * on the two file-level pointers.
 */
#include "Runtime/TextRendering/TextRenderingModule.h"

#include <new>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Modules/EngineModuleRegistry.h"
#include "Runtime/Modules/GlobalCallbacks.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Startup/RegistrationLists.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/TextMesh.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"

namespace
{
TextRenderingModule* g_Module = nullptr;
TextMeshFlushCallback g_Flush = nullptr;

// After a font texture rebuild every cached text points at stale glyphs.
void RefreshTexts()
{
    // The cache is emptied first, so a lookup made while the text meshes refresh cannot find an
    // entry with old glyph positions.
    TextMeshGenerator::Flush();
    RefreshAllTextMeshes();
}

// The sixth global callback list: level loading runs it while a newly
// loaded level replaces the scene.
const int kSceneUnloadCallbacks = kAfterLevelLiveCallbacks;
}  // namespace

void SetTextMeshFlushCallback(TextMeshFlushCallback callback)
{
    g_Flush = callback;
}

TextMeshGenerator* TextRenderingModule::GetTextMeshGenerator(const uint16_t* text, int32_t length, Font* font,
                                                             int32_t anchor, int32_t alignment, bool richText,
                                                             bool pixelCorrect, ColorRGBA32 color, int32_t fontSize,
                                                             float wrapWidth, float tabSize, float lineSpacing,
                                                             int32_t style)
{
    // Anchor and alignment share a type, as do wrapWidth, tabSize and lineSpacing, so swapping two
    // of them here would compile without a warning.
    return TextMeshGenerator::Get(text, length, font, anchor, alignment, richText, pixelCorrect, color, fontSize,
                                  wrapWidth, tabSize, lineSpacing, style);
}

Mesh* TextRenderingModule::GetTextMesh(TextMeshGenerator& generator)
{
    return generator.GetMesh();
}

Vector2f TextRenderingModule::GetTextSize(TextMeshGenerator& generator)
{
    // Only the extent is returned; the x and y of the bounds are dropped. Bounds at x = -50 with
    // width 100 give 100.
    const Rectf& bounds = generator.GetBounds();
    return Vector2f(bounds.width, bounds.height);
}

Vector2f TextRenderingModule::GetCursorPosition(TextMeshGenerator& generator, const Rectf& rect, int32_t index)
{
    return generator.GetCursorPosition(rect, index);
}

int32_t TextRenderingModule::GetCursorIndex(TextMeshGenerator& generator, const Rectf& rect, const Vector2f& point)
{
    return generator.GetCursorIndexAtPosition(rect, point);
}

void TextRenderingModule::FlushTextMeshGenerators()
{
    // Null until a callback is installed, and then the call does nothing.
    if (g_Flush != nullptr)
        g_Flush();
}

int32_t TextRenderingModule::GetCharacterIndexForWidth(Font* font, const uint16_t* characters, int32_t count,
                                                       int32_t size, int32_t style, float width)
{
    // -1 is no character index, so a missing font stays distinct from an answer of 0.
    if (font == nullptr)
        return -1;
    return font->GetCharacterIndexForWidth(characters, count, size, style, width);
}

EngineModuleCallbacks* InitializeTextRenderingModule(EngineModuleCallbacks* table)
{
    // The class has virtual functions, so the raw labelled memory needs placement new to become a
    // usable object. A repeated start keeps the existing one.
    if (g_Module == nullptr)
        g_Module = new (VANTU_MALLOC(kMemFont, sizeof(TextRenderingModule))) TextRenderingModule();
    SetTextRenderingInterface(g_Module);
    SetTextMeshFlushCallback(&TextMeshGenerator::Flush);
    SetTextRefreshCallback(&RefreshTexts);
    // Cleanup must name the same list and the same function to take this entry out again.
    RegisterGlobalCallback(kSceneUnloadCallbacks, &TextMeshGenerator::Flush);
    return table;
}

EngineModuleCallbacks* CleanupTextRenderingModule(EngineModuleCallbacks* table)
{
    if (g_Module != nullptr)
    {
        // The memory came from the labelled allocator, so it goes back under the same label and
        // not through delete.
        FreeWithLabel(g_Module, kMemFont);
        g_Module = nullptr;
    }
    SetTextRenderingInterface(nullptr);
    UnregisterGlobalCallback(kSceneUnloadCallbacks, &TextMeshGenerator::Flush);
    // The callback list no longer reaches the cache at this point, so the last flush is called
    // directly.
    if (g_Flush != nullptr)
        g_Flush();
    return table;
}

VANTU_MODULE_REGISTRATION(TextRendering)
{
    AddEngineModuleCallbacks(GetEngineModuleCallbacks(), InitializeTextRenderingModule, DoNothingEngineModuleCallback,
                             CleanupTextRenderingModule);
}
