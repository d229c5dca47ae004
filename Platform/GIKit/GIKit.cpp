/*
 * Computes bounced light on the CPU: surface samples exchange light through sparse weight tables,
 * and the result goes to RGBM textures, probe coefficients and cube map faces. The update
 * manager's Allocate functions check the data blocks before making an object, because the solve
 * indexes them without testing again. Its setters record new inputs and mark the objects they
 * touch; Update then solves marked systems first, and probe sets and cube maps after them. Slices
 * of work are claimed through an atomic counter, so one thread or a whole group can run a phase.
 * Objects are built in place in memory from the allocator given to SetAllocator, which has to be
 * set before they are made and still be set when they are released.
 */
#include "Platform/GIKit/GIKit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace GIKit
{
namespace
{
// While this is null Allocate returns null and Free does nothing. Free uses whichever allocator is
// set at that moment, so one put in place while blocks are live must be able to take them back.
std::atomic<IAllocator*> s_Allocator{nullptr};

// The RGBM range of the outputs: decoded value = kRGBMRange x alpha x rgb.
const float kRGBMRange = 5.0f;

// The Rec. 709 weights for linear colour; they add up to 1, so a grey keeps its value.
inline float Luminance(const float* rgb)
{
    return 0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2];
}

// Not-a-number (from data whose sizes overflow a float) counts as 0.
inline uint8_t ToByte(float v)
{
    // Not-a-number fails v > 0 and so becomes 0. The 0.5 below rounds to nearest: 0.5 gives 128.
    v = v > 0.0f ? (v > 1.0f ? 1.0f : v) : 0.0f;
    return uint8_t(v * 255.0f + 0.5f);
}

// Stores a colour as bytes times a shared scale in alpha. For (1, 0.5, 0) the largest channel is
// 1, m is 1 / 5 = 0.2, alpha is 51 and scale is 1, which gives the bytes 255, 128, 0, 51. Channels
// above the range of 5 are clipped, and negative ones become 0.
void EncodeRGBM(const float* rgb, uint8_t* out)
{
    float m = 0.0f;
    for (int c = 0; c < 3; ++c)
        if (rgb[c] > m)
            m = rgb[c];
    m = std::min(m / kRGBMRange, 1.0f);
    // Rounded up, so that the largest channel times scale stays at or below 1; rounding down would
    // clip it and shift the hue.
    int alpha = int(std::ceil(m * 255.0f));
    if (alpha <= 0)
    {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    float scale = 1.0f / (kRGBMRange * float(alpha) / 255.0f);
    for (int c = 0; c < 3; ++c)
        out[c] = ToByte(rgb[c] * scale);
    out[3] = uint8_t(alpha);
}

// A compressed row table of rows rows: rowStart[rows + 1] then entries. The
// rows must start at 0, never go back and end exactly at the entries' end.
bool CheckRows(const DataBlock& block, int32_t rows, int32_t columns, const int32_t*& rowStart,
               const RowEntry*& entries, int32_t& entryCount)
{
    if (rows < 0)
        return false;
    // Counted in 64 bits, as rows + 1 times 4 can pass the 32-bit range.
    const uint64_t headBytes = (uint64_t(rows) + 1) * 4;
    if (block.length < 0 || uint64_t(block.length) < headBytes || !block.data)
        return false;
    const uint64_t entryBytes = uint64_t(block.length) - headBytes;
    if (entryBytes % sizeof(RowEntry) != 0)
        return false;
    entryCount = int32_t(entryBytes / sizeof(RowEntry));
    rowStart = static_cast<const int32_t*>(block.data);
    entries = reinterpret_cast<const RowEntry*>(static_cast<const uint8_t*>(block.data) + headBytes);
    // Row i owns the entries from rowStart[i] up to rowStart[i + 1]. With starts 0, 2, 2, 3 the
    // first row has two entries, the second none and the third one, and entryCount must be 3. A
    // table of no rows still needs its single 0.
    if (rowStart[0] != 0 || rowStart[rows] != entryCount)
        return false;
    for (int32_t i = 0; i < rows; ++i)
        if (rowStart[i + 1] < rowStart[i])
            return false;
    // The column bound is what lets the solve index its sample arrays freely. Writing the weight
    // test as !(weight >= 0) also refuses not-a-number, which would spread through every later
    // bounce.
    for (int32_t e = 0; e < entryCount; ++e)
        if (entries[e].column < 0 || entries[e].column >= columns || !(entries[e].weight >= 0.0f) ||
            !std::isfinite(entries[e].weight))
            return false;
    return true;
}

bool CheckSize(int32_t v, int32_t limit)
{
    return v >= 0 && v <= limit;
}

// At the limit a texture has 4096 x 4096 = 2^24 texels: such counts still fit an int32_t, and the
// indices still fit the 24 bits that a sample's texel is masked to.
const int32_t kMaxTextureSize = 4096;
const int32_t kMaxEnvironmentResolution = 256;

// Ends an object built in place in memory from Allocate. The blocks are freed first, while the
// array that lists them still exists, then the object is destroyed and its own memory returned.
template <class T>
void DestroyObject(T* object)
{
    if (!object)
        return;
    for (DataBlock& block : object->blocks)
        FreeBlock(block);
    object->~T();
    Free(object);
}

// The bytes after a VisibilityData are a 16-byte head, whose first four bytes hold the sample
// count, then six floats for each sample, one per cube face.
const float* VisibilityValues(const VisibilityData& v)
{
    return reinterpret_cast<const float*>(v.Bytes() + 16);
}
int32_t VisibilityCount(const VisibilityData& v)
{
    int32_t count;
    std::memcpy(&count, v.Bytes(), 4);
    return count;
}

// Faces run +x, -x, +y, -y, +z, -z, so face / 2 picks the axis and an odd face points the negative
// way: face 3 gives (0, -1, 0). CubeFaceOfDirection numbers them the same.
void FaceAxis(int face, float axis[3])
{
    axis[0] = axis[1] = axis[2] = 0.0f;
    axis[face / 2] = (face & 1) ? -1.0f : 1.0f;
}
}  // namespace

// ---------------------------------------------------------------- memory

void* AnsiAllocator::Allocate(size_t size, size_t align, const char*)
{
    if (align < sizeof(void*))
        align = sizeof(void*);
    // aligned_alloc wants a size that is a multiple of the alignment: 20 bytes at 16 become 32. A
    // size of 0 asks for one alignment unit, since a null result would look like a failure.
    size = (size + align - 1) / align * align;
    return std::aligned_alloc(align, size ? size : align);
}

void AnsiAllocator::Free(void* pointer)
{
    std::free(pointer);
}

void SetAllocator(IAllocator* allocator)
{
    s_Allocator.store(allocator);
}
IAllocator* GetAllocator()
{
    return s_Allocator.load();
}

void* Allocate(size_t size, size_t align, const char* text)
{
    IAllocator* allocator = s_Allocator.load();
    return allocator ? allocator->Allocate(size, align, text) : nullptr;
}

void Free(void* pointer)
{
    if (!pointer)
        return;
    if (IAllocator* allocator = s_Allocator.load())
        allocator->Free(pointer);
}

void GuidToText(const Guid& guid, char out[33])
{
    // Four words of eight hex digits and the closing zero make exactly 33 characters; zero padding
    // keeps the length fixed.
    std::snprintf(out, 33, "%08x%08x%08x%08x", guid.a, guid.b, guid.c, guid.d);
}

void FreeBlock(DataBlock& block)
{
    Free(block.data);
    // Leaves no pointer to the freed memory behind in the block.
    block = DataBlock();
}

VisibilityData* CreateVisibilityData(int32_t length)
{
    if (length < 0)
        return nullptr;
    // The header and its length bytes share one allocation, so one Free releases both. The bytes
    // are not filled here; the caller writes the count and values before EndianFixup can accept
    // them.
    void* memory = Allocate(sizeof(VisibilityData) + size_t(length), 16, "VisibilityData");
    if (!memory)
        return nullptr;
    VisibilityData* data = new (memory) VisibilityData();
    data->length = length;
    data->reserved[0] = data->reserved[1] = data->reserved[2] = 0;
    return data;
}

void DestroyVisibilityData(VisibilityData* data)
{
    Free(data);
}
void DestroyInputWorkspace(InputWorkspace* object)
{
    DestroyObject(object);
}
void DestroySystemCore(SystemCore* object)
{
    DestroyObject(object);
}
void DestroyAlbedoWorkspace(AlbedoWorkspace* object)
{
    DestroyObject(object);
}
void DestroyProbeSetCore(ProbeSetCore* object)
{
    DestroyObject(object);
}
void DestroyCubeMapCore(CubeMapCore* object)
{
    DestroyObject(object);
}

// ---------------------------------------------------------------- checks

bool EndianFixup(InputWorkspace& object, bool)
{
    // Checks the data and changes nothing; the flag is ignored here as in the other overloads. The
    // sample count is derived from the block's length, so that length must be a whole number of
    // samples.
    const DataBlock& samples = object.blocks[InputWorkspace::kSampleBlock];
    if (samples.length < 0 || samples.length % int32_t(sizeof(InputSample)) != 0 || (samples.length && !samples.data))
        return false;
    const int32_t n = samples.length / int32_t(sizeof(InputSample));
    const InputSample* s = static_cast<const InputSample*>(samples.data);
    for (int32_t i = 0; i < n; ++i)
    {
        for (int c = 0; c < 3; ++c)
            if (!std::isfinite(s[i].position[c]) || !std::isfinite(s[i].normal[c]))
                return false;
        if (!std::isfinite(s[i].area))
            return false;
    }
    // A workspace read without its form factors is complete for what it
    // was read for; the solve asks for them (AllocateSystem).
    if (object.blocks[InputWorkspace::kFormFactorBlock].length == 0 &&
        !object.blocks[InputWorkspace::kFormFactorBlock].data)
        return true;
    const int32_t* rows;
    const RowEntry* entries;
    int32_t entryCount;
    // The table is square, a row and a column for each sample, because light passes between
    // samples of the same workspace.
    return CheckRows(object.blocks[InputWorkspace::kFormFactorBlock], n, n, rows, entries, entryCount);
}

bool EndianFixup(SystemCore& object, bool)
{
    const SystemCoreHeader& h = object.header;
    // These limits come before the product of width and height is used as a row count below. A
    // sample belongs to a texel of the input texture, so there cannot be more samples than texels.
    if (!CheckSize(h.outputWidth, kMaxTextureSize) || !CheckSize(h.outputHeight, kMaxTextureSize) ||
        !CheckSize(h.inputWidth, kMaxTextureSize) || !CheckSize(h.inputHeight, kMaxTextureSize) ||
        !CheckSize(h.environmentResolution, kMaxEnvironmentResolution) || h.sampleCount < 0 ||
        int64_t(h.sampleCount) > int64_t(h.inputWidth) * h.inputHeight)
        return false;
    const int32_t* rows;
    const RowEntry* entries;
    int32_t entryCount;
    return CheckRows(object.blocks[0], h.outputWidth * h.outputHeight, h.sampleCount, rows, entries, entryCount);
}

bool EndianFixup(AlbedoWorkspace& object, bool)
{
    const DataBlock& texels = object.blocks[0];
    const DataBlock& hashes = object.blocks[1];
    if (texels.length < 0 || hashes.length < 0 || hashes.length % 16 != 0)
        return false;
    // The words hold the width and height of a table with four bytes per texel; the product is
    // taken in 64 bits so that it cannot wrap into a matching length.
    if (int64_t(texels.wordA) * texels.wordB * 4 != texels.length || (texels.length && !texels.data))
        return false;
    const uint32_t hashCount = uint32_t(hashes.length / 16);
    const uint32_t* index = static_cast<const uint32_t*>(texels.data);
    for (int32_t i = 0; i < texels.length / 4; ++i)
        if (index[i] != 0xffffffffu && index[i] >= hashCount)
            return false;
    return true;
}

bool EndianFixup(ProbeSetCore& object, bool)
{
    const int32_t n = object.header.probeCount;
    // With at most 2^20 probes the byte counts below stay in range: 96 x 2^20 is 100663296.
    if (n < 0 || n > (1 << 20) || !CheckSize(object.header.environmentResolution, kMaxEnvironmentResolution))
        return false;
    const DataBlock* b = object.blocks;
    // Block 1 holds 96 bytes a probe, which is six faces of four float coefficients. Block 4 lists
    // the 16-byte guids of the systems that the gather entries refer to by index.
    if (b[0].length != 12 * n || b[1].length != 96 * n || b[4].length < 0 || b[4].length % 16 != 0)
        return false;
    if ((n && (!b[0].data || !b[1].data)))
        return false;
    const int32_t systems = b[4].length / 16;
    if (b[2].length != 4 * (n + 1) || !b[2].data || b[3].length < 0 ||
        b[3].length % int32_t(sizeof(ProbeGatherEntry)) != 0 || (b[3].length && !b[3].data))
        return false;
    const int32_t entryCount = b[3].length / int32_t(sizeof(ProbeGatherEntry));
    const int32_t* rows = static_cast<const int32_t*>(b[2].data);
    if (rows[0] != 0 || rows[n] != entryCount)
        return false;
    for (int32_t i = 0; i < n; ++i)
        if (rows[i + 1] < rows[i])
            return false;
    const ProbeGatherEntry* e = static_cast<const ProbeGatherEntry*>(b[3].data);
    for (int32_t i = 0; i < entryCount; ++i)
    {
        // The sample index gets no upper bound here, because the systems it points into are known
        // by guid alone; SolveProbeSet tests it against the system it finds.
        if (e[i].system < 0 || e[i].system >= systems || e[i].sample < 0)
            return false;
        for (float w : e[i].weights)
            if (!std::isfinite(w))
                return false;
    }
    const float* sky = static_cast<const float*>(b[1].data);
    for (int32_t i = 0; i < 24 * n; ++i)
        if (!std::isfinite(sky[i]))
            return false;
    return true;
}

bool EndianFixup(VisibilityData& object, bool)
{
    if (object.length < 16)
        return false;
    const int32_t count = VisibilityCount(object);
    // Each sample adds 24 bytes, six floats, so ten samples need a length of 256.
    if (count < 0 || int64_t(object.length) != 16 + int64_t(count) * 24)
        return false;
    const float* v = VisibilityValues(object);
    // Written as negated comparisons so that not-a-number is refused as well as values outside 0
    // to 1.
    for (int64_t i = 0; i < int64_t(count) * 6; ++i)
        if (!(v[i] >= 0.0f) || !(v[i] <= 1.0f))
            return false;
    return true;
}

int32_t GetSampleCount(const InputWorkspace& workspace)
{
    return workspace.blocks[InputWorkspace::kSampleBlock].length / int32_t(sizeof(InputSample));
}

bool GetSampleDescription(const InputWorkspace& workspace, int32_t index, InputSample& out)
{
    if (index < 0 || index >= GetSampleCount(workspace))
        return false;
    out = static_cast<const InputSample*>(workspace.blocks[InputWorkspace::kSampleBlock].data)[index];
    return true;
}

bool GetSampleValue(const float* buffer, int32_t bufferSamples, int32_t index, float rgb[3])
{
    if (!buffer || index < 0 || index >= bufferSamples)
        return false;
    // The buffer has four floats a sample, as CopyInputLighting fills it; the fourth is skipped.
    for (int c = 0; c < 3; ++c)
        rgb[c] = buffer[index * 4 + c];
    return true;
}

size_t GetEmissionUpdateScratchSize(const AlbedoWorkspace&)
{
    return 0;
}

// Paints one instance's emission colour into the texels that belong to it and leaves the others as
// they were, so a target shared by several instances is filled by one call for each. It returns
// false, with the target untouched, when the size differs from the texel table or the hash is not
// listed.
bool UpdateEmission(const AlbedoWorkspace& workspace, const uint8_t instanceHash[16], const float linearColor[3],
                    uint8_t* target, int32_t width, int32_t height)
{
    const DataBlock& texels = workspace.blocks[0];
    if (!target || width != texels.wordA || height != texels.wordB)
        return false;
    const uint32_t hashCount = uint32_t(workspace.blocks[1].length / 16);
    const uint8_t* hashes = static_cast<const uint8_t*>(workspace.blocks[1].data);
    uint32_t match = 0xffffffffu;
    // The search does not stop at the first hit, so of two equal hashes the later index is used.
    for (uint32_t h = 0; h < hashCount; ++h)
        if (std::memcmp(hashes + 16 * h, instanceHash, 16) == 0)
            match = h;
    if (match == 0xffffffffu)
        return false;
    const uint32_t* index = static_cast<const uint32_t*>(texels.data);
    for (int32_t i = 0; i < width * height; ++i)
        if (index[i] == match)
        {
            // The target is plain 8-bit, so a colour channel above 1 is clipped to 255.
            for (int c = 0; c < 3; ++c)
                target[4 * i + c] = ToByte(linearColor[c]);
            target[4 * i + 3] = 255;
        }
    return true;
}

// ---------------------------------------------------------------- lights

const float kFalloffDistances[13] = {0.6813852f, 0.5345225f, 0.4432026f, 0.3779645f, 0.3273268f, 0.2857143f, 0.25f,
                                     0.2182179f, 0.1889822f, 0.1611646f, 0.1336306f, 0.1048285f, 0.0714286f};

FalloffTable::FalloffTable()
{
    std::memset(words, 0, sizeof words);
    // Samples the curve 1 / (1 + 25 t^2) at the fixed distances: t = 0.25 gives 1 / 2.5625, about
    // 0.39. The first two words stay zero, and Evaluate reads from the third on.
    for (int i = 0; i < 13; ++i)
    {
        const float t = kFalloffDistances[i];
        const float value = 1.0f / (1.0f + 25.0f * t * t);
        std::memcpy(&words[2 + i], &value, 4);
    }
}

// Takes the distance as a share of the light's range. Up to the nearest table distance the value
// is constant, in between it is interpolated, and past the farthest it runs linearly down to 0 at
// s = 1, so the light has no visible edge at its range.
float FalloffTable::Evaluate(float s) const
{
    // Not-a-number fails the comparison too and gives no light.
    if (!(s < 1.0f))
        return 0.0f;
    float values[13];
    std::memcpy(values, &words[2], sizeof values);
    if (s <= kFalloffDistances[12])
        return values[12];
    if (s >= kFalloffDistances[0])
        return values[0] * (1.0f - s) / (1.0f - kFalloffDistances[0]);
    // The distances fall as i grows, so the first lower end not above s marks the interval. For s
    // = 0.3 that is i = 4, between 0.3273 and 0.2857, and f is about 0.34.
    for (int i = 0; i < 12; ++i)
        if (s >= kFalloffDistances[i + 1])
        {
            const float f = (s - kFalloffDistances[i + 1]) / (kFalloffDistances[i] - kFalloffDistances[i + 1]);
            return values[i + 1] + (values[i] - values[i + 1]) * f;
        }
    return values[12];
}

namespace
{
const FalloffTable& DefaultFalloff()
{
    // Built on first use; the language makes that initialisation happen once even when several
    // workers get here together.
    static const FalloffTable table;
    return table;
}

// What one light gives a surface point: colour x falloff x cosine x cone.
void AddLight(const InputLight& light, const float* p, const float* n, float* out)
{
    if (!light.enabled)
        return;
    float factor = 0.0f;
    if (light.type == kLightDirectional)
    {
        // The direction is the way the light travels, so a surface facing it has a negative dot
        // product and the sign is turned.
        factor = -(n[0] * light.direction[0] + n[1] * light.direction[1] + n[2] * light.direction[2]);
    }
    else if (light.type == kLightPoint || light.type == kLightSpot)
    {
        float l[3] = {light.position[0] - p[0], light.position[1] - p[1], light.position[2] - p[2]};
        const float distance = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
        // A point exactly at the light has no direction to it, and the division below would give
        // not-a-number.
        if (!(distance > 0.0f) || !(light.range > 0.0f))
            return;
        for (float& c : l)
            c /= distance;
        const FalloffTable& table = light.falloff ? *light.falloff : DefaultFalloff();
        // From here l is a unit vector from the point to the light. Its dot product with the
        // normal is negative behind the surface, which the test near the end drops.
        factor = table.Evaluate(distance / light.range) * (n[0] * l[0] + n[1] * l[1] + n[2] * l[2]);
        if (light.type == kLightSpot)
        {
            const float cosAngle = -(l[0] * light.direction[0] + l[1] * light.direction[1] + l[2] * light.direction[2]);
            // The angles are whole cone angles in radians, so half of each is measured from the
            // axis. Larger cosines are nearer the axis, which is why inner is normally the greater
            // number.
            const float outer = std::cos(light.spotAngle * 0.5f);
            const float inner = std::cos(light.spotInnerAngle * 0.5f);
            if (cosAngle <= outer)
                return;
            // Light fades from the inner cone to the outer one. When the two are equal the
            // division is skipped and the cone ends in a hard edge.
            if (inner > outer)
                factor *= std::min(1.0f, (cosAngle - outer) / (inner - outer));
        }
    }
    else
        return;
    if (factor <= 0.0f)
        return;
    // Adds to out instead of setting it, so the caller clears it once and then calls for each
    // light.
    for (int c = 0; c < 3; ++c)
        out[c] += light.color[c] * factor;
}
}  // namespace

// ---------------------------------------------------------------- cube faces

const float kDefaultTransform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Gives the unit direction through the centre of a face's texel; CubeDirectionToFaceTexel undoes
// it, so the signs in the two switches have to be changed together.
void CubeFaceTexelDirection(int face, int x, int y, int resolution, float d[3])
{
    // The half texel moves to the centre: at resolution 4, x = 0 gives u = -0.75 and x = 3 gives
    // 0.75.
    const float u = (float(x) + 0.5f) / float(resolution) * 2.0f - 1.0f;
    const float v = (float(y) + 0.5f) / float(resolution) * 2.0f - 1.0f;
    switch (face)
    {
        case 0:
            d[0] = 1;
            d[1] = -v;
            d[2] = -u;
            break;
        case 1:
            d[0] = -1;
            d[1] = -v;
            d[2] = u;
            break;
        case 2:
            d[0] = u;
            d[1] = 1;
            d[2] = v;
            break;
        case 3:
            d[0] = u;
            d[1] = -1;
            d[2] = -v;
            break;
        case 4:
            d[0] = u;
            d[1] = -v;
            d[2] = 1;
            break;
        default:
            d[0] = -u;
            d[1] = -v;
            d[2] = -1;
            break;
    }
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int c = 0; c < 3; ++c)
        d[c] /= length;
}

