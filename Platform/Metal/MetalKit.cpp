/*
 * Carries out a Metal-like API in main memory: textures are byte arrays on which clears, copies,
 * resolves and mip filtering run on the CPU, while encoder state and draws only leave trace lines.
 * A device makes resources and queues, a queue makes command buffers, and a buffer makes encoders.
 * Pixels written through an encoder change during the encoder call itself, not at commit. Commit
 * hands the buffer to the queue's single worker thread, which runs the completion handlers in
 * commit order. A layer hands out three pooled drawables, and a presented one is recorded and
 * freed by such a handler. The trace, the live-object count and each layer's pool are therefore
 * shared between threads.
 */
#include "Platform/Metal/MetalKit.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "Platform/Metal/MetalLayer.h"

namespace MetalKit
{
namespace
{
// The trace and the live count are touched by the device thread and, for
// objects released by completion handlers, by the completion thread.
std::mutex& TraceMutex()
{
    // Made on first call, so a trace line may be added even while other static objects are still
    // being set up. This is the innermost lock: NextDrawable takes it while holding a pool's
    // mutex, so nothing that holds it may go on to take a pool's.
    static std::mutex mutex;
    return mutex;
}
std::vector<std::string>& TraceStore()
{
    // Hold TraceMutex while using the returned reference. TraceLines hands out a copy for that
    // reason.
    static std::vector<std::string> lines;
    return lines;
}
// Raised by MakeObject and RebuildPool, lowered by Object::Release. A heap object made any other
// way must raise it by hand, or the count drifts down when that object goes.
std::atomic<int32_t> g_LiveObjects{0};

// The attribute lets the compiler check the arguments against the format string, counting
// parameters from 1.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    // vsnprintf cuts anything past 511 characters, so long labels shorten the line rather than
    // overrun the buffer. The render encoder's line is joined from several calls and can be
    // longer.
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

std::string NameOf(const Object* object)
{
    // Unbinding a resource therefore shows in the trace as "nil". An unlabelled object shows its
    // address, which differs between runs, so only labelled objects give lines that can be
    // compared.
    if (object == nullptr)
        return "nil";
    if (!object->GetLabel().empty())
        return object->GetLabel();
    return Format("%p", (const void*)object);
}

uint16_t FloatToHalf(float value)
{
    // Moves the exponent from bias 127 to bias 15 and rounds the 23 mantissa bits to 10, ties
    // going to even. 1.0f is 0x3F800000: its exponent becomes 15 and its mantissa is 0, which
    // gives 0x3C00.
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    uint32_t sign = (bits >> 16) & 0x8000u;
    int32_t exponent = int32_t((bits >> 23) & 0xFF) - 127 + 15;
    uint32_t mantissa = bits & 0x7FFFFFu;
    // Infinity and NaN share the top exponent. A NaN gets a mantissa bit set so that it cannot
    // turn into infinity when its low bits are dropped.
    if (((bits >> 23) & 0xFF) == 0xFF)
        return uint16_t(sign | 0x7C00u | (mantissa != 0 ? 0x200u : 0u));
    if (exponent >= 31)
        return uint16_t(sign | 0x7C00u);
    // Too small for a normal half, so the result is a multiple of 2^-24 with the hidden one bit
    // written out. For 2^-24 the exponent is -9 and the shift 23, which leaves 1, the smallest
    // half.
    if (exponent <= 0)
    {
        // Below 2^-25 everything rounds to a signed zero. 2^-25 itself has exponent -10 and is an
        // exact tie, which the code below settles on the even value 0.
        if (exponent < -10)
            return uint16_t(sign);
        mantissa |= 0x800000u;
        uint32_t shift = uint32_t(14 - exponent);
        uint32_t half = mantissa >> shift;
        uint32_t rest = mantissa & ((1u << shift) - 1);
        uint32_t halfway = 1u << (shift - 1);
        if (rest > halfway || (rest == halfway && (half & 1)))
            ++half;
        return uint16_t(sign | half);
    }
    uint32_t half = (uint32_t(exponent) << 10) | (mantissa >> 13);
    uint32_t rest = mantissa & 0x1FFFu;
    // The increment may carry out of the mantissa into the exponent, and that is the right result.
    // 65520 starts as 0x7BFF with a remainder of exactly half, and rounds up to 0x7C00, infinity.
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1)))
        ++half;
    return uint16_t(sign | half);
}

float HalfToFloat(uint16_t half)
{
    uint32_t sign = uint32_t(half & 0x8000u) << 16;
    uint32_t exponent = (half >> 10) & 0x1F;
    uint32_t mantissa = half & 0x3FFu;
    float value;
    // Zero and subnormals have no hidden bit and count in steps of 2^-24. Normal values add the
    // hidden bit 0x400: for 0x3C00 that is 1024 * 2^(15-25) = 1.
    if (exponent == 0)
        value = std::ldexp(float(mantissa), -24);
    else if (exponent == 31)
        value = mantissa != 0 ? NAN : INFINITY;
    else
        value = std::ldexp(float(mantissa | 0x400u), int(exponent) - 25);
    // The sign is put in as a bit rather than by negating, so negative zero, infinity and NaN keep
    // it too.
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    bits |= sign;
    std::memcpy(&value, &bits, 4);
    return value;
}

uint8_t ToUnorm8(double value)
{
    value = std::clamp(value, 0.0, 1.0);
    // lround takes halves away from zero, so 0.5 gives 127.5 and is stored as 128.
    return uint8_t(std::lround(value * 255.0));
}
uint32_t ToUnorm(double value, uint32_t bits)
{
    // The largest value of the field, such as 31 for 5 bits. The clamp before the scaling keeps a
    // channel from spilling into its neighbours when PackPixel joins the fields with OR.
    double top = double((1u << bits) - 1);
    return uint32_t(std::lround(std::clamp(value, 0.0, 1.0) * top));
}

// The bytes of one pixel of a format holding the colour (r, g, b, a), or the
// depth / stencil value in element 0. False for formats without a colour
// form (compressed ones).
bool PackPixel(uint32_t format, const double value[4], uint8_t out[16])
{
    // Bytes the format does not use stay zero. Callers take the pixel's real size from
    // PixelFormatBytes, so each case here has to fill exactly that many bytes.
    std::memset(out, 0, 16);
    const double r = value[0], g = value[1], b = value[2], a = value[3];
    // Copies the first two bytes of a 32-bit word, which are its low half on a little-endian
    // machine.
    auto put16 = [&](uint32_t word) { std::memcpy(out, &word, 2); };
    auto put32 = [&](uint32_t word) { std::memcpy(out, &word, 4); };
    auto putHalves = [&](int count)
    {
        for (int i = 0; i < count; ++i)
        {
            uint16_t h = FloatToHalf(float(value[i]));
            std::memcpy(out + 2 * i, &h, 2);
        }
    };
    auto putFloats = [&](int count)
    {
        for (int i = 0; i < count; ++i)
        {
            float f = float(value[i]);
            std::memcpy(out + 4 * i, &f, 4);
        }
    };
    switch (format)
    {
        case kPixelFormatA8Unorm:
            out[0] = ToUnorm8(a);
            return true;
        case kPixelFormatR8Unorm:
        case kPixelFormatR8UnormSRGB:
            out[0] = ToUnorm8(r);
            return true;
        case kPixelFormatR16Unorm:
            put16(ToUnorm(r, 16));
            return true;
        case kPixelFormatR16Float:
            putHalves(1);
            return true;
        case kPixelFormatB5G6R5Unorm:
            // Blue sits in the low bits and red at the top, so pure red is 31 << 11 = 0xF800.
            put16(ToUnorm(b, 5) | (ToUnorm(g, 6) << 5) | (ToUnorm(r, 5) << 11));
            return true;
        case kPixelFormatA1BGR5Unorm:
            put16(ToUnorm(a, 1) | (ToUnorm(b, 5) << 1) | (ToUnorm(g, 5) << 6) | (ToUnorm(r, 5) << 11));
            return true;
        case kPixelFormatABGR4Unorm:
            put16(ToUnorm(a, 4) | (ToUnorm(b, 4) << 4) | (ToUnorm(g, 4) << 8) | (ToUnorm(r, 4) << 12));
            return true;
        case kPixelFormatR32Uint:
            put32(uint32_t(std::max(0.0, r)));
            return true;
        case kPixelFormatR32Float:
        case kPixelFormatDepth32Float:
            putFloats(1);
            return true;
        case kPixelFormatRG16Float:
            putHalves(2);
            return true;
        case kPixelFormatRGBA8Unorm:
        case kPixelFormatRGBA8UnormSRGB:
            out[0] = ToUnorm8(r), out[1] = ToUnorm8(g), out[2] = ToUnorm8(b), out[3] = ToUnorm8(a);
            return true;
        case kPixelFormatBGRA8Unorm:
        case kPixelFormatBGRA8UnormSRGB:
            out[0] = ToUnorm8(b), out[1] = ToUnorm8(g), out[2] = ToUnorm8(r), out[3] = ToUnorm8(a);
            return true;
        case kPixelFormatRGB10A2Unorm:
            put32(ToUnorm(r, 10) | (ToUnorm(g, 10) << 10) | (ToUnorm(b, 10) << 20) | (ToUnorm(a, 2) << 30));
            return true;
        // Dropping 4 bits of a non-negative half leaves an 11-bit float, dropping 5 a 10-bit one,
        // with the exponent width unchanged. One is 0x3C00, so red and green hold 0x3C0 and blue
        // holds 0x1E0.
        case kPixelFormatRG11B10Float:
            // Only zero and one survive exactly; the kit keeps the top bits
            // of the halves, as the packed float format does.
            put32((uint32_t(FloatToHalf(float(r))) >> 4) | ((uint32_t(FloatToHalf(float(g))) >> 4) << 11) |
                  ((uint32_t(FloatToHalf(float(b))) >> 5) << 22));
            return true;
        case kPixelFormatRG32Uint:
            put32(uint32_t(std::max(0.0, r)));
            {
                uint32_t word = uint32_t(std::max(0.0, g));
                std::memcpy(out + 4, &word, 4);
            }
            return true;
        case kPixelFormatRG32Float:
            putFloats(2);
            return true;
        case kPixelFormatRGBA16Float:
            putHalves(4);
            return true;
        case kPixelFormatRGBA32Uint:
            for (int i = 0; i < 4; ++i)
            {
                uint32_t word = uint32_t(std::max(0.0, value[i]));
                std::memcpy(out + 4 * i, &word, 4);
            }
            return true;
        case kPixelFormatRGBA32Float:
            putFloats(4);
            return true;
        case kPixelFormatStencil8:
            // Stencil values are stored as whole numbers, not scaled like the other one-byte
            // formats; only the low 8 bits are kept.
            out[0] = uint8_t(uint32_t(r) & 0xFF);
            return true;
        default:
            return false;
    }
}

