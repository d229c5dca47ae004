using System;
using System.Collections.Generic;
using VantuEngine.EventSystems;
using VantuEngine.Serialization;

namespace VantuEngine.UI
{
    // Sizes and places the child rects of its own rect, and reports the
    // sizes its children add up to so that enclosing groups and fitters can
    // size it in turn.
    [ExecuteInEditMode]
    [RequireComponent(typeof(RectTransform))]
    public abstract class LayoutGroup : UIBehaviour, ILayoutElement, ILayoutGroup
    {
        [SerializeField]
        protected RectOffset m_Padding = new RectOffset();

        [FormerlySerializedAs("m_Alignment")]
        [SerializeField]
        protected TextAnchor m_ChildAlignment = TextAnchor.UpperLeft;

        [NonSerialized]
        RectTransform m_Rect;

        protected DrivenRectTransformTracker m_Tracker;

        Vector2 m_TotalMinSize = Vector2.zero;
        Vector2 m_TotalPreferredSize = Vector2.zero;
        Vector2 m_TotalFlexibleSize = Vector2.zero;

        [NonSerialized]
        List<RectTransform> m_RectChildren = new List<RectTransform>();

        public RectOffset padding
        {
            get { return m_Padding; }
            set { SetProperty(ref m_Padding, value); }
        }

        public TextAnchor childAlignment
        {
            get { return m_ChildAlignment; }
            set { SetProperty(ref m_ChildAlignment, value); }
        }

        protected RectTransform rectTransform
        {
            get
            {
                if (m_Rect == null)
                    m_Rect = GetComponent<RectTransform>();
                return m_Rect;
            }
        }

        protected List<RectTransform> rectChildren
        {
            get { return m_RectChildren; }
        }

        public virtual void CalculateLayoutInputHorizontal()
        {
            m_RectChildren.Clear();
            RectTransform own = rectTransform;
            List<RectTransform> cached = LayoutRebuilder.CachedChildren(own);
            int count = cached != null ? cached.Count : own.childCount;
            List<Component> ignorers = ComponentListPool.Get();
            for (int i = 0; i < count; i++)
            {
                RectTransform rect = cached != null ? cached[i] : own.GetChild(i) as RectTransform;
                if (rect == null || !rect.gameObject.activeInHierarchy)
                    continue;
                if (!LayoutRebuilder.IgnoresLayout(rect, ignorers))
                    m_RectChildren.Add(rect);
            }
            ComponentListPool.Release(ignorers);
            m_Tracker.Clear();
        }

        public abstract void CalculateLayoutInputVertical();

        public virtual float minWidth
        {
            get { return GetTotalMinSize(0); }
        }

        public virtual float preferredWidth
        {
            get { return GetTotalPreferredSize(0); }
        }

        public virtual float flexibleWidth
        {
            get { return GetTotalFlexibleSize(0); }
        }

        public virtual float minHeight
        {
            get { return GetTotalMinSize(1); }
        }

        public virtual float preferredHeight
        {
            get { return GetTotalPreferredSize(1); }
        }

        public virtual float flexibleHeight
        {
            get { return GetTotalFlexibleSize(1); }
        }

        public virtual int layoutPriority
        {
            get { return 0; }
        }

        public abstract void SetLayoutHorizontal();
        public abstract void SetLayoutVertical();

        protected LayoutGroup()
        {
            if (m_Padding == null)
                m_Padding = new RectOffset();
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

        protected override void OnDidApplyAnimationProperties()
        {
            SetDirty();
        }

        protected float GetTotalMinSize(int axis)
        {
            return m_TotalMinSize[axis];
        }

        protected float GetTotalPreferredSize(int axis)
        {
            return m_TotalPreferredSize[axis];
        }

        protected float GetTotalFlexibleSize(int axis)
        {
            return m_TotalFlexibleSize[axis];
        }

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.AggressiveInlining)]
        static float AlignmentFactor(TextAnchor alignment, int axis)
        {
            return axis == 0 ? ((int)alignment % 3) * 0.5f : ((int)alignment / 3) * 0.5f;
        }

        // A negative surplus moves the children the other way: centred
        // children overflow on both sides.
        protected float GetStartOffset(int axis, float requiredSpaceWithoutPadding)
        {
            return StartOffset(axis, requiredSpaceWithoutPadding, rectTransform.rect.size[axis],
                               axis == 0 ? padding.left : padding.top,
                               axis == 0 ? padding.horizontal : padding.vertical);
        }

