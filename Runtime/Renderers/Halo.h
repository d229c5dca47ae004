#pragma once

#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Math/ColorRGBA.h"

// A soft glow around its game object's position, drawn by the scene's halo
// manager while the component is enabled and active.
class Halo : public Behaviour
{
    VANTU_DECLARE_OBJECT_CLASS(Halo, Behaviour, Halo)

public:
    Halo(MemLabelIdentifier label, ObjectCreationMode mode);

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void OnAfterLoad(int mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    static void InitializeClass();

    // Writes the position, colour, size and layer into the manager's entry.
    void Refresh();

    const ColorRGBA32& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBA32& color) { m_Color = color; }
    float GetSize() const { return m_Size; }
    void SetSize(float size) { m_Size = size; }
    // 0 while not registered.
    int GetHandle() const { return m_Handle; }

private:
    ColorRGBA32 m_Color;
    float m_Size;
    int m_Handle = 0;
};