// Channel classes the box filter and the resolve average by.
enum class Elements
{
    // Whatever ElementsOf does not list, such as packed, 32-bit integer and compressed formats.
    // ResolveInto then copies one sample instead of averaging, and GenerateMipmaps refuses.
    kNone,
    kBytes,
    kHalves,
    kFloats
};
Elements ElementsOf(uint32_t format)
{
    switch (format)
    {
        case kPixelFormatA8Unorm:
        case kPixelFormatR8Unorm:
        case kPixelFormatR8UnormSRGB:
        case kPixelFormatRGBA8Unorm:
        case kPixelFormatRGBA8UnormSRGB:
        case kPixelFormatBGRA8Unorm:
        case kPixelFormatBGRA8UnormSRGB:
        case kPixelFormatStencil8:
            return Elements::kBytes;
        case kPixelFormatR16Float:
        case kPixelFormatRG16Float:
        case kPixelFormatRGBA16Float:
            return Elements::kHalves;
        case kPixelFormatR32Float:
        case kPixelFormatRG32Float:
        case kPixelFormatRGBA32Float:
        case kPixelFormatDepth32Float:
            return Elements::kFloats;
        default:
            return Elements::kNone;
    }
}

double ReadElement(Elements kind, const uint8_t* p, size_t index)
{
    // The index counts elements, not bytes or pixels. Byte elements come back as 0 to 255,
    // unscaled, and WriteElement expects the same range. The memcpy avoids any demand on the
    // pointer's alignment.
    switch (kind)
    {
        case Elements::kBytes:
            return p[index];
        case Elements::kHalves:
        {
            uint16_t h;
            std::memcpy(&h, p + 2 * index, 2);
            return HalfToFloat(h);
        }
        case Elements::kFloats:
        {
            float f;
            std::memcpy(&f, p + 4 * index, 4);
            return f;
        }
        default:
            return 0;
    }
}
void WriteElement(Elements kind, uint8_t* p, size_t index, double value)
{
    switch (kind)
    {
        case Elements::kBytes:
            // Averages are rounded rather than cut: the mean of 10 and 11 is 10.5 and is stored as
            // 11.
            p[index] = uint8_t(std::clamp(std::lround(value), 0l, 255l));
            break;
        case Elements::kHalves:
        {
            uint16_t h = FloatToHalf(float(value));
            std::memcpy(p + 2 * index, &h, 2);
            break;
        }
        case Elements::kFloats:
        {
            float f = float(value);
            std::memcpy(p + 4 * index, &f, 4);
            break;
        }
        default:
            break;
    }
}
size_t ElementBytes(Elements kind)
{
    // Gives 0 for kNone, so test for kNone before dividing by it, as ResolveInto and
    // GenerateMipmaps do.
    return kind == Elements::kBytes ? 1 : kind == Elements::kHalves ? 2 : kind == Elements::kFloats ? 4 : 0;
}
}  // namespace

void Object::Release()
{
    // Acquire-release ordering lets the thread that drops the last reference see what the other
    // holders wrote before it runs the destructor. After the delete only the global counter may be
    // touched, since the object's members are gone.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        delete this;
        g_LiveObjects.fetch_sub(1, std::memory_order_acq_rel);
    }
}

template <class T, class... Args>
Ref<T> MakeObject(Args&&... args)
{
    // Counted here and taken off again by Object::Release when the last reference goes. Adopt
    // takes over the reference the new object is born with, whereas Share is used where a further
    // one is needed.
    g_LiveObjects.fetch_add(1, std::memory_order_acq_rel);
    return Ref<T>::Adopt(new T(std::forward<Args>(args)...));
}

std::vector<std::string> TraceLines()
{
    std::lock_guard<std::mutex> lock(TraceMutex());
    return TraceStore();
}
void ClearTrace()
{
    std::lock_guard<std::mutex> lock(TraceMutex());
    TraceStore().clear();
}
void AddTraceLine(const std::string& line)
{
    // Takes the lock itself, so it must not be called with TraceMutex already held: std::mutex
    // cannot be locked twice by one thread.
    std::lock_guard<std::mutex> lock(TraceMutex());
    TraceStore().push_back(line);
}
int32_t LiveObjectCount()
{
    return g_LiveObjects.load(std::memory_order_acquire);
}

uint32_t PixelFormatBytes(uint32_t format)
{
    // Bytes per pixel for plain formats, but bytes per block for the numbered compressed ones.
    // Zero marks an unknown format, and NewTextureWithDescriptor refuses those. A new format must
    // be added here as well as to PackPixel and ElementsOf.
    switch (format)
    {
        case kPixelFormatA8Unorm:
        case kPixelFormatR8Unorm:
        case kPixelFormatR8UnormSRGB:
        case kPixelFormatStencil8:
            return 1;
        case kPixelFormatR16Unorm:
        case kPixelFormatR16Float:
        case kPixelFormatB5G6R5Unorm:
        case kPixelFormatA1BGR5Unorm:
        case kPixelFormatABGR4Unorm:
            return 2;
        case kPixelFormatR32Uint:
        case kPixelFormatR32Float:
        case kPixelFormatRG16Float:
        case kPixelFormatRGBA8Unorm:
        case kPixelFormatRGBA8UnormSRGB:
        case kPixelFormatBGRA8Unorm:
        case kPixelFormatBGRA8UnormSRGB:
        case kPixelFormatRGB10A2Unorm:
        case kPixelFormatRG11B10Float:
        case kPixelFormatDepth32Float:
            return 4;
        case kPixelFormatRG32Uint:
        case kPixelFormatRG32Float:
        case kPixelFormatRGBA16Float:
            return 8;
        case kPixelFormatRGBA32Uint:
        case kPixelFormatRGBA32Float:
            return 16;
        // PVRTC blocks of 8 bytes; EAC and ETC2 blocks of 8 or 16 bytes.
        case 160:
        case 161:
        case 162:
        case 163:
        case 164:
        case 165:
        case 166:
        case 167:
        case 170:
        case 172:
        case 180:
        case 181:
        case 182:
        case 183:
            return 8;
        case 174:
        case 176:
        case 178:
        case 179:
            return 16;
        default:
            return 0;
    }
}

uint32_t PixelFormatBlockWidth(uint32_t format)
{
    // Each of these blocks is 8 bytes, so an 8x4 block spends 2 bits per pixel and a 4x4 block 4
    // bits. A width of 1 means uncompressed, and ReplaceRegion and CopyFromTexture test for
    // compression that way.
    if (format >= 160 && format <= 167)
        return (format == 162 || format == 163 || format == 166 || format == 167) ? 4 : 8;
    if (format >= 170 && format <= 183)
        return 4;
    return 1;
}

