/*
 * Groups billboard assets whose materials hash alike, so that their instances can be drawn in one
 * dynamic batch from one shared material. A referenced asset gets an entry, which joins a group
 * slot with its own copy of the data and a mesh; the camera hook compares those copies with the
 * live assets and moves or rebuilds what changed. A draw runs BeginBatch, AddInstance per
 * billboard, then FlushBatch, which passes the members' data to WriteBillboardBatchGeometry. The
 * slot number indexes the material's per-member vectors and travels in the vertex colour, so it
 * must stay fixed while an entry is in its group.
 */
#include "Runtime/Renderers/BillboardBatchManager.h"

#include <cmath>
#include <cstring>
#include <string>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IQualityOptions.h"
#include "Runtime/Files/Hashes.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/VertexData.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
constexpr uint32_t kBillboardChannelMask = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) |
                                           (1u << kShaderChannelTexCoord0) | (1u << kShaderChannelTexCoord1);
static_assert(kBillboardChannelMask == 29, "position, colour and two texture coordinates");
// Bytes per batched vertex: 12 for the position, 4 for the colour, 8 for the outline point and 16
// for the second texture coordinate. The offsets in FlushBatch and the copies in
// WriteBillboardBatchGeometry must add up to the same 40.
constexpr uint32_t kBillboardStride = 40;
constexpr int kBillboardHideFlags = 61;
const char* const kFaceCameraKeyword = "BILLBOARD_FACE_EYE_POSITION";

BillboardBatchManager* g_Manager = nullptr;

// Shader property ids, looked up again whenever the name table was
// restarted (it then numbers names anew).
struct BillboardPropertyIDs
{
    uint32_t generation = ~0u;
    int32_t tangent, normal, cameraAngle, instanceData;
    int32_t treeInfo[4], treeSize[4], imageTexCoords[32];
};
BillboardPropertyIDs g_IDs;

const BillboardPropertyIDs& GetIDs()
{
    const uint32_t generation = FastPropertyName::GetGeneration();
    if (g_IDs.generation == generation)
        return g_IDs;
    g_IDs.tangent = FastPropertyName::Intern("_BillboardTangent");
    g_IDs.normal = FastPropertyName::Intern("_BillboardNormal");
    g_IDs.cameraAngle = FastPropertyName::Intern("_CameraXZAngle");
    g_IDs.instanceData = FastPropertyName::Intern("_InstanceData");
    for (int i = 0; i < 4; ++i)
    {
        // The slot number is part of the property name, so slot 2 uses _TreeInfo2 and _TreeSize2.
        // BuildGroupMaterial indexes these arrays by the same slot.
        g_IDs.treeInfo[i] = FastPropertyName::Intern(Format("_TreeInfo%d", i).c_str());
        g_IDs.treeSize[i] = FastPropertyName::Intern(Format("_TreeSize%d", i).c_str());
    }
    for (int i = 0; i < 32; ++i)
        g_IDs.imageTexCoords[i] = FastPropertyName::Intern(Format("_ImageTexCoords%d", i).c_str());
    // Registered with the others; the billboard shaders read them.
    FastPropertyName::Intern("_MainTex");
    FastPropertyName::Intern("_BumpMap");
    FastPropertyName::Intern("_Cutoff");
    FastPropertyName::Intern("_Shininess");
    g_IDs.generation = FastPropertyName::GetGeneration();
    return g_IDs;
}

bool GetFaceCameraFlag()
{
    // Without a quality module the answer is false, and the group materials are then built with
    // the face-camera keyword off.
    IQualityOptions* quality = GetModuleInterface<IQualityOptions>();
    return quality != nullptr && quality->GetBillboardsFaceCameraPosition();
}

const BillboardAsset* FindLiveAsset(int32_t assetID)
{
    // Entries keep the asset's id rather than its pointer, so an asset that is gone shows up here
    // as null. An object of another class is turned down as well.
    Object* object = Object::IDToPointer(assetID);
    if (object == nullptr || !object->IsDerivedFromClassID(ClassID(BillboardAsset)))
        return nullptr;
    return static_cast<const BillboardAsset*>(object);
}

// Why the data cannot be drawn, or null. The draws index the rotated flags
// by image, build triangle lists from the indices and read outline vertices
// through them: each must hold.
const char* FindDataFault(const BillboardData& data)
{
    if (data.rotated.size() < data.imageTexCoords.size())
        return "it has fewer rotated flags than images";
    if (data.indices.size() % 3 != 0)
        return "its index count is not a multiple of 3";
    const size_t vertexCount = data.vertices.size();
    for (uint16_t index : data.indices)
        if (index >= vertexCount)
            return "an index lies past its vertices";
    // Empty outlines pass: 0 is a multiple of 3 and there is no index to test. Such a billboard
    // takes a slot but adds no geometry. Surplus rotated flags pass too, since only those with an
    // image are read.
    return nullptr;
}

