using System;
using VantuEngine.Events;
using VantuEngine.EventSystems;

namespace VantuEngine.UI
{
    // Edits a number between two ends: the fill's and the handle's anchors
    // (or a filled image's amount) show it; presses, drags and navigation
    // moves along its axis change it.
    [AddComponentMenu("UI/Slider")]
    public class Slider : Selectable, IDragHandler, IInitializePotentialDragHandler, ICanvasElement
    {
        public enum Direction
        {
            LeftToRight = 0,
            RightToLeft = 1,
            BottomToTop = 2,
            TopToBottom = 3,
        }

        [Serializable]
        public class SliderEvent : VantuEvent<float>
        {
        }

        enum Axis
        {
            Horizontal = 0,
            Vertical = 1,
        }

        [SerializeField]
        RectTransform m_FillRect;
        [SerializeField]
        RectTransform m_HandleRect;
        [SerializeField]
        Direction m_Direction = Direction.LeftToRight;
        [SerializeField]
        float m_MinValue = 0;
        [SerializeField]
        float m_MaxValue = 1;
        [SerializeField]
        bool m_WholeNumbers = false;
        [SerializeField]
        float m_Value = 1;
        [SerializeField]
        SliderEvent m_OnValueChanged = new SliderEvent();

        Image m_FillImage;
        Transform m_FillTransform;
        RectTransform m_FillContainerRect;
        Transform m_HandleTransform;
        RectTransform m_HandleContainerRect;
        Vector2 m_Offset = Vector2.zero;
        DrivenRectTransformTracker m_Tracker;

        protected Slider()
        {
        }

        public RectTransform fillRect
        {
            get
            {
                return m_FillRect;
            }
            set
            {
                if (SetPropertyUtility.SetClass(ref m_FillRect, value))
                {
                    UpdateCachedReferences();
                    UpdateVisuals();
                }
            }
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

        public float minValue
        {
            get
            {
                return m_MinValue;
            }
            set
            {
                if (SetPropertyUtility.SetStruct(ref m_MinValue, value))
                {
                    Set(m_Value, true);
                    UpdateVisuals();
                }
            }
        }

        public float maxValue
        {
            get
            {
                return m_MaxValue;
            }
            set
            {
                if (SetPropertyUtility.SetStruct(ref m_MaxValue, value))
                {
                    Set(m_Value, true);
                    UpdateVisuals();
                }
            }
        }

        public bool wholeNumbers
        {
            get
            {
                return m_WholeNumbers;
            }
            set
            {
                if (SetPropertyUtility.SetStruct(ref m_WholeNumbers, value))
                {
                    Set(m_Value, true);
                    UpdateVisuals();
                }
            }
        }

        public float value
        {
            get
            {
                return m_WholeNumbers ? Mathf.Round(m_Value) : m_Value;
            }
            set
            {
                Set(value, true);
            }
        }

        public float normalizedValue
        {
            get
            {
                if (Mathf.Approximately(m_MinValue, m_MaxValue))
                    return 0;
                return Mathf.InverseLerp(m_MinValue, m_MaxValue, value);
            }
            set
            {
                this.value = m_MinValue + (m_MaxValue - m_MinValue) * Mathf.Clamp01(value);
            }
        }

        public SliderEvent onValueChanged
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
                return m_WholeNumbers ? 1 : (m_MaxValue - m_MinValue) * 0.1f;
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
            // A stored value outside the range is brought into it silently.
            Set(m_Value, false);
            UpdateVisuals();
        }

        protected override void OnDisable()
        {
            m_Tracker.Clear();
            base.OnDisable();
        }

        protected override void OnRectTransformDimensionsChange() { UpdateVisuals(); }

        // A rect without a parent leaves its container reference as it was.
        void UpdateCachedReferences()
        {
            if (m_FillRect)
            {
                m_FillTransform = m_FillRect.transform;
                m_FillImage = m_FillRect.GetComponent<Image>();
                if (m_FillTransform.parent != null)
                    m_FillContainerRect = m_FillTransform.parent.GetComponent<RectTransform>();
            }
            else
            {
                m_FillContainerRect = null;
                m_FillImage = null;
            }

            if (m_HandleRect)
            {
                m_HandleTransform = m_HandleRect.transform;
                if (m_HandleTransform.parent != null)
                    m_HandleContainerRect = m_HandleTransform.parent.GetComponent<RectTransform>();
            }
            else
            {
                m_HandleContainerRect = null;
            }
        }