uint32_t PixelFormatBlockHeight(uint32_t format)
{
    return (format >= 160 && format <= 183) ? 4 : 1;
}

size_t PixelFormatLevelBytes(uint32_t format, uint32_t width, uint32_t height, uint32_t depth)
{
    uint32_t bw = PixelFormatBlockWidth(format), bh = PixelFormatBlockHeight(format);
    // Rounds up to whole blocks: a 10x10 level in 4x4 blocks needs 3x3 of them, 72 bytes at 8
    // bytes each. With the minimum below, a 1x1 level of formats 160 to 167 still takes 2x2
    // blocks, 32 bytes.
    size_t blocksX = (width + bw - 1) / bw, blocksY = (height + bh - 1) / bh;
    if (format >= 160 && format <= 167)
    {
        // PVRTC levels hold at least two blocks each way.
        blocksX = std::max<size_t>(blocksX, 2);
        blocksY = std::max<size_t>(blocksY, 2);
    }
    return blocksX * blocksY * depth * PixelFormatBytes(format);
}

const DescriptorClass* Bundle::ClassNamed(const char* name) const
{
    // The table lives as long as the program, so the returned pointers never go stale. Names match
    // exactly, and an unknown or null name gives null.
    static const DescriptorClass kClasses[] = {
        DescriptorClass("MTLDepthStencilDescriptor"),
        DescriptorClass("MTLStencilDescriptor"),
        DescriptorClass("MTLRenderPipelineDescriptor"),
        DescriptorClass("MTLRenderPipelineColorAttachmentDescriptor"),
        DescriptorClass("MTLRenderPassDescriptor"),
        DescriptorClass("MTLRenderPassAttachmentDescriptor"),
        DescriptorClass("MTLRenderPassColorAttachmentDescriptor"),
        DescriptorClass("MTLRenderPassDepthAttachmentDescriptor"),
        DescriptorClass("MTLRenderPassStencilAttachmentDescriptor"),
        DescriptorClass("MTLSamplerDescriptor"),
        DescriptorClass("MTLVertexDescriptor"),
        DescriptorClass("MTLVertexAttributeDescriptor"),
        DescriptorClass("MTLVertexBufferLayoutDescriptor"),
        DescriptorClass("MTLTextureDescriptor"),
    };
    if (name == nullptr)
        return nullptr;
    for (const DescriptorClass& entry : kClasses)
        if (std::strcmp(entry.Name(), name) == 0)
            return &entry;
    return nullptr;
}

Ref<TextureDescriptor> TextureDescriptor::Copy() const
{
    // Copied field by field into a fresh object, because the copy needs its own reference count. A
    // field added to the descriptor has to be added here too.
    Ref<TextureDescriptor> copy = MakeObject<TextureDescriptor>();
    copy->textureType = textureType;
    copy->pixelFormat = pixelFormat;
    copy->width = width;
    copy->height = height;
    copy->depth = depth;
    copy->mipmapLevelCount = mipmapLevelCount;
    copy->sampleCount = sampleCount;
    copy->arrayLength = arrayLength;
    return copy;
}

// Settles the shape before any storage is made. Depth counts only for 3D textures, a cube has six
// slices per array element, and a sample count of 0 is taken as 1. A cube with arrayLength 2,
// three levels and one sample gets 12 * 3 = 36 zeroed blocks.
Texture::Texture(const TextureDescriptor& d)
    : m_Type(d.textureType),
      m_Format(d.pixelFormat),
      m_Width(d.width),
      m_Height(d.height),
      m_Depth(d.textureType == kTextureType3D ? d.depth : 1),
      m_Levels(d.mipmapLevelCount),
      m_Samples(std::max(1u, d.sampleCount)),
      m_Slices(d.textureType == kTextureTypeCube ? 6 * d.arrayLength : d.arrayLength)
{
    // Slice-major, then level, then sample: the order LevelData indexes.
    m_Storage.reserve(size_t(m_Slices) * m_Levels * m_Samples);
    for (uint32_t slice = 0; slice < m_Slices; ++slice)
        for (uint32_t level = 0; level < m_Levels; ++level)
            for (uint32_t sample = 0; sample < m_Samples; ++sample)
                m_Storage.emplace_back(LevelBytes(level), uint8_t(0));
}

uint32_t Texture::LevelWidth(uint32_t level) const
{
    // Halves per level, rounding down but never below 1: a width of 5 gives 5, 2, 1, 1.
    return std::max(1u, m_Width >> level);
}
uint32_t Texture::LevelHeight(uint32_t level) const
{
    return std::max(1u, m_Height >> level);
}
uint32_t Texture::LevelDepth(uint32_t level) const
{
    return std::max(1u, m_Depth >> level);
}
size_t Texture::LevelBytes(uint32_t level) const
{
    return PixelFormatLevelBytes(m_Format, LevelWidth(level), LevelHeight(level), LevelDepth(level));
}

uint8_t* Texture::LevelData(uint32_t level, uint32_t slice, uint32_t sample)
{
    // With 4 levels and 1 sample, level 1 of slice 2 is block (2 * 4 + 1) * 1 + 0 = 9. Nothing is
    // checked here, so callers must have tested level, slice and sample first.
    return m_Storage[(size_t(slice) * m_Levels + level) * m_Samples + sample].data();
}
const uint8_t* Texture::LevelData(uint32_t level, uint32_t slice, uint32_t sample) const
{
    return m_Storage[(size_t(slice) * m_Levels + level) * m_Samples + sample].data();
}

bool Texture::CheckRegion(const Region& region, uint32_t level, uint32_t slice, const char* call) const
{
    // The level is tested first, so the level sizes are worked out only for a level that exists.
    // The sums are made in 64 bits because an origin of 0xFFFFFFFF plus a width of 2 would wrap to
    // 1 in 32 bits and seem to fit.
    bool fits = level < m_Levels && slice < m_Slices &&
                uint64_t(region.origin.x) + region.size.width <= LevelWidth(level) &&
                uint64_t(region.origin.y) + region.size.height <= LevelHeight(level) &&
                uint64_t(region.origin.z) + region.size.depth <= LevelDepth(level);
    if (!fits)
        AddTraceLine(Format("refused %s on %s", call, NameOf(this).c_str()));
    return fits;
}

void Texture::ReplaceRegion(const Region& region, uint32_t level, uint32_t slice, const void* bytes, size_t bytesPerRow,
                            size_t bytesPerImage)
{
    // A null source is ignored without a trace line, while a region that does not fit leaves a
    // "refused" line.
    if (bytes == nullptr || !CheckRegion(region, level, slice, "replaceRegion"))
        return;
    const uint32_t pixelBytes = PixelFormatBytes(m_Format);
    const uint32_t bw = PixelFormatBlockWidth(m_Format), bh = PixelFormatBlockHeight(m_Format);
    // For these formats the region and strides are not used for the copy: bytes must hold
    // LevelBytes(level) bytes, packed as the level stores them.
    if (bw > 1)
    {
        // Compressed levels are written whole: the kit has no block addressing.
        std::memcpy(LevelData(level, slice), bytes, LevelBytes(level));
        return;
    }
    const size_t rowBytes = size_t(region.size.width) * pixelBytes;
    const size_t levelRowBytes = size_t(LevelWidth(level)) * pixelBytes;
    const size_t levelImageBytes = levelRowBytes * LevelHeight(level);
    // Zero means the images follow one another with no gap beyond the row stride.
    if (bytesPerImage == 0)
        bytesPerImage = bytesPerRow * region.size.height;
    // Each sample gets the same pixels. In a 4x4 level of a 4-byte format a row is 16 bytes, so
    // pixel (1, 2) lands at 2 * 16 + 1 * 4 = 36.
    for (uint32_t sample = 0; sample < m_Samples; ++sample)
    {
        uint8_t* target = LevelData(level, slice, sample);
        for (uint32_t z = 0; z < region.size.depth; ++z)
            for (uint32_t y = 0; y < region.size.height; ++y)
                std::memcpy(target + (region.origin.z + z) * levelImageBytes + (region.origin.y + y) * levelRowBytes +
                                region.origin.x * pixelBytes,
                            static_cast<const uint8_t*>(bytes) + z * bytesPerImage + y * bytesPerRow, rowBytes);
    }
    (void)bh;
}

