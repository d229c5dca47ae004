#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Math/Matrix4x4.h"

class Shader;
namespace Vantu
{
class Material;
}

// What one draw of a projector hands its shader and culls with.
struct ProjectorRenderData
{
    // World to projective texture space ("_Projector").
    Matrix4x4f projectorMatrix;
    // World to depth over far ("_ProjectorDistance").
    Matrix4x4f distanceMatrix;
    // World to (depth - near) / (far - near) ("_ProjectorClip").
    Matrix4x4f clipMatrix;
    // World to the projector's clip space.
    Matrix4x4f viewProjection;
    Vantu::Material* material = nullptr;
    Shader* shader = nullptr;
    int subShaderIndex = 0;
    int passCount = 0;
};

// Casts its material onto the renderers the camera sees inside its frustum:
// each is drawn once more with the material, whose shader reads where the
// surface lies in the projector's frustum. It draws at the queue its
// material had when it was enabled.
class Projector : public Behaviour, public CustomRenderObject
{
    VANTU_DECLARE_OBJECT_CLASS(Projector, Behaviour, Projector)

public:
    Projector(MemLabelIdentifier label, ObjectCreationMode mode);
    // A projector destroyed without leaving the render manager still leaves it.
    ~Projector() override;

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void CheckConsistency() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    static void InitializeClass();

    Matrix4x4f GetProjectionMatrix() const;
    // The matrices for the material, from the transform's place.
    void SetupProjectorData(Vantu::Material* material, ProjectorRenderData& data) const;
    void RenderCustom(int renderQueue) override;
    // The queue it joined the render manager at; -1 when not registered.
    int GetRegisteredQueue() const { return m_RegisteredQueue; }

    float GetNearClipPlane() const { return m_NearClipPlane; }
    float GetFarClipPlane() const { return m_FarClipPlane; }
    float GetFieldOfView() const { return m_FieldOfView; }
    float GetAspectRatio() const { return m_AspectRatio; }
    bool GetOrthographic() const { return m_Orthographic; }
    float GetOrthographicSize() const { return m_OrthographicSize; }
    uint32_t GetIgnoreLayers() const { return m_IgnoreLayers; }
    void SetNearClipPlane(float value) { m_NearClipPlane = value; }
    void SetFarClipPlane(float value) { m_FarClipPlane = value; }
    void SetFieldOfView(float value) { m_FieldOfView = value; }
    void SetAspectRatio(float value) { m_AspectRatio = value; }
    void SetOrthographic(bool value) { m_Orthographic = value; }
    void SetOrthographicSize(float value) { m_OrthographicSize = value; }
    void SetIgnoreLayers(uint32_t layers) { m_IgnoreLayers = layers; }
    void SetMaterial(const PPtr<Vantu::Material>& material) { m_Material = material; }

private:
    float m_NearClipPlane = 0.1f;
    float m_FarClipPlane = 100.0f;
    float m_FieldOfView = 60.0f;
    float m_AspectRatio = 1.0f;
    bool m_Orthographic = false;
    float m_OrthographicSize = 10.0f;
    uint32_t m_IgnoreLayers = 0;
    PPtr<Vantu::Material> m_Material;
    int m_RegisteredQueue = -1;
};
