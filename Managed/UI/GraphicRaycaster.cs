using System;
using System.Collections.Generic;
using VantuEngine.EventSystems;
using VantuEngine.Serialization;

namespace VantuEngine.UI
{
    // Which graphics of its canvas lie under a pointer, front first, less the
    // ones facing away or behind a blocking collider.
    [AddComponentMenu("Event/Graphic Raycaster")]
    [RequireComponent(typeof(Canvas))]
    public class GraphicRaycaster : BaseRaycaster
    {
        public enum BlockingObjects
        {
            None = 0,
            TwoD = 1,
            ThreeD = 2,
            All = 3,
        }

        protected const int kNoEventMaskSet = -1;

        [FormerlySerializedAs("ignoreReversedGraphics")]
        [SerializeField]
        bool m_IgnoreReversedGraphics = true;

        [FormerlySerializedAs("blockingObjects")]
        [SerializeField]
        BlockingObjects m_BlockingObjects = BlockingObjects.None;

        [SerializeField]
        protected LayerMask m_BlockingMask = kNoEventMaskSet;

        Canvas m_Canvas;

        [NonSerialized]
        readonly List<Graphic> m_RaycastResults = new List<Graphic>();

        // Shared by every graphic raycaster: raycasts run on the main thread
        // one at a time.
        [NonSerialized]
        static readonly List<Graphic> s_SortedGraphics = new List<Graphic>();

        static readonly Comparison<Graphic> s_DepthComparison = (g1, g2) => g2.depth.CompareTo(g1.depth);

        protected GraphicRaycaster()
        {
        }

        public override int sortOrderPriority
        {
            get
            {
                if (canvas.renderMode == RenderMode.ScreenSpaceOverlay)
                    return canvas.sortingOrder;
                return base.sortOrderPriority;
            }
        }

        public override int renderOrderPriority
        {
            get
            {
                if (canvas.renderMode == RenderMode.ScreenSpaceOverlay)
                    return canvas.renderOrder;
                return base.renderOrderPriority;
            }
        }

        public bool ignoreReversedGraphics
        {
            get { return m_IgnoreReversedGraphics; }
            set { m_IgnoreReversedGraphics = value; }
        }

        public BlockingObjects blockingObjects
        {
            get { return m_BlockingObjects; }
            set { m_BlockingObjects = value; }
        }

        Canvas canvas
        {
            get
            {
                if (m_Canvas != null)
                    return m_Canvas;
                m_Canvas = GetComponent<Canvas>();
                return m_Canvas;
            }
        }

        public override Camera eventCamera
        {
            get
            {
                Canvas c = canvas;
                RenderMode mode = c.renderMode;
                if (mode == RenderMode.ScreenSpaceOverlay ||
                    (mode == RenderMode.ScreenSpaceCamera && c.worldCamera == null))
                    return null;
                Camera world = c.worldCamera;
                return world != null ? world : Camera.main;
            }
        }

        public override void Raycast(PointerEventData eventData, List<RaycastResult> resultAppendList)
        {
            Canvas c = canvas;
            if (c == null)
                return;

            Camera currentEventCamera = eventCamera;
            bool hasCamera = currentEventCamera != null;
            Vector2 pointer = eventData.position;
            Vector2 pos;
            if (!hasCamera)
                pos = new Vector2(pointer.x / Screen.width, pointer.y / Screen.height);
            else
                pos = currentEventCamera.ScreenToViewportPoint(pointer);
            if (pos.x < 0f || pos.x > 1f || pos.y < 0f || pos.y > 1f)
                return;

            float hitDistance = float.MaxValue;
            var ray = new Ray();
            if (hasCamera)
                ray = currentEventCamera.ScreenPointToRay(pointer);

            RenderMode mode = c.renderMode;
            // Blocking needs the camera's clip range: without any camera
            // nothing blocks.
            if (mode != RenderMode.ScreenSpaceOverlay && m_BlockingObjects != BlockingObjects.None && hasCamera)
            {
                float dist = currentEventCamera.farClipPlane - currentEventCamera.nearClipPlane;
                if (m_BlockingObjects == BlockingObjects.ThreeD || m_BlockingObjects == BlockingObjects.All)
                {
                    RaycastHit hit;
                    if (Physics.Raycast(ray, out hit, dist, m_BlockingMask))
                        hitDistance = hit.distance;
                }
                if (m_BlockingObjects == BlockingObjects.TwoD || m_BlockingObjects == BlockingObjects.All)
                {
                    RaycastHit2D hit = Physics2D.Raycast(ray.origin, ray.direction, dist, m_BlockingMask);
                    if (hit.collider != null)
                        hitDistance = hit.fraction * dist;
                }
            }

            m_RaycastResults.Clear();
            Raycast(c, currentEventCamera, pointer, m_RaycastResults);

            bool worldDistances = hasCamera && mode != RenderMode.ScreenSpaceOverlay;
            Vector3 cameraForward = hasCamera ? currentEventCamera.transform.rotation * Vector3.forward : Vector3.zero;
            for (int index = 0; index < m_RaycastResults.Count; index++)
            {
                Graphic graphic = m_RaycastResults[index];
                GameObject go = graphic.gameObject;
                Transform t = go.transform;
                if (m_IgnoreReversedGraphics)
                {
                    Vector3 dir = t.rotation * Vector3.forward;
                    Vector3 facing = hasCamera ? cameraForward : Vector3.forward;
                    if (Vector3.Dot(facing, dir) <= 0)
                        continue;
                }

                float distance = 0;
                if (worldDistances)
                {
                    Vector3 forward = t.forward;
                    distance = Vector3.Dot(forward, t.position - ray.origin) / Vector3.Dot(forward, ray.direction);
                    if (distance < 0)
                        continue;
                }
                if (distance >= hitDistance)
                    continue;

                var castResult = new RaycastResult
                {
                    gameObject = go,
                    module = this,
                    distance = distance,
                    index = resultAppendList.Count,
                    depth = graphic.depth,
                    sortingLayer = c.sortingLayerID,
                    sortingOrder = c.sortingOrder
                };
                resultAppendList.Add(castResult);
            }
        }

        static void Raycast(Canvas canvas, Camera eventCamera, Vector2 pointerPosition, List<Graphic> results)
        {
            IList<Graphic> foundGraphics = GraphicRegistry.GetGraphicsForCanvas(canvas);
            s_SortedGraphics.Clear();
            for (int i = 0; i < foundGraphics.Count; ++i)
            {
                Graphic graphic = foundGraphics[i];
                if (graphic.depth == -1)
                    continue;
                if (!RectTransformUtility.RectangleContainsScreenPoint(graphic.rectTransform, pointerPosition,
                                                                       eventCamera))
                    continue;
                if (graphic.Raycast(pointerPosition, eventCamera))
                    s_SortedGraphics.Add(graphic);
            }
            s_SortedGraphics.Sort(s_DepthComparison);
            for (int i = 0; i < s_SortedGraphics.Count; ++i)
                results.Add(s_SortedGraphics[i]);
        }
    }
}
