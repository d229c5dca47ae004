// The script-level text generator: a managed handle to a generation output
// that lays out text with a font and hands back its vertices, characters and
// lines.
#include <cstring>

#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/Image/ImagePixelReads.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptingBindingSupport.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingLists.h"
#include "Runtime/Mono/Serialization/NativeBackedWrappers.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/TextGenerationOutput.h"

// The managed records are copied as blocks: their layouts must stay these.
static_assert(sizeof(UIVertex) == 60);
static_assert(sizeof(UICharInfo) == 12);
static_assert(sizeof(UILineInfo) == 8);

namespace
{
// Reads the native pointer that the managed object holds directly behind its header, without
// raising anything. Init and Dispose use this form because a null pointer is a normal state for
// them. The managed class must keep its pointer field first, or unrelated bytes would be read as
// an address.
TextGenerationOutput* PeekGenerator(ScriptingObject* self)
{
    if (self == nullptr)
        return nullptr;
    TextGenerationOutput* output;
    std::memcpy(&output, reinterpret_cast<uint8_t*>(self) + kScriptingObjectHeaderSize, sizeof(output));
    return output;
}

// The generator behind a wrapper, or null after raising the exception a
// disposed or never-initialised one gives.
TextGenerationOutput* GetGenerator(ScriptingObject* self)
{
    TextGenerationOutput* output = PeekGenerator(self);
    if (output == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    // Null is still returned after the exception is raised, so callers test the result and leave
    // with a default value.
    return output;
}

// Matches the untyped deleter signature the wrapper stores. The memory label must be the one Init
// allocated with.
void FreeGenerator(void* value)
{
    VANTU_DELETE(static_cast<TextGenerationOutput*>(value), kMemFont);
}

void TextGenerator_Init(ScriptingObject* self)
{
    // A second Init keeps the existing generator; storing a new pointer over it would lose the old
    // output and its arrays.
    if (self == nullptr || PeekGenerator(self) != nullptr)
        return;
    StoreScriptWrapperValue(self, VANTU_NEW(TextGenerationOutput, kMemFont), &FreeGenerator);
}

// Explicit disposal frees at once; the finaliser's call, on the runtime's
// finaliser thread, hands the record to the main thread instead.
void TextGenerator_Dispose_cpp(ScriptingObject* self)
{
    // A wrapper without a generator has nothing to release, so disposing it does nothing and
    // raises no exception.
    if (PeekGenerator(self) != nullptr)
        ReleaseScriptWrapperValue(self);
}

// Gathers the flat argument list into a parameter record and runs the layout. The arguments are
// matched by position, so their order and types have to agree with the managed declaration. color
// is read through its pointer and must not be null.
bool TextGenerator_INTERNAL_CALL_Populate_Internal_cpp(
    ScriptingObject* self, ScriptingString* str, ScriptingObject* font, const ColorRGBAf* color, int32_t fontSize,
    float lineSpacing, int32_t style, bool richText, bool resizeTextForBestFit, int32_t resizeTextMinSize,
    int32_t resizeTextMaxSize, int32_t verticalOverflow, int32_t horizontalOverflow, bool updateBounds, int32_t anchor,
    float extentsX, float extentsY, float pivotX, float pivotY, bool generateOutOfBounds)
{
    TextGenerationOutput* output = GetGenerator(self);
    if (output == nullptr)
        return false;
    TextGenerationParameters parameters;
    // The font may be missing; Populate then reports failure and the call returns false.
    parameters.font = ScriptingOptionalArgument<Font>(font);
    parameters.color = ConvertColorToColor32(*color);
    parameters.fontSize = fontSize;
    parameters.fontStyle = style;
    parameters.richText = richText;
    parameters.bestFit = resizeTextForBestFit;
    parameters.lineSpacing = lineSpacing;
    parameters.minSize = resizeTextMinSize;
    parameters.maxSize = resizeTextMaxSize;
    parameters.verticalOverflow = verticalOverflow;
    parameters.horizontalOverflow = horizontalOverflow;
    parameters.updateBounds = updateBounds;
    parameters.anchor = anchor;
    parameters.extents = Vector2f(extentsX, extentsY);
    parameters.pivot = Vector2f(pivotX, pivotY);
    parameters.generateOutOfBounds = generateOutOfBounds;
    output->Populate(ScriptingStringToUTF8(str), parameters);
    // Equal to what Populate returned, as it sets valid just before returning true and clears it
    // on entry.
    return output->valid;
}

Rectf TextGenerator_get_rectExtents(ScriptingObject* self)
{
    TextGenerationOutput* output = GetGenerator(self);
    if (output == nullptr)
        return Rectf{};
    // valid is not consulted here: after a failed Populate these are still the extents of the last
    // successful one, and zero before the first.
    return Rectf{0.0f, 0.0f, output->extentsWidth, output->extentsHeight};
}

int32_t TextGenerator_get_vertexCount(ScriptingObject* self)
{
    TextGenerationOutput* output = GetGenerator(self);
    // A failed Populate leaves the old count in place, so valid decides whether it is reported.
    return output != nullptr && output->valid ? output->vertexCount : 0;
}

int32_t TextGenerator_get_characterCount(ScriptingObject* self)
{
    TextGenerationOutput* output = GetGenerator(self);
    // One more than the laid-out length, because of the closing cursor entry: a length of 2 gives
    // 3, and an empty text gives 1.
    return output != nullptr && output->valid ? int32_t(output->characters.size()) : 0;
}

int32_t TextGenerator_get_lineCount(ScriptingObject* self)
{
    TextGenerationOutput* output = GetGenerator(self);
    return output != nullptr && output->valid ? int32_t(output->lines.size()) : 0;
}

int32_t TextGenerator_get_fontSizeUsedForBestFit(ScriptingObject* self)
{
    TextGenerationOutput* output = GetGenerator(self);
    // Without best fit this is the plain size the text was laid out at. Like the extents, it does
    // not depend on valid.
    return output != nullptr ? output->fontSizeUsedForBestFit : 0;
}

// The vertex array is sized for the longest text; only the vertex count's
// front holds the last generation.
size_t VertexCount(const TextGenerationOutput& output)
{
    // The count is raised to at least zero before the cast, since a negative number would turn
    // into a huge size_t. Taking the smaller of the two keeps a copy inside the array.
    return std::min<size_t>(output.vertices.size(), size_t(std::max(output.vertexCount, 0)));
}

// Copies native records into a managed list the caller supplies. The record size passed along is
// the one fixed by the assertions at the top, so changing a record means changing its managed twin
// as well.
template <class Record>
void FillList(ScriptingObject* self, ScriptingObject* list, const Record* records, size_t count)
{
    if (list == nullptr)
    {
        RaiseArgumentExceptionFormat("The results list cannot be null");
        return;
    }
    // A false result means the list could not take these records, which is reported as a wrong
    // argument.
    if (!FillScriptingList(list, records, count, sizeof(Record)))
        RaiseArgumentExceptionFormat("The results list must be a list of the result records");
    (void)self;
}

// Fills an existing list, where GetVerticesArray makes a new array. It does not look at valid, so
// after a failed Populate the list receives the records of the last successful one. The character
// and line versions behave the same way.
void TextGenerator_GetVerticesInternal(ScriptingObject* self, ScriptingObject* list)
{
    if (TextGenerationOutput* output = GetGenerator(self))
        FillList(self, list, output->vertices.data(), VertexCount(*output));
}

void TextGenerator_GetCharactersInternal(ScriptingObject* self, ScriptingObject* list)
{
    if (TextGenerationOutput* output = GetGenerator(self))
        FillList(self, list, output->characters.data(), output->characters.size());
}

void TextGenerator_GetLinesInternal(ScriptingObject* self, ScriptingObject* list)
{
    if (TextGenerationOutput* output = GetGenerator(self))
        FillList(self, list, output->lines.data(), output->lines.size());
}

// Makes a managed array of the named engine class and copies the records in as one block. That
// works because the records are plain numbers without managed references. A class that cannot be
// found gives null.
template <class Record>
ScriptingArray* NewRecordArray(const char* className, const Record* records, size_t count)
{
    ScriptingClass* klass = GetEngineScriptingClass(className, false);
    if (klass == nullptr)
        return nullptr;
    ScriptingArray* array = ScriptingArrayNew(klass, sizeof(Record), count);
    // With no records there is no element 0 to take the address of, and the source pointer may be
    // null, so the copy is skipped.
    if (array != nullptr && count > 0)
        std::memcpy(ScriptingArrayElementAddress(array, 0, sizeof(Record)), records, count * sizeof(Record));
    return array;
}

ScriptingArray* TextGenerator_GetVerticesArray(ScriptingObject* self)
{
    TextGenerationOutput* output = GetGenerator(self);
    if (output == nullptr)
        return nullptr;
    // An invalid generation gives an empty array; null is left for a wrapper without a generator
    // or an array that could not be made.
    return NewRecordArray("UIVertex", output->vertices.data(), output->valid ? VertexCount(*output) : 0);
}

ScriptingArray* TextGenerator_GetCharactersArray(ScriptingObject* self)
{
    TextGenerationOutput* output = GetGenerator(self);
    if (output == nullptr)
        return nullptr;
    return NewRecordArray("UICharInfo", output->characters.data(), output->valid ? output->characters.size() : 0);
}

ScriptingArray* TextGenerator_GetLinesArray(ScriptingObject* self)
{
    TextGenerationOutput* output = GetGenerator(self);
    if (output == nullptr)
        return nullptr;
    return NewRecordArray("UILineInfo", output->lines.data(), output->valid ? output->lines.size() : 0);
}
}  // namespace

// Each name pairs a managed method with its native function. The string is not checked against the
// signature, so a rename or a changed parameter list has to be made on both sides.
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.TextGenerator::Init", TextGenerator_Init)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.TextGenerator::Dispose_cpp", TextGenerator_Dispose_cpp)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp",
                             TextGenerator_INTERNAL_CALL_Populate_Internal_cpp)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.TextGenerator::get_rectExtents", TextGenerator_get_rectExtents)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.TextGenerator::get_vertexCount", TextGenerator_get_vertexCount)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.TextGenerator::get_characterCount", TextGenerator_get_characterCount)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.TextGenerator::get_lineCount", TextGenerator_get_lineCount)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.TextGenerator::get_fontSizeUsedForBestFit",
                             TextGenerator_get_fontSizeUsedForBestFit)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.TextGenerator::GetVerticesInternal", TextGenerator_GetVerticesInternal)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.TextGenerator::GetCharactersInternal", TextGenerator_GetCharactersInternal)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.TextGenerator::GetLinesInternal", TextGenerator_GetLinesInternal)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.TextGenerator::GetVerticesArray", TextGenerator_GetVerticesArray)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.TextGenerator::GetCharactersArray", TextGenerator_GetCharactersArray)
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.TextGenerator::GetLinesArray", TextGenerator_GetLinesArray)
