#include "Runtime/Input/InputManager.h"

#include <cstring>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Managers/ManagerTable.h"

InputManager::InputManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      mouseDelta(0.0f, 0.0f),
      scrollDelta(0.0f, 0.0f),
      mousePosition(0.0f, 0.0f),
      touchesDriveMouse(true)
{
    std::memset(m_KeysHeld, 0, sizeof(m_KeysHeld));
    std::memset(m_KeysDown, 0, sizeof(m_KeysDown));
    std::memset(m_KeysUp, 0, sizeof(m_KeysUp));
}

void InputManager::ApplyKeyEvent(int keyCode, bool down)
{
    if (keyCode < 0 || keyCode >= kKeyCodeCount)
        return;
    const int word = keyCode / 32;
    const uint32_t bit = 1u << (keyCode % 32);
    if (down)
    {
        if ((m_KeysHeld[word] & bit) == 0)
            m_KeysDown[word] |= bit;
        m_KeysHeld[word] |= bit;
    }
    else
    {
        if ((m_KeysHeld[word] & bit) != 0)
            m_KeysUp[word] |= bit;
        m_KeysHeld[word] &= ~bit;
    }
}

void InputManager::FinishInputFrame()
{
    std::memset(m_KeysDown, 0, sizeof(m_KeysDown));
    std::memset(m_KeysUp, 0, sizeof(m_KeysUp));
    mouseDelta = Vector2f(0.0f, 0.0f);
    scrollDelta = Vector2f(0.0f, 0.0f);
}

InputManager* GetInputManagerPtr()
{
    Object* manager = GetManagerSlot(kInputManagerSlot);
    return manager != nullptr && manager->IsDerivedFromClassID(ClassID(InputManager))
               ? static_cast<InputManager*>(manager)
               : nullptr;
}

VANTU_IMPLEMENT_OBJECT_CLASS(InputManager, "InputManager")

VANTU_CORE_CLASS_REGISTRATION(InputManager)
{
    RegisterClassCallbacks(ClassID(InputManager), &InputManager::RegisterClassRecord, nullptr, nullptr, nullptr);
}
