#pragma once

#include "Runtime/GameObjects/Component.h"
#include "Runtime/Math/Vector3.h"

// A box in the scene that marks a region for the baked occlusion data (a
// view volume: where cameras may be). Data only at run time.
class OcclusionArea : public Vantu::Component
{
    VANTU_DECLARE_OBJECT_CLASS(OcclusionArea, Vantu::Component, OcclusionArea)

public:
    OcclusionArea(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    const Vector3f& GetSize() const { return m_Size; }
    void SetSize(const Vector3f& size) { m_Size = size; }
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center) { m_Center = center; }
    bool GetIsViewVolume() const { return m_IsViewVolume != 0; }
    void SetIsViewVolume(bool on) { m_IsViewVolume = on ? 1 : 0; }

private:
    Vector3f m_Size;
    Vector3f m_Center;
    uint8_t m_IsViewVolume;
};
