// The GI input post-processing of a 1024 x 1024 Meta-pass image (one
// dilation pass and one halving) against the same steps written by hand, and
// against a memcpy of the same bytes as its bound; and
// the GI content hash of a material with 30 properties against one
// SpookyHash over the same names and values laid end to end.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Files/Hashes.h"
#include "Runtime/GI/GIInputHashes.h"
#include "Runtime/GI/GIInputImage.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Shaders/Material.h"

namespace
{
const int kSide = 1024;

// Charts as rendered at twice the input size: islands of 30 x 30 covered
// texels with two-texel gutters (12% of the image empty), which one pass fills.
const std::vector<uint8_t>& MetaImage()
{
    static const std::vector<uint8_t> image = []
    {
        std::vector<uint8_t> bytes(size_t(kSide) * kSide * 4, 0);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
            {
                if (x % 32 >= 30 || y % 32 >= 30)
                    continue;
                uint8_t* texel = &bytes[(size_t(y) * kSide + x) * 4];
                texel[0] = uint8_t(x);
                texel[1] = uint8_t(y);
                texel[2] = uint8_t(x ^ y);
                texel[3] = 255;
            }
        return bytes;
    }();
    return image;
}

void PostProcessGIInputImage_Ours(benchmark::State& state)
{
    const std::vector<uint8_t>& image = MetaImage();
    std::vector<uint8_t> out(size_t(kSide / 2) * (kSide / 2) * 4);
    for (auto _ : state)
    {
        PostProcessGIInputImage(image.data(), kSide, kSide, 1, 1, out.data(), nullptr);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(PostProcessGIInputImage_Ours)->Unit(benchmark::kMicrosecond);

// A careful hand-written post-process: one dilation pass from the image into
// a scratch image (covered texels copied, each empty one filled from its
// covered 3 x 3 neighbours weighted by their coverage, in whole numbers: the
// weights' 1/255 cancels), then the truncating 2 x 2 box halving into the
// output. Its scratch image is made once, outside the timing, where ours takes
// its scratch per call.
void PeerDilate(const uint8_t* in, uint8_t* out, int width, int height)
{
    for (int y = 0; y < height; ++y)
    {
        const int top = y > 0 ? y - 1 : 0, bottom = y + 1 < height ? y + 1 : y;
        for (int x = 0; x < width; ++x)
        {
            const uint8_t* texel = in + (size_t(y) * width + x) * 4;
            uint8_t* target = out + (size_t(y) * width + x) * 4;
            if (texel[3] != 0)
            {
                std::memcpy(target, texel, 4);
                continue;
            }
            const int left = x > 0 ? x - 1 : 0, right = x + 1 < width ? x + 1 : x;
            uint32_t sum[3] = {0, 0, 0}, weight = 0, count = 0;
            for (int ny = top; ny <= bottom; ++ny)
                for (int nx = left; nx <= right; ++nx)
                {
                    const uint8_t* n = in + (size_t(ny) * width + nx) * 4;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += uint32_t(n[c]) * n[3];
                    weight += n[3];
                    count += n[3] != 0;
                }
            if (count == 0)
            {
                std::memset(target, 0, 4);
                continue;
            }
            for (int c = 0; c < 3; ++c)
                target[c] = uint8_t(sum[c] / weight);
            target[3] = uint8_t(weight / count);
        }
    }
}

void PeerHalve(const uint8_t* in, uint8_t* out, int width, int height)
{
    const size_t row = size_t(width) * 4;
    for (int y = 0; y < height / 2; ++y)
    {
        const uint8_t* top = in + size_t(2 * y) * row;
        const uint8_t* bottom = top + row;
        uint8_t* target = out + size_t(y) * (width / 2) * 4;
        for (int x = 0; x < width / 2 * 4; ++x)
        {
            const int p = (x >> 2) * 8 + (x & 3);
            target[x] = uint8_t((top[p] + top[p + 4] + bottom[p] + bottom[p + 4]) >> 2);
        }
    }
}

void PostProcessGIInputImage_Peer(benchmark::State& state)
{
    const std::vector<uint8_t>& image = MetaImage();
    std::vector<uint8_t> scratch(image.size());
    std::vector<uint8_t> out(size_t(kSide / 2) * (kSide / 2) * 4);
    std::vector<uint8_t> ours(out.size());
    PostProcessGIInputImage(image.data(), kSide, kSide, 1, 1, ours.data(), nullptr);
    PeerDilate(image.data(), scratch.data(), kSide, kSide);
    PeerHalve(scratch.data(), out.data(), kSide, kSide);
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] != ours[i])
        {
            state.SkipWithError("the hand-written post-process differs from ours");
            return;
        }
    for (auto _ : state)
    {
        PeerDilate(image.data(), scratch.data(), kSide, kSide);
        PeerHalve(scratch.data(), out.data(), kSide, kSide);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(PostProcessGIInputImage_Peer)->Unit(benchmark::kMicrosecond);

// Moving the bytes once: no post-process can take less.
void PostProcessGIInputImage_Bound(benchmark::State& state)
{
    const std::vector<uint8_t>& image = MetaImage();
    std::vector<uint8_t> out(image.size());
    for (auto _ : state)
    {
        std::memcpy(out.data(), image.data(), image.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(PostProcessGIInputImage_Bound)->Unit(benchmark::kMicrosecond);

const int kProperties = 30;

struct MaterialData
{
    Vantu::Material* material = nullptr;
    std::vector<uint8_t> flat;
};

MaterialData& Material30()
{
    static MaterialData made = []
    {
        EnsureEngineClassesInitialized();
        MaterialData data;
        data.material = MakeLiveObject<Vantu::Material>();
        data.material->SetHideFlags(61);
        Shadrel::VantuPropertySheet& saved = data.material->GetSavedProperties();
        for (int i = 0; i < kProperties; ++i)
        {
            const std::string name = "_GIBenchProperty" + std::to_string(i);
            const int32_t id = FastPropertyName::Intern(name.c_str());
            data.flat.insert(data.flat.end(), name.begin(), name.end());
            if (i % 3 == 0)
            {
                Shadrel::VantuTexEnv tex;
                tex.scale[0] = float(i);
                saved.texEnvs[id] = tex;
                const uint8_t* p = reinterpret_cast<const uint8_t*>(tex.scale);
                data.flat.insert(data.flat.end(), p, p + 16);
            }
            else if (i % 3 == 1)
            {
                const float value = float(i) * 0.5f;
                saved.floats[id] = value;
                const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
                data.flat.insert(data.flat.end(), p, p + 4);
            }
            else
            {
                const Vector4f color(float(i), 0.5f, 0.25f, 1.0f);
                saved.colors[id] = color;
                const uint8_t* p = reinterpret_cast<const uint8_t*>(&color);
                data.flat.insert(data.flat.end(), p, p + 16);
            }
        }
        return data;
    }();
    return made;
}

void HashMaterialForGI_Ours(benchmark::State& state)
{
    MaterialData& data = Material30();
    for (auto _ : state)
    {
        Hash128 hash = HashMaterialForGI(data.material);
        benchmark::DoNotOptimize(hash);
    }
}
BENCHMARK(HashMaterialForGI_Ours);

void HashMaterialForGI_Peer(benchmark::State& state)
{
    MaterialData& data = Material30();
    for (auto _ : state)
    {
        uint64_t a = 0, b = 0;
        SpookyHash128(data.flat.data(), data.flat.size(), &a, &b);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(HashMaterialForGI_Peer);
}  // namespace
