// The stored form of terrain assets: the heightmap, splat, detail and tree
// records in every transfer kind.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

#include "Runtime/Files/CacheReaderBase.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Serialize/TransferOptions.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainTransferFields.h"

namespace
{
using namespace TerrainTransfer;

// Vector, box and float-colour nodes carry the engine's vector flag.
constexpr uint32_t kVectorMetaFlag = 0x200000;
// Set on the three records of the asset, and so on every node below them.
constexpr uint32_t kRecordMetaFlag = 1;

template <class TransferFunction>
void TransferVector3(TransferFunction& transfer, Vector3f& value, const char* name)
{
    Vector3fField field{value};
    transfer.Transfer(field, name, kVectorMetaFlag);
}

struct AABBField
{
    AABB& value;
    static const char* GetTypeString() { return "AABB"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferVector3(transfer, value.m_Center, "m_Center");
        TransferVector3(transfer, value.m_Extent, "m_Extent");
    }
};

template <class C>
struct ArrayElement
{
    using Type = typename TransferTraits::ArrayKind<C>::Element;
};

template <class C>
void ResizeForRead(C& data, size_t count)
{
    if constexpr (TransferTraits::kIsDynamicArray<C>)
        data.ResizeFilled(count, typename ArrayElement<C>::Type());
    else
        data.resize(count);
}

// The resource-image form of an array: the stream holds the element count
// and the byte offset, the image holds the elements in their stream form.
// Every array of these records is filled from it, not only the samples.
template <class TransferFunction, class C>
void ReadArrayFromResourceImage(TransferFunction& transfer, C& data)
{
    using Element = typename ArrayElement<C>::Type;
    CachedReader& reader = transfer.GetCachedReader();
    uint32_t count = 0, offset = 0;
    transfer.Transfer(count, "size");
    transfer.Transfer(offset, "offset");
    reader.ClearResourceImageSlot();
    const uint64_t imageSize = reader.GetResourceImageSize();
    const uint64_t available = offset <= imageSize ? imageSize - offset : 0;
    const uint64_t needed = (uint64_t)count * TransferTraits::MinStoredSize<Element>();
    // The fetch reports a missing image or bytes outside it.
    const uint8_t* bytes = reader.FetchResourceImageData(offset, needed <= available ? available : needed);
    if (bytes == nullptr)
    {
        reader.MarkError();
        return;
    }
    ResizeForRead(data, count);
    if (count == 0)
        return;
    uint8_t* block = const_cast<uint8_t*>(bytes);
    MemoryCacherReadBlocks cacher(&block, available, available);
    TransferFunction image(transfer.GetOptions(), transfer.GetMemoryLabel());
    CachedReader& imageReader = image.GetCachedReader();
    imageReader.Init(&cacher, 0, available);
    if constexpr (TransferTraits::kIsBasic<Element>)
    {
        imageReader.Read(data.data(), (size_t)count * sizeof(Element));
        if constexpr (sizeof(Element) > 1)
            if (IsSwapped(transfer))
                for (Element& element : data)
                    TransferTraits::SwapValue(element);
    }
    else
    {
        for (Element& element : data)
        {
            image.Transfer(element, "data");
            if (imageReader.HasError())
                break;
        }
    }
    if (imageReader.HasError())
        reader.MarkError();
    imageReader.End();
}

// A stored array of numbers read into a dynamic array without first
// filling it: the samples are most of an asset's bytes. Bounded as the
// generic rule bounds it: a count the object's bytes cannot hold reads nothing.
template <class TransferFunction, class C>
void ReadNumbers(TransferFunction& transfer, C& data)
{
    using Element = typename ArrayElement<C>::Type;
    CachedReader& reader = transfer.GetCachedReader();
    uint32_t count = 0;
    transfer.Transfer(count, "size");
    if (reader.HasError() || !reader.CheckBounds(reader.GetPosition(), (uint64_t)count * sizeof(Element)))
        return;
    if (data.capacity() == 0)
        data.set_memory_label(transfer.GetMemoryLabel());
    data.resize_uninitialized(count);
    if (count == 0)
        return;
    reader.Read(data.data(), (size_t)count * sizeof(Element));
    if constexpr (sizeof(Element) > 1)
        if (IsSwapped(transfer))
            for (Element& element : data)
                TransferTraits::SwapValue(element);
}

// In native order the stored fields of a tree instance are the first 36
// bytes of its record: one read each, the working value after them cleared.
void ReadTreeInstances(StreamReadTransfer& transfer, dynamic_array<TreeInstance>& data)
{
    static_assert(offsetof(TreeInstance, temporaryDistance) == TreeInstance::kMinStoredBytes,
                  "the stored fields lead the record");
    CachedReader& reader = transfer.GetCachedReader();
    uint32_t count = 0;
    transfer.Transfer(count, "size");
    if (reader.HasError() || !reader.CheckBounds(reader.GetPosition(), (uint64_t)count * TreeInstance::kMinStoredBytes))
        return;
    if (data.capacity() == 0)
        data.set_memory_label(transfer.GetMemoryLabel());
    data.resize_uninitialized(count);
    if (count == 0)
        return;
    // One read of the packed records, then each moved to its place from the
    // last, so that none lands on one not yet moved: a read per record was
    // a call and a copy of unknown size each.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(data.data());
    reader.Read(bytes, (size_t)count * TreeInstance::kMinStoredBytes);
    for (size_t i = count; i-- > 0;)
    {
        // Through a copy on the stack, which the compiler keeps in registers
        // (a move between overlapping places would be a call per record).
        uint8_t record[TreeInstance::kMinStoredBytes];
        std::memcpy(record, bytes + i * TreeInstance::kMinStoredBytes, sizeof(record));
        std::memcpy(bytes + i * sizeof(TreeInstance), record, sizeof(record));
        data[i].temporaryDistance = 0.0f;
    }
}

// The detail patches of the stream kind: the layer and count bytes of every
// patch go into one block, which the patches' arrays then borrow. A small
// allocation per array was most of an asset's read. The stored form and the
// checks are the generic rule's: a count the object's bytes cannot hold is
// reported and fails the read.
void ReadDetailPatches(StreamReadTransfer& transfer, std::vector<DetailPatch>& patches, dynamic_array<uint8_t>& block)
{
    static_assert(sizeof(AABB) == 24, "a patch's box is six stored floats");
    CachedReader& reader = transfer.GetCachedReader();
    uint32_t count = 0;
    transfer.Transfer(count, "size");
    if (reader.HasError() || !reader.CheckBounds(reader.GetPosition(), (uint64_t)count * DetailPatch::kMinStoredBytes))
        return;
    std::vector<DetailPatch> read;
    read.reserve(count);
    dynamic_array<uint8_t> bytes(transfer.GetMemoryLabel());
    size_t used = 0;
    // Where each patch's two arrays start in the block and how long they are.
    dynamic_array<uint64_t> spans(kMemTempAlloc);
    spans.resize_uninitialized((size_t)count * 4);
    uint64_t* span = spans.data();
    for (uint32_t i = 0; i < count && !reader.HasError(); ++i)
    {
        AABB box;
        reader.Read(static_cast<void*>(&box), sizeof(AABB));
        // Built from its box: a patch value-initialised first would be
        // cleared whole before its members are set.
        read.emplace_back(box);
        for (int array = 0; array < 2; ++array, span += 2)
        {
            uint32_t size = 0;
            reader.Read(&size, sizeof(size));
            // Past the object's end the bounds check reports the damage.
            if (reader.HasError() || (size > reader.GetRemaining() && !reader.CheckBounds(reader.GetPosition(), size)))
                break;
            if (used + size > bytes.size())
                bytes.resize_uninitialized(std::max(used + size, bytes.size() * 2));
            // A patch's layer list is a few bytes: copied one by one, as a
            // call per array would cost more than the copy.
            uint8_t* to = bytes.data() + used;
            if (size <= 8)
                for (uint32_t k = 0; k < size; ++k)
                    to[k] = reader.ReadUInt8();
            else
                reader.Read(to, size);
            transfer.Align();
            span[0] = used;
            span[1] = size;
            used += size;
        }
        // Patches are mostly alike: room for the rest like the first, never
        // more than the object's bytes could still hold.
        if (i == 0 && count > 1)
            bytes.resize_uninitialized(
                (size_t)std::min<uint64_t>((uint64_t)used * count, used + reader.GetRemaining()));
    }
    if (reader.HasError() || read.size() != count)
        return;
    bytes.resize_uninitialized(used);
    // A first patch larger than the rest reserved too much.
    if (bytes.capacity() > 2 * used + 4096)
        bytes.shrink_to_fit();
    span = spans.data();
    for (uint32_t i = 0; i < count; ++i)
    {
        dynamic_array<uint8_t>* arrays[2] = {&read[i].layerIndices, &read[i].numberOfObjects};
        for (int array = 0; array < 2; ++array, span += 2)
        {
            // The label an array takes when it copies its bytes out later,
            // as a read of its own gave it.
            arrays[array]->set_memory_label(transfer.GetMemoryLabel());
            if (span[1] != 0)
                arrays[array]->AssignExternal(bytes.data() + span[0], bytes.data() + span[0] + span[1]);
        }
    }
    patches.swap(read);
    block.swap(bytes);
}

template <class TransferFunction, class C>
void TransferArray(TransferFunction& transfer, C& data, const char* name, uint32_t metaFlags = 0)
{
    if constexpr (kIsByteRead<TransferFunction>)
    {
        if (transfer.GetCachedReader().IsResourceImageArmed())
        {
            // The samples of the stream kind refer to the image's bytes.
            if constexpr (std::is_same_v<C, dynamic_array<int16_t>> &&
                          std::is_same_v<TransferFunction, StreamReadTransfer>)
                transfer.Transfer(data, name, metaFlags);
            else
                ReadArrayFromResourceImage(transfer, data);
            return;
        }
        using Element = typename ArrayElement<C>::Type;
        if constexpr (TransferTraits::kIsDynamicArray<C> && TransferTraits::kIsBasic<Element> &&
                      !std::is_same_v<Element, bool>)
        {
            ReadNumbers(transfer, data);
            return;
        }
        else if constexpr (std::is_same_v<C, dynamic_array<TreeInstance>> &&
                           std::is_same_v<TransferFunction, StreamReadTransfer>)
        {
            ReadTreeInstances(transfer, data);
            return;
        }
    }
    transfer.Transfer(data, name, metaFlags);
}

// A byte vector padded to 4 after its bytes; in the type tree the align
// flag sits on its "Array" node.
template <class TransferFunction>
void TransferAlignedBytes(TransferFunction& transfer, dynamic_array<uint8_t>& bytes, const char* name)
{
    if constexpr (kIsTypeTree<TransferFunction>)
    {
        transfer.BeginTransfer(name, "vector", &bytes, 0);
        transfer.BeginArrayTransfer("Array", "Array", nullptr, 0);
        uint8_t element = 0;
        transfer.Transfer(element, "data");
        transfer.EndArrayTransfer();
        transfer.Align();
        transfer.EndTransfer();
    }
    else
    {
        TransferArray(transfer, bytes, name);
        transfer.Align();
    }
}
}  // namespace

