// Text conversion from UTF-8 to UTF-16, against ICU's.
#include <benchmark/benchmark.h>
#include <unicode/ustring.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Strings/UTF8ToUTF16.h"

namespace
{
// 1 MiB of the text a game shows: mostly ASCII with accented letters, a few
// symbols and an emoji now and then.
const std::string& MixedText()
{
    static const std::string text = []
    {
        const char* const pieces[] = {
            "The caravan reached the ruined tower before nightfall. ",
            "Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
            "e, na\xC3\xAFve r\xC3\xA9sum\xC3\xA9. ",
            "Gold: 1,250 \xE2\x82\xAC \xE2\x80\x94 durability 87%. ",
            "Stra\xC3\x9F"
            "e gr\xC3\xBC\xC3\x9F"
            "en \xF0\x9F\x98\x80 ",
            "Press [E] to open the chest; hold [Shift] to sprint. ",
        };
        std::string result;
        for (size_t i = 0; result.size() < (1u << 20); ++i)
            result += pieces[i % 5];
        // Whole sequences only: cut at the last ASCII byte within 1 MiB.
        size_t end = 1u << 20;
        while (end > 0 && (unsigned char)result[end - 1] >= 0x80)
            --end;
        result.resize(end);
        return result;
    }();
    return text;
}

void UTF8ToUTF16_Ours(benchmark::State& state)
{
    const std::string& text = MixedText();
    std::vector<uint16_t> out(text.size());
    for (auto _ : state)
    {
        int32_t count = 0;
        bool ok = UTF8ToUTF16(text.data(), (int32_t)text.size(), out.data(), &count);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}

// ICU's conversion, the library a user would take for it.
void UTF8ToUTF16_Peer(benchmark::State& state)
{
    const std::string& text = MixedText();
    std::vector<UChar> out(text.size());
    for (auto _ : state)
    {
        int32_t count = 0;
        UErrorCode error = U_ZERO_ERROR;
        u_strFromUTF8(out.data(), (int32_t)out.size(), &count, text.data(), (int32_t)text.size(), &error);
        benchmark::DoNotOptimize(error);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
}  // namespace

BENCHMARK(UTF8ToUTF16_Ours);
BENCHMARK(UTF8ToUTF16_Peer);
