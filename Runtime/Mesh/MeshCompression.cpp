/*
 * Packs a mesh's vertices, indices and skin into bit-packed arrays and rebuilds a mesh from them.
 * Packing stores less than the full data: normals and tangents keep two components and signs, and
 * a fourth bone weight is left implied, so the two directions must agree on every layout rule. An
 * item count of zero is how the reader knows that a channel is absent. Reading validates the whole
 * compressed mesh first and changes the target mesh only once everything has passed.
 */
#include "Runtime/Mesh/MeshCompression.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Mesh/Mesh.h"

namespace
{
// The row index is the compression level. Level 0 is also where GetMeshCompressionSettings sends
// any level outside the table.
const MeshCompressionSettings kCompressionLevels[kMeshCompressionLevelCount] = {
    {-1, -1, -1, -1},
    {20, 8, 16, 8},
    {16, 8, 10, 6},
    {10, 6, 8, 4},
};

// The stored weights of one vertex sum to this.
const uint32_t kWeightSteps = 31;
// A packed array whose items take no bits costs no bytes whatever it
// claims; beyond this many items such a claim is taken as damage, so a few
// stored bytes can never ask for gigabytes of vertices.
const uint32_t kMaxItemsWithoutBits = 1u << 24;

bool IsSoundArray(const PackedBitVectorFloat& vector)
{
    return vector.IsSound() && (vector.m_BitSize > 0 || vector.m_NumItems <= kMaxItemsWithoutBits);
}

bool IsSoundArray(const PackedBitVectorInt& vector)
{
    return vector.IsSound() && (vector.m_BitSize > 0 || vector.m_NumItems <= kMaxItemsWithoutBits);
}

// One channel of the vertices as plain floats, converting from its format.
void ExtractChannelFloats(const VertexData& data, int channel, int dimension, float* out)
{
    uint32_t count = data.GetVertexCount();
    // A missing channel gives zeros, so the caller's uninitialized buffer is filled in full either
    // way.
    if (!data.HasChannel(channel) || data.GetDataPtr() == nullptr)
    {
        std::fill(out, out + size_t(count) * uint32_t(dimension), 0.0f);
        return;
    }
    // Wraps the caller's buffer as vertex data with one float channel, so CopyChannels converts
    // the format and writes straight into out.
    VertexData view;
    view.InitSingleChannel(out, count, channel, kChannelFormatFloat, dimension);
    CopyChannels(count, 1u << channel, data.GetStreams(), data.GetChannels(), data.GetDataPtr(), view.GetStreams(),
                 view.GetChannels(), view.GetDataPtr());
}

// Floats per vertex for each texture set, where 0 means the set is absent, and their sum over all
// sets.
struct UvLayout
{
    int dimension[4] = {0, 0, 0, 0};
    uint32_t totalDimension = 0;
};

// The texture sets a compressed mesh holds; false when m_UV does not hold
// exactly the items they need.
bool GetUvLayout(const CompressedMesh& compressed, uint32_t vertexCount, UvLayout& layout)
{
    if (compressed.m_UVInfo != 0)
    {
        for (int set = 0; set < 4; ++set)
        {
            // Each set has four bits: bit 2 marks it present and the low two bits hold its
            // dimension minus one. With m_UVInfo 0x75, set 0 reads 5 and has two dimensions, set 1
            // reads 7 and has four, so the total is 6 floats per vertex.
            uint32_t bits = (compressed.m_UVInfo >> (4 * set)) & 0xFu;
            if ((bits & 4u) == 0)
                continue;
            layout.dimension[set] = int(bits & 3u) + 1;
            layout.totalDimension += uint32_t(layout.dimension[set]);
        }
        // Multiplied in 64 bits, so a large vertex count cannot wrap around and match a small item
        // count.
        return compressed.m_UV.m_NumItems == uint64_t(vertexCount) * layout.totalDimension;
    }
    // Older data: two-dimensional set 0, and set 1 when there are twice as many items.
    if (compressed.m_UV.m_NumItems == 0)
        return true;
    layout.dimension[0] = 2;
    layout.totalDimension = 2;
    // For 100 vertices, 200 items mean set 0 alone and 400 mean both sets; other counts fail the
    // comparison at the end.
    if (compressed.m_UV.m_NumItems == uint64_t(vertexCount) * 4)
    {
        layout.dimension[1] = 2;
        layout.totalDimension = 4;
    }
    return compressed.m_UV.m_NumItems == uint64_t(vertexCount) * layout.totalDimension;
}

// Walks the weight and bone-index lists into one record per vertex; false
// when the lists end early or hold more than the vertices use.
bool DecodeSkin(const CompressedMesh& compressed, uint32_t vertexCount, dynamic_array<BoneInfluence>& skin)
{
    const uint32_t weightCount = compressed.m_Weights.m_NumItems;
    const uint32_t indexCount = compressed.m_BoneIndices.m_NumItems;
    // No weights and no indices is a valid mesh without a skin: the result is true with an empty
    // list.
    skin.clear();
    if (weightCount == 0 && indexCount == 0)
        return true;
    // Every vertex takes at least one weight and one index.
    if (weightCount < vertexCount || indexCount < vertexCount || weightCount == 0 || indexCount == 0)
        return false;
    dynamic_array<uint32_t> weights(kMemTempAlloc);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    weights.resize_uninitialized(weightCount);
    indices.resize_uninitialized(indexCount);
    compressed.m_Weights.UnpackInts(weights.data());
    compressed.m_BoneIndices.UnpackInts(indices.data());
    skin.resize_uninitialized(vertexCount);
    // The lists have separate cursors because a vertex with four bones stores three weights but
    // four indices, so the two drift apart. Records have no stored length; one misread vertex
    // would shift all that follow.
    uint32_t w = 0, i = 0;
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        BoneInfluence& influence = skin[v];
        influence = BoneInfluence{{0, 0, 0, 0}, {0, 0, 0, 0}};
        // The running sum tells where a record ends. Weights 20 and 11 reach 31 and end it after
        // two bones. Weights 10, 10 and 5 sum to 25, so a fourth index follows and its weight is
        // 6/31.
        uint32_t total = 0;
        for (int slot = 0; slot < 3; ++slot)
        {
            if (w >= weightCount || i >= indexCount)
                return false;
            influence.weight[slot] = float(weights[w]) / float(kWeightSteps);
            influence.boneIndex[slot] = int32_t(indices[i]);
            total += weights[w];
            ++w;
            ++i;
            // Slots after the full sum keep the zeros set above.
            if (total >= kWeightSteps)
                break;
            if (slot == 2)
            {
                // The fourth weight is what the first three leave.
                if (i >= indexCount)
                    return false;
                influence.weight[3] = float(kWeightSteps - total) / float(kWeightSteps);
                influence.boneIndex[3] = int32_t(indices[i]);
                ++i;
            }
        }
    }
    // Both cursors must land exactly on the end; leftovers mean the lists were made for a
    // different vertex count.
    return w == weightCount && i == indexCount;
}