void SetVector(Vantu::Material& material, int32_t id, float x, float y, float z, float w)
{
    // Saved values survive the rebuild of the material's sheet.
    material.GetSavedProperties().colors[id] = Vector4f(x, y, z, w);
}

void EmptySlotHooks()
{
    // Repeats until the call reports that nothing was removed, so a hook registered more than once
    // goes entirely.
    while (UnregisterBeforeCameraRenderCallback(&BillboardBatchManager::CameraHook))
    {
    }
}

RegisterRuntimeInitializeAndCleanup s_BillboardBatchManagerRegistration(&BillboardBatchManager::Create,
                                                                        &BillboardBatchManager::Destroy, 0);
}  // namespace

BillboardBatchEntry::BillboardBatchEntry(int32_t id) : assetID(id), data(kMemRenderer) {}

int BillboardBatchGroup::GetMemberCount() const
{
    // Departed members leave null slots behind, so the array's size can be larger than the number
    // of members.
    int count = 0;
    for (const BillboardBatchEntry* member : members)
        count += member != nullptr ? 1 : 0;
    return count;
}

int BillboardBatchGroup::GetImageCount() const
{
    // Counts the entries' own copies, not the live assets, so an edit shows here only after
    // RefreshEntries has taken it over.
    int count = 0;
    for (const BillboardBatchEntry* member : members)
        if (member != nullptr)
            count += int(member->data.imageTexCoords.size());
    return count;
}

BillboardBatchManager::BillboardBatchManager() : m_InstanceData(kMemRenderer), m_CameraProperties(kMemRenderer) {}

BillboardBatchManager::~BillboardBatchManager()
{
    for (auto& pair : m_Entries)
    {
        // LeaveGroup has to run before the deletion: it waits for the render fence, clears the
        // slot and destroys the mesh, and with the last member also the group and its materials.
        LeaveGroup(*pair.second);
        VANTU_DELETE(pair.second, kMemRenderer);
    }
    m_Entries.clear();
    // Groups leave with their last member; none remains.
    VANTU_ASSERT(m_Groups.empty());
}

BillboardBatchManager* BillboardBatchManager::Get()
{
    return g_Manager;
}

void BillboardBatchManager::Create()
{
    if (g_Manager != nullptr)
        return;
    g_Manager = VANTU_NEW(BillboardBatchManager, kMemRenderer);
    RegisterBeforeCameraRenderCallback(&BillboardBatchManager::CameraHook);
}

void BillboardBatchManager::Destroy()
{
    // The hook goes first, so that no camera calls in while the entries and groups are being torn
    // down.
    EmptySlotHooks();
    if (g_Manager == nullptr)
        return;
    VANTU_DELETE(g_Manager, kMemRenderer);
    g_Manager = nullptr;
}

GlobalCallbackVelocity BillboardBatchManager::CameraHook(Camera& camera, GlobalCallbackVelocity velocity)
{
    if (g_Manager != nullptr)
        g_Manager->OnCameraWillRender(camera.GetCullingMask(), camera.GetCameraToWorldMatrix());
    return velocity;
}

void BillboardBatchManager::AddReference(int32_t assetID)
{
    // Id 0 gets no entry, and Release then finds none for it, so a caller may pass it to both
    // without a test.
    if (assetID == 0)
        return;
    auto found = m_Entries.find(assetID);
    if (found == m_Entries.end())
        found = m_Entries.emplace(assetID, VANTU_NEW(BillboardBatchEntry, kMemRenderer, assetID)).first;
    found->second->referenceCount += 1;
    // A failed join is no error: the entry stays without a group and RefreshEntries tries again
    // later. An entry already in a group returns from here at once.
    JoinGroup(*found->second);
}

void BillboardBatchManager::Release(int32_t assetID)
{
    auto found = m_Entries.find(assetID);
    if (found == m_Entries.end())
        return;
    BillboardBatchEntry* entry = found->second;
    // Only the last reference removes the entry. With two users of one asset, the first release
    // takes the count from 2 to 1 and leaves the group untouched.
    if (--entry->referenceCount > 0)
        return;
    LeaveGroup(*entry);
    m_Entries.erase(found);
    VANTU_DELETE(entry, kMemRenderer);
}

const BillboardBatchEntry* BillboardBatchManager::FindEntry(int32_t assetID) const
{
    auto found = m_Entries.find(assetID);
    return found != m_Entries.end() ? found->second : nullptr;
}

Vantu::Material* BillboardBatchManager::GetRendererMaterial(int32_t assetID)
{
    auto found = m_Entries.find(assetID);
    if (found == m_Entries.end() || found->second->group == nullptr)
        return nullptr;
    BillboardBatchGroup& group = *found->second->group;
    // The material is rebuilt only when asked for; joins, departures and edits merely set the
    // flag. The flag is cleared even if the material could not be created, and the null test then
    // brings the next attempt.
    if (group.rendererMaterialDirty || group.rendererMaterial == nullptr)
    {
        BuildGroupMaterial(group, group.rendererMaterial);
        group.rendererMaterialDirty = false;
    }
    return group.rendererMaterial;
}

