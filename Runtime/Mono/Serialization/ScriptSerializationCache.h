#pragma once

#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Mono/ScriptingTypes.h"

struct ScriptAssetCache;
struct ScriptFieldDesc;
struct CommandRunState;
class StreamReadTransfer;
class StreamWriteTransfer;
class SwappedReadTransfer;
class SafeReadTransfer;
class TypeTreeTransfer;
class RemapPPtrTransfer;

// The fields of a script class that the engine stores are found once per
// class and transfer kind by walking the runtime's reflection data; the walk
// leaves a flat list of commands, one per field (or embedded value), each a
// function and a prepared description. A transfer of an instance is then a
// run over that list without reflection.

// Transfer kind codes; both bytes count. A high byte of 1 marks a kind that
// only visits object references.
enum ScriptTransferKind : uint16_t
{
    kScriptStreamRead = 1,
    kScriptSwappedRead = 2,
    kScriptStreamWrite = 3,
    kScriptSafeRead = 5,
    kScriptTypeTree = 6,
    kScriptRemapPPtr = 263,
};

typedef void (*SerializationCommandFunction)(const ScriptFieldDesc& desc, CommandRunState& state);

struct ScriptFieldDesc
{
    ScriptingField* field = nullptr;
    const char* name = nullptr;
    const char* typeName = nullptr;
    ScriptingClass* typeClass = nullptr;
    int32_t typeCode = 0;
    int32_t offset = 0;
    int32_t metaFlags = 0;
    ScriptingClass* elementClass = nullptr;
    int32_t elementTypeCode = 0;
    const char* elementClassName = nullptr;
    SerializationCommandFunction elementCommand = nullptr;
    // Records after this one that belong to it (embedded objects and
    // embedded-object arrays).
    int32_t subCommandCount = 0;
    // List fields: where the list keeps its element array and its size,
    // found by name when the command was built.
    int32_t listItemsOffset = 0;
    int32_t listSizeOffset = 0;
    // Safe reads: older names the field may be stored under, each text ended
    // by a zero and the list by another; null for none. Kept for the process.
    const char* formerNames = nullptr;
};

struct SerializationCommand
{
    SerializationCommandFunction function = nullptr;
    ScriptFieldDesc desc;
    // Serialization callbacks only.
    ScriptingMethod callback;
    uint8_t beforeSerialize = 0;
    uint8_t afterDeserialize = 0;
};

struct SerializationCommandList
{
    dynamic_array<SerializationCommand> commands;
    // While building: the depth-limit message was logged for this class.
    bool depthLimitReported = false;

    SerializationCommandList();
};

struct ScriptSerializationCache
{
    enum
    {
        kSlotCount = 7
    };
    struct Slot
    {
        uint16_t kind = 0;
        SerializationCommandList list;
    };
    int32_t count = 0;
    Slot slots[kSlotCount];
    // The swapped read's list: the stream read's with each function replaced
    // by its swapped twin, made with the others.
    SerializationCommandList swappedRead;
    // What the safe read knows of the stored layouts it met (made on its
    // first read of the class; see SafeReadFieldCommands.cpp).
    struct SafeReadShortcut* volatile safeReadShortcut = nullptr;

    ScriptSerializationCache() = default;
    ~ScriptSerializationCache();
    ScriptSerializationCache(const ScriptSerializationCache&) = delete;
    ScriptSerializationCache& operator=(const ScriptSerializationCache&) = delete;
};
void DestroySafeReadShortcut(SafeReadShortcut* shortcut);

struct CommandCursor
{
    const SerializationCommand* first;
    const SerializationCommand* next;
    const SerializationCommand* end;
    int32_t remaining;
    int32_t total;
};

// An array field's elements as the element commands see them: the array and
// its length (a list's size); length -1 means there is no array.
struct ScriptArraySlot
{
    ScriptingArray* array = nullptr;
    int32_t length = -1;
};

// Shared by every state of one run: a read that meets a count its bytes
// cannot hold stops the run there.
struct ScriptTransferStatus
{
    bool stopped = false;
};

struct CommandRunState
{
    // 1: field address = instance + offset; 0: the instance addresses unboxed
    // value-type data, field address = instance + offset - 16.
    uint8_t boxed = 1;
    void* instance = nullptr;
    ScriptingClass* klass = nullptr;
    CommandCursor* cursor = nullptr;
    void* transfer = nullptr;
    ScriptArraySlot* slot = nullptr;
    ScriptTransferStatus* status = nullptr;