// True when each index names an existing vertex: with 4 vertices, 3 is the highest accepted. An
// empty list passes.
bool FitsVertexCount(const PackedBitVectorInt& triangles, uint32_t vertexCount)
{
    if (triangles.m_NumItems == 0)
        return true;
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    indices.resize_uninitialized(triangles.m_NumItems);
    triangles.UnpackInts(indices.data());
    for (uint32_t index : indices)
    {
        if (index >= vertexCount)
            return false;
    }
    return true;
}
}  // namespace

MeshCompressionSettings GetMeshCompressionSettings(int level)
{
    if (level < 0 || level >= kMeshCompressionLevelCount)
        level = 0;
    return kCompressionLevels[level];
}

// Runs from cheap to costly: item counts against each other, then each packed array by itself,
// then the decoded contents. The array checks have to stay ahead of FitsVertexCount and
// DecodeSkin, which size their buffers from the item counts and unpack.
bool CompressedMesh::IsConsistent() const
{
    const uint64_t m = m_Vertices.m_NumItems;
    if (m % 3 != 0)
        return false;
    // The positions define the vertex count that the other arrays are measured against. Ten
    // vertices need 30 position items, and where present 20 normal items with 10 signs, 20 tangent
    // items with 20 signs, and 40 color items. The 64-bit type keeps 4 * n from wrapping.
    const uint64_t n = m / 3;
    if (m_Normals.m_NumItems != 0 && (m_Normals.m_NumItems != 2 * n || m_NormalSigns.m_NumItems != n))
        return false;
    if (m_Tangents.m_NumItems != 0 &&
        (m_Tangents.m_NumItems != 2 * n || m_TangentSigns.m_NumItems != m_Tangents.m_NumItems))
        return false;
    if (m_FloatColors.m_NumItems != 0 && m_FloatColors.m_NumItems != 4 * n)
        return false;
    const PackedBitVectorFloat* floats[] = {&m_Vertices, &m_UV, &m_Normals, &m_Tangents, &m_FloatColors};
    for (const PackedBitVectorFloat* vector : floats)
    {
        if (!IsSoundArray(*vector))
            return false;
    }
    const PackedBitVectorInt* ints[] = {&m_NormalSigns, &m_TangentSigns, &m_Weights, &m_BoneIndices, &m_Triangles};
    for (const PackedBitVectorInt* vector : ints)
    {
        if (!IsSoundArray(*vector))
            return false;
    }
    UvLayout layout;
    if (!GetUvLayout(*this, uint32_t(n), layout))
        return false;
    if (!FitsVertexCount(m_Triangles, uint32_t(n)))
        return false;
    // Decoded only to prove that the lists fit the vertices; the result is dropped, and
    // DecompressMesh decodes again to keep it.
    dynamic_array<BoneInfluence> skin(kMemTempAlloc);
    return DecodeSkin(*this, uint32_t(n), skin);
}

