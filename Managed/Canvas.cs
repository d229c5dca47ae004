using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace VantuEngine
{
    public enum RenderMode
    {
        ScreenSpaceOverlay = 0,
        ScreenSpaceCamera = 1,
        WorldSpace = 2,
    }

    // The root of a tree of user-interface graphics. Placement and scale are
    // the root canvas's: a nested canvas reads and writes its root's.
    public sealed class Canvas : Behaviour
    {
        public delegate void WillRenderCanvases();

        public static event WillRenderCanvases willRenderCanvases;

        public extern RenderMode renderMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern bool isRootCanvas
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern Camera worldCamera
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern float scaleFactor
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float referencePixelsPerUnit
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool pixelPerfect
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern int renderOrder
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern int sortingOrder
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern int sortingLayerID
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // The shared material objects of graphics and of texts.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Material GetDefaultCanvasMaterial();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Material GetDefaultCanvasTextMaterial();

        // Called by the engine before canvases are rebuilt and rendered.
        static void SendWillRenderCanvases()
        {
            WillRenderCanvases handler = willRenderCanvases;
            if (handler != null)
                handler();
        }

        public static void ForceUpdateCanvases()
        {
            SendWillRenderCanvases();
        }
    }

    // Decides whether a point may hit the graphics of its object and below.
    public interface ICanvasRaycastFilter
    {
        bool IsRaycastLocationValid(Vector2 sp, Camera eventCamera);
    }

    public sealed class CanvasGroup : Behaviour, ICanvasRaycastFilter
    {
        public extern bool interactable
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern bool blocksRaycasts
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool ignoreParentGroups
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // The point and camera do not matter: a group blocks everywhere or nowhere.
        public bool IsRaycastLocationValid(Vector2 sp, Camera eventCamera)
        {
            return blocksRaycasts;
        }
    }

    // What one graphic hands its canvas: colour, material and vertices.
    public sealed class CanvasRenderer : Component
    {
        const int kMaxVertices = 65535;

        public void SetColor(Color color)
        {
            INTERNAL_CALL_SetColor(this, ref color);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetColor(CanvasRenderer self, ref Color color);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Color GetColor();

        public extern bool isMask
        {
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetMaterial(Material material, Texture texture);

        // More vertices than a batch can index render nothing, and the list
        // is emptied so the caller sees it.
        public void SetVertices(List<UIVertex> vertices)
        {
            if (vertices != null && vertices.Count > kMaxVertices)
            {
                WarnTooManyVertices();
                vertices.Clear();
            }
            SetVerticesInternal(vertices);
        }

        public void SetVertices(UIVertex[] vertices, int size)
        {
            if (size > kMaxVertices)
            {
                WarnTooManyVertices();
                size = 0;
            }
            SetVerticesInternalArray(vertices, size);
        }

        void WarnTooManyVertices()
        {
            Debug.LogWarning(ValueRules.Format(
                                 "Number of vertices set exceeds {0}, rendering of this element will be skipped",
                                 kMaxVertices),
                             this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetVerticesInternal(object vertices);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetVerticesInternalArray(UIVertex[] vertices, int size);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Clear();

        public extern int absoluteDepth
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }

    public sealed class RectTransformUtility
    {
#pragma warning disable 414
        // Scratch corners of a rectangle, made once.
        static Vector3[] s_Corners = new Vector3[4];
#pragma warning restore 414

        RectTransformUtility() {}

        public static bool RectangleContainsScreenPoint(RectTransform rect, Vector2 screenPoint, Camera cam)
        {
            return INTERNAL_CALL_RectangleContainsScreenPoint(rect, ref screenPoint, cam);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_RectangleContainsScreenPoint(RectTransform rect, ref Vector2 screenPoint,
                                                                      Camera cam);

        public static Vector2 PixelAdjustPoint(Vector2 point, Transform elementTransform, Canvas canvas)
        {
            Vector2 output;
            INTERNAL_CALL_PixelAdjustPoint(ref point, elementTransform, canvas, out output);
            return output;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_PixelAdjustPoint(ref Vector2 point, Transform elementTransform,
                                                          Canvas canvas, out Vector2 output);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Rect PixelAdjustRect(RectTransform rectTransform, Canvas canvas);

        public static Ray ScreenPointToRay(Camera cam, Vector2 screenPos)
        {
            if (cam != null)
                return cam.ScreenPointToRay(new Vector3(screenPos.x, screenPos.y, 0.0f));
            return new Ray(new Vector3(screenPos.x, screenPos.y, -100.0f), new Vector3(0.0f, 0.0f, 1.0f));
        }

        public static bool ScreenPointToWorldPointInRectangle(RectTransform rect, Vector2 screenPoint, Camera cam,
                                                              out Vector3 worldPoint)
        {
            worldPoint = Vector3.zero;
            Ray ray = ScreenPointToRay(cam, screenPoint);
            Plane plane = new Plane(rect.rotation * new Vector3(0.0f, 0.0f, -1.0f), rect.position);
            float distance;
            if (!plane.Raycast(ray, out distance))
                return false;
            worldPoint = ray.GetPoint(distance);
            return true;
        }

        public static bool ScreenPointToLocalPointInRectangle(RectTransform rect, Vector2 screenPoint, Camera cam,
                                                              out Vector2 localPoint)
        {
            localPoint = Vector2.zero;
            Vector3 worldPoint;
            if (!ScreenPointToWorldPointInRectangle(rect, screenPoint, cam, out worldPoint))
                return false;
            Vector3 local = rect.InverseTransformPoint(worldPoint);
            localPoint = new Vector2(local.x, local.y);
            return true;
        }

        public static void FlipLayoutOnAxis(RectTransform rect, int axis, bool keepPositioning, bool recursive)
        {
            if (rect == null)
                return;
            if (recursive)
            {
                for (int i = 0; i < rect.childCount; ++i)
                {
                    RectTransform child = rect.GetChild(i) as RectTransform;
                    if (child != null)
                        FlipLayoutOnAxis(child, axis, false, true);
                }
            }
            Vector2 pivot = rect.pivot;
            pivot[axis] = 1.0f - pivot[axis];
            rect.pivot = pivot;
            if (keepPositioning)
                return;
            Vector2 anchoredPosition = rect.anchoredPosition;
            anchoredPosition[axis] = -anchoredPosition[axis];
            rect.anchoredPosition = anchoredPosition;
            Vector2 anchorMin = rect.anchorMin;
            Vector2 anchorMax = rect.anchorMax;
            float oldMin = anchorMin[axis];
            anchorMin[axis] = 1.0f - anchorMax[axis];
            anchorMax[axis] = 1.0f - oldMin;
            rect.anchorMin = anchorMin;
            rect.anchorMax = anchorMax;
        }

        public static void FlipLayoutAxes(RectTransform rect, bool keepPositioning, bool recursive)
        {
            if (rect == null)
                return;
            if (recursive)
            {
                for (int i = 0; i < rect.childCount; ++i)
                {
                    RectTransform child = rect.GetChild(i) as RectTransform;
                    if (child != null)
                        FlipLayoutAxes(child, false, true);
                }
            }
            rect.pivot = GetTransposed(rect.pivot);
            rect.sizeDelta = GetTransposed(rect.sizeDelta);
            if (keepPositioning)
                return;
            rect.anchoredPosition = GetTransposed(rect.anchoredPosition);
            rect.anchorMin = GetTransposed(rect.anchorMin);
            rect.anchorMax = GetTransposed(rect.anchorMax);
        }

        public static Vector2 GetTransposed(Vector2 input)
        {
            return new Vector2(input.y, input.x);
        }
    }
}
