/*
 * Binding picks a route by custom type first and class second, finds the target on the transform's
 * game object, and fills a handle that the free read and write functions later dispatch on by kind
 * alone. Field routes go through tables of checksum, offset and kind, each built from a type tree
 * on first need and then reused. Component tables live as long as the cache, while script tables
 * can be dropped and rebuilt at any time. Handles hold addresses and objects, not table entries.
 * The cache is one global, created and destroyed by the start-up hooks, and binding needs it to
 * exist.
 */
#include "Runtime/Animation/AnimationBindingCache.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/AnimationRuntime/CRC32.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Modules/GlobalCallbacks.h"
#include "Runtime/Mono/ScriptAsset.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Startup/IAnimation.h"
#include "Runtime/Startup/InitCleanupRegistry.h"

namespace
{
constexpr int32_t kGameObjectClassID = 1;
constexpr int32_t kAnimatorClassID = 95;
constexpr int32_t kScriptBehaviourClassID = 114;
constexpr int32_t kScriptAssetClassID = 115;
// The managed runtime's type code of a class-typed field.
constexpr int kManagedClassTypeCode = 18;
// Both flags are tested against a type tree node's meta flags.
constexpr uint32_t kHiddenFromAnimationFlag = 0x800000;
constexpr uint32_t kCheckBoxFlag = 0x100;
// Float curves drive bools too, so a value within this distance of zero, on either side, counts as
// false.
constexpr float kBoolThreshold = 0.001f;

// Set only between the start-up and clean-up hooks; code that can run outside that span has to
// test it for null.
AnimationBindingCache* g_Cache = nullptr;

// Classifies a type tree node by its type name; whatever is neither float nor bool comes back
// unbound, structs and object references included. The caller decides separately about references.
int32_t FieldKind(const TypeTreeIterator& node)
{
    if ((node.GetNode().m_MetaFlag & kHiddenFromAnimationFlag) != 0)
        return kUnboundValue;
    const char* type = node.GetTypeName();
    if (type == nullptr)
        return kUnboundValue;
    if (std::strcmp(type, "float") == 0)
        return kBoundFloatField;
    if (std::strcmp(type, "bool") == 0)
        return kBoundBoolField;
    // A byte is taken as a bool only if it carries the check box flag; a plain numeric byte stays
    // unbound, since a write would squash it to 0 or 1.
    if (std::strcmp(type, "UInt8") == 0 && (node.GetNode().m_MetaFlag & kCheckBoxFlag) != 0)
        return kBoundBoolField;
    return kUnboundValue;
}

// The engine class an object-reference field of a script holds; -1 when the
// field is not one the animation can drive.
int32_t ReferencedClassID(ScriptingClass* scriptClass, const char* name, int32_t& offset)
{
    ScriptingField* field = scriptClass != nullptr ? ScriptingClassGetFieldByName(scriptClass, name) : nullptr;
    if (field == nullptr)
        return -1;
    ScriptingType* type = ScriptingFieldGetType(field);
    if (type == nullptr || ScriptingTypeGetTypeCode(type) != kManagedClassTypeCode)
        return -1;
    int32_t classID = ScriptingClassToClassID(ScriptingClassFromType(type));
    // Fields whose type maps to no engine class, or to the script behaviour class itself, are
    // refused here, so they never get a table entry.
    if (classID == -1 || classID == 0 || classID == kScriptBehaviourClassID)
        return -1;
    offset = ScriptingFieldGetOffset(field);
    // The offset is passed out through the parameter, and -1 there turns the whole answer into
    // "not drivable", so the caller has one value to test.
    return offset == -1 ? -1 : classID;
}

// Flattens the object's type tree into a sorted table of the fields a curve can drive. A null
// script class means a native component, whose own fields are listed; otherwise only the fields
// inside the managed instance are, and their offsets count from that instance.
BoundFieldTable* BuildFieldTable(Object& object, ScriptingClass* scriptClass)
{
    const bool script = scriptClass != nullptr;
    TypeTree tree;
    GenerateTypeTree(object, tree, 0);
    dynamic_array<BoundFieldEntry> entries(kMemTempAlloc);
    // The running checksum state per tree level; the root's is the initial one.
    dynamic_array<uint32_t> states(kMemTempAlloc);
    states.push_back(0xFFFFFFFFu);
    // Node 0 is the root. It adds no name to a path, and its state is already in the list.
    for (size_t i = 1; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator node(&tree, (uint32_t)i);
        const uint32_t level = node.GetNode().m_Level;
        // A node can only extend a state recorded for its parent level. If the level jumps past
        // the list, states[level - 1] would be read out of bounds.
        if (level == 0 || level > states.size())
            continue;
        // Grows by one on the way down and cuts off deeper levels on the way back up: levels 1, 2,
        // 1 give sizes 2, 3, 2. The new last slot is uninitialised until the state is stored
        // below.
        states.resize_uninitialized(level + 1);
        uint32_t state = states[level - 1];
        // Continuing from the parent's state gives the checksum of the full dotted path without
        // building the string. For "a" at level 1 and "b" at level 2 the bytes fed in are "a",
        // then "." and "b", as for "a.b".
        if (level > 1)
            state = Kinemot::UpdateCRC32(state, ".", 1);
        const char* name = node.GetFieldName();
        if (name != nullptr)
            state = Kinemot::UpdateCRC32(state, name, std::strlen(name));
        // The state is kept before the final inversion because children go on from it; only the
        // hash is inverted. It is stored for nodes that cannot be bound as well, since a struct's
        // float members still need their parent's state.
        states[level] = state;
        const uint32_t hash = ~state;
        const int32_t kind = FieldKind(node);
        const int32_t stored = tree.GetByteOffset(node);
        // The top bit of a stored offset marks data in the managed instance rather than in the
        // native object. The two kinds need different base addresses, so a table holds only one of
        // them.
        const bool inScript = ((uint32_t)stored & 0x80000000u) != 0;
        if (!script)
        {
            if (!inScript && (kind == kBoundFloatField || kind == kBoundBoolField))
                entries.push_back(BoundFieldEntry{hash, stored, kind, -1});
            continue;
        }
        if (!inScript)
            continue;
        if (kind == kBoundFloatField || kind == kBoundBoolField)
        {
            // An offset of -1 has the top bit set as well and so passes the test above;
            // unfiltered, it would be masked to 0x7FFFFFFF and point far outside the instance.
            if (stored != -1)
                entries.push_back(BoundFieldEntry{hash, (int32_t)((uint32_t)stored & 0x7FFFFFFFu), kind, -1});
        }
        else if (level == 1 && name != nullptr)
        {
            // References are looked up by name on the script class itself, which is why only level
            // 1 fields qualify. Their offset comes from the scripting field, not from the type
            // tree.
            int32_t offset = -1;
            int32_t classID = ReferencedClassID(scriptClass, name, offset);
            if (classID != -1)
                entries.push_back(BoundFieldEntry{hash, offset, kBoundObjectReferenceField, classID});
        }
    }
    // The lookup is a binary search, so this order is part of the table's contract.
    std::sort(entries.begin(), entries.end(),
              [](const BoundFieldEntry& a, const BoundFieldEntry& b) { return a.attributeHash < b.attributeHash; });
    // Header and entries share one block, so a single free releases both. With a 24-byte header
    // and 16-byte entries, three fields take 24 + 48 = 72 bytes.
    void* memory =
        VANTU_MALLOC_ALIGNED(kMemAnimation, sizeof(BoundFieldTable) + entries.size() * sizeof(BoundFieldEntry), 16);
    BoundFieldTable* table = new (memory) BoundFieldTable;
    table->scriptClass = scriptClass;
    table->classID = script ? kScriptBehaviourClassID : object.GetClassID();
    table->entryCount = entries.size();
    if (!entries.empty())
        std::memcpy(table->GetEntries(), entries.data(), entries.size() * sizeof(BoundFieldEntry));
    return table;
}

void FreeFieldTable(BoundFieldTable* table)
{
    if (table != nullptr)
        VANTU_FREE(kMemAnimation, table);
}

// The game object's first script behaviour with an instance of the binding's
// script class or a class derived from it; null when there is none.
ScriptBehaviour* FindScriptTarget(const GenericBinding& binding, Vantu::GameObject& gameObject)
{
    Object* script = Object::IDToPointer(binding.script.GetInstanceID());
    if (script == nullptr || !script->IsDerivedFromClassID(kScriptAssetClassID))
        return nullptr;
    ScriptingClass* scriptClass = static_cast<ScriptAsset*>(script)->GetScriptClass();
    if (scriptClass == nullptr)
        return nullptr;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Vantu::Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component == nullptr || !component->IsDerivedFromClassID(kScriptBehaviourClassID))
            continue;
        ScriptBehaviour* behaviour = static_cast<ScriptBehaviour*>(component);
        // A behaviour without a managed instance is passed over, because its field addresses are
        // computed from that instance.
        if (behaviour->GetInstance() != nullptr && ScriptingClassIsSubclassOf(behaviour->GetClass(), scriptClass))
            return behaviour;
    }
    return nullptr;
}

