/*
 * Turns a managed content object into a native one and manages the UTF-16 text inside it. Text is
 * either a heap block the string owns or a pointer into a script string's characters, and one flag
 * decides whether releasing it frees memory. Every path that sets new text releases the old first,
 * so a failed or empty source leaves an empty string.
 */
#include "Runtime/IMGUI/GUIContent.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Strings/UTF8ToUTF16.h"

namespace
{
// Where the three fields sit in the managed class; found once per class.
struct ContentLayout
{
    ScriptingClass* klass = nullptr;
    // An offset of -1 marks a field the class doesn't have; ReadReference then gives null for it.
    int text = -1;
    int image = -1;
    int tooltip = -1;
};

int FieldOffset(ScriptingClass* klass, const char* name)
{
    ScriptingField* field = ScriptingClassGetFieldByName(klass, name);
    return field != nullptr ? ScriptingFieldGetOffset(field) : -1;
}

ScriptingObject* ReadReference(ScriptingObject* object, int offset)
{
    if (offset < 0)
        return nullptr;
    ScriptingObject* value;
    // Copies the pointer's bytes out, so no typed access to the managed object's memory is needed.
    // The object itself must not be null.
    std::memcpy(&value, reinterpret_cast<const char*>(object) + offset, sizeof(value));
    return value;
}
}  // namespace

UTF16String& UTF16String::operator=(const UTF16String& other)
{
    // Without this test, self-assignment would release the characters before copying them.
    if (this != &other)
    {
        Free();
        CopyFrom(other.m_Characters, other.m_Length);
    }
    return *this;
}

void UTF16String::Free()
{
    if (m_Owns)
        FreeWithLabel(const_cast<uint16_t*>(m_Characters), kMemUTF16String);
    m_Characters = nullptr;
    m_Length = 0;
    m_Owns = false;
}

// Doesn't release what is held, so callers must start from an empty string. A length of zero or
// less leaves it empty.
void UTF16String::CopyFrom(const uint16_t* characters, int32_t length)
{
    if (length <= 0)
        return;
    uint16_t* copy = static_cast<uint16_t*>(VANTU_MALLOC(kMemUTF16String, sizeof(uint16_t) * (size_t)length));
    std::memcpy(copy, characters, sizeof(uint16_t) * (size_t)length);
    m_Characters = copy;
    m_Length = length;
    m_Owns = true;
}

void UTF16String::Assign(const std::string& utf8)
{
    Free();
    // Lengths stay int32: a longer text keeps its first 2^31 - 1 bytes.
    const int32_t bytes = (int32_t)std::min<size_t>(utf8.size(), 0x7fffffff);
    if (bytes == 0)
        return;
    // UTF-16 never needs more units than UTF-8 has bytes.
    uint16_t* units = static_cast<uint16_t*>(VANTU_MALLOC(kMemUTF16String, sizeof(uint16_t) * (size_t)bytes));
    int32_t count = 0;
    // The count can be below the allocation: a three-byte euro sign becomes one unit. Failed
    // conversion gives empty text.
    if (!UTF8ToUTF16(utf8.data(), bytes, units, &count) || count == 0)
    {
        FreeWithLabel(units, kMemUTF16String);
        return;
    }
    m_Characters = units;
    m_Length = count;
    m_Owns = true;
}

void UTF16String::BorrowScriptString(ScriptingObject* string)
{
    Free();
    if (string == nullptr)
        return;
    int32_t length;
    std::memcpy(&length, reinterpret_cast<const char*>(string) + kScriptingStringLengthOffset, sizeof(length));
    if (length <= 0)
        return;
    // Ownership stays false after Free, so the script string's memory is never released from here.
    m_Characters =
        reinterpret_cast<const uint16_t*>(reinterpret_cast<const char*>(string) + kScriptingStringCharsOffset);
    m_Length = length;
}

void GUIContentFromScript(ScriptingObject* content, GUIContent& out)
{
    out = GUIContent();
    if (content == nullptr)
    {
        WarningString("GUIContent is null. Use GUIContent.none.");
        return;
    }
    static ContentLayout s_Layout;
    ScriptingClass* klass = ScriptingObjectGetClass(content);
    // The cache holds one class, so a different class replaces all three offsets.
    if (klass != s_Layout.klass)
    {
        s_Layout.klass = klass;
        s_Layout.text = FieldOffset(klass, "m_Text");
        s_Layout.image = FieldOffset(klass, "m_Image");
        s_Layout.tooltip = FieldOffset(klass, "m_Tooltip");
    }
    out.m_Text.BorrowScriptString(ReadReference(content, s_Layout.text));
    out.m_Tooltip = ScriptingStringToUTF8(ReadReference(content, s_Layout.tooltip));
    if (ScriptingObject* image = ReadReference(content, s_Layout.image))
        out.m_Image = GetInstanceIDFromScriptingWrapper(image);
}
