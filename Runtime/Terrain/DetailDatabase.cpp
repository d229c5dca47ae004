/*
 * Turns the stored per-cell detail counts of a terrain into drawable patch meshes, and keeps the
 * prototypes and the texture atlas those meshes rely on. After a read the counts are checked
 * first. RefreshPrototypes then fills each prototype's source arrays, packs the textures and moves
 * the texture coordinates into the atlas, taking over an atlas packed on the loading thread if
 * there is one. BuildPatchMesh counts a patch's vertices and indices, then writes them in a second
 * pass that must repeat the first one's decisions exactly. It uses the prototypes as last
 * refreshed and does not look at the dirty flag.
 */
#include "Runtime/Terrain/DetailDatabase.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureAtlas.h"
#include "Runtime/Image/ImagePixelReads.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/PerlinNoise2D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/MeshFilter.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainMeshWriting.h"

namespace
{
constexpr int kHideAndDontSave = 61;
constexpr int kWrapClamp = 1;

// The 8 x 8 ordered-dither matrix, addressed [sx & 7][sz & 7].
constexpr uint8_t kDither[8][8] = {{1, 49, 13, 61, 4, 52, 16, 64}, {33, 17, 45, 29, 36, 20, 48, 32},
                                   {9, 57, 5, 53, 12, 60, 8, 56},  {41, 25, 37, 21, 44, 28, 40, 24},
                                   {3, 51, 15, 63, 2, 50, 14, 62}, {35, 19, 47, 31, 34, 18, 46, 30},
                                   {11, 59, 7, 55, 10, 58, 6, 54}, {43, 27, 39, 23, 42, 26, 38, 22}};

// The matrix holds 1 to 64, so the result runs from 0.0078125 to 0.9921875 and stays strictly
// between 0 and 1. Added before truncation it rounds a fractional count up in a matching share of
// the cells. The masks repeat the pattern every 8 cells.
inline float Dither(int sx, int sz)
{
    return ((float)kDither[sx & 7][sz & 7] - 0.5f) * 0.015625f;
}

// Instances of one cell: its count, capped by the vertices still free,
// spread by the dither. Counting and building both use it, so building
// never writes past what counting reserved.
inline int CellInstances(int count, int written, int prototypeVertices, float density, float dither)
{
    // How many whole instances still fit. With 49990 vertices written and a 4-vertex quad, 10 / 4
    // gives room for 2, so a stored count of 5 becomes 2. The divisor must not be zero; callers
    // pass prototypes that Generates accepted, which have vertices. A prototype larger than the
    // whole limit gets no room at all.
    const int room = (DetailDatabase::kMaxPatchVertices - written) / prototypeVertices;
    const int capped = count < room ? count : room;
    // Three objects at density 0.5 give 1.5 plus the dither: half of the 64 dither values lift it
    // to 2, the others leave 1. At density 1 the dither, being below 1, adds nothing, so the
    // result cannot exceed the capped count.
    return (int)(dither + (float)capped * density);
}

// A NaN density places nothing, and one past 1 no more than the stored counts.
inline float ClampDensity(float density)
{
    return density > 0.0f ? (density < 1.0f ? density : 1.0f) : 0.0f;
}

// Billboard corners exist for a quad only; other shapes draw in the mesh modes.
inline bool Generates(const DetailPrototype& prototype, DetailRenderMode mode)
{
    // A stored render mode outside the enum equals none of the requested modes, so such a layer is
    // skipped rather than drawn in some default way.
    if (prototype.renderMode != (int32_t)mode || prototype.vertices.empty() || prototype.triangles.empty())
        return false;
    return mode != DetailRenderMode::GrassBillboard || prototype.vertices.size() == 4;
}

// Emptying the vertices and triangles is what makes Generates refuse the prototype. Normals are
// left alone, since they are read only for a prototype that generates.
void ClearPrototypeMesh(DetailPrototype& prototype)
{
    prototype.vertices.clear();
    prototype.uvs.clear();
    prototype.colors.clear();
    prototype.triangles.clear();
}

// Multiplies two colours per channel without a division. Adding 1 before the shift makes 255
// neutral: 256 * s >> 8 is s again, and a white source returns the instance colour unchanged, as
// 201 * 255 >> 8 is 200 for an instance value of 200.
inline ColorRGBA32 Modulate(ColorRGBA32 source, ColorRGBA32 instance)
{
    return ColorRGBA32((uint8_t)(((instance.r + 1) * source.r) >> 8), (uint8_t)(((instance.g + 1) * source.g) >> 8),
                       (uint8_t)(((instance.b + 1) * source.b) >> 8), (uint8_t)(((instance.a + 1) * source.a) >> 8));
}

// The matrix is column-major with the translation in elements 12 to 14. The bottom row is ignored,
// so this suits affine placements and no projection.
inline Vector3f TransformPoint(const Matrix4x4f& m, const Vector3f& p)
{
    return Vector3f(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                    m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
}

}  // namespace

// The object is reset and woken before the hide flags are set, and a failed creation returns
// before any of those calls.
Mesh* CreateTerrainOwnedMesh()
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemTerrain, kCreateObjectDefault));
    if (mesh == nullptr)
        return nullptr;
    mesh->Reset();
    mesh->OnAfterLoad(4);
    mesh->SetHideFlags(kHideAndDontSave);
    return mesh;
}

