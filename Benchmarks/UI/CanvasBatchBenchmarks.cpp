// A menu-like canvas of 2,000 quads (twenty panels of a hundred items, eight
// material and texture pairs, neighbouring panels overlapping): its batch
// rebuild against a straightforward one (all-pairs overlap depths, std::sort
// on the same keys, one transform-and-copy pass into a vertex array). And the
// writing of one group's 40,000 vertices against the same transforms and
// colour multiply written with glm.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/glm.hpp>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/UI/CanvasBatch.h"

using namespace UI;

namespace
{
// Elements point into the vertex vector, so it must not grow or move once those pointers are set.
struct MenuCanvas
{
    std::vector<CanvasVertex> vertices;
    std::vector<CanvasElement> elements;
};

// Only position and the first UV vary; the normal faces -z and the tangent runs along x.
CanvasVertex MenuVertex(float x, float y, float u, float v)
{
    return CanvasVertex{{x, y, 0}, {0, 0, -1}, {250, 240, 230, 255}, {u, v}, {0, 0}, {1, 0, 0, -1}};
}

// Builds the canvas on the first call and returns the same one afterwards, so both rebuild
// benchmarks work on identical elements.
const MenuCanvas& Menu()
{
    static MenuCanvas* s_Menu = nullptr;
    if (s_Menu != nullptr)
        return *s_Menu;
    s_Menu = new MenuCanvas();
    const int panels = 20, itemsPerPanel = 100;
    s_Menu->vertices.reserve(size_t(panels * itemsPerPanel * 4));
    for (int panel = 0; panel < panels; ++panel)
    {
        // Panels 200 wide on a 170 pitch: each overlaps its neighbours.
        const float panelX = float(panel % 5) * 170.0f, panelY = float(panel / 5) * 170.0f;
        for (int item = 0; item < itemsPerPanel; ++item)
        {
            // Ten items per row, 18 wide on a pitch of 20, leave gaps inside a panel, so overlaps
            // come only from neighbouring panels. Item 57 of panel 6 lands at x = 170 + 140 = 310,
            // y = 170 + 100 = 270.
            const float x = panelX + float(item % 10) * 20.0f, y = panelY + float(item / 10) * 20.0f;
            const size_t first = s_Menu->vertices.size();
            s_Menu->vertices.push_back(MenuVertex(x, y, 0, 0));
            s_Menu->vertices.push_back(MenuVertex(x, y + 18, 0, 1));
            s_Menu->vertices.push_back(MenuVertex(x + 18, y + 18, 1, 1));
            s_Menu->vertices.push_back(MenuVertex(x + 18, y, 1, 0));
            CanvasElement element;
            // The pair changes every 25 items and shifts by three per panel: panel 2, item 60
            // gives (6 + 2) % 8 = 0. The remainder and quotient by 4 then make eight distinct
            // material and texture combinations.
            const int pair = (panel * 3 + item / 25) % 8;
            element.materialID = 100 + pair % 4;
            element.textureID = 200 + pair / 4;
            element.pairIndex = int32_t(s_Menu->elements.size());
            element.matrix.SetTranslate(Vector3f(-512, -384, 0));
            element.color = ColorRGBAf(1, 1, 1, 0.9f);
            for (size_t v = first; v < first + 4; ++v)
                element.localBounds.Encapsulate(s_Menu->vertices[v].position);
            element.vertexCount = 4;
            // Holds the index of the first vertex for now, not an address, because the vector is
            // still being filled. It must not be dereferenced before the loop below.
            element.vertices = reinterpret_cast<const CanvasVertex*>(first);
            s_Menu->elements.push_back(element);
        }
    }
    // With all vertices in place, the indices become real pointers. The canvas rectangle is
    // computed here as well, and PeerOverlap depends on it.
    for (CanvasElement& element : s_Menu->elements)
    {
        element.vertices = s_Menu->vertices.data() + reinterpret_cast<size_t>(element.vertices);
        ComputeElementCanvasRect(element);
    }
    return *s_Menu;
}

void CanvasRebuild_Ours(benchmark::State& state)
{
    EnsureEngineClassesInitialized();
    const MenuCanvas& menu = Menu();
    // Kept across iterations, so only the first update starts from an empty map; clearing it is
    // left until after the timing.
    CanvasBatchMap batches;
    for (auto _ : state)
    {
        UpdateCanvasBatches(menu.elements.data(), int32_t(menu.elements.size()), batches, 1.0f);
        benchmark::DoNotOptimize(batches);
        benchmark::ClobberMemory();
    }
    ClearCanvasBatches(batches);
}
BENCHMARK(CanvasRebuild_Ours)->Unit(benchmark::kMicrosecond);

// The index leads back to the element after sorting; the other fields are the sort keys.
struct PeerKey
{
    int32_t depth, index, pair, material, texture;
};

bool PeerOverlap(const CanvasElement& a, const CanvasElement& b)
{
    // Negates the four ways of being apart. The comparisons are strict, so touching edges count as
    // overlap: spans 0-18 and 18-36 overlap, 0-18 and 20-38 do not.
    return !(a.rectX + a.rectWidth < b.rectX || a.rectX > b.rectX + b.rectWidth || a.rectY + a.rectHeight < b.rectY ||
             a.rectY > b.rectY + b.rectHeight);
}

// The vertex pass both writers make: matrix, normal and tangent transforms,
// the colour multiply with byte conversion.
void PeerWriteVertices(const CanvasElement& element, float tintAlpha, CanvasVertex* out)
{
    glm::mat4 m;
    // A raw copy of sixteen floats, which relies on both matrices storing them in the same column
    // order.
    std::memcpy(&m[0][0], element.matrix.GetPtr(), sizeof(m));
    glm::mat3 n(m);
    const float length = glm::length(n[0]);
    // The 3x3 part drops the translation, and dividing by its first column's length removes the
    // scale: a scale of 2 is multiplied by 0.5. This keeps unit normals only under uniform scale;
    // a column near zero length is left alone to avoid dividing by it.
    n *= length <= 1e-6f ? 1.0f : 1.0f / length;
    const glm::vec4 tint(element.color.r, element.color.g, element.color.b,
                         element.color.a * tintAlpha * element.alpha);
    for (int32_t v = 0; v < element.vertexCount; ++v)
    {
        const CanvasVertex& s = element.vertices[v];
        CanvasVertex& d = out[v];
        const glm::vec4 p = m * glm::vec4(s.position.x, s.position.y, s.position.z, 1.0f);
        d.position = Vector3f(p.x, p.y, p.z);
        const glm::vec3 normal = n * glm::vec3(s.normal.x, s.normal.y, s.normal.z);
        d.normal = Vector3f(normal.x, normal.y, normal.z);
        // Adding 0.5 before the truncating casts rounds to nearest, and the clamp keeps the result
        // within a byte. An alpha of 255 with a tint of 0.375 gives 95.625 + 0.5, stored as 96.
        const glm::vec4 colour =
            glm::clamp(glm::vec4(s.color.r, s.color.g, s.color.b, s.color.a) / 255.0f * tint, 0.0f, 1.0f) * 255.0f +
            0.5f;
        d.color = ColorRGBA32(uint8_t(colour.r), uint8_t(colour.g), uint8_t(colour.b), uint8_t(colour.a));
        d.uv0 = s.uv0;
        d.uv1 = s.uv1;
        const glm::vec3 tangent = n * glm::vec3(s.tangent.x, s.tangent.y, s.tangent.z);
        // Only xyz is a direction to rotate; w passes through unchanged.
        d.tangent = Vector4f(tangent.x, tangent.y, tangent.z, s.tangent.w);
    }
}

void CanvasRebuild_Peer(benchmark::State& state)
{
    const MenuCanvas& menu = Menu();
    const std::vector<CanvasElement>& elements = menu.elements;
    std::vector<PeerKey> keys(elements.size());
    std::vector<CanvasVertex> out(menu.vertices.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < elements.size(); ++i)
        {
            const CanvasElement& element = elements[i];
            int32_t depth = 0;
            // Tests each earlier element, about two million pairs for 2,000 elements. The keys
            // were left sorted by the previous iteration, but those below i have already been
            // rewritten in element order, so keys[k] belongs to element k.
            for (size_t k = 0; k < i; ++k)
            {
                if (!PeerOverlap(elements[k], element))
                    continue;
                const bool same =
                    elements[k].materialID == element.materialID && elements[k].textureID == element.textureID;
                // An element can share the depth of what it covers only if material and texture
                // match; otherwise it goes one above. Covering a different pair at depth 2 and a
                // matching one at 3 gives 3, and covering nothing gives 0.
                depth = std::max(depth, same ? keys[k].depth : keys[k].depth + 1);
            }
            keys[i] = PeerKey{depth, int32_t(i), element.pairIndex, element.materialID, element.textureID};
        }
        std::sort(keys.begin(), keys.end(),
                  [](const PeerKey& a, const PeerKey& b)
                  {
                      if (a.depth != b.depth)
                          return a.depth < b.depth;
                      if (a.material != b.material)
                          return a.material < b.material;
                      if (a.texture != b.texture)
                          return a.texture < b.texture;
                      // The pair index is unique per element, so no two keys tie and the unstable
                      // sort still gives one fixed order.
                      return a.pair < b.pair;
                  });
        CanvasVertex* at = out.data();
        // Elements are written back to back in sorted order. Their vertex counts add up to the
        // size of the output, so the cursor ends exactly at its end.
        for (const PeerKey& key : keys)
        {
            const CanvasElement& element = elements[size_t(key.index)];
            PeerWriteVertices(element, 1.0f, at);
            at += element.vertexCount;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CanvasRebuild_Peer)->Unit(benchmark::kMicrosecond);

struct GroupVertices
{
    std::vector<CanvasVertex> source, out;
    CanvasElement element;
};

// Built once and shared by both writing benchmarks; the element points into the source vector,
// which is not resized afterwards.
const GroupVertices& Group()
{
    static GroupVertices* s_Group = nullptr;
    if (s_Group != nullptr)
        return *s_Group;
    s_Group = new GroupVertices();
    s_Group->source.resize(40000);
    for (size_t v = 0; v < s_Group->source.size(); ++v)
    {
        // A grid of 200 by 200 points. The colour bytes wrap modulo 256, so vertex 300 gets 44,
        // 132 and 52, which varies the input to the colour multiply.
        const float x = float(v % 200), y = float(v / 200);
        s_Group->source[v] = CanvasVertex{
            {x, y, 0}, {0, 0, -1},   {uint8_t(v), uint8_t(v * 3), uint8_t(v * 7), 255}, {x / 200.0f, y / 200.0f},
            {0, 0},    {1, 0, 0, -1}};
    }
    s_Group->out.resize(s_Group->source.size());
    CanvasElement& element = s_Group->element;
    // The quaternion holds the sine and cosine of 15 degrees, a turn of 30 degrees about z. With
    // the scale of 2, the normals and tangents need rescaling to stay unit length.
    element.matrix.SetTRS(Vector3f(-100, -100, 5), Quaternionf(0, 0, 0.2588190f, 0.9659258f), Vector3f(2, 2, 2));
    element.color = ColorRGBAf(0.9f, 0.8f, 1.0f, 0.75f);
    element.alpha = 0.5f;
    element.vertices = s_Group->source.data();
    element.vertexCount = int32_t(s_Group->source.size());
    return *s_Group;
}

void CanvasWriteVertices_Ours(benchmark::State& state)
{
    // The group was allocated as a non-const object, so casting const away to write its output is
    // well defined. The source stays as it is, so each iteration does the same work.
    GroupVertices& group = const_cast<GroupVertices&>(Group());
    for (auto _ : state)
    {
        // A new box per iteration, so bounds do not carry over from the last one. The peer
        // computes no bounds.
        MinMaxAABB box;
        WriteCanvasElementVertices(group.element, 255, false, group.out.data(), box);
        benchmark::DoNotOptimize(group.out.data());
        benchmark::DoNotOptimize(box);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CanvasWriteVertices_Ours)->Unit(benchmark::kMicrosecond);

void CanvasWriteVertices_Peer(benchmark::State& state)
{
    GroupVertices& group = const_cast<GroupVertices&>(Group());
    for (auto _ : state)
    {
        PeerWriteVertices(group.element, 1.0f, group.out.data());
        benchmark::DoNotOptimize(group.out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CanvasWriteVertices_Peer)->Unit(benchmark::kMicrosecond);
}  // namespace