void Texture::GetBytes(void* bytes, size_t bytesPerRow, const Region& region, uint32_t level) const
{
    if (bytes == nullptr || !CheckRegion(region, level, 0, "getBytes"))
        return;
    const uint32_t pixelBytes = PixelFormatBytes(m_Format);
    const size_t levelRowBytes = size_t(LevelWidth(level)) * pixelBytes;
    const uint8_t* source = LevelData(level, 0);
    // Rows are packed in the texture but bytesPerRow apart in the caller's memory. When that
    // stride is larger than a row, the bytes between rows are left as they were.
    for (uint32_t y = 0; y < region.size.height; ++y)
        std::memcpy(static_cast<uint8_t*>(bytes) + y * bytesPerRow,
                    source + (region.origin.y + y) * levelRowBytes + region.origin.x * pixelBytes,
                    size_t(region.size.width) * pixelBytes);
}

void Texture::Fill(uint32_t level, uint32_t slice, const double value[4])
{
    uint8_t pixel[16];
    // A format PackPixel cannot express is left untouched, with no trace line. Otherwise the whole
    // level is filled in each sample, including all depth layers, because LevelBytes counts them.
    if (level >= m_Levels || slice >= m_Slices || !PackPixel(m_Format, value, pixel))
        return;
    const uint32_t pixelBytes = PixelFormatBytes(m_Format);
    for (uint32_t sample = 0; sample < m_Samples; ++sample)
    {
        uint8_t* data = LevelData(level, slice, sample);
        const size_t bytes = LevelBytes(level);
        for (size_t offset = 0; offset + pixelBytes <= bytes; offset += pixelBytes)
            std::memcpy(data + offset, pixel, pixelBytes);
    }
}

void Texture::ResolveInto(Texture& destination, uint32_t level, uint32_t slice) const
{
    if (destination.m_Format != m_Format || destination.LevelBytes(level) != LevelBytes(level) ||
        level >= destination.m_Levels || slice >= destination.m_Slices)
    {
        AddTraceLine(Format("refused resolve of %s into %s", NameOf(this).c_str(), NameOf(&destination).c_str()));
        return;
    }
    const Elements kind = ElementsOf(m_Format);
    uint8_t* target = destination.LevelData(level, slice);
    const size_t bytes = LevelBytes(level);
    // The channels of these formats cannot be averaged element by element, so the first sample
    // stands for the pixel.
    if (kind == Elements::kNone)
    {
        std::memcpy(target, LevelData(level, slice, 0), bytes);
        return;
    }
    const size_t count = bytes / ElementBytes(kind);
    for (size_t i = 0; i < count; ++i)
    {
        // The mean is taken per element across the samples. Four byte samples of 255, 255, 0 and 0
        // give 127.5, stored as 128.
        double sum = 0;
        for (uint32_t sample = 0; sample < m_Samples; ++sample)
            sum += ReadElement(kind, LevelData(level, slice, sample), i);
        WriteElement(kind, target, i, sum / m_Samples);
    }
}

void Texture::GenerateMipmaps()
{
    const Elements kind = ElementsOf(m_Format);
    // Elements per pixel, such as 8 / 2 = 4 for RGBA16Float. The kNone test comes first because
    // its element size is 0.
    const uint32_t channels = kind == Elements::kNone ? 0 : PixelFormatBytes(m_Format) / ElementBytes(kind);
    if (kind == Elements::kNone || m_Type == kTextureType3D)
    {
        AddTraceLine(Format("refused generateMipmaps on %s", NameOf(this).c_str()));
        return;
    }
    for (uint32_t slice = 0; slice < m_Slices; ++slice)
        for (uint32_t level = 1; level < m_Levels; ++level)
        {
            // Each level is filtered from the one above it, so levels have to be made in rising
            // order. Level 0 is only read.
            const uint32_t sw = LevelWidth(level - 1), sh = LevelHeight(level - 1);
            const uint32_t dw = LevelWidth(level), dh = LevelHeight(level);
            const uint8_t* source = LevelData(level - 1, slice);
            uint8_t* target = LevelData(level, slice);
            for (uint32_t y = 0; y < dh; ++y)
                for (uint32_t x = 0; x < dw; ++x)
                    for (uint32_t c = 0; c < channels; ++c)
                    {
                        double sum = 0;
                        int count = 0;
                        for (uint32_t dy = 0; dy < 2; ++dy)
                            for (uint32_t dx = 0; dx < 2; ++dx)
                            {
                                // The clamp matters once a side is down to 1: both reads then hit
                                // the same row or column, which counts twice, and the sum is still
                                // divided by 4.
                                uint32_t sx = std::min(sw - 1, 2 * x + dx), sy = std::min(sh - 1, 2 * y + dy);
                                sum += ReadElement(kind, source, (size_t(sy) * sw + sx) * channels + c);
                                ++count;
                            }
                        WriteElement(kind, target, (size_t(y) * dw + x) * channels + c, sum / count);
                    }
        }
}

SamplerState::SamplerState(const SamplerDescriptor& d)
{
    // Values are copied one by one, so later changes to the caller's descriptor do not reach this
    // state. A new sampler field has to be added here.
    m_Descriptor.minFilter = d.minFilter;
    m_Descriptor.magFilter = d.magFilter;
    m_Descriptor.mipFilter = d.mipFilter;
    m_Descriptor.maxAnisotropy = d.maxAnisotropy;
    m_Descriptor.sAddressMode = d.sAddressMode;
    m_Descriptor.tAddressMode = d.tAddressMode;
    m_Descriptor.rAddressMode = d.rAddressMode;
    SetLabel(d.GetLabel().c_str());
}

// Render encoders: load actions run when the encoder is made, store actions
// when it ends.
RenderCommandEncoder::RenderCommandEncoder(CommandBuffer& owner, const RenderPassDescriptor& descriptor)
{
    (void)owner;
    // Indexed by the numeric value of the action; the remainder below keeps an unknown value from
    // reading past the table.
    static const char* const kLoads[] = {"DontCare", "Load", "Clear"};
    static const char* const kStores[] = {"DontCare", "Store", "MultisampleResolve"};
    std::string line = "renderCommandEncoder";
    for (int i = 0; i < RenderPassDescriptor::kMaxColorAttachments; ++i)
    {
        // The copy holds references to the textures until EndEncoding, so the caller may change or
        // drop its descriptor, or release the textures, while the pass is open.
        m_Pass.colorAttachments[i] = descriptor.colorAttachments[i];
        const RenderPassAttachment& a = descriptor.colorAttachments[i];
        if (!a.texture)
            continue;
        line += Format(" color%d=%s level=%u slice=%u load=%s store=%s", i, NameOf(a.texture.Get()).c_str(), a.level,
                       a.slice, kLoads[a.loadAction % 3], kStores[a.storeAction % 3]);
        if (a.resolveTexture)
            line += " resolve=" + NameOf(a.resolveTexture.Get());
        if (a.loadAction == kLoadActionClear)
        {
            const double value[4] = {a.clearColor.red, a.clearColor.green, a.clearColor.blue, a.clearColor.alpha};
            a.texture->Fill(a.level, a.slice, value);
        }
    }
    m_Pass.depthAttachment = descriptor.depthAttachment;
    m_Pass.stencilAttachment = descriptor.stencilAttachment;
    if (descriptor.depthAttachment.texture)
    {
        const RenderPassAttachment& a = descriptor.depthAttachment;
        line += Format(" depth=%s load=%s store=%s", NameOf(a.texture.Get()).c_str(), kLoads[a.loadAction % 3],
                       kStores[a.storeAction % 3]);
        if (a.loadAction == kLoadActionClear)
        {
            // PackPixel takes depth and stencil values from element 0; the other three are
            // ignored.
            const double value[4] = {a.clearDepth, 0, 0, 0};
            a.texture->Fill(a.level, a.slice, value);
        }
    }
    if (descriptor.stencilAttachment.texture)
    {
        const RenderPassAttachment& a = descriptor.stencilAttachment;
        line += Format(" stencil=%s load=%s store=%s", NameOf(a.texture.Get()).c_str(), kLoads[a.loadAction % 3],
                       kStores[a.storeAction % 3]);
        if (a.loadAction == kLoadActionClear)
        {
            const double value[4] = {double(a.clearStencil), 0, 0, 0};
            a.texture->Fill(a.level, a.slice, value);
        }
    }
    AddTraceLine(line);
}

// Dropping an encoder without EndEncoding runs no resolve, because store actions are carried out
// only there.
RenderCommandEncoder::~RenderCommandEncoder() = default;

bool RenderCommandEncoder::CheckOpen(const char* call) const
{
    // Writes the refusal itself, so callers simply do nothing when it returns false. A call after
    // the end thus leaves a "refused" line instead of its normal one.
    if (m_Ended)
        AddTraceLine(Format("refused %s after endEncoding", call));
    return !m_Ended;
}

