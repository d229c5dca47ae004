#pragma once

#include <cstdint>
#include <string>

#include "Runtime/Mono/ScriptingTypes.h"

// Text of 16-bit code units as the text module lays it out. Made from UTF-8
// it owns a converted copy; made from a script string it borrows the
// string's characters, valid while the string is (an internal call's
// argument is, for the call). Copies always own theirs.
class UTF16String
{
public:
    UTF16String() = default;
    explicit UTF16String(const std::string& utf8) { Assign(utf8); }
    UTF16String(const UTF16String& other) { CopyFrom(other.m_Characters, other.m_Length); }
    UTF16String& operator=(const UTF16String& other);
    // A move keeps the source's kind, borrowed or owned, and empties it.
    UTF16String(UTF16String&& other) noexcept { Take(other); }
    UTF16String& operator=(UTF16String&& other) noexcept
    {
        if (this != &other)
        {
            Free();
            Take(other);
        }
        return *this;
    }
    UTF16String& operator=(const std::string& utf8)
    {
        Assign(utf8);
        return *this;
    }
    ~UTF16String() { Free(); }

    // Borrows the characters of a script string (none for null).
    void BorrowScriptString(ScriptingObject* string);

    const uint16_t* Characters() const { return m_Characters; }
    int32_t Length() const { return m_Length; }
    bool empty() const { return m_Length == 0; }
    bool OwnsCharacters() const { return m_Owns; }

private:
    void Assign(const std::string& utf8);
    void CopyFrom(const uint16_t* characters, int32_t length);
    void Free();
    void Take(UTF16String& other)
    {
        m_Characters = other.m_Characters;
        m_Length = other.m_Length;
        m_Owns = other.m_Owns;
        other.m_Characters = nullptr;
        other.m_Length = 0;
        other.m_Owns = false;
    }

    const uint16_t* m_Characters = nullptr;
    int32_t m_Length = 0;
    bool m_Owns = false;
};

// What a control shows: text, tooltip and an image (a texture's instance id, 0 for none).
struct GUIContent
{
    UTF16String m_Text;
    std::string m_Tooltip;
    int m_Image = 0;
};

// The native content of a managed GUIContent, its text borrowed from the
// script string. A null content warns "GUIContent is null. Use
// GUIContent.none." and gives empty text and tooltip.
void GUIContentFromScript(ScriptingObject* content, GUIContent& out);