// Defined here so that the header can manage with a forward declaration of Rectf.
struct DetailDatabase::PendingRectangles
{
    dynamic_array<Rectf> rectangles{kMemTerrain};
};

DetailDatabase::~DetailDatabase()
{
    DestroyAtlas();
}

// Leaves this object's atlas, dirty flag, problem texts and patch byte block as they were; only
// the record's own fields are taken over.
void DetailDatabase::CopyStoredFields(const DetailDatabase& other)
{
    m_Patches = other.m_Patches;
    m_DetailPrototypes = other.m_DetailPrototypes;
    m_PatchCount = other.m_PatchCount;
    m_PatchSamples = other.m_PatchSamples;
    m_RandomRotations = other.m_RandomRotations;
    m_WavingGrassTint = other.m_WavingGrassTint;
    m_WavingGrassStrength = other.m_WavingGrassStrength;
    m_WavingGrassAmount = other.m_WavingGrassAmount;
    m_WavingGrassSpeed = other.m_WavingGrassSpeed;
    m_PreloadTextureAtlasData = other.m_PreloadTextureAtlasData;
}

void DetailDatabase::SwapStoredFields(DetailDatabase& other)
{
    m_Patches.swap(other.m_Patches);
    // Must travel with m_Patches: patch arrays may point into this block, and leaving it behind
    // would tie their memory to the lifetime of the other database.
    m_PatchBytes.swap(other.m_PatchBytes);
    m_DetailPrototypes.swap(other.m_DetailPrototypes);
    std::swap(m_PatchCount, other.m_PatchCount);
    std::swap(m_PatchSamples, other.m_PatchSamples);
    m_RandomRotations.swap(other.m_RandomRotations);
    std::swap(m_WavingGrassTint, other.m_WavingGrassTint);
    std::swap(m_WavingGrassStrength, other.m_WavingGrassStrength);
    std::swap(m_WavingGrassAmount, other.m_WavingGrassAmount);
    std::swap(m_WavingGrassSpeed, other.m_WavingGrassSpeed);
    m_PreloadTextureAtlasData.swap(other.m_PreloadTextureAtlasData);
    // Prototypes read anew need their meshes and atlas places made again.
    m_AtlasDirty = true;
    other.m_AtlasDirty = true;
}

// Clearing the marker first makes a repeated call harmless: a flag that was decided once, or was
// stored explicitly, is not decided again. The prototype reference is resolved here, so the
// objects it names have to be reachable by now.
void DetailDatabase::ResolveStoredMeshFlags()
{
    for (DetailPrototype& prototype : m_DetailPrototypes)
    {
        if (!prototype.storedWithoutMeshFlag)
            continue;
        prototype.storedWithoutMeshFlag = false;
        const Vantu::GameObject* object = prototype.prototype;
        prototype.usePrototypeMesh = object != nullptr ? 1 : 0;
    }
}

// Works without an owner too, reporting an empty name and instance id 0.
void DetailDatabase::ReportProblem(const std::string& text) const
{
    const char* name = m_Owner != nullptr ? m_Owner->GetName() : "";
    ErrorStringObject(Format("Terrain data '%s': %s", name, text.c_str()),
                      m_Owner != nullptr ? m_Owner->GetInstanceID() : 0);
}

// Repairs the fields in dependency order: the patch count, the list length, the samples per side,
// and last the counts of each patch, whose expected size needs a valid sample number. A negative
// patch count becomes 0 and the remaining checks still run.
void DetailDatabase::ValidatePatches()
{
    if (m_PatchCount < 0)
    {
        ReportProblem(Format("the detail patch count %d is negative; no details are drawn.", m_PatchCount));
        m_PatchCount = 0;
    }
    // A count the stored list does not hold is refused: every walk of the grid
    // would otherwise cost what the count claims, not what is stored.
    const uint64_t needed = (uint64_t)m_PatchCount * (uint64_t)m_PatchCount;
    // Squared in 64 bits, because a count of 70000 already needs 4.9 billion patches. With a count
    // of 16, 255 stored patches are one short of 256, and the whole grid is dropped, not just the
    // missing patch. Surplus patches are accepted; GetPatch does not reach them.
    if ((uint64_t)m_Patches.size() < needed)
    {
        ReportProblem(Format("%llu detail patches are stored where %d x %d are needed; no details are drawn.",
                             (unsigned long long)m_Patches.size(), m_PatchCount, m_PatchCount));
        m_PatchCount = 0;
        m_Patches.clear();
    }
    // Without a valid sample number no count can be assigned to a cell, so every patch loses its
    // layers and counts together. The number becomes 1 so that later divisions by it are defined,
    // and the emptied patches need no further check.
    if (m_PatchSamples < 1)
    {
        bool any = false;
        for (DetailPatch& patch : m_Patches)
        {
            any = any || !patch.layerIndices.empty() || !patch.numberOfObjects.empty();
            patch.layerIndices.clear();
            patch.numberOfObjects.clear();
        }
        ReportProblem(Format("%d detail samples per patch side are stored; %s", m_PatchSamples,
                             any ? "every detail patch is emptied." : "at least 1 is needed."));
        m_PatchSamples = 1;
        return;
    }
    const uint64_t cells = (uint64_t)m_PatchSamples * (uint64_t)m_PatchSamples;
    size_t damaged = 0;
    for (DetailPatch& patch : m_Patches)
    {
        // Three layers at 8 samples per side need exactly 3 * 64 = 192 counts. A patch with no
        // layers and no counts passes as 0 == 0. Both arrays are cleared together, since one
        // without the other would fail this same rule.
        if ((uint64_t)patch.numberOfObjects.size() == (uint64_t)patch.layerIndices.size() * cells)
            continue;
        ++damaged;
        patch.layerIndices.clear();
        patch.numberOfObjects.clear();
    }
    if (damaged != 0)
        ReportProblem(
            Format("%zu detail patches do not hold %d x %d counts for each of their layers; they are emptied.", damaged,
                   m_PatchSamples, m_PatchSamples));
}

