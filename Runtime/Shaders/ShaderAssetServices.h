#pragma once

namespace Shadrel
{
class IShaderParseLookup;
class IShaderPassHost;
}  // namespace Shadrel
class IClearShaderSource;
class IClearByDrawing;
class IShaderVariantWarmupSource;

// What the runtime shaders and the devices ask of the shader assets,
// answered from the assets' side: name lookups while parsing, the error
// shader's pass and the draw-time failure queues, the clear shader's passes
// and clears drawn with it, and the shaders' facts for variant warm-up. The player registers them at start-up and
// removes them at shutdown; tests do the same around the cases that want them.
void RegisterShaderAssetServices();
void UnregisterShaderAssetServices();

// Registers the services for a scope, putting back what was there before.
class ScopedShaderAssetServices
{
public:
    ScopedShaderAssetServices();
    ~ScopedShaderAssetServices();
    ScopedShaderAssetServices(const ScopedShaderAssetServices&) = delete;
    ScopedShaderAssetServices& operator=(const ScopedShaderAssetServices&) = delete;

private:
    Shadrel::IShaderParseLookup* m_PreviousLookup;
    Shadrel::IShaderPassHost* m_PreviousHost;
    IClearShaderSource* m_PreviousClear;
    IClearByDrawing* m_PreviousClearByDrawing;
    IShaderVariantWarmupSource* m_PreviousWarmup;
};
