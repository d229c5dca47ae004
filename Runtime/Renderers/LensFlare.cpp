/*
 * Copies a lens flare's settings and placement into the flare manager's entry for it. AddToManager
 * takes the entry's handle, after which loading and transform messages push the values again for
 * as long as it is held. A handle of -1 means there is no entry to update.
 */
#include "Runtime/Renderers/LensFlare.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/StoredBitField.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Renderers/Flare.h"
#include "Runtime/Renderers/FlareManager.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
void LensFlareTransformChanged(Object* receiver, int, MessageData&)
{
    LensFlare* flare = static_cast<LensFlare*>(receiver);
    // A flare that is not in the manager is left alone; AddToManager pushes its current transform
    // later.
    if (flare->GetHandle() != -1)
        flare->Refresh();
}
}  // namespace

LensFlare::LensFlare(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

template <class TransferFunction>
void LensFlare::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Flare, "m_Flare", 0x800);
    ColorRGBAfField color{m_Color};
    transfer.Transfer(color, "m_Color", 0x800);
    transfer.Transfer(m_Brightness, "m_Brightness");
    transfer.Transfer(m_FadeSpeed, "m_FadeSpeed");
    StoredBitField ignoreLayers{m_IgnoreLayers, 0x400001};
    transfer.Transfer(ignoreLayers, "m_IgnoreLayers");
    transfer.Transfer(m_Directional, "m_Directional");
}

void LensFlare::Reset()
{
    Super::Reset();
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f);
    m_Brightness = 1.0f;
    m_FadeSpeed = 3.0f;
    m_IgnoreLayers = 6;
    m_Directional = false;
}

void LensFlare::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // Loaded values reach the manager only for a flare already added, and not when the lowest bit
    // of mode is set.
    if ((mode & 1) == 0 && m_Handle != -1)
        Refresh();
}

void LensFlare::AddToManager()
{
    // The handle has to be stored first, since Refresh writes to the entry it names.
    m_Handle = FlareManager::Get().AddFlare();
    Refresh();
}

void LensFlare::RemoveFromManager()
{
    FlareManager::Get().DeleteFlare(m_Handle);
    // Stops later transform messages from updating an entry that has been deleted.
    m_Handle = -1;
}

// Pushes all values at once, so one call serves every kind of change. Without a game object the
// entry keeps its old values.
void LensFlare::Refresh()
{
    const Vantu::GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return;
    const Transform* transform = gameObject->GetTransform();
    Vector3f position(0.0f, 0.0f, 0.0f);
    // For a directional flare the position argument carries a direction instead: the transform's
    // forward axis in world space, (0, 0, 1) when unrotated.
    if (transform != nullptr)
        position = m_Directional ? RotateVector(transform->GetRotation(), Vector3f(0.0f, 0.0f, 1.0f))
                                 : transform->GetPosition();
    const Flare* flare = m_Flare;
    // A flare asset that does not resolve is passed as ID 0. The layer becomes a mask with one
    // bit, layer 5 giving 32, and & 31 keeps the shift within 32 bits.
    FlareManager::Get().UpdateFlare(m_Handle, flare != nullptr ? flare->GetInstanceID() : 0, position, m_Directional,
                                    m_Color, 1u << (uint32_t(gameObject->GetLayer()) & 31u), m_IgnoreLayers,
                                    m_Brightness, m_FadeSpeed);
}

void LensFlare::InitializeClass()
{
    RegisterMessageHandler(ClassID(LensFlare), kOnTransformChanged, &LensFlareTransformChanged,
                           MessageIdentifier::kIntParameter);
}

VANTU_INSTANTIATE_TRANSFER(LensFlare)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(LensFlare)

VANTU_IMPLEMENT_OBJECT_CLASS(LensFlare, "LensFlare")

VANTU_CORE_CLASS_REGISTRATION(LensFlare)
{
    RegisterClassCallbacks(ClassID(LensFlare), &LensFlare::RegisterClassRecord, &LensFlare::InitializeClass, nullptr,
                           nullptr);
}
