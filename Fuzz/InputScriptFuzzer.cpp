// The player's scripted input file: whatever it holds, the reader either
// gives records that keep the format's rules or stops on a numbered line.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Fuzz/FuzzTarget.h"
#include "Platform/Host/InputScript.h"
#include "Runtime/Input/InputManager.h"

namespace
{
// The parser passes a name as a pointer and a length, so the string is built from exactly that
// many bytes and no terminator is needed.
int LookUp(const char* name, size_t length)
{
    return InputManager::KeyCodeForName(std::string(name, length));
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    // Each pair is a seed name and its script. The lengths come from strlen, so a zero byte inside
    // a script would cut it short. The text seed mixes CRLF line ends, an empty line and
    // characters of two, three and four UTF-8 bytes.
    static const char* const kSeeds[][2] = {
        {"keys", "rate 30\n0 key d down\n0 key left ctrl down\n2 key joystick 1 button 2 up\n29 key d up\n"},
        {"touches",
         "3 touch 0 begin 10 20.5\n4 touch 0 move -4 1e2\n4 touch 7 begin 0 0\n5 touch 0 end 1 2\n"
         "5 touch 7 cancel 1 2\n6 touch 0 begin 3 3\n"},
        {"text", "# typed\r\n\r\n8 text hello \xc3\xa9\xe2\x82\xac\xf0\x9f\x99\x82\n"},
        {"wait", "rate 60\n10 wait Player 1 is connected\n10 capture joined.png\n"},
        {"captures", "rate 60\n0 capture first.png\n59 capture menu-1_a.png\n60 key d down\n60 capture b.png\n"},
        {"bad", "0 key d down\n1 key nokey down\n"},
    };
    for (const auto& seed : kSeeds)
        VantuFuzzWriteSeed(folder, seed[0], seed[1], std::strlen(seed[1]));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Host::InputScript script;
    std::string error;
    if (!Host::ParseInputScript((const char*)data, size, LookUp, script, error))
    {
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test. A failed parse must also leave the script empty: events read before the bad
        // line may not remain.
        if (error.rfind("input script line ", 0) != 0 || !script.events.empty() || script.rate != 0)
            abort();
        return 0;
    }
    // Zero passes: the accepted range is 0 up to and including the maximum.
    if (script.rate < 0 || script.rate > Host::kInputScriptMaxRate)
        abort();
    int64_t frame = 0;
    for (const Host::InputScriptEvent& event : script.events)
    {
        // Frames may repeat but not go back: 3, 4, 4, 5 passes, 4 then 3 aborts. Starting from 0
        // also catches a negative first frame.
        if (event.frame < frame)
            abort();
        frame = event.frame;
        switch (event.kind)
        {
            case Host::InputScriptEvent::kKey:
                // The range test stands first, so a name is only asked for when the code is in
                // range.
                if (event.keyCode <= 0 || event.keyCode >= InputManager::kKeyCodeCount ||
                    InputManager::KeyNameForCode(event.keyCode)[0] == 0)
                    abort();
                break;
            case Host::InputScriptEvent::kTouch:
                // Negative positions are fine, as in the seed's "-4 1e2"; only NaN and infinity
                // are refused.
                if (event.finger < 0 || event.finger > Host::kInputScriptMaxFinger || !std::isfinite(event.x) ||
                    !std::isfinite(event.y))
                    abort();
                break;
            case Host::InputScriptEvent::kMouse:
                if (!std::isfinite(event.x) || !std::isfinite(event.y))
                    abort();
                break;
            case Host::InputScriptEvent::kText:
            case Host::InputScriptEvent::kWait:
                if (event.text.empty() || event.text.size() > size)
                    abort();
                break;
            // The length test refuses a bare ".png" and also keeps size() - 4 from wrapping around
            // in the comparison below.
            case Host::InputScriptEvent::kCapture:
                // A plain name: nothing that could reach outside the capture folder.
                if (event.text.size() <= 4 || event.text.find('/') != std::string::npos ||
                    event.text.compare(event.text.size() - 4, 4, ".png") != 0)
                    abort();
                break;
        }
    }
    return 0;
}