void RenderCommandEncoder::SetViewport(const Viewport& v)
{
    // Like the setters and draws that follow, this only leaves a trace line: no state is kept and
    // nothing is drawn. %g prints six significant digits, so 0.1234567 appears as 0.123457.
    if (CheckOpen("setViewport"))
        AddTraceLine(Format("setViewport %g %g %g %g %g %g", v.originX, v.originY, v.width, v.height, v.znear, v.zfar));
}
void RenderCommandEncoder::SetScissorRect(const ScissorRect& r)
{
    if (CheckOpen("setScissorRect"))
        AddTraceLine(Format("setScissorRect %u %u %u %u", r.x, r.y, r.width, r.height));
}
void RenderCommandEncoder::SetVertexBuffer(Buffer* buffer, size_t offset, uint32_t index)
{
    if (CheckOpen("setVertexBuffer"))
        AddTraceLine(Format("setVertexBuffer %s offset=%zu index=%u", NameOf(buffer).c_str(), offset, index));
}
void RenderCommandEncoder::SetFragmentBuffer(Buffer* buffer, size_t offset, uint32_t index)
{
    if (CheckOpen("setFragmentBuffer"))
        AddTraceLine(Format("setFragmentBuffer %s offset=%zu index=%u", NameOf(buffer).c_str(), offset, index));
}
void RenderCommandEncoder::SetVertexTexture(Texture* texture, uint32_t index)
{
    if (CheckOpen("setVertexTexture"))
        AddTraceLine(Format("setVertexTexture %s index=%u", NameOf(texture).c_str(), index));
}
void RenderCommandEncoder::SetFragmentTexture(Texture* texture, uint32_t index)
{
    if (CheckOpen("setFragmentTexture"))
        AddTraceLine(Format("setFragmentTexture %s index=%u", NameOf(texture).c_str(), index));
}
void RenderCommandEncoder::SetVertexSamplerState(SamplerState* sampler, uint32_t index)
{
    if (CheckOpen("setVertexSamplerState"))
        AddTraceLine(Format("setVertexSamplerState %s index=%u", NameOf(sampler).c_str(), index));
}
void RenderCommandEncoder::SetFragmentSamplerState(SamplerState* sampler, uint32_t index)
{
    if (CheckOpen("setFragmentSamplerState"))
        AddTraceLine(Format("setFragmentSamplerState %s index=%u", NameOf(sampler).c_str(), index));
}
void RenderCommandEncoder::SetRenderPipelineState(RenderPipelineState* state)
{
    if (CheckOpen("setRenderPipelineState"))
        AddTraceLine("setRenderPipelineState " + NameOf(state));
}
void RenderCommandEncoder::SetDepthStencilState(DepthStencilState* state)
{
    if (CheckOpen("setDepthStencilState"))
        AddTraceLine("setDepthStencilState " + NameOf(state));
}
void RenderCommandEncoder::SetStencilReferenceValue(uint32_t value)
{
    if (CheckOpen("setStencilReferenceValue"))
        AddTraceLine(Format("setStencilReferenceValue %u", value));
}
void RenderCommandEncoder::SetCullMode(uint32_t mode)
{
    if (CheckOpen("setCullMode"))
        AddTraceLine(Format("setCullMode %u", mode));
}
void RenderCommandEncoder::SetFrontFacingWinding(uint32_t winding)
{
    if (CheckOpen("setFrontFacingWinding"))
        AddTraceLine(Format("setFrontFacingWinding %u", winding));
}
void RenderCommandEncoder::SetDepthBias(float bias, float slopeScale, float clamp)
{
    if (CheckOpen("setDepthBias"))
        AddTraceLine(Format("setDepthBias %g slopeScale=%g clamp=%g", bias, slopeScale, clamp));
}
void RenderCommandEncoder::SetTriangleFillMode(uint32_t mode)
{
    if (CheckOpen("setTriangleFillMode"))
        AddTraceLine(Format("setTriangleFillMode %u", mode));
}
void RenderCommandEncoder::DrawPrimitives(uint32_t type, uint32_t vertexStart, uint32_t vertexCount)
{
    if (CheckOpen("drawPrimitives"))
        AddTraceLine(Format("drawPrimitives type=%u start=%u count=%u", type, vertexStart, vertexCount));
}
void RenderCommandEncoder::DrawIndexedPrimitives(uint32_t type, uint32_t indexCount, uint32_t indexType,
                                                 Buffer* indexBuffer, size_t indexOffset)
{
    if (CheckOpen("drawIndexedPrimitives"))
        AddTraceLine(Format("drawIndexedPrimitives type=%u count=%u indexType=%u buffer=%s offset=%zu", type,
                            indexCount, indexType, NameOf(indexBuffer).c_str(), indexOffset));
}

void RenderCommandEncoder::EndEncoding()
{
    if (!CheckOpen("endEncoding"))
        return;
    // Set before the resolves, which must in turn run before the attachments are reset, since the
    // reset drops the references that may be the last ones to those textures. A refused resolve
    // therefore shows in the trace ahead of "endEncoding".
    m_Ended = true;
    for (const RenderPassAttachment& a : m_Pass.colorAttachments)
        if (a.texture && a.storeAction == kStoreActionMultisampleResolve && a.resolveTexture)
            a.texture->ResolveInto(*a.resolveTexture.Get(), 0, 0);
    for (RenderPassAttachment& a : m_Pass.colorAttachments)
        a = RenderPassAttachment();
    m_Pass.depthAttachment = RenderPassAttachment();
    m_Pass.stencilAttachment = RenderPassAttachment();
    AddTraceLine("endEncoding");
}

void BlitCommandEncoder::CopyFromTexture(Texture* source, uint32_t sourceSlice, uint32_t sourceLevel, const Origin& so,
                                         const Size& size, Texture* destination, uint32_t destinationSlice,
                                         uint32_t destinationLevel, const Origin& d)
{
    // The formats must be equal because bytes are moved without conversion. Null textures and
    // compressed formats are refused too, as the row arithmetic below works in single pixels.
    if (m_Ended || source == nullptr || destination == nullptr ||
        source->GetPixelFormat() != destination->GetPixelFormat() ||
        PixelFormatBlockWidth(source->GetPixelFormat()) > 1)
    {
        AddTraceLine("refused copyFromTexture");
        return;
    }
    const Region sourceRegion = {so, size};
    const Region destinationRegion = {d, size};
    const uint32_t pixelBytes = PixelFormatBytes(source->GetPixelFormat());
    if (sourceSlice >= source->SliceCount() || sourceLevel >= source->MipmapLevelCount() ||
        so.x + size.width > source->LevelWidth(sourceLevel) || so.y + size.height > source->LevelHeight(sourceLevel))
    {
        AddTraceLine("refused copyFromTexture");
        return;
    }
    // The rows go through a buffer of their own, so source and destination may be the same texture
    // with overlapping areas. The destination's bounds are checked by ReplaceRegion, which also
    // copies the rows to each of its samples.
    std::vector<uint8_t> rows(size_t(size.width) * size.height * pixelBytes);
    const size_t sourceRow = size_t(source->LevelWidth(sourceLevel)) * pixelBytes;
    const uint8_t* from = source->LevelData(sourceLevel, sourceSlice);
    for (uint32_t y = 0; y < size.height; ++y)
        std::memcpy(rows.data() + y * size.width * pixelBytes, from + (so.y + y) * sourceRow + so.x * pixelBytes,
                    size_t(size.width) * pixelBytes);
    destination->ReplaceRegion(destinationRegion, destinationLevel, destinationSlice, rows.data(),
                               size_t(size.width) * pixelBytes, rows.size());
    (void)sourceRegion;
    AddTraceLine(Format("copyFromTexture %s (%u,%u) %ux%u to %s (%u,%u)", NameOf(source).c_str(), so.x, so.y,
                        size.width, size.height, NameOf(destination).c_str(), d.x, d.y));
}

void BlitCommandEncoder::GenerateMipmapsForTexture(Texture* texture)
{
    if (m_Ended || texture == nullptr)
        return;
    texture->GenerateMipmaps();
    AddTraceLine("generateMipmapsForTexture " + NameOf(texture));
}

void BlitCommandEncoder::EndEncoding()
{
    // From here on copies are refused with a trace line, while mipmap requests are ignored
    // silently.
    m_Ended = true;
    AddTraceLine("blit endEncoding");
}

// Completion: the queue's worker thread runs each committed buffer's
// handlers in commit order, then wakes whoever waits for that buffer.
struct CommandBuffer::Completion
{
    // Guards completed, which is kept apart from the buffer's atomic status: the status can be
    // polled without a lock, but a condition variable needs a flag changed under its mutex.
    std::mutex mutex;
    std::condition_variable done;
    bool completed = false;
};

struct CommandQueue::Worker
{
    std::thread thread;
    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable idle;
    // Raw pointers, but each stands for one reference taken in Enqueue and given back by the
    // worker after the buffer has run.
    std::deque<CommandBuffer*> pending;
    // Counts waiting buffers and the one now running, so an empty pending list does not yet mean
    // idle.
    int32_t inFlight = 0;
    bool quit = false;
};

