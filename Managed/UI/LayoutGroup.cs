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
            // A rebuild knows each child's components: no scratch list then.
            List<Component> ignorers = cached != null ? null : ComponentListPool.Get();
            for (int i = 0; i < count; i++)
            {
                RectTransform rect = cached != null ? cached[i] : own.GetChild(i) as RectTransform;
                if (rect == null || !rect.gameObject.activeInHierarchy)
                    continue;
                if (!LayoutRebuilder.IgnoresLayout(rect, ignorers))
                    m_RectChildren.Add(rect);
            }
            if (ignorers != null)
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

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.AggressiveInlining)]
        protected float GetTotalMinSize(int axis)
        {
            return m_TotalMinSize[axis];
        }

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.AggressiveInlining)]
        protected float GetTotalPreferredSize(int axis)
        {
            return m_TotalPreferredSize[axis];
        }

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.AggressiveInlining)]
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
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.AggressiveInlining)]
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

        // Called for every child on every axis and pass: kept free of
        // further calls where the rebuild already knows the sizes.
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.AggressiveInlining)]
        void GetChildSizes(RectTransform child, int axis, bool forceExpand, out float min, out float preferred,
                           out float flexible)
        {
            if (!LayoutRebuilder.CachedSizes(child, axis, out min, out preferred, out flexible))
                LayoutUtility.GetSizes(child, axis, out min, out preferred, out flexible);
            if (forceExpand && !(flexible > 1))
                flexible = 1;
        }

        // The children's sizes along each axis as the calculation of a
        // rebuild found them (three a child, before forced expansion), and
        // that rebuild: placing the children in the same rebuild reads them
        // from here.
        [NonSerialized]
        float[][] m_ChildSizes = new float[2][];
        [NonSerialized]
        int[] m_ChildSizesRebuild = new int[2];

        float[] ChildSizesOf(int axis, int count, int rebuild)
        {
            float[] sizes = m_ChildSizes[axis];
            if (sizes == null || sizes.Length < 3 * count)
                m_ChildSizes[axis] = sizes = new float[Math.Max(3 * count, 24)];
            m_ChildSizesRebuild[axis] = rebuild;
            return sizes;
        }

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.AggressiveInlining)]
        void KnownChildSizes(float[] known, int index, RectTransform child, int axis, bool forceExpand,
                             out float min, out float preferred, out float flexible)
        {
            if (known == null)
            {
                GetChildSizes(child, axis, forceExpand, out min, out preferred, out flexible);
                return;
            }
            min = known[3 * index];
            preferred = known[3 * index + 1];
            flexible = known[3 * index + 2];
            if (forceExpand && !(flexible > 1))
                flexible = 1;
        }

        protected void CalcAlongAxis(int axis, bool isVertical)
        {
            RectOffset ownPadding = padding;
            float combinedPadding = axis == 0 ? ownPadding.horizontal : ownPadding.vertical;
            float totalMin = combinedPadding;
            float totalPreferred = combinedPadding;
            float totalFlexible = 0;
            float gap = m_Spacing;
            bool forceExpand = axis == 0 ? m_ChildForceExpandWidth : m_ChildForceExpandHeight;

            bool alongOtherAxis = isVertical ^ (axis == 1);
            List<RectTransform> children = rectChildren;
            int count = children.Count;
            int rebuild = LayoutRebuilder.rebuildSerial;
            float[] known = rebuild != 0 ? ChildSizesOf(axis, count, rebuild) : null;
            for (int i = 0; i < count; i++)
            {
                float min, preferred, flexible;
                GetChildSizes(children[i], axis, false, out min, out preferred, out flexible);
                if (known != null)
                {
                    known[3 * i] = min;
                    known[3 * i + 1] = preferred;
                    known[3 * i + 2] = flexible;
                }
                if (forceExpand && !(flexible > 1))
                    flexible = 1;
                if (alongOtherAxis)
                {
                    if (min + combinedPadding > totalMin)
                        totalMin = min + combinedPadding;
                    if (preferred + combinedPadding > totalPreferred)
                        totalPreferred = preferred + combinedPadding;
                    if (flexible > totalFlexible)
                        totalFlexible = flexible;
                }
                else
                {
                    totalMin += min + gap;
                    totalPreferred += preferred + gap;
                    totalFlexible += flexible;
                }
            }
            if (!alongOtherAxis && count > 0)
            {
                totalMin -= gap;
                totalPreferred -= gap;
            }
            if (totalMin > totalPreferred)
                totalPreferred = totalMin;
            SetLayoutInputForAxis(totalMin, totalPreferred, totalFlexible, axis);
        }

        protected void SetChildrenAlongAxis(int axis, bool isVertical)
        {
            float size = rectTransform.rect.size[axis];
            RectOffset ownPadding = padding;
            float paddingStart = axis == 0 ? ownPadding.left : ownPadding.top;
            float paddingTotal = axis == 0 ? ownPadding.horizontal : ownPadding.vertical;
            bool forceExpand = axis == 0 ? m_ChildForceExpandWidth : m_ChildForceExpandHeight;
            bool alongOtherAxis = isVertical ^ (axis == 1);
            List<RectTransform> children = rectChildren;
            int count = children.Count;
            int rebuild = LayoutRebuilder.rebuildSerial;
            float[] known = rebuild != 0 && m_ChildSizesRebuild[axis] == rebuild ? m_ChildSizes[axis] : null;
            if (known != null && known.Length < 3 * count)
                known = null;
            if (alongOtherAxis)
            {
                float innerSize = size - paddingTotal;
                for (int i = 0; i < count; i++)
                {
                    RectTransform child = children[i];
                    float min, preferred, flexible;
                    KnownChildSizes(known, i, child, axis, forceExpand, out min, out preferred, out flexible);
                    // The upper bound is the full size, not the inner one.
                    float upper = flexible > 0 ? size : preferred;
                    float requiredSpace = innerSize < min ? min : innerSize > upper ? upper : innerSize;
                    float startOffset = StartOffset(axis, requiredSpace, size, paddingStart, paddingTotal);
                    SetChildAlongAxis(child, axis, startOffset, requiredSpace);
                }
                return;
            }

            float totalMin = GetTotalMinSize(axis);
            float totalPreferred = GetTotalPreferredSize(axis);
            float totalFlexible = GetTotalFlexibleSize(axis);
            float pos = paddingStart;
            if (totalFlexible == 0 && totalPreferred < size)
                pos = StartOffset(axis, totalPreferred - paddingTotal, size, paddingStart, paddingTotal);

            float minMaxLerp = 0;
            if (totalMin != totalPreferred)
                minMaxLerp = Mathf.Clamp01((size - totalMin) / (totalPreferred - totalMin));

            float itemFlexibleMultiplier = 0;
            if (size > totalPreferred && totalFlexible > 0)
                itemFlexibleMultiplier = (size - totalPreferred) / totalFlexible;

            float gap = m_Spacing;
            for (int i = 0; i < count; i++)
            {
                RectTransform child = children[i];
                float min, preferred, flexible;
                KnownChildSizes(known, i, child, axis, forceExpand, out min, out preferred, out flexible);
                // The lerp's factor is already within 0 and 1.
                float childSize = min + (preferred - min) * minMaxLerp + flexible * itemFlexibleMultiplier;
                SetChildAlongAxis(child, axis, pos, childSize);
                pos += childSize + gap;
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
