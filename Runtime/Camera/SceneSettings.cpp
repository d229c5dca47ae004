/*
 * Owns a scene's baked occlusion data and the arrays of renderers and portals stored with it, and
 * reads and writes them with the scene. The data set is created and released by the occlusion
 * module, while the renderer scene keeps using it through its static nodes. Whatever replaces or
 * releases the set therefore first marks the scene's static data dirty, if the scene is using that
 * set.
 */
#include "Runtime/Camera/SceneSettings.h"

#include <type_traits>

#include "Platform/OcclusionKit/OcclusionKit.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Camera/OcclusionModule.h"
#include "Runtime/Camera/OcclusionPortal.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Serialize/ObjectPointerTransfer.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

SceneSettings::SceneSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_OcclusionData(nullptr), m_PVSObjectsArray(kMemRenderer), m_PVSPortalsArray(kMemRenderer)
{
}

SceneSettings::~SceneSettings()
{
    // A settings destroyed without its clean-up still gives its block back.
    UnloadOcclusionData();
}

VANTU_IMPLEMENT_OBJECT_CLASS(SceneSettings, "SceneSettings")
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(SceneSettings)

void SceneSettings::CleanupBeforeDestroy()
{
    // The scene's static nodes point into this data set: they go first.
    if (m_OcclusionData != nullptr && GetRendererScene().GetOcclusionData() == m_OcclusionData)
        GetRendererScene().SetStaticDataDirty();
    // After this the pointer is null, so the same call in the destructor finds nothing left to
    // release.
    UnloadOcclusionData();
    Super::CleanupBeforeDestroy();
}

void SceneSettings::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // Marked even when no occlusion data was loaded, so the scene's static data is rebuilt with
    // what this object now holds.
    GetRendererScene().SetStaticDataDirty();
}

bool SceneSettings::HasSceneData() const
{
    return m_OcclusionData != nullptr;
}

void SceneSettings::UnloadOcclusionData()
{
    if (m_OcclusionData == nullptr)
        return;
    // Must come before the unload: the comparison and the scene's static nodes both refer to the
    // set while it still exists.
    if (GetRendererScene().GetOcclusionData() == m_OcclusionData)
        GetRendererScene().SetStaticDataDirty();
    // The data set came from the module: without one it cannot have loaded.
    if (IOcclusion* occlusion = GetOcclusionInterface())
        occlusion->UnloadOcclusionData(m_OcclusionData);
    m_OcclusionData = nullptr;
}

void SceneSettings::LoadOcclusionData(const dynamic_array<uint8_t>& bytes)
{
    // The old set goes in every case, so empty bytes or a missing module leave the scene without
    // occlusion data and not with the previous set.
    UnloadOcclusionData();
    IOcclusion* occlusion = GetOcclusionInterface();
    if (!bytes.empty() && occlusion != nullptr)
        m_OcclusionData = occlusion->LoadOcclusionData(bytes.data(), bytes.size());
}

void SceneSettings::SetOcclusionData(const uint8_t* bytes, size_t size, const dynamic_array<RendererReference>& objects,
                                     const dynamic_array<PPtr<OcclusionPortal>>& portals)
{
    // The loader takes an array, so the raw bytes are copied into a temporary one. A null pointer
    // or a size of 0 leaves it empty, which simply unloads the current set.
    dynamic_array<uint8_t> copy(kMemTempAlloc);
    if (bytes != nullptr && size != 0)
        copy.assign(bytes, bytes + size);
    LoadOcclusionData(copy);
    m_PVSObjectsArray.assign(objects.begin(), objects.end());
    m_PVSPortalsArray.assign(portals.begin(), portals.end());
    // Needed although unloading may have marked the scene already: with no earlier set in use,
    // nothing has told the scene about the new one.
    GetRendererScene().SetStaticDataDirty();
}

template <class TransferFunction>
void SceneSettings::Transfer(TransferFunction& transfer)
{
    // The manager bases store nothing of their own.
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        transfer.Transfer(m_PVSObjectsArray, "m_PVSObjectsArray");
        transfer.Transfer(m_PVSPortalsArray, "m_PVSPortalsArray");
    }
    else
    {
        constexpr bool reading = ObjectPointerTransferDetail::kIsReading<TransferFunction>;
        dynamic_array<uint8_t> data(kMemTempAlloc);
        if constexpr (!reading)
        {
            // Exactly the set's own size: a set marked invalid writes nothing.
            IOcclusion* occlusion = GetOcclusionInterface();
            const size_t size = occlusion != nullptr ? occlusion->GetOcclusionDataSize(m_OcclusionData) : 0;
            if (size != 0)
            {
                const uint8_t* bytes = OcclusionKit::GetDataSetBytes(*m_OcclusionData);
                data.assign(bytes, bytes + size);
            }
        }
        transfer.Transfer(data, "m_PVSData");
        // The byte array can end at any length, so the stream is aligned before the next field;
        // reading and writing must both do it or the arrays that follow would be read from the
        // wrong offset.
        transfer.Align();
        if constexpr (reading)
        {
            bool present = true;
            // A safe read can meet a file without this property. The current set is then kept,
            // since loading the empty array would unload it.
            if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
                present = transfer.DidReadLastProperty();
            if (present)
                LoadOcclusionData(data);
        }
        transfer.Transfer(m_PVSObjectsArray, "m_PVSObjectsArray");
        transfer.Transfer(m_PVSPortalsArray, "m_PVSPortalsArray");
    }
}

SceneSettings* GetSceneSettings()
{
    return static_cast<SceneSettings*>(GetManagerSlotOfClass(kSceneSettingsSlot, ClassID(SceneSettings)));
}
