#pragma once

// The byte-stream transfer kinds and the reference-visiting kind. Heavy
// templates: include only where class bodies are instantiated.

#include <cstring>
#include <string>

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Serialize/CachedReader.h"
#include "Runtime/Serialize/CachedWriter.h"
#include "Runtime/Serialize/TransferTraits.h"

// Shared by every kind: the options word and the version questions. The byte
// kinds store no version, so the stored version is the declared one.
class TransferBase
{
public:
    explicit TransferBase(uint32_t options) : m_Options(options), m_Version(1) {}
    uint32_t GetOptions() const { return m_Options; }
    bool IsFromFile() const { return (m_Options & TransferOption::FromFile) != 0; }
    void SetVersion(int version) { m_Version = version; }
    bool IsCurrentVersion() const { return true; }
    bool IsVersion(int version) const { return version == m_Version; }
    bool IsVersionAtMost(int version) const { return m_Version <= version; }
    bool DidReadLastProperty() const { return true; }

protected:
    uint32_t m_Options;
    int m_Version;
};

// Writes the fields as native-order binary data.
class StreamWriteTransfer : public TransferBase
{
public:
    explicit StreamWriteTransfer(uint32_t options = 0) : TransferBase(options) {}

    CachedWriter& GetCachedWriter() { return m_Writer; }

    template <class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0);
    void Align() { m_Writer.Align(); }
    void TransferTypelessDataHeader(uint32_t& size, const char*, uint32_t = 0) { m_Writer.Write(&size, 4); }
    void TransferTypelessData(uint32_t size, const void* data)
    {
        if (size > 0)
            m_Writer.Write(data, size);
        m_Writer.Align();
    }

private:
    CachedWriter m_Writer;
};

// The two reading byte kinds share one implementation; the swapped one
// reverses the bytes of every value wider than one byte.
template <class Derived, bool kSwap>
class ByteReadTransfer : public TransferBase
{
public:
    ByteReadTransfer(uint32_t options, MemLabelIdentifier label) : TransferBase(options), m_Label(label) {}

    CachedReader& GetCachedReader() { return m_Reader; }
    MemLabelIdentifier GetMemoryLabel() const { return m_Label; }

    template <class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0);
    void Align() { m_Reader.Align(); }
    void ReadDirect(void* buffer, size_t size) { m_Reader.Read(buffer, size); }
    // The next array or string read comes from the resource image.
    void ArmResourceImage() { m_Reader.ArmResourceImage(); }

    // The stored size; 0 when it claims more bytes than remain (reported).
    void TransferTypelessDataHeader(uint32_t& size, const char*, uint32_t = 0) { size = ReadCount(1); }
    void TransferTypelessData(uint32_t size, void* buffer)
    {
        if (size == 0)
            return;
        if (buffer != nullptr)
            m_Reader.Read(buffer, size);
        else
            m_Reader.Skip(size);
        m_Reader.Align();
    }

    template <class T>
    void TransferBasic(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            // Any stored byte but 0 is true; a bool never holds another value.
            uint8_t byte;
            m_Reader.Read(&byte, 1);
            data = byte != 0;
        }
        else
        {
            m_Reader.ReadValue(data);
            if constexpr (kSwap && sizeof(T) > 1)
                TransferTraits::SwapValue(data);
        }
    }

protected:
    // A stored count, believed only when the remaining bytes of the object
    // could hold that many elements of at least minElementSize bytes each;
    // otherwise the damage is reported and the count is -1.
    int64_t ReadCountChecked(uint64_t minElementSize)
    {
        uint32_t count;
        TransferBasic(count);
        if (m_Reader.HasError())
            return -1;
        if (!m_Reader.CheckBounds(m_Reader.GetPosition(), (uint64_t)count * minElementSize))
            return -1;
        return count;
    }
    uint32_t ReadCount(uint64_t minElementSize)
    {
        int64_t count = ReadCountChecked(minElementSize);
        return count < 0 ? 0u : (uint32_t)count;
    }
    template <class T>
    void TransferString(T& data);
    template <class C>
    void TransferArray(C& data);
    template <class C>
    void TransferAssociative(C& data);
    // The count and offset stored in place of data kept in the resource
    // image; the next read is no longer armed.
    void TakeResourceImageSlot(uint32_t& count, uint32_t& offset)
    {
        TransferBasic(count);
        TransferBasic(offset);
        m_Reader.ClearResourceImageSlot();
    }
    template <class P>
    void TransferPPtr(P& data, const char* name);

    Derived& Self() { return static_cast<Derived&>(*this); }

    MemLabelIdentifier m_Label;
    CachedReader m_Reader;
};

