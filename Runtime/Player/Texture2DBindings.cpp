// The internal calls behind textures made in script code.

#include <cstdint>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Player/ScriptTextures.h"

Texture2D* CreateScriptTexture2D(int width, int height, int format, bool mipmap, bool linear, intptr_t nativeTex)
{
    Texture2D* texture =
        static_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemTexture, kCreateObjectDefault));
    texture->Reset();
    if (!texture->InitTexture(width, height, format, mipmap ? kTextureInitMipMap : 0, 1, nativeTex))
    {
        DestroySingleObject(texture);
        return nullptr;
    }
    const int kLinear = 0;
    const int kSRGB = 1;
    texture->SetStoredColorSpace(linear ? kLinear : kSRGB);
    return texture;
}

static void Texture2D_Internal_Create(ScriptingObject* self, int32_t width, int32_t height, int32_t format, bool mipmap,
                                      bool linear, intptr_t nativeTex)
{
    Texture2D* texture = CreateScriptTexture2D(width, height, format, mipmap, linear, nativeTex);
    if (texture == nullptr)
    {
        RaiseVantuException("Failed to create texture because of invalid parameters.");
        return;
    }
    BindScriptingWrapper(self, texture);
    texture->OnAfterLoad(4);
}
VANTU_REGISTER_INTERNAL_CALL("VantuEngine.Texture2D::Internal_Create", Texture2D_Internal_Create)