void CompressMesh(CompressedMesh& compressed, const Mesh& mesh, const MeshCompressionSettings& settings)
{
    const VertexData& vertexData = mesh.GetVertexData();
    const uint32_t n = mesh.GetVertexCount();
    // Starts from an empty state, so a channel the mesh lacks keeps zero items and none of an
    // earlier mesh's data remains.
    compressed = CompressedMesh();

    dynamic_array<float> scratch(kMemTempAlloc);
    if (vertexData.HasChannel(kShaderChannelVertex))
    {
        scratch.resize_uninitialized(size_t(n) * 3);
        ExtractChannelFloats(vertexData, kShaderChannelVertex, 3, scratch.data());
        compressed.m_Vertices.PackFloats(scratch.data(), 3, 3 * sizeof(float), int(n), settings.positionBits, false);
    }

    const dynamic_array<uint8_t>& indexBytes = mesh.GetIndexBytes();
    // The index bytes are read as 16-bit indices, hence half as many items as bytes.
    compressed.m_Triangles.PackInts(reinterpret_cast<const uint16_t*>(indexBytes.data()),
                                    uint32_t(indexBytes.size() / 2));

    uint32_t totalDimension = 0;
    for (int set = 0; set < 4; ++set)
    {
        if (vertexData.HasChannel(kShaderChannelTexCoord0 + set))
        {
            int dimension = std::clamp<int>(vertexData.GetChannel(kShaderChannelTexCoord0 + set).dimension, 1, 4);
            // Writes the four bits that GetUvLayout reads: a three-dimensional set 1 adds (4 + 2)
            // << 4, which is 0x60.
            compressed.m_UVInfo |= (4u + uint32_t(dimension - 1)) << (4 * set);
            totalDimension += uint32_t(dimension);
        }
    }
    if (totalDimension > 0)
    {
        scratch.resize_uninitialized(size_t(n) * totalDimension);
        float* out = scratch.data();
        // The sets lie one after another, all vertices of set 0 before any of set 1, and are not
        // interleaved. DecompressMesh steps through m_UV in the same order.
        for (int set = 0; set < 4; ++set)
        {
            uint32_t bits = (compressed.m_UVInfo >> (4 * set)) & 0xFu;
            if ((bits & 4u) == 0)
                continue;
            int dimension = int(bits & 3u) + 1;
            mesh.ExtractUvArray(set, out, dimension);
            out += size_t(n) * uint32_t(dimension);
        }
        // The sets may differ in dimension, so the array is packed as single floats and not as one
        // vector per vertex.
        compressed.m_UV.PackFloats(scratch.data(), 1, sizeof(float), int(size_t(n) * totalDimension), settings.uvBits,
                                   true);
    }

    dynamic_array<uint32_t> signs(kMemTempAlloc);
    if (vertexData.HasChannel(kShaderChannelNormal))
    {
        dynamic_array<float> normals(kMemTempAlloc);
        normals.resize_uninitialized(size_t(n) * 3);
        ExtractChannelFloats(vertexData, kShaderChannelNormal, 3, normals.data());
        scratch.resize_uninitialized(size_t(n) * 2);
        signs.resize_uninitialized(n);
        // Only x and y are kept, with one sign for z. The reader recovers the size of z from unit
        // length, so a normal of another length does not come back unchanged. A z of exactly zero
        // is stored with sign 0.
        for (uint32_t v = 0; v < n; ++v)
        {
            scratch[v * 2] = normals[v * 3];
            scratch[v * 2 + 1] = normals[v * 3 + 1];
            signs[v] = normals[v * 3 + 2] > 0.0f ? 1u : 0u;
        }
        compressed.m_Normals.PackFloats(scratch.data(), 2, 2 * sizeof(float), int(n), settings.normalBits, false);
        compressed.m_NormalSigns.PackInts(signs.data(), n);
    }
    if (vertexData.HasChannel(kShaderChannelTangent))
    {
        dynamic_array<float> tangents(kMemTempAlloc);
        tangents.resize_uninitialized(size_t(n) * 4);
        ExtractChannelFloats(vertexData, kShaderChannelTangent, 4, tangents.data());
        scratch.resize_uninitialized(size_t(n) * 2);
        signs.resize_uninitialized(size_t(n) * 2);
        // Two signs per vertex, z first and then w. Only the sign of w survives; it is read back
        // as 1 or -1.
        for (uint32_t v = 0; v < n; ++v)
        {
            scratch[v * 2] = tangents[v * 4];
            scratch[v * 2 + 1] = tangents[v * 4 + 1];
            signs[v * 2] = tangents[v * 4 + 2] > 0.0f ? 1u : 0u;
            signs[v * 2 + 1] = tangents[v * 4 + 3] > 0.0f ? 1u : 0u;
        }
        compressed.m_Tangents.PackFloats(scratch.data(), 2, 2 * sizeof(float), int(n), settings.normalBits, false);
        compressed.m_TangentSigns.PackInts(signs.data(), n * 2);
    }
    if (vertexData.HasChannel(kShaderChannelColor))
    {
        scratch.resize_uninitialized(size_t(n) * 4);
        mesh.ExtractColorArrayConverting(reinterpret_cast<ColorRGBAf*>(scratch.data()));
        compressed.m_FloatColors.PackFloats(scratch.data(), 4, 4 * sizeof(float), int(n), settings.colorBits, false);
    }

    const dynamic_array<BoneInfluence>& skin = mesh.GetSharedMeshData().GetSkin();
    if (!skin.empty())
    {
        dynamic_array<uint32_t> weights(kMemTempAlloc);
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        // The most one vertex can add is three weights and four indices.
        weights.reserve(skin.size() * 3);
        indices.reserve(skin.size() * 4);
        for (const BoneInfluence& influence : skin)
        {
            // Finds the highest slot with a weight. Zero slots after it are not stored, while a
            // zero slot before it is, to keep the order of the bones.
            int last = 3;
            while (last >= 0 && influence.weight[last] == 0.0f)
                --last;
            if (last < 0)
            {
                // The encoding cannot hold a vertex without weight, and the
                // reader would shift every later vertex: it gets full weight
                // on its first bone.
                weights.push_back(kWeightSteps);
                indices.push_back(uint32_t(std::max(0, influence.boneIndex[0])));
                continue;
            }
            uint32_t total = 0;
            // Stops as soon as the sum is full, because DecodeSkin ends the record at the same
            // point and would take anything more as the next vertex.
            for (int slot = 0; slot < 3 && slot <= last && total <= kWeightSteps - 1; ++slot)
            {
                // Rounding down leaves a remainder to hand out below instead of overshooting the
                // sum.
                float scaled = std::floor(influence.weight[slot] * float(kWeightSteps));
                uint32_t weight = scaled > 0.0f ? uint32_t(std::min(scaled, float(kWeightSteps))) : 0u;
                weights.push_back(weight);
                // The index list is unsigned, so a negative bone index is stored as 0.
                indices.push_back(uint32_t(std::max(0, influence.boneIndex[slot])));
                total += weight;
            }
            // The record must reach the full sum or carry a fourth index. Weights 0.4, 0.3, 0.2
            // and 0.1 become 12, 9 and 6, and the fourth index implies the missing 4. Weights 0.5
            // and 0.5 become 15 and 15, and the last one is raised to 16 so that the reader stops
            // after two bones.
            if (last == 3 && total <= kWeightSteps - 1)
                indices.push_back(uint32_t(std::max(0, influence.boneIndex[3])));
            else if (total <= kWeightSteps - 1)
                weights.back() += kWeightSteps - total;
        }
        compressed.m_Weights.PackInts(weights.data(), uint32_t(weights.size()));
        compressed.m_BoneIndices.PackInts(indices.data(), uint32_t(indices.size()));
    }
}

