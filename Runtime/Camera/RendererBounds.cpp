/*
 * Carries a renderer's local box through the renderer's world matrix and back into its game
 * object's own space; the second function only forwards to the first.
 */
#include "Runtime/Camera/RendererBounds.h"

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Geometry/Intersection.h"

bool GetRendererWorldAABB(const Vantu::GameObject& gameObject, AABB& result)
{
    result = AABB::zero;
    // The renderer components sit above the cameras: reach the render node
    // through the component's other base.
    BaseRenderer* renderer = dynamic_cast<BaseRenderer*>(gameObject.GetComponentDerivedFrom(CLASS_Renderer));
    if (renderer == nullptr)
        return false;
    // Comes before the reads below, which would otherwise use a stale matrix or box.
    renderer->RefreshTransformInfoIfDirty();
    const TransformInfo& info = renderer->GetTransformInfo();
    const Vector3f& extent = info.localAABB.m_Extent;
    // Only a box with no size on all three axes is refused: a flat one, say extent (1, 0, 1), goes
    // on.
    if (extent.x == 0.0f && extent.y == 0.0f && extent.z == 0.0f)
        return false;
    // Stays the plain world matrix without a transform, so the box is then in world space.
    Matrix4x4f toObject = info.worldMatrix;
    if (const Transform* transform = gameObject.GetTransform())
        MultiplyMatrices4x4(transform->GetWorldToLocalMatrix(), info.worldMatrix, toObject);
    TransformAABB(info.localAABB, toObject, result);
    return true;
}

bool GetRendererLocalAABB(const Vantu::GameObject& gameObject, AABB& result)
{
    return GetRendererWorldAABB(gameObject, result);
}