int CubeFaceOfDirection(const float d[3])
{
    const float ax = std::fabs(d[0]), ay = std::fabs(d[1]), az = std::fabs(d[2]);
    // Ties go to x before y before z, so (1, 1, 0) is face 0. Zero counts as positive.
    if (ax >= ay && ax >= az)
        return d[0] >= 0 ? 0 : 1;
    if (ay >= az)
        return d[1] >= 0 ? 2 : 3;
    return d[2] >= 0 ? 4 : 5;
}

void CubeDirectionToFaceTexel(const float d[3], int resolution, int& face, int& x, int& y)
{
    face = CubeFaceOfDirection(d);
    // The axis the face was chosen by has the largest size, so dividing by it brings u and v into
    // -1 to 1. A zero direction divides 0 by 0 and ends at texel 0, 0 of face 0, because the tests
    // below fail for not-a-number.
    const float m = std::fabs(d[face / 2]);
    float u = 0, v = 0;
    switch (face)
    {
        case 0:
            u = -d[2] / m;
            v = -d[1] / m;
            break;
        case 1:
            u = d[2] / m;
            v = -d[1] / m;
            break;
        case 2:
            u = d[0] / m;
            v = d[2] / m;
            break;
        case 3:
            u = d[0] / m;
            v = -d[2] / m;
            break;
        case 4:
            u = d[0] / m;
            v = -d[1] / m;
            break;
        default:
            u = -d[0] / m;
            v = -d[1] / m;
            break;
    }
    const float last = float(resolution - 1);
    const float fx = (u + 1.0f) * 0.5f * float(resolution), fy = (v + 1.0f) * 0.5f * float(resolution);
    // The far edge, u = 1, gives fx equal to the resolution, one past the end, so it is held at
    // the last texel.
    x = fx > 0.0f ? int(std::min(fx, last)) : 0;
    y = fy > 0.0f ? int(std::min(fy, last)) : 0;
}

