/*
 * Converts property lists between bytes, libplist's node trees and PropertyList values. Reading
 * goes from ReadPropertyList through CheckBinaryGraph for binary input, then libplist's parser,
 * then a loop that hands nodes to Convert; writing builds a tree with ToPlist and lets libplist
 * serialize it. The reading side here uses work lists instead of recursion, and the graph check
 * and the conversion apply the same limits on depth and value count. Dictionaries are vectors
 * sorted by key without repeats, which Find and Set depend on and Convert restores for lists
 * written in another order.
 */
#include "Platform/Foundation/PropertyList.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Platform/AppShell/NumberText.h"

namespace Foundation
{
namespace
{
// Frees a whole tree through its root, children included, so only roots may be held by a PlistPtr.
// plist_t is itself a void pointer, hence the unique_ptr of void.
struct PlistDeleter
{
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Tells which node types have a PropertyList counterpart. Dates and uids do not: CheckBinaryGraph
// accepts them as well formed, Convert leaves them out of their container, and ReadPropertyList
// refuses one as the root.
bool IsKept(plist_t node)
{
    switch (plist_get_node_type(node))
    {
        case PLIST_DICT:
        case PLIST_ARRAY:
        case PLIST_STRING:
        case PLIST_UINT:
        case PLIST_REAL:
        case PLIST_BOOLEAN:
        case PLIST_DATA:
            return true;
        default:
            return false;
    }
}

// The bytes 0x01 0x02 give 258. The width must be at most 8, or the leading bytes are shifted out,
// and the caller must know that the bytes are there.
uint64_t ReadBigEndian(const uint8_t* bytes, size_t width)
{
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// libplist builds a binary list by recursion and copies a value once for
// every place that refers to it, so the graph is checked before it is
// handed over: every reference in range, no cycle, nesting and expanded
// size within the limits. Work lists only, each object visited once.
bool CheckBinaryGraph(const uint8_t* data, size_t size, std::string& error)
{
    const size_t kHeader = 8, kTrailer = 32;
    if (size < kHeader + kTrailer)
    {
        error = "binary property list is truncated";
        return false;
    }
    // The trailer is the last 32 bytes: bytes 6 and 7 give the widths of table offsets and object
    // references, followed by three 8-byte numbers.
    const uint8_t* trailer = data + size - kTrailer;
    const size_t offsetSize = trailer[6];
    const size_t refSize = trailer[7];
    const uint64_t objectCount = ReadBigEndian(trailer + 8, 8);
    const uint64_t topObject = ReadBigEndian(trailer + 16, 8);
    const uint64_t tableOffset = ReadBigEndian(trailer + 24, 8);
    const size_t body = size - kTrailer;
    // The order matters: the widths are known to be nonzero before the division, and the table
    // offset is known to lie within the body before the subtraction. With 68 bytes of body, a
    // table at 50 and 1-byte offsets there is room for 18 objects. Dividing also avoids the
    // overflow that multiplying the count by the width could cause.
    if (offsetSize == 0 || offsetSize > 8 || refSize == 0 || refSize > 8 || objectCount == 0 || objectCount > body ||
        topObject >= objectCount || tableOffset < kHeader || tableOffset > body ||
        (body - tableOffset) / offsetSize < objectCount)
    {
        error = "binary property list has a damaged trailer";
        return false;
    }
    const size_t count = size_t(objectCount);
    // The index must be below count, since the trailer check covers just that many table entries.
    // The offset read is still unchecked; callers compare it with the header and the table before
    // using it.
    auto offsetOf = [&](size_t index) { return ReadBigEndian(data + tableOffset + index * offsetSize, offsetSize); };

    // Where an object's payload starts and how many units it has, the count
    // read from the marker or from the integer after it.
    auto lengthOf = [&](uint64_t at, size_t& cursor, uint64_t& length) -> bool
    {
        // A low nibble of 15 says that an integer object with the real count follows. For 0xAF
        // 0x11 0x01 0x00 the width is 2 and the length 256, and the cursor ends at at + 4, on the
        // first reference.
        length = data[at] & 0x0F;
        cursor = size_t(at) + 1;
        if (length != 0x0F)
            return true;
        if (cursor >= tableOffset || (data[cursor] >> 4) != 0x1)
            return false;
        const size_t width = size_t(1) << (data[cursor] & 0x0F);
        // The cursor is already below tableOffset, so the subtraction cannot wrap. Past this test
        // the cursor ends at tableOffset at most, which later subtractions of the cursor rely on.
        if (width > 8 || tableOffset - cursor - 1 < width)
            return false;
        length = ReadBigEndian(data + cursor + 1, width);
        cursor += 1 + width;
        return true;
    };
    // A high surrogate such as 0xD83D must be followed by one from 0xDC00 to 0xDFFF, and the pair
    // is then skipped together. A low surrogate met on its own is refused. The caller must have
    // checked that two bytes per unit lie inside the object area.
    auto wellFormedUTF16 = [&](size_t cursor, uint64_t length)
    {
        for (uint64_t i = 0; i < length; ++i)
        {
            const uint32_t unit = uint32_t(ReadBigEndian(data + cursor + 2 * i, 2));
            if (unit >= 0xDC00 && unit <= 0xDFFF)
                return false;
            if (unit >= 0xD800 && unit <= 0xDBFF)
            {
                if (i + 1 >= length)
                    return false;
                const uint32_t low = uint32_t(ReadBigEndian(data + cursor + 2 * (i + 1), 2));
                if (low < 0xDC00 || low > 0xDFFF)
                    return false;
                ++i;
            }
        }
        return true;
    };
    // libplist drops an object it cannot make and then pairs a dictionary's
    // keys and values wrongly, so every object reached must be one it makes:
    // a boolean, an integer of 1 to 16 bytes, a real of 4 or 8, a date, data,
    // an ASCII or well-formed UTF-16 text, a small uid, an array or a
    // dictionary, with its bytes inside the object area.
    auto isWellFormed = [&](uint64_t at) -> bool
    {
        const uint8_t marker = data[at];
        // The bytes between the marker and the offset table. It cannot wrap, because references()
        // has already checked that the object starts before the table.
        const size_t room = size_t(tableOffset - at - 1);
        switch (marker >> 4)
        {
            case 0x0:
                return marker == 0x08 || marker == 0x09;
            case 0x1:
                // The low nibble is a power of two: 0x13 announces 8 bytes and 0x14 announces 16,
                // the largest accepted.
                return (marker & 0x0F) <= 4 && (size_t(1) << (marker & 0x0F)) <= room;
            case 0x2:
                return ((marker & 0x0F) == 2 && room >= 4) || ((marker & 0x0F) == 3 && room >= 8);
            case 0x3:
                return marker == 0x33 && room >= 8;
            case 0x8:
                // A uid's low nibble is its byte count less one, so 0x83 needs 4 bytes.
                return size_t(marker & 0x0F) + 1 <= std::min<size_t>(room, 8);
            case 0x4:
            case 0x5:
            case 0x6:
            {
                size_t cursor = 0;
                uint64_t length = 0;
                if (!lengthOf(at, cursor, length))
                    return false;
                const uint64_t bytes = (marker >> 4) == 0x6 ? length * 2 : length;
                // The length is tested by itself because doubling can wrap: 2 to the power 63
                // units would give 0 bytes and pass the second test.
                if (length > tableOffset || bytes > tableOffset - cursor)
                    return false;
                return (marker >> 4) != 0x6 || wellFormedUTF16(cursor, length);
            }
            // Containers pass here on their marker alone; references() goes on to check that their
            // reference list fits.
            case 0xA:
            case 0xD:
                return true;
            default:
                return false;
        }
    };
    // libplist takes a dictionary's keys for texts without a zero inside
    // (it asserts so), without looking.
    auto isText = [&](uint64_t index)
    {
        const uint64_t at = offsetOf(size_t(index));
        if (at < kHeader || at >= tableOffset || ((data[at] >> 4) != 0x5 && (data[at] >> 4) != 0x6))
            return false;
        size_t cursor = 0;
        uint64_t length = 0;
        if (!lengthOf(at, cursor, length))
            return false;
        const size_t width = (data[at] >> 4) == 0x6 ? 2 : 1;
        for (uint64_t i = 0; i < length; ++i)
            if (ReadBigEndian(data + cursor + width * i, width) == 0)
                return false;
        return true;
    };

    // An object's references: where they start and how many there are
    // (dictionaries list their keys, then their values).
    auto references = [&](size_t index, size_t& first, size_t& n, size_t& keys) -> bool
    {
        n = 0;
        keys = 0;
        const uint64_t at = offsetOf(index);
        if (at < kHeader || at >= tableOffset)
            return false;
        if (!isWellFormed(at))
            return false;
        const uint8_t kind = data[at] >> 4;
        // Leaves report no references, so the walk closes them on its next turn.
        if (kind != 0xA && kind != 0xD)
            return true;
        uint64_t length = 0;
        size_t cursor = 0;
        if (!lengthOf(at, cursor, length))
            return false;
        const uint64_t refs = kind == 0xD ? length * 2 : length;
        // A dictionary of 3 entries has 6 references, which at 2 bytes each need 12 bytes before
        // the table. The length is again tested alone in case the doubling wrapped.
        if (length > tableOffset || refs > (tableOffset - cursor) / refSize)
            return false;
        first = cursor;
        n = size_t(refs);
        keys = kind == 0xD ? size_t(length) : 0;
        return true;
    };
    // Open objects are those on the path from the top object to the current one. Done objects have
    // final depth and size totals that other parents may reuse.
    enum : uint8_t
    {
        kUnseen,
        kOpen,
        kDone
    };
    std::vector<uint8_t> state(count, kUnseen);
    std::vector<uint32_t> depth(count, 0);
    // The number of values an object turns into once shared objects are copied out. An array of
    // ten references to one integer counts 11, and an array of ten references to that array counts
    // 1 + 10 * 11 = 111, though the file holds three objects.
    std::vector<uint64_t> expanded(count, 0);
    // One object on the current path, with next counting the references already followed. Its
    // references are read from the data when needed, so a frame stays small however long the list
    // is.
    struct Frame
    {
        size_t index;
        size_t first;
        size_t n;
        size_t keys;
        size_t next;
    };
    std::vector<Frame> stack;
    // Starts an object as a leaf of depth 1 and size 1; its children's totals are added as they
    // finish. Call it only for an unseen object, or its totals would be reset.
    auto open = [&](size_t index) -> bool
    {
        Frame frame{index, 0, 0, 0, 0};
        if (!references(index, frame.first, frame.n, frame.keys))
        {
            error = "binary property list has a damaged object";
            return false;
        }
        state[index] = kOpen;
        depth[index] = 1;
        expanded[index] = 1;
        stack.push_back(frame);
        return true;
    };
    if (!open(size_t(topObject)))
        return false;
    while (!stack.empty())
    {
        Frame& frame = stack.back();
        // All children are finished, so this object's totals are final and can be added to its
        // parent's.
        if (frame.next == frame.n)
        {
            // Copied first, because pop_back ends the life of the frame that the reference names.
            const size_t done = frame.index;
            state[done] = kDone;
            stack.pop_back();
            if (!stack.empty())
            {
                const size_t parent = stack.back().index;
                depth[parent] = std::max(depth[parent], depth[done] + 1);
                expanded[parent] += expanded[done];
                // Checked after each addition, so the sums stay far from overflowing: both terms
                // were within the limit before.
                if (depth[parent] > uint32_t(kMaxPropertyListDepth) || expanded[parent] > kMaxPropertyListValues)
                {
                    error = depth[parent] > uint32_t(kMaxPropertyListDepth) ? "property list is nested too deeply"
                                                                            : "property list holds too many values";
                    return false;
                }
            }
            continue;
        }
        const uint64_t child = ReadBigEndian(data + frame.first + frame.next * refSize, refSize);
        const bool isKey = frame.next < frame.keys;
        // Advanced before open() is called, since its push_back may move the frames and leave this
        // reference dangling.
        frame.next++;
        if (child >= count)
        {
            error = "binary property list refers past its objects";
            return false;
        }
        if (isKey && !isText(child))
        {
            error = "binary property list has a key that is not a text";
            return false;
        }
        // An open child is an ancestor of this object or the object itself, so following it would
        // never end.
        if (state[child] == kOpen)
        {
            error = "binary property list refers to itself";
            return false;
        }
        // Reached before by another reference: its totals are added again, as its values will be
        // copied again, but it is not walked again. This keeps the time in proportion to the
        // references in the file, not to the expanded size.
        if (state[child] == kDone)
        {
            const size_t parent = stack.back().index;
            depth[parent] = std::max(depth[parent], depth[child] + 1);
            expanded[parent] += expanded[child];
            if (depth[parent] > uint32_t(kMaxPropertyListDepth) || expanded[parent] > kMaxPropertyListValues)
            {
                error = depth[parent] > uint32_t(kMaxPropertyListDepth) ? "property list is nested too deeply"
                                                                        : "property list holds too many values";
                return false;
            }
            continue;
        }
        // The stack is the current path, so its size is the nesting reached so far. Stopping on
        // the way down spares opening the rest of a very deep chain.
        if (stack.size() > size_t(kMaxPropertyListDepth))
        {
            error = "property list is nested too deeply";
            return false;
        }
        if (!open(size_t(child)))
            return false;
    }
    return true;
}

}  // namespace

// A text value made in place: the conversion's most common value.
void PropertyListAccess::SetText(PropertyList& value, const char* text, size_t length)
{
    value.m_Type = PropertyList::Type::Text;
    // A null text must come with length 0, since the empty literal put in its place has no
    // characters to copy.
    value.m_Text.assign(text != nullptr ? text : "", length);
}

namespace
{
void TextOf(PropertyList& value, const char* text, size_t length)
{
    PropertyListAccess::SetText(value, text, length);
}

std::vector<PropertyList::Entry>& EntriesOf(PropertyList& value)
{
    // Gives Convert the vector itself. The cast is allowed because value is not const, but whoever
    // writes through it must restore the key order without repeats that Find() searches by.
    return const_cast<std::vector<PropertyList::Entry>&>(value.Entries());
}

std::vector<PropertyList>& ElementsOf(PropertyList& value)
{
    return const_cast<std::vector<PropertyList>&>(value.Elements());
}

// A node still to convert, and where its value goes.
struct Pending
{
    plist_t node;
    PropertyList* target;
    int depth;
};

// Fills target from node and queues the node's children, whose places in
// target stay put from here on.
void Convert(plist_t node, PropertyList& target, int depth, std::vector<Pending>& work)
{
    switch (plist_get_node_type(node))
    {
        case PLIST_DICT:
        {
            // Entries straight into place with their nodes beside them;
            // only lists written out of key order are sorted afterwards.
            target = PropertyList::Dictionary();
            std::vector<PropertyList::Entry>& entries = EntriesOf(target);
            std::vector<plist_t> nodes;
            const uint32_t size = plist_dict_get_size(node);
            entries.reserve(size);
            nodes.reserve(size);
            bool ordered = true;
            // The iterator and the key copies that libplist returns are the caller's to free; the
            // values still belong to the tree. A null key marks the end.
            plist_dict_iter iterator = nullptr;
            plist_dict_new_iter(node, &iterator);
            for (;;)
            {
                char* key = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(node, iterator, &key, &value);
                if (key == nullptr)
                    break;
                // A value that is not kept takes its key with it, so entries and nodes stay the
                // same length and share their indexes.
                if (value != nullptr && IsKept(value))
                {
                    entries.emplace_back(key, PropertyList());
                    // The comparison is strict, so a repeated key also counts as out of order and
                    // goes through the merging below.
                    if (entries.size() > 1 && !(entries[entries.size() - 2].first < entries.back().first))
                        ordered = false;
                    nodes.push_back(value);
                }
                free(key);
            }
            free(iterator);
            if (!ordered)
            {
                // Key order; of repeated keys the last one holds.
                std::vector<size_t> order(entries.size());
                for (size_t i = 0; i < order.size(); ++i)
                    order[i] = i;
                // Sorting indexes moves neither vector, and stability keeps equal keys in the
                // order they were read. Keys b, a, b give the indexes 1, 0, 2; the second b then
                // replaces the first one's node, leaving a with node 1 and b with node 2.
                std::stable_sort(order.begin(), order.end(),
                                 [&entries](size_t a, size_t b) { return entries[a].first < entries[b].first; });
                std::vector<PropertyList::Entry> sorted;
                std::vector<plist_t> sortedNodes;
                for (size_t index : order)
                {
                    if (!sorted.empty() && sorted.back().first == entries[index].first)
                    {
                        sortedNodes.back() = nodes[index];
                        continue;
                    }
                    sorted.emplace_back(std::move(entries[index]));
                    sortedNodes.push_back(nodes[index]);
                }
                entries = std::move(sorted);
                nodes = std::move(sortedNodes);
            }
            // Pointers are taken only now that the vector has its final size and order. Converting
            // a child fills the child's own vectors and never resizes this one, so the pointers
            // stay good.
            for (size_t i = 0; i < entries.size(); ++i)
                work.push_back(Pending{nodes[i], &entries[i].second, depth + 1});
            break;
        }
        case PLIST_ARRAY:
        {
            target = PropertyList::Array();
            const uint32_t n = plist_array_get_size(node);
            std::vector<plist_t> kept;
            for (uint32_t i = 0; i < n; ++i)
            {
                plist_t element = plist_array_get_item(node, i);
                if (element != nullptr && IsKept(element))
                    kept.push_back(element);
            }
            std::vector<PropertyList>& elements = ElementsOf(target);
            // Sized in one step after the filtering, because growing the vector once pointers into
            // it are queued would leave them dangling.
            elements.resize(kept.size());
            for (size_t i = 0; i < kept.size(); ++i)
                work.push_back(Pending{kept[i], &elements[i], depth + 1});
            break;
        }
        case PLIST_STRING:
        {
            uint64_t length = 0;
            // The text belongs to the node, so it is copied into the target.
            const char* text = plist_get_string_ptr(node, &length);
            TextOf(target, text, text != nullptr ? size_t(length) : 0);
            break;
        }
        case PLIST_UINT:
        {
            // The list's integers are signed 64-bit values stored as their bits.
            uint64_t bits = 0;
            plist_get_uint_val(node, &bits);
            // With all 64 bits set the value becomes -1.
            target = PropertyList::Integer(int64_t(bits));
            break;
        }
        case PLIST_REAL:
        {
            double value = 0.0;
            plist_get_real_val(node, &value);
            target = PropertyList::Real(value);
            break;
        }
        case PLIST_BOOLEAN:
        {
            uint8_t flag = 0;
            plist_get_bool_val(node, &flag);
            target = PropertyList::Boolean(flag != 0);
            break;
        }
        case PLIST_DATA:
        {
            uint64_t length = 0;
            const char* bytes = plist_get_data_ptr(node, &length);
            std::vector<uint8_t> copy;
            if (bytes != nullptr)
                copy.assign(reinterpret_cast<const uint8_t*>(bytes), reinterpret_cast<const uint8_t*>(bytes) + length);
            target = PropertyList::Data(std::move(copy));
            break;
        }
        // Not reached from ReadPropertyList, which tests the root with IsKept while the containers
        // above filter their children.
        default:
            break;
    }
}

// Returns a new tree that the caller owns. Adding a child to a dictionary or an array hands it
// over to that container, so freeing the root frees everything.
plist_t ToPlist(const PropertyList& value)
{
    switch (value.GetType())
    {
        case PropertyList::Type::Dictionary:
        {
            plist_t dict = plist_new_dict();
            for (const PropertyList::Entry& entry : value.Entries())
                plist_dict_set_item(dict, entry.first.c_str(), ToPlist(entry.second));
            return dict;
        }
        case PropertyList::Type::Array:
        {
            plist_t array = plist_new_array();
            for (const PropertyList& element : value.Elements())
                plist_array_append_item(array, ToPlist(element));
            return array;
        }
        case PropertyList::Type::Text:
            return plist_new_string(value.TextValue().c_str());
        case PropertyList::Type::Integer:
            return plist_new_uint(uint64_t(value.IntegerValue()));
        case PropertyList::Type::Real:
            return plist_new_real(value.RealValue());
        case PropertyList::Type::Boolean:
            return plist_new_bool(value.BoolValue() ? 1 : 0);
        case PropertyList::Type::Data:
            return plist_new_data(reinterpret_cast<const char*>(value.DataValue().data()), value.DataValue().size());
    }
    return plist_new_dict();
}
}  // namespace

PropertyList PropertyList::Array()
{
    PropertyList value;
    value.m_Type = Type::Array;
    return value;
}

PropertyList PropertyList::Text(std::string text)
{
    PropertyList value;
    value.m_Type = Type::Text;
    value.m_Text = std::move(text);
    return value;
}

PropertyList PropertyList::Integer(int64_t number)
{
    PropertyList value;
    value.m_Type = Type::Integer;
    value.m_Integer = number;
    return value;
}

PropertyList PropertyList::Real(double number)
{
    PropertyList value;
    value.m_Type = Type::Real;
    value.m_Real = number;
    return value;
}

PropertyList PropertyList::Boolean(bool flag)
{
    PropertyList value;
    value.m_Type = Type::Boolean;
    // Kept in m_Integer as 0 or 1, so the conversions and the comparison need no field of their
    // own for booleans.
    value.m_Integer = flag ? 1 : 0;
    return value;
}

PropertyList PropertyList::Data(std::vector<uint8_t> bytes)
{
    PropertyList value;
    value.m_Type = Type::Data;
    value.m_Data = std::move(bytes);
    return value;
}

// Finds the first key not less than the one asked for, which may be a later key, hence the
// equality test. The pointer refers to the stored value and may dangle after the next Set(). Null
// means either no such key or not a dictionary.
const PropertyList* PropertyList::Find(const std::string& key) const
{
    if (m_Type != Type::Dictionary)
        return nullptr;
    auto found = std::lower_bound(m_Entries.begin(), m_Entries.end(), key,
                                  [](const Entry& entry, const std::string& k) { return entry.first < k; });
    return found != m_Entries.end() && found->first == key ? &found->second : nullptr;
}

void PropertyList::Set(const std::string& key, PropertyList value)
{
    if (m_Type != Type::Dictionary)
        return;
    // Keys that arrive in ascending order are appended without a search.
    if (m_Entries.empty() || m_Entries.back().first < key)
    {
        m_Entries.emplace_back(key, std::move(value));
        return;
    }
    auto found = std::lower_bound(m_Entries.begin(), m_Entries.end(), key,
                                  [](const Entry& entry, const std::string& k) { return entry.first < k; });
    // A key already present gets its value replaced; a new one is inserted at its place, so b
    // added to a and c lands between them.
    if (found != m_Entries.end() && found->first == key)
        found->second = std::move(value);
    else
        m_Entries.emplace(found, key, std::move(value));
}

void PropertyList::Reserve(size_t count)
{
    if (m_Type == Type::Dictionary)
        m_Entries.reserve(count);
    else if (m_Type == Type::Array)
        m_Elements.reserve(count);
}

// Does nothing on a value that is not an array.
void PropertyList::Append(PropertyList value)
{
    if (m_Type == Type::Array)
        m_Elements.push_back(std::move(value));
}

int PropertyList::IntValue() const
{
    switch (m_Type)
    {
        case Type::Integer:
            // Clamped to the range of int: 3000000000 becomes 2147483647 instead of wrapping to a
            // negative number.
            return m_Integer > INT32_MAX ? INT32_MAX : m_Integer < INT32_MIN ? INT32_MIN : int(m_Integer);
        case Type::Boolean:
            return int(m_Integer);
        case Type::Real:
            return SaturatedIntValue(m_Real);
        case Type::Text:
            return TextIntValue(m_Text);
        default:
            return 0;
    }
}

bool PropertyList::BoolValue() const
{
    switch (m_Type)
    {
        case Type::Integer:
        case Type::Boolean:
            return m_Integer != 0;
        case Type::Real:
            return m_Real != 0.0;
        case Type::Text:
            return TextBoolValue(m_Text);
        default:
            return false;
    }
}

bool PropertyList::operator==(const PropertyList& other) const
{
    // Values of different types are never equal, even when they convert alike: Integer 1, Real 1.0
    // and Boolean true all differ.
    if (m_Type != other.m_Type)
        return false;
    switch (m_Type)
    {
        case Type::Dictionary:
            return m_Entries == other.m_Entries;
        case Type::Array:
            return m_Elements == other.m_Elements;
        case Type::Text:
            return m_Text == other.m_Text;
        case Type::Data:
            return m_Data == other.m_Data;
        case Type::Real:
            return m_Real == other.m_Real;
        // Integers and booleans both live in m_Integer, and the types are already known to match.
        default:
            return m_Integer == other.m_Integer;
    }
}

PropertyListReadResult ReadPropertyList(const void* data, size_t size, PropertyList& value)
{
    PropertyListReadResult result;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (bytes == nullptr || size == 0)
    {
        result.error = "property list is empty";
        return result;
    }
    // The limit also keeps the casts of size to uint32_t below exact.
    if (size > kMaxPropertyListSize)
    {
        result.error = "property list is larger than 16 MiB";
        return result;
    }
    const bool binary = size >= 8 && std::memcmp(bytes, "bplist00", 8) == 0;
    // This must come before plist_from_bin, whose recursion and copying the check is there to
    // bound.
    if (binary && !CheckBinaryGraph(bytes, size, result.error))
        return result;
    // XML cannot do without a tag, so input with no opening bracket is refused before the parser
    // sees it.
    if (!binary && std::memchr(bytes, '<', size) == nullptr)
    {
        result.error = "property list is neither XML nor binary";
        return result;
    }
    plist_t parsed = nullptr;
    if (binary)
        plist_from_bin(reinterpret_cast<const char*>(bytes), uint32_t(size), &parsed);
    else
        plist_from_xml(reinterpret_cast<const char*>(bytes), uint32_t(size), &parsed);
    // Takes ownership at once, so the early returns below free the tree. It must live until the
    // loop ends, because the queued nodes point into it.
    PlistPtr root(parsed);
    if (parsed == nullptr)
    {
        result.error = "property list does not parse";
        return result;
    }
    if (!IsKept(parsed))
    {
        result.error = "property list's root is not a value";
        return result;
    }

    PropertyList made;
    std::vector<Pending> work;
    work.reserve(64);
    work.push_back(Pending{parsed, &made, 1});
    size_t values = 0;
    // Items are taken from the back, so conversion does not follow file order; that is harmless,
    // as each item carries its own target. The root counts too: a dictionary of three integers
    // makes four values. The limits are needed here because XML input has not been through the
    // graph check.
    while (!work.empty())
    {
        // Copied out, since Convert pushes onto the same vector and may reallocate it.
        Pending next = work.back();
        work.pop_back();
        if (next.depth > kMaxPropertyListDepth)
        {
            result.error = "property list is nested too deeply";
            return result;
        }
        if (++values > kMaxPropertyListValues)
        {
            result.error = "property list holds too many values";
            return result;
        }
        Convert(next.node, *next.target, next.depth, work);
    }
    // The caller's value is touched only here, so a failed read leaves it as it was.
    value = std::move(made);
    result.ok = true;
    return result;
}

std::vector<uint8_t> WritePropertyList(const PropertyList& value, PropertyListFormat format)
{
    // Owns the temporary tree until the function returns.
    PlistPtr root(ToPlist(value));
    char* bytes = nullptr;
    uint32_t length = 0;
    if (format == PropertyListFormat::Binary)
        plist_to_bin(static_cast<plist_t>(root.get()), &bytes, &length);
    else
        plist_to_xml(static_cast<plist_t>(root.get()), &bytes, &length);
    std::vector<uint8_t> out;
    // The buffer belongs to libplist, so it is copied and then released by the call that matches
    // the format. If no buffer was made, the result is empty.
    if (bytes != nullptr)
        out.assign(reinterpret_cast<const uint8_t*>(bytes), reinterpret_cast<const uint8_t*>(bytes) + length);
    if (format == PropertyListFormat::Binary)
        plist_to_bin_free(bytes);
    else
        plist_to_xml_free(bytes);
    return out;
}
}  // namespace Foundation