// Layer indices and counts are parallel: layer k owns the block of cells starting at k * cells.
// Removing a layer therefore has to cut its block as well, or each later layer would read its
// predecessor's counts.
void DetailDatabase::RemoveInvalidLayers()
{
    const size_t prototypes = m_DetailPrototypes.size();
    const size_t cells = (size_t)std::max(m_PatchSamples, 0) * (size_t)std::max(m_PatchSamples, 0);
    // Sized for every value a uint8_t index can take, so a bad index found in many patches is
    // reported once.
    bool removed[256] = {};
    for (DetailPatch& patch : m_Patches)
    {
        for (size_t k = 0; k < patch.layerIndices.size();)
        {
            const uint8_t index = patch.layerIndices[k];
            if (index < prototypes)
            {
                ++k;
                continue;
            }
            removed[index] = true;
            // k is not advanced after this, because the next layer slides into position k and has
            // to be checked too.
            patch.layerIndices.erase(patch.layerIndices.begin() + k);
            // Counts that do not cover the layer go with it.
            const size_t first = std::min(k * cells, patch.numberOfObjects.size());
            const size_t last = std::min(first + cells, patch.numberOfObjects.size());
            // At 8 samples per side, removing layer 1 cuts counts 64 to 127. The clamps above turn
            // a block that is short or absent into a smaller or empty cut.
            patch.numberOfObjects.erase(patch.numberOfObjects.begin() + first, patch.numberOfObjects.begin() + last);
        }
    }
    for (int index = 0; index < 256; ++index)
        if (removed[index])
            ErrorStringObject(Format("Detail removed: invalid detail layer %d", index),
                              m_Owner != nullptr ? m_Owner->GetInstanceID() : 0);
}

// Patches are stored with x running fastest: x 3, z 2 in a grid of 16 is entry 35. The list length
// is checked as well as the grid, since the two fields are public and can disagree. The pointer
// refers into m_Patches and does not outlive a change to that vector's storage.
const DetailPatch* DetailDatabase::GetPatch(int x, int z) const
{
    if (x < 0 || z < 0 || x >= m_PatchCount || z >= m_PatchCount)
        return nullptr;
    const size_t index = (size_t)x + (size_t)z * (size_t)m_PatchCount;
    return index < m_Patches.size() ? &m_Patches[index] : nullptr;
}

bool DetailDatabase::IsPatchEmpty(int x, int z) const
{
    const DetailPatch* patch = GetPatch(x, z);
    // Judges by the array, not by its values: a patch whose counts are all zero is not empty here,
    // though it generates no mesh.
    return patch == nullptr || patch->numberOfObjects.empty();
}

bool DetailDatabase::IsPatchDirty(int x, int z) const
{
    const DetailPatch* patch = GetPatch(x, z);
    return patch != nullptr && patch->dirty != 0;
}

// An index past the list, as before the first refresh, gets a static empty string so that the
// reference stays valid. Other references last until SetupPrototypes assigns the list anew.
const std::string& DetailDatabase::GetPrototypeProblem(size_t i) const
{
    static const std::string kNone;
    return i < m_PrototypeProblems.size() ? m_PrototypeProblems[i] : kNone;
}

// ---- Prototypes and the atlas ----

