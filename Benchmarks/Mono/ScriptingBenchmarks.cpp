// The script bridge against the bare runtime calls it wraps.
#include <benchmark/benchmark.h>
#include <mono/metadata/object.h>
#include <unicode/ustring.h>

#include <string>

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"

namespace
{
// Times an empty script call and the conversion of a long managed string to UTF-8, each once
// through the engine's wrapper and once through Mono or ICU directly. Both sides of a pair take
// their subject from the same helper, which starts the shared runtime first. If that start fails,
// the helper marks the state as skipped and hands back a null method or string, and the benchmark
// returns before its timing loop. The string is built on first use and shared by both conversions.
ScriptingMethod EmptyMethod(benchmark::State& state)
{
    if (!StartSharedScriptingRuntime())
    {
        state.SkipWithError("the script runtime did not start");
        return ScriptingMethod();
    }
    return FixtureMethod("Calls", "Empty");
}

void ScriptInvokeEmpty_Ours(benchmark::State& state)
{
    ScriptingMethod method = EmptyMethod(state);
    if (method.IsNull())
        return;
    // Built once outside the loop, so the timing covers Invoke and not the set-up of the
    // invocation.
    ScriptingInvocation invocation(method);
    for (auto _ : state)
    {
        ScriptingException* exception = nullptr;
        benchmark::DoNotOptimize(invocation.Invoke(&exception));
        benchmark::DoNotOptimize(exception);
    }
}
BENCHMARK(ScriptInvokeEmpty_Ours);

void ScriptInvokeEmpty_Peer(benchmark::State& state)
{
    ScriptingMethod method = EmptyMethod(state);
    if (method.IsNull())
        return;
    MonoMethod* monoMethod = reinterpret_cast<MonoMethod*>(method.method);
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        // The two null arguments are the target object and the parameter array, which fits a
        // static method without parameters.
        benchmark::DoNotOptimize(mono_runtime_invoke(monoMethod, nullptr, nullptr, &exception));
        benchmark::DoNotOptimize(exception);
    }
}
BENCHMARK(ScriptInvokeEmpty_Peer);

// One MiB of UTF-16: mostly ASCII with accented letters, symbols and
// surrogate pairs mixed in, as game text is.
ScriptingString* MakeMebibyteString(benchmark::State& state)
{
    if (!StartSharedScriptingRuntime())
    {
        state.SkipWithError("the script runtime did not start");
        return nullptr;
    }
    // Kept alive by a strong handle for the whole run.
    static ScriptingString* s_String = nullptr;
    if (s_String == nullptr)
    {
        // The literal is split before the "e" because a hex escape takes in as many hex digits as
        // follow it. One pattern is 65 bytes of UTF-8 but 59 UTF-16 units.
        const std::string pattern =
            "The quick brown fox jumps over the lazy dog. Gr\xC3\xBC\xC3\x9F"
            "e \xE2\x82\xAC 42 \xF0\x9F\x98\x80 ";
        std::string text;
        while (text.size() < (1u << 19))
            text += pattern;
        s_String = ScriptingStringNew(text.c_str());
        ScriptingGCHandleNew(s_String);
    }
    return s_String;
}

void StringToUTF8_Ours(benchmark::State& state)
{
    ScriptingString* string = MakeMebibyteString(state);
    if (string == nullptr)
        return;
    for (auto _ : state)
    {
        std::string utf8 = ScriptingStringToUTF8(string);
        benchmark::DoNotOptimize(utf8.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * 2 *
                            mono_string_length(reinterpret_cast<MonoString*>(string)));
}
BENCHMARK(StringToUTF8_Ours);

void StringToUTF8_Peer(benchmark::State& state)
{
    ScriptingString* string = MakeMebibyteString(state);
    if (string == nullptr)
        return;
    // ICU converting the string's UTF-16 into a buffer of the caller's, as
    // the engine's conversion fills its own.
    MonoString* text = reinterpret_cast<MonoString*>(string);
    const UChar* chars = reinterpret_cast<const UChar*>(mono_string_chars(text));
    const int32_t length = mono_string_length(text);
    std::string utf8;
    for (auto _ : state)
    {
        int32_t needed = 0;
        UErrorCode error = U_ZERO_ERROR;
        // A UTF-16 unit needs at most 3 bytes of UTF-8, and a surrogate pair needs 4 for its two
        // units, so length * 3 has room for the whole result. The string keeps its capacity
        // between iterations.
        utf8.resize((size_t)length * 3);
        u_strToUTF8(utf8.data(), (int32_t)utf8.size(), &needed, chars, length, &error);
        utf8.resize((size_t)needed);
        benchmark::DoNotOptimize(utf8.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * 2 *
                            mono_string_length(reinterpret_cast<MonoString*>(string)));
}
BENCHMARK(StringToUTF8_Peer);
}  // namespace