void BounceIteration(int32_t samples, const int32_t* __restrict rowStart, const RowEntry* __restrict entries,
                     const float* __restrict current, const float* __restrict base, const float* __restrict reflectance,
                     float scale, float* __restrict next, float* __restrict gathered)
{
    for (int32_t i = 0; i < samples; ++i)
    {
        float r = 0.0f, g = 0.0f, b = 0.0f;
        for (int32_t e = rowStart[i], end = rowStart[i + 1]; e < end; ++e)
        {
            const float w = entries[e].weight;
            const float* c = current + 3 * entries[e].column;
            r += w * c[0];
            g += w * c[1];
            b += w * c[2];
        }
        // Stored before reflectance is applied: this is the light arriving at the sample, not the
        // light leaving it.
        gathered[3 * i + 0] = r;
        gathered[3 * i + 1] = g;
        gathered[3 * i + 2] = b;
        next[3 * i + 0] = base[3 * i + 0] + scale * reflectance[3 * i + 0] * r;
        next[3 * i + 1] = base[3 * i + 1] + scale * reflectance[3 * i + 1] * g;
        next[3 * i + 2] = base[3 * i + 2] + scale * reflectance[3 * i + 2] * b;
    }
}

// ---------------------------------------------------------------- objects

BaseSystem::BaseSystem(const SystemCore& core, const InputWorkspace& workspace, const VisibilityData& visibility)
    : m_Core(&core), m_Workspace(&workspace), m_Visibility(&visibility)
{
    // The system keeps pointers to its core, workspace and visibility and frees none of them, so
    // they have to outlive it. Both outputs start out as not yet written.
    m_OutputUpdated[0].store(0);
    m_OutputUpdated[1].store(0);
}

