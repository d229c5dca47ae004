#pragma once

#include <cstdint>

// A shader property by its compact id. Ordinary names count up from 0 in the
// order they are first interned; names of the device's built-in parameters
// carry a tag in the top two bits and their table index below it.
struct FastPropertyName
{
    int32_t index = -1;

    FastPropertyName() = default;
    explicit FastPropertyName(const char* name) { Init(name); }

    // Interns the name and keeps its id.
    void Init(const char* name);
    const char* GetName() const { return GetName(index); }
    bool IsValid() const { return index != -1; }
    bool IsBuiltin() const { return index != -1 && (uint32_t(index) & 0xC0000000u) != 0; }

    static int32_t Intern(const char* name);
    // Never null: "<noninit>" for -1 and for ordinary ids not handed out yet.
    static const char* GetName(int32_t id);
    // Frees the interned names and the built-in lookup; the next Init starts anew.
    static void Cleanup();
    // Counts the clean-ups. An id kept beyond one call is only good while
    // the generation it was interned in is still the current one: after a
    // clean-up the same id names whatever is interned first.
    static uint32_t GetGeneration();

    bool operator==(const FastPropertyName& other) const { return index == other.index; }
    bool operator!=(const FastPropertyName& other) const { return index != other.index; }
    bool operator<(const FastPropertyName& other) const { return index < other.index; }
};

// CRC-32 of the name's bytes, low 28 bits: what animation bindings store.
uint32_t PropertyNameCRC(const char* name);
// The id of the interned name with that CRC (the last in name order), or -1.
void FindPropertyIdByNameCRC(int32_t* id, uint32_t crc);
