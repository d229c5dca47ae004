#include "Runtime/Network/StatePacker.h"

#include <cmath>
#include <cstring>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Network/NetworkViewID.h"

namespace
{
bool Differs(const uint8_t& a, const uint8_t& b, float)
{
    return a != b;
}
bool Differs(const int32_t& a, const int32_t& b, float)
{
    return a != b;
}
bool Differs(const float& a, const float& b, float maxDelta)
{
    // A NaN on either side fails the comparison and so counts as changed.
    return !(std::fabs(a - b) <= maxDelta);
}
bool Differs(const NetworkViewID& a, const NetworkViewID& b, float)
{
    return a != b;
}

void Write(NetKit::BitStream& stream, const uint8_t& value)
{
    stream.WriteU8(value);
}
void Write(NetKit::BitStream& stream, const int32_t& value)
{
    stream.WriteS32(value);
}
void Write(NetKit::BitStream& stream, const float& value)
{
    stream.WriteFloat(value);
}
void Write(NetKit::BitStream& stream, const NetworkViewID& value)
{
    value.Pack(stream);
}

bool Read(NetKit::BitStream& stream, uint8_t& value)
{
    return stream.ReadU8(value);
}
bool Read(NetKit::BitStream& stream, int32_t& value)
{
    return stream.ReadS32(value);
}
bool Read(NetKit::BitStream& stream, float& value)
{
    return stream.ReadFloat(value);
}
bool Read(NetKit::BitStream& stream, NetworkViewID& value)
{
    NetworkViewID read;
    if (!read.Unpack(stream))
        return false;
    value = read;
    return true;
}

// The host-order copy of a view id: its three 32-bit fields.
struct ViewIDCopy
{
    uint32_t levelPrefix, id, type;
};

template <class T>
void ToCopy(const T& value, uint8_t* out)
{
    std::memcpy(out, &value, sizeof(T));
}
void ToCopy(const NetworkViewID& value, uint8_t* out)
{
    const ViewIDCopy copy{value.GetLevelPrefix(), value.GetIndex(), value.GetType()};
    std::memcpy(out, &copy, sizeof(copy));
}
template <class T>
void FromCopy(const uint8_t* in, T& value)
{
    std::memcpy(&value, in, sizeof(T));
}
void FromCopy(const uint8_t* in, NetworkViewID& value)
{
    ViewIDCopy copy;
    std::memcpy(&copy, in, sizeof(copy));
    value.SetFields(copy.levelPrefix, copy.id, copy.type);
}
template <class T>
constexpr int CopySize()
{
    return sizeof(T);
}
template <>
constexpr int CopySize<NetworkViewID>()
{
    return sizeof(ViewIDCopy);
}
}  // namespace

StatePacker::StatePacker(NetKit::BitStream& stream, StateCopy* newState, const uint8_t* previous, int previousSize,
                         bool reading)
    : m_Stream(stream),
      m_Previous(previous),
      m_PreviousSize(previous != nullptr && previousSize > 0 ? previousSize : 0),
      m_NewState(newState),
      m_Reading(reading)
{
}

StatePacker::StatePacker(NetKit::BitStream& stream, bool reading) : m_Stream(stream), m_Reading(reading) {}

void StatePacker::TakePrevious(void* out, int bytes)
{
    if (m_PreviousSize - m_PreviousReadPosition >= bytes)
        std::memcpy(out, m_Previous + m_PreviousReadPosition, static_cast<size_t>(bytes));
    else
        std::memset(out, 0, static_cast<size_t>(bytes));
    m_PreviousReadPosition += bytes;
}

void StatePacker::KeepCopy(const void* value, int bytes)
{
    StateCopy& state = *m_NewState;
    const size_t at = static_cast<size_t>(m_NewStateWritePosition);
    const size_t end = at + static_cast<size_t>(bytes);
    m_NewStateWritePosition += bytes;
    // Copies are written in order from the start, so a buffer that is too
    // short ends exactly here: it grows by the copy, keeping its capacity
    // from pass to pass.
    if (state.size() < end)
        state.resize_uninitialized(end, true);
    std::memcpy(state.data() + at, value, static_cast<size_t>(bytes));
}

