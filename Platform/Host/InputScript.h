#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Host
{
// One event of a scripted input file, due before the frame of its number
// (the first frame of the run is 0).
struct InputScriptEvent
{
    enum Kind
    {
        kKey,
        kTouch,
        kText,
        kCapture,
        kMouse,
        kWait,
    };
    enum TouchPhase
    {
        kBegin,
        kMove,
        kEnd,
        kCancel,
    };

    int64_t frame = 0;
    // The file's line the event was read from, counting from 1.
    size_t line = 0;
    Kind kind = kKey;
    // kKey: the key's code as the lookup gave it, and whether it went down.
    int keyCode = 0;
    bool down = false;
    // kTouch: the script's finger number, its phase and where it is, in
    // screen pixels from the top left. kMouse: where the desktop mouse moves
    // to, in the same pixels.
    int finger = 0;
    TouchPhase phase = kBegin;
    float x = 0.0f;
    float y = 0.0f;
    // kText: UTF-8 text as typed. kCapture: the file name the finished frame
    // is written to, a plain name ending in ".png" (the run's capture folder
    // holds it). kWait: the text a line of the player's log must hold before
    // the script goes on.
    std::string text;
};

struct InputScript
{
    // Frames per second the run is captured at; 0 when the script sets none.
    int rate = 0;
    // In file order; frame numbers never go back.
    std::vector<InputScriptEvent> events;
    // The first capture record, nullptr when there is none.
    const InputScriptEvent* FirstCapture() const;
};

// The code of a key name, 0 when the name names no key. The name is not
// zero-terminated.
typedef int (*InputScriptKeyLookup)(const char* name, size_t length);

enum
{
    kInputScriptMaxRate = 1000,
    kInputScriptMaxFinger = 127,
    // The frames a wait record holds the script at most: a minute at 60 Hz.
    kInputScriptMaxWaitFrames = 3600,
};

// Reads a script's text (the format is in this folder's README). False on
// the first line that does not parse, with "input script line N: " and the
// reason in error; script is then left as it was.
bool ParseInputScript(const char* text, size_t length, InputScriptKeyLookup lookup, InputScript& script,
                      std::string& error);
// The same over a file; a file that cannot be read is an error too.
bool ReadInputScriptFile(const char* path, InputScriptKeyLookup lookup, InputScript& script, std::string& error);
}  // namespace Host
