#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Managers/LevelGameManager.h"

namespace OcclusionKit
{
struct DataSet;
}
class OcclusionPortal;

// Stands for the renderer class in stored references: the renderers sit
// above this area, and a stored reference needs only the class's id and name.
struct StoredRendererClass
{
    static const int kClassID = ClassID(Renderer);
    static const char* GetClassStringStatic() { return "Renderer"; }
};
typedef PPtr<StoredRendererClass> RendererReference;

// The scene's occlusion data: the loaded data set and the lists that map its
// static objects to renderers and its portals to portal components.
class SceneSettings : public LevelGameManager
{
    VANTU_DECLARE_OBJECT_CLASS(SceneSettings, LevelGameManager, SceneSettings)

public:
    SceneSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SceneSettings() override;

    void CleanupBeforeDestroy() override;
    void OnAfterLoad(int mode) override;
    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // Whether a data set is loaded.
    bool HasSceneData() const override;

    const OcclusionKit::DataSet* GetOcclusionData() const { return m_OcclusionData; }
    OcclusionKit::DataSet* GetWritableOcclusionData() { return m_OcclusionData; }
    const dynamic_array<RendererReference>& GetPVSObjectsArray() const { return m_PVSObjectsArray; }
    const dynamic_array<PPtr<OcclusionPortal>>& GetPVSPortalsArray() const { return m_PVSPortalsArray; }
    // Replaces the data set (through the module; empty bytes leave none) and
    // both lists, as a bake does; the renderer scene rebuilds before the
    // next camera.
    void SetOcclusionData(const uint8_t* bytes, size_t size, const dynamic_array<RendererReference>& objects,
                          const dynamic_array<PPtr<OcclusionPortal>>& portals);

private:
    void UnloadOcclusionData();
    void LoadOcclusionData(const dynamic_array<uint8_t>& bytes);

    OcclusionKit::DataSet* m_OcclusionData;
    dynamic_array<RendererReference> m_PVSObjectsArray;
    dynamic_array<PPtr<OcclusionPortal>> m_PVSPortalsArray;
};

// Manager-table entry 18; null when the scene has none.
SceneSettings* GetSceneSettings();
