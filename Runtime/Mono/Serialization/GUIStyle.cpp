/*
 * Resolves the font a GUI style draws with, and describes and reads back the style's stored
 * members. Fonts are held as instance ids and looked up on request: the style's own, then the
 * default, then the built-in one. Two counters, for destroyed objects and for changes of the
 * default font, tell a style when its kept font pointer is stale. TransferTypeTree follows the
 * stored order of Transfer in the header while TransferSafeRead finds members by name, so a new
 * stored member belongs in all three.
 */
#include "Runtime/Mono/Serialization/GUIStyle.h"

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectDestroyCount.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"
#include "Runtime/Startup/IBuiltinResourceIDs.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// Set at start-up and by the skin, read while drawing: main thread only.
int s_DefaultFontInstanceID = 0;
// Compared with m_ResolvedDefaultFonts in a style, so one increment makes the kept fonts stale
// without a list of the styles.
uint32_t s_DefaultFontChanges = 0;
int s_BuiltinFontInstanceID = 0;
bool s_BuiltinFontLookedUp = false;
// The destroy count when the built-in font was last found alive: every GUI
// pass of a skin without a font asks for it, and while no object was
// destroyed since, it still is.
uint32_t s_BuiltinFontCheckedAt = 0;
// Needed beside s_BuiltinFontCheckedAt because that starts at 0, which the destroy count may equal
// before a check has been made.
bool s_BuiltinFontChecked = false;

// Gives null for id 0, for an id with no object behind it and for an object that is not a Font, so
// callers treat all three as no font.
Object* FontObject(int instanceID)
{
    Object* object = instanceID != 0 ? Object::IDToPointer(instanceID) : nullptr;
    return object != nullptr && object->IsDerivedFromClassID(ClassID(Font)) ? object : nullptr;
}

bool IsFont(int instanceID)
{
    return FontObject(instanceID) != nullptr;
}

// Looked up once: a missing built-in font is reported when found missing,
// not at every control drawn without it.
int BuiltinFontInstanceID()
{
    bool missing = false;
    if (!s_BuiltinFontLookedUp)
    {
        // Set before the outcome is known, so a failed look-up counts too: without an
        // IBuiltinResourceIDs module the id becomes 0, the message is logged once, and a module
        // registered later is not asked unless ForgetBuiltinFontForTests runs.
        s_BuiltinFontLookedUp = true;
        IBuiltinResourceIDs* resources = GetModuleInterface<IBuiltinResourceIDs>();
        s_BuiltinFontInstanceID =
            resources != nullptr ? resources->GetBuiltinResourceInstanceID(ClassID(Font), "Arial.ttf") : 0;
        missing = !IsFont(s_BuiltinFontInstanceID);
    }
    else if (s_BuiltinFontInstanceID != 0 &&
             !(s_BuiltinFontChecked && s_BuiltinFontCheckedAt == GetObjectDestroyCount()))
        missing = !IsFont(s_BuiltinFontInstanceID);
    if (missing)
    {
        // With the id at 0, later calls skip both branches above and return 0 without logging
        // again. A font found at destroy count 7 is accepted unchecked while the count stays 7; at
        // 8 IsFont runs, and if the font is gone this line stops further checks.
        s_BuiltinFontInstanceID = 0;
        LogString("Couldn't load default font or font material!");
    }
    s_BuiltinFontChecked = s_BuiltinFontInstanceID != 0;
    s_BuiltinFontCheckedAt = GetObjectDestroyCount();
    return s_BuiltinFontInstanceID;
}
}  // namespace

void GUIStyle::SetDefaultFont(Object* font)
{
    const int instanceID = font != nullptr ? font->GetInstanceID() : BuiltinFontInstanceID();
    // Every GUI pass sets its skin's font again; the styles' resolved fonts
    // stay good while it is the same one.
    if (instanceID == s_DefaultFontInstanceID)
        return;
    s_DefaultFontInstanceID = instanceID;
    ++s_DefaultFontChanges;
}

// Repeats the conditions of SetDefaultFont and BuiltinFontInstanceID without calling them, so
// asking neither starts a look-up nor logs. A change to the conditions there has to be made here
// as well.
bool GUIStyle::IsDefaultFontAlready(Object* font)
{
    if (font != nullptr)
        return font->GetInstanceID() == s_DefaultFontInstanceID;
    // Without a font of its own the built-in one is looked up, or checked
    // again after an object was destroyed; either may report it missing.
    if (!s_BuiltinFontLookedUp)
        return false;
    if (s_BuiltinFontInstanceID != 0 && !(s_BuiltinFontChecked && s_BuiltinFontCheckedAt == GetObjectDestroyCount()))
        return false;
    return s_BuiltinFontInstanceID == s_DefaultFontInstanceID;
}