BaseSystem::~BaseSystem() {}

CpuSystem::CpuSystem(const SystemCore& core, const InputWorkspace& workspace, const VisibilityData& visibility)
    : BaseSystem(core, workspace, visibility)
{
    const size_t texels = size_t(core.header.outputWidth) * size_t(core.header.outputHeight);
    // Two images of four bytes a texel: output 0 takes the RGBM colour and output 1 the direction.
    // Zeros decode to black with no direction until the first solve.
    m_Output[0].assign(texels * 4, 0);
    m_Output[1].assign(texels * 4, 0);
}

CpuSystem::~CpuSystem() {}

uint8_t* CpuSystem::GetOutputPixels(int index, int& rowBytes)
{
    // Rows are packed without padding here, but SolveSystem goes by the returned row size, so an
    // override may pad them.
    rowBytes = m_Core->header.outputWidth * 4;
    return m_Output[index & 1].data();
}

void CpuSystem::OnOutputWritten(int index)
{
    m_OutputUpdated[index & 1].store(1);
}

BaseProbeSet::BaseProbeSet(const ProbeSetCore& core, int outputOrder, float* output)
    : m_Core(&core), m_OutputOrder(outputOrder), m_Output(output)
{
}

// Copies the transform, or takes the identity when none is given, and keeps a pointer to the core,
// which must outlive the object. The texture reference is taken over and released by the
// destructor.
BaseCubeMap::BaseCubeMap(const CubeMapCore& core, const float transform[16], IGpuTexture* texture)
    : m_Core(&core), m_Texture(texture)
{
    std::memcpy(m_Transform, transform ? transform : kDefaultTransform, sizeof m_Transform);
}

BaseCubeMap::~BaseCubeMap()
{
    if (m_Texture)
        m_Texture->Release();
}

// ---------------------------------------------------------------- the task step

// The work of one phase of an update: a fixed list of objects, one slice
// each, taken in turn by whichever worker asks next.
class Worker
{
public:
    enum Phase
    {
        kSystems = 0,
        kProbesAndCubeMaps = 1
    };
    explicit Worker(CpuUpdateManager& manager) : m_Manager(manager) {}
    CpuUpdateManager& m_Manager;
    Vector<CpuSystem*> m_Systems;
    Vector<BaseProbeSet*> m_ProbeSets;
    Vector<BaseCubeMap*> m_CubeMaps;
    // The next slice to hand out, shared by the threads running this worker. The lists and the
    // phase are read without a lock, so they may change only between phases, and this must go back
    // to 0 then.
    std::atomic<size_t> m_Next{0};
    int m_Phase = kSystems;

    size_t SliceCount() const
    {
        return m_Phase == kSystems ? m_Systems.size() : m_ProbeSets.size() + m_CubeMaps.size();
    }
    // In the second phase the probe sets come first and the cube maps follow: with three probe
    // sets and two cube maps, slice 1 is the second probe set and slice 3 the first cube map.
    void RunSlice(size_t slice)
    {
        if (m_Phase == kSystems)
            m_Manager.SolveSystem(*m_Systems[slice]);
        else if (slice < m_ProbeSets.size())
            m_Manager.SolveProbeSet(*m_ProbeSets[slice]);
        else
            m_Manager.SolveCubeMap(*m_CubeMaps[slice - m_ProbeSets.size()]);
    }
};

// Runs one slice and returns 1, or returns 0 when none is left; a thread calls it until it gets 0.
int TaskStep(Worker* worker, uint64_t)
{
    if (!worker)
        return 0;
    // fetch_add gives each caller a number of its own, so no object is solved by two threads.
    // Calls that find nothing still raise the counter, which can therefore end past SliceCount.
    const size_t slice = worker->m_Next.fetch_add(1);
    if (slice >= worker->SliceCount())
        return 0;
    worker->RunSlice(slice);
    return 1;
}

void RunTask(const TaskRecord& task)
{
    // The stop request is looked at between slices, so a solve that has begun is finished.
    while (TaskStep(task.worker, task.argument) == 1)
        if (task.stop && task.stop->ShouldStop())
            break;
}

// ---------------------------------------------------------------- update manager

void BaseUpdateManager::Release()
{
    // The manager was built in place by CreateUpdateManager, so it is destroyed in place and its
    // memory handed back; the pointer is dead after this call.
    this->~BaseUpdateManager();
    Free(this);
}

UpdateManager::UpdateManager(const UpdateManagerProperties& properties) : m_Creation(properties) {}

UpdateManager::~UpdateManager()
{
    // Objects still registered belong to the manager and go with it. Those that were allocated but
    // not added remain the caller's to release.
    for (auto& entry : m_Systems)
        ReleaseSystem(entry.second);
    for (auto& entry : m_ProbeSets)
        ReleaseProbeSet(entry.second);
    for (auto& entry : m_CubeMaps)
        ReleaseCubeMap(entry.second);
}

CpuSystem* UpdateManager::FindSystem(const Guid& guid) const
{
    auto it = m_Systems.find(guid);
    return it == m_Systems.end() ? nullptr : it->second;
}

CpuSystem* UpdateManager::CreateSystem(const SystemCore& core, const InputWorkspace& workspace,
                                       const VisibilityData& visibility)
{
    void* memory = Allocate(sizeof(CpuSystem), 16, "CpuSystem");
    if (!memory)
        return nullptr;
    // The constructor sizes the output images and can run out of memory. The block is then
    // returned here and the failure reported as null.
    try
    {
        return new (memory) CpuSystem(core, workspace, visibility);
    }
    catch (const std::bad_alloc&)
    {
        Free(memory);
        return nullptr;
    }
}

// Makes a system after checking that its three inputs are sound one by one and fit each other;
// null means one of them was refused or memory ran out. The solve relies on every test made here.
CpuSystem* UpdateManager::AllocateSystem(const SystemCore& core, const InputWorkspace& workspace,
                                         const VisibilityData& visibility)
{
    // The checks take references that are not const but write nothing, so dropping const changes
    // no data.
    SystemCore& c = const_cast<SystemCore&>(core);
    InputWorkspace& w = const_cast<InputWorkspace&>(workspace);
    VisibilityData& v = const_cast<VisibilityData&>(visibility);
    if (!EndianFixup(c, false) || !EndianFixup(w, false) || !EndianFixup(v, false))
        return nullptr;
    const int32_t n = GetSampleCount(workspace);
    // The core, the workspace and the visibility each carry a sample count, and the solve walks
    // all three with one index.
    if (n != core.header.sampleCount || VisibilityCount(visibility) != n)
        return nullptr;
    const int32_t* rows;
    const RowEntry* entries;
    int32_t entryCount;
    // Tested again because EndianFixup lets a workspace through without form factors, while the
    // solve cannot run without the table.
    if (!CheckRows(workspace.blocks[InputWorkspace::kFormFactorBlock], n, n, rows, entries, entryCount))
        return nullptr;
    const InputSample* samples = static_cast<const InputSample*>(workspace.blocks[0].data);
    const uint32_t texels = uint32_t(core.header.inputWidth) * uint32_t(core.header.inputHeight);
    // The low 24 bits of texel index the albedo and emission images during the solve, where no
    // bound is tested.
    for (int32_t i = 0; i < n; ++i)
        if ((samples[i].texel & 0xffffffu) >= texels)
            return nullptr;
    return CreateSystem(core, workspace, visibility);
}

