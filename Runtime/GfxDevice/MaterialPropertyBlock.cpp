/*
 * Keeps shader property overrides as small headers that point by offset into one shared float
 * array. The Add methods append without looking for an earlier entry of the same name, while the
 * Replace and Set methods search first, overwrite in place when the shape matches and append when
 * the name is absent. Colours are converted to linear on the way in and back to gamma on the way
 * out when the project's colour space calls for it. The stored hash changes only through
 * ComputeHash or SetHash, so it has to be renewed after the values change.
 */
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"

#include <cstring>

#include "Runtime/Files/Hashes.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
// Shared by both hash functions below, so that a block without values hashes to the same number as
// the empty block.
const uint32_t kBlockHashSeed = 0x9747b28c;
const char* const kDifferentPropertyMessage = "The material property is different from already stored property.";

bool IsLinearProject()
{
    return GetShaderColorSpace() == 1;
}
}  // namespace

MaterialPropertyBlock::MaterialPropertyBlock(Property* properties, size_t propertyCount, float* values,
                                             size_t valueCount)
{
    m_Properties.AssignExternal(properties, properties + propertyCount);
    m_Values.AssignExternal(values, values + valueCount);
}

void MaterialPropertyBlock::AppendHeader(const Property& header)
{
    // push_back doubles the capacity when full, so repeated adds stay cheap.
    m_Properties.push_back(header);
}

void MaterialPropertyBlock::AppendValues(const float* data, size_t count)
{
    size_t oldCount = m_Values.size();
    size_t newCount = oldCount + count;
    // Exactly the new count: blocks hold a handful of values and are copied
    // into command streams, so no slack is kept.
    if (m_Values.capacity() < newCount)
        m_Values.reserve(newCount);
    // The new tail is left unset because the copy below fills it at once.
    m_Values.resize_uninitialized(newCount);
    std::memcpy(m_Values.data() + oldCount, data, count * sizeof(float));
}

void MaterialPropertyBlock::AddProperty(int32_t nameIndex, const float* data, uint8_t rows, uint8_t cols,
                                        int32_t arraySize)
{
    // The offset is the value count before the append, so the header must be built before
    // AppendValues runs. After one vector and one float, the next property starts at offset 5.
    Property header = {nameIndex, rows, cols, 0, 0, arraySize, (int32_t)m_Values.size()};
    AppendHeader(header);
    AppendValues(data, (size_t)rows * cols * (size_t)arraySize);
}

void MaterialPropertyBlock::AddColor(int32_t nameIndex, const ColorRGBAf& color)
{
    float value[4] = {color.r, color.g, color.b, color.a};
    if (IsLinearProject())
    {
        // Only red, green and blue are converted; alpha is stored as given.
        for (int i = 0; i < 3; ++i)
            value[i] = GammaToLinearSpace(value[i]);
    }
    AddVector(nameIndex, value);
}

void MaterialPropertyBlock::AddMatrix(int32_t nameIndex, const Matrix4x4f& matrix)
{
    AddProperty(nameIndex, matrix.GetPtr(), 4, 4, 1);
}

void MaterialPropertyBlock::AddTexture(int32_t nameIndex, int texDim, uint64_t textureID)
{
    // The 64-bit ID is copied bit for bit into two float slots, not converted to a number. The
    // resulting shape, 1 by 1 with array size 2, is what ReplaceProperty checks before it
    // overwrites an ID.
    float slots[2];
    std::memcpy(slots, &textureID, sizeof(slots));
    AddProperty(nameIndex, slots, 1, 1, 2);
    // AddProperty writes a texDim of 0, so the real one is patched into the header just appended.
    m_Properties.back().texDim = (uint8_t)texDim;
}

// With duplicate names the earliest header wins, so the setters never reach later ones. The
// pointer goes into m_Properties and must not be kept across an append.
MaterialPropertyBlock::Property* MaterialPropertyBlock::FindFirst(int32_t nameIndex)
{
    for (Property& property : m_Properties)
    {
        if (property.nameIndex == nameIndex)
            return &property;
    }
    return nullptr;
}

