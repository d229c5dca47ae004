using System;
using System.Runtime.CompilerServices;

namespace VantuEngine
{
    public delegate void ReapplyDrivenProperties(RectTransform driven);

    // The properties a layout driver controls; the tracker keeps no record of them here.
    [Flags]
    public enum DrivenTransformProperties
    {
        None = 0,
        AnchoredPositionX = 0x2,
        AnchoredPositionY = 0x4,
        AnchorMinX = 0x100,
        AnchorMinY = 0x200,
        AnchorMaxX = 0x400,
        AnchorMaxY = 0x800,
        Anchors = 0xF00,
        SizeDeltaX = 0x1000,
        SizeDeltaY = 0x2000
    }

    public struct DrivenRectTransformTracker
    {
        public void Add(Object driver, RectTransform rectTransform, DrivenTransformProperties drivenProperties)
        {
        }

        public void Clear()
        {
        }
    }

    public sealed class RectTransform : Transform
    {
        public enum Edge
        {
            Left = 0,
            Right = 1,
            Top = 2,
            Bottom = 3
        }

        public enum Axis
        {
            Horizontal = 0,
            Vertical = 1
        }

        public static event ReapplyDrivenProperties reapplyDrivenProperties;

        // What a layout rebuild running over this rect has learnt of it;
        // null outside a rebuild. A rect has one wrapper, so the rebuilder
        // keeps it here instead of looking the rect up in a table at every
        // pass and query.
        [NonSerialized]
        internal object layoutRecord;

        // The boxed layout rebuilder of this rect as a layout root, made once.
        [NonSerialized]
        internal object layoutRebuilder;

        // Called by the engine when a driven rect transform's values must be applied again.
        static void SendReapplyDrivenProperties(RectTransform driven)
        {
            if (reapplyDrivenProperties != null)
                reapplyDrivenProperties(driven);
        }

        public Rect rect
        {
            get { Rect value; INTERNAL_get_rect(out value); return value; }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_rect(out Rect value);

        public Vector2 anchorMin
        {
            get { Vector2 value; INTERNAL_get_anchorMin(out value); return value; }
            set { INTERNAL_set_anchorMin(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_anchorMin(out Vector2 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_anchorMin(ref Vector2 value);

        public Vector2 anchorMax
        {
            get { Vector2 value; INTERNAL_get_anchorMax(out value); return value; }
            set { INTERNAL_set_anchorMax(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_anchorMax(out Vector2 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_anchorMax(ref Vector2 value);

        public Vector2 anchoredPosition
        {
            get { Vector2 value; INTERNAL_get_anchoredPosition(out value); return value; }
            set { INTERNAL_set_anchoredPosition(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_anchoredPosition(out Vector2 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_anchoredPosition(ref Vector2 value);

        public Vector2 sizeDelta
        {
            get { Vector2 value; INTERNAL_get_sizeDelta(out value); return value; }
            set { INTERNAL_set_sizeDelta(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_sizeDelta(out Vector2 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_sizeDelta(ref Vector2 value);

        public Vector2 pivot
        {
            get { Vector2 value; INTERNAL_get_pivot(out value); return value; }
            set { INTERNAL_set_pivot(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_pivot(out Vector2 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_pivot(ref Vector2 value);

        public void GetLocalCorners(Vector3[] fourCornersArray)
        {
            if (fourCornersArray == null || fourCornersArray.Length < 4)
            {
                Debug.LogError("Calling GetLocalCorners with an array that is null or has less than 4 elements.");
                return;
            }
            Rect r = rect;
            float x = r.m_XMin, y = r.m_YMin, xMax = r.m_XMin + r.m_Width, yMax = r.m_YMin + r.m_Height;
            fourCornersArray[0] = new Vector3(x, y, 0.0f);
            fourCornersArray[1] = new Vector3(x, yMax, 0.0f);
            fourCornersArray[2] = new Vector3(xMax, yMax, 0.0f);
            fourCornersArray[3] = new Vector3(xMax, y, 0.0f);
        }

        public void GetWorldCorners(Vector3[] fourCornersArray)
        {
            if (fourCornersArray == null || fourCornersArray.Length < 4)
            {
                Debug.LogError("Calling GetWorldCorners with an array that is null or has less than 4 elements.");
                return;
            }
            GetLocalCorners(fourCornersArray);
            for (int i = 0; i < 4; i++)
                fourCornersArray[i] = TransformPoint(fourCornersArray[i]);
        }

        static float Component(Vector2 v, int axis)
        {
            return axis == 0 ? v.x : v.y;
        }

        static Vector2 WithComponent(Vector2 v, int axis, float value)
        {
            if (axis == 0)
                v.x = value;
            else
                v.y = value;
            return v;
        }

        public void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size)
        {
            int axis = edge == Edge.Top || edge == Edge.Bottom ? 1 : 0;
            bool end = edge == Edge.Top || edge == Edge.Right;
            float anchor = end ? 1.0f : 0.0f;
            anchorMin = WithComponent(anchorMin, axis, anchor);
            anchorMax = WithComponent(anchorMax, axis, anchor);
            sizeDelta = WithComponent(sizeDelta, axis, size);
            float pivotValue = Component(pivot, axis);
            float position = end ? -inset - (1.0f - pivotValue) * size : inset + pivotValue * size;
            anchoredPosition = WithComponent(anchoredPosition, axis, position);
        }

        public void SetSizeWithCurrentAnchors(Axis axis, float size)
        {
            int i = (int)axis;
            Vector2 delta = sizeDelta;
            float parentSize = Component(GetParentSize(), i);
            delta = WithComponent(delta, i, size - parentSize * (Component(anchorMax, i) - Component(anchorMin, i)));
            sizeDelta = delta;
        }

        Vector2 GetParentSize()
        {
            RectTransform parentRect = parent as RectTransform;
            Vector2 size = new Vector2();
            if (!parentRect)
                return size;
            Rect r = parentRect.rect;
            size.x = r.m_Width;
            size.y = r.m_Height;
            return size;
        }
    }
}