template <class T>
void StatePacker::SerializeValue(T& value, float maxDelta)
{
    uint8_t copy[CopySize<T>()];
    T previous{};
    if (HasDelta())
    {
        TakePrevious(copy, CopySize<T>());
        FromCopy(copy, previous);
    }
    if (!m_Reading)
    {
        if (HasDelta() && !Differs(value, previous, maxDelta))
        {
            // The previous copy stays, so drifts below the tolerance add up
            // until they show, and the receiver's copy equals ours.
            m_Stream.WriteBit(false);
            KeepCopy(copy, CopySize<T>());
            return;
        }
        if (HasDelta())
            m_Stream.WriteBit(true);
        Write(m_Stream, value);
        m_Changed = true;
    }
    else if (!HasDelta())
    {
        if (!Read(m_Stream, value))
            m_Ok = false;
        return;
    }
    else
    {
        bool bit = false;
        if (!m_Stream.ReadBit(bit))
        {
            m_Ok = false;
            value = previous;
        }
        else if (!bit)
            value = previous;
        else if (!Read(m_Stream, value))
            m_Ok = false;
    }
    if (HasDelta())
    {
        ToCopy(value, copy);
        KeepCopy(copy, CopySize<T>());
    }
}

void StatePacker::Serialize(uint8_t& value)
{
    SerializeValue(value, 0.0f);
}

void StatePacker::Serialize(int32_t& value)
{
    SerializeValue(value, 0.0f);
}

template <int Count>
inline __attribute__((always_inline)) void StatePacker::WriteDeltaFloats(float* values, float maxDelta)
{
    // The hot path of a pass over many transforms: a group of floats taken
    // from and kept in the copies at once. The change bits and floats are
    // gathered in a register and stored a window at a time: the stream's
    // fields would otherwise be reloaded after every byte store of each bit.
    float previous[Count] = {};
    const int bytes = Count * 4;
    if (m_PreviousSize - m_PreviousReadPosition >= bytes)
    {
        std::memcpy(previous, m_Previous + m_PreviousReadPosition, static_cast<size_t>(bytes));
        m_PreviousReadPosition += bytes;
    }
    else
        for (int i = 0; i < Count; ++i)
            TakePrevious(&previous[i], 4);
    uint64_t pending = 0;
    uint32_t pendingBits = 0;
    for (int i = 0; i < Count; ++i)
    {
        if (!Differs(values[i], previous[i], maxDelta))
        {
            // Never full here: after a changed float at most three bits follow.
            pending <<= 1;
            ++pendingBits;
            continue;
        }
        if (pendingBits + 33 > NetKit::BitStream::kWideBits)
        {
            m_Stream.WriteWideBits(pending, pendingBits);
            pending = 0;
            pendingBits = 0;
        }
        uint32_t floatBits;
        std::memcpy(&floatBits, &values[i], sizeof(floatBits));
        pending = pending << 33 | uint64_t(1) << 32 | floatBits;
        pendingBits += 33;
        previous[i] = values[i];
        m_Changed = true;
    }
    static_assert(Count <= 4, "a group is at most a quaternion, so its bits never overflow the register");
    m_Stream.WriteWideBits(pending, pendingBits);
    const size_t end = static_cast<size_t>(m_NewStateWritePosition + bytes);
    if (m_NewState->size() < end)
        m_NewState->resize_uninitialized(end, true);
    std::memcpy(m_NewState->data() + m_NewStateWritePosition, previous, sizeof(previous));
    m_NewStateWritePosition += bytes;
}

void StatePacker::Serialize(float& value, float maxDelta)
{
    if (HasDelta() && !m_Reading)
        WriteDeltaFloats<1>(&value, maxDelta);
    else
        SerializeValue(value, maxDelta);
}

void StatePacker::Serialize(Vector3f& value, float maxDelta)
{
    if (HasDelta() && !m_Reading)
    {
        float values[3] = {value.x, value.y, value.z};
        WriteDeltaFloats<3>(values, maxDelta);
        return;
    }
    Serialize(value.x, maxDelta);
    Serialize(value.y, maxDelta);
    Serialize(value.z, maxDelta);
}

void StatePacker::Serialize(Quaternionf& value, float maxDelta)
{
    if (HasDelta() && !m_Reading)
    {
        float values[4] = {value.x, value.y, value.z, value.w};
        WriteDeltaFloats<4>(values, maxDelta);
        return;
    }
    Serialize(value.x, maxDelta);
    Serialize(value.y, maxDelta);
    Serialize(value.z, maxDelta);
    Serialize(value.w, maxDelta);
}

void StatePacker::Serialize(NetworkViewID& value)
{
    SerializeValue(value, 0.0f);
}

void StatePacker::Serialize(bool& value)
{
    // A boolean is its bit in every mode; with delta it is still compared, to
    // tell the caller whether anything moved.
    uint8_t previous = 0;
    if (HasDelta())
        TakePrevious(&previous, 1);
    if (!m_Reading)
    {
        m_Stream.WriteBit(value);
        if (!HasDelta() || static_cast<uint8_t>(value ? 1 : 0) != (previous != 0 ? 1 : 0))
            m_Changed = true;
    }
    else if (!m_Stream.ReadBit(value))
        m_Ok = false;
    if (HasDelta())
    {
        const uint8_t copy = value ? 1 : 0;
        KeepCopy(&copy, 1);
    }
}