void DetailDatabase::SetupPrototypes(Texture2D** textures)
{
    const int32_t mainTex = FastPropertyName::Intern("_MainTex");
    // One text per prototype, all emptied first, so a problem that has since been cured does not
    // linger.
    m_PrototypeProblems.assign(m_DetailPrototypes.size(), std::string());
    for (size_t i = 0; i < m_DetailPrototypes.size(); ++i)
    {
        DetailPrototype& prototype = m_DetailPrototypes[i];
        std::string& problem = m_PrototypeProblems[i];
        // The caller supplies one slot per prototype. A prototype that fails keeps a null slot
        // rather than being left out, so slot i, rectangle i and prototype i continue to belong
        // together.
        textures[i] = nullptr;
        ClearPrototypeMesh(prototype);
        Vantu::GameObject* object = prototype.prototype;
        if (prototype.usePrototypeMesh != 0 && object != nullptr)
        {
            const std::string name = object->GetName();
            Renderer* renderer = static_cast<Renderer*>(object->GetComponentDerivedFrom(ClassID(Renderer)));
            Vantu::Material* material = nullptr;
            MeshFilter* filter = nullptr;
            Mesh* mesh = nullptr;
            if (renderer == nullptr)
                problem = "Missing renderer " + name;
            else if (renderer->GetMaterialCount() != 1)
                problem = name + " must have exactly one material.";
            else if ((material = renderer->GetMaterial(0)) == nullptr)
                problem = "Missing material " + name;
            else if ((filter = static_cast<MeshFilter*>(object->GetComponentDerivedFrom(ClassID(MeshFilter)))) ==
                     nullptr)
                problem = "Missing mesh filter " + name;
            else if ((mesh = filter->GetMeshPPtr()) == nullptr)
                problem = "Missing mesh " + name;
            else if (mesh->GetVertexCount() == 0)
                problem = "No vertices available " + name;
            else if (!mesh->GetVertexData().HasChannel(kShaderChannelTexCoord0))
                problem = "No uvs available " + name;
            // The chain above stops at the first thing missing, and its later tests rely on the
            // earlier ones having found their component. One bad prototype is skipped and the rest
            // are still set up.
            if (!problem.empty())
            {
                ClearPrototypeMesh(prototype);
                continue;
            }
            const uint32_t n = mesh->GetVertexCount();
            prototype.vertices.resize_uninitialized(n);
            mesh->ExtractVertexArray(prototype.vertices.data());
            prototype.colors.clear();
            // White is the neutral source for Modulate, so a mesh without a colour channel shows
            // the pure instance tint.
            prototype.colors.ResizeFilled(n, ColorRGBA32(255, 255, 255, 255));
            if (mesh->GetVertexData().HasChannel(kShaderChannelColor))
                mesh->ExtractColorArray(prototype.colors.data());
            prototype.normals.clear();
            prototype.normals.ResizeFilled(n, Vector3f(0.0f, 1.0f, 0.0f));
            // A mesh without a normal channel yields a null pointer here and keeps the upward
            // normals filled in above.
            StrideIterator<Vector3f> normal = mesh->GetChannelIteratorVector3f(kShaderChannelNormal);
            if (normal.pointer != nullptr)
                for (uint32_t v = 0; v < n; ++v, ++normal)
                    prototype.normals[v] = *normal;
            prototype.uvs.resize_uninitialized(n);
            // Writes two floats per vertex straight into the Vector2f array, which therefore has
            // to hold n entries beforehand.
            mesh->ExtractUvArray(0, reinterpret_cast<float*>(prototype.uvs.data()), 2);
            std::vector<uint32_t> triangles;
            mesh->GetTriangles(triangles);
            // An index past the vertices would reach into the next instance
            // or past the generated mesh.
            const bool inRange =
                std::all_of(triangles.begin(), triangles.end(), [n](uint32_t index) { return index < n; });
            if (triangles.empty() || !inRange)
            {
                problem = "No triangles available " + name;
                ClearPrototypeMesh(prototype);
                continue;
            }
            prototype.triangles.resize_uninitialized(triangles.size());
            // The narrowing loses nothing that is drawn: indices above 65535 occur only in meshes
            // of more than 65536 vertices, and CellInstances finds no room for even one of those.
            for (size_t t = 0; t < triangles.size(); ++t)
                prototype.triangles[t] = (uint16_t)triangles[t];
            // A missing texture, or one that is not a Texture2D, is no problem text: the prototype
            // still generates, and only its atlas slot stays null.
            Texture* texture = material->GetTexture(mainTex);
            if (texture != nullptr && texture->IsDerivedFromClassID(ClassID(Texture2D)))
                textures[i] = static_cast<Texture2D*>(texture);
            continue;
        }
        Texture2D* grassTexture = prototype.prototypeTexture;
        // Reached with a mesh flag but no game object, or with neither a usable mesh nor a grass
        // texture. An object can be present here only when the flag is off, and its name then goes
        // into the text.
        if (prototype.usePrototypeMesh != 0 || grassTexture == nullptr)
        {
            problem = object != nullptr ? std::string("Missing prototype ") + object->GetName()
                                        : std::string("Missing prototype");
            ClearPrototypeMesh(prototype);
            continue;
        }
        // A grass quad, its bottom edge dark and transparent. It has no
        // normals: drawn lit per vertex it faces up.
        const Vector3f corners[4] = {Vector3f(-0.5f, 0.0f, 0.0f), Vector3f(-0.5f, 1.0f, 0.0f),
                                     Vector3f(0.5f, 1.0f, 0.0f), Vector3f(0.5f, 0.0f, 0.0f)};
        const ColorRGBA32 colours[4] = {ColorRGBA32(160, 160, 160, 0), ColorRGBA32(255, 255, 255, 255),
                                        ColorRGBA32(255, 255, 255, 255), ColorRGBA32(160, 160, 160, 0)};
        const Vector2f uvs[4] = {Vector2f(0.0f, 0.0f), Vector2f(0.0f, 1.0f), Vector2f(1.0f, 1.0f),
                                 Vector2f(1.0f, 0.0f)};
        const uint16_t triangles[6] = {0, 1, 2, 2, 3, 0};
        // The quad is one unit wide and high with its root at y 0, so a placement's scale is
        // directly its width and height. The corner order (bottom left, top left, top right,
        // bottom right) must match the billboard corners in GeneratePatchMesh, which pairs them
        // with these coordinates and colours by position.
        prototype.vertices.assign(corners, corners + 4);
        prototype.colors.assign(colours, colours + 4);
        prototype.uvs.assign(uvs, uvs + 4);
        prototype.triangles.assign(triangles, triangles + 6);
        prototype.normals.clear();
        textures[i] = grassTexture;
    }
}