template <class TransferFunction>
void DetailRotation::Transfer(TransferFunction& transfer)
{
    if constexpr (kIsTypeTree<TransferFunction>)
        transfer.AddMetaFlag(kVectorMetaFlag);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
}

template <class TransferFunction>
void SplatPrototype::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(texture, "texture");
    transfer.Transfer(normalMap, "normalMap");
    Vector2fField size{tileSize}, offset{tileOffset};
    transfer.Transfer(size, "tileSize", kVectorMetaFlag);
    transfer.Transfer(offset, "tileOffset", kVectorMetaFlag);
    Vector4fField specular{specularMetallic};
    transfer.Transfer(specular, "specularMetallic", kVectorMetaFlag);
    transfer.Transfer(smoothness, "smoothness");
}

template <class TransferFunction>
void SplatDatabase::Transfer(TransferFunction& transfer)
{
    TransferArray(transfer, m_Splats, "m_Splats");
    TransferArray(transfer, m_AlphaTextures, "m_AlphaTextures");
    transfer.Transfer(m_AlphamapResolution, "m_AlphamapResolution");
    transfer.Transfer(m_BaseMapResolution, "m_BaseMapResolution");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(m_MaterialRequiresMetallic, "m_MaterialRequiresMetallic");
    transfer.Transfer(m_MaterialRequiresSmoothness, "m_MaterialRequiresSmoothness");
    transfer.Align();
}

