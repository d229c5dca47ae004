using VantuEngine.EventSystems;

namespace VantuEngine.UI
{
    // Sizes its own rect to the minimum or preferred size its layout
    // elements report, so a text or a group grows with its content.
    [AddComponentMenu("Layout/Content Size Fitter", 141)]
    [ExecuteInEditMode]
    [RequireComponent(typeof(RectTransform))]
    public class ContentSizeFitter : UIBehaviour, ILayoutSelfController
    {
        public enum FitMode
        {
            Unconstrained = 0,
            MinSize = 1,
            PreferredSize = 2
        }

        [SerializeField]
        protected FitMode m_HorizontalFit = FitMode.Unconstrained;

        [SerializeField]
        protected FitMode m_VerticalFit = FitMode.Unconstrained;

        [System.NonSerialized]
        RectTransform m_Rect;

        DrivenRectTransformTracker m_Tracker;

        public FitMode horizontalFit
        {
            get { return m_HorizontalFit; }
            set
            {
                if (SetPropertyUtility.SetStruct(ref m_HorizontalFit, value))
                    SetDirty();
            }
        }

        public FitMode verticalFit
        {
            get { return m_VerticalFit; }
            set
            {
                if (SetPropertyUtility.SetStruct(ref m_VerticalFit, value))
                    SetDirty();
            }
        }

        RectTransform rectTransform
        {
            get
            {
                if (m_Rect == null)
                    m_Rect = GetComponent<RectTransform>();
                return m_Rect;
            }
        }

        protected ContentSizeFitter()
        {
        }

        protected override void OnEnable()
        {
            base.OnEnable();
            SetDirty();
        }

        protected override void OnDisable()
        {
            m_Tracker.Clear();
            LayoutRebuilder.MarkLayoutForRebuild(rectTransform);
            base.OnDisable();
        }

        protected override void OnRectTransformDimensionsChange()
        {
            SetDirty();
        }

        void HandleSelfFittingAlongAxis(int axis)
        {
            FitMode fitting = axis == 0 ? horizontalFit : verticalFit;
            if (fitting == FitMode.Unconstrained)
                return;
            m_Tracker.Add(this, rectTransform,
                          axis == 0 ? DrivenTransformProperties.SizeDeltaX : DrivenTransformProperties.SizeDeltaY);
            // Exactly that size along the axis, whatever the anchors.
            if (fitting == FitMode.MinSize)
                rectTransform.SetSizeWithCurrentAnchors((RectTransform.Axis)axis,
                                                        LayoutUtility.GetMinSize(m_Rect, axis));
            else
                rectTransform.SetSizeWithCurrentAnchors((RectTransform.Axis)axis,
                                                        LayoutUtility.GetPreferredSize(m_Rect, axis));
        }

        // Both axes stay recorded: the tracker is cleared before the
        // horizontal one only.
        public virtual void SetLayoutHorizontal()
        {
            m_Tracker.Clear();
            HandleSelfFittingAlongAxis(0);
        }

        public virtual void SetLayoutVertical()
        {
            HandleSelfFittingAlongAxis(1);
        }

        protected void SetDirty()
        {
            if (!IsActive())
                return;
            LayoutRebuilder.MarkLayoutForRebuild(rectTransform);
        }
    }

    // Keeps its own rect at a width-to-height ratio: one side follows the
    // other, or the rect fits inside or covers its parent, centred.
    [AddComponentMenu("Layout/Aspect Ratio Fitter", 142)]
    [ExecuteInEditMode]
    [RequireComponent(typeof(RectTransform))]
    public class AspectRatioFitter : UIBehaviour, ILayoutSelfController
    {
        public enum AspectMode
        {
            None = 0,
            WidthControlsHeight = 1,
            HeightControlsWidth = 2,
            FitInParent = 3,
            EnvelopeParent = 4
        }

        [SerializeField]
        AspectMode m_AspectMode = AspectMode.None;

