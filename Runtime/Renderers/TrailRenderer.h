#pragma once

#include <list>

#include "Runtime/Containers/stl_allocator.h"
#include "Runtime/Renderers/LineStripBuilder.h"
#include "Runtime/Renderers/Renderer.h"

// The trail's five colours, from the newest end to the oldest.
struct TrailGradient
{
    ColorRGBA32 colors[5];
    static const char* GetTypeString() { return "Gradient"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A ribbon behind the moving game object: each frame drops the points older
// than the lifetime, records the object's position once it moved far enough
// and draws the points newest first, the head following the object.
class TrailRenderer : public Renderer
{
    VANTU_DECLARE_OBJECT_CLASS(TrailRenderer, Renderer, TrailRenderer)

public:
    TrailRenderer(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void UpdateTransformInfo() override;
    // The per-frame update; the trail queues itself again for the next one.
    void UpdateSceneRegistration() override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    void TransformChanged();

    float GetLifetime() const { return m_Lifetime; }
    void SetLifetime(float seconds) { m_Lifetime = seconds; }
    float GetMinVertexDistance() const { return m_MinVertexDistance; }
    void SetMinVertexDistance(float distance) { m_MinVertexDistance = distance; }
    bool GetAutodestruct() const { return m_Autodestruct; }
    void SetAutodestruct(bool autodestruct) { m_Autodestruct = autodestruct; }
    bool GetHadTrail() const { return m_HadTrail; }
    bool GetMoved() const { return m_Moved; }
    const TrailGradient& GetColors() const { return m_Colors; }
    TrailGradient& GetWritableColors() { return m_Colors; }
    LineParameters& GetWritableParameters() { return m_Parameters; }
    size_t GetPointCount() const { return m_Points.size(); }
    // Newest first.
    const std::list<Vector3f, stl_allocator<Vector3f, kMemRenderer>>& GetPoints() const { return m_Points; }
    const std::list<float, stl_allocator<float, kMemRenderer>>& GetPointTimes() const { return m_PointTimes; }
    const MinMaxAABB& GetTrailBounds() const { return m_TrailBounds; }

    static void InitializeClass();

private:
    void ClearPoints();

    bool m_Moved = false;
    bool m_HadTrail = false;
    std::list<Vector3f, stl_allocator<Vector3f, kMemRenderer>> m_Points;
    std::list<float, stl_allocator<float, kMemRenderer>> m_PointTimes;
    MinMaxAABB m_TrailBounds;
    TrailGradient m_Colors;
    LineParameters m_Parameters;
    float m_Lifetime = 0.0f;
    float m_MinVertexDistance = 0.0f;
    bool m_Autodestruct = false;
};