class StreamReadTransfer : public ByteReadTransfer<StreamReadTransfer, false>
{
public:
    explicit StreamReadTransfer(uint32_t options = 0, MemLabelIdentifier label = kMemDefault)
        : ByteReadTransfer(options, label)
    {
    }
};

class SwappedReadTransfer : public ByteReadTransfer<SwappedReadTransfer, true>
{
public:
    explicit SwappedReadTransfer(uint32_t options = 0, MemLabelIdentifier label = kMemDefault)
        : ByteReadTransfer(options, label)
    {
    }
    // Read 4 bytes and reverse them.
    void TransferFloat(float& value) { TransferBasic(value); }
    void TransferSInt32(int32_t& value) { TransferBasic(value); }
    void TransferUInt32(uint32_t& value) { TransferBasic(value); }
};

// Turns an instance id found in a reference into another (cloning, dependency
// collection, garbage collection).
class GenerateIDFunctor
{
public:
    virtual ~GenerateIDFunctor() {}
    virtual int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) = 0;
};

// Visits every object reference of a body.
class RemapPPtrTransfer : public TransferBase
{
public:
    RemapPPtrTransfer(uint32_t options, bool writeBack);

    void SetGenerateIDFunctor(GenerateIDFunctor* functor) { m_Functor = functor; }
    void PushMetaFlag(uint32_t flags)
    {
        m_MetaFlags.push_back(flags | m_MetaFlags.back());
        m_CurrentMetaFlags = m_MetaFlags.back();
    }
    void PopMetaFlag()
    {
        m_MetaFlags.pop_back();
        m_CurrentMetaFlags = m_MetaFlags.back();
    }
    uint32_t GetMetaFlags() const { return m_CurrentMetaFlags; }
    // Whether the ids the functor returns replace the old ones.
    bool IsWritingBack() const { return m_WriteBack; }
    // Hands one id to the functor under the given meta flags, replacing it
    // when ids are written back. Script instances come here once per
    // reference, so the flags go to the functor without a push and pop of
    // the stack, which cost more than the functor's own call.
    void TransferInstanceID(int32_t& instanceID, uint32_t metaFlags)
    {
        int32_t remapped = RemapInstanceID(instanceID, m_CurrentMetaFlags | metaFlags);
        if (m_WriteBack)
            instanceID = remapped;
    }

    template <class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0);
    void Align() {}
    void TransferTypelessDataHeader(uint32_t&, const char*, uint32_t = 0) {}
    void TransferTypelessData(uint32_t, void*) {}

private:
    int32_t RemapInstanceID(int32_t instanceID) { return RemapInstanceID(instanceID, m_CurrentMetaFlags); }
    int32_t RemapInstanceID(int32_t instanceID, uint32_t metaFlags)
    {
        int32_t remapped = m_Functor != nullptr ? m_Functor->GenerateInstanceID(instanceID, metaFlags) : instanceID;
        if (m_WriteBack && remapped != 0)
            LoadRemappedObject(remapped);
        return remapped;
    }
    // A written-back id names an object that must exist once the remap is done.
    static void LoadRemappedObject(int32_t instanceID);

    GenerateIDFunctor* m_Functor;
    dynamic_array<uint32_t> m_MetaFlags;
    uint32_t m_CurrentMetaFlags;
    bool m_WriteBack;
};

// Reference translation between instance ids and file references; the
// persistent manager decides how (see Object.h).
FileObjectReference WriteReferenceForFile(int32_t instanceID, uint32_t options);
//
// Read with the class of the field (its name for the message), a reference to
// an object of a class that does not derive from it (damaged or hostile data)
// reads as null with a warning naming the field: the object is never handed
// to code that would treat it as the other class. A negative class checks
// nothing.
int32_t ReadReferenceFromFile(const FileObjectReference& reference, uint32_t options, int fieldClassID = -1,
                              const char* fieldName = "");

// ---- StreamWriteTransfer ----

