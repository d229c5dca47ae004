/*
 * Keeps, for each shader, the keyword sets and pass types to prepare, and prepares them by
 * applying the matching pass and drawing a tiny triangle with it. WarmUp opens a frame if needed,
 * fills the triangle and replaces the matrices; ForEachVariantPass then chooses a pass for each
 * variant and hands it to WarmupVariantPass, which sets the keywords, applies the pass and draws.
 * The global keywords and matrices are shared with normal rendering, so WarmUp saves them first
 * and puts them back. Runtime shaders are reached only through a registered interface, and without
 * one the walk does nothing.
 */
#include "Runtime/Shaders/ShaderVariantCollection.h"

#include <cstring>
#include <string>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GfxDevice/ChannelVertexDeclaration.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Shaders/StoredDataReading.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"

namespace
{
// The warm-up vertex: position, normal, colour, two texture coordinates and
// tangent, 60 bytes.
const uint32_t kWarmupChannelMask = 0x9f;
// Has to stay in step with the mask above: it is both the stride requested for the chunk and the
// size cleared, 180 bytes for three vertices.
const uint32_t kWarmupVertexSize = 60;
const int kTriangleStrip = 1;

// The warm-up vertex layout, its format looked up once per warm-up.
struct WarmupContext
{
    ChannelVertexDeclaration declaration{kWarmupChannelMask};
};
}  // namespace

// ---- stored form ----

template <class TransferFunction>
void ShaderVariantCollection::VariantInfo::Transfer(TransferFunction& transfer)
{
    // Keywords are stored as text because their indices depend on the registry of the running
    // process. Writing therefore builds the text before the transfer, and reading turns it back
    // into a set afterwards.
    std::string text;
    if constexpr (!kReadsStoredData<TransferFunction>)
        ShaderKeywordSetToString(keywords, text);
    transfer.Transfer(text, "keywords");
    // The text can have any length, so the stream is realigned before the integer that follows.
    transfer.Align();
    if constexpr (kReadsStoredData<TransferFunction>)
    {
        // When the stored data has no such property, the set keeps the value it had.
        if (transfer.DidReadLastProperty())
            ShaderKeywordSetFromString(text, keywords);
    }
    transfer.Transfer(passType, "passType");
}

template <class TransferFunction>
void ShaderVariantCollection::ShaderInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(variants, "variants");
}

ShaderVariantCollection::ShaderVariantCollection(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
}

template <class TransferFunction>
void ShaderVariantCollection::Transfer(TransferFunction& transfer)
{
    if constexpr (kReadsStoredData<TransferFunction>)
    {
        // Read aside: a damaged collection keeps what it had. Of two entries
        // for one shader the map keeps the first.
        std::string name;
        transfer.Transfer(name, "m_Name");
        transfer.Align();
        // The answer concerns the latest property only, so it is taken before the next transfer
        // replaces it.
        const bool hasName = transfer.DidReadLastProperty();
        Shaders shaders;
        transfer.Transfer(shaders, "m_Shaders");
        const bool hasShaders = transfer.DidReadLastProperty();
        // Checked after both properties are read and before either is applied, so the name and the
        // shaders are never taken from damaged data.
        if (StoredDataIsDamaged(transfer))
        {
            ErrorString(Format("The ShaderVariantCollection '%s' holds damaged data and was not loaded.",
                               hasName ? name.c_str() : GetName()));
            return;
        }
        if (hasName)
            SetName(name.c_str());
        // The previous map ends up in the local variable and is released on return.
        if (hasShaders)
            m_Shaders.swap(shaders);
    }
    else
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Align();
        transfer.Transfer(m_Shaders, "m_Shaders");
    }
}

// ---- warm-up ----

void ShaderVariantCollection::ForEachVariantPass(VariantPassCallback callback, DynamicVBO* vbo, void* userData)
{
    IShaderVariantWarmupSource* source = GetModuleInterface<IShaderVariantWarmupSource>();
    if (source == nullptr)
        return;
    for (auto& entry : m_Shaders)
    {
        Shader* shader = entry.first;
        // A reference that resolves to no shader is skipped here, before it is dereferenced for
        // the source.
        if (shader == nullptr || !source->HasRuntimeShader(*shader))
            continue;
        for (const VariantInfo& variant : entry.second.variants)
        {
            // The pass type comes from stored data and can hold any integer; only 0 to 11 go on to
            // the search.
            if (variant.passType < 0 || variant.passType >= kWarmablePassTypeCount)
                continue;
            const int maximumLOD = source->GetGlobalMaximumLOD();
            const int subShaderCount = source->GetSubShaderCount(*shader);
            int foundSubShader = -1, foundPass = -1;
            // Stops at the first subshader within the LOD limit that has a pass of the wanted
            // type. With LODs 600, 300 and 200 and a limit of 400, the first is skipped, the
            // second is searched, and the third is reached only if the second has no match.
            for (int sub = 0; sub < subShaderCount && foundSubShader < 0; ++sub)
            {
                const int passCount = source->GetPassCount(*shader, sub);
                if (source->GetSubShaderLOD(*shader, sub) > maximumLOD || passCount <= 0)
                    continue;
                for (int pass = 0; pass < passCount; ++pass)
                {
                    if (source->GetPassLightMode(*shader, sub, pass) == variant.passType)
                    {
                        // The first match ends the search whatever its kind. If it turns out not
                        // to be a normal pass, the variant is passed over and later passes are not
                        // tried.
                        foundSubShader = sub;
                        foundPass = pass;
                        break;
                    }
                }
            }
            // Only normal passes draw; grab and use-passes are skipped.
            if (foundSubShader >= 0 && source->GetPassKind(*shader, foundSubShader, foundPass) == 0)
                callback(*shader, foundSubShader, foundPass, variant, vbo, userData);
        }
    }
}

