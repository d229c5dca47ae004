#pragma once

// Reads an object whose stored layout differs from its current body, finding
// each field by name in the stored type tree. Heavy templates: include only
// where class bodies are instantiated.

#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

class SafeReadTransfer;

// Reads the stored value at the open field's position and writes it,
// converted, into the field.
typedef bool (*TypeConverter)(void* data, SafeReadTransfer& transfer);

void RegisterTypeConverter(const char* storedType, const char* expectedType, TypeConverter converter);
TypeConverter FindTypeConverter(const char* storedType, const char* expectedType);
void ClearTypeConverters();
// The 75 conversions between basic types; the persistent manager installs them.
void RegisterDefaultTypeConverters();
size_t GetTypeConverterCount();

// A field of typeName once stored as oldName is now currentName. The texts
// are kept, not copied: pass literals.
void RegisterFieldRename(const char* typeName, const char* oldName, const char* currentName);
bool IsRenamedField(const char* typeName, const char* currentName, const char* storedName);

bool StoredLayoutIsMemory(const TypeTree& generated, TypeTreeIterator stored, size_t size);

class SafeReadTransfer : public TransferBase
{
public:
    struct PositionEntry
    {
        TypeTreeIterator node;
        const char* expectedType;
        uint64_t position;
        int32_t expectedVersion;
        uint64_t cachedChildPosition;
        TypeTreeIterator cachedChild;
        // Where the field's stored bytes end, once a read has shown it
        // (kUnknownEnd before): the next sibling is then found without a skip.
        uint64_t knownEnd;
    };
    static constexpr uint64_t kUnknownEnd = ~(uint64_t)0;
    struct ArrayEntry
    {
        int32_t index;
        int64_t cachedPosition;
        int32_t cachedIndex;
    };

    SafeReadTransfer(TypeTreeIterator storedRoot, uint64_t basePosition, uint64_t byteSize, uint32_t options,
                     MemLabelIdentifier label);

    CachedReader& GetCachedReader() { return m_Reader; }
    MemLabelIdentifier GetMemoryLabel() const { return m_Label; }

    // 0 absent; 1 found; 2 found with a fixed size and no alignment (read
    // directly at the position); -1 found with another type (converter set
    // when one exists).
    int BeginTransfer(const char* name, const char* typeName, TypeConverter* converter, bool ignoreType);
    void EndTransfer();
    bool BeginArrayTransfer(const char* name, const char* typeName, int32_t& size);
    void EndArrayTransfer();

    void SetVersion(int version) { Top().expectedVersion = version; }
    bool IsCurrentVersion() { return Top().node.GetNode().m_Version == Top().expectedVersion; }
    bool IsVersion(int version) { return Top().node.GetNode().m_Version == version; }
    bool IsVersionAtMost(int version) { return Top().node.GetNode().m_Version <= version; }
    void SetExpectedTypeName(const char* name) { Top().expectedType = name; }
    // Older names under which the next field begun by name may be stored:
    // texts one after another, each ended by a zero, the list by another
    // zero. Kept, not copied; the next named lookup uses and forgets them.
    void SetFormerNamesOfNextField(const char* names) { m_FormerNames = names; }
    bool DidReadLastProperty() const { return m_DidRead; }
    void Align() {}
    void ArmResourceImage() {}

    void TransferTypelessDataHeader(uint32_t& size, const char* name, uint32_t = 0);
    void TransferTypelessData(uint32_t size, void* buffer)
    {
        if (buffer != nullptr && size != 0)
            m_Reader.Read(buffer, size);
    }

    template <class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0);

    // The stored value of the open field, byte-swapped when the data is.
    template <class T>
    void ReadStored(T& value)
    {
        m_Reader.ReadAt(&value, sizeof(T), Top().position);
        if ((m_Options & TransferOption::SwapBytes) != 0)
            TransferTraits::SwapValue(value);
    }
    uint64_t GetStoredPosition() { return Top().position; }
    // The stored node of the open field; the end iterator before the root is begun.
    TypeTreeIterator GetOpenNode() { return m_Positions.empty() ? TypeTreeIterator() : Top().node; }
    // Where a child of the open field starts in the stored bytes.
    uint64_t GetStoredChildPosition(TypeTreeIterator child);
    // The next "data" begun in the open array is its first element again.
    void RestartArray() { m_Arrays.back().index = 0; }

    // Reads the open field, found with its own type, into data: for callers
    // that begin and end a field themselves.
    template <class T>
    void ReadFound(T& data);