template <class TransferFunction>
void DetailPatch::Transfer(TransferFunction& transfer)
{
    AABBField box{bounds};
    transfer.Transfer(box, "bounds");
    TransferAlignedBytes(transfer, layerIndices, "layerIndices");
    TransferAlignedBytes(transfer, numberOfObjects, "numberOfObjects");
}

template <class TransferFunction>
void DetailPrototype::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(prototype, "prototype");
    transfer.Transfer(prototypeTexture, "prototypeTexture");
    transfer.Transfer(minWidth, "minWidth");
    transfer.Transfer(maxWidth, "maxWidth");
    transfer.Transfer(minHeight, "minHeight");
    transfer.Transfer(maxHeight, "maxHeight");
    transfer.Transfer(noiseSpread, "noiseSpread");
    transfer.Transfer(bendFactor, "bendFactor");
    ColorRGBAfField healthy{healthyColor}, dry{dryColor};
    transfer.Transfer(healthy, "healthyColor", kVectorMetaFlag);
    transfer.Transfer(dry, "dryColor", kVectorMetaFlag);
    transfer.Transfer(lightmapFactor, "lightmapFactor");
    transfer.Transfer(renderMode, "renderMode");
    transfer.Transfer(usePrototypeMesh, "usePrototypeMesh");
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        storedWithoutMeshFlag = transfer.IsVersion(1);
    else if constexpr (kIsRead<TransferFunction>)
        storedWithoutMeshFlag = false;
}