// A buffer names its queue without a reference: the queue outlives its
// buffers, and the last release of a buffer on the completion thread must
// never be the one that destroys the queue (it would join its own thread).
CommandBuffer::CommandBuffer(CommandQueue& queue) : m_Queue(queue), m_Completion(std::make_unique<Completion>()) {}

// Defined here, where Completion is a complete type; unique_ptr cannot delete it from a place that
// sees only the declaration.
CommandBuffer::~CommandBuffer() = default;

Ref<RenderCommandEncoder> CommandBuffer::RenderCommandEncoderWithDescriptor(const RenderPassDescriptor& descriptor)
{
    // One render encoder may be open at a time, and none can be made after commit. The refusal
    // comes before the encoder is built, so no clear is carried out for it.
    if (Status() != kCommandBufferNotEnqueued || (m_OpenEncoder && !m_OpenEncoder->HasEnded()))
    {
        AddTraceLine("refused renderCommandEncoder");
        return nullptr;
    }
    Ref<RenderCommandEncoder> encoder = MakeObject<RenderCommandEncoder>(*this, descriptor);
    // This second reference lets later calls ask whether the encoder has ended, even if the caller
    // has already released it.
    m_OpenEncoder = encoder;
    return encoder;
}

Ref<BlitCommandEncoder> CommandBuffer::BlitCommandEncoderNew()
{
    if (Status() != kCommandBufferNotEnqueued || (m_OpenEncoder && !m_OpenEncoder->HasEnded()))
    {
        AddTraceLine("refused blitCommandEncoder");
        return nullptr;
    }
    m_OpenEncoder = nullptr;
    AddTraceLine("blitCommandEncoder");
    return MakeObject<BlitCommandEncoder>();
}

void CommandBuffer::PresentDrawable(Object* drawable)
{
    // Traced in each case, even when the drawable turns out to be a plain labelled object from
    // NewDrawable or the buffer is already committed.
    AddTraceLine("presentDrawable " + NameOf(drawable));
    // A layer's drawable is shown, and back in its pool, once this buffer
    // completes; a committed buffer takes no more handlers.
    Drawable* layerDrawable = dynamic_cast<Drawable*>(drawable);
    if (layerDrawable == nullptr || Status() != kCommandBufferNotEnqueued)
        return;
    // Marked now rather than at commit, so that NextDrawable sees it as one worth waiting for.
    layerDrawable->MarkPresented();
    Ref<Drawable> keep = Ref<Drawable>::Share(layerDrawable);
    // The lambda is mutable because PresentCompleted resets the captured reference, which has to
    // go before the drawable can count as free.
    m_Handlers.push_back([keep](CommandBuffer&) mutable { Drawable::PresentCompleted(keep); });
}

void CommandBuffer::AddCompletedHandler(std::function<void(CommandBuffer&)> handler)
{
    // Dropped silently after commit: the worker walks m_Handlers without a lock, so the list must
    // not change once the buffer is queued.
    if (Status() == kCommandBufferNotEnqueued)
        m_Handlers.push_back(std::move(handler));
}

void CommandBuffer::Commit()
{
    if (Status() != kCommandBufferNotEnqueued)
    {
        AddTraceLine("refused commit");
        return;
    }
    // Status and trace line both come before Enqueue, because the worker may finish the buffer at
    // once. Done the other way round, this store could overwrite Completed with Committed, and a
    // handler's trace lines could precede "commit".
    m_Status.store(kCommandBufferCommitted, std::memory_order_release);
    AddTraceLine("commit");
    m_Queue.Enqueue(this);
}

void CommandBuffer::WaitUntilCompleted()
{
    // Nobody would ever wake a waiter on an uncommitted buffer, so return at once. Do not wait
    // from one of the buffer's own handlers: the flag is set only after they have all returned.
    if (Status() == kCommandBufferNotEnqueued)
        return;
    // Keeps the buffer, and with it the mutex and condition variable, alive if its owner lets go
    // of it during the wait.
    Retain();
    {
        std::unique_lock<std::mutex> lock(m_Completion->mutex);
        m_Completion->done.wait(lock, [this] { return m_Completion->completed; });
    }
    Release();
}

void CommandBuffer::Complete()
{
    // Handlers still see the status Committed. They are destroyed before any waiter wakes, so
    // references they captured are already gone when WaitUntilCompleted returns.
    for (auto& handler : m_Handlers)
        handler(*this);
    m_Handlers.clear();
    m_Status.store(kCommandBufferCompleted, std::memory_order_release);
    {
        // Changing the flag under the mutex keeps a waiter from testing it, missing the notify and
        // sleeping on. Notifying after the unlock is fine because the queue's reference holds the
        // buffer until this method is done.
        std::lock_guard<std::mutex> lock(m_Completion->mutex);
        m_Completion->completed = true;
    }
    m_Completion->done.notify_all();
}

CommandQueue::CommandQueue() : m_Worker(std::make_unique<Worker>())
{
    // The thread starts once m_Worker is in place, as it reads that pointer first. Linux allows
    // thread names of 15 characters, which the name below fills exactly.
    m_Worker->thread = std::thread(&CommandQueue::CompletionThreadMain, this);
    // Named as the driver names its own thread, for debuggers and profiles.
    pthread_setname_np(m_Worker->thread.native_handle(), "MetalCompletion");
}

CommandQueue::~CommandQueue()
{
    // Waits for committed buffers before asking the thread to stop. The quit flag is set under the
    // mutex so the worker cannot miss it between its test and its sleep.
    WaitIdle();
    {
        std::lock_guard<std::mutex> lock(m_Worker->mutex);
        m_Worker->quit = true;
    }
    m_Worker->work.notify_one();
    m_Worker->thread.join();
}

Ref<CommandBuffer> CommandQueue::CommandBufferNew()
{
    return MakeObject<CommandBuffer>(*this);
}

void CommandQueue::Enqueue(CommandBuffer* buffer)
{
    // The queue keeps the buffer alive until its handlers ran.
    buffer->Retain();
    {
        // The buffer and the count go in under one lock, so WaitIdle cannot find zero while a
        // buffer is waiting in the list.
        std::lock_guard<std::mutex> lock(m_Worker->mutex);
        m_Worker->pending.push_back(buffer);
        ++m_Worker->inFlight;
    }
    m_Worker->work.notify_one();
}

void CommandQueue::WaitIdle()
{
    std::unique_lock<std::mutex> lock(m_Worker->mutex);
    // Calling this from a completion handler would block forever, because the running buffer is
    // still counted.
    m_Worker->idle.wait(lock, [this] { return m_Worker->inFlight == 0; });
}

void CommandQueue::CompletionThreadMain()
{
    Worker& worker = *m_Worker;
    std::unique_lock<std::mutex> lock(worker.mutex);
    for (;;)
    {
        worker.work.wait(lock, [&worker] { return !worker.pending.empty() || worker.quit; });
        // Quitting waits until every committed buffer has run.
        if (worker.pending.empty())
            return;
        CommandBuffer* buffer = worker.pending.front();
        worker.pending.pop_front();
        // Unlocked while handlers run, so they can commit further buffers to the same queue.
        // Having only this one thread is what keeps completions in commit order.
        lock.unlock();
        buffer->Complete();
        // Ours is the last reference when the owner already let go.
        buffer->Release();
        lock.lock();
        // The count falls only after the Release above, so when WaitIdle returns the queue has
        // given up its references too. WaitUntilCompleted alone does not promise that.
        if (--worker.inFlight == 0)
            worker.idle.notify_all();
    }
}

bool Device::ShouldFail()
{
    // A countdown: set to 2, it fails the next two requests and then lets them through again. Only
    // buffers, textures and samplers ask it, including the textures a layer makes for its pool.
    if (m_FailAllocations <= 0)
        return false;
    --m_FailAllocations;
    return true;
}

Ref<Buffer> Device::NewBufferWithLength(size_t length, uint32_t)
{
    // ShouldFail is asked first, so a request with zero length also uses up one planned failure.
    // The count of created buffers rises only on success.
    if (ShouldFail() || length == 0)
        return nullptr;
    ++m_BuffersCreated;
    return MakeObject<Buffer>(length);
}

Ref<Buffer> Device::NewBufferWithBytes(const void* bytes, size_t length, uint32_t options)
{
    // Goes through the length version, so it takes one step of the failure countdown, not two.
    // Null bytes give a buffer without any copy.
    Ref<Buffer> buffer = NewBufferWithLength(length, options);
    if (buffer && bytes != nullptr)
        std::memcpy(buffer->Contents(), bytes, length);
    return buffer;
}