        [SerializeField]
        float m_AspectRatio = 1;

        [System.NonSerialized]
        RectTransform m_Rect;

        DrivenRectTransformTracker m_Tracker;

        public AspectMode aspectMode
        {
            get { return m_AspectMode; }
            set
            {
                if (SetPropertyUtility.SetStruct(ref m_AspectMode, value))
                    SetDirty();
            }
        }

        public float aspectRatio
        {
            get { return m_AspectRatio; }
            set
            {
                if (SetPropertyUtility.SetStruct(ref m_AspectRatio, value))
                    SetDirty();
            }
        }

        RectTransform rectTransform
        {
            get
            {
                if (m_Rect == null)
                    m_Rect = GetComponent<RectTransform>();
                return m_Rect;
            }
        }

        protected AspectRatioFitter()
        {
        }

        protected override void OnEnable()
        {
            base.OnEnable();
            SetDirty();
        }

        protected override void OnDisable()
        {
            m_Tracker.Clear();
            LayoutRebuilder.MarkLayoutForRebuild(rectTransform);
            base.OnDisable();
        }

        protected override void OnRectTransformDimensionsChange()
        {
            UpdateRect();
        }

        void UpdateRect()
        {
            if (!IsActive())
                return;
            m_Tracker.Clear();
            // A ratio that is not above 0 has no size to give: the rect stays
            // as it is rather than becoming infinite or negative.
            if (!(m_AspectRatio > 0))
                return;
            switch (m_AspectMode)
            {
                case AspectMode.HeightControlsWidth:
                    m_Tracker.Add(this, rectTransform, DrivenTransformProperties.SizeDeltaX);
                    rectTransform.SetSizeWithCurrentAnchors(RectTransform.Axis.Horizontal,
                                                            rectTransform.rect.height * m_AspectRatio);
                    break;
                case AspectMode.WidthControlsHeight:
                    m_Tracker.Add(this, rectTransform, DrivenTransformProperties.SizeDeltaY);
                    rectTransform.SetSizeWithCurrentAnchors(RectTransform.Axis.Vertical,
                                                            rectTransform.rect.width / m_AspectRatio);
                    break;
                case AspectMode.FitInParent:
                case AspectMode.EnvelopeParent:
                {
                    m_Tracker.Add(this, rectTransform,
                                  DrivenTransformProperties.Anchors | DrivenTransformProperties.AnchoredPositionX |
                                      DrivenTransformProperties.AnchoredPositionY |
                                      DrivenTransformProperties.SizeDeltaX | DrivenTransformProperties.SizeDeltaY);
                    rectTransform.anchorMin = Vector2.zero;
                    rectTransform.anchorMax = Vector2.one;
                    rectTransform.anchoredPosition = Vector2.zero;
                    Vector2 sizeDelta = Vector2.zero;
                    Vector2 parentSize = GetParentSize();
                    if ((parentSize.y * aspectRatio < parentSize.x) ^ (m_AspectMode == AspectMode.FitInParent))
                        sizeDelta.y = GetSizeDeltaToProduceSize(parentSize.x / aspectRatio, 1);
                    else
                        sizeDelta.x = GetSizeDeltaToProduceSize(parentSize.y * aspectRatio, 0);
                    rectTransform.sizeDelta = sizeDelta;
                    break;
                }
            }
        }

        float GetSizeDeltaToProduceSize(float size, int axis)
        {
            return size - GetParentSize()[axis] * (rectTransform.anchorMax[axis] - rectTransform.anchorMin[axis]);
        }

        Vector2 GetParentSize()
        {
            var parent = rectTransform.parent as RectTransform;
            if (!parent)
                return Vector2.zero;
            return parent.rect.size;
        }

        public virtual void SetLayoutHorizontal()
        {
        }

        public virtual void SetLayoutVertical()
        {
        }

        protected void SetDirty()
        {
            if (!IsActive())
                return;
            UpdateRect();
        }
    }
}
