/*
 * Finds markup tags in UTF-16 text and turns them into a list of format changes, each with its
 * place, its length and the values it carries. ParseRichText scans from left to right, using
 * MatchTag to recognise a tag and the value readers to parse what follows the name. The list is
 * then checked for nesting and emptied as a whole if a tag is unmatched or crossed.
 * TextFormatStack::Apply replays such changes one at a time, pushing a format for an opening and
 * popping it for a closing. Bad values do not fail the parse: colours fall back to white and
 * integers to 0.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Runtime/TextRendering/TextFormat.h"

namespace
{
// The index is the tag's identity throughout: the first six double as flag bits (1 << index), and
// the literal indices in ParseQuadAttributes and ParseRichText rely on this order. The last four
// are meant as attributes of a quad.
const char* const kTagNames[] = {"b", "i", "color", "size", "material", "quad", "x", "y", "width", "height"};
const int kTagNameCount = 10;
const int kQuadTag = 5;

struct NamedColor
{
    const char* name;
    ColorRGBA32 value;
};
const NamedColor kNamedColors[] = {
    {"red", {255, 0, 0, 255}},       {"cyan", {0, 255, 255, 255}},        {"blue", {0, 0, 255, 255}},
    {"darkblue", {0, 0, 160, 255}},  {"lightblue", {173, 216, 230, 255}}, {"purple", {128, 0, 128, 255}},
    {"yellow", {255, 255, 0, 255}},  {"lime", {0, 255, 0, 255}},          {"fuchsia", {255, 0, 255, 255}},
    {"white", {255, 255, 255, 255}}, {"silver", {192, 192, 192, 255}},    {"grey", {128, 128, 128, 255}},
    {"black", {0, 0, 0, 255}},       {"orange", {255, 165, 0, 255}},      {"brown", {165, 42, 42, 255}},
    {"maroon", {128, 0, 0, 255}},    {"green", {0, 128, 0, 255}},         {"olive", {128, 128, 0, 255}},
    {"navy", {0, 0, 128, 255}},      {"teal", {0, 128, 128, 255}},        {"aqua", {0, 255, 255, 255}},
    {"magenta", {255, 0, 255, 255}},
};

uint16_t LowerAscii(uint16_t c)
{
    return c >= 'A' && c <= 'Z' ? uint16_t(c + ('a' - 'A')) : c;
}

bool IsBlank(uint16_t c)
{
    return c == ' ';
}

// Whether the name's letters stand at p (ASCII letters in either case); p is
// moved past them when they do.
bool MatchName(const uint16_t* text, int32_t length, int32_t& p, const char* name)
{
    int32_t q = p;
    for (const char* n = name; *n != '\0'; ++n, ++q)
    {
        // Only the text is folded to lower case, so the names passed in must be lower case
        // already.
        if (q >= length || LowerAscii(text[q]) != uint16_t(uint8_t(*n)))
            return false;
    }
    p = q;
    return true;
}

// Returns the tag's index and moves position to the character right after the name, or returns -1
// and leaves position alone. The caller must pass a position inside the text, since the first
// character is read unchecked.
int MatchTag(const uint16_t* text, int32_t length, int32_t& position, bool& closing)
{
    int32_t p = position;
    if (text[p] != '<' || p + 1 >= length)
        return -1;
    closing = text[p + 1] == '/';
    const int32_t nameStart = p + (closing ? 2 : 1);
    for (int n = 0; n < kTagNameCount; ++n)
    {
        int32_t q = nameStart;
        if (!MatchName(text, length, q, kTagNames[n]) || q >= length)
            continue;
        const uint16_t next = text[q];
        // The character after the name decides, so "<bold>" is not taken for "b". A value is
        // accepted on an opening tag only, and a blank only after "quad", whose attributes follow
        // it.
        if ((next == '=' && !closing) || (IsBlank(next) && n == kQuadTag) || next == '>')
        {
            position = q;
            return n;
        }
    }
    return -1;
}

int MatchAttribute(const uint16_t* text, int32_t length, int32_t& position)
{
    for (int n = 0; n < kTagNameCount; ++n)
    {
        int32_t q = position;
        if (MatchName(text, length, q, kTagNames[n]) && q < length && text[q] == '=')
        {
            position = q;
            return n;
        }
    }
    return -1;
}

// Expects p on the '=' and gives an empty string otherwise. Afterwards p rests on the '>', on the
// blank that ended the value, or at the end of the text.
std::string ReadTagValue(const uint16_t* text, int32_t length, int32_t& p, bool stopAtBlank)
{
    std::string value;
    if (p >= length || text[p] != '=')
        return value;
    ++p;
    while (p < length && text[p] != '>' && !(stopAtBlank && IsBlank(text[p])))
        value.push_back(char(uint8_t(text[p++])));
    // Strips one pair of matching quotes, so 'red' in quotes becomes red. A value of just two
    // quotes is too short and stays as it is.
    if (value.size() > 2 && value.front() == value.back() && (value.front() == '\'' || value.front() == '"'))
        value = value.substr(1, value.size() - 2);
    return value;
}

// A decimal integer as formatted input reads one: leading blanks and a sign,
// up to the first non-digit, 0 without digits; held to the int range.
int32_t IntegerValue(const std::string& value)
{
    size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t' || value[i] == '\n'))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-'))
        negative = value[i++] == '-';
    int64_t result = 0;
    // Capping at one above INT32_MAX on each digit keeps long numbers from overflowing, yet leaves
    // room for -2147483648, which is that cap negated. A positive 2147483648 is brought down to
    // 2147483647 at the end.
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        result = std::min<int64_t>(result * 10 + (value[i] - '0'), int64_t(INT32_MAX) + 1);
    result = negative ? -result : result;
    return int32_t(std::max<int64_t>(std::min<int64_t>(result, INT32_MAX), INT32_MIN));
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads attributes up to the '>' or the end of the text. Colour, size and material also set their
// own flags, so Apply takes them over together with the quad's rectangle.
void ParseQuadAttributes(const uint16_t* text, int32_t length, int32_t& p, TextFormatChange& change)
{
    while (p < length && text[p] != '>')
    {
        const int attribute = MatchAttribute(text, length, p);
        if (attribute < 0)
        {
            // Blanks and unknown characters are stepped over one at a time until an attribute name
            // followed by '=' turns up.
            ++p;
            continue;
        }
        const std::string value = ReadTagValue(text, length, p, true);
        switch (attribute)
        {
            case 2:
                change.flags |= kFormatColor;
                change.format.color = ParseTagColor(value.data(), int32_t(value.size()));
                break;
            case 3:
                change.flags |= kFormatSize;
                change.format.size = IntegerValue(value);
                break;
            case 4:
                change.flags |= kFormatMaterial;
                change.format.material = IntegerValue(value);
                break;
            case 6:
            case 7:
            case 8:
            case 9:
            {
                float* targets[] = {&change.format.quadX, &change.format.quadY, &change.format.quadWidth,
                                    &change.format.quadHeight};
                float read = 0.0f;
                // A value that doesn't read as a number leaves the field at its default.
                if (std::sscanf(value.c_str(), "%f", &read) == 1)
                    *targets[attribute - 6] = read;
                break;
            }
            // The other tag names can match as attributes too; their values have been consumed and
            // are dropped.
            default:
                break;
        }
    }
}
}  // namespace

// Each opening pushes exactly one format and each closing pops one, which is why the list has to
// be properly nested. The stack must hold a base format beforehand, and that one is never popped.
void TextFormatStack::Apply(const TextFormatChange& change)
{
    if ((change.flags & kFormatClosing) != 0)
    {
        if (m_Formats.size() > 1)
            m_Formats.pop_back();
        return;
    }
    // Starts from a copy of the current format so that nested tags add up: italic inside bold
    // gives style 1 | 2 = 3, and closing the italic returns to 1.
    TextFormat format = m_Formats.back();
    if ((change.flags & kFormatBold) != 0)
        format.style |= 1;
    if ((change.flags & kFormatItalic) != 0)
        format.style |= 2;
    if ((change.flags & kFormatColor) != 0)
        format.color = change.format.color;
    if ((change.flags & kFormatSize) != 0)
        format.size = change.format.size;
    if ((change.flags & kFormatMaterial) != 0)
        format.material = change.format.material;
    if ((change.flags & kFormatQuad) != 0)
    {
        format.quadX = change.format.quadX;
        format.quadY = change.format.quadY;
        format.quadWidth = change.format.quadWidth;
        format.quadHeight = change.format.quadHeight;
    }
    m_Formats.push_back(format);
}

// Accepts a colour name in either case, or '#' with 3, 4, 6 or 8 hexadecimal digits. An empty
// value matches no name and so gives white.
ColorRGBA32 ParseTagColor(const char* value, int32_t length)
{
    const ColorRGBA32 white(255, 255, 255, 255);
    if (length <= 0 || value[0] != '#')
    {
        for (const NamedColor& named : kNamedColors)
        {
            const int32_t nameLength = int32_t(std::strlen(named.name));
            if (nameLength != length)
                continue;
            bool equal = true;
            for (int32_t i = 0; i < length && equal; ++i)
                equal = LowerAscii(uint8_t(value[i])) == uint8_t(named.name[i]);
            if (equal)
                return named.value;
        }
        return white;
    }
    std::string digits(value + 1, size_t(length - 1));
    if (digits.size() == 3 || digits.size() == 4)
    {
        std::string wide;
        // The short form doubles each digit: "#f80" becomes "ff8800", that is 255, 136, 0.
        for (char c : digits)
            wide.append(2, c);
        digits = wide;
    }
    if (digits.size() != 6 && digits.size() != 8)
        return white;
    // Alpha starts at 255 and keeps that value when only six digits are given.
    uint8_t channels[4] = {255, 255, 255, 255};
    for (size_t i = 0; i < digits.size(); i += 2)
    {
        const int high = HexDigit(digits[i]), low = HexDigit(digits[i + 1]);
        // A character outside the hexadecimal digits makes the whole colour
        // bad, like any other bad colour.
        if (high < 0 || low < 0)
            return white;
        channels[i / 2] = uint8_t(high * 16 + low);
    }
    return ColorRGBA32(channels[0], channels[1], channels[2], channels[3]);
}

// Keeps the flags of the tags still open, innermost last. A closing must match the last one
// exactly, so bold closed while italic is open inside it fails, as does a tag left open at the
// end.
bool ValidateTagNesting(const TextFormatChanges& changes)
{
    std::vector<int32_t, stl_allocator<int32_t, kMemFont>> open;
    for (const TextFormatChange& change : changes)
    {
        if ((change.flags & kFormatClosing) == 0)
        {
            open.push_back(change.flags);
            continue;
        }
        if (open.empty() || (change.flags & ~kFormatClosing) != open.back())
            return false;
        open.pop_back();
    }
    return open.empty();
}

// Clears whatever the list held before. The scale applies to the value of a size tag, and an empty
// result means either no tags or bad nesting.
void ParseRichText(const uint16_t* text, int32_t length, TextFormatChanges& changes, float scale)
{
    changes.clear();
    for (int32_t p = 0; p < length;)
    {
        bool closing = false;
        int32_t position = p;
        const int tag = MatchTag(text, length, position, closing);
        if (tag < 0)
        {
            ++p;
            continue;
        }
        TextFormatChange change;
        change.start = p;
        // A quad attribute name used as a tag, such as "<x>", keeps this bare closing flag. It can
        // match no open tag, so the nesting check then empties the whole list.
        change.flags = kFormatClosing;
        if (tag < 6)
            change.flags = (1 << tag) | (closing ? kFormatClosing : 0);
        if (!closing)
        {
            if (tag == 2)
            {
                const std::string value = ReadTagValue(text, length, position, false);
                change.format.color = ParseTagColor(value.data(), int32_t(value.size()));
            }
            else if (tag == 3)
            {
                const double size =
                    std::floor(double(IntegerValue(ReadTagValue(text, length, position, false))) * double(scale) + 0.5);
                change.format.size = int32_t(std::max(std::min(size, double(INT32_MAX)), double(INT32_MIN)));
            }
            else if (tag == 4)
                change.format.material = IntegerValue(ReadTagValue(text, length, position, false));
            else if (tag == kQuadTag)
                ParseQuadAttributes(text, length, position, change);
        }
        // A tag without its '>' runs to the end of the text.
        position = std::min(position, length - 1);
        // The length takes in both brackets: "<b>" at 0 ends at position 2 and gets length 3.
        change.length = position - change.start + 1;
        changes.push_back(change);
        if (tag == kQuadTag)
        {
            // A quad has no closing tag in the text, so one is added at the same start with no
            // length. It is copied after the attributes were parsed because the nesting check
            // needs the same flags on both.
            TextFormatChange closer = change;
            closer.flags |= kFormatClosing;
            closer.length = 0;
            changes.push_back(closer);
        }
        p = position + 1;
    }
    if (!ValidateTagNesting(changes))
        changes.clear();
}