template <class T>
void StreamWriteTransfer::Transfer(T& data, const char*, uint32_t)
{
    using namespace TransferTraits;
    if constexpr (kIsBasic<T>)
        m_Writer.WriteValue(data);
    else if constexpr (kIsString<T>)
    {
        const char* text = data.c_str();
        uint32_t length = (uint32_t)std::strlen(text);
        if constexpr (!std::is_same_v<T, ConstString>)
            length = (uint32_t)data.size();
        m_Writer.Write(&length, 4);
        if (length > 0)
            m_Writer.Write(text, length);
    }
    else if constexpr (kIsArray<T>)
    {
        uint32_t count = (uint32_t)data.size();
        m_Writer.Write(&count, 4);
        typedef typename ArrayKind<T>::Element Element;
        if constexpr (kIsBasic<Element>)
        {
            if (count > 0)
                m_Writer.Write(data.data(), (size_t)count * sizeof(Element));
        }
        else
        {
            // A string element is padded to 4 like a string field.
            for (auto& element : data)
            {
                Transfer(element, "data", 0);
                if constexpr (kIsString<Element>)
                    Align();
            }
        }
    }
    else if constexpr (kIsAssociative<T>)
    {
        uint32_t count = (uint32_t)data.size();
        m_Writer.Write(&count, 4);
        typedef typename AssociativeKind<T>::Element Element;
        for (const auto& stored : data)
        {
            Element element(stored);
            Transfer(element, "data", 0);
            if constexpr (kIsString<Element>)
                Align();
        }
    }
    else if constexpr (kIsPair<T>)
    {
        // A string member is padded to 4 like a string field.
        Transfer(data.first, "first", 0);
        if constexpr (kIsString<typename T::first_type>)
            Align();
        Transfer(data.second, "second", 0);
        if constexpr (kIsString<typename T::second_type>)
            Align();
    }
    else if constexpr (kIsPPtr<T>)
    {
        FileObjectReference reference = WriteReferenceForFile(data.GetInstanceID(), m_Options);
        m_Writer.Write(&reference.fileID, 4);
        m_Writer.Write(&reference.pathID, 8);
    }
    else
        data.Transfer(*this);
}

// ---- the reading byte kinds ----

template <class Derived, bool kSwap>
template <class T>
void ByteReadTransfer<Derived, kSwap>::Transfer(T& data, const char* name, uint32_t)
{
    using namespace TransferTraits;
    if constexpr (kIsBasic<T>)
        TransferBasic(data);
    else if constexpr (kIsString<T>)
        TransferString(data);
    else if constexpr (kIsArray<T>)
        TransferArray(data);
    else if constexpr (kIsAssociative<T>)
        TransferAssociative(data);
    else if constexpr (kIsPair<T>)
    {
        Transfer(data.first, "first", 0);
        if constexpr (kIsString<typename T::first_type>)
            Self().Align();
        Transfer(data.second, "second", 0);
        if constexpr (kIsString<typename T::second_type>)
            Self().Align();
    }
    else if constexpr (kIsPPtr<T>)
        TransferPPtr(data, name);
    else
        data.Transfer(Self());
}

template <class Derived, bool kSwap>
template <class T>
void ByteReadTransfer<Derived, kSwap>::TransferString(T& data)
{
    if (m_Reader.IsResourceImageArmed())
    {
        // A string kept in the resource image is fetched and left unchanged.
        uint32_t count, offset;
        TakeResourceImageSlot(count, offset);
        m_Reader.FetchResourceImageData(offset, count);
        return;
    }
    int64_t length = ReadCountChecked(1);
    if (length < 0)
        return;
    if constexpr (std::is_same_v<T, ConstString>)
    {
        // The text is read whole before it replaces the current one.
        char* text = (char*)AllocateWithLabel((size_t)length + 1, 1, kMemTempAlloc, 0, __FILE__, __LINE__);
        m_Reader.Read(text, (size_t)length);
        text[length] = 0;
        data.Assign(text, m_Label);
        FreeWithLabel(text, kMemTempAlloc);
    }
    else
    {
        data.resize((size_t)length);
        if (length > 0)
            m_Reader.Read(&data[0], (size_t)length);
    }
}

