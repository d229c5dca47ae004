/*
 * Turns a line-based text script of timed input into a list of events, from memory or from a file.
 * ParseInputScript cuts the text into lines and handles the rate line itself; ParseEvent reads the
 * other lines word by word, and the checks that need earlier lines (frame order, finger state, one
 * capture a frame) run back in the loop. Words are views into the caller's text, and what an event
 * keeps is copied into its own string. Results collect in a local script that replaces the
 * caller's only after the last line parses.
 */
#include "Platform/Host/InputScript.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace Host
{
namespace
{
// A view owns nothing: the words cut below point into the text given to ParseInputScript, so they
// are valid only while that text lives.
typedef std::string_view Text;

// Splits off the next word (spaces and tabs between words).
Text NextWord(Text& rest)
{
    size_t start = rest.find_first_not_of(" \t");
    if (start == Text::npos)
    {
        // Nothing but separators was left. Emptying rest as well lets a caller test for surplus
        // words with NextWord(rest).empty().
        rest = Text();
        return Text();
    }
    rest.remove_prefix(start);
    size_t end = rest.find_first_of(" \t");
    Text word = rest.substr(0, end);
    // The separator after the word stays at the front of rest; the text and wait events count on
    // it. For the last word end is npos, and removing more than the size is undefined, so the size
    // is used instead.
    rest.remove_prefix(end == Text::npos ? rest.size() : end);
    return word;
}

Text Trim(Text text)
{
    size_t start = text.find_first_not_of(" \t");
    if (start == Text::npos)
        return Text();
    size_t end = text.find_last_not_of(" \t");
    return text.substr(start, end - start + 1);
}

// The whole word must be the number: "12x" stops from_chars before the end and is refused, as are
// a leading "+" and a value too large for T. The result does not depend on the locale.
template <class T>
bool ParseNumber(Text word, T& value)
{
    if (word.empty())
        return false;
    const char* end = word.data() + word.size();
    std::from_chars_result result = std::from_chars(word.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// Decodes each sequence to its code point, as the byte pattern alone would let bad forms through.
// For C3 A9 the lead gives count 1 and code 3, and the next byte makes it (3 << 6) | 0x29 = 0xE9.
// An empty text passes, so callers check for that themselves.
bool IsUTF8(Text text)
{
    size_t i = 0;
    while (i < text.size())
    {
        const unsigned char lead = (unsigned char)text[i];
        size_t count;
        uint32_t code;
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        if ((lead & 0xE0) == 0xC0)
            count = 1, code = lead & 0x1F;
        else if ((lead & 0xF0) == 0xE0)
            count = 2, code = lead & 0x0F;
        else if ((lead & 0xF8) == 0xF0)
            count = 3, code = lead & 0x07;
        else
            return false;
        // count is the number of bytes after the lead, so the last one read is at i + count; a
        // sequence cut off by the end of the text is refused before it is read.
        if (i + count >= text.size())
            return false;
        for (size_t k = 1; k <= count; ++k)
        {
            const unsigned char next = (unsigned char)text[i + k];
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past the last code point.
        static const uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        // The table is indexed by count. C0 80 decodes to 0, below the 0x80 that a two-byte form
        // must reach, and is refused.
        if (code < kSmallest[count] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        i += count + 1;
    }
    return true;
}

// A capture's file name lands in the run's capture folder: letters, digits,
// '-', '_' and '.' only, so it can name no other folder, and ".png" at the
// end, the format it is written in.
bool IsCaptureName(Text name)
{
    static const Text kSuffix = ".png";
    // The "<=" also refuses a bare ".png", which has no name before the suffix. The comparison is
    // case-sensitive, so "a.PNG" fails too.
    if (name.size() <= kSuffix.size() || name.substr(name.size() - kSuffix.size()) != kSuffix)
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
              c == '.'))
            return false;
    return true;
}

// Reads one event line; false with the reason.
bool ParseEvent(Text line, InputScriptKeyLookup lookup, InputScriptEvent& event, std::string& reason)
{
    Text rest = line;
    Text word = NextWord(rest);
    // A failed parse leaves event partly filled; the caller drops it whenever a reason is set.
    if (!ParseNumber(word, event.frame) || event.frame < 0)
    {
        reason = "expected a frame number, found '" + std::string(word) + "'";
        return false;
    }
    Text kind = NextWord(rest);
    if (kind == "key")
    {
        // The name may hold spaces ("left ctrl"): it is everything up to the last word.
        Text body = Trim(rest);
        // For "left ctrl down" the split falls before "down", leaving "left ctrl" as the name.
        // With a single word, such as "down", the name is empty and the line fails below as an
        // unknown key.
        size_t split = body.find_last_of(" \t");
        Text direction = split == Text::npos ? body : body.substr(split + 1);
        Text name = split == Text::npos ? Text() : Trim(body.substr(0, split));
        if (direction != "down" && direction != "up")
        {
            reason = "expected a key name, then down or up";
            return false;
        }
        event.kind = InputScriptEvent::kKey;
        event.down = direction == "down";
        // The name is a slice of the line with no terminator behind it, so its length goes along.
        // Without a lookup every name counts as unknown.
        event.keyCode = name.empty() || lookup == nullptr ? 0 : lookup(name.data(), name.size());
        if (event.keyCode <= 0)
        {
            reason = "unknown key name '" + std::string(name) + "'";
            return false;
        }
        return true;
    }
    if (kind == "touch")
    {
        event.kind = InputScriptEvent::kTouch;
        Text finger = NextWord(rest);
        // The caller indexes its table of fingers with this number, so the range has to be checked
        // here.
        if (!ParseNumber(finger, event.finger) || event.finger < 0 || event.finger > kInputScriptMaxFinger)
        {
            reason = "expected a finger number from 0 to 127, found '" + std::string(finger) + "'";
            return false;
        }
        Text phase = NextWord(rest);
        if (phase == "begin")
            event.phase = InputScriptEvent::kBegin;
        else if (phase == "move")
            event.phase = InputScriptEvent::kMove;
        else if (phase == "end")
            event.phase = InputScriptEvent::kEnd;
        else if (phase == "cancel")
            event.phase = InputScriptEvent::kCancel;
        else
        {
            reason = "expected begin, move, end or cancel, found '" + std::string(phase) + "'";
            return false;
        }
        // Declarators are evaluated left to right, so x takes the first word and y the second.
        Text x = NextWord(rest), y = NextWord(rest);
        // from_chars accepts "inf" and "nan" as floats, which is why the values must also be
        // finite. A further word after y is an error as well.
        if (!ParseNumber(x, event.x) || !ParseNumber(y, event.y) || !std::isfinite(event.x) ||
            !std::isfinite(event.y) || !NextWord(rest).empty())
        {
            reason = "expected the touch's x and y in pixels";
            return false;
        }
        return true;
    }
    if (kind == "text" || kind == "wait")
    {
        event.kind = kind == "text" ? InputScriptEvent::kText : InputScriptEvent::kWait;
        // One separator after the word; the rest is the text, spaces and all.
        if (!rest.empty())
            rest.remove_prefix(1);
        // Given "3 text  hi" with two spaces before "hi", one is dropped above and " hi" is kept.
        // A line that ends right after the word has no text and is refused.
        if (rest.empty() || !IsUTF8(rest))
        {
            reason = "expected UTF-8 text";
            return false;
        }
        event.text.assign(rest.data(), rest.size());
        return true;
    }
    if (kind == "capture")
    {
        event.kind = InputScriptEvent::kCapture;
        // Taken before NextWord consumes rest, so that the message can show everything that stood
        // after the word, such as a name with a space in it.
        const Text body = Trim(rest);
        Text name = NextWord(rest);
        if (!IsCaptureName(name) || !NextWord(rest).empty())
        {
            reason = "expected a file name of letters, digits, '-', '_' and '.' ending in .png, found '" +
                     std::string(body) + "'";
            return false;
        }
        event.text.assign(name.data(), name.size());
        return true;
    }
    if (kind == "mouse")
    {
        event.kind = InputScriptEvent::kMouse;
        Text x = NextWord(rest), y = NextWord(rest);
        if (!ParseNumber(x, event.x) || !ParseNumber(y, event.y) || !std::isfinite(event.x) ||
            !std::isfinite(event.y) || !NextWord(rest).empty())
        {
            reason = "expected the mouse's x and y in pixels";
            return false;
        }
        return true;
    }
    reason = "unknown event '" + std::string(kind) + "' (key, touch, text, mouse, capture or wait)";
    return false;
}
}  // namespace

bool ParseInputScript(const char* text, size_t length, InputScriptKeyLookup lookup, InputScript& script,
                      std::string& error)
{
    InputScript read;
    // A null text counts as empty, and an empty text is a valid script with no rate and no events.
    Text rest(text, text != nullptr ? length : 0);
    bool anyLine = false;
    // Which fingers are down, so that each touch follows on from the last.
    bool fingerDown[kInputScriptMaxFinger + 1] = {};
    // The last capture's frame and line (-1 and 0 before the first).
    int64_t lastCaptureFrame = -1;
    size_t lastCaptureLine = 0;
    for (size_t number = 1; !rest.empty(); ++number)
    {
        size_t end = rest.find('\n');
        Text line = rest.substr(0, end);
        rest.remove_prefix(end == Text::npos ? rest.size() : end + 1);
        // Files with CRLF line ends leave the '\r' here. It must go before ParseEvent sees the
        // line, or it would become part of a text or wait event.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        Text content = Trim(line);
        // Skipped lines still advance number, so the line numbers in errors match the file.
        if (content.empty() || content[0] == '#')
            continue;
        std::string reason;
        Text first = NextWord(content);
        if (first == "rate")
        {
            int rate = 0;
            // anyLine is set by a rate line too, so a second rate is refused with the same
            // message.
            if (anyLine)
                reason = "the rate must come before every event";
            else if (!ParseNumber(Trim(content), rate) || rate < 1 || rate > kInputScriptMaxRate)
                reason = "expected a frame rate from 1 to 1000";
            read.rate = rate;
        }
        else
        {
            InputScriptEvent event;
            // ParseEvent gets the untrimmed line, since trailing spaces belong to a text event.
            // Equal frame numbers are fine; only a step back is an error. A failed parse skips the
            // comparison and keeps its own reason.
            if (ParseEvent(line, lookup, event, reason) && !read.events.empty() &&
                event.frame < read.events.back().frame)
                reason = "frame " + std::to_string(event.frame) + " comes after frame " +
                         std::to_string(read.events.back().frame);
            // One shot per frame: the engine keeps one screen shot request.
            if (reason.empty() && event.kind == InputScriptEvent::kCapture && lastCaptureFrame == event.frame)
                reason = "frame " + std::to_string(event.frame) + " is captured already (line " +
                         std::to_string(lastCaptureLine) + ")";
            if (reason.empty() && event.kind == InputScriptEvent::kTouch)
            {
                bool& down = fingerDown[event.finger];
                // A begin needs the finger up, and a move, end or cancel needs it down. The
                // message reads the state from before this event, so the update has to come after
                // it.
                if (event.phase == InputScriptEvent::kBegin ? down : !down)
                    reason = "finger " + std::to_string(event.finger) + (down ? " is already down" : " is not down");
                down = event.phase == InputScriptEvent::kBegin || event.phase == InputScriptEvent::kMove;
            }
            if (reason.empty())
            {
                event.line = number;
                // The event is moved from just below, so its frame is noted first.
                if (event.kind == InputScriptEvent::kCapture)
                    lastCaptureFrame = event.frame, lastCaptureLine = number;
                read.events.push_back(std::move(event));
            }
        }
        anyLine = true;
        if (!reason.empty())
        {
            error = "input script line " + std::to_string(number) + ": " + reason;
            return false;
        }
    }
    script = std::move(read);
    return true;
}

// As frames never go back, the first in file order is also the earliest. The pointer refers into
// events and is no longer valid once that vector is reallocated or the script is destroyed.
const InputScriptEvent* InputScript::FirstCapture() const
{
    for (const InputScriptEvent& event : events)
        if (event.kind == InputScriptEvent::kCapture)
            return &event;
    return nullptr;
}

bool ReadInputScriptFile(const char* path, InputScriptKeyLookup lookup, InputScript& script, std::string& error)
{
    // Binary mode hands the bytes over unchanged on every platform; the parser deals with '\r'
    // itself.
    FILE* file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr)
    {
        error = std::string("input script '") + (path != nullptr ? path : "") + "' cannot be read";
        return false;
    }
    std::string text;
    char buffer[4096];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, read);
    // fread returns 0 both at the end of the file and on an error. Only ferror tells them apart,
    // and it has to be asked before the file is closed.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
    {
        error = std::string("input script '") + path + "' cannot be read";
        return false;
    }
    return ParseInputScript(text.data(), text.size(), lookup, script, error);
}
}  // namespace Host