Vantu::Material* BillboardBatchManager::GetTreeMaterial(int32_t assetID)
{
    auto found = m_Entries.find(assetID);
    if (found == m_Entries.end() || found->second->group == nullptr)
        return nullptr;
    // The tree material has its own flag and object, so rebuilding one of the two leaves the other
    // stale until it is requested itself.
    BillboardBatchGroup& group = *found->second->group;
    if (group.treeMaterialDirty || group.treeMaterial == nullptr)
    {
        BuildGroupMaterial(group, group.treeMaterial);
        group.treeMaterialDirty = false;
    }
    return group.treeMaterial;
}

Mesh* BillboardBatchManager::GetMesh(int32_t assetID) const
{
    auto found = m_Entries.find(assetID);
    return found != m_Entries.end() ? found->second->mesh : nullptr;
}

const BillboardAsset* BillboardBatchManager::FindPlaceableAsset(BillboardBatchEntry& entry, Vantu::Material*& material)
{
    // The single test of whether an entry can be drawn, used on joining and again after an edit.
    // The material may be set even when a later test fails, so callers must go by the returned
    // asset.
    material = nullptr;
    const BillboardAsset* asset = FindLiveAsset(entry.assetID);
    if (asset == nullptr)
        return nullptr;
    const BillboardData& data = asset->GetData();
    material = data.material;
    if (material == nullptr)
        return nullptr;
    const uint32_t imageCount = uint32_t(data.imageTexCoords.size());
    if (imageCount == 0)
        return nullptr;
    if (imageCount > kMaxImages)
    {
        // Once until the image count changes, not before every camera.
        if (entry.reportedImageCount != imageCount)
        {
            entry.reportedImageCount = imageCount;
            ErrorStringObject(
                Format("Tree '%s' have too many billboard images (max %d).", asset->GetName(), int(kMaxImages)),
                entry.assetID);
        }
        return nullptr;
    }
    entry.reportedImageCount = 0;
    if (const char* fault = FindDataFault(data))
    {
        // The hash identifies the broken data already reported: the same data stays quiet on later
        // cameras, while an edit that leaves it broken is logged again.
        const uint32_t dataHash = ComputeBillboardImageHash(data) ^ (ComputeBillboardMeshHash(data) * 31u) ^ 1u;
        if (entry.reportedInvalidHash != dataHash)
        {
            entry.reportedInvalidHash = dataHash;
            ErrorStringObject(Format("Billboard '%s' cannot be drawn: %s.", asset->GetName(), fault), entry.assetID);
        }
        return nullptr;
    }
    // Valid data clears the mark, so the same fault is reported anew if it comes back.
    entry.reportedInvalidHash = 0;
    return asset;
}

int BillboardBatchManager::FindSlot(const BillboardBatchGroup& group, const BillboardBatchEntry& entry)
{
    for (size_t i = 0; i < group.members.size(); ++i)
        if (group.members[i] == &entry)
            return int(i);
    return -1;
}

bool BillboardBatchManager::JoinGroup(BillboardBatchEntry& entry)
{
    if (entry.group != nullptr)
        return true;
    Vantu::Material* material = nullptr;
    const BillboardAsset* asset = FindPlaceableAsset(entry, material);
    if (asset == nullptr)
        return false;
    const BillboardData& data = asset->GetData();
    const int imageCount = int(data.imageTexCoords.size());
    const uint32_t hash = ComputeBillboardMaterialHash(material);
    BillboardBatchGroup* group = nullptr;
    for (BillboardBatchGroup* candidate : m_Groups)
    {
        // A group fits when the material hash matches, a slot is free and all images together stay
        // within the limit. With 10 images placed and 8 to add, the sum tested is 18.
        if (candidate->materialHash == hash && candidate->GetMemberCount() < kMaxMembers &&
            candidate->GetImageCount() + imageCount <= int(kMaxImages))
        {
            group = candidate;
            break;
        }
    }
    if (group == nullptr)
    {
        group = VANTU_NEW(BillboardBatchGroup, kMemRenderer);
        group->members.set_memory_label(kMemRenderer);
        group->materialHash = hash;
        m_Groups.insert(group);
    }
    // Both materials list the images and sizes of all members, so a newcomer makes both stale.
    group->rendererMaterialDirty = group->treeMaterialDirty = true;
    int slot = -1;
    // A vacated slot is reused before the array grows: members A, null, C give the newcomer slot
    // 1. If there is no gap, the member count equals the array's size, so the appended slot stays
    // below kMaxMembers.
    for (size_t i = 0; i < group->members.size() && slot < 0; ++i)
        if (group->members[i] == nullptr)
            slot = int(i);
    if (slot < 0)
    {
        slot = int(group->members.size());
        group->members.push_back(&entry);
    }
    else
        group->members[size_t(slot)] = &entry;
    entry.group = group;
    // The copy must come before the hashes and the mesh, which are made from it. RefreshEntries
    // later compares these hashes with those of the live asset to notice edits.
    entry.data = data;
    entry.imageHash = ComputeBillboardImageHash(entry.data);
    entry.meshHash = ComputeBillboardMeshHash(entry.data);
    entry.mesh = BuildBillboardMesh(entry.data, slot);
    return true;
}

