using VantuEngine.EventSystems;

namespace VantuEngine.UI
{
    // Overrides the sizes a rect reports, at a priority above groups and
    // graphics, or takes the rect out of its parent's layout.
    [AddComponentMenu("Layout/Layout Element", 140)]
    [RequireComponent(typeof(RectTransform))]
    [ExecuteInEditMode]
    public class LayoutElement : UIBehaviour, ILayoutElement, ILayoutIgnorer
    {
        [SerializeField]
        bool m_IgnoreLayout = false;

        [SerializeField]
        float m_MinWidth = -1;

        [SerializeField]
        float m_MinHeight = -1;

        [SerializeField]
        float m_PreferredWidth = -1;

        [SerializeField]
        float m_PreferredHeight = -1;

        [SerializeField]
        float m_FlexibleWidth = -1;

        [SerializeField]
        float m_FlexibleHeight = -1;

        public virtual bool ignoreLayout
        {
            get { return m_IgnoreLayout; }
            set
            {
                if (SetPropertyUtility.SetStruct(ref m_IgnoreLayout, value))
                    SetDirty();
            }
        }

        public virtual void CalculateLayoutInputHorizontal()
        {
        }

        public virtual void CalculateLayoutInputVertical()
        {
        }

        public virtual float minWidth
        {
            get { return m_MinWidth; }
            set
            {
                if (SetPropertyUtility.SetStruct(ref m_MinWidth, value))
                    SetDirty();
            }
        }

        public virtual float minHeight
        {
            get { return m_MinHeight; }
            set
            {
                if (SetPropertyUtility.SetStruct(ref m_MinHeight, value))
                    SetDirty();
            }
        }

        public virtual float preferredWidth
        {
            get { return m_PreferredWidth; }
            set
            {
                if (SetPropertyUtility.SetStruct(ref m_PreferredWidth, value))
                    SetDirty();
            }
        }

        public virtual float preferredHeight
        {
            get { return m_PreferredHeight; }
            set
            {
                if (SetPropertyUtility.SetStruct(ref m_PreferredHeight, value))
                    SetDirty();
            }
        }

        public virtual float flexibleWidth
        {
            get { return m_FlexibleWidth; }
            set
            {
                if (SetPropertyUtility.SetStruct(ref m_FlexibleWidth, value))
                    SetDirty();
            }
        }

        public virtual float flexibleHeight
        {
            get { return m_FlexibleHeight; }
            set
            {
                if (SetPropertyUtility.SetStruct(ref m_FlexibleHeight, value))
                    SetDirty();
            }
        }

        // What a lone element of exactly this class gives along an axis, as
        // the getters above and the priority rule would.
        internal void GetSizes(int axis, out float min, out float preferred, out float flexible)
        {
            min = axis == 0 ? m_MinWidth : m_MinHeight;
            preferred = axis == 0 ? m_PreferredWidth : m_PreferredHeight;
            flexible = axis == 0 ? m_FlexibleWidth : m_FlexibleHeight;
            if (min < 0)
                min = 0;
            if (preferred < 0)
                preferred = 0;
            if (flexible < 0)
                flexible = 0;
            if (min > preferred)
                preferred = min;
        }

        public virtual int layoutPriority
        {
            get { return 1; }
        }

        protected LayoutElement()
        {
        }

        protected override void OnEnable()
        {
            base.OnEnable();
            SetDirty();
        }

        protected override void OnTransformParentChanged()
        {
            SetDirty();
        }

        // The element is no longer active here, so the rebuild is marked
        // without asking: the group above must drop its sizes.
        protected override void OnDisable()
        {
            LayoutRebuilder.MarkLayoutForRebuild(transform as RectTransform);
            base.OnDisable();
        }

        protected override void OnDidApplyAnimationProperties()
        {
            SetDirty();
        }

        protected override void OnBeforeTransformParentChanged()
        {
            SetDirty();
        }

        protected void SetDirty()
        {
            if (!IsActive())
                return;
            LayoutRebuilder.MarkLayoutForRebuild(transform as RectTransform);
        }
    }
}
