// The preferences file: the decoder reads a file another build, a full disk
// or a hand edit may have left, record by record up to the first bad one.
// Whatever it reads must come back whole when written again.
#include <cstdlib>
#include <string>

#include "Fuzz/FuzzTarget.h"
#include "Platform/Foundation/UserDefaultsFile.h"

using Foundation::DecodeUserDefaults;
using Foundation::EncodeUserDefaults;
using Foundation::UserDefaultsDecodeResult;
using Foundation::UserDefaultsMap;
using Foundation::UserDefaultsValue;

void VantuFuzzWriteSeeds(const char* folder)
{
    UserDefaultsMap values;
    std::string empty = EncodeUserDefaults(values);
    VantuFuzzWriteSeed(folder, "empty", empty.data(), empty.size());

    values["VantuGraphicsQuality"] = UserDefaultsValue::Integer(3);
    values["player name"] = UserDefaultsValue::String("Ada");
    values[""] = UserDefaultsValue::String("");
    UserDefaultsValue precise;
    precise.kind = UserDefaultsValue::kNumber;
    precise.typeCode = 'd';
    precise.bits = 0x400921FB54442D18ull;
    values["volume"] = precise;
    std::string several = EncodeUserDefaults(values);
    VantuFuzzWriteSeed(folder, "several", several.data(), several.size());
    // A later record of a key replaces an earlier one.
    std::string repeated = several + several.substr(8);
    VantuFuzzWriteSeed(folder, "repeated", repeated.data(), repeated.size());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    UserDefaultsMap values;
    UserDefaultsDecodeResult result = DecodeUserDefaults(reinterpret_cast<const char*>(data), size, values);
    if (result.validBytes > size || result.intact != (result.validBytes == size && size != 0))
        abort();

    // What was read is written and read again unchanged.
    std::string again = EncodeUserDefaults(values);
    UserDefaultsMap reread;
    if (!DecodeUserDefaults(again.data(), again.size(), reread).intact || reread.size() != values.size())
        abort();
    for (const auto& [key, value] : values)
    {
        auto found = reread.find(key);
        if (found == reread.end() || found->second.kind != value.kind || found->second.text != value.text ||
            (value.kind == UserDefaultsValue::kNumber &&
             (found->second.typeCode != value.typeCode || found->second.bits != value.bits)))
            abort();
    }
    return 0;
}