// Fills the bound value from the table entry of the attribute.
int32_t LookUpField(const BoundFieldTable& table, const GenericBinding& binding, void* base, Object& target,
                    BoundValue& bound)
{
    const BoundFieldEntry* begin = table.GetEntries();
    const BoundFieldEntry* end = begin + table.entryCount;
    const BoundFieldEntry* found =
        std::lower_bound(begin, end, binding.attribute,
                         [](const BoundFieldEntry& entry, uint32_t hash) { return entry.attributeHash < hash; });
    // The search yields the first entry not below the hash, which may be a neighbour: looking for
    // 20 among 10 and 30 lands on 30. Only an exact match counts.
    if (found == end || found->attributeHash != binding.attribute)
    {
        bound.kind = kUnboundValue;
        return kNotBound;
    }
    bound.targetAddress = static_cast<uint8_t*>(base) + found->byteOffset;
    bound.kind = found->kind;
    bound.customBinding = nullptr;
    bound.targetObject = &target;
    // The curve's type has to agree with the field's: a float curve takes float and bool fields, a
    // reference curve only object references. A mismatch falls through to the reset below.
    if (binding.isPPtrCurve == 0)
    {
        if (found->kind == kBoundBoolField)
            return kBoundBoolValue;
        if (found->kind == kBoundFloatField)
            return kBoundFloatValue;
    }
    else if (found->kind == kBoundObjectReferenceField)
        return found->classID;
    // The handle was filled before the types were compared, so it is emptied again; otherwise a
    // failed binding would still carry a live address.
    bound.targetAddress = nullptr;
    bound.kind = kUnboundValue;
    bound.targetObject = nullptr;
    return kNotBound;
}

