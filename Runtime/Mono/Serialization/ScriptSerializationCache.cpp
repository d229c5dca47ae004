#include "Runtime/Mono/Serialization/ScriptSerializationCache.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptAsset.h"
#include "Runtime/Mono/ScriptAssetCache.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Startup/InitCleanupRegistry.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace
{
// Kinds in the order the cache builds and stores them.
const uint16_t kCachedKinds[] = {kScriptStreamRead, kScriptStreamWrite, kScriptTypeTree, kScriptRemapPPtr,
                                 kScriptSafeRead};
const int kDepthLimit = 8;
const int32_t kFieldMetaFlags = 0x800;

// By KindSlot: stream read, swapped read, stream write, safe read, type tree, remap.
const SerializationKindCommands* s_KindCommands[ScriptSerializationCache::kSlotCount] = {&kStreamReadScriptCommands,
                                                                                         &kSwappedReadScriptCommands,
                                                                                         &kStreamWriteScriptCommands,
                                                                                         &kSafeReadScriptCommands,
                                                                                         &kTypeTreeScriptCommands,
                                                                                         &kRemapPPtrScriptCommands,
                                                                                         nullptr};

bool IsReferencesOnly(uint16_t kind)
{
    return (kind >> 8) == 1;
}

struct BuildContext
{
    const ScriptSerializationClasses& classes;
    const SerializationKindCommands* commands;
    uint16_t kind;
};

struct FieldBuildInfo
{
    ScriptingField* field;
    ScriptingClass* klass;
    ScriptingType* type;
    int32_t typeCode;
    int32_t attributes;
    const char* name;
    int32_t metaFlags;
    int32_t depth;
    ScriptingClass* elementClass;
    int32_t elementTypeCode;
    const char* formerNames;
};

// The older names of fields, kept once per distinct list for the process:
// descriptions of every cache, built on any thread, point at them.
struct FormerNamePool
{
    Mutex mutex;
    dynamic_array<char*> lists{kMemMono};
};
FormerNamePool* s_FormerNames = nullptr;

void CreateFormerNamePool()
{
    s_FormerNames = VANTU_NEW(FormerNamePool, kMemMono);
}

void DestroyFormerNamePool()
{
    if (s_FormerNames == nullptr)
        return;
    for (char* list : s_FormerNames->lists)
        VANTU_FREE(kMemMono, list);
    VANTU_DELETE(s_FormerNames, kMemMono);
    s_FormerNames = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_FormerNamePool(CreateFormerNamePool, DestroyFormerNamePool);

size_t FormerNamesSize(const char* list)
{
    const char* at = list;
    while (*at != 0)
        at += std::strlen(at) + 1;
    return size_t(at - list) + 1;
}

const char* InternFormerNames(const std::vector<std::string>& names)
{
    std::string joined;
    for (const std::string& name : names)
        if (!name.empty())
            joined.append(name).push_back(0);
    if (joined.empty() || s_FormerNames == nullptr)
        return nullptr;
    joined.push_back(0);
    ScopedMutexLock lock(s_FormerNames->mutex);
    for (const char* list : s_FormerNames->lists)
        if (FormerNamesSize(list) == joined.size() && std::memcmp(list, joined.data(), joined.size()) == 0)
            return list;
    char* list = static_cast<char*>(VANTU_MALLOC(kMemMono, joined.size()));
    std::memcpy(list, joined.data(), joined.size());
    s_FormerNames->lists.push_back(list);
    return list;
}

void BuildClass(const BuildContext& context, ScriptingClass* klass, int depth, SerializationCommandList& list,
                bool nested);

SerializationCommand& AppendCommand(SerializationCommandList& list)
{
    list.commands.push_back(SerializationCommand());
    return list.commands.back();
}

void AppendCommands(SerializationCommandList& list, const SerializationCommandList& from)
{
    for (const SerializationCommand& command : from.commands)
        list.commands.push_back(command);
}

bool DerivesFromOrIs(ScriptingClass* klass, ScriptingClass* parent)
{
    return klass != nullptr && parent != nullptr && (klass == parent || ScriptingClassIsSubclassOf(klass, parent));
}

bool IsArrayOrList(ScriptingClass* klass, int typeCode)
{
    if (typeCode == kScriptingTypeSZArray)
        return true;
    if (klass == nullptr)
        return false;
    return ScriptingTypeGetTypeCode(ScriptingClassGetType(klass)) == kScriptingTypeSZArray || IsGenericListClass(klass);
}

void ReportDepthLimit(ScriptingClass* walked)
{
    const char* nameSpace = ScriptingClassGetNamespace(walked);
    std::string className = nameSpace != nullptr && nameSpace[0] != 0
                                ? Format("%s::%s", nameSpace, ScriptingClassGetName(walked))
                                : std::string(ScriptingClassGetName(walked));
    int context = 0;
    // The script lookup touches the object table: main thread only.
    if (IsMainThread())
    {
        if (ScriptManager* manager = GetScriptManagerPtr())
        {
            if (ScriptAsset* script = manager->FindScriptByClass(walked))
                context = script->GetInstanceID();
        }
    }
    ErrorStringObject(Format("Serialization depth limit exceeded at '%s'. There may be an object composition cycle "
                             "in one or more of your serialized classes.",
                             className.c_str()),
                      context);
}

bool IsFieldSerialized(SerializationCommandList& list, ScriptingClass* walked,
                       const ScriptSerializationClasses& classes, FieldBuildInfo& info)
{
    info.metaFlags = kFieldMetaFlags;
    // Static, init-only and not-serialized fields.
    if ((info.attributes & 0xB0) != 0)
        return false;
    if (info.typeCode == kScriptingTypeClass)
    {
        if (DerivesFromOrIs(info.klass, classes.multicastDelegate))
            return false;
        if (info.klass == ScriptingFieldGetParent(info.field) && !DerivesFromOrIs(info.klass, classes.engineObject))
            return false;
    }
    if (info.depth >= kDepthLimit && (info.typeCode == kScriptingTypeClass || IsArrayOrList(info.klass, info.typeCode)))
    {
        if (!list.depthLimitReported)
        {
            list.depthLimitReported = true;
            ReportDepthLimit(walked);
        }
        return false;
    }
    if (std::strchr(info.name, '.') != nullptr)
        return false;
    if (IsPublicField(info.attributes))
        return true;
    if (ScriptingClassHasAttribute(walked, classes.serializePrivateVariables))
        return true;
    return ScriptingFieldHasAttribute(info.field, classes.serializeField);
}

bool IsSerializableEmbeddedClass(ScriptingClass* klass)
{
    if (klass == nullptr || (ScriptingClassGetFlags(klass) & 0x2000) == 0)
        return false;
    if (ScriptingClassIsAbstract(klass) || ScriptingClassIsInterface(klass))
        return false;
    ScriptingImage* image = ScriptingClassGetImage(klass);
    if (image == GetCorlibImage())
        return false;
    ScriptManager* manager = GetScriptManagerPtr();
    return manager != nullptr && manager->GetImageIndex(image) >= 0;
}

ScriptFieldDesc MakeDesc(const FieldBuildInfo& info)
{
    ScriptFieldDesc desc;
    desc.field = info.field;
    desc.name = info.name;
    desc.typeName = info.klass != nullptr ? ScriptingClassGetName(info.klass) : "";
    desc.typeClass = info.klass;
    desc.typeCode = info.typeCode;
    desc.offset = ScriptingFieldGetOffset(info.field);
    desc.metaFlags = info.metaFlags;
    desc.elementClass = info.elementClass;
    desc.elementTypeCode = info.elementTypeCode;
    desc.formerNames = info.formerNames;
    return desc;
}

void AddArrayFieldCommand(const BuildContext& context, FieldBuildInfo info, SerializationCommandList& list)
{
    ScriptingClass* elementClass = nullptr;
    ScriptFieldDesc desc = MakeDesc(info);
    if (info.typeCode == kScriptingTypeSZArray)
        elementClass = ScriptingTypeGetClassOrElementClass(info.type);
    else
    {
        // Lists are reached through their members' names: their offsets
        // differ between runtimes.
        ScriptingField* items = GetGenericListItemsField(info.klass);
        ScriptingField* size = GetGenericListSizeField(info.klass);
        if (items == nullptr || size == nullptr)
            return;
        elementClass = ScriptingTypeGetClassOrElementClass(ScriptingFieldGetType(items));
        desc.listItemsOffset = ScriptingFieldGetOffset(items);
        desc.listSizeOffset = ScriptingFieldGetOffset(size);
    }
    if (elementClass == nullptr)
        return;
    info.elementClass = elementClass;
    info.elementTypeCode = ScriptingTypeGetTypeCode(ScriptingClassGetType(elementClass));
    info.depth += 1;
    desc.elementClass = info.elementClass;
    desc.elementTypeCode = info.elementTypeCode;

    bool hasReferences = false;
    ScriptFieldFamily family = SelectFieldFamily(context.classes, info.field, elementClass, info.elementTypeCode,
                                                 hasReferences, desc.metaFlags);
    if (family != kFamilyNone)
    {
        SerializationCommandFunction element = context.commands->element[family];
        if (element == nullptr || (IsReferencesOnly(context.kind) && !hasReferences))
            return;
        desc.elementCommand = element;
        SerializationCommand& record = AppendCommand(list);
        record.function = context.commands->transferArrayField;
        record.desc = desc;
        return;
    }
    if ((info.elementTypeCode != kScriptingTypeValueType && info.elementTypeCode != kScriptingTypeClass) ||
        !IsSerializableEmbeddedClass(elementClass))
        return;
    // A class reached through an array reports its own depth message.
    SerializationCommandList elements;
    BuildClass(context, elementClass, info.depth, elements, false);
    if (IsReferencesOnly(context.kind) && elements.commands.empty())
        return;
    desc.elementCommand = context.commands->transferEmbeddedObjectArray;
    desc.elementClassName = ScriptingClassGetName(elementClass);
    desc.subCommandCount = (int32_t)elements.commands.size();
    SerializationCommand& record = AppendCommand(list);
    record.function = context.commands->transferArrayField;
    record.desc = desc;
    AppendCommands(list, elements);
}

void AddFieldCommand(const BuildContext& context, FieldBuildInfo& info, SerializationCommandList& list)
{
    if (IsArrayOrList(info.klass, info.typeCode))
    {
        AddArrayFieldCommand(context, info, list);
        return;
    }
    ScriptFieldDesc desc = MakeDesc(info);
    bool hasReferences = false;
    ScriptFieldFamily family =
        SelectFieldFamily(context.classes, info.field, info.klass, info.typeCode, hasReferences, desc.metaFlags);
    if (family != kFamilyNone)
    {
        SerializationCommandFunction function = context.commands->field[family];
        if (function == nullptr || (IsReferencesOnly(context.kind) && !hasReferences))
            return;
        SerializationCommand& record = AppendCommand(list);
        record.function = function;
        record.desc = desc;
        return;
    }
    if ((info.typeCode != kScriptingTypeValueType && info.typeCode != kScriptingTypeClass) ||
        !IsSerializableEmbeddedClass(info.klass))
        return;
    SerializationCommandList embedded;
    embedded.depthLimitReported = list.depthLimitReported;
    BuildClass(context, info.klass, info.depth + 1, embedded, false);
    list.depthLimitReported |= embedded.depthLimitReported;
    if (IsReferencesOnly(context.kind) && embedded.commands.empty())
        return;
    desc.subCommandCount = (int32_t)embedded.commands.size();
    SerializationCommand& record = AppendCommand(list);
    record.function = context.commands->transferEmbeddedObject;
    record.desc = desc;
    AppendCommands(list, embedded);
}

void AddSerializationCallbackCommand(const BuildContext& context, ScriptingClass* klass, SerializationCommandList& list,
                                     bool before)
{
    const ScriptSerializationClasses& classes = context.classes;
    if (context.commands->invokeSerializationCallback == nullptr || !DerivesFromOrIs(klass, classes.callbackReceiver))
        return;
    ScriptingMethod method = before ? classes.onBeforeSerialize : classes.onAfterDeserialize;
    if (method.IsNull())
        return;
    // The override is resolved on an instance that no constructor ran on.
    ScriptingObject* throwaway = ScriptingObjectNew(klass);
    if (throwaway == nullptr)
        return;
    ScriptingMethod resolved = ScriptingObjectGetVirtualMethod(throwaway, method);
    if (resolved.IsNull())
        return;
    SerializationCommand& record = AppendCommand(list);
    record.function = context.commands->invokeSerializationCallback;
    record.callback = resolved;
    record.beforeSerialize = before ? 1 : 0;
    record.afterDeserialize = before ? 0 : 1;
}

void BuildClass(const BuildContext& context, ScriptingClass* klass, int depth, SerializationCommandList& list,
                bool nested)
{
    const ScriptSerializationClasses& classes = context.classes;
    if (!nested)
        AddSerializationCallbackCommand(context, klass, list, true);
    ScriptingClass* parent = ScriptingClassGetParent(klass);
    if (parent != nullptr && parent != classes.scriptBehaviour && parent != classes.scriptableObject &&
        parent != classes.systemObject)
        BuildClass(context, parent, depth, list, true);

    dynamic_array<ScriptingField*> fields(kMemTempAlloc);
    ScriptingClassGetFields(klass, fields);
    for (ScriptingField* field : fields)
    {
        FieldBuildInfo info = {};
        info.field = field;
        info.type = ScriptingFieldGetType(field);
        info.klass = ScriptingClassFromType(info.type);
        info.typeCode = ScriptingTypeGetTypeCode(info.type);
        info.attributes = ScriptingFieldGetFlags(field);
        info.name = ScriptingFieldGetName(field);
        info.depth = depth;
        info.elementClass = info.klass;
        info.elementTypeCode = info.typeCode;
        if (!IsFieldSerialized(list, klass, classes, info))
            continue;
        // Only a read of data written by another version meets older names.
        if (context.kind == kScriptSafeRead)
            info.formerNames =
                InternFormerNames(ScriptingFieldGetAttributeTexts(field, classes.formerlySerializedAs, "m_oldName"));
        AddFieldCommand(context, info, list);
    }
    if (!nested)
        AddSerializationCallbackCommand(context, klass, list, false);
}

int KindSlot(uint16_t kind)
{
    switch (kind)
    {
        case kScriptStreamRead:
            return 0;
        case kScriptSwappedRead:
            return 1;
        case kScriptStreamWrite:
            return 2;
        case kScriptSafeRead:
            return 3;
        case kScriptTypeTree:
            return 4;
        case kScriptRemapPPtr:
            return 5;
        default:
            return -1;
    }
}

const SerializationCommandList* FindList(const ScriptSerializationCache* cache, uint16_t kind)
{
    for (int i = 0; i < cache->count; ++i)
    {
        if (cache->slots[i].kind == kind)
            return &cache->slots[i].list;
    }
    return nullptr;
}

ScriptSerializationCache* BuildCache(ScriptingClass* klass, bool& depthLimitReported)
{
    ScriptSerializationCache* cache = VANTU_NEW(ScriptSerializationCache, kMemMono);
    ScriptSerializationClasses classes = LookUpScriptSerializationClasses();
    for (uint16_t kind : kCachedKinds)
    {
        ScriptSerializationCache::Slot& slot = cache->slots[cache->count++];
        slot.kind = kind;
        const SerializationKindCommands* commands = GetSerializationKindCommands(kind);
        if (commands == nullptr || klass == nullptr)
            continue;
        SerializationCommandList list;
        list.depthLimitReported = depthLimitReported;
        BuildClass({classes, commands, kind}, klass, 0, list, false);
        AppendCommands(slot.list, list);
        depthLimitReported |= list.depthLimitReported;
    }
    if (const SerializationCommandList* streamRead = FindList(cache, kScriptStreamRead))
        TranslateStreamReadCommands(*streamRead, cache->swappedRead);
    return cache;
}
}  // namespace

SerializationCommandList::SerializationCommandList() : commands(kMemDynamicArray) {}

ScriptSerializationCache::~ScriptSerializationCache()
{
    DestroySafeReadShortcut(safeReadShortcut);
}

void RegisterSerializationKindCommands(const SerializationKindCommands* commands)
{
    int slot = KindSlot(commands->kind);
    if (slot >= 0)
        s_KindCommands[slot] = commands;
}

const SerializationKindCommands* GetSerializationKindCommands(uint16_t kind)
{
    int slot = KindSlot(kind);
    return slot >= 0 ? s_KindCommands[slot] : nullptr;
}

ScriptSerializationClasses LookUpScriptSerializationClasses()
{
    ScriptSerializationClasses classes;
    ScriptManager* manager = GetScriptManagerPtr();
    if (manager == nullptr)
        return classes;
    const CommonScriptingClasses& common = manager->GetCommonClasses();
    classes.scriptBehaviour = common.scriptBehaviour;
    classes.scriptableObject = common.scriptableObject;
    classes.systemObject = common.systemObject;
    classes.engineObject = common.engineObject;
    classes.multicastDelegate = ScriptingClassFromName(GetCorlibImage(), "System", "MulticastDelegate");
    classes.serializeField = manager->GetEngineClass("SerializeField", true);
    classes.serializePrivateVariables = manager->GetEngineClass("SerializePrivateVariables", true);
    classes.callbackReceiver = manager->GetEngineClass("ISerializationCallbackReceiver", true);
    static const char* const kValueTypeNames[] = {"Vector3",   "Vector2", "Vector4", "Rect",    "Quaternion",
                                                  "Matrix4x4", "Bounds",  "Color",   "Color32", "LayerMask"};
    for (int i = 0; i < 10; ++i)
        classes.valueTypes[i] = manager->GetEngineClass(kValueTypeNames[i], true);
    classes.animationCurve = manager->GetEngineClass("AnimationCurve", true);
    classes.gradient = manager->GetEngineClass("Gradient", true);
    classes.rectOffset = manager->GetEngineClass("RectOffset", true);
    classes.guiStyle = manager->GetEngineClass("GUIStyle", true);
    classes.formerlySerializedAs =
        manager->GetScriptingClass(nullptr, "VantuEngine.Serialization", "FormerlySerializedAsAttribute");
    if (classes.callbackReceiver != nullptr)
    {
        classes.onBeforeSerialize = ScriptingClassFindMethod(classes.callbackReceiver, "OnBeforeSerialize", -1, 0);
        classes.onAfterDeserialize = ScriptingClassFindMethod(classes.callbackReceiver, "OnAfterDeserialize", -1, 0);
    }
    return classes;
}

ScriptFieldFamily SelectFieldFamily(const ScriptSerializationClasses& classes, ScriptingField* field,
                                    ScriptingClass* klass, int typeCode, bool& hasReferences, int32_t& metaFlags)
{
    hasReferences = false;
    switch (typeCode)
    {
        case kScriptingTypeBoolean:
            metaFlags |= 0x100;
            return kFamilyUInt8;
        case kScriptingTypeChar:
            metaFlags |= 0x2000000;
            return kFamilyUInt16;
        case kScriptingTypeSByte:
            return kFamilySInt8;
        case kScriptingTypeByte:
            return kFamilyUInt8;
        case kScriptingTypeInt16:
            return kFamilySInt16;
        case kScriptingTypeUInt16:
            return kFamilyUInt16;
        case kScriptingTypeInt32:
            return kFamilySInt32;
        case kScriptingTypeUInt32:
            return kFamilyUInt32;
        case kScriptingTypeInt64:
            return kFamilySInt64;
        case kScriptingTypeUInt64:
            return kFamilyUInt64;
        case kScriptingTypeSingle:
            return kFamilyFloat;
        case kScriptingTypeDouble:
            return kFamilyDouble;
        case kScriptingTypeString:
            return kFamilyString;
        default:
            break;
    }
    if (klass == nullptr)
        return kFamilyNone;
    static const ScriptFieldFamily kValueFamilies[] = {
        kFamilyVector3,   kFamilyVector2, kFamilyVector4, kFamilyRect,    kFamilyQuaternion,
        kFamilyMatrix4x4, kFamilyBounds,  kFamilyColor,   kFamilyColor32, kFamilyLayerMask};
    for (int i = 0; i < 10; ++i)
    {
        if (classes.valueTypes[i] != nullptr && klass == classes.valueTypes[i])
            return kValueFamilies[i];
    }
    if (ScriptingClassIsEnum(klass))
    {
        int base = ScriptingTypeGetTypeCode(ScriptingClassGetEnumBaseType(klass));
        if (base == kScriptingTypeInt32)
            return kFamilySInt32;
        if (base == kScriptingTypeByte)
            return kFamilyUInt8;
        ErrorString(FormatUnsupportedEnumMessage(field));
        return kFamilyNone;
    }
    if (klass == classes.animationCurve && klass != nullptr)
        return kFamilyAnimationCurve;
    if (klass == classes.gradient)
        return kFamilyGradient;
    if (klass == classes.rectOffset)
        return kFamilyRectOffset;
    if (klass == classes.guiStyle)
    {
        hasReferences = true;
        return kFamilyGUIStyle;
    }
    if (typeCode == kScriptingTypeClass && DerivesFromOrIs(klass, classes.engineObject))
    {
        hasReferences = true;
        return kFamilyObjectReference;
    }
    return kFamilyNone;
}

void BuildSerializationCommands(const ScriptSerializationClasses& classes, ScriptingClass* klass, int depth,
                                uint16_t kind, SerializationCommandList& list, bool nested)
{
    const SerializationKindCommands* commands = GetSerializationKindCommands(kind);
    if (commands == nullptr || klass == nullptr)
        return;
    BuildClass({classes, commands, kind}, klass, depth, list, nested);
}

void DestroySerializationCache(ScriptSerializationCache* cache)
{
    VANTU_DELETE(cache, kMemMono);
}

const SerializationCommandList* GetSerializationCommands(ScriptAssetCache* classInfo, uint16_t kind,
                                                         bool& depthLimitReported)
{
    if (classInfo == nullptr)
        return nullptr;
    void* volatile* slot = &classInfo->serializationCache;
    for (;;)
    {
        void* installed = AtomicLoad<kAtomicAcquire>(slot);
        if (installed != nullptr)
            return FindList(static_cast<ScriptSerializationCache*>(installed), kind);
        ScriptSerializationCache* built = BuildCache(classInfo->klass, depthLimitReported);
        if (AtomicCompareExchange(slot, (void*)built, (void*)nullptr))
            return FindList(built, kind);
        // Another thread installed its cache first: use that one.
        DestroySerializationCache(built);
    }
}

void DestroyScriptSerializationCache(ScriptAssetCache* classInfo)
{
    if (classInfo == nullptr || classInfo->serializationCache == nullptr)
        return;
    DestroySerializationCache(static_cast<ScriptSerializationCache*>(classInfo->serializationCache));
    classInfo->serializationCache = nullptr;
}

// The swapped read selects exactly the fields, in exactly the order, that the
// stream read does: its list for a class with a record is the cached stream
// list with every function replaced by its swapped twin, which costs a copy
// rather than a walk of the runtime's reflection data.
namespace
{
struct CommandPair
{
    SerializationCommandFunction from;
    SerializationCommandFunction to;
    bool operator<(const CommandPair& other) const { return std::less<>()(from, other.from); }
};

struct CommandTranslation
{
    std::vector<CommandPair> pairs;
    CommandTranslation()
    {
        const SerializationKindCommands& from = kStreamReadScriptCommands;
        const SerializationKindCommands& to = kSwappedReadScriptCommands;
        for (int family = 0; family < kFamilyCount; ++family)
        {
            pairs.push_back({from.field[family], to.field[family]});
            pairs.push_back({from.element[family], to.element[family]});
        }
        pairs.push_back({from.transferEmbeddedObject, to.transferEmbeddedObject});
        pairs.push_back({from.transferEmbeddedObjectArray, to.transferEmbeddedObjectArray});
        pairs.push_back({from.transferArrayField, to.transferArrayField});
        pairs.push_back({from.invokeSerializationCallback, to.invokeSerializationCallback});
        std::sort(pairs.begin(), pairs.end());
    }
    SerializationCommandFunction Map(SerializationCommandFunction function) const
    {
        if (function == nullptr)
            return nullptr;
        auto found = std::lower_bound(pairs.begin(), pairs.end(), CommandPair{function, nullptr});
        return found != pairs.end() && found->from == function ? found->to : function;
    }
};
}  // namespace

void TranslateStreamReadCommands(const SerializationCommandList& streamRead, SerializationCommandList& swapped)
{
    static const CommandTranslation s_Translation;
    swapped.commands.assign(streamRead.commands.data(), streamRead.commands.data() + streamRead.commands.size());
    // Neighbouring fields mostly share their command: remember the last one.
    SerializationCommandFunction lastFrom = nullptr;
    SerializationCommandFunction lastTo = nullptr;
    for (SerializationCommand& command : swapped.commands)
    {
        if (command.function != lastFrom)
        {
            lastFrom = command.function;
            lastTo = s_Translation.Map(command.function);
        }
        command.function = lastTo;
        if (command.desc.elementCommand != nullptr)
            command.desc.elementCommand = s_Translation.Map(command.desc.elementCommand);
    }
}

// ---- running ----

CommandCursor TakeSubCursor(CommandRunState& state, int count)
{
    CommandCursor& parent = *state.cursor;
    const SerializationCommand* first = parent.next;
    parent.next += count;
    parent.remaining -= count;
    return CommandCursor{first, first, first + count, count, count};
}

void ExecuteSubCommands(CommandCursor& cursor, void* transfer, CommandRunState& state)
{
    state.cursor = &cursor;
    state.transfer = transfer;
    while (cursor.next != cursor.end)
    {
        if (state.status != nullptr && state.status->stopped)
            return;
        const SerializationCommand* current = cursor.next;
        cursor.next = current + 1;
        cursor.remaining = (int32_t)(cursor.end - cursor.next);
        current->function(current->desc, state);
    }
}

void ExecuteSerializationCommands(const SerializationCommandList& list, void* transfer, CommandRunState& state)
{
    const SerializationCommand* first = list.commands.data();
    int32_t count = (int32_t)list.commands.size();
    CommandCursor cursor{first, first, first + count, count, count};
    ExecuteSubCommands(cursor, transfer, state);
}

void TransferScriptInstanceOfKind(uint16_t kind, void* transfer, ScriptingObject* instance, ScriptingClass* klass,
                                  ScriptAssetCache* classInfo)
{
    bool depthLimitReported = false;
    ScriptTransferStatus status;
    CommandRunState state;
    state.boxed = 1;
    state.instance = instance;
    state.klass = klass;
    state.status = &status;
    const SerializationCommandList* list = GetSerializationCommands(classInfo, kind, depthLimitReported);
    if (list == nullptr && kind == kScriptSwappedRead &&
        GetSerializationCommands(classInfo, kScriptStreamRead, depthLimitReported) != nullptr)
        list = &static_cast<ScriptSerializationCache*>(classInfo->serializationCache)->swappedRead;
    if (list != nullptr)
    {
        ExecuteSerializationCommands(*list, transfer, state);
        return;
    }
    SerializationCommandList temporary;
    temporary.depthLimitReported = depthLimitReported;
    BuildSerializationCommands(LookUpScriptSerializationClasses(), klass, 0, kind, temporary, false);
    ExecuteSerializationCommands(temporary, transfer, state);
}

// ---- shared commands ----

FieldObject GetOrCreateFieldObject(const ScriptFieldDesc& desc, const CommandRunState& parent, bool store)
{
    FieldObject result{1, nullptr, desc.typeClass};
    if (parent.instance == nullptr)
    {
        // Without an instance the sub-commands still need an object to describe.
        result.object = ScriptingObjectNew(desc.typeClass);
        return result;
    }
    ScriptingObject** slot = reinterpret_cast<ScriptingObject**>(parent.FieldAddress(desc));
    result.object = *slot;
    if (result.object == nullptr)
    {
        result.object = ScriptingObjectNew(desc.typeClass);
        if (result.object != nullptr)
            ScriptingObjectInit(result.object);
        if (store)
            *slot = result.object;
    }
    return result;
}

CommandRunState ResolveEmbeddedObject(const ScriptFieldDesc& desc, const CommandRunState& state)
{
    CommandRunState child = state;
    child.slot = nullptr;
    if (desc.typeCode == kScriptingTypeValueType)
    {
        child.boxed = 0;
        child.instance = state.instance != nullptr ? state.FieldAddress(desc) : nullptr;
        child.klass = desc.typeClass;
    }
    else
    {
        FieldObject object = GetOrCreateFieldObject(desc, state, true);
        child.boxed = object.boxed;
        child.instance = object.object;
        child.klass = object.klass;
    }
    return child;
}

void TransferEmbeddedObjectCommand(const ScriptFieldDesc& desc, CommandRunState& state)
{
    CommandCursor sub = TakeSubCursor(state, desc.subCommandCount);
    CommandRunState child = ResolveEmbeddedObject(desc, state);
    void* transfer = state.transfer;
    ExecuteSubCommands(sub, transfer, child);
    state.cursor->remaining = (int32_t)(state.cursor->end - state.cursor->next);
}

void InvokeSerializationCallbackOn(CommandRunState& state)
{
    const SerializationCommand* record = state.cursor->next - 1;
    if (state.instance == nullptr)
        return;
    ScriptingInvocationNoArgs invocation(record->callback);
    // A value type's method runs on its unboxed data.
    if (state.boxed && ScriptingClassIsValueType(state.klass))
        invocation.object =
            static_cast<ScriptingObject*>(ScriptingObjectUnbox(static_cast<ScriptingObject*>(state.instance)));
    else
        invocation.object = static_cast<ScriptingObject*>(state.instance);
    invocation.objectInstanceIDContextForException = 0;
    invocation.InvokeNoOut();
}

void InvokeInternalOnAfterDeserialize(ScriptingObject* style)
{
    ScriptManager* manager = GetScriptManagerPtr();
    if (style == nullptr || manager == nullptr)
        return;
    ScriptingClass* guiStyle = manager->GetEngineClass("GUIStyle", true);
    ScriptingMethod method = ScriptingClassFindMethod(guiStyle, "InternalOnAfterDeserialize", -1, 0);
    if (method.IsNull())
        return;
    ScriptingInvocationNoArgs invocation(method);
    invocation.object = style;
    invocation.InvokeNoOut();
}

int MinimumElementBytes(const ScriptFieldDesc& desc, const CommandCursor& elements)
{
    (void)desc;
    // Every data command stores at least one byte; callbacks and embedded
    // headers store none of their own.
    for (const SerializationCommand* record = elements.first; record != elements.end; ++record)
    {
        if (record->function != nullptr && record->beforeSerialize == 0 && record->afterDeserialize == 0 &&
            record->function != TransferEmbeddedObjectCommand)
            return 1;
    }
    return 0;
}

bool ResizeEmbeddedArray(ScriptArraySlot& slot, ScriptingClass* elementClass, uint32_t count)
{
    if (slot.length >= 0 && (uint32_t)slot.length == count)
        return true;
    ScriptingArray* array = ScriptingArrayNew(elementClass, ScriptingClassArrayElementSize(elementClass), count);
    if (array == nullptr)
        return false;
    slot.array = array;
    slot.length = (int32_t)count;
    return true;
}

CommandRunState EmbeddedArrayElementState(const ScriptFieldDesc& desc, const CommandRunState& state, int32_t index)
{
    ScriptArraySlot& slot = *state.slot;
    CommandRunState child = state;
    child.slot = nullptr;
    child.klass = desc.elementClass;
    if (desc.elementTypeCode == kScriptingTypeValueType)
    {
        size_t elementSize = (size_t)ScriptingArrayClassElementSize(ScriptingObjectGetClass(slot.array));
        child.boxed = 0;
        child.instance = ScriptingArrayElementAddress(slot.array, (size_t)index, elementSize);
        return child;
    }
    ScriptingObject** element = ScriptingArrayObjectElementAddress(slot.array, (size_t)index);
    if (*element == nullptr)
    {
        ScriptingObject* created = ScriptingObjectNew(desc.elementClass);
        if (created != nullptr)
            ScriptingObjectInit(created);
        *element = created;
    }
    child.boxed = 1;
    child.instance = *element;
    return child;
}

void RunEmbeddedArrayElements(const ScriptFieldDesc& desc, CommandRunState& state, CommandCursor& elements)
{
    ScriptArraySlot& slot = *state.slot;
    if (slot.array == nullptr || slot.length <= 0)
        return;
    for (int32_t i = 0; i < slot.length; ++i)
    {
        CommandRunState child = EmbeddedArrayElementState(desc, state, i);
        elements.next = elements.first;
        elements.remaining = elements.total;
        ExecuteSubCommands(elements, state.transfer, child);
        if (state.status != nullptr && state.status->stopped)
            return;
    }
}