BaseProbeSet* UpdateManager::AllocateProbeSet(const ProbeSetCore& core, int outputOrder, float* output)
{
    // The solve writes twelve floats a probe straight into output, so it must have room for that
    // many and stay valid as long as the probe set is registered.
    if (!output || !EndianFixup(const_cast<ProbeSetCore&>(core), false))
        return nullptr;
    void* memory = Allocate(sizeof(BaseProbeSet), 16, "ProbeSet");
    return memory ? new (memory) BaseProbeSet(core, outputOrder, output) : nullptr;
}

BaseCubeMap* UpdateManager::AllocateCubeMap(const CubeMapCore& core, const float transform[16])
{
    const int32_t r = core.header.faceResolution;
    // The core's first block holds one visibility float for each texel of the six faces: at
    // resolution 64 that is 6 x 64 x 64 x 4 = 98304 bytes.
    if (r <= 0 || r > kMaxTextureSize || core.blocks[0].length != 6 * r * r * 4 || !core.blocks[0].data ||
        !CheckSize(core.header.environmentResolution, kMaxEnvironmentResolution))
        return nullptr;
    // The texture is optional. Without one the cube map still counts its updates but writes no
    // pixels.
    IGpuTexture* texture = nullptr;
    if (m_Creation.m_GpuTextureAllocator)
        texture = m_Creation.m_GpuTextureAllocator->CreateCubeMapTexture(r, int(core.header.guid.a));
    void* memory = Allocate(sizeof(BaseCubeMap), 16, "CubeMap");
    if (!memory)
    {
        // No object owns the texture yet, so it has to be released here.
        if (texture)
            texture->Release();
        return nullptr;
    }
    return new (memory) BaseCubeMap(core, transform, texture);
}

void UpdateManager::ReleaseSystem(CpuSystem* system)
{
    if (!system)
        return;
    system->~CpuSystem();
    Free(system);
}

void UpdateManager::ReleaseProbeSet(BaseProbeSet* probeSet)
{
    if (!probeSet)
        return;
    probeSet->~BaseProbeSet();
    Free(probeSet);
}

void UpdateManager::ReleaseCubeMap(BaseCubeMap* cubeMap)
{
    if (!cubeMap)
        return;
    cubeMap->~BaseCubeMap();
    Free(cubeMap);
}

bool UpdateManager::AddSystem(CpuSystem* system)
{
    // A second system under the same guid is refused. After a false return the caller still owns
    // the object; after true the manager does. The two functions below work the same way.
    if (!system || m_Systems.count(system->GetGuid()))
        return false;
    m_Systems[system->GetGuid()] = system;
    return true;
}

bool UpdateManager::AddProbeSet(BaseProbeSet* probeSet)
{
    if (!probeSet || m_ProbeSets.count(probeSet->GetGuid()))
        return false;
    m_ProbeSets[probeSet->GetGuid()] = probeSet;
    return true;
}

bool UpdateManager::AddCubeMap(BaseCubeMap* cubeMap)
{
    if (!cubeMap || m_CubeMaps.count(cubeMap->GetGuid()))
        return false;
    m_CubeMaps[cubeMap->GetGuid()] = cubeMap;
    return true;
}

void UpdateManager::RemoveSystem(const Guid& guid)
{
    auto it = m_Systems.find(guid);
    if (it == m_Systems.end())
        return;
    ReleaseSystem(it->second);
    m_Systems.erase(it);
}

void UpdateManager::RemoveProbeSet(const Guid& guid)
{
    auto it = m_ProbeSets.find(guid);
    if (it == m_ProbeSets.end())
        return;
    ReleaseProbeSet(it->second);
    m_ProbeSets.erase(it);
}

void UpdateManager::RemoveCubeMap(const Guid& guid)
{
    auto it = m_CubeMaps.find(guid);
    if (it == m_CubeMaps.end())
        return;
    ReleaseCubeMap(it->second);
    m_CubeMaps.erase(it);
}

void UpdateManager::AddOrUpdateLight(const Guid& guid, const InputLight& light)
{
    m_Lights[guid] = light;
    // Lights are not matched to the systems they reach, so every system gathers its direct light
    // again.
    for (auto& entry : m_Systems)
        entry.second->m_InputsChanged = true;
}

void UpdateManager::RemoveLight(const Guid& guid)
{
    // A guid that was not there changes nothing, so settled systems are left asleep.
    if (!m_Lights.erase(guid))
        return;
    for (auto& entry : m_Systems)
        entry.second->m_InputsChanged = true;
}

void UpdateManager::SetSystemEnvironment(const Guid& system, const Guid& environment)
{
    auto it = m_Systems.find(system);
    // Setting the same environment again costs no solve. The environment may be supplied later, as
    // UpdateEnvironment marks whatever already holds its id.
    if (it == m_Systems.end() || it->second->m_EnvironmentId == environment)
        return;
    it->second->m_EnvironmentId = environment;
    it->second->m_InputsChanged = true;
}

void UpdateManager::SetProbeSetEnvironment(const Guid& probeSet, const Guid& environment)
{
    auto it = m_ProbeSets.find(probeSet);
    if (it == m_ProbeSets.end() || it->second->m_EnvironmentId == environment)
        return;
    it->second->m_EnvironmentId = environment;
    it->second->m_Dirty = true;
}

void UpdateManager::SetCubeMapEnvironment(const Guid& cubeMap, const Guid& environment)
{
    auto it = m_CubeMaps.find(cubeMap);
    if (it == m_CubeMaps.end() || it->second->m_EnvironmentId == environment)
        return;
    it->second->m_EnvironmentId = environment;
    it->second->m_Dirty = true;
}

void UpdateManager::SetSystemAlbedoData(const Guid& system, const SystemAlbedoData& data)
{
    auto it = m_Systems.find(system);
    if (it == m_Systems.end())
        return;
    // The old data is not compared, so calling this again after the pixels changed is enough to
    // start a new solve.
    it->second->m_Albedo = data;
    it->second->m_InputsChanged = true;
}

// Takes six faces one after another, each resolution x resolution texels of four floats. The
// texels are copied for the cube maps, and each face's average is kept for the systems and probe
// sets, which see the sky as six colours.
bool UpdateManager::UpdateEnvironment(const Guid& id, int resolution, const float* texels)
{
    if (resolution <= 0 || resolution > kMaxEnvironmentResolution || !texels)
        return false;
    EnvironmentState& state = m_Environments[id];
    const size_t faceTexels = size_t(resolution) * size_t(resolution);
    state.resolution = resolution;
    state.texels.assign(texels, texels + 6 * faceTexels * 4);
    for (int f = 0; f < 6; ++f)
    {
        // Summed in double, because adding up to 65536 texels in float would lose the small ones.
        double sum[3] = {0, 0, 0};
        for (size_t t = 0; t < faceTexels; ++t)
            for (int c = 0; c < 3; ++c)
                sum[c] += texels[(f * faceTexels + t) * 4 + c];
        for (int c = 0; c < 3; ++c)
            state.faceAverage[f][c] = float(sum[c] / double(faceTexels));
    }
    // Only objects using this environment are marked, so the others stay settled.
    for (auto& entry : m_Systems)
        if (entry.second->m_EnvironmentId == id)
            entry.second->m_InputsChanged = true;
    for (auto& entry : m_ProbeSets)
        if (entry.second->m_EnvironmentId == id)
            entry.second->m_Dirty = true;
    for (auto& entry : m_CubeMaps)
        if (entry.second->m_EnvironmentId == id)
            entry.second->m_Dirty = true;
    return true;
}

