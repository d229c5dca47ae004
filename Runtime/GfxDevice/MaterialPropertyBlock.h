#pragma once

// Per-draw property overrides: a flat list of 16-byte headers and one array
// of float values, so that a block can be copied into a command stream and
// viewed there again without being rebuilt.

#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"

struct ColorRGBAf;
class Matrix4x4f;

class MaterialPropertyBlock
{
public:
    struct Property
    {
        int32_t nameIndex;
        uint8_t rows;
        uint8_t cols;
        uint8_t texDim;
        uint8_t unused;
        int32_t arraySize;
        int32_t offset;
    };
    static_assert(sizeof(Property) == 16, "the header is copied into command streams as 16 bytes");

    MaterialPropertyBlock() = default;
    explicit MaterialPropertyBlock(MemLabelIdentifier label) : m_Properties(label), m_Values(label) {}
    // A view of arrays that live elsewhere: nothing is freed with the block.
    MaterialPropertyBlock(Property* properties, size_t propertyCount, float* values, size_t valueCount);

    void Clear()
    {
        m_Properties.clear();
        m_Values.clear();
    }

    void AddProperty(int32_t nameIndex, const float* data, uint8_t rows, uint8_t cols, int32_t arraySize);
    void AddFloat(int32_t nameIndex, float value) { AddProperty(nameIndex, &value, 1, 1, 1); }
    void AddVector(int32_t nameIndex, const float value[4]) { AddProperty(nameIndex, value, 1, 4, 1); }
    void AddColor(int32_t nameIndex, const ColorRGBAf& color);
    void AddMatrix(int32_t nameIndex, const Matrix4x4f& matrix);
    void AddTexture(int32_t nameIndex, int texDim, uint64_t textureID);

    void ReplaceProperty(int32_t nameIndex, int texDim, uint64_t textureID);
    void SetVector(int32_t nameIndex, const float value[4]);
    void SetFloat(int32_t nameIndex, float value) { SetVectorComponent(nameIndex, 1, 0, value); }
    void SetVectorComponent(int32_t nameIndex, int cols, int component, float value);
    void SetColorComponent(int32_t nameIndex, int cols, int component, float value);

    const float* FindProperty(int32_t nameIndex, int rows, int cols) const;
    const float* GetFloat(int32_t nameIndex) const { return FindProperty(nameIndex, 1, 1); }
    const float* GetVector(int32_t nameIndex) const { return FindProperty(nameIndex, 1, 4); }
    bool GetColor(int32_t nameIndex, ColorRGBAf& color) const;

    uint32_t ComputeHash();
    uint32_t GetHash() const { return m_Hash; }
    void SetHash(uint32_t hash) { m_Hash = hash; }

    const Property* GetPropertiesBegin() const { return m_Properties.begin(); }
    const Property* GetPropertiesEnd() const { return m_Properties.end(); }
    size_t GetPropertyCount() const { return m_Properties.size(); }
    const float* GetValuesBegin() const { return m_Values.begin(); }
    // For writers that laid the block out themselves and refill it in place;
    // the hash is theirs to recompute.
    float* GetWritableValues() { return m_Values.begin(); }
    size_t GetValueCount() const { return m_Values.size(); }
    bool OwnsArrays() const { return m_Properties.owns_data() && m_Values.owns_data(); }

private:
    // The first header of that name, or null.
    Property* FindFirst(int32_t nameIndex);
    void AppendHeader(const Property& header);
    void AppendValues(const float* data, size_t count);

    dynamic_array<Property> m_Properties;
    dynamic_array<float> m_Values;
    uint32_t m_Hash = 0;
};

// The hash of a block without values: what a renderer without overrides holds.
uint32_t GetEmptyMaterialPropertyBlockHash();
