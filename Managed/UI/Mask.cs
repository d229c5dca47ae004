using System.Collections.Generic;
using VantuEngine.EventSystems;
using VantuEngine.Serialization;

namespace VantuEngine.UI
{
    // A component that clips the graphics below it.
    public interface IMask
    {
        bool MaskEnabled();
    }

    // Clips the graphics below it to the shape of its own graphic: the
    // graphic's canvas renderer writes and clears the stencil around its
    // descendants, and its material copy writes colour only when the graphic
    // is shown.
    public class Mask : UIBehaviour, IGraphicEnabledDisabled, IMask, ICanvasRaycastFilter, IMaterialModifier
    {
        [FormerlySerializedAs("m_ShowGraphic")]
        [SerializeField]
        bool m_ShowMaskGraphic = true;

        [System.NonSerialized]
        Material m_RenderMaterial;

        [System.NonSerialized]
        Graphic m_Graphic;

        [System.NonSerialized]
        RectTransform m_RectTransform;

        public Graphic graphic
        {
            get
            {
                if (m_Graphic == null)
                    m_Graphic = GetComponent<Graphic>();
                return m_Graphic;
            }
        }

        public bool showMaskGraphic
        {
            get { return m_ShowMaskGraphic; }
            set
            {
                if (m_ShowMaskGraphic == value)
                    return;
                m_ShowMaskGraphic = value;
                if (graphic != null)
                    graphic.SetMaterialDirty();
            }
        }

        public RectTransform rectTransform
        {
            get
            {
                if ((object)m_RectTransform == null)
                    m_RectTransform = GetComponent<RectTransform>();
                return m_RectTransform;
            }
        }

        public virtual bool MaskEnabled()
        {
            return IsActive() && graphic != null;
        }

        public virtual void OnSiblingGraphicEnabledDisabled()
        {
            NotifyMaskStateChanged();
        }

        public virtual void NotifyMaskStateChanged()
        {
            if (graphic != null)
            {
                graphic.canvasRenderer.isMask = IsActive();
                graphic.SetMaterialDirty();
            }
            List<Component> components = ComponentListPool.Get();
            GetComponentsInChildren(false, components);
            for (int i = 0; i < components.Count; ++i)
            {
                Component component = components[i];
                if (component == null || component.gameObject == gameObject)
                    continue;
                var maskable = component as IMaskable;
                if (maskable != null)
                    maskable.ParentMaskStateChanged();
            }
            ComponentListPool.Release(components);
        }

        public void ClearCachedMaterial()
        {
            if (m_RenderMaterial != null)
                Misc.DestroyImmediate(m_RenderMaterial);
            m_RenderMaterial = null;
        }

        protected override void OnEnable()
        {
            base.OnEnable();
            NotifyMaskStateChanged();
        }

        protected override void OnDisable()
        {
            base.OnDisable();
            ClearCachedMaterial();
            NotifyMaskStateChanged();
        }

        public virtual bool IsRaycastLocationValid(Vector2 sp, Camera eventCamera)
        {
            return RectTransformUtility.RectangleContainsScreenPoint(rectTransform, sp, eventCamera);
        }

        public virtual Material GetModifiedMaterial(Material baseMaterial)
        {
            ClearCachedMaterial();
            if (!IsActive())
                return baseMaterial;
            m_RenderMaterial = new Material(baseMaterial);
            m_RenderMaterial.name = "Mask  (" + baseMaterial.name + ")";
            m_RenderMaterial.hideFlags = HideFlags.HideAndDontSave;
            if (m_RenderMaterial.HasProperty("_ColorMask"))
                m_RenderMaterial.SetInt("_ColorMask", m_ShowMaskGraphic ? 15 : 0);
            else
                Debug.LogWarning("Material " + baseMaterial.ToString() + " doesn't have color mask", baseMaterial);
            return m_RenderMaterial;
        }
    }
}
