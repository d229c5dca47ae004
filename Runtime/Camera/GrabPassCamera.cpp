/*
 * Answers shader grab passes from the current camera, the active render texture and the temporary
 * texture pool. One object without state of its own is registered for this, so each answer
 * reflects the moment of the call. Textures cross the interface as void pointers and are cast back
 * unchecked, so callers must pass only RenderTexture objects.
 */
#include "Runtime/Camera/GrabPassCamera.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderTexturePool.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
Camera* CurrentCamera()
{
    return GetRenderManager().GetCurrentCamera();
}

class CameraGrabPassAnswers final : public Shadrel::IGrabPassCamera
{
public:
    bool HasCurrentCamera() override { return CurrentCamera() != nullptr; }
    void GetGrabSize(int& width, int& height) override
    {
        // An active render texture decides the size before the camera does; with neither, both
        // values stay 0.
        width = height = 0;
        if (RenderTexture* active = RenderTexture::GetActive())
        {
            width = active->GetWidth();
            height = active->GetHeight();
            return;
        }
        if (Camera* camera = CurrentCamera())
        {
            const Rectf rect = camera->GetPixelRect(true);
            // Adding 0.5 rounds to the nearest pixel: 639.6 gives 640, where the cast alone would
            // give 639.
            width = int(rect.width + 0.5f);
            height = int(rect.height + 0.5f);
        }
    }
    bool IsCameraHDR() override
    {
        Camera* camera = CurrentCamera();
        return camera != nullptr && camera->GetHDR();
    }
    void* GetTemporaryRenderTexture(int width, int height, int depthFormat, int colorFormat, int flags, int readWrite,
                                    int antiAliasing) override
    {
        // Without a pool the result is null, which the naming, grabbing and binding calls below
        // ignore.
        RenderTexturePool* pool = GetRenderTexturePool();
        return pool != nullptr ? pool->GetTemporaryTexture(width, height, depthFormat, colorFormat, uint32_t(flags),
                                                           readWrite, antiAliasing)
                               : nullptr;
    }
    void ReleaseTemporaryRenderTexture(void* texture) override
    {
        if (RenderTexturePool* pool = GetRenderTexturePool())
            pool->ReleaseTemporaryTexture(static_cast<RenderTexture*>(texture));
    }
    void SetRenderTextureName(void* texture, const char* name) override
    {
        if (texture != nullptr)
            static_cast<RenderTexture*>(texture)->SetName(name);
    }
    void GrabFromCurrentTarget(void* texture) override
    {
        Camera* camera = CurrentCamera();
        if (texture == nullptr || camera == nullptr)
            return;
        RenderTexture* rt = static_cast<RenderTexture*>(texture);
        int rect[4];
        // The copy covers the camera's own rectangle, so a camera that draws to part of the target
        // grabs just that part.
        RoundToPixelRect(camera->GetRenderRect(), rect);
        RenderTexture::GrabFromCurrentTarget(rt, rect[0], rect[1], rect[2], rect[3]);
        SetTexelSizeYFlipped(*rt, false);
    }
    void BindGrabTexture(void* texture, int32_t nameId) override
    {
        if (texture == nullptr)
            return;
        RenderTexture* rt = static_cast<RenderTexture*>(texture);
        // Set on each bind, so sampling does not depend on the mode an earlier user of a pooled
        // texture chose.
        rt->SetFilterMode(1);
        SetGlobalTextureProperty(rt, nameId);
    }
};

// Has static storage because the registry is given its address.
CameraGrabPassAnswers s_Answers;
}  // namespace

void RegisterGrabPassCamera()
{
    SetModuleInterface<Shadrel::IGrabPassCamera>(&s_Answers);
}

void UnregisterGrabPassCamera()
{
    ClearModuleInterface<Shadrel::IGrabPassCamera>(&s_Answers);
}
