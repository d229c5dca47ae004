// The game-centre answers and the notification payloads: answers drained from
// the queue one per frame against the same managed calls made directly, and a
// payload read into a record against the bare list library parsing the same
// bytes and walking its dictionary.
#include <benchmark/benchmark.h>
#include <plist/plist.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Foundation/PropertyList.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Player/GameCenterService.h"
#include "Runtime/Player/RemoteNotificationRecord.h"

namespace
{
// The depth the queue reaches in each iteration, and the number of direct calls the peer makes in
// its place.
const int kAnswers = 1000;
const char kNamespace[] = "VantuEngine.SocialPlatforms.GameCenter";

// Starts the shared script runtime, or marks the run as skipped with an error. The caller has to
// return on false, before its timed loop, because both the queue and the direct calls need a
// running runtime.
bool ScriptsReady(benchmark::State& state)
{
    if (!StartSharedScriptingRuntime())
    {
        state.SkipWithError("the script runtime did not start");
        return false;
    }
    return true;
}

void QueuedAnswers_Ours(benchmark::State& state)
{
    if (!ScriptsReady(state))
        return;
    for (auto _ : state)
    {
        // All answers are queued before the first is run, so the queue holds 1000 entries at its
        // fullest and the drain needs 1000 calls, one for each answer.
        for (int i = 0; i < kAnswers; ++i)
            QueueGameCenterCallback("ScoreCallbackWrapper", 1);
        for (int frame = 0; frame < kAnswers; ++frame)
            RunQueuedGameCenterCallback();
    }
    state.SetItemsProcessed(state.iterations() * kAnswers);
}
BENCHMARK(QueuedAnswers_Ours);

void QueuedAnswers_Peer(benchmark::State& state)
{
    if (!ScriptsReady(state))
        return;
    for (auto _ : state)
    {
        for (int i = 0; i < kAnswers; ++i)
        {
            // The invocation is built anew for each answer, so finding the method by name is part
            // of the peer's timed cost, as is adding the argument.
            ScriptingInvocation invocation = ScriptingInvocation::ScriptingInvocationByName(
                "", kNamespace, "GameCenterPlatform", "ScoreCallbackWrapper");
            invocation.arguments.AddInt(1);
            ScriptingException* exception = nullptr;
            benchmark::DoNotOptimize(invocation.Invoke(&exception));
        }
    }
    state.SetItemsProcessed(state.iterations() * kAnswers);
}
BENCHMARK(QueuedAnswers_Peer);

// About 4 KiB of XML: the alert entry and 50 keys of the sender's own.
const std::vector<uint8_t>& PayloadBytes()
{
    // Built once, on the first call, and shared by both payload benchmarks so that they parse
    // identical bytes. Each benchmark asks for it before its loop, which keeps the writing out of
    // the measurement.
    static const std::vector<uint8_t> bytes = []
    {
        using Foundation::PropertyList;
        PropertyList alert;
        alert.Set("body", PropertyList::Text("The storm reaches the camp tonight"));
        PropertyList aps;
        aps.Set("alert", alert);
        aps.Set("badge", PropertyList::Integer(2));
        aps.Set("sound", PropertyList::Text("wind"));
        PropertyList payload;
        payload.Set("aps", aps);
        for (int i = 0; i < 50; ++i)
        {
            // Two digits keep the keys distinct and equally long: i = 7 gives camp07, six
            // characters and a terminator, well within 16.
            char key[16];
            std::snprintf(key, sizeof(key), "camp%02d", i);
            payload.Set(key, PropertyList::Text("supply crate " + std::to_string(i) + " left by the river"));
        }
        return Foundation::WritePropertyList(payload, Foundation::PropertyListFormat::XML);
    }();
    return bytes;
}

void PayloadRecord_Ours(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = PayloadBytes();
    for (auto _ : state)
    {
        // A fresh list for each iteration, since the record takes it over by move and leaves
        // nothing to reuse.
        Foundation::PropertyList payload;
        Foundation::ReadPropertyList(bytes.data(), bytes.size(), payload);
        RemoteNotificationRecord record(std::move(payload));
        benchmark::DoNotOptimize(record.badge);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}
BENCHMARK(PayloadRecord_Ours);

void PayloadRecord_Peer(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = PayloadBytes();
    for (auto _ : state)
    {
        plist_t root = nullptr;
        plist_from_xml(reinterpret_cast<const char*>(bytes.data()), uint32_t(bytes.size()), &root);
        // Sums the lengths of the strings at the top level only. The aps entry is a dictionary and
        // adds nothing; the 50 camp strings are 32 characters for i below 10 and 33 after, so the
        // sum is 10 * 32 + 40 * 33 = 1640.
        size_t seen = 0;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(root, &iterator);
        for (;;)
        {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(root, iterator, &key, &value);
            // A null key is how the iterator reports the end of the dictionary.
            if (key == nullptr)
                break;
            uint64_t length = 0;
            if (plist_get_node_type(value) == PLIST_STRING)
                seen += plist_get_string_ptr(value, &length) != nullptr ? size_t(length) : 0;
            // The key is a copy that the caller must free, while the value still belongs to the
            // tree and must not be freed here.
            free(key);
        }
        free(iterator);
        // Frees the whole tree, including the values handed out by the walk, so it comes after the
        // last use of them.
        plist_free(root);
        benchmark::DoNotOptimize(seen);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}
BENCHMARK(PayloadRecord_Peer);
}  // namespace