        protected void Set(float input) { Set(input, true); }

        protected void Set(float input, bool sendCallback)
        {
            float newValue = Mathf.Clamp(input, m_MinValue, m_MaxValue);
            if (m_WholeNumbers)
                newValue = Mathf.Round(newValue);
            if (m_Value == newValue)
                return;
            m_Value = newValue;
            UpdateVisuals();
            if (sendCallback)
                m_OnValueChanged.Invoke(newValue);
        }

        void UpdateVisuals()
        {
            m_Tracker.Clear();
            int i = (int)axis;
            if (m_FillContainerRect != null)
            {
                m_Tracker.Add(this, m_FillRect, DrivenTransformProperties.Anchors);
                Vector2 anchorMin = Vector2.zero;
                Vector2 anchorMax = Vector2.one;
                if (m_FillImage != null && m_FillImage.type == Image.Type.Filled)
                {
                    m_FillImage.fillAmount = normalizedValue;
                }
                else if (reverseValue)
                {
                    anchorMin[i] = 1 - normalizedValue;
                }
                else
                {
                    anchorMax[i] = normalizedValue;
                }
                m_FillRect.anchorMin = anchorMin;
                m_FillRect.anchorMax = anchorMax;
            }

            if (m_HandleContainerRect != null)
            {
                m_Tracker.Add(this, m_HandleRect, DrivenTransformProperties.Anchors);
                Vector2 anchorMin = Vector2.zero;
                Vector2 anchorMax = Vector2.one;
                anchorMin[i] = anchorMax[i] = reverseValue ? (1 - normalizedValue) : normalizedValue;
                m_HandleRect.anchorMin = anchorMin;
                m_HandleRect.anchorMax = anchorMax;
            }
        }

        void UpdateDrag(PointerEventData eventData, Camera cam)
        {
            RectTransform clickRect = m_HandleContainerRect != null ? m_HandleContainerRect : m_FillContainerRect;
            int i = (int)axis;
            if (clickRect == null || !(clickRect.rect.size[i] > 0))
                return;
            Vector2 localCursor;
            if (!RectTransformUtility.ScreenPointToLocalPointInRectangle(clickRect, eventData.position, cam,
                                                                         out localCursor))
                return;
            localCursor -= clickRect.rect.position;
            float along = Mathf.Clamp01((localCursor - m_Offset)[i] / clickRect.rect.size[i]);
            normalizedValue = reverseValue ? 1f - along : along;
        }

        bool MayDrag(PointerEventData eventData)
        {
            return IsActive() && IsInteractable() && eventData.button == PointerEventData.InputButton.Left;
        }

        // A press on the handle keeps the value and remembers where the
        // handle was grabbed; a press elsewhere jumps to the pressed point.
        public override void OnPointerDown(PointerEventData eventData)
        {
            if (!MayDrag(eventData))
                return;
            base.OnPointerDown(eventData);
            m_Offset = Vector2.zero;
            if (m_HandleContainerRect != null && RectTransformUtility.RectangleContainsScreenPoint(
                                                     m_HandleRect, eventData.position, eventData.enterEventCamera))
            {
                Vector2 localMousePos;
                if (RectTransformUtility.ScreenPointToLocalPointInRectangle(
                        m_HandleRect, eventData.position, eventData.pressEventCamera, out localMousePos))
                    m_Offset = localMousePos;
                return;
            }
            UpdateDrag(eventData, eventData.pressEventCamera);
        }

        public virtual void OnDrag(PointerEventData eventData)
        {
            if (!MayDrag(eventData))
                return;
            UpdateDrag(eventData, eventData.pressEventCamera);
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

        // Along its own axis an automatically navigated slider has no
        // neighbour, so moves along it always change the value.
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
