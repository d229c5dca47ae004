using System;
using VantuEngine.Events;
using VantuEngine.EventSystems;

namespace VantuEngine.UI
{
    // A viewport over a larger content: drags, scroll deltas and two
    // optional scrollbars move the content, which keeps gliding after a
    // drag and rubber-bands, stops or runs free at its bounds.
    [AddComponentMenu("UI/Scroll Rect")]
    [SelectionBase]
    [ExecuteInEditMode]
    public class ScrollRect : UIBehaviour, IInitializePotentialDragHandler, IBeginDragHandler, IEndDragHandler,
                              IDragHandler, IScrollHandler, ICanvasElement
    {
        public enum MovementType
        {
            Unrestricted = 0,
            Elastic = 1,
            Clamped = 2,
        }

        [Serializable]
        public class ScrollRectEvent : VantuEvent<Vector2>
        {
        }

        // Moves this small never reach the transform: they are rounding
        // noise of the bounds arithmetic.
        const float kMinimumMove = 9.9999994e-11f;

        [SerializeField]
        RectTransform m_Content;
        [SerializeField]
        bool m_Horizontal = true;
        [SerializeField]
        bool m_Vertical = true;
        [SerializeField]
        MovementType m_MovementType = MovementType.Elastic;
        [SerializeField]
        float m_Elasticity = 0.1f;
        [SerializeField]
        bool m_Inertia = true;
        [SerializeField]
        float m_DecelerationRate = 0.135f;
        [SerializeField]
        float m_ScrollSensitivity = 1.0f;
        [SerializeField]
        Scrollbar m_HorizontalScrollbar;
        [SerializeField]
        Scrollbar m_VerticalScrollbar;
        [SerializeField]
        ScrollRectEvent m_OnValueChanged = new ScrollRectEvent();

        Vector2 m_PointerStartLocalCursor = Vector2.zero;
        Vector2 m_ContentStartPosition = Vector2.zero;
        RectTransform m_ViewRect;
        Bounds m_ContentBounds;
        Bounds m_ViewBounds;
        Vector2 m_Velocity;
        bool m_Dragging;
        Vector2 m_PrevPosition = Vector2.zero;
        Bounds m_PrevContentBounds;
        Bounds m_PrevViewBounds;
        [NonSerialized]
        bool m_HasRebuiltLayout = false;
        readonly Vector3[] m_Corners = new Vector3[4];

        protected ScrollRect()
        {
        }

        public RectTransform content { get { return m_Content; } set { m_Content = value; } }
        public bool horizontal { get { return m_Horizontal; } set { m_Horizontal = value; } }
        public bool vertical { get { return m_Vertical; } set { m_Vertical = value; } }
        public MovementType movementType { get { return m_MovementType; } set { m_MovementType = value; } }
        public float elasticity { get { return m_Elasticity; } set { m_Elasticity = value; } }
        public bool inertia { get { return m_Inertia; } set { m_Inertia = value; } }
        public float decelerationRate { get { return m_DecelerationRate; } set { m_DecelerationRate = value; } }
        public float scrollSensitivity { get { return m_ScrollSensitivity; } set { m_ScrollSensitivity = value; } }
        public ScrollRectEvent onValueChanged { get { return m_OnValueChanged; } set { m_OnValueChanged = value; } }

        public Scrollbar horizontalScrollbar
        {
            get
            {
                return m_HorizontalScrollbar;
            }
            set
            {
                if (m_HorizontalScrollbar)
                    m_HorizontalScrollbar.onValueChanged.RemoveListener(SetHorizontalNormalizedPosition);
                m_HorizontalScrollbar = value;
                if (m_HorizontalScrollbar)
                    m_HorizontalScrollbar.onValueChanged.AddListener(SetHorizontalNormalizedPosition);
            }
        }

        public Scrollbar verticalScrollbar
        {
            get
            {
                return m_VerticalScrollbar;
            }
            set
            {
                if (m_VerticalScrollbar)
                    m_VerticalScrollbar.onValueChanged.RemoveListener(SetVerticalNormalizedPosition);
                m_VerticalScrollbar = value;
                if (m_VerticalScrollbar)
                    m_VerticalScrollbar.onValueChanged.AddListener(SetVerticalNormalizedPosition);
            }
        }

        public RectTransform viewRect
        {
            get
            {
                if (m_ViewRect == null)
                    m_ViewRect = (RectTransform)transform;
                return m_ViewRect;
            }
        }

        public Vector2 velocity { get { return m_Velocity; } set { m_Velocity = value; } }

        public Vector2 normalizedPosition
        {
            get
            {
                return new Vector2(horizontalNormalizedPosition, verticalNormalizedPosition);
            }
            set
            {
                SetNormalizedPosition(value.x, 0);
                SetNormalizedPosition(value.y, 1);
            }
        }

        public float horizontalNormalizedPosition
        {
            get
            {
                UpdateBounds();
                return NormalizedPositionOnAxis(0);
            }
            set
            {
                SetNormalizedPosition(value, 0);
            }
        }

        public float verticalNormalizedPosition
        {
            get
            {
                UpdateBounds();
                return NormalizedPositionOnAxis(1);
            }
            set
            {
                SetNormalizedPosition(value, 1);
            }
        }

        // From the bounds as they stand: the per-frame path has just brought
        // them up to date, and our own scrollbar listeners keep them so.
        float NormalizedPositionOnAxis(int axis)
        {
            float contentSize = m_ContentBounds.size[axis];
            float viewSize = m_ViewBounds.size[axis];
            float viewMin = m_ViewBounds.min[axis];
            float contentMin = m_ContentBounds.min[axis];
            if (contentSize <= viewSize)
                return (viewMin > contentMin) ? 1 : 0;
            return (viewMin - contentMin) / (contentSize - viewSize);
        }

        public virtual void Rebuild(CanvasUpdate executing)
        {
            if (executing != CanvasUpdate.PostLayout)
                return;
            UpdateBounds();
            UpdateScrollbars(Vector2.zero);
            UpdatePrevData();
            m_HasRebuiltLayout = true;
        }

        protected override void OnEnable()
        {
            base.OnEnable();
            if (m_HorizontalScrollbar)
                m_HorizontalScrollbar.onValueChanged.AddListener(SetHorizontalNormalizedPosition);
            if (m_VerticalScrollbar)
                m_VerticalScrollbar.onValueChanged.AddListener(SetVerticalNormalizedPosition);
            CanvasUpdateRegistry.RegisterCanvasElementForLayoutRebuild(this);
        }

        protected override void OnDisable()
        {
            CanvasUpdateRegistry.UnRegisterCanvasElementForRebuild(this);
            if (m_HorizontalScrollbar)
                m_HorizontalScrollbar.onValueChanged.RemoveListener(SetHorizontalNormalizedPosition);
            if (m_VerticalScrollbar)
                m_VerticalScrollbar.onValueChanged.RemoveListener(SetVerticalNormalizedPosition);
            m_HasRebuiltLayout = false;
            base.OnDisable();
        }

        public override bool IsActive() { return base.IsActive() && m_Content != null; }

        // Until the first post-layout rebuild after enable the bounds would
        // be read from a stale layout; during a layout rebuild forcing one
        // would recurse into it.
        void EnsureLayoutHasRebuilt()
        {
            if (!m_HasRebuiltLayout && !CanvasUpdateRegistry.IsRebuildingLayout())
                Canvas.ForceUpdateCanvases();
        }

        public virtual void StopMovement() { m_Velocity = Vector2.zero; }

        public virtual void OnScroll(PointerEventData data)
        {
            if (!IsActive())
                return;
            EnsureLayoutHasRebuilt();
            UpdateBounds();
            Vector2 delta = data.scrollDelta;
            // Screen deltas grow upwards; content moves down to scroll on.
            delta.y *= -1;
            if (m_Vertical && !m_Horizontal)
            {
                if (Mathf.Abs(delta.x) > Mathf.Abs(delta.y))
                    delta.y = delta.x;
                delta.x = 0;
            }
            if (m_Horizontal && !m_Vertical)
            {
                if (Mathf.Abs(delta.y) > Mathf.Abs(delta.x))
                    delta.x = delta.y;
                delta.y = 0;
            }
            Vector2 position = m_Content.anchoredPosition;
            position += delta * m_ScrollSensitivity;
            if (m_MovementType == MovementType.Clamped)
                position += CalculateOffset(position - m_Content.anchoredPosition);
            SetContentAnchoredPosition(position);
            UpdateBounds();
        }

        public virtual void OnInitializePotentialDrag(PointerEventData eventData) { m_Velocity = Vector2.zero; }

        public virtual void OnBeginDrag(PointerEventData eventData)
        {
            if (eventData.button != PointerEventData.InputButton.Left || !IsActive())
                return;
            UpdateBounds();
            m_PointerStartLocalCursor = Vector2.zero;
            RectTransformUtility.ScreenPointToLocalPointInRectangle(
                viewRect, eventData.position, eventData.pressEventCamera, out m_PointerStartLocalCursor);
            m_ContentStartPosition = m_Content.anchoredPosition;
            m_Dragging = true;
        }

        public virtual void OnEndDrag(PointerEventData eventData)
        {
            if (eventData.button != PointerEventData.InputButton.Left)
                return;
            m_Dragging = false;
        }

        public virtual void OnDrag(PointerEventData eventData)
        {
            if (eventData.button != PointerEventData.InputButton.Left || !IsActive())
                return;
            Vector2 localCursor;
            if (!RectTransformUtility.ScreenPointToLocalPointInRectangle(viewRect, eventData.position,
                                                                         eventData.pressEventCamera, out localCursor))
                return;
            UpdateBounds();
            Vector2 pointerDelta = localCursor - m_PointerStartLocalCursor;
            Vector2 position = m_ContentStartPosition + pointerDelta;
            // Past the bounds an elastic content follows the pointer less
            // and less.
            Vector2 offset = CalculateOffset(position - m_Content.anchoredPosition);
            position += offset;
            if (m_MovementType == MovementType.Elastic)
            {
                if (offset.x != 0)
                    position.x = position.x - RubberDelta(offset.x, m_ViewBounds.size.x);
                if (offset.y != 0)
                    position.y = position.y - RubberDelta(offset.y, m_ViewBounds.size.y);
            }
            SetContentAnchoredPosition(position);
        }

        protected virtual void SetContentAnchoredPosition(Vector2 position)
        {
            Vector2 current = m_Content.anchoredPosition;
            if (!m_Horizontal)
                position.x = current.x;
            if (!m_Vertical)
                position.y = current.y;
            if ((position - current).sqrMagnitude >= kMinimumMove)
            {
                m_Content.anchoredPosition = position;
                UpdateBounds();
            }
        }

        protected virtual void LateUpdate()
        {
            if (!m_Content)
                return;
            EnsureLayoutHasRebuilt();
            UpdateBounds();
            float deltaTime = Time.unscaledDeltaTime;
            Vector2 offset = CalculateOffset(Vector2.zero);
            if (!m_Dragging && (offset != Vector2.zero || m_Velocity != Vector2.zero))
            {
                Vector2 current = m_Content.anchoredPosition;
                Vector2 position = current;
                for (int axis = 0; axis < 2; axis++)
                {
                    if (m_MovementType == MovementType.Elastic && offset[axis] != 0)
                    {
                        float speed = m_Velocity[axis];
                        position[axis] = Mathf.SmoothDamp(current[axis], current[axis] + offset[axis], ref speed,
                                                          m_Elasticity, Mathf.Infinity, deltaTime);
                        m_Velocity[axis] = speed;
                    }
                    else if (m_Inertia)
                    {
                        m_Velocity[axis] *= Mathf.Pow(m_DecelerationRate, deltaTime);
                        if (Mathf.Abs(m_Velocity[axis]) < 1)
                            m_Velocity[axis] = 0;
                        position[axis] += m_Velocity[axis] * deltaTime;
                    }
                    else
                    {
                        m_Velocity[axis] = 0;
                    }
                }

                if (m_Velocity != Vector2.zero)
                {
                    if (m_MovementType == MovementType.Clamped)
                    {
                        offset = CalculateOffset(position - current);
                        position += offset;
                    }
                    SetContentAnchoredPosition(position);
                }
            }

            // A frame that took no time says nothing of the pointer's speed:
            // the last estimate stands.
            Vector2 now = m_Content.anchoredPosition;
            if (m_Dragging && m_Inertia && deltaTime > 0)
            {
                Vector2 newVelocity = (now - m_PrevPosition) / deltaTime;
                m_Velocity = Vector2.Lerp(m_Velocity, newVelocity, deltaTime * 10);
            }

            if (m_ViewBounds != m_PrevViewBounds || m_ContentBounds != m_PrevContentBounds || now != m_PrevPosition)
            {
                UpdateScrollbars(offset);
                m_OnValueChanged.Invoke(new Vector2(NormalizedPositionOnAxis(0), NormalizedPositionOnAxis(1)));
                UpdatePrevData();
            }
        }

        void UpdatePrevData()
        {
            if (m_Content == null)
                m_PrevPosition = Vector2.zero;
            else
                m_PrevPosition = m_Content.anchoredPosition;
            m_PrevViewBounds = m_ViewBounds;
            m_PrevContentBounds = m_ContentBounds;
        }

        // The handles shrink while the content is stretched past its bounds.
        void UpdateScrollbars(Vector2 offset)
        {
            if (m_HorizontalScrollbar)
            {
                if (m_ContentBounds.size.x > 0)
                    m_HorizontalScrollbar.size =
                        Mathf.Clamp01((m_ViewBounds.size.x - Mathf.Abs(offset.x)) / m_ContentBounds.size.x);
                else
                    m_HorizontalScrollbar.size = 1;
                m_HorizontalScrollbar.value = NormalizedPositionOnAxis(0);
            }
            if (m_VerticalScrollbar)
            {
                if (m_ContentBounds.size.y > 0)
                    m_VerticalScrollbar.size =
                        Mathf.Clamp01((m_ViewBounds.size.y - Mathf.Abs(offset.y)) / m_ContentBounds.size.y);
                else
                    m_VerticalScrollbar.size = 1;
                m_VerticalScrollbar.value = NormalizedPositionOnAxis(1);
            }
        }

        void SetHorizontalNormalizedPosition(float value) { SetNormalizedPosition(value, 0); }

        void SetVerticalNormalizedPosition(float value) { SetNormalizedPosition(value, 1); }

        void SetNormalizedPosition(float value, int axis)
        {
            EnsureLayoutHasRebuilt();
            UpdateBounds();
            float hiddenLength = m_ContentBounds.size[axis] - m_ViewBounds.size[axis];
            float contentBoundsMinPosition = m_ViewBounds.min[axis] - value * hiddenLength;
            Vector3 localPosition = m_Content.localPosition;
            float newLocalPosition = localPosition[axis] + contentBoundsMinPosition - m_ContentBounds.min[axis];
            if (Mathf.Abs(localPosition[axis] - newLocalPosition) > 0.01f)
            {
                localPosition[axis] = newLocalPosition;
                m_Content.localPosition = localPosition;
                m_Velocity[axis] = 0;
                UpdateBounds();
            }
        }

        static float RubberDelta(float overStretching, float viewSize)
        {
            return (1 - (1 / ((Mathf.Abs(overStretching) * 0.55f / viewSize) + 1))) * viewSize *
                   Mathf.Sign(overStretching);
        }

        // Scrolling is possible only where the content is larger than the
        // view; the content's pivot decides on which side the room goes.
        void UpdateBounds()
        {
            Rect view = viewRect.rect;
            m_ViewBounds = new Bounds(view.center, view.size);
            m_ContentBounds = GetBounds();
            if (m_Content == null)
                return;
            Vector3 contentSize = m_ContentBounds.size;
            Vector3 contentPos = m_ContentBounds.center;
            Vector3 excess = m_ViewBounds.size - contentSize;
            if (excess.x > 0)
            {
                contentPos.x -= excess.x * (m_Content.pivot.x - 0.5f);
                contentSize.x = m_ViewBounds.size.x;
            }
            if (excess.y > 0)
            {
                contentPos.y -= excess.y * (m_Content.pivot.y - 0.5f);
                contentSize.y = m_ViewBounds.size.y;
            }
            m_ContentBounds.size = contentSize;
            m_ContentBounds.center = contentPos;
        }

        Bounds GetBounds()
        {
            if (m_Content == null)
                return new Bounds();
            var vMin = new Vector3(float.MaxValue, float.MaxValue, float.MaxValue);
            var vMax = new Vector3(float.MinValue, float.MinValue, float.MinValue);
            Matrix4x4 toLocal = viewRect.worldToLocalMatrix;
            m_Content.GetWorldCorners(m_Corners);
            for (int j = 0; j < 4; j++)
            {
                Vector3 v = toLocal.MultiplyPoint3x4(m_Corners[j]);
                vMin = Vector3.Min(v, vMin);
                vMax = Vector3.Max(v, vMax);
            }
            // The same box as one at the minimum grown to take in the maximum.
            var bounds = new Bounds();
            bounds.SetMinMax(vMin, vMax);
            return bounds;
        }

        Vector2 CalculateOffset(Vector2 delta)
        {
            Vector2 offset = Vector2.zero;
            if (m_MovementType == MovementType.Unrestricted)
                return offset;
            Vector2 min = m_ContentBounds.min;
            Vector2 max = m_ContentBounds.max;
            if (m_Horizontal)
            {
                min.x += delta.x;
                max.x += delta.x;
                if (min.x > m_ViewBounds.min.x)
                    offset.x = m_ViewBounds.min.x - min.x;
                else if (max.x < m_ViewBounds.max.x)
                    offset.x = m_ViewBounds.max.x - max.x;
            }
            if (m_Vertical)
            {
                min.y += delta.y;
                max.y += delta.y;
                if (max.y < m_ViewBounds.max.y)
                    offset.y = m_ViewBounds.max.y - max.y;
                else if (min.y > m_ViewBounds.min.y)
                    offset.y = m_ViewBounds.min.y - min.y;
            }
            return offset;
        }
    }
}
