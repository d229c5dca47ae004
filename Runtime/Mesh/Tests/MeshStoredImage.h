/*
 * Turns a set of plain field values into the bytes of a stored mesh. MeshStoredImage holds the
 * values, and its Write walks them in stored order through a MeshImageWriter, which appends to one
 * byte vector and reverses each number when big-endian output is asked for. List counts come from
 * the vectors, while vertexCount, the channel records and the packed item counts are written as
 * they stand. Nothing is checked, so a test can make them disagree. Padding depends on all bytes
 * written before it, so the order of calls is part of the layout.
 */
#pragma once

// The stored form of a Mesh written field by field by the tests themselves,
// in either byte order: an independent statement of the layout that pins the
// engine's writer, gives the readers big-endian data and lets tests and the
// fuzz target craft damaged meshes.

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class MeshImageWriter
{
public:
    explicit MeshImageWriter(bool bigEndian) : m_BigEndian(bigEndian) {}
    // Copies the value's bytes in host order and reverses them only for big-endian output, which
    // relies on a little-endian host: 0x01020304 becomes 04 03 02 01, or 01 02 03 04 when
    // big-endian. The type of the argument sets how many bytes are written, so a field's type is
    // part of the layout.
    template <class T>
    void Put(T value)
    {
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        for (size_t i = 0; i < sizeof(T); ++i)
            bytes.push_back(raw[m_BigEndian ? sizeof(T) - 1 - i : i]);
    }
    void U32(uint32_t value) { Put(value); }
    void F32(float value) { Put(value); }
    void U8(uint8_t value) { bytes.push_back(value); }
    // Copies bytes unswapped, so numbers wider than one byte must go through Put instead.
    void Raw(const void* data, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    // Pads to a multiple of 4 counted from the start of the output, not of the current record.
    // Nothing is added when the size already fits.
    void Align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
    // The length counts the text alone, without padding or a closing zero: "m" takes 4 + 1 + 3 = 8
    // bytes.
    void String(const std::string& text)
    {
        U32(uint32_t(text.size()));
        Raw(text.data(), text.size());
        Align();
    }
    void ByteArray(const std::vector<uint8_t>& data)
    {
        U32(uint32_t(data.size()));
        Raw(data.data(), data.size());
        Align();
    }
    std::vector<uint8_t> bytes;

private:
    bool m_BigEndian;
};

struct MeshStoredImage
{
    struct SubMeshRecord
    {
        uint32_t firstByte = 0, indexCount = 0;
        int32_t topology = 0;
        uint32_t firstVertex = 0, vertexCount = 0;
        float aabb[6] = {};
    };
    struct ShapeVertex
    {
        float values[9] = {};
        uint32_t index = 0;
    };
    struct Shape
    {
        uint32_t firstVertex = 0, vertexCount = 0;
        uint8_t hasNormals = 0, hasTangents = 0;
    };
    struct Channel
    {
        std::string name;
        uint32_t nameHash = 0;
        int32_t frameIndex = 0, frameCount = 0;
    };
    struct Influence
    {
        float weight[4] = {};
        int32_t boneIndex[4] = {};
    };
    // The isFloat flag is not stored; it only tells Write whether range and start are part of the
    // record. The item count is kept apart from the data, so the two can be set to disagree.
    struct Packed
    {
        bool isFloat = true;
        uint32_t items = 0;
        float range = 0, start = 0;
        std::vector<uint8_t> data;
        uint8_t bits = 0;
    };

    std::string name = "m";
    // A fresh image has one zeroed submesh, not an empty list.
    std::vector<SubMeshRecord> subMeshes = std::vector<SubMeshRecord>(1);
    std::vector<ShapeVertex> shapeVertices;
    std::vector<Shape> shapes;
    std::vector<Channel> channels;
    std::vector<float> fullWeights;
    // Each matrix in stored order, e00 e01 .. e33.
    std::vector<std::array<float, 16>> bindPoses;
    std::vector<uint32_t> boneNameHashes;
    uint32_t rootBoneNameHash = 0;
    uint8_t flags[4] = {0, 1, 0, 0};
    std::vector<uint16_t> indices;
    // Extra raw bytes after the indices (an odd index byte count).
    std::vector<uint8_t> indexTail;
    std::vector<Influence> skin;
    uint32_t currentChannels = 0, vertexCount = 0;
    ChannelInfo channelRecords[kShaderChannelCount] = {};
    // Vertex data of float channels only, so either byte order is a word swap.
    std::vector<float> vertexFloats;
    Packed compressed[10];
    uint32_t uvInfo = 0;
    float bounds[6] = {};
    int32_t meshUsageFlags = 0;
    std::vector<uint8_t> bakedConvex, bakedTriangle;

    MeshStoredImage()
    {
        // Weights, the two sign arrays, bone indices and triangles are integer forms.
        for (int i : {4, 5, 6, 8, 9})
            compressed[i].isFloat = false;
    }

    // Positions only: vertexCount float3 vertices in stream 0.
    void SetPositions(const std::vector<float>& xyz)
    {
        // Whole vertices only: 7 floats give a count of 2, while all 7 are still written as vertex
        // data.
        vertexCount = uint32_t(xyz.size() / 3);
        // Bit 0 stands for the channel described by record 0, so the mask and the record have to
        // be set together.
        currentChannels = 1;
        channelRecords[0] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
        vertexFloats = xyz;
    }

    // Leaves the image unchanged, so the same values can be written in both byte orders and
    // compared.
    std::vector<uint8_t> Write(bool bigEndian) const
    {
        MeshImageWriter w(bigEndian);
        w.String(name);
        w.U32(uint32_t(subMeshes.size()));
        for (const SubMeshRecord& s : subMeshes)
        {
            w.U32(s.firstByte);
            w.U32(s.indexCount);
            w.Put(s.topology);
            w.U32(s.firstVertex);
            w.U32(s.vertexCount);
            for (float f : s.aabb)
                w.F32(f);
        }
        w.U32(uint32_t(shapeVertices.size()));
        for (const ShapeVertex& v : shapeVertices)
        {
            for (float f : v.values)
                w.F32(f);
            w.U32(v.index);
        }
        w.U32(uint32_t(shapes.size()));
        for (const Shape& s : shapes)
        {
            w.U32(s.firstVertex);
            w.U32(s.vertexCount);
            w.U8(s.hasNormals);
            w.U8(s.hasTangents);
            // Two flag bytes and two of padding bring each shape to 12 bytes.
            w.Align();
        }
        w.U32(uint32_t(channels.size()));
        for (const Channel& c : channels)
        {
            w.String(c.name);
            w.U32(c.nameHash);
            w.Put(c.frameIndex);
            w.Put(c.frameCount);
        }
        w.U32(uint32_t(fullWeights.size()));
        for (float f : fullWeights)
            w.F32(f);
        w.U32(uint32_t(bindPoses.size()));
        for (const auto& m : bindPoses)
        {
            for (float f : m)
                w.F32(f);
        }
        w.U32(uint32_t(boneNameHashes.size()));
        for (uint32_t h : boneNameHashes)
            w.U32(h);
        w.U32(rootBoneNameHash);
        for (uint8_t f : flags)
            w.U8(f);
        w.Align();
        // The count is in bytes, tail included and padding not: three indices and one tail byte
        // give 7, followed by one zero.
        w.U32(uint32_t(indices.size() * 2 + indexTail.size()));
        for (uint16_t index : indices)
            w.Put(index);
        w.Raw(indexTail.data(), indexTail.size());
        w.Align();
        w.U32(uint32_t(skin.size()));
        for (const Influence& influence : skin)
        {
            for (float f : influence.weight)
                w.F32(f);
            for (int32_t b : influence.boneIndex)
                w.Put(b);
        }
        w.U32(currentChannels);
        w.U32(vertexCount);
        w.U32(kShaderChannelCount);
        // These fields are single bytes, so a record reads the same in either byte order.
        for (const ChannelInfo& c : channelRecords)
        {
            w.U8(c.stream);
            w.U8(c.offset);
            w.U8(c.format);
            w.U8(c.dimension);
        }
        w.U32(uint32_t(vertexFloats.size() * 4));
        for (float f : vertexFloats)
            w.F32(f);
        // Whole floats after aligned data leave the size a multiple of 4, so neither call adds
        // bytes here.
        w.Align();
        w.Align();
        for (const Packed& p : compressed)
        {
            w.U32(p.items);
            // Integer forms go straight from the item count to the data. An empty record takes 20
            // bytes in float form and 12 in integer form.
            if (p.isFloat)
            {
                w.F32(p.range);
                w.F32(p.start);
            }
            w.ByteArray(p.data);
            // The bit count follows the padded data and is itself padded to a full word.
            w.U8(p.bits);
            w.Align();
        }
        w.U32(uvInfo);
        for (float f : bounds)
            w.F32(f);
        w.Put(meshUsageFlags);
        w.ByteArray(bakedConvex);
        w.ByteArray(bakedTriangle);
        return w.bytes;
    }
};