private:
    PositionEntry& Top() { return m_Positions.back(); }
    // Ends the open element of an array read whole: the array's stored bytes
    // end at end (kUnknownEnd when the read stopped early).
    void EndElements(uint64_t end)
    {
        m_Positions.pop_back();
        m_DidRead = true;
        Top().knownEnd = end;
    }
    uint64_t Skip(TypeTreeIterator node, uint64_t position);
    uint32_t ReadCountAt(uint64_t position);

    template <class T>
    void ReadBasic(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            uint8_t byte;
            ReadStored(byte);
            data = byte != 0;
        }
        else
            ReadStored(data);
    }
    template <class C, class E>
    void ReadArrayElements(C& data, E* elements, size_t count);

    // Arrays of structures are copied whole when the stored element is
    // exactly the structure's memory, and read by the stream reader when it is
    // exactly the structure's stored layout: worth checking for longer arrays only.
    static constexpr size_t kDirectCopyMinimum = 16;
    template <class E>
    bool ReadElementsAsStream(E* elements, size_t count, TypeTreeIterator stored, uint64_t position);
    template <class E>
    static bool MatchesMemoryLayout(TypeTreeIterator stored)
    {
        E element{};
        TypeTree tree;
        TypeTreeTransfer generate(tree, 0, &element, (int32_t)sizeof(E));
        generate.Transfer(element, "data");
        return StoredLayoutIsMemory(tree, stored, sizeof(E));
    }

    MemLabelIdentifier m_Label;
    CachedReader m_Reader;
    uint64_t m_BasePosition;
    TypeTreeIterator m_StoredRoot;
    dynamic_array<PositionEntry> m_Positions;
    dynamic_array<ArrayEntry> m_Arrays;
    bool m_DidRead;
    const char* m_FormerNames = nullptr;
    const char* m_FieldName = "";
};

template <class T>
void SafeReadTransfer::Transfer(T& data, const char* name, uint32_t)
{
    TypeConverter converter;
    int found = BeginTransfer(name, TransferTraits::TypeName<T>(), &converter, false);
    if (found == 0)
        return;
    if (found > 0)
    {
        m_FieldName = name;
        ReadFound(data);
    }
    else if (converter != nullptr)
        converter(&data, *this);
    EndTransfer();
}

template <class T>
void SafeReadTransfer::ReadFound(T& data)
{
    using namespace TransferTraits;
    if constexpr (kIsBasic<T>)
        ReadBasic(data);
    else if constexpr (kIsString<T>)
    {
        int32_t count = 0;
        if constexpr (!std::is_same_v<T, ConstString>)
            count = (int32_t)data.size();
        if (!BeginArrayTransfer("Array", "Array", count))
            return;
        if constexpr (std::is_same_v<T, ConstString>)
        {
            char* text = (char*)AllocateWithLabel((size_t)count + 1, 1, kMemTempAlloc, 0, __FILE__, __LINE__);
            std::memset(text, 0, (size_t)count + 1);
            ReadArrayElements(data, text, (size_t)count);
            data.Assign(text, m_Label);
            FreeWithLabel(text, kMemTempAlloc);
        }
        else
        {
            data.resize((size_t)count);
            ReadArrayElements(data, data.data(), (size_t)count);
        }
        EndArrayTransfer();
    }
    else if constexpr (kIsArray<T>)
    {
        typedef typename ArrayKind<T>::Element Element;
        int32_t count = (int32_t)data.size();
        if (!BeginArrayTransfer("Array", "Array", count))
            return;
        if constexpr (kIsDynamicArray<T>)
        {
            if (data.capacity() == 0)
                data.set_memory_label(m_Label);
            data.ResizeFilled((size_t)count, Element());
        }
        else
            data.resize((size_t)count);
        ReadArrayElements(data, data.data(), (size_t)count);
        EndArrayTransfer();
    }
    else if constexpr (kIsAssociative<T>)
    {
        typedef typename AssociativeKind<T>::Element Element;
        int32_t count = (int32_t)data.size();
        if (!BeginArrayTransfer("Array", "Array", count))
            return;
        // Read as an array, then rebuilt: of two equal keys the first stays.
        std::vector<Element> elements((size_t)count);
        ReadArrayElements(elements, elements.data(), (size_t)count);
        EndArrayTransfer();
        data.clear();
        for (Element& element : elements)
            data.insert(std::move(element));
    }
    else if constexpr (kIsPair<T>)
    {
        Transfer(data.first, "first");
        Transfer(data.second, "second");
    }
    else if constexpr (kIsPPtr<T>)
    {
        // Absent parts keep what the reference held. The field (or the array
        // of references) is the one named last.
        const char* field = m_FieldName;
        FileObjectReference reference{0, 0};
        if ((m_Options & TransferOption::FromFile) == 0)
            reference.fileID = data.GetInstanceID();
        Transfer(reference.fileID, "m_FileID");
        Transfer(reference.pathID, "m_PathID");
        data.SetInstanceID(
            ReadReferenceFromFile(reference, m_Options, TransferTraits::PPtrKind<T>::Target::kClassID, field));
    }
    else
        data.Transfer(*this);
}