bool DecompressMesh(const CompressedMesh& compressed, Mesh& mesh)
{
    const uint32_t n = compressed.m_Vertices.m_NumItems / 3;
    dynamic_array<BoneInfluence> skin(kMemVertexData);
    // IsConsistent comes first, since the second decoding and the plain division by three above
    // depend on what it has checked.
    bool sound = compressed.IsConsistent() && DecodeSkin(compressed, n, skin);
    const size_t boneCount = mesh.GetSharedMeshData().GetBindPoses().size();
    // Bone indices are tested against the bind poses already in the mesh, so those have to be set
    // before this call for the test to apply. The cast to size_t turns a negative index into a
    // huge one, which fails too.
    for (size_t v = 0; sound && boneCount > 0 && v < skin.size(); ++v)
    {
        for (int slot = 0; slot < 4; ++slot)
            sound = sound && size_t(skin[v].boneIndex[slot]) < boneCount;
    }
    if (!sound)
    {
        ErrorString("Corrupt compressed mesh");
        return false;
    }

    MeshSharedData& data = mesh.GetWritableData();
    dynamic_array<uint8_t>& indexBytes = data.GetIndexBytes();
    // Two bytes per index, matching the 16-bit unpacking that follows.
    indexBytes.resize_uninitialized(size_t(compressed.m_Triangles.m_NumItems) * 2);
    compressed.m_Triangles.UnpackInts(reinterpret_cast<uint16_t*>(indexBytes.data()));

    UvLayout layout;
    // The result needs no test here, as IsConsistent has accepted the same layout.
    GetUvLayout(compressed, n, layout);
    uint32_t mask = 0;
    ChannelFormat formats[kShaderChannelCount];
    // Begins with the default formats; only the texture set dimensions and, where needed, the
    // color format are replaced.
    std::copy(DefaultChannelFormats, DefaultChannelFormats + kShaderChannelCount, formats);
    if (compressed.m_Vertices.m_NumItems != 0)
        mask |= 1u << kShaderChannelVertex;
    if (compressed.m_Normals.m_NumItems != 0)
        mask |= 1u << kShaderChannelNormal;
    for (int set = 0; set < 4; ++set)
    {
        if (layout.dimension[set] == 0)
            continue;
        mask |= 1u << (kShaderChannelTexCoord0 + set);
        formats[kShaderChannelTexCoord0 + set].dimension = uint8_t(layout.dimension[set]);
    }
    const PackedBitVectorFloat& colors = compressed.m_FloatColors;
    // Colors reaching outside 0 to 1 would be cut off in bytes, so they get a float channel. A
    // start of 0 with a range of 2 selects floats; a start of 0 with a range of 1 keeps bytes.
    const bool floatColors = colors.m_Start < 0.0f || colors.m_Start + colors.m_Range > 1.0f;
    if (colors.m_NumItems != 0)
    {
        mask |= 1u << kShaderChannelColor;
        if (floatColors)
            formats[kShaderChannelColor] = {kChannelFormatFloat, 4};
    }
    if (compressed.m_Tangents.m_NumItems != 0)
        mask |= 1u << kShaderChannelTangent;

    // The skin goes in first: it decides the stream layout of the vertices.
    data.GetSkin().swap(skin);
    // Has to precede the unpacking below, which takes its channel pointers and strides from the
    // resized vertex data.
    mesh.ResizeVerticesWithFormats(n, mask, mask, formats);
    mesh.m_ColorOrderFlag = 0;

    VertexData& vertices = data.GetVertexData();
    if ((mask & (1u << kShaderChannelVertex)) != 0)
        compressed.m_Vertices.UnpackFloats(reinterpret_cast<float*>(vertices.GetChannelDataPtr(kShaderChannelVertex)),
                                           3, int(vertices.GetChannelStride(kShaderChannelVertex)), 0, int(n));
    // Position in m_UV where the current set begins. With 100 vertices and sets of two and four
    // dimensions, set 0 starts at item 0 and set 1 at item 200.
    uint32_t firstItem = 0;
    for (int set = 0; set < 4; ++set)
    {
        if (layout.dimension[set] == 0)
            continue;
        int channel = kShaderChannelTexCoord0 + set;
        compressed.m_UV.UnpackFloats(reinterpret_cast<float*>(vertices.GetChannelDataPtr(channel)),
                                     layout.dimension[set], int(vertices.GetChannelStride(channel)), int(firstItem),
                                     int(n));
        firstItem += n * uint32_t(layout.dimension[set]);
    }

    dynamic_array<float> pairs(kMemTempAlloc);
    dynamic_array<uint32_t> signs(kMemTempAlloc);
    // Shared by normals and tangents. signsPerVertex is the step through the sign list and also
    // decides whether a fourth component is written, so it must match the channel: 1 for three
    // floats, 2 for four.
    auto decodeDirections =
        [&](const PackedBitVectorFloat& packed, const PackedBitVectorInt& packedSigns, int channel, int signsPerVertex)
    {
        pairs.resize_uninitialized(size_t(n) * 2);
        signs.resize_uninitialized(packedSigns.m_NumItems);
        packed.UnpackFloats(pairs.data(), 2, 2 * sizeof(float));
        packedSigns.UnpackInts(signs.data());
        uint8_t* out = vertices.GetChannelDataPtr(channel);
        const size_t stride = vertices.GetChannelStride(channel);
        for (uint32_t v = 0; v < n; ++v, out += stride)
        {
            float x = pairs[v * 2], y = pairs[v * 2 + 1];
            // Rebuilds z from unit length: x 0.6 and y 0 leave 0.64, so z is 0.8, and a sign of 0
            // makes it -0.8.
            float zz = 1.0f - x * x - y * y;
            float z = 0.0f;
            if (zz >= 0.0f)
                z = std::sqrt(zz);
            else
            {
                // Precision lost in packing can push x and y beyond unit length: 0.8 and 0.61 give
                // zz of about -0.012. A square root of that would be NaN, so z stays 0 and the
                // pair is scaled back to length one. The length is above one here, so the division
                // is never by zero.
                float length = std::sqrt(x * x + y * y);
                x /= length;
                y /= length;
            }
            if (signs[v * uint32_t(signsPerVertex)] == 0)
                z = -z;
            float* direction = reinterpret_cast<float*>(out);
            direction[0] = x;
            direction[1] = y;
            direction[2] = z;
            if (signsPerVertex == 2)
                direction[3] = signs[v * 2 + 1] != 0 ? 1.0f : -1.0f;
        }
    };
    if ((mask & (1u << kShaderChannelNormal)) != 0)
        decodeDirections(compressed.m_Normals, compressed.m_NormalSigns, kShaderChannelNormal, 1);
    if ((mask & (1u << kShaderChannelTangent)) != 0)
        decodeDirections(compressed.m_Tangents, compressed.m_TangentSigns, kShaderChannelTangent, 2);

    if ((mask & (1u << kShaderChannelColor)) != 0)
    {
        // Reuses the direction buffer, now with four floats per vertex.
        pairs.resize_uninitialized(size_t(n) * 4);
        colors.UnpackFloats(pairs.data(), 4, 4 * sizeof(float));
        uint8_t* out = vertices.GetChannelDataPtr(kShaderChannelColor);
        const size_t stride = vertices.GetChannelStride(kShaderChannelColor);
        for (uint32_t v = 0; v < n; ++v, out += stride)
        {
            const float* color = pairs.data() + size_t(v) * 4;
            if (floatColors)
                std::copy(color, color + 4, reinterpret_cast<float*>(out));
            else
            {
                // The clamp keeps the product within a byte, and adding 0.5 rounds to nearest
                // where the cast alone would cut off: 0.5 becomes 128.
                for (int c = 0; c < 4; ++c)
                    out[c] = uint8_t(std::clamp(color[c], 0.0f, 1.0f) * 255.0f + 0.5f);
            }
        }
    }
    // Comes last, when the indices, skin and vertex channels are all in place.
    mesh.SetChannelsDirty(mask, true);
    return true;
}