void UpdateManager::RemoveEnvironment(const Guid& id)
{
    if (!m_Environments.erase(id))
        return;
    // The objects keep the id. FindEnvironment then returns null for it and they are solved again
    // without sky, until an environment of that id comes back.
    for (auto& entry : m_Systems)
        if (entry.second->m_EnvironmentId == id)
            entry.second->m_InputsChanged = true;
    for (auto& entry : m_ProbeSets)
        if (entry.second->m_EnvironmentId == id)
            entry.second->m_Dirty = true;
    for (auto& entry : m_CubeMaps)
        if (entry.second->m_EnvironmentId == id)
            entry.second->m_Dirty = true;
}

bool UpdateManager::SetWorkerProperties(const UpdateManagerWorkerProperties& properties)
{
    // The negated comparisons refuse not-a-number as well as negative values; on refusal the old
    // properties stay.
    if (properties.iterationsPerUpdate < 1 || properties.iterationsPerUpdate > 1000 ||
        !(properties.bounceScale >= 0.0f) || !(properties.indirectOutputScale >= 0.0f) ||
        !(properties.temporalCoherenceThreshold >= 0.0f))
        return false;
    // Compared before the properties are overwritten. A new iteration count or threshold wakes no
    // settled system by itself.
    const bool changed = properties.bounceScale != m_Properties.bounceScale ||
                         properties.indirectOutputScale != m_Properties.indirectOutputScale;
    m_Properties = properties;
    if (changed)
        for (auto& entry : m_Systems)
            entry.second->m_InputsChanged = true;
    return true;
}

void UpdateManager::MarkAllForFullUpdate()
{
    for (auto& entry : m_Systems)
    {
        entry.second->m_InputsChanged = true;
        // A solve normally continues from the radiosity of the last one; zeros make it start again
        // from no bounced light.
        std::fill(entry.second->m_Radiosity.begin(), entry.second->m_Radiosity.end(), 0.0f);
    }
    for (auto& entry : m_ProbeSets)
        entry.second->m_Dirty = true;
    for (auto& entry : m_CubeMaps)
        entry.second->m_Dirty = true;
}

void UpdateManager::SetUpdateCounters(int32_t counter)
{
    // -1 forces a solve at the next update even when nothing changed. Otherwise the counter tells
    // how many updates have passed since the last solve.
    for (auto& entry : m_Systems)
        entry.second->m_UpdateCounter = counter;
    for (auto& entry : m_ProbeSets)
        entry.second->m_UpdateCounter = counter;
    for (auto& entry : m_CubeMaps)
        entry.second->m_UpdateCounter = counter;
}

bool UpdateManager::CopyInputLighting(const CopyInputLightingBufferInfo& info) const
{
    const CpuSystem* system = FindSystem(info.system);
    if (!system || !info.buffer)
        return false;
    // Before a system's first solve its list is empty, so no samples are written and the call
    // still succeeds.
    const int32_t n = std::min(int32_t(system->m_InputLighting.size() / 3), info.bufferSamples);
    for (int32_t i = 0; i < n; ++i)
    {
        for (int c = 0; c < 3; ++c)
            info.buffer[4 * i + c] = system->m_InputLighting[3 * i + c];
        info.buffer[4 * i + 3] = 1.0f;
    }
    if (info.samplesWritten)
        *info.samplesWritten = n;
    return true;
}

// ---------------------------------------------------------------- the CPU solve

const EnvironmentState* CpuUpdateManager::FindEnvironment(const Guid& id) const
{
    auto it = m_Environments.find(id);
    return it == m_Environments.end() ? nullptr : &it->second;
}