template <class TransferFunction>
void TreeInstance::Transfer(TransferFunction& transfer)
{
    TransferVector3(transfer, position, "position");
    transfer.Transfer(widthScale, "widthScale");
    transfer.Transfer(heightScale, "heightScale");
    transfer.Transfer(rotation, "rotation");
    PackedColorField stored{color}, storedLightmap{lightmapColor};
    transfer.Transfer(stored, "color");
    transfer.Transfer(storedLightmap, "lightmapColor");
    transfer.Transfer(index, "index");
}

template <class TransferFunction>
void TreePrototype::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(prefab, "prefab");
    transfer.Transfer(bendFactor, "bendFactor");
}

template <class TransferFunction>
void DetailDatabase::Transfer(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, StreamReadTransfer>)
    {
        if (!transfer.GetCachedReader().IsResourceImageArmed())
            ReadDetailPatches(transfer, m_Patches, m_PatchBytes);
        else
            TransferArray(transfer, m_Patches, "m_Patches");
    }
    else
        TransferArray(transfer, m_Patches, "m_Patches");
    TransferArray(transfer, m_DetailPrototypes, "m_DetailPrototypes");
    transfer.Transfer(m_PatchCount, "m_PatchCount");
    transfer.Transfer(m_PatchSamples, "m_PatchSamples");
    TransferArray(transfer, m_RandomRotations, "m_RandomRotations");
    ColorRGBAfField tint{m_WavingGrassTint};
    transfer.Transfer(tint, "WavingGrassTint", kVectorMetaFlag);
    transfer.Transfer(m_WavingGrassStrength, "m_WavingGrassStrength");
    transfer.Transfer(m_WavingGrassAmount, "m_WavingGrassAmount");
    transfer.Transfer(m_WavingGrassSpeed, "m_WavingGrassSpeed");
    TransferArray(transfer, m_TreeDatabase->GetInstances(), "m_TreeInstances");
    TransferArray(transfer, m_TreeDatabase->GetTreePrototypes(), "m_TreePrototypes");
    TransferArray(transfer, m_PreloadTextureAtlasData, "m_PreloadTextureAtlasData");
}