// Measuring and drawing ask for the font of every control, so the answer is
// kept in the style while no object was destroyed and the default font did
// not change.
Object* GUIStyle::GetFont() const
{
    const uint32_t destroyed = GetObjectDestroyCount();
    // m_Font is public and written directly by the transfers, so the id the font was resolved for
    // is compared too. For example, a font kept at destroy count 12 with 3 default changes is
    // returned at 12 and 3; destroying an unrelated object makes it 13 and the font is looked up
    // again.
    if (m_ResolvedFont != nullptr && m_ResolvedFor == m_Font && m_ResolvedDestroyCount == destroyed &&
        m_ResolvedDefaultFonts == s_DefaultFontChanges)
        return m_ResolvedFont;
    Object* font = FontObject(m_Font);
    // An own font not there yet may still be loaded, and the built-in one is
    // looked up lazily: only a font found as the style's own or, for a style
    // without one, as the default is kept.
    if (font == nullptr && m_Font == 0)
        font = FontObject(s_DefaultFontInstanceID);
    if (font != nullptr)
    {
        m_ResolvedFont = font;
        m_ResolvedFor = m_Font;
        m_ResolvedDestroyCount = destroyed;
        m_ResolvedDefaultFonts = s_DefaultFontChanges;
        return font;
    }
    // Reached with an own font id that has no Font behind it, or with no usable default. Nothing
    // is kept here, so the next call tries the own font again and picks it up once it is loaded.
    if (Object* fallback = FontObject(s_DefaultFontInstanceID))
        return fallback;
    return FontObject(BuiltinFontInstanceID());
}

int GUIStyle::GetFontInstanceID() const
{
    Object* font = GetFont();
    return font != nullptr ? font->GetInstanceID() : 0;
}

// Clearing the look-up flag is enough to make the next BuiltinFontInstanceID call ask again. The
// default font id and the fonts kept in styles stay as they are.
void GUIStyle::ForgetBuiltinFontForTests()
{
    s_BuiltinFontInstanceID = 0;
    s_BuiltinFontLookedUp = false;
}

int GUIStyle::GetDefaultFontInstanceID()
{
    return s_DefaultFontInstanceID;
}

namespace
{
// Writes a node without children. The address is untyped, so the size passed must match the stored
// type: 4 for int and float, 1 for the uint8_t flags named bool.
void TransferTypeTreeValue(TypeTreeTransfer& transfer, const char* name, const char* typeName, const void* address,
                           int32_t size)
{
    transfer.BeginTransfer(name, typeName, address, 0);
    transfer.SetByteSize(size);
    transfer.EndTransfer();
}

// A reference is one int32_t in memory but is described as stored, with a 4-byte file id and an
// 8-byte path id, 12 bytes in all. The two zeroed locals only give the child nodes an address.
void TransferTypeTreeReference(TypeTreeTransfer& transfer, const char* name, const char* typeName,
                               const int32_t* instanceID)
{
    transfer.BeginTransfer(name, typeName, instanceID, 0);
    int32_t fileID = 0;
    int64_t pathID = 0;
    transfer.BeginTransfer("m_FileID", "int", &fileID, 1);
    transfer.SetByteSize(4);
    transfer.EndTransfer();
    transfer.BeginTransfer("m_PathID", "SInt64", &pathID, 1);
    transfer.SetByteSize(8);
    transfer.EndTransfer();
    transfer.EndTransfer();
}

void TransferTypeTreeColor(TypeTreeTransfer& transfer, ColorRGBAf& color)
{
    transfer.BeginTransfer("m_TextColor", "ColorRGBA", &color, 0);
    transfer.AddMetaFlag(0x200000);
    TransferTypeTreeValue(transfer, "r", "float", &color.r, 4);
    TransferTypeTreeValue(transfer, "g", "float", &color.g, 4);
    TransferTypeTreeValue(transfer, "b", "float", &color.b, 4);
    TransferTypeTreeValue(transfer, "a", "float", &color.a, 4);
    transfer.EndTransfer();
}
}  // namespace

