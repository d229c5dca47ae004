#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Graphics/ProceduralKitSystem.h"

class ProceduralMaterial;
class ProceduralTexture;
struct ProceduralKitLinkerHandle;

// One procedural package as bytes, with the linked data blocks kept for
// materials that link alone.
class ProceduralKitArchive : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(ProceduralKitArchive, NamedObject, ProceduralKitArchive)

public:
    ProceduralKitArchive(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ProceduralKitArchive() override;
    void CleanupBeforeDestroy() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    const uint8_t* GetPackageData() const { return m_PackageData.data(); }
    uint32_t GetPackageSize() const { return (uint32_t)m_PackageData.size(); }
    void SetPackageData(const uint8_t* data, size_t size) { m_PackageData.assign(data, data + size); }

    // 1 when stored; a prototype that has a block already, or a failed
    // allocation, answers 0 with a warning.
    int SaveLinkedData(const std::string& prototypeName, const void* data, size_t size);
    bool HasLinkedData(const std::string& prototypeName) const;
    void* GetLinkedData(const std::string& prototypeName) const;

    // The state of the batch being linked.
    bool m_Pushed;
    std::set<std::string> m_PushedPrototypes;

    // Creates and ends the procedural-texture system with the class.
    static void PostInitializeClass();
    static void CleanupClass();

private:
    void FreeLinkedData();

    dynamic_array<uint8_t> m_PackageData;
    std::map<std::string, void*> m_LinkedData;
    // Set once the system has dropped this package's materials.
    bool m_PackageRemoved = false;
};

// Links a batch of materials into one handle (worker thread, linking mutex
// held by the caller); materials that fail get Broken.
void PackProceduralMaterials(std::vector<ProceduralMaterial*>& materials);
int ShuffleOutputs(ProceduralKitLinkerHandle* handle, std::vector<ProceduralTexture*>& textures,
                   std::vector<ProceduralKitInput>& inputs);
void OnLinkerUIDChanged(unsigned kind, unsigned oldUID, unsigned newUID);

// The output cache.
bool LoadOutputsFromCache(ProceduralMaterial* material, std::set<uint32_t>& readUIDs);
void SaveOutputsToCache(ProceduralMaterial* material, const ProceduralKitOutputs& outputs,
                        const std::set<uint32_t>& readUIDs);
std::string GetProceduralKitCacheFolder(ProceduralMaterial* material);
std::string GetProceduralKitCacheFileName(ProceduralTexture* texture);
// Reads one cached output file into a record whose pixels come from the
// system's allocation callback; false for any file that is not exactly one
// output of the texture's expected layout.
bool ReadProceduralKitCacheFile(const std::string& path, int textureFormat, ProceduralKitOutputRecord& record);
bool ReadProceduralKitCacheBytes(const uint8_t* bytes, size_t size, int textureFormat,
                                 ProceduralKitOutputRecord& record);
