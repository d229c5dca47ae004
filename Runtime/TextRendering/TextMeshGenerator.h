#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Vector2.h"

class Font;
class Mesh;

// The layout key of a cached text.
struct TextMeshKey
{
    int32_t font = 0;
    int32_t anchor = 0;
    bool pixelCorrect = false;
    float wrapWidth = 0.0f;
    int32_t alignment = 0;
    float lineSpacing = 1.0f;
    float tabSize = 4.0f;
    bool richText = true;
    int32_t fontSize = 0;
    int32_t fontStyle = 0;
    ColorRGBA32 color{255, 255, 255, 255};
};

// One laid-out text held as a hidden mesh, found again by its text and key;
// entries unused for more than five frames are destroyed.
class TextMeshGenerator
{
public:
    typedef std::vector<uint16_t, stl_allocator<uint16_t, kMemFont>> Text;
    typedef std::vector<Vector2f, stl_allocator<Vector2f, kMemFont>> CursorPositions;

    enum
    {
        kAnyAnchor = 9,
        kFramesKept = 5,
    };

    // The cached entry for exactly this text and key, generated on a miss and
    // stamped with the current frame. A null font is the built-in font; null
    // (logged) when there is none.
    static TextMeshGenerator* Get(const uint16_t* text, int32_t length, Font* font, int32_t anchor, int32_t alignment,
                                  bool richText, bool pixelCorrect, ColorRGBA32 color, int32_t fontSize,
                                  float wrapWidth, float tabSize, float lineSpacing, int32_t fontStyle);
    // Destroys the entries not asked for during more than five frames.
    static void CollectUnused();
    // Destroys every entry.
    static void Flush();
    static size_t GetCacheSize();

    ~TextMeshGenerator();

    Mesh* GetMesh() const { return m_Mesh; }
    const Rectf& GetBounds() const { return m_Bounds; }
    const TextMeshKey& GetKey() const { return m_Key; }
    const Text& GetText() const { return m_Text; }
    const CursorPositions& GetCursorPositions() const { return m_CursorPositions; }
    int32_t GetLastUsedFrame() const { return m_LastUsedFrame; }

    Vector2f GetCursorPosition(const Rectf& rect, int32_t index) const;
    int32_t GetCursorIndexAtPosition(const Rectf& rect, const Vector2f& point) const;

private:
    TextMeshGenerator(const uint16_t* text, int32_t length, const TextMeshKey& key);
    void Generate(Font& font);
    void BuildMesh(const struct TextMeshLayoutResult& result);
    bool Matches(const uint16_t* text, int32_t length, const TextMeshKey& key, bool anyAnchor) const;
    friend struct TextMeshCacheAccess;

    Mesh* m_Mesh = nullptr;
    // The engine's shutdown destroys every object before the cache is
    // flushed: the mesh is destroyed here only while its id still names it.
    int32_t m_MeshID = 0;
    Rectf m_Bounds{0, 0, 0, 0};
    TextMeshKey m_Key;
    Text m_Text;
    CursorPositions m_CursorPositions;
    int32_t m_LastUsedFrame = 0;
    uint64_t m_Hash = 0;
};

// Where the entry's block goes inside the rectangle, by its anchor.
Vector2f TextAnchorPoint(const TextMeshGenerator& entry, const Rectf& rect);