void BillboardBatchManager::WaitForEntry(BillboardBatchEntry& entry)
{
    // Zero means that no recorded batch is known to use this entry's data. Without a device the
    // fence is simply dropped.
    if (entry.renderFence == 0)
        return;
    if (GfxDevice* device = GetGfxDevice())
        device->WaitOnCPUFence(entry.renderFence);
    entry.renderFence = 0;
}

void BillboardBatchManager::LeaveGroup(BillboardBatchEntry& entry)
{
    BillboardBatchGroup* group = entry.group;
    if (group == nullptr)
        return;
    // Has to come first: a recorded batch holds the address of the entry's data, which callers
    // overwrite or free after this method returns.
    WaitForEntry(entry);
    const int slot = FindSlot(*group, entry);
    // The slot is set to null rather than removed. Removing it would shift later members to
    // numbers that differ from those written into their meshes.
    if (slot >= 0)
        group->members[size_t(slot)] = nullptr;
    if (group->GetMemberCount() == 0)
    {
        // A batch still open on this group is abandoned, because AddInstance and FlushBatch would
        // otherwise follow a pointer to the deleted group.
        if (m_CurrentGroup == group)
        {
            m_CurrentGroup = nullptr;
            m_CurrentChannels = nullptr;
            m_InstanceData.clear();
        }
        if (group->rendererMaterial != nullptr)
            DestroySingleObject(group->rendererMaterial);
        if (group->treeMaterial != nullptr)
            DestroySingleObject(group->treeMaterial);
        m_Groups.erase(group);
        VANTU_DELETE(group, kMemRenderer);
    }
    else
        group->rendererMaterialDirty = group->treeMaterialDirty = true;
    if (entry.mesh != nullptr)
        DestroySingleObject(entry.mesh);
    // Puts the entry back into the state that JoinGroup starts from. The reference count and the
    // report marks stay, so it can join again later without repeating old messages.
    entry.mesh = nullptr;
    entry.group = nullptr;
    entry.renderFence = 0;
    entry.imageHash = entry.meshHash = 0;
}

void BillboardBatchManager::BuildGroupMaterial(BillboardBatchGroup& group, Vantu::Material*& material)
{
    // An existing material is refilled in place. Pointers handed out earlier therefore stay valid
    // across rebuilds, and BeginBatch can still recognise them.
    if (material == nullptr)
    {
        material = Vantu::Material::CreateMaterial(nullptr, kBillboardHideFlags);
        if (material == nullptr)
            return;
        material->SetName("BillboardBatchManager Material");
    }
    const BillboardBatchEntry* last = nullptr;
    // Members share one material hash, so one of them can supply the shader and the common
    // properties; the last occupied slot is used.
    for (const BillboardBatchEntry* member : group.members)
        if (member != nullptr)
            last = member;
    Vantu::Material* source = last != nullptr ? static_cast<Vantu::Material*>(last->data.material) : nullptr;
    if (source == nullptr)
    {
        material->SetShader(nullptr);
        return;
    }
    const BillboardPropertyIDs& ids = GetIDs();
    material->SetShader(source->GetShader());
    // The copy precedes the vectors written below, which it could otherwise overwrite with the
    // source material's values.
    material->CopyPropertiesFromMaterial(*source);
    SetVector(*material, ids.instanceData, 0, 0, 0, 0);
    int image = 0;
    for (size_t slot = 0; slot < group.members.size() && slot < size_t(kMaxMembers); ++slot)
    {
        const BillboardBatchEntry* member = group.members[slot];
        if (member == nullptr)
            continue;
        const BillboardData& data = member->data;
        const float n = float(data.imageTexCoords.size());
        // Holds the image count, the images per radian and the member's first place in the shared
        // image list. If slot 0 has 8 images and slot 2 has 4, they get about (8, 1.27, 0, 0) and
        // (4, 0.64, 8, 0). The count cannot be 0 here, since assets without images are refused a
        // place.
        SetVector(*material, ids.treeInfo[slot], n, 1.0f / (kTwoPi / n), float(image), 0.0f);
        SetVector(*material, ids.treeSize[slot], data.width, data.height, data.bottom, 0.0f);
        for (size_t j = 0; j < data.imageTexCoords.size() && image < int(kMaxImages); ++j, ++image)
        {
            const Vector4f& rect = data.imageTexCoords[j];
            // The rotated flag travels as the sign of the last two components: a rotated (0.5, 0,
            // 0.25, 0.25) is stored as (0.5, 0, -0.25, -0.25).
            const float sign = data.rotated[j] != 0 ? -1.0f : 1.0f;
            SetVector(*material, ids.imageTexCoords[image], rect.x, rect.y, rect.z * sign, rect.w * sign);
        }
    }
    // Takes over the source's keywords first; the face-camera keyword is then decided by the
    // quality option, whatever the source had.
    material->SetShaderKeywordsFromString(source->GetShaderKeywordsString());
    if (GetFaceCameraFlag())
        material->EnableKeyword(kFaceCameraKeyword);
    else
        material->DisableKeyword(kFaceCameraKeyword);
    // SetVector writes straight into the saved property map, so the material has to be told that
    // what it derived from the map is stale.
    material->InvalidateProperties();
}