Ref<Texture> Device::NewTextureWithDescriptor(const TextureDescriptor& d)
{
    const bool multisample = d.sampleCount > 1;
    // Multisampled textures must have the multisample type and a single level. Refusing sizes,
    // level counts and formats of zero here lets the Texture constructor do without checks.
    if (ShouldFail() || d.width == 0 || d.height == 0 || d.depth == 0 || d.mipmapLevelCount == 0 ||
        PixelFormatBytes(d.pixelFormat) == 0 ||
        (multisample && (d.mipmapLevelCount != 1 || d.textureType != kTextureType2DMultisample)))
        return nullptr;
    uint32_t largest = std::max({d.width, d.height, d.textureType == kTextureType3D ? d.depth : 1u});
    // Length of the full mip chain, set by the longest side: 256 is halved 8 times to reach 1,
    // which makes 9 levels, and 5 gives 3. Asking for more is refused.
    uint32_t chain = 1;
    while ((largest >>= 1) != 0)
        ++chain;
    if (d.mipmapLevelCount > chain)
        return nullptr;
    return MakeObject<Texture>(d);
}

Ref<SamplerState> Device::NewSamplerStateWithDescriptor(const SamplerDescriptor& descriptor)
{
    if (ShouldFail())
        return nullptr;
    return MakeObject<SamplerState>(descriptor);
}

Ref<CommandQueue> Device::NewCommandQueue()
{
    return MakeObject<CommandQueue>();
}

namespace
{
bool IsIdentifierChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The identifier just before the first '(' of a line, or "" when none.
std::string NameBeforeParenthesis(const std::string& line)
{
    const size_t open = line.find('(');
    if (open == std::string::npos)
        return std::string();
    size_t end = open;
    // Skips blanks between name and parenthesis, then walks back over the name: "vertex Out Main
    // (" gives "Main".
    while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t'))
        --end;
    size_t start = end;
    while (start > 0 && IsIdentifierChar(line[start - 1]))
        --start;
    return line.substr(start, end - start);
}

bool StartsWithWord(const std::string& text, size_t at, const char* word)
{
    const size_t length = std::strlen(word);
    // A blank must follow the word, so "vertexCount" does not count as "vertex", nor does the bare
    // word at the end of a line.
    return text.compare(at, length, word) == 0 && at + length < text.size() &&
           (text[at + length] == ' ' || text[at + length] == '\t');
}
}  // namespace

Ref<Library> Device::NewLibraryWithSource(const char* source, Error* error)
{
    // Nothing is compiled. The source is read line by line for #error, #warning and function
    // declarations, so keyword, name and opening parenthesis must share a line for the function to
    // be found.
    Ref<Library> library = MakeObject<Library>();
    const std::string text = source != nullptr ? source : "";
    bool failed = false;
    size_t lineStart = 0;
    // The <= lets the last line through without a newline, and gives an empty or null source one
    // empty line, hence a library with no functions. The step to lineEnd + 1 then passes the end
    // and stops the loop.
    while (lineStart <= text.size())
    {
        size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = text.size();
        const std::string line = text.substr(lineStart, lineEnd - lineStart);
        size_t at = line.find_first_not_of(" \t");
        if (at != std::string::npos)
        {
            const bool isError = line.compare(at, 6, "#error") == 0;
            // Warnings fill the error too, while the library is still returned, so callers must
            // tell success by the result and not by the error text. A later message replaces an
            // earlier one.
            if ((isError || line.compare(at, 8, "#warning") == 0) && error != nullptr)
            {
                error->localizedDescription = isError ? "Compilation failed" : "Compilation succeeded with warnings";
                error->localizedFailureReason = line.substr(at);
            }
            failed = failed || isError;
            const bool isVertex = StartsWithWord(line, at, "vertex");
            if (isVertex || StartsWithWord(line, at, "fragment"))
            {
                const std::string name = NameBeforeParenthesis(line);
                if (!name.empty())
                    library->m_Functions.emplace_back(name, isVertex ? kFunctionTypeVertex : kFunctionTypeFragment);
            }
        }
        lineStart = lineEnd + 1;
    }
    if (failed)
        return nullptr;
    return library;
}

Ref<Function> Library::NewFunctionWithName(const char* name) const
{
    for (const auto& function : m_Functions)
        if (name != nullptr && function.first == name)
        {
            // Each call makes a new object, labelled with its name so it can be told apart in a
            // trace. The first declaration of a name wins, and a null or unknown name gives null.
            Ref<Function> made = MakeObject<Function>(function.first, function.second);
            made->SetLabel(function.first.c_str());
            return made;
        }
    return nullptr;
}

Ref<DepthStencilState> Device::NewDepthStencilStateWithDescriptor(const DepthStencilDescriptor& d)
{
    Ref<DepthStencilState> state = MakeObject<DepthStencilState>();
    state->SetLabel(d.GetLabel().c_str());
    state->depthCompareFunction = d.depthCompareFunction;
    state->depthWriteEnabled = d.depthWriteEnabled;
    // A face without a descriptor leaves its flag false and the state's own defaults in place. The
    // values are copied, so the descriptor can be changed or released afterwards.
    const auto copyFace = [](const Ref<StencilDescriptor>& from, StencilDescriptor& to, bool& has)
    {
        has = bool(from);
        if (!from)
            return;
        to.stencilCompareFunction = from->stencilCompareFunction;
        to.stencilFailureOperation = from->stencilFailureOperation;
        to.depthFailureOperation = from->depthFailureOperation;
        to.depthStencilPassOperation = from->depthStencilPassOperation;
        to.readMask = from->readMask;
        to.writeMask = from->writeMask;
    };
    copyFace(d.frontFaceStencil, state->front, state->hasFront);
    copyFace(d.backFaceStencil, state->back, state->hasBack);
    return state;
}

Ref<RenderPipelineState> Device::NewRenderPipelineStateWithDescriptor(const RenderPipelineDescriptor& d, Error* error)
{
    // Reports why a check failed and returns an empty reference. The checks stop at the first
    // failure, and on success the error is left as it was.
    const auto fail = [error](const char* reason)
    {
        if (error != nullptr)
        {
            error->localizedDescription = "Invalid pipeline description";
            error->localizedFailureReason = reason;
        }
        return Ref<RenderPipelineState>();
    };
    if (!d.vertexFunction || d.vertexFunction->Type() != kFunctionTypeVertex)
        return fail("no vertex function");
    if (!d.fragmentFunction || d.fragmentFunction->Type() != kFunctionTypeFragment)
        return fail("no fragment function");
    // Format 0 marks an unused attribute. The index is tested before it is used on the layouts,
    // and a stride of 0 means that layout was never set up.
    for (const VertexAttribute& attribute : d.vertexDescriptor.attributes)
        if (attribute.format != 0 && (attribute.bufferIndex >= uint32_t(VertexDescriptor::kMaxLayouts) ||
                                      d.vertexDescriptor.layouts[attribute.bufferIndex].stride == 0))
            return fail("vertex attribute without a buffer layout");
    Ref<RenderPipelineState> state = MakeObject<RenderPipelineState>();
    state->SetLabel(d.label.c_str());
    // Only the names are kept, so the functions may be released once the pipeline state exists.
    state->vertexFunctionName = d.vertexFunction->Name();
    state->fragmentFunctionName = d.fragmentFunction->Name();
    for (int i = 0; i < RenderPipelineDescriptor::kMaxColorAttachments; ++i)
        state->colorAttachments[i] = d.colorAttachments[i];
    state->depthAttachmentPixelFormat = d.depthAttachmentPixelFormat;
    state->stencilAttachmentPixelFormat = d.stencilAttachmentPixelFormat;
    state->sampleCount = d.sampleCount;
    state->vertexDescriptor = d.vertexDescriptor;
    return state;
}