template <class TransferFunction>
void Heightmap::Transfer(TransferFunction& transfer)
{
    TransferArray(transfer, m_Heights, "m_Heights");
    transfer.Align();
    TransferArray(transfer, m_PrecomputedError, "m_PrecomputedError");
    TransferArray(transfer, m_MinMaxPatchHeights, "m_MinMaxPatchHeights");
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Thickness, "m_Thickness");
    transfer.Transfer(m_Levels, "m_Levels");
    TransferVector3(transfer, m_Scale, "m_Scale");
}

template <class TransferFunction>
void TerrainData::TransferName(TransferFunction& transfer)
{
    // The named-object part: the name, padded to 4.
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
}

template <class TransferFunction>
void TerrainData::Transfer(TransferFunction& transfer)
{
    if constexpr (kIsRead<TransferFunction>)
    {
        // Read beside the asset and taken only when whole: a damaged stream
        // leaves the asset as it was. A safe read starts from the current
        // values, which fields absent from the data keep.
        const ConstString oldName(m_Name);
        TerrainDataStoredFields stored(this);
        if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
            stored.CopyFrom(*this);
        TransferName(transfer);
        transfer.Transfer(stored.splats, "m_SplatDatabase", kRecordMetaFlag);
        transfer.Transfer(stored.details, "m_DetailDatabase", kRecordMetaFlag);
        transfer.Transfer(stored.heightmap, "m_Heightmap", kRecordMetaFlag);
        if (transfer.GetCachedReader().HasError())
        {
            m_Name = oldName;
            ErrorStringObject(
                Format("The stored data of terrain data '%s' is damaged; nothing of it is read.", GetName()),
                GetInstanceID());
            return;
        }
        stored.SwapInto(*this);
        CheckAfterRead();
    }
    else
    {
        TransferName(transfer);
        transfer.Transfer(m_SplatDatabase, "m_SplatDatabase", kRecordMetaFlag);
        transfer.Transfer(m_DetailDatabase, "m_DetailDatabase", kRecordMetaFlag);
        transfer.Transfer(m_Heightmap, "m_Heightmap", kRecordMetaFlag);
    }
}

void TerrainData::VirtualTransferStreamWrite(StreamWriteTransfer& transfer)
{
    Transfer(transfer);
}

void TerrainData::VirtualTransferStreamRead(StreamReadTransfer& transfer)
{
    Transfer(transfer);
}

void TerrainData::VirtualTransferRemapPPtrs(RemapPPtrTransfer& transfer)
{
    Transfer(transfer);
}

void TerrainData::VirtualTransferTypeTree(TypeTreeTransfer& transfer)
{
    transfer.BeginTransfer("Base", GetClassName(), this, 0);
    Transfer(transfer);
    transfer.EndTransfer();
}

void TerrainData::VirtualTransferSwappedRead(SwappedReadTransfer& transfer)
{
    Transfer(transfer);
}

void TerrainData::VirtualTransferSafeRead(SafeReadTransfer& transfer)
{
    transfer.BeginTransfer("Base", GetClassName(), nullptr, false);
    // Stored under another type: only a conversion reads it, if there is one.
    const char* storedType = transfer.GetOpenNode().GetTypeName();
    if (std::strcmp(storedType, GetClassName()) == 0)
        Transfer(transfer);
    else if (TypeConverter converter = FindTypeConverter(storedType, GetClassName()))
        converter(this, transfer);
    transfer.EndTransfer();
}

template void TerrainData::Transfer<StreamWriteTransfer>(StreamWriteTransfer&);
template void TerrainData::Transfer<StreamReadTransfer>(StreamReadTransfer&);
template void TerrainData::Transfer<RemapPPtrTransfer>(RemapPPtrTransfer&);
template void TerrainData::Transfer<TypeTreeTransfer>(TypeTreeTransfer&);
template void TerrainData::Transfer<SwappedReadTransfer>(SwappedReadTransfer&);
template void TerrainData::Transfer<SafeReadTransfer>(SafeReadTransfer&);

template void DetailPatch::Transfer<StreamWriteTransfer>(StreamWriteTransfer&);
template void DetailDatabase::Transfer<StreamReadTransfer>(StreamReadTransfer&);
template void DetailDatabase::Transfer<StreamWriteTransfer>(StreamWriteTransfer&);