// Solves one system in three steps: direct light per sample when the inputs changed, then bounces
// between samples, then a gather from samples to output texels. It writes to its own system and
// otherwise reads state that stays fixed during the phase, so several systems can be solved at
// once.
void CpuUpdateManager::SolveSystem(CpuSystem& system)
{
    const SystemCoreHeader& h = system.m_Core->header;
    const int32_t n = h.sampleCount;
    const InputSample* samples = static_cast<const InputSample*>(system.m_Workspace->blocks[0].data);
    const float bounce = m_Properties.bounceScale;
    // Taken now because the flag is cleared below, before the test that uses this.
    const bool forced = system.m_InputsChanged || system.m_UpdateCounter == -1;

    // The size test covers a system that has not been solved yet.
    if (system.m_InputsChanged || system.m_Reflectance.size() != size_t(n) * 3)
    {
        system.m_Reflectance.assign(size_t(n) * 3, 0.0f);
        system.m_DirectInput.assign(size_t(n) * 3, 0.0f);
        system.m_InputLighting.assign(size_t(n) * 3, 0.0f);
        system.m_Sky.assign(size_t(n) * 3, 0.0f);
        // Existing radiosity is kept, so after a small change of light the bounces start near the
        // answer and need fewer updates.
        if (system.m_Radiosity.size() != size_t(n) * 3)
            system.m_Radiosity.assign(size_t(n) * 3, 0.0f);
        const EnvironmentState* environment = FindEnvironment(system.m_EnvironmentId);
        const float* visibility = VisibilityValues(*system.m_Visibility);
        // A limit of 80 percent caps reflectance at 0.8; zero or less means no limit beyond 1.
        const float maxAlbedo =
            system.m_Albedo.maxAlbedoPercent > 0.0f ? system.m_Albedo.maxAlbedoPercent / 100.0f : 1.0f;
        for (int32_t i = 0; i < n; ++i)
        {
            const InputSample& s = samples[i];
            const uint32_t texel = s.texel & 0xffffffu;
            float rho[3] = {0, 0, 0}, emission[3] = {0, 0, 0}, direct[3] = {0, 0, 0}, sky[3] = {0, 0, 0};
            for (int c = 0; c < 3; ++c)
            {
                if (system.m_Albedo.albedo)
                    rho[c] = std::min(maxAlbedo, system.m_Albedo.albedo[4 * texel + c] / 255.0f);
                if (system.m_Albedo.emission)
                    emission[c] = system.m_Albedo.emission[4 * texel + c] / 255.0f;
            }
            for (const auto& light : m_Lights)
                AddLight(light.second, s.position, s.normal, direct);
            if (environment)
                for (int f = 0; f < 6; ++f)
                    for (int c = 0; c < 3; ++c)
                        sky[c] += visibility[6 * i + f] * environment->faceAverage[f][c];
            // m_InputLighting is what falls on or leaves the sample before albedo. m_DirectInput
            // is the light it sends out before any bounce: emission 0.1, albedo 0.5, direct 0.6
            // and sky 0.2 give 0.1 + 0.5 x 0.8 = 0.5.
            for (int c = 0; c < 3; ++c)
            {
                system.m_Reflectance[3 * i + c] = rho[c];
                system.m_InputLighting[3 * i + c] = direct[c] + emission[c];
                system.m_Sky[3 * i + c] = sky[c];
                system.m_DirectInput[3 * i + c] = emission[c] + rho[c] * (direct[c] + sky[c]);
            }
        }
        system.m_InputsChanged = false;
        system.m_Settled = false;
    }
    if (system.m_Settled && !forced)
    {
        // Held at the maximum, since going on would overflow into negative numbers, where -1 has a
        // meaning.
        if (system.m_UpdateCounter < INT32_MAX)
            ++system.m_UpdateCounter;
        return;
    }

    const int32_t* rows = static_cast<const int32_t*>(system.m_Workspace->blocks[3].data);
    const RowEntry* entries = reinterpret_cast<const RowEntry*>(rows + n + 1);
    Vector<float> next(size_t(n) * 3), gathered(size_t(n) * 3);
    // Runs one bounce fewer than asked, as the loop below does the last; with one iteration this
    // loop is skipped.
    for (int32_t it = 0; it + 1 < m_Properties.iterationsPerUpdate; ++it)
    {
        BounceIteration(n, rows, entries, system.m_Radiosity.data(), system.m_DirectInput.data(),
                        system.m_Reflectance.data(), bounce, next.data(), gathered.data());
        // After the swap next holds the older values, which the following bounce overwrites
        // completely.
        system.m_Radiosity.swap(next);
    }

    // The last bounce also gathers where the bounced light comes from: the
    // light-weighted sum of the positions seen, less the sample's own
    // position, plus the sky's faces by their share.
    const float* visibility = VisibilityValues(*system.m_Visibility);
    const EnvironmentState* environment = FindEnvironment(system.m_EnvironmentId);
    Vector<float> direction(size_t(n) * 3, 0.0f);
    {
        const float* current = system.m_Radiosity.data();
        // Worked out once for each sample, because many rows see the same one.
        Vector<float> luminance(static_cast<size_t>(n));
        for (int32_t j = 0; j < n; ++j)
            luminance[j] = Luminance(current + 3 * j);
        const float* base = system.m_DirectInput.data();
        const float* reflectance = system.m_Reflectance.data();
        for (int32_t i = 0; i < n; ++i)
        {
            float r = 0.0f, g = 0.0f, b = 0.0f, px = 0.0f, py = 0.0f, pz = 0.0f, seen = 0.0f;
            for (int32_t e = rows[i], end = rows[i + 1]; e < end; ++e)
            {
                const int32_t j = entries[e].column;
                const float w = entries[e].weight;
                const float* c = current + 3 * j;
                r += w * c[0];
                g += w * c[1];
                b += w * c[2];
                const float lw = w * luminance[j];
                px += lw * samples[j].position[0];
                py += lw * samples[j].position[1];
                pz += lw * samples[j].position[2];
                seen += lw;
            }
            gathered[3 * i + 0] = r;
            gathered[3 * i + 1] = g;
            gathered[3 * i + 2] = b;
            // The same sum as in BounceIteration; a change to one has to be made to the other.
            next[3 * i + 0] = base[3 * i + 0] + bounce * reflectance[3 * i + 0] * r;
            next[3 * i + 1] = base[3 * i + 1] + bounce * reflectance[3 * i + 1] * g;
            next[3 * i + 2] = base[3 * i + 2] + bounce * reflectance[3 * i + 2] * b;
            float* d = &direction[3 * i];
            // Equal to summing the weight times (position seen - own position), with one
            // subtraction at the end. Seeing x = 3 with light 0.2 from x = 1 gives 0.6 - 0.2 x 1 =
            // 0.4 towards +x.
            d[0] = bounce * (px - seen * samples[i].position[0]);
            d[1] = bounce * (py - seen * samples[i].position[1]);
            d[2] = bounce * (pz - seen * samples[i].position[2]);
            if (environment)
                for (int f = 0; f < 6; ++f)
                {
                    float axis[3];
                    FaceAxis(f, axis);
                    // The sky's part is not scaled by bounce, just as the colour below adds the
                    // sky unscaled.
                    const float w = visibility[6 * i + f] * Luminance(environment->faceAverage[f]);
                    for (int c = 0; c < 3; ++c)
                        d[c] += w * axis[c];
                }
        }
        // The radiosity now includes this bounce, and it is what probe sets read in the second
        // phase.
        system.m_Radiosity.swap(next);
    }

    const int32_t outputTexels = h.outputWidth * h.outputHeight;
    // The core's table: a row for each output texel, listing the samples that light it and their
    // weights.
    const int32_t* gatherRows = static_cast<const int32_t*>(system.m_Core->blocks[0].data);
    const RowEntry* gather = reinterpret_cast<const RowEntry*>(gatherRows + outputTexels + 1);
    Vector<float> indirect(size_t(outputTexels) * 3, 0.0f);
    int rowBytes0 = 0, rowBytes1 = 0;
    uint8_t* out0 = system.GetOutputPixels(0, rowBytes0);
    uint8_t* out1 = system.GetOutputPixels(1, rowBytes1);
    float largestChange = 0.0f;
    // False on the first solve, when there is nothing to compare with; the system then cannot
    // count as settled.
    const bool hadOutput = system.m_Indirect.size() == indirect.size();
    for (int32_t o = 0; o < outputTexels; ++o)
    {
        float value[3] = {0, 0, 0}, dir[3] = {0, 0, 0}, weightSum = 0.0f;
        for (int32_t e = gatherRows[o]; e < gatherRows[o + 1]; ++e)
        {
            const int32_t i = gather[e].column;
            const float w = gather[e].weight;
            for (int c = 0; c < 3; ++c)
            {
                // Light arriving at the sample, sky and bounces, without its direct light or its
                // own reflectance.
                value[c] += w * (system.m_Sky[3 * i + c] + bounce * gathered[3 * i + c]);
                dir[c] += w * direction[3 * i + c];
            }
            weightSum += w;
        }
        for (int c = 0; c < 3; ++c)
        {
            value[c] *= m_Properties.indirectOutputScale;
            indirect[3 * o + c] = value[c];
            if (hadOutput)
                largestChange = std::max(largestChange, std::fabs(value[c] - system.m_Indirect[3 * o + c]));
        }
        const int x = o % h.outputWidth, y = o / h.outputWidth;
        EncodeRGBM(value, out0 + y * rowBytes0 + x * 4);
        uint8_t* d = out1 + y * rowBytes1 + x * 4;
        const float length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
        // Only its sign matters below; the floor avoids a division by zero when the output scale
        // is 0.
        const float lum = Luminance(value) / std::max(m_Properties.indirectOutputScale, 1e-6f);
        // Maps a unit vector from -1..1 to bytes: -1 gives 0, 0 gives 128 and 1 gives 255. Without
        // a direction all three are 128.
        for (int c = 0; c < 3; ++c)
            d[c] = ToByte(length > 0.0f ? dir[c] / length * 0.5f + 0.5f : 0.5f);
        // Alpha tells whether the direction means anything: 255 when light arrived from somewhere,
        // 0 otherwise.
        d[3] = lum > 0.0f && weightSum > 0.0f && length > 0.0f ? 255 : 0;
    }
    // Swapped after the loop, as each texel is compared with its old value there.
    system.m_Indirect.swap(indirect);
    system.OnOutputWritten(0);
    system.OnOutputWritten(1);
    m_LastWritten.fetch_add(1);
    system.m_UpdateCounter = 0;
    // Lets the second phase see which systems are new; Update clears it at its start.
    system.m_SolvedThisUpdate = true;
    // Changes are measured in steps of the 8-bit RGBM range.
    const float change = largestChange * 255.0f / kRGBMRange;
    // A change of 0.02 is 0.02 x 255 / 5 = 1.02 steps, so a threshold of 1 keeps the system
    // solving and one of 2 lets it rest until an input changes.
    system.m_Settled = hadOutput && change <= m_Properties.temporalCoherenceThreshold;
}

void CpuUpdateManager::SolveProbeSet(BaseProbeSet& probeSet)
{
    const ProbeSetCore& core = *probeSet.m_Core;
    const int32_t n = core.header.probeCount;
    const int32_t systems = core.blocks[4].length / 16;
    const Guid* guids = static_cast<const Guid*>(core.blocks[4].data);
    bool anySystemSolved = false;
    // Each guid is looked up once instead of for every entry. A system that is not registered
    // stays null and adds no light.
    Vector<const CpuSystem*> resolved(size_t(systems), nullptr);
    for (int32_t s = 0; s < systems; ++s)
    {
        resolved[s] = FindSystem(guids[s]);
        if (resolved[s] && resolved[s]->m_SolvedThisUpdate)
            anySystemSolved = true;
    }
    // Update queues every probe set when any system worked; this narrows it to those whose own
    // systems were solved.
    if (!probeSet.m_Dirty && probeSet.m_UpdateCounter != -1 && !anySystemSolved)
    {
        if (probeSet.m_UpdateCounter < INT32_MAX)
            ++probeSet.m_UpdateCounter;
        return;
    }
    const EnvironmentState* environment = FindEnvironment(probeSet.m_EnvironmentId);
    const float* sky = static_cast<const float*>(core.blocks[1].data);
    const int32_t* rows = static_cast<const int32_t*>(core.blocks[2].data);
    const ProbeGatherEntry* entries = static_cast<const ProbeGatherEntry*>(core.blocks[3].data);
    const float scale = m_Properties.indirectOutputScale;
    for (int32_t p = 0; p < n; ++p)
    {
        // Four coefficients for red, then green, then blue: coefficient 2 of green is out[4 x 1 +
        // 2] = out[6].
        float out[12] = {};
        if (environment)
            for (int f = 0; f < 6; ++f)
                for (int k = 0; k < 4; ++k)
                    for (int c = 0; c < 3; ++c)
                        out[4 * c + k] += sky[(p * 6 + f) * 4 + k] * environment->faceAverage[f][c];
        for (int32_t e = rows[p]; e < rows[p + 1]; ++e)
        {
            const CpuSystem* system = resolved[entries[e].system];
            // The entry's sample was checked for its sign alone, and a system without a solve has
            // an empty list, so the bound is tested here.
            if (!system || size_t(entries[e].sample) * 3 + 3 > system->m_Radiosity.size())
                continue;
            const float* b = &system->m_Radiosity[3 * size_t(entries[e].sample)];
            for (int k = 0; k < 4; ++k)
                for (int c = 0; c < 3; ++c)
                    out[4 * c + k] += entries[e].weights[k] * b[c];
        }
        for (int k = 0; k < 12; ++k)
            probeSet.m_Output[12 * p + k] = out[k] * scale;
    }
    probeSet.m_Dirty = false;
    probeSet.m_UpdateCounter = 0;
    // Raised after the last value is written.
    probeSet.m_OutputUpdated.store(1);
    m_LastWritten.fetch_add(1);
}

