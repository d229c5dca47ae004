#pragma once

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Graphics/Texture2D.h"

// A cube texture: a 2D texture whose store holds six square power-of-two
// faces, each with its own mip chain, uploaded as one cube.
class Cubemap : public Texture2D
{
    VANTU_DECLARE_OBJECT_CLASS(Cubemap, Texture2D, Cubemap)

public:
    Cubemap(MemLabelIdentifier label, ObjectCreationMode mode);

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int GetDimension() const override { return kTextureDimensionCube; }
    void UploadTexture(bool forceFull) override;
    bool InitTexture(int width, int height, int format, uint32_t flags, int imageCount,
                     intptr_t nativeTexture) override;
    using Texture2D::InitTexture;
    void RebuildMipMap() override;

    // The 2D textures the faces were made from; stored, not used at run time.
    dynamic_array<PPtr<Texture2D>>& GetSourceTextures() { return m_SourceTextures; }

protected:
    bool AcceptsStoredLayout(int width, int height, int imageCount) const override;

private:
    dynamic_array<PPtr<Texture2D>> m_SourceTextures;
};
