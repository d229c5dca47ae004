#pragma once

#include <cstdint>

#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Utilities/Hash128.h"

class Camera;
class Object;
class Renderer;
class Texture2D;
struct AABB;
struct Rectf;
struct Vector4f;

// ---- drawing primitives of the GI debug view

// The preview of a w x h texture in the window: the inner rectangle holds
// the texture, the outer one its one-pixel frame; scale 0 or less shows one
// screen pixel per texel.
void ComputeGIDebugPreviewRects(int textureWidth, int textureHeight, const Rectf& window, float scale, int inner[4],
                                int outer[4]);
// The box grown by 1 % of its half-extent on each side.
void GetGIDebugWireBoxCorners(const AABB& box, float minimum[3], float maximum[3]);

void SetLightmapSTBuiltins(const Vector4f& scaleOffset);
// Each sets its material's pass and answers false while its shader is missing.
bool GetGIDebugTextureMaterial(Texture2D* texture, int textureKind, const Vector4f& scaleOffset);
bool GetUnlitColorMaterial(const ColorRGBAf& color);
bool GetUVChartMaterial(const ColorRGBAf& color, const Vector4f& scaleOffset, int lightmapKind);
void DrawWireBox(const AABB& box);
void DrawGIDebugBounds(const AABB& box);
// lightmapKind: 0 the baked layout, 1 the real-time layout.
void DrawGIDebugTexture(Texture2D* texture, int lightmapKind, Object* selected, int textureKind, float scale);
void DrawRendererUVCharts(int lightmapKind, Renderer& renderer);
void DrawTerrainUVCharts(int lightmapKind, Object& terrain);
// The scale-offset the chart overlay of a renderer uses.
Vector4f GetRendererUVChartScaleOffset(int lightmapKind, Renderer& renderer);

// ---- the debug view state

struct GIDebugViewState
{
    int32_t renderer = 0;
    int32_t textureKind = 3;
    Hash128 systemHash;
    Hash128 textureKey;
    Texture2D* texture = nullptr;
    int32_t filterMode = 0;
    bool cycle = false;
    bool paused = false;
    int32_t index = 0;
    float interval = 2.0f;
    double nextTime = 0.0;
};

// Null outside the engine's run.
GIDebugViewState* GetGIDebugView();
// The selectable renderers move by step (wrapping).
void AdvanceGIDebugSelection(int step);
// Per camera render, while the GI runtime exists: the selected renderer's
// bounds and a preview of its GI texture.
void DrawGIDebugView(Camera& camera);
