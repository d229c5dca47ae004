using System;
using System.Collections;
using VantuEngine.Events;
using VantuEngine.EventSystems;

namespace VantuEngine.UI
{
    // A handle sliding inside its parent: the value is its position, the
    // size its share of the track. It is dragged, paged towards a pointer
    // held on the track once per frame, and moved by navigation.
    [AddComponentMenu("UI/Scrollbar")]
    public class Scrollbar : Selectable,
                             IBeginDragHandler,
                             IDragHandler,
                             IInitializePotentialDragHandler,
                             ICanvasElement
    {
        public enum Direction
        {
            LeftToRight = 0,
            RightToLeft = 1,
            BottomToTop = 2,
            TopToBottom = 3,
        }

        [Serializable]
        public class ScrollEvent : VantuEvent<float>
        {
        }

        enum Axis
        {
            Horizontal = 0,
            Vertical = 1,
        }

        [SerializeField]
        RectTransform m_HandleRect;
        [SerializeField]
        Direction m_Direction = Direction.LeftToRight;
        [Range(0f, 1f)]
        [SerializeField]
        float m_Value = 1;
        [Range(0f, 1f)]
        [SerializeField]
        float m_Size = 0.2f;
        [Range(0, 11)]
        [SerializeField]
        int m_NumberOfSteps = 0;
        [SerializeField]
        ScrollEvent m_OnValueChanged = new ScrollEvent();

        RectTransform m_ContainerRect;
        Vector2 m_Offset = Vector2.zero;
        DrivenRectTransformTracker m_Tracker;
        Coroutine m_PointerDownRepeat;
        bool isPointerDownAndNotDragging = false;

        protected Scrollbar()
        {
        }

        public RectTransform handleRect
        {
            get
            {
                return m_HandleRect;
            }
            set
            {
                if (SetPropertyUtility.SetClass(ref m_HandleRect, value))
                {
                    UpdateCachedReferences();
                    UpdateVisuals();
                }
            }
        }

        public Direction direction
        {
            get
            {
                return m_Direction;
            }
            set
            {
                if (SetPropertyUtility.SetStruct(ref m_Direction, value))
                    UpdateVisuals();
            }
        }

        public float value
        {
            get
            {
                float val = m_Value;
                if (m_NumberOfSteps > 1)
                    val = Mathf.Round(val * (m_NumberOfSteps - 1)) / (m_NumberOfSteps - 1);
                return val;
            }
            set
            {
                Set(value);
            }
        }

        public float size
        {
            get
            {
                return m_Size;
            }
            set
            {
                if (SetPropertyUtility.SetStruct(ref m_Size, Mathf.Clamp01(value)))
                    UpdateVisuals();
            }
        }

        public int numberOfSteps
        {
            get
            {
                return m_NumberOfSteps;
            }
            set
            {
                if (SetPropertyUtility.SetStruct(ref m_NumberOfSteps, value))
                {
                    Set(m_Value);
                    UpdateVisuals();
                }
            }
        }

        public ScrollEvent onValueChanged
        {
            get
            {
                return m_OnValueChanged;
            }
            set
            {
                m_OnValueChanged = value;
            }
        }

        public float stepSize
        {
            get
            {
                return (m_NumberOfSteps > 1) ? 1f / (m_NumberOfSteps - 1) : 0.1f;
            }
        }

        Axis axis
        {
            get
            {
                return (m_Direction == Direction.LeftToRight || m_Direction == Direction.RightToLeft) ? Axis.Horizontal
                                                                                                      : Axis.Vertical;
            }
        }

        bool reverseValue
        {
            get
            {
                return m_Direction == Direction.RightToLeft || m_Direction == Direction.TopToBottom;
            }
        }

        public virtual void Rebuild(CanvasUpdate executing)
        {
        }

        protected override void OnEnable()
        {
            base.OnEnable();
            UpdateCachedReferences();
            Set(m_Value, false);
            UpdateVisuals();
        }

        protected override void OnDisable()
        {
            m_Tracker.Clear();
            base.OnDisable();
        }

        protected override void OnRectTransformDimensionsChange() { UpdateVisuals(); }

        void UpdateCachedReferences()
        {
            if (m_HandleRect && m_HandleRect.parent != null)
                m_ContainerRect = m_HandleRect.parent.GetComponent<RectTransform>();
            else
                m_ContainerRect = null;
        }

        protected void Set(float input) { Set(input, true); }

        // The old unstepped value is compared with the new stepped one, so
        // with steps in use setting a value again can notify again.
        protected void Set(float input, bool sendCallback)
        {
            float currentValue = m_Value;
            m_Value = Mathf.Clamp01(input);
            if (currentValue == value)
                return;
            UpdateVisuals();
            if (sendCallback)
                m_OnValueChanged.Invoke(value);
        }

        void UpdateVisuals()
        {
            m_Tracker.Clear();
            if (m_ContainerRect == null)
                return;
            m_Tracker.Add(this, m_HandleRect, DrivenTransformProperties.Anchors);
            Vector2 anchorMin = Vector2.zero;
            Vector2 anchorMax = Vector2.one;
            int i = (int)axis;
            float movement = value * (1 - m_Size);
            if (reverseValue)
            {
                anchorMin[i] = 1 - movement - m_Size;
                anchorMax[i] = 1 - movement;
            }
            else
            {
                anchorMin[i] = movement;
                anchorMax[i] = movement + m_Size;
            }
            m_HandleRect.anchorMin = anchorMin;
            m_HandleRect.anchorMax = anchorMax;
        }

        void UpdateDrag(PointerEventData eventData)
        {
            if (eventData.button != PointerEventData.InputButton.Left || m_ContainerRect == null)
                return;
            Vector2 localCursor;
            if (!RectTransformUtility.ScreenPointToLocalPointInRectangle(m_ContainerRect, eventData.position,
                                                                         eventData.pressEventCamera, out localCursor))
                return;
            Vector2 handleCenterRelativeToContainerCorner = localCursor - m_Offset - m_ContainerRect.rect.position;
            // Only the part of the handle's size that comes from its anchors
            // moves with the value.
            Vector2 handleCorner =
                handleCenterRelativeToContainerCorner - (m_HandleRect.rect.size - m_HandleRect.sizeDelta) * 0.5f;
            float parentSize = axis == Axis.Horizontal ? m_ContainerRect.rect.width : m_ContainerRect.rect.height;
            float remainingSize = parentSize * (1 - m_Size);
            if (remainingSize <= 0)
                return;
            switch (m_Direction)
            {
                case Direction.LeftToRight:
                    Set(handleCorner.x / remainingSize);
                    break;
                case Direction.RightToLeft:
                    Set(1f - handleCorner.x / remainingSize);
                    break;
                case Direction.BottomToTop:
                    Set(handleCorner.y / remainingSize);
                    break;
                case Direction.TopToBottom:
                    Set(1f - handleCorner.y / remainingSize);
                    break;
            }
        }

        bool MayDrag(PointerEventData eventData)
        {
            return IsActive() && IsInteractable() && eventData.button == PointerEventData.InputButton.Left;
        }

        public virtual void OnBeginDrag(PointerEventData eventData)
        {
            // A drag ends the page repeat of the press that started it.
            isPointerDownAndNotDragging = false;
            if (!MayDrag(eventData) || m_ContainerRect == null)
                return;
            m_Offset = Vector2.zero;
            Vector2 localMousePos;
            if (RectTransformUtility.RectangleContainsScreenPoint(m_HandleRect, eventData.position,
                                                                  eventData.enterEventCamera) &&
                RectTransformUtility.ScreenPointToLocalPointInRectangle(m_HandleRect, eventData.position,
                                                                        eventData.pressEventCamera, out localMousePos))
                m_Offset = localMousePos - m_HandleRect.rect.center;
        }

        public virtual void OnDrag(PointerEventData eventData)
        {
            if (!MayDrag(eventData) || m_ContainerRect == null)
                return;
            UpdateDrag(eventData);
        }

        public override void OnPointerDown(PointerEventData eventData)
        {
            if (!MayDrag(eventData))
                return;
            base.OnPointerDown(eventData);
            isPointerDownAndNotDragging = true;
            m_PointerDownRepeat = StartCoroutine(ClickRepeat(eventData));
        }

        // Pages by one size towards the pointer at each end of frame while
        // the pointer is held outside the handle.
        protected IEnumerator ClickRepeat(PointerEventData eventData)
        {
            while (isPointerDownAndNotDragging)
            {
                Vector2 localMousePos;
                if (!RectTransformUtility.RectangleContainsScreenPoint(m_HandleRect, eventData.position,
                                                                       eventData.enterEventCamera) &&
                    RectTransformUtility.ScreenPointToLocalPointInRectangle(
                        m_HandleRect, eventData.position, eventData.pressEventCamera, out localMousePos))
                {
                    float axisCoordinate = axis == Axis.Horizontal ? localMousePos.x : localMousePos.y;
                    if (axisCoordinate < 0)
                        value -= m_Size;
                    else
                        value += m_Size;
                }
                yield return new WaitForEndOfFrame();
            }
            StopCoroutine(m_PointerDownRepeat);
        }

        public override void OnPointerUp(PointerEventData eventData)
        {
            base.OnPointerUp(eventData);
            isPointerDownAndNotDragging = false;
        }

        public override void OnMove(AxisEventData eventData)
        {
            // Idle, or moved across its axis or to a neighbour, it navigates as any selectable does.
            int steps = IsActive() && IsInteractable()
                            ? AxisNavigation.MoveSteps(this, eventData.moveDir, axis == Axis.Horizontal, reverseValue)
                            : 0;
            if (steps != 0)
                Set(value + steps * stepSize);
            else
                base.OnMove(eventData);
        }

        public override Selectable FindSelectableOnLeft()
        {
            return AxisNavigation.NoNeighbour(this, axis == Axis.Horizontal) ? null : base.FindSelectableOnLeft();
        }

        public override Selectable FindSelectableOnRight()
        {
            return AxisNavigation.NoNeighbour(this, axis == Axis.Horizontal) ? null : base.FindSelectableOnRight();
        }

        public override Selectable FindSelectableOnUp()
        {
            return AxisNavigation.NoNeighbour(this, axis == Axis.Vertical) ? null : base.FindSelectableOnUp();
        }

        public override Selectable FindSelectableOnDown()
        {
            return AxisNavigation.NoNeighbour(this, axis == Axis.Vertical) ? null : base.FindSelectableOnDown();
        }

        public virtual void OnInitializePotentialDrag(PointerEventData eventData)
        {
            eventData.useDragThreshold = false;
        }

        public void SetDirection(Direction direction, bool includeRectLayouts)
        {
            Axis oldAxis = axis;
            bool oldReverse = reverseValue;
            this.direction = direction;
            if (!includeRectLayouts)
                return;
            AxisNavigation.FlipLayout(transform as RectTransform, axis != oldAxis, reverseValue != oldReverse, (int)axis);
        }
    }
}