// Needs m_Atlas to exist and count entries in both arrays; null textures are allowed in the list.
// One texture with a non-zero colour space is enough to give the whole atlas colour space 1.
void DetailDatabase::PackAtlas(Texture2D* const* textures, int count, Rectf* rectangles, bool upload)
{
    int colorSpace = 0;
    for (int i = 0; i < count; ++i)
        if (textures[i] != nullptr && textures[i]->GetStoredColorSpace() != 0)
            colorSpace = 1;
    m_Atlas->SetStoredColorSpaceNoApply(colorSpace);
    // A set that cannot be packed keeps each prototype's own coordinates.
    for (int i = 0; i < count; ++i)
        rectangles[i] = Rectf{0.0f, 0.0f, 1.0f, 1.0f};
    PackAtlasTextures(m_Atlas, kAtlasMaximumSize, count, textures, rectangles, 0, upload, false);
}

// Works in place, so it may run only once after each SetupPrototypes. With x 0.5 and width 0.25 a
// coordinate of 1 becomes 0.75; a second pass would turn that into 0.6875, inside the wrong part
// of the atlas.
void DetailDatabase::RemapPrototypeUVs(const Rectf* rectangles, size_t count)
{
    // Preload rectangles come from a stored list whose length may differ from the number of
    // prototypes; the two are matched by position and the surplus of either is ignored.
    const size_t prototypes = std::min(count, m_DetailPrototypes.size());
    for (size_t i = 0; i < prototypes; ++i)
    {
        const Rectf& r = rectangles[i];
        for (Vector2f& uv : m_DetailPrototypes[i].uvs)
        {
            uv.x = r.x + r.width * uv.x;
            uv.y = r.y + r.height * uv.y;
        }
    }
}

// An early attempt that may give up at any point before the atlas exists. m_Atlas then stays null
// and RefreshPrototypes does the packing itself on the main thread.
void DetailDatabase::PackPreloadAtlas()
{
    if (m_PreloadTextureAtlasData.empty() || m_Atlas != nullptr)
        return;
    const size_t count = m_PreloadTextureAtlasData.size();
    dynamic_array<Texture2D*> textures(count, nullptr, kMemTempAlloc);
    for (size_t i = 0; i < count; ++i)
    {
        const int id = m_PreloadTextureAtlasData[i].GetInstanceID();
        Object* object = id != 0 ? Object::FindObjectThreadSafe(id, 1) : nullptr;
        // One texture that cannot be found abandons the whole attempt, since an atlas lacking it
        // would leave its prototype without a proper place.
        if (object == nullptr || !object->IsDerivedFromClassID(ClassID(Texture2D)))
            return;
        textures[i] = static_cast<Texture2D*>(object);
    }
    const ClassRecord* record = Object::FindClassRecord(ClassID(Texture2D));
    Object* made = record != nullptr && record->factory != nullptr
                       ? record->factory(kMemTexture, kCreateObjectFromNonMainThread)
                       : nullptr;
    if (made == nullptr)
        return;
    m_Atlas = static_cast<Texture2D*>(made);
    m_Atlas->Reset();
    m_Atlas->OnAfterLoadThreaded();
    m_Atlas->SetHideFlags(kHideAndDontSave);
    // The rectangles have to be kept, because the prototypes' coordinates are set up only later,
    // in RefreshPrototypes.
    m_PendingRectangles = VANTU_NEW(PendingRectangles, kMemTerrain);
    m_PendingRectangles->rectangles.ResizeFilled(count, Rectf{0.0f, 0.0f, 1.0f, 1.0f});
    // Packs without uploading; FinishAtlasTexture follows on the main thread.
    PackAtlas(textures.data(), int(count), m_PendingRectangles->rectangles.data(), false);
}

void DetailDatabase::OnAfterLoadThreaded()
{
    m_AtlasDirty = true;
    PackPreloadAtlas();
}

void DetailDatabase::OnAfterLoad()
{
    RefreshPrototypes();
}

// SetupPrototypes has to come first: it supplies the textures to pack and resets the coordinates
// that RemapPrototypeUVs then changes. The state of m_Atlas picks the branch: none yet, packed
// while loading (instance id 0), or already in use.
void DetailDatabase::RefreshPrototypes()
{
    const size_t count = m_DetailPrototypes.size();
    dynamic_array<Texture2D*> textures(count, nullptr, kMemTempAlloc);
    SetupPrototypes(textures.data());
    dynamic_array<Rectf> rectangles(count, Rectf{0, 0, 1, 1}, kMemTempAlloc);
    if (m_Atlas == nullptr)
    {
        m_Atlas = CreateObjectFromCode<Texture2D>(kMemTexture, 0);
        if (m_Atlas != nullptr)
        {
            m_Atlas->InitTexture(2, 2, kTexFormatARGB32, kTextureInitMipMap, 1);
            m_Atlas->SetHideFlags(kHideAndDontSave);
            m_Atlas->SetWrapMode(kWrapClamp);
            PackAtlas(textures.data(), int(count), rectangles.data(), true);
            RemapPrototypeUVs(rectangles.data(), count);
        }
    }
    else if (m_Atlas->GetInstanceID() == 0)
    {
        // Packed on the loading thread from the preload list: only the
        // places and the upload are left.
        Object::AllocateAndAssignInstanceID(m_Atlas);
        m_Atlas->SetWrapMode(kWrapClamp);
        if (m_PendingRectangles != nullptr)
        {
            // Uses the preload list's own rectangles and length; the textures gathered above are
            // not packed in this branch.
            RemapPrototypeUVs(m_PendingRectangles->rectangles.data(), m_PendingRectangles->rectangles.size());
            VANTU_DELETE(m_PendingRectangles, kMemTerrain);
            // Dropped once applied. The atlas has its instance id by now, so the next refresh
            // takes the last branch and packs afresh.
            m_PendingRectangles = nullptr;
        }
        FinishAtlasTexture(m_Atlas, false);
    }
    else
    {
        // Packs into the existing texture object, so a pointer obtained from GetAtlas still names
        // the atlas afterwards.
        PackAtlas(textures.data(), int(count), rectangles.data(), true);
        RemapPrototypeUVs(rectangles.data(), count);
    }
    // Cleared on every branch, even when no atlas could be created; the prototypes then keep their
    // own coordinates.
    m_AtlasDirty = false;
}

