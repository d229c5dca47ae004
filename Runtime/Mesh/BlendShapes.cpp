/*
 * Builds a blended copy of a vertex buffer: the source vertices are copied whole, then the active
 * channels add scaled offsets to the copy. A channel's weight is compared with the full weights of
 * its frames, which the search expects in ascending order, to pick one frame or two neighbours. A
 * picked frame goes to a helper that clamps its weight and walks its run of offsets. A separate
 * check reports the first inconsistency in a data set, while blending skips a bad range and
 * carries on.
 */
#include "Runtime/Mesh/BlendShapes.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Mesh/SharedMeshData.h"

namespace
{
// Weights at or below this add nothing. It is tested against the raw channel weight and again
// against the share a frame gets.
const float kWeightEpsilon = 0.0001f;

// Goes through memcpy because a vertex is raw bytes with no promise of float alignment. Three
// floats are touched, so the fourth component of a tangent keeps its value.
void AddScaled(uint8_t* vertex, uint32_t offset, const Vector3f& delta, float weight)
{
    float value[3];
    std::memcpy(value, vertex + offset, sizeof(value));
    value[0] += weight * delta.x;
    value[1] += weight * delta.y;
    value[2] += weight * delta.z;
    std::memcpy(vertex + offset, value, sizeof(value));
}

void ApplyShape(const BlendShapeData& data, size_t shapeIndex, float weight, uint8_t* output, uint32_t vertexCount,
                uint32_t stride, uint32_t positionOffset, uint32_t normalOffset, uint32_t tangentOffset,
                bool outputHasNormals, bool outputHasTangents)
{
    if (weight <= kWeightEpsilon)
        return;
    // A single-frame channel can ask for more than its full weight: 150 of 100 arrives as 1.5 and
    // is held at 1.
    if (weight > 1.0f)
        weight = 1.0f;
    const MeshBlendShape& shape = data.shapes[shapeIndex];
    // Subtracting after the first test cannot wrap, whereas adding the two stored values could.
    if (shape.firstVertex > data.vertices.size() || shape.vertexCount > data.vertices.size() - shape.firstVertex)
        return;
    bool normals = outputHasNormals && shape.hasNormals;
    // Tangent offsets are applied only together with normal offsets.
    bool tangents = normals && outputHasTangents && shape.hasTangents;
    const BlendShapeVertex* v = data.vertices.data() + shape.firstVertex;
    for (uint32_t i = 0; i < shape.vertexCount; ++i, ++v)
    {
        if (v->index >= vertexCount)
            continue;
        uint8_t* vertex = output + size_t(v->index) * stride;
        AddScaled(vertex, positionOffset, v->vertex, weight);
        if (normals)
            AddScaled(vertex, normalOffset, v->normal, weight);
        if (tangents)
            AddScaled(vertex, tangentOffset, v->tangent, weight);
    }
}
}  // namespace

bool IsBlendShapeDataValid(const BlendShapeData& data, uint32_t vertexCount, std::string* error)
{
    // Gives callers one exit per fault; error may be null when just the verdict is wanted.
    auto fail = [error](const char* message)
    {
        if (error != nullptr)
            *error = message;
        return false;
    };
    for (const BlendShapeVertex& v : data.vertices)
    {
        if (v.index >= vertexCount)
            return fail("Blend shape vertex index is outside the mesh's vertices.");
    }
    for (const MeshBlendShape& shape : data.shapes)
    {
        if (shape.firstVertex > data.vertices.size() || shape.vertexCount > data.vertices.size() - shape.firstVertex)
            return fail("Blend shape range is outside the blend shape vertices.");
    }
    for (const MeshBlendShapeChannel& channel : data.channels)
    {
        // Signs are tested before the casts, which would turn a negative value into a huge one.
        // With 5 shapes, frames 3 and 4 pass (index 3, count 2), and a count of 3 fails.
        if (channel.frameIndex < 0 || channel.frameCount <= 0 || size_t(channel.frameIndex) > data.shapes.size() ||
            size_t(channel.frameCount) > data.shapes.size() - size_t(channel.frameIndex))
            return fail("Blend shape channel frames are outside the blend shapes.");
    }
    if (data.fullWeights.size() != data.shapes.size())
        return fail("Blend shape full weights do not match the blend shapes.");
    return true;
}

void ApplyBlendShapes(const void* source, uint32_t vertexCount, uint32_t stride, uint32_t positionOffset,
                      uint32_t normalOffset, uint32_t tangentOffset, bool outputHasNormals, bool outputHasTangents,
                      const float* weights, int channelCount, const BlendShapeData& data, void* output)
{
    // Must come first, since the offsets are added to what is already in the output. The two
    // buffers may not overlap.
    std::memcpy(output, source, size_t(vertexCount) * stride);
    uint8_t* out = static_cast<uint8_t*>(output);
    size_t channels = channelCount < 0 ? 0 : std::min(size_t(channelCount), data.channels.size());
    auto apply = [&](size_t shape, float weight)
    {
        ApplyShape(data, shape, weight, out, vertexCount, stride, positionOffset, normalOffset, tangentOffset,
                   outputHasNormals, outputHasTangents);
    };
    for (size_t c = 0; c < channels; ++c)
    {
        float w = weights[c];
        // Written as a negated test so that a NaN weight is skipped too.
        if (!(w > kWeightEpsilon))
            continue;
        const MeshBlendShapeChannel& channel = data.channels[c];
        // Loaded data has been checked; this keeps hand-built data from
        // reading past the shapes.
        if (channel.frameIndex < 0 || channel.frameCount <= 0 ||
            size_t(channel.frameIndex) + size_t(channel.frameCount) > data.shapes.size() ||
            data.fullWeights.size() < data.shapes.size())
            continue;
        size_t f = size_t(channel.frameIndex);
        size_t frames = size_t(channel.frameCount);
        const float* full = data.fullWeights.data();
        // Below the first full weight the channel blends from the rest pose: weight 25 of 50
        // applies half the first frame.
        if (w < full[f] || frames == 1)
        {
            apply(f, w / full[f]);
            continue;
        }
        size_t j = 0;
        // Stops at the frame whose successor is not below w. With full weights 50 and 100, a
        // weight of 75 stays at frame 0 and gives both frames 0.5.
        while (j != frames - 1 && full[f + j + 1] < w)
            ++j;
        // At or past the last frame's full weight the channel holds its last
        // frame: there is no next frame to blend towards.
        if (j == frames - 1)
        {
            apply(f + j, 1.0f);
            continue;
        }
        float span = full[f + j + 1] - full[f + j];
        // Two frames with equal full weights leave no span to divide by, so the later one takes
        // the whole weight.
        float t = span > 0.0f ? (w - full[f + j]) / span : 1.0f;
        apply(f + j, 1.0f - t);
        apply(f + j + 1, t);
    }
}