    uint8_t* FieldAddress(const ScriptFieldDesc& desc) const
    {
        return static_cast<uint8_t*>(instance) + desc.offset - (boxed ? 0 : 16);
    }
    void Stop() const
    {
        if (status != nullptr)
            status->stopped = true;
    }
};

// What a kind's field and element commands are, by the element families below.
enum ScriptFieldFamily
{
    kFamilyUInt8,
    kFamilySInt8,
    kFamilySInt16,
    kFamilyUInt16,
    kFamilySInt32,
    kFamilyUInt32,
    kFamilySInt64,
    kFamilyUInt64,
    kFamilyFloat,
    kFamilyDouble,
    kFamilyString,
    kFamilyVector2,
    kFamilyVector3,
    kFamilyVector4,
    kFamilyRect,
    kFamilyQuaternion,
    kFamilyMatrix4x4,
    kFamilyBounds,
    kFamilyColor,
    kFamilyColor32,
    kFamilyLayerMask,
    kFamilyAnimationCurve,
    kFamilyGradient,
    kFamilyRectOffset,
    kFamilyGUIStyle,
    kFamilyObjectReference,
    kFamilyCount,
    kFamilyNone = -1,
};

// One transfer kind's commands. A kind fills its table once and registers it;
// the shared builder, filter and runner do the rest.
struct SerializationKindCommands
{
    uint16_t kind;
    SerializationCommandFunction field[kFamilyCount];
    SerializationCommandFunction element[kFamilyCount];
    SerializationCommandFunction transferEmbeddedObject;
    SerializationCommandFunction transferEmbeddedObjectArray;
    SerializationCommandFunction transferArrayField;
    SerializationCommandFunction invokeSerializationCallback;
};

// The tables of the kinds built into the engine.
extern const SerializationKindCommands kStreamReadScriptCommands;
extern const SerializationKindCommands kSwappedReadScriptCommands;
extern const SerializationKindCommands kStreamWriteScriptCommands;
extern const SerializationKindCommands kSafeReadScriptCommands;
extern const SerializationKindCommands kTypeTreeScriptCommands;
extern const SerializationKindCommands kRemapPPtrScriptCommands;

// Kinds register their table at start-up; a kind without one builds empty lists.
void RegisterSerializationKindCommands(const SerializationKindCommands* commands);
const SerializationKindCommands* GetSerializationKindCommands(uint16_t kind);

// The kind's list of the class, building and installing the class's cache on
// first use; null when the record is null or the kind is not cached.
// depthLimitReported is in/out: the depth message is logged once per class.
const SerializationCommandList* GetSerializationCommands(ScriptAssetCache* classInfo, uint16_t kind,
                                                         bool& depthLimitReported);
struct ScriptSerializationClasses;
// Builds the commands of one class (and its serializable bases) into list.
void BuildSerializationCommands(const ScriptSerializationClasses& classes, ScriptingClass* klass, int depth,
                                uint16_t kind, SerializationCommandList& list, bool nested);
void DestroySerializationCache(ScriptSerializationCache* cache);
// The swapped read's list from the stream read's: the same records with each
// function replaced by its swapped twin.
void TranslateStreamReadCommands(const SerializationCommandList& streamRead, SerializationCommandList& swapped);
// Frees the cache hanging on a class record; called when the record goes.
void DestroyScriptSerializationCache(ScriptAssetCache* classInfo);

// Runs the list over an instance (boxed unless stated).
void ExecuteSerializationCommands(const SerializationCommandList& list, void* transfer, CommandRunState& state);
// Runs the records of a sub-cursor (embedded objects).
void ExecuteSubCommands(CommandCursor& cursor, void* transfer, CommandRunState& state);
// Takes the next N records of the state's cursor as a sub-cursor.
CommandCursor TakeSubCursor(CommandRunState& state, int count);

// Transfers the stored fields of a managed instance of a script class: the
// kind's cached list of the class (built on first use), or, without a class
// record, a list built for this call. The script component calls it after
// its own fields when it has an instance.
void TransferScriptInstance(StreamReadTransfer& transfer, ScriptingObject* instance, ScriptingClass* klass,
                            ScriptAssetCache* classInfo);