void InitializeCacheHook()
{
    InitializeAnimationBindingCache();
}

void CleanupCacheHook()
{
    CleanupAnimationBindingCache();
}

// Constructing this static object only registers the two hooks; the cache itself is made when the
// start-up hook runs.
RegisterRuntimeInitializeAndCleanup s_CacheRegistration(InitializeCacheHook, CleanupCacheHook);
}  // namespace

AnimationBindingCache::AnimationBindingCache()
    : m_Registrations(kMemDynamicArray),
      m_ScriptTables(kMemDynamicArray),
      m_IsActiveHash(Kinemot::ComputeCRC32("m_IsActive"))
{
    // A null slot means no custom binding registered for the type, or no table built yet for the
    // class.
    std::fill(m_CustomBindings, m_CustomBindings + kCustomBindingSlots, nullptr);
    std::fill(m_ComponentTables, m_ComponentTables + kComponentTableSlots, nullptr);
}

// Frees the field tables only. The registered custom bindings are not deleted here, so they stay
// with whoever registered them.
AnimationBindingCache::~AnimationBindingCache()
{
    for (BoundFieldTable* table : m_ComponentTables)
        FreeFieldTable(table);
    ClearScriptFieldTables();
}

void AnimationBindingCache::RegisterCustomBinding(int32_t classID, int32_t customType, IAnimationBinding* binding)
{
    if (customType < 0 || customType >= kCustomBindingSlots)
        return;
    m_Registrations.push_back(Registration{classID, customType});
    m_CustomBindings[customType] = binding;
}

IAnimationBinding* AnimationBindingCache::GetCustomBinding(int32_t customType) const
{
    return customType >= 0 && customType < kCustomBindingSlots ? m_CustomBindings[customType] : nullptr;
}

// Handles bound earlier hold no pointer into these tables. The next script binding finds no table
// for its class and builds a new one.
void AnimationBindingCache::ClearScriptFieldTables()
{
    for (BoundFieldTable* table : m_ScriptTables)
        FreeFieldTable(table);
    m_ScriptTables.clear();
}

int32_t AnimationBindingCache::BindFloatValue(const GenericBinding& binding, Transform& transform, BoundValue& bound)
{
    // Bindings read from data may name types and classes past the tables.
    if (binding.customType >= kCustomBindingSlots || binding.classID >= kComponentTableSlots)
        return kNotBound;
    // Custom type 0 means none. Any other type wins over the class, so a custom binding can serve
    // script behaviours and game objects too.
    if (binding.customType != 0)
        return BindCustom(binding, transform, bound);
    if (binding.classID == kScriptBehaviourClassID)
        return BindScriptField(binding, transform, bound, false);
    // Such curves feed the animator's own values, which the runtime reads.
    if (binding.classID == kAnimatorClassID)
        return kBoundFloatValue;
    if (binding.classID == kGameObjectClassID)
    {
        // The animator's own game object has the empty path and is never switched off by its curves.
        if (binding.attribute != m_IsActiveHash || binding.path == 0 || transform.GetGameObject() == nullptr)
            return kNotBound;
        // There is no address to write: the active state changes through the game object's own
        // setter, so reads and writes go by kind and target object.
        bound.targetAddress = nullptr;
        bound.kind = kBoundGameObjectActive;
        bound.customBinding = nullptr;
        bound.targetObject = transform.GetGameObject();
        return kBoundBoolValue;
    }
    return BindComponentField(binding, transform, bound);
}

