/*
 * Builds a terrain asset and the objects it needs from one JSON entry. Heights come first, from
 * seeded noise flattened round the centre, and everything later reads them: the splat weights take
 * slope and height from the heightmap, the grass takes its density from the first splat layer, and
 * the trees take their height from the ground. MadeAsset gathers the results, with the terrain
 * data as the asset and the generated textures, meshes, material and prefab parts as companions.
 * Textures for the splat layers are looked up by name, so they must have been made earlier.
 * Invalid fields end in Fail, and the code after each check relies on it not returning.
 */
#include "tools/DataFolderWriter/TerrainContent.h"

#include <algorithm>
#include <cmath>

#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Math/PerlinNoise2D.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/MeshFilter.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/TerrainData.h"
#include "tools/DataFolderWriter/ContentReading.h"

namespace ContentWriter
{
// A const array at namespace scope is private to its source file by default; the extern
// declarations in the included header are what make this table, its count and the tree shader's
// path visible to other files.
const TerrainShader kTerrainShaders[] = {
    {"Terrain/Standard", "Terrain/Terrain-Splatmap.shader"},
    {"Hidden/Terrain/Splatmap/Standard-AddPass", "Terrain/Terrain-Splatmap-AddPass.shader"},
    {"Diffuse", "Terrain/Terrain-Splatmap-Base.shader"},
    {"Hidden/Terrain/Details/BillboardWavingDoublePass", "Terrain/Terrain-Details-BillboardWavingGrass.shader"},
    {"Hidden/Terrain/Details/Vertexlit", "Terrain/Terrain-Details-Vertexlit.shader"},
    {"Hidden/Terrain/Details/WavingDoublePass", "Terrain/Terrain-Details-WavingGrass.shader"},
    {"Hidden/Terrain/BillboardTree", "Terrain/Terrain-BillboardTree.shader"},
    {"Hidden/Terrain/Tree Billboard", "Terrain/Terrain-TreeBillboard.shader"},
};
// The count has to be taken here, where the array's length is known: the header declares the array
// without a size, so sizeof cannot be applied to it there.
const size_t kTerrainShaderCount = sizeof(kTerrainShaders) / sizeof(kTerrainShaders[0]);
const char kTreeShaderResource[] = "Terrain/Terrain-Tree.shader";

namespace
{
// Bounds a description cannot push the writer past: the heightmap's finest
// level count the engine reads, and how many splat layers and trees one
// terrain carries.
constexpr int kMaxLevels = 7;
// Eight layers fill exactly two alphamaps, at four colour channels each.
constexpr int kMaxSplatLayers = 8;
constexpr int kMaxTrees = 4000;
// Pixels along each side of an alphamap, whatever the terrain's size: on 200 metres one pixel
// covers about 1.56 metres.
constexpr int kAlphamapSize = 128;
constexpr int kDetailSamples = 16;
constexpr int kGrassTextureSize = 64;
// The raw value of a height of 1. It stays within int16_t, whose largest value is 32767, so no
// height from 0 to 1 can overflow when it is stored.
constexpr float kFullHeight = 32766.0f;

// Rolling ground: three octaves of gradient noise, offset by the seed, from
// 0 to 1.
float Ground(float x, float z, float seed)
{
    // The octaves have wavelengths of 40, 20 and 10 metres and weights of 0.5, 0.25 and 0.125.
    float value = 0.0f, amplitude = 0.5f, frequency = 1.0f / 40.0f, total = 0.0f;
    for (int octave = 0; octave < 3; ++octave)
    {
        value += amplitude * PerlinNoise2D(x * frequency + seed * 17.0f, z * frequency - seed * 11.0f);
        total += amplitude;
        amplitude *= 0.5f;
        frequency *= 2.0f;
    }
    // Dividing by the weights' total, 0.875, keeps the result independent of the octave count. The
    // factor 1.6 then stretches the noise about the middle, so peaks and hollows can go past the
    // range and are cut flat by the clamp.
    return std::clamp(0.5f + 0.5f * value / total * 1.6f, 0.0f, 1.0f);
}

// An S-shaped ramp from 0 at low to 1 at high, level at both ends. low may be the larger of the
// two, which makes the ramp fall as x grows, but they must differ or the division is by zero.
float Smooth(float low, float high, float x)
{
    const float t = std::clamp((x - low) / (high - low), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// A fixed sequence in [0, 1): the same terrain on every build.
struct Sequence
{
    uint32_t state;
    float Next()
    {
        // Unsigned arithmetic wraps at 32 bits, which is part of the sequence. The top 24 bits are
        // used because a float holds that many exactly, so dividing by 2 to the 24th gives a
        // result that never rounds up to 1.
        state = state * 1664525u + 1013904223u;
        return (float)(state >> 8) / 16777216.0f;
    }
};

// Builds a square RGBA texture; pixels must hold size times size entries, row by row. The caller
// adds the result to the companions.
Texture2D* MakeTexture(int size, const std::vector<ColorRGBA32>& pixels, const char* name)
{
    Texture2D* texture =
        static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->InitTexture(size, size, kTexFormatRGBA32, 0);
    texture->SetPixels32(0, pixels.data(), (int)pixels.size());
    texture->SetName(name);
    return texture;
}

// A tuft of blades, opaque where a blade stands and clear between them;
// the detail renderer tints it from healthy to dry.
Texture2D* MakeGrassTexture()
{
    // Pixels start out fully clear, so only those inside a blade need writing.
    std::vector<ColorRGBA32> pixels((size_t)kGrassTextureSize * kGrassTextureSize, ColorRGBA32(0, 0, 0, 0));
    // Each blade is its root's place across the texture, its lean, and the height of its tip, all
    // as fractions of the texture's size.
    const float blades[][3] = {
        {0.2f, 0.05f, 0.8f}, {0.38f, -0.08f, 1.0f}, {0.5f, 0.02f, 0.9f}, {0.64f, 0.1f, 0.95f}, {0.8f, -0.04f, 0.75f}};
    for (int y = 0; y < kGrassTextureSize; ++y)
        for (int x = 0; x < kGrassTextureSize; ++x)
        {
            const float u = ((float)x + 0.5f) / kGrassTextureSize, v = ((float)y + 0.5f) / kGrassTextureSize;
            for (const auto& blade : blades)
            {
                // Each blade leans by its second number and narrows to its tip.
                const float centre = blade[0] + blade[1] * v * v;
                // The half width shrinks from 0.045 at the root to 0 at the tip, so a blade is
                // nearly 6 of the 64 pixels wide at its base.
                const float half = 0.045f * (1.0f - v / blade[2]);
                if (v < blade[2] && std::fabs(u - centre) < half)
                {
                    // Grey from 150 at the root to nearly 255 at the top, which leaves the hue to
                    // the tint.
                    const uint8_t shade = (uint8_t)(150 + 105 * v);
                    pixels[(size_t)y * kGrassTextureSize + (size_t)x] = ColorRGBA32(shade, shade, shade, 255);
                }
            }
        }
    return MakeTexture(kGrassTextureSize, pixels, "Grass Tuft");
}

// Vertex data shared by the whole tree, with separate index lists for the trunk (part 0) and the
// crown (part 1), which become the mesh's two submeshes. Indices are 16 bits wide; the broadleaf,
// the larger of the two trees, uses 174 vertices.
struct TreeMesh
{
    std::vector<Vector3f> positions, normals;
    std::vector<ColorRGBA32> colours;
    std::vector<uint16_t> parts[2];

    // A ring band from radius r0 at height y0 to r1 at y1, into part.
    void Band(int part, int segments, float r0, float y0, float r1, float y1, ColorRGBA32 colour)
    {
        // Bands are appended to the same arrays, so a band's indices must start from the number of
        // vertices already there.
        const uint16_t base = (uint16_t)positions.size();
        // The normal tilts up where the band narrows with height and down where it widens. The
        // lower limit on the height avoids a division by zero for a flat band.
        const float slope = (r0 - r1) / std::max(0.001f, y1 - y0);
        // The loop runs one step past the last segment, so the first pair of vertices is repeated
        // at the seam and a band of 8 segments has 18 vertices. The triangle loop can then join
        // each pair to the next without wrapping round.
        for (int s = 0; s <= segments; ++s)
        {
            const float a = 6.2831853f * (float)s / (float)segments;
            const float c = std::cos(a), n = std::sin(a);
            Vector3f normal(c, slope, n);
            normal = normal / std::sqrt(c * c + slope * slope + n * n);
            positions.push_back(Vector3f(r0 * c, y0, r0 * n));
            positions.push_back(Vector3f(r1 * c, y1, r1 * n));
            normals.push_back(normal);
            normals.push_back(normal);
            colours.push_back(colour);
            colours.push_back(colour);
        }
        for (int s = 0; s < segments; ++s)
        {
            // Even offsets are the lower ring and odd ones the upper. Both triangles of a quad
            // wind the same way, with their face normals pointing outward; changing the order of
            // one would turn it inside out.
            const uint16_t a = (uint16_t)(base + 2 * s);
            for (uint16_t i :
                 {a, (uint16_t)(a + 1), (uint16_t)(a + 2), (uint16_t)(a + 2), (uint16_t)(a + 1), (uint16_t)(a + 3)})
                parts[part].push_back(i);
        }
    }
};

// Two kinds of tree: a broadleaf with a round crown of stacked bands, and a
// conifer of three cones; both on a tapered trunk.
Mesh* MakeTreeMesh(bool conifer)
{
    TreeMesh tree;
    const ColorRGBA32 bark(110, 78, 50, 255);
    // The trunk's open top ends inside the crown: the conifer's lowest cone starts at 1.6, below
    // the trunk's 2.0, and the broadleaf's crown starts at 2.3, below 3.0.
    tree.Band(0, 8, 0.28f, 0.0f, 0.18f, conifer ? 2.0f : 3.0f, bark);
    if (conifer)
    {
        const ColorRGBA32 needles(38, 92, 48, 255);
        for (int tier = 0; tier < 3; ++tier)
        {
            // The cones start at 1.6, 3.4 and 5.2 with radii 2.0, 1.5 and 1.0. Each is 2.6 high
            // but the next starts 1.8 further up, so neighbours overlap by 0.8 and leave no gap.
            const float bottom = 1.6f + 1.8f * (float)tier, r = 2.0f - 0.5f * (float)tier;
            tree.Band(1, 10, r, bottom, 0.05f, bottom + 2.6f, needles);
        }
    }
    else
    {
        const ColorRGBA32 leaves(62, 128, 52, 255);
        const float centre = 4.6f, radius = 2.3f;
        const int rings = 6;
        for (int ring = 0; ring < rings; ++ring)
        {
            // Six steps of 30 degrees from the bottom pole to the top one. The first band goes
            // from radius 0 at height 2.3 to radius 1.15 at about 2.61, and each band begins where
            // the one before ended.
            const float a0 = 3.14159265f * (float)ring / rings - 1.5707963f;
            const float a1 = 3.14159265f * (float)(ring + 1) / rings - 1.5707963f;
            tree.Band(1, 12, radius * std::cos(a0), centre + radius * std::sin(a0), radius * std::cos(a1),
                      centre + radius * std::sin(a1), leaves);
        }
    }
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
    mesh->Reset();
    mesh->SetVertices(tree.positions.data(), (uint32_t)tree.positions.size());
    mesh->SetNormals(tree.normals.data(), (uint32_t)tree.normals.size());
    mesh->SetColors(tree.colours.data(), (uint32_t)tree.colours.size());
    // Submesh 0 is the trunk and submesh 1 the crown, in step with the two material slots
    // MakeTreePrefab fills.
    mesh->SetSubMeshCount(2, false);
    for (int part = 0; part < 2; ++part)
        mesh->SetTrianglesUInt16(tree.parts[part].data(), (uint32_t)tree.parts[part].size(), part, kPrimitiveTriangles);
    mesh->RecalculateBounds();
    mesh->SetName(conifer ? "Conifer" : "Broadleaf");
    return mesh;
}

// A tree prototype's prefab: the mesh drawn with the tree material for
// trunk and crown, and a capsule round the trunk that the terrain's collider
// copies for every tree.
Vantu::GameObject* MakeTreePrefab(Mesh* mesh, Vantu::Material* material, MadeAsset& made)
{
    // The prefab takes its name from the mesh. Each component is added to the companions as well
    // as the object itself, so a component added here later needs its own entry there.
    Vantu::GameObject* prefab = CreateGameObjectWithHideFlags(mesh->GetName(), false, 0, "Transform", nullptr);
    made.companions.push_back(prefab);
    made.companions.push_back(prefab->GetTransform());
    MeshFilter* filter = static_cast<MeshFilter*>(AddComponent(*prefab, ClassID(MeshFilter), nullptr, nullptr));
    filter->SetMeshPPtr(PPtr<Mesh>(mesh->GetInstanceID()));
    made.companions.push_back(filter);
    MeshRenderer* renderer = static_cast<MeshRenderer*>(AddComponent(*prefab, ClassID(MeshRenderer), nullptr, nullptr));
    // One slot for each submesh, both with the same material: bark and leaves differ only in the
    // vertex colours the mesh carries.
    renderer->SetMaterialCount(2);
    for (int i = 0; i < 2; ++i)
        renderer->SetMaterial(PPtr<Vantu::Material>(material->GetInstanceID()), i);
    made.companions.push_back(renderer);
    CapsuleCollider* trunk =
        static_cast<CapsuleCollider*>(AddComponent(*prefab, ClassID(CapsuleCollider), nullptr, nullptr));
    // The capsule stands on the ground and reaches from height 0 to 3, a little wider than the
    // trunk's 0.28 at its base. Both kinds of tree get the same one.
    trunk->SetRadius(0.35f);
    trunk->SetHeight(3.0f);
    trunk->SetCenter(Vector3f(0.0f, 1.5f, 0.0f));
    made.companions.push_back(trunk);
    // The prefab is written switched on, or the terrain's collider would
    // leave its trunk out; it is switched on under an inactive holder so
    // that nothing of it wakes here.
    Vantu::GameObject* holder = CreateGameObjectWithHideFlags("Tree Holder", false, 0, "Transform", nullptr);
    prefab->GetTransform()->SetParent(holder->GetTransform(), false);
    prefab->Activate();
    // The prefab must be detached before the holder is destroyed, so that it does not go with its
    // parent. The holder is not among the companions and leaves nothing in the result.
    prefab->GetTransform()->RemoveFromParent(false);
    prefab->GetTransform()->ClearFatherLink();
    DestroyObjectHighLevel(holder);
    return prefab;
}

// Finds a texture made earlier under the given name. A missing object and one of another class are
// reported alike, which makes the cast below valid.
Texture2D* NamedTexture(const AssetContext& context, const std::string& name, const std::string& where)
{
    Object* found = context.findAsset(context.builder, name);
    if (found == nullptr || !found->IsDerivedFromClassID(ClassID(Texture2D)))
        Fail(context.file, where, "the texture " + Quoted(name) + " is not a texture made before the terrain");
    return static_cast<Texture2D*>(found);
}
}  // namespace

// The steps depend on their order: the heights must be complete before the splat weights, grass
// reads the finished alphamap pixels, and trees are set on the finished ground. Grass and trees
// are optional, while the splat layers are required.
MadeAsset MakeTerrainAsset(const AssetContext& context)
{
    const json& entry = context.entry;
    const std::string& file = context.file;
    const std::string& where = context.where;
    CheckKeys(entry, {"name", "size", "levels", "seed", "clearing", "layers", "grass", "trees"}, file, where);
    const Vector3f size = GetVector(entry, "size", Vector3f(200, 8, 200), file, where);
    // Written as the negation of the valid range, so a value that is not a number fails as well.
    if (!(size.x >= 1 && size.x <= 4000 && size.z >= 1 && size.z <= 4000 && size.y > 0 && size.y <= 1000))
        Fail(file, where, "the field 'size' must be 1 to 4000 across and up to 1000 high");
    const int levels = GetCount(entry, "levels", 4, 1, kMaxLevels, file, where);
    // Seeds up to 65535 are exact in a float, so the tree sequence further down gets the same
    // whole number back from it.
    const float seed = (float)GetCount(entry, "seed", 1, 1, 65535, file, where);
    // Flat ground round the centre, out to the first radius, rising to the
    // noise's full height at the second: the level's camp sits there.
    float clearing[2] = {0.0f, 0.0f};
    if (auto found = entry.find("clearing"); found != entry.end())
    {
        if (!found->is_array() || found->size() != 2)
            Fail(file, where, "the field 'clearing' must be two radii");
        clearing[0] = GetNumber((*found)[0], file, where, "clearing");
        clearing[1] = GetNumber((*found)[1], file, where, "clearing");
        // Equal radii are refused too, since Smooth would divide by their difference. Without the
        // field both radii stay 0, which the code below takes as no clearing.
        if (clearing[0] < 0 || clearing[1] <= clearing[0])
            Fail(file, where, "the field 'clearing' must be two radii, the second larger");
    }

    MadeAsset made;
    TerrainData* data =
        static_cast<TerrainData*>(Object::Produce(ClassID(TerrainData), 0, kMemBaseObject, kCreateObjectDefault));
    data->Reset();
    made.asset = data;

    // Heights, then each patch's error: the largest height a coarser level
    // misses against the full samples, which the renderer weighs against the
    // pixel error.
    Heightmap& heightmap = data->GetHeightmap();
    // The levels are set before the scale because the scale is worked out from the width and
    // height read back here. A row of N samples has N - 1 gaps, hence the subtraction.
    heightmap.SetLevels(levels);
    heightmap.SetScale(
        Vector3f(size.x / (float)(heightmap.GetWidth() - 1), size.y, size.z / (float)(heightmap.GetHeight() - 1)));
    const int side = heightmap.GetWidth();
    std::vector<float> heights((size_t)side * (size_t)side);
    auto heightAt = [&](int x, int z) -> float& { return heights[(size_t)x * (size_t)side + (size_t)z]; };
    for (int x = 0; x < side; ++x)
        for (int z = 0; z < side; ++z)
        {
            const float wx = size.x * (float)x / (float)(side - 1), wz = size.z * (float)z / (float)(side - 1);
            const float r = std::hypot(wx - size.x * 0.5f, wz - size.z * 0.5f);
            // With radii of 20 and 40 metres the ground is flat out to 20, at half its noise
            // height at 30 and at full height from 40 on.
            const float rise = clearing[1] > 0 ? Smooth(clearing[0], clearing[1], r) : 1.0f;
            // The height is rounded to the step it is stored in, so that the patch errors below
            // are measured against the stored heights and not against finer ones.
            heightAt(x, z) = std::round(Ground(wx, wz, seed) * rise * kFullHeight) / kFullHeight;
            heightmap.SetRawHeight(x, z, (int16_t)std::lround(heightAt(x, z) * kFullHeight));
        }
    heightmap.RecalculateMinMaxHeights();
    for (int level = 0; level <= levels; ++level)
    {
        // Level 0 has the most patches and uses every sample; each level up halves the patches
        // along a side and doubles the step. With 4 levels this goes from 16 patches a side at
        // step 1 to a single patch at step 16.
        const int patches = 1 << (levels - level), step = 1 << level;
        for (int pz = 0; pz < patches; ++pz)
            for (int px = 0; px < patches; ++px)
            {
                float error = 0.0f;
                const int x0 = px * Heightmap::kPatchSize * step, z0 = pz * Heightmap::kPatchSize * step;
                // The far edge is included, so samples on a shared border count towards the
                // patches on both sides.
                for (int x = x0; x <= std::min(side - 1, x0 + Heightmap::kPatchSize * step); ++x)
                    for (int z = z0; z <= std::min(side - 1, z0 + Heightmap::kPatchSize * step); ++z)
                    {
                        // Rebuilds the height the coarser grid would give at this sample, by
                        // blending the four grid points round it. With step 4 and a patch starting
                        // at 0, sample 6 lies between 4 and 8 with a fraction of 0.5. At level 0
                        // each sample is its own grid point, so the error is 0.
                        const int gx = x0 + (x - x0) / step * step, gz = z0 + (z - z0) / step * step;
                        const int hx = std::min(side - 1, gx + step), hz = std::min(side - 1, gz + step);
                        const float fx = (float)(x - gx) / (float)step, fz = (float)(z - gz) / (float)step;
                        const float coarse = (heightAt(gx, gz) * (1 - fx) + heightAt(hx, gz) * fx) * (1 - fz) +
                                             (heightAt(gx, hz) * (1 - fx) + heightAt(hx, hz) * fx) * fz;
                        // Scaling by the terrain's height turns the error from a fraction into the
                        // units of 'size'.
                        error = std::max(error, std::fabs(coarse - heightAt(x, z)) * size.y);
                    }
                heightmap.SetPrecomputedError(heightmap.GetPatchIndex(px, pz, level), error);
            }
    }

    // Splat layers: the first on flat ground, the second on slopes and in
    // patches the noise picks, any others in bands of height.
    auto layers = entry.find("layers");
    // At least two layers are needed because the weights below always fill the first two.
    if (layers == entry.end() || !layers->is_array() || layers->size() < 2 || layers->size() > kMaxSplatLayers)
        Fail(file, where, "the field 'layers' must list 2 to " + std::to_string(kMaxSplatLayers) + " splat layers");
    SplatDatabase& splats = data->GetSplatDatabase();
    splats.m_Splats.resize(layers->size());
    for (size_t i = 0; i < layers->size(); ++i)
    {
        const json& layer = (*layers)[i];
        const std::string at = where + " layers[" + std::to_string(i) + "]";
        if (!layer.is_object())
            Fail(file, at, "must be an object");
        CheckKeys(layer, {"texture", "tile"}, file, at);
        const std::string textureName = GetString(layer, "texture", file, at);
        splats.m_Splats[i].texture = PPtr<Texture2D>(NamedTexture(context, textureName, at)->GetInstanceID());
        const float tile = layer.contains("tile") ? GetNumber(layer["tile"], file, at, "tile") : 8.0f;
        if (!(tile > 0.0f))
            Fail(file, at, "the field 'tile' must be above 0");
        splats.m_Splats[i].tileSize = Vector2f(tile, tile);
        // These textures were made elsewhere, so their names are recorded as uses and they are not
        // added to the companions.
        made.uses.push_back(textureName);
    }
    splats.m_AlphamapResolution = kAlphamapSize;
    // Rounds up to whole maps of four channels: 4 layers need one map and 5 need two.
    const size_t maps = (layers->size() + 3) / 4;
    std::vector<std::vector<ColorRGBA32>> alpha(
        maps, std::vector<ColorRGBA32>((size_t)kAlphamapSize * kAlphamapSize, ColorRGBA32(0, 0, 0, 0)));
    for (int y = 0; y < kAlphamapSize; ++y)
        for (int x = 0; x < kAlphamapSize; ++x)
        {
            const float u = ((float)x + 0.5f) / kAlphamapSize, v = ((float)y + 0.5f) / kAlphamapSize;
            const Vector3f normal = heightmap.GetInterpolatedNormal(u, v);
            const float patch = PerlinNoise2D(u * size.x / 14.0f + seed, v * size.z / 14.0f - seed);
            std::vector<float> weight(layers->size(), 0.0f);
            // The first ramp runs backwards: ground tilted less than about 14 degrees (normal.y
            // above 0.97) adds nothing, and beyond about 26 degrees (below 0.9) the second layer
            // takes over fully. The noise adds its patches on top, and the clamp keeps the sum
            // from passing 1.
            const float second = std::clamp(Smooth(0.97f, 0.9f, normal.y) + Smooth(0.15f, 0.4f, patch), 0.0f, 1.0f);
            weight[0] = 1.0f - second;
            weight[1] = second;
            for (size_t l = 2; l < weight.size(); ++l)
            {
                // Starting heights are spread evenly: with four layers, the third begins at a
                // third of the terrain's height and the fourth at two thirds, each fading in over
                // a further tenth.
                const float band = (float)(l - 1) / (float)(weight.size() - 1);
                const float w = Smooth(band, band + 0.1f, heightmap.GetInterpolatedHeight(u, v) / size.y);
                // Fading the earlier layers by what the new one takes keeps the sum at 1: weights
                // of 0.6 and 0.4 with w at 0.5 become 0.3, 0.2 and 0.5.
                for (size_t k = 0; k < l; ++k)
                    weight[k] *= 1.0f - w;
                weight[l] = w;
            }
            for (size_t l = 0; l < weight.size(); ++l)
            {
                // Four layers share a map, one in each channel, so layer 5 goes to the green
                // channel of map 1.
                ColorRGBA32& pixel = alpha[l / 4][(size_t)y * kAlphamapSize + (size_t)x];
                const uint8_t value = (uint8_t)std::lround(std::clamp(weight[l], 0.0f, 1.0f) * 255.0f);
                (l % 4 == 0 ? pixel.r : l % 4 == 1 ? pixel.g : l % 4 == 2 ? pixel.b : pixel.a) = value;
            }
        }
    // The maps are added in layer order, since a layer's map is found from its index alone. The
    // pixels in alpha stay available for the grass below.
    for (size_t m = 0; m < maps; ++m)
    {
        const std::string name = "SplatAlpha " + std::to_string(m);
        Texture2D* map = MakeTexture(kAlphamapSize, alpha[m], name.c_str());
        splats.m_AlphaTextures.push_back(PPtr<Texture2D>(map->GetInstanceID()));
        made.companions.push_back(map);
    }

    // Grass: a tuft texture drawn as waving quads, thick on the first
    // layer's ground and thinning where the second takes over or the camp
    // lies.
    DetailDatabase& details = data->GetDetailDatabase();
    if (auto grass = entry.find("grass"); grass != entry.end())
    {
        const std::string at = where + " grass";
        if (!grass->is_object())
            Fail(file, at, "must be an object");
        CheckKeys(*grass, {"density", "height"}, file, at);
        const int density = GetCount(*grass, "density", 4, 1, 15, file, at);
        const float height = grass->contains("height") ? GetNumber((*grass)["height"], file, at, "height") : 0.6f;
        if (!(height > 0.0f && height <= 5.0f))
            Fail(file, at, "the field 'height' must be above 0 and at most 5");
        Texture2D* tuft = MakeGrassTexture();
        made.companions.push_back(tuft);
        DetailPrototype prototype;
        prototype.prototypeTexture = PPtr<Texture2D>(tuft->GetInstanceID());
        prototype.renderMode = (int32_t)DetailRenderMode::Grass;
        // Sizes vary about the given height: 0.6 gives tufts 0.42 to 0.72 high and 0.54 to 0.9
        // wide.
        prototype.minWidth = height * 0.9f;
        prototype.maxWidth = height * 1.5f;
        prototype.minHeight = height * 0.7f;
        prototype.maxHeight = height * 1.2f;
        prototype.healthyColor = ColorRGBAf(0.42f, 0.72f, 0.3f, 1.0f);
        prototype.dryColor = ColorRGBAf(0.7f, 0.68f, 0.35f, 1.0f);
        details.m_DetailPrototypes.push_back(prototype);
        // Patches are about 16 metres across: 200 metres gives 12.5, which rounds to 13. A terrain
        // under 8 metres would round to 0, so one patch is the least.
        const int patchCount = std::max(1, (int)std::lround(size.x / 16.0f));
        details.m_PatchCount = patchCount;
        details.m_PatchSamples = kDetailSamples;
        details.m_Patches.resize((size_t)patchCount * (size_t)patchCount);
        for (int pz = 0; pz < patchCount; ++pz)
            for (int px = 0; px < patchCount; ++px)
            {
                DetailPatch& patch = details.m_Patches[(size_t)pz * (size_t)patchCount + (size_t)px];
                // Index 0 is the single grass prototype added above. The counts that follow are
                // stored row by row, 256 to a patch.
                patch.layerIndices.push_back(0);
                for (int sz = 0; sz < kDetailSamples; ++sz)
                    for (int sx = 0; sx < kDetailSamples; ++sx)
                    {
                        const float u = ((float)px + ((float)sx + 0.5f) / kDetailSamples) / (float)patchCount;
                        const float v = ((float)pz + ((float)sz + 0.5f) / kDetailSamples) / (float)patchCount;
                        // Picks the alphamap pixel under the sample; the limit guards against a
                        // product that rounds up to the map's size.
                        const int ax = std::min(kAlphamapSize - 1, (int)(u * kAlphamapSize));
                        const int ay = std::min(kAlphamapSize - 1, (int)(v * kAlphamapSize));
                        // Red in the first map is the weight of the first layer, as packed above.
                        const float first = alpha[0][(size_t)ay * kAlphamapSize + (size_t)ax].r / 255.0f;
                        // The camp is trodden bare: no grass in the inner three
                        // quarters of the clearing, thickening past its edge.
                        const float r = std::hypot((u - 0.5f) * size.x, (v - 0.5f) * size.z);
                        // For an inner radius of 20, grass starts at 15 metres and is full at 25.
                        // A radius of 0 skips the ramp, whose two ends would otherwise coincide.
                        const float trodden =
                            clearing[0] > 0 ? Smooth(clearing[0] * 0.75f, clearing[0] * 1.25f, r) : 1.0f;
                        // The density is at most 15 and both factors at most 1, so the count fits
                        // a byte. A density of 4 on ground half covered by the first layer gives
                        // 2.
                        patch.numberOfObjects.push_back((uint8_t)std::lround(density * first * trodden));
                    }
                const float cell = size.x / (float)patchCount;
                patch.bounds.m_Center = Vector3f(((float)px + 0.5f) * cell, size.y * 0.5f, ((float)pz + 0.5f) * cell);
                patch.bounds.m_Extent = Vector3f(cell * 0.5f, size.y * 0.5f + height, cell * 0.5f);
            }
    }

    // Trees: the listed spots first (metres from the terrain's centre), then
    // as many more as asked, scattered outside the clearing.
    if (auto trees = entry.find("trees"); trees != entry.end())
    {
        const std::string at = where + " trees";
        if (!trees->is_object())
            Fail(file, at, "must be an object");
        CheckKeys(*trees, {"count", "spots"}, file, at);
        // The count is for scattered trees alone and comes on top of the listed spots.
        const int count = GetCount(*trees, "count", 20, 0, kMaxTrees, file, at);
        std::vector<Vector2f> spots;
        if (auto listed = trees->find("spots"); listed != trees->end())
        {
            if (!listed->is_array() || listed->size() > (size_t)kMaxTrees)
                Fail(file, at, "the field 'spots' must list at most " + std::to_string(kMaxTrees) + " places");
            for (const json& spot : *listed)
            {
                if (!spot.is_array() || spot.size() != 2)
                    Fail(file, at, "every spot must be two numbers, x and z");
                const Vector2f place(GetNumber(spot[0], file, at, "spots"), GetNumber(spot[1], file, at, "spots"));
                // Spots are measured from the centre, so half the size is the limit on each side.
                // They are not held to the clearing: a listed tree may stand inside it.
                if (std::fabs(place.x) > size.x * 0.5f || std::fabs(place.y) > size.z * 0.5f)
                    Fail(file, at, "a spot lies outside the terrain");
                spots.push_back(place);
            }
        }
        if (context.findBuiltin == nullptr)
            Fail(file, at, "the trees' shader is not among the built-in resources");
        Object* treeShader = context.findBuiltin(context.builder, kTreeShaderResource, "Shader");
        if (treeShader == nullptr)
            Fail(file, at, "the trees' shader is not among the built-in resources");
        Vantu::Material* material =
            static_cast<Vantu::Material*>(Object::Produce(ClassID(Material), 0, kMemBaseObject, kCreateObjectDefault));
        material->Reset();
        material->SetName("Tree");
        material->SetShader(static_cast<Shader*>(treeShader));
        made.companions.push_back(material);
        TreeDatabase& database = data->GetTreeDatabase();
        // The order fixes the prototype indices, broadleaf 0 and conifer 1, which the instances
        // below refer to. Both share the one material.
        for (bool conifer : {false, true})
        {
            Mesh* mesh = MakeTreeMesh(conifer);
            made.companions.push_back(mesh);
            TreePrototype prototype;
            prototype.prefab = PPtr<Vantu::GameObject>(MakeTreePrefab(mesh, material, made)->GetInstanceID());
            database.GetTreePrototypes().push_back(prototype);
        }
        Sequence sequence{(uint32_t)seed * 2654435761u};
        // Scattered trees stay at least 6 metres from the centre even when there is no clearing.
        const float inner = std::max(clearing[1], 6.0f);
        for (int i = 0; i < (int)spots.size() + count; ++i)
        {
            Vector2f place;
            if (i < (int)spots.size())
                place = spots[(size_t)i];
            else
            {
                // Outside the clearing, at least 8 metres from the edge.
                do
                    place = Vector2f((sequence.Next() - 0.5f) * (size.x - 16.0f),
                                     (sequence.Next() - 0.5f) * (size.z - 16.0f));
                while (std::hypot(place.x, place.y) < inner);
            }
            TreeInstance tree;
            // Tree positions are stored as fractions of the terrain's size, height included. On
            // 200 by 200 metres a spot at 50, -25 becomes 0.75, 0.375.
            const float u = place.x / size.x + 0.5f, v = place.y / size.z + 0.5f;
            tree.position = Vector3f(u, heightmap.GetInterpolatedHeight(u, v) / size.y, v);
            // Scale, turn and shade each take one number from the sequence. Adding or removing a
            // draw changes every tree after it.
            tree.widthScale = tree.heightScale = 0.85f + 0.3f * sequence.Next();
            tree.rotation = sequence.Next() * 6.2831853f;
            const uint8_t shade = (uint8_t)(225 + 30 * sequence.Next());
            tree.color = ColorRGBA32(shade, shade, shade, 255);
            tree.lightmapColor = ColorRGBA32(255, 255, 255, 255);
            // Every third tree is a conifer, counting the listed spots too, so the order of the
            // spots decides their kind.
            tree.index = i % 3 == 2 ? 1 : 0;
            database.GetInstances().push_back(tree);
        }
    }
    return made;
}
}  // namespace ContentWriter