void CpuUpdateManager::SolveCubeMap(BaseCubeMap& cubeMap)
{
    if (!cubeMap.m_Dirty && cubeMap.m_UpdateCounter != -1)
    {
        if (cubeMap.m_UpdateCounter < INT32_MAX)
            ++cubeMap.m_UpdateCounter;
        return;
    }
    // Cleared before the texture is looked for, so a cube map without an updater is not tried
    // again at every update.
    cubeMap.m_Dirty = false;
    cubeMap.m_UpdateCounter = 0;
    IGpuTextureUpdater* updater = cubeMap.m_Texture ? cubeMap.m_Texture->GetUpdater() : nullptr;
    if (!updater)
        return;
    const int32_t r = cubeMap.m_Core->header.faceResolution;
    const float* visibility = static_cast<const float*>(cubeMap.m_Core->blocks[0].data);
    const EnvironmentState* environment = FindEnvironment(cubeMap.m_EnvironmentId);
    const float* m = cubeMap.m_Transform;
    const int rowBytes = updater->GetRowBytes();
    for (int f = 0; f < 6; ++f)
    {
        uint8_t* face = updater->GetFacePointer(f);
        // A face without a pointer is skipped and the others are still written.
        if (!face)
            continue;
        for (int y = 0; y < r; ++y)
            for (int x = 0; x < r; ++x)
            {
                float local[3], d[3];
                CubeFaceTexelDirection(f, x, y, r, local);
                // Turns the local direction with the upper 3 x 3 part, stored column by column.
                // The translation in elements 12 to 14 is left out, as it has no meaning for a
                // direction.
                for (int c = 0; c < 3; ++c)
                    d[c] = m[c] * local[0] + m[4 + c] * local[1] + m[8 + c] * local[2];
                float value[3] = {0, 0, 0};
                if (environment)
                {
                    int ef, ex, ey;
                    CubeDirectionToFaceTexel(d, environment->resolution, ef, ex, ey);
                    // Takes the nearest texel with no filtering; the index runs by face, row and
                    // column, four floats a texel. Without an environment the face is written
                    // black.
                    const float* texel =
                        &environment
                             ->texels[((size_t(ef) * environment->resolution + ey) * environment->resolution + ex) * 4];
                    const float v = visibility[(size_t(f) * r + y) * r + x];
                    for (int c = 0; c < 3; ++c)
                        value[c] = texel[c] * v;
                }
                EncodeRGBM(value, face + y * rowBytes + x * 4);
            }
    }
    // One upload after the last face, so the texture is not sent half done.
    updater->Upload();
    m_LastWritten.fetch_add(1);
}

// Runs the whole phase on the calling thread. It must return only when every slice is finished,
// and an override has to keep to that.
void CpuUpdateManager::RunPhase(Worker& worker)
{
    TaskRecord task = {&worker, nullptr, uint64_t(worker.m_Phase)};
    RunTask(task);
}

// Runs one update in two phases, since probe sets read the radiosity that the first phase writes.
// It takes no lock, so no setter may run on another thread meanwhile.
void CpuUpdateManager::Update()
{
    m_LastWritten.store(0);
    Worker worker(*this);
    // Objects with nothing to do only count the update here, as their solve
    // would, so that a settled scene wakes no worker.
    for (auto& entry : m_Systems)
    {
        CpuSystem& system = *entry.second;
        // Cleared for idle systems too; a flag left from an earlier update would make probe sets
        // solve for nothing.
        system.m_SolvedThisUpdate = false;
        // The same conditions under which SolveSystem would return early, so the two must be kept
        // in step.
        const bool idle = system.m_Settled && !system.m_InputsChanged && system.m_UpdateCounter != -1 &&
                          system.m_Reflectance.size() == size_t(system.m_Core->header.sampleCount) * 3;
        if (!idle)
            worker.m_Systems.push_back(&system);
        else if (system.m_UpdateCounter < INT32_MAX)
            ++system.m_UpdateCounter;
    }
    const bool anySystemWorked = !worker.m_Systems.empty();
    worker.m_Phase = Worker::kSystems;
    if (worker.SliceCount())
        RunPhase(worker);
    // Probes and cube maps read the systems' new state.
    for (auto& entry : m_ProbeSets)
    {
        BaseProbeSet& probeSet = *entry.second;
        if (anySystemWorked || probeSet.m_Dirty || probeSet.m_UpdateCounter == -1)
            worker.m_ProbeSets.push_back(&probeSet);
        else if (probeSet.m_UpdateCounter < INT32_MAX)
            ++probeSet.m_UpdateCounter;
    }
    for (auto& entry : m_CubeMaps)
    {
        BaseCubeMap& cubeMap = *entry.second;
        if (cubeMap.m_Dirty || cubeMap.m_UpdateCounter == -1)
            worker.m_CubeMaps.push_back(&cubeMap);
        else if (cubeMap.m_UpdateCounter < INT32_MAX)
            ++cubeMap.m_UpdateCounter;
    }
    worker.m_Phase = Worker::kProbesAndCubeMaps;
    // The first phase leaves the counter past its last slice: three systems and four threads end
    // at 3 + 4 = 7. Without the reset, the second phase would skip that many slices.
    worker.m_Next.store(0);
    if (worker.SliceCount())
        RunPhase(worker);
}

MultithreadCpuUpdateManager::MultithreadCpuUpdateManager(const UpdateManagerProperties& properties)
    : CpuUpdateManager(properties)
{
    if (m_Creation.m_ThreadGroup)
        m_Creation.m_ThreadGroup->Launch();
}

MultithreadCpuUpdateManager::~MultithreadCpuUpdateManager()
{
    // The group is let go before the base destructors release the systems its threads work on.
    if (m_Creation.m_ThreadGroup)
        m_Creation.m_ThreadGroup->Release();
    m_Creation.m_ThreadGroup = nullptr;
}

void MultithreadCpuUpdateManager::RunPhase(Worker& worker)
{
    IThreadGroup* group = m_Creation.m_ThreadGroup;
    const int count = group ? group->GetThreadCount() : 0;
    // With no group or no threads the phase runs on the calling thread.
    if (count <= 0)
    {
        CpuUpdateManager::RunPhase(worker);
        return;
    }
    // One identical record for each thread, all pointing at the same worker, whose counter shares
    // out the slices. The records and the worker live on the stack, so ExecuteTasks has to wait
    // for its threads before it returns.
    Vector<TaskRecord> tasks(size_t(count), TaskRecord{&worker, nullptr, uint64_t(worker.m_Phase)});
    group->ExecuteTasks(tasks.data());
}

MultithreadCpuUpdateManager* CreateUpdateManager(const UpdateManagerProperties& properties)
{
    // Null when no allocator is set or memory runs out. The manager is ended with Release, not
    // delete.
    void* memory = Allocate(sizeof(MultithreadCpuUpdateManager), 16, "UpdateManager");
    return memory ? new (memory) MultithreadCpuUpdateManager(properties) : nullptr;
}
}  // namespace GIKit
