#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "Benchmarks/BenchmarkDataSize.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Player/AssetBundle.h"

namespace
{
// Looking an asset up by its full path in a bundle of 10,000 entries whose
// objects are loaded, against equal_range on a multimap of the same
// lower-case keys. A bare name walks the table by design and is not timed.
const int kEntries = (int)BenchmarkDataSize(10000);
AssetBundle* s_Bundle = nullptr;
std::multimap<std::string, int32_t> s_Peer;
std::vector<std::string> s_Names;

void MakeBundle(const benchmark::State&)
{
    if (s_Bundle != nullptr)
        return;
    s_Bundle = static_cast<AssetBundle*>(ConstructObjectWithLabel<AssetBundle>(kMemBaseObject, kCreateObjectDefault));
    for (int i = 0; i < kEntries; ++i)
    {
        std::string key = "assets/folder" + std::to_string(i % 100) + "/asset" + std::to_string(i) + ".png";
        AssetInfo info;
        info.asset = PPtr<Object>(2 * i + 2);
        s_Bundle->m_Container.insert(std::make_pair(key, info));
        s_Peer.insert(std::make_pair(key, 2 * i + 2));
        if (i % 97 == 0)
            s_Names.push_back(key);
    }
}

void AssetBundleFindByPath10k_Ours(benchmark::State& state)
{
    size_t next = 0;
    for (auto _ : state)
    {
        AssetBundle::Range range = s_Bundle->FindEntriesByName(s_Names[next]);
        benchmark::DoNotOptimize(range.first->second.asset.GetInstanceID());
        next = next + 1 == s_Names.size() ? 0 : next + 1;
    }
}
BENCHMARK(AssetBundleFindByPath10k_Ours)->Setup(MakeBundle);

void AssetBundleFindByPath10k_Peer(benchmark::State& state)
{
    size_t next = 0;
    for (auto _ : state)
    {
        auto range = s_Peer.equal_range(s_Names[next]);
        benchmark::DoNotOptimize(range.first->second);
        next = next + 1 == s_Names.size() ? 0 : next + 1;
    }
}
BENCHMARK(AssetBundleFindByPath10k_Peer)->Setup(MakeBundle);
}  // namespace
