/*
 * Ties a halo component to its entry in the halo manager through a handle. AddToManager obtains
 * the handle and Refresh copies the component's state under it; RemoveFromManager deletes the
 * entry and sets the handle back to 0. Loading and transform changes also call Refresh, but the
 * plain setters do not, so a new colour or size reaches the manager only at the next Refresh.
 */
#include "Runtime/Renderers/Halo.h"

#include <type_traits>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Renderers/HaloManager.h"
#include "Runtime/Serialize/TransferTraits.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
// The packed colour keeps the file's byte order in memory whatever the
// file's byte order: a swapping read turns the word back after reading it.
struct StoredHaloColor
{
    ColorRGBA32& color;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        uint32_t packed = color.GetUInt32();
        transfer.Transfer(packed, "rgba", 1);
        // Stored bytes 80 80 80 FF arrive from a swapping read as FF 80 80 80, and the second swap
        // restores them. SafeReadTransfer swaps only when its option is set, so that is tested at
        // run time.
        if constexpr (std::is_same_v<TransferFunction, SwappedReadTransfer> ||
                      std::is_same_v<TransferFunction, SafeReadTransfer>)
        {
            if (std::is_same_v<TransferFunction, SwappedReadTransfer> ||
                (transfer.GetOptions() & TransferOption::SwapBytes) != 0)
                TransferTraits::SwapValue(packed);
        }
        color = ColorRGBA32(packed);
    }
};

void HaloTransformChanged(Object* receiver, int, MessageData&)
{
    Halo* halo = static_cast<Halo*>(receiver);
    if (halo->GetHandle() != 0)
        halo->Refresh();
}
}  // namespace

Halo::Halo(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Color(128, 128, 128, 255), m_Size(5.0f)
{
}

template <class TransferFunction>
void Halo::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    StoredHaloColor color{m_Color};
    transfer.Transfer(color, "m_Color", 0x800);
    transfer.Transfer(m_Size, "m_Size", 0x800);
}

void Halo::Reset()
{
    Super::Reset();
    m_Color = ColorRGBA32(128, 128, 128, 255);
    m_Size = 5.0f;
}

void Halo::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // A halo already registered pushes its loaded values to its entry; one without a handle waits
    // for AddToManager.
    if ((mode & 1) == 0 && m_Handle != 0)
        Refresh();
    // The result is dropped: the call is made so the material can exist before the first draw.
    GetHaloMaterial();
}

void Halo::AddToManager()
{
    HaloManager* manager = GetHaloManager();
    if (manager == nullptr)
        return;
    // The handle must be stored before Refresh, which uses it to find the new entry.
    m_Handle = manager->AddHalo();
    Refresh();
}

void Halo::RemoveFromManager()
{
    // Handles start at 1, so deleting with 0 matches no entry.
    if (HaloManager* manager = GetHaloManager())
        manager->DeleteHalo(m_Handle);
    m_Handle = 0;
}

void Halo::Refresh()
{
    HaloManager* manager = GetHaloManager();
    const Vantu::GameObject* gameObject = GetGameObject();
    if (manager == nullptr || gameObject == nullptr)
        return;
    const Transform* transform = gameObject->GetTransform();
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    // The layer becomes a single bit to test against a camera's culling mask: layer 5 gives 0x20.
    // Masking with 31 keeps the shift within the word.
    manager->UpdateHalo(m_Handle, m_Color, 1u << (uint32_t(gameObject->GetLayer()) & 31u), position, m_Size);
}

void Halo::InitializeClass()
{
    RegisterMessageHandler(ClassID(Halo), kOnTransformChanged, &HaloTransformChanged, MessageIdentifier::kIntParameter);
}

VANTU_INSTANTIATE_TRANSFER(Halo)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(Halo)

VANTU_IMPLEMENT_OBJECT_CLASS(Halo, "Halo")

VANTU_CORE_CLASS_REGISTRATION(Halo)
{
    RegisterClassCallbacks(ClassID(Halo), &Halo::RegisterClassRecord, &Halo::InitializeClass, nullptr, nullptr);
}
