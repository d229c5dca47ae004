// Command streams are read back by the camera at its events: a stream is
// outside input to the executor, which must check every command before it
// reads it. Each input runs as a buffer's stream twice, on a recording
// device, with a current camera and live mesh, material and render texture
// for its references to find. Afterwards the active target is the one from
// before, and once the buffer is released every temporary it took is back
// in the pool.
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/FuzzTarget.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderTexturePool.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// The objects a stream's references may name, made once per process in the
// same order, so the seeds' instance ids name them again.
struct FuzzScene
{
    RecordingGfxDevice* device;
    Camera* camera;
    Mesh* mesh;
    Vantu::Material* material;
    RenderTexture* texture;
};

FuzzScene& GetScene()
{
    static FuzzScene scene = []
    {
        EnsureEngineClassesInitialized();
        FuzzScene made{};
        made.device = VANTU_NEW(RecordingGfxDevice, kMemGfxDevice);
        SetGfxDevice(made.device);
        if (GetRenderTexturePool() == nullptr)
            CreateRenderTexturePool();
        made.camera = MakeLiveObject<Camera>();
        made.mesh = MakeLiveObject<Mesh>();
        made.material = MakeLiveObject<Vantu::Material>();
        made.texture = MakeLiveObject<RenderTexture>();
        made.texture->SetWidth(8);
        made.texture->SetHeight(8);
        return made;
    }();
    GetRenderManager().SetCurrentCamera(scene.camera);
    return scene;
}

std::vector<uint8_t> StreamOf(const RenderingCommandBuffer& buffer)
{
    return std::vector<uint8_t>(buffer.GetStream(), buffer.GetStream() + buffer.GetStreamSize());
}
}  // namespace

void VantuFuzzWriteSeeds(const char* folder)
{
    FuzzScene& scene = GetScene();
    const int32_t temporary = FastPropertyName::Intern("_FuzzTemporary");
    const int32_t value = FastPropertyName::Intern("_FuzzValue");
    Matrix4x4f matrix;
    matrix.SetIdentity();
    const float vector[4] = {1, 2, 3, 4};
    MaterialPropertyBlock block(kMemTempAlloc);
    block.AddVector(value, vector);
    block.AddMatrix(FastPropertyName::Intern("_FuzzMatrix"), matrix);
    block.AddTexture(FastPropertyName::Intern("_FuzzTexture"), 2, 5);

    RenderingCommandBuffer* targets = RenderingCommandBuffer::Create("targets");
    targets->GetTemporaryRT(temporary, 8, 8, kRTFormatARGB32, 2, 1, 1, 1);
    targets->GetTemporaryRT(temporary, -2, -2, kRTFormatARGB32, 0, 0, 0, 1);
    targets->SetRenderTarget(RenderTargetIdentifier::FromTemporary(temporary));
    targets->ClearRenderTarget(7, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    const RenderTargetIdentifier colors[3] = {RenderTargetIdentifier::FromTexture(scene.texture),
                                              RenderTargetIdentifier::FromBuiltin(2),
                                              RenderTargetIdentifier::FromTemporary(temporary)};
    targets->SetRenderTargetMulti(3, colors, RenderTargetIdentifier::FromBuiltin(1));
    targets->Blit(RenderTargetIdentifier::FromTemporary(temporary), RenderTargetIdentifier::FromBuiltin(2),
                  scene.material, 0);
    targets->Blit(RenderTargetIdentifier::FromTexture(scene.texture), RenderTargetIdentifier::FromTemporary(temporary),
                  nullptr, -1);
    targets->SetGlobalTexture(value, RenderTargetIdentifier::FromTemporary(temporary));
    targets->ReleaseTemporaryRT(temporary);
    targets->SetRenderTarget(RenderTargetIdentifier::FromBuiltin(7));

    RenderingCommandBuffer* draws = RenderingCommandBuffer::Create("draws");
    draws->DrawMesh(matrix, scene.mesh, scene.material, 0, -1, &block);
    draws->DrawMesh(matrix, scene.mesh, scene.material, 2, 0, nullptr);
    draws->DrawRenderer(scene.camera->GetInstanceID(), scene.material, 0, -1);
    draws->SetGlobalFloat(value, 0.5f);
    draws->SetGlobalVector(value, vector);
    draws->SetGlobalMatrix(value, matrix);

    const std::vector<uint8_t> seeds[] = {StreamOf(*targets), StreamOf(*draws)};
    int index = 0;
    for (const std::vector<uint8_t>& bytes : seeds)
    {
        const std::string name = "commands" + std::to_string(index++);
        VantuFuzzWriteSeed(folder, name.c_str(), bytes.data(), bytes.size());
    }
    targets->Release();
    draws->Release();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzScene& scene = GetScene();
    RenderTexturePool& pool = *GetRenderTexturePool();
    const size_t taken = pool.GetTakenCount();
    RenderTexture* active = RenderTexture::GetActive();

    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create("fuzz");
    buffer->SetStream(data, size);
    ExecuteCommandBuffer(*buffer, GetShaderGlobalState());
    ExecuteCommandBuffer(*buffer, GetShaderGlobalState());
    if (RenderTexture::GetActive() != active)
        __builtin_trap();
    // Every GetTemporaryRT takes 36 bytes of stream.
    if (buffer->GetTemporaries().size() > 2 * (size / 36))
        __builtin_trap();
    buffer->Release();
    if (pool.GetTakenCount() != taken)
        __builtin_trap();

    // Memory stays bounded over a long run: the device's log, the messages
    // said once and the pool's free textures go.
    scene.device->calls.clear();
    ClearLogOnceRegistry();
    pool.GarbageCollect(0);
    return 0;
}
