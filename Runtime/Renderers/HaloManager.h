#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Managers/LevelGameManager.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Vector3.h"

class Matrix4x4f;
namespace Vantu
{
class Material;
}

struct HaloEntry
{
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    ColorRGBA32 color = ColorRGBA32(0, 0, 0, 255);
    float size = 1.0f;
    int32_t handle = 0;
    uint32_t layerMask = 1;
};

// One corner of a halo's fan as the halo shader reads it: camera-space
// position, colour bytes, first texture coordinate.
struct HaloVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(HaloVertex) == 24, "halo vertices are 24 bytes");

// The scene's halos, kept in the order they were added. Handles follow the
// last entry, so removing the last one lets its handle be given again. The
// halos of a camera are drawn at the transparent queue, in one draw.
class HaloManager : public LevelGameManager, public CustomRenderObject
{
    VANTU_DECLARE_OBJECT_CLASS(HaloManager, LevelGameManager, HaloManager)

public:
    // One draw holds at most this many halos (21 vertices each, below the
    // 16-bit vertex limit).
    static constexpr int kMaxHalos = 3120;
    static constexpr int kVerticesPerHalo = 21;
    static constexpr int kRenderQueue = 3000;

    HaloManager(MemLabelIdentifier label, ObjectCreationMode mode);
    // A manager destroyed without its clean-up still leaves the render
    // manager's list.
    ~HaloManager() override;

    void OnAfterLoad(int mode) override;
    void CleanupBeforeDestroy() override;

    int AddHalo();
    // Nothing when no entry has the handle.
    void UpdateHalo(int handle, const ColorRGBA32& color, uint32_t layerMask, const Vector3f& position, float size);
    void DeleteHalo(int handle);
    const std::vector<HaloEntry>& GetHalos() const { return m_Halos; }

    // Draws the current camera's halos.
    void RenderCustom(int renderQueue) override;

private:
    std::vector<HaloEntry> m_Halos;
};

// The fans of the first count entries that the camera sees, into vertices
// (room for count x 21); returns how many halos were written. Entries closer
// than twice their size fade out towards their own size.
int WriteHaloVertices(const HaloEntry* entries, int count, const Matrix4x4f& worldToCamera, uint32_t cullingMask,
                      bool linearColorSpace, HaloVertex* vertices);

// The halo shader's material, made once the shader is found; null before.
Vantu::Material* GetHaloMaterial();

// The loaded scene's halo manager; null when it has none.
HaloManager* GetHaloManager();
