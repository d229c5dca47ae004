#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/Foundation/UserDefaults.h"
#include "Runtime/Player/PlayerPrefs.h"

namespace
{
// A store of 10,000 keys the way a game keeps its saves: slot and item
// names with short values.
const int kKeyCount = 10000;

std::vector<std::string> s_Keys;
std::string s_Folder;
// The configuration folder in force before the store's, put back at tear-down
// so that no later benchmark of the program looks in a removed folder.
bool s_HadConfigHome = false;
std::string s_ConfigHome;

std::string ValueOf(int i)
{
    return "value of entry " + std::to_string(i * 7919 % 100000) + " with some text";
}

// The store lives in a configuration folder of its own beside the benchmark
// program (in the build tree), made and removed here.
void CreateStore(const benchmark::State&)
{
    std::error_code error;
    std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    if (error || folder.empty())
        folder = std::filesystem::current_path();
    std::string pattern = (folder / "PlayerPrefsBenchXXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        abort();
    s_Folder = pattern;
    const char* configHome = getenv("XDG_CONFIG_HOME");
    s_HadConfigHome = configHome != nullptr;
    s_ConfigHome = configHome != nullptr ? configHome : "";
    setenv("XDG_CONFIG_HOME", s_Folder.c_str(), 1);
    Foundation::UserDefaults::ResetStandard();
    s_Keys.clear();
    for (int i = 0; i < kKeyCount; ++i)
    {
        s_Keys.push_back("Save" + std::to_string(i % 10) + ".Inventory.Item" + std::to_string(i));
        PlayerPrefs::SetString(s_Keys.back(), ValueOf(i));
    }
    PlayerPrefs::Sync();
}

void RemoveStore(const benchmark::State&)
{
    Foundation::UserDefaults::ResetStandard();
    std::error_code error;
    std::filesystem::remove_all(s_Folder, error);
    if (s_HadConfigHome)
        setenv("XDG_CONFIG_HOME", s_ConfigHome.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    s_Keys.clear();
    s_Keys.shrink_to_fit();
}

void PlayerPrefsGetString_Ours(benchmark::State& state)
{
    // Both sides must find every key with its own value, or the pair
    // measures misses.
    for (int i = 0; i < kKeyCount; i += 997)
    {
        if (PlayerPrefs::GetString(s_Keys[(size_t)i]) != ValueOf(i))
            return state.SkipWithError("the store lost a key");
    }
    size_t next = 0;
    for (auto _ : state)
    {
        std::string value = PlayerPrefs::GetString(s_Keys[next]);
        benchmark::DoNotOptimize(value.data());
        next = next + 1 == s_Keys.size() ? 0 : next + 1;
    }
}

void PlayerPrefsGetString_Peer(benchmark::State& state)
{
    std::unordered_map<std::string, std::string> map;
    for (int i = 0; i < kKeyCount; ++i)
        map[s_Keys[(size_t)i]] = ValueOf(i);
    const std::string none;
    for (int i = 0; i < kKeyCount; i += 997)
    {
        auto found = map.find(s_Keys[(size_t)i]);
        if (found == map.end() || found->second != ValueOf(i))
            return state.SkipWithError("the map lost a key");
    }
    size_t next = 0;
    for (auto _ : state)
    {
        auto found = map.find(s_Keys[next]);
        std::string value = found != map.end() ? found->second : none;
        benchmark::DoNotOptimize(value.data());
        next = next + 1 == s_Keys.size() ? 0 : next + 1;
    }
}

// Writing the whole store: ours after one change, against writing the same
// number of bytes to a temporary file, flushing it, renaming it over and
// flushing the folder so that the rename too survives a power cut, as ours
// does.
void PlayerPrefsSync_Ours(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state)
    {
        PlayerPrefs::SetInt("Counter", ++i);
        PlayerPrefs::Sync();
    }
}

void PlayerPrefsSync_Peer(benchmark::State& state)
{
    const std::string path = Foundation::UserDefaults::Standard().GetPath();
    std::error_code error;
    std::string bytes((size_t)std::filesystem::file_size(path, error), 'x');
    const std::string temporary = s_Folder + "/peer.tmp";
    const std::string target = s_Folder + "/peer.dat";
    for (auto _ : state)
    {
        int file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (file < 0 || write(file, bytes.data(), bytes.size()) != (ssize_t)bytes.size() || fsync(file) != 0)
            abort();
        close(file);
        if (rename(temporary.c_str(), target.c_str()) != 0)
            abort();
        int folder = open(s_Folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (folder < 0 || fsync(folder) != 0)
            abort();
        close(folder);
    }
}
}  // namespace

BENCHMARK(PlayerPrefsGetString_Ours)->Setup(CreateStore)->Teardown(RemoveStore);
BENCHMARK(PlayerPrefsGetString_Peer)->Setup(CreateStore)->Teardown(RemoveStore);
BENCHMARK(PlayerPrefsSync_Ours)->Setup(CreateStore)->Teardown(RemoveStore)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlayerPrefsSync_Peer)->Setup(CreateStore)->Teardown(RemoveStore)->Unit(benchmark::kMicrosecond);
