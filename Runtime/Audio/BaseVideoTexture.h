#pragma once

#include <cstdint>

#include "Runtime/Graphics/Texture.h"

// A texture whose pixels come from a video source: a CPU image buffer sized
// for the video (one padded row and column beyond it, copies of the last
// ones, so filtering at the edges reads no stale texels), the device texture
// behind it, a playing state and a place in the process-wide list the audio
// module drives once per frame.
class BaseVideoTexture : public Texture
{
    VANTU_DECLARE_OBJECT_CLASS(BaseVideoTexture, Texture, BaseVideoTexture)

public:
    BaseVideoTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~BaseVideoTexture() override;
    void CleanupBeforeDestroy() override;

    int GetDimension() const override { return kTextureDimension2D; }
    bool ExtractImage(ImageRef& destination, int imageIndex) const override;
    int GetDataWidth() const override { return m_VideoWidth; }
    int GetDataHeight() const override { return m_VideoHeight; }
    bool HasMipMap() const override { return false; }
    int GetMipmapCount() const override { return 1; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    // Texture width x height x 4.
    int GetRuntimeMemorySize() const;

    // Sizes the texture and the buffer for a video of this size and makes
    // the device texture; refuses sizes whose buffer would overflow.
    virtual void InitVideoMemory(int width, int height);
    virtual void ReleaseVideoMemory();
    virtual uint32_t* GetImageBuffer() { return m_ImageBuffer; }
    virtual void UpdateVideoTexture() = 0;
    virtual void Play() { m_IsPlaying = true; }
    virtual void Pause() { m_IsPlaying = false; }
    virtual void Stop() { m_IsPlaying = false; }
    virtual bool IsPlaying() const { return m_IsPlaying; }
    virtual void Suspend() {}
    virtual void Resume() {}
    virtual int GetVideoRotationAngle() { return 0; }
    virtual bool IsVideoVerticallyMirrored() { return false; }
    // Texture format 5 (ARGB32) for the base class.
    virtual int GetBufferTextureFormat() const { return 5; }

    // The five list operations of the audio module, each over the list in
    // creation order.
    static void UpdateVideoTextures();
    static void PauseVideoTextures();
    static void StopVideoTextures();
    static void SuspendVideoTextures();
    static void ResumeVideoTextures();
    static size_t GetVideoTextureCount();

    // Copies the last row and column into the padding and uploads the buffer.
    void UploadTextureData();
    void CreateGfxTexture(bool uploadImage);

    int GetVideoWidth() const { return m_VideoWidth; }
    int GetVideoHeight() const { return m_VideoHeight; }
    int GetTextureWidth() const { return m_TextureWidth; }
    int GetTextureHeight() const { return m_TextureHeight; }
    int GetPaddedWidth() const { return m_PaddedWidth; }
    int GetPaddedHeight() const { return m_PaddedHeight; }
    bool WasUpdatedThisFrame() const { return m_UpdatedThisFrame; }

protected:
    void UploadWholeTexture(const uint32_t* pixels);
    int GetUploadColorSpace() const;

    uint32_t* m_ImageBuffer = nullptr;
    int m_VideoWidth = 16;
    int m_VideoHeight = 16;
    int m_TextureWidth = 16;
    int m_TextureHeight = 16;
    int m_PaddedWidth = 0;
    int m_PaddedHeight = 0;
    bool m_IsPlaying = false;
    bool m_UpdatedThisFrame = false;
    bool m_UsesImageBuffer = true;

private:
    // The buffer's own allocation: one padded row before the image buffer.
    uint32_t* m_BufferAllocation = nullptr;
};
