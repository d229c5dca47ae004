#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Runtime/Memory/MemoryLabels.h"

// What every dynamic_array holds, whatever its element type. The growth and
// ownership rules live out of line on this untyped form, so the template below
// stays a thin inline layer: this header is included nearly everywhere.
struct DynamicArrayData
{
    void* m_Data;
    MemLabelIdentifier m_Label;
    uint64_t m_Size;
    // The top bit set means the block is borrowed: the array never frees or
    // reallocates it, and copies it out before writing past the size.
    uint64_t m_Capacity;

    static constexpr uint64_t kBorrowedBit = (uint64_t)1 << 63;

    uint64_t Capacity() const { return m_Capacity & ~kBorrowedBit; }
    bool OwnsData() const { return (m_Capacity & kBorrowedBit) == 0; }
    // True when one more element fits into an owned block. A borrowed
    // capacity reads as negative, so it always takes the slow path.
    bool HasRoomForOneMore() const { return (int64_t)m_Size < (int64_t)m_Capacity; }
};

// The out-of-line operations. A request the memory manager cannot serve has
// been reported by it already; these then throw std::bad_alloc and leave the
// array as it was.
namespace DynamicArrayDetail
{
// Capacity becomes exactly n when it was smaller; a borrowed block is copied
// out, an owned one reallocated.
void Reserve(DynamicArrayData& array, uint64_t n, size_t elementSize, int align);
// Makes room for size n before elements up to n are written: a borrowed block
// is always copied out first. Without doubling the capacity becomes at least n,
// with it at least twice the old one.
void PrepareForSize(DynamicArrayData& array, uint64_t n, size_t elementSize, int align, bool doubling);
// The growth path of push_back: raises the size by one and returns the new slot.
void* PushBackSlow(DynamicArrayData& array, size_t elementSize, int align);
// Inserts count elements copied from source (which may lie in the array) before
// index and returns the first of them; grows to at least twice the capacity.
void* Insert(DynamicArrayData& array, uint64_t index, const void* source, uint64_t count, size_t elementSize,
             int align);
void Erase(DynamicArrayData& array, uint64_t index, uint64_t count, size_t elementSize, int align);
// Replaces the contents by n elements copied from source (which may lie in the array).
void Assign(DynamicArrayData& array, const void* source, uint64_t n, size_t elementSize, int align);
void AssignExternal(DynamicArrayData& array, void* first, uint64_t count);
void ShrinkToFit(DynamicArrayData& array, size_t elementSize, int align);
void ClearAndFree(DynamicArrayData& array);
// The destructor's rule: an owned block is freed, a borrowed one left alone.
void FreeOwned(DynamicArrayData& array);
}  // namespace DynamicArrayDetail

// The engine's growable array, bound to a memory label. Elements move by
// their bytes when the block grows (the memory manager's reallocation), so
// only types that are copied and destroyed trivially may be stored.
template <class T, size_t Align = alignof(T)>
class dynamic_array
{
    static_assert(std::is_trivially_copy_constructible_v<T> && std::is_trivially_destructible_v<T>,
                  "dynamic_array moves its elements by their bytes");

public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;
    typedef size_t size_type;

    dynamic_array() : m_Array{nullptr, kMemDynamicArray, 0, 0} {}
    explicit dynamic_array(MemLabelIdentifier label) : m_Array{nullptr, label, 0, 0} {}
    dynamic_array(size_t n, const T& value, MemLabelIdentifier label) : m_Array{nullptr, label, 0, 0}
    {
        ResizeFilled(n, value);
    }
    dynamic_array(const dynamic_array& other) : m_Array{nullptr, other.m_Array.m_Label, 0, 0}
    {
        assign(other.begin(), other.end());
    }
    dynamic_array(dynamic_array&& other) noexcept : m_Array(other.m_Array)
    {
        other.m_Array = DynamicArrayData{nullptr, m_Array.m_Label, 0, 0};
    }
    ~dynamic_array() { DynamicArrayDetail::FreeOwned(m_Array); }