// Changes the material it is given: stored values of the properties that BuildGroupMaterial fills
// in are set to zero before the checksum. Materials that differ only in those values then hash
// alike and can share a group.
uint32_t BillboardBatchManager::ComputeBillboardMaterialHash(Vantu::Material* material)
{
    if (material == nullptr)
        return 0;
    const BillboardPropertyIDs& ids = GetIDs();
    const Vector4f zero(0, 0, 0, 0);
    std::unordered_map<int32_t, Vector4f>& saved = material->GetSavedProperties().colors;
    auto clear = [&](int32_t id)
    {
        // Only stored values enter the hash; one already zero stays.
        auto found = saved.find(id);
        if (found != saved.end() && !(found->second == zero))
            material->SetColor(id, ColorRGBAf(0, 0, 0, 0));
    };
    clear(ids.instanceData);
    for (int i = 0; i < 4; ++i)
    {
        clear(ids.treeInfo[i]);
        clear(ids.treeSize[i]);
    }
    for (int32_t id : ids.imageTexCoords)
        clear(id);
    return material->ComputeCRC();
}

// Covers what the group material takes from an entry: its sizes, image rectangles and rotated
// flags. Raw bytes are hashed, 16 per rectangle, so 0.0 and -0.0 count as different.
uint32_t BillboardBatchManager::ComputeBillboardImageHash(const BillboardData& data)
{
    uint32_t crc = CRC32Begin();
    crc = CRC32Update(crc, &data.width, 4);
    crc = CRC32Update(crc, &data.height, 4);
    crc = CRC32Update(crc, &data.bottom, 4);
    crc = CRC32Update(crc, data.imageTexCoords.data(), data.imageTexCoords.size() * 16);
    crc = CRC32Update(crc, data.rotated.data(), data.rotated.size());
    return CRC32Finish(crc);
}

// Covers what the mesh is built from. Keeping it apart from the image hash lets new rectangles
// refresh the materials without a new mesh, and a new outline replace the mesh without touching
// the materials.
uint32_t BillboardBatchManager::ComputeBillboardMeshHash(const BillboardData& data)
{
    uint32_t crc = CRC32Begin();
    crc = CRC32Update(crc, data.vertices.data(), data.vertices.size() * 8);
    crc = CRC32Update(crc, data.indices.data(), data.indices.size() * 2);
    return CRC32Finish(crc);
}

// Builds the mesh of a single billboard, with the outline in the first texture coordinate, the
// slot in the colour's alpha, and zeros where a batch would put position and instance values. The
// entry keeps the mesh and destroys it on leaving its group or on an outline change. Null comes
// back if the object cannot be produced.
Mesh* BillboardBatchManager::BuildBillboardMesh(const BillboardData& data, int slot)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemRenderer, kCreateObjectDefault));
    if (mesh == nullptr)
        return nullptr;
    mesh->Reset();
    mesh->OnAfterLoad(0);
    mesh->SetHideFlags(kBillboardHideFlags);
    ChannelFormat formats[kShaderChannelCount];
    std::memcpy(formats, DefaultChannelFormats, sizeof(formats));
    // The second texture coordinate is widened to four floats, as in the batched vertex. The
    // change is made in a local copy, so the shared default formats stay as they are.
    formats[kShaderChannelTexCoord1] = {kChannelFormatFloat, 4};
    const uint32_t vertexCount = uint32_t(data.vertices.size());
    mesh->ResizeVerticesWithFormats(vertexCount, kBillboardChannelMask, 1u << kShaderChannelTexCoord1, formats);
    StrideIterator<Vector3f> positions = mesh->GetChannelIteratorVector3f(kShaderChannelVertex);
    StrideIterator<ColorRGBA32> colors = mesh->GetChannelIteratorColorRGBA32();
    StrideIterator<Vector2f> outline = mesh->GetChannelIteratorVector2f(kShaderChannelTexCoord0);
    StrideIterator<Vector4f> instance = mesh->GetChannelIteratorVector4f(kShaderChannelTexCoord1);
    const ColorRGBA32 slotColor(0, 0, 0, uint8_t(slot));
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        positions[i] = Vector3f(0, 0, 0);
        colors[i] = slotColor;
        outline[i] = data.vertices[i];
        instance[i] = Vector4f(0, 0, 0, 0);
    }
    mesh->SetSubMeshCount(1, false);
    mesh->SetIndices(data.indices.data(), uint32_t(data.indices.size()), 0, kPrimitiveTriangles, kSetIndices16Bit);
    mesh->SetChannelsDirty(kBillboardChannelMask, true);
    return mesh;
}

