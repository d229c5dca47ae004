#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Managers/LevelGameManager.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Vector3.h"

struct HaloEntry
{
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    ColorRGBA32 color = ColorRGBA32(0, 0, 0, 255);
    float size = 1.0f;
    int32_t handle = 0;
    uint32_t layerMask = 1;
};

// The scene's halos, kept in the order they were added. Handles follow the
// last entry, so removing the last one lets its handle be given again.
class HaloManager : public LevelGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(HaloManager, LevelGameManager, HaloManager)

public:
    HaloManager(MemLabelIdentifier label, ObjectCreationMode mode);

    int AddHalo();
    // Nothing when no entry has the handle.
    void UpdateHalo(int handle, const ColorRGBA32& color, uint32_t layerMask, const Vector3f& position, float size);
    void DeleteHalo(int handle);
    const std::vector<HaloEntry>& GetHalos() const { return m_Halos; }

private:
    std::vector<HaloEntry> m_Halos;
};

// The loaded scene's halo manager; null when it has none.
HaloManager* GetHaloManager();
