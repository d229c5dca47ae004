// Finding a device's vertex declaration for a layout, against the plain
// ordered map from the 32 layout bytes a device would otherwise keep.
#include <benchmark/benchmark.h>
#include <tsl/robin_map.h>

#include <array>
#include <list>
#include <random>
#include <string_view>
#include <vector>

#include "Runtime/GfxDevice/VertexDeclarationCache.h"

namespace
{
// Both benchmarks time the same million lookups, drawn from 64 prepared layouts that Input builds
// once and shares between them. Each makes its store empty before the timed loop and keeps it
// across iterations, adding a declaration when a layout is missing. On both sides the declarations
// live in a std::list, and the lookup yields a pointer into it.
const int kLayoutCount = 64;
const int kLookups = 1000000;

typedef std::array<uint8_t, 32> Layout;

struct LayoutHash
{
    size_t operator()(const Layout& layout) const
    {
        // The view carries its length, so zero bytes in a layout are hashed like the others and do
        // not end the key.
        return std::hash<std::string_view>()(
            std::string_view(reinterpret_cast<const char*>(layout.data()), layout.size()));
    }
};

class BenchmarkCache : public VertexDeclarationCache
{
public:
    // Clear has to run here: after this destructor, virtual calls no longer reach the overrides
    // below, and m_Storage is gone.
    ~BenchmarkCache() override { Clear(); }

protected:
    VertexDeclaration* CreateVertexDeclaration(const void*) override
    {
        // A list does not move its elements as it grows, so pointers given out earlier stay valid.
        // m_Storage owns them, which leaves DestroyVertexDeclaration nothing to free.
        m_Storage.emplace_back();
        return &m_Storage.back();
    }
    void DestroyVertexDeclaration(VertexDeclaration*) override {}

private:
    std::list<VertexDeclaration> m_Storage;
};

// Layouts as meshes make them: position always first, then a varying set of
// channels at growing offsets, so that keys share their leading bytes.
struct Lookups
{
    std::vector<Layout> layouts;
    std::vector<int> order;

    Lookups() : layouts(kLayoutCount), order(kLookups)
    {
        for (int i = 0; i < kLayoutCount; ++i)
        {
            Layout& layout = layouts[i];
            layout.fill(0);
            layout[2] = 0;
            layout[3] = 3;
            uint8_t offset = 12;
            for (int channel = 1; channel < 8; ++channel)
            {
                // The bits of i pick the channels, so no two layouts are equal. For i = 5, channel
                // 1 gets offset 12 and channel 3 offset 20; i stays below 64, so channel 7 is not
                // picked.
                if ((i >> (channel - 1)) & 1)
                {
                    layout[channel * 4 + 1] = offset;
                    layout[channel * 4 + 3] = channel == 2 ? 4 : 2;
                    offset += 8;
                }
            }
        }
        std::mt19937 random(4181);
        for (int& index : order)
            index = (int)(random() % kLayoutCount);
    }
};

const Lookups& Input()
{
    static Lookups lookups;
    return lookups;
}

void GetVertexDeclaration_Ours(benchmark::State& state)
{
    const Lookups& input = Input();
    BenchmarkCache cache;
    for (auto _ : state)
    {
        for (int index : input.order)
            benchmark::DoNotOptimize(cache.GetVertexDeclaration(input.layouts[index].data()));
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(GetVertexDeclaration_Ours)->Unit(benchmark::kMillisecond);

void GetVertexDeclaration_Peer(benchmark::State& state)
{
    const Lookups& input = Input();
    tsl::robin_map<Layout, void*, LayoutHash> declarations;
    std::list<VertexDeclaration> storage;
    for (auto _ : state)
    {
        for (int index : input.order)
        {
            const Layout& layout = input.layouts[index];
            auto found = declarations.find(layout);
            if (found == declarations.end())
            {
                storage.emplace_back();
                // Inserting can rehash the map and invalidate its iterators, so found takes the
                // one emplace returns.
                found = declarations.emplace(layout, &storage.back()).first;
            }
            benchmark::DoNotOptimize(found->second);
        }
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(GetVertexDeclaration_Peer)->Unit(benchmark::kMillisecond);
}  // namespace