int32_t AnimationBindingCache::BindObjectValue(const GenericBinding& binding, Transform& transform, BoundValue& bound)
{
    if (binding.customType >= kCustomBindingSlots || binding.classID >= kComponentTableSlots)
        return kNotBound;
    if (binding.customType != 0)
        return BindCustom(binding, transform, bound);
    if (binding.classID == kScriptBehaviourClassID)
        return BindScriptField(binding, transform, bound, true);
    // Native component tables hold only float and bool fields, so an object curve on a plain
    // component has nothing to bind to.
    return kNotBound;
}

// The custom type is used as an index without a check, relying on the range test in the two public
// bind methods.
int32_t AnimationBindingCache::BindCustom(const GenericBinding& binding, Transform& transform, BoundValue& bound)
{
    Vantu::GameObject* gameObject = transform.GetGameObject();
    if (gameObject == nullptr)
        return kNotBound;
    Object* target = binding.classID == kScriptBehaviourClassID
                         ? static_cast<Object*>(FindScriptTarget(binding, *gameObject))
                         : static_cast<Object*>(gameObject->GetComponentDerivedFrom(binding.classID));
    IAnimationBinding* custom = m_CustomBindings[binding.customType];
    if (target == nullptr || custom == nullptr)
        return kNotBound;
    // The custom binding has the last word on the attribute. It is asked before the handle is
    // touched, so a refusal leaves the caller's value as it was.
    if (!custom->BindAttributeHash(binding.attribute, binding.isPPtrCurve != 0))
        return kNotBound;
    bound.targetAddress = nullptr;
    bound.kind = binding.customType;
    bound.customBinding = custom;
    bound.targetObject = target;
    return custom->GetValueType();
}

int32_t AnimationBindingCache::BindScriptField(const GenericBinding& binding, Transform& transform, BoundValue& bound,
                                               bool objectReference)
{
    (void)objectReference;
    Vantu::GameObject* gameObject = transform.GetGameObject();
    ScriptBehaviour* behaviour = gameObject != nullptr ? FindScriptTarget(binding, *gameObject) : nullptr;
    if (behaviour == nullptr)
    {
        bound.kind = kUnboundValue;
        return kNotBound;
    }
    ScriptingClass* scriptClass = behaviour->GetClass();
    BoundFieldTable* table = nullptr;
    for (BoundFieldTable* candidate : m_ScriptTables)
    {
        // Tables are keyed by the behaviour's actual class, not by the script the binding names. A
        // derived class found for a base script thus gets its own table with its own fields.
        if (candidate->scriptClass == scriptClass)
        {
            table = candidate;
            break;
        }
    }
    if (table == nullptr)
    {
        table = BuildFieldTable(*behaviour, scriptClass);
        m_ScriptTables.push_back(table);
    }
    return LookUpField(*table, binding, behaviour->GetInstance(), *behaviour, bound);
}

int32_t AnimationBindingCache::BindComponentField(const GenericBinding& binding, Transform& transform,
                                                  BoundValue& bound)
{
    Vantu::GameObject* gameObject = transform.GetGameObject();
    Vantu::Component* component =
        gameObject != nullptr ? gameObject->GetComponentDerivedFrom(binding.classID) : nullptr;
    if (component == nullptr)
        return kNotBound;
    // Taken by reference, so that the table built below lands in the slot and later bindings of
    // this class skip the type tree.
    BoundFieldTable*& table = m_ComponentTables[binding.classID];
    if (table == nullptr)
        table = BuildFieldTable(*component, nullptr);
    return LookUpField(*table, binding, component, *component, bound);
}

AnimationBindingCache* GetAnimationBindingCache()
{
    return g_Cache;
}

void ClearCachedScriptFieldTables()
{
    if (g_Cache != nullptr)
        g_Cache->ClearScriptFieldTables();
}

void InitializeAnimationBindingCache()
{
    if (g_Cache != nullptr)
        return;
    // The checksum table comes first because the cache's constructor already computes a checksum.
    Kinemot::BuildCRC32Table();
    g_Cache = VANTU_NEW(AnimationBindingCache, kMemAnimation);
    // Script classes can be reloaded: their field tables go with them.
    RegisterGlobalCallback(kAnimationCallbacks, &ClearCachedScriptFieldTables);
}

