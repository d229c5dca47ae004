#pragma once

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Renderers/LineStripBuilder.h"
#include "Runtime/Renderers/Renderer.h"

// One stored point of a line: a Vector3f under its own field names.
struct LinePoint
{
    Vector3f value;
    static const char* GetTypeString() { return "Vector3f"; }
    static constexpr uint64_t kMinStoredBytes = 12;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
static_assert(sizeof(LinePoint) == sizeof(Vector3f), "line points are stored vectors");

// A polyline drawn as a camera-facing ribbon whose width and colour run from
// the first point to the last. The points are world coordinates, or local
// to the game object and following its transform.
class LineRenderer : public Renderer
{
    VANTU_DECLARE_OBJECT_CLASS(LineRenderer, Renderer, LineRenderer)

public:
    LineRenderer(MemLabelIdentifier label, ObjectCreationMode mode);

    void OnAfterLoad(int mode) override;
    void Reset() override;
    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The box of the points, without the ribbon's width.
    void UpdateTransformInfo() override;
    void UpdateSceneRegistration() override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;

    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    void SetUseWorldSpace(bool worldSpace);
    const LineParameters& GetParameters() const { return m_Parameters; }
    LineParameters& GetWritableParameters() { return m_Parameters; }
    int GetPositionCount() const { return int(m_Positions.size()); }
    const Vector3f* GetPositions() const { return reinterpret_cast<const Vector3f*>(m_Positions.data()); }
    // Marks the bounds dirty; whether the line can be seen is decided by
    // the next load or reset.
    void SetPositions(const Vector3f* positions, int count);

private:
    bool m_UseWorldSpace = false;
    LineParameters m_Parameters;
    dynamic_array<LinePoint> m_Positions;
};
