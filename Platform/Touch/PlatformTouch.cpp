#include "Platform/Touch/PlatformTouch.h"

#include "Runtime/Memory/MemoryManager.h"

namespace TouchKit
{
namespace
{
PlatformView* s_MainView = nullptr;
}

PlatformTouch::PlatformTouch(PlatformView* touchView)
    : view(touchView),
      phase(kTouchBegan),
      x(0.0f),
      y(0.0f),
      previousX(0.0f),
      previousY(0.0f),
      timestamp(0.0),
      tapCount(1),
      m_RetainCount(1)
{
}

PlatformTouch* PlatformTouch::Create(PlatformView* view)
{
    return VANTU_NEW(PlatformTouch, kMemInput, view);
}

void PlatformTouch::Retain()
{
    ++m_RetainCount;
}

void PlatformTouch::Release()
{
    if (--m_RetainCount == 0)
        VANTU_DELETE(this, kMemInput);
}

int32_t PlatformTouch::GetRetainCount() const
{
    return m_RetainCount;
}

PlatformTouch* ReplaceRetained(PlatformTouch* a, PlatformTouch* b)
{
    // Retained first, so that replacing a touch by itself keeps it alive.
    if (b != nullptr)
        b->Retain();
    if (a != nullptr)
        a->Release();
    return b;
}

PlatformView* GetMainView()
{
    return s_MainView;
}

void SetMainView(PlatformView* view)
{
    s_MainView = view;
}
}  // namespace TouchKit

TouchKit::PlatformView* VantuGetMainView()
{
    return TouchKit::GetMainView();
}