void BillboardBatchManager::SetCameraProperties(MaterialPropertyBlock& block, const Matrix4x4f& cameraToWorld)
{
    const BillboardPropertyIDs& ids = GetIDs();
    // Forward is the matrix's third column. A forward of (0, 0, 1) gives the tangent (-1, 0, 0),
    // the normal (0, 0, 1) and the angle atan2(1, 0), a quarter turn; a forward of (1, 0, 0) gives
    // the angle 0.
    const Vector3f forward(cameraToWorld.Get(0, 2), cameraToWorld.Get(1, 2), cameraToWorld.Get(2, 2));
    // Forward crossed with up.
    Vector3f tangent(-forward.z, 0.0f, forward.x);
    const float lengthSquared = tangent.x * tangent.x + tangent.y * tangent.y + tangent.z * tangent.z;
    // A forward that points straight up or down has no horizontal part, and normalizing it would
    // divide by zero. The camera's own first axis, the matrix's first column, is used instead.
    if (std::fabs(lengthSquared) <= 1e-6f)
        tangent = Vector3f(cameraToWorld.Get(0, 0), cameraToWorld.Get(1, 0), cameraToWorld.Get(2, 0));
    else
    {
        const float length = std::sqrt(lengthSquared);
        tangent = Vector3f(tangent.x / length, tangent.y / length, tangent.z / length);
    }
    // Up crossed with the tangent.
    Vector3f normal(tangent.z, 0.0f, -tangent.x);
    const float normalLength = std::sqrt(normal.x * normal.x + normal.z * normal.z);
    if (normalLength > 0.0f)
        normal = Vector3f(normal.x / normalLength, 0.0f, normal.z / normalLength);
    float angle = std::atan2(-tangent.x, tangent.z);
    // Brings the result of atan2 from the range of -pi to pi into 0 to 2 pi: minus a quarter turn
    // becomes three quarters.
    if (angle < 0.0f)
        angle += kTwoPi;
    const float tangentValue[4] = {tangent.x, tangent.y, tangent.z, 0.0f};
    const float normalValue[4] = {normal.x, normal.y, normal.z, 0.0f};
    block.AddVector(ids.tangent, tangentValue);
    block.AddVector(ids.normal, normalValue);
    block.AddFloat(ids.cameraAngle, angle);
}

void BillboardBatchManager::OnCameraWillRender(uint32_t cullingMask, const Matrix4x4f& cameraToWorld)
{
    // A camera whose mask has bit 31 alone skips the upkeep of the entries but still gets its own
    // facing values below.
    if (cullingMask != 0x80000000u)
    {
        PurgeUnreferenced();
        RefreshEntries();
    }
    // The block is refilled for each camera that comes through, so it holds the values of the
    // latest one. The hash is taken once all three are in place.
    m_CameraProperties.Clear();
    SetCameraProperties(m_CameraProperties, cameraToWorld);
    m_CameraProperties.ComputeHash();
}

void BillboardBatchManager::PurgeUnreferenced()
{
    for (auto it = m_Entries.begin(); it != m_Entries.end();)
    {
        if (it->second->referenceCount > 0)
        {
            ++it;
            continue;
        }
        LeaveGroup(*it->second);
        VANTU_DELETE(it->second, kMemRenderer);
        it = m_Entries.erase(it);
    }
}

void BillboardBatchManager::RefreshEntries()
{
    const uint8_t faceCamera = GetFaceCameraFlag() ? 1 : 0;
    for (auto& pair : m_Entries)
    {
        BillboardBatchEntry& entry = *pair.second;
        // Entries that could not be placed before, for example because the asset was not there or
        // had no material, get another attempt here.
        if (entry.group == nullptr)
        {
            JoinGroup(entry);
            continue;
        }
        const BillboardAsset* asset = FindLiveAsset(entry.assetID);
        if (asset == nullptr)
        {
            LeaveGroup(entry);
            continue;
        }
        BillboardBatchGroup& group = *entry.group;
        const BillboardData& data = asset->GetData();
        const uint32_t materialHash = ComputeBillboardMaterialHash(data.material);
        if (materialHash != group.materialHash || faceCamera != m_LastFaceCameraFlag)
        {
            // With other members present the entry has to move, since the rest may still depend on
            // the old hash. A sole member keeps its group and mesh, and the group takes on the new
            // hash.
            if (group.GetMemberCount() > 1)
            {
                LeaveGroup(entry);
                JoinGroup(entry);
                continue;
            }
            group.materialHash = materialHash;
            group.rendererMaterialDirty = group.treeMaterialDirty = true;
        }
        const int imageCount = int(data.imageTexCoords.size());
        // Replaces the entry's old share of the images by the new one before testing: with 12
        // images in the group, 4 of them from this entry, a change to 8 gives 12 - 4 + 8 = 16. If
        // the total no longer fits, the entry looks for another group.
        if (imageCount != int(entry.data.imageTexCoords.size()) &&
            group.GetImageCount() - int(entry.data.imageTexCoords.size()) + imageCount > int(kMaxImages))
        {
            LeaveGroup(entry);
            JoinGroup(entry);
            continue;
        }
        const uint32_t imageHash = ComputeBillboardImageHash(data);
        const uint32_t meshHash = ComputeBillboardMeshHash(data);
        // Unchanged hashes end the work here, ahead of the fence wait below, which could stall
        // this thread.
        if (imageHash == entry.imageHash && meshHash == entry.meshHash)
            continue;
        // An edit may have broken the data: the entry then leaves, and the
        // next refresh tries it again.
        Vantu::Material* material = nullptr;
        if (FindPlaceableAsset(entry, material) == nullptr)
        {
            LeaveGroup(entry);
            continue;
        }
        if (imageHash != entry.imageHash)
        {
            group.rendererMaterialDirty = group.treeMaterialDirty = true;
            entry.imageHash = imageHash;
        }
        const bool meshChanged = meshHash != entry.meshHash;
        // The render thread may still read the data a batch recorded.
        WaitForEntry(entry);
        entry.data = data;
        if (meshChanged)
        {
            if (entry.mesh != nullptr)
                DestroySingleObject(entry.mesh);
            // The entry is still in its group, so FindSlot succeeds and the new mesh carries the
            // same slot number as the old one.
            entry.mesh = BuildBillboardMesh(entry.data, FindSlot(group, entry));
            entry.meshHash = meshHash;
        }
    }
    // Stored only after the loop. If it were set earlier, the entries still to come would see no
    // change and their groups would keep the old keyword state.
    m_LastFaceCameraFlag = faceCamera;
}