void MaterialPropertyBlock::ReplaceProperty(int32_t nameIndex, int texDim, uint64_t textureID)
{
    Property* existing = FindFirst(nameIndex);
    if (existing == nullptr)
    {
        AddTexture(nameIndex, texDim, textureID);
        return;
    }
    if (existing->rows != 1 || existing->cols != 1 || existing->arraySize != 2)
    {
        ErrorString(kDifferentPropertyMessage);
        return;
    }
    std::memcpy(m_Values.data() + existing->offset, &textureID, sizeof(textureID));
    existing->texDim = (uint8_t)texDim;
}

void MaterialPropertyBlock::SetVector(int32_t nameIndex, const float value[4])
{
    Property* existing = FindFirst(nameIndex);
    if (existing == nullptr)
    {
        AddVector(nameIndex, value);
        return;
    }
    // Values are packed back to back, so a write with another shape could spill into the next
    // property; a mismatch is reported and the stored value stays.
    if (existing->rows != 1 || existing->cols != 4 || existing->arraySize != 1)
    {
        ErrorString(kDifferentPropertyMessage);
        return;
    }
    std::memcpy(m_Values.data() + existing->offset, value, 4 * sizeof(float));
}

void MaterialPropertyBlock::SetVectorComponent(int32_t nameIndex, int cols, int component, float value)
{
    // A component outside the vector would write into the next property.
    if (cols < 1 || cols > 4 || component < 0 || component >= cols)
    {
        ErrorString("A material property component must lie inside a vector of 1 to 4 columns.");
        return;
    }
    Property* existing = FindFirst(nameIndex);
    if (existing == nullptr)
    {
        // A vector created through one component starts with zeros elsewhere: cols 4, component 2
        // and value 5 store 0, 0, 5, 0.
        float values[4] = {0, 0, 0, 0};
        values[component] = value;
        AddProperty(nameIndex, values, 1, (uint8_t)cols, 1);
        return;
    }
    if (existing->rows != 1 || existing->cols != cols || existing->arraySize != 1)
    {
        ErrorString(kDifferentPropertyMessage);
        return;
    }
    m_Values[(size_t)existing->offset + (size_t)component] = value;
}

void MaterialPropertyBlock::SetColorComponent(int32_t nameIndex, int cols, int component, float value)
{
    if (IsLinearProject())
        value = GammaToLinearSpace(value);
    SetVectorComponent(nameIndex, cols, component, value);
}

// Matches name and shape together, so a header of the same name but another shape is passed over.
// The array size is not compared. The pointer leads into m_Values and can dangle once values are
// appended.
const float* MaterialPropertyBlock::FindProperty(int32_t nameIndex, int rows, int cols) const
{
    for (const Property& property : m_Properties)
    {
        if (property.nameIndex == nameIndex && property.rows == rows && property.cols == cols)
            return m_Values.data() + property.offset;
    }
    return nullptr;
}

bool MaterialPropertyBlock::GetColor(int32_t nameIndex, ColorRGBAf& color) const
{
    const float* value = GetVector(nameIndex);
    // On a miss the caller's colour is left untouched.
    if (value == nullptr)
        return false;
    color = ColorRGBAf(value[0], value[1], value[2], value[3]);
    if (IsLinearProject())
    {
        color.r = LinearToGammaSpace(color.r);
        color.g = LinearToGammaSpace(color.g);
        color.b = LinearToGammaSpace(color.b);
    }
    return true;
}

uint32_t MaterialPropertyBlock::ComputeHash()
{
    // Only the floats enter the hash; names, shapes and texDim do not.
    m_Hash = MurmurHash2(m_Values.data(), m_Values.size() * sizeof(float), kBlockHashSeed);
    return m_Hash;
}

uint32_t GetEmptyMaterialPropertyBlockHash()
{
    // Computed on the first call and kept; with length 0 the null pointer is not read.
    static const uint32_t s_EmptyHash = MurmurHash2(nullptr, 0, kBlockHashSeed);
    return s_EmptyHash;
}