// Can be called repeatedly and with nothing to destroy. Pending rectangles go too, as they
// describe places in this atlas only.
void DetailDatabase::DestroyAtlas()
{
    if (m_PendingRectangles != nullptr)
    {
        VANTU_DELETE(m_PendingRectangles, kMemTerrain);
        m_PendingRectangles = nullptr;
    }
    if (m_Atlas == nullptr)
        return;
    // An atlas still without an instance id has not been through AllocateAndAssignInstanceID, so
    // it is deleted directly instead of through the normal object destruction.
    if (m_Atlas->GetInstanceID() != 0)
        DestroySingleObject(m_Atlas);
    else
        Object::DeleteWithoutCleanup(m_Atlas);
    m_Atlas = nullptr;
    // The prototypes' coordinates still point into the atlas just destroyed, so they have to be
    // made again before the next use.
    m_AtlasDirty = true;
}

// ---- Patch meshes ----

void DetailDatabase::ComputePatchMeshSize(const DetailPatch& patch, DetailRenderMode mode, float density,
                                          int& vertexCount, int& indexCount) const
{
    vertexCount = 0;
    indexCount = 0;
    density = ClampDensity(density);
    const int samples = m_PatchSamples;
    if (samples < 1)
        return;
    const size_t cells = (size_t)samples * (size_t)samples;
    for (size_t k = 0; k < patch.layerIndices.size(); ++k)
    {
        const size_t index = patch.layerIndices[k];
        // Skips a layer that names no prototype or whose block is incomplete: at 8 samples per
        // side the third layer needs at least 192 counts.
        if (index >= m_DetailPrototypes.size() || (k + 1) * cells > patch.numberOfObjects.size())
            continue;
        const DetailPrototype& prototype = m_DetailPrototypes[index];
        if (!Generates(prototype, mode))
            continue;
        const int n = (int)prototype.vertices.size(), m = (int)prototype.triangles.size();
        const uint8_t* counts = patch.numberOfObjects.data() + k * cells;
        for (int sz = 0; sz < samples; ++sz)
            for (int sx = 0; sx < samples; ++sx)
            {
                const int c = counts[(size_t)sz * (size_t)samples + (size_t)sx];
                if (c == 0)
                    continue;
                const int instances = CellInstances(c, vertexCount, n, density, Dither(sx, sz));
                if (instances < 1)
                    continue;
                // Three instances of a grass quad add 12 vertices and 18 indices.
                vertexCount += n * instances;
                indexCount += m * instances;
            }
    }
}

Mesh* DetailDatabase::BuildPatchMesh(int x, int z, DetailRenderMode mode, const Vector3f& size, float density)
{
    const DetailPatch* patch = GetPatch(x, z);
    if (patch == nullptr)
        return nullptr;
    int vertexCount = 0, indexCount = 0;
    ComputePatchMeshSize(*patch, mode, density, vertexCount, indexCount);
    if (vertexCount == 0 || indexCount == 0)
        return nullptr;
    Mesh* mesh = CreateTerrainOwnedMesh();
    if (mesh == nullptr)
        return nullptr;
    // GeneratePatchMesh does not clamp for itself, so it gets the clamped density here; with any
    // other value its instance counts could differ from those just reserved.
    GeneratePatchMesh(*mesh, x, z, mode, vertexCount, indexCount, size, ClampDensity(density));
    return mesh;
}

