// How canvas batches reach the screen: overlay canvases straight through the
// device after the cameras, camera and world canvases as one-frame render
// requests that cameras cull and sort with their transparent geometry.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/MaterialPropertyBlock.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/SubShader.h"
#include "Runtime/Startup/IScreenSize.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/UI/Canvas.h"

namespace UI
{
namespace
{
Matrix4x4f IdentityMatrix()
{
    Matrix4x4f identity;
    identity.SetIdentity();
    return identity;
}

// The nearest canvas up the chain, this one first, that sorts on its own,
// else the root.
Canvas& SortingRoot(Canvas& canvas)
{
    // Starts at the canvas itself and climbs while the current one neither overrides sorting nor
    // is a root. With root A, child B that overrides and grandchild C that doesn't, C and B both
    // yield B.
    Canvas* node = &canvas;
    while (!node->GetOverrideSorting() && node->GetParentCanvas() != nullptr)
        node = node->GetParentCanvas();
    return *node;
}

bool HasAnySubMesh(const CanvasBatchMap& batches)
{
    for (const auto& entry : batches)
        if (!entry.second.subMeshMaterials.empty())
            return true;
    return false;
}

// A nested canvas sits in its parent's batches as a sub-mesh with the nested
// flag; the parent's children are taken in order at those places.
template <class Visit, class Draw>
void WalkSubMeshes(Canvas& canvas, Visit visitChild, Draw drawSubMesh)
{
    const dynamic_array<Canvas*>& children = canvas.GetChildCanvases();
    // The cursor runs across all batches and is never reset per batch, so the n-th nested flag in
    // the whole canvas stands for the n-th child. Batches and children must therefore keep the
    // same order.
    size_t cursor = 0;
    for (const auto& entry : canvas.GetBatches())
    {
        const CanvasBatch& batch = entry.second;
        for (size_t i = 0; i < batch.subMeshMaterials.size(); ++i)
        {
            // The flag array may be shorter than the material array; a sub-mesh past its end
            // counts as an ordinary one.
            if (i < batch.nestedFlags.size() && batch.nestedFlags[i])
            {
                // A flagged place with no child left is passed over. It is never drawn as geometry
                // of this canvas, whatever its material entry holds.
                if (cursor < children.size())
                    visitChild(*children[cursor++]);
                continue;
            }
            drawSubMesh(batch, int(i));
        }
    }
}

// The data decides the nesting depth: recursion stops where batching does.
const int kMaxDrawNesting = 64;

void DrawOverlayAt(Canvas& canvas, int depth)
{
    // Depths 0 to 64 are handled. A canvas any deeper is neither updated nor drawn, and neither is
    // anything below it.
    if (depth > kMaxDrawNesting)
        return;
    // The update runs first in any case, as the left operand. A false result ends the walk only
    // for a canvas without children, since nested canvases can still have something to draw.
    if (!canvas.UpdateCanvas() && canvas.GetChildCanvases().empty())
        return;
    // Without a device the canvases are still brought up to date.
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr)
        device->SetSRGBWrite(GetShaderColorSpace() == kLinearColorSpace);
    // Without a single sub-mesh there are no nested flags to place the children by, so they are
    // drawn directly in list order. Otherwise the walk below decides where each child falls
    // between the canvas's own sub-meshes.
    if (!canvas.GetChildCanvases().empty() && !HasAnySubMesh(canvas.GetBatches()))
    {
        for (Canvas* child : canvas.GetChildCanvases())
            DrawOverlayAt(*child, depth + 1);
    }
    else
    {
        const Matrix4x4f identity = IdentityMatrix();
        WalkSubMeshes(
            canvas, [&](Canvas& child) { DrawOverlayAt(child, depth + 1); },
            [&](const CanvasBatch& batch, int subMesh)
            {
                // Returning here rather than skipping the walk keeps the visits to nested canvases
                // going, and those visits update them.
                if (device == nullptr)
                    return;
                const Matrix4x4f projection = canvas.GetOverlayProjection();
                // Set again for each sub-mesh, because a nested canvas drawn in between sets the
                // device matrices too. World and view stay identity: the projection already
                // contains the root's local-to-world matrix, which must not be applied twice.
                device->SetProjectionMatrix(projection.GetPtr());
                device->SetWorldMatrix(identity.GetPtr());
                device->SetViewMatrix(identity.GetPtr());
                canvas.DrawBatchSubMesh(batch, subMesh);
            });
    }
    if (device != nullptr)
        device->SetSRGBWrite(false);
}

void QueueAt(Canvas& canvas, Camera* camera, int16_t& drawIndex, int depth)
{
    if (depth > kMaxDrawNesting)
        return;
    // With a camera that is not registered, the canvas is left before its update, so nothing below
    // it is updated or queued by this call. A null camera passes the test.
    if (camera != nullptr && !camera->IsAddedToManager())
        return;
    if (!canvas.UpdateCanvas() && canvas.GetChildCanvases().empty())
        return;
    // The same rule as for overlays: no sub-meshes means no places for the children, so they are
    // queued in list order with the running draw index.
    if (!HasAnySubMesh(canvas.GetBatches()) && !canvas.GetChildCanvases().empty())
    {
        for (Canvas* child : canvas.GetChildCanvases())
            QueueAt(*child, camera, drawIndex, depth + 1);
        return;
    }
    Vantu::GameObject* gameObject = canvas.GetGameObject();
    const int layer = gameObject != nullptr ? gameObject->GetLayer() : 0;
    Transform* rootTransform = canvas.GetRootCanvas().GetOwnTransform();
    // Nested canvases take the root's matrix as well, not their own, so the whole tree is placed
    // by one transform. A root without a transform falls back to identity.
    const Matrix4x4f matrix = rootTransform != nullptr ? rootTransform->GetLocalToWorldMatrix() : IdentityMatrix();
    WalkSubMeshes(
        canvas, [&](Canvas& child) { QueueAt(child, camera, drawIndex, depth + 1); },
        [&](const CanvasBatch& batch, int subMesh)
        {
            // Raised before use, so the first request after a start at 0 gets 1. The counter is
            // passed by reference through nested canvases, which keeps a child's sub-meshes
            // between those of its parent in the order.
            ++drawIndex;
            canvas.QueueSubMesh(batch, matrix, subMesh, layer, camera, drawIndex);
        });
}
}  // namespace