void CleanupAnimationBindingCache()
{
    if (g_Cache == nullptr)
        return;
    // Unregistering precedes the delete, as the pointer is nulled only afterwards and the callback
    // would otherwise see a cache that is already gone.
    UnregisterGlobalCallback(kAnimationCallbacks, &ClearCachedScriptFieldTables);
    VANTU_DELETE(g_Cache, kMemAnimation);
    g_Cache = nullptr;
}

// Dispatches on the handle's kind and trusts the binding step: for float and bool fields the
// address is used without a null test.
bool WriteFloatValue(const BoundValue& bound, float value)
{
    switch (bound.kind)
    {
        case kBoundFloatField:
        {
            float& field = *static_cast<float*>(bound.targetAddress);
            // A NaN never equals itself, so it always counts as a change.
            bool changed = !(field == value);
            field = value;
            return changed;
        }
        case kBoundBoolField:
        {
            // With the 0.001 threshold, 0.5 and -1 store 1, while 0.0005 and exactly 0.001 store
            // 0. A NaN fails both comparisons and also stores 0.
            uint8_t stored = value > kBoolThreshold || value < -kBoolThreshold ? 1 : 0;
            uint8_t& field = *static_cast<uint8_t*>(bound.targetAddress);
            bool changed = field != stored;
            field = stored;
            return changed;
        }
        case kBoundGameObjectActive:
            static_cast<Vantu::GameObject*>(bound.targetObject)
                ->SetActive(value > kBoolThreshold || value < -kBoolThreshold);
            return false;
        case kUnboundValue:
        case kBoundObjectReferenceField:
            return false;
        // Custom handles carry their custom type as kind, so they match no case above and end up
        // here.
        default:
            if (bound.customBinding != nullptr && bound.targetObject != nullptr)
                bound.customBinding->SetFloatValue(*bound.targetObject, value);
            return false;
    }
}

// The counterpart of the write, though bools do not round-trip: after writing 0.5 to a bool field
// this returns 1. Kinds without a float value read as 0.
float ReadFloatValue(const BoundValue& bound)
{
    switch (bound.kind)
    {
        case kBoundFloatField:
            return *static_cast<const float*>(bound.targetAddress);
        case kBoundBoolField:
            return *static_cast<const uint8_t*>(bound.targetAddress) != 0 ? 1.0f : 0.0f;
        case kBoundGameObjectActive:
            return static_cast<Vantu::GameObject*>(bound.targetObject)->IsActive() ? 1.0f : 0.0f;
        case kUnboundValue:
        case kBoundObjectReferenceField:
            return 0.0f;
        default:
            return bound.customBinding != nullptr && bound.targetObject != nullptr
                       ? bound.customBinding->GetFloatValue(*bound.targetObject)
                       : 0.0f;
    }
}

bool WriteObjectValue(const BoundValue& bound, int32_t instanceID)
{
    if (bound.kind == kBoundObjectReferenceField)
    {
        Object* object = instanceID != 0 ? Object::IDToPointer(instanceID) : nullptr;
        ScriptingObject* wrapper = ScriptingWrapperFor(object);
        ScriptingObject** field = static_cast<ScriptingObject**>(bound.targetAddress);
        // Wrappers are compared by identity, so assigning the object already held is neither
        // stored nor reported as a change.
        if (*field == wrapper)
            return false;
        ScriptingObject* owner = static_cast<ScriptBehaviour*>(bound.targetObject)->GetInstance();
        SetScriptingObjectField(owner, field, wrapper);
        return true;
    }
    // Built-in kinds all lie below the first custom value, so this test keeps float, bool and
    // active-flag handles out; for them the call does nothing.
    if (bound.kind >= kFirstCustomBoundValue && bound.customBinding != nullptr && bound.targetObject != nullptr)
        bound.customBinding->SetObjectReferenceValue(*bound.targetObject, instanceID);
    return false;
}

int32_t ReadObjectValue(const BoundValue& bound)
{
    if (bound.kind == kBoundObjectReferenceField)
    {
        ScriptingObject* wrapper = *static_cast<ScriptingObject* const*>(bound.targetAddress);
        // An empty field reads as 0, the same id that the write takes to mean no object.
        return wrapper != nullptr ? GetInstanceIDFromScriptingWrapper(wrapper) : 0;
    }
    if (bound.kind >= kFirstCustomBoundValue && bound.customBinding != nullptr && bound.targetObject != nullptr)
        return bound.customBinding->GetObjectReferenceValue(*bound.targetObject);
    return 0;
}