    dynamic_array& operator=(const dynamic_array& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    dynamic_array& operator=(dynamic_array&& other) noexcept
    {
        if (this != &other)
        {
            DynamicArrayDetail::FreeOwned(m_Array);
            m_Array = other.m_Array;
            other.m_Array = DynamicArrayData{nullptr, m_Array.m_Label, 0, 0};
        }
        return *this;
    }

    size_t size() const { return (size_t)m_Array.m_Size; }
    size_t capacity() const { return (size_t)m_Array.Capacity(); }
    bool empty() const { return m_Array.m_Size == 0; }
    bool owns_data() const { return m_Array.OwnsData(); }
    MemLabelIdentifier get_memory_label() const { return m_Array.m_Label; }
    // A block is freed under the label it was taken with, so the label only
    // changes while the array owns no block.
    void set_memory_label(MemLabelIdentifier label)
    {
        if (m_Array.m_Data == nullptr || !m_Array.OwnsData())
            m_Array.m_Label = label;
    }

    T* data() { return static_cast<T*>(m_Array.m_Data); }
    const T* data() const { return static_cast<const T*>(m_Array.m_Data); }
    T* begin() { return data(); }
    T* end() { return data() + m_Array.m_Size; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + m_Array.m_Size; }
    T& operator[](size_t i) { return data()[i]; }
    const T& operator[](size_t i) const { return data()[i]; }
    T& front() { return data()[0]; }
    const T& front() const { return data()[0]; }
    T& back() { return data()[m_Array.m_Size - 1]; }
    const T& back() const { return data()[m_Array.m_Size - 1]; }

    // Capacity doubles (from 0 to 1) when the array is full.
    T* push_back_uninitialized()
    {
        if (m_Array.HasRoomForOneMore())
            return data() + m_Array.m_Size++;
        return static_cast<T*>(DynamicArrayDetail::PushBackSlow(m_Array, sizeof(T), (int)Align));
    }
    T& push_back(const T& value)
    {
        // The value may be an element of this array, which growth moves.
        T copy = value;
        T* slot = push_back_uninitialized();
        *slot = copy;
        return *slot;
    }
    void pop_back() { --m_Array.m_Size; }

    void reserve(size_t n) { DynamicArrayDetail::Reserve(m_Array, n, sizeof(T), (int)Align); }
    // Sizes the array to n; new elements take value. Without doubling the
    // capacity grows to exactly n, with it to at least twice its old value.
    void ResizeFilled(size_t n, const T& value, bool doubling = false)
    {
        uint64_t oldSize = m_Array.m_Size;
        if (n > oldSize)
        {
            T copy = value;
            DynamicArrayDetail::PrepareForSize(m_Array, n, sizeof(T), (int)Align, doubling);
            for (uint64_t i = oldSize; i < n; ++i)
                data()[i] = copy;
        }
        m_Array.m_Size = n;
    }
    // Sizes the array to n, leaving new elements for the caller to write.
    void resize_uninitialized(size_t n, bool doubling = false)
    {
        // Growth within an owned block takes no call.
        if (n > m_Array.m_Size && !(m_Array.OwnsData() && n <= m_Array.Capacity()))
            DynamicArrayDetail::PrepareForSize(m_Array, n, sizeof(T), (int)Align, doubling);
        m_Array.m_Size = n;
    }

    // Inserts [first, last) before position and returns the first inserted element.
    T* insert(T* position, const T* first, const T* last)
    {
        return static_cast<T*>(DynamicArrayDetail::Insert(m_Array, (uint64_t)(position - begin()), first,
                                                          (uint64_t)(last - first), sizeof(T), (int)Align));
    }
    T* erase(T* position) { return erase(position, position + 1); }
    T* erase(T* first, T* last)
    {
        uint64_t index = (uint64_t)(first - begin());
        DynamicArrayDetail::Erase(m_Array, index, (uint64_t)(last - first), sizeof(T), (int)Align);
        return begin() + index;
    }
    void assign(const T* first, const T* last)
    {
        DynamicArrayDetail::Assign(m_Array, first, (uint64_t)(last - first), sizeof(T), (int)Align);
    }
    // Points the array at [first, last) without owning it; an owned block is freed.
    void AssignExternal(T* first, T* last)
    {
        DynamicArrayDetail::AssignExternal(m_Array, first, (uint64_t)(last - first));
    }

    void clear() { m_Array.m_Size = 0; }
    void ClearAndFree() { DynamicArrayDetail::ClearAndFree(m_Array); }
    void shrink_to_fit() { DynamicArrayDetail::ShrinkToFit(m_Array, sizeof(T), (int)Align); }

    void swap(dynamic_array& other)
    {
        DynamicArrayData temp = m_Array;
        m_Array = other.m_Array;
        other.m_Array = temp;
    }

private:
    DynamicArrayData m_Array;
};
