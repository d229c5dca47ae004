#pragma once

#include <cstdint>

// The user data the sound layer hands the kit: a type tag (the CRC-32 of the
// type's descriptive string), the owner and that string. Code that gets user
// data back accepts it only with the tag of the type it expects.
struct SoundUserDataGeneric
{
    uint32_t typeTag = 0;
    void* object = nullptr;
    const char* typeString = nullptr;

    template <class T>
    static const char* GetUserDataString();
    template <class T>
    static uint32_t GetUserDataTag();
    template <class T>
    void Set(T* owner)
    {
        typeTag = GetUserDataTag<T>();
        object = owner;
        typeString = GetUserDataString<T>();
    }
    template <class T>
    T* Get() const
    {
        return typeTag == GetUserDataTag<T>() ? static_cast<T*>(object) : nullptr;
    }
};

uint32_t SoundUserDataTagOf(const char* typeString);

template <class T>
uint32_t SoundUserDataGeneric::GetUserDataTag()
{
    static const uint32_t tag = SoundUserDataTagOf(GetUserDataString<T>());
    return tag;
}
