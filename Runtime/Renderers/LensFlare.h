#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Math/ColorRGBA.h"

class Flare;

// Shows a flare asset at its game object: at its position, or, when
// directional, infinitely far away against its forward direction.
class LensFlare : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(LensFlare, Behaviour, LensFlare)

public:
    LensFlare(MemLabelIdentifier label, ObjectCreationMode mode);

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void OnAfterLoad(int mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    static void InitializeClass();

    // Writes the flare's place, look and layers into its slot.
    void Refresh();

    void SetFlare(const PPtr<Flare>& flare) { m_Flare = flare; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    void SetBrightness(float brightness) { m_Brightness = brightness; }
    void SetFadeSpeed(float speed) { m_FadeSpeed = speed; }
    void SetIgnoreLayers(uint32_t layers) { m_IgnoreLayers = layers; }
    void SetDirectional(bool directional) { m_Directional = directional; }
    float GetBrightness() const { return m_Brightness; }
    float GetFadeSpeed() const { return m_FadeSpeed; }
    uint32_t GetIgnoreLayers() const { return m_IgnoreLayers; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    bool GetDirectional() const { return m_Directional; }
    // -1 while not registered.
    int GetHandle() const { return m_Handle; }

private:
    PPtr<Flare> m_Flare;
    ColorRGBAf m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f);
    float m_Brightness = 1.0f;
    float m_FadeSpeed = 3.0f;
    uint32_t m_IgnoreLayers = 6;
    int m_Handle = -1;
    bool m_Directional = false;
};