template <class Derived, bool kSwap>
template <class C>
void ByteReadTransfer<Derived, kSwap>::TransferArray(C& data)
{
    using namespace TransferTraits;
    typedef typename ArrayKind<C>::Element Element;
    if (m_Reader.IsResourceImageArmed())
    {
        uint32_t count, offset;
        TakeResourceImageSlot(count, offset);
        if constexpr (std::is_trivially_copyable_v<Element>)
        {
            const uint8_t* bytes = m_Reader.FetchResourceImageData(offset, (uint64_t)count * sizeof(Element));
            if (bytes == nullptr)
                return;
            Element* first = (Element*)bytes;
            if constexpr (kIsDynamicArray<C>)
                data.AssignExternal(first, first + count);
            else
                data.assign(first, first + count);
        }
        return;
    }
    int64_t count = ReadCountChecked(MinStoredSize<Element>());
    if (count < 0)
        return;
    if constexpr (kIsDynamicArray<C>)
    {
        if (data.capacity() == 0)
            data.set_memory_label(m_Label);
        data.ResizeFilled((size_t)count, Element());
    }
    else
    {
        if (data.capacity() != (size_t)count)
        {
            C resized;
            resized.reserve((size_t)count);
            resized.resize((size_t)count);
            data.swap(resized);
        }
        else
            data.resize((size_t)count);
    }
    if constexpr (kIsBasic<Element> && !std::is_same_v<Element, bool>)
    {
        if (count > 0)
            m_Reader.Read(data.data(), (size_t)count * sizeof(Element));
        if constexpr (kSwap && sizeof(Element) > 1)
        {
            for (auto& element : data)
                SwapValue(element);
        }
    }
    else
    {
        for (auto& element : data)
        {
            Transfer(element, "data", 0);
            if constexpr (kIsString<Element>)
                Self().Align();
        }
    }
}

template <class Derived, bool kSwap>
template <class C>
void ByteReadTransfer<Derived, kSwap>::TransferAssociative(C& data)
{
    using namespace TransferTraits;
    typedef typename AssociativeKind<C>::Element Element;
    if (m_Reader.IsResourceImageArmed())
    {
        // A map is never kept in the resource image: the slot is used up.
        uint32_t count, offset;
        TakeResourceImageSlot(count, offset);
        return;
    }
    int64_t count = ReadCountChecked(MinStoredSize<Element>());
    if (count < 0)
        return;
    // Elements go in as they are stored; of two equal keys the first stays.
    data.clear();
    for (int64_t i = 0; i < count && !m_Reader.HasError(); ++i)
    {
        Element element{};
        Transfer(element, "data", 0);
        if constexpr (kIsString<Element>)
            Self().Align();
        data.insert(std::move(element));
    }
}

template <class Derived, bool kSwap>
template <class P>
void ByteReadTransfer<Derived, kSwap>::TransferPPtr(P& data, const char* name)
{
    FileObjectReference reference;
    TransferBasic(reference.fileID);
    TransferBasic(reference.pathID);
    data.SetInstanceID(
        ReadReferenceFromFile(reference, m_Options, TransferTraits::PPtrKind<P>::Target::kClassID, name));
}

// ---- RemapPPtrTransfer ----

template <class T>
void RemapPPtrTransfer::Transfer(T& data, const char*, uint32_t metaFlags)
{
    using namespace TransferTraits;
    if constexpr (kIsBasic<T> || kIsString<T>)
        return;
    else if constexpr (kIsArray<T>)
    {
        typedef typename ArrayKind<T>::Element Element;
        if constexpr (!kIsBasic<Element> && !kIsString<Element>)
        {
            if (metaFlags != 0)
                PushMetaFlag(metaFlags);
            for (auto& element : data)
                Transfer(element, "data", 0);
            if (metaFlags != 0)
                PopMetaFlag();
        }
    }
    else if constexpr (kIsAssociative<T>)
    {
        typedef typename AssociativeKind<T>::Element Element;
        if constexpr (!kIsBasic<Element> && !kIsString<Element>)
        {
            if (metaFlags != 0)
                PushMetaFlag(metaFlags);
            // Keys are constant inside the container: each element is
            // remapped as a copy, and written back by rebuilding it, since a
            // remapped key may sort elsewhere.
            T remapped;
            for (const auto& stored : data)
            {
                Element element(stored);
                Transfer(element, "data", 0);
                if (m_WriteBack)
                    remapped.insert(std::move(element));
            }
            if (m_WriteBack)
                data.swap(remapped);
            if (metaFlags != 0)
                PopMetaFlag();
        }
    }
    else if constexpr (kIsPair<T>)
    {
        if (metaFlags != 0)
            PushMetaFlag(metaFlags);
        Transfer(data.first, "first", 0);
        Transfer(data.second, "second", 0);
        if (metaFlags != 0)
            PopMetaFlag();
    }
    else if constexpr (kIsPPtr<T>)
    {
        if (metaFlags != 0)
            PushMetaFlag(metaFlags);
        int32_t remapped = RemapInstanceID(data.GetInstanceID());
        if (m_WriteBack)
            data.SetInstanceID(remapped);
        if (metaFlags != 0)
            PopMetaFlag();
    }
    else
    {
        if (metaFlags != 0)
            PushMetaFlag(metaFlags);
        data.Transfer(*this);
        if (metaFlags != 0)
            PopMetaFlag();
    }
}