void TransferScriptInstance(StreamWriteTransfer& transfer, ScriptingObject* instance, ScriptingClass* klass,
                            ScriptAssetCache* classInfo);
void TransferScriptInstance(SwappedReadTransfer& transfer, ScriptingObject* instance, ScriptingClass* klass,
                            ScriptAssetCache* classInfo);
void TransferScriptInstance(SafeReadTransfer& transfer, ScriptingObject* instance, ScriptingClass* klass,
                            ScriptAssetCache* classInfo);
// Without an instance (null) the nodes are described from the class alone.
void TransferScriptInstance(TypeTreeTransfer& transfer, ScriptingObject* instance, ScriptingClass* klass,
                            ScriptAssetCache* classInfo);
void TransferScriptInstance(RemapPPtrTransfer& transfer, ScriptingObject* instance, ScriptingClass* klass,
                            ScriptAssetCache* classInfo);
// The shared body of every kind's TransferScriptInstance.
void TransferScriptInstanceOfKind(uint16_t kind, void* transfer, ScriptingObject* instance, ScriptingClass* klass,
                                  ScriptAssetCache* classInfo);

// The object a class-typed field holds, or (with an instance) a new one made
// with its parameterless constructor, stored into the field when store is set.
struct FieldObject
{
    uint8_t boxed;
    ScriptingObject* object;
    ScriptingClass* klass;
};
FieldObject GetOrCreateFieldObject(const ScriptFieldDesc& desc, const CommandRunState& parent, bool store);

// Runs the GUIStyle's own after-read step, when it has one.
void InvokeInternalOnAfterDeserialize(ScriptingObject* style);

// Pieces every kind's commands share.
// The run state of an embedded object's records: a value type in place, a
// class field's object (created and stored when null).
CommandRunState ResolveEmbeddedObject(const ScriptFieldDesc& desc, const CommandRunState& state);
// The run state of one element of the state's slot, creating a null class element.
CommandRunState EmbeddedArrayElementState(const ScriptFieldDesc& desc, const CommandRunState& state, int32_t index);
// The header of an embedded object: runs its records on the field's value.
void TransferEmbeddedObjectCommand(const ScriptFieldDesc& desc, CommandRunState& state);
// Invokes the callback of the record being run on the state's instance.
void InvokeSerializationCallbackOn(CommandRunState& state);
// The fewest bytes one element of an embedded-object array can be stored in (0 or 1).
int MinimumElementBytes(const ScriptFieldDesc& desc, const CommandCursor& elements);
// Makes the slot hold an array of exactly count elements, keeping one of that length.
bool ResizeEmbeddedArray(ScriptArraySlot& slot, ScriptingClass* elementClass, uint32_t count);
// Runs the element records on every element of the state's slot, creating null class elements.
void RunEmbeddedArrayElements(const ScriptFieldDesc& desc, CommandRunState& state, CommandCursor& elements);

// The engine classes the field walk compares against, looked up by name.
struct ScriptSerializationClasses
{
    ScriptingClass* scriptBehaviour = nullptr;
    ScriptingClass* scriptableObject = nullptr;
    ScriptingClass* systemObject = nullptr;
    ScriptingClass* engineObject = nullptr;
    ScriptingClass* multicastDelegate = nullptr;
    ScriptingClass* serializeField = nullptr;
    ScriptingClass* serializePrivateVariables = nullptr;
    ScriptingClass* callbackReceiver = nullptr;
    ScriptingClass* valueTypes[10] = {};  // kFamilyVector3 ... in selector order
    ScriptingClass* animationCurve = nullptr;
    ScriptingClass* gradient = nullptr;
    ScriptingClass* rectOffset = nullptr;
    ScriptingClass* guiStyle = nullptr;
    ScriptingClass* formerlySerializedAs = nullptr;
    ScriptingMethod onBeforeSerialize;
    ScriptingMethod onAfterDeserialize;
};
// Looked up at the start of every build, so a build never sees a half-filled table.
ScriptSerializationClasses LookUpScriptSerializationClasses();

// The element family of a field's or element's type; logs an unsupported
// enum base type. hasReferences is set for object references and GUIStyle.
ScriptFieldFamily SelectFieldFamily(const ScriptSerializationClasses& classes, ScriptingField* field,
                                    ScriptingClass* klass, int typeCode, bool& hasReferences, int32_t& metaFlags);
