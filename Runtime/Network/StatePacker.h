#pragma once

#include <cstdint>
#include <vector>

#include "Platform/NetKit/BitStream.h"
#include "Runtime/Containers/dynamic_array.h"

struct Vector3f;
struct Quaternionf;
class NetworkViewID;

// A pass's copies of the values, in host order.
typedef dynamic_array<uint8_t> StateCopy;

// Writes or reads one pass of a view's state on a bit stream. With a delta
// buffer every value is compared against its copy from the last pass, and an
// unchanged value costs a single bit. The same calls serve both directions,
// so one routine per observed kind describes sender and receiver alike.
//
// Copies in the delta buffers are in host order and never go on the wire.
// A reader never reads past the stream: a value it cannot read falls back to
// its previous copy (or stays as it was) and IsOk turns false.
class StatePacker
{
public:
    // With delta: newState receives this pass's copies (the caller keeps it
    // as the next pass's previous state).
    StatePacker(NetKit::BitStream& stream, StateCopy* newState, const uint8_t* previous, int previousSize,
                bool reading);
    // Without delta: every value in full.
    StatePacker(NetKit::BitStream& stream, bool reading);

    void Serialize(bool& value);
    void Serialize(uint8_t& value);
    void Serialize(int32_t& value);
    void Serialize(float& value, float maxDelta);
    void Serialize(Vector3f& value, float maxDelta);
    void Serialize(Quaternionf& value, float maxDelta);
    void Serialize(NetworkViewID& value);

    bool IsReading() const { return m_Reading; }
    bool HasChanged() const { return m_Changed; }
    bool IsOk() const { return m_Ok; }
    NetKit::BitStream& GetStream() { return m_Stream; }

private:
    // The previous copy of a value of that many bytes (zeros past the end).
    void TakePrevious(void* out, int bytes);
    void KeepCopy(const void* value, int bytes);
    // A writer's group of up to four floats against their previous copies.
    template <int Count>
    void WriteDeltaFloats(float* values, float maxDelta);
    bool HasDelta() const { return m_NewState != nullptr; }
    // Every kind but booleans: a change flag with delta, then the value.
    template <class T>
    void SerializeValue(T& value, float maxDelta);

    NetKit::BitStream& m_Stream;
    int m_PreviousReadPosition = 0;
    const uint8_t* m_Previous = nullptr;
    int m_PreviousSize = 0;
    StateCopy* m_NewState = nullptr;
    int m_NewStateWritePosition = 0;
    bool m_Changed = false;
    bool m_Reading = false;
    bool m_Ok = true;
};