        // The same with the rect's size and padding read once by the caller.
        internal float StartOffset(int axis, float requiredSpaceWithoutPadding, float availableSpace,
                                   float paddingStart, float paddingTotal)
        {
            float surplusSpace = availableSpace - (requiredSpaceWithoutPadding + paddingTotal);
            return paddingStart + surplusSpace * AlignmentFactor(m_ChildAlignment, axis);
        }

        protected void SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis)
        {
            m_TotalMinSize[axis] = totalMin;
            m_TotalPreferredSize[axis] = totalPreferred;
            m_TotalFlexibleSize[axis] = totalFlexible;
        }

        // Positions run from the left edge rightwards and from the top edge
        // downwards.
        protected void SetChildAlongAxis(RectTransform rect, int axis, float pos, float size)
        {
            if (rect == null)
                return;
            m_Tracker.Add(this, rect,
                          DrivenTransformProperties.Anchors | DrivenTransformProperties.AnchoredPositionX |
                              DrivenTransformProperties.AnchoredPositionY | DrivenTransformProperties.SizeDeltaX |
                              DrivenTransformProperties.SizeDeltaY);
            rect.SetInsetAndSizeFromParentEdge(axis == 0 ? RectTransform.Edge.Left : RectTransform.Edge.Top, pos,
                                               size);
        }

        bool isRootLayoutGroup
        {
            get
            {
                Transform parent = transform.parent;
                if (parent == null)
                    return true;
                return parent.GetComponent(typeof(ILayoutGroup)) == null;
            }
        }

        // A nested group is laid out again by the group above it.
        protected override void OnRectTransformDimensionsChange()
        {
            base.OnRectTransformDimensionsChange();
            if (isRootLayoutGroup)
                SetDirty();
        }

        protected virtual void OnTransformChildrenChanged()
        {
            SetDirty();
        }

        protected void SetProperty<T>(ref T currentValue, T newValue)
        {
            if ((currentValue == null && newValue == null) || (currentValue != null && currentValue.Equals(newValue)))
                return;
            currentValue = newValue;
            SetDirty();
        }

        protected void SetDirty()
        {
            if (!IsActive())
                return;
            LayoutRebuilder.MarkLayoutForRebuild(rectTransform);
        }
    }

    // Children side by side or stacked: space goes first to the way from
    // minimum to preferred sizes, in the same proportion for all, and only
    // space past the total preferred size to the flexible children.
    public abstract class HorizontalOrVerticalLayoutGroup : LayoutGroup
    {
        [SerializeField]
        protected float m_Spacing = 0;

        [SerializeField]
        protected bool m_ChildForceExpandWidth = true;

        [SerializeField]
        protected bool m_ChildForceExpandHeight = true;

        public float spacing
        {
            get { return m_Spacing; }
            set { SetProperty(ref m_Spacing, value); }
        }

        public bool childForceExpandWidth
        {
            get { return m_ChildForceExpandWidth; }
            set { SetProperty(ref m_ChildForceExpandWidth, value); }
        }

        public bool childForceExpandHeight
        {
            get { return m_ChildForceExpandHeight; }
            set { SetProperty(ref m_ChildForceExpandHeight, value); }
        }

        void GetChildSizes(RectTransform child, int axis, out float min, out float preferred, out float flexible)
        {
            LayoutUtility.GetSizes(child, axis, out min, out preferred, out flexible);
            if (axis == 0 ? m_ChildForceExpandWidth : m_ChildForceExpandHeight)
                flexible = Mathf.Max(flexible, 1);
        }

        protected void CalcAlongAxis(int axis, bool isVertical)
        {
            float combinedPadding = axis == 0 ? padding.horizontal : padding.vertical;
            float totalMin = combinedPadding;
            float totalPreferred = combinedPadding;
            float totalFlexible = 0;

            bool alongOtherAxis = isVertical ^ (axis == 1);
            List<RectTransform> children = rectChildren;
            for (int i = 0; i < children.Count; i++)
            {
                RectTransform child = children[i];
                float min, preferred, flexible;
                GetChildSizes(child, axis, out min, out preferred, out flexible);
                if (alongOtherAxis)
                {
                    totalMin = Mathf.Max(min + combinedPadding, totalMin);
                    totalPreferred = Mathf.Max(preferred + combinedPadding, totalPreferred);
                    totalFlexible = Mathf.Max(flexible, totalFlexible);
                }
                else
                {
                    totalMin += min + spacing;
                    totalPreferred += preferred + spacing;
                    totalFlexible += flexible;
                }
            }
            if (!alongOtherAxis && children.Count > 0)
            {
                totalMin -= spacing;
                totalPreferred -= spacing;
            }
            totalPreferred = Mathf.Max(totalMin, totalPreferred);
            SetLayoutInputForAxis(totalMin, totalPreferred, totalFlexible, axis);
        }

        protected void SetChildrenAlongAxis(int axis, bool isVertical)
        {
            float size = rectTransform.rect.size[axis];
            RectOffset ownPadding = padding;
            float paddingStart = axis == 0 ? ownPadding.left : ownPadding.top;
            float paddingTotal = axis == 0 ? ownPadding.horizontal : ownPadding.vertical;
            bool alongOtherAxis = isVertical ^ (axis == 1);
            List<RectTransform> children = rectChildren;
            if (alongOtherAxis)
            {
                float innerSize = size - paddingTotal;
                for (int i = 0; i < children.Count; i++)
                {
                    RectTransform child = children[i];
                    float min, preferred, flexible;
                    GetChildSizes(child, axis, out min, out preferred, out flexible);
                    // The upper bound is the full size, not the inner one.
                    float requiredSpace = Mathf.Clamp(innerSize, min, flexible > 0 ? size : preferred);
                    float startOffset = StartOffset(axis, requiredSpace, size, paddingStart, paddingTotal);
                    SetChildAlongAxis(child, axis, startOffset, requiredSpace);
                }
                return;
            }

            float pos = paddingStart;
            if (GetTotalFlexibleSize(axis) == 0 && GetTotalPreferredSize(axis) < size)
                pos = StartOffset(axis, GetTotalPreferredSize(axis) - paddingTotal, size, paddingStart, paddingTotal);

            float minMaxLerp = 0;
            if (GetTotalMinSize(axis) != GetTotalPreferredSize(axis))
                minMaxLerp = Mathf.Clamp01((size - GetTotalMinSize(axis)) /
                                           (GetTotalPreferredSize(axis) - GetTotalMinSize(axis)));

            float itemFlexibleMultiplier = 0;
            if (size > GetTotalPreferredSize(axis) && GetTotalFlexibleSize(axis) > 0)
                itemFlexibleMultiplier = (size - GetTotalPreferredSize(axis)) / GetTotalFlexibleSize(axis);

            for (int i = 0; i < children.Count; i++)
            {
                RectTransform child = children[i];
                float min, preferred, flexible;
                GetChildSizes(child, axis, out min, out preferred, out flexible);
                float childSize = Mathf.Lerp(min, preferred, minMaxLerp) + flexible * itemFlexibleMultiplier;
                SetChildAlongAxis(child, axis, pos, childSize);
                pos += childSize + spacing;
            }
        }
    }

    [AddComponentMenu("Layout/Horizontal Layout Group", 150)]
    public class HorizontalLayoutGroup : HorizontalOrVerticalLayoutGroup
    {
        protected HorizontalLayoutGroup()
        {
        }

        public override void CalculateLayoutInputHorizontal()
        {
            base.CalculateLayoutInputHorizontal();
            CalcAlongAxis(0, false);
        }

        public override void CalculateLayoutInputVertical()
        {
            CalcAlongAxis(1, false);
        }

        public override void SetLayoutHorizontal()
        {
            SetChildrenAlongAxis(0, false);
        }

        public override void SetLayoutVertical()
        {
            SetChildrenAlongAxis(1, false);
        }
    }

    [AddComponentMenu("Layout/Vertical Layout Group", 151)]
    public class VerticalLayoutGroup : HorizontalOrVerticalLayoutGroup
    {
        protected VerticalLayoutGroup()
        {
        }

        public override void CalculateLayoutInputHorizontal()
        {
            base.CalculateLayoutInputHorizontal();
            CalcAlongAxis(0, true);
        }

        public override void CalculateLayoutInputVertical()
        {
            CalcAlongAxis(1, true);
        }

        public override void SetLayoutHorizontal()
        {
            SetChildrenAlongAxis(0, true);
        }

        public override void SetLayoutVertical()
        {
            SetChildrenAlongAxis(1, true);
        }
    }
}