bool BillboardBatchManager::BeginBatch(Vantu::Material* material, const ChannelAssigns& channels)
{
    if (material == nullptr)
        return false;
    for (BillboardBatchGroup* group : m_Groups)
    {
        // Groups are matched by pointer, so the material must be one that GetRendererMaterial or
        // GetTreeMaterial handed out. When none matches, the batch state stays as it was.
        if (group->rendererMaterial == material || group->treeMaterial == material)
        {
            m_CurrentGroup = group;
            // Only the address is kept, so the caller's channel assignment has to stay alive until
            // FlushBatch has run.
            m_CurrentChannels = &channels;
            m_InstanceData.clear();
            m_BatchVertexTotal = m_BatchIndexTotal = 0;
            return true;
        }
    }
    return false;
}

void BillboardBatchManager::AddInstance(int32_t assetID, const Vector3f& position, float scaleX, float scaleY,
                                        float angle, float fourth)
{
    // Not greater than 0 also catches NaN.
    if (!(scaleX > 0.0f) || !(scaleY > 0.0f) || m_CurrentGroup == nullptr)
        return;
    const dynamic_array<BillboardBatchEntry*>& members = m_CurrentGroup->members;
    for (size_t slot = 0; slot < members.size() && slot < size_t(kMaxMembers); ++slot)
    {
        const BillboardBatchEntry* member = members[slot];
        if (member == nullptr || member->assetID != assetID)
            continue;
        // The slot is packed into the top byte, so slot 2 becomes 0x02000000. These four bytes
        // later land on the vertex colour, where on a little-endian machine the top byte is the
        // alpha. The bits are copied because converting the number to a float would give another
        // pattern.
        const uint32_t slotWord = uint32_t(slot) << 24;
        float slotBits;
        std::memcpy(&slotBits, &slotWord, 4);
        const float record[8] = {position.x, position.y, position.z, slotBits, scaleX, scaleY, angle, fourth};
        m_InstanceData.insert(m_InstanceData.end(), record, record + 8);
        // An instance adds its whole outline to the totals that FlushBatch passes to the device:
        // three instances with 6 vertices and 12 indices come to 18 and 36.
        m_BatchVertexTotal += uint32_t(member->data.vertices.size());
        m_BatchIndexTotal += uint32_t(member->data.indices.size());
        return;
    }
}