void RectOffset::TransferTypeTree(RectOffset& value, TypeTreeTransfer& transfer)
{
    TransferTypeTreeValue(transfer, "m_Left", "int", &value.m_Left, 4);
    TransferTypeTreeValue(transfer, "m_Right", "int", &value.m_Right, 4);
    TransferTypeTreeValue(transfer, "m_Top", "int", &value.m_Top, 4);
    TransferTypeTreeValue(transfer, "m_Bottom", "int", &value.m_Bottom, 4);
}

void GUIStyle::TransferTypeTree(TypeTreeTransfer& transfer)
{
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
    struct NamedState
    {
        const char* name;
        GUIStyleState* state;
    };
    const NamedState states[] = {{"m_Normal", &m_Normal},     {"m_Hover", &m_Hover},        {"m_Active", &m_Active},
                                 {"m_Focused", &m_Focused},   {"m_OnNormal", &m_OnNormal},  {"m_OnHover", &m_OnHover},
                                 {"m_OnActive", &m_OnActive}, {"m_OnFocused", &m_OnFocused}};
    for (const NamedState& named : states)
    {
        transfer.BeginTransfer(named.name, "GUIStyleState", named.state, 0);
        TransferTypeTreeReference(transfer, "m_Background", "PPtr<Texture2D>", &named.state->m_Background);
        TransferTypeTreeColor(transfer, named.state->m_TextColor);
        transfer.EndTransfer();
    }
    const std::pair<const char*, RectOffset*> offsets[] = {
        {"m_Border", &m_Border}, {"m_Margin", &m_Margin}, {"m_Padding", &m_Padding}, {"m_Overflow", &m_Overflow}};
    for (const auto& offset : offsets)
    {
        transfer.BeginTransfer(offset.first, "RectOffset", offset.second, 0);
        RectOffset::TransferTypeTree(*offset.second, transfer);
        transfer.EndTransfer();
    }
    TransferTypeTreeReference(transfer, "m_Font", "PPtr<Font>", &m_Font);
    // The font size and style come before m_Alignment here although the class declares them near
    // its end: stored order counts, not declaration order.
    TransferTypeTreeValue(transfer, "m_FontSize", "int", &m_FontSize, 4);
    TransferTypeTreeValue(transfer, "m_FontStyle", "int", &m_FontStyle, 4);
    TransferTypeTreeValue(transfer, "m_Alignment", "int", &m_Alignment, 4);
    TransferTypeTreeValue(transfer, "m_WordWrap", "bool", &m_WordWrap, 1);
    TransferTypeTreeValue(transfer, "m_RichText", "bool", &m_RichText, 1);
    // Two one-byte flags end here, so the stream is aligned again before the four-byte
    // m_TextClipping, at the same place as in Transfer.
    transfer.Align();
    TransferTypeTreeValue(transfer, "m_TextClipping", "int", &m_Clipping, 4);
    TransferTypeTreeValue(transfer, "m_ImagePosition", "int", &m_ImagePosition, 4);
    transfer.BeginTransfer("m_ContentOffset", "Vector2f", &m_ContentOffset, 0);
    transfer.AddMetaFlag(0x200000);
    TransferTypeTreeValue(transfer, "x", "float", &m_ContentOffset.x, 4);
    TransferTypeTreeValue(transfer, "y", "float", &m_ContentOffset.y, 4);
    transfer.EndTransfer();
    TransferTypeTreeValue(transfer, "m_FixedWidth", "float", &m_FixedWidth, 4);
    TransferTypeTreeValue(transfer, "m_FixedHeight", "float", &m_FixedHeight, 4);
    TransferTypeTreeValue(transfer, "m_StretchWidth", "bool", &m_StretchWidth, 1);
    TransferTypeTreeValue(transfer, "m_StretchHeight", "bool", &m_StretchHeight, 1);
    transfer.Align();
}