void DetailDatabase::GeneratePatchMesh(Mesh& mesh, int x, int z, DetailRenderMode mode, int vertexCount, int indexCount,
                                       const Vector3f& size, float density)
{
    // Dereferenced unchecked: the caller must already have found this patch. The counts passed in
    // must come from ComputePatchMeshSize for the same patch, mode and density.
    const DetailPatch& patch = *GetPatch(x, z);
    // Without an owner the details stand at height 0 with upward normals.
    const Heightmap* heightmap = m_Owner != nullptr ? &m_Owner->GetHeightmap() : nullptr;
    const bool billboard = mode == DetailRenderMode::GrassBillboard;
    uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelColor) |
                        (1u << kShaderChannelTexCoord0) | (1u << kShaderChannelTexCoord1);
    if (billboard)
        channels |= 1u << kShaderChannelTangent;
    // The counting pass fixed the sizes: the vertices go straight into the
    // mesh's channels.
    mesh.Clear(true);
    mesh.ResizeVertices((uint32_t)vertexCount, channels);
    ChannelWriter<Vector3f> positions = WriterFor<Vector3f>(mesh, kShaderChannelVertex);
    ChannelWriter<Vector3f> normals = WriterFor<Vector3f>(mesh, kShaderChannelNormal);
    ChannelWriter<ColorRGBA32> colours = WriterFor<ColorRGBA32>(mesh, kShaderChannelColor);
    ChannelWriter<Vector2f> uv0 = WriterFor<Vector2f>(mesh, kShaderChannelTexCoord0);
    ChannelWriter<Vector2f> uv1 = WriterFor<Vector2f>(mesh, kShaderChannelTexCoord1);
    ChannelWriter<Vector4f> tangents;
    if (billboard)
        tangents = WriterFor<Vector4f>(mesh, kShaderChannelTangent);
    // If a channel is unavailable the mesh is left with its vertices sized but without indices.
    if (positions.at == nullptr || normals.at == nullptr || colours.at == nullptr || uv0.at == nullptr ||
        uv1.at == nullptr || (billboard && tangents.at == nullptr))
        return;
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    indices.resize_uninitialized((size_t)indexCount);
    uint16_t* index = indices.data();

    const int samples = m_PatchSamples;
    const int patchCount = m_PatchCount;
    const size_t cells = (size_t)samples * (size_t)samples;
    const float inversePatches = 1.0f / (float)patchCount;
    const float inverseCells = 1.0f / ((float)patchCount * (float)samples);
    // Equal to the width of one cell in terrain fractions, so the random offset scatters an object
    // across its own cell.
    const float inverseJitter = 1.0f / ((float)samples * (float)patchCount);
    const Vector3f up(0.0f, 1.0f, 0.0f);
    // Vertices written so far. It plays the part of vertexCount in the counting pass, and is also
    // the base added to each instance's indices.
    int v = 0;
    float largestHalf = 0.0f, largestHeight = 0.0f;
    for (size_t k = 0; k < patch.layerIndices.size(); ++k)
    {
        const size_t prototypeIndex = patch.layerIndices[k];
        if (prototypeIndex >= m_DetailPrototypes.size() || (k + 1) * cells > patch.numberOfObjects.size())
            continue;
        const DetailPrototype& p = m_DetailPrototypes[prototypeIndex];
        if (!Generates(p, mode))
            continue;
        const int n = (int)p.vertices.size(), m = (int)p.triangles.size();
        const bool ownNormals = p.normals.size() == p.vertices.size();
        const uint8_t* counts = patch.numberOfObjects.data() + k * cells;
        for (int sz = 0; sz < samples; ++sz)
            for (int sx = 0; sx < samples; ++sx)
            {
                const size_t cell = (size_t)sz * (size_t)samples + (size_t)sx;
                const int c = counts[cell];
                if (c == 0)
                    continue;
                // Seeded per cell, so one cell's layout does not depend on what other cells
                // placed. In a grid of 16 with 8 samples, patch (3, 2), layer 1, cell 5 gives 50 *
                // 1013 + 69 = 50719. The layer's position in the patch counts, not its prototype,
                // so removing an earlier layer rearranges the later ones. A lower density keeps
                // the first instances of a cell where they were.
                m_Random.SetSeed(((uint32_t)patchCount * (uint32_t)x + (uint32_t)z) * 1013u +
                                 (uint32_t)(k * cells + cell));
                const int count = CellInstances(c, v, n, density, Dither(sx, sz));
                for (int instance = 0; instance < count; ++instance)
                {
                    // The order of the draws is part of the result: swapping them, or adding one,
                    // would move every object.
                    const float f1 = RandomOutputToFloat(m_Random.Get());
                    const float f2 = RandomOutputToFloat(m_Random.Get());
                    // Patch 3 of 16, sample 4 of 8 and f1 of 0.5 give 0.1875 + 0.03125 +
                    // 0.00390625 = 0.22265625, which on a terrain 500 wide lies at 111.328125.
                    const float u = (float)x * inversePatches + (float)sx * inverseCells + f1 * inverseJitter;
                    const float w = (float)z * inversePatches + (float)sz * inverseCells + f2 * inverseJitter;
                    const float height = heightmap != nullptr ? heightmap->GetInterpolatedHeight(u, w) : 0.0f;
                    const Vector3f q(u * size.x, height, w * size.z);
                    // Maps noise from -0.69 ... 0.793 to 0 ... 1; noise of 0 gives about 0.465.
                    // Because it is sampled by position, neighbours look alike, and a larger
                    // noiseSpread makes the look change over shorter distances. The same t drives
                    // colour and size: towards 1 is healthy and large, towards 0 dry and small.
                    const float t = (PerlinNoise2D(p.noiseSpread * q.x, p.noiseSpread * q.z) + 0.69f) / 1.483f;
                    const ColorRGBAf mixed(p.healthyColor.r * t + p.dryColor.r * (1.0f - t),
                                           p.healthyColor.g * t + p.dryColor.g * (1.0f - t),
                                           p.healthyColor.b * t + p.dryColor.b * (1.0f - t),
                                           p.healthyColor.a * t + p.dryColor.a * (1.0f - t));
                    const ColorRGBA32 tint = ConvertColorToColor32(mixed);
                    const Vector2f second(u, w);
                    if (!billboard)
                    {
                        // This is half the turn, as a quaternion needs: values up to pi here cover
                        // a full circle.
                        const float angle = RandomOutputToFloat(m_Random.Get()) * 6.283185f * 0.5f;
                        const float sine = std::sin(angle), cosine = std::cos(angle);
                        const float width = (1.0f - t) * p.minWidth + t * p.maxWidth;
                        const float tall = (1.0f - t) * p.minHeight + t * p.maxHeight;
                        Matrix4x4f placement;
                        placement.SetTRS(q, Quaternionf(0.0f, sine, 0.0f, cosine), Vector3f(width, tall, width));
                        for (int j = 0; j < n; ++j)
                            positions.Put(TransformPoint(placement, p.vertices[(size_t)j]));
                        // Waving grass takes the normal of the ground beneath it, the same for all
                        // its vertices, so it is shaded like the terrain it stands on.
                        if (mode == DetailRenderMode::Grass)
                        {
                            const Vector3f normal = heightmap != nullptr ? heightmap->GetInterpolatedNormal(u, w) : up;
                            for (int j = 0; j < n; ++j)
                                normals.Put(normal);
                        }
                        else
                        {
                            // The turn about the vertical, without the scale.
                            const float c2 = 1.0f - 2.0f * sine * sine, s2 = 2.0f * sine * cosine;
                            // These are the cosine and sine of the full turn from the half angle.
                            // At a half angle of 45 degrees c2 is 0 and s2 is 1, taking a normal
                            // along x to minus z. Leaving the scale out keeps the normal's length.
                            for (int j = 0; j < n; ++j)
                            {
                                const Vector3f& source = ownNormals ? p.normals[(size_t)j] : up;
                                normals.Put(
                                    Vector3f(c2 * source.x + s2 * source.z, source.y, c2 * source.z - s2 * source.x));
                            }
                        }
                    }
                    else
                    {
                        // Half the width, since the corners lie on both sides of the root: widths
                        // 1 to 2 at t 0.25 give 0.625, half of 1.25.
                        const float half = ((p.maxWidth - p.minWidth) * 0.5f) * t + p.minWidth * 0.5f;
                        const float tall = (p.maxHeight - p.minHeight) * t + p.minHeight;
                        largestHalf = std::max(largestHalf, half);
                        largestHeight = std::max(largestHeight, tall);
                        const Vector3f normal = heightmap != nullptr ? heightmap->GetInterpolatedNormal(u, w) : up;
                        const Vector4f corners[4] = {
                            Vector4f(-half, 0.0f, 0.0f, 0.0f), Vector4f(-half, tall, 0.0f, 0.0f),
                            Vector4f(half, tall, 0.0f, 0.0f), Vector4f(half, 0.0f, 0.0f, 0.0f)};
                        // All four vertices sit at the root point and the tangent carries each
                        // corner's offset, so the quad has no area until those offsets are
                        // applied. Four is also n here, because Generates admits only 4-vertex
                        // prototypes in this mode.
                        for (int j = 0; j < 4; ++j)
                        {
                            positions.Put(q);
                            normals.Put(normal);
                            tangents.Put(corners[j]);
                        }
                    }
                    for (int j = 0; j < n; ++j)
                    {
                        // Every vertex of an instance gets the same second coordinate, its place
                        // on the terrain as a fraction. Each channel is written exactly once per
                        // vertex, which keeps the writers in step.
                        uv1.Put(second);
                        uv0.Put(p.uvs[(size_t)j]);
                        colours.Put(Modulate(p.colors[(size_t)j], tint));
                    }
                    // Shifts the prototype's indices to this instance: the second quad, at v 4,
                    // becomes 4, 5, 6, 6, 7, 4. The vertex limit of 50000 keeps the sums within 16
                    // bits.
                    for (int j = 0; j < m; ++j)
                        *index++ = (uint16_t)(p.triangles[(size_t)j] + v);
                    v += n;
                }
            }
    }
    // Bounds are not computed by this call; RecalculateBounds below does that once.
    mesh.SetIndices(indices.data(), (uint32_t)(index - indices.data()), 0, kPrimitiveTriangles,
                    kSetIndices16Bit | kSetIndicesDontRecomputeBounds);
    mesh.SetChannelsDirty(channels, true);
    mesh.RecalculateBounds();
    if (billboard)
    {
        // Any facing of the widest and tallest quad fits the bounds.
        AABB bounds = mesh.GetBounds();
        // The recalculated bounds enclose only the root points. With a largest half width of 1 and
        // height of 2, x and z grow by 2 on each side, while the centre rises by 1 and the y
        // extent grows by 1, which lifts the top by 2 and leaves the bottom in place.
        const float grow = std::max(largestHalf, largestHeight);
        bounds.m_Extent.x += grow;
        bounds.m_Extent.z += grow;
        bounds.m_Center.y += largestHeight * 0.5f;
        bounds.m_Extent.y += largestHeight * 0.5f;
        // Has to follow RecalculateBounds, which would otherwise replace the enlarged box.
        mesh.SetBounds(bounds);
    }
}