void BillboardBatchManager::FlushBatch()
{
    GfxDevice* device = GetGfxDevice();
    if (!m_InstanceData.empty() && m_CurrentGroup != nullptr && m_CurrentChannels != nullptr && device != nullptr)
    {
        // The fence number is taken before the draw and the fence inserted after it. Members
        // remember the number, so WaitForEntry holds back changes to their data until the batch
        // has been processed.
        const uint32_t fence = device->GetNextCPUFence();
        const void* records[kMaxMembers] = {nullptr, nullptr, nullptr, nullptr};
        const dynamic_array<BillboardBatchEntry*>& members = m_CurrentGroup->members;
        for (size_t slot = 0; slot < members.size() && slot < size_t(kMaxMembers); ++slot)
        {
            BillboardBatchEntry* member = members[slot];
            // A skipped slot keeps its null record, and WriteBillboardBatchGeometry then leaves
            // out the instances that name it.
            if (member == nullptr || member->referenceCount < 1)
                continue;
            member->renderFence = fence;
            records[slot] = &member->data;
        }
        VertexChannelLayout layout;
        auto place = [&layout](int channel, uint8_t offset, uint8_t format, uint8_t dimension)
        {
            layout.channels[channel].offset = offset;
            layout.channels[channel].format = format;
            layout.channels[channel].dimension = dimension;
        };
        place(kShaderChannelVertex, 0, kChannelFormatFloat, 3);
        place(kShaderChannelColor, 12, kChannelFormatColor, 4);
        place(kShaderChannelTexCoord0, 16, kChannelFormatFloat, 2);
        place(kShaderChannelTexCoord1, 24, kChannelFormatFloat, 4);
        device->BeginDynamicBatching(*m_CurrentChannels, kBillboardChannelMask, kBillboardStride,
                                     device->GetVertexDeclaration(&layout), m_BatchVertexTotal, m_BatchIndexTotal,
                                     kPrimitiveTriangles);
        device->DynamicBatchBillboards(&WriteBillboardBatchGeometry, records, kMaxMembers, m_InstanceData.data(),
                                       uint32_t(m_InstanceData.size()));
        device->EndDynamicBatching(0);
        device->InsertCPUFence();
    }
    // Also reached when nothing could be drawn, so instances gathered for that batch do not carry
    // over into the next one.
    m_CurrentGroup = nullptr;
    m_CurrentChannels = nullptr;
    m_InstanceData.clear();
    m_BatchVertexTotal = m_BatchIndexTotal = 0;
}

BillboardBatchCounts WriteBillboardBatchGeometry(void* vertexOut, uint16_t* indexOut, uint32_t firstVertex,
                                                 const void* const* memberRecords, const float* instanceData,
                                                 uint32_t floatCount)
{
    BillboardBatchCounts counts;
    // An instance is the eight floats that AddInstance appended; an incomplete one at the end is
    // ignored.
    const uint32_t instanceCount = floatCount / 8;
    if (memberRecords == nullptr || instanceData == nullptr)
        return counts;
    const BillboardData* records[4];
    for (int i = 0; i < 4; ++i)
        records[i] = static_cast<const BillboardData*>(memberRecords[i]);
    uint32_t base = firstVertex;
    uint16_t* indices = indexOut;
    BillboardInstanceVertex* vertices = static_cast<BillboardInstanceVertex*>(vertexOut);
    for (uint32_t n = 0; n < instanceCount; ++n)
    {
        const float* instance = instanceData + size_t(n) * 8;
        uint32_t slotWord;
        std::memcpy(&slotWord, instance + 3, 4);
        // Takes back the slot that AddInstance packed into the top byte. The range test below
        // keeps a larger number from reading past the four records.
        const uint32_t slot = slotWord >> 24;
        const BillboardData* record = slot < 4 ? records[slot] : nullptr;
        if (record == nullptr)
            continue;
        const uint32_t indexCount = uint32_t(record->indices.size());
        const uint16_t* source = record->indices.data();
        // Two indices per 32-bit step: both halves take the base at once.
        // Each index lies below its outline's vertex count, so no half carries
        // into the other.
        const uint32_t pairBase = (base << 16) | (base & 0xFFFFu);
        // With base 10 and the indices 0, 1, 2, the pair base is 0x000A000A: one addition turns 0
        // and 1 into 10 and 11, and the index left over becomes 12 after the loop.
        uint32_t i = 0;
        for (; i + 1 < indexCount; i += 2)
        {
            uint32_t pair;
            // Copying avoids a 32-bit access to arrays that only need to be aligned for 16 bits.
            std::memcpy(&pair, source + i, 4);
            pair += pairBase;
            std::memcpy(indices + i, &pair, 4);
        }
        if (i < indexCount)
            indices[i] = uint16_t(source[i] + base);
        indices += indexCount;
        counts.indices += indexCount;

        // The instance's words are the same for every corner; only the
        // outline vertex changes.
        uint32_t head[4], tail[4];
        // The head is the position and the packed slot, the tail the two scales, the angle and the
        // last value. With the 8 outline bytes between them they fill the 40-byte vertex.
        std::memcpy(head, instance, 16);
        std::memcpy(tail, instance + 4, 16);
        const uint32_t vertexCount = uint32_t(record->vertices.size());
        const BillboardVertex* outline = record->vertices.data();
        uint8_t* out = reinterpret_cast<uint8_t*>(vertices);
        for (uint32_t v = 0; v < vertexCount; ++v, out += sizeof(BillboardInstanceVertex))
        {
            std::memcpy(out, head, 16);
            std::memcpy(out + 16, &outline[v], 8);
            std::memcpy(out + 24, tail, 16);
        }
        vertices += vertexCount;
        // Each instance written gets its own copy of the outline, so the next one's indices start
        // behind it: 6 vertices from base 10 move the base to 16.
        base += vertexCount;
        ++counts.instances;
    }
    // Counts only what was written, so skipped instances make this smaller than the total that
    // FlushBatch announced.
    counts.vertices = base - firstVertex;
    return counts;
}