// Maps canvas units straight to clip space: the root's local-to-world matrix first, then an
// orthographic projection with one unit per pixel and the origin in a corner. On a screen 1920
// wide, x = 960 after the root's matrix lands on 0, the middle. The result is worked out anew at
// each call and also kept in the member.
Matrix4x4f Canvas::GetOverlayProjection()
{
    int width = 0, height = 0;
    if (IScreenSize* screen = GetModuleInterface<IScreenSize>())
        screen->GetScreenSize(width, height);
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, float(width), 0.0f, float(height), -1000.0f, 1000.0f);
    Transform* rootTransform = GetRootCanvas().GetOwnTransform();
    const Matrix4x4f localToWorld =
        rootTransform != nullptr ? rootTransform->GetLocalToWorldMatrix() : IdentityMatrix();
    MultiplyMatrices4x4(ortho, localToWorld, m_OverlayProjection);
    return m_OverlayProjection;
}

// Packs layer and order into one unsigned number that compares like the signed pair. Flipping the
// top bit puts negative layers below positive ones: layer 0, order 0 gives 0x80008000, while layer
// -1, order 5 gives the smaller 0x7FFF8005. The order must lie in -32768 to 32767, or it spills
// into the layer's bits.
uint32_t Canvas::GetSortingKey()
{
    Canvas& root = SortingRoot(*this);
    const uint32_t layer = uint32_t(int32_t(root.GetSortingLayerValue()));
    const uint32_t order = uint32_t(root.GetSortingOrder() + 32768);
    return ((layer << 16) ^ 0x80000000u) | order;
}

void Canvas::DrawOverlay()
{
    DrawOverlayAt(*this, 0);
}

