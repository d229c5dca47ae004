#pragma once

// How the blob pieces travel through every transfer kind. A record that owns
// references or arrays has a body Transfer(transfer, context); the context
// carries the allocator that every record and array of the read comes from,
// and remembers damage found in the stored data. Heavy templates: include
// only where blob bodies are instantiated.

#include <cstring>
#include <type_traits>
#include <utility>

#include "Runtime/AnimationRuntime/Blob.h"
#include "Runtime/AnimationRuntime/BlobTOS.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

namespace Kinemot
{
struct BlobTransferContext
{
    explicit BlobTransferContext(memory::Allocator& allocator) : allocator(allocator), damage(nullptr) {}
    bool IsDamaged() const { return damage != nullptr; }
    // The first damage found is kept; the read stops there.
    void MarkDamaged(const char* what)
    {
        if (damage == nullptr)
            damage = what;
    }

    memory::Allocator& allocator;
    const char* damage;
};

template <class T>
inline constexpr bool kIsByteRead = std::is_same_v<T, StreamReadTransfer> || std::is_same_v<T, SwappedReadTransfer>;
template <class T>
inline constexpr bool kIsSafeRead = std::is_same_v<T, SafeReadTransfer>;
template <class T>
inline constexpr bool kIsTypeTree = std::is_same_v<T, TypeTreeTransfer>;
template <class T>
inline constexpr bool kIsStreamWrite = std::is_same_v<T, StreamWriteTransfer>;
template <class T>
inline constexpr bool kIsRemap = std::is_same_v<T, RemapPPtrTransfer>;

template <class E>
struct IsBlobReference : std::false_type
{
};
template <class R>
struct IsBlobReference<OffsetPtr<R>> : std::true_type
{
    typedef R Record;
};

// Records whose body needs the transfer context (they own references or
// arrays), as against plain records with a one-argument Transfer.
template <class TransferFunction, class E>
constexpr bool BlobHasContextBody()
{
    return requires(E & element, TransferFunction & transfer, BlobTransferContext & context)
    {
        element.Transfer(transfer, context);
    };
}

// The fewest stored bytes of one element: a stored count is believed only
// when the bytes that remain could hold that many. A reference element is
// stored as its record, inline.
template <class E>
constexpr uint64_t BlobStoredSize()
{
    if constexpr (std::is_arithmetic_v<E>)
        return sizeof(E);
    else if constexpr (IsBlobReference<E>::value)
        return IsBlobReference<E>::Record::kStoredSize;
    else
        return E::kStoredSize;
}

// Records whose first kStoredSize bytes hold their stored 4-byte values in
// stored order, with no padding between: a byte read copies them straight in.
template <class E>
constexpr bool BlobStoredAsWords()
{
    if constexpr (std::is_arithmetic_v<E>)
        return false;
    else
        return requires
        {
            E::kStoredAsWords;
        };
}

// Fills n elements of raw storage from the stream: every byte of every
// element is written (stored words, then zeroed padding), so the storage
// needs no default construction first. The reader fills what it cannot
// deliver with zeros, so a failed read leaves no uninitialised bytes either.
template <class TransferFunction, class E>
void ReadBlobWords(TransferFunction& transfer, E* data, int64_t n)
{
    static_assert(std::is_trivially_copyable_v<E> && std::is_trivially_destructible_v<E>,
                  "stored words are copied straight into their records");
    transfer.ReadDirect(data, (size_t)n * (size_t)E::kStoredSize);
    if constexpr (sizeof(E) != E::kStoredSize)
    {
        // One read of the packed elements, then each moved to its slot from
        // the last down: a slot never overlaps a packed element before it.
        constexpr size_t kPadding = sizeof(E) - (size_t)E::kStoredSize;
        uint8_t* bytes = reinterpret_cast<uint8_t*>(data);
        for (int64_t i = n - 1; i >= 0; --i)
        {
            uint8_t* slot = bytes + (size_t)i * sizeof(E);
            std::memmove(slot, bytes + (size_t)i * (size_t)E::kStoredSize, (size_t)E::kStoredSize);
            std::memset(slot + E::kStoredSize, 0, kPadding);
        }
    }
    if constexpr (std::is_same_v<TransferFunction, SwappedReadTransfer>)
        for (int64_t i = 0; i < n; ++i)
        {
            uint8_t* bytes = reinterpret_cast<uint8_t*>(&data[i]);
            for (uint64_t w = 0; w < E::kStoredSize; w += 4)
            {
                std::swap(bytes[w], bytes[w + 3]);
                std::swap(bytes[w + 1], bytes[w + 2]);
            }
        }
}

// A stored count read by a byte kind, checked against the bytes that remain
// before anything is sized by it; -1 (damage noted) when it cannot hold.
template <class TransferFunction>
int64_t ReadBlobCount(TransferFunction& transfer, BlobTransferContext& context, uint64_t elementSize)
{
    uint32_t count = 0;
    transfer.Transfer(count, "size");
    CachedReader& reader = transfer.GetCachedReader();
    if (reader.HasError())
    {
        context.MarkDamaged("the data ends early");
        return -1;
    }
    if ((uint64_t)count * elementSize > reader.GetRemaining())
    {
        reader.CheckBounds(reader.GetPosition(), (uint64_t)count * elementSize);
        context.MarkDamaged("an array is longer than the data");
        return -1;
    }
    return count;
}

template <class TransferFunction, class E>
void TransferBlobElement(TransferFunction& transfer, BlobTransferContext& context, E& element);

// The first reservation for a blob whose size field says storedSize: the
// field comes from the data, so never more than the bytes it has left.
template <class TransferFunction>
uint64_t BlobReservation(TransferFunction& transfer, uint64_t storedSize)
{
    uint64_t left = storedSize;
    if constexpr (kIsByteRead<TransferFunction>)
        left = transfer.GetCachedReader().GetRemaining();
    else if constexpr (kIsSafeRead<TransferFunction>)
        left = transfer.GetCachedReader().GetRangeEnd();
    return storedSize < left ? storedSize : left;
}

// Why a blob just read cannot be used: the first damage the read found, an
// early end of the data, or the validator's reason; null when it can.
template <class TransferFunction, class R>
const char* BlobReadProblem(TransferFunction& transfer, const BlobTransferContext& context, const R& blob,
                            const char* (*validate)(const R&))
{
    if (context.damage != nullptr)
        return context.damage;
    if (transfer.GetCachedReader().HasError())
        return "the data ends early";
    return validate(blob);
}

// The type-tree shape shared by both array pieces: the node, its "Array"
// with the size, and one default element named "data".
template <class E>
void DescribeBlobArray(TypeTreeTransfer& transfer, BlobTransferContext& context, const char* name, const char* nodeType,
                       const void* address)
{
    transfer.BeginTransfer(name, nodeType, address, 0);
    transfer.BeginArrayTransfer("Array", "Array", nullptr, 0);
    E element{};
    TransferBlobElement(transfer, context, element);
    transfer.EndArrayTransfer();
    transfer.EndTransfer();
}

// A record reached by value or through a reference.
template <class TransferFunction, class R>
void TransferBlobRecord(TransferFunction& transfer, BlobTransferContext& context, R& record, const char* name)
{
    if constexpr (kIsRemap<TransferFunction>)
        return;
    else if constexpr (kIsTypeTree<TransferFunction>)
    {
        transfer.BeginTransfer(name, R::GetTypeString(), &record, 0);
        record.Transfer(transfer, context);
        transfer.EndTransfer();
    }
    else if constexpr (kIsSafeRead<TransferFunction>)
    {
        int found = transfer.BeginTransfer(name, R::GetTypeString(), nullptr, false);
        if (found == 0)
            return;
        if (found > 0)
            record.Transfer(transfer, context);
        transfer.EndTransfer();
    }
    else
    {
        if constexpr (kIsByteRead<TransferFunction>)
            if (context.IsDamaged())
                return;
        record.Transfer(transfer, context);
    }
}

// A reference field. A null reference first receives a new default record,
// in reading and in writing alike, so no null reference is ever stored.
template <class TransferFunction, class R>
void TransferOffsetPtr(TransferFunction& transfer, BlobTransferContext& context, OffsetPtr<R>& pointer,
                       const char* name)
{
    if constexpr (kIsRemap<TransferFunction>)
        return;
    else
    {
        if (pointer.IsNull())
            pointer.Set(context.allocator.template Construct<R>());
        if (pointer.IsNull())
            return;
        if constexpr (kIsTypeTree<TransferFunction>)
        {
            transfer.BeginTransfer(name, "OffsetPtr", &pointer, 0);
            TransferBlobRecord(transfer, context, *pointer, "data");
            transfer.EndTransfer();
        }
        else if constexpr (kIsSafeRead<TransferFunction>)
        {
            int found = transfer.BeginTransfer(name, "OffsetPtr", nullptr, false);
            if (found == 0)
                return;
            if (found > 0)
                TransferBlobRecord(transfer, context, *pointer, "data");
            transfer.EndTransfer();
        }
        else
            TransferBlobRecord(transfer, context, *pointer, "data");
    }
}

// One element of a blob array: a reference gets its record (a new default
// one when null), a record with references or arrays gets its body with the
// context, anything else goes through the transfer as it stands.
template <class TransferFunction, class E>
void TransferBlobElement(TransferFunction& transfer, BlobTransferContext& context, E& element)
{
    if constexpr (IsBlobReference<E>::value)
        TransferOffsetPtr(transfer, context, element, "data");
    else if constexpr (BlobHasContextBody<TransferFunction, E>())
        TransferBlobRecord(transfer, context, element, "data");
    else
        transfer.Transfer(element, "data");
}

// A count member and a reference to count elements. Reading allocates new
// storage for the elements (the old storage stays in the allocator).
template <class TransferFunction, class E>
void TransferBlobArray(TransferFunction& transfer, BlobTransferContext& context, uint32_t& count,
                       OffsetPtr<E>& elements, const char* name)
{
    if constexpr (kIsRemap<TransferFunction>)
        return;
    else if constexpr (kIsStreamWrite<TransferFunction>)
    {
        uint32_t n = elements.IsNull() ? 0 : count;
        transfer.Transfer(n, name);
        E* data = elements.Get();
        if constexpr (std::is_arithmetic_v<E>)
        {
            if (n > 0)
                transfer.GetCachedWriter().Write(data, (size_t)n * sizeof(E));
        }
        else
            for (uint32_t i = 0; i < n; ++i)
                TransferBlobElement(transfer, context, data[i]);
    }
    else if constexpr (kIsByteRead<TransferFunction>)
    {
        if (context.IsDamaged())
            return;
        int64_t n = ReadBlobCount(transfer, context, BlobStoredSize<E>());
        if (n < 0)
        {
            count = 0;
            elements.Set(nullptr);
            return;
        }
        E* data;
        if constexpr (BlobStoredAsWords<E>())
            // Every byte comes from the stream: default values would only be
            // written over.
            data = n == 0 ? nullptr : static_cast<E*>(context.allocator.Allocate((size_t)n * sizeof(E), alignof(E)));
        else
            data = context.allocator.template ConstructArray<E>((size_t)n);
        count = data != nullptr ? (uint32_t)n : 0;
        elements.Set(data);
        if (data == nullptr)
            return;
        if constexpr (std::is_arithmetic_v<E>)
        {
            transfer.ReadDirect(data, (size_t)n * sizeof(E));
            if constexpr (std::is_same_v<TransferFunction, SwappedReadTransfer>)
                for (int64_t i = 0; i < n; ++i)
                    TransferTraits::SwapValue(data[i]);
        }
        else if constexpr (BlobStoredAsWords<E>())
            ReadBlobWords(transfer, data, n);
        else
            for (int64_t i = 0; i < n && !context.IsDamaged(); ++i)
                TransferBlobElement(transfer, context, data[i]);
    }
    else if constexpr (kIsTypeTree<TransferFunction>)
    {
        DescribeBlobArray<E>(transfer, context, name, "vector", &count);
    }
    else if constexpr (kIsSafeRead<TransferFunction>)
    {
        int found = transfer.BeginTransfer(name, "vector", nullptr, false);
        if (found == 0)
            return;
        int32_t size = 0;
        if (found > 0 && transfer.BeginArrayTransfer("Array", "Array", size))
        {
            E* data = context.allocator.template ConstructArray<E>((size_t)size);
            count = data != nullptr ? (uint32_t)size : 0;
            elements.Set(data);
            for (uint32_t i = 0; i < count; ++i)
                TransferBlobElement(transfer, context, data[i]);
            transfer.EndArrayTransfer();
        }
        else if (transfer.GetCachedReader().HasError())
            context.MarkDamaged("an array is longer than the data");
        transfer.EndTransfer();
    }
}

// N elements inline, stored with a count. A stored count above N keeps the
// first N and skips the rest, so the stream stays in step.
template <class TransferFunction, class E, size_t N>
void TransferStaticArray(TransferFunction& transfer, BlobTransferContext& context, E (&elements)[N], const char* name)
{
    static_assert(!std::is_arithmetic_v<E> || sizeof(E) == 4, "fixed arrays hold 4-byte values or records");
    if constexpr (kIsRemap<TransferFunction>)
        return;
    else if constexpr (kIsStreamWrite<TransferFunction>)
    {
        uint32_t n = (uint32_t)N;
        transfer.Transfer(n, name);
        if constexpr (std::is_arithmetic_v<E>)
            transfer.GetCachedWriter().Write(elements, sizeof(elements));
        else
            for (E& element : elements)
                transfer.Transfer(element, "data");
    }
    else if constexpr (kIsByteRead<TransferFunction>)
    {
        if (context.IsDamaged())
            return;
        int64_t n = ReadBlobCount(transfer, context, BlobStoredSize<E>());
        if (n < 0)
            return;
        size_t kept = (size_t)n < N ? (size_t)n : N;
        for (size_t i = 0; i < kept; ++i)
            transfer.Transfer(elements[i], "data");
        if ((size_t)n > N)
            transfer.GetCachedReader().Skip(((uint64_t)n - N) * BlobStoredSize<E>());
    }
    else if constexpr (kIsTypeTree<TransferFunction>)
    {
        DescribeBlobArray<E>(transfer, context, name, "staticvector", elements);
    }
    else if constexpr (kIsSafeRead<TransferFunction>)
    {
        int found = transfer.BeginTransfer(name, "staticvector", nullptr, false);
        if (found == 0)
            return;
        int32_t size = 0;
        if (found > 0 && transfer.BeginArrayTransfer("Array", "Array", size))
        {
            size_t kept = (size_t)size < N ? (size_t)size : N;
            for (size_t i = 0; i < kept; ++i)
                transfer.Transfer(elements[i], "data");
            transfer.EndArrayTransfer();
        }
        else if (transfer.GetCachedReader().HasError())
            context.MarkDamaged("an array is longer than the data");
        transfer.EndTransfer();
    }
}

// The name-hash table kept beside a blob: a repeated key keeps its first path.
template <class TransferFunction>
void TransferTOS(TransferFunction& transfer, BlobTransferContext& context, TOSMap& map)
{
    if constexpr (kIsRemap<TransferFunction>)
        return;
    else if constexpr (kIsStreamWrite<TransferFunction>)
    {
        uint32_t n = (uint32_t)map.size();
        transfer.Transfer(n, "m_TOS");
        for (auto& entry : map)
        {
            uint32_t key = entry.first;
            transfer.Transfer(key, "first");
            transfer.Transfer(entry.second, "second");
            transfer.Align();
        }
    }
    else if constexpr (kIsByteRead<TransferFunction>)
    {
        if (context.IsDamaged())
            return;
        // An entry stores at least its key and its string length.
        int64_t n = ReadBlobCount(transfer, context, 8);
        if (n < 0)
            return;
        map.clear();
        for (int64_t i = 0; i < n && !transfer.GetCachedReader().HasError(); ++i)
        {
            uint32_t key = 0;
            TOSString path;
            transfer.Transfer(key, "first");
            transfer.Transfer(path, "second");
            transfer.Align();
            map.emplace(key, path);
        }
    }
    else if constexpr (kIsTypeTree<TransferFunction>)
    {
        transfer.BeginTransfer("m_TOS", "map", &map, 0);
        transfer.BeginArrayTransfer("Array", "Array", nullptr, 0);
        transfer.BeginTransfer("data", "pair", nullptr, 0);
        uint32_t key = 0;
        TOSString path;
        transfer.Transfer(key, "first");
        transfer.Transfer(path, "second");
        transfer.EndTransfer();
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    }
    else if constexpr (kIsSafeRead<TransferFunction>)
    {
        int found = transfer.BeginTransfer("m_TOS", "map", nullptr, false);
        if (found == 0)
            return;
        int32_t size = 0;
        if (found > 0 && transfer.BeginArrayTransfer("Array", "Array", size))
        {
            map.clear();
            for (int32_t i = 0; i < size; ++i)
            {
                int pair = transfer.BeginTransfer("data", "pair", nullptr, false);
                if (pair == 0)
                    continue;
                if (pair > 0)
                {
                    uint32_t key = 0;
                    TOSString path;
                    transfer.Transfer(key, "first");
                    transfer.Transfer(path, "second");
                    map.emplace(key, path);
                }
                transfer.EndTransfer();
            }
            transfer.EndArrayTransfer();
        }
        transfer.EndTransfer();
    }
}
}  // namespace Kinemot

// The six transfer kinds of a record body Type::Transfer(transfer, context),
// for the one source file that defines the bodies.
#define KINEMOT_INSTANTIATE_BLOB_TRANSFER(Type)                                                    \
    template void Type::Transfer<StreamWriteTransfer>(StreamWriteTransfer&, BlobTransferContext&); \
    template void Type::Transfer<StreamReadTransfer>(StreamReadTransfer&, BlobTransferContext&);   \
    template void Type::Transfer<SwappedReadTransfer>(SwappedReadTransfer&, BlobTransferContext&); \
    template void Type::Transfer<SafeReadTransfer>(SafeReadTransfer&, BlobTransferContext&);       \
    template void Type::Transfer<TypeTreeTransfer>(TypeTreeTransfer&, BlobTransferContext&);       \
    template void Type::Transfer<RemapPPtrTransfer>(RemapPPtrTransfer&, BlobTransferContext&);
