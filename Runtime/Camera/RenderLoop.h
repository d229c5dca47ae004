#pragma once

#include <cstdint>

#include "Runtime/Camera/RenderObjectQueues.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class Camera;
class CullResults;
class RenderTexture;
class ShadowMapCache;

// Render-queue ranges the loop draws: the opaque queue is [0, 2501), the
// transparent one [2501, 5000).
const int kOpaqueQueueRangeEnd = kOpaqueQueueLast + 1;
const int kQueueRangeEnd = 5000;

// Built-in texture slots: slot 1 reads as the active render texture, 2 is
// the camera's current target (answered by the camera), 4 the depth-normals
// texture, 5 and 6 the deferred paths' depth buffers.
enum
{
    kRenderLoopBuiltinTextures = 14,
    kBuiltinTextureActive = 1,
    kBuiltinTextureCurrentTarget = 2,
    kBuiltinTextureDepthNormals = 4,
};

// A camera's per-render context: it turns the camera's culling output into
// the opaque and transparent queues and draws them with the loop of the
// camera's rendering path. The camera owns one for its lifetime; the queues
// keep their capacity between renders.
class RenderLoop
{
public:
    static RenderLoop* Create(Camera& camera);
    static void Destroy(RenderLoop* loop);

    // One camera render: queues, the opaque loop (which clears first), the
    // skybox, the opaque-stage image effects, the transparent loop. The
    // device's wireframe flag is the same afterwards.
    void Render(int renderingPath, CullResults& results, ShadowMapCache* shadowMaps);
    // The image-effect stage after the opaque queue or at the camera's end.
    void RunImageEffects(RenderTexture* source, bool opaqueStage);

    void SetBuiltinTexture(int index, RenderTexture* texture);
    RenderTexture* GetBuiltinTexture(int index) const;
    // Every held slot back to the temporary pool, then the passes' temporaries.
    void ReleaseBuiltinTextures();

    const dynamic_array<RenderObjectData>& GetOpaqueQueue() const { return m_OpaqueQueue; }
    const dynamic_array<RenderObjectData>& GetTransparentQueue() const { return m_TransparentQueue; }
    int GetQueueRangeStart() const { return m_QueueRangeStart; }
    int GetQueueRangeEnd() const { return m_QueueRangeEnd; }
    CullResults* GetCullResults() const { return m_CullResults; }
    Camera& GetCamera() const { return m_Camera; }
    const Matrix4x4f& GetWorldToCamera() const { return m_WorldToCamera; }
    const Rectf& GetRenderRect() const { return m_RenderRect; }
    // The path loops' pass list, kept between renders for its capacity.
    dynamic_array<RenderPassData>& GetPassList() { return m_PassList; }
    ShadowMapCache* GetShadowMapStore() const { return m_ShadowMapStore; }

    // Made by Create only.
    explicit RenderLoop(Camera& camera);

private:
    void Prepare();
    void DrawQueue(dynamic_array<RenderObjectData>& queue, bool vertexLit, bool opaque);

    Camera& m_Camera;
    CullResults* m_CullResults;
    ShadowMapCache* m_ShadowMapStore;
    Matrix4x4f m_WorldToCamera;
    Rectf m_RenderRect;
    Vector3f m_CameraPosition;
    bool m_SortByViewDepth;
    int m_QueueRangeStart;
    int m_QueueRangeEnd;
    dynamic_array<RenderObjectData> m_OpaqueQueue;
    dynamic_array<RenderObjectData> m_TransparentQueue;
    dynamic_array<RenderPassData> m_PassList;
    RenderTexture* m_BuiltinTextures[kRenderLoopBuiltinTextures];
};
