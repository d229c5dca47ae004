using System;
using System.Collections.Generic;

namespace VantuEngine.UI
{
    // What masks do to the graphics below them.
    public interface IMaskable
    {
        void ParentMaskStateChanged();
    }

    // A graphic that masks among its ancestors clip: under one it renders
    // with a shared stencil copy of its material for its mask depth.
    public abstract class MaskableGraphic : Graphic, IMaskable
    {
        [NonSerialized]
        protected bool m_ShouldRecalculate = true;

        [NonSerialized]
        protected int m_StencilValue;

        [NonSerialized]
        protected Material m_MaskMaterial;

        [NonSerialized]
        protected bool m_IncludeForMasking;

        [SerializeField]
        protected bool m_Maskable = true;

        protected MaskableGraphic()
        {
            m_Maskable = true;
            m_ShouldRecalculate = true;
        }

        public bool maskable
        {
            get { return m_Maskable; }
            set
            {
                if (value == m_Maskable)
                    return;
                m_Maskable = value;
                m_ShouldRecalculate = true;
                SetMaterialDirty();
            }
        }

        public override Material material
        {
            get
            {
                UpdateInternalState();
                if (!m_IncludeForMasking)
                    return base.material;
                if (m_MaskMaterial == null)
                    m_MaskMaterial = StencilMaterial.Add(base.material, (1 << m_StencilValue) - 1);
                return m_MaskMaterial != null ? m_MaskMaterial : base.material;
            }
            set { base.material = value; }
        }

        protected override void OnEnable()
        {
            base.OnEnable();
            m_ShouldRecalculate = true;
        }

        protected override void OnDisable()
        {
            base.OnDisable();
            ClearMaskMaterial();
        }

        protected override void OnTransformParentChanged()
        {
            base.OnTransformParentChanged();
            m_ShouldRecalculate = true;
        }

        public virtual void ParentMaskStateChanged()
        {
            m_ShouldRecalculate = true;
            SetMaterialDirty();
        }

        public override void SetMaterialDirty()
        {
            base.SetMaterialDirty();
            ClearMaskMaterial();
        }

        void ClearMaskMaterial()
        {
            StencilMaterial.Remove(m_MaskMaterial);
            m_MaskMaterial = null;
        }

        void UpdateInternalState()
        {
            if (!m_ShouldRecalculate)
                return;
            m_StencilValue = GetStencilForGraphic();
            m_IncludeForMasking = false;
            List<Component> masks = ComponentListPool.Get();
            for (Transform ancestor = transform.parent; m_Maskable && ancestor != null; ancestor = ancestor.parent)
            {
                masks.Clear();
                ancestor.GetComponents(typeof(IMask), masks);
                if (masks.Count > 0)
                {
                    m_IncludeForMasking = true;
                    break;
                }
            }
            m_ShouldRecalculate = false;
            ComponentListPool.Release(masks);
        }

        // One count per ancestor with an enabled mask, at most 8 (the
        // stencil buffer's bits).
        int GetStencilForGraphic()
        {
            int depth = 0;
            List<Component> masks = ComponentListPool.Get();
            for (Transform ancestor = transform.parent; ancestor != null; ancestor = ancestor.parent)
            {
                masks.Clear();
                ancestor.GetComponents(typeof(IMask), masks);
                for (int i = 0; i < masks.Count; ++i)
                {
                    var mask = masks[i] as IMask;
                    if (mask != null && mask.MaskEnabled())
                    {
                        depth = Math.Min(depth + 1, 8);
                        break;
                    }
                }
            }
            ComponentListPool.Release(masks);
            return depth;
        }
    }
}
