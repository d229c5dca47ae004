// The commands of kind 6: the type-tree nodes that describe every stored
// field of a script class. The names, type names, sizes and alignment marks
// are the layout the other kinds read and write, and the safe read matches
// stored trees against exactly these nodes.

#include <utility>

#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Mono/Serialization/ScriptArrayMarshalling.h"
#include "Runtime/Mono/Serialization/ScriptSerializationCache.h"
#include "Runtime/Mono/Serialization/ScriptValueLayouts.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

namespace
{
TypeTreeTransfer& TreeTransfer(const CommandRunState& state)
{
    return *static_cast<TypeTreeTransfer*>(state.transfer);
}

void EmitLeaf(TypeTreeTransfer& transfer, const char* name, const char* typeName, const void* address, int32_t size,
              uint32_t metaFlags)
{
    transfer.BeginTransfer(name, typeName, address, metaFlags);
    transfer.SetByteSize(size);
    transfer.EndTransfer();
}

void EmitString(TypeTreeTransfer& transfer, const char* name, uint32_t metaFlags)
{
    transfer.BeginTransfer(name, "string", nullptr, metaFlags);
    transfer.BeginArrayTransfer("Array", "Array", nullptr, 1);
    EmitLeaf(transfer, "data", "char", nullptr, 1, 0);
    transfer.EndArrayTransfer();
    transfer.Align();
    transfer.EndTransfer();
}

void EmitFloatValue(TypeTreeTransfer& transfer, const ScriptValueLayout& layout, const char* name,
                    const uint8_t* address, uint32_t metaFlags)
{
    transfer.BeginTransfer(name, layout.typeName, address, metaFlags);
    if (layout.metaFlags != 0)
        transfer.AddMetaFlag(layout.metaFlags);
    if (layout.version != 1)
        transfer.SetVersion(layout.version);
    for (int i = 0; i < layout.childCount; ++i)
    {
        const ScriptValueChild& child = layout.children[i];
        EmitLeaf(transfer, child.name, "float", address != nullptr ? address + child.floatIndex * 4 : nullptr, 4, 0);
    }
    transfer.EndTransfer();
}

// The nodes of one value of a family, named name; address is the value's
// memory when it is described in place, else null. Strings align inside
// their own node; the caller places every other alignment mark.
template <int kFamily>
void EmitFamily(TypeTreeTransfer& transfer, const char* name, const uint8_t* address, uint32_t metaFlags,
                ScriptingClass* elementClass)
{
    typedef typename ScriptFamilyTraits<kFamily>::Element T;
    if constexpr (kFamily == kFamilyString)
        EmitString(transfer, name, metaFlags);
    else if constexpr (kFamily <= kFamilyDouble)
        EmitLeaf(transfer, name, GetScriptBasicTypeName(kFamily), address, (int32_t)sizeof(T), metaFlags);
    else if constexpr (kFamily == kFamilyBounds)
    {
        transfer.BeginTransfer(name, "AABB", address, metaFlags);
        const ScriptValueLayout& vector3 = *GetScriptValueLayout(kFamilyVector3);
        EmitFloatValue(transfer, vector3, "m_Center", address, 0);
        EmitFloatValue(transfer, vector3, "m_Extent", address != nullptr ? address + 12 : nullptr, 0);
        transfer.EndTransfer();
    }
    else if constexpr (kFamily == kFamilyColor32 || kFamily == kFamilyLayerMask)
    {
        bool color = kFamily == kFamilyColor32;
        transfer.BeginTransfer(name, color ? "ColorRGBA" : "BitField", address, metaFlags);
        transfer.SetVersion(2);
        EmitLeaf(transfer, color ? "rgba" : "m_Bits", "unsigned int", address, 4, color ? 1u : 0x400001u);
        transfer.EndTransfer();
    }
    else if constexpr (ScriptFamilyTraits<kFamily>::kKind == kElementPlain)
        EmitFloatValue(transfer, *GetScriptValueLayout(kFamily), name, address, metaFlags);
    else if constexpr (kFamily == kFamilyObjectReference)
    {
        std::string typeName = MakeScriptPPtrTypeName(elementClass);
        transfer.BeginTransfer(name, typeName.c_str(), nullptr, metaFlags);
        EmitLeaf(transfer, "m_FileID", "int", nullptr, 4, 1);
        EmitLeaf(transfer, "m_PathID", "SInt64", nullptr, 8, 1);
        transfer.EndTransfer();
    }
    else if constexpr (kFamily == kFamilyGUIStyle)
    {
        GUIStyle scratch;
        transfer.BeginTransfer(name, "GUIStyle", nullptr, metaFlags);
        scratch.TransferTypeTree(transfer);
        transfer.EndTransfer();
    }
    else
    {
        // Curves, gradients and rect offsets from a default scratch value.
        T scratch = MakeNewScriptElement<T>();
        transfer.Transfer(scratch, name, metaFlags);
    }
}

template <int kFamily>
constexpr size_t StoredWidth()
{
    if constexpr (kFamily <= kFamilyDouble)
        return sizeof(typename ScriptFamilyTraits<kFamily>::Element);
    else
        return 0;
}

template <int kFamily>
void TypeTreeFieldCommand(const ScriptFieldDesc& desc, CommandRunState& state)
{
    TypeTreeTransfer& transfer = TreeTransfer(state);
    const uint8_t* address = state.instance != nullptr ? state.FieldAddress(desc) : nullptr;
    EmitFamily<kFamily>(transfer, desc.name, address, (uint32_t)desc.metaFlags, desc.elementClass);
    if constexpr (StoredWidth<kFamily>() == 1 || StoredWidth<kFamily>() == 2)
        transfer.Align();
}

template <int kFamily>
void TypeTreeArrayCommand(const ScriptFieldDesc& desc, CommandRunState& state)
{
    TypeTreeTransfer& transfer = TreeTransfer(state);
    transfer.BeginTransfer(desc.name, "vector", nullptr, (uint32_t)desc.metaFlags);
    transfer.BeginArrayTransfer("Array", "Array", nullptr, 0);
    EmitFamily<kFamily>(transfer, "data", nullptr, 0, desc.elementClass);
    transfer.EndArrayTransfer();
    if constexpr (kFamily == kFamilyUInt8)
        transfer.Align();
    transfer.EndTransfer();
    if constexpr (StoredWidth<kFamily>() == 1 || StoredWidth<kFamily>() == 2)
        transfer.Align();
}

void TypeTreeEmbeddedObject(const ScriptFieldDesc& desc, CommandRunState& state)
{
    TypeTreeTransfer& transfer = TreeTransfer(state);
    transfer.BeginTransfer(desc.name, desc.typeName, nullptr, (uint32_t)desc.metaFlags);
    TransferEmbeddedObjectCommand(desc, state);
    transfer.EndTransfer();
}

void TypeTreeEmbeddedArray(const ScriptFieldDesc& desc, CommandRunState& state)
{
    CommandCursor elements = TakeSubCursor(state, desc.subCommandCount);
    TypeTreeTransfer& transfer = TreeTransfer(state);
    transfer.BeginTransfer(desc.name, desc.elementClassName, nullptr, (uint32_t)desc.metaFlags);
    transfer.BeginArrayTransfer("Array", "Array", nullptr, 0);
    transfer.BeginTransfer("data", "Generic Mono", nullptr, 0);
    // The elements are described from their class alone.
    CommandRunState element = state;
    element.boxed = 1;
    element.instance = nullptr;
    element.klass = nullptr;
    element.slot = nullptr;
    ExecuteSubCommands(elements, state.transfer, element);
    transfer.EndTransfer();
    transfer.EndArrayTransfer();
    transfer.EndTransfer();
}

// The element commands describe the element type only: no slot is opened.
void TypeTreeTransferArrayField(const ScriptFieldDesc& desc, CommandRunState& state)
{
    ScriptArraySlot slot;
    CommandRunState elementState = state;
    elementState.slot = &slot;
    desc.elementCommand(desc, elementState);
}

void TypeTreeSerializationCallback(const ScriptFieldDesc&, CommandRunState&) {}

template <size_t... kFamilies>
constexpr SerializationKindCommands MakeTypeTreeCommands(std::index_sequence<kFamilies...>)
{
    SerializationKindCommands commands{};
    commands.kind = kScriptTypeTree;
    ((commands.field[kFamilies] = &TypeTreeFieldCommand<(int)kFamilies>), ...);
    ((commands.element[kFamilies] = &TypeTreeArrayCommand<(int)kFamilies>), ...);
    commands.transferEmbeddedObject = &TypeTreeEmbeddedObject;
    commands.transferEmbeddedObjectArray = &TypeTreeEmbeddedArray;
    commands.transferArrayField = &TypeTreeTransferArrayField;
    commands.invokeSerializationCallback = &TypeTreeSerializationCallback;
    return commands;
}
}  // namespace

std::string MakeScriptPPtrTypeName(ScriptingClass* klass)
{
    // Built without a fixed buffer: a class name of any length is kept whole.
    std::string name = "PPtr<$";
    if (klass != nullptr)
        name += ScriptingClassGetName(klass);
    name += '>';
    return name;
}

constinit const SerializationKindCommands kTypeTreeScriptCommands =
    MakeTypeTreeCommands(std::make_index_sequence<kFamilyCount>());

void TransferScriptInstance(TypeTreeTransfer& transfer, ScriptingObject* instance, ScriptingClass* klass,
                            ScriptAssetCache* classInfo)
{
    if (instance != nullptr)
        transfer.SetScriptRange(instance, ScriptingClassGetInstanceSize(klass));
    TransferScriptInstanceOfKind(kScriptTypeTree, &transfer, instance, klass, classInfo);
}