namespace
{
// A reference member: its file and path ids, turned into an instance id as
// the transfer's options say.
void SafeReadReference(SafeReadTransfer& transfer, int32_t& instanceID, const char* name, const char* typeName)
{
    if (transfer.BeginTransfer(name, typeName, nullptr, true) == 0)
        return;
    FileObjectReference reference{0, 0};
    // When the data is not from a file, the file id slot carries an instance id. Starting it at
    // the current one lets a stored reference without m_FileID pass that id on rather than 0.
    if (!transfer.IsFromFile())
        reference.fileID = instanceID;
    transfer.Transfer(reference.fileID, "m_FileID");
    transfer.Transfer(reference.pathID, "m_PathID");
    instanceID = ReadReferenceFromFile(reference, transfer.GetOptions());
    transfer.EndTransfer();
}

// A one-byte flag stored as "bool"; another stored type goes through the
// transfer's conversion, when it has one.
void SafeReadFlag(SafeReadTransfer& transfer, uint8_t& value, const char* name)
{
    TypeConverter converter;
    int found = transfer.BeginTransfer(name, "bool", &converter, false);
    if (found == 0)
        return;
    // Above 0 the value is read directly; below 0 the stored type differs and needs the converter.
    // With no converter the flag keeps its value, but the node still has to be ended.
    if (found > 0)
        transfer.ReadStored(value);
    else if (converter != nullptr)
        converter(&value, transfer);
    transfer.EndTransfer();
}

// The values pointer is the first of count floats lying side by side in the order of names: r, g,
// b, a for a colour and x, y for an offset.
void SafeReadFloats(SafeReadTransfer& transfer, const char* name, const char* typeName, float* values,
                    const char* const* names, int count)
{
    if (transfer.BeginTransfer(name, typeName, nullptr, true) == 0)
        return;
    for (int i = 0; i < count; ++i)
        transfer.Transfer(values[i], names[i]);
    transfer.EndTransfer();
}
}  // namespace

void RectOffset::TransferSafeRead(RectOffset& value, SafeReadTransfer& transfer)
{
    value.Transfer(transfer);
}

void TransferSafeReadRectOffset(SafeReadTransfer& transfer, RectOffset& value, const char* name, uint32_t)
{
    if (transfer.BeginTransfer(name, "RectOffset", nullptr, true) == 0)
        return;
    RectOffset::TransferSafeRead(value, transfer);
    transfer.EndTransfer();
}

void GUIStyle::TransferSafeRead(SafeReadTransfer& transfer)
{
    TypeConverter converter;
    int found = transfer.BeginTransfer("m_Name", "string", &converter, false);
    if (found != 0)
    {
        if (found > 0)
            transfer.ReadFound(m_Name);
        else if (converter != nullptr)
            converter(&m_Name, transfer);
        transfer.EndTransfer();
    }
    static const char* const kStateNames[] = {"m_Normal",   "m_Hover",   "m_Active",   "m_Focused",
                                              "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
    // Runs in step with kStateNames: index i must mean the same state in both arrays, so index 4
    // is m_OnNormal in each.
    GUIStyleState* states[] = {&m_Normal,   &m_Hover,   &m_Active,   &m_Focused,
                               &m_OnNormal, &m_OnHover, &m_OnActive, &m_OnFocused};
    static const char* const kColorNames[] = {"r", "g", "b", "a"};
    for (int i = 0; i < 8; ++i)
    {
        if (transfer.BeginTransfer(kStateNames[i], "GUIStyleState", nullptr, true) == 0)
            continue;
        SafeReadReference(transfer, states[i]->m_Background, "m_Background", "PPtr<Texture2D>");
        SafeReadFloats(transfer, "m_TextColor", "ColorRGBA", &states[i]->m_TextColor.r, kColorNames, 4);
        transfer.EndTransfer();
    }
    TransferSafeReadRectOffset(transfer, m_Border, "m_Border", 0);
    TransferSafeReadRectOffset(transfer, m_Margin, "m_Margin", 0);
    TransferSafeReadRectOffset(transfer, m_Padding, "m_Padding", 0);
    TransferSafeReadRectOffset(transfer, m_Overflow, "m_Overflow", 0);
    SafeReadReference(transfer, m_Font, "m_Font", "PPtr<Font>");
    // No alignment calls are made in this function, unlike the ordered walks, because members are
    // found by name rather than by position.
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_Alignment, "m_Alignment");
    SafeReadFlag(transfer, m_WordWrap, "m_WordWrap");
    SafeReadFlag(transfer, m_RichText, "m_RichText");
    transfer.Transfer(m_Clipping, "m_TextClipping");
    transfer.Transfer(m_ImagePosition, "m_ImagePosition");
    static const char* const kOffsetNames[] = {"x", "y"};
    SafeReadFloats(transfer, "m_ContentOffset", "Vector2f", &m_ContentOffset.x, kOffsetNames, 2);
    transfer.Transfer(m_FixedWidth, "m_FixedWidth");
    transfer.Transfer(m_FixedHeight, "m_FixedHeight");
    SafeReadFlag(transfer, m_StretchWidth, "m_StretchWidth");
    SafeReadFlag(transfer, m_StretchHeight, "m_StretchHeight");
}