// Reserves and fills one chunk of three vertices without indices. Null means there is nothing to
// draw with: no device, the null renderer or no chunk.
DynamicVBO* ShaderVariantCollection::PrepareWarmupTriangle()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || device->GetRenderer() == kGfxRendererNull)
        return nullptr;
    DynamicVBO& vbo = device->GetDynamicVBO();
    void* vertices = nullptr;
    uint16_t* indices = nullptr;
    if (!vbo.GetChunk(kWarmupVertexSize, 3, 0, kTriangleStrip, &vertices, &indices) || vertices == nullptr)
        return nullptr;
    // With all bytes zero the three vertices are identical, so a shader that treats them alike
    // yields a triangle without area.
    std::memset(vertices, 0, 3 * kWarmupVertexSize);
    // The chunk is filled once here, and WarmupVariantPass draws it again for each variant.
    vbo.ReleaseChunk(3, 0);
    return &vbo;
}

void ShaderVariantCollection::WarmupVariantPass(Shader& shader, int subShader, int pass, const VariantInfo& variant,
                                                DynamicVBO* vbo, void* userData)
{
    IShaderVariantWarmupSource* source = GetModuleInterface<IShaderVariantWarmupSource>();
    if (source == nullptr)
        return;
    WarmupContext local;
    // The cast is unchecked, so user data must be null or point to a WarmupContext. Sharing one
    // across calls shares its vertex format; null falls back to a context for this call alone.
    WarmupContext& context = userData != nullptr ? *static_cast<WarmupContext*>(userData) : local;
    ShaderGlobalState& global = GetShaderGlobalState();
    // The words replace the global keywords rather than adding to them, and must be in place
    // before ApplyPass, which works from the global shader state. They are not restored here, so a
    // caller other than WarmUp has to save them itself.
    global.globalKeywords[0] = variant.keywords.words[0];
    global.globalKeywords[1] = variant.keywords.words[1];
    const ChannelAssigns* bindings = source->ApplyPass(shader, subShader, pass);
    // Without a vertex stream the pass is still applied, only the draw is left out.
    if (bindings == nullptr || vbo == nullptr)
        return;
    VertexDeclaration* declaration = nullptr;
    IChannelVertexFormats* formats = GetModuleInterface<IChannelVertexFormats>();
    if (MeshVertexFormat* format = context.declaration.Get(); format != nullptr && formats != nullptr)
        declaration = formats->GetVertexDeclaration(format, bindings->channelMask);
    vbo->DrawChunk(*bindings, declaration);
}

void ShaderVariantCollection::WarmUp()
{
    if (m_WarmedUp)
        return;
    // Set ahead of the checks below, so a call that finds an empty collection or no device also
    // counts, and later calls return at once.
    m_WarmedUp = true;
    if (m_Shaders.empty())
        return;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;

    // Remembered so that only a frame begun here is ended here; a caller's open frame is left
    // open.
    const bool insideFrame = device->IsInsideFrame();
    if (!insideFrame)
    {
        device->BeginFrame();
        if (!device->IsValidState())
        {
            // The frame was already begun, so it is ended before leaving to keep the calls paired.
            device->EndFrame();
            return;
        }
    }
    if (DynamicVBO* vbo = PrepareWarmupTriangle())
    {
        // The matrices are copied by value because the getters return pointers, whose contents may
        // change once the setters below run.
        float world[16], view[16], projection[16];
        std::memcpy(world, device->GetWorldMatrix(), sizeof(world));
        std::memcpy(view, device->GetViewMatrix(), sizeof(view));
        std::memcpy(projection, device->GetProjectionMatrix(), sizeof(projection));
        Matrix4x4f identity, ortho;
        identity.SetIdentity();
        ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        device->SetProjectionMatrix(ortho.GetPtr());
        device->SetViewMatrix(identity.GetPtr());
        device->SetWorldMatrix(identity.GetPtr());

        ShaderGlobalState& global = GetShaderGlobalState();
        // Each variant overwrites both words, so they are saved before the walk and restored after
        // it; otherwise the last variant's keywords would leak into later rendering.
        const uint64_t savedKeywords[2] = {global.globalKeywords[0], global.globalKeywords[1]};

        WarmupContext context;
        ForEachVariantPass(WarmupVariantPass, vbo, &context);

        global.globalKeywords[0] = savedKeywords[0];
        global.globalKeywords[1] = savedKeywords[1];
        device->SetWorldMatrix(world);
        device->SetViewMatrix(view);
        device->SetProjectionMatrix(projection);
    }
    if (!insideFrame)
        device->EndFrame();
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(ShaderVariantCollection)

VANTU_IMPLEMENT_OBJECT_CLASS(ShaderVariantCollection, "ShaderVariantCollection")

VANTU_CORE_CLASS_REGISTRATION(ShaderVariantCollection)
{
    RegisterClassCallbacks(ClassID(ShaderVariantCollection), &ShaderVariantCollection::RegisterClassRecord, nullptr,
                           nullptr, nullptr);
}