void Canvas::QueueForCamera(Camera* camera, int16_t& drawIndex)
{
    QueueAt(*this, camera, drawIndex, 0);
}

void Canvas::DrawBatchSubMesh(const CanvasBatch& batch, int subMesh)
{
    Vantu::Material* material = PPtr<Vantu::Material>(batch.subMeshMaterials[subMesh]);
    Mesh* mesh = batch.mesh;
    GfxDevice* device = GetGfxDevice();
    // A missing material, mesh or device skips the sub-mesh without a message; the rest of the
    // canvas still draws.
    if (material == nullptr || mesh == nullptr || device == nullptr)
        return;
    Shader* shader = material->GetShader();
    Shadrel::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    const int subShaderIndex = runtime != nullptr ? runtime->GetActiveSubShaderIndex() : 0;
    MaterialPropertyBlock* block =
        size_t(subMesh) < batch.subMeshProperties.size() ? batch.subMeshProperties[subMesh] : nullptr;
    const int passCount = material->GetPassCount();
    for (int pass = 0; pass < passCount; ++pass)
    {
        // Of the passes the active sub-shader lists, those with a light mode other than Always are
        // left out. Without a runtime shader, or with an index out of range, nothing is filtered
        // and every material pass is tried.
        if (runtime != nullptr && subShaderIndex >= 0 && subShaderIndex < runtime->GetSubShaderCount())
        {
            Shadrel::SubShader& subShaderRef = runtime->GetSubShader(subShaderIndex);
            if (pass < subShaderRef.GetPassCount() &&
                subShaderRef.GetPass(pass)->GetLightMode() != Shadrel::kLightModeAlways)
                continue;
        }
        const ChannelAssigns* channels = material->SetPass(pass, GetShaderGlobalState(), subShaderIndex);
        if (channels == nullptr)
            continue;
        // Applied after SetPass and before the draw, and repeated for each pass, so the sub-mesh's
        // own properties are set on top of the pass that was just bound.
        if (block != nullptr)
            device->SetMaterialProperties(*block);
        DrawMeshSubMesh(*channels, mesh, subMesh);
    }
}

void Canvas::QueueSubMesh(const CanvasBatch& batch, const Matrix4x4f& matrix, int subMesh, int layer, Camera* camera,
                          int16_t drawIndex)
{
    // Each request carries the bounds of the root's whole hierarchy rather than those of its
    // sub-mesh.
    const AABB bounds = GetRootCanvas().GetHierarchyBounds();
    MeshIntermediateRendererWithDistanceSortingOrder* request = AddMeshIntermediateRendererWithDistanceSortingOrder(
        matrix, batch.mesh, drawIndex, bounds, PPtr<Vantu::Material>(batch.subMeshMaterials[subMesh]), layer, 0, false,
        subMesh, camera);
    if (request == nullptr)
        return;
    MaterialPropertyBlock* block =
        size_t(subMesh) < batch.subMeshProperties.size() ? batch.subMeshProperties[subMesh] : nullptr;
    if (block != nullptr)
    {
        // The batch's values are copied into the request's own block. The hash follows the copy
        // because it has to describe the new contents, and the block is switched on last.
        MaterialPropertyBlock& own = request->GetPropertyBlock();
        own = *block;
        own.ComputeHash();
        request->UsePropertyBlock();
    }
    request->SetSortingKey(GetSortingKey());
}

void SetCanvasOverlayViewport()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // Window rectangle to whole pixels first, then the flip for the current render target, which
    // works on the rounded values in place.
    int viewport[4];
    RoundToPixelRect(GetRenderManager().GetWindowRect(), viewport);
    FlipRectForRenderTarget(*device, viewport);
    device->SetViewport(viewport);
}

void SetCanvasZTestMode(int mode)
{
    // A global shader property, so the value holds for everything that reads it until the next
    // call. Callers set it before they queue or draw canvases.
    GetShaderGlobalState().globalProperties.SetFloat(FastPropertyName::Intern(kCanvasZTestModeName), float(mode));
}
}  // namespace UI
