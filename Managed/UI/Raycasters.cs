using System;
using System.Collections.Generic;

namespace VantuEngine.EventSystems
{
    public static class RaycasterManager
    {
        static readonly List<BaseRaycaster> s_Raycasters = new List<BaseRaycaster>();

        public static void AddRaycaster(BaseRaycaster baseRaycaster)
        {
            if (s_Raycasters.Contains(baseRaycaster))
                return;
            s_Raycasters.Add(baseRaycaster);
        }

        public static List<BaseRaycaster> GetRaycasters()
        {
            return s_Raycasters;
        }

        public static void RemoveRaycasters(BaseRaycaster baseRaycaster)
        {
            if (!s_Raycasters.Contains(baseRaycaster))
                return;
            s_Raycasters.Remove(baseRaycaster);
        }
    }

    public abstract class BaseRaycaster : UIBehaviour
    {
        // What the raycast comparison reads of a raycaster, asked once per
        // sort: the comparison runs some thousand times per sorted list.
        internal int m_SortStamp;
        internal bool m_SortHasCamera;
        internal float m_SortCameraDepth;
        internal int m_SortOrderPriority;
        internal int m_RenderOrderPriority;

        internal void CacheSortKeys(int stamp)
        {
            if (m_SortStamp == stamp)
                return;
            Camera camera = eventCamera;
            m_SortHasCamera = camera != null;
            m_SortCameraDepth = m_SortHasCamera ? camera.depth : 0;
            m_SortOrderPriority = sortOrderPriority;
            m_RenderOrderPriority = renderOrderPriority;
            m_SortStamp = stamp;
        }

        public abstract void Raycast(PointerEventData eventData, List<RaycastResult> resultAppendList);

        public abstract Camera eventCamera { get; }

        [Obsolete("Please use sortOrderPriority and renderOrderPriority", false)]
        public virtual int priority { get { return 0; } }

        public virtual int sortOrderPriority { get { return int.MinValue; } }

        public virtual int renderOrderPriority { get { return int.MinValue; } }

        public override string ToString()
        {
            return "Name: " + gameObject + "\n" + "eventCamera: " + eventCamera + "\n" + "sortOrderPriority: " +
                   sortOrderPriority + "\n" + "renderOrderPriority: " + renderOrderPriority;
        }

        protected override void OnEnable()
        {
            base.OnEnable();
            RaycasterManager.AddRaycaster(this);
        }

        protected override void OnDisable()
        {
            RaycasterManager.RemoveRaycasters(this);
            base.OnDisable();
        }
    }

    [RequireComponent(typeof(Camera))]
    public class PhysicsRaycaster : BaseRaycaster
    {
        protected const int kNoEventMaskSet = -1;

        protected Camera m_EventCamera;

        [SerializeField]
        protected LayerMask m_EventMask = kNoEventMaskSet;

        static Comparison<RaycastHit> s_DistanceComparison;

        protected PhysicsRaycaster()
        {
        }

        public override Camera eventCamera
        {
            get
            {
                if (m_EventCamera == null)
                    m_EventCamera = GetComponent<Camera>();
                return m_EventCamera ?? Camera.main;
            }
        }

        public virtual int depth
        {
            get { return (eventCamera != null) ? (int)eventCamera.depth : 0xFFFFFF; }
        }

        public int finalEventMask
        {
            get { return (eventCamera != null) ? eventCamera.cullingMask & m_EventMask : kNoEventMaskSet; }
        }

        public LayerMask eventMask
        {
            get { return m_EventMask; }
            set { m_EventMask = value; }
        }

        public override void Raycast(PointerEventData eventData, List<RaycastResult> resultAppendList)
        {
            if (eventCamera == null)
                return;

            var ray = eventCamera.ScreenPointToRay(eventData.position);
            float distanceToClipPlane = eventCamera.farClipPlane - eventCamera.nearClipPlane;

            var hits = Physics.RaycastAll(ray, distanceToClipPlane, finalEventMask);
            if (hits.Length > 1)
            {
                if (s_DistanceComparison == null)
                    s_DistanceComparison = (r1, r2) => r1.distance.CompareTo(r2.distance);
                Array.Sort(hits, s_DistanceComparison);
            }

            if (hits.Length != 0)
            {
                eventData.worldPosition = hits[0].point;
                eventData.worldNormal = hits[0].normal;
                for (int b = 0, bmax = hits.Length; b < bmax; ++b)
                {
                    var result = new RaycastResult {
                        gameObject = hits[b].collider.gameObject,
                        module = this,
                        distance = hits[b].distance,
                        index = resultAppendList.Count,
                        depth = 0,
                        sortingLayer = 0,
                        sortingOrder = 0
                    };
                    resultAppendList.Add(result);
                }
            }
        }
    }

    [RequireComponent(typeof(Camera))]
    public class Physics2DRaycaster : PhysicsRaycaster
    {
        protected Physics2DRaycaster()
        {
            m_EventMask = kNoEventMaskSet;
        }

        public override void Raycast(PointerEventData eventData, List<RaycastResult> resultAppendList)
        {
            if (eventCamera == null)
                return;

            var ray = eventCamera.ScreenPointToRay(eventData.position);
            float distanceToClipPlane = eventCamera.farClipPlane - eventCamera.nearClipPlane;

            var hits = Physics2D.RaycastAll(ray.origin, ray.direction, distanceToClipPlane, finalEventMask);
            if (hits.Length != 0)
            {
                eventData.worldPosition = hits[0].point;
                eventData.worldNormal = hits[0].normal;
            }

            for (int b = 0, bmax = hits.Length; b < bmax; ++b)
            {
                // The scripting API has no sprite renderer class of its own:
                // a 2D object's renderer is its sprite renderer.
                var sr = hits[b].collider.gameObject.GetComponent<Renderer>();
                var result = new RaycastResult {
                    gameObject = hits[b].collider.gameObject,
                    module = this,
                    distance = Vector3.Distance(eventCamera.transform.position, hits[b].transform.position),
                    index = resultAppendList.Count,
                    depth = 0,
                    sortingLayer = sr != null ? sr.sortingLayerID : 0,
                    sortingOrder = sr != null ? sr.sortingOrder : 0
                };
                resultAppendList.Add(result);
            }
        }
    }
}
