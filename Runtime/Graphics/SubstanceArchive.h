#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Graphics/SubstanceSystem.h"

class ProceduralMaterial;
class ProceduralTexture;
struct SubstanceLinkerHandle;

// One procedural package as bytes, with the linked data blocks kept for
// materials that link alone.
class SubstanceArchive : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(SubstanceArchive, NamedObject, SubstanceArchive)

public:
    SubstanceArchive(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SubstanceArchive() override;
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
void PackSubstances(std::vector<ProceduralMaterial*>& materials);
int ShuffleOutputs(SubstanceLinkerHandle* handle, std::vector<ProceduralTexture*>& textures,
                   std::vector<SubstanceInput>& inputs);
void OnLinkerUIDChanged(unsigned kind, unsigned oldUID, unsigned newUID);

// The output cache.
bool LoadOutputsFromCache(ProceduralMaterial* material, std::set<uint32_t>& readUIDs);
void SaveOutputsToCache(ProceduralMaterial* material, const SubstanceOutputs& outputs,
                        const std::set<uint32_t>& readUIDs);
std::string GetSubstanceCacheFolder(ProceduralMaterial* material);
std::string GetSubstanceCacheFileName(ProceduralTexture* texture);
// Reads one cached output file into a record whose pixels come from the
// system's allocation callback; false for any file that is not exactly one
// output of the texture's expected layout.
bool ReadSubstanceCacheFile(const std::string& path, int textureFormat, SubstanceOutputRecord& record);
bool ReadSubstanceCacheBytes(const uint8_t* bytes, size_t size, int textureFormat, SubstanceOutputRecord& record);