Ref<Device> NewDevice(const char* name)
{
    return MakeObject<Device>(name);
}
Ref<Bundle> NewBundle()
{
    return MakeObject<Bundle>();
}
namespace
{
bool IsClass(const DescriptorClass* descriptorClass, const char* name)
{
    // Compares names, not addresses. The New...Descriptor functions use it to return null when
    // handed a null class or the class of another descriptor.
    return descriptorClass != nullptr && std::strcmp(descriptorClass->Name(), name) == 0;
}
}  // namespace
Ref<TextureDescriptor> NewTextureDescriptor(const DescriptorClass* descriptorClass)
{
    return IsClass(descriptorClass, "MTLTextureDescriptor") ? MakeObject<TextureDescriptor>() : nullptr;
}
Ref<SamplerDescriptor> NewSamplerDescriptor(const DescriptorClass* descriptorClass)
{
    return IsClass(descriptorClass, "MTLSamplerDescriptor") ? MakeObject<SamplerDescriptor>() : nullptr;
}
Ref<RenderPassDescriptor> NewRenderPassDescriptor(const DescriptorClass* descriptorClass)
{
    return IsClass(descriptorClass, "MTLRenderPassDescriptor") ? MakeObject<RenderPassDescriptor>() : nullptr;
}
Ref<DepthStencilDescriptor> NewDepthStencilDescriptor(const DescriptorClass* descriptorClass)
{
    return IsClass(descriptorClass, "MTLDepthStencilDescriptor") ? MakeObject<DepthStencilDescriptor>() : nullptr;
}
Ref<StencilDescriptor> NewStencilDescriptor(const DescriptorClass* descriptorClass)
{
    return IsClass(descriptorClass, "MTLStencilDescriptor") ? MakeObject<StencilDescriptor>() : nullptr;
}
Ref<RenderPipelineDescriptor> NewRenderPipelineDescriptor(const DescriptorClass* descriptorClass)
{
    return IsClass(descriptorClass, "MTLRenderPipelineDescriptor") ? MakeObject<RenderPipelineDescriptor>() : nullptr;
}
Ref<Object> NewDrawable(const char* label)
{
    // A plain Object, not a Drawable, so PresentDrawable traces it but attaches no completion
    // handler and shows no picture.
    Ref<Object> drawable = MakeObject<Object>();
    drawable->SetLabel(label);
    return drawable;
}

// Layers and their drawables. The pool is shared with the drawables so that
// one completing after its layer went still has somewhere to report to.
struct Drawable::PoolState
{
    // Guards the slots, the picture last shown and the pending flag of each drawable, which the
    // completion thread changes while NextDrawable reads them.
    std::mutex mutex;
    std::condition_variable returned;
    // Pool and drawables refer to each other, a cycle that would keep both alive. Resetting these
    // slots, in the layer's destructor or in RebuildPool, is what breaks it.
    Ref<Drawable> drawables[3];
    Layer::Shown shown;
};

Drawable::Drawable(std::shared_ptr<PoolState> pool, Ref<Texture> texture)
    : m_Pool(std::move(pool)), m_Texture(std::move(texture))
{
}

void Drawable::MarkPresented()
{
    std::lock_guard<std::mutex> lock(m_Pool->mutex);
    m_Pending = true;
}

void Drawable::PresentCompleted(Ref<Drawable>& self)
{
    Drawable* drawable = self.Get();
    // A copy of the pointer, because the reset below may destroy the drawable along with its own.
    // It is declared before the lock, so the mutex is released before the pool can go.
    const std::shared_ptr<PoolState> pool = drawable->m_Pool;
    std::lock_guard<std::mutex> lock(pool->mutex);
    Layer::Shown& shown = pool->shown;
    const Texture& texture = *drawable->m_Texture.Get();
    shown.width = texture.Width();
    shown.height = texture.Height();
    shown.pixelFormat = texture.GetPixelFormat();
    const uint8_t* bytes = texture.LevelData(0, 0);
    // The pixels are copied, so LastShown stays right after the drawable is handed out and drawn
    // over again.
    shown.bytes.assign(bytes, bytes + texture.LevelBytes(0));
    shown.drawable = drawable->GetLabel();
    ++shown.count;
    // The presentation's reference goes before the drawable counts as free,
    // so a waiting taker finds it held by the pool alone.
    bool pooled = false;
    // Looked up before the reset. If the pool was rebuilt or its layer has gone, self may hold the
    // last reference, and the drawable must not be touched afterwards; if it is in a slot, the
    // lock keeps it there.
    for (const Ref<Drawable>& entry : pool->drawables)
        pooled = pooled || entry.Get() == drawable;
    self.Reset();
    if (pooled)
        drawable->m_Pending = false;
    pool->returned.notify_all();
}

Layer::Layer() : m_Pool(std::make_shared<Drawable::PoolState>()) {}

Layer::~Layer()
{
    // The drawables refer to the pool: drop the pool's references to them.
    std::lock_guard<std::mutex> lock(m_Pool->mutex);
    // Destroys the drawables nobody else holds. The layer's own m_Pool keeps the pool, and the
    // mutex locked here, alive meanwhile; a drawable still in use keeps the pool beyond that.
    for (Ref<Drawable>& drawable : m_Pool->drawables)
        drawable.Reset();
}

void Layer::SetDevice(Device* device)
{
    // Like the other setters that affect the textures, this only marks the pool as stale.
    // NextDrawable rebuilds it, so several changes in a row cost one rebuild.
    if (device != m_Device.Get())
        m_PoolValid = false;
    m_Device = Ref<Device>::Share(device);
}

void Layer::SetPixelFormat(uint32_t format)
{
    if (format != m_PixelFormat)
        m_PoolValid = false;
    m_PixelFormat = format;
}

void Layer::SetDrawableSize(double width, double height)
{
    // Compared in whole pixels, with negatives taken as 0: going from 100.2 to 100.7 keeps the
    // pool.
    if (uint32_t(std::max(0.0, width)) != uint32_t(std::max(0.0, m_DrawableWidth)) ||
        uint32_t(std::max(0.0, height)) != uint32_t(std::max(0.0, m_DrawableHeight)))
        m_PoolValid = false;
    m_DrawableWidth = width;
    m_DrawableHeight = height;
}

void Layer::SetBackgroundColor(const double rgba[4])
{
    std::copy(rgba, rgba + 4, m_Background);
}

void Layer::RebuildPool()
{
    // Set even when a slot below stays empty, so a failed texture is not tried again until device,
    // format or size changes.
    m_PoolValid = true;
    Ref<TextureDescriptor> d = MakeObject<TextureDescriptor>();
    d->pixelFormat = m_PixelFormat;
    d->width = uint32_t(std::max(0.0, m_DrawableWidth));
    d->height = uint32_t(std::max(0.0, m_DrawableHeight));
    std::lock_guard<std::mutex> lock(m_Pool->mutex);
    for (int i = 0; i < 3; ++i)
    {
        // Lets go of the old drawable first. One still held by a taker or a presentation lives on
        // until that reference goes, but never returns to the pool.
        m_Pool->drawables[i].Reset();
        if (!m_Device || d->width == 0 || d->height == 0)
            continue;
        Ref<Texture> texture = m_Device->NewTextureWithDescriptor(*d.Get());
        if (!texture)
            continue;
        // A labelled layer's drawables carry its label: traces tell layers apart.
        const std::string prefix = GetLabel().empty() ? std::string() : GetLabel() + " ";
        texture->SetLabel((prefix + Format("drawableTexture%d", i)).c_str());
        // Counted by hand because this object does not come from MakeObject; Release lowers the
        // count all the same.
        g_LiveObjects.fetch_add(1, std::memory_order_acq_rel);
        m_Pool->drawables[i] = Ref<Drawable>::Adopt(new Drawable(m_Pool, std::move(texture)));
        m_Pool->drawables[i]->SetLabel((prefix + Format("drawable%d", i)).c_str());
    }
}

Ref<Drawable> Layer::NextDrawable()
{
    // Must come before the lock below, since RebuildPool takes the same mutex.
    if (!m_PoolValid)
        RebuildPool();
    std::unique_lock<std::mutex> lock(m_Pool->mutex);
    // A drawable still being presented comes back when its buffer completes:
    // wait for that, up to a second, as the real layer does. One held by its
    // taker never comes back by waiting.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (;;)
    {
        bool pending = false;
        for (Ref<Drawable>& drawable : m_Pool->drawables)
        {
            if (!drawable)
                continue;
            // Free: not waiting for its presentation and held by the pool alone.
            if (!drawable->m_Pending && drawable->RefCount() == 1)
            {
                AddTraceLine("nextDrawable " + NameOf(drawable.Get()));
                // Returning a copy raises the count to 2, which marks the drawable as taken while
                // the pool is still locked.
                return drawable;
            }
            pending = pending || drawable->m_Pending;
        }
        // Waiting releases the lock so that PresentCompleted can get in, and each wake scans the
        // slots again. The deadline was fixed before the loop, so repeated wakes cannot stretch
        // the wait. With nothing pending, as in an empty pool, it gives up at once.
        if (!pending || m_Pool->returned.wait_until(lock, deadline) == std::cv_status::timeout)
            break;
    }
    AddTraceLine("nextDrawable none for " + NameOf(this));
    return nullptr;
}

Layer::Shown Layer::LastShown() const
{
    // Returns a copy made under the lock, so the caller can read it while further pictures are
    // being presented.
    std::lock_guard<std::mutex> lock(m_Pool->mutex);
    return m_Pool->shown;
}

Ref<Layer> NewLayer()
{
    return MakeObject<Layer>();
}

}  // namespace MetalKit