template <class C, class E>
void SafeReadTransfer::ReadArrayElements(C&, E* elements, size_t count)
{
    using namespace TransferTraits;
    if (count == 0)
        return;
    int found = BeginTransfer("data", TypeName<E>(), nullptr, false);
    if (found == 0)
        return;
    PositionEntry& data = Top();
    uint64_t elementSize = (uint64_t)data.node.GetNode().m_ByteSize;
    uint64_t dataPosition = data.cachedChildPosition;
    m_Arrays.back().index = 0;
    if (found == 2)
    {
        if constexpr (kIsBasic<E> && !std::is_same_v<E, bool>)
        {
            if (elementSize == sizeof(E))
            {
                // The stored elements are the in-memory ones: one read.
                m_Reader.SetPosition(dataPosition);
                m_Reader.Read(elements, count * sizeof(E));
                if constexpr (sizeof(E) > 1)
                {
                    if ((m_Options & TransferOption::SwapBytes) != 0)
                        for (size_t i = 0; i < count; ++i)
                            SwapValue(elements[i]);
                }
                m_Arrays.back().index = (int32_t)count;
                EndElements(dataPosition + count * sizeof(E));
                return;
            }
        }
        if constexpr (std::is_trivially_copyable_v<E> && !kIsBasic<E> && !kIsPPtr<E>)
        {
            if (count >= kDirectCopyMinimum && (m_Options & TransferOption::SwapBytes) == 0 &&
                MatchesMemoryLayout<E>(data.node))
            {
                m_Reader.SetPosition(dataPosition);
                m_Reader.Read(elements, count * sizeof(E));
                m_Arrays.back().index = (int32_t)count;
                EndElements(dataPosition + count * sizeof(E));
                return;
            }
        }
        if constexpr (!kIsBasic<E> && !kIsString<E> && !kIsPPtr<E>)
        {
            if (count >= kDirectCopyMinimum && ReadElementsAsStream(elements, count, data.node, dataPosition))
            {
                m_Arrays.back().index = (int32_t)count;
                EndElements(m_Reader.HasError() ? kUnknownEnd : m_Reader.GetPosition());
                return;
            }
        }
        for (size_t i = 0; i < count; ++i)
        {
            PositionEntry& top = Top();
            top.position = top.cachedChildPosition = dataPosition + i * elementSize;
            top.cachedChild = top.node.FirstChild();
            top.knownEnd = kUnknownEnd;
            m_Arrays.back().index++;
            ReadFound(elements[i]);
        }
        EndElements(dataPosition + count * elementSize);
        return;
    }
    if constexpr (!kIsBasic<E> && !kIsString<E> && !kIsPPtr<E>)
    {
        if (found > 0 && count >= kDirectCopyMinimum && ReadElementsAsStream(elements, count, data.node, dataPosition))
        {
            m_Arrays.back().index = (int32_t)count;
            EndElements(m_Reader.HasError() ? kUnknownEnd : m_Reader.GetPosition());
            return;
        }
    }
    EndTransfer();
    for (size_t i = 0; i < count; ++i)
    {
        TypeConverter converter;
        int element = BeginTransfer("data", TypeName<E>(), &converter, false);
        if (element == 0)
            continue;
        if (element > 0)
            ReadFound(elements[i]);
        else if (converter != nullptr)
            converter(&elements[i], *this);
        EndTransfer();
    }
}

// Elements stored exactly as the current body writes them (same fields,
// types, versions and alignment, the same options) read as the stream
// reader reads them: one pass with no lookups. The stream reader takes over
// the reader's state for the pass, so only one of them holds a block.
template <class E>
bool SafeReadTransfer::ReadElementsAsStream(E* elements, size_t count, TypeTreeIterator stored, uint64_t position)
{
    {
        E probe{};
        TypeTree tree;
        TypeTreeTransfer generate(tree, m_Options, &probe, (int32_t)sizeof(E));
        generate.Transfer(probe, "data");
        if (!TreesEqual(tree.Root(), stored))
            return false;
    }
    auto readAll = [&](auto& stream)
    {
        CachedReader& reader = stream.GetCachedReader();
        reader.Swap(m_Reader);
        reader.SetPosition(position);
        for (size_t i = 0; i < count && !reader.HasError(); ++i)
            stream.Transfer(elements[i], "data");
        reader.Swap(m_Reader);
    };
    if ((m_Options & TransferOption::SwapBytes) != 0)
    {
        SwappedReadTransfer stream(m_Options, m_Label);
        readAll(stream);
    }
    else
    {
        StreamReadTransfer stream(m_Options, m_Label);
        readAll(stream);
    }
    return true;
}
