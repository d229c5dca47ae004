#pragma once

#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/Math/Matrix4x4.h"

class Camera;
class RenderTexture;
class TreeDatabase;

// The atlas of tree images far trees are drawn with: one rectangle per
// prototype, rendered by a hidden orthographic camera from the viewing
// camera's pitch and yaw, again only when that camera turns.
class ImposterRenderTexture
{
public:
    enum
    {
        kImageHeight = 256,
        kMaximumWidth = 2048,
        kStableFramesBeforeMipMaps = 16
    };

    explicit ImposterRenderTexture(const TreeDatabase& database);
    ~ImposterRenderTexture();
    ImposterRenderTexture(const ImposterRenderTexture&) = delete;
    ImposterRenderTexture& operator=(const ImposterRenderTexture&) = delete;

    // Renders the images again when the camera turned; true when the active
    // texture changed.
    bool UpdateImposters(Camera& viewingCamera);
    // (pitch term, squash factor) for the billboard shader.
    void GetBillboardParams(float& pitchTerm, float& squash) const;
    // The same for a camera pitch in radians.
    static void BillboardParamsForPitch(float pitch, float& pitchTerm, float& squash);

    bool IsEnabled() const { return m_Enabled; }
    RenderTexture* GetActiveTexture() const { return m_MipMappedActive ? m_MipMappedTexture : m_PlainTexture; }
    const dynamic_array<Rectf>& GetAtlasRectangles() const { return m_Rectangles; }
    int GetAtlasWidth() const { return m_Width; }
    Camera* GetCamera() const { return m_Camera; }
    const Matrix4x4f& GetCameraMatrix() const { return m_CameraMatrix; }
    bool IsMipMappedActive() const { return m_MipMappedActive; }

    // The rectangles of prototypes with these aspects and the atlas width.
    static int LayoutAtlas(const float* aspects, size_t count, dynamic_array<Rectf>& rectangles);

private:
    void SetActive(bool mipMapped);
    void RenderPrototype(const Rectf& rectangle, size_t prototype);

    const TreeDatabase* m_Database;
    dynamic_array<Rectf> m_Rectangles;
    Camera* m_Camera = nullptr;
    RenderTexture* m_PlainTexture = nullptr;
    RenderTexture* m_MipMappedTexture = nullptr;
    bool m_Enabled = false;
    float m_LastPitch;
    float m_LastYaw;
    bool m_MipMappedActive = false;
    int32_t m_StableFrames = 0;
    int32_t m_Width = 0;
    Matrix4x4f m_CameraMatrix;
};
